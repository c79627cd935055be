// After the real boot the engine's rigid-body core works on the program's own allocator: a box part
// assembly goes into a simulation and out again, and the debug manager sits on the allocator that
// game-service creation handed it.
#include <gtest/gtest.h>

#include <vector>

#include "kv/collision/PrimitiveVolumes.h"
#include "kv/core/debug/Manager.h"
#include "kv/core/resource/Creator.h"
#include "kv/physics/Assembly.h"
#include "kv/physics/MassProperties.h"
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

}  // namespace
