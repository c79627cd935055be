#include "audio/AudioHelper.h"

#include <algorithm>
#include <iterator>

#include "Common/PlatformTrace.h"
#include "modules/FrontEnd/TxData.h"

namespace audio {

namespace {

IEmitter gEmitterPool[helper::kMaxSFXEmitters];
helper::MusicEvent gLastMusicEvent;
u32 gMusicEventCount = 0;
helper::FaderMove gLastFaderMove;
helper::FaderMove gFaderLevels[helper::kMaxFaders];  // hash 0: a free entry
bool gSFXEnabled = true;
u32 gCurrentSnapshot = 0;
u32 gHeldSnapshots[helper::kMaxHeldSnapshots] = {};  // 0: a free entry

}  // namespace

void IEmitter::Reset() {
    mbPlaying = false;
    mEvent = 0;
    mVolume = 100.0f;
    mPitch = 0;
}

bool IEmitter::Play(u32 event) {
    mEvent = event;
    mbPlaying = true;
    return true;
}

namespace helper {

// Sound names hash like localised labels.
u32 MakeHash(const char* name) { return Morwel::TxData::GetLocalizedStringHash(name); }

IEmitter* CreateSFXEmitter(u32 category, bool) {
    for (IEmitter& emitter : gEmitterPool) {
        if (!emitter.mbInUse) {
            emitter = IEmitter{};
            emitter.mbInUse = true;
            emitter.mCategory = category;
            return &emitter;
        }
    }
    return nullptr;
}

void PlayMusicEvent(u32 category, u32 event) {
    gLastMusicEvent = {category, event};
    ++gMusicEventCount;
}

const MusicEvent& LastMusicEvent() { return gLastMusicEvent; }
u32 MusicEventCount() { return gMusicEventCount; }

void SetSnapshot(u32 hash, s32) { gCurrentSnapshot = hash; }

void HoldSnapshot(u32 hash, s32) {
    if (IsSnapshotHeld(hash)) {
        return;
    }
    u32* free = std::find(std::begin(gHeldSnapshots), std::end(gHeldSnapshots), 0u);
    if (free == std::end(gHeldSnapshots)) {
        PlatformTrace("audio::helper::HoldSnapshot - WARNING %u snapshots held already, 0x%08X not held\n",
                      kMaxHeldSnapshots, hash);
        return;
    }
    *free = hash;
}

void ReleaseSnapshot(u32 hash, s32) {
    u32* held = std::find(std::begin(gHeldSnapshots), std::end(gHeldSnapshots), hash);
    if (hash != 0 && held != std::end(gHeldSnapshots)) {
        *held = 0;
    }
}

u32 CurrentSnapshot() { return gCurrentSnapshot; }

bool IsSnapshotHeld(u32 hash) {
    return hash != 0 && std::find(std::begin(gHeldSnapshots), std::end(gHeldSnapshots), hash) != std::end(gHeldSnapshots);
}

void SetMixerFader(u32 hash, f32 level, s32 fadeMs) {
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

void EnableSFX() { gSFXEnabled = true; }
void DisableSFX() { gSFXEnabled = false; }
bool IsSFXEnabled() { return gSFXEnabled; }

void ResetForTests() {
    gLastFaderMove = {};
    std::fill(std::begin(gFaderLevels), std::end(gFaderLevels), FaderMove{});
    gSFXEnabled = true;
    for (IEmitter& emitter : gEmitterPool) {
        emitter = IEmitter{};
    }
    gLastMusicEvent = {};
    gMusicEventCount = 0;
    gCurrentSnapshot = 0;
    std::fill(std::begin(gHeldSnapshots), std::end(gHeldSnapshots), 0u);
}

}  // namespace helper
}  // namespace audio
