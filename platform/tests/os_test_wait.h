#pragma once
// Bounded polling for the OS tests: threads report progress through atomics or record states.
#include <chrono>
#include <thread>

#include "os_internal.h"

namespace OsTest {

constexpr auto kPatience = std::chrono::seconds(10);

// Polls until `done` holds; false after kPatience.
template <typename Done>
bool WaitUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// True once the thread is blocked in an OS wait (or frozen at a freeze point).
inline bool IsWaiting(OSThread* thread) {
    return Platform::OsDetail::ThreadStateOf(thread) == OS_THREAD_STATE_WAITING;
}

inline bool WaitUntilWaiting(OSThread* thread) {
    return WaitUntil([thread] { return IsWaiting(thread); });
}

}  // namespace OsTest
