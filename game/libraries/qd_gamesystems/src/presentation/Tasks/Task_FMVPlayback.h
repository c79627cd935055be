#pragma once
// The movie-playback and attract-mode movie tasks: a full-screen movie with its cutscene sound. The
// playback task plays the narrative row chosen beforehand (StartNamedFMVCutscene): it takes the movie
// zone slots, names the row's zones to the movie zone policy, pauses the game flow and the player's
// input, lets any menu button skip a skippable row, and restores everything afterwards. The attract
// movie does not pause the game flow and becomes skippable after five seconds of in-game time.
//  - A movie that cannot start is tried on kMaxStartAttempts updates; then the task goes on as if it
//    had played (with one trace) instead of waiting for ever.
// Main thread only.
#include "Common/Singleton.h"
#include "Maths/cTime.h"
#include "Policy/Policy.h"
#include "platform/types.h"
#include "presentation/Tasks/ITask.h"

namespace Presentation {

// Switches the mixer back to "default" and stops the cutscene sound.
void StopAudio();

class FMVZonePolicy : public SAS::iZonePolicy {
public:
    static FMVZonePolicy& It();
    using SAS::iZonePolicy::AllocateSlots;
    void Init() override { Enable(false); }
    void AllocateSlots(SAS::iZonePolicyManager* manager) override;
    void SelectFMV(s32 row) { mFMVIndex = row; }
    bool IsBusy() const;

    s32 mFMVIndex = 0;

private:
    FMVZonePolicy() { mEnabled = false; }
};

enum EFMVState : s32 {
    eStart = 0,
    eTakeControlOfZoneManager = 1,
    eTriggerPauseGameState = 2,
    eTriggerFMVaudio = 3,
    eTriggerFMVvideo = 4,
    eSetExitLocation = 5,
    ePauseGameState = 6,
    ePollFMV = 7,
    eOnEndFMV = 8,
    eResumeGameState = 9,
    eEnd = 10,
};

constexpr u32 kMaxStartAttempts = 25;

class Task_FMVPlayback : public ITask, public Singleton<Task_FMVPlayback> {
public:
    using EState = EFMVState;

    bool Init() override;
    bool Update() override;
    bool HandleInput(u32) override { return true; }

    // Selects the narrative row of that name; false, nothing changed, when no row has it.
    static bool StartNamedFMVCutscene(const char* name, bool skippable);
    static bool Exists(const char* name);
    static void RegisterCLI() {}
    // `in` into `out` (at most size - 1 characters, terminated); from the first "_DD" on the copy ends
    // in "_UH" instead.
    static void ChangeZoneExtensionToUH(const char* in, char* out, s32 size);

    EState m_eState = eStart;
    f32 m_FadeOutTime = 1.0f;
    f32 m_FadeTimeStamp = 0.0f;
    u32 mCutsceneMixerHashOn = 0;
    u32 mCutsceneMixerHashOff = 0;
    bool m_SoundStarted = false;
    u32 m_StartAttempts = 0;

    static inline s32 m_NarrativeIndex = -1;
    static inline bool m_Skippable = false;
};

class Task_AttractModeFMV : public ITask, public Singleton<Task_AttractModeFMV> {
public:
    using EState = EFMVState;
    static constexpr s32 kUnskippableMs = 5000;

    bool Init() override;
    void DeInit() override;
    bool Update() override;
    bool HandleInput(u32) override { return true; }

    EState m_eState = eStart;
    const char* m_pMovieName = nullptr;
    bool m_Skippable = false;
    f32 m_FadeOutTime = 1.0f;
    f32 m_FadeTimeStamp = 0.0f;
    u32 mCutsceneMixerHashOn = 0;
    u32 mCutsceneMixerHashOff = 0;
    cTime m_TaskInitTime = cTime(0);
    bool m_SoundStarted = false;
    u32 m_StartAttempts = 0;
};

}  // namespace Presentation
