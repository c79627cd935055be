/*
 * Builds a chunked audio stream: a tagged header chunk, data chunks and an empty end chunk, all
 * appended to mChunks in call order. Request runs the whole sequence, calling Header, Pcm16 for
 * each slice and End. Pcm16 itself goes through Data, which also takes ready-made bytes and
 * offsets.
 */
#include "testing/sound_stream_writer.h"

#include <algorithm>

#include "testing/byte_writer.h"

namespace Testing {

namespace {

// One byte of tag, one of length, then the value big-endian in that many bytes: a rate of 48000
// under tag 132 becomes 84 02 BB 80.
void Tag(ByteWriter& w, int tag, std::uint64_t value, int bytes) { w.U8(static_cast<std::uint32_t>(tag)).U8(static_cast<std::uint32_t>(bytes)).BE(value, bytes); }

}  // namespace

SoundStreamWriter& SoundStreamWriter::Header(int channels, int rate, std::uint32_t frames, int format,
                                             const std::vector<std::string>& stretch, int codecVersion) {
    ByteWriter w;
    w.Bytes("PT").BE16(0);
    if (codecVersion != 2) Tag(w, 128, static_cast<std::uint64_t>(codecVersion), 1);
    Tag(w, 130, static_cast<std::uint64_t>(channels), 1);
    Tag(w, 132, static_cast<std::uint64_t>(rate), 2);
    Tag(w, 133, frames, 4);
    Tag(w, 160, static_cast<std::uint64_t>(format), 1);
    Tag(w, 140, 0x24, 2);  // render on the main processor's software voices, as streams do
    // Time-stretch data: tags 152-155, 164 and 165 for channels 0-5.
    constexpr int kStretchTags[6] = {152, 153, 154, 155, 164, 165};
    for (std::size_t c = 0; c < stretch.size() && c < 6; ++c) {
        // An empty string writes no tag, yet the channel keeps its place, so later channels still
        // get their own tags.
        if (stretch[c].empty()) continue;
        w.U8(static_cast<std::uint32_t>(kStretchTags[c]));
        // Lengths below 255 fit the length byte; 255 itself announces a four-byte length, so 300
        // is written as FF 00 00 01 2C.
        if (stretch[c].size() < 255) {
            w.U8(static_cast<std::uint32_t>(stretch[c].size()));
        } else {
            w.U8(255).BE(stretch[c].size(), 4);
        }
        w.Bytes(stretch[c]);
    }
    w.U8(255).Align(4);
    mChunks.Chunk(FourCcLE("SCHl"), w.String());
    return *this;
}

SoundStreamWriter& SoundStreamWriter::Pcm16(const std::vector<std::vector<std::int16_t>>& channels) {
    std::string data;
    std::vector<std::uint32_t> offsets;
    for (const auto& channel : channels) {
        // Offsets count from the start of the sample data, after the offset table. Three samples
        // take 6 bytes, padded to 8, so the second channel then starts at 8.
        offsets.push_back(static_cast<std::uint32_t>(data.size()));
        ByteWriter w;
        for (std::int16_t s : channel) w.BE16(static_cast<std::uint16_t>(s));
        w.Align(4);
        data += w.String();
    }
    return Data(static_cast<std::uint32_t>(channels.empty() ? 0 : channels.front().size()), offsets, data);
}

SoundStreamWriter& SoundStreamWriter::Data(std::uint32_t frames, const std::vector<std::uint32_t>& offsets,
                                           const std::string& data) {
    ByteWriter w;
    w.BE32(frames);
    for (std::uint32_t offset : offsets) w.BE32(offset);
    w.Bytes(data).Align(4);
    mChunks.Chunk(FourCcLE("SCDl"), w.String());
    return *this;
}

SoundStreamWriter& SoundStreamWriter::End() {
    mChunks.Chunk(FourCcLE("SCEl"), {});
    return *this;
}

SoundStreamWriter& SoundStreamWriter::Request(const std::vector<std::vector<std::int16_t>>& channels, int rate,
                                              int framesPerChunk) {
    // Needs at least one channel and a positive framesPerChunk, since the loop advances by it.
    // Every channel must be as long as the first.
    const std::size_t total = channels.front().size();
    Header(static_cast<int>(channels.size()), rate, static_cast<std::uint32_t>(total));
    for (std::size_t at = 0; at < total; at += static_cast<std::size_t>(framesPerChunk)) {
        // The last chunk takes the remainder: 1000 frames at 400 a chunk give 400, 400 and 200.
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(framesPerChunk), total - at);
        std::vector<std::vector<std::int16_t>> part;
        for (const auto& channel : channels) part.emplace_back(channel.begin() + static_cast<std::ptrdiff_t>(at), channel.begin() + static_cast<std::ptrdiff_t>(at + n));
        Pcm16(part);
    }
    return End();
}

}  // namespace Testing
