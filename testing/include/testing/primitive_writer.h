#pragma once
// Run-time primitives as the shader core reads them: a 32-byte big-endian header ("PH", vertex count,
// primitive count, strip count, format, data size, four array words) and a command stream padded with
// zeros to a multiple of 32 bytes.
#include <array>
#include <cstdint>
#include <vector>

#include "testing/byte_writer.h"

namespace Testing {

struct PrimitiveFixture {
    std::uint32_t format = 0;
    std::uint16_t vertexCount = 0;
    std::uint16_t primCount = 0;
    std::uint16_t stripCount = 0;
    std::array<std::uint32_t, 4> arrays{};  // xyz, uv, nrm, rgba (physical addresses)
    char sentinel = 'P';
};

// The header followed by `stream` (draw commands with their vertices) padded to 32 bytes; the data size
// is the padded stream's length.
std::vector<std::uint8_t> PrimitiveBytes(const PrimitiveFixture& header, const ByteWriter& stream);

}  // namespace Testing
