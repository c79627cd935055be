#pragma once
// The runtime's play request: what a placeholder wants of the module (a voice of a memory bank, a
// stream of a streaming bank or a packet stream), and on later updates the fields that changed. Also
// the callbacks through which the stream and packet players reach the placeholder that owns a sequence.
#include "Engine/SoundManager.h"
#include "platform/types.h"

namespace audio::VorskRT {

namespace Bank {
class CBank;
}
class PlaceHolder;

// What stream and packet players call on the placeholder that owns a sequence. The packet player's
// calls come from the sound driver thread, inside the sound library's critical section.
class ISndCallback {
public:
    virtual ~ISndCallback() = default;
    virtual void StartedCallback(s32 handle) = 0;
    // The next sample of a packet stream: bank and patch, or patch -1 for none.
    virtual void SoundCallback(Bank::CBank*& bank, s32& patch) = 0;
    virtual bool Complete() = 0;
    virtual void CompletedCallback(void* a, void* b, bool c) = 0;
    virtual void OnSoundFinishedPlaying() = 0;
    // The next sample of a stream: its file offset and patch; false for none.
    virtual bool GetNextSampleCallback(s32& offset, s32& number) = 0;
};

struct TbSoundDistance {
    f32 mMinDistance = 0.0f;
    f32 mMaxDistance = 0.0f;
    f32 mScale = 0.0f;
    f32 mMaxDistanceGain = 0.0f;
};

// An environmental reverb description; carried, not used.
struct TbSoundReverbInfo {
    s32 mDirect = 0, mDirectHF = 0, mRoom = 0, mRoomHF = 0;
    f32 mRoomRolloffFactor = 0.0f;
    s32 mObstruction = 0;
    f32 mObstructionLFRatio = 0.0f;
    s32 mOcclusion = 0;
    f32 mOcclusionLFRatio = 0.25f;
    f32 mOcclusionRoomRatio = 0.5f;
    s32 mOutsideVolume = 0;
    f32 mAirAbsorbtion = 1.0f;
};

// mMask bits: which fields are given or changed.
constexpr u32 kInfoPosition = 0x1;
constexpr u32 kInfoVolume = 0x2;
constexpr u32 kInfoNumberAndBank = 0x88;
constexpr u32 kInfoPan = 0x10;
constexpr u32 kInfoPitch = 0x20;
constexpr u32 kInfoLoopCount = 0x40;
constexpr u32 kInfoDistances = 0x200;
constexpr u32 kInfoPriority = 0x400;
constexpr u32 kInfoSequenced = 0x800;
constexpr u32 kInfoIgnored = 0x80000;
constexpr u32 kInfoVelocity = 0x800000;
constexpr u32 kInfoStitched = 0x10000000;
constexpr u32 kInfoReverbLevel = 0x20000000;
// mFlags bits: how it plays.
constexpr u32 kPlay2D = 0x1;
constexpr u32 kPlayDoppler = 0x4;
constexpr u32 kPlayDistances = 0x20;
constexpr u32 kPlayNoDoppler = 0xC0;
constexpr u32 kPlayResume = 0x200;
constexpr u32 kPlayStarted = 0x2000;
constexpr u32 kPlayPause = 0x10000;

constexpr s32 kLoopForever = 9999;

struct TbSoundSampleInfo {
    s32 mNumber = 0;  // the patch in the bank, 1-based
    Bank::CBank* mpBank = nullptr;
    s32 mUserId = 0;
    u32 mFlags = 0;
    void* mKnockOut = nullptr;
    u32 mMask = 0;
    u32 mStateMask = 0;
    s32 mChannelIndex = 0;
    f32 mVolume = 1.0f;  // 0 .. 1 (up to 2 with gain)
    f32 mFrequency = 0.0f;
    s32 mPitch = 0;  // 96 steps an octave
    u32 mPriority = 0;
    TbSoundPosition mPosition;
    TbSoundPosition mVelocity;
    TbSoundDistance mDistance;
    s32 mLoopCount = 0;
    ISndCallback* mCallback = nullptr;
    void* mCompletedCallback = nullptr;
    void* mUserData = nullptr;
    TbSoundReverbInfo mReverb;
    s32 mBufferSize = 0;
    void* mUserBufferPtr = nullptr;
    bool mStereo = false;
    u16 mPan = 0;  // a 2-D sound's azimuth, 0x10000 a turn
    void* mpStartCallback = nullptr;
    TbSoundVolumeControl* mpVolumeControl = nullptr;
    u32 mVolumeMask = 0;
    s8 mReverbLevel = 0;  // -1: from the distance
    s8 mReverbMin = 0;
    s8 mReverbMax = 0;
    TbOffScreenDucking mOffScreenDucking{0, 0, 40, 90, 25, 50, 100};
    PlaceHolder* mpPh = nullptr;
    bool mStreamerBusy = false;
};

}  // namespace audio::VorskRT
