#pragma once
// Plugin kind 21: an ambience started through the ambience manager, which owns the emitter it hands
// back; the plugin moves it with the entity and forgets it once it has stopped.
#include "audio/AudioHelper.h"
#include "audio/StreamEmitter.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

struct PluginSeedAmbience : HybridPluginSeed {
    Ptr32<const char> mCategory;  // "CatName"
    Ptr32<const char> mEvent;     // "EventName"
};
static_assert(sizeof(PluginSeedAmbience) == 24);

class PluginAmbience : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_AMBIENCE;

    void Init(HybridPluginSeed* seed) override;
    // 0 "CatName", 1 "EventName"; nothing restarts.
    void Tweak(u32 attribute, const void* value) override;
    void SimUpdate(const cTime& time) override;
    void HybridTurnedOff() override { Stop(); }
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    // Nothing without an ambience manager. The flag is handed to the manager.
    void Play(bool flag, AudioPriority::EAudioPriority priority);
    // Stops the emitter and keeps it until the next step.
    void Stop();
    bool IsPlaying() const { return mpEmitter != nullptr && mpEmitter->IsPlaying(); }

    u32 mCategory = 0;
    u32 mEvent = 0;
    audio::StreamEmitter* mpEmitter = nullptr;  // the ambience manager's

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginAmbienceInfo;
