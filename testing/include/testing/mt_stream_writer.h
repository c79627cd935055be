#pragma once
// Writes MT speech codec streams bit by bit, least significant bit of each byte first: the stream
// header, frames (coefficient indices, subframe fields and excitation symbols in the two prefix codes
// or the three-level code), and for codec version 1 the byte-aligned lead bytes and 0xEE patches.
// The writer follows the prefix code a subframe is in, as the decoder does.
#include <cstdint>
#include <vector>

namespace Testing {

class MtStreamWriter {
public:
    // Raw bits, the first written the least significant of `value`.
    MtStreamWriter& Bits(std::uint32_t value, int count);
    MtStreamWriter& Header(int mode, int thresholdBits, int gainBits, int ratioBits);
    // Four 6-bit and eight 5-bit coefficient indices.
    MtStreamWriter& Indices(const int (&indices)[12]);
    // Lag, pitch gain (of 15) and gain index; starts the subframe in prefix code 0.
    MtStreamWriter& Subframe(int lag, int pitchGain, int gainIndex);
    // Mode 1 only: the phase and fill bits after the subframe fields.
    MtStreamWriter& PhaseFill(int phase, int fill);
    // One excitation value in the current prefix code; magnitudes past 6 are written as escapes.
    MtStreamWriter& Value(int value);
    // A run of 7 to 70 zeros.
    MtStreamWriter& Run(int zeros);
    // `count` zero values in the prefix codes, as runs where they fit and single zeros otherwise.
    MtStreamWriter& Zeros(int count);
    // One value of the three-level code: -2, 0 or +2.
    MtStreamWriter& Level(int value);
    // Codec version 1: pads to a whole byte and writes the next frame's lead byte (0xEE announces a
    // patch after that frame).
    MtStreamWriter& Lead(bool patchFollows);
    // Codec version 1: pads to a whole byte and writes a patch: offset, count and big-endian samples.
    MtStreamWriter& Patch(int offset, const std::vector<std::int16_t>& samples);

    std::vector<std::uint8_t> Data() const;

private:
    void Bit(int bit);
    void AlignByte();
    void Byte(std::uint8_t value);

    std::vector<std::uint8_t> mBytes;
    int mBitCount = 0;  // bits used of the last byte, 0 when it is full or there is none
    int mCode = 0;
};

}  // namespace Testing
