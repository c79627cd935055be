/*
 * Takes one block of graphics memory and carves the render heap and the scene heap out of it, each
 * followed by a gap. Sizes, names and alignments come from small tables keyed by heap number, so
 * the sum that sizes the block and the loop that divides it read the same values. Any failure ends
 * the program, so once Init returns the heaps are set up.
 */
#include "Memory/cHeapManager.h"

#include <new>

#include "Allocator/TagValuePair.h"
#include "NGC/Screen.h"
#include "framework/core/MemoryHandler/GraphicsAllocator.h"
#include "platform/os_report.h"
#include "Common/PlatformTrace.h"

namespace {

sKeyString sHeapNames[] = {{0, "RenderHeap", 0}, {1, "SceneHeap", 0}};
constexpr sKeyValue kHeapSizes[] = {{0, 0x427800}, {1, 0x5B9000}};
// Powers of two: 3 gives 8 bytes and 7 gives 128.
constexpr sKeyValue kHeapAlignments[] = {{0, 3}, {1, 7}};
constexpr sKeyValue kHeapTypes[] = {{0, 0}, {1, 0}};

// The hashes are built on first use rather than by a static constructor of another unit.
void BuildNameHashes() {
    static const bool built = [] {
        gHeapNamesTable.BuildHashes();
        return true;
    }();
    (void)built;
}

// The trace comes first because OSFatal does not return.
[[noreturn]] void Fail(const char* what) {
    PlatformTrace("cHeapManager::Init - %s\n", what);
    OSFatal(what);
}

}  // namespace

cKeyStringTable gHeapNamesTable{2, sHeapNames};
cKeyValueTable gHeapSizesTable{2, kHeapSizes};
cKeyValueTable gHeapAlignmentsTable{2, kHeapAlignments};
cKeyValueTable gHeapTypesTable{2, kHeapTypes};

cHeapManager cHeapManager::Singleton;

u32 cHeapManager::HeapSize(u32 heap) { return gHeapSizesTable.GetValue(heap); }

void cHeapManager::Init() {
    // A block already held makes a second call do nothing.
    if (mHeapMemBase != nullptr) {
        return;
    }
    BuildNameHashes();
    u32 total = 0;
    for (u32 i = 0; i < kHeapCount; ++i) {
        total += gHeapSizesTable.GetValue(i) + kHeapGap;
    }
    mHeapTotalSize = total;
    if (total != 0) {
        // The tags are chained on the stack with name as the head, so all three must outlive the
        // Alloc call.
        Zeph::TagValuePair name(Zeph::kTagAllocationName, static_cast<const void*>("RenderFrameworkMainHeap::"));
        Zeph::TagValuePair alignment(Zeph::kTagAlignment, 128u);
        Zeph::TagValuePair mayFail(Zeph::kTagAllocationFlags, Zeph::Allocator::kAllocationFlagMayFail);
        name.mNext = &alignment;
        alignment.mNext = &mayFail;
        mHeapMemBase = Morwel::GraphicsAllocator::GetSingleton()->Alloc(total, name);
    }
    if (mHeapMemBase == nullptr) {
        // The second colour tells the failures apart: black for the block, blue for a heap.
        BorderFlash::FlashColours(BorderFlash::eGREEN, BorderFlash::eBLACK, false);
        Fail("the render heaps' block of graphics memory could not be had");
    }
    u32 offset = 0;
    for (u32 i = 0; i < kHeapCount; ++i) {
        const u32 size = gHeapSizesTable.GetValue(i);
        void* address = static_cast<u8*>(mHeapMemBase) + offset;
        HeapSizes[i] = size;
        HeapAddrs[i] = address;
        const s32 alignment = 1 << gHeapAlignmentsTable.GetValue(i);
        if (!Heaps[i].Init(size, address, gHeapNamesTable.GetpString(i), alignment, true, true)) {
            BorderFlash::FlashColours(BorderFlash::eGREEN, BorderFlash::eBLUE, false);
            Fail(i == kRenderHeap ? "the render heap could not be set up" : "the scene heap could not be set up");
        }
        // Must advance exactly as the total was summed, or the last heap would overrun the block.
        offset += size + kHeapGap;
    }
    CliInit();
}

void cHeapManager::ResetForTests() {
    // Forgotten, not shut down: their general allocators' records go with the heap the test resets.
    for (Morwel::LocalAllocator& heap : Heaps) {
        // Done before the placement new, which overwrites the object without running its
        // destructor.
        heap.DeregisterAllocator();
        new (&heap) Morwel::LocalAllocator();
    }
    for (u32 i = 0; i < kHeapCount; ++i) {
        HeapSizes[i] = 0;
        HeapAddrs[i] = nullptr;
    }
    // Init runs again only when this is null.
    mHeapMemBase = nullptr;
    mHeapTotalSize = 0;
}
