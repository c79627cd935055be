/*
 * Hands out fixed-size entries cut from larger blocks. The free entries of all blocks form one
 * linked list whose links are stored in the entries themselves. Allocate pops its head and adds a
 * block when the list is empty; Free pushes, so the entry freed last is reused first. Blocks go
 * back to the allocator only in Purge, once wholly free, or in the destructor, which ends the life
 * of entries still in use. Nothing here takes a lock.
 */
#include "Kettra/Common/MemPool.h"

#include <cstdint>
#include <cstring>

namespace {

// Free-list links live in entries that may be aligned to less than a pointer.
_pool_free_entry_t* LoadLink(const void* entry) {
    _pool_free_entry_t* next;
    std::memcpy(&next, entry, sizeof next);
    return next;
}

void StoreLink(void* entry, _pool_free_entry_t* next) { std::memcpy(entry, &next, sizeof next); }

// Works only when alignment is a power of two: 13 with 8 gives 20 & ~7 = 16.
u32 RoundUp(u32 value, u32 alignment) { return (value + alignment - 1) & ~(alignment - 1); }

// The last entry pointer is the start of that entry, so this is meant for entry starts and not for
// addresses inside an entry.
bool Contains(const _pool_block_t* block, const void* entry) {
    const auto* p = static_cast<const unsigned char*>(entry);
    return p >= block->m_pFirstEntry && p <= block->m_pLastEntry;
}

}  // namespace

// The old head is read into m_pNextPool before this pool replaces it.
MemPoolBase::MemPoolBase(const char* itemName) : m_pNextPool(m_pPoolList), m_pItemName(itemName) { m_pPoolList = this; }

MemPoolBase::~MemPoolBase() {
    // Walking the links rather than the pools lets one assignment remove the head or a later pool.
    for (MemPoolBase** link = &m_pPoolList; *link != nullptr; link = &(*link)->m_pNextPool) {
        if (*link == this) {
            *link = m_pNextPool;
            break;
        }
    }
}

MemPoolSized::MemPoolSized(u32 entrySize, u32 entriesPerBlock, const char* name, u32 flags, u32 alignment,
                           Zeph::Allocator::IAllocator* allocator, const Zeph::TagValuePair& options)
    : MemPoolBase(name),
      m_nEntriesPerBlock(entriesPerBlock),
      m_nAlignment(alignment == 0 ? 1 : alignment),
      m_flags(flags),
      m_nClientEntrySize(entrySize) {
    const u32 linkSize = static_cast<u32>(sizeof(_pool_free_entry_t*));
    // A free entry must have room for its link, and rounding the stride keeps later entries
    // aligned once the first one is. A 10-byte entry aligned to 8 takes 16 bytes.
    m_nEntrySize = RoundUp(entrySize < linkSize ? linkSize : entrySize, m_nAlignment);
    if (allocator != nullptr) {
        // This reference is held for the life of the pool and given back by the destructor after
        // its blocks.
        allocator->AddRef();
    }
    m_AllocatorParms = Kettra::Common::TVPContainer(Kettra::Common::TVPContainer::AddTVP(options, allocator), allocator);
}

MemPoolSized::~MemPoolSized() {
    Zeph::Allocator::IAllocator* allocator = m_AllocatorParms.GetAllocator();
    for (_pool_block_t* block = m_pFirstBlock; block != nullptr;) {
        _pool_block_t* next = block->m_pNext;
        // A block can exist only if the allocator was not null, so the loop needs no check.
        allocator->Free(block, 0);
        block = next;
    }
    if (allocator != nullptr) {
        allocator->Release();
    }
}

bool MemPoolSized::AllocateNewBlock() {
    Zeph::Allocator::IAllocator* allocator = m_AllocatorParms.GetAllocator();
    if (allocator == nullptr || m_nEntriesPerBlock == 0) {
        return false;
    }
    // The extra m_nAlignment bytes leave room to move the first entry up to an aligned address;
    // 64-bit arithmetic keeps large sizes from wrapping before the check.
    const u64 size = u64{m_nAlignment} + u64{m_nEntriesPerBlock} * m_nEntrySize + sizeof(_pool_block_t);
    if (size > 0xFFFFFFFFu) {
        return false;
    }
    void* memory = allocator->Alloc(static_cast<u32>(size), m_AllocatorParms.GetOptions());
    if (memory == nullptr) {
        return false;
    }
    auto* block = static_cast<_pool_block_t*>(memory);
    block->m_pPrev = nullptr;
    block->m_pNext = m_pFirstBlock;
    if (m_pFirstBlock != nullptr) {
        m_pFirstBlock->m_pPrev = block;
    }
    m_pFirstBlock = block;

    const auto base = reinterpret_cast<std::uintptr_t>(memory) + sizeof(_pool_block_t);
    const std::uintptr_t mask = m_nAlignment - 1;
    // With alignment 16, a base ending in 0x08 moves up 8 bytes to one ending in 0x10.
    auto* first = static_cast<unsigned char*>(memory) + (((base + mask) & ~mask) - reinterpret_cast<std::uintptr_t>(memory));
    block->m_pFirstEntry = first;
    block->m_pLastEntry = first + std::size_t{m_nEntriesPerBlock - 1} * m_nEntrySize;
    block->m_nAvailableEntries = 0;

    // Links the entries in address order; the last one is joined to the existing free list below.
    for (u32 i = 0; i + 1 < m_nEntriesPerBlock; ++i) {
        unsigned char* entry = first + std::size_t{i} * m_nEntrySize;
        StoreLink(entry, reinterpret_cast<_pool_free_entry_t*>(entry + m_nEntrySize));
    }
    StoreLink(block->m_pLastEntry, m_pFirstAvailableEntry);
    m_pFirstAvailableEntry = reinterpret_cast<_pool_free_entry_t*>(first);

    ++m_nBlocks;
    m_nEntries += m_nEntriesPerBlock;
    m_nFreeEntries += m_nEntriesPerBlock;
    return true;
}

void* MemPoolSized::Allocate() {
    // A single-block pool may still get its first block. A failed allocation needs no handling
    // here, because the list then stays empty and null is returned.
    if (m_pFirstAvailableEntry == nullptr && (m_pFirstBlock == nullptr || (m_flags & kFlagSingleBlock) == 0)) {
        AllocateNewBlock();
    }
    if (m_pFirstAvailableEntry == nullptr) {
        return nullptr;
    }
    _pool_free_entry_t* entry = m_pFirstAvailableEntry;
    // The link must be read before the caller gets the entry and overwrites it.
    m_pFirstAvailableEntry = LoadLink(entry);
    ++m_nAllocedEntries;
    --m_nFreeEntries;
    return entry;
}

void MemPoolSized::Free(void* entry) {
    if (entry == nullptr) {
        return;
    }
    // Overwrites the first bytes of the entry, so its old contents are lost at once.
    StoreLink(entry, m_pFirstAvailableEntry);
    m_pFirstAvailableEntry = static_cast<_pool_free_entry_t*>(entry);
    --m_nAllocedEntries;
    ++m_nFreeEntries;
}

// Counts the free entries of each block, takes those of wholly free blocks off the list, then
// frees the blocks. The list must be mended first because its links lie inside the memory being
// released. The search visits blocks for each free entry, so the cost grows with both numbers.
void MemPoolSized::Purge() {
    if (m_pFirstBlock == nullptr) {
        return;
    }
    for (_pool_block_t* block = m_pFirstBlock; block != nullptr; block = block->m_pNext) {
        block->m_nAvailableEntries = 0;
    }
    for (_pool_free_entry_t* entry = m_pFirstAvailableEntry; entry != nullptr; entry = LoadLink(entry)) {
        for (_pool_block_t* block = m_pFirstBlock; block != nullptr; block = block->m_pNext) {
            if (Contains(block, entry)) {
                ++block->m_nAvailableEntries;
                break;
            }
        }
    }

    auto blockOf = [this](const void* entry) -> _pool_block_t* {
        for (_pool_block_t* block = m_pFirstBlock; block != nullptr; block = block->m_pNext) {
            if (Contains(block, entry)) {
                return block;
            }
        }
        return nullptr;
    };

    // Unlink the free entries of wholly free blocks, keeping the order of the rest.
    _pool_free_entry_t* kept = nullptr;
    _pool_free_entry_t* keptTail = nullptr;
    for (_pool_free_entry_t* entry = m_pFirstAvailableEntry; entry != nullptr;) {
        _pool_free_entry_t* next = LoadLink(entry);
        const _pool_block_t* block = blockOf(entry);
        if (block == nullptr || block->m_nAvailableEntries != m_nEntriesPerBlock) {
            if (keptTail != nullptr) {
                StoreLink(keptTail, entry);
            } else {
                kept = entry;
            }
            keptTail = entry;
        }
        entry = next;
    }
    if (keptTail != nullptr) {
        // The last kept entry may still link to one in a block about to be freed.
        StoreLink(keptTail, nullptr);
    }
    m_pFirstAvailableEntry = kept;

    Zeph::Allocator::IAllocator* allocator = m_AllocatorParms.GetAllocator();
    // The count of entries in use does not change, since a wholly free block has none. With two
    // blocks of 8 entries, one having 8 free and the other 3, the totals go from 16 to 8 and the
    // free count from 11 to 3.
    for (_pool_block_t* block = m_pFirstBlock; block != nullptr;) {
        _pool_block_t* next = block->m_pNext;
        if (block->m_nAvailableEntries == m_nEntriesPerBlock) {
            if (block->m_pPrev != nullptr) {
                block->m_pPrev->m_pNext = block->m_pNext;
            } else {
                m_pFirstBlock = block->m_pNext;
            }
            if (block->m_pNext != nullptr) {
                block->m_pNext->m_pPrev = block->m_pPrev;
            }
            allocator->Free(block, 0);
            --m_nBlocks;
            m_nFreeEntries -= m_nEntriesPerBlock;
            m_nEntries -= m_nEntriesPerBlock;
        }
        block = next;
    }
}
