// The world's membership and broad phase: indices, refusals, the filter rule, fat boxes, static swaps
// and the layout of its block.
#include <gtest/gtest.h>

#include <cmath>

#include "testing/physics_world.h"

namespace {

using kv::physics::Assembly;
using kv::physics::Vector3;
using Testing::Physics::SmallParameters;
using Testing::Physics::TestWorld;

TEST(PhysicsWorldFilter, RuleOnTheFourFields) {
    // (group << 16) | (don't-collide group << 12) | (don't-collide << 8) | identifier
    struct Case {
        u32 a, b;
        bool collide;
    } cases[] = {
        {0x00010000, 0x00010000, true},
        {0x00010000, 0x00020000, false},   // no group in common
        {0x000300FF, 0x00010000, true},    // the identifier takes no part
        {0x00010200, 0x00010200, false},   // same non-zero don't-collide value
        {0x00010200, 0x00010300, true},
        {0x00010000, 0x00010200, true},    // the first body's value is 0
        {0x00013000, 0x00040000, false},   // no shared group anyway
        {0x00073000, 0x00050000, false},   // group value 3 names group bit 2, which B has
        {0x00073000, 0x00030000, true},    // B lacks bit 2
        {0x00050000, 0x00033000, false},   // the rule holds from the other side too
        {0x00011000, 0x00010000, false},   // value 1: group bit 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KVPCollisionFlagFilter::isCollisionEnabled(c.a, c.b), c.collide) << std::hex << c.a << " " << c.b;
    }
}

TEST(PhysicsWorldMembership, IndicesAreLowestFirstAndReused) {
    Testing::PhysicsScene scene;
    scene.Box({0, 1, 0}, {0.5f, 0.5f, 0.5f}, 1).Box({3, 1, 0}, {0.5f, 0.5f, 0.5f}, 1).Box({6, 1, 0}, {0.5f, 0.5f, 0.5f}, 1);
    TestWorld world(SmallParameters());
    KVPWorld& w = *world.world;
    ASSERT_TRUE(w.InsertAssembly(scene.Assembly(0), kv::physics::ACTIVE_BODY));
    ASSERT_TRUE(w.InsertAssembly(scene.Assembly(1), kv::physics::ACTIVE_BODY));
    EXPECT_EQ(scene.Assembly(0).m_worldIndex, 0u);
    EXPECT_EQ(scene.Part(0).m_worldIndex, 0u);
    EXPECT_EQ(scene.Part(1).m_worldIndex, 1u);
    EXPECT_EQ(scene.Part(1).m_body->GetTag(), 1u);
    EXPECT_EQ(w.m_assemblyCount, 2u);
    EXPECT_TRUE(w.ContainsPart(scene.Part(1)));
    w.RemoveAssembly(scene.Assembly(0));
    EXPECT_FALSE(w.ContainsPart(scene.Part(0)));
    EXPECT_EQ(scene.Part(0).m_body, nullptr);
    EXPECT_EQ(w.m_assemblyCount, 1u);
    EXPECT_EQ(w.m_partCount, 1u);
    ASSERT_TRUE(w.InsertAssembly(scene.Assembly(2), kv::physics::ACTIVE_BODY));
    EXPECT_EQ(scene.Assembly(2).m_worldIndex, 0u);
    EXPECT_EQ(scene.Part(2).m_worldIndex, 0u);
    // Removing what is not in the world changes nothing.
    w.RemoveAssembly(scene.Assembly(0));
    EXPECT_EQ(w.m_assemblyCount, 2u);
}

TEST(PhysicsWorldMembership, FullTablesAndAFullSimulationRefuseWithoutATrace) {
    // Three part slots, and a body pool of two besides the world's own body.
    KVPWorldParameters p = SmallParameters(3);
    p.maxRigidBody = 3;
    TestWorld world(p);
    KVPWorld& w = *world.world;
    Testing::PhysicsScene scene;
    for (int i = 0; i < 4; ++i) {
        scene.Box({3.0f * static_cast<float>(i), 1, 0}, {0.5f, 0.5f, 0.5f}, 1);
    }
    ASSERT_TRUE(w.InsertAssembly(scene.Assembly(0), kv::physics::ACTIVE_BODY));
    ASSERT_TRUE(w.InsertAssembly(scene.Assembly(1), kv::physics::ACTIVE_BODY));
    const u32 freeBodies = w.Simulation()->m_FreeRB_Count;
    // The simulation has no body left: the assembly stays out, with no body and no index taken.
    EXPECT_FALSE(w.InsertAssembly(scene.Assembly(2), kv::physics::ACTIVE_BODY));
    EXPECT_EQ(scene.Part(2).m_body, nullptr);
    EXPECT_FALSE(w.ContainsAssembly(scene.Assembly(2)));
    EXPECT_EQ(w.m_assemblyCount, 2u);
    EXPECT_EQ(w.m_partCount, 2u);
    EXPECT_EQ(w.Simulation()->m_FreeRB_Count, freeBodies);
    // Steps run over it as if it were not there.
    world.Steps(3);
    // With the simulation freed but the assembly table full, the next is refused too.
    w.RemoveAssembly(scene.Assembly(1));
    ASSERT_EQ(w.Simulation()->m_FreeRB_Count, 1u) << w.m_assemblyCount;
    ASSERT_TRUE(w.InsertAssembly(scene.Assembly(2), kv::physics::ACTIVE_BODY));
    EXPECT_FALSE(w.InsertAssembly(scene.Assembly(3), kv::physics::ACTIVE_BODY));  // body pool empty
    KVPWorldParameters q = SmallParameters(2);
    q.maxRigidBody = 4;  // bodies to spare: only the tables can refuse
    TestWorld small(q);
    ASSERT_TRUE(small.world->InsertAssembly(scene.Assembly(1), kv::physics::ACTIVE_BODY));
    ASSERT_TRUE(small.world->InsertAssembly(scene.Assembly(3), kv::physics::ACTIVE_BODY));
    Testing::PhysicsScene more;
    more.Box({9, 1, 9}, {0.5f, 0.5f, 0.5f}, 1);
    EXPECT_FALSE(small.world->InsertAssembly(more.Assembly(0), kv::physics::ACTIVE_BODY));  // no slot
    EXPECT_EQ(more.Part(0).m_body, nullptr);
}

TEST(PhysicsWorldBroadPhase, FatBoxesAreKeptUntilLeftAndPairsRebuilt) {
    Testing::PhysicsScene scene;
    scene.Floor().Box({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 1);
    TestWorld world(SmallParameters());
    world.Insert(scene);
    KVPWorld& w = *world.world;
    w.WorldUpdate();
    const u32 box = scene.Part(1).m_worldIndex;
    // A dynamic box: exact box + padding (0.01 x 5, no motion yet) + persistence 0.25.
    const float grow = 0.05f + 0.25f;
    EXPECT_FLOAT_EQ(w.m_partBBox[box].m_max.x, 0.5f + grow);
    EXPECT_FLOAT_EQ(w.m_partBBox[box].m_min.y, 0.0f - grow);
    // A static floor keeps its exact box.
    EXPECT_FLOAT_EQ(w.m_partBBox[scene.Part(0).m_worldIndex].m_max.y, 0.0f);
    ASSERT_NE(w.m_overlapPairs->m_linkLists[box], kv::physics::PairSet::kNone);
    // Moving inside the fat box keeps it.
    kv::physics::RigidBody* body = scene.Part(1).m_body;
    body->SetPosition({0.1f, 0.5f, 0});
    EXPECT_FALSE(w.ComputeBBoxForPart(scene.Part(1), box));
    // Leaving it re-boxes the part; the step then drops its pairs and builds new ones.
    body->SetPosition({20, 0.5f, 0});
    EXPECT_TRUE(w.ComputeBBoxForPart(scene.Part(1), box));
    EXPECT_FLOAT_EQ(w.m_partBBox[box].m_min.x, 19.5f - grow);
    body->SetPosition({20, 5, 0});
    w.m_dirty.Set(box);
    w.RecomputeBBoxesForDirtyParts();
    EXPECT_EQ(w.m_overlapPairs->m_linkLists[box], kv::physics::PairSet::kNone);
    // Asking for a new box forces one even where the old would do.
    w.WorldUpdate();
    const Vector3 before = w.m_partBBox[box].m_max;
    w.SetPartDirty(scene.Part(1), 1);
    EXPECT_FALSE(w.m_hasBBox.Get(box));
    EXPECT_TRUE(w.ComputeBBoxForPart(scene.Part(1), box));
    EXPECT_EQ(w.m_partBBox[box].m_max, before);
}

TEST(PhysicsWorldMembership, StaticSwapKeepsTheSpyAndLeavesStaticPartsAlone) {
    Testing::PhysicsScene scene;
    scene.Box({0, 3, 0}, {0.5f, 0.5f, 0.5f}, 1);
    TestWorld world(SmallParameters());
    world.Insert(scene);
    KVPWorld& w = *world.world;
    kv::physics::Part& part = scene.Part(0);
    part.m_body->SetStateWord(part.m_body->GetStateWord() | kv::physics::SPY_BODY);
    w.ChangePartStatic(part.m_worldIndex, 1);
    EXPECT_EQ(part.m_body->GetStateWord(), kv::physics::STATIC_BODY | kv::physics::SPY_BODY);
    EXPECT_EQ(part.m_body->GetTag(), part.m_worldIndex);
    EXPECT_EQ(part.m_body->GetPosition(), (Vector3{0, 3, 0}));
    const kv::physics::RigidBody* same = part.m_body;
    w.ChangePartStatic(part.m_worldIndex, 1);
    EXPECT_EQ(part.m_body, same);
    w.ChangePartStatic(part.m_worldIndex, 0);
    EXPECT_EQ(part.m_body->GetStateWord(), kv::physics::ACTIVE_BODY | kv::physics::SPY_BODY);
}

TEST(PhysicsWorldLayout, BlocksFitAndPiecesDoNotOverlap) {
    const KVPWorldParameters p = SmallParameters(8, 32, 64);
    EXPECT_EQ(KVPWorld::GetResourceDescriptor(p).GetMemoryResourceDescriptor().GetAlignment(), 128u);
    EXPECT_EQ(KVPWorld::GetResourceDescriptor(p).GetMemoryResourceDescriptor().GetSize() % 16, 0u);
    TestWorld world(p);
    KVPWorld& w = *world.world;
    const auto* base = reinterpret_cast<const unsigned char*>(&w);
    const u32 size = KVPWorld::GetResourceDescriptor(p).GetMemoryResourceDescriptor().GetSize();
    const void* pieces[] = {w.m_partBBox, w.m_spatialMap, w.m_simulation, w.m_contactGenerator, w.m_jointPairs,
                            w.m_overlapPairs, w.m_drivePairs, w.m_assembly, w.m_part, w.m_partToAssemblyIndex,
                            w.m_nextIndex, w.m_partTypes, w.m_contactCallbackDispatcher, w.m_contactCache,
                            w.m_contactCreator, w.m_actions};
    const unsigned char* last = base;
    for (const void* piece : pieces) {
        const auto* at = static_cast<const unsigned char*>(piece);
        EXPECT_GT(at, last);
        EXPECT_LT(at, base + size);
        last = at;
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w.m_assembly) % 128, 0u);
    EXPECT_EQ(w.m_maxDepth, 100u);
    EXPECT_EQ(w.m_active, KVPWorld::kNone);
    EXPECT_NE(w.m_worldRigidBody, nullptr);
    EXPECT_EQ(w.m_worldRigidBody->GetState(), kv::physics::STATIC_BODY);
    EXPECT_EQ(w.Simulation()->m_SpyFlag, kv::physics::SPY_CONTACTS);
    // Every ratio starts at 1.
    for (u32 i = 0; i < p.maxPart * p.maxPart; ++i) {
        ASSERT_EQ(w.ContactCreator()->m_massBiasingRatios[i], 1.0f);
    }
    // The grid is flat: 50 x 1 x 50 cells over the extent.
    EXPECT_EQ(w.m_spatialMap->m_xCells, 50);
    EXPECT_EQ(w.m_spatialMap->m_yCells, 1);
    EXPECT_EQ(w.m_spatialMap->m_zCells, 50);
    EXPECT_FLOAT_EQ(w.m_spatialMap->m_cellSize.x, 30.0f);
    EXPECT_FLOAT_EQ(w.m_spatialMap->m_cellSize.y, 1500.0f);
}

// A drive joins two parts of the world in the simulation until it is removed; each insertion and
// removal gives back what it took, so the tables never run out however often it is done.
TEST(PhysicsWorldDrives, ADriveHoldsWhileInsertedAndGivesEverythingBack) {
    KVPWorldParameters p = SmallParameters(4);
    p.maxDrive = 2;
    auto distanceAfter = [&p](bool drive, u32 cycles) {
        TestWorld world(p);
        KVPWorld& w = *world.world;
        Testing::PhysicsScene scene;
        scene.Box({0, 10, 0}, {0.5f, 0.5f, 0.5f}, 1).Box({3, 10, 0}, {0.5f, 0.5f, 0.5f}, 1).Box({20, 10, 0}, {0.5f, 0.5f, 0.5f}, 1);
        EXPECT_TRUE(w.InsertAssembly(scene.Assembly(0), kv::physics::ACTIVE_BODY));
        EXPECT_TRUE(w.InsertAssembly(scene.Assembly(1), kv::physics::ACTIVE_BODY));
        kv::physics::DriveDynamics dynamics;
        dynamics.mLinear = {10.0f, 0.0f, 1000.0f, kv::physics::SOFT_DRIVE};
        kv::physics::DriveFrames frames;
        frames.mQuatA = frames.mQuatB = kv::physics::Quaternion{0, 0, 0, 1};
        kv::physics::DrivenPair pair;
        kv::physics::DrivenPair::Initialize(kv::Resource(&pair), &scene.Part(0), &scene.Part(1), dynamics, frames);
        const u32 freeDrives = w.Simulation()->m_FreeDR_Count;
        // Many more insertions and removals than the drive tables hold.
        for (u32 i = 0; i < cycles; ++i) {
            EXPECT_TRUE(w.InsertDrive(pair)) << i;
            EXPECT_NE(pair.m_drive, nullptr);
            EXPECT_EQ(w.m_driveCount, 1u);
            EXPECT_EQ(w.Simulation()->m_ActiveDR_Count, 1u);
            w.RemoveDrive(pair);
            EXPECT_EQ(pair.m_drive, nullptr);
            EXPECT_EQ(w.m_driveCount, 0u);
            EXPECT_EQ(w.Simulation()->m_FreeDR_Count, freeDrives);
            w.RemoveDrive(pair);  // not inserted: nothing happens
            EXPECT_EQ(w.Simulation()->m_FreeDR_Count, freeDrives);
        }
        // A part outside the world has no body to drive: refused, nothing taken.
        kv::physics::DrivenPair outside;
        kv::physics::DrivenPair::Initialize(kv::Resource(&outside), &scene.Part(0), &scene.Part(2), dynamics, frames);
        EXPECT_FALSE(w.InsertDrive(outside));
        EXPECT_EQ(outside.m_drive, nullptr);
        EXPECT_EQ(w.m_driveCount, 0u);
        EXPECT_EQ(w.Simulation()->m_FreeDR_Count, freeDrives);
        if (drive) {
            EXPECT_TRUE(w.InsertDrive(pair));
        }
        world.Steps(5);
        const Vector3 d = scene.Part(1).m_body->GetPosition() - scene.Part(0).m_body->GetPosition();
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    };
    // Both fall alike: apart they stay 3 m apart; the spring pulls the two together.
    EXPECT_NEAR(distanceAfter(false, 6), 3.0f, 1e-4f);
    EXPECT_LT(distanceAfter(true, 6), 2.9f);
}

}  // namespace
