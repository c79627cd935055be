#include "mapped_copy.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

namespace Platform::Dvd {
namespace {

struct Copy {
    sigjmp_buf out;
    const char* from;
    std::size_t bytes;
};

thread_local Copy* tCopy = nullptr;
struct sigaction gEarlier {};

void OnBusError(int signal, siginfo_t* info, void* context) {
    Copy* copy = tCopy;
    const char* at = static_cast<const char*>(info->si_addr);
    if (copy != nullptr && at >= copy->from && at < copy->from + copy->bytes) siglongjmp(copy->out, 1);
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
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        // No deferral: the jump out of the handler skips the return that would unblock the signal.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &gEarlier);
    });
}

}  // namespace

bool CopyFromMapping(void* to, const void* from, std::size_t bytes) {
    CatchBusErrors();
    Copy copy;
    copy.from = static_cast<const char*>(from);
    copy.bytes = bytes;
    if (sigsetjmp(copy.out, 0) != 0) {
        tCopy = nullptr;
        return false;
    }
    tCopy = &copy;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(to, from, bytes);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tCopy = nullptr;
    return true;
}

}  // namespace Platform::Dvd
