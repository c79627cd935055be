// Queries against one static triangle mesh of 32,258 triangles (a bumpy 127 x 127 grid of quads): our
// clustered mesh beside Bullet's btBvhTriangleMeshShape on the same triangles, interleaved in one run.
// Nearest-hit rays, nearest-hit sphere sweeps and box overlaps, 1024 of each a run; each pair prints the
// ratio of queries per second (ours over Bullet's). Every sample is checked: ray and sweep fractions must
// agree with Bullet's within 1e-3, box counts with the side's own first answers.

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_times.h"
#include "kv/collision/Aggregate.h"
#include "kv/collision/ClusteredMesh.h"
#include "kv/collision/VolumeQueries.h"
#include "kv/core/resource/Creator.h"
#include "kv/core/resource/ResourceAllocatorRegistry.h"
#include "testing/collision_mesh_writer.h"

namespace {

using namespace kv::collision;

constexpr int kGrid = 127;
constexpr int kQueries = 1024;
constexpr float kSphereRadius = 0.4f;

float Height(int i, int j) {
    return 2.0f * std::sin(0.3f * static_cast<float>(i)) * std::cos(0.2f * static_cast<float>(j)) +
           0.3f * std::sin(1.7f * static_cast<float>(i * j % 13));
}

struct Segment {
    Vector3 start, end;
};

struct Scene {
    Scene() {
        InitializeVTables();
        Testing::ClusteredMeshWriter writer(0, 0.001f);
        for (int i = 0; i < kGrid; ++i) {
            for (int j = 0; j < kGrid; ++j) {
                Testing::ClusteredMeshWriter::Unit unit;
                unit.type = 2;
                const auto at = [](int x, int y) {
                    return std::array<float, 3>{static_cast<float>(x), static_cast<float>(y), Height(x, y)};
                };
                unit.vertices = {at(i, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)};
                writer.Add(unit);
                for (const auto& v : unit.vertices) {
                    vertices.push_back({v[0], v[1], v[2]});
                }
                const int base = static_cast<int>(vertices.size()) - 4;
                indices.insert(indices.end(), {base, base + 1, base + 2, base + 3, base + 2, base + 1});
            }
        }
        const Testing::ClusteredMeshWriter::Mesh written = writer.Build(1);
        const auto& b = written.bbox;
        made = kv::Creator<ClusteredMesh>(allocator).New(
            static_cast<u32>(written.clusters.size()), written.ClusterDataSize(), static_cast<u32>(written.branches.size()),
            written.numUnits, AABBox{{b.min[0], b.min[1], b.min[2]}, {b.max[0], b.max[1], b.max[2]}}, written.granularity,
            static_cast<u32>(sizeof(ClusteredMesh)), 1u);
        mesh = made.Get();
        Testing::LayClusteredMesh(*mesh, written);
        if (!mesh->Validate()) {
            std::fprintf(stderr, "collision_mesh_bench: the written mesh is refused\n");
            std::abort();
        }
        volume = std::make_unique<AggregateVolume>(mesh);
        inputs[0] = volume.get();
        line = kv::Creator<VolumeLineQuery>(allocator).New(4u, 32u).Get();
        box = kv::Creator<VolumeBBoxQuery>(allocator).New(4u, 256u).Get();

        array = std::make_unique<btTriangleIndexVertexArray>(static_cast<int>(indices.size() / 3), indices.data(),
                                                             static_cast<int>(3 * sizeof(int)),
                                                             static_cast<int>(vertices.size()), &vertices[0].x,
                                                             static_cast<int>(sizeof(Vector3)));
        bullet = std::make_unique<btBvhTriangleMeshShape>(array.get(), true);

        std::mt19937 random(2026);
        std::uniform_real_distribution<float> across(2.0f, kGrid - 2.0f), slope(-6.0f, 6.0f), size(0.5f, 2.0f);
        for (int q = 0; q < kQueries; ++q) {
            const Vector3 start{across(random), across(random), 8.0f};
            rays.push_back({start, start + Vector3{slope(random), slope(random), -16.0f}});
            const Vector3 centre{across(random), across(random), 0.0f};
            const Vector3 half{size(random), size(random), 3.0f};
            boxes.push_back({centre - half, centre + half});
        }
    }

    kv::SystemAllocatorGeneric allocator;
    kv::AllocatedResource<ClusteredMesh> made;
    ClusteredMesh* mesh = nullptr;
    std::unique_ptr<AggregateVolume> volume;
    const Volume* inputs[1] = {};
    VolumeLineQuery* line = nullptr;
    VolumeBBoxQuery* box = nullptr;

    std::vector<Vector3> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> bullet;

    std::vector<Segment> rays;
    std::vector<AABBox> boxes;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

btVector3 Bt(const Vector3& v) { return {v.x, v.y, v.z}; }

float OurNearest(Scene& scene, const Segment& ray, float fatness) {
    scene.line->SetUp(scene.inputs, nullptr, 1, ray.start, ray.end, fatness);
    const VolumeLineSegIntersectResult* hit = scene.line->GetNearestIntersection();
    return hit != nullptr ? hit->lineParam : 1.0f;
}

struct NearestRay : btTriangleRaycastCallback {
    NearestRay(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
    btScalar reportHit(const btVector3&, btScalar fraction, int, int) override { return fraction; }
};

float BulletRay(Scene& scene, const Segment& ray) {
    NearestRay callback(Bt(ray.start), Bt(ray.end));
    scene.bullet->performRaycast(&callback, Bt(ray.start), Bt(ray.end));
    return callback.m_hitFraction;
}

// Bullet's convex cast leaves the fraction to the callback; keeping it makes later triangles clip to it.
struct NearestSweep : btTriangleConvexcastCallback {
    using btTriangleConvexcastCallback::btTriangleConvexcastCallback;
    btScalar reportHit(const btVector3&, const btVector3&, btScalar fraction, int, int) override {
        m_hitFraction = fraction;
        return fraction;
    }
};

float BulletSweep(Scene& scene, const btSphereShape& sphere, const Segment& ray) {
    btTransform from, to, identity;
    from.setIdentity();
    to.setIdentity();
    identity.setIdentity();
    from.setOrigin(Bt(ray.start));
    to.setOrigin(Bt(ray.end));
    NearestSweep callback(&sphere, from, to, identity, 0.0f);
    const btVector3 extent(kSphereRadius, kSphereRadius, kSphereRadius);
    scene.bullet->performConvexcast(&callback, Bt(ray.start), Bt(ray.end), -extent, extent);
    return callback.m_hitFraction;
}

u32 OurOverlaps(Scene& scene, const AABBox& query) {
    scene.box->InitQuery(scene.inputs, nullptr, 1, query);
    u32 count = 0;
    do {
        count += scene.box->GetOverlaps();
    } while (!scene.box->IsFinished());
    return count;
}

struct CountTriangles : btTriangleCallback {
    void processTriangle(btVector3*, int, int) override { ++count; }
    u32 count = 0;
};

u32 BulletOverlaps(Scene& scene, const AABBox& query) {
    CountTriangles callback;
    scene.bullet->processAllTriangles(&callback, Bt(query.m_min), Bt(query.m_max));
    return callback.count;
}

// The answers of one side for every query of a run, checked after each sample.
struct Answers {
    std::vector<float> fractions;
    std::vector<u32> counts;
};

std::string CheckFractions(const std::vector<float>& got, const std::vector<float>& want) {
    for (std::size_t q = 0; q < want.size(); ++q) {
        if (!(std::fabs(got[q] - want[q]) < 1e-3f)) {
            return "query " + std::to_string(q) + " hit at " + std::to_string(got[q]) + ", expected " + std::to_string(want[q]);
        }
    }
    return {};
}

std::string CheckCounts(const std::vector<u32>& got, const std::vector<u32>& want) {
    return got == want ? std::string() : std::string("box overlap counts changed between runs");
}

// How many box queries the two count alike (they differ where Bullet's quantised boxes or our unit
// boxes are looser).
void PrintBoxAgreement(Scene& scene) {
    int alike = 0;
    for (const AABBox& query : scene.boxes) {
        alike += OurOverlaps(scene, query) == BulletOverlaps(scene, query) ? 1 : 0;
    }
    std::printf("%zu triangles; box overlap counts alike: %d/%d\n", scene.indices.size() / 3, alike, kQueries);
}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    Scene& scene = TheScene();
    const btSphereShape sphere(kSphereRadius);
    Answers ours, theirs;
    ours.fractions.resize(kQueries);
    theirs.fractions.resize(kQueries);
    std::vector<float> bulletRays(kQueries), bulletSweeps(kQueries);
    std::vector<u32> ourCounts(kQueries), bulletCounts(kQueries);
    for (int q = 0; q < kQueries; ++q) {
        bulletRays[q] = BulletRay(scene, scene.rays[q]);
        bulletSweeps[q] = BulletSweep(scene, sphere, scene.rays[q]);
        ourCounts[q] = OurOverlaps(scene, scene.boxes[q]);
        bulletCounts[q] = BulletOverlaps(scene, scene.boxes[q]);
    }
    PrintBoxAgreement(scene);
    ours.counts.resize(kQueries);
    theirs.counts.resize(kQueries);

    const auto raySide = [&](const char* name, float fatness, std::vector<float>& out, const std::vector<float>& want,
                             bool bullet) {
        return Bench::Side{name,
                           [&scene, &sphere, &out, fatness, bullet] {
                               for (int q = 0; q < kQueries; ++q) {
                                   const Segment& ray = scene.rays[q];
                                   out[q] = !bullet ? OurNearest(scene, ray, fatness)
                                                    : (fatness > 0.0f ? BulletSweep(scene, sphere, ray) : BulletRay(scene, ray));
                               }
                               Bench::KeepAlive(out.data());
                           },
                           [] {},
                           [&out, &want](std::uint64_t) { return CheckFractions(out, want); }};
    };
    const auto boxSide = [&](const char* name, std::vector<u32>& out, const std::vector<u32>& want, bool bullet) {
        return Bench::Side{name,
                           [&scene, &out, bullet] {
                               for (int q = 0; q < kQueries; ++q) {
                                   out[q] = bullet ? BulletOverlaps(scene, scene.boxes[q]) : OurOverlaps(scene, scene.boxes[q]);
                               }
                               Bench::KeepAlive(out.data());
                           },
                           [] {},
                           [&out, &want](std::uint64_t) { return CheckCounts(out, want); }};
    };
    bool ok = Bench::Compare("1024 nearest-hit rays, queries per second", raySide("clustered mesh", 0.0f, ours.fractions, bulletRays, false),
                             raySide("Bullet BVH", 0.0f, theirs.fractions, bulletRays, true), Bench::Ratio::kThroughput, options)
                  .ok;
    ok = Bench::Compare("1024 nearest-hit sphere sweeps (radius 0.4), queries per second",
                        raySide("clustered mesh", kSphereRadius, ours.fractions, bulletSweeps, false),
                        raySide("Bullet BVH", kSphereRadius, theirs.fractions, bulletSweeps, true), Bench::Ratio::kThroughput,
                        options)
             .ok &&
         ok;
    ok = Bench::Compare("1024 box overlaps, queries per second", boxSide("clustered mesh", ours.counts, ourCounts, false),
                        boxSide("Bullet BVH", theirs.counts, bulletCounts, true), Bench::Ratio::kThroughput, options)
             .ok &&
         ok;
    return ok ? 0 : 1;
}
