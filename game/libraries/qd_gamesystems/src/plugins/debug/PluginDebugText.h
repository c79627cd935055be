#pragma once
// Plugin kind 92: a development text on an entity. Only its registration and seed size are here yet.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class PluginDebugText : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_DEBUG_TEXT;
    // Header and the text pointer.
    static constexpr u32 kSeedSize = 16 + 4;

    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginDebugTextInfo;
