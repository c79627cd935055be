// The decoder and the VP6 adapter on writer-made movies: the frame pool and its abort, the counter
// that counts the head, one extra decode while a little behind, the skip to the next key picture when
// far behind, the frame rate, the end of the source, and the shared shape over the kit's block.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decoder/Decoder.h"
#include "decoder/VP6Codec.h"
#include "platform/vp6.h"
#include "shape/TarnShape.h"
#include "testing/chunk_stream_writer.h"
#include "testing/movie_writer.h"
#include "vidra_fixture.h"

namespace {

using Testing::MovieWriter;
using Testing::YuvPicture;
using Vidra::CHUNK;
using Vidra::DECODER;

constexpr int kW = 32;
constexpr int kH = 16;

// A data source over a built movie, choosing the codec at the head chunk as the movie player does.
struct ChunkSource {
    // The chunks point into this string, so it must stay unchanged for as long as they are used.
    std::string movie;
    std::vector<CHUNK> chunks;
    std::size_t next = 0;
    int released = 0;

    explicit ChunkSource(std::string bytes) : movie(std::move(bytes)) {
        const auto* p = reinterpret_cast<const u8*>(movie.data());
        for (std::size_t at = 0; at + 8 <= movie.size();) {
            const u32 size = Testing::ChunkStreamWriter::SizeOf(p + at);
            chunks.push_back(CHUNK{nullptr, p + at, size});
            // The size counts the header, so this lands on the next chunk; fewer than 8 bytes left
            // end the walk.
            at += size;
        }
    }
    static void Get(DECODER* decoder, Vidra::STREAMER* streamer, CHUNK** out) {
        auto* self = reinterpret_cast<ChunkSource*>(streamer);
        *out = nullptr;
        if (self->next >= self->chunks.size()) return;
        CHUNK* chunk = &self->chunks[self->next++];
        *out = chunk;
        // Choosing inside the callback is what DECODER::GetFrame relies on: its test for a codec
        // comes right after this call. A later head chunk does not choose again.
        if (Vidra::VP6_CODEC_is_head_chunk_for_codec(Vidra::ChunkIdOf(chunk->m_DataToDecode)) && decoder->m_codec == nullptr) {
            decoder->ChooseCodec(Vidra::VP6_CODEC_create(), chunk);
        }
    }
    static void Release(DECODER*, Vidra::STREAMER* streamer, CHUNK*) { ++reinterpret_cast<ChunkSource*>(streamer)->released; }
};

// Picture k of a movie is a flat card of luma 20 + 20 k, so the shape tells which chunk was decoded.
YuvPicture Card(int k) { return YuvPicture::Flat(kW, kH, static_cast<u8>(20 + 20 * k), 128, 128); }

// Letter k, counted from 0, makes picture k + 1, so KF shows luma 40 and then 60.
std::string Movie(const std::string& kinds, u32 numerator = 25, u16 denominator = 1) {
    MovieWriter writer(kW, kH, numerator, denominator);
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (kinds[k] == 'K') writer.KeyPicture(Card(static_cast<int>(k) + 1));
        else writer.Picture(Card(static_cast<int>(k) + 1));
    }
    return writer.Build();
}

class MovieDecoder : public ::testing::Test {
protected:
    void Open(const std::string& movie, u32 outstanding = 2) {
        mSource = std::make_unique<ChunkSource>(movie);
        Vidra::CODEC_IDATA data;
        data.m_Streamer = reinterpret_cast<Vidra::STREAMER*>(mSource.get());
        data.m_GetDataFunc = ChunkSource::Get;
        data.m_ReleaseDataFunc = ChunkSource::Release;
        data.m_MaxFramesOutstanding = outstanding;
        // The settings are copied, so the local may go. On a second Open the old decoder dies
        // here, and its codec clears the static shape before the new decoder's first fetch creates
        // another.
        mDecoder = std::make_unique<DECODER>(&data);
    }
    // The luma the shared shape shows at its first visible pixel; -1 without pixels.
    int ShownLuma() const {
        TarnShape::TextureElement* texture = Vidra::FRAME::m_Shp != nullptr ? Vidra::FRAME::m_Shp->GetTexture() : nullptr;
        if (texture == nullptr || texture->GetData() == nullptr) return -1;
        const auto* block = static_cast<const u8*>(texture->GetData());
        // The picture sits inside a border 48 pixels wide, so its first pixel is at row 48, column
        // 48.
        return block[48 * Vp6Layout::YStride(kW) + 48];
    }
    Vidra::FRAME* Fetch(u32 n) {
        Vidra::FRAME* frame = mDecoder->GetFrame(n);
        // Given back at once, so tests that use only Fetch do not run out of frames; the pointer
        // returned serves just for a null check.
        if (frame != nullptr) mDecoder->m_codec->ReleaseFrame(frame);
        return frame;
    }
    void TearDown() override { mDecoder.reset(); }

    VidraTest::Host mHost;
    std::unique_ptr<ChunkSource> mSource;
    std::unique_ptr<DECODER> mDecoder;
};

TEST_F(MovieDecoder, FirstPictureComesAfterTheHeadAndTheCounterCountsBoth) {
    Open(Movie("KF", 30000, 1001));
    ASSERT_NE(Fetch(0), nullptr);
    EXPECT_EQ(mDecoder->GetCurrentFrameNumber(), 2u);
    EXPECT_NEAR(mDecoder->GetFrameRate(), 29.97f, 0.01f);
    // Picture 1 has luma 20 + 20; the codec is lossy, hence the margin.
    EXPECT_NEAR(ShownLuma(), 40, 3);
    TarnShape::TextureElement* texture = Vidra::FRAME::m_Shp->GetTexture();
    EXPECT_EQ(texture->GetWidth(), kW);
    EXPECT_EQ(texture->GetHeight(), kH);
    // The bordered block has 128 by 112 luma bytes and half as much again for chroma, 21504 in
    // all.
    EXPECT_EQ(texture->GetDataSize(), (kW + 96u) * (kH + 96u) * 3 / 2);
    EXPECT_EQ(mSource->released, 2) << "the head and the picture go back";

    ASSERT_NE(Fetch(0), nullptr) << "a frame at or below the counter still decodes the next picture";
    EXPECT_NEAR(ShownLuma(), 60, 3);
    EXPECT_EQ(Fetch(0), nullptr) << "the source has ended";
}

TEST_F(MovieDecoder, BehindByOneToSixteenDecodesOneExtraBeyondSkipsToTheNextKeyPicture) {
    struct Case {
        u32 request;
        int shownPicture;
        u32 counterAfter;
    };
    // Pictures 1..7: K F K F F K F. After two fetches the counter is 3.
    for (const Case& c : {Case{21, 6, 7}, Case{20, 4, 5}}) {
        SCOPED_TRACE(c.request);
        Open(Movie("KFKFFKF"));
        Fetch(0);
        Fetch(0);
        ASSERT_EQ(mDecoder->GetCurrentFrameNumber(), 3u);
        // The fetch first raises the counter to 4, so request 21 is 17 behind: pictures 3, 4 and 5
        // are dropped, although 3 is itself a key picture, and key picture 6 is shown at counter
        // 7. Request 20 is 16 behind: picture 3 is the extra decode and picture 4 is shown at
        // counter 5.
        ASSERT_NE(Fetch(c.request), nullptr);
        EXPECT_NEAR(ShownLuma(), 20 + 20 * c.shownPicture, 3);
        EXPECT_EQ(mDecoder->GetCurrentFrameNumber(), c.counterAfter);
    }
    Open(Movie("KFFFFFFF"));
    // The head and four pictures make 5. Fetch(10) raises that to 6, which is 4 behind, so picture
    // 5 is only decoded and picture 6 is shown at 7.
    for (int i = 0; i < 4; ++i) Fetch(0);
    ASSERT_EQ(mDecoder->GetCurrentFrameNumber(), 5u);
    Fetch(10);
    EXPECT_EQ(mDecoder->GetCurrentFrameNumber(), 7u) << "one extra picture, then the returned one";
    EXPECT_NEAR(ShownLuma(), 20 + 20 * 6, 3);
}

TEST_F(MovieDecoder, OneOutstandingGivesTwoFramesAndAThirdUnreleasedStopsWithTheMessage) {
    Open(Movie("KFF"), 1);
    Vidra::FRAME* first = mDecoder->GetFrame(0);
    Vidra::FRAME* second = mDecoder->GetFrame(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(VidraTest::TakeAbortMessage(), "");
    // The pool is the outstanding count plus 1, here 2, and both frames are still held. The null
    // can be checked because the abort call returns under test.
    EXPECT_EQ(mDecoder->GetFrame(0), nullptr);
    EXPECT_EQ(VidraTest::TakeAbortMessage(),
              "VP6_CODEC_INTERNAL::GetFrameFromList() out of frames did you call CODEC::ReleaseFrame( FRAME *Frame )\n");
    mDecoder->m_codec->ReleaseFrame(first);
    mDecoder->m_codec->ReleaseFrame(first);  // a second release of a free frame changes nothing
    mDecoder->m_codec->ReleaseFrame(second);
}

TEST_F(MovieDecoder, EndsCleanlyWithoutPicturesOrAUsableHead) {
    Open(Movie(""));
    // The usable head alone sets the rate, so it is 25 though no picture follows.
    EXPECT_EQ(Fetch(0), nullptr) << "a source that ends right after the head";
    EXPECT_FLOAT_EQ(mDecoder->GetFrameRate(), 25.0f);

    Open("");
    EXPECT_EQ(Fetch(0), nullptr) << "no head at all";
    EXPECT_EQ(mDecoder->m_codec, nullptr);
    EXPECT_EQ(mDecoder->GetCurrentFrameNumber(), 0u);
    EXPECT_FLOAT_EQ(mDecoder->GetFrameRate(), 0.0f);

    MovieWriter odd(33, 16, 25, 0);
    odd.KeyPicture(YuvPicture::Flat(32, 16, 1, 2, 3));
    Open(odd.Build());
    EXPECT_EQ(Fetch(0), nullptr) << "an odd width is refused";
    EXPECT_FLOAT_EQ(mDecoder->GetFrameRate(), 0.0f);
}

TEST_F(MovieDecoder, DamagedPictureIsStillHandedOutAndThePreviousPictureStays) {
    MovieWriter writer(kW, kH, 25, 1);
    // Six bytes of payload are enough to reach the kit's decoder, whose failure then leaves the
    // shape alone.
    writer.KeyPicture(Card(1)).Chunk("MV0F", std::string(6, '\x7f')).Picture(Card(3));
    Open(writer.Build());
    Fetch(0);
    EXPECT_NE(Fetch(0), nullptr);
    EXPECT_NEAR(ShownLuma(), 40, 3);
    Fetch(0);
    EXPECT_NEAR(ShownLuma(), 80, 3);
}

TEST_F(MovieDecoder, DecodedPictureIsTheCardWithinThirtyDecibels) {
    // A gradient, unlike a flat card, would show a picture that is shifted or read with the wrong
    // stride.
    const YuvPicture card = YuvPicture::Gradient(96, 64);
    MovieWriter writer(96, 64, 25, 1);
    writer.KeyPicture(card);
    Open(writer.Build());
    ASSERT_NE(Fetch(0), nullptr);
    const auto* block = static_cast<const u8*>(Vidra::FRAME::m_Shp->GetTexture()->GetData());
    const u32 stride = Vp6Layout::YStride(96);
    // Only the visible 96 by 64 pixels are compared, starting past the border; the card's rows are
    // 96 bytes apart, the block's a full stride.
    EXPECT_GE(Testing::Psnr(card.y.data(), 96, block + 48 * stride + 48, static_cast<int>(stride), 96, 64), 30.0);
}

}  // namespace
