// The physics manager: its allocators, the body holder, the list of active plugins, the messages it
// answers and the step length it keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "kv/collision/VolumeQueries.h"
#include "kv/core/resource/ResourceAllocatorRegistry.h"
#include "physics/KVPhysicsManager.h"
#include "physics_manager_fixture.h"
#include "platform/console_memory.h"
#include "plugins/physics/PluginPhysics.h"

namespace {

// Takes the physics manager from its allocators up to a world with no room left. The first two
// tests open no manager: one runs BufferAllocator over a local buffer, the other builds a bare
// KVEntity. The rest start from ManagerFixture, which opens a manager for each test and resets it
// afterwards, so a test may close the world, fill it or swap the default allocator. Where an
// entity's motion matters, StepWorld moves the body first and UpdatePhysics then carries the
// result to the entity.
TEST(PhysicsBufferAllocator, PiecesAreAlignedAndNeverPassTheBuffer) {
    alignas(16) unsigned char buffer[256];
    struct Case {
        u32 offset, avail, size, alignment;
        u32 expectedOffset;  // 0xFFFFFFFF: refused
        u32 expectedAvail;
    } cases[] = {
        {0x04, 200, 12, 16, 0x10, 200 - 24},  // 12 bytes plus the 12 skipped
        {0x00, 200, 12, 16, 0x00, 188},
        {0x04, 200, 12, 1, 0x04, 188},
        {0x04, 23, 12, 16, 0xFFFFFFFF, 23},   // 12 + 12 skipped do not fit in 23
        {0x04, 24, 12, 16, 0x10, 0},
        {0x00, 8, 12, 4, 0xFFFFFFFF, 8},
    };
    // The buffer itself is 16-aligned, so the offset alone decides the skip. From 0x04 a
    // 16-aligned piece of 12 starts at 0x10 and costs 24 bytes: 200 leaves 176, 24 leaves 0 and 23
    // is refused.
    for (const Case& c : cases) {
        BufferAllocator allocator(buffer + c.offset, c.avail);
        const kv::Resource r = allocator.DoAllocate(kv::ResourceDescriptor(c.size, c.alignment), "piece");
        // A refusal has to leave the pointer and the count as they were; not even the alignment
        // bytes may be used up.
        if (c.expectedOffset == 0xFFFFFFFF) {
            EXPECT_EQ(r.GetMemoryResource(), nullptr) << c.offset << " " << c.avail;
            EXPECT_EQ(allocator.m_ptr, buffer + c.offset);
        } else {
            EXPECT_EQ(r.GetMemoryResource(), buffer + c.expectedOffset);
            // The pointer stops right behind the piece, with no rounding up: 0x10 plus 12 is 0x1C.
            // The next request does its own aligning.
            EXPECT_EQ(allocator.m_ptr, buffer + c.expectedOffset + c.size);
        }
        EXPECT_EQ(allocator.m_availSize, c.expectedAvail);
    }
}

// The entity's holder constants are fixed, while the descriptors compute what a one-part assembly
// and its definition need. A field added to either layout can outgrow its constant, and this
// comparison is where that shows.
TEST(PhysicsBodyHolder, HoldersFitTheirLayoutsAndStaticNeedsABody) {
    EXPECT_LE(kv::physics::Assembly::GetResourceDescriptor(1, 0, 0).GetMemoryResourceDescriptor().GetSize(),
              KVEntity::kAssemblyHolderSize);
    EXPECT_LE(kv::physics::AssemblyDefinition::GetResourceDescriptor(1, 0, 0).GetMemoryResourceDescriptor().GetSize(),
              KVEntity::kAssemblyDefinitionHolderSize);
    // There is no fixture here, so the collision vtables are set up by hand before the entity is
    // made.
    kv::collision::InitializeVTables();
    KVEntity entity;
    EXPECT_FALSE(entity.isStatic);
    ASSERT_NE(entity.GetDefinition(), nullptr);
    EXPECT_EQ(entity.GetDefinition()->m_numParts, 1u);
    // The constructor provides only the definition. The assembly and its part exist from
    // InitializePart on, so GetPart is used only after that call.
    EXPECT_EQ(entity.GetAssembly(), nullptr);
    entity.InitializePart(1);
    ASSERT_NE(entity.GetPart(), nullptr);
    EXPECT_EQ(entity.GetPart()->m_internalFlags, kv::physics::Part::kStaticPart);
    EXPECT_EQ(entity.GetPart()->m_userData, nullptr);
    entity.SetStatic(false);  // no body: nothing happens
    EXPECT_EQ(entity.GetPart()->m_body, nullptr);
    entity.SetIsCharacter(true);
    entity.SetIsWorld(true);
    // The user flags are separate bits: character is 1 and world is 2, together 3. Clearing the
    // character bit must leave the 2 standing.
    EXPECT_EQ(entity.GetPart()->m_userFlags, 3u);
    entity.SetIsCharacter(false);
    EXPECT_EQ(entity.GetPart()->m_userFlags, 2u);
}

class PhysicsManagerTest : public PhysicsTest::ManagerFixture {};

TEST_F(PhysicsManagerTest, OpensTheGamesWorldInItsOwnHeap) {
    EXPECT_EQ(KVPhysicsManager::GetInstance(), manager);
    ASSERT_NE(manager->GetWorld(), nullptr);
    EXPECT_EQ(kv::ResourceAllocatorRegistry::GetDefaultAllocator(), &manager->m_Allocator);
    EXPECT_EQ(manager->m_SolverIterations, 10u);
    // The lower bound shows that the world's memory really came out of this heap and not from some
    // other allocator.
    EXPECT_GT(manager->m_Allocator.m_BytesInUse, 1900000u);
    EXPECT_LE(manager->m_Allocator.m_BytesInUse, KVPhysicsManager::kPhysicsHeapSize);
    // The step length was read once: a later change of the rate leaves the world alone.
    Morwel::Clocks::Dispatcher::SetSimRate(1.0f / 50.0f);
    EXPECT_FLOAT_EQ(manager->GetTimeStep(), 1.0f / 25.0f);
    EXPECT_FLOAT_EQ(manager->GetWorld()->Simulation()->m_TimeStep, 1.0f / 25.0f);
    // A block from elsewhere is not the heap's to free.
    alignas(16) unsigned char outside[64];
    const u32 inUse = manager->m_Allocator.m_BytesInUse;
    manager->m_Allocator.DoFree(kv::Resource(outside));
    EXPECT_EQ(manager->m_Allocator.m_BytesInUse, inUse);
}

// HandleEvents is called directly first, then both messages go through the message system. The
// count reaches 2 only if the manager is subscribed to the pre-tick and lets the post-tick pass in
// both ways of delivery.
TEST_F(PhysicsManagerTest, StepsOnThePreTickOnly) {
    KVS::CMsg post{KVS::iMsgRunningPostTick.pEventId, nullptr};
    manager->HandleEvents(post);
    EXPECT_EQ(manager->GetStepCount(), 0u);
    KVS::CMsg pre{KVS::iMsgRunningPreTick.pEventId, nullptr};
    manager->HandleEvents(pre);
    EXPECT_EQ(manager->GetStepCount(), 1u);
    // Through the message system, as the main loop sends it.
    KVS::SendIfRegistered(KVS::iMsgRunningPreTick, nullptr);
    KVS::SendIfRegistered(KVS::iMsgRunningPostTick, nullptr);
    EXPECT_EQ(manager->GetStepCount(), 2u);
}

TEST_F(PhysicsManagerTest, ActivePluginListIsPackedAndBounded) {
    // One plugin more than the list holds. They belong to no entity, so the index that marks a
    // plugin as unlisted is set by hand before the first call.
    static PluginPhysics plugins[61];
    for (PluginPhysics& plugin : plugins) {
        plugin.m_ActivePhysicsPluginIndex = KVPhysicsManager::kNotListed;
    }
    manager->AddActivePhysicsPlugin(&plugins[0]);
    // A second add must not take a second slot: a plugin remembers a single index, so a duplicate
    // entry could not be removed again.
    manager->AddActivePhysicsPlugin(&plugins[0]);
    EXPECT_EQ(manager->GetNumActivePhysicsPlugins(), 1u);
    manager->AddActivePhysicsPlugin(&plugins[1]);
    manager->AddActivePhysicsPlugin(&plugins[2]);
    // Removing slot 0 of three moves the last into it.
    manager->RemoveActivePhysicsPlugin(&plugins[0]);
    // The list 0, 1, 2 becomes 2, 1. The moved plugin's index has to change from 2 to 0 with it,
    // or its own removal would later clear the wrong slot.
    EXPECT_EQ(manager->GetActivePhysicsPlugin(0), &plugins[2]);
    EXPECT_EQ(plugins[2].m_ActivePhysicsPluginIndex, 0u);
    EXPECT_EQ(plugins[0].m_ActivePhysicsPluginIndex, KVPhysicsManager::kNotListed);
    EXPECT_EQ(manager->GetNumActivePhysicsPlugins(), 2u);
    manager->RemoveActivePhysicsPlugin(&plugins[0]);  // not listed: nothing
    EXPECT_EQ(manager->GetNumActivePhysicsPlugins(), 2u);
    // Plugins 2 and 1 are still listed, so adding them again changes nothing. The other 59 compete
    // for 58 free slots, and the last of the array goes without.
    for (PluginPhysics& plugin : plugins) {
        manager->AddActivePhysicsPlugin(&plugin);
    }
    EXPECT_EQ(manager->GetNumActivePhysicsPlugins(), 60u);
    u32 unlisted = 0;
    for (PluginPhysics& plugin : plugins) {
        unlisted += plugin.m_ActivePhysicsPluginIndex == KVPhysicsManager::kNotListed ? 1u : 0u;
    }
    EXPECT_EQ(unlisted, 1u) << "the 61st is left out";
    // The unlisted plugin is removed along with the others and must not lower the count. Reaching
    // 0 also needs a correct index after every move into a freed slot.
    for (PluginPhysics& plugin : plugins) {
        manager->RemoveActivePhysicsPlugin(&plugin);
    }
    EXPECT_EQ(manager->GetNumActivePhysicsPlugins(), 0u);
}

// Hands every request but one (numbered from 0) to the manager's own allocator, and counts them.
class RefusingAllocator : public kv::IResourceAllocator {
public:
    // A refuse value of -1 matches no request, which turns the class into a plain counter.
    RefusingAllocator(kv::IResourceAllocator& heap, int refuse) : m_heap(heap), m_refuse(refuse) {}
    kv::Resource DoAllocate(const kv::ResourceDescriptor& descriptor, const char* name) override {
        // The number is compared before it is raised, so the refused request counts too. Requests
        // after it succeed again, so an opening that carried on past the refusal would be noticed.
        return m_requests++ == m_refuse ? kv::Resource() : m_heap.DoAllocate(descriptor, name);
    }
    // Blocks go back to the real heap, which keeps its bytes in use a true balance of what is
    // still held.
    void DoFree(const kv::Resource& resource) override { m_heap.DoFree(resource); }
    int m_requests = 0;

private:
    kv::IResourceAllocator& m_heap;
    int m_refuse;
};

// One successful opening counts the requests; then the world is opened that many times again, with
// request 0, 1, 2 and so on refused in turn. This covers each allocation of the opening, however
// many there are.
TEST_F(PhysicsManagerTest, EachPartOfTheWorldTheHeapRefusesStopsOpeningWithOneMessageAndNothingHeld) {
    manager->Close();
    // What stays in use without a world. Every failed opening has to come back to exactly this
    // figure.
    const u32 idle = manager->m_Allocator.m_BytesInUse;
    RefusingAllocator counting(manager->m_Allocator, -1);
    kv::ResourceAllocatorRegistry::SetDefaultAllocator(&counting);
    ASSERT_TRUE(manager->CreateWorld(1500.0f));
    manager->Close();
    ASSERT_EQ(manager->m_Allocator.m_BytesInUse, idle);
    ASSERT_GE(counting.m_requests, 3);

    // Which of the three each refusal stopped, in request order, each named once.
    std::vector<std::string> stoppedAt;
    for (int refuse = 0; refuse < counting.m_requests; ++refuse) {
        RefusingAllocator refusing(manager->m_Allocator, refuse);
        kv::ResourceAllocatorRegistry::SetDefaultAllocator(&refusing);
        // A fresh capture for each try, so that the single error expected below cannot come from
        // an earlier one.
        Morwel::PlatformTraceCapture trace;
        EXPECT_FALSE(manager->CreateWorld(1500.0f)) << refuse;
        std::vector<std::string> errors;
        for (const std::string& line : trace.Lines()) {
            if (line.find("ERROR") != std::string::npos) {
                errors.push_back(line);
            }
        }
        ASSERT_EQ(errors.size(), 1u) << refuse << ": " << trace.Text();
        EXPECT_NE(errors[0].find("physics heap cannot hold"), std::string::npos) << errors[0];
        EXPECT_FALSE(trace.Contains("world created")) << refuse;
        EXPECT_EQ(manager->GetWorld(), nullptr) << refuse;
        EXPECT_EQ(manager->GetWorkspace(), nullptr) << refuse;
        EXPECT_EQ(manager->GetRayCastQuery(), nullptr) << refuse;
        EXPECT_EQ(manager->m_Allocator.m_BytesInUse, idle) << refuse << ": what was made before the refusal is given back";
        // A message that names none of the three gives "?", which then fails the comparison of the
        // whole list.
        const char* part = errors[0].find("the world") != std::string::npos       ? "world"
                           : errors[0].find("the workspace") != std::string::npos ? "workspace"
                           : errors[0].find("the ray query") != std::string::npos ? "ray query"
                                                                                  : "?";
        // One part may need several requests, so repeats in a row are folded: world, world,
        // workspace becomes world, workspace. A part that came up again later would still be
        // listed twice.
        if (stoppedAt.empty() || stoppedAt.back() != part) {
            stoppedAt.push_back(part);
        }
    }
    EXPECT_EQ(stoppedAt, (std::vector<std::string>{"world", "workspace", "ray query"}));
    // A step without a world does nothing.
    manager->StepWorld(0.0f);
    EXPECT_EQ(manager->GetStepCount(), 0u);
    // The registry still points at the last RefusingAllocator, whose life ended with the loop
    // body, so the manager's heap must be back in place before anything is allocated.
    kv::ResourceAllocatorRegistry::SetDefaultAllocator(&manager->m_Allocator);
    EXPECT_TRUE(manager->CreateWorld(1500.0f));
}

TEST_F(PhysicsManagerTest, AnEntityTurnedOnFallsAndItsEntityFollows) {
    HybridTest::TestEntity* entity = MakeLive("Crate");
    ASSERT_NE(entity, nullptr);
    PluginPhysics& physics = entity->mPhysics;
    kv::physics::RigidBody* body = physics.m_Entity.GetPart()->m_body;
    ASSERT_NE(body, nullptr) << "the seed's capsule is in the world";
    EXPECT_NE(body->GetStateWord() & kv::physics::SPY_BODY, 0u);
    EXPECT_EQ(physics.m_Entity.GetPart()->m_userData, entity);
    EXPECT_TRUE(physics.m_PhysicsKVListener.IsInitialized());
    EXPECT_EQ(manager->GetNumActivePhysicsPlugins(), 1u);
    EXPECT_EQ(body->GetState(), kv::physics::FROZEN_BODY) << "a new dynamic body waits for its zone";
    // As if its zone were resident: woken through an activation request.
    cMatrix at;
    at.BuildIdentity();
    at.wa = cVector(0, 10, 0, 1);
    // Only the entity's matrix is moved, not the body. The fall below is measured from 10, so
    // waking has to bring the body to its entity.
    entity->mPosition = at;
    physics.m_ForceWaitForZoneLoad = false;
    physics.Activate();
    physics.UpdatePhysics();
    EXPECT_EQ(body->GetState(), kv::physics::ACTIVE_BODY);
    // 25 steps of 1/25 s make one second: half of 9.8 is 4.9. Adding up the speed step by step can
    // give about 5.1, which the tolerance of 0.3 allows for.
    for (int i = 0; i < 25; ++i) {
        manager->StepWorld(0.0f);
        physics.UpdatePhysics();
    }
    // About a second of free fall: 4.9 m.
    EXPECT_NEAR(entity->mPosition.wa.y, 10.0f - 4.9f, 0.3f);
    cVector v;
    physics.GetLinearVelocity(v);
    EXPECT_NEAR(v.y, -9.8f, 0.5f);
    physics.HybridTurnedOff();
    EXPECT_FALSE(manager->GetWorld()->ContainsAssembly(*physics.m_Entity.GetAssembly()));
    EXPECT_EQ(manager->GetNumActivePhysicsPlugins(), 0u);
}

// The game's world holds 60 assemblies of 60 parts on a pool of 60 bodies, one of them the world's own
// static body: 59 entities get a body, the 60th is told of in one line naming it and the counts, and
// gets in once another has left.
TEST_F(PhysicsManagerTest, AnEntityTheFullWorldRefusesIsNamedOnceAndGetsInWhenRoomIsMade) {
    std::vector<HybridTest::TestEntity*> entities;
    for (int i = 0; i < 59; ++i) {
        entities.push_back(MakeLive(("Crate" + std::to_string(i)).c_str()));
        ASSERT_NE(entities.back(), nullptr) << i;
    }
    KVPWorld& world = *manager->GetWorld();
    for (HybridTest::TestEntity* entity : entities) {
        ASSERT_TRUE(world.ContainsAssembly(*entity->mPhysics.m_Entity.GetAssembly())) << entity->mpEntityName;
    }
    // Opened only after the 59 are in, so that the one warning can only be about the late entity.
    Morwel::PlatformTraceCapture trace;
    HybridTest::TestEntity* late = MakeLive("LateCrate");
    ASSERT_NE(late, nullptr);
    PluginPhysics& physics = late->mPhysics;
    EXPECT_FALSE(world.ContainsAssembly(*physics.m_Entity.GetAssembly()));
    std::vector<std::string> warnings;
    for (const std::string& line : trace.Lines()) {
        if (line.find("WARNING") != std::string::npos) warnings.push_back(line);
    }
    ASSERT_EQ(warnings.size(), 1u) << trace.Text();
    // Only the bodies are used up; assemblies and parts each have one place left. The message has
    // to give all three counts to show which limit was met.
    EXPECT_NE(warnings[0].find("no room in the physics world for \"LateCrate\" (59 of 60 assemblies, 59 of 60 parts, "
                               "60 of 60 bodies in use)"),
              std::string::npos)
        << warnings[0];

    entities[10]->mPhysics.HybridTurnedOff();
    // The late plugin is turned off although the world does not hold its assembly, and turning it
    // on again is what makes the new attempt. Room alone does not bring it in.
    physics.HybridTurnedOff();
    physics.HybridTurnedOn();
    EXPECT_TRUE(world.ContainsAssembly(*physics.m_Entity.GetAssembly()));
    EXPECT_EQ(physics.m_Entity.GetPart()->m_userData, late);
}

}  // namespace
