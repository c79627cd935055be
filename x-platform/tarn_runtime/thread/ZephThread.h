#pragma once
// The maker's thread library: thread identity, sleeps, the thread clock, a mutex with a time limit
// and the semaphore half of the fast lock.
#include "platform/os.h"
#include "platform/types.h"

namespace Zeph::Thread {

using ThreadId = OSThread*;

// The calling thread.
ThreadId GetThreadId();
// 0 gives the processor up; otherwise sleeps that many milliseconds.
void ThreadSleep(const unsigned& ms);
// Milliseconds since start-up (low 32 bits).
u32 GetThreadTime();

struct MutexParameters {
    const char* name = nullptr;
};

// A recursive OS mutex.
class Mutex {
public:
    static constexpr unsigned kWaitForever = 0xFFFFFFFFu;
    static constexpr int kLockFailed = -2;

    // With parameters, or with none and `initialise` true, the mutex is ready; otherwise Init first.
    explicit Mutex(const MutexParameters* parameters = nullptr, bool initialise = true);
    ~Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // 1 when parameters are given (the mutex is then ready), else 0.
    int Init(const MutexParameters* parameters);
    // timeout: kWaitForever waits, 0 tries once, anything else is an absolute GetThreadTime in ms
    // until which it retries every millisecond. Returns the lock count after locking, or -2.
    int Lock(const unsigned& timeout = kWaitForever);
    // Returns the lock count minus 1.
    int Unlock();
    int GetLockCount() const;

private:
    OSMutex mMutex{};
};

// The fast lock's semaphore; its lock half belongs to the lock's own users.
class Futex {
public:
    Futex() = default;
    Futex(const Futex&) = delete;
    Futex& operator=(const Futex&) = delete;

    void CreateFSemaphore();
    void SignalFSemaphore();
    void WaitFSemaphore();
    void DestroyFSemaphore();

private:
    OSSemaphore mSemaphore{};
};

template <typename T>
class AtomicInt {
public:
    // Leaves the value as the storage holds it.
    AtomicInt() {}  // NOLINT: deliberately not zeroing

    T mValue;
};

}  // namespace Zeph::Thread
