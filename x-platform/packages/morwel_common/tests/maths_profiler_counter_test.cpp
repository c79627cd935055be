#include "Profiler/sProfilerCounter.h"

#include <gtest/gtest.h>

namespace {

sProfilerCounter Fresh() {
    sProfilerCounter c;
    c.mBudget = 111;
    c.mPauseStamp = 222;
    c.mHighTide = c.mHits = c.mStamp = c.mValue = 99;
    c.mTotal = 99;
    c.Init();
    return c;
}

// Init clears the running figures but keeps the budget and the pause stamp.
TEST(ProfilerCounter, InitKeepsBudget) {
    const sProfilerCounter c = Fresh();
    EXPECT_EQ(c.mBudget, 111u);
    EXPECT_EQ(c.mPauseStamp, 222u);
    EXPECT_EQ(c.mHighTide, 0u);
    EXPECT_EQ(c.mHits, 0u);
    EXPECT_EQ(c.mStamp, 0u);
    EXPECT_EQ(c.mTotal, 0u);
    EXPECT_EQ(c.mValue, 0u);
}

// Intervals: from stamp 0 without a Start, across the 32-bit wrap, and the high tide.
TEST(ProfilerCounter, StartStop) {
    sProfilerCounter c = Fresh();
    c.Stop(10);
    EXPECT_EQ(c.mValue, 10u);
    c.Start(0xFFFFFFFEu);
    c.Stop(5);
    EXPECT_EQ(c.mValue, 7u);
    EXPECT_EQ(c.mTotal, 17u);
    EXPECT_EQ(c.mHits, 2u);
    EXPECT_EQ(c.mHighTide, 10u);
    c.Start(100);
    c.Stop(110);
    EXPECT_EQ(c.mHighTide, 10u);
    EXPECT_EQ(c.mHits, 3u);
}

// The total carries past 32 bits.
TEST(ProfilerCounter, TotalIs64Bit) {
    sProfilerCounter c = Fresh();
    c.Start(0);
    c.Stop(0x80000000u);
    c.Update(0x80000000u);
    EXPECT_EQ(c.mTotal, 0x100000000ull);
    EXPECT_EQ(c.mStamp, 0u);
    EXPECT_EQ(c.mHighTide, 0x80000000u);
    EXPECT_EQ(c.mHits, 2u);
}

// Update feeds a value directly and clears the stamp.
TEST(ProfilerCounter, Update) {
    sProfilerCounter c = Fresh();
    c.Start(50);
    c.Update(3);
    c.Update(9);
    EXPECT_EQ(c.mStamp, 0u);
    EXPECT_EQ(c.mValue, 9u);
    EXPECT_EQ(c.mTotal, 12u);
    EXPECT_EQ(c.mHighTide, 9u);
}

}  // namespace
