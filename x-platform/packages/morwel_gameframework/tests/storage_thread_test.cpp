// The memory-card thread and mutex of the storage module: the shared mutex and reference counts, the
// runtime priorities of a running thread, a thread the runtime cannot create, and waiting for the end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "framework/core/MemoryHandler/NewOperators.h"
#include "modules/Storage/MemcardThread.h"
#include "Common/PlatformTraceCapture.h"

namespace {

using Morwel::MEMCARD::Mutex;
using Morwel::MEMCARD::Thread;

class StorageThread : public ::testing::Test {
protected:
    void TearDown() override { Morwel::MEMCARD::pCreateInstanceMutex = nullptr; }
};

// Every mutex object, shared or not, answers the shared one with a reference for the caller, so the
// library's release of each instance it took leaves the shared mutex alive; the last release frees it
// (and forgets it as the shared one).
TEST_F(StorageThread, MutexInstancesAreTheSharedOneAndReleasesCountDown) {
    auto* own = new ("test") Mutex();
    auto* shared = new ("test") Mutex();
    Morwel::MEMCARD::pCreateInstanceMutex = shared;
    EXPECT_EQ(own->CreateInstance(), shared);
    EXPECT_EQ(shared->CreateInstance(), shared);
    EXPECT_EQ(shared->mRefcount, 3);
    EXPECT_EQ(own->mRefcount, 1);
    EXPECT_EQ(shared->Release(), 2);
    EXPECT_EQ(shared->Release(), 1);
    EXPECT_EQ(Morwel::MEMCARD::pCreateInstanceMutex, shared);

    // The shared mutex is recursive and excludes another thread while held.
    shared->Lock();
    shared->Lock();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        shared->Lock();
        entered = true;
        shared->Unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered.load());
    shared->Unlock();
    shared->Unlock();
    other.join();
    EXPECT_TRUE(entered.load());

    EXPECT_EQ(shared->AddRef(), 2);
    EXPECT_EQ(shared->Release(), 1);
    EXPECT_EQ(shared->Release(), 0);
    EXPECT_EQ(Morwel::MEMCARD::pCreateInstanceMutex, nullptr);
    EXPECT_EQ(own->Release(), 0);
}

// A new thread object starts with one reference, a 4,096-byte stack request, runtime priority 0 and
// no thread; the object asked stays as it was.
TEST_F(StorageThread, CreateInstanceMakesAFreshUnstartedObject) {
    auto* factory = new ("test") Thread();
    factory->SetStackSize(100);
    auto* made = static_cast<Thread*>(factory->CreateInstance());
    ASSERT_NE(made, factory);
    EXPECT_EQ(made->mRefcount, 1);
    EXPECT_EQ(made->mStackSize, 4096u);
    EXPECT_EQ(made->mPriority, 0);
    EXPECT_FALSE(made->mActive.load());
    EXPECT_EQ(made->mStackBuffer, nullptr);
    EXPECT_EQ(made->AddRef(), 2);
    EXPECT_EQ(made->Release(), 1);
    EXPECT_EQ(made->Release(), 0);
    EXPECT_EQ(factory->mStackSize, 100u);
    EXPECT_EQ(factory->Release(), 0);
}

std::atomic<bool> gRelease{false};
std::atomic<int> gRuns{0};

void HoldUntilReleased(void* arg) {
    ++*static_cast<std::atomic<int>*>(arg);
    while (!gRelease.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A running thread takes the runtime's priority map: 0 is console priority 16, -2 is 25 and any value
// outside -3..3 is 16; the value is kept as given.
TEST_F(StorageThread, PrioritiesOfARunningThread) {
    gRelease = false;
    std::atomic<int> runs{0};
    Thread thread;
    ASSERT_TRUE(thread.Begin(&HoldUntilReleased, &runs));
    EXPECT_TRUE(thread.mActive.load());
    EXPECT_EQ(OSGetThreadPriority(&thread.mThreadData), 16);
    struct Case {
        s32 runtime;
        OSPriority console;
    };
    for (const Case& c : {Case{-2, 25}, Case{7, 16}, Case{-3, 31}, Case{3, 0}, Case{-4, 16}}) {
        thread.SetPriority(c.runtime);
        EXPECT_EQ(thread.mPriority, c.runtime);
        EXPECT_EQ(OSGetThreadPriority(&thread.mThreadData), c.console) << c.runtime;
    }
    gRelease = true;
    thread.WaitForEnd(5);
    EXPECT_FALSE(thread.mActive.load());
    EXPECT_EQ(runs.load(), 1);
}

void SlowBody(void* arg) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    static_cast<std::atomic<bool>*>(arg)->store(true);
}

// WaitForEnd returns only once the body has returned, whatever its argument; the object can begin
// again afterwards.
TEST_F(StorageThread, WaitForEndWaitsForTheBody) {
    Thread thread;
    for (s32 argument : {0, 5}) {
        std::atomic<bool> done{false};
        ASSERT_TRUE(thread.Begin(&SlowBody, &done));
        thread.WaitForEnd(argument);
        EXPECT_TRUE(done.load()) << argument;
        EXPECT_FALSE(thread.mActive.load());
    }
}

// A thread the runtime cannot create is reported to the caller and leaves the object inactive, so
// waiting for it and destroying it return at once.
TEST_F(StorageThread, AThreadThatCannotStartIsReported) {
    Morwel::PlatformTraceCapture trace;
    auto* thread = new ("test") Thread();
    thread->SetStackSize(0x80000000u);  // more than the runtime takes
    std::atomic<int> runs{0};
    EXPECT_FALSE(thread->Begin(&HoldUntilReleased, &runs));
    EXPECT_FALSE(thread->mActive.load());
    EXPECT_TRUE(trace.Contains("the memory-card thread cannot be created")) << trace.Text();
    const auto start = std::chrono::steady_clock::now();
    thread->WaitForEnd(0);
    EXPECT_EQ(thread->Release(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(runs.load(), 0);
}

}  // namespace
