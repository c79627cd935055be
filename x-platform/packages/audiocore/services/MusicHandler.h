#pragma once
// Interactive music for the game: three channels, each a path emitter attached to one loaded music asset
// (a path resource), through which events are posted to the music engine, the volume follows a mixer
// bus, and the music is paused, resumed and stopped. A music asset registers its map with the engine and
// creates its stream track (and static bank track) only when the audio root admits music bank loading.
// Main thread only; every engine call that can meet the engine's 100 Hz pass is made inside the sound
// library's critical section.
#include "platform/types.h"
#include "services/AudioObjects.h"
#include "services/PagedBlockAllocator.h"

namespace audio {

class AudioServicesHandler;
class PathResource;

// A loaded music asset ("MVK"). The header and the 12-byte entries are little-endian; the embedded music
// map is the engine's own (big-endian). Loading writes each entry's name hash into the entry.
class PathProjectInfo {
public:
    static constexpr u32 kHeaderSize = 28;
    static constexpr u32 kEntrySize = 12;

    // False, with one trace line, when the header, an entry table, a name or the map lies outside the
    // asset's `size` bytes, or an entry table overlaps the header or the map.
    // Names are hashed through `names` when given, which records them for the music's log lines.
    bool SetData(void* data, u32 size, const char* what, AudioServicesHandler* names = nullptr);
    void Clear();
    bool IsSet() const { return mpData != nullptr; }

    void* Map() const { return mpData + mMapOffset; }
    u32 MapSize() const { return mMapSize; }
    u32 NumTracks() const { return mNumTracks; }
    u32 NumEvents() const { return mNumEvents; }
    // Entry i's name, null when it has none or it no longer ends inside the asset.
    const char* TrackName(u32 i) const { return Name(mTrackOffset, i); }
    s32 TrackId(u32 i) const { return Value(mTrackOffset, i); }
    u32 EventHash(u32 i) const { return Hash(mEventOffset, i); }
    s32 EventCode(u32 i) const { return Value(mEventOffset, i); }
    const char* EventName(u32 i) const { return Name(mEventOffset, i); }

private:
    const char* Name(u32 table, u32 i) const;
    u32 Hash(u32 table, u32 i) const;
    s32 Value(u32 table, u32 i) const;

    u8* mpData = nullptr;
    u32 mSize = 0;
    u32 mMapOffset = 0;
    u32 mMapSize = 0;
    u32 mNumTracks = 0;
    u32 mTrackOffset = 0;
    u32 mNumEvents = 0;
    u32 mEventOffset = 0;
};

// Engine error codes as text ("Unknown error" for the rest).
const char* ResolvePathError(s32 code);

class PathResource final : public Resource, public FixedAllocation<PathResource, 8> {
public:
    static constexpr u32 kTypeId = TypeCode("PATR");
    static constexpr u32 kPathSize = 256;
    static constexpr u32 kPoolSize = 8;

    explicit PathResource(s32 id) : Resource(id) {}
    ~PathResource() override;

    static PathResource* Create(s32 id);

    u32 GetTypeId() const override { return kTypeId; }
    bool IsValid() const override { return mProjectInfo.IsSet(); }
    void DeleteMe() override;

    // Takes the asset; fails when one is already held. `dir` (kept, bounded) is where its files lie.
    bool OnLoaded(void* data, u32 size, const char* dir, AudioServicesHandler* names = nullptr);
    void OnUnloaded();

    // The project bits of the stream track's handle with every track bit; 0x00FFFFFF without tracks.
    s32 AllTracksInProject() const;
    // Adds the map to the engine and creates the stream track (and the static bank track, whose first
    // sub-bank starts loading); once only. False when a file is missing or the engine refuses.
    bool RegisterTrack();
    void UnRegisterTrack();
    bool IsReady();
    // -1 not ready, 0 without an asset, -8 for an event the asset does not name, else the engine's result.
    s32 PlayEvent(u32 event);

    bool IsRegistered() const { return mRegistered; }
    const char* MusName() const { return mpMusName; }
    const PathProjectInfo* ProjectInfo() const { return mProjectInfo.IsSet() ? &mProjectInfo : nullptr; }

private:
    bool LoadStaticBank();
    s32 BankTrackId() const;
    static bool FileExists(const char* name);
    // Kept for the console's music start-up; nothing reads it.
    static void SetInitVectors(bool on) { smInitVectors = on; }
    static bool GetInitVectors() { return smInitVectors; }

    char mpMusName[kPathSize] = {};
    char mpBankMusName[kPathSize] = {};
    PathProjectInfo mProjectInfo;
    bool mRegistered = false;
    bool mLoaded = false;
    static bool smInitVectors;
};

class PathEmitter final : public Emitter, public FixedAllocation<PathEmitter, 2> {
public:
    static constexpr u32 kTypeId = TypeCode("PATE");
    static constexpr u32 kPoolSize = 2;

    explicit PathEmitter(s32 resourceId);
    ~PathEmitter() override;

    // Null when the pool (bound by the audio services) has no block.
    static PathEmitter* Create(s32 resourceId);
    static void Destroy(PathEmitter* emitter);
    // The services whose resource, emitter and mixer lists the emitters use (null: none).
    static void SetServices(AudioServicesHandler* services) { smpServices = services; }

    u32 GetTypeId() const override { return kTypeId; }
    bool PlayEvent(u32 event) override;
    void Update(u32 ms) override;
    void Stop() override;
    void Pause() override;
    void UnPause() override;
    bool IsPlaying() override;
    void SetVolume(u32 volume) override;

    void AttachResource(s32 id) override;
    void DetachResource() override;
    void AttachMixerBus(s32 id) override;
    void DetachMixerBus() override;

    PathResource* Resource() const { return mpResource; }
    IMixerBus* MixerBus() const { return mpMixerBus; }

private:
    s32 FindFader() const;
    // The "pathevents" report to the services' log sink, when there is one and the channel is on.
    bool Log(const char* what) const;

    PathResource* mpResource = nullptr;
    f32 mLastMixBusValue = 0.0f;
    IMixerBus* mpMixerBus = nullptr;
    u32 mLogEvent = 0;
    bool mLogPlaying = false;  // a request was logged: its start is logged at the next update that plays

    static AudioServicesHandler* smpServices;
};

// The audio root's side of music bank loading: the root asks Pending and, when it admits music, calls
// StartBankLoading.
class IPathLoadControl {
public:
    virtual bool Pending() = 0;
    virtual bool StartBankLoading() = 0;
    virtual ~IPathLoadControl() = default;
};

class MusicHandler final : public IPathLoadControl {
public:
    static constexpr s32 kChannels = 3;

    MusicHandler() = default;
    ~MusicHandler() override = default;
    MusicHandler(const MusicHandler&) = delete;
    MusicHandler& operator=(const MusicHandler&) = delete;

    bool Init(AudioServicesHandler* services);
    bool Deinit() { return true; }
    AudioServicesHandler* GetServices() const { return mpAudioServicesHandler; }

    // A new resource for a loaded asset, pending until music bank loading starts it.
    bool CreateResource(s32 id, void* data, u32 size, const char* dir);
    bool RemoveResource(s32 id);
    // Track 0 of project n, first instance: the stream track of the asset on channel n.
    static s32 PathTrackId(s32 channel) { return static_cast<s32>(0x10000000u | (0x01000000u << channel) | 1u); }
    // The channel given an emitter for the resource id, or -1.
    s32 CreateChannel(s32 id);
    void CloseChannel(s32 id);
    void PlayEvent(s32 channel, u32 event);
    void StopChannel(s32 channel);
    s32 GetChannel(u32 id) const;
    void SetIntensity(s32 channel, u32 value);
    bool IsPlaying() const;
    // Counted: the music stays paused until every hold is released.
    void HoldAll();
    void UnHoldAll();
    bool IsHeld() const { return mHoldAllRefCount > 0; }

    bool Pending() override;
    bool StartBankLoading() override;

    u32 GetLastEventPlayed() const { return mLastEventPlayed; }
    // For the run report: music assets loaded, channels with an emitter, assets registered with the
    // engine and ready to play, and events handed to a channel.
    struct Stats {
        u32 resources = 0;
        u32 channels = 0;
        u32 registered = 0;
        u32 ready = 0;
        u32 events = 0;
    };
    Stats GetStats();
    PathEmitter* GetEmitter(s32 channel) const {
        return channel >= 0 && channel < kChannels ? mpEmitter[channel] : nullptr;
    }
    const PathResource* CurrentResource() const { return mpCurResLoading; }
    // Resources still waiting for their tracks, the current one included.
    u32 PendingResources() const;

private:
    bool SetCurrentRes();
    void Resume(s32 channel);
    void ForgetPending(const PathResource* resource);

    AudioServicesHandler* mpAudioServicesHandler = nullptr;
    PathEmitter* mpEmitter[kChannels] = {};
    bool mPaused[kChannels] = {};
    PathResource* mpResources[kChannels] = {};
    PathResource* mpCurResLoading = nullptr;
    u32 mLastEventPlayed = 0;
    bool mDisabled = false;
    s32 mHoldAllRefCount = 0;
    u32 mEventsPlayed = 0;
};

}  // namespace audio
