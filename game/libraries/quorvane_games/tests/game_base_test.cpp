// The game base: the factory, the defaults of the virtual functions, state switching with its traces
// (nested switches included) and the chain a game runs through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "QuorvaneGameBase.h"
#include "Wii/Pointer.h"
#include "physics/KVPhysicsManager.h"

namespace {

// Records Enter, Update and Exit into a shared log; an Enter may switch on at once.
class LoggingState : public BaseState {
public:
    // The name and the log are kept as bare pointers, so both must outlive the state. The tests
    // pass string literals and a vector that belongs to the same game as the states.
    LoggingState(const char* name, std::vector<std::string>* log) : mName(name), mLog(log) {}
    void Enter(QuorvaneGameBase* game) override {
        mLog->push_back(std::string("enter ") + mName);
        // The entry is logged before the switch, so a nested switch still reads in the order it
        // happened: this state's enter, then its exit, then the next state's enter.
        if (mSwitchOnEnter) {
            game->SetBaseState(mNext);
        }
    }
    void Update(QuorvaneGameBase*) override { mLog->push_back(std::string("update ") + mName); }
    void Exit(QuorvaneGameBase*) override { mLog->push_back(std::string("exit ") + mName); }
    const char* GetName() override { return mName; }

    const char* mName;
    std::vector<std::string>* mLog;
    bool mSwitchOnEnter = false;
    BaseState* mNext = nullptr;
};

// A game whose three own states write to one log, so a test can compare the order of calls across
// states. The state getters answer through pointers instead of the members' addresses, which lets
// a test take a state away by setting its pointer to null.
class TestGame : public QuorvaneGameBase {
public:
    QuorvaneGame GetQuorvaneGame() const override { return eTORREL; }
    TutorialFlowFunc GetTutorial() const override { return &NullFlowFunc; }
    void PostLoadInit() override { SetStateToIntro(); }
    const char* GetGameName() const override { return "TestGame"; }
    BaseState* GetStateIntro() override { return mIntro; }
    BaseState* GetStateGamePlay() override { return mPlay; }
    BaseState* GetStateOutro() override { return mOutro; }

    std::vector<std::string> log;
    LoggingState intro{"Intro", &log};
    LoggingState play{"Play", &log};
    LoggingState outro{"Outro", &log};
    BaseState* mIntro = &intro;
    BaseState* mPlay = &play;
    BaseState* mOutro = &outro;

    // The slot that the factory fills and DeInit empties. It is static and outlives a single test,
    // so a test that creates through it must also call DeInit.
    static TestGame* sInstance;
    static TestGame* Instance(bool create) { return QuorvaneGameBase::Instance<TestGame>(create, &sInstance); }
};
TestGame* TestGame::sInstance = nullptr;

// Overrides the total player limit and nothing else, so a local limit of 4 can only have come from
// asking GetMaxPlayers.
class FourPlayerGame : public TestGame {
public:
    s32 GetMaxPlayers() override { return 4; }
};

TEST(GameBase, FactoryCreatesOneBoundInstanceAndDeInitUnbindsIt) {
    // With an empty slot and no request to create, the factory answers null and builds nothing.
    EXPECT_EQ(TestGame::Instance(false), nullptr);
    TestGame* game = TestGame::Instance(true);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(TestGame::sInstance, game);
    EXPECT_EQ(TestGame::Instance(false), game);
    // The game remembers the address of the slot it is bound to. A TestGame** does not convert to
    // a QuorvaneGameBase** by itself, hence the cast.
    EXPECT_EQ(game->m_InstancePtr, reinterpret_cast<QuorvaneGameBase**>(&TestGame::sInstance));
    EXPECT_FALSE(game->m_bIsOnline);
    EXPECT_EQ(game->m_CurrentBaseState, nullptr);
    EXPECT_EQ(game->m_DisplayUnlockedRewardsState.m_playerId, 0u);
    EXPECT_FALSE(game->m_DisplayUnlockedRewardsState.m_playerWasRewarded);
    EXPECT_FALSE(game->m_DisplayUnlockedRewardsState.m_exitToKRP);

    // DeInit empties the slot but does not free the object: the game is still read below, and the
    // test deletes it itself.
    game->DeInit();
    EXPECT_EQ(TestGame::Instance(false), nullptr);
    EXPECT_EQ(game->m_GameState, -1);
    // The game's memory goes back to the heap it came from.
    delete game;
}

TEST(GameBase, VirtualDefaults) {
    TestGame game;
    FourPlayerGame four;
    EXPECT_EQ(game.GetMaxGameModes(), 0);
    EXPECT_EQ(game.GetAudioSamples(), nullptr);
    EXPECT_EQ(game.GetMaxPlayers(), 1);
    EXPECT_EQ(game.GetMaxLocalPlayers(), 1);
    // The local limit follows a game's own player limit.
    EXPECT_EQ(four.GetMaxLocalPlayers(), 4);
    EXPECT_EQ(game.GetMinPlayers(), 1);
    EXPECT_EQ(game.GetPlayer(0), nullptr);
    EXPECT_EQ(game.GetScore(2), 0);
    EXPECT_EQ(game.GetFinalScore(2), 0);
    EXPECT_FALSE(game.ShowFinalScores());
    EXPECT_FALSE(game.FinalScoreIsHighscore(0));
    EXPECT_EQ(game.GetProfileID(3), 3);
    EXPECT_EQ(game.GetStateEndScreen(), &game.m_EndScreenState);
    // Options can be handed over without running Init; the local player count is then read back
    // from the game's own copy.
    game.SetGameOptions(&gTorrelOptions);
    EXPECT_EQ(game.m_InitialOptions.numLocalPlayers, 1u);
}

TEST(GameBase, InitCopiesTheOptionsAndClearsTheGameState) {
    TestGame game;
    // State 7 is set first so that the -1 seen after Init is a real change and not the value the
    // game started with.
    game.SetGameState(7, true);
    TorrelOptions options;
    options.numAiPlayers = 2;
    options.scoreType = EScoreType_LowestTime;
    game.Init(options);
    EXPECT_EQ(game.m_GameState, -1);
    // The test never assigns this count, so the 2 comes from the defaults of a fresh
    // TorrelOptions, while the next two values are the ones set above.
    EXPECT_EQ(game.m_InitialOptions.numLocalPlayers, 2u);
    EXPECT_EQ(game.m_InitialOptions.numAiPlayers, 2u);
    EXPECT_EQ(game.m_InitialOptions.scoreType, EScoreType_LowestTime);
    EXPECT_EQ(game.m_AnimationTimer.m_State, GameTimer::STATE_STOPPED);
}

TEST(GameBase, SharedStateNames) {
    TestGame game;
    const std::pair<BaseState*, const char*> names[] = {
        {&game.m_PreGameSyncState, "PreGameSync"},
        {&game.m_TutorialState, "Tutorial"},
        {&game.m_LeaveGameState, "LeaveGame"},
        {&game.m_WaitingForHostState, "WaitingForHost"},
        {&game.m_EndScreenState, "EndScreen"},
        {&game.m_DisplayResultsState, "ResultsScreen"},
        {&game.m_DisplayHighscoreState, "HighscoreScreen"},
        {&game.m_DisplayUnlockedRewardsState, "UnlockRewardsScreen"},
    };
    for (const auto& [state, name] : names) {
        EXPECT_STREQ(state->GetName(), name);
    }
    // Without a current state the name is the text "(null)" and not a null pointer, so it can be
    // printed as it is.
    EXPECT_STREQ(game.GetCurrentStateName(), "(null)");
}

TEST(GameBase, SwitchTracesLeavingAndEnteringAndRunsExitBeforeEnter) {
    // The capture has to exist before the first switch, or the lines of that switch would be
    // missing from the comparison.
    Morwel::PlatformTraceCapture trace;
    TestGame game;
    game.PostLoadInit();
    game.FinishedStateIntro();
    EXPECT_EQ(game.log, (std::vector<std::string>{"enter Intro", "exit Intro", "enter Play"}));
    // Each switch writes two lines, leaving and then entering. The first switch has no state to
    // leave: it still traces "(null)", but the log above holds no exit for it.
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{
                                 "QuorvaneGameBase::SetBaseState - Leaving (null) state\n",
                                 "QuorvaneGameBase::SetBaseState - Entering Intro state\n",
                                 "QuorvaneGameBase::SetBaseState - Leaving Intro state\n",
                                 "QuorvaneGameBase::SetBaseState - Entering Play state\n",
                             }));
    EXPECT_STREQ(game.GetCurrentStateName(), "Play");
}

TEST(GameBase, SwitchFromInsideEnterExitsTheEnteredStateAtOnce) {
    TestGame game;
    // Intro's Enter calls SetBaseState while the outer switch is still running. Intro must already
    // be the current state by then, or its exit would not be logged, and the outer call must not
    // write the current state after Enter, or it would overwrite Play.
    game.intro.mSwitchOnEnter = true;
    game.intro.mNext = &game.play;
    game.SetStateToIntro();
    EXPECT_EQ(game.log, (std::vector<std::string>{"enter Intro", "exit Intro", "enter Play"}));
    EXPECT_EQ(game.m_CurrentBaseState, &game.play);
}

TEST(GameBase, ChainFromIntroToOutroEndsTheGame) {
    TestGame game;
    game.Init(gTorrelOptions);
    game.PostLoadInit();
    // True means that the game goes on. The time step is zero, so only the update call itself
    // matters here.
    EXPECT_TRUE(game.SimUpdate(cTime(0)));
    game.FinishedStateIntro();
    EXPECT_TRUE(game.SimUpdate(cTime(0)));
    // A new round after the end menu goes back to play on its first update.
    game.SetBaseState(&game.m_PreGameSyncState);
    // This step only moves from the sync state to Play. Play's own Update does not run in it,
    // which is why the log has no second "update Play".
    EXPECT_TRUE(game.SimUpdate(cTime(0)));
    EXPECT_EQ(game.m_CurrentBaseState, &game.play);
    game.SetBaseState(game.GetStateOutro());
    // Finishing the outro leaves it with no state to follow, so the next SimUpdate answers false.
    game.FinishedStateOutro();
    EXPECT_FALSE(game.SimUpdate(cTime(0)));
    // The sync state does not write to this log; it shows only as the gap between the first "exit
    // Play" and the second "enter Play".
    EXPECT_EQ(game.log, (std::vector<std::string>{"enter Intro", "update Intro", "exit Intro", "enter Play",
                                                  "update Play", "exit Play", "enter Play", "exit Play",
                                                  "enter Outro", "exit Outro"}));
}

TEST(GameBase, MissingStateEndsTheGame) {
    TestGame game;
    // GetStateGamePlay now answers null, so finishing the intro switches to no state at all, and
    // an update without a state reports the end of the game.
    game.mPlay = nullptr;
    game.PostLoadInit();
    game.FinishedStateIntro();
    EXPECT_EQ(game.m_CurrentBaseState, nullptr);
    EXPECT_FALSE(game.SimUpdate(cTime(0)));
}

TEST(GameBase, GravityReachesTheWorldOnlyWhenThereIsOne) {
    TestGame game;
    game.SetGravity(cVector(1.0f, 2.0f, 3.0f, 4.0f));  // no physics manager: nothing happens
    {
        KVPhysicsManager* physics = KVPhysicsManager_Open(1500.0f);
        ASSERT_NE(physics, nullptr);
        ASSERT_NE(physics->GetWorld(), nullptr);
        game.SetGravity(cVector(1.0f, 2.0f, 3.0f, 4.0f));
        // A reference into the live simulation, not a copy, so it must not be used after the
        // manager is reset below.
        const kv::physics::Vector3& gravity = physics->GetWorld()->Simulation()->m_Gravity;
        EXPECT_EQ(gravity.x, 1.0f);
        EXPECT_EQ(gravity.y, 2.0f);
        EXPECT_EQ(gravity.z, 3.0f);
        // Taking a game down puts the standard gravity and the finger pointer back.
        Wii::gPointer.SetMode(WII_POINTER_HAND);
        game.DeInit();
        // The y value was 2 just before, so -9.8 shows that DeInit wrote to the world.
        EXPECT_EQ(physics->GetWorld()->Simulation()->m_Gravity.y, -9.8f);
        EXPECT_EQ(Wii::gPointer.mPointerMode, WII_POINTER_FINGER);
        // The manager is shared between tests. It goes last, because both DeInit and the check
        // above need its world.
        KVPhysicsManager::ResetForTests();
    }
}

}  // namespace
