/*
 * Answers the status, named-value and clear-events calls with -8 and leaves their outputs
 * unwritten, and keeps the client callbacks in atomics that are set without the engine lock.
 */
#include "path/PATH.h"

#include <atomic>

namespace {

// Read by the engine's service context, written by clients.
std::atomic<PATHPARTSTARTED> gSongProgress{nullptr};
std::atomic<PATHEVENTRELEASED> gEventRelease{nullptr};
std::atomic<PATHCALLBACKACTION> gEventAction{nullptr};

}  // namespace

int PATH_status(int, PATHSTATUS*) { return PATH_ERR_NOTRACK; }

int PATH_getnamedvalue(int, const char*, int*) { return PATH_ERR_NOTRACK; }

int PATH_clearallevents(int) { return PATH_ERR_NOTRACK; }

// Each store is atomic by itself; null takes a callback away.
void PATH_callbacks(PATHPARTSTARTED partStarted, PATHEVENTRELEASED eventReleased, PATHCALLBACKACTION action) {
    gSongProgress.store(partStarted);
    gEventRelease.store(eventReleased);
    gEventAction.store(action);
}

namespace Path {
PATHPARTSTARTED SongProgress() { return gSongProgress.load(); }
}  // namespace Path
