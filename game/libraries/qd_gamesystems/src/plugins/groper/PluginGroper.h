#pragma once
// The value-writer plugin (kind 1), as far as the character systems drive it: the value that selects
// the texture variant its model shows. The render-data channel it writes into is not built yet, so the
// plugin only holds the value it was given.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class PluginGroper : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_GROPER;

    void SetValue(u32 value) { mValue = value; }
    u32 GetValue() const { return mValue; }
    // Gives the destination, owned by `owner`, this plugin's value.
    void Clone(PluginGroper* destination, Hybrid* owner) const {
        destination->mpHybrid = owner;
        destination->mValue = mValue;
    }

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    u32 mValue = 0;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginGroperInfo;
