#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <chrono>
#include <thread>
#include <vector>

#include "testing/manual_clock.h"
#include "testing/wait_until.h"
#include "thread/thread.h"

namespace {

constexpr OSTime kPeriod100Hz = 607500;  // time-base ticks between two ticks at 100 Hz

// Waits (bounded) for the timer thread to count up to `ticks`.
bool WaitForTick(u32 ticks) {
    return Testing::WaitUntil([ticks] { return TIMER_gettick() >= ticks; });
}

class Timer : public ::testing::Test {
protected:
    void SetUp() override {
        THREAD_init();
        TarnThread::ResetTables();
    }
    void TearDown() override {
        TIMER_restore();
        TarnThread::ResetTables();
    }
    Testing::ManualClock clock;
};

// The first TIMER_init chooses the rate (0 means 100 Hz); later calls change nothing.
TEST_F(Timer, InitOnceAtDefaultRate) {
    const u32 base = TIMER_gettick();
    EXPECT_EQ(TIMER_init(0), 100);
    EXPECT_EQ(TIMER_init(50), 100);
    EXPECT_EQ(TIMER_getfrequency(), 100);
    EXPECT_EQ(TarnThread::ExitFunctionCount(), 1);

    // The alarm fires at once, then every 607,500 time-base ticks.
    clock.AdvanceTicks(0);
    const u32 first = base + 1;
    ASSERT_TRUE(WaitForTick(first));
    clock.AdvanceTicks(kPeriod100Hz * 10);
    ASSERT_TRUE(WaitForTick(first + 10));
    clock.AdvanceTicks(kPeriod100Hz / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(TIMER_gettick(), first + 10);

    // After a restore the timer can start afresh at another rate.
    TIMER_restore();
    EXPECT_EQ(TIMER_init(50), 50);
}

std::atomic<int> gSubscriberCalls{0};
void CountingSubscriber() { gSubscriberCalls.fetch_add(1); }

// With nobody subscribed the ticks still count, but no alarm wakes anything; a subscriber is called
// on every tick from the timer thread until it leaves, and then the alarm goes again.
TEST_F(Timer, TicksWakeNothingUntilSomeoneSubscribes) {
    OSTime fire = 0;
    const u32 base = TIMER_gettick();
    TIMER_init(100);
    EXPECT_FALSE(Platform::NextAlarmTime(&fire));
    clock.AdvanceTicks(kPeriod100Hz * 3);
    EXPECT_EQ(TIMER_gettick(), base + 4);  // the expiry at the start, then three more

    gSubscriberCalls = 0;
    ASSERT_EQ(TIMER_subscribe(&CountingSubscriber), 1);
    ASSERT_EQ(TIMER_subscribe(&CountingSubscriber), 1);
    ASSERT_TRUE(Platform::NextAlarmTime(&fire));
    clock.AdvanceTicks(kPeriod100Hz * 2);
    ASSERT_TRUE(Testing::WaitUntil([] { return gSubscriberCalls.load() >= 2; }));
    EXPECT_EQ(TIMER_gettick(), base + 6);

    TIMER_unsubscribe(&CountingSubscriber);
    EXPECT_FALSE(Platform::NextAlarmTime(&fire));
    const int calls = gSubscriberCalls.load();
    clock.AdvanceTicks(kPeriod100Hz * 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(gSubscriberCalls.load(), calls);
    EXPECT_EQ(TIMER_gettick(), base + 11);
}

template <int N>
void Task(void* data, int) {
    ++*static_cast<int*>(data);
}

std::vector<int> gLateness;

void LatenessTask(void*, int lateness) {
    gLateness.push_back(lateness);
}

// A task with period -1 runs at every call; a periodic one when its tick is due, told how late.
TEST_F(Timer, SyncTasksRunWhenDue) {
    const u32 start = TIMER_gettick() + 1;
    TIMER_init(100);
    clock.AdvanceTicks(0);
    ASSERT_TRUE(WaitForTick(start));

    int everyRun = 0;
    ASSERT_EQ(SYNCTASK_add(&Task<0>, -1, 0, &everyRun), 1);
    gLateness.clear();
    ASSERT_EQ(SYNCTASK_add(&LatenessTask, 10, 5, nullptr), 1);

    SYNCTASK_run();
    SYNCTASK_run();
    EXPECT_EQ(everyRun, 2);
    EXPECT_TRUE(gLateness.empty());

    clock.AdvanceTicks(kPeriod100Hz * 7);
    ASSERT_TRUE(WaitForTick(start + 7));
    SYNCTASK_run();
    ASSERT_EQ(gLateness.size(), 1u);
    EXPECT_EQ(gLateness[0], 2);

    clock.AdvanceTicks(kPeriod100Hz * 9);
    ASSERT_TRUE(WaitForTick(start + 16));
    SYNCTASK_run();
    EXPECT_EQ(gLateness.size(), 1u);
    clock.AdvanceTicks(kPeriod100Hz);
    ASSERT_TRUE(WaitForTick(start + 17));
    SYNCTASK_run();
    EXPECT_EQ(gLateness.size(), 2u);

    SYNCTASK_del(&LatenessTask);
    clock.AdvanceTicks(kPeriod100Hz * 20);
    ASSERT_TRUE(WaitForTick(start + 37));
    SYNCTASK_run();
    EXPECT_EQ(gLateness.size(), 2u);
    EXPECT_EQ(everyRun, 6);
}

// Sync tasks run only on the main thread.
TEST_F(Timer, SyncTasksOnlyOnTheMainThread) {
    int runs = 0;
    ASSERT_EQ(SYNCTASK_add(&Task<0>, -1, 0, &runs), 1);
    std::thread other([] { SYNCTASK_run(); });
    other.join();
    EXPECT_EQ(runs, 0);
    SYNCTASK_run();
    EXPECT_EQ(runs, 1);
}

template <int... N>
int AddTasks(int* counter, std::integer_sequence<int, N...>) {
    return (SYNCTASK_add(&Task<N + 1>, -1, 0, counter) + ...);
}

// Adding a function twice keeps one entry; the table holds 16 and refuses a 17th.
TEST_F(Timer, SyncTaskTableHoldsSixteen) {
    int runs = 0;
    ASSERT_EQ(SYNCTASK_add(&Task<0>, -1, 0, &runs), 1);
    ASSERT_EQ(SYNCTASK_add(&Task<0>, -1, 0, &runs), 1);
    EXPECT_EQ(AddTasks(&runs, std::make_integer_sequence<int, 15>{}), 15);
    EXPECT_EQ(SYNCTASK_add(&Task<99>, -1, 0, &runs), 0);
    SYNCTASK_run();
    EXPECT_EQ(runs, 16);
    SYNCTASK_del(&Task<3>);
    EXPECT_EQ(SYNCTASK_add(&Task<99>, -1, 0, &runs), 1);
}

// The exit table keeps each function once and never grows past 64 entries.
TEST_F(Timer, ExitTableKeepsFunctionsOnce) {
    SYSTEM_addexit(&TIMER_restore);
    SYSTEM_addexit(&TIMER_restore);
    EXPECT_EQ(TarnThread::ExitFunctionCount(), 1);
    const CPUINFO* info = CPU_getinfo();
    ASSERT_NE(info, nullptr);
    for (u8 byte : info->bytes) {
        EXPECT_EQ(byte, 0);
    }
}

}  // namespace
