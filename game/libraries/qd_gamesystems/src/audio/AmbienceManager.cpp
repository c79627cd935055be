/*
 * Plays streamed sounds in two stages: Play picks an emitter and readies it, and SimUpdate later
 * starts the strongest queued one when a stream slot is free. The slots in mActiveStreams only
 * point into mEmitters, and during play a slot is emptied when GetFreeStream finds its emitter
 * idle, not at the moment the stream ends. A waiting sound therefore depends on SimUpdate being
 * called regularly. Emitters report back through OnEmitterStopped, which, like SimUpdate, can end
 * a fading stream's wait for its successor.
 */
#include "audio/AmbienceManager.h"

#include <algorithm>
#include <iterator>

cMailbox AmbienceManager::smMailbox("ambience");

namespace {

using audio::StreamEmitter;

bool IsIdle(const StreamEmitter& emitter) { return emitter.mState == StreamEmitter::eState_Idle; }

}  // namespace

AmbienceManager::AmbienceManager() {
    for (StreamEmitter& emitter : mEmitters) emitter.mpEmitterNotifier = this;
}

AmbienceManager::~AmbienceManager() {
    // The emitters are members and are destroyed after this body, so they are cut off first and
    // cannot call into a manager that is already partly gone.
    for (StreamEmitter& emitter : mEmitters) emitter.mpEmitterNotifier = nullptr;
}

void AmbienceManager::Init() {
    for (StreamEmitter& emitter : mEmitters) emitter.mpEmitterNotifier = this;
    std::fill(std::begin(mActiveStreams), std::end(mActiveStreams), nullptr);
    mhMailbox.Create();
    mhMailbox.Init(&smMailbox, true, false);
    // mDisabled and mFadeTime are not reset here, so a disabled manager stays disabled until
    // Enable.
    mbDisplayCLI = false;
    mCurrentAmbEmitterId = -1;
    mDisabledAmbienceTriggers = false;
    mMostActiveStreams = 0;
    mRefused = 0;
}

void AmbienceManager::DeInit() {
    mhMailbox.Deinit();
    mhMailbox.Destroy();
    for (StreamEmitter& emitter : mEmitters) emitter.DeInit();
    std::fill(std::begin(mActiveStreams), std::end(mActiveStreams), nullptr);
}

StreamEmitter* AmbienceManager::Play(u32 cat, u32 event, AudioPriority::EAudioPriority prio, bool, const cVector& pos) {
    const auto refuse = [this]() -> StreamEmitter* {
        ++mRefused;
        return nullptr;
    };
    // This flag turns away high-priority requests only; lower ones go on to the checks below.
    if (prio == AudioPriority::HIGH && mDisabledAmbienceTriggers) return refuse();
    if (mDisabled || !audio::helper::RootPresent() || !audio::helper::CheckResourceLoaded(cat)) return refuse();

    // Counted before the search for a match, so with four of the five emitters busy a lower
    // request is refused even if one of them already holds its sound.
    const u32 idle = static_cast<u32>(std::count_if(std::begin(mEmitters), std::end(mEmitters), IsIdle));
    // The last idle emitter waits for a high-priority request.
    if (prio < AudioPriority::HIGH && idle <= 1) return refuse();

    // An emitter that still carries this category and event is preferred whatever its state, so a
    // repeated request does not take a second one. Failing that, the first idle emitter is used.
    s32 chosen = -1;
    for (u32 i = 0; i < kEmitters && chosen < 0; ++i) {
        if (mEmitters[i].mCatId == cat && mEmitters[i].mEventId == event) chosen = static_cast<s32>(i);
    }
    for (u32 i = 0; i < kEmitters && chosen < 0; ++i) {
        if (IsIdle(mEmitters[i])) chosen = static_cast<s32>(i);
    }
    if (chosen < 0) return refuse();
    StreamEmitter& emitter = mEmitters[chosen];
    if (prio == AudioPriority::HIGH) mCurrentAmbEmitterId = chosen;
    audio::helper::RecordSoundRequest(audio::helper::eSoundRequest_Stream, cat, event);

    audio::IEmitter* wrapped = emitter.Wrapped();
    // A playing stream gets a fade-in over mFadeTime instead of a new InitStream, so the position
    // and priority of this request are not passed on to it.
    if (wrapped != nullptr && wrapped->IsPlaying()) {
        emitter.StartFadeIn(cat, event, static_cast<s32>(mFadeTime));
    } else {
        emitter.InitStream(cat, event, {pos.x, pos.y, pos.z}, prio);
    }

    if (prio == AudioPriority::HIGH) {
        // The stream before waits, at its volume, until the new one is heard.
        for (u32 i = 0; i < kEmitters; ++i) {
            StreamEmitter& other = mEmitters[i];
            if (static_cast<s32>(i) != chosen && !IsIdle(other) && other.mPriority == AudioPriority::HIGH) {
                other.StartFadeOut(kCrossFadeMs, false, static_cast<s8>(chosen));
            }
        }
    }

    // With both slots busy, the stream of lower priority is faded out to make room, the first
    // slot's on a tie. Only a strictly higher request does this; one of equal priority waits until
    // a slot empties.
    StreamEmitter* weakest = nullptr;
    bool slotFree = false;
    for (StreamEmitter* active : mActiveStreams) {
        if (active == nullptr || IsIdle(*active)) {
            slotFree = true;
            weakest = active;
            break;
        }
        if (weakest == nullptr || active->mPriority < weakest->mPriority) weakest = active;
    }
    if (!slotFree && weakest != nullptr && prio > weakest->mPriority) weakest->StartFadeOut(kPushOutMs, false, -1);
    return &emitter;
}

void AmbienceManager::SimUpdate(const cTime& time) {
    if (mDisabled) return;
    const u32 now = static_cast<u32>(time.Milliseconds());
    // Looked up before the emitters are updated, so a slot that becomes free during the loop is
    // used from the next step on.
    StreamEmitter** freeSlot = GetFreeStream();
    StreamEmitter* next = nullptr;
    for (StreamEmitter& emitter : mEmitters) {
        emitter.Update(now);
        // An emitter that already has a slot is passed over, so it cannot fill both. The strict
        // comparison lets the lowest index win among equal priorities.
        if (freeSlot != nullptr && emitter.mState == StreamEmitter::eState_Queued && FindActiveStreamIndex(&emitter) < 0 &&
            (next == nullptr || emitter.mPriority > next->mPriority)) {
            next = &emitter;
        }
        const s8 pending = emitter.mPendingFadeInEmitterId;
        // A stream time other than -1 shows that the awaited stream has begun, so the wait is
        // over.
        if (pending >= 0 && static_cast<u32>(pending) < kEmitters && mEmitters[pending].StreamTime() != -1) {
            emitter.mPendingFadeInEmitterId = -1;
        }
    }
    // At most one stream starts per step, and it takes the slot only if PlayEvent succeeds.
    if (next != nullptr && next->PlayEvent(0)) *freeSlot = next;
    // Called for its side effect: it empties the slots of streams that went idle above.
    GetFreeStream();
    mMostActiveStreams = std::max(mMostActiveStreams, ActiveStreamCount());
    DisplayCLI();
}

StreamEmitter* AmbienceManager::FindPlaying(u32 cat, u32 event) {
    // A stream still waiting to start counts: callers place and stop it before it is heard.
    for (StreamEmitter& emitter : mEmitters) {
        if (emitter.mCatId == cat && emitter.mEventId == event && emitter.IsPlaying()) return &emitter;
    }
    return nullptr;
}

bool AmbienceManager::SetEmitterPosition(u32 cat, u32 event, const cVector& pos) {
    StreamEmitter* emitter = FindPlaying(cat, event);
    if (emitter == nullptr) return false;
    emitter->SetPos(pos.x, pos.y, pos.z);
    return true;
}

void AmbienceManager::StopStream(u32 cat, u32 event) {
    StreamEmitter* emitter = FindPlaying(cat, event);
    if (emitter == nullptr) return;
    if (emitter->mState == StreamEmitter::eState_Queued || emitter->mState == StreamEmitter::eState_Cued) {
        // Not heard yet: dropped at once (a cued stream would otherwise be restarted).
        emitter->Stop();
    } else {
        emitter->StopStream(cat, event);
    }
}

bool AmbienceManager::IsPlaying(u32 cat, u32 event) { return FindPlaying(cat, event) != nullptr; }

void AmbienceManager::Disable() {
    // While this is set Play refuses requests and SimUpdate returns at once, so the emitters are
    // not updated either.
    mDisabled = true;
    for (StreamEmitter& emitter : mEmitters) emitter.Stop();
}

void AmbienceManager::Pause(bool pause) {
    for (StreamEmitter* active : mActiveStreams) {
        if (active == nullptr) continue;
        if (pause) {
            active->Pause();
        } else {
            active->UnPause();
        }
    }
}

StreamEmitter** AmbienceManager::GetFreeStream() {
    StreamEmitter** found = nullptr;
    for (StreamEmitter*& slot : mActiveStreams) {
        // The walk goes on after a free slot is found, so that each idle stream loses its slot.
        if (slot != nullptr && IsIdle(*slot)) slot = nullptr;
        if (slot == nullptr && found == nullptr) found = &slot;
    }
    return found;
}

s32 AmbienceManager::FindActiveStreamIndex(const StreamEmitter* emitter) const {
    for (u32 i = 0; i < kActiveStreams; ++i) {
        if (mActiveStreams[i] != nullptr && mActiveStreams[i] == emitter) return static_cast<s32>(i);
    }
    return -1;
}

void AmbienceManager::OnEmitterStopped() {
    for (StreamEmitter& emitter : mEmitters) {
        const s8 pending = emitter.mPendingFadeInEmitterId;
        // A successor that went idle before it was heard would otherwise keep its predecessor
        // waiting.
        if (pending >= 0 && static_cast<u32>(pending) < kEmitters && IsIdle(mEmitters[pending])) {
            emitter.mPendingFadeInEmitterId = -1;
        }
    }
}

u32 AmbienceManager::ActiveStreamCount() const {
    return static_cast<u32>(std::count_if(std::begin(mActiveStreams), std::end(mActiveStreams),
                                          [](const StreamEmitter* s) { return s != nullptr && !IsIdle(*s); }));
}
