/*
 * Converts quaternions to and from rotation matrices, rotates vectors, and builds and blends
 * rotations using the qtrig approximations. ToMatrix and FromMatrix share one sign convention, so
 * a change to either must be mirrored in the other. Apply expects a unit quaternion, which Build
 * arranges but Slerp does not.
 */
#include "Maths/cQuat.h"

#include <bit>

void cQuat::ToMatrix(cMatrix& m) const {
    m.xa = cVector(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y), 0.0f);
    m.ya = cVector(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x), 0.0f);
    m.za = cVector(2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f);
    m.wa = cVector(0.0f, 0.0f, 0.0f, 1.0f);
}

void cQuat::FromMatrix(const cMatrix& m) {
    const float m00 = m.xa.x, m01 = m.xa.y, m02 = m.xa.z;
    const float m10 = m.ya.x, m11 = m.ya.y, m12 = m.ya.z;
    const float m20 = m.za.x, m21 = m.za.y, m22 = m.za.z;
    const float tx = 1.0f + m00 - m11 - m22;
    const float ty = 1.0f - m00 + m11 - m22;
    const float tz = 1.0f - m00 - m11 + m22;
    const float tw = 1.0f + m00 + m11 + m22;
    // The four traces sum to 4, so the largest is at least 1 and s is never 0.
    float t = tx;
    if (ty > t) {
        t = ty;
    }
    if (tz > t) {
        t = tz;
    }
    if (tw > t) {
        t = tw;
    }
    const float s = qsqrtf(4.0f * t);
    const float k = 1.0f / s;
    // Exact equality works because t is a copy of one of the four; ties favour w. Here tw = 4ww,
    // so s = 4|w|, and m21 - m12 = 4wx, which k reduces to x up to a common sign. The identity
    // gives tw = 4, s = 4, w = 1.
    if (tw == t) {
        x = (m21 - m12) * k;
        y = (m02 - m20) * k;
        z = (m10 - m01) * k;
        w = 0.25f * s;
    } else if (tx == t) {
        x = 0.25f * s;
        y = (m01 + m10) * k;
        z = (m20 + m02) * k;
        w = (m21 - m12) * k;
    } else if (ty == t) {
        x = (m10 + m01) * k;
        y = 0.25f * s;
        z = (m21 + m12) * k;
        w = (m02 - m20) * k;
    } else {
        x = (m20 + m02) * k;
        y = (m21 + m12) * k;
        z = 0.25f * s;
        w = (m10 - m01) * k;
    }
}

cVector cQuat::Apply(const cVector& v) const {
    const cVector q(x, y, z);
    const cVector t = v * w + q * v;
    const float d = q % v;
    // Between vectors * is the cross product, so operand order matters: subtracting t * q adds q
    // cross t.
    return q * d + t * w - t * q;
}

void cQuat::Build(const cVector& axis, float angle) {
    const float h = 0.5f * angle;
    w = qcosf(h);
    const float s = qsinf(h);
    const float len = axis.Length();
    if (len != 0.0f) {
        const float k = s / len;
        x = axis.x * k;
        y = axis.y * k;
        z = axis.z * k;
    } else {
        x = y = z = 0.0f;
    }
    // Rescales away the approximation error of qsinf and qcosf.
    const float r = qrecipsqrtf(x * x + y * y + z * z + w * w);
    x *= r;
    y *= r;
    z *= r;
    w *= r;
}

void cQuat::Slerp(cQuat a, cQuat b, float t) {
    float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    const bool flip = c < 0.0f;
    // b and -b are the same rotation, so negating one weight selects the shorter arc.
    if (flip) {
        c = -c;
    }
    float s0;
    float s1;
    // Nearly equal inputs drive sinTheta towards 0, so linear weights avoid the division.
    if (c > std::bit_cast<float>(0x3F7FFFEFu)) {
        s0 = 1.0f - t;
        s1 = t;
    } else {
        const float theta = qacosf(c);
        const float sinTheta = qsinf(theta);
        s0 = qsinf(theta * (1.0f - t)) / sinTheta;
        s1 = qsinf(theta * t) / sinTheta;
    }
    if (flip) {
        s1 = -s1;
    }
    x = s0 * a.x + s1 * b.x;
    y = s0 * a.y + s1 * b.y;
    z = s0 * a.z + s1 * b.z;
    w = s0 * a.w + s1 * b.w;
}
