#pragma once
// The render data channel brought up on a counting heap for one test and taken down after it; every
// block the channel took must be back when the test ends.
#include <gtest/gtest.h>

#include "BrisaSmallAlloc.h"
#include "Types/RenderFrameWorkTypes.h"
#include "Vodez/Vodez.h"
#include "Vodez/VodezModule.h"
#include "testing/budget_allocator.h"

class VodezTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(BrisaSmallAlloc::Init(&heap, 0x10000, 0x1000));
        ASSERT_EQ(gVodezModule.PreInit(&heap), 0);
        ASSERT_NE(VODEZ::mpRoot, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(gVodezModule.PostDeInit(), 0);
        ASSERT_NE(BrisaSmallAlloc::mpPages, nullptr);
        EXPECT_EQ(BrisaSmallAlloc::mpPages->mAllocCount, 0) << "small blocks the channel did not give back";
        BrisaSmallAlloc::DeInit();
        EXPECT_EQ(heap.live, 0) << "blocks the channel did not give back";
    }

    static cTime T(s32 ticks) { return cTime(ticks); }

    Testing::BudgetAllocator heap;
};
