#pragma once
// Poisoning of heap memory for AddressSanitizer. The allocator's own translation unit is built without
// address instrumentation (it reads and writes its bookkeeping inside poisoned memory), so the calls go
// to a unit that is instrumented. Nothing happens in other builds.
#include <cstddef>

namespace Zeph::Allocator {

#if QUORVANE_SANITIZE
void HeapPoison(const void* address, std::size_t size);
void HeapUnpoison(const void* address, std::size_t size);
#else
inline void HeapPoison(const void*, std::size_t) {}
inline void HeapUnpoison(const void*, std::size_t) {}
#endif

}  // namespace Zeph::Allocator
