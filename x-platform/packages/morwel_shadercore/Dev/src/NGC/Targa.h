#pragma once
// TGA images: the 18-byte header (ID length at 0, colour-map type 1, image type 2, colour-map entry size
// 7, width 12 and height 14 little-endian, pixel depth 16, descriptor 17: alpha bits 0-3, origin 4-5),
// the image ID, then the pixels, little-endian. Types 1 to 3 are stored plainly, 9 to 11 run-length
// encoded; colour-mapped images are not read. The result is width x height 32-bit texels in the byte
// order the 32-bit tiler takes (A, R, G, B), top row first, held in memory from the texture heap.
#include "platform/types.h"

struct sTARGA_DESCRIPTOR {
    u16 Width = 0;
    u16 Height = 0;
    u32 PSM = 0;
};

struct cTARGA_IMAGE {
    sTARGA_DESCRIPTOR TargaInfo;
    u8* pTexture = nullptr;
    u8* pClut = nullptr;
};

class cTARGA_FILE {
public:
    static constexpr u32 kHeaderSize = 18;

    // 1 with the converted image in pImage.pTexture (the caller frees it to the texture heap), or 0 with
    // a diagnostic: short or truncated data, an empty or oversized image, a colour-mapped or unknown type.
    s32 Load(const u8* data, u32 size);

    cTARGA_IMAGE pImage;
    const u8* pBuffer = nullptr;
};

// A little-endian pixel of `bytes` bytes (2, 3 or 4; other counts read 4) from src, which advances.
u32 tga_get_pixel(const u8*& src, u32 bytes, const u8* palette, u32 paletteBytes);
// The pixel as 0xAABBGGRR.
u32 tga_convert_color(u32 pixel, u32 depth, u32 alphaBits);
// Stores the colour as A, R, G, B at the texel that pixel `index` lands on for the descriptor's origin.
void tga_write_pixel_to_mem(u8* dst, u8 descriptor, u32 index, u32 width, u32 height, u32 colour);
