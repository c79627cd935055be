// The stage after the wheel: the pieces' moves by the round's places and their nodes, the results'
// camera and win animations, a sector's heart, the winner's reward, the podium and its fireworks, the
// tutorial video, and what the stage does when a TV screen, locator or stream is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <optional>

#include "sound_stage.h"
#include "DPR/AchievementManager.h"
#include "DPR/GameShowManager.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Frontend/Flows/TutorialSaveData.h"
#include "Games/GameShow/GameShowGame.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneRailCamera.h"
#include "fake_streams.h"
#include "audio/AudioHelper.h"
#include "game_show_studio_fixture.h"

namespace {

using namespace GameShowCommon;
using Piece = GameShowPlayingPiece;
using Results = ShowingMiniGameResultsState;
using Heart = GivingSectorToPlayerState;
using A = AchievementManager;

class AfterWheelTest : public GameShowTest::StageFixture {
protected:
    // The applause (a stream of the "game_show" category) plays until stopped.
    void Sounds() { mSounds.emplace(std::initializer_list<SoundTest::Category>{{"game_show", {{"Applause_loop", 0}}}}); }
    void TearDown() override {
        mSounds.reset();
        gGameShowManager.SetActive(false);
        gGameShowManager.mGameShowGame.mOptions = GameShowOptions();
        gAchievementManager = AchievementManager();
        for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) {
            gAchievementManager_SaveData[profile].SetDefaults();
            gTutorial_SaveData[profile].SetDefaults();
        }
        gQuorvaneProfileManager.Reset();
        StageFixture::TearDown();
    }
    std::optional<SoundTest::Stage> mSounds;
    // A short show: the move distances of two players.
    void StartShort(u32 players, const std::vector<s32>& distances = {4, 2, 2, 2}) {
        for (int i = 0; i < 4; ++i) {
            mOptions.mPlayerPositionMoveDistances[i] = distances[static_cast<std::size_t>(i)];
        }
        Start(players);
    }
    void PlacePieces(const std::vector<s32>& nodes) {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            mStage->mPlayingPieces[i].mCurNodeIdx = nodes[i];
            mStage->mPlayingPieces[i].mDestinationNodeIdx = nodes[i];
        }
    }
    void SetRound(const std::vector<s32>& scores) {
        GameShowResults& round = mStage->mLastMiniGameResults;
        round.SetNumPlayers(static_cast<s32>(scores.size()));
        for (std::size_t seat = 0; seat < scores.size(); ++seat) {
            round.SetPlayerScore(static_cast<s32>(seat), scores[seat]);
        }
    }
    void SetNodeType(s32 seat, s32 node, eBoardNodeType type) {
        mStage->mBoard.GetNode(mStage->mPlayingPieces[seat].mBoardTrackIdx, node)->mType = type;
    }
    // Steps until the state leaves or the steps run out; the steps taken.
    int StepUntilLeft(const GameShowState* state, int limit) {
        int steps = 0;
        while (mStage->GetCurrentState() == state && steps < limit) {
            StepStage(1);
            ++steps;
        }
        return steps;
    }
    // A show's players on the global stage, as the achievement policy finds them; seat i signed in on
    // the given profile.
    static void SeatProfiles(const std::vector<u32>& profiles) {
        gGameShowManager.SetActive(true);
        GameShowGame& shown = gGameShowManager.mGameShowGame;
        shown.mOptions.numLocalPlayers = static_cast<u32>(profiles.size());
        for (std::size_t seat = 0; seat < profiles.size(); ++seat) {
            gQuorvaneProfileManager.AddPlayer(profiles[seat]);
            shown.mPlayers[seat].Init(e_LOCAL_PLAYER, static_cast<s32>(seat), nullptr);
        }
        gAchievementManager.Init();
    }
    GameShowState* State() const { return mStage->GetCurrentState(); }
    // A Short show for two with the applause's sound, back from a normal round with these scores.
    void ResumeShortForTwoAfterANormalRound(s32 score0, s32 score1) {
        Sounds();
        StartShort(2);
        mStage->mReasonForMiniGame = eRFMG_NormalGame;
        mStage->SwitchState(&mStage->mWaitingForMiniGameState);
        GameShowResults round;
        round.SetNumPlayers(2);
        round.SetPlayerScore(0, score0);
        round.SetPlayerScore(1, score1);
        mStage->ResumeAfterMiniGame(round, false);
    }

    Testing::FakeStreams mStreams;
};

// The places' distances of a short show for two (4, 2), the node's rules and the sector's end.
TEST_F(AfterWheelTest, ARoundsPlaceMovesThePieceByItsNodeAndNeverPastTheSectorsEnd) {
    struct Case {
        s32 sector;
        s32 from;
        eBoardNodeType type;
        std::vector<s32> scores;  // seat 0's first
        s32 to;                    // seat 0's destination
    };
    StartShort(3, {4, 2, 1, 1});
    const std::vector<Case> cases = {
        {0, 27, eBNT_Normal, {5, 1, 0}, 3},       // first from the last node: wraps to 3
        {0, 27, eBNT_Normal, {0, 5, 2}, 27},      // no points on a plain node: stays
        {0, 27, eBNT_Normal, {1, 5, 2}, 0},       // third: 1 node on, wrapped to 0
        {1, 6, eBNT_SectorEnd, {0, 5, 2}, 7},     // no points on a sector end: 1 node
        {1, 8, eBNT_Normal, {0, 5, 2}, 8},        // no points elsewhere: none
        {1, 9, eBNT_Quicksand, {1, 5, 2}, 9},     // quicksand and third: none although the table says 1
        {1, 9, eBNT_Quicksand, {9, 5, 2}, 10},    // quicksand and first: 1
        {1, 12, eBNT_Normal, {9, 5, 2}, 13},      // first: 4 would pass 13
        {2, 19, eBNT_Normal, {5, 9, 2}, 20},      // second: 2 would pass 20
        {3, 26, eBNT_Normal, {9, 5, 2}, 27},      // never round past the board's end
    };
    for (const Case& c : cases) {
        mStage->mCurBoardSectorIdx = c.sector;
        PlacePieces({c.from, 0, 0});
        for (s32 n = 0; n < 28; ++n) {
            SetNodeType(0, n, eBNT_Normal);
        }
        SetNodeType(0, c.from, c.type);
        SetRound(c.scores);
        mStage->mShowingMiniGameResultsState.ShowPlayersResult(mStage.get(), 0);
        EXPECT_EQ(mStage->mPlayingPieces[0].mDestinationNodeIdx, c.to) << "sector " << c.sector << " from " << c.from;
    }
}

// Short for two, both from node 27: the winner's pre-result win and close-up, then both move by their
// places (4 and 2, the winner stopping at 3 and the other at 1) and playing decides again.
TEST_F(AfterWheelTest, ResultsShowTheWinnerFirstThenMoveEveryPieceAndGoBackToPlaying) {
    ResumeShortForTwoAfterANormalRound(2, 7);
    ASSERT_EQ(State(), &mStage->mShowingMiniGameResultsState) << "no TV screen built: the scores go on at once";
    Results& results = mStage->mShowingMiniGameResultsState;
    EXPECT_EQ(mStage->mNumRoundsPlayed, 1);
    audio::IEmitter* const applause = results.mApplauseAudio;
    ASSERT_NE(applause, nullptr);
    EXPECT_TRUE(applause->IsPlaying()) << "the applause runs while the results are shown";

    // The camera: aimed at the piece's angle a, looking at 60 round a - pi/8, from 90 round a + pi/4, 40 up.
    const cVector p = mStage->mBoard.GetNode(mStage->mPlayingPieces[results.mPlayerOrder[0]].mBoardTrackIdx, 27)->mPosition;
    const f32 a = std::atan2(p.x, p.z);
    const QuorvaneRailCamera& camera = *mStage->mpGameShowCamera;
    EXPECT_NEAR(camera.m_LookAtTarget.x, 60.0 * std::sin(a - GameShowTest::kPi / 8), 1e-3);
    EXPECT_NEAR(camera.m_LookAtTarget.z, 60.0 * std::cos(a - GameShowTest::kPi / 8), 1e-3);
    EXPECT_NEAR(camera.m_PositionTarget.x, 90.0 * std::sin(a + GameShowTest::kPi / 4), 1e-3);
    EXPECT_NEAR(camera.m_PositionTarget.y, p.y + 40.0f, 1e-3);
    EXPECT_NEAR(camera.m_PositionTarget.z, 90.0 * std::cos(a + GameShowTest::kPi / 4), 1e-3);
    EXPECT_NEAR(camera.m_PositionActual.x, camera.m_PositionTarget.x, 1e-4) << "snapped";

    // 1 s on the first player, then the results one by one; the winner (seat 1) celebrates first.
    std::vector<std::string> trace;
    int winAt = -1;
    int closeUpAt = -1;
    for (int step = 1; step <= 400 && State() == &results; ++step) {
        StepStage(1);
        if (winAt < 0 && mStage->mPlayingPieces[1].GetCurAnimation() == Piece::eA_Win &&
            results.mPlayersResultState[1] == Results::ePRS_PlayingPreResultAnim) {
            winAt = step;
        }
        if (closeUpAt < 0 && winAt >= 0 && mStage->mPlayerCameraState == GameShowGame::ePCS_WaitingForTimer &&
            mStage->mPlayerCameraTimer.m_State == GameTimer::STATE_STOPPED) {
            closeUpAt = step;
        }
    }
    EXPECT_EQ(State(), &mStage->mPlayingGameShowState);
    EXPECT_EQ(results.mApplauseAudio, nullptr) << "and stops when they go";
    gAudioInterface.Process();
    EXPECT_FALSE(audio::helper::IsLiveEmitter(applause)) << "its emitter given back at the facade's next step";
    EXPECT_EQ(mStage->mPlayingPieces[0].mCurNodeIdx, 1) << "last: 2 nodes from 27";
    EXPECT_EQ(mStage->mPlayingPieces[1].mCurNodeIdx, 3) << "first: 4 nodes from 27";
    ASSERT_GE(winAt, 0);
    EXPECT_GT(closeUpAt, winAt);
    EXPECT_NEAR((closeUpAt - winAt) * 40, 3000, 80) << "the winner's close-up lasts 3 s from the win";
}

TEST_F(AfterWheelTest, ANoScoreDrawPlaysNoWinOnPlainNodesButASectorEndStillCheers) {
    StartShort(2);
    Results& results = mStage->mShowingMiniGameResultsState;
    SetRound({0, 0});
    PlacePieces({3, 6});
    SetNodeType(1, 6, eBNT_SectorEnd);
    mStage->mpCurState = &results;
    results.Enter(mStage.get());
    EXPECT_TRUE(results.mbResultsAreNoScoreDraw);
    results.PresentBonusSquareForPlayer(mStage.get(), 0);
    EXPECT_EQ(mStage->mPlayingPieces[0].GetCurAnimation(), Piece::eA_Idling);
    results.PresentBonusSquareForPlayer(mStage.get(), 1);
    EXPECT_EQ(mStage->mPlayingPieces[1].GetCurAnimation(), Piece::eA_Win);

    SetRound({1, 0});
    results.Enter(mStage.get());
    EXPECT_FALSE(results.mbResultsAreNoScoreDraw);
    results.PresentBonusSquareForPlayer(mStage.get(), 0);
    EXPECT_EQ(mStage->mPlayingPieces[0].GetCurAnimation(), Piece::eA_Win);
}

// Screens that cannot be built (no packages here) answer at once: the stage never waits on them.
TEST_F(AfterWheelTest, WithoutTvScreensTheScoresGoOnByTheRoundsReason) {
    struct Case {
        eReasonForMiniGame reason;
        std::vector<s32> scores;
        const GameShowState* next;
    };
    StartShort(2);
    const std::vector<Case> cases = {
        {eRFMG_NormalGame, {3, 1}, &mStage->mShowingMiniGameResultsState},
        {eRFMG_ResolvingTie, {2, 2}, &mStage->mPlayingGameShowState},  // still tied: another spin, no heart
        {eRFMG_ResolvingTie, {1, 4}, &mStage->mGivingSectorToPlayerState},
        {eRFMG_ResolvingEndGame, {1, 4}, &mStage->mShowingUnlockedRewardsState},
    };
    for (const Case& c : cases) {
        mStage->SwitchState(&mStage->mWaitingToStartState);
        mStage->mReasonForMiniGame = c.reason;
        mStage->mbEndGameComplete = false;
        mStage->SwitchState(&mStage->mWaitingForMiniGameState);
        GameShowResults round;
        round.SetNumPlayers(2);
        round.SetPlayerScore(0, c.scores[0]);
        round.SetPlayerScore(1, c.scores[1]);
        mStage->ResumeAfterMiniGame(round, false);
        EXPECT_EQ(State(), c.next) << c.reason;
        EXPECT_EQ(mStage->mReasonForMiniGame, eRFMG_Invalid);
    }
    EXPECT_EQ(mStage->mGivingSectorToPlayerState.mWinnerOfSectorIdx, 1);
    EXPECT_TRUE(mStage->mbEndGameComplete);
    EXPECT_EQ(mStage->mWinnerOfEndGameIdx, 1);
}

// Sector 1 to seat 1 (dark blue): the sweep paints as it passes, the heart flies, the winner's lives show
// one more, and after the close-up the next sector is played.
TEST_F(AfterWheelTest, TheHeartSweepsTheSectorInTheWinnersColourAndCountsIt) {
    Sounds();
    StartShort(3);
    mStage->mCurBoardSectorIdx = 1;
    PlacePieces({9, 13, 10});
    Heart& heart = mStage->mGivingSectorToPlayerState;
    heart.mWinnerOfSectorIdx = 1;
    mStage->SwitchState(&heart);
    audio::IEmitter* const applause = heart.mApplauseAudio;
    ASSERT_NE(applause, nullptr);
    EXPECT_TRUE(applause->IsPlaying());
    StepStage(1);
    ASSERT_EQ(heart.mSubState, Heart::eSS_MovingCameraAndPlayersToEndOfSector) << "the camera was snapped to the start";
    EXPECT_EQ(mStage->mPlayingPieces[0].mDestinationNodeIdx, 13);
    // Half of the 4 s sweep: nodes 7 to 10 painted on every track, 11 not yet.
    StepStage(50);
    for (s32 track = 0; track < 4; ++track) {
        for (s32 n = 7; n <= 13; ++n) {
            const GameShowBoard::GameShowBoardNode* node = mStage->mBoard.GetNode(track, n);
            if (n <= 10) {
                EXPECT_EQ(node->mOwningPlayerIdx, 1) << track << " " << n;
                EXPECT_EQ(node->mHighlightType, GameShowBoard::eHLT_DarkBlue);
                EXPECT_EQ(node->mType, eBNT_Normal);
            } else {
                EXPECT_EQ(node->mOwningPlayerIdx, -1) << track << " " << n;
            }
        }
    }
    EXPECT_NEAR(heart.mCurCameraAngle, heart.mStartCameraAngle + 0.5f * (heart.mEndCameraAngle - heart.mStartCameraAngle), 0.02f);
    StepStage(50);
    ASSERT_EQ(heart.mSubState, Heart::eSS_GivingHeartToTheWinner);
    EXPECT_EQ(mStage->mBoard.GetNode(3, 13)->mOwningPlayerIdx, 1);
    EXPECT_EQ(mStage->mPlayers[1].mNumBoardSectorsWon, 0);
    gAudioInterface.ClearPlayed();
    StepStage(51);
    EXPECT_EQ(mStage->mPlayers[1].mNumBoardSectorsWon, 1);
    EXPECT_EQ(PlayedCount("gui_gain_heart"), 1);
    EXPECT_EQ(mStage->mCurBoardSectorIdx, 1);
    gAudioInterface.ClearPlayed();
    const int left = StepUntilLeft(&heart, 200);
    EXPECT_EQ(State(), &mStage->mPlayingGameShowState);
    EXPECT_EQ(mStage->mCurBoardSectorIdx, 2) << "the next sector";
    EXPECT_EQ(heart.mApplauseAudio, nullptr) << "the applause stops with the heart";
    gAudioInterface.Process();
    EXPECT_FALSE(audio::helper::IsLiveEmitter(applause));
    EXPECT_NEAR(left * 40, 4000, 120) << "1 s hold, then the 3 s close-up";
    EXPECT_EQ(PlayedCount("gui_gain_heart"), 0) << "once";
}

// Three players, the last two level: the podium in rank order, fireworks 1 to 3 after 5, 6 and 7 s.
TEST_F(AfterWheelTest, ThePodiumStandsThePlacesAndTheFireworksFollowInTurn) {
    StartShort(3);
    PlacePieces({20, 27, 20});
    mStage->SwitchState(&mStage->mFinishedState);
    FinishedState& finished = mStage->mFinishedState;
    EXPECT_EQ(finished.m_FireWorkTimers[0].m_State, GameTimer::STATE_STOPPED) << "firework 0 unused with three";
    std::vector<int> firedAt(4, -1);
    for (int step = 1; step <= 200; ++step) {
        StepStage(1);
        for (int i = 0; i < 4; ++i) {
            if (firedAt[i] < 0 && finished.m_FireWorkStarted[i]) {
                firedAt[i] = step * 40;
            }
        }
    }
    EXPECT_EQ(firedAt[0], -1);
    EXPECT_NEAR(firedAt[1], 5000, 40);
    EXPECT_NEAR(firedAt[2], 6000, 40);
    EXPECT_NEAR(firedAt[3], 7000, 40);
    EXPECT_EQ(mStage->mPlayingPieces[1].mShowingGameShowResultsState.mResultIndex, 0) << "the leader stands first";
    for (s32 seat = 0; seat < 3; ++seat) {
        EXPECT_EQ(mStage->mPlayingPieces[seat].mpCurState, &mStage->mPlayingPieces[seat].mShowingGameShowResultsState);
    }
}

// From the last rank up, the step falls by one whenever the place changes: level places share a step.
TEST_F(AfterWheelTest, LevelPlacesShareAPodiumStep) {
    struct Case {
        std::vector<s32> scores;
        std::vector<s32> steps;  // by rank
    };
    const std::vector<Case> cases = {
        {{10, 8, 6, 4}, {0, 1, 2, 3}},
        {{27, 20, 20}, {2, 3, 3}},
        {{9, 9, 4}, {2, 2, 3}},
        {{5, 5}, {3, 3}},
    };
    for (const Case& c : cases) {
        GameShowResults standing;
        standing.SetNumPlayers(static_cast<s32>(c.scores.size()));
        for (std::size_t seat = 0; seat < c.scores.size(); ++seat) {
            standing.SetPlayerScore(static_cast<s32>(seat), c.scores[seat]);
        }
        s32 steps[4] = {-1, -1, -1, -1};
        FinishedState::GetPodiumSteps(standing, steps);
        EXPECT_EQ(std::vector<s32>(steps, steps + c.scores.size()), c.steps) << c.scores[0] << " " << c.scores[1];
    }
}

TEST_F(AfterWheelTest, TheWinnerGetsTheNextGoldenPieceAndAllTwelveGetNothing) {
    constexpr u32 kProfileA = 3;
    constexpr u32 kProfileB = 5;
    SeatProfiles({kProfileA, kProfileB});
    StartShort(2);
    ShowingUnlockedRewardsState& rewards = mStage->mShowingUnlockedRewardsState;
    mStage->mbEndGameComplete = true;

    // Seat 0 has won a show before: this second win brings the second piece.
    gAchievementManager_SaveData[kProfileA].m_Locked[A::eAchievementId_GameShow_1] = 0;
    SetRound({4, 3});
    mStage->SwitchState(&rewards);
    EXPECT_EQ(rewards.mGrantedAchievement, A::eAchievementId_GameShow_2);
    EXPECT_EQ(gAchievementManager_SaveData[kProfileA].m_Locked[A::eAchievementId_GameShow_2], 0);

    // Seat 1 holds all twelve: the outfit is refused during the show, so nothing.
    for (s32 id = A::eAchievementId_GameShow_1; id <= A::eAchievementId_GameShow_12; ++id) {
        gAchievementManager_SaveData[kProfileB].m_Locked[id] = 0;
    }
    mStage->SwitchState(&mStage->mWaitingToStartState);
    SetRound({3, 4});
    mStage->SwitchState(&rewards);
    EXPECT_EQ(rewards.mGrantedAchievement, 0);
    EXPECT_NE(gAchievementManager_SaveData[kProfileB].m_Locked[A::eAchievementId_GameShowOutfit], 0);

    // The winner holding the twelfth stands golden on the podium.
    mStage->SwitchState(&mStage->mFinishedState);
    EXPECT_TRUE(mStage->mPlayingPieces[1].mShowingGameShowResultsState.mTrophyOwner);
    EXPECT_FALSE(mStage->mPlayingPieces[0].mShowingGameShowResultsState.mTrophyOwner);
}

TEST_F(AfterWheelTest, TheRewardsWaitForTheirStreamAndARefusedOneGoesStraightToThePodium) {
    StartShort(2);
    mStage->mbEndGameComplete = true;
    SetRound({4, 3});
    ShowingUnlockedRewardsState& rewards = mStage->mShowingUnlockedRewardsState;
    mStage->SwitchState(&rewards);
    StepStage(3);
    EXPECT_EQ(State(), &rewards) << "the stream is still loading";
    ASSERT_TRUE(mStreams.Complete("GameShowRewards"));
    StepStage(2);
    EXPECT_EQ(State(), &mStage->mFinishedState) << "no new rewards: the flow answers at once";
    EXPECT_FALSE(mStreams.Holds("GameShowRewards")) << "unloaded on leaving";

    mStage->SwitchState(&mStage->mWaitingToStartState);
    mStreams.refused.insert("GameShowRewards");
    mStage->SwitchState(&rewards);
    StepStage(1);
    EXPECT_EQ(State(), &mStage->mFinishedState);
}

TEST_F(AfterWheelTest, AGuestSeesTheTutorialEveryShowAProfileOnlyTheFirstTime) {
    struct Case {
        bool guest;
        std::vector<bool> played;
    };
    const std::vector<Case> cases = {{true, {true, true}}, {false, {true, false}}};
    StartShort(2);
    for (const Case& c : cases) {
        gQuorvaneProfileManager.Reset();
        for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) {
            gTutorial_SaveData[profile].SetDefaults();
        }
        gQuorvaneProfileManager.AddPlayer(c.guest ? cQuorvaneProfileManager::kFirstGuestSlot : 3);
        for (bool expected : c.played) {
            mStage->SwitchState(&mStage->mWaitingToStartState);
            gInGameFlow.Begin();
            mStage->SwitchState(&mStage->mPlayTutorialVideoState);
            EXPECT_EQ(gInGameFlow.m_Running, !expected) << "no pause over the video";
            const int steps = StepUntilLeft(&mStage->mPlayTutorialVideoState, 20);
            EXPECT_TRUE(gInGameFlow.m_Running) << "the pause back after it";
            EXPECT_EQ(mStage->mPlayTutorialVideoState.mPlayedVideo, expected) << (c.guest ? "guest" : "profile");
            EXPECT_LT(steps, 20) << "a movie player that is not there ends the video at once";
            EXPECT_EQ(State(), &mStage->mSpinningWheelState);
        }
    }
}

// A show of two on shared controllers (no local controller: the wheel is spun for each seat), Short:
// first 4 nodes, last 2. Each round's scores are injected where the manager would hand them back; the
// decisions, moves and sectors follow from the rules: sectors to sole leaders (every piece then stands
// on the sector's end), one tie-break, and the end game's rank as the final order.
TEST_F(AfterWheelTest, AScriptedShowOfTwoRunsFromTheIntroToThePodium) {
    struct Round {
        eReasonForMiniGame reason;  // the round's reason, as the stage asks for it
        std::vector<s32> scores;
        std::vector<s32> nodes;  // after the round
        s32 sector;              // the sector being played after the round
        std::vector<s32> won;    // sectors won after the round
    };
    const std::vector<Round> rounds = {
        {eRFMG_NormalGame, {5, 1}, {3, 1}, 0, {0, 0}},        // from 27, wrapped
        {eRFMG_NormalGame, {5, 1}, {6, 6}, 1, {1, 0}},        // seat 0 alone on 6: the first sector
        {eRFMG_NormalGame, {1, 5}, {8, 10}, 1, {1, 0}},
        {eRFMG_NormalGame, {5, 1}, {12, 12}, 1, {1, 0}},
        {eRFMG_NormalGame, {5, 5}, {13, 13}, 1, {1, 0}},      // both last, both capped at 13: level
        {eRFMG_ResolvingTie, {1, 4}, {13, 13}, 2, {1, 1}},    // the tie-break's winner takes the sector
        {eRFMG_NormalGame, {4, 1}, {17, 15}, 2, {1, 1}},
        {eRFMG_NormalGame, {4, 1}, {20, 20}, 3, {2, 1}},      // 21 capped at 20
        {eRFMG_NormalGame, {1, 4}, {22, 24}, 3, {2, 1}},
        {eRFMG_NormalGame, {1, 4}, {27, 27}, 4, {2, 2}},      // 28 capped at 27: the last sector
        {eRFMG_ResolvingEndGame, {3, 4}, {27, 27}, 4, {2, 2}},  // rank points of the end game
    };
    mOptions.playerTypes[0] = 8;
    mOptions.playerTypes[1] = 8;
    mOptions.mbEachPlayerHasOwnController = false;
    StartShort(2);
    mStage->StartGameShow();
    IntroducingGameShowState& intro = mStage->mIntroducingGameShowState;
    for (int step = 0; step < 50 && intro.mSubState != IntroducingGameShowState::eSS_KrumpleIntroducingPlayers; ++step) {
        StepStage(1);
    }
    IntroducingGameShowState::WatingOnKrumpleEventCallback(&intro);  // the mascot's cue
    const GameShowState* chosen = &mStage->mWaitingForMiniGameToBeChosenState;
    const GameShowState* finished = &mStage->mFinishedState;
    const auto stepUntil = [this](const std::vector<const GameShowState*>& states, int limit) {
        for (int step = 0; step < limit; ++step) {
            for (const GameShowState* state : states) {
                if (State() == state) {
                    return;
                }
            }
            mStreams.CompleteAll();
            StepStage(1);
        }
    };
    stepUntil({chosen}, 1000);
    for (std::size_t r = 0; r < rounds.size(); ++r) {
        const Round& round = rounds[r];
        ASSERT_EQ(State(), chosen) << "round " << r + 1;
        EXPECT_EQ(mStage->mReasonForMiniGame, round.reason) << "round " << r + 1;
        mStage->ShowMiniGameInfoBoard(nullptr);
        stepUntil({&mStage->mWaitingForMiniGameState}, 100);
        ASSERT_EQ(State(), &mStage->mWaitingForMiniGameState) << "round " << r + 1;
        GameShowResults results;
        results.SetNumPlayers(2);
        results.SetPlayerScore(0, round.scores[0]);
        results.SetPlayerScore(1, round.scores[1]);
        mStage->ResumeAfterMiniGame(results, false);
        stepUntil({chosen, finished}, 3000);
        EXPECT_EQ(mStage->mPlayingPieces[0].mCurNodeIdx, round.nodes[0]) << "round " << r + 1;
        EXPECT_EQ(mStage->mPlayingPieces[1].mCurNodeIdx, round.nodes[1]) << "round " << r + 1;
        EXPECT_EQ(mStage->mCurBoardSectorIdx, round.sector) << "round " << r + 1;
        EXPECT_EQ(mStage->mPlayers[0].mNumBoardSectorsWon, round.won[0]) << "round " << r + 1;
        EXPECT_EQ(mStage->mPlayers[1].mNumBoardSectorsWon, round.won[1]) << "round " << r + 1;
    }
    EXPECT_EQ(State(), finished);
    EXPECT_EQ(mStage->mNumRoundsPlayed, static_cast<s32>(rounds.size()));
    EXPECT_TRUE(mStage->mbEndGameComplete);
    EXPECT_EQ(mStage->mWinnerOfEndGameIdx, 1);
    EXPECT_EQ(mStage->mPlayingPieces[1].mShowingGameShowResultsState.mResultIndex, 0) << "the end game's winner stands first";
    EXPECT_EQ(mStage->mPlayingPieces[0].mShowingGameShowResultsState.mResultIndex, 1);
}

// An applause that ends by itself while the results show is given back by the facade at its next step,
// and its block goes to the next emitter made; the results leaving stop the applause by its sound and
// touch neither that block nor the sound now playing from it.
TEST_F(AfterWheelTest, AnApplauseThatEndedByItselfIsNotTouchedWhenTheResultsGo) {
    ResumeShortForTwoAfterANormalRound(2, 7);
    Results& results = mStage->mShowingMiniGameResultsState;
    ASSERT_EQ(State(), &results);
    audio::IEmitter* const applause = results.mApplauseAudio;
    ASSERT_NE(applause, nullptr);
    applause->Stop();  // the stream ran out
    gAudioInterface.Process();
    ASSERT_FALSE(audio::helper::IsLiveEmitter(applause)) << "given back";
    ASSERT_EQ(results.mApplauseAudio, applause) << "the results still hold the pointer";
    // Another owner's sound, likely on the same block.
    audio::IEmitter* other = audio::helper::CreateEmitter(audio::helper::MakeHash("game_show"), true);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->PlayEvent(audio::helper::MakeHash("Applause_loop")));
    mStage->SwitchState(&mStage->mPlayingGameShowState);
    EXPECT_EQ(results.mApplauseAudio, nullptr);
    EXPECT_TRUE(other->IsPlaying()) << "another owner's sound plays on";
    audio::helper::RemoveEmitter(other);
}

}  // namespace
