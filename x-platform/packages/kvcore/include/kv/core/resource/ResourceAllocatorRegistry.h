#pragma once
// The registry holding the engine's default allocator, and the generic system allocator that is the
// default until an owner installs its own (the physics manager installs its heap).
#include "kv/core/resource/IResourceAllocator.h"

namespace kv {

// Host memory: every non-empty descriptor entry aligned as asked (at least to the host's largest
// fundamental alignment).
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
