#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "os_internal.h"
#include "platform/os_report.h"

using namespace Platform::OsDetail;

namespace {

// The timer thread is not asleep: it looks at the alarms before it sleeps again.
constexpr OSTime kTimerAwake = std::numeric_limits<OSTime>::min();
constexpr OSTime kTimerSleepsForever = std::numeric_limits<OSTime>::max();

struct AlarmState {
    std::vector<OSAlarm*> armed;
    OSAlarm* running = nullptr;  // whose handler the timer thread is calling
    HostThread* timer = nullptr;
    bool timerStarted = false;
    u64 advancesRequested = 0;  // clock moves announced by TimeSourceAdvanced
    u64 advancesDone = 0;       // the last of them after which no alarm was due
    // The expiry the timer thread sleeps until; it needs waking only for an alarm due earlier.
    OSTime timerSleepsUntil = kTimerAwake;
};

AlarmState& A() {
    static AlarmState* state = new AlarmState;
    return *state;
}

// Wait objects.
const int gTimerToken = 0;
const int gAdvanceToken = 0;
const int gRunningToken = 0;

constexpr s64 FloorDiv(s64 a, s64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

void RemoveLocked(OSAlarm* alarm) { std::erase(A().armed, alarm); }

OSAlarm* EarliestLocked() {
    OSAlarm* earliest = nullptr;
    for (OSAlarm* alarm : A().armed) {
        if (earliest == nullptr || alarm->fire < earliest->fire) {
            earliest = alarm;
        }
    }
    return earliest;
}

void FireLocked(Lock& lk, OSAlarm* alarm, OSTime now) {
    AlarmState& a = A();
    const OSAlarmHandler handler = alarm->handler;
    RemoveLocked(alarm);
    if (alarm->period > 0) {
        // The next expiry of the series after now: a late handler does not make up the ones it missed.
        alarm->fire = alarm->start + alarm->period * (FloorDiv(now - alarm->start, alarm->period) + 1);
        a.armed.push_back(alarm);
    } else {
        alarm->handler = nullptr;
    }
    a.running = alarm;
    OSContext context{now};
    lk.unlock();
    handler(alarm, &context);
    lk.lock();
    a.running = nullptr;
    WakeLocked(&gRunningToken);
}

// Alarm handlers take the interrupt lock before the due alarm is chosen, so a thread that disables
// interrupts and then sets or cancels an alarm is never overtaken by an expiry in between.
void TimerMain(std::shared_ptr<HostThread> host) {
    pthread_setname_np(pthread_self(), "os-alarms");
    SetSelf(host.get());
    Lock lk(K().lock);
    AlarmState& a = A();
    HostThread& self = *host;
    AwaitTurnLocked(lk, self);
    self.asleep = false;
    self.waitObject = nullptr;
    self.waitWhat = nullptr;
    for (;;) {
        const u64 seen = a.advancesRequested;
        const OSTime now = OSGetTime();
        OSAlarm* due = EarliestLocked();
        if (due == nullptr || due->fire > now) {
            if (a.advancesDone != seen) {
                a.advancesDone = seen;
                WakeLocked(&gAdvanceToken);
            }
            self.waitObject = &gTimerToken;
            self.waitWhat = "its next alarm";
            if (due == nullptr || ClockReplaced()) {
                a.timerSleepsUntil = kTimerSleepsForever;
                SleepLockedFor(lk, self, std::chrono::nanoseconds(-1));
            } else {
                a.timerSleepsUntil = due->fire;
                // Rounded up: waking a hair before the expiry would cost a second wake-up for it.
                const OSTime wait = std::min<OSTime>(due->fire - now, OS_TIMER_CLOCK);
                SleepLockedFor(lk, self, std::chrono::nanoseconds((wait * 1000000000 + OS_TIMER_CLOCK - 1) / OS_TIMER_CLOCK));
            }
            a.timerSleepsUntil = kTimerAwake;
            self.waitObject = nullptr;
            self.waitWhat = nullptr;
            continue;
        }
        AcquireInterruptsLocked(lk, self);
        const OSTime fireTime = OSGetTime();
        due = EarliestLocked();
        if (due != nullptr && due->fire <= fireTime) {
            FireLocked(lk, due, fireTime);
        }
        ReleaseInterruptsLocked();
    }
}

void ArmLocked(OSAlarm* alarm) {
    AlarmState& a = A();
    a.armed.push_back(alarm);
    if (!a.timerStarted) {
        a.timerStarted = true;
        // Registered here, not by the thread when it first runs, so that it takes its turns in the
        // same place in every run. It starts as if asleep for the timer's wake-up, which follows.
        std::shared_ptr<HostThread> host = NewAdoptedLocked();
        host->waitObject = &gTimerToken;
        host->waitWhat = "its next alarm";
        host->asleep = true;
        host->asleepAt = host->wakeups.load();
        JoinTurnsLocked(*host, false);
        a.timer = host.get();
        std::thread(TimerMain, std::move(host)).detach();
    }
    // An alarm due after the one the timer sleeps for is found when that one wakes it. A replaced
    // clock does not move by itself, so the timer looks again whatever the alarm; unless the threads
    // take turns, when the thread that moves the clock runs what falls due itself.
    if (K().turnsOn) {
        return;
    }
    if (ClockReplaced() || alarm->fire < a.timerSleepsUntil) {
        WakeTimerLocked();
    }
}

}  // namespace

namespace Platform::OsDetail {

void WakeTimerLocked() { WakeLocked(&gTimerToken); }

void ResetAlarms() {
    Lock lk(K().lock);
    HostThread& self = SelfLocked();
    if (&self != A().timer) {
        WaitLocked(lk, self, &gRunningToken, "an alarm's handler", false, [] { return A().running == nullptr; });
    }
    A().armed.clear();
    WakeTimerLocked();
}

}  // namespace Platform::OsDetail

extern "C" void OSCreateAlarm(OSAlarm* alarm) {
    Lock lk(K().lock);
    RemoveLocked(alarm);
    *alarm = OSAlarm{};
}

extern "C" void OSSetAlarm(OSAlarm* alarm, OSTime tick, OSAlarmHandler handler) {
    if (handler == nullptr) {
        OSReport("OSSetAlarm: no handler; the alarm stays disarmed\n");
        return;
    }
    Lock lk(K().lock);
    RemoveLocked(alarm);
    alarm->handler = handler;
    alarm->period = 0;
    alarm->start = 0;
    alarm->fire = OSGetTime() + std::max<OSTime>(tick, 0);
    ArmLocked(alarm);
}

extern "C" void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler) {
    if (handler == nullptr || period <= 0) {
        OSReport("OSSetPeriodicAlarm: needs a handler and a period above 0 (period %lld); the alarm stays disarmed\n",
                 static_cast<long long>(period));
        return;
    }
    Lock lk(K().lock);
    RemoveLocked(alarm);
    const OSTime now = OSGetTime();
    alarm->handler = handler;
    alarm->period = period;
    alarm->start = start;
    // The first expiry at or after now.
    alarm->fire = start >= now ? start : start - period * FloorDiv(start - now, period);
    ArmLocked(alarm);
}

extern "C" void OSCancelAlarm(OSAlarm* alarm) {
    Lock lk(K().lock);
    HostThread& self = SelfLocked();
    // The timer is not woken: at worst it wakes once for the expiry that is gone and sleeps again.
    RemoveLocked(alarm);
    alarm->handler = nullptr;
    if (&self != A().timer) {
        WaitLocked(lk, self, &gRunningToken, "an alarm's handler", false, [alarm] { return A().running != alarm; });
    }
}

extern "C" void OSSetAlarmUserData(OSAlarm* alarm, void* data) {
    Lock lk(K().lock);
    alarm->userData = data;
}

extern "C" void* OSGetAlarmUserData(const OSAlarm* alarm) {
    Lock lk(K().lock);
    return alarm->userData;
}

namespace {

// Taking turns, the clock moves only on the thread that advances it, and that thread runs the alarms
// then due, as the console ran them on whichever thread the timer interrupted. Each alarm due on entry
// fires once: one that a handler sets for the same instant waits for the next call.
void FireDueInTurnLocked(Lock& lk, HostThread& self) {
    const bool held = HoldsInterruptsLocked(self);
    for (std::size_t left = A().armed.size(); left > 0; --left) {
        OSAlarm* due = EarliestLocked();
        if (due == nullptr || due->fire > OSGetTime()) {
            break;
        }
        if (!held) {
            AcquireInterruptsLocked(lk, self);
        }
        const OSTime fireTime = OSGetTime();
        due = EarliestLocked();
        if (due != nullptr && due->fire <= fireTime) {
            FireLocked(lk, due, fireTime);
        }
        if (!held) {
            ReleaseInterruptsLocked();
        }
    }
}

}  // namespace

namespace Platform::OsDetail {

bool StepAdvanceLocked(Lock& lk, HostThread& self, ClockAdvance& advance) {
    const OSAlarm* due = EarliestLocked();
    if (due == nullptr || due->fire > advance.target || (advance.stepped && due->fire <= advance.before)) {
        return false;
    }
    if (due->fire > advance.now->load()) {
        advance.now->store(due->fire);
    }
    advance.before = advance.now->load();
    advance.stepped = true;
    FireDueInTurnLocked(lk, self);
    return true;
}

bool FinishAdvanceLocked(ClockAdvance& advance) {
    const OSAlarm* due = EarliestLocked();
    if (due != nullptr && due->fire <= advance.target) return false;
    advance.now->store(advance.target);
    return true;
}

void AdvanceInTurnLocked(Lock& lk, HostThread& self, ClockAdvance& advance) {
    while (!advance.settling && StepAdvanceLocked(lk, self, advance)) {
        // Threads the handlers woke that come before this one run now, before the clock moves on;
        // meanwhile the steps may be run for this thread (HandOverLocked), and the advance finished.
        self.parkedAdvance = &advance;
        PreemptLocked(lk, self, advance.settleLimit);
        self.parkedAdvance = nullptr;
    }
    if (advance.settling) return;
    advance.now->store(advance.target);
    const OSAlarm* due = EarliestLocked();
    if (due != nullptr && due->fire <= advance.target) {
        FireDueInTurnLocked(lk, self);
        PreemptLocked(lk, self);
    }
}

}  // namespace Platform::OsDetail

namespace Platform {

void TimeSourceAdvanced() {
    Lock lk(K().lock);
    AlarmState& a = A();
    HostThread& self = SelfLocked();
    if (TakesTurnsLocked(self)) {
        FireDueInTurnLocked(lk, self);
        // Threads the handlers woke that come before this one run now, before the clock moves on.
        PreemptLocked(lk, self);
        return;
    }
    WakeTimerLocked();
    if (!a.timerStarted || &self == a.timer || HoldsInterruptsLocked(self)) {
        return;
    }
    const u64 target = ++a.advancesRequested;
    WaitLocked(lk, self, &gAdvanceToken, "the alarms due", false, [&] { return a.advancesDone >= target; });
}

bool NextAlarmTime(OSTime* fire) {
    Lock lk(K().lock);
    const OSAlarm* earliest = EarliestLocked();
    if (earliest == nullptr) {
        return false;
    }
    *fire = earliest->fire;
    return true;
}

}  // namespace Platform
