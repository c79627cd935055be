/*
 * Finds where the segment start + t * D, t from 0 to 1, meets a sphere, an endless cylinder or a
 * torus. The sphere and cylinder tests solve a quadratic and give t as a numerator and
 * denominator, leaving the division to the caller; fraction is written only when they return 1.
 * The torus test builds a quartic and passes it to SolveQuarticRoots, which looks for a single
 * root.
 */
#include "kv/collision/LineSegIntersect.h"

#include <cfloat>

namespace kv::collision {

using math::fpu::Abs;
using math::fpu::Cross;
using math::fpu::Dot;
using math::fpu::MagnitudeSquared;
using math::fpu::detail::Sqrt;

s32 kvcSphereLineSegIntersect(Fraction& fraction, const Vector3& start, const Vector3& D, const Vector3& centre,
                              float radius) {
    const Vector3 M = centre - start;
    const float radiusSquared = radius * radius;
    if (MagnitudeSquared(M) < radiusSquared) {
        fraction = {0.0f, 1.0f};
        return 1;
    }
    const float b = Dot(M, D);
    // The centre is not ahead of a start outside the sphere, so no hit can follow. A zero-length D
    // also ends here, which keeps a above zero below.
    if (b <= 0.0f) {
        return -1;
    }
    const float a = Dot(D, D);
    const float disc = a * radiusSquared - MagnitudeSquared(Cross(M, D));
    if (disc < 0.0f) {
        return 0;
    }
    // The entry (b - sqrt(disc)) / a is past the end when b - a exceeds sqrt(disc); comparing
    // squares avoids the root. From the origin with D = (10, 0, 0), centre (5, 0, 0) and radius 1,
    // b is 50, a 100 and disc 100, giving 40 / 100.
    if (b - a > 0.0f && (b - a) * (b - a) > disc) {
        return 0;
    }
    fraction = {b - Sqrt(disc), a};
    return 1;
}

s32 kvcCylinderLineSegIntersect(Fraction& fraction, const Vector3& start, const Vector3& D, const Vector3& axisPoint,
                                const Vector3& axis, float axisLengthSquared, float radius, u32 findExit,
                                u32 ignoreInside) {
    // The axis need not be unit length: aSquared is the squared distance to the axis times
    // axisLengthSquared, so k scales the squared radius alike.
    const Vector3 A = Cross(axisPoint - start, axis);
    const float k = axisLengthSquared * radius * radius;
    const float aSquared = MagnitudeSquared(A);
    // This comes before the findExit choice, so a caller wanting the exit from inside must set
    // ignoreInside.
    if (aSquared < k && ignoreInside == 0) {
        fraction = {0.0f, 1.0f};
        return 1;
    }
    const Vector3 B = Cross(D, axis);
    const float b = Dot(A, B);
    if (findExit == 0 && b <= 0.0f) {
        return -1;
    }
    const float a = MagnitudeSquared(B);
    const float disc = b * b - a * aSquared + a * k;
    if (disc < 0.0f) {
        return 0;
    }
    const float g = b - a;
    if (findExit == 0) {
        if (g >= 0.0f && g * g >= disc) {
            return 0;
        }
        fraction = {b - Sqrt(disc), a};
    } else {
        // The exit must lie before the end: b + sqrt(disc) < a. A segment parallel to the axis has
        // g = 0 and is rejected, so a is not zero below.
        if (g >= 0.0f || g * g <= disc) {
            return 0;
        }
        fraction = {b + Sqrt(disc), a};
    }
    return 1;
}

bool kvcTorusLineSegIntersect(float& u, const Vector3& p, const Vector3& d, float R, float r) {
    const float pp = Dot(p, p);
    const float pd = Dot(p, d);
    const float dd = Dot(d, d);
    const float R2 = R * R;
    const float K = pp - R2 - r * r;
    // Coefficients in rising powers of u, for a torus centred at the origin around the z axis with
    // ring radius R and tube radius r.
    const float c[5] = {K * K + 4.0f * R2 * (p.z * p.z - r * r), 4.0f * pd * K + 8.0f * R2 * d.z * p.z,
                        2.0f * dd * K + 4.0f * pd * pd + 4.0f * R2 * d.z * d.z, 4.0f * dd * pd, dd * dd};
    u = 0.0f;
    return SolveQuarticRoots(c, u);
}

// Newton's method from the incoming x, so the starting value decides which root is found. x is
// overwritten even when the result is false.
bool SolveQuarticRoots(const float c[5], float& x) {
    const auto f = [c](float v) { return c[0] + v * (c[1] + v * (c[2] + v * (c[3] + v * c[4]))); };
    float value = FLT_MAX;
    for (s32 i = 0; i < 50 && Abs(value) > 1e-6f; ++i) {
        const float slope = c[1] + x * (2.0f * c[2] + x * (3.0f * c[3] + x * 4.0f * c[4]));
        if (slope == 0.0f) {
            return false;
        }
        // Steps shrink from full length to 1/50 to damp oscillation; at i = 25 the factor is 0.5.
        x -= (static_cast<float>(50 - i) / 50.0f) * f(x) / slope;
        value = f(x);
    }
    return Abs(value) < 0.001f && x >= 0.0f && x <= 1.0f;
}

}  // namespace kv::collision
