#pragma once
// The rigid-body simulation: fixed pools of bodies, joints and drives, each record always in exactly
// one circular list by state, the global settings, and the island that steps them. Everything lives in
// one block laid out by Initialize; nothing is allocated afterwards.
#include "kv/core/resource/ResourceDescriptor.h"
#include "kv/physics/Contact.h"
#include "kv/physics/RigidBody.h"
#include "kv/physics/SimulationIsland.h"

namespace kv::physics {

struct JointFrames;
struct JointLimits;
struct DriveFrames;
struct DriveDynamics;

enum SolverSchedulerAlgorithm : u32 {
    SOLVER_SCHEDULER_NORMAL = 0,
    SOLVER_SCHEDULER_LINEAR = 1,
    SOLVER_SCHEDULER_WORST = 2,
};

enum SpyingFlag : u32 {
    SPY_NOTHING = 0,
    SPY_JOINTS = 1,
    SPY_DRIVES = 2,
    SPY_CONTACTS = 4,
};

// Unlinks a pool record and links it at the tail of the list `anchor` heads.
template <typename Record>
void MoveRecord(Record* record, Record* anchor) {
    record->m_left->m_right = record->m_right;
    record->m_right->m_left = record->m_left;
    record->m_right = anchor;
    record->m_left = anchor->m_left;
    anchor->m_left->m_right = record;
    anchor->m_left = record;
}

struct Joint {
    static ResourceDescriptor GetResourceDescriptor() { return {sizeof(Joint), alignof(Joint)}; }
    void Move(Joint* anchor) { MoveRecord(this, anchor); }

    const JointFrames* m_skel = nullptr;
    const JointLimits* m_limit = nullptr;
    Joint* m_right = nullptr;
    Joint* m_left = nullptr;
    RigidBody* m_bodyA = nullptr;  // the second body passed to AddJoint
    RigidBody* m_bodyB = nullptr;  // the first
    u32 m_tag = 0;
    void* m_spy = nullptr;
};

struct Drive {
    static ResourceDescriptor GetResourceDescriptor() { return {sizeof(Drive), alignof(Drive)}; }
    void Move(Drive* anchor) { MoveRecord(this, anchor); }

    const DriveFrames* m_skel = nullptr;
    const DriveDynamics* m_crtl = nullptr;
    Drive* m_right = nullptr;
    Drive* m_left = nullptr;
    RigidBody* m_bodyA = nullptr;  // the second body passed to AddDrive
    RigidBody* m_bodyB = nullptr;  // the first
    u32 m_tag = 0;
    void* m_spy = nullptr;
};

class alignas(16) Simulation {
public:
    static ResourceDescriptor GetResourceDescriptor(u32 maxRigidBodies, u32 maxJoints, u32 maxDrives);
    static Simulation* Initialize(const Resource& resource, u32 maxRigidBodies, u32 maxJoints, u32 maxDrives);

    // Lays the island's streams and the contact and spy arrays out in the workspace (at least
    // SimulationWorkspace::GetResourceDescriptor for the same counts, aligned to 32); a null workspace
    // detaches. The short form takes 500 bodies.
    bool SetWorkspace(const Resource& workspace, u32 maxBodies, u32 maxJoints, u32 maxDrives, u32 maxContacts);
    bool SetWorkspace(const Resource& workspace, u32 maxJoints, u32 maxDrives, u32 maxContacts) {
        return SetWorkspace(workspace, 500, maxJoints, maxDrives, maxContacts);
    }
    // The step's length (seconds), counters to 0, the settings copied into the island.
    void PrepareSimulationUpdate(float dt);
    // One step of dt seconds (> 0); false with no bodies, no workspace, more bodies than the workspace
    // takes, or a step length that is not a positive finite number (nothing moves then).
    bool SimulationUpdate(float dt);

    // Null when the pool is exhausted.
    RigidBody* AddRigidBody(const Matrix44Affine& transform, Inertia* inertia, BodyState state);
    // Each acts only on a body of this simulation in the list it names (remove: any in-use body;
    // activate: a frozen one; freeze: an active one) and returns whether it did; any other body is
    // left as it is, so list counts stay true and no body without Inertia becomes dynamic.
    bool RemoveRigidBody(RigidBody* body);
    bool ActivateRigidBody(RigidBody* body);
    bool FreezeRigidBody(RigidBody* body);

    Joint* AddJoint(RigidBody* first, RigidBody* second, const JointFrames* frames, const JointLimits* limits);
    void RemoveJoint(Joint* joint);
    Drive* AddDrive(RigidBody* first, RigidBody* second, const DriveFrames* frames, const DriveDynamics* dynamics);
    void RemoveDrive(Drive* drive);

    // The next contact record of this step, or null when the step's capacity is used up.
    Contact* GetFreeContact() {
        if (m_CT_Stack == nullptr || m_CT_Count + 1 > m_CT_Max) {
            return nullptr;
        }
        return &m_CT_Stack[m_CT_Count++];
    }

    // Pool slot i: anchors first (five bodies), then the usable bodies.
    RigidBody* GetBodySlot(u32 slot) const { return m_RB_Pool + slot; }
    u32 GetBodySlotIndex(const RigidBody* body) const { return static_cast<u32>(body - m_RB_Pool); }
    // Whether the pointer is one of this simulation's usable bodies.
    bool OwnsBody(const RigidBody* body) const;

    u32 m_CT_Count = 0;
    u32 m_CT_Max = 0;
    Contact* m_CT_Stack = nullptr;
    RigidBody* m_RB_Stack = nullptr;
    Joint* m_JT_Stack = nullptr;
    Drive* m_DR_Stack = nullptr;
    ContactSpy* m_CS_Stack = nullptr;
    JointSpy* m_JS_Stack = nullptr;
    DriveSpy* m_DS_Stack = nullptr;
    SimulationIsland m_islands;
    RigidBody* m_FreeRB_Anchor = nullptr;
    RigidBody* m_StaticRB_Anchor = nullptr;
    RigidBody* m_KeyframedRB_Anchor = nullptr;
    RigidBody* m_FrozenRB_Anchor = nullptr;
    RigidBody* m_ActiveRB_Anchor = nullptr;
    Joint* m_FreeJT_Anchor = nullptr;
    Joint* m_ActiveJT_Anchor = nullptr;
    Drive* m_FreeDR_Anchor = nullptr;
    Drive* m_ActiveDR_Anchor = nullptr;
    u32 m_FreeRB_Count = 0;
    u32 m_StaticRB_Count = 0;
    u32 m_KeyframedRB_Count = 0;
    u32 m_FrozenRB_Count = 0;
    u32 m_ActiveRB_Count = 0;
    u32 m_FreeJT_Count = 0;
    u32 m_ActiveJT_Count = 0;
    u32 m_FreeDR_Count = 0;
    u32 m_ActiveDR_Count = 0;
    u32 m_CS_Count = 0;
    u32 m_JT_Count = 0;
    u32 m_JS_Count = 0;
    u32 m_DR_Count = 0;
    u32 m_DS_Count = 0;
    u32 m_JT_Max = 0;
    u32 m_DR_Max = 0;
    u32 m_RF_Max = 0;
    Vector3 m_Gravity{0.0f, -600.0f, 0.0f};
    float m_TimeStep = 0.0f;
    float m_Frequency = 0.0f;
    u32 m_CoolDown = 30;
    float m_MinEnergy = 1.0f;
    float m_RelaxationFactor = 1.0f;
    u32 m_MaxIteration = 50;
    u32 m_MaxPenetrationIteration = 50;
    bool m_UseSeparatedContactAndPenetrationSolver = false;
    SolverSchedulerAlgorithm m_stasisSolverSchedulerAlgorithm = SOLVER_SCHEDULER_NORMAL;
    SpyingFlag m_SpyFlag = SPY_NOTHING;
    bool m_simulationIslandsEnabled = false;
    u32 m_simulationSize = 0;
    u32 m_workspaceSize = 0;
    void* m_workspace = nullptr;
    RigidBody* m_RB_Pool = nullptr;  // the body pool, anchors included

private:
    u32& CountOfState(u32 state);
};

}  // namespace kv::physics
