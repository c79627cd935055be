#pragma once
// Plugin kind 123: keeps its entity at another entity. Only its registration and seed size are here yet.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class PluginFollower : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_FOLLOWER;
    // Header, the followed entity's identifier (16 bytes), two behaviours, padding, the offset vector.
    static constexpr u32 kSeedSize = 48 + 16;

    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginFollowerInfo;
