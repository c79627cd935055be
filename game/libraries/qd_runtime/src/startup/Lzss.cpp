/*
 * Unpacks in one forward pass with the output already written as its dictionary; every early stop
 * keeps the bytes decoded so far.
 */
#include "startup/Lzss.h"

u32 lzssDecode(u8* dst, std::size_t dstCapacity, const u8* src, u32 srcLength) {
    const u8* in = src;
    const u8* const end = src + srcLength;
    std::size_t out = 0;
    u16 flags = 0;
    while (in < end) {
        flags = static_cast<u16>(flags >> 1);
        if ((flags & 0x100) == 0) {
            // The high ones count items: bit 8 survives seven shifts and clears on the eighth,
            // forcing a reload.
            flags = static_cast<u16>(*in++ | 0xFF00);
            if (in == end) {
                break;  // input ending right after a flag byte gives no further output
            }
        }
        if ((flags & 1) != 0) {
            if (out == dstCapacity) {
                break;
            }
            dst[out++] = *in++;
            continue;
        }
        if (end - in < 2) {
            break;  // a reference cut off by the end of the input
        }
        const u8 b0 = in[0];
        const u8 b1 = in[1];
        in += 2;
        // Bytes 0x34, 0x12 give distance 0x134 + 1 = 309 and count 2 + 3 = 5.
        const std::size_t distance = ((static_cast<std::size_t>(b1 & 0xF0) << 4) | b0) + 1;
        const std::size_t count = (b1 & 0x0F) + 3;
        // A copy that would not fit whole is dropped, not shortened.
        if (distance > out || dstCapacity - out < count) {
            break;
        }
        for (std::size_t i = 0; i < count; ++i, ++out) {
            dst[out] = dst[out - distance];
        }
    }
    return static_cast<u32>(out);
}
