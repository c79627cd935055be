// The VP6 kit on pictures of our own encoder: test cards come back within 30 dB, the right way up, in
// the bordered block; a damaged picture answers non-zero and leaves the previous one in place; the
// block comes through the memory hooks and its console address stands at offset 36 of the record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/console_memory.h"
#include "platform/vp6.h"
#include "testing/vp6_key_picture_writer.h"

namespace {

using Testing::Psnr;
using Testing::Vp6KeyPictureWriter;
using Testing::YuvPicture;

// The three accessors point at the first visible pixel of a plane, past its border, inside the
// decoder's own block. Nothing is copied, so the pixels must be read before VP6_StopDecoder frees
// the block.
struct Vp6Decoded {
    VP6_YUVConfig config{};
    const u8* Y() const { return config.Buffer + config.YOffset; }
    const u8* U() const { return config.Buffer + config.UOffset; }
    const u8* V() const { return config.Buffer + config.VOffset; }
};

class Vp6Kit : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(VP6_VPInitLibrary(), 0); }
    // The order matters: a decoder a test left running is stopped while the library is still up,
    // and the hooks are reset last, so its block goes back through the hooks that supplied it. The
    // null check skips tests that never got a decoder or have already stopped it.
    void TearDown() override {
        if (mInstance != nullptr) VP6_StopDecoder(&mInstance);
        VP6_VPDeInitLibrary();
        VP6_SetMemoryHooks(nullptr, nullptr);
    }
    void Start(int width, int height) { ASSERT_EQ(VP6_StartDecoder(&mInstance, width, height), 0); }
    // The size is passed on each call instead of being remembered from Start, so a test can ask
    // for one the decoder was not started with.
    s32 Decode(const std::vector<u8>& payload, int width, int height) {
        return VP6_DecodeFrameToYUV(mInstance, payload.data(), static_cast<u32>(payload.size()), width, height);
    }
    Vp6Decoded Picture() {
        Vp6Decoded decoded;
        EXPECT_EQ(VP6_GetYUVConfig(mInstance, &decoded.config), 0);
        return decoded;
    }

    VP6_INSTANCE* mInstance = nullptr;
};

// The block holds the picture bottom row first: each plane is compared from its last row up.
void ExpectCloseToCard(const YuvPicture& card, const Vp6Decoded& got) {
    const int cw = card.width / 2;
    const int ch = card.height / 2;
    const int ys = got.config.YStride;
    const int uvs = got.config.UVStride;
    // A negative stride walks the block upwards while the card is read downwards. For a card 48
    // rows high the luma walk starts at block row 47, which is compared with card row 0; the
    // chroma planes are half as large each way and start at row 23.
    EXPECT_GE(Psnr(card.y.data(), card.width, got.Y() + (card.height - 1) * ys, -ys, card.width, card.height), 30.0);
    EXPECT_GE(Psnr(card.u.data(), cw, got.U() + (ch - 1) * uvs, -uvs, cw, ch), 30.0);
    EXPECT_GE(Psnr(card.v.data(), cw, got.V() + (ch - 1) * uvs, -uvs, cw, ch), 30.0);
}

TEST_F(Vp6Kit, TestCardsDecodeWithinThirtyDecibelsBottomRowFirst) {
    struct Case {
        const char* name;
        YuvPicture card;
    };
    // 157 is 19 * 8 + 5, so that bar's edge falls inside a block. 100x70 is 6.25 by 4.375
    // macroblocks of 16 pixels, so the last column and row of macroblocks are only partly picture.
    const Case cases[] = {
        {"flat", YuvPicture::Flat(64, 48, 200, 90, 30)},
        {"gradient", YuvPicture::Gradient(320, 224)},
        {"bar left", YuvPicture::MovingBar(320, 224, 0, 24)},
        {"bar off the block grid", YuvPicture::MovingBar(320, 224, 157, 24)},
        {"size not in whole macroblocks", YuvPicture::Gradient(100, 70)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.card.width, c.card.height);
        ASSERT_EQ(Decode(Vp6KeyPictureWriter::Encode(c.card), c.card.width, c.card.height), 0);
        const Vp6Decoded got = Picture();
        ExpectCloseToCard(c.card, got);
        // The bar card's top band is brighter than its bottom: the block's first row is the card's
        // bottom row, its last the card's top row.
        const int last = c.card.height - 1;
        EXPECT_NEAR(got.Y()[1], c.card.Y(1, last), 4);
        EXPECT_NEAR(got.Y()[last * got.config.YStride], c.card.Y(0, 0), 4);
        // Every case has its own size and Start overwrites mInstance, so the decoder is stopped
        // before the next round.
        VP6_StopDecoder(&mInstance);
    }
}

// Luma has 48 pixels of border on each side: 640 + 96 = 736 and 480 + 96 = 576. Chroma halves all
// of it, to 368 by 288 with a border of 24. The planes follow each other without gaps, so the
// block takes 736 * 576 * 3 / 2 = 635904 bytes. No picture needs to be decoded first.
TEST_F(Vp6Kit, BlockLayoutIsBorderedAndContiguous) {
    Start(640, 480);
    const Vp6Decoded got = Picture();
    EXPECT_EQ(got.config.YStride, 736);
    EXPECT_EQ(got.config.UVStride, 368);
    EXPECT_EQ(got.config.YOffset, 48u * 736 + 48);
    EXPECT_EQ(got.config.UOffset, 736u * 576 + 24 * 368 + 24);
    EXPECT_EQ(got.config.VOffset - got.config.UOffset, 368u * 288);
    EXPECT_EQ(Vp6Layout::BlockBytes(640, 480), 736u * 576 * 3 / 2);
}

TEST_F(Vp6Kit, DamagedPicturesAnswerNonZeroAndThePreviousPictureStays) {
    const YuvPicture first = YuvPicture::Gradient(320, 224);
    const std::vector<u8> next = Vp6KeyPictureWriter::Encode(YuvPicture::MovingBar(320, 224, 40, 16));
    Start(320, 224);
    ASSERT_EQ(Decode(Vp6KeyPictureWriter::Encode(first), 320, 224), 0);

    std::vector<u8> noRows = next;
    // Each of these two copies differs from a good picture in a single byte, so a refusal can only
    // come from that byte.
    noRows[4] = 0;
    std::vector<u8> wrongVersion = next;
    wrongVersion[1] = 15 << 3;
    const std::vector<std::vector<u8>> damaged = {
        {next.begin(), next.begin() + 3}, {next.begin(), next.begin() + 200}, noRows, wrongVersion};
    for (const auto& payload : damaged) EXPECT_NE(Decode(payload, 320, 224), 0);
    EXPECT_NE(Decode(next, 320, 240), 0) << "a size other than the decoder's";
    EXPECT_NE(VP6_DecodeFrameToYUV(mInstance, next.data(), 0, 320, 224), 0);
    // One comparison covers all six refusals above: had any of them written into the block, the
    // first card would no longer match.
    ExpectCloseToCard(first, Picture());

    EXPECT_EQ(Decode(next, 320, 224), 0) << "the decoder goes on after damage";
}

TEST_F(Vp6Kit, RefusesSizesItCannotBorder) {
    // Zero, negative and odd sides are refused, an odd one having no whole half for chroma; 8192
    // is even and positive, so it tests the upper limit.
    for (auto [w, h] : {std::pair{0, 16}, {16, -2}, {15, 16}, {16, 9}, {8192, 16}}) {
        EXPECT_NE(VP6_StartDecoder(&mInstance, w, h), 0);
        EXPECT_EQ(mInstance, nullptr);
    }
    EXPECT_NE(VP6_DecodeFrameToYUV(nullptr, "x", 1, 16, 16), 0);
    EXPECT_NE(VP6_StopDecoder(&mInstance), 0);
}

// The hooks are plain functions with no context argument, so what they see is recorded in globals,
// which the test clears before use.
std::vector<u32> gVp6BlocksTaken;
std::vector<void*> gVp6BlocksFreed;

// The block has to come from a console arena, since only then does it have a console address to
// store in the record.
void* TakeConsoleBlock(u32 size) {
    gVp6BlocksTaken.push_back(size);
    return OSAllocFromMEM1ArenaLo(size, 32);
}
void NoteFreed(void* block) { gVp6BlocksFreed.push_back(block); }

TEST_F(Vp6Kit, BlockComesThroughTheHooksWithItsConsoleAddressAtOffset36) {
    gVp6BlocksTaken.clear();
    gVp6BlocksFreed.clear();
    VP6_SetMemoryHooks(TakeConsoleBlock, NoteFreed);
    Start(64, 32);
    // Exactly one block is taken, border included: 160 * 128 * 3 / 2 = 30720 bytes.
    ASSERT_EQ(gVp6BlocksTaken, std::vector<u32>{(64 + 96) * (32 + 96) * 3 / 2});
    const Vp6Decoded got = Picture();
    u32 word = 0;
    std::memcpy(&word, reinterpret_cast<const u8*>(&got.config) + 36, 4);
    EXPECT_EQ(Platform::FromConsoleAddress(word), got.config.Buffer);
    // Stopped here and not left to TearDown, so that the free can be checked. The config is a
    // copy, and its Buffer is only compared afterwards, not read.
    VP6_StopDecoder(&mInstance);
    EXPECT_EQ(gVp6BlocksFreed, std::vector<void*>{got.config.Buffer});
}

}  // namespace
