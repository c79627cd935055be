#pragma once
// Writers of motion data, embedded by MotionBankWriter at the motion record + 64:
// - RawMotionWriter: big-endian; a 16-byte header ("RAW " four characters, UV count, bone count,
//   zeros) then per data frame one 40-byte transform per bone (rotation x y z w, translation x y z,
//   scale x y z).
// - TrickyWriter: little-endian channels with a 2-byte header (type in the low 4 bits of byte 0,
//   a 12-bit count from the high 4 bits of byte 0 and byte 1), float24 coefficients.
// - StannockWriter: little-endian channels with a 3-byte header (type byte, u16 count), float24
//   scalar coefficients and float32 vector triples.
// A float24 is the upper three bytes of a single, least significant first.
#include <array>
#include <cstdint>
#include <vector>

#include "testing/byte_writer.h"

namespace Testing {

struct RawBone {
    std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};
    std::array<float, 3> translation{0.0f, 0.0f, 0.0f};
};

class RawMotionWriter {
public:
    explicit RawMotionWriter(std::uint8_t numBones) : mNumBones(numBones) {}
    // One data frame: exactly numBones transforms.
    RawMotionWriter& Frame(const std::vector<RawBone>& bones);
    std::vector<std::uint8_t> Build() const;

private:
    std::uint8_t mNumBones;
    std::vector<RawBone> mBones;
};

void WriteFloat24(ByteWriter& out, float value);
void WriteFloatLE(ByteWriter& out, float value);

// The scalar channels both curve codecs share; only the header differs.
template <typename Derived, int kHeaderBytes>
class CurveChannelWriter {
public:
    Derived& Header(std::uint32_t type, std::uint32_t n) {
        if constexpr (kHeaderBytes == 2) {
            mOut.U8((type & 0x0F) | ((n & 0x0F) << 4)).U8(n >> 4);
        } else {
            mOut.U8(type).LE16(n);
        }
        return Self();
    }
    // Types 0 to 3 by the number of coefficients (highest power first), covering n frames.
    Derived& Poly(std::uint32_t n, const std::vector<float>& coefficients) {
        Header(static_cast<std::uint32_t>(coefficients.size()) - 1, n);
        for (float c : coefficients) WriteFloat24(mOut, c);
        return Self();
    }
    Derived& Constant(float value) { return Poly(1, {value}); }
    Derived& Raw(const std::vector<float>& samples) {
        Header(4, static_cast<std::uint32_t>(samples.size()));
        for (float v : samples) WriteFloatLE(mOut, v);
        return Self();
    }
    Derived& QuantBytes(float base, float step, const std::vector<std::uint8_t>& samples) {
        Quantised(6, base, step, static_cast<std::uint32_t>(samples.size()));
        for (std::uint8_t v : samples) mOut.U8(v);
        return Self();
    }
    Derived& QuantShorts(float base, float step, const std::vector<std::uint16_t>& samples) {
        Quantised(7, base, step, static_cast<std::uint32_t>(samples.size()));
        for (std::uint16_t v : samples) mOut.LE16(v);
        return Self();
    }
    Derived& Zero() { return Header(12, 0); }
    Derived& One() { return Header(13, 0); }
    // A group of `count` sub-channels, which `inner` holds back to back.
    Derived& Group(std::uint32_t count, const Derived& inner) {
        Header(5, count);
        mOut.Bytes(inner.mOut.Data().data(), inner.mOut.Size());
        return Self();
    }
    std::vector<std::uint8_t> Build() const { return mOut.Data(); }

protected:
    Derived& Self() { return static_cast<Derived&>(*this); }
    void Quantised(std::uint32_t type, float base, float step, std::uint32_t n) {
        Header(type, n);
        WriteFloat24(mOut, base);
        WriteFloat24(mOut, step);
    }
    ByteWriter mOut;
};

class TrickyWriter : public CurveChannelWriter<TrickyWriter, 2> {};

class StannockWriter : public CurveChannelWriter<StannockWriter, 3> {
public:
    // Vector channels: types 14 to 17 by the number of coefficient triples (highest power first).
    StannockWriter& VecPoly(std::uint32_t n, const std::vector<std::array<float, 3>>& coefficients);
    StannockWriter& VecConstant(const std::array<float, 3>& value) { return VecPoly(1, {value}); }
    StannockWriter& VecRaw(const std::vector<std::array<float, 3>>& samples);
    StannockWriter& VecZero() { return Header(22, 0); }
};

}  // namespace Testing
