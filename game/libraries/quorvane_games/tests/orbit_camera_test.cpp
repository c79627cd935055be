// The orbit camera: pointer input, turning and tilting within limits, the speed ramp, smoothing,
// the floor and blends to a position.
#include <gtest/gtest.h>

#include <cmath>

#include "OrbitCamera.h"
#include "camera_fixture.h"
#include "qd_maths/maths_extension.h"

namespace {

float Yaw(const CameraShotState& state) { return std::atan2(state.m_ViewMatrix.za.x, state.m_ViewMatrix.za.z); }

class OrbitCameraTest : public CameraTest::CameraFixture {
protected:
    void SetUp() override {
        CameraFixture::SetUp();
        mCamera.Reset();
        mState.m_ViewMatrix.BuildIdentity();
        mState.m_UseViewMatrix = true;
    }

    // Level, looking along +z from the origin, at speed 3 (one still step).
    void Settle() {
        mCamera.Update(mState);
        ASSERT_EQ(mCamera.m_Speed, 3.0f);
    }

    // The turn of one pointer move of dx, dy from a settled camera; the cursor starts at (0, 0).
    CameraShotState Moved(s32 dx, s32 dy) {
        mCamera.Reset();
        mState.m_ViewMatrix.BuildIdentity();
        Settle();
        mCamera.UpdateWiiInput(dx, dy);
        CameraShotState state = mState;
        mCamera.Update(state);
        return state;
    }

    OrbitCamera mCamera;
    CameraShotState mState;
};

TEST(RationalAtan, IsTheGivenApproximation) {
    const float u = 0.5f;
    const float r = u * (1.0f + 0.43158f * u * u) / (1.0f + 0.764439f * u * u + 0.0583194f * u * u * u * u);
    EXPECT_EQ(RationalAtan(0.5f), r);
    EXPECT_EQ(RationalAtan(2.0f), 1.57079633f - r);
    EXPECT_EQ(RationalAtan(-2.0f), -1.57079633f + r);
    EXPECT_NE(RationalAtan(0.5f), std::atan(0.5f));
}

TEST_F(OrbitCameraTest, PointerSamplesAfterAGapOnlyStoreTheCursor) {
    // Straight after Reset the cursor is (0, 0).
    mCamera.UpdateWiiInput(10, 0);
    EXPECT_FLOAT_EQ(mCamera.m_InputX, -10.0f / 1024.0f * 10.0f);
    mCamera.UpdateWiiInput(-1, -1);
    EXPECT_EQ(mCamera.m_CursorX, -1.0f);
    mCamera.m_InputX = 0.0f;
    mCamera.UpdateWiiInput(300, 200);
    EXPECT_EQ(mCamera.m_InputX, 0.0f);
    EXPECT_EQ(mCamera.m_CursorX, 300.0f);
    mCamera.UpdateWiiInput(350, 200);
    EXPECT_FLOAT_EQ(mCamera.m_InputX, -50.0f / 1024.0f * 10.0f);
    EXPECT_EQ(mCamera.m_LastInputX, mCamera.m_InputX);
    EXPECT_EQ(mCamera.m_InputY, 0.0f);
}

TEST_F(OrbitCameraTest, FullRateFrom73And55PixelsSaturatingAt103And77) {
    const float full = Yaw(Moved(73, 0));
    EXPECT_NE(full, 0.0f);
    EXPECT_LT(std::fabs(Yaw(Moved(72, 0))), std::fabs(full));
    for (s32 dx : {80, 102, 103, 300}) {
        EXPECT_FLOAT_EQ(Yaw(Moved(dx, 0)), full) << dx;
    }
    Moved(102, 0);
    EXPECT_GT(mCamera.m_LastInputX, -1.0f);
    Moved(103, 0);
    EXPECT_EQ(mCamera.m_LastInputX, -1.0f);

    // Down the screen tilts down.
    const float tilt = Moved(0, 55).m_ViewMatrix.za.y;
    EXPECT_LT(tilt, 0.0f);
    EXPECT_GT(Moved(0, 54).m_ViewMatrix.za.y, tilt);
    EXPECT_FLOAT_EQ(Moved(0, 77).m_ViewMatrix.za.y, tilt);
    Moved(0, 76);
    EXPECT_GT(mCamera.m_LastInputY, -1.0f);
    Moved(0, 77);
    EXPECT_EQ(mCamera.m_LastInputY, -1.0f);
}

TEST_F(OrbitCameraTest, HeldMovementRampsTheSpeedAndAStillStepResetsIt) {
    Settle();
    s32 x = 0;
    for (int step = 1; step <= 20; ++step) {
        x += 20;
        mCamera.UpdateWiiInput(x, 0);
        mCamera.Update(mState);
        EXPECT_NEAR(mCamera.m_Speed, std::fmin(3.0f + 0.1f * step, 4.5f), 1e-4f) << step;
    }
    EXPECT_EQ(mCamera.m_Speed, 4.5f);
    // No new input: no turn, and the speed drops back.
    const float yaw = Yaw(mState);
    mCamera.Update(mState);
    EXPECT_EQ(Yaw(mState), yaw);
    EXPECT_EQ(mCamera.m_Speed, 3.0f);
}

TEST_F(OrbitCameraTest, TiltStopsInsideTheFloorAndIsRefusedBeyondIt) {
    mCamera.m_MaxY = 0.1f;  // the forward axis may not point lower than -0.1
    Settle();
    mCamera.m_InputY = -0.6f;
    mCamera.Update(mState);
    EXPECT_LT(mState.m_ViewMatrix.za.y, 0.0f);
    EXPECT_GT(mState.m_ViewMatrix.za.y, -0.1f);
    EXPECT_NEAR(mCamera.m_Speed, 3.1f, 1e-6f);

    // Already looking down past the floor: tilting further down changes nothing.
    mCamera.Reset();
    mCamera.m_MaxY = 0.1f;
    LookAt(cVector(0.0f, 0.0f, 0.0f), cVector(0.0f, -0.5f, 0.8660254f), cVector(0.0f, 1.0f, 0.0f), mState.m_ViewMatrix);
    mCamera.Update(mState);
    const cVector forward = mState.m_ViewMatrix.za;
    mCamera.m_InputY = -0.6f;
    mCamera.Update(mState);
    EXPECT_NEAR(mState.m_ViewMatrix.za.y, forward.y, 1e-6f);
    EXPECT_EQ(mCamera.m_Speed, 3.0f);
}

TEST_F(OrbitCameraTest, WithoutATargetItOrbitsThePointAhead) {
    Settle();
    EXPECT_NEAR(mCamera.m_LookAtPosition.z, 70.0f, 1e-4f);
    mCamera.m_InputX = 0.5f;
    mCamera.Update(mState);
    const cVector centre(0.0f, 0.0f, 70.0f);
    EXPECT_NEAR(mCamera.m_LookAtPosition.z, 70.0f, 1e-4f);
    EXPECT_NEAR((mCamera.m_Position - centre).Length(), 70.0f, 1e-3f);
    EXPECT_NE(mCamera.m_Position.x, 0.0f);
    EXPECT_EQ(mState.m_ViewMatrix.wa.x, mCamera.m_Position.x);
}

TEST_F(OrbitCameraTest, FollowsItsTargetSmoothlyAboveTheFloor) {
    CameraTest::ShotEntity* target = Shot("Chip", cVector(10.0f, 0.0f, 0.0f), 0.0f);
    mCamera.m_Target = target;
    mCamera.m_MinHeight = 5.0f;
    mCamera.Update(mState);
    // 5% of the way from the last look point (the origin) to the target.
    EXPECT_NEAR(mCamera.m_LookAtPosition.x, 0.5f, 1e-5f);
    EXPECT_EQ(mCamera.m_Position.y, 5.0f);
    mCamera.Update(mState);
    EXPECT_NEAR(mCamera.m_LookAtPosition.x, 0.5f + 0.05f * 9.5f, 1e-5f);

    // A spine with both ends at one height leaves the centre as found.
    mCamera.m_bUsingSpineCamera = true;
    mCamera.m_SpineCamStart = cVector(0.0f, 1.0f, 0.0f);
    mCamera.m_SpineCamEnd = cVector(0.0f, 1.0f, 10.0f);
    const float before = mCamera.m_LookAtPosition.x;
    mCamera.Update(mState);
    EXPECT_NEAR(mCamera.m_LookAtPosition.x, before + 0.05f * (10.0f - before), 1e-5f);
    EXPECT_TRUE(std::isfinite(mState.m_ViewMatrix.za.x));
}

TEST_F(OrbitCameraTest, BlendToAPositionIgnoresThePointerAndEndsWithinAUnit) {
    Settle();
    mCamera.m_bBlendToTargetPosition = true;
    mCamera.m_PositionTarget = cVector(0.0f, 0.0f, 40.0f);
    mCamera.SetOrbitDistance(20.0f);
    // Moved onto the line from the origin, 20 away.
    EXPECT_NEAR(mCamera.m_PositionTarget.z, 20.0f, 1e-5f);
    int steps = 0;
    while (mCamera.m_bBlendToTargetPosition && steps < 1000) {
        mCamera.m_InputX = 1.0f;
        mCamera.m_InputY = 1.0f;
        mCamera.Update(mState);
        EXPECT_EQ(Yaw(mState), 0.0f);
        EXPECT_EQ(mState.m_ViewMatrix.za.y, 0.0f);
        ++steps;
    }
    EXPECT_FALSE(mCamera.m_bBlendToTargetPosition);
    EXPECT_LT((mCamera.m_Position - mCamera.m_PositionTarget).SquaredLength(), 1.0f);
}

}  // namespace
