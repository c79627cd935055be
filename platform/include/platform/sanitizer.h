#pragma once
// Manual poisoning for memory the system manages itself (the console region and its heaps),
// so AddressSanitizer catches overruns inside them. Does nothing in other builds.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QUORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVANE_ASAN 1
#endif
#endif

#ifdef QUORVANE_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace Platform {

inline void PoisonMemory(const void* address, std::size_t size) {
#ifdef QUORVANE_ASAN
    ASAN_POISON_MEMORY_REGION(address, size);
#else
    (void)address;
    (void)size;
#endif
}

inline void UnpoisonMemory(const void* address, std::size_t size) {
#ifdef QUORVANE_ASAN
    ASAN_UNPOISON_MEMORY_REGION(address, size);
#else
    (void)address;
    (void)size;
#endif
}

inline bool IsMemoryPoisoned(const void* address) {
#ifdef QUORVANE_ASAN
    return __asan_address_is_poisoned(address) != 0;
#else
    (void)address;
    return false;
#endif
}

// True when any byte of [address, address + size) is poisoned.
inline bool IsRegionPoisoned(const void* address, std::size_t size) {
#ifdef QUORVANE_ASAN
    return __asan_region_is_poisoned(const_cast<void*>(address), size) != nullptr;
#else
    (void)address;
    (void)size;
    return false;
#endif
}

}  // namespace Platform
