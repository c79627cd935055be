#pragma once
// Game audio's helpers as the script layer, the shell and the entity plugins use them: name hashes,
// sound-effect and streaming emitters, music events and mixer snapshots. The emitters handed out are the
// sound-effect handler's own: an event plays as long as the sound runtime plays it, and without the
// handler (audio off, no root) no emitter is made. Every event asked of them and every music event is
// recorded and traced; the mixer keeps the snapshot last set and the snapshots held. Main thread only.
#include "platform/types.h"
#include "services/AudioObjects.h"

namespace AudioPriority {
enum EAudioPriority : u32 { LOW = 0, MEDIUM = 1, HIGH = 2, eAudioPriority_LIMIT = 3 };
}  // namespace AudioPriority

namespace audio {

class StreamEmitter;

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
// A sound-effect emitter (silent while effects are switched off) or a category emitter of the
// sound-effect handler, attached to the category (its name hash); a streamed one plays its events from
// disc. Null without the handler or when its pool has no block left.
IEmitter* CreateSFXEmitter(u32 category, bool streamed);
IEmitter* CreateEmitter(u32 category, bool streamed);
// Whether the emitter is one the helper handed out, not taken back and still alive with the services
// (their shut-down destroys every emitter they list). Safe on a pointer whose emitter is gone.
bool IsLiveEmitter(const IEmitter* emitter);
// A stream of the event started through the ambience manager, which owns its emitter; null when there
// is no ambience manager or it refuses the stream.
StreamEmitter* CreateStreamingEmitter(u32 category, u32 event, AudioPriority::EAudioPriority priority);
// Whether the sound-effect handler has the category's resource (by its name hash); false without one.
bool CheckResourceLoaded(u32 category);
// Stops a live emitter and gives it back to the sound-effect handler; null, or an emitter that is no
// longer live, is ignored.
void RemoveEmitter(IEmitter* emitter);
// Emitters handed out and still live.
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
// Effects refused: played on a non-streamed emitter but not started (their category is not loaded, no
// voice, effects switched off), and sound-effect emitters asked for when the handler had none left.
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

// Tests only: every emitter handed out given back, the music, request and mixer records cleared.
void ResetForTests();

}  // namespace helper
}  // namespace audio
