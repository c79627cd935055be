/*
 * Keeps a camera's lens values directly in the state it inherits, so Init and Tweak write where
 * readers of that state look. The node it owns leads presentation code back to the plugin and is
 * set up and taken down with it.
 */
#include "plugins/camera/PluginCameraCommon.h"

namespace {

using Seed = PluginSeedCameraCommon;

constexpr HybridAttributeEntry kMetaTags[] = {
    {4, 0, offsetof(Seed, m_Fov), 0, "FOV"},
    {4, 0, offsetof(Seed, m_FocusDistance), 1, "FocusDistance"},
    {4, 0, offsetof(Seed, m_FocusRange), 2, "FocusRange"},
    {},
};
constexpr HybridAttributeTable kAttributeTable(kMetaTags);

}  // namespace

constinit HybridPluginInfo gPluginCameraCommonInfo("PluginCameraCommon", &PluginCameraCommon::mBaseID,
                                                   PluginCameraCommon::kKind, sizeof(PluginCameraCommon), sizeof(Seed),
                                                   &kAttributeTable, &PluginCameraCommon::SeedDefaults);

void PluginCameraCommon::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->m_Fov = 80.0f;
    own->m_FocusDistance = 0.0f;
    own->m_FocusRange = 0.0f;
}

// The result is the address of a PluginCameraCommon passed as void*, so a caller must cast it back
// to exactly that class: with two bases, a direct cast to CameraShotState could give a wrong
// address.
void* PluginCameraCommon::PresentationInterface::GetPlugin(unsigned long typeId) const {
    return myPlugin != nullptr && typeId == myPlugin->GetTypeID() ? myPlugin : nullptr;
}

void PluginCameraCommon::Init(HybridPluginSeed* seed) {
    if (seed != nullptr) {
        const auto* own = static_cast<const Seed*>(seed);
        m_Fov = own->m_Fov;
        m_FocusDistance = own->m_FocusDistance;
        m_FocusRange = own->m_FocusRange;
    }
    // Set before the node's Init, so the node can already answer GetPlugin when it starts.
    m_Interface.myPlugin = this;
    m_Interface.Init();
}

void PluginCameraCommon::Tweak(u32 field, const void* value) {
    if (value == nullptr) {
        return;
    }
    switch (field) {
        case 0: m_Fov = HybridTweakValue<f32>(value); break;
        case 1: m_FocusDistance = HybridTweakValue<f32>(value); break;
        case 2: m_FocusRange = HybridTweakValue<f32>(value); break;
        default: break;
    }
}
