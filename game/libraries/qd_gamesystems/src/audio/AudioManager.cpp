#include "audio/AudioManager.h"

#include <optional>

#include "audio/AmbienceManager.h"
#include "audio/AudioHelper.h"
#include "AudioOptions.h"
#include "DefaultDebug.h"
#include "SoundAssetHandlers.h"
#include "VorskMain.h"
#include "Common/PlatformTrace.h"
#include "Rill/RillAssetManager.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/commandline/CommandLine.h"
#include "framework/toolkits/time/Clocks.h"
#include "modules/Audio/AudioMain.h"
#include "modules/Locale/Locale.h"
#include "services/AudioLog.h"
#include "services/AudioServicesHandler.h"
#include "services/MusicHandler.h"
#include "services/MixerResourceHandler.h"
#include "services/MusicResourceHandler.h"
#include "services/GUIAudioHandlers.h"
#include "services/ListenerHandler.h"
#include "services/ReverbHandler.h"
#include "services/SFXHandler.h"

namespace {

s32 FrontEndMs() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_CONTINUOUS].Milliseconds(); }

void Snapshot(const char* name, s32 fadeMs) { audio::helper::SetSnapshot(audio::helper::MakeHash(name), fadeMs); }

// The audio root's parts that the game reaches, made once by the module's start-up.
audio::MixerHandler gMixerHandler;
audio::ReverbHandler gReverbHandler;
audio::ListenerHandler gListenerHandler;
std::optional<AmbienceManager> gAmbienceManager;
std::optional<CCTAudioManager> gCCTAudioManager;
audio::SFXHandler gSFXHandler;
audio::DefaultDebug gDefaultDebug;
Morwel::audio::SpeechResourceHandler gSpeechResourceHandler;
Morwel::audio::ReverbResourceHandler gReverbResourceHandler;
Morwel::audio::MixerResourceHandler gMixerResourceHandler;
Morwel::audio::MusicResourceHandler gMusicResourceHandler;
Morwel::audio::AudioBankResourceHandler gAudioBankResourceHandler;
Morwel::audio::BankHeaderResourceHandler gBankHeaderResourceHandler;
Morwel::audio::AudioResourceHandler gAudioResourceHandler;

// The audio asset handlers in the order they are registered.
struct AssetHandlerEntry {
    cRillAssetHandler* handler;
    const char* type;
};
constexpr AssetHandlerEntry kAssetHandlers[] = {
    {&gSpeechResourceHandler, Morwel::audio::SpeechResourceHandler::kTypeName},
    {&gReverbResourceHandler, Morwel::audio::ReverbResourceHandler::kTypeName},
    {&gMixerResourceHandler, Morwel::audio::MixerResourceHandler::kTypeName},
    {&gMusicResourceHandler, Morwel::audio::MusicResourceHandler::kTypeName},
    {&gAudioBankResourceHandler, Morwel::audio::AudioBankResourceHandler::kTypeName},
    {&gBankHeaderResourceHandler, Morwel::audio::BankHeaderResourceHandler::kTypeName},
    {&gAudioResourceHandler, Morwel::audio::AudioResourceHandler::kTypeName},
};

bool FindOption(void*, const char* name, const char** value) {
    const Morwel::Framework::CommandLine* commandLine = Morwel::Framework::CommandLine::GetSingletonPtr();
    return commandLine != nullptr && commandLine->FindOption(name, value);
}

const char* LanguageName() { return Morwel::Modules::Locale::Language().Get(); }

// The user-interface audio handlers: ten idle sound-effect emitters, one speech emitter and the command
// table. Made again at each start-up; the emitters of the last go with it, or went with the services.
struct GUIHandlers {
    audio::GUIMusicHandler music;
    audio::GUISFXHandler sfx;
    audio::GUISpeechHandler speech;
    audio::GUIMixerHandler mixer;
    audio::GUIAudioEventHandler events;
};
std::optional<GUIHandlers> gGUIHandlers;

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

std::string AudioAssetHandlerTypes() {
    std::string types;
    for (const AssetHandlerEntry& entry : kAssetHandlers) {
        for (const cRillAssetHandler* h = gRillAssetManager.mpHandlers; h != nullptr; h = h->mpNext) {
            if (h == entry.handler) {
                types += types.empty() ? "" : " ";
                types += entry.type;
                break;
            }
        }
    }
    return types;
}

int AudioManagerModule::Init() {
    Morwel::audio::AudioOptions options;
    options.Read(&FindOption, nullptr);
    // The audio services start the sound library on the console's audio processor, the sound-bank runtime,
    // then the music engine, all in the main heap: the library plays stream chunks only from console memory.
    const bool disabled = options.mNoAudio;
    // Emitters of an earlier start-up still listed with running services are handed back first.
    if (gGUIHandlers.has_value() && AudioServices().IsInited()) {
        gGUIHandlers->events.DeInit();
        gGUIHandlers->mixer.DeInit();
        gGUIHandlers->speech.DeInit();
        gGUIHandlers->sfx.DeInit();
        gGUIHandlers->music.DeInit();
    }
    gGUIHandlers.reset();
    if (AudioServices().IsInited()) gReverbHandler.DeInit();
    if (!disabled && !AudioServices().IsInited() &&
        !AudioServices().Init(Morwel::GlobalAllocator::GetSingleton(), &gDefaultDebug, "")) {
        PlatformTrace("AudioManager::Init - WARNING the sound library did not start; the run goes on without sound\n");
    }
    const bool started = !disabled && AudioServices().IsInited();
    gAudioMain.SetServices(started ? &AudioServices() : nullptr);
    if (started && options.mAudioDebug) audio::loggy::SetChannelState("sfxevents", true);
    if (started && options.mLogDiscStreaming) audio::VorskRT::gVorskDebugChannelActive[4] = 1;
    // Hash names are recorded for the debug options (the program makes no name table to keep them in).
    AudioServices().SetHashDebug(started && (options.mAudioDebug || options.mLogDiscStreaming));
    if (started && options.mFullAudioDebug) AudioServices().EnableFullDebug();
    // Bank loads stay closed until the level loader's bank step admits them.
    if (started) AudioServices().StopBankLoading();
    if (started) {
        gSFXHandler.Init(&AudioServices());
    } else {
        gSFXHandler.DeInit();
    }
    gAudioMain.SetSFXHandler(started ? &gSFXHandler : nullptr);
    const bool music = started && !options.mNoMusic;
    if (music) Music().Init(&AudioServices());
    // A handler attached before start-up (a test's own) is left in place.
    if (gAudioMain.GetMusicHandler() == nullptr || gAudioMain.GetMusicHandler() == &Music()) {
        gAudioMain.SetMusicHandler(music ? &Music() : nullptr);
    }
    // The mixer's faders of an earlier start-up in this process go with it.
    gMixerHandler.Deinit();
    if (started) gMixerHandler.Init(&AudioServices());
    // "noaudio": everything starts, and every fader reads 0.
    audio::MixerHandler::mMuteMixer = options.mMuteMixer;
    gAudioMain.SetMixerHandler(started ? &gMixerHandler : nullptr);
    // The listener faces +z from the origin until the game's camera moves it.
    if (started) gListenerHandler.Init();
    gAudioMain.SetListenerHandler(started ? &gListenerHandler : nullptr);
    gReverbHandler.Init(started ? &AudioServices() : nullptr);
    gAudioMain.SetReverbHandler(started ? &gReverbHandler : nullptr);
    if (started) {
        gGUIHandlers.emplace();
        if (music) gGUIHandlers->music.Init(&AudioServices(), &Music());
        gGUIHandlers->sfx.Init(&AudioServices(), &gSFXHandler);
        gGUIHandlers->speech.Init(&AudioServices(), &gSFXHandler);
        gGUIHandlers->mixer.Init(&AudioServices(), &gMixerHandler);
        gGUIHandlers->events.Init(&AudioServices(), &gGUIHandlers->sfx, music ? &gGUIHandlers->music : nullptr, &gGUIHandlers->speech,
                                  &gGUIHandlers->mixer);
    }
    // Audio data in loaded files is claimed with audio off too, and then ignored.
    gSpeechResourceHandler.SetSFXHandler(started ? &gSFXHandler : nullptr, started, &LanguageName);
    gReverbResourceHandler.SetReverbHandler(started ? &gReverbHandler : nullptr, started);
    gMixerResourceHandler.SetMixerHandler(started ? &gMixerHandler : nullptr, started);
    gMusicResourceHandler.SetMusicHandler(music ? &Music() : nullptr);
    gAudioBankResourceHandler.SetSFXHandler(started ? &gSFXHandler : nullptr, started);
    gBankHeaderResourceHandler.SetSFXHandler(started ? &gSFXHandler : nullptr, started);
    gAudioResourceHandler.SetSFXHandler(started ? &gSFXHandler : nullptr, started);
    for (const AssetHandlerEntry& entry : kAssetHandlers) gRillAssetManager.AssetHandlerAdd(entry.handler, entry.type);
    // A start-up without PreInit (a test's) still gets its parts.
    if (!audio::helper::RootPresent() || gAudioManager.mpMusicConductor == nullptr) gAudioManager.PreInit();
    gAudioManager.Init();
    return MODULE_DONE;
}

int AudioManagerModule::PreInit(Zeph::Allocator::ITaggedAllocator*) {
    gAudioManager.PreInit();
    return MODULE_DONE;
}

int AudioManagerModule::DeInit() {
    gAudioManager.DeInit();
    return MODULE_DONE;
}

int AudioManagerModule::PostDeInit() {
    gAudioManager.PostDeInit();
    return MODULE_DONE;
}

int AudioManagerModule::SimUpdate(const cTime&) {
    gAudioManager.SimUpdate();
    return MODULE_DONE;
}

void AudioManager::PreInit() {
    audio::helper::SetRootPresent(true);
    mMusicConductor = MusicConductor();
    mpMusicConductor = &mMusicConductor;
    if (!gCCTAudioManager.has_value()) gCCTAudioManager.emplace();
    mpCCTAudioManager = &*gCCTAudioManager;
    if (!gAmbienceManager.has_value()) gAmbienceManager.emplace();
    mpAmbienceManager = &*gAmbienceManager;
    mbFirstUpdate = true;
}

void AudioManager::Init() {
    if (mpCCTAudioManager != nullptr) mpCCTAudioManager->Init();
    mAudioCollisionManager.Init();
    gRillAssetManager.AssetHandlerAdd(&mAudioCollisionResourceHandler, AudioCollisionResourceHandler::kTypeName);
    if (mpMusicConductor != nullptr) mpMusicConductor->Init();
    mSpeechPlayer.Init();
    // Dialogue data sets ("BAB") come with the dialogue manager.
    mBabbleManager.Init();
    mMasterMixerHash = audio::helper::MakeHash("master-fader");
    mbStopMusic = false;
    mbPlaySpeech2d = false;
    mPauseState = eAudioUnPaused;
    mPauseStateChangeTime = 0;
}

void AudioManager::DeInit() {
    mSpeechPlayer.Deinit();
    mBabbleManager.Deinit();
    if (mpMusicConductor != nullptr) mpMusicConductor->DeInit();
    if (mpAmbienceManager != nullptr) mpAmbienceManager->DeInit();
    mAudioCollisionManager.DeInit();
    if (mpCCTAudioManager != nullptr) mpCCTAudioManager->DeInit();
    mCutscenePlayer.DeInit();
    gRillAssetManager.AssetHandlerRemove(&mAudioCollisionResourceHandler);
}

void AudioManager::PostDeInit() {
    mpAmbienceManager = nullptr;
    gAmbienceManager.reset();
    mpCCTAudioManager = nullptr;
    gCCTAudioManager.reset();
    mpMusicConductor = nullptr;
    audio::helper::SetRootPresent(false);
}

void AudioManager::FadeUntil(s32 fadeMs) { mPauseStateChangeTime = FrontEndMs() + fadeMs; }

void AudioManager::SimUpdate() {
    // The parts run on the front-end clock, whatever the caller's timeline.
    const cTime now = Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_CONTINUOUS];
    if (mpCCTAudioManager != nullptr) mpCCTAudioManager->SimUpdate(now);
    mCutscenePlayer.Update(now);
    if (audio::helper::RootPresent()) gAudioMain.Update();
    mAudioCollisionManager.SimUpdate(now);
    if (mpMusicConductor != nullptr) mpMusicConductor->SimUpdate(now);
    mBabbleManager.Process();
    mSpeechPlayer.Update(now);
    mbFirstUpdate = false;
    if (mPauseStateChangeTime > FrontEndMs()) {
        return;
    }
    switch (mPauseState) {
        case eAudioFadeToPause:
            if (mpAmbienceManager != nullptr) mpAmbienceManager->Pause(true);
            mPauseState = eAudioPaused;
            break;
        case eAudioFadeToUnPause:
        case eAudioFadeToGame:
            mPauseState = eAudioUnPaused;
            break;
        case eAudioFadeToTransition:
            mPauseState = eAudioTransition;
            if (mpMusicConductor != nullptr) {
                mpMusicConductor->PlayMusicEvent(audio::helper::MakeHash("TqlMusic"), audio::helper::MakeHash("Fadeout1s"));
            }
            mSpeechPlayer.EmergencyStop();
            break;
        default:
            break;
    }
}

void AudioManager::ChapterEnd() {
    if (mpMusicConductor != nullptr) {
        mpMusicConductor->DeActivateWander();
        mpMusicConductor->StopMusic();
    }
    mAudioCollisionManager.DeInit();
    mAudioCollisionManager.Init();
}

void AudioManager::StartConversation() {
    if (mbConversationFlag) {
        StopConversation();
        return;
    }
    Snapshot("conversationcam-in", 200);
    mbConversationFlag = true;
}

void AudioManager::StopConversation() {
    if (!mbConversationFlag) return;
    Snapshot("conversationcam-out", 1000);
    mbConversationFlag = false;
}

void AudioManager::ResumeParts() {
    mCutscenePlayer.UnPause();
    mSpeechPlayer.PauseSpeech(false);
    if (mpAmbienceManager != nullptr) mpAmbienceManager->Pause(false);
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
            mCutscenePlayer.Pause();
            mSpeechPlayer.PauseSpeech(true);
            mPauseState = eAudioFadeToPause;
            FadeUntil(fadeMs);
            break;
        case eAudioFadeToTransition:
        case eAudioTransition:
            mCutscenePlayer.Pause();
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
            ResumeParts();
            break;
        case eAudioFadeToTransition:
            ResumeParts();
            break;
        case eAudioTransitionPaused:
            mCutscenePlayer.UnPause();
            mPauseState = eAudioTransition;
            break;
        default:
            break;
    }
}

void AudioManager::StartChapterEndFade(s32 fadeMs) {
    if (mPauseState < eAudioUnPaused) ResumeParts();
    {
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
