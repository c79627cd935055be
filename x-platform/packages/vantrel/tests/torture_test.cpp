/*
 * Drives one heap through a seeded random series of allocations, frees and housekeeping calls, and
 * compares it with a record of its own: a map, ordered by address, of the blocks still held. When
 * a request cannot be met, the failure hook adds a spare core from a pool, and the core-free
 * function puts it back there, so one piece of memory can join the heap many times. After the
 * steps all blocks are freed and the heap is trimmed, which must leave just the first core.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "Allocator/ICoreAllocator.h"
#include "heap_fixture.h"

namespace VantrelTest {
namespace {

using namespace Zeph::Allocator;

// Extra cores handed out by the failure hook and taken back by the core-free function.
struct CorePool {
    std::vector<u8*> spare;
    int added = 0;
    int released = 0;
    // Grow ignores the size asked for, so one core must hold the largest request: 0x20000 is
    // 131072 bytes, against at most 69999 from PickSize.
    static constexpr u32 kSize = 0x20000;

    static bool Grow(GeneralAllocator* heap, u32, u32, void* context) {
        auto* pool = static_cast<CorePool*>(context);
        if (pool->spare.empty()) return false;
        u8* core = pool->spare.back();
        // Taken off the list before AddCore, so a core in use by the heap cannot be handed out a
        // second time.
        pool->spare.pop_back();
        ++pool->added;
        return heap->AddCore(core, kSize, true, false, &CorePool::Release, pool);
    }
    static u32 Release(GeneralAllocator*, void* core, u32 size, void* context) {
        auto* pool = static_cast<CorePool*>(context);
        pool->spare.push_back(static_cast<u8*>(core));
        ++pool->released;
        return size;
    }
};

// The size is the one requested, not the usable one, so the fill check covers just the bytes the
// test wrote.
struct Live {
    u32 size;
    u8 fill;
};

class TortureTest : public HeapTest, public ::testing::WithParamInterface<u32> {};

// Of 100 requests about 60 stay below 96 bytes, 25 below 600, 12 below 8000 and 3 below 70000.
// Zero can come from any of the ranges.
u32 PickSize(std::mt19937& random) {
    const u32 kind = random() % 100;
    if (kind < 60) return random() % 96;
    if (kind < 85) return random() % 600;
    if (kind < 97) return random() % 8000;
    return random() % 70000;
}

// The draws are independent, so one request may carry several flags at once; PlaceSearch and
// PlaceFar are set as a pair.
u32 PickFlags(std::mt19937& random) {
    u32 flags = random() % 2 ? kAllocationFlagHigh : 0;
    if (random() % 8 == 0) flags |= kAllocationFlagTopFirst;
    if (random() % 8 == 0) flags |= kAllocationFlagPlaceSearch | kAllocationFlagPlaceFar;
    if (random() % 16 == 0) flags |= kAllocationFlagPreferFar;
    if (random() % 16 == 0) flags |= kAllocationFlagForceAligned;
    return flags;
}

// A seeded mix of sizes, alignments, ends and frees, with growth by cores and their release and changes
// of the fast-list limit; the heap walker checks every invariant after each step, and every block keeps
// its own fill pattern.
TEST_P(TortureTest, RandomisedOperationsKeepTheHeapSound) {
    std::mt19937 random(GetParam());
    GeneralAllocator& h = MakeHeap(0x40000);
    CorePool pool;
    for (int i = 0; i < 6; ++i) pool.spare.push_back(Memory(CorePool::kSize));
    h.SetMallocFailureFunction(&CorePool::Grow, &pool);
    h.SetOption(GeneralAllocator::kOptionTrimThreshold, 0x10000);

    std::map<u8*, Live> live;
    // Blocks held do not overlap each other, so looking at the two neighbours by address is
    // enough. With 0x20 bytes held at 0x100, a new block at 0x110 is caught by the lower
    // neighbour, whose end 0x120 lies past it.
    auto overlaps = [&live](u8* block, u32 size) {
        auto next = live.lower_bound(block);
        if (next != live.end() && next->first < block + size) return true;
        if (next != live.begin()) {
            auto prev = std::prev(next);
            if (prev->first + prev->second.size > block) return true;
        }
        return false;
    };
    auto release = [&](std::map<u8*, Live>::iterator it) {
        const Live& l = it->second;
        for (u32 i = 0; i < l.size; ++i) {
            if (it->first[i] != l.fill) {
                // Records the failure without leaving the lambda, so the block is still freed and
                // erased and the live count stays right; the step loop then stops through
                // HasFailure.
                ADD_FAILURE() << "block of " << l.size << " bytes damaged at byte " << i;
                break;
            }
        }
        h.Free(it->first);
        live.erase(it);
    };

    const int kSteps = 5000;
    for (int step = 0; step < kSteps && !HasFailure(); ++step) {
        const u32 action = random() % 100;
        // Allocating when nothing is held also keeps the free branch from taking a remainder by
        // zero.
        if (action < 55 || live.empty()) {
            const u32 size = PickSize(random);
            const u32 flags = PickFlags(random);
            u8* block;
            u32 alignment = 0;
            u32 offset = 0;
            if (random() % 3 == 0) {
                alignment = 1u << (random() % 10);
                offset = (random() % 4) * (random() % 2 ? 8 : 4);
                block = static_cast<u8*>(h.MallocAligned(size, alignment, offset, flags));
            } else {
                block = static_cast<u8*>(h.Malloc(size, flags));
            }
            if (!block) continue;  // every spare core is in use
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u);
            if (alignment > 8 || (alignment && offset)) {
                const u32 effective = std::max(alignment, 16u);
                // Blocks are multiples of 8, so an offset of 4 or 12 cannot land exactly on a
                // 16-byte boundary; the expectation holds for the offset rounded up. For alignment
                // 32 and offset 12, block + 16 must be a multiple of 32.
                const u32 roundedOffset = (offset + 7) & ~7u;
                ASSERT_EQ((reinterpret_cast<std::uintptr_t>(block) + roundedOffset) % effective, 0u)
                    << "alignment " << alignment << " offset " << offset;
            }
            ASSERT_GE(h.GetUsableSize(block), size);
            ASSERT_FALSE(overlaps(block, size)) << "block handed out twice";
            const u8 fill = static_cast<u8>(random());
            std::memset(block, fill, size);
            live[block] = Live{size, fill};
        } else if (action < 95) {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            release(it);
        } else if (action < 97) {
            h.ClearCache();
        } else if (action < 99) {
            h.GetLargestFreeBlock(random() % 2 == 0);
        } else if (random() % 2) {
            h.TrimCore(0);
        } else {
            h.SetOption(GeneralAllocator::kOptionMaxFastBinRequestSize, static_cast<s32>(random() % 81));
        }
        const HeapReport report = HeapWalker::Check(h);
        ASSERT_TRUE(report.ok) << "step " << step << ": " << report.error;
        // A higher count would mean a freed block still marked as used, a lower one that a held
        // block was lost.
        ASSERT_EQ(report.usedChunks, live.size()) << "step " << step;
    }
    while (!live.empty()) release(live.begin());
    h.ClearCache();
    h.TrimCore(0);
    const HeapReport report = Walk();
    EXPECT_EQ(report.usedChunks, 0u);
    EXPECT_EQ(report.cores, 1u) << "every growth core went back once wholly free";
    // Counts hand-overs, not distinct cores, so both may exceed the six spares.
    EXPECT_EQ(pool.added, pool.released);
    EXPECT_GT(pool.added, 0) << "the heap grew through its failure hook";
}

INSTANTIATE_TEST_SUITE_P(Seeds, TortureTest, ::testing::Values(1u, 7u, 2024u, 99991u));

}  // namespace
}  // namespace VantrelTest
