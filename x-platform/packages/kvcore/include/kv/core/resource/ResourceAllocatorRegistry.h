#pragma once
// The registry holding the engine's default allocator, and the generic system allocator that is the
// default until an owner installs its own (the physics manager installs its heap).
#include "kv/core/resource/IResourceAllocator.h"

namespace kv {

// The aligned allocation functions every system allocation goes through. The table starts with stubs
// that install the generic functions on first use; a platform layer may install its own beforehand.
struct MemoryAlignedFunctions {
    void* (*allocate)(u32 size, u32 alignment);
    void* (*reallocate)(void* block, u32 size, u32 alignment);
    void (*free)(void* block);
};

// The generic trio over malloc and free. Each block is preceded by a 16-byte header: the requested size
// (64 bits) and then the address malloc returned; the raw block is size + alignment + 15 bytes.
void* KvMallocAlignedGeneric(u32 size, u32 alignment);
// Null block: allocates. Size 0: frees and returns null. A failed reallocation returns null and keeps
// the old block; otherwise min(old, new) bytes are copied.
void* KvReallocAlignedGeneric(void* block, u32 size, u32 alignment);
void KvFreeAlignedGeneric(void* block);

namespace host {
void MemoryAlignedFunctionsInitialize();
}

// Host memory through the aligned function table; entries of size 0 stay null.
class SystemAllocatorGeneric final : public IResourceAllocator {
public:
    Resource DoAllocate(const ResourceDescriptor& descriptor, const char* name) override;
    void DoFree(const Resource& resource) override;
};

class ResourceAllocatorRegistry {
public:
    // The default allocator; the first call installs the system allocator unless one is installed.
    static IResourceAllocator* GetDefaultAllocator();
    static void SetDefaultAllocator(IResourceAllocator* allocator) { sDefault = allocator; }

    static IResourceAllocator* sDefault;
};

}  // namespace kv

extern kv::MemoryAlignedFunctions kvMemoryAlignedFunctions;
