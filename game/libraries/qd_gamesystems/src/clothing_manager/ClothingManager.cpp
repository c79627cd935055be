/*
 * Turns a uniform request into mesh swaps on one character. UpdateUniform asks the current
 * clothing source for a set of mesh hashes and passes it to SwitchUniform, which replaces the base
 * mesh, then the indexed subordinate meshes, then refreshes the animation plugin. Both do nothing
 * while no source is set, so a source must be registered after Init, which clears it.
 */
#include "clothing_manager/ClothingManager.h"

#include <utility>

#include "hybrid_system/HybridManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/render/PluginRender.h"

ClothingManager gClothingManager;

namespace {

// A mesh named by its file-name hash.
ResourceIdentifier Mesh(u32 nameHash) {
    // Only the first data word is set here; the others keep what ResourceIdentifier's own
    // construction gives them.
    ResourceIdentifier mesh;
    mesh.m_Data[0] = nameHash;
    return mesh;
}

}  // namespace

ClothingManager* ClothingManager::GetMe() { return &gClothingManager; }

int ClothingManager::Init() {
    m_pGenericClothingSource = nullptr;
    // DeInit leaves both counters alone, so the totals can still be read until the next Init.
    m_UniformRequests = m_UniformsGiven = 0;
    return MODULE_DONE;
}

int ClothingManager::DeInit() {
    m_pGenericClothingSource = nullptr;
    return MODULE_DONE;
}

bool ClothingManager::UpdateUniform(Hybrid* character, bool keepCurrent, TimeOfDay::ETimeOfDay time, Gender::EGender gender,
                                    const GenericUniformAttributes& force) {
    // Counted before the early return, so requests refused for keepCurrent or a missing source
    // count too, and requests can exceed uniforms given.
    m_UniformRequests += character != nullptr ? 1u : 0u;
    if (m_pGenericClothingSource == nullptr || character == nullptr || keepCurrent) {
        return false;
    }
    GenericUniformResultSet uniform;
    m_pGenericClothingSource->RequestUniformData(uniform, time, gender, force);
    const bool given = SwitchUniform(character, uniform);
    m_UniformsGiven += given ? 1u : 0u;
    return given;
}

bool ClothingManager::SwitchUniform(Hybrid* character, const GenericUniformResultSet& uniform) {
    if (m_pGenericClothingSource == nullptr || character == nullptr) {
        return false;
    }
    // Each plugin is optional: a character without one keeps the rest of the switch, and the
    // result is still true.
    if (auto* skinned = static_cast<PluginRenderSkinned*>(gHybridManager.GetpPlugin(character, ePLUGIN_RENDER_SKINNED))) {
        const ResourceIdentifier base = Mesh(uniform.m_baseHash);
        skinned->ReplaceMeshResource(&base);
        skinned->SetShadow(kBaseShadowMode);
        skinned->mSkinnedMesh.SetClipNode("root");
    }
    const std::pair<u32, u32> parts[] = {
        {kTorsoSubordinate, uniform.m_torsoHash},
        {kArmsSubordinate, uniform.m_armsHash},
        {kTrimmingsSubordinate, uniform.m_trimHash},
    };
    for (const auto& [n, hash] : parts) {
        if (auto* part = static_cast<PluginRenderSkinnedSubordinate*>(
                gHybridManager.GetpPluginIndexed(character, ePLUGIN_RENDER_SKINNED_SUBORDINATE, n))) {
            const ResourceIdentifier mesh = Mesh(hash);
            part->ReplaceMeshResource(&mesh);
        }
    }
    // Comes after the mesh replacements, so one refresh covers all the parts.
    if (auto* animate = static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(character, ePLUGIN_ANIMATE))) {
        animate->RefreshRcbResource();
    }
    return true;
}
