#pragma once
// The audio main object and its handlers, as far as the game reaches them: every sound paused or
// resumed at once, the music handler, the mixer handler (faders and snapshots), software and hardware
// reverb, and the 3-D reverb distances. The reverb handler is not attached to the sound runtime yet: it
// keeps what it was last asked, and the latest calls in order, for its readers. Main thread only.
#include "modules/FrontEnd/TxData.h"
#include "platform/types.h"
#include "services/AudioHash.h"
#include "services/Mixer.h"
#include "services/MusicHandler.h"

namespace audio {

class SFXHandler;

// One call a handler was asked to make: its call number (the handler's own list), a name hash or type,
// a value (volume, level, flag as 0 or 1) and a time in ms (0 where the call has none).
struct HandlerCall {
    u32 mCall = 0;
    u32 mName = 0;
    f32 mValue = 0.0f;
    u32 mTime = 0;
};

// The last kSize calls, oldest first, and how many there were in all.
class HandlerCallRecord {
public:
    static constexpr u32 kSize = 8;
    void Add(const HandlerCall& call) {
        mCalls[mCount % kSize] = call;
        ++mCount;
    }
    u32 Count() const { return mCount; }
    // n = 0 is the newest call; n must be below min(Count(), kSize).
    const HandlerCall& Recent(u32 n) const { return mCalls[(mCount - 1 - n) % kSize]; }
    void Clear() { mCount = 0; }

private:
    HandlerCall mCalls[kSize] = {};
    u32 mCount = 0;
};

class ReverbHandler {
public:
    enum Call : u32 { eUseSWReverb, eUseHWReverb };
    // The software reverb by name hash, the hardware one by type; level 0 to 1.
    void UseSWReverb(u32 name, f32 level) { mCalls.Add({eUseSWReverb, name, level, 0}); }
    void UseHWReverb(u32 type, f32 level) { mCalls.Add({eUseHWReverb, type, level, 0}); }
    const HandlerCallRecord& Calls() const { return mCalls; }
    void ClearCalls() { mCalls.Clear(); }

private:
    HandlerCallRecord mCalls;
};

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
    // The audio hash: FNV-1 over the lower-cased name taken as signed bytes; 0 for null.
    static u32 MakeHash(const char* name) { return ::audio::MakeAudioHash(name); }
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
    f32 mReverbMinDistance = 0.0f;
    f32 mReverbMaxDistance = 0.0f;
};

}  // namespace Morwel::Framework

inline constinit Morwel::Framework::AudioMain gAudioMain;
