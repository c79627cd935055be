/*
 * Runs the frame cycle of a GX renderer. Init divides one memory block into frame buffers, a
 * texture copy arena and display-copy lists. Between Begin and End records are written at
 * PrimDmaDataPtr, and End builds the GPU command lists behind them. The GPU draws the frame's list
 * first; interrupt callbacks around a retrace then start the list that copies the picture for
 * display. Draw sync tokens tell the callbacks which stage has ended, and the started, submitted
 * and finished counters, reduced by Slot, tell which buffer a stage works on. Begin and End must
 * alternate after a successful Init.
 */
#include "NGC/Scene.h"

#include <cstdint>
#include <cstring>

#include "Allocator/ITaggedAllocator.h"
#include "Common/PlatformTrace.h"
#include "Maths/cMatrix.h"
#include "NGC/Material.h"
#include "NGC/MaterialState.h"
#include "NGC/Primitive.h"
#include "NGC/RenderRegion.h"
#include "NGC/SceneShadows.h"
#include "NGC/Screen.h"
#include "NGC/Texture.h"
#include "platform/cache.h"
#include "platform/os.h"
#include "platform/os_report.h"
#include "platform/psmtx.h"
#include "platform/vi.h"

// [SECTION] State

Zeph::Allocator::ITaggedAllocator* Scene::ISceneManagementMem = nullptr;
Zeph::Allocator::ITaggedAllocator* Scene::ISceneMem = nullptr;
s32 Scene::PrimNumDmaBuffers = 1;
u32 Scene::PrimBufferSize = 0;
// Init sets at most the first two entries and leaves the others null.
u8* Scene::PrimDmaData[3] = {};
u64* Scene::PrimDmaDataBase = nullptr;
// One past the end of the buffer being filled; the eight bytes before it hold the guard words.
u64* Scene::PrimDmaDataEnd = nullptr;
s32 Scene::DisplayListUsed[3] = {};
s32 Scene::LastDisplayListUsed = 0;
u32 Scene::display_list_hwm = 0;
u8* Scene::TextureCopyBuffer = nullptr;
u8* Scene::ZTextureCopyBuffer = nullptr;
u32 Scene::TextureCopyBufferSize = 0;
u8* Scene::TextureCopyBufferFreeData = nullptr;
// Next free byte for TempAlloc. Begin moves it back to the start of the arena, so temporary
// textures last one frame.
u8* Scene::mCurrFrameTempTexturePtr = nullptr;
u8* Scene::pMipMapsUsedMask = nullptr;
u8* Scene::TextureInUse[3] = {};
u8* Scene::pMaterialMask = nullptr;
bool Scene::init = false;
bool Scene::in_scene = false;
std::atomic<bool> Scene::rendering_enabled{true};
// False from the moment StartRender hands a frame to the GPU until its picture has been copied or
// the frame is aborted.
std::atomic<bool> Scene::renderdone{true};
// Each counter grows by one per frame: started in StartRender, submitted near the end of End,
// finished when the frame is shown or aborted. Frames from finished up to, but not including,
// submitted still need their buffers.
std::atomic<u32> Scene::scenes_started{0};
u32 Scene::scenes_submitted = 0;
std::atomic<u32> Scene::scenes_finished{0};
GXFifoObj Scene::RenderTargetCopyFifo[2] = {};
GXFifoObj* Scene::curr_cpu_fifo = nullptr;
// The list last given to the GPU, either a frame's or its display copy. DrawDoneCallBack reads the
// GPU's position back into it.
std::atomic<GXFifoObj*> Scene::save_gpu_fifo{nullptr};
std::atomic<u32> Scene::vbl_count{0};
std::atomic<u32> Scene::last_copy_vbl_count{0};
std::atomic<bool> Scene::in_retrace{false};
std::atomic<bool> Scene::waitingforrendertargetcopy{false};
// Keeps StartRender from running inside itself, since End calls it and so does the draw-done
// interrupt.
std::atomic<bool> Scene::in_start_render{false};
// Fewest retraces between two display copies while MaxDisplayRate_Enable is set; without it the
// limit is one.
std::atomic<u32> Scene::MaxDisplayRate{1};
std::atomic<bool> Scene::MaxDisplayRate_Enable{false};
u8 Scene::LayerRemap[144] = {};
u32 Scene::LayerRemapSize = 144;
void* Scene::m_UnsortedPrim_Start[144] = {};
void* Scene::m_UnsortedPrim_Curr[144] = {};
eAntiAlias Scene::s_AntiAlias = ANTIALIAS_MSAA_4X;
eAntiAlias Scene::s_LastAntiAlias = ANTIALIAS_MSAA_4X;
void (*Scene::msPreDrawDoneCallback)() = nullptr;
s32 Scene::mEnvmapTexHandle = 0;
s32 Scene::mNrmmapTexHandle = 0;
float Scene::shaderTime = 0.0f;
bool Scene::gPlatformStats = false;
bool Scene::gPrintPlatformStats = true;
sSceneStats Scene::gSceneStats = {};
bool Scene::LayerProfileEnable = false;
LayerProfileData Scene::LayerProfile_DrawTimeCurrent = {};
LayerProfileData Scene::LayerProfile_DrawTime = {};
bool Scene::gEnableRenderer = true;
std::atomic<u32> Scene::drawtime_start{0};
std::atomic<u32> Scene::drawtime_end{0};
std::atomic<u32> Scene::drawtime_last{0};
std::atomic<u32> Scene::drawtime{0};
u32 Scene::cycle_start = 0;
u32 Scene::cycle_stop = 0;

// Write position in the current frame's buffer. Begin sets it behind the tables it builds, and End
// puts the command list after it.
u64* PrimDmaDataPtr = nullptr;
// This and the six pointers below address 64-byte matrix slots in the current buffer. Begin sets
// them for each frame, because the buffer can change.
u64* ident_ref = nullptr;
u64* nrmtexmtx_ref = nullptr;
u64* sphenv_ptmtx_ref = nullptr;
u64* uoffset_ref = nullptr;
u64* unoffset_ref = nullptr;
u64* voffset_ref = nullptr;
u64* vnoffset_ref = nullptr;
u32 gNumTiles = 4;
u32 g_tile = 0;

namespace {

// The arena is two such halves, the second starting at ZTextureCopyBuffer. TempAlloc hands out
// both as one run.
constexpr u32 kCopyArenaHalf = 0x140000;
constexpr u32 kCopyListSize = 0x10000;
constexpr u32 kGuard0 = 0x01234567u;
constexpr u32 kGuard1 = 0x89ABCDEFu;
constexpr u32 kWaitRetraces = 10;
// Below this the frame command list does not fit behind the records; the frame then draws nothing.
constexpr s64 kMinFrameList = 0x1000;
constexpr u8 kImmediateFormat = 7;  // vertex format of the scene's own quads (format 0 is the primitives')

u8* displaylist_mem = nullptr;
void* displaylist_block = nullptr;
u32 display_list_max = 0;
u32 total_scenes_submitted = 0;
u8* MipMapsUsedMask = nullptr;
u64* DisplayListBegin[3] = {};
u64* DisplayListEnd[3] = {};
GXFifoObj cpu_fifo[3] = {};
// One entry per buffer: set while its frame is queued or on the GPU, null once the frame is
// finished. StartRender and WaitQueued go by it.
std::atomic<GXFifoObj*> render_fifo[3] = {};
u8* RenderTargetCopyFifo_memory[2] = {};

// Keeps the low 32 bits and wraps. The times are used as differences, which stay right across a
// wrap.
u32 Now12() { return static_cast<u32>(OSGetTime()) * 12u; }

// The alignment must be a power of two: with 128, 0x1081 becomes 0x1100.
u8* AlignUp(u8* p, u32 alignment) {
    return reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(p) + alignment - 1) & ~std::uintptr_t{alignment - 1});
}

u8* Cursor() { return reinterpret_cast<u8*>(PrimDmaDataPtr); }
void SetCursor(u8* p) { PrimDmaDataPtr = reinterpret_cast<u64*>(p); }

// Written byte by byte, so memory holds big-endian order whatever the byte order of the CPU.
void PutBe32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}
u32 Be32(const u8* p) { return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3]; }

// A 64-byte GPU matrix slot: three big-endian rows of four floats, then 16 zero bytes.
void WriteSlot(u8* slot, const Mtx m) {
    std::memset(slot, 0, 64);
    for (u32 i = 0; i < 12; ++i) {
        u32 bits;
        // The bits of the float are copied without conversion: element 5, which is m[1][1], lands
        // at byte 20 of the slot.
        std::memcpy(&bits, &m[i / 4][i % 4], 4);
        PutBe32(slot + i * 4, bits);
    }
}


// Colour 0xAABBGGRR with 0x80 = 1.0 as the GPU gets it: alpha doubled and limited to 255.
GXColor CopyColour(u32 rgba) {
    // 0x40 becomes 0x80, while 0x80 becomes 256 and is cut to 255.
    const u32 a = (rgba >> 24) * 2;
    return GXColor{static_cast<u8>(rgba), static_cast<u8>(rgba >> 8), static_cast<u8>(rgba >> 16), static_cast<u8>(a > 255 ? 255 : a)};
}

// With two buffers, frames 0, 1 and 2 use slots 0, 1 and 0. PrimNumDmaBuffers must not be zero.
u32 Slot(u32 frame) { return frame % static_cast<u32>(Scene::PrimNumDmaBuffers); }

// Starts the display copy of the drawn frame when the rate allows (always inside a retrace).
void StartDisplayCopy() {
    const u32 rate = Scene::MaxDisplayRate_Enable.load() ? Scene::MaxDisplayRate.load() : 1u;
    const u32 now = Scene::vbl_count.load();
    // A call that comes too early is dropped and a later retrace tries again: at rate 2, after a
    // copy at count 10, count 11 is refused and 12 accepted. The test also stops a second copy
    // within one retrace, because vbl_count does not rise until the end of PostReTraceCallback.
    if (now - Scene::last_copy_vbl_count.load() < rate) return;
    // The frame to be shown is not yet counted as finished, so scenes_finished is its number.
    GXFifoObj* fifo = &Scene::RenderTargetCopyFifo[Slot(Scene::scenes_finished.load()) & 1u];
    Scene::last_copy_vbl_count.store(now);
    Scene::save_gpu_fifo.store(fifo);
    GXSetGPFifo(fifo);
}

void int_drawsync_callback(u16 token) {
    const u32 time = Now12();
    const u32 layer = static_cast<u32>(token) - kTokenLayerProfile;
    if (token >= kTokenLayerProfile && layer < 144) {
        // The time since the last mark is charged to this layer and the mark then moves on, so
        // layer times do not overlap.
        Scene::LayerProfile_DrawTimeCurrent.LayerDrawTime[layer] += time - Scene::drawtime_last.load();
        Scene::LayerProfile_DrawTimeCurrent.LayerDrawTimeValid[layer] = true;
        Scene::drawtime_last.store(time);
    }
    if (token == kTokenFrameDrawn) {
        Scene::drawtime_end.store(time);
        Scene::drawtime.store(time - Scene::drawtime_start.load());
        // Outside a retrace nothing starts here; PreReTraceCallback finds the token later and
        // starts the copy.
        if (Scene::in_retrace.load()) StartDisplayCopy();
    }
}

// A frame the GPU gave up on counts as finished (not shown), so the frames behind it can go on.
void AbortGpuFrame() {
    GXAbortFrame();
    // With interrupts off, the draw-done callback cannot finish the same frame between the test
    // and the updates, so the frame is counted once.
    const BOOL level = OSDisableInterrupts();
    if (!Scene::renderdone.load()) {
        render_fifo[Slot(Scene::scenes_finished.load())].store(nullptr);
        Scene::waitingforrendertargetcopy.store(false);
        Scene::renderdone.store(true);
        Scene::scenes_finished.fetch_add(1);
    }
    Scene::StartRender();
    OSRestoreInterrupts(level);
}

// Waits while the next frame to start is still queued; gives up after 10 retraces.
void WaitQueued() {
    const u32 start = Scene::vbl_count.load();
    // With one buffer each count maps to slot 0, so this waits for the frame on the GPU. With two,
    // it waits when another frame is queued behind that one.
    while (render_fifo[Slot(Scene::scenes_started.load())].load() != nullptr) {
        if (Scene::vbl_count.load() - start > kWaitRetraces) {
            AbortGpuFrame();
            break;
        }
        VIWaitForRetrace();
    }
}

// Sends the corners in order around the rectangle, with texture coordinates from 0 to 1 across it.
// The colour 0xFFFFFFFF stands for no vertex colour.
void DrawQuad(f32 x0, f32 y0, f32 x1, f32 y1, f32 z, u32 colour, bool texture) {
    GXBegin(GX_QUADS, kImmediateFormat, 4);
    const f32 xs[4] = {x0, x0, x1, x1};
    const f32 ys[4] = {y0, y1, y1, y0};
    const f32 ss[4] = {0, 0, 1, 1};
    const f32 ts[4] = {0, 1, 1, 0};
    for (u32 i = 0; i < 4; ++i) {
        GXPosition3f32(xs[i], ys[i], z);
        if (colour != 0xFFFFFFFFu) GXColor1u32(colour);
        if (texture) GXTexCoord2f32(ss[i], ts[i]);
    }
    GXEnd();
}

// Call this before DrawQuad with matching choices. The GPU splits the vertex stream by this
// layout, so a missing or extra attribute would shift whatever follows it.
void ImmediateFormat(bool colour, bool texture) {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxAttrFmt(kImmediateFormat, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    if (colour) {
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxAttrFmt(kImmediateFormat, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    }
    if (texture) {
        GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
        GXSetVtxAttrFmt(kImmediateFormat, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    }
}

// The state shared by the band passes: the region's own projection, no depth writes, no blending. The
// passes run after the frame's last draw, whose object matrix would otherwise move the bands drawn back.
void BandPassState(s32 x, s32 y, s32 w, s32 h) {
    Scene::SetRegion(nullptr);
    static const f32 kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GXLoadPosMtxImm(kIdentity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetViewport(static_cast<f32>(x), static_cast<f32>(y), static_cast<f32>(w), static_cast<f32>(h), 0.0f, 1.0f);
    GXSetScissor(static_cast<u32>(x), static_cast<u32>(y), static_cast<u32>(w), static_cast<u32>(h));
    LoadProjection(OrthographicProjection(static_cast<f32>(w), static_cast<f32>(h), 1.0f, static_cast<f32>(x), static_cast<f32>(y), 0.0f),
                   GX_ORTHOGRAPHIC);
    GXSetZMode(TRUE, GX_ALWAYS, FALSE);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
    GXSetZCompLoc(TRUE);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
}

// Copies one band of the embedded frame buffer into the copy arena and binds it as texture map 0.
void CopyBand(s32 x, s32 y, s32 w, s32 h, u32 minFilter) {
    GXTexObj texture;
    GXInitTexObj(&texture, Scene::TextureCopyBuffer, static_cast<u16>(w), static_cast<u16>(h), GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, FALSE);
    GXInitTexObjLOD(&texture, minFilter, GX_LINEAR, 0.0f, 0.0f, EngineMaterialManager::GlobalMipmapBias, FALSE, FALSE, GX_ANISO_1);
    GXLoadTexObj(&texture, GX_TEXMAP0);
    GXSetTexCopySrc(static_cast<u16>(x), static_cast<u16>(y), static_cast<u16>(w), static_cast<u16>(h));
    GXSetTexCopyDst(static_cast<u16>(w), static_cast<u16>(h), GX_TF_RGBA8, FALSE);
    GXSetColorUpdate(TRUE);
    GXSetAlphaUpdate(TRUE);
    GXInvalidateTexAll();
    GXPixModeSync();
    GXCopyTex(Scene::TextureCopyBuffer, FALSE);
    // Bands reuse one arena address, so the texture cache must be emptied after the copy or the
    // GPU could draw texels of the band before. For the same reason a band has to be drawn before
    // the next one is copied.
    GXInvalidateTexAll();
    GXPixModeSync();
}

// Averages red, green and blue. Stage s spreads one channel over the colour through swap table s +
// 1, multiplies it by 0x55, a third of 255, and adds the result of the stage before: (90, 150,
// 210) gives 30 + 50 + 70 = 150. Clamping is left to the last stage.
void MonochromePass(s32 x, s32 y, s32 w, s32 h) {
    BandPassState(x, y, w, h);
    GXSetNumChans(0);
    ImmediateFormat(false, true);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetNumTevStages(3);
    for (u32 s = 0; s < 3; ++s) {
        GXSetTevOrder(s, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
        GXSetTevSwapMode(s, s + 1, s + 1);
        GXSetTevKColor(s, GXColor{0x55, 0x55, 0x55, 0x55});
        GXSetTevKColorSel(s, GX_TEV_KCSEL_K0 + s);
        GXSetTevKAlphaSel(s, GX_TEV_KASEL_K0_A + s);
        GXSetTevColorIn(s, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, s == 0 ? GX_CC_ZERO : GX_CC_CPREV);
        GXSetTevAlphaIn(s, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, s == 0 ? GX_CA_ZERO : GX_CA_APREV);
        GXSetTevColorOp(s, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, s == 2, GX_TEVPREV);
        GXSetTevAlphaOp(s, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, s == 2, GX_TEVPREV);
    }
    // A height of 480 gives bands of 60 rows, each copied and then drawn back over its own place.
    const s32 band = h / 8;
    for (s32 b = 0; b < 8; ++b) {
        CopyBand(x, y + b * band, w, band, GX_LINEAR);
        DrawQuad(static_cast<f32>(x), static_cast<f32>(y + b * band), static_cast<f32>(x + w), static_cast<f32>(y + (b + 1) * band), 1.0f,
                 0xFFFFFFFFu, true);
    }
}

// Multiplies the picture by the vertex colour and doubles the result, so 0x80 leaves a channel as
// it was to within rounding. Alpha is taken from the colour alone.
void ColourPass(s32 x, s32 y, s32 w, s32 h, u32 copyColour) {
    BandPassState(x, y, w, h);
    const GXColor c = CopyColour(copyColour);
    const u32 vertexColour = (static_cast<u32>(c.r) << 24) | (static_cast<u32>(c.g) << 16) | (static_cast<u32>(c.b) << 8) | c.a;
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_VTX, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    ImmediateFormat(true, true);
    Mtx identity;
    PSMTXIdentity(identity);
    GXLoadTexMtxImm(identity, GX_TEXMTX7, GX_MTX2x4);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX7);
    GXSetCullMode(GX_CULL_NONE);
    GXSetClipMode(GX_CLIP_DISABLE);
    GXSetNumTevStages(1);
    GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevSwapMode(0, GX_TEV_SWAP0, GX_TEV_SWAP0);
    GXSetTevKAlphaSel(0, GX_TEV_KASEL_8_8);
    GXSetTevColorIn(0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
    GXSetTevColorOp(0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, TRUE, GX_TEVPREV);
    GXSetTevAlphaIn(0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    GXSetTevAlphaOp(0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    const float yScale = RenderRegionManager::Copy_YScale;
    // Rows left free at the top and at the bottom by the vertical squeeze: 480 rows at 0.75 give
    // 360 drawn rows and an offset of 60.
    const s32 offset = yScale != 1.0f ? (h - static_cast<s32>(static_cast<float>(h) * yScale + 0.5f)) / 2 : 0;
    // The bands are columns here because the squeeze moves rows. A column is copied at full height
    // before its shorter picture is drawn over it, so no band reads rows that another has changed.
    const s32 band = w / 8;
    for (s32 b = 0; b < 8; ++b) {
        // The vertical filter is off for band copies. BuildDisplayCopyList turns it on for the
        // final display copy, so the picture is not filtered twice.
        GXSetCopyFilter(Screen::rmode->aa, Screen::rmode->sample_pattern, FALSE, Screen::rmode->vfilter);
        CopyBand(x + b * band, y, band, h, GX_NEAR);
        GXFlush();
        DrawQuad(static_cast<f32>(x + b * band), static_cast<f32>(y + offset), static_cast<f32>(x + (b + 1) * band),
                 static_cast<f32>(y + h - offset), 1.0f, vertexColour, true);
    }
    // The squeezed picture leaves the old rows above and below it in place; quads with a zero
    // vertex colour turn them black.
    if (yScale != 1.0f) {
        DrawQuad(static_cast<f32>(x), static_cast<f32>(y), static_cast<f32>(x + w), static_cast<f32>(y + offset), 1.0f, 0, true);
        DrawQuad(static_cast<f32>(x), static_cast<f32>(y + h - offset), static_cast<f32>(x + w), static_cast<f32>(y + h), 1.0f, 0, true);
    }
    GXInvalidateTexAll();
    GXPixModeSync();
}

void BuildDisplayCopyList() {
    Scene::DisableFog();
    for (u32 r = 0; r < RenderRegionManager::kMaxRegions; ++r) {
        const RenderRegion& region = RenderRegionManager::RenderRegionList[r];
        if ((RenderRegionManager::RenderRegions_InUseMask & (1u << r)) == 0 || (region.m_dFlags & 0x10) == 0) continue;
        // Once the GPU has passed this token, the draw sync register no longer reads
        // kTokenFrameDrawn, so the retrace callbacks do not start this copy again.
        GXSetDrawSync(kTokenRegionCopy);
        GXSetCopyClear(GXColor{0, 0, 0, 0}, 0xFFFFFF);
        GXSetColorUpdate(TRUE);
        GXSetAlphaUpdate(TRUE);
        if ((region.m_dFlags & 0x80) != 0) MonochromePass(region.x, region.y, region.Width, region.Height);
        // 0x80808080 is 1.0 in each channel and would leave the colours alone, so the pass is
        // skipped unless flag 0x100 asks for it.
        if (region.RenderCopyTarget_rgba != 0x80808080u || (region.m_dFlags & 0x100) != 0) {
            ColourPass(region.x, region.y, region.Width, region.Height, region.RenderCopyTarget_rgba);
        }
        GXSetCopyFilter(Screen::rmode->aa, Screen::rmode->sample_pattern, TRUE, Screen::rmode->vfilter);
        GXSetDispCopySrc(static_cast<u16>(region.x), static_cast<u16>(region.y), static_cast<u16>(region.Width), static_cast<u16>(region.Height));
        GXPixModeSync();
        GXFlush();
        GXSetColorUpdate(TRUE);
        GXSetAlphaUpdate(TRUE);
        GXSetZMode(TRUE, GX_ALWAYS, TRUE);
        GXCopyDisp(Screen::CurrentBuffer, FALSE);
    }
}

// Sets GX state directly, so that a frame does not start from whatever the display copy before it
// left behind.
void PushKnownState() {
    GXSetAlphaCompare(GX_GEQUAL, 0, GX_AOP_AND, GX_LEQUAL, 255);
    GXSetNumChans(1);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOp(0, GX_PASSCLR);
    for (u32 s = 0; s < 16; ++s) {
        if (s < 8) {
            GXSetTevOrder(s, s, s, GX_COLOR0A0);
            GXEnableTexOffsets(s, FALSE, FALSE);
        } else {
            GXSetTevOrder(s, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
        }
    }
    for (u32 s = 0; s < 4; ++s) {
        GXSetTevKColorSel(s, GX_TEV_KCSEL_2_8);
        GXSetTevKAlphaSel(s, GX_TEV_KASEL_8_8);
        GXSetTevDirect(s);
        GXSetIndTexCoordScale(s, GX_ITS_1, GX_ITS_1);
    }
    GXSetNumIndStages(0);
    GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
    // Tables 1 to 3 each repeat one colour channel three times. MonochromePass depends on them,
    // and its commands run after the frame's list.
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP3, GX_CH_BLUE, GX_CH_BLUE, GX_CH_BLUE, GX_CH_ALPHA);
    GXSetLineWidth(6, GX_TO_ZERO);
    GXSetPointSize(6, GX_TO_ZERO);
    GXSetDstAlpha(FALSE, 0);
    GXSetScissorBoxOffset(0, 0);
    GXSetCoPlanar(FALSE);
}

// The shadowed defaults, sent once at the start of every frame command list, with the arrays the
// records' matrices and lights are loaded from.
void PushShadowedDefaults() {
    // The arrays start at the frame's buffer, so an index is a byte offset from there divided by
    // the stride: a matrix at offset 0x140 has index 10. A 64-byte matrix slot therefore spans two
    // indices.
    GXSetArray(GX_POS_MTX_ARRAY, Scene::PrimDmaDataBase, 32);
    GXSetArray(GX_TEX_MTX_ARRAY, Scene::PrimDmaDataBase, 32);
    GXSetArray(GX_LIGHT_ARRAY, Scene::PrimDmaDataBase, 64);
    Scene::ApplyShadowedStates();
}

// The display copy leaves the embedded frame buffer uncleared, so the clear is a quad over the
// region that passes any depth test. Flag 0x2 lets it write depth and flag 0x4 colour and alpha.
// The depth bias is reset for unused regions too.
void ClearRegions() {
    for (u32 r = 0; r < RenderRegionManager::kMaxRegions; ++r) {
        currentZbias[r] = 0.0f;
        RenderRegion& region = RenderRegionManager::RenderRegionList[r];
        if ((RenderRegionManager::RenderRegions_InUseMask & (1u << r)) == 0 || (region.m_dFlags & 0x6) == 0) continue;
        Scene::SetRegion(&region);
        LoadProjection(RenderRegionManager::Screen2DMatrix[r], GX_ORTHOGRAPHIC);
        GXSetZMode(TRUE, GX_ALWAYS, (region.m_dFlags & 0x2) != 0);
        GXSetColorUpdate((region.m_dFlags & 0x4) != 0);
        GXSetAlphaUpdate((region.m_dFlags & 0x4) != 0);
        ImmediateFormat(true, false);
        const GXColor c = CopyColour(region.m_Col);
        const u32 colour = (static_cast<u32>(c.r) << 24) | (static_cast<u32>(c.g) << 16) | (static_cast<u32>(c.b) << 8) | c.a;
        DrawQuad(0.0f, 0.0f, static_cast<f32>(region.VirtualWidth), static_cast<f32>(region.VirtualHeight), 1.0f, colour, false);
    }
}

void BuildFrameCommandList() {
    // No antialiasing gives one tile, 2X gives two and 4X four; any other mode keeps the count
    // already set.
    gNumTiles = Scene::s_AntiAlias == ANTIALIAS_NONE ? 1 : Scene::s_AntiAlias == ANTIALIAS_MSAA_2X ? 2 : Scene::s_AntiAlias == ANTIALIAS_MSAA_4X ? 4 : gNumTiles;
    GXInvalidateVtxCache();
    GXInvalidateTexAll();
    GXClearVtxDesc();
    GXSetDrawSync(kTokenFrameStart);
    PushKnownState();
    // PushKnownState bypasses the shadowed states, so they are invalidated after it and then sent
    // anew by PushShadowedDefaults.
    Scene::InvalidateShadowedStates();
    PushShadowedDefaults();
    GXSetDispCopyDst(Screen::current_ScreenWidth, Screen::current_ScreenHeight);
    GXSetDispCopyYScale(1.0f);
    GXSetDispCopyGamma(0);
    GXSetCopyClamp(GX_CLAMP_TOP | GX_CLAMP_BOTTOM);
    GXSetCopyFilter(FALSE, Screen::rmode->sample_pattern, FALSE, Screen::rmode->vfilter);
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    ClearRegions();
    // ClearRegions can leave an always-passing depth test and disabled writes, so the normal
    // drawing state is set again before the tiles.
    GXSetZMode(TRUE, GX_LEQUAL, TRUE);
    GXSetColorUpdate(TRUE);
    GXSetAlphaUpdate(TRUE);
    sBegunTiling = sEndedTiling = 0;
    sTileStartLayerIndex = 0;
    u32 groups = 0;
    u64* profileCursor = reinterpret_cast<u64*>(Scene::curr_cpu_fifo->writePtr);
    for (g_tile = 0; g_tile < gNumTiles; ++g_tile) {
        Scene::ProcessTile(EngineMaterialManager::MaterialList, groups, profileCursor);
        // A tile that ran through every layer without meeting a tiled region leaves later tiles nothing of
        // their own: they would draw the same records again, and every blended one would blend once more.
        if (sBegunTiling == 0 && sCurrentLayerIndex == Scene::LayerRemapSize) break;
    }
}

// Starts an empty list, with read and write pointers both at base, and makes it the CPU's target.
// Storing it in render_fifo is what lets StartRender find the frame. For a size of 0x10000 the
// limits are 0xFC00 and 0x8000.
void PlaceFrameFifo(u32 slot, u8* base, u32 size) {
    GXFifoObj& fifo = cpu_fifo[slot];
    GXInitFifoBase(&fifo, base, size);
    GXInitFifoPtrs(&fifo, base, base);
    GXInitFifoLimits(&fifo, size > 0x400 ? size - 0x400 : 0, (size / 2) & ~31u);
    DisplayListBegin[slot] = reinterpret_cast<u64*>(base);
    Scene::curr_cpu_fifo = &fifo;
    render_fifo[slot].store(&fifo);
    GXSetCPUFifo(&fifo);
}

}  // namespace

// [SECTION] Start-up and shut-down

bool Scene::Init(Zeph::Allocator::ITaggedAllocator* management, Zeph::Allocator::ITaggedAllocator* scene, u32 size, u32 buffers) {
    ISceneManagementMem = management;
    ISceneMem = scene;
    void* block = nullptr;
    if (scene != nullptr && !init) {
        const Zeph::TagValuePair line(Zeph::kTagSourceLine, static_cast<s32>(__LINE__));
        Zeph::TagValuePair file(Zeph::kTagSourceFile, static_cast<const void*>("scene"));
        file.mNext = &line;
        Zeph::TagValuePair name(Zeph::kTagAllocationName, static_cast<const void*>("ShaderCore::Scene::Init"));
        name.mNext = &file;
        // The primitive builder's static list buffer follows the display-copy lists.
        block = scene->Alloc(size + 2 * kCopyListSize + 127 + PRIMITIVE_BUILDER::kStaticBufferSize, name);
    }
    if (block == nullptr) {
        if (!init) PlatformTrace("WARNING WARNING! Scene::Init() - FAILED!\n");
        return false;
    }
    if (!Init(AlignUp(static_cast<u8*>(block), 128), size + 2 * kCopyListSize, buffers)) {
        scene->Free(block, 0);
        return false;
    }
    displaylist_block = block;
    PRIMITIVE_BUILDER::temp_static_buffer = AlignUp(static_cast<u8*>(block), 128) + size + 2 * kCopyListSize;
    return true;
}

// Lays the memory out as frame buffers, then the copy arena, with the two display-copy lists at
// the very end. Called directly, it does not set displaylist_block, so the memory stays the
// caller's to free. Fails without changing the layout if already set up or if the buffers would be
// too small.
bool Scene::Init(u8* memory, u32 size, u32 buffers) {
    if (init) return false;
    if (buffers == 0 || buffers > 2) {
        OSPanic(__FILE__, __LINE__, "Scene::Init - %u frame memory buffers (1 or 2)\n", buffers);
    }
    const u64 fixed = 2ull * kCopyArenaHalf + 128 + 2ull * kCopyListSize;
    // The fixed parts take 2752640 bytes. A size of 4849792 leaves 2097152, so two buffers get
    // 1048576 each, rounded down to a multiple of 128. A size that does not cover the fixed parts
    // gives 0 and fails the test below.
    const u32 bufferSize = size > fixed ? static_cast<u32>((size - fixed) / buffers) & ~127u : 0;
    if (memory == nullptr || bufferSize < 2 * kMinFrameList) {
        PlatformTrace("WARNING WARNING! Scene::Init() - FAILED!\n");
        return false;
    }
    Screen::WaitVSync();
    renderdone.store(true);
    EngineMaterialManager::GlobalMipmapBias = -1.0f;
    PrimNumDmaBuffers = static_cast<s32>(buffers);
    TextureCopyBufferSize = kCopyArenaHalf;
    PrimBufferSize = bufferSize;
    display_list_max = PrimBufferSize;
    for (u32 i = 0; i < 3; ++i) {
        PrimDmaData[i] = i < buffers ? memory + i * PrimBufferSize : nullptr;
        DisplayListUsed[i] = 0;
        TextureInUse[i] = nullptr;
        render_fifo[i].store(nullptr);
        if (i < buffers) {
            std::memset(PrimDmaData[i], 0, PrimBufferSize);
            DCFlushRange(PrimDmaData[i], PrimBufferSize);
        }
    }
    PrimDmaDataBase = reinterpret_cast<u64*>(PrimDmaData[0]);
    PrimDmaDataPtr = PrimDmaDataBase;
    TextureCopyBuffer = memory + buffers * PrimBufferSize;
    ZTextureCopyBuffer = TextureCopyBuffer + kCopyArenaHalf;
    mCurrFrameTempTexturePtr = TextureCopyBuffer;
    RenderTargetCopyFifo_memory[0] = memory + size - 2 * kCopyListSize;
    RenderTargetCopyFifo_memory[1] = RenderTargetCopyFifo_memory[0] + kCopyListSize;
    displaylist_mem = memory;
    RenderRegionManager::ResetAll();
    std::memset(static_cast<void*>(cpu_fifo), 0, sizeof(cpu_fifo));
    std::memset(static_cast<void*>(RenderTargetCopyFifo), 0, sizeof(RenderTargetCopyFifo));
    GXSetDrawDoneCallback(&DrawDoneCallBack);
    VISetPreRetraceCallback(&PreReTraceCallback);
    VISetPostRetraceCallback(&PostReTraceCallback);
    GXSetDrawSyncCallback(&int_drawsync_callback);
    scenes_finished.store(0);
    scenes_started.store(0);
    scenes_submitted = 0;
    last_copy_vbl_count.store(vbl_count.load());
    MaxDisplayRate_Enable = false;
    Screen::WaitVSync();
    OSSetGQR7(0x07040704);
    init = true;
    return true;
}

// Waits for the GPU before the memory it reads is released, then removes the retrace and draw sync
// callbacks. Memory is freed only if it came from the allocating Init.
void Scene::Close() {
    if (init) {
        WaitRender(true);
        for (s32 i = 0; i < PrimNumDmaBuffers; ++i) DCFlushRange(PrimDmaData[i], PrimBufferSize);
    }
    VISetPreRetraceCallback(nullptr);
    VISetPostRetraceCallback(nullptr);
    GXSetBreakPtCallback(nullptr);
    GXSetDrawSyncCallback(nullptr);
    RenderSurfaceManager::DestroySurfaceList();
    RenderSurfaceManager::pLastSurfaceUsed = nullptr;
    if (displaylist_block != nullptr && ISceneMem != nullptr) ISceneMem->Free(displaylist_block, 0);
    displaylist_block = nullptr;
    displaylist_mem = nullptr;
    PRIMITIVE_BUILDER::temp_static_buffer = nullptr;
    TextureCopyBuffer = ZTextureCopyBuffer = TextureCopyBufferFreeData = nullptr;
    TextureCopyBufferSize = 0;
    ISceneMem = nullptr;
    init = false;
}

// [SECTION] Frames

bool Scene::Begin() {
    if (in_scene) return false;
    in_scene = true;
    mCurrFrameTempTexturePtr = TextureCopyBuffer;
    // The earlier frame in this slot must be finished or given up before its memory is overwritten
    // below.
    WaitNextRender();
    if (!rendering_enabled.load()) {
        in_scene = false;
        return false;
    }
    const u32 slot = Slot(scenes_submitted);
    PrimDmaDataBase = reinterpret_cast<u64*>(PrimDmaData[slot]);
    PrimDmaDataPtr = PrimDmaDataBase;
    PrimDmaDataEnd = reinterpret_cast<u64*>(PrimDmaData[slot] + PrimBufferSize);
    u8* guard = PrimDmaData[slot] + PrimBufferSize - 8;
    PutBe32(guard, kGuard0);
    PutBe32(guard + 4, kGuard1);

    u8* cursor = AlignUp(Cursor(), 32);
    MipMapsUsedMask = cursor;
    const u32 hwm = static_cast<u32>(EngineTextureManager::TextureList_HWM);
    std::memset(MipMapsUsedMask, 0, hwm + 1);
    MipMapsUsedMaskSize = hwm + 1;
    // The mask has one byte per texture id from 0 to hwm, and the cursor skips that size rounded
    // up to 64: hwm 63 takes 64 bytes, hwm 100 takes 128.
    cursor = AlignUp(cursor + ((hwm + 64) & ~63u), 32);

    Mtx m;
    Mtx scale;
    u64** slots[7] = {&ident_ref, &nrmtexmtx_ref, &sphenv_ptmtx_ref, &uoffset_ref, &unoffset_ref, &voffset_ref, &vnoffset_ref};
    // Seven slots are reserved and their addresses published, but Begin fills just the first
    // three.
    for (u32 i = 0; i < 7; ++i) *slots[i] = reinterpret_cast<u64*>(cursor + i * 64);
    PSMTXIdentity(m);
    WriteSlot(cursor, m);
    // The zero scale is applied first and the translation after it, so any input vector comes out
    // as (0.5, 0.5, 1).
    PSMTXTrans(m, 0.5f, 0.5f, 1.0f);
    PSMTXScale(scale, 0.0f, 0.0f, 0.0f);
    PSMTXConcat(m, scale, m);
    WriteSlot(cursor + 64, m);
    // Maps x and y from the range -1 to 1 into 0.25 to 0.75 with y flipped: (1, 1) becomes (0.75,
    // 0.25).
    PSMTXTrans(m, 0.5f, 0.5f, 1.0f);
    PSMTXScale(scale, 0.25f, -0.25f, 0.0f);
    PSMTXConcat(m, scale, m);
    WriteSlot(cursor + 128, m);
    SetCursor(cursor + 7 * 64);

    RenderSurfaceManager::AgeEntries();
    RenderRegionManager::BeginFrame();
    std::memset(RenderRegionManager::RenderRegionList_MaterialMask, 0, PrimitiveDmaList::kMaterials);
    pMaterialMask = RenderRegionManager::RenderRegionList_MaterialMask;
    pMipMapsUsedMask = MipMapsUsedMask;
    // IsTextureInUse looks the mask up by slot after the frame has been submitted.
    TextureInUse[slot] = MipMapsUsedMask;
    // The order goes back to identity with each scene, so a table given to SetLayerRemapTable has
    // to be set again after Begin.
    for (u32 i = 0; i < 144; ++i) LayerRemap[i] = static_cast<u8>(i);
    std::memset(m_UnsortedPrim_Curr, 0, sizeof(m_UnsortedPrim_Curr));
    std::memset(m_UnsortedPrim_Start, 0, sizeof(m_UnsortedPrim_Start));
    return true;
}

// Closes the scene in a fixed order: check the guard words, flush the records, wait for earlier
// frames, build the display-copy list, start the GPU on the frame's list and then fill that list.
// Slot use is recorded and the frame counted at the end. Calling it without an open scene just
// traces a message.
void Scene::End(bool wait) {
    if (!in_scene) {
        PlatformTrace("Scene::End - called without a preceeding Scene::Begin\n");
        return;
    }
    EngineTextureManager::GarbageCollect();
    const u32 slot = Slot(scenes_submitted);
    u8* const start = PrimDmaData[slot];
    const u8* guard = start + PrimBufferSize - 8;
    if (Be32(guard) != kGuard0 || Be32(guard + 4) != kGuard1) {
        PlatformTrace("Scene::End - FATAL frame memory overrun: the guard words at the end of buffer %u are damaged\n", slot);
        OSPanic(__FILE__, __LINE__, "Scene::End - frame memory overrun (guard words damaged)\n");
    }
    gSceneStats.mTotalPrims = 0;
    if (gPlatformStats) {
        // The unsorted count is carried over the reset, so it keeps what was counted before End.
        const u32 unsorted = gSceneStats.mUnsortedPrims;
        gSceneStats = sSceneStats{};
        gSceneStats.mUnsortedPrims = unsorted;
    }
    // The command list will start here, at least 0x200 bytes past the last record. A GX FIFO base
    // must be aligned to 32 bytes.
    SetCursor(AlignUp(Cursor() + 0x200, 32));
    // The GPU reads main memory, so records still in the CPU cache have to be written out before
    // it starts.
    DCStoreRange(start, static_cast<u32>(Cursor() - start));
    // The copy list and FIFO objects are about to be reset, so the GPU must no longer be reading
    // them.
    WaitRender(true);

    cycle_start = Now12();
    s64 remaining = static_cast<s64>(PrimBufferSize) - 64 - (Cursor() - start);
    if (remaining <= 65536) {
        PlatformTrace("Scene::End WARNING fifo is very small - %d (bytes) - you should increase the displaylist size (currently %d bytes)\n",
                      static_cast<int>(remaining), static_cast<int>(PrimBufferSize));
    }
    const u32 overflow = GXGetOverflowCount();
    GXResetOverflowCount();

    BOOL level = OSDisableInterrupts();
    GXFifoObj& copyFifo = RenderTargetCopyFifo[slot & 1u];
    curr_cpu_fifo = &copyFifo;
    GXInitFifoBase(&copyFifo, RenderTargetCopyFifo_memory[slot & 1u], kCopyListSize);
    GXInitFifoPtrs(&copyFifo, RenderTargetCopyFifo_memory[slot & 1u], RenderTargetCopyFifo_memory[slot & 1u]);
    GXInitFifoLimits(&copyFifo, 0xFC00, 0xA000);
    GXSetCPUFifo(&copyFifo);
    OSRestoreInterrupts(level);

    // Built before the frame's own list, because the GPU starts on that one while it is still
    // being written. The display copy can follow as soon as drawing ends and has to be complete by
    // then.
    BuildDisplayCopyList();
    GXFlush();
    GXSetDrawSync(kTokenFrameShown);
    GXFlush();
    GXSetDrawDone();
    GXFlush();

    level = OSDisableInterrupts();
    void* copyRead;
    void* copyWrite;
    // Reads the final write position into the object, which StartDisplayCopy later hands to the
    // GPU.
    GXGetCPUFifo(&copyFifo);
    GXGetFifoPtrs(&copyFifo, &copyRead, &copyWrite);
    remaining = static_cast<s64>(PrimBufferSize) - 64 - (Cursor() - start);
    if (remaining <= 0x7000) {
        PlatformTrace("Scene::End WARNING fifo is very small - %d (bytes) - you should increase the displaylist size (currently %d bytes)\n",
                      static_cast<int>(remaining), static_cast<int>(PrimBufferSize));
    }
    // With no room behind the records, the frame's tokens go into what the display-copy list left over
    // and nothing is drawn this frame.
    const bool roomy = remaining >= kMinFrameList;
    if (roomy) {
        PlaceFrameFifo(slot, Cursor(), static_cast<u32>(remaining));
    } else {
        u8* spare = AlignUp(static_cast<u8*>(copyWrite), 32);
        u8* spareEnd = RenderTargetCopyFifo_memory[slot & 1u] + kCopyListSize;
        PlaceFrameFifo(slot, spare, spare < spareEnd ? static_cast<u32>(spareEnd - spare) & ~31u : 0u);
    }
    // WaitRender has left the GPU idle, so this normally starts the new frame at once, and the GPU
    // then follows the CPU through the list written below.
    StartRender();
    OSRestoreInterrupts(level);

    GXFlush();
    GXClearGPMetric();
    GXSetGPMetric(GX_PERF0_NONE, GX_PERF1_NONE);
    // Even when nothing is drawn, the tokens and draw-done commands below are still sent. Without
    // them the frame would not finish and later waits would run into their limit.
    if (gEnableRenderer && roomy) BuildFrameCommandList();
    RenderSurfaceManager::ReleaseUnused();
    EngineMaterialManager::GarbageCollect();
    // Runs before the frame-drawn token, so commands sent by the callback still belong to this
    // frame.
    if (msPreDrawDoneCallback != nullptr) msPreDrawDoneCallback();
    GXSetDrawSync(kTokenFrameDrawn);
    GXFlush();
    GXSetDrawDone();
    GXFlush();

    GXFifoObj& frameFifo = cpu_fifo[slot];
    void* frameRead;
    void* frameWrite;
    GXGetCPUFifo(&frameFifo);
    GXGetFifoPtrs(&frameFifo, &frameRead, &frameWrite);
    DisplayListEnd[slot] = static_cast<u64*>(frameWrite);
    // Without room the list lies in the copy list's memory, so its write pointer says nothing
    // about this buffer and the records alone are counted.
    const u32 used = roomy ? static_cast<u32>(static_cast<u8*>(frameWrite) - start) : static_cast<u32>(Cursor() - start);
    display_list_hwm = used > display_list_hwm ? used : display_list_hwm;
    // Rounded up to 64 bytes: 1000 becomes 1024.
    DisplayListUsed[slot] = static_cast<s32>((used + 63u) & ~63u);
    LastDisplayListUsed = static_cast<s32>(Cursor() - start);
    // Raised once the list is complete. From here IsTextureInUse covers this frame, and the next
    // Begin takes the next slot.
    ++scenes_submitted;
    ++total_scenes_submitted;
    cycle_stop = Now12();
    if (wait) WaitRender(true);
    if (gPlatformStats && gPrintPlatformStats) {
        PlatformTrace("overflow=%d,scene end =%d drawtime =%d (%d prims(%d instanced)(%d skinned)(%d clipped) %d triangles %d vertices %d regions) (vbl=%d) (dl=%d)\n",
                      static_cast<int>(overflow), static_cast<int>(cycle_stop - cycle_start), static_cast<int>(drawtime.load()),
                      static_cast<int>(gSceneStats.mTotalPrims), static_cast<int>(gSceneStats.mInstancePrims),
                      static_cast<int>(gSceneStats.mSkinnedPrims), static_cast<int>(gSceneStats.mClippedPrims),
                      static_cast<int>(gSceneStats.mTotalTriangles), static_cast<int>(gSceneStats.mTotalVertices),
                      static_cast<int>(RenderRegionManager::RenderRegions_In_Scene), static_cast<int>(vbl_count.load()), static_cast<int>(used));
    }
    PrimDmaDataPtr = reinterpret_cast<u64*>(PrimDmaData[0]);
    in_scene = false;
}

// Starts the oldest queued frame if the GPU is free. The exchange comes second in the test, so a
// return for a busy GPU leaves the flag untouched, and a nested call returns without clearing the
// outer call's flag. A null entry means that nothing is queued.
void Scene::StartRender() {
    if (!renderdone.load() || in_start_render.exchange(true)) return;
    GXFifoObj* fifo = render_fifo[Slot(scenes_started.load())].load();
    if (fifo != nullptr) {
        const u32 now = Now12();
        drawtime_start.store(now);
        drawtime_last.store(now);
        // State and counter are updated before GXSetGPFifo, since interrupts for the new frame may
        // follow as soon as the GPU has the list.
        renderdone.store(false);
        waitingforrendertargetcopy.store(false);
        scenes_started.fetch_add(1);
        save_gpu_fifo.store(fifo);
        GXSetGPFifo(fifo);
    }
    in_start_render.store(false);
}

void Scene::WaitNextRender() { WaitQueued(); }

void Scene::WaitRender(bool waitForDisplay) {
    if (!init) return;
    WaitQueued();
    // Read once on entry. With waitForDisplay false the wait ends early if the frame was already
    // drawn by then; otherwise it lasts until the frame is finished or ten retraces have passed.
    const bool drawn = waitingforrendertargetcopy.load();
    const u32 start = vbl_count.load();
    while (!renderdone.load()) {
        if (!waitForDisplay && drawn) return;
        if (vbl_count.load() - start > kWaitRetraces) {
            AbortGpuFrame();
            break;
        }
        VIWaitForRetrace();
    }
}

// Advances a pointer through both arena halves, 0x280000 bytes in all. When the request does not
// fit it returns null and moves nothing. Nothing is aligned here, so sizes must be multiples of
// the alignment the caller needs. CopyBand overwrites the start of the same memory during the
// display copy.
u8* Scene::TempAlloc(u32 size) {
    u8* p = mCurrFrameTempTexturePtr;
    if (p == nullptr || static_cast<u64>(p - TextureCopyBuffer) + size > 2ull * kCopyArenaHalf) return nullptr;
    mCurrFrameTempTexturePtr = p + size;
    return p;
}

void Scene::SetMaxDisplayRate(bool enable, s32 rate) {
    MaxDisplayRate_Enable = enable;
    MaxDisplayRate = static_cast<u32>(rate);
}

void Scene::SetLayerRemapTable(const u8* table, u32 count) {
    if (table == nullptr) return;
    if (count > 144) {
        PlatformTrace("Scene::SetLayerRemapTable - WARNING %u layers, only 144 kept\n", count);
        count = 144;
    }
    // Entries past count keep the mapping they had, but LayerRemapSize excludes them from the
    // layers in use.
    std::memcpy(LayerRemap, table, count);
    LayerRemapSize = count;
}

bool Scene::IsTextureInUse(s32 textureHandle) {
    const s32 id = EngineTextureManager::TextureId(textureHandle);
    if (id < 0) return false;
    // Covers frames submitted but not finished: finished 7 and submitted 9 check frames 7 and 8.
    // The scene still being recorded is not included. Comparing with != keeps the loop right when
    // the counters wrap.
    for (u32 frame = scenes_finished.load(); frame != scenes_submitted; ++frame) {
        const u8* mask = TextureInUse[Slot(frame)];
        if (mask != nullptr && mask[id] != 0) return true;
    }
    return false;
}

s32 Scene::ScreenDump(void (*)(void*)) { return 0; }
s32 Scene::ScreenDump(const char*) { return 0; }

// Types with a shader of their own return their number, and unknown types return 1. Types 7 to 9
// depend on flags 0x80 and 0x4: 0x80 alone gives 5, both give 6, and without 0x80 the result is 1.
s32 Scene::GetPixelShaderHandle(SHADERTYPE type, u32 flags) {
    auto likeSeven = [flags] {
        if ((flags & 0x80) != 0 && (flags & 0x4) == 0) return 5;
        if ((flags & 0x80) != 0 && (flags & 0x4) != 0) return 6;
        return 1;
    };
    switch (type) {
        case 1: case 2: case 3: case 4: case 5: case 6: case 19: case 21: case 23: case 24: return type;
        case 7: case 8: case 9: return likeSeven();
        case 10:
            // Both bits are tested first, as either single test would also match 0x300. These bits
            // outrank 0x80: type 10 with flags 0x180 gives 2.
            if ((flags & 0x300) == 0x300) return 4;
            if ((flags & 0x100) != 0) return 2;
            if ((flags & 0x200) != 0) return 3;
            return likeSeven();
        default: return 1;
    }
}

void Scene::DataPrefetch(const void*, u32) {}

// [SECTION] Interrupt callbacks

void Scene::DrawDoneCallBack() {
    if (GXFifoObj* fifo = save_gpu_fifo.load()) GXGetGPFifo(fifo);
    const u16 token = GXReadDrawSync();
    if (token == kTokenFrameDrawn) {
        waitingforrendertargetcopy.store(true);
        if (in_retrace.load()) StartDisplayCopy();
    } else if (token == kTokenFrameShown) {
        // An aborted frame has already been counted and has renderdone set, so it is not counted a
        // second time here.
        if (!renderdone.load()) {
            VISetNextFrameBuffer(Screen::CurrentBuffer);
            VIFlush();
            render_fifo[Slot(scenes_finished.load())].store(nullptr);
            renderdone.store(true);
            scenes_finished.fetch_add(1);
            if (LayerProfileEnable) {
                LayerProfile_DrawTime = LayerProfile_DrawTimeCurrent;
                LayerProfile_DrawTimeCurrent = LayerProfileData{};
            }
        }
        StartRender();
    }
}

void Scene::PreReTraceCallback(u32) {
    in_retrace.store(true);
    // The register still holding this token means that the frame is drawn and its display copy has
    // not begun.
    if (GXReadDrawSync() == kTokenFrameDrawn) StartDisplayCopy();
}

void Scene::PostReTraceCallback(u32) {
    // A second chance for a frame whose drawing ended during the retrace. It comes before the
    // count goes up, so a copy already started by PreReTraceCallback makes this one return.
    if (GXReadDrawSync() == kTokenFrameDrawn) StartDisplayCopy();
    in_retrace.store(false);
    vbl_count.fetch_add(1);
}

// Removes the callbacks first if they were installed, so that no interrupt meets half-reset state.
// The pointers are dropped without freeing the memory they refer to.
void Scene::ResetForTests() {
    if (init) {
        VISetPreRetraceCallback(nullptr);
        VISetPostRetraceCallback(nullptr);
        GXSetDrawSyncCallback(nullptr);
        GXSetDrawDoneCallback(nullptr);
    }
    init = false;
    in_scene = false;
    rendering_enabled.store(true);
    renderdone.store(true);
    scenes_started.store(0);
    scenes_submitted = 0;
    scenes_finished.store(0);
    for (auto& f : render_fifo) f.store(nullptr);
    save_gpu_fifo.store(nullptr);
    curr_cpu_fifo = nullptr;
    vbl_count.store(0);
    last_copy_vbl_count.store(0);
    in_retrace.store(false);
    waitingforrendertargetcopy.store(false);
    in_start_render.store(false);
    MaxDisplayRate = 1;
    MaxDisplayRate_Enable = false;
    s_AntiAlias = ANTIALIAS_MSAA_4X;
    s_LastAntiAlias = ANTIALIAS_MSAA_4X;
    shaderTime = 0.0f;
    LayerRemapSize = 144;
    msPreDrawDoneCallback = nullptr;
    gEnableRenderer = true;
    ISceneMem = ISceneManagementMem = nullptr;
    displaylist_block = nullptr;
    displaylist_mem = nullptr;
    PRIMITIVE_BUILDER::temp_static_buffer = nullptr;
    PrimDmaDataPtr = PrimDmaDataBase = PrimDmaDataEnd = nullptr;
    for (u8*& data : PrimDmaData) data = nullptr;
    for (u8*& mask : TextureInUse) mask = nullptr;
    TextureCopyBuffer = ZTextureCopyBuffer = mCurrFrameTempTexturePtr = nullptr;
    LastPrim_FogType = 0;
    LastPrim_region = nullptr;
    CurrentOverlay = nullptr;
    RenderSurfaceManager::pSurfaceInfoList = nullptr;
    RenderSurfaceManager::pLastSurfaceUsed = nullptr;
    RenderRegionManager::ResetAll();
}
