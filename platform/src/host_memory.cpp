#include "platform/host_memory.h"

#include <sys/mman.h>

namespace Platform {

namespace {

constexpr std::size_t kPage = 4096;

std::size_t WholePages(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers watch the heap's blocks, not mappings of the program's own: there large blocks stay on
// the heap, aligned as a mapping would be.
void* HostLargeAllocate(std::size_t bytes) noexcept { return std::aligned_alloc(kPage, WholePages(bytes)); }
void HostLargeFree(void* block, std::size_t) noexcept { std::free(block); }
#else
void* HostLargeAllocate(std::size_t bytes) noexcept {
    const std::size_t size = WholePages(bytes);
    if (size < bytes) return nullptr;
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    // Its user fills it whole: its pages are made in one call instead of one fault each (a host kernel
    // without the call leaves them to the faults).
    madvise(block, size, MADV_POPULATE_WRITE);
    return block;
}

void HostLargeFree(void* block, std::size_t bytes) noexcept {
    if (block != nullptr) munmap(block, WholePages(bytes));
}
#endif

}  // namespace Platform
