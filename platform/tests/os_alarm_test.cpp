#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "os_test_wait.h"
#include "platform/os.h"
#include "testing/manual_clock.h"
#include "testing/report_capture.h"

using OsTest::WaitUntil;

namespace {

// What the handlers saw, for the tests to check.
struct Firings {
    std::mutex lock;
    std::vector<OSTime> times;
    std::vector<OSTime> contextTimes;
    std::vector<BOOL> levels;
    std::vector<std::thread::id> threads;

    size_t Count() {
        std::lock_guard guard(lock);
        return times.size();
    }
};

void Record(OSAlarm* alarm, OSContext* context) {
    auto* firings = static_cast<Firings*>(OSGetAlarmUserData(alarm));
    const BOOL level = OSDisableInterrupts();
    std::lock_guard guard(firings->lock);
    firings->times.push_back(OSGetTime());
    firings->contextTimes.push_back(context->time);
    firings->levels.push_back(level);
    firings->threads.push_back(std::this_thread::get_id());
    OSRestoreInterrupts(level);
}

class OsAlarmTest : public ::testing::Test {
protected:
    void SetUp() override {
        OSCreateAlarm(&alarm);
        OSSetAlarmUserData(&alarm, &firings);
    }
    void TearDown() override {
        OSCancelAlarm(&alarm);
        Platform::ResetOSState();
    }

    OSAlarm alarm{};
    Firings firings;
};

// A periodic alarm fires at start and every period after, each time with the clock at its expiry,
// on the timer thread with interrupts disabled; cancelling it stops it.
TEST_F(OsAlarmTest, PeriodicAlarmFiresEachPeriodUntilCancelled) {
    Testing::ManualClock clock(1000);
    OSSetPeriodicAlarm(&alarm, 1100, 50, Record);
    clock.AdvanceTicks(99);
    EXPECT_EQ(firings.Count(), 0u);
    clock.AdvanceTicks(1);
    EXPECT_EQ(firings.Count(), 1u);
    clock.AdvanceTicks(160);  // passes 1150, 1200, 1250
    ASSERT_EQ(firings.Count(), 4u);
    EXPECT_EQ(firings.times, (std::vector<OSTime>{1100, 1150, 1200, 1250}));
    EXPECT_EQ(firings.contextTimes, firings.times);
    for (size_t i = 0; i < firings.levels.size(); ++i) {
        EXPECT_FALSE(firings.levels[i]) << "handler " << i << " ran with interrupts enabled";
        EXPECT_NE(firings.threads[i], std::this_thread::get_id());
    }
    EXPECT_EQ(alarm.fire, 1300);

    OSCancelAlarm(&alarm);
    EXPECT_EQ(alarm.handler, nullptr);
    clock.AdvanceTicks(500);
    EXPECT_EQ(firings.Count(), 4u);
}

// A periodic alarm whose start has passed fires first at the next expiry of its series.
TEST_F(OsAlarmTest, PeriodicAlarmWithAPastStartJoinsItsSeries) {
    Testing::ManualClock clock(1000);
    OSSetPeriodicAlarm(&alarm, 880, 50, Record);
    EXPECT_EQ(alarm.fire, 1030);
    clock.AdvanceTicks(30);
    EXPECT_EQ(firings.times, (std::vector<OSTime>{1030}));
}

// A one-shot alarm fires once, then reads as disarmed.
TEST_F(OsAlarmTest, OneShotAlarmFiresOnce) {
    Testing::ManualClock clock;
    OSSetAlarm(&alarm, 200, Record);
    EXPECT_EQ(alarm.fire, 200);
    clock.AdvanceTicks(1000);
    EXPECT_EQ(firings.times, (std::vector<OSTime>{200}));
    EXPECT_EQ(alarm.handler, nullptr);
    OSTime next = 0;
    EXPECT_FALSE(Platform::NextAlarmTime(&next));
}

// Setting an armed alarm again replaces its expiry.
TEST_F(OsAlarmTest, SettingAnArmedAlarmRearmsIt) {
    Testing::ManualClock clock;
    OSSetAlarm(&alarm, 100, Record);
    OSSetAlarm(&alarm, 300, Record);
    clock.AdvanceTicks(1000);
    EXPECT_EQ(firings.times, (std::vector<OSTime>{300}));
}

// An expiry that comes while a thread has interrupts disabled waits for it to enable them.
TEST_F(OsAlarmTest, HandlerWaitsWhileInterruptsAreDisabled) {
    Testing::ManualClock clock;
    OSSetAlarm(&alarm, 10, Record);
    const BOOL level = OSDisableInterrupts();
    clock.AdvanceTicks(10);  // does not wait: the handler needs the interrupts this thread holds
    EXPECT_EQ(firings.Count(), 0u);
    OSCancelAlarm(&alarm);
    OSRestoreInterrupts(level);
    clock.AdvanceTicks(10);
    EXPECT_EQ(firings.Count(), 0u) << "cancelled before interrupts were enabled, so it never fires";

    OSSetAlarm(&alarm, 10, Record);
    const BOOL again = OSDisableInterrupts();
    clock.AdvanceTicks(10);
    OSRestoreInterrupts(again);
    EXPECT_TRUE(WaitUntil([&] { return firings.Count() == 1; }));
}

// OSCancelAlarm does not return while the alarm's handler is still running.
TEST_F(OsAlarmTest, CancelWaitsForARunningHandler) {
    Testing::ManualClock clock;
    static std::atomic<bool> entered;
    static std::atomic<bool> release;
    entered = false;
    release = false;
    OSSetAlarm(&alarm, 5, [](OSAlarm*, OSContext*) {
        entered = true;
        while (!release.load()) {
            std::this_thread::yield();
        }
    });
    std::thread advancer([&] { clock.AdvanceTicks(5); });
    ASSERT_TRUE(WaitUntil([] { return entered.load(); }));
    std::atomic<bool> cancelled{false};
    std::thread canceller([&] {
        OSCancelAlarm(&alarm);
        cancelled = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(cancelled.load());
    release = true;
    canceller.join();
    advancer.join();
    EXPECT_TRUE(cancelled.load());
}

// On the host clock an alarm fires after its delay has passed.
TEST_F(OsAlarmTest, AlarmFiresOnTheHostClock) {
    const OSTime setAt = OSGetTime();
    OSSetAlarm(&alarm, OSMillisecondsToTicks(2), Record);
    ASSERT_TRUE(WaitUntil([&] { return firings.Count() == 1; }));
    EXPECT_GE(firings.times[0], setAt + OSMillisecondsToTicks(2));
}

// A periodic alarm needs a handler and a period above zero.
TEST_F(OsAlarmTest, PeriodicAlarmWithoutPeriodIsRefused) {
    Testing::ManualClock clock;
    Testing::ReportCapture report;
    OSSetPeriodicAlarm(&alarm, 0, 0, Record);
    EXPECT_TRUE(report.Contains("OSSetPeriodicAlarm"));
    OSSetAlarm(&alarm, 10, nullptr);
    EXPECT_TRUE(report.Contains("OSSetAlarm"));
    OSTime next = 0;
    EXPECT_FALSE(Platform::NextAlarmTime(&next));
}

}  // namespace
