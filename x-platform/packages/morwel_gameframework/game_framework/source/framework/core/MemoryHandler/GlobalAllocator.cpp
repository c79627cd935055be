/*
 * Runs the main heap and a smaller debug heap side by side in one block of MEM2 and routes
 * requests between them. The Alloc forms call InitAlloc, then LightWeightContext::Alloc, which
 * pads the request and stamps the block's last word. Free goes the other way, picking the heap by
 * comparing the address with the two ranges. When the main heap runs out, a banner is printed and
 * the program aborts. SMemory at the end bypasses all this and draws on the graphics heap.
 */
#include "framework/core/MemoryHandler/GlobalAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/core/MemoryHandler/AllocationOptions.h"
#include "framework/core/MemoryHandler/GraphicsAllocator.h"
#include "platform/console_memory.h"
#include "platform/os_report.h"
#include "platform/sanitizer.h"
#include "vantrel/GeneralAllocator.h"

namespace Morwel {

using Zeph::Allocator::GeneralAllocator;

// InitAlloc overwrites this before taking memory, and GetCorrectAllocator uses it as the debug
// range's length, so it must not change while the heaps exist.
u32 OptionalDebugHeapSize = 0x100000;
GlobalAllocator* GlobalAllocator::s_pInstance = nullptr;
GeneralAllocator* g_pAllocator = nullptr;
GeneralAllocator* g_pOptionalDebugAllocator = nullptr;

namespace {

// Matches the plain function pointer the platform layer takes. The size is passed as 0 because
// Free ignores it.
void ReleaseToOwningHeap(void* block) { Morwel::GlobalAllocator::GetSingleton()->Free(block, 0); }

// The two general allocators live here, so setting up the heaps needs no heap.
alignas(GeneralAllocator) unsigned char g_AllocatorMemory[sizeof(GeneralAllocator)];
alignas(GeneralAllocator) unsigned char g_OptionalDebugAllocatorMemory[sizeof(GeneralAllocator)];
alignas(GlobalAllocator) unsigned char gInstanceMemory[sizeof(GlobalAllocator)];
bool gInstanceBuilt = false;

constexpr const char* kUnnamed = "Unnamed::";

// Diagnostics name blocks by console address; a host pointer (never one of ours) is shown as such.
void ReportAddress(const char* format, const char* hostFormat, const void* block) {
    if (Platform::IsConsoleMemory(block)) {
        OSReport(format, Platform::ToConsoleAddress(block));
    } else {
        OSReport(hostFormat, block);
    }
}

}  // namespace

// [SECTION] Context step

void LightWeightContext::Init() {}

void* LightWeightContext::Alloc(GeneralAllocator* allocator, u32 size, const char* name, u32 alignment,
                                u32 alignmentOffset, u32 flags) {
    (void)name;  // accepted, not stored
    // Computed in 64 bits so that a huge size cannot wrap to a small one. A request of 10 becomes
    // 12 + 4 = 16 and a request of 0 becomes 4, while 0xFFFFFFFD would need 0x100000004 and is
    // refused.
    const u64 padded = ((u64(size) + 3) & ~u64(3)) + 4;
    if (padded > 0xFFFFFFFFu) return nullptr;
    auto* block = static_cast<u8*>(alignment ? allocator->MallocAligned(u32(padded), alignment, alignmentOffset, flags)
                                             : allocator->Malloc(u32(padded), flags));
    if (!block) return nullptr;
    // The heap may give more than was asked, so the word's place is counted back from the usable
    // size, not from the padded request.
    u8* word = block + allocator->GetUsableSize(block) - 4;
    // The sanitizer would report the write below if these four bytes were still marked poisoned.
    Platform::UnpoisonMemory(word, 4);
    const u32 context = kUnavailableContextWord;
    std::memcpy(word, &context, 4);
    return block;
}

// [SECTION] Set-up

GlobalAllocator* GlobalAllocator::GetSingleton() {
    if (!gInstanceBuilt) {
        gInstanceBuilt = true;
        // Placement into static storage needs no heap and registers no destructor, so blocks can
        // still be freed during program exit.
        s_pInstance = new (gInstanceMemory) GlobalAllocator();
    }
    return s_pInstance;
}

void GlobalAllocator::InitAlloc() {
    // Later calls end here, which also lets the failure hook reach this function through
    // GrabMemInfo without building anything.
    if (g_pAllocator || g_pOptionalDebugAllocator) return;
    OptionalDebugHeapSize = ExtendedDebug() ? 0x100000 : 0x40000;
    auto* block = static_cast<u8*>(OSAllocFromMEM2ArenaLo(MainHeapSize + OptionalDebugHeapSize, 4));
    m_pMainHeap = block;
    // The debug heap begins at the byte where the main heap ends; GetCorrectAllocator relies on
    // both bases.
    m_pOptionalDebugHeap = block + MainHeapSize;

    g_pAllocator = new (g_AllocatorMemory) GeneralAllocator(m_pMainHeap, MainHeapSize, false, false, nullptr, nullptr);
    g_pOptionalDebugAllocator = new (g_OptionalDebugAllocatorMemory)
        GeneralAllocator(m_pOptionalDebugHeap, OptionalDebugHeapSize, false, false, nullptr, nullptr);
    for (GeneralAllocator* heap : {g_pAllocator, g_pOptionalDebugAllocator}) {
        heap->SetOption(GeneralAllocator::kOptionEnableHighAllocation, 1);
        heap->SetOption(GeneralAllocator::kOptionEnableSystemAlloc, 0);
    }
    g_pAllocator->SetMallocFailureFunction(&MallocFailureFunction, nullptr);
    g_pOptionalDebugAllocator->SetMallocFailureFunction(&OptionalMallocFailureFunction, nullptr);
    LightWeightContext::Init();
    Platform::SetConsoleBlockRelease(&ReleaseToOwningHeap);
}

// The destructors are called by hand because both allocators were built by placement new. Clearing
// the pointers lets InitAlloc run again, and clearing the bases stops old addresses from matching
// a range. The singleton itself stays.
void GlobalAllocator::ResetForTests() {
    GraphicsAllocator::ResetForTests();
    if (g_pAllocator) g_pAllocator->~GeneralAllocator();
    if (g_pOptionalDebugAllocator) g_pOptionalDebugAllocator->~GeneralAllocator();
    g_pAllocator = nullptr;
    g_pOptionalDebugAllocator = nullptr;
    if (s_pInstance) {
        s_pInstance->m_pMainHeap = nullptr;
        s_pInstance->m_pOptionalDebugHeap = nullptr;
    }
}

// [SECTION] Allocation

void* GlobalAllocator::Alloc(u32 size, const char* name, u32 flags) {
    InitAlloc();
    void* block = LightWeightContext::Alloc(g_pAllocator, size, name ? name : kUnnamed, 0, 0, flags);
    // The heap itself stops the program when it runs out; only a size beyond any heap comes back.
    if (!block && !(flags & Zeph::Allocator::kAllocationFlagMayFail)) MallocFailureFunction(g_pAllocator, size, size, nullptr);
    return block;
}

// An alignment of 0 ends in a plain Malloc, in which case the offset is not used.
void* GlobalAllocator::Alloc(u32 size, const char* name, u32 flags, u32 alignment, u32 alignmentOffset) {
    InitAlloc();
    void* block = LightWeightContext::Alloc(g_pAllocator, size, name, alignment, alignmentOffset, flags);
    if (!block && !(flags & Zeph::Allocator::kAllocationFlagMayFail)) MallocFailureFunction(g_pAllocator, size, size, nullptr);
    return block;
}

// Without tags the block is 16-byte aligned and comes from the main heap. A caller that chooses
// the debug heap must check for null, since the failure hook below is called for the main heap
// only.
void* GlobalAllocator::Alloc(u32 size, const Zeph::TagValuePair& options) {
    InitAlloc();
    const AllocationOptions read = ReadAllocationOptions(options, 16);
    GeneralAllocator* heap = read.debugHeap ? g_pOptionalDebugAllocator : g_pAllocator;
    void* block = LightWeightContext::Alloc(heap, size, read.name ? read.name : kUnnamed, read.alignment,
                                            read.alignmentOffset, read.flags);
    if (!block && heap == g_pAllocator && !(read.flags & Zeph::Allocator::kAllocationFlagMayFail)) {
        MallocFailureFunction(g_pAllocator, size, size, nullptr);
    }
    return block;
}

void GlobalAllocator::Free(void* block, u32 size) {
    (void)size;
    // Null has to leave here, because GetCorrectAllocator aborts on an address outside both
    // ranges.
    if (!block) return;
    // The context word sits at the block's end, so the caller's pointer is the heap's own and
    // needs no adjustment.
    GetCorrectAllocator(block)->Free(block);
}

GeneralAllocator* GlobalAllocator::GetCorrectAllocator(const void* block) {
    const auto* address = static_cast<const u8*>(block);
    // Each range leaves out its end, so the address at offset 0x3240000 belongs to the debug heap
    // alone.
    if (m_pMainHeap && address >= m_pMainHeap && address < m_pMainHeap + MainHeapSize) return g_pAllocator;
    if (m_pOptionalDebugHeap && address >= m_pOptionalDebugHeap && address < m_pOptionalDebugHeap + OptionalDebugHeapSize) {
        return g_pOptionalDebugAllocator;
    }
    ReportAddress("GlobalAllocator::GetCorrectAllocator() - failure, %x \n",
                  "GlobalAllocator::GetCorrectAllocator() - failure, %p \n", block);
    std::abort();
}

void GlobalAllocator::GrabMemInfo(u32& size, u32& largest) {
    InitAlloc();
    size = MainHeapSize;
    largest = g_pAllocator->GetLargestFreeBlock(false);
}

// [SECTION] Failure hooks

bool MallocFailureFunction(GeneralAllocator* allocator, u32 size, u32 sizeWithMargin, void* context) {
    (void)allocator;
    (void)sizeWithMargin;
    (void)context;
    u32 heapSize = 0;
    u32 largest = 0;
    // The figures describe the main heap, whichever allocator is passed in.
    GlobalAllocator::GetSingleton()->GrabMemInfo(heapSize, largest);
    OSReport("\n!-!-!-!-!-!-!-!-!-!-!-!-!-!-!-!-!-!-!-!-!-!-!-!\n");
    // The values print as signed numbers, so a request of 0xFFFFFFFF bytes shows as -1.
    OSReport(" GlobalAllocator\n Failed to allocate %d bytes.\n Heap size %d, largest free %d.\n", s32(size), s32(heapSize),
             s32(largest));
    OSReport("!-!-!-!-!-!-!-!-!-!-!-!-!-!-!-!-!-!-!-!-!-!-!-!\n");
    std::abort();
}

// Returns to the heap instead of aborting, which leaves the program running when the debug heap is
// exhausted.
bool OptionalMallocFailureFunction(GeneralAllocator* allocator, u32 size, u32 sizeWithMargin, void* context) {
    (void)allocator;
    (void)size;
    (void)sizeWithMargin;
    (void)context;
    return true;
}

}  // namespace Morwel

// [SECTION] C allocation for tagged-allocator users

SMemory gSmem;

// Blocks are 32-byte aligned, GA_malloc's fixed choice, whatever the caller asks for. They must
// come back through Free below or GA_free, since GlobalAllocator::Free would abort on them.
void* SMemory::Alloc(u32 size, const char*, u32) { return GA_malloc(size); }
void* SMemory::Alloc(u32 size, const char*, u32, u32, u32) { return GA_malloc(size); }
void* SMemory::Alloc(u32 size, const Zeph::TagValuePair&) { return GA_malloc(size); }
void SMemory::Free(void* block, u32) { GA_free(block); }
