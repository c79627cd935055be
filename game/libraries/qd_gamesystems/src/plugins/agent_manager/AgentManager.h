#pragma once
// Agents: entities steered by a player's controller or by program code.
//  - AgentInterface holds one agent's input state and its controller; AgentManager (a level service)
//    lists up to 14 agents in slots and answers which agent a controller drives.
//  - PluginAgent (kind 10) reads the controller each step, turns the sticks into camera-relative world
//    directions, masks the input by the entity's ignore mode and hands the result, as a message, to the
//    entity's agent animation player.
//  - Button bits are numbered from the most significant bit of their word: bit n is 1u << (31 - n).
// Main thread only.
#include <string>

#include "Common/Singleton.h"
#include "Maths/cVector.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "input/InputRecords.h"
#include "platform/types.h"

class PluginAgentAnimPlayer;
class PluginAnimate;
class PluginHeadTracking;

// One agent's input for a step: the controller's record, then what the agent makes of it.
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

// The game camera sets it when it cuts; the next agent moving under it keeps the old camera's directions
// until its stick turns or is released.
inline bool AGENT_INTERFACE_CAMERA_HAS_CHANGED = false;
// The stick held straight up in stick space (x = MoveLeftRight, z = MoveUpDown); under follow cameras
// stick directions near it are pulled onto it.
inline constexpr cVector AGENT_INTERFACE_STICKY_TOP_UP_VECTOR = cVector(0.0f, 0.0f, -1.0f, 0.0f);

// One agent's input state and the controller it is attached to.
class AgentInterface {
public:
    AgentInterface() = default;

    void Init(const HybridRef& entity, bool controllable);
    // Only for a controllable agent; false, and nothing changed, otherwise.
    bool AttachPlayerController(s32 controller);
    bool DeAttachPlayerController();
    void ClearInputData() { m_InputData.Clear(); }
    // Reads the attached controller into the record (unchanged without one, or while players are
    // suspended) and answers the record.
    AgentInputData* PollForAgentInput();
    // The yaw of the current camera's view, 0 to 2 pi (0 without a shot).
    static f32 CalculateCameraAngle();
    // Turns the stick directions (stick space) into world directions relative to the camera's yaw.
    void CameraDirection(cVector& move, f32 moveSpeed, cVector& wand, f32 angle);

    HybridRef m_HybridRef;
    bool m_PlayerControllable = false;
    bool m_PlayerControlled = false;
    s32 m_JoypadId = -1;  // -1 for none
    AgentInputData m_InputData;
    cVector m_LastCameraLook = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_StoredCameraLook = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_MovementDirectionWhenStored = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    bool m_UseStoredCameraLook = false;
    bool m_OverridePadCombatStatePeaceful = true;

    static inline s32 ms_PlayerSuspendedCount = 0;  // while above 0 no controller input is read
};

struct PluginSeedAgent : HybridPluginSeed {
    Zeph::Endian::BigU32 mPlayerControllable;
    Zeph::Endian::BigU32 mIgnoreInput;
    Zeph::Endian::BigU32 mAgentType;
};

// Plugin kind 10: gives an entity an agent interface.
class PluginAgent : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_AGENT;

    enum EAgentTypes : u32 { HUMAN = 0, SALAMANDER = 1, FLUFFY_BUNNY = 2, HOVERING = 3 };
    // What of the input the agent ignores. Values above 10 mask nothing.
    enum EIgnoreInput : u32 {
        NONE = 0,
        MOVEMENT = 1,
        ALL = 2,
        ACTION = 3,
        ALL_EXCEPT_WAND = 4,
        ALL_EXCEPT_WAND_IN_OUT = 5,
        ALL_EXCEPT_SUMMON_HELPER = 6,  // as ALL, first-word bits 14 and 15 kept
        SUMMON_HELPER = 7,             // first-word bits 14 and 15 only
        ALL_FROM_DISCOVERY_VIEW = 8,
        MOVEMENT_AND_BUTTONS = 9,
        FOR_FIRST_PERSON_RIDE = 10,
    };

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    void SimUpdate(const cTime& time) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    // Polls the controller, then clears the record as ALL does.
    void ResetAll();
    // Clears what the mode ignores; FOR_FIRST_PERSON_RIDE drives along `facing` (the entity's z row).
    static void MaskInput(AgentInputData& data, u32 mode, const cVector& facing);

    AgentInterface* m_pAgentInterface = nullptr;
    AgentInterface m_AgentInterface;
    EAgentTypes m_AgentType = HUMAN;
    u32 m_LastCellID = 0x7FFF;  // visibility cell of the entity
    EIgnoreInput m_IgnoreInput = NONE;
    f32 m_NavHeightCheck = 0.0f;
    PluginAgentAnimPlayer* m_pAgentAnimPlayer = nullptr;
    PluginHeadTracking* m_pHeadTracking = nullptr;
    PluginAnimate* m_pAnimate = nullptr;

    // Agents and seated clones stepped in the last game millisecond that had any.
    static inline s32 ms_NumAgentsProcessing = 0;
    static inline s32 ms_NumClonesProcessing = 0;
    static inline u32 mBaseID = kHybridNoTypeIndex;
    static void SeedDefaults(HybridPluginSeed* seed);
    // Tests only: the counts and the statistics' clock forgotten.
    static void ResetStatisticsForTests();
};

class AgentManager : public KVS::CEventHandler, public BasicSingleton<AgentManager> {
public:
    static constexpr u32 kSlots = 14;

    AgentManager() = default;
    ~AgentManager() override = default;
    // Links the manager to the event manager's process message.
    void Initialise();
    void Deinitialise();
    // The process message asks nothing of the manager.
    void HandleEvents(KVS::CMsg& msg) override;

    // Initialises the interface for the entity and stores it in the first free slot; null (nothing
    // stored) when all 14 are taken.
    AgentInterface* RegisterAgent(Hybrid* entity, PluginAgent* plugin, AgentInterface* agent, bool controllable);
    // Frees its slot; a player-controlled agent lets its controller go.
    void UnregisterAgent(AgentInterface* agent);
    // The n-th (from 0, slot order) player-controlled agent's entity; the null reference without one.
    HybridRef GetPlayerControlledAgent(u32 n) const;
    // The first listed player-controlled agent driven by that controller, or null.
    AgentInterface* GetAgentFromContoller(s32 controller) const;

    AgentInterface* m_pAgentList[kSlots] = {};
};

extern constinit HybridPluginInfo gPluginAgentInfo;

namespace Quorvane { class ReportFacts; }
// The program's report line of the listed agents: each one's entity, controller (-1 for none), movement
// speed and direction, and the agent and clone counts of the last step.
void AgentReportLine(Quorvane::ReportFacts& report);
