// The world's line queries: the grid walked along the segment, assemblies filtered as bodies are
// filtered against each other, the first part of each tested, the nearest hit kept.
#include <cfloat>

#include "kv/collision/ClusteredMesh.h"
#include "kv/collision/VolumeQueries.h"
#include "physics/KVPWorld.h"
#include "physics/PhysicsHelper.h"

namespace {

// Hits this close to the start are the surface the segment starts on.
constexpr float kMinLineParam = 1.1920929e-07f;
// How far outside a triangle's edges and segment ends a hit still counts, relative to the determinant.
constexpr float kEdgeTolerance = 1e-5f;

// The static cast rests on the type tag read from the aggregate's m_vTable. A volume that is no
// aggregate, an aggregate with no data and an aggregate of another kind all give null, which sends
// the caller to its other tests.
const kv::collision::ClusteredMesh* ClusteredMeshOf(const kv::collision::Volume& volume) {
    if (volume.GetType() != kv::collision::VOLUMETYPEAGGREGATE || volume.aggregateData.agg == nullptr) {
        return nullptr;
    }
    const kv::collision::Aggregate* aggregate = volume.aggregateData.agg;
    return aggregate->m_vTable->m_type == kv::collision::KVCOBJECTTYPE_CLUSTEREDMESH
               ? static_cast<const kv::collision::ClusteredMesh*>(aggregate)
               : nullptr;
}

}  // namespace

// Tests each triangle the KD-tree walk reaches by the Möller–Trumbore method. No transform is
// applied, so start and vector must be in the mesh's own space. On a miss the output arguments
// keep what they held.
bool KVPWorld::DoClusteredMeshLineTest(const kv::collision::ClusteredMesh& mesh, const kv::physics::Vector3& start,
                                       const kv::physics::Vector3& vector, float fatness,
                                       kv::physics::Vector3& position, kv::physics::Vector3& normal, float& lineParam,
                                       u32& groupID, u32& surfaceID) {
    using kv::math::fpu::Cross;
    using kv::math::fpu::Dot;
    using kv::physics::Vector3;
    if (mesh.mKDTree == nullptr) {
        return false;
    }
    float best = FLT_MAX;
    Vector3 bestNormal;
    // An entry holds the cluster index in its high bits and the offset into that cluster's unit
    // data in its low ones. With 10 offset bits, entry 0x1408 is cluster 5, offset 8.
    const u32 offsetBits = mesh.UnitOffsetBits();
    const float granularity = mesh.mClusterParams.mVertexCompressionGranularity;
    kv::collision::KDTreeLineQuery walk(mesh.mKDTree, start, start + vector, fatness, 0, 0);
    for (u32 entry; walk.GetNext(entry);) {
        // Entries are packed unit addresses: the leaf's first names where its units start, the rest follow.
        u32 remaining = walk.m_leafCount + 1;
        // The leaf's units are all read in the loop below, so its count is cleared before the walk
        // is asked for another entry.
        walk.m_leafCount = 0;
        u32 clusterIndex = entry >> offsetBits;
        u32 offset = entry & ((1u << offsetBits) - 1);
        // A leaf's units may run on from one cluster into the next, so the cluster index is
        // checked on every turn as well as the count.
        for (; remaining > 0 && clusterIndex < mesh.mNumClusters; --remaining) {
            const kv::collision::ClusteredMeshCluster& cluster = mesh.GetCluster(clusterIndex);
            kv::collision::ClusteredMesh::UnitHeader unit;
            // The position moves on before usable is looked at, so a unit that can't be used is
            // stepped over. A size of zero gives no next offset, and the read goes on at the start
            // of the next cluster.
            const bool usable = mesh.ReadUnitChecked(clusterIndex, offset, unit);
            offset += unit.size;
            if (unit.size == 0 || offset >= cluster.unitDataSize) {
                ++clusterIndex;
                offset = 0;
            }
            if (!usable) {
                continue;
            }
            const Vector3 v0 = cluster.GetVertex(unit.vertices[0], granularity);
            const Vector3 v1 = cluster.GetVertex(unit.vertices[1], granularity);
            const Vector3 v2 = cluster.GetVertex(unit.vertices[2], granularity);
            const Vector3 e1 = v1 - v0, e2 = v2 - v0;
            const Vector3 p = Cross(vector, e2);
            // Positive when vector runs against Cross(e1, e2). For v0 at the origin, e1 (1,0,0),
            // e2 (0,1,0) and vector (0,0,-2), p is (2,0,0) and det is 2. The negated test also
            // turns away parallel segments and NaN.
            const float det = Dot(e1, p);
            // Only the front face: the segment runs against the winding's normal.
            if (!(det > 1e-8f)) {
                continue;
            }
            // u, w and t are all still scaled by det, so the limits are scaled too and the
            // division waits for a triangle that passes. In the example above, start (0.25,0.25,1)
            // gives u 0.5, w 0.5 and t 1, so param is 0.5.
            const float low = -kEdgeTolerance * det, high = det + kEdgeTolerance * det;
            const Vector3 s = start - v0;
            const float u = Dot(s, p);
            if (u < low || u > high) {
                continue;
            }
            const Vector3 q = Cross(s, e1);
            const float w = Dot(vector, q);
            if (w < low || w > high || u + w < low || u + w > high) {
                continue;
            }
            const float t = Dot(e2, q);
            if (t < low || t > high) {
                continue;
            }
            const float param = t / det;
            // Of two equal hits the first one found stays.
            if (!(param < best)) {
                continue;
            }
            best = param;
            bestNormal = Cross(e1, e2);
            position = start + vector * param;
            groupID = unit.groupID;
            surfaceID = unit.surfaceID;
            m_bestTriangleV0 = v0;
            m_bestTriangleV1 = v1;
            m_bestTriangleV2 = v2;
            m_bestTriangleGroupID = unit.groupID;
            m_bestTriangleSurfaceID = unit.surfaceID;
            // Shortens the walk to this hit. Units of the leaf in hand can still lie farther off,
            // so the comparison with best is needed all the same.
            walk.ClipEnd(param);
        }
    }
    if (best == FLT_MAX) {
        return false;
    }
    // Only the winning normal is normalised; until here it has the length of the cross product.
    normal = kv::math::fpu::Normalize(bestNormal);
    lineParam = best;
    return true;
}

// Returns the part hit nearest to the start, or null. On a miss result.lineParam is 1 and tag is
// left as it was.
kv::physics::Part* KVPWorld::LineQueryWithIgnore(kv::collision::VolumeLineQuery& query, u32 filter, u32 ignoreMask,
                                                 kv::collision::VolumeLineSegIntersectResult& result, u32& tag) {
    result.lineParam = 1.0f;
    if (m_spatialMap == nullptr) {
        return nullptr;
    }
    // Copied out first, because the same query object is set up again below for single volumes.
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
        // An entry is used only when it is in range, marked as allocated and has a pointer;
        // m_bboxes is read after that.
        if (index >= m_maxAssembly || !m_assemblyAlloc.Get(index) || m_assembly[index] == nullptr) {
            continue;
        }
        // Reset for each assembly, since the clip works on them; only whether the segment meets
        // the box matters here.
        float pa = 0.0f, pb = 1.0f;
        if (!walk.m_aaLineClipper.ClipToAABBox(pa, pb, m_spatialMap->m_bboxes[index])) {
            continue;
        }
        kv::physics::Assembly& assembly = *m_assembly[index];
        // The whole word goes to the collision filter, and its upper 16 bits are held against
        // ignoreMask. A word of 0x00040001 is skipped when the mask has bit 0x4.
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
        u32 meshTag = 0;
        // The direct triangle test is for thin lines only; a line with fatness goes through the
        // general query.
        const kv::collision::ClusteredMesh* mesh = fatness == 0.0f ? ClusteredMeshOf(*volume) : nullptr;
        if (mesh != nullptr) {
            u32 groupID = 0, surfaceID = 0;
            found = DoClusteredMeshLineTest(*mesh, start, end - start, 0.0f, hit.position, hit.normal, hit.lineParam,
                                            groupID, surfaceID);
            hit.v = volume;
            // The tag is built from two bytes of the surface ID: 0x0312 gives 3 and 18. If the
            // filter comes out as 0, the assembly's own word is used below.
            meshTag = PhysicsHelper::GetCollisionFilter((surfaceID >> 8) & 0xFF, static_cast<s32>(surfaceID & 0xFF), 0, 0);
        } else if (fatness == 0.0f && volume->GetType() != kv::collision::VOLUMETYPEAGGREGATE) {
            found = (volume->m_flags & kv::collision::Volume::kFlagEnabled) != 0 &&
                    volume->LineSegIntersect(start, end, &transform, hit, 0.0f) != 0;
        } else {
            const kv::collision::Volume* inputs[] = {volume};
            const kv::physics::Matrix44Affine* matrices[] = {&transform};
            // Takes fat lines and the aggregates that are not clustered meshes, one volume at a
            // time. The nearest hit is copied because the next assembly may set the query up
            // again.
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
            bestTag = meshTag != 0 ? meshTag : word;
        }
    }
    if (best != nullptr) {
        tag = bestTag;
    }
    return best;
}
