#pragma once
// The core below the audio root: starts the sound library as the console's sound setting asks and holds
// the library's heap for as long as it runs, then the sound-bank runtime and the music engine, and keeps
// the lists of live resources, emitters and mixer buses that it updates every frame. It is the runtime's
// bank-loading gate, which the audio root opens and closes. Main thread only.
#include "Allocator/IAllocator.h"
#include "Engine/MapStreamer.h"
#include "Modules/Tarn/TarnModule.h"
#include "platform/types.h"
#include "services/AudioObjects.h"
#include "services/AudioLog.h"
#include "services/Mixer.h"

namespace audio {

// The audio diagnostics: traces, and internal checks that report a failed condition and carry on.
class IDebug {
public:
    virtual ~IDebug() = default;
    virtual void Trace(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void Assert(bool condition, const char* format, ...) __attribute__((format(printf, 3, 4))) = 0;
};

class SharedBuffer;

// A name recorded for a hash while hash debugging is on.
struct HashItem {
    static constexpr u32 kNameSize = 31;  // 30 characters and the end
    HashItem* mpNext = nullptr;
    u32 mHash = 0;
    char mName[kNameSize] = {};
};

// The runtime asks it for the names behind hashes (for its traces).
class GameInfo final : public VorskRT::IGameInfo {
public:
    explicit GameInfo(class AudioServicesHandler* services) : mpServices(services) {}
    const char* GetHashName(s32 hash) override;
    AudioServicesHandler* mpServices = nullptr;
};

// Streaming progress reports of the runtime; nothing is attached to receive them.
class TbSysStreamingDebug final : public VorskRT::IStreamingDebug {};

// The sound runtime's gate for bank loads.
class IBankLoading {
public:
    virtual ~IBankLoading() = default;
    virtual bool Pending() const = 0;
    virtual void AllowBankLoading() = 0;
    virtual void StopBankLoading() = 0;
};

class AudioServicesHandler final : public IBankLoading {
public:
    static constexpr u32 kSndHeapSize = 0x25800;  // 153,600 bytes
    static constexpr s32 kSndVersion = 0x90D01;

    AudioServicesHandler() = default;
    AudioServicesHandler(const AudioServicesHandler&) = delete;
    AudioServicesHandler& operator=(const AudioServicesHandler&) = delete;
    ~AudioServicesHandler();

    // The sound library, the sound-bank runtime, the music engine, in this order; false at the first that
    // does not start (those started stay up).
    bool Init(Zeph::Allocator::IAllocator* allocator, IDebug* debug, const char* path);
    void DeInit();
    bool IsInited() const { return mpSndHeap != nullptr; }
    // Once a frame: every mixer bus, then every emitter, in list order.
    void OnUpdate(u32 ms);
    // The runtime's bank loads: pending while any wait or run; allowed and stopped by the audio root.
    // Without the runtime's control nothing is pending and the calls do nothing.
    bool Pending() const override { return mpIBankControl != nullptr && mpIBankControl->BankLoadPending(); }
    void AllowBankLoading() override {
        if (mpIBankControl != nullptr) mpIBankControl->BankLoadStart(true);
    }
    void StopBankLoading() override {
        if (mpIBankControl != nullptr) mpIBankControl->BankLoadStart(false);
    }
    void EnableFullDebug();
    // Gives back the resource pools' pages that hold no live object (never a pool's first page).
    void TrimStaticAllocators();
    // Runtime settings sent as system commands: the low-pass cut-off (with the duck volume the runtime
    // keeps beside it) and the distances over which the 3-D reverb applies.
    void SetLowPassFilter(s32 cutoff, f32 duckVolume);
    void Set3DReverbInfo(f32 minDistance, f32 maxDistance);
    // The audio hash; with hash debugging on and a name table made, the name is recorded for its hash.
    u32 MakeHash(const char* name);
    // Continues a hash over more text; records the start's name followed by the text (29 characters).
    u32 MakeHash(const char* name, u32 start);
    // The hash of a file's base name, which is recorded as MakeHash records names.
    u32 GetNameHashFromFullPath(const char* path);
    // Nothing unless hash debugging is on and a table exists; a hash already named keeps its name.
    void AddToHashTable(const char* name, u32 hash);
    // The recorded name, else "Unknown" (always, as the program makes no table).
    const char* GetHashName(u32 hash) const;
    void SetHashDebug(bool on) { mbHashDebug = on; }
    // A diagnostic build's name table; the program never makes one. Needs a started handler.
    void CreateHashTable() { mbHashTable = mpAlloc != nullptr; }
    // Null until started.
    Zeph::Allocator::IAllocator* GetAllocator() const { return mpAlloc; }
    // The last message of the runtime's trace or break hook (nothing is printed).
    static const char* LastVorskMessage() { return mStrLastVorskMsg; }
    static int VorskTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void VorskBreak(const char* format, ...) __attribute__((format(printf, 1, 2)));

    ResourceList& Resources() { return mResources; }
    EmitterList& Emitters() { return mEmitters; }
    MixerBusList& MixerBuses() { return mMixerBuses; }
    // Fader look-ups and snapshots: the override when set, else the mixer object (made at start-up).
    IMixerControl* GetMixerControl() const {
        return mpMixerControlOverride != nullptr ? mpMixerControlOverride : static_cast<IMixerControl*>(mpMixerObj);
    }
    Morwel::audio::Mixer* GetMixer() const { return mpMixerObj; }
    void SetMixerObject(Morwel::audio::Mixer* mixer) { mpMixerObj = mixer; }
    void SetMixerControlOverride(IMixerControl* control) { mpMixerControlOverride = control; }

    // For the run report: the live resources by kind, the banks whose data the runtime holds, the music
    // assets ready to play, the live emitters and the category emitters' pool in use.
    struct Stats {
        u32 categories = 0;
        u32 banks = 0;  // memory banks and streaming bank headers
        u32 banksLoaded = 0;
        u32 music = 0;
        u32 musicReady = 0;
        u32 emitters = 0;
        u32 categoryEmitters = 0;  // of kCategoryEmitterPool
        u32 resources = 0;
    };
    static constexpr u32 kCategoryEmitterPool = 128;
    Stats GetStats();

    // The log sink of the emitters' event reports (none in the program); rendered once a frame.
    IAudioLoggy* GetLoggy() const { return mpLoggy; }
    void SetLoggy(IAudioLoggy* loggy) { mpLoggy = loggy; }

    static IDebug* mpDebug;

private:
    bool InitSnd();
    void DeInitSnd();
    bool InitVorsk();
    void DeInitVorsk();
    bool InitPath();
    void DeInitPath();
    void InitServices();
    void DeInitServices();

    void* mpSndHeap = nullptr;
    char* mpPath = nullptr;
    u32 mPathSize = 0;
    Zeph::Allocator::IAllocator* mpAlloc = nullptr;
    bool mPathStarted = false;
    bool mVorskStarted = false;
    SharedBuffer* mpAsyncSharedBuffer = nullptr;
    VorskRT::IBankLoadControl* mpIBankControl = nullptr;
    TbSysStreamingDebug* mpStreamingDebug = nullptr;
    GameInfo* mpGameInfo = nullptr;
    static char mStrLastVorskMsg[256];
    HashItem* mpHashLookup = nullptr;  // newest first
    bool mbHashTable = false;
    bool mbHashDebug = false;
    ResourceList mResources;
    EmitterList mEmitters;
    MixerBusList mMixerBuses;
    Morwel::audio::Mixer* mpMixerObj = nullptr;
    Morwel::audio::Mixer* mpOwnMixer = nullptr;  // the one start-up made
    IMixerControl* mpMixerControlOverride = nullptr;
    IAudioLoggy* mpLoggy = nullptr;
};

}  // namespace audio
