#pragma once
// The physics manager and its world. The simulation is not built yet: opening creates the manager with
// the world size, and the world holds no bodies, so no ray finds anything; the simulation keeps the
// gravity the games set.
#include "Common/Singleton.h"
#include "Maths/cVector.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "platform/types.h"

class Hybrid;

class KVPSimulation {
public:
    void SetGravity(f32 x, f32 y, f32 z) { m_Gravity = cVector(x, y, z, 0.0f); }
    const cVector& GetGravity() const { return m_Gravity; }

private:
    cVector m_Gravity = cVector(0.0f, -9.8f, 0.0f, 0.0f);  // metres per second squared
};

class KVPWorld {
public:
    KVPSimulation& Simulation() { return m_Simulation; }

private:
    KVPSimulation m_Simulation;
};

class KVPhysicsManager : public KVS::CEventHandler, public BasicSingleton<KVPhysicsManager> {
public:
    explicit KVPhysicsManager(f32 worldSize) : m_WorldSize(worldSize) {}
    void HandleEvents(KVS::CMsg&) override {}

    f32 GetWorldSize() const { return m_WorldSize; }
    // The world opened with the manager.
    KVPWorld* GetWorld() { return &m_World; }

private:
    f32 m_WorldSize;
    KVPWorld m_World;
};

// Sets up the collision volume tables, then creates the manager and its world (world size in metres; the
// game passes 1500).
KVPhysicsManager* KVPhysicsManager_Open(f32 worldSize);

namespace PhysicsHelper {

// group x 65536 + dontCollideGroup x 4096 + dontCollide x 256 + identifier.
u32 GetCollisionFilter(u32 group, s32 identifier, s32 dontCollide, s32 dontCollideGroup);
// 1 + the index of the lowest set bit among bits 0-15, 0 when none is set.
u32 GetDontCollideGroupValue(u32 mask);
// Casts the segment from start to end into the world; on a hit writes the fraction along it and the
// hit normal (and, when asked, the hit tag and entity). The boolean is not read.
bool CastRay(const cVector& start, const cVector& end, const bool& option, u32 filter, f32& fraction, cVector& normal,
             u32* tag, Hybrid** entity);

}  // namespace PhysicsHelper
