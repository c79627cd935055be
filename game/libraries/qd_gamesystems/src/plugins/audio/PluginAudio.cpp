/*
 * Plays one category and event either through a set of emitter slots or through a single stream.
 * Play and PlayStreamed start the sound, and SimUpdate then moves whatever is playing, releases
 * what has ended and reports the end through the finished callback. Stream and slots share that
 * one callback, which is cleared before it is called, so each one stored is reported at most once.
 */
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
    mpStream = nullptr;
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
    // A sound that is playing is restarted to pick up the new hash; an idle plugin just keeps it
    // for the next Play. An attribute number other than 0 or 1 changes no hash but still causes
    // the restart.
    if (IsPlaying()) {
        Stop();
        Play();
    }
}

// An explicit position wins over the entity, and the origin serves when there is neither. The
// pointer is read afresh on each call, so the vector behind it must stay alive while it is set.
cVector PluginAudio::Where() const {
    return mpPosition != nullptr ? *mpPosition
           : mpHybrid != nullptr ? mpHybrid->mPosition.GetAxisW()
                                 : cVector(0.0f, 0.0f, 0.0f);
}

void PluginAudio::Place(audio::IEmitter* emitter) const {
    const cVector at = Where();
    emitter->SetPos(at.x, at.y, at.z);
}

void PluginAudio::Play() {
    u32 slot = 0;
    // With multiple instances, the first slot that is empty or silent is used; if all are playing,
    // slot 0 is taken over and its sound is cut. Without them, slot 0 is always used, so a new
    // sound replaces the last.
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
        // A reused emitter may have been made for an earlier category, so the current one is
        // attached before playing.
        emitter->AttachResource(mCategory);
    }
    // Stopping first ends whatever a reused emitter was playing, and placing it before the event
    // starts keeps the sound from beginning at the old position.
    emitter->Stop();
    Place(emitter);
    emitter->PlayEvent(mEvent);
}

void PluginAudio::PlayStreamed(AudioPriority::EAudioPriority priority, const Callback0<void>& finished) {
    mFinishedCallback = finished;
    // A stream that is still playing is kept: the call then only swaps the callback and moves the
    // stream.
    if (mpStream == nullptr || !mpStream->IsPlaying()) {
        mpStream = audio::helper::CreateStreamingEmitter(mCategory, mEvent, priority);
        if (mpStream == nullptr) {
            // A stream that cannot be created counts as finished at once, so the caller still gets
            // its callback. Copying and clearing before the call lets the callback start another
            // stream without its new callback being wiped.
            const Callback0<void> callback = mFinishedCallback;
            mFinishedCallback = Callback0<void>();
            callback();
            return;
        }
    }
    const cVector at = Where();
    mpStream->SetPos(at.x, at.y, at.z);
}

// The pointers are cleared here, so the next SimUpdate finds nothing that has ended and a stopped
// sound does not trigger the finished callback.
void PluginAudio::Stop() {
    if (mpStream != nullptr) mpStream->Stop();
    mpStream = nullptr;
    for (u32 slot = 0; slot < SlotCount(); ++slot) {
        audio::helper::RemoveEmitter(mpEmitter[slot]);
        mpEmitter[slot] = nullptr;
    }
}

bool PluginAudio::IsPlaying() const {
    if (mpStream != nullptr && mpStream->IsPlaying()) return true;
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
        // The slot is emptied before the callback runs, so the callback may call Play and get this
        // slot back. The return then leaves that new emitter alone.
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
    if (mpStream != nullptr) {
        if (mpStream->IsPlaying()) {
            const cVector at = Where();
            mpStream->SetPos(at.x, at.y, at.z);
        } else {
            // Cleared before the callback, because a callback that calls PlayStreamed stores a new
            // stream here, and clearing afterwards would lose it.
            mpStream = nullptr;
            const Callback0<void> callback = mFinishedCallback;
            mFinishedCallback = Callback0<void>();
            callback();
        }
    }
    // Slots come after the stream, so an emitter started by the stream's callback is already
    // checked and placed in this same step.
    for (u32 slot = 0; slot < SlotCount(); ++slot) {
        UpdateSlot(slot);
    }
}
