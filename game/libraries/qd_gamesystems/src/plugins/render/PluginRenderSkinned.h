#pragma once
// The skinned render plugins (kinds 4 and 5), as far as the character systems and entity fades drive
// them: the hidden flag, mesh replacement, alternate meshes, shadow mode, clip node and the fade state
// of the skin. They hold what they were told; the skin they draw comes with their own completion.
#include "Models/cModelFade.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "plugins/shared/ResourceIdentifier.h"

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

    void ReplaceMeshResource(const ResourceIdentifier* mesh) { mMesh = mesh != nullptr ? *mesh : ResourceIdentifier{}; }
    void SetShadow(u32 mode) { mShadowMode = mode; }
    // The node below which the mesh is clipped; the text is kept, not copied.
    void SetClipNode(const char* node) { mpClipNode = node; }
    cModelSkin* GetModelSkin() { return &mModelSkin; }
    // The next frame takes the entity's new matrix without interpolating from the old one.
    void TeleportWithCut() { ++mTeleportCuts; }

    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    cModelSkin mModelSkin;
    ResourceIdentifier mMesh;
    u32 mTeleportCuts = 0;
    u32 mShadowMode = 0;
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
