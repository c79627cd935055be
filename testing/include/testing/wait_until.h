#pragma once
// Bounded polling for tests that wait on another thread: a wait that never ends fails the test
// instead of hanging it.
#include <chrono>
#include <thread>

namespace Testing {

// Polls `done` every millisecond until it holds; false once `ms` milliseconds have passed.
template <typename Done>
bool WaitUntil(Done done, int ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace Testing
