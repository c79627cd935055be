#pragma once
// Plugin kind 12: a collision mesh asset put into the physics world as static geometry. Only its
// registration and seed size are here yet; the asset client comes with the physics asset blocks.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class PluginCollisionMesh : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_COLLISION_MESH;
    // Header and the collision mesh identifier (16 bytes).
    static constexpr u32 kSeedSize = 16 + 16;

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginCollisionMeshInfo;
