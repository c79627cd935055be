#pragma once
// The audio main object and its handlers, as far as the game reaches them: every sound paused or
// resumed at once, the music handler, the mixer handler (faders and snapshots), the reverb and listener
// handlers, the 3-D reverb distances, and the runtime's banks by name. Main thread only.
#include "modules/FrontEnd/TxData.h"
#include "platform/types.h"
#include "services/AudioHash.h"
#include "services/Mixer.h"
#include "services/ListenerHandler.h"
#include "services/MusicHandler.h"
#include "services/ReverbHandler.h"

namespace audio {
class SFXHandler;
}  // namespace audio

namespace Morwel::Framework {

class AudioMain {
public:
    void PauseAll() { mAllPaused = true; }
    void UnPauseAll() { mAllPaused = false; }
    bool IsAllPaused() const { return mAllPaused; }
    // Each handler is null until one is attached.
    ::audio::SFXHandler* GetSFXHandler() const { return mpSFXHandler; }
    void SetSFXHandler(::audio::SFXHandler* handler) { mpSFXHandler = handler; }
    ::audio::MusicHandler* GetMusicHandler() const { return mpMusicHandler; }
    void SetMusicHandler(::audio::MusicHandler* handler) { mpMusicHandler = handler; }
    ::audio::MixerHandler* GetMixerHandler() const { return mpMixerHandler; }
    void SetMixerHandler(::audio::MixerHandler* handler) { mpMixerHandler = handler; }
    ::audio::ReverbHandler* GetReverbHandler() const { return mpReverbHandler; }
    void SetReverbHandler(::audio::ReverbHandler* handler) { mpReverbHandler = handler; }
    ::audio::ListenerHandler* GetListenerHandler() const { return mpListenerHandler; }
    void SetListenerHandler(::audio::ListenerHandler* handler) { mpListenerHandler = handler; }
    // The audio hash: FNV-1 over the lower-cased name taken as signed bytes; 0 for null.
    static u32 MakeHash(const char* name) { return ::audio::MakeAudioHash(name); }
    // The hash of a file's base name: after the last '/' or '\\', cut at its first '.'.
    static u32 GetNameHashFromFullPath(const char* path) { return ::audio::GetNameHashFromFullPath(path); }
    // The runtime's bank slot of that name; -1 while audio is off or for a bank not registered.
    s32 BankExists(const char* name) const;
    // The distances over which the 3-D reverb applies (both 0 until set), passed on to the services.
    void Set3DReverbInfo(f32 minDistance, f32 maxDistance);
    void SetLowPassFilter(s32 cutoff, f32 duckVolume);
    f32 Get3DReverbMinDistance() const { return mReverbMinDistance; }
    f32 Get3DReverbMaxDistance() const { return mReverbMaxDistance; }
    // The audio services below the handlers; null while audio is off.
    ::audio::AudioServicesHandler* GetServices() const { return mpServices; }
    void SetServices(::audio::AudioServicesHandler* services) { mpServices = services; }
    // The per-frame pump: the services' emitters and buses on the front-end clock's milliseconds.
    void Update();
    // One class of bank loads at a time, sound-effect banks before music: a class once admitted runs
    // until nothing of it is pending. Then Update. True while a class is admitted.
    bool ProcessBankLoading();
    s32 GetBankLoading() const { return mBankLoading; }
    bool AllStopsComplete() const { return true; }
    void TrimStaticAllocators();

private:
    bool mAllPaused = false;
    s32 mBankLoading = 0;  // 0 idle, 1 sound-effect banks admitted, 2 music banks admitted
    ::audio::AudioServicesHandler* mpServices = nullptr;
    ::audio::SFXHandler* mpSFXHandler = nullptr;
    ::audio::MusicHandler* mpMusicHandler = nullptr;
    ::audio::MixerHandler* mpMixerHandler = nullptr;
    ::audio::ReverbHandler* mpReverbHandler = nullptr;
    ::audio::ListenerHandler* mpListenerHandler = nullptr;
    f32 mReverbMinDistance = 0.0f;
    f32 mReverbMaxDistance = 0.0f;
};

}  // namespace Morwel::Framework

inline constinit Morwel::Framework::AudioMain gAudioMain;
