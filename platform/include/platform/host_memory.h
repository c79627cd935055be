#pragma once
// An allocator for containers of host data that the console never held (input scripts, the disc
// folder's name lists): their blocks come from the host's heap even in the program, whose plain
// operator new serves the console's main heap, so their size never takes the console's memory. Blocks
// of a megabyte or more (frame-buffer planes, decoded screen-size images), which their users fill whole,
// are mapped on their own with all their pages made at once: a fault for each 4 KB costs twice as much.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace Platform {

// The least block HostMemory maps on its own: smaller ones are the heap's, which hands a block freed
// to the next asked for without making its pages again.
inline constexpr std::size_t kHostLargeBlockBytes = std::size_t{1} << 20;
// A block of at least kHostLargeBlockBytes, aligned to a page (so to any type), its pages already made;
// or null. HostLargeFree takes the same size.
void* HostLargeAllocate(std::size_t bytes) noexcept;
void HostLargeFree(void* block, std::size_t bytes) noexcept;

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
    void deallocate(T* block, std::size_t n) noexcept {
        if (n * sizeof(T) >= kHostLargeBlockBytes) {
            HostLargeFree(block, n * sizeof(T));
        } else {
            std::free(block);
        }
    }
    friend bool operator==(const HostMemory&, const HostMemory&) { return true; }

private:
    // malloc promises only the alignment of the plain types; a type laid out for whole vector loads
    // (the rasterizer's lanes) needs its own, or its aligned loads fault.
    static void* Allocate(std::size_t bytes) {
        if (bytes >= kHostLargeBlockBytes) return HostLargeAllocate(bytes);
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
