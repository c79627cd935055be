// The block pool: a bit per block, the search from the last word that served, and what it refuses.
#include <gtest/gtest.h>

#include <vector>

#include "BrisaBlockAlloc.h"
#include "testing/budget_allocator.h"

namespace {

// Exercises cBrisaBlockAlloc against a heap that counts its live allocations and can be told to
// refuse. Each test brings a pool up with Init, drives Alloc and DeAlloc, and checks the outcome
// by block address, by held count or by the bit words themselves. A block's address is mpData plus
// index times kItemSize, so the tests can name blocks by number. Init has to succeed before blocks
// can be handed out, and DeInit must run before the heap's live count is expected to be zero.
constexpr s32 kItemSize = 48;

// The block index of an address of the pool.
s32 IndexOf(const cBrisaBlockAlloc& pool, void* block) {
    return static_cast<s32>((static_cast<u8*>(block) - pool.mpData) / kItemSize);
}

TEST(BrisaBlockAlloc, HandsOutEveryBlockOnceInIndexOrderThenNull) {
    struct Case {
        s32 count;
    };
    // Counts that do and do not fill their last 32-bit word: 64 fills two words, 32 fills one, 40
    // needs (40 + 31) / 32 = 2 words with only 8 usable bits in the second, and 1 leaves 31 bits
    // that must never be served.
    for (Case c : {Case{64}, Case{32}, Case{40}, Case{1}}) {
        SCOPED_TRACE(c.count);
        Testing::BudgetAllocator heap;
        cBrisaBlockAlloc pool;
        ASSERT_TRUE(pool.Init(&heap, kItemSize, c.count));
        EXPECT_EQ(heap.live, 2) << "bit words and blocks";
        EXPECT_EQ(pool.mBitBlockCount, (c.count + 31) / 32);
        for (s32 i = 0; i < c.count; ++i) {
            void* block = pool.Alloc();
            ASSERT_NE(block, nullptr) << i;
            EXPECT_EQ(block, pool.mpData + i * kItemSize);
        }
        EXPECT_EQ(pool.Alloc(), nullptr) << "one past the count";
        EXPECT_EQ(pool.GetAllocCount(), c.count);
        pool.DeInit();
        EXPECT_EQ(heap.live, 0);
        EXPECT_EQ(pool.Alloc(), nullptr) << "a released pool gives nothing";
    }
}

TEST(BrisaBlockAlloc, ReuseStartsAtTheWordThatServedLast) {
    struct Case {
        s32 count;
        s32 taken;     // blocks taken before block 5 is freed
        s32 expected;  // block the next Alloc returns
    };
    // 64 full: words 1 then 0 are searched, block 5 comes back. 96 with 64 taken: word 1 is full, so
    // word 2 serves before the search wraps to word 0.
    for (Case c : {Case{64, 64, 5}, Case{96, 64, 64}, Case{96, 96, 5}, Case{64, 6, 5}}) {
        SCOPED_TRACE(testing::Message() << c.count << "/" << c.taken);
        Testing::BudgetAllocator heap;
        cBrisaBlockAlloc pool;
        ASSERT_TRUE(pool.Init(&heap, kItemSize, c.count));
        std::vector<void*> blocks;
        for (s32 i = 0; i < c.taken; ++i) {
            blocks.push_back(pool.Alloc());
        }
        pool.DeAlloc(blocks[5]);
        EXPECT_EQ(pool.GetAllocCount(), c.taken - 1);
        EXPECT_EQ(IndexOf(pool, pool.Alloc()), c.expected);
        pool.DeInit();
    }
}

TEST(BrisaBlockAlloc, FreeingWhatIsNotAHeldBlockChangesNothing) {
    Testing::BudgetAllocator heap;
    cBrisaBlockAlloc pool;
    ASSERT_TRUE(pool.Init(&heap, kItemSize, 64));
    void* first = pool.Alloc();
    void* second = pool.Alloc();
    pool.DeAlloc(second);
    pool.DeAlloc(second);
    EXPECT_EQ(pool.GetAllocCount(), 1) << "a free block freed again";
    pool.DeAlloc(nullptr);
    // Three bytes before the pool, -3 / 48 truncates to 0, so a check on the index alone would
    // take this for block 0 and free it.
    pool.DeAlloc(pool.mpData - 3);
    pool.DeAlloc(pool.mpData + 64 * kItemSize);
    int local = 0;
    pool.DeAlloc(&local);
    EXPECT_EQ(pool.GetAllocCount(), 1) << "pointers outside the blocks";
    EXPECT_EQ(pool.mpBits[0], 1u);

    // 24 / 48 gives index 0, so the first block, the last one held, is released.
    pool.DeAlloc(static_cast<u8*>(first) + kItemSize / 2);
    EXPECT_EQ(pool.GetAllocCount(), 0) << "a pointer inside a block frees that block";
    pool.DeInit();
}

TEST(BrisaBlockAlloc, FlushFreesEveryBlockWithoutTouchingThem) {
    Testing::BudgetAllocator heap;
    cBrisaBlockAlloc pool;
    ASSERT_TRUE(pool.Init(&heap, kItemSize, 40));
    for (int i = 0; i < 40; ++i) {
        *static_cast<u8*>(pool.Alloc()) = 0x5A;
    }
    pool.Flush();
    EXPECT_EQ(pool.GetAllocCount(), 0);
    EXPECT_EQ(pool.mIndexLast, 0);
    void* block = pool.Alloc();
    EXPECT_EQ(block, pool.mpData);
    // The byte written before the flush is still there, so Flush resets bookkeeping only.
    EXPECT_EQ(*static_cast<u8*>(block), 0x5A);
    for (int i = 1; i < 40; ++i) {
        ASSERT_NE(pool.Alloc(), nullptr);
    }
    EXPECT_EQ(pool.Alloc(), nullptr) << "the bits past block 39 stay set after a flush";
    pool.DeInit();
}

TEST(BrisaBlockAlloc, InitTakesBothArraysTaggedOrNothing) {
    Testing::BudgetAllocator heap;
    cBrisaBlockAlloc pool;
    ASSERT_TRUE(pool.Init(&heap, kItemSize, 64));
    EXPECT_EQ(heap.lastName, "cBrisaBlockAlloc::data::");
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pool.mpData) % 16, 0u);

    struct Case {
        int budget;
        s32 size;
        s32 count;
    };
    // Budget 0 refuses the first array and budget 1 the second; the other cases have allocations
    // to spare and fail on a zero or negative size or count.
    for (Case c : {Case{0, 16, 64}, Case{1, 16, 64}, Case{5, 16, 0}, Case{5, 0, 8}, Case{5, -16, 8}}) {
        SCOPED_TRACE(testing::Message() << c.budget << " " << c.size << "x" << c.count);
        Testing::BudgetAllocator tight(c.budget);
        cBrisaBlockAlloc failed;
        EXPECT_FALSE(failed.Init(&tight, c.size, c.count));
        EXPECT_EQ(tight.live, 0) << "a half-made pool gives back what it took";
        EXPECT_EQ(failed.Alloc(), nullptr);
        failed.DeAlloc(&tight);
    }
    // Even an Init that fails gives up the arrays the pool held, so its earlier blocks must not be
    // used afterwards.
    EXPECT_FALSE(pool.Init(nullptr, 16, 4));
    EXPECT_EQ(heap.live, 0) << "Init over a live pool releases it first";
}

}  // namespace
