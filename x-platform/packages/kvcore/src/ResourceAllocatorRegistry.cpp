/*
 * Turns the allocator interface's plain size calls into DoAllocate and DoFree calls, and
 * implements those two on the aligned function table. The registry hands out one default allocator
 * and falls back on the system one at the first query.
 */
#include "kv/core/resource/ResourceAllocatorRegistry.h"

#include <cstddef>
#include <cstdlib>
#include <initializer_list>

#include "kv/core/debug/Manager.h"

namespace kv {

IResourceAllocator* ResourceAllocatorRegistry::sDefault = nullptr;

void* IResourceAllocator::Alloc(u32 size, const char* name, u32) {
    return DoAllocate(ResourceDescriptor(size, 1), name).m_baseResources[0];
}

void* IResourceAllocator::Alloc(u32 size, const char* name, u32, u32 alignment, u32) {
    return DoAllocate(ResourceDescriptor(size, alignment), name).m_baseResources[0];
}

// The size is ignored; the block travels as entry 0.
void IResourceAllocator::Free(void* block, u32) { DoFree(Resource(block)); }

// The caller's entries 1 and 3 are nulled, so freeing the rest later does not free them twice.
void IResourceAllocator::DoFreeDisposable(Resource& resource) {
    Resource disposable;
    for (const u32 kind : {1u, 3u}) {
        disposable.m_baseResources[kind] = resource.m_baseResources[kind];
        resource.m_baseResources[kind] = nullptr;
    }
    DoFree(disposable);
}

Resource SystemAllocatorGeneric::DoAllocate(const ResourceDescriptor& descriptor, const char*) {
    Resource resource;
    for (u32 kind = 0; kind < kNumMemoryKinds; ++kind) {
        const BaseResourceDescriptor& entry = descriptor.m_baseResourceDescriptors[kind];
        // Entries are served independently: one that fails is null while the others stay
        // allocated, so each needs its own check.
        if (entry.GetSize() != 0) {
            resource.m_baseResources[kind] = kvMemoryAlignedFunctions.allocate(entry.GetSize(), entry.GetAlignment());
        }
    }
    return resource;
}

void SystemAllocatorGeneric::DoFree(const Resource& resource) {
    for (void* block : resource.m_baseResources) {
        kvMemoryAlignedFunctions.free(block);
    }
}

namespace {

// Built once, on the first query: installs the system allocator unless one is installed already.
struct DefaultSystemAllocatorInitializer {
    DefaultSystemAllocatorInitializer() {
        static SystemAllocatorGeneric system;
        if (ResourceAllocatorRegistry::sDefault == nullptr) {
            ResourceAllocatorRegistry::sDefault = &system;
        }
    }
};

}  // namespace

// The fallback is tried once only; if sDefault becomes null afterwards, queries return null.
IResourceAllocator* ResourceAllocatorRegistry::GetDefaultAllocator() {
    static const DefaultSystemAllocatorInitializer initializer;
    (void)initializer;
    return sDefault;
}

}  // namespace kv


