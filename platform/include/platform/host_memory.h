#pragma once
// An allocator for containers of host data that the console never held (input scripts, the disc
// folder's name lists): their blocks come from the host's heap even in the program, whose plain
// operator new serves the console's main heap, so their size never takes the console's memory.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace Platform {

template <typename T>
struct HostMemory {
    using value_type = T;
    HostMemory() = default;
    template <typename U>
    HostMemory(const HostMemory<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (void* block = Allocate(n * sizeof(T))) return static_cast<T*>(block);
        throw std::bad_alloc();
    }
    void deallocate(T* block, std::size_t) noexcept { std::free(block); }
    friend bool operator==(const HostMemory&, const HostMemory&) { return true; }

private:
    // malloc promises only the alignment of the plain types; a type laid out for whole vector loads
    // (the rasterizer's lanes) needs its own, or its aligned loads fault.
    static void* Allocate(std::size_t bytes) {
        if constexpr (alignof(T) > alignof(std::max_align_t)) {
            return std::aligned_alloc(alignof(T), (bytes + alignof(T) - 1) / alignof(T) * alignof(T));
        } else {
            return std::malloc(bytes);
        }
    }
};

// The same for storage that its user fills whole before reading: growing it leaves the new elements
// uninitialised instead of clearing them (a decoded texture grows to a larger image every few draws).
template <typename T>
struct HostMemoryUncleared : HostMemory<T> {
    template <typename U>
    struct rebind {
        using other = HostMemoryUncleared<U>;
    };
    HostMemoryUncleared() = default;
    template <typename U>
    HostMemoryUncleared(const HostMemoryUncleared<U>&) noexcept {}
    template <typename U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

}  // namespace Platform
