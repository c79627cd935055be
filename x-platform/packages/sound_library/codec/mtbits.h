#pragma once
// The MT codec's bit reader: bits come least significant first from each byte, through a 32-bit
// accumulator. It never reads past the fed block: bits asked for beyond it read as zeros and mark the
// reader overrun, which ends the block.
#include "platform/types.h"

namespace Snd {

// (1 << n) - 1 for n = 0 to 24.
constexpr u32 bitmask(s32 n) { return (1u << n) - 1u; }

struct MtBitReader {
    const u8* pos = nullptr;
    const u8* end = nullptr;
    u32 accumulator = 0;
    s32 bits = 0;
    bool overrun = false;

    void Restart(const u8* at) {
        pos = at;
        accumulator = 0;
        bits = 0;
    }
    void Fill() {
        while (bits <= 24 && pos < end) {
            accumulator |= static_cast<u32>(*pos++) << bits;
            bits += 8;
        }
    }
    // The next eight bits without taking them; zeros past the block.
    u32 Peek8() {
        Fill();
        return accumulator & 0xFF;
    }
    void Skip(s32 n) {
        if (n > bits) {
            overrun = true;
            accumulator = 0;
            bits = 0;
            return;
        }
        accumulator = n == 32 ? 0 : accumulator >> n;
        bits -= n;
    }
    // n = 1 to 24 bits, the first read the least significant.
    u32 Get(s32 n) {
        Fill();
        const u32 value = accumulator & bitmask(n);
        Skip(n);
        return overrun ? 0 : value;
    }
    // Drops the bits of a part-read byte; returns the first byte not yet read.
    const u8* AlignedByte() {
        Skip(bits % 8);
        return pos - bits / 8;
    }
};

}  // namespace Snd
