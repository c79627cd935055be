/*
 * Lays out a primitive block in big-endian order: a 16-byte header, the array words, then the
 * command stream.
 */
#include "testing/primitive_writer.h"

namespace Testing {

std::vector<std::uint8_t> PrimitiveBytes(const PrimitiveFixture& header, const ByteWriter& stream) {
    ByteWriter body;
    // Padded in its own writer, so the length in the header counts the padding: a 33-byte stream
    // is recorded as 64.
    body.Bytes(stream.Data().data(), stream.Size()).Align(32);
    ByteWriter out;
    out.U8(static_cast<std::uint8_t>(header.sentinel)).U8('H').BE16(header.vertexCount).BE16(header.primCount).BE16(header.stripCount);
    out.BE32(header.format).BE32(static_cast<std::uint32_t>(body.Size()));
    for (std::uint32_t word : header.arrays) out.BE32(word);
    out.Bytes(body.Data().data(), body.Size());
    return out.Data();
}

}  // namespace Testing
