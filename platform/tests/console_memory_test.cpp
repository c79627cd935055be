/*
 * These tests pin down the mapping between host pointers and 32-bit console addresses, the arena
 * allocators that hand out that memory, and the host allocators used with ordinary containers. The
 * console tests share global arena bounds, which move inward with each allocation, so their
 * fixture resets the memory before each one. Conversions that fail and exhausted arenas end the
 * process, and are therefore checked as death tests. The host memory tests need no fixture, since
 * they give back or own the blocks they take.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/console_memory.h"
#include "platform/host_memory.h"
#include "platform/sanitizer.h"

using namespace Platform;

namespace {

class ConsoleMemoryTest : public ::testing::Test {
protected:
    // Without the reset, an allocation left by an earlier test would shift the bounds, and a first
    // MEM2 block would no longer start at Mem2Begin().
    void SetUp() override { ConsoleMemoryReset(); }
};

TEST_F(ConsoleMemoryTest, AddressesRoundTripInBothArenas) {
    u8* mem1 = Mem1Begin();
    u8* mem2 = Mem2Begin();
    EXPECT_EQ(ToConsoleAddress(mem1), 0x80000000u);
    EXPECT_EQ(ToConsoleAddress(mem1 + 0x1234), 0x80001234u);
    EXPECT_EQ(ToConsoleAddress(mem2 + Mem2Size() - 1), 0x90000000u + Mem2Size() - 1);
    EXPECT_EQ(FromConsoleAddress(0x80001234u), mem1 + 0x1234);
    EXPECT_EQ(FromConsoleAddress(0x90000010u), mem2 + 0x10);
    // Null and 0 convert to each other even though 0 lies in neither arena; other outside values
    // are fatal.
    EXPECT_EQ(ToConsoleAddress(nullptr), 0u);
    EXPECT_EQ(FromConsoleAddress(0), nullptr);
}

TEST_F(ConsoleMemoryTest, Ptr32HoldsAConsoleAddress) {
    // The value has to live in an arena, because a stack address has no console address to store.
    auto* value = static_cast<int*>(OSAllocFromMEM2ArenaLo(sizeof(int), 4));
    *value = 42;
    Ptr32<int> field = value;
    EXPECT_EQ(field.Address(), ToConsoleAddress(value));
    EXPECT_EQ(*field, 42);
    Ptr32<int> empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.Get(), nullptr);
}

TEST_F(ConsoleMemoryTest, ConvertingOutsideTheRegionIsFatal) {
    struct Case {
        u32 address;
        bool inside;
    };
    // Each arena is probed at its first byte, its last byte and one past the end, so an off-by-one
    // in either bound shows.
    const Case cases[] = {{0, false},
                          {0x7FFFFFF0u, false},
                          {0x80000000u, true},
                          {0x80000000u + Mem1Size() - 1, true},
                          {0x80000000u + Mem1Size(), false},
                          {0x90000000u, true},
                          {0x90000000u + Mem2Size() - 1, true},
                          {0x90000000u + Mem2Size(), false},
                          {0x10000100u, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsConsoleAddress(c.address), c.inside) << std::hex << c.address;
    }
    int onTheStack = 0;
    EXPECT_DEATH(ToConsoleAddress(&onTheStack), "not console memory");
    EXPECT_DEATH(FromConsoleAddress(0x7FFFFFF0u), "outside console memory");
    EXPECT_DEATH(FromConsoleAddress(0x80000000u + Mem1Size()), "outside console memory");
    EXPECT_DEATH(FromConsoleAddress(0x90000000u + Mem2Size()), "outside console memory");
}

TEST_F(ConsoleMemoryTest, ArenaAllocationsMoveTheBoundsWithAlignment) {
    u8* lo = static_cast<u8*>(OSGetMEM1ArenaLo());
    void* first = OSAllocFromMEM1ArenaLo(5, 32);
    // The low bound is already a multiple of 32, so the block starts right there and its 5 bytes
    // use up 32.
    EXPECT_EQ(first, lo);
    EXPECT_EQ(OSGetMEM1ArenaLo(), lo + 32);
    u8* hi = static_cast<u8*>(OSGetMEM1ArenaHi());
    void* top = OSAllocFromMEM1ArenaHi(40, 32);
    // Going down from the top, hi - 40 is rounded down to a multiple of 32, giving hi - 64.
    EXPECT_EQ(top, hi - 64);
    EXPECT_EQ(OSGetMEM1ArenaHi(), top);

    void* mem2 = OSAllocFromMEM2ArenaLo(0x3340000, 4);
    EXPECT_EQ(mem2, Mem2Begin());
    EXPECT_EQ(OSGetMEM2ArenaLo(), Mem2Begin() + 0x3340000);
}

TEST_F(ConsoleMemoryTest, ExhaustingAnArenaIsFatal) {
    // The request exceeds the whole arena, so it fails wherever the low bound starts.
    EXPECT_DEATH(OSAllocFromMEM1ArenaLo(Mem1Size() + 32, 32), "arena exhausted");
}

TEST_F(ConsoleMemoryTest, MemoryNotHandedOutIsPoisonedUnderTheSanitizer) {
#ifdef QUORVANE_ASAN
    EXPECT_TRUE(IsMemoryPoisoned(OSGetMEM1ArenaLo()));
    auto* block = static_cast<u8*>(OSAllocFromMEM1ArenaLo(64, 32));
    EXPECT_FALSE(IsMemoryPoisoned(block));
    EXPECT_FALSE(IsMemoryPoisoned(block + 63));
    // 64 is a multiple of the alignment, so no padding separates the block from the poisoned
    // memory.
    EXPECT_TRUE(IsMemoryPoisoned(block + 64));
    u8* hi = static_cast<u8*>(OSGetMEM2ArenaHi());
    // Lowering the bound directly must unpoison the released bytes just as an allocation does.
    OSSetMEM2ArenaHi(hi - 128);
    EXPECT_FALSE(IsMemoryPoisoned(hi - 128));
#else
    GTEST_SKIP() << "poisoning exists only in the sanitizer build";
#endif
}

}  // namespace

// Host blocks of a type laid out for whole vector loads start at its alignment, whatever their size
// (small blocks from the heap's bins, large ones mapped a page at a time and offset by the heap's header,
// the largest mapped on their own).
TEST(HostMemoryTest, BlocksOfOverAlignedTypesStartAtTheirAlignment) {
    // The alignment pads the 96 bytes to a size of 128, so one element takes 128 bytes and 20000
    // take 2,560,000.
    struct alignas(64) Lanes {
        unsigned char bytes[96];
    };
    HostMemory<Lanes> memory;
    std::vector<std::pair<Lanes*, std::size_t>> blocks;
    for (std::size_t n : {1u, 2u, 3u, 7u, 100u, 3000u, 8192u, 20000u}) {
        for (int k = 0; k < 8; ++k) {
            Lanes* block = memory.allocate(n);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u) << n << " elements";
            // Every byte of the block is the caller's.
            std::memset(block, 0xA5, n * sizeof(Lanes));
            // Blocks stay allocated until the end, so repeats of a size get different addresses
            // instead of one reused block.
            blocks.emplace_back(block, n);
        }
    }
    for (auto [block, n] : blocks) memory.deallocate(block, n);
}

// Storage that grows from the heap's blocks to blocks mapped on their own, and back, keeps its elements.
TEST(HostMemoryTest, StorageCrossingToMappedBlocksAndBackKeepsItsElements) {
    using Words = std::vector<std::uint32_t, HostMemoryUncleared<std::uint32_t>>;
    // The multiplier is odd, so different indices give different words and a misplaced element is
    // noticed.
    const auto word = [](std::size_t i) { return static_cast<std::uint32_t>(i * 2654435761u); };
    const auto holds = [&](const Words& words, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (words[i] != word(i)) return false;
        }
        return true;
    };
    Words words;
    // 64 KB on the heap, then 4 MB mapped, then 64 KB again.
    for (std::size_t i = 0; i < (std::size_t{1} << 14); ++i) words.push_back(word(i));
    words.resize(std::size_t{1} << 20);
    // Only the new elements are written; the first 16384 must have survived the move by
    // themselves.
    for (std::size_t i = std::size_t{1} << 14; i < words.size(); ++i) words[i] = word(i);
    EXPECT_TRUE(holds(words, words.size()));
    words.resize(std::size_t{1} << 14);
    // Shrinking the size alone keeps the capacity, so this call is what asks for the smaller
    // block.
    words.shrink_to_fit();
    EXPECT_TRUE(holds(words, words.size()));
}
