#pragma once
// An allocator for containers of host data that the console never held (input scripts, the disc
// folder's name lists): their blocks come from the host's heap even in the program, whose plain
// operator new serves the console's main heap, so their size never takes the console's memory.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace Platform {

template <typename T>
struct HostMemory {
    using value_type = T;
    HostMemory() = default;
    template <typename U>
    HostMemory(const HostMemory<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (void* block = std::malloc(n * sizeof(T))) return static_cast<T*>(block);
        throw std::bad_alloc();
    }
    void deallocate(T* block, std::size_t) noexcept { std::free(block); }
    friend bool operator==(const HostMemory&, const HostMemory&) { return true; }
};

}  // namespace Platform
