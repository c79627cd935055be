#pragma once
// A placeholder: one instance of a category event. This file holds its properties and the choice of
// its sound and sample; a placeholder chooses one sound of its event with its sound manager and then
// one sample of that sound with its sample picker. Sounds are numbered from the table's end: the first
// sound in table order is number n - 1, the last number 0. Start and stop sounds (of the multi and
// stitched kinds) are never chosen by the rules. Main thread, or the driver thread inside the sound
// library's critical section for a stitched placeholder's callbacks.
#include "Engine/Info/CategoryData.h"
#include "Engine/SoundManager.h"
#include "Modules/Tarn/SampleInfo.h"
#include "platform/types.h"

namespace audio::VorskRT {

class CCategoryContainer;
class PlaceHolder;
class TbAudioEvent;

// Property flags.
constexpr u32 kPhCycleRestarted = 0x1;
constexpr u32 kPhStartStopLocated = 0x2;
constexpr u32 kPhPlaying = 0x4;
constexpr u32 kPhStopped = 0x8;
constexpr u32 kPhReplaced = 0x20;
constexpr u32 kPhPauseToggle = 0x40;
constexpr u32 kPhOutOfRange = 0x80;
constexpr u32 kPhPitchChanged = 0x100;
constexpr u32 kPhSequenceExhausted = 0x200;
constexpr u32 kPhWaitingForBank = 0x800;
constexpr u32 kPhPaused = 0x1000;
constexpr u32 kPhReverbChanged = 0x2000;
constexpr u32 kPhLastSound = 0x4000;
constexpr u32 kPhFadingIn = 0x8000;
constexpr u32 kPhSounding = 0x10000;
constexpr u32 kPhStreamed = 0x20000;
constexpr u32 kPhPacketStreamed = 0x40000;
// Filter flags.
constexpr u8 kFilterTooManyPlaying = 0x1;
constexpr u8 kFilterTooSoon = 0x2;

// Event flags (the event record's) and sound flags (the sound record's).
constexpr u32 kEventCycleRestarted = 0x1;
constexpr u32 kEventMulti = 0x8;
constexpr u32 kEventStitched = 0x10;
constexpr u32 kEventShuffle = 0x40;
constexpr u32 kEventTopToBottom = 0x80;
constexpr u32 kSoundPlayed = 0x1;
constexpr u32 kSoundStart = 0x10;
constexpr u32 kSoundStop = 0x20;
constexpr u32 kSoundVolumeFollows = 0x40;
constexpr u32 kSoundPitchFollows = 0x80;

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

class PlaceHolder : public ISndCallback {
public:
    ~PlaceHolder() override = default;
    // The handle, or 0 (a placeholder waiting for its bank answers 0 too and plays once it loads).
    virtual u32 Init(CCategoryContainer* container, CEventData* record, const TbAudioEvent& event, PlaceHolder* parent);
    virtual void Deinit();
    // Distance priority and filters; true when the placeholder may play this update.
    virtual bool ProcessPositionAndPriority();
    virtual void SetVolume(u32 volume);
    virtual bool PlaySample(u32) { return false; }
    virtual bool FinishedPlaying(u32 now);
    virtual bool Stop();
    virtual void StopPlaying();
    virtual void StopNoFade();
    virtual void Pause();
    virtual void UnPause();
    void StartedCallback(s32) override {}
    void SoundCallback(Bank::CBank*&, s32&) override {}
    void OnSoundFinishedPlaying() override {}
    void CompletedCallback(void*, void*, bool) override {}
    bool Complete() override { return false; }
    bool GetNextSampleCallback(s32&, s32&) override { return false; }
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
    // Patch, bank and the basic flags of a request; false without a playable sample.
    virtual bool FillBasicSampleInfo(TbSoundSampleInfo& info);
    // Chooses sound and sample, volume, pitch and fade-in; false when nothing can be played (yet).
    virtual bool InitSound();
    virtual void InitFadeIn();
    // True once the voice has ended (the placeholder is then stopped).
    virtual bool ProcessFinishedVoice();

    // The placeholder whose choice state this one uses: its parent's when it has one.
    PlaceHolder& Owner() { return mProperties.mpParent != nullptr ? *mProperties.mpParent : *this; }
    PlaceHolderSoundManager& SoundManager() { return Owner().mSoundManager; }

    // The priority: the event's priority in the upper 16 bits, the closeness to the nearest listener in
    // the lower (the one's complement of the horizontal distance, held at 0xFFFF units; 0xFFFF for a
    // 2-D sound). Returns the distance (0 for a 2-D sound).
    f32 ChangeDistPriority();
    // 0 .. 100 along the sound's pitch range (only for a sound whose pitch follows the game).
    void SetPitch(u32 value);
    void ProcessPlaying(u32 now);
    // A full request for the current state; false when it must not (or cannot) be started.
    bool FillSampleInfo(u32 now, TbSoundSampleInfo& info);
    void Respatialise();
    void SetPlayingFlag(bool playing);
    void SetOutOfRange(bool out);
    void SetTooManyPlaying(bool tooMany);
    bool VoiceStillSounding() const;
    f32 CalcRandomPan();
    s8 CalcRandomReverb();
    bool CheckForBankReady();
    bool SetLengthms();

    PlaceHolder* mpHiNext = nullptr;  // the high-priority list
    PlaceHolder* mpPrevious = nullptr;
    PlaceHolder* mpNext = nullptr;
    PlaceHolderProperties mProperties;
    PlaceHolderSamplePicker mSamplePicker;
    PlaceHolderSoundManager mSoundManager;

protected:
    void InitInfo(const TbAudioEvent& event);
    void InitPlaybackFilters();
    void InitVolume();
    void InitPitch();
    void UpdateLoopAutoFade(u32 now);
    void UpdateActuallyPlayingFlag();
    // The start gate of every kind: false when the placeholder must not start this update.
    bool StartGate(u32 now);
    // Starts a fade-out of the event's fade-out time; false when the event has none.
    bool StartFadeOut();
};

// The kinds: one voice or stream; children one per sound; a gapless sequence through one player.
class PlaceHolderSingle : public PlaceHolder {
public:
    bool PlaySample(u32 now) override;
};

class PlaceHolderMulti : public PlaceHolder {
public:
    u32 Init(CCategoryContainer* container, CEventData* record, const TbAudioEvent& event, PlaceHolder* parent) override;
    bool InitSound() override { return true; }
    bool ProcessPositionAndPriority() override;
    void SetVolume(u32 volume) override;
    bool PlaySample(u32 now) override;
    bool FinishedPlaying(u32) override { return false; }
    bool Stop() override;
    void StopPlaying() override;
    bool ProcessFinishedVoice() override { return true; }
    s32 ChooseStartOrStopSound(CSoundData* sounds, PlaceHolder* requester) override;
    bool IsStartOrStopSound(s8 number) override;
    bool IsEventFlagSet(u32 flag) override;
    void SetEventFlag(u32 flag) override;
    bool IsSoundFlagSet(s8 number, CSoundData* sound, u32 flag) override;
    void SetSoundFlag(s8 number, CSoundData* sound, u32 flag) override;
    void RemoveSoundFlag(s8 number, CSoundData* sound, u32 flag) override;

    bool PlaySound(u32 now);
    bool CreatePlaceHolder(PlaceHolderSoundManager::SoundItem& item);
    u32 LivingChildren();
};

class PlaceHolderStitched : public PlaceHolder {
public:
    u32 Init(CCategoryContainer* container, CEventData* record, const TbAudioEvent& event, PlaceHolder* parent) override;
    void InitFadeIn() override;
    bool PlaySample(u32 now) override;
    bool FinishedPlaying(u32) override { return false; }
    bool ProcessFinishedVoice() override { return false; }
    s32 ChooseStartOrStopSound(CSoundData* sounds, PlaceHolder* requester) override;
    bool IsStartOrStopSound(s8 number) override;
    bool IsEventFlagSet(u32 flag) override;
    void SetEventFlag(u32 flag) override;
    bool IsSoundFlagSet(s8 number, CSoundData* sound, u32 flag) override;
    void SetSoundFlag(s8 number, CSoundData* sound, u32 flag) override;
    void RemoveSoundFlag(s8 number, CSoundData* sound, u32 flag) override;
    bool FillBasicSampleInfo(TbSoundSampleInfo& info) override;
    void StartedCallback(s32 handle) override;
    void SoundCallback(Bank::CBank*& bank, s32& patch) override;
    void OnSoundFinishedPlaying() override;
    bool GetNextSampleCallback(s32& offset, s32& number) override;
};

static_assert(sizeof(PlaceHolderSingle) == sizeof(PlaceHolder) && sizeof(PlaceHolderMulti) == sizeof(PlaceHolder) &&
              sizeof(PlaceHolderStitched) == sizeof(PlaceHolder));

}  // namespace audio::VorskRT
