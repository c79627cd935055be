#pragma once
// Plugin kind 28: an object that can be levitated and targeted: its hover height and targetable bit.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class PluginNonCombat : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_NON_COMBAT;

    void SetTargetable(bool targetable) { mbTargetable = targetable; }
    bool IsTargetable() const { return mbTargetable; }
    void SetHoverHeight(f32 height) { mHoverHeight = height; }
    f32 GetHoverHeight() const { return mHoverHeight; }

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    f32 mHoverHeight = 0.0f;
    bool mbTargetable = false;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginNonCombatInfo;
