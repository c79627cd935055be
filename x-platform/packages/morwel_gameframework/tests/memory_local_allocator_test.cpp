/*
 * Exercises sub-heaps, either carved out of a parent allocator or laid over memory that the caller
 * owns. Most tests compare the number of used chunks in the main heap before and after, or walk
 * the sub-heap itself, to see what was taken, grown and given back. A carved heap returns its
 * memory to its parent, so the parent has to outlive it. Heaps local to a test body are destroyed
 * before the fixture's teardown resets the global heap, which keeps that order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Allocator/ICoreAllocator.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "memory_fixture.h"

namespace MemoryTest {
namespace {

using Morwel::LocalAllocator;
using Zeph::TagValuePair;

class LocalAllocatorTest : public FreshHeaps {
protected:
    // The page size decides growth: 0 or -1 makes a fixed heap, a positive value lets it grow by
    // multiples of that size from the global allocator.
    std::unique_ptr<LocalAllocator> Make(u32 size, const char* name, s32 alignment, s32 pageSize) {
        return std::make_unique<LocalAllocator>(size, name, 0, alignment, 0, pageSize, &Global());
    }
    // Needs a built main heap, because the walk dereferences the pointer; something must have been
    // allocated from it first. The walk also fails the test if the heap is inconsistent.
    static u32 UsedInMainHeap() { return Walk(Morwel::g_pAllocator).usedChunks; }
};

TEST_F(LocalAllocatorTest, CarvedFromTheParent) {
    // The comma operator runs the allocation first, so the main heap exists when it is walked. The
    // 8-byte block stays and is part of the baseline.
    const u32 usedBefore = (Global().Alloc(8, "build", 0), UsedInMainHeap());
    auto heap = Make(0x10000, "Carved", 0, 0);
    EXPECT_EQ(UsedInMainHeap(), usedBefore + 2) << "the heap block and the general allocator object";
    void* block = heap->Alloc(40, "thing", 0);
    ASSERT_NE(block, nullptr);
    // An address inside a block counts as well, not just its start.
    EXPECT_TRUE(heap->IsPartOfCore(static_cast<u8*>(block) + 10));
    EXPECT_FALSE(heap->IsPartOfCore(&usedBefore));
    EXPECT_EQ(ContextWord(heap->GetGeneralAllocator(), block), Morwel::LightWeightContext::kUnavailableContextWord);
    u32 size = 0;
    u32 largest = 0;
    heap->GrabMemInfo(size, largest);
    EXPECT_EQ(size, 0x10000u);
    EXPECT_GT(largest, 0xF000u);
    heap->Free(block, 0);
    // A freed small block may wait on a fast list, still unmerged; this call empties those lists.
    heap->DefragFreeSpace();
    EXPECT_EQ(Walk(heap->GetGeneralAllocator()).fastChunks, 0u);
    heap.reset();
    EXPECT_EQ(UsedInMainHeap(), usedBefore) << "DeInit gives both back";
}

// A sub-heap created with alignment 0 serves option-list requests at 16-byte alignment.
TEST_F(LocalAllocatorTest, DefaultAlignmentIs16) {
    auto heap = Make(0x10000, "Aligned", 0, 0);
    const TagValuePair none;
    // The blocks are kept, so each of the eight has to be aligned at a new position in the heap.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(IsAligned(heap->Alloc(8 + i, none), 16));
    auto wide = Make(0x10000, "Wide", 128, 0);
    EXPECT_TRUE(IsAligned(wide->Alloc(8, none), 128));
    // An explicit 0 overrides even the heap's own 128 and leaves only the 8-byte alignment of
    // chunks.
    const TagValuePair override(Zeph::kTagAlignment, 0u);
    EXPECT_TRUE(IsAligned(wide->Alloc(8, override), 8));
}

// A sub-heap with 4,096-byte pages that fails a 5,000-byte request (5,004 after the context step,
// 5,068 with the hook's margin) grows by 8,192 bytes and serves it; its reported size stays the same.
TEST_F(LocalAllocatorTest, GrowsByWholePages) {
    auto heap = Make(4096, "Growing", 0, 4096);
    void* block = heap->Alloc(5000, "big", 0);
    ASSERT_NE(block, nullptr);
    const Zeph::Allocator::HeapReport report = Walk(heap->GetGeneralAllocator());
    // One 4,096-byte page could not hold 5,068 bytes, so two are taken. They join the heap as a
    // second core.
    EXPECT_EQ(report.cores, 2u);
    EXPECT_EQ(report.coreBytes, 4096u + 8192u);
    u32 size = 0;
    u32 largest = 0;
    heap->GrabMemInfo(size, largest);
    EXPECT_EQ(size, 4096u);
}

TEST_F(LocalAllocatorTest, FixedHeapsAnswerNull) {
    for (s32 pageSize : {0, -1}) {
        auto heap = Make(4096, "Fixed", 0, pageSize);
        EXPECT_EQ(heap->Alloc(5000, "big", 0), nullptr) << pageSize;
        EXPECT_EQ(Walk(heap->GetGeneralAllocator()).cores, 1u);
    }
    // A parent that cannot give a page: the request returns null.
    auto parent = Make(0x4000, "Parent", 0, 0);
    // The child's 0x2000 bytes leave the parent with less than 0x2000, so a 0x4000 page cannot
    // come from it. The child is declared after the parent and is therefore destroyed first.
    LocalAllocator child(0x2000, "Child", 0, 0, 0, 0x4000, parent.get());
    EXPECT_EQ(child.Alloc(0x3000, "big", 0), nullptr);
    // A failed growth leaves the child usable for requests that fit.
    EXPECT_NE(child.Alloc(0x100, "small", 0), nullptr);
}

TEST_F(LocalAllocatorTest, OverOwnerMemory) {
    void* memory = OSAllocFromMEM2ArenaLo(0x4000, 32);
    {
        LocalAllocator heap(0x4000, memory, "Owner Heap", 32, false);
        EXPECT_STREQ(heap.GetName(), "Owner Heap") << "no console preparation";
        void* block = heap.Alloc(100, "x", 0);
        EXPECT_GE(block, memory);
        EXPECT_EQ(heap.Alloc(0x5000, "too big", 0), nullptr) << "never grows";
        heap.Free(block, 0);
    }
    // The first heap was destroyed at the end of the scope above. Building and using another over
    // the same bytes shows that they were not released with it.
    LocalAllocator again(0x4000, memory, "Again", 32, true);
    EXPECT_NE(again.Alloc(100, "x", 0), nullptr) << "the memory was left to its owner";
}

// After the console preparation, anything but letters, digits and underscores becomes an underscore.
TEST_F(LocalAllocatorTest, NamesForTheConsole) {
    auto carved = Make(0x2000, "My Heap-1:x_Y", 0, 0);
    EXPECT_STREQ(carved->GetName(), "My_Heap_1_x_Y");
    void* memory = OSAllocFromMEM2ArenaLo(0x2000, 32);
    LocalAllocator owned(0x2000, memory, "Owned heap", 16, true);
    EXPECT_STREQ(owned.GetName(), "Owned_heap");

    const std::string longName(400, 'n');
    auto named = Make(0x2000, longName.c_str(), 0, 4096);
    EXPECT_EQ(std::string(named->GetName()), std::string(LocalAllocator::kMaxHeapNameLength, 'n'));
    // 0x3000 bytes do not fit in 0x2000, so the heap must grow while carrying the shortened name.
    // With the 4 and 64 extra bytes the need is 12,356, or four pages.
    EXPECT_NE(named->Alloc(0x3000, "grows with a long name", 0), nullptr);
}

TEST_F(LocalAllocatorTest, DeInitOnceAndTheRegistry) {
    // The table is static and shared by all tests in the process. Clearing it makes the slot
    // numbers below predictable.
    for (auto*& entry : LocalAllocator::s_pLocalAllocators) entry = nullptr;
    auto first = Make(0x2000, "First", 0, 0);
    auto second = Make(0x2000, "Second", 0, 0);
    EXPECT_EQ(LocalAllocator::s_pLocalAllocators[0], first.get());
    EXPECT_EQ(LocalAllocator::s_pLocalAllocators[1], second.get());
    const u32 used = UsedInMainHeap();
    first->DeInit();
    // The slot is emptied in place: the second heap stays in slot 1 and does not move down.
    EXPECT_EQ(LocalAllocator::s_pLocalAllocators[0], nullptr);
    EXPECT_EQ(UsedInMainHeap(), used - 2);
    // A repeated DeInit, and then the destructor, must not free the heap block and its general
    // allocator object again.
    first->DeInit();
    first.reset();
    EXPECT_EQ(UsedInMainHeap(), used - 2) << "nothing more after the first DeInit";
    EXPECT_EQ(LocalAllocator::s_pLocalAllocators[1], second.get());

    // More than 128 live sub-heaps work, unlisted.
    std::vector<std::unique_ptr<LocalAllocator>> many;
    // With the second heap this makes 131 live heaps for 128 slots. Slot 1 is taken, so 127 of the
    // new ones are listed and three are not.
    for (int i = 0; i < 130; ++i) many.push_back(Make(0x1000, "Many", 0, 0));
    EXPECT_NE(many.back()->Alloc(16, "x", 0), nullptr);
    int listed = 0;
    for (auto* entry : LocalAllocator::s_pLocalAllocators) listed += entry != nullptr;
    EXPECT_EQ(listed, 128);
    // Destroying the unlisted heaps has to work too, without disturbing the slots of others.
    many.clear();
    second.reset();
    for (auto* entry : LocalAllocator::s_pLocalAllocators) EXPECT_EQ(entry, nullptr);
}

TEST_F(LocalAllocatorTest, InitOnlyOnce) {
    LocalAllocator heap;
    EXPECT_EQ(heap.Alloc(8, "none", 0), nullptr) << "not initialised";
    EXPECT_TRUE(heap.Init(0x2000, "Late", 0, 0, 0, 0, &Global()));
    // The refused second call leaves the first heap intact, including its name.
    EXPECT_FALSE(heap.Init(0x2000, "Twice", 0, 0, 0, 0, &Global()));
    EXPECT_STREQ(heap.GetName(), "Late");
    EXPECT_NE(heap.Alloc(8, "x", 0), nullptr);
}

}  // namespace
}  // namespace MemoryTest
