// The separating-direction searches, their candidate lists and the rim helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include "kv/collision/PrimitiveVolumes.h"
#include "kv/collision/SeparatingDirection.h"
#include "collision_test_helpers.h"

namespace {

using namespace collision_test;
using namespace kv::collision;
using kv::math::fpu::Dot;
using kv::math::fpu::Magnitude;
using kv::math::fpu::Normalize;

GPInstance Instance(Volume volume, const Matrix44Affine& placement) {
    volume.transform = placement;
    GPInstance instance;
    volume.CreateGPInstance(instance, nullptr);
    return instance;
}

class SeparatingDirectionTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeVTables(); }
    Matrix44Affine At(const Vector3& p) const { return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, p}; }
};

TEST_F(SeparatingDirectionTest, SpheresAndParallelCapsules) {
    Vector3 candidates[kMaxSeparatingCandidates];
    Vector3 dir;
    const GPInstance a = Instance(SphereVolume(1.0f), At({0, 0, 0}));
    ASSERT_EQ(SeparatingDirectionCandidates(a, a, candidates), 1u);
    EXPECT_EQ(candidates[0], (Vector3{0, 0, 1}));
    EXPECT_EQ(FindBestSeparatingDirection(dir, a, a), 0.0f);

    const GPInstance b = Instance(SphereVolume(1.0f), At({3, 0, 0}));
    EXPECT_EQ(SeparatingDirectionCandidates(a, b, candidates), 1u);
    EXPECT_FLOAT_EQ(FindBestSeparatingDirection(dir, a, b), 3.0f);
    ExpectNear(dir, {1, 0, 0});
    EXPECT_FLOAT_EQ(FindBestSeparatingDirection(dir, b, a), 3.0f);
    ExpectNear(dir, {-1, 0, 0});

    const GPInstance left = Instance(CapsuleVolume(0.5f, 2.0f), At({0, 0, 0}));
    const GPInstance right = Instance(CapsuleVolume(0.5f, 2.0f), At({2, 0, 1}));
    ASSERT_EQ(SeparatingDirectionCandidates(left, right, candidates), 1u);
    EXPECT_NEAR(std::fabs(candidates[0].x), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(FindBestSeparatingDirection(dir, left, right), 2.0f);
    ExpectNear(dir, {1, 0, 0});

    // Crossed capsules: the common perpendicular of the axes.
    const GPInstance crossed = Instance(CapsuleVolume(0.5f, 2.0f), Placement({1, 0, 0}, {0, 3, 0}));
    EXPECT_NEAR(FindBestSeparatingDirection(dir, left, crossed), 3.0f, 1e-5f);
    ExpectNear(dir, {0, 1, 0});
}

TEST_F(SeparatingDirectionTest, BoxesTryFaceNormalsFirstAndDropParallelEdges) {
    const GPInstance a = Instance(BoxVolume({1, 1, 1}, 0.0f), At({0, 0, 0}));
    const GPInstance b = Instance(BoxVolume({1, 2, 1}, 0.0f), At({3.5f, 0.5f, 0}));
    Vector3 candidates[kMaxSeparatingCandidates];
    ASSERT_EQ(SeparatingDirectionCandidates(a, b, candidates), 12u);
    const Vector3 faces[6] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(candidates[i], faces[i]);
    }
    for (u32 i = 6; i < 12; ++i) {
        EXPECT_NEAR(Magnitude(candidates[i]), 1.0f, 1e-6f);
    }
    Vector3 dir;
    EXPECT_FLOAT_EQ(FindBestSeparatingDirection(dir, a, b), 1.5f);
    ExpectNear(dir, {1, 0, 0});

    // Edge against edge: a box turned 45 degrees about x and about z meets the other along a cross product.
    const float c = 0.70710677f;
    const Matrix44Affine edgeOn{{c, c, 0}, {-c, c, 0}, {0, 0, 1}, {2 * 1.4142135f + 1.0f, 0, 0}};
    const GPInstance turned = Instance(BoxVolume({1, 1, 1}, 0.0f), edgeOn);
    EXPECT_NEAR(FindBestSeparatingDirection(dir, a, turned), 1.4142135f, 1e-4f);
    ExpectNear(dir, {1, 0, 0});
}

// A box's intervals over a list of directions are the single-direction intervals bit for bit (the
// separating search takes them a list at once), and the projection a hand works out.
TEST_F(SeparatingDirectionTest, BoxIntervalsOverAListMatchThemOneByOne) {
    Interval along[1];
    const Vector3 x{1, 0, 0};
    Instance(BoxVolume({1, 2, 3}, 0.0f), At({1, 2, 3})).GetIntervals(&x, 1, along);
    EXPECT_EQ(along[0].min, 0.0f);
    EXPECT_EQ(along[0].max, 2.0f);
    const Vector3 diagonal = Normalize({1, 1, 1});  // centre . d = 6/sqrt3, extent (1 + 2 + 3)/sqrt3
    Instance(BoxVolume({1, 2, 3}, 0.0f), At({1, 2, 3})).GetIntervals(&diagonal, 1, along);
    EXPECT_NEAR(along[0].min, 0.0f, 1e-6f);
    EXPECT_NEAR(along[0].max, 12.0f / std::sqrt(3.0f), 1e-5f);

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (u32 round = 0; round < 20; ++round) {
        const Vector3 u = Normalize({unit(rng), unit(rng), unit(rng)});
        const Vector3 v = Normalize(kv::math::fpu::Cross(u, {unit(rng), unit(rng), unit(rng)}));
        const Matrix44Affine turned{u, v, kv::math::fpu::Cross(u, v), {unit(rng) * 9, unit(rng) * 9, unit(rng) * 9}};
        const GPInstance box = Instance(BoxVolume({0.75f, 0.25f, 0.25f + std::fabs(unit(rng))}, 0.0f), turned);
        Vector3 dirs[kMaxSeparatingCandidates];
        for (u32 i = 0; i < kMaxSeparatingCandidates; ++i) {
            // Some axis directions and signed zeros among the turned ones.
            dirs[i] = i % 5 == 0 ? Vector3{-0.0f, i % 2 == 0 ? 1.0f : -1.0f, 0.0f} : Normalize({unit(rng), unit(rng), unit(rng)});
        }
        Interval listed[kMaxSeparatingCandidates];
        box.GetIntervals(dirs, kMaxSeparatingCandidates, listed);
        for (u32 i = 0; i < kMaxSeparatingCandidates; ++i) {
            Interval single;
            box.GetInterval(dirs[i], single);
            EXPECT_EQ(std::bit_cast<u32>(listed[i].min), std::bit_cast<u32>(single.min)) << round << " " << i;
            EXPECT_EQ(std::bit_cast<u32>(listed[i].max), std::bit_cast<u32>(single.max)) << round << " " << i;
        }
    }
}

// Two boxes take their own search: it gives the bits of the general one, the candidate list projected
// one direction at a time and the first strictly best taken, for turned boxes, boxes of a tower (parallel
// edges, whose crosses drop out), touching and apart.
TEST_F(SeparatingDirectionTest, TheBoxPairSearchGivesTheGeneralSearchsBits) {
    const auto reference = [](const GPInstance& a, const GPInstance& b, Vector3& dir) {
        Vector3 candidates[kMaxSeparatingCandidates];
        const u32 count = SeparatingDirectionCandidates(a, b, candidates);
        float best = 0.0f;
        for (u32 i = 0; i < count; ++i) {
            Interval ia, ib;
            a.GetInterval(candidates[i], ia);
            b.GetInterval(candidates[i], ib);
            const float toward = ib.min - ia.max;
            const float beyond = ia.min - ib.max;
            const float separation = beyond > toward ? beyond : toward;
            if (i == 0 || separation > best) {
                best = separation;
                dir = beyond > toward ? -candidates[i] : candidates[i];
            }
        }
        return best;
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const auto turned = [&](const Vector3& at) {
        const Vector3 u = Normalize({unit(rng), unit(rng), unit(rng)});
        const Vector3 v = Normalize(kv::math::fpu::Cross(u, {unit(rng), unit(rng), unit(rng)}));
        return Matrix44Affine{u, v, kv::math::fpu::Cross(u, v), at};
    };
    const Matrix44Affine across{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 0.75f, 0}};  // the layer above, turned
    // Ties go to the earlier candidate: two cubes apart by as much along x as along z, and a cube beside
    // one a hair turned, whose near-parallel edges give crosses too short to be candidates.
    const Matrix44Affine hair{Normalize({1, 0, 1e-4f}), {0, 1, 0}, Normalize({-1e-4f, 0, 1}), {1.1f, 0.3f, 1.1f}};
    const std::pair<Matrix44Affine, Matrix44Affine> fixed[] = {{At({0, 0, 0}), At({1.5f, 0.25f, 1.5f})},
                                                              {At({0, 0, 0}), hair}};
    for (const auto& [first, second] : fixed) {
        const GPInstance a = Instance(BoxVolume({0.5f, 0.5f, 0.5f}, 0.0f), first);
        const GPInstance b = Instance(BoxVolume({0.5f, 0.5f, 0.5f}, 0.0f), second);
        Vector3 dir{}, expected{};
        EXPECT_EQ(std::bit_cast<u32>(FindBestSeparatingDirection(dir, a, b)), std::bit_cast<u32>(reference(a, b, expected)));
        EXPECT_TRUE(std::bit_cast<u32>(dir.x) == std::bit_cast<u32>(expected.x) &&
                    std::bit_cast<u32>(dir.y) == std::bit_cast<u32>(expected.y) &&
                    std::bit_cast<u32>(dir.z) == std::bit_cast<u32>(expected.z));
    }
    for (u32 round = 0; round < 400; ++round) {
        const float gap = 0.01f * static_cast<float>(round % 5) - 0.02f;
        const Matrix44Affine first = round % 3 == 0 ? At({0, 0.25f, 0.5f * unit(rng)}) : turned({unit(rng), unit(rng), unit(rng)});
        const Matrix44Affine second = round % 3 == 0 ? Matrix44Affine{across.xAxis, across.yAxis, across.zAxis,
                                                                      {0.5f * unit(rng), 0.75f + gap, 0}}
                                                     : turned({unit(rng) * 2, unit(rng) * 2, unit(rng) * 2});
        const GPInstance a = Instance(BoxVolume({0.75f, 0.25f, 0.25f + 0.5f * std::fabs(unit(rng))}, 0.0f), first);
        const GPInstance b = Instance(BoxVolume({0.75f, 0.25f, 0.25f}, 0.0f), second);
        Vector3 dir{}, expected{};
        const float separation = FindBestSeparatingDirection(dir, a, b);
        const float wanted = reference(a, b, expected);
        EXPECT_EQ(std::bit_cast<u32>(separation), std::bit_cast<u32>(wanted)) << round;
        for (u32 k = 0; k < 3; ++k) {
            EXPECT_EQ(std::bit_cast<u32>(dir[k]), std::bit_cast<u32>(expected[k])) << round << " " << k;
        }
    }
}

// The face-normal pretest of two boxes says "further apart than the limit" only where the whole search
// returns more than the limit: at the boundary (a separation equal to the limit), with a first candidate
// that is not a number, and over turned and tower pairs near and far; and it does say so for blocks
// apart along a face normal.
TEST_F(SeparatingDirectionTest, TheBoxFacePretestRejectsOnlyWhatTheSearchRejects) {
    const Vector3 cube{0.5f, 0.5f, 0.5f};
    const auto search = [](const Matrix44Affine& a, const Vector3& ha, const Matrix44Affine& b, const Vector3& hb) {
        Vector3 dir;
        return FindBestSeparatingDirection(dir, Instance(BoxVolume(ha, 0.0f), a), Instance(BoxVolume(hb, 0.0f), b));
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Matrix44Affine broken{{1, 0, 0}, {0, 1, 0}, {0, 0, nan}, {0, 0, 0}};
    struct Case {
        Matrix44Affine a, b;
        float limit;
        bool beyond;
    } const cases[] = {
        {At({0, 0, 0}), At({2, 0, 0}), 1.0f, false},    // exactly the limit apart
        {At({0, 0, 0}), At({2, 0, 0}), 0.999f, true},
        {At({0, 0, 0}), At({0, -3, 0}), 1.5f, true},    // below, along a's y
        {At({0, 0, 0}), At({0, 0, 1}), 0.0f, false},    // touching
        {broken, At({5, 0, 0}), 1.0f, false},           // the search's first separation is not a number
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoxFacesSeparateBeyond(c.a, cube, c.b, cube, c.limit), c.beyond) << c.b.wAxis.x << " " << c.limit;
        EXPECT_EQ(search(c.a, cube, c.b, cube) > c.limit, c.beyond);
    }
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const auto turned = [&](const Vector3& at) {
        const Vector3 u = Normalize({unit(rng), unit(rng), unit(rng)});
        const Vector3 v = Normalize(kv::math::fpu::Cross(u, {unit(rng), unit(rng), unit(rng)}));
        return Matrix44Affine{u, v, kv::math::fpu::Cross(u, v), at};
    };
    const Vector3 block{0.75f, 0.25f, 0.25f};
    u32 rejected = 0;
    for (u32 round = 0; round < 600; ++round) {
        // A layer two above, turned, or anywhere near; limits round the pair's own separation.
        const bool tower = round % 2 == 0;
        const Matrix44Affine a = tower ? At({0, 0.25f, 0.5f * unit(rng)}) : turned({unit(rng), unit(rng), unit(rng)});
        const Matrix44Affine b = tower ? Matrix44Affine{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0.5f * unit(rng), 0.75f + 0.5f * std::fabs(unit(rng)), 0}}
                                       : turned({2 * unit(rng), 2 * unit(rng), 2 * unit(rng)});
        const float separation = search(a, block, b, block);
        // The search's own first six candidates and intervals, one at a time.
        const GPInstance ia = Instance(BoxVolume(block, 0.0f), a);
        const GPInstance ib = Instance(BoxVolume(block, 0.0f), b);
        Vector3 faces[kMaxSeparatingCandidates];
        ASSERT_GE(SeparatingDirectionCandidates(ia, ib, faces), 6u);
        Interval onA[6], onB[6];
        ia.GetIntervals(faces, 6, onA);
        ib.GetIntervals(faces, 6, onB);
        for (const float limit : {separation - 0.01f, separation, std::nextafter(separation, -1.0f), 0.05f,
                                  separation + 0.05f, separation - 0.2f, separation - 0.5f}) {
            const bool beyond = BoxFacesSeparateBeyond(a, block, b, block, limit);
            EXPECT_TRUE(!beyond || separation > limit) << round << " " << limit;
            bool faceBeyond = false;
            for (u32 i = 0; i < 6; ++i) {
                faceBeyond = faceBeyond || std::max(onA[i].min - onB[i].max, onB[i].min - onA[i].max) > limit;
            }
            EXPECT_EQ(beyond, faceBeyond) << round << " " << limit;
            rejected += beyond ? 1u : 0u;
        }
    }
    EXPECT_GT(rejected, 600u);  // the pretest decides a good share of these pairs
}

TEST_F(SeparatingDirectionTest, CylinderCandidateLists) {
    Vector3 candidates[kMaxSeparatingCandidates];
    const GPInstance lying = Instance(CylinderVolume(0.5f, 1.0f, 0.0f), Placement({0, 1, 0}, {0, 0, 0}));
    const GPInstance onAxis = Instance(SphereVolume(0.25f), At({0, 3, 0}));
    ASSERT_EQ(CylinderSeparatingDirectionCandidates(lying, onAxis, candidates), 2u);
    ExpectNear(candidates[0], {0, 1, 0});
    ExpectNear(candidates[1], {-1, 0, 0});  // radial, built from the world x axis
    Vector3 dir;
    EXPECT_FLOAT_EQ(FindBestSepDirWithCylinder(dir, lying, onAxis), 2.0f);
    ExpectNear(dir, {0, 1, 0});

    const GPInstance upright = Instance(CylinderVolume(1.0f, 1.0f, 0.0f), At({0, 0, 0}));
    const GPInstance parallel = Instance(CylinderVolume(1.0f, 1.0f, 0.0f), At({3, 0, 0.5f}));
    EXPECT_EQ(CylinderSeparatingDirectionCandidates(upright, parallel, candidates), 7u);
    EXPECT_NEAR(FindBestSepDirWithCylinder(dir, upright, parallel), 1.0f, 1e-4f);
    ExpectNear(dir, {1, 0, 0});

    const GPInstance box = Instance(BoxVolume({1, 2, 3}, 0.0f), Placement(Normalize({1, 2, 3}), {5, 1, 0}));
    EXPECT_EQ(CylinderSeparatingDirectionCandidates(upright, box, candidates), 16u);
    const GPInstance capsule = Instance(CapsuleVolume(0.5f, 1.0f), Placement({1, 0, 0}, {0, 0, 5}));
    EXPECT_EQ(CylinderSeparatingDirectionCandidates(upright, capsule, candidates), 4u);
}

TEST_F(SeparatingDirectionTest, CylinderSeparationsWithKnownAnswers) {
    Vector3 dir;
    const GPInstance upright = Instance(CylinderVolume(1.0f, 1.0f, 0.0f), At({0, 0, 0}));
    // A crossed cylinder above: its side is 3 above the top disc.
    const GPInstance crossed = Instance(CylinderVolume(1.0f, 1.0f, 0.0f), Placement({1, 0, 0}, {0, 0, 5}));
    EXPECT_NEAR(FindBestSepDirWithCylinder(dir, upright, crossed), 3.0f, 1e-4f);
    ExpectNear(dir, {0, 0, 1});
    // A cylinder tilted 90 degrees beside it, rims facing: rim to side.
    const GPInstance beside = Instance(CylinderVolume(1.0f, 1.0f, 0.0f), Placement({1, 0, 0}, {4, 0, 0}));
    EXPECT_NEAR(FindBestSepDirWithCylinder(dir, upright, beside), 2.0f, 1e-4f);
    ExpectNear(dir, {1, 0, 0});
    // Rim against rim: a cylinder tilted about x, placed off the corner of the upright one's top rim.
    const Vector3 tilt = Normalize({0, 1, 1});
    const GPInstance corner = Instance(CylinderVolume(1.0f, 1.0f, 0.0f), Placement(tilt, Vector3{0, 1, 1} + tilt * 3.0f));
    const float separation = FindBestSepDirWithCylinder(dir, upright, corner);
    EXPECT_GT(separation, 0.5f);
    EXPECT_NEAR(Magnitude(dir), 1.0f, 1e-5f);
    // A box standing on the top disc's plane, one unit up.
    const GPInstance box = Instance(BoxVolume({2, 2, 0.5f}, 0.0f), At({0.5f, 0, 2.5f}));
    EXPECT_NEAR(FindBestSepDirWithCylinder(dir, upright, box), 1.0f, 1e-4f);
    ExpectNear(dir, {0, 0, 1});
}

// No candidate separates more than the shapes are apart: any sampled pair of core points bounds it.
TEST_F(SeparatingDirectionTest, SeparationNeverExceedsTheDistanceBetweenCorePoints) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> size(0.3f, 1.5f);
    const auto sample = [&](const GPInstance& g) {
        const float u = unit(random), v = unit(random), w = unit(random);
        switch (g.mVolumeType) {
            case GPInstance::CAPSULE:
                return g.mPos + g.mEdgeDirections[0] * (u * g.mDimensions.x);
            case GPInstance::BOX:
                return g.mPos + g.mFaceNormals[0] * (u * g.mDimensions.x) + g.mFaceNormals[1] * (v * g.mDimensions.y) +
                       g.mFaceNormals[2] * (w * g.mDimensions.z);
            case GPInstance::CYLINDER: {
                const float angle = 3.14159265f * u;
                return g.mPos + g.mEdgeDirections[0] * (v * g.mDimensions.x) +
                       (g.mFaceNormals[1] * std::cos(angle) + g.mFaceNormals[2] * std::sin(angle)) *
                           (std::sqrt(std::fabs(w)) * g.mDimensions.y);
            }
            default:
                return g.mPos;
        }
    };
    const auto make = [&](int type) {
        const Matrix44Affine placement = Placement(Normalize({unit(random), unit(random), unit(random) + 0.01f}),
                                                   {3 * unit(random), 3 * unit(random), 3 * unit(random)});
        switch (type) {
            case 0: return Instance(SphereVolume(size(random)), placement);
            case 1: return Instance(CapsuleVolume(0.1f, size(random)), placement);
            case 2: return Instance(BoxVolume({size(random), size(random), size(random)}, 0.0f), placement);
            default: return Instance(CylinderVolume(size(random), size(random), 0.0f), placement);
        }
    };
    for (int n = 0; n < 300; ++n) {
        const GPInstance a = make(n % 4);
        const GPInstance b = make((n / 4) % 4);
        Vector3 dir;
        float separation;
        if (a.mVolumeType == GPInstance::CYLINDER) {
            separation = FindBestSepDirWithCylinder(dir, a, b);
        } else if (b.mVolumeType == GPInstance::CYLINDER) {
            separation = FindBestSepDirWithCylinder(dir, b, a);
            dir = -dir;
        } else {
            separation = FindBestSeparatingDirection(dir, a, b);
        }
        EXPECT_NEAR(Magnitude(dir), 1.0f, 1e-4f) << n;
        float nearest = 1e30f;
        for (int s = 0; s < 3000; ++s) {
            nearest = std::min(nearest, Magnitude(sample(a) - sample(b)));
        }
        EXPECT_LE(separation, nearest + 1e-4f) << n;
        // The direction points from a toward b whenever they are apart.
        if (separation > 0.0f) {
            Interval ia, ib;
            a.GetInterval(dir, ia);
            b.GetInterval(dir, ib);
            EXPECT_NEAR(ib.min - ia.max, separation, 1e-4f) << n;
        }
    }
}

TEST(RimHelpers, RimToEdgeAndLineToEdge) {
    ExpectNear(RimToEdge({0, 0, 0}, {0, 0, 1}, 1.0f, {3, -1, 0}, {3, 1, 0}), {1, 0, 0});
    ExpectNear(ProjectOntoRim({0, 0, 5}, {1, 2, 3}, {0, 0, 1}, 2.0f), {1, 2, 3});
    ExpectNear(NormalSeparation({1, 1, 1}, {1, 1, 1}, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}),
               Normalize(kv::math::fpu::Cross(kv::math::fpu::Cross({1, 1, 0}, {0, 0, 1}), {1, 0, 0})));

    Vector3 list[kMaxSeparatingCandidates];
    u32 count = 0;
    AddLineToEdgeCandidate({0, 0, 0}, {0, 0, 1}, {2, 0, 5}, {1, 0, 0}, 1.0f, 0.5f, list, count);
    ASSERT_EQ(count, 1u);
    ExpectNear(list[0], {1, 0, 0});
    // The edge's nearer end lies on the line: no direction, nothing added.
    AddLineToEdgeCandidate({0, 0, 0}, {0, 0, 1}, {-0.5f, 0, 5}, {1, 0, 0}, 1.0001f, 0.5f, list, count);
    EXPECT_EQ(count, 1u);
    // Within the edge: the common perpendicular; parallel: the offset across the line.
    AddLineToEdgeCandidate({0, 0, 0}, {0, 0, 1}, {-1, 2, 5}, {1, 0, 0}, 1.0f, 0.5f, list, count);
    ExpectNear(list[1], {0, 1, 0});
    AddLineToEdgeCandidate({0, 0, 0}, {0, 0, 1}, {0, 3, 0}, {0, 0, 1}, 0.0f, 1.0f, list, count);
    ExpectNear(list[2], {0, -1, 0});
}

}  // namespace
