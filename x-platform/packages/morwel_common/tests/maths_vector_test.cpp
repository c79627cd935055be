/*
 * Checks cVector arithmetic, products and lengths, above all what becomes of the fourth component
 * w. The inputs are small numbers whose results a float holds exactly, so a tolerance is kept for
 * the nonzero length and the normalised vector.
 */
#include "Maths/cVector.h"
#include "maths_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const cVector kA(1.0f, 2.0f, 3.0f, 1.0f);
const cVector kB(4.0f, -5.0f, 6.0f, 1.0f);

// What each operation does with w: value results write 0, in-place ones keep the destination's.
TEST(MathsVector, WRules) {
    EXPECT_TRUE(BitEqual(kA + kB, cVector(5.0f, -3.0f, 9.0f, 0.0f)));
    EXPECT_TRUE(BitEqual(kA - kB, cVector(-3.0f, 7.0f, -3.0f, 0.0f)));
    EXPECT_TRUE(BitEqual(-kA, cVector(-1.0f, -2.0f, -3.0f, 0.0f)));
    EXPECT_TRUE(BitEqual(kA * 2.0f, cVector(2.0f, 4.0f, 6.0f, 0.0f)));
    EXPECT_TRUE(BitEqual(2.0f * kA, cVector(2.0f, 4.0f, 6.0f, 0.0f)));
    EXPECT_TRUE(BitEqual(kA / 2.0f, cVector(0.5f, 1.0f, 1.5f, 0.0f)));
    EXPECT_TRUE(BitEqual(cVector(1.0f, 2.0f, 3.0f), cVector(1.0f, 2.0f, 3.0f, 0.0f)));

    // None of the x, y and z results below is 7, so a w that still reads 7 was left alone. The *=
    // and /= steps carry on from the result before them.
    cVector d(0.0f, 0.0f, 0.0f, 7.0f);
    d.Add(kA, kB);
    EXPECT_TRUE(BitEqual(d, cVector(5.0f, -3.0f, 9.0f, 7.0f)));
    d.Mul(kA, kB);
    EXPECT_TRUE(BitEqual(d, cVector(4.0f, -10.0f, 18.0f, 7.0f)));
    d.Mul(kA, 3.0f);
    EXPECT_TRUE(BitEqual(d, cVector(3.0f, 6.0f, 9.0f, 7.0f)));
    d *= 2.0f;
    EXPECT_TRUE(BitEqual(d, cVector(6.0f, 12.0f, 18.0f, 7.0f)));
    d /= 3.0f;
    EXPECT_TRUE(BitEqual(d, cVector(2.0f, 4.0f, 6.0f, 7.0f)));
    // Here w takes part: 1 + 1 gives 2, and the Mul4 below gives 1 * 3 = 3.
    d.Add4(kA, kB);
    EXPECT_TRUE(BitEqual(d, cVector(5.0f, -3.0f, 9.0f, 2.0f)));
    d.Mul4(kA, cVector(1.0f, 1.0f, 1.0f, 3.0f));
    EXPECT_TRUE(BitEqual(d, cVector(1.0f, 2.0f, 3.0f, 3.0f)));
    d.Set(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(d.w, 0.0f);
    // Set has just left w at 0, so it is made nonzero to show that Zero clears it.
    d.w = 5.0f;
    d.Zero();
    EXPECT_TRUE(BitEqual(d, cVector(0.0f, 0.0f, 0.0f, 0.0f)));
}

// Cross and dot products ignore w.
TEST(MathsVector, CrossAndDot) {
    EXPECT_TRUE(BitEqual(cVector(1.0f, 0.0f, 0.0f, 9.0f) * cVector(0.0f, 1.0f, 0.0f, 9.0f),
                         cVector(0.0f, 0.0f, 1.0f, 0.0f)));
    // 2*6 - 3*(-5) = 27, 3*4 - 1*6 = 6 and 1*(-5) - 2*4 = -13.
    EXPECT_TRUE(BitEqual(kA * kB, cVector(27.0f, 6.0f, -13.0f, 0.0f)));
    // 4 - 10 + 18 = 12; counting w would give 13.
    EXPECT_EQ(kA % kB, 12.0f);
    EXPECT_EQ(kA.Dot(kB), 12.0f);
}

// Lengths and normalisation; a zero vector stays zero with no infinities.
TEST(MathsVector, LengthAndNormalise) {
    const cVector v(3.0f, 4.0f, 12.0f, 5.0f);
    // 9 + 16 + 144 = 169; the w of 5 would add 25.
    EXPECT_EQ(v.SquaredLength(), 169.0f);
    EXPECT_FLOAT_EQ(v.Length(), 13.0f);

    cVector n = v;
    n.Normalise();
    EXPECT_TRUE(VectorNear(n, cVector(3.0f / 13, 4.0f / 13, 12.0f / 13, 5.0f), 1e-7f));

    cVector z(0.0f, 0.0f, 0.0f, 2.0f);
    EXPECT_EQ(z.Length(), 0.0f);
    z.Normalise();
    EXPECT_TRUE(BitEqual(z, cVector(0.0f, 0.0f, 0.0f, 2.0f)));
}

}  // namespace
