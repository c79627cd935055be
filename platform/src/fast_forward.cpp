#include "platform/fast_forward.h"

#include <vector>

#include "os_internal.h"
#include "platform/os_report.h"
#include "platform/settings.h"
#include "platform/vi.h"
#include "settle.h"

namespace Platform {
namespace {

// The retrace interval as a fraction of time-base ticks: 60,750,000 x 1001 / 60,000 for the 60 Hz
// modes, 60,750,000 / 50 for the 50 Hz ones.
constexpr OSTime kTicks60Numerator = OS_TIMER_CLOCK * 1001;
constexpr OSTime kTicks60Denominator = 60000;
constexpr OSTime kTicks50 = OS_TIMER_CLOCK / 50;
static_assert(kTicks50 * 50 == OS_TIMER_CLOCK);

struct FastForward {
    SteppedClock clock{kFastForwardStart};
    // Passes since the clock last changed rate, and where it stood then: every pass lands on an exact
    // multiple of the interval, however many there are.
    OSTime base = kFastForwardStart;
    u64 passes = 0;
    bool fiftyHertz = false;
};

std::atomic<FastForward*> gFast{nullptr};
// Every fast-forward state ever started: other threads may read a clock after its run has stopped, so
// none is freed, and each stays reachable.
std::vector<FastForward*>* const gStarted = new std::vector<FastForward*>;

bool FiftyHertz(u32 tvMode) { return (tvMode >> 2) == VI_PAL; }

OSTime Elapsed(u64 passes, bool fiftyHertz) {
    const OSTime count = static_cast<OSTime>(passes);
    return fiftyHertz ? count * kTicks50 : count * kTicks60Numerator / kTicks60Denominator;
}

}  // namespace

void SteppedClock::AdvanceTicks(OSTime ticks) {
    const OSTime target = mNow.load() + (ticks > 0 ? ticks : 0);
    {
        // Taking turns, the caller runs the alarms itself, with no timer thread to wait for.
        using namespace OsDetail;
        Lock lk(K().lock);
        HostThread& self = SelfLocked();
        if (TakesTurnsLocked(self)) {
            ClockAdvance advance{&mNow, target};
            AdvanceInTurnLocked(lk, self, advance);
            return;
        }
    }
    OSTime next = 0;
    while (NextAlarmTime(&next) && next <= target) {
        if (next > mNow.load()) {
            mNow.store(next);
        }
        const OSTime before = mNow.load();
        TimeSourceAdvanced();
        // A handler that re-arms its alarm at once would keep this loop at one instant forever;
        // the timer thread has run everything due now, so what is left lies ahead or is not ours.
        if (NextAlarmTime(&next) && next <= before) {
            break;
        }
    }
    mNow.store(target);
    // With nothing due by the end, the timer has nothing to look at: it sleeps until an alarm is set.
    if (NextAlarmTime(&next) && next <= target) {
        TimeSourceAdvanced();
    }
}

bool SteppedClock::AdvanceTicksAndSettle(OSTime ticks, std::chrono::milliseconds limit) {
    {
        using namespace OsDetail;
        const OSTime target = mNow.load() + (ticks > 0 ? ticks : 0);
        Lock lk(K().lock);
        HostThread& self = SelfLocked();
        if (TakesTurnsLocked(self)) {
            // The limit counts from before the advance: the advance's waits for the turn are limited by
            // it too, since the wait may begin in one of them.
            const SettleLimit until{limit};
            ClockAdvance advance{&mNow, target};
            advance.settleLimit = &until;
            AdvanceInTurnLocked(lk, self, advance);
            return SettleLocked(lk, self, until, advance.settling, limit);
        }
    }
    AdvanceTicks(ticks);
    return WaitUntilSettled(limit);
}

void FastForwardStart() {
    if (gFast.load() != nullptr) {
        return;
    }
    auto* fast = new FastForward;
    gStarted->push_back(fast);
    SetTimeSource(&fast->clock);
    ViSetDeterministic(true);
    SettleDetail::SetDriveInline(true);
    // The threads take turns, yet they keep every CPU they may use: a loaded host can leave one CPU to
    // other work for a minute and more, and threads held to it would stop with it while other CPUs
    // are free.
    {
        // From here the system's threads take turns, the caller first.
        using namespace OsDetail;
        Lock lk(K().lock);
        JoinTurnsLocked(SelfLocked(), true);
    }
    gFast.store(fast);
}

bool FastForwardRunning() { return gFast.load() != nullptr; }

void FastForwardStop() {
    // The clock itself is never freed: a thread may still be reading it.
    if (gFast.exchange(nullptr) != nullptr) {
        {
            using namespace OsDetail;
            Lock lk(K().lock);
            StopTurnsLocked(lk);
        }
        SettleDetail::SetDriveInline(false);
        SetTimeSource(nullptr);
    }
}

void FastForwardPass() {
    FastForward* fast = gFast.load();
    if (fast == nullptr) {
        return;
    }
    VIWaitForRetrace();
    const bool fiftyHertz = FiftyHertz(ViShown().tvMode);
    if (fiftyHertz != fast->fiftyHertz) {
        fast->base += Elapsed(fast->passes, fast->fiftyHertz);
        fast->passes = 0;
        fast->fiftyHertz = fiftyHertz;
    }
    ++fast->passes;
    const OSTime target = fast->base + Elapsed(fast->passes, fiftyHertz);
    // A pass that has not settled after this much of the program's processor time is carried on from
    // with a diagnostic: a thread that never sleeps in an OS wait would otherwise stop the run. Time the
    // host gives to other work does not count, or a loaded host would change the run.
    fast->clock.AdvanceTicksAndSettle(target - fast->clock.Now(), std::chrono::milliseconds(Settings().settleLimitMs));
}

void FastForwardSleep(OSTime ticks) {
    FastForward* fast = gFast.load();
    if (fast == nullptr || ticks <= 0) {
        return;
    }
    fast->base += ticks;
    fast->clock.AdvanceTicks(ticks);
}

bool WaitUntilSettled(std::chrono::milliseconds limit) {
    using namespace OsDetail;
    const SettleLimit until{limit};
    Lock lk(K().lock);
    return SettleLocked(lk, SelfLocked(), until, false, limit);
}

bool OsDetail::SettleLocked(Lock& lk, HostThread& self, const SettleLimit& until, bool begun, std::chrono::milliseconds limit) {
    Kernel& k = K();
    k.settleWatcher = &self;
    SettleDetail::gWatched.store(true);
    // Begun for it, the wait has had its first sleep: the turn has come back since.
    if (begun) self.asleep = false;
    bool settled = false;
    for (;;) {
        if (TakesTurnsLocked(self)) {
            // Taking turns, the watcher runs again only once no other thread can: what is left is the
            // drive's work, done here.
            if (!ServiceDevicesLocked(lk) && NoOtherReadyLocked(self)) {
                settled = true;
                break;
            }
        } else if (CreatedThreadsSettledLocked(self) && SettleDetail::DriveIdle()) {
            // The drive's lock is taken inside the kernel's, never the other way round.
            settled = true;
            break;
        }
        if (until.Passed()) {
            break;
        }
        SleepLockedFor(lk, self, until.Left());
    }
    k.settleWatcher = nullptr;
    SettleDetail::gWatched.store(false);
    lk.unlock();
    if (!settled) {
        OSReport("OS: the system did not settle within %lld ms; the run goes on, but may not repeat exactly\n",
                 static_cast<long long>(limit.count()));
    }
    return settled;
}

bool OsDetail::ServiceDevices() { return SettleDetail::ServiceDrive(); }
bool OsDetail::DevicesMayHaveWork() { return SettleDetail::DriveMayHaveWork(); }

void SettleDetail::DriveWentIdle() {
    using namespace OsDetail;
    Lock lk(K().lock);
    if (K().settleWatcher != nullptr) {
        WakeThreadLocked(*K().settleWatcher);
    }
}

}  // namespace Platform
