/*
 * Returns an installed clock's value, or else converts timer ticks to milliseconds.
 */
#include "Engine/RuntimeClock.h"

#include <atomic>

#include "thread/thread.h"

namespace audio::VorskRT {

namespace {
std::atomic<RuntimeClockFn> gClock{nullptr};
}  // namespace

u32 RuntimeNow() {
    if (RuntimeClockFn clock = gClock.load()) return clock();
    const int frequency = TIMER_getfrequency();
    if (frequency <= 0) return 0;
    // Widened to 64 bits so that a 32-bit tick count cannot overflow when multiplied by 1000.
    return static_cast<u32>(static_cast<u64>(TIMER_gettick()) * 1000u / static_cast<u32>(frequency));
}

void SetRuntimeClock(RuntimeClockFn clock) { gClock.store(clock); }

}  // namespace audio::VorskRT
