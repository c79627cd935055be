#pragma once
// The game's entry to rigid-body physics: the physics heap, the one world with its workspace and the
// ray-cast query, stepped once per logic step on the running pre-tick. Rules:
// - Every engine object made after opening lives in the physics heap (it becomes the default allocator).
// - The heap is sized from the host's own world, workspace and query descriptors; opening stops with one
//   message when any of them cannot be made.
// - The step length is the dispatcher's logic step, read once when the world is made.
// - Main thread only.
#include "Common/Singleton.h"
#include "Maths/cVector.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "kv/collision/Volume.h"
#include "kv/core/resource/IResourceAllocator.h"
#include "kv/core/resource/SharedResource.h"
#include "physics/KVPWorld.h"
#include "platform/types.h"

class Hybrid;
class PluginPhysics;

namespace Morwel {
class LocalAllocator;
}
namespace kv::collision {
class VolumeLineQuery;
}

// The engine allocator over the physics heap.
class WrappedAllocator : public kv::IResourceAllocator {
public:
    kv::Resource DoAllocate(const kv::ResourceDescriptor& descriptor, const char* name) override;
    void DoFree(const kv::Resource& resource) override;

    u32 m_BytesInUse = 0;  // usable bytes of the blocks handed out and not yet freed
};

// Consecutive pieces of one buffer its owner supplies; a piece that does not fit is refused (empty
// resource) and nothing is taken.
class BufferAllocator : public kv::IResourceAllocator {
public:
    BufferAllocator(void* buffer, u32 size) : m_ptr(static_cast<u8*>(buffer)), m_availSize(size) {}
    kv::Resource DoAllocate(const kv::ResourceDescriptor& descriptor, const char* name) override;
    void DoFree(const kv::Resource&) override {}

    u8* m_ptr;
    u32 m_availSize;
};

// An entity's body: its volume, and one assembly of one part with its definition, all held in place.
class KVEntity {
public:
    // Holder sizes from the host's own layouts (one part, no joints, no drives) with room to align.
    static constexpr u32 kAssemblyHolderSize =
        kv::SizeAlign(kv::SizeAlign(kv::SizeAlign(sizeof(kv::physics::Assembly), alignof(kv::physics::Part)) +
                                        sizeof(kv::physics::Part),
                                    16),
                      16);
    static constexpr u32 kAssemblyDefinitionHolderSize =
        kv::SizeAlign(kv::SizeAlign(sizeof(kv::physics::AssemblyDefinition), alignof(kv::physics::PartDefinition)) +
                          sizeof(kv::physics::PartDefinition) + 2 * sizeof(u32) + 16,
                      16);

    KVEntity();
    KVEntity(const KVEntity&) = delete;
    KVEntity& operator=(const KVEntity&) = delete;

    // Builds the assembly from the definition (the definition's static flag first); user data null.
    void InitializePart(u32 isStaticBody);
    // Through the world, only when the part has a body.
    void SetStatic(bool isStatic);
    void SetIsCharacter(bool character);
    void SetIsWorld(bool world);

    kv::physics::Assembly* GetAssembly() const { return m_pAssembly; }
    kv::physics::Part* GetPart() const { return m_pAssembly != nullptr ? &m_pAssembly->m_partList[0] : nullptr; }
    kv::physics::AssemblyDefinition* GetDefinition() const { return m_pDefinition; }
    kv::physics::PartDefinition* GetPartDefinition() const { return &m_pDefinition->m_partDef[0]; }

    bool isStatic = false;
    // The owning entity's name, set by its plugin; only diagnostics read it.
    const char* m_ownerName = nullptr;
    kv::collision::Volume m_vol{kv::collision::VOLUMETYPENULL, 0.0f};
    alignas(16) std::byte m_assemblyHolder[kAssemblyHolderSize];
    alignas(16) std::byte m_assemblyDefinitionHolder[kAssemblyDefinitionHolderSize];

private:
    kv::physics::Assembly* m_pAssembly = nullptr;
    kv::physics::AssemblyDefinition* m_pDefinition = nullptr;
};

class KVPhysicsManager : public KVS::CEventHandler, public BasicSingleton<KVPhysicsManager> {
public:
    static constexpr u32 kMaxActivePhysicsPlugins = 60;
    static constexpr u16 kNotListed = 0xFFFF;
    // The physics heap. The console's 0x190000 bytes held its 32-bit world, workspace and ray query; the
    // host's records (8-byte pointers) take about 2.0 MB at the game's parameters, so it is raised to
    // 0x200000 (RequiredHeapBytes says what they take; opening traces both).
    static constexpr u32 kPhysicsHeapSize = 0x200000;

    explicit KVPhysicsManager(f32 worldSize);
    ~KVPhysicsManager() override;

    void HandleEvents(KVS::CMsg& msg) override;
    void RegisterEventListeners();
    void DeregisterEventListeners();

    bool Open(f32 worldSize);
    bool CreateWorld(f32 worldSize);
    void Close() { DestroyWorld(); }
    void DestroyWorld();
    void Simulate();
    void StepWorld(f32 unused);

    f32 GetTimeStep() const { return m_TimeStep; }
    KVPWorld* GetWorld() const { return m_WorldResource.Get(); }
    KVPWorldWorkspace* GetWorkspace() const { return m_WorldWorkspaceResource.Get(); }
    kv::collision::VolumeLineQuery* GetRayCastQuery() const { return m_RayCastQuery; }

    // False when the world refused the assembly (tables or simulation full).
    bool AddEntity(KVEntity* entity);
    void RemoveEntity(KVEntity* entity);
    void AddActivePhysicsPlugin(PluginPhysics* plugin);
    void RemoveActivePhysicsPlugin(PluginPhysics* plugin);
    u16 GetNumActivePhysicsPlugins() const { return m_NumActivePhysicsPlugins; }
    PluginPhysics* GetActivePhysicsPlugin(u32 slot) const { return slot < m_NumActivePhysicsPlugins ? m_ActivePhysicsPlugins[slot] : nullptr; }

    // Character pairs slide without friction.
    static bool ZeroFriction(const kv::physics::Pair& pair);

    // What the world, its workspace and the ray query take of the heap, at the game's parameters.
    static u32 RequiredHeapBytes(f32 worldSize);
    static KVPWorldParameters GameWorldParameters(f32 worldSize);
    static Morwel::LocalAllocator* GetHeap() { return s_pSubheapAllocator; }
    // Steps taken since opening.
    u32 GetStepCount() const { return m_StepCount; }

    // What the world holds now, for the program's report.
    struct Summary {
        u32 bodies = 0, active = 0, frozen = 0, statics = 0;  // the bodies of the world's parts
        u32 contacts = 0;                                    // contacts made by the last step
        u32 plugins = 0, pluginsActive = 0, pluginsFrozen = 0;  // listed physics plugins and their bodies
        u32 collisionMeshes = 0;                                // parts of the world's static scenery
        u32 heapUsed = 0, heapSize = 0;
    };
    Summary Summarise() const;
    // FNV-1a over the bodies of the world's parts in index order: index, state, position, orientation
    // and both velocities, bit for bit. The start value without a world.
    u32 StateHash() const;

    // Tests only (the heap goes with the program otherwise): the manager and the heap destroyed, the
    // default step and allocator back to their start.
    static void ResetForTests();
    // Tests only: the same pointers forgotten, for when the memory under them is rebuilt anyway.
    static void ForgetForTests();

    u32 m_SolverIterations = 10;
    kv::collision::VolumeLineQuery* m_RayCastQuery = nullptr;
    kv::SharedResource<KVPWorld> m_WorldResource;
    kv::SharedResource<KVPWorldWorkspace> m_WorldWorkspaceResource;
    f32 m_TimeStep = 0.0f;
    WrappedAllocator m_Allocator;
    PluginPhysics* m_ActivePhysicsPlugins[kMaxActivePhysicsPlugins] = {};
    u16 m_NumActivePhysicsPlugins = 0;
    bool m_bReportedFullList = false;  // the full list has said so once
    u32 m_StepCount = 0;
    u32 m_CastCount = 0;  // ray and sphere casts made through the shared query

    static Morwel::LocalAllocator* s_pSubheapAllocator;
};

// Sets up the collision volume tables, then creates the manager and its world (world size in metres; the
// game passes 1500). Null when the manager cannot be made.
KVPhysicsManager* KVPhysicsManager_Open(f32 worldSize);

#include "physics/PhysicsHelper.h"
