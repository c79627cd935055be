#include <new>

#include "PrimitiveMethods.h"
#include "kv/collision/PrimitiveVolumes.h"

namespace kv::collision {

using math::fpu::Abs;
using math::fpu::Dot;

namespace {

// |at| * hh + radius per world axis.
Vector3 CapsuleHalfExtents(const Volume& volume, const Matrix44Affine& world) {
    Vector3 half = Abs(world.zAxis) * volume.capsuleData.hh;
    half += volume.radius;
    return half;
}

u32 CapsuleGetBBox(const Volume* volume, const Matrix44Affine* tm, u32, AABBox& out) {
    const Matrix44Affine world = volume->WorldTransform(tm);
    const Vector3 half = CapsuleHalfExtents(*volume, world);
    out = {world.wAxis - half, world.wAxis + half};
    return 1;
}

Vector3 CapsuleGetBBoxDiag(const Volume* volume) { return CapsuleHalfExtents(*volume, volume->transform) * 2.0f; }

u32 CapsuleGetMaximumFeature(const Volume* volume, u32, const Vector3&, Feature& out) {
    const Vector3 half = volume->transform.zAxis * volume->capsuleData.hh;
    detail::EdgeFeature(out, volume->transform.wAxis - half, volume->transform.wAxis + half);
    return 1;
}

u32 CapsuleCreateGPInstance(const Volume* volume, GPInstance& out, const Matrix44Affine* tm) {
    const Matrix44Affine world = volume->WorldTransform(tm);
    detail::FillGPInstance(*volume, world, GPInstance::CAPSULE, 0, 1, out);
    out.mEdgeDirections[0] = world.zAxis;
    out.mDimensions = {volume->capsuleData.hh, 0.0f, 0.0f};
    return 1;
}

}  // namespace

CapsuleVolume* CapsuleVolume::Initialize(const Resource& resource, float r, float halfHeight) {
    void* memory = resource.m_baseResources[0];
    return memory != nullptr ? new (memory) CapsuleVolume(r, halfHeight) : nullptr;
}

constinit const Volume::VTable globalCapsuleVTable = {
    VOLUMETYPECAPSULE, CapsuleGetBBox, CapsuleGetBBoxDiag, detail::VolumeGetIntervalUnused, CapsuleGetMaximumFeature,
    CapsuleCreateGPInstance, nullptr, detail::VolumeReleaseNothing, "CapsuleVolume", 0, nullptr, nullptr};

namespace detail {

// Nearly perpendicular to the axis (|axis . dir| below 0.05) the whole core segment, else the end point
// on the side of the direction.
u32 GPCapsuleGetMaximumFeature(const GPInstance& instance, u32, const Vector3& dir, Feature& out) {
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
    const float e = Abs(Dot(instance.mEdgeDirections[0], dir)) * instance.mDimensions.x;
    out.min = c - e;
    out.max = c + e;
    return 1;
}

}  // namespace detail

}  // namespace kv::collision
