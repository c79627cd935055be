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

}  // namespace
