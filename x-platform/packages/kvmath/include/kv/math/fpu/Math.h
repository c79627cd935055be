#pragma once
// The engine libraries' own float maths (collision and physics). Vectors are row vectors: a point p maps
// through an affine matrix as p.x * xAxis + p.y * yAxis + p.z * zAxis + wAxis. Reciprocal roots are
// exact on this platform; the degenerate results stay as the engine expects them (0 for the square root
// of a non-positive value, no guard for zero vectors in Normalize).
#include <cmath>

#include "platform/types.h"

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

using Vector3 = Vector3Template<float>;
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

}  // namespace kv::math::fpu
