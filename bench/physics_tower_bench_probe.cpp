// Measures what the world's step does to a resting stack or block tower, as the tower benchmark steps it:
// contact points per touching pair, how much each of the solver's passes still changes the contact
// impulses, how far blocks sink below and drift from where they were placed, and how fast they still move.
// physics_tower_bench_probe [layers: 0 a 5-box stack, 100 + n a stack of n] [passes] [steps] [report every]
//                           [mass-biasing ratio between a block and each one it rests on]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "kv/physics/Simulation.h"
#include "kv/physics/SimulationIsland.h"
#include "physics/KVPWorld.h"
#include "testing/physics_scene.h"
#include "testing/physics_world.h"

namespace {

using kv::physics::Vector3;
namespace SS = Zeph::StasisSolver;

// One step is 0.04 s. The same constant scales the solver's impulses for the report, so a change
// of step length carries through to the printed figures.
constexpr float kStep = 1.0f / 25.0f;

}  // namespace

int main(int argc, char** argv) {
    const unsigned layers = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 18;
    const unsigned passes = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 10;
    const unsigned steps = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 300;
    const unsigned every = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 50;
    const float bias = argc > 5 ? static_cast<float>(std::atof(argv[5])) : 1.0f;
    Testing::PhysicsScene scene;
    const kv::physics::Material material{0.5f, 0.5f, 0.0f};
    // The floor goes in first and so is part 0. The loops that measure or bias blocks rely on this
    // and start at part 1.
    scene.WithMaterial(material).Floor(0.0f, 40.0f);
    if (layers == 0) {
        scene.Stack({0, 0, 0}, 5, 0.5f);
    } else if (layers >= 100) {
        scene.Stack({0, 0, 0}, layers - 100, 0.5f);
    } else {
        scene.Tower({0, 0, 0}, layers, 3, 0.5f, 1.0f);
    }
    Testing::Physics::TestWorld physics(Testing::Physics::TowerParameters(), kStep);
    KVPWorld* world = physics.world;
    kv::physics::Simulation* sim = world->Simulation();
    scene.ForEach([&](Testing::PhysicsScene::Body& body) { world->InsertAssembly(*body.assembly, kv::physics::ACTIVE_BODY); });
    if (bias != 1.0f && (layers == 0 || layers >= 100)) {
        const float r = bias;
        // Part a + 1 rests on part a, so five boxes give the pairs (1,2), (2,3), (3,4) and (4,5).
        // The floor keeps its pairs unbiased. Testing a + 1 < Count() avoids the unsigned wrap
        // that Count() - 1 would risk.
        for (unsigned a = 1; a + 1 < scene.Count(); ++a) {
            world->ContactCreator()->SetMassBiasingRatio(scene.Part(a).m_worldIndex, scene.Part(a + 1).m_worldIndex, r);
        }
    }
    if (bias != 1.0f && layers > 0 && layers < 100) {
        const float r = bias;
        for (unsigned a = 1; a < scene.Count(); ++a) {
            for (unsigned b = a + 1; b < scene.Count(); ++b) {
                // Parts 1 to 3 are layer 0, 4 to 6 layer 1, and so on, matching the 3 blocks a
                // layer passed to Tower. For a = 2 and b = 5, (5 - 1) / 3 = 1 equals (2 - 1) / 3 +
                // 1, so the pair is biased. This takes in every pair of blocks from neighbouring
                // layers, touching or not.
                if ((b - 1) / 3 == (a - 1) / 3 + 1) {
                    world->ContactCreator()->SetMassBiasingRatio(scene.Part(a).m_worldIndex, scene.Part(b).m_worldIndex, r);
                }
            }
        }
    }
    // Taken before the first step and with the floor included, so that placed[i] belongs to part
    // i.
    std::vector<Vector3> placed;
    for (unsigned i = 0; i < scene.Count(); ++i) {
        placed.push_back(scene.Part(i).m_body->GetPosition());
    }
    kv::physics::SimulationIsland& island = sim->m_islands;
    std::vector<double> passChange(passes, 0.0), passNormal(passes, 0.0);
    for (unsigned step = 0; step < steps; ++step) {
        // Emptied ahead of each world update, so nothing cached by one step reaches the next.
        world->ContactCache()->Clear();
        sim->m_MaxIteration = passes;
        sim->m_MaxPenetrationIteration = passes;
        world->WorldUpdate();
        world->StepCollisionUpdate();
        if (step == 0 || step == steps - 1) {
            std::map<std::pair<const void*, const void*>, unsigned> perPair;
            for (u32 c = 0; c < sim->m_CT_Count; ++c) {
                // The key keeps the order of the two bodies, so A-B and B-A would count as two
                // pairs.
                ++perPair[{sim->m_CT_Stack[c].mBodyA, sim->m_CT_Stack[c].mBodyB}];
            }
            // Turns the counts round, from points of each pair to pairs with that many points: "4
            // x5" means five pairs with 4 points each.
            std::map<unsigned, unsigned> histogram;
            for (const auto& [pair, n] : perPair) {
                ++histogram[n];
            }
            std::printf("step %u: %u contacts over %zu pairs; points per pair:", step, sim->m_CT_Count, perPair.size());
            for (const auto& [n, pairs] : histogram) {
                std::printf(" %u x%u", n, pairs);
            }
            std::printf("\n");
        }
        // The step's stages one by one, the passes counted.
        if (island.m_completedStages != 0) {
            sim->PrepareSimulationUpdate(kStep);
        }
        using namespace kv::physics;
        // Stops short of the solve stage: the loop below needs the compiled constraints, and must
        // make the passes itself to see the impulses between them.
        island.SimulationUpdate(sim, STAGE_POPULATE_BODIES | STAGE_POPULATE_CONTACTS | STAGE_COMPILE_CONTACTS, nullptr, 0);
        // Rounds up to an even count, 7 to 8 and 8 to 8. The solver itself is given the unrounded
        // count.
        const u32 n = (island.m_contactConstraintsCount + 1) & ~1u;
        for (unsigned pass = 0; pass < passes; ++pass) {
            // The pass updates the impulses in place, so they are copied first to have something
            // to compare with.
            std::vector<Vector3> before(n);
            for (u32 i = 0; i < n; ++i) {
                before[i] = island.m_contactAndPenetrationImpulses.GetV(i, 1);
            }
            SS::SolveContactAndPenetrationTwoBodyMacro(island.m_contactAndPenetrationTwoBodyConstraints,
                                                       island.m_contactAndPenetrationImpulses, island.m_displacements,
                                                       island.m_corrections, island.m_relaxations,
                                                       island.m_contactConstraintsCount);
            double change = 0.0, normal = 0.0;
            for (u32 i = 0; i < n; ++i) {
                const Vector3 d = island.m_contactAndPenetrationImpulses.GetV(i, 1) - before[i];
                change += kv::math::fpu::Magnitude(d);
                // Only the part of the change along the contact normal, made positive so that
                // contacts do not cancel out. A change of (0, 3, 4) on a normal of (0, 1, 0) adds
                // 5 to change and 3 here.
                normal += std::fabs(kv::math::fpu::Dot(d, island.m_contactAndPenetrationTwoBodyConstraints.GetV(i, SS::kCNormal)));
            }
            // Dividing by the step squared, 0.0016, gives the newtons of the report: 0.016 becomes
            // 10. Each pass keeps its own sum over all steps.
            passChange[pass] += change / (kStep * kStep);
            passNormal[pass] += normal / (kStep * kStep);
        }
        island.m_numSolverIterations = 0;  // the passes are done: only what the solve stage writes after them
        island.SimulationUpdate(sim, STAGE_SOLVE | STAGE_DYNAMIC_UPDATE | STAGE_EXTRACT_BODIES, nullptr, 0);
        world->DispatchContactCallbacks();
        world->MoveStaticBodiesWithVelocity();
        // The last step is reported even when it is no multiple: 300 steps reported every 70 give
        // 70, 140, 210, 280 and 300.
        if ((step + 1) % every == 0 || step + 1 == steps) {
            // The extremes may come from different blocks. As lowest starts at 0 and only falls,
            // blocks that rose leave it at 0.
            float fastest = 0.0f, lowest = 0.0f, drift = 0.0f;
            unsigned frozen = 0;
            for (unsigned i = 1; i < scene.Count(); ++i) {
                const kv::physics::RigidBody* b = scene.Part(i).m_body;
                fastest = std::max(fastest, kv::math::fpu::Magnitude(b->GetLinearVelocity()));
                lowest = std::min(lowest, b->GetPosition().y - placed[i].y);
                drift = std::max(drift, std::hypot(b->GetPosition().x - placed[i].x, b->GetPosition().z - placed[i].z));
                frozen += b->GetState() == kv::physics::FROZEN_BODY ? 1u : 0u;
            }
            std::printf("after %u steps: top %.4f m (placed %.4f), fastest %.5f m/s, lowest %.2f mm, drift %.2f mm, "
                        "frozen %u, top cool-down %u\n",
                        step + 1, scene.Part(scene.Count() - 1).m_body->GetPosition().y, placed.back().y, fastest,
                        1000 * lowest, 1000 * drift, frozen, scene.Part(scene.Count() - 1).m_body->mCooldown);
        }
    }
    // Each figure is summed over the contacts and averaged over the steps. Figures that shrink
    // towards 0 along the line mean the later passes barely change the impulses.
    std::printf("mean total |dP| per pass (N):");
    for (unsigned pass = 0; pass < passes; ++pass) {
        std::printf(" %.1f", passChange[pass] / steps);
    }
    std::printf("\nmean normal |dPn| per pass (N):");
    for (unsigned pass = 0; pass < passes; ++pass) {
        std::printf(" %.1f", passNormal[pass] / steps);
    }
    std::printf("\n");
    world->Release();
    return 0;
}
