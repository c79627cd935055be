#pragma once
// A time or duration as signed milliseconds x 65536: the upper 48 bits are whole milliseconds, the
// lower 16 bits the fraction of a millisecond. All arithmetic is 64-bit integer fixed point.
#include "Maths/cTime.h"
#include "platform/types.h"

namespace Morwel::Clocks {

class TimeStamp {
public:
    // Left unset, as every caller sets it before use.
    TimeStamp() = default;
    // elapsedTicks of a time base counting ticksPerMs ticks a millisecond (unsigned 64-bit division).
    TimeStamp(u64 elapsedTicks, u64 ticksPerMs) : ticks(static_cast<s64>((elapsedTicks << 16) / ticksPerMs)) {}

    static TimeStamp FromTicks(s64 value) {
        TimeStamp stamp;
        stamp.ticks = value;
        return stamp;
    }

    void Set_ms(s32 ms) { ticks = static_cast<s64>(ms) * 65536; }

    // Meant for non-negative values. In single precision: m = s x 1000, whole part w, fraction f.
    void Set_s(float s) {
        const float m = s * 1000.0f;
        const s64 w = static_cast<s64>(m);
        const u64 f = static_cast<u64>((m - static_cast<float>(w)) * 65536.0f);
        ticks = static_cast<s64>((static_cast<u64>(w) << 16) | f);
    }

    // In single precision, and by multiplying with 0.001f: 40 ms reads back as the same float as 1/25.
    float Get_s() const {
        const s32 whole = static_cast<s32>(static_cast<u32>(static_cast<u64>(ticks >> 16)));
        return (static_cast<float>(whole) + static_cast<float>(ticks & 0xFFFF) / 65536.0f) * 0.001f;
    }

    // Whole milliseconds x 3, truncated toward zero.
    void To_cTime(cTime& out) const { out.mTicks = static_cast<s32>((ticks * 3) / 65536); }
    cTime To_cTime() const {
        cTime out;
        To_cTime(out);
        return out;
    }

    TimeStamp& operator+=(const TimeStamp& b) {
        ticks = static_cast<s64>(static_cast<u64>(ticks) + static_cast<u64>(b.ticks));
        return *this;
    }
    TimeStamp operator+(const TimeStamp& b) const { return FromTicks(static_cast<s64>(static_cast<u64>(ticks) + static_cast<u64>(b.ticks))); }
    TimeStamp operator-(const TimeStamp& b) const { return FromTicks(static_cast<s64>(static_cast<u64>(ticks) - static_cast<u64>(b.ticks))); }
    bool operator<(const TimeStamp& b) const { return ticks < b.ticks; }
    bool operator==(const TimeStamp& b) const { return ticks == b.ticks; }

    s64 ticks;
};

}  // namespace Morwel::Clocks
