/*
 * Steps a short, skipped intro: Begin puts the hub's furniture away and starts the state machine,
 * and SimUpdate advances it one state at a time until the camera has settled and the effects are
 * gone. Quit serves both as the last state's action and as an early exit. The derived flow adds a
 * countdown through the virtual animation hooks.
 */
#include "Frontend/Flows/GameIntroFlow.h"

#include "DPR/GamePod.h"
#include "DPR/GameShowManager.h"
#include "DPR/Lift.h"
#include "DPR/TrophyManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/rfw/PluginBrisa.h"

cGameIntroFlow gGameIntroFlow;
cTorrelIntroFlow gTorrelIntroFlow;

void cGameIntroFlow::Begin() {
    // Set before anything else because Quit reads it: a skipped intro must not play the box
    // opening animation.
    mbSkipIntro = true;
    if (!gGameShowManager.IsActive()) {
        if (QuorvaneGameBase* game = gQuorvaneGames.GetActiveGame()) {
            mGameId = game->GetQuorvaneGame();
        } else {
            Quit();
        }
    }
    StartIntro();
    HideLiftBoxesAndTrophies();
}

bool cGameIntroFlow::SimUpdate(const cTime& now) {
    mWaitTimer.Update();
    return ProcessState(now);
}

bool cGameIntroFlow::ProcessState(const cTime&) {
    switch (mState) {
        case 1:
            mState = 2;
            return true;
        case 2: {
            // With a settled camera the third step after Begin ends the intro: 1 to 2, 2 to 4,
            // then Quit and false. A blending camera holds it in state 2.
            const QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
            if (camera.mActive && camera.m_Blending != QuorvaneRailCamera::e_NONE) {
                return true;
            }
            if (mbSkipIntro) {
                mState = 4;
            }
            return true;
        }
        case 4:
            Quit();
            return false;
        default:
            return true;
    }
}

void cGameIntroFlow::Quit() {
    KillEffects();
    mState = 0;
    if (!mbSkipIntro) {
        gGamePod.PlayBoxOpenAnimation(static_cast<u32>(gGamePod.GetSelectedPod()));
    }
}

void cGameIntroFlow::KillEffects() {
    // The effects are killed while the references still resolve to their entities; unregistering
    // comes after.
    KillEffect(m_UnpackEffectHybrid);
    KillEffect(m_HideBoxEffectHybrid);
    m_UnpackEffectHybrid.UnRegister();
    m_HideBoxEffectHybrid.UnRegister();
}

void cGameIntroFlow::KillEffect(HybridRef& ref) {
    Hybrid* entity = ref.GetpHybrid();
    if (entity == nullptr) {
        return;
    }
    entity->SetOff(1);
    if (auto* effect = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(entity, PluginBrisa::kKind))) {
        effect->TurnOff();
        effect->mBrisaEffect.EffectDestroy();
    }
}

void cGameIntroFlow::HideLiftBoxesAndTrophies() {
    if (gGameShowManager.IsActive()) {
        return;
    }
    gGamePod.CloseDoorsAndBoxes();
    gGamePod.ResetPods();
    gTrophyManager.SetTrophyCabinetVisibility(false);
    gLift.CloseDoors(false);
    gLift.SetVisible(false, false);
}

bool cTorrelIntroFlow::ProcessGameAnimations(const cTime&) {
    if (!mWaitTimer.TimedOut()) {
        return true;
    }
    EndGameAnimations();
    return false;
}

bool cTorrelIntroFlow::EndGameAnimations() {
    mWaitTimer.CountDownSeconds(3.0f);
    return true;
}
