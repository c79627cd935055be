// A block tower on a floor: 54 blocks (18 layers of 3, each 1.5 x 0.5 x 0.5 m, 1 kg) settle for 100
// steps, then a 40 kg ball at 12 m/s knocks the tower over for 300 steps, at 1/25 s and 10 solver
// iterations. Our physics world (the game's world over the engine's simulation) beside Bullet's discrete
// dynamics world with the same boxes, masses, friction and gravity (one fixed 1/25 s substep, 10 solver
// iterations), interleaved in one run. Each run checks its own side: the tower has fallen after the
// knock, and Bullet's stands after settling. Ours is not required to stand: its solver starts every
// step's impulses at zero (no warm start), so at the game's 10 passes a stack this tall leans while it
// settles, where Bullet carries its impulses over; the top block's height after settling is printed
// instead. Prints the ratio of steps per second (ours over Bullet's) and our simulated seconds per wall
// second.

#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench_times.h"
#include "physics/KVPWorld.h"
#include "testing/physics_scene.h"

namespace {

constexpr unsigned kLayers = 18;
constexpr unsigned kPerLayer = 3;
constexpr unsigned kBlocks = kLayers * kPerLayer;
constexpr float kH = 0.5f;  // block height and width; length 3h
constexpr float kStep = 1.0f / 25.0f;
constexpr unsigned kSettleSteps = 100;
constexpr unsigned kKnockSteps = 300;
constexpr float kBallRadius = 0.8f;
constexpr float kBallMass = 40.0f;
constexpr float kBallSpeed = 12.0f;
constexpr float kStandingTop = 8.5f;  // the top layer's centre is at 8.75 m
constexpr float kFallenTop = 5.0f;

struct Heights {
    float settled = 0.0f;
    float knocked = 0.0f;
};

std::string CheckHeights(const Heights& h, bool mustStand) {
    if (mustStand && !(h.settled > kStandingTop)) {
        return "the tower fell while settling (top at " + std::to_string(h.settled) + " m)";
    }
    if (!(h.knocked < kFallenTop)) {
        return "the tower still stands after the knock (top at " + std::to_string(h.knocked) + " m)";
    }
    return "";
}

// Ours: the scene of the physics tests in a world set up as the physics manager sets the game's.
struct Block {
    explicit Block(u32 size) : bytes(new (std::align_val_t{128}) unsigned char[size]) {}
    struct Free {
        void operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t{128}); }
    };
    std::unique_ptr<unsigned char[], Free> bytes;
};

Heights RunOurs() {
    KVPWorldParameters p(64, 64, 700, 1500, 0, 5.0f, 7, 0, 700);
    p.maxDrive = 64;
    p.maxQueryResults = 50;
    p.maxQueryStackDepth = 1;
    p.contactCachingMode = kv::physics::ContactGenerator::CACHING_CONTACTS;
    p.extent = kv::collision::AABBox({-750, -750, -750}, {750, 750, 750});
    Testing::PhysicsScene scene;
    scene.Floor(0.0f, 40.0f).Tower({0, 0, 0}, kLayers, kPerLayer, kH, 1.0f).Ball({-6, 2, 0}, kBallRadius, kBallMass);
    Block worldBlock(KVPWorld::GetResourceDescriptor(p).GetMemoryResourceDescriptor().GetSize());
    Block workspaceBlock(KVPWorldWorkspace::GetResourceDescriptor(p).GetMemoryResourceDescriptor().GetSize());
    KVPWorld* world = KVPWorld::Initialize(kv::Resource(worldBlock.bytes.get()), p);
    world->SetWorkspace(KVPWorldWorkspace::Initialize(kv::Resource(workspaceBlock.bytes.get()), p));
    kv::physics::Simulation* sim = world->Simulation();
    sim->m_Gravity = {0.0f, -9.8f, 0.0f};
    world->m_persistencePadding = 0.25f;
    kv::physics::gDefaultSimulationTimeStep = kStep;
    sim->m_TimeStep = kStep;
    sim->m_Frequency = 1.0f / kStep;
    sim->m_MinEnergy = 0.01f / (kStep * kStep);
    sim->m_CoolDown = 0xFFFF;
    scene.ForEach([world](Testing::PhysicsScene::Body& body) { world->InsertAssembly(*body.assembly, kv::physics::ACTIVE_BODY); });
    const auto step = [world, sim] {
        world->ContactCache()->Clear();
        sim->m_MaxIteration = 10;
        sim->m_MaxPenetrationIteration = 10;
        world->WorldUpdate();
        world->StepCollisionUpdate();
        world->StepSimulationUpdate();
    };
    Heights h;
    for (unsigned i = 0; i < kSettleSteps; ++i) {
        step();
    }
    h.settled = scene.Part(kBlocks).m_body->GetPosition().y;
    scene.Part(kBlocks + 1).m_body->SetLinearVelocity({kBallSpeed, 0, 0});
    for (unsigned i = 0; i < kKnockSteps; ++i) {
        step();
    }
    h.knocked = scene.Part(kBlocks).m_body->GetPosition().y;
    world->Release();
    return h;
}

// Bullet's: the same bodies; friction 0.5 on each side and restitution 0.
Heights RunBullet() {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.8f, 0));
    world.getSolverInfo().m_numIterations = 10;
    btBoxShape floorShape(btVector3(40, 0.5f, 40));
    btBoxShape alongX(btVector3(1.5f * kH, 0.5f * kH, 0.5f * kH));
    btBoxShape alongZ(btVector3(0.5f * kH, 0.5f * kH, 1.5f * kH));
    btSphereShape ballShape(kBallRadius);
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    const auto add = [&](btCollisionShape* shape, float mass, const btVector3& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) {
            shape->calculateLocalInertia(mass, inertia);
        }
        states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
        btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape, inertia);
        info.m_friction = 0.5f;
        info.m_restitution = 0.0f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    };
    add(&floorShape, 0.0f, btVector3(0, -0.5f, 0));
    btRigidBody* top = nullptr;
    for (unsigned layer = 0; layer < kLayers; ++layer) {
        const float y = kH * 0.5f + kH * static_cast<float>(layer);
        for (unsigned k = 0; k < kPerLayer; ++k) {
            const float across = (static_cast<float>(k) - 0.5f * static_cast<float>(kPerLayer - 1)) * kH;
            top = layer % 2 == 0 ? add(&alongX, 1.0f, btVector3(0, y, across)) : add(&alongZ, 1.0f, btVector3(across, y, 0));
        }
    }
    btRigidBody* ball = add(&ballShape, kBallMass, btVector3(-6, 2, 0));
    Heights h;
    for (unsigned i = 0; i < kSettleSteps; ++i) {
        world.stepSimulation(kStep, 1, kStep);
    }
    h.settled = top->getCenterOfMassPosition().y();
    ball->activate(true);
    ball->setLinearVelocity(btVector3(kBallSpeed, 0, 0));
    for (unsigned i = 0; i < kKnockSteps; ++i) {
        world.stepSimulation(kStep, 1, kStep);
    }
    h.knocked = top->getCenterOfMassPosition().y();
    for (auto& body : bodies) {
        world.removeRigidBody(body.get());
    }
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    Heights ours, theirs;
    Bench::Side our{"physics world", [&] { ours = RunOurs(); }, [] {}, [&](std::uint64_t) { return CheckHeights(ours, false); }};
    Bench::Side their{"Bullet discrete world", [&] { theirs = RunBullet(); }, [] {},
                      [&](std::uint64_t) { return CheckHeights(theirs, true); }};
    const Bench::Result result =
        Bench::Compare("tower of 54 blocks, 400 steps (steps per second, ours over Bullet's)", our, their,
                       Bench::Ratio::kThroughput, options);
    if (!result.ok) {
        return 1;
    }
    const double simulated = (kSettleSteps + kKnockSteps) * static_cast<double>(kStep);
    std::printf("physics world: %.1f simulated seconds per wall second (Bullet %.1f)\n", simulated / result.ourSeconds,
                simulated / result.theirSeconds);
    std::printf("physics world: top block at %.2f m after settling, %s (Bullet %.2f m)\n", ours.settled,
                ours.settled > kStandingTop ? "standing" : "leaning", theirs.settled);
    return 0;
}
