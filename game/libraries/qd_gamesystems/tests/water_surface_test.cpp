// The water surface: drops, the difference-wave step, the blend between the two newest height fields,
// the mesh vertices (normals, colours, texture and reflection coordinates) and the kind as entity files
// place it.
#include <cmath>
#include <cstring>

#include "NGC/Primitive.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_fixture.h"
#include "hybrids/HybridWaterSurface.h"
#include "presentation/WaterRender/WaterRender.h"
#include "random_number_manager/RandomNumberManager.h"
#include "testing/entity_file_writer.h"

namespace {

using Field = float[cHybridWaterSurface::kCells][cHybridWaterSurface::kCells];

// Gives each test a surface initialised at time zero with logic steps of 1/25 s = 0.04 s. The
// tests reach straight into its two height buffers and mDiffHFIndex. After a step that index names
// the older buffer, and index ^ 1 the one just written; the blend and vertex tests set the index
// by hand on the same footing.
class WaterSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Morwel::Clocks::Dispatcher::SetSimRate(1.0f / 25.0f);
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        // Times count 3000 units to the second: the step test passes cTime(300) and expects a
        // stamp of 0.1 s, and 120 units make one 0.04 s logic step.
        Morwel::Clocks::m_GameClock[0] = cTime(0);
        mWater.Init(nullptr);
    }
    void TearDown() override { mWater.DeInit(); }

    // Hands out the surface's own storage, indexed [row][column], so writing through it changes
    // what the next step or row build reads.
    Field& Buffer(s32 index) { return mWater.mHeightField[index]; }
    // Sets both buffers, edges included, so a cell that still holds the value afterwards was left
    // alone.
    void Fill(float value) {
        for (s32 b = 0; b < 2; ++b) {
            for (auto& row : Buffer(b)) {
                for (float& cell : row) cell = value;
            }
        }
    }

    cHybridWaterSurface mWater;
};

// A drop that would touch the border is refused whole, not clipped: with size 3.5 both centre
// coordinates must satisfy c - 3.5 > 0 and c + 3.5 < 64. So 3.6 and 60.4 pass, and a refused drop
// changes neither the heights nor the counter.
TEST_F(WaterSurfaceTest, DropsOnlyStrictlyInsideTheField) {
    struct Case {
        float x, y;
        bool applied;
    };
    // 3.5 <= x is not enough; nor is x = 64 - 3.5.
    const Case cases[] = {{3.0f, 32.0f, false}, {3.5f, 32.0f, false}, {60.5f, 32.0f, false}, {32.0f, 3.5f, false},
                          {32.0f, 60.5f, false}, {3.6f, 32.0f, true},  {32.0f, 60.4f, true}};
    for (const Case& c : cases) {
        Fill(0.0f);
        mWater.mDropsApplied = 0;
        mWater.ApplyImpulse(c.x, c.y, 3.5f, 0.01f);
        float sum = 0.0f;
        for (auto& row : Buffer(0)) {
            for (float cell : row) sum += cell;
        }
        EXPECT_EQ(sum > 0.0f, c.applied) << c.x << ", " << c.y;
        EXPECT_EQ(mWater.mDropsApplied, c.applied ? 1u : 0u);
    }
}

// Inside the radius a cell becomes strength x (size - distance), with x counted along columns and
// y along rows. One column from the centre that is 0.5 x (2 - 1) = 0.5. The fill of 9 tells cells
// set to zero from cells never written.
TEST_F(WaterSurfaceTest, DropSetsCellsInsideItsTruncatedSquare) {
    Fill(9.0f);
    // Rows (int)18.0 to (int)22.5 = 22 exclusive, columns 8 to (int)12.0 = 12 exclusive.
    mWater.ApplyImpulse(10.0f, 20.0f, 2.0f, 0.5f);
    // Repeating the same drop shows that it overwrites: adding would leave 2 at the centre.
    mWater.ApplyImpulse(10.0f, 20.0f, 2.0f, 0.5f);
    const Field& f = Buffer(0);
    EXPECT_FLOAT_EQ(f[20][10], 1.0f) << "strength x size at the centre, set twice, not added";
    EXPECT_FLOAT_EQ(f[20][11], 0.5f);
    EXPECT_NEAR(f[21][11], 0.5f * (2.0f - std::sqrt(2.0f)), 1e-6f);
    // This rim cell is written as 0, while the opposite one, row 22, is just as far from the
    // centre but past the exclusive end of the range and keeps its 9.
    EXPECT_FLOAT_EQ(f[18][10], 0.0f) << "on the rim";
    EXPECT_FLOAT_EQ(f[19][8], 9.0f) << "outside the radius";
    EXPECT_FLOAT_EQ(f[20][12], 9.0f) << "past the last column";
    EXPECT_FLOAT_EQ(f[22][10], 9.0f) << "past the last row";
    EXPECT_FLOAT_EQ(Buffer(1)[20][10], 9.0f) << "only the current buffer";
}

// A new height is 0.875 x (sum of twelve neighbours / 6 - the cell's older height). The older
// field is overwritten in place, so each cell's previous value must be read before its new one is
// stored.
TEST_F(WaterSurfaceTest, StepTakesTheTwelveNeighboursLessTheOlderHeight) {
    mWater.mTimeToNextWave = 1000.0f;  // no drop
    // The step toggles to buffer 1 and writes buffer 0.
    Buffer(1)[10][10] = 0.06f;
    // This older height sits under the source cell, so the centre's result, 0.875 x (0 - 0.01) =
    // -0.00875, comes from the older field alone.
    Buffer(0)[10][10] = 0.01f;
    Buffer(0)[30][30] = 0.02f;
    Morwel::Clocks::m_GameClock[0] = cTime(300);
    // The report is static, shared by all surfaces, and has to be cleared for the step count to
    // cover just this call.
    cHybridWaterSurface::sReport = {};
    mWater.ProcessDifferenceWaves(cTime(300));
    EXPECT_EQ(mWater.mDiffHFIndex, 1);
    EXPECT_EQ(cHybridWaterSurface::sReport.steps, 1u);
    EXPECT_FLOAT_EQ(cHybridWaterSurface::sReport.largestHeight, 0.0175f) << "the largest size, a trough's";
    EXPECT_FLOAT_EQ(mWater.mSimTimes[1], 0.1f);
    const Field& o = Buffer(0);
    const float spread = 0.875f * (0.06f / 6.0f);
    // The neighbours are the cells one and two away along the row and column, plus the four
    // diagonal ones. Each sees the single 0.06 once: 0.875 x 0.06 / 6 = 0.00875.
    for (const auto& [r, c] : {std::pair{10, 11}, {10, 9}, {10, 12}, {10, 8}, {11, 10}, {9, 10}, {12, 10}, {8, 10}, {11, 11},
                               {9, 9}, {11, 9}, {9, 11}}) {
        EXPECT_FLOAT_EQ(o[r][c], spread) << r << ", " << c;
    }
    EXPECT_FLOAT_EQ(o[10][10], 0.875f * -0.01f) << "the centre is not a neighbour";
    EXPECT_FLOAT_EQ(o[12][12], 0.0f);
    EXPECT_FLOAT_EQ(o[10][13], 0.0f);
    EXPECT_FLOAT_EQ(o[30][30], -0.0175f);
    EXPECT_EQ(mWater.NewestHeights(), &o[0][0]);
}

// The stencil reaches two cells out, so only rows and columns 2 to 61 can be computed. The
// two-cell border has to stay at zero in both buffers, or waves would pick up stray heights there.
TEST_F(WaterSurfaceTest, EveryStepKeepsCellsWithinBoundsAndTheNewBufferEdgesFlat) {
    RandomNumberManager random;
    // A fixed seed keeps the drops the same from run to run.
    random.SetCriticalSeed(12345);
    mWater.PreUpdate();
    // Large heights inside both buffers (the edges start flat), then drops as they come.
    for (s32 b = 0; b < 2; ++b) {
        for (s32 r = 2; r < 62; ++r) {
            // The checkerboard is inverted between the buffers, which drives the first step far
            // past the limit both ways. Away from the border, a cell at 0.5 in the source gets
            // 0.875 x ((8 x 0.5 - 4 x 4) / 6 + 4) = 1.75, and one at -4 gets about -4.8; both must
            // be cut to a size of 0.03.
            for (s32 c = 2; c < 62; ++c) Buffer(b)[r][c] = (r + c + b) % 2 == 0 ? 0.5f : -4.0f;
        }
    }
    for (s32 step = 1; step <= 40; ++step) {
        Morwel::Clocks::m_GameClock[0] = cTime(120 * step);
        mWater.SimUpdate(cTime(120 * step));
        // The height limit is checked on the buffer just written; the other one is checked at its
        // edges.
        const Field& newest = Buffer(mWater.mDiffHFIndex ^ 1);
        const Field& edged = Buffer(mWater.mDiffHFIndex);
        for (s32 r = 0; r < 64; ++r) {
            for (s32 c = 0; c < 64; ++c) {
                ASSERT_LE(std::fabs(newest[r][c]), 0.03f) << "step " << step << " at " << r << ", " << c;
                const bool edge = r < 2 || r > 61 || c < 2 || c > 61;
                if (edge) {
                    ASSERT_EQ(edged[r][c], 0.0f) << "step " << step << " at " << r << ", " << c;
                    ASSERT_EQ(newest[r][c], 0.0f) << "the stencil never writes the edge";
                }
            }
        }
    }
    // One drop each 0.1 to 0.3 s over 1.6 s.
    EXPECT_GE(mWater.mDropsApplied, 5u);
    // At the shortest gap 1.6 / 0.1 = 16 drops fit, and one more is allowed for the start; at the
    // longest gap, 1.6 / 0.3 leaves five.
    EXPECT_LE(mWater.mDropsApplied, 17u);
}

// The factor is (time - newest stamp) / 0.04, held to 0..1, so drawing runs one logic step behind:
// at the stamp itself the older field is shown whole, and the newest only 0.04 s later.
TEST_F(WaterSurfaceTest, BlendRunsOverOneLogicStepFromTheNewestStamp) {
    // The newest stamp lies at mDiffHFIndex itself, although the newest heights lie in the other
    // buffer.
    mWater.mDiffHFIndex = 1;
    mWater.mSimTimes[1] = 2.0f;
    mWater.mSimTimes[0] = 1.96f;
    EXPECT_FLOAT_EQ(mWater.BlendFactor(2.0f), 0.0f);
    EXPECT_NEAR(mWater.BlendFactor(2.02f), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(mWater.BlendFactor(1.9f), 0.0f);
    EXPECT_FLOAT_EQ(mWater.BlendFactor(2.5f), 1.0f);
}

// A 6.2 x 6.2 surface (cells 0.1 apart); the vertex at row 5, column 7 with heights chosen so that its
// normal is (-0.006, 0.04, 0.004) before normalising.
TEST_F(WaterSurfaceTest, VertexNormalColourAndCoordinatesByHand) {
    mWater.mDiffHFIndex = 0;  // A = buffer 0, the newest B = buffer 1
    Field& b = Buffer(1);
    b[5][7] = 0.01f;
    b[5][8] = 0.03f;  // right
    b[4][7] = 0.02f;  // row above
    // With a blend factor of 1 this older height must not show; it matters in the half-way case,
    // where (0.05 + 0.01) / 2 = 0.03.
    Buffer(0)[5][7] = 0.05f;
    cMatrix reflection;
    reflection.BuildIdentity();
    // The matrix's wa holds the eye position, here five units above the surface's centre.
    reflection.wa = cVector(0.0f, 5.0f, 0.0f, 1.0f);
    PRIM_VERTEX row[62];
    mWater.BuildRowVertices(5, 6.2f, 6.2f, 1.0f, reflection, row);
    // Vertices cover columns 1 to 62, so column 7 is at index 6. The outermost cells get no vertex
    // and serve only as neighbours for the normals.
    const PRIM_VERTEX& v = row[6];
    EXPECT_NEAR(v.pos.xyzw32[0], -2.4f, 1e-5f);
    EXPECT_FLOAT_EQ(v.pos.xyzw32[1], 0.01f);
    EXPECT_NEAR(v.pos.xyzw32[2], -2.6f, 1e-5f);
    // n = (-0.14762, 0.98414, 0.09841): bytes of 127.5 n, the negative one wrapped.
    EXPECT_EQ(v.colour.rgba32 >> 8, 0xEE7D0Cu);
    // 127.5 x -0.14762 = -18.8, cut to -18, is 0xEE as a byte. The colour carries the same three
    // bytes as the normal.
    EXPECT_EQ(static_cast<u8>(v.normal.normal32.X), 0xEEu);
    EXPECT_EQ(v.normal.normal32.Y, 125);
    EXPECT_EQ(v.normal.normal32.Z, 12);
    EXPECT_EQ(v.uv[0].uv16s.u, 448);
    EXPECT_EQ(v.uv[0].uv16s.v, 320);
    // r' = (-0.62460, 0.73271, -0.27019).
    EXPECT_EQ(v.uv[1].uv16s.u, 768);
    EXPECT_EQ(v.uv[1].uv16s.v, 547);

    // Turned a quarter about y, the reflection's axes give r' = (r.z, r.y, -r.x).
    reflection.xa = cVector(0.0f, 0.0f, -1.0f, 0.0f);
    reflection.za = cVector(1.0f, 0.0f, 0.0f, 0.0f);
    mWater.BuildRowVertices(5, 6.2f, 6.2f, 1.0f, reflection, row);
    // u is 2048 + 2048 x r'.x: with r'.x now -0.27019 that is 1494.6, cut to 1494. v stays put
    // because the turn leaves y alone.
    EXPECT_EQ(row[6].uv[1].uv16s.u, 1494);
    EXPECT_EQ(row[6].uv[1].uv16s.v, 547);

    // Half-way, heights are the mean of the two buffers.
    mWater.BuildRowVertices(5, 6.2f, 6.2f, 0.5f, reflection, row);
    EXPECT_FLOAT_EQ(row[6].pos.xyzw32[1], 0.03f);
    EXPECT_EQ(row[0].uv[0].uv16s.u, 64) << "the row starts at column 1";
}

// One vertex the plain way, column by column, each height blended where it is read: what every row's
// vertices must equal bit for bit, however many columns are done at once.
PRIM_VERTEX ReferenceVertex(const Field& a, const Field& b, s32 i, s32 j, float width, float depth, float f,
                            const cMatrix& reflection) {
    // The form of this expression matters: a + f x (b - a) is equal on paper but rounds
    // differently, and the comparison is by bits.
    const auto h = [&](s32 r, s32 c) { return (1.0f - f) * a[r][c] + f * b[r][c]; };
    // A zero vector gets the factor 0 and stays zero, where dividing by its length would give NaN
    // and a meaningless integer cast.
    const auto unit = [](const cVector& v) {
        const float s = v.SquaredLength();
        return s > 0.0f ? 1.0f / std::sqrt(s) : 0.0f;
    };
    const float dx = width / 62.0f;
    const float dz = depth / 62.0f;
    const cVector position(static_cast<float>(j) * dx - width * 0.5f, h(i, j), static_cast<float>(i) * dz - depth * 0.5f, 0.0f);
    // Cross product of the two central differences, scaled by their spans. It is left unnormalised
    // here, and with no width or depth all three components vanish.
    cVector normal(2.0f * dz * (h(i, j - 1) - h(i, j + 1)), 4.0f * dx * dz, 2.0f * dx * (h(i - 1, j) - h(i + 1, j)), 0.0f);
    normal *= unit(normal);
    PRIM_VERTEX v{};
    v.pos.xyzw32[0] = position.x;
    v.pos.xyzw32[1] = position.y;
    v.pos.xyzw32[2] = position.z;
    v.Set_Normal(static_cast<s8>(WaterNormalByte(normal.x)), static_cast<s8>(WaterNormalByte(normal.y)),
                 static_cast<s8>(WaterNormalByte(normal.z)));
    v.colour.rgba32 = (u32{WaterNormalByte(normal.x)} << 24) | (u32{WaterNormalByte(normal.y)} << 16) |
                      (u32{WaterNormalByte(normal.z)} << 8) | 0xFFu;
    v.Set_UV_16(static_cast<s16>(64 * j), static_cast<s16>(64 * i), 0);
    const cVector e = position - reflection.wa;
    // Mirrors the eye-to-vertex direction at the normal; % is the dot product. With a zero normal
    // the direction passes unchanged.
    const cVector r = e - normal * (2.0f * (e % normal));
    cVector rr = reflection.ApplyAxes(r);
    rr *= unit(rr);
    v.Set_UV_16(static_cast<s16>(static_cast<s32>(2048.0f + 2048.0f * rr.x)),
                static_cast<s16>(static_cast<s32>(2048.0f - 2048.0f * rr.y)), 1);
    return v;
}

// Rippled fields, flat ones, sizes down to nothing (a zero normal) and an eye on the surface itself (a
// zero reflection): every row's 62 vertices, every field the mesh writes, the same bits as the plain form.
TEST_F(WaterSurfaceTest, RowsGiveThePlainFormsBitsInEveryColumn) {
    struct Case {
        const char* what;
        float width, depth, f, amplitude;
        cVector eye;
        bool turned;
    };
    const Case cases[] = {
        {"ripples, half-way", 6.2f, 6.2f, 0.5f, 0.03f, cVector(0.0f, 5.0f, 0.0f, 1.0f), false},
        {"ripples, newest only, turned", 9.0f, 4.0f, 1.0f, 0.02f, cVector(1.5f, 2.0f, -3.0f, 1.0f), true},
        {"ripples, oldest only", 3.3f, 7.7f, 0.0f, 0.01f, cVector(-2.0f, 0.5f, 2.5f, 1.0f), false},
        {"a third of the way, large heights", 6.2f, 6.2f, 0.3333f, 2.0f, cVector(0.0f, 1.0f, 0.0f, 1.0f), true},
        {"flat", 6.2f, 6.2f, 0.25f, 0.0f, cVector(0.2f, 3.0f, 0.1f, 1.0f), false},
        {"no size: zero normals", 0.0f, 0.0f, 0.5f, 0.02f, cVector(0.0f, 5.0f, 0.0f, 1.0f), false},
        // The eye where a flat field puts row 31's column 31 (below): that vertex reflects nothing.
        {"the eye on a vertex", 6.2f, 6.2f, 0.5f, 0.0f, cVector(0.0f, 0.0f, 0.0f, 0.0f), false},
    };
    u32 seed = 12345u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, so the result lies in [-1, 1). The seed runs on
        // from case to case, so reordering the cases changes their fields.
        return static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
    };
    for (const Case& c : cases) {
        for (s32 buffer = 0; buffer < 2; ++buffer) {
            for (auto& row : Buffer(buffer)) {
                for (float& cell : row) cell = c.amplitude * next();
            }
        }
        mWater.mDiffHFIndex = 1;
        cMatrix reflection;
        reflection.BuildIdentity();
        if (c.turned) {
            reflection.xa = cVector(0.6f, 0.0f, -0.8f, 0.0f);
            reflection.ya = cVector(0.0f, 1.0f, 0.0f, 0.0f);
            reflection.za = cVector(0.8f, 0.0f, 0.6f, 0.0f);
        }
        reflection.wa = c.eye;
        // An eye with w = 0 marks the case whose eye is computed. It repeats the vertex position's
        // own expression so that rounding cancels and the difference is exactly zero; both
        // reflection coordinates then come out as 2048.
        if (c.eye.w == 0.0f) {
            reflection.wa = cVector(31.0f * (c.width / 62.0f) - c.width * 0.5f, 0.0f, 31.0f * (c.depth / 62.0f) - c.depth * 0.5f, 1.0f);
        }
        for (s32 i = 1; i <= 62; ++i) {
            PRIM_VERTEX row[62];
            std::memset(row, 0, sizeof row);
            mWater.BuildRowVertices(i, c.width, c.depth, c.f, reflection, row);
            for (s32 j = 1; j <= 62; ++j) {
                // With mDiffHFIndex at 1, buffer 1 is the older field and goes first.
                const PRIM_VERTEX want = ReferenceVertex(Buffer(1), Buffer(0), i, j, c.width, c.depth, c.f, reflection);
                const PRIM_VERTEX& got = row[j - 1];
                // Comparing bytes also tells -0 from 0, which a float comparison would let pass.
                ASSERT_EQ(std::memcmp(got.pos.xyzw32, want.pos.xyzw32, sizeof want.pos.xyzw32), 0) << c.what << " row " << i << " column " << j;
                // Set_Normal takes three bytes; the mask leaves the fourth out of the comparison.
                ASSERT_EQ(got.normal.l & 0xFFFFFFu, want.normal.l & 0xFFFFFFu) << c.what << " row " << i << " column " << j;
                ASSERT_EQ(got.colour.rgba32, want.colour.rgba32) << c.what << " row " << i << " column " << j;
                ASSERT_EQ(got.uv[0].uv16, want.uv[0].uv16) << c.what << " row " << i << " column " << j;
                ASSERT_EQ(got.uv[1].uv16, want.uv[1].uv16) << c.what << " row " << i << " column " << j;
            }
        }
    }
}

// The scale is 127.5 and the cut is towards zero, so 1 and -1 give 127 and -127 (0x81). Rounding
// down instead would turn -12.75 into -13, 0xF3.
TEST(WaterNormalBytes, NegativeComponentsWrapAsSignedBytes) {
    EXPECT_EQ(WaterNormalByte(1.0f), 127u);
    EXPECT_EQ(WaterNormalByte(0.0f), 0u);
    EXPECT_EQ(WaterNormalByte(-1.0f), 0x81u);
    EXPECT_EQ(WaterNormalByte(-0.1f), 0xF4u);  // -12.75 truncates to -12
}

class WaterSurfaceKindTest : public HybridTest::HybridFixture {
protected:
    void RegisterTypes() override { HybridRegisterTypeList(); }
};

// Follows an entity from file bytes to drawing: the asset handler takes the data, the stream
// callback for buffer 0 brings the entity to life, and it can then be found by name in that
// buffer. Destroying it must clear the renderer's pointer, which would otherwise dangle.
TEST_F(WaterSurfaceKindTest, EntityFilesGiveTheMaskAndTheSurfaceRegistersForDrawing) {
    RandomNumberManager random;
    const std::vector<u8> bytes = Testing::EntityFileWriter("HybridWaterSurface")
                                      .Name("Pond")
                                      .Floats("MaskOffset", {0.5f, 0.1f, -0.25f, 0.0f})
                                      .Float("MaskScale", 0.8f)
                                      .Build();
    auto* data = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 4));
    std::memcpy(data, bytes.data(), bytes.size());
    ASSERT_TRUE(gHybridAssetHandler.Init(data, static_cast<u32>(bytes.size()), nullptr));
    gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
    auto* water = static_cast<cHybridWaterSurface*>(gHybridManager.GetpHybridFromEntityName("Pond", 0));
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->mTypeID, cHybridWaterSurface::mBaseID);
    EXPECT_FLOAT_EQ(water->mMaskScale, 0.8f);
    EXPECT_FLOAT_EQ(water->mMaskOffset.x, 0.5f);
    EXPECT_FLOAT_EQ(water->mMaskOffset.z, -0.25f);
    // The file gives neither this value nor the density below, so both are the defaults.
    EXPECT_FLOAT_EQ(water->mDampenFactor, 0.875f);
    EXPECT_EQ(water->mMaskPrimDensity, 32);
    EXPECT_EQ(gWaterRender.mpWaterSurface, water);
    EXPECT_TRUE(water->mRender.IsHidden()) << "its model is drawn as water instead";
    // The next drop is an absolute time, 0.1 to 0.3 s after mLastTime; no seed is set here, so a
    // range is checked.
    EXPECT_GE(water->mTimeToNextWave, water->mLastTime + 0.1f);
    EXPECT_LE(water->mTimeToNextWave, water->mLastTime + 0.3f);
    gHybridManager.HybridDestroy(water);
    EXPECT_EQ(gWaterRender.mpWaterSurface, nullptr);
}

}  // namespace
