#include "plugins/agent_manager/AgentManager.h"

s32 AgentInterface::ms_PlayerSuspendedCount = 0;

void AgentInterface::Init(const HybridRef& entity, bool controllable) {
    m_HybridRef = entity;
    m_PlayerControllable = controllable;
    m_PlayerControlled = false;
    m_JoypadId = -1;
}

void AgentManager::HandleEvents(KVS::CMsg& msg) { (void)msg; }

AgentInterface* AgentManager::RegisterAgent(Hybrid* entity, PluginAgent* plugin, AgentInterface* agent,
                                            bool controllable) {
    if (agent == nullptr) {
        return nullptr;
    }
    HybridRef ref;
    ref.Register(entity);
    agent->Init(ref, controllable);
    for (AgentInterface*& slot : m_pAgentList) {
        if (slot == nullptr) {
            slot = agent;
            if (plugin != nullptr) {
                plugin->m_pAgentInterface = agent;
            }
            return agent;
        }
    }
    return nullptr;
}

void AgentManager::UnregisterAgent(AgentInterface* agent) {
    for (AgentInterface*& slot : m_pAgentList) {
        if (slot == agent && agent != nullptr) {
            slot = nullptr;
            if (agent->m_PlayerControlled) {
                agent->m_PlayerControlled = false;
                agent->m_JoypadId = -1;
            }
        }
    }
}

AgentInterface* AgentManager::GetAgentFromContoller(s32 controller) const {
    for (AgentInterface* agent : m_pAgentList) {
        if (agent != nullptr && agent->m_PlayerControlled && agent->m_JoypadId == controller) {
            return agent;
        }
    }
    return nullptr;
}

constinit HybridPluginInfo gPluginAgentInfo("PluginAgent", &PluginAgent::mBaseID, PluginAgent::kKind, sizeof(PluginAgent),
                                            sizeof(HybridPluginSeed), nullptr, nullptr);

void AgentInputData::Clear() { *this = AgentInputData(); }
