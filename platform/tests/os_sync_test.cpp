#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "os_test_wait.h"
#include "platform/os.h"
#include "testing/report_capture.h"

using OsTest::WaitUntil;
using OsTest::WaitUntilWaiting;

namespace {

class OsSyncTest : public ::testing::Test {
protected:
    void TearDown() override { Platform::ResetOSState(); }

    bool Start(OSThreadFunc func, void* param) {
        if (!OSCreateThread(&thread, func, param, nullptr, 0, 16, 0)) {
            return false;
        }
        OSResumeThread(&thread);
        return true;
    }

    OSThread thread{};
};

// The owner locks again without blocking; the mutex is free only after as many unlocks.
TEST_F(OsSyncTest, MutexIsRecursiveForItsOwner) {
    struct Shared {
        OSMutex mutex;
        std::atomic<bool> locked{false};
    } shared;
    OSInitMutex(&shared.mutex);
    OSLockMutex(&shared.mutex);
    OSLockMutex(&shared.mutex);
    EXPECT_TRUE(OSTryLockMutex(&shared.mutex));
    EXPECT_EQ(shared.mutex.count, 3);
    EXPECT_EQ(shared.mutex.thread, OSGetCurrentThread());

    ASSERT_TRUE(Start(
        [](void* param) -> void* {
            auto* s = static_cast<Shared*>(param);
            if (OSTryLockMutex(&s->mutex)) {
                return nullptr;  // must not happen while the main thread owns it
            }
            OSLockMutex(&s->mutex);
            s->locked = true;
            OSUnlockMutex(&s->mutex);
            return nullptr;
        },
        &shared));
    ASSERT_TRUE(WaitUntilWaiting(&thread));
    OSUnlockMutex(&shared.mutex);
    OSUnlockMutex(&shared.mutex);
    EXPECT_TRUE(OsTest::IsWaiting(&thread)) << "one lock is still held";
    OSUnlockMutex(&shared.mutex);
    ASSERT_TRUE(OSJoinThread(&thread, nullptr));
    EXPECT_TRUE(shared.locked.load());
    EXPECT_EQ(shared.mutex.thread, nullptr);
    EXPECT_EQ(shared.mutex.count, 0);
}

// Unlocking a mutex the caller does not own changes nothing and is reported.
TEST_F(OsSyncTest, UnlockByAnotherThreadIsRefused) {
    OSMutex mutex;
    OSInitMutex(&mutex);
    OSLockMutex(&mutex);
    Testing::ReportCapture report;
    std::thread([&] { OSUnlockMutex(&mutex); }).join();
    EXPECT_TRUE(report.Contains("does not own"));
    EXPECT_EQ(mutex.thread, OSGetCurrentThread());
    EXPECT_EQ(mutex.count, 1);
    OSUnlockMutex(&mutex);
}

// A condition wait gives the mutex up entirely and takes it back with the same depth.
TEST_F(OsSyncTest, CondWaitRestoresTheLockDepth) {
    struct Shared {
        OSMutex mutex;
        OSCond cond;
        bool ready = false;
        s32 depthAfterWait = 0;
    } shared;
    OSInitMutex(&shared.mutex);
    OSInitCond(&shared.cond);
    ASSERT_TRUE(Start(
        [](void* param) -> void* {
            auto* s = static_cast<Shared*>(param);
            OSLockMutex(&s->mutex);
            OSLockMutex(&s->mutex);
            while (!s->ready) {
                OSWaitCond(&s->cond, &s->mutex);
            }
            s->depthAfterWait = s->mutex.count;
            OSUnlockMutex(&s->mutex);
            OSUnlockMutex(&s->mutex);
            return nullptr;
        },
        &shared));
    ASSERT_TRUE(WaitUntilWaiting(&thread));
    OSLockMutex(&shared.mutex);  // free while the worker waits
    shared.ready = true;
    OSSignalCond(&shared.cond);
    OSUnlockMutex(&shared.mutex);
    ASSERT_TRUE(OSJoinThread(&thread, nullptr));
    EXPECT_EQ(shared.depthAfterWait, 2);
}

// Semaphore calls return the count before the call; a try never goes below zero.
TEST_F(OsSyncTest, SemaphoreCounts) {
    OSSemaphore sem;
    OSInitSemaphore(&sem, 2);
    EXPECT_EQ(OSWaitSemaphore(&sem), 2);
    EXPECT_EQ(OSTryWaitSemaphore(&sem), 1);
    EXPECT_EQ(OSTryWaitSemaphore(&sem), 0);
    EXPECT_EQ(OSGetSemaphoreCount(&sem), 0);
    EXPECT_EQ(OSSignalSemaphore(&sem), 0);
    EXPECT_EQ(OSSignalSemaphore(&sem), 1);
    EXPECT_EQ(OSGetSemaphoreCount(&sem), 2);
}

// A thread waiting on an empty semaphore runs on when it is signalled, taking the count back to zero.
TEST_F(OsSyncTest, SemaphoreWaiterWakesOnSignal) {
    OSSemaphore sem;
    OSInitSemaphore(&sem, 0);
    ASSERT_TRUE(Start(
        [](void* param) -> void* {
            return reinterpret_cast<void*>(static_cast<intptr_t>(OSWaitSemaphore(static_cast<OSSemaphore*>(param))));
        },
        &sem));
    ASSERT_TRUE(WaitUntilWaiting(&thread));
    OSSignalSemaphore(&sem);
    void* before = nullptr;
    ASSERT_TRUE(OSJoinThread(&thread, &before));
    EXPECT_EQ(before, reinterpret_cast<void*>(intptr_t{1}));
    EXPECT_EQ(OSGetSemaphoreCount(&sem), 0);
}

// OSWakeupThread wakes every thread sleeping on the queue, and only those.
TEST_F(OsSyncTest, WakeupReleasesEverySleeper) {
    OSThreadQueue queue;
    OSThreadQueue other;
    OSInitThreadQueue(&queue);
    OSInitThreadQueue(&other);
    const OSThreadFunc sleeper = [](void* param) -> void* {
        OSSleepThread(static_cast<OSThreadQueue*>(param));
        return nullptr;
    };
    OSThread second{};
    ASSERT_TRUE(Start(sleeper, &queue));
    ASSERT_TRUE(OSCreateThread(&second, sleeper, &queue, nullptr, 0, 16, 0));
    OSResumeThread(&second);
    ASSERT_TRUE(WaitUntilWaiting(&thread));
    ASSERT_TRUE(WaitUntilWaiting(&second));
    OSWakeupThread(&other);
    EXPECT_TRUE(OsTest::IsWaiting(&thread));
    OSWakeupThread(&queue);
    EXPECT_TRUE(OSJoinThread(&thread, nullptr));
    EXPECT_TRUE(OSJoinThread(&second, nullptr));
}

// Disabling nests: only the outermost restore enables again, and each call returns the previous level.
TEST_F(OsSyncTest, InterruptLevelsNest) {
    const BOOL outer = OSDisableInterrupts();
    EXPECT_TRUE(outer);
    const BOOL inner = OSDisableInterrupts();
    EXPECT_FALSE(inner);
    EXPECT_FALSE(OSRestoreInterrupts(inner));
    EXPECT_FALSE(OSDisableInterrupts()) << "still disabled after the inner restore";
    EXPECT_FALSE(OSRestoreInterrupts(outer));
    EXPECT_TRUE(OSDisableInterrupts()) << "enabled again after the outer restore";
    EXPECT_FALSE(OSEnableInterrupts());
    EXPECT_TRUE(OSEnableInterrupts());
}

// While one thread has interrupts disabled, another thread that disables them waits.
TEST_F(OsSyncTest, DisabledInterruptsExcludeOtherThreads) {
    std::atomic<bool> entered{false};
    const BOOL level = OSDisableInterrupts();
    std::thread other([&] {
        const BOOL otherLevel = OSDisableInterrupts();
        entered = true;
        OSRestoreInterrupts(otherLevel);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    OSRestoreInterrupts(level);
    other.join();
    EXPECT_TRUE(entered.load());
}

// A thread that blocks in an OS wait with interrupts disabled lets others disable them meanwhile,
// and has them disabled again when the wait returns.
TEST_F(OsSyncTest, BlockedThreadGivesUpInterrupts) {
    struct Shared {
        OSSemaphore sem;
        BOOL levelAfterWait = TRUE;
    } shared;
    OSInitSemaphore(&shared.sem, 0);
    ASSERT_TRUE(Start(
        [](void* param) -> void* {
            auto* s = static_cast<Shared*>(param);
            const BOOL level = OSDisableInterrupts();
            OSWaitSemaphore(&s->sem);
            s->levelAfterWait = OSDisableInterrupts();
            OSRestoreInterrupts(level);
            return nullptr;
        },
        &shared));
    ASSERT_TRUE(WaitUntilWaiting(&thread));
    const BOOL level = OSDisableInterrupts();
    EXPECT_TRUE(level);
    OSSignalSemaphore(&shared.sem);
    OSRestoreInterrupts(level);
    ASSERT_TRUE(OSJoinThread(&thread, nullptr));
    EXPECT_FALSE(shared.levelAfterWait);
}

}  // namespace
