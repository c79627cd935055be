#pragma once
// Plugin kind 22: one mixer change, a fader or snapshot by name, applied through the audio root's mixer
// handler when its owner asks.
#include "Common/Endian.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

struct PluginSeedMixer : HybridPluginSeed {
    Ptr32<const char> mName;          // "Fader/Snapshot Name"
    Zeph::Endian::BigU32 mEventType;  // "EventType": the change, below
    Zeph::Endian::BigU32 mTime;       // "Time": ms
    Zeph::Endian::BigF32 mVolume;     // "Volume": 0 to 1
    Zeph::Endian::BigU32 mEnable;     // "Enable": the mute flag of a mute change
};
static_assert(sizeof(PluginSeedMixer) == 36);

class PluginMixer : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_MIXER;
    enum EventType : u32 { eSetFader, eMuteFader, eSoloFader, eSetSnapshot, eHoldSnapshot, eReleaseSnapshot };

    void Init(HybridPluginSeed* seed) override;
    // 0 name, 1 type, 2 time, 3 volume, 4 enable.
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    // Nothing without a mixer handler, or for a type above eReleaseSnapshot.
    void Apply() const;

    static void SeedDefaults(HybridPluginSeed* seed);

    u32 mNameId = 0;
    u32 mTypeId = 0;
    u32 mTime = 0;
    f32 mVolume = 0.0f;
    bool mEnable = false;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginMixerInfo;
