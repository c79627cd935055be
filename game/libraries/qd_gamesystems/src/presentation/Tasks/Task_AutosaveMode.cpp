/*
 * Runs two small state machines that change the autosave mode through the memory-card game object.
 * Update handles one state per call and the waiting states poll the storage task until it reports
 * completion, so the requests span several logic steps. The game object is looked up afresh in
 * each Update, and losing it midway leads to the failed or complete state instead of a null
 * access. The forced variant checks the card before it sets the mode; the player's variant shows a
 * popup, flips the mode and stores the result.
 */
#include "presentation/Tasks/Task_AutosaveMode.h"

#include "hybrids/scripts/HybridScriptBase.h"
#include "presentation/EventHandler.h"
#include "storage_system/StorageSystem.h"

namespace Presentation {

namespace {

NStorage::VellicGame* Game() {
    const NStorage::System* storage = NStorage::System::GetInstance();
    return storage != nullptr ? storage->m_pVellicGame : nullptr;
}

bool BootupCheckCompleted(NStorage::VellicGame& game) {
    const Morwel::MEMCARD::TaskBootupCheck* check = game.GetTaskBootupCheck();
    return check != nullptr && check->IsCompleted();
}

}  // namespace

bool Task_ForceEnableAutosaveMode::Init() {
    m_State = eState_CheckCard;
    return true;
}

bool Task_ForceEnableAutosaveMode::Update() {
    NStorage::VellicGame* game = Game();
    switch (m_State) {
        case eState_CheckCard:
            // There is no waiting here: if another storage task is active or the boot-up check has
            // not completed, the attempt fails in this step.
            if (game != nullptr && game->m_ActiveTask == Morwel::MEMCARD::TASK_NONE && BootupCheckCompleted(*game)) {
                game->TASK_CheckCard();
                m_State = eState_PollCheckCard;
            } else {
                m_State = eState_EnableAutosaveModeFailed;
            }
            return false;
        case eState_PollCheckCard:
            if (game == nullptr) {
                m_State = eState_EnableAutosaveModeFailed;
            } else if (game->m_TaskCheckCard.IsCompleted()) {
                // Completion alone is not enough; both the task's result and the card's own state
                // must be good before autosave is touched.
                const bool good = game->m_TaskCheckCard.m_Result == Morwel::MEMCARD::RESULT_SUCCESS && game->m_Card.IsOK();
                m_State = good ? eState_SetAutosaveModeOn : eState_EnableAutosaveModeFailed;
            } else if (game->m_TRCMessages.m_bWaitingForResponse) {
                game->SelectOption(0);
                game->m_TRCMessages.Clear(true);
            }
            return false;
        case eState_SetAutosaveModeOn:
            if (game == nullptr) {
                m_State = eState_EnableAutosaveModeFailed;
            } else if (game->m_TaskSetAutosave.IsAutosaveEnabled()) {
                // With autosave already on nothing is requested, so the shortest successful run
                // takes four updates: check, poll, this state and the final one.
                m_State = eState_EnableAutosaveModeSuccess;
            } else {
                game->SetAutosave(true);
                m_State = eState_PollSetAutosaveModeOn;
            }
            return false;
        case eState_PollSetAutosaveModeOn:
            if (game == nullptr) {
                m_State = eState_EnableAutosaveModeFailed;
            } else if (game->m_TaskSetAutosave.IsCompleted()) {
                // A completed request may still have left the mode off, so the mode itself is read
                // back to tell success from failure.
                m_State = game->m_TaskSetAutosave.IsAutosaveEnabled() ? eState_EnableAutosaveModeSuccess
                                                                      : eState_EnableAutosaveModeFailed;
            }
            return false;
        case eState_EnableAutosaveModeFailed:
        case eState_EnableAutosaveModeSuccess:
            return true;
    }
    return false;
}

bool Task_UserSelectAutosaveMode::Init() {
    if (NStorage::VellicGame* game = Game()) {
        game->m_TRCMessages.Clear(true);
    }
    m_State = eState_PollDeactivatePauseMenuScreen;
    return true;
}

bool Task_UserSelectAutosaveMode::Update() {
    NStorage::VellicGame* game = Game();
    switch (m_State) {
        case eState_PollDeactivatePauseMenuScreen:
            // Decides in a single step despite the state's name. Without a completed boot-up check
            // the toggle is skipped, yet the complete state still closes the popup and writes the
            // flag.
            m_State = game != nullptr && BootupCheckCompleted(*game) ? eState_Prepare : eState_Complete;
            return false;
        case eState_Prepare:
            EventHandler::RunCommandString("Presentation.Screens.ActivateScreenWithFocus ScreenPopupStorageDialog");
            if (game == nullptr) {
                m_State = eState_Complete;
                return false;
            }
            // The request is the opposite of the current mode: if autosave is on, false is
            // requested and the task waits in the Off state. Both waiting states are handled
            // alike.
            m_AutosaveEnable = !game->m_TaskSetAutosave.IsAutosaveEnabled();
            m_bSetAutoSaveFailed = false;
            game->SetAutosave(m_AutosaveEnable);
            m_State = m_AutosaveEnable ? eState_PollSetAutosaveModeOn : eState_PollSetAutosaveModeOff;
            return false;
        case eState_PollSetAutosaveModeOn:
        case eState_PollSetAutosaveModeOff:
            if (game == nullptr) {
                m_State = eState_Complete;
            } else if (game->m_TaskSetAutosave.IsCompleted()) {
                game->m_TRCMessages.Clear(true);
                m_State = eState_Complete;
            }
            return false;
        case eState_Complete: {
            EventHandler::RunCommandString("DeactivateScreenStoragePopup");
            // The flag records the mode now in force, not the one requested. If turning autosave
            // on completes with the mode still off, false is stored; a missing game object also
            // stores false.
            const bool enabled = game != nullptr && game->m_TaskSetAutosave.IsAutosaveEnabled();
            cHybridScriptBase::SetSaveFlag(GlobalSaveFlags::GAME_OPTIONS_AUTOSAVE_ENABLED, enabled, 0);
            return true;
        }
    }
    return false;
}

}  // namespace Presentation
