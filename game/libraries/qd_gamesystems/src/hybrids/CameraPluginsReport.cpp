/*
 * Writes one report line on the camera plugins: running totals for generic shots, then an entry
 * for each live shot and lens found by walking the hybrid manager's entity lists. Shots and lenses
 * are numbered separately in the order they are met, and the number becomes part of each fact's
 * key.
 */
#include "hybrids/CameraPluginsReport.h"

#include <string>

#include "hybrid_system/HybridManager.h"
#include "plugins/camera/PluginCameraCommon.h"
#include "plugins/camera/PluginGenericCamera.h"
#include "report/ReportFacts.h"

namespace {

const char* NameOf(const Hybrid* entity) { return entity->mpEntityName != nullptr ? entity->mpEntityName : "?"; }

// "(x, y, z)" with each coordinate keyed under `key` and ".x", ".y", ".z".
void Point(Quorvane::ReportFacts::Line& line, const std::string& key, const cVector& at) {
    // The caller passes the key without a trailing dot, since the dot is added here: shot.1.from
    // becomes shot.1.from.x.
    line.Say("(").Fact(key + ".x", static_cast<double>(at.x), 4).Say(", ").Fact(key + ".y", static_cast<double>(at.y), 4);
    line.Say(", ").Fact(key + ".z", static_cast<double>(at.z), 4).Say(")");
}

}  // namespace

void CameraPluginsReportLine(Quorvane::ReportFacts& report) {
    // Static totals kept by the plugin class, so they also cover shots whose entities are gone and
    // need not agree with the number of entries that follow.
    const PluginGenericCameraCounters& counters = PluginGenericCamera::ms_Counters;
    Quorvane::ReportFacts::Line line = report.Start("camera_plugins");
    line.Say("camera plugins: generic shots entered ").Fact("entered", counters.mEntered).Say(", exited ").Fact("exited", counters.mExited);
    line.Say(", steps written ").Fact("steps_written", counters.mStepsWritten);
    u32 shots = 0, lenses = 0;
    for (const Hybrid* list : gHybridManager.mpHybridList) {
        for (const Hybrid* entity = list; entity != nullptr; entity = entity->mpNext) {
            // The two plugin tests are independent: an entity that has both gets a shot entry and
            // then a lens entry.
            if (const auto* shot = static_cast<const PluginGenericCamera*>(gHybridManager.GetpPlugin(entity, ePLUGIN_GENERIC_CAMERA))) {
                const CameraShotState& state = shot->m_State;
                const std::string n = "shot." + std::to_string(++shots) + ".";
                line.Say("; ").Fact(n + "entity", NameOf(entity)).Say(" shot \"").Fact(n + "name", shot->GetName()).Say("\" ");
                line.Fact(n + "state", shot->m_IsOn ? "on" : "off").Say(" from ");
                // Position and target come from the plugin's stored state, which is reported
                // whether the shot is on or off.
                Point(line, n + "from", state.m_Position);
                line.Say(" to ");
                Point(line, n + "to", state.m_TargetPosition);
                line.Say(", field of view ").Fact(n + "fov", static_cast<double>(state.m_Fov), 4);
            }
            if (const auto* lens = static_cast<const PluginCameraCommon*>(gHybridManager.GetpPlugin(entity, ePLUGIN_CAMERA_COMMON))) {
                // Has its own counter, so the first lens is lens.1 however many shots came before
                // it.
                const std::string n = "lens." + std::to_string(++lenses) + ".";
                line.Say("; ").Fact(n + "entity", NameOf(entity)).Say(" lens field of view ").Fact(n + "fov", static_cast<double>(lens->m_Fov), 4);
                line.Say(", focus distance ").Fact(n + "focus_distance", static_cast<double>(lens->m_FocusDistance), 4);
                line.Say(", focus range ").Fact(n + "focus_range", static_cast<double>(lens->m_FocusRange), 4);
            }
        }
    }
}
