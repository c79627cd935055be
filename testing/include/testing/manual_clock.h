#pragma once
// A time base that moves only when a test moves it. It replaces the host clock while it exists.
#include <atomic>

#include "platform/os.h"

namespace Testing {

class ManualClock final : public Platform::TimeSource {
public:
    // Starts at `start` ticks (0 is 2000-01-01 00:00:00).
    explicit ManualClock(OSTime start = 0);
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    OSTime Now() const override { return mNow.load(); }

    // Moves forward as if the time passed: every alarm expiry on the way runs its handler with the
    // clock standing at that expiry, and the call returns once the handlers due by the end have run.
    void AdvanceTicks(OSTime ticks);
    void AdvanceMilliseconds(s64 ms) { AdvanceTicks(OSMillisecondsToTicks(ms)); }

private:
    std::atomic<OSTime> mNow;
    Platform::TimeSource* mPrevious;
};

}  // namespace Testing
