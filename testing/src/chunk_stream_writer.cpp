/*
 * Builds a stream of little-endian chunks, each with an id and a size ahead of its payload, and
 * reads those two fields back from raw memory.
 */
#include "testing/chunk_stream_writer.h"

namespace Testing {

ChunkStreamWriter& ChunkStreamWriter::Chunk(std::uint32_t id, std::string_view payload) {
    // The size field counts the header as well as the payload.
    return Raw(id, static_cast<std::uint32_t>(kHeaderBytes + payload.size()), payload);
}

ChunkStreamWriter& ChunkStreamWriter::Filled(std::uint32_t id, std::size_t totalSize, std::uint32_t serial) {
    // A totalSize below the header size gives an empty payload; a plain subtraction would wrap
    // around.
    const std::size_t payload = totalSize > kHeaderBytes ? totalSize - kHeaderBytes : 0;
    return Chunk(id, Payload(id, serial, payload));
}

// The size is written as given, so it may disagree with the payload's length.
ChunkStreamWriter& ChunkStreamWriter::Raw(std::uint32_t id, std::uint32_t sizeField, std::string_view payload) {
    mWriter.LE32(id).LE32(sizeField).Bytes(payload);
    return *this;
}

ChunkStreamWriter& ChunkStreamWriter::Append(std::string_view bytes) {
    mWriter.Bytes(bytes);
    return *this;
}

ChunkStreamWriter& ChunkStreamWriter::Align(std::size_t alignment) {
    mWriter.Align(alignment);
    return *this;
}

std::string ChunkStreamWriter::Payload(std::uint32_t id, std::uint32_t serial, std::size_t bytes) {
    std::string data(bytes, '\0');
    // The seed depends on id and serial alone, so the same pair repeats its bytes and a shorter
    // payload is a prefix of a longer one.
    std::uint32_t state = id * 2654435761u ^ (serial + 0x9E3779B9u);
    for (char& c : data) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // cycles.
        c = static_cast<char>(state >> 24);
    }
    return data;
}

std::uint32_t ChunkStreamWriter::IdOf(const void* chunk) {
    const auto* b = static_cast<const std::uint8_t*>(chunk);
    // The last byte is widened first; shifted as an int, a value of 0x80 or more would reach the
    // sign bit.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint32_t ChunkStreamWriter::SizeOf(const void* chunk) {
    return IdOf(static_cast<const std::uint8_t*>(chunk) + 4);
}

}  // namespace Testing
