// The feature intersection prism on features taken from real primitives.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <cmath>
#include <vector>

#include "kv/collision/FeatureIntersectionPrism.h"
#include "kv/collision/GPInstance.h"
#include "kv/collision/PrimitiveVolumes.h"
#include "collision_test_helpers.h"

namespace {

using namespace collision_test;
using namespace kv::collision;
using kv::math::fpu::Dot;
using kv::math::fpu::Magnitude;

class PrismTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeVTables(); }

    // The first shape's feature along dir (index 1), the second's against it (index 0), as the pair test
    // takes them.
    kvc_FeatureIntersectionPrism Intersect(Volume a, const Matrix44Affine& ta, Volume b, const Matrix44Affine& tb,
                                           const Vector3& dir) {
        a.transform = ta;
        b.transform = tb;
        GPInstance ga, gb;
        a.CreateGPInstance(ga, nullptr);
        b.CreateGPInstance(gb, nullptr);
        f1.region = f2.region = 0;
        ga.GetMaximumFeature(1, dir, f1);
        gb.GetMaximumFeature(0, -dir, f2);
        kvc_FeatureIntersectionPrism prism{};
        prism.normalSet = 0;
        EXPECT_EQ(FindFeatureIntersectionPrism(prism, f1, f2, dir), 1u);
        return prism;
    }

    std::vector<Vector3> Firsts(const kvc_FeatureIntersectionPrism& p) { return {p.pointsOn1, p.pointsOn1 + p.numPairs}; }

    Feature f1, f2;
    const Vector3 down{0, 0, -1};
    std::vector<float> xs_;
};

TEST_F(PrismTest, PointAgainstAFace) {
    const Matrix44Affine ground = TurnZ(0, {0, 0, -1});
    kvc_FeatureIntersectionPrism prism =
        Intersect(SphereVolume(0.5f), TurnZ(0, {0.3f, 0.2f, 0.4f}), BoxVolume({1, 1, 1}, 0), ground, down);
    ASSERT_EQ(prism.numPairs, 1u);
    ExpectNear(prism.pointsOn1[0], {0.3f, 0.2f, 0.4f});
    ExpectNear(prism.pointsOn2[0], {0.3f, 0.2f, 0});
    EXPECT_EQ(f2.region, 0u);

    // Beyond the face: pulled back onto the nearest boundary edge, clamped to it.
    prism = Intersect(SphereVolume(0.5f), TurnZ(0, {1.6f, 0.2f, 0.4f}), BoxVolume({1, 1, 1}, 0), ground, down);
    ASSERT_EQ(prism.numPairs, 1u);
    ExpectNear(prism.pointsOn2[0], {1, 0.2f, 0});
    EXPECT_EQ(f2.region % 2, 0u);  // inside that edge
    prism = Intersect(SphereVolume(0.5f), TurnZ(0, {1.6f, 1.9f, 0.4f}), BoxVolume({1, 1, 1}, 0), ground, down);
    ExpectNear(prism.pointsOn2[0], {1, 1, 0});
}

TEST_F(PrismTest, EdgesAgainstFacesAndEdges) {
    const Matrix44Affine ground = TurnZ(0, {0, 0, -1});
    // A capsule lying on the top face across its x edges: clipped to the face, two pairs.
    const Matrix44Affine alongX{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0.5f, 0.25f, 0.5f}};
    kvc_FeatureIntersectionPrism prism = Intersect(CapsuleVolume(0.5f, 3.0f), alongX, BoxVolume({1, 1, 1}, 0), ground, down);
    ASSERT_EQ(prism.numPairs, 2u);
    std::vector<float> xs = {prism.pointsOn1[0].x, prism.pointsOn1[1].x};
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs[0], -1.0f, 1e-4f);
    EXPECT_NEAR(xs[1], 1.0f, 1e-4f);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_NEAR(prism.pointsOn1[i].z, 0.5f, 1e-5f);
        EXPECT_NEAR(prism.pointsOn2[i].z, 0.0f, 1e-5f);
    }
    EXPECT_EQ(prism.normalSet, 0u);

    // Beside the top face, parallel to its y = 1 edge and just outside: the face points lie on that edge,
    // the normal runs across the axis toward it.
    const Matrix44Affine beside{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0.5f, 1.2f, 0.5f}};
    prism = Intersect(CapsuleVolume(0.5f, 0.5f), beside, BoxVolume({1, 1, 1}, 0), ground, down);
    ASSERT_EQ(prism.numPairs, 2u);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_NEAR(prism.pointsOn2[i].y, 1.0f, 1e-4f);
        EXPECT_NEAR(prism.pointsOn2[i].z, 0.0f, 1e-4f);
    }
    ASSERT_EQ(prism.normalSet, 1u);
    EXPECT_NEAR(prism.normal.x, 0.0f, 1e-4f);
    EXPECT_LT(prism.normal.y, 0.0f);
    EXPECT_NEAR(Magnitude(prism.normal), 1.0f, 1e-5f);

    // Crossing edges: one pair, the nearest points. Parallel edges side by side: the ends of the overlap.
    const Matrix44Affine crossing{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0.2f, 0, 1}};  // axis along y, 1 above
    const Matrix44Affine alongX0{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0.3f, 0.1f, 0}};
    prism = Intersect(CapsuleVolume(0.2f, 2.0f), crossing, CapsuleVolume(0.2f, 2.0f), alongX0, down);
    ASSERT_EQ(prism.numPairs, 1u);
    ExpectNear(prism.pointsOn1[0], {0.2f, 0.1f, 1});
    ExpectNear(prism.pointsOn2[0], {0.2f, 0.1f, 0});
    const Matrix44Affine parallel{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {1.5f, 0.0f, 1}};
    prism = Intersect(CapsuleVolume(0.2f, 2.0f), parallel, CapsuleVolume(0.2f, 2.0f), alongX0, down);
    ASSERT_EQ(prism.numPairs, 2u);
    xs = {prism.pointsOn1[0].x, prism.pointsOn1[1].x};
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs[0], -0.5f, 1e-4f);
    EXPECT_NEAR(xs[1], 2.3f, 1e-4f);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_NEAR(prism.pointsOn2[i].x, prism.pointsOn1[i].x, 1e-4f);
        EXPECT_NEAR(prism.pointsOn2[i].y, 0.1f, 1e-4f);
    }
}

TEST_F(PrismTest, FacesAgainstFaces) {
    const Matrix44Affine ground = TurnZ(0, {0, 0, -1});
    // A small face wholly inside a large one: its four vertices and nothing else.
    kvc_FeatureIntersectionPrism prism =
        Intersect(BoxVolume({0.5f, 0.5f, 0.5f}, 0), TurnZ(20, {0.1f, 0.2f, 0.5f}), BoxVolume({2, 2, 1}, 0), ground, down);
    ASSERT_EQ(prism.numPairs, 4u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_NEAR(prism.pointsOn1[i].z, 0.0f, 1e-5f);
        ExpectNear(prism.pointsOn2[i], {prism.pointsOn1[i].x, prism.pointsOn1[i].y, 0});
    }

    // Equal squares turned 45 degrees: eight boundary crossings, no vertex inside the other square.
    prism = Intersect(BoxVolume({1, 1, 1}, 0), TurnZ(45, {0, 0, 1}), BoxVolume({1, 1, 1}, 0), ground, down);
    ASSERT_EQ(prism.numPairs, 8u);
    for (u32 i = 0; i < 8; ++i) {
        const Vector3& p = prism.pointsOn1[i];
        EXPECT_NEAR(std::max(std::fabs(p.x), std::fabs(p.y)), 1.0f, 1e-4f);  // on the lower square's boundary
        EXPECT_NEAR(std::fabs(p.x) + std::fabs(p.y), 1.4142135f, 1e-4f);      // on the turned one's
        EXPECT_NEAR(prism.pointsOn2[i].z, 0.0f, 1e-5f);
    }

    // Faces apart in the prism, facing edges parallel and overlapping: two pairs over the overlap and a
    // normal from the first pair.
    prism = Intersect(BoxVolume({1, 1, 1}, 0), TurnZ(0, {0.5f, 2.5f, 1.2f}), BoxVolume({1, 1, 1}, 0), ground, down);
    ASSERT_EQ(prism.numPairs, 2u);
    xs_ = {prism.pointsOn1[0].x, prism.pointsOn1[1].x};
    std::sort(xs_.begin(), xs_.end());
    EXPECT_NEAR(xs_[0], -0.5f, 1e-4f);
    EXPECT_NEAR(xs_[1], 1.0f, 1e-4f);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_NEAR(prism.pointsOn1[i].y, 1.5f, 1e-4f);
        EXPECT_NEAR(prism.pointsOn2[i].y, 1.0f, 1e-4f);
    }
    ASSERT_EQ(prism.normalSet, 1u);
    ExpectNear(prism.normal, kv::math::fpu::Normalize(prism.pointsOn2[0] - prism.pointsOn1[0]));
}

}  // namespace

namespace {

using namespace kv::collision;

// Any loop of up to eight vertices, convex or not: never more than 16 pairs, the record's other fields
// intact.
TEST(PrismLimits, AtLeastOneAndAtMostSixteenPairsForAnyLoops) {
    std::mt19937 random(8);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const auto face = [&](Feature& f, float z, const Vector3& normal) {
        const s32 count = 3 + static_cast<s32>(random() % 6);
        Vector3 vertices[8];
        for (s32 k = 0; k < count; ++k) {
            const float angle = 6.2831853f * static_cast<float>(k) / static_cast<float>(count);
            const float radius = 1.0f + 0.9f * unit(random);
            vertices[k] = {radius * std::cos(angle), radius * std::sin(angle), z};
        }
        featureloop::SetFaceLoop(f, vertices, count, normal, 1);
        f.region = 0;
    };
    for (int n = 0; n < 2000; ++n) {
        Feature f1, f2;
        face(f1, 0.0f, {0, 0, -1});
        face(f2, -0.1f, {0, 0, 1});
        kvc_FeatureIntersectionPrism prism{};
        prism.normalSet = 0;
        FindFeatureIntersectionPrism(prism, f1, f2, {0, 0, -1});
        ASSERT_GE(prism.numPairs, 1u);
        ASSERT_LE(prism.numPairs, kvc_FeatureIntersectionPrism::kMaxPairs);
        ASSERT_LE(prism.normalSet, 1u);
    }
}

}  // namespace
