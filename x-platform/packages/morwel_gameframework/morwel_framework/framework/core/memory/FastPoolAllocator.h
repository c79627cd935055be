#pragma once
// Fixed node pools of the framework core. Rules:
// - All blocks are carved at construction from one allocation of count x block size on the given heap;
//   the pool never grows.
// - A free block's first word holds the index of the next free block; the last one holds the count
//   (one past the last block), which is also the head of an exhausted pool.
// - Allocating from an exhausted pool answers null and reports it; releasing a block the pool does not
//   own reports it and changes nothing.
#include "Allocator/ITaggedAllocator.h"
#include "platform/types.h"

namespace Morwel::Framework {

class FastPoolAllocator {
public:
    // blockSize is raised to a multiple of 8 (at least 8). tag names the pool's allocation and its reports.
    FastPoolAllocator(u32 count, u32 blockSize, const char* tag, Zeph::Allocator::ITaggedAllocator& heap);
    ~FastPoolAllocator();

    FastPoolAllocator(const FastPoolAllocator&) = delete;
    FastPoolAllocator& operator=(const FastPoolAllocator&) = delete;

    void* allocate();
    // False (with a report) when the block is not one of this pool's.
    bool deallocate(void* block);

    bool owns(const void* block) const;
    bool empty() const { return m_FreeListHead == m_Count; }
    u32 count() const { return m_Count; }
    u32 blockSize() const { return m_BlockSize; }
    const char* tag() const { return m_Tag; }

private:
    u8* m_Pool = nullptr;     // first block
    u8* m_PoolEnd = nullptr;  // one past the last block
    u32 m_FreeListHead = 0;   // index of the first free block; m_Count when none is free
    u32 m_Count = 0;
    u32 m_BlockSize = 0;
    const char* m_Tag;
    Zeph::Allocator::ITaggedAllocator* m_Heap;
};

// A fast pool that counts its blocks in use.
class PoolAllocatorWrapper {
public:
    PoolAllocatorWrapper(u32 count, u32 blockSize, const char* tag, Zeph::Allocator::ITaggedAllocator& heap)
        : m_Pool(count, blockSize, tag, heap) {}

    void* allocate() {
        void* block = m_Pool.allocate();
        if (block != nullptr) {
            ++m_Size;
        }
        return block;
    }
    void deallocate(void* block) {
        if (m_Pool.deallocate(block)) {
            --m_Size;
        }
    }

    u32 size() const { return m_Size; }
    FastPoolAllocator& pool() { return m_Pool; }
    const FastPoolAllocator& pool() const { return m_Pool; }

private:
    FastPoolAllocator m_Pool;
    u32 m_Size = 0;  // blocks in use
};

// A node pool that serves every request of exactly its node size from the pool and any other size
// (bucket arrays and the like) from its heap.
class SpecialPoolAllocatorWrapper {
public:
    SpecialPoolAllocatorWrapper(u32 count, u32 nodeSize, const char* tag, Zeph::Allocator::ITaggedAllocator& heap)
        : m_Pool(count, nodeSize, tag, heap), m_NodeSize(nodeSize), m_Heap(&heap) {}

    void* allocate(u32 size);
    void deallocate(void* block, u32 size);

    u32 size() const { return m_Pool.size(); }
    const FastPoolAllocator& pool() const { return m_Pool.pool(); }

private:
    PoolAllocatorWrapper m_Pool;
    u32 m_NodeSize;
    Zeph::Allocator::ITaggedAllocator* m_Heap;
};

}  // namespace Morwel::Framework
