/*
 * Appends numbers, raw bytes and text to a growing byte buffer, in either byte order regardless of
 * the host's. The appending calls return the writer so that they can be chained, while the patch
 * calls overwrite words already written, for sizes and offsets known only later.
 */
#include "testing/byte_writer.h"

#include <bit>
#include <cstring>

namespace Testing {

ByteWriter& ByteWriter::U8(std::uint32_t value) {
    mBytes.push_back(static_cast<std::uint8_t>(value));
    return *this;
}

// Writes the lowest `bytes` bytes, highest first: 0x123456 with 3 gives 12 34 56, and with 2 gives
// 34 56.
ByteWriter& ByteWriter::BE(std::uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) mBytes.push_back(static_cast<std::uint8_t>(value >> shift));
    return *this;
}

ByteWriter& ByteWriter::BE16(std::uint32_t value) { return BE(value, 2); }
ByteWriter& ByteWriter::BE24(std::uint32_t value) { return BE(value, 3); }
ByteWriter& ByteWriter::BE32(std::uint32_t value) { return BE(value, 4); }
ByteWriter& ByteWriter::BE64(std::uint64_t value) { return BE(value, 8); }

ByteWriter& ByteWriter::LE16(std::uint32_t value) {
    // U8 keeps the low eight bits, so no mask is needed.
    U8(value);
    return U8(value >> 8);
}

ByteWriter& ByteWriter::LE32(std::uint32_t value) {
    LE16(value);
    return LE16(value >> 16);
}

ByteWriter& ByteWriter::FloatBE(float value) { return BE32(std::bit_cast<std::uint32_t>(value)); }

ByteWriter& ByteWriter::Bytes(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    mBytes.insert(mBytes.end(), bytes, bytes + size);
    return *this;
}

ByteWriter& ByteWriter::CString(std::string_view text) {
    Bytes(text);
    return U8(0);
}

ByteWriter& ByteWriter::Zeros(std::size_t count) {
    mBytes.resize(mBytes.size() + count, 0);
    return *this;
}

// Pads relative to the start of the buffer; the alignment must not be 0.
ByteWriter& ByteWriter::Align(std::size_t alignment, std::uint8_t fill) {
    while (mBytes.size() % alignment != 0) mBytes.push_back(fill);
    return *this;
}

void ByteWriter::PatchBE32(std::size_t offset, std::uint32_t value) {
    // Never grows the buffer: at() throws if the word reaches past the end.
    for (int i = 0; i < 4; ++i) mBytes.at(offset + i) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void ByteWriter::PatchLE32(std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) mBytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace Testing
