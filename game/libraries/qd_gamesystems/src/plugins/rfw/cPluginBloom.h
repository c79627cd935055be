#pragma once
// Plugin kinds 52, 54 and 65: the bloom, bloom-ray and fog-map screen-pass settings. Only their
// registrations and seed sizes are here yet; the screen passes take them up when they are built.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class cPluginBloom : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_BLOOM;
    // Header, the active flag and four layers of colour and active flag.
    static constexpr u32 kSeedSize = 16 + 9 * 4;

    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

class cPluginBloomRay : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_BLOOM_RAY;
    // Header, active, two colours, two scales, layer count, two radii.
    static constexpr u32 kSeedSize = 16 + 8 * 4;

    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

class cPluginFogMap : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_FOG_MAP;
    // Header, texture name (text), colour, projection, near, far, bottom, top, radius, fall-off start.
    static constexpr u32 kSeedSize = 16 + 9 * 4;

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gcPluginBloomInfo;
extern constinit HybridPluginInfo gcPluginBloomRayInfo;
extern constinit HybridPluginInfo gcPluginFogMapInfo;
