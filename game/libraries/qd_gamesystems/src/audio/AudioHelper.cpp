/*
 * Stands between game code and the audio root: calls check that the root is present, look up the
 * handler they need at that moment and pass the request on, while file-level records keep what was
 * asked. Emitters enter gHandedOut when made and are checked against the services' own list before
 * they are removed, since the services can destroy them on their own. Snapshot holds, fader levels
 * and request counts are kept even when no mixer or conductor is there to act on them. A timed
 * snapshot hold has no callback; the next call that looks at the holds clears it.
 */
#include "audio/AudioHelper.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "Common/PlatformTrace.h"
#include "audio/AmbienceManager.h"
#include "audio/AudioManager.h"
#include "chapter_manager/ChapterManager.h"
#include "streaming/QDZoneManager.h"
#include "AudioMain.h"
#include "framework/toolkits/time/Clocks.h"
#include "services/AudioHash.h"
#include "services/AudioServicesHandler.h"
#include "services/CatEmitter.h"
#include "services/Mixer.h"
#include "services/SFXHandler.h"

namespace audio {

namespace {

// The emitters handed out and not taken back, in the order they were handed out.
std::vector<IEmitter*> gHandedOut;
helper::MusicEvent gLastMusicEvent;
u32 gMusicEventCount = 0;
helper::FaderMove gLastFaderMove;
helper::FaderMove gFaderLevels[helper::kMaxFaders];  // hash 0: a free entry
bool gSFXEnabled = true;
helper::SoundRequest gRequests[helper::kMaxRecordedRequests];
// Goes on counting past the end of gRequests, so it is a total and not an index limit.
u32 gRequestCount = 0;
u32 gRefusedEffects = 0;  // effects the running sound services did not take, and effects with no emitter left
u32 gRequestKindCounts[3] = {};

// Separate from gAudioMain: clearing this flag turns the helpers neutral even while the root
// object still exists, which is why lookups test both.
bool gRootPresent = true;

::audio::MixerHandler* Mixer() { return (gAudioMain != nullptr ? gAudioMain->GetMixerHandler() : nullptr); }
bool SnapshotsAllowed() { return gRootPresent && helper::sg_AllowMixerSnapshots; }

// Timed holds are measured on the in-game timeline, not on the continuous one that AudioManager
// uses for its fades.
s32 InGameMs() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME].Milliseconds(); }
u32 gCurrentSnapshot = 0;
u32 gHeldSnapshots[helper::kMaxHeldSnapshots] = {};  // 0: a free entry
// A hold that ends by itself: 0 when none is pending.
u32 gTimedHold = 0;
s32 gTimedHoldReleaseMs = 0;

}  // namespace

namespace helper {

void SetRootPresent(bool present) { gRootPresent = present; }
bool RootPresent() { return gRootPresent; }

// Through the root, whose services record the names while hash debugging is on.
u32 MakeHash(const char* name) { return gRootPresent ? Morwel::Framework::AudioMain::MakeHash(name) : 0xFFFFFFFFu; }

u32 MakeHash(const char* name, u32 hash) { return gRootPresent ? Morwel::Framework::AudioMain::MakeHash(name, hash) : 0xFFFFFFFFu; }

namespace {

SFXHandler* Sfx() { return gRootPresent && gAudioMain != nullptr ? gAudioMain->GetSFXHandler() : nullptr; }

// Whether the services still list the emitter: their shut-down destroys every emitter they list, so one
// no longer listed is gone and must not be touched.
bool Listed(const IEmitter* emitter) {
    // Goes to gAudioMain directly and not through Sfx(), so the answer does not depend on the root
    // flag.
    SFXHandler* sfx = gAudioMain != nullptr ? gAudioMain->GetSFXHandler() : nullptr;
    AudioServicesHandler* services = sfx != nullptr ? sfx->GetServices() : nullptr;
    if (services == nullptr || emitter == nullptr) return false;
    // Compares addresses and never reads through the argument, so a pointer to a destroyed emitter
    // can be asked about.
    for (const Emitter* e = services->Emitters().First(); e != nullptr; e = e->mpNext) {
        if (e == emitter) return true;
    }
    return false;
}

// Forgets the emitters the services no longer list: their blocks may be handed out again by anyone.
void ForgetGone() {
    std::erase_if(gHandedOut, [](const IEmitter* e) { return !Listed(e); });
}

bool HandedOut(const IEmitter* emitter) {
    return emitter != nullptr && std::find(gHandedOut.begin(), gHandedOut.end(), emitter) != gHandedOut.end();
}

// Every event asked of the emitters handed out: a request, and a refusal when an effect did not start.
void OnPlayed(const CatEmitter& emitter, u32 event, bool started) {
    // The hook belongs to the CatEmitter class, so it can also hear emitters that were not made
    // here; those are left out of the records.
    if (!HandedOut(&emitter)) return;
    const bool streamed = emitter.IsStreamed();
    RecordSoundRequest(streamed ? eSoundRequest_Stream : eSoundRequest_Effect, static_cast<u32>(emitter.GetResourceId()), event);
    // A stream that did not start is recorded as a request but not counted as a refused effect.
    if (!started && !streamed) ++gRefusedEffects;
}

IEmitter* TakeEmitter(u32 category, bool streamed, bool soundEffect) {
    SFXHandler* sfx = Sfx();
    if (sfx == nullptr) return nullptr;
    // Must come before the new emitter is made: it may get the address of one that is gone, and
    // the stale entry would then pass as live and stand in the list twice.
    ForgetGone();
    // Set before the emitter is returned, so the caller's first event is already recorded.
    CatEmitter::SetPlayHook(&OnPlayed);
    const s32 tag = static_cast<s32>(category);
    IEmitter* emitter = soundEffect ? sfx->CreateSFXEmitter(tag, streamed) : sfx->CreateEmitter(tag, streamed);
    if (emitter == nullptr) {
        if (soundEffect) ++gRefusedEffects;
        return nullptr;
    }
    gHandedOut.push_back(emitter);
    return emitter;
}

}  // namespace

IEmitter* CreateSFXEmitter(u32 category, bool streamed) { return TakeEmitter(category, streamed, true); }

IEmitter* CreateEmitter(u32 category, bool streamed) { return TakeEmitter(category, streamed, false); }

// Both tests are needed: the record shows that it was handed out here, the services' list that it
// still exists.
bool IsLiveEmitter(const IEmitter* emitter) { return HandedOut(emitter) && Listed(emitter); }

StreamEmitter* CreateStreamingEmitter(u32 category, u32 event, AudioPriority::EAudioPriority priority) {
    AmbienceManager* ambience = gRootPresent ? AmbienceManager::GetInstance() : nullptr;
    // Streams take no position of their own: the origin until the caller places them.
    return ambience != nullptr ? ambience->Play(category, event, priority, false, cVector(0.0f, 0.0f, 0.0f)) : nullptr;
}

bool CheckResourceLoaded(u32 category) {
    SFXHandler* sfx = Sfx();
    return sfx != nullptr && sfx->CheckResourceLoaded(static_cast<s32>(category));
}

void RemoveEmitter(IEmitter* emitter) {
    if (emitter == nullptr || !gRootPresent) return;
    // Asked before the erase below, because IsLiveEmitter needs the entry in gHandedOut. The entry
    // goes even when the emitter is dead, but a dead one is not touched further.
    const bool live = IsLiveEmitter(emitter);
    std::erase(gHandedOut, emitter);
    if (!live) return;
    if (SFXHandler* sfx = Sfx()) {
        sfx->RemoveEmitter(emitter);
    } else {
        emitter->Stop();
    }
}

u32 LiveEmitterCount() {
    ForgetGone();
    return static_cast<u32>(gHandedOut.size());
}

void PlayMusicEvent(u32 track, u32 event) {
    if (!gRootPresent) return;
    // Recorded before the conductor is looked up, so the event counts even when there is no
    // conductor to play it.
    gLastMusicEvent = {track, event};
    ++gMusicEventCount;
    RecordSoundRequest(eSoundRequest_Music, track, event);
    if (MusicConductor* conductor = gAudioManager.mpMusicConductor) conductor->PlayMusicEvent(track, event);
}

namespace {

// Adapts the audio root's music handler to IMusicChannels. It stores no handler but asks for it in
// each call, so the one static object stays usable when the root is replaced; without a handler it
// answers -1 or false, or does nothing.
class RootMusicChannels final : public IMusicChannels {
public:
    s32 GetChannel(u32 track) override { return Handler() != nullptr ? Handler()->GetChannel(track) : -1; }
    void PlayEvent(s32 channel, u32 event) override {
        if (Handler() != nullptr) Handler()->PlayEvent(channel, event);
    }
    void StopChannel(s32 channel) override {
        if (Handler() != nullptr) Handler()->StopChannel(channel);
    }
    void SetIntensity(s32 channel, u32 intensity) override {
        if (Handler() != nullptr) Handler()->SetIntensity(channel, intensity);
    }
    bool IsPlaying() override { return Handler() != nullptr && Handler()->IsPlaying(); }
    static ::audio::MusicHandler* Handler() { return (gAudioMain != nullptr ? gAudioMain->GetMusicHandler() : nullptr); }
};

RootMusicChannels gRootMusicChannels;
IMusicChannels* gMusicChannels = nullptr;

}  // namespace

IMusicChannels* MusicChannels() {
    if (!gRootPresent) return nullptr;
    // Channels put in by SetMusicChannels win over the root's handler, but not over a missing
    // root.
    if (gMusicChannels != nullptr) return gMusicChannels;
    return (gAudioMain != nullptr ? gAudioMain->GetMusicHandler() : nullptr) != nullptr ? &gRootMusicChannels : nullptr;
}

void SetMusicChannels(IMusicChannels* channels) { gMusicChannels = channels; }

bool IsMusicPlaying() {
    IMusicChannels* music = MusicChannels();
    return music != nullptr && music->IsPlaying();
}

void SetMusicIntensity(u32 track, u32 intensity) {
    if (IMusicChannels* music = MusicChannels()) music->SetIntensity(music->GetChannel(track), intensity);
}

void RecordSoundRequest(SoundRequestKind kind, u32 category, u32 event) {
    static constexpr const char* kKindNames[] = {"effect", "stream", "music"};
    PlatformTrace("audio: %s request category 0x%08X event 0x%08X\n", kKindNames[kind], category, event);
    // The first 64 requests are stored; the 65th only raises the counts and overwrites nothing.
    if (gRequestCount < kMaxRecordedRequests) {
        gRequests[gRequestCount] = {kind, category, event};
    }
    ++gRequestCount;
    ++gRequestKindCounts[kind];
}

u32 SoundRequestCount() { return gRequestCount; }
u32 RefusedEffectCount() { return gRefusedEffects; }
u32 SoundRequestCount(SoundRequestKind kind) { return gRequestKindCounts[kind]; }
// The index wraps to stay inside the array: 64 gives entry 0, which is the first request and not
// the 65th.
const SoundRequest& GetSoundRequest(u32 index) { return gRequests[index % kMaxRecordedRequests]; }

const MusicEvent& LastMusicEvent() { return gLastMusicEvent; }
u32 MusicEventCount() { return gMusicEventCount; }

namespace {

// Records the hold; false when it was held already or no room is left.
bool HoldSnapshotRecord(u32 hash);

// Runs at the start of the calls that set, hold or query snapshots, as no timer fires by itself.
// The comparison is strict: a hold due at 6200 ms still counts at 6200 and is cleared by the first
// look at 6201 or later.
void ReleaseTimedHoldWhenDue() {
    if (gTimedHold != 0 && InGameMs() > gTimedHoldReleaseMs) {
        // The mixer lets its own timed hold go; only the record is cleared here.
        std::replace(std::begin(gHeldSnapshots), std::end(gHeldSnapshots), gTimedHold, 0u);
        gTimedHold = 0;
    }
}

}  // namespace

void SetSnapshot(u32 hash, s32 fadeMs) {
    if (!SnapshotsAllowed()) return;
    ReleaseTimedHoldWhenDue();
    // Kept apart from the holds, so setting a snapshot neither adds nor releases one.
    gCurrentSnapshot = hash;
    if (::audio::MixerHandler* mixer = Mixer()) mixer->SetSnapshot(hash, fadeMs);
}

void HoldReleaseSnapshot(u32 hash, s32 fadeInMs, s32 holdMs, s32 fadeOutMs) {
    if (!SnapshotsAllowed()) return;
    ReleaseTimedHoldWhenDue();
    // A hold someone else placed is theirs to release.
    if (gTimedHold != 0 || hash == 0 || IsSnapshotHeld(hash)) {
        return;
    }
    HoldSnapshotRecord(hash);
    // Asked again because the record fails when all eight entries are taken; then no release time
    // is set and the mixer is not told.
    if (IsSnapshotHeld(hash)) {
        gTimedHold = hash;
        // The fade-out is not part of the recorded time: begun at 5000 ms with a fade-in of 200, a
        // hold of 1000 and a fade-out of 500, the record ends after 6200.
        gTimedHoldReleaseMs = InGameMs() + fadeInMs + holdMs;
        // The mixer releases its hold by itself.
        if (::audio::MixerHandler* mixer = Mixer()) mixer->HoldReleaseSnapshot(static_cast<s32>(hash), fadeInMs, holdMs, fadeOutMs);
    }
}

void HoldSnapshot(u32 hash, s32 fadeMs) {
    if (!SnapshotsAllowed()) return;
    ReleaseTimedHoldWhenDue();
    if (IsSnapshotHeld(hash)) {
        return;
    }
    // The mixer hears of a hold only once it has an entry here, because ReleaseSnapshot passes on
    // only releases it finds in the table.
    if (HoldSnapshotRecord(hash)) {
        if (::audio::MixerHandler* mixer = Mixer()) mixer->HoldSnapshot(hash, fadeMs);
    }
}

namespace {

bool HoldSnapshotRecord(u32 hash) {
    if (IsSnapshotHeld(hash)) {
        return false;
    }
    // 0 marks a free entry, so this finds the first one that was never used or was released.
    u32* free = std::find(std::begin(gHeldSnapshots), std::end(gHeldSnapshots), 0u);
    if (free == std::end(gHeldSnapshots)) {
        PlatformTrace("audio::helper::HoldSnapshot - WARNING %u snapshots held already, 0x%08X not held\n",
                      kMaxHeldSnapshots, hash);
        return false;
    }
    *free = hash;
    return true;
}

}  // namespace

void ReleaseSnapshot(u32 hash, s32 fadeMs) {
    if (!SnapshotsAllowed()) return;
    // Ends the pending release as well. Left in place, it would clear a later hold of the same
    // snapshot when the old time came.
    if (hash == gTimedHold) {
        gTimedHold = 0;
    }
    u32* held = std::find(std::begin(gHeldSnapshots), std::end(gHeldSnapshots), hash);
    // 0 has to be excluded, since the search for it would match a free entry and send the mixer a
    // release for nothing.
    if (hash != 0 && held != std::end(gHeldSnapshots)) {
        *held = 0;
        if (::audio::MixerHandler* mixer = Mixer()) mixer->ReleaseSnapshot(hash, fadeMs);
    }
}

u32 CurrentSnapshot() {
    // The stored hash is not lost while snapshots are disallowed; it is answered again once they
    // are allowed.
    if (!SnapshotsAllowed()) return 0;
    ReleaseTimedHoldWhenDue();
    return gCurrentSnapshot;
}

u32 GetCurrentSnapshot() { return CurrentSnapshot(); }

bool IsSnapshotHeld(u32 hash) {
    // Even this query can change the table, by dropping a timed hold that has run out.
    ReleaseTimedHoldWhenDue();
    return hash != 0 && std::find(std::begin(gHeldSnapshots), std::end(gHeldSnapshots), hash) != std::end(gHeldSnapshots);
}

// Passes the move to the mixer, then updates the fader's entry or takes the first free one. When
// all sixteen entries belong to other faders, a seventeenth still reaches the mixer and
// LastFaderMove, but GetMixerFaderLevel goes on answering 1.0 for it.
void SetMixerFader(u32 hash, f32 level, s32 fadeMs) {
    if (!gRootPresent) return;
    if (::audio::MixerHandler* mixer = Mixer()) mixer->SetFader(static_cast<s32>(hash), level, fadeMs);
    gLastFaderMove = {hash, level, fadeMs};
    FaderMove* free = nullptr;
    for (FaderMove& fader : gFaderLevels) {
        if (fader.mHash == hash) {
            fader = gLastFaderMove;
            return;
        }
        if (fader.mHash == 0 && free == nullptr) {
            free = &fader;
        }
    }
    if (free != nullptr) {
        *free = gLastFaderMove;
    }
}
const FaderMove& LastFaderMove() { return gLastFaderMove; }

f32 GetMixerFaderLevel(u32 hash) {
    for (const FaderMove& fader : gFaderLevels) {
        // Without the test for 0, hash 0 would match a free entry and answer its level of 0.0
        // instead of 1.0.
        if (fader.mHash == hash && hash != 0) {
            return fader.mLevel;
        }
    }
    return 1.0f;
}

void EnableSFX() {
    if (!gRootPresent) return;
    gSFXEnabled = true;
    if (SFXHandler* sfx = Sfx()) sfx->EnableSFX();
}
void DisableSFX() {
    if (!gRootPresent) return;
    // Remembered even without a handler, so IsSFXEnabled answers the last switch made while the
    // root was present.
    gSFXEnabled = false;
    if (SFXHandler* sfx = Sfx()) sfx->DisableSFX();
}
bool IsSFXEnabled() { return gSFXEnabled; }

bool LogDiscStreaming() { return gRootPresent && gAudioMain != nullptr && gAudioMain->GetLogDiscStreaming(); }

const char* StreamingChapterName() {
    const ChapterManager* chapters = ChapterManager::GetInstance();
    const char* name = chapters != nullptr ? chapters->GetCurrentChapterName() : nullptr;
    return name != nullptr ? name : "";
}

const char* StreamingZoneName() {
    const char* name = QDZoneManager::It().GetTrackedZoneName();
    return name != nullptr ? name : "";
}

const char* HashName(u32 hash) {
    const char* name = gRootPresent && gAudioMain != nullptr ? gAudioMain->GetHashName(hash) : nullptr;
    return name != nullptr ? name : "";
}

void ResetForTests() {
    // Comes first: without the root, Sfx() answers null and RemoveEmitter returns before it gives
    // anything back.
    gRootPresent = true;
    sg_AllowMixerSnapshots = true;
    gLastFaderMove = {};
    std::fill(std::begin(gFaderLevels), std::end(gFaderLevels), FaderMove{});
    gSFXEnabled = true;
    SFXHandler* sfx = Sfx();
    if (sfx != nullptr) sfx->EnableSFX();
    // Loops over a copy, because RemoveEmitter erases from gHandedOut and would invalidate the
    // iteration.
    const std::vector<IEmitter*> handedOut = gHandedOut;
    for (IEmitter* emitter : handedOut) RemoveEmitter(emitter);
    gHandedOut.clear();
    gLastMusicEvent = {};
    gMusicEventCount = 0;
    // The stored requests keep their old contents; new ones overwrite them from entry 0.
    gRequestCount = 0;
    gRefusedEffects = 0;
    std::fill(std::begin(gRequestKindCounts), std::end(gRequestKindCounts), 0u);
    gCurrentSnapshot = 0;
    // Clears the record alone; no release is sent to the mixer.
    std::fill(std::begin(gHeldSnapshots), std::end(gHeldSnapshots), 0u);
    gTimedHold = 0;
    gTimedHoldReleaseMs = 0;
}

}  // namespace helper
}  // namespace audio
