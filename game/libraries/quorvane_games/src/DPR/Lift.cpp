/*
 * Steps the player from the boot screens through sign-in and on to the hub room or the game show,
 * as a state machine polled from Update. Enter picks the first state, and from there each step
 * tests a condition such as the camera blend, the doors, the hub load or a running save, and moves
 * on once it holds. Callbacks from the sign-in, just-play and game show flows change the same
 * state between steps, so they check or adapt to the state they find. Door questions go to the
 * door entity's current animation when there is one, and to a plain flag otherwise.
 */
#include "DPR/Lift.h"

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "DPR/DPR.h"
#include "DPR/GamePod.h"
#include "DPR/GameShowManager.h"
#include "DPR/PodSets.h"
#include "Frontend/Flows/GameSetupFlow.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GuiComponents.h"
#include "Jukebox/Jukebox.h"
#include "Jukebox/QuorvaneMusicPlayer.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "StreamManager.h"
#include "Wii/Pointer.h"
#include "Wii/WiiSystemNotification.h"
#include "audio/AudioHelper.h"
#include "environment_manager/EnvironmentManager.h"
#include "framework/core/commandline/CommandLine.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/rfw/PluginBrisa.h"
#include "presentation/AnimManager/AnimManager.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"

Lift gLift;

namespace {

constexpr s32 kSnapshotFadeMs = 2000;
// The title music starts one second after the lift is shown.
constexpr s32 kMusicDelayTicks = 3000;
constexpr const char* kIntroStream = "Intro";
constexpr const char* kOpen = "Open";
constexpr const char* kClose = "Close";
// The doors' "Close" shown at its end: a cut (no delay, no blend) of out-type 1 and in-type 0.
constexpr ChrCntl_MotionOut kCutOutType = CHRCNTL_LOOP;
constexpr ChrCntl_MotionIn kCutInType = CHRCNTL_PLAY_LOOP;

void Snapshot(const char* name) { audio::helper::SetSnapshot(audio::helper::MakeHash(name), kSnapshotFadeMs); }

// The slot number doubles as the play event, so slots passed here must match the values of
// AmbienceEvent. The samples are set before the event that plays them.
void Ambience(u32 slot, const char* name) {
    gAudioInterface.SetAmbience(slot, QuorvaneAudio::Samples{name, name});
    gAudioInterface.PlayAmbience(static_cast<QuorvaneAudio::AmbienceEvent>(slot));
}

// A hub that does not exist counts as not loaded, so the states that wait on this keep waiting
// instead of touching a null pointer.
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

// A name with no entity is harmless: ShowPodEntity ignores null.
void ShowEntity(const char* name, bool show) { ShowPodEntity(gHybridManager.GetpHybridFromEntityName(name, 0), show); }

// Looks at which animation is current, not at how far it has got, so doors that are still opening
// already count as open.
bool PlaysOpen(const PluginAnimate& doors) {
    return doors.m_Running && doors.m_CurrentAnimation == static_cast<s32>(PluginAnimate::HashName(kOpen));
}

}  // namespace

const char* Lift::StateName(State state) {
    switch (state) {
        case e_NONE: return "e_NONE";
        case e_PROFILE_SIGN_IN: return "e_PROFILE_SIGN_IN";
        case e_LOAD_INTRO: return "e_LOAD_INTRO";
        case e_LOADING_INTRO: return "e_LOADING_INTRO";
        case e_INTRO: return "e_INTRO";
        case e_START_GAME_SIGN_IN: return "e_START_GAME_SIGN_IN";
        case e_GAME_SIGN_IN_CLOSE_DOORS: return "e_GAME_SIGN_IN_CLOSE_DOORS";
        case e_GAME_SIGN_IN: return "e_GAME_SIGN_IN";
        case e_RELOAD_DPR_CLOSE_DOORS: return "e_RELOAD_DPR_CLOSE_DOORS";
        case e_RELOAD_DPR_LOADING: return "e_RELOAD_DPR_LOADING";
        case e_GAMEPOD_ENUMERATING: return "e_GAMEPOD_ENUMERATING";
        case e_SECONDARY_PROFILE_LOAD_START: return "e_SECONDARY_PROFILE_LOAD_START";
        case e_SECONDARY_PROFILE_LOAD_WAIT: return "e_SECONDARY_PROFILE_LOAD_WAIT";
        case e_SECONDARY_PROFILE_LOAD_NEXT: return "e_SECONDARY_PROFILE_LOAD_NEXT";
        case e_OUTRO: return "e_OUTRO";
        case e_FLOW_TO_GAMESHOW: return "e_FLOW_TO_GAMESHOW";
        case e_WAIT_FOR_GAMESHOW: return "e_WAIT_FOR_GAMESHOW";
        case e_EXITING: return "e_EXITING";
        case e_INVITE_OUTRO: return "e_INVITE_OUTRO";
    }
    // Reached by a value outside the enum, since the switch has no default.
    return "?";
}

Lift::~Lift() {
    // The hand-over slot holds a raw pointer to the lift that filled it. It is cleared only if
    // that is this lift, so destroying one lift does not cut off another's registration.
    if (cFeJustPlay::s_HandOver.context == this) {
        cFeJustPlay::s_HandOver = {};
    }
}

// Only a real change is traced. There are no entry actions here: whoever changes the state also
// starts the timers, doors or flows that the new state waits for.
void Lift::SetState(State state) {
    if (state != mState) {
        PlatformTrace("Lift: %s -> %s\n", StateName(mState), StateName(state));
    }
    mState = state;
}

void Lift::ResetForTests() {
    mLiftDoors.UnRegister();
    for (HybridRef& light : mButtonLights) {
        light.UnRegister();
    }
    mState = e_NONE;
    mRequestOutro = false;
    mGoneInToGame = false;
    mSignInOnEnterLift = true;
    mChangePlayersOnly = false;
    mGoingToGameshow = false;
    mbSignInStraightToPlayerSummary = false;
    mTimer = GameTimer();
    mbVisible = true;
    mCurrentLightIndex = 0;
    mNextLightTimer = GameTimer();
    mDoorsOpen = false;
}

void Lift::VisitHandlesForTests(void (*visit)(HybridRef&)) {
    visit(mLiftDoors);
    for (HybridRef& light : mButtonLights) {
        visit(light);
    }
}

void Lift::ForgetForTests() {
    // Must come before the reset, which unregisters every handle and would otherwise follow links
    // to entities that are already gone.
    VisitHandlesForTests(HybridRefForgetForTests);
    ResetForTests();
}

bool Lift::CameraBusy() {
    const QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    // A leftover blend value on an inactive camera does not count, so it cannot hold up a sign-in.
    return camera.mActive && camera.m_Blending != QuorvaneRailCamera::e_NONE;
}

PluginAnimate* Lift::Doors() const {
    // Looked up afresh on each call through the handle. Don't keep the pointer across a hub
    // reload, because the entity and its plugin are recreated.
    return static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(mLiftDoors.GetpHybrid(), PluginAnimate::kKind));
}

bool Lift::AreDoorsOpen() const {
    const PluginAnimate* doors = Doors();
    // With a door plugin the animation alone decides and mDoorsOpen is ignored. The flag matters
    // only without one.
    return doors != nullptr ? PlaysOpen(*doors) : mDoorsOpen;
}

bool Lift::AreDoorsTransitioning() const {
    const PluginAnimate* doors = Doors();
    return doors != nullptr && !doors->IsAnimationComplete();
}

// From boot with signIn set, the order is profile sign-in, then game sign-in, with no intro. From
// boot without it, mSignInOnEnterLift decides: true runs the intro, the profile sign-in and the
// game sign-in, while false puts the profile sign-in before the intro. When not from boot, signIn
// is ignored and the game sign-in starts directly.
void Lift::Enter(bool fromBoot, bool signIn, bool changePlayersOnly) {
    Snapshot("Lift");
    EnterLiftPreamble();
    mChangePlayersOnly = changePlayersOnly;
    if (!fromBoot) {
        SetState(e_START_GAME_SIGN_IN);
    } else if (signIn) {
        mSignInOnEnterLift = true;
        SetState(e_PROFILE_SIGN_IN);
    } else {
        SetState(mSignInOnEnterLift ? e_LOAD_INTRO : e_PROFILE_SIGN_IN);
    }
}

void Lift::EnterLiftPreamble() {
    if (AnimAssetClient* shot = g_AnimManager.GetAnimData("fe_gsw_lift_cam_08")) {
        QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
        camera.EnableRailCam(false);
        camera.StartPlayingAnimFile(shot, true);
    }
    // Clears what an earlier passage may have left behind. A stale mRequestOutro would send the
    // next hub reload straight to the outro.
    mRequestOutro = false;
    mGoingToGameshow = false;
    // Has to precede the first use of Doors(), which resolves the plugin through this handle.
    mLiftDoors.Register("liftDoors");
    if (PluginAnimate* doors = Doors()) {
        doors->StartAnimationByName(kOpen, true, false, Callback0<void>());
    }
    // With a door plugin, "Open" was started just above, so OpenDoors normally finds the doors
    // open and adds only ambience and visibility. Without one, it sets the flag and also plays the
    // sound and the playlist.
    if (HubLoaded()) {
        OpenDoors();
    } else if (PluginAnimate* doors = Doors()) {
        PluginAnimate::TransitionData close;
        close.m_Id = doors->GetAnimationIdFromName(kClose);
        // Frames count from zero: a count of 30 gives start frame 29, the last one. The doors
        // therefore stand shut at once instead of being seen to close.
        close.m_StartFrame = doors->GetNumFrames() - 1.0f;
        close.m_OutType = kCutOutType;
        close.m_InType = kCutInType;
        doors->StartAnimationById(close, Callback0<void>());
    } else {
        mDoorsOpen = false;
    }
}

void Lift::FinishedIntro() {
    // Loading starts before the sign-in so that both run side by side. The later states wait on
    // HubLoaded before they use the hub.
    LoadHub();
    if (GUIScreen* screen = GetCurrentGUIScreen()) {
        screen->Clear();
    }
    // If the profile sign-in was not done before the intro it comes now, otherwise the lift goes
    // on to the game sign-in.
    SetState(mSignInOnEnterLift ? e_PROFILE_SIGN_IN : e_START_GAME_SIGN_IN);
    ScriptUtils::RegisterHybridrefList(mButtonLights, kButtonLights, "LiftLight", nullptr);
    // A zero countdown makes the first light due at once instead of after kLightSeconds.
    mNextLightTimer.CountDownSeconds(0.0f);
    mCurrentLightIndex = 0;
}

void Lift::ShowLift(bool withMusicFade) {
    if (EnvironmentManager* environment = EnvironmentManager::GetInstance()) {
        environment->FadeFromColour(kShowFadeSeconds, kShowFadeColour);
    }
    Ambience(1, "lift");
    // The flag delays the music rather than fading it. The 3000 ticks are one second, the same
    // length as the fade from colour above, so the music comes in as the picture is fully there.
    QuorvaneMusic::gJukebox.PlayTitlePlaylist(cTime(withMusicFade ? kMusicDelayTicks : 0));
    FE::gWiiSystemNotification.BanLowBatteryDisplay(false);
    Wii::gPointer.RegisterEffect("WiiPointerEffectGamePod");
}

void Lift::OpenDoors() {
    // The sound and the playlist sit inside this test so that a repeated call does not restart
    // them.
    if (!AreDoorsOpen()) {
        if (PluginAnimate* doors = Doors()) {
            doors->StartAnimationByName(kOpen, true, false, Callback0<void>());
        } else {
            mDoorsOpen = true;
        }
        gAudioInterface.PlaySFX("lift_open");
        QuorvaneMusic::gJukebox.PlayDPRPlaylist(true);
    }
    Ambience(0, "ambience");
    // Undoes an earlier SetVisible(false). The lift and its doors are both shown, even if only the
    // lift had been hidden.
    if (!mbVisible) {
        mbVisible = true;
        ShowEntity("Lift", true);
        ShowEntity("liftDoors", true);
    }
}

void Lift::CloseDoors(bool withSound) {
    if (!AreDoorsOpen()) {
        return;
    }
    if (withSound) {
        gAudioInterface.PlaySFX("lift_close");
        Ambience(1, "lift");
        QuorvaneMusic::cQuorvaneMusicPlayer::Instance()->PlayEventThenContinue("Lift_music");
    }
    // Starting "Close" ends the open state while the doors still move, so code that needs them
    // shut tests AreDoorsTransitioning as well as AreDoorsOpen. Without a plugin they are shut
    // immediately.
    if (PluginAnimate* doors = Doors()) {
        doors->StartAnimationByName(kClose, true, false, Callback0<void>());
    } else {
        mDoorsOpen = false;
    }
}

void Lift::SetVisible(bool visible, bool includeDoors) {
    // Tracks the lift itself, not the doors. OpenDoors reads it to decide whether anything must be
    // shown again.
    mbVisible = visible;
    ShowEntity("Lift", visible);
    if (includeDoors) {
        ShowEntity("liftDoors", visible);
    }
}

// May be called repeatedly. While the doors are closing, the load is still to come, so nothing is
// added. While loading, the state and its timer stay as they are and the load is asked for again
// only if the hub is not loaded yet. From any other state the sequence starts with the doors.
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
    SetState(e_RELOAD_DPR_CLOSE_DOORS);
}

void Lift::AttemptInitalSave() { gGamePod.AttemptSave(); }

void Lift::UpdateButtonLightVFX() {
    mNextLightTimer.Update();
    if (!mNextLightTimer.TimedOut()) {
        return;
    }
    // A light without an entity or effect is skipped, but the index and timer still advance, so it
    // leaves a gap in the rhythm. A full round is ten waits of 0.4 s and one of 1.0 s, 5 s in all.
    if (Hybrid* light = mButtonLights[mCurrentLightIndex].GetpHybrid()) {
        if (auto* effect = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(light, PluginBrisa::kKind))) {
            effect->TurnOn();
        }
    }
    ++mCurrentLightIndex;
    if (mCurrentLightIndex < kButtonLights) {
        mNextLightTimer.CountDownSeconds(kLightSeconds);
    } else {
        mCurrentLightIndex = 0;
        mNextLightTimer.CountDownSeconds(kLightCycleSeconds);
    }
}

void Lift::SignInResult(Lift* lift, SignInFlowChoice choice) {
    if (choice == SIGNINFLOWCHOICE_GAMESHOW) {
        lift->SetState(e_FLOW_TO_GAMESHOW);
    } else if (choice == SIGNINFLOWCHOICE_DPR) {
        // Going to the outro now would drop out of the running reload. The wish is stored instead,
        // and e_RELOAD_DPR_LOADING acts on it when the hub is back.
        if (lift->mState == e_RELOAD_DPR_CLOSE_DOORS || lift->mState == e_RELOAD_DPR_LOADING) {
            lift->mRequestOutro = true;
        } else {
            lift->SetState(e_OUTRO);
        }
    }
}

void Lift::JustPlayHandOver(Lift* lift, const JustPlayResultArgs& args) {
    // The callback stays registered after the sign-in has moved on, so a hand-over arriving in
    // another state is dropped here.
    if (lift->mState != e_GAME_SIGN_IN) {
        return;
    }
    // A null controller list forces the count to zero, so the list is not read.
    SignInLetterGuests(args.activeControllers == nullptr ? 0u : args.playerCount, args.activeControllers);
    GUIScreen* screen = lift->mSignInFlow.m_Screen;
    screen->Clear();
    // The state is still e_GAME_SIGN_IN here, so this choice leads directly to e_OUTRO.
    SignInResult(lift, SIGNINFLOWCHOICE_DPR);
}

void Lift::GameShowCancelledCallback(Lift* lift) {
    if (lift->mState == e_WAIT_FOR_GAMESHOW) {
        // Makes the next sign-in open on the player summary. It is used once and cleared as soon
        // as that sign-in has begun.
        lift->mbSignInStraightToPlayerSummary = true;
        lift->mGoingToGameshow = false;
        lift->SetState(e_START_GAME_SIGN_IN);
    }
}

// Runs the case of one state per call, so a state set here does its work on the next call. The
// timers are updated first, so the cases see current values.
bool Lift::Update() {
    mTimer.Update();
    UpdateButtonLightVFX();
    switch (mState) {
        case e_NONE:
            return true;
        case e_PROFILE_SIGN_IN:
            // The main player's sign-in runs the storage boot-up check; the lift waits for it.
            if (!CameraBusy() && gQuorvaneProfileManager.UpdateSignIn()) {
                // With the flag set, no intro is due after this sign-in. Otherwise the intro
                // follows, and FinishedIntro then skips the profile sign-in.
                SetState(mSignInOnEnterLift ? e_START_GAME_SIGN_IN : e_LOAD_INTRO);
            }
            break;
        case e_LOAD_INTRO:
            if (Morwel::Framework::CommandLine::GetSingleton().FindOption("nobootupflow")) {
                FinishedIntro();
                ShowLift(false);
            } else {
                gStreamManager.Load(StreamManager::eDPR, kIntroStream, 0, nullptr);
                SetState(e_LOADING_INTRO);
            }
            break;
        case e_LOADING_INTRO:
            if (gStreamManager.IsLoaded(StreamManager::eDPR, kIntroStream, 0)) {
                // Set before the check below, which can then count the stream as loaded.
                gQuorvaneGames.m_BootUpFlow.m_IntroStreamLoaded = true;
                // The intro stream may be the boot-up flow's last prerequisite for its movies.
                gQuorvaneGames.m_BootUpFlow.CheckZephQuorvaneLegalPrerequisites();
                SetState(e_INTRO);
            }
            break;
        case e_START_GAME_SIGN_IN:
            if (!CameraBusy()) {
                CloseDoors(true);
                SetState(e_GAME_SIGN_IN_CLOSE_DOORS);
            }
            break;
        case e_GAME_SIGN_IN_CLOSE_DOORS:
            // Both tests are needed: one covers doors still moving, the other doors standing open.
            if (AreDoorsTransitioning() || AreDoorsOpen()) {
                break;
            }
            // With a memory card in use, the sign-in also waits for the boot-up check to finish.
            // Without one there is nothing to wait for.
            if (gQuorvaneProfileManager.IsMemcardEnabled() &&
                (gQuorvaneProfileManager.mFlags & cQuorvaneProfileManager::kFlagBootupDone) == 0) {
                break;
            }
            if (GameRunning()) {
                BeginGUIPointerControl();
                mSignInFlow.Begin(GUIScreenStack::m_Screen, MakeCallback(&Lift::SignInResult, this), mChangePlayersOnly,
                                  mbSignInStraightToPlayerSummary);
                cFeJustPlay::s_HandOver = MakeCallback(&Lift::JustPlayHandOver, this);
                mbSignInStraightToPlayerSummary = false;
                FE::gWiiHomeMenuController.mBanned = false;
                FE::gWiiHomeMenuController.m_DoNotDisplayBannedIconDuringManualBan = false;
                SetState(e_GAME_SIGN_IN);
            }
            break;
        case e_RELOAD_DPR_CLOSE_DOORS:
            // Doors caught while opening first finish, then close on a later step, and only when
            // they are shut does the load begin, out of the player's sight.
            if (AreDoorsTransitioning()) {
                break;
            }
            if (AreDoorsOpen()) {
                CloseDoors(true);
                break;
            }
            LoadHub();
            mTimer.CountDownSeconds(kReloadSeconds);
            SetState(e_RELOAD_DPR_LOADING);
            break;
        case e_RELOAD_DPR_LOADING:
            // The timer sets a minimum wait: a load of 0.3 s still holds for the full
            // kReloadSeconds of 1 s, while one of 3 s takes its 3 s.
            if (mTimer.m_State == GameTimer::STATE_STOPPED && HubLoaded()) {
                // Returns to e_GAME_SIGN_IN itself, not to the state before it, so the sign-in
                // flow is not begun a second time.
                SetState(mRequestOutro ? e_OUTRO : e_GAME_SIGN_IN);
            }
            break;
        case e_GAMEPOD_ENUMERATING:
            if (HubLoaded()) {
                SetState(e_EXITING);
                // The doors open at least one step after e_OUTRO initialised the hub, so the room
                // is set up before it comes into view.
                OpenDoors();
                AttemptInitalSave();
                EndGUIPointerControl();
                gQuorvaneGames.FlowToDPRIntro();
            }
            break;
        case e_OUTRO:
            if (HubLoaded()) {
                Snapshot("Room");
                InitHub();
                SetState(e_GAMEPOD_ENUMERATING);
            }
            break;
        case e_FLOW_TO_GAMESHOW:
            if (HubLoaded()) {
                AttemptInitalSave();
                InitHub();
                gGameSetupFlow.Begin(eGAMESHOW, MakeCallback(&Lift::GameShowCancelledCallback, this));
                mGoingToGameshow = true;
                SetState(e_WAIT_FOR_GAMESHOW);
            }
            break;
        case e_WAIT_FOR_GAMESHOW:
            if (gGameShowManager.IsActive()) {
                EndGUIPointerControl();
                SetState(e_EXITING);
            }
            break;
        case e_EXITING:
            // AttemptInitalSave may have started a save on the way here. The lift does not report
            // itself finished until that save is over.
            if (!gGamePod.IsSaving()) {
                mGoneInToGame = true;
                SetState(e_NONE);
                return true;
            }
            break;
        // States without a case, such as e_INTRO and e_GAME_SIGN_IN, just wait: FinishedIntro or
        // one of the callbacks moves them on.
        default:
            break;
    }
    return false;
}
