/*
 * Writes the test movie: numbered picture cards with a stereo tone, left and right at different
 * pitches. MovieFile encodes the whole sound first and then, for each picture, writes the card
 * followed by the stretch of sound that belongs to it. The block counter carries over from one
 * picture to the next, so the chunks together cover the sound without gap or overlap.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "testing/movie_writer.h"
#include "testing/sound_stream_writer.h"
#include "testing/test_disc.h"
#include "testing/xa_writer.h"

namespace Testing {

namespace {

// Index into a plane stored row by row; widened before multiplying so the product can't overflow
// an int.
std::size_t At(int stride, int row, int x) { return static_cast<std::size_t>(row) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x); }

// Sample k takes its phase from first + k, so a tone made in pieces continues without a jump.
std::vector<std::int16_t> Tone(int hertz, int first, int count) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const double phase = 2.0 * std::numbers::pi * hertz * (first + k) / TestDisc::kMovieSoundRate;
        samples[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(std::lround(TestDisc::kMovieToneAmplitude * std::sin(phase)));
    }
    return samples;
}

}  // namespace

// Colour bars fill the top rows, and below them a bright mark stands index steps from the left,
// which tells the pictures apart.
YuvPicture TestDisc::MovieCard(int index) {
    YuvPicture card = YuvPicture::Flat(kMovieWidth, kMovieHeight, kMovieBandY, 128, 128);
    for (int row = 0; row < kMovieHeight; ++row) {
        for (int x = 0; x < kMovieWidth; ++x) {
            std::uint8_t y = kMovieBandY;
            if (row < kMovieBarRows) {
                y = kMovieBars[x / kMovieBarWidth].y;
            } else if (x >= kMovieMarkStep * index && x < kMovieMarkStep * index + kMovieMarkWidth) {
                y = kMovieMarkY;
            }
            card.y[At(kMovieWidth, row, x)] = y;
        }
    }
    for (int row = 0; row < kMovieBarRows / 2; ++row) {
        for (int x = 0; x < kMovieWidth / 2; ++x) {
            // The colour planes have half the width and height, so column x covers luma columns 2x
            // and 2x + 1; doubling it picks the same bar as the luma loop. The rows below the bars
            // keep the neutral 128.
            const MovieBar& bar = kMovieBars[2 * x / kMovieBarWidth];
            card.u[At(kMovieWidth / 2, row, x)] = bar.u;
            card.v[At(kMovieWidth / 2, row, x)] = bar.v;
        }
    }
    return card;
}

std::string TestDisc::MovieFile(int pictures) {
    MovieWriter writer(kMovieWidth, kMovieHeight, 25, 1);
    const int total = pictures * kMovieFramesPerPicture;
    // Each channel coded as one XA stream (codec version 3: the decoder's history carries from chunk to
    // chunk); the data chunks cut it at whole blocks of 28 frames, each chunk ending at the first block
    // boundary at or after its picture's last frame.
    const XaSample left = XaWriter::Encode(Tone(kMovieLeftHz, 0, total), true);
    const XaSample right = XaWriter::Encode(Tone(kMovieRightHz, 0, total), true);
    constexpr int kBlockBytes = 15;
    SoundStreamWriter sound;
    // The header carries the frame count of the whole movie, not of one chunk, and goes in before
    // the first picture.
    sound.Header(2, kMovieSoundRate, static_cast<std::uint32_t>(total), kMovieSoundFormat, {}, 3);
    writer.Chunks(sound.Build());
    int block = 0;
    for (int k = 0; k < pictures; ++k) {
        // Picture 0 is always a key picture, so the later ones have something to build on.
        if (k % kMovieKeyInterval == 0) {
            writer.KeyPicture(MovieCard(k));
        } else {
            writer.Picture(MovieCard(k));
        }
        // Rounds up to whole blocks. With 1000 frames to a picture, picture 0 would end at block
        // 36, which is 1008 frames, and picture 1 at block 72.
        const int end = ((k + 1) * kMovieFramesPerPicture + XaWriter::kBlockSamples - 1) / XaWriter::kBlockSamples;
        const auto bytes = [&](const XaSample& channel) {
            return std::string(channel.data.begin() + block * kBlockBytes, channel.data.begin() + end * kBlockBytes);
        };
        std::string data = bytes(left);
        // Pads the left channel to a multiple of 4 before the right one is appended: 35 blocks are
        // 525 bytes and become 528, which is then the right channel's offset.
        data.resize((data.size() + 3) / 4 * 4, '\0');
        const std::uint32_t second = static_cast<std::uint32_t>(data.size());
        data += bytes(right);
        // The last block may reach past the sound's end, so the count is capped: with two pictures
        // of 1000 frames the second chunk has 2000 - 1008 = 992 frames, not 1008.
        const int frames = std::min(end * XaWriter::kBlockSamples, total) - block * XaWriter::kBlockSamples;
        SoundStreamWriter chunk;
        chunk.Data(static_cast<std::uint32_t>(frames), {0, second}, data);
        if (k + 1 == pictures) {
            chunk.End();
        }
        writer.Chunks(chunk.Build());
        // The next chunk starts where this one stopped.
        block = end;
    }
    return writer.Build();
}

// Built once: every language's copy and every disc written in one process share the bytes.
const std::string& TestDisc::BootBackgroundMovieFile() {
    static const std::string movie = MovieFile(kMoviePictures);
    return movie;
}

}  // namespace Testing
