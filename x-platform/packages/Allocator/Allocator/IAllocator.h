#pragma once
// The reference-counted heap interface: options travel as a TagValuePair list. AddRef and Release
// return the new count; the framework heaps are static objects that always answer 1.
#include "Allocator/TagValuePair.h"
#include "platform/types.h"

namespace Zeph::Allocator {

class IAllocator {
public:
    virtual void* Alloc(u32 size, const TagValuePair& options) = 0;
    virtual void Free(void* block, u32 size) = 0;
    virtual s32 AddRef() = 0;
    virtual s32 Release() = 0;
    virtual ~IAllocator() = default;
};

}  // namespace Zeph::Allocator
