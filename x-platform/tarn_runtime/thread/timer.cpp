#include <atomic>
#include <mutex>

#include "thread/thread.h"

namespace {

constexpr int kTimerThreadPriority = 4;  // an OS priority, not a runtime one
constexpr int kTimerQueueSlots = 32;
constexpr int kTimerStackBytes = 4096;

// The tick counters are the number of expiries of the periodic alarm since TIMER_init, read off the
// time base when asked: a thread woken 100 times a second only to add one would be most of what an
// idle game costs the host. The alarm runs, and wakes the timer thread, only while someone subscribes.
struct TickClock {
    u32 base = 0;         // ticks counted before the current TIMER_init
    OSTime start = 0;     // the alarm's first expiry
    OSTime period = 0;    // time-base ticks between two ticks
    bool running = false;
};
std::mutex tickLock;
TickClock tickClock;
std::atomic<u32> vblticks{0};
std::atomic<int> TIMERhz{0};

u32 TicksLocked(OSTime now) {
    const TickClock& c = tickClock;
    if (!c.running || now < c.start) {
        return c.base;
    }
    return c.base + static_cast<u32>((now - c.start) / c.period + 1);
}

bool bIsTimerInited = false;
bool bAlarmArmed = false;
OSAlarm Alarm;

OSThread TimerThread;
alignas(32) u8 TimerThreadStack[kTimerStackBytes];
OSMessageQueue TimerThreadMsgQ;
OSMessage TimerThreadMsgData[kTimerQueueSlots];
int TimesInited = 0;

void* TimerThreadProc(void*) {
    for (;;) {
        OSMessage message = nullptr;
        OSReceiveMessage(&TimerThreadMsgQ, &message, OS_MESSAGE_BLOCK);
        switch (static_cast<TIMERMSG>(reinterpret_cast<std::intptr_t>(message))) {
            case TIMERMSG_TICK:
                for (auto* fn : tmrsub) {
                    if (fn != nullptr) {
                        fn();
                    }
                }
                break;
            case TIMERMSG_SECOND:
                vblticks.fetch_add(1, std::memory_order_relaxed);
                for (auto* fn : vbltmrsub) {
                    if (fn != nullptr) {
                        fn();
                    }
                }
                break;
            case TIMERMSG_QUIT:
                return nullptr;
        }
    }
}

void TimerAlarmHandler(OSAlarm*, OSContext*) {
    ttMsg(TIMERMSG_TICK);
}

bool AnySubscriber() {
    for (auto* fn : tmrsub) {
        if (fn != nullptr) {
            return true;
        }
    }
    return false;
}

// Arms the alarm while the timer runs and someone subscribes; disarms it otherwise.
void UpdateAlarm() {
    const bool wanted = bIsTimerInited && AnySubscriber();
    if (wanted == bAlarmArmed) {
        return;
    }
    if (wanted) {
        std::lock_guard guard(tickLock);
        OSCreateAlarm(&Alarm);
        OSSetPeriodicAlarm(&Alarm, tickClock.start, tickClock.period, &TimerAlarmHandler);
    } else {
        OSCancelAlarm(&Alarm);
    }
    bAlarmArmed = wanted;
}

struct SyncTask {
    void (*fn)(void* data, int lateness);
    void* data;
    u32 period;  // ticks
    u32 due;     // tick at which it runs next
    bool running;
};

SyncTask systemtasksubs[SYNCTASK_COUNT];
void (*exitfunctions[SYSTEM_EXIT_COUNT])(void);
constinit CPUINFO cpuinfo = {};

}  // namespace

extern "C" {

constinit TIMERSUBFN tmrsub[TIMER_SUBSCRIBER_COUNT] = {};
constinit TIMERSUBFN vbltmrsub[TIMER_SUBSCRIBER_COUNT] = {};

int TIMER_init(int hz) {
    if (!bIsTimerInited) {
        if (hz == 0) {
            hz = THREAD_TIMERHZ_DEFAULT;
        }
        TIMERhz.store(hz, std::memory_order_relaxed);
        ttInit();
        // The console computes the period in single precision; keep its rounding.
        const float period = static_cast<float>(OS_BUS_CLOCK / 4) * (1.0f / static_cast<float>(hz));
        {
            std::lock_guard guard(tickLock);
            tickClock.start = OSGetTime();
            tickClock.period = static_cast<OSTime>(period);
            tickClock.running = true;
        }
        SYSTEM_addexit(&TIMER_restore);
        bIsTimerInited = true;
        UpdateAlarm();
    }
    return TIMERhz.load(std::memory_order_relaxed);
}

void TIMER_restore(void) {
    if (!bIsTimerInited) {
        return;
    }
    bIsTimerInited = false;
    UpdateAlarm();
    {
        std::lock_guard guard(tickLock);
        tickClock.base = TicksLocked(OSGetTime());
        tickClock.running = false;
    }
    ttKill();
}

u32 TIMER_gettick(void) {
    std::lock_guard guard(tickLock);
    return TicksLocked(OSGetTime());
}

int TIMER_subscribe(TIMERSUBFN fn) {
    if (fn == nullptr) {
        return 0;
    }
    for (auto* entry : tmrsub) {
        if (entry == fn) {
            return 1;
        }
    }
    for (auto*& entry : tmrsub) {
        if (entry == nullptr) {
            entry = fn;
            UpdateAlarm();
            return 1;
        }
    }
    return 0;
}

void TIMER_unsubscribe(TIMERSUBFN fn) {
    for (auto*& entry : tmrsub) {
        if (entry == fn) {
            entry = nullptr;
        }
    }
    UpdateAlarm();
}

int TIMER_getfrequency(void) {
    return TIMERhz.load(std::memory_order_relaxed);
}

void ttInit(void) {
    if (TimesInited++ == 0) {
        OSInitMessageQueue(&TimerThreadMsgQ, TimerThreadMsgData, kTimerQueueSlots);
        OSCreateThread(&TimerThread, &TimerThreadProc, nullptr, TimerThreadStack + kTimerStackBytes,
                       kTimerStackBytes, kTimerThreadPriority, 0);
        OSResumeThread(&TimerThread);
    }
}

void ttKill(void) {
    if (TimesInited <= 0) {
        return;
    }
    if (--TimesInited == 0) {
        // The quit message must not be lost to a full queue, and the record is reused by the next
        // ttInit, so wait for the thread to end.
        OSSendMessage(&TimerThreadMsgQ, reinterpret_cast<OSMessage>(static_cast<std::intptr_t>(TIMERMSG_QUIT)),
                      OS_MESSAGE_BLOCK);
        OSJoinThread(&TimerThread, nullptr);
    }
}

void ttMsg(TIMERMSG message) {
    OSSendMessage(&TimerThreadMsgQ, reinterpret_cast<OSMessage>(static_cast<std::intptr_t>(message)),
                  OS_MESSAGE_NOBLOCK);
}

int SYNCTASK_add(void (*fn)(void* data, int lateness), int period, int delay, void* data) {
    if (fn == nullptr) {
        return 0;
    }
    if (period == -1) {
        period = 0;
    } else if (period == 0) {
        period = 1;
    }
    SyncTask* entry = nullptr;
    for (SyncTask& task : systemtasksubs) {
        if (task.fn == fn) {
            entry = &task;
            break;
        }
    }
    if (entry == nullptr) {
        for (SyncTask& task : systemtasksubs) {
            if (task.fn == nullptr) {
                entry = &task;
                break;
            }
        }
    }
    if (entry == nullptr) {
        return 0;
    }
    entry->fn = fn;
    entry->data = data;
    entry->period = static_cast<u32>(period);
    entry->due = TIMER_gettick() + static_cast<u32>(delay);
    entry->running = false;
    return 1;
}

void SYNCTASK_del(void (*fn)(void* data, int lateness)) {
    for (SyncTask& task : systemtasksubs) {
        if (task.fn == fn && fn != nullptr) {
            task.fn = nullptr;
            return;
        }
    }
}

void SYNCTASK_run(void) {
    if (!THREAD_iscurrent(nullptr)) {
        return;
    }
    for (SyncTask& task : systemtasksubs) {
        if (task.fn == nullptr || task.running) {
            continue;
        }
        const u32 now = TIMER_gettick();
        // Compared as a difference so that the counter's wrap does not stop the tasks.
        const s32 lateness = static_cast<s32>(now - task.due);
        if (lateness < 0) {
            continue;
        }
        task.running = true;
        task.fn(task.data, lateness);
        // The task may have deleted itself.
        task.due = TIMER_gettick() + task.period;
        task.running = false;
    }
}

void SYSTEM_addexit(void (*fn)(void)) {
    if (fn == nullptr) {
        return;
    }
    for (auto* entry : exitfunctions) {
        if (entry == fn) {
            return;
        }
    }
    for (auto*& entry : exitfunctions) {
        if (entry == nullptr) {
            entry = fn;
            return;
        }
    }
}

const CPUINFO* CPU_getinfo(void) {
    return &cpuinfo;
}

}  // extern "C"

namespace TarnThread {

void ResetTables() {
    for (SyncTask& task : systemtasksubs) {
        task = SyncTask{};
    }
    for (auto*& entry : exitfunctions) {
        entry = nullptr;
    }
    for (auto*& entry : tmrsub) {
        entry = nullptr;
    }
    for (auto*& entry : vbltmrsub) {
        entry = nullptr;
    }
    UpdateAlarm();
}

int ExitFunctionCount() {
    int count = 0;
    for (auto* entry : exitfunctions) {
        count += entry != nullptr ? 1 : 0;
    }
    return count;
}

}  // namespace TarnThread
