/*
 * Checks the named forms of new, plain delete and the container adapters by looking at where their
 * blocks land. Position against a heap's high fence tells the low end from the high end, and a
 * used-chunk count of 0 shows that everything went back to the heap it came from. The container
 * adapters share a single heap, which an owner object must create with Init before they can
 * allocate.
 */
#include <gtest/gtest.h>

#include <new>

#include "Allocator/ICoreAllocator.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "framework/core/MemoryHandler/ZephSTLAllocators.h"
#include "memory_fixture.h"

namespace MemoryTest {
namespace {

using Zeph::TagValuePair;

// 40 bytes with a 4-byte int. The stored value shows that the constructor ran on the returned
// memory.
struct Tracked {
    explicit Tracked(int v) : value(v) {}
    int value;
    char padding[36] = {};
};

// A named object is placed at the low end of the main heap at 16-byte alignment; options may send it high.
TEST_F(FreshHeaps, TaggedNewTakesTheLowEnd) {
    auto* low = new ("Test::Low") Tracked(1);
    auto* next = new ("Test::Next") Tracked(2);
    EXPECT_TRUE(IsAligned(low, 16));
    EXPECT_LT(static_cast<void*>(low), Morwel::g_pAllocator->GetHighFence());
    EXPECT_GT(next, low);
    const TagValuePair high(Zeph::kTagAllocationFlags, Zeph::Allocator::kAllocationFlagHigh);
    auto* up = new ("Test::High", high) Tracked(3);
    EXPECT_GT(static_cast<void*>(up), Morwel::g_pAllocator->GetHighFence());
    EXPECT_EQ(up->value, 3);
    // A plain delete finds the owning heap, as it does in the program.
    delete low;
    delete next;
    delete up;
    // Three blocks from both ends of the heap are gone, so one plain delete serves either
    // placement.
    EXPECT_EQ(Walk(Morwel::g_pAllocator).usedChunks, 0u);
}

TEST_F(FreshHeaps, ArrayFormsAndContainerHooks) {
    // An array of u8 has no destructor to run and so no hidden element count; the pointer is the
    // allocator's own block and its alignment can be tested directly.
    auto* bytes = new ("Test::Array") u8[100];
    auto* hooked = new ("Test::Hook", 0, 0u, __FILE__, __LINE__) u8[64];
    EXPECT_TRUE(IsAligned(bytes, 16));
    EXPECT_TRUE(IsAligned(hooked, 16));
    // The aligned hook ignores the alignment it is given: 16 bytes whatever is asked.
    bool off32 = false;
    // A 16-byte aligned block may also fall on a multiple of 32 by chance, so one block proves
    // nothing. Six are kept allocated, and one that misses 32 is enough.
    for (int i = 0; i < 6; ++i) {
        void* aligned = ::operator new[](24, 32, 0, "Test::AlignedHook", 0, 0u, __FILE__, __LINE__);
        EXPECT_TRUE(IsAligned(aligned, 16));
        off32 |= !IsAligned(aligned, 32);
    }
    EXPECT_TRUE(off32);
    delete[] bytes;
    delete[] hooked;
}

// Deleting null does nothing and does not build the heaps.
TEST_F(FreshHeaps, DeleteOfNullBuildsNothing) {
    ::operator delete(nullptr, "Test::Null");
    ::operator delete[](nullptr, "Test::Null");
    EXPECT_EQ(Morwel::g_pAllocator, nullptr);
}

// [SECTION] Container adapters

TEST_F(FreshHeaps, LocalAdapterSplitsByNodeSize) {
    ZEPHSTLLocalAllocator owner;
    zephstl_local_allocator unset("before Init");
    // Without the owner's Init there is no container heap, and the answer is null.
    EXPECT_EQ(unset.allocate(16), nullptr);
    owner.Init();
    ASSERT_NE(owner.mpAllocator, nullptr);
    EXPECT_STREQ(owner.mpAllocator->GetName(), "STLLocalAllocatorHeap");
    u32 size = 0;
    u32 largest = 0;
    owner.mpAllocator->GrabMemInfo(size, largest);
    EXPECT_EQ(size, 0x8000u);

    zephstl_local_allocator a("one");
    zephstl_local_allocator b("two");
    // Equal adapters may free each other's blocks, whatever their names. The two deallocations
    // below are crossed on purpose to exercise this.
    EXPECT_TRUE(a == b);
    Zeph::Allocator::GeneralAllocator* heap = owner.mpAllocator->GetGeneralAllocator();
    void* small = a.allocate(49);
    void* large = b.allocate(50, 64, 0, 0);
    EXPECT_GT(small, heap->GetHighFence()) << "49 bytes: high end";
    EXPECT_LT(large, heap->GetHighFence()) << "50 bytes: low end";
    EXPECT_TRUE(IsAligned(large, 16));
    EXPECT_TRUE(owner.mpAllocator->IsPartOfCore(small));
    b.deallocate(small, 49);
    a.deallocate(large, 50);
    EXPECT_EQ(Walk(heap).usedChunks, 0u);
    // 0x9000 is more than the whole 0x8000 heap. The adapter returns null and does not turn to the
    // main heap.
    EXPECT_EQ(a.allocate(0x9000), nullptr) << "the container heap never grows";
}

TEST_F(FreshHeaps, OverflowAdapterUsesTheMainHeap) {
    zephstl_overflow_error_allocator overflow("fixed string");
    // This first request also builds the main heap; the adapter needs no Init of its own.
    void* block = overflow.allocate(300);
    EXPECT_EQ(Morwel::GlobalAllocator::GetSingleton()->GetCorrectAllocator(block), Morwel::g_pAllocator);
    EXPECT_TRUE(IsAligned(block, 16));
    EXPECT_LT(block, Morwel::g_pAllocator->GetHighFence());
    overflow.deallocate(block, 300);
    EXPECT_EQ(Walk(Morwel::g_pAllocator).usedChunks, 0u);
}

}  // namespace
}  // namespace MemoryTest
