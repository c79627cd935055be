/*
 * Ties an asset client to the life of an entity: Init turns the seed's name hash into a file
 * identifier and adds the client to the asset manager, and DeInit or the destructor removes it.
 * The client's mpAsset tells whether there is anything to remove.
 */
#include "plugins/physics/PluginCollisionMesh.h"

#include <cstddef>

#include "plugins/physics/PluginPhysics.h"

namespace {

constexpr HybridAttributeEntry kPluginCollisionMeshMetaTags[] = {
    {16, 0, offsetof(PluginSeedCollisionMesh, mCollisionMesh), 0, "CollisionMesh"},
    {},
};
constexpr HybridAttributeTable kPluginCollisionMeshAttributeTable(kPluginCollisionMeshMetaTags);

}  // namespace

constinit HybridPluginInfo gPluginCollisionMeshInfo("PluginCollisionMesh", &PluginCollisionMesh::mBaseID,
                                                    PluginCollisionMesh::kKind, sizeof(PluginCollisionMesh),
                                                    sizeof(PluginSeedCollisionMesh), &kPluginCollisionMeshAttributeTable,
                                                    nullptr);

// Inside a destructor this call reaches this class's own DeInit, so an entity destroyed without an
// explicit DeInit still lets go of its asset.
PluginCollisionMesh::~PluginCollisionMesh() { DeInit(); }

void PluginCollisionMesh::Init(HybridPluginSeed* seed) {
    mColMeshClient.pHybrid = mpHybrid;
    const u32 hash = static_cast<const PluginSeedCollisionMesh*>(seed)->mCollisionMesh.Get().m_Data[0];
    if (hash == 0) {
        // A null asset is what makes DeInit skip the removal of a client that was never added.
        mColMeshClient.mpAsset = nullptr;
        return;
    }
    cRillFileIdentifier id;
    id.SetFileName(nullptr, hash, PluginPhysics::kAssetTypeName);
    gRillAssetManager.AssetClientAdd(&mColMeshClient, &id);
}

void PluginCollisionMesh::DeInit() {
    if (mColMeshClient.mpAsset != nullptr) {
        gRillAssetManager.AssetClientRemove(&mColMeshClient);
    }
}
