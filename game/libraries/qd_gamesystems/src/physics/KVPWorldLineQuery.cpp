// The world's line queries: the grid walked along the segment, assemblies filtered as bodies are
// filtered against each other, the first part of each tested, the nearest hit kept.
#include <cfloat>

#include "kv/collision/VolumeQueries.h"
#include "physics/KVPWorld.h"

namespace {

// Hits this close to the start are the surface the segment starts on.
constexpr float kMinLineParam = 1.1920929e-07f;

}  // namespace

kv::physics::Part* KVPWorld::LineQueryWithIgnore(kv::collision::VolumeLineQuery& query, u32 filter, u32 ignoreMask,
                                                 kv::collision::VolumeLineSegIntersectResult& result, u32& tag) {
    result.lineParam = 1.0f;
    if (m_spatialMap == nullptr) {
        return nullptr;
    }
    const kv::physics::Vector3 start = query.m_pt1;
    const kv::physics::Vector3 end = query.m_pt2;
    const float fatness = query.m_fatness;
    kv::physics::Part* best = nullptr;
    float bestParam = FLT_MAX;
    u32 bestTag = 0;

    kv::collision::TRegularGrid<u16, u16>::LineQuery walk;
    walk.Initialize(*m_spatialMap, start, end, {fatness, fatness, fatness});
    for (u16 entry; walk.GetNextEntry(entry);) {
        const u32 index = entry;
        if (index >= m_maxAssembly || !m_assemblyAlloc.Get(index) || m_assembly[index] == nullptr) {
            continue;
        }
        float pa = 0.0f, pb = 1.0f;
        if (!walk.m_aaLineClipper.ClipToAABBox(pa, pb, m_spatialMap->m_bboxes[index])) {
            continue;
        }
        kv::physics::Assembly& assembly = *m_assembly[index];
        const u32 word = assembly.m_groupID;
        if (!KVPCollisionFlagFilter::isCollisionEnabled(word, filter) || ((word >> 16) & ignoreMask) != 0) {
            continue;
        }
        kv::physics::Part& part = assembly.m_partList[0];
        const kv::collision::Volume* volume = part.m_volume;
        if (volume == nullptr) {
            continue;
        }
        const kv::physics::Matrix44Affine transform = part.GetTransform();
        kv::collision::VolumeLineSegIntersectResult hit{};
        bool found = false;
        if (fatness == 0.0f && volume->GetType() != kv::collision::VOLUMETYPEAGGREGATE) {
            found = (volume->m_flags & kv::collision::Volume::kFlagEnabled) != 0 &&
                    volume->LineSegIntersect(start, end, &transform, hit, 0.0f) != 0;
        } else {
            const kv::collision::Volume* inputs[] = {volume};
            const kv::physics::Matrix44Affine* matrices[] = {&transform};
            query.SetUp(inputs, matrices, 1, start, end, fatness);
            if (const kv::collision::VolumeLineSegIntersectResult* nearest = query.GetNearestIntersection()) {
                hit = *nearest;
                found = true;
            }
        }
        if (found && hit.lineParam > kMinLineParam && hit.lineParam < bestParam) {
            bestParam = hit.lineParam;
            result = hit;
            best = &part;
            bestTag = word;
        }
    }
    if (best != nullptr) {
        tag = bestTag;
    }
    return best;
}
