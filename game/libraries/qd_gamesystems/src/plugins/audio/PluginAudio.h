#pragma once
// Plugin kind 19: an entity's sound. No sound-effect emitter exists yet, so Play only marks the sound
// as playing until Stop; nor does a streaming emitter, so a streamed sound does not start.
#include "Common/Callback.h"
#include "audio/AudioHelper.h"
#include "hybrid_system/Hybrid.h"

class PluginAudio : public HybridPlugin {
public:
    static constexpr u32 kKind = 19;

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }
    static inline u32 mBaseID = kHybridNoTypeIndex;

    void Play() { mPlaying = true; }
    // Streams the sound, calling back when it ends; without a streaming emitter nothing starts and the
    // callback is never made.
    void PlayStreamed(AudioPriority::EAudioPriority, const Callback0<void>&) {}
    void Stop() { mPlaying = false; }
    bool IsPlaying() const { return mPlaying; }

    u32 mCategory = 0;
    u32 mEvent = 0;
    bool mPlaying = false;
};

extern constinit HybridPluginInfo gPluginAudioInfo;
