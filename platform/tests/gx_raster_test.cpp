// The rasterizer through the GX calls: coverage, depth, culling, clipping, projection, scissor, lines
// and points, and what bad stream data may not do.
#include <array>
#include <cmath>
#include <limits>

#include "gx_raster_fixture.h"
#include "testing/golden.h"

namespace {

using namespace GxRasterTesting;
using GxRaster = RasterTest;

constexpr u32 kRasterRed = 0xFF0000FF, kRasterGreen = 0x00FF00FF, kRasterBlue = 0x0000FFFF;

// A rectangle covers exactly the pixels whose centres it contains; the two triangles of a quad (and two
// quads sharing an edge) never both write a pixel, so adding blends show no seam.
TEST_F(GxRaster, EdgesOwnTheirPixelsByTheTopLeftRule) {
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR);
    GXSetZMode(FALSE, GX_ALWAYS, FALSE);
    const u32 step = Rgba(10, 10, 10, 0xFF);
    Rect(2, 2, 6, 5, 0.5f, step);
    Rect(6, 2, 8.5f, 5, 0.5f, step);   // a right edge through pixel 8's centre leaves it out
    Rect(9.5f, 2, 12, 5, 0.5f, step);  // a left edge through pixel 9's centre takes it
    Rect(13, 2, 15, 5.5f, 0.5f, step); // a bottom edge through row 5's centres leaves the row out
    Draw(GX_TRIANGLES, {{20, 20, 0.5f, step}, {30, 20, 0.5f, step}, {20, 30, 0.5f, step},
                        {30, 20, 0.5f, step}, {30, 30, 0.5f, step}, {20, 30, 0.5f, step}});
    u32 covered = 0;
    GXDrawDone();
    for (s32 y = 0; y < 40; ++y) {
        for (s32 x = 0; x < 40; ++x) {
            const u32 c = Efb().ReadColour(x, y);
            const bool inRects = x >= 2 && x <= 14 && x != 8 && x != 12 && y >= 2 && y <= 4;
            const bool inSquare = x >= 20 && x < 30 && y >= 20 && y < 30;
            EXPECT_EQ(c, inRects || inSquare ? Rgba(10, 10, 10, 0xFF) : kClear) << "pixel " << x << "," << y;
            covered += c != kClear ? 1 : 0;
        }
    }
    EXPECT_EQ(covered, 11u * 3 + 100);
}

// Whether pixel (x, y)'s centre lies in the triangle of corners (X, Y), in sixteenths of a pixel: inside
// every edge, or on an edge that is a top edge (along a row, the triangle below it) or a left edge (the
// triangle to its right).
bool CentreInside(const s64 (&X)[3], const s64 (&Y)[3], s32 x, s32 y) {
    const s64 area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    const s64 px = 16 * x + 8, py = 16 * y + 8;
    for (u32 i = 0; i < 3; ++i) {
        // Each edge taken the way round that keeps the triangle on its right on screen (y down).
        const u32 a = area > 0 ? i : (i + 1) % 3, b = area > 0 ? (i + 1) % 3 : i;
        const s64 ex = X[b] - X[a], ey = Y[b] - Y[a];
        const s64 side = ex * (py - Y[a]) - ey * (px - X[a]);
        const bool topOrLeft = (ey == 0 && ex > 0) || ey < 0;
        if (side < 0 || (side == 0 && !topOrLeft)) return false;
    }
    return true;
}

// Triangles and quads of every kind of edge (along the rows, upright, slanting left and right, steep and
// shallow, through pixel centres), drawn alone or as a quad's two triangles, by one thread or by three in
// bands, whole or cut by the scissor, each add to exactly the pixels whose centres they hold.
TEST_F(GxRaster, TrianglesAndQuadsCoverThePixelCentresTheyHold) {
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR);
    GXSetZMode(FALSE, GX_ALWAYS, FALSE);
    const u32 step = Rgba(1, 1, 1, 0xFF);
    constexpr s32 kArea = 72;
    // Corners in sixteenths, on a grid the screen projection keeps exact; a shape is 3 or 4 of them.
    struct Shape {
        std::vector<std::pair<s64, s64>> corners;
    };
    std::vector<Shape> shapes = {
        {{{8 * 16, 4 * 16}, {40 * 16, 4 * 16}, {8 * 16, 60 * 16}}},                  // along a row, upright, slanted
        {{{8 * 16 + 8, 2 * 16 + 8}, {50 * 16 + 8, 30 * 16 + 8}, {8 * 16 + 8, 66 * 16 + 8}}},  // edges through centres
        {{{30 * 16, 1 * 16}, {60 * 16 + 3, 69 * 16 + 5}, {2 * 16 + 11, 40 * 16 + 7}}},  // all slanted, steep and shallow
        {{{5 * 16, 10 * 16}, {68 * 16, 12 * 16 + 8}, {30 * 16, 11 * 16}}},             // a sliver
        {{{10 * 16, 3 * 16}, {60 * 16, 3 * 16}, {60 * 16, 65 * 16}, {10 * 16, 65 * 16}}},  // a rectangle, one polygon
        {{{10 * 16 + 8, 3 * 16 + 8}, {61 * 16 + 8, 3 * 16 + 8}, {61 * 16 + 8, 64 * 16 + 8}, {10 * 16 + 8, 64 * 16 + 8}}},
        {{{20 * 16, 2 * 16}, {66 * 16, 2 * 16}, {46 * 16, 68 * 16}, {0, 68 * 16}}},    // a parallelogram
        {{{4 * 16, 4 * 16}, {64 * 16, 20 * 16}, {20 * 16 + 8, 24 * 16 + 8}, {8 * 16, 66 * 16}}},  // not convex
        {{{4 * 16, 4 * 16}, {64 * 16, 66 * 16}, {64 * 16, 4 * 16}, {4 * 16, 66 * 16}}},  // folded over itself
        // Slopes of whole and half pixels a row from corners on pixel centres and corners: the edges' bounds
        // land exactly on a pixel every row or every other row.
        {{{10 * 16 + 8, 4 * 16 + 8}, {40 * 16 + 8, 24 * 16 + 8}, {10 * 16 + 8, 44 * 16 + 8}}},
        {{{4 * 16, 2 * 16}, {64 * 16, 22 * 16}, {20 * 16, 66 * 16}}},
        {{{30 * 16 + 8, 0}, {62 * 16 + 8, 64 * 16}, {2 * 16 + 8, 60 * 16}}},
        {{{6 * 16, 6 * 16}, {36 * 16 + 8, 6 * 16}, {66 * 16, 66 * 16}, {6 * 16, 46 * 16 + 8}}},
        // An edge one step of its function short of a pixel centre in one row, where its bound falls exactly
        // on a pixel after a step.
        {{{93, 728}, {937, 475}, {937, 1040}}},
        {{{542, 539}, {41, 798}, {148, 328}}},
        {{{1076, 965}, {1045, 766}, {1048, 215}}},
        // Just outside the scissor's left and top edges below (16, 16), though inside the pixels next to them.
        {{{4 * 16, 20 * 16}, {15 * 16 + 12, 20 * 16}, {15 * 16 + 12, 40 * 16}}},
        {{{20 * 16, 4 * 16}, {40 * 16, 15 * 16 + 12}, {20 * 16, 15 * 16 + 12}}},
    };
    // And corners at random, some sharing a row or a column with the one before.
    u32 seed = 12345;
    const auto next = [&](u32 n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (u32 n = 0; n < 60; ++n) {
        Shape shape;
        for (u32 c = 0; c < 3 + n % 2; ++c) {
            s64 x = next(kArea * 16), y = next(kArea * 16);
            if (c > 0 && next(3) == 0) x = shape.corners.back().first;
            if (c > 0 && next(3) == 0) y = shape.corners.back().second;
            if (next(2) == 0) {
                x = x / 16 * 16 + 8;
                y = y / 16 * 16 + 8;
            }
            shape.corners.emplace_back(x, y);
        }
        shapes.push_back(shape);
    }
    for (const u32 threads : {1u, 3u}) {
        Platform::GxDeviceSetRasterThreads(threads);
        for (const bool cut : {false, true}) {
            GXSetScissor(cut ? 16 : 0, cut ? 16 : 0, cut ? 40 : 640, cut ? 40 : 528);
            for (size_t n = 0; n < shapes.size(); ++n) {
                const auto& corners = shapes[n].corners;
                GXDrawDone();
                Efb().Clear(0, 0, kArea, kArea, kClear, 0xFFFFFF);
                std::vector<V> vertices;
                for (const auto& [x, y] : corners) vertices.push_back({static_cast<f32>(x) / 16.0f, static_cast<f32>(y) / 16.0f, 0.5f, step});
                Draw(corners.size() == 4 ? GX_QUADS : GX_TRIANGLES, vertices);
                // A second draw in the queue, away from the shape, so that several threads share it by bands.
                Rect(40, 60, 41, 61, 0.5f, step);
                // A quad is its corners 0, 1, 2 and 0, 2, 3.
                std::vector<std::array<u32, 3>> triangles = {{0, 1, 2}};
                if (corners.size() == 4) triangles.push_back({0, 2, 3});
                GXDrawDone();
                u32 wrong = 0;
                for (s32 y = 0; y < kArea; ++y) {
                    for (s32 x = 0; x < kArea; ++x) {
                        u32 holds = 0;
                        for (const auto& t : triangles) {
                            const s64 X[3] = {corners[t[0]].first, corners[t[1]].first, corners[t[2]].first};
                            const s64 Y[3] = {corners[t[0]].second, corners[t[1]].second, corners[t[2]].second};
                            const bool flat = (X[1] - X[0]) * (Y[2] - Y[0]) == (X[2] - X[0]) * (Y[1] - Y[0]);
                            holds += !flat && CentreInside(X, Y, x, y) ? 1 : 0;
                        }
                        if (cut && (x < 16 || x >= 56 || y < 16 || y >= 56)) holds = 0;
                        if (x == 40 && y == 60 && !cut) ++holds;
                        const u32 expected = Rgba(holds, holds, holds, 0xFF);
                        if (Efb().ReadColour(x, y) != expected && wrong++ < 4) {
                            ADD_FAILURE() << "shape " << n << ", " << threads << " threads, cut " << cut << ": pixel " << x << "," << y << " holds " << holds << ", drawn "
                                          << std::hex << Efb().ReadColour(x, y);
                        }
                    }
                }
                EXPECT_EQ(wrong, 0u) << "shape " << n << ", " << threads << " threads, cut " << cut;
            }
        }
    }
    GXSetScissor(0, 0, 640, 528);
    Platform::GxDeviceSetRasterThreads(1);
}

// Depth is z scaled to 24 bits by the viewport's range; each compare function against a stored depth,
// and an update mask that leaves the depth alone.
TEST_F(GxRaster, DepthComparesAndUpdates) {
    Rect(0, 0, 4, 4, 0.25f, kRasterRed);
    EXPECT_EQ(DepthAt(1, 1), 4194304u);  // 0.25 x 16777215 = 4194303.75
    Rect(0, 0, 4, 4, 0.5f, kRasterGreen);       // behind, default LEQUAL
    EXPECT_EQ(At(1, 1), kRasterRed);
    GXSetViewport(0, 0, 640, 528, 0.5f, 1.0f);  // the viewport's depth range: z 0 lands at 0.5
    Rect(8, 0, 12, 4, 0.0f, kRasterRed);
    EXPECT_EQ(DepthAt(9, 1), 8388608u);
    GXSetViewport(0, 0, 640, 528, 0, 1);

    struct Case { u32 func; u32 stored; bool drawn; };
    const u32 mid = 8388608;  // 0.5 of the range
    const Case cases[] = {
        {GX_NEVER, mid, false},   {GX_LESS, mid, false},  {GX_LESS, mid + 1, true},   {GX_EQUAL, mid, true},
        {GX_EQUAL, mid + 1, false}, {GX_LEQUAL, mid, true}, {GX_LEQUAL, mid - 1, false}, {GX_GREATER, mid - 1, true},
        {GX_GREATER, mid, false}, {GX_NEQUAL, mid, false}, {GX_NEQUAL, mid - 1, true}, {GX_GEQUAL, mid, true},
        {GX_GEQUAL, mid + 1, false}, {GX_ALWAYS, 0, true},
    };
    for (const Case& c : cases) {
        GXDrawDone();
        Efb().Clear(20, 0, 4, 4, kClear, c.stored);
        GXSetZMode(TRUE, c.func, TRUE);
        Rect(20, 0, 24, 4, 0.5f, kRasterBlue);
        EXPECT_EQ(At(21, 1), c.drawn ? kRasterBlue : kClear) << "function " << c.func << " over " << c.stored;
        EXPECT_EQ(DepthAt(21, 1), c.drawn ? mid : c.stored) << "function " << c.func;
    }
    // Update off: drawn, depth kept. Compare off: drawn whatever the depth, and never written.
    GXDrawDone();
    Efb().Clear(20, 0, 4, 4, kClear, 100);
    GXSetZMode(TRUE, GX_ALWAYS, FALSE);
    Rect(20, 0, 24, 4, 0.5f, kRasterBlue);
    EXPECT_EQ(At(21, 1), kRasterBlue);
    EXPECT_EQ(DepthAt(21, 1), 100u);
    GXSetZMode(FALSE, GX_NEVER, TRUE);
    Rect(20, 0, 24, 4, 0.5f, kRasterGreen);
    EXPECT_EQ(At(21, 1), kRasterGreen);
    EXPECT_EQ(DepthAt(21, 1), 100u);
}

// Front faces run clockwise on screen; each cull mode against both windings.
TEST_F(GxRaster, CullingByWinding) {
    struct Case { u32 mode; bool clockwise; bool ccw; };
    const Case cases[] = {{GX_CULL_NONE, true, true}, {GX_CULL_BACK, true, false}, {GX_CULL_FRONT, false, true}, {GX_CULL_ALL, false, false}};
    for (const Case& c : cases) {
        GXDrawDone();
        Efb().Clear(0, 0, 64, 16, kClear, 0xFFFFFF);
        GXSetCullMode(c.mode);
        Draw(GX_TRIANGLES, {{0, 0, 0.5f, kRasterRed}, {10, 0, 0.5f, kRasterRed}, {0, 10, 0.5f, kRasterRed}});     // clockwise on screen
        Draw(GX_TRIANGLES, {{20, 0, 0.5f, kRasterRed}, {20, 10, 0.5f, kRasterRed}, {30, 0, 0.5f, kRasterRed}});   // counter-clockwise
        EXPECT_EQ(At(2, 2) == kRasterRed, c.clockwise) << c.mode;
        EXPECT_EQ(At(22, 2) == kRasterRed, c.ccw) << c.mode;
    }
    // A strip keeps one winding across its triangles; so does a fan.
    GXDrawDone();
    Efb().Clear(0, 0, 64, 16, kClear, 0xFFFFFF);
    GXSetCullMode(GX_CULL_BACK);
    Draw(GX_TRIANGLESTRIP, {{0, 0, 0.5f, kRasterRed}, {10, 0, 0.5f, kRasterRed}, {0, 10, 0.5f, kRasterRed}, {10, 10, 0.5f, kRasterRed}});
    Draw(GX_TRIANGLEFAN, {{20, 0, 0.5f, kRasterRed}, {30, 0, 0.5f, kRasterRed}, {30, 10, 0.5f, kRasterRed}, {20, 10, 0.5f, kRasterRed}});
    EXPECT_EQ(At(1, 1), kRasterRed);
    EXPECT_EQ(At(8, 8), kRasterRed);
    EXPECT_EQ(At(21, 8), kRasterRed);
    EXPECT_EQ(At(28, 2), kRasterRed);
}

// A perspective projection as the scene builds it (90 degrees, aspect 1, near 1, far 101): depth
// z/w from -1 at the near plane to 0 at the far one, interpolation correct for perspective, and a
// triangle reaching behind the eye cut at the near plane (or dropped with clipping off).
class GxRasterPerspective : public GxRaster {
protected:
    void SetUp() override {
        GxRaster::SetUp();
        Mtx44 p = {};
        p[0][0] = 1.0f;
        p[1][1] = 1.0f;
        p[2][2] = -0.01f;  // -n / (f - n)
        p[2][3] = -1.01f;  // -f n / (f - n)
        p[3][2] = -1.0f;
        GXSetProjection(p, GX_PERSPECTIVE);
        GXSetViewport(0, 0, 64, 64, 0, 1);
    }
};

TEST_F(GxRasterPerspective, DepthFollowsTheProjection) {
    // At eye z -2: z' = 0.02 - 1.01 = -0.99, w = 2, z/w = -0.495, depth 0.505 of the range.
    Draw(GX_QUADS, {{-2, 2, -2, kRasterRed}, {2, 2, -2, kRasterRed}, {2, -2, -2, kRasterRed}, {-2, -2, -2, kRasterRed}});
    EXPECT_EQ(DepthAt(32, 32), 8472494u);  // 0.505 x 16777215 = 8472493.6
    // Beyond the far plane the depth is clamped.
    GXSetZMode(TRUE, GX_ALWAYS, TRUE);
    Draw(GX_QUADS, {{-300, 300, -300, kRasterRed}, {300, 300, -300, kRasterRed}, {300, -300, -300, kRasterRed}, {-300, -300, -300, kRasterRed}});
    EXPECT_EQ(DepthAt(32, 32), 0xFFFFFFu);
}

TEST_F(GxRasterPerspective, ColoursAreInterpolatedForPerspective) {
    // From x -1 at z -1 (red 0) to x 3 at z -3 (red 255): both edges project to the viewport's sides.
    // Pixel 32's centre is at x/w = 0.015625 = (-1 + 4t) / (1 + 2t), so t = 1.015625 / 3.96875 = 0.25591
    // and red = 65.26; a screen-linear interpolation would give about 130.
    Draw(GX_QUADS, {{-1, 1, -1, Rgba(0, 0, 0, 255)}, {3, 3, -3, Rgba(255, 0, 0, 255)}, {3, -3, -3, Rgba(255, 0, 0, 255)},
                    {-1, -1, -1, Rgba(0, 0, 0, 255)}});
    EXPECT_EQ(At(32, 32) >> 24, 65u);
}

TEST_F(GxRasterPerspective, TrianglesCrossingTheNearPlaneAreCut) {
    // Two vertices at eye z -2, one behind the eye at z 1. The edges to it cross the near plane (z -1)
    // a third of the way along, at (-+0.667, -0.333), which project to (10.7, 42.7) and (53.3, 42.7): what
    // is drawn is the trapezoid between them and the front vertices at (16, 48) and (48, 48).
    const std::vector<V> triangle = {{-1, -1, -2, kRasterRed}, {1, -1, -2, kRasterRed}, {0, 1, 1, kRasterRed}};
    Draw(GX_TRIANGLES, triangle);
    // Row centres 43.5 to 47.5 lie inside; each row runs from y - 32 (a left edge owns its centre) to
    // 96 - y: 41 + 39 + 37 + 35 + 33 pixels.
    EXPECT_EQ(Drawn(), 185u);
    EXPECT_EQ(At(20, 47), kRasterRed);
    EXPECT_EQ(At(12, 43), kRasterRed);
    EXPECT_EQ(At(50, 43), kRasterRed);
    EXPECT_EQ(At(12, 47), kClear);
    EXPECT_EQ(At(30, 41), kClear);
    // Row 43's centre (y/w = -0.359375) meets the triangle's plane (z = 1.5 y - 0.5 in the eye) at
    // y = -0.38983, z = -1.08475: z/w = (0.0108475 - 1.01) / 1.08475 = -0.921086, depth 0.078914.
    EXPECT_NEAR(static_cast<f64>(DepthAt(30, 43)), 1323955.0, 1700.0);
    GXDrawDone();
    Efb().Clear(0, 0, 640, 528, kClear, 0xFFFFFF);
    GXSetClipMode(GX_CLIP_DISABLE);
    Draw(GX_TRIANGLES, triangle);
    EXPECT_EQ(Drawn(), 0u);
}

// A triangle reaching past the guard band (64 viewports each way) on one side is cut by that side's plane
// alone: through two of its edges, which leaves four corners, two triangles. One unit is one pixel: the
// band's planes lie at x -20160 and 20800, y 17160 and -16632.
TEST_F(GxRaster, TrianglesCrossingTheGuardBandAreCutByItsPlanes) {
    const struct {
        const char* side;
        std::vector<V> triangle;
    } cases[] = {
        {"left", {{-30000, 100, 0.5f, kRasterRed}, {100, 50, 0.5f, kRasterRed}, {100, 150, 0.5f, kRasterRed}}},
        {"right", {{30000, 100, 0.5f, kRasterRed}, {500, 150, 0.5f, kRasterRed}, {500, 50, 0.5f, kRasterRed}}},
        {"below", {{300, 25000, 0.5f, kRasterRed}, {250, 300, 0.5f, kRasterRed}, {350, 300, 0.5f, kRasterRed}}},
        {"above", {{300, -25000, 0.5f, kRasterRed}, {350, 300, 0.5f, kRasterRed}, {250, 300, 0.5f, kRasterRed}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        GXDrawDone();
        const u64 before = Platform::GxDeviceTrianglesDrawn();
        Draw(GX_TRIANGLES, c.triangle);
        GXDrawDone();
        EXPECT_EQ(Platform::GxDeviceTrianglesDrawn() - before, 2u);
    }
    EXPECT_EQ(At(99, 100), kRasterRed);
    EXPECT_EQ(At(300, 299), kRasterRed);
}

// The scissor box limits every write; its offset moves where screen pixels land in the frame buffer.
TEST_F(GxRaster, ScissorAndItsOffset) {
    GXSetScissor(10, 10, 5, 4);
    Rect(0, 0, 640, 528, 0.5f, kRasterRed);
    EXPECT_EQ(Drawn(), 20u);
    EXPECT_EQ(At(10, 10), kRasterRed);
    EXPECT_EQ(At(14, 13), kRasterRed);
    EXPECT_EQ(At(15, 13), kClear);
    GXDrawDone();
    Efb().Clear(0, 0, 640, 528, kClear, 0xFFFFFF);
    GXSetScissorBoxOffset(6, 2);
    Rect(10, 10, 12, 12, 0.5f, kRasterGreen);
    EXPECT_EQ(At(4, 8), kRasterGreen);  // screen (10, 10)
    EXPECT_EQ(At(5, 9), kRasterGreen);
    EXPECT_EQ(Drawn(), 4u);
}

// Lines are widened across their minor axis, points are squares; sizes in sixths of a pixel.
TEST_F(GxRaster, LinesAndPoints) {
    GXSetLineWidth(12, GX_TO_ZERO);  // two pixels
    Draw(GX_LINES, {{2, 10, 0.5f, kRasterRed}, {12, 10, 0.5f, kRasterRed}});
    for (s32 x = 2; x < 12; ++x) {
        EXPECT_EQ(At(x, 9), kRasterRed) << x;
        EXPECT_EQ(At(x, 10), kRasterRed) << x;
    }
    EXPECT_EQ(At(5, 8), kClear);
    EXPECT_EQ(At(5, 11), kClear);
    GXSetLineWidth(6, GX_TO_ZERO);  // one pixel, a steep line widened across x
    Draw(GX_LINESTRIP, {{30.5f, 2, 0.5f, kRasterGreen}, {30.5f, 12, 0.5f, kRasterGreen}, {40.5f, 12, 0.5f, kRasterGreen}});
    EXPECT_EQ(At(30, 5), kRasterGreen);
    EXPECT_EQ(At(29, 5), kClear);
    EXPECT_EQ(At(31, 5), kClear);
    EXPECT_EQ(At(35, 11), kRasterGreen);
    GXSetPointSize(18, GX_TO_ZERO);  // three pixels
    Draw(GX_POINTS, {{50.5f, 50.5f, 0.5f, kRasterBlue}});
    u32 count = 0;
    for (s32 y = 45; y < 56; ++y) {
        for (s32 x = 45; x < 56; ++x) count += At(x, y) == kRasterBlue ? 1 : 0;
    }
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(At(49, 49), kRasterBlue);
    EXPECT_EQ(At(51, 51), kRasterBlue);
}

// Positions that are not finite, w at or below zero with clipping off, and huge triangles draw nothing
// outside the scissor box and the frame buffer.
TEST_F(GxRaster, BadPositionsStayInsideTheScissor) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    Draw(GX_TRIANGLES, {{nan, 0, 0.5f, kRasterRed}, {10, 0, 0.5f, kRasterRed}, {0, 10, 0.5f, kRasterRed}});
    Draw(GX_TRIANGLES, {{inf, 0, 0.5f, kRasterRed}, {10, inf, 0.5f, kRasterRed}, {0, 10, 0.5f, kRasterRed}});
    EXPECT_EQ(Drawn(), 0u);
    GXSetScissor(100, 100, 8, 8);
    Draw(GX_TRIANGLES, {{-1e30f, -1e30f, 0.5f, kRasterRed}, {1e30f, -1e30f, 0.5f, kRasterRed}, {0, 1e30f, 0.5f, kRasterRed}});
    GXSetClipMode(GX_CLIP_DISABLE);
    Draw(GX_TRIANGLES, {{-1e9f, -1e9f, 0.5f, kRasterGreen}, {1e9f, -1e9f, 0.5f, kRasterGreen}, {0, 1e9f, 0.5f, kRasterGreen}});
    EXPECT_LE(Drawn(), 64u);
    for (s32 y = 0; y < 528; y += 7) {
        for (s32 x = 0; x < 640; x += 7) {
            if (x < 100 || x >= 108 || y < 100 || y >= 108) {
                ASSERT_EQ(Efb().ReadColour(x, y), kClear) << x << "," << y;
            }
        }
    }
    // A scissor past the frame buffer, and an offset moving it off, write nothing out of bounds.
    GXDrawDone();
    Efb().Clear(0, 0, 640, 528, kClear, 0xFFFFFF);
    GXSetScissor(600, 500, 4000, 4000);
    GXSetScissorBoxOffset(-5000, -5000);
    Rect(0, 0, 640, 528, 0.5f, kRasterRed);
    EXPECT_EQ(Drawn(), 0u);
}

// Values from the stream that name nothing read something defined: a texture of no size samples
// transparent black, a konstant selection past the table reads zero, a matrix id past the matrix memory
// reads the identity, and a raster channel that is no channel gives zero.
TEST_F(GxRaster, OutOfRangeSelectionsReadDefinedValues) {
    Format(true);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXTexObj empty;
    GXInitTexObj(&empty, ConsoleBytes(64), 0, 8, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, FALSE);
    GXLoadTexObj(&empty, GX_TEXMAP0);
    GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevColorIn(0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    GXSetTevAlphaIn(0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    Rect(0, 0, 4, 4, 0.5f, kRasterRed, 1);
    EXPECT_EQ(At(1, 1), 0u);
    GXSetTevColorIn(0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST);
    GXSetTevKColor(GX_KCOLOR0, GXColor{255, 255, 255, 255});
    GXSetTevKColorSel(0, 0x3F);
    Rect(0, 0, 4, 4, 0.5f, kRasterRed, 1);
    EXPECT_EQ(At(1, 1) & 0xFFFFFF00, 0u);
    GXSetTevColorIn(0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
    GXSetTevAlphaIn(0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    GXSetTevOrder(0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, 0x40);
    Rect(0, 0, 4, 4, 0.5f, kRasterRed, 1);
    EXPECT_EQ(At(1, 1), 0u);
    GXSetTevOrder(0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    Format(false);
    GXSetCurrentMtx(200);
    Rect(10, 10, 12, 12, 0.5f, kRasterGreen);
    EXPECT_EQ(At(10, 10), kRasterGreen);
}

}  // namespace

namespace {

using GxRasterGolden = RasterTest;

TEST_F(GxRasterGolden, DepthSortedShadedTriangles) {
    Draw(GX_TRIANGLES, {{4, 4, 0.6f, Rgba(255, 0, 0, 255)}, {60, 10, 0.6f, Rgba(0, 255, 0, 255)}, {20, 60, 0.2f, Rgba(0, 0, 255, 255)}});
    Draw(GX_TRIANGLES, {{60, 60, 0.4f, Rgba(255, 255, 0, 255)}, {2, 40, 0.4f, Rgba(0, 255, 255, 255)}, {40, 2, 0.4f, Rgba(255, 0, 255, 255)}});
    Draw(GX_TRIANGLESTRIP, {{0, 50, 0.1f, Rgba(255, 255, 255, 255)}, {0, 64, 0.1f, Rgba(40, 40, 40, 255)},
                            {30, 56, 0.9f, Rgba(255, 255, 255, 255)}, {30, 64, 0.9f, Rgba(40, 40, 40, 255)}});
    // Pinned by hand: at pixel (30, 30) the first triangle lies at 0.6 - 0.4 x 0.4358 = 0.4257 (its
    // barycentric weight of the third vertex is 0.4358), so the second, at 0.4, is in front.
    EXPECT_EQ(DepthAt(30, 30), 6710886u);  // 0.4 x 16777215
    EXPECT_EQ(DepthAt(1, 63), 2348810u);   // the strip from 0.1 at x 0 to 0.9 at x 30: 0.14 at x 1.5
    Testing::ExpectGolden("gx_raster_triangles", 64, 64, Picture(64, 64));
}

}  // namespace
