#pragma once
// The count of host-bound calls a host thread is in.

namespace Platform {
// Calls that know the calling host thread by its own state (a lock biased to it, its owner mark) count
// themselves here while they run: a console thread stopped in the middle of one must not be moved to
// another host thread, nor another run on this one meanwhile.
extern __thread unsigned gHostBoundCalls;
}  // namespace Platform
