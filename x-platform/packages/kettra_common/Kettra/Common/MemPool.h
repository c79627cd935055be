#pragma once
// Pools of fixed-size entries that grow in blocks from an allocator. A free entry keeps the link to the
// next free entry in its first bytes, so entries are at least a pointer in size here. Purge returns
// blocks whose entries are all free. One thread per pool; pools are listed in one global list.
#include "Allocator/IAllocator.h"
#include "Allocator/TagValuePair.h"
#include "Kettra/Common/TVPContainer.h"
#include "platform/types.h"

class MemPoolBase {
public:
    explicit MemPoolBase(const char* itemName);
    virtual ~MemPoolBase();
    MemPoolBase(const MemPoolBase&) = delete;
    MemPoolBase& operator=(const MemPoolBase&) = delete;

    MemPoolBase* m_pNextPool = nullptr;
    const char* m_pItemName = nullptr;

    // Head of the list of all live pools, newest first.
    static inline MemPoolBase* m_pPoolList = nullptr;
};

struct _pool_free_entry_t {
    _pool_free_entry_t* m_pNext;
};

struct _pool_block_t {
    _pool_block_t* m_pPrev;
    _pool_block_t* m_pNext;
    unsigned char* m_pFirstEntry;
    unsigned char* m_pLastEntry;
    u32 m_nAvailableEntries;  // working counter of Purge
};

class MemPoolSized : public MemPoolBase {
public:
    // Flag bit 0: grow only while the pool has no block yet.
    static constexpr u32 kFlagSingleBlock = 0x1;

    // alignment is a power of two (0 counts as 1). Takes a reference on the allocator.
    MemPoolSized(u32 entrySize, u32 entriesPerBlock, const char* name, u32 flags, u32 alignment,
                 Zeph::Allocator::IAllocator* allocator, const Zeph::TagValuePair& options);
    // Returns every block and releases the allocator.
    ~MemPoolSized() override;

    // Adds one block and puts its entries on the free list; false (pool unchanged) when the allocator
    // has no memory.
    bool AllocateNewBlock();
    // An entry from the head of the free list, growing when allowed; null when none is left.
    void* Allocate();
    // Links the entry back at the head of the free list.
    void Free(void* entry);
    // Returns every block whose entries are all free.
    void Purge();

    u32 m_nFreeEntries = 0;
    u32 m_nAllocedEntries = 0;
    u32 m_nEntries = 0;
    u32 m_nEntriesPerBlock = 0;
    u32 m_nBlocks = 0;
    u32 m_nAlignment = 1;
    u32 m_flags = 0;
    u32 m_nEntrySize = 0;  // client size rounded up to the alignment (and to a link's size)
    u32 m_nClientEntrySize = 0;
    _pool_block_t* m_pFirstBlock = nullptr;
    _pool_free_entry_t* m_pFirstAvailableEntry = nullptr;
    Kettra::Common::TVPContainer m_AllocatorParms;
};

// A pool of T-sized entries. Entries are raw storage: the caller constructs and destroys T.
template <typename T>
class MemPool : public MemPoolSized {
public:
    MemPool(u32 entriesPerBlock, const char* name, u32 flags, u32 alignment, Zeph::Allocator::IAllocator* allocator,
            const Zeph::TagValuePair& options)
        : MemPoolSized(sizeof(T), entriesPerBlock, name, flags, alignment, allocator, options) {}

    T* AllocateEntry() { return static_cast<T*>(Allocate()); }
    void FreeEntry(T* entry) { Free(entry); }
};
