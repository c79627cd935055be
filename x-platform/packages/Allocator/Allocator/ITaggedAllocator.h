#pragma once
// What services receive as "the allocator to use": one heap object behind both interfaces, so any heap
// can stand behind any service. One Free serves both bases.
#include "Allocator/IAllocator.h"
#include "Allocator/ICoreAllocator.h"

namespace Zeph::Allocator {

class ITaggedAllocator : public ICoreAllocator, public IAllocator {
public:
    ~ITaggedAllocator() override = default;

    using ICoreAllocator::Alloc;
    using IAllocator::Alloc;
    void Free(void* block, u32 size) override = 0;
};

}  // namespace Zeph::Allocator
