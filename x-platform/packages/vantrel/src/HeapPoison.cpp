/*
 * Hands the given address ranges to the platform's memory poisoning calls, and only when
 * QUORVANE_SANITIZE is nonzero.
 */
#include "HeapPoison.h"

#include "platform/sanitizer.h"

#if QUORVANE_SANITIZE
namespace Zeph::Allocator {

void HeapPoison(const void* address, std::size_t size) { Platform::PoisonMemory(address, size); }
void HeapUnpoison(const void* address, std::size_t size) { Platform::UnpoisonMemory(address, size); }

}  // namespace Zeph::Allocator
#endif
