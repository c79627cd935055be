#pragma once
// A physics world in host memory, set up as the physics manager sets the game's one (gravity, step,
// cool-down, persistence padding) but with capacities and cool-down of the test's choosing, stepped as
// the manager steps it. The physics tests, the tower benchmark and its probe share it.
#include <cstring>
#include <memory>
#include <new>

#include "kv/collision/Volume.h"
#include "physics/KVPWorld.h"
#include "testing/physics_scene.h"

namespace Testing::Physics {

struct Block {
    explicit Block(u32 size) : bytes(new (std::align_val_t{128}) unsigned char[size]) { std::memset(bytes.get(), 0xCD, size); }
    struct Free {
        void operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t{128}); }
    };
    std::unique_ptr<unsigned char[], Free> bytes;
};

inline KVPWorldParameters SmallParameters(u32 parts = 16, u32 pairs = 64, u32 contacts = 256) {
    KVPWorldParameters p(parts, parts, pairs, contacts, 0, 5.0f, 7, 0, pairs);
    p.maxDrive = 8;
    p.maxQueryResults = 50;
    p.maxQueryStackDepth = 1;
    p.contactCachingMode = kv::physics::ContactGenerator::CACHING_CONTACTS;
    p.extent = kv::collision::AABBox({-750, -750, -750}, {750, 750, 750});
    return p;
}

// Room for a block tower of up to 63 bodies and every contact between them (the tower benchmarks).
inline KVPWorldParameters TowerParameters() {
    KVPWorldParameters p = SmallParameters(64, 700, 1500);
    p.maxDrive = 64;
    return p;
}

class TestWorld {
public:
    explicit TestWorld(const KVPWorldParameters& p, float dt = 1.0f / 25.0f, u32 coolDown = 0xFFFF) {
        kv::collision::InitializeVTables();
        m_world = std::make_unique<Block>(KVPWorld::GetResourceDescriptor(p).GetMemoryResourceDescriptor().GetSize());
        m_workspace =
            std::make_unique<Block>(KVPWorldWorkspace::GetResourceDescriptor(p).GetMemoryResourceDescriptor().GetSize());
        world = KVPWorld::Initialize(kv::Resource(m_world->bytes.get()), p);
        workspace = KVPWorldWorkspace::Initialize(kv::Resource(m_workspace->bytes.get()), p);
        world->SetWorkspace(workspace);
        kv::physics::Simulation* sim = world->Simulation();
        sim->m_Gravity = {0.0f, -9.8f, 0.0f};
        world->m_persistencePadding = 0.25f;
        kv::physics::gDefaultSimulationTimeStep = dt;
        sim->m_TimeStep = dt;
        sim->m_Frequency = 1.0f / dt;
        sim->m_MinEnergy = 0.01f / (dt * dt);
        sim->m_CoolDown = coolDown;
    }

    void Step() {
        world->ContactCache()->Clear();
        world->Simulation()->m_MaxIteration = 10;
        world->Simulation()->m_MaxPenetrationIteration = 10;
        world->WorldUpdate();
        world->StepCollisionUpdate();
        world->StepSimulationUpdate();
    }
    void Steps(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            Step();
        }
    }
    // Every body of the scene into the world, static or active.
    void Insert(Testing::PhysicsScene& scene) {
        scene.ForEach([this](Testing::PhysicsScene::Body& body) {
            world->InsertAssembly(*body.assembly, kv::physics::ACTIVE_BODY);
        });
        scene.SetVelocities();
    }

    KVPWorld* world = nullptr;
    KVPWorldWorkspace* workspace = nullptr;

private:
    std::unique_ptr<Block> m_world, m_workspace;
};

}  // namespace Testing::Physics
