#pragma once
// Category data as stored (big-endian) and used in place after one fix-up pass: every offset field
// then holds the console address of what it named (0 stays 0), and the run-time fields are read and
// written through the same byte-order fields, so every record keeps its stored size and layout.
#include <cstddef>

#include "Common/Endian.h"
#include "platform/console_memory.h"
#include "platform/types.h"

namespace audio::VorskRT {

using Zeph::Endian::BigU16;
using Zeph::Endian::BigU32;
using Zeph::Endian::Big;

// The object a fixed-up address field names; null for 0.
template <typename T>
T* FixedUp(const BigU32& field) {
    const u32 address = field.Get();
    return address == 0 ? nullptr : static_cast<T*>(Platform::FromConsoleAddress(address));
}
template <typename T>
void SetFixedUp(BigU32& field, T* object) {
    field = object == nullptr ? 0u : Platform::ToConsoleAddress(object);
}

constexpr u16 kCategoryFileType = 0x0666;
constexpr u8 kCategoryVersion = 14;
constexpr u16 kSampleUnresolved = 0;
constexpr u16 kSampleNotFound = 0xFFFF;

// The header in front of the category record (not the bank class of the same name).
struct CBankData {
    BigU16 mFileType;
    u8 mVersion;
    u8 mFlags;
    BigU32 mName;
};
static_assert(sizeof(CBankData) == 8);

struct CSoundDataData {
    BigU32 mWeight;
    BigU16 mMinTime;
    BigU16 mMaxTime;
    u8 mMinVolume;
    u8 mMaxVolume;
    u8 mMinPan;
    u8 mMaxPan;
    Big<s8> mMinPitch;
    Big<s8> mMaxPitch;
    BigU16 mPad;
};
static_assert(sizeof(CSoundDataData) == 16);

struct CSampleData {
    BigU32 mWeight;
    BigU32 mFlags;
    BigU16 mSampleIndex;  // 0 not yet resolved, 0xFFFF resolution failed
    BigU16 mBankIndex;    // the bank slot of the category's bank, written at registration
    BigU32 mNameHash;

    // The sample's runtime patch in its bank, resolved once and cached; 0 when it cannot be resolved.
    u16 GetSampleIndex();
};
static_assert(sizeof(CSampleData) == 16 && offsetof(CSampleData, mSampleIndex) == 8);

struct CSoundData {
    BigU32 mpSamples;
    BigU16 mFlags;
    BigU16 mNumberOfSamples;
    BigU32 mpData;

    CSampleData* Samples() const { return FixedUp<CSampleData>(mpSamples); }
    CSoundDataData* Data() const { return FixedUp<CSoundDataData>(mpData); }
};
static_assert(sizeof(CSoundData) == 12);

struct CEventData {
    BigU32 mEventID;
    BigU32 mNumberOfSounds;
    BigU32 mPriority;
    BigU32 mpSounds;
    BigU16 mFlags;
    u8 mCurrentlyPlaying;
    u8 mInstanceLimit;
    BigU32 mLastSoundPlayedIdx;
    BigU32 mTimeLastPlayed;
    BigU32 mMinRetriggerTime;
    BigU32 mLoopFadeinTime;
    BigU32 mLoopFadeoutTime;
    u8 mMinDistance;
    u8 mMaxDistance;
    u8 mMaxDistanceGain;
    u8 mOffScreenDuckingVol;
    u8 mMinReverb;
    u8 mMaxReverb;
    u8 mVolume;
    u8 mPad;

    CSoundData* Sounds() const { return FixedUp<CSoundData>(mpSounds); }
};
static_assert(sizeof(CEventData) == 48 && offsetof(CEventData, mMinDistance) == 40 &&
              offsetof(CEventData, mCurrentlyPlaying) == 18 && offsetof(CEventData, mMinReverb) == 44);

struct CCategoryData {
    BigU32 mNumberOfEvents;
    BigU32 mpEvents;
    BigU32 mClass;
    BigU32 mVolume;

    CEventData* Events() const { return FixedUp<CEventData>(mpEvents); }
};
static_assert(sizeof(CCategoryData) == 16);

// Header and category record, as they lie at the start of the data.
struct CCategoryFile {
    CBankData mHeader;
    CCategoryData mCategory;
};
static_assert(sizeof(CCategoryFile) == 24 && offsetof(CCategoryFile, mCategory) == 8);

}  // namespace audio::VorskRT
