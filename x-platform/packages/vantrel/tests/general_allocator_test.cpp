#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Allocator/ICoreAllocator.h"
#include "heap_fixture.h"
#include "platform/sanitizer.h"
#include "testing/report_capture.h"

namespace VantrelTest {
namespace {

using namespace Zeph::Allocator;

constexpr u32 kCore = 0x10000;

bool IsAligned(const void* p, u32 alignment, u32 offset = 0) {
    return (reinterpret_cast<std::uintptr_t>(p) + offset) % alignment == 0;
}

// [SECTION] Chunks, fast lists, ends

// Requests take max(16, (n + 11) & ~7) bytes of chunk; the usable size is the chunk less 4.
TEST_F(HeapTest, RequestSizesMapToChunkSizes) {
    struct Case {
        u32 request;
        u32 chunk;
    };
    const Case cases[] = {{0, 16}, {1, 16}, {12, 16}, {13, 24}, {20, 24}, {21, 32}, {100, 104}, {501, 512}, {4000, 4008}};
    GeneralAllocator& h = MakeHeap(kCore);
    for (const Case& c : cases) {
        void* block = h.Malloc(c.request);
        void* next = h.Malloc(0);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Distance(block, next), c.chunk) << "request " << c.request;
        EXPECT_EQ(h.GetUsableSize(block), c.chunk - 4) << "request " << c.request;
        EXPECT_TRUE(IsAligned(block, 8));
    }
    Walk();
}

// With the default limit, chunks of 72 bytes go to the fast lists and chunks of 80 do not.
TEST_F(HeapTest, FastListBoundary) {
    GeneralAllocator& h = MakeHeap(kCore);
    void* fast = h.Malloc(68);  // chunk 72
    h.Malloc(0);
    void* slow = h.Malloc(69);  // chunk 80
    h.Malloc(0);

    h.Free(fast);
    EXPECT_EQ(h.GetUsableSize(fast), 68u) << "a fast-list chunk still looks in use";
    EXPECT_EQ(h.ValidateAddress(fast, GeneralAllocator::kAddressTypeSpecific), nullptr);
    EXPECT_EQ(Walk().fastChunks, 1u);

    h.Free(slow);
    EXPECT_EQ(h.GetUsableSize(slow), 0u);
    EXPECT_EQ(Walk().fastChunks, 1u);

    EXPECT_EQ(h.Malloc(68), fast) << "the fast list serves the same chunk back";
    EXPECT_EQ(Walk().fastChunks, 0u);
}

// Two high requests from a fresh heap return decreasing addresses, two low ones increasing addresses.
TEST_F(HeapTest, HighAndLowEnds) {
    GeneralAllocator& h = MakeHeap(kCore);
    void* low1 = h.Malloc(32);
    void* low2 = h.Malloc(32);
    void* high1 = h.Malloc(32, kAllocationFlagHigh);
    void* high2 = h.Malloc(32, kAllocationFlagHigh);
    EXPECT_EQ(Distance(low1, low2), 40);
    EXPECT_EQ(Distance(high2, high1), 40);
    EXPECT_GT(high2, h.GetHighFence());
    EXPECT_LT(low2, h.GetHighFence());
    Walk();
}

// A small block at or above the high fence is merged at once instead of going to a fast list.
TEST_F(HeapTest, SmallHighBlockMergesAtOnce) {
    GeneralAllocator& h = MakeHeap(kCore);
    const u32 topBefore = Walk().topSize;
    void* block = h.Malloc(8, kAllocationFlagHigh);
    EXPECT_EQ(Walk().topSize, topBefore - 16);
    h.Free(block);
    HeapReport report = Walk();
    EXPECT_EQ(report.fastChunks, 0u);
    EXPECT_EQ(report.topSize, topBefore);
}

// Freeing the block next to the top merges it into the top and moves the high fence.
TEST_F(HeapTest, FreeNextToTopMovesFence) {
    GeneralAllocator& h = MakeHeap(kCore);
    h.Malloc(100);
    void* block = h.Malloc(1000);
    const void* fenceBefore = h.GetHighFence();
    h.Free(block);
    HeapReport report = Walk();
    EXPECT_EQ(static_cast<const u8*>(report.top) + 8, block);
    EXPECT_EQ(h.GetHighFence(), static_cast<const u8*>(report.top) + report.topSize / 2);
    EXPECT_LT(h.GetHighFence(), fenceBefore);
}

// A request that its own end cannot serve succeeds through the retry from the other end.
TEST_F(HeapTest, FailingEndFallsBackToTheOther) {
    {
        GeneralAllocator& h = MakeHeap(kCore);
        void* high = h.Malloc(1000, kAllocationFlagHigh);
        h.Malloc(8, kAllocationFlagHigh);
        ASSERT_NE(h.Malloc(Walk().topSize - 20), nullptr);  // leaves a 16-byte top
        EXPECT_EQ(Walk().topSize, 16u);
        h.Free(high);
        EXPECT_EQ(h.Malloc(1000), high) << "low request served above the fence";
        Walk();
    }
    {
        GeneralAllocator& h = MakeHeap(kCore);
        void* low = h.Malloc(1000);
        h.Malloc(8);
        ASSERT_NE(h.Malloc(Walk().topSize - 20, kAllocationFlagHigh), nullptr);
        h.Free(low);
        EXPECT_EQ(h.Malloc(1000, kAllocationFlagHigh), low) << "high request served below the fence";
        Walk();
    }
}

// A bin whose bitmap bit is set but which is empty is passed over by the search and its bit cleared.
TEST_F(HeapTest, StaleBinBitIsClearedBySearch) {
    GeneralAllocator& h = MakeHeap(kCore);
    void* a = h.Malloc(200);  // chunk 208, small bin 26
    h.Malloc(100);
    h.Free(a);
    EXPECT_EQ(h.Malloc(8), a) << "split from the chunk sorted into bin 26";
    EXPECT_EQ(Walk().staleBinBits, 1u);
    ASSERT_NE(h.Malloc(188), nullptr);  // takes the 192-byte remainder exactly
    EXPECT_EQ(Walk().staleBinBits, 1u);
    ASSERT_NE(h.Malloc(8), nullptr);
    EXPECT_EQ(Walk().staleBinBits, 0u);
}

TEST_F(HeapTest, OversizedRequestIsRefusedBeforeTheHook) {
    GeneralAllocator& h = MakeHeap(kCore);
    int calls = 0;
    h.SetMallocFailureFunction([](GeneralAllocator*, u32, u32, void* context) { return ++*static_cast<int*>(context) < 0; }, &calls);
    EXPECT_EQ(h.Malloc(0x7FFFFFF5), nullptr);
    EXPECT_EQ(h.Malloc(0xFFFFFFFF), nullptr);
    EXPECT_EQ(h.MallocAligned(0xFFFFFFF0, 32), nullptr);
    EXPECT_EQ(calls, 0);
    Walk();
}

// [SECTION] Cores

TEST_F(HeapTest, AddCoreRounding) {
    heap = std::make_unique<GeneralAllocator>();
    GeneralAllocator& h = *heap;
    EXPECT_EQ(h.Malloc(8), nullptr) << "an empty allocator serves nothing";
    EXPECT_TRUE(h.AddCore(Memory(5000), 5000, false, false, nullptr, nullptr));
    EXPECT_EQ(Walk().coreBytes, 4096u);
    EXPECT_TRUE(h.AddCore(Memory(0x8000 + 100), 0x8000 + 100, false, false, nullptr, nullptr));
    EXPECT_EQ(Walk().coreBytes, 4096u + 0x8000);

    EXPECT_FALSE(h.AddCore(Memory(63), 63, false, false, nullptr, nullptr));
    EXPECT_FALSE(h.AddCore(Memory(4000), 4000, false, false, nullptr, nullptr)) << "less than a page";
    EXPECT_FALSE(h.AddCore(nullptr, 4096, false, false, nullptr, nullptr));
    Testing::ReportCapture capture;
    std::vector<u8> host(8192);
    EXPECT_FALSE(h.AddCore(host.data(), 8192, false, false, nullptr, nullptr));
    EXPECT_TRUE(capture.Contains("not console memory"));
    EXPECT_EQ(Walk().cores, 2u);
}

// After AddCore the high fence sits in the middle of the new top; the older top becomes a free chunk.
TEST_F(HeapTest, SecondCoreTakesOverTheTop) {
    GeneralAllocator& h = MakeHeap(kCore);
    h.Malloc(100);
    HeapReport first = Walk();
    EXPECT_EQ(h.GetHighFence(), static_cast<const u8*>(first.top) + first.topSize / 2);

    u8* second = Memory(kCore);
    ASSERT_TRUE(h.AddCore(second, kCore, false, false, nullptr, nullptr));
    HeapReport report = Walk();
    EXPECT_EQ(report.cores, 2u);
    EXPECT_EQ(report.freeChunks, 2u) << "the old top and the new one";
    EXPECT_GE(report.top, second);
    EXPECT_EQ(h.GetHighFence(), static_cast<const u8*>(report.top) + report.topSize / 2);
    void* high = h.Malloc(64, kAllocationFlagHigh);
    EXPECT_GT(high, second);
    EXPECT_LT(high, second + kCore);
}

TEST_F(HeapTest, ValidateAddressModes) {
    GeneralAllocator& h = MakeHeap(kCore);
    auto* block = static_cast<u8*>(h.Malloc(100));
    h.Malloc(100);
    const u32 usable = h.GetUsableSize(block);
    EXPECT_EQ(h.ValidateAddress(block, GeneralAllocator::kAddressTypeSpecific), block);
    EXPECT_EQ(h.ValidateAddress(block + 10, GeneralAllocator::kAddressTypeSpecific), nullptr);
    EXPECT_EQ(h.ValidateAddress(block + 10, GeneralAllocator::kAddressTypeAllocated), block);
    // The last 4 usable bytes are the next chunk's first word: they belong to that chunk.
    EXPECT_EQ(h.ValidateAddress(block + usable - 5, GeneralAllocator::kAddressTypeAllocated), block);
    EXPECT_EQ(h.ValidateAddress(block + usable - 4, GeneralAllocator::kAddressTypeAllocated), nullptr);
    EXPECT_EQ(h.ValidateAddress(block - 4, GeneralAllocator::kAddressTypeAllocated), nullptr);
    EXPECT_EQ(h.ValidateAddress(block - 4, GeneralAllocator::kAddressTypeOwned), block - 4);
    u8* outside = Memory(64);
    EXPECT_EQ(h.ValidateAddress(outside, GeneralAllocator::kAddressTypeOwned), nullptr);
    h.Free(block);
    EXPECT_EQ(h.ValidateAddress(block + 10, GeneralAllocator::kAddressTypeAllocated), nullptr);
    EXPECT_EQ(h.GetUsableSize(block), 0u);
}

struct CoreReleases {
    int calls = 0;
    void* core = nullptr;
    u32 size = 0;
    static u32 Release(GeneralAllocator*, void* core, u32 size, void* context) {
        auto* self = static_cast<CoreReleases*>(context);
        ++self->calls;
        self->core = core;
        self->size = size;
        return size;
    }
};

// A core that may be freed goes back through its free function once it is wholly free; a new top is
// chosen from the cores that remain.
TEST_F(HeapTest, WhollyFreeCoreIsReleased) {
    GeneralAllocator& h = MakeHeap(kCore);
    CoreReleases releases;
    u8* second = Memory(0x50000);
    ASSERT_TRUE(h.AddCore(second, 0x50000, true, false, &CoreReleases::Release, &releases));
    void* block = h.Malloc(100, kAllocationFlagHigh);
    EXPECT_EQ(h.TrimCore(0), 0u) << "a core with a block in use stays";
    h.Free(block);  // merges the whole core into the top, past the trim threshold
    EXPECT_EQ(releases.calls, 1);
    EXPECT_EQ(releases.core, second);
    EXPECT_EQ(releases.size, 0x50000u);
    HeapReport report = Walk();
    EXPECT_EQ(report.cores, 1u);
    EXPECT_LT(report.top, second) << "the first core's old top became the top again";
    EXPECT_NE(h.Malloc(1000), nullptr);

    u8* third = Memory(0x8000);
    h.SetOption(GeneralAllocator::kOptionTrimThreshold, 0x7FFFFFFF);
    ASSERT_TRUE(h.AddCore(third, 0x8000, true, false, &CoreReleases::Release, &releases));
    h.Free(h.Malloc(64, kAllocationFlagHigh));
    EXPECT_EQ(releases.calls, 1) << "under the trim threshold nothing is released on free";
    EXPECT_EQ(h.TrimCore(0), 0x8000u);
    EXPECT_EQ(releases.calls, 2);
    Walk();
}

// A core given without a free function of its own goes back through the C allocation's free that
// start-up installs; without one it is kept (and counted as not released).
TEST_F(HeapTest, CoreWithoutAFreeFunctionGoesToTheInstalledRelease) {
    static void* released = nullptr;
    const CoreReleaseHook previous = GetCoreReleaseHook();
    for (const bool installed : {true, false}) {
        released = nullptr;
        SetCoreReleaseHook(installed ? +[](void* core) { released = core; } : nullptr);
        GeneralAllocator& h = MakeHeap(kCore);
        u8* second = Memory(0x8000);
        ASSERT_TRUE(h.AddCore(second, 0x8000, true, false, nullptr, nullptr));
        h.SetOption(GeneralAllocator::kOptionTrimThreshold, 0x7FFFFFFF);
        h.Free(h.Malloc(64, kAllocationFlagHigh));
        EXPECT_EQ(h.TrimCore(0), installed ? 0x8000u : 0u) << installed;
        EXPECT_EQ(released, installed ? second : nullptr);
    }
    SetCoreReleaseHook(previous);
}

TEST_F(HeapTest, ShutdownReleasesCoresAndStopsServing) {
    GeneralAllocator& h = MakeHeap(kCore);
    CoreReleases releases;
    u8* second = Memory(kCore);
    ASSERT_TRUE(h.AddCore(second, kCore, true, false, &CoreReleases::Release, &releases));
    h.Malloc(100);
    EXPECT_TRUE(h.Shutdown());
    EXPECT_EQ(releases.calls, 1) << "only the core that may be freed";
    EXPECT_FALSE(h.IsInitialized());
    EXPECT_EQ(h.Malloc(16), nullptr);
    EXPECT_TRUE(h.Shutdown());
    EXPECT_TRUE(h.Init(second, kCore, false, false, nullptr, nullptr));
    EXPECT_NE(h.Malloc(16), nullptr);
    EXPECT_EQ(Walk().cores, 1u);
}

// [SECTION] Aligned allocation

TEST_F(HeapTest, AlignedBlocksAtBothEnds) {
    GeneralAllocator& h = MakeHeap(0x40000);
    const u32 topBefore = Walk().topSize;
    std::vector<void*> blocks;
    for (u32 alignment : {5u, 16u, 32u, 64u, 128u, 4096u}) {
        for (u32 offset : {0u, 8u, 24u}) {
            for (u32 size : {1u, 100u, 3000u}) {
                for (u32 flags : {0u, kAllocationFlagHigh}) {
                    void* block = h.MallocAligned(size, alignment, offset, flags);
                    ASSERT_NE(block, nullptr);
                    const u32 effective = alignment != 5 ? alignment : offset == 0 ? 8 : 16;  // 5: plain, or rounded up to 16
                    EXPECT_TRUE(IsAligned(block, effective, offset)) << alignment << "/" << offset << "/" << size;
                    EXPECT_GE(h.GetUsableSize(block), size);
                    EXPECT_LE(h.GetUsableSize(block), size + 4 + 16 + 8);
                    std::memset(block, 0xA5, size);
                    blocks.push_back(block);
                    ASSERT_TRUE(Walk().ok);
                }
            }
        }
    }
    for (void* block : blocks) h.Free(block);
    h.ClearCache();
    HeapReport report = Walk();
    EXPECT_EQ(report.usedChunks, 0u);
    EXPECT_EQ(report.topSize, topBefore) << "everything merged back into the top";
}

// Blocks of 16-byte chunks alternate between 16-byte boundaries and the 8 bytes between them, unless
// the aligned path is forced.
TEST_F(HeapTest, ForceAlignedRunsTheAlignedPath) {
    GeneralAllocator& h = MakeHeap(kCore);
    bool plainOffBoundary = false;
    for (int i = 0; i < 4; ++i) plainOffBoundary |= !IsAligned(h.MallocAligned(10, 8, 0, 0), 16);
    EXPECT_TRUE(plainOffBoundary);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(IsAligned(h.MallocAligned(10, 8, 0, kAllocationFlagForceAligned), 16));
    Walk();
}

constexpr u32 kPlace = kAllocationFlagPlaceSearch | kAllocationFlagPlaceFar;

// With the placement search, a high request takes the highest free chunk above the top, placed as
// high as the alignment allows.
TEST_F(HeapTest, PlacementSearchHighChunk) {
    GeneralAllocator& h = MakeHeap(kCore);
    // No chunk above the top: the block is carved from the top's end.
    const HeapReport before = Walk();
    auto* carved = static_cast<u8*>(h.MallocAligned(100, 256, 0, kPlace | kAllocationFlagHigh));
    const HeapReport after = Walk();
    EXPECT_TRUE(IsAligned(carved, 256));
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(carved - 8 + h.GetUsableSize(carved) + 4, static_cast<const u8*>(before.top) + before.topSize);

    auto* freed = static_cast<u8*>(h.Malloc(2000, kAllocationFlagHigh));
    h.Malloc(8, kAllocationFlagHigh);
    h.Free(freed);
    auto* block = static_cast<u8*>(h.MallocAligned(100, 64, 0, kPlace | kAllocationFlagHigh));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(IsAligned(block, 64));
    EXPECT_GT(block, freed);
    EXPECT_LE(block + h.GetUsableSize(block), freed + 2000 + 4);
    EXPECT_GT(block + 100 + 64 + 16, freed + 2000) << "placed at the chunk's high end";
    Walk();
}

// A low placement, or a high one that prefers it, takes the lowest chunk lying more than 20 MB below
// the top; a high one without the preference takes the top's end.
TEST_F(HeapTest, PlacementSearchFarChunk) {
    GeneralAllocator& h = MakeHeap(24u << 20);
    auto* far = static_cast<u8*>(h.Malloc(4000));
    h.Malloc(8);
    ASSERT_NE(h.Malloc(21u << 20), nullptr);
    h.Free(far);
    const HeapReport before = Walk();

    auto* preferred = static_cast<u8*>(h.MallocAligned(100, 32, 0, kPlace | kAllocationFlagHigh | kAllocationFlagPreferFar));
    EXPECT_GE(preferred, far);
    EXPECT_LT(preferred, far + 4000);
    EXPECT_TRUE(IsAligned(preferred, 32));

    auto* fromTop = static_cast<u8*>(h.MallocAligned(100, 32, 0, kPlace | kAllocationFlagHigh));
    EXPECT_GT(fromTop, before.top);

    auto* low = static_cast<u8*>(h.MallocAligned(100, 32, 0, kPlace));
    EXPECT_GT(low, far);
    EXPECT_LT(low, far + 4000);
    Walk();
}

// [SECTION] Failure hook and options

struct HookLog {
    int calls = 0;
    u32 size = 0;
    u32 sizeWithMargin = 0;
    static bool Again(GeneralAllocator*, u32 size, u32 margin, void* context) {
        auto* log = static_cast<HookLog*>(context);
        ++log->calls;
        log->size = size;
        log->sizeWithMargin = margin;
        return true;
    }
};

TEST_F(HeapTest, FailureHookIsCalledUpToItsLimit) {
    GeneralAllocator& h = MakeHeap(kCore);
    HookLog log;
    h.SetMallocFailureFunction(&HookLog::Again, &log);
    EXPECT_EQ(h.Malloc(100000), nullptr);
    EXPECT_EQ(log.calls, 255);
    EXPECT_EQ(log.size, 100000u);
    EXPECT_EQ(log.sizeWithMargin, 100064u);

    log.calls = 0;
    h.SetOption(GeneralAllocator::kOptionMaxMallocFailureCount, 3);
    EXPECT_EQ(h.Malloc(100000, kAllocationFlagHigh), nullptr);
    EXPECT_EQ(log.calls, 2);

    // A caller that handles null itself (a size read from a file) never reaches the hook.
    log.calls = 0;
    EXPECT_EQ(h.Malloc(100000, Zeph::Allocator::kAllocationFlagMayFail), nullptr);
    EXPECT_EQ(h.MallocAligned(100000, 64, 0, Zeph::Allocator::kAllocationFlagMayFail | kAllocationFlagHigh), nullptr);
    EXPECT_EQ(log.calls, 0);
    EXPECT_NE(h.Malloc(64, Zeph::Allocator::kAllocationFlagMayFail), nullptr);
    Walk();
}

// The hook runs with the allocator's mutex fully released: another thread can use the heap meanwhile,
// and the hook itself may add a core, after which the request is served.
TEST_F(HeapTest, FailureHookRunsUnlockedAndMayAddACore) {
    GeneralAllocator& h = MakeHeap(kCore);
    struct Context {
        GeneralAllocator* heap;
        void* otherThreadBlock = nullptr;
        u8* core = nullptr;
    } context{&h};
    context.core = Memory(0x40000);
    h.SetMallocFailureFunction(
        [](GeneralAllocator* heap, u32, u32, void* raw) {
            auto* c = static_cast<Context*>(raw);
            std::thread other([c] { c->otherThreadBlock = c->heap->Malloc(16); });
            other.join();
            return heap->AddCore(c->core, 0x40000, false, false, nullptr, nullptr);
        },
        &context);
    void* block = h.Malloc(100000);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(block, context.core);
    EXPECT_NE(context.otherThreadBlock, nullptr);
    EXPECT_EQ(Walk().cores, 2u);
}

TEST_F(HeapTest, FastListLimitOption) {
    struct Case {
        s32 value;
        u32 request;  // a request whose chunk sits just inside or outside the limit
        bool fast;
    };
    const Case cases[] = {{0, 0, false}, {1, 12, true}, {1, 13, false}, {80, 80, true}, {80, 85, false}, {200, 80, true}};
    for (const Case& c : cases) {
        GeneralAllocator& h = MakeHeap(kCore);
        h.SetOption(GeneralAllocator::kOptionMaxFastBinRequestSize, c.value);
        void* block = h.Malloc(c.request);
        h.Malloc(0);
        h.Free(block);
        EXPECT_EQ(Walk().fastChunks, c.fast ? 1u : 0u) << c.value << "/" << c.request;
    }
}

TEST_F(HeapTest, LargestFreeBlock) {
    GeneralAllocator& h = MakeHeap(kCore);
    EXPECT_EQ(h.GetLargestFreeBlock(false), Walk().topSize);
    void* big = h.Malloc(20000);
    h.Malloc(8);
    h.Malloc(Walk().topSize - 20);
    h.Free(big);
    EXPECT_EQ(h.GetLargestFreeBlock(false), 20008u) << "from the unsorted list";
    h.Malloc(8);  // sorts the chunk into its bin and splits it
    EXPECT_EQ(h.GetLargestFreeBlock(true), 20008u - 16);
}

// Every thread may allocate and free: the mutex serialises them.
TEST_F(HeapTest, ThreadsShareOneHeap) {
    GeneralAllocator& h = MakeHeap(1u << 20);
    // Each block carries bytes of its own (thread and serial), checked whole before it is freed: two
    // threads handed the same block, or a block overlapping another, show up as foreign bytes.
    std::atomic<int> damaged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&h, &damaged, t] {
            struct Live {
                u8* block;
                u32 size;
                u8 fill;
            };
            auto intact = [](const Live& b) {
                for (u32 i = 0; i < b.size; ++i) {
                    if (b.block[i] != static_cast<u8>(b.fill + i)) return false;
                }
                return true;
            };
            std::mt19937 random(t);
            std::vector<Live> live;
            for (int i = 0; i < 3000; ++i) {
                if (live.size() < 40 && random() % 3) {
                    const u32 size = random() % 600;
                    auto* block = static_cast<u8*>(h.Malloc(size, random() % 2 ? kAllocationFlagHigh : 0));
                    if (block) {
                        const Live b{block, size, static_cast<u8>(t * 64 + i)};
                        for (u32 k = 0; k < size; ++k) block[k] = static_cast<u8>(b.fill + k);
                        live.push_back(b);
                    }
                } else if (!live.empty()) {
                    const std::size_t at = random() % live.size();
                    damaged += intact(live[at]) ? 0 : 1;
                    h.Free(live[at].block);
                    live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
                }
            }
            for (const Live& b : live) {
                damaged += intact(b) ? 0 : 1;
                h.Free(b.block);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(damaged.load(), 0);
    EXPECT_EQ(Walk().usedChunks, 0u);
}

// The walker notices a damaged boundary tag and a damaged list link.
TEST_F(HeapTest, WalkerFindsDamage) {
    GeneralAllocator& h = MakeHeap(kCore);
    auto* a = static_cast<u8*>(h.Malloc(200));
    auto* b = static_cast<u8*>(h.Malloc(200));
    h.Malloc(8);
    h.Free(a);
    Platform::UnpoisonMemory(a - 8, 16);
    Platform::UnpoisonMemory(b - 8, 8);
    u32& bSizeWord = reinterpret_cast<u32*>(b)[-1];
    bSizeWord |= GeneralAllocator::kPrevInUse;  // claims that a is in use
    EXPECT_FALSE(HeapWalker::Check(h).ok);
    bSizeWord &= ~GeneralAllocator::kPrevInUse;
    u32& aNextLink = reinterpret_cast<u32*>(a)[1];
    const u32 saved = aNextLink;
    aNextLink = saved + 8;
    EXPECT_FALSE(HeapWalker::Check(h).ok);
    aNextLink = saved;
    EXPECT_TRUE(HeapWalker::Check(h).ok);
}

#if QUORVANE_SANITIZE
// The sanitizer sees an overrun past a block and a use after free inside console memory.
TEST_F(HeapTest, SanitizerSeesOverrunsInsideTheHeap) {
    GeneralAllocator& h = MakeHeap(kCore);
    auto* block = static_cast<volatile u8*>(h.Malloc(20));
    h.Malloc(8);
    block[19] = 1;
    EXPECT_DEATH(block[20] = 1, "AddressSanitizer");
    h.Free(const_cast<u8*>(block));
    EXPECT_DEATH(block[0] = 1, "use-after-poison");
}
#endif

TEST_F(HeapTest, FreeOfABlockNotInUseIsReported) {
    GeneralAllocator& h = MakeHeap(kCore);
    void* block = h.Malloc(200);
    h.Malloc(8);
    h.Free(block);
    Testing::ReportCapture capture;
    h.Free(block);
    EXPECT_TRUE(capture.Contains("is not in use"));
    Walk();
}

}  // namespace
}  // namespace VantrelTest
