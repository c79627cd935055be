// The remotes' speakers on a scripted remote library: connection and the speaker commands, a voice
// started on a later step once its speaker is ready, the alarm's packets to the remotes that can take
// them, freeing on the audio frame, the "WiiWAV" samples by exact name, and the three contexts at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "Rill/RillAssetManager.h"
#include "Wii/WiimoteSpeaker.h"
#include "audio/AudioHelper.h"
#include "framework/toolkits/time/Clocks.h"
#include "platform/ai.h"
#include "platform/ax.h"
#include "platform/console_memory.h"
#include "platform/os.h"
#include "testing/dsp_adpcm_writer.h"

namespace {

// The remote library and the remote buffers as a test sets them.
struct ScriptedRemotes {
    static s32 Control(s32 remote, u32 command, WPADCallback callback) {
        commands.emplace_back(remote, command);
        if (answers[remote] != kSilent) {
            const BOOL level = OSDisableInterrupts();
            callback(remote, answers[remote]);
            OSRestoreInterrupts(level);
        }
        return WPAD_ERR_NONE;
    }
    static s32 CanSend(s32 remote) { return canSend[remote] ? TRUE : FALSE; }
    static s32 Send(s32 remote, const void* data, u16 length) {
        const auto* bytes = static_cast<const u8*>(data);
        packets.emplace_back(remote, std::vector<u8>(bytes, bytes + length));
        return WPAD_ERR_NONE;
    }
    static s32 GetSamples(s32 remote, s16* buffer, s32 samples) {
        if (ready[remote] < samples) return ready[remote];
        for (s32 i = 0; i < samples; ++i) buffer[i] = static_cast<s16>(remote * 1000 + (next[remote] + i) * 37);
        next[remote] += samples;
        return samples;
    }
    static s32 Advance(s32 samples) {
        advanced += static_cast<u32>(samples);
        return samples;
    }
    static void Reset() {
        for (s32 r = 0; r < 4; ++r) {
            answers[r] = WPAD_ERR_NONE;
            canSend[r] = true;
            ready[r] = 0;
            next[r] = 0;
        }
        commands.clear();
        packets.clear();
        advanced = 0;
    }

    static constexpr s32 kSilent = 99;  // no answer at all
    static inline s32 answers[4] = {};
    static inline bool canSend[4] = {};
    static inline s32 ready[4] = {};
    static inline s32 next[4] = {};
    static inline std::vector<std::pair<s32, u32>> commands;
    static inline std::vector<std::pair<s32, std::vector<u8>>> packets;
    static inline std::atomic<u32> advanced{0};
};
constexpr SpeakerPlatform kScripted{&ScriptedRemotes::Control, &ScriptedRemotes::CanSend, &ScriptedRemotes::Send,
                                    &ScriptedRemotes::GetSamples, &ScriptedRemotes::Advance};

using Commands = std::vector<std::pair<s32, u32>>;

class WiimoteSpeakerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::AudioReset();
        gWiimoteSpeaker.ResetForTests();
        ScriptedRemotes::Reset();
        WiimoteSpeaker::SetPlatform(&kScripted);
        Morwel::Clocks::m_Clocks[1] = cTime::FromMilliseconds(1000);
    }
    void TearDown() override {
        gWiimoteSpeaker.ResetForTests();
        WiimoteSpeaker::SetPlatform(nullptr);
        Platform::AudioReset();
        Morwel::Clocks::m_Clocks[1] = cTime(0);
    }
    static WiimoteSpeaker::ChannelManager& Remote(s32 r) { return gWiimoteSpeaker.m_ChannelManager[r]; }

    // A one-shot DSP-ADPCM sample of 280 samples at `rate` in console memory: the 96-byte header (the
    // console's layout, big-endian), then the data.
    static u8* Sample(u32 rate) {
        std::vector<s16> pcm(280);
        for (u32 i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<s16>((i % 20) * 1000 - 10000);
        const Testing::DspAdpcmSample encoded = Testing::DspAdpcmWriter::Encode(pcm);
        std::vector<u8> bytes(96, 0);
        const auto put32 = [&](u32 at, u32 v) {
            for (u32 i = 0; i < 4; ++i) bytes[at + i] = static_cast<u8>(v >> (24 - 8 * i));
        };
        const auto put16 = [&](u32 at, u32 v) {
            bytes[at] = static_cast<u8>(v >> 8);
            bytes[at + 1] = static_cast<u8>(v);
        };
        put32(0, 280);
        put32(4, 320);
        put32(8, rate);
        put32(20, 320 - 1);  // end, in nibbles
        put32(24, 2);        // the first sample's nibble
        for (u32 i = 0; i < 16; ++i) put16(28 + 2 * i, static_cast<u16>(encoded.coefs[i]));
        put16(62, encoded.predScale);
        bytes.insert(bytes.end(), encoded.data.begin(), encoded.data.end());
        auto* block = static_cast<u8*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 32));
        std::memcpy(block, bytes.data(), bytes.size());
        return block;
    }
    // Voice 0 of the remote given the sample, counted in.
    static WiimoteSpeaker::VoiceInfo& GiveVoice(s32 remote, WiimoteSpeaker::SampleInfo* sample, u32 startMs, u16 volume) {
        WiimoteSpeaker::VoiceInfo& voice = Remote(remote).m_Voices[0];
        voice.m_pSampleInfo = sample;
        voice.m_DelayStartTime = startMs;
        voice.m_TargetVol = volume;
        ++Remote(remote).m_NumActiveVoices;
        return voice;
    }
};

// A connecting remote's speaker is switched on, then set playing: Ready. One that is not there, or whose
// on command finds no controller, stays off; a disconnection turns it off.
TEST_F(WiimoteSpeakerTest, ConnectingSwitchesTheSpeakerOnAndReadies) {
    ScriptedRemotes::answers[2] = WPAD_ERR_NO_CONTROLLER;
    ScriptedRemotes::answers[3] = WPAD_ERR_BUSY;
    WiimoteSpeaker::PadConnectHook(0, WPAD_ERR_NONE);
    WiimoteSpeaker::PadConnectHook(1, WPAD_ERR_NO_CONTROLLER);
    WiimoteSpeaker::PadConnectHook(2, WPAD_ERR_NONE);
    WiimoteSpeaker::PadConnectHook(3, WPAD_ERR_NONE);
    EXPECT_EQ(ScriptedRemotes::commands, (Commands{{0, 1}, {0, 4}, {2, 1}, {3, 1}}));
    const eSpeakerState expected[] = {kSpeakerState_Ready, kSpeakerState_Off, kSpeakerState_Off, kSpeakerState_Off};
    for (s32 r = 0; r < 4; ++r) EXPECT_EQ(Remote(r).m_State, expected[r]) << r;
    EXPECT_EQ(gWiimoteSpeaker.m_PadConnectedMask, 0xDu);
    WiimoteSpeaker::PadConnectHook(0, WPAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(Remote(0).m_State, kSpeakerState_Off);
    EXPECT_EQ(gWiimoteSpeaker.m_PadConnectedMask, 0xCu);

    // Leaving the HOME menu: every speaker off, then on again; the missing remotes stay off.
    ScriptedRemotes::commands.clear();
    ScriptedRemotes::answers[0] = ScriptedRemotes::answers[1] = WPAD_ERR_NO_CONTROLLER;
    ScriptedRemotes::answers[2] = WPAD_ERR_NONE;
    gWiimoteSpeaker.OnExitHomeMenu();
    EXPECT_EQ(Remote(2).m_State, kSpeakerState_Ready);
    EXPECT_EQ(Remote(0).m_State, kSpeakerState_Off);
    EXPECT_EQ(ScriptedRemotes::commands.size(), 5u) << "four on commands and one play";
}

// A voice given to a remote whose speaker is off switches it on, and starts on a later step once the
// speaker is ready and the start time has passed: routed to that remote only, at the target volume,
// running from the next audio frame. Asked to stop, it is freed on the next frame and the speaker is
// ready again.
TEST_F(WiimoteSpeakerTest, AVoiceTurnsItsSpeakerOnStartsLaterAndStopsOnTheFrame) {
    AXInit();
    gWiimoteSpeaker.m_PadConnectedMask = 0x2;
    u8* data = Sample(16000);
    gWiimoteSpeaker.AddSampleInfo("beep", audio::helper::MakeHash("beep"), data, 96 + 160);
    WiimoteSpeaker::VoiceInfo& voice = GiveVoice(1, gWiimoteSpeaker.m_Samples[0], 1200, 0x6000);

    gWiimoteSpeaker.SimUpdate(cTime(0));
    EXPECT_EQ(Remote(1).m_State, kSpeakerState_Ready);
    EXPECT_EQ(voice.m_pVoice, nullptr) << "not on the step that switched the speaker on";
    gWiimoteSpeaker.SimUpdate(cTime(0));
    EXPECT_EQ(voice.m_pVoice, nullptr) << "its start time has not passed";
    Morwel::Clocks::m_Clocks[1] = cTime::FromMilliseconds(1201);
    gWiimoteSpeaker.SimUpdate(cTime(0));
    ASSERT_NE(voice.m_pVoice, nullptr);
    EXPECT_EQ(Remote(1).m_State, kSpeakerState_Playing);
    EXPECT_EQ(voice.m_VoiceState, kVoiceState_Start);

    const AXPB& pb = voice.m_pVoice->pb;
    EXPECT_EQ(pb.rmtOn, 1);
    EXPECT_EQ(pb.mix.vL, 0);
    EXPECT_EQ(pb.mix.vR, 0);
    EXPECT_EQ(pb.rmtMix.vMain1, 0x6000);
    EXPECT_EQ(pb.rmtMix.vAux1, 0x6000);
    EXPECT_EQ(pb.rmtMix.vMain0, 0);
    EXPECT_EQ(pb.ve.currentVolume, 0x6000);
    EXPECT_EQ(pb.src.ratioHi, 0);
    EXPECT_EQ(pb.src.ratioLo, 0x8000) << "16 kHz: half the output rate";
    const u32 start = 2 * (Platform::ToConsoleAddress(data + 96) - 0x80000000u);
    EXPECT_EQ(pb.addr.currentAddress, start + 2);
    EXPECT_EQ(pb.addr.endAddress, start + 319);
    EXPECT_EQ(pb.addr.loopFlag, AXPBADDR_LOOP_OFF);
    EXPECT_EQ(pb.state, AX_PB_STATE_STOP) << "runs from the next frame";

    gWiimoteSpeaker.AXUpdateFrame();
    EXPECT_EQ(voice.m_VoiceState, kVoiceState_Started);
    EXPECT_EQ(pb.state, AX_PB_STATE_RUN);
    gWiimoteSpeaker.AXUpdateFrame();
    EXPECT_EQ(voice.m_VoiceState, kVoiceState_Playing);
    voice.m_TargetVol = 0x7400;
    gWiimoteSpeaker.AXUpdateFrame();
    EXPECT_EQ(pb.ve.currentDelta, (0x7400 - 0x6000) / 160) << "the target over one frame";

    AXVPB* ax = voice.m_pVoice;
    gWiimoteSpeaker.StopAllSounds();
    EXPECT_EQ(voice.m_VoiceState, kVoiceState_WantsToStop);
    EXPECT_EQ(Remote(1).m_State, kSpeakerState_Playing);
    gWiimoteSpeaker.AXUpdateFrame();
    EXPECT_EQ(voice.m_VoiceState, kVoiceState_Freed);
    EXPECT_EQ(voice.m_pVoice, nullptr);
    EXPECT_EQ(ax->priority, AX_PRIORITY_FREE);
    EXPECT_EQ(Remote(1).m_NumActiveVoices, 0);
    EXPECT_EQ(Remote(1).m_State, kSpeakerState_Ready);
}

// Each alarm tick sends 20 bytes to every playing remote that can take them; the buffers advance 40
// samples once when any remote delivered, never when none did. A stream starts fresh, then continues.
TEST_F(WiimoteSpeakerTest, TheAlarmSendsToTheRemotesThatCanTakeIt) {
    Remote(0).m_State = kSpeakerState_Playing;
    Remote(1).m_State = kSpeakerState_Playing;
    Remote(2).m_State = kSpeakerState_Ready;
    ScriptedRemotes::ready[0] = ScriptedRemotes::ready[1] = ScriptedRemotes::ready[2] = 40;
    ScriptedRemotes::canSend[0] = false;

    gWiimoteSpeaker.AlarmUpdateSpeakerCallback();
    ASSERT_EQ(ScriptedRemotes::packets.size(), 1u);
    EXPECT_EQ(ScriptedRemotes::packets[0].first, 1);
    EXPECT_EQ(ScriptedRemotes::packets[0].second.size(), 20u);
    EXPECT_EQ(ScriptedRemotes::advanced.load(), 40u);
    EXPECT_FALSE(gWiimoteSpeaker.m_bBadConnection) << "the last remote tried took its packet";
    gWiimoteSpeaker.AlarmUpdateSpeakerCallback();
    ASSERT_EQ(ScriptedRemotes::packets.size(), 2u);
    EXPECT_EQ(ScriptedRemotes::advanced.load(), 80u);

    // The packets as the encoder gives them: the first starting a stream, the second continuing it.
    WENCInfo info{};
    s16 pcm[40];
    for (u32 packet = 0; packet < 2; ++packet) {
        for (s32 i = 0; i < 40; ++i) pcm[i] = static_cast<s16>(1000 + (40 * static_cast<s32>(packet) + i) * 37);
        u8 expected[20];
        WENCGetEncodeData(&info, packet == 0 ? WENC_FLAG_FIRST : WENC_FLAG_CONT, pcm, 40, expected);
        EXPECT_EQ(ScriptedRemotes::packets[packet].second, std::vector<u8>(expected, expected + 20)) << packet;
    }

    // Only the remote that cannot take data plays: the connection is bad and it is not sending.
    Remote(1).m_State = kSpeakerState_Ready;
    Remote(0).m_NumActiveVoices = 1;
    gWiimoteSpeaker.AlarmUpdateSpeakerCallback();
    EXPECT_TRUE(gWiimoteSpeaker.m_bBadConnection);
    EXPECT_FALSE(gWiimoteSpeaker.IsSending(0));
    EXPECT_EQ(ScriptedRemotes::advanced.load(), 120u) << "its samples were taken and dropped";

    // Dry buffers: nothing sent, nothing advances.
    ScriptedRemotes::ready[0] = ScriptedRemotes::ready[1] = 39;
    Remote(1).m_State = kSpeakerState_Playing;
    gWiimoteSpeaker.AlarmUpdateSpeakerCallback();
    EXPECT_EQ(ScriptedRemotes::packets.size(), 2u);
    EXPECT_EQ(ScriptedRemotes::advanced.load(), 120u);
}

// "WiiWAV" assets become records by their exact base name: "hit" after "hit_loop" is a record of its own,
// loading it again refreshes it, unloading frees that record (not "hit_loop") for reuse.
TEST_F(WiimoteSpeakerTest, SamplesAreRegisteredAndFreedByTheirExactName) {
    const auto id = [](const char* path) {
        cRillFileIdentifier identifier;
        identifier.SetFileName(path, "WiiWAV");
        identifier.mpFileName = path;
        return identifier;
    };
    u8 first[160] = {};
    u8 second[240] = {};
    const cRillFileIdentifier loop = id("Audio/Remote/hit_loop");
    const cRillFileIdentifier hit = id("\\Audio\\Remote\\hit");
    EXPECT_TRUE(g_WiimoteAssetHandler.Init(first, sizeof first, &loop));
    EXPECT_TRUE(g_WiimoteAssetHandler.Init(first, sizeof first, &hit));
    ASSERT_EQ(gWiimoteSpeaker.m_Samples.size(), 2u);
    WiimoteSpeaker::SampleInfo* record = gWiimoteSpeaker.m_Samples[1];
    EXPECT_EQ(record->m_Name, "hit");
    EXPECT_EQ(record->m_HashName, audio::helper::MakeHash("hit"));
    EXPECT_EQ(record->m_Id, 2u);
    EXPECT_FALSE(record->m_bLooping);
    EXPECT_TRUE(gWiimoteSpeaker.m_Samples[0]->m_bLooping);

    EXPECT_TRUE(g_WiimoteAssetHandler.Init(second, sizeof second, &hit));
    ASSERT_EQ(gWiimoteSpeaker.m_Samples.size(), 2u) << "refreshed, not added";
    EXPECT_EQ(record->m_pData, reinterpret_cast<const u16*>(second));
    EXPECT_EQ(record->m_NumBytes, 240);
    EXPECT_EQ(record->m_NumPackets, 3);

    EXPECT_TRUE(g_WiimoteAssetHandler.DeInit(second, 0, &hit));
    EXPECT_EQ(record->m_HashName, 0u);
    EXPECT_EQ(record->m_Id, WiimoteSpeaker::kFreedId);
    EXPECT_EQ(gWiimoteSpeaker.m_Samples[0]->m_Name, "hit_loop") << "the other record is kept";
    EXPECT_FALSE(g_WiimoteAssetHandler.DeInit(second, 0, &hit)) << "no such record any more";
    gWiimoteSpeaker.AddSampleInfo("bell", audio::helper::MakeHash("bell"), first, 160);
    EXPECT_EQ(gWiimoteSpeaker.m_Samples.size(), 2u);
    EXPECT_EQ(record->m_Name, "bell") << "the free record is reused";
}

// The alarm (its own thread, 150 times a second), audio frames on another thread and the main thread's
// steps, commands and voices, all at once: the states stay consistent under the interrupt lock. Each
// context does its part meanwhile: the frames take voices to playing (only they do), the alarm sends
// packets, the main thread starts voices and stops them. Run under the thread sanitizer too.
TEST_F(WiimoteSpeakerTest, TheAlarmTheAudioFramesAndTheMainThreadTogether) {
    ScriptedRemotes::ready[0] = ScriptedRemotes::ready[1] = 1 << 30;
    ASSERT_EQ(gWiimoteSpeaker.Init(), MODULE_DONE);
    WiimoteSpeaker::PadConnectHook(0, WPAD_ERR_NONE);
    WiimoteSpeaker::PadConnectHook(1, WPAD_ERR_NONE);
    u8* data = Sample(32000);
    gWiimoteSpeaker.AddSampleInfo("tone", audio::helper::MakeHash("tone"), data, 96 + 160);

    std::atomic<bool> done{false};
    std::thread frames([&] {
        s16 out[2 * AX_SAMPLES_PER_FRAME];
        while (!done) {
            const BOOL level = OSDisableInterrupts();
            Platform::AxRenderFrame(out);
            OSRestoreInterrupts(level);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    u32 given = 0, playing = 0;
    for (u32 step = 0; step < 200; ++step) {
        const s32 remote = static_cast<s32>(step % 2);
        {
            const BOOL level = OSDisableInterrupts();
            const WiimoteSpeaker::VoiceInfo& voice = Remote(remote).m_Voices[0];
            playing += voice.m_VoiceState == kVoiceState_Playing ? 1u : 0u;
            if (voice.m_pSampleInfo == nullptr && voice.m_VoiceState == kVoiceState_Freed) {
                GiveVoice(remote, gWiimoteSpeaker.m_Samples[0], 0, 0x8000);
                ++given;
            }
            OSRestoreInterrupts(level);
        }
        gWiimoteSpeaker.SimUpdate(cTime(0));
        if (step % 25 == 24) gWiimoteSpeaker.StopAllSounds();
        (void)gWiimoteSpeaker.IsSending(remote);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
    frames.join();
    gWiimoteSpeaker.ResetForTests();
    EXPECT_GT(ScriptedRemotes::advanced.load(), 0u) << "the alarm sent packets";
    EXPECT_GT(playing, 0u) << "the frames took voices to playing";
    EXPECT_GT(given, 2u) << "voices were stopped, freed and given again";
}

}  // namespace
