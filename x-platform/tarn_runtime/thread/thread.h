#pragma once
// The runtime's thread layer over the OS: threads on the runtime's priority scale, one-shot signals,
// sleeps, the periodic tick counter, the main thread's sync tasks, the exit table.
//
// - Runtime priorities run from -3 (lowest) to 3 (highest); they are kept as OS priority values
//   (31, 25, 20, 16, 10, 5, 0), anything else as 16. The host does not enforce them.
// - A THREAD* of null names the main thread (recorded by THREAD_init), THREAD_CURRENT the caller.
// - A SIGNAL is a one-message queue: setting a set signal changes nothing, a wait consumes it.
// - Sync tasks run only on the main thread, from SYNCTASK_run, which the main thread calls while it
//   waits (file operations, streams, movies). Adding, deleting and running them is main-thread only.
#include <cstdint>

#include "platform/os.h"
#include "platform/types.h"

// The OS thread record, with the entry point the runtime calls on it.
struct THREAD : OSThread {
    int (*entry)(void* arg);
    void* arg;
};

// Names the calling thread wherever a THREAD* is taken.
#define THREAD_CURRENT (reinterpret_cast<THREAD*>(static_cast<std::intptr_t>(-1)))

struct SIGNAL {
    OSMessageQueue queue;
    OSMessage slot[1];
};

enum TIMERMSG : int {
    TIMERMSG_TICK = 0,    // one timer tick
    TIMERMSG_SECOND = 1,  // the second-tick source
    TIMERMSG_QUIT = 2,
};

typedef void (*TIMERSUBFN)(void);

struct CPUINFO {
    u8 bytes[20];
};

constexpr int THREAD_TIMERHZ_DEFAULT = 100;
constexpr int SYNCTASK_COUNT = 16;
constexpr int SYSTEM_EXIT_COUNT = 64;
constexpr int TIMER_SUBSCRIBER_COUNT = 8;

// The OS priority that a runtime priority is kept as.
constexpr OSPriority THREAD_ospriority(int priority) {
    switch (priority) {
        case -3: return 31;
        case -2: return 25;
        case -1: return 20;
        case 0: return 16;
        case 1: return 10;
        case 2: return 5;
        case 3: return 0;
        default: return 16;
    }
}

extern "C" {

// [SECTION] Threads and signals

// The main thread, as recorded by THREAD_init; null before.
extern OSThread* g_thMain;

void THREAD_init(void);
// Starts fn(arg) on a detached thread with the given stack (bytes) and runtime priority. 1 when the
// thread was created.
int THREAD_create(THREAD* thread, int (*fn)(void*), void* arg, void* stack, int stackBytes, int priority);
// Asks a thread that has not ended to quit (it ends at its next wait).
void THREAD_destroy(THREAD* thread);
// 0 gives the processor up; otherwise sleeps that many milliseconds.
void THREAD_yield(int ms);
void THREAD_yield64(s64 ticks);
int THREAD_iscurrent(THREAD* thread);
int THREAD_setpriority(THREAD* thread, int priority);
int THREAD_testexit(THREAD* thread);
// Returns once the thread has ended, checking every 10 ms. The second argument is not used.
int THREAD_waitexit(THREAD* thread, int unused);

int SIGNAL_create(SIGNAL* signal);
void SIGNAL_set(SIGNAL* signal);
void SIGNAL_wait(SIGNAL* signal);
// Fills the record with 0xDEADBEEF; nobody may wait on it any more.
void SIGNAL_destroy(SIGNAL* signal);

// [SECTION] Timer (any thread may read the ticks)

// Starts the tick counter at hz ticks a second (0: 100) on the first call; later calls change
// nothing. Returns the rate in use. The count is the periodic alarm's expiries so far, read off the
// time base, so it is exact whenever it is read; the alarm itself runs only while a subscriber does.
int TIMER_init(int hz);
// Stops the alarm and the timer thread; a later TIMER_init starts afresh.
void TIMER_restore(void);
u32 TIMER_gettick(void);
int TIMER_getfrequency(void);

// Functions called by the timer thread on every tick and every second tick; nothing in the game
// fills them. Fill `tmrsub` through TIMER_subscribe, which starts the ticks' alarm.
extern TIMERSUBFN tmrsub[TIMER_SUBSCRIBER_COUNT];
extern TIMERSUBFN vbltmrsub[TIMER_SUBSCRIBER_COUNT];

// 1 once fn is in `tmrsub` (also when it already was); 0 when the table is full.
int TIMER_subscribe(TIMERSUBFN fn);
void TIMER_unsubscribe(TIMERSUBFN fn);

void ttInit(void);
void ttKill(void);
void ttMsg(TIMERMSG message);

// [SECTION] Sync tasks (main thread only)

// period -1: every SYNCTASK_run; 0: every tick; else every `period` ticks; first due after `delay`
// ticks. A function already in the table keeps its entry. 0 when all 16 entries are taken.
int SYNCTASK_add(void (*fn)(void* data, int lateness), int period, int delay, void* data);
void SYNCTASK_del(void (*fn)(void* data, int lateness));
// Runs the due tasks; does nothing on any thread but the main thread.
void SYNCTASK_run(void);

// [SECTION] Exit table and processor information

// Adds fn unless it is already there; nothing when the 64 entries are taken. The program never ends
// in an orderly way, so the table is never run.
void SYSTEM_addexit(void (*fn)(void));
const CPUINFO* CPU_getinfo(void);

}  // extern "C"

namespace TarnThread {
// Tests only: empties the sync-task and exit tables.
void ResetTables();
// Tests only: the entries in use of the exit table.
int ExitFunctionCount();
}  // namespace TarnThread
