/*
 * Maps runtime threads, sleeps and signals onto OS threads, alarms and message queues. Calls
 * taking an existing thread pass it through Resolve, which turns null and THREAD_CURRENT into a
 * real OS thread. A sleep is a signal set by a one-shot alarm, and waiting for a thread's end is a
 * loop of such sleeps. THREAD_init must run before null can name the main thread.
 */
#include "thread/thread.h"

#include <cstddef>

#include "system/mem.h"

namespace {

// Time-base ticks in a millisecond: the bus clock / 4 / 1000.
constexpr s64 kTicksPerMillisecond = OS_BUS_CLOCK / 4 / 1000;

// Still null when the main thread is asked for before THREAD_init, so callers check the result.
OSThread* Resolve(THREAD* thread) {
    if (thread == nullptr) {
        return g_thMain;
    }
    if (thread == THREAD_CURRENT) {
        return OSGetCurrentThread();
    }
    return thread;
}

void* ThreadEntry(void* param) {
    THREAD* thread = static_cast<THREAD*>(param);
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(thread->entry(thread->arg)));
}

// The sleep's alarm finds its signal through the record it is part of.
struct SleepAlarm {
    OSAlarm alarm;
    SIGNAL signal;
};

void SleepAlarmHandler(OSAlarm* alarm, OSContext*) {
    SleepAlarm* sleep = reinterpret_cast<SleepAlarm*>(reinterpret_cast<char*>(alarm) - offsetof(SleepAlarm, alarm));
    SIGNAL_set(&sleep->signal);
}

}  // namespace

extern "C" {

constinit OSThread* g_thMain = nullptr;

void THREAD_init(void) {
    g_thMain = OSGetCurrentThread();
}

int THREAD_create(THREAD* thread, int (*fn)(void*), void* arg, void* stack, int stackBytes, int priority) {
    if (thread == nullptr || thread == THREAD_CURRENT || fn == nullptr || stackBytes < 0) {
        return 0;
    }
    // ThreadEntry reads both fields from the record, so they are filled before the thread can run.
    thread->entry = fn;
    thread->arg = arg;
    // The host gives threads stacks of its own: a caller may pass none.
    u8* top = stack != nullptr ? static_cast<u8*>(stack) + stackBytes : nullptr;
    if (!OSCreateThread(thread, &ThreadEntry, thread, top, static_cast<u32>(stackBytes), THREAD_ospriority(priority),
                        OS_THREAD_ATTR_DETACH)) {
        return 0;
    }
    OSResumeThread(thread);
    return 1;
}

void THREAD_destroy(THREAD* thread) {
    OSThread* os = Resolve(thread);
    if (os != nullptr && !OSIsThreadTerminated(os)) {
        OSCancelThread(os);
    }
}

void THREAD_yield(int ms) {
    if (ms == 0) {
        OSYieldThread();
        return;
    }
    // The product is 64-bit: at 60,750 ticks per millisecond, 32 signed bits would overflow after
    // about 35 seconds.
    THREAD_yield64(static_cast<s64>(ms) * kTicksPerMillisecond);
}

void THREAD_yield64(s64 ticks) {
    if (ticks == 0) {
        OSYieldThread();
        return;
    }
    SleepAlarm sleep;
    SIGNAL_create(&sleep.signal);
    OSCreateAlarm(&sleep.alarm);
    // The signal must exist before the alarm is armed, as the handler may fire at once. If it
    // fires before the wait, the queued message makes the wait return immediately.
    OSSetAlarm(&sleep.alarm, ticks, &SleepAlarmHandler);
    SIGNAL_wait(&sleep.signal);
    // Both records live on this stack frame, so the alarm is cancelled before they go away.
    OSCancelAlarm(&sleep.alarm);
    SIGNAL_destroy(&sleep.signal);
}

int THREAD_iscurrent(THREAD* thread) {
    OSThread* os = Resolve(thread);
    return os != nullptr && os == OSGetCurrentThread() ? 1 : 0;
}

int THREAD_setpriority(THREAD* thread, int priority) {
    OSThread* os = Resolve(thread);
    if (os != nullptr) {
        OSSetThreadPriority(os, THREAD_ospriority(priority));
    }
    return 1;
}

int THREAD_testexit(THREAD* thread) {
    OSThread* os = Resolve(thread);
    // An unresolved thread counts as ended, which also keeps THREAD_waitexit from looping forever
    // on it.
    return os == nullptr || OSIsThreadTerminated(os) ? 1 : 0;
}

int THREAD_waitexit(THREAD* thread, int) {
    while (!THREAD_testexit(thread)) {
        THREAD_yield(10);
    }
    return 1;
}

int SIGNAL_create(SIGNAL* signal) {
    OSInitMessageQueue(&signal->queue, signal->slot, 1);
    return 1;
}

void SIGNAL_set(SIGNAL* signal) {
    // With one slot, a second set finds the queue full and is dropped without blocking, so the
    // alarm handler can call this.
    OSSendMessage(&signal->queue, nullptr, OS_MESSAGE_NOBLOCK);
}

void SIGNAL_wait(SIGNAL* signal) {
    OSReceiveMessage(&signal->queue, nullptr, OS_MESSAGE_BLOCK);
}

void SIGNAL_destroy(SIGNAL* signal) {
    MEM_fill(signal, 0xDEADBEEFu, static_cast<int>(sizeof *signal));
}

}  // extern "C"
