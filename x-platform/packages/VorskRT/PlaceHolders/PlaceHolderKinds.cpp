// The three kinds of placeholder: a single voice or stream, a multi that spawns a child per sound (with
// start and stop sounds), and a stitched sequence fed gaplessly to one packet stream or stream.
#include <algorithm>

#include "DDLayer/AudioDebug.h"
#include "Engine/MapStreamer.h"
#include "Engine/RuntimeClock.h"
#include "PlaceHolders/PlaceHolder.h"
#include "PlaceHolders/RuntimeRandom.h"
#include "VorskMain.h"
#include "snd/snd.h"

namespace audio::VorskRT {

namespace {

TbTarn* Module() { return gVorskMain.GetTarnModule(); }
PlaceHolderManager* Manager() { return gVorskMain.GetPlaceHolderManager(); }

// A negative id stands for no such sound, so both ends of the range are tested before the number
// is used as an index into mSoundInfo.
bool ValidNumber(s8 number) { return number >= 0 && number < static_cast<s8>(kMaxSoundsPerEvent); }

// Start and stop sounds located once per placeholder, then the start sound first and, once the last
// sound is due, the stop sound.
s32 StartOrStop(PlaceHolder& self, CSoundData* sounds, PlaceHolder* requester) {
    // The ids found are kept on self, while the chosen sound's data is written to the requester,
    // which need not be the same object. The result is the sound's number, or -1 when neither a
    // start nor a stop sound is due.
    PlaceHolderProperties& p = self.mProperties;
    if (p.mpEventData == nullptr || sounds == nullptr || requester == nullptr) return -1;
    const s32 n = static_cast<s32>(p.mpEventData->mNumberOfSounds);
    if (!p.IsFlagSet(kPhStartStopLocated)) {
        for (s32 position = 0; position < n; ++position) {
            // Numbers run against the array's order: with four sounds, position 0 is number 3 and
            // position 3 is number 0. The same mirroring turns a number back into a position
            // below.
            const s8 number = static_cast<s8>(n - 1 - position);
            if (sounds[position].mFlags & kSoundStart) p.mStartSoundId = number;
            if (sounds[position].mFlags & kSoundStop) p.mStopSoundId = number;
        }
        p.SetFlag(kPhStartStopLocated);
        // This return lies inside the first search, so the start sound is given out once. Without
        // a start sound, control falls through, and a sequence already at its last sound can get
        // its stop sound in the same call.
        if (p.mStartSoundId >= 0) {
            requester->mProperties.mpSoundData = &sounds[n - 1 - p.mStartSoundId];
            return p.mStartSoundId;
        }
    }
    if (p.IsFlagSet(kPhLastSound) && p.mStopSoundId >= 0) {
        requester->mProperties.mpSoundData = &sounds[n - 1 - p.mStopSoundId];
        return p.mStopSoundId;
    }
    return -1;
}

// These helpers keep the per-sound state on the placeholder itself. A number out of range reads as
// not set and is ignored on writing, and setting stores just the low eight bits of the flag.
bool OwnSoundFlag(PlaceHolder& self, s8 number, u32 flag) {
    return ValidNumber(number) && (self.mSoundManager.mSoundInfo[number].mFlags & flag) != 0;
}
void SetOwnSoundFlag(PlaceHolder& self, s8 number, u32 flag) {
    if (ValidNumber(number)) self.mSoundManager.mSoundInfo[number].mFlags |= static_cast<u8>(flag);
}
void RemoveOwnSoundFlag(PlaceHolder& self, s8 number, u32 flag) {
    if (ValidNumber(number)) self.mSoundManager.mSoundInfo[number].mFlags &= static_cast<u8>(~flag);
}

// A continuous event never ends here. Otherwise the end comes when the played count reaches the
// number of sounds, or at once without a record. A false result for a non-continuous event
// therefore also proves that mpEventData is not null, which the stitched callbacks rely on when
// they read it.
bool SequenceOver(const PlaceHolder& self) {
    const CEventData* record = self.mProperties.mpEventData;
    return !self.mProperties.IsContinuous() && (record == nullptr || self.mSoundManager.mPlayedCount >= record->mNumberOfSounds);
}

}  // namespace

// [SECTION] Single

bool PlaceHolderSingle::PlaySample(u32 now) {
    if (mProperties.mpSoundData == nullptr) return false;
    if (!StartGate(now)) return false;
    // The playing flag goes up before a voice exists, so each failure below has to end in
    // StopNoFade or clear the flag again.
    SetPlayingFlag(true);
    TbSoundSampleInfo info;
    if (!FillSampleInfo(now, info)) {
        StopNoFade();
        return false;
    }
    TbTarn* module = Module();
    const s32 handle = module != nullptr ? module->PlaySample(info) : -1;
    if (handle >= 0) {
        mProperties.mVoiceHandle = handle;
        return true;
    }
    // A busy stream player is asked again at a later update.
    if (info.mStreamerBusy) {
        SetPlayingFlag(false);
    } else {
        StopNoFade();
    }
    return false;
}

// [SECTION] Multi

u32 PlaceHolderMulti::Init(CCategoryContainer* container, CEventData* record, const TbAudioEvent& event, PlaceHolder*) {
    // The parent is dropped because a multi is the root of its children; the manager builds one
    // only when no parent is given.
    return PlaceHolder::Init(container, record, event, nullptr);
}

bool PlaceHolderMulti::IsEventFlagSet(u32 flag) { return mProperties.IsFlagSet(flag); }
void PlaceHolderMulti::SetEventFlag(u32 flag) { mProperties.SetFlag(flag); }
bool PlaceHolderMulti::IsSoundFlagSet(s8 number, CSoundData*, u32 flag) { return OwnSoundFlag(*this, number, flag); }
void PlaceHolderMulti::SetSoundFlag(s8 number, CSoundData*, u32 flag) { SetOwnSoundFlag(*this, number, flag); }
void PlaceHolderMulti::RemoveSoundFlag(s8 number, CSoundData*, u32 flag) { RemoveOwnSoundFlag(*this, number, flag); }
s32 PlaceHolderMulti::ChooseStartOrStopSound(CSoundData* sounds, PlaceHolder* requester) {
    return StartOrStop(*this, sounds, requester);
}
bool PlaceHolderMulti::IsStartOrStopSound(s8 number) {
    return number == mProperties.mStartSoundId || number == mProperties.mStopSoundId;
}

// Each stored handle is looked up again, because a child can be released while its item still
// holds the handle.
u32 PlaceHolderMulti::LivingChildren() {
    PlaceHolderManager* manager = Manager();
    u32 living = 0;
    for (PlaceHolderSoundManager::SoundItem& item : mSoundManager.mItems) {
        if (item.mHandle != 0 && manager != nullptr && manager->FindPlaceHolder(item.mHandle) != nullptr) ++living;
    }
    return living;
}

bool PlaceHolderMulti::PlaySample(u32 now) {
    if (!StartGate(now)) return false;
    // The multi counts as one instance of its event, whatever its children do.
    SetPlayingFlag(true);
    return PlaySound(now);
}

bool PlaceHolderMulti::PlaySound(u32 now) {
    // Starts one child and works out when the following one is due. PlaySample makes the first
    // call; ProcessPositionAndPriority makes the later ones, once the current item's
    // mNextStartTime has passed.
    PlaceHolderSoundManager& sm = mSoundManager;
    PlaceHolderManager* manager = Manager();
    if (mProperties.mpEventData == nullptr || manager == nullptr) return false;
    const u32 sounds = mProperties.mpEventData->mNumberOfSounds;
    if (sm.mPlayedCount > 0 && SequenceOver(*this)) {
        // Clearing mpCurrent ends the timed starts, and state 1 lets ProcessPositionAndPriority
        // stop the multi once no child is left.
        sm.mpCurrent = nullptr;
        sm.mState = 1;
        return false;
    }
    PlaceHolderSoundManager::SoundItem* item = nullptr;
    for (PlaceHolderSoundManager::SoundItem& candidate : sm.mItems) {
        if (candidate.mHandle == 0) {
            item = &candidate;
            break;
        }
    }
    if (item == nullptr) {
        // Ten children sound already: the oldest makes way.
        item = &sm.mItems[0];
        for (PlaceHolderSoundManager::SoundItem& candidate : sm.mItems) {
            if (candidate.mStartTime < item->mStartTime) item = &candidate;
        }
        if (PlaceHolder* oldest = manager->FindPlaceHolder(item->mHandle)) oldest->Stop();
        // The item is reused straight away even if the old child is still fading, so from here on
        // the multi neither counts nor steers that child.
        item->mHandle = 0;
    }
    item->mStartTime = now;
    // The flag must be up before the child is made, since ChooseStartOrStopSound gives out the
    // stop sound only with it. With three sounds it is set when two have been played.
    if (!mProperties.IsContinuous() && sounds == sm.mPlayedCount + 1) mProperties.SetFlag(kPhLastSound);
    if (!CreatePlaceHolder(*item)) {
        sm.mState = 1;
        return true;
    }
    PlaceHolder* child = manager->FindPlaceHolder(item->mHandle);
    if (child == nullptr) return false;
    u32 gap = 0;
    if (const CSoundDataData* data = child->mProperties.mpSoundData != nullptr ? child->mProperties.mpSoundData->Data() : nullptr) {
        u32 minimum = data->mMinTime, maximum = data->mMaxTime;
        // Limits given the wrong way round are accepted; without the swap the unsigned subtraction
        // below would wrap.
        if (maximum < minimum) std::swap(minimum, maximum);
        // Limits of 200 and 500 give 200 + r % 300, so 200 to 499. Equal limits avoid a modulo by
        // zero, and a maximum of 0 means no gap. The gap counts from this child's start, not its
        // end, so children can overlap.
        if (maximum != 0) gap = maximum == minimum ? minimum : minimum + static_cast<u32>(RuntimeRand()) % (maximum - minimum);
    }
    item->mNextStartTime = now + gap;
    sm.mpCurrent = item;
    ++sm.mPlayedCount;
    return true;
}

// Requests the multi's own event again with itself as parent. Given a parent, the manager builds a
// single even if the record is flagged as multi, which keeps children from spawning children.
bool PlaceHolderMulti::CreatePlaceHolder(PlaceHolderSoundManager::SoundItem& item) {
    PlaceHolderManager* manager = Manager();
    CCategoryContainer* container = mProperties.mpCatContainer;
    if (manager == nullptr || container == nullptr || mProperties.mpEventData == nullptr) return false;
    TbAudioEvent request(container->mGameIndex, mProperties.mpEventData->mEventID);
    request.mPosition = mProperties.mPosition;
    request.mFlags = 2;
    // mGain is a percentage and the request takes a factor, so 150 becomes 1.5.
    request.mGain = static_cast<f32>(mProperties.mGain) / 100.0f;
    CEventData* record = container->MapEvent(request);
    item.mHandle = record != nullptr ? manager->CreatePlaceHolder(container, record, request, this) : 0;
    // The new child's handle is already in its item, so this pass gives it the multi's current
    // volume together with the older children.
    for (PlaceHolderSoundManager::SoundItem& other : mSoundManager.mItems) {
        if (PlaceHolder* child = other.mHandle != 0 ? manager->FindPlaceHolder(other.mHandle) : nullptr) child->SetVolume(mProperties.mVolume);
    }
    return item.mHandle != 0;
}

bool PlaceHolderMulti::ProcessPositionAndPriority() {
    // The base's result is not used: returning true below means the manager offers a multi to the
    // priority list instead of counting it as filtered.
    PlaceHolder::ProcessPositionAndPriority();
    PlaceHolderSoundManager& sm = mSoundManager;
    const u32 now = RuntimeNow();
    if (sm.mState == 1 && LivingChildren() == 0) {
        StopNoFade();
    } else if (sm.mpCurrent != nullptr && now > sm.mpCurrent->mNextStartTime && mProperties.IsFlagSet(kPhPlaying) &&
               !mProperties.IsFlagSet(kPhStopped)) {
        PlaySound(now);
    }
    PlaceHolderManager* manager = Manager();
    // Items whose child has been released become free here, ready for the next PlaySound.
    for (PlaceHolderSoundManager::SoundItem& item : sm.mItems) {
        if (item.mHandle != 0 && (manager == nullptr || manager->FindPlaceHolder(item.mHandle) == nullptr)) item.mHandle = 0;
    }
    return true;
}

// Without a stop sound this fades out, or stops at once if no fade can start. With one, the
// children are cut and the stop sound is spawned as a last child; state 1 then keeps the multi
// until no child is left.
bool PlaceHolderMulti::Stop() {
    PlaceHolderManager* manager = Manager();
    if (mProperties.mStopSoundId < 0 || manager == nullptr) {
        mProperties.RemoveFlag(kPhFadingIn);
        if (!StartFadeOut()) StopNoFade();
        return true;
    }
    mProperties.SetFlag(kPhLastSound);
    PlaceHolderSoundManager& sm = mSoundManager;
    for (PlaceHolderSoundManager::SoundItem& item : sm.mItems) {
        if (PlaceHolder* child = item.mHandle != 0 ? manager->FindPlaceHolder(item.mHandle) : nullptr) child->StopNoFade();
    }
    sm.mState = 1;
    // The stop sound takes the first free item; with none free it is not played.
    for (PlaceHolderSoundManager::SoundItem& item : sm.mItems) {
        // Children stopped just above still have their handles stored until the next
        // ProcessPositionAndPriority, so their items do not count as free yet.
        if (item.mHandle != 0) continue;
        if (!CreatePlaceHolder(item)) return false;
        sm.mpCurrent = &item;
        return true;
    }
    return true;
}

// Silences the children but leaves the played count and mpCurrent alone, so the sequence is not
// rewound. The manager calls this for placeholders that are outside its priority list.
void PlaceHolderMulti::StopPlaying() {
    if (PlaceHolderManager* manager = Manager()) {
        for (PlaceHolderSoundManager::SoundItem& item : mSoundManager.mItems) {
            if (PlaceHolder* child = item.mHandle != 0 ? manager->FindPlaceHolder(item.mHandle) : nullptr) child->StopNoFade();
        }
    }
    SetPlayingFlag(false);
    mProperties.RemoveFlag(kPhPauseToggle | kPhPaused);
}

void PlaceHolderMulti::SetVolume(u32 volume) {
    // A volume above 100 is ignored as a whole: neither the multi nor its children change.
    if (volume > 100) return;
    mProperties.mVolume = static_cast<u8>(volume);
    PlaceHolderManager* manager = Manager();
    if (manager == nullptr) return;
    for (PlaceHolderSoundManager::SoundItem& item : mSoundManager.mItems) {
        if (PlaceHolder* child = item.mHandle != 0 ? manager->FindPlaceHolder(item.mHandle) : nullptr) child->SetVolume(volume);
    }
}

// [SECTION] Stitched

u32 PlaceHolderStitched::Init(CCategoryContainer* container, CEventData* record, const TbAudioEvent& event, PlaceHolder*) {
    const u32 handle = PlaceHolder::Init(container, record, event, nullptr);
    // What is not streamed is fed as packets, so one of the two flags is set after Init.
    if (!mProperties.IsFlagSet(kPhStreamed)) mProperties.SetFlag(kPhPacketStreamed);
    return handle;
}

bool PlaceHolderStitched::IsEventFlagSet(u32 flag) { return mProperties.IsFlagSet(flag); }
void PlaceHolderStitched::SetEventFlag(u32 flag) { mProperties.SetFlag(flag); }
bool PlaceHolderStitched::IsSoundFlagSet(s8 number, CSoundData*, u32 flag) { return OwnSoundFlag(*this, number, flag); }
void PlaceHolderStitched::SetSoundFlag(s8 number, CSoundData*, u32 flag) { SetOwnSoundFlag(*this, number, flag); }
void PlaceHolderStitched::RemoveSoundFlag(s8 number, CSoundData*, u32 flag) { RemoveOwnSoundFlag(*this, number, flag); }
s32 PlaceHolderStitched::ChooseStartOrStopSound(CSoundData* sounds, PlaceHolder* requester) {
    return StartOrStop(*this, sounds, requester);
}
bool PlaceHolderStitched::IsStartOrStopSound(s8 number) {
    return number == mProperties.mStartSoundId || number == mProperties.mStopSoundId;
}

void PlaceHolderStitched::InitFadeIn() {
    // The callbacks raise the count before InitSound, so it is already 2 for the second sound, and
    // later pieces do not fade in again in mid-sequence.
    if (mSoundManager.mPlayedCount < 2) PlaceHolder::InitFadeIn();
}

bool PlaceHolderStitched::FillBasicSampleInfo(TbSoundSampleInfo& info) {
    if (!PlaceHolder::FillBasicSampleInfo(info)) return false;
    // The info carries a raw pointer to this placeholder, valid only as long as the placeholder
    // itself. Through it the player asks for the sounds that follow.
    info.mCallback = this;
    info.mMask |= kInfoSequenced;
    return true;
}

bool PlaceHolderStitched::PlaySample(u32 now) {
    if (mProperties.mpSoundData == nullptr) return false;
    if (!StartGate(now)) return false;
    SetPlayingFlag(true);
    TbSoundSampleInfo info;
    if (!FillSampleInfo(now, info)) {
        StopNoFade();
        return false;
    }
    info.mMask |= kInfoStitched;
    TbTarn* module = Module();
    const s32 handle = module != nullptr ? module->PlaySample(info) : -1;
    if (handle >= 0) {
        mProperties.mVoiceHandle = handle;
        // Counted only once a voice exists, so a retry after a busy streamer does not skip the
        // first sound.
        ++mSoundManager.mPlayedCount;
        return true;
    }
    if (info.mStreamerBusy) {
        SetPlayingFlag(false);
    } else {
        StopNoFade();
    }
    return false;
}

// Names the next sound by bank and patch; null and -1 mean there is none. With three sounds,
// PlaySample leaves the count at 1, the first call makes it 2, the second sets kPhLastSound and
// makes it 3, and the third marks the sequence exhausted.
void PlaceHolderStitched::SoundCallback(Bank::CBank*& bank, s32& patch) {
    bank = nullptr;
    patch = -1;
    if (SequenceOver(*this)) {
        mProperties.SetFlag(kPhSequenceExhausted);
        return;
    }
    PlaceHolderSoundManager& sm = mSoundManager;
    if (!mProperties.IsContinuous() && mProperties.mpEventData->mNumberOfSounds == sm.mPlayedCount + 1) {
        mProperties.SetFlag(kPhLastSound);
    }
    ++sm.mPlayedCount;
    // The count has already moved on, so a sound that fails here is passed over, and the outputs
    // keep their "none" values.
    if (!InitSound()) return;
    TbSoundSampleInfo info;
    if (!FillBasicSampleInfo(info)) return;
    bank = info.mpBank;
    patch = info.mNumber;
}

// Advances the sequence just as SoundCallback does, but answers with a byte position inside a
// bank. Each call uses up one sound, so the two must not both be asked for the same step.
bool PlaceHolderStitched::GetNextSampleCallback(s32& offset, s32& number) {
    if (SequenceOver(*this)) {
        mProperties.SetFlag(kPhSequenceExhausted);
        return false;
    }
    PlaceHolderSoundManager& sm = mSoundManager;
    if (!mProperties.IsContinuous() && mProperties.mpEventData->mNumberOfSounds == sm.mPlayedCount + 1) {
        mProperties.SetFlag(kPhLastSound);
    }
    ++sm.mPlayedCount;
    if (!InitSound()) return false;
    TbSoundSampleInfo info;
    // The type is checked before the cast, since the header table and root offset are read through
    // CSRMBank.
    if (!FillBasicSampleInfo(info) || info.mpBank == nullptr || info.mpBank->mType != 0) return false;
    auto* bank = static_cast<Bank::CSRMBank*>(info.mpBank);
    if (bank->mpHeaders == nullptr || bank->mSamples < 1) return false;
    // Sample numbers start at 1: number 3 reads mpHeaders[2], while 0 or a number past mSamples
    // falls back to the first header.
    const s32 index = info.mNumber < 1 || info.mNumber > bank->mSamples ? 1 : info.mNumber;
    offset = bank->mRootOffset + static_cast<s32>(bank->mpHeaders[index - 1].mOffs);
    number = info.mNumber;
    return true;
}

void PlaceHolderStitched::StartedCallback(s32 handle) {
    if (handle < 0) StopNoFade();
}

void PlaceHolderStitched::OnSoundFinishedPlaying() {
    // Exhausted only means that nothing more can be fed. The placeholder is marked stopped here,
    // when the sound has finished, so that the last piece is heard before the manager releases it.
    if (mProperties.IsFlagSet(kPhSequenceExhausted)) mProperties.SetFlag(kPhStopped);
    TbSoundSampleInfo info;
    if (!FillSampleInfo(RuntimeNow(), info)) return;
    TbTarn* module = Module();
    if (module == nullptr) return;
    SoundGuardScope guard;
    SNDSYS_entercritical();
    const s32 result = module->SetChannelInfo(mProperties.mVoiceHandle, nullptr, info);
    SNDSYS_leavecritical();
    // Of the results, only -2 ends the placeholder; others are ignored.
    if (result == -2) StopNoFade();
}

}  // namespace audio::VorskRT
