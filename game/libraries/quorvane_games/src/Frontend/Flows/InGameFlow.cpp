/*
 * Decides once per step whether to open or close the pause, from the Start button, the system
 * notifications, the debug camera and the home menu. Update is the entry point: it either serves
 * an open PausedFlow or asks WantsPause and then calls Pause. Pause has two outcomes, the pause
 * menu or, in screenshot mode, a switch of the game flow state with no menu. m_PauseNextFrame
 * carries a single step over from one Update to the next.
 */
#include "Frontend/Flows/InGameFlow.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "audio/AudioManager.h"
#include "DPR/GameShowManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/PopupManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "Wii/WiiSystemNotification.h"
#include "audio/AudioHelper.h"
#include "input/InputManager.h"
#include "presentation/camera_system/CameraManager.h"
#include "presentation/frontend2D/shared/CLIMenuObject.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"

namespace {
alignas(InGameFlow) unsigned char gInGameFlowStorage[sizeof(InGameFlow)];
}  // namespace

// Built by placement new in static storage, so no destructor is registered for exit. The reference
// is set during this unit's start-up, so constructors of globals elsewhere must not rely on it.
InGameFlow& gInGameFlow = *new (gInGameFlowStorage) InGameFlow();

namespace {

// GAMESTATE_NULL stands in for a missing controller, so callers can compare the result without a
// null test.
GameFlowStateId FlowState() {
    const GameFlowStateController* flow = GameFlowStateController::GetInstance();
    return flow != nullptr ? flow->GetState() : GAMESTATE_NULL;
}

DebugCam* DebugCamera() {
    CameraManager* cameras = CameraManager::GetInstance();
    return cameras != nullptr ? &cameras->m_DebugCam : nullptr;
}

bool ScreenshotMode() {
    const DebugCam* camera = DebugCamera();
    return camera != nullptr && camera->m_ScreenshotMode;
}

// The package of the screen at the front takes input.
bool FrontScreenTakesInput() {
    const cFeBase* screen = GetCurrentGUIScreen()->m_Package;
    const FEPackage* package = screen != nullptr ? screen->GetPackage() : nullptr;
    return package != nullptr && package->bInputEnabled;
}

}  // namespace

void InGameFlow::Reset() {
    // End comes first because it still needs the callback and the paused mark to resume the game.
    // With no pause begun it returns early, so the callback is cleared separately below.
    m_PausedFlow.End();
    m_PausedFlow.m_Callback = Callback0<>();
    m_ActiveControllerCount = 0;
    std::fill(std::begin(m_ActiveControllers), std::end(m_ActiveControllers), 0u);
    m_PauseNextFrame = false;
    m_Running = false;
}

void InGameFlow::Begin() {
    m_Running = true;
    FE::CLIMenuObject& cli = FE::gCLIMenuScreenImp;
    if (cli.m_bActive) {
        cli.DeActivate();
    }
    gAudioManager.UnPauseGame(1000);
    if (gGameShowManager.IsActive()) {
        audio::helper::SetSnapshot(audio::helper::MakeHash(Quorvane::PopupManager::kGameShowSnapshot), 1000);
    }
    SetFlowToGUIScreenCallback(MakeCallback(&InGameFlow::OnFlowToGUIScreen, this));
}

void InGameFlow::OnFlowToGUIScreen(InGameFlow* flow) { flow->End(); }

bool InGameFlow::StartPressed() {
    const sLocalMenuInput* input = InputManager::GetActiveControllerMenuInput();
    return input != nullptr && input->StartPressed();
}

void InGameFlow::Update() {
    // Tested before m_Running, so Start can close an open menu even when the watch has ended. The
    // return keeps the same press from reaching WantsPause and opening the menu again in this
    // step.
    if (m_PausedFlow.IsOpen()) {
        if (StartPressed() && FrontScreenTakesInput()) {
            m_PausedFlow.End();
        }
        return;
    }
    // A paused game state normally stops the watch. Screenshot mode is let through because its own
    // freeze is released by a later request handled here.
    if (!m_Running || (GameState::IsPaused() && !ScreenshotMode())) {
        return;
    }
    if (WantsPause()) {
        Pause();
    }
}

bool InGameFlow::WantsPause() {
    bool wanted = StartPressed() || FE::gWiiSystemNotification.NeedsPauseTransition();
    // A single step takes two updates. In the frozen state the camera's step request sets
    // m_PauseNextFrame and Pause releases the game; on the next update the state is no longer
    // frozen, so the flag is used up and Pause freezes it again.
    if (FlowState() == GAMESTATE_GUI_CONTROL_GAME_PAUSED) {
        DebugCam* camera = DebugCamera();
        if (camera != nullptr && camera->CheckAndUpdateSingleStep()) {
            m_PauseNextFrame = true;
            wanted = true;
        }
    } else if (m_PauseNextFrame) {
        m_PauseNextFrame = false;
        wanted = true;
    }
    const s32 homeMenu = FE::gWiiHomeMenuController.GetState();
    return wanted && (homeMenu == FE::WiiHomeMenuController::eState_Uninitialised ||
                      homeMenu == FE::WiiHomeMenuController::eState_Inactive);
}

void InGameFlow::Pause() {
    if (!ScreenshotMode()) {
        QuorvaneGame game = eGAMESHOW;
        // eGAMESHOW stands for both the game show and the single-player mode; only with both
        // inactive is the active game asked, and eINVALID is passed when there is none.
        if (!gGameShowManager.IsActive() && !gSinglePlayerGamesManager.IsActive()) {
            const QuorvaneGameBase* active = gQuorvaneGames.GetActiveGame();
            game = active != nullptr ? active->GetQuorvaneGame() : eINVALID;
        }
        m_PausedFlow.Begin(game, MakeCallback(&InGameFlow::PausedFlowResult, this));
        return;
    }
    GameFlowStateController* flow = GameFlowStateController::GetInstance();
    if (flow == nullptr) {
        return;
    }
    // The same request works as a toggle: a frozen game goes back to the state it had, any other
    // state is covered by the temporary one.
    if (flow->GetState() == GAMESTATE_GUI_CONTROL_GAME_PAUSED) {
        flow->RestoreFromTemporaryState();
    } else {
        GameFlowStateController::StateData data;
        flow->SetTemporaryState(GAMESTATE_GUI_CONTROL_GAME_PAUSED, &data);
    }
}
