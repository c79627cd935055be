#pragma once
// Builds movies as the movie library reads them: an "MVhd" head (width and height as little-endian
// 16-bit values at 12 and 14, the frame-rate numerator as a little-endian 32-bit value at 24 and its
// denominator as a 16-bit value at 28), then picture chunks, "MV0K" for key pictures and "MV0F" for the
// others, each holding one compressed VP6 picture after its 8-byte header, with sound chunks ("SC..")
// interleaved as a test places them. Our encoder writes key pictures only, so "MV0F" chunks carry key
// pictures too: every picture decodes on its own while the skipping rules still see the chunk kinds.
#include <cstdint>
#include <string>

#include "testing/chunk_stream_writer.h"
#include "testing/yuv_picture.h"

namespace Testing {

class MovieWriter {
public:
    MovieWriter(int width, int height, std::uint32_t rateNumerator, std::uint16_t rateDenominator);

    MovieWriter& KeyPicture(const YuvPicture& picture);
    MovieWriter& Picture(const YuvPicture& picture);
    // Any chunk as it stands (sound chunks from SoundStreamWriter::Build, damaged pictures).
    MovieWriter& Chunks(const std::string& chunks);
    MovieWriter& Chunk(const char (&id)[5], const std::string& payload);

    std::string Build() const { return mChunks.Build(); }

private:
    ChunkStreamWriter mChunks;
};

}  // namespace Testing
