#pragma once
// Builds binary fixtures byte by byte in an explicit byte order. Every format writer in
// test_support is made of these calls, so fixtures never depend on host struct layout.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Testing {

class ByteWriter {
public:
    ByteWriter& U8(std::uint32_t value);
    ByteWriter& BE16(std::uint32_t value);
    ByteWriter& BE24(std::uint32_t value);
    ByteWriter& BE32(std::uint32_t value);
    ByteWriter& BE64(std::uint64_t value);
    ByteWriter& LE16(std::uint32_t value);
    ByteWriter& LE32(std::uint32_t value);
    // Big-endian unsigned integer of 1 to 8 bytes.
    ByteWriter& BE(std::uint64_t value, int bytes);
    ByteWriter& FloatBE(float value);
    ByteWriter& Bytes(const void* data, std::size_t size);
    ByteWriter& Bytes(std::string_view text) { return Bytes(text.data(), text.size()); }
    // The text followed by one 0 byte.
    ByteWriter& CString(std::string_view text);
    ByteWriter& Zeros(std::size_t count);
    // Pads with `fill` until the size is a multiple of `alignment`.
    ByteWriter& Align(std::size_t alignment, std::uint8_t fill = 0);

    void PatchBE32(std::size_t offset, std::uint32_t value);
    void PatchLE32(std::size_t offset, std::uint32_t value);

    std::size_t Size() const { return mBytes.size(); }
    const std::vector<std::uint8_t>& Data() const { return mBytes; }
    std::vector<std::uint8_t>& Data() { return mBytes; }
    std::string String() const { return std::string(mBytes.begin(), mBytes.end()); }

private:
    std::vector<std::uint8_t> mBytes;
};

}  // namespace Testing
