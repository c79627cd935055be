// After the real boot the engine's rigid-body core works on the program's own allocator: a box part
// assembly goes into a simulation and out again, the debug manager sits on the allocator that
// game-service creation handed it (the engine's default then; the physics heap is the default after
// the physics manager opens), and a simulation stepped on a workspace from that allocator lets a
// dropped box come to rest on a floor.
#include <gtest/gtest.h>

#include <vector>

#include "kv/collision/PrimitiveVolumes.h"
#include "kv/core/debug/Manager.h"
#include "kv/core/resource/Creator.h"
#include "kv/physics/Assembly.h"
#include "kv/physics/MassProperties.h"
#include "kv/physics/SimulationIsland.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "physics/KVPhysicsManager.h"
#include "shell_loop_fixture.h"

namespace {

using namespace kv::physics;

// Adds nothing to the shell fixture but a suite name. Boot() is not run by this class, so each
// test calls it before touching the physics manager.
class PhysicsCoreStartUp : public ShellLoop::ShellLoopTest {};

TEST_F(PhysicsCoreStartUp, TheManagerOpensAWorldAWorkspaceAndARayQuery) {
    Boot();
    KVPhysicsManager* manager = KVPhysicsManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    KVPWorld* world = manager->GetWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_NE(manager->GetWorkspace(), nullptr);
    ASSERT_NE(manager->GetRayCastQuery(), nullptr);
    EXPECT_EQ(world->m_worldWorkspace, manager->GetWorkspace());
    // World size 1500: the grid covers +-750 on every axis.
    EXPECT_EQ(world->m_spatialMap->m_extent.m_min, (kv::math::fpu::Vector3{-750, -750, -750}));
    EXPECT_EQ(world->m_spatialMap->m_extent.m_max, (kv::math::fpu::Vector3{750, 750, 750}));
    EXPECT_EQ(world->m_maxPart, 60u);
    EXPECT_EQ(world->m_maxPair, 700u);
    EXPECT_EQ(world->m_maxDrive, 64u);
    // The same limit has to hold in each place that stores it: 700 pairs in m_maxPair and in the
    // overlap list, 1500 contacts in the cache and in the simulation's m_CT_Max below.
    EXPECT_EQ(world->m_overlapPairs->m_maxPairs, 700u);
    EXPECT_EQ(world->m_contactCache->m_maxContacts, 1500u);
    EXPECT_EQ(world->ContactGenerator()->m_cachingMode, kv::physics::ContactGenerator::CACHING_CONTACTS);
    EXPECT_FLOAT_EQ(world->ContactGenerator()->m_minPadding, 0.05f);
    EXPECT_FLOAT_EQ(world->m_persistencePadding, 0.25f);
    // The logic step, read once, is the world's step everywhere.
    EXPECT_FLOAT_EQ(manager->GetTimeStep(), 1.0f / 25.0f);
    EXPECT_EQ(kv::physics::gDefaultSimulationTimeStep, manager->GetTimeStep());
    const kv::physics::Simulation* sim = world->Simulation();
    EXPECT_EQ(sim->m_TimeStep, manager->GetTimeStep());
    EXPECT_FLOAT_EQ(sim->m_Frequency, 25.0f);
    // The threshold scales with the square of the step rate: 25 * 25 = 625, so 0.01 becomes 6.25.
    // A different logic step changes this number too.
    EXPECT_FLOAT_EQ(sim->m_MinEnergy, 0.01f * 625.0f);
    EXPECT_EQ(sim->m_CoolDown, 0xFFFFu);
    EXPECT_EQ(sim->m_Gravity, (kv::math::fpu::Vector3{0, -9.8f, 0}));
    EXPECT_EQ(sim->m_SpyFlag, kv::physics::SPY_CONTACTS);
    EXPECT_EQ(sim->m_CT_Max, 1500u);
    // The heap holds what the host's records need.
    ASSERT_NE(KVPhysicsManager::GetHeap(), nullptr);
    u32 size = 0, largest = 0;
    KVPhysicsManager::GetHeap()->GrabMemInfo(size, largest);
    EXPECT_EQ(size, KVPhysicsManager::kPhysicsHeapSize);
    // The argument is the world size, the same 1500 that gives the +-750 extent. Enlarging the
    // world or its limits without enlarging kPhysicsHeapSize is meant to fail here.
    EXPECT_LE(KVPhysicsManager::RequiredHeapBytes(1500.0f), KVPhysicsManager::kPhysicsHeapSize);
}

TEST_F(PhysicsCoreStartUp, BoxAssemblyGoesInAndOutOfASimulation) {
    Boot();
    ASSERT_NE(KVPhysicsManager::GetInstance(), nullptr);
    EXPECT_EQ(kv::ResourceAllocatorRegistry::GetDefaultAllocator(), &KVPhysicsManager::GetInstance()->m_Allocator);
    ASSERT_NE(kv::core::debug::Manager::sAllocator, nullptr);
    kv::IResourceAllocator& allocator = *kv::core::debug::Manager::sAllocator;
    // The two allocators must be distinct, so the blocks made below do not come out of the
    // manager's own m_Allocator.
    EXPECT_NE(&allocator, &KVPhysicsManager::GetInstance()->m_Allocator);
    ASSERT_NE(kv::core::debug::Manager::sFormatter, nullptr);

    std::vector<kv::Resource> made;
    // Records the block before handing back the typed pointer, so it is listed for freeing even if
    // the pointer turns out null.
    const auto keep = [&](auto result) {
        made.push_back(result.m_resource);
        return result.Get();
    };
    // The vector holds half extents: the box measures 2 x 1 x 4, which gives the volume of 8
    // expected below.
    kv::collision::BoxVolume* box =
        keep(kv::Creator<kv::collision::BoxVolume>(allocator).New(kv::collision::Vector3{1, 0.5f, 2}, 0.0f));
    ASSERT_NE(box, nullptr);
    AssemblyDefinition* definition = keep(kv::Creator<AssemblyDefinition>(allocator).New(1u, 0u, 0u));
    ASSERT_NE(definition, nullptr);
    definition->m_partDef[0].m_volume = box;
    float volume = 0.0f;
    // The volume must already be set on the part. The 4 is a mass, not a density: the inverse mass
    // comes out as 1/4, where a density of 4 over volume 8 would give 1/32.
    EXPECT_TRUE(ComputeMassProperties(definition->m_partDef[0], 4.0f, 1.0f, &volume));
    EXPECT_FLOAT_EQ(volume, 8.0f);
    EXPECT_FLOAT_EQ(definition->m_partDef[0].m_inertia.mInvMass, 0.25f);

    // The block is sized from this definition and the assembly is then built in place inside it,
    // so Initialize has to be given the same definition.
    const kv::ResourceDescriptor assemblyDescriptor = Assembly::GetResourceDescriptor(*definition);
    const kv::Resource assemblyBlock = allocator.DoAllocate(assemblyDescriptor, "assembly");
    made.push_back(assemblyBlock);
    Assembly* assembly = Assembly::Initialize(assemblyBlock, definition);
    ASSERT_NE(assembly, nullptr);
    // Placed before the assembly is added, because the new body takes its position from the part's
    // transform.
    assembly->m_partList[0].m_partTM.wAxis = {0, 3, 0};

    Simulation* simulation = keep(kv::Creator<Simulation>(allocator).New(60u, 64u, 64u));
    ASSERT_NE(simulation, nullptr);
    // Taken before adding, so the count after removal shows that the body went back to the free
    // list.
    const u32 freeBefore = simulation->m_FreeRB_Count;
    ASSERT_TRUE(assembly->AddToSimulation(simulation, ACTIVE_BODY));
    RigidBody* body = assembly->m_partList[0].m_body;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(simulation->m_ActiveRB_Count, 1u);
    EXPECT_EQ(body->GetPosition(), (kv::math::fpu::Vector3{0, 3, 0}));
    EXPECT_FLOAT_EQ(body->GetInverseMass(), 0.25f);
    assembly->RemoveFromSimulation(simulation);
    EXPECT_EQ(simulation->m_FreeRB_Count, freeBefore);
    EXPECT_EQ(simulation->m_ActiveRB_Count, 0u);
    EXPECT_EQ(assembly->m_partList[0].m_body, nullptr);
    // With m_body null again, the transform has to come from the part itself and still hold the
    // place where the body was.
    EXPECT_EQ(assembly->m_partList[0].GetTransform().wAxis, (kv::math::fpu::Vector3{0, 3, 0}));

    // Frees in order of creation, so the box volume goes before the definition that points at it.
    // None of these objects may be used once the loop starts.
    for (const kv::Resource& resource : made) {
        allocator.DoFree(resource);
    }
}

// No collision detection runs here: the test writes the floor contacts by hand before every step,
// and the simulation only has to solve them.
TEST_F(PhysicsCoreStartUp, ADroppedBoxComesToRestOnAWorkspaceFromTheDefaultAllocator) {
    Boot();
    kv::IResourceAllocator& allocator = *kv::core::debug::Manager::sAllocator;
    auto simulation = kv::Creator<Simulation>(allocator).New(60u, 4u, 4u);
    ASSERT_NE(simulation.Get(), nullptr);
    // The short forms, as the world uses them: room for 500 bodies.
    auto workspace = kv::Creator<SimulationWorkspace>(allocator).New(4u, 4u, 64u);
    ASSERT_NE(workspace.Get(), nullptr);
    Simulation& sim = *simulation.Get();
    // The three limits repeat those the workspace was created with; change both calls together.
    ASSERT_TRUE(sim.SetWorkspace(workspace.m_resource, 4u, 4u, 64u));
    sim.m_Gravity = {0, -9.8f, 0};
    sim.m_MinEnergy = 1e-4f;
    sim.m_CoolDown = 10;

    Matrix44Affine floorAt = kv::math::fpu::GetMatrix44Affine_Identity();
    floorAt.wAxis = {0, -1, 0};
    // The floor has neither inertia nor a volume. Its surface exists only as the contact points at
    // y = 0 generated below.
    RigidBody* floor = sim.AddRigidBody(floorAt, nullptr, STATIC_BODY);
    Inertia inertia;
    inertia.mInvMass = 0.5f;
    // For a solid cube the inertia is mass * side * side / 6 = 2 * 4 / 6 = 4/3, whose inverse is
    // 0.75 on each axis.
    inertia.mInvTens.SetVector3({0.75f, 0.75f, 0.75f});  // a cube of side 2 and mass 2
    Matrix44Affine boxAt = kv::math::fpu::GetMatrix44Affine_Identity();
    boxAt.wAxis = {0.3f, 3, 0};
    RigidBody* box = sim.AddRigidBody(boxAt, &inertia, ACTIVE_BODY);
    ASSERT_NE(floor, nullptr);
    ASSERT_NE(box, nullptr);

    u32 steps = 0;
    // The cap of 600 steps is 24 simulated seconds and keeps a box that never settles from hanging
    // the test.
    while (box->mCooldown < sim.m_CoolDown && steps < 600) {
        // Floor contacts at the box's bottom corners that are near or below y = 0.
        sim.m_CT_Count = 0;
        const Matrix44Affine t = box->GetTransform();
        for (float x : {-1.0f, 1.0f}) {
            for (float z : {-1.0f, 1.0f}) {
                const kv::math::fpu::Vector3 corner = kv::math::fpu::TransformPoint({x, -1, z}, t);
                // The margin gives a corner its contact while it is still up to 0.2 above the
                // floor; there is no lower bound, so a corner that has sunk in keeps its contact.
                if (corner.y < 0.2f) {
                    Contact* c = sim.GetFreeContact();
                    ASSERT_NE(c, nullptr);
                    c->GenerateFromCollision(box, floor, corner, {corner.x, 0, corner.z}, {0, 1, 0}, 0.5f, 0.3f, 0.0f, 0, 0, 0);
                }
            }
        }
        ASSERT_TRUE(sim.SimulationUpdate(1.0f / 25.0f));
        ++steps;
    }
    EXPECT_LT(steps, 600u) << "the box never came to rest";
    // The box's half side is 1, so its centre rests 1 above the floor. x must stay at its starting
    // 0.3, since nothing pushes the box sideways.
    EXPECT_NEAR(box->GetPosition().y, 1.0f, 0.002f);
    EXPECT_NEAR(box->GetPosition().x, 0.3f, 0.002f);
    // The value is -9.8 and not the -19.6 that a mass of 2 would give, so mForce holds gravity as
    // an acceleration.
    EXPECT_EQ(box->mForce.GetVector3(), sim.m_Gravity);
    // The simulation was given this workspace, so it must not be stepped again after this.
    allocator.DoFree(workspace.m_resource);
    allocator.DoFree(simulation.m_resource);
}

}  // namespace
