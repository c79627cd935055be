#include "platform/gx_texture.h"

#include <cstring>

#include "platform/gx_stream.h"

namespace Platform {

u32 GxTextureBits(u32 format) {
    switch (format) {
        case GX_TF_I4: case GX_TF_C4: return 4;
        case GX_TF_I8: case GX_TF_IA4: case GX_TF_C8: return 8;
        case GX_TF_IA8: case GX_TF_RGB565: case GX_TF_RGB5A3: case GX_TF_C14X2: return 16;
        case GX_TF_RGBA8: return 32;
        default: return 0;
    }
}

u64 GxTextureImageBytes(u32 format, u32 width, u32 height) {
    const u64 w = width;
    const u64 h = height;
    switch (GxTextureBits(format)) {
        case 4: return (w + 7) / 8 * ((h + 7) / 8) * 32;
        case 8: return (w + 7) / 8 * ((h + 3) / 4) * 32;
        case 16: return (w + 3) / 4 * ((h + 3) / 4) * 32;
        case 32: return (w + 3) / 4 * ((h + 3) / 4) * 64;
        default: return 0;
    }
}

bool GxUntileTexture(u32 format, const u8* tiled, u32 width, u32 height, u8* rows) {
    const u32 bits = GxTextureBits(format);
    if (bits == 0) {
        return false;
    }
    if (bits == 32) {
        const u32 blocksPerRow = (width + 3) / 4;
        for (u32 y = 0; y < height; ++y) {
            for (u32 x = 0; x < width; ++x) {
                const u8* ar = tiled + (u64{y / 4} * blocksPerRow + x / 4) * 64 + (y % 4) * 8 + (x % 4) * 2;
                u8* texel = rows + (u64{y} * width + x) * 4;
                texel[0] = ar[0];
                texel[1] = ar[1];
                texel[2] = ar[32];
                texel[3] = ar[33];
            }
        }
        return true;
    }
    const u32 pitch = static_cast<u32>((u64{width} * bits + 7) / 8);
    const u32 blockBytesWide = bits == 4 ? 4 : 8;
    const u32 blockRows = bits == 4 ? 8 : 4;
    const u32 blocksPerRow = (pitch + blockBytesWide - 1) / blockBytesWide;
    for (u32 y = 0; y < height; ++y) {
        for (u32 b = 0; b < pitch; ++b) {
            rows[u64{y} * pitch + b] =
                tiled[(u64{y / blockRows} * blocksPerRow + b / blockBytesWide) * 32 + (y % blockRows) * blockBytesWide + b % blockBytesWide];
        }
    }
    return true;
}

bool GxReadTexture(const GXTexObj& texture, std::vector<u8>& rows) {
    const u32 bits = GxTextureBits(texture.format);
    const u64 bytes = GxTextureImageBytes(texture.format, texture.width, texture.height);
    const u8* image = bytes != 0 && bytes <= 0xFFFFFFFFu ? GxPhysToHost(texture.imagePhys, static_cast<u32>(bytes)) : nullptr;
    if (image == nullptr) {
        return false;
    }
    rows.assign(static_cast<size_t>((u64{texture.width} * bits + 7) / 8 * texture.height), 0);
    return GxUntileTexture(texture.format, image, texture.width, texture.height, rows.data());
}

}  // namespace Platform
