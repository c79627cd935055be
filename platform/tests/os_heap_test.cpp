/*
 * Checks the heap allocator by address arithmetic on the console's main memory arena. Each test
 * starts from freshly reset memory, hands the arena to OSInitAlloc with a heap limit, creates
 * heaps in the space from the address it returns, and then compares block addresses and
 * OSCheckHeap's free byte count. Misuse is expected to give an error value or a captured report
 * and leave the heap's count intact.
 */
#include "platform/os_heap.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/console_memory.h"
#include "testing/report_capture.h"

namespace {

class OSHeapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the bounds are read, so both pointers describe the arena as this
        // test will use it.
        Platform::ConsoleMemoryReset();
        lo = static_cast<u8*>(OSGetMEM1ArenaLo());
        hi = static_cast<u8*>(OSGetMEM1ArenaHi());
    }
    void TearDown() override { Platform::ConsoleMemoryReset(); }
    u8* lo = nullptr;
    u8* hi = nullptr;
};

bool Aligned32(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 32 == 0; }

// The arena loses the descriptor room, the heap spans the rest, blocks are 32-aligned and first-fit.
TEST_F(OSHeapTest, CreateAllocateAndFree) {
    u8* start = static_cast<u8*>(OSInitAlloc(lo + 4, hi, 1));
    EXPECT_EQ(start, lo + 32) << "4 + one 12-byte descriptor, rounded up to 32";
    // The odd bounds shrink inwards to 32-byte limits: start + 1 goes up to start + 32, hi - 1
    // down to hi - 32.
    OSHeapHandle heap = OSCreateHeap(start + 1, hi - 1);
    ASSERT_EQ(heap, 0);
    const s32 total = OSCheckHeap(heap);
    EXPECT_EQ(total, s32(hi - 32 - (start + 32)));

    void* a = OSAllocFromHeap(heap, 1);
    void* b = OSAllocFromHeap(heap, 40);
    void* c = OSAllocFromHeap(heap, 0);
    EXPECT_EQ(a, start + 32);
    EXPECT_EQ(static_cast<u8*>(b), static_cast<u8*>(a) + 32);
    EXPECT_EQ(static_cast<u8*>(c), static_cast<u8*>(b) + 64);
    EXPECT_TRUE(Aligned32(a) && Aligned32(b) && Aligned32(c));
    // Sizes 1, 40 and 0 take 32, 64 and 32 bytes, 128 together; even an empty request uses a unit.
    EXPECT_EQ(OSCheckHeap(heap), total - 128);

    OSFreeToHeap(heap, b);
    EXPECT_EQ(OSAllocFromHeap(heap, 64), b) << "first fit reuses the hole";
    OSFreeToHeap(heap, a);
    OSFreeToHeap(heap, b);
    OSFreeToHeap(heap, c);
    EXPECT_EQ(OSCheckHeap(heap), total) << "freed space merges back";
    EXPECT_NE(OSAllocFromHeap(heap, u32(total)), nullptr) << "the whole heap in one block";
    EXPECT_EQ(OSAllocFromHeap(heap, 1), nullptr);
}

TEST_F(OSHeapTest, CurrentHeapAndHandles) {
    u8* start = static_cast<u8*>(OSInitAlloc(lo, hi, 2));
    EXPECT_EQ(__OSCurrHeap, -1);
    OSHeapHandle first = OSCreateHeap(start, start + 0x1000);
    OSHeapHandle second = OSCreateHeap(start + 0x1000, start + 0x2000);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    Testing::ReportCapture capture;
    EXPECT_EQ(OSCreateHeap(start + 0x2000, start + 0x3000), -1) << "only two heaps";
    EXPECT_EQ(OSCreateHeap(start + 0x800, start + 0x1800), -1) << "overlap";
    EXPECT_EQ(OSSetCurrentHeap(second), -1);
    // OSAlloc and OSFree take no handle and work on the current heap, here the second.
    void* block = OSAlloc(100);
    EXPECT_GE(static_cast<u8*>(block), start + 0x1000);
    OSFree(block);
    EXPECT_EQ(OSCheckHeap(second), 0x1000);

    OSDestroyHeap(first);
    EXPECT_EQ(OSCheckHeap(first), -1);
    EXPECT_EQ(OSAllocFromHeap(first, 8), nullptr);
    EXPECT_EQ(OSCreateHeap(start, start + 0x1000), 0) << "a destroyed heap's slot is reused";
    EXPECT_TRUE(capture.Contains("does not exist"));
}

TEST_F(OSHeapTest, ForeignFreeIsReportedAndIgnored) {
    u8* start = static_cast<u8*>(OSInitAlloc(lo, hi, 1));
    OSHeapHandle heap = OSCreateHeap(start, start + 0x1000);
    void* block = OSAllocFromHeap(heap, 64);
    Testing::ReportCapture capture;
    // This points into the middle of the 64-byte block, not at its start; the last free below
    // repeats a valid one.
    OSFreeToHeap(heap, static_cast<u8*>(block) + 32);
    OSFreeToHeap(heap, block);
    OSFreeToHeap(heap, block);
    EXPECT_TRUE(capture.Contains("is not a block of heap 0"));
    // Exactly the full size: the repeated free has not been counted twice.
    EXPECT_EQ(OSCheckHeap(heap), 0x1000);
    EXPECT_EQ(OSCreateHeap(hi, hi + 64), -1) << "outside the arena";
}

}  // namespace
