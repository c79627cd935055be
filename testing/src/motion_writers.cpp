/*
 * Serializes motion clips into bytes for tests: bones gathered frame by frame become one
 * big-endian clip, while vector tracks go out as little-endian floats behind a header.
 */
#include "testing/motion_writers.h"

#include <bit>

namespace Testing {

void WriteFloatLE(ByteWriter& out, float value) { out.LE32(std::bit_cast<std::uint32_t>(value)); }

// Drops the lowest mantissa byte and writes the other three little-endian, so 1.0f (0x3F800000)
// becomes 00 80 3F.
void WriteFloat24(ByteWriter& out, float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    out.U8(bits >> 8).U8(bits >> 16).U8(bits >> 24);
}

RawMotionWriter& RawMotionWriter::Frame(const std::vector<RawBone>& bones) {
    mBones.insert(mBones.end(), bones.begin(), bones.end());
    return *this;
}

std::vector<std::uint8_t> RawMotionWriter::Build() const {
    ByteWriter out;
    // The frame count and frame boundaries are not stored, so each frame must supply mNumBones
    // bones.
    out.Bytes("RAW ").U8(0).U8(mNumBones).Zeros(10);
    for (const RawBone& bone : mBones) {
        for (float q : bone.rotation) out.FloatBE(q);
        for (float v : bone.translation) out.FloatBE(v);
        out.FloatBE(1.0f).FloatBE(1.0f).FloatBE(1.0f);
    }
    return out.Data();
}

StannockWriter& StannockWriter::VecPoly(std::uint32_t n, const std::vector<std::array<float, 3>>& coefficients) {
    // The type grows with the coefficient count: one vector gives 14, three give 16. Five would
    // give 18, the type VecRaw uses.
    Header(14 + static_cast<std::uint32_t>(coefficients.size()) - 1, n);
    for (const auto& c : coefficients) {
        for (float v : c) WriteFloatLE(mOut, v);
    }
    return *this;
}

StannockWriter& StannockWriter::VecRaw(const std::vector<std::array<float, 3>>& samples) {
    Header(18, static_cast<std::uint32_t>(samples.size()));
    for (const auto& s : samples) {
        for (float v : s) WriteFloatLE(mOut, v);
    }
    return *this;
}

}  // namespace Testing
