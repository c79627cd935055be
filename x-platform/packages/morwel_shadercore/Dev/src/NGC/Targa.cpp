/*
 * Turns a TGA file without a colour map, held in memory, into 32-bit texels in a separate buffer.
 * cTARGA_FILE::Load checks the header and the amount of data and allocates the image from
 * EngineTextureManager::Mem. It then sends each pixel through tga_get_pixel, tga_convert_color and
 * tga_write_pixel_to_mem, which read, convert and place it, for plain and run-length data alike.
 * pImage receives the result only after every pixel has been written.
 */
#include "NGC/Targa.h"

#include "Allocator/ITaggedAllocator.h"
#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "NGC/Texture.h"

u32 tga_get_pixel(const u8*& src, u32 bytes, const u8*, u32) {
    // Load makes the same choice in readBytes, so its length checks count the bytes taken here;
    // change both together.
    if (bytes < 2 || bytes > 4) {
        bytes = 4;
    }
    const u32 pixel = Zeph::Endian::little_get(src, static_cast<s32>(bytes));
    src += bytes;
    return pixel;
}

u32 tga_convert_color(u32 pixel, u32 depth, u32 alphaBits) {
    // Five- and six-bit channels scale to 0..254 in single precision (31 x 8.2258, 63 x 4.0476).
    auto scale = [](u32 value, f32 factor) { return static_cast<u32>(static_cast<f32>(value) * factor); };
    u32 argb = pixel;
    if (depth == 32) {
        argb = alphaBits == 0 ? (pixel | 0xFF000000u) : pixel;
    } else if (depth == 24) {
        argb = pixel | 0xFF000000u;
    } else if (depth == 16 && alphaBits != 1) {
        // Five, six and five bits: 0xF800 has red 31, which scales to 254, so argb is 0xFFFE0000
        // and the swap at the end returns 0xFF0000FE.
        argb = 0xFF000000u | (scale((pixel >> 11) & 0x1F, 8.2258f) << 16) | (scale((pixel >> 5) & 0x3F, 4.0476f) << 8) |
               scale(pixel & 0x1F, 8.2258f);
    } else if (depth == 15 || depth == 16) {
        // Five bits for each channel; the top bit is not read and alpha is 255.
        argb = 0xFF000000u | (scale((pixel >> 10) & 0x1F, 8.2258f) << 16) | (scale((pixel >> 5) & 0x1F, 8.2258f) << 8) |
               scale(pixel & 0x1F, 8.2258f);
    }
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFF) | ((argb & 0xFF) << 16);
}

void tga_write_pixel_to_mem(u8* dst, u8 descriptor, u32 index, u32 width, u32 height, u32 colour) {
    u32 column = index % width;
    u32 row = index / width;
    // In a 4 x 2 image with descriptor 0, index 1 is column 1 of row 0, flips to row 1 and lands
    // at byte (1 x 4 + 1) x 4 = 20.
    if ((descriptor & 0x10) != 0) {
        column = width - 1 - column;
    }
    if ((descriptor & 0x20) == 0) {
        row = height - 1 - row;  // the file's first row is the bottom one
    }
    u8* texel = dst + (u64{row} * width + column) * 4;
    texel[0] = static_cast<u8>(colour >> 24);  // A
    texel[1] = static_cast<u8>(colour);        // R
    texel[2] = static_cast<u8>(colour >> 8);   // G
    texel[3] = static_cast<u8>(colour >> 16);  // B
}

s32 cTARGA_FILE::Load(const u8* data, u32 size) {
    // Cleared first, so a failing return leaves pTexture null.
    pImage = cTARGA_IMAGE{};
    pBuffer = data;
    if (data == nullptr) {
        return 0;
    }
    if (size < kHeaderSize) {
        PlatformTrace("cTARGA_FILE::Load - ERROR %u bytes hold no header\n", size);
        return 0;
    }
    const u32 idLength = data[0];
    const u32 colourMapType = data[1];
    const u32 type = data[2];
    const u32 width = Zeph::Endian::little_get(data + 12, 2);
    const u32 height = Zeph::Endian::little_get(data + 14, 2);
    const u32 depth = data[16];
    const u8 descriptor = data[17];
    const u64 texels = u64{width} * height;
    const bool rle = type >= 9 && type <= 11;
    if (texels == 0 || colourMapType != 0 || !(rle || (type >= 1 && type <= 3))) {
        PlatformTrace("cTARGA_FILE::Load - ERROR unsupported image (type %u, colour map %u, %ux%u)\n", type, colourMapType,
                      width, height);
        return 0;
    }
    const u32 bytesPerPixel = depth == 0 ? 1 : (depth + 7) / 8;
    const u32 readBytes = bytesPerPixel < 2 || bytesPerPixel > 4 ? 4 : bytesPerPixel;
    const u8* src = data + kHeaderSize + idLength;
    const u8* const end = data + size;
    if (src > end) {
        PlatformTrace("cTARGA_FILE::Load - ERROR image ID runs past the file\n");
        return 0;
    }
    // Plain pixels must all be there; a run-length packet gives at most 128 pixels.
    const u64 available = static_cast<u64>(end - src);
    // The run-length limit is only an upper bound, tested before allocating: 50 bytes of 32-bit
    // data hold at most 10 full packets, giving 1408 with the 128 added for the rounded-down
    // division. The loop below finds the exact shortfall.
    if ((!rle && texels * readBytes > available) || (rle && texels > available / (1 + readBytes) * 128 + 128)) {
        PlatformTrace("cTARGA_FILE::Load - ERROR %ux%u pixels truncated (%llu bytes)\n", width, height,
                      static_cast<unsigned long long>(available));
        return 0;
    }
    Zeph::Allocator::ITaggedAllocator* heap = EngineTextureManager::Mem;
    u8* image = heap != nullptr ? static_cast<u8*>(heap->Alloc(static_cast<u32>(texels * 4), "cTARGA_FILE::Load",
                                                               Zeph::Allocator::kAllocationFlagMayFail, 32, 0))
                                : nullptr;
    if (image == nullptr) {
        PlatformTrace("EngineTextureMem(): out of memory!\n");
        return 0;
    }
    const u32 alphaBits = descriptor & 0xF;
    u32 index = 0;
    while (index < texels) {
        if (!rle) {
            tga_write_pixel_to_mem(image, descriptor, index++, width, height,
                                   tga_convert_color(tga_get_pixel(src, readBytes, nullptr, 0), depth, alphaBits));
            continue;
        }
        if (end - src < 1) {
            break;
        }
        const u8 header = *src++;
        // Header 0x83 repeats one stored pixel 4 times; 0x03 is followed by 4 separate pixels.
        const u32 run = (header & 0x7Fu) + 1;
        const u32 reads = (header & 0x80) != 0 ? 1 : run;
        if (static_cast<u64>(end - src) < u64{reads} * readBytes) {
            break;
        }
        u32 colour = 0;
        // The second condition cuts off a packet that runs past the last pixel, which would
        // otherwise write beyond the image.
        for (u32 i = 0; i < run && index < texels; ++i) {
            if (i < reads) {
                colour = tga_convert_color(tga_get_pixel(src, readBytes, nullptr, 0), depth, alphaBits);
            }
            tga_write_pixel_to_mem(image, descriptor, index++, width, height, colour);
        }
    }
    if (index < texels) {
        PlatformTrace("cTARGA_FILE::Load - ERROR run-length data ends after %u of %llu pixels\n", index,
                      static_cast<unsigned long long>(texels));
        // A partly filled image is never handed out; it goes back to the heap it came from.
        heap->Free(image, 0);
        return 0;
    }
    pImage.pTexture = image;
    pImage.TargaInfo.Width = static_cast<u16>(width);
    pImage.TargaInfo.Height = static_cast<u16>(height);
    pImage.TargaInfo.PSM = 6;
    return 1;
}
