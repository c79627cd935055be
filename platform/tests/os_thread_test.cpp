/*
 * Runs OS threads through creation, resume, suspension, cancellation, exit and join, along with
 * priorities, sleeping and alarms. Each test starts its worker through the fixture's Create, which
 * leaves it suspended, then resumes or cancels it and checks join values, atomics and the thread's
 * state. Data shared with a worker sits in the test's own stack frame, so a test joins its thread,
 * or polls until it has terminated, before returning. Where a test acts on a blocked worker it
 * first waits for the waiting state, and the timed tests install a ManualClock so that time moves
 * only when they advance it.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "os_test_wait.h"
#include "platform/os.h"
#include "testing/manual_clock.h"
#include "testing/report_capture.h"

using OsTest::WaitUntil;
using OsTest::WaitUntilWaiting;

namespace {

// Holds one thread record and one stack, so a test has at most one created thread alive at a time.
// GoogleTest builds a new fixture per test, so both start zeroed.
class OsThreadTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the record and stack still exist while
    // the OS state is reset.
    void TearDown() override { Platform::ResetOSState(); }

    // Creates a joinable thread on this fixture's stack record.
    bool Create(OSThreadFunc func, void* param, OSPriority priority = 16, u16 attr = 0) {
        // The stack is passed by its high end, stack + 4096, and its size: stackBase then reads as
        // that end and stackEnd as the array's start. A refused creation comes back as false.
        return OSCreateThread(&thread, func, param, stack + sizeof stack, sizeof stack, priority, attr) == TRUE;
    }

    OSThread thread{};
    alignas(32) u8 stack[4096]{};
};

// A created thread waits for its first resume, and its result comes back through the join.
TEST_F(OsThreadTest, RunsAfterResumeAndJoinReturnsItsValue) {
    std::atomic<int> ran{0};
    ASSERT_TRUE(Create(
        [](void* param) -> void* {
            static_cast<std::atomic<int>*>(param)->fetch_add(1);
            return reinterpret_cast<void*>(uintptr_t{0x1234});
        },
        &ran, 20));
    // Ready does not mean running here: the suspend count of 1 is what holds the thread back.
    EXPECT_EQ(thread.state, OS_THREAD_STATE_READY);
    EXPECT_EQ(thread.suspend, 1);
    EXPECT_EQ(thread.stackBase, stack + sizeof stack);
    EXPECT_EQ(thread.stackEnd, stack);
    EXPECT_EQ(OSGetThreadPriority(&thread), 20);
    EXPECT_TRUE(OSIsThreadSuspended(&thread));
    EXPECT_FALSE(OSIsThreadTerminated(&thread));
    // Gives the worker a chance to run, so that a count still at 0 shows the suspension holding
    // it.
    OSYieldThread();
    EXPECT_EQ(ran.load(), 0);

    // Resume returns the suspend count from before the call, so 1 means it has now dropped to 0
    // and the body may start.
    EXPECT_EQ(OSResumeThread(&thread), 1);
    void* value = nullptr;
    EXPECT_TRUE(OSJoinThread(&thread, &value));
    EXPECT_EQ(value, reinterpret_cast<void*>(uintptr_t{0x1234}));
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(OSIsThreadTerminated(&thread));
    EXPECT_FALSE(OSJoinThread(&thread, &value)) << "a thread is joined once";
}

// Priorities outside 0..31 are refused; valid ones are kept as given.
TEST_F(OsThreadTest, PrioritiesAreKeptAndChecked) {
    const OSThreadFunc idle = [](void*) -> void* { return nullptr; };
    // -1 and 32 lie just outside the two ends of the range. A refused creation leaves the record
    // free, so the one with 31 can use it.
    EXPECT_FALSE(Create(idle, nullptr, -1));
    EXPECT_FALSE(Create(idle, nullptr, 32));
    ASSERT_TRUE(Create(idle, nullptr, 31));
    EXPECT_EQ(OSGetThreadPriority(&thread), 31);
    EXPECT_TRUE(OSSetThreadPriority(&thread, 0));
    EXPECT_FALSE(OSSetThreadPriority(&thread, 40));
    EXPECT_EQ(OSGetThreadPriority(&thread), 0);
    OSResumeThread(&thread);
    EXPECT_TRUE(OSJoinThread(&thread, nullptr));
}

// A record that still holds a live thread cannot be reused; once joined it can.
TEST_F(OsThreadTest, RecordIsReusableOnlyAfterItsThreadEnded) {
    const OSThreadFunc idle = [](void*) -> void* { return nullptr; };
    ASSERT_TRUE(Create(idle, nullptr));
    Testing::ReportCapture report;
    // The first thread was never resumed, yet it counts as live.
    EXPECT_FALSE(Create(idle, nullptr));
    EXPECT_TRUE(report.Contains("still holds a live thread"));
    OSResumeThread(&thread);
    ASSERT_TRUE(OSJoinThread(&thread, nullptr));
    ASSERT_TRUE(Create(idle, nullptr));
    OSResumeThread(&thread);
    EXPECT_TRUE(OSJoinThread(&thread, nullptr));
}

// Detached threads cannot be joined and read as terminated when they end.
TEST_F(OsThreadTest, DetachedThreadEndsWithoutJoin) {
    std::atomic<bool> release{false};
    ASSERT_TRUE(Create(
        [](void* param) -> void* {
            auto* flag = static_cast<std::atomic<bool>*>(param);
            while (!flag->load()) {
                OSYieldThread();
            }
            return nullptr;
        },
        &release, 16, OS_THREAD_ATTR_DETACH));
    OSResumeThread(&thread);
    // The worker is still looping on the flag, so the refusal comes from the detach attribute and
    // not from the thread having ended. The call must also return at once, since the flag is set
    // only afterwards.
    EXPECT_FALSE(OSJoinThread(&thread, nullptr));
    release = true;
    // With no join available, polling is what keeps the flag in scope until the worker has
    // finished reading it.
    EXPECT_TRUE(WaitUntil([&] { return OSIsThreadTerminated(&thread) == TRUE; }));
}

// OSGetCurrentThread gives the main thread a record of its own, and a created thread its record.
TEST_F(OsThreadTest, CurrentThreadHasARecord) {
    OSThread* self = OSGetCurrentThread();
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(OSGetCurrentThread(), self);
    EXPECT_EQ(self->state, OS_THREAD_STATE_RUNNING);
    EXPECT_EQ(OSGetThreadPriority(self), OS_DEFAULT_THREAD_PRIORITY);

    OSThread* seen = nullptr;
    ASSERT_TRUE(Create(
        [](void* param) -> void* {
            *static_cast<OSThread**>(param) = OSGetCurrentThread();
            return nullptr;
        },
        &seen));
    OSResumeThread(&thread);
    ASSERT_TRUE(OSJoinThread(&thread, nullptr));
    EXPECT_EQ(seen, &thread);
}

// A suspended worker stops at its next freeze point and carries on once resumed.
TEST_F(OsThreadTest, SuspendFreezesTheWorkerAtItsNextFreezePoint) {
    struct Shared {
        std::atomic<int> passes{0};
        std::atomic<bool> stop{false};
    } shared;
    ASSERT_TRUE(Create(
        [](void* param) -> void* {
            auto* s = static_cast<Shared*>(param);
            while (!s->stop.load()) {
                s->passes.fetch_add(1);
                // The only place in this loop where a suspension can take hold.
                Platform::ThreadFreezePoint();
            }
            return nullptr;
        },
        &shared));
    OSResumeThread(&thread);
    ASSERT_TRUE(WaitUntil([&] { return shared.passes.load() > 0; }));

    // Suspend also returns the earlier count: 0, then 1, which leaves it at 2.
    EXPECT_EQ(OSSuspendThread(&thread), 0);
    EXPECT_EQ(OSSuspendThread(&thread), 1) << "suspensions count up";
    // The worker may finish another pass before it reaches the freeze point, so the count is read
    // only once it has stopped.
    ASSERT_TRUE(WaitUntilWaiting(&thread));
    const int frozenAt = shared.passes.load();
    for (int i = 0; i < 100; ++i) {
        OSYieldThread();
    }
    EXPECT_EQ(shared.passes.load(), frozenAt);

    // This takes the count from 2 to 1, which keeps the worker frozen; the next resume returns 1
    // and lets it go.
    EXPECT_EQ(OSResumeThread(&thread), 2);
    EXPECT_EQ(shared.passes.load(), frozenAt) << "still suspended once";
    EXPECT_EQ(OSResumeThread(&thread), 1);
    EXPECT_TRUE(WaitUntil([&] { return shared.passes.load() > frozenAt; }));
    shared.stop = true;
    EXPECT_TRUE(OSJoinThread(&thread, nullptr));
}

// A frozen thread that is blocked on a queue does not take a message until it is resumed.
TEST_F(OsThreadTest, FrozenWaiterDoesNotCompleteItsWait) {
    OSMessage slots[2];
    OSMessageQueue queue;
    OSInitMessageQueue(&queue, slots, 2);
    ASSERT_TRUE(Create(
        [](void* param) -> void* {
            OSMessage message = nullptr;
            OSReceiveMessage(static_cast<OSMessageQueue*>(param), &message, OS_MESSAGE_BLOCK);
            return message;
        },
        &queue));
    OSResumeThread(&thread);
    ASSERT_TRUE(WaitUntilWaiting(&thread));
    OSSuspendThread(&thread);
    // The queue has two slots and is empty, so this blocking send finds room at once.
    OSSendMessage(&queue, reinterpret_cast<OSMessage>(uintptr_t{7}), OS_MESSAGE_BLOCK);
    // Leaves the worker time to take the message if the freeze did not hold it; a usedCount of 1
    // shows it did not.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(queue.usedCount, 1);
    EXPECT_FALSE(OSIsThreadTerminated(&thread));

    OSResumeThread(&thread);
    void* value = nullptr;
    ASSERT_TRUE(OSJoinThread(&thread, &value));
    EXPECT_EQ(value, reinterpret_cast<void*>(uintptr_t{7}));
    EXPECT_EQ(queue.usedCount, 0);
}

// Cancelling a thread blocked on an empty queue ends it there and frees the mutex it held.
TEST_F(OsThreadTest, CancelEndsTheThreadAtItsWaitAndReleasesItsMutexes) {
    struct Shared {
        OSMutex mutex;
        OSMessageQueue queue;
        OSMessage slot;
        std::atomic<bool> pastWait{false};
    } shared;
    OSInitMutex(&shared.mutex);
    OSInitMessageQueue(&shared.queue, &shared.slot, 1);
    ASSERT_TRUE(Create(
        [](void* param) -> void* {
            auto* s = static_cast<Shared*>(param);
            OSLockMutex(&s->mutex);
            // Nothing is ever sent to this queue, so only the cancel can end the wait.
            OSReceiveMessage(&s->queue, nullptr, OS_MESSAGE_BLOCK);
            s->pastWait = true;
            return nullptr;
        },
        &shared));
    OSResumeThread(&thread);
    ASSERT_TRUE(WaitUntilWaiting(&thread));
    // Shows that the worker owns the mutex, so the later successful try proves that the cancel
    // released it.
    EXPECT_FALSE(OSTryLockMutex(&shared.mutex));

    OSCancelThread(&thread);
    EXPECT_TRUE(OSJoinThread(&thread, nullptr));
    EXPECT_TRUE(OSIsThreadTerminated(&thread));
    EXPECT_FALSE(shared.pastWait.load());
    EXPECT_TRUE(OSTryLockMutex(&shared.mutex));
    OSUnlockMutex(&shared.mutex);
}

// A thread cancelled before it was ever resumed never runs.
TEST_F(OsThreadTest, CancelBeforeStartSkipsTheBody) {
    std::atomic<bool> ran{false};
    ASSERT_TRUE(Create(
        [](void* param) -> void* {
            *static_cast<std::atomic<bool>*>(param) = true;
            return nullptr;
        },
        &ran));
    OSCancelThread(&thread);
    EXPECT_TRUE(OSJoinThread(&thread, nullptr));
    EXPECT_FALSE(ran.load());
}

// Needs no return statement, because OSExitThread does not come back to its caller.
void* ExitFromDeepInside(void*) {
    OSExitThread(reinterpret_cast<void*>(uintptr_t{99}));
}

// OSExitThread ends the thread where it is called and hands its value to the joiner.
TEST_F(OsThreadTest, ExitThreadEndsWithItsValue) {
    ASSERT_TRUE(Create(ExitFromDeepInside, nullptr));
    OSResumeThread(&thread);
    void* value = nullptr;
    ASSERT_TRUE(OSJoinThread(&thread, &value));
    EXPECT_EQ(value, reinterpret_cast<void*>(uintptr_t{99}));
}

// OSSleepTicks under a replaced clock ends exactly when the clock passes the requested time.
TEST_F(OsThreadTest, SleepEndsWhenTheClockPassesItsTime) {
    Testing::ManualClock clock;
    // -1 stands for not yet woken; the manual clock starts at 0, so no wake time can equal it.
    std::atomic<OSTime> wokeAt{-1};
    ASSERT_TRUE(Create(
        [](void* param) -> void* {
            OSSleepTicks(1000);
            *static_cast<std::atomic<OSTime>*>(param) = OSGetTime();
            return nullptr;
        },
        &wokeAt));
    OSResumeThread(&thread);
    // The sleep must have begun before the clock moves, or its end would be counted from a later
    // time and 1000 ticks in all would not reach it.
    ASSERT_TRUE(WaitUntilWaiting(&thread));
    clock.AdvanceTicks(999);
    EXPECT_EQ(wokeAt.load(), -1);
    EXPECT_TRUE(OsTest::IsWaiting(&thread));
    clock.AdvanceTicks(1);
    ASSERT_TRUE(OSJoinThread(&thread, nullptr));
    EXPECT_EQ(wokeAt.load(), 1000);
}

// Cancelling a sleeping thread ends it and disarms the alarm its sleep had set.
TEST_F(OsThreadTest, CancelDuringSleepDisarmsItsAlarm) {
    Testing::ManualClock clock;
    ASSERT_TRUE(Create(
        [](void*) -> void* {
            // The clock is never advanced in this test, so the sleep cannot run out by itself.
            OSSleepTicks(OSSecondsToTicks(60));
            return nullptr;
        },
        nullptr));
    OSResumeThread(&thread);
    ASSERT_TRUE(WaitUntilWaiting(&thread));
    OSTime fire = 0;
    EXPECT_TRUE(Platform::NextAlarmTime(&fire));
    OSCancelThread(&thread);
    EXPECT_TRUE(OSJoinThread(&thread, nullptr));
    EXPECT_FALSE(Platform::NextAlarmTime(&fire));
}

// A thread that suspends itself with interrupts disabled is woken by an alarm that resumes it.
TEST_F(OsThreadTest, SelfSuspendWithInterruptsOffIsResumedByAnAlarm) {
    Testing::ManualClock clock;
    struct Shared {
        OSAlarm alarm;
        OSThread* sleeper;
        std::atomic<bool> awake{false};
    } shared;
    ASSERT_TRUE(Create(
        [](void* param) -> void* {
            auto* s = static_cast<Shared*>(param);
            OSCreateAlarm(&s->alarm);
            // The sleeper and the user data are set before the alarm is armed, since its callback
            // reads both.
            s->sleeper = OSGetCurrentThread();
            OSSetAlarmUserData(&s->alarm, s);
            // Interrupts stay off from arming the alarm to suspending. Otherwise the callback
            // could resume the thread before it had suspended itself, and the suspension that
            // followed would have nothing left to end it.
            const BOOL level = OSDisableInterrupts();
            OSSetAlarm(&s->alarm, 500, [](OSAlarm* alarm, OSContext*) {
                OSResumeThread(static_cast<Shared*>(OSGetAlarmUserData(alarm))->sleeper);
            });
            OSSuspendThread(s->sleeper);
            OSRestoreInterrupts(level);
            s->awake = true;
            return nullptr;
        },
        &shared));
    OSResumeThread(&thread);
    ASSERT_TRUE(WaitUntilWaiting(&thread));
    // At 499 of 500 ticks the alarm is not due; the one tick after it fires the callback that
    // resumes the sleeper.
    clock.AdvanceTicks(499);
    EXPECT_FALSE(shared.awake.load());
    clock.AdvanceTicks(1);
    ASSERT_TRUE(OSJoinThread(&thread, nullptr));
    EXPECT_TRUE(shared.awake.load());
}

}  // namespace
