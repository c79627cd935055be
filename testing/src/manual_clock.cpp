#include "testing/manual_clock.h"

namespace Testing {

ManualClock::ManualClock(OSTime start) : mNow(start), mPrevious(Platform::SetTimeSource(this)) {}

ManualClock::~ManualClock() { Platform::SetTimeSource(mPrevious); }

void ManualClock::AdvanceTicks(OSTime ticks) {
    const OSTime target = mNow.load() + (ticks > 0 ? ticks : 0);
    OSTime next = 0;
    while (Platform::NextAlarmTime(&next) && next <= target) {
        if (next > mNow.load()) {
            mNow.store(next);
        }
        const OSTime before = mNow.load();
        Platform::TimeSourceAdvanced();
        // A handler that re-arms its alarm at once would keep this loop at one instant forever;
        // the timer thread has run everything due now, so what is left lies ahead or is not ours.
        if (Platform::NextAlarmTime(&next) && next <= before) {
            break;
        }
    }
    mNow.store(target);
    Platform::TimeSourceAdvanced();
}

}  // namespace Testing
