// Clustered meshes from collision assets of any shape (seeds: collision_make_corpus) through the load
// step, then the restartable triangle query with buffers of one triangle and one leaf over boxes taken
// from the input, and the world's mesh line test along segments across the mesh. Neither may read
// outside the loaded mesh, and the query must finish.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kv/collision/ClusteredMesh.h"
#include "kv/collision/PairHandlers.h"
#include "platform/os_report.h"
#include "physics/KVPWorld.h"
#include "testing/collision_payload.h"

namespace {

using namespace kv::collision;

void Quiet(const char*) {}

// A fraction in [0, 1] from two bytes of the input, wrapping round it.
float Fraction(const std::uint8_t* data, std::size_t size, std::size_t at) {
    if (size == 0) {
        return 0.5f;
    }
    const unsigned value = data[at % size] | (data[(at + 1) % size] << 8);
    return static_cast<float>(value) / 65535.0f;
}

Vector3 Inside(const AABBox& box, const std::uint8_t* data, std::size_t size, std::size_t at) {
    const Vector3 d = box.m_max - box.m_min;
    return {box.m_min.x + d.x * Fraction(data, size, at), box.m_min.y + d.y * Fraction(data, size, at + 2),
            box.m_min.z + d.z * Fraction(data, size, at + 4)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (Platform::SetReportSink(Quiet), InitializeVTables(), true);
    (void)quiet;
    const std::vector<std::uint8_t> asset(data, data + size);
    Testing::LoadedCollision loaded;
    if (!Testing::LoadCollisionPayload(asset, loaded, false, 8u << 20) || loaded.payload.mesh.Get() == nullptr) {
        return 0;
    }
    const ClusteredMesh& mesh = *loaded.payload.mesh.Get();
    const AABBox whole = mesh.m_AABB;
    GPTriangle triangle;
    KDTreeBatchBBoxQueryResult leaf;
    for (std::size_t round = 0; round < 4; ++round) {
        // The whole mesh first, then boxes between two points of it.
        AABBox box = whole;
        if (round != 0) {
            const Vector3 a = Inside(whole, data, size, 12 * round), b = Inside(whole, data, size, 12 * round + 6);
            box = {kv::math::fpu::Min(a, b), kv::math::fpu::Max(a, b)};
        }
        RestartableClustererdMeshQuery query(&mesh, box, &triangle, 1, &leaf, 1);
        bool done = false;
        // Every call either hands one triangle over or ends: the leaves' units bound the calls (a loaded
        // tree's leaves may name the same units more than once).
        const unsigned long leaves = mesh.mKDTree->m_numBranchNodes + 1ul;
        for (unsigned long calls = 0; !done; ++calls) {
            if (calls > leaves * mesh.mNumUnits + 1) {
                std::fprintf(stderr, "calls %lu over %lu leaves of %u units\n", calls, leaves, mesh.mNumUnits);
                std::abort();
            }
            unsigned long count = 0;
            done = query.ExecuteQuery(count);
            if (count > 1) {
                std::abort();
            }
        }
        static KVPWorld world;
        const Vector3 start = Inside(whole, data, size, 40 * round + 1) + Vector3{0, whole.m_max.y - whole.m_min.y + 1, 0};
        const Vector3 end = Inside(whole, data, size, 40 * round + 7) - Vector3{0, whole.m_max.y - whole.m_min.y + 1, 0};
        Vector3 position, normal;
        float lineParam = 0.0f;
        u32 group = 0, surface = 0;
        if (world.DoClusteredMeshLineTest(mesh, start, end - start, 0.0f, position, normal, lineParam, group, surface) &&
            !(lineParam >= -1e-4f && lineParam <= 1.0001f)) {
            std::fprintf(stderr, "param %g\n", static_cast<double>(lineParam));
            std::abort();
        }
    }
    return 0;
}
