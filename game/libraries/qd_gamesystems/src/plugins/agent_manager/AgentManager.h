#pragma once
// Agents as far as the input modules ask them: which agent a controller drives, the controller an
// agent's plugin holds, and its input-ignore mode.
#include "Common/Singleton.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "hybrid_reference/HybridRef.h"
#include "Maths/cVector.h"
#include "hybrid_system/Hybrid.h"
#include "input/InputRecords.h"
#include "platform/types.h"

// One agent's input for a step: the controller's record, then what the agent makes of it. Button bits
// are numbered from the most significant bit of their word (bit n is the mask 1u << (31 - n)).
struct AgentInputData : sLocalGameInput {
    enum EForceSprint : u32 { FORCE_SPRINT_OFF = 0 };

    cVector MoveDirection = cVector(0.0f, 0.0f, 0.0f, 0.0f);  // world space
    f32 MoveSpeed = 0.0f;                                       // 0..1
    cVector WandDirection = cVector(0.0f, 0.0f, 0.0f, 0.0f);  // the second stick, world space
    f32 WandSpeed = 0.0f;                                       // 0..1
    cVector FacingDir = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    f32 MoveUpDownGesture = 0.0f;  // the raw movement stick
    f32 MoveLeftRightGesture = 0.0f;
    EForceSprint ForceSprint = FORCE_SPRINT_OFF;
    bool Strafe = false;
    bool Pivot = false;
    bool StepBack = false;
    bool Wave = false;
    bool WalkBackwards = false;

    AgentInputData() : sLocalGameInput{} {}
    void Clear();
};

// The record an agent hands to its other plugins each step.
struct AgentMessageData {
    enum MovementMode : u32 { MOVEMENT_NORMAL = 0 };

    explicit AgentMessageData(AgentInputData& data) : m_Data(data) {}

    AgentInputData& m_Data;
    cVector m_ConstrainedInputDirection = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    f32 m_ConstrainedInputSpeed = 0.0f;
    MovementMode m_Movement = MOVEMENT_NORMAL;
    s32 m_Command = 0;
    bool m_IsNewCommand = false;
    bool m_Handled = false;  // a plugin acted on this step's input; the agent's own movement stands aside
    bool m_ConstrainedBySpeaking = false;
};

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

    bool HasSimUpdate() const override { return true; }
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
