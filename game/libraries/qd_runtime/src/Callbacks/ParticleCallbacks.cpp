/*
 * Answers a particle's collision query with one ray cast, leaving hitPoint unwritten on a miss.
 */
#include "Callbacks/ParticleCallbacks.h"

#include "physics/KVPhysicsManager.h"

bool ParticleEffectsCollideCallback(void*, const cVector& from, const cVector& to, cVector& hitPoint, cVector& hitNormal) {
    const u32 filter = PhysicsHelper::GetCollisionFilter(3, 0, 0, static_cast<s32>(PhysicsHelper::GetDontCollideGroupValue(4)));
    const bool option = true;
    f32 t = 0.0f;
    if (!PhysicsHelper::CastRay(from, to, option, filter, t, hitNormal, nullptr, nullptr)) {
        return false;
    }
    // With from.x 2, to.x 6 and t 0.25, hitPoint.x becomes 2 + 0.25 x 4 = 3.
    hitPoint = cVector(from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), from.z + t * (to.z - from.z), 0.0f);
    return true;
}
