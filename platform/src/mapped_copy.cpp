#include "mapped_copy.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/host_bound.h"

namespace Platform::Dvd {
namespace {

struct Copy {
    const char* from;
    std::size_t bytes;
    bool faulted;
};

thread_local Copy* tCopy = nullptr;
struct sigaction gEarlier {};
std::uintptr_t gPageBytes = 4096;

// The handler returns, so the copy goes on, rather than jumping out of it: a jump leaves the state of
// whatever watches signals (a sanitizer's, for one) as if the handler never ended.
void OnBusError(int signal, siginfo_t* info, void* context) {
    Copy* copy = tCopy;
    const char* at = static_cast<const char*>(info->si_addr);
    if (copy != nullptr && at >= copy->from && at < copy->from + copy->bytes) {
        const std::uintptr_t page = reinterpret_cast<std::uintptr_t>(at) & ~(gPageBytes - 1);
        if (::mmap(reinterpret_cast<void*>(page), gPageBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
            MAP_FAILED) {
            copy->faulted = true;
            return;
        }
    }
    // Not ours: the earlier handler decides, or the default action ends the program at the same fault.
    if ((gEarlier.sa_flags & SA_SIGINFO) != 0 && gEarlier.sa_sigaction != nullptr) {
        gEarlier.sa_sigaction(signal, info, context);
    } else if (gEarlier.sa_handler != SIG_DFL && gEarlier.sa_handler != SIG_IGN) {
        gEarlier.sa_handler(signal);
    } else {
        std::signal(SIGBUS, SIG_DFL);
    }
}

void CatchBusErrors() {
    static std::once_flag once;
    std::call_once(once, [] {
        gPageBytes = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &gEarlier);
    });
}

}  // namespace

bool CopyFromMapping(void* to, const void* from, std::size_t bytes) {
    CatchBusErrors();
    Copy copy{static_cast<const char*>(from), bytes, false};
    // The fault's handler finds the copy through this host thread's own state: the copy stays on it.
    ++gHostBoundCalls;
    tCopy = &copy;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(to, from, bytes);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tCopy = nullptr;
    --gHostBoundCalls;
    return !copy.faulted;
}

}  // namespace Platform::Dvd
