#pragma once
// Builds streamed-channel requests as the sound library reads them: an "SCHl" chunk holding a tagged
// patch ("PT" form: channels, rate, frames, sample format, a software render mode), "SCDl" data chunks (big-endian body: frame
// count, one data offset per channel from the end of the offset table, then the channels' data) and an
// "SCEl" terminator. Chunk sizes are little-endian and count the 8-byte header. Data chunks are padded
// to 4 bytes. Raw chunks let tests damage any field.
#include <cstdint>
#include <string>
#include <vector>

#include "testing/chunk_stream_writer.h"

namespace Testing {

// The four characters in file order as the little-endian word a chunk writer takes.
constexpr std::uint32_t FourCcLE(const char (&id)[5]) {
    return static_cast<std::uint8_t>(id[0]) | static_cast<std::uint8_t>(id[1]) << 8 |
           static_cast<std::uint8_t>(id[2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(id[3])) << 24;
}

class SoundStreamWriter {
public:
    // A header for `channels` channels of `format` (7: 16-bit PCM, 10: XA) at `rate`, `frames` in the
    // request; `stretch` holds the channels' time-stretch data (an empty block: none for that channel).
    // Coded data of codec version 3 carries its decoder history from chunk to chunk (version 2, the
    // default, starts each chunk's channel data with it).
    SoundStreamWriter& Header(int channels, int rate, std::uint32_t frames, int format = 7,
                              const std::vector<std::string>& stretch = {}, int codecVersion = 2);
    // One data chunk of 16-bit PCM, one vector of samples per channel (all of one length).
    SoundStreamWriter& Pcm16(const std::vector<std::vector<std::int16_t>>& channels);
    // A data chunk whose frame count and channel offsets are written as given over `data`.
    SoundStreamWriter& Data(std::uint32_t frames, const std::vector<std::uint32_t>& offsets, const std::string& data);
    SoundStreamWriter& End();
    // Splits 16-bit PCM into data chunks of at most `framesPerChunk` frames, between a header and an end.
    SoundStreamWriter& Request(const std::vector<std::vector<std::int16_t>>& channels, int rate, int framesPerChunk);

    ChunkStreamWriter& Chunks() { return mChunks; }
    std::string Build() const { return mChunks.Build(); }

private:
    ChunkStreamWriter mChunks;
};

}  // namespace Testing
