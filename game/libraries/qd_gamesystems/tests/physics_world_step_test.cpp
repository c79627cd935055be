// The world step on scenes: stacks settle and stay, resting bodies freeze and wake through a chain,
// closure budgets, falling out of the world, upright capsules and moving static bodies; box faces in
// contact, block towers that stand untouched and fall when knocked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "kv/collision/PrimitiveVolumes.h"
#include "testing/physics_world.h"

namespace {

using kv::physics::Vector3;
using Testing::Physics::SmallParameters;
using Testing::Physics::TestWorld;

TEST(PhysicsWorldStep, ThreeStackedBoxesSettleAndStay) {
    Testing::PhysicsScene scene;
    scene.Floor().Stack({0, 0, 0}, 3, 0.5f);
    TestWorld world(SmallParameters());
    world.Insert(scene);
    world.Steps(100);
    for (unsigned i = 1; i <= 3; ++i) {
        const Vector3 p = scene.Part(i).m_body->GetPosition();
        EXPECT_NEAR(p.y, 0.5f + static_cast<float>(i - 1), 0.05f) << i;
        EXPECT_NEAR(p.x, 0.0f, 0.02f) << i;
        EXPECT_NEAR(p.z, 0.0f, 0.02f) << i;
    }
    const Vector3 before = scene.Part(3).m_body->GetPosition();
    world.Steps(100);
    const Vector3 after = scene.Part(3).m_body->GetPosition();
    EXPECT_NEAR(after.y, before.y, 0.01f);
    EXPECT_LT(kv::math::fpu::Magnitude(scene.Part(3).m_body->GetLinearVelocity()), 0.05f);
}

TEST(PhysicsWorldStep, ADroppedBallFallsAndLandsOnTheFloor) {
    Testing::PhysicsScene scene;
    scene.Floor().Ball({0, 3, 0}, 0.5f, 1.0f);
    TestWorld world(SmallParameters());
    world.Insert(scene);
    world.Steps(5);
    // Free fall for 0.2 s: about g t^2 / 2 = 0.196 m.
    EXPECT_NEAR(scene.Part(1).m_body->GetPosition().y, 3.0f - 0.196f, 0.05f);
    world.Steps(60);
    EXPECT_NEAR(scene.Part(1).m_body->GetPosition().y, 0.5f, 0.05f);
}

TEST(PhysicsWorldStep, RestingBodiesFreezeAndWakeWhenHitThroughAChain) {
    Testing::PhysicsScene scene;
    scene.Floor().Stack({0, 0, 0}, 2, 0.5f);
    TestWorld world(SmallParameters(), 1.0f / 25.0f, 8);
    world.Insert(scene);
    world.Steps(60);
    const auto state = [&](unsigned i) { return scene.Part(i).m_body->GetState(); };
    ASSERT_EQ(state(1), kv::physics::FROZEN_BODY);
    ASSERT_EQ(state(2), kv::physics::FROZEN_BODY);
    EXPECT_EQ(state(0), kv::physics::STATIC_BODY);
    // A box dropped on the top one: both sleeping boxes wake in one step, with no velocity of their own.
    Testing::PhysicsScene falling;
    falling.Box({0, 2.6f, 0}, {0.5f, 0.5f, 0.5f}, 1.0f);
    world.Insert(falling);
    falling.Part(0).m_body->SetLinearVelocity({0, -2, 0});
    u32 steps = 0;
    while (state(2) == kv::physics::FROZEN_BODY && steps < 20) {
        world.Step();
        ++steps;
    }
    ASSERT_LT(steps, 20u);
    EXPECT_EQ(state(1), kv::physics::ACTIVE_BODY) << "woken through the top box in the same step";
    EXPECT_EQ(state(0), kv::physics::STATIC_BODY);
    // Everything settles and sleeps again; the stack stands.
    world.Steps(120);
    EXPECT_EQ(state(1), kv::physics::FROZEN_BODY);
    EXPECT_NEAR(falling.Part(0).m_body->GetPosition().y, 2.5f, 0.05f);
}

TEST(PhysicsWorldStep, ClosureBudgetsStopEarlyAndTheNextStepGetsEveryPair) {
    Testing::PhysicsScene scene;
    scene.Floor().Stack({0, 0, 0}, 3, 0.5f);
    TestWorld world(SmallParameters());
    world.Insert(scene);
    world.Steps(2);
    KVPWorld& w = *world.world;
    w.QuerySimulationToSetFlags();
    w.ActiveSetClosure(100, 1, 60, w.m_active);
    EXPECT_EQ(w.ContactGenerator()->m_paircount, 1u);
    w.ActiveSetClosure(100, 700, 60, w.m_active);
    // Floor-bottom, bottom-middle, middle-top: each pair once.
    EXPECT_EQ(w.ContactGenerator()->m_paircount, 3u);
    w.ActiveSetClosure(0, 700, 60, w.m_active);
    EXPECT_EQ(w.ContactGenerator()->m_paircount, 3u) << "the active bodies are all in the first layer";
    // The part budget counts only the layers the active bodies reach: it never stops the first.
    for (u32 parts : {0u, 1u, 2u}) {
        w.ActiveSetClosure(100, 700, parts, w.m_active);
        EXPECT_EQ(w.ContactGenerator()->m_paircount, 3u) << "part budget " << parts;
    }
    world.Step();
    EXPECT_EQ(w.ContactGenerator()->m_paircount, 3u);
    EXPECT_GT(w.Simulation()->m_CT_Count, 0u);
    for (unsigned i = 1; i <= 3; ++i) {
        EXPECT_NEAR(scene.Part(i).m_body->GetPosition().y, 0.5f + static_cast<float>(i - 1), 0.05f);
    }
}

// A keyframed body beside an awake one is reached by the closure like a sleeping one, but only a
// sleeping body is woken with its motion cleared: the keyframed body keeps the velocity it was given.
TEST(PhysicsWorldStep, AKeyframedBodyBesideAnAwakeOneKeepsItsVelocity) {
    Testing::PhysicsScene scene;
    scene.Floor().Box({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 1.0f).Box({1.0f, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 1.0f);
    scene.Part(2).m_internalFlags |= kv::physics::Part::kKeyframedPart;
    TestWorld world(SmallParameters());
    world.Insert(scene);
    kv::physics::RigidBody& keyframed = *scene.Part(2).m_body;
    ASSERT_EQ(keyframed.GetState(), kv::physics::KEYFRAMED_BODY);
    for (int step = 0; step < 3; ++step) {
        keyframed.SetLinearVelocity({0, 0, 0.5f});
        keyframed.SetAngularVelocity({0, 0.25f, 0});
        world.Step();
        ASSERT_TRUE(world.world->m_needThaw.Get(scene.Part(2).m_worldIndex)) << "reached through the awake box";
        EXPECT_EQ(keyframed.GetState(), kv::physics::KEYFRAMED_BODY);
        EXPECT_EQ(keyframed.GetLinearVelocity().z, 0.5f) << step;
        EXPECT_EQ(keyframed.GetAngularVelocity().y, 0.25f) << step;
    }
}

TEST(PhysicsWorldStep, BodiesBelowTheWorldFreeze) {
    Testing::PhysicsScene scene;
    scene.Box({0, -590, 0}, {0.5f, 0.5f, 0.5f}, 1.0f).Box({5, 0, 0}, {0.5f, 0.5f, 0.5f}, 1.0f, true);
    TestWorld world(SmallParameters());
    world.Insert(scene);
    scene.Part(0).m_body->SetLinearVelocity({0, -100, 0});
    u32 steps = 0;
    while (scene.Part(0).m_body->GetState() == kv::physics::ACTIVE_BODY && steps < 50) {
        world.Step();
        ++steps;
    }
    EXPECT_EQ(scene.Part(0).m_body->GetState(), kv::physics::FROZEN_BODY);
    EXPECT_LT(scene.Part(0).m_body->GetPosition().y, -600.0f);
    EXPECT_GT(scene.Part(0).m_body->GetPosition().y, -700.0f);
    // A static body is never frozen, wherever it is.
    scene.Part(1).m_body->SetPosition({5, -800, 0});
    world.world->SetPartDirty(scene.Part(1), 1);
    world.Step();
    EXPECT_EQ(scene.Part(1).m_body->GetState(), kv::physics::STATIC_BODY);
}

TEST(PhysicsWorldStep, NearlyUprightCapsulesAreMadeExactlyUpright) {
    struct Case {
        float tilt;
        bool corrected;
    } cases[] = {{0.00005f, true}, {0.001f, false}};
    for (const Case& c : cases) {
        kv::collision::InitializeVTables();
        kv::collision::CapsuleVolume capsule(0.3f, 0.5f);
        kv::physics::Part part;
        part.m_volume = &capsule;
        part.m_partTM.xAxis = {1, c.tilt, 0};
        part.m_partTM.yAxis = {-c.tilt, 1, c.tilt};
        part.m_partTM.zAxis = {0, -c.tilt, 1};
        part.m_partTM.wAxis = {0, 10, 0};
        kv::physics::Assembly assembly;
        assembly.m_partList = &part;
        assembly.m_numParts = 1;
        TestWorld world(SmallParameters());
        ASSERT_TRUE(world.world->InsertAssembly(assembly, kv::physics::STATIC_BODY));
        world.world->ForceCapsulesUpright();
        const kv::physics::Matrix44Affine m = part.GetTransform();
        if (c.corrected) {
            EXPECT_EQ(m.xAxis.y, 0.0f);
            EXPECT_EQ(m.yAxis.x, 0.0f);
            EXPECT_EQ(m.yAxis.z, 0.0f);
            EXPECT_EQ(m.zAxis.y, 0.0f);
            EXPECT_EQ(part.m_partTM.yAxis.x, 0.0f);
        } else {
            EXPECT_NEAR(m.yAxis.x, -c.tilt, 1e-6f);
        }
        world.world->RemoveAssembly(assembly);
    }
}

TEST(PhysicsWorldStep, SpinningStaticBodiesTurnAndKeepAUnitQuaternion) {
    Testing::PhysicsScene scene;
    scene.Box({0, 0, 0}, {2, 0.2f, 2}, 0.0f, true);
    TestWorld world(SmallParameters());
    world.Insert(scene);
    kv::physics::RigidBody* body = scene.Part(0).m_body;
    body->SetAngularVelocity({0, 1, 0});   // 1 rad/s about y
    body->SetLinearVelocity({0.5f, 0, 0});
    world.Steps(25);
    const kv::physics::Quaternion q = body->mQuat.GetQuaternion();
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    // Close to a turn of 1 rad about y after one second, and moved 0.5 along x.
    EXPECT_NEAR(2.0f * std::atan2(std::fabs(q.y), q.w), 1.0f, 0.01f);
    EXPECT_NEAR(body->GetPosition().x, 0.5f, 1e-4f);
    EXPECT_EQ(body->GetState(), kv::physics::STATIC_BODY);
    // Its box follows it.
    EXPECT_NEAR(world.world->m_partBBox[scene.Part(0).m_worldIndex].m_max.x - 0.5f,
                std::fabs(body->GetTransform().xAxis.x) * 2 + std::fabs(body->GetTransform().zAxis.x) * 2, 0.1f);
}

TEST(PhysicsWorldStep, RestingPairsReuseTheirCachedContactsUntilTheyAreMoved) {
    Testing::PhysicsScene scene;
    scene.Floor().Box({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 1.0f);
    TestWorld world(SmallParameters());
    world.Insert(scene);
    KVPWorld& w = *world.world;
    const kv::physics::ContactGenerator& generator = *w.ContactGenerator();
    world.Step();
    ASSERT_EQ(generator.m_paircount, 1u);
    // A new pair is never taken from the cache; a resting one is cached once both bodies cool.
    const u32 slot = generator.m_pairs[0].m_index;
    world.Steps(10);
    ASSERT_EQ(generator.m_paircount, 1u);
    ASSERT_EQ(generator.m_pairs[0].m_index, slot);
    EXPECT_EQ(generator.m_pairs[0].m_flags, 0u);
    EXPECT_EQ(generator.m_pairCachedContactData[slot].valid, 1u);
    EXPECT_EQ(generator.m_pairCachedContactData[slot].bodyB, scene.Part(1).m_body);
    // Moved by the game: a fresh box, a pair marked new, which the cache does not answer.
    scene.Part(1).m_body->SetPosition({0.0f, 0.49f, 0.0f});
    w.SetPartDirty(scene.Part(1), 1);
    w.WorldUpdate();
    ASSERT_EQ(generator.m_paircount, 1u);
    EXPECT_EQ(generator.m_pairs[0].m_flags, kv::physics::Pair::kNoCache);
    w.StepCollisionUpdate();
    EXPECT_EQ(generator.m_pairCachedContactData[generator.m_pairs[0].m_index].valid, 0u);
    EXPECT_GT(w.Simulation()->m_CT_Count, 0u);
}

// [SECTION] Stacks and towers of boxes

// The points of each pair of touching bodies, by the pair's two bodies.
std::map<std::pair<const void*, const void*>, std::vector<Vector3>> ContactPointsByPair(TestWorld& world) {
    std::map<std::pair<const void*, const void*>, std::vector<Vector3>> pairs;
    const kv::physics::Simulation& sim = *world.world->Simulation();
    for (u32 c = 0; c < sim.m_CT_Count; ++c) {
        const kv::physics::Contact& contact = sim.m_CT_Stack[c];
        pairs[{contact.mBodyA, contact.mBodyB}].push_back(contact.mPositionOnA);
    }
    return pairs;
}

TEST(PhysicsWorldStep, BoxesLyingFaceToFaceTouchAtEveryCornerOfTheFace) {
    Testing::PhysicsScene scene;
    scene.Floor().Stack({0, 0, 0}, 2, 0.5f);
    TestWorld world(SmallParameters());
    world.Insert(scene);
    for (u32 step = 0; step < 30; ++step) {
        world.Step();
        const auto pairs = ContactPointsByPair(world);
        ASSERT_EQ(pairs.size(), 2u) << "step " << step;
        for (const auto& [bodies, points] : pairs) {
            // A face held by fewer than its four corners rocks: every quadrant of the 1 x 1 face has a
            // point near its corner.
            ASSERT_GE(points.size(), 4u) << "step " << step;
            for (const float sx : {-1.0f, 1.0f}) {
                for (const float sz : {-1.0f, 1.0f}) {
                    const bool corner = std::any_of(points.begin(), points.end(), [&](const Vector3& p) {
                        return p.x * sx > 0.45f && p.z * sz > 0.45f;
                    });
                    EXPECT_TRUE(corner) << "step " << step << " corner " << sx << ", " << sz;
                }
            }
        }
    }
}

// A tower of the benchmark's blocks: three 1.5 x 0.5 x 0.5 m blocks of 1 kg a layer, crossed layer by
// layer, stepped as the game steps its world (1/25 s, 10 passes). Biased as the block-tower game biases
// its tower: a block's contacts with each block it carries take 0.85 of its inverse mass, below the top
// two layers.
struct TowerWorld {
    TowerWorld(unsigned layers, bool biased) : layers(layers), world(SmallParameters(64, 700, 1500)) {
        scene.Floor(0.0f, 40.0f).Tower({0, 0, 0}, layers, 3, 0.5f, 1.0f).Ball({-6, 2, 0}, 0.8f, 40.0f);
        world.Insert(scene);
        for (unsigned i = 0; i < scene.Count(); ++i) {
            placed.push_back(scene.Part(i).m_body->GetPosition());
        }
        for (unsigned layer = 0; biased && layer + 3 < layers; ++layer) {
            for (unsigned below = 1; below <= 3; ++below) {
                for (unsigned above = 1; above <= 3; ++above) {
                    world.world->ContactCreator()->SetMassBiasingRatio(scene.Part(3 * layer + below).m_worldIndex,
                                                                       scene.Part(3 * layer + 3 + above).m_worldIndex,
                                                                       0.85f);
                }
            }
        }
    }
    kv::physics::RigidBody& Block(unsigned block) { return *scene.Part(block).m_body; }
    kv::physics::RigidBody& Top() { return Block(3 * layers); }
    kv::physics::RigidBody& Ball() { return *scene.Part(3 * layers + 1).m_body; }

    unsigned layers;
    Testing::PhysicsScene scene;
    TestWorld world;
    std::vector<Vector3> placed;  // by scene index, as built
};

struct TowerCase {
    unsigned layers;
    bool biased;
};

// Ten passes from zero impulses carry 6 and 12 uniform layers; 18 sink at every joint and go over by
// step 150 unless biased as the game biases its tower.
TEST(PhysicsWorldStep, TowersStandAMinuteUntouched) {
    for (const TowerCase c : {TowerCase{6, false}, TowerCase{12, false}, TowerCase{18, true}}) {
        TowerWorld tower(c.layers, c.biased);
        tower.world.Steps(1500);
        for (unsigned block = 1; block <= 3 * c.layers; ++block) {
            const Vector3 p = tower.Block(block).GetPosition();
            const Vector3 placed = tower.placed[block];
            // Each joint between layers may settle by millimetres, and the top may creep by centimetres
            // (a fifth of a block's width at most); no block leaves its place.
            EXPECT_NEAR(p.y, placed.y, 0.05f) << c.layers << " layers, block " << block;
            EXPECT_LT(std::hypot(p.x - placed.x, p.z - placed.z), 0.1f) << c.layers << " layers, block " << block;
        }
    }
}

TEST(PhysicsWorldStep, ABallKnocksATowerOver) {
    for (const TowerCase c : {TowerCase{12, false}, TowerCase{18, true}}) {
        TowerWorld tower(c.layers, c.biased);
        tower.world.Steps(100);
        ASSERT_NEAR(tower.Top().GetPosition().y, tower.placed[3 * c.layers].y, 0.05f) << c.layers << " layers";
        tower.Ball().SetLinearVelocity({12.0f, 0.0f, 0.0f});
        tower.world.Steps(300);
        // The top layer has come down most of the way to the floor.
        EXPECT_LT(tower.Top().GetPosition().y, 2.0f) << c.layers << " layers";
    }
}

}  // namespace
