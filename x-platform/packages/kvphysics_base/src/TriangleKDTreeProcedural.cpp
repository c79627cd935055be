/*
 * Keeps a triangle mesh and its KD tree in one memory block and answers line and box queries
 * against it. Layout fixes where each part sits, and sizing and construction both go through it,
 * so they agree as long as they get the same counts and box. Queries walk the tree for candidate
 * triangles, test each one and turn the accepted ones into pooled triangle volumes. A query keeps
 * its tree walk between calls, so one that stops on a full buffer can be continued.
 */
#include "kv/collision/TriangleKDTreeProcedural.h"

#include <new>

#include "MeshQueries.h"

namespace kv::collision {

namespace {

struct Parts {
    u32 vertices;
    u32 triangles;
    u32 flags;
    u32 tree;
};

// Offsets of the parts in the block: vertices right after the object, the tree at 16 bytes.
Parts Layout(u32 numVertices, u32 numTriangles) {
    // Flags take one u32 per eight triangles, rounded up: 9 triangles need (9 + 7) / 8 = 2 words,
    // or 8 bytes. They follow the triangles without extra alignment.
    Parts parts{};
    parts.vertices = SizeAlign(sizeof(TriangleKDTreeProcedural), alignof(Vector3));
    parts.triangles = SizeAlign(parts.vertices + sizeof(Vector3) * numVertices, alignof(TriangleKDTreeProcedural::Triangle));
    parts.flags = parts.triangles + sizeof(TriangleKDTreeProcedural::Triangle) * numTriangles;
    parts.tree = SizeAlign(parts.flags + 4 * ((numTriangles + 7) / 8), 16);
    return parts;
}

void Corners(const TriangleKDTreeProcedural& mesh, const TriangleKDTreeProcedural::Triangle& triangle, Vector3* v) {
    for (u32 k = 0; k < 3; ++k) {
        v[k] = mesh.m_vertices[triangle.vertices[k]];
    }
}

}  // namespace

constinit const Aggregate::VTable TriangleKDTreeProcedural::sm_vTable = {
    KVCOBJECTTYPE_TRIANGLEKDTREEPROCEDURAL,       TriangleKDTreeProcedural::GetSizeThis,
    16,                                           1,
    TriangleKDTreeProcedural::UpdateThis,         TriangleKDTreeProcedural::LineIntersectionQueryThis,
    TriangleKDTreeProcedural::BBoxOverlapQueryThis, nullptr};

// The tree is the last part, so its offset plus its own size is the whole block.
ResourceDescriptor TriangleKDTreeProcedural::GetResourceDescriptor(u32 numVertices, u32 numTriangles,
                                                                   u32 numBranchNodes, const AABBox& bbox) {
    const ResourceDescriptor tree = KDTree::GetResourceDescriptor(numBranchNodes, numTriangles, bbox);
    return ResourceDescriptor(Layout(numVertices, numTriangles).tree + tree.GetMemoryResourceDescriptor().GetSize(), 16);
}

TriangleKDTreeProcedural* TriangleKDTreeProcedural::Initialize(const Resource& resource, u32 numVertices,
                                                               u32 numTriangles, u32 numBranchNodes, const AABBox& bbox) {
    u8* memory = static_cast<u8*>(resource.m_baseResources[0]);
    if (memory == nullptr) {
        return nullptr;
    }
    const Parts parts = Layout(numVertices, numTriangles);
    TriangleKDTreeProcedural* mesh = new (memory) TriangleKDTreeProcedural;
    mesh->m_vTable = &sm_vTable;
    mesh->m_numTagBits = HowManyBits(numTriangles);
    mesh->m_numVolumes = numTriangles;
    mesh->pad = 0;
    mesh->m_numVertices = numVertices;
    // The arrays are value-initialised here and receive no mesh data; vertices, triangles and tree
    // content have to be filled in before querying.
    mesh->m_vertices = new (memory + parts.vertices) Vector3[numVertices]();
    mesh->m_triangles = new (memory + parts.triangles) Triangle[numTriangles]();
    mesh->m_triangleFlags = new (memory + parts.flags) u32[(numTriangles + 7) / 8]();
    mesh->m_kdtree = KDTree::Initialize(Resource(memory + parts.tree), numBranchNodes, numTriangles, bbox);
    mesh->m_AABB = bbox;
    return mesh;
}

// Recomputes the size from the stored counts and the tree's box, so these have to stay as they
// were at construction for the answer to match the block.
u32 TriangleKDTreeProcedural::GetSizeThis(const Aggregate* aggregate) {
    const TriangleKDTreeProcedural* mesh = static_cast<const TriangleKDTreeProcedural*>(aggregate);
    return GetResourceDescriptor(mesh->m_numVertices, mesh->m_numVolumes, mesh->m_kdtree->m_numBranchNodes,
                                 mesh->m_kdtree->m_bbox)
        .GetMemoryResourceDescriptor()
        .GetSize();
}

// The tree's box is the source and m_AABB a copy, so this has to run after the tree's box changes.
void TriangleKDTreeProcedural::UpdateThis(Aggregate* aggregate) {
    TriangleKDTreeProcedural* mesh = static_cast<TriangleKDTreeProcedural*>(aggregate);
    mesh->m_AABB = mesh->m_kdtree->m_bbox;
}

// Confirms what the queries take for granted: Corners reads m_vertices by these indices directly,
// and the tree has to hold exactly one entry per triangle.
bool TriangleKDTreeProcedural::CheckIndices() const {
    for (u32 i = 0; i < m_numVolumes; ++i) {
        for (const u32 vertex : m_triangles[i].vertices) {
            if (vertex >= m_numVertices) {
                return false;
            }
        }
    }
    return m_kdtree->m_numEntries == m_numVolumes && m_kdtree->CheckStructure();
}

// Returns 1 once the tree is exhausted and 0 when a buffer limit stopped it. The transform is
// dereferenced, so it cannot be null here.
u32 TriangleKDTreeProcedural::LineIntersectionQueryThis(Aggregate* aggregate, VolumeLineQuery* query,
                                                        const Matrix44Affine* transform) {
    const TriangleKDTreeProcedural& mesh = *static_cast<const TriangleKDTreeProcedural*>(aggregate);
    const detail::MeshSegment segment(*query, *transform);
    // The walk is built in the query's own memory on the first call only; a later call finds the
    // pointer set and resumes where it stopped.
    if (query->m_curSpatialMapQuery == nullptr) {
        query->m_curSpatialMapQuery = new (query->m_spatialMapQueryMem)
            KDTreeLineQuery(mesh.m_kdtree, segment.start, segment.start + segment.delta, query->m_fatness, 0, 0);
    }
    KDTreeLineQuery& walk = *static_cast<KDTreeLineQuery*>(query->m_curSpatialMapQuery);
    const bool clip = query->m_resultsSet != ALLLINEINTERSECTIONS;
    if (clip) {
        // Hits already recorded by the query may have shortened the useful part of the line, so
        // the walk is cut before it starts.
        walk.ClipEnd(query->m_endClipVal);
    }
    const u32 bits = detail::MeshChildBits(*query, mesh);
    // The limits are tested before an entry is taken from the walk, so a triangle is not lost when
    // the query stops here and resumes.
    while (query->m_resCount < query->m_resMax && query->m_instVolCount < query->m_instVolMax) {
        u32 entry;
        if (!walk.GetNext(entry)) {
            return 1;
        }
        if (entry >= mesh.m_numVolumes) {
            continue;
        }
        const Triangle& triangle = mesh.m_triangles[entry];
        Vector3 v[3];
        Corners(mesh, triangle, v);
        // Written in place at the next free slot; after a miss the count is unchanged and the next
        // triangle reuses the slot.
        VolumeLineSegIntersectResult& result = query->m_resBuffer[query->m_resCount];
        if (TriangleLineSegIntersect(result, segment.start, segment.delta, v[0], v[1], v[2], query->m_fatness, 0.0f) == 0) {
            continue;
        }
        TriangleVolume* volume = detail::MakePoolTriangle(*query, v, triangle.id, triangle.id, mesh.GetTriangleFlags(entry));
        volume->GetNormal();
        const float end = detail::AcceptMeshHit(*query, volume, *transform, ChildTag(query->m_tag, query->m_numTagBits, entry), bits);
        if (clip) {
            walk.ClipEnd(end);
        }
    }
    return 0;
}

// Resumes like the line query, with the same return values. The tree is walked with the query box
// brought into mesh space, and the triangles it yields are then tested more closely.
u32 TriangleKDTreeProcedural::BBoxOverlapQueryThis(Aggregate* aggregate, VolumeBBoxQuery* query,
                                                   const Matrix44Affine* transform) {
    const TriangleKDTreeProcedural& mesh = *static_cast<const TriangleKDTreeProcedural*>(aggregate);
    if (query->m_curSpatialMapQuery == nullptr) {
        query->m_curSpatialMapQuery = new (query->m_spatialMapQueryMem)
            KDTreeBBoxQuery(mesh.m_kdtree, detail::MeshLocalBox(query->m_aabb, transform));
    }
    KDTreeBBoxQuery& walk = *static_cast<KDTreeBBoxQuery*>(query->m_curSpatialMapQuery);
    const u32 bits = detail::MeshChildBits(*query, mesh);
    while (!query->PrimitiveBufferFull() && query->m_instVolCount < query->m_instVolMax) {
        u32 entry;
        if (walk.GetNext(entry) == 0) {
            return 1;
        }
        if (entry >= mesh.m_numVolumes) {
            continue;
        }
        const Triangle& triangle = mesh.m_triangles[entry];
        Vector3 v[3];
        Corners(mesh, triangle, v);
        // The tree only narrows the choice, so the triangle's own transformed box is compared with
        // the query's original box before a pooled volume is spent on it.
        const AABBox box = detail::PointsBox(v, 3, transform);
        if (!box.Overlaps(query->m_aabb)) {
            continue;
        }
        const TriangleVolume* volume =
            detail::MakePoolTriangle(*query, v, triangle.id, triangle.id, mesh.GetTriangleFlags(entry));
        query->AddPrimitiveRef(volume, transform, box, ChildTag(query->m_tag, query->m_numTagBits, entry), bits);
    }
    // Both limits are checked separately because both can be reached at once; the flags tell the
    // caller which one to relieve before calling again.
    if (query->PrimitiveBufferFull()) {
        query->m_flags |= VolumeQueryBase::kFlagPrimitivesFull;
    }
    if (query->m_instVolCount >= query->m_instVolMax) {
        query->m_flags |= VolumeQueryBase::kFlagInstancesOut;
    }
    return 0;
}

}  // namespace kv::collision
