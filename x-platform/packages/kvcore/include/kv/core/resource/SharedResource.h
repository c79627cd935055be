#pragma once
// A reference-counted handle on an object made by a Creator. The control record lives in the object's
// own allocator; when the last handle goes, the object's Release() runs, then its memory and the record
// go back to that allocator. Counts are plain (main thread only).
#include <new>

#include "kv/core/resource/Creator.h"

namespace kv {

template <typename T>
struct SharedResourceRefCountImpl {
    static ResourceDescriptor GetResourceDescriptor() {
        return ResourceDescriptor(sizeof(SharedResourceRefCountImpl), alignof(SharedResourceRefCountImpl));
    }

    u32 m_count = 0;
    T* m_objectPtr = nullptr;
    Resource m_objectResource;
    ResourceDescriptor m_objectResourceDescriptor;
    IResourceAllocator* m_allocator = nullptr;
};

template <typename T>
class SharedResourceRefCount {
public:
    SharedResourceRefCount() = default;
    explicit SharedResourceRefCount(SharedResourceRefCountImpl<T>* impl) : m_impl(impl) {}
    SharedResourceRefCount(const SharedResourceRefCount& other) : m_impl(other.m_impl) {
        if (m_impl != nullptr) {
            ++m_impl->m_count;
        }
    }
    SharedResourceRefCount& operator=(const SharedResourceRefCount& other) {
        if (this != &other) {
            if (other.m_impl != nullptr) {
                ++other.m_impl->m_count;
            }
            Drop();
            m_impl = other.m_impl;
        }
        return *this;
    }
    ~SharedResourceRefCount() { Drop(); }

    u32 GetCount() const { return m_impl != nullptr ? m_impl->m_count : 0; }

    SharedResourceRefCountImpl<T>* m_impl = nullptr;

private:
    void Drop() {
        if (m_impl == nullptr || --m_impl->m_count != 0) {
            return;
        }
        SharedResourceRefCountImpl<T>* impl = m_impl;
        m_impl = nullptr;
        impl->m_objectPtr->Release();
        IResourceAllocator* allocator = impl->m_allocator;
        allocator->DoFree(impl->m_objectResource);
        impl->~SharedResourceRefCountImpl<T>();
        allocator->DoFree(Resource(impl));
    }
};

template <typename T>
class SharedResource {
public:
    SharedResource() = default;

    // Takes over an allocated resource: empty when it has no object. When the control record cannot be
    // allocated the object is released and its memory returned, and the handle is empty.
    explicit SharedResource(const AllocatedResource<T>& allocated) {
        if (allocated.m_ptr == nullptr) {
            return;
        }
        IResourceAllocator* allocator = allocated.m_allocator;
        const Resource record =
            allocator->DoAllocate(SharedResourceRefCountImpl<T>::GetResourceDescriptor(), nullptr);
        if (record.m_baseResources[0] == nullptr) {
            allocated.m_ptr->Release();
            allocator->DoFree(allocated.m_resource);
            return;
        }
        auto* impl = new (record.m_baseResources[0]) SharedResourceRefCountImpl<T>;
        impl->m_count = 1;
        impl->m_objectPtr = allocated.m_ptr;
        impl->m_objectResource = allocated.m_resource;
        impl->m_objectResourceDescriptor = allocated.m_resourceDescriptor;
        impl->m_allocator = allocator;
        m_ptr = allocated.m_ptr;
        m_count.m_impl = impl;
    }

    SharedResource(const SharedResource&) = default;
    // The target takes the source's object and record; self-assignment and assignment between handles
    // of one record leave the count unchanged.
    SharedResource& operator=(const SharedResource& other) {
        m_ptr = other.m_ptr;
        m_count = other.m_count;
        return *this;
    }

    T* Get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

    T* m_ptr = nullptr;
    SharedResourceRefCount<T> m_count;
};

}  // namespace kv
