// The MT speech codec's block decoder: the excitation codes, pitch prediction, the synthesis filter,
// codec version 1 lead bytes and patches, and the fed block's limits.
#include <cmath>
#include <memory>
#include <vector>

#include "codec/mtdec.h"
#include "codec_fixture.h"
#include "testing/mt_stream_writer.h"

namespace {

using Snd::CMTBLKDecf;
using Testing::MtStreamWriter;

// Coefficient indices whose table entries are all 0.0: the synthesis passes the excitation through.
constexpr int kFlat[12] = {0, 0, 0, 0, 16, 16, 16, 16, 16, 16, 16, 16};

struct MtDecode : CodecTest::Decoders {
    std::unique_ptr<CMTBLKDecf> decoder{new CMTBLKDecf};
    std::vector<u8> bytes;

    void FeedStream(const MtStreamWriter& stream, s32 frames, s32 version = 0) {
        bytes = stream.Data();
        decoder->SetCodecVersion(version);
        ASSERT_EQ(decoder->Feed(bytes.data(), static_cast<s32>(bytes.size()), frames), 0);
    }
    std::vector<f32> Pull(s32 count) {
        std::vector<f32> out(static_cast<std::size_t>(count));
        f32* p = out.data();
        const s32 got = decoder->Decode(&p, count);
        EXPECT_EQ(p, out.data() + got);
        out.resize(static_cast<std::size_t>(got));
        return out;
    }
};

// Mode 0, prefix codes for every first index (threshold 32), gain[0] = 8, ratio 1.04.
MtStreamWriter PrefixStream() {
    MtStreamWriter stream;
    stream.Header(0, 0, 0, 0);
    return stream;
}

TEST_F(MtDecode, PrefixCodesSwitchAfterLargeValues) {
    MtStreamWriter stream = PrefixStream();
    stream.Indices(kFlat).Subframe(0, 0, 0);
    // Code 0 for 0, -1, +1; -3 and +4 switch to code 1, whose +-1 and 0 switch back; then +6 and -6.
    const int values[] = {0, -1, 1, 2, -3, 1, 4, 0, -1, 6, -6, 2};
    for (int v : values) stream.Value(v);
    // An escape read in code 1: six ones and a 0, then 1, 1, 0 and sign 1: +9.
    stream.Bits(0x3F, 7).Bits(0b011, 3).Bits(1, 1);
    // An escape in code 0 (after +9 the code stays 1, so go back to 0 with a zero first).
    stream.Value(0).Bits(0x7F, 8).Bits(0b0, 1).Bits(0, 1);  // -7
    stream.Bits(0b00, 2).Zeros(108 - 16);                    // code 1's zero, back to code 0
    for (int s = 1; s < 4; ++s) stream.Subframe(0, 0, 0).Zeros(108);
    FeedStream(stream, 432);
    const auto out = Pull(432);
    ASSERT_EQ(out.size(), 432u);
    const float expected[] = {0, -1, 1, 2, -3, 1, 4, 0, -1, 6, -6, 2, 9, 0, -7, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], 8.0f * expected[i]) << i;
    for (int i = 16; i < 432; ++i) ASSERT_EQ(out[i], 0.0f) << i;
}

TEST_F(MtDecode, RunsWriteSevenPlusTheirCountAndStopAtTheSubframe) {
    MtStreamWriter stream = PrefixStream();
    stream.Indices(kFlat).Subframe(0, 0, 0).Value(5).Run(70);  // code 1's run, 6 bits of 63
    stream.Value(3).Zeros(36);  // positions 71 to 107
    stream.Subframe(0, 0, 0).Zeros(100).Bits(0xFF, 8).Bits(63, 6);  // 70 wanted, 8 left
    stream.Subframe(0, 0, 0).Value(-2).Zeros(107).Subframe(0, 0, 0).Zeros(108);
    FeedStream(stream, 432);
    const auto out = Pull(432);
    ASSERT_EQ(out.size(), 432u);
    EXPECT_EQ(out[0], 40.0f);
    for (int i = 1; i <= 70; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_EQ(out[71], 24.0f);
    EXPECT_EQ(out[216], -16.0f);  // the third subframe starts where it should
}

TEST_F(MtDecode, PitchPredictionAndGainLadder) {
    MtStreamWriter stream;
    stream.Header(0, 0, 1, 10);  // gain[0] = 16, each next 1.05 times the last
    const float gain2 = 16.0f * 1.05f * 1.05f;
    stream.Indices(kFlat).Subframe(0, 0, 2).Value(1).Zeros(107);
    stream.Subframe(0, 15, 0).Zeros(108);  // lag 0, pitch gain 1: subframe 0 again
    stream.Subframe(10, 5, 0).Zeros(108);  // 118 back at a third
    stream.Subframe(0, 0, 0).Zeros(108);
    // Next frame: lag 255 reaches 363 back, past the 324 kept samples for its first 39.
    stream.Indices(kFlat).Subframe(255, 15, 0).Zeros(108);
    for (int s = 1; s < 4; ++s) stream.Subframe(0, 0, 0).Zeros(108);
    FeedStream(stream, 864);
    const auto out = Pull(864);
    ASSERT_EQ(out.size(), 864u);
    EXPECT_NEAR(out[0], gain2, 1e-4f);
    EXPECT_NEAR(out[108], gain2, 1e-4f);
    EXPECT_NEAR(out[226], gain2 / 3.0f, 1e-4f);
    EXPECT_NEAR(out[432 + 39], gain2, 1e-4f);  // frame sample 108 of the last frame, 363 back
    for (int i = 432; i < 432 + 39; ++i) ASSERT_EQ(out[i], 0.0f) << i;
}

TEST_F(MtDecode, SynthesisFollowsTheCoefficientsInFourSteps) {
    // First coefficient index 24 (-0.412698), the rest 0.0: y[n] = x[n] - k y[n - 1], with k moving
    // to its value a quarter at a time: 12 samples at k / 4, 12 at k / 2, 12 at 3k / 4, then k.
    const float k = -0.412698f;
    int indices[12] = {24, 0, 0, 0, 16, 16, 16, 16, 16, 16, 16, 16};
    MtStreamWriter stream = PrefixStream();
    stream.Indices(indices).Subframe(0, 0, 0).Value(1).Zeros(49).Value(1).Zeros(57);
    for (int s = 1; s < 4; ++s) stream.Subframe(0, 0, 0).Zeros(108);
    FeedStream(stream, 432);
    const auto out = Pull(432);
    ASSERT_EQ(out.size(), 432u);
    EXPECT_NEAR(out[0], 8.0f, 1e-5f);
    EXPECT_NEAR(out[1], -k / 4 * 8.0f, 1e-5f);
    EXPECT_NEAR(out[2], k * k / 16 * 8.0f, 1e-5f);
    EXPECT_NEAR(out[13] / out[12], -k / 2, 1e-4f);
    EXPECT_NEAR(out[25] / out[24], -3 * k / 4, 1e-4f);
    EXPECT_NEAR(out[51] / out[50], -k, 1e-4f);
    EXPECT_NEAR(out[52] / out[51], -k, 1e-4f);
}

TEST_F(MtDecode, HalfRateExcitationWithAndWithoutInterpolation) {
    for (int fill = 0; fill < 2; ++fill) {
        MtStreamWriter stream;
        stream.Header(1, 0, 0, 0).Indices(kFlat).Subframe(0, 0, 0).PhaseFill(1, fill).Value(1).Zeros(53);
        for (int s = 1; s < 4; ++s) stream.Subframe(0, 0, 0).PhaseFill(0, 1).Zeros(54);
        decoder.reset(new CMTBLKDecf);
        FeedStream(stream, 432);
        const auto out = Pull(432);
        ASSERT_EQ(out.size(), 432u);
        if (fill == 1) {
            EXPECT_EQ(out[1], 8.0f);
            EXPECT_EQ(out[0], 0.0f);
            EXPECT_EQ(out[2], 0.0f);
        } else {
            // The fixed gain halves; the odd positions between take the half-band weights of the +1.
            EXPECT_NEAR(out[1], 4.0f, 1e-5f);
            EXPECT_NEAR(out[0], 4.0f * 0.5973859f, 1e-5f);
            EXPECT_NEAR(out[2], 4.0f * 0.5973859f, 1e-5f);
            EXPECT_NEAR(out[4], 4.0f * -0.1145916f, 1e-5f);
            EXPECT_NEAR(out[6], 4.0f * 0.0180327f, 1e-5f);
            EXPECT_EQ(out[8], 0.0f);
        }
    }
}

TEST_F(MtDecode, ThreeLevelCodeAtOrAboveTheThreshold) {
    MtStreamWriter stream;
    stream.Header(0, 15, 0, 0);  // threshold 17; the first index 32 is above it
    int indices[12] = {32, 0, 0, 0, 16, 16, 16, 16, 16, 16, 16, 16};
    stream.Indices(indices).Subframe(0, 0, 0).Level(2).Level(-2).Level(0).Level(2);
    for (int i = 4; i < 108; ++i) stream.Level(0);
    for (int s = 1; s < 4; ++s) {
        stream.Subframe(0, 0, 0);
        for (int i = 0; i < 108; ++i) stream.Level(0);
    }
    FeedStream(stream, 432);
    const auto out = Pull(4);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], 16.0f);
    EXPECT_EQ(out[1], -16.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 16.0f);
}

MtStreamWriter& SilentFrame(MtStreamWriter& stream, float first) {
    stream.Indices(kFlat).Subframe(0, 0, 0).Value(static_cast<int>(first)).Zeros(107);
    for (int s = 1; s < 4; ++s) stream.Subframe(0, 0, 0).Zeros(108);
    return stream;
}

TEST_F(MtDecode, VersionOneLeadBytesAndPatches) {
    MtStreamWriter stream;
    stream.Lead(true).Header(0, 0, 0, 0);
    SilentFrame(stream, 1).Patch(429, {100, -200, 300, 400, 500}).Lead(false);
    SilentFrame(stream, 2).Lead(true);
    SilentFrame(stream, 3).Patch(0, {-7});
    FeedStream(stream, 3 * 432, 1);
    const auto out = Pull(3 * 432);
    ASSERT_EQ(out.size(), 3u * 432u);
    EXPECT_EQ(out[0], 8.0f);
    // The patch replaces the frame's samples from its offset; the two past the frame are passed over.
    EXPECT_EQ(out[428], 0.0f);
    EXPECT_EQ(out[429], 100.0f);
    EXPECT_EQ(out[430], -200.0f);
    EXPECT_EQ(out[431], 300.0f);
    EXPECT_EQ(out[432], 16.0f);  // the next frame reads on after the patch's bytes
    EXPECT_EQ(out[864], -7.0f);
    EXPECT_EQ(out[865], 0.0f);
}

TEST_F(MtDecode, FeedRefusalsAndFramesCutShort) {
    EXPECT_EQ(decoder->Feed(nullptr, 10, 432), -1);
    MtStreamWriter stream = PrefixStream();
    SilentFrame(stream, 1);
    stream.Indices(kFlat).Subframe(0, 0, 0);  // a frame that stops after its first subframe's fields
    FeedStream(stream, 864);
    EXPECT_EQ(decoder->Feed(bytes.data(), 4, 10), -1);  // frames are left
    EXPECT_EQ(Pull(864).size(), 432u);
    EXPECT_TRUE(Pull(10).empty());
    EXPECT_EQ(decoder->Feed(bytes.data(), static_cast<s32>(bytes.size()), 10), 0);
}

TEST_F(MtDecode, StateCarriesTheFrameAndTheResetFlagAcrossBlocks) {
    MtStreamWriter first = PrefixStream();
    SilentFrame(first, 1);
    FeedStream(first, 100);
    ASSERT_EQ(Pull(100).size(), 100u);
    Snd::MTFSTATE state{};
    decoder->GetState(&state);
    EXPECT_EQ(state.waiting, 332);
    EXPECT_EQ(state.reset, 0);
    // Without the reset flag the next block has no header: frame bits from its first bit.
    MtStreamWriter second;
    SilentFrame(second, 3);
    FeedStream(second, 432);
    const auto out = Pull(432);
    ASSERT_EQ(out.size(), 432u);
    EXPECT_EQ(out[331], 0.0f);  // the old frame's last sample
    EXPECT_EQ(out[332], 24.0f);
    // With it set, the header is read again (gain[0] = 16 now).
    decoder->SetState({0, 0, 1});
    MtStreamWriter third;
    third.Header(0, 0, 1, 0);
    SilentFrame(third, 1);
    FeedStream(third, 432);
    EXPECT_EQ(Pull(1)[0], 16.0f);
}

}  // namespace
