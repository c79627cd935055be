#include "plugins/render/PluginRenderSkinned.h"

#include "plugins/shared/HybridNodeName.h"
#include "plugins/shared/ShadowTypes.h"

// Their seeds are bare plugin records: no field of them is read yet.
constinit HybridPluginInfo gPluginRenderSkinnedInfo("PluginRenderSkinned", &PluginRenderSkinned::mBaseID,
                                                    PluginRenderSkinned::kKind, sizeof(PluginRenderSkinned),
                                                    sizeof(HybridPluginSeed), nullptr, nullptr);
constinit HybridPluginInfo gPluginRenderSkinnedSubordinateInfo("PluginRenderSkinnedSubordinate",
                                                               &PluginRenderSkinnedSubordinate::mBaseID,
                                                               PluginRenderSkinnedSubordinate::kKind,
                                                               sizeof(PluginRenderSkinnedSubordinate),
                                                               sizeof(HybridPluginSeed), nullptr, nullptr);

void PluginRenderSkinnedSubordinate::ReplaceAlternateMeshResource(const ResourceIdentifier* mesh) {
    if (mesh == nullptr || mesh->IsNull()) {
        RemoveAlternateMesh();
        return;
    }
    mAlternateMesh = *mesh;
    mbHasAlternate = true;
}

void PluginRenderSkinnedSubordinate::RemoveAlternateMesh() {
    mAlternateMesh = ResourceIdentifier{};
    mbHasAlternate = false;
    mbUseAlternate = false;
}

void PluginRenderSkinned::HybridTurnedOn() {
    mHybridOff = false;
    mSkinnedMesh.SetHidden(IsHidden());
}

void PluginRenderSkinned::HybridTurnedOff() {
    mSkinnedMesh.SetHidden(true);
    mHybridOff = true;
}

void PluginRenderSkinned::SetHiddenFlag(bool hidden) {
    PluginRenderSkinnedHiddenFlag::SetHiddenFlag(hidden);
    if (!mHybridOff) {
        mSkinnedMesh.SetHidden(hidden);
    }
}

void PluginRenderSkinned::SetMeshResource(const ResourceIdentifier* mesh) {
    if (mesh == nullptr || mesh->IsNull()) {
        mSkinnedMesh.RemoveResource();
        mFileHash = 0;
        mLoadedResource = ResourceIdentifier{};
        return;
    }
    char node[kHybridNodeNameSize];
    BuildHybridNodeName(node, sizeof node, mpHybrid);
    mSkinnedMesh.SetResource(*mesh, node);
    mFileHash = mesh->m_Data[0];
    mLoadedResource = *mesh;
}

void PluginRenderSkinned::ReplaceMeshResource(const ResourceIdentifier* mesh) {
    mSkinnedMesh.RemoveResource();
    SetMeshResource(mesh);
}

void PluginRenderSkinned::SetShadow(u32 type) {
    mShadowType = type;
    cModelSkinManager::SetShadowType(mSkinnedMesh.m_pSkin, GetModelManagerShadowType<cModelSkinManager::eShadowType>(type));
}

void PluginRenderSkinned::SetClipNode(const char* node) {
    mpClipNode = node;
    mSkinnedMesh.SetClipNode(node);
}
