// Ray and sphere casts into the world: the nearest hit under the collision-flag rule, the ignore mask,
// what a miss reports, and agreement with every part's own line test.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "kv/collision/VolumeQueries.h"
#include "physics/KVPhysicsManager.h"
#include "physics/PhysicsHelper.h"
#include "physics_manager_fixture.h"

namespace {

using kv::physics::Vector3;

class PhysicsCastTest : public PhysicsTest::ManagerFixture {
protected:
    void TearDown() override {
        bodies.clear();
        ManagerFixture::TearDown();
    }
    // The owner a cast reports is the part's user data; a distinct address per body is all it needs.
    static Hybrid* OwnerOf(KVEntity& e) { return reinterpret_cast<Hybrid*>(&e); }
    KVEntity& Sphere(float x, float y, float z, float r, u32 filter) {
        RigidBodyParameters p;
        p.m_CollisionFilter = filter;
        return Owned([&](KVEntity& e) { PhysicsHelper::CreateKVSphere(e, cVector(x, y, z, 1), r, p); });
    }
    KVEntity& Box(float x, float y, float z, float sx, float sy, float sz, u32 filter) {
        RigidBodyParameters p;
        p.m_CollisionFilter = filter;
        cMatrix at;
        at.BuildIdentity();
        at.wa = cVector(x, y, z, 1);
        return Owned([&](KVEntity& e) { PhysicsHelper::CreateKVBox(e, at, cVector(sx, sy, sz, 0), p); });
    }
    template <typename Build>
    KVEntity& Owned(Build build) {
        bodies.push_back(std::make_unique<KVEntity>());
        KVEntity& e = *bodies.back();
        build(e);
        e.GetPart()->m_userData = OwnerOf(e);
        // Bodies stay where they were built: boxes in the grid at their place.
        e.SetStatic(true);
        manager->GetWorld()->RecomputeBBoxesForDirtyParts();
        manager->GetWorld()->RecomputeBBoxesForDirtyAssemblies();
        return e;
    }
    std::vector<std::unique_ptr<KVEntity>> bodies;
};

TEST_F(PhysicsCastTest, ARayReportsTheNearestBodyItsTagAndEntity) {
    const u32 word = PhysicsHelper::GetCollisionFilter(3, 7, 0, 0);
    // The farther sphere first, so the order bodies were added does not decide.
    KVEntity& far = Sphere(0, 3, 0, 1, word);
    KVEntity& near = Sphere(0, 6, 0, 1, word);
    float fraction = -1;
    cVector normal;
    u32 tag = 0xDEAD;
    Hybrid* entity = nullptr;
    const bool option = false;
    ASSERT_TRUE(PhysicsHelper::CastRay(cVector(0, 10, 0, 1), cVector(0, 0, 0, 1), option, 0x10000, fraction, normal, &tag,
                                       &entity));
    // Top of the nearer sphere at y = 7: 3 of 10.
    EXPECT_NEAR(fraction, 0.3f, 1e-5f);
    EXPECT_NEAR(normal.y, 1.0f, 1e-5f);
    EXPECT_EQ(normal.w, 0.0f);
    EXPECT_EQ(entity, OwnerOf(near));
    EXPECT_EQ(tag, word);
    // Upwards from between them: the far one's top is behind, the near one's bottom at y = 5.
    ASSERT_TRUE(PhysicsHelper::CastRay(cVector(0, 4.5f, 0, 1), cVector(0, 8.5f, 0, 1), option, 0x10000, fraction, normal,
                                       &tag, &entity));
    EXPECT_NEAR(fraction, 0.125f, 1e-5f);
    EXPECT_NEAR(normal.y, -1.0f, 1e-5f);
    EXPECT_EQ(entity, OwnerOf(near));
    (void)far;

    // A miss: false, fraction 1, no entity, tag 0.
    tag = 0xDEAD;
    EXPECT_FALSE(PhysicsHelper::CastRay(cVector(5, 10, 0, 1), cVector(5, 0, 0, 1), option, 0x10000, fraction, normal, &tag,
                                        &entity));
    EXPECT_EQ(fraction, 1.0f);
    EXPECT_EQ(entity, nullptr);
    EXPECT_EQ(tag, 0u);
    EXPECT_EQ(manager->m_CastCount, 3u);
}

TEST_F(PhysicsCastTest, FiltersIgnoreMasksAndStartingSurfacesDecideWhatIsHit) {
    // From the top down: group 2 only, group 1|2 with don't-collide 5, group 1 (the world bit) only.
    KVEntity& groupTwo = Box(0, 8, 0, 2, 1, 2, 0x20000);
    KVEntity& kept = Box(0, 5, 0, 2, 1, 2, 0x30500);
    KVEntity& world = Box(0, 2, 0, 2, 1, 2, 0x10000);
    const bool option = false;
    struct Case {
        u32 filter;
        KVEntity* expected;
        float fraction;
    } cases[] = {
        {0x10000, &kept, 4.5f / 10.0f},     // the world bit: the group-2-only box is passed
        {0x20000, &groupTwo, 1.5f / 10.0f},
        {0x10500, &world, 7.5f / 10.0f},    // the same don't-collide value keeps the middle box out
        {0x12000, &world, 7.5f / 10.0f},    // don't-collide group 2 (bit 1): both upper boxes out
        {0x40000, nullptr, 1.0f},
    };
    for (const Case& c : cases) {
        float fraction = -1;
        cVector normal;
        Hybrid* entity = nullptr;
        EXPECT_EQ(PhysicsHelper::CastRay(cVector(0, 10, 0, 1), cVector(0, 0, 0, 1), option, c.filter, fraction, normal,
                                         nullptr, &entity),
                  c.expected != nullptr)
            << std::hex << c.filter;
        EXPECT_EQ(entity, c.expected != nullptr ? OwnerOf(*c.expected) : nullptr) << std::hex << c.filter;
        EXPECT_NEAR(fraction, c.fraction, 1e-5f) << std::hex << c.filter;
    }
    float fraction = -1;
    cVector normal;
    // The world-only cast passes the group-2 box.
    ASSERT_TRUE(PhysicsHelper::CastRayOnWorldOnly(cVector(0, 10, 0, 1), cVector(0, 0, 0, 1), fraction, normal));
    EXPECT_NEAR(fraction, 0.45f, 1e-5f);
    // Starting on the top face of the lowest box and leaving it: the face it starts on is not hit.
    Hybrid* entity = nullptr;
    ASSERT_TRUE(PhysicsHelper::CastRay(cVector(0, 2.5f, 0, 1), cVector(0, 10, 0, 1), option, 0x10000, fraction, normal,
                                       nullptr, &entity));
    EXPECT_EQ(entity, OwnerOf(kept));
    EXPECT_NEAR(fraction, 2.0f / 7.5f, 1e-5f);

    // Sphere casts: the ignore mask passes every body in group bit 1 whatever the filter word says.
    Hybrid* swept = nullptr;
    cVector position;
    ASSERT_TRUE(PhysicsHelper::CastSphere(0.5f, cVector(0, 10, 0, 1), cVector(0, 0, 0, 1), 0x10000, 0, fraction, &position,
                                          &normal, &swept));
    EXPECT_EQ(swept, OwnerOf(kept));
    EXPECT_NEAR(fraction, 4.0f / 10.0f, 1e-4f);
    EXPECT_NEAR(normal.y, 1.0f, 1e-4f);
    ASSERT_TRUE(PhysicsHelper::CastSphere(0.5f, cVector(0, 10, 0, 1), cVector(0, 0, 0, 1), 0x30000, 0x2, fraction, nullptr,
                                          nullptr, &swept));
    EXPECT_EQ(swept, OwnerOf(world));
    EXPECT_NEAR(fraction, 7.0f / 10.0f, 1e-4f);
    // Refused radii and misses write nothing.
    for (float radius : {0.0f, 1.1920929e-07f, -1.0f}) {
        fraction = -1;
        swept = OwnerOf(world);
        EXPECT_FALSE(PhysicsHelper::CastSphere(radius, cVector(0, 10, 0, 1), cVector(0, 0, 0, 1), 0x10000, 0, fraction,
                                               nullptr, nullptr, &swept));
        EXPECT_EQ(fraction, -1.0f);
        EXPECT_EQ(swept, OwnerOf(world));
    }
    EXPECT_FALSE(PhysicsHelper::CastSphere(0.5f, cVector(9, 10, 0, 1), cVector(9, 0, 0, 1), 0x10000, 0, fraction, nullptr,
                                           nullptr, &swept));
    EXPECT_EQ(fraction, -1.0f);
    EXPECT_EQ(swept, OwnerOf(world));
}

TEST_F(PhysicsCastTest, RandomRaysAgreeWithEveryPartsOwnLineTest) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> coord(-20.0f, 20.0f), size(0.3f, 3.0f);
    const u32 words[] = {0x10000, 0x20000, 0x30000, 0x10300, 0x40000};
    for (int i = 0; i < 60; ++i) {
        const u32 word = words[rng() % 5];
        if (rng() % 2 == 0) {
            Sphere(coord(rng), coord(rng), coord(rng), size(rng), word);
        } else {
            Box(coord(rng), coord(rng), coord(rng), size(rng), size(rng), size(rng), word);
        }
    }
    const u32 filters[] = {0x10000, 0x30000, 0x10300, 0x20000};
    int hits = 0;
    for (int ray = 0; ray < 400; ++ray) {
        const Vector3 a{coord(rng), coord(rng), coord(rng)}, b{coord(rng), coord(rng), coord(rng)};
        const u32 filter = filters[ray % 4];
        // Brute force over every body.
        float bestParam = FLT_MAX;
        KVEntity* bestBody = nullptr;
        Vector3 bestNormal;
        for (auto& body : bodies) {
            if (!KVPCollisionFlagFilter::isCollisionEnabled(body->GetAssembly()->m_groupID, filter)) {
                continue;
            }
            const kv::physics::Matrix44Affine tm = body->GetPart()->GetTransform();
            kv::collision::VolumeLineSegIntersectResult r{};
            if (body->m_vol.LineSegIntersect(a, b, &tm, r, 0.0f) != 0 && r.lineParam > 1.1920929e-07f &&
                r.lineParam < bestParam) {
                bestParam = r.lineParam;
                bestBody = body.get();
                bestNormal = r.normal;
            }
        }
        float fraction = -1;
        cVector normal;
        u32 tag = 0;
        Hybrid* entity = nullptr;
        const bool option = false;
        const bool hit = PhysicsHelper::CastRay(cVector(a.x, a.y, a.z, 1), cVector(b.x, b.y, b.z, 1), option, filter,
                                                fraction, normal, &tag, &entity);
        ASSERT_EQ(hit, bestBody != nullptr) << ray;
        if (!hit) {
            EXPECT_EQ(fraction, 1.0f);
            continue;
        }
        ++hits;
        EXPECT_EQ(entity, OwnerOf(*bestBody)) << ray;
        EXPECT_EQ(tag, bestBody->GetAssembly()->m_groupID) << ray;
        EXPECT_NEAR(fraction, bestParam, 1e-5f) << ray;
        EXPECT_NEAR(normal.x, bestNormal.x, 1e-4f) << ray;
        EXPECT_NEAR(normal.y, bestNormal.y, 1e-4f) << ray;
        EXPECT_NEAR(normal.z, bestNormal.z, 1e-4f) << ray;
    }
    // Enough of both to mean something.
    EXPECT_GT(hits, 40);
    EXPECT_LT(hits, 360);
}

}  // namespace
