#pragma once
// Time and number conversions shared by the hosted games, so each game judges its thresholds on the
// same truncated values. Game-clock ticks are 1/3000 s (cTime); milliseconds are ticks / 3 truncated
// toward zero and seconds are ticks times the float 0.00033333333f, so "after 0.75 s" or "500 ms" is
// decided on exactly these values.
#include <cmath>

#include "Maths/cTime.h"
#include "platform/types.h"

namespace Games {

// Ticks to milliseconds, truncated toward zero (-4 ticks is -1 ms).
constexpr s32 TicksToMs(s32 ticks) { return ticks / 3; }
constexpr s32 TicksToMs(const cTime& time) { return TicksToMs(time.mTicks); }

// Ticks to seconds.
constexpr float TicksToSeconds(s32 ticks) { return static_cast<float>(ticks) * 0.00033333333f; }
constexpr float TicksToSeconds(const cTime& time) { return TicksToSeconds(time.mTicks); }

// A float to an unsigned 32-bit value as the console converts it: toward zero, 0 for negative values
// and NaN, 4294967295 for 2^32 and above (a plain cast is undefined there).
constexpr u32 SaturatingU32(float value) {
    if (!(value > 0.0f)) {
        return 0;  // negative, zero and NaN
    }
    if (value >= 4294967296.0f) {
        return 0xFFFFFFFFu;
    }
    return static_cast<u32>(value);
}

}  // namespace Games
