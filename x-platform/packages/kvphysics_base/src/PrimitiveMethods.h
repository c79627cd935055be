#pragma once
// The per-type generic-instance methods that GPInstance::sVolumeMethods holds, and the pieces every
// primitive volume shares.
#include "kv/collision/GPInstance.h"

namespace kv::collision::detail {

u32 GPSphereGetMaximumFeature(const GPInstance&, u32, const Vector3&, Feature&);
u32 GPSphereGetInterval(const GPInstance&, const Vector3&, Interval&);
u32 GPCapsuleGetMaximumFeature(const GPInstance&, u32, const Vector3&, Feature&);
u32 GPCapsuleGetInterval(const GPInstance&, const Vector3&, Interval&);
u32 GPBoxGetMaximumFeature(const GPInstance&, u32, const Vector3&, Feature&);
u32 GPBoxGetInterval(const GPInstance&, const Vector3&, Interval&);
u32 GPCylinderGetMaximumFeature(const GPInstance&, u32, const Vector3&, Feature&);
u32 GPCylinderGetInterval(const GPInstance&, const Vector3&, Interval&);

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

// Volume-level intervals are not used by the pair code: 1, nothing written.
inline u32 VolumeGetIntervalUnused(const Volume*, const Vector3&, Interval&) { return 1; }
inline void VolumeReleaseNothing(Volume*) {}

// The fields every primitive's instance shares: position, fatness, tags, flags, counts, type and methods.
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

}  // namespace kv::collision::detail
