#pragma once
// The engine library's memory convention as far as start-up uses it: allocators of the engine's
// interface, and the registry holding the default one. The default is the generic system allocator
// (host memory) until an owner installs its own (the physics manager installs its heap).
#include "Allocator/ICoreAllocator.h"
#include "platform/types.h"

namespace kv {

class IResourceAllocator : public Zeph::Allocator::ICoreAllocator {
public:
    ~IResourceAllocator() override = default;
};

// Host memory, aligned as asked.
class SystemAllocatorGeneric final : public IResourceAllocator {
public:
    void* Alloc(u32 size, const char* name, u32 flags) override;
    void* Alloc(u32 size, const char* name, u32 flags, u32 alignment, u32 alignmentOffset) override;
    void Free(void* block, u32 size) override;
};

class ResourceAllocatorRegistry {
public:
    // The default allocator; the first call installs the system allocator unless one is installed.
    static IResourceAllocator* GetDefaultAllocator();
    static void SetDefaultAllocator(IResourceAllocator* allocator) { sDefault = allocator; }

    static IResourceAllocator* sDefault;
};

}  // namespace kv
