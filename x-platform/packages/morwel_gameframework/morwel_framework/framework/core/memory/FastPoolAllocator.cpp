/*
 * Serves fixed-size blocks from one heap allocation through a free list of indices kept inside the
 * free blocks. Allocation pops the head and release pushes the block back, so the block freed last
 * is reused first. Free blocks are poisoned, so each link must be written before poisoning and
 * read after unpoisoning.
 */
#include "framework/core/memory/FastPoolAllocator.h"

#include <cstring>

#include "Common/PlatformTrace.h"
#include "platform/sanitizer.h"

namespace Morwel::Framework {

namespace {

u32 ReadLink(const u8* block) {
    u32 link;
    std::memcpy(&link, block, sizeof(link));
    return link;
}

void WriteLink(u8* block, u32 link) { std::memcpy(block, &link, sizeof(link)); }

}  // namespace

FastPoolAllocator::FastPoolAllocator(u32 count, u32 blockSize, const char* tag, Zeph::Allocator::ITaggedAllocator& heap)
    : m_Tag(tag), m_Heap(&heap) {
    // Rounds up to a multiple of 8, so 20 becomes 24; the minimum leaves room for the link.
    m_BlockSize = blockSize < 8 ? 8 : (blockSize + 7u) & ~7u;
    if (count != 0) {
        m_Pool = static_cast<u8*>(heap.Alloc(count * m_BlockSize, tag, 0, 8, 0));
    }
    // Returning here leaves count and head both 0, which allocate sees as an exhausted pool.
    if (m_Pool == nullptr) {
        if (count != 0) {
            PlatformTrace("FastPoolAllocator::FastPoolAllocator - WARNING no memory for %u blocks of %u bytes (%s)\n", count,
                  m_BlockSize, tag);
        }
        return;
    }
    m_Count = count;
    m_PoolEnd = m_Pool + static_cast<std::size_t>(count) * m_BlockSize;
    for (u32 i = 0; i < count; ++i) {
        // With 3 blocks the links are 1, 2 and 3, and 3 equals m_Count, the end mark.
        WriteLink(m_Pool + static_cast<std::size_t>(i) * m_BlockSize, i + 1);
    }
    m_FreeListHead = 0;
    Platform::PoisonMemory(m_Pool, m_PoolEnd - m_Pool);
}

FastPoolAllocator::~FastPoolAllocator() {
    if (m_Pool != nullptr) {
        // The heap gets the memory back accessible, since free blocks are still poisoned here.
        Platform::UnpoisonMemory(m_Pool, m_PoolEnd - m_Pool);
        m_Heap->Free(m_Pool, 0);
    }
}

void* FastPoolAllocator::allocate() {
    if (m_FreeListHead == m_Count) {
        PlatformTrace("FastPoolAllocator::allocate - WARNING pool %s exhausted (%u blocks)\n", m_Tag, m_Count);
        return nullptr;
    }
    u8* block = m_Pool + static_cast<std::size_t>(m_FreeListHead) * m_BlockSize;
    Platform::UnpoisonMemory(block, m_BlockSize);
    m_FreeListHead = ReadLink(block);
    return block;
}

bool FastPoolAllocator::deallocate(void* block) {
    if (!owns(block)) {
        PlatformTrace("FastPoolAllocator::deallocate - WARNING block not from pool %s\n", m_Tag);
        return false;
    }
    u8* bytes = static_cast<u8*>(block);
    WriteLink(bytes, m_FreeListHead);
    m_FreeListHead = static_cast<u32>((bytes - m_Pool) / m_BlockSize);
    Platform::PoisonMemory(bytes, m_BlockSize);
    return true;
}

bool FastPoolAllocator::owns(const void* block) const {
    const u8* bytes = static_cast<const u8*>(block);
    // The range test comes first so the offset is meaningful; with 24-byte blocks offset 48 passes
    // and 50, inside a block, does not.
    return m_Pool != nullptr && bytes >= m_Pool && bytes < m_PoolEnd &&
           static_cast<std::size_t>(bytes - m_Pool) % m_BlockSize == 0;
}

void* SpecialPoolAllocatorWrapper::allocate(u32 size) {
    // Compared with the size as requested, not the rounded one: for node size 20, a request for 24
    // goes to the heap. An exhausted pool answers null without turning to the heap.
    if (size == m_NodeSize) {
        return m_Pool.allocate();
    }
    return m_Heap->Alloc(size, m_Pool.pool().tag(), 0, 8, 0);
}

void SpecialPoolAllocatorWrapper::deallocate(void* block, u32 size) {
    // The size alone selects the owner, so it must equal the one given to allocate.
    if (size == m_NodeSize) {
        m_Pool.deallocate(block);
    } else {
        m_Heap->Free(block, size);
    }
}

}  // namespace Morwel::Framework
