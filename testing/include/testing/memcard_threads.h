#pragma once
// Threads and mutexes for the memory-card library's system interface, for tests that link the library:
//  - ManualMemcardThread runs the task thread in lock step with the test: each Step() lets the body
//    run exactly one pass (up to its sleep), so every flow is deterministic.
//  - HostMemcardThread is a plain host thread that really sleeps between passes.
//  - SharedMemcardMutex hands out itself: one recursive mutex for every instance, as the library needs.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cmn/Interface.h"

namespace Testing {

class SharedMemcardMutex final : public Vellic::IMutex {
public:
    Vellic::IMutex* CreateInstance() override {
        ++mInstances;
        ++mRefs;
        return this;
    }
    s32 AddRef() override { return ++mRefs; }
    s32 Release() override { return --mRefs; }
    void Lock() override { mMutex.lock(); }
    void Unlock() override { mMutex.unlock(); }

    s32 mInstances = 0;
    s32 mRefs = 0;

private:
    std::recursive_mutex mMutex;
};

class ManualMemcardThread final : public Vellic::IThread {
public:
    ~ManualMemcardThread() override { WaitForEnd(0); }
    Vellic::IThread* CreateInstance() override {
        ++mRefs;
        return this;
    }
    s32 AddRef() override { return ++mRefs; }
    s32 Release() override { return --mRefs; }
    void SetStackSize(u32 bytes) override { mStackSize = bytes; }
    void SetPriority(s32 priority) override { mPriority = priority; }
    bool Begin(Entry entry, void* arg) override {
        if (mRefuseBegin) return false;
        if (mThread.joinable()) mThread.join();
        mStarted = true;
        mFree = false;
        mEnded = false;
        mTokens = 0;
        mThread = std::thread([this, entry, arg] {
            Wait();
            entry(arg);
            std::lock_guard<std::mutex> lock(mLock);
            mEnded = true;
            mChanged.notify_all();
        });
        return true;
    }
    void Sleep(u32 milliseconds) override {
        std::unique_lock<std::mutex> lock(mLock);
        mLastSleep = milliseconds;
        ++mPasses;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mTokens > 0 || mFree; });
        if (!mFree) --mTokens;
    }
    void WaitForEnd(s32) override {
        if (!mStarted) return;
        {
            std::lock_guard<std::mutex> lock(mLock);
            mFree = true;
            mChanged.notify_all();
        }
        if (mThread.joinable()) mThread.join();
    }

    // Lets the body run `passes` passes and returns when they are done (or the body has ended).
    void Step(int passes = 1) {
        for (int i = 0; i < passes && mStarted; ++i) {
            std::unique_lock<std::mutex> lock(mLock);
            if (mEnded || mFree) return;
            const u64 target = mPasses + 1;
            ++mTokens;
            mChanged.notify_all();
            mChanged.wait(lock, [&] { return mPasses >= target || mEnded; });
        }
    }
    u64 Passes() {
        std::lock_guard<std::mutex> lock(mLock);
        return mPasses;
    }

    bool mRefuseBegin = false;
    s32 mRefs = 0;
    u32 mStackSize = 0;
    s32 mPriority = 0;
    u32 mLastSleep = 0;

private:
    void Wait() {
        std::unique_lock<std::mutex> lock(mLock);
        mChanged.wait(lock, [this] { return mTokens > 0 || mFree; });
        if (!mFree) --mTokens;
    }
    std::thread mThread;
    std::mutex mLock;
    std::condition_variable mChanged;
    u64 mTokens = 0;
    u64 mPasses = 0;
    bool mFree = false;
    bool mEnded = false;
    bool mStarted = false;
};

class HostMemcardThread final : public Vellic::IThread {
public:
    ~HostMemcardThread() override { WaitForEnd(0); }
    Vellic::IThread* CreateInstance() override {
        ++mRefs;
        return this;
    }
    s32 AddRef() override { return ++mRefs; }
    s32 Release() override { return --mRefs; }
    void SetStackSize(u32) override {}
    void SetPriority(s32) override {}
    bool Begin(Entry entry, void* arg) override {
        mThread = std::thread(entry, arg);
        return true;
    }
    void Sleep(u32 milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
    void WaitForEnd(s32) override {
        if (mThread.joinable()) mThread.join();
    }
    s32 mRefs = 0;

private:
    std::thread mThread;
};

}  // namespace Testing
