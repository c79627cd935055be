/*
 * Installs itself as the platform time source, and puts the earlier one back when destroyed.
 */
#include "testing/manual_clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace Testing {

ManualClock::ManualClock(OSTime start) : SteppedClock(start), mPrevious(Platform::SetTimeSource(this)) {}

ManualClock::~ManualClock() { Platform::SetTimeSource(mPrevious); }

void ManualClock::RunWhileTicking(const std::function<void()>& work) {
    std::atomic<bool> stopped{false};
    std::thread ticker([&] {
        while (!stopped.load()) {
            AdvanceMilliseconds(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    work();
    stopped.store(true);
    // The thread uses locals by reference, so it must end before they go out of scope.
    ticker.join();
}

}  // namespace Testing
