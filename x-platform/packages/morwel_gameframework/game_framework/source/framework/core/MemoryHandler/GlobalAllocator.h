#pragma once
// The main heap of the system, and the heap set-up.
//
// Rules of this heap:
// - One block of MainHeapSize + OptionalDebugHeapSize bytes is taken from the low end of MEM2 at the
//   first allocation (any form); a general allocator runs over each part. Neither ever grows.
// - The main heap never returns null: when it cannot serve a request it prints its failure banner
//   (request, heap size, largest free block) and stops the program. The debug heap returns null.
// - Every block carries a context word in the last 4 bytes of its usable area (the request is rounded
//   up to 4 bytes and 4 are added). The allocation name is accepted but not stored.
// - Free finds the owning heap by address; an address in neither heap stops the program.
// - Any thread may allocate and free (each general allocator has its own mutex). The lazy set-up is
//   not locked: the first allocation happens on the main thread before other threads exist.
#include "Allocator/ITaggedAllocator.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class GeneralAllocator;
}

namespace Morwel {

constexpr u32 MainHeapSize = 0x3240000;  // 52,690,944 bytes
// 0x100000 when ExtendedDebug() answers true (it always does), else 0x40000; set by the heap set-up.
extern u32 OptionalDebugHeapSize;

class GlobalAllocator : public Zeph::Allocator::ITaggedAllocator {
public:
    // Builds the instance on first use; never destroyed (blocks are freed through it until the end).
    static GlobalAllocator* GetSingleton();
    static GlobalAllocator* s_pInstance;

    // Builds both heaps once; every Alloc form calls it first.
    void InitAlloc();

    void* Alloc(u32 size, const char* name, u32 flags) override;
    void* Alloc(u32 size, const char* name, u32 flags, u32 alignment, u32 alignmentOffset) override;
    // Defaults: 16-byte alignment, low end, main heap; tag kTagUseDebugHeap selects the debug heap.
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override;
    void Free(void* block, u32 size) override;
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }

    // The general allocator whose heap holds the block; stops the program when neither does.
    Zeph::Allocator::GeneralAllocator* GetCorrectAllocator(const void* block);
    // The main heap only: its size, and its largest free block (fast lists not merged first).
    void GrabMemInfo(u32& size, u32& largest);
    static bool ExtendedDebug() { return true; }

    // Tests only: shuts both heaps down so that the next allocation builds them again from MEM2
    // (call Platform::ConsoleMemoryReset() afterwards for a fresh arena).
    static void ResetForTests();

private:
    GlobalAllocator() = default;

    void* m_pLocalAllocatorRootCommand = nullptr;  // a console command record; never set
    u8* m_pMainHeap = nullptr;
    u8* m_pOptionalDebugHeap = nullptr;
};

extern Zeph::Allocator::GeneralAllocator* g_pAllocator;
extern Zeph::Allocator::GeneralAllocator* g_pOptionalDebugAllocator;

// The main heap's failure hook: prints the banner and stops the program.
[[noreturn]] bool MallocFailureFunction(Zeph::Allocator::GeneralAllocator* allocator, u32 size, u32 sizeWithMargin,
                                        void* context);
// The debug heap's failure hook: search again.
bool OptionalMallocFailureFunction(Zeph::Allocator::GeneralAllocator* allocator, u32 size, u32 sizeWithMargin,
                                   void* context);

namespace LightWeightContext {

// No registry of contexts exists, so every block's context is this text. The context word holds its
// first four characters ("CONT"), read as a big-endian word.
constexpr const char* kUnavailableContext = "CONTEXTREGISTRYUNAVAILABLE";
constexpr u32 kUnavailableContextWord = 0x434F4E54;

void Init();
// The context step: asks the general allocator for the size rounded up to 4 bytes plus 4 (aligned when
// an alignment is given) and writes the context word into the block's last usable word. Null when the
// heap cannot serve it, or when the padded size would not fit 32 bits.
void* Alloc(Zeph::Allocator::GeneralAllocator* allocator, u32 size, const char* name, u32 alignment,
            u32 alignmentOffset, u32 flags);

}  // namespace LightWeightContext

}  // namespace Morwel

// Hands C allocation to services that want a tagged allocator (the screen's buffers). Name, flags,
// alignment and options are ignored: blocks come from the graphics heap's C allocation (GA_malloc).
class SMemory : public Zeph::Allocator::ITaggedAllocator {
public:
    void* Alloc(u32 size, const char* name, u32 flags) override;
    void* Alloc(u32 size, const char* name, u32 flags, u32 alignment, u32 alignmentOffset) override;
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override;
    void Free(void* block, u32 size) override;
    s32 AddRef() override { return ++mRefCount; }
    s32 Release() override { return --mRefCount; }

    s32 mRefCount = 0;
};

extern SMemory gSmem;
