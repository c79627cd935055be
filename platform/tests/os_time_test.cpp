#include <gtest/gtest.h>

#include <ctime>

#include "platform/os.h"
#include "testing/manual_clock.h"

namespace {

// Tick conversions at the console's rate of 60,750,000 ticks a second.
TEST(OsTimeTest, ConversionsUseTheConsoleRate) {
    static_assert(OS_TIMER_CLOCK == 60750000);
    EXPECT_EQ(OSSecondsToTicks(2), 121500000);
    EXPECT_EQ(OSMillisecondsToTicks(1), 60750);
    EXPECT_EQ(OSMicrosecondsToTicks(8), 486);
    EXPECT_EQ(OSNanosecondsToTicks(6666667), 405000);
    EXPECT_EQ(OSTicksToSeconds(121500000 + 60749999), 2);
    EXPECT_EQ(OSTicksToMilliseconds(60750 * 3 + 60749), 3);
    EXPECT_EQ(OSTicksToMicroseconds(486), 8);
    EXPECT_EQ(OSTicksToNanoseconds(243), 4000);
    EXPECT_EQ(OSTicksToMilliseconds(OSMillisecondsToTicks(123456789)), 123456789);
    // A time base 26 years past 2000 still converts exactly.
    const OSTime late = OSSecondsToTicks(820000000) + 243;
    EXPECT_EQ(OSTicksToNanoseconds(late), 820000000LL * 1000000000 + 4000);
    EXPECT_EQ(OSNanosecondsToTicks(820000000LL * 1000000000 + 4000), late);
    EXPECT_EQ(OSTicksToMicroseconds(-OS_TIMER_CLOCK - 486), -1000008);
    EXPECT_EQ(OSNanosecondsToTicks(-4000), -243);
}

// A known tick value converts to its calendar date, with months and days of the week from 0.
TEST(OsTimeTest, CalendarOfAKnownTickValue) {
    // 2024-02-29 13:45:30.123456, a Thursday, day 59 of a leap year.
    const OSTime ticks = 46323668954999952;
    OSCalendarTime td{};
    OSTicksToCalendarTime(ticks, &td);
    EXPECT_EQ(td.year, 2024);
    EXPECT_EQ(td.mon, 1);
    EXPECT_EQ(td.mday, 29);
    EXPECT_EQ(td.hour, 13);
    EXPECT_EQ(td.min, 45);
    EXPECT_EQ(td.sec, 30);
    EXPECT_EQ(td.msec, 123);
    EXPECT_EQ(td.usec, 456);
    EXPECT_EQ(td.wday, 4);
    EXPECT_EQ(td.yday, 59);
    EXPECT_EQ(OSCalendarTimeToTicks(&td), ticks);
}

// Calendar conversion round-trips across the epoch, leap days and century years.
TEST(OsTimeTest, CalendarRoundTrips) {
    struct Case {
        int year, mon, mday, hour, min, sec, wday, yday;
    };
    const Case cases[] = {
        {2000, 0, 1, 0, 0, 0, 6, 0},       // the epoch, a Saturday
        {1999, 11, 31, 23, 59, 59, 5, 364},
        {2000, 1, 29, 12, 0, 0, 2, 59},    // 2000 is a leap year
        {2100, 2, 1, 0, 0, 0, 1, 59},      // 2100 is not
        {2037, 11, 31, 23, 59, 59, 4, 364},
    };
    for (const Case& c : cases) {
        OSCalendarTime in{c.sec, c.min, c.hour, c.mday, c.mon, c.year, 0, 0, 0, 0};
        OSCalendarTime out{};
        OSTicksToCalendarTime(OSCalendarTimeToTicks(&in), &out);
        EXPECT_EQ(out.year, c.year);
        EXPECT_EQ(out.mon, c.mon);
        EXPECT_EQ(out.mday, c.mday);
        EXPECT_EQ(out.hour, c.hour);
        EXPECT_EQ(out.min, c.min);
        EXPECT_EQ(out.sec, c.sec);
        EXPECT_EQ(out.wday, c.wday) << c.year << "-" << c.mon + 1 << "-" << c.mday;
        EXPECT_EQ(out.yday, c.yday) << c.year << "-" << c.mon + 1 << "-" << c.mday;
    }
}

// One tick before the epoch is the last microsecond of 1999, not a negative field.
TEST(OsTimeTest, TicksBeforeTheEpoch) {
    OSCalendarTime td{};
    OSTicksToCalendarTime(-1, &td);
    EXPECT_EQ(td.year, 1999);
    EXPECT_EQ(td.mon, 11);
    EXPECT_EQ(td.mday, 31);
    EXPECT_EQ(td.hour, 23);
    EXPECT_EQ(td.sec, 59);
    EXPECT_EQ(td.msec, 999);
    EXPECT_EQ(td.usec, 999);
}

// On the host clock the time base reads as the local date and time, and never goes back.
TEST(OsTimeTest, HostClockIsTheLocalTime) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    OSCalendarTime td{};
    const OSTime first = OSGetTime();
    OSTicksToCalendarTime(first, &td);
    const auto asSeconds = [](int y, int mo, int d, int h, int mi, int s) {
        OSCalendarTime t{s, mi, h, d, mo, y, 0, 0, 0, 0};
        return OSTicksToSeconds(OSCalendarTimeToTicks(&t));
    };
    const s64 expected = asSeconds(local.tm_year + 1900, local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min,
                                   local.tm_sec);
    EXPECT_LE(std::llabs(asSeconds(td.year, td.mon, td.mday, td.hour, td.min, td.sec) - expected), 2);
    EXPECT_GE(OSGetTime(), first);
}

// A replaced clock drives the time base and the tick counter; removing it restores the host clock.
TEST(OsTimeTest, ManualClockReplacesTheTimeBase) {
    {
        Testing::ManualClock clock(0x1'0000'0005);
        EXPECT_EQ(OSGetTime(), 0x1'0000'0005);
        EXPECT_EQ(OSGetTick(), 5u);
        clock.AdvanceMilliseconds(2);
        EXPECT_EQ(OSGetTime(), 0x1'0000'0005 + 121500);
    }
    EXPECT_GT(OSGetTime(), OSSecondsToTicks(86400LL * 365 * 20)) << "back on the host clock";
}

}  // namespace
