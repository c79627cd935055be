/*
 * Steps the game through one state machine: boot-up, the lift, the hub (m_DPR), then loading,
 * running and tearing down a single active game, and back to the hub. SimUpdate advances the hub
 * and one state per call, while RenderUpdate draws either the running game or the hub. A launch
 * merely records m_ActiveGame and its options; the hub state notices them and moves on to loading.
 * Ending works through a stored callback: the request steers the game to its end, teardown removes
 * it, and the callback then decides what follows. Movies run beside all this in a small state
 * machine of their own.
 */
#include "QuorvaneGames.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Brisa/cBrisaModule.h"
#include "Common/PlatformTrace.h"
#include "DPR/AchievementManager.h"
#include "DPR/GamePod.h"
#include "DPR/GameShowManager.h"
#include "DPR/Lift.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "DPR/StatsManager.h"
#include "DPR/ThemeManager.h"
#include "FEngModule/FEng/FEButtonMap.h"
#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Frontend/Flows/ControllerTutorialFlow.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/PopupManager.h"
#include "Frontend/Screens/cFePaused.h"
#include "Frontend/quorvane_screen_implementation/cFeRestarting.h"
#include "GameMapping.h"
#include "Jukebox/Jukebox.h"
#include "Krumple/KRP.h"
#include "Games/Glimsy/GlimsyCard.h"
#include "Games/Quadrel/Quadrel.h"
#include "Krumple/KRPAssetHandlers.h"
#include "Krumple/KRPCustomiseManager.h"
#include "NGC/RenderRegion.h"
#include "Profile/QuorvaneProfileManager.h"
#include "qd_maths/maths_extension.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGameOptions.h"
#include "StreamManager.h"
#include "cRenderFrameWork.h"
#include "TestBed/TestBed.h"
#include "Wii/Pointer.h"
#include "Wii/WiiSystemNotification.h"
#include "Wii/WiimoteSpeaker.h"
#include "environment_manager/EnvironmentManager.h"
#include "framework/core/commandline/CommandLine.h"
#include "input/InputManager.h"
#include "modules/MoviePlayer/MoviePlayerController.h"
#include "plugins/region/PluginTrigger.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "random_number_manager/RandomNumberManager.h"

QuorvaneGames gQuorvaneGames;

namespace {

constexpr u32 kControllers = 4;
constexpr u32 kQuitMapping = 14;       // the input mapping of the quit button
constexpr s32 kPopupFadeMs = 1000;
constexpr u32 kMovieColour = 0x80808080;
constexpr u32 kMovieVolume = 100;
constexpr const char* kMovieLayerGroup = "FE";
constexpr u32 kFadeBlack = 0x80000000;
// Counted without the terminator, so buffers for a guest name need one element more.
constexpr u32 kGuestNameLength = 32;

// Set by KickOffOneShotLoadOfDPR once it has asked for the hub, so that the command-line launches,
// which call it again on each step, request the load a single time.
bool s_DPRLoadKickedOff = false;

// Without a command line the option counts as absent and the value is left as the caller set it,
// so callers start it at nullptr.
bool HasOption(const char* name, const char** value = nullptr) {
    const auto* commandLine = Morwel::Framework::CommandLine::GetSingletonPtr();
    return commandLine != nullptr && commandLine->FindOption(name, value);
}

void ResumePausedSim() {
    Quorvane::PopupManager* popups = Quorvane::PopupManager::GetInstance();
    if (popups != nullptr && popups->IsSimPaused()) {
        popups->UnpauseSim(kPopupFadeMs);
    }
}

// Each pass asks for a game stream to be unloaded and stops as soon as the count no longer drops,
// since what is left is then not a game stream. With three streams of which two belong to games,
// and one going per pass, the count runs 3, 2, 1 and the third pass returns. The starting count
// also bounds the loop.
void UnloadGameStreams() {
    for (s32 count = gStreamManager.GetStreamCount(); count > 0; --count) {
        const s32 before = gStreamManager.GetStreamCount();
        gStreamManager.Unload(StreamManager::eGAME, nullptr, 0);
        if (gStreamManager.GetStreamCount() == before) {
            return;
        }
    }
}

// The mascot animation starts with the callback as its end, or the callback runs at once when it cannot
// play, so the loop never waits on an animation that did not start.
void PlayMascotAnimation(const char* name, void (*done)(QuorvaneGames*), QuorvaneGames* self) {
    if (gKrumple.PlayAnimation(name, true, false)) {
        gKrumple.mAnimationCompleteCallback = MakeCallback(done, self);
    } else {
        done(self);
    }
}

void RemoveAllPlayers() {
    while (gQuorvaneProfileManager.m_PlayerCount > 0) {
        // Players are taken from the end, so the seats still to be removed keep their indices.
        gQuorvaneProfileManager.RemovePlayer(gQuorvaneProfileManager.m_PlayerCount - 1);
    }
}

// Signs a guest in on the next free guest slot and the controller; false when the controller is past
// the fourth or four players are seated.
bool SignInGuest(const char16_t* name, u32 controller) {
    // Tested before a profile is created, so a refused controller or a full table uses up no guest
    // profile.
    if (controller >= kControllers || gQuorvaneProfileManager.m_PlayerCount >= cQuorvaneProfileManager::kMaxPlayers) {
        PlatformTrace("QuorvaneGames - cannot sign in a guest on controller %u\n", controller);
        return false;
    }
    const u32 profile = gQuorvaneProfileManager.CreateGuestProfile(name, 0);
    if (!gQuorvaneProfileManager.AddPlayer(profile)) {
        PlatformTrace("QuorvaneGames - cannot sign in a guest on controller %u\n", controller);
        return false;
    }
    // The player just added sits in the last seat, hence the count minus one.
    gQuorvaneProfileManager.AssignPlayerToController(gQuorvaneProfileManager.m_PlayerCount - 1, controller);
    return true;
}

}  // namespace

// Replaces the seated players with up to four guests named by letter. A null controllers array
// puts each guest on controller 0: with a count of 4, four seats share controller 0 and the notice
// list built below holds that single entry.
void SignInLetterGuests(u32 count, const u32* controllers) {
    static constexpr const char16_t* kNames[kControllers] = {u"A", u"B", u"C", u"D"};
    RemoveAllPlayers();
    for (u32 i = 0; i < count && i < kControllers; ++i) {
        SignInGuest(kNames[i], controllers == nullptr ? 0u : controllers[i]);
    }
    // The controller notices watch the remotes of the players just signed in, each once, so a game is
    // not paused for remotes nobody plays with.
    const cQuorvaneProfileManager& profiles = gQuorvaneProfileManager;
    // With nobody signed in, the earlier notice list is left as it was.
    if (profiles.m_PlayerCount == 0) {
        return;
    }
    FE::WiiSystemNotification& notification = FE::gWiiSystemNotification;
    notification.m_ActiveControllerCount = 0;
    for (u32 seat = 0; seat < profiles.m_PlayerCount && seat < cQuorvaneProfileManager::kMaxPlayers; ++seat) {
        const u32 controller = profiles.m_Player[seat].controller;
        // A controller out of range starts as already listed and is therefore skipped. Together
        // with the duplicate test this limits the list to kControllers entries.
        bool listed = controller >= kControllers;
        for (u32 i = 0; i < notification.m_ActiveControllerCount; ++i) {
            listed = listed || notification.m_ActiveControllers[i] == controller;
        }
        if (!listed) {
            notification.m_ActiveControllers[notification.m_ActiveControllerCount++] = controller;
        }
    }
}

QuorvaneGames::QuorvaneGames() = default;

QuorvaneGames::~QuorvaneGames() = default;

// After this the next KickOffOneShotLoadOfDPR may request the hub load again.
void QuorvaneGames::ResetOneShotLoadForTests() { s_DPRLoadKickedOff = false; }

// The movie fields cleared are those of the global gQuorvaneGames. The movie player is not told to
// stop, and the end callback is dropped without being run.
void QuorvaneGames::ResetMoviesForTests() {
    g_ifSplashMovieIsDone = false;
    g_ifPassFirstTwoMovie = false;
    m_flagbgloop1 = 0;
    gQuorvaneGames.m_MovieState = eMOVIE_IDLE;
    gQuorvaneGames.m_bStopMovie = false;
    gQuorvaneGames.m_MovieCallback = Callback0<>();
    gQuorvaneGames.m_MovieName = nullptr;
}

namespace {

// The HOME-button menu (below this library) pauses the popups, quiets the remotes' speakers and puts the
// remotes' on-screen pointers back to the whole screen through these.
void InstallHomeMenuHooks() {
    FE::gHomeMenuHooks.pausePopups = [](bool pause) {
        if (Quorvane::PopupManager* popups = Quorvane::PopupManager::GetInstance()) {
            if (pause) {
                popups->PauseSim(true, 0);
            } else {
                popups->UnpauseSim(0);
            }
        }
    };
    FE::gHomeMenuHooks.stopSpeakers = [] { gWiimoteSpeaker.StopAllSounds(); };
    FE::gHomeMenuHooks.speakersMenuClosed = [] { gWiimoteSpeaker.OnExitHomeMenu(); };
    FE::gHomeMenuHooks.setDefaultPointerRect = [](s32 remote) { Wii::gPointer.SetDefaultScreenRect(remote); };
}

}  // namespace

int QuorvaneGames::Init() {
    m_ActiveGame = nullptr;
    m_ActiveGameOptions = nullptr;
    m_RestartingScreen = nullptr;
    m_RestartingGame = false;
    m_LeftRightButtonsWereDisabled = false;
    // The first StepState after this requests the Bootup stream, so nothing is loaded from Init
    // itself.
    m_GameState = eINITIALISE;
    Quorvane::PopupManager::Create();
    gControllerTutorialFlow.Init();
    gQuorvaneProfileManager.SetDefaults();
    gStatsManager.Init();
    Wii::gPointer.Init();
    InstallHomeMenuHooks();
    PluginTrigger::SetGameCameraHook(&GetQuorvaneGameCameraHybrid);
    KRPAssetHandler_Init();
    KRPThemeAssetHandler_Init();
    GlimsyDatasetAssetHandler_Init();
    WiimoteAssetHandler_Init();
    m_MovieState = eMOVIE_IDLE;
    return MODULE_DONE;
}

int QuorvaneGames::DeInit() {
    Wii::gPointer.Shutdown();
    Quorvane::PopupManager::Destroy();
    gStatsManager.DeInit();
    gAudioInterface.DeInitialise();
    KRPAssetHandler_DeInit();
    WiimoteAssetHandler_DeInit();
    KRPThemeAssetHandler_DeInit();
    GlimsyDatasetAssetHandler_DeInit();
    return MODULE_DONE;
}

// The order matters: the hub is updated before the state step, and the movie is polled after it,
// so a movie requested during the step is already looked at in the same update. The GUI receives
// the controllers' input last.
int QuorvaneGames::SimUpdate(const cTime& time) {
    m_DPR.SimUpdate(time);
    gStatsManager.SimUpdate(time);
    StepState(time);
    QuorvaneGameBase::GetCamera().SimUpdate();
    if (m_MovieState != eMOVIE_IDLE) {
        UpdateMovie();
    }
    for (u32 controller = 0; controller < kControllers; ++controller) {
        SetGUIGameInput(controller, InputManager::mQuorvaneStruct[controller]);
        // A device type of 0 stands for no controller connected.
        SetGUIControllerConnected(controller, InputManager::PlayerDeviceType(static_cast<u8>(controller)) != 0);
    }
    return MODULE_DONE;
}

int QuorvaneGames::RenderUpdate(sRenderScene& scene, const cTime& time) {
    RenderRegionManager::SetActiveRenderRegion(scene.mRegionHandle);
    // The hub is drawn while no game is active. Between a launch and eUPDATE, and again during
    // eDEINIT, a game exists but is not ready to draw, so neither branch draws anything.
    if (m_ActiveGame != nullptr) {
        if (m_GameState == eUPDATE) {
            m_ActiveGame->RenderUpdate(scene, time);
        }
    } else {
        m_DPR.RenderUpdate(scene, time);
    }
    return MODULE_DONE;
}

// Handles one state per call; a state set here is acted on at the next update. eNONE, eBOOTUP and
// eCALLBACK do nothing, because a callback or other code has to move the machine on from them.
void QuorvaneGames::StepState(const cTime& time) {
    switch (m_GameState) {
        case eINITIALISE:
            gStreamManager.Load(StreamManager::eDPR, "Bootup", 0, nullptr);
            m_GameState = eLOADING_BOOTUP;
            break;
        case eLOADING_BOOTUP:
            if (gStreamManager.IsLoaded(StreamManager::eDPR, "Bootup", 0)) {
                m_BootUpFlow.AutoDetectLanguage();
                m_GameState = eSTART_BOOTUP_FLOW;
            }
            break;
        case eSTART_BOOTUP_FLOW:
            // Set before the flow begins, so that a state change made by the flow itself would not
            // be overwritten.
            m_GameState = eBOOTUP;
            FlowToBootUp();
            break;
        case eLOADING_GLOBAL:
            UpdateLoadingGlobal();
            break;
        case eLIFT:
            UpdateLift();
            break;
        case eDPR:
            CheckQuitCommand();
            // LaunchGame does not change the state; this test is what turns a recorded game into a
            // load.
            if (m_ActiveGame != nullptr) {
                m_GameState = eLOADGAME;
            }
            break;
        case eLOADGAME:
            LoadGame(time);
            break;
        case eLOADING:
            FinishLoading();
            break;
        case eUPDATE:
            UpdateGame(time);
            break;
        case eDEINIT:
            TearDown();
            break;
        case eNONE:
        case eBOOTUP:
        case eCALLBACK:
        default:
            break;
    }
}

// Waits until the Wii streams are loaded and the flow controller reports the chapter of the level
// "Global" as loaded, then does the one-time setup and goes either to a command-line launch or to
// the lift.
void QuorvaneGames::UpdateLoadingGlobal() {
    const GameFlowStateController* flow = GameFlowStateController::GetInstance();
    const char* level = flow != nullptr ? flow->m_LoadLevelState.m_LevelName : nullptr;
    if (!gStreamManager.IsLoaded(StreamManager::eWII, nullptr, 0) || flow == nullptr ||
        !flow->m_LoadLevelState.m_IsChapterLoaded || level == nullptr || std::strcmp(level, "Global") != 0) {
        return;
    }
    // The flag is needed because a command-line launch keeps the machine in this state over
    // several steps while the hub loads, and the setup must not be repeated on each of them.
    if (!m_HaveDonePostGlobalStreamLoadSetup) {
        m_HaveDonePostGlobalStreamLoadSetup = true;
        m_BootUpFlow.GlobalStreamLoadCompleted();
        if (EnvironmentManager* environment = EnvironmentManager::GetInstance()) {
            environment->FadeToColour(0.0f, kFadeBlack);
        }
        gAudioInterface.Initialise();
        m_DPR.SetupCamera();
        gAchievementManager.Init();
    }
    // True also means "asked for but not ready yet", so the lift is not entered while such a
    // launch is pending.
    if (TryCommandLineLaunch()) {
        return;
    }
    ResetOtherPlayersSignInCallbacks();
    gLift.Enter(true, false, false);
    m_GameState = eLIFT;
    // -1 means that no theme change is waiting; see ChangeToPendingTheme.
    m_PendingTheme = -1;
}

// A launch asked for on the command line waits for the hub, so it is tried again on every step until
// the hub has loaded; true when one was asked for.
bool QuorvaneGames::TryCommandLineLaunch() {
    const char* game = nullptr;
    if (HasOption("game", &game) && game != nullptr) {
        CommandLine_LaunchGame(game);
        return true;
    }
    if (HasOption("HSM")) {
        CommandLine_LaunchHSM();
        return true;
    }
    if (HasOption("gameshow") || HasOption("gameshow_podium")) {
        CommandLine_LaunchGameShow();
        return true;
    }
    return false;
}

// Gives an empty sign-in callback to the controller of each seated player except the active one,
// whose callback stays in place.
void QuorvaneGames::ResetOtherPlayersSignInCallbacks() {
    const u32 active = InputManager::GetActiveControllerIndex();
    for (u32 i = 0; i < gQuorvaneProfileManager.m_PlayerCount; ++i) {
        const u32 controller = gQuorvaneProfileManager.m_Player[i].controller;
        if (controller != active) {
            SetGUIUserSignInStateCallback(controller, Callback1<bool>());
        }
    }
}

// A hub without a state has to be changed into the game pod state; one that already has a state
// just gets its pod activated again.
void QuorvaneGames::ReturnToGamePod() {
    if (m_DPR.m_State == DPR::e_NONE) {
        m_DPR.ChangeState(DPR::e_GAME_POD);
    } else {
        gGamePod.Activate();
    }
}

void QuorvaneGames::UpdateLift() {
    const EnvironmentManager* environment = EnvironmentManager::GetInstance();
    // The fade is tested first, so the lift does not advance while the screen is still fading.
    if ((environment != nullptr && environment->IsFadeTransitioning()) || !gLift.Update()) {
        return;
    }
    // On the way to a game show the pod, its idle animations and the pending theme are all left
    // alone; just the state changes.
    if (gLift.mGoingToGameshow) {
        m_GameState = eDPR;
        return;
    }
    ReturnToGamePod();
    EnterDPR();
    ChangeToPendingTheme();
    Wii::gPointer.TurnOffAllPointers();
}

// Runs once per launch, since each path through it leaves eLOADGAME. It prepares streams, random
// seed, pointer and audio, initialises the game, and then picks the way to eLOADING: directly for
// show rounds, high-score rounds and command-line launches, or through the mascot's two animations
// for a game picked in the pod.
void QuorvaneGames::LoadGame(const cTime& time) {
    QuorvaneGameBase* game = m_ActiveGame;
    QuorvaneGameOptions* options = m_ActiveGameOptions;
    const u32 controller = InputManager::GetActiveControllerIndex();
    // Must precede Init, so the game can already see whether it is online.
    game->m_bIsOnline = options->online;
    const bool gameShow = gGameShowManager.IsActive();
    const bool highScoreMode = gSinglePlayerGamesManager.IsActive();
    // Rounds of a show or high-score run request no game stream here.
    if (!gameShow && !highScoreMode) {
        const char* name = game->GetGameName();
        if (name != nullptr && name[0] != '\0') {
            gStreamManager.Load(StreamManager::eGAME, name, 0, nullptr);
        } else {
            gStreamManager.Unload(StreamManager::eGAME, nullptr, 0);
            Wii::gPointer.SetActivePointer(controller);
        }
    }
    // Online games share a seed set by the session; local ones take the launch time, so equal clocks
    // give equal games. A round of a show or of a high-score run goes on with the stream its run seeded
    // at launch, so a preset seed repeats the whole run.
    if (!options->online && !gameShow && !highScoreMode) {
        if (RandomNumberManager* random = RandomNumberManager::GetInstance()) {
            random->SetCriticalSeed(time.Milliseconds());
        }
    }
    // The active controller index can lie outside the pointer table, so it is checked before
    // indexing.
    if (controller < kControllers) {
        Wii::gPointer.mData[controller].active = false;
        Wii::gPointer.mData[controller].brisaEffectActive = false;
    }
    // The game's own samples come first; the branches below add those of the show or of the
    // tutorial to them.
    gAudioInterface.Reset(game->GetAudioSamples());
    game->Init(*options);

    if (gameShow) {
        gAudioInterface.AddSamples(GameShowCommon::AUDIO_SAMPLES);
        m_GameState = eLOADING;
        m_DPR.PlayCameraAnimation("game_show_info_screen_to_game_cam", true);
    } else if (highScoreMode) {
        m_GameState = eLOADING;
    } else {
        gAudioInterface.AddSamples(cFeGameTutorial::GetGameAudioSamples(game->GetQuorvaneGame()));
        if (HasOption("game")) {
            m_GameState = eLOADING;
            QuorvaneGameBase::GetCamera().ChangeCamera("Camera_Tutorials", 2.0f);
        } else {
            // Set before the animation starts: if neither mascot animation can play, both
            // callbacks run inside the next call and leave eLOADING behind, which a later
            // assignment would overwrite, and the load would then never finish.
            m_GameState = eCALLBACK;
            PlayMascotAnimation("gs_krp_select_game_01", &GameSelectAnimationComplete, this);
            gGamePod.PlayBoxSelectAnimation(static_cast<u32>(gGamePod.GetSelectedPod()));
        }
    }
}

// First link of the chain after a game is picked: it starts the exit animation, whose own end
// moves the machine to eLOADING.
void QuorvaneGames::GameSelectAnimationComplete(QuorvaneGames* self) {
    self->m_GameState = eCALLBACK;
    PlayMascotAnimation("gs_krp_exit_01", &GameSelectExitAnimationComplete, self);
}

void QuorvaneGames::GameSelectExitAnimationComplete(QuorvaneGames* self) {
    self->m_GameState = eLOADING;
    gKrumple.SetOn(false);
    // eSURJO is left out because FinishLoading plays this same camera animation for it, once the
    // game is ready.
    if (self->m_ActiveGame != nullptr && self->m_ActiveGame->GetQuorvaneGame() != eSURJO) {
        self->m_DPR.PlayCameraAnimation("fe_gsw_gpt_cam_02", true);
    }
}

// Polled on each step in eLOADING until the hub reports ready. It then finishes the game's setup,
// starts play and the in-game flow, and clears away what a restart put on screen.
void QuorvaneGames::FinishLoading() {
    if (!m_DPR.ReadyToPlay()) {
        return;
    }
    m_ActiveGame->PostLoadInit();
    if (!m_DPR.IsStateGameshow() && !m_RestartingGame && m_ActiveGame->GetQuorvaneGame() == eSURJO) {
        m_DPR.PlayCameraAnimation("fe_gsw_gpt_cam_02", true);
    } else {
        m_DPR.DisableCamera();
    }
    m_GameState = eUPDATE;
    // The list is rebuilt from the seats before Begin, so the flow starts with the players of this
    // game and not those of the last one.
    gInGameFlow.m_ActiveControllerCount = 0;
    for (u32 i = 0; i < gQuorvaneProfileManager.m_PlayerCount && i < kControllers; ++i) {
        gInGameFlow.m_ActiveControllers[gInGameFlow.m_ActiveControllerCount++] = gQuorvaneProfileManager.m_Player[i].controller;
    }
    gInGameFlow.Begin();
    // Undoes what RestartGame did: the camera it switched off becomes active again, and the
    // restarting screen is sent its outro message.
    if (m_RestartingGame) {
        QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
        camera.ForceEndAnim(true);
        camera.mActive = true;
        FEngine* engine = gFEngManager.GetFEngine();
        if (m_RestartingScreen != nullptr && m_RestartingScreen->GetPackage() != nullptr && engine != nullptr) {
            engine->QueueMessage(FEMSG_Outro, nullptr, m_RestartingScreen->GetPackage(), FETargetCode(FETARGET_Package), 0);
            // The queue is processed at once so that the outro message is handled before the
            // current screen is cleared below.
            engine->ProcessMessageQueue();
        }
        if (GUIScreen* screen = GetCurrentGUIScreen()) {
            screen->Clear();
        }
    }
    // Cleared after the tests above have used it; left set, it would make the next end of the game
    // relaunch it.
    m_RestartingGame = false;
    // An end asked for while the game was loading is honoured now that it runs.
    if (!m_EndGameCompleteCallback.IsNull() && m_GameState == eUPDATE) {
        QuitRunningGame();
    }
}

// The game's SimUpdate returns true while it plays on. On false the in-game flow is closed and the
// state goes to eDEINIT; a game that ended by itself has no callback yet and gets the one that
// returns to the hub.
void QuorvaneGames::UpdateGame(const cTime& time) {
    if (m_ActiveGame->SimUpdate(time)) {
        CheckQuitCommand();
    } else {
        if (!m_RestartingGame) {
            ResetOtherPlayersSignInCallbacks();
        }
        if (gInGameFlow.m_Running) {
            gInGameFlow.End();
        }
        if (m_EndGameCompleteCallback.IsNull()) {
            m_EndGameCompleteCallback = MakeCallback(&EndGameEnterDPR, this);
        }
        m_GameState = eDEINIT;
    }
    gInGameFlow.Update();
}

// The camera may be halfway when going back to the customise screen but must have arrived
// otherwise: at 0.6 of the transition the first case passes and the second still waits. A save in
// progress holds up both.
bool QuorvaneGames::TearDownMayStart() const {
    const QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    const bool cameraDone = m_DPR.m_returnToKRPCustomise ? camera.GetAmountOfTransitionPlayed() > 0.5f
                                                         : camera.GetAmountOfTransitionPlayed() >= 1.0f;
    return cameraDone && !gGamePod.IsSaving();
}

// Called on each step in eDEINIT until it may start. It then removes the game and its streams and
// either launches the same game again or goes back to the hub and runs the stored callback.
void QuorvaneGames::TearDown() {
    // A restart relaunches at once, without waiting for the camera or a save.
    if (!m_RestartingGame && !TearDownMayStart()) {
        return;
    }
    gAchievementManager.ClearRewards(false);
    gAudioInterface.Reset(m_DPR.GetAudioSamples());

    // Read while the game still exists, because a restart needs it after the object is gone.
    const QuorvaneGame id = m_ActiveGame->GetQuorvaneGame();
    m_ActiveGame->DeInit();
    delete m_ActiveGame;
    // Has to be null before the relaunch below, as LaunchGame refuses to start while a game is
    // active. It also lets RenderUpdate draw the hub again.
    m_ActiveGame = nullptr;
    Wii::gPointer.SetDefaultScreenRect(-1);
    m_ActiveGameOptions = nullptr;
    m_DPR.ForceCloseTableAnim();
    UnloadGameStreams();

    if (m_RestartingGame) {
        // Null options make LaunchGame take the catalogue's options for this game.
        LaunchGame(id, nullptr);
        // RestartGame stored a callback to end the old game. If it stayed, FinishLoading would
        // take it for a request to end the new one.
        m_EndGameCompleteCallback = Callback0<>();
        if (m_ActiveGame != nullptr) {
            m_GameState = eLOADGAME;
            return;
        }
        // The catalogue could not make the game again: back to the hub rather than launching nothing.
        m_RestartingGame = false;
        DestroyRestartingScreen();
        ReturnToGamePod();
        EnterDPR();
        return;
    }

    Wii::gPointer.SetActivePointer(InputManager::GetActiveControllerIndex());
    // During a show the music and the pod are not touched; the callback decides what comes next.
    if (!m_DPR.IsStateGameshow()) {
        QuorvaneMusic::gJukebox.PlayDPRPlaylist(false);
        if (m_DPR.m_returnToKRPCustomise) {
            QuorvaneGameBase::GetCamera().mActive = true;
            gKRPCustomiseManager.Preload();
            gGamePod.FlowToKRPCustomisation(true);
        } else {
            ReturnToGamePod();
        }
    }
    // Set before the callback runs, because the callback usually chooses the next state:
    // EndGameEnterDPR, for one, sets eDPR.
    m_GameState = eCALLBACK;
    // Cleared before the call, so that an end asked for by the callback itself is kept.
    const Callback0<> done = m_EndGameCompleteCallback;
    m_EndGameCompleteCallback = Callback0<>();
    done();
}

// The table is indexed by the enum value, so a state added to or moved within GameState needs the
// same change here. Values outside the table give "eUNKNOWN".
const char* QuorvaneGames::GetStateName(GameState state) {
    static constexpr const char* kNames[] = {"eNONE",    "eINITIALISE", "eLOADING_BOOTUP", "eSTART_BOOTUP_FLOW", "eBOOTUP",
                                             "eLOADING_GLOBAL", "eLIFT", "eLOADGAME", "eDPR", "eLOADING",
                                             "eUPDATE", "eCALLBACK", "eDEINIT"};
    return state >= 0 && static_cast<u32>(state) < std::size(kNames) ? kNames[state] : "eUNKNOWN";
}

// Records the game and its options without initialising anything; LoadGame does that from a later
// step. On failure m_ActiveGame stays null, which is how TearDown learns that a restart did not
// work.
void QuorvaneGames::LaunchGame(QuorvaneGame game, QuorvaneGameOptions* options) {
    if (m_ActiveGame != nullptr) {
        PlatformTrace("QuorvaneGames::LaunchGame - %s is still active, %d not launched\n", m_ActiveGame->GetGameName(),
                      static_cast<int>(game));
        return;
    }
    QuorvaneGameBase* created = GameMapping::AllocateGame(game);
    if (options == nullptr) {
        options = GameMapping::GetGameOptions(game);
    }
    if (created == nullptr || options == nullptr) {
        PlatformTrace("QuorvaneGames::LaunchGame - game %d has no game class\n", static_cast<int>(game));
        // Covers a game that was created but has no options; if the creation itself failed,
        // deleting null does nothing.
        delete created;
        return;
    }
    // This also resets options passed in by the caller, so the flag has to be set after the
    // launch, and before LoadGame reads it, to take effect.
    options->online = false;
    m_ActiveGameOptions = options;
    m_ActiveGame = created;
}

void QuorvaneGames::PreLoadGameStream(QuorvaneGame game) {
    // The catalogue names each game's stream; games without a row or a name have none.
    // The connect game's layout files need their handler before its stream loads.
    if (game == eQUADREL) {
        Quadrel::InitAssetManager();
    }
    const char* name = GameMapping::GetGameName(game);
    // The options are tested too, because ids without a catalogue record still have a name,
    // "INVALID", which would otherwise be requested as a stream.
    if (GameMapping::GetGameOptions(game) != nullptr && name[0] != '\0') {
        gStreamManager.Load(StreamManager::eGAME, name, 0, nullptr);
    }
}

// Does not stop the game at once. It switches the game to its high-score state, marked as reached
// by quitting, and the game ends when its SimUpdate later returns false. A game that is already in
// its outro, or has no state yet, is left as it is.
void QuorvaneGames::QuitRunningGame() {
    gInGameFlow.End();
    QuorvaneGameBase* game = m_ActiveGame;
    if (game != nullptr && game->m_CurrentBaseState != nullptr && game->m_CurrentBaseState != game->GetStateOutro()) {
        game->m_DisplayHighscoreState.m_cameFromQuitGame = true;
        game->SetBaseState(&game->m_DisplayHighscoreState);
    }
    // A pause left on by a popup is lifted so the simulation can run on to the game's end.
    ResumePausedSim();
}

// The callback is stored in whatever state the machine is. Outside eUPDATE nothing else happens
// here, and FinishLoading acts on it when a loading game starts to run.
void QuorvaneGames::EndGame(const Callback0<>& callback) {
    m_EndGameCompleteCallback = callback;
    if (m_GameState == eUPDATE) {
        QuitRunningGame();
    }
}

// May be called repeatedly, as it returns when no screen is held: RestartGame, the screen's
// finished callback and TearDown all use it.
void QuorvaneGames::DestroyRestartingScreen() {
    if (m_RestartingScreen == nullptr) {
        return;
    }
    // Fetched first, since it cannot be read from the screen after the destructor; the package
    // itself is unloaded last.
    FEPackage* package = m_RestartingScreen->GetPackage();
    // The screen's memory goes back through FEngFree, so the destructor is called by hand instead
    // of using delete.
    m_RestartingScreen->~cFeRestarting();
    FEngFree(m_RestartingScreen);
    m_RestartingScreen = nullptr;
    gFEngManager.UnloadPackage(package);
}

// For a running game this starts the usual end: the game moves to its high-score state, UpdateGame
// sets eDEINIT, and TearDown sees m_RestartingGame and launches the same id again instead of
// running the callback.
void QuorvaneGames::RestartGame() {
    m_RestartingGame = true;
    QuorvaneGameBase::GetCamera().mActive = false;
    m_EndGameCompleteCallback = MakeCallback(&EndGameEnterDPR, this);
    if (m_GameState == eUPDATE) {
        QuitRunningGame();
    }
    DestroyRestartingScreen();
    m_RestartingScreen = PushGUIPackage(PackageIdentifier<cFeRestarting>("Restarting.fng"), 0, false, 0);
    // If the screen could not be pushed, the restart goes on without it.
    if (m_RestartingScreen != nullptr) {
        m_RestartingScreen->mCallback = MakeCallback(&RestartingScreenFinishedCallback, this);
    }
}

void QuorvaneGames::RestartingScreenFinishedCallback(QuorvaneGames* self) { self->DestroyRestartingScreen(); }

// Picks what follows the end: the high-score manager's quit, the game show's quit, or the hub. In
// a show with the state at eDPR no game is running, so the quit function is called directly;
// otherwise it is handed to EndGame and runs after the teardown.
void QuorvaneGames::QuitGame() {
    if (m_DPR.IsStateGameshow()) {
        if (gSinglePlayerGamesManager.IsActive()) {
            gSinglePlayerGamesManager.mStartedToQuit = true;
            if (m_GameState == eDPR) {
                SinglePlayerGamesManager::QuitGame(&gSinglePlayerGamesManager);
            } else {
                // A quit overrides a pending restart, which would otherwise make TearDown relaunch
                // the game.
                m_RestartingGame = false;
                EndGame(MakeCallback(&SinglePlayerGamesManager::QuitGame, &gSinglePlayerGamesManager));
            }
        } else if (m_GameState == eDPR) {
            GameShowManager::QuitGameShow(&gGameShowManager);
        } else {
            m_RestartingGame = false;
            EndGame(MakeCallback(&GameShowManager::QuitGameShow, &gGameShowManager));
        }
        return;
    }
    m_RestartingGame = false;
    EndGame(MakeCallback(&EndGameEnterDPR, this));
}

void QuorvaneGames::EnterDPR() {
    m_GameState = eDPR;
    gKrumple.SetIdleAnimations(gGamePodIdleAnimations);
}

void QuorvaneGames::EndGameEnterDPR(QuorvaneGames* self) { self->EnterDPR(); }

// Opens the quit question when the active controller presses the quit button, but not while the
// in-game flow is stopped, the pause menu is open or the HOME menu is up.
void QuorvaneGames::CheckQuitCommand() {
    if (!gInGameFlow.m_Running || gInGameFlow.m_PausedFlow.IsOpen() || FE::gWiiHomeMenuController.GetState() > FE::WiiHomeMenuController::eState_Inactive) {
        return;
    }
    const u32 controller = InputManager::GetActiveControllerIndex();
    if (controller >= kControllers) {
        return;
    }
    const sQuorvaneGameInput& input = InputManager::mQuorvaneStruct[controller];
    if (!input.aButtons[aInputMappings[kQuitMapping]].Pressed()) {
        return;
    }
    ShowEndGameConfirmation(MakeCallback(&EndGameResult, this));
}

// The menu reports a GenericChoice while callers expect a GenericMenuChoice, so the answer passes
// through here; the cast relies on both enums using the same values.
void QuorvaneGames::ConfirmationChoice(QuorvaneGames* self, GenericChoice choice) {
    self->m_ConfirmationCallback(static_cast<GenericMenuChoice>(choice));
}

// Pauses the simulation, closes the in-game flow and shows the yes/no menu. EndGameResult must
// undo the changes made here, so a new step in one needs its counterpart in the other.
void QuorvaneGames::ShowEndGameConfirmation(const Callback1<GenericMenuChoice>& callback) {
    Quorvane::PopupManager* popups = Quorvane::PopupManager::GetInstance();
    if (popups != nullptr) {
        popups->PauseSim(true, kPopupFadeMs);
    }
    gInGameFlow.End();
    GUIScreen* screen = GetCurrentGUIScreen();
    cFeAreYouSure* menu = screen->SetPackage(PackageIdentifier<cFeAreYouSure>("MenuTemplate.fng"), GetGUIActiveControlMask(),
                                             GetGUIIsErrorScreenMode());
    if (menu == nullptr) {
        // No room for the question: play goes on as if it had been declined.
        PlatformTrace("QuorvaneGames::ShowEndGameConfirmation - no room for the quit question\n");
        screen->m_Package = nullptr;
        if (popups != nullptr) {
            popups->UnpauseSim(kPopupFadeMs);
        }
        gInGameFlow.Begin();
        return;
    }
    menu->SetBackground(PackageIdentifier<cFeGenericMessageBackCard>("BackCard.fng"));
    menu->SetTitleText(GUIStringId("$QuitGameTitle"));
    m_ConfirmationCallback = callback;
    menu->m_Callback.callback = MakeCallback(&ConfirmationChoice, this);
    BeginGUIPointerControl();
    cBrisaModule::mSingleton.mIsModuleDisabled = true;
    // The old setting is saved rather than assumed, so that EndGameResult restores a block which
    // was already on.
    m_LeftRightButtonsWereDisabled = FEButtonMap::s_DisableLeftRightMovement;
    FEButtonMap::s_DisableLeftRightMovement = true;
}

void QuorvaneGames::EndGameResult(QuorvaneGames* self, GenericMenuChoice choice) {
    FEButtonMap::s_DisableLeftRightMovement = self->m_LeftRightButtonsWereDisabled;
    if (Quorvane::PopupManager* popups = Quorvane::PopupManager::GetInstance()) {
        popups->UnpauseSim(kPopupFadeMs);
    }
    if (GUIScreen* screen = GetCurrentGUIScreen()) {
        screen->Clear();
    }
    // On yes QuitGame takes over and the in-game flow stays closed; on no the flow is started
    // again and play continues.
    if (choice == GENERICMENUCHOICE_YES) {
        self->QuitGame();
    } else {
        EndGUIPointerControl();
        gInGameFlow.Begin();
    }
    cBrisaModule::mSingleton.mIsModuleDisabled = false;
}

// A flow that is already running is not begun a second time.
void QuorvaneGames::FlowToBootUp() {
    if (m_BootUpFlow.m_isRunning) {
        return;
    }
    GUIScreen* screen = GetCurrentGUIScreen();
    screen->Clear();
    m_BootUpFlow.Begin(*screen, MakeCallback(&BootUpResult, this));
}

void QuorvaneGames::BootUpResult(QuorvaneGames*) { gLift.FinishedIntro(); }

// Puts the mascot on stage and plays its entrance with a matching camera move. The first call uses
// the 01 pair and sets the flag; later calls use gs_krp_enter_02 with cam_10.
void QuorvaneGames::FlowToDPRIntro() {
    gKrumple.SetModel("Krumple_gamepod");
    gKrumple.SetOn(true);
    gKrumple.SetPositionWithCut(MatrixIdentity);
    gKrumple.SetIdleAnimations(gGamePodIdleAnimations);
    if (!m_HavePlayedLongIntroSequence) {
        gKrumple.PlayAnimation("gs_krp_enter_01", false, false);
        m_DPR.PlayCameraAnimation("fe_lift_gsw_cam_01", false);
        m_HavePlayedLongIntroSequence = true;
    } else {
        gKrumple.PlayAnimation("gs_krp_enter_02", false, false);
        m_DPR.PlayCameraAnimation("fe_lift_gsw_cam_10", false);
    }
}

// If some hub stream is already loading, the flag stays false and the next call tries again; once
// the load is requested, further calls do nothing.
void QuorvaneGames::KickOffOneShotLoadOfDPR() {
    if (!s_DPRLoadKickedOff && !gStreamManager.IsLoading(StreamManager::eDPR, nullptr, 0)) {
        s_DPRLoadKickedOff = true;
        m_DPR.Load();
    }
}

// Goes straight to the hub state without the lift ride; the hub must have finished loading, which
// the callers check first.
void QuorvaneGames::DoQuickStartOfDPR() {
    gLift.ShowLift(false);
    m_DPR.Init();
    EnterDPR();
}

// Returns false while the hub is loading and is then called again on the next step. Once ready it
// matches the name without regard to case, signs in the local players named by the options, and
// launches.
bool QuorvaneGames::CommandLine_LaunchGame(const char* name) {
    KickOffOneShotLoadOfDPR();
    if (!m_DPR.IsLoaded()) {
        return false;
    }
    DoQuickStartOfDPR();
    // Ids without a catalogue record (the game show, the hub) are named "INVALID" and have no options:
    // only a catalogued game matches, any other name is the test bed's.
    QuorvaneGame game = eINVALID;
    QuorvaneGameOptions* options = nullptr;
    // The search ends at the first match that has options. A match without options does not stop
    // it.
    for (s32 id = 0; id < eNUM_QUORVANE_GAMES && options == nullptr; ++id) {
        if (strcasecmp(GameMapping::GetGameName(static_cast<QuorvaneGame>(id)), name) == 0) {
            game = static_cast<QuorvaneGame>(id);
            options = GameMapping::GetGameOptions(game);
        }
    }
    if (options == nullptr) {
        m_ActiveGame = &gTestBed;
        m_ActiveGameOptions = &gTestBedOptions;
        return true;
    }
    // Read before the seats are looked at, so that player count and types from the file take
    // effect below.
    options->ReadOptionsFile("quorvane_options.ini");
    RemoveAllPlayers();
    FE::gWiiSystemNotification.m_ActiveControllerCount = 0;
    // Only local seats name a controller (type 4 + controller); at most one player per controller.
    const u32 players = options->numLocalPlayers < kControllers ? options->numLocalPlayers : kControllers;
    for (u32 i = 0; i < players; ++i) {
        const u32 type = options->playerTypes[i];
        // The lower bound is tested first because the subtraction is unsigned and would wrap. With
        // the local type at 4, type 6 gives controller 2, while types 3 and 8 are skipped.
        if (type < QuorvaneGameOptions::kLocalPlayerType || type - QuorvaneGameOptions::kLocalPlayerType >= kControllers) {
            PlatformTrace("QuorvaneGames - seat %u is not a local player, no guest signed in\n", i);
            continue;
        }
        const u32 controller = type - QuorvaneGameOptions::kLocalPlayerType;
        char text[kGuestNameLength + 1];
        // Numbered by seat, not by guests signed in: if the first seat is skipped, the second is
        // still "Player2".
        std::snprintf(text, sizeof text, "Player%u", i + 1);
        char16_t guest[kGuestNameLength + 1] = {};
        for (u32 c = 0; c < kGuestNameLength && text[c] != '\0'; ++c) {
            guest[c] = static_cast<char16_t>(text[c]);
        }
        if (SignInGuest(guest, controller)) {
            auto& notification = FE::gWiiSystemNotification;
            notification.m_ActiveControllers[notification.m_ActiveControllerCount++] = controller;
        }
    }
    LaunchGame(game, options);
    return true;
}

// Like the other command-line launches this waits for the hub. The guests are signed in before the
// show is launched, all four on controller 0 because no controllers are passed.
bool QuorvaneGames::CommandLine_LaunchGameShow() {
    KickOffOneShotLoadOfDPR();
    if (!m_DPR.IsLoaded()) {
        return false;
    }
    SignInLetterGuests(kControllers);
    DoQuickStartOfDPR();
    ReturnToGamePod();
    ChangeToPendingTheme();
    gGameShowManager.LaunchGameShow(GameShowManager::DEFAULT_GAMESHOW_OPTIONS);
    return true;
}

// Same order as the game show launch, but with the single guest "A", since a high-score run is for
// one player.
bool QuorvaneGames::CommandLine_LaunchHSM() {
    KickOffOneShotLoadOfDPR();
    if (!m_DPR.IsLoaded()) {
        return false;
    }
    SignInLetterGuests(1);
    DoQuickStartOfDPR();
    ReturnToGamePod();
    ChangeToPendingTheme();
    gSinglePlayerGamesManager.Launch(SinglePlayerGamesManager::DEFAULT_SINGLE_PLAYER_GAME_OPTIONS);
    return true;
}

// Ignored while another movie is requested or playing. Without a movie player the request is still
// recorded, so that UpdateMovie ends it and runs the callback anyone may be waiting for.
void QuorvaneGames::PlayMovie(const char* name) {
    if (m_MovieState != eMOVIE_IDLE) {
        return;
    }
    auto* movies = Morwel::FMV::CMoviePlayerController::GetSingletonPtr();
    if (movies != nullptr) {
        Morwel::FMV::SPlayMovieInfo info(name, kMovieLayerGroup, 0);
        movies->Play(info, nullptr);
        movies->SetColour(kMovieColour);
        movies->SetVolume(kMovieVolume);
    }
    m_MovieName = name;
    m_MovieState = eMOVIE_REQUESTED;
}

// Leaves a mark for UpdateMovie to act on. A movie that is requested but not yet playing is
// unaffected, as UpdateMovie clears the mark in that state.
void QuorvaneGames::StopMovie() {
    if (m_MovieState == eMOVIE_PLAYING) {
        m_bStopMovie = true;
    }
}

// Returns true just on the update in which the movie ends. A request is judged at its first
// update: started, it becomes eMOVIE_PLAYING; otherwise it falls through to the end steps. A
// playing movie ends when finished, when stopped, or when the player is gone.
bool QuorvaneGames::UpdateMovie() {
    auto* movies = Morwel::FMV::CMoviePlayerController::GetSingletonPtr();
    if (m_MovieState == eMOVIE_REQUESTED) {
        m_bStopMovie = false;
        if (movies != nullptr) {
            movies->SetColour(kMovieColour);
            if (movies->IsStarted()) {
                m_MovieState = eMOVIE_PLAYING;
                return false;
            }
        }
        // A movie the player never started ("nofmv", a missing file) has ended all the same, or the
        // request would hold the movie state, and whoever waits on the movie, for ever.
    } else if (m_MovieState != eMOVIE_PLAYING ||
               (movies != nullptr && !movies->IsFinished() && !m_bStopMovie)) {
        return false;
    }
    if (movies != nullptr) {
        movies->Stop();
    }
    m_bStopMovie = false;
    m_MovieState = eMOVIE_IDLE;
    // The state is already idle, so the callback can request the next movie. The copy lets it
    // replace m_MovieCallback while running; the member is not cleared, so it also serves later
    // movies until replaced.
    const Callback0<> done = m_MovieCallback;
    done();
    return true;
}

// Changes the theme just when one is waiting, differs from the current one and is owned. The
// request is dropped in any case, so a refused theme is not tried again later.
void QuorvaneGames::ChangeToPendingTheme() {
    if (m_PendingTheme != -1 && m_PendingTheme != gThemeManager.GetCurrentTheme() && gThemeManager.HaveTheme(m_PendingTheme)) {
        gGamePod.ChangeTheme(m_PendingTheme);
    }
    m_PendingTheme = -1;
}
