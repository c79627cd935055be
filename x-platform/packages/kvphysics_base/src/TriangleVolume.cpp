/*
 * Implements the triangle volume: bounds, features, instances and segment tests. The three corners
 * live in the x, y and z axis rows of the volume's transform and the cached face normal in its
 * translation row, so placement comes only from the optional tm. Volumes are reached through
 * globalTriangleVTable, instances through the two GPTriangle functions. A segment test places the
 * corners, adds the query's fatness to the volume's radius, and runs a one-sided thin test when
 * the sum is not positive, or else a swept-sphere test that hits from either side.
 */
#include "kv/collision/TriangleVolume.h"

#include <new>

#include "PrimitiveMethods.h"

namespace kv::collision {

using math::fpu::Abs;
using math::fpu::Cross;
using math::fpu::Dot;
using math::fpu::MagnitudeSquared;
using math::fpu::Max;
using math::fpu::Min;
using math::fpu::TransformPoint;
using math::fpu::TransformVector;

namespace {

constexpr float kTinySquared = 1.1920929e-7f;  // 2^-23
constexpr float kThinDeterminant = 1e-8f;
constexpr float kThinTolerance = 1e-5f;
constexpr float kTinyDenominator = 2.938736e-39f;

// The unit vector of v and v's length; zero and 0 when the squared length is at most 2^-23.
Vector3 UnitOrZero(const Vector3& v, float& length) {
    const float lengthSquared = MagnitudeSquared(v);
    if (lengthSquared <= kTinySquared) {
        length = 0.0f;
        return {};
    }
    length = math::fpu::detail::Sqrt(lengthSquared);
    return v * (1.0f / length);
}

struct Corners {
    Vector3 v[3];
};

// Copies the corners, so the volume stays as it is. tm moves them as points, translation included;
// with a null tm they stay in the volume's own space.
Corners PlacedCorners(const Volume& volume, const Matrix44Affine* tm) {
    Corners c{{volume.transform.xAxis, volume.transform.yAxis, volume.transform.zAxis}};
    if (tm != nullptr) {
        for (Vector3& v : c.v) {
            v = TransformPoint(v, *tm);
        }
    }
    return c;
}

// The thin one-sided test; no division until a hit is accepted.
u32 ThinTest(VolumeLineSegIntersectResult& out, const Vector3& start, const Vector3& d, const Vector3& v0,
             const Vector3& v1, const Vector3& v2) {
    const Vector3 e1 = v1 - v0;
    const Vector3 e2 = v2 - v0;
    const Vector3 P = Cross(d, e2);
    const float det = Dot(e1, P);
    // det is positive only when the segment runs against the face normal, so back faces and
    // parallel segments end here, as does a NaN.
    if (!(det > kThinDeterminant)) {
        return 0;
    }
    const Vector3 s = start - v0;
    const float u = Dot(s, P);
    const Vector3 Q = Cross(s, e1);
    const float v = Dot(d, Q);
    const float t = Dot(e2, Q);
    // u, v and t are still scaled by det, so the slack is too: with det = 2, m is 2e-5 and u may
    // run from -2e-5 to 2.00002.
    const float m = kThinTolerance * det;
    // All six bounds at once (bitwise, not short-circuit): which of them a miss fails changes from
    // triangle to triangle and would be mispredicted.
    const bool outside = (u < -m) | (u > det + m) | (v < -m) | (u + v > det + m) | (t < -m) | (t > det + m);
    if (outside) {
        return 0;
    }
    const float inverse = 1.0f / det;
    out.lineParam = t * inverse;
    out.volParam = {u * inverse, v * inverse, 0.0f};
    out.position = start + d * out.lineParam;
    out.normal = TriangleFaceNormal(v0, v1, v2);
    return 1;
}

// The closest point of the triangle to p, with its barycentric weights of V1 and V2.
Vector3 ClosestOnTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c, float& wb, float& wc) {
    // Sorts p into the region of a corner, an edge or the face by its projections on ab and ac.
    // Three equal corners give d1 = d2 = 0 and leave at the first test, before any division.
    const Vector3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    wb = wc = 0.0f;
    if (d1 <= 0.0f && d2 <= 0.0f) {
        return a;
    }
    const Vector3 bp = p - b;
    const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3) {
        wb = 1.0f;
        return b;
    }
    // vc <= 0 puts p on the outer side of ab. With a = (0,0,0), b = (2,0,0), c = (0,2,0) and p =
    // (1,-1,0), d1 = 2, d3 = -2 and vc = -8, so wb = 2 / 4 = 0.5 and the point is (1,0,0).
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        wb = d1 / (d1 - d3);
        return a + ab * wb;
    }
    const Vector3 cp = p - c;
    const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6) {
        wc = 1.0f;
        return c;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        wc = d2 / (d2 - d6);
        return a + ac * wc;
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
        const float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        wb = 1.0f - w;
        wc = w;
        return b + (c - b) * w;
    }
    const float denominator = 1.0f / (va + vb + vc);
    wb = vb * denominator;
    wc = vc * denominator;
    return a + ab * wb + ac * wc;
}

// The sphere of radius r whose centre walks from walk.P along walk.D against the triangle's edges and
// vertices (the face interior has been ruled out up to here). The earliest contact wins; a walk that
// starts touching the triangle reports its start.
u32 RoundedBoundaryWalk(VolumeLineSegIntersectResult& out, const detail::SegmentWalk& walk, const Vector3* v,
                        const Vector3& faceNormal, float r) {
    float wb = 0.0f, wc = 0.0f;
    Vector3 nearest = ClosestOnTriangle(walk.P, v[0], v[1], v[2], wb, wc);
    float t = 0.0f;
    if (MagnitudeSquared(walk.P - nearest) > r * r) {
        bool found = false;
        for (u32 k = 0; k < 3; ++k) {
            Fraction f{};
            const Vector3& a = v[k];
            const Vector3 axis = v[(k + 1) % 3] - a;
            const float axisLengthSquared = MagnitudeSquared(axis);
            // Hits are compared as fractions: for a positive den, f.num < t * f.den means f is
            // earlier than t, without dividing. Only values from 0 to 1 lie on the walk.
            if (kvcSphereLineSegIntersect(f, walk.P, walk.D, a, r) == 1 && f.num >= 0.0f && f.num <= f.den &&
                (!found || f.num < t * f.den)) {
                t = detail::FractionValue(f);
                found = true;
            }
            if (axisLengthSquared > kTinySquared &&
                kvcCylinderLineSegIntersect(f, walk.P, walk.D, a, axis, axisLengthSquared, r, 0, 1) == 1 &&
                f.num >= 0.0f && f.num <= f.den && (!found || f.num < t * f.den)) {
                // A cylinder hit counts only between the edge's two ends; beyond them the corner
                // spheres form the surface. along is scaled by the axis length, so its range ends
                // at the squared length.
                const float along = Dot(walk.P + walk.D * detail::FractionValue(f) - a, axis);
                if (along >= 0.0f && along <= axisLengthSquared) {
                    t = detail::FractionValue(f);
                    found = true;
                }
            }
        }
        if (!found) {
            return 0;
        }
        nearest = ClosestOnTriangle(walk.P + walk.D * t, v[0], v[1], v[2], wb, wc);
    }
    const Vector3 centre = walk.P + walk.D * t;
    float length = 0.0f;
    const Vector3 outward = UnitOrZero(centre - nearest, length);
    // t runs over the rest of the walk and is mapped back to the whole segment: with a quarter
    // already covered and t = 0.5, lineParam is 0.25 + 0.5 * 0.75 = 0.625.
    out.lineParam = walk.lineParam + t * (1.0f - walk.lineParam);
    out.position = centre;
    out.normal = length > 0.0f ? outward : faceNormal;
    out.volParam = {wb, wc, 0.0f};
    return 1;
}

// A sphere of radius r swept from start along d; either side of the face.
u32 RoundedTest(VolumeLineSegIntersectResult& out, const Vector3& start, const Vector3& d, const Vector3* v, float r) {
    const Vector3 n = TriangleFaceNormal(v[0], v[1], v[2]);
    out.normal = n;
    const Vector3 e1 = v[1] - v[0];
    const Vector3 e2 = v[2] - v[0];
    const Vector3 s = start - v[0];
    const Vector3 P = Cross(d, e2);
    const Vector3 Q = Cross(s, e1);
    float det = Dot(e1, P);
    float g = 1.0f;
    // A negative det means the sphere moves along the normal. Flipping the signs lets the tests
    // below treat both sides alike, and n * g then faces against the movement.
    if (det < 0.0f) {
        det = -det;
        g = -1.0f;
    }
    // u and w measure the start across the planes through an edge along d; the triangle spans [0, det]
    // in each, so r times those planes' normal lengths bounds where the swept sphere can touch it.
    const float rP = r * math::fpu::Magnitude(P);
    const float rR = r * math::fpu::Magnitude(Cross(e1, d));
    const float u = g * Dot(s, P);
    const float w = g * Dot(d, Q);
    // A start more than r behind the face is moving away from it or alongside it. For the third
    // edge, rP + rR is at least r times the length of the two normals' sum, so the bound cannot
    // cut off a real contact.
    if (g * Dot(s, n) < -r || u < -rP || u > det + rP || w < -rR || w > det + rR || u + w > det + rP + rR) {
        return 0;
    }
    detail::SegmentWalk walk{start, d, start + d, 0.0f};
    const float approach = -g * Dot(d, n);
    if (det > kTinyDenominator && approach > 0.0f) {
        // The sphere's leading point reaches the face plane at t = num / approach.
        const float num = g * Dot(s, n) - r;
        // The segment ends before the plane. A start 3 above the face with r = 0.5 and approach =
        // 5 gives num = 2.5 and t = 0.5; with approach = 2 it would be a miss.
        if (num > approach) {
            return 0;
        }
        // A negative num means the sphere already cuts the plane at its start, so there is no
        // first crossing and the boundary walk begins at the start itself.
        if (num >= 0.0f) {
            const float t = num / approach;
            const Vector3 crossing = start - n * (g * r) + d * t - v[0];
            const Vector3 N = Cross(e1, e2);
            const float area = MagnitudeSquared(N);
            const float ub = Dot(Cross(crossing, e2), N);
            const float vb = Dot(Cross(e1, crossing), N);
            if (ub >= 0.0f && vb >= 0.0f && ub + vb <= area) {
                out.lineParam = t;
                out.position = start + d * t;
                out.normal = n * g;
                out.volParam = {ub / area, vb / area, 0.0f};
                return 1;
            }
            // The sphere meets the plane outside the triangle. Nothing can be touched before t, so
            // only the rest is tested against edges and corners.
            walk.Advance(t);
        }
    }
    return RoundedBoundaryWalk(out, walk, v, n * g, r);
}

u32 TriangleGetBBox(const Volume* volume, const Matrix44Affine* tm, u32, AABBox& out) {
    const Corners c = PlacedCorners(*volume, tm);
    const Vector3 grow{volume->radius, volume->radius, volume->radius};
    out = {Min(Min(c.v[0], c.v[1]), c.v[2]) - grow, Max(Max(c.v[0], c.v[1]), c.v[2]) + grow};
    return 1;
}

Vector3 TriangleGetBBoxDiag(const Volume* volume) {
    AABBox box;
    TriangleGetBBox(volume, nullptr, 0, box);
    return box.m_max - box.m_min;
}

u32 TriangleGetMaximumFeature(const Volume* volume, u32, const Vector3&, Feature& out) {
    const Corners c = PlacedCorners(*volume, nullptr);
    for (u32 k = 0; k < 3; ++k) {
        out.edges[k] = FeatureEdge(c.v[k], c.v[(k + 1) % 3]);
    }
    out.numedges = 3;
    return 1;
}

// Corner 0 travels as mPos, and corners 1 and 2 in face normal slots 1 and 2, which is why just
// one face normal is declared to FillGPInstance.
u32 TriangleCreateGPInstance(const Volume* volume, GPInstance& out, const Matrix44Affine* tm) {
    // GetNormal may clear a flag in the volume, so it has to run before FillGPInstance copies the
    // flags.
    const Vector3 normal = static_cast<const TriangleVolume*>(volume)->GetNormal();
    const Corners c = PlacedCorners(*volume, tm);
    Matrix44Affine at = math::fpu::GetMatrix44Affine_Identity();
    at.wAxis = c.v[0];
    // Resets all of out, so normals, corners and edges must be written after it.
    detail::FillGPInstance(*volume, at, GPInstance::TRIANGLE, 1, 3, out);
    out.mFaceNormals[0] = tm != nullptr ? TransformVector(normal, *tm) : normal;
    out.mFaceNormals[1] = c.v[1];
    out.mFaceNormals[2] = c.v[2];
    // The edges run 0 to 2, 2 to 1 and 1 to 0, against the corner order. A collapsed edge gets a
    // zero direction and length 0.
    const Vector3 edges[3] = {c.v[2] - c.v[0], c.v[1] - c.v[2], c.v[0] - c.v[1]};
    for (u32 k = 0; k < 3; ++k) {
        out.mEdgeDirections[k] = UnitOrZero(edges[k], out.mDimensions[k]);
    }
    static_cast<GPTriangle&>(out).SetEdgeCosines(volume->triangleData.edgeCos0, volume->triangleData.edgeCos1,
                                                 volume->triangleData.edgeCos2);
    return 1;
}

u32 TriangleVolumeLineSegIntersect(const Volume* volume, const Vector3& start, const Vector3& end,
                                   const Matrix44Affine* tm, VolumeLineSegIntersectResult& out, float fatness) {
    const Corners c = PlacedCorners(*volume, tm);
    return TriangleLineSegIntersect(out, start, end - start, c.v[0], c.v[1], c.v[2], fatness, volume->radius);
}

}  // namespace

// Returns a reference into the volume. Whoever changes a corner must set kFlagNormalNotComputed
// again, or the old normal keeps coming back.
const Vector3& TriangleVolume::GetNormal() const {
    // The cache lives in the otherwise unused translation row; computing it does not change the shape.
    TriangleVolume& self = const_cast<TriangleVolume&>(*this);
    if ((m_flags & kFlagNormalNotComputed) != 0) {
        self.transform.wAxis = TriangleFaceNormal(transform.xAxis, transform.yAxis, transform.zAxis);
        self.m_flags &= ~kFlagNormalNotComputed;
    }
    return transform.wAxis;
}

// The normal follows counter-clockwise corners: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1). A cross
// product whose squared length is at most 2^-23 is returned unscaled, so a sliver's normal is not
// of unit length.
Vector3 TriangleFaceNormal(const Vector3& v0, const Vector3& v1, const Vector3& v2) {
    Vector3 n = Cross(v1 - v0, v2 - v0);
    const float lengthSquared = MagnitudeSquared(n);
    if (lengthSquared > kTinySquared) {
        // A reciprocal root estimate refined by two Newton steps.
        float y = math::fpu::InvSqrtFast(lengthSquared);
        y = y * (1.5f - 0.5f * lengthSquared * y * y);
        y = y * (1.5f - 0.5f * lengthSquared * y * y);
        n *= y;
    }
    return n;
}

u32 TriangleLineSegIntersect(VolumeLineSegIntersectResult& out, const Vector3& start, const Vector3& delta,
                             const Vector3& v0, const Vector3& v1, const Vector3& v2, float fatness, float radius) {
    const float r = fatness + radius;
    if (r > 0.0f) {
        const Vector3 v[3] = {v0, v1, v2};
        return RoundedTest(out, start, delta, v, r);
    }
    return ThinTest(out, start, delta, v0, v1, v2);
}

u32 TriangleLineSegIntersectTwoSided(VolumeLineSegIntersectResult& out, const Vector3& start, const Vector3& delta,
                                     const Vector3& v0, const Vector3& v1, const Vector3& v2, float fatness,
                                     float radius) {
    if (TriangleLineSegIntersect(out, start, delta, v0, v1, v2, fatness, radius) != 0) {
        return 1;
    }
    // The rounded test has already covered both sides. Swapping v1 and v2 turns the face round, so
    // a hit here has the opposite normal, and volParam.x weighs v2 while volParam.y weighs v1.
    return fatness + radius > 0.0f ? 0 : ThinTest(out, start, delta, v0, v2, v1);
}

constinit const Volume::VTable globalTriangleVTable = {
    VOLUMETYPETRIANGLE, TriangleGetBBox, TriangleGetBBoxDiag, detail::VolumeGetIntervalUnused,
    TriangleGetMaximumFeature, TriangleCreateGPInstance, TriangleVolumeLineSegIntersect, detail::VolumeReleaseNothing,
    "TriangleVolume", 0, nullptr, nullptr};

namespace detail {

u32 GPTriangleGetInterval(const GPInstance& instance, const Vector3& dir, Interval& out) {
    const GPTriangle& triangle = static_cast<const GPTriangle&>(instance);
    const float a = Dot(dir, triangle.Vertex0()), b = Dot(dir, triangle.Vertex1()), c = Dot(dir, triangle.Vertex2());
    out.min = Min(Min(a, b), c);
    out.max = Max(Max(a, b), c);
    return 1;
}

// Picks a face, an edge or a corner by how dir lies to the triangle. The limits are cosines only
// for a unit dir: a face needs it within about 18 degrees of the normal's line, an edge within
// about 3 degrees of perpendicular.
u32 GPTriangleGetMaximumFeature(const GPInstance& instance, u32 index, const Vector3& dir, Feature& out) {
    const GPTriangle& triangle = static_cast<const GPTriangle&>(instance);
    const Vector3& n = triangle.mFaceNormals[0];
    const Vector3 v[3] = {triangle.Vertex0(), triangle.Vertex1(), triangle.Vertex2()};
    const float dn = Dot(dir, n);
    if (Abs(dn) > 0.95f) {
        // The face turned towards the direction; the loop runs as the feature intersection reads it.
        const Vector3 side = dn > 0.0f ? n : -n;
        featureloop::SetFaceLoop(out, v, 3, side, index);
        // 8 goes with a loop in the corner order 0, 1, 2 and 0 with a reversed one: index 1 asks
        // for counter-clockwise about side, and side is n itself only when dn is positive.
        out.region = (index == 1) == (dn > 0.0f) ? 8u : 0u;
        return 1;
    }
    u32 best = 0;
    float bestProjection = Dot(dir, v[0]);
    for (u32 k = 1; k < 3; ++k) {
        const float projection = Dot(dir, v[k]);
        if (projection > bestProjection) {
            best = k;
            bestProjection = projection;
        }
    }
    const FeatureEdge toNext(v[best], v[(best + 1) % 3]);
    const FeatureEdge toPrevious(v[best], v[(best + 2) % 3]);
    const float alongNext = Abs(Dot(toNext.dir, dir));
    const float alongPrevious = Abs(Dot(toPrevious.dir, dir));
    // Both edges start at the farthest corner. The one nearer to perpendicular wins; an exact tie
    // falls through to the corner.
    if (alongNext < 0.05f && alongNext < alongPrevious) {
        out.edges[0] = toNext;
        out.numedges = 1;
    } else if (alongPrevious < 0.05f && alongPrevious < alongNext) {
        out.edges[0] = toPrevious;
        out.numedges = 1;
    } else {
        PointFeature(out, v[best]);
        return 1;
    }
    float length = 0.0f;
    out.edges[0].pn = UnitOrZero(Cross(out.edges[0].dir, index != 0 ? dir : -dir), length);
    return 1;
}

}  // namespace detail

}  // namespace kv::collision
