#pragma once
// The audio root: the one entry point of the audio services. Its Init reads the audio options and,
// unless audio is disabled, starts the services (sound library, sound-bank runtime, music engine) and
// makes the sound-effect, mixer, listener, music, reverb and user-interface handlers; the seven audio
// asset handlers are registered either way, so audio data in loaded files is claimed (and ignored while
// audio is off). It owns the level loader's bank-loading gate, which admits one class of bank loads at a
// time. Everything it makes comes from the allocator given to it and goes in DeInit. Main thread only.
#include "Allocator/IAllocator.h"
#include "platform/types.h"
#include "services/AudioHash.h"
#include "services/ListenerHandler.h"
#include "services/Mixer.h"
#include "services/MusicHandler.h"
#include "services/ReverbHandler.h"

namespace audio {
class AudioServicesHandler;
class DefaultDebug;
class GUIAudioEventHandler;
class GUIMixerHandler;
class GUIMusicHandler;
class GUISFXHandler;
class GUISpeechHandler;
class IDebug;
class ListenerHandler;
class MixerHandler;
class MusicHandler;
class ReverbHandler;
class SFXHandler;
}  // namespace audio

namespace Morwel::audio {
class AudioBankResourceHandler;
class AudioResourceHandler;
class BankHeaderResourceHandler;
class MixerResourceHandler;
class MusicResourceHandler;
class ReverbResourceHandler;
class SpeechResourceHandler;
}  // namespace Morwel::audio

namespace Morwel::Framework {

// An empty object kept for the console's live tweaking.
struct LiveTweaker {};

class AudioMain {
public:
    static constexpr const char* kDefaultExternalPath = "audio/patch/";

    // Nothing is made here; a null allocator gives a root whose Init only reads the options.
    explicit AudioMain(Zeph::Allocator::IAllocator* allocator);
    virtual ~AudioMain() = default;
    AudioMain(const AudioMain&) = delete;
    AudioMain& operator=(const AudioMain&) = delete;

    // `debug` null: a DefaultDebug of its own. False when the audio services did not start (audio is
    // then off and no asset handler is registered).
    bool Init(::audio::IDebug* debug);
    void DeInit();
    // Reverb, mixer (on the front-end clock's milliseconds), then the services and the runtime's
    // synchronous tasks; nothing while audio is off.
    void Update();
    void SimUpdate() { Update(); }
    // One class of bank loads at a time, sound-effect banks before music: a class once admitted runs
    // until nothing of it is pending. Then Update. True while a class is admitted.
    bool ProcessBankLoading();
    s32 GetBankLoading() const { return mBankLoading; }
    // -1 while audio is off; else the runtime's bank slot of that name (-1 when not registered).
    s32 BankExists(const char* name) const;
    bool AllStopsComplete() const { return true; }
    void TrimStaticAllocators();

    ::audio::AudioServicesHandler* GetServices() const { return mpAudioServices; }
    ::audio::SFXHandler* GetSFXHandler() const { return mpSFXHandler; }
    ::audio::MixerHandler* GetMixerHandler() const { return mpMixerHandler; }
    ::audio::ListenerHandler* GetListenerHandler() const { return mpListenerHandler; }
    ::audio::ReverbHandler* GetReverbHandler() const { return mpReverbHandler; }
    ::audio::MusicHandler* GetMusicHandler() const { return mpMusicHandler; }
    ::audio::GUIAudioEventHandler* GetGUIAudioEventHandler() const { return mpGUIAudioEventHandler; }
    ::audio::IDebug* GetDebug() const { return mpDebug; }
    // A test's own handlers (a root that made none keeps them; DeInit leaves them alone).
    void SetServices(::audio::AudioServicesHandler* services) { mpAudioServices = services; }
    void SetSFXHandler(::audio::SFXHandler* handler) { mpSFXHandler = handler; }
    void SetMixerHandler(::audio::MixerHandler* handler) { mpMixerHandler = handler; }
    void SetListenerHandler(::audio::ListenerHandler* handler) { mpListenerHandler = handler; }
    void SetReverbHandler(::audio::ReverbHandler* handler) { mpReverbHandler = handler; }
    void SetMusicHandler(::audio::MusicHandler* handler) { mpMusicHandler = handler; }

    // The asset handlers' type names registered with the asset registry, in their registration order.
    u32 AssetHandlerTypes(const char** types, u32 room) const;

    // The name of the current language ("EN-US").
    static const char* GetLanguage();
    bool GetNoAudio() const { return mNoAudio; }
    void SetNoAudio(bool on) { mNoAudio = on; }
    bool GetNoMusic() const { return mNoAudio || mNoMusic; }
    void SetNoMusic(bool on) { mNoMusic = on; }
    void SetUseExternalFiles(bool on) { mUseExternalFiles = on; }
    bool GetUseExternalFiles() const { return mUseExternalFiles; }
    const char* GetExternalPath() const { return mExternalPath; }
    bool GetLogDiscStreaming() const { return mLogDiscStreaming; }
    void SetLogDiscStreaming(bool on) { mLogDiscStreaming = on; }

    // The audio hash (0 for null); through the root's services when they run, which may record the name.
    static u32 MakeHash(const char* name);
    static u32 MakeHash(const char* name, u32 start);
    // The services' recorded name; null without services.
    const char* GetHashName(u32 hash) const;
    // The hash of a file's base name ("a\\b/c.d.e" hashes "c"); 0 without a root.
    static u32 GetNameHashFromFullPath(const char* path);

    void SetLowPassFilter(s32 cutoff, f32 duckVolume);
    // The distances over which the 3-D reverb applies, passed on to the services.
    void Set3DReverbInfo(f32 minDistance, f32 maxDistance);
    f32 Get3DReverbMinDistance() const { return mReverbMinDistance; }
    f32 Get3DReverbMaxDistance() const { return mReverbMaxDistance; }
    // Every sound of the runtime paused or resumed at once.
    void PauseAll();
    void UnPauseAll();
    bool IsAllPaused() const { return mAllPaused; }

private:
    template <typename T, typename... Args>
    T* Make(const char* tag, Args&&... args);
    template <typename T>
    void Free(T*& object);
    void MakeAssetHandlers();
    void FreeAssetHandlers();

    ::audio::AudioServicesHandler* mpAudioServices = nullptr;
    ::audio::SFXHandler* mpSFXHandler = nullptr;
    ::audio::MixerHandler* mpMixerHandler = nullptr;
    ::audio::ListenerHandler* mpListenerHandler = nullptr;
    ::audio::ReverbHandler* mpReverbHandler = nullptr;
    ::audio::MusicHandler* mpMusicHandler = nullptr;
    ::audio::DefaultDebug* mpDefaultDebug = nullptr;
    ::audio::IDebug* mpDebug = nullptr;
    ::audio::GUIAudioEventHandler* mpGUIAudioEventHandler = nullptr;
    ::audio::GUIMusicHandler* mpGUIMusicHandler = nullptr;
    ::audio::GUISFXHandler* mpGUISFXHandler = nullptr;
    ::audio::GUISpeechHandler* mpGUISpeechHandler = nullptr;
    ::audio::GUIMixerHandler* mpGUIMixerHandler = nullptr;
    Zeph::Allocator::IAllocator* mpAllocator = nullptr;
    s32 mBankLoading = 0;  // 0 idle, 1 sound-effect banks admitted, 2 music banks admitted
    Morwel::audio::AudioResourceHandler* mpAudioResourceHandler = nullptr;
    Morwel::audio::AudioBankResourceHandler* mpAudioBankResourceHandler = nullptr;
    Morwel::audio::BankHeaderResourceHandler* mpBankHeaderResourceHandler = nullptr;
    Morwel::audio::MusicResourceHandler* mpMusicResourceHandler = nullptr;
    Morwel::audio::MixerResourceHandler* mpMixerResourceHandler = nullptr;
    Morwel::audio::ReverbResourceHandler* mpReverbResourceHandler = nullptr;
    Morwel::audio::SpeechResourceHandler* mpSpeechResourceHandler = nullptr;
    bool mNoAudio = false;
    bool mNoMusic = false;
    bool mUseExternalFiles = false;
    char mExternalPath[256] = "audio/patch/";
    s32 mStreamState = 0;     // diagnostics only: the disc stream's last state
    bool mDataStream = false;  // diagnostics only: whether the asynchronous streams were busy
    bool mDebug2d = false;
    bool mDebug3d = false;
    bool mDebugMixer = false;
    LiveTweaker mLiveTweaker;
    bool mLogDiscStreaming = false;
    bool mAllPaused = false;
    // What this root made, which DeInit frees; a handler a test put in its place is left alone.
    struct Made {
        ::audio::AudioServicesHandler* services = nullptr;
        ::audio::SFXHandler* sfx = nullptr;
        ::audio::MixerHandler* mixer = nullptr;
        ::audio::ListenerHandler* listener = nullptr;
        ::audio::ReverbHandler* reverb = nullptr;
        ::audio::MusicHandler* music = nullptr;
    } mMade;
    f32 mReverbMinDistance = 0.0f;
    f32 mReverbMaxDistance = 0.0f;
};

// The audio root the game's audio module made; null before its PreInit and after its PostDeInit.
extern AudioMain* gAudioMain;

}  // namespace Morwel::Framework

// The game reaches the root by this name.
using Morwel::Framework::gAudioMain;
