// The host audio DSP: decoding, resampling, looping, gains, voice priorities, auxiliary buses, and the
// output clock with its sinks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/ai.h"
#include "platform/ax.h"
#include "platform/console_memory.h"
#include "platform/fast_forward.h"
#include "platform/wenc.h"
#include "testing/dsp_adpcm_writer.h"
#include "testing/golden_audio.h"
#include "testing/temp_dir.h"

namespace {

using namespace Platform;

// Console memory holding the bytes; returns its physical byte address.
u32 Place(const std::vector<u8>& bytes) {
    auto* p = static_cast<u8*>(OSAllocFromMEM1ArenaLo(static_cast<u32>(bytes.size()) + 32, 32));
    std::memcpy(p, bytes.data(), bytes.size());
    // 0x80000000 is where the console's cached view of main memory begins, so taking it off leaves
    // the physical address.
    return ToConsoleAddress(p) - 0x80000000u;
}

// Stores the samples high byte first, the console's order, and returns an address counted in
// samples rather than bytes. The halving is exact because Place aligns to 32 bytes.
u32 PlacePcm16(const std::vector<s16>& samples) {
    std::vector<u8> bytes;
    for (s16 s : samples) {
        bytes.push_back(static_cast<u8>(static_cast<u16>(s) >> 8));
        bytes.push_back(static_cast<u8>(s & 0xFF));
    }
    return Place(bytes) / 2;
}

// Nibble address of ADPCM sample s of data at physical byte `base`.
u32 Nibble(u32 base, u32 s) { return base * 2 + (s / 14) * 16 + s % 14 + 2; }

// Gives each test a freshly reset mixer with one AXInit already made. The helpers set up a voice
// step by step: Voice for its gains, Pcm16 for its data, Ratio when it is resampled. The test then
// sets it running and Left pumps whole frames and returns what came out.
class AxTest : public ::testing::Test {
protected:
    // The reset comes first so that voices, counters or modes left by an earlier test cannot reach
    // this one.
    void SetUp() override {
        AudioReset();
        AXInit();
    }
    void TearDown() override { AudioReset(); }

    // A voice at full envelope that sends everything to the left output only.
    AXVPB* Voice(u32 priority = 10) {
        // Without a drop callback the voice could vanish unnoticed, so these tests keep few voices
        // at a time.
        AXVPB* v = AXAcquireVoice(priority, nullptr, 0);
        AXPBVE ve{0x8000, 0};
        AXSetVoiceVe(v, &ve);
        AXPBMIX mix{};
        mix.vL = 0x8000;
        AXSetVoiceMix(v, &mix);
        return v;
    }

    // Addresses count samples and the end is inclusive: four samples from start end at start + 3.
    // loopAt is an offset from start, not an address.
    static void Pcm16(AXVPB* v, u32 start, u32 count, bool loop, u32 loopAt = 0) {
        AXPBADDR addr{static_cast<u16>(loop ? AXPBADDR_LOOP_ON : AXPBADDR_LOOP_OFF), AX_PB_FORMAT_PCM16, start + loopAt,
                      start + count - 1, start};
        AXSetVoiceAddr(v, &addr);
        AXPBADPCM adpcm{};
        // Unity gain for PCM: the tests expect 1000 in memory to come out as 1000.
        adpcm.gain = 0x0800;
        AXSetVoiceAdpcm(v, &adpcm);
    }

    // The ratio is set after the zeroed source block, which would otherwise bring its own ratio of
    // zero. A ratio of 2 reads two input samples for each output sample.
    static void Ratio(AXVPB* v, f32 ratio) {
        AXSetVoiceSrcType(v, AX_SRC_TYPE_LINEAR);
        AXPBSRC src{};
        AXSetVoiceSrc(v, &src);
        AXSetVoiceSrcRatio(v, ratio);
    }

    // The left channel of `frames` frames.
    static std::vector<s32> Left(u32 frames) {
        // Capture has to start before the pump and be taken after it, or the frames are missed.
        AudioCaptureStart();
        AudioPump(frames);
        const std::vector<s16> out = AudioCaptureTake();
        std::vector<s32> left;
        // Left and right alternate in the capture, so every second value belongs to the left. One
        // frame gives 96 values.
        for (std::size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
        return left;
    }
};

// Plays the same four samples at three speeds. At ratio 0.5 the step from -1000 to 3000 gives 1000
// between them, and the last sample gives 1500 on its way to zero.
TEST_F(AxTest, Pcm16OneShotResamplesLinearlyAndStops) {
    const std::vector<s16> samples{1000, 2000, -1000, 3000};
    struct Case {
        f32 ratio;
        std::vector<s32> expected;  // then silence
    };
    const Case cases[] = {
        {1.0f, {1000, 2000, -1000, 3000}},
        // Halfway points between neighbours, the last one towards the silence after the end.
        {0.5f, {1000, 1500, 2000, 500, -1000, 1000, 3000, 1500}},
        {2.0f, {1000, -1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        AXVPB* v = Voice();
        Pcm16(v, PlacePcm16(samples), 4, false);
        Ratio(v, c.ratio);
        AXSetVoiceState(v, AX_PB_STATE_RUN);
        // Two frames are 192 samples, far more than the longest case needs, so the silence after
        // the end is checked as well.
        const std::vector<s32> left = Left(2);
        for (std::size_t i = 0; i < left.size(); ++i) {
            EXPECT_EQ(left[i], i < c.expected.size() ? c.expected[i] : 0) << "sample " << i;
        }
        // The voice has to stop by itself on passing its end address; nothing here stops it.
        EXPECT_EQ(v->pb.state, AX_PB_STATE_STOP);
        // Freed so that the next case starts with no other voice in the mix.
        AXFreeVoice(v);
    }
}

TEST_F(AxTest, LoopingVoiceJumpsToItsLoopAddressAndKeepsRunning) {
    AXVPB* v = Voice();
    // Looping at offset 1 means 1000 is heard once and the three samples after it repeat.
    Pcm16(v, PlacePcm16({1000, 2000, -1000, 3000}), 4, true, 1);
    AXSetVoiceState(v, AX_PB_STATE_RUN);
    const std::vector<s32> left = Left(1);
    const s32 expected[] = {1000, 2000, -1000, 3000, 2000, -1000, 3000, 2000, -1000, 3000};
    for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(left[i], expected[i]) << i;
    EXPECT_EQ(v->pb.state, AX_PB_STATE_RUN);
}

// Checks ADPCM decoding against the writer's own decoded samples, which must match exactly, and
// against the source wave, which may differ by the coder's error. The run goes past the end so
// that the loop is decoded too.
TEST_F(AxTest, AdpcmFromTheWriterDecodesWithinTheCodersErrorAndLoopsWithItsContext) {
    std::vector<s16> sine(150);
    for (std::size_t i = 0; i < sine.size(); ++i) {
        sine[i] = static_cast<s16>(12000.0 * std::sin(static_cast<double>(i) * 0.21) + 3000.0 * std::sin(static_cast<double>(i) * 1.3));
    }
    const Testing::DspAdpcmSample coded = Testing::DspAdpcmWriter::Encode(sine);
    // Each block of 8 bytes holds 14 samples, so 150 samples round up to 11 blocks, or 88 bytes.
    ASSERT_EQ(coded.data.size(), (150u + 13) / 14 * 8);
    // Keeps the error check below meaningful: with a poor encoding a wrong output could pass it.
    ASSERT_LT(coded.maxError, 2000);
    const u32 base = Place(coded.data);
    const u32 loopStart = 20;
    AXVPB* v = Voice();
    // ADPCM addresses count nibbles, and each 16-nibble block opens with two of header. Sample 20
    // is the seventh of the second block, so it lies at nibble 16 + 6 + 2 = 24 from the start.
    AXPBADDR addr{AXPBADDR_LOOP_ON, AX_PB_FORMAT_ADPCM, Nibble(base, loopStart), Nibble(base, 149), Nibble(base, 0)};
    AXSetVoiceAddr(v, &addr);
    AXPBADPCM adpcm{};
    std::memcpy(adpcm.a, coded.coefs, sizeof adpcm.a);
    adpcm.pred_scale = coded.predScale;
    AXSetVoiceAdpcm(v, &adpcm);
    // The loop point is in the middle of a block, where no header is read, and each sample is
    // predicted from the two before it. The voice therefore needs the scale and both earlier
    // samples as they stood at sample 20.
    const auto loop = coded.LoopAt(loopStart);
    AXPBADPCMLOOP adpcmLoop{loop.predScale, loop.yn1, loop.yn2};
    AXSetVoiceAdpcmLoop(v, &adpcmLoop);
    AXSetVoiceState(v, AX_PB_STATE_RUN);
    const std::vector<s32> left = Left(3);  // 288 samples: once through, then into the loop
    for (std::size_t i = 0; i < left.size(); ++i) {
        // After sample 149 the index wraps within 20 to 149, a loop of 130: output 150 is sample
        // 20, and so is output 280.
        const std::size_t s = i < 150 ? i : loopStart + (i - 150) % (150 - loopStart);
        ASSERT_EQ(left[i], coded.decoded[s]) << "output " << i;
        ASSERT_LE(std::abs(left[i] - sine[s]), coded.maxError) << "output " << i;
    }
}

TEST_F(AxTest, GainsAndEnvelopeScaleAndRampPerSample) {
    AXVPB* v = AXAcquireVoice(10, nullptr, 0);
    // 200 samples outlast the one frame pumped, so the voice does not end inside the measured
    // block.
    Pcm16(v, PlacePcm16(std::vector<s16>(200, 8000)), 200, false);
    AXPBVE ve{0x4000, 0};  // one half
    AXSetVoiceVe(v, &ve);
    AXPBMIX mix{};
    mix.vL = 0;
    // The left gain starts at zero and grows after each sample, while the right one stays at unity
    // to show the envelope alone.
    mix.vDeltaL = 0x100;  // 1/128 a sample
    mix.vR = 0x8000;
    AXSetVoiceMix(v, &mix);
    AXSetVoiceState(v, AX_PB_STATE_RUN);
    AudioCaptureStart();
    AudioPump(1);
    const std::vector<s16> out = AudioCaptureTake();
    for (u32 i = 0; i < 96; ++i) {
        // The envelope halves 8000 to 4000, then the ramp applies: sample 5 has gain 0x500, and
        // 4000 * 1280 >> 15 is 156.
        EXPECT_EQ(out[i * 2], (4000 * static_cast<s32>(i * 0x100)) >> 15) << i;
        EXPECT_EQ(out[i * 2 + 1], 4000) << i;
    }
    EXPECT_EQ(v->pb.mix.vL, 96 * 0x100);  // the ramp carried on into the block
}

TEST_F(AxTest, AcquireTakesTheOldestLowestVoiceBelowTheRequestThroughItsCallback) {
    // Static because the lambda has to convert to a plain function pointer and so cannot capture a
    // local.
    static std::vector<uintptr_t> dropped;
    dropped.clear();
    const auto onDrop = [](void* p) { dropped.push_back(static_cast<AXVPB*>(p)->userContext); };
    for (u32 i = 0; i < AX_MAX_VOICES; ++i) {
        // Fills every voice: one at priority 31, then 47 at priority 5, then 48 at priority 8.
        // Each carries its number as context so that a dropped one can be named.
        ASSERT_NE(AXAcquireVoice(i == 0 ? 31 : (i < 48 ? 5 : 8), onDrop, i), nullptr) << i;
    }
    // An equal priority is not enough to take a voice; it has to be lower than the request.
    EXPECT_EQ(AXAcquireVoice(5, onDrop, 100), nullptr);  // nothing below 5
    // Both the 5s and the 8s are below 9, so this shows that the lowest priority goes first, and
    // among equals the oldest.
    AXVPB* taken = AXAcquireVoice(9, onDrop, 200);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(dropped, std::vector<uintptr_t>{1});  // the first priority-5 voice acquired
    EXPECT_EQ(taken->userContext, 200u);
    EXPECT_EQ(taken->priority, 9u);
    // The 95 voices below 31 are 46 at priority 5, 48 at 8 and the one just taken at 9; with the
    // first voice that makes 96 at 31.
    for (u32 i = 0; i < 95; ++i) ASSERT_NE(AXAcquireVoice(31, onDrop, 300), nullptr) << i;  // every lower voice goes
    u32 n31 = 0;
    for (u32 i = 0; i < AX_MAX_VOICES; ++i) n31 += AxVoice(i)->priority == 31 ? 1 : 0;
    EXPECT_EQ(n31, 96u);
    EXPECT_EQ(AXAcquireVoice(31, onDrop, 400), nullptr);  // 31 is never taken
}

// What the auxiliary callback saw and what it should answer, passed to it through its context
// pointer.
struct AuxSeen {
    s32 channel[4][AX_SAMPLES_PER_FRAME];
    s32 put;  // written into channel `into`
    u32 into;
};

// The callback's data is an array of channel pointers used both ways: it holds the sends on entry
// and is mixed as the return on exit. So each channel is copied out before it is overwritten.
void RecordAux(void* data, void* context) {
    auto* seen = static_cast<AuxSeen*>(context);
    auto** channels = static_cast<s32**>(data);
    for (u32 c = 0; c < 4; ++c) {
        std::memcpy(seen->channel[c], channels[c], sizeof seen->channel[c]);
        // The other channels are cleared, or the voice's own send would return and blur which
        // output was reached.
        for (u32 i = 0; i < AX_SAMPLES_PER_FRAME; ++i) channels[c][i] = c == seen->into ? seen->put : 0;
    }
}

TEST_F(AxTest, AuxiliaryCallbackSeesItsChannelsInOrderAndItsReturnIsMixed) {
    struct Case {
        u32 mode;
        // A pointer to member lets each case raise a different send of the otherwise zero mix.
        u16 AXPBMIX::*send;
        u32 sendChannel;  // where the send shows up
        u32 into;         // the callback's return channel
        bool left;        // which output it reaches
    };
    const Case cases[] = {
        {AX_MODE_STEREO, &AXPBMIX::vAuxAR, 0, 1, true},   // right, left, surround
        {AX_MODE_STEREO, &AXPBMIX::vAuxAL, 1, 0, false},
        {AX_MODE_DPL2, &AXPBMIX::vAuxAR, 0, 3, true},     // right, right surround, left surround, left
        {AX_MODE_DPL2, &AXPBMIX::vAuxCR, 1, 0, false},
        {AX_MODE_DPL2, &AXPBMIX::vAuxAS, 2, 0, false},
        {AX_MODE_DPL2, &AXPBMIX::vAuxAL, 3, 0, false},
    };
    for (const Case& c : cases) {
        // Mode and send channel packed into one number, to tell failing cases apart.
        SCOPED_TRACE(c.sendChannel + 10 * c.mode);
        // The mode and the registered callback are global, so each case starts the mixer again.
        AudioReset();
        AXInit();
        AXSetMode(c.mode);
        AuxSeen seen{};
        seen.put = 1234;
        seen.into = c.into;
        AXRegisterAuxACallback(RecordAux, &seen);
        AXVPB* v = AXAcquireVoice(10, nullptr, 0);
        Pcm16(v, PlacePcm16(std::vector<s16>(100, 500)), 100, false);
        AXPBVE ve{0x8000, 0};
        AXSetVoiceVe(v, &ve);
        AXPBMIX mix{};
        // The direct left and right gains stay zero, so whatever reaches the output came through
        // the auxiliary return.
        mix.*c.send = 0x8000;
        AXSetVoiceMix(v, &mix);
        AXSetVoiceState(v, AX_PB_STATE_RUN);
        AudioCaptureStart();
        AudioPump(1);
        const std::vector<s16> out = AudioCaptureTake();
        // Any sample inside the 100 played would do; sample 5 is also the one read from the
        // output, at positions 10 and 11.
        for (u32 ch = 0; ch < 4; ++ch) EXPECT_EQ(seen.channel[ch][5], ch == c.sendChannel ? 500 : 0) << "channel " << ch;
        EXPECT_EQ(out[10], c.left ? 1234 : 0);
        EXPECT_EQ(out[11], c.left ? 0 : 1234);
    }
}

// The digest is FNV-1a 64 over every sample's two bytes, low first, silent frames and loud ones
// alike; a voice's buses are silent again the frame after it stops.
TEST_F(AxTest, TheDigestFoldsEveryByteOfLoudAndSilentFrames) {
    // The digest runs on from frame to frame, so the expected one is continued from its value
    // here.
    const u64 start = AudioOutputStats().digest;
    AudioCaptureStart();
    for (const s16 level : {s16{1000}, s16{-3}}) {
        AXVPB* v = Voice();
        AXPBMIX mix{};
        mix.vR = 0x8000;
        mix.vS = 0x4000;  // folded into both sides
        // Replaces the mix set by Voice, so the left gain is now zero and the left output carries
        // the surround alone.
        AXSetVoiceMix(v, &mix);
        // Three samples fill only the first six values of a frame, which is why the silence check
        // below starts at 6.
        Pcm16(v, PlacePcm16({level, static_cast<s16>(-2 * level), 7}), 3, false);
        AXSetVoiceState(v, AX_PB_STATE_RUN);
        AudioPump(3);  // one loud frame, two silent
        AXFreeVoice(v);
    }
    const std::vector<s16> out = AudioCaptureTake();
    // Two levels at three frames each, with two values a sample.
    ASSERT_EQ(out.size(), 6u * AX_SAMPLES_PER_FRAME * 2);
    // Right 1000 plus the surround's 500 x 23170 / 32768 (353), the left the surround's alone.
    EXPECT_EQ(out[0], 353);
    EXPECT_EQ(out[1], 1353);
    for (std::size_t frame = 0; frame < 6; ++frame) {
        const bool loud = frame % 3 == 0;
        for (std::size_t i = 6; i < AX_SAMPLES_PER_FRAME * 2; ++i) {
            EXPECT_EQ(out[frame * AX_SAMPLES_PER_FRAME * 2 + i], 0) << "frame " << frame << " sample " << i;
        }
        // Index 1 is the first right sample; it is non-zero in frames 0 and 3, where the two
        // voices start.
        EXPECT_EQ(out[frame * AX_SAMPLES_PER_FRAME * 2 + 1] != 0, loud) << "frame " << frame;
    }
    u64 digest = start;
    // The same sum is rebuilt from the captured samples, silent ones included: a zero byte still
    // multiplies the digest, so leaving silent frames out would change it.
    for (const s16 sample : out) {
        const u16 bits = static_cast<u16>(sample);
        digest = (digest ^ (bits & 0xFFu)) * 0x100000001B3ull;
        digest = (digest ^ (bits >> 8)) * 0x100000001B3ull;
    }
    EXPECT_EQ(AudioOutputStats().digest, digest);
    EXPECT_EQ(AudioOutputStats().loudFrames, 2u);
}

// What mixes is every voice not free: one set free by its priority falls silent, and plays on once
// given a priority again.
TEST_F(AxTest, AVoiceMixesWhileItsPriorityHoldsIt) {
    AXVPB* low = Voice();
    AXVPB* high = Voice();
    // The voice freed first has the lower index, so the test also shows that a free voice does not
    // hide the ones after it.
    ASSERT_GT(high->index, low->index);
    // Constant samples in a loop give the same value at any position, so the first sample of a
    // frame tells which voices were mixed.
    Pcm16(low, PlacePcm16(std::vector<s16>(16, 700)), 16, true);
    Pcm16(high, PlacePcm16(std::vector<s16>(16, 50)), 16, true);
    AXSetVoiceState(low, AX_PB_STATE_RUN);
    AXSetVoiceState(high, AX_PB_STATE_RUN);
    EXPECT_EQ(Left(1)[0], 750);
    AXSetVoicePriority(low, AX_PRIORITY_FREE);
    EXPECT_EQ(Left(1)[0], 50);
    AXSetVoicePriority(high, AX_PRIORITY_FREE);
    EXPECT_EQ(Left(1)[0], 0);
    // Only the priority is given back; the voice was never stopped, so it needs no new start. The
    // other voice stays free, hence 700 and not 750.
    AXSetVoicePriority(low, 10);
    EXPECT_EQ(Left(1)[0], 700);
}

TEST_F(AxTest, InitIsCountedAndTheLastQuitSilencesEverything) {
    // The fixture has already called AXInit once, so two quits are needed to close the library.
    AXInit();  // a second user
    AXVPB* v = Voice();
    // 400 samples last for more than four frames, so the silence after the second quit cannot come
    // from the voice reaching its end.
    Pcm16(v, PlacePcm16(std::vector<s16>(400, 700)), 400, false);
    AXSetVoiceState(v, AX_PB_STATE_RUN);
    AXQuit();
    EXPECT_TRUE(AXIsInit());
    EXPECT_EQ(Left(1)[0], 700);
    AXQuit();
    EXPECT_FALSE(AXIsInit());
    EXPECT_EQ(Left(1)[0], 0);
    EXPECT_EQ(v->priority, AX_PRIORITY_FREE);
}

TEST(AudioOutputTest, ClockRendersOneFrameEvery3MsIntoTheWavAndTheDigest) {
    AudioReset();
    Testing::TempDir dir;
    const std::string wav = (dir.Path() / "out.wav").string();
    AudioSetWavPath(wav);
    // The test moves this clock by hand, so the number of frames rendered does not depend on the
    // machine's speed. It is put in place before audio output starts.
    SteppedClock clock(OSSecondsToTicks(100));
    TimeSource* previous = SetTimeSource(&clock);
    AXInit();
    AXVPB* v = AXAcquireVoice(10, nullptr, 0);
    AXPBADDR addr{AXPBADDR_LOOP_ON, AX_PB_FORMAT_PCM16, 0, 0, 0};
    const u32 at = PlacePcm16({-300});
    // Loop, end and current address are the same sample, which makes the voice a constant -300 for
    // as long as it runs.
    addr.loopAddress = addr.endAddress = addr.currentAddress = at;
    AXSetVoiceAddr(v, &addr);
    AXPBADPCM adpcm{};
    adpcm.gain = 0x0800;
    AXSetVoiceAdpcm(v, &adpcm);
    AXPBVE ve{0x8000, 0};
    AXSetVoiceVe(v, &ve);
    AXPBMIX mix{};
    mix.vR = 0x8000;
    AXSetVoiceMix(v, &mix);
    AXSetVoiceState(v, AX_PB_STATE_RUN);
    AIInit(nullptr);
    // The half frame on top shows that only whole frames are rendered: 10.5 frames of time give
    // 10.
    clock.AdvanceTicks(kAudioFrameTicks * 10 + kAudioFrameTicks / 2);
    AIReset();
    // Read before AudioFinish and the final reset, while the counters still hold this run.
    const AudioStats stats = AudioOutputStats();
    SetTimeSource(previous);
    // Finishes the WAV file before it is read back below.
    AudioFinish();
    EXPECT_EQ(stats.frames, 10u);
    // The peak is a magnitude, so -300 counts as 300.
    EXPECT_EQ(stats.peak, 300);
    EXPECT_EQ(stats.loudFrames, 10u);
    // FNV-1a 64 over each sample's two bytes, low first: left 0, right -300 (0xFED4).
    u64 digest = 0xCBF29CE484222325ull;
    // Ten frames of 96 samples, four bytes each. The start value above is the standard FNV-1a one,
    // so the digest must begin afresh at AudioReset.
    for (u32 i = 0; i < 960; ++i) {
        for (u8 byte : {u8{0}, u8{0}, u8{0xD4}, u8{0xFE}}) digest = (digest ^ byte) * 0x100000001B3ull;
    }
    EXPECT_EQ(stats.digest, digest);
    std::vector<s16> read;
    std::string error;
    ASSERT_TRUE(Testing::ReadWav(wav, read, &error)) << error;
    ASSERT_EQ(read.size(), 960u * 2);
    EXPECT_EQ(read[0], 0);
    EXPECT_EQ(read[1], -300);
    AudioReset();
}

// The sink receives only a frame and a count, with no context of its own, so what it hears is
// gathered in a global.
std::vector<s16> gHostHeard;
// The count is of sample pairs, hence twice as many values.
void HearOnHost(const s16* frame, u32 samples) { gHostHeard.insert(gHostHeard.end(), frame, frame + samples * 2); }

// The host's sound device is fed the very frames the WAV file receives, and nothing once removed.
TEST(AudioOutputTest, HostSinkHearsWhatTheWavHolds) {
    AudioReset();
    // The global outlives a test run, so repeats in one process would add to the old samples.
    gHostHeard.clear();
    Testing::TempDir dir;
    const std::string wav = (dir.Path() / "out.wav").string();
    AudioSetWavPath(wav);
    AudioSetHostSink(HearOnHost);
    SteppedClock clock(OSSecondsToTicks(100));
    TimeSource* previous = SetTimeSource(&clock);
    AXInit();
    AXVPB* v = AXAcquireVoice(10, nullptr, 0);
    const u32 at = PlacePcm16({-300});
    AXPBADDR addr{AXPBADDR_LOOP_ON, AX_PB_FORMAT_PCM16, at, at, at};
    AXSetVoiceAddr(v, &addr);
    AXPBADPCM adpcm{};
    adpcm.gain = 0x0800;
    AXSetVoiceAdpcm(v, &adpcm);
    AXPBVE ve{0x8000, 0};
    AXSetVoiceVe(v, &ve);
    AXPBMIX mix{};
    mix.vL = 0x8000;
    AXSetVoiceMix(v, &mix);
    AXSetVoiceState(v, AX_PB_STATE_RUN);
    AIInit(nullptr);
    // Again half a frame over, so exactly four frames fall due.
    clock.AdvanceTicks(kAudioFrameTicks * 4 + kAudioFrameTicks / 2);
    AIReset();
    AudioSetHostSink(nullptr);
    // These two frames come after the sink is gone; the count of heard samples below must still be
    // four frames.
    AudioPump(2);
    SetTimeSource(previous);
    AudioFinish();
    std::vector<s16> read;
    std::string error;
    ASSERT_TRUE(Testing::ReadWav(wav, read, &error)) << error;
    ASSERT_EQ(gHostHeard.size(), 4u * AX_SAMPLES_PER_FRAME * 2) << "four frames while the sink was there";
    // Only the first four frames are compared, as the file may go on past the sink's removal.
    EXPECT_EQ(std::vector<s16>(read.begin(), read.begin() + 4 * AX_SAMPLES_PER_FRAME * 2), gHostHeard);
    EXPECT_EQ(gHostHeard[0], -300) << "the voice's first sample, on the left";
    AudioReset();
}

TEST(AudioOutputTest, StoppedDmaRendersNothing) {
    AudioReset();
    AIStopDMA();
    // Pumping by hand is refused as well, not just the clock, while the DMA is stopped.
    AudioPump(3);
    EXPECT_EQ(AudioOutputStats().frames, 0u);
    // The reset also sets the DMA going again, since the same pump now gives three frames.
    AudioReset();
    AudioPump(3);
    EXPECT_EQ(AudioOutputStats().frames, 3u);
}

}  // namespace

namespace {

TEST(WencTest, FortySamplesGiveTwentyBytesTheSameEachTimeFromAFreshStart) {
    s16 pcm[40];
    // A ramp from -9000 to 10500, steep enough to move the step size and to leave the prediction
    // far from zero at the end.
    for (int i = 0; i < 40; ++i) pcm[i] = static_cast<s16>(i * 500 - 9000);
    WENCInfo a{}, b{};
    u8 first[20], again[20], next[20];
    EXPECT_EQ(WENCGetEncodeData(&a, WENC_FLAG_FIRST, pcm, 40, first), 20);
    EXPECT_EQ(WENCGetEncodeData(&a, WENC_FLAG_CONT, pcm, 40, next), 20);
    // The 0xAB bytes would make a useless step index if they were read, so equal output shows that
    // the first flag ignores the stored state.
    std::memset(&b, 0xAB, sizeof b);  // whatever the state held, a first block starts afresh
    EXPECT_EQ(WENCGetEncodeData(&b, WENC_FLAG_FIRST, pcm, 40, again), 20);
    EXPECT_EQ(std::memcmp(first, again, 20), 0);
    // The input is the same as for the first block; only the prediction and step index kept in a
    // can make the bytes differ.
    EXPECT_NE(std::memcmp(first, next, 20), 0);  // a continued block carries the state on
    // The first sample is far below the silent start: the top nibble codes a negative step.
    EXPECT_EQ(first[0] >> 4 & 8, 8);
}

}  // namespace
