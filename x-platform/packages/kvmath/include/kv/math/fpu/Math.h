#pragma once
// The engine libraries' own float maths (collision and physics). Vectors are row vectors: a point p maps
// through an affine matrix as p.x * xAxis + p.y * yAxis + p.z * zAxis + wAxis. Reciprocal roots are
// exact on this platform; the degenerate results stay as the engine expects them (0 for the square root
// of a non-positive value, no guard for zero vectors in Normalize).
#include <cmath>

#include "platform/types.h"

// The physics tests for NaN and replaces non-finite values; fast maths would remove those tests.
#if defined(__FAST_MATH__)
#error "the engine maths must not be built with -ffast-math"
#endif

namespace kv::math::fpu {

template <typename T>
struct Vector3Template {
    T x{}, y{}, z{};

    constexpr Vector3Template() = default;
    constexpr Vector3Template(T ax, T ay, T az) : x(ax), y(ay), z(az) {}

    constexpr void Set(T ax, T ay, T az) {
        x = ax;
        y = ay;
        z = az;
    }
    constexpr T& operator[](u32 i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr const T& operator[](u32 i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr Vector3Template operator-() const { return {-x, -y, -z}; }
    constexpr Vector3Template& operator+=(const Vector3Template& v) { return *this = {x + v.x, y + v.y, z + v.z}; }
    constexpr Vector3Template& operator-=(const Vector3Template& v) { return *this = {x - v.x, y - v.y, z - v.z}; }
    constexpr Vector3Template& operator+=(T s) { return *this = {x + s, y + s, z + s}; }
    constexpr Vector3Template& operator-=(T s) { return *this = {x - s, y - s, z - s}; }
    constexpr Vector3Template& operator*=(T s) { return *this = {x * s, y * s, z * s}; }
    // Division multiplies by one reciprocal.
    constexpr Vector3Template& operator/=(T s) { return *this *= T(1) / s; }

    friend constexpr Vector3Template operator+(Vector3Template a, const Vector3Template& b) { return a += b; }
    friend constexpr Vector3Template operator-(Vector3Template a, const Vector3Template& b) { return a -= b; }
    friend constexpr Vector3Template operator*(Vector3Template a, T s) { return a *= s; }
    friend constexpr Vector3Template operator*(T s, Vector3Template a) { return a *= s; }
    friend constexpr Vector3Template operator/(Vector3Template a, T s) { return a /= s; }
    friend constexpr bool operator==(const Vector3Template&, const Vector3Template&) = default;
};

template <typename T>
struct Vector4Template {
    T x{}, y{}, z{}, w{};
};

template <typename T>
struct Matrix33Template {
    Vector3Template<T> xAxis, yAxis, zAxis;

    constexpr Vector3Template<T>& operator[](u32 i) { return i == 0 ? xAxis : (i == 1 ? yAxis : zAxis); }
    constexpr const Vector3Template<T>& operator[](u32 i) const { return i == 0 ? xAxis : (i == 1 ? yAxis : zAxis); }
};

// The engine's quaternion. Its matrix is the transpose of the game's quaternion matrix: the two
// conventions are separate types and are never converted into each other.
template <typename T>
struct QuaternionTemplate {
    T x{}, y{}, z{}, w{};
    friend constexpr bool operator==(const QuaternionTemplate&, const QuaternionTemplate&) = default;
};

// A full 4x4 matrix, rows of four.
template <typename T>
struct Matrix44Template {
    T m[4][4]{};

    constexpr Matrix44Template() = default;
    constexpr Matrix44Template(T m00, T m01, T m02, T m03, T m10, T m11, T m12, T m13, T m20, T m21, T m22, T m23, T m30,
                               T m31, T m32, T m33)
        : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}
    constexpr T* operator[](u32 i) { return m[i]; }
    constexpr const T* operator[](u32 i) const { return m[i]; }
};

// Rows right, up, at (rotation and scale) and the position row.
template <typename T>
struct Matrix44AffineTemplate {
    Vector3Template<T> xAxis, yAxis, zAxis, wAxis;

    constexpr Vector3Template<T>& operator[](u32 i) { return i == 0 ? xAxis : (i == 1 ? yAxis : (i == 2 ? zAxis : wAxis)); }
    constexpr const Vector3Template<T>& operator[](u32 i) const {
        return i == 0 ? xAxis : (i == 1 ? yAxis : (i == 2 ? zAxis : wAxis));
    }
    friend constexpr bool operator==(const Matrix44AffineTemplate&, const Matrix44AffineTemplate&) = default;
};

// A truth value in the sign of one float: not negative (including -0.0) means true.
template <typename T>
struct MaskScalarTemplate {
    T mS{};
};

// Three such truth values, one per component.
template <typename T>
struct Mask3Template {
    T mX{};
    T mY{};
    T mZ{};
};

template <typename T>
struct QuatPosTemplate {
    QuaternionTemplate<T> quat;
    Vector3Template<T> pos;
};

using Vector3 = Vector3Template<float>;
using Vector4 = Vector4Template<float>;
using Matrix33 = Matrix33Template<float>;
using Matrix44 = Matrix44Template<float>;
using Quaternion = QuaternionTemplate<float>;
using QuatPos = QuatPosTemplate<float>;
using Matrix44Affine = Matrix44AffineTemplate<float>;
using MaskScalar = MaskScalarTemplate<float>;

namespace detail {

// b when a is zero or positive, else c.
inline float GenericFSel(float a, float b, float c) { return a >= 0.0f ? b : c; }

// 0 for a non-positive argument.
inline float Sqrt(float x) { return x > 0.0f ? std::sqrt(x) : 0.0f; }

}  // namespace detail

inline float Abs(float x) { return std::fabs(x); }
inline float Max(float a, float b) { return a > b ? a : b; }
inline float Min(float a, float b) { return a < b ? a : b; }
inline float Max(float a, float b, float c) { return Max(Max(a, b), c); }
inline float Min(float a, float b, float c) { return Min(Min(a, b), c); }
inline float Floor(float x) { return std::floor(x); }
inline float SgnNonZero(float x) { return x >= 0.0f ? 1.0f : -1.0f; }
inline float InvSqrt(float x) { return 1.0f / std::sqrt(x); }
inline float InvSqrtFast(float x) { return 1.0f / std::sqrt(x); }
inline float ReciprocalFast(float x) { return 1.0f / x; }

inline Vector3 Abs(const Vector3& v) { return {Abs(v.x), Abs(v.y), Abs(v.z)}; }
inline Vector3 Max(const Vector3& a, const Vector3& b) { return {Max(a.x, b.x), Max(a.y, b.y), Max(a.z, b.z)}; }
inline Vector3 Min(const Vector3& a, const Vector3& b) { return {Min(a.x, b.x), Min(a.y, b.y), Min(a.z, b.z)}; }
inline Vector3 Mult(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline Vector3 Reciprocal(const Vector3& v) { return {1.0f / v.x, 1.0f / v.y, 1.0f / v.z}; }

constexpr float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr float MagnitudeSquared(const Vector3& v) { return Dot(v, v); }
inline float Magnitude(const Vector3& v) { return detail::Sqrt(MagnitudeSquared(v)); }
inline Vector3 Normalize(const Vector3& v) { return v * InvSqrt(MagnitudeSquared(v)); }
// False when a component is NaN or infinite: such a vector would poison the solver.
inline bool IsValid(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

inline MaskScalar Not(MaskScalar m) { return {m.mS >= 0.0f ? -1.0f : 1.0f}; }
inline Vector3 Select(MaskScalar m, const Vector3& a, const Vector3& b) { return m.mS >= 0.0f ? a : b; }

constexpr Matrix44Affine GetMatrix44Affine_IdentityTemplate() {
    return {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
}
constexpr Matrix44Affine GetMatrix44Affine_Identity() { return GetMatrix44Affine_IdentityTemplate(); }

constexpr Vector3 TransformVector(const Vector3& v, const Matrix44Affine& m) {
    return m.xAxis * v.x + m.yAxis * v.y + m.zAxis * v.z;
}
constexpr Vector3 TransformPoint(const Vector3& p, const Matrix44Affine& m) { return TransformVector(p, m) + m.wAxis; }

// Applying the result equals applying a, then b.
constexpr Matrix44Affine Mult(const Matrix44Affine& a, const Matrix44Affine& b) {
    return {TransformVector(a.xAxis, b), TransformVector(a.yAxis, b), TransformVector(a.zAxis, b), TransformPoint(a.wAxis, b)};
}

// The rotation transposed and the position mapped back by it; only for orthonormal rotations.
constexpr Matrix44Affine InverseOfMatrixWithOrthonormal3x3(const Matrix44Affine& m) {
    Matrix44Affine r{{m.xAxis.x, m.yAxis.x, m.zAxis.x},
                     {m.xAxis.y, m.yAxis.y, m.zAxis.y},
                     {m.xAxis.z, m.yAxis.z, m.zAxis.z},
                     {}};
    r.wAxis = -TransformVector(m.wAxis, r);
    return r;
}

inline float Select(MaskScalar m, float a, float b) { return m.mS >= 0.0f ? a : b; }

// The affine inverse: cofactor inverse of the 3x3 part and the position mapped back by it. The
// determinant is written out; a singular matrix is not detected (the caller tests the determinant).
inline Matrix44Affine Inverse(const Matrix44Affine& m, float& determinant) {
    const Vector3& a = m.xAxis;
    const Vector3& b = m.yAxis;
    const Vector3& c = m.zAxis;
    const Vector3 r0 = Cross(b, c);
    const Vector3 r1 = Cross(c, a);
    const Vector3 r2 = Cross(a, b);
    determinant = Dot(a, r0);
    const float inv = 1.0f / determinant;
    // Columns of the inverse are the cross products, so its rows are their transposes.
    Matrix44Affine r{{r0.x * inv, r1.x * inv, r2.x * inv},
                     {r0.y * inv, r1.y * inv, r2.y * inv},
                     {r0.z * inv, r1.z * inv, r2.z * inv},
                     {}};
    r.wAxis = -TransformVector(m.wAxis, r);
    return r;
}

// Element by element within the tolerance.
inline bool IsSimilar(const Vector3& a, const Vector3& b, float tolerance) {
    return Abs(a.x - b.x) <= tolerance && Abs(a.y - b.y) <= tolerance && Abs(a.z - b.z) <= tolerance;
}
inline bool IsSimilar(const Matrix44Affine& a, const Matrix44Affine& b, float tolerance) {
    return IsSimilar(a.xAxis, b.xAxis, tolerance) && IsSimilar(a.yAxis, b.yAxis, tolerance) &&
           IsSimilar(a.zAxis, b.zAxis, tolerance) && IsSimilar(a.wAxis, b.wAxis, tolerance);
}

// The unit quaternion of a rotation given by its rows (row vectors).
inline Quaternion QuaternionFromMatrix33(const Matrix33& mat, float threshold) {
    auto m = [&mat](u32 i, u32 j) { return mat[i][j]; };
    Quaternion q;
    const float t = m(0, 0) + m(1, 1) + m(2, 2);
    if (t > threshold) {
        const float s = std::sqrt(1.0f + t);
        const float k = 0.5f / s;
        q = {k * (m(1, 2) - m(2, 1)), k * (m(2, 0) - m(0, 2)), k * (m(0, 1) - m(1, 0)), s * 0.5f};
    } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
        const float s = std::sqrt(1.0f + m(0, 0) - m(1, 1) - m(2, 2));
        const float k = 0.5f / s;
        q = {s * 0.5f, k * (m(0, 1) + m(1, 0)), k * (m(0, 2) + m(2, 0)), k * (m(1, 2) - m(2, 1))};
    } else if (m(1, 1) > m(2, 2)) {
        const float s = std::sqrt(1.0f + m(1, 1) - m(0, 0) - m(2, 2));
        const float k = 0.5f / s;
        q = {k * (m(0, 1) + m(1, 0)), s * 0.5f, k * (m(1, 2) + m(2, 1)), k * (m(2, 0) - m(0, 2))};
    } else {
        const float s = std::sqrt(1.0f + m(2, 2) - m(0, 0) - m(1, 1));
        const float k = 0.5f / s;
        q = {k * (m(0, 2) + m(2, 0)), k * (m(1, 2) + m(2, 1)), s * 0.5f, k * (m(0, 1) - m(1, 0))};
    }
    return q;
}
inline Quaternion QuaternionFromMatrix44Affine(const Matrix44Affine& m, float threshold) {
    return QuaternionFromMatrix33({m.xAxis, m.yAxis, m.zAxis}, threshold);
}

// Rotation rows of a unit quaternion, position copied.
constexpr Matrix44Affine Matrix44AffineFromQuatPos(const Quaternion& q, const Vector3& p) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return {{1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)},
            {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)},
            {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)},
            p};
}
inline QuatPos QuatPosFromMatrix44Affine(const Matrix44Affine& m) { return {QuaternionFromMatrix44Affine(m, 0.0f), m.wAxis}; }

// 4x4 helpers of the mass-property code.
constexpr Matrix44 Mult(const Matrix44& a, const Matrix44& b) {
    Matrix44 r;
    for (u32 i = 0; i < 4; ++i) {
        for (u32 j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (u32 k = 0; k < 4; ++k) {
                sum += a[i][k] * b[k][j];
            }
            r[i][j] = sum;
        }
    }
    return r;
}
constexpr Vector4 Mult(const Vector4& v, const Matrix44& m) {
    return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + v.w * m[3][0],
            v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + v.w * m[3][1],
            v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + v.w * m[3][2],
            v.x * m[0][3] + v.y * m[1][3] + v.z * m[2][3] + v.w * m[3][3]};
}
constexpr Vector4 Add(const Vector4& a, const Vector4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }

}  // namespace kv::math::fpu

// The paired-single wrappers as scalar pairs: lane 0 and lane 1 of each pair.
namespace kv::math::ps::detail {

struct Pair {
    float p0{}, p1{};
};

inline Pair ps_load_0() { return {}; }
inline Pair ps_muls0(Pair a, Pair b) { return {a.p0 * b.p0, a.p1 * b.p0}; }
inline Pair ps_muls1(Pair a, Pair b) { return {a.p0 * b.p1, a.p1 * b.p1}; }
inline Pair ps_madds0(Pair a, Pair b, Pair c) { return {a.p0 * b.p0 + c.p0, a.p1 * b.p0 + c.p1}; }
inline Pair ps_madds1(Pair a, Pair b, Pair c) { return {a.p0 * b.p1 + c.p0, a.p1 * b.p1 + c.p1}; }
inline Pair ps_merge00(Pair a, Pair b) { return {a.p0, b.p0}; }
inline Pair ps_merge11(Pair a, Pair b) { return {a.p1, b.p1}; }
inline Pair ps_neg(Pair a) { return {-a.p0, -a.p1}; }

}  // namespace kv::math::ps::detail
