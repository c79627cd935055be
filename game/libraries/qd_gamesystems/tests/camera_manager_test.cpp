// The camera manager's shot table, the director's choice of shot and the screen projection.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/toolkits/time/Clocks.h"
#include "presentation/camera_system/CameraManager.h"

namespace {

class Shot : public CameraShotBase {
public:
    void EnterShot() override { ++mEntered; }
    void ExitShot() override { ++mExited; }
    int mEntered = 0;
    int mExited = 0;
};

class CameraManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        mCameras = std::make_unique<CameraManager>();
        mCameras->Initialise();
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        Morwel::Clocks::m_GameClock[0] = cTime(0);
    }
    void TearDown() override {
        Morwel::Clocks::m_GameClock[0] = cTime(0);
        mCameras.reset();
    }
    void Tick(s32 ms) { Morwel::Clocks::m_GameClock[0] += cTime::FromMilliseconds(ms); }

    std::unique_ptr<CameraManager> mCameras;
};

TEST_F(CameraManagerTest, ShotTableByName) {
    Shot a;
    Shot b;
    Shot twin;
    a.Init("Door", true);
    b.Init("Pod", true);
    twin.Init("Door", true);
    EXPECT_EQ(mCameras->m_NumActiveShots, 2);
    EXPECT_EQ(mCameras->GetShotByName("Door"), &a);
    EXPECT_EQ(mCameras->GetShotByName("door"), nullptr);
    EXPECT_EQ(mCameras->GetShotByName(nullptr), nullptr);
    EXPECT_EQ(mCameras->GetShotByID(1), &b);
    EXPECT_EQ(mCameras->GetShotByID(2), nullptr);
    // The refused twin takes nothing away when it goes.
    twin.DeInit();
    EXPECT_EQ(mCameras->GetShotByName("Door"), &a);
    a.DeInit();
    EXPECT_EQ(mCameras->GetShotByName("Door"), nullptr);
    EXPECT_EQ(mCameras->GetShotByID(0), &b);

    Shot many[CameraManager::kMaxShots];
    for (s32 i = 0; i < CameraManager::kMaxShots; ++i) {
        many[i].Init(("Shot" + std::to_string(i)).c_str(), true);
    }
    EXPECT_EQ(mCameras->m_NumActiveShots, CameraManager::kMaxShots);
    EXPECT_EQ(mCameras->GetShotByName("Shot127"), nullptr);
}

TEST_F(CameraManagerTest, DirectorReturnsToThePreviousShot) {
    Shot a;
    Shot b;
    a.Init("A", true);
    b.Init("B", true);
    a.m_State.m_Fov = 30.0f;
    b.m_State.m_Fov = 60.0f;
    CameraDirector* director = mCameras->GetDirector();
    director->ActivateShot("A", 2.0f, 15);
    Tick(5);
    director->ActivateShot("B", 2.0f, 15);
    EXPECT_EQ(a.mExited, 1);
    mCameras->Process();
    EXPECT_EQ(director->GetOutputState().m_Fov, 60.0f);
    director->DeactivateShot("B");
    EXPECT_EQ(director->GetCurrentShot(), &a);
    EXPECT_EQ(a.mEntered, 2);
    mCameras->Process();
    EXPECT_EQ(director->GetOutputState().m_Fov, 30.0f);
    director->ActivateShot("Nobody", 0.0f, 0);
    EXPECT_EQ(director->GetCurrentShot(), &a);
}

TEST_F(CameraManagerTest, ScreenCoordinatesOfTheCurrentView) {
    Shot shot;
    shot.Init("Eye", true);
    shot.m_State.m_Position = cVector(0.0f, 0.0f, 0.0f);
    shot.m_State.m_TargetPosition = cVector(0.0f, 0.0f, 10.0f);
    shot.m_State.m_Fov = 90.0f;
    mCameras->GetDirector()->ActivateShot("Eye", 0.0f, 0);
    mCameras->Process();
    cVector screen(9.0f, 9.0f, 9.0f, 9.0f);
    ASSERT_TRUE(mCameras->CalculateScreenCoordinates(cVector(1.0f, 1.0f, 2.0f), &screen, false));
    EXPECT_NEAR(screen.x, 0.5f, 1e-5f);
    EXPECT_NEAR(screen.y, 0.5f * mCameras->m_AspectRatio, 1e-5f);
    ASSERT_TRUE(mCameras->CalculateScreenCoordinates(cVector(0.0f, 0.0f, 4.0f), &screen, false));
    EXPECT_EQ(screen.x, 0.0f);
    // Behind the camera: false, the output untouched.
    EXPECT_FALSE(mCameras->CalculateScreenCoordinates(cVector(0.0f, 0.0f, -1.0f), &screen, false));
    EXPECT_EQ(screen.x, 0.0f);
    EXPECT_NEAR(mCameras->GetCameraLook().z, 1.0f, 1e-6f);
}

}  // namespace
