/*
 * Turns controller records into per-agent input and hands it to the animation side.
 * PluginAgent::Init registers an interface in one of the manager's slots; on each step SimUpdate
 * polls that interface, masks the record in place according to the ignore mode, and sends the
 * result as a message. Polling rewrites stick directions relative to the camera, so masking must
 * follow it. The suspend count and the camera-changed flag are shared by all agents.
 */
#include "plugins/agent_manager/AgentManager.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "Visibility/Visibility.h"
#include "event_manager/EventManager.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridSittingClone.h"
#include "hybrids/presentation/HybridGameStart.h"
#include "input/InputManager.h"
#include "message/MessageDataManager.h"
#include "report/ReportFacts.h"
#include "plugins/agent_manager/PluginAgentAnimPlayer.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/head_tracking/PluginHeadTracking.h"
#include "presentation/camera_system/CameraManager.h"

namespace {

constexpr f32 kPi = std::numbers::pi_v<f32>;

// Bit n of a button word, counted from its most significant bit.
constexpr u32 Bit(u32 n) { return 1u << (31u - n); }
// Bits first to last, counted from the most significant bit.
constexpr u32 Bits(u32 first, u32 last) {
    // Bits(2, 3) gives 0x20000000 | 0x10000000 = 0x30000000. last must not exceed 31, since Bit
    // shifts by 31 - n.
    u32 mask = 0;
    for (u32 n = first; n <= last; ++n) {
        mask |= Bit(n);
    }
    return mask;
}

// Bit 12 of the first word: the combat button held.
constexpr u32 kCombatButtonState = Bit(12);

// What each mode clears, word by word and field group by field group.
struct IgnoreMask {
    // A set bit is cleared from the matching button word by MaskInput; bits left at zero here pass
    // through.
    u32 mWord0 = 0;
    u32 mWord1 = 0;
    bool mMove = false;     // MoveUpDown, MoveLeftRight, MoveDirection, MoveSpeed
    bool mWand = false;     // WandUpDown, WandLeftRight, WandDirection, WandSpeed
    bool mCamera = false;   // CameraUpDown, CameraLeftRight
    bool mRest = false;     // both gestures, FacingDir, ForceSprint and the five flags
};

// The first word becomes 0xFFFF3FFF, so bits 16 and 17 survive even the fullest mask.
constexpr IgnoreMask kAll = {Bits(0, 15) | Bits(18, 31), Bits(0, 15), true, true, true, true};
// In the first word bits 14 to 17 and 26 to 27 pass through. The gestures, FacingDir and the flags
// are kept as well, because mRest is false.
constexpr IgnoreMask kAllExceptWand = {Bits(0, 13) | Bits(18, 25) | Bits(28, 31), Bit(16), true, false, true, false};

constexpr IgnoreMask MaskOf(u32 mode) {
    // Modes that differ from a base mask by a few buttons are derived from it, so a change to kAll
    // or kAllExceptWand reaches them too. A mode without a case clears nothing.
    switch (mode) {
        case PluginAgent::MOVEMENT:
            return {0, 0, true, false, false, false};
        case PluginAgent::ALL:
        case PluginAgent::ALL_FROM_DISCOVERY_VIEW:
            return kAll;
        case PluginAgent::ACTION:
            return {Bits(2, 3), 0, false, false, false, false};
        case PluginAgent::ALL_EXCEPT_WAND:
            return kAllExceptWand;
        case PluginAgent::ALL_EXCEPT_WAND_IN_OUT:
            // Despite its base mask this mode does clear the wand stick; it lets bits 8 and 9 of
            // the first word through and clears bits 4 to 11 of the second in addition.
            return {kAllExceptWand.mWord0 & ~Bits(8, 9), kAllExceptWand.mWord1 | Bits(4, 11), true, true, true, false};
        case PluginAgent::ALL_EXCEPT_SUMMON_HELPER:
            return {kAll.mWord0 & ~Bits(14, 15), kAll.mWord1, true, true, true, true};
        case PluginAgent::SUMMON_HELPER:
            return {Bits(14, 15), 0, false, false, false, false};
        case PluginAgent::MOVEMENT_AND_BUTTONS:
            return {Bits(1, 3) | Bits(10, 13) | Bits(18, 25) | Bits(28, 31), 0, true, false, true, false};
        case PluginAgent::FOR_FIRST_PERSON_RIDE:
            // Only bits 0 to 3 of the second word are cleared and the wand stick is kept.
            // MaskInput refills the movement and camera fields afterwards for this mode.
            return {kAll.mWord0 & ~Bits(8, 9), kAll.mWord1 & ~Bits(4, 15), true, false, true, true};
        default:
            return {};
    }
}

// The horizontal direction of (x, 0, z); zero stays zero rather than becoming not-a-number.
cVector Flat(f32 x, f32 z) {
    // For example, (3, 4) has length 5 and becomes (0.6, 0, 0.8).
    const f32 length = std::sqrt(x * x + z * z);
    return length > 0.0f ? cVector(x / length, 0.0f, z / length, 0.0f) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

// Under a follow camera a stick pushed nearly straight up is bent onto straight up, and one further
// round is pulled towards it along a curve.
cVector BendTowardsTop(const cVector& stick) {
    const cVector& top = AGENT_INTERFACE_STICKY_TOP_UP_VECTOR;
    // The cosine of the angle from straight up, for a unit stick direction.
    const f32 d = stick % top;
    // Covers about 2.6 degrees either side of the top. It also catches a dot product rounded
    // slightly above 1, which acos could not take.
    if (d > 0.999f) {
        return top;
    }
    // More than a quarter turn from the top, the stick is left as it is.
    if (d < 0.0f) {
        return stick;
    }
    const f32 a = std::acos(d);
    const f32 a0 = std::acos(0.999f);
    // t runs from 0 at the edge of the sticky zone to 1 at a quarter turn. The curve below keeps
    // both ends, so the direction does not jump where the cases meet. In between it pulls upwards:
    // t = 0.5, a stick about 46 degrees off, gives 0.5 / 1.25 = 0.4 of a quarter turn, or 36
    // degrees.
    const f32 t = (a - a0) / (kPi / 2.0f - a0);
    const f32 bent = t / (t + 1.5f * (1.0f - t)) * (kPi / 2.0f);
    // The negated z axis of a rotation by `bent` about y.
    const cVector v(std::sin(bent), 0.0f, -std::cos(bent), 0.0f);
    // The angle has no sign, so a stick to the left gets the mirrored x.
    return stick.x < 0.0f ? cVector(-v.x, 0.0f, v.z, 0.0f) : v;
}

bool FollowCameraIsCurrent() {
    const CameraManager* cameras = CameraManager::GetInstance();
    const CameraShotBase* shot =
        cameras != nullptr && cameras->m_pDirector != nullptr ? cameras->m_pDirector->GetCurrentShot() : nullptr;
    // With no camera manager, director or shot the answer is false and the stick is not bent.
    return shot != nullptr && shot->IsFollowCam();
}

// The game clock of the last statistics call, in milliseconds.
u32 gStatisticsMilliseconds = 0;
// Running counts for the current clock value; SimUpdate publishes them once the clock has moved
// on.
s32 gAgentsCounted = 0;
s32 gClonesCounted = 0;

}  // namespace

// [SECTION] Input records

void AgentInputData::Clear() { *this = AgentInputData(); }

// [SECTION] Agent interface

void AgentInterface::Init(const HybridRef& entity, bool controllable) {
    m_HybridRef = entity;
    m_PlayerControllable = controllable;
    m_PlayerControlled = false;
    m_JoypadId = -1;
    // A zero vector means that no camera look is known yet; CameraDirection tests for it before
    // holding one.
    m_LastCameraLook = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_OverridePadCombatStatePeaceful = true;
    ClearInputData();
}

bool AgentInterface::AttachPlayerController(s32 controller) {
    if (!m_PlayerControllable) {
        return false;
    }
    m_JoypadId = controller;
    m_PlayerControlled = true;
    // Clearing on attach and detach keeps input gathered under the previous control from acting
    // afterwards.
    ClearInputData();
    return true;
}

bool AgentInterface::DeAttachPlayerController() {
    if (!m_PlayerControllable) {
        return false;
    }
    m_JoypadId = -1;
    m_PlayerControlled = false;
    ClearInputData();
    return true;
}

AgentInputData* AgentInterface::PollForAgentInput() {
    // A controller number outside the input manager's records reads nothing.
    if (!m_PlayerControlled || ms_PlayerSuspendedCount > 0 || m_JoypadId < 0 ||
        m_JoypadId >= static_cast<s32>(InputManager::kMaxControllers)) {
        // The record is returned as it stands, not cleared, so it may still hold values from the
        // last poll.
        return &m_InputData;
    }
    AgentInputData& data = m_InputData;
    // Copies the sLocalGameInput part alone. Fields that AgentInputData adds keep their old values
    // until they are set below.
    static_cast<sLocalGameInput&>(data) = InputManager::mGameStruct[m_JoypadId];
    // The raw stick is saved as the gesture, so modes that clear movement but not mRest still
    // leave it readable.
    data.MoveUpDownGesture = data.MoveUpDown;
    data.MoveLeftRightGesture = data.MoveLeftRight;

    if (data.MoveUpDown == 0.0f && data.MoveLeftRight == 0.0f) {
        data.MoveDirection = cVector(0.0f, 0.0f, 0.0f, 0.0f);
        data.MoveSpeed = 0.0f;
    } else {
        const f32 length = std::sqrt(data.MoveLeftRight * data.MoveLeftRight + data.MoveUpDown * data.MoveUpDown);
        // A stick pushed into a corner, (1, 1), has length 1.41 and is capped at 1.
        data.MoveSpeed = std::fmin(length, 1.0f);
        cVector v = Flat(data.MoveLeftRight, data.MoveUpDown);
        // Bending happens in stick space and so must come before CameraDirection turns the vector
        // to the camera.
        if (data.MoveSpeed > 0.0f && FollowCameraIsCurrent()) {
            v = BendTowardsTop(v);
        }
        data.MoveDirection = cVector(v.x, 0.0f, v.z, 0.0f);
    }
    const f32 angle = CalculateCameraAngle();
    if (data.WandUpDown == 0.0f && data.WandLeftRight == 0.0f) {
        data.WandDirection = cVector(0.0f, 0.0f, 0.0f, 0.0f);
        data.WandSpeed = 0.0f;
    } else {
        const f32 length = std::sqrt(data.WandLeftRight * data.WandLeftRight + data.WandUpDown * data.WandUpDown);
        data.WandSpeed = std::fmin(length, 1.0f);
        data.WandDirection = Flat(data.WandLeftRight, data.WandUpDown);
    }
    // Replaces both directions with camera-relative ones; the speeds are left unchanged.
    CameraDirection(data.MoveDirection, data.MoveSpeed, data.WandDirection, angle);
    // These are reset on each poll, so code that sets them has to do so after polling for the
    // value to last.
    data.ForceSprint = AgentInputData::FORCE_SPRINT_OFF;
    data.Strafe = false;
    data.Pivot = false;
    data.StepBack = false;
    data.Wave = false;
    if (m_HybridRef.GetpHybrid() != nullptr && m_OverridePadCombatStatePeaceful) {
        // While the override is on and the entity still exists, a held combat button is hidden
        // from everything that reads the record.
        data.mButtons[0] &= ~kCombatButtonState;
    }
    return &data;
}

f32 AgentInterface::CalculateCameraAngle() {
    const CameraManager* cameras = CameraManager::GetInstance();
    if (cameras == nullptr || cameras->m_NumActiveShots <= 0) {
        // Without an active shot the heading is zero, so the look direction is (0, 0, 1).
        return 0.0f;
    }
    // The debug camera takes precedence as soon as it is either active or enabled.
    const bool debug = cameras->m_DebugCam.m_Active || cameras->m_DebugCam.m_Enabled;
    const cMatrix& view = debug ? cameras->m_DebugCam.m_Matrix : cameras->m_ViewMatrix;
    // Looking almost straight up or down, the up row gives the heading instead.
    cVector row = std::fabs(view.za.y) > 0.9f ? view.ya : view.za;
    if (row.y < 0.0f) {
        row = -row;
    }
    const cVector f = Flat(row.x, row.z);
    // Clamped because rounding could push the value just outside the range acos accepts.
    const f32 dot = std::fmax(-1.0f, std::fmin(1.0f, f.z));
    const f32 angle = std::acos(dot);
    // acos covers half a circle, so the sign of x chooses the other half: (1, 0, 0) gives pi / 2
    // and (-1, 0, 0) gives 3 pi / 2.
    return f.x < 0.0f ? 2.0f * kPi - angle : angle;
}

void AgentInterface::CameraDirection(cVector& move, f32 moveSpeed, cVector& wand, f32 angle) {
    const bool lastKnown = m_LastCameraLook.x != 0.0f || m_LastCameraLook.y != 0.0f || m_LastCameraLook.z != 0.0f;
    // When the camera changes while the agent is moving, the look from before the change is held,
    // so a stick kept still goes on steering the same way.
    if (AGENT_INTERFACE_CAMERA_HAS_CHANGED && moveSpeed > 0.0f && lastKnown) {
        m_StoredCameraLook = m_LastCameraLook;
        // Stored in stick space, before the turn at the end, so it can be compared with later
        // stick directions.
        m_MovementDirectionWhenStored = move;
        m_UseStoredCameraLook = true;
        // The flag is shared, so the first moving agent with a known look uses it up.
        AGENT_INTERFACE_CAMERA_HAS_CHANGED = false;
    }
    cVector look = Flat(std::sin(angle), std::cos(angle));
    if (m_UseStoredCameraLook) {
        // The hold ends when the stick is released or turns more than about 26 degrees. The
        // absolute value means that a stick thrown straight back keeps it.
        if (moveSpeed == 0.0f || std::fabs(move % m_MovementDirectionWhenStored) < 0.9f) {
            m_UseStoredCameraLook = false;
        } else {
            look = m_StoredCameraLook;
        }
    }
    const cVector right(-look.z, 0.0f, look.x, 0.0f);
    // Keeps the look actually used, so another camera change during a hold stores the held look
    // again.
    m_LastCameraLook = look;
    // With look (0, 0, 1), right is (-1, 0, 0): a stick of (0, 0, -1) moves along the look to (0,
    // 0, 1), and a stick of (1, 0, 0) becomes (-1, 0, 0).
    const cVector m = right * move.x - look * move.z;
    const cVector w = right * wand.x - look * wand.z;
    move = Flat(m.x, m.z);
    wand = Flat(w.x, w.z);
}

// [SECTION] Agent plugin

namespace {

constexpr HybridAttributeEntry kAgentMetaTags[] = {
    {4, 0, offsetof(PluginSeedAgent, mPlayerControllable), 0, "PlayerControllable"},
    {4, 0, offsetof(PluginSeedAgent, mIgnoreInput), 1, "IgnoreInput"},
    {4, 0, offsetof(PluginSeedAgent, mAgentType), 2, "AgentType"},
    {},
};
constexpr HybridAttributeTable kAgentAttributeTable(kAgentMetaTags);

}  // namespace

constinit HybridPluginInfo gPluginAgentInfo("PluginAgent", &PluginAgent::mBaseID, PluginAgent::kKind, sizeof(PluginAgent),
                                            sizeof(PluginSeedAgent), &kAgentAttributeTable, &PluginAgent::SeedDefaults);

void PluginAgent::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<PluginSeedAgent*>(seed);
    own->mPlayerControllable = 0u;
    own->mIgnoreInput = 0u;
    own->mAgentType = 0u;
}

void PluginAgent::ResetStatisticsForTests() {
    ms_NumAgentsProcessing = 0;
    ms_NumClonesProcessing = 0;
    gStatisticsMilliseconds = 0;
    gAgentsCounted = 0;
    gClonesCounted = 0;
}

void PluginAgent::Init(HybridPluginSeed* seed) {
    const auto* own = static_cast<const PluginSeedAgent*>(seed);
    // A missing seed gives a human agent that no player can control and whose input is not masked.
    m_AgentType = own != nullptr ? static_cast<EAgentTypes>(static_cast<u32>(own->mAgentType)) : HUMAN;
    const bool controllable = own != nullptr && own->mPlayerControllable != 0u;
    // Without the level's manager, or with its 14 slots taken, the entity is no agent: it never steps.
    AgentManager* agents = AgentManager::GetInstance();
    m_pAgentInterface = agents != nullptr ? agents->RegisterAgent(mpHybrid, this, &m_AgentInterface, controllable) : nullptr;
    m_IgnoreInput = own != nullptr ? static_cast<EIgnoreInput>(static_cast<u32>(own->mIgnoreInput)) : NONE;
    m_LastCellID = Visibility::kNoCell;
    m_NavHeightCheck = 0.0f;
    // Looked up once and kept; each may be null, and SimUpdate tests them before use.
    m_pAgentAnimPlayer = static_cast<PluginAgentAnimPlayer*>(gHybridManager.GetpPlugin(mpHybrid, ePLUGIN_AGENT_ANIM_PLAYER));
    m_pHeadTracking = static_cast<PluginHeadTracking*>(gHybridManager.GetpPlugin(mpHybrid, ePLUGIN_HEAD_TRACKING));
    m_pAnimate = static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(mpHybrid, ePLUGIN_ANIMATE));
}

void PluginAgent::DeInit() {
    if (m_pAgentInterface == nullptr) {
        return;
    }
    // Must be done before unregistering, which detaches the controller and so clears
    // m_PlayerControlled.
    if (m_pAgentInterface->m_PlayerControlled) {
        AgentInterface::ms_PlayerSuspendedCount = 0;
    }
    if (AgentManager* agents = AgentManager::GetInstance()) {
        agents->UnregisterAgent(m_pAgentInterface);
    }
    m_pAgentInterface = nullptr;
}

void PluginAgent::MaskInput(AgentInputData& data, u32 mode, const cVector& facing) {
    const IgnoreMask mask = MaskOf(mode);
    // Saved before the clearing below, because the ride mode reuses the stick values as camera
    // input.
    const f32 moveUpDown = data.MoveUpDown;
    const f32 moveLeftRight = data.MoveLeftRight;
    data.mButtons[0] &= ~mask.mWord0;
    data.mButtons[1] &= ~mask.mWord1;
    const cVector zero(0.0f, 0.0f, 0.0f, 0.0f);
    if (mask.mMove) {
        data.MoveUpDown = 0.0f;
        data.MoveLeftRight = 0.0f;
        data.MoveDirection = zero;
        data.MoveSpeed = 0.0f;
    }
    if (mask.mWand) {
        data.WandUpDown = 0.0f;
        data.WandLeftRight = 0.0f;
        data.WandDirection = zero;
        data.WandSpeed = 0.0f;
    }
    if (mask.mCamera) {
        data.CameraUpDown = 0.0f;
        data.CameraLeftRight = 0.0f;
    }
    if (mask.mRest) {
        data.MoveUpDownGesture = 0.0f;
        data.MoveLeftRightGesture = 0.0f;
        data.FacingDir = zero;
        data.ForceSprint = AgentInputData::FORCE_SPRINT_OFF;
        data.Strafe = false;
        data.Pivot = false;
        data.StepBack = false;
        data.Wave = false;
        data.WalkBackwards = false;
    }
    // A stick of 0.7 up and down becomes a CameraUpDown of 0.7, while movement follows the facing
    // vector at full speed whatever the stick does.
    if (mode == FOR_FIRST_PERSON_RIDE) {
        // The movement stick looks around; the ride carries the agent straight ahead.
        data.CameraUpDown = moveUpDown;
        data.CameraLeftRight = moveLeftRight;
        data.MoveDirection = facing;
        data.MoveSpeed = 1.0f;
    }
}

void PluginAgent::ResetAll() {
    if (m_pAgentInterface == nullptr) {
        return;
    }
    // Polling first matters: clearing before it would be undone by the fresh controller copy.
    MaskInput(*m_pAgentInterface->PollForAgentInput(), ALL, mpHybrid->mPosition.za);
}

void PluginAgent::SimUpdate(const cTime&) {
    if (m_pAgentInterface == nullptr) {
        return;
    }
    cVector raised = mpHybrid->mPosition.wa;
    raised.y += 0.5f;
    // The cell is looked up half a unit above the entity's origin, with the previous cell passed
    // along.
    m_LastCellID = Visibility::VisibilityModule::msSingleton.CellFromPoint(raised, m_LastCellID);
    // An entity with an animate plugin but no view yet skips the rest of the step: no poll, no
    // message and no count. One without the plugin carries on.
    if (m_pAnimate != nullptr && m_pAnimate->GetView() == nullptr) {
        return;
    }
    AgentInputData& input = *m_pAgentInterface->PollForAgentInput();
    u32 mode = m_IgnoreInput;
    // Until the game has started, everything is masked regardless of the agent's own mode.
    if (gHybridGameStart != nullptr && gHybridGameStart->mWaitingToStart) {
        mode = ALL;
    }
    MaskInput(input, mode, mpHybrid->mPosition.za);
    // Built after masking, so receivers get the filtered input. The constrained direction and
    // speed start out equal to it.
    AgentMessageData msg(input);
    msg.m_ConstrainedInputDirection = input.MoveDirection;
    msg.m_ConstrainedInputSpeed = input.MoveSpeed;
    if (m_pAgentAnimPlayer != nullptr) {
        m_pAgentAnimPlayer->HandleAgentMessage(msg);
    }
    if (m_pHeadTracking != nullptr) {
        m_pHeadTracking->UpdateInput();
    }
    // Three ticks make one millisecond.
    const u32 now = static_cast<u32>(Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline].mTicks / 3);
    // The first agent to step at a new clock value publishes the totals of the previous one. If 5
    // agents and 2 clones stepped at 1000 ms, the first step at 1016 ms publishes 5 and 2, resets
    // both and then counts itself.
    if (now != gStatisticsMilliseconds) {
        ms_NumAgentsProcessing = gAgentsCounted;
        ms_NumClonesProcessing = gClonesCounted;
        gAgentsCounted = 0;
        gClonesCounted = 0;
        gStatisticsMilliseconds = now;
    }
    if (cHybridSittingClone::GetSittingClone(mpHybrid) != nullptr) {
        ++gClonesCounted;
    } else {
        ++gAgentsCounted;
    }
}

// [SECTION] Agent manager

void AgentManager::Initialise() { MessageDataManager::Link(*this, EventManager::ms_Process, 0x8000); }

void AgentManager::Deinitialise() { MessageDataManager::UnLink(*this, EventManager::ms_Process); }

void AgentManager::HandleEvents(KVS::CMsg&) {}

AgentInterface* AgentManager::RegisterAgent(Hybrid* entity, PluginAgent* plugin, AgentInterface* agent, bool controllable) {
    if (agent == nullptr) {
        return nullptr;
    }
    // Takes the first empty slot, so slots freed earlier are used again and slot order need not
    // follow registration order. The list is not searched for an agent already in it.
    for (AgentInterface*& slot : m_pAgentList) {
        if (slot == nullptr) {
            HybridRef ref;
            ref.Register(entity);
            agent->Init(ref, controllable);
            slot = agent;
            if (plugin != nullptr) {
                plugin->m_pAgentInterface = agent;
            }
            return agent;
        }
    }
    // With every slot taken the agent is left uninitialised, and the caller has to handle the
    // null.
    return nullptr;
}

void AgentManager::UnregisterAgent(AgentInterface* agent) {
    if (agent == nullptr) {
        return;
    }
    // The loop does not stop at the first match, so every slot holding this agent is emptied. The
    // controller is detached in the first of them.
    for (AgentInterface*& slot : m_pAgentList) {
        if (slot == agent) {
            slot = nullptr;
            if (agent->m_PlayerControlled) {
                agent->DeAttachPlayerController();
            }
        }
    }
}

HybridRef AgentManager::GetPlayerControlledAgent(u32 n) const {
    // n counts from zero over controlled agents in slot order; it is neither a slot index nor a
    // controller number. With controlled agents in slots 2 and 5, n = 1 returns the one in slot 5.
    u32 seen = 0;
    for (const AgentInterface* agent : m_pAgentList) {
        if (agent != nullptr && agent->m_PlayerControlled) {
            if (seen == n) {
                return agent->m_HybridRef;
            }
            ++seen;
        }
    }
    return cHybridRef_Null;
}

AgentInterface* AgentManager::GetAgentFromContoller(s32 controller) const {
    for (AgentInterface* agent : m_pAgentList) {
        // The controlled test comes along with the number, so an agent without a player is passed
        // over. If two share a controller, the lower slot wins.
        if (agent != nullptr && agent->m_PlayerControlled && agent->m_JoypadId == controller) {
            return agent;
        }
    }
    return nullptr;
}

void AgentReportLine(Quorvane::ReportFacts& report) {
    const AgentManager* agents = AgentManager::GetInstance();
    Quorvane::ReportFacts::Line line = report.Start("agents");
    line.Say("agents:");
    u32 listed = 0;
    if (agents != nullptr) {
        for (const AgentInterface* agent : agents->m_pAgentList) {
            if (agent == nullptr) {
                continue;
            }
            // Numbers run over occupied slots from 1, so the fact names "1.entity", "2.entity"
            // have no gaps but do not give slot positions.
            ++listed;
            const Hybrid* entity = agent->m_HybridRef.GetpHybrid();
            // This is the record SimUpdate masks in place, so the speeds and directions shown can
            // already be masked.
            const AgentInputData& input = agent->m_InputData;
            const std::string n = std::to_string(listed) + ".";
            line.Say(" ").Fact(n + "entity", entity != nullptr && entity->mpEntityName != nullptr ? entity->mpEntityName : "?");
            line.Say(" controller ").Fact(n + "controller", agent->m_PlayerControlled ? agent->m_JoypadId : -1);
            line.Say(" move ").Fact(n + "speed", static_cast<double>(input.MoveSpeed), 4);
            line.Say(" (").Fact(n + "x", static_cast<double>(input.MoveDirection.x), 4);
            line.Say(", ").Fact(n + "y", static_cast<double>(input.MoveDirection.y), 4);
            line.Say(", ").Fact(n + "z", static_cast<double>(input.MoveDirection.z), 4).Say(");");
        }
    }
    // The stepped counts are the published ones, from the last clock value that was completed, and
    // so can differ from the number listed.
    line.Say(" ").Fact("listed", listed).Say(" listed, ").Fact("agents_stepped", PluginAgent::ms_NumAgentsProcessing);
    line.Say(" agents and ").Fact("clones_stepped", PluginAgent::ms_NumClonesProcessing).Say(" clones stepped");
}
