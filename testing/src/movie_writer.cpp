/*
 * Assembles a movie as a run of tagged chunks. The constructor puts the header chunk first, and
 * later calls add pictures or other chunks in call order.
 */
#include "testing/movie_writer.h"

#include "testing/byte_writer.h"
#include "testing/sound_stream_writer.h"
#include "testing/vp6_key_picture_writer.h"

namespace Testing {

namespace {

std::string Coded(const YuvPicture& picture) {
    const auto bytes = Vp6KeyPictureWriter::Encode(picture);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

MovieWriter::MovieWriter(int width, int height, std::uint32_t rateNumerator, std::uint16_t rateDenominator) {
    ByteWriter head;
    head.Zeros(4).LE16(static_cast<std::uint32_t>(width)).LE16(static_cast<std::uint32_t>(height)).Zeros(8);
    head.LE32(rateNumerator).LE16(rateDenominator).Zeros(2);
    mChunks.Chunk(FourCcLE("MVhd"), head.String());
}

MovieWriter& MovieWriter::KeyPicture(const YuvPicture& picture) { return Chunk("MV0K", Coded(picture)); }

// Runs the same encoder as KeyPicture, so the two chunks differ only in their id.
MovieWriter& MovieWriter::Picture(const YuvPicture& picture) { return Chunk("MV0F", Coded(picture)); }

MovieWriter& MovieWriter::Chunks(const std::string& chunks) {
    mChunks.Append(chunks);
    return *this;
}

// The reference to a five-char array takes a four-character literal plus its terminator; an id of
// another length does not compile.
MovieWriter& MovieWriter::Chunk(const char (&id)[5], const std::string& payload) {
    mChunks.Chunk(FourCcLE(id), payload);
    return *this;
}

}  // namespace Testing
