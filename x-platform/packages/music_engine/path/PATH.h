#pragma once
// The interactive-music engine's flat interface. Handles carry instance bits (28-31: the n-th loaded copy
// of a project), project bits (24-27: project id p) and a track mask (0-23); -1 matches everything and a
// handle without instance bits matches any instance. A project's own handle is
// 0x10000000 << n | 0x01000000 << p.
//
// Every call that changes the engine waits for the engine lock (see PATHI_lock) and answers -18 when it
// cannot have it; PATH_callbacks, PATH_trackstatus, PATH_gettrackimp, PATH_getnamedvalue, PATH_numtracks,
// PATH_milliseconds and PATH_setdebugchannels take no lock. The client callbacks run with the lock held,
// from the pass or call that caused them (the sound driver thread, the main thread's sync tasks or the
// caller), and must not wait for another thread that is calling the engine.
#include "platform/types.h"

// A track's state; times in milliseconds, playingnode -1 when nothing plays.
struct PATHSTATUS {
    s32 playingnode;
    s32 playingbar;  // never filled by the engine
    s32 playingbeat;  // 1-based, 0 without a beat length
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

using PATHPARTSTARTED = void (*)(int handle, int node);  // node < 0: the song ended
using PATHEVENTRELEASED = void (*)(void* event, PATHEVENTRESULT result);
using PATHCALLBACKACTION = void (*)(int, int, int);

constexpr int PATH_ERR_MAP = -1;
constexpr int PATH_ERR_NOTRACK = -8;
constexpr int PATH_ERR_INUSE = -13;
constexpr int PATH_ERR_LOCK = -18;
constexpr int PATH_ERR_NOIMP = -39;
constexpr int PATH_ERR_NOMEMORY = -108;
constexpr int PATH_BUSY = -9999;

namespace Path {
class IPathTrack;
class IPathToTarn;
}  // namespace Path
namespace Zeph {
struct TagValuePair;
namespace Allocator {
class IAllocator;
}
}  // namespace Zeph

int PATHI_init();
// Registers a loaded map of `size` bytes as a project: its id 0-3, or -1 (one trace line) when the map
// is not a VKDx 5.2 map lying inside its bytes, its id is loaded with another build word, or four maps
// are loaded. The map stays the caller's and must outlive the project.
int PATH_addmapfile(void* map, u32 size);
void PATH_callbacks(PATHPARTSTARTED partStarted, PATHEVENTRELEASED eventReleased, PATHCALLBACKACTION action);
int PATH_createbanktrack(int handle, const char* path, int parameter);
int PATH_createstreamtrack(int handle, const char* path, int lookAheadMs);
Path::IPathTrack* PATH_createbankimp(int handle);
Path::IPathTrack* PATH_createstreamimp(int handle, int depth, float seconds);
int PATH_event(int handle, int code);
int PATH_clearallevents(int handle);
int PATH_stop(int handle);
int PATH_pause(int handle, int on);
int PATH_volume(int handle, int volume);  // 0-100
int PATH_loadbank(int handle, int subBank);
int PATH_status(int handle, PATHSTATUS* status);
int PATH_trackstatus(int handle);  // 0 none, 1 stopped, 3 paused, 5 playing, 4 ready, 2 starved, 6 fading
// "numbeats" and the like, without regard to case; 0 when found, else -8.
int PATH_getnamedvalue(int handle, const char* name, int* value);
Path::IPathTrack* PATH_gettrackimp(int handle);
int PATH_numtracks(int slotMask);
int PATH_destroy(int handle);  // the number of tracks destroyed
int PATH_shutdown();           // 1 shut down, 0 while tracks remain
int PATH_milliseconds();
void PATH_setdebugchannels(int, int);

void PATH_setallocator(Zeph::Allocator::IAllocator* allocator, const Zeph::TagValuePair& options);
Path::IPathToTarn* PATH_vectortotarn6async();

// The two service passes: the 100 Hz pass on the sound driver thread, the task pass from the runtime's
// sync tasks. Each only tries the lock and does nothing when it is held or the engine is paused.
void PATHI_servicetimer();
void PATHI_servicetask();

namespace Path {
// The part-started callback as PATH_callbacks left it (null when none).
PATHPARTSTARTED SongProgress();
// Tests only: every project, track, hook and callback gone, the engine as before its first call.
void ResetForTests();
}  // namespace Path
