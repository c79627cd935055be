#include <atomic>

#include "thread/thread.h"

namespace {

constexpr int kTimerThreadPriority = 4;  // an OS priority, not a runtime one
constexpr int kTimerQueueSlots = 32;
constexpr int kTimerStackBytes = 4096;

// Written only by the timer thread; read anywhere.
std::atomic<u32> ticks{0};
std::atomic<u32> libticks{0};
std::atomic<u32> vblticks{0};
std::atomic<int> TIMERhz{0};

bool bIsTimerInited = false;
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
                // A reader that sees the new tick also sees the new library tick.
                libticks.fetch_add(1, std::memory_order_release);
                ticks.fetch_add(1, std::memory_order_release);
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
        OSCreateAlarm(&Alarm);
        OSSetPeriodicAlarm(&Alarm, OSGetTime(), static_cast<OSTime>(period), &TimerAlarmHandler);
        SYSTEM_addexit(&TIMER_restore);
        bIsTimerInited = true;
    }
    return TIMERhz.load(std::memory_order_relaxed);
}

void TIMER_restore(void) {
    if (!bIsTimerInited) {
        return;
    }
    OSCancelAlarm(&Alarm);
    ttKill();
    bIsTimerInited = false;
}

u32 TIMER_gettick(void) {
    return ticks.load(std::memory_order_acquire);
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
    entry->due = libticks.load(std::memory_order_acquire) + static_cast<u32>(delay);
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
        const u32 now = libticks.load(std::memory_order_acquire);
        // Compared as a difference so that the counter's wrap does not stop the tasks.
        const s32 lateness = static_cast<s32>(now - task.due);
        if (lateness < 0) {
            continue;
        }
        task.running = true;
        task.fn(task.data, lateness);
        // The task may have deleted itself.
        task.due = libticks.load(std::memory_order_acquire) + task.period;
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
}

int ExitFunctionCount() {
    int count = 0;
    for (auto* entry : exitfunctions) {
        count += entry != nullptr ? 1 : 0;
    }
    return count;
}

}  // namespace TarnThread
