#pragma once
// In-place creation of engine objects. A creatable class T offers
//   static ResourceDescriptor GetResourceDescriptor(arguments...);
//   static T* Initialize(const Resource&, arguments...);   // null when it cannot build (null memory too)
// and, when carried by a SharedResource, a Release() run before its memory is returned.
#include <utility>

#include "kv/core/resource/IResourceAllocator.h"

namespace kv {

// The result of a creation. Owns nothing: whoever takes the contents owns the memory.
template <typename T>
struct AllocatedResource {
    T* Get() const { return m_ptr; }

    T* m_ptr = nullptr;  // null when Initialize failed
    Resource m_resource;
    ResourceDescriptor m_resourceDescriptor;
    IResourceAllocator* m_allocator = nullptr;
};

template <typename T>
class Creator {
public:
    explicit Creator(IResourceAllocator& allocator) : m_allocator(allocator) {}

    // Descriptor, allocation, Initialize; when Initialize fails the memory goes back at once and the
    // result carries no object.
    template <typename... Args>
    AllocatedResource<T> New(const Args&... arguments) {
        AllocatedResource<T> result;
        result.m_resourceDescriptor = T::GetResourceDescriptor(arguments...);
        result.m_resource = m_allocator.DoAllocate(result.m_resourceDescriptor, nullptr);
        result.m_ptr = T::Initialize(result.m_resource, arguments...);
        result.m_allocator = &m_allocator;
        if (result.m_ptr == nullptr) {
            m_allocator.DoFree(result.m_resource);
        }
        return result;
    }

private:
    IResourceAllocator& m_allocator;
};

}  // namespace kv
