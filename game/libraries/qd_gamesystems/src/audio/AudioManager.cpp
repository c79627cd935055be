#include "audio/AudioManager.h"

#include <optional>

#include "audio/AmbienceManager.h"
#include "audio/AudioHelper.h"
#include "Common/PlatformTrace.h"
#include "Kettra/Common/DefaultIAllocator.h"
#include "framework/toolkits/time/Clocks.h"
#include "modules/Audio/AudioMain.h"
#include "services/AudioServicesHandler.h"

namespace {

s32 FrontEndMs() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_CONTINUOUS].Milliseconds(); }

void Snapshot(const char* name, s32 fadeMs) { audio::helper::SetSnapshot(audio::helper::MakeHash(name), fadeMs); }

// The audio root's parts that the game reaches, made once by the module's start-up.
audio::MixerHandler gMixerHandler;
audio::ReverbHandler gReverbHandler;
std::optional<AmbienceManager> gAmbienceManager;

}  // namespace

audio::AudioServicesHandler& AudioServices() {
    // Never destroyed: the sound library's driver thread outlives the static objects.
    static auto* services = new audio::AudioServicesHandler;
    return *services;
}

AudioManagerModule gAudioManagerModule;

int AudioManagerModule::Init() {
    // The audio services start the sound library on the console's audio processor.
    if (!AudioServices().IsInited() &&
        !AudioServices().Init(Kettra::Common::DefaultIAllocator::GetSingletonPtr(), nullptr, "")) {
        PlatformTrace("AudioManager::Init - WARNING the sound library did not start; the run goes on without sound\n");
    }
    gAudioMain.SetMixerHandler(&gMixerHandler);
    gAudioMain.SetReverbHandler(&gReverbHandler);
    if (!gAmbienceManager.has_value()) {
        gAmbienceManager.emplace();
    }
    gAudioManager.Init();
    return MODULE_DONE;
}

int AudioManagerModule::SimUpdate(const cTime&) {
    gAudioManager.SimUpdate();
    return MODULE_DONE;
}

void AudioManager::Init() {
    mMusicConductor = MusicConductor();
    mpMusicConductor = &mMusicConductor;
    mPauseState = eAudioUnPaused;
    mPauseStateChangeTime = 0;
    mSpeechPlayer.Init();
}

void AudioManager::FadeUntil(s32 fadeMs) { mPauseStateChangeTime = FrontEndMs() + fadeMs; }

void AudioManager::SimUpdate() {
    if (mPauseStateChangeTime > FrontEndMs()) {
        return;
    }
    switch (mPauseState) {
        case eAudioFadeToPause:
            mPauseState = eAudioPaused;
            break;
        case eAudioFadeToUnPause:
        case eAudioFadeToGame:
            mPauseState = eAudioUnPaused;
            break;
        case eAudioFadeToTransition:
            mPauseState = eAudioTransition;
            break;
        default:
            break;
    }
}

void AudioManager::PauseGame(s32 fadeMs) {
    mLastFade = fadeMs;
    switch (mPauseState) {
        case eAudioFadeToPause:
        case eAudioPaused:
        case eAudioFadeToUnPause:
        case eAudioUnPaused:
        case eAudioFadeToGame:
            Snapshot("mute-game", fadeMs);
            mPauseState = eAudioFadeToPause;
            FadeUntil(fadeMs);
            break;
        case eAudioFadeToTransition:
        case eAudioTransition:
            mPauseState = eAudioTransitionPaused;
            break;
        default:
            break;
    }
}

void AudioManager::UnPauseGame(s32 fadeMs) {
    mLastFade = fadeMs;
    switch (mPauseState) {
        case eAudioFadeToPause:
        case eAudioPaused:
        case eAudioFadeToUnPause:
        case eAudioUnPaused:
            Snapshot("default", fadeMs);
            mPauseState = eAudioFadeToGame;
            FadeUntil(fadeMs);
            break;
        case eAudioTransitionPaused:
            mPauseState = eAudioTransition;
            break;
        default:
            break;
    }
}

void AudioManager::StartChapterEndFade(s32 fadeMs) {
    if (mPauseState >= eAudioUnPaused) {
        FadeUntil(fadeMs);
        Snapshot("mute-game", fadeMs);
        mPauseState = eAudioFadeToTransition;
    }
}

void AudioManager::StartChapterBeginFade(s32 fadeMs) {
    if (mPauseState >= eAudioFadeToTransition && mPauseState <= eAudioTransitionPaused) {
        Snapshot("default", fadeMs);
        mPauseState = eAudioFadeToGame;
        FadeUntil(fadeMs);
    }
}
