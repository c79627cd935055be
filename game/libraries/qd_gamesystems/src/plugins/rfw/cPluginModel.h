#pragma once
// Plugin kind 43: a model instance with lighting, shadow, layer and fade settings. Only its
// registration and seed size are here yet; the model instance comes with the models it draws.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class cPluginModel : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_MODEL;
    // Header, the mesh identifier (16 bytes) and thirteen words: hidden, lighting, shadow, colour,
    // render layer, shadow reception, world, camera attach, fade flag and level, rim light, cell name
    // (text) and light set.
    static constexpr u32 kSeedSize = 16 + 16 + 13 * 4;

    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gcPluginModelInfo;
