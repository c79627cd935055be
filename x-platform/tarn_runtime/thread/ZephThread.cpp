/*
 * Builds thread identity, sleeps, a millisecond clock, a timed mutex and a semaphore on OS calls.
 * A timed Lock polls: it tries the mutex, compares GetThreadTime with the deadline and pauses
 * through ThreadSleep. Lock and Unlock take their results from the OS mutex's own count, read
 * while it is held.
 */
#include "thread/ZephThread.h"

namespace Zeph::Thread {

namespace {

constexpr s64 kTicksPerMillisecond = OS_TIMER_CLOCK / 1000;

// The thread clock starts at the first reading, so its 32 bits last 49 days of running.
OSTime StartTime() {
    static const OSTime start = OSGetTime();
    return start;
}

}  // namespace

ThreadId GetThreadId() {
    return OSGetCurrentThread();
}

void ThreadSleep(const unsigned& ms) {
    if (ms == 0) {
        OSYieldThread();
        return;
    }
    OSSleepTicks(static_cast<OSTime>(ms) * kTicksPerMillisecond);
}

u32 GetThreadTime() {
    return static_cast<u32>((OSGetTime() - StartTime()) / kTicksPerMillisecond);
}

Mutex::Mutex(const MutexParameters* parameters, bool initialise) {
    if (parameters != nullptr || initialise) {
        OSInitMutex(&mMutex);
    }
}

int Mutex::Init(const MutexParameters* parameters) {
    if (parameters == nullptr) {
        return 0;
    }
    OSInitMutex(&mMutex);
    return 1;
}

int Mutex::Lock(const unsigned& timeout) {
    if (timeout == kWaitForever) {
        OSLockMutex(&mMutex);
        return mMutex.count;
    }
    if (timeout == 0) {
        return OSTryLockMutex(&mMutex) ? mMutex.count : kLockFailed;
    }
    // The deadline is absolute: timeout 50 at clock 30 retries for about 20 ms, while at clock 60
    // it tries once and fails. Trying before checking means a free mutex is taken even past the
    // deadline.
    for (;;) {
        if (OSTryLockMutex(&mMutex)) {
            return mMutex.count;
        }
        if (GetThreadTime() >= timeout) {
            return kLockFailed;
        }
        ThreadSleep(1);
    }
}

int Mutex::Unlock() {
    // Read while still held: afterwards the count belongs to the next owner.
    const int count = mMutex.count;
    OSUnlockMutex(&mMutex);
    return count - 1;
}

int Mutex::GetLockCount() const {
    // Callers need not hold the mutex, so the result is only a snapshot.
    return __atomic_load_n(&mMutex.count, __ATOMIC_RELAXED);
}

void Futex::CreateFSemaphore() {
    OSInitSemaphore(&mSemaphore, 0);
}

void Futex::SignalFSemaphore() {
    OSSignalSemaphore(&mSemaphore);
}

void Futex::WaitFSemaphore() {
    OSWaitSemaphore(&mSemaphore);
}

void Futex::DestroyFSemaphore() {}

}  // namespace Zeph::Thread
