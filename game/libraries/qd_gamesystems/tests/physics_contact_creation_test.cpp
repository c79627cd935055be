// Contact creation: materials, the static swap, mass biasing, the pool and cache limits, and the points
// that must never reach the solver.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "hybrids/Characters.h"
#include "testing/physics_world.h"

namespace {

using kv::physics::Contact;
using kv::physics::Material;
using kv::physics::Pair;
using kv::physics::Vector3;
using Testing::Physics::SmallParameters;
using Testing::Physics::TestWorld;

// The first two cases are one pair of materials in both orders, so the result may not depend on
// which side a material comes from. They also mix their sources: from (0.5, 0.3, 0.2) and (0.8,
// 0.1, 0.6) the static friction comes from the second and the other two values from the first,
// giving (0.8, 0.3, 0.2).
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
        // Exact comparison works because each combined value is one of the two inputs, picked and
        // not computed.
        EXPECT_EQ(m.GetStaticFriction(), c.expected.m_mus);
        EXPECT_EQ(m.GetDynamicFriction(), c.expected.m_mud);
        EXPECT_EQ(m.GetRestitution(), c.expected.m_res);
    }
}

TEST(PhysicsMaterials, ValidRejectsNaNAndInfinity) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 3.4e38 lies just under the largest finite float, so a huge but finite number still has to
    // pass.
    EXPECT_TRUE(kv::math::fpu::IsValid(Vector3(0.0f, -1.0f, 3.4e38f)));
    // The three bad vectors carry their bad value in x, y and z in turn, so a check that skipped a
    // component would let one through.
    EXPECT_FALSE(kv::math::fpu::IsValid(Vector3(nan, 0.0f, 1.0f)));
    EXPECT_FALSE(kv::math::fpu::IsValid(Vector3(0.0f, inf, 1.0f)));
    EXPECT_FALSE(kv::math::fpu::IsValid(Vector3(0.0f, 0.0f, -inf)));
}

// Two bodies in a world: a floor (static) and a box (mass 2), plus a second box (mass 1).
class ContactCreationTest : public ::testing::Test {
protected:
    // Parts are numbered in the order they are added: 0 is the floor, 1 the 2 kg box, 2 the 1 kg
    // box. The contact count and the cache are both emptied after the insert, so a test's first
    // contact sits at index 0 of each.
    void SetUp() override {
        scene.Floor(0.0f, 5.0f)
            .Box({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 2.0f, false, {0.5f, 0.3f, 0.2f})
            .Box({3, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 1.0f, false, {0.8f, 0.1f, 0.6f});
        // The floor's bounce is set above the first box's 0.2, so the minimum taken for that pair
        // has to come from the box.
        scene.Part(0).m_material->m_res = 0.4f;
        world.Insert(scene);
        world.world->Simulation()->m_CT_Count = 0;
        creator = world.world->ContactCreator();
        cache = world.world->ContactCache();
        cache->Clear();
    }

    // The pair holds pointers into the scene, so it is good only while the scene's parts stay
    // where they are.
    Pair PairOf(u32 a, u32 b) { return Pair{&scene.Part(a), &scene.Part(b), 0, 0}; }
    // Needs at least one contact in the pool, since it indexes by count - 1. It returns a
    // reference into the pool itself; copy the contact to keep it past a reset of the count.
    Contact& LastContact() { return world.world->Simulation()->m_CT_Stack[world.world->Simulation()->m_CT_Count - 1]; }

    // Declared before the world so that it is destroyed after it: the world is handed this scene's
    // parts and bodies in SetUp.
    Testing::PhysicsScene scene;
    TestWorld world{SmallParameters()};
    kv::physics::ContactCreator* creator = nullptr;
    KVPContactCache* cache = nullptr;
    const Vector3 n{0.0f, 1.0f, 0.0f};
    // The two points differ only in y (0 and 0.01), which is enough to tell them apart when a swap
    // exchanges them.
    const Vector3 p1{0.1f, 0.0f, 0.2f};
    const Vector3 p2{0.1f, 0.01f, 0.2f};
};

// The pair names the floor first, yet the floor has to end up as body B. Swapping the bodies alone
// would leave the contact pointing the wrong way, so everything tied to a side goes with them: the
// normal is negated, the points change places and the tags (11, 22) are cached as (22, 11).
TEST_F(ContactCreationTest, StaticPartAIsSwappedToBodyB) {
    ASSERT_TRUE(creator->CreateContact(n, p1, p2, PairOf(0, 1), 11, 22));
    const Contact& c = LastContact();
    EXPECT_EQ(c.mBodyA, scene.Part(1).m_body);
    EXPECT_EQ(c.mBodyB, scene.Part(0).m_body);
    EXPECT_EQ(c.mNormal, -n);
    EXPECT_EQ(c.mPositionOnA, p2);
    EXPECT_EQ(c.mPositionOnB, p1);
    ASSERT_EQ(cache->m_numContacts, 1u);
    // A contact's tag is the index of its cache entry, 0 for the first one after the clear.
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

// The counterpart of the swap: with the static part already second, the normal and the tags (1, 2)
// go through as given.
TEST_F(ContactCreationTest, StaticPartBStaysBodyBWithoutMass) {
    ASSERT_TRUE(creator->CreateContact(n, p1, p2, PairOf(1, 0), 1, 2));
    const Contact& c = LastContact();
    EXPECT_EQ(c.mBodyA, scene.Part(1).m_body);
    EXPECT_EQ(c.mBodyB, scene.Part(0).m_body);
    EXPECT_EQ(c.mNormal, n);
    // Inverse mass of the 2 kg box: 1 / 2 = 0.5.
    EXPECT_FLOAT_EQ(c.mBodyAInvm, 0.5f);
    // A zero inverse mass together with zero inverse inertia means no impulse can move or turn the
    // static side.
    EXPECT_EQ(c.mBodyBInvm, 0.0f);
    EXPECT_EQ(c.mBodyBIfull, Vector3());
    EXPECT_EQ(c.mBodyBIsplt, Vector3());
    EXPECT_EQ(cache->m_volumeTag1s[0], 1u);
    EXPECT_EQ(cache->m_volumeTag2s[0], 2u);
}

// The ratio belongs to the pair but acts on whichever body comes out as A; body B keeps its own
// mass. The friction goes down by the same ratio.
TEST_F(ContactCreationTest, MassBiasingRatioScalesBodyAAndDividesFriction) {
    const u32 iA = scene.Part(1).m_worldIndex;
    const u32 iB = scene.Part(2).m_worldIndex;
    // The table index written out below takes iA as the smaller of the two, so this order has to
    // hold first.
    ASSERT_LT(iA, iB);
    // Ratio 1.0: each body keeps its own mass and inertia.
    ASSERT_TRUE(creator->CreateContact(n, p1, p2, PairOf(1, 2), 0, 0));
    const Contact plain = LastContact();
    // Without bias the inverse masses are 1 / 2 and 1 / 1, and the frictions the larger of each:
    // max(0.5, 0.8) = 0.8 and max(0.3, 0.1) = 0.3.
    EXPECT_FLOAT_EQ(plain.mBodyAInvm, 0.5f);
    EXPECT_FLOAT_EQ(plain.mBodyBInvm, 1.0f);
    EXPECT_FLOAT_EQ(plain.mMus, 0.8f);
    EXPECT_FLOAT_EQ(plain.mMud, 0.3f);
    // The entry of a pair lives at [smaller + larger x parts], whichever order the pair names them.
    creator->SetMassBiasingRatio(iB, iA, 2.0f);
    EXPECT_EQ(creator->m_massBiasingRatios[iA + iB * creator->m_maxParts], 2.0f);
    // Set with the larger index first and read with the smaller first: both must reach the same
    // entry.
    EXPECT_EQ(creator->GetMassBiasingRatio(iA, iB), 2.0f);
    ASSERT_TRUE(creator->CreateContact(n, p1, p2, PairOf(2, 1), 0, 0));
    const Contact& biased = LastContact();
    EXPECT_EQ(biased.mBodyA, scene.Part(2).m_body);
    // Part 2 is body A this time: inverse mass 1 x ratio 2 = 2. Part 1 is body B and stays at 0.5.
    EXPECT_FLOAT_EQ(biased.mBodyAInvm, 2.0f);
    // The inverse inertia has to take the same factor as the inverse mass, or the body would be
    // biased in its linear motion but not in its turning.
    const kv::physics::Matrix33 inertia = scene.Part(2).m_body->GetWorldSpaceInverseInertia();
    EXPECT_FLOAT_EQ(biased.mBodyAIfull.x, 2.0f * inertia[0][0]);
    EXPECT_FLOAT_EQ(biased.mBodyAIsplt.y, 2.0f * inertia[1][1]);
    EXPECT_FLOAT_EQ(biased.mBodyBInvm, 0.5f);
    // 0.8 x 1/2 = 0.4, and 0.3 x 1/2 = 0.15 below.
    EXPECT_FLOAT_EQ(biased.mMus, 0.4f);
    EXPECT_FLOAT_EQ(biased.mMud, 0.15f);
}

// A pair's frictions are its materials' times the reciprocal of its ratio (not divided by the ratio,
// which differs in the last bit for some of these), and the table holds one float a pair of parts.
TEST_F(ContactCreationTest, BiasedFrictionIsTimesTheRatiosReciprocal) {
    // Ratios on both sides of 1: 2.5 lowers the static friction from 0.8 to about 0.32, while 0.7
    // raises it to about 1.14.
    const float ratios[] = {7.0f, 2.5f, 6.0f, 1.1f, 3.0f, 0.7f, 1.0f};
    for (const float r : ratios) {
        // Each pass overwrites the same pair's entry, so no ratio carries over into the next.
        creator->SetMassBiasingRatio(scene.Part(1).m_worldIndex, scene.Part(2).m_worldIndex, r);
        ASSERT_TRUE(creator->CreateContact(n, p1, p2, PairOf(1, 2), 0, 0));
        const Contact& c = LastContact();
        const float reciprocal = 1.0f / r;
        // Comparing the bits leaves no tolerance, which is what tells a multiplication by the
        // reciprocal from a division.
        EXPECT_EQ(std::bit_cast<u32>(c.mMus), std::bit_cast<u32>(0.8f * reciprocal)) << r;
        EXPECT_EQ(std::bit_cast<u32>(c.mMud), std::bit_cast<u32>(0.3f * reciprocal)) << r;
        // Exact as well: the box's inverse mass is 0.5, and halving these ratios loses no bits.
        EXPECT_EQ(c.mBodyAInvm, r * 0.5f) << r;
    }
    const u32 parts = creator->m_maxParts;
    // The table is a full square, so [smaller + larger x parts] stays in range for any two part
    // indices below parts. With 64 parts it takes 64 x 64 x 4 = 16384 bytes, after the object's
    // size rounded up to 16. The second argument, 1500, adds nothing to the expected size.
    EXPECT_EQ(kv::physics::ContactCreator::GetResourceDescriptor(parts, 1500).GetMemoryResourceDescriptor().GetSize(),
              kv::SizeAlign(sizeof(kv::physics::ContactCreator), 16) + parts * parts * 4);
}

TEST_F(ContactCreationTest, CharactersSlideWithoutFriction) {
    // The scene's address serves only as a unique mark: the classifier compares the pointer and
    // does not read through it. Being static lets the lambda use it without a capture.
    static Hybrid* const character = reinterpret_cast<Hybrid*>(&scene);
    SetCharacterClassifier({[](const Hybrid* e) { return e == character; }, nullptr});
    scene.Part(2).m_userData = character;
    // One character in the pair is enough to zero both frictions, which would otherwise be 0.8 and
    // 0.3. The bounce is still combined as usual: min(0.2, 0.6) = 0.2.
    ASSERT_TRUE(creator->CreateContact(n, p1, p2, PairOf(1, 2), 0, 0));
    EXPECT_EQ(LastContact().mMus, 0.0f);
    EXPECT_EQ(LastContact().mMud, 0.0f);
    EXPECT_FLOAT_EQ(LastContact().mRes, 0.2f);
    // The classifier is set through a free function and not on the fixture, so the test has to
    // take its own out again.
    SetCharacterClassifier({});
    scene.Part(2).m_userData = nullptr;
}

TEST_F(ContactCreationTest, PointsThatCannotBeSolvedMakeNoContact) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One bad value a case, placed in the normal, the first point or the second, so each argument
    // must be checked by itself.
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
    // A refused point must leave both counts alone; a cache entry without a contact would put the
    // two out of step.
    EXPECT_EQ(world.world->Simulation()->m_CT_Count, 0u);
    EXPECT_EQ(cache->m_numContacts, 0u);
    // A part whose assembly never got a body is skipped the same way.
    kv::physics::RigidBody* body = scene.Part(2).m_body;
    scene.Part(2).m_body = nullptr;
    EXPECT_FALSE(creator->CreateContact(n, p1, p2, PairOf(1, 2), 0, 0));
    // The body goes back before teardown, so the scene and the world end with what they began
    // with.
    scene.Part(2).m_body = body;
    EXPECT_EQ(world.world->Simulation()->m_CT_Count, 0u);
}

TEST_F(ContactCreationTest, PoolAndCacheLimits) {
    kv::physics::Simulation* sim = world.world->Simulation();
    const u32 pool = sim->m_CT_Max;
    // The checks below read the contact at index 2, the first one past the shortened cache.
    ASSERT_GT(pool, 2u);
    // A cache smaller than the pool: contacts past it carry the full mark and are not cached.
    cache->m_maxContacts = 2;
    // Fills the pool exactly. A full cache is no failure: CreateContact still returns true once
    // its two entries are used up.
    for (u32 k = 0; k < pool; ++k) {
        ASSERT_TRUE(creator->CreateContact(n, p1, p2, PairOf(1, 2), 0, 0)) << k;
    }
    EXPECT_EQ(sim->m_CT_Stack[1].mTag, 1u);
    EXPECT_EQ(sim->m_CT_Stack[2].mTag, KVPContactCache::kFull);
    EXPECT_EQ(cache->m_numContacts, 2u);
    // The pool's N-th point became a contact; the next is dropped.
    EXPECT_FALSE(creator->CreateContact(n, p1, p2, PairOf(1, 2), 0, 0));
    EXPECT_EQ(sim->m_CT_Count, pool);
    // Asked directly, the full cache answers with the same mark that the uncached contacts carry.
    EXPECT_EQ(cache->AddContact(n, p1, p2, 0, 0), KVPContactCache::kFull);
}

// A pair's points made at once against one call a point, bit for bit: contacts, their cache entries
// and the counts, over the static swap both ways, a biased pair, a character's pair, a point that cannot
// be solved amid good ones and the pool running out part way through a pair.
TEST_F(ContactCreationTest, APairsPointsAtOnceMakeWhatOneCallAPointMakes) {
    static Hybrid* const character = reinterpret_cast<Hybrid*>(&scene);
    SetCharacterClassifier({[](const Hybrid* e) { return e == character; }, nullptr});
    // Set once ahead of both runs, so each sees the same ratio; it touches the two batches between
    // parts 1 and 2.
    creator->SetMassBiasingRatio(scene.Part(1).m_worldIndex, scene.Part(2).m_worldIndex, 0.85f);
    // Moving bodies give the contacts' velocities something to differ in; at rest a wrong velocity
    // term could go unnoticed.
    scene.Part(2).m_body->SetAngularVelocity({0.3f, -1.1f, 0.7f});
    scene.Part(1).m_body->SetLinearVelocity({0.2f, -0.4f, 0.1f});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // p1[i] and p2[i] make one point, so the two lists must be equally long.
    struct Batch {
        u32 a, b;
        Vector3 normal;
        std::vector<Vector3> p1, p2;
    };
    // A normal off the axes gives rounded products, where a different order of arithmetic would
    // show in the last bit.
    const Vector3 tilted = kv::math::fpu::Normalize(Vector3{0.3f, 1.0f, -0.2f});
    // Where the contacts land: batch 0 fills 0 and 1, batch 1 fills 2, batch 2 fills 3 to 5 (its
    // NaN point is left out), batch 3 fills 6 and 7, and batch 4 gets only 8.
    const std::vector<Batch> batches = {
        {0, 1, n, {{0.1f, 0.0f, 0.2f}, {-0.4f, 0.0f, 0.3f}}, {{0.1f, 0.01f, 0.2f}, {-0.4f, 0.02f, 0.3f}}},
        {1, 0, tilted, {{0.3f, 0.0f, -0.1f}}, {{0.3f, -0.01f, -0.1f}}},
        {1, 2, tilted, {{1.0f, 0.5f, 0.1f}, {nan, 0.5f, 0.1f}, {1.0f, 0.4f, -0.2f}, {1.0f, 0.3f, 0.4f}},
         {{1.1f, 0.5f, 0.1f}, {1.1f, 0.5f, 0.1f}, {1.1f, 0.4f, -0.2f}, {1.1f, 0.3f, 0.4f}}},
        {2, 1, -tilted, {{2.5f, 0.2f, 0.0f}, {2.5f, 0.7f, 0.1f}}, {{2.4f, 0.2f, 0.0f}, {2.4f, 0.7f, 0.1f}}},
        {0, 2, n, {{3.1f, 0.0f, 0.2f}, {2.8f, 0.0f, -0.3f}, {3.3f, 0.0f, 0.4f}}, {{3.1f, 0.01f, 0.2f}, {2.8f, 0.0f, -0.3f}, {3.3f, 0.0f, 0.4f}}},
    };
    kv::physics::Simulation* sim = world.world->Simulation();
    // Eleven points can be solved; nine fit, so the last pair stops after its first.
    sim->m_CT_Max = 9;
    // Copies of one run's output, since the next run writes over the same pool and cache.
    struct Made {
        std::vector<Contact> contacts;
        std::vector<Vector3> normals, p1, p2;
        std::vector<u32> tags1, tags2;
        std::vector<u32> counts;
    };
    // Both runs start from an empty pool and cache, so equal work must give equal indices and
    // tags.
    const auto run = [&](bool atOnce) {
        sim->m_CT_Count = 0;
        cache->Clear();
        Made made;
        for (u32 k = 0; k < batches.size(); ++k) {
            const Batch& batch = batches[k];
            const Pair pair = PairOf(batch.a, batch.b);
            // Part 2 is in three of the batches but is a character only in batch 3, so the mark is
            // set anew for each batch.
            scene.Part(2).m_userData = k == 3 ? character : nullptr;
            u32 count = 0;
            if (atOnce) {
                count = creator->CreateContacts(batch.normal, batch.p1.data(), batch.p2.data(),
                                                static_cast<u32>(batch.p1.size()), pair, 5 + k, 50 + k);
            } else {
                for (u32 i = 0; i < batch.p1.size(); ++i) {
                    // Carries on past a refused point and counts only those that became contacts,
                    // which is what the call for the whole pair has to report.
                    count += creator->CreateContact(batch.normal, batch.p1[i], batch.p2[i], pair, 5 + k, 50 + k) ? 1 : 0;
                }
            }
            made.counts.push_back(count);
        }
        scene.Part(2).m_userData = nullptr;
        made.contacts.assign(sim->m_CT_Stack, sim->m_CT_Stack + sim->m_CT_Count);
        for (u32 k = 0; k < cache->m_numContacts; ++k) {
            made.normals.push_back(cache->m_normals[k]);
            made.p1.push_back(cache->m_p1[k]);
            made.p2.push_back(cache->m_p2[k]);
            made.tags1.push_back(cache->m_volumeTag1s[k]);
            made.tags2.push_back(cache->m_volumeTag2s[k]);
        }
        return made;
    };
    const Made one = run(false);
    const Made all = run(true);
    // Cleared before the assertions, because a failing ASSERT leaves the test at once.
    SetCharacterClassifier({});
    // The expected counts are spelled out so that two runs wrong in the same way still fail.
    EXPECT_EQ(one.counts, (std::vector<u32>{2, 1, 3, 2, 1}));
    ASSERT_EQ(one.counts, all.counts);
    ASSERT_EQ(one.contacts.size(), 9u);
    ASSERT_EQ(all.contacts.size(), 9u);
    // Raw bits tell 0 from -0, which a float comparison would treat as equal.
    const auto bits = [](const Vector3& v) {
        return std::vector<u32>{std::bit_cast<u32>(v.x), std::bit_cast<u32>(v.y), std::bit_cast<u32>(v.z)};
    };
    for (u32 k = 0; k < 9; ++k) {
        const Contact& x = one.contacts[k];
        const Contact& y = all.contacts[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(x.mBodyA, y.mBodyA);
        EXPECT_EQ(x.mBodyB, y.mBodyB);
        for (const auto& [u, v] : {std::pair{x.mPositionOnA, y.mPositionOnA}, std::pair{x.mPositionOnB, y.mPositionOnB},
                                   std::pair{x.mNormal, y.mNormal}, std::pair{x.mVelocity, y.mVelocity},
                                   std::pair{x.mBodyAIfull, y.mBodyAIfull}, std::pair{x.mBodyAIsplt, y.mBodyAIsplt},
                                   std::pair{x.mBodyBIfull, y.mBodyBIfull}, std::pair{x.mBodyBIsplt, y.mBodyBIsplt}}) {
            EXPECT_EQ(bits(u), bits(v));
        }
        for (const auto& [u, v] : {std::pair{x.mRes, y.mRes}, std::pair{x.mMus, y.mMus}, std::pair{x.mMud, y.mMud},
                                   std::pair{x.mBodyAInvm, y.mBodyAInvm}, std::pair{x.mBodyBInvm, y.mBodyBInvm}}) {
            EXPECT_EQ(std::bit_cast<u32>(u), std::bit_cast<u32>(v));
        }
        EXPECT_EQ(x.mTag, y.mTag);
        EXPECT_EQ(x.mTagA, y.mTagA);
        EXPECT_EQ(x.mTagB, y.mTagB);
        // Reading nine cache entries relies on the cache having room for every contact the
        // shortened pool took.
        EXPECT_EQ(bits(one.normals[k]), bits(all.normals[k]));
        EXPECT_EQ(bits(one.p1[k]), bits(all.p1[k]));
        EXPECT_EQ(bits(one.p2[k]), bits(all.p2[k]));
        EXPECT_EQ(one.tags1[k], all.tags1[k]);
        EXPECT_EQ(one.tags2[k], all.tags2[k]);
    }
    // The character's pair slides; the biased pair's friction is divided by its ratio.
    EXPECT_EQ(all.contacts[6].mMus, 0.0f);
    // Contact 3 opens the biased batch: 0.8 / 0.85 is about 0.94. This check allows a few last-bit
    // steps, because the contact's value comes from multiplying by the reciprocal.
    EXPECT_FLOAT_EQ(all.contacts[3].mMus, 0.8f / 0.85f);
}

}  // namespace
