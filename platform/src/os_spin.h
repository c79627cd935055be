#pragma once
// Brief spinning before a thread blocks. Waking a blocked host thread costs tens of microseconds
// (more under virtualisation), while the threads of this system often hand work to each other within
// a few: a disc transfer finishing, a device thread queueing its next piece, a lock held for a handful
// of instructions. A waiter may therefore watch for its wake-up for a short time before it blocks;
// blocking keeps every guarantee it had (no lost wake-ups).
//
// Spinning only pays when the thread that ends it can run meanwhile, so it needs a second CPU that this
// thread may use (its affinity mask, not the machine's CPU count), and when hand-overs really come that
// fast: each kind of wait keeps a per-thread budget that follows the spins that succeeded and shrinks
// to nothing when they stop succeeding (a periodic thread waiting out its period spins no more).
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace Platform::OsDetail {

using SpinClock = std::chrono::steady_clock;

// Longest spin before blocking: longer than a typical hand-over, short enough that a waiter whose
// partner is really idle wastes little.
inline constexpr std::chrono::nanoseconds kSpinLimit = std::chrono::microseconds(50);
// A budget below this is not worth a spin: the thread blocks at once.
inline constexpr std::chrono::nanoseconds kSpinFloor = std::chrono::microseconds(1);
// A thread that stopped spinning tries the full spin again every this many waits, so a wait that is
// a quick hand-over again earns its budget back. The probe is as long as any spin: a partner that had
// stopped spinning too answers only after its own wake-up, which a shorter probe would never see.
// Each probe that fails doubles the waits until the next, up to the most below: a wait that is never
// quick (a fast-forward run's turns, a pass apart) spent more on its probes than the wake-ups cost.
inline constexpr unsigned kSpinProbeEvery = 32;
inline constexpr unsigned kSpinProbeMostEvery = 1024;
inline constexpr std::chrono::nanoseconds kSpinProbe = kSpinLimit;
// The longest spin for the turn (fast-forward, where the processor time is what counts): the turn comes
// back only after the other threads' work, seldom within this, and a spin longer than a wake-up costs
// more than the wake-up it saves.
inline constexpr std::chrono::nanoseconds kTurnSpinLimit = std::chrono::microseconds(10);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// The CPUs the calling thread may run on; 1 when the host will not say.
inline int UsableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

// How long one kind of wait on one thread spins before it blocks, learnt from its own waits.
class SpinBudget {
public:
    SpinBudget() = default;
    // A budget whose spins and probes last at most `limit` (instead of kSpinLimit).
    explicit SpinBudget(std::chrono::nanoseconds limit) : mLimit(limit), mMost(limit) {}

    // The spin allowed for the next wait; zero means block at once.
    std::chrono::nanoseconds Allowance() {
        if (!SecondCpu()) {
            return std::chrono::nanoseconds::zero();
        }
        if (mLimit >= kSpinFloor) {
            return mLimit;
        }
        if (++mIdleWaits < mProbeEvery) {
            return std::chrono::nanoseconds::zero();
        }
        mIdleWaits = 0;
        mProbing = true;
        return mMost;
    }

    // A spin that ended with the wake-up after `took`: allow twice the time such hand-overs take.
    void Succeeded(std::chrono::nanoseconds took) {
        const std::chrono::nanoseconds wanted = std::max(2 * took, 4 * kSpinFloor);
        mLimit = std::min(mMost, std::max(mLimit, wanted));
        mIdleWaits = 0;
        mProbeEvery = kSpinProbeEvery;
        mProbing = false;
    }

    // A spin that ran out: half the budget, so a few failures in a row stop spinning; a failed probe
    // puts the next one twice as far off.
    void Failed() {
        mLimit /= 2;
        if (mProbing) {
            mProbeEvery = std::min(2 * mProbeEvery, kSpinProbeMostEvery);
            mProbing = false;
        }
    }

    std::chrono::nanoseconds Limit() const { return mLimit; }

    // Tests: pretend the thread may use `cpus` CPUs (0 asks the host again).
    void AssumeCpus(int cpus) { mAssumed = cpus; }

private:
    // The affinity mask can change while the program runs; it is looked at again now and then.
    bool SecondCpu() {
        if (mChecks++ % 1024 == 0 && mAssumed == 0) {
            mCpus = UsableCpus();
        }
        return (mAssumed != 0 ? mAssumed : mCpus) > 1;
    }

    std::chrono::nanoseconds mLimit = kSpinLimit;
    std::chrono::nanoseconds mMost = kSpinLimit;  // the longest spin and probe
    unsigned mIdleWaits = 0;
    unsigned mProbeEvery = kSpinProbeEvery;
    bool mProbing = false;  // the allowance last given was a probe
    unsigned mChecks = 0;
    int mCpus = 1;
    int mAssumed = 0;
};

// Spins until done() holds or the budget's allowance passes; true when done() held. The budget
// learns from the outcome.
template <typename Done>
bool SpinUntil(SpinBudget& budget, Done done) {
    if (done()) {
        return true;
    }
    const std::chrono::nanoseconds allowance = budget.Allowance();
    if (allowance == std::chrono::nanoseconds::zero()) {
        return false;
    }
    const auto start = SpinClock::now();
    const auto limit = start + allowance;
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            CpuRelax();
            if (done()) {
                budget.Succeeded(SpinClock::now() - start);
                return true;
            }
        }
        if (SpinClock::now() >= limit) {
            budget.Failed();
            return false;
        }
    }
}

// The calling thread's budget for waits on a lock held for a few instructions.
inline SpinBudget& LockSpinBudget() {
    thread_local SpinBudget budget;
    return budget;
}

// A unique lock whose locking spins briefly on a held mutex before it blocks, so a thread woken by a
// holder that is about to let go does not fall asleep again on the mutex.
class SpinningLock : public std::unique_lock<std::mutex> {
public:
    explicit SpinningLock(std::mutex& mutex) : std::unique_lock<std::mutex>(mutex, std::defer_lock) { lock(); }

    void lock() {
        // A free mutex, the usual case, is taken without the spin's bookkeeping.
        if (try_lock()) {
            return;
        }
        if (!SpinUntil(LockSpinBudget(), [this] { return try_lock(); })) {
            std::unique_lock<std::mutex>::lock();
        }
    }
};

}  // namespace Platform::OsDetail
