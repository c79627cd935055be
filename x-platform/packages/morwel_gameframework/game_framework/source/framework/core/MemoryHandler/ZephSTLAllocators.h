#pragma once
// Allocator types for the container library: container storage goes to the framework heaps.
// - zephstl_local_allocator: one shared 32 KB sub-heap (ZEPHSTLLocalAllocator), blocks under 50 bytes
//   at its high end, larger ones at its low end. The sub-heap never grows: a full one gives null.
// - zephstl_overflow_error_allocator: what no longer fits a fixed-capacity container comes from the
//   main heap (never null).
// Both carry no state: every instance is interchangeable with every other, whatever its name.
#include <cstddef>

#include "Common/Singleton.h"

namespace Morwel {
class LocalAllocator;
}

class ZEPHSTLLocalAllocator : public Singleton<ZEPHSTLLocalAllocator> {
public:
    ZEPHSTLLocalAllocator() = default;
    // Clears the instance pointer; the sub-heap stays.
    ~ZEPHSTLLocalAllocator() override;

    // Creates the container sub-heap on the global allocator: 0x8000 bytes, "STLLocalAllocatorHeap".
    void Init();

    Morwel::LocalAllocator* mpAllocator = nullptr;
};

class zephstl_local_allocator {
public:
    static constexpr std::size_t kHighEndLimit = 50;  // smaller blocks come from the high end

    explicit zephstl_local_allocator(const char* name = nullptr) { (void)name; }

    // Null when the container sub-heap is full (or does not exist yet).
    void* allocate(std::size_t n, int flags = 0);
    void* allocate(std::size_t n, std::size_t alignment, std::size_t alignmentOffset, int flags = 0);
    void deallocate(void* block, std::size_t n);

    const char* get_name() const { return "zephstl_local_allocator"; }
    void set_name(const char*) {}
};

class zephstl_overflow_error_allocator {
public:
    explicit zephstl_overflow_error_allocator(const char* name = nullptr) { (void)name; }

    void* allocate(std::size_t n, int flags = 0);
    void* allocate(std::size_t n, std::size_t alignment, std::size_t alignmentOffset, int flags = 0);
    void deallocate(void* block, std::size_t n);

    const char* get_name() const { return "zephstl_overflow_error_allocator"; }
    void set_name(const char*) {}
};

inline bool operator==(const zephstl_local_allocator&, const zephstl_local_allocator&) { return true; }
inline bool operator!=(const zephstl_local_allocator&, const zephstl_local_allocator&) { return false; }
inline bool operator==(const zephstl_overflow_error_allocator&, const zephstl_overflow_error_allocator&) { return true; }
inline bool operator!=(const zephstl_overflow_error_allocator&, const zephstl_overflow_error_allocator&) { return false; }
