/*
 * Runs the rigid-body world out of one fixed heap. Opening makes that heap the engine's default
 * allocator, then builds the world, its workspace and the ray query in turn; if one fails, those
 * before it are released. Each pre-tick message then advances the world by one step, with a step
 * length fixed at creation. Entities and plugins are added and removed through the manager, and
 * the summary and state hash only read. The heap pointer, the query's resource and the previous
 * default allocator are statics outside the instance, so closing and reopening must keep them in
 * agreement.
 */
#include "physics/KVPhysicsManager.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <initializer_list>
#include <new>

#include "Allocator/TagValuePair.h"
#include "Common/PlatformTrace.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrids/Characters.h"
#include "kv/collision/PrimitivePairIntersect.h"
#include "kv/collision/VolumeQueries.h"
#include "kv/core/debug/Manager.h"
#include "kv/core/resource/ResourceAllocatorRegistry.h"
#include "vantrel/GeneralAllocator.h"
#include "plugins/physics/PluginPhysics.h"

using kv::physics::Vector3;

// Outlives the manager: the destructor leaves the heap standing and the next manager takes it
// over. Only ResetForTests deletes it.
Morwel::LocalAllocator* KVPhysicsManager::s_pSubheapAllocator = nullptr;

namespace {

// Used both for the heap estimate and for making the query, so the two agree.
constexpr u32 kRayQueryStack = 100;
constexpr u32 kRayQueryResults = 100;
// 0.04 s, taken when the dispatcher gives no usable rate.
constexpr f32 kFallbackStep = 1.0f / 25.0f;
// What the heap's own bookkeeping and alignment take besides the three blocks.
constexpr u32 kHeapMargin = 0x10000;

// The manager keeps the ray query as a bare pointer; this is the record DestroyWorld needs to free
// its memory.
kv::Resource RayQueryResource;
// The default allocator before the manager put its heap in its place, put back when the manager goes.
kv::IResourceAllocator* PreviousDefaultAllocator = nullptr;

bool IgnoreAssert(const char*, const char*, const char*, int, const char*, va_list, unsigned) { return false; }

// An upper bound for one block wherever it lands: 1000 bytes aligned to 16 count as 1016, though
// the padding is at most 15.
u32 DescriptorBytes(const kv::ResourceDescriptor& d) {
    const kv::BaseResourceDescriptor& m = d.GetMemoryResourceDescriptor();
    return m.GetSize() + m.GetAlignment();
}

}  // namespace

// [SECTION] Allocators

kv::Resource WrappedAllocator::DoAllocate(const kv::ResourceDescriptor& descriptor, const char*) {
    kv::Resource resource;
    Morwel::LocalAllocator* heap = KVPhysicsManager::s_pSubheapAllocator;
    const kv::BaseResourceDescriptor& main = descriptor.GetMemoryResourceDescriptor();
    // No heap, a size of zero and a failed allocation all look the same to the caller: an empty
    // resource.
    if (heap == nullptr || main.GetSize() == 0) {
        return resource;
    }
    // Requests below 16 are raised to 16; larger alignments are kept.
    const u32 alignment = main.GetAlignment() > 16 ? main.GetAlignment() : 16;
    resource.m_baseResources[0] = heap->Alloc(main.GetSize(), "KVP::", 0, alignment, 0);
    if (resource.m_baseResources[0] != nullptr && heap->GetGeneralAllocator() != nullptr) {
        // Counts the usable size, which can be more than was asked for. DoFree subtracts the same
        // measure, so the total comes back to where it was.
        m_BytesInUse += heap->GetGeneralAllocator()->GetUsableSize(resource.m_baseResources[0]);
    }
    return resource;
}

void WrappedAllocator::DoFree(const kv::Resource& resource) {
    Morwel::LocalAllocator* heap = KVPhysicsManager::s_pSubheapAllocator;
    void* block = resource.GetMemoryResource();
    // Blocks that do not belong to this heap are ignored, and so is any free once the heap pointer
    // is null.
    if (heap != nullptr && block != nullptr && heap->IsPartOfCore(block)) {
        if (heap->GetGeneralAllocator() != nullptr) {
            // The size has to be read before the block is freed. The subtraction stops at zero,
            // since the unsigned count would otherwise wrap.
            const u32 size = heap->GetGeneralAllocator()->GetUsableSize(block);
            m_BytesInUse = size < m_BytesInUse ? m_BytesInUse - size : 0;
        }
        heap->Free(block, 0);
    }
}

kv::Resource BufferAllocator::DoAllocate(const kv::ResourceDescriptor& descriptor, const char*) {
    kv::Resource resource;
    const kv::BaseResourceDescriptor& main = descriptor.GetMemoryResourceDescriptor();
    u8* at = static_cast<u8*>(kv::MemAlign(m_ptr, main.GetAlignment()));
    // Padding counts towards the need, and the sum is 64-bit so a huge size can't wrap. From
    // 0x1004, 32 bytes aligned to 16 start at 0x1010 and need 12 + 32 = 44; the next piece starts
    // from 0x1030.
    const u64 needed = static_cast<u64>(at - m_ptr) + main.GetSize();
    // A piece that does not fit the buffer is refused rather than written past its end.
    if (m_ptr == nullptr || needed > m_availSize) {
        return resource;
    }
    resource.m_baseResources[0] = at;
    m_ptr = at + main.GetSize();
    m_availSize -= static_cast<u32>(needed);
    return resource;
}

// [SECTION] Body holder

KVEntity::KVEntity() {
    static_assert(kAssemblyHolderSize % 16 == 0 && kAssemblyDefinitionHolderSize % 16 == 0);
    // Only the definition is built here. The assembly waits for InitializePart, and until then
    // GetAssembly and GetPart return null.
    m_pDefinition = kv::physics::AssemblyDefinition::Initialize(kv::Resource(m_assemblyDefinitionHolder), 1, 0, 0);
}

// The static flag is set first because the assembly is initialised from the definition. User data
// must be null until an owner is set: ZeroFriction casts whatever is there to a Hybrid and only
// skips null.
void KVEntity::InitializePart(u32 isStaticBody) {
    m_pDefinition->m_partDef[0].m_isStaticBody = isStaticBody;
    m_pAssembly = kv::physics::Assembly::Initialize(kv::Resource(m_assemblyHolder), m_pDefinition);
    m_pAssembly->m_userData = nullptr;
    m_pAssembly->m_partList[0].m_userData = nullptr;
}

void KVEntity::SetStatic(bool value) {
    kv::physics::Part* part = GetPart();
    KVPhysicsManager* manager = KVPhysicsManager::GetInstance();
    // Without a part, a body or a world the request is dropped, not remembered for later.
    if (part == nullptr || part->m_body == nullptr || manager == nullptr || manager->GetWorld() == nullptr) {
        return;
    }
    manager->GetWorld()->SetAssemblyStatic(*m_pAssembly, value ? 1u : 0u);
}

void KVEntity::SetIsCharacter(bool character) {
    if (kv::physics::Part* part = GetPart()) {
        // Bit 0 of the user flags; the other bits are kept.
        part->m_userFlags = static_cast<u16>(character ? (part->m_userFlags | 1u) : (part->m_userFlags & ~1u));
    }
}

void KVEntity::SetIsWorld(bool world) {
    if (kv::physics::Part* part = GetPart()) {
        // Bit 1 of the user flags, which Summarise counts as collision meshes.
        part->m_userFlags = static_cast<u16>(world ? (part->m_userFlags | 2u) : (part->m_userFlags & ~2u));
    }
}

// [SECTION] Manager

KVPWorldParameters KVPhysicsManager::GameWorldParameters(f32 worldSize) {
    // RequiredHeapBytes and CreateWorld both start from these values, so a change here moves the
    // estimate and the real allocations together.
    KVPWorldParameters p(60, 60, 700, 1500, 0, 5.0f, 7, 10240, 4000);
    p.maxDrive = 64;
    p.maxQueryResults = 50;
    p.maxQueryStackDepth = 1;
    p.scratchPadSize = 0;
    p.maxTemporaryPairs = 700;
    p.contactCachingMode = kv::physics::ContactGenerator::CACHING_CONTACTS;
    // The world is a cube centred on the origin: a size of 1500 reaches from -750 to 750 on each
    // axis.
    const f32 s = 0.5f * worldSize;
    p.extent = kv::collision::AABBox(Vector3(-s, -s, -s), Vector3(s, s, s));
    return p;
}

// An estimate for the trace only; the heap is made with kPhysicsHeapSize whatever this returns.
// Two reference-count records are counted, one each for the shared world and workspace.
u32 KVPhysicsManager::RequiredHeapBytes(f32 worldSize) {
    const KVPWorldParameters p = GameWorldParameters(worldSize);
    const u32 record = sizeof(kv::SharedResourceRefCountImpl<KVPWorld>) + 16;
    return DescriptorBytes(KVPWorld::GetResourceDescriptor(p)) + DescriptorBytes(KVPWorldWorkspace::GetResourceDescriptor(p)) +
           DescriptorBytes(kv::collision::VolumeLineQuery::GetResourceDescriptor(kRayQueryStack, kRayQueryResults)) +
           2 * record + kHeapMargin;
}

KVPhysicsManager::KVPhysicsManager(f32 worldSize) {
    ++KVS::CEventHandler::refCountEventHandlersCreated;
    kv::core::debug::SetDebugPrintAssertFunction(&IgnoreAssert);
    // The heap must exist before Open, because WrappedAllocator hands out nothing without one. A
    // heap left by an earlier manager is defragmented and used again.
    if (s_pSubheapAllocator == nullptr) {
        PlatformTrace("KVPhysicsManager: physics heap %u bytes (world, workspace and ray query need %u)\n",
                      kPhysicsHeapSize, RequiredHeapBytes(worldSize));
        s_pSubheapAllocator = new ("LocalAllocator::KVPhysics") Morwel::LocalAllocator(
            kPhysicsHeapSize, "KVPhysicsHeap", 0, 16, 0, -1, Morwel::GlobalAllocator::GetSingleton());
    } else {
        s_pSubheapAllocator->DefragFreeSpace();
    }
    RegisterEventListeners();
    // The result is not passed on, so a manager can exist without a world; the methods that use
    // the world test GetWorld for null first.
    Open(worldSize);
}

KVPhysicsManager::~KVPhysicsManager() {
    // Listeners go first, so no tick message can ask for a step while the world is being taken
    // down.
    DeregisterEventListeners();
    Close();
    --KVS::CEventHandler::refCountEventHandlersCreated;
    // The default allocator is put back only if it is still this manager's; one installed by
    // others since then stays.
    if (kv::ResourceAllocatorRegistry::sDefault == &m_Allocator) {
        kv::ResourceAllocatorRegistry::SetDefaultAllocator(PreviousDefaultAllocator);
    }
}

void KVPhysicsManager::RegisterEventListeners() {
    LinkMsg(KVS::iMsgRunningPreTick, nullptr, 0x8000);
    LinkMsg(KVS::iMsgRunningPostTick, nullptr, 0);
}

void KVPhysicsManager::DeregisterEventListeners() {
    UnLinkMsg(KVS::iMsgRunningPreTick);
    UnLinkMsg(KVS::iMsgRunningPostTick);
}

void KVPhysicsManager::HandleEvents(KVS::CMsg& msg) {
    // One pre-tick message makes one step; other messages have no effect here.
    if (KVS::iMsgRunningPreTick == msg.Id) {
        Simulate();
    }
}

bool KVPhysicsManager::Open(f32 worldSize) {
    kv::IResourceAllocator* previous = kv::ResourceAllocatorRegistry::GetDefaultAllocator();
    // On a second Open the default is already m_Allocator. Recording that would make the
    // destructor restore an allocator that is about to go.
    if (previous != &m_Allocator) {
        PreviousDefaultAllocator = previous;
    }
    kv::ResourceAllocatorRegistry::SetDefaultAllocator(&m_Allocator);
    return CreateWorld(worldSize);
}

bool KVPhysicsManager::CreateWorld(f32 worldSize) {
    const KVPWorldParameters p = GameWorldParameters(worldSize);
    // Open has just made this the physics heap's allocator. DestroyWorld frees the query through
    // m_Allocator, so the query must come from there.
    kv::IResourceAllocator& allocator = *kv::ResourceAllocatorRegistry::GetDefaultAllocator();
    const u32 worldBytes = KVPWorld::GetResourceDescriptor(p).GetMemoryResourceDescriptor().GetSize();
    const u32 workspaceBytes = KVPWorldWorkspace::GetResourceDescriptor(p).GetMemoryResourceDescriptor().GetSize();
    const u32 queryBytes = kv::collision::VolumeLineQuery::GetResourceDescriptor(kRayQueryStack, kRayQueryResults)
                               .GetMemoryResourceDescriptor()
                               .GetSize();
    PlatformTrace("KVPhysicsManager: world %u bytes, workspace %u bytes, ray query %u bytes, extent +-%.0f\n",
                  worldBytes, workspaceBytes, queryBytes, static_cast<double>(0.5f * worldSize));

    m_WorldResource = kv::SharedResource<KVPWorld>(kv::Creator<KVPWorld>(allocator).New(p));
    if (!m_WorldResource) {
        PlatformTrace("KVPhysicsManager: ERROR the physics heap cannot hold the world (%u bytes)\n", worldBytes);
        return false;
    }
    m_WorldWorkspaceResource = kv::SharedResource<KVPWorldWorkspace>(kv::Creator<KVPWorldWorkspace>(allocator).New(p));
    if (!m_WorldWorkspaceResource) {
        PlatformTrace("KVPhysicsManager: ERROR the physics heap cannot hold the workspace (%u bytes)\n", workspaceBytes);
        // Each failure releases what was made before it, so the manager is left with no world
        // rather than part of one.
        m_WorldResource = kv::SharedResource<KVPWorld>();
        return false;
    }
    const kv::AllocatedResource<kv::collision::VolumeLineQuery> query =
        kv::Creator<kv::collision::VolumeLineQuery>(allocator).New(kRayQueryStack, kRayQueryResults);
    if (query.m_ptr == nullptr) {
        PlatformTrace("KVPhysicsManager: ERROR the physics heap cannot hold the ray query (%u bytes)\n", queryBytes);
        m_WorldWorkspaceResource = kv::SharedResource<KVPWorldWorkspace>();
        m_WorldResource = kv::SharedResource<KVPWorld>();
        return false;
    }
    // Set only once all three pieces exist, so a failed creation does not touch the pointer or its
    // resource.
    m_RayCastQuery = query.m_ptr;
    RayQueryResource = query.m_resource;

    KVPWorld* world = m_WorldResource.Get();
    world->SetWorkspace(m_WorldWorkspaceResource.Get());
    kv::physics::Simulation* simulation = world->Simulation();
    simulation->m_Gravity = Vector3(0.0f, -9.8f, 0.0f);
    world->m_persistencePadding = 0.25f;
    // The step length is read once; a later change of the dispatcher's rate leaves the world alone.
    f32 dt = Morwel::Clocks::Dispatcher::GetSimRate();
    // The negated comparison catches NaN as well as zero and negative rates, and isfinite catches
    // infinity. dt is a divisor below.
    if (!(dt > 0.0f) || !std::isfinite(dt)) {
        dt = kFallbackStep;
    }
    // The same step goes to the manager, the engine's global default and the simulation, and these
    // must agree. At 0.04 s the frequency is 25 and the minimum energy 0.01 / 0.0016 = 6.25.
    m_TimeStep = dt;
    kv::physics::gDefaultSimulationTimeStep = dt;
    simulation->m_TimeStep = dt;
    simulation->m_Frequency = 1.0f / dt;
    simulation->m_MinEnergy = 0.01f / (dt * dt);
    simulation->m_CoolDown = 0xFFFF;
    kv::collision::SetTriangleFaceNormalTolerance(0.997f);
    PlatformTrace("KVPhysicsManager: world created, step %.4f s, %u bodies, %u contacts\n", static_cast<double>(dt),
                  simulation->m_RF_Max, p.maxContact);
    return true;
}

// Also right after a failed creation or a second call: the handles are then already empty and the
// null query pointer skips the free.
void KVPhysicsManager::DestroyWorld() {
    m_WorldWorkspaceResource = kv::SharedResource<KVPWorldWorkspace>();
    m_WorldResource = kv::SharedResource<KVPWorld>();
    if (m_RayCastQuery != nullptr) {
        // Freed through m_Allocator itself rather than the current default, which may have changed
        // since.
        m_Allocator.DoFree(RayQueryResource);
        RayQueryResource = kv::Resource();
        m_RayCastQuery = nullptr;
    }
}

// StepWorld ignores the value passed; the step used is the one CreateWorld stored in the
// simulation.
void KVPhysicsManager::Simulate() { StepWorld(Morwel::Clocks::Dispatcher::GetSimRate() * 1.0f); }

// The order matters: the contact cache is emptied before the collision update runs, and the
// simulation update comes last. Without a world nothing happens and the step isn't counted.
void KVPhysicsManager::StepWorld(f32) {
    KVPWorld* world = GetWorld();
    if (world == nullptr) {
        return;
    }
    world->ContactCache()->Clear();
    // Copied on every step, so a change to m_SolverIterations takes effect at the next one.
    world->Simulation()->m_MaxIteration = m_SolverIterations;
    world->Simulation()->m_MaxPenetrationIteration = m_SolverIterations;
    world->WorldUpdate();
    world->StepCollisionUpdate();
    world->StepSimulationUpdate();
    ++m_StepCount;
}

// Makes two passes, one over the listed plugins and one over the world's allocated parts. Without
// a world only the heap figures are filled in.
KVPhysicsManager::Summary KVPhysicsManager::Summarise() const {
    Summary summary;
    summary.heapSize = kPhysicsHeapSize;
    summary.heapUsed = m_Allocator.m_BytesInUse;
    const KVPWorld* world = GetWorld();
    if (world == nullptr) {
        return summary;
    }
    summary.contacts = world->m_simulation->m_CT_Count;
    summary.plugins = m_NumActivePhysicsPlugins;
    for (u32 slot = 0; slot < m_NumActivePhysicsPlugins; ++slot) {
        const kv::physics::Part* part = m_ActivePhysicsPlugins[slot]->m_pEntity != nullptr
                                            ? m_ActivePhysicsPlugins[slot]->m_pEntity->GetPart()
                                            : nullptr;
        // A listed plugin's entity may have no part or be outside the world; it then counts in
        // plugins but as neither active nor frozen.
        const kv::physics::RigidBody* body = part != nullptr && world->ContainsPart(*part) ? part->m_body : nullptr;
        summary.pluginsActive += body != nullptr && body->GetState() == kv::physics::ACTIVE_BODY ? 1u : 0u;
        summary.pluginsFrozen += body != nullptr && body->GetState() == kv::physics::FROZEN_BODY ? 1u : 0u;
    }
    // Walks the set bits of the allocation map, so free slots of m_part are never read.
    for (u32 i = world->m_alloc.NextSet(0); i != KVPBitArray::kNone; i = world->m_alloc.NextSet(i + 1)) {
        // Counted before the body is looked at, so scenery parts with no body are included.
        summary.collisionMeshes += (world->m_part[i]->m_userFlags & 2u) != 0 ? 1u : 0u;
        const kv::physics::RigidBody* body = world->m_part[i]->m_body;
        if (body == nullptr) {
            continue;
        }
        ++summary.bodies;
        switch (body->GetState()) {
            case kv::physics::ACTIVE_BODY:
                ++summary.active;
                break;
            case kv::physics::FROZEN_BODY:
                ++summary.frozen;
                break;
            case kv::physics::STATIC_BODY:
                ++summary.statics;
                break;
            default:
                // A body in any other state is counted in bodies alone, so the three state counts
                // can add up to less.
                break;
        }
    }
    return summary;
}

u32 KVPhysicsManager::StateHash() const {
    u32 hash = 0x811C9DC5u;
    const auto fold = [&hash](u32 value) {
        for (int byte = 0; byte < 4; ++byte) {
            // Folds the low byte first by shifting, so the result does not depend on the machine's
            // byte order.
            hash = (hash ^ ((value >> (8 * byte)) & 0xFFu)) * 0x01000193u;
        }
    };
    // Takes the exact bits: a change in the last place alters the input, and 0.0 and -0.0 count as
    // different.
    const auto foldFloat = [&fold](float f) { fold(std::bit_cast<u32>(f)); };
    const KVPWorld* world = GetWorld();
    if (world == nullptr) {
        return hash;
    }
    for (u32 i = world->m_alloc.NextSet(0); i != KVPBitArray::kNone; i = world->m_alloc.NextSet(i + 1)) {
        const kv::physics::RigidBody* body = world->m_part[i]->m_body;
        if (body == nullptr) {
            continue;
        }
        // The slot index is part of the hash, so the same bodies in other slots normally give
        // another value. Comparing two runs therefore also compares the order of insertion.
        fold(i);
        fold(body->GetStateWord());
        const kv::physics::Quaternion q = body->mQuat.GetQuaternion();
        for (const Vector3& v : {body->GetPosition(), body->GetLinearVelocity(), body->GetAngularVelocity()}) {
            foldFloat(v.x);
            foldFloat(v.y);
            foldFloat(v.z);
        }
        for (float f : {q.x, q.y, q.z, q.w}) {
            foldFloat(f);
        }
    }
    return hash;
}

// False covers three cases: nothing to insert or no world, an assembly that is already in, and a
// world with no room. Only the last is traced.
bool KVPhysicsManager::AddEntity(KVEntity* entity) {
    KVPWorld* world = GetWorld();
    if (world == nullptr || entity == nullptr || entity->GetAssembly() == nullptr) {
        return false;
    }
    kv::physics::Assembly& assembly = *entity->GetAssembly();
    if (world->InsertAssembly(assembly, kv::physics::ACTIVE_BODY)) {
        return true;
    }
    if (!world->ContainsAssembly(assembly)) {
        // The world never grows, so a body left out would otherwise just be missing: nothing collides
        // with it and no ray finds it.
        const kv::physics::Simulation* simulation = world->Simulation();
        PlatformTrace("KVPhysicsManager::AddEntity - WARNING no room in the physics world for \"%s\" (%u of %u "
                      "assemblies, %u of %u parts, %u of %u bodies in use); it has no body there\n",
                      entity->m_ownerName != nullptr ? entity->m_ownerName : "(unnamed)", world->GetAssemblyCount(),
                      world->GetMaxAssembly(), world->GetPartCount(), world->GetMaxPart(),
                      simulation->m_RF_Max - simulation->m_FreeRB_Count, simulation->m_RF_Max);
    }
    return false;
}

// KVEntity has no destructor that does this, so whoever owns the entity has to call it. Null
// arguments and a missing world are ignored.
void KVPhysicsManager::RemoveEntity(KVEntity* entity) {
    KVPWorld* world = GetWorld();
    if (world != nullptr && entity != nullptr && entity->GetAssembly() != nullptr) {
        world->RemoveAssembly(*entity->GetAssembly());
    }
}

void KVPhysicsManager::AddActivePhysicsPlugin(PluginPhysics* plugin) {
    // The plugin stores its own slot, which doubles as the mark that it is listed; adding it twice
    // changes nothing.
    if (plugin == nullptr || plugin->m_ActivePhysicsPluginIndex != kNotListed) {
        return;
    }
    if (m_NumActivePhysicsPlugins >= kMaxActivePhysicsPlugins) {
        // Reported once per manager. A plugin turned away keeps kNotListed, so removing it later
        // does nothing.
        if (!m_bReportedFullList) {
            m_bReportedFullList = true;
            PlatformTrace("KVPhysicsManager::AddActivePhysicsPlugin - WARNING %u physics plugins are listed; more are not\n",
                          kMaxActivePhysicsPlugins);
        }
        return;
    }
    m_ActivePhysicsPlugins[m_NumActivePhysicsPlugins] = plugin;
    plugin->m_ActivePhysicsPluginIndex = m_NumActivePhysicsPlugins;
    ++m_NumActivePhysicsPlugins;
}

void KVPhysicsManager::RemoveActivePhysicsPlugin(PluginPhysics* plugin) {
    // The stored slot is trusted only if it is in use and really holds this plugin. kNotListed,
    // 0xFFFF, fails the first range check.
    if (plugin == nullptr || plugin->m_ActivePhysicsPluginIndex >= kMaxActivePhysicsPlugins ||
        plugin->m_ActivePhysicsPluginIndex >= m_NumActivePhysicsPlugins ||
        m_ActivePhysicsPlugins[plugin->m_ActivePhysicsPluginIndex] != plugin) {
        return;
    }
    const u16 slot = plugin->m_ActivePhysicsPluginIndex;
    PluginPhysics* last = m_ActivePhysicsPlugins[m_NumActivePhysicsPlugins - 1];
    // The last plugin fills the gap, so the list stays dense but not in order: with five listed,
    // removing slot 1 moves slot 4 there and leaves four.
    m_ActivePhysicsPlugins[slot] = last;
    last->m_ActivePhysicsPluginIndex = slot;
    m_ActivePhysicsPlugins[m_NumActivePhysicsPlugins - 1] = nullptr;
    --m_NumActivePhysicsPlugins;
    // Must come last. When the plugin removed is itself the last one, the lines above have just
    // written its old slot back into it.
    plugin->m_ActivePhysicsPluginIndex = kNotListed;
}

bool KVPhysicsManager::ZeroFriction(const kv::physics::Pair& pair) {
    // One character on either side is enough. The part's user data must be a Hybrid or null.
    for (const kv::physics::Part* part : {pair.m_partA, pair.m_partB}) {
        const Hybrid* owner = part != nullptr ? static_cast<const Hybrid*>(part->m_userData) : nullptr;
        if (owner != nullptr && IsACharacter(owner)) {
            return true;
        }
    }
    return false;
}

void KVPhysicsManager::ResetForTests() {
    // The manager goes before the heap, because its destructor still frees blocks into that heap.
    delete ms_pInstance;
    delete s_pSubheapAllocator;
    ForgetForTests();
}

// Frees nothing; it only drops the pointers. The recorded default allocator is put back if there
// ever was one.
void KVPhysicsManager::ForgetForTests() {
    ms_pInstance = nullptr;
    s_pSubheapAllocator = nullptr;
    RayQueryResource = kv::Resource();
    if (PreviousDefaultAllocator != nullptr) {
        kv::ResourceAllocatorRegistry::SetDefaultAllocator(PreviousDefaultAllocator);
    }
    kv::physics::gDefaultSimulationTimeStep = 1.0f / 60.0f;
}

// The collision volume tables come first: no volume may be built before them.
KVPhysicsManager* KVPhysicsManager_Open(f32 worldSize) {
    kv::collision::InitializeVTables();
    // A manager returned here may still have no world, since the constructor does not report a
    // failed Open; GetWorld tells.
    return new ("KVPhysicsManager_Open") KVPhysicsManager(worldSize);
}
