#pragma once
// The engine core's debug manager: the allocator for debug objects. Its line formatter is not built
// yet; CreateInstance keeps the allocator.
#include "kv/core/resource/ResourceAllocatorRegistry.h"

namespace kv::core::debug {

class Manager {
public:
    // Stores the allocator for debug objects; 0.
    static s32 CreateInstance(IResourceAllocator* allocator) {
        sAllocator = allocator;
        return 0;
    }

    static IResourceAllocator* sAllocator;
};

}  // namespace kv::core::debug
