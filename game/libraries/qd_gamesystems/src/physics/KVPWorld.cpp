/*
 * Runs the physics world: it places all its pieces in one block, tracks which parts and assemblies
 * are in it, and drives each step. WorldUpdate refreshes boxes and overlap links and gathers the
 * pairs reachable from awake bodies; StepCollisionUpdate turns those pairs into contacts;
 * StepSimulationUpdate solves them and reports the impacts, so the three depend on each other in
 * that order. Parts are known by slot index, which is also their body's tag, and bit arrays over
 * the slots carry state from one pass to the next. The dirty bits link the steps: whatever moves a
 * part sets them, and the next WorldUpdate consumes them.
 */
#include "physics/KVPWorld.h"

#include <cmath>
#include <initializer_list>
#include <new>

using kv::collision::AABBox;
using kv::physics::Assembly;
using kv::physics::BodyState;
using kv::physics::Matrix44Affine;
using kv::physics::Part;
using kv::physics::PairSet;
using kv::physics::Quaternion;
using kv::physics::RigidBody;
using kv::physics::Vector3;
using Grid = kv::collision::TRegularGrid<u16, u16>;

namespace {

// The grid has a single layer in y, so assemblies above one another can share a cell and are told
// apart only by the box test in BuildAssemblyOverlaps.
constexpr u32 kGridX = 50;
constexpr u32 kGridY = 1;
constexpr u32 kGridZ = 50;
constexpr u32 kAssemblyBitArrays = 3;
constexpr u32 kPartBitArrays = 9;  // eight used, as the block was laid out

// The pool stops at 500 bodies whatever the part count. A world for 800 parts still gets 500
// bodies, so InsertAssembly can fail while part slots are free.
u32 BodyPoolSize(const KVPWorldParameters& p) { return p.maxRigidBody < 500 ? p.maxRigidBody : 500; }

// Offsets of every piece of the world's block, each at the next multiple of its alignment.
struct WorldLayout {
    u32 boxes, grid, simulation, generator, jointPairs, overlapPairs, drivePairs;
    u32 assemblies, parts, partToAssembly, nextIndex, partTypes, bits;
    u32 dispatcher, cache, creator, actions, size;
};

// Both the size request and Initialize go through this function, so they must be given equal
// parameters or the pieces would overrun the block. A new piece needs its offset here and its
// setup in Initialize. With the running end at 100, a piece of 40 bytes aligned to 16 lands at 112
// and moves the end to 152.
WorldLayout LayOutWorld(const KVPWorldParameters& p) {
    WorldLayout l{};
    u32 offset = sizeof(KVPWorld);
    const auto place = [&offset](const kv::ResourceDescriptor& d) {
        const kv::BaseResourceDescriptor& m = d.GetMemoryResourceDescriptor();
        const u32 at = kv::SizeAlign(offset, m.GetAlignment());
        offset = at + m.GetSize();
        return at;
    };
    l.boxes = place({p.maxPart * u32{sizeof(AABBox)}, 16});
    l.grid = place(Grid::GetResourceDescriptor(p.maxAssembly, kGridX, kGridY, kGridZ, p.extent));
    l.simulation = place(kv::physics::Simulation::GetResourceDescriptor(BodyPoolSize(p), p.maxJoint, p.maxDrive));
    l.generator = place(kv::physics::ContactGenerator::GetResourceDescriptor(p.maxPair, p.maxQueryStackDepth,
                                                                             p.maxQueryResults, p.contactCachingMode));
    l.jointPairs = place(PairSet::GetResourceDescriptor(p.maxPart, p.maxJoint));
    l.overlapPairs = place(PairSet::GetResourceDescriptor(p.maxPart, p.maxTemporaryPairs));
    l.drivePairs = place(PairSet::GetResourceDescriptor(p.maxPart, p.maxDrive));
    offset = kv::SizeAlign(offset, 128);
    l.assemblies = place({p.maxAssembly * u32{sizeof(Assembly*)}, alignof(Assembly*)});
    l.parts = place({p.maxPart * u32{sizeof(Part*)}, alignof(Part*)});
    l.partToAssembly = place({p.maxPart * 4u, 4});
    l.nextIndex = place({p.maxPart * 4u, 4});
    l.partTypes = place({p.maxPart, 1});
    // The word count must cover every array that Initialize attaches from this stretch: the
    // assembly arrays come first, the part arrays after them.
    l.bits = place({(kAssemblyBitArrays * KVPBitArray::Words(p.maxAssembly) +
                     kPartBitArrays * KVPBitArray::Words(p.maxPart)) * 4u, 4});
    l.dispatcher = place(KVPContactCallbackDispatcher::GetResourceDescriptor(p.maxPart, p.maxPair));
    l.cache = place(KVPContactCache::GetResourceDescriptor(p.maxContact));
    l.creator = place(kv::physics::ContactCreator::GetResourceDescriptor(p.maxPart, p.maxContact));
    l.actions = place({p.maxPart * u32{sizeof(KVPWorld::Action*)}, alignof(KVPWorld::Action*)});
    l.size = kv::SizeAlign(offset, 16);
    return l;
}

struct WorkspaceLayout {
    u32 simulation, generator, size;
};

// Works as LayOutWorld does, but no piece is aligned to less than 32 bytes.
WorkspaceLayout LayOutWorkspace(const KVPWorldParameters& p) {
    WorkspaceLayout l{};
    u32 offset = sizeof(KVPWorldWorkspace);
    const auto place = [&offset](const kv::ResourceDescriptor& d) {
        const kv::BaseResourceDescriptor& m = d.GetMemoryResourceDescriptor();
        const u32 at = kv::SizeAlign(offset, m.GetAlignment() > 32 ? m.GetAlignment() : 32);
        offset = at + m.GetSize();
        return at;
    };
    // The island takes the short form's 500 bodies, more than the world's pool ever holds.
    l.simulation = place(kv::physics::SimulationWorkspace::GetResourceDescriptor(p.maxJoint, p.maxDrive, p.maxContact));
    l.generator = place(kv::physics::ContactGeneratorWorkspace::GetResourceDescriptor(p.maxPair, p.maxQueryStackDepth,
                                                                                      p.maxQueryResults));
    l.size = kv::SizeAlign(offset, 16);
    return l;
}

// Equal faces count as inside, so a box that has not moved is inside itself.
bool BoxInside(const AABBox& inner, const AABBox& outer) {
    return outer.m_max.x >= inner.m_max.x && outer.m_max.y >= inner.m_max.y && outer.m_max.z >= inner.m_max.z &&
           outer.m_min.x <= inner.m_min.x && outer.m_min.y <= inner.m_min.y && outer.m_min.z <= inner.m_min.z;
}

AABBox Grown(const AABBox& box, float by) { return {box.m_min - Vector3(by, by, by), box.m_max + Vector3(by, by, by)}; }

// The state word also carries flags such as SPY_BODY; they are masked off so that the result can
// be compared with a single state.
u32 StateOf(const RigidBody* body) { return body->GetStateWord() & kv::physics::STATE_FILTER; }

}  // namespace

// [SECTION] Bits, parameters, filter

u32 KVPBitArray::NextSet(u32 from) const {
    // Bits below the start are masked out of the first word only: from 35 begins in word 1 with
    // its low 3 bits cleared. The last word can hold bits past the count, hence the final range
    // check. A start past the end gives kNone, so loops may ask for i + 1 without a check of their
    // own.
    for (u32 w = from >> 5; w < m_wordCount; ++w) {
        u32 word = m_words[w];
        if (w == (from >> 5)) {
            word &= ~0u << (from & 31);
        }
        if (word != 0) {
            const u32 i = (w << 5) + static_cast<u32>(__builtin_ctz(word));
            return i < m_bitCount ? i : kNone;
        }
    }
    return kNone;
}

// The lowest clear bit wins, so slots freed by a removal are handed out again first.
u32 KVPBitArray::FirstClear() const {
    for (u32 i = 0; i < m_bitCount; ++i) {
        if (!Get(i)) {
            return i;
        }
    }
    return kNone;
}

u32 KVPBitArray::CountClear() const {
    u32 count = 0;
    for (u32 i = 0; i < m_bitCount; ++i) {
        count += Get(i) ? 0u : 1u;
    }
    return count;
}

// Bodies are limited to one per part, and a scale of 1 gives an extent from -1000 to 1000 on each
// axis. The drive limit, the query limits and the caching mode are not set here; a caller that
// wants other values changes them before both the size request and Initialize.
KVPWorldParameters::KVPWorldParameters(u32 maxAssemblies, u32 maxParts, u32 maxPairs, u32 maxContacts, u32 maxJoints,
                                       float scale, u16 pairHandlers, u32 scratchPad, u32 temporaryPairs)
    : extent(Vector3(-1000.0f, -1000.0f, -1000.0f) * scale, Vector3(1000.0f, 1000.0f, 1000.0f) * scale),
      lengthScale(scale),
      maxAssembly(maxAssemblies),
      maxPart(maxParts),
      maxPair(maxPairs),
      maxRigidBody(maxParts),
      maxJoint(maxJoints),
      maxContact(maxContacts),
      maxPairHandlers(pairHandlers),
      scratchPadSize(scratchPad),
      maxTemporaryPairs(temporaryPairs) {}

// The filter word holds a group mask in bits 16 to 31, one refused group in bits 12 to 15 (counted
// from 1, 0 for none) and a family number in bits 8 to 11. Two words collide when they share a
// group, neither refuses a group of the other, and they are not of the same nonzero family.
// 0x00032000 refuses group 2, so it misses 0x00020000 but meets 0x00010000 through group 1.
bool KVPCollisionFlagFilter::isCollisionEnabled(u32 fA, u32 fB) {
    const u32 groupsA = fA >> 16;
    const u32 groupsB = fB >> 16;
    if ((groupsA & groupsB) == 0) {
        return false;
    }
    const u32 gA = (fA >> 12) & 0xFu;
    if (gA != 0 && ((groupsB >> (gA - 1)) & 1u) != 0) {
        return false;
    }
    const u32 gB = (fB >> 12) & 0xFu;
    if (gB != 0 && ((groupsA >> (gB - 1)) & 1u) != 0) {
        return false;
    }
    const u32 dA = (fA >> 8) & 0xFu;
    if (dA == 0) {
        return true;
    }
    // Checking one side for zero is enough: if only B has a family, the numbers differ and the
    // pair collides anyway.
    return ((fB >> 8) & 0xFu) != dA;
}

// [SECTION] Workspace

kv::ResourceDescriptor KVPWorldWorkspace::GetResourceDescriptor(const KVPWorldParameters& parameters) {
    return {LayOutWorkspace(parameters).size, 128};
}

// The simulation's piece stays a bare address, while the generator's is set up in place. The
// contact, joint and drive limits are kept because KVPWorld::SetWorkspace passes them on with the
// memory they were sized for.
KVPWorldWorkspace* KVPWorldWorkspace::Initialize(const kv::Resource& resource, const KVPWorldParameters& p) {
    u8* base = static_cast<u8*>(resource.GetMemoryResource());
    if (base == nullptr) {
        return nullptr;
    }
    const WorkspaceLayout l = LayOutWorkspace(p);
    auto* workspace = new (base) KVPWorldWorkspace();
    workspace->m_simulationWorkspace = base + l.simulation;
    workspace->m_contactGeneratorWorkspace =
        kv::physics::ContactGeneratorWorkspace::Initialize(kv::Resource(base + l.generator));
    workspace->m_maxContact = p.maxContact;
    workspace->m_maxJoint = p.maxJoint;
    workspace->m_maxDrive = p.maxDrive;
    return workspace;
}

bool KVPWorldWorkspace::Release() {
    m_simulationWorkspace = nullptr;
    m_contactGeneratorWorkspace = nullptr;
    return true;
}

// [SECTION] World

kv::ResourceDescriptor KVPWorld::GetResourceDescriptor(const KVPWorldParameters& parameters) {
    return {LayOutWorld(parameters).size, 128};
}

// The block must have the size and alignment GetResourceDescriptor gives for the same parameters.
// Null comes back for a block without memory or when the grid, the simulation or the generator
// cannot be set up. The world starts without assemblies, all slots clear, holding only its own
// static body. SetWorkspace supplies the scratch memory separately.
KVPWorld* KVPWorld::Initialize(const kv::Resource& resource, const KVPWorldParameters& p) {
    u8* base = static_cast<u8*>(resource.GetMemoryResource());
    if (base == nullptr) {
        return nullptr;
    }
    const WorldLayout l = LayOutWorld(p);
    auto* world = new (base) KVPWorld();
    world->m_maxPart = p.maxPart;
    world->m_maxPair = p.maxPair;
    world->m_maxAssembly = p.maxAssembly;
    world->m_maxJoint = p.maxJoint;
    world->m_maxDrive = p.maxDrive;
    world->m_lengthScale = p.lengthScale;
    // This is the slack ComputeBBoxForPart adds to a moving part's stored box, so that small
    // movements need no new broad-phase work.
    world->m_persistencePadding = 0.05f * p.lengthScale;
    world->m_maxDepth = 100;
    world->m_active = kNone;

    world->m_partBBox = new (base + l.boxes) AABBox[p.maxPart];
    world->m_spatialMap =
        Grid::Initialize(kv::Resource(base + l.grid), p.maxAssembly, kGridX, kGridY, kGridZ, p.extent);
    world->m_simulation =
        kv::physics::Simulation::Initialize(kv::Resource(base + l.simulation), BodyPoolSize(p), p.maxJoint, p.maxDrive);
    world->m_contactGenerator = kv::physics::ContactGenerator::Initialize(
        kv::Resource(base + l.generator), p.maxPair, p.maxQueryStackDepth, p.maxQueryResults, p.contactCachingMode);
    if (world->m_spatialMap == nullptr || world->m_simulation == nullptr || world->m_contactGenerator == nullptr) {
        return nullptr;
    }
    world->m_contactGenerator->m_stasis = world->m_simulation;
    world->m_contactGenerator->m_minPadding = 0.01f * p.lengthScale;

    world->m_jointPairs = PairSet::Initialize(kv::Resource(base + l.jointPairs), p.maxPart, p.maxJoint);
    world->m_overlapPairs = PairSet::Initialize(kv::Resource(base + l.overlapPairs), p.maxPart, p.maxTemporaryPairs);
    world->m_drivePairs = PairSet::Initialize(kv::Resource(base + l.drivePairs), p.maxPart, p.maxDrive);

    world->m_assembly = reinterpret_cast<Assembly**>(base + l.assemblies);
    world->m_part = reinterpret_cast<Part**>(base + l.parts);
    world->m_partToAssemblyIndex = reinterpret_cast<u32*>(base + l.partToAssembly);
    world->m_nextIndex = reinterpret_cast<u32*>(base + l.nextIndex);
    world->m_partTypes = base + l.partTypes;
    for (u32 i = 0; i < p.maxAssembly; ++i) {
        world->m_assembly[i] = nullptr;
    }
    for (u32 i = 0; i < p.maxPart; ++i) {
        world->m_part[i] = nullptr;
        world->m_partToAssemblyIndex[i] = kNone;
        world->m_nextIndex[i] = kNone;
        world->m_partTypes[i] = 0;
    }
    // The pointer runs on from the assembly arrays into the part arrays, in the same order and
    // amount as LayOutWorld reserved. Attach only points an array at its words, so each one is
    // cleared before use.
    u32* words = reinterpret_cast<u32*>(base + l.bits);
    for (KVPBitArray* bits : {&world->m_assemblyAlloc, &world->m_assemblyHasBBox, &world->m_assemblyDirty}) {
        bits->Attach(words, p.maxAssembly);
        bits->ResetAll();
        words += KVPBitArray::Words(p.maxAssembly);
    }
    for (KVPBitArray* bits : {&world->m_alloc, &world->m_hasBBox, &world->m_isStatic, &world->m_dirty,
                              &world->m_needFreeze, &world->m_done, &world->m_needThaw, &world->m_seen}) {
        bits->Attach(words, p.maxPart);
        bits->ResetAll();
        words += KVPBitArray::Words(p.maxPart);
    }

    world->m_contactCallbackDispatcher =
        KVPContactCallbackDispatcher::Initialize(kv::Resource(base + l.dispatcher), p.maxPart, p.maxPair);
    world->m_contactCallbackDispatcher->m_world = world;
    world->m_contactCache = KVPContactCache::Initialize(kv::Resource(base + l.cache), p.maxContact);
    world->m_contactCreator =
        kv::physics::ContactCreator::Initialize(kv::Resource(base + l.creator), world->m_simulation,
                                                world->m_contactCallbackDispatcher, world->m_contactCache, p.maxPart);
    world->m_totalActions = p.maxPart;
    world->m_actions = reinterpret_cast<Action**>(base + l.actions);
    for (u32 i = 0; i < world->m_totalActions; ++i) {
        world->m_actions[i] = nullptr;
    }
    world->m_worldRigidBody = world->m_simulation->AddRigidBody(kv::math::fpu::GetMatrix44Affine_Identity(), nullptr,
                                                                kv::physics::STATIC_BODY);
    world->m_simulation->m_SpyFlag = kv::physics::SPY_CONTACTS;
    return world;
}

// No memory is freed here: the block came from the caller of Initialize and stays with it. The
// simulation pointer is null afterwards, so no step or insertion may follow.
bool KVPWorld::Release() {
    for (PairSet* set : {m_jointPairs, m_overlapPairs, m_drivePairs}) {
        if (set != nullptr) {
            set->Release();
        }
    }
    if (m_contactGenerator != nullptr) {
        m_contactGenerator->Release();
    }
    m_simulation = nullptr;
    m_contactGenerator = nullptr;
    m_assembly = nullptr;
    m_part = nullptr;
    return true;
}

// Needs an initialized world, since the simulation and the generator are used without a check. The
// limits come from the workspace, not the world, because they must match the memory behind it. A
// null workspace sets the simulation's limits to zero.
void KVPWorld::SetWorkspace(KVPWorldWorkspace* workspace) {
    m_worldWorkspace = workspace;
    if (workspace != nullptr) {
        m_simulation->SetWorkspace(kv::Resource(workspace->m_simulationWorkspace), workspace->m_maxJoint,
                                   workspace->m_maxDrive, workspace->m_maxContact);
        m_contactGenerator->SetWorkspace(kv::Resource(workspace->m_contactGeneratorWorkspace));
    } else {
        m_simulation->SetWorkspace(kv::Resource(), 0, 0, 0);
    }
}

// [SECTION] Membership

bool KVPWorld::ContainsAssembly(const Assembly& assembly) const {
    // RemoveAssembly leaves the old index in the assembly, and another assembly may have taken
    // that slot since. Only a slot that points back at this very object proves membership.
    const u32 i = assembly.m_worldIndex;
    return i < m_maxAssembly && m_assembly[i] == &assembly && m_assemblyAlloc.Get(i);
}

bool KVPWorld::ContainsPart(const Part& part) const {
    const u32 i = part.m_worldIndex;
    return i < m_maxPart && m_part[i] == &part && m_alloc.Get(i);
}

Assembly* KVPWorld::GetAssemblyOfPart(u32 index) const {
    // The assembly index of a part is not cleared on removal, so the allocation bit has to be
    // tested before it is read.
    if (index >= m_maxPart || !m_alloc.Get(index)) {
        return nullptr;
    }
    const u32 a = m_partToAssemblyIndex[index];
    return a < m_maxAssembly ? m_assembly[a] : nullptr;
}

bool KVPWorld::InsertAssembly(Assembly& assembly, BodyState state) {
    // All capacity checks come before the first change, and AddToSimulation before any slot is
    // taken, so a refusal leaves the world's tables untouched. Inserting an assembly that is
    // already in this world is refused too.
    const u32 index = m_assemblyAlloc.FirstClear();
    if (index == KVPBitArray::kNone || m_alloc.CountClear() < assembly.m_numParts ||
        ContainsAssembly(assembly)) {
        return false;
    }
    // A simulation that cannot take every body leaves the assembly out of the world altogether, so no
    // step ever meets a part without a body.
    if (!assembly.AddToSimulation(m_simulation, state)) {
        return false;
    }
    assembly.m_worldIndex = index;
    m_assemblyAlloc.Set(index);
    m_assemblyHasBBox.Reset(index);
    m_assembly[index] = &assembly;
    ++m_assemblyCount;
    // The free slots were counted above, so each search finds one, though an assembly's slots need
    // not be adjacent. The body's tag is set to the slot because QuerySimulationToSetFlags and
    // DispatchContactCallbacks find the part through it. The dirty bit makes the next WorldUpdate
    // compute a box, and clearing the box bit keeps the slot's previous box from being used.
    for (u32 k = 0; k < assembly.m_numParts; ++k) {
        Part& part = assembly.m_partList[k];
        const u32 i = m_alloc.FirstClear();
        m_alloc.Set(i);
        ++m_partCount;
        m_part[i] = &part;
        part.m_worldIndex = i;
        m_dirty.Set(i);
        m_hasBBox.Reset(i);
        part.m_body->SetTag(i);
        m_partToAssemblyIndex[i] = index;
        m_isStatic.Assign(i, StateOf(part.m_body) == kv::physics::STATIC_BODY);
    }
    // Joints and drives are linked by slot index, so this has to follow the loop that gives the
    // parts their slots. ActiveSetClosure follows these links to wake what is attached to a moving
    // part.
    for (u32 j = 0; j < assembly.m_numJoints; ++j) {
        const kv::physics::JointedPair& pair = assembly.m_jointList[j];
        m_jointPairs->LinkParts(pair.m_parent->m_worldIndex, pair.m_child->m_worldIndex, 0);
        ++m_jointCount;
    }
    for (u32 d = 0; d < assembly.m_numDrives; ++d) {
        const kv::physics::DrivenPair& pair = assembly.m_driveList[d];
        m_drivePairs->LinkParts(pair.m_parent->m_worldIndex, pair.m_child->m_worldIndex, 0);
        ++m_driveCount;
    }
    return true;
}

// Undoes InsertAssembly from the outside in: links first, then recorded contacts, then bodies, and
// the slots last, because the earlier steps still look parts up by slot. An assembly that is not
// in this world is ignored.
void KVPWorld::RemoveAssembly(Assembly& assembly) {
    if (!ContainsAssembly(assembly)) {
        return;
    }
    const u32 index = assembly.m_worldIndex;
    for (u32 k = 0; k < assembly.m_numParts; ++k) {
        m_dirty.Reset(assembly.m_partList[k].m_worldIndex);
    }
    for (u32 k = 0; k < assembly.m_numParts; ++k) {
        const u32 i = assembly.m_partList[k].m_worldIndex;
        m_overlapPairs->UnlinkPart(i);
        m_jointCount -= m_jointPairs->UnlinkPart(i);
        m_driveCount -= m_drivePairs->UnlinkPart(i);
    }
    for (u32 k = 0; k < assembly.m_numParts; ++k) {
        m_contactCallbackDispatcher->RemoveContactsForPart(assembly.m_partList[k]);
    }
    assembly.RemoveFromSimulation(m_simulation);
    // An assembly is filed in the grid exactly while its box bit is set, so one that never got a
    // box must not be taken out of a cell.
    if (m_assemblyHasBBox.Get(index)) {
        m_spatialMap->RemovedEntryFromCell(static_cast<u16>(index));
        m_assemblyHasBBox.Reset(index);
    }
    for (u32 k = 0; k < assembly.m_numParts; ++k) {
        const u32 i = assembly.m_partList[k].m_worldIndex;
        m_alloc.Reset(i);
        m_hasBBox.Reset(i);
        m_part[i] = nullptr;
    }
    m_assemblyAlloc.Reset(index);
    m_assembly[index] = nullptr;
    --m_assemblyCount;
    m_partCount -= assembly.m_numParts;
}

void KVPWorld::SetAssemblyStatic(Assembly& assembly, u32 isStatic) {
    for (u32 k = 0; k < assembly.m_numParts; ++k) {
        ChangePartStatic(assembly.m_partList[k].m_worldIndex, isStatic);
    }
}

// The part gets a new body in the wanted state instead of having its old one changed, so a body
// pointer held elsewhere is stale afterwards. Nothing happens when the static bit already matches.
// A part released from static becomes active unless its own flags call for static or keyframed.
void KVPWorld::ChangePartStatic(u32 i, u32 isStatic) {
    if (i >= m_maxPart || !m_alloc.Get(i) || m_part[i]->m_body == nullptr) {
        return;
    }
    const bool wanted = isStatic != 0;
    if (m_isStatic.Get(i) == wanted) {
        return;
    }
    m_isStatic.Assign(i, wanted);
    Part& part = *m_part[i];
    const bool spied = (part.m_body->GetStateWord() & kv::physics::SPY_BODY) != 0;
    // The pose is saved before the old body goes, since the new body is placed from it.
    part.m_partTM = part.GetTransform();
    m_simulation->RemoveRigidBody(part.m_body);
    BodyState state = kv::physics::STATIC_BODY;
    if (!wanted) {
        state = kv::physics::ACTIVE_BODY;
        if ((part.m_internalFlags & Part::kStaticPart) != 0) {
            state = kv::physics::STATIC_BODY;
        } else if ((part.m_internalFlags & Part::kKeyframedPart) != 0) {
            state = kv::physics::KEYFRAMED_BODY;
        }
    }
    // m_inverseBodyLTM leads from body to part, so its inverse times the part's pose gives the
    // body's pose. Without that matrix the two frames coincide.
    const Matrix44Affine bodyTM =
        part.m_inverseBodyLTM != nullptr
            ? kv::math::fpu::Mult(kv::math::fpu::InverseOfMatrixWithOrthonormal3x3(*part.m_inverseBodyLTM), part.m_partTM)
            : part.m_partTM;
    RigidBody* body = m_simulation->AddRigidBody(bodyTM, part.m_inertia, state);
    if (body == nullptr) {
        // A part without mass properties cannot move: it stays static rather than losing its body.
        body = m_simulation->AddRigidBody(bodyTM, nullptr, kv::physics::STATIC_BODY);
        m_isStatic.Set(i);
    }
    part.m_body = body;
    body->SetTag(i);
    const u32 word = body->GetStateWord() & kv::physics::STATE_FILTER;
    // Only the state bits and the old body's spy flag go into the new word.
    body->SetStateWord(spied ? (word | kv::physics::SPY_BODY) : word);
}

void KVPWorld::SetPartDirty(Part& part, u32 dirty) {
    if (!ContainsPart(part)) {
        return;
    }
    const u32 i = part.m_worldIndex;
    if (dirty != 0) {
        m_dirty.Set(i);
        // Without a valid box, ComputeBBoxForPart cannot take its shortcut for small movements and
        // must store a fresh one. Marking a part clean leaves its box as it is.
        m_hasBBox.Reset(i);
    } else {
        m_dirty.Reset(i);
    }
}

void KVPWorld::SetAssemblyDirty(Assembly& assembly, u32 dirty) {
    for (u32 k = 0; k < assembly.m_numParts; ++k) {
        SetPartDirty(assembly.m_partList[k], dirty);
    }
}

bool KVPWorld::InsertDrive(kv::physics::DrivenPair& pair) {
    // Both parts must be in this world: the bodies for the drive and the slots for the link come
    // from them. When the simulation has no drive to give, nothing is linked or counted.
    if (!ContainsPart(*pair.m_parent) || !ContainsPart(*pair.m_child)) {
        return false;
    }
    pair.m_drive = m_simulation->AddDrive(pair.m_parent->m_body, pair.m_child->m_body, &pair.m_frames, &pair.m_dynamics);
    if (pair.m_drive == nullptr) {
        return false;
    }
    m_drivePairs->LinkParts(pair.m_parent->m_worldIndex, pair.m_child->m_worldIndex, 0);
    ++m_driveCount;
    return true;
}

void KVPWorld::RemoveDrive(kv::physics::DrivenPair& pair) {
    // The pointer is cleared at the end, so a second call for the same pair changes nothing.
    if (pair.m_drive == nullptr) {
        return;
    }
    m_drivePairs->UnlinkParts(pair.m_parent->m_worldIndex, pair.m_child->m_worldIndex);
    m_simulation->RemoveDrive(pair.m_drive);
    pair.m_drive = nullptr;
    --m_driveCount;
}

// [SECTION] Broad phase

bool KVPWorld::ComputeBBoxForPart(Part& part, u32 i) {
    // Answers whether the stored box changed, which decides if the part's links are rebuilt. A
    // part without a volume or box reports a change only when it loses one. A static part gets its
    // exact box and always reports a change.
    const Matrix44Affine transform = part.GetTransform();
    AABBox box;
    if (part.m_volume == nullptr || part.m_volume->GetBBox(&transform, 0, box) == 0) {
        const bool had = m_hasBBox.Get(i);
        m_hasBBox.Reset(i);
        return had;
    }
    if (m_isStatic.Get(i)) {
        m_partBBox[i] = box;
        m_hasBBox.Set(i);
        return true;
    }
    const AABBox padded = Grown(box, m_contactGenerator->ComputePaddingForPart(&part));
    // The stored box has extra slack, so a part may drift inside it for free. At length scale 1
    // the slack is 0.05: a padded face at 1.00 is stored at 1.05, moving to 1.03 changes nothing,
    // and moving to 1.06 stores 1.11.
    if (m_hasBBox.Get(i) && BoxInside(padded, m_partBBox[i])) {
        return false;
    }
    m_partBBox[i] = Grown(padded, m_persistencePadding);
    m_hasBBox.Set(i);
    return true;
}

// Joins the boxes of those parts that have one and sets the assembly's box bit to match. When no
// part has a box the result is false and the output box is not written.
bool KVPWorld::ComputeBBoxForAssembly(u32 index, AABBox& box) {
    const Assembly* assembly = m_assembly[index];
    bool any = false;
    for (u32 k = 0; k < assembly->m_numParts; ++k) {
        const u32 i = assembly->m_partList[k].m_worldIndex;
        if (!m_hasBBox.Get(i)) {
            continue;
        }
        if (!any) {
            box = m_partBBox[i];
            any = true;
        } else {
            box.m_min = kv::math::fpu::Min(box.m_min, m_partBBox[i].m_min);
            box.m_max = kv::math::fpu::Max(box.m_max, m_partBBox[i].m_max);
        }
    }
    m_assemblyHasBBox.Assign(index, any);
    return any;
}

void KVPWorld::ComputeBBoxForAssemblyAndUpdateInOctree(u32 index) {
    // The old bit must be read first, because ComputeBBoxForAssembly overwrites it. Old and new
    // together tell whether to move, remove or add the grid entry; an entry whose cell stays the
    // same only gets its new box.
    const bool had = m_assemblyHasBBox.Get(index);
    AABBox box;
    const bool has = ComputeBBoxForAssembly(index, box);
    const u16 entry = static_cast<u16>(index);
    if (had) {
        if (has) {
            m_spatialMap->m_bboxes[index] = box;
            const u32 cell = m_spatialMap->GetCellIndex(box);
            if (cell != m_spatialMap->m_entries[index].GetCellIndex()) {
                m_spatialMap->RemovedEntryFromCell(entry);
                m_spatialMap->AddEntryToCell(entry, cell);
            }
        } else {
            m_spatialMap->RemovedEntryFromCell(entry);
        }
    } else if (has) {
        m_spatialMap->m_bboxes[index] = box;
        m_spatialMap->AddEntryToCell(entry, m_spatialMap->GetCellIndex(box));
    }
}

// Links the parts of one assembly with parts of those nearby whose boxes overlap, and returns the
// number of links made. A part that is not dirty kept its links from before, so a pair is linked
// only when at least one side is dirty.
u32 KVPWorld::BuildAssemblyOverlaps(u32 i, const AABBox& box) {
    u32 made = 0;
    const Assembly& a = *m_assembly[i];
    const auto visit = [&](u32 j) {
        if (!m_assemblyAlloc.Get(j) || !m_assemblyHasBBox.Get(j) || !m_spatialMap->m_bboxes[j].Overlaps(box)) {
            return;
        }
        // Assemblies are handled in rising order, so a lower dirty one has already linked this
        // pair. With 2 and 5 dirty, the pass for 2 links both and the pass for 5 skips 2; if 2 is
        // clean, the pass for 5 must do it.
        if (j < i && m_assemblyDirty.Get(j)) {
            return;
        }
        const Assembly& b = *m_assembly[j];
        if (!KVPCollisionFlagFilter::isCollisionEnabled(a, b)) {
            return;
        }
        // Taking l below k visits each pair of own parts once and never a part with itself. The
        // filter test above applies here as well, so an assembly whose filter refuses itself has
        // no contacts among its own parts.
        if (j == i) {
            for (u32 k = 1; k < a.m_numParts; ++k) {
                const u32 pk = a.m_partList[k].m_worldIndex;
                if (!m_hasBBox.Get(pk)) {
                    continue;
                }
                for (u32 l = 0; l < k; ++l) {
                    const u32 pl = a.m_partList[l].m_worldIndex;
                    if (!m_dirty.Get(pk) && !m_dirty.Get(pl)) {
                        continue;
                    }
                    if (a.m_cullingTable != nullptr && a.m_cullingTable->GetBit(k, l)) {
                        continue;
                    }
                    // The 1 marks the link as new; ActiveSetClosure hands it to the generator with
                    // the pair and then sets it to 0.
                    if (m_hasBBox.Get(pl) && m_partBBox[pk].Overlaps(m_partBBox[pl]) &&
                        m_overlapPairs->LinkParts(pk, pl, 1) != PairSet::kNone) {
                        ++made;
                    }
                }
            }
            return;
        }
        for (u32 k = 0; k < a.m_numParts; ++k) {
            const u32 pk = a.m_partList[k].m_worldIndex;
            if (!m_hasBBox.Get(pk)) {
                continue;
            }
            for (u32 l = 0; l < b.m_numParts; ++l) {
                const u32 pl = b.m_partList[l].m_worldIndex;
                if ((m_dirty.Get(pk) || m_dirty.Get(pl)) && m_hasBBox.Get(pl) &&
                    m_partBBox[pk].Overlaps(m_partBBox[pl]) && m_overlapPairs->LinkParts(pk, pl, 1) != PairSet::kNone) {
                    ++made;
                }
            }
        }
    };
    const auto walkCell = [&](u32 cell) {
        for (u16 e = m_spatialMap->m_cells[cell].m_entry; e != Grid::kEnd; e = m_spatialMap->m_entries[e].m_next) {
            visit(e);
        }
    };
    // Cell 0 holds the big and the outside boxes; a filed box reaches at most one cell past its own.
    walkCell(0);
    s32 x0, y0, z0, x1, y1, z1;
    m_spatialMap->GetCellIndices(box.m_min, x0, y0, z0);
    m_spatialMap->GetCellIndices(box.m_max, x1, y1, z1);
    Grid::GridIterator it;
    // The walk starts one cell lower because a box filed there can reach into this one. A box
    // spanning cells 10 to 11 on an axis looks at 9 to 11.
    m_spatialMap->InitializeGridIterator(it, x0 - 1, x1, y0 - 1, y1, z0 - 1, z1);
    u32 cell = 0;
    while (it.Next(*m_spatialMap, cell)) {
        walkCell(cell);
    }
    return made;
}

// [SECTION] The step

void KVPWorld::WorldUpdate() {
    // Each pass feeds the next. Awake bodies mark their parts dirty, part boxes come before the
    // assembly boxes joined from them, and overlaps need both. The closure walks the finished
    // links to fill the generator's pair list and settles who wakes or sleeps, and the last call
    // carries that out.
    QuerySimulationToSetFlags();
    RecomputeBBoxesForDirtyParts();
    RecomputeBBoxesForDirtyAssemblies();
    FreezeItemsOutOfTheWorld();
    ForceCapsulesUpright();
    RecomputeOverlapsForDirty();
    ActiveSetClosure(m_maxDepth, m_maxPair, m_maxPart, m_active);
    ActivateAndFreezeAsNeeded(true, true);
}

// The pair list must be current, so WorldUpdate comes first. Actions run before any contact is
// made, so what they do to bodies is in place for the collision queries.
void KVPWorld::StepCollisionUpdate() {
    ActionCallbackInfo info;
    info.world = this;
    for (u32 k = 0; k < m_totalActions; ++k) {
        if (m_actions[k] != nullptr) {
            m_actions[k]->Run(info);
        }
    }
    UpdateCollision();
    m_contactCallbackDispatcher->EndOfStep();
}

// The callbacks read what the solve reported, so they come after it. Static bodies move last, and
// their dirty bits are picked up by the next WorldUpdate.
void KVPWorld::StepSimulationUpdate() {
    m_simulation->SimulationUpdate(m_simulation->m_TimeStep);
    DispatchContactCallbacks();
    MoveStaticBodiesWithVelocity();
}

void KVPWorld::QuerySimulationToSetFlags() {
    m_needFreeze.ResetAll();
    m_seen.ResetAll();
    m_active = kNone;
    const RigidBody* anchor = m_simulation->m_ActiveRB_Anchor;
    const u32 anchorSlot = m_simulation->GetBodySlotIndex(anchor);
    // The active bodies form a ring that starts and ends at the anchor. The next index is read
    // before the body is looked at, so a skipped body does not stop the walk.
    for (u32 slot = anchor->GetNextIndex(); slot != anchorSlot;) {
        const RigidBody* body = m_simulation->GetBodySlot(slot);
        slot = body->GetNextIndex();
        const u32 i = body->GetTag();
        // A body is used only when its tag leads to a live slot whose part owns this very body.
        if (i >= m_maxPart || !m_alloc.Get(i) || m_part[i]->m_body != body) {
            continue;
        }
        m_dirty.Set(i);
        // A body below the cooldown limit is a starting point for ActiveSetClosure. One that
        // reached the limit is only a candidate for sleep: the closure withdraws it when an awake
        // body leads to it.
        if (body->mCooldown < m_simulation->m_CoolDown) {
            PushNext(m_active, i);
            m_seen.Set(i);
        } else {
            m_needFreeze.Set(i);
        }
    }
}

void KVPWorld::RecomputeBBoxesForDirtyParts() {
    m_assemblyDirty.ResetAll();
    // After this loop a dirty bit means that the box changed, not just that the part may have
    // moved. Those parts lose all overlap links, which RecomputeOverlapsForDirty builds again; the
    // others are clean and keep theirs. Clearing the current bit does not disturb the walk, which
    // continues at i + 1.
    for (u32 i = m_dirty.NextSet(0); i != KVPBitArray::kNone; i = m_dirty.NextSet(i + 1)) {
        if (!m_alloc.Get(i)) {
            m_dirty.Reset(i);
            continue;
        }
        if (ComputeBBoxForPart(*m_part[i], i)) {
            m_overlapPairs->UnlinkPart(i);
            m_assemblyDirty.Set(m_partToAssemblyIndex[i]);
        } else {
            m_dirty.Reset(i);
        }
    }
}

void KVPWorld::RecomputeBBoxesForDirtyAssemblies() {
    for (u32 a = m_assemblyDirty.NextSet(0); a != KVPBitArray::kNone; a = m_assemblyDirty.NextSet(a + 1)) {
        ComputeBBoxForAssemblyAndUpdateInOctree(a);
    }
}

void KVPWorld::FreezeItemsOutOfTheWorld() {
    for (u32 a = m_assemblyDirty.NextSet(0); a != KVPBitArray::kNone; a = m_assemblyDirty.NextSet(a + 1)) {
        // The whole box has to be under the limit, so the top is tested. Written this way round, a
        // height that is not a number does not freeze anything. Only the first part's body is put
        // to sleep.
        if (!m_assemblyHasBBox.Get(a) || !(m_spatialMap->m_bboxes[a].m_max.y < kFreezeBelowY)) {
            continue;
        }
        // The simulation puts only a moving body to sleep; a static, keyframed or sleeping one stays as it is.
        if (RigidBody* body = m_assembly[a]->m_partList[0].m_body; body != nullptr) {
            m_simulation->FreezeRigidBody(body);
        }
    }
}

void KVPWorld::ForceCapsulesUpright() {
    for (u32 a = m_assemblyAlloc.NextSet(0); a != KVPBitArray::kNone; a = m_assemblyAlloc.NextSet(a + 1)) {
        Part& part = m_assembly[a]->m_partList[0];
        if (part.m_volume == nullptr || part.m_volume->GetType() != kv::collision::VOLUMETYPECAPSULE) {
            continue;
        }
        Matrix44Affine m = part.GetTransform();
        // These four terms are the lean between the y axis and the other two. Setting them to zero
        // leaves only a turn about y. A capsule with even one term at or over the tolerance is
        // really tipping and is left alone.
        float* terms[4] = {&m.xAxis.y, &m.yAxis.x, &m.yAxis.z, &m.zAxis.y};
        bool near = true;
        for (float* t : terms) {
            near = near && std::fabs(*t) < kUprightTolerance;
        }
        if (!near) {
            continue;
        }
        for (float* t : terms) {
            *t = 0.0f;
        }
        if (part.m_body != nullptr) {
            const Matrix44Affine body =
                part.m_inverseBodyLTM != nullptr
                    ? kv::math::fpu::Mult(kv::math::fpu::InverseOfMatrixWithOrthonormal3x3(*part.m_inverseBodyLTM), m)
                    : m;
            // Body and part pose are written together, converted as in ChangePartStatic, so that
            // they do not drift apart.
            part.m_body->SetTransform(body);
        }
        part.m_partTM = m;
    }
}

void KVPWorld::RecomputeOverlapsForDirty() {
    // The rising order matters, since BuildAssemblyOverlaps relies on it to skip pairs already
    // linked. The part bits are cleared only after the loop because each pass also reads the bits
    // of the other assembly's parts.
    for (u32 a = m_assemblyDirty.NextSet(0); a != KVPBitArray::kNone; a = m_assemblyDirty.NextSet(a + 1)) {
        if (m_assemblyAlloc.Get(a) && m_assemblyHasBBox.Get(a)) {
            BuildAssemblyOverlaps(a, m_spatialMap->m_bboxes[a]);
        }
    }
    m_dirty.ResetAll();
}

// Spreads out from the awake parts layer by layer and hands each overlap it crosses to the
// generator. If awake 3 touches static 7 and sleeping 5, layer 0 gives the pairs 3-7 and 3-5, and
// layer 1 holds 5 alone, marked for waking. Running into a limit ends the walk with the pairs
// found so far, and candidates for sleep not yet reached stay candidates.
void KVPWorld::ActiveSetClosure(u32 maxDepth, u32 maxPairs, u32 maxParts, u32 head) {
    m_done.ResetAll();
    m_needThaw.ResetAll();
    m_contactGenerator->ResetPairList();
    u32 layer = head;
    u32 parts = 0;
    u32 pairs = 0;
    for (u32 depth = 0; depth <= maxDepth && layer != kNone; ++depth) {
        u32 next = kNone;
        for (u32 i = layer; i != kNone; i = m_nextIndex[i]) {
            // The part limit does not cut the first layer, so every awake part gets its turn
            // unless the pairs run out.
            if (++parts > maxParts && depth != 0) {
                return;
            }
            m_done.Set(i);
            if (depth != 0) {
                if (m_needFreeze.Get(i)) {
                    m_needFreeze.Reset(i);
                } else {
                    m_needThaw.Set(i);
                }
            }
            // The layer's links are read before the next layer is pushed through the same table.
            const u32 after = m_nextIndex[i];
            for (u32 link = m_overlapPairs->m_linkLists[i]; link != PairSet::kNone;
                 link = m_overlapPairs->m_links[link].next) {
                const u32 j = m_overlapPairs->m_links[link ^ 1u].partIndex;
                // A finished part has already offered all its links, so the pair with it is in the
                // list.
                if (m_done.Get(j)) {
                    continue;
                }
                if (++pairs > maxPairs) {
                    return;
                }
                // The two ends of a pair are neighbouring links: 6 and 7 belong to pair 3, link ^
                // 1 is the other end, and the flags are kept on the even one. The lower slot
                // always goes first, so a pair keeps its order whichever side is reached first.
                const u32 pair = link >> 1;
                u32& flags = m_overlapPairs->m_links[pair << 1].flags;
                const u32 lo = i < j ? i : j;
                const u32 hi = i < j ? j : i;
                if (!m_contactGenerator->AddPair(m_part[lo], m_part[hi], pair, flags)) {
                    return;
                }
                flags = 0;
                // A static part gets its pair but passes nothing on, or everything resting on the
                // same ground would wake together. m_seen keeps a part from being pushed twice,
                // which would overwrite its m_nextIndex link in a list still in use.
                if (!m_isStatic.Get(j) && !m_seen.Get(j)) {
                    m_seen.Set(j);
                    PushNext(next, j);
                }
            }
            // Joints and drives only carry the waking further; they add no collision pair.
            for (PairSet* set : {m_jointPairs, m_drivePairs}) {
                for (u32 link = set->m_linkLists[i]; link != PairSet::kNone; link = set->m_links[link].next) {
                    const u32 j = set->m_links[link ^ 1u].partIndex;
                    if (!m_done.Get(j) && !m_isStatic.Get(j) && !m_seen.Get(j)) {
                        m_seen.Set(j);
                        PushNext(next, j);
                    }
                }
            }
            m_nextIndex[i] = after;
        }
        layer = next;
    }
}

void KVPWorld::ActivateAndFreezeAsNeeded(bool freezeCharacters, bool freezeOthers) {
    for (u32 i = m_needThaw.NextSet(0); i != KVPBitArray::kNone; i = m_needThaw.NextSet(i + 1)) {
        RigidBody* body = m_alloc.Get(i) ? m_part[i]->m_body : nullptr;
        // Only a sleeping body wakes; a keyframed one is never made to move.
        if (body != nullptr && StateOf(body) == kv::physics::FROZEN_BODY) {
            // The body starts from rest, so no speed from before its sleep comes back.
            body->SetLinearVelocity({});
            body->SetAngularVelocity({});
            m_simulation->ActivateRigidBody(body);
        }
    }
    for (u32 i = m_needFreeze.NextSet(0); i != KVPBitArray::kNone; i = m_needFreeze.NextSet(i + 1)) {
        if (!m_alloc.Get(i)) {
            continue;
        }
        // Bit 0 of the user flags chooses which of the two switches applies. A part whose switch
        // is off stays awake and keeps its bit.
        const bool character = (m_part[i]->m_userFlags & 1u) != 0;
        if ((character && freezeCharacters) || (!character && freezeOthers)) {
            if (RigidBody* body = m_part[i]->m_body; body != nullptr) {
                m_simulation->FreezeRigidBody(body);
            }
            m_needFreeze.Reset(i);
        }
    }
}

void KVPWorld::UpdateCollision() {
    // Both counts restart, so the solve and the callbacks see only this step's contacts.
    m_simulation->m_CT_Count = 0;
    m_simulation->m_CS_Count = 0;
    m_contactCallbackDispatcher->ResetContactCount();
    kv::physics::ContactGenerator& generator = *m_contactGenerator;
    // Nothing below changes a body's velocity, force or state until the solve.
    generator.MarkStep(kv::physics::gDefaultSimulationTimeStep);
    for (u32 k = 0; k < generator.m_paircount; ++k) {
        const kv::physics::Pair& pair = generator.m_pairs[k];
        generator.PairAggregatesCollisionQuery(pair);
        // Every result: against scenery each triangle under a body gives one, and a body over a seam
        // held by one triangle's points alone rocks and creeps.
        for (u32 r = 0; r < generator.m_numIntersections; ++r) {
            const kv::collision::PrimitivePairIntersectResult& result = generator.Results()[r];
            // CreateContacts expects the normal to point from A to B, the opposite of the query's.
            // The results are used up here, before the next pair's query replaces them.
            m_contactCreator->CreateContacts(-result.normal, result.pointsOn1, result.pointsOn2, result.numPoints, pair, 0, 0);
        }
    }
}

void KVPWorld::DispatchContactCallbacks() {
    const RigidBody* lastA = nullptr;
    const RigidBody* lastB = nullptr;
    for (u32 s = 0; s < m_simulation->m_CS_Count; ++s) {
        const kv::physics::ContactSpy& spy = m_simulation->m_CS_Stack[s];
        // A contact that did not push is not reported, and the negated test also drops a force
        // that is not a number.
        if (!(kv::math::fpu::MagnitudeSquared(spy.mNormalForce) > 0.0f)) {
            continue;
        }
        // A pair with several points gets one call, but only neighbours are compared: spies for
        // 1-2, 1-2, 3-2 and 1-2 give three calls.
        if (spy.mBodyA == lastA && spy.mBodyB == lastB) {
            continue;
        }
        lastA = spy.mBodyA;
        lastB = spy.mBodyB;
        const u32 k = spy.mTag;
        // A contact made while the cache was full still takes part in the solve, but it has no
        // points to report.
        if (k == KVPContactCache::kFull || k >= m_contactCache->m_numContacts || spy.mBodyA == nullptr ||
            spy.mBodyB == nullptr) {
            continue;
        }
        Part* partA = GetPart(spy.mBodyA->GetTag());
        Part* partB = GetPart(spy.mBodyB->GetTag());
        // An earlier callback in this loop may have removed a part or given it a new body; the spy
        // then no longer speaks for that part.
        if (partA == nullptr || partB == nullptr || partA->m_body != spy.mBodyA || partB->m_body != spy.mBodyB) {
            continue;
        }
        m_contactCallbackDispatcher->SendCallbackImmediate(m_contactCache->m_normals[k], m_contactCache->m_p1[k],
                                                           m_contactCache->m_p2[k], partA, partB,
                                                           m_contactCache->m_volumeTag1s[k],
                                                           m_contactCache->m_volumeTag2s[k]);
    }
}

// Carries static bodies along by the velocity set on them, such as for moving scenery. One without
// velocity is skipped and stays clean, which keeps resting scenery out of the broad-phase work.
void KVPWorld::MoveStaticBodiesWithVelocity() {
    const float dt = m_simulation->m_TimeStep;
    for (u32 i = m_alloc.NextSet(0); i != KVPBitArray::kNone; i = m_alloc.NextSet(i + 1)) {
        if (!m_isStatic.Get(i) || m_part[i]->m_body == nullptr) {
            continue;
        }
        RigidBody* body = m_part[i]->m_body;
        const Vector3 v = body->GetLinearVelocity() * dt;
        const Vector3 w = body->GetAngularVelocity() * dt;
        if (v == Vector3() && w == Vector3()) {
            continue;
        }
        const Vector3 position = body->GetPosition() + v;
        const Quaternion q = body->mQuat.GetQuaternion();
        const Vector3 qv{q.x, q.y, q.z};
        // q + 0.5 (w, 0) q
        const Vector3 dv = (w * q.w + kv::math::fpu::Cross(w, qv)) * 0.5f;
        const float dw = -kv::math::fpu::Dot(w, qv) * 0.5f;
        // This is a first-order step, so the length grows a little and is brought back to 1. A
        // turn of 0.1 about y from the identity gives (0, 0.05, 0, 1), of length 1.00125, and
        // after the division an angle of about 0.0999.
        Quaternion next{q.x + dv.x, q.y + dv.y, q.z + dv.z, q.w + dw};
        const float length = std::sqrt(next.x * next.x + next.y * next.y + next.z * next.z + next.w * next.w);
        next = {next.x / length, next.y / length, next.z / length, next.w / length};
        body->SetTransform(next, position);
        // The body has moved, so its stored box is out of date until the next WorldUpdate.
        m_dirty.Set(i);
    }
}
