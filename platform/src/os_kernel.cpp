#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "os_internal.h"
#include "platform/os_report.h"
#include "platform/host_bound.h"
#include "settle.h"

namespace Platform::OsDetail {

u32 FallAsleepLocked(HostThread& self);

namespace {

// Threads the OS did not create get a record on first use and give it back when they end.
struct AdoptedSlot {
    std::shared_ptr<HostThread> host;
    ~AdoptedSlot() {
        if (!host) {
            return;
        }
        Lock lk(K().lock);
        if (!host->ended) {
            FinishLocked(*host, nullptr);
        }
        K().adoptedFree.push_back(std::move(host));
    }
};

// The futex calls themselves: the standard library's atomic wait yields the processor a few times
// before it sleeps, a system call each that a sleeping thread does not need.
void FutexWait(std::atomic<u32>& word, u32 seen, const timespec* limit) {
    static_assert(sizeof(std::atomic<u32>) == sizeof(u32) && std::atomic<u32>::is_always_lock_free);
    syscall(SYS_futex, reinterpret_cast<u32*>(&word), FUTEX_WAIT_PRIVATE, seen, limit, nullptr, 0);
}

void FutexWaitFor(std::atomic<u32>& word, u32 seen, std::chrono::nanoseconds span) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
    const timespec relative{static_cast<time_t>(seconds.count()), static_cast<long>((span - seconds).count())};
    FutexWait(word, seen, &relative);
}

// A wait bounded by the settle limit when one is set, so the waiter can look whether it has passed.
void FutexWaitWithin(std::atomic<u32>& word, u32 seen, const SettleLimit& limit) {
    if (limit.Set()) {
        FutexWaitFor(word, seen, limit.Left());
    } else {
        FutexWait(word, seen, nullptr);
    }
}

// Blocks until `wakeups` moves on from `seen` (or the limit passes, or a spurious return).
void Block(HostThread& self, u32 seen, const timespec* limit) {
    self.blocked.store(true, std::memory_order_seq_cst);
    // A wake-up between the load and the wait makes the wait return at once; an early return
    // is harmless, as every caller looks at its state again.
    if (self.wakeups.load(std::memory_order_seq_cst) == seen) {
        FutexWait(self.wakeups, seen, limit);
    }
    self.blocked.store(false, std::memory_order_relaxed);
}

void FutexWake(std::atomic<u32>& word, int waiters) {
    syscall(SYS_futex, reinterpret_cast<u32*>(&word), FUTEX_WAKE_PRIVATE, waiters, nullptr, nullptr, 0);
}

void FutexWakeOne(std::atomic<u32>& word) { FutexWake(word, 1); }


thread_local HostThread* tSelf = nullptr;

// What a host thread keeps for itself, in one object so that its parts go in a fixed order when the
// thread ends: its adopted records first, whose ends may still wake threads, then the list those
// wake-ups wait in until the kernel lock is let go.
struct ThreadLocal {
    std::vector<std::shared_ptr<HostThread>> pendingWakeups;  // asked for under the kernel lock; usually one
    std::vector<std::shared_ptr<HostThread>> pendingTurns;    // turns given under it, the same way
    AdoptedSlot adopted;
    // The record device work done at a hand-over runs under, as an interrupt would: the OS calls of a
    // completion must not touch the record of the thread that waits meanwhile.
    AdoptedSlot interrupt;
    // A hand-over between contexts of the turns' carrier asked under the kernel lock, woken after it.
    Carrier* pendingCarrier = nullptr;
    SpinBudget lentSpin{kTurnSpinLimit};  // for a host thread running another's steps
};
thread_local ThreadLocal tLocal;
thread_local Carrier* tCarrier = nullptr;  // the host thread's carrier, once it has run a context

// The host thread's own state is reached only through these, never inlined: a context may go on on
// another host thread after a switch, and code that spans the switch must not keep an address of the
// first one's state.
[[gnu::noinline]] HostThread*& SelfSlot() { return tSelf; }
[[gnu::noinline]] ThreadLocal& Local() { return tLocal; }
[[gnu::noinline]] Carrier*& CarrierSlot() { return tCarrier; }
void DisbandCarrierLocked(Carrier& carrier);
void StartCarrierLocked(HostThread& self);
void LeaveStoppedCarrierLocked(Lock& lk);
// The carrier of a host thread given a context of its own (see RunAsOwnHost), made on first use.
Carrier& HostCarrier() {
    Carrier*& carrier = CarrierSlot();
    if (carrier == nullptr) carrier = new Carrier;
    return *carrier;
}

// The turn moves on at once; the host thread waiting for it is woken once the kernel lock is let go,
// or it would wake only to wait for the lock. Its turn may be awaited by two host threads: its own,
// and one running its steps for it under its record (RunAdvanceForLocked); only one of them goes on.
void WakeTurnWaiters(HostThread& thread) {
    thread.turns.fetch_add(1, std::memory_order_seq_cst);
    ThreadLocal& local = Local();
    local.pendingTurns.push_back(thread.shared_from_this());
    // The carrier blocks only while the turn is with none of its contexts: any move may end that.
    if (Carrier* carrier = K().carrier) {
        carrier->word.fetch_add(1, std::memory_order_seq_cst);
        local.pendingCarrier = carrier;
    }
}

// Gives the turn to `next` (or to nobody).
void GiveTurnLocked(HostThread* next) {
    K().turn = next;
    if (next != nullptr) {
        WakeTurnWaiters(*next);
    }
}

// Able to run: not asleep in a wait, or woken since it fell asleep.
bool ReadyLocked(const HostThread& thread) {
    return !thread.asleep || thread.wakeups.load(std::memory_order_relaxed) != thread.asleepAt;
}

// The console's order: the higher priority (lower number) first, then the thread that joined first.
bool RunsBefore(const HostThread& a, const HostThread& b) {
    return a.record->priority != b.record->priority ? a.record->priority < b.record->priority
                                                    : a.turnOrder < b.turnOrder;
}

// The thread that should run next, other than `skip`; null when none is ready.
HostThread* NextReadyLocked(const HostThread* skip) {
    HostThread* next = nullptr;
    for (HostThread* thread : K().threads) {
        if (thread != skip && thread->takesTurns && ReadyLocked(*thread) && (next == nullptr || RunsBefore(*thread, *next))) {
            next = thread;
        }
    }
    return next;
}

// Taking turns, the turn goes to nobody only when every thread of the system waits: none of them can
// wake another, and only something from outside (the power button) can. A fast-forward run then stops
// for good, so it is said at once, with what each thread waits for.
void ReportStopLocked() {
    std::string waits;
    for (const HostThread* thread : K().threads) {
        if (!thread->takesTurns) {
            continue;
        }
        const char* what = thread->waitWhat != nullptr ? thread->waitWhat : "its turn";
        char one[160];
        std::snprintf(one, sizeof one, "%spriority %d waits for %s at %p%s", waits.empty() ? "" : ", ",
                      static_cast<int>(thread->record->priority), what, thread->waitObject,
                      thread->record->suspend > 0 ? " (suspended)" : "");
        waits += one;
    }
    OSReport("OS: the system has stopped: every thread waits and none can wake another (%s)\n", waits.c_str());
}

// Chooses who runs after the holder `self`: the first ready thread; with none, the thread waiting for
// the system to settle (it sees that it has), else nobody. A yielding holder keeps the turn when no
// other thread is ready.
HostThread* ChooseNextLocked(HostThread& self, bool yielding) {
    Kernel& k = K();
    HostThread* next = NextReadyLocked(yielding ? &self : nullptr);
    if (next == nullptr) {
        if (yielding) {
            return &self;
        }
        HostThread* watcher = k.settleWatcher;
        next = watcher != nullptr && watcher->takesTurns && !watcher->ended ? watcher : nullptr;
    }
    return next;
}

void PassTurnLocked(HostThread& self, bool yielding) {
    HostThread* next = ChooseNextLocked(self, yielding);
    if (next != &self) {
        GiveTurnLocked(next);
    }
}

// The turn would go to `advancer`, parked in an advance of the clock, only for it to run the next
// expiry's alarms and, as often as not, hand the turn straight back to the thread they woke: two
// trips through the host's scheduler for each expiry. So the thread handing over runs the steps
// itself, under the advancer's record (the handlers see the thread they would have seen) and holding
// its turn, for as long as the advancer would have kept it: until a thread that comes before it is
// ready, or no step is left. Returns who has the turn then.
HostThread* SettleForLocked(Lock& lk, HostThread& advancer, ClockAdvance& advance);

HostThread* RunAdvanceForLocked(Lock& lk, HostThread& advancer) {
    Kernel& k = K();
    ClockAdvance* const advance = advancer.parkedAdvance;
    HostThread* const own = SelfSlot();
    k.turn = &advancer;
    advancer.runner = HostToken();
    SelfSlot() = &advancer;
    HostThread* next = &advancer;
    bool stepsLeft = true;
    while (k.turnsOn && k.turn == &advancer && k.interruptOwner == nullptr &&
           (stepsLeft = StepAdvanceLocked(lk, advancer, *advance))) {
        // What the advancer's preemption would do: the devices' work first, then the first ready
        // thread if it comes before the advancer.
        const HostThread* first = NextReadyLocked(&advancer);
        if (first != nullptr && RunsBefore(*first, advancer)) {
            while (k.turnsOn && ServiceDevicesLocked(lk)) {
            }
            if (HostThread* chosen = NextReadyLocked(&advancer)) {
                next = chosen;
                break;
            }
        }
    }
    if (!stepsLeft && next == &advancer && k.turnsOn && k.turn == &advancer && k.interruptOwner == nullptr &&
        advance->settleLimit != nullptr) {
        next = SettleForLocked(lk, advancer, *advance);
    }
    SelfSlot() = own;
    advancer.runner = nullptr;
    return k.turn == &advancer ? next : k.turn;
}

// The advancer, its steps done, would only set the clock to the target and begin its wait for the
// system to settle: look, find another thread able to run, fall asleep and hand the turn on, a trip
// through the host's scheduler for nothing (the memory card's thread comes after it every pass). So
// the thread that ran its steps does that for it, under its record, and the advancer's own host thread
// wakes only when the turn next comes to it. Returns who has the turn next (the advancer when the
// advance or the wait is left to it: an alarm due at the target, or a system settled already).
HostThread* SettleForLocked(Lock& lk, HostThread& advancer, ClockAdvance& advance) {
    Kernel& k = K();
    if (!FinishAdvanceLocked(advance)) {
        return &advancer;
    }
    k.settleWatcher = &advancer;
    SettleDetail::gWatched.store(true);
    if ((!ServiceDevicesLocked(lk) && NoOtherReadyLocked(advancer)) || advance.settleLimit->Passed() || !k.turnsOn ||
        k.turn != &advancer || k.interruptOwner != nullptr) {
        advance.settling = true;  // the advance is over: the wait takes over from its first look
        return &advancer;
    }
    // The wait's sleep, as SleepInTurnLocked begins it.
    FallAsleepLocked(advancer);
    advance.settling = true;
    while (k.turnsOn && ServiceDevicesLocked(lk)) {
    }
    if (!k.turnsOn || k.turn != &advancer) {
        return k.turn;
    }
    return ChooseNextLocked(advancer, false);
}

}  // namespace

bool NoOtherReadyLocked(const HostThread& self) {
    const HostThread* turn = K().turn;
    return NextReadyLocked(&self) == nullptr && (turn == nullptr || turn == &self);
}

bool ServiceDevicesLocked(Lock& lk) {
    // Most waits find nothing to do: they keep the lock.
    if (!DevicesMayHaveWork()) {
        return false;
    }
    if (!Local().interrupt.host) {
        Local().interrupt.host = NewAdoptedLocked();
    }
    HostThread* const thread = SelfSlot();
    SelfSlot() = Local().interrupt.host.get();
    lk.unlock();
    const bool served = ServiceDevices();
    lk.lock();
    SelfSlot() = thread;
    return served;
}

bool TakesTurnsLocked(const HostThread& thread) { return K().turnsOn && thread.takesTurns; }

void JoinTurnsLocked(HostThread& self, bool start) {
    Kernel& k = K();
    if (!self.takesTurns) {
        self.takesTurns = true;
        self.turnOrder = k.nextTurnOrder++;
    }
    if (start && !k.turnsOn) {
        k.turnsOn = true;
        k.turn = &self;
        StartCarrierLocked(self);
    }
}

void StopTurnsLocked(Lock& lk) {
    Kernel& k = K();
    k.turnsOn = false;
    k.turn = nullptr;
    // Every context parked on the carrier goes on on a host thread of its own, but its home.
    if (k.carrier != nullptr) {
        DisbandCarrierLocked(*k.carrier);
    }
    for (HostThread* thread : k.threads) {
        WakeTurnWaiters(*thread);
    }
    // A caller on the carrier other than its home leaves it to the home.
    LeaveStoppedCarrierLocked(lk);
}

void HandOverLocked(Lock& lk, HostThread& self, bool yielding) {
    Kernel& k = K();
    // Device work first: its completions may wake threads, which then compete for the turn.
    while (k.turnsOn && ServiceDevicesLocked(lk)) {
    }
    if (k.turnsOn && k.turn == &self) {
        HostThread* next = ChooseNextLocked(self, yielding);
        if (next != nullptr && next != &self && next->parkedAdvance != nullptr && k.interruptOwner == nullptr) {
            GiveTurnLocked(RunAdvanceForLocked(lk, *next));
        } else if (next != &self) {
            GiveTurnLocked(next);
        }
        if (k.turnsOn && k.turn == nullptr) {
            ReportStopLocked();
        }
    }
}

void PreemptLocked(Lock& lk, HostThread& self, const SettleLimit* limit) {
    Kernel& k = K();
    if (!k.turnsOn || k.turn != &self) {
        return;
    }
    const HostThread* next = NextReadyLocked(&self);
    if (next != nullptr && RunsBefore(*next, self)) {
        HandOverLocked(lk, self, true);
        AwaitTurnLocked(lk, self, limit != nullptr ? *limit : SettleLimit{});
    }
}

namespace {
std::chrono::nanoseconds ProcessorTime() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}
}  // namespace

int SettleLimit::CpusAtMost() {
    // Configured rather than online, and twice that: an overestimate only costs a reading.
    static const int cpus = [] {
        const long configured = sysconf(_SC_NPROCESSORS_CONF);
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        return 2 * static_cast<int>(std::clamp(std::max(configured, online), 1L, 1L << 16));
    }();
    return cpus;
}

// The clock is read before the processor time, so whatever is used after the start counts in both.
SettleLimit::SettleLimit(std::chrono::nanoseconds limit)
    : mSet(true), mLimit(limit), mWallStart(std::chrono::steady_clock::now()) {
    mProcessorUntil = ProcessorTime() + limit;
    mWallUntil = mWallStart + kWallBackstop * limit;
}

std::chrono::nanoseconds SettleLimit::SurelyLeft(std::chrono::steady_clock::time_point now) const {
    return mLimit - CpusAtMost() * std::chrono::duration_cast<std::chrono::nanoseconds>(now - mWallStart);
}

bool SettleLimit::Passed() const {
    if (!mSet) {
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= mWallUntil) {
        return true;
    }
    return SurelyLeft(now) <= std::chrono::nanoseconds::zero() && ProcessorTime() >= mProcessorUntil;
}

std::chrono::nanoseconds SettleLimit::Left() const {
    // The program's threads together use the processor at most as fast as the clock runs, give or take
    // the drawing threads: blocking for what is left of it wakes no later than needed. What is surely
    // left is no more than that: a wait that outlasts it wakes once early and then reads the time.
    const auto now = std::chrono::steady_clock::now();
    const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(mWallUntil - now);
    const auto surely = SurelyLeft(now);
    const auto processor = surely > std::chrono::nanoseconds::zero() ? surely : mProcessorUntil - ProcessorTime();
    return std::max(std::min(processor, wall), std::chrono::nanoseconds::zero());
}

namespace {

// The caller's carrier when it is the turns' one: its contexts then hand over by switching.
[[gnu::noinline]] Carrier* TurnsCarrierOfCallerLocked() {
    Carrier* carrier = CarrierSlot();
    return carrier != nullptr && carrier->takesTurns && carrier == K().carrier ? carrier : nullptr;
}

// The context of `carrier` that should run now for the turn, other than the running one; null when the
// turn is with none of them (another host thread holds it, or nobody does).
Context* WantedContextLocked(const Carrier& carrier) {
    const HostThread* turn = K().turn;
    if (turn == nullptr) {
        return nullptr;
    }
    Context* wanted = nullptr;
    if (turn->runner != nullptr) {
        for (Context* hosted : carrier.hosted) {
            if (hosted == turn->runner) wanted = hosted;
        }
    } else if (turn->context != nullptr && turn->context->carrier == &carrier) {
        wanted = turn->context.get();
    } else if (carrier.ownHome != nullptr && turn == carrier.home->owner) {
        wanted = carrier.home;
    }
    return wanted == carrier.running ? nullptr : wanted;
}

// What a context does first on running again, on whatever host thread: the one it switched from is
// saved now, and "this console thread" is its own again.
[[gnu::noinline]] void ResumedAs(Context& self) {
    Carrier& carrier = *CarrierSlot();
    if (carrier.switchedFrom != nullptr) {
        carrier.switchedFrom->saved.store(true, std::memory_order_release);
        carrier.switchedFrom = nullptr;
    }
    SelfSlot() = self.self;
    errno = self.savedErrno;
    carrier.leaving.reset();
}

[[gnu::noinline]] void RelockAfterSwitch(Lock& lk) { lk.lock(); }

// Switches from the running context to `to`, which is parked on the same carrier; returns once the
// turn has come back to the caller, the kernel lock held again.
[[gnu::noinline]] void SwitchContextsLocked(Lock& lk, Carrier& carrier, Context& from, Context& to) {
    from.self = SelfSlot();
    from.savedErrno = errno;
    from.saved.store(false, std::memory_order_relaxed);
    if (carrier.evictTarget == &from) carrier.evictTarget = nullptr;  // it waits after all
    carrier.running = &to;
    carrier.switchedFrom = &from;
    lk.unlock();
    FiberContext::Switch(from.fiber, to.fiber);
    ResumedAs(from);
    RelockAfterSwitch(lk);
}

void BlockOnCarrierLocked(Lock& lk, Carrier& carrier, const SettleLimit& limit) {
    const u32 seen = carrier.word.load(std::memory_order_seq_cst);
    carrier.waiters.fetch_add(1, std::memory_order_seq_cst);
    carrier.blocked = true;
    lk.unlock();
    const auto moved = [&carrier, seen] { return carrier.word.load(std::memory_order_acquire) != seen; };
    if (!SpinUntil(carrier.spin, moved) && carrier.word.load(std::memory_order_seq_cst) == seen) {
        FutexWaitWithin(carrier.word, seen, limit);
    }
    carrier.waiters.fetch_sub(1, std::memory_order_relaxed);
    RelockAfterSwitch(lk);
    carrier.blocked = false;
}

// Moves the carrier on from a wait in BlockOnCarrierLocked, for a change it cannot see in the turn.
void NudgeCarrierLocked(Carrier& carrier) {
    carrier.word.fetch_add(1, std::memory_order_seq_cst);
    FutexWake(carrier.word, INT32_MAX);
}

// The thread that started the turns is back on its own stack with the turns over: its host thread
// carries no contexts any more.
void LeaveHomeCarrierLocked(Carrier& carrier) {
    carrier.running = nullptr;
    carrier.hosted.clear();
    if (CarrierSlot() == &carrier) CarrierSlot() = nullptr;
}

void StartWatchLocked(Carrier& carrier, const SettleLimit& limit);

// The running context of the turns' carrier waits for the turn of `self`: it switches to the context
// that should run, or blocks the carrier while none should. True when the wait's limit passed and the
// caller took the turn anyway, to run beside a holder that never waits (on a host thread of its own
// when the holder is one of the carrier's contexts: the watch gives it one).
bool WaitAsContextLocked(Lock& lk, Carrier& carrier, HostThread& self, const SettleLimit& limit) {
    Kernel& k = K();
    Context& me = *carrier.running;
    if (Context* wanted = WantedContextLocked(carrier)) {
        if (limit.Set()) {
            carrier.limited = &me;
            carrier.limitedFor = &self;
            carrier.limit = &limit;
            StartWatchLocked(carrier, limit);
        }
        SwitchContextsLocked(lk, carrier, me, *wanted);
        if (carrier.limited == &me) {
            carrier.limited = nullptr;
            carrier.limit = nullptr;
        }
        if (&me == carrier.home && carrier.ownHome != nullptr && !carrier.takesTurns) {
            LeaveHomeCarrierLocked(carrier);
        }
        if (me.limitPassed) {
            me.limitPassed = false;
            return true;
        }
        return false;
    }
    BlockOnCarrierLocked(lk, carrier, limit);
    if (&me == carrier.home && carrier.ownHome != nullptr && !carrier.takesTurns) {
        LeaveHomeCarrierLocked(carrier);
        return false;
    }
    if (limit.Set() && k.turnsOn && k.turn != &self && limit.Passed()) {
        // The holder is not one of the carrier's contexts (it was free to block): the caller runs
        // beside it, and the carrier's other contexts run as the caller hands over.
        k.turn = &self;
        return true;
    }
    return false;
}

// A host thread that runs a context given to it until the context ends.
void RunAsOwnHost(Context& context) {
    while (!context.saved.load(std::memory_order_acquire)) {
        CpuRelax();
    }
    Carrier& own = HostCarrier();
    Context home;
    home.fiber.AdoptCallersStack();
    {
        Lock lk(K().lock);
        own.home = &home;
        own.running = &context;
        own.hosted.assign(1, &context);
        own.switchedFrom = &home;
    }
    FiberContext::Switch(home.fiber, context.fiber);
    // Back once the context has ended.
    own.leaving.reset();
    Lock lk(K().lock);
    own.home = nullptr;
    own.running = nullptr;
    own.hosted.clear();
    lk.unlock();
    CarrierSlot() = nullptr;
    delete &own;  // made for this host thread alone (HostCarrier), which nothing else looks at
}

// A host thread nobody joins, for the contexts' carriers and their watch; 0 or pthread_create's error.
int StartDetached(void* (*main)(void*), void* arg) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    const int error = pthread_create(&handle, &attributes, main, arg);
    pthread_attr_destroy(&attributes);
    return error;
}

struct OwnHostStart {
    Context* context;
    char name[16];
};

void* OwnHostMain(void* arg) {
    std::unique_ptr<OwnHostStart> start(static_cast<OwnHostStart*>(arg));
    pthread_setname_np(pthread_self(), start->name);
    RunAsOwnHost(*start->context);
    return nullptr;
}

// Takes a parked context off its carrier and gives it a host thread of its own, which runs it from
// where it switched away (or from its start).
void GiveOwnHostLocked(Context& context) {
    if (context.carrier != nullptr) {
        std::erase(context.carrier->hosted, &context);
        if (context.carrier->limited == &context) context.carrier->limited = nullptr;
    }
    context.carrier = nullptr;
    auto* start = new OwnHostStart{&context, {}};
    std::snprintf(start->name, sizeof start->name, "os-prio%d", context.owner->record->base);
    const int error = StartDetached(OwnHostMain, start);
    if (error != 0) {
        std::fprintf(stderr, "OS: the host could not start a thread for a context (%d)\n", error);
        std::abort();  // the context's thread could never run again
    }
}

// The turns' carrier lets its other contexts go: each gets a host thread of its own.
void DisbandCarrierLocked(Carrier& carrier) {
    const std::vector<Context*> hosted = carrier.hosted;
    for (Context* context : hosted) {
        if (context != carrier.running && context != carrier.home) GiveOwnHostLocked(*context);
    }
    carrier.takesTurns = false;
    carrier.limited = nullptr;
    carrier.limit = nullptr;
    if (K().carrier == &carrier) K().carrier = nullptr;
    carrier.watchWord.fetch_add(1, std::memory_order_seq_cst);
    FutexWake(carrier.watchWord, INT32_MAX);
    carrier.word.fetch_add(1, std::memory_order_seq_cst);
    FutexWake(carrier.word, INT32_MAX);
}

// The signal that stops a context run past a way out of the turns where it stands (see Evicted).
constexpr int kEvictSignal = 62;

// Takes `holder`, the carrier's running context that has run past a way out of the turns without
// waiting, off the carrier: the carrier's other contexts (its home among them, whose stack cannot
// move) could run again only when it waits. A signal stops it where it runs the program's own code
// outside any OS or host-bound call; the context then goes on on a host thread of its own, as a thread
// that never waits does when it keeps a host thread. Waits between signals; gives up once the holder
// waits after all (it switches away, or blocks the carrier, which is then moved on).
void EvictHolderLocked(Lock& lk, Carrier& carrier, Context* holder) {
    Kernel& k = K();
    carrier.evictTarget = holder;
    while (carrier.takesTurns && k.carrier == &carrier && carrier.evictTarget == holder && carrier.running == holder) {
        if (carrier.blocked) {
            NudgeCarrierLocked(carrier);
            break;
        }
        const u32 seen = carrier.watchWord.load(std::memory_order_seq_cst);
        const long tid = carrier.hostTid;
        lk.unlock();
        syscall(SYS_tgkill, static_cast<long>(getpid()), tid, kEvictSignal);
        FutexWaitFor(carrier.watchWord, seen, std::chrono::milliseconds(1));
        lk.lock();
    }
    if (carrier.evictTarget == holder) carrier.evictTarget = nullptr;
    if (Context* evicted = carrier.evicted) {
        carrier.evicted = nullptr;
        GiveOwnHostLocked(*evicted);
    }
}

// Looks at the carrier's limited wait now and then: a context parked in it while another context holds
// the carrier past the limit would otherwise never run again. The waiter then takes the turn, beside
// the holder: the home context on its own host thread, the holder being taken off it; another context
// on a host thread of its own.
void* WatchMain(void* arg) {
    Carrier& carrier = *static_cast<Carrier*>(arg);
    pthread_setname_np(pthread_self(), "os-turn-watch");
    Kernel& k = K();
    Lock lk(k.lock);
    for (;;) {
        if (!carrier.takesTurns || k.carrier != &carrier) {
            carrier.watched = false;
            return nullptr;
        }
        if (carrier.evictTarget != nullptr && carrier.evictTarget == carrier.running) {
            EvictHolderLocked(lk, carrier, carrier.evictTarget);  // asked by a host thread that took the turn
            continue;
        }
        Context* waiter = carrier.limited;
        if (waiter != nullptr && waiter != carrier.running && k.turnsOn && k.turn != carrier.limitedFor &&
            carrier.limit->Passed()) {
            k.turn = carrier.limitedFor;  // runs beside the holder, as a host thread would
            waiter->limitPassed = true;
            carrier.limited = nullptr;
            carrier.limit = nullptr;
            Context* holder = carrier.running;
            if (waiter != carrier.home) GiveOwnHostLocked(*waiter);
            if (carrier.blocked) {
                NudgeCarrierLocked(carrier);  // the carrier's running context waits: it switches to the home
            } else if (holder != nullptr && holder != carrier.home) {
                EvictHolderLocked(lk, carrier, holder);
            }
            continue;
        }
        auto every = carrier.watchEvery;
        if (waiter != nullptr) every = std::min(every, std::max(carrier.limit->Left(), std::chrono::nanoseconds(100000)));
        const u32 seen = carrier.watchWord.load(std::memory_order_seq_cst);
        lk.unlock();
        FutexWaitFor(carrier.watchWord, seen, every);
        lk.lock();
    }
}

// The watch looks at least four times over the least limit it has been given: a wait given up on goes
// on at most a quarter of its limit late. No wake-up is needed for each wait that registers.
void StartWatchLocked(Carrier& carrier, const SettleLimit& limit) {
    const auto every = std::max(limit.Limit() / 4, std::chrono::nanoseconds(std::chrono::milliseconds(1)));
    if (carrier.watched) {
        if (every < carrier.watchEvery) {
            carrier.watchEvery = every;
            carrier.watchWord.fetch_add(1, std::memory_order_seq_cst);
            FutexWake(carrier.watchWord, 1);
        }
        return;
    }
    carrier.watchEvery = every;
    carrier.watched = true;
    if (StartDetached(WatchMain, &carrier) != 0) {
        carrier.watched = false;  // tried again at the next limited wait
    }
}

// A context that has ended switches away for good: to the context that should run next on its carrier,
// or to its host thread's own stack when the carrier is a host thread given to it alone.
[[noreturn]] void LeaveContext(std::shared_ptr<HostThread> host) {
    Context& me = *host->context;
    Lock lk(K().lock);
    Carrier& carrier = *CarrierSlot();
    std::erase(carrier.hosted, &me);
    if (carrier.limited == &me) carrier.limited = nullptr;
    if (carrier.evictTarget == &me) carrier.evictTarget = nullptr;
    me.carrier = nullptr;
    Context* to = carrier.takesTurns ? WantedContextLocked(carrier) : nullptr;
    if (to == nullptr) {
        to = carrier.home;  // which waits for the next, or ends the host thread
    }
    carrier.running = to;
    carrier.switchedFrom = nullptr;
    carrier.leaving = std::move(host);
    lk.unlock();
    FiberContext::Leave(me.fiber, to->fiber);
}

// The code the signal may stop a context in: the program's own, not the C library's or another
// shared object's (whose locks and per-thread state it may hold).
extern "C" const char __executable_start[];
extern "C" const char etext[];

// The signal's handler, on the carrier: the evicted context saves its registers here and the carrier
// goes on with its home context. The context later returns from here on its own host thread, and from
// the signal to where it was stopped, with all its registers.
__attribute__((no_sanitize("address", "thread", "undefined"))) void Evicted(int, siginfo_t*, void* raw) {
    const auto* stopped = static_cast<const ucontext_t*>(raw);
    const auto at = static_cast<std::uintptr_t>(stopped->uc_mcontext.gregs[REG_RIP]);
    if (at < reinterpret_cast<std::uintptr_t>(__executable_start) || at >= reinterpret_cast<std::uintptr_t>(etext)) {
        return;
    }
    const int interruptedErrno = errno;
    Carrier* carrier = CarrierSlot();
    if (carrier == nullptr || Platform::gHostBoundCalls != 0) {
        return;
    }
    Kernel& k = K();
    if (!k.lock.try_lock()) {
        return;
    }
    Context* me = carrier->running;
    Context* home = carrier->home;
    if (me == nullptr || me != carrier->evictTarget || me == home || home == nullptr ||
        me->osDepth.load(std::memory_order_relaxed) != 0 || carrier->switchedFrom != nullptr || carrier->blocked) {
        k.lock.unlock();
        errno = interruptedErrno;
        return;
    }
    std::erase(carrier->hosted, me);
    me->carrier = nullptr;
    me->self = SelfSlot();
    me->savedErrno = interruptedErrno;
    me->saved.store(false, std::memory_order_relaxed);
    carrier->evictTarget = nullptr;
    carrier->evicted = me;
    carrier->running = home;
    carrier->switchedFrom = me;
    carrier->watchWord.fetch_add(1, std::memory_order_seq_cst);
    k.lock.unlock();
    FutexWake(carrier->watchWord, INT32_MAX);
    // The home context goes on with the mask this host thread had before the signal.
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &stopped->uc_sigmask, nullptr, sizeof(u64));
    FiberContext::Switch(me->fiber, home->fiber);
    // On the host thread given to it.
    ResumedAs(*me);
    errno = interruptedErrno;
}

// The signal's handler is set with the system call itself, so that no sanitizer's runtime defers it
// to the next call it sees (a context that never makes one would never be stopped).
extern "C" void QuorvaneSignalReturn();
asm(R"(
    .text
    .globl QuorvaneSignalReturn
    .type QuorvaneSignalReturn, @function
QuorvaneSignalReturn:
    movq $15, %rax
    syscall
    ud2
    .size QuorvaneSignalReturn, .-QuorvaneSignalReturn
)");

struct KernelSignalAction {
    void (*handler)(int, siginfo_t*, void*);
    unsigned long flags;
    void (*restorer)();
    u64 mask;
};

void InstallEvictionHandler() {
    static const bool installed = [] {
        constexpr unsigned long kRestorer = 0x04000000;
        KernelSignalAction action{&Evicted, SA_SIGINFO | SA_RESTART | kRestorer, &QuorvaneSignalReturn, ~u64{0}};
        return syscall(SYS_rt_sigaction, kEvictSignal, &action, nullptr, sizeof(u64)) == 0;
    }();
    (void)installed;
}

// The thread that starts the turns carries the contexts of the threads created meanwhile on its own
// host thread: a hand-over to one of them or back is a switch. A caller that is itself a context
// carries none: those threads then take host threads of their own.
void StartCarrierLocked(HostThread& self) {
    Kernel& k = K();
    if (CarrierSlot() != nullptr) {
        return;
    }
    InstallEvictionHandler();
    // Never freed, and kept reachable: the watch may still look at it after the turns end.
    static auto* const started = new std::vector<std::unique_ptr<Carrier>>;
    started->push_back(std::make_unique<Carrier>());
    Carrier* carrier = started->back().get();
    carrier->takesTurns = true;
    carrier->hostTid = static_cast<long>(syscall(SYS_gettid));
    carrier->ownHome = std::make_unique<Context>();
    Context& home = *carrier->ownHome;
    home.fiber.AdoptCallersStack();
    home.owner = &self;
    home.self = &self;
    home.carrier = carrier;
    carrier->home = &home;
    carrier->running = &home;
    carrier->hosted.push_back(&home);
    CarrierSlot() = carrier;
    k.carrier = carrier;
}

// A context running on the turns' carrier after the turns ended goes on on a host thread of its own,
// and the carrier's home runs again on its own host thread.
void MoveOffHomeLocked(Lock& lk, Carrier& carrier, Context& me) {
    GiveOwnHostLocked(me);
    me.self = SelfSlot();
    me.savedErrno = errno;
    me.saved.store(false, std::memory_order_relaxed);
    carrier.running = carrier.home;
    carrier.switchedFrom = &me;
    lk.unlock();
    FiberContext::Switch(me.fiber, carrier.home->fiber);
    ResumedAs(me);
    RelockAfterSwitch(lk);
}

[[gnu::noinline]] void LeaveStoppedCarrierLocked(Lock& lk) {
    Carrier* carrier = CarrierSlot();
    if (carrier == nullptr || carrier->ownHome == nullptr || carrier->takesTurns) {
        return;
    }
    if (carrier->running == carrier->home) {
        LeaveHomeCarrierLocked(*carrier);
    } else if (carrier->running != nullptr) {
        MoveOffHomeLocked(lk, *carrier, *carrier->running);
    }
}

}  // namespace

bool MakeContextLocked(HostThread& host) {
    Kernel& k = K();
    if (!k.turnsOn || k.carrier == nullptr) {
        return true;
    }
    // As large as a host thread's default stack; only what is used is ever backed by memory.
    constexpr std::size_t kStackBytes = 8u << 20;
    auto context = std::make_unique<Context>();
    if (!context->fiber.Create(kStackBytes, [](void* arg) {
            RunThread(static_cast<HostThread*>(arg)->shared_from_this());
        }, &host)) {
        return false;
    }
    context->owner = &host;
    context->self = &host;
    context->osDepth.store(1, std::memory_order_relaxed);  // it starts in the OS (RunThread)
    context->carrier = k.carrier;
    k.carrier->hosted.push_back(context.get());
    host.context = std::move(context);
    return true;
}

bool OnOwnContextLocked(const HostThread& self) { return self.context != nullptr && self.context->fiber.OwnsStack(); }

void RunThread(std::shared_ptr<HostThread> host) {
    const bool ownContext = OnOwnContextLocked(*host);
    if (ownContext) {
        ResumedAs(*host->context);
    } else {
        SetSelf(host.get());
    }
    Lock lk(K().lock);
    if (!ownContext) {
        // Named by priority, so a profiler or /proc tells the system's threads apart; the priority is
        // read under the lock, since the creator may change it before the thread first runs.
        char name[16];
        std::snprintf(name, sizeof name, "os-prio%d", host->record->base);
        pthread_setname_np(pthread_self(), name);
    }
    // Created suspended: the first OSResumeThread lets it run; a cancel ends it before it starts.
    if (!WaitLocked(lk, *host, host.get(), "its first resumption", true, [] { return true; })) {
        FinishLocked(*host, nullptr);
    } else {
        host->asleep = false;
        AwaitTurnLocked(lk, *host);
        host->record->state = OS_THREAD_STATE_RUNNING;
        lk.unlock();
        void* result = nullptr;
        bool finished = false;
        if (ownContext) {
            // Its own code from here: out of its start and of this call (whose lock lives on, let go).
            std::atomic<int>& depth = host->context->osDepth;
            depth.fetch_sub(2, std::memory_order_relaxed);
            try {
                result = host->func(host->param);
            } catch (const ContextExit&) {
                finished = true;  // OSExitThread or a cancel, which have finished the record
            }
            depth.fetch_add(2, std::memory_order_relaxed);
        } else {
            result = host->func(host->param);
        }
        RelockAfterSwitch(lk);
        if (!finished) {
            FinishLocked(*host, result);
        }
    }
    if (!ownContext) {
        return;
    }
    lk.unlock();
    LeaveContext(std::move(host));
}

// A context's own, whichever host thread runs it; a plain host thread's otherwise.
const void* HostToken() {
    Carrier* carrier = CarrierSlot();
    if (carrier != nullptr && carrier->running != nullptr) {
        return carrier->running;
    }
    return &Local();
}

bool AwaitTurnLocked(Lock& lk, HostThread& self, const SettleLimit& limit) {
    Kernel& k = K();
    // A host thread running another's steps waits under that thread's record, whose own host thread
    // waits for the same turn meanwhile: the turn is theirs only for whichever runs the steps. What
    // tells them apart is looked at again after every wait, since a context may go on elsewhere.
    const auto mine = [&k, &self] { return k.turn == &self && (self.runner == nullptr || self.runner == HostToken()); };
    while (k.turnsOn && self.takesTurns && !mine()) {
        if (k.turn == nullptr && ReadyLocked(self)) {
            k.turn = &self;
            break;
        }
        if (Carrier* carrier = TurnsCarrierOfCallerLocked()) {
            if (WaitAsContextLocked(lk, *carrier, self, limit)) {
                return false;
            }
            continue;
        }
        const bool lent = self.runner == HostToken();
        SpinBudget& spin = lent ? Local().lentSpin : self.turnSpin;
        const u32 seen = self.turns.load(std::memory_order_seq_cst);
        lk.unlock();
        // The turn usually comes back within microseconds: watch for it a moment before blocking.
        // Only a thread that blocks needs a system call to wake: either the giver sees it waiting,
        // or it sees the turn given before it sleeps.
        const auto given = [&self, seen] { return self.turns.load(std::memory_order_acquire) != seen; };
        if (!SpinUntil(spin, given)) {
            self.turnWaiters.fetch_add(1, std::memory_order_seq_cst);
            if (self.turns.load(std::memory_order_seq_cst) == seen) {
                FutexWaitWithin(self.turns, seen, limit);
            }
            self.turnWaiters.fetch_sub(1, std::memory_order_relaxed);
        }
        lk.lock();
        if (limit.Set() && k.turnsOn && k.turn != &self && limit.Passed()) {
            HostThread* const holder = k.turn;
            k.turn = &self;  // the holder never waits again: run beside it rather than stop
            // The holder may be a context: the carrier's others could then never run again.
            if (Carrier* carrier = k.carrier; carrier != nullptr && holder != nullptr && holder->context != nullptr &&
                                              holder->context->carrier == carrier && carrier->running == holder->context.get()) {
                carrier->evictTarget = holder->context.get();
                StartWatchLocked(*carrier, limit);
                carrier->watchWord.fetch_add(1, std::memory_order_seq_cst);
                FutexWake(carrier->watchWord, INT32_MAX);
            }
            return false;
        }
    }
    return true;
}


Kernel& K() {
    static Kernel* kernel = new Kernel;
    return *kernel;
}

namespace {
[[gnu::noinline]] Context* RunningContextOfCaller() {
    Carrier* carrier = CarrierSlot();
    return carrier != nullptr ? carrier->running : nullptr;
}
}  // namespace

OsCall::OsCall() : mContext(RunningContextOfCaller()) {
    if (mContext != nullptr) mContext->osDepth.fetch_add(1, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

OsCall::~OsCall() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (mContext != nullptr) mContext->osDepth.fetch_sub(1, std::memory_order_relaxed);
}

void SetSelf(HostThread* self) { SelfSlot() = self; }

}  // namespace Platform::OsDetail

namespace Platform {

__thread unsigned gHostBoundCalls = 0;

bool SettleDetail::CallerServesReadsWhenWaiting() { return OsDetail::SelfSlot() != nullptr; }
}  // namespace Platform

namespace Platform::OsDetail {

std::shared_ptr<HostThread> NewAdoptedLocked() {
    Kernel& k = K();
    std::shared_ptr<HostThread> host;
    if (!k.adoptedFree.empty()) {
        host = std::move(k.adoptedFree.back());
        k.adoptedFree.pop_back();
        host->ended = false;
        host->cancelRequested = false;
    } else {
        host = std::make_shared<HostThread>();
    }
    host->record = &host->ownRecord;
    host->ownRecord = OSThread{};
    host->ownRecord.state = OS_THREAD_STATE_RUNNING;
    host->ownRecord.attr = OS_THREAD_ATTR_DETACH;  // nobody can join a thread the OS did not start
    host->ownRecord.priority = OS_DEFAULT_THREAD_PRIORITY;
    host->ownRecord.base = OS_DEFAULT_THREAD_PRIORITY;
    k.records[host->record] = host;
    k.threads.push_back(host.get());
    return host;
}

HostThread& SelfLocked() {
    HostThread*& self = SelfSlot();
    if (self != nullptr) {
        return *self;
    }
    std::shared_ptr<HostThread> host = NewAdoptedLocked();
    self = host.get();
    Local().adopted.host = std::move(host);
    return *self;
}

HostThread* FindLocked(OSThread* thread) {
    if (thread == nullptr) {
        return nullptr;
    }
    auto found = K().records.find(thread);
    return found == K().records.end() ? nullptr : found->second.get();
}

void WakeLocked(const void* object) {
    for (HostThread* thread : K().threads) {
        if (thread->waitObject == object) {
            WakeThreadLocked(*thread);
        }
    }
}

// Under the lock, so the record cannot go away meanwhile. A waiter still spinning sees the count
// change at once and needs no system call, which would hold the kernel lock up; only one that
// blocked is woken. Both sides are sequentially consistent: either the waker sees `blocked`, or the
// waiter sees the new count before it sleeps.
void GivePendingWakeups() {
    ThreadLocal& local = Local();
    // As below: a waiter that counts itself in after this look sees the turn given and does not sleep.
    if (!local.pendingTurns.empty()) {
        for (const std::shared_ptr<HostThread>& thread : local.pendingTurns) {
            if (thread->turnWaiters.load(std::memory_order_seq_cst) != 0) {
                FutexWake(thread->turns, INT32_MAX);
            }
        }
        local.pendingTurns.clear();
    }
    if (local.pendingCarrier != nullptr) {
        if (local.pendingCarrier->waiters.load(std::memory_order_seq_cst) != 0) {
            FutexWake(local.pendingCarrier->word, 1);
        }
        local.pendingCarrier = nullptr;
    }
    if (local.pendingWakeups.empty()) {
        return;
    }
    // Whether the thread blocked is read only now: the count moved before the lock was let go, so a
    // thread that blocks after this look sees the new count and does not sleep.
    for (const std::shared_ptr<HostThread>& thread : local.pendingWakeups) {
        if (thread->blocked.load(std::memory_order_seq_cst)) {
            FutexWakeOne(thread->wakeups);
        }
    }
    local.pendingWakeups.clear();
}

void WakeThreadLocked(HostThread& thread) {
    thread.wakeups.fetch_add(1, std::memory_order_seq_cst);
    // The same holds already: a thread not blocked now sees the new count before it could sleep, so
    // only one that is blocked waits for the wake-up (usually none: the waiter spins, or is the waker).
    if (thread.blocked.load(std::memory_order_seq_cst)) {
        Local().pendingWakeups.push_back(thread.shared_from_this());
    }
    Kernel& k = K();
    if (k.turnsOn && k.turn == nullptr && thread.takesTurns && !thread.ended) {
        GiveTurnLocked(&thread);  // woken from outside while no thread of the system ran
    }
}

// A created thread going to sleep may be what the settle watcher waits for.
u32 FallAsleepLocked(HostThread& self) {
    const u32 seen = self.wakeups.load(std::memory_order_relaxed);
    self.asleep = true;
    self.asleepAt = seen;
    HostThread* watcher = K().settleWatcher;
    if (watcher != nullptr && watcher != &self && self.created && !K().turnsOn) {
        WakeThreadLocked(*watcher);
    }
    return seen;
}

// Taking turns: the holder hands the turn on as it falls asleep, and runs again once given it back.
// A limit (not negative) lets a thread take the turn anyway when it passes.
void SleepInTurnLocked(Lock& lk, HostThread& self, std::chrono::nanoseconds limit) {
    Kernel& k = K();
    FallAsleepLocked(self);
    if (k.turn == &self || k.turn == nullptr) {
        k.turn = &self;
        HandOverLocked(lk, self, false);
    }
    AwaitTurnLocked(lk, self, limit < std::chrono::nanoseconds::zero() ? SettleLimit{} : SettleLimit{limit});
    self.asleep = false;
}

void SleepLocked(Lock& lk, HostThread& self) {
    LeaveStoppedCarrierLocked(lk);
    if (TakesTurnsLocked(self)) {
        SleepInTurnLocked(lk, self, std::chrono::nanoseconds(-1));
        return;
    }
    const u32 seen = FallAsleepLocked(self);
    // A read queued meanwhile is done now, by this thread, rather than handed to the drive's.
    // Its completion usually wakes this very thread (a piece of a read it waits for): no need to let go.
    if (!ServiceDevicesLocked(lk) || self.wakeups.load(std::memory_order_relaxed) == seen) {
        lk.unlock();
        const auto woken = [&self, seen] { return self.wakeups.load(std::memory_order_acquire) != seen; };
        if (!SpinUntil(self.wakeSpin, woken)) {
            Block(self, seen, nullptr);
        }
        lk.lock();
    }
    self.asleep = false;
}

void SleepLockedFor(Lock& lk, HostThread& self, std::chrono::nanoseconds limit) {
    LeaveStoppedCarrierLocked(lk);
    if (TakesTurnsLocked(self)) {
        SleepInTurnLocked(lk, self, limit);
        return;
    }
    const u32 seen = FallAsleepLocked(self);
    lk.unlock();
    if (limit < std::chrono::nanoseconds::zero()) {
        Block(self, seen, nullptr);
    } else {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
        const timespec relative{static_cast<time_t>(seconds.count()), static_cast<long>((limit - seconds).count())};
        Block(self, seen, &relative);
    }
    lk.lock();
    self.asleep = false;
}

bool CreatedThreadsSettledLocked(const HostThread& self) {
    for (const HostThread* thread : K().threads) {
        if (thread != &self && thread->created &&
            !(thread->asleep && thread->wakeups.load(std::memory_order_relaxed) == thread->asleepAt)) {
            return false;
        }
    }
    return true;
}

void FinishLocked(HostThread& self, void* val) {
    Kernel& k = K();
    if (k.interruptOwner == &self) {
        ReleaseInterruptsLocked();
    }
    // A thread that ends gives up the mutexes it still owns, so their waiters are not stranded.
    for (OSMutex* mutex : self.heldMutexes) {
        if (mutex->thread == self.record) {
            mutex->thread = nullptr;
            mutex->count = 0;
            WakeLocked(mutex);
        }
    }
    self.heldMutexes.clear();
    std::erase(k.threads, &self);
    self.ended = true;
    const bool heldTurn = k.turnsOn && k.turn == &self;
    if (heldTurn) {
        PassTurnLocked(self, false);
    }
    if (k.settleWatcher != nullptr && k.settleWatcher != &self && !k.turnsOn) {
        WakeThreadLocked(*k.settleWatcher);
    }
    OSThread* record = self.record;
    record->val = val;
    if (self.created && (record->attr & OS_THREAD_ATTR_DETACH) == 0) {
        record->state = OS_THREAD_STATE_MORIBUND;
    } else {
        record->state = self.created ? 0 : OS_THREAD_STATE_MORIBUND;
        k.records.erase(record);  // may drop the last reference to `self` held by the table
    }
    WakeLocked(record);
    // A joiner woken just now has taken the turn nobody held.
    if (heldTurn && k.turn == nullptr) {
        ReportStopLocked();
    }
}

void ReleaseContextsBeforeExitLocked(const HostThread& self) {
    Kernel& k = K();
    if (k.carrier != nullptr && k.carrier->home != nullptr && k.carrier->home->owner == &self) {
        DisbandCarrierLocked(*k.carrier);
    }
}

void ExitCancelledLocked(Lock& lk, HostThread& self) {
    FinishLocked(self, nullptr);
    if (OnOwnContextLocked(self)) {
        lk.unlock();
        throw ContextExit{};
    }
    ReleaseContextsBeforeExitLocked(self);
    lk.unlock();
    pthread_exit(nullptr);
}

u16 ThreadStateOf(OSThread* thread) {
    Lock lk(K().lock);
    return thread->state;
}

}  // namespace Platform::OsDetail
