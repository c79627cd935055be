#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "Maths/cMatrix.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/SceneLights.h"
#include "NGC/Texture.h"
#include "platform/console_memory.h"
#include "platform/gx.h"
#include "platform/sanitizer.h"
#include "testing/frame_harness.h"
#include "testing/frame_submissions.h"
#include "testing/primitive_writer.h"
#include "managers_fixture.h"

namespace {

using M = EngineMaterialManager;
using Testing::ByteWriter;
using Testing::FrameEvent;
using Testing::FrameHarness;

f32 F(u32 bits) { return __builtin_bit_cast(f32, bits); }

// A display-list call of the frame command list with the state it was made in.
struct Call {
    u32 phys;
    u32 bytes;
    u32 scissor[4];
    f32 projection23;
    u32 ambient;
    u32 tile;  // draw-list calls seen so far of the same primitive
};

class SceneDrawTest : public ManagersTest {
protected:
    void SetUp() override {
        ManagersTest::SetUp();
        if (HasFatalFailure()) return;
        Scene::s_AntiAlias = ANTIALIAS_NONE;
    }
    void TearDown() override {
        Scene::s_AntiAlias = ANTIALIAS_MSAA_4X;
        ManagersTest::TearDown();
    }

    s16 Material(u32 layer, u32 flags, const char* name) {
        return M::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, static_cast<u16>(layer), 0, flags, name);
    }
    // A quad of float positions and colours in the frame's memory, `size` wide.
    static const u32* Quad(f32 size) { return Testing::FrameQuad(size, 0xFFFFFFFFu); }
    // Records one frame and returns its events; the frame is shown before this returns.
    std::vector<FrameEvent> Draw(const std::function<void()>& record) {
        harness.ClearEvents();
        EXPECT_TRUE(harness.Frame(record, true));
        return harness.Events();
    }
    // The display-list calls of the frame command list, in order.
    static std::vector<Call> Calls(const std::vector<FrameEvent>& events) {
        std::vector<Call> calls;
        Call state{};
        for (const FrameEvent& e : events) {
            if (e.depth != 0) continue;
            if (e.call == GxCall::SetScissor && e.args.size() == 4) std::memcpy(state.scissor, e.args.data(), sizeof state.scissor);
            if (e.call == GxCall::SetProjection && e.args.size() == 17) state.projection23 = F(e.args[11]);
            if (e.call == GxCall::SetChanAmbColor) state.ambient = e.args[1];
            if (e.kind == GxEventKind::CallList) {
                Call c = state;
                c.phys = e.args[0];
                c.bytes = e.args[1];
                c.tile = 0;
                for (const Call& earlier : calls) c.tile += earlier.phys == c.phys ? 1 : 0;
                calls.push_back(c);
            }
        }
        return calls;
    }
    static u32 Count(const std::vector<FrameEvent>& events, GxCall call) {
        u32 n = 0;
        for (const FrameEvent& e : events) n += e.depth == 0 && e.call == call ? 1 : 0;
        return n;
    }
    static u32 Phys(const u32* prim) { return Platform::Gx::Phys(prim) + 32; }
};

// A material with records in regions 3 and 1 draws region 1's first, each in its own scissor.
TEST_F(SceneDrawTest, RegionsInIndexOrder) {
    const s16 m = Material(4, 0, "sorted");
    u32 first = 0, second = 0;
    const std::vector<Call> calls = Calls(Draw([&] {
        s32 handles[4];
        for (s32 i = 0; i < 4; ++i) {
            const char* names[4] = {"r0", "r1", "r2", "r3"};
            handles[i] = RenderRegionManager::Create(names[i], 0, 0, 32 * (i + 1), 32, 0x0, 0, 7, 0x30, 0, 0);
        }
        ASSERT_EQ(handles[3], 3);
        RenderRegionManager::SetActiveRenderRegion(3);
        const u32* a = Quad(3);
        Scene::Add2DPrimitive(m, a, 0x8030);
        RenderRegionManager::SetActiveRenderRegion(1);
        const u32* b = Quad(1);
        Scene::Add2DPrimitive(m, b, 0x8030);
        first = Phys(b);
        second = Phys(a);
    }));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].phys, first);
    EXPECT_EQ(calls[0].scissor[2], 64u);
    EXPECT_EQ(calls[1].phys, second);
    EXPECT_EQ(calls[1].scissor[2], 128u);
    EXPECT_EQ(calls[0].bytes, 96u);
}

// With two tiles, the layers before the first one that draws into a tiled region (remap position 9) are
// drawn in the first tile only; from position 9 on, every tile draws them.
TEST_F(SceneDrawTest, TilingStartsAtTheFirstTiledLayer) {
    Scene::s_AntiAlias = ANTIALIAS_MSAA_2X;
    const s16 early = Material(2, 0, "early");
    const s16 late = Material(9, 0, "late");
    const s16 later = Material(12, 0, "later");
    u32 earlyPhys = 0, latePhys = 0, laterPhys = 0;
    const std::vector<Call> calls = Calls(Draw([&] {
        const s32 plain = RenderRegionManager::Create("plain", 0, 0, 64, 64, 0x0, 0, 7, 0x30, 0, 0);
        const s32 tiled = RenderRegionManager::Create("tiled", 0, 64, 128, 64, 0x400, 0, 7, 0x30, 0, 0);
        RenderRegionManager::SetActiveRenderRegion(plain);
        const u32* a = Quad(1);
        Scene::Add2DPrimitive(early, a, 0x8030);
        RenderRegionManager::SetActiveRenderRegion(tiled);
        const u32* b = Quad(2);
        Scene::Add2DPrimitive(late, b, 0x8030);
        RenderRegionManager::SetActiveRenderRegion(plain);
        const u32* c = Quad(3);
        Scene::Add2DPrimitive(later, c, 0x8030);
        earlyPhys = Phys(a);
        latePhys = Phys(b);
        laterPhys = Phys(c);
    }));
    u32 counts[3] = {};
    for (const Call& c : calls) {
        counts[0] += c.phys == earlyPhys ? 1 : 0;
        counts[1] += c.phys == latePhys ? 1 : 0;
        counts[2] += c.phys == laterPhys ? 1 : 0;
    }
    EXPECT_EQ(counts[0], 1u);
    EXPECT_EQ(counts[1], 2u);
    EXPECT_EQ(counts[2], 2u);
}

// Four tiles with no tiled region in the frame: the first tile draws every record and the others have
// nothing of their own, so a blended record is blended once, not four times.
TEST_F(SceneDrawTest, AFrameWithoutTiledRegionsIsDrawnOnce) {
    Scene::s_AntiAlias = ANTIALIAS_MSAA_4X;
    const s16 sorted = Material(2, 0, "sorted");
    const s16 unsorted = Material(5, 1, "unsorted");
    u32 a = 0, b = 0;
    const std::vector<Call> calls = Calls(Draw([&] {
        const s32 plain = RenderRegionManager::Create("plain", 0, 0, 64, 64, 0x0, 0, 7, 0x30, 0, 0);
        RenderRegionManager::SetActiveRenderRegion(plain);
        const u32* first = Quad(1);
        Scene::Add2DPrimitive(sorted, first, 0x8030);
        const u32* second = Quad(2);
        Scene::Add2DPrimitive(unsorted, second, 0x8030);
        a = Phys(first);
        b = Phys(second);
    }));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].phys, a);
    EXPECT_EQ(calls[1].phys, b);
}

// An unsorted material whose texture is a surface copy of a 2 x 2 tiled region copies it once per tile, before
// its own state is set: the copy's depth mode (always) never reaches the material's draw.
TEST_F(SceneDrawTest, UnsortedSurfaceCopyOncePerTileBeforeItsState) {
    Scene::s_AntiAlias = ANTIALIAS_MSAA_4X;
    auto* surfaceMemory = static_cast<u8*>(harness.Heap().Alloc(64, "surface", 0, 32, 0));
    sRenderSurfaceEntry surface{};
    surface.m_pColourBufferMem = surfaceMemory;
    const s32 texture = EngineTextureManager::Register_TextureUnBound("tiles", 1);
    const s16 m = M::_Register_Material(texture, 3, 0, 1, "unsortedCopy");
    const std::vector<FrameEvent> events = Draw([&] {
        const s32 r = FrameHarness::FullScreenRegion();
        RenderRegion& region = RenderRegionManager::RenderRegionList[r];
        region.m_dFlags |= 0x800;
        region.pSurfaceInfoMSAA = &surface;
        ASSERT_EQ(EngineTextureManager::Bind_Texture(texture, r, 0x20), 1);
        Scene::Add2DPrimitive(m, Quad(1), 0x8030);
    });
    u32 copies = 0, draws = 0, zFunc = 0;
    for (const FrameEvent& e : events) {
        if (e.depth != 0) continue;
        if (e.call == GxCall::CopyTex) ++copies;
        if (e.call == GxCall::SetZMode && e.args.size() == 3) zFunc = e.args[1];
        if (e.kind == GxEventKind::CallList && e.args.size() == 2 && e.args[0] != 0) {
            ++draws;
            EXPECT_NE(zFunc, u32{GX_ALWAYS}) << "draw " << draws;
        }
    }
    EXPECT_EQ(copies, 4u);
    EXPECT_GE(draws, 4u);
}

// A material z bias of 4 moves element [2][3] of a perspective projection by -4 x 2^-17; the next record
// with bias 0 puts it back. Modulation doubles the colour into the ambient colour, alpha limited to 255.
TEST_F(SceneDrawTest, DepthBiasAndModulation) {
    const s16 biased = Material(3, 0, "biased");
    const s16 plain = Material(4, 0, "plain");
    M::MaterialGetFromId(biased)->zbias = 4;
    f32 unbiased = 0.0f;
    const std::vector<Call> calls = Calls(Draw([&] {
        const s32 region = FrameHarness::FullScreenRegion();
        RenderRegionManager::SetPerspectiveProjection(region, 60.0f, 1.0f, 640.0f, 448.0f, 1.0f, 100.0f);
        unbiased = RenderRegionManager::ProjectionMatrix[region].za.w;
        const cMatrix identity(cVector(1, 0, 0), cVector(0, 1, 0), cVector(0, 0, 1), cVector(0, 0, 0, 1));
        u64* world = Scene::Add_Matrix(identity);
        Scene::PrimitiveParameters r;
        r.matref1 = world;
        r.prim = Quad(1);
        r.flags = 0x8000 | PRIMFLAG_MODULATE;
        r.rgba = 0x90000040u;
        Scene::AddPrimitive(biased, r);
        r.prim = Quad(2);
        r.flags = 0x8000;
        Scene::AddPrimitive(plain, r);
    }));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FLOAT_EQ(calls[0].projection23 - unbiased, -4.0f * 7.62939453125e-06f);
    EXPECT_FLOAT_EQ(calls[1].projection23, unbiased);
    EXPECT_EQ(calls[0].ambient, 0x800000FFu);
}

// Two sorted materials in two regions, an unsorted layer with lit, skinned and fog records: regions in
// index order, each material's state sent once for its records, the lights and bone matrices loaded by
// index from the frame's memory, the fog pass flat in its capped colour, display lists called whole.
TEST_F(SceneDrawTest, FrameOfMaterialsRegionsAndRecords) {
    const s16 opaque = Material(2, 0, "opaque");
    const s16 blended = Material(2, 0, "blended");
    const s16 unsorted = Material(3, 1, "unsorted");
    const s16 fog = Material(3, 1, "fog");
    M::MaterialGetFromId(blended)->rstate.set_alpha_mode(1);
    M::MaterialGetFromId(blended)->pixel_shader_handle = 2;
    std::vector<u32> order;
    u32 lightIndex = 0, paletteIndex = 0, litBytes = 0;
    const std::vector<FrameEvent> events = Draw([&] {
        const s32 r0 = FrameHarness::FullScreenRegion();
        const s32 r1 = RenderRegionManager::Create("inset", 0, 0, 64, 64, 0x0, 0, 7, 0x30, 0, 0);
        const cMatrix identity(cVector(1, 0, 0), cVector(0, 1, 0), cVector(0, 0, 1), cVector(0, 0, 0, 1));
        RenderRegionManager::SetActiveRenderRegion(r1);
        const u32* q1 = Quad(1);
        Scene::Add2DPrimitive(opaque, q1, 0x8030);
        RenderRegionManager::SetActiveRenderRegion(r0);
        const u32* q0 = Quad(2);
        const u32* q0b = Quad(3);
        Scene::Add2DPrimitive(opaque, q0, 0x8030);
        Scene::Add2DPrimitive(opaque, q0b, 0x8030);
        const u32* qb = Quad(4);
        Scene::Add2DPrimitive(blended, qb, 0x8030);

        // A lit strip with normals, placed in the frame's memory.
        ByteWriter stream;
        stream.U8(GX_TRIANGLESTRIP).BE16(3);
        for (u32 v = 0; v < 3; ++v) stream.BE16(v).BE16(v * 2).BE16(0).U8(0).U8(0).U8(127);
        Testing::PrimitiveFixture fixture;
        fixture.format = PRIM_FORMAT_POS16 | 0x2000;
        fixture.vertexCount = 3;
        const std::vector<u8> bytes = Testing::PrimitiveBytes(fixture, stream);
        auto* at = static_cast<u8*>(harness.Heap().Alloc(static_cast<u32>(bytes.size()), "p", 0, 32, 0));
        std::memcpy(at, bytes.data(), bytes.size());
        const u32* lit = Scene::CopyPrimitive(reinterpret_cast<const u32*>(at));
        litBytes = static_cast<u32>(bytes.size() - 32);
        cSceneLights lights;
        lights.m_NumDirectionalLights = 2;
        u64* set = Scene::Add_Lights(&lights, 1.0f);
        lightIndex = Scene::MatrixIndex(set) / 2;
        u64* world = Scene::Add_Matrix(identity);
        Scene::PrimitiveParameters r;
        r.matref1 = world;
        r.flags = 0x8000 | PRIMFLAG_LIT;
        r.prim = lit;
        r.litref1 = set;
        Scene::AddPrimitive(unsorted, r);

        u64* palette = Scene::Add_Matrix(identity);
        Scene::Add_Matrix(identity);
        paletteIndex = Scene::MatrixIndex(palette);
        static const u8 bones[3] = {2, 1, 0};
        Scene::PrimitiveParameters skinned;
        skinned.flags = 0x8000 | PRIMFLAG_SKINNED;
        skinned.prim = lit;
        skinned.matref1 = world;
        skinned.matref3 = palette;
        skinned.matref4 = bones;
        Scene::AddFogPrimitive(unsorted, fog, q0, skinned, world, palette, bones, world, 0xFF102030u, 0x20);
        // Both sorted materials use no texture, so they are drawn as one group, the later registered first.
        order = {Phys(qb), Phys(q0), Phys(q0b), Phys(q1), Phys(lit), Phys(lit), Phys(q0)};
    });
    const std::vector<Call> calls = Calls(events);
    ASSERT_EQ(calls.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(calls[i].phys, order[i]) << i;
    EXPECT_EQ(calls[1].scissor[2], 640u) << "region 0 before region 1, whatever the order added";
    EXPECT_EQ(calls[3].scissor[2], 64u);
    EXPECT_EQ(calls[4].bytes, litBytes);
    EXPECT_EQ(calls[1].bytes, 96u);

    // Between the two records of one material in one region only the channel count is sent again.
    size_t a = 0, b = 0;
    for (size_t i = 0, n = 0; i < events.size(); ++i) {
        if (events[i].depth == 0 && events[i].kind == GxEventKind::CallList) {
            if (n == 1) a = i;
            if (n == 2) b = i;
            ++n;
        }
    }
    ASSERT_LT(a, b);
    for (size_t i = a + 1; i < b; ++i) {
        if (events[i].depth == 0) {
            EXPECT_EQ(events[i].call, GxCall::SetNumChans) << GxCallName(events[i].call);
        }
    }
    EXPECT_EQ(Count(events, GxCall::SetBlendMode) >= 2, true) << "blending for the second material";

    // The lit record loads its two lights by index (the set's header is one 64-byte slot before them);
    // the skinned record loads bones 1 and 0 into slots 0 and 3.
    std::vector<u32> lightLoads, posLoads;
    for (const FrameEvent& e : events) {
        if (e.depth != 0) continue;
        if (e.call == GxCall::LoadLightObjIndx) lightLoads.push_back(e.args[0]);
        if (e.call == GxCall::LoadPosMtxIndx) posLoads.push_back((e.args[0] << 8) | e.args[1]);
    }
    EXPECT_EQ(lightLoads, (std::vector<u32>{lightIndex + 1, lightIndex + 2}));
    const u32 bone1 = ((paletteIndex + 2) << 8) | 0, bone0 = (paletteIndex << 8) | 3;
    EXPECT_NE(std::find(posLoads.begin(), posLoads.end(), bone1), posLoads.end());
    EXPECT_NE(std::find(posLoads.begin(), posLoads.end(), bone0), posLoads.end());
    // The fog pass: flat, its alpha capped at 0x7F and doubled on its way to the GPU.
    bool fogColour = false;
    for (const FrameEvent& e : events) fogColour |= e.call == GxCall::SetChanMatColor && e.args[1] == 0x302010FEu;
    EXPECT_TRUE(fogColour);
}

// A skinned record's normal matrices are indexed from the start of its palette's 512 KiB block. That
// start is only an address, so the record is drawn whatever lies there: here an unreferenced slot of the
// frame, which the sanitizer build marks as memory no heap handed out. The bone's three normal rows are
// read from its own 64-byte slot, counted in 16-byte rows from that start.
TEST_F(SceneDrawTest, ASkinnedRecordIsDrawnWhateverLiesAtItsPalettesBlockStart) {
    constexpr u32 kBlock = 0x80000;
    // Frame memory of two 512 KiB buffers (beside the 0x280000-byte copy arena, 128 bytes of alignment and
    // the two 64 KiB copy lists), placed so that a block starts 4 KiB into each.
    constexpr u32 kSize = 2 * kBlock + 0x280000 + 128 + 2 * 0x10000;
    Scene::Close();
    auto* arena = static_cast<u8*>(OSAllocFromMEM2ArenaLo(kSize + kBlock, 128));
    ASSERT_NE(arena, nullptr);
    const u32 skip = (kBlock - 0x1000 - Platform::Gx::Phys(arena) % kBlock + kBlock) % kBlock;
    ASSERT_TRUE(Scene::Init(arena + skip, kSize, 2));
    Scene::ISceneMem = &harness.Heap();  // render surfaces come from it

    const s16 m = Material(5, 1, "skinned");
    u32 quad = 0, blockStart = 0, palettePhys = 0;
    u8* unread = nullptr;
    const std::vector<FrameEvent> events = Draw([&] {
        FrameHarness::FullScreenRegion();
        const u32* q = Quad(1);
        // Slots no record refers to, up to the one holding the next block's start.
        for (u32 i = 0; i < kBlock / 64 && unread == nullptr; ++i) {
            auto* slot = reinterpret_cast<u8*>(Scene::Add_MatrixArray(1));
            ASSERT_NE(slot, nullptr);
            const u32 phys = Platform::Gx::Phys(slot);
            const u32 start = (phys + 63) / kBlock * kBlock;
            if (start >= phys) unread = slot + (start - phys);
        }
        ASSERT_NE(unread, nullptr);
        Platform::PoisonMemory(unread, 16);
        const cMatrix identity(cVector(1, 0, 0), cVector(0, 1, 0), cVector(0, 0, 1), cVector(0, 0, 0, 1));
        u64* palette = Scene::Add_Matrix(identity);
        Scene::Add_Matrix(identity);
        static const u8 bones[2] = {1, 1};
        Scene::PrimitiveParameters r;
        r.flags = 0x8000 | PRIMFLAG_SKINNED;
        r.prim = q;
        r.matref3 = palette;
        r.matref4 = bones;
        Scene::AddPrimitive(m, r);
        quad = Phys(q);
        blockStart = Platform::Gx::Phys(unread);
        palettePhys = Platform::Gx::Phys(palette);
    });
    if (unread != nullptr) Platform::UnpoisonMemory(unread, 16);
    ASSERT_EQ(blockStart % kBlock, 0u);
    ASSERT_LT(palettePhys - blockStart, kBlock);
    const std::vector<Call> calls = Calls(events);
    ASSERT_EQ(calls.size(), 1u) << "the skinned record is drawn";
    EXPECT_EQ(calls[0].phys, quad);
    bool base = false;
    std::vector<u32> normalRows;
    for (const FrameEvent& e : events) {
        if (e.depth != 0) continue;
        base |= e.call == GxCall::SetArray && e.args.size() == 3 && e.args[0] == GX_NRM_MTX_ARRAY && e.args[1] == blockStart && e.args[2] == 16;
        if (e.call == GxCall::LoadNrmMtxIndx3x3) normalRows.push_back(e.args[0]);
    }
    EXPECT_TRUE(base) << "normal matrices indexed from the block's start";
    const u32 bone1 = (palettePhys + 64 - blockStart) / 16;
    EXPECT_EQ(normalRows, (std::vector<u32>{bone1, bone1 + 1, bone1 + 2}));
}

// "I" headers and instance lists that do not lie in the frame's memory are not drawn; a lit record
// without normals is not drawn either (with its trace).
TEST_F(SceneDrawTest, RefusedRecordsDrawNothing) {
    const s16 m = Material(5, 1, "m");
    Morwel::PlatformTraceCapture trace;
    const std::vector<Call> calls = Calls(Draw([&] {
        FrameHarness::FullScreenRegion();
        ByteWriter stream;
        stream.U8(GX_QUADS).BE16(0);
        Testing::PrimitiveFixture fixture;
        fixture.format = PRIM_FORMAT_POS32;
        fixture.sentinel = 'I';
        const std::vector<u8> bytes = Testing::PrimitiveBytes(fixture, stream);
        auto* outside = static_cast<u8*>(harness.Heap().Alloc(static_cast<u32>(bytes.size()), "i", 0, 32, 0));
        std::memcpy(outside, bytes.data(), bytes.size());
        Scene::Add2DPrimitive(m, reinterpret_cast<const u32*>(outside), 0x8030);
        Scene::PrimitiveParameters r;
        r.matref1 = ident_ref;
        r.flags = 0x8000 | PRIMFLAG_LIT;
        r.prim = Quad(1);
        cSceneLights none;
        r.litref1 = Scene::Add_Lights(&none, 1.0f);
        Scene::AddPrimitive(m, r);
    }));
    EXPECT_TRUE(calls.empty());
    EXPECT_NE(trace.Text().find("outside the frame's memory"), std::string::npos);
    EXPECT_NE(trace.Text().find("without normals"), std::string::npos);
}

}  // namespace
