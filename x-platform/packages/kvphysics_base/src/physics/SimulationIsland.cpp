/*
 * Runs one step of rigid-body simulation over solver streams carved from a single block of caller
 * memory. Bodies go in first, because contacts, joints and drives refer to them by the record
 * number they get there; each kind of constraint is then scheduled and compiled, the solver passes
 * iterate over all of them, and the results are written back to the bodies and, on request, to
 * spies. Record 0 of the body streams stands for a missing body. Several streams deliberately
 * share memory, so the order of the stages decides which data is still there to read. The stages
 * talk through the island's counts and its mask of completed stages, which the preparation resets
 * for each step.
 */
#include "kv/physics/SimulationIsland.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "kv/physics/Assembly.h"
#include "kv/physics/Simulation.h"

namespace kv::physics {

namespace {

using namespace ::Zeph::StasisSolver;

// Rounds up by carrying into the next multiple and masking the low bits off, so the alignment must
// be a power of two. Align(33, 32) is 64 & ~31 = 64, and an aligned value stays: Align(64, 32) is
// 95 & ~31 = 64.
constexpr uintptr_t Align(uintptr_t value, uintptr_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
// Rounds up, so an odd last entry still gets a pair of its own: 5 entries make 3 pairs.
constexpr u32 Pairs(u32 n) { return (n + 1) / 2; }

// Bytes of a plain record stream of n entries, taken two by two like the interleaved ones.
template <typename Record>
constexpr u32 RecordBytes(u32 n) {
    // An odd count pays for one more record: n = 5 gives 2 * 3 = 6 records.
    return 2 * Pairs(n) * u32{sizeof(Record)};
}

// Lays streams out one after another: each starts on 32 bytes; a stream keeps 31 bytes of slack for
// the solver's whole-line writes, a table does not.
struct Cursor {
    // The next free address; it is a multiple of 32 after every Stream or Table.
    uintptr_t at;
    // The slack is added before rounding: a stream of 40 bytes at 0 moves the cursor to Align(71,
    // 32) = 96, so a whole line written over its last bytes stays out of the next stream.
    uintptr_t Stream(u32 size) {
        const uintptr_t start = Align(at, 32);
        at = Align(start + size + 31, 32);
        return start;
    }
    // Without slack the same 40 bytes move the cursor only to 64, so nothing may write past a
    // table's own size rounded up to 32.
    uintptr_t Table(u32 size) {
        const uintptr_t start = Align(at, 32);
        at = Align(start + size, 32);
        return start;
    }
};

// Only reinterprets the number and constructs nothing. During a sizing run from a null base the
// result is a bare offset and must not be read through.
template <typename T>
T* As(uintptr_t address) {
    return reinterpret_cast<T*>(address);
}

// Takes the upper triangle in the order xx, xy, xz, yy, yz, zz and ignores the lower one, so the
// matrix must be symmetric. The overload for contacts reorders its two vectors into this same
// order.
Sym33 PackInertia(const Matrix33& m) { return {m[0][0], m[0][1], m[0][2], m[1][1], m[1][2], m[2][2]}; }
// Contact inertias are packed as (xx, xy, xz) and (zz, yy, yz).
Sym33 PackInertia(const Vector3& full, const Vector3& split) { return {full.x, full.y, full.z, split.y, split.z, split.x}; }

// A unit quaternion w first; a zero one is the identity.
void PutQuaternion(float* out, const Quaternion& q) {
    const float n2 = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    // Written as a negated comparison so that a NaN length also ends in the identity. The FLT_MIN
    // floor keeps the division below away from zero and denormal lengths.
    if (!(n2 >= FLT_MIN)) {
        out[0] = 1, out[1] = 0, out[2] = 0, out[3] = 0;
        return;
    }
    const float inv = 1.0f / std::sqrt(n2);
    out[0] = q.w * inv, out[1] = q.x * inv, out[2] = q.y * inv, out[3] = q.z * inv;
}

// Walks a ring linked by pool indices, which starts and ends at the anchor; the anchor itself is
// not visited, and a ring holding nothing else gives no visit. The next index is read after the
// visit, so the visitor must not relink the body it is given.
template <typename Visit>
void ForEachBody(const Simulation& simulation, const RigidBody* anchor, Visit visit) {
    RigidBody* pool = simulation.m_RB_Pool;
    for (u32 slot = anchor->GetNextIndex(); pool + slot != anchor; slot = pool[slot].GetNextIndex()) {
        visit(pool[slot]);
    }
}

}  // namespace

// [Workspace]

u32 SimulationIsland::AllocateStreams(u8* base, u32 nb, u32 nj, u32 nd, u32 nc) {
    // Lays out all streams and tables from base and returns the bytes used. No stream is read or
    // filled here, which lets the same code run with a null base just to measure. The counts
    // passed in already include the extra null entry. Any change of order or size here changes the
    // measured size along with the placement, so the two cannot drift apart.
    const uintptr_t origin = reinterpret_cast<uintptr_t>(base);
    Cursor c{origin};
    // The schedules may hold more entries than there are constraints, so everything indexed by
    // scheduled entry is sized from these maxima and they have to be known before the first such
    // stream is placed.
    m_maxContactConstraints = CalculateMaxScheduledConstraints(nc);
    m_maxJointConstraints = CalculateMaxScheduledConstraints(nj);
    m_maxDriveConstraints = CalculateMaxScheduledConstraints(nd);

    // Two views of one region: the larger decides where the next stream starts.
    auto shared = [&](auto first, auto second) {
        // Both views start from the same address and each moves its own copy of the cursor. If one
        // ends at 320 and the other at 512, the next stream begins at 512. Writing either view
        // destroys the other.
        Cursor a = c;
        Cursor b = c;
        first(a);
        second(b);
        c.at = std::max(a.at, b.at);
    };

    // Contacts (the spies overwrite them once compiled).
    shared(
        [&](Cursor& k) { m_contacts.mCurrent = As<MainMemoryContact>(k.Stream(RecordBytes<MainMemoryContact>(nc))); },
        [&](Cursor& k) { m_contactSpies.mCurrent = As<u8>(k.Stream(ContactSpies::Bytes(nc))); });
    // Materials get memory of their own, since they are not part of the region that the spies
    // overwrite.
    m_materials.mCurrent = As<MainMemoryContactCoefficients>(c.Stream(RecordBytes<MainMemoryContactCoefficients>(nc)));
    const u32 mc = m_maxContactConstraints;
    // Scheduling is over before compiling starts, so the constraints reuse the scheduler's inputs.
    shared([&](Cursor& k) { m_contactScheduler.Place(As<u8>(k.Table(SchedulerInputs::Bytes(nb, nc))), nb, nc); },
           [&](Cursor& k) {
               // These three streams must stay in this order: the row capacity below is measured
               // as the distance from the start of the first to the start of the third.
               m_contactTwoBodyConstraints.mCurrent = As<u8>(k.Stream(ContactTwoBodyConstraints::Bytes(mc)));
               m_penetrationTwoBodyConstraints.mCurrent = As<u8>(k.Stream(PenetrationTwoBodyConstraints::Bytes(mc)));
               m_contactAndPenetrationTwoBodyConstraints.mCurrent =
                   As<u8>(k.Stream(ContactAndPenetrationTwoBodyConstraints::Bytes(mc)));
           });
    // The combined pipeline never uses the separated streams: the passes' gathered contact rows take
    // their memory.
    m_contactRows = reinterpret_cast<ContactRow*>(m_contactTwoBodyConstraints.mCurrent);
    // Counts whole rows only, as the division drops the remainder. The step compares its
    // rounded-up constraint count with this number before it uses the row memory, because a row
    // past it would land in the combined constraints being read.
    m_contactRowCapacity = static_cast<u32>((m_contactAndPenetrationTwoBodyConstraints.mCurrent -
                                             m_contactTwoBodyConstraints.mCurrent) / sizeof(ContactRow));
    // Not shared with anything: a kept schedule is read again in a later step, so these entries
    // must outlive the step that wrote them.
    m_contactSchedulings.mCurrent = As<u8>(c.Stream(Schedulings::Bytes(mc)));
    // In the combined pipeline this stream and the next one hold the order of the contact rows and
    // the ends of its waves, which may also be carried over to the next step.
    m_contactImpulses.mCurrent = As<u8>(c.Stream(ContactImpulses::Bytes(mc)));
    m_penetrationImpulses.mCurrent = As<u8>(c.Stream(PenetrationImpulses::Bytes(mc)));
    m_contactAndPenetrationImpulses.mCurrent = As<u8>(c.Stream(ContactAndPenetrationImpulses::Bytes(mc)));
    // One counter for each 64 scheduled entries begun, with at least one: mc = 130 gives 130 / 64
    // + 1 = 3 counters, 12 bytes. The spy stages here use the first.
    m_contactSpyCounts = As<u32>(c.Table(4 * (mc / 64 + 1)));
    // Two u32 for each pair, the null pair included: room for 10 contacts means nc = 11 and 88
    // bytes.
    m_scheduledContactPairs = As<u32>(c.Table(8 * nc));
    m_contactEntryLanes = As<u32>(c.Table(4 * mc));
    // PopulateContacts looks for a count of n + 1, which is at least 1, so a zero forces a fresh
    // schedule after the memory has moved.
    m_scheduledContactPairCount = 0;
    m_contactOrderKept = false;

    const u32 mj = m_maxJointConstraints;
    // Joint records are read by the joint compile and the spies are generated only after the
    // solve, so the spies can take over the records' memory. The same holds for the drives below.
    shared([&](Cursor& k) { m_joints.mCurrent = As<MainMemoryJoint>(k.Stream(RecordBytes<MainMemoryJoint>(nj))); },
           [&](Cursor& k) { m_jointSpies.mCurrent = As<u8>(k.Stream(JointSpies::Bytes(nj))); });
    // The scheduler's inputs are dead once PopulateJoints has its schedule, and the compile that
    // follows writes the constraints over them. Scheduling again after the compile would need the
    // pairs added afresh.
    shared([&](Cursor& k) { m_jointScheduler.Place(As<u8>(k.Table(SchedulerInputs::Bytes(nb, nj))), nb, nj); },
           [&](Cursor& k) { m_jointTwoBodyConstraints.mCurrent = As<u8>(k.Stream(JointTwoBodyConstraints::Bytes(mj))); });
    m_jointSchedulings.mCurrent = As<u8>(c.Stream(Schedulings::Bytes(mj)));
    m_jointImpulses.mCurrent = As<u8>(c.Stream(JointImpulses::Bytes(mj)));

    const u32 md = m_maxDriveConstraints;
    shared([&](Cursor& k) { m_drives.mCurrent = As<MainMemoryDrive>(k.Stream(RecordBytes<MainMemoryDrive>(nd))); },
           [&](Cursor& k) { m_driveSpies.mCurrent = As<u8>(k.Stream(DriveSpies::Bytes(nd))); });
    shared([&](Cursor& k) { m_driveScheduler.Place(As<u8>(k.Table(SchedulerInputs::Bytes(nb, nd))), nb, nd); },
           [&](Cursor& k) { m_driveTwoBodyConstraints.mCurrent = As<u8>(k.Stream(DriveTwoBodyConstraints::Bytes(md))); });
    m_driveSchedulings.mCurrent = As<u8>(c.Stream(Schedulings::Bytes(md)));
    m_driveImpulses.mCurrent = As<u8>(c.Stream(DriveImpulses::Bytes(md)));

    // The body streams are indexed by iterator index, with the null record at 0, so nb is one more
    // than the bodies they take.
    m_positions.mCurrent = As<MainMemoryBodyPosition>(c.Stream(RecordBytes<MainMemoryBodyPosition>(nb)));
    m_velocities.mCurrent = As<MainMemoryBodyVelocity>(c.Stream(RecordBytes<MainMemoryBodyVelocity>(nb)));
    m_accelerations.mCurrent = As<MainMemoryBodyVelocity>(c.Stream(RecordBytes<MainMemoryBodyVelocity>(nb)));
    m_limits.mCurrent = As<u8>(c.Stream(MainMemoryBodyLimits::Bytes(nb)));
    m_inertias.mCurrent = As<MainMemoryBodyInertia>(c.Stream(RecordBytes<MainMemoryBodyInertia>(nb)));
    m_displacements.mCurrent = As<MainMemoryBodyVelocity>(c.Stream(RecordBytes<MainMemoryBodyVelocity>(nb)));
    // The combined pipeline never uses the linear corrections; they share the corrections' memory.
    shared([&](Cursor& k) { m_corrections.mCurrent = As<MainMemoryBodyVelocity>(k.Stream(RecordBytes<MainMemoryBodyVelocity>(nb))); },
           [&](Cursor& k) {
               m_linearCorrections.mCurrent =
                   As<MainMemoryBodyLinearCorrection>(k.Stream(RecordBytes<MainMemoryBodyLinearCorrection>(nb)));
           });
    m_blockDisplacements.mCurrent = As<BlockBodyMotion>(c.Stream(RecordBytes<BlockBodyMotion>(nb)));
    m_blockCorrections.mCurrent = As<BlockBodyMotion>(c.Stream(RecordBytes<BlockBodyMotion>(nb)));

    // Indexed by body id, not by iterator index. Since nb is already the capacity plus one, a
    // capacity of 100 gives 102 entries, for ids 0 to 101; PopulateBodies refuses larger ids.
    m_bodyIndexToBodyIteratorIndexTable = As<u32>(c.Table(4 * (nb + 1)));
    m_bodyIteratorIndexToBodyIndexTable = As<u32>(c.Table(4 * (nb + 1)));
    m_contactIndexToBodyPairTable = As<BodyPair>(c.Table(u32{sizeof(BodyPair)} * (nc + 1)));
    m_contactIndexToTagsTable = As<ContactTags>(c.Table(u32{sizeof(ContactTags)} * (nc + 1)));
    // The active table is indexed by the order in which joints were taken, the scheduled one by
    // schedule entry, hence the two different sizes.
    m_activeJointIndexToJointTable = As<Joint*>(c.Table(u32{sizeof(Joint*)} * nj));
    m_scheduledJointIndexToJointTable = As<Joint*>(c.Table(u32{sizeof(Joint*)} * mj));
    m_activeDriveIndexToDriveTable = As<Drive*>(c.Table(u32{sizeof(Drive*)} * nd));
    m_scheduledDriveIndexToDriveTable = As<Drive*>(c.Table(u32{sizeof(Drive*)} * md));
    // Includes any padding in front of the first stream, so the figure measured from null holds
    // only for a base that lies on 32 bytes.
    return static_cast<u32>(c.at - origin);
}

// Measures by a dry run on a scratch island with a null base. Each count is raised by one for the
// null entry, exactly as InitializeWorkspace does; the two must keep adding the same amount.
ResourceDescriptor SimulationIsland::GetResourceDescriptor(u32 bodies, u32 joints, u32 drives, u32 contacts) {
    SimulationIsland scratch;
    return {scratch.AllocateStreams(nullptr, bodies + 1, joints + 1, drives + 1, contacts + 1), 32};
}

// The capacities are stored without the null entry, so the populate stages can compare them
// directly with the numbers of real bodies and constraints. With null memory the streams hold only
// offsets, and m_hasWorkspace stays false so that the step refuses to run.
u32 SimulationIsland::InitializeWorkspace(void* memory, u32 bodies, u32 joints, u32 drives, u32 contacts) {
    const u32 used = AllocateStreams(static_cast<u8*>(memory), bodies + 1, joints + 1, drives + 1, contacts + 1);
    m_bodyCapacity = bodies;
    m_jointCapacity = joints;
    m_driveCapacity = drives;
    m_contactCapacity = contacts;
    m_hasWorkspace = memory != nullptr;
    return used;
}

namespace {

// Places the arrays that follow the island's streams: contacts, joint spies, drive spies. The
// sizing call passes null for the offsets and SetWorkspace passes real ones, so size and placement
// come from the same sums. Contact spies have no array of their own, because they are written over
// the contacts.
u32 AfterIsland(u32 bodies, u32 joints, u32 drives, u32 contacts, u32* contactsAt, u32* jointSpiesAt,
                u32* driveSpiesAt) {
    u32 at = SizeAlign(SimulationIsland::GetResourceDescriptor(bodies, joints, drives, contacts).GetMemoryResourceDescriptor().GetSize(), 16);
    if (contactsAt) *contactsAt = at;
    at = SizeAlign(at + contacts * u32{sizeof(Contact)}, 16);
    if (jointSpiesAt) *jointSpiesAt = at;
    at = SizeAlign(at + joints * u32{sizeof(JointSpy)}, 16);
    if (driveSpiesAt) *driveSpiesAt = at;
    return at + drives * u32{sizeof(DriveSpy)};
}

}  // namespace

// The 32 is the alignment the island needs: its streams come first in the block and are aligned by
// address, so a base on 32 bytes makes them land where the dry run measured.
ResourceDescriptor SimulationWorkspace::GetResourceDescriptor(u32 bodies, u32 joints, u32 drives, u32 contacts) {
    return {AfterIsland(bodies, joints, drives, contacts, nullptr, nullptr, nullptr), 32};
}

// With a spy no larger than a contact, n spies fit into the space of n contacts.
static_assert(sizeof(ContactSpy) <= sizeof(Contact) && alignof(ContactSpy) <= alignof(Contact),
              "contact spies are written over the step's contacts");
// The block compile reads the step's contacts where they lie.
static_assert(offsetof(Contact, mPositionOnA) == ContactsInPlace::kPointOnA &&
              offsetof(Contact, mPositionOnB) == ContactsInPlace::kPointOnB &&
              offsetof(Contact, mNormal) == ContactsInPlace::kNormal && offsetof(Contact, mRes) == ContactsInPlace::kRestitution &&
              offsetof(Contact, mMus) == ContactsInPlace::kStaticFriction &&
              offsetof(Contact, mMud) == ContactsInPlace::kDynamicFriction &&
              offsetof(Contact, mBodyAIfull) == ContactsInPlace::kInertiaA &&
              offsetof(Contact, mBodyAIsplt) == ContactsInPlace::kInertiaA + 12 &&
              offsetof(Contact, mBodyBIfull) == ContactsInPlace::kInertiaB &&
              offsetof(Contact, mBodyBIsplt) == ContactsInPlace::kInertiaB + 12 &&
              offsetof(Contact, mBodyAInvm) == ContactsInPlace::kMassA &&
              offsetof(Contact, mBodyBInvm) == ContactsInPlace::kMassB && sizeof(Contact) >= ContactsInPlace::kRecordBytes,
              "the contacts' fields lie where the block compile reads them");

// The resource must hold at least the bytes that SimulationWorkspace::GetResourceDescriptor
// reports for the same four counts. Passing a resource with null memory detaches the simulation
// from its workspace and also counts as success.
bool Simulation::SetWorkspace(const Resource& workspace, u32 maxBodies, u32 maxJoints, u32 maxDrives, u32 maxContacts) {
    m_simulationIslandsEnabled = false;
    u8* memory = static_cast<u8*>(workspace.GetMemoryResource());
    // Contacts and spies counted so far lived in the previous memory, so no count may survive the
    // change.
    m_CT_Count = m_CS_Count = m_JT_Count = m_JS_Count = m_DR_Count = m_DS_Count = 0;
    if (memory == nullptr) {
        // Sets the capacities to zero along with the layout, so nothing is accepted until a real
        // workspace arrives.
        m_islands.InitializeWorkspace(nullptr, 0, 0, 0, 0);
        m_islands.m_hasWorkspace = false;
        m_CT_Stack = nullptr;
        m_CS_Stack = nullptr;
        m_JS_Stack = nullptr;
        m_DS_Stack = nullptr;
        m_CT_Max = m_JT_Max = m_DR_Max = 0;
        m_workspace = nullptr;
        m_workspaceSize = 0;
        return true;
    }
    u32 contactsAt = 0;
    u32 jointSpiesAt = 0;
    u32 driveSpiesAt = 0;
    const u32 size = AfterIsland(maxBodies, maxJoints, maxDrives, maxContacts, &contactsAt, &jointSpiesAt, &driveSpiesAt);
    m_islands.InitializeWorkspace(memory, maxBodies, maxJoints, maxDrives, maxContacts);
    m_CT_Stack = reinterpret_cast<Contact*>(memory + contactsAt);
    // Raw memory holds no objects yet; constructing every slot up front makes each one a live
    // Contact before it is filled in.
    for (u32 i = 0; i < maxContacts; ++i) {
        new (&m_CT_Stack[i]) Contact();
    }
    // The same address as the contacts. Spies may be written only when nothing in the step reads
    // the contacts any more.
    m_CS_Stack = reinterpret_cast<ContactSpy*>(m_CT_Stack);
    m_JS_Stack = reinterpret_cast<JointSpy*>(memory + jointSpiesAt);
    m_DS_Stack = reinterpret_cast<DriveSpy*>(memory + driveSpiesAt);
    m_CT_Max = maxContacts;
    m_JT_Max = maxJoints;
    m_DR_Max = maxDrives;
    m_workspace = memory;
    m_workspaceSize = size;
    return true;
}

// Expects a positive, finite dt, because the frequency is formed without a check; SimulationUpdate
// tests it first. Copies the settings into the island, so changes made to the simulation
// afterwards take effect at the next preparation.
void Simulation::PrepareSimulationUpdate(float dt) {
    m_TimeStep = dt;
    m_Frequency = 1.0f / dt;
    // m_CT_Count is left out on purpose of the reset: the contacts already on the stack are the
    // input of the step being prepared.
    m_CS_Count = m_JT_Count = m_JS_Count = m_DR_Count = m_DS_Count = 0;
    SimulationIsland& island = m_islands;
    island.m_islandIndex = 0;
    island.m_contactConstraintsCount = island.m_jointConstraintsCount = island.m_driveConstraintsCount = 0;
    island.m_timeSteps[0] = dt;
    island.m_relaxations[0] = m_RelaxationFactor;
    // A zero body count makes the island's update return false until PopulateBodies has run for
    // this step.
    island.m_bodyCounts[0] = 0;
    island.m_numSolverIterations = m_MaxIteration;
    island.m_numSolverPenetrationIterations = m_MaxPenetrationIteration;
    island.m_useSeparatedContactAndPenetrationSolver = m_UseSeparatedContactAndPenetrationSolver;
    island.m_spyFlag = m_SpyFlag;
    island.m_solverSchedulerAlgorithm = m_stasisSolverSchedulerAlgorithm;
    // Zero marks the step as prepared but not begun; SimulationUpdate reads it to decide whether
    // to prepare by itself.
    island.m_completedStages = 0;
}

// Runs every stage in one call. The test is written as a negation so that a NaN step is refused
// together with zero and negative ones.
bool Simulation::SimulationUpdate(float dt) {
    // A step of no length (or a broken one) has no velocity to give: refused before 1/dt is formed.
    if (!(dt > 0.0f) || !std::isfinite(dt)) {
        return false;
    }
    // Stages left from an earlier step mean that a new preparation is due. When the caller has
    // just prepared, the mask is zero and the step keeps the dt given to that preparation; the dt
    // passed here is then only checked.
    if (m_islands.m_completedStages != 0) {
        PrepareSimulationUpdate(dt);
    }
    if (m_simulationIslandsEnabled) {
        return false;
    }
    return m_islands.SimulationUpdate(this, STAGE_ALL, nullptr, 0);
}

// [Population]

bool SimulationIsland::PopulateBodies(Simulation& simulation) {
    // Gives each body an iterator index and fills its records. All checks come before the first
    // write, so a refused call leaves the streams as they were.
    const u32 total = simulation.m_ActiveRB_Count + simulation.m_KeyframedRB_Count + simulation.m_FrozenRB_Count +
                      simulation.m_StaticRB_Count;
    const u32 idLimit = m_bodyCapacity + 2;  // entries of the body-to-iterator table
    bool fits = total <= m_bodyCapacity;
    for (const RigidBody* anchor : {simulation.m_ActiveRB_Anchor, simulation.m_KeyframedRB_Anchor,
                                    simulation.m_FrozenRB_Anchor, simulation.m_StaticRB_Anchor}) {
        // Ids are used below as indices into the body-to-iterator table, so a single id beyond it
        // refuses the whole step, even if the number of bodies fits.
        ForEachBody(simulation, anchor, [&](const RigidBody& body) { fits = fits && body.GetId() < idLimit; });
    }
    if (!fits) {
        return false;
    }
    // Any id that is not placed below keeps 0, so a constraint on such a body is attached to the
    // null record.
    std::fill_n(m_bodyIndexToBodyIteratorIndexTable, idLimit, 0u);

    const float maxFloat = FLT_MAX;
    // Streams are reused from step to step, so each record is wiped before its real values go in;
    // otherwise a body would inherit the displacement of whichever body held this index before.
    auto clear = [&](u32 i) {
        m_velocities[i] = {};
        m_accelerations[i] = {};
        m_inertias[i] = {};
        m_displacements[i] = {};
        m_corrections[i] = {};
        m_linearCorrections[i] = {};
    };
    auto setLimits = [&](u32 i, float maxOmega, float maxVelocity, float angularDrag, float linearDrag) {
        m_limits.SetF(i, kMaxOmega, maxOmega);
        m_limits.SetF(i, kMaxVelocity, maxVelocity);
        m_limits.SetF(i, kAngularDrag, angularDrag);
        m_limits.SetF(i, kLinearDrag, linearDrag);
    };
    // The null record. Constraints with a missing or unplaced body read it, so it needs values as
    // valid as those of any other record.
    m_positions[0] = {};
    clear(0);
    setLimits(0, 1.0f, 1.0f, 0.0f, 0.0f);
    m_bodyIteratorIndexToBodyIndexTable[0] = kNoBody;

    u32 i = 0;
    // Counts up before it writes, so real bodies start at 1 and i remains the current body's index
    // for the lambdas that add more after the call.
    auto place = [&](const RigidBody& body) {
        ++i;
        m_bodyIndexToBodyIteratorIndexTable[body.GetId()] = i;
        m_bodyIteratorIndexToBodyIndexTable[i] = body.GetId();
        const Quaternion q = body.mQuat.GetQuaternion();
        m_positions[i].SetLinear(body.GetPosition());
        // The angular part is stored w first; ExtractBodies has to put it back into x, y, z, w
        // order.
        m_positions[i].SetAngular(q.w, q.x, q.y, q.z);
        m_positions[i].mSpare = 0.0f;
        clear(i);
        m_velocities[i].SetAngular(body.GetAngularVelocity());
        m_velocities[i].SetLinear(body.GetLinearVelocity());
        // Placeholder limits, which remain for frozen and static bodies; the active and keyframed
        // visits replace them.
        setLimits(i, 1.0f, 1.0f, 0.0f, 0.0f);
    };
    // Active bodies must be placed first: later stages treat the records from 1 to m_bodyCounts[3]
    // as the dynamic ones, and the solver's block copies stop there.
    ForEachBody(simulation, simulation.m_ActiveRB_Anchor, [&](const RigidBody& body) {
        place(body);
        // Force and torque are copied as they stand, without scaling by mass or inertia here.
        m_accelerations[i].SetAngular(body.mTorque.GetVector3());
        m_accelerations[i].SetLinear(body.mForce.GetVector3());
        const Inertia* inertia = body.GetInertia();
        if (inertia != nullptr) {
            setLimits(i, inertia->mMaxOmega, inertia->mMaxVelocity, inertia->mAngularDrag, inertia->mLinearDrag);
        } else {
            // Without an inertia the body gets limits that no finite speed exceeds, and no drag.
            setLimits(i, maxFloat, maxFloat, 0.0f, 0.0f);
        }
        // Only active bodies get an inverse inertia and mass here; all other records keep the
        // cleared value.
        m_inertias[i].mInverseInertia = PackInertia(body.GetWorldSpaceInverseInertia());
        m_inertias[i].mInverseMass = body.GetInverseMass();
    });
    // The counts are running totals. With 3 active, 1 keyframed, 2 frozen and 4 static bodies,
    // m_bodyCounts[3] = 3, m_bodyCounts[2] = 4 and the other two are 10: records 1 to 3 are
    // active, 4 is keyframed and 5 to 10 are the rest.
    m_bodyCounts[3] = i;
    ForEachBody(simulation, simulation.m_KeyframedRB_Anchor, [&](const RigidBody& body) {
        place(body);
        m_accelerations[i].SetAngular(body.mTorque.GetVector3());
        m_accelerations[i].SetLinear(body.mForce.GetVector3());
        setLimits(i, maxFloat, maxFloat, 0.0f, 0.0f);
    });
    m_bodyCounts[2] = i;
    ForEachBody(simulation, simulation.m_FrozenRB_Anchor, place);
    ForEachBody(simulation, simulation.m_StaticRB_Anchor, place);
    m_bodyCounts[1] = m_bodyCounts[0] = i;
    m_completedStages |= STAGE_POPULATE_BODIES;
    return true;
}

// Returns the number of entries written to out, which callers take as their constraint count. An
// unknown algorithm value falls back to the normal scheduler.
u32 SimulationIsland::Schedule(SchedulerInputs& inputs, Schedulings out, u32 maximum) const {
    switch (m_solverSchedulerAlgorithm) {
        case SOLVER_SCHEDULER_LINEAR:
            return ScheduleLinear(inputs, out, maximum);
        case SOLVER_SCHEDULER_WORST:
            return ScheduleWorst(inputs, out, maximum);
        default:
            return ScheduleNormal(inputs, out, maximum);
    }
}

namespace {

// Gives 0, the null record, for a missing body, for an id outside the table and, through the
// table's zero fill, for a body that was not placed this step.
u32 IteratorOf(const u32* table, u32 tableSize, const RigidBody* body) {
    return body != nullptr && body->GetId() < tableSize ? table[body->GetId()] : 0;
}

// Whether a contact of the two bodies leaves a spy: a body of it spied, both bodies there.
bool SpiedBodies(const RigidBody* a, const RigidBody* b) {
    const bool spied = (a != nullptr && (a->GetStateWord() & SPY_BODY) != 0) ||
                       (b != nullptr && (b->GetStateWord() & SPY_BODY) != 0);
    return spied && a != nullptr && b != nullptr;
}

}  // namespace

// Turns the contacts into iterator pairs and schedules them only if the pairs changed. Needs the
// tables and counts of PopulateBodies from the same step. Contacts beyond the capacity are left
// out. The contact data itself is not copied here.
void SimulationIsland::PopulateContacts(Simulation& simulation) {
    const u32 tableSize = m_bodyCapacity + 2;
    const u32 n = std::min(simulation.m_CT_Count, m_contactCapacity);
    // The schedule depends only on the pairs' iterator indices, in order, the dynamic count and the
    // algorithm: the same as last step's, last step's schedulings stand.
    u32* pairs = m_scheduledContactPairs;
    // The stored count includes the null pair, so 3 contacts match a stored 4. The dynamic count
    // matters even with equal pairs, because the scheduler is initialized with it.
    bool same = m_scheduledContactPairCount == n + 1 && m_scheduledContactDynamicCount == m_bodyCounts[3] &&
                m_scheduledContactAlgorithm == m_solverSchedulerAlgorithm;
    // Pair 0 is the null pair, so contact k of the stack, counted from 1, sits at pairs[2k] and
    // pairs[2k + 1]: a first contact between records 2 and 5 gives pairs[2] = 2 and pairs[3] = 5.
    pairs[0] = pairs[1] = 0;
    const bool spies = (m_spyFlag & SPY_CONTACTS) != 0;
    bool spied = false;
    for (u32 k = 1; k <= n; ++k) {
        const Contact& c = simulation.m_CT_Stack[k - 1];
        const u32 a = IteratorOf(m_bodyIndexToBodyIteratorIndexTable, tableSize, c.mBodyA);
        const u32 b = IteratorOf(m_bodyIndexToBodyIteratorIndexTable, tableSize, c.mBodyB);
        // Compares with last step's value before overwriting it. The loop goes on after a
        // mismatch, since the table must end up holding all of this step's pairs, both for the
        // scheduler and for the next comparison.
        same = same && pairs[2 * k] == a && pairs[2 * k + 1] == b;
        pairs[2 * k] = a;
        pairs[2 * k + 1] = b;
        spied = spied || (spies && SpiedBodies(c.mBodyA, c.mBodyB));
    }
    // The spies' bodies and tags, for the contacts' spies, which are written over the contacts; a step
    // in which no contact leaves a spy needs neither.
    m_contactSpied = spied;
    // Keeps ids rather than pointers, with kNoBody for a missing side. Entry 0 belongs to the null
    // pair, so the spies' contact index can be used directly.
    if (spied) {
        m_contactIndexToBodyPairTable[0] = {};
        m_contactIndexToTagsTable[0] = {};
        for (u32 k = 1; k <= n; ++k) {
            const Contact& c = simulation.m_CT_Stack[k - 1];
            m_contactIndexToBodyPairTable[k] = {c.mBodyA != nullptr ? c.mBodyA->GetId() : kNoBody,
                                                c.mBodyB != nullptr ? c.mBodyB->GetId() : kNoBody};
            m_contactIndexToTagsTable[k] = {c.mTag, c.mTagA, c.mTagB};
        }
    }
    m_contactsCount = n;
    m_materialsCount = n + 1;
    // Last step's blocks stand for last step's contacts: until this step's compile nothing reads them.
    m_contactBlockCount = 0;
    m_contactSpyBlocks = 0;
    m_contactSpiesCount = 0;
    m_completedStages |= STAGE_POPULATE_CONTACTS;
    // Tells the compile that entry numbers mean the same as last step, which is one of the two
    // conditions for reusing the order of the blocks.
    m_contactScheduleKept = same;
    if (!same) {
        m_contactScheduler.Initialize(m_bodyCounts[3]);
        m_contactScheduler.AddPairs(pairs, n + 1);
        // The entry count is kept apart from m_contactConstraintsCount, which each preparation
        // sets to zero; on a kept schedule it is restored from here.
        m_scheduledContactEntries = Schedule(m_contactScheduler, m_contactSchedulings, m_maxContactConstraints);
        m_scheduledContactPairCount = n + 1;
        m_scheduledContactDynamicCount = m_bodyCounts[3];
        m_scheduledContactAlgorithm = m_solverSchedulerAlgorithm;
    }
    m_contactConstraintsCount = m_scheduledContactEntries;
}

// The blocks read the contacts where they lie; the stream compile reads them as records, written only
// where it runs.
void SimulationIsland::WriteContactRecords(const Simulation& simulation) {
    // Record 0 answers the null pair. Its direction is a unit vector although the rest is cleared,
    // so code that takes it as a normal still finds one of length one.
    m_contacts[0] = {};
    m_contacts[0].mDirection = {1.0f, 0.0f, 0.0f};
    m_materials[0] = {};
    for (u32 k = 1; k <= m_contactsCount; ++k) {
        const Contact& c = simulation.m_CT_Stack[k - 1];
        MainMemoryContact& r = m_contacts[k];
        r.mPairIndex = k;  // the scheduler's pairs are the contacts in order after the null pair
        r.mDirection = c.mNormal;
        r.mPointOnA = c.mPositionOnA;
        r.mPointOnB = c.mPositionOnB;
        r.mInverseMassA = c.mBodyAInvm;
        r.mInverseMassB = c.mBodyBInvm;
        r.mInverseInertiaA = PackInertia(c.mBodyAIfull, c.mBodyAIsplt);
        r.mInverseInertiaB = PackInertia(c.mBodyBIfull, c.mBodyBIsplt);
        m_materials[k] = {c.mMus, c.mMud, c.mRes, 0.0f};
    }
}

// Copies the joints that can act this step and schedules them. Unlike the contacts there is no
// null pair in front: joint 0 is a real joint, and the record, the table entry and the scheduler's
// pair of a joint must all be added in the same turn to share one index.
void SimulationIsland::PopulateJoints(Simulation& simulation) {
    const u32 tableSize = m_bodyCapacity + 2;
    m_jointScheduler.Initialize(m_bodyCounts[3]);
    u32 taken = 0;
    for (Joint* joint = simulation.m_ActiveJT_Anchor->m_right; joint != simulation.m_ActiveJT_Anchor;
         joint = joint->m_right) {
        // A joint whose bodies are both missing or not active has nothing to move and would only
        // cost solver time.
        const bool moves = (joint->m_bodyA != nullptr && joint->m_bodyA->GetState() == ACTIVE_BODY) ||
                           (joint->m_bodyB != nullptr && joint->m_bodyB->GetState() == ACTIVE_BODY);
        // Skipped joints do not use up an index. Once the capacity is reached, the remaining
        // joints are passed over for this step.
        if (!moves || joint->m_skel == nullptr || taken == m_jointCapacity) {
            continue;
        }
        const JointFrames& f = *joint->m_skel;
        // A joint without limits of its own takes the default ones, so every field of the record
        // is still written.
        const JointLimits limits = joint->m_limit != nullptr ? *joint->m_limit : JointLimits{};
        MainMemoryJoint& r = m_joints[taken];
        r.mSwingc = limits.mSwingc;
        r.mTwistc = limits.mTwistc;
        r.mPprism = limits.mPprism;
        r.mVtwist = limits.mVtwist;
        r.mVswing[0] = r.mVswing[1] = limits.mVswing;
        r.mVprism = limits.mVprism;
        r.mPosA = f.mPosA;
        r.mPosB = f.mPosB;
        PutQuaternion(r.mQuatA, f.mQuatA);
        PutQuaternion(r.mQuatB, f.mQuatB);
        PutQuaternion(r.mQuatL, f.mQuatL);
        r.mSwingType = limits.mSwingf;
        r.mTwistType = limits.mTwistf;
        r.mSpare = 0;
        m_activeJointIndexToJointTable[taken] = joint;
        m_jointScheduler.AddPair(IteratorOf(m_bodyIndexToBodyIteratorIndexTable, tableSize, joint->m_bodyA),
                                 IteratorOf(m_bodyIndexToBodyIteratorIndexTable, tableSize, joint->m_bodyB));
        ++taken;
    }
    // Adds to the simulation's total, which the preparation set to zero, while m_jointsCount is
    // the island's own number.
    simulation.m_JT_Count += taken;
    m_jointsCount = taken;
    m_jointSpiesCount = 0;
    m_completedStages |= STAGE_POPULATE_JOINTS;
    m_jointConstraintsCount = Schedule(m_jointScheduler, m_jointSchedulings, m_maxJointConstraints);
    for (u32 k = 0; k < m_jointConstraintsCount; ++k) {
        // An entry with the null record on both sides is filler from the schedule. Its constraint
        // index must not be looked up, since index 0 would name a real joint; the null pointer
        // makes the spy extraction pass it over.
        const bool blank = m_jointSchedulings.GetU(k, kSchedBodyA) == 0 && m_jointSchedulings.GetU(k, kSchedBodyB) == 0;
        m_scheduledJointIndexToJointTable[k] =
            blank ? nullptr : m_activeJointIndexToJointTable[m_jointSchedulings.GetU(k, kSchedConstraint)];
    }
}

// Follows PopulateJoints step for step, including the absence of a null pair, but a drive also
// needs its dynamics to be taken.
void SimulationIsland::PopulateDrives(Simulation& simulation) {
    const u32 tableSize = m_bodyCapacity + 2;
    m_driveScheduler.Initialize(m_bodyCounts[3]);
    u32 taken = 0;
    for (Drive* drive = simulation.m_ActiveDR_Anchor->m_right; drive != simulation.m_ActiveDR_Anchor;
         drive = drive->m_right) {
        const bool moves = (drive->m_bodyA != nullptr && drive->m_bodyA->GetState() == ACTIVE_BODY) ||
                           (drive->m_bodyB != nullptr && drive->m_bodyB->GetState() == ACTIVE_BODY);
        if (!moves || drive->m_skel == nullptr || drive->m_crtl == nullptr || taken == m_driveCapacity) {
            continue;
        }
        const DriveFrames& f = *drive->m_skel;
        MainMemoryDrive& r = m_drives[taken];
        // Half 0 is angular and half 1 is linear in every two-element field of the record.
        const DriveDynamics::Params* halves[2] = {&drive->m_crtl->mAngular, &drive->m_crtl->mLinear};
        for (u32 h = 0; h < 2; ++h) {
            const DriveDynamics::Params& p = *halves[h];
            // The type is spread over the fields so that one record layout serves every kind. A
            // spring of 5 on a hard drive gives soft 0, hard 5, flag 0; on a soft drive it gives
            // soft 5, hard 0, flag -2. NO_DRIVE has zero springs and zero strength, though its
            // damping is still copied.
            r.mSoftSpring[h] = p.mType == SOFT_DRIVE ? p.mSpring : 0.0f;
            r.mDamping[h] = p.mDamping;
            r.mStrength[h] = p.mType == NO_DRIVE ? 0.0f : p.mStrength;
            r.mHardSpring[h] = p.mType == HARD_DRIVE ? p.mSpring : 0.0f;
            r.mHardFlag[h] = p.mType == HARD_DRIVE ? 0.0f : -2.0f;
        }
        r.mPosA = f.mPosA;
        r.mPosB = f.mPosB;
        PutQuaternion(r.mQuatA, f.mQuatA);
        PutQuaternion(r.mQuatB, f.mQuatB);
        m_activeDriveIndexToDriveTable[taken] = drive;
        m_driveScheduler.AddPair(IteratorOf(m_bodyIndexToBodyIteratorIndexTable, tableSize, drive->m_bodyA),
                                 IteratorOf(m_bodyIndexToBodyIteratorIndexTable, tableSize, drive->m_bodyB));
        ++taken;
    }
    simulation.m_DR_Count += taken;
    m_drivesCount = taken;
    m_driveSpiesCount = 0;
    m_completedStages |= STAGE_POPULATE_DRIVES;
    m_driveConstraintsCount = Schedule(m_driveScheduler, m_driveSchedulings, m_maxDriveConstraints);
    for (u32 k = 0; k < m_driveConstraintsCount; ++k) {
        // Filler entries become null here for the same reason as with the joints: drive 0 is real.
        const bool blank = m_driveSchedulings.GetU(k, kSchedBodyA) == 0 && m_driveSchedulings.GetU(k, kSchedBodyB) == 0;
        m_scheduledDriveIndexToDriveTable[k] =
            blank ? nullptr : m_activeDriveIndexToDriveTable[m_driveSchedulings.GetU(k, kSchedConstraint)];
    }
}

// [Extraction]

void SimulationIsland::ExtractBodies(Simulation& simulation) {
    // Finds the body by its id through the iterator table, which must still be the one
    // PopulateBodies built for this step. The stored w-first rotation is handed over as x, y, z,
    // w.
    auto write = [&](u32 i) -> RigidBody& {
        RigidBody& body = simulation.m_RB_Stack[m_bodyIteratorIndexToBodyIndexTable[i]];
        const MainMemoryBodyPosition& p = m_positions[i];
        body.SetLinearVelocity(m_velocities[i].GetLinear());
        body.SetAngularVelocity(m_velocities[i].GetAngular());
        body.SetTransform(Quaternion{p.mX, p.mY, p.mZ, p.mW}, p.mPosition);
        return body;
    };
    // A body at rest never measures exactly zero: the rounding of its position and of its contact points
    // leaves it a speed of a few units in the last place per step, whose energy rises on about every
    // other step, so a resting body counted half its steps and took twice the cool-down to freeze. A
    // rise that small is not the body speeding up: below this floor (a 256th of the quiet speed) every
    // step counts.
    const float still = simulation.m_MinEnergy * kStillEnergyFraction;
    // Only active bodies have their energy measured and their forces restarted; frozen and static
    // bodies are not written back at all.
    for (u32 i = 1; i <= m_bodyCounts[3]; ++i) {
        RigidBody& body = write(i);
        const Vector3 v = body.GetLinearVelocity();
        const Vector3 w = body.GetAngularVelocity();
        const Inertia* inertia = body.GetInertia();
        // Scales the squared angular speed so that it can be added to the squared linear speed;
        // mass is divided out. Without an inertia only the linear part counts: a speed of 0.1
        // gives an energy of 0.01.
        const float rotational = inertia != nullptr ? inertia->mSpherical * inertia->mInvMass : 0.0f;
        const float energy = math::fpu::Dot(v, v) + math::fpu::Dot(w, w) * rotational;
        // There are three outcomes. At or above the minimum the count starts over. Below it, a
        // step that does not gain energy, or is under the floor, counts one more up to m_CoolDown.
        // Below it but rising, the count is left alone: with a minimum of 0.01, going from 0.002
        // to 0.004 neither adds nor resets, as long as 0.004 is not under the floor.
        if (energy >= simulation.m_MinEnergy) {
            body.mCooldown = 0;
        } else if (energy <= body.mKineticEnergy || energy < still) {
            body.mCooldown = std::min(body.mCooldown + 1, simulation.m_CoolDown);
        }
        // Stored after the comparison above, which needs the previous step's value.
        body.mKineticEnergy = energy;
        // Forces last for one step: the next one starts from gravity alone, and anything applied
        // in between adds to it. Gravity goes in unscaled by mass, matching the plain copy into
        // the accelerations in PopulateBodies.
        body.mForce.SetVector3(simulation.m_Gravity);
        body.mTorque.SetVector3({});
    }
    // Keyframed bodies get their new motion back, but their force, torque and cool-down stay
    // untouched.
    for (u32 i = m_bodyCounts[3] + 1; i <= m_bodyCounts[2]; ++i) {
        write(i);
    }
    m_completedStages |= STAGE_EXTRACT_BODIES;
}

// Looks the saved ids up again; an id at or above m_RF_Max yields null. Both references are set
// even when the answer is false, so the caller may use them only after a true one.
bool SimulationIsland::SpiedContact(const Simulation& simulation, u32 index, RigidBody*& a, RigidBody*& b) const {
    auto bodyOf = [&](u32 id) -> RigidBody* { return id < simulation.m_RF_Max ? &simulation.m_RB_Stack[id] : nullptr; };
    a = bodyOf(m_contactIndexToBodyPairTable[index].mA);
    b = bodyOf(m_contactIndexToBodyPairTable[index].mB);
    return SpiedBodies(a, b);
}

// Needs the tables saved by PopulateContacts, as the contacts themselves are overwritten while
// this loop runs. Body positions are read from the bodies, so it comes after ExtractBodies in the
// step.
void SimulationIsland::ExtractContactSpies(Simulation& simulation) {
    const u32 count = m_contactSpyCounts[0];
    for (u32 k = 0; k < count; ++k) {
        const u32 index = m_contactSpies.GetU(k, kSIndex);
        RigidBody* a;
        RigidBody* b;
        if (!SpiedContact(simulation, index, a, b)) {
            continue;
        }
        const Vector3 onA = a->GetPosition() + m_contactSpies.GetV(k, kSRA);
        const Vector3 onB = b->GetPosition() + m_contactSpies.GetV(k, kSRB);
        const float mA = a->GetInverseMass();
        const float mB = b->GetInverseMass();
        // Weighted by inverse mass; with no mass on either side the midpoint.
        const float sum = mA + mB;
        // The point leans towards the side with the larger inverse mass: with mA = 1 and mB = 3 it
        // is (onA + 3 * onB) / 4. If A cannot move, mA = 0 and the point is exactly onB.
        const Vector3 point = sum >= FLT_MIN ? (onA * mA + onB * mB) * (1.0f / sum) : (onA + onB) * 0.5f;
        const ContactTags& tags = m_contactIndexToTagsTable[index];
        // m_contactSpiesCount is both the next free slot and the number written; skipped contacts
        // leave no gaps.
        ContactSpy* spy = new (&simulation.m_CS_Stack[m_contactSpiesCount]) ContactSpy();
        spy->mPoint = point;
        spy->mNormalForce = m_contactSpies.GetV(k, kSNormalForce);
        spy->mFrictionForce = m_contactSpies.GetV(k, kSFriction);
        spy->mBodyA = a;
        spy->mBodyB = b;
        spy->mTag = tags.mTag;
        spy->mTagA = tags.mTagA;
        spy->mTagB = tags.mTagB;
        ++m_contactSpiesCount;
    }
    simulation.m_CS_Count += m_contactSpiesCount;
    m_completedStages |= STAGE_EXTRACT_CONTACT_SPIES;
}

// Spies are indexed by schedule entry, not by joint, so the scheduled table leads back to the
// joint. Filler entries and joints without a spy are passed over, which packs the output.
void SimulationIsland::ExtractJointSpies(Simulation& simulation) {
    for (u32 k = 0; k < m_jointConstraintsCount; ++k) {
        Joint* joint = m_scheduledJointIndexToJointTable[k];
        if (joint == nullptr || joint->m_spy == nullptr) {
            continue;
        }
        simulation.m_JS_Stack[m_jointSpiesCount++] = {m_jointSpies.GetV(k, 3), m_jointSpies.GetV(k, 0), joint, joint->m_tag};
    }
    simulation.m_JS_Count += m_jointSpiesCount;
    m_completedStages |= STAGE_EXTRACT_JOINT_SPIES;
}

// Works like the joint version: the k of the generated spy is the k of the scheduled drive table.
void SimulationIsland::ExtractDriveSpies(Simulation& simulation) {
    for (u32 k = 0; k < m_driveConstraintsCount; ++k) {
        Drive* drive = m_scheduledDriveIndexToDriveTable[k];
        if (drive == nullptr || drive->m_spy == nullptr) {
            continue;
        }
        simulation.m_DS_Stack[m_driveSpiesCount++] = {m_driveSpies.GetV(k, 3), m_driveSpies.GetV(k, 0), drive, drive->m_tag};
    }
    simulation.m_DS_Count += m_driveSpiesCount;
    m_completedStages |= STAGE_EXTRACT_DRIVE_SPIES;
}

// [The step]

bool SimulationIsland::SimulationUpdate(Simulation* simulation, u32 stages, void* scratch, u32 scratchSize) {
    // Every call takes the combined pipeline, which is what allows AllocateStreams to give the
    // separated streams' memory to the contact rows.
    return SimulationUpdateWithCombinedContactsAndPenetrations(simulation, stages, scratch, scratchSize);
}

// Runs the requested stages in a fixed order, whatever bits are set. A stage left out is taken as
// done by an earlier call of the same step, since its counts and streams stay in the island.
// Returns false when there is no simulation, no workspace, no bodies, or bodies that do not fit.
bool SimulationIsland::SimulationUpdateWithCombinedContactsAndPenetrations(Simulation* simulation, u32 stages, void*,
                                                                         u32) {
    if (simulation == nullptr || !m_hasWorkspace) {
        return false;
    }
    Simulation& sim = *simulation;
    if ((stages & STAGE_POPULATE_BODIES) != 0 && !PopulateBodies(sim)) {
        // More bodies than the streams take: nothing is written, and the next update prepares afresh.
        m_completedStages = STAGE_ALL;
        return false;
    }
    // Covers both an empty simulation and a call that skips the body stage before it has run for
    // this step.
    if (m_bodyCounts[0] == 0) {
        return false;
    }
    const float* dt = m_timeSteps;
    if ((stages & STAGE_POPULATE_CONTACTS) != 0) {
        PopulateContacts(sim);
    }
    if ((stages & STAGE_COMPILE_CONTACTS) != 0) {
        // Compiled straight into the passes' blocks where they fit and this update solves them; the
        // order and its scratch live in the separated pipeline's impulse streams, free here. A caller
        // that stops after the compile to run passes of its own gets the stream.
        m_contactBlockCount = 0;
        // Contacts are handled in twos, so the count is rounded up to even before it is compared:
        // 5 needs 6 rows, and 6 stays 6.
        if (m_contactConstraintsCount != 0 && (stages & STAGE_SOLVE) != 0 &&
            ((m_contactConstraintsCount + 1) & ~1u) <= m_contactRowCapacity) {
            // The capacity is passed in block units rather than rows, and the scratch size in u32.
            // Last step's order may be reused only if the schedule was kept and the order in the
            // impulse streams was not overwritten since. A result of zero means no blocks, and the
            // stream compile below takes over.
            m_contactBlockCount = CompileContactBlocks(
                reinterpret_cast<ContactRowBlock*>(m_contactRows),
                m_contactRowCapacity * u32{sizeof(ContactRow)} / kBlockUnitBytes,
                reinterpret_cast<u32*>(m_contactImpulses.mCurrent), reinterpret_cast<u32*>(m_penetrationImpulses.mCurrent),
                PenetrationImpulses::Bytes(m_maxContactConstraints) / 4, &m_contactWaveCount, m_contactEntryLanes,
                ContactsInPlace{reinterpret_cast<const u8*>(sim.m_CT_Stack), u32{sizeof(Contact)}}, m_positions,
                m_velocities, m_accelerations, m_contactSchedulings, dt, m_bodyCounts, m_contactConstraintsCount,
                m_contactScheduleKept && m_contactOrderKept);
        }
        // The order, its waves and the blocks' bodies stay for a step that keeps this schedule, unless
        // the stream is compiled and ordered afresh in the same memory.
        m_contactOrderKept = m_contactBlockCount != 0;
        // Remembers for the spies and the end of the solve that the impulses live in the blocks
        // and that the combined stream was not filled.
        m_contactSpyBlocks = m_contactBlockCount;
        // Also reached when blocks were never tried. The records have to be written first, because
        // this compile does not look at the simulation's contacts.
        if (m_contactBlockCount == 0) {
            WriteContactRecords(sim);
            CompileContactAndPenetrationTwoBodyMacro(m_contactAndPenetrationTwoBodyConstraints,
                                                     m_contactAndPenetrationImpulses, m_contacts, m_materials, m_positions,
                                                     m_velocities, m_accelerations, m_contactSchedulings, dt, m_bodyCounts,
                                                     m_contactConstraintsCount);
        }
        m_completedStages |= STAGE_COMPILE_CONTACTS;
    }
    if ((stages & STAGE_POPULATE_JOINTS) != 0) {
        PopulateJoints(sim);
    }
    if ((stages & STAGE_COMPILE_JOINTS) != 0) {
        // Reads the joint records and the schedule of PopulateJoints together with the body
        // records, and writes over the joint scheduler's inputs. It must precede the solve, which
        // works on these constraints and impulses.
        CompileJointTwoBodyMacro(m_jointTwoBodyConstraints, m_jointImpulses, m_joints, m_positions, m_velocities,
                                 m_accelerations, m_inertias, m_jointSchedulings, dt, m_bodyCounts, m_jointConstraintsCount);
        m_completedStages |= STAGE_COMPILE_JOINTS;
    }
    if ((stages & STAGE_POPULATE_DRIVES) != 0) {
        PopulateDrives(sim);
    }
    if ((stages & STAGE_COMPILE_DRIVES) != 0) {
        CompileDriveTwoBodyMacro(m_driveTwoBodyConstraints, m_driveImpulses, m_drives, m_positions, m_velocities,
                                 m_accelerations, m_inertias, m_driveSchedulings, dt, m_bodyCounts, m_driveConstraintsCount);
        m_completedStages |= STAGE_COMPILE_DRIVES;
    }
    if ((stages & STAGE_SOLVE) != 0) {
        // With no iterations there is nothing to gain from gathering, so the rows are used only if
        // at least one pass will run.
        const bool rows = m_contactConstraintsCount != 0 && m_numSolverIterations != 0 &&
                          ((m_contactConstraintsCount + 1) & ~1u) <= m_contactRowCapacity;
        // The separated pipeline's impulse streams are free here: the order and its scratch live there.
        u32* order = reinterpret_cast<u32*>(m_contactImpulses.mCurrent);
        // Must be the same memory that the block compile was given, because blocks from that
        // compile are solved with the wave ends it left here.
        u32* waveEnds = reinterpret_cast<u32*>(m_penetrationImpulses.mCurrent);
        u32 blocks = 0;
        u32 waves = 0;
        if (rows && m_contactBlockCount != 0) {
            blocks = m_contactBlockCount;
            waves = m_contactWaveCount;
        } else if (rows) {
            // The ordering below overwrites any kept order, so the next step may not reuse it.
            m_contactOrderKept = false;
            // The order takes one slot for each lane and its scratch follows directly: 5
            // constraints give 6 lanes, so the scratch starts at order + 6.
            const u32 lanes = (m_contactConstraintsCount + 1) & ~1u;
            if (OrderContactRows(order, order + lanes, waveEnds, PenetrationImpulses::Bytes(m_maxContactConstraints) / 4,
                                 m_contactAndPenetrationTwoBodyConstraints, m_bodyCounts[3], m_contactConstraintsCount,
                                 &waves)) {
                blocks = GatherContactBlocks(reinterpret_cast<ContactRowBlock*>(m_contactRows),
                                             m_contactRowCapacity * u32{sizeof(ContactRow)} / kBlockUnitBytes,
                                             m_contactAndPenetrationTwoBodyConstraints, m_contactAndPenetrationImpulses,
                                             order, waveEnds, waves);
            }
            // Falls back to single rows if the ordering failed or the blocks did not come about.
            // Constraints too many for the row memory skip both forms and are solved straight from
            // the stream.
            if (blocks == 0) {
                GatherContactRows(m_contactRows, m_contactAndPenetrationTwoBodyConstraints, m_contactAndPenetrationImpulses,
                                  m_contactConstraintsCount, order);
            }
        }
        // The blocks' passes work on a copy of the bodies' records laid out for their lanes, made once a
        // step; the joints' and drives' passes, which read and write the displacements between the
        // contacts' passes, get them back around their own.
        const u32 records = m_bodyCounts[3] + 1;
        const bool others = m_jointConstraintsCount != 0 || m_driveConstraintsCount != 0;
        if (blocks != 0) {
            ToBlockBodies(m_blockDisplacements, m_displacements, records);
            ToBlockBodies(m_blockCorrections, m_corrections, records);
        }
        // Within a pass the contacts go first, then the joints, then the drives, each starting
        // from the displacements the previous kind left. Changing this order changes the result.
        for (u32 pass = 0; pass < m_numSolverIterations; ++pass) {
            if (blocks != 0) {
                SolveContactBlocks(reinterpret_cast<ContactRowBlock*>(m_contactRows), waveEnds, waves, m_blockDisplacements,
                                   m_blockCorrections, m_relaxations);
                // Only the displacements travel during the passes; the corrections are touched by
                // the contacts alone, so they stay in the blocks until the loop is done.
                if (others) {
                    FromBlockBodies(m_displacements, m_blockDisplacements, records);
                }
            } else if (rows) {
                SolveContactRows(m_contactRows, m_displacements, m_corrections, m_relaxations, m_contactConstraintsCount);
            } else if (m_contactConstraintsCount != 0) {
                SolveContactAndPenetrationTwoBodyMacro(m_contactAndPenetrationTwoBodyConstraints,
                                                       m_contactAndPenetrationImpulses, m_displacements, m_corrections,
                                                       m_relaxations, m_contactConstraintsCount);
            }
            if (m_jointConstraintsCount != 0) {
                SolveJointTwoBodyMacro(m_jointTwoBodyConstraints, m_jointImpulses, m_displacements, m_relaxations,
                                       m_jointConstraintsCount);
            }
            if (m_driveConstraintsCount != 0) {
                SolveDriveTwoBodyMacro(m_driveTwoBodyConstraints, m_driveImpulses, m_displacements, m_relaxations,
                                       m_driveConstraintsCount);
            }
            // Without this copy the next contact pass would start from displacements that lack
            // what the joints and drives just did.
            if (blocks != 0 && others) {
                ToBlockBodies(m_blockDisplacements, m_displacements, records);
            }
        }
        // The dynamic update reads the plain records, and with contacts alone this is the only
        // place where the blocks' results reach them.
        if (blocks != 0) {
            FromBlockBodies(m_displacements, m_blockDisplacements, records);
            FromBlockBodies(m_corrections, m_blockCorrections, records);
        }
        // Blocks compiled from the contacts keep their impulses for the spies; gathered ones go back.
        if (blocks != 0 && m_contactSpyBlocks == 0) {
            ScatterContactBlocks(reinterpret_cast<const ContactRowBlock*>(m_contactRows), waveEnds, waves,
                                 m_contactAndPenetrationImpulses);
        } else if (blocks == 0 && rows) {
            ScatterContactImpulses(m_contactRows, m_contactAndPenetrationImpulses, m_contactConstraintsCount, order);
        }
        m_completedStages |= STAGE_SOLVE;
    }
    if ((stages & STAGE_DYNAMIC_UPDATE) != 0) {
        // Needs the final displacements and corrections, so it follows the solve, and it precedes
        // the extraction, which hands the position and velocity records to the bodies.
        DynamicUpdateFullCorrection(m_positions, m_velocities, m_accelerations, m_limits, m_displacements, m_corrections,
                                    dt, m_bodyCounts);
        m_completedStages |= STAGE_DYNAMIC_UPDATE;
    }
    if ((stages & STAGE_EXTRACT_BODIES) != 0) {
        ExtractBodies(sim);
    }
    if (m_spyFlag != 0) {
        if (m_jointConstraintsCount != 0 && (m_spyFlag & SPY_JOINTS) != 0) {
            if ((stages & STAGE_GENERATE_JOINT_SPIES) != 0) {
                // Writes over the joint records, which the compile has already consumed. Compiling
                // the joints again would need PopulateJoints first.
                SpyJointTwoBody(m_jointSpies, m_jointTwoBodyConstraints, m_jointImpulses, dt, m_jointConstraintsCount);
                m_completedStages |= STAGE_GENERATE_JOINT_SPIES;
            }
            if ((stages & STAGE_EXTRACT_JOINT_SPIES) != 0) {
                ExtractJointSpies(sim);
            }
        }
        if (m_driveConstraintsCount != 0 && (m_spyFlag & SPY_DRIVES) != 0) {
            if ((stages & STAGE_GENERATE_DRIVE_SPIES) != 0) {
                // Likewise takes the drive records' memory, so it has to come after the drive
                // compile.
                SpyDriveTwoBody(m_driveSpies, m_driveTwoBodyConstraints, m_driveImpulses, dt, m_driveConstraintsCount);
                m_completedStages |= STAGE_GENERATE_DRIVE_SPIES;
            }
            if ((stages & STAGE_EXTRACT_DRIVE_SPIES) != 0) {
                ExtractDriveSpies(sim);
            }
        }
        if (m_contactConstraintsCount != 0 && (m_spyFlag & SPY_CONTACTS) != 0) {
            if ((stages & STAGE_GENERATE_CONTACT_SPIES) != 0) {
                // Only spies of a spied body leave the island: with none among the contacts there is
                // nothing to work out.
                if (!m_contactSpied) {
                    // A zero count lets the extraction run through without writing anything, so
                    // the contacts on the stack survive in this case.
                    m_contactSpyCounts[0] = 0;
                } else if (m_contactSpyBlocks != 0) {
                    // Reads the impulses from where the solve left them. The entry lanes lead from
                    // a schedule entry to its lane in the blocks, so they must come from the same
                    // compile or from the kept one.
                    m_contactSpyCounts[0] = SpyContactBlocks(m_contactSpies, reinterpret_cast<const ContactRowBlock*>(m_contactRows),
                                                             m_contactEntryLanes, m_contactSchedulings, dt,
                                                             m_contactConstraintsCount);
                } else {
                    m_contactSpyCounts[0] = SpyContactAndPenetrationTwoBody(
                        m_contactSpies, m_contactAndPenetrationTwoBodyConstraints, m_contactAndPenetrationImpulses, dt,
                        m_contactConstraintsCount);
                }
                m_completedStages |= STAGE_GENERATE_CONTACT_SPIES;
            }
            if ((stages & STAGE_EXTRACT_CONTACT_SPIES) != 0) {
                // Comes last because it writes over the step's contacts, which both the population
                // and the compile read.
                ExtractContactSpies(sim);
            }
        }
    }
    return true;
}

}  // namespace kv::physics
