/*
 * Creates, suspends, resumes, cancels, joins and ends threads, each carried either by a detached
 * host thread or, while turns are on and a carrier exists, by a context of that carrier. A thread
 * is an OSThread record owned by the caller plus a HostThread found through the kernel's record
 * table, and both are handled here under the one kernel lock. New threads begin suspended and need
 * a resume before they run. Wherever WaitLocked returns false, the waiting thread goes on to
 * ExitCancelledLocked instead of returning to its caller. Sleeping is built from a one-shot alarm
 * and such a wait.
 */
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "os_internal.h"
#include "platform/os_report.h"

using namespace Platform::OsDetail;

namespace {

bool ValidPriority(OSPriority priority) { return priority >= OS_PRIORITY_MIN && priority <= OS_PRIORITY_MAX; }

// pthread_create carries only a plain pointer, so OSCreateThread puts a shared reference in a heap
// object. This side moves the reference out and frees that object; if the start fails,
// OSCreateThread frees it instead.
void* ThreadMain(void* arg) {
    // The table may drop its reference (detached end) while the thread still unwinds.
    std::shared_ptr<HostThread> host(std::move(*static_cast<std::shared_ptr<HostThread>*>(arg)));
    delete static_cast<std::shared_ptr<HostThread>*>(arg);
    RunThread(std::move(host));
    return nullptr;
}

}  // namespace

extern "C" BOOL OSCreateThread(OSThread* thread, OSThreadFunc func, void* param, void* stack, u32 stackSize,
                               OSPriority priority, u16 attr) {
    if (thread == nullptr || func == nullptr || !ValidPriority(priority)) {
        return FALSE;
    }
    Kernel& k = K();
    Lock lk(k.lock);
    // A record may be used again once its thread has ended; the old entry goes first so that the
    // new thread can take its key.
    if (HostThread* existing = FindLocked(thread)) {
        if (!existing->ended) {
            lk.unlock();
            OSReport("OSCreateThread: the thread record still holds a live thread\n");
            return FALSE;
        }
        k.records.erase(thread);
    }
    auto host = std::make_shared<HostThread>();
    host->record = thread;
    host->created = true;
    // Asleep until resumed, so that taking turns does not run it before then.
    host->asleep = true;
    host->asleepAt = 0;
    JoinTurnsLocked(*host, false);
    host->func = func;
    host->param = param;
    *thread = OSThread{};
    thread->state = OS_THREAD_STATE_READY;
    thread->attr = attr;
    // The count starts at one, so the first OSResumeThread brings it to zero and wakes the thread.
    thread->suspend = 1;
    thread->priority = priority;
    thread->base = priority;
    // The caller passes the high end of the stack: 0x1000 bytes at 0x8000 give a stackEnd of
    // 0x7000. These fields only describe it; the pthread started below gets its stack from the
    // host.
    thread->stackBase = static_cast<u8*>(stack);
    thread->stackEnd = stack != nullptr ? static_cast<u8*>(stack) - stackSize : nullptr;

    // Taking turns, the thread is a context of the host thread that runs the turns: it starts when
    // the turn first comes to it.
    if (k.turnsOn && k.carrier != nullptr) {
        if (!MakeContextLocked(*host)) {
            *thread = OSThread{};
            lk.unlock();
            OSReport("OSCreateThread: the host gave no memory for the thread's stack\n");
            return FALSE;
        }
        k.records[thread] = host;
        k.threads.push_back(host.get());
        return TRUE;
    }

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Detached because OSJoinThread waits for the ended flag under the kernel lock and no
    // pthread_join follows.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    auto* arg = new std::shared_ptr<HostThread>(host);
    pthread_t handle;
    const int error = pthread_create(&handle, &attributes, ThreadMain, arg);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete arg;
        *thread = OSThread{};
        lk.unlock();
        OSReport("OSCreateThread: the host could not start a thread (%s)\n", std::strerror(error));
        return FALSE;
    }
    // The lock has been held since before the start, so the new thread finds its entry in place
    // once it can take the lock.
    k.records[thread] = host;
    k.threads.push_back(host.get());
    return TRUE;
}

// Returns the count from before the call and wakes the thread only on the step from 1 to 0. With a
// count of 2 it returns 2 and the thread stays suspended; a count of 0 is left alone. An unknown
// or ended thread also gives 0.
extern "C" s32 OSResumeThread(OSThread* thread) {
    Lock lk(K().lock);
    HostThread* host = FindLocked(thread);
    if (host == nullptr || host->ended) {
        return 0;
    }
    const s32 previous = thread->suspend;
    if (previous > 0 && --thread->suspend == 0) {
        WakeThreadLocked(*host);
    }
    return previous;
}

extern "C" s32 OSSuspendThread(OSThread* thread) {
    Lock lk(K().lock);
    HostThread& self = SelfLocked();
    HostThread* host = FindLocked(thread);
    if (host == nullptr || host->ended) {
        return 0;
    }
    const s32 previous = thread->suspend++;
    // Suspending another thread only raises its count, but a thread suspending itself stops here.
    // The condition is true from the start, so it is held for its resumption and not for an event.
    if (host == &self && !WaitLocked(lk, self, &self, "its resumption", true, [] { return true; })) {
        ExitCancelledLocked(lk, self);
    }
    return previous;
}

extern "C" void OSCancelThread(OSThread* thread) {
    Lock lk(K().lock);
    HostThread& self = SelfLocked();
    HostThread* host = FindLocked(thread);
    if (host == nullptr || host->ended) {
        return;
    }
    if (host == &self) {
        ExitCancelledLocked(lk, self);
    }
    // Another thread is only flagged and woken; ending is left to that thread itself.
    host->cancelRequested = true;
    WakeThreadLocked(*host);
}

// Does not return. FinishLocked runs under the lock before either way out. ContextExit passes
// through the frames of the thread's own code, so a catch-all handler there that swallows it would
// keep a finished thread running.
extern "C" void OSExitThread(void* val) {
    Lock lk(K().lock);
    HostThread& self = SelfLocked();
    FinishLocked(self, val);
    // A context unwinds to its own entry, which hands the turn on; a host thread ends as such.
    if (OnOwnContextLocked(self)) {
        lk.unlock();
        throw ContextExit{val};
    }
    ReleaseContextsBeforeExitLocked(self);
    lk.unlock();
    pthread_exit(nullptr);
}

extern "C" BOOL OSJoinThread(OSThread* thread, void** val) {
    Kernel& k = K();
    Lock lk(k.lock);
    HostThread& self = SelfLocked();
    HostThread* host = FindLocked(thread);
    // A thread cannot join itself, nor one that OSCreateThread did not make.
    if (host == nullptr || host == &self || !host->created) {
        return FALSE;
    }
    // Holds the HostThread alive during the wait, since another joiner or a detach may erase the
    // table's reference.
    const auto keep = k.records[thread];
    // Comparing with the kept pointer also notices a record that was reused for a new thread in
    // the meantime.
    const auto joinable = [&] { return (thread->attr & OS_THREAD_ATTR_DETACH) == 0 && FindLocked(thread) == keep.get(); };
    if (!WaitLocked(lk, self, thread, "a thread's end", true, [&] { return keep->ended || !joinable(); })) {
        ExitCancelledLocked(lk, self);
    }
    // Checked again after the wait: of two joiners, the first takes the value and erases the
    // entry, and the second gets FALSE.
    if (!joinable()) {
        return FALSE;
    }
    if (val != nullptr) {
        *val = thread->val;
    }
    thread->state = 0;
    k.records.erase(thread);
    return TRUE;
}

extern "C" void OSDetachThread(OSThread* thread) {
    Kernel& k = K();
    Lock lk(k.lock);
    HostThread* host = FindLocked(thread);
    if (host == nullptr || !host->created) {
        return;
    }
    thread->attr |= OS_THREAD_ATTR_DETACH;
    // An ended thread is released here, because no join can do it any more; a live one just
    // carries the attribute onward.
    if (host->ended) {
        thread->state = 0;
        k.records.erase(thread);
    }
    WakeLocked(thread);  // joiners give up
}

extern "C" OSThread* OSGetCurrentThread(void) {
    Lock lk(K().lock);
    return SelfLocked().record;
}

extern "C" BOOL OSIsThreadTerminated(OSThread* thread) {
    Lock lk(K().lock);
    // State 0 is what a join, or a detach after the end, leaves behind, so a released thread
    // counts as terminated too.
    return thread->state == OS_THREAD_STATE_MORIBUND || thread->state == 0 ? TRUE : FALSE;
}

extern "C" BOOL OSIsThreadSuspended(OSThread* thread) {
    Lock lk(K().lock);
    return thread->suspend > 0 ? TRUE : FALSE;
}

extern "C" OSPriority OSGetThreadPriority(OSThread* thread) {
    Lock lk(K().lock);
    return thread->priority;
}

extern "C" BOOL OSSetThreadPriority(OSThread* thread, OSPriority priority) {
    if (!ValidPriority(priority)) {
        return FALSE;
    }
    Lock lk(K().lock);
    // Only the record changes; no host scheduling priority is set.
    thread->priority = priority;
    thread->base = priority;
    return TRUE;
}

extern "C" void OSYieldThread(void) {
    // Takes the kernel lock itself, so it has to come before the lock below.
    Platform::ThreadFreezePoint();
    Lock lk(K().lock);
    HostThread& self = SelfLocked();
    if (TakesTurnsLocked(self)) {
        // The next ready thread runs; this one runs again when its turn comes round.
        if (K().turn == &self || K().turn == nullptr) {
            // If nobody holds the turn, the caller claims it first so that there is a holder to
            // hand over from. If another thread holds it, the caller just waits for its own.
            K().turn = &self;
            HandOverLocked(lk, self, true);
        }
        AwaitTurnLocked(lk, self);
        return;
    }
    lk.unlock();
    std::this_thread::yield();
}

namespace {

// Lives on the sleeping thread's stack; its address is also the key that the sleeper waits on and
// the alarm handler wakes.
struct Sleeper {
    HostThread* host;
    bool woken;
};

void WakeSleeper(OSAlarm* alarm, OSContext*) {
    Lock lk(K().lock);
    auto* sleeper = static_cast<Sleeper*>(alarm->userData);
    sleeper->woken = true;
    WakeLocked(sleeper);
}

}  // namespace

extern "C" void OSSleepTicks(OSTime ticks) {
    if (ticks <= 0) {
        OSYieldThread();
        return;
    }
    Platform::ThreadFreezePoint();
    OSAlarm alarm;
    OSCreateAlarm(&alarm);
    Lock lk(K().lock);
    Sleeper sleeper{&SelfLocked(), false};
    lk.unlock();
    OSSetAlarmUserData(&alarm, &sleeper);
    OSSetAlarm(&alarm, ticks, WakeSleeper);
    lk.lock();
    // The flag is set under the lock, so an alarm that fires before this wait begins is not lost.
    const bool finished = WaitLocked(lk, *sleeper.host, &sleeper, "the end of its sleep", true, [&] { return sleeper.woken; });
    // The handler needs this lock, so cancelling the alarm while holding it could wait forever.
    lk.unlock();
    OSCancelAlarm(&alarm);  // also waits for a handler still running
    // A cancelled sleeper exits only after the alarm is gone, because the alarm and its user data
    // lie on the stack being left.
    if (!finished) {
        lk.lock();
        ExitCancelledLocked(lk, *sleeper.host);
    }
}

namespace Platform {

// Must be called without the kernel lock. A suspended caller is held here until resumed.
void ThreadFreezePoint() {
    Lock lk(K().lock);
    HostThread& self = SelfLocked();
    if (!WaitLocked(lk, self, &self, "its resumption", true, [] { return true; })) {
        ExitCancelledLocked(lk, self);
    }
}

}  // namespace Platform
