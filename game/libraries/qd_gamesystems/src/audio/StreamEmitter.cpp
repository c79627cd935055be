/*
 * Drives one streamed sound through a state machine and forwards to a wrapped emitter that the
 * sound-effect services own. InitStream queues a sound, StartFadeIn cues it, and Update moves it
 * through the fade-in to playing, or to idle when it times out or ends. StartFadeOut begins the
 * way down, which Update finishes by stopping the wrapped emitter. The start and fade calls use
 * the time stored by the last Update, so Update has to keep running for their times to be right.
 */
#include "audio/StreamEmitter.h"

#include <algorithm>
#include <cmath>

#include "AudioMain.h"
#include "Common/PlatformTrace.h"
#include "services/AudioServicesHandler.h"
#include "services/SFXHandler.h"

namespace audio {

namespace {

SFXHandler* Sfx() { return helper::RootPresent() && gAudioMain != nullptr ? gAudioMain->GetSFXHandler() : nullptr; }

constexpr f32 kHalfPi = 1.57079632679489661923f;

// t through the fade, from signed differences (a reversed fade may end before it starts); a fade of no
// length is over.
f32 Through(u32 startMs, u32 endMs, u32 nowMs) {
    // Casting the difference to signed keeps the result right when the millisecond clock wraps. A
    // fade from 1000 to 3000 seen at 1500 gives 500 / 2000 = 0.25.
    const s32 length = static_cast<s32>(endMs - startMs);
    if (length <= 0) return 1.0f;
    return static_cast<f32>(static_cast<s32>(nowMs - startMs)) / static_cast<f32>(length);
}

// The clamp holds the result within 0 to 100 and keeps a negative value away from the unsigned
// cast. The cast truncates: x = 0.5 gives 100 * sin(pi / 4) = 70.7, so 70.
u32 Amount(f32 x) { return static_cast<u32>(100.0f * std::sin(std::clamp(x, 0.0f, 1.0f) * kHalfPi)); }

// The disc-streaming log's line for a stream that started or gave up: the time, the wait since it was
// cued, its category and event, the chapter and the tracked zone.
void LogStream(const char* outcome, u32 nowMs, u32 startMs, u32 cat, u32 event) {
    if (!helper::LogDiscStreaming()) return;
    PlatformTrace("DebugAudioDiscStreaming: StreamEmitter::Update - stream %s,%d%%,%d,%s,%s,%s,%s\n", outcome,
                  static_cast<s32>(nowMs), static_cast<s32>(nowMs - startMs), helper::HashName(cat), helper::HashName(event),
                  helper::StreamingChapterName(), helper::StreamingZoneName());
}

}  // namespace

u32 StreamEmitter::FadeInAmount(u32 startVol, u32 startMs, u32 endMs, u32 nowMs) {
    // Whole hundreds: only a stream that stood at full volume starts the curve at its top.
    const f32 s = static_cast<f32>(startVol / 100);
    return Amount((1.0f - s) * Through(startMs, endMs, nowMs));
}

// Runs the sine backwards. From volume 100, a quarter of the way through gives sin(0.75 * pi / 2)
// = 0.923, so 92; from the end on it gives 0, at which Update stops the sound.
u32 StreamEmitter::FadeOutAmount(u32 startVol, u32 startMs, u32 endMs, u32 nowMs) {
    const f32 s = static_cast<f32>(startVol / 100);
    return Amount(s * (1.0f - Through(startMs, endMs, nowMs)));
}

// Compares the stored address with the services' list and does not touch the object before it is
// found there, so a pointer left over from a destroyed emitter is not followed. mpEmitter keeps
// its old value until a new emitter is made.
IEmitter* StreamEmitter::Wrapped() const {
    if (mpEmitter == nullptr) return nullptr;
    SFXHandler* sfx = Sfx();
    AudioServicesHandler* services = sfx != nullptr ? sfx->GetServices() : nullptr;
    if (services == nullptr) return nullptr;
    for (Emitter* e = services->Emitters().First(); e != nullptr; e = e->mpNext) {
        if (e == mpEmitter) return mpEmitter;
    }
    return nullptr;
}

s32 StreamEmitter::StreamTime() const {
    IEmitter* wrapped = Wrapped();
    SFXHandler* sfx = Sfx();
    if (wrapped == nullptr || sfx == nullptr) return -1;
    return static_cast<s32>(sfx->GetStreamCurrentTime(wrapped));
}

bool StreamEmitter::PrepareWrapped() {
    SFXHandler* sfx = Sfx();
    if (sfx == nullptr) return false;
    IEmitter* wrapped = Wrapped();
    if (wrapped == nullptr) {
        mpEmitter = sfx->CreateSFXEmitter(static_cast<s32>(mCatId), true);
        wrapped = mpEmitter;
    } else {
        wrapped->AttachResource(static_cast<s32>(mCatId));
    }
    if (wrapped == nullptr) return false;
    wrapped->SetPos(mPosition.mx, mPosition.my, mPosition.mz);
    return true;
}

bool StreamEmitter::PlayWrapped() {
    if (!PrepareWrapped()) return false;
    IEmitter* wrapped = Wrapped();
    if (wrapped == nullptr || !wrapped->PlayEvent(mEventId)) return false;
    // Sent only after a successful start. For a cued stream mVolume is 0, so a retry starts silent
    // and the fade-in brings it up.
    wrapped->SetVolume(mVolume);
    return true;
}

void StreamEmitter::SendVolume() {
    if (IEmitter* wrapped = Wrapped()) wrapped->SetVolume(mVolume);
}

void StreamEmitter::InitStream(u32 cat, u32 event, const Position3D& pos, AudioPriority::EAudioPriority prio) {
    if (Wrapped() == nullptr) {
        if (SFXHandler* sfx = Sfx()) mpEmitter = sfx->CreateSFXEmitter(static_cast<s32>(cat), true);
    }
    // Compares with the ids of the sound held so far, so it has to come before they are
    // overwritten. An idle stream is queued whatever the ids.
    if ((cat != mCatId && event != mEventId) || mState == eState_Idle) mState = eState_Queued;
    mCatId = cat;
    mEventId = event;
    mPriority = prio;
    SetPos(pos.mx, pos.my, pos.mz);
    mFadeInTime = 0;
    mFadeOutTime = 2000;
    mVolume = 0;
    mPendingFadeInEmitterId = -1;
}

bool StreamEmitter::StartStream() {
    return PlayWrapped();
}

bool StreamEmitter::StartFadeIn(u32 cat, u32 event, s32 fadeMs) {
    const u32 now = mCurrentTime;
    switch (mState) {
        case eState_Paused:
        case eState_PreFadingOut:
        case eState_FadingOut:
        case eState_FadingOutToPause:
            // Back the way it came: the fade ends as far past now as the fade-out had run.
            mStartVol = mVolume;
            mStartTime = now;
            // With fadeMs equal to the fade-out's length: a fade-out from 10000 to 12000 turned
            // back at 10500 gives 21000 - 12000 + 2000 = 11000, which is 500 ms past now.
            mEndTime = 2 * now - mEndTime + static_cast<u32>(fadeMs);
            mState = eState_FadingIn;
            break;
        case eState_Idle:
            if (cat != mCatId || event != mEventId) return false;
            [[fallthrough]];
        case eState_Queued:
        case eState_Cued:
            // The result is not needed: while the state is cued, Update plays the event again
            // until it starts or times out.
            StartStream();
            mFadeInTime = static_cast<u32>(fadeMs);
            mStartTime = now;
            mVolume = 0;
            mStartVol = 0;
            mState = eState_Cued;
            break;
        default:
            break;
    }
    IEmitter* wrapped = Wrapped();
    return wrapped != nullptr && wrapped->IsPlaying();
}

void StreamEmitter::StartFadeOut(s32 fadeMs, bool toPause, s8 pendingId) {
    if (Wrapped() == nullptr) return;
    if (mPendingFadeInEmitterId == -1) mPendingFadeInEmitterId = pendingId;
    const u32 now = mCurrentTime;
    switch (mState) {
        case eState_Queued:
        case eState_Cued:
            Wrapped()->Stop();
            SetState(eState_Idle);
            break;
        case eState_FadingIn:
            mStartVol = mVolume;
            mStartTime = now;
            mFadeOutTime = static_cast<u32>(fadeMs);
            // Mirrors the end as StartFadeIn does: a fade-in from 10000 to 11000 cut at 10400 with
            // fadeMs 1000 ends at 1000 + 20800 - 11000 = 10800. A fade to pause runs on this end,
            // while eState_PreFadingOut gets new times in Update once its wait is over.
            mEndTime = static_cast<u32>(fadeMs) + 2 * now - mEndTime;
            mState = toPause ? eState_FadingOutToPause : eState_PreFadingOut;
            break;
        case eState_Playing:
            mStartVol = mVolume;
            mStartTime = now;
            mEndTime = now + static_cast<u32>(fadeMs);
            mFadeOutTime = static_cast<u32>(fadeMs);
            mState = toPause ? eState_FadingOutToPause : eState_PreFadingOut;
            break;
        case eState_Paused:
            // Nothing is heard to fade: it stops, and its stream slot is free again.
            StopStream(mCatId, mEventId);
            SetState(eState_Idle);
            break;
        default:
            break;
    }
}

// Leaves mState alone, so the caller has to set the state itself, as the paused case of
// StartFadeOut does.
bool StreamEmitter::StopStream(u32 cat, u32 event) {
    IEmitter* wrapped = Wrapped();
    if (wrapped == nullptr || wrapped->GetResourceId() != static_cast<s32>(cat) || event != mEventId) return false;
    wrapped->Stop();
    return true;
}

// Notifies last, so the owner's callback already finds the stream idle with no pending id. Writing
// mState directly, as DeInit does, skips the notification.
void StreamEmitter::SetState(EEmitterState state) {
    mState = state;
    if (state == eState_Idle) {
        mPendingFadeInEmitterId = -1;
        if (mpEmitterNotifier != nullptr) mpEmitterNotifier->OnEmitterStopped();
    }
}

void StreamEmitter::Update(u32 nowMs) {
    mCurrentTime = nowMs;
    IEmitter* wrapped = Wrapped();
    if (wrapped == nullptr || Sfx() == nullptr) return;
    switch (mState) {
        case eState_Cued:
            if (wrapped->IsPlaying()) {
                // A playing emitter may still have no stream time. Waiting for one keeps the
                // fade-in from running out before the sound has really started.
                if (StreamTime() != -1) {
                    LogStream("started", nowMs, mStartTime, mCatId, mEventId);
                    mStartTime = nowMs;
                    mEndTime = nowMs + mFadeInTime;
                    mState = eState_FadingIn;
                }
            } else if (nowMs - mStartTime > kStartTimeoutMs) {
                LogStream("timed out", nowMs, mStartTime, mCatId, mEventId);
                wrapped->Stop();
                SetState(eState_Idle);
            } else {
                PlayWrapped();
            }
            break;
        case eState_FadingIn:
            mVolume = FadeInAmount(mStartVol, mStartTime, mEndTime, nowMs);
            SendVolume();
            if (mVolume >= 100) mState = eState_Playing;
            break;
        case eState_PreFadingOut:
            // Holds the current volume while another emitter's start is awaited. Nothing in Update
            // clears the id during the wait, so it has to be set back to -1 from outside; the full
            // fade-out time then counts from that step.
            if (mPendingFadeInEmitterId == -1) {
                mStartVol = mVolume;
                mStartTime = nowMs;
                mEndTime = nowMs + mFadeOutTime;
                mState = eState_FadingOut;
            }
            break;
        case eState_FadingOut:
        case eState_FadingOutToPause:
            mVolume = FadeOutAmount(mStartVol, mStartTime, mEndTime, nowMs);
            SendVolume();
            if (mVolume == 0) wrapped->Stop();
            if (!wrapped->IsPlaying()) SetState(eState_Idle);
            break;
        case eState_Playing:
            if (!wrapped->IsPlaying()) SetState(eState_Idle);
            break;
        default:
            break;
    }
}

bool StreamEmitter::PlayEvent(u32) { return StartFadeIn(mCatId, mEventId, 1000); }

void StreamEmitter::Stop() { StartFadeOut(static_cast<s32>(mFadeOutTime), false, -1); }

bool StreamEmitter::IsPlaying() {
    if (mState == eState_Queued || mState == eState_Cued) return true;
    IEmitter* wrapped = Wrapped();
    return wrapped != nullptr && wrapped->IsPlaying();
}

void StreamEmitter::SetPos(f32 x, f32 y, f32 z) {
    mPosition = {x, y, z};
    if (IEmitter* wrapped = Wrapped()) wrapped->SetPos(x, y, z);
}

void StreamEmitter::SetVelocity(f32 x, f32 y, f32 z) {
    mVelocity = {x, y, z};
    if (IEmitter* wrapped = Wrapped()) wrapped->SetVelocity(x, y, z);
}

const Position3D& StreamEmitter::GetPos() const {
    const IEmitter* wrapped = Wrapped();
    return wrapped != nullptr ? wrapped->GetPos() : mPosition;
}

const Position3D& StreamEmitter::GetVelocity() const {
    const IEmitter* wrapped = Wrapped();
    return wrapped != nullptr ? wrapped->GetVelocity() : mVelocity;
}

// mVolume is not changed, so the next fade step in Update overwrites what is set here.
void StreamEmitter::SetVolume(u32 volume) {
    if (IEmitter* wrapped = Wrapped()) wrapped->SetVolume(volume);
}

void StreamEmitter::SetPitch(u32 pitch) {
    if (IEmitter* wrapped = Wrapped()) wrapped->SetPitch(pitch);
}

void StreamEmitter::Pause() {
    if (IEmitter* wrapped = Wrapped()) wrapped->Pause();
}

void StreamEmitter::UnPause() {
    if (IEmitter* wrapped = Wrapped()) wrapped->UnPause();
}

void StreamEmitter::AttachResource(s32 id) {
    if (IEmitter* wrapped = Wrapped()) wrapped->AttachResource(id);
}

void StreamEmitter::DetachResource() {
    if (IEmitter* wrapped = Wrapped()) wrapped->DetachResource();
}

// May run more than once, as the destructor calls it too: after the first time mpEmitter is null
// and nothing is removed again.
void StreamEmitter::DeInit() {
    IEmitter* wrapped = Wrapped();
    SFXHandler* sfx = Sfx();
    if (wrapped != nullptr && sfx != nullptr) sfx->RemoveEmitter(wrapped);
    mpEmitter = nullptr;
    mState = eState_Idle;
    mPendingFadeInEmitterId = -1;
}

}  // namespace audio
