#pragma once
// Plugin kind 29: makes its entity a volume (a box, an upright cylinder or an ellipsoid) placed, turned
// and sized by the entity's world matrix: the axis rows' lengths are the full extents. It answers
// whether a point or an entity's position lies inside, bounds included. The frame is rebuilt in any
// step in which the entity matrix changed; until then the region answers for the old place.
// A matrix with a zero-length axis row makes a region that contains nothing.
#include "Common/Endian.h"
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

namespace TriggerType {
enum ETriggerType : u32 {
    eTRIGGER_REGION = 0,
};
}  // namespace TriggerType

enum ERegionType : u32 {
    Box = 0,
    Cylinder = 1,  // its axis is the region's y axis
    Sphere = 2,    // an ellipsoid with the half extents as its semi-axes
    eRegionType_LIMIT = 3,
};

struct PluginSeedRegion : HybridPluginSeed {
    Zeph::Endian::BigU32 mRegionType;  // "RegionType"
};
static_assert(sizeof(PluginSeedRegion) == 20);

class PluginRegion : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_REGION;

    void Init(HybridPluginSeed* seed) override;
    void SimUpdate(const cTime& time) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }
    virtual bool IsType(TriggerType::ETriggerType type) const { return type == TriggerType::eTRIGGER_REGION; }

    bool Contains(const cVector& point) const;
    // False when the reference does not resolve to an entity.
    bool Contains(const HybridRef& entity) const;

    static void SeedDefaults(HybridPluginSeed* seed);

    cMatrix m_LastPosition;  // the entity matrix the frame was built from
    cMatrix m_WorldFrame;    // unit axis rows (zero rows stay zero) and the entity's translation
    cVector m_LocalScale = cVector(0.0f, 0.0f, 0.0f);             // full extents along x, y, z
    cVector m_RecipHalfLocalScaleSq = cVector(0.0f, 0.0f, 0.0f);  // 1 / (extent / 2)^2 per axis; 0 for a zero extent
    ERegionType m_RegionType = Box;

    static inline u32 mBaseID = kHybridNoTypeIndex;

protected:
    // Region part of a seed whose layout starts like PluginSeedRegion.
    void InitRegion(const PluginSeedRegion* seed);
    void BuildFrame();
};

extern constinit HybridPluginInfo gPluginRegionInfo;
