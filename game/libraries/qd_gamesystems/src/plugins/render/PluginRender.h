#pragma once
// The render plugins (kinds 3, 4 and 5), as far as the character systems and entity fades drive them:
// the hidden flag, mesh replacement, alternate meshes, shadow mode, clip node and the fade state of the
// plugin's model prop or skin. The renderer that draws them is not built yet, so the plugins only hold
// what they were told.
#include "Models/cModelFade.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

// A resource named by four words (file, type and two sub-keys).
struct ResourceIdentifier {
    u32 mWords[4] = {};

    bool IsNull() const { return mWords[0] == 0 && mWords[1] == 0 && mWords[2] == 0 && mWords[3] == 0; }
    bool operator==(const ResourceIdentifier& other) const = default;
};

class PluginRender : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_RENDER;
    static constexpr u32 kHiddenFlag = 0x80000000u;

    // Hides or shows the plugin's model.
    void SetHiddenFlag(bool hidden) { mFlags = hidden ? (mFlags | kHiddenFlag) : (mFlags & ~kHiddenFlag); }
    bool IsHidden() const { return (mFlags & kHiddenFlag) != 0; }
    // Gives the destination, owned by `owner`, this plugin's model, shown.
    void Clone(PluginRender* destination, Hybrid* owner) const {
        destination->mpHybrid = owner;
        destination->mFlags = mFlags & ~kHiddenFlag;
    }
    cModelProp* GetModelProp() { return &mModelProp; }

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    u32 mFlags = 0;
    cModelProp mModelProp;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

class PluginRenderSkinned : public PluginRender {
public:
    static constexpr u32 kKind = ePLUGIN_RENDER_SKINNED;

    void ReplaceMeshResource(const ResourceIdentifier* mesh) { mMesh = mesh != nullptr ? *mesh : ResourceIdentifier{}; }
    void SetShadow(u32 mode) { mShadowMode = mode; }
    // The node below which the mesh is clipped; the text is kept, not copied.
    void SetClipNode(const char* node) { mpClipNode = node; }
    cModelSkin* GetModelSkin() { return &mModelSkin; }
    // The next frame takes the entity's new matrix without interpolating from the old one.
    void TeleportWithCut() { ++mTeleportCuts; }

    u32 GetTypeID() const override { return mBaseID; }

    cModelSkin mModelSkin;
    ResourceIdentifier mMesh;
    u32 mTeleportCuts = 0;
    u32 mShadowMode = 0;
    const char* mpClipNode = nullptr;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

class PluginRenderSkinnedSubordinate : public PluginRender {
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

    u32 GetTypeID() const override { return mBaseID; }

    ResourceIdentifier mMesh;
    ResourceIdentifier mAlternateMesh;
    bool mbHasAlternate = false;
    bool mbUseAlternate = false;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginRenderInfo;
extern constinit HybridPluginInfo gPluginRenderSkinnedInfo;
extern constinit HybridPluginInfo gPluginRenderSkinnedSubordinateInfo;
