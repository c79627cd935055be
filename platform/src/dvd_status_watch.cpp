#include "os_internal.h"
#include "platform/dvd.h"

using namespace Platform::OsDetail;

namespace {

// Read and written under the kernel lock, so that a watcher's look at it and its sleep are one step.
u32 gGeneration = 0;
const int gWatchToken = 0;

}  // namespace

namespace Platform {

u32 DvdStatusGeneration() {
    Lock lk(K().lock);
    return gGeneration;
}

void DvdAwaitStatusGeneration(u32 seen) {
    Lock lk(K().lock);
    HostThread& self = SelfLocked();
    if (!WaitLocked(lk, self, &gWatchToken, "a change of the drive's status", true, [seen] { return gGeneration != seen; })) {
        ExitCancelledLocked(lk, self);
    }
}

void DvdWakeStatusWatchers() {
    Lock lk(K().lock);
    ++gGeneration;
    WakeLocked(&gWatchToken);
}

}  // namespace Platform
