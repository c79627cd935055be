// The games' shared time and number conversions, judged on the console's arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Games/GameTime.h"

namespace {

// Each row feeds one float through SaturatingU32. C++ leaves a float-to-unsigned cast undefined
// when the value is out of range or NaN, so the rows below zero, from 2^32 up and for both NaN
// signs pin results a bare cast would not promise.
TEST(GameTime, SaturatingU32TruncatesTowardZeroAndSaturates) {
    struct Case {
        float in;
        u32 out;
    };
    const Case cases[] = {
        {-5000.0f, 0u},
        {-0.9f, 0u},
        {-0.0f, 0u},
        {0.0f, 0u},
        {0.99f, 0u},
        {1.0f, 1u},
        {299.7f, 299u},
        {4294967040.0f, 4294967040u},  // the largest float below 2^32
        {4294967296.0f, 4294967295u},
        {1.0e20f, 4294967295u},
        {std::numeric_limits<float>::infinity(), 4294967295u},
        {-std::numeric_limits<float>::infinity(), 0u},
        {std::numeric_limits<float>::quiet_NaN(), 0u},
        {-std::numeric_limits<float>::quiet_NaN(), 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Games::SaturatingU32(c.in), c.out);
    }
}

TEST(GameTime, TicksToMsTruncatesTowardZero) {
    struct Case {
        s32 ticks;
        s32 ms;
    };
    // Three ticks make a millisecond: 2999 / 3 is 999.67 and gives 999, while -4 / 3 is -1.33 and
    // gives -1, not the -2 of rounding down.
    const Case cases[] = {
        {0, 0}, {2, 0}, {3, 1}, {2999, 999}, {3000, 1000}, {-2, 0}, {-3, -1}, {-4, -1}, {-6, -2},
        {2147483647, 715827882}, {-2147483647 - 1, -715827882},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(Games::TicksToMs(c.ticks), c.ms);
        EXPECT_EQ(Games::TicksToMs(cTime(c.ticks)), c.ms);
    }
}

TEST(GameTime, TicksToSecondsUsesTheFloatThird) {
    // Products worked in single precision: the float nearest 0.00033333333 is 0.000333333329763.
    EXPECT_EQ(Games::TicksToSeconds(0), 0.0f);
    EXPECT_EQ(Games::TicksToSeconds(1), 0.000333333329763f);
    // 2250 times the stored third is 0.749999992, nearer to 0.75 than to the float below it, so
    // the exact comparison holds.
    EXPECT_EQ(Games::TicksToSeconds(2250), 0.75f);
    EXPECT_EQ(Games::TicksToSeconds(3000), 1.0f);
    EXPECT_EQ(Games::TicksToSeconds(-1500), -0.5f);
    EXPECT_EQ(Games::TicksToSeconds(cTime(90000)), 30.0f);
}

}  // namespace
