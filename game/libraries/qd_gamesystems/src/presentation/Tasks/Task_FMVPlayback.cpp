/*
 * Runs two movie tasks as state machines that advance on Update and return true when finished.
 * Both hold the music, lock the movie zone slots, block the player's input, start the sound and
 * then the picture through MovieServices, poll until the movie stops, undo those steps and
 * activate a menu screen. The narrative task works from a table row whose index
 * StartNamedFMVCutscene must store before the first update; the zone policy gets the same index
 * and requests slots for the row's destination zones. The attract task plays one fixed movie and
 * uses fades to black instead of the policy.
 */
#include "presentation/Tasks/Task_FMVPlayback.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "audio/AudioHelper.h"
#include "environment_manager/EnvironmentManager.h"
#include "framework/toolkits/time/Clocks.h"
#include "input/InputManager.h"
#include "AudioMain.h"
#include "presentation/EventHandler.h"
#include "presentation/Tasks/Task_ChapterLoading.h"
#include "presentation/frontend2D/FMVData.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "Stream/Stream.h"
#include "Stream/StreamQueue.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "plugins/agent_manager/AgentManager.h"
#include "presentation/game_camera_manager/GameCameraManager.h"
#include "streaming/QDZoneManager.h"

namespace Presentation {

namespace {

cTime InGameNow() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME]; }

// Does nothing when the audio main object or its music handler is absent. Both tasks hold in
// eStart and release in eResumeGameState, so a new path out of the state machine must also pass
// through the release or the music stays held.
void HoldMusic(bool hold) {
    if (audio::MusicHandler* music = (gAudioMain != nullptr ? gAudioMain->GetMusicHandler() : nullptr)) {
        hold ? music->HoldAll() : music->UnHoldAll();
    }
}

// Checks pads 0 to 3, so a press on any of the four can skip a movie, not just one from the active
// player.
bool AnyMenuButtonPressed() {
    for (u32 pad = 0; pad < 4; ++pad) {
        if (InputManager::DetectMenuInputButtonPress(pad)) {
            return true;
        }
    }
    return false;
}

bool AsyncStreamsPending() { return SAS::AsyncStreamManager::msSingleton.StreamsPending(); }

// The player's input while a movie plays: ignored, then heeded again; nothing without an active player
// that has an agent.
void IgnorePlayerInput(bool ignore) {
    const HybridRef player = cHybridScriptBase::GetActivePlayer();
    if (auto* agent = static_cast<PluginAgent*>(gHybridManager.GetpPlugin(player.GetpHybrid(), PluginAgent::kKind))) {
        agent->m_IgnoreInput = ignore ? PluginAgent::ALL : PluginAgent::NONE;
    }
}

// Starts the movie; after kMaxStartAttempts refusals it gives up (one trace) as if the movie had
// played. True when the task may go on.
bool StartVideo(const char* movie, bool synchronised, u32& attempts) {
    MovieServices& movies = GetMovieServices();
    // A disabled movie player counts as started, because retrying would not help. The poll state
    // then finds nothing playing and goes straight on to the cleanup states.
    if (movies.play(movie, synchronised) || movies.isDisabled()) {
        return true;
    }
    // The counter belongs to the calling task, whose Init resets it. With a limit of 25, refusals
    // 1 to 24 return false and the caller tries again on its next update; refusal 25 writes the
    // trace and returns true.
    if (++attempts >= kMaxStartAttempts) {
        PlatformTrace("Presentation movie tasks - WARNING the movie \"%s\" does not start; it is skipped\n", movie);
        return true;
    }
    return false;
}

}  // namespace

void StopAudio() {
    audio::helper::SetSnapshot(audio::helper::MakeHash("default"), 1000);
    GetMovieServices().stopCutsceneSound();
}

// [SECTION] Movie zone policy

FMVZonePolicy& FMVZonePolicy::It() {
    static FMVZonePolicy policy;
    return policy;
}

bool FMVZonePolicy::IsBusy() const { return QDZoneManager::It().IsBusy(); }

void FMVZonePolicy::AllocateSlots(SAS::iZonePolicyManager* manager) {
    // The index is stored unchecked by SelectFMV, so the range is tested here before the table is
    // read.
    if (manager == nullptr || mFMVIndex < 0 || mFMVIndex >= kFMVNarrativeRows) {
        return;
    }
    const SFMVNarrative& row = gFMVNarrativeData[mFMVIndex];
    for (const char* name : {row.pPrimaryDestinationZoneName, row.pSecondaryDestinationZoneName}) {
        // A row may leave a zone name null or name a zone that is not found. Each name is handled
        // separately, so a missing primary zone does not cost the secondary one its slot.
        if (const Visibility::Zone* zone = name != nullptr ? QDZoneManager::It().FindZone(name) : nullptr) {
            manager->AllocateSlot(zone, INT_MIN);
        }
    }
}

// [SECTION] Movie playback

bool Task_FMVPlayback::Exists(const char* name) {
    if (name == nullptr) {
        return false;
    }
    for (const SFMVNarrative& row : gFMVNarrativeData) {
        if (row.pName != nullptr && std::strcmp(row.pName, name) == 0) {
            return true;
        }
    }
    return false;
}

// Starts nothing itself: it leaves the row index and the skippable flag in statics for the task to
// read in Update. The match is case-sensitive, and the first row with the name wins if there are
// duplicates.
bool Task_FMVPlayback::StartNamedFMVCutscene(const char* name, bool skippable) {
    if (name == nullptr) {
        return false;
    }
    for (s32 i = 0; i < kFMVNarrativeRows; ++i) {
        if (gFMVNarrativeData[i].pName != nullptr && std::strcmp(gFMVNarrativeData[i].pName, name) == 0) {
            m_NarrativeIndex = i;
            m_Skippable = skippable;
            return true;
        }
    }
    return false;
}

void Task_FMVPlayback::ChangeZoneExtensionToUH(const char* in, char* out, s32 size) {
    if (in == nullptr || out == nullptr || size <= 0) {
        return;
    }
    // The two buffers must not overlap, as snprintf requires. The search below runs on the copy,
    // so a marker cut by the size is not found: "Level_DD" with size 8 becomes "Level_D" and stays
    // that way, while size 9 gives "Level_UH".
    std::snprintf(out, static_cast<size_t>(size), "%s", in);
    if (char* dd = std::strstr(out, "_DD")) {
        // "_UH" within the buffer: what does not fit is cut like the copy was.
        const size_t room = static_cast<size_t>(size) - static_cast<size_t>(dd - out);
        // The terminator written here drops whatever followed the marker: "Zone_DD_x" becomes
        // "Zone_UH".
        std::snprintf(dd, room, "%s", "_UH");
    }
}

// Leaves the static row index and skippable flag alone, since they are chosen before the task runs
// and resetting them here would lose the choice.
bool Task_FMVPlayback::Init() {
    mCutsceneMixerHashOn = audio::helper::MakeHash("fmv-in");
    mCutsceneMixerHashOff = audio::helper::MakeHash("fmv-out");
    m_FadeOutTime = 1.0f;
    m_eState = eStart;
    m_StartAttempts = 0;
    return true;
}

bool Task_FMVPlayback::Update() {
    // An index outside the table, including the initial -1, ends the task before it has touched
    // music, zone slots or input, so there is nothing to restore.
    if (m_NarrativeIndex < 0 || m_NarrativeIndex >= kFMVNarrativeRows) {
        return true;
    }
    const SFMVNarrative& row = gFMVNarrativeData[m_NarrativeIndex];
    MovieServices& movies = GetMovieServices();
    // The cast comes before the multiplication, so whole seconds count: 1.0 gives 1000 ms, and 1.5
    // would give 1000 as well.
    const s32 fadeMs = static_cast<s32>(m_FadeOutTime) * 1000;
    // The order of play is set by the assignments to m_eState, not by the enum values:
    // eSetExitLocation is 5 but runs between eTriggerPauseGameState (2) and eTriggerFMVaudio (3).
    switch (m_eState) {
        case eStart:
            HoldMusic(true);
            // Both the stream and the async streams must be quiet before the zone slots are taken.
            // Until then this state repeats, and with it the music hold and the mixer snapshot.
            if (SAS::Stream::msSingleton.IsIdle() && !AsyncStreamsPending()) {
                m_eState = eTakeControlOfZoneManager;
            }
            audio::helper::SetSnapshot(mCutsceneMixerHashOn, 0);
            break;
        case eTakeControlOfZoneManager:
            if (QDZoneManager::It().AttemptLockingFMVSlots(true, this)) {
                // The row is selected before the policy is enabled, so that an enabled policy
                // never names the zones of the previously selected row. Both wait for the lock; a
                // refused lock is tried again on the next update.
                FMVZonePolicy::It().SelectFMV(m_NarrativeIndex);
                FMVZonePolicy::It().Enable(true);
                m_eState = eTriggerPauseGameState;
            }
            break;
        case eTriggerPauseGameState:
            IgnorePlayerInput(true);
            m_eState = eSetExitLocation;
            break;
        case eSetExitLocation:
            // A null and an empty name both mean that the row has no destination, and the camera
            // is then left alone.
            if (row.pDestLocationName != nullptr && row.pDestLocationName[0] != '\0') {
                if (GameCameraManager* cameras = GameCameraManager::GetInstance()) {
                    cameras->RequestInstantCut();
                }
            }
            m_eState = eTriggerFMVaudio;
            break;
        case eTriggerFMVaudio:
            // The sound goes first because its result decides whether the movie is started
            // synchronised to it. Moving the state on before falling through means that a refused
            // movie is retried without starting the sound again.
            m_SoundStarted = movies.playCutsceneSound(audio::helper::MakeHash(row.pMovieName));
            m_eState = eTriggerFMVvideo;
            [[fallthrough]];
        case eTriggerFMVvideo:
            if (StartVideo(row.pMovieName, m_SoundStarted, m_StartAttempts)) {
                m_eState = ePauseGameState;
            }
            break;
        case ePauseGameState:
            if (GameFlowStateController* flow = GameFlowStateController::GetInstance()) {
                GameFlowStateController::StateData data;
                flow->SetTemporaryState(GAMESTATE_GUI_CONTROL_GAME_PAUSED, &data);
            }
            m_eState = ePollFMV;
            break;
        case ePollFMV:
            // A press is ignored while the movie zone policy is busy, even for a skippable row.
            // After a skip the check below can see the stopped movie in the same update.
            if (m_Skippable && !FMVZonePolicy::It().IsBusy() && AnyMenuButtonPressed()) {
                if (movies.isPlaying()) movies.stop();
                audio::helper::SetSnapshot(mCutsceneMixerHashOff, fadeMs);
            }
            if (!movies.isPlaying()) {
                m_eState = eOnEndFMV;
            }
            break;
        case eOnEndFMV:
            // Also reached when the movie never started. The slots stay locked and the policy
            // enabled until its zone work is done.
            if (!FMVZonePolicy::It().IsBusy()) {
                QDZoneManager::It().AttemptLockingFMVSlots(false, this);
                FMVZonePolicy::It().Enable(false);
                m_eState = eResumeGameState;
            }
            break;
        case eResumeGameState:
            // The game flow stays paused and the player's input ignored until the async streams
            // have drained; the restoring steps below then run together in one update.
            if (AsyncStreamsPending()) {
                break;
            }
            if (GameFlowStateController* flow = GameFlowStateController::GetInstance()) {
                flow->RestoreFromTemporaryState();
            }
            IgnorePlayerInput(false);
            audio::helper::SetSnapshot(mCutsceneMixerHashOff, fadeMs);
            HoldMusic(false);
            m_eState = eEnd;
            break;
        case eEnd:
            // The row named "AttractMode" returns to the title page; other rows go to the main OSD
            // screen.
            EventHandler::RunCommandString(std::strcmp(row.pName, "AttractMode") == 0
                                               ? "Presentation.Screens.ActivateScreenWithFocus ScreenTitlePage"
                                               : "Presentation.Screens.ActivateScreenWithFocus ScreenMainOSD");
            return true;
    }
    return false;
}

// [SECTION] Attract-mode movie

bool Task_AttractModeFMV::Init() {
    // The unskippable period is measured from here, so it includes the fade to black and the wait
    // for the slots, not just the movie.
    m_TaskInitTime = InGameNow();
    mCutsceneMixerHashOn = audio::helper::MakeHash("fmv-in");
    mCutsceneMixerHashOff = audio::helper::MakeHash("fmv-out");
    m_FadeOutTime = 1.0f;
    m_Skippable = false;
    m_eState = eStart;
    m_pMovieName = "E3Sizzle";
    m_StartAttempts = 0;
    if (EnvironmentManager* environment = EnvironmentManager::GetInstance()) {
        environment->FadeToBlack(0.5f);
    }
    return true;
}

void Task_AttractModeFMV::DeInit() {
    // Undoes the black left by Init and by the end of the movie, so it must run however the task
    // ends.
    if (EnvironmentManager* environment = EnvironmentManager::GetInstance()) {
        environment->FadeFromBlack(0.5f);
    }
}

bool Task_AttractModeFMV::Update() {
    MovieServices& movies = GetMovieServices();
    switch (m_eState) {
        case eStart: {
            const EnvironmentManager* environment = EnvironmentManager::GetInstance();
            // Holds the movie back until the fade begun in Init has finished. Without an
            // environment manager there is no fade to wait for.
            if (environment == nullptr || !environment->IsFadeTransitioning()) {
                HoldMusic(true);
                m_eState = eTakeControlOfZoneManager;
            }
            break;
        }
        case eTakeControlOfZoneManager:
            if (QDZoneManager::It().AttemptLockingFMVSlots(true, this)) {
                m_eState = eTriggerPauseGameState;
            }
            break;
        case eTriggerPauseGameState:
            IgnorePlayerInput(true);
            m_eState = eSetExitLocation;
            break;
        case eSetExitLocation:
            // There is no destination here; the state just leads on to the sound.
            m_eState = eTriggerFMVaudio;
            break;
        case eTriggerFMVaudio:
            m_SoundStarted = movies.playCutsceneSound(audio::helper::MakeHash(m_pMovieName));
            m_eState = eTriggerFMVvideo;
            [[fallthrough]];
        case eTriggerFMVvideo:
            if (StartVideo(m_pMovieName, m_SoundStarted, m_StartAttempts)) {
                m_eState = ePauseGameState;
            }
            break;
        case ePauseGameState:
            m_eState = ePollFMV;
            break;
        case ePollFMV: {
            // The comparison is strict: a press at 5000 ms is ignored, one at 5001 ms skips.
            const bool late = InGameNow().Milliseconds() - m_TaskInitTime.Milliseconds() > kUnskippableMs;
            if ((m_Skippable || late) && AnyMenuButtonPressed()) {
                if (movies.isPlaying()) movies.stop();
                movies.stopCutsceneSound();
            }
            if (!movies.isPlaying()) {
                if (EnvironmentManager* environment = EnvironmentManager::GetInstance()) {
                    // Asks for black with a zero-length fade as soon as the movie is gone; DeInit
                    // later fades back.
                    environment->FadeToBlack(0.0f);
                }
                m_eState = eOnEndFMV;
            }
            break;
        }
        case eOnEndFMV:
            // No busy check is needed as in the narrative task, because this task never enables
            // the zone policy.
            QDZoneManager::It().AttemptLockingFMVSlots(false, this);
            m_eState = eResumeGameState;
            break;
        case eResumeGameState:
            IgnorePlayerInput(false);
            // Covers a movie that ended by itself; a skip has already stopped the sound.
            movies.stopCutsceneSound();
            HoldMusic(false);
            m_eState = eEnd;
            break;
        case eEnd:
            EventHandler::RunCommandString("Presentation.Screens.ActivateScreenWithFocus ScreenTitlePage");
            return true;
    }
    return false;
}

}  // namespace Presentation
