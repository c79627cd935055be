#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "os_internal.h"
#include "platform/console_memory.h"
#include "platform/host_power.h"
#include "platform/os_report.h"

using namespace Platform::OsDetail;

namespace {

constexpr char kPowerEvent = 'P';
constexpr char kResetEvent = 'R';

std::atomic<OSPowerCallback> gPowerCallback{nullptr};
std::atomic<OSResetCallback> gResetCallback{nullptr};
std::atomic<Platform::SystemExitHook> gExitHook{nullptr};
std::atomic<bool> gResetHeld{false};
// Set by the first power signal; a second one while it stands ends the process at once.
std::atomic<bool> gPowerPressed{false};
// A press with no power callback waits for one while held (see HoldPowerButtonUntilCallback).
std::atomic<bool> gHoldPower{false};
std::atomic<bool> gPowerPending{false};
// The event pipe: signal handlers write one byte, the event thread reads it.
std::atomic<int> gEventWrite{-1};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the power signal handler only touches lock-free atomics");

void OnPowerSignal(int signal) {
    const int savedErrno = errno;
    if (gPowerPressed.exchange(true)) {
        // Pressed again before the program finished shutting down: switch off without it.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        raise(signal);
    }
    const char event = kPowerEvent;
    [[maybe_unused]] const ssize_t written = write(gEventWrite.load(), &event, 1);
    errno = savedErrno;
}

// Runs a callback the way the console raised it: from an interrupt, so with interrupts disabled.
void RaiseWithInterruptsDisabled(void (*callback)()) {
    const BOOL level = OSDisableInterrupts();
    callback();
    OSRestoreInterrupts(level);
}

// Without a power callback, the power button switches the system off, unless presses are held for
// the callback start-up installs. Runs on the event thread.
void DefaultPowerCallback() {
    if (!gHoldPower.load()) {
        OSShutdownSystem();
        return;
    }
    gPowerPending.store(true);
    // A callback installed meanwhile may have looked before the press was noted: take it here then.
    if (OSPowerCallback callback = gPowerCallback.load(); callback != nullptr && gPowerPending.exchange(false)) {
        callback();
    }
}

void EventThreadMain(int readEnd) {
    pthread_setname_np(pthread_self(), "os-events");
    for (;;) {
        char event = 0;
        const ssize_t got = read(readEnd, &event, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            OSReport("OS: the power button event pipe closed; the power button no longer works\n");
            return;
        }
        if (event == kPowerEvent) {
            OSPowerCallback callback = gPowerCallback.load();
            RaiseWithInterruptsDisabled(callback != nullptr ? callback : DefaultPowerCallback);
        } else if (event == kResetEvent) {
            if (OSResetCallback callback = gResetCallback.load()) {
                RaiseWithInterruptsDisabled(callback);
            }
        }
    }
}

void StartEvents() {
    static std::once_flag once;
    std::call_once(once, [] {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            OSReport("OS: no event pipe; the power button does not work\n");
            return;
        }
        // A full pipe must never block the signal handler: the pending events already say enough.
        fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
        gEventWrite.store(fds[1]);
        std::thread(EventThreadMain, fds[0]).detach();

        struct sigaction action {};
        action.sa_handler = OnPowerSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    });
}

void PostEvent(char event) {
    StartEvents();
    const int fd = gEventWrite.load();
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = write(fd, &event, 1);
    }
}

void RequestExit(const Platform::SystemExitRequest& request) {
    if (Platform::SystemExitHook hook = gExitHook.load(); hook != nullptr && hook(request)) {
        return;
    }
    std::fflush(nullptr);
    // Other threads may still run the system: static destructors would race them, so skip them.
    std::_Exit(Platform::ExitCodeFor(request.kind));
}

}  // namespace

namespace Platform::OsDetail {

void ResetSystemControl() {
    gPowerCallback.store(nullptr);
    gResetCallback.store(nullptr);
    gExitHook.store(nullptr);
    gResetHeld.store(false);
    gPowerPressed.store(false);
    gHoldPower.store(false);
    gPowerPending.store(false);
}

}  // namespace Platform::OsDetail

extern "C" void OSInit(void) {
    Platform::ConsoleMemoryInit();
    OSGetCurrentThread();
    OSGetTime();
    StartEvents();
}

extern "C" void OSResetSystem(int reset, u32 resetCode, BOOL forceMenu) {
    const auto kind = forceMenu ? Platform::SystemExit::ReturnToMenu : Platform::SystemExit::Reset;
    RequestExit({kind, reset, resetCode, forceMenu});
}

extern "C" void OSShutdownSystem(void) { RequestExit({Platform::SystemExit::Shutdown, 0, 0, FALSE, nullptr}); }

extern "C" void OSRestart(u32 resetCode) { RequestExit({Platform::SystemExit::Restart, 0, resetCode, FALSE, nullptr}); }

extern "C" void OSReturnToMenu(void) { RequestExit({Platform::SystemExit::ReturnToMenu, 0, 0, FALSE, nullptr}); }

extern "C" void OSReturnToDataManager(void) {
    RequestExit({Platform::SystemExit::ReturnToDataManager, 0, 0, FALSE, nullptr});
}

extern "C" void OSExecl(const char* path, const char* arg0, ...) {
    (void)arg0;
    // The programs this disc hands over to: fixed names, never a path from data.
    static constexpr const char* kPrograms[] = {"/TYV2_f.dol", "/TYV3_f.dol"};
    for (const char* program : kPrograms) {
        if (path != nullptr && std::strcmp(path, program) == 0) {
            OSReport("OS: hand-over to %s: the host runs no other program, so the run ends\n", program);
            RequestExit({Platform::SystemExit::HandOver, 0, 0, FALSE, program});
            return;
        }
    }
    OSReport("OS: OSExecl refused: \"%.64s\" is not a program of this disc\n", path != nullptr ? path : "");
}

extern "C" OSPowerCallback OSSetPowerCallback(OSPowerCallback callback) {
    StartEvents();
    const OSPowerCallback previous = gPowerCallback.exchange(callback);
    if (callback != nullptr && gPowerPending.exchange(false)) {
        PostEvent(kPowerEvent);  // the press held since start-up
    }
    return previous;
}

extern "C" OSResetCallback OSSetResetCallback(OSResetCallback callback) { return gResetCallback.exchange(callback); }

extern "C" u32 OSGetResetButtonState(void) { return gResetHeld.load() ? 1u : 0u; }

namespace Platform {

void SetSystemExitHook(SystemExitHook hook) { gExitHook.store(hook); }

int ExitCodeFor(SystemExit kind) {
    switch (kind) {
        case SystemExit::Shutdown:
            return kExitCodeShutdown;
        case SystemExit::Reset:
        case SystemExit::Restart:
            return kExitCodeReset;
        case SystemExit::ReturnToMenu:
            return kExitCodeReturnToMenu;
        case SystemExit::ReturnToDataManager:
            return kExitCodeReturnToDataManager;
        case SystemExit::HandOver:
            return kExitCodeHandOver;
    }
    return kExitCodeShutdown;
}

void SetResetButtonState(bool held) {
    if (held && !gResetHeld.exchange(true)) {
        PostEvent(kResetEvent);
    } else if (!held) {
        gResetHeld.store(false);
    }
}

void ResetOSState() {
    OsDetail::ResetAlarms();
    SetTimeSource(nullptr);
    OsDetail::ResetSystemControl();
}

}  // namespace Platform

void Platform::PressPowerButton() { PostEvent(kPowerEvent); }

void Platform::HoldPowerButtonUntilCallback() {
    gHoldPower.store(true);
    StartEvents();
    sigset_t power;
    sigemptyset(&power);
    sigaddset(&power, SIGINT);
    sigaddset(&power, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &power, nullptr);
}
