// Primitive pair intersection, the batch test, contact points and the triangle filter.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kv/collision/PrimitivePairIntersect.h"
#include "kv/collision/PrimitiveVolumes.h"
#include "collision_test_helpers.h"

namespace {

using namespace collision_test;
using namespace kv::collision;
using kv::math::fpu::Magnitude;
using kv::math::fpu::Normalize;
using kv::math::fpu::TransformPoint;
using kv::math::fpu::TransformVector;

// Checks the collision functions on single shape pairs, on a batch of pairs and on whole
// instances. The fixture's tests put volumes at poses whose gap, normal and contact points can be
// worked out by hand, then compare these with what the calls return. InitializeVTables runs before
// each fixture test, and successive calls in a test write to the same result record, so its fields
// must be read before the next call. The two filter tests do without the fixture and pass contact
// directions to FilterTriangleContact against one hand-made triangle. The last test needs no
// hand-worked answers: it compares random pairs with moved and swapped copies of themselves.
class PairTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeVTables(); }
    PrimitivePairIntersectResult result{};
};

TEST_F(PairTest, SpheresAgainstThePadding) {
    SphereVolume a(1.0f), b(1.0f);
    b.transform = At({2.5f, 0, 0});
    // The centres are 2.5 apart and the radii add up to 2, which leaves a gap of 0.5. A padding of
    // 0.4 does not bridge it and 0.6 does.
    EXPECT_EQ(PrimitivePairIntersect(result, a, nullptr, b, nullptr, 0.4f, nullptr), 0u);
    ASSERT_EQ(PrimitivePairIntersect(result, a, nullptr, b, nullptr, 0.6f, nullptr), 1u);
    EXPECT_EQ(result.v1, &a);
    EXPECT_EQ(result.v2, &b);
    EXPECT_EQ(result.tag1, 0u);
    ASSERT_EQ(result.numPoints, 1u);
    // The normal points from the first volume toward the second. ComputeContactPoints, tested
    // further down, reports the opposite direction.
    ExpectNear(result.normal, {1, 0, 0});
    // The distance is the gap between the surfaces, 2.5 - 2 = 0.5, and the padding is not
    // subtracted from it. The contact points lie on the true surfaces too, at x = 1 and x = 2.5 -
    // 1 = 1.5.
    EXPECT_NEAR(result.distance, 0.5f, 1e-5f);
    EXPECT_NEAR(result.distances[0], 0.5f, 1e-5f);
    ExpectNear(result.pointsOn1[0], {1, 0, 0});
    ExpectNear(result.pointsOn2[0], {1.5f, 0, 0});
    EXPECT_FLOAT_EQ(result.sepDist, 2.5f);

    // Exactly the radii plus the padding still touches.
    EXPECT_EQ(PrimitivePairIntersect(result, a, nullptr, b, nullptr, 0.5f, nullptr), 1u);
    // With its flags cleared the volume takes no part, even though a padding of 10 is far more
    // than the gap.
    b.m_flags = 0;
    EXPECT_EQ(PrimitivePairIntersect(result, a, nullptr, b, nullptr, 10.0f, nullptr), 0u);

    // A hint replaces the search.
    b.m_flags = 1;
    // The hint holds a direction in xyz and a distance in w. It points along y, which the search
    // would not find for spheres set apart along x, so seeing it in sepDir shows that it was used.
    const kv::math::fpu::Vector4Template<float> hint{0, 1, 0, 0.1f};
    ASSERT_EQ(PrimitivePairIntersect(result, a, nullptr, b, nullptr, 0.6f, &hint), 1u);
    ExpectNear(result.sepDir, {0, 1, 0});
}

TEST_F(PairTest, BoxRestingOnABox) {
    // The second argument rounds the box outward, beyond its half extents. The small box therefore
    // reaches down to 1.5 - 0.5 - 0.05 = 0.95 and the large one up to 1 + 0.05 = 1.05, an overlap
    // of 0.1.
    BoxVolume small({0.5f, 0.5f, 0.5f}, 0.05f), large({2, 2, 1}, 0.05f);
    small.transform = At({0.3f, -0.2f, 1.5f});
    // Both boxes get the same owner transform, which lifts the expected heights by 10 and leaves
    // the overlap as it was.
    const Matrix44Affine owner = At({0, 0, 10});
    ASSERT_EQ(PrimitivePairIntersect(result, small, &owner, large, &owner, 0.1f, nullptr), 1u);
    ASSERT_EQ(result.numPoints, 4u);
    ExpectNear(result.normal, {0, 0, -1});
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_NEAR(result.distances[i], -0.1f, 1e-4f);
        EXPECT_NEAR(result.pointsOn1[i].z, 10.95f, 1e-4f);
        EXPECT_NEAR(result.pointsOn2[i].z, 11.05f, 1e-4f);
        // The four points lie below the corners of the unrounded small box, 0.5 from its centre in
        // x and not 0.55.
        EXPECT_NEAR(std::fabs(result.pointsOn1[i].x - 0.3f), 0.5f, 1e-4f);
    }
    // The single point is the middle of the four, so it falls directly under the small box's
    // centre.
    ExpectNear(result.pointOn1, {0.3f, -0.2f, 10.95f});
}

TEST_F(PairTest, ACylinderSecondGivesTheSwappedContact) {
    CylinderVolume cylinder(0.5f, 1.0f, 0.1f);
    BoxVolume box({1, 1, 1}, 0.0f);
    // The third row sends the cylinder's own z axis to world x. Its side then reaches down by the
    // radius plus the rounding, to 1.55 - 0.5 - 0.1 = 0.95, which is 0.05 below the box top at z =
    // 1.
    cylinder.transform = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0.3f, 0.1f, 1.55f}};  // lying along x on the box
    PrimitivePairIntersectResult swapped{};
    ASSERT_EQ(PrimitivePairIntersect(result, cylinder, nullptr, box, nullptr, 0.1f, nullptr), 1u);
    ASSERT_EQ(PrimitivePairIntersect(swapped, box, nullptr, cylinder, nullptr, 0.1f, nullptr), 1u);
    // Only the order of the arguments differs between the two calls, so the normal must flip and
    // the points must trade places, while distance and point count stay the same.
    ExpectNear(swapped.normal, -result.normal);
    ExpectNear(result.normal, {0, 0, -1});
    ASSERT_EQ(swapped.numPoints, result.numPoints);
    EXPECT_NEAR(swapped.distance, result.distance, 1e-5f);
    EXPECT_NEAR(result.distance, -0.05f, 1e-4f);
    ExpectNear(swapped.pointOn1, result.pointOn2);
    ExpectNear(swapped.pointOn2, result.pointOn1);
}

TEST_F(PairTest, BatchStopsAtTheResultLimitAndCarriesTags) {
    SphereVolume one(1.0f);
    std::vector<SphereVolume> many(5, SphereVolume(0.5f));
    std::vector<VolRef> refs(6);
    refs[0].volume = &one;
    refs[0].tag = 77;
    for (u32 i = 0; i < 5; ++i) {
        // The centres run from x = 1.2 to 1.4 in steps of 0.05. The radii add up to 1.5, so each
        // of these spheres overlaps the unit sphere at the origin until the third is moved away.
        many[i].transform = At({1.2f + 0.05f * static_cast<float>(i), 0, 0});
        refs[i + 1].volume = &many[i];
        refs[i + 1].tag = 10 + i;
    }
    many[2].transform = At({9, 0, 0});  // out of reach
    // The record has a variable length, with its N references stored in the same block, so the
    // storage is sized in bytes by SizeOf and not by sizeof.
    std::vector<unsigned char> buffer(VolRef1xN::SizeOf(5));
    auto* record = reinterpret_cast<VolRef1xN*>(buffer.data());
    record->vRef1 = &refs[0];
    record->vRefsNCount = 5;
    // With this set, the single volume of vRef1 is reported as the first of each pair. With 0, as
    // tried at the end, it is reported as the second.
    record->volumesSwapped = 1;
    for (u32 i = 0; i < 5; ++i) {
        record->VolRefN(i) = &refs[i + 1];
    }
    // Records are laid end to end, so Next must land exactly one SizeOf(5) past the start.
    EXPECT_EQ(record->Next(), reinterpret_cast<const VolRef1xN*>(buffer.data() + buffer.size()));
    GPInstance instances[6];
    PrimitivePairIntersectResult results[5];
    ASSERT_EQ(PrimitiveBatchIntersect(results, 5, instances, record, 1, 0.0f), 4u);
    // Tag 12 belongs to the sphere that is out of reach. The hits are packed without a gap, so
    // results[2] already holds tag 13.
    const uintptr_t tags[4] = {10, 11, 13, 14};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(results[i].v1, &one);
        EXPECT_EQ(results[i].tag1, 77u);
        EXPECT_EQ(results[i].tag2, tags[i]);
        EXPECT_EQ(results[i].v2, &many[tags[i] - 10]);
        ExpectNear(results[i].normal, {1, 0, 0});
    }
    EXPECT_EQ(PrimitiveBatchIntersect(results, 2, instances, record, 1, 0.0f), 2u);
    EXPECT_EQ(results[1].tag2, 11u);
    record->volumesSwapped = 0;
    // The limit bounds the pairs examined and not just the hits. With 3, the spheres tagged 10, 11
    // and 12 are tried, the last one misses, and the count is 2 although 13 and 14 would also
    // touch.
    ASSERT_EQ(PrimitiveBatchIntersect(results, 3, instances, record, 1, 0.0f), 2u);  // the third examined is apart
    EXPECT_EQ(results[0].v1, &many[0]);
    EXPECT_EQ(results[0].tag2, 77u);
    // The small sphere at x = 1.2 is now first, so the direction toward the second volume, at the
    // origin, is -x.
    ExpectNear(results[0].normal, {-1, 0, 0});
}

TEST_F(PairTest, ContactPointsOfRestingInstances) {
    SphereVolume sphere(0.5f);
    BoxVolume box({1, 1, 1}, 0.0f);
    // The sphere's lowest point is at 1.5 - 0.5 = 1, level with the box top, so the two touch with
    // no gap and a padding of 0 is enough.
    sphere.transform = At({0.2f, 0.3f, 1.5f});
    GPInstance a, b;
    sphere.CreateGPInstance(a, nullptr);
    box.CreateGPInstance(b, nullptr);
    a.mUserTag = 5;
    b.mUserTag = 6;
    GPInstance::ContactPoints out{};
    const float padding = 0.0f;
    ASSERT_EQ(ComputeContactPoints(a, b, padding, out, -1.0f, 0.0f), 1u);
    ExpectNear(out.pointPairs[0].p1, out.pointPairs[0].p2);
    ExpectNear(out.pointPairs[0].p1, {0.2f, 0.3f, 1.0f});
    ExpectNear(out.normal, {0, 0, 1});  // from the box toward the sphere
    // The volume tag is the address of the volume that the instance was created from, while the
    // user tag is whatever the caller stored in the instance.
    EXPECT_EQ(out.volumeTag1, reinterpret_cast<uintptr_t>(&sphere));
    EXPECT_EQ(out.userTag2, 6u);

    GPInstance::ContactPoints swapped{};
    ASSERT_EQ(ComputeContactPoints(b, a, padding, swapped, -1.0f, 0.0f), 1u);
    EXPECT_EQ(swapped.volumeTag1, out.volumeTag2);
    EXPECT_EQ(swapped.userTag2, out.userTag1);
    ExpectNear(swapped.normal, -out.normal);

    sphere.transform = At({0.2f, 0.3f, 1.6f});
    // The instance is created again because the sphere's transform has changed. The sphere's
    // lowest point is now at 1.1, which leaves a gap of 0.1.
    sphere.CreateGPInstance(a, nullptr);
    GPInstance::ContactPoints unchanged = out;
    EXPECT_EQ(ComputeContactPoints(a, b, padding, out, -1.0f, 0.0f), 0u);
    // A miss returns 0 and leaves the caller's record alone, so after a miss it still describes
    // the earlier contact. Callers must go by the return value and not by numPoints.
    EXPECT_EQ(out.numPoints, unchanged.numPoints);
    ExpectNear(out.normal, unchanged.normal);
    const float reach = 0.1f;
    // A gap equal to the padding still counts as a contact.
    EXPECT_EQ(ComputeContactPoints(a, b, reach, out, -1.0f, 0.0f), 1u);
}

// A triangle instance lying in z = 0 with the face normal +z: vertices (0,0,0), (0,1,0), (1,0,0); the
// filter's edge 2 is the instance's edge 0 along y = 0.
GPTriangle Triangle(u32 flags, float cosine) {
    GPTriangle t{};
    t.mVolumeType = GPInstance::TRIANGLE;
    t.mPos = {0, 0, 0};
    // Slot 0 is the face normal. Slots 1 and 2 lie in the plane, perpendicular to edge directions
    // 0 and 2.
    t.mFaceNormals[0] = {0, 0, 1};
    t.mFaceNormals[1] = {0, 1, 0};
    t.mFaceNormals[2] = {1, 0, 0};
    // Edge directions and lengths must describe a closed loop from mPos: one unit along x to
    // (1,0,0), the square root of 2 along the diagonal to (0,1,0), then one unit down to the
    // origin. A change to one of them has to be carried through to the others.
    t.mEdgeDirections[0] = {1, 0, 0};
    t.mEdgeDirections[1] = Normalize({-1, 1, 0});
    t.mEdgeDirections[2] = {0, -1, 0};
    t.mDimensions = {1, 1.4142135f, 1};
    t.mFlags = flags;
    t.SetEdgeCosines(cosine, cosine, cosine);
    return t;
}

TEST(TriangleFilter, RegionsAndRules) {
    struct Case {
        const char* what;
        u32 flags;
        Vector3 normal;
        bool kept;
    };
    const Vector3 towardEdge = Normalize({0, -1, 1});      // over the y = 0 edge
    const Vector3 towardCorner = Normalize({-1, -1, 0.3f});  // over the corner at the origin
    // Edge bits and corner bits work in opposite ways. A set edge bit keeps a contact over that
    // edge, whereas a set corner bit drops a contact over that corner. With cosines, the corner is
    // dropped even when its own bit is clear.
    const Case cases[] = {
        {"one-sided, from the front", 0x10, {0, 0, 1}, true},
        {"one-sided, nearly face on", 0x10, Normalize({0.01f, 0, 1}), true},
        {"one-sided, from behind", 0x10, {0, 0, -1}, false},
        {"two-sided, from behind", 0x0, {0, 0, -1}, true},
        {"edge without cosines, edge bit clear", 0x10, towardEdge, false},
        {"edge without cosines, edge bit set", 0x10 | 0x80, towardEdge, true},
        {"edge with cosines, edge bit clear", 0x110, towardEdge, false},
        {"edge with cosines, edge bit set", 0x110 | 0x80, towardEdge, true},
        {"two-sided edge with cosines, bit clear", 0x100, towardEdge, false},
        {"corner bit set", 0x110 | 0xE0 | 0x200, towardCorner, false},
        {"corner, both edges open", 0x110 | 0xE0, towardCorner, false},
        {"corner without cosines, corner bit clear", 0x10, towardCorner, true},
    };
    for (const Case& c : cases) {
        const GPTriangle triangle = Triangle(c.flags, 0.5f);
        Vector3 normal = c.normal;
        // Starting from true shows that the filter writes the flag itself, on rejected contacts as
        // well as on kept ones.
        bool faceNormalTaken = true;
        EXPECT_EQ(FilterTriangleContact(triangle, normal, -1.0f, 0.0f, faceNormalTaken), c.kept) << c.what;
        EXPECT_FALSE(faceNormalTaken) << c.what;
        // The normal is passed by reference and may be replaced, so these cases also check that it
        // comes back unaltered.
        EXPECT_EQ(normal, c.normal) << c.what;
    }
    // A clear edge bit with a shallow enough edge: kept on the face normal when the caller allows it.
    const GPTriangle triangle = Triangle(0x110, 0.5f);
    // Normalised, the z component is 1 / 1.044 = 0.958, a tilt of about 17 degrees toward the y =
    // 0 edge. The filter replaces this normal with the exact face normal and reports that through
    // the flag.
    Vector3 normal = Normalize({0, -0.3f, 1});
    bool faceNormalTaken = false;
    EXPECT_TRUE(FilterTriangleContact(triangle, normal, 0.6f, 0.0f, faceNormalTaken));
    EXPECT_TRUE(faceNormalTaken);
    EXPECT_EQ(normal, (Vector3{0, 0, 1}));

    // The setter returns the value it replaces. The second call therefore also puts 0.99985 back,
    // which matters because the tolerance outlives this test.
    EXPECT_FLOAT_EQ(SetTriangleFaceNormalTolerance(0.997f), 0.99985f);
    EXPECT_FLOAT_EQ(SetTriangleFaceNormalTolerance(0.99985f), 0.997f);
}

// A corner region needs both of its edge components past 0.05: a contact direction 0.045 short of a
// threshold is in the neighbouring edge's region and kept by the edge's set bit, 0.055 past it is in the
// corner and rejected by the corner's set bit. In the face plane t = (cos p, sin p), the filter's edge
// components are a = t.x, b = sin(p - 45 degrees) and c = -t.y.
TEST(TriangleFilter, CornerRegionsStartAtFiveHundredths) {
    const float quarter = 0.78539816f;
    const auto direction = [](float p) { return Normalize({std::cos(p), std::sin(p), 0.3f}); };
    // Fixes the component a and derives the other from the unit length. For a = -0.045 and a
    // negative sign, t is (-0.045, -0.999), which makes c 0.999, well past its own threshold, so a
    // alone decides the region.
    const auto withA = [](float a, float ySign) {
        return Normalize({a, ySign * std::sqrt(1 - a * a), 0.3f});
    };
    const auto withC = [](float c, float xSign) {
        return Normalize({xSign * std::sqrt(1 - c * c), -c, 0.3f});
    };
    struct Case {
        const char* what;
        Vector3 normal;
        u32 flags;  // one-sided, without cosines: the edge's and the corner's bits
        bool kept;
    };
    // Each case sets both the bit that keeps the edge and the bit that drops the corner, so the
    // outcome tells which region the filter chose. The cases come in pairs on either side of 0.05,
    // each changing one component while the corner's other component stays far beyond the
    // threshold.
    const Case cases[] = {
        {"corner 0-2 by a: -0.045 is edge 2", withA(-0.045f, -1), 0x10 | 0x80 | 0x200, true},
        {"corner 0-2 by a: -0.055", withA(-0.055f, -1), 0x10 | 0x80 | 0x200, false},
        {"corner 0-2 by c: 0.045 is edge 0", withC(0.045f, -1), 0x10 | 0x20 | 0x200, true},
        {"corner 0-2 by c: 0.055", withC(0.055f, -1), 0x10 | 0x20 | 0x200, false},
        {"corner 1-2 by a: 0.045 is edge 2", withA(0.045f, -1), 0x10 | 0x80 | 0x800, true},
        {"corner 1-2 by a: 0.055", withA(0.055f, -1), 0x10 | 0x80 | 0x800, false},
        {"corner 1-2 by b: -0.045 is edge 1", direction(quarter + std::asin(-0.045f)), 0x10 | 0x40 | 0x800, true},
        {"corner 1-2 by b: -0.055", direction(quarter + std::asin(-0.055f)), 0x10 | 0x40 | 0x800, false},
        {"corner 0-1 by b: 0.045 is edge 1", direction(quarter + std::asin(0.045f)), 0x10 | 0x40 | 0x400, true},
        {"corner 0-1 by b: 0.055", direction(quarter + std::asin(0.055f)), 0x10 | 0x40 | 0x400, false},
        {"corner 0-1 by c: -0.045 is edge 0", withC(-0.045f, -1), 0x10 | 0x20 | 0x400, true},
        {"corner 0-1 by c: -0.055", withC(-0.055f, -1), 0x10 | 0x20 | 0x400, false},
    };
    for (const Case& c : cases) {
        const GPTriangle triangle = Triangle(c.flags, 0.5f);
        Vector3 normal = c.normal;
        bool faceNormalTaken = false;
        EXPECT_EQ(FilterTriangleContact(triangle, normal, -1.0f, 0.0f, faceNormalTaken), c.kept) << c.what;
    }
}

// The signed distance of the deepest pair (negative: overlap).
float Deepest(const GPInstance::ContactPoints& c) {
    float d = 1e30f;
    for (u32 i = 0; i < c.numPoints; ++i) {
        // The normal points from the second shape to the first. If a sphere sinks 0.1 into a box
        // top at z = 1, then p1.z is 0.9, p2.z is 1 and the result is -0.1.
        d = std::min(d, kv::math::fpu::Dot(c.pointPairs[i].p1 - c.pointPairs[i].p2, c.normal));
    }
    return d;
}

// Moving both shapes rigidly moves the contact with them; swapping them swaps tags and reverses the
// normal.
TEST_F(PairTest, ContactsMoveWithTheShapesAndSwapWithThem) {
    std::mt19937 random(21);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> size(0.3f, 1.2f);
    // Each shape is returned by value as a plain Volume, so the test relies on the derived classes
    // keeping their data in that base.
    const auto make = [&](int type) -> Volume {
        switch (type) {
            case 0: return SphereVolume(size(random));
            case 1: return CapsuleVolume(size(random) * 0.5f, size(random));
            case 2: return BoxVolume({size(random), size(random), size(random)}, 0.1f * size(random));
            default: return CylinderVolume(size(random), size(random), 0.1f * size(random));
        }
    };
    int contacts = 0;
    for (int n = 0; n < 1200; ++n) {
        // The two indices run through all 16 ordered type pairs every 16 rounds, which gives each
        // pair 75 rounds out of 1200.
        Volume va = make(n % 4), vb = make((n / 4) % 4);
        va.transform = RandomRigid(random);
        vb.transform = RandomRigid(random);
        // Places the second shape within 1.5 of the first on each axis, so that many pairs meet.
        // Two unrelated random positions would not ensure that.
        vb.transform.wAxis = va.transform.wAxis + Vector3{unit(random), unit(random), unit(random)} * 1.5f;
        GPInstance a, b;
        va.CreateGPInstance(a, nullptr);
        vb.CreateGPInstance(b, nullptr);
        GPInstance::ContactPoints out{}, moved{}, swapped{};
        const float padding = 0.05f;
        const u32 count = ComputeContactPoints(a, b, padding, out, -1.0f, 0.0f);
        const Matrix44Affine motion = RandomRigid(random);
        GPInstance ma, mb;
        // The motion goes in as the owner transform, so the volumes keep their own poses and the
        // way the two transforms are combined is tested as well.
        va.CreateGPInstance(ma, &motion);
        vb.CreateGPInstance(mb, &motion);
        SCOPED_TRACE(::testing::Message() << "pair " << n << " types " << n % 4 << ", " << (n / 4) % 4);
        ASSERT_EQ(ComputeContactPoints(ma, mb, padding, moved, -1.0f, 0.0f), count);
        // After a swap only hit or miss has to agree, since the number of points may differ. After
        // a motion the exact count must match.
        ASSERT_EQ(ComputeContactPoints(b, a, padding, swapped, -1.0f, 0.0f) != 0, count != 0);
        if (count == 0) {
            continue;
        }
        // Deep overlaps have many nearly equal directions; the contacts the solver meets are shallow.
        if (Deepest(out) < -0.1f) {
            continue;
        }
        ++contacts;
        // The rim searches stop after ten steps, so cylinder contacts agree less closely.
        const bool rims = a.mVolumeType == GPInstance::CYLINDER || b.mVolumeType == GPInstance::CYLINDER;
        const float tolerance = rims ? 2e-2f : 2e-3f;
        ExpectNear(moved.normal, TransformVector(out.normal, motion), tolerance);
        // Points are compared index by index, so a rigid motion must also preserve their order.
        for (u32 i = 0; i < count; ++i) {
            ExpectNear(moved.pointPairs[i].p1, TransformPoint(out.pointPairs[i].p1, motion), tolerance);
            ExpectNear(moved.pointPairs[i].p2, TransformPoint(out.pointPairs[i].p2, motion), tolerance);
        }
        EXPECT_EQ(swapped.volumeTag1, out.volumeTag2);
        EXPECT_EQ(swapped.volumeTag2, out.volumeTag1);
        ExpectNear(swapped.normal, -out.normal, tolerance);
        // The deepest pair is the same either way round.
        EXPECT_NEAR(Deepest(swapped), Deepest(out), tolerance);
    }
    // Guards against a test that passes because nearly every pair was skipped as a miss or as a
    // deep overlap.
    EXPECT_GT(contacts, 100);
}

}  // namespace
