#pragma once
// Collision meshes built from the shared fixture writers, owned by the test, and the query loops the
// mesh tests compare with brute force.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "kv/collision/Aggregate.h"
#include "kv/collision/VolumeQueries.h"
#include "kv/core/resource/Creator.h"
#include "kv/core/resource/ResourceAllocatorRegistry.h"
#include "testing/collision_mesh_writer.h"

namespace collision_test {

using kv::collision::AABBox;
using kv::collision::Vector3;

inline Vector3 V(const std::array<float, 3>& p) { return {p[0], p[1], p[2]}; }
inline AABBox Box(const Testing::KDBox& box) { return {V(box.min), V(box.max)}; }

inline void CopyBranches(const std::vector<Testing::KDBranch>& from, kv::collision::KDTreeBase::BranchNode* to) {
    for (std::size_t i = 0; i < from.size(); ++i) {
        const Testing::KDBranch& b = from[i];
        to[i] = {b.parent, b.axis, {{b.content[0], b.index[0]}, {b.content[1], b.index[1]}}, {b.extents[0], b.extents[1]}};
    }
}

// An engine object made by its Creator, freed with the test.
template <typename T>
struct Owned {
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    template <typename... Args>
    explicit Owned(const Args&... arguments) {
        made = kv::Creator<T>(allocator).New(arguments...);
    }
    ~Owned() {
        if (made.Get() != nullptr) {
            allocator.DoFree(made.m_resource);
        }
    }
    T* operator->() const { return made.Get(); }
    T* get() const { return made.Get(); }

    kv::SystemAllocatorGeneric allocator;
    kv::AllocatedResource<T> made;
};

struct Hit {
    u32 tag;
    float lineParam;
    friend bool operator<(const Hit& a, const Hit& b) { return std::pair(a.tag, a.lineParam) < std::pair(b.tag, b.lineParam); }
    friend bool operator==(const Hit& a, const Hit& b) { return a.tag == b.tag && a.lineParam == b.lineParam; }
};

// Every hit of the query's segment, over as many calls as the buffer needs, sorted.
inline std::vector<Hit> AllHits(kv::collision::VolumeLineQuery& query) {
    std::vector<Hit> hits;
    do {
        const u32 count = query.GetIntersections();
        for (u32 i = 0; i < count; ++i) {
            hits.push_back({query.m_resBuffer[i].vRef.tag, query.m_resBuffer[i].lineParam});
        }
    } while (!query.IsFinished());
    std::sort(hits.begin(), hits.end());
    return hits;
}

// The tags of every overlapping primitive, over as many calls as the list needs, sorted.
inline std::vector<u32> AllOverlaps(kv::collision::VolumeBBoxQuery& query) {
    std::vector<u32> tags;
    do {
        const u32 count = query.GetOverlaps();
        for (u32 i = 0; i < count; ++i) {
            tags.push_back(query.m_primVRefBuffer[i].tag);
        }
    } while (!query.IsFinished());
    std::sort(tags.begin(), tags.end());
    return tags;
}

}  // namespace collision_test
