// Pause, quit and restart of a hosted game as a player reaches them: the remote's buttons read by the
// booted program's loop, the shell's in-game flow and quit button, and the pause and confirmation menus
// streamed from the disc answering the remote through the UI engine.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Brisa/cBrisaModule.h"
#include "Common/Callback.h"
#include "Common/PlatformTraceCapture.h"
#include "FEngModule/FEng/FEButtonMap.h"
#include "FEngModule/FEng/FEMsgResponse.h"
#include "FEngModule/FEng/FEObject.h"
#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/FEngIntegration/FEInterface.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "FEngModule/Interfaces/FEInterfacePlatform.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/PopupManager.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeEndGame.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "Frontend/Screens/cFePaused.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"
#include "ModuleSystem/cModuleManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "surjo_play.h"
#include "QuorvaneRailCamera.h"
#include "Wii/WiiSystemNotification.h"
#include "Wii/Pointer.h"
#include "Wii_pointer/WiiPointer.h"
#include "platform/wpad.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "shell_loop_fixture.h"
#include "testing/scripted_remote.h"

namespace {

// Listens on the pause's completion callback and hands every call on to the one the pause was begun with.
struct CallbackCounter {
    static void Call(CallbackCounter* self) {
        ++self->calls;
        self->inner();
    }
    Callback0<> inner;
    u32 calls = 0;
};

class ShellPauseQuitTest : public ShellLoop::ShellLoopTest {
protected:
    // The streaming stops, also after a failed check; the in-game flow is left as a first boot in the
    // process finds it.
    void TearDown() override {
        if (streaming) {
            StopStreaming();
        }
        remote.Uninstall();
        gInGameFlow.Reset();
        ShellLoopTest::TearDown();
    }

    // Boots with the menu packages in the boot-up stream and remote 0 connected, then plays a game on
    // the hosted games' stand-in rule (the surgery game) from the hub; the step trace starts in play.
    void BootToPlay() {
        // The remotes are read by the pointer module; an earlier boot in this process has already called it.
        CallAgainAtBoot({&gWiiPointer});
        // Registered before start-up sorts the modules, so that it runs after the shell.
        cModuleManager::GetMe()->Register(&trace);
        // The menus are in the boot-up stream: the game is played from the hub without the boot-up flow.
        using Testing::TestDiscScreen;
        Testing::TestDiscOptions options;
        std::vector<Testing::TestDiscPackage> packages = {{"MenuTemplate", TestDiscScreen::Menu},
                                                          {"InGameBackgroundTint", TestDiscScreen::Plain},
                                                          {"Restarting", TestDiscScreen::Outro},
                                                          {"GameResult1Player", TestDiscScreen::Accept},
                                                          {"HighscoreResult", TestDiscScreen::Accept},
                                                          {"Instructions", TestDiscScreen::Menu},
                                                          {"BackCard_Instructions", TestDiscScreen::BackCard}};
        for (const Testing::TestDiscPackage& package : Testing::TestDisc::GenericMenuPackages()) {
            packages.push_back(package);
        }
        options.replaced["Bootup.rpk"] = Testing::TestDisc::PackageStream(packages);
        ASSERT_NO_FATAL_FAILURE(BootShellWithGameStreams(disc, {{SAS::SlotGroupId("SSGDpr"), 950, 0x10000, 1, 0x8000, 0},
                                                                {SAS::SlotGroupId("SSGGame"), 950, 0x1C000, 1, 0x8000, 0}},
                                                         options));
        streaming = true;
        remote.Install();
        remote.Hold(0, 0, 1);
        // The game is played with remote 0 alone, as a sign-in of that one player leaves the notices.
        FE::gWiiSystemNotification.m_ActiveControllers[0] = 0;
        FE::gWiiSystemNotification.m_ActiveControllerCount = 1;

        ASSERT_TRUE(PollShellUntil([] { return gQuorvaneGames.m_GameState == QuorvaneGames::eBOOTUP; }));
        gQuorvaneGames.EnterDPR();
        gQuorvaneGames.LaunchGame(eSURJO, nullptr);
        ASSERT_TRUE(PollShellUntil([] { return ShellLoop::ActiveGameStateName() == "GamePlay"; }));
        trace.steps.clear();
    }

    // The buttons held for three loop steps, then released for three.
    void Press(u16 buttons) {
        remote.Hold(0, buttons, 3).Hold(0, 0, 3);
        while (remote.FramesLeft(0) != 0) {
            StepShell();
        }
    }

    // Polls until done; `polls` counts the polls that found the shell taking a game down.
    bool PollCountingTearDown(u32& polls, const std::function<bool()>& done) {
        polls = 0;
        return PollShellUntil([&] {
            polls += gQuorvaneGames.m_GameState == QuorvaneGames::eDEINIT ? 1 : 0;
            return done();
        });
    }

    // The screen in the flows' holder, when it is a T on its own package.
    template <typename T>
    static T* ShownScreen() {
        auto* screen = dynamic_cast<T*>(GUIScreenStack::m_Screen.m_Package);
        return screen != nullptr && screen->GetPackage() != nullptr ? screen : nullptr;
    }

    static bool SimPaused() {
        const Quorvane::PopupManager* popups = Quorvane::PopupManager::GetInstance();
        return popups != nullptr && popups->IsSimPaused();
    }

    // The items of a generic menu that are shown.
    static u32 VisibleItems(const cFeGenericMenu* menu) {
        u32 count = 0;
        for (const u32 id : GENERICMENUITEM_IDENTIFIERS) {
            const FEObject* item = FindGUIObject(menu->GetPackage(), FE_Instance, id);
            count += item != nullptr && (item->Flags & 1u) == 0 ? 1 : 0;
        }
        return count;
    }
    // The menu's title bar shows what the label resolves to.
    static bool TitleShows(const cFeGenericMenu* menu, const char* label) {
        FEString expected;
        SetFEStringLabel(&expected, label);
        const FEString* shown = menu->m_Title.mTitle.mText.GetFEString();
        return shown != nullptr && shown->string.GetString() != nullptr && expected.string.GetString() != nullptr &&
               std::u16string(shown->string.GetString()) == std::u16string(expected.string.GetString());
    }

    // The game states entered since the last call, in order.
    std::vector<std::string> Entered() {
        std::vector<std::string> states;
        for (const std::string& line : switches.Lines()) {
            std::string state = ShellLoop::EnteredGameState(line);
            if (!state.empty()) {
                states.push_back(std::move(state));
            }
        }
        switches.Clear();
        return states;
    }

    Testing::DiscFolder disc;
    bool streaming = false;
    Testing::ScriptedRemote remote;
    ShellLoop::ShellStepTrace trace;
    Morwel::PlatformTraceCapture switches;
};

// Start during play opens the pause menu: the shell and the game take no step while the UI engine runs
// on; accept on its first item (continue) closes it, the pause's completion callback runs once, and the
// game plays on from where it stopped.
TEST_F(ShellPauseQuitTest, StartPausesPlayAndContinueResumesIt) {
    ASSERT_NO_FATAL_FAILURE(BootToPlay());

    Press(WPAD_BUTTON_PLUS);
    ASSERT_TRUE(gInGameFlow.m_PausedFlow.IsOpen()) << "Start opened the pause";
    cFePaused* menu = ShownScreen<cFePaused>();
    ASSERT_NE(menu, nullptr) << "the pause menu is on its package";
    EXPECT_EQ(VisibleItems(menu), 5u);
    EXPECT_TRUE(GameState::IsPaused());
    EXPECT_TRUE(SimPaused());
    CallbackCounter done{gInGameFlow.m_PausedFlow.m_Callback};
    gInGameFlow.m_PausedFlow.m_Callback = MakeCallback(&CallbackCounter::Call, &done);

    // The menu follows the remote while the game stands still.
    const u32 steps = trace.count;
    const auto current = [menu] {
        const FEObject* button = menu->GetPackage()->pCurrentButton;
        return button != nullptr ? button->GUID : 0u;
    };
    EXPECT_EQ(current(), Testing::TestDisc::kFirstMenuItem);
    Press(WPAD_BUTTON_DOWN);
    EXPECT_EQ(current(), Testing::TestDisc::kFirstMenuItem + 1);
    Press(WPAD_BUTTON_UP);
    EXPECT_EQ(current(), Testing::TestDisc::kFirstMenuItem);
    for (int i = 0; i < 10; ++i) {
        StepShell();
    }
    EXPECT_EQ(trace.count, steps) << "no in-game step while paused";
    EXPECT_EQ(ShownScreen<cFePaused>(), menu);

    Press(WPAD_BUTTON_A);
    EXPECT_EQ(done.calls, 1u);
    EXPECT_FALSE(gInGameFlow.m_PausedFlow.IsOpen());
    EXPECT_EQ(GUIScreenStack::m_Screen.m_Package, nullptr);
    EXPECT_FALSE(GameState::IsPaused());
    EXPECT_FALSE(SimPaused());
    ASSERT_TRUE(PollShellUntil([&] { return trace.count > steps + 10; }));
    EXPECT_EQ(done.calls, 1u);
    EXPECT_TRUE(gInGameFlow.m_Running);
    EXPECT_EQ(trace.steps, std::vector<std::string>{"10 GamePlay"}) << "play went on, nothing else ran";
}

// Help is the pause menu's second item: its menu offers the rules and the tutorial and returns with its
// third item or B; the rules screen comes back to it, and back again to the pause menu. Every step a
// press of the remote on the menus as the disc's packages lay them out.
TEST_F(ShellPauseQuitTest, HelpMenuThroughTheRemote) {
    ASSERT_NO_FATAL_FAILURE(BootToPlay());
    Press(WPAD_BUTTON_PLUS);
    ASSERT_NE(ShownScreen<cFePaused>(), nullptr);
    Press(WPAD_BUTTON_DOWN);
    Press(WPAD_BUTTON_A);
    cFePausedHelpMenu* help = ShownScreen<cFePausedHelpMenu>();
    ASSERT_NE(help, nullptr) << "the second item opened the help menu";
    EXPECT_TRUE(TitleShows(help, "$PauseHelpMenuTitle"));
    EXPECT_EQ(VisibleItems(help), 3u);
    EXPECT_EQ(help->GetPackage()->pCurrentButton->GUID, Testing::TestDisc::kFirstMenuItem);

    // Down past the last item stays on it: the hidden items take no part in the navigation.
    for (int i = 0; i < 5; ++i) {
        Press(WPAD_BUTTON_DOWN);
    }
    EXPECT_EQ(help->GetPackage()->pCurrentButton->NameHash, GENERICMENUITEM_IDENTIFIERS[2]);
    Press(WPAD_BUTTON_A);
    ASSERT_NE(ShownScreen<cFePaused>(), nullptr) << "return went back to the pause menu";

    Press(WPAD_BUTTON_DOWN);
    Press(WPAD_BUTTON_A);
    ASSERT_NE(ShownScreen<cFePausedHelpMenu>(), nullptr);
    Press(WPAD_BUTTON_B);
    ASSERT_NE(ShownScreen<cFePaused>(), nullptr) << "B on the help menu returns as well";

    Press(WPAD_BUTTON_DOWN);
    Press(WPAD_BUTTON_A);
    ASSERT_NE(ShownScreen<cFePausedHelpMenu>(), nullptr);
    Press(WPAD_BUTTON_A);
    ASSERT_NE(ShownScreen<cFeRulesDisplay>(), nullptr) << "the first item shows the rules";
    EXPECT_TRUE(gInGameFlow.m_PausedFlow.IsOpen());
    EXPECT_TRUE(GameState::IsPaused());
}

// B on the pause menu resumes, as its first item does.
TEST_F(ShellPauseQuitTest, BOnThePauseMenuResumes) {
    ASSERT_NO_FATAL_FAILURE(BootToPlay());
    Press(WPAD_BUTTON_PLUS);
    ASSERT_TRUE(gInGameFlow.m_PausedFlow.IsOpen());
    Press(WPAD_BUTTON_B);
    EXPECT_FALSE(gInGameFlow.m_PausedFlow.IsOpen());
    EXPECT_FALSE(GameState::IsPaused());
}

// A remote that goes away during play holds the game behind the controller notices' message with no
// button pressed; connected again, the message goes and the game goes on.
TEST_F(ShellPauseQuitTest, RemoteLostDuringPlayWaitsBehindTheMessage) {
    ASSERT_NO_FATAL_FAILURE(BootToPlay());
    // The notices watch the player's remote 0.
    ASSERT_EQ(FE::gWiiSystemNotification.m_ActiveControllerCount, 1u);
    const u32 steps = trace.count;
    ASSERT_TRUE(PollShellUntil([&] { return trace.count > steps + 2; }));
    EXPECT_FALSE(FE::gWiiSystemNotification.IsMessageUp());
    Wii::gPointer.SetActivePointer(0);

    // The remote goes: within two polls of its status the message is up, the simulation paused behind it
    // and the pointers off; no game step runs while it waits.
    remote.Add(0, Testing::RemoteFrame{}.Disconnected(), 10);
    while (remote.FramesLeft(0) != 0) {
        StepShell();
    }
    const FE::WiiSystemNotification& notification = FE::gWiiSystemNotification;
    EXPECT_TRUE(notification.IsMessageUp());
    EXPECT_TRUE(notification.NeedsPauseTransition());
    EXPECT_EQ(notification.m_MessagesShown, 1u);
    EXPECT_NE(notification.m_Screen, nullptr);
    EXPECT_TRUE(GameState::IsPaused());
    EXPECT_TRUE(SimPaused());
    EXPECT_EQ(notification.m_SavedPointerStates, 1u);
    EXPECT_EQ(Wii::gPointer.SaveActiveState(), 0u);
    const u32 waiting = trace.count;
    for (int i = 0; i < 10; ++i) {
        StepShell();
    }
    EXPECT_EQ(trace.count, waiting) << "the game waits behind the message";

    // Back again: the message goes, the pointers come back and the game goes on.
    remote.Add(0, Testing::RemoteFrame{}, 10);
    while (remote.FramesLeft(0) != 0) {
        StepShell();
    }
    EXPECT_FALSE(notification.IsMessageUp());
    EXPECT_EQ(notification.m_Screen, nullptr);
    EXPECT_FALSE(GameState::IsPaused());
    EXPECT_EQ(Wii::gPointer.SaveActiveState(), 1u);
    EXPECT_EQ(notification.m_SavedPointerStates, FE::WiiSystemNotification::kNoSavedPointers);
    const u32 resumed = trace.count;
    ASSERT_TRUE(PollShellUntil([&] { return trace.count > resumed + 5; }));
    EXPECT_FALSE(gInGameFlow.m_PausedFlow.IsOpen());
    EXPECT_EQ(notification.m_MessagesShown, 1u) << "connected again, no further message";
    EXPECT_EQ(trace.steps, std::vector<std::string>{"10 GamePlay"});
}

// Once play is over the results, the high-score table and the end menu hold the main layer: Start there
// does not pause, nor does Select ask to quit (a menu in their place would take them down and leave the
// game waiting for an answer that cannot come). Play again from the end menu plays, and Start pauses again.
TEST_F(ShellPauseQuitTest, StartAndSelectLeaveTheResultsAndTheEndMenuAlone) {
    ASSERT_NO_FATAL_FAILURE(BootToPlay());
    // Play ends with a score above every entry of the table of solo advanced 300-second games.
    ASSERT_TRUE(EndSurjoPlay({99999}, true));
    ASSERT_TRUE(PollShellUntil([] { return ShellLoop::ActiveGameStateName() == "ResultsScreen"; }));
    cFeScores* results = ShownScreen<cFeScores>();
    ASSERT_NE(results, nullptr) << "the lone player's result";
    for (const u16 button : {WPAD_BUTTON_PLUS, WPAD_BUTTON_MINUS}) {
        Press(button);
        EXPECT_FALSE(GameState::IsPaused()) << button;
        EXPECT_EQ(ShownScreen<cFeScores>(), results) << button;
    }

    // The player's score enters the game's table, whose screen follows.
    Press(WPAD_BUTTON_A);
    ASSERT_TRUE(PollShellUntil([] { return ShellLoop::ActiveGameStateName() == "HighscoreScreen"; }));
    auto* table = dynamic_cast<cFeResults*>(GUIScreenStack::m_Screen.m_Package);
    ASSERT_NE(table, nullptr);
    for (const u16 button : {WPAD_BUTTON_PLUS, WPAD_BUTTON_MINUS}) {
        Press(button);
        EXPECT_FALSE(GameState::IsPaused()) << button;
        EXPECT_EQ(GUIScreenStack::m_Screen.m_Package, table) << button;
    }

    // A takes the table down; the rewards (nothing new) pass within a step to the end menu.
    Press(WPAD_BUTTON_A);
    ASSERT_TRUE(PollShellUntil([] { return ShellLoop::ActiveGameStateName() == "EndScreen"; }));
    cFeEndGame* menu = ShownScreen<cFeEndGame>();
    ASSERT_NE(menu, nullptr);
    for (const u16 button : {WPAD_BUTTON_PLUS, WPAD_BUTTON_MINUS}) {
        Press(button);
        EXPECT_FALSE(GameState::IsPaused()) << button;
        EXPECT_EQ(ShownScreen<cFeEndGame>(), menu) << button;
    }

    Press(WPAD_BUTTON_A);
    ASSERT_TRUE(PollShellUntil([] { return ShellLoop::ActiveGameStateName() == "GamePlay"; }));
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"10 ResultsScreen", "10 HighscoreScreen", "10 EndScreen", "10 GamePlay"}));
    Press(WPAD_BUTTON_PLUS);
    EXPECT_TRUE(gInGameFlow.m_PausedFlow.IsOpen()) << "playing again, Start pauses";
    EXPECT_NE(ShownScreen<cFePaused>(), nullptr);
}

// Select (the quit button) during play asks whether to quit, the game standing still meanwhile. NO
// plays on; YES leaves through high score, rewards, leaving and the outro, never showing results or the
// end menu, and the loop is back in the hub with the effects and the UI's switches as they were.
TEST_F(ShellPauseQuitTest, SelectThenYesQuitsThroughTheSharedStatesToTheHub) {
    ASSERT_NO_FATAL_FAILURE(BootToPlay());
    Entered();

    Press(WPAD_BUTTON_MINUS);
    cFeAreYouSure* question = ShownScreen<cFeAreYouSure>();
    ASSERT_NE(question, nullptr) << "Select asked whether to quit";
    EXPECT_TRUE(TitleShows(question, "$QuitGameTitle"));
    EXPECT_FALSE(gInGameFlow.m_PausedFlow.IsOpen()) << "not the pause menu";
    EXPECT_TRUE(GameState::IsPaused());
    EXPECT_TRUE(cBrisaModule::mSingleton.mIsModuleDisabled);
    u32 steps = trace.count;
    for (int i = 0; i < 5; ++i) {
        StepShell();
    }
    EXPECT_EQ(trace.count, steps) << "the game waits for the answer";

    Press(WPAD_BUTTON_DOWN);
    Press(WPAD_BUTTON_A);
    EXPECT_EQ(GUIScreenStack::m_Screen.m_Package, nullptr) << "NO took the question away";
    EXPECT_FALSE(SimPaused());
    EXPECT_TRUE(gInGameFlow.m_Running);
    steps = trace.count;
    ASSERT_TRUE(PollShellUntil([&] { return trace.count > steps + 5; }));
    EXPECT_EQ(trace.steps, std::vector<std::string>{"10 GamePlay"}) << "NO plays on";
    EXPECT_TRUE(Entered().empty());

    Press(WPAD_BUTTON_MINUS);
    ASSERT_NE(ShownScreen<cFeAreYouSure>(), nullptr) << "asked again";
    Press(WPAD_BUTTON_A);
    ASSERT_TRUE(PollShellUntil([&] { return trace.steps.back() == "8"; }));
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"10 GamePlay", "12 (null)", "8"}));
    EXPECT_EQ(Entered(), (std::vector<std::string>{"HighscoreScreen", "UnlockRewardsScreen", "LeaveGame", "Outro", "(null)"}));
    EXPECT_EQ(gQuorvaneGames.GetActiveGame(), nullptr);
    EXPECT_EQ(GUIScreenStack::m_Screen.m_Package, nullptr);
    EXPECT_FALSE(GameState::IsPaused());
    EXPECT_FALSE(SimPaused());
    EXPECT_FALSE(cBrisaModule::mSingleton.mIsModuleDisabled);
    EXPECT_FALSE(FEButtonMap::s_DisableLeftRightMovement);
}

// Quit is the pause menu's fifth item, behind a question. NO brings a fresh pause menu back; YES ends
// the pause (its completion callback once) and leaves the same way as the quit button, to the hub.
TEST_F(ShellPauseQuitTest, QuitFromThePauseMenuEndsThePauseAndReturnsToTheHub) {
    ASSERT_NO_FATAL_FAILURE(BootToPlay());
    Entered();
    Press(WPAD_BUTTON_PLUS);
    ASSERT_TRUE(gInGameFlow.m_PausedFlow.IsOpen());
    CallbackCounter done{gInGameFlow.m_PausedFlow.m_Callback};
    gInGameFlow.m_PausedFlow.m_Callback = MakeCallback(&CallbackCounter::Call, &done);
    const auto chooseQuit = [&] {
        ASSERT_NE(ShownScreen<cFePaused>(), nullptr);
        for (int i = 0; i < 4; ++i) {
            Press(WPAD_BUTTON_DOWN);
        }
        Press(WPAD_BUTTON_A);
        cFeAreYouSure* question = ShownScreen<cFeAreYouSure>();
        ASSERT_NE(question, nullptr);
        EXPECT_TRUE(TitleShows(question, "$QuitGameTitle"));
    };

    ASSERT_NO_FATAL_FAILURE(chooseQuit());
    Press(WPAD_BUTTON_DOWN);
    Press(WPAD_BUTTON_A);
    cFePaused* menu = ShownScreen<cFePaused>();
    ASSERT_NE(menu, nullptr) << "NO returns to the pause menu";
    EXPECT_EQ(menu->GetPackage()->pCurrentButton->GUID, Testing::TestDisc::kFirstMenuItem) << "built afresh";
    EXPECT_EQ(done.calls, 0u);
    EXPECT_TRUE(GameState::IsPaused());

    ASSERT_NO_FATAL_FAILURE(chooseQuit());
    Press(WPAD_BUTTON_A);
    EXPECT_EQ(done.calls, 1u);
    EXPECT_FALSE(gInGameFlow.m_PausedFlow.IsOpen());
    ASSERT_TRUE(PollShellUntil([&] { return trace.steps.back() == "8"; }));
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"10 GamePlay", "12 (null)", "8"}));
    EXPECT_EQ(Entered(), (std::vector<std::string>{"HighscoreScreen", "UnlockRewardsScreen", "LeaveGame", "Outro", "(null)"}));
    EXPECT_EQ(done.calls, 1u);
    EXPECT_EQ(gQuorvaneGames.GetActiveGame(), nullptr);
    EXPECT_EQ(GUIScreenStack::m_Screen.m_Package, nullptr);
    EXPECT_FALSE(GameState::IsPaused());
    EXPECT_FALSE(SimPaused());
    EXPECT_FALSE(cBrisaModule::mSingleton.mIsModuleDisabled);
}

// Restart is the pause menu's fourth item, behind its own question. YES takes the game down at once,
// with the camera still blending, and the same game streams in and plays again; quitting it later
// waits for the camera's blend before the loop is back in the hub.
TEST_F(ShellPauseQuitTest, RestartFromThePauseMenuRelaunchesAtOnceAndALaterQuitReturnsToTheHub) {
    ASSERT_NO_FATAL_FAILURE(BootToPlay());
    QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    camera.mActive = true;
    camera.ChangeCamera("Camera_Table", 30.0f);
    ASSERT_LT(camera.GetAmountOfTransitionPlayed(), 0.1f);
    Entered();

    Press(WPAD_BUTTON_PLUS);
    ASSERT_NE(ShownScreen<cFePaused>(), nullptr);
    for (int i = 0; i < 3; ++i) {
        Press(WPAD_BUTTON_DOWN);
    }
    Press(WPAD_BUTTON_A);
    cFeAreYouSure* question = ShownScreen<cFeAreYouSure>();
    ASSERT_NE(question, nullptr) << "restart asks first";
    EXPECT_TRUE(TitleShows(question, "$RestartGameTitle"));
    EXPECT_TRUE(gInGameFlow.m_PausedFlow.IsOpen());

    Press(WPAD_BUTTON_A);
    EXPECT_FALSE(gInGameFlow.m_PausedFlow.IsOpen());
    u32 takingDown = 0;
    float blendAtRelaunch = 0.0f;
    ASSERT_TRUE(PollCountingTearDown(takingDown, [&] {
        if (!trace.steps.empty() && trace.steps.back() == "7 (null)") {
            blendAtRelaunch = camera.GetAmountOfTransitionPlayed();
        }
        return trace.steps.size() > 1 && trace.steps.back() == "10 GamePlay";
    }));
    EXPECT_LE(takingDown, 2u) << "no wait for the camera's blend";
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"10 GamePlay", "12 (null)", "7 (null)", "9 (null)", "10 Intro", "10 GamePlay"}));
    EXPECT_EQ(blendAtRelaunch, 1.0f) << "the relaunch ended the blend";
    EXPECT_EQ(Entered(), (std::vector<std::string>{"HighscoreScreen", "UnlockRewardsScreen", "LeaveGame", "Outro", "(null)", "Intro", "GamePlay"}));
    EXPECT_FALSE(gQuorvaneGames.m_RestartingGame);
    EXPECT_EQ(gQuorvaneGames.m_RestartingScreen, nullptr) << "the overlay went with its outro";
    EXPECT_TRUE(camera.mActive);
    EXPECT_FALSE(GameState::IsPaused());
    EXPECT_FALSE(SimPaused());

    camera.ChangeCamera("Camera_Table", 1.0f);
    trace.steps.clear();
    Press(WPAD_BUTTON_MINUS);
    ASSERT_NE(ShownScreen<cFeAreYouSure>(), nullptr);
    Press(WPAD_BUTTON_A);
    ASSERT_TRUE(PollCountingTearDown(takingDown, [&] { return trace.steps.back() == "8"; }));
    EXPECT_GT(takingDown, 10u) << "the quit waited for the camera's blend";
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"10 GamePlay", "12 (null)", "8"}));
    EXPECT_EQ(gQuorvaneGames.GetActiveGame(), nullptr);
}

}  // namespace
