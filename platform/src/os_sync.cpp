/*
 * Thread queues, recursive mutexes, condition variables and semaphores, with their waits and
 * wake-ups run under K().lock. A blocking call hands WaitLocked the address of its object and a
 * condition to wait for; calls that release, wake or signal pass the same address to WakeLocked. A
 * condition variable is just a thread queue, and waiting on it gives up the mutex first and takes
 * it back afterwards.
 */
#include <algorithm>

#include "os_internal.h"
#include "platform/os_report.h"

using namespace Platform::OsDetail;

namespace {

void TakeMutexLocked(HostThread& self, OSMutex* mutex, s32 count) {
    mutex->thread = self.record;
    mutex->count = count;
    // heldMutexes mirrors ownership, so it must change together with thread and count; a recursive
    // lock adds no second entry.
    self.heldMutexes.push_back(mutex);
}

void GiveMutexLocked(HostThread& self, OSMutex* mutex) {
    mutex->thread = nullptr;
    mutex->count = 0;
    std::erase(self.heldMutexes, mutex);
    WakeLocked(mutex);
}

void SleepOnQueueLocked(Lock& lk, HostThread& self, OSThreadQueue* queue) {
    // Sleepers wait for the counter to move, so a wake-up with nobody asleep is not remembered: a
    // thread that read 7 is released at 8, while one that arrives at 8 waits for the next.
    const u32 wakeups = queue->wakeups;
    if (!WaitLocked(lk, self, queue, "a thread queue", true, [&] { return queue->wakeups != wakeups; })) {
        ExitCancelledLocked(lk, self);
    }
}

}  // namespace

// [SECTION] Thread queues

extern "C" void OSInitThreadQueue(OSThreadQueue* queue) { queue->wakeups = 0; }

extern "C" void OSSleepThread(OSThreadQueue* queue) {
    Lock lk(K().lock);
    SleepOnQueueLocked(lk, SelfLocked(), queue);
}

extern "C" void OSWakeupThread(OSThreadQueue* queue) {
    Lock lk(K().lock);
    ++queue->wakeups;
    WakeLocked(queue);
}

// [SECTION] Mutexes

extern "C" void OSInitMutex(OSMutex* mutex) {
    Lock lk(K().lock);
    mutex->thread = nullptr;
    mutex->count = 0;
}

extern "C" void OSLockMutex(OSMutex* mutex) {
    Lock lk(K().lock);
    HostThread& self = SelfLocked();
    if (mutex->thread == self.record) {
        ++mutex->count;
        return;
    }
    // Not a freeze point: a thread frozen while it waits for a lock would hold up its other locks' users.
    WaitLocked(lk, self, mutex, "a mutex", false, [&] { return mutex->thread == nullptr; });
    TakeMutexLocked(self, mutex, 1);
}

extern "C" void OSUnlockMutex(OSMutex* mutex) {
    Lock lk(K().lock);
    HostThread& self = SelfLocked();
    if (mutex->thread != self.record || mutex->count <= 0) {
        // OSReport may run an installed sink, so K().lock is let go first.
        lk.unlock();
        OSReport("OSUnlockMutex: the calling thread does not own the mutex\n");
        return;
    }
    if (--mutex->count == 0) {
        GiveMutexLocked(self, mutex);
    }
}

extern "C" BOOL OSTryLockMutex(OSMutex* mutex) {
    Lock lk(K().lock);
    HostThread& self = SelfLocked();
    if (mutex->thread == self.record) {
        ++mutex->count;
        return TRUE;
    }
    if (mutex->thread != nullptr) {
        return FALSE;
    }
    TakeMutexLocked(self, mutex, 1);
    return TRUE;
}

s32 Platform::MutexLevelsHeld(const OSMutex* mutex) {
    Lock lk(K().lock);
    return mutex->thread == SelfLocked().record ? mutex->count : 0;
}

// [SECTION] Condition variables

extern "C" void OSInitCond(OSCond* cond) { OSInitThreadQueue(&cond->queue); }

extern "C" void OSWaitCond(OSCond* cond, OSMutex* mutex) {
    Lock lk(K().lock);
    HostThread& self = SelfLocked();
    if (mutex->thread != self.record) {
        lk.unlock();
        OSReport("OSWaitCond: the calling thread does not own the mutex\n");
        return;
    }
    // The mutex is released whole, whatever its depth, and a count of 3 is put back as 3 below.
    // K().lock stays held until the wake-up counter has been read, so a signal sent after the
    // release is not missed.
    const s32 count = mutex->count;
    GiveMutexLocked(self, mutex);
    SleepOnQueueLocked(lk, self, &cond->queue);
    WaitLocked(lk, self, mutex, "a mutex", false, [&] { return mutex->thread == nullptr; });
    TakeMutexLocked(self, mutex, count);
}

extern "C" void OSSignalCond(OSCond* cond) { OSWakeupThread(&cond->queue); }

// [SECTION] Semaphores

extern "C" void OSInitSemaphore(OSSemaphore* sem, s32 count) {
    Lock lk(K().lock);
    sem->count = count;
}

extern "C" s32 OSWaitSemaphore(OSSemaphore* sem) {
    Lock lk(K().lock);
    HostThread& self = SelfLocked();
    if (!WaitLocked(lk, self, sem, "a semaphore", true, [&] { return sem->count > 0; })) {
        ExitCancelledLocked(lk, self);
    }
    // The result is the count before this thread took one: 2 is returned and 1 remains.
    return sem->count--;
}

extern "C" s32 OSTryWaitSemaphore(OSSemaphore* sem) {
    Lock lk(K().lock);
    const s32 previous = sem->count;
    // A result of 0 or less tells the caller that nothing was taken.
    if (previous > 0) {
        --sem->count;
    }
    return previous;
}

extern "C" s32 OSSignalSemaphore(OSSemaphore* sem) {
    Lock lk(K().lock);
    const s32 previous = sem->count++;
    WakeLocked(sem);
    return previous;
}

extern "C" s32 OSGetSemaphoreCount(OSSemaphore* sem) {
    Lock lk(K().lock);
    return sem->count;
}
