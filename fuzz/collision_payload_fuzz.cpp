// Collision assets of any shape through the load step (version 0 stream or version 1 image, meshes and
// props), then a line query and a box query on whatever loaded. Loading must refuse what it cannot hold
// (a bounded arena) and the queries must stay inside the loaded object.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kv/collision/Aggregate.h"
#include "kv/collision/VolumeQueries.h"
#include "kv/core/resource/ResourceAllocatorRegistry.h"
#include "platform/os_report.h"
#include "testing/collision_payload.h"

namespace {

using namespace kv::collision;

void Quiet(const char*) {}

struct Queries {
    Queries() {
        InitializeVTables();
        Platform::SetReportSink(Quiet);
        line = kv::Creator<VolumeLineQuery>(allocator).New(4u, 4u).Get();
        box = kv::Creator<VolumeBBoxQuery>(allocator).New(4u, 4u).Get();
    }
    kv::SystemAllocatorGeneric allocator;
    VolumeLineQuery* line = nullptr;
    VolumeBBoxQuery* box = nullptr;
};

Queries& TheQueries() {
    static Queries queries;
    return queries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Queries& q = TheQueries();
    const std::vector<std::uint8_t> asset(data, data + size);
    Testing::LoadedCollision loaded;
    if (!Testing::LoadCollisionPayload(asset, loaded, true, 8u << 20) || loaded.payload.Object() == nullptr) {
        return 0;
    }
    AggregateVolume scene(loaded.payload.Object());
    const Volume* inputs[] = {&scene};
    const AABBox& box = loaded.payload.Object()->m_AABB;
    q.line->SetUp(inputs, nullptr, 1, box.m_min - Vector3{1, 1, 1}, box.m_max + Vector3{1, 1, 1}, 0.0f);
    for (int calls = 0; calls < 64 && !q.line->IsFinished(); ++calls) {
        q.line->GetIntersections();
    }
    q.box->InitQuery(inputs, nullptr, 1, box);
    for (int calls = 0; calls < 64 && !q.box->IsFinished(); ++calls) {
        q.box->GetOverlaps();
    }
    return 0;
}
