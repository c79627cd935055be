#include "plugins/render/PluginRender.h"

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
