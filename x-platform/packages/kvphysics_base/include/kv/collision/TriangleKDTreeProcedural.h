#pragma once
// Indexed triangles under a k-d tree whose entries are triangle indices. Triangle volumes are made only
// for hits and overlaps, in the query's instance pool. One block holds the object, the vertices, the
// triangles, the flag words and the tree.
#include "kv/collision/Aggregate.h"

namespace kv::collision {

class TriangleKDTreeProcedural : public Procedural {
public:
    struct Triangle {
        u32 vertices[3];
        u32 id;  // group and surface id alike
    };
    static_assert(sizeof(Triangle) == 16);

    static ResourceDescriptor GetResourceDescriptor(u32 numVertices, u32 numTriangles, u32 numBranchNodes,
                                                    const AABBox& bbox);
    // Zeroed vertices, triangles and flags and an empty tree, for the loader to fill; null without memory.
    static TriangleKDTreeProcedural* Initialize(const Resource& resource, u32 numVertices, u32 numTriangles,
                                                u32 numBranchNodes, const AABBox& bbox);

    static u32 GetSizeThis(const Aggregate* aggregate);
    // m_AABB = the tree's box.
    static void UpdateThis(Aggregate* aggregate);
    static u32 LineIntersectionQueryThis(Aggregate* aggregate, VolumeLineQuery* query, const Matrix44Affine* transform);
    static u32 BBoxOverlapQueryThis(Aggregate* aggregate, VolumeBBoxQuery* query, const Matrix44Affine* transform);

    // The triangle's flag nibble shifted to the volume flags' bits 0x10 to 0x80, with enabled and
    // normal-not-computed set.
    u32 GetTriangleFlags(u32 triangle) const {
        return (((m_triangleFlags[triangle >> 3] >> ((triangle & 7) * 4)) & 0xF) << 4) | 0x3;
    }
    void SetTriangleFlagNibble(u32 triangle, u32 nibble) {
        u32& word = m_triangleFlags[triangle >> 3];
        const u32 shift = (triangle & 7) * 4;
        word = (word & ~(0xFu << shift)) | ((nibble & 0xF) << shift);
    }

    // Every vertex index below the vertex count and the tree's structure sound: what a loader checks
    // before the first query.
    bool CheckIndices() const;

    u32 m_numVertices;
    Triangle* m_triangles;  // m_numVolumes of them
    Vector3* m_vertices;
    KDTree* m_kdtree;
    u32* m_triangleFlags;  // four bits per triangle, eight triangles per word, the first in the low bits

    static constinit const VTable sm_vTable;
};

}  // namespace kv::collision
