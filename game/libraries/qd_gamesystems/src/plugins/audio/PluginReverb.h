#pragma once
// Plugin kind 23: a reverb setting, the software reverb by name and the hardware one by type, applied
// through the audio root's reverb handler at the level its owner gives.
#include "Common/Endian.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

struct PluginSeedReverb : HybridPluginSeed {
    Ptr32<const char> mSoftware;          // "SoftwareName"
    Zeph::Endian::BigU32 mHardware;       // "HardwareType"
    Zeph::Endian::BigF32 mNGDecay;        // "NG Decay"
    Zeph::Endian::BigF32 mNGRoomSize;     // "NG Room Size"
    Zeph::Endian::BigF32 mNGBrightness;   // "NG Brightness"
};
static_assert(sizeof(PluginSeedReverb) == 36);

class PluginReverb : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_REVERB;

    void Init(HybridPluginSeed* seed) override;
    // 0 software name, 1 hardware type, 2 to 4 the three tuning values.
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    // Software reverb first, then hardware; nothing without a reverb handler. Level 0 to 1.
    void SetLevel(f32 level) const;

    u32 mSoftware = 0;
    u32 mHardware = 0;
    f32 mNGDecay = 0.0f;  // kept for the reverb data; SetLevel does not use them
    f32 mNGRoomSize = 0.0f;
    f32 mNGBrightness = 0.0f;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginReverbInfo;
