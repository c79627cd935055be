// The earliest code of the program: the dynamic loader runs the pre-initialisation functions of the
// executable before any library's initialisers and before static construction. The power button's
// signals are blocked from here, so a press while the sanitizers start or the static objects are
// built waits instead of ending the process unseen; main installs their handler and unblocks them,
// and the press then waits for the system's power callback.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace {

// The kernel's call itself: the sanitizers intercept the C library's sigprocmask and would first run
// their own start-up (about half a second), with the signals still open.
void BlockPowerSignals(int, char**, char**) {
    const std::uint64_t power = (std::uint64_t{1} << (SIGINT - 1)) | (std::uint64_t{1} << (SIGTERM - 1));
    syscall(SYS_rt_sigprocmask, SIG_BLOCK, &power, nullptr, sizeof power);
}

__attribute__((section(".preinit_array"), used)) void (*const kBlockPowerSignals)(int, char**, char**) = BlockPowerSignals;

}  // namespace
