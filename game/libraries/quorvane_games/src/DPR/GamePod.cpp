#include "DPR/GamePod.h"

#include <cstdio>

#include "DPR/DPR.h"
#include "Audio/QuorvaneAudio.h"
#include "DPR/ThemeManager.h"
#include "Frontend/Flows/GameSetupFlow.h"
#include "Frontend/GUIScreen.h"
#include "QuorvaneGameBase.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGames.h"
#include "presentation/AnimManager/AnimManager.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/rfw/cPluginLight.h"

GamePod gGamePod;
KRP::AnimationState gGamePodIdleAnimations[KRP::kIdleAnimationCount] = {
    {"gs_krp_idle_01", true}, {"gs_krp_idle_01", true}, {"gs_krp_idle_01", true},
    {"gs_krp_idle_01", true}, {"gs_krp_idle_01", true}, {"gs_krp_idle_01", true},
};

namespace {

const cMatrix kIdentity(cVector(1.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f, 0.0f), cVector(0.0f, 0.0f, 1.0f, 0.0f),
                        cVector(0.0f, 0.0f, 0.0f, 1.0f));

void ChangeHubState(DPR::State state) {
    if (DPR* hub = DPR::GetHub()) {
        hub->ChangeState(state);
    }
}

}  // namespace

void GamePod::Init() {
    m_InitCalled = true;
    m_IsOpen = false;
    m_SelectedPod = -1;
}

void GamePod::Deinit() { m_InitCalled = false; }

bool GamePod::IsActive() {
    const DPR* hub = DPR::GetHub();
    return (hub != nullptr && hub->m_State == DPR::e_GAME_POD) || m_State == e_OPTIONS || m_State == e_LEAVING;
}

void GamePod::Activate() {
    gKrumple.SetModel("Krumple_gamepod");
    if (gKrumple.mState == KRP::eDISABLED || gKrumple.mState == KRP::eOFF) {
        gKrumple.SetOn(true);
        gKrumple.PlayAnimation("gs_krp_enter_02", false, false);
        gKrumple.SetIdleAnimations(gGamePodIdleAnimations);
    }
    gKrumple.SetPositionWithCut(kIdentity);
    m_Timer.Reset();
    m_State = e_ENTERING;
}

void GamePod::Deactivate() { m_State = e_NONE; }

void GamePod::UpdateEntering() {
    switch (m_enteringState) {
        case 0:
            ResetCurrentSet();
            m_Timer.CountDownSeconds(kOpenSeconds);
            m_enteringState = 1;
            break;
        case 1:
            if (m_Timer.TimedOut() || m_Timer.m_State == GameTimer::STATE_STOPPED) {
                m_enteringState = 2;
                m_State = e_TYV1_REWARD;
            }
            break;
        default:
            // Later entries wait for the camera to settle before the doors open.
            if (m_Camera != nullptr && m_Camera->m_CameraActive && m_Camera->m_Blending != QuorvaneRailCamera::e_NONE) {
                m_Timer.Reset();
            } else if (m_Timer.TimedOut()) {
                m_State = e_TYV1_REWARD;
            } else if (m_Timer.m_State == GameTimer::STATE_STOPPED) {
                ResetCurrentSet();
                m_Timer.CountDownSeconds(kOpenSeconds);
            }
            break;
    }
}

void GamePod::Update() {
    const QuorvaneGames::GameState shell = gQuorvaneGames.m_GameState;
    if (m_State == e_NONE || (shell != QuorvaneGames::eDPR && shell != QuorvaneGames::eLOADING)) {
        return;
    }
    m_Timer.Update();
    switch (m_State) {
        case e_ENTERING:
            UpdateEntering();
            break;
        case e_TYV1_REWARD:
            // No save of the earlier edition is looked for.
            m_State = e_NEW_STUFF;
            break;
        case e_NEW_STUFF:
            CurrentSetTurnOnVFX(true);
            m_State = e_SELECTING;
            break;
        case e_OPTIONS:
            // The chosen game is loading: the wall makes way.
            if (shell == QuorvaneGames::eLOADING) {
                m_Timer.Reset();
                m_State = e_LEAVING;
            }
            break;
        case e_LEAVING_TO_1PGAMES:
            ChangeHubState(DPR::e_1PGAMES_MANAGER);
            m_State = e_LEAVING;
            break;
        case e_LEAVING:
            if (m_Timer.TimedOut() || m_SelectedPod < 0) {
                if (m_Camera != nullptr) {
                    m_Camera->EnableRailCam(false);
                }
                m_State = e_NONE;
            } else if (m_Timer.m_State == GameTimer::STATE_STOPPED) {
                m_Timer.CountDownSeconds(kLeaveSeconds);
            }
            break;
        default:
            break;
    }
}

void GamePod::ChooseGamePod(QuorvaneGame game) {
    gAudioInterface.PlaySFX("box_select");
    m_ChosenGame = game;
    GotoOptionsScreen(false);
}

void GamePod::GotoOptionsScreen(bool globalOptions) {
    m_State = e_OPTIONS;
    if (globalOptions) {
        m_OptionsFlow.m_Screen = &GUIScreenStack::m_Screen;
        m_OptionsFlow.m_Callback = MakeCallback(&GamePod::GlobalOptionsScreenResult, this);
        m_OptionsFlow.m_Game = eINVALID;
        m_OptionsFlow.m_InPause = false;
        m_OptionsFlow.FlowToOptions();
    } else if (m_ChosenGame != eINVALID) {
        GUIScreen* screen = GetCurrentGUIScreen();
        screen->Clear();
        gGameSetupFlow.Begin(m_ChosenGame, MakeCallback(&GamePod::OptionsScreenResult, this));
    }
}

void GamePod::GlobalOptionsScreenResult(GamePod* self) {
    self->AttemptSave();
    self->m_State = e_SELECTING;
}

void GamePod::OptionsScreenResult(GamePod* self) {
    self->AttemptSave();
    self->m_State = e_SELECTING;
}

void GamePod::GotoTooFewPlayersScreen() {
    m_State = e_OPTIONS;
    m_toPlayerSelectScreenOnQuit = true;
}

void GamePod::GamePodCredits(GamePod* self) {
    AnimAssetClient* camera = g_AnimManager.GetAnimData("DPR_Credits_Camera");
    if (camera != nullptr && self->m_Camera != nullptr) {
        self->m_State = e_CREDITS;
        self->m_Camera->StartPlayingAnimFile(camera, true);
    }
}

void GamePod::FlowToKRPCustomisation(bool fromGame) {
    ChangeHubState(DPR::e_KRP_CUSTOMISE_MANAGER);
    DPR* hub = DPR::GetHub();
    if (fromGame && hub != nullptr) {
        hub->m_returnToKRPCustomise = false;
    }
}

void GamePod::ChangeTheme(s32 theme) {
    ChangeHubState(DPR::e_THEME_MANAGER);
    gThemeManager.TriggerAutomatedSelection(theme);
    m_Timer.CountDownSeconds(kOpenSeconds);
    CloseDoorsAndBoxes();
    m_State = e_LEAVING;
}

void GamePod::SetupCamera() {
    if (m_Camera == nullptr) {
        return;
    }
    m_Camera->EnableRailCam(true);
    SelectPodCamera();
    m_Camera->ExtendAnim(m_Camera->GetTargetViewMatrix());
}

void GamePod::SelectPodCamera() {
    if (m_Camera == nullptr) {
        return;
    }
    m_Camera->EnableRailCam(true);
    const s32 door = m_SelectedPod >= 0 ? m_SelectedPod : (kRows / 2) * kColumns + kColumns / 2;
    char shot[32];
    std::snprintf(shot, sizeof shot, "GamePodCamera%d", static_cast<int>(door + 1));
    m_Camera->ChangeCamera(shot, 1.0f);
}

void GamePod::TransitionTo1PGames() {
    m_State = e_LEAVING_TO_1PGAMES;
    m_Timer.Reset();
}

void GamePod::AttemptSave() {
    ++m_SaveRequests;
    gQuorvaneProfileManager.SaveNow();
}

void cGamePodLight::SetPosition(const cMatrix& target, float seconds) {
    if (seconds > 0.0f) {
        if (const Hybrid* light = m_LightHybrid.GetpHybrid()) {
            m_BlendFromMatrix = light->mPosition;
        }
        m_BlendToMatrix = target;
        m_BlendDuration = seconds;
        m_BlendTimer.CountDownSeconds(seconds);
        m_IsBlending = true;
    } else {
        SetLightPosition(target);
    }
}

void cGamePodLight::SetLightPosition(const cMatrix& matrix) {
    Hybrid* light = m_LightHybrid.GetpHybrid();
    if (light != nullptr && gHybridManager.GetpPlugin(light, cPluginLight::kKind) != nullptr) {
        light->mPosition = matrix;
        ++m_Placements;
    }
}

void cGamePodLight::Update() {
    if (!m_IsBlending) {
        m_BlendTimer.ResetTickTime();
        return;
    }
    m_BlendTimer.Update();
    Hybrid* light = m_LightHybrid.GetpHybrid();
    if (m_BlendDuration != 0.0f && light != nullptr && gHybridManager.GetpPlugin(light, cPluginLight::kKind) != nullptr) {
        const float t = 1.0f - (static_cast<float>(m_BlendTimer.m_Time) / 1000.0f) / m_BlendDuration;
        const cVector& from = m_BlendFromMatrix.wa;
        const cVector& to = m_BlendToMatrix.wa;
        light->mPosition.wa = cVector(from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), from.z + t * (to.z - from.z), 1.0f);
        ++m_Placements;
    }
    if (m_BlendTimer.m_Time == 0) {
        m_IsBlending = false;
    }
}
