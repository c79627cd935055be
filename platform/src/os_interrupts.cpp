/*
 * Models the console's interrupt switch as a lock with one owning thread: disabling takes it,
 * waiting if another thread holds it, and enabling gives it up.
 */
#include "os_internal.h"

namespace Platform::OsDetail {

bool HoldsInterruptsLocked(const HostThread& self) { return K().interruptOwner == &self; }

void AcquireInterruptsLocked(Lock& lk, HostThread& self) {
    Kernel& k = K();
    if (k.interruptOwner == &self) {
        return;
    }
    self.wantsInterrupts = true;
    self.waitWhat = "the interrupts";
    // A release wakes every thread whose wantsInterrupts is set, so another may have become owner
    // before this one runs again.
    while (k.interruptOwner != nullptr) {
        SleepLocked(lk, self);
    }
    self.waitWhat = nullptr;
    self.wantsInterrupts = false;
    k.interruptOwner = &self;
}

void ReleaseInterruptsLocked() {
    Kernel& k = K();
    k.interruptOwner = nullptr;
    for (HostThread* thread : k.threads) {
        if (thread->wantsInterrupts) {
            WakeThreadLocked(*thread);
        }
    }
}

}  // namespace Platform::OsDetail

using namespace Platform::OsDetail;

extern "C" BOOL OSDisableInterrupts(void) {
    Lock lk(K().lock);
    HostThread& self = SelfLocked();
    if (HoldsInterruptsLocked(self)) {
        return FALSE;
    }
    AcquireInterruptsLocked(lk, self);
    return TRUE;
}

extern "C" BOOL OSEnableInterrupts(void) {
    Lock lk(K().lock);
    HostThread& self = SelfLocked();
    if (!HoldsInterruptsLocked(self)) {
        return TRUE;
    }
    ReleaseInterruptsLocked();
    return FALSE;
}

// Nested pairs work without a count: the inner disable returned FALSE, so restoring it keeps
// ownership, and the outer TRUE releases it.
extern "C" BOOL OSRestoreInterrupts(BOOL level) { return level ? OSEnableInterrupts() : OSDisableInterrupts(); }
