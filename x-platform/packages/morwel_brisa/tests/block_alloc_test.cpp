// The block pool: chunks taken on demand, blocks reused, exhaustion reported as null.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "BrisaBlockAlloc.h"
#include "testing/budget_allocator.h"

namespace {

TEST(BrisaBlockAlloc, ChunksOnDemandReuseAndExhaustion) {
    Testing::BudgetAllocator heap(2);
    cBrisaBlockAlloc pool;
    ASSERT_TRUE(pool.Init(&heap, 24, 4, 0, "Pool"));
    EXPECT_EQ(heap.live, 0) << "no memory before the first block";
    std::set<void*> blocks;
    for (int i = 0; i < 8; ++i) {
        void* block = pool.Alloc();
        ASSERT_NE(block, nullptr) << i;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        blocks.insert(block);
    }
    EXPECT_EQ(blocks.size(), 8u);
    EXPECT_EQ(pool.ChunkCount(), 2u);
    EXPECT_EQ(heap.lastName, "Pool");
    EXPECT_EQ(pool.Alloc(), nullptr) << "the allocator has nothing more";

    void* returned = *blocks.begin();
    pool.DeAlloc(returned);
    EXPECT_EQ(pool.Alloc(), returned) << "a returned block is handed out again";
    int local = 0;
    pool.DeAlloc(&local);
    pool.DeAlloc(nullptr);
    EXPECT_EQ(pool.BlocksInUse(), 8u) << "foreign blocks are refused";

    pool.DeInit();
    EXPECT_EQ(heap.live, 0);
    EXPECT_EQ(pool.Alloc(), nullptr) << "a released pool gives nothing";
}

TEST(BrisaBlockAlloc, ChunkLimitAndBadSetUp) {
    Testing::BudgetAllocator heap;
    cBrisaBlockAlloc pool;
    EXPECT_FALSE(pool.Init(nullptr, 16, 4));
    EXPECT_FALSE(pool.Init(&heap, 16, 0));
    ASSERT_TRUE(pool.Init(&heap, 16, 2, 1));
    EXPECT_NE(pool.Alloc(), nullptr);
    EXPECT_NE(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.Alloc(), nullptr) << "one chunk at most";
}

}  // namespace
