#include "audio/AudioHelper.h"

#include <algorithm>
#include <iterator>

#include "Common/PlatformTrace.h"
#include "audio/AmbienceManager.h"
#include "audio/AudioManager.h"
#include "chapter_manager/ChapterManager.h"
#include "streaming/QDZoneManager.h"
#include "AudioMain.h"
#include "framework/toolkits/time/Clocks.h"
#include "services/AudioHash.h"
#include "services/AudioServicesHandler.h"
#include "services/Mixer.h"
#include "services/SFXHandler.h"

namespace audio {

namespace {

helper::PoolEmitter gEmitterPool[helper::kMaxSFXEmitters];
helper::MusicEvent gLastMusicEvent;
u32 gMusicEventCount = 0;
helper::FaderMove gLastFaderMove;
helper::FaderMove gFaderLevels[helper::kMaxFaders];  // hash 0: a free entry
bool gSFXEnabled = true;
struct EventLength {
    u32 mEvent = 0;  // 0: a free entry
    u32 mLengthMs = 0;
};
EventLength gEventLengths[helper::kMaxEventLengths];
helper::SoundRequest gRequests[helper::kMaxRecordedRequests];
u32 gRequestCount = 0;
u32 gRefusedEffects = 0;  // effects the running sound services did not take, and effects with no emitter left
u32 gRequestKindCounts[3] = {};

bool gRootPresent = true;

::audio::MixerHandler* Mixer() { return (gAudioMain != nullptr ? gAudioMain->GetMixerHandler() : nullptr); }
bool SnapshotsAllowed() { return gRootPresent && helper::sg_AllowMixerSnapshots; }

s32 InGameMs() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME].Milliseconds(); }
u32 gCurrentSnapshot = 0;
u32 gHeldSnapshots[helper::kMaxHeldSnapshots] = {};  // 0: a free entry
// A hold that ends by itself: 0 when none is pending.
u32 gTimedHold = 0;
s32 gTimedHoldReleaseMs = 0;

}  // namespace

namespace helper {

// The services' emitters outlive neither the services nor a removal: one is used only while listed.
IEmitter* PoolEmitter::Real() const {
    if (mpReal == nullptr) return nullptr;
    AudioServicesHandler* services = (gAudioMain != nullptr ? gAudioMain->GetServices() : nullptr);
    if (services == nullptr) return nullptr;
    for (Emitter* e = services->Emitters().First(); e != nullptr; e = e->mpNext) {
        if (e == mpReal) return mpReal;
    }
    return nullptr;
}

void PoolEmitter::SetPos(f32 x, f32 y, f32 z) {
    mPosition = {x, y, z};
    if (IEmitter* real = Real()) real->SetPos(x, y, z);
}

void PoolEmitter::SetVelocity(f32 x, f32 y, f32 z) {
    mVelocity = {x, y, z};
    if (IEmitter* real = Real()) real->SetVelocity(x, y, z);
}

void PoolEmitter::AttachResource(s32 category) {
    mCategory = static_cast<u32>(category);
    if (IEmitter* real = Real()) real->AttachResource(category);
}

void PoolEmitter::AttachMixerBus(s32 id) {
    if (IEmitter* real = Real()) real->AttachMixerBus(id);
}

void PoolEmitter::DetachMixerBus() {
    if (IEmitter* real = Real()) real->DetachMixerBus();
}

s32 PoolEmitter::GetMixerBusId() const {
    const IEmitter* real = Real();
    return real != nullptr ? real->GetMixerBusId() : 0;
}

bool PoolEmitter::PlayEvent(u32 event) {
    mEvent = event;
    mbPaused = false;
    mbPlaying = true;
    mStartMs = InGameMs();
    mLengthMs = GetEventLength(event);
    RecordSoundRequest(mbStreamed ? eSoundRequest_Stream : eSoundRequest_Effect, mCategory, event);
    // An event the runtime cannot play (its category is not loaded) still plays for its table length.
    IEmitter* real = Real();
    mbRealPlays = real != nullptr && real->PlayEvent(event);
    if (mbRealPlays) real->SetVolume(mVolume);
    if (!mbRealPlays && !mbStreamed && gRootPresent && gAudioMain != nullptr && gAudioMain->GetSFXHandler() != nullptr) ++gRefusedEffects;
    return true;
}

void PoolEmitter::Pause() {
    if (!mbPaused) mPausedMs = InGameMs();
    mbPaused = true;
    if (IEmitter* real = Real()) real->Pause();
}

void PoolEmitter::UnPause() {
    if (mbPaused) mStartMs += InGameMs() - mPausedMs;
    mbPaused = false;
    if (IEmitter* real = Real()) real->UnPause();
}

u32 PoolEmitter::GetStreamCurrentTime() {
    if (!mbStreamed || !IsPlaying()) return 0xFFFFFFFFu;
    return static_cast<u32>((mbPaused ? mPausedMs : InGameMs()) - mStartMs);
}

bool PoolEmitter::IsPlaying() {
    if (mbRealPlays) {
        IEmitter* real = Real();
        return mbPlaying && real != nullptr && real->IsPlaying();
    }
    return mbPlaying && (mLengthMs == 0 || static_cast<u32>(InGameMs() - mStartMs) < mLengthMs);
}

void PoolEmitter::Stop() {
    mbPlaying = false;
    if (IEmitter* real = Real()) real->Stop();
    mbRealPlays = false;
}

void PoolEmitter::SetVolume(u32 volume) {
    mVolume = volume;
    if (IEmitter* real = Real(); real != nullptr && mbRealPlays) real->SetVolume(volume);
}

void PoolEmitter::SetPitch(u32 pitch) {
    mPitch = static_cast<s32>(pitch);
    // Scripts give negative pitches the runtime has no use for.
    if (IEmitter* real = Real(); real != nullptr && mbRealPlays && mPitch >= 0) real->SetPitch(pitch);
}

PoolEmitter* AsPoolEmitter(IEmitter* emitter) {
    auto* own = static_cast<PoolEmitter*>(nullptr);
    for (PoolEmitter& e : gEmitterPool) {
        if (&e == emitter) own = &e;
    }
    return own;
}

const PoolEmitter* AsPoolEmitter(const IEmitter* emitter) { return AsPoolEmitter(const_cast<IEmitter*>(emitter)); }

}  // namespace helper

namespace helper {

void SetRootPresent(bool present) { gRootPresent = present; }
bool RootPresent() { return gRootPresent; }

// Through the root, whose services record the names while hash debugging is on.
u32 MakeHash(const char* name) { return gRootPresent ? Morwel::Framework::AudioMain::MakeHash(name) : 0xFFFFFFFFu; }

u32 MakeHash(const char* name, u32 hash) { return gRootPresent ? Morwel::Framework::AudioMain::MakeHash(name, hash) : 0xFFFFFFFFu; }

namespace {

IEmitter* TakeEmitter(u32 category, bool streamed, bool soundEffect) {
    if (!gRootPresent) return nullptr;
    for (PoolEmitter& emitter : gEmitterPool) {
        if (!emitter.mbInUse) {
            emitter = PoolEmitter{};
            emitter.mbInUse = true;
            emitter.mCategory = category;
            emitter.mbStreamed = streamed;
            if (SFXHandler* sfx = (gAudioMain != nullptr ? gAudioMain->GetSFXHandler() : nullptr)) {
                const s32 tag = static_cast<s32>(category);
                emitter.mpReal = soundEffect ? sfx->CreateSFXEmitter(tag, false) : sfx->CreateEmitter(tag, streamed);
            }
            return &emitter;
        }
    }
    if (soundEffect) ++gRefusedEffects;
    return nullptr;
}

}  // namespace

IEmitter* CreateSFXEmitter(u32 category, bool) { return TakeEmitter(category, false, true); }

IEmitter* CreateEmitter(u32 category, bool streamed) { return TakeEmitter(category, streamed, false); }

bool IsLiveEmitter(const IEmitter* emitter) {
    const PoolEmitter* own = AsPoolEmitter(emitter);
    return own != nullptr && own->mbInUse;
}

StreamEmitter* CreateStreamingEmitter(u32 category, u32 event, AudioPriority::EAudioPriority priority) {
    AmbienceManager* ambience = gRootPresent ? AmbienceManager::GetInstance() : nullptr;
    // Streams take no position of their own: the origin until the caller places them.
    return ambience != nullptr ? ambience->Play(category, event, priority, false, cVector(0.0f, 0.0f, 0.0f)) : nullptr;
}

bool CheckResourceLoaded(u32 category) {
    ::audio::SFXHandler* sfx = gRootPresent ? (gAudioMain != nullptr ? gAudioMain->GetSFXHandler() : nullptr) : nullptr;
    return sfx != nullptr && sfx->CheckResourceLoaded(static_cast<s32>(category));
}

void RemoveEmitter(IEmitter* emitter) {
    if (emitter == nullptr || !gRootPresent) {
        return;
    }
    emitter->Stop();
    if (PoolEmitter* own = AsPoolEmitter(emitter)) {
        SFXHandler* sfx = (gAudioMain != nullptr ? gAudioMain->GetSFXHandler() : nullptr);
        if (IEmitter* real = own->Real(); real != nullptr && sfx != nullptr) sfx->RemoveEmitter(real);
        *own = PoolEmitter{};
    }
}

u32 LiveEmitterCount() {
    return static_cast<u32>(std::count_if(std::begin(gEmitterPool), std::end(gEmitterPool),
                                          [](const PoolEmitter& emitter) { return emitter.mbInUse; }));
}

void PlayMusicEvent(u32 track, u32 event) {
    if (!gRootPresent) return;
    gLastMusicEvent = {track, event};
    ++gMusicEventCount;
    RecordSoundRequest(eSoundRequest_Music, track, event);
    if (MusicConductor* conductor = gAudioManager.mpMusicConductor) conductor->PlayMusicEvent(track, event);
}

namespace {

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

void SetEventLength(u32 event, u32 lengthMs) {
    EventLength* free = nullptr;
    for (EventLength& entry : gEventLengths) {
        if (entry.mEvent == event) {
            entry.mLengthMs = lengthMs;
            return;
        }
        if (entry.mEvent == 0 && free == nullptr) {
            free = &entry;
        }
    }
    if (free == nullptr || event == 0) {
        PlatformTrace("audio::helper::SetEventLength - WARNING no room for event 0x%08X\n", event);
        return;
    }
    *free = {event, lengthMs};
}

u32 GetEventLength(u32 event) {
    for (const EventLength& entry : gEventLengths) {
        if (entry.mEvent == event && event != 0) {
            return entry.mLengthMs;
        }
    }
    return 0;
}

void RecordSoundRequest(SoundRequestKind kind, u32 category, u32 event) {
    static constexpr const char* kKindNames[] = {"effect", "stream", "music"};
    PlatformTrace("audio: %s request category 0x%08X event 0x%08X\n", kKindNames[kind], category, event);
    if (gRequestCount < kMaxRecordedRequests) {
        gRequests[gRequestCount] = {kind, category, event};
    }
    ++gRequestCount;
    ++gRequestKindCounts[kind];
}

u32 SoundRequestCount() { return gRequestCount; }
u32 RefusedEffectCount() { return gRefusedEffects; }
u32 SoundRequestCount(SoundRequestKind kind) { return gRequestKindCounts[kind]; }
const SoundRequest& GetSoundRequest(u32 index) { return gRequests[index % kMaxRecordedRequests]; }

const MusicEvent& LastMusicEvent() { return gLastMusicEvent; }
u32 MusicEventCount() { return gMusicEventCount; }

namespace {

// Records the hold; false when it was held already or no room is left.
bool HoldSnapshotRecord(u32 hash);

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
    if (IsSnapshotHeld(hash)) {
        gTimedHold = hash;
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
    if (HoldSnapshotRecord(hash)) {
        if (::audio::MixerHandler* mixer = Mixer()) mixer->HoldSnapshot(hash, fadeMs);
    }
}

namespace {

bool HoldSnapshotRecord(u32 hash) {
    if (IsSnapshotHeld(hash)) {
        return false;
    }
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
    if (hash == gTimedHold) {
        gTimedHold = 0;
    }
    u32* held = std::find(std::begin(gHeldSnapshots), std::end(gHeldSnapshots), hash);
    if (hash != 0 && held != std::end(gHeldSnapshots)) {
        *held = 0;
        if (::audio::MixerHandler* mixer = Mixer()) mixer->ReleaseSnapshot(hash, fadeMs);
    }
}

u32 CurrentSnapshot() {
    if (!SnapshotsAllowed()) return 0;
    ReleaseTimedHoldWhenDue();
    return gCurrentSnapshot;
}

u32 GetCurrentSnapshot() { return CurrentSnapshot(); }

bool IsSnapshotHeld(u32 hash) {
    ReleaseTimedHoldWhenDue();
    return hash != 0 && std::find(std::begin(gHeldSnapshots), std::end(gHeldSnapshots), hash) != std::end(gHeldSnapshots);
}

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
        if (fader.mHash == hash && hash != 0) {
            return fader.mLevel;
        }
    }
    return 1.0f;
}

void EnableSFX() {
    if (!gRootPresent) return;
    gSFXEnabled = true;
    if (SFXHandler* sfx = (gAudioMain != nullptr ? gAudioMain->GetSFXHandler() : nullptr)) sfx->EnableSFX();
}
void DisableSFX() {
    if (!gRootPresent) return;
    gSFXEnabled = false;
    if (SFXHandler* sfx = (gAudioMain != nullptr ? gAudioMain->GetSFXHandler() : nullptr)) sfx->DisableSFX();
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
    gRootPresent = true;
    sg_AllowMixerSnapshots = true;
    gLastFaderMove = {};
    std::fill(std::begin(gFaderLevels), std::end(gFaderLevels), FaderMove{});
    gSFXEnabled = true;
    SFXHandler* sfx = (gAudioMain != nullptr ? gAudioMain->GetSFXHandler() : nullptr);
    if (sfx != nullptr) sfx->EnableSFX();
    for (PoolEmitter& emitter : gEmitterPool) {
        if (IEmitter* real = emitter.Real(); real != nullptr && sfx != nullptr) sfx->RemoveEmitter(real);
        emitter = PoolEmitter{};
    }
    gLastMusicEvent = {};
    gMusicEventCount = 0;
    std::fill(std::begin(gEventLengths), std::end(gEventLengths), EventLength{});
    gRequestCount = 0;
    gRefusedEffects = 0;
    std::fill(std::begin(gRequestKindCounts), std::end(gRequestKindCounts), 0u);
    gCurrentSnapshot = 0;
    std::fill(std::begin(gHeldSnapshots), std::end(gHeldSnapshots), 0u);
    gTimedHold = 0;
    gTimedHoldReleaseMs = 0;
}

}  // namespace helper
}  // namespace audio
