// The triangle volume: flags and cached normal, its table slots, the instance and its features, the thin,
// two-sided and rounded segment tests, and triangles in the pair test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "collision_test_helpers.h"
#include "kv/collision/GPInstance.h"
#include "kv/collision/PrimitivePairIntersect.h"
#include "kv/collision/PrimitiveVolumes.h"
#include "kv/collision/TriangleVolume.h"

namespace {

using namespace collision_test;
using namespace kv::collision;
using kv::math::fpu::Dot;
using kv::math::fpu::Magnitude;

// Counter-clockwise seen from +z, so (V1 - V0) x (V2 - V0) is (0, 0, 1). The segment tests rely on
// this winding: a segment travelling towards -z meets the front, and one travelling towards +z
// comes from behind.
const Vector3 kV0{0, 0, 0}, kV1{1, 0, 0}, kV2{0, 1, 0};

// Every test starts with the tables filled. A volume built for a type whose table is missing has a
// null vTable, so InitializeVTables must come before the first volume is constructed.
class TriangleTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeVTables(); }
};

TEST_F(TriangleTest, InitializeFlagsBoxesAndCachedNormal) {
    EXPECT_EQ(TriangleVolume::Initialize(kv::Resource(), kV0, kV1, kV2, 0.0f), nullptr);
    // Initialize builds the volume in the caller's storage, so the buffer must have the size and
    // alignment of the class. A plain unsigned char array guarantees an alignment of only one.
    alignas(TriangleVolume) unsigned char memory[sizeof(TriangleVolume)];
    TriangleVolume* t = TriangleVolume::Initialize(kv::Resource(memory), kV0, kV1, kV2, 0.1f);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetType(), VOLUMETYPETRIANGLE);
    // Bit 1 (0x2) stands for a normal that is still to be computed. The value is 0x1E3 after
    // construction and 0x1E1 once the first instance has been made, with the other bits unchanged.
    EXPECT_EQ(t->m_flags, 0x1E3u);
    // A triangle is placed by its vertices, which leaves the translation row free to hold the
    // normal. It stays zero until an instance is created.
    EXPECT_EQ(t->transform.wAxis, (Vector3{}));
    EXPECT_EQ(t->triangleData.edgeCos0, -1.0f);
    EXPECT_EQ(t->triangleData.edgeCos2, -1.0f);
    t->SetEdgeCos(0.1f, 0.2f, 0.3f);
    t->surfaceID = 7;
    EXPECT_EQ(t->GetSurface(), 7u);

    AABBox box;
    EXPECT_EQ(t->GetBBox(nullptr, 0, box), 1u);
    // The box is the extent of the vertices grown by the fatness on both sides, so even the flat z
    // extent becomes -0.1 to 0.1. The diagonal is the full size: 1 + 2 * 0.1 = 1.2 in x and y, 0.2
    // in z.
    ExpectNear(box.m_min, {-0.1f, -0.1f, -0.1f});
    ExpectNear(box.m_max, {1.1f, 1.1f, 0.1f});
    ExpectNear(t->GetBBoxDiag(), {1.2f, 1.2f, 0.2f});
    // The owner transform moves the vertices before the fatness is applied: the lowest x is 0 + 5
    // - 0.1 = 4.9.
    const Matrix44Affine along = At({5, 0, 0});
    t->GetBBox(&along, 0, box);
    ExpectNear(box.m_min, {4.9f, -0.1f, -0.1f});

    // The first instance computes the normal once and keeps it in the translation row.
    GPInstance instance;
    EXPECT_EQ(t->CreateGPInstance(instance, nullptr), 1u);
    EXPECT_EQ(t->m_flags, 0x1E1u);
    ExpectNear(t->transform.wAxis, {0, 0, 1});

    // The volume's own feature is its face, whatever the direction.
    Feature face{};
    // The direction lies in the plane of the triangle, where the instance's version of this query
    // would give a vertex or an edge. The face loop runs V0-V1, V1-V2, V2-V0, so edge 1 starts at
    // V1 and edge 2 is the unit leg back to V0.
    EXPECT_EQ(t->GetMaximumFeature(0, {1, 0, 0}, face), 1u);
    ASSERT_EQ(face.numedges, 3);
    ExpectNear(face.edges[1].base, kV1);
    ExpectNear(face.edges[1].dir, kv::math::fpu::Normalize(Vector3{-1, 1, 0}));
    EXPECT_NEAR(face.edges[2].length, 1.0f, 1e-6f);

    // A degenerate triangle keeps an unscaled (zero) normal and zero edge directions.
    const TriangleVolume line({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 0.0f);
    line.CreateGPInstance(instance, nullptr);
    EXPECT_EQ(instance.mFaceNormals[0], (Vector3{}));
    // With all vertices equal the edges have no length either, so both the directions and the
    // lengths in mDimensions must come out as exact zeros.
    const TriangleVolume point({1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 0.0f);
    point.CreateGPInstance(instance, nullptr);
    EXPECT_EQ(instance.mEdgeDirections[0], (Vector3{}));
    EXPECT_EQ(instance.mDimensions, (Vector3{}));
}

TEST_F(TriangleTest, PlacedInstanceCarriesVerticesEdgesAndCosines) {
    TriangleVolume t(kV0, {2, 0, 0}, {0, 1, 0}, 0.05f);
    t.SetEdgeCos(0.1f, 0.2f, 0.3f);
    const Matrix44Affine tm = TurnZ(90, {0, 0, 3});  // x to y, y to -x, then up 3
    GPInstance instance;
    ASSERT_EQ(t.CreateGPInstance(instance, &tm), 1u);
    // GPTriangle is a typed view of the same instance object, giving names to the vertices and
    // cosines stored in it. The cast is valid only for an instance filled from a triangle.
    const GPTriangle& g = static_cast<const GPTriangle&>(instance);
    ExpectNear(g.Vertex0(), {0, 0, 3});
    ExpectNear(g.Vertex1(), {0, 2, 3});
    ExpectNear(g.Vertex2(), {-1, 0, 3});
    ExpectNear(g.mFaceNormals[0], {0, 0, 1});
    // The instance's edges are ordered differently from the face loop of a feature: V2-V0, V1-V2,
    // V0-V1. mDimensions holds their lengths in that same order: 1, the root of 1 + 4, and 2.
    ExpectNear(g.mEdgeDirections[0], {-1, 0, 0});  // V2 - V0
    ExpectNear(g.mEdgeDirections[1], kv::math::fpu::Normalize(Vector3{1, 2, 0}));  // V1 - V2
    ExpectNear(g.mEdgeDirections[2], {0, -1, 0});  // V0 - V1
    ExpectNear(g.mDimensions, {1, std::sqrt(5.0f), 2});
    EXPECT_EQ(g.EdgeCosines(), (Vector3{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(g.mVolumeType, GPInstance::TRIANGLE);
    EXPECT_EQ(g.mNumFaceNormals, 1);
    EXPECT_EQ(g.mNumEdgeDirections, 3);
    EXPECT_EQ(g.mFatness, 0.05f);
    // The tag is the address of the volume itself, so it can be turned back into a volume only
    // while t is alive.
    EXPECT_EQ(g.mVolumeTag, reinterpret_cast<uintptr_t>(&t));
    // The flags are copied after the normal has been cached, so bit 1 is already clear in the
    // instance.
    EXPECT_EQ(g.mFlags, 0x1E1u);

    // Along y the placed vertices project to 0, 2 and 0, along x to 0, 0 and -1. The fatness of
    // 0.05 is not part of the interval, so whoever compares intervals has to allow for it
    // separately.
    Interval intervals[2];
    const Vector3 dirs[2] = {{0, 1, 0}, {1, 0, 0}};
    ASSERT_EQ(g.GetIntervals(dirs, 2, intervals), 1u);
    EXPECT_NEAR(intervals[0].min, 0.0f, 1e-6f);
    EXPECT_NEAR(intervals[0].max, 2.0f, 1e-6f);
    EXPECT_NEAR(intervals[1].min, -1.0f, 1e-6f);
    EXPECT_NEAR(intervals[1].max, 0.0f, 1e-6f);
}

TEST_F(TriangleTest, InstanceFeaturesFaceEdgeAndVertex) {
    const TriangleVolume t(kV0, {2, 0, 0}, {0, 2, 0}, 0.0f);
    GPInstance instance;
    t.CreateGPInstance(instance, nullptr);
    Feature f{};

    // Near the normal: the face, its loop turning about its outward side as the index asks.
    for (const float side : {1.0f, -1.0f}) {
        for (u32 index = 0; index < 2; ++index) {
            ASSERT_EQ(instance.GetMaximumFeature(index, {0.1f, 0, side}, f), 1u);
            ASSERT_EQ(f.numedges, 3);
            ExpectNear(f.ownNormal, {0, 0, side});
            // The cross product of two successive edges points along ownNormal when the loop is
            // counter-clockwise about it. Index 1 asks for that sense and index 0 for the reverse,
            // so two faces with opposite normals, one taken with each index, turn the same way in
            // space.
            const Vector3 turn = kv::math::fpu::Cross(f.edges[0].dir, f.edges[1].dir);
            EXPECT_GT(Dot(turn, f.ownNormal) * (index == 1 ? 1.0f : -1.0f), 0.0f) << side << " " << index;
            // Region is 8 when the loop keeps the stored winding, counter-clockwise about +z. That
            // is index 1 seen from the front or index 0 seen from the back; the two other
            // combinations reverse the loop and give 0.
            EXPECT_EQ(f.region, (index == 1) == (side > 0) ? 8u : 0u);
            for (s32 k = 0; k < 3; ++k) {
                // Each edge's pn points away from the opposite vertex.
                const Vector3& opposite = f.edges[(k + 2) % 3].base;
                EXPECT_LT(Dot(f.edges[k].pn, opposite - f.edges[k].base), 0.0f);
            }
        }
    }
    // Along +x: vertex V1 alone; along +x+y: the edge V1-V2, whose direction is square to it.
    ASSERT_EQ(instance.GetMaximumFeature(1, {1, 0.2f, 0}, f), 1u);
    EXPECT_EQ(f.numedges, 0);
    ExpectNear(f.pt, {2, 0, 0});
    // V1 and V2 project equally far along (1, 1, 0.3), and such a tie selects the edge between
    // them, of length root 8. The z part keeps the direction out of the triangle's plane, so pn
    // has to be made square to the query direction itself.
    const Vector3 diagonal = kv::math::fpu::Normalize(Vector3{1, 1, 0.3f});
    ASSERT_EQ(instance.GetMaximumFeature(1, diagonal, f), 1u);
    ASSERT_EQ(f.numedges, 1);
    EXPECT_NEAR(f.edges[0].length, std::sqrt(8.0f), 1e-5f);
    EXPECT_NEAR(std::fabs(Dot(f.edges[0].pn, diagonal)), 0.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(f.edges[0].pn), 1.0f, 1e-5f);
    Feature against{};
    // The other index gives the same edge with pn reversed.
    instance.GetMaximumFeature(0, diagonal, against);
    ExpectNear(against.edges[0].pn, -f.edges[0].pn);
}

// oneSided and twoSided are the expected return values, 1 for a hit and 0 for a miss. lineParam
// and normalZ are read only when the two-sided test hits, so the misses leave them at 0.
struct ThinCase {
    const char* what;
    Vector3 start;
    Vector3 end;
    u32 oneSided;
    u32 twoSided;
    float lineParam;
    float normalZ;
};

TEST_F(TriangleTest, ThinAndTwoSidedSegments) {
    // The tolerances are relative to the parameters, not to distances. Ending at z = 0.00001 after
    // a travel of 2 puts the face at parameter 2.00001 / 2 = 1.000005, within 1e-5 of the end,
    // while 0.00004 gives 1.00002 and misses. A segment in the plane has a zero determinant and
    // misses from either side.
    const ThinCase cases[] = {
        {"front, through the middle", {0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, 1, 1, 0.5f, 1},
        {"from behind", {0.2f, 0.2f, -1}, {0.2f, 0.2f, 1}, 0, 1, 0.5f, -1},
        {"on the edge point", {0.5f, 0, 1}, {0.5f, 0, -1}, 1, 1, 0.5f, 1},
        // Each bound has a tolerance of 1e-5 det (det 2 here): 4e-6 outside an edge is on it, 1.5e-5 is not.
        {"4e-6 past the edge y = 0", {0.5f, -4e-6f, 1}, {0.5f, -4e-6f, -1}, 1, 1, 0.5f, 1},
        {"1.5e-5 past the edge y = 0", {0.5f, -1.5e-5f, 1}, {0.5f, -1.5e-5f, -1}, 0, 0, 0, 0},
        {"4e-6 past the edge x = 0", {-4e-6f, 0.5f, 1}, {-4e-6f, 0.5f, -1}, 1, 1, 0.5f, 1},
        {"1.5e-5 past the edge x = 0", {-1.5e-5f, 0.5f, 1}, {-1.5e-5f, 0.5f, -1}, 0, 0, 0, 0},
        {"4e-6 past the long edge", {0.5f, 0.500004f, 1}, {0.5f, 0.500004f, -1}, 1, 1, 0.5f, 1},
        {"1.5e-5 past the long edge", {0.5f, 0.500015f, 1}, {0.5f, 0.500015f, -1}, 0, 0, 0, 0},
        {"ends 5e-6 short of the face", {0.2f, 0.2f, 2.00001f}, {0.2f, 0.2f, 0.00001f}, 1, 1, 1.0f, 1},
        {"ends 2e-5 short of the face", {0.2f, 0.2f, 2.00004f}, {0.2f, 0.2f, 0.00004f}, 0, 0, 0, 0},
        {"starts 5e-6 behind the face", {0.2f, 0.2f, -0.00001f}, {0.2f, 0.2f, -2.00001f}, 1, 1, 0.0f, 1},
        {"starts 2e-5 behind the face", {0.2f, 0.2f, -0.00004f}, {0.2f, 0.2f, -2.00004f}, 0, 0, 0, 0},
        {"just past the long edge", {0.51f, 0.51f, 1}, {0.51f, 0.51f, -1}, 0, 0, 0, 0},
        {"stops short of the face", {0.2f, 0.2f, 1}, {0.2f, 0.2f, 0.1f}, 0, 0, 0, 0},
        {"in the plane", {-1, 0.2f, 0}, {2, 0.2f, 0}, 0, 0, 0, 0},
    };
    for (const ThinCase& c : cases) {
        VolumeLineSegIntersectResult one{}, two{};
        // The third argument is the displacement from start to end, not the end point.
        EXPECT_EQ(TriangleLineSegIntersect(one, c.start, c.end - c.start, kV0, kV1, kV2, 0, 0), c.oneSided) << c.what;
        ASSERT_EQ(TriangleLineSegIntersectTwoSided(two, c.start, c.end - c.start, kV0, kV1, kV2, 0, 0), c.twoSided)
            << c.what;
        // The two-sided test turns the normal against the travel: a segment from behind moves
        // towards +z and gets -1. The position must also agree with the point at lineParam on the
        // segment.
        if (c.twoSided != 0) {
            EXPECT_NEAR(two.lineParam, c.lineParam, 1e-5f) << c.what;
            ExpectNear(two.normal, {0, 0, c.normalZ});
            ExpectNear(two.position, c.start + (c.end - c.start) * c.lineParam);
        }
    }
    // Barycentric parameters of the hit; the volume slot maps the vertices by the owner transform.
    VolumeLineSegIntersectResult hit{};
    ASSERT_EQ(TriangleLineSegIntersect(hit, {0.2f, 0.3f, 1}, {0, 0, -2}, kV0, kV1, kV2, 0, 0), 1u);
    // volParam holds the weights of V1 and V2. Since V1 is (1, 0, 0) and V2 is (0, 1, 0), they
    // equal the x and y of the hit, 0.2 and 0.3.
    ExpectNear(hit.volParam, {0.2f, 0.3f, 0});
    const TriangleVolume t(kV0, kV1, kV2, 0.0f);
    const Matrix44Affine up = At({0, 0, 4});
    // Unlike the free function, the slot takes the two end points. The face is raised to z = 4, so
    // the segment from 5 to 3 crosses it halfway, and the position comes back in the owner's outer
    // space.
    ASSERT_EQ(t.LineSegIntersect({0.2f, 0.2f, 5}, {0.2f, 0.2f, 3}, &up, hit, 0.0f), 1u);
    ExpectNear(hit.position, {0.2f, 0.2f, 4});
}

struct RoundedCase {
    const char* what;
    Vector3 start;
    Vector3 end;
    float lineParam;  // negative: a miss
    Vector3 normal;
};

TEST_F(TriangleTest, RoundedSegmentsMeetFaceEdgesAndVertices) {
    // The total reach; the call below splits it into two radii, 0.04 and 0.06, whose sum is what
    // counts.
    const float r = 0.1f;
    // Height at which a centre passing 0.05 beside an edge is exactly r away: the root of 0.01 -
    // 0.0025, about 0.0866. From z = 1 with a travel of 2 that is parameter (1 - 0.0866) / 2,
    // about 0.457.
    const float edgeZ = std::sqrt(r * r - 0.05f * 0.05f);
    // Same idea at a corner, with offsets of 0.06 in both x and y: the root of 0.01 - 0.0072,
    // about 0.0529.
    const float cornerZ = std::sqrt(r * r - 2 * 0.06f * 0.06f);
    // A segment that starts within reach reports parameter 0 even when it is moving away, as in
    // the case that starts at height 0.05. The misses stay at least 0.2 from the triangle all
    // along, twice the reach.
    const RoundedCase cases[] = {
        {"face from the front", {0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, 0.45f, {0, 0, 1}},
        {"face from behind", {0.2f, 0.2f, -1}, {0.2f, 0.2f, 1}, 0.45f, {0, 0, -1}},
        {"edge 0", {0.5f, -0.05f, 1}, {0.5f, -0.05f, -1}, (1 - edgeZ) / 2, {0, -0.5f, edgeZ / r}},
        {"vertex 0", {-0.06f, -0.06f, 1}, {-0.06f, -0.06f, -1}, (1 - cornerZ) / 2, {-0.6f, -0.6f, cornerZ / r}},
        {"sliding in from the side", {-1, 0.2f, 0.05f}, {2, 0.2f, 0.05f}, (1 - edgeZ) / 3, {-edgeZ / r, 0, 0.5f}},
        {"touching at the start", {0.2f, 0.2f, 0.05f}, {0.2f, 0.2f, 2}, 0, {0, 0, 1}},
        {"passes beside edge 0", {0.5f, -0.2f, 1}, {0.5f, -0.2f, -1}, -1, {}},
        {"stops above", {0.2f, 0.2f, 1}, {0.2f, 0.2f, 0.2f}, -1, {}},
        {"moves away behind", {0.2f, 0.2f, -0.2f}, {0.2f, 0.2f, -1}, -1, {}},
    };
    for (const RoundedCase& c : cases) {
        VolumeLineSegIntersectResult out{};
        const u32 hit = TriangleLineSegIntersect(out, c.start, c.end - c.start, kV0, kV1, kV2, 0.04f, 0.06f);
        ASSERT_EQ(hit, c.lineParam >= 0 ? 1u : 0u) << c.what;
        if (hit != 0) {
            EXPECT_NEAR(out.lineParam, c.lineParam, 1e-4f) << c.what;
            // The position is the sphere's centre on the segment at first contact, not the touched
            // point on the triangle. Dropping onto the face it ends at z = 0.1.
            ExpectNear(out.position, c.start + (c.end - c.start) * c.lineParam);
            ExpectNear(out.normal, c.normal, 2e-4f);
        }
    }
}

// The distance from p to the triangle, computed without the volume's code: the face when p projects
// inside it, else the nearest of the three edges.
float DistanceToTriangle(const Vector3& p, const Vector3* v) {
    const Vector3 n = kv::math::fpu::Normalize(kv::math::fpu::Cross(v[1] - v[0], v[2] - v[0]));
    // q is the foot of the perpendicular from p on the triangle's plane. It lies inside when it is
    // on the inner side of all three edges, and a point exactly on an edge counts as inside.
    const Vector3 q = p - n * Dot(p - v[0], n);
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
        inside &= Dot(kv::math::fpu::Cross(v[(k + 1) % 3] - v[k], q - v[k]), n) >= 0.0f;
    }
    if (inside) {
        return std::fabs(Dot(p - v[0], n));
    }
    float best = 1e30f;
    for (int k = 0; k < 3; ++k) {
        const Vector3 e = v[(k + 1) % 3] - v[k];
        // Clamping keeps the nearest point on the edge, which also covers the vertices. The
        // division needs edges of non-zero length, which the caller ensures by skipping triangles
        // with almost no area.
        const float t = std::clamp(Dot(p - v[k], e) / Dot(e, e), 0.0f, 1.0f);
        best = std::min(best, Magnitude(p - (v[k] + e * t)));
    }
    return best;
}

// A swept sphere's reported contact is the first place along the segment within the radius of the
// triangle, and a miss never comes within it.
TEST_F(TriangleTest, RoundedContactIsTheFirstTouchOfRandomSweeps) {
    // The fixed seed repeats the same sweeps on each run with a given standard library, so the
    // round number in a failure message leads back to its case.
    std::mt19937 random(32);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> radius(0.02f, 0.5f);
    constexpr int kSamples = 800;
    int hits = 0;
    for (int round = 0; round < 1500; ++round) {
        const Vector3 v[3] = {{unit(random), unit(random), unit(random)},
                              {unit(random), unit(random), unit(random)},
                              {unit(random), unit(random), unit(random)}};
        // The cross product is twice the area. Slivers are skipped because the reference distance
        // normalizes this vector and would lose its precision.
        if (Magnitude(kv::math::fpu::Cross(v[1] - v[0], v[2] - v[0])) < 0.05f) {
            continue;
        }
        // End points range over twice the triangle's span, which mixes hits, misses and starts
        // already within reach.
        const Vector3 start{2 * unit(random), 2 * unit(random), 2 * unit(random)};
        const Vector3 end{2 * unit(random), 2 * unit(random), 2 * unit(random)};
        const float r = radius(random);
        VolumeLineSegIntersectResult out{};
        const u32 hit = TriangleLineSegIntersect(out, start, end - start, v[0], v[1], v[2], r, 0.0f);
        const float slack = 2e-3f;
        const float firstTouch = hit != 0 ? out.lineParam : 1.0f;
        for (int i = 0; i <= kSamples; ++i) {
            const float t = static_cast<float>(i) / kSamples;
            // On a hit, samples close to the contact are left out since the distance is passing
            // through r there. On a miss the whole segment is checked, including t = 1. A contact
            // at parameter 0 leaves no sample to check.
            if (t < firstTouch - 1e-3f || hit == 0) {
                ASSERT_GT(DistanceToTriangle(start + (end - start) * t, v), r - slack) << round << " at " << t;
            }
        }
        if (hit != 0) {
            ++hits;
            const float d = DistanceToTriangle(out.position, v);
            EXPECT_LT(d, r + slack) << round;
            // With lineParam 0 the sphere may already overlap the triangle at the start, at any
            // distance below r, so the lower bound holds only for later contacts.
            if (out.lineParam > 0.0f) {
                EXPECT_GT(d, r - slack) << round;
            }
            EXPECT_NEAR(Magnitude(out.normal), 1.0f, 1e-3f) << round;
        }
    }
    // Guards against a run in which the checks on hits hardly ever execute.
    EXPECT_GT(hits, 100);
}

// Triangles reach the pair test through their instance: a sphere and a box resting on the face.
TEST_F(TriangleTest, ShapesRestingOnTheFace) {
    const TriangleVolume t(kV0, {2, 0, 0}, {0, 2, 0}, 0.0f);
    SphereVolume ball(0.5f);
    // The centre is 0.45 above the face and the radius is 0.5, so the distance is 0.45 - 0.5 =
    // -0.05, negative for overlap. The normal points from the first volume to the second, here
    // downwards.
    ball.transform = At({0.4f, 0.4f, 0.45f});
    PrimitivePairIntersectResult result{};
    ASSERT_EQ(PrimitivePairIntersect(result, ball, nullptr, t, nullptr, 0.01f, nullptr), 1u);
    EXPECT_NEAR(result.distance, -0.05f, 1e-4f);
    ExpectNear(result.normal, {0, 0, -1});
    ExpectNear(result.pointOn2, {0.4f, 0.4f, 0});

    BoxVolume block({0.1f, 0.1f, 0.1f}, 0.0f);
    // The bottom lies at 0.09 - 0.1 = -0.01. Its corners have x and y of 0.4 or 0.6, and x + y
    // stays at most 1.2, well inside the long edge x + y = 2, so all four corners become contact
    // points.
    block.transform = At({0.5f, 0.5f, 0.09f});
    for (const bool boxFirst : {true, false}) {
        // The cast gives both branches of the conditional a common type, since the two classes do
        // not convert to each other. The references still refer to the original objects.
        const Volume& a = boxFirst ? static_cast<const Volume&>(block) : t;
        const Volume& b = boxFirst ? static_cast<const Volume&>(t) : block;
        ASSERT_EQ(PrimitivePairIntersect(result, a, nullptr, b, nullptr, 0.01f, nullptr), 1u) << boxFirst;
        EXPECT_EQ(result.numPoints, 4u) << boxFirst;
        ExpectNear(result.normal, {0, 0, boxFirst ? -1.0f : 1.0f});
        for (u32 i = 0; i < result.numPoints; ++i) {
            // Swapping the volumes swaps the point arrays and reverses the normal, but the
            // contacts on the box stay its bottom corners.
            const Vector3& onBox = boxFirst ? result.pointsOn1[i] : result.pointsOn2[i];
            EXPECT_NEAR(onBox.z, -0.01f, 1e-4f) << boxFirst;
            EXPECT_NEAR(std::fabs(onBox.x - 0.5f), 0.1f, 1e-4f) << boxFirst;
        }
    }
}

}  // namespace
