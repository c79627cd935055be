#include "Maths/qtrig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The cosine table is a compile-time constant, usable before any static initialiser runs.
static_assert(gQtrigCosMults[0] == -0.5f && gQtrigCosMults[7] == 4.7794773e-14f);
constexpr float kPi = 3.1415927f;

// Square root: exact at 0, within single-precision rounding elsewhere.
TEST(MathsQtrig, SquareRoot) {
    EXPECT_EQ(qsqrtf(0.0f), 0.0f);
    EXPECT_EQ(qsqrtf(4.0f), 2.0f);
    for (float s : {1e-30f, 2.0f, 3.0f, 0.5f, 12345.678f, 1e30f}) {
        EXPECT_FLOAT_EQ(qsqrtf(s), std::sqrt(s)) << s;
    }
    EXPECT_EQ(qrecipsqrtf(0.0f), 0.0f);
    EXPECT_EQ(qrecipsqrtf(16.0f), 0.25f);
}

// Cosine and sine follow the C library to about 1e-7 over several turns.
TEST(MathsQtrig, CosineAndSineSweep) {
    for (float x = -20.0f; x <= 20.0f; x += 0.01f) {
        ASSERT_NEAR(qcosf(x), std::cos(static_cast<double>(x)), 1e-6) << x;
        ASSERT_NEAR(qsinf(x), std::sin(static_cast<double>(x)), 1.5e-6) << x;
    }
}

TEST(MathsQtrig, CosineAndSineFixedPoints) {
    EXPECT_EQ(qcosf(0.0f), 1.0f);
    EXPECT_NEAR(qcosf(kPi), -1.0f, 1e-6f);
    EXPECT_EQ(qcosf(-6.28f), qcosf(6.28f));
    EXPECT_NEAR(qcosf(6.28f), 0.99999, 1e-5);
    EXPECT_NEAR(qcosf(100.0f), std::cos(100.0), 1e-5);
    EXPECT_NEAR(qcosf(kQtrigHalfPi), 0.0f, 1e-7f);
    EXPECT_NEAR(qsinf(kQtrigHalfPi), 1.0f, 1e-6f);
    EXPECT_NEAR(qsinf(0.0f), 0.0f, 1e-7f);
}

// Arc cosine: exact at the ends and the middle, clamped outside [-1, 1].
TEST(MathsQtrig, ArcCosine) {
    struct Case {
        float x;
        float expected;
    };
    for (const Case& c : {Case{1.0f, 0.0f}, Case{0.0f, kQtrigHalfPi}, Case{-0.0f, kQtrigHalfPi}, Case{-1.0f, kPi},
                          Case{2.0f, 0.0f}, Case{-3.0f, kPi}, Case{1e30f, 0.0f}}) {
        EXPECT_EQ(qacosf(c.x), c.expected) << c.x;
    }
    for (float x = -1.0f; x <= 1.0f; x += 0.001f) {
        ASSERT_NEAR(qacosf(x), std::acos(static_cast<double>(x)), 1e-5) << x;
    }
}

// Arc tangent: both branches (|t| <= 1 and beyond) stay close to the C library and odd.
TEST(MathsQtrig, ArcTangent) {
    EXPECT_EQ(qatanf(0.0f), 0.0f);
    for (float t : {0.25f, 0.999f, 1.0f, 1.001f, 4.0f, 1000.0f}) {
        EXPECT_NEAR(qatanf(t), std::atan(static_cast<double>(t)), 1e-5) << t;
        EXPECT_EQ(qatanf(-t), -qatanf(t)) << t;
    }
}

// Float-to-integer truncation saturates like the processor instead of being undefined.
TEST(MathsQtrig, TruncationSaturates) {
    EXPECT_EQ(QTruncToS32(2.9f), 2);
    EXPECT_EQ(QTruncToS32(-2.9f), -2);
    EXPECT_EQ(QTruncToS32(3e9f), INT32_MAX);
    EXPECT_EQ(QTruncToS32(-3e9f), INT32_MIN);
    EXPECT_EQ(QTruncToS32(std::nanf("")), INT32_MIN);
}

}  // namespace
