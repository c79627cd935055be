// The software mixer on its own: gain ramps, click-free stops, the output clamp, the voice filters,
// the 16-bit PCM family, and effect buses built from writer-made descriptions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "mix/mixi.h"
#include "snd_fixture.h"
#include "testing/effect_description_writer.h"

namespace {

using Testing::EffectDescriptionWriter;

// The mixer takes a plain callback that cannot capture, so the freed voice numbers are gathered in
// a global, which SetUp clears for each test.
std::vector<s32> gFreed;

// No driver and no thread run here: the mixer advances only when a test calls Frame, 96 samples at
// a time, so each sample can be checked by its index.
class Mixer : public ::testing::Test {
protected:
    void SetUp() override {
        gFreed.clear();
        SNDMEMI_init(SndTest::Heap(), SndTest::kHeapSize);
    }
    void TearDown() override { MIX_destroy(); }

    void Create(u8 channels = 2, u8 voices = 4) {
        // The rate is fixed at 32000 Hz, and the filter and effect numbers in these tests rest on
        // it. Voice numbers must stay below the voice count, four by default.
        const MIXCREATE create{32000, [](s32 v) { gFreed.push_back(v); }, voices, channels, 0};
        ASSERT_EQ(MIX_create(&create), 0);
    }

    // A 16-bit PCM voice on mixer voice `v`, loop end -1 for a one-shot.
    void Play(s32 v, const std::vector<s16>& samples, s32 loopstart = -1, s32 loopend = -1) {
        MIXPLAYINITPARAMS p{};
        // The samples are stored big-endian, as the console holds them. This only prepares the
        // voice: each test sets its gains and calls MIX_play itself, and the order of those two
        // matters for the ramp.
        p.data = SndTest::Place(SndTest::BigEndian(samples));
        p.channels = 1;
        p.frames = static_cast<s32>(samples.size());
        p.loopstart = loopstart;
        p.loopend = loopend;
        ASSERT_EQ(MIX_playinit(v, 7, MIXPLAY_MEMORY, &p), 0);
    }

    // One frame into `channels` buffers.
    std::vector<std::vector<s32>> Frame(s32 channels = 2) {
        // The buffers start at 12345, so a channel the mixer fails to write shows up where zero is
        // expected.
        std::vector<std::vector<s32>> out(static_cast<std::size_t>(channels), std::vector<s32>(96, 12345));
        // Pointers past `channels` stay null, so the count should match the one given to Create.
        s32* buffers[6] = {};
        for (s32 c = 0; c < channels; ++c) buffers[c] = out[static_cast<std::size_t>(c)].data();
        MIX_audioslice(buffers, 96);
        return out;
    }
};

TEST_F(Mixer, GainChangeRampsOverSixteenSamplesInSeventeenths) {
    Create();
    Play(0, std::vector<s16>(400, 1000));
    MIX_play(0);
    // The gain is set after the voice has started, so it ramps up from zero. Sample 0 is 1000 /
    // 17, cut to 58, sample 15 is 941, and sample 16 is the first at full level.
    SNDMIX_setdrygain(0, 0, 1.0f);
    const auto out = Frame();
    for (s32 k = 0; k < 16; ++k) EXPECT_EQ(out[0][k], static_cast<s32>(1000.0f * static_cast<f32>(k + 1) / 17.0f)) << k;
    EXPECT_EQ(out[0][16], 1000);
    EXPECT_EQ(out[0][95], 1000);
    EXPECT_EQ(out[1][40], 0);
    EXPECT_EQ(Frame()[0][0], 1000);  // settled: no ramp in the next frame
}

TEST_F(Mixer, StoppedVoiceFadesItsLastSampleOutOverTheNextFrame) {
    Create();
    Play(0, std::vector<s16>(400, 1000));
    // Set before the start, the gain applies from the first sample with no ramp, so the voice
    // stands at 500 when it is stopped.
    SNDMIX_setdrygain(0, 0, 0.5f);
    MIX_play(0);
    EXPECT_EQ(Frame()[0][0], 500);
    MIX_stop(0);
    const auto out = Frame();
    // The fade runs from 470 (500 × 16 / 17) at sample 0 down to 29 at sample 15, then zero.
    for (s32 k = 0; k < 16; ++k) EXPECT_EQ(out[0][k], static_cast<s32>(500.0f * static_cast<f32>(16 - k) / 17.0f)) << k;
    EXPECT_EQ(out[0][16], 0);
    EXPECT_EQ(Frame()[0][0], 0);
}

TEST_F(Mixer, OutputIsTruncatedAndClampedSymmetrically) {
    Create();
    Play(0, std::vector<s16>(96, 20000));
    Play(1, std::vector<s16>(96, -20000));
    // Each voice feeds its own output, so the two limits are met separately: 20000 × 2 = 40000 is
    // held at 32767 and -40000 at -32767, not -32768.
    SNDMIX_setdrygain(0, 0, 2.0f);
    SNDMIX_setdrygain(1, 1, 2.0f);
    MIX_play(0);
    MIX_play(1);
    const auto out = Frame();
    EXPECT_EQ(out[0][50], 32767);
    EXPECT_EQ(out[1][50], -32767);
}

TEST_F(Mixer, VoiceThatRunsOutEndsAndIsReportedFree) {
    Create();
    Play(2, std::vector<s16>(100, 7));
    SNDMIX_setdrygain(2, 0, 1.0f);
    MIX_play(2);
    EXPECT_EQ(MIX_getframe(2), 0);
    Frame();
    EXPECT_EQ(MIX_getframe(2), 96);
    // Four of the 100 samples are left for this frame and the rest is silence. The voice is not
    // reported yet: the mixer learns of the end only when it pulls again in the third frame.
    const auto second = Frame();
    EXPECT_EQ(second[0][3], 7);
    EXPECT_EQ(second[0][4], 0);
    EXPECT_TRUE(gFreed.empty());
    Frame();
    EXPECT_EQ(gFreed, std::vector<s32>{2});
    EXPECT_EQ(MIXI_voice(2)->state, 0);
    EXPECT_EQ(MIX_getframe(2), -1);
}

TEST_F(Mixer, VoiceFiltersAreAddedInOrderAndRemoved) {
    Create();
    Play(0, std::vector<s16>(400, 100));
    SNDMIXVOICE* v = MIXI_voice(0);
    MIX_setlowpass(0, 0.25f);
    ASSERT_NE(v->lowpass, nullptr);
    // round(0.25 × 32000) × 128 is a 4000 Hz cutoff: e = 0.25.
    EXPECT_FLOAT_EQ(v->lowpass->b, 0.25f);
    EXPECT_FLOAT_EQ(v->lowpass->a, 0.75f);
    // Pitch has 16 fractional bits. 5.0 is asked for and the step is held at 4.0.
    MIX_setpitch(0, 0x50000);
    EXPECT_EQ(v->pitch->step, 0x40000u);
    MIX_sethighpass(0, 200.0f);
    // The chain starts at the filter nearest the output: low-pass, high-pass, pitch, then the
    // sample reader. The calls came in another order, so the place is set by the filter and not by
    // when it was added.
    EXPECT_EQ(v->chain, v->lowpass);
    EXPECT_EQ(v->lowpass->input1, v->highpass);
    EXPECT_EQ(v->highpass->input1, v->pitch);
    EXPECT_EQ(v->pitch->input1, v->unpack);
    // 1.0 for the low-pass and 0.0 for the high-pass mean no filtering, and the filters are taken
    // out of the chain. The pitch stage stays and becomes the head.
    MIX_setlowpass(0, 1.0f);
    MIX_sethighpass(0, 0.0f);
    EXPECT_EQ(v->lowpass, nullptr);
    EXPECT_EQ(v->highpass, nullptr);
    EXPECT_EQ(v->chain, v->pitch);
}

TEST_F(Mixer, PitchTwoPlaysEveryOtherSample) {
    Create();
    std::vector<s16> ramp;
    for (s16 i = 0; i < 600; ++i) ramp.push_back(static_cast<s16>(i * 10));
    Play(0, ramp);
    SNDMIX_setdrygain(0, 0, 1.0f);
    MIX_setpitch(0, 0x20000);
    MIX_play(0);
    const auto out = Frame();
    EXPECT_EQ(out[0][0], 0);
    EXPECT_EQ(out[0][1], 20);
    // Output 95 reads sample 190, which holds 1900. The next frame goes on at sample 192, so the
    // position carries over between frames.
    EXPECT_EQ(out[0][95], 1900);
    EXPECT_EQ(Frame()[0][0], 1920);
}

struct PcmCase {
    const char* name;
    s32 loopstart, loopend;
    std::vector<s32> expected;  // frame indices of the sample, -1 for a zero
};

TEST_F(Mixer, PcmFamilyPlaysOnceOrLoops) {
    Create();
    std::vector<s16> samples;
    for (s16 i = 0; i < 100; ++i) samples.push_back(static_cast<s16>(i + 1));
    auto* data = SndTest::Place(SndTest::BigEndian(samples));
    std::vector<f32> in(512), out(512);
    // Both variants get the same loop points. The one-shot reader plays past them to the end, and
    // the looping one turns back after frame 19, which is still part of the loop.
    for (const s32 variant : {UNPACK_F, UNPACK_LF}) {
        alignas(16) unsigned char state[128]{};
        auto* f = reinterpret_cast<SFILTER*>(state);
        UNPACKINITPARAMS p{};
        p.data = data;
        p.frames = 100;
        p.loopstart = 10;
        p.loopend = 19;
        p.decode = 1;
        MIXI_unpacktable()[0].init[variant](f, &p);
        if (variant == UNPACK_F) {
            EXPECT_EQ(f->process(f, 96, in.data(), out.data(), 0), 96);
            EXPECT_EQ(out[95], 96.0f);
            // Four samples are left, yet the full 96 are returned, padded with zeros. The end is
            // reported as -1 by the pull after that.
            EXPECT_EQ(f->process(f, 96, in.data(), out.data(), 0), 96);
            EXPECT_EQ(out[3], 100.0f);
            for (s32 i = 4; i < 96; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)], 0.0f) << i;
            EXPECT_EQ(f->process(f, 96, in.data(), out.data(), 0), -1);
            // The init call filled in getframe. The one-shot position counts the frames handed
            // out, padding included, so it is 192 and not 100.
            EXPECT_EQ(p.getframe(f, nullptr), 192);
        } else {
            ASSERT_EQ(f->process(f, 35, in.data(), out.data(), 0), 35);
            // 1..20 (frames 0 to 19), then frames 10..19 twice over, from the start of the loop.
            for (s32 i = 0; i < 35; ++i) {
                const s32 frame = i < 20 ? i : 10 + (i - 20) % 10;
                EXPECT_EQ(out[static_cast<std::size_t>(i)], static_cast<f32>(frame + 1)) << i;
            }
            // After frames 0 to 19 come 15 more: 10 to 19 once, then 10 to 14, which leaves frame
            // 15 as the next.
            EXPECT_EQ(p.getframe(f, nullptr), 15);
        }
    }
}

TEST_F(Mixer, MonoEffectGraphIsRenderedOnceIntoBothChannels) {
    Create();
    EffectDescriptionWriter w;
    w.Variant(1);
    const int src = w.AddSource();
    const int amp = w.AddAmplifier(128, 1);
    w.Connect(static_cast<u32>(src), static_cast<u32>(amp));
    const auto bytes = w.Build();
    BUSNODE_INSTANCE* inst = MIX_initreverb(32000, 0, bytes.data(), static_cast<u32>(bytes.size()));
    ASSERT_NE(inst, nullptr);
    Play(0, std::vector<s16>(400, 1000));
    // Only the wet gain is set and the dry gains stay at zero, so all that is heard has passed
    // through the effect.
    SNDMIX_setwetgain(0, 0, 1.0f);
    MIX_play(0);
    // Half of 1000 on both outputs, from the first sample of the same frame.
    const auto out = Frame();
    EXPECT_EQ(out[0][0], 500);
    EXPECT_EQ(out[0][50], 500);
    EXPECT_EQ(out[1][50], 500);
    EXPECT_EQ(MIXI_stats().buses, 1u);
    // Each output has its own level, so both are set. The change ramps like a voice gain: 470 at
    // sample 0 and silence from sample 16.
    MIX_setFxOutputLevel(1, inst, 0.0f);
    MIX_setFxOutputLevel(0, inst, 0.0f);
    const auto faded = Frame();
    EXPECT_EQ(faded[0][0], static_cast<s32>(500.0f * 16.0f / 17.0f));
    EXPECT_EQ(faded[0][16], 0);
    MIX_restorereverb(0, inst);
    EXPECT_EQ(MIXI_stats().buses, 0u);
    EXPECT_EQ(MIX_getwetbuffer(0), nullptr);
}

TEST_F(Mixer, SixChannelsTakeTheWidestVariantAndFoldItsOutputs) {
    Create(6);
    EffectDescriptionWriter w;
    w.Variant(1);
    w.AddSource(1);
    // Variant 2 is the largest that fits in six channels. Variant 1 has no second output, so the
    // 500 on channel 3 shows which one was taken.
    w.Variant(2);
    const int src = w.AddSource();
    const int split = w.AddSplitter(1, 0);
    const int amp = w.AddAmplifier(128, 2);
    // The splitter's first output goes straight to graph output 1. Its second feeds the amplifier,
    // which halves 1000 to 500 for graph output 2.
    w.Connect(static_cast<u32>(src), static_cast<u32>(split)).Connect(static_cast<u32>(split), static_cast<u32>(amp), 2, 1);
    const auto bytes = w.Build();
    ASSERT_NE(MIX_initreverb(32000, 0, bytes.data(), static_cast<u32>(bytes.size())), nullptr);
    Play(0, std::vector<s16>(400, 1000));
    SNDMIX_setwetgain(0, 0, 1.0f);
    MIX_play(0);
    const auto out = Frame(6);
    // Graph output 1 → channel 0, folded into 1 and 2; output 2 → channel 3, folded into 4.
    EXPECT_EQ((std::vector<s32>{out[0][60], out[1][60], out[2][60], out[3][60], out[4][60], out[5][60]}),
              (std::vector<s32>{1000, 1000, 1000, 500, 500, 0}));
}

TEST_F(Mixer, DamagedDescriptionsAreRefusedWithOneLine) {
    Create();
    const auto good = [] {
        EffectDescriptionWriter w;
        w.Variant(2);
        w.AddSource(1);
        w.AddAmplifier(256, 2);
        w.Connect(0, 1);
        return w.Build();
    }();
    struct Case {
        const char* name;
        std::vector<u8> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"short header", std::vector<u8>(good.begin(), good.begin() + 40)});
    cases.push_back({"record cut off", std::vector<u8>(good.begin(), good.end() - 14)});
    // Each patched case differs from the good block in a single byte, so the refusal can be traced
    // to that one field.
    auto patched = [&](std::size_t at, u8 value) {
        auto b = good;
        b[at] = value;
        return b;
    };
    cases.push_back({"unknown type", patched(56 + 4, 12)});
    cases.push_back({"output beyond the variant", patched(56 + 5, 3)});
    cases.push_back({"connection to no module", patched(56 + 8 + 7, 2)});
    // This byte has the weight 0x100 in the second variant's count, so it adds 0x4000 modules to a
    // block that holds two.
    cases.push_back({"module count past the block", patched(8 + 4 + 2, 0x40)});
    {
        EffectDescriptionWriter w;
        w.Variant(3);
        w.AddSource(1);
        cases.push_back({"no variant at or below two channels", w.Build()});
    }
    {
        EffectDescriptionWriter w;
        w.Variant(1);
        w.AddAmplifier(256, 1);
        cases.push_back({"no source", w.Build()});
    }
    {
        EffectDescriptionWriter w;
        w.Variant(1);
        w.AddSource();
        // The two amplifiers feed each other and the source is joined to neither, so following the
        // inputs back from the output would never come to an end.
        w.AddAmplifier(256, 1);
        w.AddAmplifier(256);
        w.Connect(1, 2).Connect(2, 1);
        cases.push_back({"a loop", w.Build()});
    }
    for (const Case& c : cases) {
        // A new capture for each case keeps the line counts apart: every refusal must write
        // exactly one line and leave no bus behind.
        Morwel::PlatformTraceCapture trace;
        EXPECT_EQ(MIX_initreverb(32000, 0, c.bytes.data(), static_cast<u32>(c.bytes.size())), nullptr) << c.name;
        EXPECT_EQ(trace.Lines().size(), 1u) << c.name;
        EXPECT_EQ(MIXI_stats().buses, 0u) << c.name;
    }
    // The undamaged block still loads after all the refusals, which shows that it was the damage
    // that was refused and that the failed attempts left bus 0 usable.
    EXPECT_NE(MIX_initreverb(32000, 0, good.data(), static_cast<u32>(good.size())), nullptr);
}

}  // namespace
