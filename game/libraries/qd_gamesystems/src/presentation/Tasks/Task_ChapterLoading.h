#pragma once
// The chapter-loading task: while a chapter loads it can play a loading movie chosen by the chapter id
// (with its sound on the cutscene player), let the player skip it once the level is safe to show, fade
// it out over two seconds and then ask for the next front-end screen. Its static functions are called
// by the game flow's loading states on every level load and keep the static flags current; the
// load-screen event policy names the two chapter-transition streams it waits for.
//  - A missing screen-pointer task is skipped.
//  - Waiting for the streams is bounded: a preload that never reports both streams loaded (nothing asks
//    the event-slot manager for them) ends after kPreloadWaitUpdates with the movie unsynchronised.
// Main thread only.
#include "Common/Singleton.h"
#include "Maths/cTime.h"
#include "Policy/Policy.h"
#include "platform/types.h"
#include "presentation/Tasks/ITask.h"

namespace Presentation {

// The movie player and the cutscene sound as the movie tasks use them. The defaults drive the movie
// player and the audio module's cutscene player, whose clock a synchronised movie follows. Tests put
// fakes in.
struct MovieServices {
    // Starts the movie (synchronised to the cutscene sound or not); whether a movie now plays.
    bool (*play)(const char* name, bool synchronised) = nullptr;
    bool (*isPlaying)() = nullptr;
    bool (*isDisabled)() = nullptr;
    void (*stop)() = nullptr;
    // 0xAABBGGRR, alpha 0x80 opaque.
    void (*setColour)(u32 colour) = nullptr;
    // Whether the sound started.
    bool (*playCutsceneSound)(u32 hash) = nullptr;
    void (*stopCutsceneSound)() = nullptr;
};
MovieServices& GetMovieServices();
// Back to the defaults.
void ResetMovieServices();

struct ChapterLoadFMVRow {
    s32 chapterId;
    const char* movieName;
};
constexpr u32 kChapterLoadFMVRows = 10;
extern const ChapterLoadFMVRow ChapterLoadFMV[kChapterLoadFMVRows];

class LoadScreenEventPolicy : public SAS::iPolicy {
public:
    static constexpr u32 kNameSize = 256;
    static LoadScreenEventPolicy& It();

    // On: both stream names from the locale's language; off: both emptied.
    void Enable(bool enable) override;
    void AllocateSlots(SAS::iPolicyManager* manager) override;
    bool IsLoaded() const;

    char mChapterTransitionStreamName[kNameSize] = {};
    char mChapterTransitionStreamNameLocalised[kNameSize] = {};

private:
    LoadScreenEventPolicy() { mEnabled = false; }
};

class Task_ChapterLoading : public ITask, public Singleton<Task_ChapterLoading> {
public:
    // At 25 updates a second: five seconds.
    static constexpr u32 kPreloadWaitUpdates = 125;

    enum EState : s32 {
        eState_Start = 0,
        eState_CheckingZoneSlotLoading = 1,
        eState_CheckingEventSlotLoading = 2,
        eState_StartVideoAndAudio = 3,
        eState_SynchroniseVideoAndAudio = 4,
        eState_LevelLoading = 5,
        eState_LevelLoaded = 6,
        eState_FadeFMV = 7,
        eState_Exit = 8,
        eState_Idle = 9,
    };

    Task_ChapterLoading();

    bool Init() override;
    void DeInit() override;
    bool Update() override;
    void Render() override;
    bool HandleInput(u32) override { return true; }
    void RecieveEvent(ETaskEventId) override {}

    // 0: nothing requested.
    static s32 Preload();
    static void Unload();
    // 0 when no preload is requested, 1 when both load-screen streams are in, 3 otherwise.
    static s32 Preloaded();
    static void LoadLevelCallback();
    static void SetSafeToSkipFMV() { m_SafeToSkipFMV = true; }

    EState m_State = eState_Start;
    cTime m_FadeStartTime = cTime(0);
    u32 m_PreloadWaits = 0;

    static inline s32 m_PendingChapterId = 0;
    static inline s32 m_MovieInfoIndex = 0;
    static inline bool m_MovieFound = false;
    static inline bool m_AudioFound = false;
    static inline bool m_EventSlotLoaded = false;
    static inline bool m_SafeToSkipFMV = false;
    static inline bool m_LoadLevelCalledBack = false;
    static inline bool m_CompletedFade = false;
    static inline bool m_ForceLoadGameMovie = false;
    static inline bool mPreloadRequested = false;
    static inline u32 mCutsceneMixerHashOn = 0;
    static inline u32 mCutsceneMixerHashOff = 0;
};

}  // namespace Presentation
