#pragma once
// The animation plugin (kind 0), as far as the character systems read it: the bone cache's world
// positions and the refresh of the animation resource. The animated instance behind it is not attached
// yet, so the cache holds the positions last stored into it.
#include "Maths/cVector.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class PluginAnimate : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_ANIMATE;
    static constexpr u32 kBoneCacheSize = 32;

    // The world position of a bone by its bone-cache index; false (position unchanged) outside the cache.
    bool GetBoneWorldPositionByBoneCache(u32 index, cVector& position) const {
        if (index >= kBoneCacheSize) {
            return false;
        }
        position = mBoneCache[index];
        return true;
    }
    void SetBoneWorldPosition(u32 index, const cVector& position) {
        if (index < kBoneCacheSize) {
            mBoneCache[index] = position;
        }
    }
    // Takes up a changed mesh or skeleton.
    void RefreshRcbResource() { ++mRefreshCount; }

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    cVector mBoneCache[kBoneCacheSize] = {};
    u32 mRefreshCount = 0;

    static inline u32 mBaseID = 0;
};
