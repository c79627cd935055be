// The engine maths' conventions and degenerate cases.
#include <gtest/gtest.h>

#include <cmath>

#include "kv/math/fpu/Math.h"

namespace {

using namespace kv::math::fpu;

TEST(Fpu, DegenerateRootsMasksAndSelect) {
    EXPECT_EQ(detail::Sqrt(0.0f), 0.0f);
    // A negative input yields zero rather than NaN, so callers need no check before the root.
    EXPECT_EQ(detail::Sqrt(-4.0f), 0.0f);
    EXPECT_EQ(Magnitude(Vector3{}), 0.0f);
    EXPECT_FLOAT_EQ(InvSqrt(4.0f), 0.5f);
    EXPECT_FLOAT_EQ(InvSqrtFast(4.0f), 0.5f);
    // Zero counts as a set mask, like any non-negative value, so its negation must be strictly
    // negative.
    EXPECT_EQ(Not(MaskScalar{0.0f}).mS, -1.0f);
    EXPECT_EQ(Not(MaskScalar{-1.0f}).mS, 1.0f);
    const Vector3 a{1, 2, 3}, b{4, 5, 6};
    // Negative zero still picks the first vector: the choice follows a >= 0 comparison, not the
    // sign bit, and has no tolerance below zero.
    EXPECT_EQ(Select(MaskScalar{-0.0f}, a, b), a);
    EXPECT_EQ(Select(MaskScalar{-1e-30f}, a, b), b);
    EXPECT_EQ(detail::GenericFSel(-0.0f, 1.0f, 2.0f), 1.0f);
    EXPECT_EQ(detail::GenericFSel(-1.0f, 1.0f, 2.0f), 2.0f);
    EXPECT_EQ(SgnNonZero(0.0f), 1.0f);
    EXPECT_EQ(Floor(-0.5f), -1.0f);
    EXPECT_EQ(Cross(Vector3{1, 0, 0}, Vector3{0, 1, 0}), (Vector3{0, 0, 1}));
    EXPECT_EQ(Reciprocal(Vector3{2, 4, -0.5f}), (Vector3{0.5f, 0.25f, -2}));
}

TEST(Fpu, AffineProductInverseAndTransforms) {
    // a: a quarter turn about z, then a move by (1, 2, 3); b: a move by (10, 0, 0).
    Matrix44Affine a{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 2, 3}};
    Matrix44Affine b = GetMatrix44Affine_Identity();
    b.wAxis = {10, 0, 0};
    const Vector3 p{1, 0, 0};
    // Points are row vectors: 1 * xAxis + wAxis = (0, 1, 0) + (1, 2, 3).
    EXPECT_EQ(TransformPoint(p, a), (Vector3{1, 3, 3}));
    EXPECT_EQ(TransformVector(p, a), (Vector3{0, 1, 0}));
    // The left factor applies first: (1, 3, 3), then (11, 3, 3).
    EXPECT_EQ(TransformPoint(p, Mult(a, b)), TransformPoint(TransformPoint(p, a), b));
    const Matrix44Affine inverse = InverseOfMatrixWithOrthonormal3x3(a);
    EXPECT_EQ(TransformPoint(TransformPoint(p, a), inverse), p);
    // Small whole numbers keep this exact.
    EXPECT_EQ(Mult(a, inverse), GetMatrix44Affine_Identity());
}

}  // namespace
