#pragma once
// Agents as far as the input modules ask them: which agent a controller drives, the controller an
// agent's plugin holds, and its input-ignore mode.
#include "Common/Singleton.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "platform/types.h"

// One agent's input state and the controller it is attached to.
class AgentInterface {
public:
    AgentInterface() = default;

    void Init(const HybridRef& entity, bool controllable);

    HybridRef m_HybridRef;
    bool m_PlayerControllable = false;
    bool m_PlayerControlled = false;
    s32 m_JoypadId = -1;  // -1 for none

    static s32 ms_PlayerSuspendedCount;  // while above 0 no controller input is read
};

// Plugin kind 10: gives an entity an agent interface.
class PluginAgent : public HybridPlugin {
public:
    static constexpr u32 kKind = 10;

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }
    static inline u32 mBaseID = kHybridNoTypeIndex;

    enum EAgentTypes : u32 { HUMAN = 0, SALAMANDER = 1, FLUFFY_BUNNY = 2, HOVERING = 3 };
    // The input the agent ignores; ALL (2) ignores every input.
    enum EIgnoreInput : u32 { NONE = 0, ALL = 2 };

    AgentInterface* m_pAgentInterface = nullptr;
    AgentInterface m_AgentInterface;
    EAgentTypes m_AgentType = HUMAN;
    u32 m_LastCellID = 0;
    EIgnoreInput m_IgnoreInput = NONE;
    f32 m_NavHeightCheck = 0.0f;
};

class AgentManager : public KVS::CEventHandler, public BasicSingleton<AgentManager> {
public:
    static constexpr u32 kSlots = 14;

    AgentManager() = default;
    void HandleEvents(KVS::CMsg& msg) override;
    // The payload messages are not linked yet: the level services' creation and close only record it.
    void Initialise() { m_bInitialised = true; }
    void Deinitialise() { m_bInitialised = false; }
    bool m_bInitialised = false;

    // Initialises the interface for the entity and stores it in a free slot; null when none is free.
    AgentInterface* RegisterAgent(Hybrid* entity, PluginAgent* plugin, AgentInterface* agent, bool controllable);
    void UnregisterAgent(AgentInterface* agent);
    // The first listed player-controlled agent driven by that controller, or null.
    AgentInterface* GetAgentFromContoller(s32 controller) const;

    AgentInterface* m_pAgentList[kSlots] = {};
};

extern constinit HybridPluginInfo gPluginAgentInfo;
