#pragma once
// The triangle as a volume: rows 0 to 2 of the transform hold the vertices in the volume's frame and
// row 3 the unit face normal once it is cached. The flag bits say which contact directions the pair
// tests let the triangle produce.
#include <new>

#include "kv/collision/Volume.h"
#include "kv/core/resource/ResourceDescriptor.h"

namespace kv::collision {

class TriangleVolume : public Volume {
public:
    static constexpr u32 kFlagNormalNotComputed = 0x2;
    static constexpr u32 kFlagOneSided = 0x10;
    static constexpr u32 kFlagEdge0 = 0x20;  // edges 1 and 2 follow at 0x40 and 0x80
    static constexpr u32 kFlagComputed = 0x100;
    static constexpr u32 kFlagVertex0 = 0x200;  // vertices 1 and 2 follow at 0x400 and 0x800
    static constexpr u32 kInitialFlags = 0x1E3;

    static ResourceDescriptor GetResourceDescriptor(const Vector3&, const Vector3&, const Vector3&, float) {
        return {sizeof(TriangleVolume), alignof(TriangleVolume)};
    }
    // Null for a resource without memory. Group and surface 0, edge cosines -1 (no restriction).
    static TriangleVolume* Initialize(const Resource& resource, const Vector3& v0, const Vector3& v1,
                                      const Vector3& v2, float radius) {
        void* memory = resource.m_baseResources[0];
        return memory != nullptr ? new (memory) TriangleVolume(v0, v1, v2, radius) : nullptr;
    }

    void SetEdgeCos(float c0, float c1, float c2) {
        triangleData.edgeCos0 = c0;
        triangleData.edgeCos1 = c1;
        triangleData.edgeCos2 = c2;
    }

    TriangleVolume(const Vector3& v0, const Vector3& v1, const Vector3& v2, float r) : Volume(VOLUMETYPETRIANGLE, r) {
        transform.xAxis = v0;
        transform.yAxis = v1;
        transform.zAxis = v2;
        transform.wAxis = {};
        SetEdgeCos(-1.0f, -1.0f, -1.0f);
        m_flags = kInitialFlags;
    }

    // The unit face normal, computed and cached in row 3 on first use.
    const Vector3& GetNormal() const;
};

static_assert(sizeof(TriangleVolume) == sizeof(Volume));

// (V1 - V0) x (V2 - V0) scaled to unit length; left unscaled when its squared length is at most 2^-23.
Vector3 TriangleFaceNormal(const Vector3& v0, const Vector3& v1, const Vector3& v2);

// The segment start + u delta (u in [0, 1]) against the triangle grown by fatness + radius. With no
// rounding the thin test runs: front face only (normal (V1 - V0) x (V2 - V0)), edges inside a tolerance
// of 1e-5 of the determinant. With rounding, a sphere swept along the segment meets the face from either
// side, the edges or the vertices; position is then the sphere's centre at first contact. 1 on a hit.
u32 TriangleLineSegIntersect(VolumeLineSegIntersectResult& out, const Vector3& start, const Vector3& delta,
                             const Vector3& v0, const Vector3& v1, const Vector3& v2, float fatness, float radius);
// As above; a thin segment that misses the front face is tried against the back face, whose normal it
// reports.
u32 TriangleLineSegIntersectTwoSided(VolumeLineSegIntersectResult& out, const Vector3& start, const Vector3& delta,
                                     const Vector3& v0, const Vector3& v1, const Vector3& v2, float fatness,
                                     float radius);

}  // namespace kv::collision
