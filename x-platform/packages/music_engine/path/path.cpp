/*
 * Keeps the table of loaded projects and their tracks, and carries out the engine calls that
 * create, control, query and destroy them. A 32-bit handle addresses everything: the top four bits
 * pick the instance, the next four the project, and the low 24 the tracks. Map files come first,
 * since a track is created in a loaded project, and a back end is then attached to the track to
 * make sound. Public calls that work on tracks take the engine lock, select a project through
 * curproject and pass on to the track's back end, if it has one. Shutdown succeeds once no tracks
 * are left.
 */
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "path/pathi.h"

namespace Path {

PATHPROJECT* projects[kProjects] = {};
// The project last selected by a handle lookup. Helpers such as Attach and PATHI_mainvoice read it
// instead of taking a project argument, so a lookup must come before them, under the same lock.
PATHPROJECT* curproject = nullptr;
std::atomic<u8> inited{0};
std::atomic<u8> paused{0};
s32 milliseconds = 0;
// Percent, 0 to 100. PATH_volume changes it only for handle -1, and PATHI_createtrack copies it
// into each new track.
s8 volscale = 100;
char bankservice = ' ';
void* (*memalloc)(u32 size) = nullptr;
void (*memfree)(void* p) = nullptr;
std::atomic<PATHPARTSTARTED> songprogress{nullptr};
std::atomic<PATHEVENTRELEASED> eventrelease{nullptr};
std::atomic<PATHCALLBACKACTION> eventaction{nullptr};
IPathToSnd* IPathToSnd::sndimp = nullptr;
IPathToTarn* IPathToTarn::tarnimp = nullptr;

PATHPARTSTARTED SongProgress() { return songprogress.load(); }

namespace {

// Holds the engine lock for one API call; `held` is false when it could not be taken.
struct ApiLock {
    // The lock has to nest on one thread: PATH_shutdown holds it while PATH_destroy takes it
    // again.
    ApiLock() : held(PATHI_lock(kLockForever) != 0) {}
    ~ApiLock() {
        if (held) {
            PATHI_unlock();
        }
    }
    ApiLock(const ApiLock&) = delete;
    ApiLock& operator=(const ApiLock&) = delete;
    bool held;
};

// Calls fn on each existing track the handle names and leaves curproject on the last project
// matched. The result says that a project matched, not that a track did, so PATH_stop on an empty
// track number still returns 0. A handle without instance bits reaches all instances: 0x01000003
// means tracks 0 and 1 in each copy of project 0.
template <typename Fn>
bool ForEachTrack(u32 handle, Fn fn) {
    bool matched = false;
    for (s32 slot = 0; slot < kProjects; ++slot) {
        if (PATHI_switchproject(slot, handle) == 0) {
            continue;
        }
        matched = true;
        for (s32 t = 0; t < kTracks; ++t) {
            if ((handle & (1u << t)) != 0 && curproject->tracks[t] != nullptr) {
                fn(curproject->tracks[t]);
            }
        }
    }
    return matched;
}

// Makes an 11-character name: the instance digit, then up to ten letters or digits of the file
// name, padded with blanks. For instance 1, "music/drive.mus" gives "1drive" and five blanks.
void BuildName(PATHTRACK* track, u32 handle, const char* path) {
    const char* file = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':') {
            file = p + 1;
        }
    }
    s32 instance = 1;
    // Finds the lowest instance bit. The handle must have one or the loop has no end;
    // PATHI_createtrack checks this before calling.
    while ((handle & (0x10000000u << (instance - 1))) == 0) {
        ++instance;
    }
    std::snprintf(track->name, sizeof(track->name), "%x%.20s", instance & 0xF, file);
    bool kept = true;
    for (s32 i = 1; i < 11; ++i) {
        // Once one character fails, the rest are blanked too, so an extension is dropped along
        // with its dot. The terminator of a short name also fails the test, which starts the
        // padding.
        kept = kept && std::isalnum(static_cast<unsigned char>(track->name[i])) != 0;
        if (!kept) {
            track->name[i] = ' ';
        }
    }
    track->name[11] = '\0';
}

// The track was built by placement new in memory from PATHI_alloc, so it needs an explicit
// destructor call and PATHI_free. The back end is a separate object and is deleted first, while
// the track still holds its pointer.
void FreeTrack(PATHTRACK* track) {
    delete track->imp;
    track->~PATHTRACK();
    PATHI_free(track);
}

// Orders the slots by ascending handle. An empty slot counts as 0xFFFFFFFF, so the gaps left by
// PATH_destroy move to the end. Slot numbers are therefore not stable across a destroy.
void SortProjects() {
    for (s32 i = 0; i < kProjects; ++i) {
        for (s32 j = i + 1; j < kProjects; ++j) {
            PATHPROJECT*& a = projects[i];
            PATHPROJECT*& b = projects[j];
            const u32 ha = a != nullptr ? a->handle : 0xFFFFFFFFu;
            const u32 hb = b != nullptr ? b->handle : 0xFFFFFFFFu;
            if (hb < ha) {
                std::swap(a, b);
            }
        }
    }
}

// Hands a new back end what the track already knows. The track must belong to curproject, because
// the track info is read from that project's map; both callers ensure it by finding the track with
// PATHI_gettrackptr. A volume of 127 at scale 50 is sent as 63.
void Attach(PATHTRACK* track, IPathTrack* imp) {
    track->imp = imp;
    imp->SetName(track->name);
    imp->SetFilePath(track->filepath);
    imp->SetTrackInfo(curproject->map.TrackInfo(track->Number()));
    imp->SetVolume(track->Volume() * track->VolScale() / 100);
}

// The track the handle names, with its project selected; null when none.
PATHTRACK* SelectTrack(u32 handle) {
    for (s32 slot = 0; slot < kProjects; ++slot) {
        PATHPROJECT* p = projects[slot];
        // Unlike PATHI_switchproject, this demands an instance bit as well as a project bit. If
        // several tracks fit, the first slot wins, then the lowest track number.
        if (p == nullptr || (handle & p->InstanceBits()) == 0 || (handle & p->ProjectBits()) == 0) {
            continue;
        }
        for (s32 t = 0; t < kTracks; ++t) {
            if ((handle & (1u << t)) != 0 && p->tracks[t] != nullptr) {
                curproject = p;
                return p->tracks[t];
            }
        }
    }
    return nullptr;
}

}  // namespace

void ResetForTests() {
    if (inited.load() != 0) {
        // Tracks have to go first, as PATH_shutdown gives up while any remain. Both calls also
        // need memfree, which is cleared only further down.
        PATH_destroy(-1);
        PATH_shutdown();
    }
    for (PATHPROJECT*& p : projects) {
        p = nullptr;
    }
    curproject = nullptr;
    inited = 0;
    paused = 0;
    milliseconds = 0;
    volscale = 100;
    bankservice = ' ';
    memalloc = nullptr;
    memfree = nullptr;
    songprogress = nullptr;
    eventrelease = nullptr;
    eventaction = nullptr;
    delete IPathToSnd::sndimp;
    IPathToSnd::sndimp = nullptr;
    delete IPathToTarn::tarnimp;
    IPathToTarn::tarnimp = nullptr;
    PATHI_resetrandom();
}

}  // namespace Path

using namespace Path;

// Returns null until an allocator is installed, which callers handle like running out of memory.
void* PATHI_alloc(u32 size) { return memalloc != nullptr ? memalloc(size) : nullptr; }

void PATHI_free(void* p) {
    if (p != nullptr && memfree != nullptr) {
        memfree(p);
    }
}

u32 PATHI_now() { return IPathToTarn::tarnimp != nullptr ? IPathToTarn::tarnimp->GetMilliseconds() : 0; }

// Selects the project in this slot if the handle names it; otherwise curproject stays as it was.
// Project bits are required, instance bits only narrow the match: a project with handle 0x24000000
// accepts 0x04000003 and refuses 0x14000003.
u32 PATHI_switchproject(s32 slot, u32 handle) {
    PATHPROJECT* p = projects[slot];
    if (p == nullptr || p->map.Bytes() == nullptr) {
        return 0;
    }
    if ((handle & 0xF0000000u) != 0 && (handle & p->InstanceBits()) == 0) {
        return 0;
    }
    if ((handle & p->ProjectBits()) == 0) {
        return 0;
    }
    curproject = p;
    return p->handle;
}

u32 PATHI_switchvoice(u32 handle) {
    for (s32 slot = 0; slot < kProjects; ++slot) {
        if (const u32 h = PATHI_switchproject(slot, handle); h != 0) {
            return h;
        }
    }
    return 0;
}

PATHTRACK* PATHI_gettrackptr(u32 handle) { return SelectTrack(handle); }

int PATHI_init() {
    if (inited.load() != 0) {
        return PATH_ERR_INUSE;
    }
    for (PATHPROJECT*& p : projects) {
        p = nullptr;
    }
    curproject = nullptr;
    paused = 0;
    inited = 1;
    return 0;
}

// Loads a map as a new project and returns its project id. The same project can be loaded more
// than once, each copy becoming another instance, provided the builds agree. The first map added
// also initialises the engine.
int PATH_addmapfile(void* map, u32 size) {
    ApiLock lock;
    if (!lock.held) {
        return PATH_ERR_LOCK;
    }
    if (inited.load() == 0) {
        PATHI_init();
    }
    const PathMap candidate(static_cast<u8*>(map), size);
    if (candidate.Check() != 0) {
        return PATH_ERR_MAP;
    }
    const PATHMAPHEADER& h = candidate.Header();
    // The handle has four project bits, one for each id from 0 to 3.
    if (h.projectid > 3) {
        return MapRefused("a project id above 3");
    }
    s32 empty = -1;
    u32 copies = 0;
    for (s32 slot = 0; slot < kProjects; ++slot) {
        const PATHPROJECT* p = projects[slot];
        if (p == nullptr) {
            // Remembers the first free slot but keeps scanning, since every slot must be seen to
            // count the copies.
            empty = empty < 0 ? slot : empty;
        } else if (p->map.Header().projectid == h.projectid) {
            if (p->map.Header().build.Get() != h.build.Get()) {
                return MapRefused("another build of a loaded project");
            }
            ++copies;
        }
    }
    if (empty < 0) {
        return PATH_ERR_MAP;
    }
    void* block = PATHI_alloc(sizeof(PATHPROJECT));
    if (block == nullptr) {
        return PATH_ERR_MAP;
    }
    auto* p = new (block) PATHPROJECT{};
    p->map = candidate;
    // The number of copies already loaded picks the instance bit. The second copy of project 2
    // gets 0x20000000 | 0x04000000 = 0x24000000.
    p->handle = (0x10000000u << copies) | (0x01000000u << h.projectid);
    projects[empty] = p;
    curproject = p;
    return h.projectid;
}

// Creates a track without a back end. The handle needs an instance, a project and a track bit; if
// it has several track bits, only the lowest counts. 0x12000004 is track 2 of project 1, instance
// 1.
int PATHI_createtrack(u32 handle, const char* path) {
    if (PATHI_switchvoice(handle) == 0 || (handle & 0x00FFFFFFu) == 0 || (handle & 0x0F000000u) == 0 ||
        (handle & 0xF0000000u) == 0) {
        return PATH_ERR_NOTRACK;
    }
    s32 number = 0;
    while ((handle & (1u << number)) == 0) {
        ++number;
    }
    if (curproject->tracks[number] != nullptr) {
        return PATH_ERR_INUSE;
    }
    void* block = PATHI_alloc(sizeof(PATHTRACK));
    if (block == nullptr) {
        return PATH_ERR_NOMEMORY;
    }
    auto* track = new (block) PATHTRACK{};
    track->word0 = static_cast<u32>(number) << 24;
    track->SetVolScale(volscale);
    track->SetVolume(127);
    track->SetEntryBeat(-1);
    // The first instance starts as the main voice; PATHI_mainvoice can move the flag later.
    track->SetFlag(TRACK_MAINVOICE, (handle & 0xF0000000u) == 0x10000000u);
    std::snprintf(track->filepath, sizeof(track->filepath), "%s", path != nullptr ? path : "");
    BuildName(track, handle, track->filepath);
    curproject->tracks[number] = track;
    return 0;
}

int PATH_createbanktrack(int handle, const char* path, int parameter) {
    ApiLock lock;
    if (!lock.held) {
        return PATH_ERR_LOCK;
    }
    const int result = PATHI_createtrack(static_cast<u32>(handle), path);
    if (result == 0) {
        // Cannot be null here: the lookup goes by the same lowest track bit in the same project
        // that PATHI_createtrack has just filled.
        PATHTRACK* track = PATHI_gettrackptr(static_cast<u32>(handle));
        track->SetFlag(TRACK_BANK, true);
        track->parameter = static_cast<u16>(parameter);
    }
    return result;
}

int PATH_createstreamtrack(int handle, const char* path, int lookAheadMs) {
    ApiLock lock;
    if (!lock.held) {
        return PATH_ERR_LOCK;
    }
    const int result = PATHI_createtrack(static_cast<u32>(handle), path);
    if (result == 0) {
        PATHI_gettrackptr(static_cast<u32>(handle))->SetLookAhead(lookAheadMs);
    }
    return result;
}

IPathTrack* PATH_createbankimp(int handle) {
    ApiLock lock;
    PATHTRACK* track = lock.held ? PATHI_gettrackptr(static_cast<u32>(handle)) : nullptr;
    IPathTrack* imp = nullptr;
    if (track == nullptr || IPathToSnd::sndimp == nullptr ||
        IPathToSnd::sndimp->CreateBankTrack(&imp, track->parameter) < 0 || imp == nullptr) {
        return nullptr;
    }
    // A bank track takes its look-ahead from the project's timer interval, whereas a stream track
    // gets it from the caller of PATH_createstreamtrack.
    track->SetLookAhead(curproject->timerinterval);
    Attach(track, imp);
    return imp;
}

IPathTrack* PATH_createstreamimp(int handle, int depth, float seconds) {
    ApiLock lock;
    PATHTRACK* track = lock.held ? PATHI_gettrackptr(static_cast<u32>(handle)) : nullptr;
    if (track == nullptr || IPathToSnd::sndimp == nullptr) {
        return nullptr;
    }
    IPathTrack* imp = nullptr;
    const s32 bytesPerMs = PATHI_bytesperms(track->Number());
    if (IPathToSnd::sndimp->CreateStreamTrack(&imp, depth, seconds, bytesPerMs) < 0 || imp == nullptr) {
        return nullptr;
    }
    Attach(track, imp);
    return imp;
}

void PATHI_stop(PATHTRACK* track) {
    if (track->imp != nullptr) {
        track->imp->Stop();
    }
    // A negative node is what PATHI_trackstatus takes as stopped, so this is needed even when
    // there is no back end.
    track->currentnode = -1;
    track->SetEntryBeat(-1);
}

int PATH_stop(int handle) {
    ApiLock lock;
    if (!lock.held) {
        return PATH_ERR_LOCK;
    }
    return ForEachTrack(static_cast<u32>(handle), PATHI_stop) ? 0 : PATH_ERR_NOTRACK;
}

int PATH_pause(int handle, int on) {
    ApiLock lock;
    if (!lock.held) {
        return PATH_ERR_LOCK;
    }
    // Only the all-ones handle touches the engine-wide flag. It is set even if no project matches
    // and the call returns an error.
    if (handle == -1) {
        paused = on != 0 ? 1 : 0;
    }
    const bool matched = ForEachTrack(static_cast<u32>(handle), [on](PATHTRACK* track) {
        if (track->imp != nullptr) {
            track->imp->Pause(on);
        }
        track->SetFlag(TRACK_PAUSED, on != 0);
    });
    return matched ? 0 : PATH_ERR_NOTRACK;
}

void PATHI_volume(PATHTRACK* track, s32 volume) {
    PATHFADESTATS& fade = track->fades[FADE_VOLUME];
    // A negative curve marks the fade as inactive, so setting a volume directly cancels a running
    // volume fade.
    fade.from = fade.to = fade.curve = -1;
    fade.start = 0;
    track->SetVolume(volume);
    if (track->imp != nullptr) {
        track->imp->SetVolume(volume * track->VolScale() / 100);
    }
}

// Sets the percentage applied on top of each track's own volume, which stays unchanged. Values
// outside 0 to 100 are clamped.
int PATH_volume(int handle, int volume) {
    ApiLock lock;
    if (!lock.held) {
        return PATH_ERR_LOCK;
    }
    const s32 scale = volume < 0 ? 0 : (volume > 100 ? 100 : volume);
    if (handle == -1) {
        volscale = static_cast<s8>(scale);
    }
    const bool matched = ForEachTrack(static_cast<u32>(handle), [scale](PATHTRACK* track) {
        track->SetVolScale(scale);
        // During a volume fade the new scale is only stored; the back end is not given a volume
        // here, as that would cut across the fade.
        if (track->fades[FADE_VOLUME].curve < 0 && track->imp != nullptr) {
            track->imp->SetVolume(track->Volume() * scale / 100);
        }
    });
    return matched ? 0 : PATH_ERR_NOTRACK;
}

int PATH_loadbank(int handle, int subBank) {
    ApiLock lock;
    if (!lock.held) {
        return PATH_ERR_LOCK;
    }
    PATHTRACK* track = PATHI_gettrackptr(static_cast<u32>(handle));
    return track != nullptr ? PATHI_loadbank(track, subBank) : PATH_ERR_NOTRACK;
}

int PATHI_status(PATHTRACK* track, PATHSTATUS* status) {
    if (track->imp == nullptr) {
        return PATH_ERR_NOIMP;
    }
    return track->imp->GetPathStatus(status);
}

int PATH_status(int handle, PATHSTATUS* status) {
    ApiLock lock;
    if (!lock.held) {
        return PATH_ERR_LOCK;
    }
    PATHTRACK* track = PATHI_gettrackptr(static_cast<u32>(handle));
    if (track == nullptr || status == nullptr) {
        return PATH_ERR_NOTRACK;
    }
    return PATHI_status(track, status);
}

// Works out the status code and stores it in the track; a null track gives 0. Later tests override
// earlier ones. Paused (3) beats stopped (1), and for a playing track 5 is the base, then 4, 2 and
// 6 in rising priority. With 500 ms remaining, a look-ahead of 800 and a ready back end the result
// is 4, but with only 300 ms buffered it becomes 2, and an active volume fade makes it 6.
s32 PATHI_trackstatus(PATHTRACK* track) {
    s32 status = 0;
    if (track == nullptr) {
        return status;
    }
    const bool stopped = track->currentnode < 0;
    const bool isPaused = track->Flag(TRACK_PAUSED);
    status = stopped ? 1 : status;
    status = isPaused ? 3 : status;
    if (!stopped && !isPaused) {
        status = 5;
        IPathTrack* imp = track->imp;
        const s32 remaining = imp != nullptr ? PATHI_timeremaining(track) : 0;
        if (imp != nullptr && imp->ReadyForNewRequest() != 0 && remaining <= track->LookAhead()) {
            status = 4;
        }
        if (imp != nullptr && imp->TimeBuffered() < remaining) {
            status = 2;
        }
        if (track->fades[FADE_VOLUME].curve >= 0) {
            status = 6;
        }
    }
    track->status = status;
    return status;
}

// The engine lock is taken here too, though the passes never wait for it: on the host the passes run on
// other threads, and the status reads the back end they drive.
int PATH_trackstatus(int handle) {
    ApiLock lock;
    return lock.held ? PATHI_trackstatus(PATHI_gettrackptr(static_cast<u32>(handle))) : 0;
}

// Looks a name up in the maps of the projects the handle names, ignoring instance bits. If several
// projects have it, the one in the highest slot supplies the value. When nothing is found, the
// caller's value is left untouched.
int PATH_getnamedvalue(int handle, const char* name, int* value) {
    if (name == nullptr || value == nullptr) {
        return PATH_ERR_NOTRACK;
    }
    char wanted[16] = {};
    for (s32 i = 0; i < 16 && name[i] != '\0'; ++i) {
        // Setting bit 0x20 lowers letters and leaves digits alone. Only the wanted name is folded,
        // so records match in their lower-case form. A 16-character name fills the buffer without
        // a terminator, which the bounded compare allows.
        wanted[i] = static_cast<char>(name[i] | 0x20);
    }
    ApiLock lock;
    if (!lock.held) {
        return PATH_ERR_LOCK;
    }
    bool found = false;
    for (const PATHPROJECT* p : projects) {
        if (p == nullptr || (static_cast<u32>(handle) & p->ProjectBits()) == 0) {
            continue;
        }
        for (s32 i = 0; i < p->map.NumNamedValues(); ++i) {
            const PATHNAMEDVALUE* record = p->map.NamedValue(i);
            // An empty name ends the table, even if the map counts more records.
            if (record == nullptr || record->name[0] == '\0') {
                break;
            }
            if (std::strncmp(record->name, wanted, 16) == 0) {
                *value = record->value;
                found = true;
                break;
            }
        }
    }
    return found ? 0 : PATH_ERR_NOTRACK;
}

IPathTrack* PATH_gettrackimp(int handle) {
    ApiLock lock;
    PATHTRACK* track = lock.held ? PATHI_gettrackptr(static_cast<u32>(handle)) : nullptr;
    return track != nullptr ? track->imp : nullptr;
}

// The mask bits stand for slots, not project ids: 0x01000000 is slot 0, whichever project sits
// there. Returns 0 if the lock is not obtained.
int PATH_numtracks(int slotMask) {
    ApiLock lock;
    s32 count = 0;
    for (s32 slot = 0; lock.held && slot < kProjects; ++slot) {
        if ((static_cast<u32>(slotMask) & (0x01000000u << slot)) == 0 || projects[slot] == nullptr) {
            continue;
        }
        for (const PATHTRACK* t : projects[slot]->tracks) {
            count += t != nullptr ? 1 : 0;
        }
    }
    return count;
}

// Frees the named tracks, then each matching project left with none. The result counts tracks, so
// it can be 0 even though an empty project was removed.
int PATH_destroy(int handle) {
    if (inited.load() == 0) {
        return 0;
    }
    ApiLock lock;
    if (!lock.held) {
        return PATH_ERR_LOCK;
    }
    s32 destroyed = 0;
    for (s32 slot = 0; slot < kProjects; ++slot) {
        if (PATHI_switchproject(slot, static_cast<u32>(handle)) == 0) {
            continue;
        }
        // Kept in a local because curproject is cleared before the project is freed, so that it
        // never points at released memory.
        PATHPROJECT* p = curproject;
        bool any = false;
        for (s32 t = 0; t < kTracks; ++t) {
            if ((static_cast<u32>(handle) & (1u << t)) != 0 && p->tracks[t] != nullptr) {
                FreeTrack(p->tracks[t]);
                p->tracks[t] = nullptr;
                ++destroyed;
            }
            any = any || p->tracks[t] != nullptr;
        }
        if (!any) {
            curproject = nullptr;
            p->~PATHPROJECT();
            PATHI_free(p);
            projects[slot] = nullptr;
        }
    }
    SortProjects();
    return destroyed;
}

int PATH_shutdown() {
    ApiLock lock;
    if (!lock.held) {
        return PATH_ERR_LOCK;
    }
    if (inited.load() == 0) {
        return 1;
    }
    // With no track bits in the handle, this removes just the projects that are already empty. Any
    // project still present afterwards has a track, and shutdown then returns 0 with the back ends
    // and inited untouched.
    PATH_destroy(0x0F000000);
    for (const PATHPROJECT* p : projects) {
        for (s32 t = 0; p != nullptr && t < kTracks; ++t) {
            if (p->tracks[t] != nullptr) {
                return 0;
            }
        }
    }
    delete IPathToTarn::tarnimp;
    IPathToTarn::tarnimp = nullptr;
    delete IPathToSnd::sndimp;
    IPathToSnd::sndimp = nullptr;
    inited = 0;
    return 1;
}

int PATH_milliseconds() { return static_cast<int>(PATHI_now()); }

void PATH_setdebugchannels(int, int) {}

void PATH_callbacks(PATHPARTSTARTED partStarted, PATHEVENTRELEASED eventReleased, PATHCALLBACKACTION action) {
    songprogress = partStarted;
    eventrelease = eventReleased;
    eventaction = action;
}

// Moves the main-voice flag between instances of one project, for the same track number. Turning
// it on clears it in all other instances; turning it off passes it to the first other instance in
// slot order. If no other instance has that track, the flag stays as it is. The track must belong
// to curproject.
void PATHI_mainvoice(PATHTRACK* track, bool on) {
    const s32 number = track->Number();
    bool first = true;
    bool namesake = false;
    for (PATHPROJECT* p : projects) {
        if (p == nullptr || p == curproject || p->ProjectBits() != curproject->ProjectBits()) {
            continue;
        }
        PATHTRACK* other = p->tracks[number];
        if (other == nullptr) {
            continue;
        }
        namesake = true;
        if (on) {
            other->SetFlag(TRACK_MAINVOICE, false);
        } else if (first) {
            other->SetFlag(TRACK_MAINVOICE, true);
        }
        first = false;
    }
    if (namesake) {
        track->SetFlag(TRACK_MAINVOICE, on);
    }
}
