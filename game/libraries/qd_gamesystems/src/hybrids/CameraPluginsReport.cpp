#include "hybrids/CameraPluginsReport.h"

#include <cstdio>

#include "hybrid_system/HybridManager.h"
#include "plugins/camera/PluginCameraCommon.h"
#include "plugins/camera/PluginGenericCamera.h"

namespace {

const char* NameOf(const Hybrid* entity) { return entity->mpEntityName != nullptr ? entity->mpEntityName : "?"; }

}  // namespace

std::string CameraPluginsReportLine() {
    const PluginGenericCameraCounters& counters = PluginGenericCamera::ms_Counters;
    char part[256];
    std::snprintf(part, sizeof part, "quorvane: camera plugins: generic shots entered %u, exited %u, steps written %u",
                  counters.mEntered, counters.mExited, counters.mStepsWritten);
    std::string text = part;
    for (const Hybrid* list : gHybridManager.mpHybridList) {
        for (const Hybrid* entity = list; entity != nullptr; entity = entity->mpNext) {
            if (const auto* shot = static_cast<const PluginGenericCamera*>(gHybridManager.GetpPlugin(entity, ePLUGIN_GENERIC_CAMERA))) {
                const CameraShotState& state = shot->m_State;
                std::snprintf(part, sizeof part,
                              "; %s shot \"%s\" %s from (%.4f, %.4f, %.4f) to (%.4f, %.4f, %.4f), field of view %.4f",
                              NameOf(entity), shot->GetName(), shot->m_IsOn ? "on" : "off",
                              static_cast<double>(state.m_Position.x), static_cast<double>(state.m_Position.y),
                              static_cast<double>(state.m_Position.z), static_cast<double>(state.m_TargetPosition.x),
                              static_cast<double>(state.m_TargetPosition.y), static_cast<double>(state.m_TargetPosition.z),
                              static_cast<double>(state.m_Fov));
                text += part;
            }
            if (const auto* lens = static_cast<const PluginCameraCommon*>(gHybridManager.GetpPlugin(entity, ePLUGIN_CAMERA_COMMON))) {
                std::snprintf(part, sizeof part, "; %s lens field of view %.4f, focus distance %.4f, focus range %.4f",
                              NameOf(entity), static_cast<double>(lens->m_Fov), static_cast<double>(lens->m_FocusDistance),
                              static_cast<double>(lens->m_FocusRange));
                text += part;
            }
        }
    }
    return text + "\n";
}
