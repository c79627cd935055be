#pragma once
// Plugin kinds 41 and 42: a light and a light-modulation map. Only their registrations and seed sizes
// are here yet; the lights module takes them up when they are built.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class cPluginLight : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_LIGHT;
    // Header and eighteen words (type, shadows, modulation, radius, fall-off, light-set bits, offsets,
    // rim as key, colour, intensity, local mask, mix group).
    static constexpr u32 kSeedSize = 16 + 18 * 4;

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

class cPluginLightModulator : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_LIGHT_MODULATOR;
    // Header, the texture identifier (16 bytes), minimum and maximum.
    static constexpr u32 kSeedSize = 16 + 16 + 2 * 4;

    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gcPluginLightInfo;
extern constinit HybridPluginInfo gcPluginLightModulatorInfo;
