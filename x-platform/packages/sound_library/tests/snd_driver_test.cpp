// The console audio driver on the host DSP: priorities, the mix stage and its ramps, voices that end or
// are dropped, the output modes, and the frame callback's buffers.
#include <cmath>

#include "platform/ax.h"
#include "snd_fixture.h"
#include "testing/dsp_adpcm_writer.h"
#include "testing/golden_audio.h"

namespace {

using SndTest::Library;

TEST(SndDriver, AxPriorityIsThreeTenthsOfTheVoicePriorityRoundedAtLeastOne) {
    const struct {
        s32 voice, ax;
    } table[] = {{101, 31}, {0, 1}, {50, 15}, {100, 30}, {4, 1}, {5, 2}, {45, 14}, {35, 11}};
    for (const auto& row : table) EXPECT_EQ(SNDDRV_axpriority(row.voice), row.ax) << row.voice;
}

TEST(SndDriver, ProLogicBalancesHoldTheGivenRowsAndLinesBetween) {
    const u16 rows[8][4] = {{23170, 23170, 0, 0},     {0, 32767, 0, 0},     {0, 23170, 11357, 20196},
                            {0, 0, 16061, 28561},     {0, 0, 23170, 23170}, {0, 0, 28561, 16061},
                            {23170, 0, 20196, 11357}, {32768, 0, 0, 0}};
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(SNDDRV_dolbypl2balances[r * 32][c], rows[r][c]) << r << "," << c;
    }
    // Halfway from 0 to 45 degrees, and a quarter of the way from 315 degrees back to the front.
    EXPECT_EQ(SNDDRV_dolbypl2balances[16][0], 11585);
    EXPECT_EQ(SNDDRV_dolbypl2balances[16][1], 27969);
    EXPECT_EQ(SNDDRV_dolbypl2balances[232][0], (32768 * 3 + 23170 + 2) / 4);
    EXPECT_EQ(SNDDRV_dolbypl2balances[232][1], (23170 + 2) / 4);
}

TEST_F(Library, OutputModesSetTheChannelsAndTheAxMode) {
    const struct {
        s32 mode;
        u8 channels;
        u32 axMode;
    } table[] = {{Snd::OUTPUTMODE_MONO, 1, AX_MODE_STEREO},
                 {Snd::OUTPUTMODE_STEREO, 2, AX_MODE_STEREO},
                 {Snd::OUTPUTMODE_PROLOGIC2, 4, AX_MODE_DPL2}};
    for (const auto& row : table) {
        Start(row.mode);
        EXPECT_EQ(sndgs.opts.set.outchannels, row.channels);
        EXPECT_EQ(Snd::gTotalOutputChannels, row.channels);
        EXPECT_EQ(AXGetMode(), row.axMode);
        EXPECT_EQ(SNDPLATFORM_outputlatency(), -15);
        Snd::ResetForTests();
    }
    // Three channels asked for directly: the driver runs Pro Logic II on four.
    SNDSYSOPTS opts;
    SNDSYS_getopts(&opts);
    opts.set.outchannels = 3;
    SNDSYS_setopts(&opts);
    ASSERT_EQ(SNDSYSI_init(SndTest::Heap(), SndTest::kHeapSize, 0), 0);
    EXPECT_EQ(sndgs.opts.set.outchannels, 4);
    EXPECT_EQ(AXGetMode(), AX_MODE_DPL2);
}

// A constant PCM16 sample at full volume, its pan at the front: each output gets 180/255 of it (the
// equal-power table's entry for 45 degrees) after the envelope's 0x7FFE.
TEST_F(Library, DspVoicePlaysThroughTheMixStageAndIsFreedSoonAfterItEnds) {
    Start();
    const u8* data = SndTest::Place(SndTest::BigEndian(std::vector<s16>(400, 16000)));
    Layer(0, 1, 50);
    const SNDIPATCHHEADER hdr = Pcm16Header(400);
    SNDSYS_entercritical();
    ASSERT_EQ(SNDPLATFORM_playtimbre(&hdr, data, 0, 4096, 0xFFFF, 0), 0);
    AXVPB* ax = snddrv.slots[0].ax;
    ASSERT_NE(ax, nullptr);
    EXPECT_EQ(ax->priority, 15u);
    EXPECT_EQ(ax->pb.addr.format, AX_PB_FORMAT_PCM16);
    EXPECT_EQ(ax->pb.adpcm.gain, 0x0800);
    EXPECT_EQ(ax->pb.addr.endAddress - ax->pb.addr.currentAddress, 399u);
    SNDSYS_leavecritical();
    Platform::AudioCaptureStart();
    Platform::AudioPump(4);
    const std::vector<s16> out = Platform::AudioCaptureTake();
    // 16000 × 32766 >> 15 = 15999; 32767 × 180 / 255 = 23129; 15999 × 23129 >> 15 = 11292.
    for (std::size_t i = 0; i < 384 * 2; ++i) ASSERT_EQ(out[i], 11292) << i;
    // The sample ends 16 samples into the next frame; within three frames more it is given back.
    Platform::AudioPump(1);
    EXPECT_EQ(ax->pb.state, AX_PB_STATE_STOP);
    Platform::AudioPump(3);
    SNDSYS_entercritical();
    EXPECT_EQ(snddrv.slots[0].ax, nullptr);
    EXPECT_EQ(snddrv.slots[0].idle, 1);
    EXPECT_EQ(sndgs.voices[0].state, 0);
    EXPECT_EQ(ax->priority, AX_PRIORITY_FREE);
    SNDSYS_leavecritical();
}

TEST_F(Library, VolumeChangesRampOverOneUpdateFromTheLatestTarget) {
    Start();
    const u8* data = SndTest::Place(SndTest::BigEndian(std::vector<s16>(96, 16000)));
    Layer(0, 1, 50);
    SNDIPATCHHEADER hdr = Pcm16Header(96);
    hdr.loopstart = 0;
    hdr.loopend = 95;
    SNDSYS_entercritical();
    ASSERT_EQ(SNDPLATFORM_playtimbre(&hdr, data, 0, 4096, 0xFFFF, 0), 0);
    AXVPB* ax = snddrv.slots[0].ax;
    SNDDRV_DSPMixerUpdate();
    SNDDRV_DSPMixerUpdate();  // the start's changes settled
    // Twice before the update: the first target (258 × 0.75 × 127 = 24574) becomes current at once.
    sndgs.voices[0].volume = 0.75f;
    Snd::Hal::SetVol(0);
    sndgs.voices[0].volume = 0.5f;
    Snd::Hal::SetVol(0);  // 258 × 0.5 × 127 = 16383
    SNDDRV_DSPMixerUpdate();
    EXPECT_EQ(ax->pb.mix.vR, 23129 * 24574 / 32766);                                    // 17346
    EXPECT_EQ(ax->pb.mix.vDeltaR, (23129 * 16383 / 32766 - 23129 * 24574 / 32766) / 288);  // -20
    EXPECT_EQ(ax->pb.mix.vL, ax->pb.mix.vR);
    SNDDRV_DSPMixerUpdate();  // one update later it has landed
    EXPECT_EQ(ax->pb.mix.vR, 23129 * 16383 / 32766);  // 11564
    EXPECT_EQ(ax->pb.mix.vDeltaR, 0);
    // Through the output: back to full, the ramp falls on the 288 samples after an update.
    sndgs.voices[0].volume = 1.0f;
    Snd::Hal::SetVol(0);
    SNDSYS_leavecritical();
    Platform::AudioCaptureStart();
    Platform::AudioPump(9);
    const std::vector<s16> out = Platform::AudioCaptureTake();
    EXPECT_EQ(out.front(), 15999 * 11564 >> 15);  // 5646, before the update
    EXPECT_EQ(out.back(), 11292);                  // landed
    std::size_t rising = 0;
    for (std::size_t i = 2; i < out.size(); i += 2) {
        ASSERT_GE(out[i], out[i - 2]) << i;
        rising += out[i] > out[i - 2] ? 1 : 0;
    }
    EXPECT_GE(rising, 200u);
    EXPECT_LE(rising, 288u);
}

TEST_F(Library, DroppedChannelFreesItsSiblingAtTheNextUpdate) {
    Start();
    const u8* data = SndTest::Place(SndTest::BigEndian(std::vector<s16>(2000, 1000)));
    Layer(0, 2, 0);  // AX priority 1
    SNDIPATCHHEADER hdr = Pcm16Header(1000, 2);
    hdr.dataoffset[1] = 2000;  // bytes: channel 1 follows channel 0
    SNDSYS_entercritical();
    ASSERT_EQ(SNDPLATFORM_playtimbre(&hdr, data, 0, 4096, 0xFFFF, 0), 0);
    AXVPB* first = snddrv.slots[0].ax;
    AXVPB* second = snddrv.slots[1].ax;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pb.addr.currentAddress - first->pb.addr.currentAddress, 1000u);  // channel size in samples
    for (u32 i = 0; i < AX_MAX_VOICES - 2; ++i) ASSERT_NE(AXAcquireVoice(31, nullptr, 0), nullptr);
    ASSERT_NE(AXAcquireVoice(31, nullptr, 0), nullptr);  // takes the older of the two: channel 0's
    EXPECT_EQ(snddrv.slots[0].ax, nullptr);
    EXPECT_EQ(snddrv.slots[1].ax, second);
    EXPECT_EQ(snddrv.slots[1].freenext, 1);
    EXPECT_EQ(snddrv.waiting, 1);
    EXPECT_EQ(sndgs.voices[0].state, 0);
    EXPECT_EQ(sndgs.voices[1].state, 0);
    SNDDRV_UpdateDspVoices();
    EXPECT_EQ(snddrv.slots[1].ax, nullptr);
    EXPECT_EQ(second->priority, AX_PRIORITY_FREE);
    EXPECT_EQ(snddrv.waiting, 0);
    SNDSYS_leavecritical();
}

TEST_F(Library, NoAxVoiceUndoesTheWholeLayer) {
    Start();
    const u8* data = SndTest::Place(SndTest::BigEndian(std::vector<s16>(200, 1000)));
    for (u32 i = 0; i < AX_MAX_VOICES - 1; ++i) ASSERT_NE(AXAcquireVoice(31, nullptr, 0), nullptr);
    Layer(0, 2, 50);
    const SNDIPATCHHEADER hdr = Pcm16Header(100, 2);
    SNDSYS_entercritical();
    EXPECT_EQ(SNDPLATFORM_playtimbre(&hdr, data, 0, 4096, 0xFFFF, 0), -9);
    EXPECT_EQ(snddrv.slots[0].ax, nullptr);
    EXPECT_EQ(snddrv.slots[0].idle, 1);
    EXPECT_EQ(sndgs.voices[0].state, 0);
    EXPECT_EQ(sndgs.voices[1].state, 0);
    EXPECT_NE(AXAcquireVoice(31, nullptr, 0), nullptr);  // the one it took is free again
    SNDSYS_leavecritical();
}

TEST_F(Library, FrameCallbackPutsTheMixerBuffersOnTheAuxChannels) {
    const struct {
        s32 mode;
        u32 copied;
    } table[] = {{Snd::OUTPUTMODE_STEREO, 2}, {Snd::OUTPUTMODE_PROLOGIC2, 4}};
    for (const auto& row : table) {
        Start(row.mode);
        ASSERT_EQ(snddrv.mixerready, 1);
        s32 channels[4][AX_SAMPLES_PER_FRAME];
        s32* pointers[4] = {channels[0], channels[1], channels[2], channels[3]};
        for (auto& c : channels) std::fill(std::begin(c), std::end(c), -7);
        SNDSYS_entercritical();
        for (s32 c = 0; c < snddrv.mixchannels; ++c) std::fill(snddrv.outbuf[c], snddrv.outbuf[c] + 96, 100 + c);
        const BOOL level = OSDisableInterrupts();
        SNDDRV_audiocallback(pointers, nullptr);
        OSRestoreInterrupts(level);
        SNDSYS_leavecritical();
        // Buffer i goes to aux channel i: right, left (surround silenced) or right, right surround,
        // left surround, left.
        for (u32 c = 0; c < 3; ++c) EXPECT_EQ(channels[c][50], c < row.copied ? static_cast<s32>(100 + c) : 0) << c;
        if (row.copied == 4) {
            EXPECT_EQ(channels[3][50], 103);
        }
        Snd::ResetForTests();
    }
}

// A stereo ADPCM layer whose channels sit hard left and hard right, its volume lowered halfway through.
std::vector<s16> RampedStereoScene() {
    std::vector<s16> left(700), right(700);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = static_cast<s16>(9000.0 * std::sin(static_cast<double>(i) * 0.05));
        right[i] = static_cast<s16>(6000.0 * std::sin(static_cast<double>(i) * 0.11 + 1.0));
    }
    const Testing::DspAdpcmSample l = Testing::DspAdpcmWriter::Encode(left);
    const Testing::DspAdpcmSample r = Testing::DspAdpcmWriter::Encode(right);
    std::vector<u8> bytes = l.data;
    bytes.insert(bytes.end(), r.data.begin(), r.data.end());
    std::vector<u8> coefs[2];
    for (int c = 0; c < 2; ++c) {
        const Testing::DspAdpcmSample& s = c == 0 ? l : r;
        for (s16 k : s.coefs) {
            coefs[c].push_back(static_cast<u8>(static_cast<u16>(k) >> 8));
            coefs[c].push_back(static_cast<u8>(k & 0xFF));
        }
        coefs[c].push_back(static_cast<u8>(s.predScale));
    }
    const u8* data = SndTest::Place(bytes);
    const u8* coefData[2] = {SndTest::Place(coefs[0]), SndTest::Place(coefs[1])};
    SNDIPATCHHEADER hdr{};
    hdr.nchan = 2;
    hdr.rate = 24000;
    hdr.frames = 700;
    hdr.loopstart = -1;
    hdr.loopend = -1;
    hdr.render = SNDRENDER_DSP;
    hdr.format = 18;
    hdr.adpcmcoefs[0] = coefData[0];
    hdr.adpcmcoefs[1] = coefData[1];
    hdr.dataoffset[1] = static_cast<u32>(l.data.size());
    SNDSYS_entercritical();
    for (s32 c = 0; c < 2; ++c) {
        CHANPUB& v = sndgs.voices[c];
        v.state = 1;
        v.master = static_cast<s16>(c == 0 ? -1 : 0);
        v.priority = 60;
        v.volume = 0.8f;
        v.dry = 127;
        v.pitch = 4096;
        v.nchan = 2;
        v.format = 18;
        v.azimuth = c == 0 ? 0xC000 : 0x4000;
        sndgs.voices[0].chan[c] = static_cast<s16>(c);
    }
    EXPECT_EQ(SNDPLATFORM_playtimbre(&hdr, data, 0, 4096, 0xFFFF, 0), 0);
    SNDSYS_leavecritical();
    Platform::AudioCaptureStart();
    Platform::AudioPump(4);
    SNDSYS_entercritical();
    for (s32 c = 0; c < 2; ++c) {
        sndgs.voices[c].volume = 0.4f;
        Snd::Hal::SetVol(c);
    }
    SNDSYS_leavecritical();
    Platform::AudioPump(8);
    return Platform::AudioCaptureTake();
}

TEST_F(Library, TwoPumpedRunsOfOneSceneGiveTheSameSamples) {
    Start();
    const std::vector<s16> first = RampedStereoScene();
    Snd::ResetForTests();
    Platform::AudioReset();
    Start();
    const std::vector<s16> second = RampedStereoScene();
    ASSERT_EQ(first.size(), 12u * 96 * 2);
    EXPECT_EQ(first, second);
}

class SndDriverGolden : public Library {};

TEST_F(SndDriverGolden, RampedStereoAdpcm) {
    Start();
    const std::vector<s16> out = RampedStereoScene();
    // Hand-worked: the first output samples are each channel's first decoded sample (0 for both
    // sines' starts at 24 kHz interpolation point 0) through 0x7FFE, then the hard-side gain 32767 ×
    // 258 × 0.8 × 127 / 32766 (26212 after truncations), to its own side only.
    EXPECT_EQ(out[0], 0);
    // Hard left and hard right: nothing of the left channel reaches the right and the reverse,
    // so the right output is the right sine alone (its first sample is 6000 sin 1 = 5048).
    const s32 gain = 32767 * static_cast<s32>(258.0f * 0.8f * 127.0f) / 32766;
    EXPECT_NEAR(out[1], (((5048 * 32766) >> 15) * gain) >> 15, 60);
    Testing::ExpectGoldenAudio("sound_library_ramped_stereo_adpcm", out, 0);
}

}  // namespace
