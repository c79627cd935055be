// The shared states every hosted game runs through after play: results, high scores, rewards, the end
// menu, leaving and the outro, on the real UI manager with the screens' packages; and what taking a
// game down puts back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "DPR/GamePod.h"
#include "DPR/GameShowManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "DPR/TrophyManager.h"
#include "Frontend/Flows/GameSettingsFlow.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Frontend/quorvane_screen_implementation/UnlockReward/UnlockRewardFlow.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeEndGame.h"
#include "Krumple/KRP.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "audio/AudioHelper.h"
#include "front_end_fixture.h"
#include "reward_fixture.h"

namespace {

// Holds a borrowed pointer, so pass a string literal or a string that outlives the state. The name
// is what Entered() reads back out of the trace.
class NamedState : public BaseState {
public:
    explicit NamedState(const char* name) : mName(name) {}
    const char* GetName() override { return mName; }
    const char* mName;
};

// The outro plays the hub-return camera and ends the game at its first step.
class OutroState : public NamedState {
public:
    OutroState() : NamedState("Outro") {}
    // Runs on the first SimUpdate after Outro is entered, not on entering. A test that checks what
    // the outro hands to the hub must therefore step the game once, and that step returns false.
    void Update(QuorvaneGameBase* game) override {
        game->SetReturnToKRPCustomisation();
        game->PlayCameraOutro();
        game->FinishedStateOutro();
    }
};

// The smallest game the base class can run: it supplies the intro, play and outro, and the states
// between them come from QuorvaneGameBase.
class SharedStatesGame : public QuorvaneGameBase {
public:
    QuorvaneGame GetQuorvaneGame() const override { return eTORREL; }
    TutorialFlowFunc GetTutorial() const override { return &NullFlowFunc; }
    void PostLoadInit() override { SetStateToIntro(); }
    const char* GetGameName() const override { return "Torrel"; }
    BaseState* GetStateIntro() override { return &intro; }
    BaseState* GetStateGamePlay() override { return &play; }
    BaseState* GetStateOutro() override { return &outro; }
    // Records the pointer instead of applying anything, so a test can check both which options
    // object was handed over and how many times.
    void SetGameOptions(const QuorvaneGameOptions* options) override { appliedOptions.push_back(options); }

    NamedState intro{"Intro"};
    NamedState play{"Play"};
    OutroState outro;
    std::vector<const QuorvaneGameOptions*> appliedOptions;
};

// Starts each test with the intro finished, one local player and an empty trace. Tests then move
// the game by finishing a state or by setting one directly, and read the path taken through
// Entered().
class SharedStatesTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        for (const char* name : {"GameResult1Player", "GameResult2Player", "GameResult3Player", "GameResult4Player",
                                 "GameResultWinner", "HighscoreResult"}) {
            // The six result screens share one response: pressing kPressContinue sends
            // FEMSG_Continue to the game. That is why Continue() works on whichever of them is up.
            Testing::FngWriter w(name);
            w.PackageResponse({kPressContinue, {{FERESP_MessageToGame, FEMSG_Continue, "", 0}}});
            files.push_back(std::string(name) + ".fng");
            AddPackage(files.back().c_str(), w.Build());
        }
        RewardFixture::Reset();
        for (auto& [name, bytes] : RewardFixture::Packages()) {
            AddPackage(Keep(name), bytes);
        }
        // These globals outlive a test, so flags left by an earlier one would change the path of
        // the states here.
        gHighscoresSave.ClearNewHighscores();
        gQuorvaneGames.m_RestartingGame = false;
        gQuorvaneGames.m_DPR.m_returnToKRPCustomise = false;
        ResetGameOptionsForTests();
        game.Init(gTorrelOptions);
        // Set after Init has been given gTorrelOptions, so these values are the last word. Tests
        // with more seats change them again.
        game.m_InitialOptions.numLocalPlayers = 1;
        game.m_InitialOptions.playerTypes[1] = 0;
        game.PostLoadInit();
        game.FinishedStateIntro();
        // Drops the intro's entries, so a test's first Entered() starts with its own moves.
        trace.Clear();
    }
    void TearDown() override {
        // The screen stack is global while the game is a member destroyed after TearDown, so the
        // screens go while the game they report to still exists.
        GUIScreenStack::m_Screen.Clear();
        RewardFixture::Reset();
        // The end menu's settings leave their answers bound to this test's game.
        gGameSettingsFlow = GameSettingsFlow();
        FrontEndTest::TearDown();
    }

    // The states entered since the last call, in order.
    std::vector<std::string> Entered() {
        std::vector<std::string> states;
        const std::string prefix = "QuorvaneGameBase::SetBaseState - Entering ";
        for (const std::string& line : trace.Lines()) {
            // rfind with position 0 matches at the start alone, which makes this a starts-with
            // check.
            if (line.rfind(prefix, 0) == 0) {
                // Cuts the prefix and the closing " state" with its newline, 7 characters. For
                // Outro, 12 characters follow the prefix and 5 remain. A matching line must have
                // that ending, or the subtraction gives a wrong length.
                states.push_back(line.substr(prefix.size(), line.size() - prefix.size() - std::string(" state\n").size()));
            }
        }
        // Reading consumes the trace. Tests also call Entered() and ignore the result, to discard
        // the entries of their preparation.
        trace.Clear();
        return states;
    }
    std::string Screen() const { return ScreenFile(GUIScreenStack::m_Screen); }
    void Continue() { Press(GUIScreenStack::m_Screen, kPressContinue); }

    // Declared before the game, so it is destroyed after it and is still there for anything the
    // game traces while going down.
    Morwel::PlatformTraceCapture trace;
    // A list does not move its strings as it grows, so the c_str() pointers given to AddPackage
    // stay valid for the fixture's life.
    std::list<std::string> files;
    SharedStatesGame game;
};

TEST_F(SharedStatesTest, OnePlayerGameRunsResultsHighScoreRewardsAndEndMenuThenPlaysAgain) {
    game.FinishedStateGamePlay();
    EXPECT_EQ(Screen(), "GameResult1Player.fng");
    Continue();
    // One press runs through three states: with no high score flagged and nothing unlocked, the
    // middle two pass on at once without a step of the game.
    EXPECT_EQ(Entered(), (std::vector<std::string>{"ResultsScreen", "HighscoreScreen", "UnlockRewardsScreen", "EndScreen"}));
    ASSERT_NE(dynamic_cast<cFeEndGame*>(GUIScreenStack::m_Screen.m_Package), nullptr);
    // Nobody was rewarded: no save yet.
    EXPECT_EQ(gQuorvaneProfileManager.m_SaveRequests, 0u);

    PressItem(GUIScreenStack::m_Screen, 0);  // play again
    // True means the game goes on; after an outro the same call returns false. Playing again goes
    // through PreGameSync straight to Play, without Intro.
    EXPECT_TRUE(game.SimUpdate(cTime(0)));
    EXPECT_EQ(Entered(), (std::vector<std::string>{"PreGameSync", "Play"}));
    EXPECT_EQ(GUIScreenStack::m_Screen.m_Package, nullptr);
}

TEST_F(SharedStatesTest, ResultsScreenByScoreType) {
    // The game show flag matters for the choice: a winner score keeps its screen in the show,
    // while a lowest time there gets none.
    const struct {
        EScoreType type;
        bool gameShow;
        const char* screen;  // empty: the state moves on without a screen
    } cases[] = {
        {EScoreType_Highest, false, "GameResult1Player.fng"},    {EScoreType_Lowest, false, "GameResult1Player.fng"},
        {EScoreType_Winner, false, "GameResultWinner.fng"},      {EScoreType_HighestTime, false, "GameResult1Player.fng"},
        {EScoreType_Winner, true, "GameResultWinner.fng"},       {EScoreType_LowestTime, true, ""},
        {EScoreType_VeriVuzadAvuzi, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // Back to play first, because the case before may have left the game waiting in the
        // results state.
        game.SetBaseState(game.GetStateGamePlay());
        game.m_InitialOptions.scoreType = c.type;
        gGameShowManager.SetActive(c.gameShow);
        Entered();
        game.FinishedStateGamePlay();
        if (c.screen[0] != '\0') {
            EXPECT_EQ(Screen(), c.screen);
            // Just one entry: with a screen up, the state waits for the player's press.
            EXPECT_EQ(Entered(), (std::vector<std::string>{"ResultsScreen"}));
        } else {
            // Without a screen the state must have moved on within the same call. Which state
            // follows is left open here.
            EXPECT_NE(game.m_CurrentBaseState, &game.m_DisplayResultsState);
            EXPECT_NE(Screen().rfind("GameResult", 0), 0u);
        }
        gGameShowManager.SetActive(false);
    }
}

TEST_F(SharedStatesTest, QuitDuringPlaySkipsResultsAndEndMenu) {
    // Sets by hand the flag that marks a quit, then enters at the high scores. The flag turns the
    // end of the chain from the end menu to LeaveGame and Outro.
    game.m_DisplayHighscoreState.m_cameFromQuitGame = true;
    game.SetBaseState(&game.m_DisplayHighscoreState);
    EXPECT_EQ(Entered(), (std::vector<std::string>{"HighscoreScreen", "UnlockRewardsScreen", "LeaveGame", "Outro"}));
    // Nobody was rewarded, so this one save comes from leaving.
    EXPECT_EQ(gQuorvaneProfileManager.m_SaveRequests, 1u);
    EXPECT_FALSE(game.SimUpdate(cTime(0)));
}

TEST_F(SharedStatesTest, HighScoreScreensOnlyForLocalPlayersOfOnePlayerGames) {
    // A local player and a computer player, both flagged: only the local seat gets a screen.
    game.m_InitialOptions.numAiPlayers = 1;
    game.m_InitialOptions.playerTypes[0] = 5;
    game.m_InitialOptions.playerTypes[1] = 2;
    gHighscoresSave.m_newHighscore[0] = true;
    gHighscoresSave.m_newHighscore[1] = true;
    game.FinishedStateGamePlay();
    Continue();
    EXPECT_EQ(Screen(), "HighscoreResult.fng");
    EXPECT_EQ(game.m_CurrentBaseState, &game.m_DisplayHighscoreState);
    // This press answers seat 0's screen. Seat 1 is flagged too, but the game reaches the end menu
    // without a second screen.
    Continue();
    EXPECT_EQ(game.m_CurrentBaseState, game.GetStateEndScreen());
    // Leaving the state clears the flags it did not read.
    EXPECT_FALSE(gHighscoresSave.m_newHighscore[1]);

    // Two local players: straight from results to the rewards.
    game.SetBaseState(game.GetStateGamePlay());
    game.m_InitialOptions.numLocalPlayers = 2;
    game.m_InitialOptions.playerTypes[1] = 4;
    // Raised again because leaving the state cleared the flags. If two local players did get a
    // screen, the chain below would stop at HighscoreScreen.
    gHighscoresSave.m_newHighscore[0] = true;
    game.FinishedStateGamePlay();
    Entered();
    Continue();
    EXPECT_EQ(Entered(), (std::vector<std::string>{"HighscoreScreen", "UnlockRewardsScreen", "EndScreen"}));
}

// The signed-in player's new trophy shows its page; the computer player after it has no record and
// passes without one; a reward shown asks for a save.
TEST_F(SharedStatesTest, ComputerPlayersGetARewardTurnAndARewardAsksForASave) {
    game.m_InitialOptions.numAiPlayers = 1;
    gQuorvaneProfileManager.AddPlayer(3);
    RewardFixture::Unlock(0, RewardFixture::kTrophyAndGroup22);
    game.SetBaseState(&game.m_DisplayUnlockedRewardsState);
    auto* page = dynamic_cast<cFeUnlockReward*>(GUIScreenStack::m_Screen.m_Package);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Screen(), "Reward.fng");
    // Sends the page's own accept event directly instead of pressing an item.
    page->HandleEvent(FEHash("ACCEPT"), nullptr, 0);
    // Seat 0 is the local player and seat 1 the computer, so 2 is one past the last seat: both had
    // their turn.
    EXPECT_EQ(game.m_DisplayUnlockedRewardsState.m_playerId, 2u);
    EXPECT_TRUE(game.m_DisplayUnlockedRewardsState.m_playerWasRewarded);
    EXPECT_EQ(gQuorvaneProfileManager.m_SaveRequests, 1u);
    EXPECT_EQ(gQuorvaneProfileManager.m_SaveNowRequests, 1u);
    EXPECT_EQ(game.m_CurrentBaseState, game.GetStateEndScreen());
}

TEST_F(SharedStatesTest, MascotPartOffersCustomisationAndYesLeavesForIt) {
    const struct {
        u32 item;  // 0 yes, 1 no
        std::vector<std::string> entered;
        bool customise;
    } cases[] = {{0, {"LeaveGame", "Outro"}, true}, {1, {"EndScreen"}, false}};
    for (const auto& c : cases) {
        // The yes case leaves this true through its outro, which would hide a wrong result in the
        // no case.
        gQuorvaneGames.m_DPR.m_returnToKRPCustomise = false;
        game.SetBaseState(game.GetStateGamePlay());
        RewardFixture::Reset();
        gQuorvaneProfileManager.AddPlayer(3);
        // The unlock needs a part to show. With hat 22 fed, kTrophyAndGroup22 brings a second page
        // and then the customisation question; the test above feeds none and goes from the
        // trophy's page to the end menu.
        ASSERT_TRUE(RewardFixture::FeedParts({{eBodyPartType_Hat, 22}}));
        RewardFixture::Unlock(0, RewardFixture::kTrophyAndGroup22);
        game.SetBaseState(&game.m_DisplayUnlockedRewardsState);
        // The trophy's page, then the hat's.
        for (int page = 0; page < 2; ++page) {
            // Fetched anew for each page, since accepting one may replace the package.
            auto* screen = dynamic_cast<cFeUnlockReward*>(GUIScreenStack::m_Screen.m_Package);
            ASSERT_NE(screen, nullptr) << page;
            screen->HandleEvent(FEHash("ACCEPT"), nullptr, 0);
        }
        // The question belongs to the rewards state, which is not left until it is answered.
        EXPECT_EQ(game.m_CurrentBaseState, &game.m_DisplayUnlockedRewardsState);
        EXPECT_EQ(Screen(), "MenuTemplate.fng");
        Entered();
        PressItem(GUIScreenStack::m_Screen, c.item);
        EXPECT_EQ(Entered(), c.entered);
        EXPECT_EQ(game.m_DisplayUnlockedRewardsState.m_exitToKRP, c.customise);
        if (c.customise) {
            // The outro hands the customisation on to the hub.
            EXPECT_FALSE(game.SimUpdate(cTime(0)));
            EXPECT_TRUE(gQuorvaneGames.m_DPR.m_returnToKRPCustomise);
        }
    }
}

TEST_F(SharedStatesTest, GameShowRoundLeavesAfterResultsWithoutTheGamePodSave) {
    game.m_InitialOptions.isGameShowMiniGame = true;
    // Compared as a difference, so saves counted before this point do not matter.
    const u32 podSaves = gGamePod.m_SaveRequests;
    game.FinishedStateGamePlay();
    Continue();
    // A round of the show skips high scores, rewards and the end menu. The profiles are still
    // saved on leaving, but the game pod is not.
    EXPECT_EQ(Entered(), (std::vector<std::string>{"ResultsScreen", "LeaveGame", "Outro"}));
    EXPECT_EQ(gQuorvaneProfileManager.m_SaveRequests, 1u);
    EXPECT_EQ(gGamePod.m_SaveRequests, podSaves);
}

TEST_F(SharedStatesTest, LeavingSavesExceptDuringARestart) {
    const u32 podSaves = gGamePod.m_SaveRequests;
    game.SetBaseState(&game.m_LeaveGameState);
    EXPECT_EQ(gQuorvaneProfileManager.m_SaveRequests, 1u);
    EXPECT_EQ(gGamePod.m_SaveRequests, podSaves + 1);
    gQuorvaneGames.m_RestartingGame = true;
    // Entering the state a second time leaves both counts where the first put them: 1 for the
    // profiles and podSaves + 1 for the pod.
    game.SetBaseState(&game.m_LeaveGameState);
    EXPECT_EQ(gQuorvaneProfileManager.m_SaveRequests, 1u);
    EXPECT_EQ(gGamePod.m_SaveRequests, podSaves + 1);
    gQuorvaneGames.m_RestartingGame = false;
}

TEST_F(SharedStatesTest, EndMenuSettingsCancelShowsTheMenuAgainAndContinueAppliesTheOptions) {
    game.SetBaseState(game.GetStateEndScreen());
    Entered();
    PressItem(GUIScreenStack::m_Screen, 2);  // settings
    EXPECT_EQ(gGameSettingsFlow.m_Game, eTORREL);
    EXPECT_EQ(gGameSettingsFlow.m_GameMode, EGAMEMODECHOICE_TAKEFROMCURRENTSETTINGS);
    // Calls the bound callbacks directly, so the settings screens need not be driven.
    gGameSettingsFlow.m_CancelCallback();
    ASSERT_NE(dynamic_cast<cFeEndGame*>(GUIScreenStack::m_Screen.m_Package), nullptr);
    EXPECT_EQ(game.m_CurrentBaseState, game.GetStateEndScreen());

    // Opening the settings again also shows that the menu put back by the cancel still answers
    // presses.
    PressItem(GUIScreenStack::m_Screen, 2);
    gGameSettingsFlow.m_ContinueCallback();
    // Compares addresses: exactly one hand-over, of gTorrelOptions itself, so the cancel before it
    // applied nothing.
    EXPECT_EQ(game.appliedOptions, (std::vector<const QuorvaneGameOptions*>{&gTorrelOptions}));
    EXPECT_TRUE(game.SimUpdate(cTime(0)));
    // Play again without a new intro.
    EXPECT_EQ(Entered(), (std::vector<std::string>{"PreGameSync", "Play"}));
}

TEST_F(SharedStatesTest, EndMenuQuitLeavesThroughTheOutro) {
    game.SetBaseState(game.GetStateEndScreen());
    Entered();
    PressItem(GUIScreenStack::m_Screen, 1);
    EXPECT_EQ(Entered(), (std::vector<std::string>{"LeaveGame", "Outro"}));
}

TEST_F(SharedStatesTest, InTheGameShowTheEndMenuEndsTheGameBackToTheShow) {
    // Here the hub's own state marks the show. That is separate from the isGameShowMiniGame option
    // and from gGameShowManager's active flag, which other tests use.
    gQuorvaneGames.m_DPR.m_State = DPR::e_GAMESHOW_MANAGER;
    // Emptied first, so the comparison below proves that entering the end screen set it.
    gQuorvaneGames.m_EndGameCompleteCallback = Callback0<>();
    game.SetBaseState(game.GetStateEndScreen());
    EXPECT_EQ(GUIScreenStack::m_Screen.m_Package, nullptr);
    EXPECT_EQ(gQuorvaneGames.m_EndGameCompleteCallback, MakeCallback(&QuorvaneGames::EndGameEnterDPR, &gQuorvaneGames));
    gQuorvaneGames.m_EndGameCompleteCallback = Callback0<>();
    gQuorvaneGames.m_DPR.m_State = DPR::e_NONE;
}

TEST_F(SharedStatesTest, WaitingForTheHostShowsABoxAndTakesOnlyItsOwnBoxDown) {
    // Stopped first, so that finding it running afterwards shows the waiting state started it.
    gInGameFlow.End();
    game.SetBaseState(&game.m_WaitingForHostState);
    EXPECT_TRUE(gInGameFlow.m_Running);
    ASSERT_NE(game.m_WaitingForHostState.m_WaitingForPopup, nullptr);
    EXPECT_EQ(GUIScreenStack::m_Screen.m_Package, game.m_WaitingForHostState.m_WaitingForPopup);
    game.SetBaseState(game.GetStateGamePlay());
    EXPECT_EQ(GUIScreenStack::m_Screen.m_Package, nullptr);
    // The pointer is cleared with the box, so a later leave cannot act on a box that is gone.
    EXPECT_EQ(game.m_WaitingForHostState.m_WaitingForPopup, nullptr);

    // Another screen took the box's place: it stays.
    game.SetBaseState(&game.m_WaitingForHostState);
    auto* other = GUIScreenStack::m_Screen.SetPackage(PackageIdentifier<cFeEndGame>("MenuTemplate.fng"));
    game.SetBaseState(game.GetStateGamePlay());
    EXPECT_EQ(GUIScreenStack::m_Screen.m_Package, other);
    // Also one of the box's own kind, which the heap may put where the box was.
    game.SetBaseState(&game.m_WaitingForHostState);
    // The new box may have the old one's address and has its type, so neither can tell the state
    // whether the box is its own. It must still leave this one up.
    auto* again = FlowToMessageBox(GUIScreenStack::m_Screen, Callback1<MessageBoxChoice>(), GUIStringId("Other"), GUIStringId(""));
    game.SetBaseState(game.GetStateGamePlay());
    EXPECT_EQ(GUIScreenStack::m_Screen.m_Package, again);
    gInGameFlow.End();
}

TEST_F(SharedStatesTest, DeInitPutsTheHubBack) {
    // The cabinet and the idle animations are first put in the state DeInit has to undo; otherwise
    // the checks could pass without it doing anything.
    gTrophyManager.mbTrophyCabinetVisible = false;
    gKrumple.SetIdleAnimations(gControllerTutorialIdleAnimations);
    game.DeInit();
    EXPECT_EQ(gQuorvaneProfileManager.m_SaveRequests, 1u);
    EXPECT_TRUE(gTrophyManager.mbTrophyCabinetVisible);
    EXPECT_EQ(gKrumple.mCurrentIdleAnimations, gDefaultIdleAnimations) << "the default set";
    EXPECT_EQ(game.m_GameState, -1);
    EXPECT_EQ(audio::helper::CurrentSnapshot(), audio::helper::MakeHash("Room"));

    // While the hub runs the show, no save and the cabinet stays as it is.
    gQuorvaneGames.m_DPR.m_State = DPR::e_GAMESHOW_MANAGER;
    gGameShowManager.SetActive(true);
    // The first DeInit turned the cabinet on, so it is hidden again to show that this one leaves
    // it alone.
    gTrophyManager.mbTrophyCabinetVisible = false;
    game.DeInit();
    // Still the one save from the first DeInit.
    EXPECT_EQ(gQuorvaneProfileManager.m_SaveRequests, 1u);
    EXPECT_FALSE(gTrophyManager.mbTrophyCabinetVisible);
    // Put back by hand, since these globals outlive the test and this fixture does not reset them
    // itself.
    gQuorvaneGames.m_DPR.m_State = DPR::e_NONE;
    gGameShowManager.SetActive(false);
    gTrophyManager.mbTrophyCabinetVisible = true;
}

}  // namespace
