#pragma once
// Game audio's helpers as the script layer, the shell and the entity plugins use them: name hashes,
// sound-effect and streaming emitters, music events and mixer snapshots. While audio runs, an emitter
// plays through an emitter of the sound-effect handler: an event its category (loaded) knows is heard
// and plays as long as the sound runtime plays it. Otherwise an emitter keeps its category, position,
// volume and pitch, and plays an event for the length the event table gives it on the in-game clock
// (until stopped when the table has none); every event played and every music event is recorded and
// traced; the mixer keeps the snapshot last set and the snapshots held. Main thread only.
#include "platform/types.h"
#include "services/AudioObjects.h"

namespace AudioPriority {
enum EAudioPriority : u32 { LOW = 0, MEDIUM = 1, HIGH = 2, eAudioPriority_LIMIT = 3 };
}  // namespace AudioPriority

namespace audio {

class Emitter;
class StreamEmitter;

namespace helper {

// The helper's own emitter, handed out as an IEmitter: while audio runs it plays through an emitter of
// the sound-effect handler (Real); otherwise it keeps its category, position, volume and pitch and plays
// an event for the length the event table gives it on the in-game clock (until stopped when the table
// has none). Its volume and pitch are kept across plays and given to each event it starts.
class PoolEmitter final : public IEmitter {
public:
    void Update(u32) override {}
    void SetPos(f32 x, f32 y, f32 z) override;
    void SetVelocity(f32 x, f32 y, f32 z) override;
    // 0 to 100.
    void SetVolume(u32 volume) override;
    void SetPitch(u32 pitch) override;
    const Position3D& GetPos() const override { return mPosition; }
    const Position3D& GetVelocity() const override { return mVelocity; }
    // Whether the event started.
    bool PlayEvent(u32 event) override;
    void Stop() override;
    // A paused emitter still counts as playing; its stream time stands still.
    void Pause() override;
    void UnPause() override;
    // False once the event's length has passed on the in-game clock.
    bool IsPlaying() override;
    u32 GetTypeId() const override { return TypeCode("CATE"); }
    // Points the emitter at another category (its sound resource).
    void AttachResource(s32 category) override;
    void DetachResource() override {}
    s32 GetResourceId() const override { return static_cast<s32>(mCategory); }
    void AttachMixerBus(s32 id) override;
    void DetachMixerBus() override;
    s32 GetMixerBusId() const override;
    // Milliseconds a streamed emitter's event has played (on the in-game clock, less its pauses);
    // 0xFFFFFFFF for an emitter that is not streamed or does not play.
    u32 GetStreamCurrentTime() override;
    // The sound-effect handler's emitter behind it, when it is still alive (null otherwise).
    IEmitter* Real() const;

    u32 mCategory = 0;
    u32 mEvent = 0;
    Position3D mPosition;
    Position3D mVelocity;
    u32 mVolume = 100;
    s32 mPitch = 0;  // as given: scripts give negative pitches
    bool mbPlaying = false;
    bool mbPaused = false;
    bool mbInUse = false;
    bool mbStreamed = false;
    s32 mStartMs = 0;   // in-game clock when the event started (moved on by pauses)
    s32 mPausedMs = 0;  // in-game clock when paused
    u32 mLengthMs = 0;  // 0: plays until stopped
    IEmitter* mpReal = nullptr;  // the sound-effect handler's emitter while audio runs
    bool mbRealPlays = false;    // the runtime took the last event
};

// The helper's emitter behind one it handed out; null for any other.
PoolEmitter* AsPoolEmitter(IEmitter* emitter);
const PoolEmitter* AsPoolEmitter(const IEmitter* emitter);

}  // namespace helper

namespace helper {

constexpr u32 kMaxSFXEmitters = 128;

// The audio module's root: present from start-up; the module's PostDeInit takes it away and its PreInit
// gives it back. Without it every call below answers its neutral result and does nothing.
void SetRootPresent(bool present);
bool RootPresent();

// FNV-1 of the name with A to Z folded to lower case; 0 for null, 0xFFFFFFFF without the root.
u32 MakeHash(const char* name);
// Continues a hash over more characters: MakeHash("_npc", MakeHash("a")) is MakeHash("a_npc").
u32 MakeHash(const char* name, u32 hash);
// A new emitter of the category from a fixed pool; null when the pool is used up.
IEmitter* CreateSFXEmitter(u32 category, bool positional);
// A category emitter; a streamed one plays its events from disc.
IEmitter* CreateEmitter(u32 category, bool streamed);
// Whether the emitter is one the helper handed out and has not taken back.
bool IsLiveEmitter(const IEmitter* emitter);
// A stream of the event started through the ambience manager, which owns its emitter; null when there
// is no ambience manager or it refuses the stream.
StreamEmitter* CreateStreamingEmitter(u32 category, u32 event, AudioPriority::EAudioPriority priority);
// Whether the sound-effect handler has the category's resource (by its name hash); false without one.
bool CheckResourceLoaded(u32 category);
// Stops the emitter and, when it came from the pool, frees it; null is ignored.
void RemoveEmitter(IEmitter* emitter);
// Pool emitters created and not yet removed.
u32 LiveEmitterCount();
// Forwarded to the music conductor (recorded as well); nothing reaches the music without one.
void PlayMusicEvent(u32 track, u32 event);

// The music handler's channels as game audio drives them: a channel per music asset (track hash), -1 for
// none. Null without a music handler.
class IMusicChannels {
public:
    virtual ~IMusicChannels() = default;
    virtual s32 GetChannel(u32 track) = 0;
    virtual void PlayEvent(s32 channel, u32 event) = 0;
    virtual void StopChannel(s32 channel) = 0;
    virtual void SetIntensity(s32 channel, u32 intensity) = 0;
    virtual bool IsPlaying() = 0;
};
IMusicChannels* MusicChannels();
// Tests put their own channels in; null goes back to the audio root's music handler.
void SetMusicChannels(IMusicChannels* channels);
// False without music.
bool IsMusicPlaying();
// The intensity of the channel playing the track; nothing without one.
void SetMusicIntensity(u32 track, u32 intensity);

// How long an event plays, in ms; an event given no length plays until stopped. A full table keeps
// what it has.
constexpr u32 kMaxEventLengths = 32;
void SetEventLength(u32 event, u32 lengthMs);
u32 GetEventLength(u32 event);

// Every sound event asked for: emitter plays, ambience streams and music events, each traced.
enum SoundRequestKind : u32 { eSoundRequest_Effect, eSoundRequest_Stream, eSoundRequest_Music };
struct SoundRequest {
    SoundRequestKind mKind = eSoundRequest_Effect;
    u32 mCategory = 0;
    u32 mEvent = 0;
};
void RecordSoundRequest(SoundRequestKind kind, u32 category, u32 event);
// The first kMaxRecordedRequests requests are kept; the count goes on.
constexpr u32 kMaxRecordedRequests = 64;
u32 SoundRequestCount();
u32 SoundRequestCount(SoundRequestKind kind);
const SoundRequest& GetSoundRequest(u32 index);
// Effects refused: played while the sound services run but not taken by them (their category is not
// loaded, or no voice), and sound-effect emitters asked for when the pool was used up.
u32 RefusedEffectCount();

struct MusicEvent {
    u32 mCategory = 0;
    u32 mEvent = 0;
};
// The last music event sent, and how many have been.
const MusicEvent& LastMusicEvent();
u32 MusicEventCount();

// The snapshot calls act only while this is set (it starts set); clear, they do nothing and
// CurrentSnapshot answers 0.
inline bool sg_AllowMixerSnapshots = true;

// Mixer snapshots by name hash, passed on to the audio root's mixer handler when it has one; fades in ms. A held snapshot stays in force over the one set until it is
// released; holding one already held, or releasing one not held, changes nothing.
constexpr u32 kMaxHeldSnapshots = 8;
void SetSnapshot(u32 hash, s32 fadeMs);
void HoldSnapshot(u32 hash, s32 fadeMs);
void ReleaseSnapshot(u32 hash, s32 fadeMs);
// Holds the snapshot for fadeInMs + holdMs on the in-game clock, then lets it go by itself (seen by the
// first mixer call after that time). While one such hold is pending another is not applied. Until the
// mixer handler is attached this is the helper's own record of the hold.
void HoldReleaseSnapshot(u32 hash, s32 fadeInMs, s32 holdMs, s32 fadeOutMs);
// The snapshot last set (0 when none), and whether a snapshot is held now.
u32 CurrentSnapshot();
u32 GetCurrentSnapshot();
bool IsSnapshotHeld(u32 hash);

// A mixer fader by name hash moves to a level (0 to 1) over the fade; the last move is kept.
struct FaderMove {
    u32 mHash = 0;
    f32 mLevel = 0.0f;
    s32 mFadeMs = 0;
};
void SetMixerFader(u32 hash, f32 level, s32 fadeMs);
const FaderMove& LastFaderMove();
// The level a fader was last moved to; 1.0 (full) for a fader never moved. The mixer keeps the levels
// of up to kMaxFaders faders.
constexpr u32 kMaxFaders = 16;
f32 GetMixerFaderLevel(u32 hash);

// The program-wide switch of sound effects: on at start.
void EnableSFX();
void DisableSFX();
bool IsSFXEnabled();

// Whether the audio root was started with the disc-streaming log ("logdiscstreaming").
bool LogDiscStreaming();
// The stream log's place: the current chapter's name and the tracked zone's name ("" for none).
const char* StreamingChapterName();
const char* StreamingZoneName();
// A hash's recorded name ("" when none was recorded).
const char* HashName(u32 hash);

// Tests only: every emitter freed, the music, request, event-length and mixer records cleared.
void ResetForTests();

}  // namespace helper
}  // namespace audio
