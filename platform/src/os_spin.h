#pragma once
// Brief spinning before a thread blocks. Waking a blocked host thread costs tens of microseconds
// (more under virtualisation), while the threads of this system mostly hand work to each other
// within a few: a disc transfer finishing, a device thread queueing its next piece, a lock held for
// a handful of instructions. A waiter therefore watches for its wake-up for a short, bounded time and
// blocks only when it has not come; blocking keeps every guarantee it had (no lost wake-ups).
#include <chrono>
#include <mutex>
#include <thread>

namespace Platform::OsDetail {

// Longest spin before blocking: longer than a typical hand-over, short enough that a waiter whose
// partner is really idle wastes little.
inline constexpr std::chrono::microseconds kSpinLimit{50};

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// With one processor the thread that would end the spin cannot run meanwhile.
inline bool SpinningHelps() {
    static const bool helps = std::thread::hardware_concurrency() > 1;
    return helps;
}

// Spins until done() holds or the spin limit passes; true when done() held.
template <typename Done>
bool SpinUntil(Done done) {
    if (done()) {
        return true;
    }
    if (!SpinningHelps()) {
        return false;
    }
    const auto limit = std::chrono::steady_clock::now() + kSpinLimit;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            CpuRelax();
            if (done()) {
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= limit) {
            return false;
        }
    }
}

// A unique lock whose locking spins briefly on a held mutex before it blocks, so a thread woken by a
// holder that is about to let go does not fall asleep again on the mutex.
class SpinningLock : public std::unique_lock<std::mutex> {
public:
    explicit SpinningLock(std::mutex& mutex) : std::unique_lock<std::mutex>(mutex, std::defer_lock) { lock(); }

    void lock() {
        if (!SpinUntil([this] { return try_lock(); })) {
            std::unique_lock<std::mutex>::lock();
        }
    }
};

}  // namespace Platform::OsDetail
