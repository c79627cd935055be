// Ray and sphere casts into the world: the nearest hit under the collision-flag rule, the ignore mask,
// what a miss reports, and agreement with every part's own line test.
#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "kv/collision/ClusteredMesh.h"
#include "kv/collision/VolumeQueries.h"
#include "kv/core/resource/Creator.h"
#include "kv/core/resource/ResourceAllocatorRegistry.h"
#include "physics/KVPhysicsManager.h"
#include "physics/PhysicsHelper.h"
#include "physics_manager_fixture.h"
#include "testing/collision_mesh_writer.h"

namespace {

using kv::physics::Vector3;
using MeshUnit = Testing::ClusteredMeshWriter::Unit;
using WrittenMesh = Testing::ClusteredMeshWriter::Mesh;

// A world-space triangle unit (its face up when the corners run (x, z) -> (x, z + 1) -> (x + 1, z)).
MeshUnit Triangle(const Vector3& a, const Vector3& b, const Vector3& c, u16 surface = 0) {
    MeshUnit unit;
    unit.vertices = {{{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}, {}}};
    unit.hasSurface = surface != 0;
    unit.surfaceId = surface;
    return unit;
}

// The writer's mesh laid into a clustered mesh's block as the loaders lay it.
struct MeshBlock {
    explicit MeshBlock(const WrittenMesh& m) {
        made = kv::Creator<kv::collision::ClusteredMesh>(allocator).New(
            static_cast<u32>(m.clusters.size()), m.ClusterDataSize(), static_cast<u32>(m.branches.size()), m.numUnits,
            kv::collision::AABBox({m.bbox.min[0], m.bbox.min[1], m.bbox.min[2]}, {m.bbox.max[0], m.bbox.max[1], m.bbox.max[2]}),
            m.granularity, static_cast<u32>(sizeof(kv::collision::ClusteredMesh)), 1u);
        Testing::LayClusteredMesh(*made.Get(), m);
    }
    ~MeshBlock() { allocator.DoFree(made.m_resource); }
    kv::collision::ClusteredMesh& Mesh() { return *made.Get(); }

    kv::SystemAllocatorGeneric allocator;
    kv::AllocatedResource<kv::collision::ClusteredMesh> made;
};

// A hit of a segment on a front face by plane and edge signs, for the brute force: the parameter, or a
// negative value for a miss.
float FrontFaceParam(const Vector3& a, const Vector3& b, const std::array<float, 3>* corners) {
    const Vector3 v0{corners[0][0], corners[0][1], corners[0][2]}, v1{corners[1][0], corners[1][1], corners[1][2]},
        v2{corners[2][0], corners[2][1], corners[2][2]};
    auto cross = [](const Vector3& u, const Vector3& v) {
        return Vector3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    };
    auto dot = [](const Vector3& u, const Vector3& v) { return u.x * v.x + u.y * v.y + u.z * v.z; };
    const Vector3 d = b - a, n = cross(v1 - v0, v2 - v0);
    const float along = dot(d, n);
    if (along >= 0.0f) {
        return -1.0f;
    }
    const float t = dot(v0 - a, n) / along;
    if (t < 0.0f || t > 1.0f) {
        return -1.0f;
    }
    const Vector3 p = a + d * t;
    const bool inside = dot(cross(v1 - v0, p - v0), n) >= 0.0f && dot(cross(v2 - v1, p - v1), n) >= 0.0f &&
                        dot(cross(v0 - v2, p - v2), n) >= 0.0f;
    return inside ? t : -1.0f;
}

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
    // Static scenery: the mesh in world space on a part of its own.
    KVEntity& MeshScenery(kv::collision::ClusteredMesh& mesh, u32 filter) {
        return Owned([&](KVEntity& e) {
            new (&e.m_vol) kv::collision::AggregateVolume(&mesh);
            RigidBodyParameters p;
            p.m_CollisionFilter = filter;
            p.InitialisePartDefinition(e);
            e.GetAssembly()->m_groupID = filter;
            EXPECT_TRUE(manager->AddEntity(&e));
        });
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

struct Cast {
    bool hit = false;
    float fraction = -1.0f;
    cVector normal;
    u32 tag = 0xDEAD;
    Hybrid* entity = nullptr;
};

Cast RayCast(const Vector3& a, const Vector3& b, u32 filter = 0x10000) {
    Cast c;
    const bool option = false;
    c.hit = PhysicsHelper::CastRay(cVector(a.x, a.y, a.z, 1), cVector(b.x, b.y, b.z, 1), option, filter, c.fraction,
                                   c.normal, &c.tag, &c.entity);
    return c;
}

TEST_F(PhysicsCastTest, MeshTrianglesAnswerWithTheirSurfaceTagsFrontFacesOnly) {
    // Triangle A carries surface 0x0102 (two-byte ids), triangle B none; a sphere hangs above A.
    Testing::ClusteredMeshWriter writer(0, 1.0f, 1, 2);
    writer.Add(Triangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0x0102));
    writer.Add(Triangle({4, 0, 0}, {4, 0, 1}, {5, 0, 0}));
    MeshBlock block(writer.Build(1));
    ASSERT_TRUE(block.Mesh().Validate());
    const u32 floorWord = PhysicsHelper::GetCollisionFilter(1, 5, 0, 0);
    KVEntity& floor = MeshScenery(block.Mesh(), floorWord);
    KVEntity& ball = Sphere(0.25f, 5, 0.25f, 0.5f, 0x10000);

    Cast onA = RayCast({0.25f, 2, 0.25f}, {0.25f, -2, 0.25f});
    ASSERT_TRUE(onA.hit);
    EXPECT_EQ(onA.entity, OwnerOf(floor));
    EXPECT_EQ(onA.tag, 0x00010002u);
    EXPECT_NEAR(onA.fraction, 0.5f, 1e-6f);
    EXPECT_NEAR(onA.normal.y, 1.0f, 1e-6f);
    KVPWorld& world = *manager->GetWorld();
    EXPECT_EQ(world.m_bestTriangleSurfaceID, 0x0102u);
    EXPECT_EQ(world.m_bestTriangleV2.x, 1.0f);

    Cast onB = RayCast({4.25f, 2, 0.25f}, {4.25f, -2, 0.25f});
    ASSERT_TRUE(onB.hit);
    EXPECT_EQ(onB.tag, floorWord);
    EXPECT_NEAR(onB.fraction, 0.5f, 1e-6f);

    // From below the back face is passed and the ball above is hit; beside it there is nothing.
    Cast up = RayCast({0.25f, -2, 0.25f}, {0.25f, 8, 0.25f});
    ASSERT_TRUE(up.hit);
    EXPECT_EQ(up.entity, OwnerOf(ball));
    EXPECT_FALSE(RayCast({4.25f, -2, 0.25f}, {4.25f, 8, 0.25f}).hit);
    // Starting on the face: the hit at the start does not count.
    EXPECT_FALSE(RayCast({0.25f, 0, 0.25f}, {0.25f, -3, 0.25f}).hit);

    // Grazing A's long edge (x + z = 1) from outside: within 1e-5 of the triangle still hits.
    struct Graze {
        float outside;
        bool hits;
    } grazes[] = {{-0.001f, true}, {5e-6f, true}, {5e-5f, false}};
    for (const Graze& g : grazes) {
        const float x = 0.5f + 0.5f * g.outside;
        EXPECT_EQ(RayCast({x, 1, x}, {x, -1, x}).hit, g.hits) << g.outside;
    }
}

TEST_F(PhysicsCastTest, MeshUnitsOutsideTheirClusterAreSkipped) {
    // Two triangles of one cluster that share no vertex: the later unit uses the higher indices.
    Testing::ClusteredMeshWriter writer(0);
    writer.Add(Triangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0x0201));
    writer.Add(Triangle({4, 0, 0}, {4, 0, 1}, {5, 0, 0}, 0x0202));
    const WrittenMesh written = writer.Build(2);
    ASSERT_EQ(written.clusters.size(), 1u);
    struct Case {
        const char* what;
        bool shrinkVertices;
    } cases[] = {{"vertex index", true}, {"unit bytes", false}};
    for (const Case& c : cases) {
        MeshBlock block(written);
        kv::collision::ClusteredMesh& mesh = block.Mesh();
        kv::collision::ClusteredMeshCluster& cluster = mesh.GetCluster(0);
        const kv::collision::ClusteredMesh::UnitHeader first = mesh.ReadUnit(cluster, 0);
        const kv::collision::ClusteredMesh::UnitHeader last = mesh.ReadUnit(cluster, first.size);
        ASSERT_EQ(first.size + last.size, cluster.unitDataSize);
        const Vector3 lastCorner = cluster.GetVertex(last.vertices[0], 1.0f);
        const float badX = lastCorner.x + 0.25f, goodX = badX < 2.0f ? 4.25f : 0.25f;
        if (c.shrinkVertices) {
            cluster.vertexCount = static_cast<u8>(std::max({last.vertices[0], last.vertices[1], last.vertices[2]}));
        } else {
            cluster.unitDataSize = static_cast<u16>(cluster.unitDataSize - 1);
        }
        MeshScenery(mesh, 0x10000);
        EXPECT_FALSE(RayCast({badX, 2, 0.25f}, {badX, -2, 0.25f}).hit) << c.what;
        EXPECT_TRUE(RayCast({goodX, 2, 0.25f}, {goodX, -2, 0.25f}).hit) << c.what;
        // Out of the world before the scenery and its mesh go.
        for (auto& body : bodies) {
            manager->RemoveEntity(body.get());
        }
        bodies.clear();
    }
}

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
    // Room for the terrain in the world's 60 assemblies.
    for (int i = 0; i < 50; ++i) {
        const u32 word = words[rng() % 5];
        if (rng() % 2 == 0) {
            Sphere(coord(rng), coord(rng), coord(rng), size(rng), word);
        } else {
            Box(coord(rng), coord(rng), coord(rng), size(rng), size(rng), size(rng), word);
        }
    }
    // Hilly terrain over the whole field in 8 x 8 cells of two triangles, some with surface ids.
    Testing::ClusteredMeshWriter writer(0, 1.0f, 1, 2);
    std::uniform_real_distribution<float> height(-15.0f, -5.0f);
    float heights[9][9];
    for (auto& row : heights) {
        for (float& h : row) {
            h = height(rng);
        }
    }
    std::vector<u16> surfaces;  // of each unit in the order added
    auto corner = [&](int i, int k) { return Vector3{-20.0f + 5.0f * i, heights[i][k], -20.0f + 5.0f * k}; };
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 8; ++k) {
            const u16 surface = static_cast<u16>((i * 8 + k) % 3 == 0 ? 0 : 0x0100 * (i + 1) + k + 1);
            writer.Add(Triangle(corner(i, k), corner(i, k + 1), corner(i + 1, k), surface));
            writer.Add(Triangle(corner(i + 1, k + 1), corner(i + 1, k), corner(i, k + 1), surface));
            surfaces.insert(surfaces.end(), 2, surface);
        }
    }
    const WrittenMesh terrain = writer.Build(3);
    MeshBlock block(terrain);
    const u32 terrainWord = 0x10007;
    KVEntity& ground = MeshScenery(block.Mesh(), terrainWord);
    const u32 filters[] = {0x10000, 0x30000, 0x10300, 0x20000};
    int hits = 0, groundHits = 0;
    for (int ray = 0; ray < 400; ++ray) {
        const Vector3 a{coord(rng), coord(rng), coord(rng)}, b{coord(rng), coord(rng), coord(rng)};
        const u32 filter = filters[ray % 4];
        // Brute force over every body.
        float bestParam = FLT_MAX;
        KVEntity* bestBody = nullptr;
        Vector3 bestNormal;
        u32 bestTag = 0;
        if (KVPCollisionFlagFilter::isCollisionEnabled(terrainWord, filter)) {
            for (std::size_t u = 0; u < terrain.decoded.size(); ++u) {
                const float t = FrontFaceParam(a, b, terrain.decoded[u].data());
                if (t > 1.1920929e-07f && t < bestParam) {
                    const auto& v = terrain.decoded[u];
                    const Vector3 e1{v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
                    const Vector3 e2{v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
                    bestNormal = kv::math::fpu::Normalize(kv::math::fpu::Cross(e1, e2));
                    bestParam = t;
                    bestBody = &ground;
                    const u32 surface = surfaces[terrain.sourceUnit[u]];
                    bestTag = surface != 0 ? ((surface >> 8) << 16 | (surface & 0xFF)) : terrainWord;
                }
            }
        }
        for (auto& body : bodies) {
            if (body.get() == &ground || !KVPCollisionFlagFilter::isCollisionEnabled(body->GetAssembly()->m_groupID, filter)) {
                continue;
            }
            const kv::physics::Matrix44Affine tm = body->GetPart()->GetTransform();
            kv::collision::VolumeLineSegIntersectResult r{};
            if (body->m_vol.LineSegIntersect(a, b, &tm, r, 0.0f) != 0 && r.lineParam > 1.1920929e-07f &&
                r.lineParam < bestParam) {
                bestParam = r.lineParam;
                bestBody = body.get();
                bestNormal = r.normal;
                bestTag = body->GetAssembly()->m_groupID;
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
        groundHits += bestBody == &ground ? 1 : 0;
        EXPECT_EQ(tag, bestTag) << ray;
        EXPECT_NEAR(fraction, bestParam, 1e-5f) << ray;
        EXPECT_NEAR(normal.x, bestNormal.x, 1e-4f) << ray;
        EXPECT_NEAR(normal.y, bestNormal.y, 1e-4f) << ray;
        EXPECT_NEAR(normal.z, bestNormal.z, 1e-4f) << ray;
    }
    // Enough of both to mean something.
    EXPECT_GT(hits, 40);
    EXPECT_LT(hits, 360);
    EXPECT_GT(groundHits, 20);
}

}  // namespace
