// A block tower on a floor: 54 blocks (18 layers of 3, each 1.5 x 0.5 x 0.5 m, 1 kg) settle for 100
// steps, then a 40 kg ball at 12 m/s knocks the tower over for 300 steps, at 1/25 s and 10 solver
// iterations. Our physics world (the game's world over the engine's simulation) beside Bullet's discrete
// dynamics world with the same boxes, masses, friction and gravity (one fixed 1/25 s substep, 10 solver
// iterations), interleaved in one run; both sides' blocks, floor and ball have friction 0.5 and no
// bounce. Our tower is biased as the block-tower game biases its own: each block's contacts with the
// layer above take 0.85 of its inverse mass, below the top two layers. The solver's passes start from
// zero every step, and ten passes do not carry the weight of 18 uniform layers down: without the
// biasing the tower sinks at every joint and goes over by step 150; with it the top sits 4 cm low and
// stands. Each run checks its own side: the tower stands after settling (its top block above 8.5 m) and
// has fallen after the knock. Prints the ratio of steps per second (ours over Bullet's), our simulated
// seconds per wall second and both towers' heights after settling.
// Then 2000 nearest-hit ray casts into our settled tower and the ball beside it: our world's line query
// beside Bullet's rayTest on a collision world of the same shapes at our bodies' settled places,
// interleaved; every cast's hit is checked against exact tests over every body and against Bullet's.

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_times.h"
#include "kv/collision/VolumeQueries.h"
#include "kv/core/resource/Creator.h"
#include "kv/core/resource/ResourceAllocatorRegistry.h"
#include "Zeph/StasisSolver/StasisSolver.h"
#include "physics/KVPWorld.h"
#include "testing/physics_scene.h"
#include "testing/physics_world.h"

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
constexpr float kFriction = 0.5f;
constexpr float kMassBias = 0.85f;  // the block-tower game's
// Bullet's bodies have one friction and restitution 0; ours take the same for both frictions.
const kv::physics::Material kMaterial{kFriction, kFriction, 0.0f};

struct Heights {
    float settled = 0.0f;
    float knocked = 0.0f;
    std::uint64_t state = 0;  // ours: every body's place, turn and velocities after the knock, bit for bit
};

// FNV-1a over the bits of every body's state: a change of speed work that moves a single bit shows here.
std::uint64_t StateDigest(Testing::PhysicsScene& scene) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    const auto add = [&h](float f) {
        const std::uint32_t v = std::bit_cast<std::uint32_t>(f);
        for (int i = 0; i < 4; ++i) {
            h = (h ^ ((v >> (8 * i)) & 0xFFu)) * 0x100000001B3ull;
        }
    };
    for (unsigned i = 0; i < scene.Count(); ++i) {
        const kv::physics::RigidBody& b = *scene.Part(i).m_body;
        const kv::physics::Quaternion q = b.mQuat.GetQuaternion();
        for (const kv::physics::Vector3& v : {b.GetPosition(), b.GetLinearVelocity(), b.GetAngularVelocity()}) {
            add(v.x), add(v.y), add(v.z);
        }
        add(q.x), add(q.y), add(q.z), add(q.w);
    }
    return h;
}

std::string CheckHeights(const Heights& h) {
    if (!(h.settled > kStandingTop)) {
        return "the tower fell while settling (top at " + std::to_string(h.settled) + " m)";
    }
    if (!(h.knocked < kFallenTop)) {
        return "the tower still stands after the knock (top at " + std::to_string(h.knocked) + " m)";
    }
    return "";
}

// Ours: the scene of the physics tests in a world set up as the physics manager sets the game's.
class OurTower {
public:
    OurTower() : physics(Testing::Physics::TowerParameters(), kStep) {
        scene.WithMaterial(kMaterial)
            .Floor(0.0f, 40.0f)
            .Tower({0, 0, 0}, kLayers, kPerLayer, kH, 1.0f)
            .Ball({-6, 2, 0}, kBallRadius, kBallMass);
        scene.ForEach([this](Testing::PhysicsScene::Body& body) { world->InsertAssembly(*body.assembly, kv::physics::ACTIVE_BODY); });
        // Scene index 1 + 3 layer + k: each block against the blocks it carries, as the game sets them.
        for (unsigned layer = 0; layer + 3 < kLayers; ++layer) {
            for (unsigned below = 0; below < kPerLayer; ++below) {
                for (unsigned above = 0; above < kPerLayer; ++above) {
                    world->ContactCreator()->SetMassBiasingRatio(
                        scene.Part(1 + kPerLayer * layer + below).m_worldIndex,
                        scene.Part(1 + kPerLayer * (layer + 1) + above).m_worldIndex, kMassBias);
                }
            }
        }
    }
    ~OurTower() { world->Release(); }
    void Step() { physics.Step(); }

    Testing::Physics::TestWorld physics;
    KVPWorld* world = physics.world;
    Testing::PhysicsScene scene;
};

Heights RunOurs() {
    OurTower tower;
    Heights h;
    for (unsigned i = 0; i < kSettleSteps; ++i) {
        tower.Step();
    }
    h.settled = tower.scene.Part(kBlocks).m_body->GetPosition().y;
    tower.scene.Part(kBlocks + 1).m_body->SetLinearVelocity({kBallSpeed, 0, 0});
    for (unsigned i = 0; i < kKnockSteps; ++i) {
        tower.Step();
    }
    h.knocked = tower.scene.Part(kBlocks).m_body->GetPosition().y;
    h.state = StateDigest(tower.scene);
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
        info.m_friction = kFriction;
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

// [SECTION] Ray casts

constexpr unsigned kRays = 2000;

struct Ray {
    kv::physics::Vector3 from, to;
};

// Half straight down onto the tower's footprint and round it, half across it from a ring 8 m out.
std::vector<Ray> MakeRays() {
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> footprint(-2.0f, 2.0f), height(0.1f, 10.0f), angle(0.0f, 6.2831853f);
    std::vector<Ray> rays;
    for (unsigned i = 0; i < kRays; ++i) {
        if (i % 2 == 0) {
            const float x = footprint(random), z = footprint(random);
            rays.push_back({{x, 15.0f, z}, {x, -1.0f, z}});
        } else {
            const float a = angle(random);
            rays.push_back({{8.0f * std::cos(a), height(random), 8.0f * std::sin(a)},
                            {footprint(random) * 0.5f, height(random), footprint(random) * 0.5f}});
        }
    }
    return rays;
}

// The nearest hit of a cast: the body's index in the scene (-1 for none) and the line parameter.
struct CastHit {
    int body = -1;
    float fraction = 1.0f;
    float facing = 1.0f;  // ours: |cosine| between the ray and the hit normal
};

btTransform ToBullet(const kv::physics::Matrix44Affine& m) {
    // Our rows are the local axes in world space; Bullet's basis holds them as columns.
    const btMatrix3x3 basis(m.xAxis.x, m.yAxis.x, m.zAxis.x, m.xAxis.y, m.yAxis.y, m.zAxis.y, m.xAxis.z, m.yAxis.z,
                            m.zAxis.z);
    return btTransform(basis, btVector3(m.wAxis.x, m.wAxis.y, m.wAxis.z));
}

// Our settled tower and a Bullet collision world of the same shapes where our bodies came to rest.
class CastWorlds {
public:
    CastWorlds() : dispatcher(&configuration), world(&dispatcher, &broadphase, &configuration), rays(MakeRays()) {
        for (unsigned i = 0; i < kSettleSteps; ++i) {
            ours.Step();
        }
        query = kv::Creator<kv::collision::VolumeLineQuery>(allocator).New(4u, 4u);
        for (unsigned i = 0; i < ours.scene.Count(); ++i) {
            const kv::physics::Part& part = ours.scene.Part(i);
            partIndex[&part] = static_cast<int>(i);
            const kv::collision::Volume& v = *part.m_volume;
            const kv::physics::Matrix44Affine tm = part.GetTransform();
            const kv::physics::Matrix44Affine placed = v.WorldTransform(&tm);
            if (v.GetType() == kv::collision::VOLUMETYPEBOX) {
                shapes.push_back(std::make_unique<btBoxShape>(btVector3(v.boxData.hx, v.boxData.hy, v.boxData.hz)));
            } else {
                shapes.push_back(std::make_unique<btSphereShape>(v.radius));
            }
            objects.push_back(std::make_unique<btCollisionObject>());
            objects.back()->setCollisionShape(shapes.back().get());
            objects.back()->setWorldTransform(ToBullet(placed));
            objects.back()->setUserIndex(static_cast<int>(i));
            world.addCollisionObject(objects.back().get());
        }
        world.updateAabbs();
        ourHits.resize(rays.size());
        theirHits.resize(rays.size());
        // Each side's samples are checked against the other side's first answers.
        CastOurs();
        CastTheirs();
        ourReference = ourHits;
        theirReference = theirHits;
        for (const Ray& ray : rays) {
            exactHits.push_back(ExactNearest(ray));
        }
        const std::string agreement = Compare(ourReference, theirReference);
        std::printf("ray casts: %s; %u of %zu rays apart (%u on another body), the others' hits within %.2f mm across "
                    "the surface\n",
                    agreement.empty() ? "both sides agree" : agreement.c_str(), roundedRays, rays.size(), differentBodies,
                    1000.0 * largestGap);
    }
    ~CastWorlds() {
        for (auto& object : objects) {
            world.removeCollisionObject(object.get());
        }
        allocator.DoFree(query.m_resource);
    }

    void CastOurs() {
        kv::collision::VolumeLineQuery& q = *query.Get();
        for (std::size_t i = 0; i < rays.size(); ++i) {
            q.SetUp(nullptr, nullptr, 0, rays[i].from, rays[i].to, 0.0f);
            kv::collision::VolumeLineSegIntersectResult result{};
            u32 tag = 0;
            const kv::physics::Part* part = ours.world->LineQuery(q, 0xFFFF0000u, result, tag);
            const kv::physics::Vector3 d = rays[i].to - rays[i].from;
            ourHits[i] = part != nullptr ? CastHit{partIndex.at(part), result.lineParam,
                                                   std::fabs(kv::math::fpu::Dot(d, result.normal)) /
                                                       std::sqrt(kv::math::fpu::MagnitudeSquared(d))}
                                         : CastHit{};
        }
    }
    void CastTheirs() {
        for (std::size_t i = 0; i < rays.size(); ++i) {
            const btVector3 from(rays[i].from.x, rays[i].from.y, rays[i].from.z), to(rays[i].to.x, rays[i].to.y, rays[i].to.z);
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            world.rayTest(from, to, callback);
            theirHits[i] = callback.hasHit() ? CastHit{callback.m_collisionObject->getUserIndex(), callback.m_closestHitFraction}
                                             : CastHit{};
        }
    }
    // Ours against the exact tests over every body on every ray: the same nearest hit within 0.1 mm.
    // Ours against Bullet's: the hit points within 1 cm of each other across the surface (Bullet's convex
    // cast stops within millimetres of it, not on it) and on the same body, for all but 2% of the rays:
    // Bullet rounds a box's edges by its 4 cm margin, which rays grazing a face or passing the seam
    // between two blocks meet before the face, or instead of missing.
    std::string Compare(const std::vector<CastHit>& ourSide, const std::vector<CastHit>& theirSide) const {
        unsigned hits = 0;
        differentBodies = 0;
        roundedRays = 0;
        largestGap = 0.0f;
        for (std::size_t i = 0; i < rays.size(); ++i) {
            const CastHit& a = ourSide[i];
            const CastHit& b = theirSide[i];
            const float length = std::sqrt(kv::math::fpu::MagnitudeSquared(rays[i].to - rays[i].from));
            const float gap = std::fabs(a.fraction - b.fraction) * length * a.facing;
            const CastHit exact = exactHits[i];
            if ((a.body < 0) != (exact.body < 0) || std::fabs(exact.fraction - a.fraction) * length > 1e-4f) {
                return "ray " + std::to_string(i) + ": ours hit body " + std::to_string(a.body) + " at " +
                       std::to_string(a.fraction) + " (exactly body " + std::to_string(exact.body) + " at " +
                       std::to_string(exact.fraction) + "), Bullet's body " + std::to_string(b.body) + " at " +
                       std::to_string(b.fraction);
            }
            hits += a.body >= 0 ? 1u : 0u;
            if (a.body != b.body || gap > 0.01f) {
                ++roundedRays;
                differentBodies += a.body != b.body ? 1u : 0u;
            } else {
                largestGap = std::max(largestGap, gap);
            }
        }
        if (roundedRays > rays.size() / 50) {
            return std::to_string(roundedRays) + " rays hit another body or more than 1 cm apart";
        }
        // Enough of the rays meet the tower for the comparison to mean something.
        return hits > rays.size() / 4 ? "" : "only " + std::to_string(hits) + " rays hit anything";
    }

    OurTower ours;
    kv::SystemAllocatorGeneric allocator;
    kv::AllocatedResource<kv::collision::VolumeLineQuery> query;
    std::map<const kv::physics::Part*, int> partIndex;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btCollisionWorld world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<Ray> rays;
    // Forgets a side's answers before it runs again, so that a sample that answers nothing fails.
    static void Forget(std::vector<CastHit>& hits) { std::fill(hits.begin(), hits.end(), CastHit{-2, -1.0f}); }

    // The nearest body the ray enters by the exact tests, and where (-1 and 1 for none).
    CastHit ExactNearest(const Ray& ray) const {
        CastHit best;
        for (unsigned i = 0; i < ours.scene.Count(); ++i) {
            float enter = 0.0f, leave = 1.0f;
            if (Enters(ray, static_cast<int>(i), enter, leave) && enter <= leave && enter < best.fraction) {
                best = {static_cast<int>(i), enter};
            }
        }
        return best;
    }
    // Where the ray enters the body: slabs of a box in its frame, or the sphere's quadratic.
    float Exact(const Ray& ray, int body) const {
        float enter = 0.0f, leave = 1.0f;
        Enters(ray, body, enter, leave);
        return enter;
    }
    bool Enters(const Ray& ray, int body, float& enter, float& leave) const {
        const kv::physics::Part& part = const_cast<Testing::PhysicsScene&>(ours.scene).Part(static_cast<unsigned>(body));
        const kv::collision::Volume& v = *part.m_volume;
        const kv::physics::Matrix44Affine tm = part.GetTransform();
        const kv::physics::Matrix44Affine m = v.WorldTransform(&tm);
        using kv::math::fpu::Dot;
        const kv::physics::Vector3 d = ray.to - ray.from, o = ray.from - m.wAxis;
        if (v.GetType() != kv::collision::VOLUMETYPEBOX) {
            const float a = Dot(d, d), b = Dot(o, d), c = Dot(o, o) - v.radius * v.radius;
            const float disc = b * b - a * c;
            if (disc < 0.0f) {
                return false;
            }
            enter = std::max(enter, (-b - std::sqrt(disc)) / a);
            leave = std::min(leave, (-b + std::sqrt(disc)) / a);
            return enter <= leave;
        }
        const kv::physics::Vector3 axes[3] = {m.xAxis, m.yAxis, m.zAxis};
        const float half[3] = {v.boxData.hx, v.boxData.hy, v.boxData.hz};
        for (int k = 0; k < 3; ++k) {
            const float ok = Dot(o, axes[k]), dk = Dot(d, axes[k]);
            if (dk != 0.0f) {
                enter = std::max(enter, std::min((-half[k] - ok) / dk, (half[k] - ok) / dk));
                leave = std::min(leave, std::max((-half[k] - ok) / dk, (half[k] - ok) / dk));
            } else if (std::fabs(ok) > half[k]) {
                return false;
            }
        }
        return enter <= leave;
    }

    std::vector<CastHit> ourHits, theirHits, ourReference, theirReference, exactHits;
    mutable unsigned differentBodies = 0;
    mutable float largestGap = 0.0f;
    mutable unsigned roundedRays = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // --registers=16 (before any other argument): our contact passes in the build for 16 vector
    // registers even where the processor has 32, to set the two builds beside each other in one binary.
    if (argc >= 2 && std::string(argv[1]) == "--registers=16") {
        Zeph::StasisSolver::AllowWideContactRegisters(false);
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
    // --ours=N: only our side's tower, N times, for a profiler (no comparison, no casts).
    if (argc == 2 && std::string(argv[1]).rfind("--ours=", 0) == 0) {
        const int runs = std::max(1, std::atoi(argv[1] + 7));
        Heights h;
        for (int i = 0; i < runs; ++i) {
            h = RunOurs();
        }
        const std::string wrong = CheckHeights(h);
        std::printf("physics world: %s; state after the knock %016llx\n", wrong.empty() ? "stands, then falls" : wrong.c_str(),
                    static_cast<unsigned long long>(h.state));
        return wrong.empty() ? 0 : 1;
    }
    // --theirs=N: only Bullet's tower, N times, to set beside --ours=N under a profiler or a load.
    if (argc == 2 && std::string(argv[1]).rfind("--theirs=", 0) == 0) {
        const int runs = std::max(1, std::atoi(argv[1] + 9));
        Heights h;
        for (int i = 0; i < runs; ++i) {
            h = RunBullet();
        }
        const std::string wrong = CheckHeights(h);
        std::printf("Bullet discrete world: %s\n", wrong.empty() ? "stands, then falls" : wrong.c_str());
        return wrong.empty() ? 0 : 1;
    }
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    Heights ours, theirs;
    Bench::Side our{"physics world", [&] { ours = RunOurs(); }, [] {}, [&](std::uint64_t) { return CheckHeights(ours); }};
    Bench::Side their{"Bullet discrete world", [&] { theirs = RunBullet(); }, [] {},
                      [&](std::uint64_t) { return CheckHeights(theirs); }};
    const Bench::Result result =
        Bench::Compare("tower of 54 blocks, 400 steps (steps per second, ours over Bullet's)", our, their,
                       Bench::Ratio::kThroughput, options);
    if (!result.ok) {
        return 1;
    }
    CastWorlds casts;
    Bench::Side ourCasts{"physics world line queries", [&] { casts.CastOurs(); }, [&] { CastWorlds::Forget(casts.ourHits); },
                         [&](std::uint64_t) { return casts.Compare(casts.ourHits, casts.theirReference); }};
    Bench::Side theirCasts{"Bullet rayTest", [&] { casts.CastTheirs(); }, [&] { CastWorlds::Forget(casts.theirHits); },
                           [&](std::uint64_t) { return casts.Compare(casts.ourReference, casts.theirHits); }};
    const Bench::Result castResult =
        Bench::Compare("2000 nearest-hit ray casts into the settled tower (casts per second, ours over Bullet's)", ourCasts,
                       theirCasts, Bench::Ratio::kThroughput, options);
    if (!castResult.ok) {
        return 1;
    }
    const double simulated = (kSettleSteps + kKnockSteps) * static_cast<double>(kStep);
    std::printf("physics world: %.1f simulated seconds per wall second (Bullet %.1f)\n", simulated / result.ourSeconds,
                simulated / result.theirSeconds);
    std::printf("physics world: top block at %.2f m after settling (Bullet %.2f m)\n", ours.settled, theirs.settled);
    std::printf("physics world: state after the knock %016llx\n", static_cast<unsigned long long>(ours.state));
    return 0;
}
