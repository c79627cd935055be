#pragma once
// The per-type generic-instance methods that GPInstance::sVolumeMethods holds, and the pieces every
// primitive volume shares.
#include "kv/collision/GPInstance.h"
#include "kv/collision/LineSegIntersect.h"

namespace kv::collision::detail {

u32 GPSphereGetMaximumFeature(const GPInstance&, u32, const Vector3&, Feature&);
u32 GPSphereGetInterval(const GPInstance&, const Vector3&, Interval&);
u32 GPCapsuleGetMaximumFeature(const GPInstance&, u32, const Vector3&, Feature&);
u32 GPCapsuleGetInterval(const GPInstance&, const Vector3&, Interval&);
u32 GPBoxGetMaximumFeature(const GPInstance&, u32, const Vector3&, Feature&);
u32 GPBoxGetInterval(const GPInstance&, const Vector3&, Interval&);
// The same intervals as GPBoxGetInterval gives one by one.
u32 GPBoxGetIntervals(const GPInstance&, const Vector3* dirs, u32 count, Interval* out);
u32 GPCylinderGetMaximumFeature(const GPInstance&, u32, const Vector3&, Feature&);
u32 GPCylinderGetInterval(const GPInstance&, const Vector3&, Interval&);
u32 GPTriangleGetMaximumFeature(const GPInstance&, u32, const Vector3&, Feature&);
u32 GPTriangleGetInterval(const GPInstance&, const Vector3&, Interval&);

// n intervals exactly as the single-direction method gives them.
template <u32 (*GetInterval)(const GPInstance&, const Vector3&, Interval&)>
u32 GetIntervalsOf(const GPInstance& instance, const Vector3* dirs, u32 count, Interval* out) {
    for (u32 i = 0; i < count; ++i) {
        GetInterval(instance, dirs[i], out[i]);
    }
    return 1;
}

// Instances keep the bounding box they were given.
inline void GPGetBBoxUnchanged(const GPInstance&, AABBox&) {}

// The box of centre plus and minus the half extents; 1.
inline u32 CentredBox(const Vector3& centre, const Vector3& half, AABBox& out) {
    out = {centre - half, centre + half};
    return 1;
}

// Volume-level intervals are not used by the pair code: 1, nothing written.
inline u32 VolumeGetIntervalUnused(const Volume*, const Vector3&, Interval&) { return 1; }
inline void VolumeReleaseNothing(Volume*) {}

// The fields every primitive's instance shares: position, fatness, tags, flags, counts, type and methods.
// A box's instance at its world placement (the volume's transform followed by its owner's).
void BoxGPInstanceAt(const Volume& volume, const Matrix44Affine& world, GPInstance& out);
void FillGPInstance(const Volume& volume, const Matrix44Affine& world, GPInstance::VolumeType type, u8 numFaceNormals,
                    u8 numEdgeDirections, GPInstance& out);

inline Feature& PointFeature(Feature& out, const Vector3& p) {
    out.pt = p;
    out.numedges = 0;
    return out;
}
inline Feature& EdgeFeature(Feature& out, const Vector3& a, const Vector3& b) {
    out.edges[0] = FeatureEdge(a, b);
    out.numedges = 1;
    return out;
}

// Normalised when its length is above the smallest normal float, else unchanged (zero stays zero).
inline Vector3 NormalizeOrKeep(const Vector3& v) {
    const float length = math::fpu::Magnitude(v);
    return length > 1.1754944e-38f ? v * (1.0f / length) : v;
}

// A line hit found in the volume's local frame: point and normal to world space, the point moved back by
// the fatness onto the volume's own surface.
inline void SetLocalHit(VolumeLineSegIntersectResult& out, const Matrix44Affine& world, const Vector3& point,
                        const Vector3& normal, float lineParam, float fatness) {
    out.normal = math::fpu::TransformVector(normal, world);
    out.position = math::fpu::TransformPoint(point, world) - out.normal * fatness;
    out.lineParam = lineParam;
}

// Moves a walk along the remaining segment to the fraction t of it.
struct SegmentWalk {
    void Advance(float t) {
        lineParam += t * (1.0f - lineParam);
        P += D * t;
        D = end - P;
    }

    Vector3 P;
    Vector3 D;
    Vector3 end;
    float lineParam;
};

inline float FractionValue(const Fraction& f) { return f.num / f.den; }

// The core segment along the volume's own axis (local z) of half length hh; 1.
inline u32 AxisSegmentFeature(const Volume& volume, float hh, Feature& out) {
    const Vector3 half = volume.transform.zAxis * hh;
    EdgeFeature(out, volume.transform.wAxis - half, volume.transform.wAxis + half);
    return 1;
}

}  // namespace kv::collision::detail
