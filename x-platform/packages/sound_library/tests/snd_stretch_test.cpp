// Time stretch by grains: the action chosen from the accumulated error, crossfaded splices, the tail
// and the pass-through cases, and the private input buffer's room.
#include <gtest/gtest.h>

#include <vector>

#include "mix/timestretch.h"
#include "snd_fixture.h"

namespace {

struct Ramp : SFILTER {
    f32 next = 0.0f;
};

s32 RampProcess(SFILTER* state, s32 frames, f32*, f32* output, s32) {
    auto* s = static_cast<Ramp*>(state);
    for (s32 i = 0; i < frames; ++i) output[i] = s->next++;
    return frames;
}

class Stretch : public ::testing::Test {
protected:
    void SetUp() override {
        SNDMEMI_init(SndTest::Heap(), SndTest::kHeapSize);
        mRamp.process = RampProcess;
    }
    void TearDown() override { SFILTER_timestretchrestore(&mState); }

    // Data: half grain `half`, `total` frames, every splice byte `splice`.
    void Init(u8 half, u32 total, u8 splice, u16 ratio) {
        mData = {0, half, static_cast<u8>(total >> 24), static_cast<u8>(total >> 16), static_cast<u8>(total >> 8),
                 static_cast<u8>(total)};
        mData.resize(mData.size() + 4096, splice);
        mState = TIMESTRETCHSTATE{};
        SFILTER_timestretchinit(&mState, mData.data(), static_cast<u32>(mData.size()), -1);
        SFILTER_timestretchsetratio(&mState, ratio);
        mState.input1 = &mRamp;
    }

    std::vector<f32> Pull(s32 frames) {
        std::vector<f32> in(4096), out(4096);
        const s32 n = mState.process(&mState, frames, in.data(), out.data(), 0);
        out.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
        return out;
    }

    static std::vector<f32> Sequence(s32 from, s32 count) {
        std::vector<f32> v;
        for (s32 i = 0; i < count; ++i) v.push_back(static_cast<f32>(from + i));
        return v;
    }

    Ramp mRamp{};
    TIMESTRETCHSTATE mState{};
    std::vector<u8> mData;
};

TEST_F(Stretch, RatioOneKeepsEveryGrain) {
    Init(4, 1000, 3, 4096);
    EXPECT_EQ(Pull(20), Sequence(0, 20));
    EXPECT_EQ(Pull(20), Sequence(20, 20));
    EXPECT_EQ(mState.error, 0.0f);
}

TEST_F(Stretch, HalfRatioDropsOnATieAndCrossfadesTheSplice) {
    // G 512 (a half grain of 256 does not fit the data's byte, so the state is set by hand), splice
    // byte 0 and so offset 256: keeping and dropping both leave an error of 256, and the tie drops.
    mData.assign(16, 0);
    SFILTER_timestretchinit(&mState, nullptr, 0, -1);
    mState.grain = 512;
    mState.cursor = mData.data();
    mState.cursorend = mData.data() + mData.size();
    mState.remaining = 1024;
    mState.ratio = 0.5f;
    std::vector<f32> hold(512), output(1024);
    mState.hold = hold.data();
    mState.output = output.data();
    EXPECT_EQ(stretchframesneeded(&mState, 768), 1024);
    const std::vector<f32> in = Sequence(0, 1024);
    std::vector<f32> out(768);
    EXPECT_EQ(stretch(&mState, 768, in.data(), out.data()), 768);
    EXPECT_EQ(mState.error, 256.0f);
    EXPECT_EQ(mState.remaining, 0);
    // w rises 0 → 1 over the grain: out[j] = j + 256 w for j < 256; the second grain's frames 256 on
    // close the output.
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[128], 128.0f + 256.0f * 128.0f / 512.0f);
    EXPECT_EQ(out[512], 768.0f);
    EXPECT_EQ(out[767], 1023.0f);
    mState.hold = mState.output = nullptr;
}

TEST_F(Stretch, DoubleRatioRepeatsAGrainAndReplaysTheNextWhole) {
    // G 8, splice 4: keep leaves -8, repeating -4, so the first grain is repeated by 4 frames.
    Init(4, 1000, 0, 8192);
    const auto out = Pull(20);
    EXPECT_EQ((std::vector<f32>(out.begin(), out.begin() + 4)), Sequence(0, 4));
    EXPECT_EQ(out[4], 4.0f);  // the crossfade starts on the grain 4 frames on
    EXPECT_EQ(out[12], 8.0f);  // and the next grain follows whole, itself repeated
    EXPECT_EQ(mState.error, -8.0f);  // -4 per repeat
}

TEST_F(Stretch, ShortDataKeepsGrainsThenPassesTheTail) {
    // Fewer than 2G left: the grain is kept whatever the ratio; fewer than G: the tail passes.
    Init(4, 12, 0, 2048);
    EXPECT_EQ(Pull(12), Sequence(0, 12));
    // Data used up, or a total of 0: the pull goes straight to the input.
    EXPECT_EQ(Pull(5), Sequence(12, 5));
    Init(4, 0, 0, 2048);
    EXPECT_EQ(Pull(5), Sequence(17, 5));
}

TEST_F(Stretch, PrivateInputBufferHoldsEveryNeededFrame) {
    // 71 grains of 8 and a tail of 7: 575 frames needed, one short of a multiple of 64.
    Init(4, 575, 0, 4096);
    ASSERT_EQ(stretchframesneeded(&mState, 575), 575);
    EXPECT_EQ(Pull(575), Sequence(0, 575));
    EXPECT_GE(mState.inputcapacity - 2, 575);
}

}  // namespace
