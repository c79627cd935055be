#pragma once
// The console's operating-system services on host threads.
//
// Rules of this layer:
// - Every OS thread is a host thread. Priorities are kept as values but not enforced.
// - OSSuspendThread on another thread is a cooperative freeze: the target stops at its next freeze
//   point (OSYieldThread, OSSleepTicks, OSSleepThread, blocking message and semaphore waits,
//   OSWaitCond, OSJoinThread, Platform::ThreadFreezePoint) until resumed. Suspending oneself stops at once.
// - OSCancelThread sets a quit flag; the thread ends at its next freeze point (its stack is unwound).
// - "Interrupts" are one global lock: a thread that disables them excludes alarm handlers and every
//   other thread that disables them. A thread that blocks in an OS wait gives the lock up while it
//   waits and takes it back before the wait returns, as each console thread had its own interrupt state.
// - Alarm handlers run one at a time on the timer thread with interrupts disabled.
// - The OS objects (mutexes, queues, alarms...) own no host resources: they may live anywhere and
//   need no destroy call, but one must not be discarded while a thread waits on it or, for an alarm,
//   while it is armed.
// - The time base counts 60,750,000 ticks a second. Tick 0 is 2000-01-01 00:00:00 local time, so
//   OSTicksToCalendarTime(OSGetTime()) is the host's local date and time.
#include "platform/types.h"

// [SECTION] Time base

constexpr s64 OS_BUS_CLOCK = 243000000;
constexpr s64 OS_TIMER_CLOCK = OS_BUS_CLOCK / 4;  // time-base ticks a second

using OSTime = s64;
using OSTick = u32;

// Conversions truncate towards zero. Whole seconds are converted apart from the rest, so a whole
// time base (ticks since 2000) converts to nanoseconds without overflowing.
constexpr s64 OSTicksToSeconds(s64 ticks) { return ticks / OS_TIMER_CLOCK; }
constexpr s64 OSTicksToMilliseconds(s64 ticks) { return ticks / (OS_TIMER_CLOCK / 1000); }
constexpr s64 OSTicksToMicroseconds(s64 ticks) {
    return ticks / OS_TIMER_CLOCK * 1000000 + ticks % OS_TIMER_CLOCK * 8 / (OS_TIMER_CLOCK / 125000);
}
constexpr s64 OSTicksToNanoseconds(s64 ticks) {
    return ticks / OS_TIMER_CLOCK * 1000000000 + ticks % OS_TIMER_CLOCK * 8000 / (OS_TIMER_CLOCK / 125000);
}
constexpr s64 OSSecondsToTicks(s64 seconds) { return seconds * OS_TIMER_CLOCK; }
constexpr s64 OSMillisecondsToTicks(s64 ms) { return ms * (OS_TIMER_CLOCK / 1000); }
constexpr s64 OSMicrosecondsToTicks(s64 us) {
    return us / 1000000 * OS_TIMER_CLOCK + us % 1000000 * (OS_TIMER_CLOCK / 125000) / 8;
}
constexpr s64 OSNanosecondsToTicks(s64 ns) {
    return ns / 1000000000 * OS_TIMER_CLOCK + ns % 1000000000 * (OS_TIMER_CLOCK / 125000) / 8000;
}

// The console's calendar fields: mon counts from 0, wday from Sunday = 0, yday from 0.
struct OSCalendarTime {
    int sec;   // 0-59 (60 is never produced)
    int min;   // 0-59
    int hour;  // 0-23
    int mday;  // 1-31
    int mon;   // 0-11
    int year;  // e.g. 2024
    int wday;  // 0-6, Sunday = 0
    int yday;  // 0-365
    int msec;  // 0-999
    int usec;  // 0-999
};

extern "C" {
OSTime OSGetTime(void);   // the full time base
OSTick OSGetTick(void);   // its low 32 bits
void OSTicksToCalendarTime(OSTime ticks, OSCalendarTime* td);
OSTime OSCalendarTimeToTicks(const OSCalendarTime* td);  // fields out of range are carried over
}

// [SECTION] Threads

constexpr s32 OS_PRIORITY_MIN = 0;    // highest priority
constexpr s32 OS_PRIORITY_MAX = 31;   // lowest priority
constexpr s32 OS_PRIORITY_IDLE = OS_PRIORITY_MAX;
constexpr s32 OS_DEFAULT_THREAD_PRIORITY = 16;  // the main thread's

constexpr u16 OS_THREAD_STATE_READY = 1;     // created, not running yet
constexpr u16 OS_THREAD_STATE_RUNNING = 2;
constexpr u16 OS_THREAD_STATE_WAITING = 4;   // blocked in an OS wait
constexpr u16 OS_THREAD_STATE_MORIBUND = 8;  // ended, waiting to be joined

constexpr u16 OS_THREAD_ATTR_DETACH = 0x0001;  // ends without being joined

using OSPriority = s32;
using OSThreadFunc = void* (*)(void* param);

// The thread record. The OS keeps it up to date; read it, never write it.
struct OSThread {
    u16 state;            // OS_THREAD_STATE_*, 0 for a record that holds no thread
    u16 attr;             // OS_THREAD_ATTR_*
    s32 suspend;          // > 0: frozen at its next freeze point
    OSPriority priority;  // kept, not enforced
    OSPriority base;      // as set by OSCreateThread / OSSetThreadPriority
    void* val;            // the value the thread ended with
    u8* stackBase;        // top of the stack given at creation (the host thread runs on its own stack)
    u8* stackEnd;         // its low end
};

struct OSThreadQueue {
    u32 wakeups;  // OSWakeupThread calls so far; sleepers wait for it to change
};

extern "C" {
// Creates the thread suspended; OSResumeThread starts it. `stack` is the stack's top (highest address).
// Fails (FALSE) for a priority outside 0..31 or a record that still holds a live thread.
BOOL OSCreateThread(OSThread* thread, OSThreadFunc func, void* param, void* stack, u32 stackSize,
                    OSPriority priority, u16 attr);
s32 OSResumeThread(OSThread* thread);   // returns the previous suspend count
s32 OSSuspendThread(OSThread* thread);  // returns the previous suspend count
void OSCancelThread(OSThread* thread);
[[noreturn]] void OSExitThread(void* val);
// Waits for the thread to end; FALSE for a detached thread or one already joined.
BOOL OSJoinThread(OSThread* thread, void** val);
void OSDetachThread(OSThread* thread);
// Also gives records to threads the OS did not create (the main thread, host threads).
OSThread* OSGetCurrentThread(void);
BOOL OSIsThreadTerminated(OSThread* thread);
BOOL OSIsThreadSuspended(OSThread* thread);
OSPriority OSGetThreadPriority(OSThread* thread);
BOOL OSSetThreadPriority(OSThread* thread, OSPriority priority);
void OSYieldThread(void);
void OSSleepTicks(OSTime ticks);

void OSInitThreadQueue(OSThreadQueue* queue);
void OSSleepThread(OSThreadQueue* queue);   // until the next OSWakeupThread on the queue
void OSWakeupThread(OSThreadQueue* queue);  // wakes every thread sleeping on it
}

// [SECTION] Mutexes, condition variables, semaphores

// Recursive for the owner. Owned mutexes are released when their thread ends.
struct OSMutex {
    OSThread* thread;  // owner, null when free
    s32 count;         // times the owner has locked it
};

struct OSCond {
    OSThreadQueue queue;
};

struct OSSemaphore {
    s32 count;
};

extern "C" {
void OSInitMutex(OSMutex* mutex);
void OSLockMutex(OSMutex* mutex);
void OSUnlockMutex(OSMutex* mutex);  // ignored (with a report) when the caller does not own it
BOOL OSTryLockMutex(OSMutex* mutex);

void OSInitCond(OSCond* cond);
// Releases the owned mutex completely, waits for a signal, then takes it back as many times as before.
void OSWaitCond(OSCond* cond, OSMutex* mutex);
void OSSignalCond(OSCond* cond);  // wakes every waiter

void OSInitSemaphore(OSSemaphore* sem, s32 count);
s32 OSWaitSemaphore(OSSemaphore* sem);     // blocks while the count is 0; returns the count before
s32 OSTryWaitSemaphore(OSSemaphore* sem);  // never blocks; returns the count before (decremented only if > 0)
s32 OSSignalSemaphore(OSSemaphore* sem);   // returns the count before
s32 OSGetSemaphoreCount(OSSemaphore* sem);
}

// [SECTION] Message queues

using OSMessage = void*;

constexpr s32 OS_MESSAGE_NOBLOCK = 0;
constexpr s32 OS_MESSAGE_BLOCK = 1;

// A ring of `msgCount` messages in storage the caller provides.
struct OSMessageQueue {
    OSMessage* msgArray;
    s32 msgCount;
    s32 firstIndex;
    s32 usedCount;
};

extern "C" {
void OSInitMessageQueue(OSMessageQueue* mq, OSMessage* msgArray, s32 msgCount);
// Non-blocking forms return FALSE when the queue is full (send, jam) or empty (receive).
BOOL OSSendMessage(OSMessageQueue* mq, OSMessage msg, s32 flags);
BOOL OSJamMessage(OSMessageQueue* mq, OSMessage msg, s32 flags);  // puts the message at the front
BOOL OSReceiveMessage(OSMessageQueue* mq, OSMessage* msg, s32 flags);  // msg may be null
}

// [SECTION] Alarms

// What an alarm handler interrupted. On the host, handlers interrupt nothing: only the time is given.
struct OSContext {
    OSTime time;  // time base when the handler was called
};

struct OSAlarm;
using OSAlarmHandler = void (*)(OSAlarm* alarm, OSContext* context);

struct OSAlarm {
    OSAlarmHandler handler;  // null when not armed
    u32 tag;
    OSTime fire;    // next expiry
    OSTime period;  // 0 for a one-shot alarm
    OSTime start;   // first expiry of a periodic alarm
    void* userData;
};

extern "C" {
void OSCreateAlarm(OSAlarm* alarm);
// One-shot: fires `tick` ticks from now (at once if tick <= 0). Setting an armed alarm re-arms it.
void OSSetAlarm(OSAlarm* alarm, OSTime tick, OSAlarmHandler handler);
// Fires at start, start + period, ... A late handler does not make up missed expiries: the next one
// is the first of the series after the current time.
void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler);
// Disarms the alarm; if its handler is running on the timer thread, waits for it to return.
void OSCancelAlarm(OSAlarm* alarm);
void OSSetAlarmUserData(OSAlarm* alarm, void* data);
void* OSGetAlarmUserData(const OSAlarm* alarm);
}

// [SECTION] Interrupts

extern "C" {
// Each returns the previous level: TRUE when the caller had interrupts enabled.
BOOL OSDisableInterrupts(void);
BOOL OSEnableInterrupts(void);
BOOL OSRestoreInterrupts(BOOL level);
}

// [SECTION] System control

using OSPowerCallback = void (*)(void);
using OSResetCallback = void (*)(void);

extern "C" {
// Records the calling thread as the main thread, starts the time base and installs the power
// button (SIGINT/SIGTERM). Safe to call more than once.
void OSInit(void);

// These end the process after flushing its output, unless the exit hook takes the request.
void OSResetSystem(int reset, u32 resetCode, BOOL forceMenu);
void OSShutdownSystem(void);
void OSRestart(u32 resetCode);
void OSReturnToMenu(void);
void OSReturnToDataManager(void);
// Hands the console over to another program on the disc. The host runs no other program: only
// "/TYV2_f.dol" and "/TYV3_f.dol" are taken, and the run then ends in order (the exit request names
// the program); any other path is refused with a report line and the call returns. The argument list
// ends with a null.
void OSExecl(const char* path, const char* arg0, ...);

// The power callback runs on the OS event thread with interrupts disabled, never in a signal
// handler. Without one, the power button shuts the system down. Each returns the previous callback.
OSPowerCallback OSSetPowerCallback(OSPowerCallback callback);
OSResetCallback OSSetResetCallback(OSResetCallback callback);
u32 OSGetResetButtonState(void);  // non-zero while the reset button is held
}

namespace Platform {

// [SECTION] Host hooks

// Where the time base comes from. Null restores the host's monotonic clock. Returns the previous
// source (null for the host clock). Armed alarms keep their expiry times across a switch.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    // Called from any thread, sometimes with the OS lock held: it must not call OS functions.
    virtual OSTime Now() const = 0;
};
TimeSource* SetTimeSource(TimeSource* source);
// A replaced clock moved: wakes the timer thread and returns once every alarm now due has run.
// Does not wait when called from an alarm handler or with interrupts disabled (that would deadlock).
void TimeSourceAdvanced();
// The earliest expiry among the armed alarms; false when none is armed.
bool NextAlarmTime(OSTime* fire);

// How many times the calling console thread has locked `mutex` and not yet unlocked it (0 when another
// or nobody owns it): what a library that must give back its own levels of a lock reads, since a
// host thread may run several console threads.
s32 MutexLevelsHeld(const OSMutex* mutex);

// An explicit freeze point (see OSSuspendThread); the main loop calls it once per frame.
void ThreadFreezePoint();

enum class SystemExit : u8 { Shutdown, Reset, Restart, ReturnToMenu, ReturnToDataManager, HandOver };
// Process exit codes: a launcher may start the program again after a reset or restart.
constexpr int kExitCodeShutdown = 0;
constexpr int kExitCodeReturnToMenu = 0;
constexpr int kExitCodeReturnToDataManager = 0;
constexpr int kExitCodeHandOver = 0;
constexpr int kExitCodeReset = 3;

struct SystemExitRequest {
    SystemExit kind;
    int reset;       // OSResetSystem's reset argument
    u32 resetCode;   // OSResetSystem / OSRestart code
    BOOL forceMenu;  // OSResetSystem's forceMenu argument
    const char* program = nullptr;  // OSExecl's program (a fixed string), else null
};
// Sees every reset/shutdown/restart/return-to-menu request first. Returning true takes the request:
// the OS call then returns to its caller instead of ending the process. Null removes the hook.
using SystemExitHook = bool (*)(const SystemExitRequest& request);
void SetSystemExitHook(SystemExitHook hook);
int ExitCodeFor(SystemExit kind);

// Installs the power button at once (SIGINT/SIGTERM caught, and unblocked on the calling thread) and
// holds a press made before any power callback exists until one is installed, which then gets it.
// A program calls it first thing in main, so a press during start-up ends it through its own orderly
// exit instead of killing it. Without it, a press with no callback shuts the system down.
void HoldPowerButtonUntilCallback();

// The host has no reset button: the program or tests press and release it here. A press raises
// the reset callback on the OS event thread.
void SetResetButtonState(bool held);

// Tests only: disarms every alarm, restores the clock, drops the callbacks, the exit hook and the
// power-button state. Threads are left alone.
void ResetOSState();

}  // namespace Platform
