/*
 * Carries out the counted pause of the game and the teardown of a popup. PauseSim records in
 * member flags what it changed, and the UnpauseSim that brings the count to 0 undoes just that. A
 * popup that froze the game holds one of these pauses, which Hide releases before it reports the
 * result.
 */
#include "Frontend/PopupManager.h"

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "DPR/GameShowManager.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Frontend/GuiComponents.h"
#include "QuorvaneGames.h"
#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "AudioMain.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "input/InputManager.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "tarncore/ErrorHandler.h"

namespace Quorvane {

namespace {

// A disc error shown during the boot (before the lift) leaves the game flow alone.
bool DiscErrorDuringBoot() {
    return SAS_geterrorhandler()->m_inError && gQuorvaneGames.m_GameState < QuorvaneGames::eLIFT;
}

// The game-show hub: a game show is on and no hosted game is.
bool InGameShowHub() { return gGameShowManager.IsActive() && gQuorvaneGames.GetActiveGame() == nullptr; }

}  // namespace

PopupManager* PopupManager::mInstance = nullptr;

void PopupScreen::Hide(EPopupResult result) {
    gAudioInterface.PlaySFX("popup_undo");
    if (m_MessageBox != nullptr) {
        // The package is read before the screen is destroyed and unloaded after it. The screen's
        // memory goes back through FEngFree, hence the destructor called by hand.
        FEPackage* package = m_MessageBox->GetPackage();
        m_MessageBox->~cFePopup();
        FEngFree(m_MessageBox);
        gFEngManager.UnloadPackage(package);
    }
    m_MessageBox = nullptr;
    // A PopupScreen can live outside the manager, as in gPopupHintDisplay, so the instance may not
    // exist here.
    if (mIsFrozen && PopupManager::GetInstance() != nullptr) {
        PopupManager::GetInstance()->UnpauseSim(1000);
    }
    // Comes last, so the callback finds the screen gone and this popup's pause released.
    mResultCallback(result);
}

void PopupManager::Create() {
    if (mInstance != nullptr) {
        return;
    }
    mInstance = new ("QUORVANE::PopupManager") PopupManager();
    mInstance->LinkMsg(KVS::iMsgGSCRunningTick, nullptr, kPriority);
    mInstance->LinkMsg(KVS::iMsgDoRender, nullptr, kPriority);
    mInstance->mIsActive = false;
}

void PopupManager::Destroy() {
    if (mInstance == nullptr) {
        return;
    }
    // Done while mInstance is still set, because Hide reaches UnpauseSim through GetInstance.
    if (mInstance->mIsActive) {
        mInstance->Deactivate();
    }
    mInstance->UnLinkMsg(KVS::iMsgDoRender);
    mInstance->UnLinkMsg(KVS::iMsgGSCRunningTick);
    delete mInstance;
    mInstance = nullptr;
}

void PopupManager::HandleEvents(KVS::CMsg& msg) {
    if (KVS::iMsgGSCRunningTick == msg.Id) {
        SimUpdate();
    } else if (KVS::iMsgDoRender == msg.Id) {
        RenderUpdate();
    }
}

void PopupManager::Deactivate() {
    if (!mIsActive) {
        return;
    }
    EndGUIPointerControl();
    mPopupScreen.Hide(POPUPRESULT_KILLED);
}

void PopupManager::PauseSim(bool pauseSoundEffects, s32 fadeTime) {
    if (++mSimPaused != 1) {
        return;
    }
    mIPausedSoundEffects = pauseSoundEffects;
    if (pauseSoundEffects) {
        gAudioInterface.PauseAllSFX(true);
    }
    // Stays false when there is no flow to switch, so the resume leaves the state stack alone.
    mIEnteredTemporaryState = false;
    GameFlowStateController* flow = DiscErrorDuringBoot() ? nullptr : GameFlowStateController::GetInstance();
    if (flow != nullptr) {
        // A full state stack switches without saving: then there is nothing for the resume to return to.
        const s32 saved = flow->GetStateStack().m_Positon;
        GameFlowStateController::StateData data;
        flow->SetTemporaryState(GAMESTATE_GUI_CONTROL_GAME_PAUSED, &data);
        // With a position of 2 before the switch, 3 afterwards means a state was saved; still 2
        // means none was.
        mIEnteredTemporaryState = flow->GetStateStack().m_Positon > saved;
    }
    InputManager::StopAllRumble();
    // Kept in a flag because the game show or hosted game may change during the pause, and the
    // resume must release the music if it was held.
    mIPausedMusic = InGameShowHub();
    if (mIPausedMusic) {
        if (audio::MusicHandler* music = (gAudioMain != nullptr ? gAudioMain->GetMusicHandler() : nullptr)) {
            music->HoldAll();
        }
    }
    gAudioManager.PauseGame(fadeTime);
}

void PopupManager::UnpauseSim(s32 fadeTime) {
    // Two threads may change the count, so zero is tested again on each retry: a failed exchange
    // reloads the count. This keeps it from wrapping below 0. Afterwards it holds the value before
    // the decrement: 2 means another pause remains, 1 means this call resumes the game.
    u32 count = mSimPaused.load();
    do {
        if (count == 0) {
            return;
        }
    } while (!mSimPaused.compare_exchange_weak(count, count - 1));
    if (count != 1) {
        return;
    }
    if (mIPausedMusic) {
        if (audio::MusicHandler* music = (gAudioMain != nullptr ? gAudioMain->GetMusicHandler() : nullptr)) {
            music->UnHoldAll();
        }
        mIPausedMusic = false;
    }
    gAudioManager.UnPauseGame(fadeTime);
    // Wider than InGameShowHub: the snapshot is set during a hosted game of the show too.
    if (gGameShowManager.IsActive()) {
        audio::helper::SetSnapshot(audio::helper::MakeHash(kGameShowSnapshot), 1000);
    }
    if (mIEnteredTemporaryState) {
        mIEnteredTemporaryState = false;
        if (GameFlowStateController* flow = GameFlowStateController::GetInstance()) {
            flow->RestoreFromTemporaryState();
        }
    }
    // Unmutes only if this pause muted, since the mute count is shared with the audio facade.
    if (mIPausedSoundEffects) {
        gAudioInterface.PauseAllSFX(false);
        mIPausedSoundEffects = false;
    }
}

}  // namespace Quorvane
