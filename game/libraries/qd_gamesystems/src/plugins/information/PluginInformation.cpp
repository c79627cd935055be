#include "plugins/information/PluginInformation.h"

// Its seed is the bare plugin record: no field of it is read yet.
constinit HybridPluginInfo gPluginInformationInfo("PluginInformation", &PluginInformation::mBaseID,
                                                  PluginInformation::kKind, sizeof(PluginInformation),
                                                  sizeof(HybridPluginSeed), nullptr, nullptr);

namespace {

bool LeavesAllToChance(const cHybridGenericHeads::ForceGenericHeadAttributes& force) {
    return force.m_Head < 0 && force.m_HairStyle < 0 && force.m_Race == cHybridGenericHeads::RACE_RANDOM &&
           force.m_Gender < 0 && force.m_FaceTexture < 0 && force.m_HairTexture < 0 && force.m_HandTexture < 0;
}

}  // namespace

void PluginInformation::RegisterCharacterHeadTypes() {
    if (!LeavesAllToChance(m_ForceHead)) {
        HeadManager::GetMe()->ReserveHeadData(m_ForceHead, m_RingFenceHead);
    }
}

void PluginInformation::RemoveGenericHead() {
    HeadManager::GetMe()->RemoveGenericHead(mpHybrid);
    m_GenericHeadLinked = false;
}

void PluginInformation::UpdateHead(bool firstRequest) {
    m_GenericHeadLinked =
        HeadManager::GetMe()->UpdateHeadRequest(m_CharacterId, mpHybrid, firstRequest, m_GenericHeadLinked, m_Gropers, m_ForceHead);
}

void PluginInformation::PreUpdate() { UpdateHead(true); }

void PluginInformation::SimUpdate(const cTime&) { UpdateHead(false); }

void PluginInformation::DeInit() {
    if (m_GenericHeadLinked) {
        HeadManager::GetMe()->FinishedWithHead(mpHybrid);
        m_GenericHeadLinked = false;
    }
}
