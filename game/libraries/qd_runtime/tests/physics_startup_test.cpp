// After the real boot the engine's rigid-body core works on the program's own allocator: a box part
// assembly goes into a simulation and out again, the debug manager sits on the allocator that
// game-service creation handed it, and a simulation stepped on a workspace from that allocator lets a
// dropped box come to rest on a floor.
#include <gtest/gtest.h>

#include <vector>

#include "kv/collision/PrimitiveVolumes.h"
#include "kv/core/debug/Manager.h"
#include "kv/core/resource/Creator.h"
#include "kv/physics/Assembly.h"
#include "kv/physics/MassProperties.h"
#include "kv/physics/SimulationIsland.h"
#include "shell_loop_fixture.h"

namespace {

using namespace kv::physics;

class PhysicsCoreStartUp : public ShellLoop::ShellLoopTest {};

TEST_F(PhysicsCoreStartUp, BoxAssemblyGoesInAndOutOfASimulation) {
    Boot();
    kv::IResourceAllocator& allocator = *kv::ResourceAllocatorRegistry::GetDefaultAllocator();
    EXPECT_EQ(kv::core::debug::Manager::sAllocator, &allocator);
    ASSERT_NE(kv::core::debug::Manager::sFormatter, nullptr);

    std::vector<kv::Resource> made;
    const auto keep = [&](auto result) {
        made.push_back(result.m_resource);
        return result.Get();
    };
    kv::collision::BoxVolume* box =
        keep(kv::Creator<kv::collision::BoxVolume>(allocator).New(kv::collision::Vector3{1, 0.5f, 2}, 0.0f));
    ASSERT_NE(box, nullptr);
    AssemblyDefinition* definition = keep(kv::Creator<AssemblyDefinition>(allocator).New(1u, 0u, 0u));
    ASSERT_NE(definition, nullptr);
    definition->m_partDef[0].m_volume = box;
    float volume = 0.0f;
    EXPECT_TRUE(ComputeMassProperties(definition->m_partDef[0], 4.0f, 1.0f, &volume));
    EXPECT_FLOAT_EQ(volume, 8.0f);
    EXPECT_FLOAT_EQ(definition->m_partDef[0].m_inertia.mInvMass, 0.25f);

    const kv::ResourceDescriptor assemblyDescriptor = Assembly::GetResourceDescriptor(*definition);
    const kv::Resource assemblyBlock = allocator.DoAllocate(assemblyDescriptor, "assembly");
    made.push_back(assemblyBlock);
    Assembly* assembly = Assembly::Initialize(assemblyBlock, definition);
    ASSERT_NE(assembly, nullptr);
    assembly->m_partList[0].m_partTM.wAxis = {0, 3, 0};

    Simulation* simulation = keep(kv::Creator<Simulation>(allocator).New(60u, 64u, 64u));
    ASSERT_NE(simulation, nullptr);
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
    EXPECT_EQ(assembly->m_partList[0].GetTransform().wAxis, (kv::math::fpu::Vector3{0, 3, 0}));

    for (const kv::Resource& resource : made) {
        allocator.DoFree(resource);
    }
}

TEST_F(PhysicsCoreStartUp, ADroppedBoxComesToRestOnAWorkspaceFromTheDefaultAllocator) {
    Boot();
    kv::IResourceAllocator& allocator = *kv::ResourceAllocatorRegistry::GetDefaultAllocator();
    auto simulation = kv::Creator<Simulation>(allocator).New(60u, 4u, 4u);
    ASSERT_NE(simulation.Get(), nullptr);
    // The short forms, as the world uses them: room for 500 bodies.
    auto workspace = kv::Creator<SimulationWorkspace>(allocator).New(4u, 4u, 64u);
    ASSERT_NE(workspace.Get(), nullptr);
    Simulation& sim = *simulation.Get();
    ASSERT_TRUE(sim.SetWorkspace(workspace.m_resource, 4u, 4u, 64u));
    sim.m_Gravity = {0, -9.8f, 0};
    sim.m_MinEnergy = 1e-4f;
    sim.m_CoolDown = 10;

    Matrix44Affine floorAt = kv::math::fpu::GetMatrix44Affine_Identity();
    floorAt.wAxis = {0, -1, 0};
    RigidBody* floor = sim.AddRigidBody(floorAt, nullptr, STATIC_BODY);
    Inertia inertia;
    inertia.mInvMass = 0.5f;
    inertia.mInvTens.SetVector3({0.75f, 0.75f, 0.75f});  // a cube of side 2 and mass 2
    Matrix44Affine boxAt = kv::math::fpu::GetMatrix44Affine_Identity();
    boxAt.wAxis = {0.3f, 3, 0};
    RigidBody* box = sim.AddRigidBody(boxAt, &inertia, ACTIVE_BODY);
    ASSERT_NE(floor, nullptr);
    ASSERT_NE(box, nullptr);

    u32 steps = 0;
    while (box->mCooldown < sim.m_CoolDown && steps < 600) {
        // Floor contacts at the box's bottom corners that are near or below y = 0.
        sim.m_CT_Count = 0;
        const Matrix44Affine t = box->GetTransform();
        for (float x : {-1.0f, 1.0f}) {
            for (float z : {-1.0f, 1.0f}) {
                const kv::math::fpu::Vector3 corner = kv::math::fpu::TransformPoint({x, -1, z}, t);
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
    EXPECT_NEAR(box->GetPosition().y, 1.0f, 0.002f);
    EXPECT_NEAR(box->GetPosition().x, 0.3f, 0.002f);
    EXPECT_EQ(box->mForce.GetVector3(), sim.m_Gravity);
    allocator.DoFree(workspace.m_resource);
    allocator.DoFree(simulation.m_resource);
}

}  // namespace
