#include "plugins/audio/PluginAudio.h"

namespace {

using Seed = PluginSeedAudio;

constexpr HybridAttributeEntry kPluginAudioMetaTags[] = {
    {4, 1, offsetof(Seed, mCategory), 0, "CatName"},
    {4, 1, offsetof(Seed, mEvent), 1, "EventName"},
    {},
};
constexpr HybridAttributeTable kPluginAudioAttributeTable(kPluginAudioMetaTags);

}  // namespace

constinit HybridPluginInfo gPluginAudioInfo("PluginAudio", &PluginAudio::mBaseID, PluginAudio::kKind, sizeof(PluginAudio),
                                            sizeof(PluginSeedAudio), &kPluginAudioAttributeTable, nullptr);

void PluginAudio::Init(HybridPluginSeed* seed) {
    const auto* own = static_cast<const Seed*>(seed);
    mCategory = own != nullptr ? audio::helper::MakeHash(own->mCategory.Get()) : 0u;
    mEvent = own != nullptr ? audio::helper::MakeHash(own->mEvent.Get()) : 0u;
    for (audio::IEmitter*& emitter : mpEmitter) {
        emitter = nullptr;
    }
    mpPosition = nullptr;
    mMultiInstance = true;
}

void PluginAudio::Tweak(u32 attribute, const void* value) {
    const u32 hash = audio::helper::MakeHash(static_cast<const char*>(value));
    if (attribute == 0) {
        mCategory = hash;
    } else if (attribute == 1) {
        mEvent = hash;
    }
    if (IsPlaying()) {
        Stop();
        Play();
    }
}

void PluginAudio::Place(audio::IEmitter* emitter) const {
    const cVector at = mpPosition != nullptr ? *mpPosition
                       : mpHybrid != nullptr  ? mpHybrid->mPosition.GetAxisW()
                                              : cVector(0.0f, 0.0f, 0.0f);
    emitter->SetPos(at.x, at.y, at.z);
}

void PluginAudio::Play() {
    u32 slot = 0;
    if (mMultiInstance) {
        while (slot < kMaxEmitters && mpEmitter[slot] != nullptr && mpEmitter[slot]->IsPlaying()) {
            ++slot;
        }
        if (slot == kMaxEmitters) {
            slot = 0;
        }
    }
    audio::IEmitter*& emitter = mpEmitter[slot];
    if (emitter == nullptr) {
        emitter = audio::helper::CreateSFXEmitter(mCategory, false);
        if (emitter == nullptr) {
            return;
        }
    } else {
        emitter->AttachResource(mCategory);
    }
    emitter->Stop();
    Place(emitter);
    emitter->PlayEvent(mEvent);
}

void PluginAudio::PlayStreamed(AudioPriority::EAudioPriority priority, const Callback0<void>& finished) {
    mFinishedCallback = finished;
    audio::IEmitter*& emitter = mpEmitter[0];
    if (emitter == nullptr || !emitter->IsPlaying()) {
        audio::helper::RemoveEmitter(emitter);
        emitter = audio::helper::CreateStreamingEmitter(mCategory, mEvent, priority);
        if (emitter == nullptr) {
            const Callback0<void> callback = mFinishedCallback;
            mFinishedCallback = Callback0<void>();
            callback();
            return;
        }
    }
    Place(emitter);
}

void PluginAudio::Stop() {
    for (u32 slot = 0; slot < SlotCount(); ++slot) {
        audio::helper::RemoveEmitter(mpEmitter[slot]);
        mpEmitter[slot] = nullptr;
    }
}

bool PluginAudio::IsPlaying() const {
    for (u32 slot = 0; slot < SlotCount(); ++slot) {
        if (mpEmitter[slot] != nullptr && mpEmitter[slot]->IsPlaying()) {
            return true;
        }
    }
    return false;
}

void PluginAudio::UpdateSlot(u32 slot) {
    audio::IEmitter*& emitter = mpEmitter[slot];
    if (emitter == nullptr) {
        return;
    }
    if (!emitter->IsPlaying()) {
        audio::helper::RemoveEmitter(emitter);
        emitter = nullptr;
        const Callback0<void> callback = mFinishedCallback;
        mFinishedCallback = Callback0<void>();
        callback();
        return;
    }
    Place(emitter);
}

void PluginAudio::SimUpdate(const cTime&) {
    for (u32 slot = 0; slot < SlotCount(); ++slot) {
        UpdateSlot(slot);
    }
}
