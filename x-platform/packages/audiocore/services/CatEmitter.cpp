/*
 * Binds an emitter to a category resource and turns event requests into one running event of the
 * runtime's player. PlayEvent picks a mixer fader, fills a request with gain, position and
 * distances, and keeps the handle the player returns; Update then carries changes to that handle.
 * A nonzero mTbHandle is what counts as playing. The services pointer and the two criterion hashes
 * are shared by all emitters, so SetServices has to run before resources or faders can be found.
 */
#include "services/CatEmitter.h"

#include "Engine/SystemCommand/SysCommand.h"
#include "VorskMain.h"
#include "services/AudioHash.h"
#include "services/AudioServicesHandler.h"
#include "services/SoundResources.h"

namespace audio {

AudioServicesHandler* CatEmitter::smpServices = nullptr;
u32 CatEmitter::smCategoryCriterion = 0;
u32 CatEmitter::smEventCriterion = 0;
bool SFXEmitter::mDisabled = false;
CatEmitter::PlayHook CatEmitter::smPlayHook = nullptr;

namespace {

VorskRT::VorskPlayer* Player() { return VorskRT::gVorskMain.GetVorskPlayer(); }

VorskRT::TbSoundPosition ToRuntime(const Position3D& p) { return {p.mx, p.my, p.mz}; }

// The "sfxevents" reports go to the services' log sink, when there is one, the level asks for them, and
// diagnostics exist.
IAudioLoggy* EventLog(AudioServicesHandler* services) {
    IAudioLoggy* loggy = services != nullptr ? services->GetLoggy() : nullptr;
    if (loggy == nullptr || loggy::gLogLevel <= 0 || AudioServicesHandler::mpDebug == nullptr) return nullptr;
    return loggy::GetChannelState("sfxevents") ? loggy : nullptr;
}

}  // namespace

void CatEmitter::SetServices(AudioServicesHandler* services) {
    smpServices = services;
    smCategoryCriterion = MakeAudioHash("category");
    smEventCriterion = MakeAudioHash("event");
}

CatEmitter::~CatEmitter() {
    if (mpResource != nullptr) mpResource->DecRef();
    mpResource = nullptr;
}

IMixerBus* CatEmitter::FindBus(s32 tag) const {
    if (smpServices == nullptr) return nullptr;
    // The bus is looked up by tag at each use and no pointer is kept, so a fader that the mixer
    // destroys leaves nothing dangling here.
    for (IMixerBus* bus = smpServices->MixerBuses().First(); bus != nullptr; bus = bus->mpNext) {
        if (bus->GetTagId() == tag) return bus;
    }
    return nullptr;
}

void CatEmitter::AttachResource(s32 id) {
    // Attaching the id already bound keeps the resource and a running event; another id stops the
    // event on its way through DetachResource.
    if (mpResource != nullptr && mpResource->GetResourceId() != id) DetachResource();
    if (mpResource != nullptr) return;
    // The id is kept even when no resource is found, which lets StartEvent try the binding again
    // later.
    mResId = id;
    if (smpServices == nullptr) return;
    for (audio::Resource* r = smpServices->Resources().First(); r != nullptr; r = r->mpNext) {
        if (r->GetResourceId() != id) continue;
        // The first resource with the id settles the search: one of another type leaves the
        // emitter unbound.
        if (r->GetTypeId() == CatResource::kTypeId) {
            mpResource = static_cast<CatResource*>(r);
            mpResource->AddRef();
        }
        return;
    }
}

void CatEmitter::DetachResource() {
    if (mpResource == nullptr) return;
    // The event is stopped while the reference is still held. mResId stays, so a later PlayEvent
    // binds the same id again.
    Stop();
    mpResource->DecRef();
    mpResource = nullptr;
}

bool CatEmitter::PlayEvent(u32 event) {
    const bool started = StartEvent(event);
    TellPlayed(*this, event, started);
    return started;
}

bool CatEmitter::StartEvent(u32 event) {
    if (mpResource == nullptr) AttachResource(mResId);
    // One emitter runs one event at a time. The old one ends here even if the new one then fails
    // to start.
    if (IsPlaying()) Stop();
    VorskRT::VorskPlayer* player = Player();
    IAudioLoggy* log = EventLog(smpServices);
    if (log != nullptr) {
        log->LogMsg("SendEvent,[cat:%s][event:%s]\n", smpServices->GetHashName(static_cast<u32>(mResId)),
                    smpServices->GetHashName(event));
    }
    if (mpResource == nullptr || !mpResource->IsValid() || player == nullptr) {
        if (log != nullptr) log->LogError(1, static_cast<u32>(mResId), event, mPosition.mx, mPosition.my, mPosition.mz);
        return false;
    }

    // The fader the mixer picks for this category and event; without one the event plays at full gain.
    const MixerCriterion criteria[2] = {{smCategoryCriterion, mpResource->GetResourceId()},
                                        {smEventCriterion, static_cast<s32>(event)}};
    IMixerControl* control = smpServices != nullptr ? smpServices->GetMixerControl() : nullptr;
    AttachMixerBus(control != nullptr ? control->FindFader(criteria, 2) : 0);
    const IMixerBus* bus = mMixId != 0 ? FindBus(mMixId) : nullptr;
    // The gain sent with the request is remembered, so Update sends another one just when the
    // fader's value differs.
    mLastMixPos = bus != nullptr ? bus->GetValue() : 1.0f;

    VorskRT::TbAudioEvent request(static_cast<u32>(mpResource->mCatId), event);
    request.mPosition = ToRuntime(mPosition);
    request.mGain = mLastMixPos;
    request.mMinMaxDist = {mMinMaxDist.mMinDistance, mMinMaxDist.mMaxDistance, mMinMaxDist.mMaxDistanceGain};
    request.mStreamed = mStreamed;
    mTbHandle = player->PlayEvent(0, request);
    if (mTbHandle == 0) {
        if (log != nullptr) log->LogError(0, static_cast<u32>(mResId), event, mPosition.mx, mPosition.my, mPosition.mz);
        return false;
    }
    VorskRT::gVorskMain.SystemCommand(
        VorskRT::TbSysCommand::SetEventCategoryId(static_cast<s32>(mTbHandle), mpResource->GetResourceId()));
    return true;
}

u32 CatEmitter::GetStreamCurrentTime() {
    VorskRT::VorskPlayer* player = Player();
    return player != nullptr ? static_cast<u32>(player->GetEventCurrentTime(mTbHandle)) : 0xFFFFFFFFu;
}

void CatEmitter::Update(u32) {
    if (mpResource != nullptr && !mpResource->IsValid()) {
        DetachResource();
        return;
    }
    VorskRT::VorskPlayer* player = Player();
    if (!IsPlaying() || player == nullptr) return;
    if (mMixId != 0) {
        if (const IMixerBus* bus = FindBus(mMixId)) {
            const f32 value = bus->GetValue();
            if (value != mLastMixPos) {
                mLastMixPos = value;
                player->SetEventGain(mTbHandle, value);
            }
        }
    }
    // The player's answer replaces the handle: a 0 ends the playing state, and the distance update
    // that follows then does nothing.
    mTbHandle = player->UpdateEvent(mTbHandle, ToRuntime(mPosition), ToRuntime(mVelocity));
    SetMinMaxDistances();
}

void CatEmitter::SetMinMaxDistances() {
    VorskRT::VorskPlayer* player = Player();
    // The mark outlives idle time. StartEvent does not clear it, so distances marked before a play
    // go out in the request and once more at the next Update.
    if (!mMinMaxDist.mDirty || player == nullptr || !IsPlaying()) return;
    player->SetEventMinMaxDistances(mTbHandle, mMinMaxDist.mMinDistance, mMinMaxDist.mMaxDistance,
                                    mMinMaxDist.mMaxDistanceGain);
    mMinMaxDist.mDirty = false;
}

void CatEmitter::SetVolume(u32 volume) {
    // Without a running event the volume is dropped, not stored for the next one.
    if (IsPlaying() && Player() != nullptr) Player()->SetEventVolume(mTbHandle, volume);
}

void CatEmitter::SetPitch(u32 pitch) {
    if (IsPlaying() && Player() != nullptr) Player()->SetEventPitch(mTbHandle, pitch);
}

void CatEmitter::Stop() {
    if (!IsPlaying()) return;
    if (Player() != nullptr) Player()->StopEvent(mTbHandle);
    mTbHandle = 0;
}

void CatEmitter::Pause() {
    if (IsPlaying() && Player() != nullptr) Player()->PauseEvent(mTbHandle);
}

void CatEmitter::UnPause() {
    if (IsPlaying() && Player() != nullptr) Player()->UnPauseEvent(mTbHandle);
}

bool SFXEmitter::PlayEvent(u32 event) {
    // The base method tells the hook itself, so each path reports the request once. An event
    // already running when the switch goes on is not stopped here.
    if (!mDisabled) return CatEmitter::PlayEvent(event);
    TellPlayed(*this, event, false);
    return false;
}

}  // namespace audio
