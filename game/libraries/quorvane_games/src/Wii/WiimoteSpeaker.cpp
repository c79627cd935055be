/*
 * Runs a speaker state machine for four remotes and streams ADPCM voices to them. Control starts
 * at Init, which sets up AX, the connect hook and the alarm; a connect then sends the on command,
 * and the completion hooks carry the state on to ready. SimUpdate gives waiting samples an AX
 * voice, the AX frame callback starts, fades and ends those voices, and the alarm encodes their
 * mixed output and sends it. These contexts meet in the ChannelManager and VoiceInfo fields, so
 * the state changes are made with interrupts disabled.
 */
#include "Wii/WiimoteSpeaker.h"

#include <atomic>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "audio/AudioHelper.h"
#include "framework/toolkits/time/Clocks.h"
#include "Revolution/PlatformPadManager.h"
#include "platform/ai.h"
#include "platform/console_memory.h"
#include "platform/mix.h"

WiimoteSpeaker gWiimoteSpeaker;
WiimoteAssetHandler g_WiimoteAssetHandler;

namespace {

constexpr u32 kHeaderBytes = 96;
constexpr u32 kBytesPerSampleWord = 80;  // 40 samples of 16 bits: one packet's worth
constexpr u16 kFullVolume = 0x8000;
constexpr s32 kFrameSamples = 160;
// AX may take a voice of this priority back for another user, which is why AXVoiceFreedCallback
// has to handle a loss that Stop did not ask for.
constexpr u32 kAcquirePriority = 15;

constexpr SpeakerPlatform kPlatform{};
// Atomic because SetPlatform can swap the table while the alarm or a callback is reading it.
std::atomic<const SpeakerPlatform*> s_pPlatform{&kPlatform};
const SpeakerPlatform& Remotes() { return *s_pPlatform.load(); }

// The shared busy delay that follows every speaker command.
std::atomic<u32> s_BusyCounter{0};
// Spins until the shared counter reaches kBusyDelay, then clears it for the next caller. The count
// lives in a shared atomic, so a context that interrupts this loop picks up from the stored value
// instead of from zero.
void BusyDelay() {
    for (u32 count = s_BusyCounter.load(std::memory_order_relaxed); count < WiimoteSpeaker::kBusyDelay; ++count) {
        s_BusyCounter.store(count + 1, std::memory_order_relaxed);
    }
    s_BusyCounter.store(0, std::memory_order_relaxed);
}

// Interrupts disabled for the scope: the one lock every context shares.
class InterruptLock {
public:
    // The previous interrupt level is kept and put back, so locks can nest: an inner one restores
    // "disabled" and the outer scope stays protected. UpdateSim relies on this when a completion
    // hook or callee locks again.
    InterruptLock() : mLevel(OSDisableInterrupts()) {}
    ~InterruptLock() { OSRestoreInterrupts(mLevel); }
    InterruptLock(const InterruptLock&) = delete;
    InterruptLock& operator=(const InterruptLock&) = delete;

private:
    BOOL mLevel;
};

// Three clock ticks count as one millisecond, so 3000 ticks give 1000. VoiceInfo::m_DelayStartTime
// is compared against this value.
u32 FrontEndMilliseconds() { return static_cast<u32>(Morwel::Clocks::m_Clocks[1].mTicks / 3); }

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters:
// 00 00 7D 00 gives 32000.
u32 Big32(const u8* p) { return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3]; }
u16 Big16(const u8* p) { return static_cast<u16>(p[0] << 8 | p[1]); }

// A completed speaker command's result for the remote's channel manager.
WiimoteSpeaker::ChannelManager* Channel(s32 remote) {
    // A remote number outside 0 to 3 gives null, and the hooks below test for it before touching
    // any state.
    return remote >= 0 && remote < WiimoteSpeaker::kRemotes ? &gWiimoteSpeaker.m_ChannelManager[remote] : nullptr;
}

// A remote that has gone counts as switched off too. Any other error leaves m_State as it was,
// because the speaker's real state did not change.
void SpeakerControlOffHook(s32 remote, s32 result) {
    if (WiimoteSpeaker::ChannelManager* channel = Channel(remote); channel != nullptr && (result == WPAD_ERR_NONE || result == WPAD_ERR_NO_CONTROLLER)) {
        channel->m_State = kSpeakerState_Off;
    }
}

// Second link of the switch-on chain: once command 1 has succeeded, the ready state is requested,
// which sends command 4, and SpeakerControlPlayHook then records it. Sending command 4 earlier
// would ask a speaker to play before it is on.
void SpeakerControlOnHook(s32 remote, s32 result) {
    WiimoteSpeaker::ChannelManager* channel = Channel(remote);
    if (channel == nullptr) {
        return;
    }
    if (result == WPAD_ERR_NONE) {
        channel->m_State = kSpeakerState_On;
        channel->SetNextStateAndProcess(remote, kSpeakerState_Ready);
    } else if (result == WPAD_ERR_NO_CONTROLLER) {
        channel->m_State = kSpeakerState_Off;
    }
}

void SpeakerControlPlayHook(s32 remote, s32 result) {
    if (WiimoteSpeaker::ChannelManager* channel = Channel(remote); channel != nullptr && result == WPAD_ERR_NONE) {
        channel->m_State = kSpeakerState_Ready;
    }
}

void SpeakerControlMuteHook(s32 remote, s32 result) {
    if (WiimoteSpeaker::ChannelManager* channel = Channel(remote); channel != nullptr && result == WPAD_ERR_NONE) {
        channel->m_State = kSpeakerState_Muted;
    }
}

// Unmuting ends the same way as switching on: the unmuted state is passed through and command 4 is
// sent to reach ready, the state in which UpdateSim may start voices.
void SpeakerControlUnMuteHook(s32 remote, s32 result) {
    WiimoteSpeaker::ChannelManager* channel = Channel(remote);
    if (channel != nullptr && result == WPAD_ERR_NONE) {
        channel->m_State = kSpeakerState_UnMuted;
        channel->SetNextStateAndProcess(remote, kSpeakerState_Ready);
    }
}

void AXVoiceFreedCallback(void* vpb) {
    // The user context is the VoiceInfo given to AXAcquireVoice. Stop sets it to zero before
    // freeing, so a callback for a voice we freed ourselves ends at the null test and does not
    // release it twice.
    auto* voice = reinterpret_cast<WiimoteSpeaker::VoiceInfo*>(static_cast<AXVPB*>(vpb)->userContext);
    if (voice == nullptr) {
        return;
    }
    // AX took the voice away: it is no longer ours to free.
    voice->m_pVoice = nullptr;
    // A voice already marked freed has been counted out of its remote, so releasing it again would
    // lower the count twice.
    if (voice->m_VoiceState != kVoiceState_Freed) {
        voice->Release();
    }
    voice->m_VoiceState = kVoiceState_Freed;
}

// The file name after its last separator; a leading '\' is skipped.
const char* BaseName(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    if (*path == '\\') {
        ++path;
    }
    // The base moves past each separator met, so "snd\remote/hit.wav" gives "hit.wav". A path that
    // ends in a separator gives an empty string, which WiimoteAssetHandler::Init refuses.
    const char* base = path;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '/') {
            base = c + 1;
        }
    }
    return base;
}

}  // namespace

// [SECTION] Voices

void WiimoteSpeaker::VoiceInfo::Reset() {
    // The AX voice is dropped here, not freed. m_pChannelManager is left out on purpose: the
    // ChannelManager constructor sets it once and Release needs it.
    m_pVoice = nullptr;
    m_VolumeEnvelope = AXPBVE{0, 0};
    m_DelayStartTime = 0;
    m_TargetVol = 0;
    m_VoiceState = kVoiceState_Freed;
    m_pSampleInfo = nullptr;
    m_SampleStop = 0;
}

// Reads the big-endian header at the front of the sample. m_pSampleInfo and its m_pData must both
// be set, as neither is tested here. The address fields in the header are offsets from the first
// data byte, counted in nibbles.
void WiimoteSpeaker::VoiceInfo::FillVoiceSampleData(AXPBADDR& addr, AXPBADPCM& adpcm, AXPBADPCMLOOP& loop, AXPBSRC& src) const {
    const u8* header = reinterpret_cast<const u8*>(m_pSampleInfo->m_pData);
    // AX addresses ADPCM data in 4-bit nibbles from the start of physical memory, hence the
    // subtraction and the doubling. A sample at console address 0x80001000 has its data at
    // 0x80001060, so start is 2 * 0x1060 = 0x20C0.
    const u32 start = 2 * (Platform::ToConsoleAddress(header + kHeaderBytes) - 0x80000000u);
    const bool looping = Big16(header + 12) != 0;
    addr.loopFlag = looping ? AXPBADDR_LOOP_ON : AXPBADDR_LOOP_OFF;
    addr.format = Big16(header + 14);
    if (looping) {
        addr.loopAddress = start + Big32(header + 16);
        // On a jump back to the loop start the decoder needs the predictor and the two previous
        // samples of that point; with the values from the sample's end the loop would click or
        // drift.
        loop.loop_pred_scale = Big16(header + 68);
        loop.loop_yn1 = static_cast<s16>(Big16(header + 70));
        loop.loop_yn2 = static_cast<s16>(Big16(header + 72));
    }
    addr.endAddress = start + Big32(header + 20);
    if (!looping) {
        // A one-shot voice never jumps to its loop address; it is kept on the sample's own end, inside
        // console memory, where the console kept a buffer of silence of its own.
        addr.loopAddress = addr.endAddress;
        loop = AXPBADPCMLOOP{0, 0, 0};
    }
    addr.currentAddress = start + Big32(header + 24);
    // The 16 coefficients fill eight pairs in order: i = 5 reads header byte 38 and lands in
    // a[2][1].
    for (u32 i = 0; i < 16; ++i) {
        adpcm.a[i / 2][i % 2] = static_cast<s16>(Big16(header + 28 + 2 * i));
    }
    adpcm.gain = Big16(header + 60);
    adpcm.pred_scale = Big16(header + 62);
    adpcm.yn1 = static_cast<s16>(Big16(header + 64));
    adpcm.yn2 = static_cast<s16>(Big16(header + 66));
    // Step per output sample as 16.16 fixed point against the 32000 Hz AX rate. A 16000 Hz sample
    // gives 0x8000 (high word 0, low word 0x8000); a 48000 Hz one gives 0x18000 (1 and 0x8000).
    const u32 ratio = static_cast<u32>(static_cast<f64>(Big32(header + 8)) / 32000.0 * 65536.0);
    src = AXPBSRC{static_cast<u16>(ratio >> 16), static_cast<u16>(ratio & 0xFFFF), 0, {0, 0, 0, 0}};
}

// Needs a sample in m_pSampleInfo and a remote from 0 to 3, since the number indexes the mix
// tables. On failure nothing in the voice has changed, so UpdateSim tries again on its next step.
bool WiimoteSpeaker::VoiceInfo::AcquireAndStartPlaying(s32 remote, u16 volume) {
    AXVPB* voice = AXAcquireVoice(kAcquirePriority, &AXVoiceFreedCallback, reinterpret_cast<uintptr_t>(this));
    if (voice == nullptr) {
        PlatformTrace("WARNING! Voice Acquisition failed!\n");
        PlatformTrace("ChannelManager::AcquireAndStartPlaying: AquireVoiceADPCM failed.\n");
        return false;
    }
    m_pVoice = voice;
    AXPBADDR addr{};
    AXPBADPCM adpcm{};
    AXPBADPCMLOOP loop{};
    AXPBSRC src{};
    FillVoiceSampleData(addr, adpcm, loop, src);
    AXSetVoiceType(voice, AX_PB_TYPE_NORMAL);
    AXSetVoiceAddr(voice, &addr);
    AXSetVoiceAdpcm(voice, &adpcm);
    AXSetVoiceAdpcmLoop(voice, &loop);
    AXSetVoiceSrcType(voice, AX_SRC_TYPE_LINEAR);
    AXSetVoiceSrc(voice, &src);
    // The next packet for this remote must restart the encoder, and the playing state is what
    // makes the alarm collect samples for it.
    m_pChannelManager->m_bFirst = true;
    m_pChannelManager->m_State = kSpeakerState_Playing;
    m_VolumeEnvelope = AXPBVE{volume, 0};
    AXSetVoiceVe(voice, &m_VolumeEnvelope);
    // An all-zero main mix keeps the voice out of the television's output; it is heard through the
    // remote mix set below.
    const AXPBMIX off{};
    AXSetVoiceMix(voice, &off);
    AXSetVoiceRmtOn(voice, 1);
    AXPBRMTMIX mix{};
    // The remote number picks one field out of four; the other three stay zero, so the sound
    // reaches no other remote.
    u16* mains[] = {&mix.vMain0, &mix.vMain1, &mix.vMain2, &mix.vMain3};
    u16* auxes[] = {&mix.vAux0, &mix.vAux1, &mix.vAux2, &mix.vAux3};
    *mains[remote] = volume;
    *auxes[remote] = volume;
    AXSetVoiceRmtMix(voice, &mix);
    // The voice is fully set up but not running. UpdateFrame sees this state on a later audio
    // frame and sets AX_PB_STATE_RUN.
    m_VoiceState = kVoiceState_Start;
    return true;
}

void WiimoteSpeaker::VoiceInfo::Release() {
    m_pSampleInfo = nullptr;
    ChannelManager& owner = *m_pChannelManager;
    // The first test stops the unsigned count from wrapping below zero. Going from 2 to 1 leaves
    // the remote playing; going from 1 to 0 returns it to ready, and the alarm then skips it.
    if (owner.m_NumActiveVoices > 0 && --owner.m_NumActiveVoices == 0 && owner.m_State == kSpeakerState_Playing) {
        owner.m_State = kSpeakerState_Ready;
    }
}

void WiimoteSpeaker::VoiceInfo::Stop() {
    if (m_pVoice != nullptr) {
        // The pointer and the user context are cleared before AXFreeVoice, so a freed callback
        // finds nothing to do and the Release below remains the single one.
        AXVPB* voice = m_pVoice;
        m_pVoice = nullptr;
        voice->userContext = 0;
        AXFreeVoice(voice);
    }
    if (m_VoiceState != kVoiceState_Freed) {
        Release();
    }
    m_VoiceState = kVoiceState_Freed;
}

// [SECTION] Remotes

WiimoteSpeaker::ChannelManager::ChannelManager() {
    // The voices point back at the object that contains them, so a ChannelManager must not be
    // copied or moved: a copy's voices would still report to the original.
    for (VoiceInfo& voice : m_Voices) {
        voice.m_pChannelManager = this;
    }
}

void WiimoteSpeaker::ChannelManager::ProcessNextState(s32 remote) {
    // The pending state is taken and cleared before the command goes out, so a request made by a
    // completion hook is not wiped afterwards. Except for playing, which has no command, m_State
    // is left to the hooks.
    const eSpeakerState next = m_NextState;
    m_NextState = kSpeakerState_Invalid;
    const SpeakerPlatform& platform = Remotes();
    switch (next) {
        case kSpeakerState_Off: platform.controlSpeaker(remote, 0, &SpeakerControlOffHook); break;
        case kSpeakerState_On: platform.controlSpeaker(remote, 1, &SpeakerControlOnHook); break;
        // The command numbers do not follow the enum: ready has the value 2 but sends 4, while
        // muted has the value 4 and sends 2.
        case kSpeakerState_Ready: platform.controlSpeaker(remote, 4, &SpeakerControlPlayHook); break;
        case kSpeakerState_Playing: m_State = kSpeakerState_Playing; break;
        case kSpeakerState_Muted: platform.controlSpeaker(remote, 2, &SpeakerControlMuteHook); break;
        case kSpeakerState_UnMuted: platform.controlSpeaker(remote, 3, &SpeakerControlUnMuteHook); break;
        default: break;
    }
    BusyDelay();
}

void WiimoteSpeaker::ChannelManager::UpdateSim(s32 remote) {
    const InterruptLock lock;
    m_bWantsUpdateSpeaker = false;
    // A pending request uses up the whole step; voices wait until the next one, when its result
    // may have arrived.
    if (m_NextState != kSpeakerState_Invalid) {
        ProcessNextState(remote);
        return;
    }
    for (VoiceInfo& voice : m_Voices) {
        if (voice.m_pSampleInfo == nullptr) {
            continue;
        }
        // A sample waits while its speaker is off or muted. The request is repeated on later steps
        // until a hook changes m_State, so a command that failed is retried.
        if (m_State == kSpeakerState_Off) {
            SetNextStateAndProcess(remote, kSpeakerState_On);
            return;
        }
        if (m_State == kSpeakerState_Muted) {
            SetNextStateAndProcess(remote, kSpeakerState_UnMuted);
            return;
        }
        if (voice.m_pVoice != nullptr) {
            // The comparison is strict: a start time of 500 lets the voice begin from 501 ms on.
            // It also needs a speaker that is ready or already playing.
            m_bWantsUpdateSpeaker = true;
        } else if (voice.m_DelayStartTime < FrontEndMilliseconds() &&
                   (m_State == kSpeakerState_Ready || m_State == kSpeakerState_Playing)) {
            voice.AcquireAndStartPlaying(remote, voice.m_TargetVol);
        }
    }
    if (m_bWantsUpdateSpeaker) {
        // The flag ends up true when at least one voice holds an AX voice and the remote can take
        // stream data at this moment.
        m_bWantsUpdateSpeaker = Remotes().canSendStreamData(remote) != FALSE;
    }
}

void WiimoteSpeaker::ChannelManager::UpdateFrame() {
    for (VoiceInfo& voice : m_Voices) {
        switch (voice.m_VoiceState) {
            // A voice passes through Start and Started before Playing, so its AX state is first
            // tested for a stop two frames after it was set running, not before AX has had a
            // chance to process it.
            case kVoiceState_Start:
                if (voice.m_pVoice != nullptr) {
                    AXSetVoiceState(voice.m_pVoice, AX_PB_STATE_RUN);
                }
                voice.m_VoiceState = kVoiceState_Started;
                break;
            case kVoiceState_Started: voice.m_VoiceState = kVoiceState_Playing; break;
            case kVoiceState_Playing: {
                // Covers both a sample that played to its end and a voice AX has taken away; Stop
                // accepts a null m_pVoice.
                if (voice.m_pVoice == nullptr || voice.m_pVoice->pb.state == AX_PB_STATE_STOP) {
                    voice.Stop();
                    break;
                }
                // The volume reaches the target over one frame.
                AXPBVE& ve = voice.m_VolumeEnvelope;
                // Works out where the last delta has brought the volume, then sets a new delta
                // towards the target. From 0 to 0x8000 the delta is 32768 / 160 = 204, and the
                // next frame starts from 160 * 204 = 32640. The clamp keeps the delta within 16
                // bits.
                s32 current = ve.currentVolume + kFrameSamples * ve.currentDelta;
                current = current < 0 ? 0 : current > kFullVolume ? kFullVolume : current;
                const s32 target = voice.m_TargetVol > kFullVolume ? kFullVolume : voice.m_TargetVol;
                ve.currentVolume = static_cast<u16>(current);
                ve.currentDelta = static_cast<s16>((target - current) / kFrameSamples);
                AXSetVoiceVe(voice.m_pVoice, &ve);
                break;
            }
            case kVoiceState_WantsToStop: voice.Stop(); break;
            default: break;
        }
    }
}

// [SECTION] The module

WiimoteSpeaker::WiimoteSpeaker() = default;

WiimoteSpeaker::~WiimoteSpeaker() {
    // The alarm goes first, as its handler works on this object's channels.
    if (m_bAlarmSet) {
        OSCancelAlarm(&m_Alarm);
    }
    for (SampleInfo* sample : m_Samples) {
        delete sample;
    }
}

// The table is kept by pointer, so the caller's object has to outlive its use here.
void WiimoteSpeaker::SetPlatform(const SpeakerPlatform* platform) { s_pPlatform = platform != nullptr ? platform : &kPlatform; }

int WiimoteSpeaker::Init() {
    // The flag is static and DeInit leaves it set, so a later Init sets nothing up again;
    // ResetForTests is what clears it.
    if (m_bInitForConnections) {
        return MODULE_DONE;
    }
    m_bInitForConnections = true;
    // The order matters: AX runs on the audio interface, and the mixer runs on AX.
    AIInit(nullptr);
    AXInit();
    MIXInit();
    AXRegisterCallback(&AXUpdateFrameHook);
    m_bInitConnections = PlatformPadManager::RegisterConnectCallback(&PadConnectHook);
    // The console started the alarm at static construction; here it starts with the module, so no
    // thread runs before the program does.
    OSCreateAlarm(&m_Alarm);
    // 6666667 ns is 150 firings a second; at 40 samples each that makes 6000 samples a second for
    // a remote.
    OSSetPeriodicAlarm(&m_Alarm, OSGetTime(), OSNanosecondsToTicks(kAlarmPeriodNs), &AlarmUpdateSpeakerHook);
    m_bAlarmSet = true;
    return MODULE_DONE;
}

int WiimoteSpeaker::DeInit() {
    {
        const InterruptLock lock;
        // The voices let go of their samples before the records are deleted, under the same lock,
        // so no other context can follow a pointer to a deleted record.
        for (ChannelManager& channel : m_ChannelManager) {
            for (VoiceInfo& voice : channel.m_Voices) {
                voice.m_pSampleInfo = nullptr;
            }
        }
        for (SampleInfo* sample : m_Samples) {
            delete sample;
        }
        m_Samples.clear();
    }
    for (s32 remote = 0; remote < kRemotes; ++remote) {
        SpeakerOff(remote);
    }
    return MODULE_DONE;
}

int WiimoteSpeaker::SimUpdate(const cTime&) {
    for (s32 remote = 0; remote < kRemotes; ++remote) {
        m_ChannelManager[remote].UpdateSim(remote);
    }
    return MODULE_DONE;
}

void WiimoteSpeaker::SpeakerOff(s32 remote) {
    if (remote < 0 || remote >= kRemotes) {
        return;
    }
    const InterruptLock lock;
    m_ChannelManager[remote].SetNextStateAndProcess(remote, kSpeakerState_Off);
}

// Marks voices and frees nothing itself: the next AX frame finds the mark in UpdateFrame and calls
// Stop. That callback handles connected remotes only, hence the same mask test here.
void WiimoteSpeaker::StopAllSounds() {
    const InterruptLock lock;
    for (s32 remote = 0; remote < kRemotes; ++remote) {
        if ((m_PadConnectedMask & (1u << remote)) == 0) {
            continue;
        }
        for (VoiceInfo& voice : m_ChannelManager[remote].m_Voices) {
            if (voice.m_pSampleInfo != nullptr) {
                voice.m_VoiceState = kVoiceState_WantsToStop;
            }
        }
    }
}

void WiimoteSpeaker::OnExitHomeMenu() {
    const InterruptLock lock;
    for (s32 remote = 0; remote < kRemotes; ++remote) {
        // Off is recorded without sending an off command. The on command follows, and its hooks
        // bring the speaker back to ready, or leave it off when no remote is there.
        m_ChannelManager[remote].m_State = kSpeakerState_Off;
        m_ChannelManager[remote].SetNextStateAndProcess(remote, kSpeakerState_On);
    }
}

bool WiimoteSpeaker::IsSending(s32 remote) const {
    if (remote < 0 || remote >= kRemotes) {
        return false;
    }
    const InterruptLock lock;
    return m_ChannelManager[remote].m_NumActiveVoices != 0 && !m_bBadConnection;
}

void WiimoteSpeaker::PadConnectHook(s32 remote, s32 result) {
    WiimoteSpeaker& self = gWiimoteSpeaker;
    if (remote < 0 || remote >= kRemotes) {
        return;
    }
    BusyDelay();
    {
        const InterruptLock lock;
        ChannelManager& channel = self.m_ChannelManager[remote];
        if (result == WPAD_ERR_NONE) {
            // Bit n stands for remote n, so remote 2 sets 0x4. The state restarts from off because
            // a newly connected remote has to go through the on and play commands again. Results
            // other than these two change nothing.
            self.m_PadConnectedMask |= 1u << remote;
            channel.m_State = kSpeakerState_Off;
            channel.SetNextStateAndProcess(remote, kSpeakerState_On);
        } else if (result == WPAD_ERR_NO_CONTROLLER) {
            self.m_PadConnectedMask &= ~(1u << remote);
            channel.m_State = kSpeakerState_Off;
        }
    }
    BusyDelay();
}

void WiimoteSpeaker::AXUpdateFrameHook() { gWiimoteSpeaker.AXUpdateFrame(); }

void WiimoteSpeaker::AXUpdateFrame() {
    const InterruptLock lock;
    for (s32 remote = 0; remote < kRemotes; ++remote) {
        if ((m_PadConnectedMask & (1u << remote)) != 0) {
            m_ChannelManager[remote].UpdateFrame();
        }
    }
    // Runs once a frame, after the voices have been updated, whether or not a remote is connected.
    MIXUpdateSettings();
}

void WiimoteSpeaker::AlarmUpdateSpeakerHook(OSAlarm*, OSContext*) { gWiimoteSpeaker.AlarmUpdateSpeakerCallback(); }

void WiimoteSpeaker::AlarmUpdateSpeakerCallback() {
    const SpeakerPlatform& platform = Remotes();
    bool delivered = false;
    for (s32 remote = 0; remote < kRemotes; ++remote) {
        ChannelManager& channel = m_ChannelManager[remote];
        {
            const InterruptLock lock;
            // The lock covers just this read, so interrupts are not held off while the samples are
            // fetched; it is taken again for encoding and sending.
            if (channel.m_State != kSpeakerState_Playing) {
                continue;
            }
        }
        s16 samples[kSamplesPerPacket];
        // Fewer than 40 samples cannot fill a packet, so the remote is passed over this time.
        if (platform.rmtGetSamples(remote, samples, kSamplesPerPacket) != kSamplesPerPacket) {
            continue;
        }
        delivered = true;
        const InterruptLock lock;
        if (platform.canSendStreamData(remote) != FALSE) {
            // The encoder carries its state in m_EncInfo from packet to packet, and the first flag
            // starts it afresh. m_bFirst is cleared only when a packet is really encoded, so a
            // first packet that could not be sent leaves it set.
            const u32 flag = channel.m_bFirst ? WENC_FLAG_FIRST : WENC_FLAG_CONT;
            channel.m_bFirst = false;
            u8 packet[kBytesPerPacket];
            WENCGetEncodeData(&channel.m_EncInfo, flag, samples, kSamplesPerPacket, packet);
            platform.sendStreamData(remote, packet, kBytesPerPacket);
            m_bBadConnection = false;
        } else {
            m_bBadConnection = true;
        }
    }
    // The read position is shared by the remotes, so it moves once, after the loop; moving it
    // inside would make later remotes miss 40 samples. It also moves when a remote could not send,
    // so those samples are dropped rather than sent late.
    if (delivered) {
        platform.rmtAdvancePtr(kSamplesPerPacket);
    }
}

// [SECTION] Samples

void WiimoteSpeaker::AddSampleInfo(const char* name, u32 hash, void* data, u32 bytes) {
    const InterruptLock lock;
    SampleInfo* record = nullptr;
    for (SampleInfo* sample : m_Samples) {
        // A hash of 0 marks a record freed by the asset handler, which is reused before the list
        // grows.
        if (sample->m_HashName == 0) {
            record = sample;
            break;
        }
    }
    if (record == nullptr) {
        record = new SampleInfo();
        m_Samples.push_back(record);
    }
    record->m_Name = name != nullptr ? name : "";
    record->m_NumBytes = static_cast<s32>(bytes);
    record->m_NumPackets = static_cast<s32>(bytes / kBytesPerSampleWord);
    // The data is referenced, not copied, so it must stay in memory until the asset handler's
    // DeInit clears the pointer.
    record->m_pData = static_cast<const u16*>(data);
    record->m_Id = static_cast<u32>(m_Samples.size());
    record->m_HashName = hash;
    // Case-sensitive and anywhere in the name: "engine_loop.wav" counts, "engine_LOOP.wav" does
    // not. Playback takes its looping from the sample header, not from this flag.
    record->m_bLooping = record->m_Name.find("loop") != std::string::npos;
}

WiimoteSpeaker::SampleInfo* WiimoteSpeaker::FindSample(const char* name) const {
    for (SampleInfo* sample : m_Samples) {
        // A null name finds nothing, and freed records are skipped, so an empty name cannot match
        // one of them.
        if (name != nullptr && sample->m_HashName != 0 && sample->m_Name == name) {
            return sample;
        }
    }
    return nullptr;
}

void WiimoteSpeaker::ResetForTests() {
    // The alarm and the AX callback are stopped before the voices and records go, so neither can
    // run on half-reset state.
    if (m_bAlarmSet) {
        OSCancelAlarm(&m_Alarm);
        m_bAlarmSet = false;
    }
    if (m_bInitForConnections) {
        AXRegisterCallback(nullptr);
        AXQuit();
    }
    m_bInitForConnections = false;
    const InterruptLock lock;
    for (ChannelManager& channel : m_ChannelManager) {
        for (VoiceInfo& voice : channel.m_Voices) {
            voice.Reset();
        }
        channel.m_EncInfo = WENCInfo{};
        channel.m_State = kSpeakerState_Off;
        channel.m_NextState = kSpeakerState_Invalid;
        channel.m_bWantsUpdateSpeaker = false;
        channel.m_bFirst = true;
        channel.m_NumActiveVoices = 0;
    }
    for (SampleInfo* sample : m_Samples) {
        delete sample;
    }
    m_Samples.clear();
    m_PadConnectedMask = 0;
    m_bBadConnection = false;
    m_bInitConnections = false;
}

// [SECTION] The asset handler

bool WiimoteAssetHandler::Init(void* data, u32 size, const cRillFileIdentifier* id) {
    // The directory is dropped, so two assets with the same file name in different directories
    // share one record, and the later one replaces the data.
    const char* base = BaseName(id != nullptr ? id->mpFileName : nullptr);
    if (base == nullptr || *base == '\0') {
        PlatformTrace("WiimoteAssetHandler::Init - WARNING a sample without a file name\n");
        return false;
    }
    const u32 hash = audio::helper::MakeHash(base);
    WiimoteSpeaker::SampleInfo* record = gWiimoteSpeaker.FindSample(base);
    if (record == nullptr) {
        gWiimoteSpeaker.AddSampleInfo(base, hash, data, size);
    } else if (record->m_HashName == hash) {
        const InterruptLock lock;
        // The fields that follow from the data are replaced; the name, hash, id and loop flag come
        // from registration and stay as they are.
        record->m_pData = static_cast<const u16*>(data);
        record->m_NumBytes = static_cast<s32>(size);
        record->m_NumPackets = static_cast<s32>(size / kBytesPerSampleWord);
    }
    return true;
}

bool WiimoteAssetHandler::DeInit(void*, u32, const cRillFileIdentifier* id) {
    const char* base = BaseName(id != nullptr ? id->mpFileName : nullptr);
    WiimoteSpeaker::SampleInfo* record = gWiimoteSpeaker.FindSample(base);
    // An asset without a name ends here too, since FindSample returns null for a null name.
    if (record == nullptr) {
        return false;
    }
    if (record->m_HashName == audio::helper::MakeHash(base)) {
        const InterruptLock lock;
        // The record is emptied but stays in the list, so pointers to it remain valid. The zero
        // hash is what offers it to AddSampleInfo again.
        record->m_pData = nullptr;
        record->m_NumBytes = 0;
        record->m_NumPackets = 0;
        record->m_HashName = 0;
        record->m_bLooping = false;
        record->m_Id = WiimoteSpeaker::kFreedId;
        record->m_Name.clear();
    }
    return true;
}

void WiimoteAssetHandler_Init() { gRillAssetManager.AssetHandlerAdd(&g_WiimoteAssetHandler, "WiiWAV"); }
void WiimoteAssetHandler_DeInit() { gRillAssetManager.AssetHandlerRemove(&g_WiimoteAssetHandler); }
