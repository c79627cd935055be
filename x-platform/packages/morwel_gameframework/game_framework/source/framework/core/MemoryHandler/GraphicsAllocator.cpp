/*
 * Turns the MEM1 arena into an operating system heap, carves one large block out of it and runs a
 * general allocator over that block. The Alloc forms build this on first use through InitAlloc and
 * then pass the request on. GA_malloc and GA_free are the C entry points over the same singleton.
 * The failure hook never returns, so a caller of GA_malloc needs no null check.
 */
#include "framework/core/MemoryHandler/GraphicsAllocator.h"

#include <cstdint>
#include <new>

#include "framework/core/MemoryHandler/AllocationOptions.h"
#include "platform/console_memory.h"
#include "platform/os_heap.h"
#include "platform/os_report.h"
#include "platform/vi.h"
#include "vantrel/GeneralAllocator.h"

namespace Morwel {

using Zeph::Allocator::GeneralAllocator;

u32 GH_MainHeapSize = 0;
GraphicsAllocator* GraphicsAllocator::s_pInstance = nullptr;
GeneralAllocator* gGA_pAllocator = nullptr;

namespace {

alignas(GeneralAllocator) unsigned char gGA_AllocatorMemory[sizeof(GeneralAllocator)];
alignas(GraphicsAllocator) unsigned char gInstanceMemory[sizeof(GraphicsAllocator)];
bool gInstanceBuilt = false;

// Left to the operating system's own heap.
constexpr u32 kOSHeapReserve = 0x20000;
// At 60 retraces a second, 16 of them last about 0.27 seconds.
constexpr u32 kBlinkRetraces = 16;

// Rounds to a multiple of 32: 0x1001 becomes 0x1020 going up and 0x1000 going down, while an
// aligned address stays as it is.
void* Align32(void* p, bool up) {
    const auto value = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<void*>(up ? (value + 31) & ~std::uintptr_t(31) : value & ~std::uintptr_t(31));
}

}  // namespace

GraphicsAllocator* GraphicsAllocator::GetSingleton() {
    if (!gInstanceBuilt) {
        gInstanceBuilt = true;
        s_pInstance = new (gInstanceMemory) GraphicsAllocator();
    }
    return s_pInstance;
}

void GraphicsAllocator::InitAlloc() {
    if (gGA_pAllocator) return;
    void* low = OSGetMEM1ArenaLo();
    void* high = OSGetMEM1ArenaHi();
    // Measured before OSInitAlloc takes its bookkeeping from the arena, so that space comes out of
    // the reserve. An arena of 0x1000000 bytes gives a graphics heap of 0xFE0000.
    GH_MainHeapSize = u32(static_cast<u8*>(high) - static_cast<u8*>(low)) - kOSHeapReserve;

    // The whole arena goes to the operating system's allocator as one heap; the graphics heap is one
    // block of it, and what is left serves the operating system's own allocations.
    void* heapStart = OSInitAlloc(low, high, 1);
    OSSetMEM1ArenaLo(heapStart);
    // The start is rounded up and the end down, so the heap never reaches outside the arena.
    const OSHeapHandle heap = OSCreateHeap(Align32(heapStart, true), Align32(high, false));
    OSSetCurrentHeap(heap);
    // Leaves the arena empty, so that nothing else can take memory the new heap already owns.
    OSSetMEM1ArenaLo(high);

    m_pMainHeap = static_cast<u8*>(OSAllocFromHeap(__OSCurrHeap, GH_MainHeapSize));
    if (!m_pMainHeap) OSPanic(__FILE__, __LINE__, "GraphicsAllocator: no room for %u bytes in MEM1", GH_MainHeapSize);
    gGA_pAllocator =
        new (gGA_AllocatorMemory) GeneralAllocator(m_pMainHeap, GH_MainHeapSize, false, false, nullptr, nullptr);
    gGA_pAllocator->SetMallocFailureFunction(&GA_MallocFailureFunction, nullptr);
    gGA_pAllocator->SetOption(GeneralAllocator::kOptionEnableHighAllocation, 1);
    gGA_pAllocator->SetOption(GeneralAllocator::kOptionEnableSystemAlloc, 0);
}

// Only the general allocator is shut down; the operating system heap beneath it is not touched.
// With the pointer null, InitAlloc builds again and Free ignores blocks until then.
void GraphicsAllocator::ResetForTests() {
    if (gGA_pAllocator) gGA_pAllocator->~GeneralAllocator();
    gGA_pAllocator = nullptr;
    GH_MainHeapSize = 0;
    if (s_pInstance) s_pInstance->m_pMainHeap = nullptr;
}

void* GraphicsAllocator::Alloc(u32 size, const char* name, u32 flags) {
    (void)name;
    InitAlloc();
    return gGA_pAllocator->Malloc(size, flags);
}

void* GraphicsAllocator::Alloc(u32 size, const char* name, u32 flags, u32 alignment, u32 alignmentOffset) {
    (void)name;
    InitAlloc();
    return gGA_pAllocator->MallocAligned(size, alignment, alignmentOffset, flags);
}

// GA_malloc depends on the default of 32 here, as its tag list carries only a name.
void* GraphicsAllocator::Alloc(u32 size, const Zeph::TagValuePair& options) {
    InitAlloc();
    const AllocationOptions read = ReadAllocationOptions(options, 32);
    return read.alignment ? gGA_pAllocator->MallocAligned(size, read.alignment, read.alignmentOffset, read.flags)
                          : gGA_pAllocator->Malloc(size, read.flags);
}

void GraphicsAllocator::Free(void* block, u32 size) {
    (void)size;
    // Before the heap exists no block can be one of its own.
    if (block && gGA_pAllocator) gGA_pAllocator->Free(block);
}

bool GA_MallocFailureFunction(GeneralAllocator* allocator, u32 size, u32 sizeWithMargin, void* context) {
    (void)allocator;
    (void)size;
    (void)sizeWithMargin;
    (void)context;
    // The calling thread stays in this loop. VISetBlack takes effect only once VIFlush has run and
    // a retrace has come, hence the flush before each wait.
    for (;;) {
        VISetBlack(TRUE);
        VIFlush();
        for (u32 i = 0; i < kBlinkRetraces; ++i) VIWaitForRetrace();
        VISetBlack(FALSE);
        VIFlush();
        for (u32 i = 0; i < kBlinkRetraces; ++i) VIWaitForRetrace();
    }
}

}  // namespace Morwel

extern "C" void* GA_malloc(std::size_t size) {
    // Must come before the cast to u32: where size_t has 64 bits, 0x100000010 would shrink to 0x10
    // and yield a block far too small. The heap may not exist yet, which does no harm because the
    // hook ignores its arguments.
    if (size > 0xFFFFFFFFu) Morwel::GA_MallocFailureFunction(Morwel::gGA_pAllocator, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr);
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, "GenericAlloc");
    void* block = Morwel::GraphicsAllocator::GetSingleton()->Alloc(static_cast<u32>(size), name);
    // The heap blinks for ever when it runs out; only a size beyond any heap comes back null.
    if (!block) Morwel::GA_MallocFailureFunction(Morwel::gGA_pAllocator, static_cast<u32>(size), static_cast<u32>(size), nullptr);
    return block;
}

extern "C" void GA_free(void* block) {
    // Testing for null first avoids building the singleton just to free nothing.
    if (block) Morwel::GraphicsAllocator::GetSingleton()->Free(block, 0);
}
