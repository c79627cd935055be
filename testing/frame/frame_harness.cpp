/*
 * Runs the screen, scene and emulated graphics device for a test and keeps a record of what they
 * send. The constructor clears the shared graphics state, applies the options to the host settings
 * and opens the screen on a private arena heap. Frame then brackets the caller's drawing with
 * Scene::Begin and Scene::End, while Record gathers device events into mEvents for Tokens and
 * DisplayCopyRetraces to filter. Shown fetches the displayed image instead. The state underneath
 * is global, so the destructor resets it and puts the saved settings back.
 */
#include "testing/frame_harness.h"

#include <cstdint>
#include <cstdlib>

#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Screen.h"
#include "platform/console_memory.h"
#include "platform/gx.h"
#include "platform/gx_device.h"
#include "platform/gx_efb.h"
#include "platform/os.h"
#include "platform/vi.h"

namespace Testing {

namespace {

void ResetGraphics() {
    Scene::ResetForTests();
    Screen::ResetForTests();
    Platform::GxReset();
    Platform::ViReset();
}

}  // namespace

ArenaAllocator::ArenaAllocator(u32 bytes) : mBase(static_cast<u8*>(OSAllocFromMEM2ArenaLo(bytes, 128))), mSize(bytes) {}

void* ArenaAllocator::Alloc(u32 size, const char* name, u32 flags) { return Alloc(size, name, flags, 16, 0); }

// Bump allocation with a failure countdown: each call that finds failAfter above zero uses one up,
// even if it then runs out of room, and at zero every call returns null. Name and flags are
// ignored.
void* ArenaAllocator::Alloc(u32 size, const char*, u32, u32 alignment, u32) {
    if (failAfter == 0) return nullptr;
    --failAfter;
    if (alignment == 0) alignment = 16;
    // Rounds the used count up, which works only for powers of two. With 20 bytes used and an
    // alignment of 16, (20 + 15) & ~15 gives 32. The offset is what gets aligned, and the base was
    // requested on a 128-byte boundary.
    const u32 at = (mUsed + alignment - 1) & ~(alignment - 1);
    // The sum is made in 64 bits so that a huge size cannot wrap round and pass the check. A
    // refused request leaves mUsed as it was.
    if (static_cast<u64>(at) + size > mSize) return nullptr;
    mUsed = at + size;
    return mBase + at;
}

void* ArenaAllocator::Alloc(u32 size, const Zeph::TagValuePair& options) {
    const Zeph::TagValuePair* align = Zeph::FindTag(options, Zeph::kTagAlignment);
    return Alloc(size, nullptr, 0, align != nullptr ? align->GetUInt() : 16, 0);
}

FrameHarness::FrameHarness() : FrameHarness(Options{}) {}

// The comma expression runs both resets before the arena takes its block, so the block comes from
// freshly reset console memory. The settings are copied before the body overwrites them.
FrameHarness::FrameHarness(const Options& options) : mSavedSettings(Platform::Settings()), mHeap((ResetGraphics(), Platform::ConsoleMemoryReset(), kHeapBytes)) {
    Platform::HostSettings& settings = Platform::Settings();
    settings.tvFormat = options.format;
    settings.euRgb60 = options.euRgb60;
    settings.progressive = options.progressive;
    settings.wideScreen = options.wideScreen;
    Platform::ViSetDeterministic(true);
    Platform::ViSetDTVStatus(options.componentCable);
    // The sink is handed this object's address, so the harness must stay where it is while events
    // arrive.
    Platform::GxSetEventSink(&Record, this);
    if (options.pixels) {
        // The device's frame buffer outlives the harness: each starts from black and the farthest depth.
        Platform::GxDeviceEnable(true);
        Platform::GxDeviceEfb().SetPixelFormat(GX_PF_RGB8_Z24);
        Platform::GxDeviceEfb().Clear(0, 0, Platform::kEfbWidth, Platform::kEfbHeight, 0x000000FF, 0xFFFFFF);
    }
    Screen::Open(640, 448, 0, 0, Screen::eTVSYSTEM_NTSC, true, true, 1, true, &mHeap);
    if (options.openScene) Scene::Init(&mHeap, &mHeap, kSceneBytes, 2);
    if (options.pixels) {
        // As start-up does once the screen is open: the television shows the frame buffer.
        VISetBlack(FALSE);
        VIFlush();
    }
    mEvents.clear();  // what start-up sent is in the start-up FIFO; Events() holds the frames
}

FrameHarness::~FrameHarness() {
    ResetGraphics();
    Platform::GxDeviceEnable(false);
    Platform::Settings() = mSavedSettings;
    Platform::ConsoleMemoryReset();
}

// The arguments are copied into a vector the event owns, and the retrace count is sampled now,
// because DisplayCopyRetraces needs the count at the time of the event.
void FrameHarness::Record(const Platform::GxEvent& event, void* context) {
    auto* self = static_cast<FrameHarness*>(context);
    self->mEvents.push_back(FrameEvent{event.kind, event.call, std::vector<u32>(event.args, event.args + event.argCount),
                                       VIGetRetraceCount(), event.depth, event.primitive, event.vertexCount});
}

// When the scene refuses to begin, the callback is not run and no End is sent. An empty callback
// gives a frame with nothing added.
bool FrameHarness::Frame(const std::function<void()>& record, bool wait) {
    if (!Scene::Begin()) return false;
    if (record) record();
    Scene::End(wait);
    return true;
}

s32 FrameHarness::FullScreenRegion(u32 flags) {
    const s32 region = RenderRegionManager::Create("fullscreen", 0, 0, Screen::current_ScreenWidth, Screen::current_ScreenHeight,
                                                   flags, 0, 7, 0x30, 0, 0);
    RenderRegionManager::SetActiveRenderRegion(region);
    return region;
}

void FrameHarness::RaiseRetraces(u32 count) {
    for (u32 i = 0; i < count; ++i) VIWaitForRetrace();
}

u32 FrameHarness::Retraces() const { return VIGetRetraceCount(); }

u32 Picture::At(u32 x, u32 y) const {
    // Outside the picture the answer is 0, the same value as a black pixel.
    if (x >= width || y >= height) return 0;
    // Three bytes a pixel, widened to size_t before multiplying. In a picture 640 wide, (2, 1)
    // starts at byte (640 + 2) * 3 = 1926.
    const u8* p = rgb.data() + (size_t{y} * width + x) * 3;
    return (u32{p[0]} << 16) | (u32{p[1]} << 8) | p[2];
}

bool Picture::Near(u32 x, u32 y, u32 rgb, int tolerance) const {
    const u32 pixel = At(x, y);
    for (u32 shift : {16u, 8u, 0u}) {
        // Each channel is compared by itself and the tolerance is inclusive: 0x122030 against
        // 0x102030 differs by 2 in red, so it passes with 2 and fails with 1.
        if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

std::vector<u8> Picture::Rgba() const {
    std::vector<u8> out;
    out.reserve(size_t{width} * height * 4);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) out.insert(out.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 0xFF});
    return out;
}

Picture FrameHarness::Shown() {
    Picture picture;
    Platform::GxPicture rgb;
    // A failed fetch returns a fresh Picture, not the local one, whose size the call may already
    // have touched.
    if (!Platform::GxShownPicture(picture.width, picture.height, rgb)) return Picture{};
    picture.rgb.assign(rgb.begin(), rgb.end());
    return picture;
}


std::vector<u16> FrameHarness::Tokens() const {
    std::vector<u16> tokens;
    for (const FrameEvent& e : mEvents) {
        if (e.kind == GxEventKind::Token) tokens.push_back(static_cast<u16>(e.args[0]));
    }
    return tokens;
}

std::vector<u32> FrameHarness::DisplayCopyRetraces() const {
    std::vector<u32> retraces;
    for (const FrameEvent& e : mEvents) {
        if (e.kind == GxEventKind::CopyDisp) retraces.push_back(e.retrace);
    }
    return retraces;
}

}  // namespace Testing
