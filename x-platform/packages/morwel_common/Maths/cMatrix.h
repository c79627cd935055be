#pragma once
// 4x4 matrix of four cVector rows: xa, ya, za (the images of the unit axes)
// and wa (the translation). Vectors are rows: a point p maps to
// p.x*xa + p.y*ya + p.z*za + wa. Mul(A, B) is A*B: transform by A, then by B.
// The default constructor leaves the elements undefined.
#include "Maths/cVector.h"

class cMatrix {
public:
    cMatrix() = default;
    constexpr cMatrix(const cVector& x, const cVector& y, const cVector& z, const cVector& t)
        : xa(x), ya(y), za(z), wa(t) {}

    cVector& GetAxisX() { return xa; }
    cVector& GetAxisY() { return ya; }
    cVector& GetAxisZ() { return za; }
    cVector& GetAxisW() { return wa; }
    const cVector& GetAxisX() const { return xa; }
    const cVector& GetAxisY() const { return ya; }
    const cVector& GetAxisZ() const { return za; }
    const cVector& GetAxisW() const { return wa; }

    void SetAxisX(const cVector& v) { xa = cVector(v.x, v.y, v.z, 0.0f); }
    void SetAxisY(const cVector& v) { ya = cVector(v.x, v.y, v.z, 0.0f); }
    void SetAxisZ(const cVector& v) { za = cVector(v.x, v.y, v.z, 0.0f); }
    void SetAxisW(const cVector& v) { wa = cVector(v.x, v.y, v.z, 1.0f); }
    void SetTrans(const cVector& v) { SetAxisW(v); }

    void SetXaxisX(float f) { xa.x = f; }
    void SetXaxisY(float f) { xa.y = f; }
    void SetXaxisZ(float f) { xa.z = f; }
    void SetXaxisW(float f) { xa.w = f; }
    void SetYaxisX(float f) { ya.x = f; }
    void SetYaxisY(float f) { ya.y = f; }
    void SetYaxisZ(float f) { ya.z = f; }
    void SetYaxisW(float f) { ya.w = f; }
    void SetZaxisX(float f) { za.x = f; }
    void SetZaxisY(float f) { za.y = f; }
    void SetZaxisZ(float f) { za.z = f; }
    void SetZaxisW(float f) { za.w = f; }
    void SetWaxisX(float f) { wa.x = f; }
    void SetWaxisY(float f) { wa.y = f; }
    void SetWaxisZ(float f) { wa.z = f; }
    void SetWaxisW(float f) { wa.w = f; }

    void BuildZero();
    void BuildIdentity();
    void BuildTranslation(const cVector& v);
    void BuildScale(const cVector& v);
    void BuildScale(float s);
    // Single-axis rotations by angle radians.
    void BuildRotateX(float angle);
    void BuildRotateY(float angle);
    void BuildRotateZ(float angle);
    // BuildRotateX(v.x) * BuildRotateY(v.y) * BuildRotateZ(v.z).
    void BuildRotate(const cVector& v);
    // The axis is used as given, not normalised. Turns opposite to BuildRotateX about x.
    void BuildAxisAngle(const cVector& axis, float angle);

    // this = A*B over all 16 elements; this may be A or B.
    void Mul(const cMatrix& a, const cMatrix& b);
    cMatrix operator*(const cMatrix& b) const {
        cMatrix r;
        r.Mul(*this, b);
        return r;
    }

    // Transforms a point (v.w ignored); out.w = 0. v and out may be the same.
    void Apply(const cVector& v, cVector& out) const {
        out = Apply(v);
    }
    cVector Apply(const cVector& v) const {
        return cVector(v.x * xa.x + v.y * ya.x + v.z * za.x + wa.x,
                       v.x * xa.y + v.y * ya.y + v.z * za.y + wa.y,
                       v.x * xa.z + v.y * ya.z + v.z * za.z + wa.z);
    }
    // As Apply without the translation; out.w = 0.
    cVector ApplyAxes(const cVector& v) const {
        return cVector(v.x * xa.x + v.y * ya.x + v.z * za.x,
                       v.x * xa.y + v.y * ya.y + v.z * za.y,
                       v.x * xa.z + v.y * ya.z + v.z * za.z);
    }
    void ApplyAxes(const cVector& v, cVector& out) const { out = ApplyAxes(v); }

    // Copy with the upper-left 3x3 transposed; the w column and wa are kept.
    cMatrix Transpose3x3() const;
    // Inverse of an affine matrix with mutually orthogonal axes. A zero-length
    // axis gives zeros in its place instead of infinities.
    cMatrix Invert4x3() const;
    // General inverse by cofactors; a singular matrix (determinant exactly 0) gives all zeros.
    cMatrix Invert4x4() const;
    // Re-orthonormalises in place: za normalised, ya made perpendicular to it
    // and normalised, xa = ya x za; wa is kept.
    void Normalise();

    cVector xa;
    cVector ya;
    cVector za;
    cVector wa;
};

// As cMatrix::Invert4x3 without the zero-length guard: a zero axis gives non-finite elements.
cMatrix _Invert4x3(const cMatrix& m);

static_assert(sizeof(cMatrix) == 64);
