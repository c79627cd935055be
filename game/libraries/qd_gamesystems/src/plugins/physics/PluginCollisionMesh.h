#pragma once
// Plugin kind 12: a collision mesh asset in the physics world as static geometry for as long as its
// entity exists. The plugin only attaches its asset client and lets go of it again; the client builds
// the static body when the asset arrives and takes it out when the asset goes. Switching the entity off
// leaves the collision in the world.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "physics/KVPhysicsManager.h"
#include "plugins/shared/ResourceIdentifier.h"
#include "Rill/RillAssetManager.h"

namespace kv::collision {
class ClusteredMesh;
}

// Static world geometry from the clustered mesh of a physics asset block (a block of volumes is refused).
class cPluginColMeshAssetClient : public cRillAssetClient {
public:
    void OnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
    void OnUnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
    void SetupPhysics();

    Hybrid* pHybrid = nullptr;
    KVEntity m_pEntity;  // held in place, despite the name
    kv::collision::ClusteredMesh* m_cMesh = nullptr;
    const void* mpHeld = nullptr;  // the block whose shared object this client holds

    // Every collision mesh's surface: friction 0.2 both ways, restitution 0.2.
    static inline kv::physics::Material sMaterial;
};

struct PluginSeedCollisionMesh : HybridPluginSeed {
    ResourceIdentifierBE mCollisionMesh;  // "CollisionMesh": word 0 the asset's name hash, 0 for none
};
static_assert(sizeof(PluginSeedCollisionMesh) == 32 && offsetof(PluginSeedCollisionMesh, mCollisionMesh) == 16);

class PluginCollisionMesh : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_COLLISION_MESH;

    ~PluginCollisionMesh() override;
    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    cPluginColMeshAssetClient mColMeshClient;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginCollisionMeshInfo;
