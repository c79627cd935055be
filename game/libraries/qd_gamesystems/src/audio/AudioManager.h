#pragma once
#include <string>
// The game's audio module: it makes the game's audio parts (PreInit), starts, steps and stops them in one
// fixed order, and runs the pause machine: pausing and resuming the game's sound fade the mix to the
// "mute-game" snapshot and back and hold cutscene audio, speech and ambience; a chapter change fades it
// out and in again. Fades end on the front-end clock (SimUpdate). Any part may be missing; each call
// skips it. Main thread only.
#include "ModuleSystem/iModule.h"
#include "audio/AudioCollisionManager.h"
#include "audio/AudioListener.h"
#include "audio/CCTAudioManager.h"
#include "audio/CutscenePlayer.h"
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

class AmbienceManager;

class AudioManager {
public:
    // Makes the parts: the audio root (gAudioMain), the music conductor, the listener, the animation
    // audio and the ambience manager.
    void PreInit();
    // Starts the parts; unpaused.
    void Init();
    // Steps the parts on the front-end clock, then ends a fade whose time has come.
    void SimUpdate();
    // Stops the parts, then PostDeInit frees them (every helper then answers as without audio).
    void DeInit();
    void PostDeInit();
    // During a chapter change a pause only holds the change, and its resume returns to it.
    void PauseGame(s32 fadeMs);
    void UnPauseGame(s32 fadeMs);
    void StartChapterEndFade(s32 fadeMs);
    void StartChapterBeginFade(s32 fadeMs);
    // Before a level or chapter change: wander music off, the music stopped, collision audio reset.
    void ChapterEnd();
    // The conversation mix: "conversationcam-in" over 200 ms; a second start ends it as StopConversation
    // does ("conversationcam-out" over 1 s); a stop without a start does nothing.
    void StartConversation();
    void StopConversation();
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
    MusicConductor* mpMusicConductor = nullptr;  // null until PreInit
    MusicConductor mMusicConductor;
    AmbienceManager* mpAmbienceManager = nullptr;  // null until PreInit
    CCTAudioManager* mpCCTAudioManager = nullptr;  // null until PreInit
    AudioListener* mpListener = nullptr;           // null until PreInit
    CutscenePlayer mCutscenePlayer;
    AudioCollisionManager mAudioCollisionManager;
    AudioCollisionResourceHandler mAudioCollisionResourceHandler;
    SpeechPlayer mSpeechPlayer;  // speech lines and the lip sync their streams carry
    u32 mMasterMixerHash = 0;    // "master-fader", from Init
    bool mbFirstUpdate = false;
    bool mbStopMusic = false;
    bool mbPlaySpeech2d = false;  // speech lines without 3-D placement
    bool mbConversationFlag = false;

private:
    void FadeUntil(s32 fadeMs);
    // Cutscene audio, speech and ambience resumed.
    void ResumeParts();
};

inline constinit AudioManager gAudioManager;

// The game audio module's step: every logic step on the front-end timeline, which runs on while the
// game is paused, so that a pause or chapter fade ends when its time has come.
class AudioManagerModule final : public iModule {
public:
    AudioManagerModule() { mTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS; }
    const char* GetpModuleName() const override { return "AudioManager"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    int PostDeInit() override;
    int Init() override;
    int DeInit() override;
    int SimUpdate(const cTime& time) override;
    int LoadUpdate(const cTime&) override { return MODULE_DONE; }
};

extern AudioManagerModule gAudioManagerModule;

// Stops the audio root (its services, handlers and asset handlers) and frees it; the audio module's next
// start-up makes another. What a reset between boots in one process calls before the heap goes.
void ShutDownAudioRoot();
// The type names of the audio asset handlers registered with the asset registry, in their order.
std::string AudioAssetHandlerTypes();
