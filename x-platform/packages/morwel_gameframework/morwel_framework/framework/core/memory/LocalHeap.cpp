/*
 * Serves named allocations from one LocalAllocator that is built on the first request and torn
 * down with the object. The byte count rises only after a successful allocation and falls by the
 * size the caller passes to deallocate, so both calls must give the same size.
 */
#include "framework/core/memory/LocalHeap.h"

#include "Common/PlatformTrace.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"

namespace Morwel::Framework {

LocalHeap::~LocalHeap() {
    if (m_Heap != nullptr) {
        auto* heap = static_cast<LocalAllocator*>(m_Heap);
        // The block was taken from the global allocator, so the destructor is run by hand before
        // the storage goes back there.
        heap->~LocalAllocator();
        GlobalAllocator::GetSingleton()->Free(heap, 0);
    }
}

void* LocalHeap::allocate(u32 size) {
    if (m_Heap == nullptr) {
        // The heap's own block comes from the global allocator; it never grows.
        m_Heap = new ("Morwel::LocalHeap::LocalAllocator")
            LocalAllocator(m_HeapSize, m_HeapName, 0, 0, 0, 0, GlobalAllocator::GetSingleton());
    }
    void* block = m_Heap->Alloc(size, m_HeapName, 0);
    if (block == nullptr) {
        PlatformTrace("LocalHeap::allocate - WARNING %s full (%u bytes asked, %u in use)\n", m_HeapName, size, m_TotalSize);
        return nullptr;
    }
    m_TotalSize += size;
    return block;
}

void LocalHeap::deallocate(void* block, u32 size) {
    if (block == nullptr || m_Heap == nullptr) {
        return;
    }
    m_Heap->Free(block, size);
    m_TotalSize -= size;
}

}  // namespace Morwel::Framework
