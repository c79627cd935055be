/*
 * Checks the maths helpers against values worked out by hand, from scalar curves and angle
 * wrapping through vectors and matrices to the geometric queries. Same, Near and Orthonormal carry
 * the comparisons: exact equality where a helper must copy or leave a value alone, a tolerance
 * where rounding enters. Several output arguments are filled with marker values such as 9 or 7
 * beforehand, so that both an untouched output and a written fallback show. The tests share no
 * state, and the expected signs pin down the rotation direction and the row layout that callers
 * rely on.
 */
#include "qd_maths/maths_extension.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Exact on all four components, w included, so it can prove that a vector was not touched.
bool Same(const cVector& a, const cVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

::testing::AssertionResult Near(const cVector& a, const cVector& b, float tol) {
    // Leaves w out, so tests that care about w check it on its own. A tolerance of 0 still accepts
    // equal values.
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

// Rows xa, ya, za are unit length and mutually perpendicular.
::testing::AssertionResult Orthonormal(const cMatrix& m) {
    const cVector* r[3] = {&m.xa, &m.ya, &m.za};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(r[i]->Length() - 1.0f) > 1e-5f) {
            return ::testing::AssertionFailure() << "row " << i << " length " << r[i]->Length();
        }
        // Starting at i + 1 visits each pair of rows once: 0-1, 0-2 and 1-2. Handedness is not
        // checked, so a mirrored basis passes too.
        for (int j = i + 1; j < 3; ++j) {
            if (std::fabs(*r[i] % *r[j]) > 1e-5f) {
                return ::testing::AssertionFailure() << "rows " << i << ", " << j << " not perpendicular";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The shared constants; VectorOne has w 0.
TEST(QdMathsConstants, Values) {
    // Evaluated at compile time, which also proves that the constants can be used in constant
    // expressions.
    static_assert(VectorOne.w == 0.0f && VectorYAxis.y == 1.0f && MatrixIdentity.wa.w == 1.0f);
    EXPECT_TRUE(Same(VectorOne, cVector(1, 1, 1, 0)));
    EXPECT_TRUE(Same(VectorWAxis, cVector(0, 0, 0, 1)));
    EXPECT_TRUE(Same(MatrixZero.wa, VectorZero));
    cMatrix id;
    id.BuildIdentity();
    EXPECT_TRUE(Same(MatrixIdentity.xa, id.xa) && Same(MatrixIdentity.ya, id.ya) && Same(MatrixIdentity.za, id.za) &&
                Same(MatrixIdentity.wa, id.wa));
}

// Angle wrapping: NormalizeAngle into [0, 2pi), MinimumAngleDiffence into (-pi, pi].
TEST(QdMathsScalars, Angles) {
    EXPECT_FLOAT_EQ(NormalizeAngle(-0.5f), kTwoPi - 0.5f);
    EXPECT_FLOAT_EQ(NormalizeAngle(7.0f), 7.0f - kTwoPi);
    // One turn is not enough here: -7 + 2pi is about -0.717, and the second turn brings it to
    // about 5.566.
    EXPECT_FLOAT_EQ(NormalizeAngle(-7.0f), -7.0f + 2 * kTwoPi);
    EXPECT_EQ(NormalizeAngle(1.0f), 1.0f);

    EXPECT_EQ(MinimumAngleDiffence(0.0f, kPi), kPi);
    // The raw difference is -pi, the open end of the range, so it comes back as +pi. Both
    // directions across a half turn thus give the same sign.
    EXPECT_EQ(MinimumAngleDiffence(kPi, 0.0f), kPi);
    // The short way from 0.1 to 6.0 runs backwards through zero: 5.9 - 2pi is about -0.383.
    // Swapping the arguments flips the sign.
    EXPECT_FLOAT_EQ(MinimumAngleDiffence(0.1f, 6.0f), 5.9f - kTwoPi);
    EXPECT_FLOAT_EQ(MinimumAngleDiffence(6.0f, 0.1f), kTwoPi - 5.9f);
    // Two whole turns have to come off, and the larger floats round more coarsely, hence a
    // tolerance.
    EXPECT_NEAR(MinimumAngleDiffence(1.0f, 1.5f + 2 * kTwoPi), 0.5f, 1e-5f);

    // The second quadrant, 3pi/4, shows that the signs of both arguments count; the quotient y / x
    // alone would give -pi/4.
    EXPECT_FLOAT_EQ(qfatan2(1.0f, -1.0f), 2.3561945f);
}

// Lerp's epsilon shortcuts and the curve family.
TEST(QdMathsScalars, LerpAndCurves) {
    EXPECT_EQ(Lerp(1.0f, 5.0f, 1e-8f), 1.0f);
    // The ends are closer than epsilon, so b itself is returned; plain interpolation would give
    // 5e-9.
    EXPECT_EQ(Lerp(0.0f, 1e-8f, 0.5f), 1e-8f);
    EXPECT_EQ(Lerp(2.0f, 4.0f, 0.25f), 2.5f);

    struct Case {
        float t;
        float k;
        float expected;
    };
    // With t = 0.5 and k = 2 the curve is 0.5 / (0.5 + 2 - 1) = 1/3, and k = 0.5 gives 0.5 / 0.75
    // = 2/3. So k above 1 bends it down and k below 1 bends it up. For t = 0 and k = 0 the formula
    // would be 0 / 0, and the expected result is 0.
    for (const Case& c : {Case{0.3f, 1.0f, 0.3f}, Case{0.5f, 2.0f, 1.0f / 3.0f}, Case{0.0f, 0.0f, 0.0f},
                          Case{1.0f, 5.0f, 1.0f}, Case{0.5f, 0.5f, 2.0f / 3.0f}}) {
        EXPECT_FLOAT_EQ(UnitCurve(c.t, c.k), c.expected) << c.t << " " << c.k;
    }
    EXPECT_EQ(SCurve(0.5f), 0.5f);
    EXPECT_EQ(SCurve(1.0f), 1.0f);
    // The curves for k1 = 1 and k2 = 2 give 0.5 and 1/3. The weight between them is itself curved,
    // by k3 = 0.5, to 2/3, so the result is about 0.389.
    EXPECT_FLOAT_EQ(BlendCurve(0.5f, 1.0f, 2.0f, 0.5f), Lerp(0.5f, 1.0f / 3.0f, 2.0f / 3.0f));
}

// RescaleAndCurve keeps the sign, does not clamp, and returns |x| (signed) for an empty range.
TEST(QdMathsScalars, RescaleAndCurve) {
    const float t = 0.5f;
    EXPECT_FLOAT_EQ(RescaleAndCurve(0.5f, 0.0f, 1.0f, 5.0f), t / (t + 5.0f * (1.0f - t)));
    EXPECT_FLOAT_EQ(RescaleAndCurve(-0.5f, 0.0f, 1.0f, 5.0f), -t / (t + 5.0f * (1.0f - t)));
    // 3 lies one range width above [1, 2] and rescales to 2, which the linear k = 1 passes through
    // unchanged.
    EXPECT_FLOAT_EQ(RescaleAndCurve(3.0f, 1.0f, 2.0f, 1.0f), 2.0f);
    EXPECT_EQ(RescaleAndCurve(0.7f, 2.0f, 2.0f, 3.0f), 0.7f);
    EXPECT_EQ(RescaleAndCurve(-0.7f, 2.0f, 2.0f, 3.0f), -0.7f);
}

TEST(QdMathsScalars, SmallHelpers) {
    EXPECT_EQ(Sgn(0.0f), 1.0f);
    EXPECT_EQ(Sgn(-0.1f), -1.0f);
    EXPECT_EQ(IntToFloat(-7), -7.0f);
    EXPECT_EQ(fmax2(1.0f, 2.0f), 2.0f);
    EXPECT_EQ(fmax2(3.0f, 2.0f), 3.0f);
    // A comparison with NaN is false, so the second argument is returned. The order of the
    // arguments therefore matters when one may be NaN.
    EXPECT_EQ(fmax2(std::nanf(""), 2.0f), 2.0f);
    EXPECT_EQ(fabs_f(-2.5f), 2.5f);
}

// SafeNormalise refuses near-zero vectors and leaves them (and the output) untouched.
TEST(QdMathsVectors, SafeNormalise) {
    // The squared length 1e-8 is below FLT_EPSILON, about 1.2e-7. The w of 3 must not count, or
    // the vector would pass as long enough.
    cVector tiny(1e-4f, 0.0f, 0.0f, 3.0f);
    EXPECT_FALSE(SafeNormalise(tiny));
    EXPECT_TRUE(Same(tiny, cVector(1e-4f, 0.0f, 0.0f, 3.0f)));
    cVector out(9, 9, 9, 9);
    EXPECT_FALSE(SafeNormalise(tiny, out));
    EXPECT_TRUE(Same(out, cVector(9, 9, 9, 9)));

    // The length is 5 from y and z alone; including w would make it the root of 34 and spoil 0.6
    // and 0.8.
    cVector v(0.0f, 3.0f, 4.0f, 3.0f);
    EXPECT_TRUE(SafeNormalise(v));
    EXPECT_TRUE(Near(v, cVector(0.0f, 0.6f, 0.8f), 1e-7f));
    EXPECT_EQ(v.w, 0.0f);
    EXPECT_TRUE(Near(Normalised(cVector(0, 0, 0)), VectorZero, 0));

    SafeLerp(cVector(0, 0, 0, 1), cVector(2, 4, 6, 1), 0.5f, out);
    EXPECT_TRUE(Same(out, cVector(1, 2, 3, 0)));
}

// Rotations of a vector about y and about an arbitrary axis.
TEST(QdMathsVectors, Rotations) {
    cVector v(1.0f, 2.0f, 0.0f, 5.0f);
    // A positive quarter turn takes +x to -z.
    RotateY(v, kPi * 0.5f);
    EXPECT_TRUE(Near(v, cVector(0.0f, 2.0f, -1.0f), 1e-6f));
    EXPECT_EQ(v.w, 5.0f);

    cVector r(1.0f, 0.0f, 0.0f, 5.0f);
    // The axis has length 2, so callers need not normalise it. A positive turn about +z takes +x
    // to -y.
    RotateAroundAxis(r, cVector(0, 0, 2), kPi * 0.5f);
    EXPECT_TRUE(Near(r, cVector(0.0f, -1.0f, 0.0f), 1e-6f));
    EXPECT_EQ(r.w, 0.0f);
}

// Aiming keeps the translation and yields an orthonormal basis facing the direction, also straight down.
TEST(QdMathsMatrices, AimAndLookAt) {
    // Straight down has no right vector under a y-up rule, and the last direction is about 0.002
    // radians from vertical. Both must still give a full basis.
    for (const cVector& dir : {cVector(1, 0, 0), cVector(0.3f, 0.2f, -2), cVector(0, -1, 0), cVector(0, 5, 0.01f)}) {
        cMatrix m = MatrixIdentity;
        m.wa = cVector(1, 2, 3, 1);
        MatrixAimAtDirection(m, dir);
        EXPECT_TRUE(Orthonormal(m)) << dir.x << " " << dir.y << " " << dir.z;
        EXPECT_TRUE(Near(m.za, Normalised(dir), 1e-6f));
        EXPECT_TRUE(Same(m.wa, cVector(1, 2, 3, 1)));
    }
    cMatrix m = MatrixIdentity;
    m.wa = cVector(1, 2, 3, 1);
    // The target is a point: less the translation (1, 2, 3) it leaves (0, 0, 7), which is the z
    // axis.
    MatrixAimAt(m, cVector(1, 2, 10));
    EXPECT_TRUE(Near(m.za, VectorZAxis, 1e-6f));
    EXPECT_TRUE(Near(m.xa, VectorXAxis, 1e-6f));

    // The matrix still holds the translation from above, so the check on wa below proves that it
    // is reset. Facing -z with y up puts the right vector at -x.
    LookAt(cVector(5, 5, 5), cVector(5, 5, 0), VectorYAxis, m);
    EXPECT_TRUE(Near(m.za, cVector(0, 0, -1), 1e-6f));
    EXPECT_TRUE(Near(m.xa, cVector(-1, 0, 0), 1e-6f));
    EXPECT_TRUE(Near(m.ya, cVector(0, 1, 0), 1e-6f));
    EXPECT_TRUE(Same(m.wa, VectorWAxis));

    cMatrix srt;
    cMatrix rot;
    rot.BuildRotateZ(0.5f);
    // Each row takes its own factor, so ya is scaled by 3. The translation goes in with w 0 and
    // must come out with w 1.
    MatrixFromSRT(cVector(2, 3, 4), rot, cVector(7, 8, 9, 0), srt);
    EXPECT_TRUE(Same(srt.ya, rot.ya * 3.0f));
    EXPECT_TRUE(Same(srt.wa, cVector(7, 8, 9, 1)));
}

// The right vector is refused for zero and vertical forwards.
TEST(QdMathsVectors, GetRightAssumeYUp) {
    cVector right(0, 0, 0, 4);
    for (const cVector& f : {cVector(0, 2, 0), cVector(0, -3, 0), cVector(0, 0, 0)}) {
        // Refilled on each pass so that the fallback must be written afresh. It replaces w as
        // well, whereas success keeps it.
        right = cVector(7, 7, 7, 7);
        EXPECT_FALSE(GetRightAssumeYUp(f, right));
        EXPECT_TRUE(Same(right, VectorXAxis));
    }
    right = cVector(0, 0, 0, 4);
    EXPECT_TRUE(GetRightAssumeYUp(cVector(0, 0, 2), right));
    EXPECT_TRUE(Near(right, cVector(1, 0, 0), 1e-7f));
    EXPECT_EQ(right.w, 4.0f);
}

// Euler angles of a rotation built from known angles, including the near-gimbal branch.
TEST(QdMathsMatrices, EulerAngles) {
    cMatrix m;
    m.BuildRotate(cVector(0.3f, -0.5f, 1.2f));
    cVector e(0, 0, 0, 8);
    EulerFromMatrix(m, e);
    EXPECT_EQ(e.w, 8.0f);
    // BuildRotate turns the other way from the rows this extraction reads, so every angle comes back negated.
    EXPECT_NEAR(e.x, -0.3f, 1e-5f);
    EXPECT_NEAR(e.y, 0.5f, 1e-5f);
    EXPECT_NEAR(e.z, -1.2f, 1e-5f);

    m.BuildRotateY(kPi * 0.5f);
    EulerFromMatrix(m, e);
    EXPECT_EQ(e.z, 0.0f);
    // Near a quarter turn the sine is almost flat: an angle 3e-4 off changes it by about 5e-8,
    // less than a float can resolve there. Hence the wider tolerance.
    EXPECT_NEAR(e.y, -kPi * 0.5f, 1e-3f);

    cQuat q;
    q.Build(VectorXAxis, 0.4f);
    EulerFromQuaternion(q, e);
    // A quaternion's matrix rotates rows by the conjugate.
    EXPECT_NEAR(e.x, -0.4f, 1e-5f);
    EXPECT_NEAR(e.y, 0.0f, 1e-6f);
}

// Angle between directions, through the fast arc cosine.
TEST(QdMathsVectors, AngleBetween) {
    EXPECT_NEAR(AngleBetween(cVector(2, 0, 0), cVector(0, 0, 3)), kPi * 0.5f, 1e-5f);
    // Parallel and opposite directions must give exactly 0 and pi, whatever their lengths.
    EXPECT_EQ(AngleBetween(cVector(2, 0, 0), cVector(5, 0, 0)), 0.0f);
    EXPECT_EQ(AngleBetween(cVector(0, 3, 0), cVector(0, -2, 0)), kPi);
    // Normalising (1, 1, 1) rounds, and a cosine short of 1 by 1.2e-7 already means an angle of
    // about 5e-4, so exact zero cannot be asked for.
    EXPECT_NEAR(AngleBetween(cVector(1, 1, 1), cVector(1, 1, 1)), 0.0f, 1e-3f);
}

// A direction becomes a rotation whose matrix has that direction as its z row; direction slerp.
TEST(QdMathsVectors, DirectionQuaternionAndSlerp) {
    // Deliberately not of unit length, so the conversion has to normalise it.
    const cVector dir(1.0f, 0.5f, -2.0f);
    cQuat q;
    DirectionVector2Quaternion(dir, q);
    cMatrix m;
    q.ToMatrix(m);
    EXPECT_TRUE(Near(m.za, Normalised(dir), 1e-5f));

    cVector out;
    Slerp(VectorXAxis, VectorZAxis, 0.5f, out);
    EXPECT_TRUE(Near(out, Normalised(cVector(1, 0, 1)), 1e-5f));
    Slerp(VectorXAxis, VectorZAxis, 0.0f, out);
    EXPECT_TRUE(Near(out, VectorXAxis, 1e-5f));
    EXPECT_EQ(out.w, 0.0f);
}

// Nearest point on a segment: the ends for points beyond them, the projection between.
TEST(QdMathsGeometry, NearestPointOnLineSegment) {
    const cVector s(0, 0, 0), e(10, 0, 0);
    struct Case {
        cVector p;
        cVector expected;
    };
    // In turn: before the start, level with the start, beyond the end, and between. The last
    // projects to 4 * 10 / 100 = 0.4 of the segment, so x is 4.
    for (const Case& c : {Case{cVector(-5, 3, 0), s}, Case{cVector(0, 3, 0), s}, Case{cVector(15, -1, 2), e},
                          Case{cVector(4, 7, -7), cVector(4, 0, 0)}}) {
        EXPECT_TRUE(Near(NearestPointOnLineSegment(s, e, c.p), c.expected, 1e-6f)) << c.p.x;
    }
}

// The segment must cross the plane strictly between its ends.
TEST(QdMathsGeometry, PlaneLineIntersection) {
    const cVector point(0, 1, 0), normal(0, 1, 0);
    cVector out(9, 9, 9, 9);
    // The segment climbs from y = 0 to 4 and meets y = 1 a quarter of the way along, at z = 1 +
    // 0.25 * 4 = 2. A quarter is exact in binary, so exact equality holds.
    EXPECT_TRUE(PlaneLineIntersection(point, normal, cVector(1, 0, 1), cVector(1, 4, 5), out));
    EXPECT_TRUE(Same(out, cVector(1, 1, 2, 0)));
    out = cVector(9, 9, 9, 9);
    // Ending on the plane, starting on it, lying wholly above it, and running almost parallel
    // below it all count as no crossing.
    EXPECT_FALSE(PlaneLineIntersection(point, normal, cVector(0, 0, 0), cVector(0, 1, 0), out));
    EXPECT_FALSE(PlaneLineIntersection(point, normal, cVector(0, 1, 0), cVector(0, 2, 0), out));
    EXPECT_FALSE(PlaneLineIntersection(point, normal, cVector(0, 2, 0), cVector(0, 3, 0), out));
    EXPECT_FALSE(PlaneLineIntersection(point, normal, cVector(0, 0, 0), cVector(5, 0.0005f, 0), out));
    EXPECT_TRUE(Same(out, cVector(9, 9, 9, 9)));
}

// The squared difference ignores the w column.
TEST(QdMathsGeometry, FrobeniusNormDiff43) {
    cMatrix a = MatrixIdentity;
    cMatrix b = MatrixIdentity;
    b.xa.w = 5;
    b.wa.w = -3;
    EXPECT_EQ(FrobeniusNormDiff43(a, b), 0.0f);
    // This puts wa.w back to 1, while xa.w stays 5 and still must not count. The translation adds
    // 1 + 4 and ya.y adds (3 - 1) squared, giving 9; a square root would give 3.
    b.wa = cVector(1, 2, 0, 1);
    b.ya.y = 3;
    EXPECT_EQ(FrobeniusNormDiff43(a, b), 1.0f + 4.0f + 4.0f);
}

}  // namespace
