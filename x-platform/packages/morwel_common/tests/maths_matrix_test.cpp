#include "Maths/cMatrix.h"
#include "Maths/cQuat.h"
#include "maths_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An affine matrix with rotation, per-axis scale and translation.
cMatrix ScaledRotatedTranslated() {
    cMatrix r;
    r.BuildRotate(cVector(0.3f, -1.1f, 2.0f));
    cMatrix s;
    s.BuildScale(cVector(2.0f, 0.5f, 3.0f));
    cMatrix t;
    t.BuildTranslation(cVector(10.0f, -20.0f, 5.0f));
    return s * r * t;
}

// Builders write exact rows.
TEST(MathsMatrix, Builders) {
    cMatrix m;
    m.BuildScale(cVector(2.0f, 3.0f, 4.0f, 9.0f));
    EXPECT_TRUE(MatrixNear(m, cMatrix(cVector(2, 0, 0, 0), cVector(0, 3, 0, 0), cVector(0, 0, 4, 0), cVector(0, 0, 0, 1)), 0));
    m.BuildScale(5.0f);
    EXPECT_TRUE(MatrixNear(m, cMatrix(cVector(5, 0, 0, 0), cVector(0, 5, 0, 0), cVector(0, 0, 5, 0), cVector(0, 0, 0, 1)), 0));
    m.BuildTranslation(cVector(1.0f, 2.0f, 3.0f, 0.0f));
    EXPECT_TRUE(BitEqual(m.wa, cVector(1.0f, 2.0f, 3.0f, 1.0f)));
    EXPECT_TRUE(BitEqual(m.xa, cVector(1.0f, 0.0f, 0.0f, 0.0f)));
    m.BuildZero();
    EXPECT_TRUE(MatrixNear(m, cMatrix(cVector(0, 0, 0, 0), cVector(0, 0, 0, 0), cVector(0, 0, 0, 0), cVector(0, 0, 0, 0)), 0));

    m.SetAxisX(cVector(1.0f, 2.0f, 3.0f, 4.0f));
    m.SetTrans(cVector(5.0f, 6.0f, 7.0f, 8.0f));
    m.SetZaxisW(9.0f);
    EXPECT_TRUE(BitEqual(m.GetAxisX(), cVector(1.0f, 2.0f, 3.0f, 0.0f)));
    EXPECT_TRUE(BitEqual(m.GetAxisW(), cVector(5.0f, 6.0f, 7.0f, 1.0f)));
    EXPECT_EQ(m.GetAxisZ().w, 9.0f);
}

// Single-axis rotations turn the axes as their row tables say.
TEST(MathsMatrix, SingleAxisRotations) {
    const float a = 0.7f;
    const float c = qcosf(a);
    const float s = qsinf(a);
    cMatrix m;
    m.BuildRotateX(a);
    EXPECT_TRUE(MatrixNear(m, cMatrix(cVector(1, 0, 0, 0), cVector(0, c, -s, 0), cVector(0, s, c, 0), cVector(0, 0, 0, 1)), 0));
    m.BuildRotateY(a);
    EXPECT_TRUE(MatrixNear(m, cMatrix(cVector(c, 0, s, 0), cVector(0, 1, 0, 0), cVector(-s, 0, c, 0), cVector(0, 0, 0, 1)), 0));
    m.BuildRotateZ(a);
    EXPECT_TRUE(MatrixNear(m, cMatrix(cVector(c, -s, 0, 0), cVector(s, c, 0, 0), cVector(0, 0, 1, 0), cVector(0, 0, 0, 1)), 0));
}

// BuildRotate equals the X*Y*Z product; BuildAxisAngle about x is the transpose of BuildRotateX.
TEST(MathsMatrix, CompositeRotations) {
    const cVector angles(0.4f, -1.3f, 2.2f);
    cMatrix rx, ry, rz, r;
    rx.BuildRotateX(angles.x);
    ry.BuildRotateY(angles.y);
    rz.BuildRotateZ(angles.z);
    r.BuildRotate(angles);
    EXPECT_TRUE(MatrixNear(r, rx * ry * rz, 1e-6f));

    cMatrix aa;
    aa.BuildAxisAngle(cVector(1.0f, 0.0f, 0.0f), angles.x);
    EXPECT_TRUE(MatrixNear(aa, rx.Transpose3x3(), 1e-7f));

    // A quaternion's matrix is the transpose of the axis-angle matrix for a unit axis.
    const cVector axis = [] {
        cVector v(1.0f, -2.0f, 0.5f);
        v.Normalise();
        return v;
    }();
    cQuat q;
    q.Build(axis, 1.9f);
    cMatrix qm;
    q.ToMatrix(qm);
    aa.BuildAxisAngle(axis, 1.9f);
    EXPECT_TRUE(MatrixNear(qm, aa.Transpose3x3(), 1e-6f));
}

// Mul is A then B, and gives the same result written into A, into B or elsewhere.
TEST(MathsMatrix, MulOrderAndAliasing) {
    cMatrix t;
    t.BuildTranslation(cVector(1.0f, 0.0f, 0.0f));
    cMatrix r;
    r.BuildRotateZ(kQtrigHalfPi);
    // Translate first, then rotate: (1,0,0) goes to x = 1 and is then turned onto -y.
    EXPECT_TRUE(VectorNear((t * r).Apply(cVector(0.0f, 0.0f, 0.0f)), cVector(0.0f, -1.0f, 0.0f, 0.0f), 1e-6f));

    const cMatrix a = ScaledRotatedTranslated();
    cMatrix b;
    b.BuildRotate(cVector(1.0f, 2.0f, 3.0f));
    b.wa = cVector(4.0f, 5.0f, 6.0f, 1.0f);
    cMatrix expected;
    expected.Mul(a, b);
    cMatrix intoA = a;
    intoA.Mul(intoA, b);
    cMatrix intoB = b;
    intoB.Mul(a, intoB);
    cMatrix square = a;
    square.Mul(square, square);
    cMatrix squareExpected;
    squareExpected.Mul(a, a);
    EXPECT_TRUE(MatrixNear(intoA, expected, 0));
    EXPECT_TRUE(MatrixNear(intoB, expected, 0));
    EXPECT_TRUE(MatrixNear(square, squareExpected, 0));
}

// Apply adds the translation, ApplyAxes does not; both write w = 0 and ignore v.w.
TEST(MathsMatrix, ApplyAndApplyAxes) {
    cMatrix m;
    m.BuildScale(2.0f);
    m.wa = cVector(1.0f, 2.0f, 3.0f, 1.0f);
    const cVector p(1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(BitEqual(m.Apply(p), cVector(3.0f, 4.0f, 5.0f, 0.0f)));
    EXPECT_TRUE(BitEqual(m.ApplyAxes(p), cVector(2.0f, 2.0f, 2.0f, 0.0f)));
    cVector inPlace = p;
    m.Apply(inPlace, inPlace);
    EXPECT_TRUE(BitEqual(inPlace, cVector(3.0f, 4.0f, 5.0f, 0.0f)));
    m.ApplyAxes(p, inPlace);
    EXPECT_TRUE(BitEqual(inPlace, cVector(2.0f, 2.0f, 2.0f, 0.0f)));
}

// Transpose3x3 swaps only the upper-left block.
TEST(MathsMatrix, Transpose3x3KeepsWColumnAndTranslation) {
    const cMatrix m(cVector(1, 2, 3, 4), cVector(5, 6, 7, 8), cVector(9, 10, 11, 12), cVector(13, 14, 15, 16));
    const cMatrix t = m.Transpose3x3();
    EXPECT_TRUE(MatrixNear(t, cMatrix(cVector(1, 5, 9, 4), cVector(2, 6, 10, 8), cVector(3, 7, 11, 12), cVector(13, 14, 15, 16)), 0));
}

// Invert4x3 undoes a scaled rotation with translation; a zero axis gives zeros, not infinities.
TEST(MathsMatrix, Invert4x3) {
    const cMatrix m = ScaledRotatedTranslated();
    EXPECT_TRUE(MatrixNear(m * m.Invert4x3(), Identity(), 1e-5f));
    EXPECT_TRUE(MatrixNear(m.Invert4x3(), _Invert4x3(m), 0));

    cMatrix flat;
    flat.BuildScale(cVector(2.0f, 0.0f, 4.0f));
    flat.wa = cVector(1.0f, 1.0f, 1.0f, 1.0f);
    const cMatrix inv = flat.Invert4x3();
    EXPECT_TRUE(MatrixNear(inv, cMatrix(cVector(0.5f, 0, 0, 0), cVector(0, 0, 0, 0), cVector(0, 0, 0.25f, 0),
                                        cVector(-0.5f, 0, -0.25f, 1)), 0));
    const cMatrix raw = _Invert4x3(flat);
    EXPECT_FALSE(std::isfinite(raw.ya.y));
}

// Invert4x4 inverts a projective matrix; a singular one gives the zero matrix.
TEST(MathsMatrix, Invert4x4) {
    const cMatrix m(cVector(2, 0.5f, 0, 0.1f), cVector(0, 1, -1, 0), cVector(0.3f, 0, 1, 0.2f), cVector(1, 2, 3, 2));
    EXPECT_TRUE(MatrixNear(m * m.Invert4x4(), Identity(), 1e-5f));
    EXPECT_TRUE(MatrixNear(m.Invert4x4() * m, Identity(), 1e-5f));

    const cMatrix singular(cVector(1, 2, 3, 4), cVector(2, 4, 6, 8), cVector(0, 1, 0, 0), cVector(0, 0, 0, 1));
    const cMatrix zero(cVector(0, 0, 0, 0), cVector(0, 0, 0, 0), cVector(0, 0, 0, 0), cVector(0, 0, 0, 0));
    EXPECT_TRUE(MatrixNear(singular.Invert4x4(), zero, 0));
}

// Normalise makes a skewed basis orthonormal, keeping za's direction and the translation.
TEST(MathsMatrix, Normalise) {
    cMatrix m(cVector(3, 0.2f, 0, 5), cVector(0.4f, 2, 0.1f, 6), cVector(0, 0, 4, 7), cVector(1, 2, 3, 1));
    m.Normalise();
    EXPECT_TRUE(BitEqual(m.za, cVector(0.0f, 0.0f, 1.0f, 0.0f)));
    EXPECT_NEAR(m.ya.Length(), 1.0f, 1e-6f);
    EXPECT_NEAR(m.ya % m.za, 0.0f, 1e-7f);
    EXPECT_TRUE(BitEqual(m.xa, m.ya * m.za));
    EXPECT_EQ(m.ya.w, 0.0f);
    EXPECT_TRUE(BitEqual(m.wa, cVector(1.0f, 2.0f, 3.0f, 1.0f)));
}

}  // namespace
