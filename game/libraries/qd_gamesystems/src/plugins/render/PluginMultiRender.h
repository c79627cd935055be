#pragma once
// The multi-render plugin (kind 68): one of several static models of one entity. Each places its model
// once, at the entity's matrix when it initialises, on a node of its own (the entity's address plus the
// instance number); the blob shadow alone follows the entity, on the entity's plain node, shared by all
// of its multi-render plugins. No entity type of the game holds one.
#include "plugins/render/PluginRender.h"

struct PluginSeedMultiRender : HybridPluginSeed {
    ResourceIdentifierBE mMeshName;    // "MeshName"
    Zeph::Endian::BigU32 mLightType;   // "LightType"
    Zeph::Endian::BigU32 mRGBA;        // "Colour": carried, not applied
    Zeph::Endian::BigU32 mHidden;      // "Hidden"
    Zeph::Endian::BigU32 mShadow;      // "Shadow"
    Zeph::Endian::BigU32 mAttachType;  // "AttachType"
    Zeph::Endian::BigU32 mWorldIndex;  // "WorldIndex"
    Zeph::Endian::BigU32 mThisIndex;   // "ThisIndex": keeps the node names of one entity's models apart
};
static_assert(sizeof(PluginSeedMultiRender) == 60 && offsetof(PluginSeedMultiRender, mThisIndex) == 56);

class PluginMultiRender : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_MULTI_RENDER;

    PluginMultiRender() = default;
    ~PluginMultiRender() override;

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    // Only the blob shadow: the model stays where Init placed it.
    void SimUpdate(const cTime& time) override;
    void HybridTurnedOn() override;
    void HybridTurnedOff() override;
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    void SetMeshResource(const ResourceIdentifier* mesh, s32 attachType);
    void SetShadow(u32 type);
    void SetHiddenFlag(bool hidden);
    void SetZCompare(bool enable, u32 method) { mDynamicMesh.SetZCompare(enable, method); }
    void SetBaseLayer(const char* layer, s32 offset) { mDynamicMesh.SetBaseLayer(layer, offset); }
    void SetAsTargetForLighting(bool target);

    static void SeedDefaults(HybridPluginSeed* seed);

    DynamicMesh mDynamicMesh;
    cVodezWriter* mpVodezWriter = nullptr;
    u32 mShadowType = 0;
    cVector mOldPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    PluginPhysics* mpPhysics = nullptr;
    u32 mThisIndex = 0;
    bool mHidden = false;
    bool mHybridOff = false;

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    void ProcessFastBlobRayCast();
};

extern constinit HybridPluginInfo gPluginMultiRenderInfo;
