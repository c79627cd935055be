#pragma once
// The screen-pass plugins. Bloom (kind 52): one bloom record of the bloom pass, kept at the entity with a
// radius from the entity's scale. Bloom ray (kind 54): one light-ray record kept at the entity. Fog map
// (kind 65): one fog map placed once, where the entity is at Init. Each owns its record from Init to
// DeInit; without a free record it holds none and does nothing.
#include "Common/Endian.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "platform/console_memory.h"

struct sBloomInstance;
struct sBloomRayInstance;
struct FogMapInstance;

// Colours are words with red in the most significant byte.
struct cPluginSeedBloom : HybridPluginSeed {
    Zeph::Endian::BigU32 mActiveFlag;  // "Active"
    struct Layer {
        Zeph::Endian::BigU32 mColour;  // "Colour<i>"
        Zeph::Endian::BigU32 mActive;  // "Active<i>"
    } mLayers[4];
};
static_assert(sizeof(cPluginSeedBloom) == 52);

struct cPluginSeedBloomRay : HybridPluginSeed {
    Zeph::Endian::BigU32 mActiveFlag;  // "Active"
    Zeph::Endian::BigU32 mColour0;     // "Colour0"
    Zeph::Endian::BigU32 mColour1;     // "Colour1"
    Zeph::Endian::BigF32 mScale0;      // "Scale0"
    Zeph::Endian::BigF32 mScale1;      // "Scale1"
    Zeph::Endian::BigU32 mLayerCount;  // "LayerCount"
    Zeph::Endian::BigF32 mRadius0;     // "Radius0"
    Zeph::Endian::BigF32 mRadius1;     // "Radius1"
};
static_assert(sizeof(cPluginSeedBloomRay) == 48);

struct cPluginSeedFogMap : HybridPluginSeed {
    Ptr32<const char> mTexture;           // "Texture"
    Zeph::Endian::BigU32 mColour;         // "Colour"
    Zeph::Endian::BigU32 mProjectionType;  // "Projection"
    Zeph::Endian::BigF32 mZnear;          // "Near"
    Zeph::Endian::BigF32 mZfar;           // "Far"
    Zeph::Endian::BigF32 mYbottom;        // "Bottom"
    Zeph::Endian::BigF32 mYtop;           // "Top"
    Zeph::Endian::BigF32 mRadius;         // "Radius"
    Zeph::Endian::BigF32 mFalloffStart;   // "Falloff start": percent
};
static_assert(sizeof(cPluginSeedFogMap) == 52);

class cPluginBloom : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_BLOOM;

    cPluginBloom() = default;
    ~cPluginBloom() override { cPluginBloom::DeInit(); }

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    void SimUpdate(const cTime& time) override;
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    static void SeedDefaults(HybridPluginSeed* seed);

    sBloomInstance* mpInstance = nullptr;

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    void Place();
};

class cPluginBloomRay : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_BLOOM_RAY;

    cPluginBloomRay() = default;
    ~cPluginBloomRay() override { cPluginBloomRay::DeInit(); }

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    void SimUpdate(const cTime& time) override;
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    static void SeedDefaults(HybridPluginSeed* seed);

    sBloomRayInstance* mpInstance = nullptr;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

class cPluginFogMap : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_FOG_MAP;

    cPluginFogMap() = default;
    ~cPluginFogMap() override { cPluginFogMap::DeInit(); }

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    static void SeedDefaults(HybridPluginSeed* seed);

    FogMapInstance* mpFogMapInstance = nullptr;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gcPluginBloomInfo;
extern constinit HybridPluginInfo gcPluginBloomRayInfo;
extern constinit HybridPluginInfo gcPluginFogMapInfo;
