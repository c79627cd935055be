// The game-show manager: the launch's answers and the show's seats, the seed that repeats a show, a
// round chosen, handed to the shell and read back with the board nodes' modifiers, the end game's rank
// points, the quit back to the pod wall, and the room's bodies out of the physics world while a show runs.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "DPR/DPR.h"
#include "DPR/GamePod.h"
#include "DPR/GameShowManager.h"
#include "DPR/ThemeManager.h"
#include "GameMapping.h"
#include "Krumple/KRP.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "QuorvanePlayer.h"
#include "framework/toolkits/time/Clocks.h"
#include "fake_streams.h"
#include "game_show_studio_fixture.h"
#include "physics/KVPWorld.h"
#include "torrel_world_fixture.h"

namespace {

using namespace GameShowCommon;
using Manager = GameShowManager;

// A round's game that reports the scores it is given.
class ScoringGame : public QuorvaneGameBase {
public:
    // The chosen round below is a Glimsy one, yet this double calls itself Surjo; once it stands
    // in the shell's active slot, the manager's results are expected to follow GetScore alone.
    QuorvaneGame GetQuorvaneGame() const override { return eSURJO; }
    TutorialFlowFunc GetTutorial() const override { return &NullFlowFunc; }
    void PostLoadInit() override {}
    const char* GetGameName() const override { return "Scoring"; }
    BaseState* GetStateIntro() override { return nullptr; }
    BaseState* GetStateGamePlay() override { return nullptr; }
    BaseState* GetStateOutro() override { return nullptr; }
    // Seats outside 0 to 3 answer 0, so asking for more seats than the array holds never reads
    // past it.
    s32 GetScore(s32 seat) override { return seat >= 0 && seat < 4 ? mScores[seat] : 0; }
    s32 mScores[4] = {};
};

// Drives the process-wide manager, shell, theme and profile objects rather than private ones.
// SetUp therefore overwrites what the previous test left in them, and DeInitStudio empties them
// again.
class ManagerTest : public GameShowTest::StudioFixture {
protected:
    void SetUp() override {
        StudioFixture::SetUp();
        MakeTheme(cVector(0.0f, 0.0f, 0.0f));
        MakeTemplates();
        for (int i = 0; i < 4; ++i) {
            MakePiece(i);
        }
        // Assigning a fresh value drops everything an earlier show left in the global. mpCurState
        // points at state objects held inside a manager, so a copied pointer could refer to the
        // temporary's members; it is nulled before Init runs.
        gGameShowManager = Manager();
        gGameShowManager.mpCurState = nullptr;
        gGameShowManager.Init();
        gQuorvaneGames.m_ActiveGame = nullptr;
        // The hub's state with no active game is also what the shell shows between rounds, so each
        // test starts as if the players stood in the hub.
        gQuorvaneGames.m_GameState = QuorvaneGames::eDPR;
    }
    // The order matters: the theme handles let go first, then the stage is shut down, and only
    // then are the manager and the shell emptied.
    void DeInitStudio() override {
        // The return to the hub points the room theme's handle (process-long) at the studio's "Theme": it
        // lets go while that entity is still there, or the exit unlinks it through memory handed back.
        gThemeManager.VisitHandlesForTests([](HybridRef& handle) { handle.UnRegister(); });
        GameShowGame& stage = gGameShowManager.mGameShowGame;
        // Tests that never start the stage leave it at eIS_Invalid, and so does a quit that has
        // already shut it down; the guard keeps DeInit for a stage that is really up.
        if (stage.mInitialisationState != GameShowGame::eIS_Invalid) {
            stage.DeInit();
        }
        gGameShowManager.mGUIScreen.Clear();
        gGameShowManager.mpCurState = nullptr;
        gQuorvaneGames.m_ActiveGame = nullptr;
        gQuorvaneGames.m_GameState = QuorvaneGames::eNONE;
        gQuorvaneProfileManager.m_PlayerCount = 0;
    }
    // Players signed in on the given controllers.
    static void SignIn(const std::vector<u32>& controllers) {
        // Controller numbers may repeat, which is how a test seats two players on one pad. Player
        // entries past the new count keep their old controller, so the count has to be set along
        // with them.
        gQuorvaneProfileManager.m_PlayerCount = static_cast<u32>(controllers.size());
        for (std::size_t i = 0; i < controllers.size(); ++i) {
            gQuorvaneProfileManager.m_Player[i].controller = controllers[i];
        }
    }
    // Goes through the real launch and returns its answer, so a test can check a refusal as well
    // as a success. The seed is copied into the options even when preset is false; only the flag
    // differs.
    static s32 Launch(eGameShowLength length, bool preset = false, s32 seed = 0) {
        GameShowOptions options;
        options.mGameShowLength = length;
        options.mbUsePresetRandomSeed = preset;
        options.mPresetRandomSeed = seed;
        return gGameShowManager.LaunchGameShow(options);
    }
    // The stage up on the manager's options, as loading leaves it.
    void StartStage() {
        // Init works in steps: the first call's answer is ignored and the second has to report
        // that the stage is ready. It reads mOptions, so Launch must have succeeded before. A
        // fatal failure here ends this helper, not the test that called it.
        GameShowGame& stage = gGameShowManager.mGameShowGame;
        stage.Init(gGameShowManager.mOptions);
        ASSERT_TRUE(stage.Init(gGameShowManager.mOptions));
    }
    // The type of the node a seat's piece stands on.
    void SetNodeUnder(s32 seat, eBoardNodeType type) {
        // The piece's track and node index pick the node, so the stage must be up and the piece
        // placed first. The type belongs to the board and stays there after the piece has moved
        // on.
        GameShowGame& stage = gGameShowManager.mGameShowGame;
        const GameShowPlayingPiece& piece = stage.mPlayingPieces[seat];
        stage.mBoard.GetNode(piece.mBoardTrackIdx, piece.mCurNodeIdx)->mType = type;
    }
};

// Walks the launch through its three answers: too few players, accepted, and refused because a
// show is already under way. It also checks what an accepted launch writes into the options.
TEST_F(ManagerTest, LaunchAnswersAndTheShowsSeats) {
    SignIn({0});
    EXPECT_EQ(Launch(eGSL_Short), Manager::eLR_InvalidPlayerCount);
    EXPECT_FALSE(gGameShowManager.IsActive());

    SignIn({0, 0});
    EXPECT_EQ(Launch(eGSL_Short), Manager::eLR_Success);
    // This is a reference to the manager's own record, so the checks after the later launches read
    // what those launches wrote or left alone.
    const GameShowOptions& options = gGameShowManager.mOptions;
    EXPECT_TRUE(gGameShowManager.IsActive());
    EXPECT_FALSE(gGameShowManager.IsInGameShow()) << "still loading";
    EXPECT_EQ(gGameShowManager.mpCurState, &gGameShowManager.mWaitingForGameShowToLoadState);
    EXPECT_FALSE(options.mbEachPlayerHasOwnController) << "two players on one controller";
    EXPECT_EQ(options.numLocalPlayers, 2u);
    // Both seats get type 4 while they share a controller; with a controller each, the launch
    // further down gives type 6.
    EXPECT_EQ(options.playerTypes[0], 4u);
    EXPECT_EQ(options.playerTypes[1], 4u);
    // The distances come from the accepted request: Short with two players gives 4 2 2 2, and Long
    // with three gives 3 2 1 1 below.
    const std::vector<s32> short2 = {4, 2, 2, 2};
    EXPECT_EQ(std::vector<s32>(options.mPlayerPositionMoveDistances, options.mPlayerPositionMoveDistances + 4), short2);

    SignIn({0, 1, 2});
    // Three players are signed in by now, yet numLocalPlayers must stay 2. A launch has to be
    // turned down on the manager's state before it writes a single option.
    EXPECT_EQ(Launch(eGSL_Long), Manager::eLR_NotInValidStateToStartGameShow);
    EXPECT_EQ(options.mGameShowLength, eGSL_Short) << "the running show is untouched";
    EXPECT_EQ(options.numLocalPlayers, 2u);

    // Only the state is put back here; that alone makes the same request acceptable, and the
    // options of the old show are then replaced.
    gGameShowManager.ChangeState(gGameShowManager.mWaitingToStartState);
    EXPECT_EQ(Launch(eGSL_Long), Manager::eLR_Success);
    EXPECT_TRUE(options.mbEachPlayerHasOwnController);
    EXPECT_EQ(options.playerTypes[2], 6u);
    const std::vector<s32> long3 = {3, 2, 1, 1};
    EXPECT_EQ(std::vector<s32>(options.mPlayerPositionMoveDistances, options.mPlayerPositionMoveDistances + 4), long3);
}

TEST_F(ManagerTest, APresetSeedRepeatsAShowsChoicesWhateverTheHubsTime) {
    SignIn({0, 1});
    // Each pick is kept as game and id together, because ids repeat between games: 7, for
    // instance, is used by Torrel, Quadrel, Surjo, Glimsy and none of them mean the same round.
    std::vector<std::pair<QuorvaneGame, u16>> shows[2];
    for (int show = 0; show < 2; ++show) {
        // The manager is rebuilt for each show because the histories of recent picks outlast a
        // show and would steer the second one away from the first one's choices.
        gGameShowManager = Manager();
        gGameShowManager.mpCurState = nullptr;
        gGameShowManager.Init();
        // The two shows start at different times, 51000 for the first and 102000 for the second,
        // so a choice that leaned on the clock would show up as a difference.
        Morwel::Clocks::m_Clocks[0] = cTime(3000 * (show + 1) * 17);
        ASSERT_EQ(Launch(eGSL_Short, true, 1234), Manager::eLR_Success);
        for (int round = 0; round < 8; ++round) {
            // Mystery rounds draw a category and then a game from it, so both kinds of draw have
            // to repeat for the lists to match.
            gGameShowManager.ChooseNextMiniGame(eMGC_Mystery, eRFMG_NormalGame);
            const Manager::MiniGameData& game = gGameShowManager.mMiniGames.mNextMiniGameData;
            shows[show].emplace_back(game.mBaseGame, game.mID);
        }
    }
    EXPECT_EQ(shows[0], shows[1]);
}

// Follows one round all the way round: the wheel's category, the choice, the hand-over to the
// shell, the scores read while the game is taken down, and the stage moving its pieces by the
// result.
TEST_F(ManagerTest, ARoundIsChosenHandedToTheShellAndReadBackWithTheNodesModifiers) {
    SignIn({0, 1, 2});
    ASSERT_EQ(Launch(eGSL_Medium, true, 5), Manager::eLR_Success);
    StartStage();
    GameShowGame& stage = gGameShowManager.mGameShowGame;
    gGameShowManager.ChangeState(gGameShowManager.mPlayingGameShowState);
    // The stage is put straight into the state that asks for a game, and the wheel's angle is set
    // by hand, so no spin has to be played out to get a known category.
    stage.SwitchState(&stage.mWaitingForMiniGameToBeChosenState);
    stage.mWhirligo.mCurAngle = 0.0f;  // the picture-search category

    Morwel::PlatformTraceCapture trace;
    gGameShowManager.Update();
    EXPECT_EQ(stage.mReasonForMiniGame, eRFMG_NormalGame);
    EXPECT_EQ(stage.GetCurrentState(), &stage.mShowingMiniGameInfoBoardState);
    EXPECT_EQ(stage.mLastGameCategory, eMGC_Glimsy);
    // A copy, because the id is still needed for the last trace check, after the round has been
    // read back and the manager's choice has been cleared.
    const Manager::MiniGameData chosen = gGameShowManager.mMiniGames.mNextMiniGameData;
    EXPECT_EQ(chosen.mBaseGame, eGLIMSY);

    // The board's prompt cannot be shown here: the board goes at once and the round starts.
    for (int step = 0; step < 5 && gGameShowManager.mpCurState != &gGameShowManager.mPlayingMiniGameState; ++step) {
        // The loop stops as soon as the round is playing; if five updates are not enough, the
        // check after it fails instead of the test hanging.
        gGameShowManager.Update();
    }
    EXPECT_EQ(gGameShowManager.mpCurState, &gGameShowManager.mPlayingMiniGameState);
    EXPECT_EQ(gAudioInterface.GetMusicDefinition(QuorvaneAudio::CUSTOM_MUSIC).event, audio::helper::MakeHash("Gameshow_Slice_Start"))
        << "the round's music cued as the board goes";
    // The shell now holds both the game and its option record. These are fatal checks because the
    // lines after them read through the pointers.
    ASSERT_NE(gQuorvaneGames.m_ActiveGame, nullptr);
    EXPECT_EQ(gQuorvaneGames.m_ActiveGame->GetQuorvaneGame(), eGLIMSY);
    ASSERT_NE(gQuorvaneGames.m_ActiveGameOptions, nullptr);
    EXPECT_TRUE(gQuorvaneGames.m_ActiveGameOptions->isGameShowMiniGame);
    EXPECT_EQ(gQuorvaneGames.m_ActiveGameOptions->gameShowMiniGameID, chosen.mID);
    EXPECT_TRUE(trace.Contains("quorvane: game show: round 1: " + std::string(GameMapping::GetGameName(eGLIMSY)) + " id " +
                               std::to_string(chosen.mID) + ", reason 0"))
        << trace.Text();
    // No shell loop runs here to take the round's game down, so the test deletes it before the
    // pointer is overwritten with the scoring double.
    delete gQuorvaneGames.m_ActiveGame;

    // The round's game is being taken down: the scores, halved toward zero or doubled by the nodes.
    ScoringGame game;
    // Odd scores reveal the direction of rounding: 7 halves to 3, and -3 halves to -1 where
    // rounding down would give -2. The 6 on the doubling node becomes 12.
    game.mScores[0] = 7;
    game.mScores[1] = -3;
    game.mScores[2] = 6;
    SetNodeUnder(0, eBNT_HalfScore);
    SetNodeUnder(1, eBNT_HalfScore);
    SetNodeUnder(2, eBNT_DoubleScore);
    gQuorvaneGames.m_ActiveGame = &game;
    // A game still active while the shell is in eDEINIT is the manager's moment to read the
    // scores; later the game is gone and there is nobody left to ask.
    gQuorvaneGames.m_GameState = QuorvaneGames::eDEINIT;
    gGameShowManager.Update();
    // The shell stays in eDEINIT for a second update. Reading again would halve this 100 to 50 and
    // seat 0 would no longer hold 3.
    game.mScores[0] = 100;  // read once
    gGameShowManager.Update();
    const GameShowResults& results = gGameShowManager.mLastMiniGameResults;
    EXPECT_EQ(results.GetPlayerScore(0), 3);
    EXPECT_EQ(results.GetPlayerScore(1), -1);
    EXPECT_EQ(results.GetPlayerScore(2), 12);

    // Back in the hub state with no active game, the round is over: the next update returns to the
    // playing state, counts the round and passes the modified scores to the stage.
    gQuorvaneGames.m_GameState = QuorvaneGames::eDPR;
    gQuorvaneGames.m_ActiveGame = nullptr;
    gGameShowManager.Update();
    EXPECT_EQ(gGameShowManager.mpCurState, &gGameShowManager.mPlayingGameShowState);
    EXPECT_EQ(stage.mNumRoundsPlayed, 1);
    EXPECT_EQ(stage.mLastMiniGameResults.GetPlayerScore(2), 12);
    EXPECT_FALSE(gGameShowManager.mMiniGames.mbNextMiniGameChosen);

    // Medium for three: first 4, second 2, last 1 node, all from node 27 (wrapping).
    for (int step = 0; step < 1000 && stage.GetCurrentState() != &stage.mSpinningWheelState; ++step) {
        // The clock moves before each update so that timed steps of the stage can finish; the cap
        // of 1000 steps ends the loop if the wheel never comes back.
        Advance(kStepMs);
        gGameShowManager.Update();
    }
    // Scores 3, -1 and 12 rank the seats second, last and first, so they move 2, 1 and 4 nodes.
    // From node 27 on a ring of 28 that is 29, 28 and 31, which wrap to 1, 0 and 3.
    EXPECT_TRUE(trace.Contains("quorvane: game show round 1: " + std::string(GameMapping::GetGameName(eGLIMSY)) + " id " +
                               std::to_string(chosen.mID) +
                               ", reason 0, scores 3 -1 12, places Second Last First, moves 2 1 4, nodes 1 0 3"))
        << trace.Text();
}

TEST_F(ManagerTest, TheEndGamesScoresBecomeRankPoints) {
    SignIn({0, 1, 2});
    ASSERT_EQ(Launch(eGSL_Medium), Manager::eLR_Success);
    StartStage();
    GameShowGame& stage = gGameShowManager.mGameShowGame;
    stage.SwitchState(&stage.mWaitingForMiniGameState);
    // The reason has to be set before the state change below, since it decides whether the stage
    // receives raw scores or points for rank.
    stage.mReasonForMiniGame = eRFMG_ResolvingEndGame;
    GameShowResults& results = gGameShowManager.mLastMiniGameResults;
    // The number of players comes first, because a score for a seat without an entry is ignored.
    results.SetNumPlayers(3);
    results.SetPlayerScore(0, 10);
    results.SetPlayerScore(1, 30);
    results.SetPlayerScore(2, 20);
    // Entering this state hands the results over; no update is needed. The points follow rank and
    // not the size of the score: 30 gives 4, 20 gives 3 and 10 gives 2.
    gGameShowManager.ChangeState(gGameShowManager.mPlayingGameShowState);
    EXPECT_EQ(stage.mLastMiniGameResults.GetPlayerScore(0), 2);
    EXPECT_EQ(stage.mLastMiniGameResults.GetPlayerScore(1), 4);
    EXPECT_EQ(stage.mLastMiniGameResults.GetPlayerScore(2), 3);
}

TEST_F(ManagerTest, QuittingShutsTheStageDownAndGivesTheHubBackToTheWall) {
    SignIn({0, 1});
    ASSERT_EQ(Launch(eGSL_Short), Manager::eLR_Success);
    StartStage();
    gGameShowManager.ChangeState(gGameShowManager.mPlayingGameShowState);
    // Recorded while the stage is up, so that the Gasp after the quit can be seen to leave this
    // value alone.
    gGameShowManager.PlayCrowdReaction(eCR_Whoo);
    EXPECT_EQ(gGameShowManager.m_LastCrowdReaction, eCR_Whoo);
    // The quit is a static function that gets its manager as an argument, so the test passes the
    // global explicitly.
    Manager::QuitGameShow(&gGameShowManager);
    EXPECT_FALSE(gGameShowManager.mGameShowGame.IsInitialised());
    // Without its loading screen the return does not wait for answers that never come.
    EXPECT_EQ(gGameShowManager.mpCurState, &gGameShowManager.mWaitingToStartState);
    EXPECT_FALSE(gGameShowManager.IsActive());
    EXPECT_EQ(gQuorvaneGames.m_GameState, QuorvaneGames::eDPR);
    gGameShowManager.PlayCrowdReaction(eCR_Gasp);
    EXPECT_EQ(gGameShowManager.m_LastCrowdReaction, eCR_Whoo) << "no stage, no crowd";
}

// The show's mascot stream is waited for; one the streams refuse never comes, so the studio loads
// without it.
TEST_F(ManagerTest, TheStudioWaitsForTheShowsStreamUnlessItIsRefused) {
    for (const bool refused : {false, true}) {
        // Made anew for each pass, so a refusal or a finished stream from one pass cannot reach
        // the other.
        Testing::FakeStreams streams;
        if (refused) {
            // The refusal is in place before the launch, so the request meets it whenever the
            // manager makes it.
            streams.refused.insert("KRPGameShow");
        }
        SignIn({0, 1});
        Morwel::PlatformTraceCapture trace;
        ASSERT_EQ(Launch(eGSL_Short), Manager::eLR_Success);
        // Two updates show that the wait holds from one frame to the next: mState stays 0 while
        // the stream is pending and moves to 1 once it has been refused or completed.
        gGameShowManager.Update();
        gGameShowManager.Update();
        EXPECT_EQ(gGameShowManager.mWaitingForGameShowToLoadState.mState, refused ? 1 : 0) << refused;
        EXPECT_EQ(trace.Contains("\"KRPGameShow\" was refused"), refused) << trace.Text();
        if (!refused) {
            ASSERT_TRUE(streams.Complete("KRPGameShow"));
            gGameShowManager.Update();
            EXPECT_EQ(gGameShowManager.mWaitingForGameShowToLoadState.mState, 1);
        }
        // Both passes share one manager, and a launch is refused while a show is loading. Setting
        // the state pointer directly, without ChangeState, makes the second launch acceptable
        // without running a quit.
        gGameShowManager.mGUIScreen.Clear();
        gGameShowManager.mpCurState = &gGameShowManager.mWaitingToStartState;
    }
}

TEST_F(ManagerTest, TheFinishedShowIsReportedOnceWithItsLengthSeatsSectorsAndWinner) {
    SignIn({0, 1});
    ASSERT_EQ(Launch(eGSL_Short), Manager::eLR_Success);
    StartStage();
    gGameShowManager.ChangeState(gGameShowManager.mPlayingGameShowState);
    GameShowGame& stage = gGameShowManager.mGameShowGame;
    // Seat 0 holds more sectors, 3 against 1, but the end game goes to seat 1. The report must
    // name seat 1, so the winner cannot be taken from the sector counts.
    stage.mPlayers[0].mNumBoardSectorsWon = 3;
    stage.mPlayers[1].mNumBoardSectorsWon = 1;
    stage.mNumRoundsPlayed = 9;
    stage.mWinnerOfEndGameIdx = 1;
    stage.SwitchState(&stage.mFinishedState);
    // Capture starts after the switch to the finished state, so the line checked below comes from
    // the manager's update.
    Morwel::PlatformTraceCapture trace;
    gGameShowManager.Update();
    EXPECT_TRUE(trace.Contains("quorvane: game show: finished, length Short, seats L L - -, rounds 9, sectors won 3 1, result seat 1 won"))
        << trace.Text();
    EXPECT_EQ(gGameShowManager.mpCurState, &gGameShowManager.mShowingGameShowResultsState);
    EXPECT_EQ(gKrumple.mCurrentIdleAnimations, gGameShowEndGameIdleAnimations) << "the mascot idles as the show ends";
}

// [SECTION] The room's bodies
class RoomBodiesTest : public PhysicsTest::ManagerFixture {
protected:
    void RegisterTypes() override {
        ManagerFixture::RegisterTypes();
        // MakeBox builds its seeds from this type's name hash, so the type is registered along
        // with the fixture's own.
        TorrelTest::TowerPiece::sInfo.Register();
    }
    // Each call rebuilds the seed in the same mSeedBuffer, so a seed is good only until the next
    // call. All fields must be filled in before HybridCreate reads them.
    TorrelTest::TowerPiece* MakeBox(const char* name, float x) {
        auto* seed = reinterpret_cast<HybridSeed*>(mSeedBuffer);
        EXPECT_NE(CreateHybridSeed(TorrelTest::TowerPiece::sInfo.mNameHash, seed, sizeof mSeedBuffer), nullptr);
        seed->mpEntityName = HybridTest::ConsoleText(name);
        PluginSeedPhysics* physics = TorrelTest::PhysicsSeedOf(seed);
        EXPECT_NE(physics, nullptr);
        physics->mPrimitiveType = BOX;
        // With sides of this size and boxes placed at least 2 apart along x, the bodies never
        // start out touching.
        physics->mSize[0] = physics->mSize[1] = physics->mSize[2] = 0.5f;
        physics->mMass = 5.0f;
        physics->mStatic = 0u;
        cMatrix at;
        at.BuildIdentity();
        at.wa = cVector(x, 3.0f, -3.0f, 1.0f);
        seed->SetPosition(at);
        auto* box = static_cast<TorrelTest::TowerPiece*>(gHybridManager.HybridCreate(seed));
        // The prepare pass is run by hand after each creation; the tests count on the body being
        // in the world when MakeBox returns.
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        return box;
    }
    // The order of the checks guards the pointers: a box without a body, or a body without an
    // assembly, counts as outside the world and is never looked up.
    bool InWorld(TorrelTest::TowerPiece* box) const {
        const KVEntity* body = box->mPhysics.m_pEntity;
        return body != nullptr && body->GetAssembly() != nullptr && manager->GetWorld()->ContainsAssembly(*body->GetAssembly());
    }
    GameShowManager show;
};

TEST_F(RoomBodiesTest, TheRoomsBodiesLeaveForTheShowAndOnlyThoseStillThereComeBack) {
    TorrelTest::TowerPiece* a = MakeBox("Hub_Box0", -2.0f);
    TorrelTest::TowerPiece* b = MakeBox("Hub_Box1", 0.0f);
    TorrelTest::TowerPiece* off = MakeBox("Hub_Box2", 2.0f);
    TorrelTest::TowerPiece* gone = MakeBox("Hub_Box3", 4.0f);
    ASSERT_TRUE(a && b && off && gone);
    // Switched off before the show takes the bodies out, so it must not be remembered as one the
    // show removed.
    off->SetOff(1);
    ASSERT_TRUE(InWorld(a) && InWorld(b) && InWorld(gone));
    ASSERT_FALSE(InWorld(off));

    show.TakeRoomBodiesOutOfTheWorld();
    EXPECT_EQ(manager->GetWorld()->GetAssemblyCount(), 0u);
    EXPECT_TRUE(a->IsOff() && b->IsOff() && gone->IsOff());

    // The show's own bodies come and go as they will; one of the room's goes with its stream.
    TorrelTest::TowerPiece* round = MakeBox("Block1", 10.0f);
    // This destroys a body the manager has remembered. Putting the bodies back must notice that it
    // has gone and not reach through an old pointer.
    gHybridManager.HybridDestroy(gone);
    show.PutRoomBodiesBack();
    EXPECT_FALSE(a->IsOff());
    EXPECT_FALSE(b->IsOff());
    EXPECT_TRUE(InWorld(a) && InWorld(b) && InWorld(round));
    EXPECT_TRUE(off->IsOff()) << "off before the show, off after it";
    EXPECT_FALSE(InWorld(off));
    // The three are a, b and the round's own block; the box that was off and the destroyed one add
    // nothing.
    EXPECT_EQ(manager->GetWorld()->GetAssemblyCount(), 3u);

    // Nothing is remembered from one show to the next.
    a->SetOff(1);
    // The first return must have emptied the list. If it had not, this second call would switch a
    // back on.
    show.PutRoomBodiesBack();
    EXPECT_TRUE(a->IsOff());
}

}  // namespace
