// Queries against one static triangle mesh of 32,258 triangles (a bumpy 127 x 127 grid of quads): our
// clustered mesh beside Bullet's btBvhTriangleMeshShape on the same triangles, interleaved in one run.
// Nearest-hit rays, nearest-hit sphere sweeps and box overlaps, 1024 of each a run; each pair prints the
// ratio of queries per second (ours over Bullet's). Every sample is checked against Bullet's answers: ray
// and sweep fractions within 1e-3, and box counts exactly, both sides counting the triangles whose own
// box overlaps the query box.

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

// A grid of 127 quads a side needs 128 vertex positions a side, so x and y run from 0 to 127.
constexpr int kGrid = 127;
constexpr int kQueries = 1024;
// Used as the fatness of our line query, the radius of Bullet's sphere and the half extent of
// Bullet's sweep box; the three have to agree for the fractions to match.
constexpr float kSphereRadius = 0.4f;

// The height stays within 2.3 of zero, so segments from z = 8 to z = -8 pass through the whole
// range and boxes from -3 to 3 enclose it. It depends only on i and j, so neighbouring quads meet
// exactly at shared corners.
float Height(int i, int j) {
    return 2.0f * std::sin(0.3f * static_cast<float>(i)) * std::cos(0.2f * static_cast<float>(j)) +
           0.3f * std::sin(1.7f * static_cast<float>(i * j % 13));
}

struct Segment {
    Vector3 start, end;
};

// Builds both meshes from the same corner positions, then the queries. Member order matters: the
// vertices and indices are declared before the Bullet objects that point into them, so they are
// destroyed after them.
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
                // The corner order is (i, j), (i+1, j), (i, j+1), (i+1, j+1). The Bullet indices
                // below rely on it.
                unit.vertices = {at(i, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)};
                writer.Add(unit);
                for (const auto& v : unit.vertices) {
                    vertices.push_back({v[0], v[1], v[2]});
                }
                // Corners are not shared between quads: each quad appends four, so the first has
                // base 0 and the second base 4.
                const int base = static_cast<int>(vertices.size()) - 4;
                // Splits the quad along the diagonal between corners 1 and 2. Both triangles wind
                // the same way, with normals towards +z. Another diagonal would bend the surface
                // differently inside the quad and change the triangles' own boxes, which the
                // counts compare.
                indices.insert(indices.end(), {base, base + 1, base + 2, base + 3, base + 2, base + 1});
            }
        }
        const Testing::ClusteredMeshWriter::Mesh written = writer.Build(1);
        const auto& b = written.bbox;
        // The resource is sized from the written mesh's own counts, so the writer has to finish
        // before it is allocated. The contents are laid in afterwards, and only then can Validate
        // judge them.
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
        // Both query objects are created once and set up again for each query, which keeps their
        // creation out of the timed loops.
        line = kv::Creator<VolumeLineQuery>(allocator).New(4u, 32u).Get();
        box = kv::Creator<VolumeBBoxQuery>(allocator).New(4u, 256u).Get();

        // Bullet keeps pointers into these vectors instead of copying them, so neither may grow or
        // be released while the shape is in use. The vertex stride is the size of Vector3, so the
        // layout is read correctly whatever its padding.
        array = std::make_unique<btTriangleIndexVertexArray>(static_cast<int>(indices.size() / 3), indices.data(),
                                                             static_cast<int>(3 * sizeof(int)),
                                                             static_cast<int>(vertices.size()), &vertices[0].x,
                                                             static_cast<int>(sizeof(Vector3)));
        bullet = std::make_unique<btBvhTriangleMeshShape>(array.get(), true);

        // The fixed seed makes repeated runs of one build ask the same queries.
        std::mt19937 random(2026);
        // Starts and centres keep 2 units from the grid's edge, but a segment may drift up to 6
        // sideways, so one near the edge can leave the grid before it comes down to the surface
        // and miss.
        std::uniform_real_distribution<float> across(2.0f, kGrid - 2.0f), slope(-6.0f, 6.0f), size(0.5f, 2.0f);
        for (int q = 0; q < kQueries; ++q) {
            // Braces evaluate their values left to right, so the random numbers are handed out in
            // a fixed order. Function-call parentheses would not promise that.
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

// The scene is built on the first call. Main makes that call before timing starts, so construction
// is not measured.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

btVector3 Bt(const Vector3& v) { return {v.x, v.y, v.z}; }

// Fatness 0 makes this a ray and a positive value a sphere sweep of that radius. A miss returns 1,
// the value Bullet's callbacks start from, so misses on both sides compare equal.
float OurNearest(Scene& scene, const Segment& ray, float fatness) {
    scene.line->SetUp(scene.inputs, nullptr, 1, ray.start, ray.end, fatness);
    const VolumeLineSegIntersectResult* hit = scene.line->GetNearestIntersection();
    return hit != nullptr ? hit->lineParam : 1.0f;
}

struct NearestRay : btTriangleRaycastCallback {
    NearestRay(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
    // Bullet stores the returned value as the new hit fraction, so returning the fraction makes
    // later triangles count only if they are nearer.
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
    // The box around the sphere widens the tree search. With a smaller one, triangles touched only
    // by the sphere's side could be skipped before the exact cast.
    const btVector3 extent(kSphereRadius, kSphereRadius, kSphereRadius);
    scene.bullet->performConvexcast(&callback, Bt(ray.start), Bt(ray.end), -extent, extent);
    return callback.m_hitFraction;
}

// The box question both sides answer: how many triangles have their own vertex box overlapping the query
// box (closed intervals). Each side's search hands over candidates from boxes of its own that are looser
// (our mesh tests whole units on its integer grid, Bullet's tree tests quantised boxes), so each keeps
// only the candidates whose triangle box overlaps.
bool TriangleBoxOverlaps(const Vector3& a, const Vector3& b, const Vector3& c, const AABBox& query) {
    const auto lo = [](float x, float y, float z) { return std::min(x, std::min(y, z)); };
    const auto hi = [](float x, float y, float z) { return std::max(x, std::max(y, z)); };
    // Touching counts as overlap. Each triangle's box covers its whole quad in x and y, so a query
    // from 49.5 to 51.5 on both axes, deep enough in z, meets 3 x 3 quads and counts 18 triangles.
    return lo(a.x, b.x, c.x) <= query.m_max.x && hi(a.x, b.x, c.x) >= query.m_min.x && lo(a.y, b.y, c.y) <= query.m_max.y &&
           hi(a.y, b.y, c.y) >= query.m_min.y && lo(a.z, b.z, c.z) <= query.m_max.z && hi(a.z, b.z, c.z) >= query.m_min.z;
}

u32 OurOverlaps(Scene& scene, const AABBox& query) {
    scene.box->InitQuery(scene.inputs, nullptr, 1, query);
    u32 count = 0;
    // Results come in batches. Each batch is counted before the next call, and the finished test
    // comes last so that the final batch is included. An empty batch adds nothing and does not end
    // the loop by itself.
    do {
        const u32 found = scene.box->GetOverlaps();
        for (u32 i = 0; i < found; ++i) {
            // A mesh triangle's volume holds its vertices in rows 0 to 2 (the mesh is at the identity).
            const Matrix44Affine& t = scene.box->m_primVRefBuffer[i].volume->transform;
            count += TriangleBoxOverlaps(t.xAxis, t.yAxis, t.zAxis, query) ? 1 : 0;
        }
    } while (!scene.box->IsFinished());
    return count;
}

struct CountTriangles : btTriangleCallback {
    explicit CountTriangles(const AABBox& box) : query(box) {}
    void processTriangle(btVector3* t, int, int) override {
        count += TriangleBoxOverlaps({t[0].x(), t[0].y(), t[0].z()}, {t[1].x(), t[1].y(), t[1].z()},
                                     {t[2].x(), t[2].y(), t[2].z()}, query)
                     ? 1
                     : 0;
    }
    // Held by reference, so the callback must not outlive the query box. BulletOverlaps uses it
    // only within its own call.
    const AABBox& query;
    u32 count = 0;
};

u32 BulletOverlaps(Scene& scene, const AABBox& query) {
    CountTriangles callback(query);
    // The tree hands over only triangles whose stored boxes meet the query, so the callback still
    // has to apply the exact test.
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
        // Written as a negated less-than so that a NaN fails. Segments drop 16 units, so a
        // fraction of 1e-3 is 0.016 units of height. got must be at least as long as want.
        if (!(std::fabs(got[q] - want[q]) < 1e-3f)) {
            return "query " + std::to_string(q) + " hit at " + std::to_string(got[q]) + ", expected " + std::to_string(want[q]);
        }
    }
    return {};
}

std::string CheckCounts(const std::vector<u32>& got, const std::vector<u32>& want) {
    for (std::size_t q = 0; q < want.size(); ++q) {
        if (got[q] != want[q]) {
            return "box " + std::to_string(q) + " overlaps " + std::to_string(got[q]) + " triangles, expected " +
                   std::to_string(want[q]);
        }
    }
    return {};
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
    // Bullet's answers are worked out once, untimed, and become the expected values for both
    // sides, including Bullet's own samples.
    for (int q = 0; q < kQueries; ++q) {
        bulletRays[q] = BulletRay(scene, scene.rays[q]);
        bulletSweeps[q] = BulletSweep(scene, sphere, scene.rays[q]);
        ourCounts[q] = OurOverlaps(scene, scene.boxes[q]);
        bulletCounts[q] = BulletOverlaps(scene, scene.boxes[q]);
    }
    // Both sides answer the same box question: their answers must agree before either is timed.
    const std::string disagreement = CheckCounts(ourCounts, bulletCounts);
    if (!disagreement.empty()) {
        std::printf("collision_mesh_bench: FAILED: the two sides disagree: %s (ours, then Bullet's)\n", disagreement.c_str());
        return 1;
    }
    std::printf("%zu triangles; all %d box overlap counts agree with Bullet's\n", scene.indices.size() / 3, kQueries);
    ours.counts.resize(kQueries);
    theirs.counts.resize(kQueries);

    // The returned side outlives this call. The vectors are captured by reference, which is sound
    // because out and want refer to objects of main, while fatness and bullet are parameters and
    // are therefore copied.
    const auto raySide = [&](const char* name, float fatness, std::vector<float>& out, const std::vector<float>& want,
                             bool bullet) {
        return Bench::Side{name,
                           [&scene, &sphere, &out, fatness, bullet] {
                               for (int q = 0; q < kQueries; ++q) {
                                   const Segment& ray = scene.rays[q];
                                   // Our side uses one function for both kinds of query; for
                                   // Bullet the fatness chooses between the sweep and the ray.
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
    // The ray and sweep pairs write to the same fraction buffers in turn. That works because each
    // run refills them whole before its check reads them.
    bool ok = Bench::Compare("1024 nearest-hit rays, queries per second", raySide("clustered mesh", 0.0f, ours.fractions, bulletRays, false),
                             raySide("Bullet BVH", 0.0f, theirs.fractions, bulletRays, true), Bench::Ratio::kThroughput, options)
                  .ok;
    // The comparison stands to the left of ok, so it still runs after an earlier pair has failed,
    // and one failure is enough to make the exit status 1.
    ok = Bench::Compare("1024 nearest-hit sphere sweeps (radius 0.4), queries per second",
                        raySide("clustered mesh", kSphereRadius, ours.fractions, bulletSweeps, false),
                        raySide("Bullet BVH", kSphereRadius, theirs.fractions, bulletSweeps, true), Bench::Ratio::kThroughput,
                        options)
             .ok &&
         ok;
    ok = Bench::Compare("1024 box overlaps, queries per second", boxSide("clustered mesh", ours.counts, bulletCounts, false),
                        boxSide("Bullet BVH", theirs.counts, bulletCounts, true), Bench::Ratio::kThroughput, options)
             .ok &&
         ok;
    return ok ? 0 : 1;
}
