/*
 * Connects the container library's allocator interface to the framework heaps.
 * zephstl_local_allocator reaches its sub-heap through the ZEPHSTLLocalAllocator singleton, whose
 * Init must run before containers can get storage from it. zephstl_overflow_error_allocator needs
 * no such set-up and goes straight to the global allocator.
 */
#include "framework/core/MemoryHandler/ZephSTLAllocators.h"

#include <new>

#include "Allocator/ICoreAllocator.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"

ZEPHSTLLocalAllocator::~ZEPHSTLLocalAllocator() { s_pSingleton = nullptr; }

void ZEPHSTLLocalAllocator::Init() {
    void* object = ::operator new(sizeof(Morwel::LocalAllocator), "zephstl_local_allocator::zephstl_local_allocator");
    // Alignment 0 becomes 16 inside LocalAllocator, and the page size of 0 makes its failure hook
    // decline to grow.
    mpAllocator = new (object)
        Morwel::LocalAllocator(0x8000, "STLLocalAllocatorHeap", 0, 0, 0, 0, Morwel::GlobalAllocator::GetSingleton());
}

void* zephstl_local_allocator::allocate(std::size_t n, int flags) {
    (void)flags;
    ZEPHSTLLocalAllocator* owner = ZEPHSTLLocalAllocator::GetSingletonPtr();
    if (!owner || !owner->mpAllocator || n > 0xFFFFFFFFu) return nullptr;
    // A 49-byte request goes to the high end and a 50-byte one to the low end, which keeps small
    // blocks from being scattered among the large ones.
    if (n < kHighEndLimit) {
        const Zeph::TagValuePair name(Zeph::kTagAllocationName, "zephstl_heap_high");
        Zeph::TagValuePair options(Zeph::kTagAllocationFlags, Zeph::Allocator::kAllocationFlagHigh);
        options.mNext = &name;
        return owner->mpAllocator->Alloc(static_cast<u32>(n), options);
    }
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, "zephstl_heap");
    return owner->mpAllocator->Alloc(static_cast<u32>(n), name);
}

// The requested alignment is not passed on; blocks get the sub-heap's default of 16.
void* zephstl_local_allocator::allocate(std::size_t n, std::size_t alignment, std::size_t alignmentOffset, int flags) {
    (void)alignment;
    (void)alignmentOffset;
    return allocate(n, flags);
}

void zephstl_local_allocator::deallocate(void* block, std::size_t n) {
    (void)n;
    ZEPHSTLLocalAllocator* owner = ZEPHSTLLocalAllocator::GetSingletonPtr();
    // Once the singleton is gone its pointer is null, and blocks released after that are simply
    // ignored.
    if (owner && owner->mpAllocator) owner->mpAllocator->Free(block, 0);
}

void* zephstl_overflow_error_allocator::allocate(std::size_t n, int flags) {
    (void)flags;
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, "zephstl_overflow_error_allocator");
    // Goes through OperatorNew rather than the allocator itself, so its check on sizes beyond 32
    // bits applies here too.
    return Morwel::OperatorNew(n, name);
}

void* zephstl_overflow_error_allocator::allocate(std::size_t n, std::size_t alignment, std::size_t alignmentOffset,
                                                  int flags) {
    (void)alignment;
    (void)alignmentOffset;
    return allocate(n, flags);
}

void zephstl_overflow_error_allocator::deallocate(void* block, std::size_t n) {
    (void)n;
    Morwel::GlobalAllocator::GetSingleton()->Free(block, 0);
}
