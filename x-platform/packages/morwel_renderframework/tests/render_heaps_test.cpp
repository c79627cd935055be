#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Memory/PlatformResource.h"
#include "Memory/cHeapManager.h"
#include "Memory/cSlotAllocator.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/GraphicsAllocator.h"
#include "platform/console_memory.h"
#include "testing/budget_allocator.h"

namespace {

// The pool's tables (and its slots when they came from the heap) back to the heap: the pool itself frees
// nothing, as its owner's heap outlives it.
void GiveBack(cSlotAllocator& pool, Testing::BudgetAllocator& heap, bool slotsFromHeap) {
    heap.Free(pool.mpSlotBits, 0);
    heap.Free(pool.mpSlotMultiCount, 0);
    if (slotsFromHeap) {
        heap.Free(pool.mpSlotBase, 0);
    }
}

// A pool of `slots` 16-byte records in a host buffer, its tables from a counting heap.
struct Pool {
    explicit Pool(u32 slots, cSlotAllocator::eSlotFullBehaviour behaviour = cSlotAllocator::SFB_FAIL)
        : memory(slots * 16) {
        EXPECT_TRUE(pool.Init("TestPool", 16, slots, memory.data(), &heap, behaviour));
    }
    ~Pool() { GiveBack(pool, heap, false); }
    u32 Index(const void* p) const { return static_cast<u32>((static_cast<const u8*>(p) - memory.data()) / 16); }

    Testing::BudgetAllocator heap;
    std::vector<u8> memory;
    cSlotAllocator pool;
};

// Forty slots take two bit words; single slots come in order and the 24 bits past the pool are never
// handed out; a freed slot is the next one taken.
TEST(SlotAllocator, FortySlotPoolHandsOutEachSlotOnce) {
    Pool p(40);
    EXPECT_EQ(p.pool.mSlotChunks, 2u);
    EXPECT_EQ(p.heap.live, 2) << "the count and bit arrays";
    std::vector<void*> taken;
    for (u32 i = 0; i < 40; ++i) {
        void* slot = p.pool.SlotAlloc();
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(p.Index(slot), i);
        taken.push_back(slot);
    }
    EXPECT_EQ(p.pool.SlotAlloc(), nullptr) << "slots 40 to 63 do not exist";
    EXPECT_EQ(p.pool.mSlotUsedCount, 40);
    EXPECT_EQ(p.pool.mpSlotBits[1], 0xFFu);
    p.pool.Free(taken[3], 16);
    EXPECT_EQ(p.pool.mSlotUsedCount, 39);
    EXPECT_EQ(p.pool.Alloc(16, "x", 0), taken[3]);
    EXPECT_EQ(p.pool.mAllocCount, 0);
}

// Requests of several slot sizes take runs, also across bit words, and free them whole; a request of
// nothing still takes (and marks) one slot.
TEST(SlotAllocator, RunsOfSlots) {
    Pool p(70);
    void* a = p.pool.MultiSlotAlloc(40);  // 2.5 slots: three
    EXPECT_EQ(p.Index(a), 0u);
    EXPECT_EQ(p.pool.mSlotUsedCount, 3);
    EXPECT_EQ(p.pool.mpSlotMultiCount[0], 3);
    for (u32 i = 3; i < 30; ++i) {
        ASSERT_EQ(p.Index(p.pool.SlotAlloc()), i);
    }
    void* across = p.pool.MultiSlotAlloc(5 * 16);  // slots 30 to 34: over the first word's end
    EXPECT_EQ(p.Index(across), 30u);
    EXPECT_EQ(p.pool.mpSlotBits[0] >> 30, 3u);
    EXPECT_EQ(p.pool.mpSlotBits[1] & 7u, 7u);
    p.pool.Free(a, 40);
    EXPECT_EQ(p.pool.mSlotUsedCount, 32);
    EXPECT_EQ(p.pool.mpSlotBits[0] & 7u, 0u);
    EXPECT_EQ(p.Index(p.pool.MultiSlotAlloc(48)), 0u) << "the freed run is found again";
    p.pool.Free(across, 80);
    EXPECT_EQ(p.pool.mpSlotBits[1] & 7u, 0u);
    EXPECT_EQ(p.pool.mSlotUsedCount, 30);
    EXPECT_EQ(p.pool.MultiSlotAlloc(71 * 16), nullptr) << "longer than the pool";

    void* nothing = p.pool.Alloc(0, "empty", 0);
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(p.Index(nothing), 30u) << "the lowest free slot, marked";
    EXPECT_EQ(p.pool.mSlotUsedCount, 31);
    EXPECT_NE(p.pool.SlotAlloc(), nothing);
}

// A full pool with heap fallback takes blocks from its heap and gives them back; a block lying below
// the pool (whose unsigned distance wraps) is the heap's, never a slot.
TEST(SlotAllocator, FallbackToTheHeapAndForeignBlocks) {
    Pool p(2, cSlotAllocator::SFB_HEAPALLOC);
    void* s0 = p.pool.SlotAlloc();
    void* s1 = p.pool.SlotAlloc();
    ASSERT_NE(s1, nullptr);
    const int tables = p.heap.live;
    void* extra = p.pool.SlotAlloc();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(p.pool.mAllocCount, 1);
    EXPECT_EQ(p.heap.lastName, "cSlotAllocator::SlotAlloc");
    void* big = p.pool.MultiSlotAlloc(100);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(p.pool.mAllocCount, 2);
    EXPECT_EQ(p.heap.live, tables + 2);
    p.pool.Free(extra, 16);
    p.pool.Free(big, 100);
    EXPECT_EQ(p.pool.mAllocCount, 0);
    EXPECT_EQ(p.heap.live, tables);
    EXPECT_EQ(p.pool.mSlotUsedCount, 2) << "the slots are untouched";

    // A heap block placed just below the pool in the same buffer.
    std::vector<u8> buffer(64 + 4 * 16);
    Testing::BudgetAllocator heap;
    cSlotAllocator low;
    ASSERT_TRUE(low.Init("Low", 16, 4, buffer.data() + 64, &heap, cSlotAllocator::SFB_FAIL));
    void* mine = low.SlotAlloc();
    EXPECT_FALSE(low.Owns(buffer.data() + 16));
    EXPECT_FALSE(low.Owns(buffer.data() + 64 + 4 * 16));
    EXPECT_TRUE(low.Owns(mine));
    GiveBack(low, heap, false);
    (void)s0;
}

// Without room for its tables the pool refuses to start and hands out nothing of its own.
TEST(SlotAllocator, InitWithoutItsTables) {
    Testing::BudgetAllocator heap(1);
    cSlotAllocator pool;
    std::vector<u8> memory(64);
    EXPECT_FALSE(pool.Init("NoRoom", 16, 4, memory.data(), &heap, cSlotAllocator::SFB_FAIL));
    EXPECT_EQ(pool.SlotAlloc(), nullptr);
    EXPECT_EQ(pool.MultiSlotAlloc(40), nullptr);
    EXPECT_EQ(heap.live, 0) << "what it took is given back";
    cSlotAllocator fromHeap;
    Testing::BudgetAllocator plenty;
    ASSERT_TRUE(fromHeap.Init("FromHeap", 8, 3, &plenty, cSlotAllocator::SFB_FAIL));
    EXPECT_EQ(plenty.live, 3) << "slots, counts and bits";
    EXPECT_EQ(plenty.lastName, "cSlotAllocator::Init");
    GiveBack(fromHeap, plenty, true);
    EXPECT_EQ(plenty.live, 0);
}

class RenderHeapsTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    void TearDown() override { Fresh(); }
    static void Fresh() {
        cHeapManager::Singleton.ResetForTests();
        Morwel::GlobalAllocator::ResetForTests();
        Platform::ConsoleMemoryReset();
    }
};

// Both heaps in one block of graphics memory: the render heap at its start, the scene heap 0x428800
// bytes in, with the table's names, sizes and alignments.
TEST_F(RenderHeapsTest, BothHeapsInOneGraphicsBlock) {
    cHeapManager& heaps = cHeapManager::Singleton;
    heaps.Init();
    ASSERT_TRUE(heaps.IsInitialised());
    EXPECT_EQ(heaps.mHeapTotalSize, 0x9E2800u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(heaps.mHeapMemBase) % 128, 0u);
    EXPECT_EQ(heaps.HeapAddrs[0], heaps.mHeapMemBase);
    EXPECT_EQ(static_cast<u8*>(heaps.HeapAddrs[1]) - static_cast<u8*>(heaps.mHeapMemBase), 0x428800);
    EXPECT_EQ(heaps.HeapSizes[0], 0x427800u);
    EXPECT_EQ(heaps.HeapSizes[1], 0x5B9000u);
    EXPECT_STREQ(heaps.Heaps[0].GetName(), "RenderHeap");
    EXPECT_STREQ(heaps.Heaps[1].GetName(), "SceneHeap");
    EXPECT_EQ(heaps.RenderHeap(), &heaps.Heaps[0]);

    // Blocks of each heap lie in its own part of the block, at the heap's alignment by default.
    u8* base = static_cast<u8*>(heaps.mHeapMemBase);
    const Zeph::TagValuePair tag(Zeph::kTagAllocationName, static_cast<const void*>("test"));
    auto* render = static_cast<u8*>(heaps.RenderHeap()->Alloc(100, tag));
    auto* scene = static_cast<u8*>(heaps.SceneHeap()->Alloc(100, tag));
    ASSERT_NE(render, nullptr);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(render >= base && render < base + 0x427800);
    EXPECT_TRUE(scene >= base + 0x428800 && scene < base + 0x9E2800 - 4096);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(render) % 8, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(scene) % 128, 0u);
    EXPECT_STREQ(gHeapNamesTable.GetpString(1), "SceneHeap");
    EXPECT_NE(gHeapNamesTable.mpData[0].mHash, 0u) << "name hashes are built";
    heaps.RenderHeap()->Free(render, 0);
    heaps.SceneHeap()->Free(scene, 0);

    void* first = heaps.mHeapMemBase;
    heaps.Init();
    EXPECT_EQ(heaps.mHeapMemBase, first) << "a second Init keeps the heaps";
}

// Without graphics memory for the block start-up stops with one line instead of running on without heaps.
TEST_F(RenderHeapsTest, NoMemoryForTheHeapsStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            // Leave the graphics heap less than the block needs.
            Morwel::GraphicsAllocator::GetSingleton()->Alloc(0x1000, "probe", 0);
            const u32 left = Morwel::GH_MainHeapSize - 0x9E2800 + 0x100000;
            Morwel::GraphicsAllocator::GetSingleton()->Alloc(left, "hog", 0);
            cHeapManager::Singleton.Init();
        },
        "render heaps' block of graphics memory could not be had");
}

TEST(PlatformResource, StoresTheCurrentContext) {
    PlatformResource::SetCurrentContext(7);
    EXPECT_EQ(PlatformResource::GetCurrentContext(), 7u);
    PlatformResource::SetCurrentContext(0);
    EXPECT_EQ(PlatformResource::GetCurrentContext(), 0u);
}

}  // namespace
