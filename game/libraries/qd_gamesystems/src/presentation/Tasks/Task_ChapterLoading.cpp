/*
 * Plays a movie over a chapter load and, once the level is ready and the movie has ended or been
 * skipped, runs the command that activates the chapter's next screen. Update moves through the
 * states and waits on flags that arrive from elsewhere: LoadLevelCallback picks the movie,
 * m_SafeToSkipFMV opens the way to skipping, and Render reports the end of the fade. The
 * load-screen policy names the two event streams that must be loaded before the movie is tied to
 * its soundtrack. Movie and sound calls go through a replaceable table of functions.
 */
#include "presentation/Tasks/Task_ChapterLoading.h"

#include <climits>
#include <cstdio>

#include "Common/PlatformTrace.h"
#include "FEngModule/FEngIntegration/FEMaterialInfo.h"
#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "framework/core/commandline/CommandLine.h"
#include "framework/toolkits/time/Clocks.h"
#include "input/InputManager.h"
#include "modules/Locale/Locale.h"
#include "modules/MoviePlayer/MoviePlayerController.h"
#include "presentation/EventHandler.h"
#include "presentation/Tasks/Task_ScreenPointer.h"
#include "presentation/frontend2D/shared/CLIMenuObject.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "script_manager/ScriptManager.h"
#include "streaming/QDEventSlotManager.h"
#include "streaming/QDZoneManager.h"

namespace Presentation {

namespace {

Morwel::FMV::CMoviePlayerController* Movies() { return Morwel::FMV::CMoviePlayerController::GetSingletonPtr(); }

// The movie functions look the player up at each call, so the table can be filled before a player
// exists. Without one, play and isPlaying answer false, isDisabled answers true, and stop and
// setColour do nothing.
MovieServices Defaults() {
    MovieServices services;
    services.play = [](const char* name, bool synchronised) {
        Morwel::FMV::CMoviePlayerController* movies = Movies();
        if (movies == nullptr) {
            return false;
        }
        const FEMaterialInfo& entry = g_FEMaterialInfoArray[kFEMaterialMovie];
        Morwel::FMV::SPlayMovieInfo info(name, entry.group, entry.layer);
        // A synchronised movie follows its soundtrack on the cutscene player.
        movies->Play(info, synchronised ? &gAudioManager.mCutscenePlayer.m_CutScene_AudioSync : nullptr);
        return movies->IsStarted();
    };
    services.isPlaying = [] { return Movies() != nullptr && Movies()->IsStarted(); };
    services.isDisabled = [] { return Movies() == nullptr || Movies()->m_Disable; };
    services.stop = [] {
        if (Movies() != nullptr) Movies()->Stop();
    };
    services.setColour = [](u32 colour) {
        if (Movies() != nullptr) Movies()->SetColour(colour);
    };
    // A soundtrack whose category is not loaded cannot play (the stand-in emitters would report it
    // started), and a movie waiting on it would never move.
    services.playCutsceneSound = [](u32 hash) {
        return audio::helper::CheckResourceLoaded(hash) && gAudioManager.mCutscenePlayer.Play(hash, true);
    };
    services.stopCutsceneSound = [] { gAudioManager.mCutscenePlayer.Stop(); };
    return services;
}

MovieServices gMovieServices = Defaults();

// 0xAABBGGRR with red, green and blue all `grey`.
constexpr u32 Grey(u32 alpha, u32 grey) { return (alpha << 24) | (grey << 16) | (grey << 8) | grey; }

cTime ContinuousNow() { return Morwel::Clocks::m_Clocks[0]; }

}  // namespace

// Hands out the live table by reference, so a caller can replace single functions;
// ResetMovieServices puts the defaults back.
MovieServices& GetMovieServices() { return gMovieServices; }
void ResetMovieServices() { gMovieServices = Defaults(); }

// Row 0 has to stay first. Its chapter id 0 is skipped by the search in LoadLevelCallback, and it
// is picked by index when the load-game movie is forced. The other rows are found by chapter id;
// chapter 9 has no row and so gets no movie of its own.
const ChapterLoadFMVRow ChapterLoadFMV[kChapterLoadFMVRows] = {
    {0, "loadgame"}, {7, "loadgame"}, {6, "ns15"}, {5, "ns14"}, {4, "loadgame"},
    {3, "ns08"},     {2, "ns02"},     {1, "ns01"}, {8, "loadgame"}, {10, "loadgame"},
};

// [SECTION] Load-screen event policy

LoadScreenEventPolicy& LoadScreenEventPolicy::It() {
    static LoadScreenEventPolicy policy;
    return policy;
}

void LoadScreenEventPolicy::Enable(bool enable) {
    mEnabled = enable;
    if (enable) {
        // The plain name becomes Events/Chapter_Transition.str; the localised one is the language
        // name plus .str below Events/Chapter_Transition/. The language is read here, so a later
        // change takes effect at the next Enable(true).
        std::snprintf(mChapterTransitionStreamName, sizeof mChapterTransitionStreamName, "%s%s", "Events/Chapter_Transition", ".str");
        std::snprintf(mChapterTransitionStreamNameLocalised, sizeof mChapterTransitionStreamNameLocalised, "%s/%s%s",
                      "Events/Chapter_Transition", Morwel::Modules::Locale::GameLanguage(), ".str");
    } else {
        mChapterTransitionStreamName[0] = '\0';
        mChapterTransitionStreamNameLocalised[0] = '\0';
    }
}

void LoadScreenEventPolicy::AllocateSlots(SAS::iPolicyManager* manager) {
    if (manager == nullptr) {
        return;
    }
    manager->AllocateSlot(SAS::FileName(mChapterTransitionStreamName), INT_MIN, nullptr);
    manager->AllocateSlot(SAS::FileName(mChapterTransitionStreamNameLocalised), INT_MIN, nullptr);
}

// Both streams must be in, the common one and the localised one; either alone still counts as not
// loaded.
bool LoadScreenEventPolicy::IsLoaded() const {
    const QDEventSlotManager& events = QDEventSlotManager::It();
    return events.IsEventStreamLoaded(SAS::FileName(mChapterTransitionStreamName).GetHash()) &&
           events.IsEventStreamLoaded(SAS::FileName(mChapterTransitionStreamNameLocalised).GetHash());
}

// [SECTION] Chapter-loading task

Task_ChapterLoading::Task_ChapterLoading() {
    mCutsceneMixerHashOn = audio::helper::MakeHash("fmv-in");
    mCutsceneMixerHashOff = audio::helper::MakeHash("fmv-out");
    // Init leaves this flag and the next one alone. LoadLevelCallback uses up the forced-movie
    // request, and Unload withdraws the preload request.
    m_ForceLoadGameMovie = false;
    mPreloadRequested = false;
}

bool Task_ChapterLoading::Init() {
    SendEvent(EEventId_OnBeginLoadChapter);
    if (FE::gCLIMenuScreenImp.m_bActive) {
        FE::gCLIMenuScreenImp.DeActivate();
    }
    // The screen pointer is created at start-up, but a task started without it must not fail on it.
    if (Task_ScreenPointer* pointer = Task_ScreenPointer::GetSingletonPtr()) {
        pointer->Enable(false);
    }
    m_MovieFound = false;
    m_EventSlotLoaded = false;
    m_AudioFound = false;
    m_SafeToSkipFMV = false;
    m_LoadLevelCalledBack = false;
    m_CompletedFade = false;
    // The chapter noted here selects the movie. The exit state asks the script manager again for
    // the chapter whose screen it opens.
    m_PendingChapterId = gScriptManager.GetCurrentChapter();
    m_State = eState_Start;
    m_PreloadWaits = 0;
    return true;
}

// Also runs when the handler removes the task in mid-movie, so it withdraws the stream names,
// stops the movie and gives up the slot lock whatever state was reached.
void Task_ChapterLoading::DeInit() {
    Unload();
    if (gMovieServices.isPlaying()) {
        gMovieServices.stop();
    }
    QDZoneManager::It().AttemptLockingFMVSlots(false, this);
}

// Repeated calls are harmless, as the policy is enabled on the first one. The return value is 0 in
// either case and says nothing about loading; Preloaded answers that.
s32 Task_ChapterLoading::Preload() {
    if (!mPreloadRequested) {
        LoadScreenEventPolicy::It().Enable(true);
        mPreloadRequested = true;
    }
    return 0;
}

void Task_ChapterLoading::Unload() {
    LoadScreenEventPolicy::It().Enable(false);
    mPreloadRequested = false;
}

// Answers 0 when nothing was requested, 3 while the requested streams are still missing and 1 when
// both are loaded.
s32 Task_ChapterLoading::Preloaded() {
    if (!mPreloadRequested) {
        return 0;
    }
    return LoadScreenEventPolicy::It().IsLoaded() ? 1 : 3;
}

// Update waits for this call before it leaves the zone-slot state. Chapter 5, for example, matches
// row 3 and selects ns14; a forced load-game movie then overrides the match with row 0, once.
void Task_ChapterLoading::LoadLevelCallback() {
    m_LoadLevelCalledBack = true;
    for (u32 row = 0; row < kChapterLoadFMVRows; ++row) {
        if (ChapterLoadFMV[row].chapterId != 0 && ChapterLoadFMV[row].chapterId == m_PendingChapterId) {
            m_MovieInfoIndex = static_cast<s32>(row);
            m_MovieFound = true;
        }
    }
    if (m_ForceLoadGameMovie) {
        m_MovieInfoIndex = 0;
        m_MovieFound = true;
        m_ForceLoadGameMovie = false;
    }
    // The movie and cutscene sound still running are stopped to make way for the new ones. Without
    // a new movie they are left to play on.
    if (m_MovieFound) {
        if (gMovieServices.isPlaying()) {
            gMovieServices.stop();
        }
        gMovieServices.stopCutsceneSound();
    }
}

bool Task_ChapterLoading::Update() {
    switch (m_State) {
        case eState_Start:
            // The lock is tried again at each update until it is granted; DeInit releases it with
            // the same owner pointer.
            if (QDZoneManager::It().AttemptLockingFMVSlots(true, this)) {
                m_State = eState_CheckingZoneSlotLoading;
            }
            break;
        case eState_CheckingZoneSlotLoading:
            if (m_LoadLevelCalledBack) {
                m_State = eState_CheckingEventSlotLoading;
            }
            break;
        case eState_CheckingEventSlotLoading:
            // Without a movie the stream wait and playback are skipped, but the task still waits
            // for the level to load.
            if (!m_MovieFound) {
                // The first pass finds nothing requested, counts one wait and calls Preload; later
                // passes poll. The counter rises before the comparison, so the check numbered
                // kPreloadWaitUpdates is the one that gives up.
                m_State = eState_LevelLoading;
            } else if (Preloaded() == 1) {
                m_AudioFound = true;
                m_State = eState_StartVideoAndAudio;
            } else if (++m_PreloadWaits >= kPreloadWaitUpdates) {
                // The streams are never asked for: the movie plays without its sound's synchronisation.
                PlatformTrace("Task_ChapterLoading - the load-screen streams did not arrive; the movie plays unsynchronised\n");
                m_AudioFound = false;
                m_State = eState_StartVideoAndAudio;
            } else {
                Preload();
            }
            break;
        case eState_StartVideoAndAudio: {
            const char* movie = ChapterLoadFMV[m_MovieInfoIndex].movieName;
            // The sound is started first because its result decides how the movie plays: if it
            // cannot start, the movie runs unsynchronised instead of waiting on a silent track.
            // The result of play is not needed here, since a movie that did not start is caught in
            // the level-loaded state.
            if (m_AudioFound) {
                m_AudioFound = gMovieServices.playCutsceneSound(audio::helper::MakeHash(movie));
            }
            gMovieServices.play(movie, m_AudioFound);
            // Tests the row, not the movie name: rows 1, 4, 8 and 9 also play loadgame but do not
            // set this 15-second ban on the home menu.
            if (m_MovieInfoIndex == 0) {
                FE::WiiHomeMenuController& home = FE::gWiiHomeMenuController;
                home.m_ManualBanStartTime = Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME];
                home.m_ManualBanTimeSeconds = 15.0f;
                home.m_DoNotDisplayBannedIconDuringManualBan = false;
            }
            m_State = eState_SynchroniseVideoAndAudio;
            break;
        }
        case eState_SynchroniseVideoAndAudio:
            m_State = eState_LevelLoading;
            break;
        case eState_LevelLoading:
            // Init clears this flag and Update just reads it, so the task stays here, movie
            // running, until it is set from outside.
            if (m_SafeToSkipFMV) {
                m_State = eState_LevelLoaded;
            }
            break;
        case eState_LevelLoaded: {
            // Covers a movie that ended by itself, failed to start or was not found; there is
            // nothing to fade, so the task goes straight to the exit.
            if (!gMovieServices.isPlaying()) {
                m_State = eState_Exit;
                break;
            }
            const sLocalMenuInput* input = InputManager::MenuInput(InputManager::GetActiveControllerIndex());
            // The input can be null, in which case the command-line option alone can start the
            // skip. The fade start time must be set before the state changes, because Render
            // measures from it.
            if ((input != nullptr && input->SelectPressed()) ||
                Morwel::Framework::CommandLineInstance.FindOption("autoskipfmv")) {
                GameState::LoadLevelState::LoadingScreenBeganFadingCallback();
                audio::helper::SetSnapshot(mCutsceneMixerHashOff, 2000);
                m_FadeStartTime = ContinuousNow();
                m_CompletedFade = false;
                m_State = eState_FadeFMV;
            }
            break;
        }
        case eState_FadeFMV:
            // Needed beside the flag below: Render returns early once the movie has stopped, so a
            // movie that ends during the fade would leave the flag unset and the task stuck.
            if (!gMovieServices.isPlaying()) {
                m_State = eState_Exit;
            }
            if (m_CompletedFade) {
                gMovieServices.stop();
                m_CompletedFade = false;
                m_State = eState_Exit;
            }
            break;
        case eState_Exit: {
            // Leaves the movie colour at 0x80000000, black with alpha 128, before the movie is
            // stopped.
            gMovieServices.setColour(Grey(128, 0));
            if (gMovieServices.isPlaying()) {
                gMovieServices.stop();
            }
            const s32 chapter = gScriptManager.GetCurrentChapter();
            if (chapter == 8) {
                EventHandler::RunCommandString("OnActivateFrontEndChapter");
            } else if (chapter == 9) {
                EventHandler::RunCommandString("Presentation.Screens.ActivateScreenWithFocus ScreenLanguageSelect");
            } else {
                EventHandler::RunCommandString("Presentation.Screens.ActivateScreenWithFocus ScreenMainOSD");
            }
            // The screen command has run once by now. The next update answers true, and the
            // handler then calls DeInit and deletes the task.
            m_State = eState_Idle;
            break;
        }
        case eState_Idle:
            return true;
    }
    return false;
}

// Darkens the movie in a straight line over two seconds. At 0.5 s, 1.5 s remain, the level is
// 0.75, the grey 96 and the colour 0x80606060. Stopping the movie is left to Update, which acts on
// the completion flag.
void Task_ChapterLoading::Render() {
    if (m_State != eState_FadeFMV || !gMovieServices.isPlaying()) {
        return;
    }
    const f32 elapsed = (ContinuousNow() - m_FadeStartTime).Seconds();
    const f32 remaining = 2.0f - elapsed > 0.0f ? 2.0f - elapsed : 0.0f;
    // The upper limit keeps the grey at 128 or below even if the elapsed time came out negative.
    const f32 level = remaining * 0.5f < 1.0f ? remaining * 0.5f : 1.0f;
    const u32 grey = static_cast<u32>(128.0f * level);
    gMovieServices.setColour(Grey(128, grey));
    // At exactly two seconds the picture is already black, but the fade is reported complete on a
    // later frame.
    if (elapsed > 2.0f) {
        m_CompletedFade = true;
    }
}

}  // namespace Presentation
