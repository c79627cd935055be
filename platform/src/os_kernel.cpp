#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "os_internal.h"

namespace Platform::OsDetail {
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

void FutexWakeOne(std::atomic<u32>& word) {
    syscall(SYS_futex, reinterpret_cast<u32*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

thread_local HostThread* tSelf = nullptr;
thread_local AdoptedSlot tAdopted;

}  // namespace

Kernel& K() {
    static Kernel* kernel = new Kernel;
    return *kernel;
}

void SetSelf(HostThread* self) { tSelf = self; }

HostThread& SelfLocked() {
    if (tSelf != nullptr) {
        return *tSelf;
    }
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
    tSelf = host.get();
    tAdopted.host = std::move(host);
    return *tSelf;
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
void WakeThreadLocked(HostThread& thread) {
    thread.wakeups.fetch_add(1, std::memory_order_seq_cst);
    if (thread.blocked.load(std::memory_order_seq_cst)) {
        FutexWakeOne(thread.wakeups);
    }
}

// A created thread going to sleep may be what the settle watcher waits for.
u32 FallAsleepLocked(HostThread& self) {
    const u32 seen = self.wakeups.load(std::memory_order_relaxed);
    self.asleep = true;
    self.asleepAt = seen;
    HostThread* watcher = K().settleWatcher;
    if (watcher != nullptr && watcher != &self && self.created) {
        WakeThreadLocked(*watcher);
    }
    return seen;
}

void SleepLocked(Lock& lk, HostThread& self) {
    const u32 seen = FallAsleepLocked(self);
    lk.unlock();
    const auto woken = [&self, seen] { return self.wakeups.load(std::memory_order_acquire) != seen; };
    if (!SpinUntil(self.wakeSpin, woken)) {
        Block(self, seen, nullptr);
    }
    lk.lock();
    self.asleep = false;
}

void SleepLockedFor(Lock& lk, HostThread& self, std::chrono::nanoseconds limit) {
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
    if (k.settleWatcher != nullptr && k.settleWatcher != &self) {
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
}

void ExitCancelledLocked(Lock& lk, HostThread& self) {
    FinishLocked(self, nullptr);
    lk.unlock();
    pthread_exit(nullptr);
}

u16 ThreadStateOf(OSThread* thread) {
    Lock lk(K().lock);
    return thread->state;
}

}  // namespace Platform::OsDetail
