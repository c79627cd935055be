/*
 * Drives the global heap, the graphics heap and the C-style calls over them with real requests,
 * then judges the result from outside through arena pointers, heap walks, usable sizes and the
 * word at the end of a block. Fixture tests begin with no heap built, so their first allocation
 * also triggers construction, and values such as arena bounds must be read before it. The death
 * tests are plain tests and do the same reset by hand. Blocks are often left allocated, because
 * the next reset discards the whole heap.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "Allocator/ICoreAllocator.h"
#include "framework/core/MemoryHandler/GraphicsAllocator.h"
#include "memory_fixture.h"
#include "platform/os_heap.h"
#include "platform/vi.h"

namespace MemoryTest {
namespace {

using Morwel::GlobalAllocator;
using Morwel::LightWeightContext::kUnavailableContextWord;
using Zeph::TagValuePair;

// [SECTION] Global allocator

// The first allocation builds both heaps from the low end of MEM2: 52,690,944 bytes and the 1 MB debug heap.
TEST_F(FreshHeaps, FirstAllocationBuildsBothHeaps) {
    // Must be read before the first allocation, since building the heaps moves the arena's low
    // end.
    u8* arenaLow = static_cast<u8*>(OSGetMEM2ArenaLo());
    EXPECT_EQ(Morwel::g_pAllocator, nullptr);
    void* block = Global().Alloc(16, "first", 0);
    ASSERT_NE(Morwel::g_pAllocator, nullptr);
    ASSERT_NE(Morwel::g_pOptionalDebugAllocator, nullptr);
    EXPECT_EQ(Morwel::OptionalDebugHeapSize, 0x100000u);
    // 0x3340000 is 53,739,520 bytes: 52,690,944 for the main heap plus 1,048,576 for the debug
    // heap, with no gap between or after them.
    EXPECT_EQ(OSGetMEM2ArenaLo(), arenaLow + 0x3340000);
    EXPECT_GE(static_cast<u8*>(block), arenaLow);
    // The block falls in the first MainHeapSize bytes, which puts the main heap below the debug
    // heap.
    EXPECT_LT(static_cast<u8*>(block), arenaLow + Morwel::MainHeapSize);
    u32 size = 0;
    u32 largest = 0;
    Global().GrabMemInfo(size, largest);
    EXPECT_EQ(size, 52690944u);
    EXPECT_GT(largest, 52000000u);
    EXPECT_EQ(Walk(Morwel::g_pAllocator).coreBytes, Morwel::MainHeapSize);
    EXPECT_EQ(Walk(Morwel::g_pOptionalDebugAllocator).coreBytes, 0x100000u);
}

// Requests are rounded up to 4 bytes and 4 are added; the block's last usable word holds the context.
TEST_F(FreshHeaps, ContextWordEndsEveryBlock) {
    struct Case {
        u32 request;
        u32 usable;  // of the chunk for (request rounded to 4) + 4
    };
    // Usable sizes are 4 less than a multiple of 8, and at least 12. Request 9 rounds to 12,
    // becomes 16 with the context word, and the next usable size is 20. Requests 5 and 8 both
    // become 12, which fits exactly.
    const Case cases[] = {{0, 12}, {5, 12}, {8, 12}, {9, 20}, {100, 108}};
    for (const Case& c : cases) {
        void* block = Global().Alloc(c.request, nullptr, 0);
        EXPECT_EQ(Morwel::g_pAllocator->GetUsableSize(block), c.usable) << c.request;
        // The word sits at the end of the usable size, not right after the request: for 9 bytes it
        // is at offset 16 of 20, for 100 bytes at offset 104 of 108.
        EXPECT_EQ(ContextWord(Morwel::g_pAllocator, block), kUnavailableContextWord) << c.request;
    }
    void* aligned = Global().Alloc(30, "aligned", 0, 64, 0);
    EXPECT_TRUE(IsAligned(aligned, 64));
    EXPECT_EQ(ContextWord(Morwel::g_pAllocator, aligned), kUnavailableContextWord);
}

TEST_F(FreshHeaps, OptionListDefaultsAndOverrides) {
    const TagValuePair empty;
    void* plain = Global().Alloc(24, empty);
    EXPECT_TRUE(IsAligned(plain, 16));
    // The high fence separates the two ends of the heap: low blocks lie under it, blocks allocated
    // with the high flag above it.
    EXPECT_LT(plain, Morwel::g_pAllocator->GetHighFence());

    TagValuePair later(Zeph::kTagAlignment, 256u);
    TagValuePair first(Zeph::kTagAlignment, 64u);
    // The list is read from first to later, so 64 is seen before 256. A result aligned only to 64
    // would fail the check.
    first.mNext = &later;
    EXPECT_TRUE(IsAligned(Global().Alloc(24, first), 256)) << "the later pair wins";

    TagValuePair high(Zeph::kTagAllocationFlags, Zeph::Allocator::kAllocationFlagHigh);
    EXPECT_GT(Global().Alloc(24, high), Morwel::g_pAllocator->GetHighFence());

    // A list whose first pair has tag 0 is empty, whatever follows it.
    TagValuePair ignored(Zeph::kTagUseDebugHeap, 0);
    TagValuePair none;
    none.mNext = &ignored;
    // The debug-heap tag behind the empty pair is not reached, so the block belongs to the main
    // heap.
    EXPECT_EQ(Global().GetCorrectAllocator(Global().Alloc(24, none)), Morwel::g_pAllocator);
}

TEST_F(FreshHeaps, DebugHeapTagRouting) {
    // The tag's presence is what selects the debug heap; its value here is 0.
    const TagValuePair debug(Zeph::kTagUseDebugHeap, 0);
    void* block = Global().Alloc(100, debug);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Global().GetCorrectAllocator(block), Morwel::g_pOptionalDebugAllocator);
    EXPECT_EQ(ContextWord(Morwel::g_pOptionalDebugAllocator, block), kUnavailableContextWord);
    EXPECT_EQ(Walk(Morwel::g_pOptionalDebugAllocator).usedChunks, 1u);
    Global().Free(block, 12345);  // the size is ignored
    EXPECT_EQ(Walk(Morwel::g_pOptionalDebugAllocator).usedChunks, 0u);

    // The debug heap searches again up to its limit, then answers null instead of stopping.
    EXPECT_EQ(Global().Alloc(0x200000, debug), nullptr);
}

TEST(GlobalAllocatorDeath, ExhaustedMainHeapPrintsTheBanner) {
    // In this style the child process runs the test again from its start, so the two resets below
    // also give the child an unbuilt heap.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Morwel::GlobalAllocator::ResetForTests();
    Platform::ConsoleMemoryReset();
    // 100,000,000 is already a multiple of 4, so only the 4 context bytes are added to the size in
    // the message.
    EXPECT_DEATH(GlobalAllocator::GetSingleton()->Alloc(100000000, "huge", 0),
                 "!-!-!-!-!-!\n GlobalAllocator\n Failed to allocate 100000004 bytes\\.\n Heap size 52690944, "
                 "largest free [0-9]+\\.\n!-!-!");
    // Rounding 0xFFFFFFFF up to 4 would wrap to 0 in 32 bits and turn the request into a tiny one.
    // It has to fail instead, and the size prints as -1 because it is shown signed.
    EXPECT_DEATH(GlobalAllocator::GetSingleton()->Alloc(0xFFFFFFFF, "beyond", 0), "Failed to allocate -1 bytes");
}

TEST(GlobalAllocatorDeath, ForeignBlockStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Morwel::GlobalAllocator::ResetForTests();
    Platform::ConsoleMemoryReset();
    // Builds both heaps first, so that the next arena block starts just past them and belongs to
    // neither.
    GlobalAllocator::GetSingleton()->Alloc(8, "build", 0);
    void* outside = OSAllocFromMEM2ArenaLo(64, 32);
    EXPECT_DEATH(GlobalAllocator::GetSingleton()->Free(outside, 0),
                 "GlobalAllocator::GetCorrectAllocator\\(\\) - failure, 93340000 ");
    int host = 0;
    // A host variable has no console address, so the message shows a pointer with 0x in front
    // instead of the bare console form above.
    EXPECT_DEATH(GlobalAllocator::GetSingleton()->Free(&host, 0), "GetCorrectAllocator\\(\\) - failure, 0x");
}

// [SECTION] Graphics heap and C allocation

// With a 24 MB MEM1 arena, the graphics heap takes all of it but 128 KB, left to the OS heap.
TEST_F(FreshHeaps, GraphicsHeapTakesMem1) {
    ASSERT_EQ(Platform::Mem1Size(), 24u << 20);
    // Taken before the heap exists, to compare with the low end once the heap has used up the
    // arena.
    void* high = OSGetMEM1ArenaHi();
    void* block = GA_malloc(10);
    // 25,165,824 - 131,072 = 25,034,752 bytes.
    EXPECT_EQ(Morwel::GH_MainHeapSize, (24u << 20) - 0x20000);
    EXPECT_EQ(OSGetMEM1ArenaLo(), high) << "the arena is used up";
    // Up to 64 bytes less than the 128 KB are accepted as free.
    EXPECT_GE(OSCheckHeap(__OSCurrHeap), 0x20000 - 64) << "what the OS heap keeps";
    EXPECT_EQ(Walk(Morwel::gGA_pAllocator).coreBytes, Morwel::GH_MainHeapSize);
    GA_free(block);
    GA_free(nullptr);
}

TEST_F(FreshHeaps, CAllocationIs32ByteAligned) {
    // Fifteen sizes from 0 to 98, mostly not multiples of 4. Size 0 must also give a real block.
    // All stay allocated, so the walk afterwards checks a heap holding every one of them.
    for (u32 size = 0; size < 100; size += 7) {
        void* block = GA_malloc(size);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(IsAligned(block, 32)) << size;
    }
    Walk(Morwel::gGA_pAllocator);
}

TEST_F(FreshHeaps, GraphicsOptionsWithoutAlignment) {
    Morwel::GraphicsAllocator& graphics = *Morwel::GraphicsAllocator::GetSingleton();
    // An explicit alignment of 0 replaces the 32-byte default. Two 4-byte blocks can then lie 16
    // bytes apart, which 32-byte alignment would rule out.
    const TagValuePair unaligned(Zeph::kTagAlignment, 0u);
    auto* first = static_cast<u8*>(graphics.Alloc(4, unaligned));
    auto* second = static_cast<u8*>(graphics.Alloc(4, unaligned));
    EXPECT_EQ(second - first, 16) << "plain 16-byte chunks, no alignment padding";
    EXPECT_TRUE(IsAligned(first, 8));
    auto* named = static_cast<u8*>(graphics.Alloc(4, "ignored", 0, 128, 0));
    EXPECT_TRUE(IsAligned(named, 128));
    EXPECT_EQ(Morwel::gGA_pAllocator->GetUsableSize(first), 12u) << "no context word";
    graphics.Free(first, 0);
    graphics.Free(second, 0);
    graphics.Free(named, 0);
}

// An exhausted graphics heap blinks the screen for ever: 16 retraces black, 16 shown.
TEST(GraphicsAllocatorDeath, ExhaustedHeapBlinksForEver) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Morwel::GlobalAllocator::ResetForTests();
    Platform::ConsoleMemoryReset();
    // The 30 MB request exceeds the whole 24 MB arena, so its thread never returns; it is
    // detached, and the child must leave through _Exit while that thread still runs.
    EXPECT_EXIT(
        {
            Platform::ViSetManualRetrace(true);
            std::thread([] { GA_malloc(30u << 20); }).detach();
            // Each retrace is raised once the blinking thread waits for it.
            int shownRetraces = 0;
            int blinks = 0;
            bool wasBlack = false;
            for (int retrace = 0; retrace < 3000 && blinks < 2; ++retrace) {
                // A retrace raised with nobody waiting could be missed, so this waits for the
                // blinking thread, for at least 100 ms before giving up. The limit keeps a broken
                // blink from hanging the test.
                for (int wait = 0; wait < 1000 && Platform::ViRetraceWaiters() == 0; ++wait) {
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
                Platform::ViRaiseRetrace();
                // Gives the woken thread time to change the screen before its state is read.
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                const bool black = Platform::ViShown().black;
                if (!black) ++shownRetraces;
                // Counts only a change from shown to black, and only after a shown retrace, so an
                // opening black phase does not count. Two such changes span one full shown phase,
                // hence the minimum of 16 shown retraces.
                if (black && !wasBlack && shownRetraces > 0) ++blinks;
                wasBlack = black;
            }
            std::_Exit(blinks == 2 && shownRetraces >= 16 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// [SECTION] SMemory

TEST_F(FreshHeaps, SMemoryHandsOutCAllocation) {
    // Both calls return the new count. Reaching 0 does not retire the object: it still allocates
    // below.
    EXPECT_EQ(gSmem.AddRef(), 1);
    EXPECT_EQ(gSmem.AddRef(), 2);
    EXPECT_EQ(gSmem.Release(), 1);
    EXPECT_EQ(gSmem.Release(), 0);
    void* block = gSmem.Alloc(100, "ignored", Zeph::Allocator::kAllocationFlagHigh, 4096, 0);
    EXPECT_TRUE(IsAligned(block, 32));
    // Shows that the block came from the graphics heap.
    EXPECT_EQ(Morwel::gGA_pAllocator->ValidateAddress(block, Zeph::Allocator::GeneralAllocator::kAddressTypeSpecific), block);
    EXPECT_LT(block, Morwel::gGA_pAllocator->GetHighFence()) << "flags ignored: low end";
    gSmem.Free(block, 0);
}

}  // namespace
}  // namespace MemoryTest
