#pragma once
// What the triangle meshes' line and box queries share: the query's segment or box in the mesh frame,
// and the hand-over of a triangle made in the query's instance pool.
#include "kv/collision/TriangleVolume.h"
#include "kv/collision/VolumeQueries.h"

namespace kv::collision::detail {

struct MeshSegment {
    MeshSegment(const VolumeLineQuery& query, const Matrix44Affine& transform) {
        const Matrix44Affine toLocal = math::fpu::InverseOfMatrixWithOrthonormal3x3(transform);
        start = math::fpu::TransformPoint(query.m_pt1, toLocal);
        delta = math::fpu::TransformPoint(query.m_pt2, toLocal) - start;
    }
    Vector3 start;
    Vector3 delta;
};

// The query box in the mesh frame (centre as a point, extents through the absolute rotation).
inline AABBox MeshLocalBox(const AABBox& box, const Matrix44Affine* transform) {
    if (transform == nullptr) {
        return box;
    }
    const Matrix44Affine toLocal = math::fpu::InverseOfMatrixWithOrthonormal3x3(*transform);
    return AABBox::Transform(box, &toLocal);
}

// The next pool volume as a mesh triangle: radius 0, the given ids and flags.
inline TriangleVolume* MakePoolTriangle(VolumeQueryBase& query, const Vector3* v, u32 groupID, u32 surfaceID,
                                        u32 flags) {
    TriangleVolume* triangle =
        TriangleVolume::Initialize(Resource(&query.m_instVolPool[query.m_instVolCount++]), v[0], v[1], v[2], 0.0f);
    triangle->groupID = groupID;
    triangle->surfaceID = surfaceID;
    triangle->m_flags = flags;
    return triangle;
}

// Completes the hit written in the next result slot: owner, volume, a private copy of the transform,
// world position and normal, tag; the end clipped to it unless every hit is wanted. Returns the
// (possibly lowered) end parameter.
inline float AcceptMeshHit(VolumeLineQuery& query, const TriangleVolume* triangle, const Matrix44Affine& transform,
                           u32 tag, u32 numTagBits) {
    VolumeLineSegIntersectResult& result = query.m_resBuffer[query.m_resCount++];
    result.v = query.m_inputVols[query.m_currInput - 1];
    result.vRef.volume = triangle;
    result.vRef.tmContents = transform;
    result.vRef.tm = &result.vRef.tmContents;
    result.vRef.tag = tag;
    result.vRef.numTagBits = static_cast<u8>(numTagBits);
    result.position = math::fpu::TransformPoint(result.position, transform);
    result.normal = math::fpu::TransformVector(result.normal, transform);
    if (query.m_resultsSet != ALLLINEINTERSECTIONS && result.lineParam < query.m_endClipVal) {
        query.m_endClipVal = result.lineParam;
    }
    return query.m_endClipVal;
}

// The box of three or four points mapped by the transform (null: as they are).
inline AABBox PointsBox(const Vector3* v, u32 count, const Matrix44Affine* transform) {
    Vector3 p = transform != nullptr ? math::fpu::TransformPoint(v[0], *transform) : v[0];
    AABBox box{p, p};
    for (u32 i = 1; i < count; ++i) {
        p = transform != nullptr ? math::fpu::TransformPoint(v[i], *transform) : v[i];
        box = {math::fpu::Min(box.m_min, p), math::fpu::Max(box.m_max, p)};
    }
    return box;
}

inline u32 MeshChildBits(const VolumeQueryBase& query, const Aggregate& mesh) {
    return (query.m_numTagBits + mesh.m_numTagBits) & 0xFF;
}

}  // namespace kv::collision::detail
