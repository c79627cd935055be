#pragma once
// Quaternion (x, y, z) vector part, w scalar part, laid out like cVector.
// Nothing normalises implicitly except Build. The default constructor leaves
// the elements undefined.
#include "Maths/cMatrix.h"

class cQuat {
public:
    cQuat() = default;
    constexpr cQuat(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

    constexpr void Set(float ax, float ay, float az, float aw) {
        x = ax;
        y = ay;
        z = az;
        w = aw;
    }

    // The conjugate: no division by the norm.
    constexpr void Invert() {
        x = -x;
        y = -y;
        z = -z;
    }

    // this = a*b (Hamilton product).
    void Mul(cQuat a, cQuat b) {
        x = a.w * b.x + b.w * a.x + a.y * b.z - a.z * b.y;
        y = a.w * b.y + b.w * a.y + a.z * b.x - a.x * b.z;
        z = a.w * b.z + b.w * a.z + a.x * b.y - a.y * b.x;
        w = a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z);
    }

    // Writes all 16 elements. As a row-vector transform it rotates by the conjugate.
    void ToMatrix(cMatrix& m) const;
    // From the upper-left 3x3 of a rotation matrix; inverse of ToMatrix.
    void FromMatrix(const cMatrix& m);
    // q * (v, 0) * q*; only x, y, z of the result are defined (w is 0).
    cVector Apply(const cVector& v) const;
    // Rotation of angle radians about axis; a zero axis gives (0, 0, 0, +-1).
    void Build(const cVector& axis, float angle);
    // From a (t = 0) to b (t = 1) along the shorter arc; not normalised.
    void Slerp(cQuat a, cQuat b, float t);

    float x;
    float y;
    float z;
    float w;
};

static_assert(sizeof(cQuat) == 16);
