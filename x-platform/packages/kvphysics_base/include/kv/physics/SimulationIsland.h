#pragma once
// The bridge between the simulation's object graph and the constraint solver: once per step it copies
// bodies, contacts, joints and drives into flat streams of a preallocated workspace, schedules the
// constraints into pairs, compiles, solves and integrates them, and writes bodies and spies back. The
// contacts' blocks are compiled from the simulation's contacts where they lie; only the stream compile
// takes them as records.
// Nothing here allocates; every stream lives in the workspace block, sized from the host records.
#include "Zeph/StasisSolver/StasisSolver.h"
#include "kv/core/resource/ResourceDescriptor.h"
#include "kv/physics/RigidBody.h"

namespace kv::physics {

class Simulation;
struct Joint;
struct Drive;

// What a constraint applied during a step, for the game's contact callbacks.
struct ContactSpy {
    Vector3 mPoint;          // world contact point
    Vector3 mNormalForce;
    Vector3 mFrictionForce;
    RigidBody* mBodyA = nullptr;
    RigidBody* mBodyB = nullptr;
    u32 mTag = 0, mTagA = 0, mTagB = 0;
    u32 mUnused[3] = {};
};
struct JointSpy {
    Vector3 mAngular;  // torque
    Vector3 mLinear;   // force
    Joint* mJoint = nullptr;
    u32 mTag = 0;
};
struct DriveSpy {
    Vector3 mAngular;
    Vector3 mLinear;
    Drive* mDrive = nullptr;
    u32 mTag = 0;
};

enum ProcessingStageFlags : u32 {
    STAGE_POPULATE_BODIES = 0x1,
    STAGE_POPULATE_CONTACTS = 0x2,
    STAGE_POPULATE_JOINTS = 0x4,
    STAGE_POPULATE_DRIVES = 0x8,
    STAGE_COMPILE_CONTACTS = 0x10,
    STAGE_COMPILE_JOINTS = 0x20,
    STAGE_COMPILE_DRIVES = 0x40,
    STAGE_SOLVE = 0x80,
    STAGE_DYNAMIC_UPDATE = 0x100,
    STAGE_GENERATE_CONTACT_SPIES = 0x200,
    STAGE_GENERATE_JOINT_SPIES = 0x400,
    STAGE_GENERATE_DRIVE_SPIES = 0x800,
    STAGE_EXTRACT_BODIES = 0x1000,
    STAGE_EXTRACT_CONTACT_SPIES = 0x2000,
    STAGE_EXTRACT_JOINT_SPIES = 0x4000,
    STAGE_EXTRACT_DRIVE_SPIES = 0x8000,
    STAGE_ALL = 0xFFFF,
};

// Body pool ids of a contact's two bodies; kNoBody for a missing one.
struct BodyPair {
    u32 mA = kNoBody, mB = kNoBody;
};
struct ContactTags {
    u32 mTag = 0, mTagA = 0, mTagB = 0;
};

namespace StasisSolver = ::Zeph::StasisSolver;

struct SimulationIsland {
    // The share of the simulation's quiet energy below which a body counts as still: its energy may
    // rise there from step to step by rounding alone and the step still adds to its cool-down.
    static constexpr float kStillEnergyFraction = 1.0f / 65536.0f;

    static ResourceDescriptor GetResourceDescriptor(u32 bodies, u32 joints, u32 drives, u32 contacts);
    // Lays the streams out from `memory`; returns the bytes used.
    u32 InitializeWorkspace(void* memory, u32 bodies, u32 joints, u32 drives, u32 contacts);
    // Runs the stages of the mask; false when there are no bodies, when no workspace is attached, or
    // when the simulation holds more bodies than the workspace takes (then nothing is written).
    bool SimulationUpdate(Simulation* simulation, u32 stages, void* scratch, u32 scratchSize);
    bool SimulationUpdateWithCombinedContactsAndPenetrations(Simulation* simulation, u32 stages, void* scratch,
                                                            u32 scratchSize);

    // Body streams, one record per iterator index (limits pair-interleaved).
    StasisSolver::MainMemoryBodyPositions m_positions;
    StasisSolver::MainMemoryBodyVelocities m_velocities;
    StasisSolver::MainMemoryBodyAccelerations m_accelerations;
    StasisSolver::MainMemoryBodyLimits m_limits;
    StasisSolver::MainMemoryBodyInertias m_inertias;
    StasisSolver::MainMemoryBodyDisplacements m_displacements;
    StasisSolver::MainMemoryBodyCorrections m_corrections;
    // The contact blocks' passes' copies of the two, made for the passes of a step.
    StasisSolver::BlockBodyMotions m_blockDisplacements;
    StasisSolver::BlockBodyMotions m_blockCorrections;
    StasisSolver::MainMemoryBodyLinearCorrections m_linearCorrections;

    u32 m_contactsCount = 0;
    u32 m_contactSpiesCount = 0;
    u32 m_materialsCount = 0;
    u32 m_contactConstraintsCount = 0;
    u32 m_maxContactConstraints = 0;
    u32* m_contactSpyCounts = nullptr;
    // The contacts as records, written at the compile only where the stream is compiled.
    StasisSolver::MainMemoryContacts m_contacts;
    StasisSolver::ContactSpies m_contactSpies;
    StasisSolver::MainMemoryContactsCoefficients m_materials;
    StasisSolver::ContactTwoBodyConstraints m_contactTwoBodyConstraints;
    StasisSolver::PenetrationTwoBodyConstraints m_penetrationTwoBodyConstraints;
    StasisSolver::ContactAndPenetrationTwoBodyConstraints m_contactAndPenetrationTwoBodyConstraints;
    StasisSolver::Schedulings m_contactSchedulings;
    StasisSolver::ContactImpulses m_contactImpulses;
    StasisSolver::PenetrationImpulses m_penetrationImpulses;
    StasisSolver::ContactAndPenetrationImpulses m_contactAndPenetrationImpulses;
    StasisSolver::SchedulerInputs m_contactScheduler;  // body, pair and usage inputs
    // The iterator pairs (A, B) the schedulings in m_contactSchedulings were made from, the null pair
    // first, and what else they depend on: a step whose contacts join the same bodies in the same order
    // keeps them instead of scheduling again. A pair count of 0: nothing scheduled yet.
    u32* m_scheduledContactPairs = nullptr;
    u32 m_scheduledContactPairCount = 0;
    u32 m_scheduledContactDynamicCount = 0;
    u32 m_scheduledContactAlgorithm = 0;
    u32 m_scheduledContactEntries = 0;
    StasisSolver::ContactRow* m_contactRows = nullptr;  // the passes' gathered entries
    u32 m_contactRowCapacity = 0;
    u32 m_contactBlockCount = 0;  // units of blocks compiled for this step's passes (0: gathered at the solve)
    // Blocks compiled straight from the contacts, whose solved impulses the spies read (0: the spies read
    // the stream), and each entry's lane among them.
    u32 m_contactSpyBlocks = 0;
    u32* m_contactEntryLanes = nullptr;
    u32 m_contactWaveCount = 0;
    bool m_contactScheduleKept = false;  // this step's contacts keep last step's schedule
    // A contact of this step leaves a spy: only then are the contacts' body pair and tag tables written.
    bool m_contactSpied = false;
    bool m_contactOrderKept = false;     // the blocks' order and waves from that schedule are still in place

    u32 m_jointsCount = 0;
    u32 m_jointSpiesCount = 0;
    u32 m_jointConstraintsCount = 0;
    u32 m_maxJointConstraints = 0;
    StasisSolver::MainMemoryJoints m_joints;
    StasisSolver::JointSpies m_jointSpies;
    StasisSolver::JointTwoBodyConstraints m_jointTwoBodyConstraints;
    StasisSolver::Schedulings m_jointSchedulings;
    StasisSolver::JointImpulses m_jointImpulses;
    StasisSolver::SchedulerInputs m_jointScheduler;

    u32 m_drivesCount = 0;
    u32 m_driveSpiesCount = 0;
    u32 m_driveConstraintsCount = 0;
    u32 m_maxDriveConstraints = 0;
    StasisSolver::MainMemoryDrives m_drives;
    StasisSolver::DriveSpies m_driveSpies;
    StasisSolver::DriveTwoBodyConstraints m_driveTwoBodyConstraints;
    StasisSolver::Schedulings m_driveSchedulings;
    StasisSolver::DriveImpulses m_driveImpulses;
    StasisSolver::SchedulerInputs m_driveScheduler;

    u32* m_bodyIndexToBodyIteratorIndexTable = nullptr;  // by body pool id
    u32* m_bodyIteratorIndexToBodyIndexTable = nullptr;
    BodyPair* m_contactIndexToBodyPairTable = nullptr;
    ContactTags* m_contactIndexToTagsTable = nullptr;
    Joint** m_activeJointIndexToJointTable = nullptr;
    Joint** m_scheduledJointIndexToJointTable = nullptr;
    Drive** m_activeDriveIndexToDriveTable = nullptr;
    Drive** m_scheduledDriveIndexToDriveTable = nullptr;

    float m_timeSteps[1] = {0.0f};
    u32 m_bodyCounts[4] = {};
    float m_relaxations[1] = {1.0f};
    u32 m_numSolverIterations = 0;
    u32 m_numSolverPenetrationIterations = 0;
    bool m_useSeparatedContactAndPenetrationSolver = false;
    u32 m_spyFlag = 0;
    u32 m_solverSchedulerAlgorithm = 0;
    u32 m_islandIndex = 0;
    u32 m_unused0 = 0;
    u32 m_unused1 = 0;
    u32 m_completedStages = STAGE_ALL;
    // Capacities the streams were laid out for (bodies, joints, drives, contacts); 0 when detached.
    u32 m_bodyCapacity = 0;
    u32 m_jointCapacity = 0;
    u32 m_driveCapacity = 0;
    u32 m_contactCapacity = 0;
    bool m_hasWorkspace = false;

private:
    u32 AllocateStreams(u8* cursor, u32 nb, u32 nj, u32 nd, u32 nc);
    bool PopulateBodies(Simulation& simulation);
    void PopulateContacts(Simulation& simulation);
    // The step's contacts as m_contacts and m_materials, for the stream compile.
    void WriteContactRecords(const Simulation& simulation);
    void PopulateJoints(Simulation& simulation);
    void PopulateDrives(Simulation& simulation);
    u32 Schedule(StasisSolver::SchedulerInputs& inputs, StasisSolver::Schedulings out, u32 maximum) const;
    void ExtractBodies(Simulation& simulation);
    // Whether contact `index`'s spy leaves the island (a body of it spied, both bodies there), and its bodies.
    bool SpiedContact(const Simulation& simulation, u32 index, RigidBody*& a, RigidBody*& b) const;
    void ExtractContactSpies(Simulation& simulation);
    void ExtractJointSpies(Simulation& simulation);
    void ExtractDriveSpies(Simulation& simulation);
};

struct SimulationWorkspace {
    // The island's streams, then `contacts` contact records, `joints` joint spies and `drives` drive
    // spies, each array on 16 bytes.
    static ResourceDescriptor GetResourceDescriptor(u32 bodies, u32 joints, u32 drives, u32 contacts);
    static ResourceDescriptor GetResourceDescriptor(u32 joints, u32 drives, u32 contacts) {
        return GetResourceDescriptor(500, joints, drives, contacts);
    }
    // The workspace is raw memory for SetWorkspace: its first pointer.
    static SimulationWorkspace* Initialize(const Resource& resource, u32, u32, u32, u32 = 0) {
        return static_cast<SimulationWorkspace*>(resource.GetMemoryResource());
    }
};

}  // namespace kv::physics
