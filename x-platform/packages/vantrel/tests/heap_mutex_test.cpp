#include <gtest/gtest.h>

#include <sys/single_threaded.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "vantrel/GeneralAllocator.h"

namespace {

using Zeph::Allocator::HeapMutex;

// Exit codes of the child process below.
enum : int { kHandedOver = 0, kOtherTookIt = 2, kNotHandedOver = 3, kStartedThreaded = 4 };

int HandOverFromTheOnlyThread() {
    // Taken while the process had one thread, so without a locked instruction; the thread started
    // while it is held must still wait for the last release and then get it.
    const bool onlyThread = __libc_single_threaded != 0;
    HeapMutex mutex;
    mutex.Lock();
    mutex.Lock();
    std::atomic<int> stage{0};
    std::thread other([&] {
        mutex.Lock();
        stage.store(mutex.HeldByCaller());
        mutex.Unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    mutex.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (stage.load() != 0) {
        return kOtherTookIt;
    }
    mutex.Unlock();
    other.join();
    if (stage.load() != 1) {
        return kNotHandedOver;
    }
    mutex.Lock();
    mutex.Unlock();
    return onlyThread ? kHandedOver : kStartedThreaded;
}

// A mutex held (recursively) by the only thread of a fresh process is handed over to a thread
// started meanwhile only at its last release. Runs in a process of its own, which starts with one
// thread.
TEST(HeapMutex, HeldWhileTheOnlyThreadIsHandedOverToALaterThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(HandOverFromTheOnlyThread()), ::testing::ExitedWithCode(kHandedOver), "");
}

// Many threads taking the mutex recursively never hold it at the same time.
TEST(HeapMutex, ExcludesOtherThreads) {
    HeapMutex mutex;
    int inside = 0;
    int clashes = 0;
    long total = 0;
    std::atomic<bool> go{false};
    std::thread threads[4];
    for (std::thread& thread : threads) {
        thread = std::thread([&] {
            while (!go.load()) {
            }
            for (int i = 0; i < 20000; ++i) {
                mutex.Lock();
                mutex.Lock();
                if (++inside != 1) {
                    ++clashes;
                }
                ++total;
                --inside;
                mutex.Unlock();
                mutex.Unlock();
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(clashes, 0);
    EXPECT_EQ(total, 4 * 20000);
    EXPECT_EQ(mutex.HeldByCaller(), 0);
}

// Takes the mutex as often as makes it biased to the calling thread.
void TakeUntilBiased(HeapMutex& mutex) {
    for (u32 i = 0; i < HeapMutex::kFirstBiasRun + 1; ++i) {
        mutex.Lock();
        mutex.Unlock();
    }
}

// A thread that took the mutex many times in a row gets it biased; another thread wanting it waits
// while the owner is inside (who may take it again meanwhile), gets it at the owner's release, and the
// owner then takes it like anyone.
TEST(HeapMutex, ABiasedMutexIsHandedOverAtTheOwnersRelease) {
    HeapMutex mutex;
    TakeUntilBiased(mutex);
    if (!mutex.BiasedToCaller()) GTEST_SKIP() << "this kernel offers no expedited membarrier";
    mutex.Lock();
    mutex.Lock();
    std::atomic<int> held{-1};
    std::thread other([&] {
        mutex.Lock();
        held.store(mutex.HeldByCaller());
        mutex.Unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(held.load(), -1);
    // The other thread is revoking the bias and waits for us: taking it again must not wait for it.
    mutex.Lock();
    EXPECT_EQ(mutex.HeldByCaller(), 3);
    mutex.Unlock();
    mutex.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(held.load(), -1) << "the owner still holds it once";
    mutex.Unlock();
    other.join();
    EXPECT_EQ(held.load(), 1);
    EXPECT_FALSE(mutex.BiasedToCaller());
    mutex.Lock();
    EXPECT_EQ(mutex.HeldByCaller(), 1);
    mutex.Unlock();
}

// Threads that each take the mutex for long runs in turn (so it is biased, revoked and biased again)
// and threads that take it at once never hold it together.
TEST(HeapMutex, BiasAndRevocationKeepThreadsApart) {
    HeapMutex mutex;
    int inside = 0;
    int clashes = 0;
    long total = 0;
    std::atomic<int> turn{0};
    constexpr int kThreads = 3;
    constexpr int kTurns = 12;
    constexpr int kRun = 3000;
    std::thread threads[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        threads[t] = std::thread([&, t] {
            for (int round = t; round < kTurns; round += kThreads) {
                while (turn.load() < round) std::this_thread::yield();
                for (int i = 0; i < kRun; ++i) {
                    mutex.Lock();
                    if (++inside != 1) ++clashes;
                    ++total;
                    --inside;
                    mutex.Unlock();
                    if (i == kRun / 2) turn.store(round + 1);  // the next thread starts while this one goes on
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(clashes, 0);
    EXPECT_EQ(total, long{kTurns} * kRun);
    EXPECT_EQ(mutex.HeldByCaller(), 0);
}

}  // namespace
