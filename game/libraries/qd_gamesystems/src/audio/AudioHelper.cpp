#include "audio/AudioHelper.h"

#include "modules/FrontEnd/TxData.h"

namespace audio {

namespace {

IEmitter gEmitterPool[helper::kMaxSFXEmitters];
helper::MusicEvent gLastMusicEvent;
u32 gMusicEventCount = 0;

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

void ResetForTests() {
    for (IEmitter& emitter : gEmitterPool) {
        emitter = IEmitter{};
    }
    gLastMusicEvent = {};
    gMusicEventCount = 0;
}

}  // namespace helper
}  // namespace audio
