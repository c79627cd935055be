#pragma once
// Writes the byte-oriented LZ packing of asset files: a header, then commands, each carrying 0 to 3
// literal bytes (literal runs carry 4 to 112) followed by a copy from the output already written.
//   2-byte copy: length 3..10, distance 1..1024       3-byte copy: length 4..67, distance 1..16384
//   4-byte copy: length 5..1028, distance 1..16384     literal run: 4..112 literals, a multiple of 4
//   end: 0..3 literals, then the stream ends
// Headers: 0x10FB (3-byte unpacked size), 0x11FB (3-byte packed size, then 3-byte unpacked size),
// 0x15FB and 0x16FB (4-byte unpacked size). All fields big-endian.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "testing/byte_writer.h"

namespace Testing {

// Emits single commands, for fixtures that need an exact command stream. Arguments outside the
// ranges above are a fault of the test and abort it.
class LzCommandWriter {
public:
    // The packed size of a 0x11FB header is filled in by Finish.
    explicit LzCommandWriter(std::uint16_t type, std::uint32_t unpackedSize);

    LzCommandWriter& LiteralRun(const std::uint8_t* literals, std::size_t count);
    LzCommandWriter& Copy2(const std::uint8_t* literals, std::uint32_t literalCount, std::uint32_t length,
                           std::uint32_t distance);
    LzCommandWriter& Copy3(const std::uint8_t* literals, std::uint32_t literalCount, std::uint32_t length,
                           std::uint32_t distance);
    LzCommandWriter& Copy4(const std::uint8_t* literals, std::uint32_t literalCount, std::uint32_t length,
                           std::uint32_t distance);
    LzCommandWriter& End(const std::uint8_t* literals, std::uint32_t literalCount);
    // Raw bytes, for deliberately broken streams.
    LzCommandWriter& Raw(std::initializer_list<std::uint8_t> bytes);

    std::vector<std::uint8_t> Finish();
    std::size_t Size() const { return mOut.Size(); }

private:
    std::uint16_t mType;
    ByteWriter mOut;
};

struct LzPackStats {
    std::size_t literalRuns = 0;
    std::size_t copy2 = 0;
    std::size_t copy3 = 0;
    std::size_t copy4 = 0;
    std::uint32_t endLiterals = 0;  // literals carried by the end command
};

struct LzPackOptions {
    std::uint16_t type = 0x15FB;
    int maxChain = 32;  // match candidates tried per position
};

// Packs data greedily with hash chains; the result de-packs to exactly the input.
std::vector<std::uint8_t> LzPack(const void* data, std::size_t size, const LzPackOptions& options = {},
                                 LzPackStats* stats = nullptr);
inline std::vector<std::uint8_t> LzPack(const std::vector<std::uint8_t>& data, const LzPackOptions& options = {},
                                        LzPackStats* stats = nullptr) {
    return LzPack(data.data(), data.size(), options, stats);
}

}  // namespace Testing
