// The two clients of physics asset blocks: the physics plugin's mesh body and the collision-mesh
// plugin's static geometry.
#include <new>

#include "Common/PlatformTrace.h"
#include "kv/collision/Aggregate.h"
#include "kv/collision/ClusteredMesh.h"
#include "kv/collision/PrimitiveVolumes.h"
#include "plugins/physics/PhysicsAssetBlocks.h"
#include "plugins/physics/PluginCollisionMesh.h"
#include "plugins/physics/PluginPhysics.h"

namespace {

// Aggregate and box volumes are built in place inside the entity's m_vol, so neither may be larger
// than a plain Volume.
static_assert(sizeof(kv::collision::AggregateVolume) == sizeof(kv::collision::Volume) &&
              sizeof(kv::collision::BoxVolume) == sizeof(kv::collision::Volume));

// The collision filter word of every collision mesh: groups 0 and 1, identifier 8.
constexpr u32 kCollisionMeshFilter = 0x30008;

// Builds the aggregate volume over whatever m_vol held and points the part definition at it. The
// volume refers to the aggregate, so the aggregate has to outlive the body. The callers do this
// before they set up the part.
void BuildAggregateVolume(KVEntity& entity, kv::collision::Aggregate* aggregate) {
    new (&entity.m_vol) kv::collision::AggregateVolume(aggregate);
    entity.GetPartDefinition()->m_volume = &entity.m_vol;
}

// The compare is exact and needs all three axes to have no extent: a box from (1,2,3) to (1,2,3)
// is empty, a flat one from (0,0,0) to (1,0,1) is not.
bool IsEmpty(const kv::collision::AABBox& box) {
    return box.m_min.x == box.m_max.x && box.m_min.y == box.m_max.y && box.m_min.z == box.m_max.z;
}

}  // namespace

// [SECTION] Physics plugin's client

void cPluginPhysicsAssetClient::OnLoad(void* data, u32 size, const cRillFileIdentifier*) {
    // A second load without an unload between gives up the old block's client first, so the counts
    // in the table stay even.
    if (mpHeld != nullptr) {
        cPhysicsAssetBlocks::Release(mpHeld);
        mpHeld = nullptr;
    }
    m_cMesh = nullptr;
    m_SimpleMappedArrayProps = nullptr;
    const cPhysicsAssetBlocks::Entry* entry = cPhysicsAssetBlocks::Acquire(data, size);
    if (entry == nullptr || m_pOwner == nullptr) {
        return;
    }
    mpHeld = data;
    if (entry->mKind == cPhysicsAssetBlocks::kKindClusteredMesh) {
        m_cMesh = entry->Mesh();
        InitClusteredMesh();
    } else {
        m_SimpleMappedArrayProps = entry->Props();
        InitSimpleMappedArray();
    }
}

// PluginPhysics::SetUpRigidBody asks this for a MESH body: with an object it builds from the
// volume placed here, without one it falls back to a box.
bool cPluginPhysicsAssetClient::IsLoaded() const { return m_cMesh != nullptr || m_SimpleMappedArrayProps != nullptr; }

void cPluginPhysicsAssetClient::InitClusteredMesh() {
    PluginPhysics& owner = *m_pOwner;
    // The old body must leave the world first, because the next line overwrites the volume it is
    // using.
    owner.RemoveRigidBody();
    BuildAggregateVolume(owner.m_Entity, m_cMesh);
    owner.m_Entity.InitializePart(1);
    owner.m_Entity.GetAssembly()->m_groupID = kCollisionMeshFilter;
    owner.SetUpRigidBody();
    owner.m_Entity.SetIsWorld(false);
}

void cPluginPhysicsAssetClient::InitSimpleMappedArray() {
    PluginPhysics& owner = *m_pOwner;
    owner.RemoveRigidBody();
    BuildAggregateVolume(owner.m_Entity, m_SimpleMappedArrayProps);
    if (m_SimpleMappedArrayProps->m_numVolumes == 0) {
        // An array with no volumes gets a small box in its place. It is built at the same address,
        // so the part definition's pointer set by BuildAggregateVolume now reaches the box.
        new (&owner.m_Entity.m_vol) kv::collision::BoxVolume({0.123f, 0.123f, 0.123f}, 0.0f);
    } else if (IsEmpty(m_SimpleMappedArrayProps->m_AABB)) {
        // A box that is a single point says nothing about the volumes inside, so the array is
        // updated before the body is built on it.
        kv::collision::MappedArray::UpdateThis(m_SimpleMappedArrayProps);
    }
    owner.SetUpRigidBody();
}

void cPluginPhysicsAssetClient::OnUnLoad(void*, u32, const cRillFileIdentifier*) {
    // Looked up before anything is released, since the entry and its mark can be gone afterwards.
    const cPhysicsAssetBlocks::Entry* entry = mpHeld != nullptr ? cPhysicsAssetBlocks::Find(mpHeld) : nullptr;
    PluginPhysics* owner = m_pOwner;
    KVPhysicsManager* manager = KVPhysicsManager::GetInstance();
    if (owner != nullptr && entry != nullptr && entry->mForeignMark) {
        if (m_SimpleMappedArrayProps != nullptr) {
            owner->RemoveRigidBody();
        }
    } else if (owner != nullptr) {
        if (owner->m_Attributes.m_Type == MESH) {
            owner->RemoveRigidBody();
        }
        if (manager != nullptr && owner->m_Entity.GetAssembly() != nullptr) {
            manager->RemoveEntity(&owner->m_Entity);
        }
        owner->m_Entity.SetIsWorld(false);
    }
    // The object goes with the block: a body built over it is forgotten, never put back into the world.
    if (owner != nullptr && IsLoaded()) {
        // RemoveRigidBody does nothing if a branch above already took the body out. Clearing
        // m_pEntity is what keeps a later TurnOn from adding the body again.
        owner->RemoveRigidBody();
        owner->m_pEntity = nullptr;
    }
    m_cMesh = nullptr;
    m_SimpleMappedArrayProps = nullptr;
    m_CellId = 0xFFFFFFFF;
    // The release comes last: it may free the very object that the volume points to, so the body
    // has to be out of the world by then.
    if (mpHeld != nullptr) {
        cPhysicsAssetBlocks::Release(mpHeld);
        mpHeld = nullptr;
    }
}

// [SECTION] Collision-mesh plugin's client

void cPluginColMeshAssetClient::OnLoad(void* data, u32 size, const cRillFileIdentifier*) {
    // The whole unload runs here, not just a release, because the old mesh may still stand in the
    // physics world.
    if (mpHeld != nullptr) {
        OnUnLoad(nullptr, 0, nullptr);
    }
    const cPhysicsAssetBlocks::Entry* entry = cPhysicsAssetBlocks::Acquire(data, size);
    if (entry == nullptr) {
        return;
    }
    mpHeld = data;
    // A block of volumes puts nothing into the world, but mpHeld is already set, so the unload
    // still gives back its client.
    if (entry->mKind != cPhysicsAssetBlocks::kKindClusteredMesh) {
        PlatformTrace("cPluginColMeshAssetClient::OnLoad - WARNING the collision mesh asset holds volumes, not a mesh\n");
        return;
    }
    m_cMesh = entry->Mesh();
    SetupPhysics();
}

void cPluginColMeshAssetClient::SetupPhysics() {
    BuildAggregateVolume(m_pEntity, m_cMesh);
    m_pEntity.InitializePart(1);
    kv::physics::Assembly& assembly = *m_pEntity.GetAssembly();
    kv::physics::Part& part = *m_pEntity.GetPart();
    // Bodies of PluginPhysics carry their entity in the part's user data; this static geometry
    // carries null there.
    assembly.m_userData = nullptr;
    part.m_userData = nullptr;
    assembly.m_groupID = kCollisionMeshFilter;
    KVPhysicsManager* manager = KVPhysicsManager::GetInstance();
    KVPWorld* world = manager != nullptr ? manager->GetWorld() : nullptr;
    if (world == nullptr || !world->InsertAssembly(assembly, kv::physics::ACTIVE_BODY)) {
        PlatformTrace("cPluginColMeshAssetClient::SetupPhysics - WARNING the physics world takes no collision mesh\n");
        return;
    }
    m_pEntity.SetIsWorld(true);
    sMaterial.SetFriction(0.2f, 0.2f);
    sMaterial.m_res = 0.2f;
    // The part keeps a pointer to the one shared material, so a change to sMaterial reaches every
    // collision mesh in the world.
    part.m_material = &sMaterial;
    if (part.m_body != nullptr) {
        // The flag is added to the word as it stands, which keeps the body's other state bits.
        part.m_body->SetStateWord(part.m_body->GetStateWord() | kv::physics::SPY_BODY);
    }
    PlatformTrace("cPluginColMeshAssetClient::SetupPhysics - a collision mesh of %u units is in the world\n",
                  m_cMesh->mNumUnits);
}

void cPluginColMeshAssetClient::OnUnLoad(void*, u32, const cRillFileIdentifier*) {
    if (m_cMesh != nullptr) {
        KVPhysicsManager* manager = KVPhysicsManager::GetInstance();
        KVPWorld* world = manager != nullptr ? manager->GetWorld() : nullptr;
        // m_cMesh stays set when the world refused the assembly in SetupPhysics, so membership is
        // checked before the removal.
        if (world != nullptr && m_pEntity.GetAssembly() != nullptr && world->ContainsAssembly(*m_pEntity.GetAssembly())) {
            world->RemoveAssembly(*m_pEntity.GetAssembly());
        }
        m_pEntity.SetIsWorld(false);
        m_cMesh = nullptr;
    }
    if (mpHeld != nullptr) {
        cPhysicsAssetBlocks::Release(mpHeld);
        mpHeld = nullptr;
    }
}
