#pragma once
// Frames of the shader core on the simulated GPU, for tests: the screen opened in a chosen television
// mode, the scene on a heap of console memory, retraces raised by whoever waits for one, and every
// command the GPU reads recorded with the retrace it was read in. With pixels on, the GPU's pixel device
// draws what it reads, and the picture the television shows can be taken.
#include <functional>
#include <vector>

#include "Allocator/ITaggedAllocator.h"
#include "platform/gx_stream.h"
#include "platform/settings.h"

namespace Testing {

// A bump heap over console memory (MEM2); Free keeps nothing.
class ArenaAllocator : public Zeph::Allocator::ITaggedAllocator {
public:
    explicit ArenaAllocator(u32 bytes);
    void* Alloc(u32 size, const char* name, u32 flags) override;
    void* Alloc(u32 size, const char* name, u32 flags, u32 alignment, u32 alignmentOffset) override;
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override;
    void Free(void*, u32) override { ++mFrees; }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }

    u32 Used() const { return mUsed; }
    u32 Frees() const { return mFrees; }
    u32 failAfter = 0xFFFFFFFFu;  // allocations left before they fail

private:
    u8* mBase;
    u32 mSize;
    u32 mUsed = 0;
    u32 mFrees = 0;
};

// What the television shows: RGB rows, 3 bytes a pixel.
struct Picture {
    u32 width = 0;
    u32 height = 0;
    std::vector<u8> rgb;
    // 0xRRGGBB of a pixel; 0 outside the picture.
    u32 At(u32 x, u32 y) const;
    // Every channel of the pixel within `tolerance` of 0xRRGGBB `rgb` (the video format's steps).
    bool Near(u32 x, u32 y, u32 rgb, int tolerance) const;
    // RGBA rows (alpha 0xFF), as golden pictures take them.
    std::vector<u8> Rgba() const;
};

struct FrameEvent {
    GxEventKind kind;
    GxCall call;
    std::vector<u32> args;
    u32 retrace;  // retraces raised before the GPU read it
    u32 depth;
    u8 primitive;
    u32 vertexCount;
};

class FrameHarness {
public:
    struct Options {
        Platform::TvFormat format = Platform::TvFormat::Ntsc;
        bool euRgb60 = false;
        bool progressive = false;
        u32 componentCable = 1;
        bool wideScreen = false;
        bool openScene = true;  // Scene::Init after Screen::Open
        bool pixels = false;    // the GPU's pixel device on, from a black frame buffer
    };

    FrameHarness();
    explicit FrameHarness(const Options& options);
    ~FrameHarness();
    FrameHarness(const FrameHarness&) = delete;
    FrameHarness& operator=(const FrameHarness&) = delete;

    // Begin, `record` (regions and submissions), End(wait). False when Begin refused the frame.
    bool Frame(const std::function<void()>& record = {}, bool wait = false);
    // A full-screen region shown on the television (flags 0x36 unless given).
    static s32 FullScreenRegion(u32 flags = 0x36);
    void RaiseRetraces(u32 count);
    u32 Retraces() const;
    // The picture shown now (pixels on); empty when the shown buffer cannot be read.
    static Picture Shown();

    const std::vector<FrameEvent>& Events() const { return mEvents; }
    std::vector<u16> Tokens() const;
    // The retrace of each display copy into the external frame buffer.
    std::vector<u32> DisplayCopyRetraces() const;
    void ClearEvents() { mEvents.clear(); }
    ArenaAllocator& Heap() { return mHeap; }

    static constexpr u32 kHeapBytes = 0x600000;
    static constexpr u32 kSceneBytes = 0x5B9000 - 0x280400;

private:
    static void Record(const Platform::GxEvent& event, void* context);

    Platform::HostSettings mSavedSettings;
    ArenaAllocator mHeap;
    std::vector<FrameEvent> mEvents;
};

}  // namespace Testing
