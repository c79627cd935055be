#pragma once
// A named sub-heap of fixed size, created on the global allocator at its first allocation, that keeps
// the count of bytes it has handed out (sizes as asked, not as rounded by the heap).
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}

namespace Morwel::Framework {

class LocalHeap {
public:
    LocalHeap(u32 heapSize, const char* heapName) : m_HeapSize(heapSize), m_HeapName(heapName) {}
    ~LocalHeap();

    LocalHeap(const LocalHeap&) = delete;
    LocalHeap& operator=(const LocalHeap&) = delete;

    // Null (with a report) when the heap cannot be created or is full.
    void* allocate(u32 size);
    void deallocate(void* block, u32 size);

    u32 totalSize() const { return m_TotalSize; }
    bool created() const { return m_Heap != nullptr; }

private:
    Zeph::Allocator::ITaggedAllocator* m_Heap = nullptr;  // a Morwel::LocalAllocator once created
    u32 m_HeapSize;
    u32 m_TotalSize = 0;
    const char* m_HeapName;
};

}  // namespace Morwel::Framework
