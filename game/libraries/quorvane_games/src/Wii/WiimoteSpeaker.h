#pragma once
// The remotes' loudspeakers. Each remote's speaker is switched on when the remote connects (on, then
// play: Off → On → Ready) and kept in a small state machine through the asynchronous speaker commands.
// Short DSP-ADPCM samples (assets of type "WiiWAV") would play as AX voices routed only to a remote;
// a periodic alarm (150 a second) takes 40 of each playing remote's samples, encodes them into 20 bytes
// and sends them. Nothing in the system gives a voice a sample yet, so no remote sound plays; the
// speakers are still switched on and off as described.
// Contexts: the main thread (module calls, StopAllSounds, OnExitHomeMenu, the asset handler), the alarm,
// the AX frame callback and the remote library's callbacks. Every speaker and voice state word is
// changed under the interrupt lock (OSDisableInterrupts), which the alarm, AX and remote callbacks hold.
#include <string>
#include <vector>

#include "Common/Singleton.h"
#include "ModuleSystem/iModule.h"
#include "Rill/RillAssetManager.h"
#include "platform/ax.h"
#include "platform/os.h"
#include "platform/types.h"
#include "platform/wenc.h"
#include "platform/wpad.h"

enum eSpeakerState : s32 {
    kSpeakerState_Off = 0,
    kSpeakerState_On = 1,
    kSpeakerState_Ready = 2,
    kSpeakerState_Playing = 3,
    kSpeakerState_Muted = 4,
    kSpeakerState_UnMuted = 5,
    kSpeakerState_Invalid = 6,  // as a pending state: none
};

enum eVoiceState : s32 {
    kVoiceState_Freed = 0,
    kVoiceState_Start = 1,
    kVoiceState_Started = 2,
    kVoiceState_Playing = 3,
    kVoiceState_WantsToStop = 4,
};

// The platform calls the speaker makes; tests script them.
struct SpeakerPlatform {
    s32 (*controlSpeaker)(s32 remote, u32 command, WPADCallback callback) = &WPADControlSpeaker;
    s32 (*canSendStreamData)(s32 remote) = &WPADCanSendStreamData;
    s32 (*sendStreamData)(s32 remote, const void* data, u16 length) = &WPADSendStreamData;
    s32 (*rmtGetSamples)(s32 remote, s16* buffer, s32 samples) = &AXRmtGetSamples;
    s32 (*rmtAdvancePtr)(s32 samples) = &AXRmtAdvancePtr;
};

class WiimoteSpeaker : public BasicSingleton<WiimoteSpeaker>, public iModule {
public:
    static constexpr s32 kRemotes = 4;
    static constexpr s32 kVoices = 4;
    static constexpr s32 kSamplesPerPacket = 40;
    static constexpr s32 kBytesPerPacket = 20;
    static constexpr u32 kFreedId = 0x8000;
    static constexpr s64 kAlarmPeriodNs = 6666667;
    static constexpr s32 kBusyDelay = 10000;

    struct SampleInfo {
        std::string m_Name;
        const u16* m_pData = nullptr;  // a 96-byte DSP-ADPCM header, then the data; not owned
        s32 m_NumBytes = 0;
        s32 m_NumPackets = 0;
        u32 m_HashName = 0;  // 0: a free record
        u32 m_Id = kFreedId;
        bool m_bLooping = false;
    };

    struct ChannelManager;

    struct VoiceInfo {
        // Takes an AX voice, routes the sample to this remote only at `volume` and starts it on the next
        // audio frame; false (traced) when no AX voice is free.
        bool AcquireAndStartPlaying(s32 remote, u16 volume);
        // The AX voice's records from the sample's DSP-ADPCM header.
        void FillVoiceSampleData(AXPBADDR& addr, AXPBADPCM& adpcm, AXPBADPCMLOOP& loop, AXPBSRC& src) const;
        // Frees the AX voice, then counts the voice out of its remote.
        void Stop();
        // The sample goes and the voice no longer counts; the remote returns to ready after its last.
        void Release();
        void Reset();

        AXVPB* m_pVoice = nullptr;
        AXPBVE m_VolumeEnvelope{0, 0};
        u32 m_DelayStartTime = 0;  // front-end clock, milliseconds
        ChannelManager* m_pChannelManager = nullptr;
        u16 m_TargetVol = 0;  // 0x8000 is full volume
        eVoiceState m_VoiceState = kVoiceState_Freed;
        SampleInfo* m_pSampleInfo = nullptr;
        u32 m_SampleStop = 0;
    };

    struct ChannelManager {
        ChannelManager();
        // One main-thread step of remote `remote`.
        void UpdateSim(s32 remote);
        // One audio frame of its voices.
        void UpdateFrame();
        // Sends the pending state's command; the completion hooks set the state.
        void ProcessNextState(s32 remote);
        void SetNextStateAndProcess(s32 remote, eSpeakerState state) {
            m_NextState = state;
            ProcessNextState(remote);
        }

        WENCInfo m_EncInfo{};
        VoiceInfo m_Voices[kVoices];
        eSpeakerState m_State = kSpeakerState_Off;
        eSpeakerState m_NextState = kSpeakerState_Invalid;
        bool m_bWantsUpdateSpeaker = false;
        bool m_bFirst = true;
        u8 m_NumActiveVoices = 0;
    };

    WiimoteSpeaker();
    ~WiimoteSpeaker() override;

    const char* GetpModuleName() const override { return "WiimoteSpeaker"; }
    // Once a program run: the audio libraries, the AX frame callback, the remotes' connections (those
    // already there at once) and the 150 Hz alarm. Later calls do nothing.
    int Init() override;
    // Frees every sample record and switches the four speakers off.
    int DeInit() override;
    int SimUpdate(const cTime& time) override;

    // Registers a sample in the first free record, or a new one.
    void AddSampleInfo(const char* name, u32 hash, void* data, u32 bytes);
    // Every voice holding a sample on a connected remote is asked to stop (freed on the next frame).
    void StopAllSounds();
    // Each speaker is switched off, then on again.
    void OnExitHomeMenu();
    // The remote plays and its last packet went out.
    bool IsSending(s32 remote) const;
    void SpeakerOff(s32 remote);

    // The record whose name is exactly `name`; null when none.
    SampleInfo* FindSample(const char* name) const;

    // Contexts' entries, public for the hooks and the tests that pump them.
    static void PadConnectHook(s32 remote, s32 result);
    static void AXUpdateFrameHook();
    static void AlarmUpdateSpeakerHook(OSAlarm* alarm, OSContext* context);
    void AlarmUpdateSpeakerCallback();
    void AXUpdateFrame();

    // Null goes back to the platform's own calls.
    static void SetPlatform(const SpeakerPlatform* platform);
    // Tests only: the alarm cancelled, the hooks dropped, every remote and record as built, Init again
    // allowed.
    void ResetForTests();

    ChannelManager m_ChannelManager[kRemotes];
    std::vector<SampleInfo*> m_Samples;
    u32 m_PadConnectedMask = 0;
    OSAlarm m_Alarm{};
    bool m_bAlarmSet = false;
    bool m_bInitDataLoad = false;
    bool m_bInitConnections = false;
    bool m_bDisabled = false;
    bool m_bBadConnection = false;

    static inline bool m_bInitForConnections = false;
};

extern WiimoteSpeaker gWiimoteSpeaker;

// "WiiWAV" assets: each a named sample record of the speaker.
class WiimoteAssetHandler final : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Relocate(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Delocate(void*, u32, const cRillFileIdentifier*) override { return true; }
    // Registers the sample under its file's base name, or points an existing record of that exact name
    // at the new data.
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    // Frees the record of that exact name; false when there is none.
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;
};

extern WiimoteAssetHandler g_WiimoteAssetHandler;
void WiimoteAssetHandler_Init();
void WiimoteAssetHandler_DeInit();
