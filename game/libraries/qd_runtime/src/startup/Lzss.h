#pragma once
// The image's block decompression: 8 flags per flag byte, least significant first; a set flag copies
// one literal byte, a clear one copies 3 to 18 bytes from 1 to 4096 bytes back in the output
// (overlapping copies repeat the pattern). The image of this system carries no compressed blocks.
#include <cstddef>

#include "platform/types.h"

// Decodes srcLength bytes of src into dst; the number of bytes written. Output stops at dstCapacity and
// a reference before the start of the output ends the decoding (the input is untrusted on this host).
u32 lzssDecode(u8* dst, std::size_t dstCapacity, const u8* src, u32 srcLength);
