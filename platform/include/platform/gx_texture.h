#pragma once
// The GPU's view of texture images: the GX block layouts, read back into rows for the decoder and for
// whoever draws a recorded frame. Blocks are 32 bytes: 8 x 8 texels of 4 bits (I4, C4), 8 x 4 of 8 bits
// (I8, IA4, C8), 4 x 4 of 16 bits (IA8, RGB565, RGB5A3, C14X2); RGBA8 blocks are 4 x 4 texels in 64
// bytes, the A and R bytes of each texel in the first 32 and its G and B bytes at the same place of the
// second. Rows come back packed (ceil(width x bits / 8) bytes each), RGBA8 texels as A, R, G, B.
#include <vector>

#include "platform/gx.h"
#include "platform/types.h"

namespace Platform {

// Bits per texel of a GX texture format with a block layout here; 0 for others (CMPR among them).
u32 GxTextureBits(u32 format);
// Bytes of a tiled image of that format and size; 0 for formats without a block layout here.
u64 GxTextureImageBytes(u32 format, u32 width, u32 height);
// Rows of the image from its tiled bytes; false for formats without a block layout here.
bool GxUntileTexture(u32 format, const u8* tiled, u32 width, u32 height, u8* rows);
// The first level of a texture object as rows, read from console memory; false when the format has no
// layout here or the image does not lie in console memory.
bool GxReadTexture(const GXTexObj& texture, std::vector<u8>& rows);

}  // namespace Platform
