// The shared rail camera: blends between shots, transition animations, rail springs and the lens.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "DPR/GameShowManager.h"
#include "OrbitCamera.h"
#include "QuorvaneRailCamera.h"
#include "camera_fixture.h"
#include "framework/core/commandline/CommandLine.h"
#include "qd_maths/maths_extension.h"

namespace {

using CameraTest::PathAlongX;
using CameraTest::Placement;

constexpr float kPi = 3.14159265f;

// Two shots that differ in place, angle and lens give a blend a different expected value at each
// weight. Tests reach the camera's state through Step and View.
class RailCameraTest : public CameraTest::CameraFixture {
protected:
    // Shot takes a name, a position, an angle and the lens in degrees. A and B lie 10 units apart
    // along x, a quarter turn and 40 degrees of lens apart, so a weight w should give x = 10w and
    // a lens of 40 + 40w.
    void SetUp() override {
        CameraFixture::SetUp();
        mShotA = Shot("A", cVector(0.0f, 2.0f, 0.0f), 0.0f, 40.0f);
        mShotB = Shot("B", cVector(10.0f, 2.0f, 0.0f), kPi / 2, 80.0f);
        mRail = std::make_unique<QuorvaneRailCamera>();
    }
    void TearDown() override {
        // The camera goes before the base fixture it works on is torn down. The game show flag is
        // global and would otherwise change the lens in later tests.
        mRail.reset();
        gGameShowManager.SetActive(false);
        CameraFixture::TearDown();
    }

    // One logic step of 40 ms.
    void Step(s32 ms = kStepMs) {
        // Time moves first, so the update sees the step it is meant to cover.
        Advance(ms);
        mRail->SimUpdate();
    }
    const cMatrix& View() const { return mRail->m_State.m_ViewMatrix; }

    // Compares a view with the placement a shot was authored with. The x and z axes are expected
    // negated and the y axis and position unchanged, which is a half turn about y: an authored z
    // axis of (0, 0, 1) must appear as (0, 0, -1). The w components are not compared.
    static void ExpectView(const cMatrix& view, const cMatrix& authored) {
        // Indexing the rows from xa relies on xa, ya, za and wa following one another in cMatrix.
        const cVector* got = &view.xa;
        const cVector* want = &authored.xa;
        const float sign[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(got[row].x, sign[row] * want[row].x, 1e-4f) << "row " << row;
            EXPECT_NEAR(got[row].y, sign[row] * want[row].y, 1e-4f) << "row " << row;
            EXPECT_NEAR(got[row].z, sign[row] * want[row].z, 1e-4f) << "row " << row;
        }
    }

    // Kept so that a test can alter a shot's rail settings before Init takes them.
    CameraTest::ShotEntity* mShotA = nullptr;
    CameraTest::ShotEntity* mShotB = nullptr;
    std::unique_ptr<QuorvaneRailCamera> mRail;
};

TEST_F(RailCameraTest, FirstChangeIsLinearLaterOnesCosineAndZeroTimeCuts) {
    // The empty name starts the camera without a shot, so the change to A counts as the first.
    mRail->Init(nullptr, "");
    mRail->ChangeCamera("A", 2.0f);
    EXPECT_EQ(mRail->m_Blending, QuorvaneRailCamera::e_LINEAR);
    mRail->ChangeCamera("B", 2.0f);
    EXPECT_EQ(mRail->m_Blending, QuorvaneRailCamera::e_COSINE);

    // A zero time returns to linear although this is a later change. The weight is 1 before any
    // time has passed, so the next step lands on A at once.
    mRail->ChangeCamera("A", 0.0f);
    EXPECT_EQ(mRail->m_Blending, QuorvaneRailCamera::e_LINEAR);
    EXPECT_EQ(mRail->CalculateBlendWeight(), 1.0f);
    Step();
    ExpectView(View(), mShotA->mPosition);
    EXPECT_TRUE(mRail->m_State.m_UseViewMatrix);
    EXPECT_EQ(mRail->m_Blending, QuorvaneRailCamera::e_NONE);
    EXPECT_EQ(mRail->GetAmountOfTransitionPlayed(), 1.0f);
    // Its own shot, for the director.
    EXPECT_EQ(mCameras->GetShotByName("quorvanecam"), mRail.get());
}

TEST_F(RailCameraTest, CosineBlendSlerpsTheViewAndTheLens) {
    mRail->Init(nullptr, "A");
    // Init takes the shot's lens itself; no step has run yet.
    EXPECT_EQ(mRail->m_State.m_Fov, 40.0f);
    Step();
    mRail->ChangeCamera("B", 2.0f);
    Step(500);
    // 500 of 2000 ms is t = 0.25, and 1 - (1 + cos(pi/4)) / 2 is about 0.146. The view should
    // stand at x = 1.46 with a lens of 45.9, while the amount played stays the plain time fraction
    // 0.25.
    const float quarter = 1.0f - (1.0f + std::cos(kPi * 0.25f)) * 0.5f;
    EXPECT_NEAR(mRail->CalculateBlendWeight(), quarter, 1e-5f);
    EXPECT_NEAR(quarter, 0.1464466f, 1e-6f);
    EXPECT_NEAR(mRail->GetAmountOfTransitionPlayed(), 0.25f, 1e-6f);
    EXPECT_NEAR(View().wa.x, 10.0f * quarter, 1e-4f);
    EXPECT_NEAR(mRail->m_State.m_Fov, 40.0f + 40.0f * quarter, 1e-3f);
    EXPECT_NEAR(mRail->m_PositionActual.x, View().wa.x, 1e-6f);

    Step(500);
    EXPECT_NEAR(mRail->CalculateBlendWeight(), 0.5f, 1e-6f);
    // At half time the weight is 0.5, so the position is the mean of both shots and the angle is
    // half of the quarter turn.
    ExpectView(View(), Placement(cVector(5.0f, 2.0f, 0.0f), kPi / 4));
    EXPECT_NEAR(mRail->m_State.m_Fov, 60.0f, 1e-3f);

    // 500 + 500 + 1000 ms uses up the two seconds exactly, and the step that gets there also
    // clears the blend mode.
    Step(1000);
    ExpectView(View(), mShotB->mPosition);
    EXPECT_EQ(mRail->m_Blending, QuorvaneRailCamera::e_NONE);

    // An inactive camera reports its transition as played, so the shell does not wait for it.
    mRail->ChangeCamera("A", 2.0f);
    EXPECT_LT(mRail->GetAmountOfTransitionPlayed(), 1.0f);
    mRail->mActive = false;
    EXPECT_EQ(mRail->GetAmountOfTransitionPlayed(), 1.0f);
}

TEST_F(RailCameraTest, UnknownShotChangesNothing) {
    // Distinctive spring values reveal whether the unknown name disturbs what was taken from A.
    mShotA->mRail.mLookSpringStiffness = 12.0f;
    mShotA->mRail.mPositionSpringStiffness = 34.0f;
    mRail->Init(nullptr, "A");
    Step();
    const cMatrix view = View();
    mRail->ChangeCamera("Nowhere", 1.0f);
    // 30 steps of 40 ms make 1.2 s, so the one-second change is watched both while it would run
    // and after its end.
    for (int i = 0; i < 30; ++i) {
        Step();
    }
    // The comparison is bit for bit, so even the rounding of a blend from A to itself would fail
    // it.
    EXPECT_EQ(std::memcmp(&View(), &view, sizeof view), 0);
    EXPECT_EQ(mRail->m_State.m_Fov, 40.0f);
    EXPECT_EQ(mRail->m_LookAtSpring.responsiveness, 12.0f);
    EXPECT_EQ(mRail->m_PositionSpring.responsiveness, 34.0f);
    mRail->ChangeCamera("B", 0.0f);
    Step();
    ExpectView(View(), mShotB->mPosition);
}

TEST_F(RailCameraTest, LongShotNamesKeepTheirTerminator) {
    mRail->Init(nullptr, "A");
    // 200 characters are cut to the first 127, which leaves one byte of a 128-byte buffer for the
    // terminator that strlen depends on.
    const std::string name(200, 'n');
    mRail->ChangeCamera(name.c_str(), 1.0f);
    EXPECT_EQ(std::strlen(mRail->GetActiveCamName()), 127u);
    EXPECT_EQ(std::string(mRail->GetActiveCamName()), name.substr(0, 127));
}

TEST_F(RailCameraTest, RailStepFollowsTheSprings) {
    // The two stiffnesses differ so that exchanged springs would show.
    mShotA->mRail.mPositionSpringStiffness = 100.0f;
    mShotA->mRail.mLookSpringStiffness = 50.0f;
    mShotA->mRail.mOffset = cVector(0.0f, 0.5f, 0.0f);
    mRail->Init(nullptr, "A");
    Step();
    mRail->EnableRailCam(true);
    ASSERT_EQ(mRail->m_CameraType, QuorvaneRailCamera::e_CAM_TYPE_RAIL);
    // Taken from the view: A's position, and 100 units along its viewing axis (-z in the world).
    EXPECT_NEAR(mRail->m_PositionActual.y, 2.0f, 1e-5f);
    EXPECT_NEAR(mRail->m_LookAtActual.z, -100.0f, 1e-4f);
    mRail->SetPositionTarget(cVector(10.0f, 2.0f, 0.0f));
    mRail->SetLookTarget(cVector(10.0f, 2.0f, 50.0f));
    Step();
    // dt = 1 - 0.96 = 0.04: each moves 0.5 * k * 0.04^2 of the way (0.08 and 0.04), the look then
    // takes the offset.
    EXPECT_NEAR(mRail->m_PositionActual.x, 0.8f, 1e-4f);
    // Start and target share y = 2, so the spring adds nothing here, and the offset of 0.5 appears
    // in the look point only.
    EXPECT_NEAR(mRail->m_PositionActual.y, 2.0f, 1e-5f);
    EXPECT_NEAR(mRail->m_LookAtActual.x, 0.4f, 1e-4f);
    EXPECT_NEAR(mRail->m_LookAtActual.y, 2.5f, 1e-5f);
    // From -100 towards 50 is 150 units, and 0.04 of that is 6.
    EXPECT_NEAR(mRail->m_LookAtActual.z, -94.0f, 1e-3f);
    const cVector look = Normalised(mRail->m_LookAtActual - mRail->m_PositionActual);
    EXPECT_NEAR(View().za.x, look.x, 1e-5f);
    EXPECT_NEAR(View().za.y, look.y, 1e-5f);
    EXPECT_NEAR(View().za.z, look.z, 1e-5f);
    EXPECT_NEAR(View().wa.x, 0.8f, 1e-4f);
    // No change was requested in this test, yet the remaining time reads one second and not zero.
    EXPECT_NEAR(mRail->RemainingBlendSeconds(), 1.0f, 1e-6f);

    // Orbit mode hands the shot state to the orbit camera.
    mRail->SetType(QuorvaneRailCamera::e_CAM_TYPE_ORBIT);
    EXPECT_EQ(mRail->m_CameraType, QuorvaneRailCamera::e_CAM_TYPE_ORBIT);
    Step();
    EXPECT_NEAR(View().wa.x, gOrbitCamera.m_Position.x, 1e-5f);
}

TEST_F(RailCameraTest, TransitionAnimationPlaysAndExtendsKeepingItsTime) {
    // The pairs are time and x. The last second covers 2 units, and that closing speed decides the
    // length of the extension below.
    LoadAnim("A_To_B", PathAlongX({{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}, {3.0f, 4.0f}}));
    mRail->Init(nullptr, "A");
    Step();
    // The animation named after the two shots is used, and its own length replaces the five
    // seconds asked for.
    mRail->ChangeCamera("B", 5.0f);
    ASSERT_EQ(mRail->m_Blending, QuorvaneRailCamera::e_ANIM);
    // The view is on the path's first key: no link, the authored three seconds.
    EXPECT_EQ(mRail->m_AnimPlayer.m_LinkingAnimPlayer.GetAnimDuration(), 0.0f);
    EXPECT_EQ(mRail->m_CameraBlendDuration, 3.0f);
    Step(1000);
    EXPECT_NEAR(View().wa.x, 1.0f, 1e-4f);
    EXPECT_NEAR(View().wa.y, 2.0f, 1e-4f);

    cMatrix destination;
    destination.BuildIdentity();
    destination.wa = cVector(8.0f, 2.0f, 0.0f, 1.0f);
    mRail->ExtendAnim(destination);
    const float outro = mRail->m_AnimPlayer.m_OutroAnimPlayer.GetAnimDuration();
    // The outro covers the distance left at the closing speed of 2 units per second: (8 - 3.98) /
    // 2 = 2.01 s. At that speed 3.98 lies 0.01 s before the last key.
    EXPECT_NEAR(outro, (8.0f - 3.98f) / 2.0f, 0.01f);
    EXPECT_NEAR(mRail->m_CameraBlendDuration, 3.0f + outro, 1e-5f);
    // The second already played still counts, so about 4.01 of the 5.01 s remain.
    EXPECT_NEAR(mRail->RemainingBlendSeconds(), 2.0f + outro, 0.0011f);

    // In the game show the lens follows the animation's focal length (35 mm).
    gGameShowManager.SetActive(true);
    Step();
    // Using the same RationalAtan allows a comparison within float rounding; the check against
    // 54.43 then ties the formula to a fixed number of degrees.
    const float fov = 2.0f * RationalAtan(0.7085f / (0.03937f * 35.0f)) * 57.2958f;
    EXPECT_FLOAT_EQ(mRail->m_State.m_Fov, fov);
    EXPECT_NEAR(fov, 54.43f, 0.05f);

    // This passes the end of the extended blend, so the view rests on the new destination at x = 8
    // and not on the path's last key at 4.
    Step(5000);
    EXPECT_EQ(mRail->m_Blending, QuorvaneRailCamera::e_NONE);
    EXPECT_NEAR(View().wa.x, 8.0f, 1e-3f);
}

TEST_F(RailCameraTest, FastcamEndsEveryBlendInTheStepItStarts) {
    // Only the way from B to A has an animation, so the first change below is a timed blend and
    // the second an animated one.
    LoadAnim("B_To_A", PathAlongX({{0.0f, 10.0f}, {1.0f, 5.0f}, {2.0f, 0.0f}}));
    std::string program = "quorvane";
    std::string option = "-fastcam";
    char* argv[] = {program.data(), option.data()};
    Morwel::Framework::CommandLine::GetSingleton().Parse(2, argv);
    mRail->Init(nullptr, "A");
    Step();
    mRail->ChangeCamera("B", 2.0f);
    Step();
    ExpectView(View(), mShotB->mPosition);
    EXPECT_EQ(mRail->m_Blending, QuorvaneRailCamera::e_NONE);
    mRail->ChangeCamera("A", 2.0f);
    ASSERT_EQ(mRail->m_Blending, QuorvaneRailCamera::e_ANIM);
    Step();
    EXPECT_EQ(mRail->m_Blending, QuorvaneRailCamera::e_NONE);
    EXPECT_NEAR(View().wa.x, 0.0f, 1e-4f);
    // The command line is a singleton; parsing an empty list keeps the option from reaching later
    // tests.
    Morwel::Framework::CommandLine::GetSingleton().Parse(0, nullptr);
}

}  // namespace
