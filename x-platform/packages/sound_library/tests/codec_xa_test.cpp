// The XA block decoder: the prediction filters, raw blocks, leftovers between calls and the fed
// block's limits.
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "codec/xadec.h"
#include "codec_fixture.h"
#include "testing/xa_writer.h"

namespace {

using Snd::CZephXABLKDecf;
using Testing::XaWriter;

std::vector<u8> Join(std::initializer_list<std::vector<u8>> parts) {
    std::vector<u8> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Pads the head with zeros to a full block; zero residuals leave only the prediction. The head
// must not be longer than 28, as nothing checks it.
std::array<int, 28> Values(std::initializer_list<int> head) {
    std::array<int, 28> values{};
    int i = 0;
    for (int v : head) values[i++] = v;
    return values;
}

struct XaDecode : CodecTest::Decoders {
    // Destroyed before the base class clears the codec hooks, so the decoder is also freed while
    // they are set.
    std::unique_ptr<CZephXABLKDecf> decoder{new CZephXABLKDecf};

    std::vector<f32> Pull(s32 count) {
        // The filler is a value no test expects, so samples that Decode counts but does not write
        // show up as wrong ones. Decode must also advance the pointer by exactly the count it
        // returns.
        std::vector<f32> out(static_cast<std::size_t>(count), -99999.0f);
        f32* p = out.data();
        const s32 got = decoder->Decode(&p, count);
        EXPECT_EQ(p, out.data() + got);
        out.resize(static_cast<std::size_t>(got));
        return out;
    }
};

// Filter 0 predicts nothing and shift 12 scales by 2^0, so the output is the stored 4-bit values
// themselves. The ramp covers all sixteen, and the upper eight codes must come out negative.
TEST_F(XaDecode, FilterZeroShiftTwelveGivesTheSignExtendedValues) {
    std::array<int, 28> values{};
    for (int i = 0; i < 28; ++i) values[i] = (i % 16) - 8;
    const auto block = XaWriter::Block(0, 12, values);
    ASSERT_EQ(decoder->Feed(block.data(), static_cast<s32>(block.size()), 28), 0);
    const auto out = Pull(28);
    ASSERT_EQ(out.size(), 28u);
    for (int i = 0; i < 28; ++i) EXPECT_EQ(out[i], static_cast<f32>(values[i])) << i;
}

// x = v * 2^(12 - shift) + K0 * y1 + K1 * y2, worked by hand from the history (y1 100, y2 40).
TEST_F(XaDecode, PredictionFiltersAndShifts) {
    struct Case {
        int filter, shift;
        std::array<f32, 3> expected;
    };
    // Each output becomes y1 for the next sample and the old y1 becomes y2, hence the nested
    // terms. For filter 2 with shift 8, the first sample is 1 * 2^4 + 1.796875 * 100 - 0.8125 * 40
    // = 163.1875, and the second then uses y1 = 163.1875 and y2 = 100.
    const Case cases[] = {
        // v = 1, 0, -1 throughout.
        {0, 10, {4.0f, 0.0f, -4.0f}},
        {1, 12, {1.0f + 93.75f, 0.9375f * 94.75f, -1.0f + 0.9375f * (0.9375f * 94.75f)}},
        {2, 8, {16.0f + 179.6875f - 32.5f, 1.796875f * 163.1875f - 0.8125f * 100.0f,
                -16.0f + 1.796875f * (1.796875f * 163.1875f - 81.25f) - 0.8125f * 163.1875f}},
        {3, 12, {1.0f + 153.125f - 34.375f, 1.53125f * 119.75f - 85.9375f,
                 -1.0f + 1.53125f * (1.53125f * 119.75f - 85.9375f) - 0.859375f * 119.75f}},
        // Filters past the table use the last one.
        {7, 12, {1.0f + 153.125f - 34.375f, 1.53125f * 119.75f - 85.9375f,
                 -1.0f + 1.53125f * (1.53125f * 119.75f - 85.9375f) - 0.859375f * 119.75f}},
        // Shifts 13 to 15 leave only the prediction.
        {1, 13, {93.75f, 0.9375f * 93.75f, 0.9375f * 0.9375f * 93.75f}},
        {0, 15, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        // Only 3 of the 28 fed frames are pulled, and Feed refuses a new block while frames are
        // left, so each case needs a new decoder.
        decoder.reset(new CZephXABLKDecf);
        decoder->SetState({100.0f, 40.0f});
        const auto block = XaWriter::Block(c.filter, c.shift, Values({1, 0, -1}));
        // A block is 15 bytes: one for filter and shift, then 28 values of 4 bits in 14 bytes.
        ASSERT_EQ(decoder->Feed(block.data(), 15, 28), 0);
        const auto out = Pull(3);
        ASSERT_EQ(out.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(out[i], c.expected[i], 1e-3f) << "filter " << c.filter << " shift " << c.shift << " " << i;
        }
    }
}

TEST_F(XaDecode, PartBlocksLeaveTheRestForTheNextCall) {
    std::array<int, 28> a{};
    std::array<int, 28> b{};
    for (int i = 0; i < 28; ++i) {
        a[i] = (i % 15) - 7;
        b[i] = 7 - (i % 13);
    }
    const auto data = Join({XaWriter::Block(0, 12, a), XaWriter::Block(0, 12, b)});
    ASSERT_EQ(decoder->Feed(data.data(), static_cast<s32>(data.size()), 56), 0);
    // Takes all of the first block and two samples of the second, which leaves 26 samples decoded
    // but not yet handed out.
    const auto first = Pull(30);
    ASSERT_EQ(first.size(), 30u);
    EXPECT_EQ(first[27], static_cast<f32>(a[27]));
    EXPECT_EQ(first[28], static_cast<f32>(b[0]));
    EXPECT_EQ(first[29], static_cast<f32>(b[1]));
    // The refused call must leave the current block as it was: the next pull still gets its 26
    // samples.
    EXPECT_EQ(decoder->Feed(data.data(), 30, 28), -1);  // frames are left
    // The 26 kept samples come out next, and the fed block then has nothing more to give.
    const auto rest = Pull(40);
    ASSERT_EQ(rest.size(), 26u);
    for (int i = 0; i < 26; ++i) EXPECT_EQ(rest[i], static_cast<f32>(b[i + 2])) << i;
    EXPECT_TRUE(Pull(10).empty());
}

TEST_F(XaDecode, LeftoversAreDroppedWhenTheFedFramesRunOut) {
    const auto block = XaWriter::Block(0, 12, Values({1, 2, 3, 4, 5, 6}));
    // Only 4 of the block's 28 samples are claimed, so 24 decoded ones stay over. They belong to
    // no claimed frame and must not come out after the next Feed.
    ASSERT_EQ(decoder->Feed(block.data(), 15, 4), 0);
    EXPECT_EQ(Pull(10).size(), 4u);
    ASSERT_EQ(decoder->Feed(block.data(), 15, 28), 0);
    EXPECT_EQ(Pull(1)[0], 1.0f);  // from a new block, not the old block's fifth sample
}

// A raw block takes 61 bytes: a marker, two 16-bit history values and 28 samples of 16 bits. The
// history for the next block comes from its header, not from its last samples. The block before
// ends in zeros, so the header is the only source of 100 and -20.
TEST_F(XaDecode, RawBlockSetsTheHistoryAndItsSamplesDoNot) {
    std::array<s16, 28> raw{};
    for (int i = 0; i < 28; ++i) raw[i] = static_cast<s16>(-1000 * i + 7);
    const auto data = Join({XaWriter::Block(0, 12, Values({5, 5, 5})), XaWriter::RawBlock(100, -20, raw),
                            XaWriter::Block(2, 15, {})});
    ASSERT_EQ(data.size(), 15u + 61u + 15u);
    ASSERT_EQ(decoder->Feed(data.data(), static_cast<s32>(data.size()), 84), 0);
    const auto out = Pull(84);
    ASSERT_EQ(out.size(), 84u);
    for (int i = 0; i < 28; ++i) EXPECT_EQ(out[28 + i], static_cast<f32>(raw[i])) << i;
    // Filter 2 with silent residuals continues from the raw block's header history (100, -20).
    const f32 x0 = 1.796875f * 100.0f - 0.8125f * -20.0f;
    EXPECT_NEAR(out[56], x0, 1e-3f);
    EXPECT_NEAR(out[57], 1.796875f * x0 - 0.8125f * 100.0f, 1e-3f);
    // After the pull, y1 is the last sample decoded, so GetState can hand the history on to a
    // later block.
    EXPECT_NEAR(decoder->GetState().y1, out[83], 1e-3f);
}

TEST_F(XaDecode, FeedRefusalsAndBlocksCutShort) {
    const auto block = XaWriter::Block(0, 12, Values({3}));
    EXPECT_EQ(decoder->Feed(nullptr, 15, 28), -1);
    // 56 frames claimed but only one whole block and part of a raw one present: the block ends there.
    auto data = Join({block, std::vector<u8>{0xEE, 0, 1, 0, 2}});
    // Feed accepts the claim without matching it to the byte count; the shortage shows only in
    // Decode, which gives the one whole block. The frames that cannot be decoded are then given
    // up, or the Feed below would be refused.
    ASSERT_EQ(decoder->Feed(data.data(), static_cast<s32>(data.size()), 56), 0);
    EXPECT_EQ(Pull(56).size(), 28u);
    EXPECT_TRUE(Pull(56).empty());
    EXPECT_EQ(decoder->Feed(block.data(), 14, 28), 0);  // accepted again; one byte short of a block
    EXPECT_TRUE(Pull(28).empty());
}

// The size check also shows that the encoder chose no raw blocks: 20 blocks of 15 bytes, where a
// raw one would take 61.
TEST_F(XaDecode, SearchedFiltersFollowASignal) {
    std::vector<s16> samples(28 * 20);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<s16>(std::lround(12000.0 * std::sin(0.07 * i) + 3000.0 * std::sin(0.9 * i)));
    }
    const auto coded = XaWriter::Encode(samples, true);
    ASSERT_EQ(coded.data.size(), 20u * 15u);
    ASSERT_EQ(decoder->Feed(coded.data.data(), static_cast<s32>(coded.data.size()),
                            static_cast<s32>(samples.size())), 0);
    const auto out = Pull(static_cast<s32>(samples.size()));
    ASSERT_EQ(out.size(), samples.size());
    double error = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Exact equality, so the writer's own reconstruction and the decoder must do the same
        // float arithmetic in the same order. A change to the order in just one of them can fail
        // here.
        EXPECT_EQ(out[i], coded.decoded[i]) << i;
        error += (out[i] - samples[i]) * static_cast<double>(out[i] - samples[i]);
        energy += static_cast<double>(samples[i]) * samples[i];
    }
    EXPECT_LT(error, energy * 1e-3);  // better than 30 dB
}

}  // namespace
