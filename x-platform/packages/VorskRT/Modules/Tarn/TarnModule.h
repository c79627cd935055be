#pragma once
// The runtime's module over the sound library: its view of the sound system, the bank-load list served
// in disc order, the stream and packet-stream players, reverb processors, listeners and channel stops.
// Main thread only; library calls are made inside the library's critical section.
#include "DDLayer/SharedBuffer.h"
#include "Engine/Bank/Bank.h"
#include "Engine/SoundManager.h"
#include "Modules/Tarn/SampleInfo.h"
#include "Modules/Tarn/StreamPlayers.h"
#include "platform/types.h"

struct SNDPLAYOPTS;

namespace Snd {
class GlobalFxProcessor;
}

namespace audio::VorskRT {

enum EReverbPreset : s32 {
    eNoReverb = 0,
    eCorridor = 1,
    eSmallRoom = 2,
    eMediumRoom = 3,
    eLargeRoom = 4,
    eHall = 5,
    eSpace = 6,
    eEchoShort = 7,
    eEchoMedium = 8,
    eEchoLong = 9,
    eMaxReverb = 10,  // a count
};

struct T3DReverbInfo {
    f32 mMinDistance = 0.0f;
    f32 mMaxDistance = 100.0f;
};

struct TbSoundPipeChannel;

class IBankLoadControl {
public:
    virtual void BankLoadStart(bool ok) = 0;
    virtual bool BankLoadPending() = 0;
    virtual ~IBankLoadControl() = default;
};

class ICriticalDebug {
public:
    virtual void BankLoadFailed(const char* bankName) = 0;
    virtual ~ICriticalDebug() = default;
};
class IStreamingDebug {
public:
    virtual ~IStreamingDebug() = default;
};
class IFileFat {
public:
    virtual ~IFileFat() = default;
};

constexpr u32 kLoadListSize = 32;
constexpr u32 kLoadNameSize = 128;

// Property flags of a channel: how it plays.
constexpr u32 kChannelStreamed = 0x20000;
constexpr u32 kChannelPacketStreamed = 0x40000;

class TbTarn : public IBankLoadControl {
public:
    struct CCustomReverb {
        char* mpData = nullptr;
        u32 mSize = 0;  // bytes of the effect description
        EReverbPreset mPreset = eNoReverb;
        f32 mDecay = 0.0f;
        f32 mDamping = 0.0f;
    };
    struct CBankStorage {
        Bank::CBank* mpBank = nullptr;
        s32 mPriority = 0;
        char mName[kLoadNameSize] = {};
        s32 mOffset = 0;
        s32 mLength = 0;
        u64 mLocation = 0;
    };
    struct CListener {
        TbSoundPosition mPos;
        TbSoundPosition mVel;
        TbSoundPosition mUp{0.0f, 1.0f, 0.0f};
        TbSoundPosition mForwards{0.0f, 0.0f, 1.0f};
        TbSoundPosition mRight{1.0f, 0.0f, 0.0f};
        f32 mDistanceFactor = 1.0f;
        f32 mDopplerScale = 1.0f;
    };

    TbTarn();
    TbTarn(const TbTarn&) = delete;
    TbTarn& operator=(const TbTarn&) = delete;

    void BankLoadStart(bool ok) override;
    bool BankLoadPending() override { return mBanksToProcess > 0; }
    ~TbTarn() override;
    virtual s32 Init(const TbSoundSystemInfo& info);
    virtual void Process();
    virtual void Close();
    virtual void Start() {}
    virtual s32 StreamData(TbSoundPipeChannel*) { return 0; }
    virtual void SetAsyncBuffer(const ISharedBuffer* buffer);
    virtual bool StopChannel(u32 handle, u32 flags);
    virtual s32 SetChannelVolume(u32 handle, TbSoundSampleInfo& info);
    virtual s32 PauseAll();
    virtual void RestartAll();
    virtual void StopAll();
    // Sends what `info` marks as changed to the voice, stream or packet stream `handle`, or writes it
    // into `play` when the target is not sounding: 0 success, -1 failure or not sounding, -2 the stream
    // failed (and has been stopped), -3 no placeholder.
    virtual s32 SetChannelInfo(s32 handle, SNDPLAYOPTS* play, TbSoundSampleInfo& info);
    virtual s32 GetPercentageMemUsed();
    virtual f32 GetIOPCPUUsage();
    virtual s32 GetNumberOfPlayingChannels();
    virtual void ConvertToCinematicPanning(TbSoundPosition&) {}
    virtual void GetListenerDirection(f32* position, f32* forwards);
    virtual bool SetReverb(EReverbPreset preset, f32 decay, f32 damping, f32 level);
    virtual bool SetReverbLevel(f32 level);
    // `size` is the bytes of the effect description (the sound library needs them).
    virtual s32 RegisterReverbPresetData(char* data, EReverbPreset preset, u32 size);
    virtual s32 SetListenerVelocity(u32 count, const TbSoundPosition* velocities);
    virtual s32 SetListenerPosition(u32 count, const TbSoundPosition* positions);
    virtual s32 SetListenerDirection(u32 count, const TbSoundPosition* front, const TbSoundPosition* top);
    virtual bool SetListenerDopplerScale(u32, f32) { return false; }
    virtual void FlushFromBankLoadList(Bank::CBank* bank);

    void SetFat(IFileFat* fat) { mpFileFat = fat; }
    void SetStreamingDebugHandler(IStreamingDebug* handler) { mpStreamingDebug = handler; }
    void SetCriticalDebugHandler(ICriticalDebug* handler) { mpCriticalDebugHandler = handler; }
    s32 SetUsedChannels(s32 n);
    void SetLowPassFilter(s32 cutoff, f32) { mLowPassCutoff = cutoff; }
    void Set3DReverbInfo(const T3DReverbInfo& info) {
        mReverbMinDist = info.mMinDistance;
        mReverbMaxDist = info.mMaxDistance;
    }
    static f32 ConvertPitchIndexToFrequency(s32 index);

    // A voice, stream or packet-stream handle; negative on failure.
    s32 PlaySample(TbSoundSampleInfo& info);
    s32 StreamSample(TbSoundSampleInfo& info);
    s32 PacketStreamSample(TbSoundSampleInfo& info);
    // The 3-D model for a positioned request: azimuth in 16-bit angle units, volume factor, Doppler
    // factor, reverb level (only computed when it is -1 on entry) and distance to the nearest listener.
    void Get3DParameters(const TbSoundSampleInfo& info, s32& azimuth, s32& elevation, f32& volume, f32& doppler, s8& reverb,
                         f32& distance);
    // Lowers a sound off to the side or above the camera towards the ducking volume.
    static void CalcOffCameraDucking(const TbSoundSampleInfo& info, f32& volume, s32 azimuth, s32 elevation, f32 distance);

    // Queues a bank's load from a file (name at most 127 characters); false when the list is full.
    bool AddToBankLoadList(Bank::CBank* bank, const char* name, s32 offset, s32 length, s32 priority);
    void ShiftLoadList(s32 index);
    void ProcessBankLoadList();
    void* AsyncBankLoadMalloc(s32 size);

    CCustomReverb mpCustomReverbs[10];
    s32 mSndReverbLookup[10];
    s32 mCurrentBankToAdd = 0;
    s32 mBanksToProcess = 0;
    s32 mCurrentBankToProcess = 0;
    CBankStorage mProcessedBanks[kLoadListSize];
    CBankStorage* mpProcessedBanks = nullptr;
    void* mpHeap = nullptr;
    u32 mMaxChannels = 0;
    u32 mSystemSampleRate = 22050;
    CListener mListener[4];
    s32 mNumListeners = 0;
    bool mEAXSupported = false;
    bool mDTSEnabled = false;
    bool mFull3D = true;
    bool mPaused = false;
    bool mRestart = false;
    bool mbBankLoadProcessOk = true;
    IStreamingDebug* mpStreamingDebug = nullptr;
    IFileFat* mpFileFat = nullptr;
    ICriticalDebug* mpCriticalDebugHandler = nullptr;
    Snd::GlobalFxProcessor* mpSWReverb = nullptr;
    Snd::GlobalFxProcessor* mpHWReverb = nullptr;
    Snd::GlobalFxProcessor* mpIOPReverb = nullptr;
    u32 mReverbStatus = 0;
    s32 mLowPassCutoff = -1;
    f32 mReverbMinDist = 0.0f;
    f32 mReverbMaxDist = 100.0f;
    StreamPlayer mStreamPlayer;
    PacketStreamPlayer mPacketStreamPlayer;

    static TbTarn* mpAsyncBankLoadMallocContext;
    static const ISharedBuffer* mpAsyncSharedBuf;

private:
    void EmptyEntry(CBankStorage& entry);
    bool mLoadRunning = false;  // the current entry's load has started
};

constexpr u32 kReverbCustomRegistered = 0x1;
constexpr u32 kReverbCustomInstalled = 0x8;

}  // namespace audio::VorskRT
