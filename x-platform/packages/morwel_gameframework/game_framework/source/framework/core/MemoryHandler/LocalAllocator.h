#pragma once
// Named sub-heaps: a block carved from a parent allocator (usually the global allocator) or handed
// over by its owner, run by a private general allocator, so one service's fragmentation stays inside
// its own block.
//
// Rules of this heap:
// - A sub-heap with a growth page size grows by whole pages from its parent when a request fails,
//   then retries; without one (0, a negative size at creation, or memory handed over) it returns null.
// - Blocks carry the global allocator's context word; names are accepted but not stored.
// - Live sub-heaps register in a table of 128 entries; further ones work but are not listed.
// - Any thread may use a sub-heap (its general allocator has a mutex). Creation, destruction and the
//   table belong to the main thread.
#include "Allocator/ITaggedAllocator.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class GeneralAllocator;
}

namespace Morwel {

class LocalAllocator : public Zeph::Allocator::ITaggedAllocator {
public:
    static constexpr u32 kHeapNameSize = 256;
    // Tags are built from the name in 256-byte buffers; longer names are cut.
    static constexpr u32 kMaxHeapNameLength = 228;
    static constexpr u32 kRegistrySize = 128;

    LocalAllocator() = default;
    // A sub-heap of `size` bytes taken from `parent`; extraCorePageSize 0 never grows, a negative value
    // installs no failure hook at all.
    LocalAllocator(u32 size, const char* name, u32 flags, s32 alignment, u32 alignmentOffset, s32 extraCorePageSize,
                   Zeph::Allocator::ITaggedAllocator* parent);
    // A sub-heap over `size` bytes of console memory owned by the caller (never grows, never freed here).
    LocalAllocator(u32 size, void* memory, const char* name, s32 alignment, bool initConsole);
    ~LocalAllocator() override;
    LocalAllocator(const LocalAllocator&) = delete;
    LocalAllocator& operator=(const LocalAllocator&) = delete;

    // Both answer false (doing nothing) when the sub-heap is already initialised, or when it got no
    // memory to run on.
    bool Init(u32 size, const char* name, u32 flags, s32 alignment, u32 alignmentOffset, s32 extraCorePageSize,
              Zeph::Allocator::ITaggedAllocator* parent);
    bool Init(u32 size, void* memory, const char* name, s32 alignment, bool threadSafe, bool initConsole);
    // Once only: deregisters, shuts the general allocator down and gives the initial block back.
    void DeInit();

    void* Alloc(u32 size, const char* name, u32 flags) override;
    void* Alloc(u32 size, const char* name, u32 flags, u32 alignment, u32 alignmentOffset) override;
    // Defaults: the sub-heap's alignment (16 when created with 0), low end.
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override;
    void Free(void* block, u32 size) override;
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }

    // size: the initial block (growth pages not counted); largest: the largest free block.
    void GrabMemInfo(u32& size, u32& largest);
    bool IsPartOfCore(const void* address);
    // Merges the fast lists of the general allocator.
    void DefragFreeSpace();
    // Adds size rounded up to whole growth pages, taken from the parent, as a new core.
    bool AddNewCorePage(u32 size);
    void RegisterAllocator();
    void DeregisterAllocator();
    // Makes the name usable as a console word: anything but a letter, digit or underscore becomes '_'.
    void InitCLI();
    void DeinitCLI();

    const char* GetName() const { return m_strHeapName; }
    Zeph::Allocator::GeneralAllocator* GetGeneralAllocator() const { return m_pAllocator; }

    // The sub-heaps alive, in the order they took their entries; start-up clears it.
    static Zeph::Allocator::ITaggedAllocator* s_pLocalAllocators[kRegistrySize];

private:
    void* ContextAlloc(u32 size, const char* name, u32 flags, u32 alignment, u32 alignmentOffset);
    bool MakeGeneralAllocator(void* memory, u32 size);
    void SetName(const char* name);

    Zeph::Allocator::GeneralAllocator* m_pAllocator = nullptr;
    char m_strHeapName[kHeapNameSize] = {};
    bool m_bInitialised = false;
    bool m_bShutdown = false;
    s32 m_Alignment = 0;
    s32 m_SubHeapSize = 0;
    u32 m_ExtraCorePageSize = 0;
    Zeph::Allocator::ITaggedAllocator* m_pCoreAllocator = nullptr;
    bool m_CLIInitted = false;
    void* m_pSubHeap = nullptr;
};

// The sub-heaps' failure hook: grows the sub-heap by pages from its parent and searches again.
bool LA_MallocFailureFunction(Zeph::Allocator::GeneralAllocator* allocator, u32 size, u32 sizeWithMargin,
                              void* subHeap);

}  // namespace Morwel
