// The stage's opening and wheel states: the introductions, what playing decides after a round, the spin
// from the grab to the result, the nudges by standing, and the wheel's geometry. Screens the studio
// lacks are stood in for as the stage does: without them it goes on at once.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowNudge.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeIntroducePlayers.h"
#include "DPR/GamePod.h"
#include "Games/GameShow/GameShowGame.h"
#include "Krumple/KRP.h"
#include "hybrids/rfw/HybridBrisaEffect.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "input/InputManager.h"
#include "input/InputRecords.h"
#include "game_show_studio_fixture.h"

namespace {

using namespace GameShowCommon;
using Spin = SpinningWheelState;

constexpr u32 kGrabMapping = 10;
constexpr u32 kNudgeLeftMapping = 8;
constexpr u32 kNudgeRightMapping = 9;

class StatesTest : public GameShowTest::StageFixture {
protected:
    void TearDown() override {
        InputManager::ResetForTests();
        StageFixture::TearDown();
    }
    // Pieces on the given nodes of their tracks, seat by seat.
    void PlacePieces(const std::vector<s32>& nodes) {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            mStage->mPlayingPieces[i].mCurNodeIdx = nodes[i];
            mStage->mPlayingPieces[i].mDestinationNodeIdx = nodes[i];
        }
    }
    static void Press(s32 controller, u32 mapping, bool held, bool changed) {
        InputManager::mQuorvaneStruct[controller].aButtons[aInputMappings[mapping]].Set(held, changed);
    }
    GameShowState* State() const { return mStage->GetCurrentState(); }
};

TEST_F(StatesTest, PlayersAreIntroducedInOrderThreeSecondsApartThenTheWheelIsSpun) {
    Start(3);
    auto* stars = HybridTest::MakeLiveEntity<cHybridBrisaEffect>("Tunnel_Stars", gHybridBrisaEffectInfo);
    HybridRef tunnel;
    tunnel.Register("Tunnel_Stars");
    cHybridScriptBase::SetBrisaEffectOn(tunnel, true);
    mStage->StartGameShow();
    IntroducingGameShowState& intro = mStage->mIntroducingGameShowState;
    ASSERT_EQ(State(), &intro);
    // The mascot idles as in the studio, and the players' music is cued after the show's own.
    EXPECT_EQ(gKrumple.mCurrentIdleAnimations, gGameShowIdleAnimations);
    EXPECT_EQ(gAudioInterface.GetCuedMusic(), QuorvaneAudio::CUSTOM_MUSIC);
    EXPECT_EQ(gAudioInterface.GetMusicDefinition(QuorvaneAudio::CUSTOM_MUSIC).event, audio::helper::MakeHash("Gameshow_Player_Intro"));
    EXPECT_FALSE(mStage->CanRemoveIntroScreen());
    StepStage(1);
    ASSERT_EQ(intro.mSubState, IntroducingGameShowState::eSS_KrumpleIntroducingPlayers);
    EXPECT_TRUE(mStage->CanRemoveIntroScreen());
    // The entrance's stars: their lighting effect goes out as the introductions begin; the entity stays on.
    EXPECT_FALSE(cHybridScriptBase::IsBrisaEffectOn(tunnel));
    EXPECT_FALSE(stars->IsOff());
    tunnel.UnRegister();
    StepStage(1);
    EXPECT_EQ(intro.mSubState, IntroducingGameShowState::eSS_KrumpleIntroducingPlayers) << "the mascot's cue";
    IntroducingGameShowState::WatingOnKrumpleEventCallback(&intro);
    StepStage(1);
    ASSERT_EQ(intro.mSubState, IntroducingGameShowState::eSS_PlayersPlayingIntroAnims);

    std::vector<int> introducedAt;
    const int klaxons = PlayedCount("klaxon_ident");
    const int cheers = PlayedCount("crowd_cheer");
    for (int step = 1; step <= 300 && intro.mSubState == IntroducingGameShowState::eSS_PlayersPlayingIntroAnims; ++step) {
        const s32 before = intro.mPlayerBeingIntroducedIdx;
        StepStage(1);
        if (intro.mPlayerBeingIntroducedIdx != before) {
            EXPECT_EQ(mStage->GetPlayerHUD() != nullptr ? mStage->GetPlayerHUD()->GetPlayerIdx() : before, before);
            introducedAt.push_back(step * 40);
        }
    }
    // 0.1 s, then every 3.0 s, at 40 ms steps.
    ASSERT_EQ(introducedAt.size(), 3u);
    EXPECT_EQ(introducedAt[0], 120);
    EXPECT_EQ(introducedAt[1] - introducedAt[0], 3000);
    EXPECT_EQ(introducedAt[2] - introducedAt[1], 3000);
    EXPECT_EQ(PlayedCount("klaxon_ident") - klaxons, 3);
    EXPECT_GE(PlayedCount("crowd_cheer") - cheers, 3) << "the cheer starts again for every player";
    // The mascot's reaction and its introduction of the wheel, then the tutorial video (no movie player
    // here: it ends at once) and on to the spin.
    StepStage(5);
    EXPECT_EQ(State(), &mStage->mSpinningWheelState);
    EXPECT_EQ(mStage->mpLastState, &mStage->mPlayTutorialVideoState);
}

TEST_F(StatesTest, PlayingDecidesTheNextSpinASectorATieBreakOrTheEndGame) {
    struct Case {
        std::vector<s32> nodes;
        s32 sector;
        const GameShowState* expected;
        eReasonForMiniGame reason;
    };
    Start(3);
    const std::vector<Case> cases = {
        {{6, 6, 2}, 0, &mStage->mWaitingForMiniGameToBeChosenState, eRFMG_ResolvingTie},   // level on the end node
        {{9, 8, 2}, 1, &mStage->mSpinningWheelState, eRFMG_Invalid},                         // below node 13
        {{5, 5, 5}, 0, &mStage->mSpinningWheelState, eRFMG_Invalid},                         // level, but below
        {{16, 14, 2}, 1, &mStage->mGivingSectorToPlayerState, eRFMG_Invalid},                // alone past node 13
        {{21, 21, 20}, 2, &mStage->mWaitingForMiniGameToBeChosenState, eRFMG_ResolvingTie},  // level past node 20
    };
    for (const Case& c : cases) {
        mStage->SwitchState(&mStage->mWaitingToStartState);
        mStage->mReasonForMiniGame = eRFMG_Invalid;
        mStage->mCurBoardSectorIdx = c.sector;
        PlacePieces(c.nodes);
        mStage->SwitchState(&mStage->mPlayingGameShowState);
        mStage->mPlayingGameShowState.Update(mStage.get());
        EXPECT_EQ(State(), c.expected) << c.nodes[0] << " " << c.nodes[1];
        EXPECT_EQ(mStage->mReasonForMiniGame, c.reason == eRFMG_Invalid ? eRFMG_Invalid : c.reason);
    }
    EXPECT_EQ(mStage->mGivingSectorToPlayerState.mWinnerOfSectorIdx, 0);

    // All four sectors done: the board shot first, then the end game's message (none here: at once).
    mStage->SwitchState(&mStage->mWaitingToStartState);
    mStage->mCurBoardSectorIdx = 4;
    PlacePieces({27, 27, 27});
    mStage->SwitchState(&mStage->mPlayingGameShowState);
    mStage->mPlayingGameShowState.Update(mStage.get());
    EXPECT_TRUE(mStage->mPlayingGameShowState.mbShowingHighShotBeforeEndGame);
    EXPECT_EQ(State(), &mStage->mPlayingGameShowState) << "never the sector check";
    mStage->mPlayingGameShowState.Update(mStage.get());
    EXPECT_EQ(State(), &mStage->mWaitingForMiniGameToBeChosenState);
    EXPECT_EQ(mStage->mReasonForMiniGame, eRFMG_ResolvingEndGame);
}

TEST_F(StatesTest, TheSpinnerGrabsShakesAndReleasesAtTheTriggerSpeed) {
    Start(2);
    Spin& spin = mStage->mSpinningWheelState;
    GameShowWhirligo& wheel = mStage->mWhirligo;
    mStage->mOptions.mbEachPlayerHasOwnController = true;
    mStage->mpCurState = &mStage->mPlayTutorialVideoState;  // the first spin follows the tutorial
    mStage->SwitchState(&spin);
    spin.Update(mStage.get());
    EXPECT_EQ(mStage->mSpinningPlayerIdx, 0) << "the first spin is player 0's";
    EXPECT_EQ(spin.mSpinningPlayerControllerIndex, 0);
    EXPECT_EQ(gKrumple.mCurrentIdleAnimations, gGameShowWheelIdleAnimations) << "the mascot idles at the wheel";
    ASSERT_EQ(spin.mSubState, Spin::eSS_Idle) << "no screens: straight to the grab";
    EXPECT_FALSE(mStage->mPlayingPieces[0].mbFaceBackwards);

    Press(0, kGrabMapping, true, true);
    spin.Update(mStage.get());
    ASSERT_EQ(spin.mSubState, Spin::eSS_GrabbedWheel);
    // Let go at 2.9: not enough, back to the grab; at 3.0 the wheel spins.
    wheel.mFreeWheelingSpeed = 2.9f;
    Press(0, kGrabMapping, false, true);
    spin.Update(mStage.get());
    EXPECT_EQ(spin.mSubState, Spin::eSS_Idle);
    EXPECT_FALSE(wheel.IsSpinTimerRunning());
    spin.mSubState = Spin::eSS_GrabbedWheel;
    wheel.mFreeWheelingSpeed = 3.0f;
    const f32 from = wheel.mCurAngle;
    spin.Update(mStage.get());
    EXPECT_EQ(spin.mSubState, Spin::eSS_Spinning);
    EXPECT_TRUE(wheel.IsSpinTimerRunning());
    const f32 turns = (wheel.mTargetAngle - from) / (2.0f * static_cast<f32>(GameShowTest::kPi));
    EXPECT_GE(turns, 5.0f);
    EXPECT_LT(turns, 6.0f);

    // Stopped: the mascot reacts (here at once), then with no round played yet 2.5 s before the choice.
    StepStage(90);
    EXPECT_EQ(spin.mSubState, Spin::eSS_Result);
    StepStage(60);
    EXPECT_EQ(State(), &spin);
    StepStage(5);
    EXPECT_EQ(State(), &mStage->mWaitingForMiniGameToBeChosenState);

    // The next spin is the next seat's; after a round, own controllers lead to the nudges.
    mStage->mNumRoundsPlayed = 1;
    mStage->SwitchState(&spin);
    for (int step = 0; step < 10 && spin.mSubState != Spin::eSS_Idle; ++step) {
        StepStage(1);
    }
    EXPECT_EQ(mStage->mSpinningPlayerIdx, 1);
    wheel.StartSpinning(GameShowWhirligo::eSD_Right);
    spin.mSubState = Spin::eSS_Spinning;
    StepStage(95);
    EXPECT_EQ(State(), &mStage->mWaitingForMiniGameToBeChosenState) << "the nudge screen is missing: on at once";
    EXPECT_EQ(mStage->mpLastState, &mStage->mNudgingWheelState);
}

TEST_F(StatesTest, ASeatWithoutAControllerHasTheWheelSpunForIt) {
    Start(2);
    mStage->mPlayers[1].Init(e_NETWORK_PLAYER, -1, nullptr);
    mStage->mSpinningPlayerIdx = 0;
    mStage->mNumRoundsPlayed = 1;
    Spin& spin = mStage->mSpinningWheelState;
    mStage->SwitchState(&spin);
    for (int step = 0; step < 30 && spin.mSubState != Spin::eSS_Spinning; ++step) {
        StepStage(1);
    }
    EXPECT_EQ(mStage->mSpinningPlayerIdx, 1);
    EXPECT_EQ(spin.mSpinningPlayerControllerIndex, -1);
    EXPECT_EQ(spin.mSubState, Spin::eSS_Spinning);
    EXPECT_TRUE(mStage->mWhirligo.IsSpinTimerRunning());
}

TEST_F(StatesTest, NudgesFollowTheStandingAndOneAskerAStep) {
    struct Case {
        std::vector<s32> nodes;
        std::vector<s32> nudges;
    };
    Start(3);
    const std::vector<Case> cases = {{{10, 5, 2}, {1, 2, 3}}, {{10, 10, 2}, {1, 1, 2}}, {{3, 9, 9}, {2, 1, 1}}};
    NudgingWheelState& nudge = mStage->mNudgingWheelState;
    for (const Case& c : cases) {
        PlacePieces(c.nodes);
        mStage->SwitchState(&nudge);
        EXPECT_EQ(std::vector<s32>(nudge.mNumPlayerNudges, nudge.mNumPlayerNudges + 3), c.nudges) << c.nodes[0];
    }
    const GameShowPlayingPiece& third = mStage->mPlayingPieces[2];
    mStage->mBoard.GetNode(third.mBoardTrackIdx, third.mCurNodeIdx)->mType = eBNT_ExtraNudges;
    for (int run = 0; run < 20; ++run) {
        mStage->SwitchState(&nudge);
        EXPECT_GE(nudge.mNumPlayerNudges[2], 1 + 1);
        EXPECT_LE(nudge.mNumPlayerNudges[2], 1 + 3);
    }

    // The nudge time, as the screen's intro-finished answer starts it.
    mStage->mpCurState = &nudge;
    nudge.mNumPlayerNudges[0] = 2;
    nudge.mNumPlayerNudges[1] = 2;
    NudgingWheelState::NudgeScreenResult(mStage.get(), GameShowNudgeChoice_FinishedIntro);
    EXPECT_FALSE(nudge.mWaitingOnGui);
    Press(0, kNudgeLeftMapping, true, true);
    Press(1, kNudgeRightMapping, true, true);
    nudge.Update(mStage.get());
    EXPECT_EQ(nudge.mNumPlayerNudges[0] + nudge.mNumPlayerNudges[1], 3) << "two asks, one nudge";
    EXPECT_NE(mStage->mWhirligo.mTargetAngle, mStage->mWhirligo.mCurAngle);
    nudge.Update(mStage.get());
    EXPECT_EQ(nudge.mNumPlayerNudges[0] + nudge.mNumPlayerNudges[1], 3) << "ignored while the wheel turns";
    // 5.0 s from the intro's end; the wheel has stopped: the screen is asked to finish.
    InputManager::ResetForTests();
    for (int step = 0; step < 124; ++step) {
        Advance(kStepMs);
        mStage->mWhirligo.Update();
        nudge.Update(mStage.get());
    }
    EXPECT_FALSE(nudge.mWaitingOnGui);
    Advance(kStepMs);
    nudge.Update(mStage.get());
    EXPECT_TRUE(nudge.mWaitingOnGui);
    NudgingWheelState::NudgeScreenResult(mStage.get(), GameShowNudgeChoice_Finished);
    EXPECT_EQ(State(), &mStage->mWaitingForMiniGameToBeChosenState);
}

TEST_F(StatesTest, APointerRayMeetsTheWheelsFaceAtAnAngleAndRadius) {
    Start(2);
    // No wheel entity: the face is the x-y plane at the origin.
    f32 angle = 9.0f;
    f32 radius = 9.0f;
    mStage->GetPointerPositionOnWheel(cVector(3.0f, 4.0f, 10.0f, 0.0f), cVector(0.0f, 0.0f, -1.0f, 0.0f), angle, radius);
    EXPECT_NEAR(radius, 5.0f, 1e-5);
    EXPECT_NEAR(angle, std::atan2(4.0f, 3.0f), 1e-5);
    mStage->GetPointerPositionOnWheel(cVector(3.0f, 4.0f, 10.0f, 0.0f), cVector(1.0f, 0.0f, 0.0f, 0.0f), angle, radius);
    EXPECT_EQ(angle, 0.0f) << "a ray along the face";
    EXPECT_EQ(radius, 0.0f);
    cVector rim;
    mStage->ConvertPositionOnWheelToWorldPos(static_cast<f32>(GameShowTest::kPi) / 2.0f, 20.8f, rim, 1.0f);
    EXPECT_NEAR(rim.x, 0.0f, 1e-4);
    EXPECT_NEAR(rim.y, 20.8f, 1e-4);
    EXPECT_NEAR(rim.z, 1.0f, 1e-5);
}

}  // namespace
