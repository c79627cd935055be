/*
 * Answers collision queries for a solid cylinder whose axis is local z and whose surface is pushed
 * out by a fatness radius. The volume queries are reached through the function table: bounds are
 * worked out in world space, while line segments are taken into the cylinder's frame and solved
 * there. Zero total fatness selects a sharp-edged test, anything else one that also handles
 * rounded rims. A GPInstance carries the axes and sizes to the feature and interval functions at
 * the end, so the code that fills it and the code that reads it must agree on the slots.
 */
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
    // Abs keeps rounding in a nearly unit axis from putting a negative number under the root. With
    // at.x = 0.6, disc.x is 0.8; innerRadius 1, hh 2 and radius 0.1 then give half.x = 0.8 + 1.2 +
    // 0.1 = 2.1.
    const Vector3 disc{Sqrt(Abs(1.0f - at.x * at.x)), Sqrt(Abs(1.0f - at.y * at.y)), Sqrt(Abs(1.0f - at.z * at.z))};
    Vector3 half = disc * volume->cylinderData.innerRadius + Abs(at) * volume->cylinderData.hh;
    half += volume->radius;
    return detail::CentredBox(world.wAxis, half, out);
}

// Independent of orientation and fatness.
Vector3 CylinderGetBBoxDiag(const Volume* volume) {
    const float r = volume->cylinderData.innerRadius;
    return Vector3{r, r, volume->cylinderData.hh} * 2.0f;
}

u32 CylinderGetMaximumFeature(const Volume* volume, u32, const Vector3&, Feature& out) {
    return detail::AxisSegmentFeature(*volume, volume->cylinderData.hh, out);
}

u32 CylinderCreateGPInstance(const Volume* volume, GPInstance& out, const Matrix44Affine* tm) {
    const Matrix44Affine world = volume->WorldTransform(tm);
    detail::FillGPInstance(*volume, world, GPInstance::CYLINDER, 1, 1, out);
    // GPCylinderGetMaximumFeature and GPCylinderGetInterval read these slots by position: normal 0
    // is the axis, normals 1 and 2 span the disc, and the dimensions are half height, then radius.
    // Reordering them here breaks both.
    out.mEdgeDirections[0] = world.zAxis;
    out.mFaceNormals[0] = world.zAxis;
    out.mFaceNormals[1] = world.yAxis;
    out.mFaceNormals[2] = world.xAxis;
    out.mDimensions = {volume->cylinderData.hh, volume->cylinderData.innerRadius, 0.0f};
    return 1;
}

u32 CylinderLineSegIntersect(const Volume* volume, const Vector3& start, const Vector3& end, const Matrix44Affine* tm,
                             VolumeLineSegIntersectResult& out, float fatness) {
    // Set before the test, so it is written on a miss as well.
    out.v = volume;
    return volume->radius + fatness == 0.0f ? CylinderVolume::ThinLineSegIntersect(volume, start, end, tm, out)
                                            : CylinderVolume::FatLineSegIntersect(volume, start, end, tm, out, fatness);
}

// The segment p + t D against the box of the given half extents around the origin; [t0, t1] within
// [0, 1]. An axis whose step is within 1e-6 of the largest magnitude involved is treated as parallel.
bool ClipToBox(const Vector3& p, const Vector3& D, const Vector3& half, float& t0, float& t1) {
    t0 = 0.0f;
    t1 = 1.0f;
    for (u32 i = 0; i < 3; ++i) {
        // The tolerance scales with the coordinates, so large worlds and small shapes behave
        // alike. If everything on the axis is zero it is zero too, and the <= below still avoids a
        // division by zero.
        const float tolerance = 1e-6f * math::fpu::Max(Abs(p[i]), Abs(p[i] + D[i]), half[i]);
        if (Abs(D[i]) <= tolerance) {
            if (Abs(p[i]) > half[i]) {
                return false;
            }
            continue;
        }
        // For p = -2, D = 4 and half = 1 the slab is entered at 0.25 and left at 0.75; a negative
        // D gives the two in reverse, hence the swap.
        float a = (-half[i] - p[i]) / D[i];
        float b = (half[i] - p[i]) / D[i];
        if (a > b) {
            const float swap = a;
            a = b;
            b = swap;
        }
        t0 = math::fpu::Max(t0, a);
        t1 = math::fpu::Min(t1, b);
    }
    // Strict, so touching the box at a single parameter counts as a miss.
    return t0 < t1;
}

// D spans the whole segment and is not normalised, so a fraction t in [0, 1] means the same point
// in local and world space.
struct LocalSegment {
    Matrix44Affine world;
    Vector3 s;
    Vector3 D;
};

LocalSegment ToLocal(const Volume* volume, const Vector3& start, const Vector3& end, const Matrix44Affine* tm) {
    LocalSegment local;
    local.world = volume->WorldTransform(tm);
    const Matrix44Affine toLocal = math::fpu::InverseOfMatrixWithOrthonormal3x3(local.world);
    local.s = math::fpu::TransformPoint(start, toLocal);
    local.D = math::fpu::TransformPoint(end, toLocal) - local.s;
    return local;
}

// The end plane being entered: (0, 0, 1) unless the segment moves up.
Vector3 CapNormal(const Vector3& D) { return {0.0f, 0.0f, D.z > 0.0f ? -1.0f : 1.0f}; }

}  // namespace

u32 CylinderVolume::ThinLineSegIntersect(const Volume* volume, const Vector3& start, const Vector3& end,
                                         const Matrix44Affine* tm, VolumeLineSegIntersectResult& out) {
    const LocalSegment local = ToLocal(volume, start, end, tm);
    const Vector3& s = local.s;
    const Vector3& D = local.D;
    const float h = volume->cylinderData.hh;
    const float l = volume->cylinderData.innerRadius;
    const float ez = s.z + D.z;
    // Both ends beyond the same end plane. Once this is passed, a start above h or below -h
    // implies that D.z is non-zero and heads back, which the division for the cap relies on.
    if ((s.z > h && ez > h) || (s.z < -h && ez < -h)) {
        return 0;
    }
    // Starting outside the radius and moving away from the axis, the distance can only grow.
    if (s.x * s.x + s.y * s.y > l * l && D.x * -s.x + D.y * -s.y < 0.0f) {
        return 0;
    }
    if (s.z > h || s.z < -h) {
        const Vector3 n = CapNormal(D);
        // With h = 2, s.z = 5 and D.z = -6 this is (2 - 5) / -6 = 0.5; the mirrored segment from
        // below gives the same because n flips.
        const float t = (h - Dot(n, s)) / Dot(n, D);
        const Vector3 q = s + D * t;
        if (q.x * q.x + q.y * q.y < l * l) {
            detail::SetLocalHit(out, local.world, q, n, t, 0.0f);
            return 1;
        }
    }
    Fraction side;
    if (kvcCylinderLineSegIntersect(side, s, D, {}, {0.0f, 0.0f, 1.0f}, 1.0f, l, 0, 0) != 1) {
        return 0;
    }
    const float t = detail::FractionValue(side);
    const Vector3 q = s + D * t;
    // The side hit counts only strictly between the end planes. Written as a negation, the test
    // also turns away a NaN.
    if (!(-h < q.z && q.z < h)) {
        return 0;
    }
    detail::SetLocalHit(out, local.world, q, detail::NormalizeOrKeep({q.x, q.y, 0.0f}), t, 0.0f);
    return 1;
}

u32 CylinderVolume::FatLineSegIntersect(const Volume* volume, const Vector3& start, const Vector3& end,
                                        const Matrix44Affine* tm, VolumeLineSegIntersectResult& out, float fatness) {
    const LocalSegment local = ToLocal(volume, start, end, tm);
    const Vector3& s = local.s;
    const Vector3& D = local.D;
    const float h = volume->cylinderData.hh;
    const float l = volume->cylinderData.innerRadius;
    const float F = volume->radius + fatness;
    // The fattened solid has a side of radius l + F between -h and h, flat caps of radius l at
    // +-(h + F), and a quarter torus of tube radius F joining them.
    const float top = h + F;
    const float ez = s.z + D.z;
    if ((s.z > top && ez > top) || (s.z < -top && ez < -top)) {
        return 0;
    }
    if (s.x * s.x + s.y * s.y > (l + F) * (l + F) && D.x * -s.x + D.y * -s.y < 0.0f) {
        return 0;
    }
    // Rims (by the sign of their centre's z) whose torus the segment may meet.
    float rims[2];
    u32 numRims = 0;
    if (s.z > top || s.z < -top) {
        const Vector3 n = CapNormal(D);
        const float t = (top - Dot(n, s)) / Dot(n, D);
        const Vector3 q = s + D * t;
        const float radialSquared = q.x * q.x + q.y * q.y;
        // The slack of 0.001 on the squared radius lets crossings right at the cap's border count
        // as flat instead of going to the torus solve.
        if (radialSquared < 1.001f * l * l) {
            detail::SetLocalHit(out, local.world, q, n, t, fatness);
            return 1;
        }
        // Between l and l + F the segment passes over the rounded rim, so the torus decides.
        // Further out it can only come in through the side.
        if (radialSquared < (F + l) * (F + l)) {
            rims[numRims++] = n.z;
        }
    }
    bool hit = false;
    float hitT = 0.0f;
    Vector3 hitNormal;
    Fraction side;
    if (kvcCylinderLineSegIntersect(side, s, D, {}, {0.0f, 0.0f, 1.0f}, 1.0f, F + l, 0, 0) == 1) {
        const float t = detail::FractionValue(side);
        const Vector3 q = s + D * t;
        if (-h < q.z && q.z < h) {
            hit = true;
            hitT = t;
            hitNormal = detail::NormalizeOrKeep({q.x, q.y, 0.0f});
        } else if (-top < q.z && q.z < top) {
            const float rim = q.z > 0.0f ? 1.0f : -1.0f;
            // Skips a rim the cap test already stored. Each of the two tests adds at most one
            // entry, so the array of two cannot overflow.
            if (numRims == 0 || rims[0] != rim) {
                rims[numRims++] = rim;
            }
        }
    }
    // The torus reaches l + F across and F along the axis; half as much again leaves room around
    // it. Solving only the clipped piece keeps the solver's input close to the torus in size.
    const Vector3 clipHalf = Vector3{l + F, l + F, F} * 1.5f;
    for (u32 i = 0; i < numRims; ++i) {
        const Vector3 centre{0.0f, 0.0f, rims[i] * h};
        float t0, t1, u;
        if (!ClipToBox(s - centre, D, clipHalf, t0, t1) ||
            !kvcTorusLineSegIntersect(u, s + D * t0 - centre, D * (t1 - t0), l, F)) {
            continue;
        }
        // Maps the fraction of the clipped piece back to the whole segment: t0 = 0.2, t1 = 0.6 and
        // u = 0.5 give 0.4. Only an earlier hit than the one held replaces it.
        const float t = t0 + u * (t1 - t0);
        if (hit && !(t < hitT)) {
            continue;
        }
        const Vector3 q = s + D * t;
        const float radial = math::fpu::detail::Sqrt(q.x * q.x + q.y * q.y);
        // The normal points from the nearest point of the rim circle to the hit. With l = 2 and F
        // = 0.5, a hit at (2.3, 0, h + 0.4) gives (0.3, 0, 0.4), normalised to (0.6, 0, 0.8). On
        // the axis no rim point is nearest, so the centre stands in.
        const Vector3 rimPoint = radial > 0.0f ? Vector3{q.x * l / radial, q.y * l / radial, centre.z} : centre;
        hit = true;
        hitT = t;
        hitNormal = detail::NormalizeOrKeep(q - rimPoint);
    }
    if (!hit) {
        return 0;
    }
    detail::SetLocalHit(out, local.world, s + D * hitT, hitNormal, hitT, fatness);
    return 1;
}

CylinderVolume* CylinderVolume::Initialize(const Resource& resource, float r, float halfHeight, float fatness) {
    // The object is built in place, so this memory must be large and aligned enough for a
    // CylinderVolume and must outlive it. Null memory gives a null result.
    void* memory = resource.m_baseResources[0];
    return memory != nullptr ? new (memory) CylinderVolume(r, halfHeight, fatness) : nullptr;
}

// constinit fixes the table at compile time, so it is usable during other static initialisation.
// The entries are positional and must follow the order of Volume::VTable.
constinit const Volume::VTable globalCylinderVTable = {
    VOLUMETYPECYLINDER, CylinderGetBBox, CylinderGetBBoxDiag, detail::VolumeGetIntervalUnused, CylinderGetMaximumFeature,
    CylinderCreateGPInstance, CylinderLineSegIntersect, detail::VolumeReleaseNothing, "CylinderVolume", 0, nullptr, nullptr};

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
    // dir has to be a unit vector for these limits: 0.9998 is about 1.15 degrees off the axis, and
    // 0.02 below is about 1.15 degrees off the plane across it.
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
    // The disc branch has already taken directions near the axis, so for a unit dir the root here
    // is at least about 0.02 and the division is sound.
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
    // The same extent as the bounding box uses, along one unit direction and without fatness: a =
    // 0.6, hh = 2 and radius 1 give 1.2 + 0.8 = 2.
    const float e = Abs(a) * instance.mDimensions.x + instance.mDimensions.y * Sqrt(Abs(1.0f - a * a));
    out.min = c - e;
    out.max = c + e;
    return 1;
}

}  // namespace detail

}  // namespace kv::collision
