// The physics plugin: bodies from seeds, the per-step upkeep, impacts through hit handlers, motion, and
// the physics asset clients of the physics and collision-mesh plugins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Rill/RillAssetManager.h"
#include "Visibility/Visibility.h"
#include "kv/collision/Aggregate.h"
#include "physics_manager_fixture.h"
#include "plugins/physics/PhysicsAssetBlocks.h"
#include "plugins/physics/PluginCollisionMesh.h"
#include "plugins/physics/PluginPhysics.h"
#include "testing/level_writer.h"
#include "testing/physics_asset_writer.h"

namespace {

using HybridTest::TestEntity;
using kv::physics::ACTIVE_BODY;
using kv::physics::FROZEN_BODY;

// Follows the physics plugin from seed to body, through its per-step upkeep, impacts and motion,
// to bodies built from asset blocks. Make writes a Body's settings into an entity's seed and
// creates the entity; Wake then does what a loaded zone would. From there the tests alternate
// StepWorld, which moves the bodies, with UpdatePhysics, which carries out pending requests and
// brings the entity along. The asset tests own their blocks in local vectors, which have to stay
// alive until the block is unloaded.
PluginSeedPhysics* PhysicsSeed(HybridSeed* seed) {
    auto* record = reinterpret_cast<u8*>(seed);
    // The seed is a run of records, each mSize bytes long with its header, so adding mSize to the
    // byte pointer gives the next one. The walk relies on the closing eHYBRIDSEED_END record and
    // on no size being zero.
    for (auto* header = reinterpret_cast<HybridSeedHeader*>(record); header->mType != eHYBRIDSEED_END;
         header = reinterpret_cast<HybridSeedHeader*>(record += header->mSize)) {
        // Both fields have to match: the type says that the record belongs to a plugin, the id
        // says to which one.
        if (header->mType == eHYBRIDSEED_PLUGIN && header->mID == ePLUGIN_PHYSICS) {
            return static_cast<PluginSeedPhysics*>(static_cast<HybridPluginSeed*>(header));
        }
    }
    // Reached when the seed has no physics record; Make reports that as a failed expectation.
    return nullptr;
}

// The settings a test can give a body. The defaults make a dynamic box of size 1 and mass 2 at
// height 5, so each test states only what it is about.
struct Body {
    u32 type = BOX;
    // Type 0 has no row in the table of physic types, so the seed's own mass holds.
    u32 physicType = 0;
    cVector size = cVector(1, 1, 1, 0);
    float mass = 2.0f;
    bool isStatic = false;
    // With the origin at the base, the entity's position is the bottom of the box and the body's
    // centre lies half the height above it.
    bool originAtBase = true;
    u32 dontCollide = 0;
    u32 meshHash = 0;
    cVector at = cVector(0, 5, 0, 1);
};

class PhysicsPluginTest : public PhysicsTest::ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        // Done before and after each test, so that an asset registered by one cannot be found by
        // the next one's entities.
        SAS::RillAssetManagerResetForTests();
    }
    void TearDown() override {
        // The level pointer and the zone array are static and outlive the test. They are cleared
        // before the base class takes the manager down.
        Visibility::VisibilityModule::msSingleton.mLevel = nullptr;
        Visibility::Zone::mZoneArrayStart = nullptr;
        Visibility::Zone::mZoneArrayCount = 0;
        SAS::RillAssetManagerResetForTests();
        cPhysicsAssetBlocks::ResetForTests();
        ManagerFixture::TearDown();
    }

    TestEntity* Make(const char* name, const Body& b) {
        HybridTest::TestSeed* seed = Seed(name);
        PluginSeedPhysics* physics = PhysicsSeed(seed);
        EXPECT_NE(physics, nullptr);
        physics->mPrimitiveType = b.type;
        physics->mPhysicType = b.physicType;
        physics->mSize[0] = b.size.x;
        physics->mSize[1] = b.size.y;
        physics->mSize[2] = b.size.z;
        physics->mMass = b.mass;
        physics->mStatic = b.isStatic ? 1u : 0u;
        physics->mOriginAtBase = b.originAtBase ? 1u : 0u;
        physics->mDontCollideId = b.dontCollide;
        // The hash goes into the first word of the identifier. It counts for MESH bodies, whose
        // asset is looked up by it.
        physics->mCollisionMesh.Set(ResourceIdentifier{{b.meshHash, 0, 0, 0}});
        cMatrix m;
        m.BuildIdentity();
        m.wa = b.at;
        seed->SetPosition(m);
        auto* entity = static_cast<TestEntity*>(gHybridManager.HybridCreate(seed));
        // No stream runs in the tests, so the callback that follows creation is called by hand.
        // Entities are handed back only after both steps.
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        return entity;
    }
    // A body woken as its zone had become resident.
    static void Wake(PluginPhysics& physics) {
        // The flag has to go first: while it is set, UpdatePhysics leaves the body frozen whatever
        // was requested. Activate only files the request, and UpdatePhysics carries it out.
        physics.m_ForceWaitForZoneLoad = false;
        physics.Activate();
        physics.UpdatePhysics();
    }
    static kv::physics::RigidBody* BodyOf(PluginPhysics& physics) { return physics.m_Entity.GetPart()->m_body; }
};

// [SECTION] Set-up

TEST_F(PhysicsPluginTest, ThePhysicTypeRowOverridesTheSeedOnlyForTypesOfTheTable) {
    struct Case {
        u32 physicType;
        float mass;
    } cases[] = {{11, 200.0f}, {6, 7.0f}, {0, 7.0f}, {26, 7.0f}, {22, 400.0f}};
    // Types 11 and 22 have rows, which replace the seed's 7 with 200 and 400. For 0, 6 and 26 the
    // seed's mass stays.
    for (const Case& c : cases) {
        Body b;
        b.physicType = c.physicType;
        b.mass = 7.0f;
        TestEntity* e = Make(("T" + std::to_string(c.physicType)).c_str(), b);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->mPhysics.m_Attributes.m_Mass, c.mass) << c.physicType;
        // The tolerance grows with the mass, 0.04 for 400 and 0.0007 for 7, since a float's
        // precision is relative too.
        EXPECT_NEAR(e->mPhysics.GetMass(), c.mass, c.mass * 1e-4f) << c.physicType;
    }
}

TEST_F(PhysicsPluginTest, ABoxIsNeverThinnerThanAMillimetreAndItsOriginStaysAtItsBase) {
    Body b;
    // Zero in x and z is raised to 0.001, while the 2 in y is kept as it is.
    b.size = cVector(0, 2, 0, 0);
    TestEntity* e = Make("Thin", b);
    const cVector extent = e->mPhysics.GetObjectLocalAABB();
    EXPECT_NEAR(extent.x, 0.001f, 1e-6f);
    EXPECT_NEAR(extent.y, 2.0f, 1e-6f);
    EXPECT_NEAR(extent.z, 0.001f, 1e-6f);
    // The body's centre 1 above the origin at (0, 5, 0); the written-back origin at its bottom.
    cVector centre;
    e->mPhysics.GetObjectPosition(centre);
    EXPECT_NEAR(centre.y, 6.0f, 1e-5f);
    // The entity's height is spoilt on purpose. The 5 read back can then only come from the body:
    // centre 6 less half the height, 1.
    e->mPosition.wa.y = 0.0f;
    e->mPhysics.UpdateWorldMatrixFromPhysics();
    EXPECT_NEAR(e->mPosition.wa.y, 5.0f, 1e-5f);
}

TEST_F(PhysicsPluginTest, ADynamicBodyStartsFrozenAndWaitsForItsZoneAStaticOneDoesNot) {
    // A level whose one zone holds the body, and no zone resident: it keeps waiting, frozen, whatever
    // it is asked.
    Testing::LevelWriter writer;
    // The zone reaches from -10 to 10 on each axis, so a body at (0, 5, 0) lies inside it.
    writer.AddZone("Yard", {writer.AddCell("yard", -10, -10, -10, 10, 10, 10)});
    const std::vector<u8> bytes = writer.Build("yard");
    // Level::Load takes a console address, so the bytes are copied from the vector into arena
    // memory, aligned to 32.
    auto* block = static_cast<u8*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 32));
    std::memcpy(block, bytes.data(), bytes.size());
    ASSERT_TRUE(Visibility::Level::Load(Platform::ToConsoleAddress(block), static_cast<u32>(bytes.size())));
    Visibility::VisibilityModule& visibility = Visibility::VisibilityModule::msSingleton;
    visibility.mLevel = reinterpret_cast<Visibility::Level*>(block);
    TestEntity* dynamic = Make("Dynamic", Body{});
    PluginPhysics& p = dynamic->mPhysics;
    EXPECT_EQ(BodyOf(p)->GetState(), FROZEN_BODY);
    EXPECT_TRUE(p.m_ForceWaitForZoneLoad);
    EXPECT_EQ(p.m_LastZoneId, 0u);
    // Asked three times, because a request made during the wait must neither wake the body at once
    // nor add up to a wake-up later.
    for (int i = 0; i < 3; ++i) {
        p.Activate();
        p.UpdatePhysics();
        EXPECT_EQ(BodyOf(p)->GetState(), FROZEN_BODY);
        EXPECT_TRUE(p.m_ForceWaitForZoneLoad);
    }
    // Without a level nothing streams by zone: the wait ends, the first frame asks for activation and
    // the body is awake at the next step.
    visibility.mLevel = nullptr;
    // Two calls are needed: this one ends the wait and files the request, the next one finds the
    // request and wakes the body.
    p.UpdatePhysics();
    EXPECT_FALSE(p.m_ForceWaitForZoneLoad);
    EXPECT_EQ(BodyOf(p)->GetState(), FROZEN_BODY);
    p.UpdatePhysics();
    EXPECT_EQ(BodyOf(p)->GetState(), ACTIVE_BODY);
    Body s;
    s.isStatic = true;
    TestEntity* fixed = Make("Static", s);
    EXPECT_FALSE(fixed->mPhysics.m_ForceWaitForZoneLoad);
    EXPECT_NE(BodyOf(fixed->mPhysics)->GetState(), FROZEN_BODY);
    EXPECT_TRUE(fixed->mPhysics.GetStatic());
}

// Don't-collide values keep five bits, but the filter word's field is four bits wide (8-11): 17 gives 1
// there and leaves the don't-collide group (12-15) clear.
TEST_F(PhysicsPluginTest, TheDontCollideValueStaysInItsFieldOfTheFilterWord) {
    Body b;
    b.dontCollide = 17;
    TestEntity* e = Make("Apart", b);
    EXPECT_EQ(e->mPhysics.m_Attributes.m_DontCollide, 17u);
    // 17 is binary 10001. Its low four bits, 1, give 0x100, and together with 0x20000 that is
    // 0x20100. The attribute itself still reads 17.
    EXPECT_EQ(e->mPhysics.GetCollisionFilter(), 0x20100u);
    // The 3 goes to bit 16 and up, the 2 to bits 12-15, and 31 is cut to 15 in bits 8-11, which
    // gives 0x32F00. Uncut, 31 would set bit 12 as well and turn group 2 into group 3.
    e->mPhysics.SetWorldCollisionFilter(3, 31, 2);
    EXPECT_EQ(e->mPhysics.GetCollisionFilter(), 0x32F00u);
}

// [SECTION] Upkeep

TEST_F(PhysicsPluginTest, RequestsTakeEffectAtTheNextStepAndAPushToAFrozenBodyIsLost) {
    TestEntity* e = Make("Crate", Body{});
    PluginPhysics& p = e->mPhysics;
    Wake(p);
    ASSERT_EQ(BodyOf(p)->GetState(), ACTIVE_BODY);
    p.Deactivate();
    EXPECT_EQ(BodyOf(p)->GetState(), ACTIVE_BODY) << "not before the next step";
    p.UpdatePhysics();
    EXPECT_EQ(BodyOf(p)->GetState(), FROZEN_BODY);
    // Setting a velocity on a frozen body does two things: the value is dropped, and a request to
    // wake is filed. That is why the body is active after the next UpdatePhysics without an
    // Activate.
    p.SetLinearVelocity(cVector(3, 0, 0, 0));
    cVector v;
    p.GetLinearVelocityRaw(v);
    EXPECT_EQ(v.x, 0.0f) << "dropped while frozen";
    p.UpdatePhysics();
    EXPECT_EQ(BodyOf(p)->GetState(), ACTIVE_BODY) << "woken a step later";
    p.GetLinearVelocityRaw(v);
    EXPECT_EQ(v.x, 0.0f);
    // Only a velocity set again after the wake-up has an effect. Code that pushes a frozen body
    // once gets it awake but at rest.
    p.SetLinearVelocity(cVector(3, 0, 0, 0));
    p.GetLinearVelocityRaw(v);
    EXPECT_EQ(v.x, 3.0f);
}

// A gravity factor adds that many times the world's gravity each step, as the world's gravity is now, to
// a moving body only.
TEST_F(PhysicsPluginTest, AGravityFactorAddsThatManyTimesTheWorldsGravity) {
    kv::physics::Simulation& simulation = *manager->GetWorld()->Simulation();
    simulation.m_Gravity = kv::physics::Vector3(0.0f, -8.33f, 0.0f);
    struct Case {
        const char* name;
        float factor;
        bool isStatic;
        float mass;
    } cases[] = {{"Plain", 0.0f, false, 2.0f}, {"Heavy", 5.0f, false, 2.0f}, {"Light", 5.0f, false, 0.01f},
                 {"Half", 0.5f, false, 2.0f}, {"Pinned", 5.0f, true, 2.0f}};
    std::vector<PluginPhysics*> bodies;
    float x = -20.0f;
    for (const Case& c : cases) {
        Body b;
        b.isStatic = c.isStatic;
        b.mass = c.mass;
        // The five bodies stand 8 apart, from x = -12 to 20, and high up, so that they fall
        // without touching one another.
        b.at = cVector(x += 8.0f, 50.0f, 0.0f, 1.0f);
        PluginPhysics& p = Make(c.name, b)->mPhysics;
        Wake(p);
        // Set after Wake, whose UpdatePhysics would otherwise already add a share of extra gravity
        // before the measurement.
        p.m_GravityModFactor = c.factor;
        bodies.push_back(&p);
    }
    // Returns how much each body's vertical speed changes over the given steps. Changes are
    // compared, not speeds, because the second gravity starts with the speed left from the first.
    auto fall = [&](int steps) {
        std::vector<float> before;
        for (PluginPhysics* p : bodies) {
            cVector v;
            p->GetLinearVelocityRaw(v);
            before.push_back(v.y);
        }
        for (int n = 0; n < steps; ++n) {
            // The extra gravity is added in UpdatePhysics, so each body gets its call before the
            // world steps, once for every step.
            for (PluginPhysics* p : bodies) {
                p->UpdatePhysics();
            }
            manager->StepWorld(0.0f);
        }
        std::vector<float> change;
        for (size_t i = 0; i < bodies.size(); ++i) {
            cVector v;
            bodies[i]->GetLinearVelocityRaw(v);
            change.push_back(v.y - before[i]);
        }
        return change;
    };
    // Ten steps of 1/25 s: a body with factor f gains f x 10 x |g| / 25 more than the plain body, at the
    // gravity set now (the world's own gravity may lag its change by a step).
    for (const float g : {-8.33f, -19.6f}) {
        simulation.m_Gravity = kv::physics::Vector3(0.0f, g, 0.0f);
        const std::vector<float> change = fall(10);
        // What plain gravity gives in ten steps: 10 / 25 x -8.33 is -3.33. A factor of 5 therefore
        // adds -16.66 on top.
        const float once = 0.4f * g;
        // The wide margin of 15 percent leaves room for one step of the old gravity, a tenth of
        // the run. In the differences below that lag cancels out, so 1 percent is enough there.
        EXPECT_NEAR(change[0], once, 0.15f * -once) << g;
        EXPECT_NEAR(change[1] - change[0], 5.0f * once, 0.01f * -once) << "five times more, whatever the mass " << g;
        // This body weighs 0.01 against 2 and has to gain the same speed: the extra pull is an
        // acceleration, so the force must grow with the mass.
        EXPECT_NEAR(change[2] - change[0], 5.0f * once, 0.01f * -once) << g;
        EXPECT_NEAR(change[3] - change[0], 0.5f * once, 0.01f * -once) << g;
        EXPECT_EQ(change[4], 0.0f) << "a static body keeps still " << g;
    }
}

TEST_F(PhysicsPluginTest, ABodyBelowTheWorldsFloorIsFrozenInTheSameStep) {
    Body b;
    b.at = cVector(0, -700, 0, 1);
    TestEntity* low = Make("Low", b);
    Wake(low->mPhysics);
    // Wake calls UpdatePhysics just once, so the waking and the freezing both fall into that call.
    // The second body, at height 5, shows that it is the height that does it.
    EXPECT_EQ(BodyOf(low->mPhysics)->GetState(), FROZEN_BODY);
    TestEntity* high = Make("High", Body{});
    Wake(high->mPhysics);
    EXPECT_EQ(BodyOf(high->mPhysics)->GetState(), ACTIVE_BODY);
}

TEST_F(PhysicsPluginTest, ASleepingEntityKeepsItsBodyInPlaceAndWakesIt) {
    TestEntity* e = Make("Sleeper", Body{});
    PluginPhysics& p = e->mPhysics;
    Wake(p);
    p.Freeze();
    // From here on the entity counts as asleep. Steps and upkeep go on as usual, yet the body must
    // stay where it is.
    e->mbIsAsleep = 1;
    for (int i = 0; i < 5; ++i) {
        manager->StepWorld(0.0f);
        p.UpdatePhysics();
    }
    EXPECT_TRUE(p.m_Sleeping);
    EXPECT_EQ(BodyOf(p)->GetState(), FROZEN_BODY);
    EXPECT_NEAR(e->mPosition.wa.y, 5.0f, 1e-5f);
    e->mbIsAsleep = 0;
    // Clearing the flag is enough: the first upkeep afterwards wakes the body, with no Activate
    // from the test.
    p.UpdatePhysics();
    EXPECT_FALSE(p.m_Sleeping);
    EXPECT_EQ(BodyOf(p)->GetState(), ACTIVE_BODY);
    // Ten steps are 0.4 s, in which a free fall covers about 0.8, well clear of rounding.
    for (int i = 0; i < 10; ++i) {
        manager->StepWorld(0.0f);
        p.UpdatePhysics();
    }
    EXPECT_LT(e->mPosition.wa.y, 5.0f) << "awake, it falls and its entity follows";
}

// [SECTION] Impacts

struct Handler : IPhysicsHitHandler {
    // Each handler writes its name with "?" when asked and with "!" when given the hit. All share
    // one log, so the order across both entities can be read from it.
    explicit Handler(std::vector<std::string>& log, const char* name, bool reject = false)
        : mLog(log), mName(name), mReject(reject) {}
    void AcceptPhysicsHit(cCollisionInfo& info) override {
        mLog.push_back(mName + "?");
        if (mReject) {
            // A handler can only take the acceptance away, so the flag has to be true before the
            // first one is asked.
            info.m_AcceptCollision = false;
        }
    }
    void HandlePhysicsHit(cCollisionInfo&) override { mLog.push_back(mName + "!"); }
    std::vector<std::string>& mLog;
    std::string mName;
    bool mReject;
};

TEST_F(PhysicsPluginTest, HandlersDecideContactsNewestFirst) {
    TestEntity* me = Make("Me", Body{});
    TestEntity* him = Make("Him", Body{});
    std::vector<std::string> log;
    Handler a(log, "a"), b(log, "b"), h(log, "h"), no(log, "no", true);
    me->mPhysics.RegisterPhysicsHitHandler(&a);
    me->mPhysics.RegisterPhysicsHitHandler(&b);
    // The repeated registration leaves a where it is. Were it moved to the front, the log would
    // begin with "a?" instead of "b?".
    me->mPhysics.RegisterPhysicsHitHandler(&a);
    him->mPhysics.RegisterPhysicsHitHandler(&h);
    const cVector p(0, 0, 0, 0), n(0, 1, 0, 0);
    EXPECT_TRUE(me->mPhysics.OnHybridImpact(him, p, n, 1.0f, 2.0f, 0x20000));
    EXPECT_EQ(log, (std::vector<std::string>{"b?", "a?", "h?", "b!", "a!"})) << "one entry for a; his are only asked";
    EXPECT_FALSE(me->mPhysics.OnHybridImpact(me, p, n, 1.0f, 2.0f, 0)) << "its own entity";

    log.clear();
    him->mPhysics.RegisterPhysicsHitHandler(&no);
    EXPECT_FALSE(me->mPhysics.OnHybridImpact(him, p, n, 1.0f, 2.0f, 0x20000));
    // A refusal does not cut the questions short: h is still asked after no. The verdict is formed
    // once all have answered, and only then would "!" entries follow.
    EXPECT_EQ(log, (std::vector<std::string>{"b?", "a?", "no?", "h?"})) << "no handler handles a rejected hit";

    log.clear();
    me->mPhysics.UnregisterPhysicsHitHandler(&b);
    // Leaving the list clears the handler's link, so it does not keep pointing into a list it is
    // no longer part of.
    EXPECT_EQ(b.mpNext, nullptr);
    me->mPhysics.RegisterPhysicsHitHandler(&no);
    PhysicsKVListener::ContactInformation* contact = nullptr;
    // Scenery has no handlers of its own, so only this entity's are asked, again newest first.
    EXPECT_FALSE(me->mPhysics.OnSceneryImpact(p, n, 1.0f, 0x30008u, contact));
    EXPECT_EQ(log, (std::vector<std::string>{"no?", "a?"}));
    // The low part of the filter word 0x30008 is kept as the last collision id, even though the
    // contact was rejected.
    EXPECT_EQ(me->mPhysics.m_LastCollisionId, 8u);
}

// [SECTION] Motion

TEST_F(PhysicsPluginTest, VelocityTargetsAreCappedAndTorquesScaleBySize) {
    TestEntity* e = Make("Mover", Body{});
    PluginPhysics& p = e->mPhysics;
    Wake(p);
    // The cap's arithmetic below rests on this mass: an impulse of 4 on mass 2 changes the speed
    // by 2.
    ASSERT_NEAR(p.GetMass(), 2.0f, 1e-4f);
    // 10 m/s away with mass 2 wants an impulse of 20; capped at 4 it changes the velocity by 2.
    p.ModifyVelocityTo(cVector(10, 0, 0, 0), 4.0f);
    cVector v;
    p.GetLinearVelocity(v);
    EXPECT_NEAR(v.x, 2.0f, 1e-4f);

    Body sized;
    sized.size = cVector(1, 2, 3, 0);
    TestEntity* s = Make("Sized", sized);
    Wake(s->mPhysics);
    // Read after waking and before the torque, while the body is still unturned, so that it is the
    // same matrix the torque goes through.
    const kv::math::fpu::Matrix33 w = BodyOf(s->mPhysics)->GetWorldSpaceInverseInertia();
    const float step = manager->GetTimeStep();
    const cVector t(1, 1, 1, 0);
    // (1, 1, 1) becomes (3, 3, 2): each component times the larger of the other two sizes.
    const float scaled[3] = {3 * step, 3 * step, 2 * step};
    s->mPhysics.ApplyTorque(t, true);
    cVector omega;
    s->mPhysics.GetAngularVelocity(omega);
    // The body starts without spin, so its angular velocity is the inverse inertia times the
    // scaled torque over one step. In x, for example, that torque is 3 x 0.04 = 0.12.
    const float expect[3] = {w.xAxis.x * scaled[0] + w.xAxis.y * scaled[1] + w.xAxis.z * scaled[2],
                             w.yAxis.x * scaled[0] + w.yAxis.y * scaled[1] + w.yAxis.z * scaled[2],
                             w.zAxis.x * scaled[0] + w.zAxis.y * scaled[1] + w.zAxis.z * scaled[2]};
    EXPECT_NEAR(omega.x, expect[0], 1e-5f);
    EXPECT_NEAR(omega.y, expect[1], 1e-5f);
    EXPECT_NEAR(omega.z, expect[2], 1e-5f);
}

TEST_F(PhysicsPluginTest, ATeleportToTheCurrentTransformChangesNothing) {
    TestEntity* e = Make("Still", Body{});
    PluginPhysics& p = e->mPhysics;
    Wake(p);
    // Both velocities are non-zero, so a teleport that cleared them by mistake would be seen.
    p.SetLinearVelocity(cVector(1, 2, 3, 0));
    p.SetAngularVelocity(cVector(0.5f, 0, 0, 0));
    cMatrix current;
    // The target is what the plugin itself reports, so it equals the current transform exactly and
    // not just closely.
    p.GetTransform(current);
    p.TeleportWithInterpolation(current, PluginPhysics::TELEPORT_POSITION_AND_ROTATION, false, false);
    cVector v, w;
    p.GetLinearVelocityRaw(v);
    p.GetAngularVelocity(w);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(w.x, 0.5f);
    // Elsewhere: both velocities stop and the entity moves with the body.
    cMatrix there = current;
    there.wa = cVector(4, 9, 0, 1);
    p.TeleportWithInterpolation(there, PluginPhysics::TELEPORT_POSITION_AND_ROTATION, false, false);
    p.GetLinearVelocityRaw(v);
    p.GetAngularVelocity(w);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(w.x, 0.0f);
    EXPECT_NEAR(e->mPosition.wa.x, 4.0f, 1e-5f);
    EXPECT_NEAR(e->mPosition.wa.y, 9.0f, 1e-5f);
}

// [SECTION] Asset clients

TEST_F(PhysicsPluginTest, MeshBodiesShareTheirBlockAndGoWithIt) {
    for (u32 version : {0u, 1u}) {
        SCOPED_TRACE(version);
        std::vector<u8> block = Testing::PhysicsAssetWriter(version).Prop(Testing::PhysicsAssetWriter::Box(0.5f, 0.25f, 0.5f));
        // Each version gets its own hash, 0x1234 and 0x1235, so the second round cannot pick up
        // anything from the first.
        const u32 hash = 0x1234u + version;
        Body b;
        b.type = MESH;
        b.meshHash = hash;
        // The first entity is made before its asset and has to be given its body when the block
        // loads; the second finds the block already there. Both paths must end in the same state.
        TestEntity* first = Make(("First" + std::to_string(version)).c_str(), b);
        EXPECT_EQ(first->mPhysics.m_pEntity, nullptr) << "no body before the asset";
        cRillFileIdentifier id;
        id.SetFileName(nullptr, hash, PluginPhysics::kAssetTypeName);
        gRillAssetManager.AssetLoad(block.data(), static_cast<u32>(block.size()), &id);
        TestEntity* second = Make(("Second" + std::to_string(version)).c_str(), b);
        for (TestEntity* e : {first, second}) {
            ASSERT_NE(e->mPhysics.m_pEntity, nullptr);
            EXPECT_TRUE(manager->GetWorld()->ContainsAssembly(*e->mPhysics.m_Entity.GetAssembly()));
            // The box is written with half sizes: 0.25 in y gives a height of 0.5.
            EXPECT_NEAR(e->mPhysics.GetObjectLocalAABB().y, 0.5f, 1e-5f);
        }
        const cPhysicsAssetBlocks::Entry* entry = cPhysicsAssetBlocks::Find(block.data());
        ASSERT_NE(entry, nullptr);
        // The block is registered once under its address and counts its clients; it may go only
        // when both have let go.
        EXPECT_EQ(entry->mClients, 2u);
        // Equal pointers mean that the second body uses the first one's data instead of building a
        // copy.
        EXPECT_EQ(first->mPhysics.mColMeshClient.m_SimpleMappedArrayProps, second->mPhysics.mColMeshClient.m_SimpleMappedArrayProps);
        gRillAssetManager.AssetUnLoad(block.data(), static_cast<u32>(block.size()), &id);
        for (TestEntity* e : {first, second}) {
            EXPECT_EQ(e->mPhysics.m_pEntity, nullptr);
            // The assembly can still be asked about, because the entity keeps it; only its place
            // in the world is gone.
            EXPECT_FALSE(manager->GetWorld()->ContainsAssembly(*e->mPhysics.m_Entity.GetAssembly()));
        }
        EXPECT_EQ(cPhysicsAssetBlocks::Count(), 0u);
        // A second unload finds no clients left and must not push the count below zero or bring
        // the entry back.
        gRillAssetManager.AssetUnLoad(block.data(), static_cast<u32>(block.size()), &id);
        EXPECT_EQ(cPhysicsAssetBlocks::Count(), 0u);
    }
}

TEST_F(PhysicsPluginTest, AnEmptyPropGivesASmallBox) {
    std::vector<u8> block = Testing::PhysicsAssetWriter(1).Prop(Testing::PropModel{});
    cRillFileIdentifier id;
    id.SetFileName(nullptr, 0x77u, PluginPhysics::kAssetTypeName);
    gRillAssetManager.AssetLoad(block.data(), static_cast<u32>(block.size()), &id);
    Body b;
    b.type = MESH;
    b.meshHash = 0x77u;
    TestEntity* e = Make("Pebble", b);
    ASSERT_NE(e->mPhysics.m_pEntity, nullptr);
    // With no volumes to measure, the body still gets a size, a box 0.246 wide, so the entity does
    // not end up without one.
    EXPECT_NEAR(e->mPhysics.GetObjectLocalAABB().x, 0.246f, 1e-5f);
}

// The collision-mesh client puts a clustered mesh into the world with the scenery's filter word; a
// block of volumes gives it nothing.
TEST_F(PhysicsPluginTest, TheCollisionMeshClientMakesStaticScenery) {
    std::vector<u8> mesh = Testing::PhysicsAssetWriter(0).Mesh(Testing::PhysicsAssetWriter::Floor(2.0f, 0.0f, 1.0f));
    cPluginColMeshAssetClient client;
    // The client is called directly here, without the asset manager, so every OnLoad needs its
    // OnUnLoad by hand.
    client.OnLoad(mesh.data(), static_cast<u32>(mesh.size()), nullptr);
    ASSERT_NE(client.m_cMesh, nullptr);
    kv::physics::Assembly& assembly = *client.m_pEntity.GetAssembly();
    EXPECT_EQ(assembly.m_groupID, 0x30008u);
    EXPECT_TRUE(manager->GetWorld()->ContainsAssembly(assembly));
    // Scenery has no entity behind it, hence no user data. The 2 in the flags marks the part as
    // belonging to the world.
    EXPECT_EQ(client.m_pEntity.GetPart()->m_userData, nullptr);
    EXPECT_NE(client.m_pEntity.GetPart()->m_userFlags & 2u, 0u);
    client.OnUnLoad(mesh.data(), static_cast<u32>(mesh.size()), nullptr);
    EXPECT_FALSE(manager->GetWorld()->ContainsAssembly(assembly));
    EXPECT_EQ(client.m_cMesh, nullptr);
    EXPECT_EQ(cPhysicsAssetBlocks::Count(), 0u);

    std::vector<u8> props = Testing::PhysicsAssetWriter(1).Prop(Testing::PhysicsAssetWriter::Box(1, 1, 1));
    cPluginColMeshAssetClient refused;
    refused.OnLoad(props.data(), static_cast<u32>(props.size()), nullptr);
    EXPECT_EQ(refused.m_cMesh, nullptr);
    // Unloading after a refused load has to be harmless and leave no entry behind, as the caller
    // does not know that the block was turned down.
    refused.OnUnLoad(props.data(), static_cast<u32>(props.size()), nullptr);
    EXPECT_EQ(cPhysicsAssetBlocks::Count(), 0u);
}

// A box dropped from 2 above the collision-mesh client's floor (height 0) lands on it, in either stored
// form of the mesh, over one quad or where four meet: its origin, at its base, comes to rest on the floor.
TEST_F(PhysicsPluginTest, ABoxDroppedOnSceneryComesToRestOnIt) {
    // The four runs combine two choices: odd or even picks the stored form, the first or second
    // pair picks the spot. The floor's quads are 2.5 wide, so (0, -2.5) is a corner shared by
    // four, while (0.3, -0.7) lies inside one.
    for (u32 run = 0; run < 4; ++run) {
        const u32 version = run % 2;
        const float x = run < 2 ? 0.3f : 0.0f, z = run < 2 ? -0.7f : -2.5f;
        std::vector<u8> mesh =
            Testing::PhysicsAssetWriter(version).Mesh(Testing::PhysicsAssetWriter::Floor(10.0f, 0.0f, 2.5f));
        cPluginColMeshAssetClient floor;
        floor.OnLoad(mesh.data(), static_cast<u32>(mesh.size()), nullptr);
        ASSERT_NE(floor.m_cMesh, nullptr) << run;
        Body b;
        b.size = cVector(0.5f, 0.5f, 0.5f, 0.0f);
        b.mass = 5.0f;
        b.at = cVector(x, 2.0f, z, 1.0f);
        if (run == 4 && getenv("FAR")) b.at = cVector(atof(getenv("FAR")) + 0.3f, 2.0f, -atof(getenv("FAR")) - 0.2f, 1.0f);
        TestEntity* e = Make(("Dropped" + std::to_string(run)).c_str(), b);
        PluginPhysics& p = e->mPhysics;
        Wake(p);
        float lowest = e->mPosition.wa.y;
        // 150 steps are 6 s. The fall from 2 takes about 0.64 s, so more than 5 s remain for
        // settling.
        for (int i = 0; i < 150; ++i) {
            manager->StepWorld(0.0f);
            p.UpdatePhysics();
            // Taken at every step, because a box that sank in and was pushed out again would still
            // pass the check of its final height.
            lowest = std::min(lowest, e->mPosition.wa.y);
        }
        EXPECT_GT(lowest, -0.1f) << run << ": it never sank into the floor";
        EXPECT_NEAR(e->mPosition.wa.y, 0.0f, 0.02f) << run;
        EXPECT_NEAR(e->mPosition.wa.x, x, 0.05f) << run;
        EXPECT_NEAR(e->mPosition.wa.z, z, 0.05f) << run;
        cVector v;
        p.GetLinearVelocityRaw(v);
        // The squared speed is compared, so 1e-4 stands for 0.01 per second.
        EXPECT_LT(v.SquaredLength(), 1e-4f) << run << ": at rest";
        EXPECT_EQ(BodyOf(p)->GetState(), ACTIVE_BODY) << run << ": a resting body stays awake for its cool-down";
        // The box goes before its floor, so it is not left in the world without support, and the
        // next run starts with neither.
        gHybridManager.HybridDestroy(e);
        floor.OnUnLoad(mesh.data(), static_cast<u32>(mesh.size()), nullptr);
    }
}

// A box dropped on a floor comes to rest, and from then on every step adds one to its cool-down: it is
// frozen in the step after the count reaches the full cool-down, where it lay. On a static box the
// manager's 65,535 steps; on the collision-mesh client's floor, in the middle of one triangle and over the
// corner where four quads meet, a cool-down the game may set, of 3,000.
TEST_F(PhysicsPluginTest, ABoxAtRestFreezesAfterTheCoolDownOfQuietSteps) {
    kv::physics::Simulation& simulation = *manager->GetWorld()->Simulation();
    ASSERT_EQ(simulation.m_CoolDown, 65535u);
    struct Case {
        const char* floor;
        float x, z;
        u32 coolDown;
    } cases[] = {{"box", 0.3f, -0.7f, 65535}, {"mesh", 1.77f, -0.73f, 3000}, {"seam", 0.0f, -2.5f, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.floor);
        const u32 kCoolDown = c.coolDown;
        // Set for every case, since the simulation is shared and would otherwise keep the value of
        // the case before.
        simulation.m_CoolDown = kCoolDown;
        // The first letter of the name steers the case: b is the static box, anything else a mesh,
        // and s picks the second stored form.
        const bool mesh = c.floor[0] != 'b';
        std::vector<u8> block =
            Testing::PhysicsAssetWriter(c.floor[0] == 's' ? 1 : 0).Mesh(Testing::PhysicsAssetWriter::Floor(10.0f, 0.0f, 2.5f));
        cPluginColMeshAssetClient meshFloor;
        TestEntity* boxFloor = nullptr;
        if (mesh) {
            meshFloor.OnLoad(block.data(), static_cast<u32>(block.size()), nullptr);
            ASSERT_NE(meshFloor.m_cMesh, nullptr);
        } else {
            Body f;
            f.isStatic = true;
            f.size = cVector(20.0f, 1.0f, 20.0f, 0.0f);
            // The floor box is 1 high with its origin at the base, so at -1 its top lies at 0,
            // level with the mesh floors.
            f.at = cVector(0.0f, -1.0f, 0.0f, 1.0f);
            boxFloor = Make((std::string("Floor_") + c.floor).c_str(), f);
        }
        Body b;
        b.size = cVector(0.5f, 0.5f, 0.5f, 0.0f);
        b.mass = 5.0f;
        b.at = cVector(c.x, 2.0f, c.z, 1.0f);
        TestEntity* e = Make((std::string("Resting_") + c.floor).c_str(), b);
        PluginPhysics& p = e->mPhysics;
        Wake(p);
        auto step = [&] {
            manager->StepWorld(0.0f);
            p.UpdatePhysics();
        };
        // 200 steps are 8 s, enough to land and lie still. The count must have begun by then but
        // not be complete, which the two assertions after it make sure of.
        for (int i = 0; i < 200; ++i) {
            step();
        }
        kv::physics::RigidBody* body = BodyOf(p);
        ASSERT_EQ(body->GetState(), ACTIVE_BODY);
        EXPECT_NEAR(e->mPosition.wa.y, 0.0f, 0.01f);
        const u32 rested = body->mCooldown;
        ASSERT_GT(rested, 0u);
        ASSERT_LT(rested, kCoolDown);
        // Each step while it lies still adds one; the step that starts at the full count freezes it.
        u32 steps = 0, firstMiss = 0;
        // The limit on steps ends the loop even if the body does not freeze; the state check below
        // then reports it.
        while (body->GetState() == ACTIVE_BODY && steps <= kCoolDown) {
            step();
            ++steps;
            // Only the first miss is kept, because an expectation in this loop could fail tens of
            // thousands of times. The expected count stops at the full cool-down.
            if (body->GetState() == ACTIVE_BODY && body->mCooldown != std::min(rested + steps, kCoolDown) && firstMiss == 0) {
                firstMiss = steps;
            }
        }
        EXPECT_EQ(firstMiss, 0u) << "the count missed a step " << firstMiss << " steps after the box lay still";
        EXPECT_EQ(body->GetState(), FROZEN_BODY);
        // For example, with 150 counted of 3,000, another 2,850 steps fill the count and one more
        // freezes the body: 2,851.
        EXPECT_EQ(steps, kCoolDown - rested + 1);
        // Compared byte by byte after ten more steps, so not even a rounding error may creep into
        // the matrix of a frozen body.
        const cMatrix lay = e->mPosition;
        for (int i = 0; i < 10; ++i) {
            step();
        }
        EXPECT_EQ(body->GetState(), FROZEN_BODY);
        EXPECT_EQ(std::memcmp(&lay, &e->mPosition, sizeof lay), 0) << "frozen where it lay";
        EXPECT_NEAR(e->mPosition.wa.y, 0.0f, 0.01f);
        EXPECT_NEAR(e->mPosition.wa.x, c.x, 0.05f);
        EXPECT_NEAR(e->mPosition.wa.z, c.z, 0.05f);
        // Again the box goes first and its floor after it. The static box is an entity to destroy,
        // the mesh a block to unload.
        gHybridManager.HybridDestroy(e);
        if (boxFloor != nullptr) {
            gHybridManager.HybridDestroy(boxFloor);
        } else {
            meshFloor.OnUnLoad(block.data(), static_cast<u32>(block.size()), nullptr);
        }
    }
}

}  // namespace
