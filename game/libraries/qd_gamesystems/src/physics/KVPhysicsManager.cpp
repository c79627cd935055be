#include "physics/KVPhysicsManager.h"

#include "framework/core/MemoryHandler/NewOperators.h"
#include "kv/collision/Volume.h"

// The collision volume tables come first: no volume may be built before them.
KVPhysicsManager* KVPhysicsManager_Open(f32 worldSize) {
    kv::collision::InitializeVTables();
    return new ("KVPhysicsManager_Open") KVPhysicsManager(worldSize);
}

namespace PhysicsHelper {

u32 GetCollisionFilter(u32 group, s32 identifier, s32 dontCollide, s32 dontCollideGroup) {
    return group * 65536u + static_cast<u32>(dontCollideGroup) * 4096u + static_cast<u32>(dontCollide) * 256u +
           static_cast<u32>(identifier);
}

u32 GetDontCollideGroupValue(u32 mask) {
    for (u32 bit = 0; bit < 16; ++bit) {
        if ((mask & (1u << bit)) != 0) {
            return bit + 1;
        }
    }
    return 0;
}

// The world holds no bodies yet.
bool CastRay(const cVector&, const cVector&, const bool&, u32, f32&, cVector&, u32*, Hybrid**) { return false; }

}  // namespace PhysicsHelper
