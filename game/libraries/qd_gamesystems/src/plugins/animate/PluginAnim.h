#pragma once
// Plugin kind 87: moves its entity along a curve animation. Only its registration and seed size are
// here yet.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class PluginAnim : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_ANIM;
    // Header, the animation's file name (text) and the start flag.
    static constexpr u32 kSeedSize = 16 + 2 * 4;

    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginAnimInfo;
