#pragma once
// The engine's allocator interface. Concrete allocators implement DoAllocate and DoFree only; the core
// heap calls and the disposable release are routed to them here.
#include "Allocator/ICoreAllocator.h"
#include "kv/core/resource/ResourceDescriptor.h"

namespace kv {

class IResourceAllocator : public Zeph::Allocator::ICoreAllocator {
public:
    ~IResourceAllocator() override = default;

    // DoAllocate of {size, 1}; the flags are not used.
    void* Alloc(u32 size, const char* name, u32 flags) final;
    // DoAllocate of {size, alignment}; the flags and the alignment offset are not used.
    void* Alloc(u32 size, const char* name, u32 flags, u32 alignment, u32 alignmentOffset) final;
    // DoFree of {block, null, null, null}; the size is not used.
    void Free(void* block, u32 size) final;

    // Entries whose size is 0 stay null; an entry the allocator cannot serve is null.
    virtual Resource DoAllocate(const ResourceDescriptor& descriptor, const char* name) = 0;
    // Null entries are ignored.
    virtual void DoFree(const Resource& resource) = 0;
    // Returns the disposable kinds (entries 1 and 3) and clears them in the caller's resource.
    virtual void DoFreeDisposable(Resource& resource);
};

}  // namespace kv
