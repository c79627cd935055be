#pragma once
// The light plugin (kind 41): one light of the world light table (ambient, directional, point or rim),
// with colour, intensity, shadows, the light sets it lights and an optional restriction to the cells
// around it. It does not follow its entity after Init.
// The light-modulator plugin (kind 42): an uncompressed 32-bit TGA light-modulation map laid in the
// entity's horizontal plane, which tints and scales the lights of what lies over or under it.
#include "Common/Endian.h"
#include "Maths/cVector.h"
#include "Rill/RillAssetManager.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "plugins/shared/ResourceIdentifier.h"

class cLightModulator;

struct cPluginSeedLight : HybridPluginSeed {
    Zeph::Endian::BigU32 mType;             // "Type": 1 ambient, 2 directional, 3 point, 4 rim, else none
    Zeph::Endian::BigU32 mShadowCast;       // "ShadowCast"
    Zeph::Endian::BigF32 mShadowLevel;      // "ShadowLevel"
    Zeph::Endian::BigF32 mModulation;       // "Modulation"
    Zeph::Endian::BigF32 mRadius;           // "Radius"
    Zeph::Endian::BigF32 mFallOffStart;     // "FallOffStart": percent of the radius
    Zeph::Endian::BigU32 mLSGlobal;         // "LightAll": light-set bit 1
    Zeph::Endian::BigU32 mLSPeople;         // "LightPeople": bit 2
    Zeph::Endian::BigU32 mLSCreature;       // "LightCreature": bit 4
    Zeph::Endian::BigU32 mLSProp;           // "LightProp": bit 8
    Zeph::Endian::BigU32 mLightSetToLight;  // "LightSetToLight": non-zero replaces the four bits
    Zeph::Endian::BigF32 mOffsetH;          // "HorizontalOffset"
    Zeph::Endian::BigF32 mOffsetV;          // "VerticalOffset"
    Zeph::Endian::BigU32 mRimAsKey;         // "RimAsKey"
    Zeph::Endian::BigU32 mColour;           // "Colour": R, G, B, A from the most significant byte
    Zeph::Endian::BigF32 mIntensity;        // "Intensity"
    Zeph::Endian::BigU32 mLocalLight;       // "Local": LocalMaskType
    Zeph::Endian::BigU32 mMixGroup;         // "MixGroup"
};
static_assert(sizeof(cPluginSeedLight) == 88 && offsetof(cPluginSeedLight, mMixGroup) == 84);

class cPluginLight : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_LIGHT;
    static constexpr u32 kNoLight = 0xFFFFFFFFu;

    cPluginLight() = default;
    ~cPluginLight() override { cPluginLight::DeInit(); }

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    void Tweak(u32 attribute, const void* value) override;
    void TweakPosition() override;
    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    // Writes every setting into the light; nothing without a light.
    void SettingsUpdate();

    static void SeedDefaults(HybridPluginSeed* seed);

    cVector mColour = cVector(0.0f, 0.0f, 0.0f, 0.0f);  // channels 0 to 1
    cVector mPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector mDirection = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    float mIntensity = 0.0f;
    float mRadius = 0.0f;
    float mFallOffStart = 0.0f;
    float mModulation = 0.0f;
    float mShadowLevel = 0.0f;
    float mHorizOffset = 0.0f;
    float mVertOffset = 0.0f;
    // Colour x intensity x 127.5 per channel, red in the low byte; read back / 128 (2.0 is full).
    u32 mRGBA = 0;
    u32 mType = 0;
    u32 mLightSet = 0;
    u32 mLightHandle = kNoLight;
    u32 mShadowCast = 0;
    u32 mRimAsKey = 0;
    u32 mLocalLight = 0;
    u32 mMixGroup = 0;

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    void SetColour(u32 rgba);
    void PackRGBA();
    void ReadPlacement();
};

struct cPluginSeedLightModulator : HybridPluginSeed {
    ResourceIdentifierBE mTexture;  // "Texture": word 0 names the map, asset type "LightModulationMap"
    Zeph::Endian::BigF32 mMin;      // "Min"
    Zeph::Endian::BigF32 mMax;      // "Max"
};
static_assert(sizeof(cPluginSeedLightModulator) == 40);

// The map's asset client: the modulator exists while an acceptable map is loaded.
class cPluginLightModulatorClient : public cRillAssetClient {
public:
    static constexpr u32 kHeaderBytes = 18;

    // Takes only an uncompressed true-colour 32-bit TGA whose pixels all lie within `size`.
    void OnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
    void OnUnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;

    cLightModulator* mpModulator = nullptr;
    bool mRegistered = false;
};

class cPluginLightModulator : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_LIGHT_MODULATOR;

    cPluginLightModulator() = default;
    ~cPluginLightModulator() override { cPluginLightModulator::DeInit(); }

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    void SimUpdate(const cTime& time) override;
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    static void SeedDefaults(HybridPluginSeed* seed);

    cPluginLightModulatorClient mModClient;
    // Kept only: the modulator's range is always 0.0 to 2.0.
    float mMin = 0.0f;
    float mMax = 0.0f;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gcPluginLightInfo;
extern constinit HybridPluginInfo gcPluginLightModulatorInfo;
