#include "hybrids/CharactersReport.h"

#include <cstdio>

#include "clothing_manager/ClothingManager.h"
#include "head_manager/HeadManager.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/information/PluginInformation.h"
#include "plugins/lip_sync/PluginLipSync.h"

namespace {

const char* NameOf(const Hybrid* entity) { return entity->mpEntityName != nullptr ? entity->mpEntityName : "?"; }

void AddCharacter(std::string& text, const Hybrid& entity, const PluginInformation& information) {
    char part[320];
    const sCharacterInformation* row = PluginInformation::Row(information.m_CharId);
    if (row == nullptr) {
        std::snprintf(part, sizeof part, "; %s id %d outside the table", NameOf(&entity), static_cast<int>(information.m_CharId));
        text += part;
        return;
    }
    const cHybridGenericHeads::ForceGenericHeadAttributes head = PluginInformation::HeadRequest(*row);
    std::snprintf(part, sizeof part, "; %s id %d head %s(hair style %d, race %d, gender %d, hair texture %d) %s",
                  NameOf(&entity), static_cast<int>(information.m_CharId),
                  information.m_DisableHeadLoading ? "not loaded " : "", static_cast<int>(head.m_HairStyle),
                  static_cast<int>(head.m_Race), static_cast<int>(head.m_Gender), static_cast<int>(head.m_HairTexture),
                  information.m_GenericHeadLinked ? "linked" : "not linked");
    text += part;
    if (!row->m_SchoolUniform) {
        text += ", no uniform";
        return;
    }
    const GenericUniformAttributes uniform = PluginInformation::UniformRequest(*row);
    std::snprintf(part, sizeof part, ", uniform (base %d, torso %d, arms %d, trimmings %d, collar %d) %s",
                  static_cast<int>(uniform.m_Base), static_cast<int>(uniform.m_Torso), static_cast<int>(uniform.m_Arms),
                  static_cast<int>(uniform.m_Trimmings), static_cast<int>(uniform.m_Collar),
                  information.m_GenericUniformLinked ? "linked" : "not linked");
    text += part;
}

void AddLipSync(std::string& text, const Hybrid& entity, const PluginLipSync& lip) {
    char part[200];
    std::snprintf(part, sizeof part, "; %s %s, %s, %u steps, %u blinks, jaw %.4f", NameOf(&entity),
                  lip.m_UseBlendshapes ? "blend shapes" : "face rig", lip.m_SetupComplete ? "set up" : "not set up",
                  lip.m_WorkingSteps, lip.m_BlinksStarted, static_cast<double>(lip.m_CurrentJaw));
    text += part;
}

}  // namespace

std::string CharactersReportLine() {
    std::string characters, lips;
    u32 characterCount = 0, lipCount = 0;
    for (const Hybrid* list : gHybridManager.mpHybridList) {
        for (const Hybrid* entity = list; entity != nullptr; entity = entity->mpNext) {
            if (const auto* information =
                    static_cast<const PluginInformation*>(gHybridManager.GetpPlugin(entity, ePLUGIN_INFORMATION))) {
                ++characterCount;
                AddCharacter(characters, *entity, *information);
            }
            if (const auto* lip = static_cast<const PluginLipSync*>(gHybridManager.GetpPlugin(entity, ePLUGIN_LIP_SYNC))) {
                ++lipCount;
                AddLipSync(lips, *entity, *lip);
            }
        }
    }
    const HeadManager& heads = *HeadManager::GetMe();
    const ClothingManager& clothes = *ClothingManager::GetMe();
    char part[320];
    std::snprintf(part, sizeof part,
                  "quorvane: heads: %u generic head requests, %u looks given (%s); uniforms: %u requests, %u given (%s)\n",
                  heads.m_GenericHeadRequests, heads.m_GenericHeadsGiven,
                  heads.m_pGenericHeadSource != nullptr ? "generic source present" : "no generic source",
                  clothes.m_UniformRequests, clothes.m_UniformsGiven,
                  clothes.m_pGenericClothingSource != nullptr ? "generic source present" : "no generic source");
    std::string text = part;
    std::snprintf(part, sizeof part, "quorvane: characters %u", characterCount);
    text += part + characters + "\n";
    std::snprintf(part, sizeof part, "quorvane: lip sync plugins %u", lipCount);
    return text + part + lips + "\n";
}
