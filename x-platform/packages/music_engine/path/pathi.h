#pragma once
// The engine's own records and functions. Everything here is guarded by the engine lock (PATHI_lock)
// except the atomics, which the passes read before they try it.
#include <atomic>

#include "path/IPathTrack.h"
#include "path/PATH.h"
#include "path/pathmap.h"

namespace Path {

constexpr s32 kProjects = 4;
constexpr s32 kTracks = 24;
constexpr s32 kEventSlots = 16;
constexpr s32 kEventPool = 4096;
constexpr u32 kLockForever = 0x7FFFFFFF;
constexpr s32 kNoLoad = static_cast<s32>(0xBEDFACED);

// Volume, effects send, dry level, pitch and time stretch.
enum FadeKind : s32 { FADE_VOLUME = 0, FADE_FXSEND, FADE_DRY, FADE_PITCH, FADE_STRETCH, FADE_KINDS };

struct PATHFADESTATS {
    u32 start = 0;     // engine ms; 0 when finished
    u32 duration = 0;  // ms, low 16 bits used
    s16 from = -1;
    s16 to = -1;     // -1 when no fade
    s16 curve = -1;  // -1 when no fade; low 7 bits used while active
};

struct PATHTRACK {
    // Bits 24-31 track number, 16-23 part value, 8-15 volume scale 0-100, 0-7 volume (signed, 0-127).
    u32 word0 = 0;
    s16 currentnode = -1;  // -1 stopped
    s16 loopnode = -1;
    // Bit 0 main voice, 1-3 effects bus, 4 bank track, 5 locked, 6 paused, 7-11 entry beat (signed,
    // -1 none), 12-16 loop counter, 17-31 look-ahead ms.
    u32 flags = 0;
    u16 fxsend = 0;
    u16 dry = 0;
    PATHFADESTATS fades[FADE_KINDS];
    const PATHNODE* partnode = nullptr;
    u32 beatlength = 0;
    u32 barlength = 0;
    u32 synchtime = 0;  // engine ms; 0 none
    u32 pausetime = 0;
    u32 resumetime = 0;
    s32 playresult = -1;
    char filepath[128] = {};
    char name[32] = {};
    s32 pendingsubbank = -1;
    s32 loadhandle = kNoLoad;
    s32 headerstage = 0;
    s32 addresult = 0;
    IPathTrack* imp = nullptr;
    u16 parameter = 0;
    u32 subbankmem[2] = {};  // KB: sum of first sizes, sum of second sizes
    s32 status = 0;

    s32 Number() const { return static_cast<s32>(word0 >> 24); }
    s32 PartValue() const { return static_cast<s32>((word0 >> 16) & 0xFF); }
    void SetPartValue(s32 v) { word0 = (word0 & ~0xFF0000u) | (static_cast<u32>(v & 0xFF) << 16); }
    s32 VolScale() const { return static_cast<s32>((word0 >> 8) & 0xFF); }
    void SetVolScale(s32 v) { word0 = (word0 & ~0xFF00u) | (static_cast<u32>(v & 0xFF) << 8); }
    s32 Volume() const { return static_cast<s8>(word0 & 0xFF); }
    void SetVolume(s32 v) { word0 = (word0 & ~0xFFu) | static_cast<u32>(v & 0xFF); }
    bool Flag(u32 bit) const { return (flags & bit) != 0; }
    void SetFlag(u32 bit, bool on) { flags = on ? flags | bit : flags & ~bit; }
    s32 Bus() const { return static_cast<s32>((flags >> 1) & 7); }
    void SetBus(s32 b) { flags = (flags & ~0xEu) | (static_cast<u32>(b & 7) << 1); }
    s32 EntryBeat() const { return static_cast<s32>(flags << 20) >> 27; }
    void SetEntryBeat(s32 b) { flags = (flags & ~0xF80u) | (static_cast<u32>(b & 0x1F) << 7); }
    s32 LoopCounter() const { return static_cast<s32>((flags >> 12) & 0x1F); }
    void SetLoopCounter(s32 c) { flags = (flags & ~0x1F000u) | (static_cast<u32>(c & 0x1F) << 12); }
    s32 LookAhead() const { return static_cast<s32>(flags >> 17); }
    void SetLookAhead(s32 ms) { flags = (flags & 0x1FFFFu) | (static_cast<u32>(ms & 0x7FFF) << 17); }
    bool Active() const { return currentnode >= 0 && partnode != nullptr; }
};

constexpr u32 TRACK_MAINVOICE = 1u << 0;
constexpr u32 TRACK_BANK = 1u << 4;
constexpr u32 TRACK_LOCKED = 1u << 5;
constexpr u32 TRACK_PAUSED = 1u << 6;

struct PATHPROJECT {
    s32 mastertrack = -1;
    u32 masterlookahead = 0;
    s32 masterpart = 0;
    s32 taskinterval = 50;
    s32 timerinterval = 10;
    u32 handle = 0;
    PathMap map;
    PATHTRACK* tracks[kTracks] = {};
    PATHEVENT* events[kEventSlots] = {};
    alignas(4) u8 pool[kEventPool] = {};
    s32 runningevents = 0;

    u32 InstanceBits() const { return handle & 0xF0000000u; }
    u32 ProjectBits() const { return handle & 0x0F000000u; }
};

// A track's beat record (PATHI_beatinfo).
struct PATHBEATINFO {
    u32 word0 = 0;  // beats per bar 28-31, beat note 24-27, status result 16-23
    s32 beatms = 0;
    s32 barms = 0;
    s32 duration = 0;
    s32 remaininbeat = 0;
    s32 remaininbar = 0;
    s32 remaining = 0;

    s32 BeatNote() const { return static_cast<s32>((word0 >> 24) & 0xF); }
};

extern PATHPROJECT* projects[kProjects];
extern PATHPROJECT* curproject;
extern std::atomic<u8> inited;
extern std::atomic<u8> paused;
extern s32 milliseconds;
extern s8 volscale;
extern char bankservice;
extern void* (*memalloc)(u32 size);
extern void (*memfree)(void* p);
extern std::atomic<PATHPARTSTARTED> songprogress;
extern std::atomic<PATHEVENTRELEASED> eventrelease;
extern std::atomic<PATHCALLBACKACTION> eventaction;

}  // namespace Path

// [SECTION] Lock (pathlock.cpp)
int PATHI_lock(u32 limit);  // 0 tries; 1 locked, 0 failed
void PATHI_unlock();
void PATHI_service(char mode);
void PATHI_getmastertrack(Path::PATHPROJECT* project);

// [SECTION] Projects and tracks (path.cpp)
u32 PATHI_switchproject(s32 slot, u32 handle);
u32 PATHI_switchvoice(u32 handle);
Path::PATHTRACK* PATHI_gettrackptr(u32 handle);
int PATHI_createtrack(u32 handle, const char* path);
void PATHI_stop(Path::PATHTRACK* track);
void PATHI_volume(Path::PATHTRACK* track, s32 volume);
void PATHI_mainvoice(Path::PATHTRACK* track, bool on);
int PATHI_status(Path::PATHTRACK* track, PATHSTATUS* status);
s32 PATHI_trackstatus(Path::PATHTRACK* track);
void* PATHI_alloc(u32 size);
void PATHI_free(void* p);
u32 PATHI_now();  // engine ms from the platform glue, 0 without one

// [SECTION] Walk (pathwalk.cpp)
u32 PATHI_random();  // never set back, except for tests (PATHI_resetrandom)
void PATHI_resetrandom();
s32 PATHI_nextnode(s32 node, s32 selector, bool live);
s32 PATHI_routenode(s32 from, s32 to);
s32 PATHI_enternode(s32 from, s32 to, s32 selector, bool live);
void PATHI_seeknextnode(s32 track);
s32 PATHI_queuenode(Path::PATHTRACK* track);
s32 PATHI_beatinfo(Path::PATHTRACK* track, Path::PATHBEATINFO* info);
s32 PATHI_choosesynchtime(s32 node, const Path::PATHNODE* partnode, const Path::PATHBEATINFO& beat, u32* time);
s32 PATHI_timeremaining(Path::PATHTRACK* track);
u32 PATHI_sampleoffset(s32 node);
s32 PATHI_bytesperms(s32 track);
s32 PATHI_calcwaitbeat(s32 interval, s32 note, s32 offset, const Path::PATHBEATINFO& beat);
Path::PATHTRACK* PATHI_nodetrack(const Path::PATHNODE* node);

// [SECTION] Events (pathevent.cpp)
Path::PATHEVENT* PATHI_findevent(u32 id, u32 mask);
Path::PATHEVENT* PATHI_copyevent(const Path::PATHEVENT* event);
int PATHI_addevent(u32 handle, Path::PATHEVENT* copy);
void PATHI_releaseevent(s32 slot, PATHEVENTRESULT result);
s32 PATHI_serviceeventqueue();
void PATHI_postevent(u32 id, u32 mask);  // copies and posts to every instance of the current project

// [SECTION] Fades (pathfade.cpp)
void PATHI_startfade(Path::PATHTRACK* track, Path::FadeKind kind, s32 to, u32 time, s32 curve);
s32 PATHI_calcfade(Path::PATHFADESTATS* fade);
void PATHI_applyfades(Path::PATHTRACK* track);

// [SECTION] Sub-banks (pathsubbank.cpp)
int PATHI_loadbank(Path::PATHTRACK* track, s32 n);
int PATHI_loadbankdata(Path::PATHTRACK* track, s32 n, s32 size);
int PATHI_subbankready(Path::PATHTRACK* track, s32 n);
int PATHI_unloadbank(Path::PATHTRACK* track, s32 n);
int PATHI_unloadmostneglectedsubbank(Path::PATHTRACK* track);
