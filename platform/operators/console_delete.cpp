// The global delete operators of the program and of every test binary. A block in console memory
// goes back to the heap that owns it (the main heap installs the release when it is built); any
// other block came from the host's own allocation and goes to the host's free.
#include <cstdlib>
#include <new>

#include "platform/console_memory.h"
#include "platform/os_report.h"
#include "platform/sanitizer.h"

namespace {

void Release(void* block) noexcept {
    if (!block) return;
    if (Platform::IsConsoleMemory(block)) {
        Platform::ConsoleBlockRelease release = Platform::GetConsoleBlockRelease();
        if (!release) OSPanic(__FILE__, __LINE__, "delete of console memory %p before any heap exists", block);
        release(block);
        return;
    }
    std::free(block);
}

}  // namespace

#ifdef QUORVANE_ASAN
// Host blocks from the sanitizer's operator new are released with free() here, which it would
// otherwise report as a mismatch.
extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0"; }
#endif

void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { Release(block); }
