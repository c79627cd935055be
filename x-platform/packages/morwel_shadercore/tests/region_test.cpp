/*
 * Checks named render regions, first-fit rectangle packing, projection matrices, the surface list
 * and box culling. The tests built on the fixture run inside an open frame, while the two
 * rectangle tests work without one and call Reset first because the free list is static state
 * shared between them. Create returns an index, and the projection, tile and culling tables are
 * all read back through that same index. Culling needs its steps in order: create a region, make
 * it active, give it matrices, then ask about boxes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Common/PlatformTraceCapture.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "Wii/Culling.h"
#include "testing/frame_harness.h"

namespace {

using Testing::FrameHarness;

// Gives the exact bit pattern of a float, so that a value one step away from another can be told
// apart. Copying the bytes avoids the undefined behaviour of reading a float through an integer
// pointer.
u32 Bits(float f) {
    u32 b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Regions live in a frame: created by name, found again by name, refused without a size or a parent.
class RegionTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without an open
    // frame. TearDown still runs, which is why a test that ends the frame itself must begin
    // another before it returns.
    void SetUp() override { ASSERT_TRUE(Scene::Begin()); }
    void TearDown() override { Scene::End(false); }
    // As a member it is built before SetUp and destroyed after TearDown, so it outlives the frame
    // opened on it.
    FrameHarness harness;
};

TEST_F(RegionTest, CreateFindsAndRefuses) {
    // The flags 0x36 leave bit 0x1 clear, so the parent argument 0 is accepted although no region
    // exists yet.
    const s32 full = RenderRegionManager::Create("fullscreen", 0, 0, 640, 448, 0x36, 0, 7, 0x30, 0, 0);
    EXPECT_EQ(full, 0);
    EXPECT_EQ(RenderRegionManager::Create("fullscreen", 0, 0, 320, 200, 0x0, 0, 6, 0, 0, 0), full) << "same name, same region";
    EXPECT_EQ(RenderRegionManager::RenderRegionList[full].Width, 640);
    // The exponents round up to the next power of two: 640 lies between 512 and 1024, giving 10,
    // and 448 lies between 256 and 512, giving 9. A width of 1 gives 0.
    EXPECT_EQ(RenderRegionManager::RenderRegionList[full].p2w, 10);
    EXPECT_EQ(RenderRegionManager::RenderRegionList[full].p2h, 9);
    EXPECT_EQ(RenderRegionManager::GetRegionHandle("FULLSCREEN"), -1) << "names are case-sensitive";
    EXPECT_EQ(RenderRegionManager::Create("zero", 0, 0, 0, 10, 0, 0, 6, 0, 0, 0), -1);
    EXPECT_EQ(RenderRegionManager::Create(nullptr, 0, 0, 1, 1, 0, 0, 6, 0, 0, 0), -1);
    EXPECT_EQ(RenderRegionManager::Create(std::string(65, 'a').c_str(), 0, 0, 1, 1, 0, 0, 6, 0, 0, 0), -1);
    const s32 one = RenderRegionManager::Create("one", 0, 0, 1, 1, 0, 0, 6, 0, 0, 0);
    EXPECT_EQ(RenderRegionManager::RenderRegionList[one].p2w, 0);
    // With bit 0x1 set the parent must be a live slot; so far only the two regions made above are
    // in use.
    EXPECT_EQ(RenderRegionManager::Create("orphan", 0, 0, 10, 10, 0x1, 5, 6, 0, 0, 0), -1) << "parent slot not in use";
    EXPECT_EQ(RenderRegionManager::Create("orphan", 0, 0, 10, 10, 0x1, -1, 6, 0, 0, 0), -1);
    EXPECT_EQ(RenderRegionManager::RenderRegionList[full].zoom, 1.0f);
    EXPECT_TRUE(RenderRegionManager::SetZoom(full, 3.0f));
    EXPECT_EQ(RenderRegionManager::RenderRegionList[full].zoom, 3.0f);
    EXPECT_FALSE(RenderRegionManager::SetZoom(-1, 2.0f));
}

// A sub-region takes its place relative to its parent, the parent's scale and surfaces; its virtual size
// is its own size over the parent's scale, truncated.
TEST_F(RegionTest, SubRegionInheritsFromItsParent) {
    const s32 parent = RenderRegionManager::Create("parent", 0, 0, 400, 300, 0x20, 0, 6, 0x30, 800, 600);
    // 400 pixels over a virtual width of 800 give 0.5. The sub-region below passes no virtual size
    // and divides by this scale: 400 / 0.5 = 800 and 33 / 0.5 = 66.
    EXPECT_EQ(RenderRegionManager::RenderRegionList[parent].Virtual_xs, 0.5f);
    const s32 sub = RenderRegionManager::Create("sub", 10, 20, 400, 33, 0x1, parent, 7, 0, 0, 0);
    const RenderRegion& r = RenderRegionManager::RenderRegionList[sub];
    EXPECT_EQ(r.VirtualWidth, 800);
    EXPECT_EQ(r.VirtualHeight, 66);
    EXPECT_EQ(r.x, RenderRegionManager::RenderRegionList[parent].x + 10);
    EXPECT_EQ(r.PSM, 7u) << "6 and 7 may be swapped";
    EXPECT_EQ(r.pSurfaceInfo, RenderRegionManager::RenderRegionList[parent].pSurfaceInfo);
    EXPECT_EQ(r.parent_region, &RenderRegionManager::RenderRegionList[parent]);
    // Bit 0x40 beside the sub-region bit overrides the requested format: 6 is passed and 1 is
    // stored.
    const s32 mono = RenderRegionManager::Create("mono", 0, 0, 40, 40, 0x41, parent, 6, 0, 0, 0);
    EXPECT_EQ(RenderRegionManager::RenderRegionList[mono].PSM, 1u);
}

TEST_F(RegionTest, NinthRegionIsFatal) {
    // The names must differ, since a repeated name returns the existing region and takes no new
    // slot. Eight regions fill slots 0 to 7, so handle 8 below is the first one out of range.
    for (int i = 0; i < 8; ++i) RenderRegionManager::Create(("r" + std::to_string(i)).c_str(), 0, 0, 8, 8, 0x10, 0, 6, 0, 0, 0);
    EXPECT_DEATH(RenderRegionManager::Create("ninth", 0, 0, 8, 8, 0, 0, 6, 0, 0, 0), "FATAL out of regions");
    EXPECT_DEATH(RenderRegionManager::SetActiveRenderRegion(8), "not in use");
}

// Regions are placed first-fit; a split keeps the larger strip whole.
TEST(SimpleRectangles, FirstFitAndSplits) {
    struct Case {
        int w, h;
        std::vector<S_RECT> free;
    };
    // Free entries read x, y, width, height. A 100 x 100 piece leaves 540 columns and 428 rows, so
    // the right strip keeps the full height of 528 and the strip below is only 100 wide. A 640 x
    // 100 piece leaves no columns, so just the strip below is listed. A full-size piece still
    // leaves one entry, of width 0.
    const Case cases[] = {
        {640, 528, {{640, 0, 0, 528}}},
        {320, 528, {{320, 0, 320, 528}}},
        {100, 100, {{100, 0, 540, 528}, {0, 100, 100, 428}}},
        {640, 100, {{0, 100, 640, 428}}},
        {600, 500, {{600, 0, 40, 528}, {0, 500, 600, 28}}},
    };
    for (const Case& c : cases) {
        SimpleRectangleManager::Reset();
        const S_RECT* used = SimpleRectangleManager::Alloc(c.w, c.h);
        ASSERT_NE(used, nullptr);
        EXPECT_EQ(used->x, 0);
        EXPECT_EQ(used->width, c.w);
        ASSERT_EQ(SimpleRectangleManager::NumFreeRectangles, static_cast<int>(c.free.size())) << c.w << "x" << c.h;
        for (size_t i = 0; i < c.free.size(); ++i) {
            const S_RECT& f = SimpleRectangleManager::FreeRectangleList[i];
            EXPECT_EQ((std::vector<int>{f.x, f.y, f.width, f.height}),
                      (std::vector<int>{c.free[i].x, c.free[i].y, c.free[i].width, c.free[i].height}))
                << c.w << "x" << c.h << " free " << i;
        }
    }
    SimpleRectangleManager::Reset();
    EXPECT_NE(SimpleRectangleManager::Alloc(320, 528), nullptr);
    // One column too wide for the 320 left. The refusal must not disturb the free list, because
    // the next request takes exactly that remaining space.
    EXPECT_EQ(SimpleRectangleManager::Alloc(321, 10), nullptr);
    const S_RECT* second = SimpleRectangleManager::Alloc(320, 528);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->x, 320);
}

// What finds no room in the console's 640 x 528 goes to the host's rows below, on shelves from the left;
// the rectangles reset with the frame.
TEST(SimpleRectangles, HostRowsBelowTheConsolesFrameBuffer) {
    SimpleRectangleManager::Reset();
    // Leaves 528 - 448 = 80 rows, too few for a height of 128. Alloc then returns null and does
    // not turn to the host rows by itself.
    ASSERT_NE(SimpleRectangleManager::Alloc(640, 448), nullptr);
    ASSERT_EQ(SimpleRectangleManager::Alloc(128, 128), nullptr);
    struct Case {
        int w, h;
        int x, y;  // -1: no place
    };
    // The order matters, as each piece builds on the last. The first three fill a shelf, 128 + 128
    // + 384 = 640, whose tallest piece is 128, so the next shelf starts at 528 + 128 = 656. The 1
    // x 1 piece makes that shelf one row high, and the 640-wide piece needs a new one at 657,
    // ending at 757. Another 28 rows would end at 785, past the limit.
    const Case cases[] = {
        {128, 128, 0, 528}, {128, 64, 128, 528}, {384, 100, 256, 528}, {1, 1, 0, 656}, {640, 100, 0, 657}, {640, 28, -1, -1},
    };
    for (const Case& c : cases) {
        const S_RECT* place = SimpleRectangleManager::AllocHostRows(c.w, c.h);
        if (c.x < 0) {
            EXPECT_EQ(place, nullptr) << c.w << "x" << c.h;
            continue;
        }
        ASSERT_NE(place, nullptr) << c.w << "x" << c.h;
        EXPECT_EQ((std::vector<int>{place->x, place->y, place->width, place->height}), (std::vector<int>{c.x, c.y, c.w, c.h}));
    }
    SimpleRectangleManager::Reset();
    const S_RECT* again = SimpleRectangleManager::AllocHostRows(128, 128);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->y, 528);
}

// The projections: orthographic with the exact depth term just beyond -0.5, perspective with its GPU form.
TEST_F(RegionTest, Projections) {
    const cMatrix ortho = OrthographicProjection(640, 448, -1.0f, 0, 0, 0);
    EXPECT_EQ(ortho.xa.x, 2.0f / 640);
    EXPECT_EQ(ortho.xa.w, -1.0f);
    EXPECT_EQ(ortho.ya.w, 1.0f);
    EXPECT_EQ(ortho.za.z, 0.5f);
    // 0xBF000000 is -0.5, and this is the next float further from zero. A comparison with a
    // tolerance would not notice the difference.
    EXPECT_EQ(Bits(ortho.za.w), 0xBF000001u);
    EXPECT_EQ(ortho.wa.w, 1.0f);

    const s32 h = RenderRegionManager::Create("view", 0, 0, 640, 448, 0x0, 0, 6, 0, 0, 0);
    // Half of 90 degrees has a tangent of 1, hence the scales of 1. With depths 1 and 101 the z
    // terms are -1 / 100 = -0.01 and -101 / 100 = -1.01.
    const cMatrix p = RenderRegionManager::SetPerspectiveProjection(h, 90.0f, 1.0f, 0, 0, 1.0f, 101.0f);
    EXPECT_NEAR(p.xa.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.ya.y, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p.za.z, -0.01f);
    EXPECT_EQ(p.za.w, 1.0f);
    EXPECT_FLOAT_EQ(p.wa.z, -1.01f);
    EXPECT_EQ(p.wa.w, 0.0f);
    // The stored form differs from the returned one: -1.01 moves from wa.z to za.w, and the w term
    // becomes -1 in wa.z instead of 1 in za.w.
    const cMatrix& gpu = RenderRegionManager::ProjectionMatrix[h];
    EXPECT_FLOAT_EQ(gpu.za.w, -1.01f);
    EXPECT_EQ(gpu.wa.z, -1.0f);
    EXPECT_EQ(RenderRegionManager::ProjectionMatrixType[h], PERSPECTIVE);
    // 2 x 2 tiles (anti-alias 4): the top-left tile's window is the left half and the top half.
    const cMatrix& tile0 = RenderRegionManager::TiledProjectionMatrix[h][0];
    // With w equal to -z, x becomes 2x + 1 after the divide, so the left half, -1 to 0, fills -1
    // to 1. In the same way y becomes 2y - 1, and the top half, 0 to 1, fills the range.
    EXPECT_NEAR(tile0.xa.x, 2.0f, 1e-5f);
    EXPECT_NEAR(tile0.xa.z, -1.0f, 1e-5f);
    EXPECT_NEAR(tile0.ya.z, 1.0f, 1e-5f);
    const cMatrix& s2d = RenderRegionManager::TiledScreen2DMatrix[h][3];
    EXPECT_EQ(s2d.xa.w, -(320.0f + 640.0f) / 320.0f) << "tile 3 covers x 320..640";
}

// Surfaces are found again by name, flags, size and formats, and released after two frames unused.
TEST_F(RegionTest, SurfacesAreReusedByNameAndAged) {
    sRenderSurfaceEntry* a = RenderSurfaceManager::AddEntry("s", 0, 64, 64, 6, 6);
    EXPECT_EQ(RenderSurfaceManager::AddEntry("s", 0, 64, 64, 6, 6), a);
    sRenderSurfaceEntry* b = RenderSurfaceManager::AddEntry("s", 0, 64, 32, 6, 6);
    EXPECT_NE(b, a);
    // A new entry goes to the head of the list.
    EXPECT_EQ(RenderSurfaceManager::pSurfaceInfoList, b);
    EXPECT_EQ(a->m_pColourBufferMem, nullptr) << "only tiled surfaces get colour memory";
    EXPECT_NE(a->m_pZBufferMem, nullptr);
    sRenderSurfaceEntry* tiled = RenderSurfaceManager::AddEntry("t", 0x800 | 0x10, 640, 448, 6, 6);
    ASSERT_NE(tiled->m_pColourBufferMem, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(tiled->m_pColourBufferMem) % 32, 0u);
    EXPECT_EQ(harness.Heap().Used() % 32, 0u);
    Morwel::PlatformTraceCapture trace;
    // Closes the frame SetUp opened; from here the test pairs its own Begin and End calls.
    Scene::End(false);
    ASSERT_TRUE(Scene::Begin());
    RenderSurfaceManager::AddEntry("t", 0x800 | 0x10, 640, 448, 6, 6);
    Scene::End(false);
    EXPECT_EQ(trace.Lines().size(), 0u) << "used last frame: kept";
    // This frame asks for no surface. The "s" entries have now gone two frames unused and are
    // freed, while "t" has missed only this one and stays.
    ASSERT_TRUE(Scene::Begin());
    Scene::End(false);
    EXPECT_TRUE(trace.Contains("RenderSurfaceManager::DeleteEntry - freeing surface s\n"));
    EXPECT_EQ(RenderSurfaceManager::pSurfaceInfoList, tiled);
    RenderSurfaceManager::DestroySurfaceList();
    EXPECT_EQ(RenderSurfaceManager::pSurfaceInfoList, nullptr);
    // Reopens a frame for TearDown to end.
    ASSERT_TRUE(Scene::Begin());
}

// A tiled region's culling parameters keep one tile matrix per tile.
TEST_F(RegionTest, CullingParametersPerTile) {
    const s32 h = RenderRegionManager::Create("tiles", 0, 0, 640, 448, 0x400, 0, 6, 0, 0, 0);
    cMatrix id;
    id.BuildIdentity();
    cMatrix tiles[4];
    // All four matrices carry the scale, though the region has two tiles, so copying too many
    // would show up in slot 2.
    for (cMatrix& t : tiles) t.BuildScale(2.0f);
    RenderRegionManager::SetCulling_Params(h, id, id, id, tiles);
    EXPECT_EQ(RenderRegionManager::ScreenTileCull[h][1].xa.x, 2.0f);
    EXPECT_NE(RenderRegionManager::ScreenTileCull[h][2].xa.x, 2.0f) << "two tiles only";
    EXPECT_NE(RenderRegionManager::RenderRegionList[h].MSAAresolve_primitive[0], nullptr);
    EXPECT_NE(RenderRegionManager::RenderRegionList[h].MSAAresolve_primitive[1], nullptr);
}

// Outcode culling of boxes against the active region's matrices.
TEST_F(RegionTest, Culling) {
    const s32 h = RenderRegionManager::Create("cull", 0, 0, 640, 448, 0x400, 0, 6, 0, 0, 0);
    // World_CalcVisibility receives only a box and flags, so the region whose matrices it uses
    // must be made active first.
    RenderRegionManager::SetActiveRenderRegion(h);
    cMatrix id;
    id.BuildIdentity();
    // Tile 0 sees x in -1..0 (scaled by 2 and moved right), tile 1 sees x in 0..1.
    cMatrix tiles[2];
    tiles[0].BuildIdentity();
    tiles[0].xa.x = 2.0f;
    tiles[0].wa.x = 1.0f;
    tiles[1].BuildIdentity();
    tiles[1].xa.x = 2.0f;
    tiles[1].wa.x = -1.0f;
    RenderRegionManager::SetCulling_Params(h, id, id, id, tiles);

    struct Case {
        cVector min, max;
        bool visible;
        u32 worldFlags;
    };
    // The first box touches both tiles and gets neither high bit. The third reaches only tile 1,
    // as tile 0 maps its x to 2..4, and gets 0x00020000; the fourth reaches only tile 0 and gets
    // 0x00080000. Bit 0x10 is missing from the third, which crosses x = 1.
    const Case cases[] = {
        {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true, 0x10},
        {{1.5f, -0.5f, -0.5f}, {2.5f, 0.5f, 0.5f}, false, 0x77},
        {{0.5f, -0.5f, -0.5f}, {1.5f, 0.5f, 0.5f}, true, 0x00020000},
        {{-0.9f, -0.5f, 0.5f}, {-0.6f, 0.5f, 1.5f}, true, 0x10 | 0x00080000},
    };
    for (const Case& c : cases) {
        cBound box;
        box.min = c.min;
        box.max = c.max;
        // A non-zero start shows both outcomes: a hidden box leaves the flags untouched, and a
        // visible one replaces them entirely.
        u32 flags = 0x77;
        EXPECT_EQ(World_CalcVisibility(&box, flags), c.visible);
        EXPECT_EQ(flags, c.worldFlags) << c.min.x;
        // Must come before the FromSetMat call, which takes no matrix of its own. The identity
        // makes object and world results comparable, except that the object call does not report
        // 0x10.
        Object_CalcVisibility_SetMat(id);
        u32 objectFlags = 0x77;
        float nearZ = 9;
        float farZ = 9;
        EXPECT_EQ(Object_CalcVisibility_FromSetMat(&box, objectFlags, nearZ, farZ), c.visible);
        EXPECT_EQ(objectFlags, c.visible ? c.worldFlags & ~0x10u : 0x77u);
        // The depths are written for the hidden box too; 9 lies outside the z range of each case,
        // so a skipped write would be seen.
        EXPECT_EQ(nearZ, c.min.z);
        EXPECT_EQ(farZ, c.max.z);
    }
    cBound nan;
    // Comparisons such as greater or less with NaN are false, so a check asking only whether a
    // corner lies beyond a plane would let this box through.
    nan.min = cVector(std::nanf(""), 0, 0);
    nan.max = cVector(std::nanf(""), 0, 0);
    u32 flags = 0;
    EXPECT_FALSE(World_CalcVisibility(&nan, flags)) << "a NaN corner counts as outside";

    cMatrix mirror;
    mirror.BuildIdentity();
    // Negating x turns 1 and 4 into -1 and -4, which swaps their order. The bounds must be sorted
    // again, or min would exceed max.
    mirror.xa.x = -1.0f;
    cBound in;
    in.min = cVector(1, 2, 3);
    in.max = cVector(4, 5, 6);
    cBound out;
    TransformBounds(in, mirror, out);
    EXPECT_EQ(out.min.x, -4.0f);
    EXPECT_EQ(out.max.x, -1.0f);
    EXPECT_EQ(out.min.z, 3.0f);
    EXPECT_EQ(out.max.w, 1.0f);
}

}  // namespace
