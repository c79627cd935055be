/*
 * Lays out a simulation and its pools of bodies, joints and drives in one memory block and hands
 * out records from them. Every pool slot sits in a circular doubly linked list headed by an
 * anchor, and adding, removing, freezing or activating is a Move to another anchor plus a matching
 * change of counters. Bodies link by pool index, joints and drives by pointer. Initialize must run
 * first, with the counts used for GetResourceDescriptor. For a body, list, state word and counter
 * must always agree.
 */
#include "kv/physics/Simulation.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <new>

namespace kv::physics {

namespace {

// Slots 0 to 4 head the free, static, keyframed, frozen and active lists.
constexpr u32 kBodyAnchorCount = 5;
// One anchor for the free list and one for the active list.
constexpr u32 kConstraintAnchorCount = 2;

struct PoolLayout {
    u32 bodies, joints, drives, size;
};

// Yields byte offsets from the start of the block. Both GetResourceDescriptor and Initialize use
// it, so the requested size and the placement cannot drift apart. Three bodies reserve eight slots
// because of the anchors.
PoolLayout Layout(u32 nBodies, u32 nJoints, u32 nDrives) {
    PoolLayout l{};
    l.bodies = SizeAlign(sizeof(Simulation), alignof(RigidBody));
    l.joints = SizeAlign(l.bodies + (kBodyAnchorCount + nBodies) * u32{sizeof(RigidBody)}, alignof(Joint));
    l.drives = SizeAlign(l.joints + (kConstraintAnchorCount + nJoints) * u32{sizeof(Joint)}, alignof(Drive));
    l.size = l.drives + (kConstraintAnchorCount + nDrives) * u32{sizeof(Drive)};
    return l;
}

// Constructs anchors and records, then moves each record to the free list. The returned pointer
// skips the two anchors, so index 0 is the first usable record.
template <typename Record>
Record* BuildRecordPool(u8* base, u32 count, Record*& freeAnchor, Record*& activeAnchor) {
    Record* pool = reinterpret_cast<Record*>(base);
    for (u32 i = 0; i < kConstraintAnchorCount + count; ++i) {
        new (&pool[i]) Record();
    }
    freeAnchor = &pool[0];
    activeAnchor = &pool[1];
    for (Record* anchor : {freeAnchor, activeAnchor}) {
        anchor->m_right = anchor;
        anchor->m_left = anchor;
    }
    for (u32 i = 0; i < count; ++i) {
        Record* record = &pool[kConstraintAnchorCount + i];
        record->m_right = record;
        record->m_left = record;
        record->Move(freeAnchor);
    }
    return pool + kConstraintAnchorCount;
}

// Runs after the body has been linked, so these setters must leave the list indices in the mU
// words intact.
void ZeroMotion(RigidBody* body) {
    body->SetLinearVelocity({});
    body->SetAngularVelocity({});
    body->mForce.SetVector3({});
    body->mTorque.SetVector3({});
}

}  // namespace

// Holds the inertia by pointer, so that object must outlive the body's use of it. The force starts
// at the simulation's gravity vector, not at zero.
void RigidBody::SetDynamic(const Matrix44Affine& m, Inertia* inertia) {
    mInertia = inertia;
    SetTransform(m);
    SetLinearVelocity({});
    SetAngularVelocity({});
    mKineticEnergy = std::numeric_limits<float>::max();
    mForce.SetVector3(mSimulation->m_Gravity);
    mTorque.SetVector3({});
}

// Unlinks the body from its current list and appends it at the tail of the anchor's list. The body
// must already have valid neighbours; a slot linked to itself qualifies, as the unlinking then
// changes nothing.
void RigidBody::Move(RigidBody* anchor) {
    RigidBody* pool = mSimulation->m_RB_Pool;
    const u32 self = static_cast<u32>(this - pool);
    const u32 head = static_cast<u32>(anchor - pool);
    pool[GetPrevIndex()].mVelocityAndRightBody.mU = GetNextIndex();
    pool[GetNextIndex()].mAngularVelocityAndLeftBody.mU = GetPrevIndex();
    // Read after unlinking: if the body was the last entry of this same list, the earlier value
    // would be the body itself.
    const u32 tail = anchor->GetPrevIndex();
    mVelocityAndRightBody.mU = head;
    mAngularVelocityAndLeftBody.mU = tail;
    pool[tail].mVelocityAndRightBody.mU = self;
    anchor->mAngularVelocityAndLeftBody.mU = self;
}

ResourceDescriptor Simulation::GetResourceDescriptor(u32 maxRigidBodies, u32 maxJoints, u32 maxDrives) {
    return {Layout(maxRigidBodies, maxJoints, maxDrives).size, 16};
}

Simulation* Simulation::Initialize(const Resource& resource, u32 nBodies, u32 nJoints, u32 nDrives) {
    u8* base = static_cast<u8*>(resource.GetMemoryResource());
    if (base == nullptr) {
        return nullptr;
    }
    const PoolLayout layout = Layout(nBodies, nJoints, nDrives);
    Simulation* sim = new (base) Simulation();

    RigidBody* pool = reinterpret_cast<RigidBody*>(base + layout.bodies);
    sim->m_RB_Pool = pool;
    for (u32 slot = 0; slot < kBodyAnchorCount + nBodies; ++slot) {
        new (&pool[slot]) RigidBody();
        pool[slot].mSimulation = sim;
        // Self-links make every anchor an empty list and every body ready for its first Move.
        pool[slot].mVelocityAndRightBody.mU = slot;
        pool[slot].mAngularVelocityAndLeftBody.mU = slot;
    }
    sim->m_FreeRB_Anchor = &pool[0];
    sim->m_StaticRB_Anchor = &pool[1];
    sim->m_KeyframedRB_Anchor = &pool[2];
    sim->m_FrozenRB_Anchor = &pool[3];
    sim->m_ActiveRB_Anchor = &pool[4];
    sim->m_RB_Stack = pool + kBodyAnchorCount;
    for (u32 i = 0; i < nBodies; ++i) {
        RigidBody* body = &sim->m_RB_Stack[i];
        body->SetStateWord(FREE_BODY);
        // The id counts from m_RB_Stack, so id 0 is pool slot 5.
        body->mPositionAndId.mU = i;
        body->Move(sim->m_FreeRB_Anchor);
    }
    sim->m_FreeRB_Count = nBodies;
    sim->m_RF_Max = nBodies;

    sim->m_JT_Stack = BuildRecordPool<Joint>(base + layout.joints, nJoints, sim->m_FreeJT_Anchor, sim->m_ActiveJT_Anchor);
    sim->m_DR_Stack = BuildRecordPool<Drive>(base + layout.drives, nDrives, sim->m_FreeDR_Anchor, sim->m_ActiveDR_Anchor);
    sim->m_FreeJT_Count = nJoints;
    sim->m_FreeDR_Count = nDrives;
    sim->m_simulationSize = layout.size;
    return sim;
}

// Accepts only the exact start of a usable slot; anchors lie before the range. Free bodies pass
// too, so callers test the state separately.
bool Simulation::OwnsBody(const RigidBody* body) const {
    if (body == nullptr || m_RF_Max == 0) {
        return false;
    }
    // Compared as addresses: the pointer may be anything the caller holds.
    const uintptr_t address = reinterpret_cast<uintptr_t>(body);
    const uintptr_t first = reinterpret_cast<uintptr_t>(m_RB_Stack);
    const uintptr_t end = first + uintptr_t{m_RF_Max} * sizeof(RigidBody);
    // The body is dereferenced last, once its address is known to be a slot of this pool.
    return address >= first && address < end && (address - first) % sizeof(RigidBody) == 0 && body->mSimulation == this;
}

// Returns a reference so that callers can step the counter in place. A free body would land on the
// active counter, so callers must rule that state out first.
u32& Simulation::CountOfState(u32 state) {
    switch (state & STATE_FILTER) {
        case STATIC_BODY:
            return m_StaticRB_Count;
        case KEYFRAMED_BODY:
            return m_KeyframedRB_Count;
        case FROZEN_BODY:
            return m_FrozenRB_Count;
        default:
            return m_ActiveRB_Count;
    }
}

// Returns null when the pool is empty. Static and keyframed bodies ignore the inertia argument and
// store null; a state other than static, keyframed or frozen produces an active body.
RigidBody* Simulation::AddRigidBody(const Matrix44Affine& transform, Inertia* inertia, BodyState state) {
    const bool fixed = state == STATIC_BODY || state == KEYFRAMED_BODY;
    // A dynamic body needs mass properties; without them it is refused rather than left half-built.
    if (m_FreeRB_Count == 0 || (!fixed && inertia == nullptr)) {
        return nullptr;
    }
    // Takes the head of the free list while removal appends at the tail, so a released slot is
    // reused as late as possible.
    RigidBody* body = m_RB_Pool + m_FreeRB_Anchor->GetNextIndex();
    --m_FreeRB_Count;
    if (fixed) {
        body->mCooldown = m_CoolDown;
        body->Move(state == STATIC_BODY ? m_StaticRB_Anchor : m_KeyframedRB_Anchor);
        body->mInertia = nullptr;
        body->SetStateWord(state);
        body->SetTransform(transform);
        ZeroMotion(body);
        body->mKineticEnergy = 0.0f;
        // Zero inverse mass and inertia mean that forces and impulses cannot accelerate a fixed
        // body.
        body->mIfullAndInverseMass.SetVector3({});
        body->mIfullAndInverseMass.SetScalarFloat(0.0f);
        body->mIspltAndBodyState.SetVector3({});
    } else if (state == FROZEN_BODY) {
        body->SetStateWord(FROZEN_BODY);
        body->mCooldown = m_CoolDown;
        body->Move(m_FrozenRB_Anchor);
        body->SetDynamic(transform, inertia);
    } else {
        body->SetStateWord(ACTIVE_BODY);
        body->mCooldown = 0;
        body->Move(m_ActiveRB_Anchor);
        body->SetDynamic(transform, inertia);
    }
    ++CountOfState(body->GetStateWord());
    return body;
}

// Returns false for a foreign pointer or a body that is already free, so a second removal changes
// no counter.
bool Simulation::RemoveRigidBody(RigidBody* body) {
    if (!OwnsBody(body) || body->GetState() == FREE_BODY) {
        return false;
    }
    body->Move(m_FreeRB_Anchor);
    // Must precede the write of FREE_BODY, because the old state selects the counter.
    --CountOfState(body->GetStateWord());
    body->SetStateWord(FREE_BODY);
    ++m_FreeRB_Count;
    return true;
}

// Works on frozen bodies only; static, keyframed and already active ones give false.
bool Simulation::ActivateRigidBody(RigidBody* body) {
    if (!OwnsBody(body) || body->GetState() != FROZEN_BODY) {
        return false;
    }
    body->Move(m_ActiveRB_Anchor);
    // Replaces the state but carries the SPY_BODY bit over.
    body->SetStateWord((body->GetStateWord() & SPY_BODY) | ACTIVE_BODY);
    // One below the value that freezing assigns, whereas a newly added active body starts at 0.
    body->mCooldown = m_CoolDown - 1;
    --m_FrozenRB_Count;
    ++m_ActiveRB_Count;
    return true;
}

// Mirror of ActivateRigidBody for active bodies. Velocity and force are not cleared here.
bool Simulation::FreezeRigidBody(RigidBody* body) {
    if (!OwnsBody(body) || body->GetState() != ACTIVE_BODY) {
        return false;
    }
    body->Move(m_FrozenRB_Anchor);
    body->SetStateWord((body->GetStateWord() & SPY_BODY) | FROZEN_BODY);
    body->mCooldown = m_CoolDown;
    --m_ActiveRB_Count;
    ++m_FrozenRB_Count;
    return true;
}

// Returns null when no joint is free. The first body goes to m_bodyB and the second to m_bodyA.
// Frames and limits are kept as pointers, so they must live as long as the joint uses them.
Joint* Simulation::AddJoint(RigidBody* first, RigidBody* second, const JointFrames* frames, const JointLimits* limits) {
    if (m_FreeJT_Count == 0) {
        return nullptr;
    }
    Joint* joint = m_FreeJT_Anchor->m_right;
    joint->Move(m_ActiveJT_Anchor);
    joint->m_skel = frames;
    joint->m_limit = limits;
    joint->m_bodyB = first;
    joint->m_bodyA = second;
    joint->m_spy = nullptr;
    --m_FreeJT_Count;
    ++m_ActiveJT_Count;
    return joint;
}

// The joint must be an active one of this simulation, since the counters move by one without
// looking at its list. Null is ignored.
void Simulation::RemoveJoint(Joint* joint) {
    if (joint == nullptr) {
        return;
    }
    joint->Move(m_FreeJT_Anchor);
    --m_ActiveJT_Count;
    ++m_FreeJT_Count;
}

// Follows AddJoint, including the swapped body order and the borrowed pointers, but draws on the
// drive pool and its own counters.
Drive* Simulation::AddDrive(RigidBody* first, RigidBody* second, const DriveFrames* frames, const DriveDynamics* dynamics) {
    if (m_FreeDR_Count == 0) {
        return nullptr;
    }
    Drive* drive = m_FreeDR_Anchor->m_right;
    drive->Move(m_ActiveDR_Anchor);
    drive->m_skel = frames;
    drive->m_crtl = dynamics;
    drive->m_bodyB = first;
    drive->m_bodyA = second;
    drive->m_spy = nullptr;
    --m_FreeDR_Count;
    ++m_ActiveDR_Count;
    return drive;
}

// Expects an active drive of this simulation, under the same terms as RemoveJoint.
void Simulation::RemoveDrive(Drive* drive) {
    if (drive == nullptr) {
        return;
    }
    drive->Move(m_FreeDR_Anchor);
    --m_ActiveDR_Count;
    ++m_FreeDR_Count;
}

}  // namespace kv::physics
