#pragma once
// The skinned render plugins. PluginRenderSkinned (kind 4) owns the entity's skin, posed by the
// animation plugin and placed at the entity's matrix every step, with an optional blob shadow cast to
// the ground. PluginRenderSkinnedSubordinate (kind 5) binds one more mesh (a head, a body part) to that
// skin's skeleton, plus an alternate mesh shown while the main one loads; PluginRenderSkinnedSubordinateSimple
// (kind 6) binds one mesh without an alternate.
//  - A subordinate needs the entity's skin to bind its meshes; without it only the file hashes are kept,
//    and the skinned plugin's SetMeshResource binds them later.
//  - While the entity is off every mesh is hidden and the game's hidden requests are only kept.
#include "Common/Endian.h"
#include "Models/cModelFade.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "platform/console_memory.h"
#include "plugins/shared/ResourceIdentifier.h"
#include "plugins/shared/SkinnedMesh.h"

class cVodezWriter;

struct PluginSeedRenderSkinned : HybridPluginSeed {
    ResourceIdentifierBE mMeshName;        // "MeshName": null makes a plugin without a skin
    Zeph::Endian::BigU32 mRigidFlag;       // "RigidFlag"
    Ptr32<const char> mClipNode;           // "ClipNode": a text of the entity file, or null
    Ptr32<const char> mLightNode;          // "LightNode"
    Zeph::Endian::BigU32 mLightType;       // "LightType"
    Zeph::Endian::BigU32 mRGBA;            // "Colour": carried, not applied
    Zeph::Endian::BigU32 mHidden;          // "Hidden"
    Zeph::Endian::BigU32 mShadow;          // "Shadow": seed shadow type 0 to 5
    Zeph::Endian::BigU32 mWorldIndex;      // "WorldIndex"
    Zeph::Endian::BigU32 mCustomLightSet;  // "CustomLightSet": cLight::LightSet bits
};
static_assert(sizeof(PluginSeedRenderSkinned) == 68 && offsetof(PluginSeedRenderSkinned, mCustomLightSet) == 64);

// Both subordinate kinds take this seed.
struct PluginSeedRenderSkinnedSubordinate : HybridPluginSeed {
    ResourceIdentifierBE mMeshName;  // "MeshName"
    Zeph::Endian::BigU32 mHidden;    // "Hidden"
};
static_assert(sizeof(PluginSeedRenderSkinnedSubordinate) == 36);
using PluginSeedRenderSkinnedSubordinateSimple = PluginSeedRenderSkinnedSubordinate;

class PluginRenderSkinned : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_RENDER_SKINNED;

    PluginRenderSkinned() = default;
    ~PluginRenderSkinned() override;

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    void SimUpdate(const cTime& time) override;
    void HybridTurnedOn() override;
    void HybridTurnedOff() override;
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    // The entity's matrix, axes scaled by mScale, to the skin; game code calls it right after moving the entity.
    void UpdateWorldFrame();
    // The next pose is written without interpolating from the old one.
    void TeleportWithCut() { mSkinnedMesh.TeleportWithCut(); }
    // Kept while the entity is off; applied to the skin while it is on.
    void SetHiddenFlag(bool hidden);
    bool IsHidden() const { return mHidden; }
    // A skin of the mesh under the entity's node; then every subordinate of the entity binds to it again.
    void SetMeshResource(const ResourceIdentifier* mesh);
    void ReplaceMeshResource(const ResourceIdentifier* mesh);
    // Seed shadow type 0 to 5; type 3 also makes the blob shadow's writer.
    void SetShadow(u32 type);
    void SetAsTargetForLighting(bool target);
    cModelSkin* GetModelSkin() const { return mSkinnedMesh.m_pSkin; }
    // Makes the destination, owned by `owner`, a copy of this plugin's skin and settings.
    void Clone(PluginRenderSkinned* destination, Hybrid* owner) const;

    static void SeedDefaults(HybridPluginSeed* seed);

    bool mHidden = false;
    bool mHybridOff = false;
    u32 mFileHash = 0;  // word 0 of the loaded mesh, 0 when none
    u32 mShadowType = 0;
    f32 mScale = 1.0f;
    cVodezWriter* mpVodezWriter = nullptr;  // the blob shadow's, with shadow type 3 only
    cVector mOldPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);  // start of the last blob ray
    SkinnedMesh mSkinnedMesh;
    ResourceIdentifier mLoadedResource;

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    void ProcessFastBlobRayCast();
    void DestroyShadowWriter();
};

class PluginRenderSkinnedSubordinate : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_RENDER_SKINNED_SUBORDINATE;

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    void HybridTurnedOn() override;
    void HybridTurnedOff() override;
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    void SetMeshResource(const ResourceIdentifier* mesh);
    void ReplaceMeshResource(const ResourceIdentifier* mesh);
    // Binds the main mesh again from its file hash (the skin changed).
    void RefreshMeshResource();
    // The alternate is hidden as soon as the main mesh is loaded.
    void SetAlternateMeshResource(const ResourceIdentifier* mesh);
    void ReplaceAlternateMeshResource(const ResourceIdentifier* mesh);
    void RefreshAlternateMeshResource();
    void RemoveAlternateMesh();
    // Whether the alternate should show: exactly while it is loaded and the main mesh is not. `changed`
    // tells the call at which that answer switched (and the alternate was shown or hidden).
    bool ShouldWeUseAlternateMesh(bool& changed);
    void UseAlternateMesh(bool use);
    void SetHiddenFlag(bool hidden);
    void SetHiddenFlagAlternate(bool hidden);
    bool IsHidden() const { return mMainHidden; }
    bool IsValid() const { return mSkinnedMeshSubordinateMain.IsValid() || mSkinnedMeshSubordinateAlternate.IsValid(); }
    bool IsLoaded() const;
    const SkinnedMeshSubordinate& GetMesh() const;

    bool mMainHidden = false;
    bool mAlternateHidden = false;
    bool mHybridOff = false;
    u32 mFileHashMain = 0;       // word 0 of the main mesh, 0 when none
    u32 mFileHashAlternate = 0;  // word 0 of the alternate mesh, 0 when none
    SkinnedMeshSubordinate mSkinnedMeshSubordinateMain;
    SkinnedMeshSubordinate mSkinnedMeshSubordinateAlternate;

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    void HideAlternateWhenMainLoaded();
};

// The main-mesh half of the subordinate; no entity type of the program embeds it.
class PluginRenderSkinnedSubordinateSimple : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_RENDER_SKINNED_SUBORDINATE_SIMPLE;

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override { mSkinnedMeshSubordinate.RemoveResource(); }
    void HybridTurnedOn() override;
    void HybridTurnedOff() override;
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    void SetMeshResource(const ResourceIdentifier* mesh);
    void ReplaceMeshResource(const ResourceIdentifier* mesh);
    void RefreshMeshResource();
    void SetHiddenFlag(bool hidden);

    bool mHidden = false;
    bool mHybridOff = false;
    u32 mFileHash = 0;
    SkinnedMeshSubordinate mSkinnedMeshSubordinate;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginRenderSkinnedInfo;
extern constinit HybridPluginInfo gPluginRenderSkinnedSubordinateInfo;
extern constinit HybridPluginInfo gPluginRenderSkinnedSubordinateSimpleInfo;
