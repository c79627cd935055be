// The behaviour every placeholder kind shares: start-up from a request, the filters, the fades, the
// request records and the updates of a sounding voice.
#include "PlaceHolders/PlaceHolder.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "Engine/MapStreamer.h"
#include "Engine/RuntimeClock.h"
#include "PlaceHolders/PlaceHolderAllocator.h"
#include "PlaceHolders/RuntimeRandom.h"
#include "VorskMain.h"
#include "snd/snd.h"
#include "snd/sndvoice.h"

namespace audio::VorskRT {

namespace {

TbMapStreamer* Streamer() { return gVorskMain.GetMapStreamer(); }
TbTarn* Module() { return gVorskMain.GetTarnModule(); }

// minimum + rand() % (maximum - minimum), or the minimum when they are equal.
template <typename T>
T RandomBetween(T minimum, T maximum) {
    // Also keeps the modulo away from a zero or negative span. The upper bound itself is not
    // drawn: 40 and 50 give 40 to 49.
    if (maximum <= minimum) return minimum;
    const s32 span = static_cast<s32>(maximum) - static_cast<s32>(minimum);
    return static_cast<T>(static_cast<s32>(minimum) + RuntimeRand() % span);
}

}  // namespace

// [SECTION] Start-up

u32 PlaceHolder::Init(CCategoryContainer* container, CEventData* record, const TbAudioEvent& event, PlaceHolder* parent) {
    mProperties.mpParent = parent;
    if (container == nullptr || record == nullptr) return 0;
    mProperties.mpCatContainer = container;
    mProperties.mpEventData = record;
    InitInfo(event);
    InitPlaybackFilters();
    // Has to come before InitSound, which sets kPhPitchChanged, kPhFadingIn and kPhWaitingForBank;
    // clearing later would lose them. The filter flags are kept apart from these, so a too-soon
    // mark from InitPlaybackFilters survives and ProcessPositionAndPriority acts on it.
    mProperties.mFlags = 0;
    if (event.mStreamed) mProperties.SetFlag(kPhStreamed);
    if (!InitSound()) return 0;
    const u32 handle = NextPlaceHolderHandle();
    mProperties.mPhHandle = handle;
    return handle;
}

void PlaceHolder::InitInfo(const TbAudioEvent& event) {
    mProperties.SetPosition(event.GetPosition());
    if (event.GainValid()) mProperties.SetGain(event.GetGain());
    mProperties.mMaxDistanceOverride = event.mMinMaxDist.mMax;
    mProperties.mMinDistanceOverride = event.mMinMaxDist.mMin;
    mProperties.mMaxDistanceGainOverride = event.mMinMaxDist.mMaxDistGain;
}

void PlaceHolder::InitPlaybackFilters() {
    // A child is started on behalf of its parent, so the retrigger test is left to the parent and
    // the record's time is not touched twice.
    if (mProperties.mpParent != nullptr) return;
    CEventData& record = *mProperties.mpEventData;
    const u32 now = RuntimeNow();
    // The unsigned difference stays right when the clock wraps. With a minimum of 200 and a last
    // play at 1000, a request at 1150 is filtered and does not move the stored time, so one at
    // 1200 passes.
    if (now - static_cast<u32>(record.mTimeLastPlayed) < static_cast<u32>(record.mMinRetriggerTime)) {
        mProperties.SetFilterFlag(kFilterTooSoon);
        StopPlaying();
    } else {
        record.mTimeLastPlayed = now;
    }
}

// The order matters: volume and pitch are drawn from the sound data, the length needs the chosen
// sample, and CheckForBankReady adds that length to the clock to get the end time.
bool PlaceHolder::InitSound() {
    PlaceHolderSoundManager& manager = SoundManager();
    const s32 number = manager.ChooseSound(*this);
    if (number < 0) return false;
    InitVolume();
    InitPitch();
    InitFadeIn();
    CSampleData* sample = mSamplePicker.ChooseSample(number, mProperties, manager);
    if (sample == nullptr) return false;
    mProperties.mpSampleData = sample;
    if (!SetLengthms()) return false;
    return CheckForBankReady();
}

void PlaceHolder::InitVolume() {
    const CSoundDataData* data = mProperties.mpSoundData != nullptr ? mProperties.mpSoundData->Data() : nullptr;
    if (data == nullptr) return;
    u8 minimum = data->mMinVolume, maximum = data->mMaxVolume;
    if (maximum < minimum) std::swap(minimum, maximum);
    minimum = std::min<u8>(minimum, 100);
    maximum = std::min<u8>(maximum, 100);
    // A sound whose volume follows a control value starts at its maximum, and SetVolume moves it
    // within the range later. Other sounds get one random value here.
    mProperties.mVolume = (mProperties.mpSoundData->mFlags & kSoundVolumeFollows) ? maximum : RandomBetween(minimum, maximum);
}

void PlaceHolder::InitPitch() {
    const CSoundDataData* data = mProperties.mpSoundData != nullptr ? mProperties.mpSoundData->Data() : nullptr;
    if (data == nullptr) return;
    s8 minimum = data->mMinPitch, maximum = data->mMaxPitch;
    if (maximum < minimum) std::swap(minimum, maximum);
    mProperties.mPitch = (mProperties.mpSoundData->mFlags & kSoundPitchFollows) ? maximum : RandomBetween(minimum, maximum);
    // Without this flag neither FillSampleInfo nor Respatialise would mark the pitch for sending,
    // Doppler updates aside.
    mProperties.SetFlag(kPhPitchChanged);
}

void PlaceHolder::InitFadeIn() {
    const CEventData* record = mProperties.mpEventData;
    if (record == nullptr || record->mLoopFadeinTime == 0u) return;
    const u32 now = RuntimeNow();
    // A start time other than zero is what tells UpdateLoopAutoFade that a fade is running;
    // kPhFadingIn gives its direction. The fade volume starts at 0 and rises to mFadeStartVolume.
    mProperties.mStartFadeTime = now;
    mProperties.mEndFadeTime = now + static_cast<u32>(record->mLoopFadeinTime);
    mProperties.mFadeStartVolume = 100;
    mProperties.mAutoFadeVolume = 0;
    mProperties.SetFlag(kPhFadingIn);
}

// Returns true with a length of 0 while the bank is still loading, so a late bank does not count
// as a failure. It returns false when there is no sample, or when a loaded bank gives index 0.
bool PlaceHolder::SetLengthms() {
    mProperties.mSampleLength = 0;
    CSampleData* sample = mProperties.mpSampleData;
    if (sample == nullptr) return false;
    // A bank that has not loaded yet cannot name its patches: the length comes once it has.
    TbMapStreamer* streamer = Streamer();
    if (streamer == nullptr || !streamer->IsBankLoaded(sample->mBankIndex)) return true;
    const u16 index = sample->GetSampleIndex();
    if (index == 0) return false;
    if (Bank::CBank* bank = streamer->GetBank(sample->mBankIndex)) mProperties.mSampleLength = bank->GetPatchLengthms(index);
    return true;
}

bool PlaceHolder::CheckForBankReady() {
    TbMapStreamer* streamer = Streamer();
    if (streamer == nullptr || !streamer->IsBankLoaded(mProperties.mpSampleData->mBankIndex)) {
        // StartGate looks for this flag on later updates, and fills in the length and end time
        // once the bank has arrived.
        mProperties.SetFlag(kPhWaitingForBank);
        return false;
    }
    mProperties.mSampleEndTime = RuntimeNow() + static_cast<u32>(mProperties.mSampleLength);
    mProperties.RemoveFlag(kPhWaitingForBank);
    return true;
}

void PlaceHolder::Deinit() {
    StopPlaying();
    mProperties.mPhHandle = 0;
}

// [SECTION] Priority and filters

bool PlaceHolder::ProcessPositionAndPriority() {
    const f32 distance = ChangeDistPriority();
    SetOutOfRange(distance > mProperties.GetMaxDistance() && !mProperties.Is2D());
    const CEventData* record = mProperties.mpEventData;
    if (mProperties.mpParent == nullptr && record != nullptr && !mProperties.IsFlagSet(kPhPlaying)) {
        // The limit is tested only before this placeholder plays. Afterwards its own start is part
        // of the count, and with a limit of 1 it would shut itself out. A limit of 0 means no
        // limit.
        SetTooManyPlaying(record->mInstanceLimit != 0 && record->mCurrentlyPlaying >= record->mInstanceLimit);
    }
    const bool playable = !mProperties.IsFlagSet(kPhOutOfRange) && mProperties.mFilterFlags == 0;
    if (!playable) {
        // A start time without kPhFadingIn means a fade-out is running. A continuous sound
        // normally waits here until it is playable again, but one already fading out is ended for
        // good, as is a one-shot.
        const bool fadingOut = mProperties.mStartFadeTime != 0 && !mProperties.IsFlagSet(kPhFadingIn);
        if (!mProperties.IsContinuous() || fadingOut) StopNoFade();
    }
    return playable;
}

void PlaceHolder::SetOutOfRange(bool out) {
    if (out) {
        // A sound whose gain at maximum distance is above 0 can still be heard beyond it, so it is
        // never marked out of range.
        if (!mProperties.IsFlagSet(kPhOutOfRange) && mProperties.GetMaxDistanceGain() == 0.0f) {
            mProperties.SetFlag(kPhOutOfRange);
            // StopPlaying rather than StopNoFade, because kPhStopped would keep a continuous sound
            // from starting again when it comes back into range.
            StopPlaying();
        }
    } else if (mProperties.IsFlagSet(kPhOutOfRange)) {
        // The old end time may have passed while the sound was away. A full length from now keeps
        // FinishedPlaying and the position sum in FillSampleInfo from working on a stale value.
        mProperties.mSampleEndTime = RuntimeNow() + static_cast<u32>(mProperties.mSampleLength);
        mProperties.RemoveFlag(kPhOutOfRange);
    }
}

void PlaceHolder::SetTooManyPlaying(bool tooMany) {
    if (tooMany) {
        if (mProperties.IsFilterFlagSet(kFilterTooManyPlaying)) return;
        mProperties.SetFilterFlag(kFilterTooManyPlaying);
        // A one-shot is dropped for good, while a continuous sound keeps the filter flag and has
        // it lifted below once there is room.
        if (!mProperties.IsContinuous()) StopNoFade();
    } else if (mProperties.IsContinuous()) {
        mProperties.RemoveFilterFlag(kFilterTooManyPlaying);
    }
}

// [SECTION] Playing

void PlaceHolder::ProcessPlaying(u32 now) {
    // The fade runs first because the end of a fade-out stops the voice, which then must not be
    // respatialised. The sounding flag is updated last so that it sees a voice PlaySample has just
    // started.
    UpdateLoopAutoFade(now);
    if (mProperties.IsFlagSet(kPhPlaying) && !ProcessFinishedVoice()) Respatialise();
    PlaySample(now);
    UpdateActuallyPlayingFlag();
}

bool PlaceHolder::StartGate(u32 now) {
    CCategoryContainer* container = mProperties.mpCatContainer;
    TbMapStreamer* streamer = Streamer();
    TbTarn* module = Module();
    if (container == nullptr || streamer == nullptr || module == nullptr) return false;
    if (Bank::CBank* bank = streamer->GetBank(container->mBankIndex)) {
        // Holds a streamed sound back until a stream is free. Nothing is marked as failed, so the
        // next update can try again.
        if (bank->mType == 0 && !module->mStreamPlayer.IsStreamAvailible()) return false;
    }
    if (mProperties.IsFlagSet(kPhWaitingForBank)) {
        if (mProperties.mpSampleData == nullptr || !streamer->IsBankLoaded(mProperties.mpSampleData->mBankIndex)) return false;
        mProperties.RemoveFlag(kPhWaitingForBank);
        // The length was left at 0 while the bank was loading, so it is read now, before the end
        // time is worked out from it.
        SetLengthms();
        mProperties.mSampleEndTime = now + static_cast<u32>(mProperties.mSampleLength);
    }
    return !mProperties.IsFlagSet(kPhPlaying) && !mProperties.IsFlagSet(kPhStopped);
}

void PlaceHolder::UpdateActuallyPlayingFlag() {
    if (!mProperties.IsFlagSet(kPhPlaying)) {
        mProperties.RemoveFlag(kPhSounding);
        return;
    }
    if (mProperties.IsFlagSet(kPhStreamed)) {
        TbTarn* module = Module();
        const s32 time = module != nullptr ? module->mStreamPlayer.GetStreamCurrentTime(mProperties.mVoiceHandle) : -1;
        // A stream counts as sounding once its time reaches 1, since it can be playing in name
        // while no audio has come out. A missing module gives -1 and counts as silent.
        if (time < 1) {
            mProperties.RemoveFlag(kPhSounding);
        } else if (!mProperties.IsFlagSet(kPhSounding)) {
            // Restarts the fade-in at the moment the stream is first heard; otherwise the wait for
            // its data would use up part of the fade.
            InitFadeIn();
            mProperties.SetFlag(kPhSounding);
        }
        return;
    }
    mProperties.SetFlag(kPhSounding);
}

void PlaceHolder::UpdateLoopAutoFade(u32 now) {
    PlaceHolderProperties& p = mProperties;
    if (!p.IsFlagSet(kPhSounding) || p.mStartFadeTime == 0) return;
    const u32 span = p.mEndFadeTime - p.mStartFadeTime;
    // The time is held at the end of the fade, and a zero span counts as finished instead of
    // dividing by zero. For a fade-out from 1000 to 1400, a time of 1100 gives t = 0.25 and a
    // volume of 75.
    const f32 t = span == 0 ? 1.0f : static_cast<f32>(std::min(p.mEndFadeTime, now) - p.mStartFadeTime) / static_cast<f32>(span);
    const bool fadingIn = p.IsFlagSet(kPhFadingIn);
    const f32 factor = fadingIn ? t : 1.0f - t;
    p.mAutoFadeVolume = static_cast<u8>(static_cast<s32>(factor * static_cast<f32>(p.mFadeStartVolume)));
    if (fadingIn && factor >= 1.0f) {
        p.mAutoFadeVolume = p.mFadeStartVolume;
        p.mStartFadeTime = p.mEndFadeTime = 0;
        p.RemoveFlag(kPhFadingIn);
    } else if (!fadingIn && factor <= 0.001f) {
        p.mAutoFadeVolume = 0;
        p.mStartFadeTime = p.mEndFadeTime = 0;
        // Reaching silence is what completes a Stop that had a fade-out; until then the voice goes
        // on playing.
        StopNoFade();
    }
}

bool PlaceHolder::VoiceStillSounding() const {
    const s32 handle = mProperties.mVoiceHandle;
    if (handle < 0) return false;
    if (mProperties.IsFlagSet(kPhStreamed)) {
        TbTarn* module = Module();
        return module != nullptr && module->mStreamPlayer.IsStreamPlaying(handle);
    }
    // A packet stream counts as sounding for as long as it has a handle, so the checks built on
    // this method do not end it.
    if (mProperties.IsFlagSet(kPhPacketStreamed)) return true;
    SNDSYS_entercritical();
    const bool sounding = SNDover(handle) == 0;
    SNDSYS_leavecritical();
    return sounding;
}

bool PlaceHolder::ProcessFinishedVoice() {
    if (VoiceStillSounding()) return false;
    // A continuous stream that ran out is not marked as stopped, so StartGate can let it start
    // again. Anything else is finished here.
    if (!(mProperties.IsContinuous() && mProperties.IsFlagSet(kPhStreamed))) StopNoFade();
    SetPlayingFlag(false);
    return true;
}

bool PlaceHolder::FinishedPlaying(u32 now) {
    if (mProperties.IsContinuous() || mProperties.IsFlagSet(kPhWaitingForBank)) return false;
    const u32 end = mProperties.mSampleEndTime;
    // A sound that is heard is due right after its end time. One that is not yet heard gets 10000
    // milliseconds more, which leaves room for a slow start.
    const bool due = (mProperties.IsFlagSet(kPhSounding) && now > end) || now > end + 10000u;
    if (!due) return false;
    if (mProperties.mVoiceHandle < 0) return true;
    // The end time is an estimate, so a voice that is still sounding is left to run on. Note that
    // this query also stops the placeholder when the voice has ended.
    if (!VoiceStillSounding()) {
        StopNoFade();
        return true;
    }
    return false;
}

// Keeps the record's mCurrentlyPlaying in step with kPhPlaying. The count moves only when the flag
// changes, so repeated calls are harmless, and children are left out because their parent is
// counted. Clearing also stops the channel and resets the handle to -1, even when the flag was not
// set.
void PlaceHolder::SetPlayingFlag(bool playing) {
    CEventData* record = mProperties.mpEventData;
    const bool counted = mProperties.mpParent == nullptr && record != nullptr;
    if (playing) {
        if (mProperties.IsFlagSet(kPhPlaying)) return;
        mProperties.SetFlag(kPhPlaying);
        if (counted && record->mCurrentlyPlaying < 128) ++record->mCurrentlyPlaying;
        return;
    }
    if (mProperties.mVoiceHandle >= 0) {
        if (TbTarn* module = Module()) module->StopChannel(static_cast<u32>(mProperties.mVoiceHandle), mProperties.mFlags);
    }
    if (mProperties.IsFlagSet(kPhPlaying)) {
        mProperties.RemoveFlag(kPhPlaying);
        if (counted && record->mCurrentlyPlaying > 0) --record->mCurrentlyPlaying;
    }
    mProperties.mVoiceHandle = -1;
}

// [SECTION] Stopping and pausing

bool PlaceHolder::StartFadeOut() {
    const CEventData* record = mProperties.mpEventData;
    if (record == nullptr || record->mLoopFadeoutTime == 0u) return false;
    const u32 now = RuntimeNow();
    mProperties.mStartFadeTime = now;
    mProperties.mEndFadeTime = now + static_cast<u32>(record->mLoopFadeoutTime);
    mProperties.mFadeStartVolume = 100;
    return true;
}

bool PlaceHolder::Stop() {
    // UpdateLoopAutoFade takes its direction from this flag, so leaving it set would turn the
    // fade-out into a rise.
    mProperties.RemoveFlag(kPhFadingIn);
    if (!StartFadeOut()) StopNoFade();
    return true;
}

void PlaceHolder::StopPlaying() {
    SetPlayingFlag(false);
    mProperties.RemoveFlag(kPhPauseToggle | kPhPaused);
}

// Ends the placeholder for good: StartGate refuses one with kPhStopped, while StopPlaying alone
// leaves it able to start again.
void PlaceHolder::StopNoFade() {
    StopPlaying();
    mProperties.SetFlag(kPhStopped);
}

// Pause and UnPause only leave a request in kPhPauseToggle; Respatialise sends it and flips
// kPhPaused. An UnPause that comes before the pause was sent just withdraws the request.
void PlaceHolder::Pause() {
    if (!mProperties.IsFlagSet(kPhPaused)) mProperties.SetFlag(kPhPauseToggle);
}

void PlaceHolder::UnPause() {
    if (mProperties.IsFlagSet(kPhPaused)) {
        mProperties.SetFlag(kPhPauseToggle);
    } else {
        mProperties.RemoveFlag(kPhPauseToggle);
    }
}

// [SECTION] Steering

void PlaceHolder::SetVolume(u32 volume) {
    if (volume > 100) return;
    const CSoundData* sound = mProperties.mpSoundData;
    const CSoundDataData* data = sound != nullptr ? sound->Data() : nullptr;
    if (data == nullptr || !(sound->mFlags & kSoundVolumeFollows)) return;
    u32 minimum = data->mMinVolume, maximum = data->mMaxVolume;
    if (maximum < minimum) std::swap(minimum, maximum);
    minimum = std::min<u32>(minimum, 100);
    maximum = std::min<u32>(maximum, 100);
    // Places a percentage within the sound's own range: with limits 20 and 60, a value of 25 gives
    // 20 + 40 * 25 / 100 = 30.
    mProperties.mVolume = static_cast<u8>(minimum + (maximum - minimum) * volume / 100);
}

void PlaceHolder::SetPitch(u32 value) {
    if (value > 100) return;
    const CSoundData* sound = mProperties.mpSoundData;
    const CSoundDataData* data = sound != nullptr ? sound->Data() : nullptr;
    if (data == nullptr || !(sound->mFlags & kSoundPitchFollows)) return;
    s32 minimum = data->mMinPitch, maximum = data->mMaxPitch;
    if (maximum < minimum) std::swap(minimum, maximum);
    // The sum is signed because the limits can be negative: from -12 to 12, a value of 75 gives
    // -12 + 24 * 75 / 100 = 6.
    mProperties.mPitch = static_cast<s16>(minimum + (maximum - minimum) * static_cast<s32>(value) / 100);
    mProperties.SetFlag(kPhPitchChanged);
}

// [SECTION] Requests

f32 PlaceHolder::CalcRandomPan() {
    const CSoundDataData* data = mProperties.mpSoundData != nullptr ? mProperties.mpSoundData->Data() : nullptr;
    if (data == nullptr) return 0.0f;
    const s32 low = std::min<s32>(data->mMinPan, data->mMaxPan);
    const s32 difference = std::abs(static_cast<s32>(data->mMaxPan) - static_cast<s32>(data->mMinPan));
    const s32 pan = difference == 0 ? low : low + RuntimeRand() % difference;
    return static_cast<f32>(pan) / 100.0f;
}

s8 PlaceHolder::CalcRandomReverb() {
    CEventData* record = mProperties.mpEventData;
    if (record == nullptr) return -1;
    // Swaps the limits in the event record itself, and does so before the 2-D test because
    // FillSampleInfo reads them from there for 3-D sounds. The -1 returned for those asks
    // Get3DParameters for a level by distance.
    if (record->mMaxReverb < record->mMinReverb) std::swap(record->mMinReverb, record->mMaxReverb);
    if (!mProperties.Is2D()) return -1;
    return static_cast<s8>(RandomBetween<s32>(record->mMinReverb, record->mMaxReverb));
}

bool PlaceHolder::FillBasicSampleInfo(TbSoundSampleInfo& info) {
    CSampleData* sample = mProperties.mpSampleData;
    TbMapStreamer* streamer = Streamer();
    if (sample == nullptr || streamer == nullptr) return false;
    Bank::CBank* bank = streamer->GetBank(sample->mBankIndex);
    if (bank == nullptr) return false;
    const u16 index = sample->GetSampleIndex();
    if (index == 0) return false;
    info.mNumber = index;
    info.mMask |= kInfoNumberAndBank;
    info.mpBank = bank;
    info.mReverbLevel = mProperties.mReverbLevel;
    SetLengthms();
    info.mpPh = this;
    info.mFlags |= (mProperties.IsDopplerOn() && !mProperties.Is2D()) ? kPlayDoppler : kPlayNoDoppler;
    return true;
}

namespace {
TbOffScreenDucking Ducking(const CEventData& record) {
    TbOffScreenDucking ducking = gpSoundManager != nullptr ? gpSoundManager->mOffScreenDucking : TbOffScreenDucking{};
    // The angles are shared by all events through the sound manager, and only the ducked volume
    // comes from the event.
    ducking.mDuckVolume = record.mOffScreenDuckingVol;
    return ducking;
}
void Distances(const PlaceHolderProperties& p, TbSoundSampleInfo& info) {
    p.GetDistanceParams(info.mDistance.mMinDistance, info.mDistance.mMaxDistance, info.mDistance.mScale,
                        info.mDistance.mMaxDistanceGain);
    // Without this bit Get3DParameters would fall back to its own default distances.
    info.mMask |= kInfoDistances;
    info.mFlags |= kPlayDistances;
}
// Maps a pan of 0 to 1 onto half a turn: 0.5 gives 0, 1 gives 16384, and 0 gives -16384, which
// wraps to 49152 as a u16.
u16 PanAzimuth(f32 pan) { return static_cast<u16>(static_cast<s32>(pan * 32768.0f - 16384.0f)); }
}  // namespace

bool PlaceHolder::FillSampleInfo(u32 now, TbSoundSampleInfo& info) {
    PlaceHolderProperties& p = mProperties;
    if (p.mpEventData == nullptr || p.mpSampleData == nullptr || p.mpSoundData == nullptr) return false;
    if (!FillBasicSampleInfo(info)) return false;
    const CEventData& record = *p.mpEventData;
    const bool twoD = p.Is2D();
    if (twoD) {
        // Drawn once per start and stored, so that Respatialise can send the same pan again
        // instead of making the sound jump.
        p.mPan = CalcRandomPan();
        info.mPan = PanAzimuth(p.mPan);
        info.mMask |= kInfoPan;
    }
    info.mVolume = p.CalcChannelVolume();
    info.mMask |= kInfoVolume;
    if (p.IsFlagSet(kPhPitchChanged)) {
        info.mPitch = p.mPitch;
        info.mMask |= kInfoPitch;
    }
    if (p.IsReverbOn()) {
        p.mReverbLevel = CalcRandomReverb();
        info.mReverbLevel = p.mReverbLevel;
        info.mMask |= kInfoReverbLevel;
        if (!twoD) {
            s32 minimum = static_cast<s8>(record.mMinReverb);
            s32 maximum = static_cast<s8>(record.mMaxReverb);
            maximum = std::max(maximum, minimum);
            minimum = std::max(minimum, 0);
            info.mReverbMin = static_cast<s8>(minimum);
            info.mReverbMax = static_cast<s8>(maximum);
        }
    }
    info.mPriority = p.mDistPriority;
    info.mMask |= kInfoPriority;
    // An unknown length is taken as five seconds, which also keeps the modulo below from dividing
    // by zero.
    if (p.mSampleLength == 0) p.mSampleLength = 5000;
    if (FinishedPlaying(now)) return false;
    if (twoD) {
        info.mFlags |= kPlay2D;
    } else {
        const s32 length = p.mSampleLength;
        // Works out how far into the sound it would be by now. With a length of 4000 and an end
        // time of 10000, a time of 9500 gives 3500, which is inside the last second. Times past
        // the end wrap round, so 10500 gives 500.
        const s32 position = std::max<s32>(static_cast<s32>(now + static_cast<u32>(length) - p.mSampleEndTime), 0) % length;
        // A one-shot that comes back in its last second is not worth starting again.
        if (!p.IsContinuous() && length > 1000 && position > 1000 && position > length - 1000) return false;
        info.mOffScreenDucking = Ducking(record);
        Distances(p, info);
    }
    info.mPosition = p.mPosition;
    info.mVelocity = p.mVelocity;
    info.mMask |= kInfoPosition | kInfoVelocity;
    if (p.IsContinuous()) {
        info.mLoopCount = kLoopForever;
        info.mMask |= kInfoLoopCount;
    }
    return true;
}

void PlaceHolder::Respatialise() {
    PlaceHolderProperties& own = mProperties;
    if (own.mVoiceHandle < 0 || !own.IsFlagSet(kPhPlaying) || own.mpEventData == nullptr) return;
    // A child follows its parent's position, distances, pitch, reverb, Doppler and pause.
    PlaceHolderProperties& from = own.mpParent != nullptr ? own.mpParent->mProperties : own;
    TbSoundSampleInfo info;
    info.mpPh = this;
    // The volume is the child's own, unlike the values taken from the parent below.
    info.mVolume = own.CalcChannelVolume();
    info.mMask |= kInfoVolume;
    if (own.Is2D()) {
        info.mFlags |= kPlay2D;
        info.mPan = PanAzimuth(own.mPan);
        info.mMask |= kInfoPan;
    } else {
        Distances(from, info);
        info.mPosition = from.mPosition;
        info.mMask |= kInfoPosition;
        info.mOffScreenDucking = Ducking(*own.mpEventData);
    }
    // A paused voice sits at a pitch multiplier of 0, and sending a pitch or Doppler change would
    // set it running again.
    if (!from.IsFlagSet(kPhPaused)) {
        if (from.IsFlagSet(kPhPitchChanged)) {
            info.mPitch = from.mPitch;
            info.mMask |= kInfoPitch;
        }
        if (from.IsFlagSet(kPhReverbChanged)) {
            info.mReverbLevel = from.mReverbLevel;
            info.mMask |= kInfoReverbLevel;
        }
        if (from.IsDopplerOn() && !from.Is2D()) {
            info.mVelocity = from.mVelocity;
            // Doppler multiplies the pitch sent in the same update, so the pitch has to go along.
            // Without it SetChannelInfo would start from a ratio of 1 and lose the sound's own
            // pitch.
            info.mPitch = from.mPitch;
            info.mMask |= kInfoVelocity | kInfoPitch;
            info.mFlags |= kPlayDoppler;
        }
    }
    if (own.IsFlagSet(kPhPauseToggle)) {
        // The request is cleared as it is used, so the pause or resume goes out once and the next
        // update does not flip it back.
        own.RemoveFlag(kPhPauseToggle);
        if (own.IsFlagSet(kPhPaused)) {
            info.mFlags |= kPlayResume;
            own.RemoveFlag(kPhPaused);
        } else {
            info.mFlags |= kPlayPause;
            own.SetFlag(kPhPaused);
        }
    }
    TbTarn* module = Module();
    // The stream has already been stopped in SetChannelInfo when -2 comes back; this releases the
    // count and the handle and prevents a restart. Other failures leave the voice for the next
    // update.
    if (module != nullptr && module->SetChannelInfo(own.mVoiceHandle, nullptr, info) == -2) StopNoFade();
}

}  // namespace audio::VorskRT
