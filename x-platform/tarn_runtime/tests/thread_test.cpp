#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/os.h"
#include "thread/TarnMutex.h"
#include "thread/ZephThread.h"
#include "thread/thread.h"

namespace {

struct Started {
    std::atomic<int> value{0};
    std::atomic<bool> wasCurrent{false};
    std::atomic<bool> release{false};
    THREAD* self = nullptr;
};

int RecordAndWait(void* arg) {
    auto* started = static_cast<Started*>(arg);
    started->wasCurrent = THREAD_iscurrent(started->self) == 1 && THREAD_iscurrent(THREAD_CURRENT) == 1;
    started->value = 42;
    while (!started->release) {
        THREAD_yield(1);
    }
    return 7;
}

// Runtime priorities are kept as the OS priorities of the table; anything else as 16.
TEST(Thread, PriorityTableAndSetPriority) {
    struct Case {
        int runtime;
        OSPriority os;
    };
    constexpr Case kCases[] = {{-3, 31}, {-2, 25}, {-1, 20}, {0, 16}, {1, 10}, {2, 5}, {3, 0}, {7, 16}, {-4, 16}};
    Started started;
    THREAD thread{};
    started.self = &thread;
    alignas(32) static u8 stack[4096];
    ASSERT_EQ(THREAD_create(&thread, &RecordAndWait, &started, stack, sizeof stack, 1), 1);
    EXPECT_EQ(OSGetThreadPriority(&thread), 10);
    for (const Case& c : kCases) {
        EXPECT_EQ(THREAD_ospriority(c.runtime), c.os) << c.runtime;
        EXPECT_EQ(THREAD_setpriority(&thread, c.runtime), 1);
        EXPECT_EQ(OSGetThreadPriority(&thread), c.os) << c.runtime;
    }
    started.release = true;
    EXPECT_EQ(THREAD_waitexit(&thread, 0), 1);
    EXPECT_EQ(THREAD_testexit(&thread), 1);
    EXPECT_EQ(started.value.load(), 42);
    EXPECT_TRUE(started.wasCurrent.load());
    EXPECT_EQ(THREAD_iscurrent(&thread), 0);
}

int WaitForever(void* arg) {
    SIGNAL_wait(static_cast<SIGNAL*>(arg));
    return 0;
}

// A destroyed thread ends at its next wait.
TEST(Thread, DestroyEndsAWaitingThread) {
    SIGNAL never;
    SIGNAL_create(&never);
    THREAD thread{};
    alignas(32) static u8 stack[4096];
    ASSERT_EQ(THREAD_create(&thread, &WaitForever, &never, stack, sizeof stack, 0), 1);
    EXPECT_EQ(THREAD_testexit(&thread), 0);
    THREAD_destroy(&thread);
    EXPECT_EQ(THREAD_waitexit(&thread, 0), 1);
    THREAD_destroy(&thread);
}

// A null THREAD names the main thread recorded by THREAD_init.
TEST(Thread, NullNamesTheMainThread) {
    THREAD_init();
    EXPECT_EQ(g_thMain, OSGetCurrentThread());
    EXPECT_EQ(THREAD_iscurrent(nullptr), 1);
    std::atomic<int> onOther{-1};
    std::thread other([&] { onOther = THREAD_iscurrent(nullptr); });
    other.join();
    EXPECT_EQ(onOther.load(), 0);
}

// Setting a signal twice leaves one wake-up: the second wait blocks until the next set.
TEST(Signal, SetTwiceWakesOnce) {
    SIGNAL signal;
    ASSERT_EQ(SIGNAL_create(&signal), 1);
    SIGNAL_set(&signal);
    SIGNAL_set(&signal);
    SIGNAL_wait(&signal);
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        SIGNAL_wait(&signal);
        woke = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(woke.load());
    SIGNAL_set(&signal);
    waiter.join();
    EXPECT_TRUE(woke.load());
    SIGNAL_destroy(&signal);
    const auto* words = reinterpret_cast<const u32*>(&signal);
    EXPECT_EQ(words[0], 0xDEADBEEFu);
}

// A sleep of n milliseconds lasts at least n milliseconds of the time base.
TEST(Thread, YieldSleepsForTheTime) {
    const OSTime before = OSGetTime();
    THREAD_yield(20);
    EXPECT_GE(OSGetTime() - before, OSMillisecondsToTicks(20));
    THREAD_yield(0);
    THREAD_yield64(0);
}

// The maker's mutex counts recursive locks and gives -2 when another thread holds it.
TEST(ZephMutex, LockCountsAndLimits) {
    Zeph::Thread::Mutex mutex;
    EXPECT_EQ(mutex.Lock(), 1);
    EXPECT_EQ(mutex.Lock(0), 2);
    EXPECT_EQ(mutex.GetLockCount(), 2);
    std::atomic<int> tryResult{0};
    std::atomic<int> timedResult{0};
    std::atomic<u32> waited{0};
    std::thread other([&] {
        const OSTime before = OSGetTime();
        tryResult = mutex.Lock(0);
        EXPECT_LT(OSGetTime() - before, OSMillisecondsToTicks(50));
        const u32 start = Zeph::Thread::GetThreadTime();
        timedResult = mutex.Lock(start + 20);
        waited = Zeph::Thread::GetThreadTime() - start;
    });
    other.join();
    EXPECT_EQ(tryResult.load(), Zeph::Thread::Mutex::kLockFailed);
    EXPECT_EQ(timedResult.load(), Zeph::Thread::Mutex::kLockFailed);
    EXPECT_GE(waited.load(), 20u);
    EXPECT_EQ(mutex.Unlock(), 1);
    EXPECT_EQ(mutex.Unlock(), 0);

    // Free again: a timed lock from another thread gets it.
    std::thread taker([&] {
        timedResult = mutex.Lock(Zeph::Thread::GetThreadTime() + 1000);
        mutex.Unlock();
    });
    taker.join();
    EXPECT_EQ(timedResult.load(), 1);

    Zeph::Thread::Mutex later(nullptr, false);
    EXPECT_EQ(later.Init(nullptr), 0);
    const Zeph::Thread::MutexParameters parameters;
    EXPECT_EQ(later.Init(&parameters), 1);
    EXPECT_EQ(later.Lock(0), 1);
    EXPECT_EQ(later.Unlock(), 0);
}

// The fast lock's semaphore starts at 0: a wait returns only after a signal.
TEST(ZephFutex, SemaphoreWaitsForSignal) {
    Zeph::Thread::Futex futex;
    futex.CreateFSemaphore();
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        futex.WaitFSemaphore();
        passed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(passed.load());
    futex.SignalFSemaphore();
    waiter.join();
    EXPECT_TRUE(passed.load());
    futex.DestroyFSemaphore();
}

// The runtime mutex may be locked again by its holder and excludes other threads meanwhile.
TEST(TarnMutex, RecursiveForItsHolder) {
    TarnSystem::Mutex mutex;
    mutex.Create();
    mutex.Lock();
    mutex.Lock();
    std::atomic<bool> got{false};
    std::thread other([&] {
        mutex.Lock();
        got = true;
        mutex.Unlock();
    });
    mutex.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(got.load());
    mutex.Unlock();
    other.join();
    EXPECT_TRUE(got.load());
    mutex.Destroy();
}

}  // namespace
