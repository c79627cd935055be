#include "audio/AudioManager.h"

#include <optional>

#include "audio/AmbienceManager.h"
#include "audio/AudioHelper.h"
#include "Common/PlatformTrace.h"
#include "Rill/RillAssetManager.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/commandline/CommandLine.h"
#include "framework/toolkits/time/Clocks.h"
#include "modules/Audio/AudioMain.h"
#include "services/AudioServicesHandler.h"
#include "services/MusicHandler.h"
#include "services/MixerResourceHandler.h"
#include "services/MusicResourceHandler.h"

namespace {

s32 FrontEndMs() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_CONTINUOUS].Milliseconds(); }

void Snapshot(const char* name, s32 fadeMs) { audio::helper::SetSnapshot(audio::helper::MakeHash(name), fadeMs); }

// The audio root's parts that the game reaches, made once by the module's start-up.
audio::MixerHandler gMixerHandler;
audio::ReverbHandler gReverbHandler;
std::optional<AmbienceManager> gAmbienceManager;
Morwel::audio::MusicResourceHandler gMusicResourceHandler;
Morwel::audio::MixerResourceHandler gMixerResourceHandler;

bool HasOption(const char* name) {
    const Morwel::Framework::CommandLine* commandLine = Morwel::Framework::CommandLine::GetSingletonPtr();
    return commandLine != nullptr && commandLine->FindOption(name);
}

audio::MusicHandler& Music() {
    // Never destroyed, like the services it plays through.
    static auto* music = new audio::MusicHandler;
    return *music;
}

}  // namespace

audio::AudioServicesHandler& AudioServices() {
    // Never destroyed: the sound library's driver thread outlives the static objects.
    static auto* services = new audio::AudioServicesHandler;
    return *services;
}

AudioManagerModule gAudioManagerModule;

int AudioManagerModule::Init() {
    // The audio services start the sound library on the console's audio processor, the sound-bank runtime,
    // then the music engine, all in the main heap: the library plays stream chunks only from console memory.
    const bool disabled = HasOption("disableaudio");
    if (!disabled && !AudioServices().IsInited() &&
        !AudioServices().Init(Morwel::GlobalAllocator::GetSingleton(), nullptr, "")) {
        PlatformTrace("AudioManager::Init - WARNING the sound library did not start; the run goes on without sound\n");
    }
    const bool started = !disabled && AudioServices().IsInited();
    gAudioMain.SetServices(started ? &AudioServices() : nullptr);
    // Bank loads stay closed until the level loader's bank step admits them.
    if (started) AudioServices().StopBankLoading();
    const bool music = started && !HasOption("nomusic");
    if (music) Music().Init(&AudioServices());
    // A handler attached before start-up (a test's own) is left in place.
    if (gAudioMain.GetMusicHandler() == nullptr || gAudioMain.GetMusicHandler() == &Music()) {
        gAudioMain.SetMusicHandler(music ? &Music() : nullptr);
    }
    // Music assets are claimed even with music off, and then ignored.
    gMusicResourceHandler.SetMusicHandler(music ? &Music() : nullptr);
    gRillAssetManager.AssetHandlerAdd(&gMusicResourceHandler, Morwel::audio::MusicResourceHandler::kTypeName);
    // The mixer's faders of an earlier start-up in this process go with it.
    gMixerHandler.Deinit();
    if (started) gMixerHandler.Init(&AudioServices());
    // "noaudio": everything starts, and every fader reads 0.
    audio::MixerHandler::mMuteMixer = HasOption("noaudio");
    gAudioMain.SetMixerHandler(started ? &gMixerHandler : nullptr);
    // Mixer data is claimed with audio off too, and then ignored.
    gMixerResourceHandler.SetMixerHandler(started ? &gMixerHandler : nullptr, started);
    gRillAssetManager.AssetHandlerAdd(&gMixerResourceHandler, Morwel::audio::MixerResourceHandler::kTypeName);
    gAudioMain.SetReverbHandler(&gReverbHandler);
    if (!gAmbienceManager.has_value()) {
        gAmbienceManager.emplace();
    }
    gAudioManager.Init();
    return MODULE_DONE;
}

int AudioManagerModule::SimUpdate(const cTime&) {
    gAudioManager.SimUpdate();
    gAudioMain.Update();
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
