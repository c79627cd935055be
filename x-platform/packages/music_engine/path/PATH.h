#pragma once
// The interactive-music engine's flat interface, as far as its clients call it. Handles carry instance
// bits (28-31), project bits (24-27) and a track mask (0-23). No music map can be loaded yet, so no
// project exists: every call that names a track answers -8 (no track or project) and leaves its output
// untouched. PATH_callbacks keeps the three client callbacks, which may be called from the engine's own
// service context, never from the caller's thread.
#include "platform/types.h"

// A track's state; times in milliseconds, playingnode -1 when nothing plays.
struct PATHSTATUS {
    s32 playingnode;
    s32 playingbar;
    s32 playingbeat;
    s32 currentnode;
    s32 currentrequest;
    s32 readyforrequest;
    s32 nodeduration;
    s32 barduration;
    s32 beatduration;
    s32 timeleftinnode;
    s32 timeleftinbar;
    s32 timeleftinbeat;
    s32 timebuffered;
    s32 timeremaining;
};
static_assert(sizeof(PATHSTATUS) == 14 * 4);

enum PATHEVENTRESULT : s32 { PATHEVENT_TIMEDOUT = 1, PATHEVENT_CANCELLED = 2, PATHEVENT_COMPLETED = 3 };

using PATHPARTSTARTED = void (*)(int handle, int node);
using PATHEVENTRELEASED = void (*)(void* event, PATHEVENTRESULT result);
using PATHCALLBACKACTION = void (*)(int, int, int);

constexpr int PATH_ERR_NOTRACK = -8;

int PATH_status(int handle, PATHSTATUS* status);
// "numbeats" and the like, looked up without regard to case; 0 when found.
int PATH_getnamedvalue(int handle, const char* name, int* value);
int PATH_clearallevents(int handle);
// Null disables a callback.
void PATH_callbacks(PATHPARTSTARTED partStarted, PATHEVENTRELEASED eventReleased, PATHCALLBACKACTION action);

namespace Path {
// The client callbacks as PATH_callbacks left them (null when none).
PATHPARTSTARTED SongProgress();
}  // namespace Path
