/*
 * Writes three report lines: the head and clothing managers' totals, the entities with an
 * information plugin, and the entities with a lip-sync plugin. EachWith does the walking for the
 * last two; it is run once with an empty callback to get the count that leads the line, then again
 * with a callback that writes each entry. AddCharacter and AddLipSync format one entry each and
 * put the number they are handed in front of their keys.
 */
#include "hybrids/CharactersReport.h"

#include <string>

#include "clothing_manager/ClothingManager.h"
#include "head_manager/HeadManager.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/information/PluginInformation.h"
#include "plugins/lip_sync/PluginLipSync.h"
#include "report/ReportFacts.h"

namespace {

using Line = Quorvane::ReportFacts::Line;

const char* NameOf(const Hybrid* entity) { return entity->mpEntityName != nullptr ? entity->mpEntityName : "?"; }

// Reports what the character's table row asks for next to what has been linked so far, so a
// request still waiting shows up as not linked.
void AddCharacter(Line& line, const std::string& n, const Hybrid& entity, const PluginInformation& information) {
    const sCharacterInformation* row = PluginInformation::Row(information.m_CharId);
    line.Say("; ").Fact(n + "entity", NameOf(&entity)).Say(" id ").Fact(n + "id", static_cast<int>(information.m_CharId));
    // Both request builders below read the row, so an id without one ends the entry here, marked
    // but still with its entity and id.
    if (row == nullptr) {
        line.Say(" outside the table").Mark(n + "outside_table");
        return;
    }
    const cHybridGenericHeads::ForceGenericHeadAttributes head = PluginInformation::HeadRequest(*row);
    line.Say(" head ");
    // Only adds a mark: the look the row asks for is printed even when head loading is turned off.
    if (information.m_DisableHeadLoading) line.Say("not loaded ").Mark(n + "head_not_loaded");
    line.Say("(hair style ").Fact(n + "hair_style", static_cast<int>(head.m_HairStyle));
    line.Say(", race ").Fact(n + "race", static_cast<int>(head.m_Race)).Say(", gender ").Fact(n + "gender", static_cast<int>(head.m_Gender));
    line.Say(", hair texture ").Fact(n + "hair_texture", static_cast<int>(head.m_HairTexture)).Say(") ");
    line.Fact(n + "head", information.m_GenericHeadLinked ? "linked" : "not linked");
    // For a row without a uniform the entry stops here, so the uniform keys and the linked state
    // are absent rather than zero.
    if (!row->m_SchoolUniform) {
        line.Say(", no uniform").Mark(n + "no_uniform");
        return;
    }
    const GenericUniformAttributes uniform = PluginInformation::UniformRequest(*row);
    line.Say(", uniform (base ").Fact(n + "uniform_base", static_cast<int>(uniform.m_Base));
    line.Say(", torso ").Fact(n + "uniform_torso", static_cast<int>(uniform.m_Torso));
    line.Say(", arms ").Fact(n + "uniform_arms", static_cast<int>(uniform.m_Arms));
    line.Say(", trimmings ").Fact(n + "uniform_trimmings", static_cast<int>(uniform.m_Trimmings));
    line.Say(", collar ").Fact(n + "uniform_collar", static_cast<int>(uniform.m_Collar)).Say(") ");
    line.Fact(n + "uniform", information.m_GenericUniformLinked ? "linked" : "not linked");
}

// The mode, set-up state and counts are read straight from the plugin; the jaw is its current
// value at the time of the report and not an average.
void AddLipSync(Line& line, const std::string& n, const Hybrid& entity, const PluginLipSync& lip) {
    line.Say("; ").Fact(n + "entity", NameOf(&entity)).Say(" ").Fact(n + "rig", lip.m_UseBlendshapes ? "blend shapes" : "face rig");
    line.Say(", ").Fact(n + "setup", lip.m_SetupComplete ? "set up" : "not set up").Say(", ").Fact(n + "steps", lip.m_WorkingSteps);
    line.Say(" steps, ").Fact(n + "blinks", lip.m_BlinksStarted).Say(" blinks, jaw ").Fact(n + "jaw", static_cast<double>(lip.m_CurrentJaw), 4);
}

// Each entity that has the plugin, in the entity lists' order.
template <typename Plugin, typename Add>
u32 EachWith(u32 kind, Add add) {
    // The template argument and the kind must name the same plugin, because the pointer from
    // GetpPlugin is cast without a check.
    u32 count = 0;
    for (const Hybrid* list : gHybridManager.mpHybridList) {
        for (const Hybrid* entity = list; entity != nullptr; entity = entity->mpNext) {
            if (const auto* plugin = static_cast<const Plugin*>(gHybridManager.GetpPlugin(entity, kind))) {
                // Numbers start at 1 and rise only for entities that have the plugin: if the
                // second and fifth entities have it, their prefixes are 1. and 2., and the
                // function returns 2.
                add(std::to_string(++count) + ".", *entity, *plugin);
            }
        }
    }
    return count;
}

}  // namespace

void CharactersReportLine(Quorvane::ReportFacts& report) {
    const HeadManager& heads = *HeadManager::GetMe();
    const ClothingManager& clothes = *ClothingManager::GetMe();
    // Requests and looks given are separate totals, so a gap between them shows requests that got
    // nothing. The source text tells whether a generic source is set at the time of the report.
    report.Start("heads")
        .Say("heads: ")
        .Fact("head_requests", heads.m_GenericHeadRequests)
        .Say(" generic head requests, ")
        .Fact("heads_given", heads.m_GenericHeadsGiven)
        .Say(" looks given (")
        .Fact("head_source", heads.m_pGenericHeadSource != nullptr ? "generic source present" : "no generic source")
        .Say("); uniforms: ")
        .Fact("uniform_requests", clothes.m_UniformRequests)
        .Say(" requests, ")
        .Fact("uniforms_given", clothes.m_UniformsGiven)
        .Say(" given (")
        .Fact("uniform_source", clothes.m_pGenericClothingSource != nullptr ? "generic source present" : "no generic source")
        .Say(")");
    // The count leads each line, so the entities are counted before they are listed.
    const auto none = [](const std::string&, const Hybrid&, const auto&) {};
    {
        Line line = report.Start("characters");
        // The empty callback takes its plugin as const auto&, so the same lambda serves both
        // plugin types.
        line.Say("characters ").Fact("count", EachWith<PluginInformation>(ePLUGIN_INFORMATION, none));
        // The lambda holds the line by reference, which is sound because EachWith calls it before
        // returning and keeps no copy.
        EachWith<PluginInformation>(ePLUGIN_INFORMATION, [&line](const std::string& n, const Hybrid& entity, const PluginInformation& information) {
            AddCharacter(line, n, entity, information);
        });
    }
    // Numbering starts again at 1 here, so prefix 1. may stand for a different entity than in the
    // characters line; the two lines share no numbers.
    Line line = report.Start("lip_sync");
    line.Say("lip sync plugins ").Fact("plugins", EachWith<PluginLipSync>(ePLUGIN_LIP_SYNC, none));
    EachWith<PluginLipSync>(ePLUGIN_LIP_SYNC,
                            [&line](const std::string& n, const Hybrid& entity, const PluginLipSync& lip) { AddLipSync(line, n, entity, lip); });
}
