#include "kv/core/resource/ResourceAllocatorRegistry.h"

#include <cstdlib>

#include "kv/core/debug/Manager.h"

namespace kv {

IResourceAllocator* ResourceAllocatorRegistry::sDefault = nullptr;

void* SystemAllocatorGeneric::Alloc(u32 size, const char* name, u32 flags) { return Alloc(size, name, flags, 16, 0); }

void* SystemAllocatorGeneric::Alloc(u32 size, const char*, u32, u32 alignment, u32) {
    if (alignment < sizeof(void*)) {
        alignment = sizeof(void*);
    }
    void* block = nullptr;
    return posix_memalign(&block, alignment, size != 0 ? size : 1) == 0 ? block : nullptr;
}

void SystemAllocatorGeneric::Free(void* block, u32) { std::free(block); }

IResourceAllocator* ResourceAllocatorRegistry::GetDefaultAllocator() {
    static const bool installed = [] {
        static SystemAllocatorGeneric system;
        if (sDefault == nullptr) {
            sDefault = &system;
        }
        return true;
    }();
    (void)installed;
    return sDefault;
}

}  // namespace kv

namespace kv::core::debug {

IResourceAllocator* Manager::sAllocator = nullptr;

}  // namespace kv::core::debug
