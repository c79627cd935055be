/*
 * Implements a sphere volume as a centre and a radius, reached through a table of functions.
 * Bounds and line tests apply the radius, whereas the feature and interval functions reduce the
 * sphere to its centre point.
 */
#include <new>

#include "PrimitiveMethods.h"
#include "kv/collision/PrimitiveVolumes.h"

namespace kv::collision {

using math::fpu::Dot;

namespace {

u32 SphereGetBBox(const Volume* volume, const Matrix44Affine* tm, u32, AABBox& out) {
    const Vector3 centre = volume->WorldTransform(tm).wAxis;
    return detail::CentredBox(centre, {volume->radius, volume->radius, volume->radius}, out);
}

Vector3 SphereGetBBoxDiag(const Volume* volume) {
    const float d = 2.0f * volume->radius;
    return {d, d, d};
}

u32 SphereGetMaximumFeature(const Volume* volume, u32, const Vector3&, Feature& out) {
    detail::PointFeature(out, volume->transform.wAxis);
    return 1;
}

u32 SphereCreateGPInstance(const Volume* volume, GPInstance& out, const Matrix44Affine* tm) {
    detail::FillGPInstance(*volume, volume->WorldTransform(tm), GPInstance::SPHERE, 0, 0, out);
    return 1;
}

// Inside starts hit at the start with the normal from the centre (zero at the centre).
u32 SphereLineSegIntersect(const Volume* volume, const Vector3& start, const Vector3& end, const Matrix44Affine* tm,
                           VolumeLineSegIntersectResult& out, float fatness) {
    const Vector3 centre = volume->WorldTransform(tm).wAxis;
    out.v = volume;
    const Vector3 D = end - start;
    const float R = volume->radius + fatness;
    Fraction fraction;
    if (kvcSphereLineSegIntersect(fraction, start, D, centre, R) != 1) {
        return 0;
    }
    const float t = detail::FractionValue(fraction);
    out.lineParam = t;
    out.position = start + D * t;
    // The centre of a fat line hits at distance R, so dividing by R gives a unit normal. With
    // radius 1, fatness 0.5 and a line from x = 5 to -5, t is 0.35 and x is 1.5; stepping back by
    // the fatness puts the contact at x = 1 on the sphere.
    out.normal = out.position - centre;
    out.normal = fraction.num > 0.0f ? out.normal / R : detail::NormalizeOrKeep(out.normal);
    out.position -= out.normal * fatness;
    return 1;
}

}  // namespace

// Constructs in the caller's memory, which the caller goes on owning; null memory gives null.
SphereVolume* SphereVolume::Initialize(const Resource& resource, float r) {
    void* memory = resource.m_baseResources[0];
    return memory != nullptr ? new (memory) SphereVolume(r) : nullptr;
}

constinit const Volume::VTable globalSphereVTable = {
    VOLUMETYPESPHERE, SphereGetBBox, SphereGetBBoxDiag, detail::VolumeGetIntervalUnused, SphereGetMaximumFeature,
    SphereCreateGPInstance, SphereLineSegIntersect, detail::VolumeReleaseNothing, "SphereVolume", 0, nullptr, nullptr};

namespace detail {

u32 GPSphereGetMaximumFeature(const GPInstance& instance, u32, const Vector3&, Feature& out) {
    PointFeature(out, instance.mPos).region = 0;
    return 1;
}

// The interval has no width: a caller that wants the surface has to account for the radius itself.
u32 GPSphereGetInterval(const GPInstance& instance, const Vector3& dir, Interval& out) {
    out.min = out.max = Dot(instance.mPos, dir);
    return 1;
}

}  // namespace detail

}  // namespace kv::collision
