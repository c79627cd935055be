/*
 * Implements the capsule primitive: a core segment of half length hh along the local z axis,
 * rounded out by a radius. The functions in the unnamed namespace are reached through the dispatch
 * table below them. Box, instance and line queries start from the matrix that WorldTransform gives
 * and use its z axis and position. CapsuleCreateGPInstance copies that axis and hh into an
 * instance, and the two functions in detail later answer feature and interval queries from that
 * copy alone.
 */
#include <new>

#include "PrimitiveMethods.h"
#include "kv/collision/PrimitiveVolumes.h"

namespace kv::collision {

using math::fpu::Abs;
using math::fpu::Dot;

namespace {

// |at| * hh + radius per world axis.
Vector3 CapsuleHalfExtents(const Volume& volume, const Matrix44Affine& world) {
    // The radius adds equally to all three axes whatever the rotation. With zAxis (0.6, 0, 0.8),
    // hh 5 and radius 1 the half extents are (4, 1, 5).
    Vector3 half = Abs(world.zAxis) * volume.capsuleData.hh;
    half += volume.radius;
    return half;
}

u32 CapsuleGetBBox(const Volume* volume, const Matrix44Affine* tm, u32, AABBox& out) {
    const Matrix44Affine world = volume->WorldTransform(tm);
    return detail::CentredBox(world.wAxis, CapsuleHalfExtents(*volume, world), out);
}

// Uses the volume's own transform with no parent matrix, so a rotated parent is not reflected in
// the diagonal.
Vector3 CapsuleGetBBoxDiag(const Volume* volume) { return CapsuleHalfExtents(*volume, volume->transform) * 2.0f; }

u32 CapsuleGetMaximumFeature(const Volume* volume, u32, const Vector3&, Feature& out) {
    return detail::AxisSegmentFeature(*volume, volume->capsuleData.hh, out);
}

u32 CapsuleCreateGPInstance(const Volume* volume, GPInstance& out, const Matrix44Affine* tm) {
    const Matrix44Affine world = volume->WorldTransform(tm);
    detail::FillGPInstance(*volume, world, GPInstance::CAPSULE, 0, 1, out);
    // GPCapsuleGetMaximumFeature and GPCapsuleGetInterval read the axis and half length back from
    // these two slots, so both sides must change together.
    out.mEdgeDirections[0] = world.zAxis;
    out.mDimensions = {volume->capsuleData.hh, 0.0f, 0.0f};
    return 1;
}

// A walk of at most three rounds in the local frame: a cap's sphere while beyond its plane, the side
// cylinder between the planes, moving to a plane when it is crossed before the current shape is hit.
u32 CapsuleLineSegIntersect(const Volume* volume, const Vector3& start, const Vector3& end, const Matrix44Affine* tm,
                            VolumeLineSegIntersectResult& out, float fatness) {
    const Matrix44Affine world = volume->WorldTransform(tm);
    // This inverse holds for rotation plus translation; a scaled matrix would give a wrong local
    // segment.
    const Matrix44Affine toLocal = math::fpu::InverseOfMatrixWithOrthonormal3x3(world);
    const Vector3 s = math::fpu::TransformPoint(start, toLocal);
    const float hh = volume->capsuleData.hh;
    const float R = volume->radius + fatness;
    detail::SegmentWalk walk{s, {}, math::fpu::TransformPoint(end, toLocal), 0.0f};
    walk.D = walk.end - walk.P;
    out.v = volume;
    // A start exactly on a cap plane counts as the side region: with hh 2, z = 3 gives 1 and z = 2
    // gives 0.
    float region = walk.P.z > hh ? 1.0f : (walk.P.z < -hh ? -1.0f : 0.0f);
    for (u32 round = 0; round < 3; ++round) {
        const float stepZ = walk.D.z;
        Vector3 normal;
        if (region != 0.0f) {
            const Vector3 cap{0.0f, 0.0f, region * hh};
            Fraction sphere;
            const bool sphereHit = kvcSphereLineSegIntersect(sphere, walk.P, walk.D, cap, R) == 1;
            // A zero numerator means the hit is at the current point, which may lie inside the
            // sphere, so the normal is normalised rather than divided by R.
            if (sphereHit && sphere.num == 0.0f) {
                normal = detail::NormalizeOrKeep(walk.P - cap);
            } else {
                // Distance to the cap plane over the approach along the rest of the segment:
                // region 1, hh 2, P.z 5 and D.z -4 give 3/4. Division waits until the fraction is
                // used.
                const Fraction plane{region * walk.P.z - hh, -region * walk.D.z};
                const bool crosses = region * walk.D.z < 0.0f && plane.num <= plane.den;
                // A sphere hit past the plane lies inside the capsule's cylinder part, so it
                // counts only when it comes before the crossing.
                if (sphereHit && (!crosses || FracLT(sphere, plane))) {
                    walk.Advance(detail::FractionValue(sphere));
                    normal = (walk.P - cap) / R;
                } else if (crosses) {
                    walk.Advance(detail::FractionValue(plane));
                    region = 0.0f;
                    continue;
                } else {
                    return 0;
                }
            }
        } else {
            Fraction side;
            if (kvcCylinderLineSegIntersect(side, walk.P, walk.D, {}, {0.0f, 0.0f, 1.0f}, 1.0f, R, 0, 0) != 1) {
                return 0;
            }
            if (side.num == 0.0f) {
                normal = detail::NormalizeOrKeep({walk.P.x, walk.P.y, 0.0f});
            } else {
                const float next = walk.D.z >= 0.0f ? 1.0f : -1.0f;
                const Fraction plane{hh - next * walk.P.z, next * walk.D.z};
                if (plane.num <= plane.den && FracLT(plane, side)) {
                    walk.Advance(detail::FractionValue(plane));
                    region = next;
                    continue;
                }
                walk.Advance(detail::FractionValue(side));
                normal = Vector3{walk.P.x, walk.P.y, 0.0f} / R;
            }
        }
        detail::SetLocalHit(out, world, walk.P, normal, walk.lineParam, fatness);
        // stepZ was read at the start of the round, before Advance could change the walk.
        out.volParam = {region, stepZ, s.z};
        return 1;
    }
    return 0;
}

}  // namespace

CapsuleVolume* CapsuleVolume::Initialize(const Resource& resource, float r, float halfHeight) {
    void* memory = resource.m_baseResources[0];
    return memory != nullptr ? new (memory) CapsuleVolume(r, halfHeight) : nullptr;
}

constinit const Volume::VTable globalCapsuleVTable = {
    VOLUMETYPECAPSULE, CapsuleGetBBox, CapsuleGetBBoxDiag, detail::VolumeGetIntervalUnused, CapsuleGetMaximumFeature,
    CapsuleCreateGPInstance, CapsuleLineSegIntersect, detail::VolumeReleaseNothing, "CapsuleVolume", 0, nullptr, nullptr};

namespace detail {

// Nearly perpendicular to the axis (|axis . dir| below 0.05) the whole core segment, else the end point
// on the side of the direction.
u32 GPCapsuleGetMaximumFeature(const GPInstance& instance, u32, const Vector3& dir, Feature& out) {
    // The feature comes from the core segment; the radius is not added here.
    const Vector3 half = instance.mEdgeDirections[0] * instance.mDimensions.x;
    const float a = Dot(instance.mEdgeDirections[0], dir);
    if (Abs(a) < 0.05f) {
        EdgeFeature(out, instance.mPos + half, instance.mPos - half);
    } else {
        PointFeature(out, a > 0.0f ? instance.mPos + half : instance.mPos - half);
    }
    out.region = 0;
    return 1;
}

u32 GPCapsuleGetInterval(const GPInstance& instance, const Vector3& dir, Interval& out) {
    const float c = Dot(instance.mPos, dir);
    // The radius is left out of the interval as well. A centre projection of 10, an axis
    // projection of -0.5 and hh 4 give 8 to 12.
    const float e = Abs(Dot(instance.mEdgeDirections[0], dir)) * instance.mDimensions.x;
    out.min = c - e;
    out.max = c + e;
    return 1;
}

}  // namespace detail

}  // namespace kv::collision
