#include "DPR/Lift.h"

#include "Audio/QuorvaneAudio.h"
#include "DPR/DPR.h"
#include "DPR/GamePod.h"
#include "DPR/GameShowManager.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GuiComponents.h"
#include "Jukebox/Jukebox.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "StreamManager.h"
#include "audio/AudioHelper.h"
#include "framework/core/commandline/CommandLine.h"
#include "presentation/AnimManager/AnimManager.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"

Lift gLift;

namespace {

constexpr s32 kSnapshotFadeMs = 2000;
constexpr const char* kIntroStream = "Intro";

void Snapshot(const char* name) { audio::helper::SetSnapshot(audio::helper::MakeHash(name), kSnapshotFadeMs); }

bool HubLoaded() {
    const DPR* hub = DPR::GetHub();
    return hub != nullptr && hub->IsLoaded();
}

void LoadHub() {
    if (DPR* hub = DPR::GetHub()) {
        hub->Load();
    }
}

void InitHub() {
    if (DPR* hub = DPR::GetHub()) {
        hub->Init();
    }
}

bool GameRunning() {
    const GameFlowStateController* flow = GameFlowStateController::GetInstance();
    return flow != nullptr && flow->GetState() == GAMESTATE_GAME_RUNNING;
}

}  // namespace

Lift::~Lift() {
    if (cFeJustPlay::s_HandOver.context == this) {
        cFeJustPlay::s_HandOver = {};
    }
}

bool Lift::CameraBusy() {
    const QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    return camera.mActive && camera.m_Blending != QuorvaneRailCamera::e_NONE;
}

void Lift::Enter(bool fromBoot, bool signIn, bool changePlayersOnly) {
    Snapshot("Lift");
    EnterLiftPreamble();
    mChangePlayersOnly = changePlayersOnly;
    if (!fromBoot) {
        mState = e_START_GAME_SIGN_IN;
    } else if (signIn) {
        mSignInOnEnterLift = true;
        mState = e_PROFILE_SIGN_IN;
    } else {
        mState = mSignInOnEnterLift ? e_LOAD_INTRO : e_PROFILE_SIGN_IN;
    }
}

void Lift::EnterLiftPreamble() {
    if (AnimAssetClient* shot = g_AnimManager.GetAnimData("fe_gsw_lift_cam_08")) {
        QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
        camera.EnableRailCam(false);
        camera.StartPlayingAnimFile(shot, true);
    }
    mRequestOutro = false;
    mGoingToGameshow = false;
    if (HubLoaded()) {
        OpenDoors();
    } else {
        mDoorsOpen = false;
    }
}

void Lift::FinishedIntro() {
    LoadHub();
    if (GUIScreen* screen = GetCurrentGUIScreen()) {
        screen->Clear();
    }
    mState = mSignInOnEnterLift ? e_PROFILE_SIGN_IN : e_START_GAME_SIGN_IN;
}

void Lift::ShowLift(bool withMusicFade) {
    constexpr s32 kMusicFadeMs = 3000;
    QuorvaneMusic::Jukebox::PlayTitlePlaylist(withMusicFade ? kMusicFadeMs : 0);
}

void Lift::OpenDoors() {
    if (!mDoorsOpen) {
        mDoorsOpen = true;
        gAudioInterface.PlaySFX("lift_open");
        QuorvaneMusic::Jukebox::PlayDPRPlaylist(true);
    }
    if (!mbVisible) {
        mbVisible = true;
        mDoorsVisible = true;
    }
}

void Lift::CloseDoors(bool withSound) {
    if (!mDoorsOpen) {
        return;
    }
    if (withSound) {
        gAudioInterface.PlaySFX("lift_close");
    }
    mDoorsOpen = false;
}

void Lift::SetVisible(bool visible, bool includeDoors) {
    mbVisible = visible;
    if (includeDoors) {
        mDoorsVisible = visible;
    }
}

void Lift::ReloadDPR() {
    if (mState == e_RELOAD_DPR_CLOSE_DOORS) {
        return;
    }
    if (mState == e_RELOAD_DPR_LOADING) {
        if (!HubLoaded()) {
            LoadHub();
        }
        return;
    }
    mState = e_RELOAD_DPR_CLOSE_DOORS;
}

void Lift::SignInResult(Lift* lift, SignInFlowChoice choice) {
    if (choice == SIGNINFLOWCHOICE_GAMESHOW) {
        lift->mState = e_FLOW_TO_GAMESHOW;
    } else if (choice == SIGNINFLOWCHOICE_DPR) {
        if (lift->mState == e_RELOAD_DPR_CLOSE_DOORS || lift->mState == e_RELOAD_DPR_LOADING) {
            lift->mRequestOutro = true;
        } else {
            lift->mState = e_OUTRO;
        }
    }
}

void Lift::JustPlayHandOver(Lift* lift, const JustPlayResultArgs& args) {
    if (lift->mState != e_GAME_SIGN_IN) {
        return;
    }
    SignInLetterGuests(args.activeControllers == nullptr ? 0u : args.playerCount, args.activeControllers);
    GUIScreen* screen = lift->mSignInFlow.m_Screen;
    screen->Clear();
    SignInResult(lift, SIGNINFLOWCHOICE_DPR);
}

void Lift::GameShowCancelledCallback(Lift* lift) {
    if (lift->mState == e_WAIT_FOR_GAMESHOW) {
        lift->mbSignInStraightToPlayerSummary = true;
        lift->mGoingToGameshow = false;
        lift->mState = e_START_GAME_SIGN_IN;
    }
}

bool Lift::Update() {
    mTimer.Update();
    switch (mState) {
        case e_NONE:
            return true;
        case e_PROFILE_SIGN_IN:
            // The main player's sign-in runs the storage boot-up check; the lift waits for it.
            if (!CameraBusy() && gQuorvaneProfileManager.UpdateSignIn()) {
                mState = mSignInOnEnterLift ? e_START_GAME_SIGN_IN : e_LOAD_INTRO;
            }
            break;
        case e_LOAD_INTRO:
            if (Morwel::Framework::CommandLine::GetSingleton().FindOption("nobootupflow")) {
                FinishedIntro();
                ShowLift(false);
            } else {
                gStreamManager.Load(StreamManager::eDPR, kIntroStream, 0, nullptr);
                mState = e_LOADING_INTRO;
            }
            break;
        case e_LOADING_INTRO:
            if (gStreamManager.IsLoaded(StreamManager::eDPR, kIntroStream, 0)) {
                gQuorvaneGames.m_BootUpFlow.m_IntroStreamLoaded = true;
                // The intro stream may be the boot-up flow's last prerequisite for its movies.
                gQuorvaneGames.m_BootUpFlow.CheckZephQuorvaneLegalPrerequisites();
                mState = e_INTRO;
            }
            break;
        case e_START_GAME_SIGN_IN:
            if (!CameraBusy()) {
                CloseDoors(true);
                mState = e_GAME_SIGN_IN_CLOSE_DOORS;
            }
            break;
        case e_GAME_SIGN_IN_CLOSE_DOORS:
            if (!mDoorsOpen && GameRunning()) {
                BeginGUIPointerControl();
                mSignInFlow.Begin(GUIScreenStack::m_Screen, MakeCallback(&Lift::SignInResult, this), mChangePlayersOnly,
                                  mbSignInStraightToPlayerSummary);
                cFeJustPlay::s_HandOver = MakeCallback(&Lift::JustPlayHandOver, this);
                mbSignInStraightToPlayerSummary = false;
                FE::gWiiHomeMenuController.mBanned = false;
                FE::gWiiHomeMenuController.m_DoNotDisplayBannedIconDuringManualBan = false;
                mState = e_GAME_SIGN_IN;
            }
            break;
        case e_RELOAD_DPR_CLOSE_DOORS:
            if (mDoorsOpen) {
                CloseDoors(true);
            } else {
                LoadHub();
                mTimer.CountDownSeconds(kReloadSeconds);
                mState = e_RELOAD_DPR_LOADING;
            }
            break;
        case e_RELOAD_DPR_LOADING:
            if (mTimer.m_State == GameTimer::STATE_STOPPED && HubLoaded()) {
                mState = mRequestOutro ? e_OUTRO : e_GAME_SIGN_IN;
            }
            break;
        case e_GAMEPOD_ENUMERATING:
            if (HubLoaded()) {
                mState = e_EXITING;
                OpenDoors();
                gGamePod.AttemptSave();
                EndGUIPointerControl();
                gQuorvaneGames.FlowToDPRIntro();
            }
            break;
        case e_OUTRO:
            if (HubLoaded()) {
                Snapshot("Room");
                InitHub();
                mState = e_GAMEPOD_ENUMERATING;
            }
            break;
        case e_FLOW_TO_GAMESHOW:
            if (HubLoaded()) {
                gGamePod.AttemptSave();
                InitHub();
                mGoingToGameshow = true;
                mState = e_WAIT_FOR_GAMESHOW;
            }
            break;
        case e_WAIT_FOR_GAMESHOW:
            if (gGameShowManager.IsActive()) {
                EndGUIPointerControl();
                mState = e_EXITING;
            }
            break;
        case e_EXITING:
            if (!gGamePod.IsSaving()) {
                mGoneInToGame = true;
                mState = e_NONE;
                return true;
            }
            break;
        default:
            break;
    }
    return false;
}
