// The foot tilt onto sloped ground, and the state's reset values.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/FootPlacement.h"

namespace {

cMatrix Foot() {
    // Turned about the vertical by 0.7 radians, standing at (1, 2, 3).
    cMatrix foot;
    foot.BuildRotateY(0.7f);
    foot.wa = cVector(1.0f, 2.0f, 3.0f, 1.0f);
    return foot;
}

void ExpectMatrixNear(const cMatrix& actual, const cMatrix& expected) {
    const cVector* a[] = {&actual.xa, &actual.ya, &actual.za, &actual.wa};
    const cVector* e[] = {&expected.xa, &expected.ya, &expected.za, &expected.wa};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_NEAR(a[row]->x, e[row]->x, 1e-5f);
        EXPECT_NEAR(a[row]->y, e[row]->y, 1e-5f);
        EXPECT_NEAR(a[row]->z, e[row]->z, 1e-5f);
        EXPECT_NEAR(a[row]->w, e[row]->w, 1e-5f);
    }
}

// Ground that leaves the foot as it is: flat ground at full gain, any ground at gain 0, and walls or
// overhangs (n.y <= 0).
TEST(FootPlacement, GroundThatLeavesTheFootUntilted) {
    struct Case {
        const char* name;
        cVector normal;
        float gain;
    } cases[] = {
        {"flat", cVector(0.0f, 1.0f, 0.0f, 0.0f), 1.0f},
        {"gain 0 on a slope", cVector(0.5f, 0.5f, 0.2f, 0.0f), 0.0f},
        {"wall", cVector(1.0f, 0.0f, 0.0f, 0.0f), 1.0f},
        {"overhang", cVector(0.3f, -0.8f, 0.2f, 0.0f), 1.0f},
        {"upside down", cVector(0.0f, -1.0f, 0.0f, 0.0f), 1.0f},
    };
    FootPlacement placement;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        cMatrix out;
        placement.FixOrientation(out, test.normal, Foot(), test.gain, nullptr);
        ExpectMatrixNear(out, Foot());
    }
}

// A flat foot tilted onto the ground has its up axis along the ground normal; steep sideways slopes
// are limited to a gradient of 0.577 (about 30 degrees).
TEST(FootPlacement, TheUpAxisFollowsTheClampedNormal) {
    struct Case {
        const char* name;
        cVector normal;
        cVector up;
    } cases[] = {
        // (0.5, 0.5, 0) / 0.5 = (1, 1, 0), clamped to (0.577, 1, 0), normalised.
        {"steep sideways", cVector(0.5f, 0.5f, 0.0f, 0.0f),
         cVector(0.577f / std::sqrt(1.0f + 0.577f * 0.577f), 1.0f / std::sqrt(1.0f + 0.577f * 0.577f), 0.0f, 0.0f)},
        // Forwards the limit is 1.737: a gradient of 1.5 stays.
        {"steep forwards", cVector(0.0f, 0.4f, 0.6f, 0.0f),
         cVector(0.0f, 1.0f / std::sqrt(1.0f + 2.25f), 1.5f / std::sqrt(1.0f + 2.25f), 0.0f)},
        // n.y of 0.9 or more is used unchanged: tilted by arccos(0.95).
        {"gentle", cVector(0.3f, 0.95f, 0.0f, 0.0f), cVector(std::sqrt(1.0f - 0.95f * 0.95f), 0.95f, 0.0f, 0.0f)},
    };
    FootPlacement placement;
    cMatrix flat;
    flat.BuildIdentity();
    flat.wa = cVector(4.0f, 5.0f, 6.0f, 1.0f);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        cMatrix out;
        placement.FixOrientation(out, test.normal, flat, 1.0f, nullptr);
        EXPECT_NEAR(out.ya.x, test.up.x, 1e-4f);
        EXPECT_NEAR(out.ya.y, test.up.y, 1e-4f);
        EXPECT_NEAR(out.ya.z, test.up.z, 1e-4f);
        // Still a rotation, at the foot's own position.
        EXPECT_NEAR(out.xa % out.ya, 0.0f, 1e-5f);
        EXPECT_NEAR(out.xa % out.xa, 1.0f, 1e-5f);
        EXPECT_EQ(out.wa.x, 4.0f);
        EXPECT_EQ(out.wa.y, 5.0f);
        EXPECT_EQ(out.wa.z, 6.0f);
        EXPECT_EQ(out.wa.w, 1.0f);
    }
}

// A turned foot keeps its heading on a slope: its own rotation, then the world's tilt.
TEST(FootPlacement, ATurnedFootTiltsAndKeepsItsHeading) {
    FootPlacement placement;
    cMatrix out;
    placement.FixOrientation(out, cVector(0.0f, 0.4f, 0.6f, 0.0f), Foot(), 1.0f, nullptr);
    cMatrix flat;
    flat.BuildIdentity();
    cMatrix tilted;
    placement.FixOrientation(tilted, cVector(0.0f, 0.4f, 0.6f, 0.0f), flat, 1.0f, nullptr);
    cMatrix turn = Foot();
    turn.wa = cVector(0.0f, 0.0f, 0.0f, 1.0f);
    cMatrix expected;
    expected.Mul(turn, tilted);
    expected.wa = Foot().wa;
    ExpectMatrixNear(out, expected);
}

TEST(FootPlacement, InitCopiesTheSetUpAndResets) {
    FootPlacement placement;
    placement.m_DampedGain = 0.7f;
    placement.m_PreviousWSGroundY = 3.0f;
    placement.m_PreviousWSGroundNormal = cVector(1.0f, 0.0f, 0.0f, 1.0f);
    placement.m_PreviousFootDisplacement = 2.0f;
    placement.m_LockedFootPositionValid = placement.m_PreviousRayCastValid = true;
    placement.m_PreviousLockedFootPositionValid = placement.m_LockedLastFrame = true;
    placement.m_ReleaseGain = 0.25f;
    placement.m_FootPositionForLockingWS = cVector(1.0f, 2.0f, 3.0f, 4.0f);
    placement.m_Foot2dLeftDirnForLockingWS = cVector(1.0f, 0.0f, 0.0f, 0.0f);
    placement.m_FootLockDampValue = 0.5f;
    FootPlacement::SetupInfo setup;
    setup.m_ToeIx = 12;
    setup.m_TwoBoneIkSetup.m_PlacedBoneIndex = 9;
    setup.m_AnkleHeightMax = 0.3f;
    placement.Init(setup);
    EXPECT_EQ(placement.m_SetupInfo.m_ToeIx, 12);
    EXPECT_EQ(placement.m_SetupInfo.m_TwoBoneIkSetup.m_PlacedBoneIndex, 9);
    EXPECT_EQ(placement.m_SetupInfo.m_AnkleHeightMax, 0.3f);
    EXPECT_EQ(placement.m_DampedGain, 0.0f);
    EXPECT_EQ(placement.m_PreviousWSGroundY, 0.0f);
    EXPECT_EQ(placement.m_PreviousWSGroundNormal.x, 0.0f);
    EXPECT_EQ(placement.m_PreviousWSGroundNormal.y, 1.0f);
    EXPECT_EQ(placement.m_PreviousWSGroundNormal.w, 0.0f);
    EXPECT_EQ(placement.m_PreviousFootDisplacement, 0.0f);
    EXPECT_FALSE(placement.m_LockedFootPositionValid || placement.m_PreviousRayCastValid ||
                 placement.m_PreviousLockedFootPositionValid || placement.m_LockedLastFrame);
    EXPECT_EQ(placement.m_ReleaseGain, 1.0f);
    EXPECT_EQ(placement.m_FootPositionForLockingWS.x, 0.0f);
    EXPECT_EQ(placement.m_FootPositionForLockingWS.w, 0.0f);
    EXPECT_EQ(placement.m_Foot2dLeftDirnForLockingWS.x, 0.0f);
    EXPECT_EQ(placement.m_FootLockDampValue, 0.0f);
}

}  // namespace
