#pragma once
// A time base that moves only when a test moves it. It replaces the host clock while it exists.
#include <functional>

#include "platform/fast_forward.h"
#include "platform/os.h"

namespace Testing {

class ManualClock final : public Platform::SteppedClock {
public:
    // Starts at `start` ticks (0 is 2000-01-01 00:00:00).
    explicit ManualClock(OSTime start = 0);
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    // AdvanceTicks (from the stepped clock) moves forward as if the time passed: every alarm expiry on
    // the way runs its handler with the clock standing at that expiry, and the call returns once the
    // handlers due by the end have run.
    void AdvanceMilliseconds(s64 ms) { AdvanceTicks(OSMillisecondsToTicks(ms)); }
    // Runs `work` while another thread moves the clock 10 ms per real millisecond, for work that waits
    // on timed waits of threads it stops (a file system shutting down).
    void RunWhileTicking(const std::function<void()>& work);

private:
    Platform::TimeSource* mPrevious;
};

}  // namespace Testing
