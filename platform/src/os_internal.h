#pragma once
// The OS layer's shared core: one lock over every OS object, a host record per thread, blocking waits.
//
// Every OS object's state is read and written under Kernel::lock. A blocked thread waits for its own
// wake-up count to change, with `waitObject` naming what it waits for; whoever changes that object
// wakes the threads waiting on it. Interrupt ownership is part of the same state, so a wait can give
// it up and take it back atomically with the object it waits on.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "os_fiber.h"
#include "os_spin.h"
#include "platform/os.h"

namespace Platform::OsDetail {

struct HostThread;
struct Carrier;
class SettleLimit;

// Where a console thread created while the threads take turns runs: a context with a stack of its own.
// While turns are on, such contexts share one host thread, the turns' carrier, and hand the turn over
// among themselves by switching; the thread that started the turns and those started before them keep
// host threads of their own.
struct Context {
    FiberContext fiber;
    HostThread* owner = nullptr;
    // What "this console thread" means to the code that runs on a context, kept across its switches:
    // the record it runs under (another's, while running that one's clock steps) and `errno`.
    HostThread* self = nullptr;
    int savedErrno = 0;
    // The host thread that runs it when that one carries several: null once it has a host thread of
    // its own (the turns stopped, or the wait for the system to settle gave up on a thread that never
    // waits). Written under the kernel lock.
    Carrier* carrier = nullptr;
    // Set once its registers are saved after it switched away: until then no other host thread may
    // run it.
    std::atomic<bool> saved{true};
    // Given the turn by the carrier's watch because its wait's limit passed (see WaitAsContextLocked).
    bool limitPassed = false;
    // How deep it is in calls of the OS layer (a Lock alive in its frames, or its start): a context is
    // stopped by a signal only outside them (see the carrier's eviction). Written by the context itself.
    std::atomic<int> osDepth{0};
};

// A host thread that runs contexts. Its contexts switch only while waiting for the turn, each running
// until it waits; the carrier is blocked only when none of them may run. The turns' carrier is the host
// thread of the thread that started the turns, whose own stack (`home`) is one of its contexts.
struct Carrier {
    Context* running = nullptr;      // under the kernel lock
    std::vector<Context*> hosted;    // the contexts it runs, the running one among them
    Context* switchedFrom = nullptr; // the context whose switch is under way, marked saved by the next
    std::shared_ptr<HostThread> leaving;  // a context that has ended, kept until another runs
    std::atomic<u32> word{0};        // moves on whenever the turn does; the carrier blocks on it
    std::atomic<u32> waiters{0};
    SpinBudget spin{kTurnSpinLimit};
    bool takesTurns = false;         // the turns' carrier
    // A context parked with a limit on its wait: the watch (a host thread of its own) gives it the turn
    // and a host thread once the limit passes while the carrier runs another.
    Context* limited = nullptr;
    HostThread* limitedFor = nullptr;  // the record whose turn it waits for
    const SettleLimit* limit = nullptr;
    bool watched = false;            // a watch has been started and not yet ended
    std::chrono::nanoseconds watchEvery{0};  // how often the watch looks (a quarter of the least limit)
    std::atomic<u32> watchWord{0};
    // The carrier's own stack: a context that ends switches to it when no other is to run. It never
    // moves to another host thread: its frames may hold addresses of this one's own state.
    Context* home = nullptr;
    std::unique_ptr<Context> ownHome;  // the turns' carrier's: the thread that started the turns
    bool blocked = false;  // a context of it waits in BlockOnCarrierLocked (under the kernel lock)
    // A context that has run past a way out of the turns and is to be taken off the carrier: a signal
    // stops it where it runs the program's own code outside any OS or host-bound call, and the watch
    // gives it a host thread of its own (see EvictHolderLocked).
    Context* evictTarget = nullptr;
    Context* evicted = nullptr;
    long hostTid = 0;  // the host thread, for the signal
};

// Thrown to end a console thread that runs on a context of its own (OSExitThread, a cancel): its stack
// unwinds to the context's entry, which then hands the turn on and switches away for good. A host
// thread ends with pthread_exit instead.
struct ContextExit {
    void* value = nullptr;
};

// Always owned by shared pointers: a wake-up given after the kernel lock is let go keeps it alive.
struct HostThread : std::enable_shared_from_this<HostThread> {
    OSThread* record = nullptr;
    OSThread ownRecord{};  // the record of a thread the OS did not create
    bool created = false;  // made by OSCreateThread (else adopted)
    bool ended = false;
    bool cancelRequested = false;
    std::atomic<u32> wakeups{0};  // counts WakeThreadLocked calls; a waiter blocks until it changes
    std::atomic<bool> blocked{false};  // asleep on `wakeups` (not merely spinning), so it needs a futex wake
    SpinBudget wakeSpin;  // how long the thread watches `wakeups` before it blocks; its own use only
    SpinBudget turnSpin{kTurnSpinLimit};  // the same for `turns`
    bool asleep = false;  // in SleepLocked, having seen `wakeups` at `asleepAt`
    u32 asleepAt = 0;
    const void* waitObject = nullptr;
    const char* waitWhat = nullptr;  // what it waits for, in words, for the report of a stopped system
    bool wantsInterrupts = false;  // waiting to take the interrupt lock back
    std::vector<OSMutex*> heldMutexes;
    // Turns (fast-forward): the system's threads run one at a time, each until it waits.
    bool takesTurns = false;     // created by the OS, the timer, or the thread that started turns
    u64 turnOrder = 0;           // among equal priorities, the earlier thread goes first
    std::atomic<u32> turns{0};   // moves on each time the thread is given the turn; it blocks on it
    std::atomic<u32> turnWaiters{0};  // host threads blocked on `turns`, so it needs a futex wake
    // Waiting for the turn inside an advance of the clock, with nothing to do on getting it but run the
    // next expiry's alarms: the thread handing the turn over may run them in its stead (see
    // AdvanceInTurnLocked). Null otherwise.
    struct ClockAdvance* parkedAdvance = nullptr;
    // The host thread running this thread's steps meanwhile (its HostToken), or null; this thread's
    // own host thread does not take the turn while another runs under its record.
    const void* runner = nullptr;
    OSThreadFunc func = nullptr;
    void* param = nullptr;
    // The context it runs on, when it is one (see Context); null for a plain host thread.
    std::unique_ptr<Context> context;
};

struct Kernel {
    std::mutex lock;
    HostThread* interruptOwner = nullptr;
    std::vector<HostThread*> threads;  // every host thread that has a record and has not ended
    std::unordered_map<OSThread*, std::shared_ptr<HostThread>> records;  // live or not yet joined
    std::vector<std::shared_ptr<HostThread>> adoptedFree;  // ended adopted records, for reuse
    HostThread* settleWatcher = nullptr;  // waits for the system to settle (WaitUntilSettled)
    // Turns: while on, only `turn` of the threads that take turns runs; null when none may.
    bool turnsOn = false;
    HostThread* turn = nullptr;
    u64 nextTurnOrder = 1;
    Carrier* carrier = nullptr;  // the turns' carrier, while turns are on
};

// Wake-ups asked for under the kernel lock, given once the lock is let go: a thread woken while the
// waker still holds the lock would only block again on it, a second trip through the host scheduler.
void GivePendingWakeups();

// Counts the running context into an OS call for as long as the Lock lives (set up before the lock is
// taken, ended after it is let go).
class OsCall {
public:
    OsCall();
    ~OsCall();
    OsCall(const OsCall&) = delete;
    OsCall& operator=(const OsCall&) = delete;

private:
    Context* mContext;
};

// The kernel lock: its release gives the wake-ups asked for under it.
class Lock : private OsCall, public SpinningLock {
public:
    explicit Lock(std::mutex& mutex) : SpinningLock(mutex) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() {
        if (owns_lock()) unlock();
    }
    void unlock() {
        SpinningLock::unlock();
        GivePendingWakeups();
    }
};

// Built on first use and never destroyed: threads may still use it while the process ends.
Kernel& K();

// The calling thread's record, adopting the thread if the OS did not create it.
HostThread& SelfLocked();
// Binds the calling host thread to a record made by OSCreateThread or NewAdoptedLocked.
void SetSelf(HostThread* self);
// A record for a host thread the OS did not create, registered now: for a thread the platform starts
// itself, so that it has its place among the threads before it first runs.
std::shared_ptr<HostThread> NewAdoptedLocked();
HostThread* FindLocked(OSThread* thread);
// Wakes every thread waiting on `object`.
void WakeLocked(const void* object);
// Wakes one thread, whatever it waits for.
void WakeThreadLocked(HostThread& thread);
// Gives up the kernel lock until the thread is woken, then takes it back. Wake-ups that come after
// the caller last looked at the state under the lock are never missed.
void SleepLocked(Lock& lk, HostThread& self);
// The same with a time limit (a negative one waits without limit) and no spin: for a thread that
// sleeps until a deadline far off, such as the timer.
void SleepLockedFor(Lock& lk, HostThread& self, std::chrono::nanoseconds limit);

// Blocks until ready() holds. At a freeze point the wait also does not finish while the thread
// is suspended, and a cancelled thread returns false at once (the caller cleans up and calls
// ExitCancelledLocked). Interrupts the caller holds are given up while it waits. `what` says in words
// what it waits for, for the report of a stopped system.
template <typename Ready>
bool WaitLocked(Lock& lk, HostThread& self, const void* object, const char* what, bool freezePoint, Ready ready);
[[noreturn]] void ExitCancelledLocked(Lock& lk, HostThread& self);
// A host thread about to end with pthread_exit that carries the turns' contexts lets them go on on
// host threads of their own.
void ReleaseContextsBeforeExitLocked(const HostThread& self);
// Turns. The thread holding the turn that stops to wait hands it to the first thread able to run, by
// priority and then age; drive work queued meanwhile is done at that hand-over, by the thread handing
// over (as an interrupt would run on whatever thread it finds). With nothing able to run, the turn goes
// to the thread waiting for the system to settle, or to nobody until a wake-up from outside.
bool TakesTurnsLocked(const HostThread& thread);
// Enters the thread into the turns (and starts them when `start`, giving the caller the turn).
void JoinTurnsLocked(HostThread& self, bool start);
void StopTurnsLocked(Lock& lk);
// Taking turns, a thread created now runs on a context of the turns' carrier; false when the host
// gives no memory for its stack.
bool MakeContextLocked(HostThread& host);
// Whether the calling console thread runs on a context of its own (ends by ContextExit).
bool OnOwnContextLocked(const HostThread& self);
// The entry of a thread's context: runs `thread` (as a host thread's start does) and switches away.
void RunThread(std::shared_ptr<HostThread> host);

// Hands the turn on; `self` (the holder) has just fallen asleep, ended or yields.
void HandOverLocked(Lock& lk, HostThread& self, bool yielding);
// The holder lets every ready thread that comes before it run first, and runs on when they wait (or,
// with a limit, once it passes: see AwaitTurnLocked).
class SettleLimit;
void PreemptLocked(Lock& lk, HostThread& self, const SettleLimit* limit = nullptr);
// How long a wait for the system may last before it gives up on a thread that never waits. It counts
// the program's own processor time, not the host's clock: a host too loaded to run the program for a
// while must not make a slow turn look like one that never ends, since taking over then changes what
// the run does. The host's clock backs it up only much later, for a thread stuck outside any wait.
class SettleLimit {
public:
    SettleLimit() = default;  // none
    explicit SettleLimit(std::chrono::nanoseconds limit);
    bool Set() const { return mSet; }
    std::chrono::nanoseconds Limit() const { return mLimit; }
    bool Passed() const;
    // How long to block before looking again (never more than what is left).
    std::chrono::nanoseconds Left() const;

    // Most looks need no reading of the processor time (a system call each, several a pass): the
    // program uses at most its CPUs' worth of it per second of the clock, so while the clock since the
    // start times that count is short of the limit, the limit has not passed.
    static int CpusAtMost();

private:
    static constexpr int kWallBackstop = 60;  // times the limit
    // What of the limit is surely left by the clock alone; zero or less when it takes the processor time.
    std::chrono::nanoseconds SurelyLeft(std::chrono::steady_clock::time_point now) const;
    bool mSet = false;
    std::chrono::nanoseconds mLimit{};
    std::chrono::nanoseconds mProcessorUntil{};
    std::chrono::steady_clock::time_point mWallStart{};
    std::chrono::steady_clock::time_point mWallUntil{};
};
// An advance of a stepped clock up to `target` while the threads take turns: the clock goes from one
// alarm expiry to the next, the alarms due at each run, and the threads they woke that come before the
// advancing thread run before the clock moves on.
struct ClockAdvance {
    std::atomic<OSTime>* now;
    OSTime target;
    OSTime before = 0;     // where the last step left the clock
    bool stepped = false;  // whether any step was made
    // A wait for the system to settle follows the advance, limited so (SteppedClock::AdvanceTicksAndSettle):
    // the thread running the steps for the advancer (RunAdvanceForLocked) may finish the advance and
    // begin the wait, its first sleep included, which `settling` then says.
    const SettleLimit* settleLimit = nullptr;
    bool settling = false;
};
// Carries out the whole advance on `self`, which takes turns.
void AdvanceInTurnLocked(Lock& lk, HostThread& self, ClockAdvance& advance);
// One step of the advance, on the record `self`: the next expiry due by the target, unless a handler
// re-armed an alarm no later than the last step (that would hold the clock at one instant forever).
// False when no step is left.
bool StepAdvanceLocked(Lock& lk, HostThread& self, ClockAdvance& advance);
// Once no step is left: the clock set to the target, unless an alarm is due by then (false; the
// advancer runs it itself, as AdvanceInTurnLocked does).
bool FinishAdvanceLocked(ClockAdvance& advance);
// The wait for the system to settle of `self` (WaitUntilSettled), under the lock; `begun` when the
// thread that finished its advance went through the wait's first look and sleep for it.
bool SettleLocked(Lock& lk, HostThread& self, const SettleLimit& until, bool begun, std::chrono::milliseconds limit);
// What tells the calling host thread apart, whatever record it runs under.
const void* HostToken();
// Blocks until the caller holds the turn (at once when turns are off or it takes none). With a limit,
// it takes the turn anyway when the limit passes: false then.
bool AwaitTurnLocked(Lock& lk, HostThread& self, const SettleLimit& limit = {});
// Taking turns: no thread other than `self` can run (or holds the turn).
bool NoOtherReadyLocked(const HostThread& self);
// Runs the work of devices (the drive) that waits for a hand-over; true when it did any. No lock held.
bool ServiceDevices();
// A cheap look, under any lock: false when no device has work queued for a hand-over.
bool DevicesMayHaveWork();
// The same from under the lock (given up meanwhile), on a record of its own: the completions' OS calls
// leave the calling thread's wait alone, as an interrupt's do.
bool ServiceDevicesLocked(Lock& lk);

// True when every thread made by OSCreateThread other than `self` sleeps in an OS wait with no
// wake-up pending: nothing it could do until something else wakes it.
bool CreatedThreadsSettledLocked(const HostThread& self);
// Ends the calling thread's bookkeeping: releases interrupts and mutexes, marks the record, wakes joiners.
void FinishLocked(HostThread& self, void* val);

// Interrupt ownership.
bool HoldsInterruptsLocked(const HostThread& self);
void AcquireInterruptsLocked(Lock& lk, HostThread& self);
void ReleaseInterruptsLocked();

// Thread record state read under the lock (tests use it to see a thread blocked or frozen).
u16 ThreadStateOf(OSThread* thread);

// Time base.
bool ClockReplaced();
// Makes the timer thread look at the alarms and the clock again.
void WakeTimerLocked();

// Resets for Platform::ResetOSState.
void ResetAlarms();
void ResetSystemControl();

template <typename Ready>
bool WaitLocked(Lock& lk, HostThread& self, const void* object, const char* what, bool freezePoint, Ready ready) {
    Kernel& k = K();
    const bool keepInterrupts = HoldsInterruptsLocked(self);
    if (keepInterrupts) {
        ReleaseInterruptsLocked();
    }
    const u16 previousState = self.record->state;
    if (previousState != OS_THREAD_STATE_READY) {  // a thread not started yet stays ready
        self.record->state = OS_THREAD_STATE_WAITING;
    }
    self.waitObject = object;
    self.waitWhat = what;
    bool finished = true;
    for (;;) {
        if (freezePoint && self.cancelRequested) {
            finished = false;
            break;
        }
        const bool frozen = freezePoint && self.record->suspend > 0;
        const bool proceed = !frozen && ready();
        if (proceed && (!keepInterrupts || k.interruptOwner == nullptr)) {
            break;
        }
        // Only a thread that waits for nothing but the interrupts is woken when they are released:
        // every other release would wake a sleeper (a suspended watchdog, say) for nothing.
        self.wantsInterrupts = proceed;
        SleepLocked(lk, self);
    }
    self.waitObject = nullptr;
    self.waitWhat = nullptr;
    self.wantsInterrupts = false;
    if (!finished) {
        return false;
    }
    if (keepInterrupts) {
        k.interruptOwner = &self;
    }
    self.record->state = previousState;
    return true;
}

}  // namespace Platform::OsDetail
