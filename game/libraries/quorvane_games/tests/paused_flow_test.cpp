// The pause menu and the in-game watch on the real UI manager: Start opens the pause menu for the
// running game (for the game show in the show and the high-score mode), the game stops while the UI
// keeps running, continue resumes it and calls back once; the game show's menu maps its three items and
// locks restart; the help menu, the rules and the tutorial; declined and confirmed restart and quit; a
// screen that cannot be allocated ends the pause cleanly; the HOME menu, a disconnected remote and End.
#include <gtest/gtest.h>

#include "Brisa/cBrisaModule.h"
#include "DPR/GameShowManager.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Frontend/PopupManager.h"
#include "Frontend/Screens/cFePaused.h"
#include "QuorvaneGames.h"
#include "Wii/Pointer.h"
#include "Wii/WiiSystemNotification.h"
#include "audio/AudioManager.h"
#include "front_end_fixture.h"
#include "input/InputManager.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"

namespace {

class PausedFlowTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        for (const char* name : {"Instructions", "InGameBackgroundTint", "QuadrelIntro"}) {
            AddPackage(Keep(name), Menu(name));
        }
        AddPackage(Keep("BackCard_Instructions"), Testing::ScreenPackageWriter::BackCard("BackCard_Instructions"));
        flow.SetState(GAMESTATE_GAME_RUNNING);
        Quorvane::PopupManager::Create();
        Wii::gPointer.Init();
        Wii::gPointer.SetActivePointer(2);
        Wii::gPointer.mPointerMode = WII_POINTER_HAND;
        done = Callback0<>([](void* c) { ++*static_cast<int*>(c); }, &completions);
    }
    void TearDown() override {
        paused.End();
        Holder().Clear();
        Quorvane::PopupManager::Destroy();
        InputManager::ResetForTests();
        gGameShowManager.SetActive(false);
        gAudioManager = AudioManager();
        GameState::SetPausedONLYCallFromGameFlowStateController(false);
        Wii::gPointer.Init();
        UiManagerTest::TearDown();
    }

    bool Paused() const { return GameState::IsPaused() && gAudioManager.IsGamePaused(); }

    GameFlowStateController flow;
    PausedFlow paused;
    int completions = 0;
    Callback0<> done;
};

TEST(PauseAdaptors, MenuItemsMapToTheFlowsChoices) {
    struct Row {
        GenericMenuChoice menu;
        GenericChoice inGame, inGameShow, help;
    };
    const Row rows[] = {
        {GENERICMENUCHOICE_BACK, PAUSESCREENCHOICE_CONTINUE, PAUSESCREENCHOICE_CONTINUE, PAUSEHELPSCREENCHOICE_BACK},
        {GENERICMENUCHOICE_CONTINUE, PAUSESCREENCHOICEMAX, PAUSESCREENCHOICEMAX, PAUSEHELPSCREENCHOICEMAX},
        {GENERICMENUCHOICE_ITEM1, PAUSESCREENCHOICE_CONTINUE, PAUSESCREENCHOICE_CONTINUE, PAUSEHELPSCREENCHOICE_INSTRUCTIONS},
        {GENERICMENUCHOICE_ITEM2, PAUSESCREENCHOICE_HELP, PAUSESCREENCHOICE_OPTIONS, PAUSEHELPSCREENCHOICE_TUTORIAL},
        {GENERICMENUCHOICE_ITEM3, PAUSESCREENCHOICE_OPTIONS, PAUSESCREENCHOICE_QUIT, PAUSEHELPSCREENCHOICE_BACK},
        {GENERICMENUCHOICE_ITEM4, PAUSESCREENCHOICE_RESTART, PAUSESCREENCHOICEMAX, PAUSEHELPSCREENCHOICEMAX},
        {GENERICMENUCHOICE_ITEM5, PAUSESCREENCHOICE_QUIT, PAUSESCREENCHOICEMAX, PAUSEHELPSCREENCHOICEMAX},
        {GENERICMENUCHOICE_ITEM6, PAUSESCREENCHOICEMAX, PAUSESCREENCHOICEMAX, PAUSEHELPSCREENCHOICEMAX},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(GetPauseScreenChoiceInGame(row.menu), row.inGame) << row.menu;
        EXPECT_EQ(GetPauseScreenChoiceInGameShow(row.menu), row.inGameShow) << row.menu;
        EXPECT_EQ(GetPauseHelpScreenChoice(row.menu), row.help) << row.menu;
    }
}

// Continue gives the pointers back, resumes the game and calls back once; a second End calls nothing.
TEST_F(PausedFlowTest, ContinueResumesAndCallsBackOnce) {
    paused.Begin(eQUADREL, done);
    EXPECT_TRUE(Paused());
    EXPECT_TRUE(cBrisaModule::mSingleton.mIsModuleDisabled);
    EXPECT_EQ(ScreenFile(paused.m_Background), "InGameBackgroundTint.fng");
    ASSERT_NE(Shown<cFePaused>(), nullptr);
    EXPECT_EQ(VisibleItems(Shown<cFePaused>()), 5u);
    EXPECT_EQ(BackCardFile(Shown<cFePaused>()), "BackCard_QUADREL.fng");
    EXPECT_EQ(Wii::gPointer.mPointerMode, WII_POINTER_FINGER) << "the pause screens have the pointers";
    EXPECT_TRUE(Holder().m_Package->GetPackage()->bErrorScreen) << "pushed while the game is paused by the UI";

    PressItem(Holder(), 0);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(paused.IsOpen());
    EXPECT_FALSE(GameState::IsPaused());
    EXPECT_FALSE(gAudioManager.IsGamePaused());
    EXPECT_FALSE(cBrisaModule::mSingleton.mIsModuleDisabled);
    EXPECT_EQ(Holder().m_Package, nullptr);
    EXPECT_EQ(paused.m_Background.m_Package, nullptr);
    EXPECT_EQ(Wii::gPointer.mPointerMode, WII_POINTER_HAND);
    EXPECT_TRUE(Wii::gPointer.mData[2].active) << "the pointers as they were";
    paused.End();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(Quorvane::PopupManager::GetInstance()->mSimPaused, 0u) << "a second End resumes nothing more";
}

// The game show's menu offers resume, options and quit, and its restart group cannot be selected.
TEST_F(PausedFlowTest, GameShowMenuLocksRestartAndQuitsWithItsThirdItem) {
    paused.Begin(eGAMESHOW, done);
    cFePaused* menu = Shown<cFePaused>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(VisibleItems(menu), 3u);
    EXPECT_EQ(BackCardFile(menu), "BackCard_Gameshow.fng");
    EXPECT_EQ(menu->m_Callback.adaptor, &GetPauseScreenChoiceInGameShow);
    PressItem(Holder(), 2);
    ASSERT_NE(Shown<cFeAreYouSure>(), nullptr);
    EXPECT_EQ(TitleText(Shown<cFeAreYouSure>()), LabelText("$QuitGameTitle"));
    EXPECT_EQ(completions, 0);
}

// Help, then the rules and back, the tutorial of a game that has one and back; the game show has no
// tutorial, so the help menu stays with every pointer off.
TEST_F(PausedFlowTest, HelpMenuRulesAndTutorial) {
    paused.Begin(eQUADREL, done);
    PressItem(Holder(), 1);
    ASSERT_NE(Shown<cFePausedHelpMenu>(), nullptr);
    PressItem(Holder(), 0);
    ASSERT_NE(Shown<cFeRulesDisplay>(), nullptr);
    Press(Holder(), kPressContinue);
    ASSERT_NE(Shown<cFePausedHelpMenu>(), nullptr) << "leaving the rules returns to help";
    PressItem(Holder(), 1);
    ASSERT_NE(Shown<cFeGameTutorial>(), nullptr);
    EXPECT_EQ(ScreenFile(Holder()), "QuadrelIntro.fng");
    EXPECT_FALSE(Wii::gPointer.mData[InputManager::GetActiveControllerIndex()].active);
    Press(Holder(), kPressBack);
    ASSERT_NE(Shown<cFePausedHelpMenu>(), nullptr);
    PressItem(Holder(), 2);
    ASSERT_NE(Shown<cFePaused>(), nullptr) << "the third help item returns";
    EXPECT_TRUE(paused.IsOpen());

    paused.m_Game = eGAMESHOW;
    paused.ShowPauseHelpMenu();
    cFeBase* help = Holder().m_Package;
    paused.ShowTutorial();
    EXPECT_EQ(Holder().m_Package, help);
    for (const Wii::Pointer::Data& data : Wii::gPointer.mData) {
        EXPECT_FALSE(data.active);
    }
}

// Declining a confirmation rebuilds the pause menu; confirming calls back first and then tells the
// shell.
TEST_F(PausedFlowTest, RestartAndQuitAfterTheirConfirmation) {
    paused.Begin(eQUADREL, done);
    for (const u32 item : {3u, 4u}) {
        PressItem(Holder(), item);
        ASSERT_NE(Shown<cFeAreYouSure>(), nullptr);
        PressItem(Holder(), 1);
        ASSERT_NE(Shown<cFePaused>(), nullptr) << "no returns to a fresh pause menu";
    }
    EXPECT_EQ(completions, 0);

    bool restartingAtCallback = true;
    paused.m_Callback = Callback0<>([](void* c) { *static_cast<bool*>(c) = gQuorvaneGames.m_RestartingGame; },
                                    &restartingAtCallback);
    PressItem(Holder(), 3);
    PressItem(Holder(), 0);
    EXPECT_FALSE(restartingAtCallback) << "the callback runs before the shell restarts";
    EXPECT_TRUE(gQuorvaneGames.m_RestartingGame);
    EXPECT_FALSE(paused.IsOpen());
    EXPECT_FALSE(GameState::IsPaused());
    gQuorvaneGames.m_RestartingGame = false;
    gQuorvaneGames.m_EndGameCompleteCallback = Callback0<>();

    paused.Begin(eQUADREL, done);
    PressItem(Holder(), 4);
    PressItem(Holder(), 0);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(gQuorvaneGames.m_EndGameCompleteCallback.IsNull()) << "the shell was told to quit";
    gQuorvaneGames.m_EndGameCompleteCallback = Callback0<>();
}

// A pause screen the UI heap cannot hold ends the pause: resumed, pointers back, called back.
TEST_F(PausedFlowTest, AScreenThatCannotBeAllocatedEndsThePause) {
    paused.Begin(eQUADREL, done);
    Zeph::Allocator::ITaggedAllocator* const uiHeap = gpAllocator;
    gpAllocator = nullptr;
    paused.ShowQuitMessage();
    gpAllocator = uiHeap;
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(paused.IsOpen());
    EXPECT_FALSE(GameState::IsPaused());
    EXPECT_EQ(Quorvane::PopupManager::GetInstance()->mSimPaused, 0u);
    EXPECT_EQ(Wii::gPointer.mPointerMode, WII_POINTER_HAND);
    EXPECT_FALSE(cBrisaModule::mSingleton.mIsModuleDisabled);
}

class InGameFlowTest : public PausedFlowTest {
protected:
    void TearDown() override {
        game.m_PausedFlow.End();
        // The GUI layer must not call back into this test's flow once it is gone.
        SetFlowToGUIScreenCallback(Callback0<>());
        FE::gWiiHomeMenuController = FE::WiiHomeMenuController();
        FE::gWiiSystemNotification.ResetForTests();
        gSinglePlayerGamesManager.ResetForTests();
        PausedFlowTest::TearDown();
    }
    void PressStart(bool pressed = true) {
        InputManager::SetActiveControllerIndex(0);
        InputManager::MenuInput(0)->SetStart(pressed, pressed);
    }

    InGameFlow game;
};

// Start opens the pause menu: the game stops and the UI runs; Start again closes it with one callback.
TEST_F(InGameFlowTest, StartOpensThePauseMenuAndClosesIt) {
    game.Begin();
    game.Update();
    EXPECT_FALSE(game.m_PausedFlow.IsOpen()) << "no request, no pause";
    PressStart();
    game.Update();
    ASSERT_TRUE(game.m_PausedFlow.IsOpen());
    EXPECT_EQ(game.m_PausedFlow.m_Game, eINVALID) << "no game is running in this fixture";
    EXPECT_TRUE(Paused());
    Holder().m_Package->GetPackage()->bInputEnabled = false;
    game.Update();
    EXPECT_TRUE(game.m_PausedFlow.IsOpen()) << "the menu takes no input yet";
    Holder().m_Package->GetPackage()->bInputEnabled = true;
    game.Update();
    EXPECT_FALSE(game.m_PausedFlow.IsOpen()) << "Start on the open menu closes it";
    EXPECT_FALSE(GameState::IsPaused());

    gGameShowManager.SetActive(true);
    game.Update();
    EXPECT_EQ(game.m_PausedFlow.m_Game, eGAMESHOW);
    game.m_PausedFlow.End();
    gGameShowManager.SetActive(false);
    gSinglePlayerGamesManager.mpCurState = &gSinglePlayerGamesManager.mBankState;
    game.Update();
    EXPECT_EQ(game.m_PausedFlow.m_Game, eGAMESHOW) << "the high-score mode pauses as the game show";
}

// No pause while the HOME menu is up, none after End, none without Start; a disconnected remote pauses.
TEST_F(InGameFlowTest, HomeMenuEndAndDisconnection) {
    game.Begin();
    PressStart();
    FE::gWiiHomeMenuController.m_State = FE::WiiHomeMenuController::eState_HomeMenuActive;
    game.Update();
    EXPECT_FALSE(game.m_PausedFlow.IsOpen());
    FE::gWiiHomeMenuController.m_State = FE::WiiHomeMenuController::eState_Inactive;
    game.End();
    game.Update();
    EXPECT_FALSE(game.m_PausedFlow.IsOpen());

    // The controller notices put their message up for a lost remote: the flow opens its pause menu.
    game.Begin();
    PressStart(false);
    FE::gWiiSystemNotification.m_NoControllerPrompt.Enable(true);
    game.Update();
    EXPECT_TRUE(game.m_PausedFlow.IsOpen()) << "controller 1 has gone";
    game.m_PausedFlow.End();
    FE::gWiiSystemNotification.m_NoControllerPrompt.Enable(false);
    game.Update();
    EXPECT_FALSE(game.m_PausedFlow.IsOpen()) << "the message is down: no pause";
}

// A screen coming to the front ends the watch.
TEST_F(InGameFlowTest, AScreenToTheFrontEndsTheWatch) {
    game.Begin();
    FlowToGUIScreen();
    EXPECT_FALSE(game.m_Running);
}

}  // namespace
