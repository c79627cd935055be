#pragma once
// Four-float vector (x, y, z, w), used as a point or a direction.
// Most operations work on x, y, z only; each states what it does with w:
// the value-returning operators write w = 0, the in-place ones keep it,
// Add4/Mul4 compute it. The default constructor leaves the elements undefined.
#include "Maths/qtrig.h"

class cVector {
public:
    cVector() = default;
    constexpr cVector(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    constexpr cVector(float ax, float ay, float az) : x(ax), y(ay), z(az), w(0.0f) {}

    constexpr void Set(float ax, float ay, float az) {
        x = ax;
        y = ay;
        z = az;
        w = 0.0f;
    }
    constexpr void Zero() { x = y = z = w = 0.0f; }

    constexpr float GetX() const { return x; }
    constexpr float GetY() const { return y; }
    constexpr float GetZ() const { return z; }
    constexpr float GetW() const { return w; }
    constexpr void SetX(float v) { x = v; }
    constexpr void SetY(float v) { y = v; }
    constexpr void SetZ(float v) { z = v; }
    constexpr void SetW(float v) { w = v; }

    constexpr cVector operator+(const cVector& b) const { return cVector(x + b.x, y + b.y, z + b.z); }
    constexpr cVector operator-(const cVector& b) const { return cVector(x - b.x, y - b.y, z - b.z); }
    constexpr cVector operator-() const { return cVector(-x, -y, -z); }
    constexpr cVector operator*(float s) const { return cVector(x * s, y * s, z * s); }
    constexpr cVector operator/(float s) const { return cVector(x / s, y / s, z / s); }
    // Cross product.
    constexpr cVector operator*(const cVector& b) const {
        return cVector(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
    }
    // Dot product of x, y, z.
    constexpr float operator%(const cVector& b) const { return x * b.x + y * b.y + z * b.z; }
    constexpr float Dot(const cVector& b) const { return *this % b; }

    constexpr cVector& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr cVector& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    constexpr void Add(const cVector& a, const cVector& b) {
        x = a.x + b.x;
        y = a.y + b.y;
        z = a.z + b.z;
    }
    constexpr void Mul(const cVector& a, const cVector& b) {
        x = a.x * b.x;
        y = a.y * b.y;
        z = a.z * b.z;
    }
    constexpr void Mul(const cVector& a, float s) {
        x = a.x * s;
        y = a.y * s;
        z = a.z * s;
    }
    constexpr void Add4(const cVector& a, const cVector& b) {
        x = a.x + b.x;
        y = a.y + b.y;
        z = a.z + b.z;
        w = a.w + b.w;
    }
    constexpr void Mul4(const cVector& a, const cVector& b) {
        x = a.x * b.x;
        y = a.y * b.y;
        z = a.z * b.z;
        w = a.w * b.w;
    }

    constexpr float SquaredLength() const { return x * x + y * y + z * z; }
    float Length() const { return qsqrtf(SquaredLength()); }
    // A zero vector stays zero; w is kept.
    void Normalise() { *this *= qrecipsqrtf(SquaredLength()); }

    float x;
    float y;
    float z;
    float w;
};

constexpr cVector operator*(float s, const cVector& v) { return v * s; }

static_assert(sizeof(cVector) == 16);
