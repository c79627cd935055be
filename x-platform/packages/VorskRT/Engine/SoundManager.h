#pragma once
// The sound manager: volumes and their switches, off-screen ducking and listener settings, and the
// commands through which the runtime reaches its module. Main thread only.
#include "platform/types.h"

namespace audio::VorskRT {

class TbTarn;

struct TbSoundPosition {
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;
};

namespace TbSpeaker {
// Asks the speaker provider for its number; no provider is installed by the game's audio code.
class ISpeakerProvider {
public:
    virtual ~ISpeakerProvider() = default;
    virtual s32 Stereo() = 0;
    virtual s32 Headphones() = 0;
    virtual s32 Mono() = 0;
    virtual s32 DTS() = 0;
};
class Config {
public:
    virtual ~Config() = default;
    static ISpeakerProvider* mpSpeaker;
};
class Stereo : public Config {
public:
    explicit operator int() const { return mpSpeaker != nullptr ? mpSpeaker->Stereo() : 0; }
};
class Headphones : public Config {
public:
    explicit operator int() const { return mpSpeaker != nullptr ? mpSpeaker->Headphones() : 0; }
};
class Mono : public Config {
public:
    explicit operator int() const { return mpSpeaker != nullptr ? mpSpeaker->Mono() : 0; }
};
class DTS : public Config {
public:
    explicit operator int() const { return mpSpeaker != nullptr ? mpSpeaker->DTS() : 0; }
};
}  // namespace TbSpeaker

// Mask bits of the system-information record.
constexpr u32 kInfoSpeakerConfig = 32;
constexpr u32 kInfoChannelsToUse = 0x40;
constexpr u32 kInfoMaxBuffers = 0x80;
constexpr u32 kInfoSamplesPlaying = 0x200;
constexpr u32 kInfoListenerPosition = 0x10000;
constexpr u32 kInfoListenerDirection = 0x20000;
constexpr u32 kInfoListenerVelocity = 0x40000;

struct TbSoundSystemInfo {
    TbSoundSystemInfo() = default;
    explicit TbSoundSystemInfo(const TbSpeaker::Config& config) : mMask(kInfoSpeakerConfig), mpSpeakerConfig(&config) {}

    u32 mFlags = 0;
    u32 mStateMask = 0;  // what is asked for
    u32 mMaxBuffers = 0;
    u32 mMask = 0;  // what is given or answered
    u32 mBuffersToUse = 1;
    u32 mNumberOfBanks = 32;
    void* mHwnd = nullptr;
    s32 mCacheSize = 0x80000;
    s32 mMaxSampleRamSize = 0x2000000;
    void* mpGuid = nullptr;
    void* mClassId = nullptr;
    const TbSoundPosition* mpListenerPos = nullptr;
    const TbSoundPosition* mpListenerDirFront = nullptr;
    const TbSoundPosition* mpListenerDirTop = nullptr;
    const TbSoundPosition* mpListenerVelocity = nullptr;
    const TbSpeaker::Config* mpSpeakerConfig = nullptr;
    u32 mNumberOfListeners = 0;
    u32 mHalfRate = 0;
    u32 mSamplesPlaying = 0;
    void* mpHardwareDevice = nullptr;
};

struct TbOffScreenDucking {
    s32 mMinDist = 0;
    s32 mMaxDist = 0;
    s32 mMinPan = 40;
    s32 mMaxPan = 90;
    s32 mMinPitch = 25;
    s32 mMaxPitch = 50;
    s32 mDuckVolume = 100;
};

struct TbSoundVolumeControl {
    f32* mpVolume = nullptr;
    u32 mNumberOfControls = 0;
};

struct TbSoundSampleInfo;

// Volume channels, in order.
enum EVolumeChannel : u32 { eVolumeMaster = 0, eVolumeMusic = 1, eVolumeSpeech = 2, eVolumeEffects = 3 };

using TbPathCallback = bool (*)(...);

class TbSoundManager {
public:
    TbSoundManager() = default;
    TbSoundManager(const TbSoundManager&) = delete;
    TbSoundManager& operator=(const TbSoundManager&) = delete;
    virtual ~TbSoundManager();
    virtual s32 NewSample(void*, TbSoundSampleInfo&) { return 0; }
    virtual s32 NewControl(void*, TbSoundSampleInfo&) { return 0; }
    virtual f32 GetRolloffFactorToMinMaxDistance(f32 minDistance, f32 maxDistance);

    // Stops the module's channels, closes it and forgets it; asserts when the guard is not held.
    void Close();

    u32 mFlags = 8;
    f32 mDistanceMultiplier = 1.0f;
    TbPathCallback mpPathCallback = nullptr;
    f32 mRolloff = 64.0f;
    TbSoundPosition* mpListenerPosition = nullptr;
    TbSoundPosition* mpListenerVelocity = nullptr;
    u32 mUsedListeners = 1;
    TbTarn* mpSystemModule = nullptr;
    bool mDropDroppable = false;
    u8 mVolumeToggles[4] = {1, 1, 1, 1};
    f32 mVolumes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    TbSoundVolumeControl mVolumeControl{mVolumes, 4};
    TbOffScreenDucking mOffScreenDucking;
};

// The runtime's sound manager (set when the runtime starts).
extern TbSoundManager* gpSoundManager;

// Commands that act on the sound manager and, through it, on the module.
namespace SystemCommand {
class Command {
public:
    virtual ~Command() = default;
    virtual bool Execute(TbSoundManager& manager) const = 0;
};
#define VORSK_SM_COMMAND(Name)                                  \
    class Name : public Command {                               \
    public:                                                     \
        bool Execute(TbSoundManager& manager) const override;   \
    }
VORSK_SM_COMMAND(Pause);
VORSK_SM_COMMAND(Restart);
VORSK_SM_COMMAND(StopLoop);
VORSK_SM_COMMAND(StopAllVolumeControl);
VORSK_SM_COMMAND(UpdateAllVolumes);
VORSK_SM_COMMAND(PauseAll);
VORSK_SM_COMMAND(RestartAll);
VORSK_SM_COMMAND(StopAll);
VORSK_SM_COMMAND(Process);
#undef VORSK_SM_COMMAND
class SetSystemInfo : public Command {
public:
    explicit SetSystemInfo(const TbSoundSystemInfo& info) : mInfo(info) {}
    bool Execute(TbSoundManager& manager) const override;
    const TbSoundSystemInfo& mInfo;
};
}  // namespace SystemCommand

}  // namespace audio::VorskRT
