// Contact creation: materials, the static swap, mass biasing, the pool and cache limits, and the points
// that must never reach the solver.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "hybrids/Characters.h"
#include "testing/physics_world.h"

namespace {

using kv::physics::Contact;
using kv::physics::Material;
using kv::physics::Pair;
using kv::physics::Vector3;
using Testing::Physics::SmallParameters;
using Testing::Physics::TestWorld;

TEST(PhysicsMaterials, CombineTakesTheLargerFrictionsAndTheSmallerBounce) {
    struct Case {
        Material a, b, expected;
    } cases[] = {
        {{0.5f, 0.3f, 0.2f}, {0.8f, 0.1f, 0.6f}, {0.8f, 0.3f, 0.2f}},
        {{0.8f, 0.1f, 0.6f}, {0.5f, 0.3f, 0.2f}, {0.8f, 0.3f, 0.2f}},
        {{0.4f, 0.4f, 0.4f}, {0.4f, 0.4f, 0.4f}, {0.4f, 0.4f, 0.4f}},
        {{0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const Material m = kv::physics::CombineMaterials(c.a, c.b);
        EXPECT_EQ(m.GetStaticFriction(), c.expected.m_mus);
        EXPECT_EQ(m.GetDynamicFriction(), c.expected.m_mud);
        EXPECT_EQ(m.GetRestitution(), c.expected.m_res);
    }
}

TEST(PhysicsMaterials, ValidRejectsNaNAndInfinity) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(kv::math::fpu::IsValid(Vector3(0.0f, -1.0f, 3.4e38f)));
    EXPECT_FALSE(kv::math::fpu::IsValid(Vector3(nan, 0.0f, 1.0f)));
    EXPECT_FALSE(kv::math::fpu::IsValid(Vector3(0.0f, inf, 1.0f)));
    EXPECT_FALSE(kv::math::fpu::IsValid(Vector3(0.0f, 0.0f, -inf)));
}

// Two bodies in a world: a floor (static) and a box (mass 2), plus a second box (mass 1).
class ContactCreationTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene.Floor(0.0f, 5.0f)
            .Box({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 2.0f, false, {0.5f, 0.3f, 0.2f})
            .Box({3, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 1.0f, false, {0.8f, 0.1f, 0.6f});
        scene.Part(0).m_material->m_res = 0.4f;
        world.Insert(scene);
        world.world->Simulation()->m_CT_Count = 0;
        creator = world.world->ContactCreator();
        cache = world.world->ContactCache();
        cache->Clear();
    }

    Pair PairOf(u32 a, u32 b) { return Pair{&scene.Part(a), &scene.Part(b), 0, 0}; }
    Contact& LastContact() { return world.world->Simulation()->m_CT_Stack[world.world->Simulation()->m_CT_Count - 1]; }

    Testing::PhysicsScene scene;
    TestWorld world{SmallParameters()};
    kv::physics::ContactCreator* creator = nullptr;
    KVPContactCache* cache = nullptr;
    const Vector3 n{0.0f, 1.0f, 0.0f};
    const Vector3 p1{0.1f, 0.0f, 0.2f};
    const Vector3 p2{0.1f, 0.01f, 0.2f};
};

TEST_F(ContactCreationTest, StaticPartAIsSwappedToBodyB) {
    ASSERT_TRUE(creator->CreateContact(n, p1, p2, PairOf(0, 1), 11, 22));
    const Contact& c = LastContact();
    EXPECT_EQ(c.mBodyA, scene.Part(1).m_body);
    EXPECT_EQ(c.mBodyB, scene.Part(0).m_body);
    EXPECT_EQ(c.mNormal, -n);
    EXPECT_EQ(c.mPositionOnA, p2);
    EXPECT_EQ(c.mPositionOnB, p1);
    ASSERT_EQ(cache->m_numContacts, 1u);
    EXPECT_EQ(c.mTag, 0u);
    EXPECT_EQ(cache->m_normals[0], -n);
    EXPECT_EQ(cache->m_p1[0], p2);
    EXPECT_EQ(cache->m_p2[0], p1);
    EXPECT_EQ(cache->m_volumeTag1s[0], 22u);
    EXPECT_EQ(cache->m_volumeTag2s[0], 11u);
    // Combined with the floor's default material: frictions (0.5, 0.3), bounce min(0.2, 0.4).
    EXPECT_FLOAT_EQ(c.mMus, 0.5f);
    EXPECT_FLOAT_EQ(c.mMud, 0.3f);
    EXPECT_FLOAT_EQ(c.mRes, 0.2f);
}

TEST_F(ContactCreationTest, StaticPartBStaysBodyBWithoutMass) {
    ASSERT_TRUE(creator->CreateContact(n, p1, p2, PairOf(1, 0), 1, 2));
    const Contact& c = LastContact();
    EXPECT_EQ(c.mBodyA, scene.Part(1).m_body);
    EXPECT_EQ(c.mBodyB, scene.Part(0).m_body);
    EXPECT_EQ(c.mNormal, n);
    EXPECT_FLOAT_EQ(c.mBodyAInvm, 0.5f);
    EXPECT_EQ(c.mBodyBInvm, 0.0f);
    EXPECT_EQ(c.mBodyBIfull, Vector3());
    EXPECT_EQ(c.mBodyBIsplt, Vector3());
    EXPECT_EQ(cache->m_volumeTag1s[0], 1u);
    EXPECT_EQ(cache->m_volumeTag2s[0], 2u);
}

TEST_F(ContactCreationTest, MassBiasingRatioScalesBodyAAndDividesFriction) {
    const u32 iA = scene.Part(1).m_worldIndex;
    const u32 iB = scene.Part(2).m_worldIndex;
    ASSERT_LT(iA, iB);
    // Ratio 1.0: each body keeps its own mass and inertia.
    ASSERT_TRUE(creator->CreateContact(n, p1, p2, PairOf(1, 2), 0, 0));
    const Contact plain = LastContact();
    EXPECT_FLOAT_EQ(plain.mBodyAInvm, 0.5f);
    EXPECT_FLOAT_EQ(plain.mBodyBInvm, 1.0f);
    EXPECT_FLOAT_EQ(plain.mMus, 0.8f);
    EXPECT_FLOAT_EQ(plain.mMud, 0.3f);
    // The entry of a pair lives at [smaller + larger x parts], whichever order the pair names them.
    creator->SetMassBiasingRatio(iB, iA, 2.0f);
    EXPECT_EQ(creator->m_massBiasingRatios[iA + iB * creator->m_maxParts], 2.0f);
    EXPECT_EQ(creator->GetMassBiasingRatio(iA, iB), 2.0f);
    ASSERT_TRUE(creator->CreateContact(n, p1, p2, PairOf(2, 1), 0, 0));
    const Contact& biased = LastContact();
    EXPECT_EQ(biased.mBodyA, scene.Part(2).m_body);
    EXPECT_FLOAT_EQ(biased.mBodyAInvm, 2.0f);
    const kv::physics::Matrix33 inertia = scene.Part(2).m_body->GetWorldSpaceInverseInertia();
    EXPECT_FLOAT_EQ(biased.mBodyAIfull.x, 2.0f * inertia[0][0]);
    EXPECT_FLOAT_EQ(biased.mBodyAIsplt.y, 2.0f * inertia[1][1]);
    EXPECT_FLOAT_EQ(biased.mBodyBInvm, 0.5f);
    EXPECT_FLOAT_EQ(biased.mMus, 0.4f);
    EXPECT_FLOAT_EQ(biased.mMud, 0.15f);
}

TEST_F(ContactCreationTest, CharactersSlideWithoutFriction) {
    static Hybrid* const character = reinterpret_cast<Hybrid*>(&scene);
    SetCharacterClassifier({[](const Hybrid* e) { return e == character; }, nullptr});
    scene.Part(2).m_userData = character;
    ASSERT_TRUE(creator->CreateContact(n, p1, p2, PairOf(1, 2), 0, 0));
    EXPECT_EQ(LastContact().mMus, 0.0f);
    EXPECT_EQ(LastContact().mMud, 0.0f);
    EXPECT_FLOAT_EQ(LastContact().mRes, 0.2f);
    SetCharacterClassifier({});
    scene.Part(2).m_userData = nullptr;
}

TEST_F(ContactCreationTest, PointsThatCannotBeSolvedMakeNoContact) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Vector3 normal, a, b;
    } cases[] = {
        {{nan, 0, 1}, p1, p2},
        {{0, inf, 0}, p1, p2},
        {n, {inf, 0, 0}, p2},
        {n, p1, {0, -inf, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(creator->CreateContact(c.normal, c.a, c.b, PairOf(1, 2), 0, 0));
    }
    EXPECT_EQ(world.world->Simulation()->m_CT_Count, 0u);
    EXPECT_EQ(cache->m_numContacts, 0u);
    // A part whose assembly never got a body is skipped the same way.
    kv::physics::RigidBody* body = scene.Part(2).m_body;
    scene.Part(2).m_body = nullptr;
    EXPECT_FALSE(creator->CreateContact(n, p1, p2, PairOf(1, 2), 0, 0));
    scene.Part(2).m_body = body;
    EXPECT_EQ(world.world->Simulation()->m_CT_Count, 0u);
}

TEST_F(ContactCreationTest, PoolAndCacheLimits) {
    kv::physics::Simulation* sim = world.world->Simulation();
    const u32 pool = sim->m_CT_Max;
    ASSERT_GT(pool, 2u);
    // A cache smaller than the pool: contacts past it carry the full mark and are not cached.
    cache->m_maxContacts = 2;
    for (u32 k = 0; k < pool; ++k) {
        ASSERT_TRUE(creator->CreateContact(n, p1, p2, PairOf(1, 2), 0, 0)) << k;
    }
    EXPECT_EQ(sim->m_CT_Stack[1].mTag, 1u);
    EXPECT_EQ(sim->m_CT_Stack[2].mTag, KVPContactCache::kFull);
    EXPECT_EQ(cache->m_numContacts, 2u);
    // The pool's N-th point became a contact; the next is dropped.
    EXPECT_FALSE(creator->CreateContact(n, p1, p2, PairOf(1, 2), 0, 0));
    EXPECT_EQ(sim->m_CT_Count, pool);
    EXPECT_EQ(cache->AddContact(n, p1, p2, 0, 0), KVPContactCache::kFull);
}

}  // namespace
