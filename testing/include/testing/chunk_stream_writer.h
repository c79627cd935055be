#pragma once
// Builds chunk-stream data: chunks of a 32-bit identifier and a 32-bit size that counts the 8-byte
// header, both little-endian, followed by the payload. Raw() writes any size field, so tests can
// build corrupt streams; Payload() gives each chunk recognisable bytes to check after streaming.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "testing/byte_writer.h"

namespace Testing {

class ChunkStreamWriter {
public:
    static constexpr std::size_t kHeaderBytes = 8;

    // A chunk whose size field is kHeaderBytes + payload size.
    ChunkStreamWriter& Chunk(std::uint32_t id, std::string_view payload);
    // A chunk of `totalSize` bytes (header included) whose payload is Payload(id, serial).
    ChunkStreamWriter& Filled(std::uint32_t id, std::size_t totalSize, std::uint32_t serial);
    // A header with any size field, then the payload as given.
    ChunkStreamWriter& Raw(std::uint32_t id, std::uint32_t sizeField, std::string_view payload = {});
    // Bytes as they stand (chunks built elsewhere).
    ChunkStreamWriter& Append(std::string_view bytes);
    // Zero bytes up to a multiple of `alignment`.
    ChunkStreamWriter& Align(std::size_t alignment);

    std::size_t Size() const { return mWriter.Size(); }
    std::string Build() const { return mWriter.String(); }

    // `bytes` recognisable bytes for the chunk with this id and serial number.
    static std::string Payload(std::uint32_t id, std::uint32_t serial, std::size_t bytes);
    // Reads back the little-endian identifier and size field of a chunk.
    static std::uint32_t IdOf(const void* chunk);
    static std::uint32_t SizeOf(const void* chunk);

private:
    ByteWriter mWriter;
};

}  // namespace Testing
