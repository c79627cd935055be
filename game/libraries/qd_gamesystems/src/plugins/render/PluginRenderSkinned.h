#pragma once
// The skinned render plugins (kinds 4 and 5), as far as the character systems and entity fades drive
// them: the hidden flag, mesh replacement, alternate meshes, shadow mode, clip node and the fade state
// of the skin. The skinned plugin holds its skin through a SkinnedMesh handle; the subordinates hold
// what they were told until their meshes are bound to that skin.
#include "Models/cModelFade.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "plugins/shared/ResourceIdentifier.h"
#include "plugins/shared/SkinnedMesh.h"

// The hidden request both kinds keep, in the top bit of a flag word.
class PluginRenderSkinnedHiddenFlag : public HybridPlugin {
public:
    static constexpr u32 kHiddenFlag = 0x80000000u;

    void SetHiddenFlag(bool hidden) { mFlags = hidden ? (mFlags | kHiddenFlag) : (mFlags & ~kHiddenFlag); }
    bool IsHidden() const { return (mFlags & kHiddenFlag) != 0; }

    u32 mFlags = 0;
};

class PluginRenderSkinned : public PluginRenderSkinnedHiddenFlag {
public:
    static constexpr u32 kKind = ePLUGIN_RENDER_SKINNED;

    // The skin goes with the plugin (mSkinnedMesh destroys it), and with it a fade model made for it.
    void DeInit() override { mSkinnedMesh.RemoveResource(); }
    void HybridTurnedOn() override;
    void HybridTurnedOff() override;

    // Kept while the entity is off; applied to the skin while it is on.
    void SetHiddenFlag(bool hidden);
    // A skin of the mesh under the entity's node; a null mesh leaves none.
    void SetMeshResource(const ResourceIdentifier* mesh);
    void ReplaceMeshResource(const ResourceIdentifier* mesh);
    // Seed shadow type 0 to 5, selecting the skin manager's type by name.
    void SetShadow(u32 type);
    // The node below which the mesh is clipped; the text is kept, not copied.
    void SetClipNode(const char* node);
    cModelSkin* GetModelSkin() const { return mSkinnedMesh.m_pSkin; }
    // The next pose is written without interpolating from the old one.
    void TeleportWithCut() { mSkinnedMesh.TeleportWithCut(); }

    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    SkinnedMesh mSkinnedMesh;
    ResourceIdentifier mLoadedResource;
    u32 mFileHash = 0;  // word 0 of the loaded mesh, 0 when none
    u32 mShadowType = 0;
    bool mHybridOff = false;
    const char* mpClipNode = nullptr;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

class PluginRenderSkinnedSubordinate : public PluginRenderSkinnedHiddenFlag {
public:
    static constexpr u32 kKind = ePLUGIN_RENDER_SKINNED_SUBORDINATE;

    void ReplaceMeshResource(const ResourceIdentifier* mesh) { mMesh = mesh != nullptr ? *mesh : ResourceIdentifier{}; }
    void ReplaceAlternateMeshResource(const ResourceIdentifier* mesh);
    void RemoveAlternateMesh();
    // Whether an alternate mesh is held, and in `use` whether it is the one shown.
    bool ShouldWeUseAlternateMesh(bool& use) const {
        use = mbUseAlternate;
        return mbHasAlternate;
    }
    void UseAlternateMesh(bool use) { mbUseAlternate = use && mbHasAlternate; }

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    ResourceIdentifier mMesh;
    ResourceIdentifier mAlternateMesh;
    bool mbHasAlternate = false;
    bool mbUseAlternate = false;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginRenderSkinnedInfo;
extern constinit HybridPluginInfo gPluginRenderSkinnedSubordinateInfo;
