#pragma once
// A placeholder: one instance of a category event. This file holds its properties and the choice of
// its sound and sample; a placeholder chooses one sound of its event with its sound manager and then
// one sample of that sound with its sample picker. Sounds are numbered from the table's end: the first
// sound in table order is number n - 1, the last number 0. Start and stop sounds (of the multi and
// stitched kinds) are never chosen by the rules. Main thread, or the driver thread inside the sound
// library's critical section for a stitched placeholder's callbacks.
#include "Engine/Info/CategoryData.h"
#include "Engine/SoundManager.h"
#include "platform/types.h"

namespace audio::VorskRT {

class CCategoryContainer;
class PlaceHolder;

// Property flags.
constexpr u32 kPhCycleRestarted = 0x1;
constexpr u32 kPhStartStopLocated = 0x2;
constexpr u32 kPhPlaying = 0x4;
constexpr u32 kPhStopped = 0x8;

// Event flags (the event record's) and sound flags (the sound record's).
constexpr u32 kEventCycleRestarted = 0x1;
constexpr u32 kEventMulti = 0x8;
constexpr u32 kEventStitched = 0x10;
constexpr u32 kEventShuffle = 0x40;
constexpr u32 kEventTopToBottom = 0x80;
constexpr u32 kSoundPlayed = 0x1;
constexpr u32 kSoundStart = 0x10;
constexpr u32 kSoundStop = 0x20;

constexpr u32 kMaxSoundsPerEvent = 10;
constexpr u32 kMaxSamplesPerSound = 10;

// The generator of the sound manager and the sample picker: state × 1664525 + 1013904223, yielding the
// 16-bit ((state & 0x1FFF) << 3) | (state >> 29).
struct PlaceHolderRandom {
    u32 mState = 0;
    u32 Draw() {
        mState = mState * 1664525u + 1013904223u;
        return ((mState & 0x1FFFu) << 3) | (mState >> 29);
    }
};

// Event flags read by the properties.
constexpr u32 kEventContinuous = 0x100;
constexpr u32 kEvent2D = 0x200;
constexpr u32 kEventDoppler = 0x400;
constexpr u32 kEventReverb = 0x800;

class PlaceHolderProperties {
public:
    virtual ~PlaceHolderProperties() = default;

    bool IsFlagSet(u32 flag) const { return (mFlags & flag) != 0; }
    void SetFlag(u32 flag) { mFlags |= flag; }
    void RemoveFlag(u32 flag) { mFlags &= ~flag; }
    bool IsFilterFlagSet(u8 flag) const { return (mFilterFlags & flag) != 0; }
    void SetFilterFlag(u8 flag) { mFilterFlags = static_cast<u8>(mFilterFlags | flag); }
    void RemoveFilterFlag(u8 flag) { mFilterFlags = static_cast<u8>(mFilterFlags & ~flag); }
    // False without an event record; a multi placeholder's child is never continuous itself.
    bool IsContinuous() const { return mpParent == nullptr && EventFlag(kEventContinuous); }
    bool Is2D() const { return EventFlag(kEvent2D); }
    bool IsDopplerOn() const { return EventFlag(kEventDoppler); }
    bool IsReverbOn() const { return EventFlag(kEventReverb); }
    // Clamped to 0 .. 2; stored as gain × 100. Returns the clamped gain.
    f32 SetGain(f32 gain);
    // category volume × event volume × volume × gain × automatic fade, each a fraction; 0 without records.
    f32 CalcChannelVolume() const;
    f32 GetMaxDistance() const;
    f32 GetMinDistance() const;
    f32 GetMaxDistanceGain() const { return mMaxDistanceGainOverride; }
    void GetDistanceParams(f32& minimum, f32& maximum, f32& scale, f32& maxGain) const;
    void SetPosition(const TbSoundPosition& position) { mPosition = position; }

    u32 mPhHandle = 0;
    s32 mVoiceHandle = -1;
    u32 mFlags = 0;
    u8 mFilterFlags = 0;
    u8 mVolume = 100;
    u8 mGain = 100;
    u8 mVoiceVolume = 128;
    u8 mAutoFadeVolume = 100;
    s16 mPitch = 0;
    f32 mPan = 0.0f;
    s8 mReverbLevel = -1;
    u32 mStartFadeTime = 0;
    u32 mEndFadeTime = 0;
    u8 mFadeStartVolume = 0;
    TbSoundPosition mPosition;
    TbSoundPosition mVelocity;
    f32 mMaxDistanceOverride = 0.0f;
    f32 mMinDistanceOverride = 0.0f;
    f32 mMaxDistanceGainOverride = 0.0f;
    u32 mDistPriority = 0;
    CEventData* mpEventData = nullptr;
    CCategoryContainer* mpCatContainer = nullptr;
    CSoundData* mpSoundData = nullptr;
    CSampleData* mpSampleData = nullptr;
    s8 mLastSampleIndex = -1;
    s32 mSampleLength = 0;
    u32 mSampleEndTime = 0;
    s8 mStartSoundId = -1;
    s8 mStopSoundId = -1;
    PlaceHolder* mpParent = nullptr;

private:
    bool EventFlag(u32 flag) const { return mpEventData != nullptr && (mpEventData->mFlags & flag) != 0; }
};

// Marks of one sound: 0x1 played (kinds that keep their own), 0x2 its sample cycle restarted; and the
// played marks of its samples (bit 0x1 per sample position). A sample's mark lives only here, never in
// the shared sample record, so the sample shuffle works per placeholder (a child's in its parent).
struct SoundInfo {
    u8 mFlags = 0;
    u8 mSampleFlags[kMaxSamplesPerSound] = {};
};
constexpr u8 kSoundInfoPlayed = 0x1;
constexpr u8 kSoundInfoSampleCycleRestarted = 0x2;

class PlaceHolderSoundManager {
public:
    struct SoundItem {
        SoundItem* mpNext = nullptr;
        u32 mHandle = 0;
        u32 mStartTime = 0;
        u32 mNextStartTime = 0;
    };

    PlaceHolderSoundManager();

    // The chosen sound's number (its placeholder's mpSoundData set), or -1.
    s32 ChooseSound(PlaceHolder& placeholder);
    s32 ChooseSoundRandomPick(PlaceHolder& placeholder);
    s32 ChooseSoundShufflePick(PlaceHolder& placeholder);
    s32 ChooseSoundTopToBottom(PlaceHolder& placeholder);
    void FlagSoundAsPlayed(s32 number, CSoundData* sound, PlaceHolder& placeholder);
    void CheckIfCycleComplete(PlaceHolder& placeholder);
    void CycleReset(PlaceHolder& placeholder);
    // Moves `position` (a table position) on by one when it repeats the event's last.
    void IncSoundIfSameAsLast(CSoundData*& sound, u32& position, PlaceHolderProperties& properties);

    SoundItem* mpCurrent = nullptr;
    u32 mPlayedCount = 0;
    SoundInfo mSoundInfo[kMaxSoundsPerEvent];
    SoundItem mItems[kMaxSoundsPerEvent];
    SoundItem* mItemList = nullptr;
    u32 mState = 0;
    CEventData* mpEventData = nullptr;
    CCategoryContainer* mpCatContainer = nullptr;
    PlaceHolderRandom mRandom;

private:
    // Chooses the sound at table `position`: optionally past the last, then marks it.
    s32 Choose(PlaceHolder& placeholder, u32 position, bool incIfSame, bool flagWithCycle);
    u32 mSounds = 0;
    CSoundData* mpSounds = nullptr;
};

class PlaceHolderSamplePicker {
public:
    // A sample of sound `number` (its marks in the given sound manager's records), or null.
    CSampleData* ChooseSample(s32 number, PlaceHolderProperties& properties, PlaceHolderSoundManager& soundManager);
    // The first unmarked sample whose own weight reaches a draw, else the first unmarked; null when all are.
    CSampleData* ChooseSampleShufflePick(CSampleData* samples, u32 count, SoundInfo& info);
    void FlagSampleAsPlayed(SoundInfo& info, u32 position, u32 count);
    bool CheckCycleComplete(const SoundInfo& info, u32 count) const;
    void CycleReset(SoundInfo& info, u32 count);
    void IncSampleIfSameAsLast(u32& position, u32 count, PlaceHolderProperties& properties);

    PlaceHolderRandom mRandom;
};

class PlaceHolder {
public:
    virtual ~PlaceHolder() = default;
    // Start and stop sounds: the kinds that have them answer; -1 for none.
    virtual s32 ChooseStartOrStopSound(CSoundData*, PlaceHolder*) { return -1; }
    virtual bool IsStartOrStopSound(s8) { return false; }
    // Event and sound marks: in the shared records for this kind (all placeholders of an event share
    // one cycle); the multi and stitched kinds keep their own.
    virtual bool IsEventFlagSet(u32 flag);
    virtual void SetEventFlag(u32 flag);
    virtual bool IsSoundFlagSet(s8 number, CSoundData* sound, u32 flag);
    virtual void SetSoundFlag(s8 number, CSoundData* sound, u32 flag);
    virtual void RemoveSoundFlag(s8 number, CSoundData* sound, u32 flag);

    // The placeholder whose choice state this one uses: its parent's when it has one.
    PlaceHolder& Owner() { return mProperties.mpParent != nullptr ? *mProperties.mpParent : *this; }

    // The priority: the event's priority in the upper 16 bits, the closeness to the nearest listener in
    // the lower (the one's complement of the horizontal distance, held at 0xFFFF units; 0xFFFF for a
    // 2-D sound). Returns the distance (0 for a 2-D sound).
    f32 ChangeDistPriority();

    PlaceHolder* mpHiNext = nullptr;  // the high-priority list
    PlaceHolder* mpPrevious = nullptr;
    PlaceHolder* mpNext = nullptr;
    PlaceHolderProperties mProperties;
    PlaceHolderSamplePicker mSamplePicker;
    PlaceHolderSoundManager mSoundManager;
};

}  // namespace audio::VorskRT
