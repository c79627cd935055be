#include <new>

#include "PrimitiveMethods.h"
#include "kv/collision/PrimitiveVolumes.h"

namespace kv::collision {

using math::fpu::Abs;
using math::fpu::Dot;
using math::fpu::detail::Sqrt;

namespace {

// e * innerRadius + |at| * hh + radius per world axis, e_i = sqrt(|1 - at_i^2|) being the half extent of
// a unit disc across the axis.
u32 CylinderGetBBox(const Volume* volume, const Matrix44Affine* tm, u32, AABBox& out) {
    const Matrix44Affine world = volume->WorldTransform(tm);
    const Vector3& at = world.zAxis;
    const Vector3 disc{Sqrt(Abs(1.0f - at.x * at.x)), Sqrt(Abs(1.0f - at.y * at.y)), Sqrt(Abs(1.0f - at.z * at.z))};
    Vector3 half = disc * volume->cylinderData.innerRadius + Abs(at) * volume->cylinderData.hh;
    half += volume->radius;
    out = {world.wAxis - half, world.wAxis + half};
    return 1;
}

// Independent of orientation and fatness.
Vector3 CylinderGetBBoxDiag(const Volume* volume) {
    const float r = volume->cylinderData.innerRadius;
    return Vector3{r, r, volume->cylinderData.hh} * 2.0f;
}

u32 CylinderGetMaximumFeature(const Volume* volume, u32, const Vector3&, Feature& out) {
    const Vector3 half = volume->transform.zAxis * volume->cylinderData.hh;
    detail::EdgeFeature(out, volume->transform.wAxis - half, volume->transform.wAxis + half);
    return 1;
}

u32 CylinderCreateGPInstance(const Volume* volume, GPInstance& out, const Matrix44Affine* tm) {
    const Matrix44Affine world = volume->WorldTransform(tm);
    detail::FillGPInstance(*volume, world, GPInstance::CYLINDER, 1, 1, out);
    out.mEdgeDirections[0] = world.zAxis;
    out.mFaceNormals[0] = world.zAxis;
    out.mFaceNormals[1] = world.yAxis;
    out.mFaceNormals[2] = world.xAxis;
    out.mDimensions = {volume->cylinderData.hh, volume->cylinderData.innerRadius, 0.0f};
    return 1;
}

}  // namespace

CylinderVolume* CylinderVolume::Initialize(const Resource& resource, float r, float halfHeight, float fatness) {
    void* memory = resource.m_baseResources[0];
    return memory != nullptr ? new (memory) CylinderVolume(r, halfHeight, fatness) : nullptr;
}

constinit const Volume::VTable globalCylinderVTable = {
    VOLUMETYPECYLINDER, CylinderGetBBox, CylinderGetBBoxDiag, detail::VolumeGetIntervalUnused, CylinderGetMaximumFeature,
    CylinderCreateGPInstance, nullptr, detail::VolumeReleaseNothing, "CylinderVolume", 0, nullptr, nullptr};

namespace detail {

// In the cylinder's frame (axis, then the up and right rows across it): nearly along the axis the end
// disc as a regular octagon, nearly across it the side segment, else the rim point. The region is left
// as it was.
u32 GPCylinderGetMaximumFeature(const GPInstance& instance, u32 index, const Vector3& dir, Feature& out) {
    const Vector3& axis = instance.mFaceNormals[0];
    const Vector3& u = instance.mFaceNormals[1];
    const Vector3& v = instance.mFaceNormals[2];
    const float hh = instance.mDimensions.x;
    const float r = instance.mDimensions.y;
    const float z = Dot(dir, axis);
    const float side = z > 0.0f ? 1.0f : -1.0f;
    if (Abs(z) > 0.9998f) {
        constexpr float kCos45 = 0.70710677f;
        constexpr float kCos[8] = {1.0f, kCos45, 0.0f, -kCos45, -1.0f, -kCos45, 0.0f, kCos45};
        constexpr float kSin[8] = {0.0f, kCos45, 1.0f, kCos45, 0.0f, -kCos45, -1.0f, -kCos45};
        const Vector3 centre = instance.mPos + axis * (side * hh);
        Vector3 octagon[8];
        for (u32 k = 0; k < 8; ++k) {
            octagon[k] = centre + (u * kCos[k] + v * kSin[k]) * r;
        }
        featureloop::SetFaceLoop(out, octagon, 8, axis * side, index);
        return 1;
    }
    const float x = Dot(dir, u);
    const float y = Dot(dir, v);
    const Vector3 radial = (u * x + v * y) * (r / Sqrt(x * x + y * y));
    if (Abs(z) > 0.02f) {
        PointFeature(out, instance.mPos + radial + axis * (side * hh));
    } else {
        EdgeFeature(out, instance.mPos + radial - axis * hh, instance.mPos + radial + axis * hh);
    }
    return 1;
}

u32 GPCylinderGetInterval(const GPInstance& instance, const Vector3& dir, Interval& out) {
    const float c = Dot(instance.mPos, dir);
    const float a = Dot(instance.mFaceNormals[0], dir);
    const float e = Abs(a) * instance.mDimensions.x + instance.mDimensions.y * Sqrt(Abs(1.0f - a * a));
    out.min = c - e;
    out.max = c + e;
    return 1;
}

}  // namespace detail

}  // namespace kv::collision
