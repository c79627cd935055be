// Time of day: forward transitions through midnight, render interpolation, listeners, conversions.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "cRenderFrameWork.h"
#include "timetable_manager/TimeTableManager.h"

namespace {

using TimeOfDay::ETimeOfDay;

// Keeps each change as a (previous, current) pair in the order heard, so a test can check both the
// count and the contents.
class Listener final : public ITimeEventListener {
public:
    void OnTimeOfDayChanged(ETimeOfDay previous, ETimeOfDay current) override { heard.emplace_back(previous, current); }
    std::vector<std::pair<ETimeOfDay, ETimeOfDay>> heard;
};

constexpr s32 kStepTicks = 120;  // one 1/25 s logic step

// From 0.75 forward to 0.375 is 0.25 up to midnight plus 0.375 after it, 0.625 in all, spread over
// 30 s or 750 steps. After 375 steps the time is 0.75 + 0.3125 = 1.0625, which wraps to 0.0625.
TEST(TimeOfDay, SunsetToMorningRunsForwardThroughMidnight) {
    TimeTableManager manager;
    EXPECT_FLOAT_EQ(manager.GetCurrentNormalisedTime(), 0.375f);
    s32 ticks = 0;
    manager.SimUpdate(cTime(ticks));
    manager.SetCurrentTime(TimeOfDay::SUNSET_1800, true);
    manager.SetCurrentTime(TimeOfDay::MORNING_0900, false);
    for (int step = 0; step < 375; ++step) {  // 15 seconds
        manager.SimUpdate(cTime(ticks += kStepTicks));
    }
    EXPECT_NEAR(manager.GetCurrentNormalisedTime(), 0.0625f, 1e-5f) << "01:30";

    // Rendering halfway between the last two steps reads halfway between their values.
    sRenderScene scene{};
    manager.RenderUpdate(scene, cTime(ticks - kStepTicks / 2));
    // Half a step is about 0.0004, well above the 1e-5 tolerance, so returning the last step's
    // value unblended would fail.
    const float perStep = 0.625f / 750.0f;
    EXPECT_NEAR(manager.GetCurrentNormalisedRenderTime(), 0.0625f - perStep / 2, 1e-5f);

    // With the 375 steps before, this makes 875, which is 125 past the end of the transition; the
    // time must stay at its target.
    for (int step = 0; step < 500; ++step) {
        manager.SimUpdate(cTime(ticks += kStepTicks));
    }
    EXPECT_FLOAT_EQ(manager.GetCurrentNormalisedTime(), 0.375f) << "the transition ends after 30 s";
    EXPECT_TRUE(manager.ShouldMinigamePlayersSpawn());
    manager.SetCurrentTime(TimeOfDay::NIGHT_0000, true);
    EXPECT_FALSE(manager.ShouldMinigamePlayersSpawn());
}

TEST(TimeOfDay, ListenersHearEveryChangeAndTheTwentyFirstIsRefused) {
    TimeTableManager manager;
    Listener listeners[21];
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(manager.RegisterListener(&listeners[i]));
    }
    EXPECT_FALSE(manager.RegisterListener(&listeners[20]));
    manager.SetCurrentTime(TimeOfDay::NOON_1200, true);
    EXPECT_FLOAT_EQ(manager.GetCurrentNormalisedTime(), 0.5f) << "an immediate change jumps";
    manager.UnregisterListener(&listeners[3]);
    // No step runs after this gradual change, yet the listeners have already heard it: they are
    // told when the target is set, not when the time arrives there.
    manager.SetCurrentTime(TimeOfDay::SUNSET_1800, false);
    using Heard = std::vector<std::pair<ETimeOfDay, ETimeOfDay>>;
    EXPECT_EQ(listeners[0].heard,
              (Heard{{TimeOfDay::MORNING_0900, TimeOfDay::NOON_1200}, {TimeOfDay::NOON_1200, TimeOfDay::SUNSET_1800}}));
    EXPECT_EQ(listeners[3].heard.size(), 1u);
    EXPECT_TRUE(listeners[20].heard.empty());
    EXPECT_TRUE(manager.RegisterListener(&listeners[20])) << "a freed slot is reused";
}

TEST(TimeOfDay, ClockConversions) {
    struct Case {
        float t;
        u8 hour, minute;
    };
    // Input is limited to 0..1 and rounded to a minute, with the carry reaching the hour: 0.99999
    // of 1440 minutes is 1439.99, which gives 24:00, not 23:59. 0.3753 is 540.4 minutes and gives
    // 9:00.
    for (const Case& c : {Case{0.5f, 12, 0}, Case{0.0625f, 1, 30}, Case{1.0f, 24, 0}, Case{-0.5f, 0, 0},
                          Case{2.0f, 24, 0}, Case{0.99999f, 24, 0}, Case{0.3753f, 9, 0}}) {
        // 99 is no valid hour or minute, so an output left unwritten shows up.
        u8 hour = 99, minute = 99;
        TimeTableManager::ConvertNormalisedTimeToClock(c.t, hour, minute);
        EXPECT_EQ(hour, c.hour) << c.t;
        EXPECT_EQ(minute, c.minute) << c.t;
    }
    EXPECT_FLOAT_EQ(TimeTableManager::ConvertClockToNormalisedTime(25, 0), 1.0f);
    EXPECT_FLOAT_EQ(TimeTableManager::ConvertClockToNormalisedTime(18, 0), 0.75f);
    EXPECT_FLOAT_EQ(TimeTableManager::ConvertClockToNormalisedTime(1, 30), 0.0625f);
}

}  // namespace
