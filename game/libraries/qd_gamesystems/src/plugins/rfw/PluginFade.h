#pragma once
// Plugin kind 108: fades its entity's models in and out. Only its registration and seed size are here
// yet: fading itself waits for the render plugins' models; a clone takes its new owner.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class PluginFade : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_FADE;
    // Header and nine words: enable, in, out and pre-fade times, range upper and lower, start faded
    // out, oscillation frequency and magnitude.
    static constexpr u32 kSeedSize = 16 + 9 * 4;

    void Clone(PluginFade* destination, Hybrid* owner) const { destination->mpHybrid = owner; }

    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginFadeInfo;
