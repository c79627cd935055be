/*
 * Supplies the time in ticks since the start of 2000, local time, and converts it to and from
 * calendar fields. OSGetTime asks the replacement TimeSource if one is set and otherwise the
 * HostClock, which adds elapsed steady time to an origin fixed at first use. The conversions go
 * through whole days counted from 1970, and divide with FloorDiv so that times before 2000 still
 * give fields in their normal ranges.
 */
#include <atomic>
#include <chrono>
#include <ctime>

#include "os_internal.h"

using namespace Platform::OsDetail;

namespace {

constexpr s64 kNanosecondsPerSecond = 1000000000;
constexpr s64 kSecondsPerDay = 86400;
// 2000-01-01 00:00:00 as a Unix time.
constexpr s64 kUnixTimeOf2000 = 946684800;
// 2000-01-01 was a Saturday.
constexpr int kWeekdayOf2000 = 6;

std::atomic<Platform::TimeSource*> gSource{nullptr};

// Rounds down where plain division rounds toward zero: FloorDiv(-1, 86400) is -1, so the second
// before 2000 belongs to the previous day.
constexpr s64 FloorDiv(s64 a, s64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// Whole seconds are converted apart from the rest, which keeps the intermediate values small. For
// -1 ns this is second -1 plus 999999999 ns.
s64 NanosecondsToTicks(s64 ns) {
    return FloorDiv(ns, kNanosecondsPerSecond) * OS_TIMER_CLOCK +
           OSNanosecondsToTicks(ns - FloorDiv(ns, kNanosecondsPerSecond) * kNanosecondsPerSecond);
}

// The host clock: monotonic, anchored once so that it reads the local wall-clock time since 2000.
struct HostClock {
    std::chrono::steady_clock::time_point origin;
    OSTime originTicks;

    HostClock() {
        // The two clocks are read back to back so that they stand for the same instant. Later
        // changes to the wall clock or the time zone offset do not move this clock.
        const auto wall = std::chrono::system_clock::now();
        origin = std::chrono::steady_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(wall);
        std::tm local{};
        localtime_r(&seconds, &local);
        const s64 wallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(wall.time_since_epoch()).count();
        // tm_gmtoff is in seconds east of UTC, so a zone one hour ahead adds 3600.
        const s64 localNs = wallNs + (static_cast<s64>(local.tm_gmtoff) - kUnixTimeOf2000) * kNanosecondsPerSecond;
        originTicks = NanosecondsToTicks(localNs);
    }

    OSTime Now() const {
        const s64 elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin).count();
        return originTicks + NanosecondsToTicks(elapsed);
    }
};

const HostClock& Host() {
    // Never freed, so the clock can still be read while static objects are being destroyed.
    static const HostClock* clock = new HostClock;
    return *clock;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
constexpr s64 DaysFromCivil(s64 year, s64 month, s64 day) {
    // Years are counted from March, which puts the leap day at the very end: January 2000 becomes
    // month 10 of year 1999.
    year -= month <= 2 ? 1 : 0;
    const s64 era = FloorDiv(year, 400);
    const s64 yearOfEra = year - era * 400;
    // Gives the day within the March-based year; for 1 January, (153 * 10 + 2) / 5 + 1 - 1 = 306.
    const s64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const s64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil: 10957 gives year of era 399, day of year 306 and mp 10, hence 1
// January 2000.
void CivilFromDays(s64 days, s64* year, int* month, int* day) {
    days += 719468;
    const s64 era = FloorDiv(days, 146097);
    const s64 dayOfEra = days - era * 146097;
    // Takes the leap days out before dividing by 365.
    const s64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const s64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const s64 mp = (5 * dayOfYear + 2) / 153;
    *day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

constexpr s64 kDaysTo2000 = DaysFromCivil(2000, 1, 1);
static_assert(kDaysTo2000 == 10957);

}  // namespace

namespace Platform {

// Null goes back to the host clock. The source is kept as a bare pointer, so it must stay alive
// while it is set. The exchange comes before the wake so that the timer sees the new clock.
TimeSource* SetTimeSource(TimeSource* source) {
    TimeSource* previous = gSource.exchange(source);
    Lock lk(K().lock);
    WakeTimerLocked();  // expiries are measured against the new clock
    return previous;
}

}  // namespace Platform

namespace Platform::OsDetail {

bool ClockReplaced() { return gSource.load() != nullptr; }

}  // namespace Platform::OsDetail

extern "C" OSTime OSGetTime(void) {
    if (Platform::TimeSource* source = gSource.load()) {
        return source->Now();
    }
    return Host().Now();
}

extern "C" OSTick OSGetTick(void) { return static_cast<OSTick>(static_cast<u64>(OSGetTime())); }

extern "C" void OSTicksToCalendarTime(OSTime ticks, OSCalendarTime* td) {
    // For -1 tick this is second -1 with a positive remainder, which ends up as 23:59:59 on 31
    // December 1999.
    const s64 seconds = FloorDiv(ticks, OS_TIMER_CLOCK);
    const s64 micro = OSTicksToMicroseconds(ticks - seconds * OS_TIMER_CLOCK);
    td->msec = static_cast<int>(micro / 1000);
    td->usec = static_cast<int>(micro % 1000);

    const s64 days = FloorDiv(seconds, kSecondsPerDay);
    const s64 secondOfDay = seconds - days * kSecondsPerDay;
    td->hour = static_cast<int>(secondOfDay / 3600);
    td->min = static_cast<int>(secondOfDay / 60 % 60);
    td->sec = static_cast<int>(secondOfDay % 60);
    // Sunday is 0: day 0 gives 6, and day 1 gives 7 - 7 = 0.
    td->wday = static_cast<int>((days + kWeekdayOf2000) - FloorDiv(days + kWeekdayOf2000, 7) * 7);

    s64 year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days + kDaysTo2000, &year, &month, &day);
    td->year = static_cast<int>(year);
    td->mon = month - 1;
    td->mday = day;
    td->yday = static_cast<int>(days + kDaysTo2000 - DaysFromCivil(year, 1, 1));
}

extern "C" OSTime OSCalendarTimeToTicks(const OSCalendarTime* td) {
    // A month outside 0 to 11 carries into the year: 12 is January of the next, -1 December of the
    // one before. The other fields simply add up, so mday 32 in January is 1 February; wday and
    // yday are not read.
    const s64 year = td->year + FloorDiv(td->mon, 12);
    const s64 month = td->mon - FloorDiv(td->mon, 12) * 12;
    const s64 days = DaysFromCivil(year, month + 1, 1) - kDaysTo2000 + (td->mday - 1);
    const s64 seconds = days * kSecondsPerDay + td->hour * 3600LL + td->min * 60LL + td->sec;
    return OSSecondsToTicks(seconds) + OSMillisecondsToTicks(td->msec) + OSMicrosecondsToTicks(td->usec);
}
