#pragma once
#include <string>
// The game audio's pause machine: pausing and resuming the game's sound fade the mix to the "mute-game"
// snapshot and back, and a chapter change fades it out and in again. Fades end on the front-end clock
// (SimUpdate). The sound parts it would also pause (cutscene audio, speech, ambience) are not attached;
// the speech player holds the line being spoken for lip sync. Main thread only.
#include "ModuleSystem/iModule.h"
#include "audio/AudioCollisionManager.h"
#include "audio/collision/AudioCollisionResourceHandler.h"
#include "audio/music/MusicConductor.h"
#include "audio/SpeechPlayer.h"
#include "babble/Babble2Manager.h"
#include "platform/types.h"

enum AudioPauseState : s32 {
    eAudioFadeToPause = 0,
    eAudioPaused = 1,
    eAudioFadeToUnPause = 2,
    eAudioUnPaused = 3,
    eAudioFadeToTransition = 4,
    eAudioTransition = 5,
    eAudioTransitionPaused = 6,
    eAudioFadeToGame = 7,
};

class AudioManager {
public:
    // Unpaused, with a fresh music conductor.
    void Init();
    // Ends a fade whose time has come.
    void SimUpdate();
    // During a chapter change a pause only holds the change, and its resume returns to it.
    void PauseGame(s32 fadeMs);
    void UnPauseGame(s32 fadeMs);
    void StartChapterEndFade(s32 fadeMs);
    void StartChapterBeginFade(s32 fadeMs);
    // Before a level or chapter change: wander music off, the music stopped, collision audio reset.
    void ChapterEnd();
    AudioPauseState GetPauseState() const { return mPauseState; }
    // Paused or fading to it, also within a chapter change.
    bool IsGamePaused() const {
        return mPauseState == eAudioFadeToPause || mPauseState == eAudioPaused || mPauseState == eAudioTransitionPaused;
    }
    // The fade of the last pause or resume.
    s32 LastFade() const { return mLastFade; }

    AudioPauseState mPauseState = eAudioUnPaused;
    s32 mPauseStateChangeTime = 0;  // front-end milliseconds at which the running fade ends
    s32 mLastFade = 0;
    Babble2Manager mBabbleManager;  // dialogue data sets and queue
    MusicConductor* mpMusicConductor = nullptr;  // null until Init
    MusicConductor mMusicConductor;
    AudioCollisionManager mAudioCollisionManager;
    AudioCollisionResourceHandler mAudioCollisionResourceHandler;
    SpeechPlayer mSpeechPlayer;  // speech lines and the lip sync their streams carry

private:
    void FadeUntil(s32 fadeMs);
};

inline constinit AudioManager gAudioManager;

// The game audio module's step: every logic step on the front-end timeline, which runs on while the
// game is paused, so that a pause or chapter fade ends when its time has come. Of the module's parts
// only the pause machine exists yet.
class AudioManagerModule final : public iModule {
public:
    AudioManagerModule() { mTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS; }
    const char* GetpModuleName() const override { return "AudioManager"; }
    int Init() override;
    int DeInit() override { return MODULE_DONE; }
    int SimUpdate(const cTime& time) override;
};

extern AudioManagerModule gAudioManagerModule;

namespace audio {
class AudioServicesHandler;
}
// The audio services below the audio module, made on first use and kept for the whole run.
audio::AudioServicesHandler& AudioServices();
// The type names of the audio asset handlers registered with the asset registry, in their order.
std::string AudioAssetHandlerTypes();
