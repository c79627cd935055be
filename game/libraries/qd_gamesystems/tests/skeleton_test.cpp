// Skeletons: the depth-first bone order, lazy model-space refresh after local and model-space writes,
// and two-bone inverse kinematics.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <cstring>
#include <vector>

#include "presentation/AnimManager/Skeleton.h"

namespace {

cMatrix Translation(float x, float y, float z) {
    cMatrix m;
    m.BuildIdentity();
    m.wa = cVector(x, y, z, 1.0f);
    return m;
}

void ExpectNear(const cVector& got, const cVector& want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

float Distance(const cVector& a, const cVector& b) {
    const cVector d = a - b;
    return std::sqrt(d % d);
}

// 0 root; 1 shoulder (+1 x); 2 elbow (+2 x: upper arm 2); 3 wrist (+1.5 x: forearm 1.5); 4 finger of
// the wrist; 5 a leg of the root.
class SkeletonTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (s32 parent : {-1, 0, 1, 2, 3, 0}) {
            mHierarchy.AddParentIndex(parent);
        }
        mHierarchy.AllParentIndicesAdded();
        mLocal = {Translation(0, 0, 0), Translation(1, 0, 0), Translation(2, 0, 0),
                  Translation(1.5f, 0, 0), Translation(0.5f, 0, 0), Translation(0, -1, 0)};
        mModel.assign(6, Translation(0, 0, 0));
        mSkeleton = std::make_unique<Skeleton>(mModel.data(), mLocal.data(), 0, mHierarchy, Skeleton::FAST, 1.0f);
    }

    SkeletonIKSetup Arm(const cVector& target, const cVector& bendAxis = cVector(0, 0, 1)) {
        SkeletonIKSetup setup;
        setup.m_FixedBoneIndex = 1;
        setup.m_UnknownBoneIndex = 2;
        setup.m_PlacedBoneIndex = 3;
        setup.m_TargetPlacedBonePositionMS = target;
        setup.m_UnknownBendAxisLS = bendAxis;
        return setup;
    }

    cVector Position(s32 bone) { return mSkeleton->GetBoneModelSpace(bone).wa; }

    SkeletonHierarchy mHierarchy;
    std::vector<cMatrix> mLocal;
    std::vector<cMatrix> mModel;
    std::unique_ptr<Skeleton> mSkeleton;
};

TEST(SkeletonHierarchy, DepthFirstOrderOfEveryRoot) {
    SkeletonHierarchy tree;
    // Two roots (0 and 3); 4 is 0's child although it comes after the second root.
    for (s32 parent : {-1, 0, 1, -1, 0, 3}) {
        tree.AddParentIndex(parent);
    }
    tree.AllParentIndicesAdded();
    const u8 order[][2] = {{0, 0}, {1, 1}, {2, 2}, {4, 1}, {3, 0}, {5, 1}};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(tree.m_BoneInfo[i].m_OriginalArrayIndex, order[i][0]) << i;
        EXPECT_EQ(tree.m_BoneInfo[i].m_Depth, order[i][1]) << i;
    }
    EXPECT_EQ(tree.m_BoneInfo[6].m_OriginalArrayIndex, kNoBone);
    EXPECT_EQ(tree.m_ParentIndex[3], kNoBone);
    EXPECT_EQ(tree.GetParentIndex(3), -1);

    // More than 104 bones keep the first 104.
    SkeletonHierarchy long_chain;
    for (s32 bone = 0; bone < 120; ++bone) {
        long_chain.AddParentIndex(bone - 1);
    }
    long_chain.AllParentIndicesAdded();
    EXPECT_EQ(long_chain.GetNumBones(), 104);
    EXPECT_EQ(long_chain.m_BoneInfo[103].m_OriginalArrayIndex, 103);
    EXPECT_EQ(long_chain.m_BoneInfo[103].m_Depth, 103);

    // Parents that loop never reach a root: those bones stay out of the order, and nothing hangs.
    SkeletonHierarchy loop;
    for (s32 parent : {-1, 2, 1, 1}) {
        loop.AddParentIndex(parent);
    }
    loop.AllParentIndicesAdded();
    EXPECT_EQ(loop.m_BoneInfo[1].m_OriginalArrayIndex, kNoBone);
    std::vector<cMatrix> local(4, Translation(1, 0, 0));
    std::vector<cMatrix> model(4, Translation(0, 0, 0));
    Skeleton looped(model.data(), local.data(), 0, loop, Skeleton::ACCURATE, 1.0f);
    looped.ReevaluateAllBones();
    EXPECT_TRUE(std::isfinite(looped.GetBoneModelSpace(3).wa.x));
}

TEST_F(SkeletonTest, LocalWritesRefreshOnlyTheChainThatIsRead) {
    ExpectNear(Position(3), cVector(4.5f, 0, 0), 0, "wrist");
    EXPECT_TRUE(mSkeleton->IsDirty(5));  // never read yet
    EXPECT_FALSE(mSkeleton->IsDirty(2));
    cMatrix turn;
    turn.BuildRotateZ(1.5707964f);
    turn.wa = cVector(2, 0, 0, 1);
    mSkeleton->SetBoneLocalSpace(2, turn);
    EXPECT_TRUE(mSkeleton->IsDirty(2) && mSkeleton->IsDirty(3) && mSkeleton->IsDirty(4));
    EXPECT_FALSE(mSkeleton->IsDirty(1));
    // The elbow turns a quarter about z: the wrist, 1.5 along the elbow's x axis, follows it.
    ExpectNear(Position(3), cVector(3, 0, 0) + turn.xa * 1.5f, 1e-5f, "wrist");
    EXPECT_NEAR(std::fabs(Position(3).y), 1.5f, 1e-5f);
    EXPECT_TRUE(mSkeleton->IsDirty(4));  // not on the chain read
    ExpectNear(Position(4), cVector(3, 0, 0) + turn.xa * 2.0f, 1e-5f, "finger");
    // Out of range: ignored, and reads answer the identity.
    mSkeleton->SetBoneLocalSpace(6, turn);
    mSkeleton->SetBoneLocalSpace(-1, turn);
    EXPECT_EQ(mSkeleton->GetBoneModelSpace(200).wa.x, 0.0f);
    mSkeleton->ReevaluateBone(99);

    EXPECT_EQ(mSkeleton->GetFirstChildIndex(0), 1);
    EXPECT_EQ(mSkeleton->GetFirstChildIndex(3), 4);
    EXPECT_EQ(mSkeleton->GetFirstChildIndex(4), -1);  // a leaf
    EXPECT_EQ(mSkeleton->GetFirstChildIndex(5), -1);  // the last bone, a leaf
    EXPECT_EQ(mSkeleton->GetFirstChildIndex(6), -1);
    EXPECT_EQ(mSkeleton->GetFirstChildIndex(-3), -1);
}

TEST_F(SkeletonTest, ModelSpaceWritesWithAndWithoutChildren) {
    mSkeleton->ReevaluateAllBones();
    const cMatrix wristBefore = mSkeleton->GetBoneModelSpace(3);
    cMatrix moved;
    moved.BuildRotateZ(0.5f);
    // Axes of length 2 are made unit.
    moved.xa = moved.xa * 2.0f;
    moved.wa = cVector(3, 1, 0, 1);
    mSkeleton->SetBoneModelSpace(2, moved, false);
    EXPECT_EQ(std::memcmp(&mSkeleton->GetBoneModelSpace(3), &wristBefore, sizeof(cMatrix)), 0);
    EXPECT_NEAR(mSkeleton->GetBoneModelSpace(2).xa % mSkeleton->GetBoneModelSpace(2).xa, 1.0f, 1e-6f);
    // The local matrix is the model matrix in the shoulder's frame.
    ExpectNear(mSkeleton->GetBoneLocalSpace(2).wa, cVector(2, 1, 0), 1e-6f, "elbow local");
    // The finger, a grandchild, is untouched as well.
    ExpectNear(Position(4), cVector(5, 0, 0), 1e-6f, "finger");

    // With the children following, the wrist keeps its local matrix and moves with the elbow.
    cMatrix up = Translation(3, 2, 0);
    const cVector local = mSkeleton->GetBoneLocalSpace(3).wa;
    mSkeleton->SetBoneModelSpace(2, up, true);
    EXPECT_TRUE(mSkeleton->IsDirty(3));
    ExpectNear(Position(3), cVector(3, 2, 0) + local, 1e-5f, "wrist follows");
    EXPECT_GT(std::fabs(Position(3).y - 2.0f), 0.1f);  // it was turned with the elbow before
}

// After random local and model-space edits, reading bones lazily gives what a full depth-first
// recompute of the same local matrices gives: model = Mul(local, parent's model), re-orthonormalised.
TEST_F(SkeletonTest, LazyRefreshEqualsAFullRecompute) {
    u32 seed = 4242;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    const auto randomLocal = [&] {
        cMatrix a;
        a.BuildRotateX(next() * 6.0f);
        cMatrix b;
        b.BuildRotateY(next() * 6.0f);
        a.Mul(a, b);
        a.wa = cVector(next() * 2 - 1, next() * 2 - 1, next() * 2 - 1, 1);
        return a;
    };
    for (int round = 0; round < 200; ++round) {
        const s32 bone = static_cast<s32>(next() * 6.0f);
        const float pick = next();
        if (pick < 0.5f) {
            mSkeleton->SetBoneLocalSpace(bone, randomLocal());
        } else if (pick < 0.7f) {
            mSkeleton->SetBoneModelSpace(bone, randomLocal(), next() < 0.5f);
        } else {
            mSkeleton->GetBoneModelSpace(bone);
        }
    }
    std::vector<cMatrix> lazy(6);
    for (s32 bone : {4, 0, 2, 5, 3, 1}) {
        lazy[static_cast<std::size_t>(bone)] = mSkeleton->GetBoneModelSpace(bone);
    }
    std::vector<cMatrix> full(6);
    for (s32 bone = 0; bone < 6; ++bone) {  // parents come before children in this skeleton
        const cMatrix& local = mSkeleton->GetBoneLocalSpace(bone);
        const s32 parent = mHierarchy.GetParentIndex(bone);
        if (parent < 0) {
            full[static_cast<std::size_t>(bone)] = local;
        } else {
            full[static_cast<std::size_t>(bone)].Mul(local, full[static_cast<std::size_t>(parent)]);
            full[static_cast<std::size_t>(bone)].Normalise();
        }
    }
    for (std::size_t bone = 0; bone < 6; ++bone) {
        for (int row = 0; row < 4; ++row) {
            ExpectNear((&lazy[bone].xa)[row], (&full[bone].xa)[row], 1e-4f, "row");
        }
    }
}

TEST_F(SkeletonTest, ScaleAndModelSpaceInput) {
    // Bones 0-2 given in model space, 3-5 in local space, everything scaled by 2.
    std::vector<cMatrix> model = {Translation(0, 0, 0), Translation(1, 0, 0), Translation(3, 0, 0),
                                  Translation(0, 0, 0), Translation(0, 0, 0), Translation(0, 0, 0)};
    std::vector<cMatrix> local = {Translation(1.5f, 0, 0), Translation(0.5f, 0, 0), Translation(0, -1, 0)};
    std::vector<cMatrix> model2 = model;
    Skeleton scaled(model.data(), local.data(), 3, mHierarchy, Skeleton::ACCURATE, 2.0f);
    ExpectNear(scaled.GetBoneModelSpace(3).wa, cVector(9, 0, 0), 1e-6f, "wrist");
    ExpectNear(scaled.GetBoneLocalSpace(2).wa, cVector(4, 0, 0), 1e-6f, "elbow local");
    // Within 0.001 of 1 nothing is scaled.
    Skeleton unscaled(model2.data(), local.data(), 3, mHierarchy, Skeleton::FAST, 1.0009f);
    ExpectNear(unscaled.GetBoneModelSpace(3).wa, cVector(4.5f, 0, 0), 1e-6f, "wrist");
    unscaled.FinaliseAndScale(1.0009f);
    ExpectNear(model2[5].wa, cVector(0, -1, 0), 1e-6f, "leg");
    unscaled.FinaliseAndScale(3.0f);
    ExpectNear(model2[5].wa, cVector(0, -3, 0), 1e-6f, "leg");
}

TEST(SkeletonAngles, RationalArcTangentOfTheCosine) {
    const float cosines[] = {0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 0.9f, 0.1f, -0.999f};
    for (float c : cosines) {
        EXPECT_NEAR(Skeleton::AngleFromCosine(c), std::acos(c), 2e-4f) << c;
    }
    EXPECT_EQ(Skeleton::AngleFromCosine(0.0f), 1.5707964f);
    EXPECT_EQ(Skeleton::AngleFromCosine(1.0f), 0.0f);
}

TEST_F(SkeletonTest, TwoBoneIKReachesStraightensAndKeepsASolvedChain) {
    // Exactly the full length away: the elbow lies on the line to the target and the wrist on it.
    SkeletonIKSetup full = Arm(cVector(1, 3.5f, 0));
    EXPECT_TRUE(mSkeleton->TwoBoneIK(full));
    ExpectNear(Position(2), cVector(1, 2, 0), 2e-4f, "elbow");
    ExpectNear(Position(3), cVector(1, 3.5f, 0), 4e-4f, "wrist");
    ExpectNear(Position(4), cVector(1, 4.0f, 0), 6e-4f, "finger follows");
    EXPECT_NEAR(Distance(Position(2), Position(1)), 2.0f, 1e-5f);

    // Out of reach: the chain points straight at the target.
    SkeletonIKSetup far = Arm(cVector(1, 0, -10));
    EXPECT_TRUE(mSkeleton->TwoBoneIK(far));
    ExpectNear(Position(2), cVector(1, 0, -2), 4e-4f, "elbow");
    ExpectNear(Position(3), cVector(1, 0, -3.5f), 6e-4f, "wrist");

    // Within reach, bend axis parallel to the target direction: the bend axis becomes (0, 1, 0), so
    // the elbow leaves the line along (0, 1, 0) x t = +x.
    SkeletonIKSetup bend = Arm(cVector(1, 0, 3), cVector(0, 0, 1));
    mSkeleton->SetBoneLocalSpace(1, Translation(1, 0, 0));
    mSkeleton->SetBoneLocalSpace(2, Translation(2, 0, 0));
    EXPECT_TRUE(mSkeleton->TwoBoneIK(bend));
    // x = (L1^2 + D^2 - L2^2) / 2D = 1.7916667, y = sqrt(L1^2 - x^2) = 0.8887803
    ExpectNear(Position(2), cVector(1.8887803f, 0, 1.7916667f), 5e-4f, "elbow");
    ExpectNear(Position(3), cVector(1, 0, 3), 8e-4f, "wrist");

    // A chain already at its solution changes nothing: both turns are below the threshold. (Bent in
    // the plane normal to its bend axis, so that the axis stays where it was.)
    SkeletonIKSetup bent = Arm(cVector(3, 2, 0), cVector(0, 0, 1));
    mSkeleton->SetBoneLocalSpace(1, Translation(1, 0, 0));
    mSkeleton->SetBoneLocalSpace(2, Translation(2, 0, 0));
    EXPECT_TRUE(mSkeleton->TwoBoneIK(bent));
    ExpectNear(Position(3), cVector(3, 2, 0), 8e-4f, "wrist");
    mSkeleton->ReevaluateAllBones();
    const std::vector<cMatrix> before(mModel.begin(), mModel.end());
    EXPECT_TRUE(mSkeleton->TwoBoneIK(bent));
    for (s32 bone = 0; bone < 6; ++bone) {
        EXPECT_EQ(std::memcmp(&mSkeleton->GetBoneModelSpace(bone), &before[static_cast<std::size_t>(bone)], sizeof(cMatrix)), 0)
            << bone;
    }
}

TEST_F(SkeletonTest, TwoBoneIKRefusesBadIndicesAndATargetAtTheRoot) {
    mSkeleton->ReevaluateAllBones();
    const std::vector<cMatrix> before(mModel.begin(), mModel.end());
    struct Case {
        const char* name;
        s16 fixed;
        s16 middle;
        s16 placed;
        cVector target;
    };
    const Case cases[] = {
        {"target at the root", 1, 2, 3, cVector(1, 0, 0)},
        {"target a hair from the root", 1, 2, 3, cVector(1.000001f, 0, 0)},
        {"no fixed bone", 255, 2, 3, cVector(1, 2, 0)},
        {"middle outside", 1, 6, 3, cVector(1, 2, 0)},
        {"negative end", 1, 2, -1, cVector(1, 2, 0)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SkeletonIKSetup setup = Arm(test.target);
        setup.m_FixedBoneIndex = test.fixed;
        setup.m_UnknownBoneIndex = test.middle;
        setup.m_PlacedBoneIndex = test.placed;
        EXPECT_FALSE(mSkeleton->TwoBoneIK(setup));
        for (s32 bone = 0; bone < 6; ++bone) {
            const cMatrix& now = mSkeleton->GetBoneModelSpace(bone);
            EXPECT_TRUE(std::isfinite(now.wa.x));
            EXPECT_EQ(std::memcmp(&now, &before[static_cast<std::size_t>(bone)], sizeof(cMatrix)), 0) << bone;
        }
    }
}

}  // namespace
