/*
 * Builds a bit-packed audio stream for tests, filling each byte from its lowest bit upward.
 * Header, index, subframe and value calls append fields at the current bit position, while lead
 * and patch bytes start on a byte boundary. The coded values depend on mCode, which earlier values
 * leave behind, so calls must follow stream order.
 */
#include "testing/mt_stream_writer.h"

#include <cstdlib>

namespace Testing {

// mBitCount is the next free bit of the last byte; 0 means a new byte must be pushed first.
void MtStreamWriter::Bit(int bit) {
    if (mBitCount == 0) mBytes.push_back(0);
    if (bit != 0) mBytes.back() = static_cast<std::uint8_t>(mBytes.back() | (1u << mBitCount));
    mBitCount = (mBitCount + 1) % 8;
}

// Unused bits of the last byte stay 0, since each byte is pushed as 0 and bits are only set.
// Calling it twice adds nothing.
void MtStreamWriter::AlignByte() { mBitCount = 0; }

void MtStreamWriter::Byte(std::uint8_t value) {
    AlignByte();
    mBytes.push_back(value);
}

MtStreamWriter& MtStreamWriter::Bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Bit(static_cast<int>((value >> i) & 1u));
    return *this;
}

MtStreamWriter& MtStreamWriter::Header(int mode, int thresholdBits, int gainBits, int ratioBits) {
    return Bits(static_cast<std::uint32_t>(mode), 1)
        .Bits(static_cast<std::uint32_t>(thresholdBits), 4)
        .Bits(static_cast<std::uint32_t>(gainBits), 4)
        .Bits(static_cast<std::uint32_t>(ratioBits), 6);
}

// Four indices of 6 bits and eight of 5 bits make 64 bits.
MtStreamWriter& MtStreamWriter::Indices(const int (&indices)[12]) {
    for (int i = 0; i < 12; ++i) Bits(static_cast<std::uint32_t>(indices[i]), i < 4 ? 6 : 5);
    return *this;
}

MtStreamWriter& MtStreamWriter::Subframe(int lag, int pitchGain, int gainIndex) {
    // Each subframe starts again in the first codebook, whatever the last value of the previous
    // one was.
    mCode = 0;
    return Bits(static_cast<std::uint32_t>(lag), 8)
        .Bits(static_cast<std::uint32_t>(pitchGain), 4)
        .Bits(static_cast<std::uint32_t>(gainIndex), 6);
}

MtStreamWriter& MtStreamWriter::PhaseFill(int phase, int fill) {
    return Bits(static_cast<std::uint32_t>(phase), 1).Bits(static_cast<std::uint32_t>(fill), 1);
}

// Picks one of two prefix codebooks by mCode. In codebook 0, 3 is written as 1 1 1 0 and sign 1;
// codebook 1 uses one leading 1 fewer.
MtStreamWriter& MtStreamWriter::Value(int value) {
    const int magnitude = std::abs(value);
    const int sign = value > 0 ? 1 : 0;
    if (magnitude > 6) {
        // The escape symbol, then the magnitude past 7 in ones, a 0 and the sign.
        Bits(mCode == 0 ? 0x7F : 0x3F, mCode == 0 ? 8 : 7);
        // The shift needs a magnitude of at most 38, as shifting a 32-bit value by 32 is
        // undefined. For 9 this writes 1 1 0.
        Bits((1u << (magnitude - 7)) - 1u, magnitude - 7).Bit(0);
        Bit(sign);
        mCode = 1;
        return *this;
    }
    if (mCode == 0) {
        if (magnitude == 0) Bits(0b00, 2);
        if (value == -1) Bits(0b10, 2);  // bits 0 then 1
        if (value == 1) Bits(0b01, 2);   // bits 1 then 0
        if (magnitude >= 2) {
            Bits((1u << magnitude) - 1u, magnitude).Bit(0);
            Bit(sign);
        }
    } else {
        if (magnitude == 0) Bits(0b00, 2);
        if (magnitude == 1) {
            Bits(0b10, 2).Bit(sign);
        }
        if (magnitude >= 2) {
            Bits((1u << (magnitude - 1)) - 1u, magnitude - 1).Bit(0);
            Bit(sign);
        }
    }
    // A magnitude of 2 or more selects codebook 1 for the next value; 0 and 1 go back to codebook
    // 0.
    mCode = magnitude >= 2 ? 1 : 0;
    return *this;
}

MtStreamWriter& MtStreamWriter::Run(int zeros) {
    // One 1 more than the escape symbol starts with, which keeps the two apart in either codebook.
    Bits(mCode == 0 ? 0xFF : 0x7F, mCode == 0 ? 8 : 7);
    mCode = 0;
    // Six bits hold zeros - 7, so a run covers 7 to 70 zeros.
    return Bits(static_cast<std::uint32_t>(zeros - 7), 6);
}

MtStreamWriter& MtStreamWriter::Zeros(int count) {
    // 75 zeros become one run of 70 and five single zeros, as fewer than 7 cannot be coded as a
    // run.
    while (count >= 7) {
        const int run = count > 70 ? 70 : count;
        Run(run);
        count -= run;
    }
    for (; count > 0; --count) Value(0);
    return *this;
}

MtStreamWriter& MtStreamWriter::Level(int value) {
    if (value == 0) {
        Bit(0);
    } else {
        Bit(1);
        Bit(value > 0 ? 1 : 0);
    }
    return *this;
}

MtStreamWriter& MtStreamWriter::Lead(bool patchFollows) {
    Byte(patchFollows ? 0xEE : 0x01);
    return *this;
}

MtStreamWriter& MtStreamWriter::Patch(int offset, const std::vector<std::int16_t>& samples) {
    Byte(static_cast<std::uint8_t>(static_cast<std::uint16_t>(offset) >> 8));
    Byte(static_cast<std::uint8_t>(offset & 0xFF));
    Byte(static_cast<std::uint8_t>(samples.size() >> 8));
    Byte(static_cast<std::uint8_t>(samples.size() & 0xFF));
    for (std::int16_t s : samples) {
        Byte(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
        Byte(static_cast<std::uint8_t>(s & 0xFF));
    }
    return *this;
}

std::vector<std::uint8_t> MtStreamWriter::Data() const { return mBytes; }

}  // namespace Testing
