#pragma once
// The heap over MEM1, the memory the graphics processor reads best, and the system's C allocation.
//
// Rules of this heap:
// - Built on first use from all of the MEM1 arena but 128 KB, which stay with the operating system's
//   own heap; it never grows. Running out of it is fatal: the screen blinks for ever.
// - It stores no context word and ignores allocation names.
// - The system's C allocation is GA_malloc/GA_free (the host's malloc is left alone): every block is
//   32-byte aligned.
// - Any thread may allocate and free (the general allocator's mutex). The lazy set-up is not locked.
#include <cstdio>

#include "Allocator/ITaggedAllocator.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class GeneralAllocator;
}

namespace Morwel {

// Bytes of the graphics heap, computed at set-up: the MEM1 arena less 0x20000.
extern u32 GH_MainHeapSize;

class GraphicsAllocator : public Zeph::Allocator::ITaggedAllocator {
public:
    // Builds the instance on first use; never destroyed.
    static GraphicsAllocator* GetSingleton();
    static GraphicsAllocator* s_pInstance;

    void InitAlloc();

    void* Alloc(u32 size, const char* name, u32 flags) override;
    void* Alloc(u32 size, const char* name, u32 flags, u32 alignment, u32 alignmentOffset) override;
    // Default alignment 32; tag 2 set to 0 gives a plain (8-byte aligned) block.
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override;
    void Free(void* block, u32 size) override;
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }

    // Tests only: shuts the heap down so that the next allocation builds it again from MEM1
    // (call Platform::ConsoleMemoryReset() afterwards for a fresh arena).
    static void ResetForTests();

private:
    GraphicsAllocator() = default;

    void* m_pLocalAllocatorRootCommand = nullptr;  // never set
    u8* m_pMainHeap = nullptr;
    std::FILE* m_ReportFileHandler = nullptr;  // never used
};

extern Zeph::Allocator::GeneralAllocator* gGA_pAllocator;

// The failure hook: never returns; blinks the screen (16 retraces black, 16 shown) for ever.
[[noreturn]] bool GA_MallocFailureFunction(Zeph::Allocator::GeneralAllocator* allocator, u32 size, u32 sizeWithMargin,
                                           void* context);

}  // namespace Morwel

extern "C" {
// The system's C allocation: a 32-byte aligned block from the graphics heap (never null: running out
// is fatal). GA_malloc(0) gives a valid block; GA_free(null) does nothing.
void* GA_malloc(std::size_t size);
void GA_free(void* block);
}
