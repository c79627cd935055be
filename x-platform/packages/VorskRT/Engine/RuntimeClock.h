#pragma once
// The runtime's milliseconds: runtime timer ticks × 1000 / its frequency (0 before the timer runs).
// Tests install a clock of their own. Any thread may read it.
#include "platform/types.h"

namespace audio::VorskRT {

using RuntimeClockFn = u32 (*)();

u32 RuntimeNow();
// Null puts the runtime timer back.
void SetRuntimeClock(RuntimeClockFn clock);

}  // namespace audio::VorskRT
