#include <gtest/gtest.h>

#include <cstring>

#include "Common/PlatformTraceCapture.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Screen.h"
#include "NGC/Texture.h"
#include "platform/gx.h"
#include "testing/frame_harness.h"

namespace {

using Testing::FrameHarness;

// Tokens of one frame with `shown` displayed regions, in the order the GPU reads them.
std::vector<u16> FrameTokens(u32 shown) {
    std::vector<u16> tokens;
    for (u32 r = 0; r < shown; ++r) tokens.push_back(kTokenRegionCopy);
    tokens.push_back(kTokenFrameShown);
    return tokens;
}

u32 CountCalls(const std::vector<Testing::FrameEvent>& events, GxCall call, size_t from = 0, size_t to = SIZE_MAX) {
    u32 n = 0;
    for (size_t i = from; i < events.size() && i < to; ++i) n += events[i].call == call ? 1 : 0;
    return n;
}

// In each television mode frames run on retraces: every frame's command list brackets its drawing with
// 0x8000 and 0x8001, its display-copy list follows with 0x8002 per shown region and 0x8003, and the
// counters and IsComplete follow the frames shown.
TEST(SceneFrames, RunOnRetracesInEachTelevisionMode) {
    struct Mode {
        Platform::TvFormat format;
        bool euRgb60;
        u16 height;
    };
    for (const Mode& mode : {Mode{Platform::TvFormat::Ntsc, false, 448}, Mode{Platform::TvFormat::Pal, false, 512},
                             Mode{Platform::TvFormat::EuRgb60, true, 448}}) {
        FrameHarness::Options options;
        options.format = mode.format;
        options.euRgb60 = mode.euRgb60;
        FrameHarness harness(options);
        ASSERT_TRUE(Scene::init);
        EXPECT_EQ(Screen::current_ScreenHeight, mode.height);
        Scene::SetMaxDisplayRate(true, 2);
        constexpr u32 kFrames = 5;
        for (u32 f = 0; f < kFrames; ++f) {
            EXPECT_EQ(Scene::GetID(), f);
            ASSERT_TRUE(harness.Frame([] {
                FrameHarness::FullScreenRegion();
                RenderRegionManager::Create("hidden", 0, 0, 64, 64, 0x0, 0, 7, 0x30, 0, 0);
            }));
            EXPECT_FALSE(Scene::IsComplete(f)) << "not shown before its display copy";
        }
        Scene::WaitRender(true);
        EXPECT_EQ(Scene::scenes_submitted, kFrames);
        EXPECT_EQ(Scene::scenes_started.load(), kFrames);
        EXPECT_EQ(Scene::scenes_finished.load(), kFrames);
        EXPECT_TRUE(Scene::IsComplete(kFrames - 1));
        EXPECT_FALSE(Scene::IsComplete(kFrames));

        std::vector<u16> expected;
        for (u32 f = 0; f < kFrames; ++f) {
            expected.push_back(kTokenFrameStart);
            expected.push_back(kTokenFrameDrawn);
            for (u16 t : FrameTokens(1)) expected.push_back(t);
        }
        EXPECT_EQ(harness.Tokens(), expected);
        EXPECT_EQ(Platform::ViShown().frameBuffer, Screen::CurrentBuffer);
    }
}

// With the rate capped at 2, display copies start at least two retraces apart; uncapped, one per retrace is allowed.
TEST(SceneFrames, DisplayRateLimitsCopies) {
    for (const s32 rate : {2, 1}) {
        FrameHarness harness;
        Scene::SetMaxDisplayRate(rate != 1, rate);
        for (u32 f = 0; f < 6; ++f) harness.Frame([] { FrameHarness::FullScreenRegion(); });
        Scene::WaitRender(true);
        const std::vector<u32> copies = harness.DisplayCopyRetraces();
        ASSERT_EQ(copies.size(), 6u);
        u32 closest = 1000;
        for (size_t i = 1; i < copies.size(); ++i) closest = std::min(closest, copies[i] - copies[i - 1]);
        if (rate == 2) {
            EXPECT_GE(closest, 2u);
        } else {
            EXPECT_EQ(closest, 1u);
        }
    }
}

// A GPU that never finishes is given up on after more than 10 retraces; the frame is aborted and the
// frames behind it go on once the GPU runs again.
TEST(SceneFrames, StalledGpuIsAbortedAfterTenRetraces) {
    FrameHarness harness;
    Platform::GxStall(true);
    harness.Frame([] { FrameHarness::FullScreenRegion(); });
    const u32 before = harness.Retraces();
    Scene::WaitRender(true);
    EXPECT_EQ(harness.Retraces() - before, 11u);
    EXPECT_TRUE(Scene::IsRenderDone());
    Platform::GxStall(false);
    harness.ClearEvents();
    harness.Frame([] { FrameHarness::FullScreenRegion(); }, true);
    EXPECT_EQ(Scene::scenes_finished.load(), 2u);
    EXPECT_EQ(harness.Tokens(), (std::vector<u16>{kTokenFrameStart, kTokenFrameDrawn, kTokenRegionCopy, kTokenFrameShown}));
}

// Begin, End and the frame counters: a second Begin is refused, a disabled renderer refuses the frame,
// End without Begin only traces.
TEST(SceneFrames, BeginAndEndGuardTheFrame) {
    FrameHarness harness;
    Morwel::PlatformTraceCapture trace;
    Scene::End(false);
    EXPECT_TRUE(trace.Contains("Scene::End - called without a preceeding Scene::Begin"));
    EXPECT_EQ(Scene::GetID(), 0u);
    EXPECT_TRUE(harness.Tokens().empty());

    ASSERT_TRUE(Scene::Begin());
    EXPECT_FALSE(Scene::Begin());
    EXPECT_TRUE(Scene::in_scene);
    const u8 remap[3] = {5, 4, 3};
    Scene::SetLayerRemapTable(remap, 3);
    Scene::SetLayerRemapTable(nullptr, 9);
    EXPECT_EQ(Scene::LayerRemapSize, 3u);
    Scene::End(true);
    EXPECT_EQ(Scene::GetID(), 1u);
    ASSERT_TRUE(Scene::Begin());
    EXPECT_EQ(Scene::LayerRemap[0], 0) << "Begin resets the table";
    EXPECT_EQ(Scene::LayerRemapSize, 3u) << "but keeps its size";
    Scene::End(true);

    Scene::rendering_enabled = false;
    EXPECT_FALSE(Scene::Begin());
    EXPECT_FALSE(Scene::in_scene);
    EXPECT_EQ(Scene::GetID(), 2u);
    Scene::rendering_enabled = true;
}

// Frame memory layout: guard words at the end of the buffer, the standard matrices at the start.
TEST(SceneFrames, BeginLaysOutTheFrameMemory) {
    FrameHarness harness;
    ASSERT_TRUE(Scene::Begin());
    const u8* end = reinterpret_cast<const u8*>(Scene::PrimDmaDataEnd);
    const u8 guard[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(std::memcmp(end - 8, guard, 8), 0);
    const u8* base = reinterpret_cast<const u8*>(Scene::PrimDmaDataBase);
    EXPECT_EQ(reinterpret_cast<const u8*>(ident_ref) - base, 64);
    EXPECT_EQ(reinterpret_cast<const u8*>(sphenv_ptmtx_ref) - reinterpret_cast<const u8*>(ident_ref), 128);
    // sphere-map post-transform row 0: (0.25, 0, 0, 0.5), big-endian
    const u8* sph = reinterpret_cast<const u8*>(sphenv_ptmtx_ref);
    EXPECT_EQ(sph[0], 0x3E);
    EXPECT_EQ(sph[12], 0x3F);
    EXPECT_EQ(sph[20], 0xBE) << "row 1 scales y by -0.25";
    EXPECT_EQ(Scene::PrimBufferSize, ((FrameHarness::kSceneBytes - 2 * 0x140000 - 128) / 2) & ~127u);
    Scene::End(false);
}

TEST(SceneFramesDeathTest, DamagedGuardStopsEnd) {
    EXPECT_DEATH(
        {
            FrameHarness harness;
            Scene::Begin();
            reinterpret_cast<u8*>(Scene::PrimDmaDataEnd)[-1] ^= 0xFF;
            Scene::End(false);
        },
        "guard words");
}

// With too little room left behind the records, the frame draws nothing but is still shown, and nothing
// is written past the buffer.
TEST(SceneFrames, FullFrameMemoryDrawsNothingThatFrame) {
    FrameHarness harness;
    Morwel::PlatformTraceCapture trace;
    ASSERT_TRUE(Scene::Begin());
    FrameHarness::FullScreenRegion();
    u8* end = reinterpret_cast<u8*>(Scene::PrimDmaDataEnd);
    PrimDmaDataPtr = reinterpret_cast<u64*>(end - 0x240);
    Scene::End(true);
    EXPECT_TRUE(trace.Contains("Scene::End WARNING fifo is very small"));
    EXPECT_EQ(Scene::scenes_finished.load(), 1u);
    EXPECT_EQ(harness.Tokens(), (std::vector<u16>{kTokenFrameDrawn, kTokenRegionCopy, kTokenFrameShown}));
    const u8 guard[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(std::memcmp(end - 8, guard, 8), 0);
}

// The per-frame arena holds 0x280000 bytes; a request past it fails without using the arena up.
TEST(SceneFrames, TempAllocStaysInTheCopyArena) {
    FrameHarness harness;
    ASSERT_TRUE(Scene::Begin());
    u8* first = Scene::TempAlloc(0x200000);
    EXPECT_EQ(first, Scene::TextureCopyBuffer);
    EXPECT_EQ(Scene::TempAlloc(0x80001), nullptr);
    EXPECT_EQ(Scene::TempAlloc(0x80000), first + 0x200000);
    EXPECT_EQ(Scene::TempAlloc(1), nullptr);
    Scene::End(false);
    ASSERT_TRUE(Scene::Begin());
    EXPECT_EQ(Scene::TempAlloc(16), Scene::TextureCopyBuffer) << "reset each frame";
    Scene::End(false);
}

// The display-copy list: a monochrome region copies 8 horizontal bands; the colour pass (8 vertical bands)
// runs for a copy colour other than 0x80808080 or with flag 0x100; every shown region ends in a display
// copy into the external frame buffer.
TEST(SceneFrames, DisplayCopyListHasItsBands) {
    struct Case {
        u32 flags;
        u32 copyColour;
        u32 texCopies;
    };
    for (const Case& c : {Case{0x36, 0x80808080u, 0}, Case{0x36 | 0x100, 0x80808080u, 8}, Case{0x36, 0x40808080u, 8},
                          Case{0x36 | 0x80, 0x80808080u, 8}, Case{0x36 | 0x80, 0x80FF8080u, 16}}) {
        FrameHarness harness;
        harness.Frame([&] {
            const s32 region = FrameHarness::FullScreenRegion(c.flags);
            RenderRegionManager::SetCopyRGBA(region, c.copyColour);
        }, true);
        const auto& events = harness.Events();
        size_t copyStart = 0;
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].kind == GxEventKind::Token && events[i].args[0] == kTokenRegionCopy) copyStart = i;
        }
        ASSERT_NE(copyStart, 0u);
        EXPECT_EQ(CountCalls(events, GxCall::CopyTex, copyStart), c.texCopies) << std::hex << c.flags << " " << c.copyColour;
        EXPECT_EQ(CountCalls(events, GxCall::CopyDisp, copyStart), 1u);
        u32 quads = 0;
        for (size_t i = copyStart; i < events.size(); ++i) quads += events[i].kind == GxEventKind::Primitive ? 1 : 0;
        EXPECT_EQ(quads, c.texCopies);
    }
}

// The frame command list clears the regions that ask for it with their colour, alpha doubled.
TEST(SceneFrames, FrameListClearsRegions) {
    FrameHarness harness;
    harness.Frame([] {
        const s32 region = FrameHarness::FullScreenRegion(0x36);
        RenderRegionManager::SetClearColour(region, 0x40302010);
    }, true);
    bool cleared = false;
    for (const Testing::FrameEvent& e : harness.Events()) {
        if (e.kind == GxEventKind::Primitive && e.depth == 0 && e.primitive == GX_QUADS && !cleared) {
            cleared = true;
            EXPECT_EQ(e.vertexCount, 4u);
        }
    }
    EXPECT_TRUE(cleared);
    const GxState& gpu = Platform::GxGpuState();
    EXPECT_EQ(gpu.arrayStride[GX_LIGHT_ARRAY], 64u);
    EXPECT_EQ(gpu.swapTable[2][0], static_cast<u32>(GX_CH_GREEN));
}

// Textures are in use while a frame that marked them is in flight.
TEST(SceneFrames, TextureInUseWhileItsFrameIsInFlight) {
    FrameHarness harness;
    EngineTextureManager::ResetForTests();
    ASSERT_EQ(EngineTextureManager::Init(&harness.Heap(), &harness.Heap()), 1);
    const s32 texture = EngineTextureManager::Register_TextureUnBound("msaa", 1);
    EXPECT_FALSE(Scene::IsTextureInUse(texture));
    Platform::GxStall(true);
    harness.Frame([&] { Scene::pMipMapsUsedMask[EngineTextureManager::TextureId(texture)] = 0x3F; });
    EXPECT_TRUE(Scene::IsTextureInUse(texture));
    EXPECT_FALSE(Scene::IsTextureInUse(-1));
    Platform::GxStall(false);
    Scene::WaitRender(true);
    EXPECT_FALSE(Scene::IsTextureInUse(texture));
    EngineTextureManager::ResetForTests();
}

TEST(SceneInit, RefusesMissingMemoryAndSecondInit) {
    FrameHarness::Options options;
    options.openScene = false;
    FrameHarness harness(options);
    Morwel::PlatformTraceCapture trace;
    EXPECT_FALSE(Scene::Init(&harness.Heap(), nullptr, FrameHarness::kSceneBytes, 2));
    harness.Heap().failAfter = 0;
    EXPECT_FALSE(Scene::Init(&harness.Heap(), &harness.Heap(), FrameHarness::kSceneBytes, 2));
    EXPECT_TRUE(trace.Contains("WARNING WARNING! Scene::Init() - FAILED!"));
    harness.Heap().failAfter = 0xFFFFFFFFu;
    EXPECT_FALSE(Scene::Init(&harness.Heap(), &harness.Heap(), 0x1000, 2)) << "too small for the copy arena";
    ASSERT_TRUE(Scene::Init(&harness.Heap(), &harness.Heap(), FrameHarness::kSceneBytes, 2));
    EXPECT_FALSE(Scene::Init(&harness.Heap(), &harness.Heap(), FrameHarness::kSceneBytes, 2));
    EXPECT_EQ(OSGetGQR7(), 0x07040704u);
    Scene::Close();
    EXPECT_FALSE(Scene::init);
}

TEST(ScenePixelShader, HandlesByTypeAndFlags) {
    struct Case {
        s32 type;
        u32 flags;
        s32 handle;
    };
    for (const Case& c : {Case{1, 0, 1}, Case{6, 0, 6}, Case{19, 0, 19}, Case{24, 0, 24}, Case{0, 0, 1}, Case{11, 0, 1},
                          Case{25, 0, 1}, Case{7, 0x80, 5}, Case{8, 0x84, 6}, Case{9, 0x4, 1}, Case{10, 0x300, 4},
                          Case{10, 0x100, 2}, Case{10, 0x200, 3}, Case{10, 0x80, 5}, Case{20, 0x80, 1}}) {
        EXPECT_EQ(Scene::GetPixelShaderHandle(c.type, c.flags), c.handle) << c.type << " " << c.flags;
    }
}

}  // namespace
