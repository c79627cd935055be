#pragma once
// The render plugin (kind 3): one static model at its entity. It makes a prop of the seed's mesh,
// writes the entity's matrix and the hidden word to the prop's render-data variables under the entity's
// node every logic step, and for the two ray-cast shadow types places a blob shadow ("shadowLoc") on
// the ground below the entity, fading it with height. While the entity is off the model is hidden and
// the game's hidden request is only kept.
#include "Common/Endian.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "plugins/shared/DynamicMesh.h"
#include "plugins/shared/ResourceIdentifier.h"

class PluginPhysics;
class cVodezWriter;

struct PluginSeedRender : HybridPluginSeed {
    ResourceIdentifierBE mMeshName;      // "MeshName"
    Zeph::Endian::BigU32 mLightType;      // "LightType": 0 none, 1 flat, 2 lit, 3 effect-lit
    Zeph::Endian::BigU32 mRGBA;           // "Colour": carried, not applied
    Zeph::Endian::BigU32 mHidden;         // "Hidden"
    Zeph::Endian::BigU32 mShadow;         // "Shadow": seed shadow type 0 to 5
    Zeph::Endian::BigU32 mAttachType;     // "AttachType"
    Zeph::Endian::BigU32 mWorldIndex;     // "WorldIndex"
    Zeph::Endian::BigU32 mRecieveShadows;  // "Recieve Shadow"
};
static_assert(sizeof(PluginSeedRender) == 60 && offsetof(PluginSeedRender, mRecieveShadows) == 56);

// The blob shadow both static render plugins place: a ray from just above the bottom of the entity's
// body (its position without one) 8 units down.
struct BlobShadowCast {
    cMatrix mMatrix;  // horizontal axes of the entity, at the hit point
    float mLevel;     // 1 within 4 units of the start, fading to 0 at 8
    float mFraction;  // of the ray, 1 on a miss
};
BlobShadowCast CastBlobShadow(const Hybrid& entity, const PluginPhysics* physics);

class PluginRender : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_RENDER;

    PluginRender() = default;
    ~PluginRender() override;

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    void SimUpdate(const cTime& time) override;
    void HybridTurnedOn() override;
    void HybridTurnedOff() override;
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    // Kept while the entity is off; shown or hidden when it is switched on.
    void SetHiddenFlag(bool hidden);
    bool IsHidden() const { return mHidden; }
    // Writes the entity's matrix now, for callers that move it between steps.
    void UpdateWorldFrame();
    void UpdateWorldFrame(const cMatrix& matrix);
    void DisableUpdateWorldFrame(bool disable) { mDisableUpdateWorldFrame = disable; }
    // The entity's matrix without interpolation from the old place.
    void TeleportWithCut();
    void SetMeshResource(const ResourceIdentifier* mesh, s32 attachType);
    // Nothing when the mesh is the one loaded; otherwise a new prop with the current shadow type.
    void SetMesh(const ResourceIdentifier& mesh);
    void SetShadow(u32 type);
    void SetAsTargetForLighting(bool target);
    void SetColour(u32 rgba);
    u32 GetLightingType() const;
    // Makes the destination, owned by `owner`, a visible copy of this plugin's model and settings.
    void Clone(PluginRender* destination, Hybrid* owner) const;
    cModelProp* GetModelProp() const { return mDynamicMesh.m_pModel; }

    static void SeedDefaults(HybridPluginSeed* seed);

    ResourceIdentifier mLoadedResource;
    DynamicMesh mDynamicMesh;
    cVodezWriter* mpVodezWriter = nullptr;  // the blob shadow's, with a ray-cast shadow type only
    u32 mShadowType = 0;
    cVector mOldPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    PluginPhysics* mpPhysics = nullptr;
    bool mHidden = false;
    bool mHybridOff = false;
    bool mDisableUpdateWorldFrame = false;

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    void ProcessFastBlobRayCast(bool teleport);
};

extern constinit HybridPluginInfo gPluginRenderInfo;

// The skinned kinds sit in a header of their own; users of the render plugins include both through this one.
#include "plugins/render/PluginRenderSkinned.h"
