#pragma once
// What an engine object asks of its allocator before it is built in place (descriptor), and what it is
// given (resource): four entries, one per memory kind, always in the order of kMemoryKindNames. The
// engine's own objects use only entry 0, main memory.
#include "platform/types.h"

namespace kv {

constexpr u32 kNumMemoryKinds = 4;
inline constexpr const char* kMemoryKindNames[kNumMemoryKinds] = {"main memory", "disposable", "uninitialized",
                                                                  "disposable uninitialized"};

// The smallest multiple of the alignment not below the value; alignments 0 and 1 leave it unchanged.
constexpr u32 SizeAlign(u32 size, u32 alignment) {
    return alignment > 1 ? (size + alignment - 1) / alignment * alignment : size;
}
inline void* MemAlign(void* pointer, u32 alignment) {
    if (alignment <= 1) {
        return pointer;
    }
    const uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
    return reinterpret_cast<void*>((value + alignment - 1) / alignment * alignment);
}

class BaseResourceDescriptor {
public:
    constexpr BaseResourceDescriptor() = default;
    constexpr BaseResourceDescriptor(u32 size, u32 alignment) : m_size(size), m_alignment(alignment) {}

    constexpr u32 GetSize() const { return m_size; }
    constexpr u32 GetAlignment() const { return m_alignment; }

    // Appends another request: the running size is rounded up to its alignment, the larger alignment is
    // kept and its size added.
    constexpr BaseResourceDescriptor& operator+=(const BaseResourceDescriptor& other) {
        m_size = SizeAlign(m_size, other.m_alignment) + other.m_size;
        if (other.m_alignment > m_alignment) {
            m_alignment = other.m_alignment;
        }
        return *this;
    }
    friend constexpr bool operator==(const BaseResourceDescriptor&, const BaseResourceDescriptor&) = default;

    u32 m_size = 0;       // bytes; 0: the kind is not used
    u32 m_alignment = 1;  // bytes, a power of two; 1: none
};

template <u32 N>
class BaseResourceDescriptors {
public:
    constexpr BaseResourceDescriptors& operator+=(const BaseResourceDescriptors& other) {
        for (u32 i = 0; i < N; ++i) {
            m_baseResourceDescriptors[i] += other.m_baseResourceDescriptors[i];
        }
        return *this;
    }
    friend constexpr bool operator==(const BaseResourceDescriptors&, const BaseResourceDescriptors&) = default;

    BaseResourceDescriptor m_baseResourceDescriptors[N];
};

class ResourceDescriptor : public BaseResourceDescriptors<kNumMemoryKinds> {
public:
    constexpr ResourceDescriptor() = default;
    constexpr ResourceDescriptor(u32 size, u32 alignment) { m_baseResourceDescriptors[0] = {size, alignment}; }

    constexpr const BaseResourceDescriptor& GetMemoryResourceDescriptor() const { return m_baseResourceDescriptors[0]; }
    constexpr ResourceDescriptor& operator+=(const ResourceDescriptor& other) {
        BaseResourceDescriptors::operator+=(other);
        return *this;
    }
};

template <u32 N>
class BaseResources {
public:
    // Moves every pointer past the matching entry's size.
    BaseResources& operator+=(const BaseResourceDescriptors<N>& descriptors) {
        for (u32 i = 0; i < N; ++i) {
            if (m_baseResources[i] != nullptr) {
                m_baseResources[i] = static_cast<u8*>(m_baseResources[i]) + descriptors.m_baseResourceDescriptors[i].m_size;
            }
        }
        return *this;
    }

    void* m_baseResources[N] = {};
};

class Resource : public BaseResources<kNumMemoryKinds> {
public:
    constexpr Resource() = default;
    constexpr explicit Resource(void* pointer) { m_baseResources[0] = pointer; }

    void* GetMemoryResource() const { return m_baseResources[0]; }
    Resource& operator+=(const ResourceDescriptor& descriptor) {
        BaseResources::operator+=(descriptor);
        return *this;
    }
};

}  // namespace kv
