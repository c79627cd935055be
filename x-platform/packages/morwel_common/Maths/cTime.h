#pragma once
// A time or a duration in ticks of 1/3000 s (3 ticks a millisecond).
// Signed 32 bits: about 8 days of range; sums and differences wrap unchecked.
#include "platform/types.h"

#include <compare>

class cTime {
public:
    static constexpr s32 kTicksPerSecond = 3000;
    static constexpr s32 kTicksPerMillisecond = 3;

    // Left undefined, as every caller sets it before use.
    cTime() = default;
    constexpr explicit cTime(s32 ticks) : mTicks(ticks) {}

    constexpr cTime& operator=(const cTime&) = default;
    constexpr cTime(const cTime&) = default;

    constexpr cTime operator-(const cTime& b) const { return cTime(Wrap(static_cast<u32>(mTicks) - static_cast<u32>(b.mTicks))); }
    constexpr cTime operator+(const cTime& b) const { return cTime(Wrap(static_cast<u32>(mTicks) + static_cast<u32>(b.mTicks))); }
    constexpr cTime& operator-=(const cTime& b) { return *this = *this - b; }
    constexpr cTime& operator+=(const cTime& b) { return *this = *this + b; }

    constexpr bool operator==(const cTime&) const = default;
    constexpr auto operator<=>(const cTime&) const = default;

    // Seconds: the tick count times the float 1/3000.
    constexpr float Seconds() const { return static_cast<float>(mTicks) * (1.0f / 3000.0f); }
    // Milliseconds, truncated toward zero.
    constexpr s32 Milliseconds() const { return mTicks / kTicksPerMillisecond; }

    static constexpr cTime FromMilliseconds(s32 ms) { return cTime(Wrap(static_cast<u32>(ms) * 3u)); }

    s32 mTicks;

private:
    static constexpr s32 Wrap(u32 v) { return static_cast<s32>(v); }
};
