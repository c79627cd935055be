#pragma once
// The model plugin (kind 43): one model instance with the full set of instance settings (lighting,
// shadow, colour, layer, shadow reception, world, attach mode, fade, rim light, light set and one
// visibility cell), following its entity's matrix every logic step. The instance's animated materials
// read a "Groper" value published on the entity's node.
#include "Common/Endian.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "platform/console_memory.h"
#include "plugins/shared/ResourceIdentifier.h"

class cModelInstance;
class cVodezReader;

struct cPluginSeedModel : HybridPluginSeed {
    ResourceIdentifierBE mMeshName;        // "MeshName"
    Zeph::Endian::BigU32 mHiddenFlag;      // "HiddenFlag"
    Zeph::Endian::BigU32 mLightingType;    // "Lighting": 0 none, 1 flat, 2 lit, 3 effect-lit
    Zeph::Endian::BigU32 mShadowType;      // "Shadow": seed shadow type 0 to 5
    Zeph::Endian::BigU32 mColour;          // "Colour": handed over with its bytes reversed
    Zeph::Endian::BigU32 mRenderLayer;     // "RenderLayer"
    Zeph::Endian::BigU32 mShadowReceive;   // "ShadowReceive"
    Zeph::Endian::BigU32 mWorldIndex;      // "WorldIndex"
    Zeph::Endian::BigU32 mCameraAttach;    // "CameraAttach": eUNATTACHED 0 to eATTACH_ROTATING_SPRITE 5
    Zeph::Endian::BigU32 mFadeFlag;        // "FadeFlag"
    Zeph::Endian::BigF32 mFadeLevel;       // "FadeLevel"
    Zeph::Endian::BigU32 mRimLight;        // "RimLight"
    Ptr32<const char> mVizCellName;        // "VizCellName": the one cell the model is drawn in, or null
    Zeph::Endian::BigU32 mCustomLightSet;  // "CustomLightSet"
};
static_assert(sizeof(cPluginSeedModel) == 84 && offsetof(cPluginSeedModel, mCustomLightSet) == 80);

// The four bytes of a colour word in reverse order (the least significant becomes the most).
constexpr u32 ReverseColourBytes(u32 c) {
    return (c >> 24) | ((c >> 8) & 0xFF00u) | ((c << 8) & 0xFF0000u) | (c << 24);
}

class cPluginModel : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_MODEL;

    cPluginModel() = default;
    ~cPluginModel() override { cPluginModel::DeInit(); }

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    void SimUpdate(const cTime& time) override;
    void HybridTurnedOn() override;
    void HybridTurnedOff() override;
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    // Replaces the instance by one of `mesh`; a negative attach type attaches nothing.
    void SetMeshResource(const ResourceIdentifier* mesh, s32 attach);
    // The entity's node, in one buffer shared by every call (the next call overwrites it).
    const char* GetNodeName_Static() const;
    cModelInstance* GetModelInstance() const { return mpIns; }

    // Draws the model only in the first cell of its containing zone named `cellName` (exactly); no
    // zone, no level or no such cell sets no mask.
    void ApplyVizCell(const char* cellName);

    static void SeedDefaults(HybridPluginSeed* seed);

    cModelInstance* mpIns = nullptr;
    cVodezReader* mpLocator = nullptr;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gcPluginModelInfo;
