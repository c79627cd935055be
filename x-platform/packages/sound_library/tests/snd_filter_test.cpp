// The filter graph: chain order, connections, and each filter's formula on hand-worked samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "mix/sfilter.h"
#include "snd_fixture.h"

namespace {

// A source that counts its pulls and hands out a given signal.
struct Counted : SFILTER {
    std::vector<f32> signal;
    // Index of the next unread sample. It stops at the signal's end, so the resampler test can
    // read from it how far ahead a filter has pulled.
    std::size_t at = 0;
    s32 pulls = 0;
};

// Past the end of the signal the source goes on giving zeros and still returns the full count, so
// it never reports an end and a filter's tail can be pulled for as long as a test likes.
s32 CountedProcess(SFILTER* state, s32 frames, f32*, f32* output, s32) {
    auto* s = static_cast<Counted*>(state);
    ++s->pulls;
    for (s32 i = 0; i < frames; ++i) output[i] = s->at < s->signal.size() ? s->signal[s->at++] : 0.0f;
    return frames;
}

// Each test builds one filter in mState and feeds it from mSource. The heap is set up again before
// every test over the same static block, so nothing allocated by one test is carried into the
// next.
class FilterGraph : public ::testing::Test {
protected:
    void SetUp() override { SNDMEMI_init(SndTest::Heap(), SndTest::kHeapSize); }

    // Feeds `filter` from a counted source with the signal and pulls `frames` once.
    std::vector<f32> Run(SFILTER* filter, s32 frames) {
        filter->input1 = &mSource;
        // Both buffers hold 512 samples, so one call must not ask for more. The echo test pulls
        // its 700 samples as 400 and 300 for this reason. The filter's own state lives outside, so
        // calls can follow one another.
        std::vector<f32> in(512), out(512);
        const s32 n = filter->process(filter, frames, in.data(), out.data(), 0);
        // A negative count from the filter becomes an empty vector, which fails a comparison with
        // expected samples instead of resizing to a huge length.
        out.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
        return out;
    }

    // Assigning a new Source replaces the signal and also sets the read position and pull count
    // back to zero. The node keeps its address, and Run links it again on each call.
    Counted mSource = Source({});
    static Counted Source(std::vector<f32> signal) {
        Counted c{};
        c.process = CountedProcess;
        c.signal = std::move(signal);
        return c;
    }
    // Raw storage for whichever state the create function under test lays out, so that state must
    // fit in 256 bytes at 16-byte alignment. Tests that loop run create again over the bytes of
    // the case before.
    alignas(16) unsigned char mState[256]{};
};

// Only the order is set. The process pointer stays null, so these nodes can be linked and unlinked
// but not pulled.
SFILTER Node(u16 order) {
    SFILTER f{};
    f.order = order;
    return f;
}

TEST_F(FilterGraph, ChainIsKeptInOrderFromTheConsumer) {
    // The orders are added out of sequence on purpose: 40, 240, then 80 must give 40, 80, 240 when
    // followed through input1 from the head.
    SFILTER a = Node(40), b = Node(240), c = Node(80), d = Node(80);
    SFILTER* chain = nullptr;
    SFILTER_add(&chain, &a);
    SFILTER_add(&chain, &b);
    SFILTER_add(&chain, &c);
    ASSERT_EQ(chain, &a);
    EXPECT_EQ(a.input1, &c);
    EXPECT_EQ(c.input1, &b);
    EXPECT_EQ(b.input1, nullptr);
    EXPECT_EQ(b.output1, &c);
    EXPECT_EQ(c.output1, &a);
    // An equal order goes nearer the consumer.
    SFILTER_add(&chain, &d);
    EXPECT_EQ(a.input1, &d);
    EXPECT_EQ(d.input1, &c);
    // Removing the head and an inner filter relinks both ways; a stranger changes nothing.
    SFILTER stranger = Node(80);
    // The stranger has the same order as c and d, so removal has to match the node itself and not
    // its order.
    SFILTER_remove(&chain, &stranger);
    SFILTER_remove(&chain, &a);
    EXPECT_EQ(chain, &d);
    EXPECT_EQ(d.output1, nullptr);
    SFILTER_remove(&chain, &c);
    EXPECT_EQ(d.input1, &b);
    EXPECT_EQ(b.output1, &d);
}

TEST_F(FilterGraph, ConnectTakesOnlyAFreeInputAndKnownLinks) {
    SFILTER a = Node(0), b = Node(0), c = Node(0);
    // The third argument picks the output of the first filter and the fourth the input of the
    // second: output 2 of a goes to input 1 of c, and c keeps the output number in port.
    EXPECT_EQ(SFILTER_connect(&a, &c, 2, 1), 0);
    EXPECT_EQ(c.input1, &a);
    EXPECT_EQ(a.output2, &c);
    EXPECT_EQ(c.port, 2);
    // Input 1 is already taken, so the call must fail before it writes anything: the old link, b's
    // output and the port all stay as they were.
    EXPECT_EQ(SFILTER_connect(&b, &c, 1, 1), -1);
    EXPECT_EQ(c.input1, &a);
    EXPECT_EQ(b.output1, nullptr);
    EXPECT_EQ(c.port, 2);
    // Input 2 is free in this call, so the refusal can only come from the output number 3. The
    // next call has a valid output and fails on input 0.
    EXPECT_EQ(SFILTER_connect(&b, &c, 3, 2), -1);
    EXPECT_EQ(SFILTER_connect(&b, &c, 1, 0), -1);
    EXPECT_EQ(c.input2, nullptr);
}

TEST_F(FilterGraph, FirLowPassTapsSumToOne) {
    for (const s32 cutoff : {100, 1000, 4000, 8000, 15000}) {
        SFILTER_createLPFFIR8(mState);
        auto* s = reinterpret_cast<LPFSTATE*>(mState);
        const s32 params[] = {cutoff * 256, 32000 * 256};
        SFILTER_modifyLPFFIR8(s, params);
        const f32* c = s->fir.c;
        // The filter has nine symmetric taps and stores the four outer pairs once, so each of
        // those counts twice and the centre c[4] once. Their sum is the gain for a constant
        // signal.
        EXPECT_NEAR(2 * (c[0] + c[1] + c[2] + c[3]) + c[4], 1.0f, 1e-5f) << cutoff;
    }
}

TEST_F(FilterGraph, FirPassesAConstantAtItsDcGainAfterTheDelayLineFills) {
    mSource = Source(std::vector<f32>(32, 1000.0f));
    SFILTER_createLPFFIR8(mState);
    const s32 params[] = {4000 * 256, 32000 * 256};
    SFILTER_modifyLPFFIR8(reinterpret_cast<LPFSTATE*>(mState), params);
    const auto out = Run(reinterpret_cast<SFILTER*>(mState), 16);
    EXPECT_LT(out[0], 1000.0f);
    // Sample 8 is the first for which all nine taps read 1000. At sample 0 only one tap does, and
    // the others still read the empty delay line.
    EXPECT_NEAR(out[8], 1000.0f, 0.05f);
    EXPECT_NEAR(out[15], 1000.0f, 0.05f);
}

TEST_F(FilterGraph, RcLowPassFollowsItsRecursion) {
    // 8 kHz at 32 kHz: e = 0.5, so a = b = 0.5 at gain 1.0.
    mSource = Source({1000, 1000, 1000, 0});
    SFILTER_createLPFRC(mState);
    const s32 params[] = {8000 * 256, 32000 * 256, 256};
    SFILTER_modifyLPFRC(reinterpret_cast<LPFRCSTATE*>(mState), params);
    const auto out = Run(reinterpret_cast<SFILTER*>(mState), 4);
    // Each output is half the input plus half the output before: 500, then 500 + 250 = 750, 500 +
    // 375 = 875, and 0 + 437.5. Every value is exact in binary, so plain equality holds.
    EXPECT_EQ(out, (std::vector<f32>{500, 750, 875, 437.5f}));
}

TEST_F(FilterGraph, ResonatorPassesItsInputOutsideTheStableRange) {
    struct Case {
        s32 centre, bandwidth;
    };
    // With r = 1 - pi × bandwidth / rate, 21000 Hz gives about -1.06, outside the unit circle. The
    // other two cases put the centre at 0 and at half the rate, the ends of the range. The 40000
    // shows that passing through does not clamp.
    for (const Case c : {Case{1000, 21000}, Case{0, 100}, Case{16000, 100}}) {
        mSource = Source({1, -2, 3, 40000});
        SFILTER_createRESON(mState);
        const s32 params[] = {c.centre * 256, 32000 * 256, c.bandwidth * 256, 256};
        SFILTER_modifyRESON(reinterpret_cast<RESONSTATE*>(mState), params);
        EXPECT_EQ(Run(reinterpret_cast<SFILTER*>(mState), 4), (std::vector<f32>{1, -2, 3, 40000})) << c.centre;
    }
    // Inside it, an impulse rings. At a quarter of the rate c = 0, so g = 1 - r², and the ring
    // alternates through -r² y[n-2].
    mSource = Source({1000, 0, 0});
    SFILTER_createRESON(mState);
    const s32 params[] = {8000 * 256, 32000 * 256, 1000 * 256, 256};
    auto* s = reinterpret_cast<RESONSTATE*>(mState);
    SFILTER_modifyRESON(s, params);
    const f32 r = 1.0f - 3.14159265f * 1000.0f / 32000.0f;
    const auto out = Run(s, 3);
    // Here r is about 0.9018 and r² about 0.8133, so the outputs are near 186.7, 0 and -151.9.
    EXPECT_NEAR(out[0], (1 - r * r) * 1000.0f, 1e-2f);
    EXPECT_NEAR(out[1], 0.0f, 1e-2f);
    EXPECT_NEAR(out[2], -r * r * (1 - r * r) * 1000.0f, 1e-2f);
}

TEST_F(FilterGraph, EchoIsAnAllPassOverAPrimeLengthLine) {
    // Feedback 64 gives g = 32/127; a 16 ms delay at 32 kHz: 16 × the first prime from 32 on = 16 × 37.
    std::vector<f32> impulse(700, 0.0f);
    impulse[0] = 1000.0f;
    mSource = Source(impulse);
    SFILTER_createECHO(mState);
    auto* s = reinterpret_cast<ECHOSTATE*>(mState);
    const s32 params[] = {64, 32000 * 256, 16};
    ASSERT_TRUE(SFILTER_modifyECHO(s, params));
    EXPECT_EQ(s->length, 592);
    const f32 g = 32.0f / 127.0f;
    const auto first = Run(s, 400);
    const auto second = Run(s, 300);
    EXPECT_NEAR(first[0], -g * 1000.0f, 1e-3f);
    EXPECT_NEAR(first[1], 0.0f, 1e-3f);
    // The line is 592 samples long, so the first echo falls at index 192 of the second pull. It
    // can only appear there if the delay line lives on between calls.
    EXPECT_NEAR(second[592 - 400], 1000.0f * (1 - g * g), 1e-2f);
    SFILTER_echorestore(s);
    EXPECT_EQ(s->line, nullptr);
}

TEST_F(FilterGraph, SplitterPullsItsInputOnceForTwoConsumers) {
    mSource = Source({1, 2, 3, 4, 5, 6});
    SFILTER_createSPLIT(mState);
    auto* s = reinterpret_cast<SFILTER*>(mState);
    EXPECT_EQ(Run(s, 3), (std::vector<f32>{1, 2, 3}));
    EXPECT_EQ(mSource.pulls, 1);
    // The second consumer gets the block kept from the first pull. The third call starts a new
    // pair, and only then is the source asked again.
    EXPECT_EQ(Run(s, 3), (std::vector<f32>{1, 2, 3}));
    EXPECT_EQ(mSource.pulls, 1);
    EXPECT_EQ(Run(s, 3), (std::vector<f32>{4, 5, 6}));
    EXPECT_EQ(mSource.pulls, 2);
    SFILTER_splitrestore(s);
}

TEST_F(FilterGraph, MixerAddsItsTwoInputsAndAmplifierScales) {
    Counted second = Source({10, 20, 30});
    mSource = Source({1, 2, 3});
    SFILTER_createMIX(mState);
    auto* mixer = reinterpret_cast<SFILTER*>(mState);
    // Run links only input1, so the second source is attached by hand.
    mixer->input2 = &second;
    EXPECT_EQ(Run(mixer, 3), (std::vector<f32>{11, 22, 33}));
    SFILTER_mixerrestore(mixer);

    mSource = Source({100, -64});
    SFILTER_createAMPLF(mState);
    // Gains have eight fractional bits: 128 / 256 = 0.5.
    const s32 half[] = {128};
    SFILTER_modifyAMPLF(reinterpret_cast<AMPLFSTATE*>(mState), half);
    EXPECT_EQ(Run(reinterpret_cast<SFILTER*>(mState), 2), (std::vector<f32>{50, -32}));
}

TEST_F(FilterGraph, OutputConverterTruncatesAndClampsToSymmetricRange) {
    mSource = Source({40000.0f, -40000.0f, 1.9f, -1.9f, -32767.5f});
    SFILTER_ft24_32init(mState);
    const auto out = Run(reinterpret_cast<SFILTER*>(mState), 5);
    std::vector<s32> words(out.size());
    // The converter writes 32-bit integers into the float buffer, so the bits are copied out
    // unchanged. A cast of each float would convert values that are not floats.
    std::memcpy(words.data(), out.data(), out.size() * sizeof(s32));
    EXPECT_EQ(words, (std::vector<s32>{32767, -32767, 1, -1, -32767}));
}

TEST_F(FilterGraph, ResamplerInterpolatesWithItsWeightAndKeepsFourSamplesAhead) {
    std::vector<f32> ramp;
    for (int i = 0; i < 64; ++i) ramp.push_back(1000.0f * static_cast<f32>(i));
    mSource = Source(ramp);
    SFILTER_rsfinit(mState, 0, 0);
    auto* s = reinterpret_cast<RSFSTATE*>(mState);
    SFILTER_rsfsetpitch(s, 0x8000);
    // Half a step: in[k] + 32768 × w × 1000, w a little under 1/65536.
    const f32 half = 32768.0f * std::bit_cast<f32>(0x377FFC9Cu) * 1000.0f;
    // The weight is just below 1/65536, so a half step lands a little under 500. An exact 500
    // would mean another weight was in use.
    EXPECT_LT(half, 500.0f);
    EXPECT_EQ(Run(s, 4), (std::vector<f32>{0, half, 1000, 1000 + half}));
    EXPECT_EQ(mSource.at, 6u);  // two new frames and four ahead
    EXPECT_EQ(Run(s, 4), (std::vector<f32>{2000, 2000 + half, 3000, 3000 + half}));
    EXPECT_EQ(mSource.at, 8u);

    // At 1.0 before any history it copies.
    mSource = Source({5, 6, 7});
    SFILTER_rsfinit(mState, 0, 0);
    EXPECT_EQ(Run(reinterpret_cast<SFILTER*>(mState), 3), (std::vector<f32>{5, 6, 7}));
}

}  // namespace
