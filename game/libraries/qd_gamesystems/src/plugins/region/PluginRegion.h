#pragma once
// Plugin kinds 29 (region) and 30 (trigger): a box around the entity, in the entity's own axes, that
// answers whether a point or another entity's position lies inside. The box includes its faces.
#include "Maths/cVector.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class PluginRegion : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_REGION;

    // False without an owning entity.
    bool Contains(const cVector& point) const;
    // False when the reference is not bound.
    bool Contains(const HybridRef& entity) const;

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    cVector mMin = cVector(0.0f, 0.0f, 0.0f);
    cVector mMax = cVector(0.0f, 0.0f, 0.0f);

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

class PluginTrigger : public PluginRegion {
public:
    static constexpr u32 kKind = ePLUGIN_TRIGGER;

    u32 GetTypeID() const override { return mBaseID; }

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginRegionInfo;
extern constinit HybridPluginInfo gPluginTriggerInfo;
