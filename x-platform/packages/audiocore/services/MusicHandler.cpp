/*
 * Turns music assets into playing music: an asset's tables and names are checked, its map is given
 * to the path engine, and events are sent to the tracks that map describes. A new resource enters
 * both the services' list and a pending place; StartBankLoading and Pending then register the
 * waiting ones one after another, moving on when the current bank is in memory. A channel owns an
 * emitter, which finds its resource by id, sends events through it and passes its mixer bus's
 * value on as engine volume in Update. Engine and code both read the asset's bytes in place, so a
 * resource must be unloaded while those bytes still exist. References decide how long a resource
 * lives, and the pending places hold none.
 */
#include "services/MusicHandler.h"

#include <cstdio>
#include <cstring>

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "file/filesys.h"
#include "path/IPathTrack.h"
#include "path/PATH.h"
#include "services/AudioHash.h"
#include "services/AudioLog.h"
#include "services/AudioPaths.h"
#include "services/AudioServicesHandler.h"
#include "snd/snd.h"

namespace audio {

namespace {

// The engine's 100 Hz pass runs on the sound driver thread inside the sound library's critical section.
class Critical {
public:
    // Held for a scope, this keeps the engine's pass from running between the calls made inside
    // it. In a line such as "return PATH_event(...)" the result is computed before the destructor
    // leaves the section.
    Critical() { SNDSYS_entercritical(); }
    ~Critical() { SNDSYS_leavecritical(); }
    Critical(const Critical&) = delete;
    Critical& operator=(const Critical&) = delete;
};

// Reads four bytes without any bound of its own; the caller must have checked the offset against
// the asset's size.
u32 LittleWord(const u8* data, u32 offset) { return Zeph::Endian::little_get(data + offset, 4); }

// A table of `count` entries at `offset` inside `size` bytes, clear of [0, header) and of the map.
bool TableFits(u32 offset, u32 count, u32 size, u32 mapOffset, u32 mapSize) {
    // An empty table has no entries to read, so its offset may hold anything.
    if (count == 0) return true;
    if (offset < PathProjectInfo::kHeaderSize || offset > size) return false;
    // Dividing the room left avoids a product that could wrap: with 16-byte entries, for instance,
    // 0x10000001 of them would multiply to just 16 in 32 bits and seem to fit. It also makes the
    // multiplication for the end below exact.
    if (count > (size - offset) / PathProjectInfo::kEntrySize) return false;
    const u32 end = offset + count * PathProjectInfo::kEntrySize;
    // The table may touch the map at either end but not overlap it, because the hashes later
    // written into the entries would otherwise change the map. The map's own range has to be
    // checked before this is called, or its end could wrap.
    return end <= mapOffset || offset >= mapOffset + mapSize;
}


}  // namespace

// [SECTION] Music asset

bool PathProjectInfo::SetData(void* data, u32 size, const char* what, AudioServicesHandler* names) {
    const char* name = what != nullptr ? what : "(unnamed)";
    auto* bytes = static_cast<u8*>(data);
    // The length comes first because the header words below are read unchecked.
    if (bytes == nullptr || size < kHeaderSize) {
        PlatformTrace("Music: %s is too short for a music asset (%u bytes)\n", name, size);
        return false;
    }
    const u32 mapOffset = LittleWord(bytes, 4);
    const u32 mapSize = LittleWord(bytes, 8);
    const u32 numTracks = LittleWord(bytes, 12);
    const u32 trackOffset = LittleWord(bytes, 16);
    const u32 numEvents = LittleWord(bytes, 20);
    const u32 eventOffset = LittleWord(bytes, 24);
    // The offset is compared with the size before the subtraction, which therefore cannot go below
    // zero. With 1000 bytes and a map at 900, a map size of 200 exceeds the 100 left and is
    // refused.
    if (mapOffset < kHeaderSize || mapOffset > size || mapSize == 0 || mapSize > size - mapOffset) {
        PlatformTrace("Music: %s: its music map (offset %u, %u bytes) lies outside its %u bytes\n", name, mapOffset,
                      mapSize, size);
        return false;
    }
    if (!TableFits(trackOffset, numTracks, size, mapOffset, mapSize) ||
        !TableFits(eventOffset, numEvents, size, mapOffset, mapSize)) {
        PlatformTrace("Music: %s: its track or event entries lie outside its bytes or over its map\n", name);
        return false;
    }
    // Every name must end inside the asset before any hash is written.
    const u32 tables[2][2] = {{trackOffset, numTracks}, {eventOffset, numEvents}};
    for (const auto& [table, count] : tables) {
        for (u32 i = 0; i < count; ++i) {
            // An offset of 0 means the entry has no name and is accepted. For others the search
            // for the terminator stops at the asset's end, so later string reads stay inside it.
            const u32 nameOffset = LittleWord(bytes, table + i * kEntrySize);
            if (nameOffset != 0 && (nameOffset >= size || std::memchr(bytes + nameOffset, '\0', size - nameOffset) == nullptr)) {
                PlatformTrace("Music: %s: entry %u names text outside its bytes\n", name, i);
                return false;
            }
        }
    }
    // The members change only once all checks have passed; a refused asset leaves this object and
    // the bytes as they were.
    mpData = bytes;
    mSize = size;
    mMapOffset = mapOffset;
    mMapSize = mapSize;
    mNumTracks = numTracks;
    mTrackOffset = trackOffset;
    mNumEvents = numEvents;
    mEventOffset = eventOffset;
    for (const auto& [table, count] : tables) {
        for (u32 i = 0; i < count; ++i) {
            const u32 entry = table + i * kEntrySize;
            const char* text = Name(table, i);
            // The hash goes into the entry's second word, so the asset's memory must be writable.
            // With services the hash is made through them, otherwise by the plain hash function.
            const u32 hash = names != nullptr ? names->MakeHash(text) : MakeAudioHash(text);
            Zeph::Endian::little_put(bytes + entry + 4, hash, 4);
        }
    }
    return true;
}

void PathProjectInfo::Clear() {
    // Wipes the header in the asset's own memory, so the same bytes are refused if they are
    // offered again: their map offset is then 0, inside the header. This write is why the asset's
    // memory must still exist when its resource is unloaded.
    if (mpData != nullptr) std::memset(mpData, 0, kHeaderSize);
    *this = PathProjectInfo{};
}

// Null stands for an entry without a usable name. The index is not checked here and must be below
// the table's count.
const char* PathProjectInfo::Name(u32 table, u32 i) const {
    const u32 offset = LittleWord(mpData, table + i * kEntrySize);
    if (offset == 0 || offset >= mSize) return nullptr;
    // Hashes written into entries may have landed on a name: it is read only while it still ends inside.
    const auto* text = reinterpret_cast<const char*>(mpData + offset);
    return std::memchr(text, '\0', mSize - offset) != nullptr ? text : nullptr;
}

// Meaningful only after SetData has filled in the second word of the entries.
u32 PathProjectInfo::Hash(u32 table, u32 i) const { return LittleWord(mpData, table + i * kEntrySize + 4); }

s32 PathProjectInfo::Value(u32 table, u32 i) const {
    // The cast keeps the bits, so a stored 0xFFFFFFFF comes back as -1.
    return static_cast<s32>(LittleWord(mpData, table + i * kEntrySize + 8));
}

// Serves the trace messages only; no decision depends on the text, and a code without a case reads
// as unknown.
const char* ResolvePathError(s32 code) {
    switch (code) {
        case -1: return "General failure performing function";
        case -8: return "Error in parameter passed to function";
        case -13: return "Too many sequences have been added";
        case -14: return "Library/module not initialized.";
        case -18: return "Device/Module already in use";
        case -39: return "Can't open file or other i/o";
        case -43: return "Couldn't find what was requested";
        case -108: return "Could not allocate memory";
        case -9999: return "Pending";
        default: return "Unknown error";
    }
}

// [SECTION] Path resource

PathResource* PathResource::Create(s32 id) { return new PathResource(id); }

// Unloading a second time does nothing, since an unregistered resource returns early and cleared
// project info has no bytes to wipe. RemoveResource may therefore unload first and let the last
// reference end here.
PathResource::~PathResource() { OnUnloaded(); }

// Matches the new in Create; the object must not be touched after this call.
void PathResource::DeleteMe() { delete this; }

bool PathResource::smInitVectors = false;

bool PathResource::OnLoaded(void* data, u32 size, const char* dir, AudioServicesHandler* names) {
    // A resource takes one asset at a time; it must be unloaded before another can be loaded into
    // it.
    if (mProjectInfo.IsSet()) return false;
    if (!mProjectInfo.SetData(data, size, dir, names)) return false;
    const char* folder = dir != nullptr ? dir : "";
    // Both names hold just the folder for now. RegisterTrack and LoadStaticBank append the file
    // names directly, so the folder has to bring its own trailing separator.
    std::snprintf(mpMusName, sizeof(mpMusName), "%s", folder);
    std::snprintf(mpBankMusName, sizeof(mpBankMusName), "%s", folder);
    return true;
}

void PathResource::OnUnloaded() {
    // Unregistering must come first: it needs the first track's id from the project info to
    // address the engine's tracks, and the engine uses the map in these bytes until they are
    // destroyed.
    UnRegisterTrack();
    mProjectInfo.Clear();
}

s32 PathResource::AllTracksInProject() const {
    if (!mProjectInfo.IsSet() || mProjectInfo.NumTracks() == 0) return 0x00FFFFFF;
    // Keeps the project bits of the first track's id and sets all the bits below them, which
    // addresses the whole project: 0x02000005 becomes 0x02FFFFFF. Without tracks the answer has no
    // project bit at all.
    return static_cast<s32>((static_cast<u32>(mProjectInfo.TrackId(0)) & 0x0F000000u) | 0x00FFFFFFu);
}

s32 PathResource::BankTrackId() const {
    // Entry 0 is the stream and entry 1 the bank; 0 means the asset has no bank.
    return mProjectInfo.IsSet() && mProjectInfo.NumTracks() > 1 ? mProjectInfo.TrackId(1) : 0;
}

// Through the engine's runtime glue when there is one, so the engine and this check see the same files.
bool PathResource::FileExists(const char* name) {
    if (Path::IPathToTarn* glue = Path::IPathToTarn::tarnimp) return glue->FileExists(name) != 0;
    return FILE_exists(name) != 0;
}

// Gives the map to the engine, makes the stream track and starts the bank loading. True means
// registered, not yet ready to play: IsReady tells when the bank has arrived.
bool PathResource::RegisterTrack() {
    if (mRegistered) return true;
    if (!mProjectInfo.IsSet() || mProjectInfo.NumTracks() == 0) return false;
    const char* stream = mProjectInfo.TrackName(0);
    char file[kPathSize];
    // The folder "music/" and the stream "town" give "music/town.mus". snprintf returns the length
    // it wanted, so a result of the buffer's size or more means the name was cut short, and it is
    // refused.
    const int length = std::snprintf(file, sizeof(file), "%s%s.mus", mpMusName, stream != nullptr ? stream : "");
    if (!IsDiscRelativeName(stream) || length < 0 || static_cast<u32>(length) >= sizeof(file)) {
        PlatformTrace("Music: music stream name \"%s\" refused\n", stream != nullptr ? stream : "");
        return false;
    }
    std::memcpy(mpMusName, file, static_cast<u32>(length) + 1);
    if (!FileExists(mpMusName)) {
        PlatformTrace("Music: music stream %s not found\n", mpMusName);
        return false;
    }
    const s32 track = mProjectInfo.TrackId(0);
    // Stays negative until the engine has accepted the map, which tells the clean-up at the end
    // whether there is anything to undo.
    s32 project = -1;
    s32 result = 0;
    {
        Critical critical;
        // The number returned picks one project bit, 0x01000000 shifted left by it. Project 1
        // gives 0x02000000, which fits a track id of 0x02000005 but not one of 0x01000005.
        project = PATH_addmapfile(mProjectInfo.Map(), mProjectInfo.MapSize());
        result = project;
        // The asset's handles must name the project its map became: another project's tracks would be
        // made, and later destroyed, in its place while this map stayed behind.
        if (project >= 0 && (static_cast<u32>(track) & 0x0F000000u) != 0x01000000u << project) {
            PlatformTrace("Music: music %s: its stream track is not in its map's project %d\n", mpMusName, project);
            result = PATH_ERR_NOTRACK;
        }
        if (result >= 0) result = PATH_createstreamtrack(track, mpMusName, 1500);
    }
    // The back end is asked for only when the track was made. Its failure is a null pointer
    // without a code, so a plain -1 carries it on to the clean-up.
    if (result >= 0 && PATH_createstreamimp(track, 3, 8.0f) == nullptr) {
        PlatformTrace("Music: music %s: no stream back end\n", mpMusName);
        result = -1;
    } else if (result < 0) {
        PlatformTrace("Music: music %s: %s\n", mpMusName, ResolvePathError(result));
    }
    if (result >= 0 && LoadStaticBank()) {
        mRegistered = true;
        return true;
    }
    // The engine keeps the map in place: nothing of a failed registration may outlive the asset.
    if (project >= 0) {
        // Built from the project number and not from the asset's track ids, since those may name
        // another project, which is one of the failures that lead here. Project 2 gives
        // 0x04FFFFFF.
        const s32 all = static_cast<s32>((0x01000000u << project) | 0x00FFFFFFu);
        {
            Critical critical;
            PATH_stop(all);
        }
        PATH_destroy(all);
    }
    return false;
}

// True when there is no bank or its loading has started; mLoaded tells the two apart. On false the
// caller destroys the whole project, so nothing is undone here.
bool PathResource::LoadStaticBank() {
    const s32 track = BankTrackId();
    if (track == 0) {
        mLoaded = true;
        return true;
    }
    const char* bank = mProjectInfo.TrackName(1);
    char first[kPathSize];
    char file[kPathSize];
    // Two names are built: with the folder "music/" and the bank "town", "music/town0.mus" is the
    // file looked for, while the engine is given "music/town.mus" and asked for sub-bank 0.
    const int firstLength = std::snprintf(first, sizeof(first), "%s%s0.mus", mpBankMusName, bank != nullptr ? bank : "");
    const int length = std::snprintf(file, sizeof(file), "%s%s.mus", mpBankMusName, bank != nullptr ? bank : "");
    if (!IsDiscRelativeName(bank) || firstLength < 0 || static_cast<u32>(firstLength) >= sizeof(first) || length < 0 ||
        static_cast<u32>(length) >= sizeof(file)) {
        PlatformTrace("Music: music bank name \"%s\" refused\n", bank != nullptr ? bank : "");
        return false;
    }
    if (!FileExists(first)) {
        PlatformTrace("Music: music bank %s not found\n", first);
        return false;
    }
    std::memcpy(mpBankMusName, file, static_cast<u32>(length) + 1);
    s32 result = PATH_createbanktrack(track, mpBankMusName, 1);
    // A missing back end has no error code of its own and is reported as -1, the general failure.
    if (result < 0 || PATH_createbankimp(track) == nullptr) {
        PlatformTrace("Music: music bank %s: %s\n", mpBankMusName, ResolvePathError(result < 0 ? result : -1));
        return false;
    }
    result = PATH_loadbank(track, 0);
    if (result < 0) {
        PlatformTrace("Music: music bank %s: %s\n", mpBankMusName, ResolvePathError(result));
        return false;
    }
    // The load has only been started. IsReady watches the sub-bank and sets this once the data is
    // there.
    mLoaded = false;
    return true;
}

// Not a plain query: while the bank is loading it asks the engine and remembers a positive answer,
// after which the engine is no longer asked. Something has to keep calling it, as Pending does,
// for the change to be noticed.
bool PathResource::IsReady() {
    if (mRegistered && !mLoaded) {
        Critical critical;
        // The sub-bank's record is looked at inside the critical section because the engine's pass
        // could be changing it. No back end or no record simply means not ready yet.
        if (Path::IPathTrack* imp = PATH_gettrackimp(BankTrackId())) {
            const Path::PATHSUBBANKSTATUS* record = imp->GetSubBankPtr(0);
            if (record != nullptr && record->ready != 0) mLoaded = true;
        }
    }
    return mRegistered && mLoaded;
}

// Negative means nothing was played: -1 before the resource is ready, PATH_ERR_NOTRACK when the
// asset has no such event.
s32 PathResource::PlayEvent(u32 event) {
    if (!IsReady()) return -1;
    if (!mProjectInfo.IsSet()) return 0;
    s32 code = 0;
    // The first matching entry with a code other than 0 wins. A code of 0 counts as no match, so
    // of two entries with the same hash and the codes 0 and 5 the second is used.
    for (u32 i = 0; i < mProjectInfo.NumEvents() && code == 0; ++i) {
        if (mProjectInfo.EventHash(i) == event) code = mProjectInfo.EventCode(i);
    }
    if (code == 0) return PATH_ERR_NOTRACK;
    Critical critical;
    return PATH_event(AllTracksInProject(), code);
}

// The tracks are stopped inside the critical section and destroyed after it has been left. Both
// calls use the project info, so it must still be set.
void PathResource::UnRegisterTrack() {
    if (!mRegistered) return;
    {
        Critical critical;
        PATH_stop(AllTracksInProject());
    }
    PATH_destroy(AllTracksInProject());
    mRegistered = false;
    mLoaded = false;
}

// [SECTION] Path emitter

AudioServicesHandler* PathEmitter::smpServices = nullptr;

PathEmitter* PathEmitter::Create(s32 resourceId) { return new PathEmitter(resourceId); }

void PathEmitter::Destroy(PathEmitter* emitter) { delete emitter; }

// The resource need not exist yet: its id is kept, and PlayEvent looks for it again.
PathEmitter::PathEmitter(s32 resourceId) { AttachResource(resourceId); }

// Only gives the reference back; tracks that are playing go on. CloseChannel calls Stop before it
// destroys an emitter.
PathEmitter::~PathEmitter() {
    if (mpResource != nullptr) mpResource->DecRef();
    mpResource = nullptr;
}

void PathEmitter::AttachResource(s32 id) {
    if (mpResource != nullptr) return;
    // Stored before the search so that a failed one can be repeated later with the same id.
    mResId = id;
    if (smpServices == nullptr) return;
    for (audio::Resource* r = smpServices->Resources().First(); r != nullptr; r = r->mpNext) {
        if (r->GetResourceId() == id) {
            // The first resource with the id ends the search even when it is of another type; the
            // emitter then stays without one.
            if (r->GetTypeId() == PathResource::kTypeId) {
                mpResource = static_cast<PathResource*>(r);
                mpResource->AddRef();
            }
            return;
        }
    }
}

void PathEmitter::DetachResource() {
    // Stop finds the tracks through the resource, so it has to run before the pointer is dropped.
    Stop();
    if (mpResource != nullptr) mpResource->DecRef();
    mpResource = nullptr;
}

void PathEmitter::AttachMixerBus(s32 id) {
    // The id is kept even if no bus carries it, and PlayEvent compares it with the fader the mixer
    // picks later. The bus is not reference counted here, so it has to outlive its use by the
    // emitter.
    mMixId = id;
    mpMixerBus = nullptr;
    if (smpServices == nullptr) return;
    for (IMixerBus* bus = smpServices->MixerBuses().First(); bus != nullptr; bus = bus->mpNext) {
        if (bus->GetTagId() == id) {
            mpMixerBus = bus;
            return;
        }
    }
}

void PathEmitter::DetachMixerBus() {
    mpMixerBus = nullptr;
    mMixId = 0;
}

s32 PathEmitter::FindFader() const {
    IMixerControl* control = smpServices != nullptr ? smpServices->GetMixerControl() : nullptr;
    if (control == nullptr) return 0;
    // Asks the mixer's decision tree which fader belongs to this track; CreateChannel puts the
    // same question when it makes the emitter.
    const MixerCriterion criterion{MakeAudioHash("track"), mResId};
    return control->FindFader(&criterion, 1);
}

bool PathEmitter::PlayEvent(u32 event) {
    if (mpResource == nullptr) AttachResource(mResId);
    // Without services this reports success although nothing was played, as does the return at the
    // end.
    if (mpResource == nullptr || !mpResource->IsValid()) return smpServices == nullptr;
    // An emitter without a bus asks again, since mixer data may have been loaded after the emitter
    // was made. The list is searched only if the fader chosen differs from the one last tried.
    if (mpMixerBus == nullptr) {
        const s32 fader = FindFader();
        if (fader != mMixId) AttachMixerBus(fader);
    }
    mLogEvent = event;
    // Remembers whether the attempt was logged, so that Update writes one matching line when the
    // tracks are heard.
    mLogPlaying = Log("Trying to play");
    const s32 result = mpResource->PlayEvent(event);
    // No bus value between 0 and 1 equals -1, so the next Update with a bus sends the volume even
    // if it has not changed since the last event.
    mLastMixBusValue = -1.0f;
    return result >= 0 || smpServices == nullptr;
}

bool PathEmitter::Log(const char* what) const {
    IAudioLoggy* loggy = smpServices != nullptr ? smpServices->GetLoggy() : nullptr;
    if (loggy == nullptr || !loggy::GetChannelState("pathevents")) return false;
    loggy->LogMsg("%s track:%s event:%s", what, smpServices->GetHashName(static_cast<u32>(mResId)),
                  smpServices->GetHashName(mLogEvent));
    return true;
}

void PathEmitter::Update(u32) {
    if (mpResource == nullptr) return;
    // After RemoveResource an unloaded resource lives on through the emitter's reference, which is
    // given back here.
    if (!mpResource->IsValid()) {
        DetachResource();
        return;
    }
    if (mLogPlaying && IsPlaying()) {
        Log("Playing");
        mLogPlaying = false;
    }
    if (mpMixerBus == nullptr) return;
    const f32 value = mpMixerBus->GetValue();
    // The engine is called, and its critical section entered, only when the bus's value has
    // changed.
    if (value == mLastMixBusValue) return;
    mLastMixBusValue = value;
    // The engine takes 0..100 and clamps what lies above.
    const s32 volume = static_cast<u8>(static_cast<s32>(value * 127.0f));
    // The value was scaled by 127 and cut to a whole number: 0.5 gives 63, while 0.8 gives 101,
    // which the engine treats as 100.
    Critical critical;
    PATH_volume(mpResource->AllTracksInProject(), volume);
}

void PathEmitter::SetVolume(u32 volume) {
    if (mpResource != nullptr && volume <= 127 && mpMixerBus != nullptr) {
        // Moves the bus, not the tracks: the engine hears of it in the next Update, and whatever
        // else uses the bus or a bus below it changes too. 127 is the full position of 1; larger
        // values are ignored.
        mpMixerBus->SetPosition(static_cast<f32>(volume) / 127.0f);
    }
}

void PathEmitter::Stop() {
    if (mpResource == nullptr) return;
    Critical critical;
    // Addresses the whole project, so other emitters on the same resource fall silent as well.
    PATH_stop(mpResource->AllTracksInProject());
}

void PathEmitter::Pause() {
    if (mpResource == nullptr) return;
    Critical critical;
    PATH_pause(mpResource->AllTracksInProject(), 1);
}

void PathEmitter::UnPause() {
    if (mpResource == nullptr) return;
    Critical critical;
    PATH_pause(mpResource->AllTracksInProject(), 0);
}

bool PathEmitter::IsPlaying() {
    if (mpResource == nullptr) return false;
    Critical critical;
    // The four top bits are added for this query alone: 0x02FFFFFF is asked about as 0xF2FFFFFF.
    // Stop, pause and volume use the handle without them.
    return PATH_trackstatus(static_cast<s32>(static_cast<u32>(mpResource->AllTracksInProject()) | 0xF0000000u)) > 1;
}

// [SECTION] Music handler

bool MusicHandler::Init(AudioServicesHandler* services) {
    // Emitters and resources the services no longer list went with their shut-down: forgotten, never
    // touched (pointers compared only).
    for (s32 channel = 0; channel < kChannels; ++channel) {
        // With null services nothing counts as listed, so channels, pending places and the current
        // resource are all dropped, without a delete or a DecRef.
        bool listed = false;
        if (services != nullptr) {
            for (const Emitter* e = services->Emitters().First(); e != nullptr && !listed; e = e->mpNext) listed = e == mpEmitter[channel];
        }
        if (!listed) {
            mpEmitter[channel] = nullptr;
            mPaused[channel] = false;
        }
        bool held = false;
        if (services != nullptr) {
            for (const audio::Resource* r = services->Resources().First(); r != nullptr && !held; r = r->mpNext) {
                held = r == mpResources[channel];
            }
        }
        if (!held) mpResources[channel] = nullptr;
    }
    bool current = false;
    if (services != nullptr) {
        for (const audio::Resource* r = services->Resources().First(); r != nullptr && !current; r = r->mpNext) {
            current = r == mpCurResLoading;
        }
    }
    if (!current) mpCurResLoading = nullptr;
    mpAudioServicesHandler = services;
    return services != nullptr;
}

// True when the asset was accepted and listed. Its tracks are not registered here; that waits for
// SetCurrentRes to take it from its pending place.
bool MusicHandler::CreateResource(s32 id, void* data, u32 size, const char* dir) {
    if (mpAudioServicesHandler == nullptr) return false;
    PathResource* resource = PathResource::Create(id);
    if (resource == nullptr) {
        PlatformTrace("Music: no room for another music asset\n");
        return false;
    }
    const bool loaded = resource->OnLoaded(data, size, dir, mpAudioServicesHandler);
    if (loaded) {
        // Takes the first free place. When none is free the resource is still listed, but it is
        // not queued for registration.
        for (PathResource*& place : mpResources) {
            if (place == nullptr) {
                place = resource;
                break;
            }
        }
        // This reference belongs to the services' list and is given back by RemoveResource. The
        // DecRef below gives up the creator's own, whether the load succeeded or not.
        resource->AddRef();
        mpAudioServicesHandler->Resources().PushFront(resource);
    }
    resource->DecRef();
    return loaded;
}

void MusicHandler::ForgetPending(const PathResource* resource) {
    for (PathResource*& place : mpResources) {
        if (place == resource) place = nullptr;
    }
    if (mpCurResLoading == resource) mpCurResLoading = nullptr;
}

bool MusicHandler::RemoveResource(s32 id) {
    if (mpAudioServicesHandler == nullptr) return false;
    for (Resource* r = mpAudioServicesHandler->Resources().First(); r != nullptr; r = r->mpNext) {
        // Other kinds of resource may share the id and are passed over, so the cast below is
        // sound.
        if (r->GetResourceId() != id || r->GetTypeId() != PathResource::kTypeId) continue;
        auto* resource = static_cast<PathResource*>(r);
        if (resource->IsValid()) resource->OnUnloaded();
        // The pending places hold no reference: a resource that goes must leave them too.
        ForgetPending(resource);
        // Unlinking comes before DecRef, which may delete the resource. The loop ends here for the
        // same reason: its next pointer could no longer be read.
        mpAudioServicesHandler->Resources().Unlink(resource);
        resource->DecRef();
        return true;
    }
    return false;
}

s32 MusicHandler::CreateChannel(s32 id) {
    // An id of 0 and a full set of channels both answer -1.
    if (id == 0) return -1;
    for (s32 channel = 0; channel < kChannels; ++channel) {
        if (mpEmitter[channel] != nullptr) continue;
        // Nothing is stored in this case, so the channel stays free and the next call returns the
        // same one.
        if (mpAudioServicesHandler == nullptr) return channel;
        PathEmitter* emitter = PathEmitter::Create(id);
        if (emitter == nullptr) return channel;
        const u32 track = mpAudioServicesHandler->MakeHash("track");
        if (IMixerControl* control = mpAudioServicesHandler->GetMixerControl()) {
            const MixerCriterion criterion{track, id};
            emitter->AttachMixerBus(control->FindFader(&criterion, 1));
        }
        mpAudioServicesHandler->Emitters().PushFront(emitter);
        mpEmitter[channel] = emitter;
        mPaused[channel] = false;
        return channel;
    }
    return -1;
}

// Goes through all the channels, because several may have been made for the same id.
void MusicHandler::CloseChannel(s32 id) {
    for (s32 channel = 0; channel < kChannels; ++channel) {
        PathEmitter* emitter = mpEmitter[channel];
        if (emitter == nullptr || emitter->GetResourceId() != id) continue;
        // The order matters: stop while the resource is attached, take the emitter off the
        // services' list, then delete it, so that the list never leads to a deleted emitter.
        emitter->Stop();
        if (mpAudioServicesHandler != nullptr) mpAudioServicesHandler->Emitters().Unlink(emitter);
        PathEmitter::Destroy(emitter);
        mpEmitter[channel] = nullptr;
        mPaused[channel] = false;
    }
}

// The callers have already checked the channel's range and its emitter.
void MusicHandler::Resume(s32 channel) {
    if (mPaused[channel]) {
        mpEmitter[channel]->UnPause();
        mPaused[channel] = false;
    }
}

void MusicHandler::PlayEvent(s32 channel, u32 event) {
    if (mDisabled || channel < 0 || channel >= kChannels || mpEmitter[channel] == nullptr || event == 0) return;
    Resume(channel);
    // The emitter's answer is not used: an event that could not be played is still counted and
    // remembered as the last one.
    mpEmitter[channel]->PlayEvent(event);
    mLastEventPlayed = event;
    ++mEventsPlayed;
}

void MusicHandler::StopChannel(s32 channel) {
    if (channel < 0 || channel >= kChannels || mpEmitter[channel] == nullptr) return;
    Resume(channel);
    mpEmitter[channel]->Stop();
}

s32 MusicHandler::GetChannel(u32 id) const {
    for (s32 channel = 0; channel < kChannels; ++channel) {
        // The first channel with the id is returned, even when others share it; -1 means none.
        if (mpEmitter[channel] != nullptr && static_cast<u32>(mpEmitter[channel]->GetResourceId()) == id) return channel;
    }
    return -1;
}

void MusicHandler::SetIntensity(s32 channel, u32 value) {
    if (channel >= 0 && channel < kChannels && mpEmitter[channel] != nullptr) mpEmitter[channel]->SetVolume(value);
}

bool MusicHandler::IsPlaying() const {
    for (PathEmitter* emitter : mpEmitter) {
        if (emitter != nullptr && emitter->IsPlaying()) return true;
    }
    return false;
}

void MusicHandler::HoldAll() {
    // Only the first hold pauses. After two holds one release leaves the music paused, and the
    // second lets it go on. Channels marked paused on their own are left alone here and in
    // UnHoldAll.
    if (mHoldAllRefCount == 0) {
        for (s32 channel = 0; channel < kChannels; ++channel) {
            if (mpEmitter[channel] != nullptr && !mPaused[channel]) mpEmitter[channel]->Pause();
        }
    }
    ++mHoldAllRefCount;
}

void MusicHandler::UnHoldAll() {
    // A release without a hold would leave the count below zero and the next hold would pause nothing.
    if (mHoldAllRefCount == 0) return;
    if (--mHoldAllRefCount == 0) {
        for (s32 channel = 0; channel < kChannels; ++channel) {
            if (mpEmitter[channel] != nullptr && !mPaused[channel]) mpEmitter[channel]->UnPause();
        }
    }
}

bool MusicHandler::Pending() {
    if (mpCurResLoading != nullptr) {
        // Being ready ends the current resource's turn, and the next one that registers takes its
        // place; this call is what drives the queue. The answer is then whether one was found.
        if (mpCurResLoading->IsReady()) SetCurrentRes();
        return mpCurResLoading != nullptr;
    }
    // Resources are waiting but none is current: this reports them without starting them, which is
    // left to StartBankLoading.
    for (const PathResource* place : mpResources) {
        if (place != nullptr) return true;
    }
    return false;
}

bool MusicHandler::StartBankLoading() {
    if (mpCurResLoading != nullptr) return true;
    return SetCurrentRes();
}

bool MusicHandler::SetCurrentRes() {
    for (PathResource*& place : mpResources) {
        if (place == nullptr) continue;
        PathResource* resource = place;
        // The place is emptied before registering, so a resource that fails is not tried again.
        place = nullptr;
        // One whose files are missing can never become ready: kept as current it would hold the bank
        // gate open, and the level load waiting on it, for ever. It stays loaded but silent.
        if (resource->RegisterTrack()) {
            // Even a resource without a bank becomes current; the next Pending finds it ready and
            // moves on.
            mpCurResLoading = resource;
            return true;
        }
    }
    mpCurResLoading = nullptr;
    return false;
}

MusicHandler::Stats MusicHandler::GetStats() {
    Stats stats;
    stats.events = mEventsPlayed;
    for (const PathEmitter* emitter : mpEmitter) stats.channels += emitter != nullptr ? 1 : 0;
    if (mpAudioServicesHandler == nullptr) return stats;
    for (Resource* r = mpAudioServicesHandler->Resources().First(); r != nullptr; r = r->mpNext) {
        if (r->GetTypeId() != PathResource::kTypeId) continue;
        auto* resource = static_cast<PathResource*>(r);
        ++stats.resources;
        stats.registered += resource->IsRegistered() ? 1 : 0;
        // IsReady may ask the engine and record that a bank has arrived, so gathering these
        // numbers is not purely a read.
        stats.ready += resource->IsReady() ? 1 : 0;
    }
    return stats;
}

u32 MusicHandler::PendingResources() const {
    // The current resource has already left its place, so it is counted separately and not twice.
    u32 count = mpCurResLoading != nullptr ? 1 : 0;
    for (const PathResource* place : mpResources) count += place != nullptr ? 1 : 0;
    return count;
}

}  // namespace audio
