#include <new>

#include "PrimitiveMethods.h"
#include "kv/collision/PrimitiveVolumes.h"

namespace kv::collision {

using math::fpu::Abs;
using math::fpu::Dot;

namespace {

Vector3 HalfExtentsOf(const Volume& volume) { return {volume.boxData.hx, volume.boxData.hy, volume.boxData.hz}; }

// |right| hx + |up| hy + |at| hz + radius per world axis.
Vector3 BoxHalfExtents(const Volume& volume, const Matrix44Affine& world) {
    Vector3 half = Abs(world.xAxis) * volume.boxData.hx + Abs(world.yAxis) * volume.boxData.hy +
                   Abs(world.zAxis) * volume.boxData.hz;
    half += volume.radius;
    return half;
}

u32 BoxGetBBox(const Volume* volume, const Matrix44Affine* tm, u32, AABBox& out) {
    const Matrix44Affine world = volume->WorldTransform(tm);
    const Vector3 half = BoxHalfExtents(*volume, world);
    out = {world.wAxis - half, world.wAxis + half};
    return 1;
}

Vector3 BoxGetBBoxDiag(const Volume* volume) { return BoxHalfExtents(*volume, volume->transform) * 2.0f; }

u32 BoxGetMaximumFeature(const Volume* volume, u32, const Vector3&, Feature& out) {
    detail::PointFeature(out, volume->transform.wAxis);
    return 1;
}

u32 BoxCreateGPInstance(const Volume* volume, GPInstance& out, const Matrix44Affine* tm) {
    const Matrix44Affine world = volume->WorldTransform(tm);
    detail::FillGPInstance(*volume, world, GPInstance::BOX, 3, 3, out);
    for (u32 i = 0; i < 3; ++i) {
        out.mFaceNormals[i] = world[i];
        out.mEdgeDirections[i] = world[i];
    }
    out.mDimensions = HalfExtentsOf(*volume);
    return 1;
}

}  // namespace

BoxVolume* BoxVolume::Initialize(const Resource& resource, const Vector3& halfExtents, float fatness) {
    void* memory = resource.m_baseResources[0];
    return memory != nullptr ? new (memory) BoxVolume(halfExtents, fatness) : nullptr;
}

constinit const Volume::VTable globalBoxVTable = {
    VOLUMETYPEBOX, BoxGetBBox, BoxGetBBoxDiag, detail::VolumeGetIntervalUnused, BoxGetMaximumFeature,
    BoxCreateGPInstance, nullptr, detail::VolumeReleaseNothing, "BoxVolume", 0, nullptr, nullptr};

namespace detail {

// An axis with |axis . dir| below 0.2 counts as perpendicular. Two perpendicular axes give the face of
// the third, one gives the edge along it, none the corner furthest along dir; later candidates replace
// the best only when strictly further.
u32 GPBoxGetMaximumFeature(const GPInstance& instance, u32 index, const Vector3& dir, Feature& out) {
    const Vector3* axes = instance.mFaceNormals;
    const Vector3& h = instance.mDimensions;
    float d[3];
    u32 perpendicular = 0;
    u32 notPerpendicular = 0;
    u32 perpendicularAxis = 0;
    for (u32 i = 0; i < 3; ++i) {
        d[i] = Dot(axes[i], dir);
        if (Abs(d[i]) < 0.2f) {
            ++perpendicular;
            perpendicularAxis = i;
        } else {
            notPerpendicular = i;
        }
    }
    out.region = 0;
    if (perpendicular == 2) {
        const u32 k = notPerpendicular;
        const u32 a = featureloop::kOtherAxes[k][0];
        const u32 b = featureloop::kOtherAxes[k][1];
        const float side = d[k] > 0.0f ? 1.0f : -1.0f;
        // The middle axis's two other axes (x, z) turn the other way round, so its side factor is negated
        // to keep every face's corner order alike.
        const float order = k == 1 ? -side : side;
        const Vector3 centre = instance.mPos + axes[k] * (side * h[k]);
        Vector3 corners[4];
        for (u32 c = 0; c < 4; ++c) {
            corners[c] = centre + axes[a] * (order * featureloop::kCornerSigns[c][0] * h[a]) +
                         axes[b] * (featureloop::kCornerSigns[c][1] * h[b]);
        }
        featureloop::SetFaceLoop(out, corners, 4, axes[k] * side, index);
        return 1;
    }
    if (perpendicular == 1) {
        const u32 k = perpendicularAxis;
        const u32 a = featureloop::kOtherAxes[k][0];
        const u32 b = featureloop::kOtherAxes[k][1];
        Vector3 best{};
        float bestDistance = 0.0f;
        for (u32 c = 0; c < 4; ++c) {
            const Vector3 midpoint = instance.mPos + axes[a] * (featureloop::kCornerSigns[c][0] * h[a]) +
                                     axes[b] * (featureloop::kCornerSigns[c][1] * h[b]);
            const float distance = Dot(midpoint, dir);
            if (c == 0 || distance > bestDistance) {
                best = midpoint;
                bestDistance = distance;
            }
        }
        const Vector3 half = axes[k] * h[k];
        EdgeFeature(out, best - half, best + half);
        return 1;
    }
    Vector3 best{};
    float bestDistance = 0.0f;
    for (u32 c = 0; c < 8; ++c) {
        const Vector3 corner = instance.mPos + axes[0] * ((c & 1 ? -1.0f : 1.0f) * h.x) +
                               axes[1] * ((c & 2 ? -1.0f : 1.0f) * h.y) + axes[2] * ((c & 4 ? -1.0f : 1.0f) * h.z);
        const float distance = Dot(corner, dir);
        if (c == 0 || distance > bestDistance) {
            best = corner;
            bestDistance = distance;
        }
    }
    PointFeature(out, best);
    return 1;
}

u32 GPBoxGetInterval(const GPInstance& instance, const Vector3& dir, Interval& out) {
    const float c = Dot(instance.mPos, dir);
    float e = 0.0f;
    for (u32 i = 0; i < 3; ++i) {
        e += Abs(Dot(instance.mFaceNormals[i], dir)) * instance.mDimensions[i];
    }
    out.min = c - e;
    out.max = c + e;
    return 1;
}

}  // namespace detail

}  // namespace kv::collision
