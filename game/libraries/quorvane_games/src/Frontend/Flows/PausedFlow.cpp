/*
 * Runs the pause as a chain of screens that replace each other in the current GUI screen. Each
 * Show function sets a package and binds a static result function to this flow; the result
 * function picks the next Show function or calls End. m_Game, set in Begin, chooses the card, the
 * menu variant and the tutorial for the whole pause. The tint has its own holder, m_Background, so
 * it stays while the screens in front of it change.
 */
#include "Frontend/Flows/PausedFlow.h"

#include "Brisa/cBrisaModule.h"
#include "Common/PlatformTrace.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/PopupManager.h"
#include "Frontend/Screens/cFePaused.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "Wii/Pointer.h"

namespace {

// The deck the pause screens are shown in.
GUIScreen& Screen() { return *GetCurrentGUIScreen(); }

}  // namespace

// The game, callback and paused mark are stored before any screen is requested, because a failed
// menu allocation calls End from inside ShowPauseMenu, and End needs them to resume the game and
// report back.
void PausedFlow::Begin(QuorvaneGame game, const Callback0<>& done) {
    m_Game = game;
    m_Callback = done;
    m_Paused = true;
    if (Quorvane::PopupManager* popups = Quorvane::PopupManager::GetInstance()) {
        popups->PauseSim(true, 1000);
    }
    BeginGUIPointerControl();
    cBrisaModule::mSingleton.mIsModuleDisabled = true;
    // The tint is decoration: without it the menu still works.
    if (cFePauseBackground* tint = m_Background.SetPackage(PackageIdentifier<cFePauseBackground>("InGameBackgroundTint.fng"))) {
        tint->SendMessageTo(FEMSG_Intro, FETargetCode(FETARGET_Package));
    }
    ShowPauseMenu();
}

// Undoes Begin in reverse order: menu, tint, effects, pointers, simulation. The paused mark is
// dropped first, so a second call made during the tear-down returns at once.
void PausedFlow::End() {
    if (!m_Paused) {
        return;
    }
    m_Paused = false;
    Screen().Clear();
    m_Background.Clear();
    cBrisaModule::mSingleton.mIsModuleDisabled = false;
    EndGUIPointerControl();
    if (Quorvane::PopupManager* popups = Quorvane::PopupManager::GetInstance()) {
        popups->UnpauseSim(1000);
    }
    // Cleared before the call, so the pause counts as closed inside it and cannot be ended twice.
    const Callback0<> done = m_Callback;
    m_Callback = Callback0<>();
    done();
}

// On false the pause has already ended and its completion callback has run, so the caller must
// return without touching the screen or the flow's state.
bool PausedFlow::Allocated(const void* screen) {
    if (screen != nullptr) {
        return true;
    }
    PlatformTrace("PausedFlow - WARNING no memory for a pause screen, the pause ends\n");
    End();
    return false;
}

// Also the way back from the help menu, the options and a declined confirmation, so it sets up the
// whole menu afresh each time and relies on nothing left from an earlier one.
void PausedFlow::ShowPauseMenu() {
    cFePaused* menu = Screen().SetPackage(PackageIdentifier<cFePaused>("MenuTemplate.fng"));
    if (!Allocated(menu)) {
        return;
    }
    const bool gameShow = m_Game == eGAMESHOW;
    if (gameShow) {
        menu->SetAsInGameShow();
    } else {
        menu->SetAsInGame();
    }
    menu->SetBackground(GetMenuBackCard(m_Game));
    menu->m_Callback.callback = MakeCallback(&PausedFlow::PauseMenuResult, this);
    // The two menu variants need different adaptors to turn a button into a PAUSESCREENCHOICE
    // value; PauseMenuResult then handles both alike.
    menu->m_Callback.adaptor = gameShow ? &GetPauseScreenChoiceInGameShow : &GetPauseScreenChoiceInGame;
    if (FEObject* group = menu->m_RestartGroup.object) {
        // Only the lock bit changes. For a hosted game, flags of 0x04000001 become 0x00000001; for
        // the game show, 0x00000001 becomes 0x04000001.
        group->Flags = gameShow ? group->Flags | kRestartGroupLocked : group->Flags & ~kRestartGroupLocked;
    }
    menu->SendMessageTo(gameShow ? kMsgRestartLocked : kMsgRestartOffered, FETargetCode(FETARGET_Package));
}

void PausedFlow::ShowPauseHelpMenu() {
    cFePausedHelpMenu* menu = Screen().SetPackage(PackageIdentifier<cFePausedHelpMenu>("MenuTemplate.fng"));
    if (!Allocated(menu)) {
        return;
    }
    menu->SetBackground(GetMenuBackCard(m_Game));
    menu->m_Callback.callback = MakeCallback(&PausedFlow::PauseHelpMenuResult, this);
    menu->m_Callback.adaptor = &GetPauseHelpScreenChoice;
}

void PausedFlow::ShowInstructions() {
    cFeRulesDisplay* rules = Screen().SetPackage(PackageIdentifier<cFeRulesDisplay>("Instructions.fng"));
    if (!Allocated(rules)) {
        return;
    }
    rules->m_Callback.callback = MakeCallback(&PausedFlow::InstructionsResult, this);
    rules->m_Callback.adaptor = &GetRulesDisplayChoice;
    const QuorvaneGameBase* game = gQuorvaneGames.GetActiveGame();
    // In a game show m_Game is eGAMESHOW, not the game being played, so the active game is asked
    // first and m_Game serves only when none is active.
    rules->SetForCurrentGame(game != nullptr ? game->GetQuorvaneGame() : m_Game);
}

void PausedFlow::ShowTutorial() {
    // TutorialCompleteResult makes the GUI pointer active again when the player continues from the
    // tutorial.
    Wii::gPointer.TurnOffAllPointers();
    const PackageIdentifier<cFeGameTutorial> package = GetGameTutorialPackage(m_Game);
    if (package.name == nullptr) {
        return;
    }
    cFeGameTutorial* tutorial = Screen().SetPackage(package);
    if (!Allocated(tutorial)) {
        return;
    }
    tutorial->m_Callback.callback = MakeCallback(&PausedFlow::TutorialCompleteResult, this);
}

void PausedFlow::ShowQuitMessage() { ShowAreYouSure(GUIStringId{"$QuitGameTitle"}, &PausedFlow::AreYouSureQuitResult); }

void PausedFlow::ShowRestartMessage() {
    ShowAreYouSure(GUIStringId{"$RestartGameTitle"}, &PausedFlow::AreYouSureRestartResult);
}

// Shared by quit and restart, which differ only in title and result function. No adaptor is set
// here, and both result functions compare with GENERICMENUCHOICE_YES directly.
void PausedFlow::ShowAreYouSure(GUIStringId title, void (*result)(PausedFlow*, GenericChoice)) {
    cFeAreYouSure* question = Screen().SetPackage(PackageIdentifier<cFeAreYouSure>("MenuTemplate.fng"));
    if (!Allocated(question)) {
        return;
    }
    question->SetBackground(GetMenuBackCard(m_Game));
    question->SetTitleText(title);
    question->m_Callback.callback = MakeCallback(result, this);
}

void PausedFlow::PauseMenuResult(PausedFlow* flow, GenericChoice choice) {
    switch (choice) {
        case PAUSESCREENCHOICE_CONTINUE:
            flow->End();
            break;
        case PAUSESCREENCHOICE_HELP:
            flow->ShowPauseHelpMenu();
            break;
        case PAUSESCREENCHOICE_OPTIONS:
            // The options flow gets its screen, return callback, game and pause mark before it
            // starts. It shares the current GUI screen, and OnBack puts the pause menu back there.
            flow->m_OptionsFlow.m_Screen = &Screen();
            flow->m_OptionsFlow.m_Callback = MakeCallback(&PausedFlow::OnBack, flow);
            flow->m_OptionsFlow.m_Game = flow->m_Game;
            flow->m_OptionsFlow.m_InPause = true;
            flow->m_OptionsFlow.FlowToOptions();
            break;
        case PAUSESCREENCHOICE_RESTART:
            flow->ShowRestartMessage();
            break;
        case PAUSESCREENCHOICE_QUIT:
            flow->ShowQuitMessage();
            break;
        // Any other value leaves the current menu up and the game paused.
        default:
            break;
    }
}

void PausedFlow::PauseHelpMenuResult(PausedFlow* flow, GenericChoice choice) {
    switch (choice) {
        case PAUSEHELPSCREENCHOICE_BACK:
            flow->ShowPauseMenu();
            break;
        case PAUSEHELPSCREENCHOICE_INSTRUCTIONS:
            flow->ShowInstructions();
            break;
        case PAUSEHELPSCREENCHOICE_TUTORIAL:
            flow->ShowTutorial();
            break;
        default:
            break;
    }
}

void PausedFlow::InstructionsResult(PausedFlow* flow, GenericChoice) { flow->ShowPauseHelpMenu(); }

void PausedFlow::TutorialCompleteResult(PausedFlow* flow, GenericChoice choice) {
    // Choices other than continue are ignored, so the tutorial screen stays and the pointer is not
    // switched on early.
    if (choice != GAMETUTORIALCHOICE_CONTINUE) {
        return;
    }
    SetGUIPointerActive(true);
    flow->ShowPauseHelpMenu();
}

void PausedFlow::AreYouSureRestartResult(PausedFlow* flow, GenericChoice choice) {
    // Anything but an explicit yes counts as a no and leads back to the pause menu.
    if (choice != GENERICMENUCHOICE_YES) {
        flow->ShowPauseMenu();
        return;
    }
    // The pause ends before the restart, so the simulation, effects and pointers are back and the
    // completion callback has run by the time RestartGame is called.
    flow->End();
    gQuorvaneGames.RestartGame();
}

void PausedFlow::AreYouSureQuitResult(PausedFlow* flow, GenericChoice choice) {
    if (choice != GENERICMENUCHOICE_YES) {
        flow->ShowPauseMenu();
        return;
    }
    // Same order as for a restart: the pause is fully undone before the game is told to quit.
    flow->End();
    gQuorvaneGames.QuitGame();
}

void PausedFlow::OnBack(PausedFlow* flow) { flow->ShowPauseMenu(); }
