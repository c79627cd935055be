/*
 * Keeps reverb settings in the services' resource list and runs the selected one on an effects
 * processor. The list holds one reference to each setting, and selecting it takes a second one for
 * the handler, so stopping a reverb leaves its data listed for later use. Init must come first,
 * since lookups go through the services, and DeInit belongs before the services shut down because
 * it still touches the resource in use.
 */
#include "services/ReverbHandler.h"

#include "services/AudioServicesHandler.h"
#include "snd/sndfxproc.h"

namespace audio {

void ReverbResource::DeleteMe() {
    TurnOff();
    mpData = nullptr;
    delete this;
}

void ReverbResource::TurnOff() {
    if (mpSWReverb == nullptr) return;
    mpSWReverb->Release();
    mpSWReverb = nullptr;
}

void ReverbResource::TurnOn() {
    if (!IsValid()) return;
    TurnOff();
    // A failed creation clears the pointer, so a later TurnOff cannot release an instance that was
    // never made.
    if (Snd::GlobalFxProcessor::CreateInstance(0, 0, &mpSWReverb) < 0 || mpSWReverb == nullptr) {
        mpSWReverb = nullptr;
        return;
    }
    if (mpSWReverb->SetCustom(mpData, mDataSize) < 0) {
        TurnOff();
        return;
    }
    mpSWReverb->SetOutputLevel(mLevel);
}

bool ReverbHandler::Init(AudioServicesHandler* services) {
    bool listed = false;
    if (services != nullptr) {
        // Compares addresses without dereferencing mpSWReverb, which may already have been freed
        // along with its former services.
        for (const Resource* r = services->Resources().First(); r != nullptr && !listed; r = r->mpNext) listed = r == mpSWReverb;
    }
    if (!listed) {
        mpSWReverb = nullptr;
        mCurrentSWReverbTagId = 0;
    }
    mpAudioServicesHandler = services;
    if (services == nullptr) return false;
    // Services not started have no allocator: the pool is left as it is (null would unbind it).
    if (services->GetAllocator() != nullptr) ReverbResource::SetClassAllocator(services->GetAllocator());
    return true;
}

bool ReverbHandler::DeInit() {
    ReleaseSW();
    ReleaseHW();
    return true;
}

ReverbResource* ReverbHandler::Find(s32 tag) const {
    if (mpAudioServicesHandler == nullptr) return nullptr;
    for (Resource* r = mpAudioServicesHandler->Resources().First(); r != nullptr; r = r->mpNext) {
        if (r->GetResourceId() == tag && r->GetTypeId() == ReverbResource::kTypeId) return static_cast<ReverbResource*>(r);
    }
    return nullptr;
}

bool ReverbHandler::AddSWReverbResource(const void* data, u32 size, s32 tag) {
    if (mpAudioServicesHandler == nullptr) return false;
    // The new object starts with its creator's reference; AddRef below is the list's, and the
    // final DecRef drops the creator's.
    auto* resource = new ReverbResource(tag);
    if (resource == nullptr) return false;
    resource->mpData = data;
    resource->mDataSize = size;
    resource->AddRef();
    mpAudioServicesHandler->Resources().PushFront(resource);
    resource->DecRef();
    return true;
}

bool ReverbHandler::RemoveResource(s32 tag) {
    ReverbResource* resource = Find(tag);
    if (resource == nullptr) return false;
    if (resource == mpSWReverb) {
        // The handler's reference goes with it; the tag stays selected for a later asset.
        mpSWReverb = nullptr;
        // The list's reference still keeps the resource alive for the steps below.
        resource->DecRef();
    }
    resource->TurnOff();
    resource->mpData = nullptr;
    mpAudioServicesHandler->Resources().Unlink(resource);
    resource->DecRef();
    return true;
}

void ReverbHandler::AttachSW(s32 tag) {
    ReverbResource* resource = Find(tag);
    if (resource == nullptr) return;
    mpSWReverb = resource;
    resource->AddRef();
    if (resource->IsValid()) resource->TurnOn();
}

void ReverbHandler::UseSWReverb(s32 tag, f32 level) {
    if (mpAudioServicesHandler == nullptr) return;
    if (tag != mCurrentSWReverbTagId) {
        ReleaseSW();
        mCurrentSWReverbTagId = tag;
        AttachSW(tag);
    }
    SetSWLevel(level);
}

// Adding an asset starts nothing by itself. After UseSWReverb(5, 0.5) without asset 5, the tag is
// 5 but the level is dropped; once the asset is added, the next SetSWLevel(0.5) attaches it,
// starts it at its stored level of 0, then sets 0.5.
void ReverbHandler::SetSWLevel(f32 level) {
    if (mpSWReverb != nullptr) {
        if (!mpSWReverb->IsValid()) ReleaseSW();
    } else if (mCurrentSWReverbTagId != 0) {
        AttachSW(mCurrentSWReverbTagId);
    }
    if (mpSWReverb == nullptr) return;
    mpSWReverb->mLevel = level;
    if (mpSWReverb->mpSWReverb != nullptr) mpSWReverb->mpSWReverb->SetOutputLevel(level);
}

void ReverbHandler::ReleaseSW() {
    if (mpSWReverb == nullptr) return;
    // Stopped explicitly because DecRef need not destroy the resource: the list usually still
    // holds it.
    mpSWReverb->TurnOff();
    ReverbResource* resource = mpSWReverb;
    mpSWReverb = nullptr;
    mCurrentSWReverbTagId = 0;
    resource->DecRef();
}

}  // namespace audio
