// Game timers over a stepped game clock, on either timeline.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/toolkits/time/Clocks.h"
#include "game_timer/GameTimer.h"

namespace {

using Morwel::Clocks::Timeline;

// Steps one timeline's game clock while the other one runs on differently, so a timer that reads the
// wrong clock is caught.
class SteppedClock {
public:
    // Makes the given timeline the active one and starts the two clocks at different nonzero
    // times, so a timer that takes the absolute clock value, or the other clock's, as elapsed time
    // gives a visibly wrong result.
    explicit SteppedClock(Timeline timeline) : mTimeline(timeline) {
        Morwel::Clocks::m_ActiveTimeline = timeline;
        Morwel::Clocks::m_GameClock[timeline] = cTime::FromMilliseconds(12345);
        // The index 1 - timeline picks the other clock, which relies on the two timelines having
        // the values 0 and 1.
        Morwel::Clocks::m_GameClock[1 - timeline] = cTime::FromMilliseconds(777);
    }
    // The clocks and the active timeline are static, so they are put back here; otherwise the next
    // test would start from this one's times.
    ~SteppedClock() {
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        Morwel::Clocks::m_GameClock[0] = cTime(0);
        Morwel::Clocks::m_GameClock[1] = cTime(0);
    }
    // The other clock moves seven times as far plus 5 ms: a step of 40 moves it by 285, and even a
    // step of 0 moves it by 5, so the zero-length cases also tell the clocks apart.
    void Advance(s32 ms) {
        Morwel::Clocks::m_GameClock[mTimeline] += cTime::FromMilliseconds(ms);
        Morwel::Clocks::m_GameClock[1 - mTimeline] += cTime::FromMilliseconds(ms * 7 + 5);
    }

private:
    Timeline mTimeline;
};

// One row of the table: the actions to run on a fresh timer, then the time in milliseconds, the
// state and the time-out answer expected after them.
struct TimerCase {
    const char* name;
    std::function<void(GameTimer&, const std::function<void(s32)>& step)> run;  // step: advance, then Update
    u32 time;
    GameTimer::State state;
    bool timedOut;
};

// Runs every row on both timelines, each time with a new clock and timer, so no row depends on an
// earlier one.
TEST(GameTimer, EdgeCasesOnBothTimelines) {
    using S = GameTimer::State;
    // Expected times are clamped at the limits: a 1 s count-up stepped by 700 and 700 reports
    // 1000, not 1400, and 1e10 seconds saturates at 0xFFFFFFFF ms, so one step of 1 leaves
    // 0xFFFFFFFE.
    const TimerCase cases[] = {
        {"countdown of 0 ms ends on an update of 0 ms", [](GameTimer& t, auto& step) { t.CountDownMs(0); step(0); },
         0, S::STATE_STOPPED, true},
        {"a step equal to the remaining time ends it", [](GameTimer& t, auto& step) { t.CountDownMs(100); step(100); },
         0, S::STATE_STOPPED, true},
        {"a shorter step counts down", [](GameTimer& t, auto& step) { t.CountDownSeconds(0.1f); step(40); },
         60, S::STATE_COUNTING_DOWN, false},
        {"count-up without time-out never ends",
         [](GameTimer& t, auto& step) { t.CountUpSeconds(0.0f); step(100000); step(2000000); },
         2100000, S::STATE_COUNTING_UP, false},
        {"an overshooting count-up reports its time-out",
         [](GameTimer& t, auto& step) { t.CountUpSeconds(1.0f); step(700); step(700); }, 1000, S::STATE_STOPPED, true},
        {"a paused timer keeps its value and adds no paused time later",
         [](GameTimer& t, auto& step) { t.CountDownMs(100); step(30); t.Pause(); step(500); step(500); },
         70, S::STATE_COUNTING_DOWN, false},
        {"stop keeps the time and later updates change nothing",
         [](GameTimer& t, auto& step) { t.CountUpSeconds(5.0f); step(30); t.Stop(); step(50); }, 30, S::STATE_STOPPED,
         false},
        {"time taken as elapsed beyond the time-out ends on the first update",
         [](GameTimer& t, auto& step) { t.CountUpSecondsFromTime(2.5f, 2.0f); step(0); }, 2000, S::STATE_STOPPED, true},
        {"time taken as elapsed is added", [](GameTimer& t, auto& step) { t.CountUpSecondsFromTime(0.25f, 0.0f); step(10); },
         260, S::STATE_COUNTING_UP, false},
        {"a deferred reset stops at 0 without a time-out",
         [](GameTimer& t, auto& step) { t.CountDownMs(100); t.m_bDeferredReset = true; step(10); }, 0, S::STATE_STOPPED,
         false},
        {"a start clears pause and deferred reset",
         [](GameTimer& t, auto& step) { t.Pause(); t.m_bDeferredReset = true; t.CountDownMs(50); step(20); }, 30,
         S::STATE_COUNTING_DOWN, false},
        {"skipped time is forgotten after ResetTickTime",
         [](GameTimer& t, auto& step) { t.CountUpSeconds(0.0f); step(10); step(0); t.ResetTickTime(); step(5); }, 15,
         S::STATE_COUNTING_UP, false},
        {"negative seconds count as 0", [](GameTimer& t, auto& step) { t.CountDownSeconds(-3.0f); step(0); }, 0,
         S::STATE_STOPPED, true},
        {"a negative time-out means none", [](GameTimer& t, auto& step) { t.CountUpSeconds(-1.0f); step(10); }, 10,
         S::STATE_COUNTING_UP, false},
        {"seconds beyond 32 bits saturate", [](GameTimer& t, auto& step) { t.CountDownSeconds(1e10f); step(1); },
         0xFFFFFFFEu, S::STATE_COUNTING_DOWN, false},
        {"the elapsed time wraps after 2^32 ms",
         [](GameTimer& t, auto&) {
             t.CountUpSeconds(0.0f);
             // The value is set directly, just short of the wrap, and the update gets its
             // milliseconds without the clock: 0xFFFFFFF0 + 0x20 is 0x100000010, whose low 32 bits
             // are 0x10.
             t.m_Time = 0xFFFFFFF0u;
             t.UpdateMilliseconds(0x20);
         },
         0x10, S::STATE_COUNTING_UP, false},
        {"ForceTimeOut ends a countdown at 0",
         [](GameTimer& t, auto& step) { t.CountDownMs(500); step(100); t.ForceTimeOut(); }, 0, S::STATE_STOPPED, true},
    };
    for (const Timeline timeline : {Morwel::Clocks::eTIMELINE_INGAME, Morwel::Clocks::eTIMELINE_CONTINUOUS}) {
        for (const TimerCase& c : cases) {
            // The clock comes before the timer, so the timer is created and started with the
            // stepped times already in place.
            SteppedClock clock(timeline);
            GameTimer timer;
            // The clock must move before the update, so that the update sees exactly ms elapsed.
            const std::function<void(s32)> step = [&](s32 ms) {
                clock.Advance(ms);
                timer.Update();
            };
            c.run(timer, step);
            const std::string where = std::string(c.name) + " (timeline " + std::to_string(timeline) + ")";
            EXPECT_EQ(timer.m_Time, c.time) << where;
            EXPECT_EQ(timer.m_State, c.state) << where;
            // The first call returns the time-out and clears it, so the order of these two checks
            // matters.
            EXPECT_EQ(timer.TimedOut(), c.timedOut) << where;
            EXPECT_FALSE(timer.TimedOut()) << where << ": a time-out is read once";
        }
    }
}

TEST(GameTimer, ResetKeepsTheTickTimeAndClearsEverythingElse) {
    SteppedClock clock(Morwel::Clocks::eTIMELINE_INGAME);
    GameTimer timer;
    // These three lines give the fields checked below values that differ from their reset ones.
    timer.CountUpSeconds(1.0f);
    timer.Pause();
    timer.m_TimedOut = true;
    timer.Reset();
    // 12345 is the clock's starting time, which this test never advances.
    EXPECT_EQ(timer.m_LastTickTime, 12345u);
    EXPECT_EQ(timer.m_State, GameTimer::STATE_STOPPED);
    EXPECT_EQ(timer.m_TimeOut, 0u);
    EXPECT_FALSE(timer.m_bPaused);
    EXPECT_FALSE(timer.TimedOut());
}

TEST(BasicGameTimer, CountsDownToZeroAndNeverBelow) {
    for (const Timeline timeline : {Morwel::Clocks::eTIMELINE_INGAME, Morwel::Clocks::eTIMELINE_CONTINUOUS}) {
        SteppedClock clock(timeline);
        BasicGameTimer timer;
        timer.Start(0.5f);
        clock.Advance(300);
        timer.Update();
        // The time is in float seconds, so 0.5 less 0.3 is compared with a tolerance.
        EXPECT_NEAR(timer.m_Time, 0.2f, 1e-6f);
        EXPECT_TRUE(timer.IsRunning());
        clock.Advance(300);
        timer.Update();
        // The second 300 ms would lead to -0.1, so an exact 0 shows the clamp.
        EXPECT_EQ(timer.m_Time, 0.0f);
        EXPECT_FALSE(timer.IsRunning());
        clock.Advance(300);
        timer.Update();
        EXPECT_EQ(timer.m_Time, 0.0f);
    }
}

}  // namespace
