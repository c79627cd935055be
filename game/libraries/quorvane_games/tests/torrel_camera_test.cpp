// The block-tower game's cameras and its mascot: zooming in on a pointed block and out again, the
// placement camera, the topple shots, the camera cursor; the mascot hiding from the camera, knocked off
// the table and frightened off it. In the physics world of the tower tests, at 25 steps a second.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Games/Torrel/Torrel.h"
#include "Krumple/KRP.h"
#include "OrbitCamera.h"
#include "framework/toolkits/time/Clocks.h"
#include "torrel_world_fixture.h"

namespace {

constexpr s32 kCameraStepMs = 40;

class TorrelCameraTest : public TorrelTest::TorrelWorldTest {
protected:
    void SetUp() override {
        TorrelWorldTest::SetUp();
        Build();
        gOrbitCamera.Reset();
        gOrbitCamera.m_OrbitDistance = 40.0f;
        game->m_CameraState = eNormal;
        game->m_TargetCameraDistance = 40.0f;
        game->m_CurrentPlayerID = 0;
    }
    void TearDown() override {
        gOrbitCamera.Reset();
        TorrelWorldTest::TearDown();
    }
    // One camera update, then the clock moves on a step.
    void Frame(int frames = 1) {
        for (int n = 0; n < frames; ++n) {
            game->UpdateCamera();
            Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(Morwel::Clocks::m_GameClock[0].Milliseconds() + kCameraStepMs);
        }
    }
    // The pointer resting on `block` as the pointing code leaves it: current, with the 0.5 s rest timer.
    void Rest(TorrelBlock* block) {
        game->m_pCurrentBlock = block;
        game->m_HighlightTimer.CountDownSeconds(0.5f);
    }
};

TEST_F(TorrelCameraTest, RestingHalfASecondZoomsInAndAnotherBlockIsFollowed) {
    TorrelBlock& first = At(8, 0);
    TorrelBlock& second = At(9, 1);
    Rest(&first);
    Frame(12);  // 0.48 s
    EXPECT_EQ(game->m_CameraState, eNormal);
    Frame(2);
    ASSERT_EQ(game->m_CameraState, eZoomingIn);
    EXPECT_EQ(game->m_TargetCameraDistance, game->m_ZoomedInCameraDistance);
    EXPECT_EQ(gOrbitCamera.m_Target, first.GetHybrid());
    // Each step leaves 94 % of the way: 40 to 20 gives 38.8 first.
    Frame();
    EXPECT_NEAR(gOrbitCamera.m_OrbitDistance, 38.8f, 1e-4f);
    game->m_pCurrentBlock = &second;
    Frame();
    EXPECT_EQ(gOrbitCamera.m_Target, second.GetHybrid()) << "the zoom follows the pointer to another block";
    EXPECT_EQ(gOrbitCamera.m_OldTarget, first.GetHybrid());
    Frame(60);
    EXPECT_EQ(game->m_CameraState, eZoomedIn);
}

TEST_F(TorrelCameraTest, LettingGoWaitsAQuarterSecondBeforeZoomingOutAndATouchCancels) {
    game->m_CameraState = eZoomedIn;
    game->m_pCurrentBlock = nullptr;
    Frame();
    ASSERT_EQ(game->m_CameraState, eZoomedInWaiting);
    Frame(3);
    game->m_pCurrentBlock = &At(5, 1);  // the pointer finds a block again within the wait
    Frame();
    EXPECT_EQ(game->m_CameraState, eZoomedIn);
    game->m_pCurrentBlock = nullptr;
    Frame();  // waiting again, from the start
    Frame(6);  // 0.24 s
    EXPECT_EQ(game->m_CameraState, eZoomedInWaiting);
    Frame();
    EXPECT_EQ(game->m_CameraState, eZoomingOut) << "0.28 s";
    EXPECT_EQ(game->m_TargetCameraDistance, 40.0f);
    EXPECT_EQ(gOrbitCamera.m_Target, game->m_TorrelTower.GetpHybrid());
}

TEST_F(TorrelCameraTest, NoZoomInForTwoSecondsAfterAPlacement) {
    game->m_DontZoomInTimer.CountDownSeconds(2.0f);
    for (int frame = 0; frame < 48; ++frame) {  // 1.92 s of resting
        if (game->m_HighlightTimer.m_State == GameTimer::STATE_STOPPED) {
            Rest(&At(6, 0));
        }
        Frame();
        ASSERT_EQ(game->m_CameraState, eNormal) << "frame " << frame;
    }
    Rest(&At(6, 0));
    Frame(14);
    EXPECT_EQ(game->m_CameraState, eZoomingIn);
}

TEST_F(TorrelCameraTest, ThePlacementCameraLooksDownFromAboveAndLeavingItReturnsToTheTower) {
    Hybrid* block = At(10, 1).GetHybrid();
    gOrbitCamera.m_OrbitDistance = 20.0f;
    game->GotoBlockPlacementCamera(block);
    EXPECT_EQ(game->m_CameraState, eBlockPlacement);
    EXPECT_TRUE(gOrbitCamera.m_bBlendToTargetPosition);
    const cVector offset = gOrbitCamera.m_PositionTarget - block->mPosition.wa;
    EXPECT_NEAR(std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z), 20.0f, 1e-3f);
    EXPECT_NEAR(offset.y, 20.0f * std::sin(3.14159265f / 12.0f), 1e-3f) << "15 degrees above";
    // The camera button backs the view off to 40 while it is held.
    game->m_Players[0].m_Input.aButtons[aInputMappings[11]].Set(true, true);
    Frame();
    EXPECT_EQ(game->m_CameraState, eBlockPlacementZoomingOut);
    EXPECT_EQ(game->m_TargetCameraDistance, 40.0f);
    game->m_Players[0].m_Input.aButtons[aInputMappings[11]].Set(false, true);
    Frame();
    EXPECT_EQ(game->m_CameraState, eBlockPlacement);
    EXPECT_EQ(game->m_TargetCameraDistance, 20.0f);
    game->m_bBlockPlacementCamera = false;
    Frame();
    EXPECT_EQ(game->m_CameraState, eZoomingOut);
    EXPECT_EQ(gOrbitCamera.m_Target, game->m_TorrelTower.GetpHybrid());
}

TEST_F(TorrelCameraTest, FewFallingBlocksTakeTheSmallShotAndManyTowardsTheMascotHisShot) {
    TorrelBlock& falling = At(12, 0);
    game->m_pFallingBlock = &falling;
    for (s32 count : {1, 2}) {
        game->m_FallingBlockCount = count;
        game->m_CameraState = eNormal;
        game->DetermineToppleCam();
        EXPECT_EQ(game->m_CameraState, eZoomingOut) << count;
        EXPECT_TRUE(game->m_bCameraZoominBlocked);
        EXPECT_EQ(gOrbitCamera.m_Target, falling.GetHybrid());
    }
    // The mascot stands along +x from the tower; the block flies within 30 degrees of him, then not.
    TorrelTest::TowerPiece* mascot = MakePiece("Krumple", cVector(1.0f, 1.0f, 1.0f, 0.0f), true, [] {
        cMatrix m;
        m.BuildIdentity();
        m.wa = cVector(14.0f, 0.0f, 0.0f, 1.0f);
        return m;
    }());
    ASSERT_NE(mascot, nullptr);
    gKrumple.mHybrid = mascot;
    game->m_FallingBlockCount = 3;
    falling.GetPhysics()->SetLinearVelocity(cVector(5.0f, 0.0f, 2.5f, 0.0f));  // 26.6 degrees off
    game->DetermineToppleCam();
    EXPECT_EQ(game->m_CameraState, eKRPToppleCam);
    EXPECT_TRUE(game->m_Krumple.m_bAlwaysOn);
    falling.GetPhysics()->SetLinearVelocity(cVector(5.0f, 0.0f, 3.2f, 0.0f));  // 32.6 degrees off
    game->DetermineToppleCam();
    EXPECT_EQ(game->m_CameraState, eToppleCam);
    game->m_bBombExploding = true;
    game->DetermineToppleCam();
    EXPECT_EQ(game->m_CameraState, eBombCam);
    gKrumple.mHybrid = nullptr;
}

TEST(TorrelCameraCursor, PositionsWithinFivePixelsOfTheEdgeAreIgnored) {
    struct Case {
        s32 value, size, passed;
    };
    for (const Case& c : {Case{5, 800, -1}, Case{6, 800, 6}, Case{794, 800, 794}, Case{795, 800, -1}, Case{5, 450, -1},
                          Case{444, 450, 444}, Case{445, 450, -1}}) {
        EXPECT_EQ(Torrel::CameraCursorCoordinate(c.value, c.size), c.passed) << c.value << " of " << c.size;
    }
}

// [SECTION] The mascot

class TorrelMascotTest : public TorrelCameraTest {
protected:
    void SetUp() override {
        TorrelCameraTest::SetUp();
        cMatrix m;
        m.BuildIdentity();
        m.wa = cVector(0.0f, 0.0f, 14.0f, 1.0f);  // in front of the tower (+z)
        mascot = MakePiece("Krumple", cVector(1.0f, 1.0f, 1.0f, 0.0f), true, m);
        MakePiece("TorrelKrumpleLocator", cVector(1.0f, 1.0f, 1.0f, 0.0f), true, m);
        collision = MakePiece("KrpCollision", cVector(3.0f, 6.0f, 3.0f, 0.0f), true, m);
        gKrumple.mHybrid = mascot;
        game->m_Krumple.Init(game);
    }
    void TearDown() override {
        gKrumple.mHybrid = nullptr;
        TorrelCameraTest::TearDown();
    }
    TorrelTest::TowerPiece* mascot = nullptr;
    TorrelTest::TowerPiece* collision = nullptr;
};

TEST_F(TorrelMascotTest, HeHidesFromALowCameraLookingThroughHimAndReturnsByTheDotRule) {
    TorrelKrumple& krp = game->m_Krumple;
    krp.UpdateWithCamera(cVector(0.0f, 20.0f, 40.0f, 1.0f));
    EXPECT_FALSE(krp.m_bKrpInTheWay) << "a camera at height 20 never hides him";
    krp.UpdateWithCamera(cVector(5.0f, 10.0f, -40.0f, 1.0f));
    EXPECT_FALSE(krp.m_bKrpInTheWay) << "nor one on the negative z side";
    krp.UpdateWithCamera(cVector(10.0f, 10.0f, 40.0f, 1.0f));  // dot 0.970
    EXPECT_TRUE(krp.m_bKrpInTheWay);
    krp.UpdateWithCamera(cVector(30.0f, 40.0f, 40.0f, 1.0f));  // dot 0.8, higher: still hidden
    EXPECT_TRUE(krp.m_bKrpInTheWay);
    krp.UpdateWithCamera(cVector(40.0f, 10.0f, 30.0f, 1.0f));  // dot 0.6
    EXPECT_FALSE(krp.m_bKrpInTheWay);
    game->m_bMoveKrpOutOfTheWay = false;
    krp.UpdateWithCamera(cVector(0.0f, 10.0f, 40.0f, 1.0f));
    EXPECT_FALSE(krp.m_bKrpInTheWay) << "the rule switched off";
}

TEST_F(TorrelMascotTest, ABlockKnocksHimOffOnceAndWinsAndLossesAreIgnoredWhileHeIsOff) {
    TorrelKrumple& krp = game->m_Krumple;
    ASSERT_NE(krp.m_KrpHitHandler.m_pPhysics, nullptr);
    gAudioInterface.ClearPlayed();
    cCollisionInfo hit;
    hit.m_OtherId.Register("Block1");
    krp.m_KrpHitHandler.HandlePhysicsHit(hit);
    EXPECT_TRUE(krp.m_bKrpOffTable);
    EXPECT_EQ(krp.m_KrpHitHandler.m_pPhysics, nullptr);
    EXPECT_NEAR(collision->mPosition.wa.y, -150.0f, 1e-3f) << "the body is moved out of reach";
    EXPECT_EQ(gAudioInterface.GetPlayedCount(), 2u);
    krp.m_KrpHitHandler.HandlePhysicsHit(hit);
    EXPECT_EQ(gAudioInterface.GetPlayedCount(), 2u) << "knocked off once";
    gKrumple.SetIdleState(KRP::eDEFAULT);
    krp.PlayWin();
    krp.PlayLost();
    EXPECT_EQ(gKrumple.mIdleState, KRP::eDEFAULT);
    krp.ResetPosition();
    EXPECT_FALSE(krp.m_bKrpOffTable);
    EXPECT_NE(krp.m_KrpHitHandler.m_pPhysics, nullptr) << "back on the table, he can be hit again";
    krp.PlayWin();
    EXPECT_EQ(gKrumple.mIdleState, KRP::eWON);
}

TEST_F(TorrelMascotTest, AFrightenedMascotJumpsOffHalfASecondLater) {
    TorrelKrumple& krp = game->m_Krumple;
    const cVector away(-40.0f, 30.0f, -40.0f, 1.0f);
    krp.PlayScared();
    ASSERT_TRUE(krp.m_bScared);
    for (int frame = 0; frame < 12; ++frame) {  // 0.48 s
        krp.UpdateWithCamera(away);
        Frame();
    }
    EXPECT_FALSE(krp.m_bKrpOffTable);
    krp.UpdateWithCamera(away);
    Frame();
    krp.UpdateWithCamera(away);
    EXPECT_TRUE(krp.m_bKrpOffTable);
    EXPECT_FALSE(krp.m_bScared);
}

// The game over of a blast: he stays in the picture, then loses when the tower fell on the very first
// turn (nobody wins) and wins otherwise; leaving it lets him step out of the camera's way again.
TEST_F(TorrelMascotTest, TheGameOverShowsHimLosingWhenNobodyWonAndWinningOtherwise) {
    game->m_Options.numLocalPlayers = 2;
    game->m_bBombMode = true;  // the sequence then starts with the rise of gravity
    for (const bool firstTurn : {true, false}) {
        SCOPED_TRACE(firstTurn ? "first turn" : "a later turn");
        game->m_bFirstTurn = firstTurn;
        game->m_Players[0].m_NumLives = 1;
        game->m_Players[1].m_NumLives = 0;
        game->m_CurrentPlayerID = game->m_PlayerResponsible = 1;
        gKrumple.SetIdleState(KRP::eDEFAULT);
        game->GoToGameOverState();
        EXPECT_FALSE(game->m_bMoveKrpOutOfTheWay);
        for (const u32 ms : {500u, 4000u}) {  // the rise of gravity, then the high gravity
            Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(Morwel::Clocks::m_GameClock[0].Milliseconds() + ms);
            game->m_CurrentState->Update(game);
        }
        ASSERT_EQ(game->m_GameOverState.m_GameOverState, TorrelState::eHighToLow);
        EXPECT_EQ(gKrumple.mIdleState, firstTurn ? KRP::eLOST : KRP::eWON);
        game->SetState(nullptr);
        EXPECT_TRUE(game->m_bMoveKrpOutOfTheWay);
    }
}

}  // namespace
