/*
 * Implements a box with rounded edges: its bounds, its hit by a line segment, and the features and
 * intervals that convex contact tests need. The volume functions are reached through
 * globalBoxVTable. BoxCreateGPInstance copies the world axes and half extents into a GPInstance,
 * and the GPBox functions work from that copy alone, without the volume. The segment test instead
 * works in the box's local frame, walking from region to region around the core until it hits a
 * surface or can no longer reach one.
 */
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "PrimitiveMethods.h"
#include "kv/collision/PrimitiveVolumes.h"

namespace kv::collision {

using math::fpu::Abs;
using math::fpu::Dot;

namespace {

Vector3 HalfExtentsOf(const Volume& volume) { return {volume.boxData.hx, volume.boxData.hy, volume.boxData.hz}; }

// |right| hx + |up| hy + |at| hz + radius per world axis.
Vector3 BoxHalfExtents(const Volume& volume, const Matrix44Affine& world) {
    // Each box axis adds its absolute world components times its half extent. With half extents
    // (1, 2, 3) and a quarter turn about z, x receives 2, y 1 and z 3.
    Vector3 half = Abs(world.xAxis) * volume.boxData.hx + Abs(world.yAxis) * volume.boxData.hy +
                   Abs(world.zAxis) * volume.boxData.hz;
    // The rounding is a sphere swept over the core, so it reaches equally far along every world
    // axis whatever the rotation.
    half += volume.radius;
    return half;
}

u32 BoxGetBBox(const Volume* volume, const Matrix44Affine* tm, u32, AABBox& out) {
    const Matrix44Affine world = volume->WorldTransform(tm);
    return detail::CentredBox(world.wAxis, BoxHalfExtents(*volume, world), out);
}

Vector3 BoxGetBBoxDiag(const Volume* volume) { return BoxHalfExtents(*volume, volume->transform) * 2.0f; }

// Ignores the direction and gives the centre as a point, in the frame of the volume's own
// transform. The choice between face, edge and corner is made by GPBoxGetMaximumFeature on an
// instance.
u32 BoxGetMaximumFeature(const Volume* volume, u32, const Vector3&, Feature& out) {
    detail::PointFeature(out, volume->transform.wAxis);
    return 1;
}

u32 BoxCreateGPInstance(const Volume* volume, GPInstance& out, const Matrix44Affine* tm) {
    detail::BoxGPInstanceAt(*volume, volume->WorldTransform(tm), out);
    return 1;
}

// A quotient num/den passes 2^128, the end of the float range, once den falls below num times this
// value, so the tests against it come before any division.
constexpr float kTinyDenominator = 2.9387359e-39f;  // 2^-128

Vector3 Unit(u32 axis, float sign) {
    Vector3 v{};
    v[axis] = sign;
    return v;
}

// A plane crossing num/den judged as the face plane is: reached within the segment when num < den, and
// never when den is too small to approach it.
bool Reaches(const Fraction& f) { return !(f.den < kTinyDenominator || f.den < kTinyDenominator * f.num) && f.num < f.den; }

// Keeps the earliest candidate; a later one replaces the best unless the best is strictly earlier.
struct Earliest {
    void Offer(const Fraction& f, s32 what) {
        if (which < 0 || !FracLT(best, f)) {
            best = f;
            which = what;
        }
    }
    Fraction best{0.0f, 1.0f};
    s32 which = -1;
};

// The rounded box as regions around the core: inside, face (one axis outside), edge (two), corner
// (three). The walk tests the region's shape (plane, cylinder, sphere of radius R) and moves on to the
// next region when the segment leaves this one first. At most six steps.
u32 BoxLineSegIntersect(const Volume* volume, const Vector3& start, const Vector3& end, const Matrix44Affine* tm,
                        VolumeLineSegIntersectResult& out, float fatness) {
    const Matrix44Affine world = volume->WorldTransform(tm);
    const Matrix44Affine toLocal = math::fpu::InverseOfMatrixWithOrthonormal3x3(world);
    const Vector3 h = HalfExtentsOf(*volume);
    // Fattening the segment is the same as growing the box's rounding, so one radius serves for
    // both.
    const float R = volume->radius + fatness;
    detail::SegmentWalk walk{math::fpu::TransformPoint(start, toLocal), {}, math::fpu::TransformPoint(end, toLocal), 0.0f};
    walk.D = walk.end - walk.P;
    out.v = volume;

    float code[3];
    u32 faceAxis = 0;
    float faceSide = -1.0f;
    float faceValue = 0.0f;
    for (u32 i = 0; i < 3; ++i) {
        // -1 and 1 mean outside on that side, 0 means within; a point exactly on a face plane
        // counts as within.
        code[i] = walk.P[i] < -h[i] ? -1.0f : (walk.P[i] > h[i] ? 1.0f : 0.0f);
        const float below = -h[i] - walk.P[i];
        const float above = walk.P[i] - h[i];
        // Tracks the largest signed distance to a face plane, which for a start inside the core is
        // the nearest face. With h = 1 on every axis and P = (0.5, 0, 0) the best is -0.5, on the
        // +x face. Ties keep the earlier choice.
        if (i == 0 || below > faceValue) {
            faceAxis = i;
            faceSide = -1.0f;
            faceValue = below;
        }
        if (above > faceValue) {
            faceAxis = i;
            faceSide = 1.0f;
            faceValue = above;
        }
    }
    const auto inside = [&code] { return (code[0] == 0.0f) + (code[1] == 0.0f) + (code[2] == 0.0f); };
    const auto sign = [](float v) { return v > 0.0f ? 1.0f : -1.0f; };

    // Along a straight segment an axis's code moves one way only, from -1 through 0 to 1 or back,
    // so a region once left is not entered again.
    for (u32 step = 0; step < 6; ++step) {
        const u32 n = inside();
        Vector3 normal;
        // Only the first step can come here, since no later region change clears the last outside
        // axis. The hit is the start point itself, with the nearest face's normal.
        if (n == 3) {
            normal = Unit(faceAxis, faceSide);
        } else if (n == 2) {
            const u32 k = code[0] != 0.0f ? 0 : (code[1] != 0.0f ? 1 : 2);
            const float c = code[k];
            // Distance to the rounded face plane over the speed of approach. With h = 1, R = 0.5,
            // P = 3 and D = -6 on this axis it is 1.5 / 6, a quarter of the way along D.
            const Fraction face{c * walk.P[k] - (h[k] + R), -c * walk.D[k]};
            // Already within R of the face, so the hit is where the walk stands.
            if (face.num <= 0.0f) {
                normal = Unit(k, c);
            } else {
                // The whole rounded box lies behind this plane, so a segment that moves away from
                // it or runs parallel to it misses in every region.
                if (face.den < kTinyDenominator || face.den < kTinyDenominator * face.num) {
                    return 0;
                }
                Earliest earliest;
                if (face.num < face.den) {
                    // Offered first, so an exit at the same fraction replaces it and the
                    // neighbouring edge region decides. The value 3 marks the face; 0 to 2 name
                    // the axis left.
                    earliest.Offer(face, 3);
                }
                for (u32 j = (k + 1) % 3; j != k; j = (j + 1) % 3) {
                    if (walk.D[j] == 0.0f) {
                        continue;
                    }
                    const float d = sign(walk.D[j]);
                    // Distance to the side of the slab the segment heads for, over its speed: h =
                    // 1, P = 0.5 and D = -3 give 1.5 / 3, so the slab is left halfway.
                    const Fraction leave{h[j] - d * walk.P[j], d * walk.D[j]};
                    if (Reaches(leave)) {
                        earliest.Offer(leave, static_cast<s32>(j));
                    }
                }
                // The segment ends before it reaches the face or leaves the region.
                if (earliest.which < 0) {
                    return 0;
                }
                if (earliest.which != 3) {
                    const float newCode = sign(walk.D[earliest.which]);
                    walk.Advance(detail::FractionValue(earliest.best));
                    code[earliest.which] = newCode;
                    continue;
                }
                walk.Advance(detail::FractionValue(earliest.best));
                normal = Unit(k, c);
            }
        } else if (n == 1) {
            // k is the one axis still within its slab, so the edge runs along it. The point called
            // corner is the middle of that edge, with a zero k component.
            const u32 k = code[0] == 0.0f ? 0 : (code[1] == 0.0f ? 1 : 2);
            Vector3 corner{};
            for (u32 i = 0; i < 3; ++i) {
                if (i != k) {
                    corner[i] = code[i] * h[i];
                }
            }
            Fraction side;
            // Without a radius there is no cylinder to hit. The test on R also keeps the division
            // by R below from running with zero.
            const bool sideHit =
                R > 0.0f && kvcCylinderLineSegIntersect(side, walk.P, walk.D, corner, Unit(k, 1.0f), 1.0f, R, 0, 0) == 1;
            Vector3 offset = walk.P - corner;
            offset[k] = 0.0f;
            // A zero fraction is a hit where the walk stands. The offset can be shorter than R
            // there, so it is normalized rather than divided by R.
            if (sideHit && side.num == 0.0f) {
                normal = detail::NormalizeOrKeep(offset);
            } else {
                Earliest earliest;
                // Below the smallest normal float the segment counts as running square to the edge
                // and cannot leave past its ends.
                if (Abs(walk.D[k]) >= 1.1754944e-38f) {
                    const float d = sign(walk.D[k]);
                    const Fraction leave{h[k] - d * walk.P[k], d * walk.D[k]};
                    if (Reaches(leave)) {
                        earliest.Offer(leave, static_cast<s32>(k));
                    }
                }
                for (u32 i = 0; i < 3; ++i) {
                    // Only an axis along which the segment heads back towards the core can be
                    // entered. With code -1, h = 1, P = -3 and D = 4 the fraction is 2 / 4.
                    if (i != k && code[i] * walk.D[i] < 0.0f) {
                        const Fraction enter{code[i] * walk.P[i] - h[i], -code[i] * walk.D[i]};
                        if (Reaches(enter)) {
                            earliest.Offer(enter, static_cast<s32>(i));
                        }
                    }
                }
                // A region change has to come strictly before the cylinder hit; on a tie the hit
                // counts.
                if (earliest.which >= 0 && (!sideHit || FracLT(earliest.best, side))) {
                    const u32 axis = static_cast<u32>(earliest.which);
                    // Running past the edge's end puts k outside too and leads to a corner.
                    // Entering another axis's slab clears that axis and leads to a face.
                    const float newCode = axis == k ? sign(walk.D[k]) : 0.0f;
                    walk.Advance(detail::FractionValue(earliest.best));
                    code[axis] = newCode;
                    continue;
                }
                if (!sideHit) {
                    return 0;
                }
                walk.Advance(detail::FractionValue(side));
                offset = walk.P - corner;
                offset[k] = 0.0f;
                // After the advance the point lies on the cylinder, so the offset has length R and
                // the division makes it a unit vector.
                normal = offset / R;
            }
        } else {
            // All three axes are outside, so the nearest core point is a corner and the surface is
            // a sphere of radius R around it.
            const Vector3 corner{code[0] * h.x, code[1] * h.y, code[2] * h.z};
            Fraction ball;
            const bool ballHit = kvcSphereLineSegIntersect(ball, walk.P, walk.D, corner, R) == 1;
            if (ballHit && ball.num == 0.0f) {
                normal = detail::NormalizeOrKeep(walk.P - corner);
            } else {
                Earliest earliest;
                for (u32 j = 0; j < 3; ++j) {
                    if (code[j] * walk.D[j] < 0.0f) {
                        const Fraction enter{code[j] * walk.P[j] - h[j], -code[j] * walk.D[j]};
                        if (Reaches(enter)) {
                            earliest.Offer(enter, static_cast<s32>(j));
                        }
                    }
                }
                if (earliest.which >= 0 && (!ballHit || FracLT(earliest.best, ball))) {
                    walk.Advance(detail::FractionValue(earliest.best));
                    // Entering one slab leaves two axes outside, so the next step tests an edge.
                    code[earliest.which] = 0.0f;
                    continue;
                }
                if (!ballHit) {
                    return 0;
                }
                walk.Advance(detail::FractionValue(ball));
                normal = (walk.P - corner) / R;
            }
        }
        detail::SetLocalHit(out, world, walk.P, normal, walk.lineParam, fatness);
        // Records the region that was hit: (1, 0, 0) is the +x face, (1, 0, -1) an edge, and all
        // zeros a start inside the core.
        out.volParam = {code[0], code[1], code[2]};
        return 1;
    }
    return 0;
}

}  // namespace

BoxVolume* BoxVolume::Initialize(const Resource& resource, const Vector3& halfExtents, float fatness) {
    void* memory = resource.m_baseResources[0];
    return memory != nullptr ? new (memory) BoxVolume(halfExtents, fatness) : nullptr;
}

constinit const Volume::VTable globalBoxVTable = {
    VOLUMETYPEBOX, BoxGetBBox, BoxGetBBoxDiag, detail::VolumeGetIntervalUnused, BoxGetMaximumFeature,
    BoxCreateGPInstance, BoxLineSegIntersect, detail::VolumeReleaseNothing, "BoxVolume", 0, nullptr, nullptr};

namespace detail {

void BoxGPInstanceAt(const Volume& volume, const Matrix44Affine& world, GPInstance& out) {
    FillGPInstance(volume, world, GPInstance::BOX, 3, 3, out);
    // The three axes serve as face normals and as edge directions, because a box's edges run
    // parallel to its normals. The dimensions are the core's half extents, without the radius.
    for (u32 i = 0; i < 3; ++i) {
        out.mFaceNormals[i] = world[i];
        out.mEdgeDirections[i] = world[i];
    }
    out.mDimensions = HalfExtentsOf(volume);
}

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
        // The limit assumes a unit direction, for which 0.2 means more than about 78 degrees from
        // the axis. All three dots cannot then fall below it, as their squares must sum to 1.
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
        // The four edges along k differ only in their midpoints, so comparing those along dir is
        // enough. On a tie the first one stays.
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
        // Each bit of c picks the negative side of one axis: c = 5 is the corner at -x, +y, -z.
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

// Gives each direction the interval GPBoxGetInterval would. The vector path keeps that method's
// order of additions, because another order could round differently.
u32 GPBoxGetIntervals(const GPInstance& instance, const Vector3* dirs, u32 count, Interval* out) {
#if defined(__SSE2__)
    // The three face-normal dots and the centre's dot of one direction at once, in four lanes (normal 0,
    // 1, 2, centre), each summed as Dot sums; then the extents in the single method's order.
    const Vector3* n = instance.mFaceNormals;
    const Vector3& p = instance.mPos;
    const __m128 xs = _mm_setr_ps(n[0].x, n[1].x, n[2].x, p.x);
    const __m128 ys = _mm_setr_ps(n[0].y, n[1].y, n[2].y, p.y);
    const __m128 zs = _mm_setr_ps(n[0].z, n[1].z, n[2].z, p.z);
    const __m128 half = _mm_setr_ps(instance.mDimensions.x, instance.mDimensions.y, instance.mDimensions.z, 0.0f);
    // Clears the sign bit in the three normal lanes and zeroes the fourth, so the centre's dot
    // does not enter the extents.
    const __m128 magnitude = _mm_castsi128_ps(_mm_setr_epi32(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0));
    for (u32 i = 0; i < count; ++i) {
        const __m128 dots = _mm_add_ps(_mm_add_ps(_mm_mul_ps(xs, _mm_set1_ps(dirs[i].x)), _mm_mul_ps(ys, _mm_set1_ps(dirs[i].y))),
                                       _mm_mul_ps(zs, _mm_set1_ps(dirs[i].z)));
        alignas(16) float lane[4];
        _mm_store_ps(lane, _mm_mul_ps(_mm_and_ps(dots, magnitude), half));
        const float c = _mm_cvtss_f32(_mm_shuffle_ps(dots, dots, _MM_SHUFFLE(3, 3, 3, 3)));
        const float e = ((0.0f + lane[0]) + lane[1]) + lane[2];
        out[i].min = c - e;
        out[i].max = c + e;
    }
#else
    for (u32 i = 0; i < count; ++i) {
        GPBoxGetInterval(instance, dirs[i], out[i]);
    }
#endif
    return 1;
}

// Projects the centre and adds each half extent scaled by how far its axis leans along dir. For an
// unrotated box at the origin with half extents (1, 2, 3), dir (0.6, 0.8, 0) gives 0.6 + 1.6, so
// -2.2 to 2.2. The radius is not included, and a dir that is not of unit length scales the
// interval.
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
