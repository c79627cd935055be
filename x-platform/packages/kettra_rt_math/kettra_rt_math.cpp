/*
 * Quaternion, matrix and vector arithmetic on caller-owned float arrays, with no state kept
 * between calls. Results are built in locals or a temporary copy before the output is written,
 * which is what makes in-place calls work. The rotation routines share one convention: a
 * quaternion turned into a matrix moves row vectors the same way as the sandwich product does, and
 * the Euler extraction reads that matrix's elements. The inputs are not normalised here, so unit
 * length is up to the caller.
 */
#include "kettra_rt_math.h"

#include <cmath>

namespace {

float Sin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float Cos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }

void Copy4(const float* in, float* out) {
    const float t0 = in[0], t1 = in[1], t2 = in[2], t3 = in[3];
    out[0] = t0;
    out[1] = t1;
    out[2] = t2;
    out[3] = t3;
}

}  // namespace

// The vector part is cross(a, b) + bw * a + aw * b and the scalar part is aw * bw - dot(a, b).
// Order matters: used as a rotation, a*b applies b first and then a.
void Quat_Multiply(const float* a, const float* b, float* out) {
    const float x = a[1] * b[2] - a[2] * b[1] + b[3] * a[0] + a[3] * b[0];
    const float y = a[2] * b[0] - a[0] * b[2] + b[3] * a[1] + a[3] * b[1];
    const float z = a[0] * b[1] - a[1] * b[0] + b[3] * a[2] + a[3] * b[2];
    const float w = a[3] * b[3] - (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

void Quat_Invert(const float* q, float* out) {
    const float n = q[1] * q[1] + q[0] * q[0] + q[2] * q[2] + q[3] * q[3];
    // Also taken when the components are so small that their squares underflow to zero, such as
    // 1e-30.
    if (n == 0.0f) {
        // No inverse exists; zero keeps infinities out of the blended poses.
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    const float x = -q[0] / n, y = -q[1] / n, z = -q[2] / n, w = q[3] / n;
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

void Quat_Slerp(float t, const float* a, const float* b, float* out) {
    float bb[4] = {b[0], b[1], b[2], b[3]};
    float d = a[0] * bb[0] + a[1] * bb[1] + a[2] * bb[2] + a[3] * bb[3];
    // q and -q are the same rotation, so a negative dot product means b's negation lies nearer to
    // a. The flip is made on the copy, leaving the caller's b alone, and d changes sign with it so
    // that theta matches.
    if (d < 0.0f) {
        for (float& e : bb) {
            e = -e;
        }
        d = -d;
    }
    float s0;
    float s1;
    // With d at 0.99 or more, sin(theta) gets close to zero and 1 / sin(theta) would magnify
    // rounding. This test also keeps a d rounded just above 1 away from acos, which would return
    // NaN. For identity to a quarter turn, d is about 0.707, theta 0.785, and at t = 0.5 both
    // weights are about 0.541.
    if (1.0f - d > 0.01f) {
        const float theta = static_cast<float>(std::acos(static_cast<double>(d)));
        const float k = 1.0f / Sin(theta);
        s0 = Sin((1.0f - t) * theta) * k;
        s1 = Sin(t * theta) * k;
    } else {
        s0 = 1.0f - t;
        s1 = t;
    }
    float r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = s0 * a[i] + s1 * bb[i];
    }
    Copy4(r, out);
}

// Uses the conjugate and not the inverse, so a non-unit q also scales by its squared length: q =
// (0, 0, 0, 2) returns 4 * v.
void Quat_RotateVector4(const float* q, const float* v, float* out) {
    const float conj[4] = {-q[0], -q[1], -q[2], q[3]};
    float t[4];
    Quat_Multiply(q, v, t);
    Quat_Multiply(t, conj, out);
}

// Row i is the image of axis i, so a quarter turn about z gives row 0 = (0, 1, 0). The formula
// holds for unit q only.
void Quat_ToMatrix34(const float* q, float (*m)[4]) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    m[0][1] = 2.0f * (x * y + z * w);
    m[0][2] = 2.0f * (x * z - y * w);
    m[0][3] = 0.0f;
    m[1][0] = 2.0f * (x * y - z * w);
    m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    m[1][2] = 2.0f * (y * z + x * w);
    m[1][3] = 0.0f;
    m[2][0] = 2.0f * (x * z + y * w);
    m[2][1] = 2.0f * (y * z - x * w);
    m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    m[2][3] = 0.0f;
}

// a0 turns about y, a1 about x and a2 about z, in radians; the halves are what a quaternion
// stores. Rotating a vector applies x, then y, then z.
void Quat_BuildFromEulerAnglesPYR(float a0, float a1, float a2, float* out) {
    const float sa = Sin(0.5f * a0), ca = Cos(0.5f * a0);
    const float sb = Sin(0.5f * a1), cb = Cos(0.5f * a1);
    const float sc = Sin(0.5f * a2), cc = Cos(0.5f * a2);
    out[0] = sb * ca * cc - sa * cb * sc;
    out[1] = sa * cb * cc + ca * sb * sc;
    out[2] = ca * cb * sc - sa * sb * cc;
    out[3] = ca * cb * cc + sa * sb * sc;
}

// Same angles and axes as the PYR builder, but applied z, then x, then y, which changes signs in
// the cross terms. For a0 = 0 and a1 = a2 = 90 degrees this gives (0.5, -0.5, 0.5, 0.5), where PYR
// gives (0.5, 0.5, 0.5, 0.5).
void Quat_BuildFromEulerAnglesRPY(float a0, float a1, float a2, float* out) {
    const float sa = Sin(0.5f * a0), ca = Cos(0.5f * a0);
    const float sb = Sin(0.5f * a1), cb = Cos(0.5f * a1);
    const float sc = Sin(0.5f * a2), cc = Cos(0.5f * a2);
    out[0] = sc * sa * cb + ca * sb * cc;
    out[1] = sa * cb * cc - sc * ca * sb;
    out[2] = sc * ca * cb - sa * sb * cc;
    out[3] = ca * cb * cc + sc * sa * sb;
}

void Quat_ExtractEulerAngles(const float* q, float* a0, float* a1, float* a2) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float r0 = static_cast<float>(
        std::atan2(static_cast<double>(2.0f * (x * z + y * w)), static_cast<double>(1.0f - 2.0f * (x * x + y * y))));
    // This is element [2][1] of the matrix form, equal to -sin(a1), hence the negated asin below.
    // Rounding can push it just past 1 in size, where asin gives NaN, so it is clamped. a1 comes
    // back within plus or minus a quarter turn, a0 and a2 within plus or minus a half turn.
    float s = 2.0f * (y * z - x * w);
    if (s > 1.0f) {
        s = 1.0f;
    } else if (s < -1.0f) {
        s = -1.0f;
    }
    const float r1 = -static_cast<float>(std::asin(static_cast<double>(s)));
    const float r2 = static_cast<float>(
        std::atan2(static_cast<double>(2.0f * (x * y + z * w)), static_cast<double>(1.0f - 2.0f * (x * x + z * z))));
    *a0 = r0;
    *a1 = r1;
    *a2 = r2;
}

void mat44flt_Copy44(const float (*in)[4], float (*out)[4]) {
    float t[4][4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            t[i][j] = in[i][j];
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            out[i][j] = t[i][j];
        }
    }
}

void mat44flt_Identify44(float (*m)[4]) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[i][j] = i == j ? 1.0f : 0.0f;
        }
    }
}

void mat44flt_Transpose33(const float (*in)[4], float (*out)[4]) {
    // Without the temporary, an in-place call would overwrite in[0][1] before it was read for
    // out[1][0].
    float t[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            t[j][i] = in[i][j];
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = t[i][j];
        }
    }
}

void mat44flt_InvertNormalized44(const float (*in)[4], float (*out)[4]) {
    float src[4][4];
    // The translation step needs the original rows after the output has been written, so an
    // in-place call depends on this copy.
    mat44flt_Copy44(in, src);
    out[0][3] = 0.0f;
    out[1][3] = 0.0f;
    out[2][3] = 0.0f;
    out[3][3] = 1.0f;
    mat44flt_Transpose33(src, out);
    for (int j = 0; j < 3; ++j) {
        // The new translation is the old one, negated and carried through the transposed block.
        // With rows (0, 1, 0), (-1, 0, 0), (0, 0, 1) and translation (3, -2, 7) it becomes (2, 3,
        // -7).
        out[3][j] = -(src[3][0] * src[j][0] + src[3][1] * src[j][1] + src[3][2] * src[j][2]);
    }
}

// t is not clamped: from 1 to 5, t = 2 gives 9.
void vec4flt_Interpolate3(const float* a, const float* b, float t, float* out) {
    const float x = a[0] + t * (b[0] - a[0]);
    const float y = a[1] + t * (b[1] - a[1]);
    const float z = a[2] + t * (b[2] - a[2]);
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void vec4flt_AddScale3(const float* p, const float* q, float s, float* out) {
    const float x = p[0] + s * q[0];
    const float y = p[1] + s * q[1];
    const float z = p[2] + s * q[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void vec4flt_AddScale4(const float* p, const float* q, float s, float* out) {
    const float r[4] = {p[0] + s * q[0], p[1] + s * q[1], p[2] + s * q[2], p[3] + s * q[3]};
    Copy4(r, out);
}

void vec4flt_CrossProduct3(const float* p, const float* q, float* out) {
    const float x = p[1] * q[2] - p[2] * q[1];
    const float y = p[2] * q[0] - p[0] * q[2];
    const float z = p[0] * q[1] - p[1] * q[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Row 3 of m is left out, so directions turn without being translated.
void vec4flt_mat44fltMultiply33(const float (*m)[4], const float* v, float* out) {
    float r[3];
    for (int j = 0; j < 3; ++j) {
        r[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j];
    }
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

void vec4flt_mat44fltMultiplyList44(const float (*m)[4], const float (*in)[4], float (*out)[4], int count) {
    float mm[4][4];
    // Lets out overlap m: later vectors still use the original matrix.
    mat44flt_Copy44(m, mm);
    for (int n = 0; n < count; ++n) {
        float r[4];
        for (int j = 0; j < 4; ++j) {
            // The fourth element weights the translation row: 1 moves a point, 0 leaves a
            // direction unmoved.
            r[j] = in[n][0] * mm[0][j] + in[n][1] * mm[1][j] + in[n][2] * mm[2][j] + in[n][3] * mm[3][j];
        }
        Copy4(r, out[n]);
    }
}

void Math_InitOnce() {}
