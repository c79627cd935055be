#include "plugins/render/PluginRenderSkinned.h"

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
