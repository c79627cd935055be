#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "platform/console_memory.h"
#include "platform/gx.h"
#include "platform/gx_device.h"
#include "platform/gx_efb.h"
#include "platform/gx_raster.h"
#include "platform/gx_stream.h"
#include "platform/gx_texture.h"
#include "platform/png.h"
#include "platform/sanitizer.h"
#include "platform/vi.h"
#include "testing/report_capture.h"
#include "testing/temp_dir.h"

#include "gx_raster_fixture.h"

namespace {

u8* Alloc(u32 bytes) {
    auto* at = static_cast<u8*>(OSAllocFromMEM1ArenaLo(bytes + 32, 32));
    std::memset(at, 0, bytes);
    return at;
}

// Copy state as the GPU would hold it: a texture copy of (left, top, w, h) into a width x height image.
GxState TexCopy(u16 left, u16 top, u16 w, u16 h, u32 width, u32 height, u32 format, bool box) {
    GxState state{};
    state.texCopySrc[0] = left;
    state.texCopySrc[1] = top;
    state.texCopySrc[2] = w;
    state.texCopySrc[3] = h;
    state.texCopyDst[0] = width;
    state.texCopyDst[1] = height;
    state.texCopyDst[2] = format;
    state.texCopyDst[3] = box ? 1 : 0;
    return state;
}

GxState DispCopy(u16 w, u16 h, u16 dstW, u16 dstH, f32 yScale) {
    GxState state{};
    state.dispCopySrc[2] = w;
    state.dispCopySrc[3] = h;
    state.dispCopyDst[0] = dstW;
    state.dispCopyDst[1] = dstH;
    state.dispCopyYScale = yScale;
    return state;
}

std::vector<u32> ReadBack(u8* image, u32 w, u32 h, u32 format) {
    GXTexObj object;
    GXInitTexObj(&object, image, static_cast<u16>(w), static_cast<u16>(h), format, GX_CLAMP, GX_CLAMP, FALSE);
    std::vector<u32> texels;
    EXPECT_TRUE(Platform::GxReadTexture(object, texels)) << format;
    return texels;
}

constexpr u32 kColours[] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF, 0x000000FF, 0xFF00FF00, 0x00FFFF00, 0x00000000};
constexpr u32 kRed = 76, kGreen = 150, kBlue = 29;  // 0.299, 0.587, 0.114 of 255, rounded

// The frame buffer keeps colour as its pixel format holds it.
TEST(GxEfb, PixelFormatsKeepTheirBits) {
    Platform::GxEfb efb;
    struct Case { u32 format; u32 stored; };
    const Case cases[] = {
        {GX_PF_RGB8_Z24, 0x7F8081FF},    // no alpha: reads opaque
        {GX_PF_RGBA6_Z24, 0x7D8282AA},   // 6 bits each, widened
        {GX_PF_RGB565_Z16, 0x7B8284FF},  // 5, 6, 5 bits, no alpha
    };
    for (const Case& c : cases) {
        efb.SetPixelFormat(c.format);
        efb.WriteColour(3, 4, 0x7F8081A9);
        EXPECT_EQ(efb.ReadColour(3, 4), c.stored) << c.format;
    }
    efb.WriteDepth(639, Platform::kEfbHeight - 1, 0xAB123456);
    EXPECT_EQ(efb.ReadDepth(639, Platform::kEfbHeight - 1), 0x123456u);
    EXPECT_EQ(efb.ReadDepth(700, 900), 0x123456u);  // reads past the edge take the edge pixel
    efb.WriteColour(640, 0, 0);                       // and writes there do nothing
}

// A pattern in the frame buffer, copied in each format, reads back through the sampler as the format
// keeps it.
TEST(GxCopies, EachFormatReadsBackThroughTheSampler) {
    Platform::GxEfb efb;
    efb.SetPixelFormat(GX_PF_RGBA6_Z24);
    const u32 w = 12, h = 6, left = 20, top = 10;
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            efb.WriteColour(left + x, top + y, kColours[(y * w + x) % 8]);
            efb.WriteDepth(left + x, top + y, 0x123456 + y * w + x);
        }
    }
    auto luma = [](u32 c) -> u32 {
        const u32 r = c >> 24, g = (c >> 16) & 0xFF, b = (c >> 8) & 0xFF;
        return (r ? kRed : 0) + (g ? kGreen : 0) + (b ? kBlue : 0);
    };
    struct Case {
        u32 copyFormat;
        u32 readFormat;
        u32 (*expect)(u32 colour, u32 depth, u32 (*luma)(u32));
    };
    const Case cases[] = {
        {GX_TF_RGBA8, GX_TF_RGBA8, [](u32 c, u32, u32 (*)(u32)) { return c; }},
        {GX_TF_RGB565, GX_TF_RGB565, [](u32 c, u32, u32 (*)(u32)) { return c | 0xFF; }},
        {GX_TF_RGB5A3, GX_TF_RGB5A3, [](u32 c, u32, u32 (*)(u32)) { return c; }},
        {GX_TF_IA8, GX_TF_IA8, [](u32 c, u32, u32 (*l)(u32)) { return l(c) * 0x01010100 | (c & 0xFF); }},
        {GX_TF_I8, GX_TF_I8, [](u32 c, u32, u32 (*l)(u32)) { return l(c) * 0x01010101; }},
        {GX_TF_IA4, GX_TF_IA4, [](u32 c, u32, u32 (*l)(u32)) { return (l(c) >> 4) * 17 * 0x01010100 | ((c & 0xFF) >> 4) * 17; }},
        {GX_CTF_A8, GX_TF_I8, [](u32 c, u32, u32 (*)(u32)) { return (c & 0xFF) * 0x01010101; }},
        {GX_CTF_R8, GX_TF_I8, [](u32 c, u32, u32 (*)(u32)) { return (c >> 24) * 0x01010101; }},
        {GX_CTF_G8, GX_TF_I8, [](u32 c, u32, u32 (*)(u32)) { return ((c >> 16) & 0xFF) * 0x01010101; }},
        {GX_CTF_B8, GX_TF_I8, [](u32 c, u32, u32 (*)(u32)) { return ((c >> 8) & 0xFF) * 0x01010101; }},
        {GX_CTF_RG8, GX_TF_IA8, [](u32 c, u32, u32 (*)(u32)) { return ((c >> 16) & 0xFF) * 0x01010100 | (c >> 24); }},
        {GX_CTF_GB8, GX_TF_IA8, [](u32 c, u32, u32 (*)(u32)) { return ((c >> 8) & 0xFF) * 0x01010100 | ((c >> 16) & 0xFF); }},
        {GX_TF_Z24X8, GX_TF_Z24X8, [](u32, u32 z, u32 (*)(u32)) { return z << 8 | 0xFF; }},
        // Read as IA8: the depth's top byte the intensity, its next byte the alpha.
        {GX_TF_Z16, GX_TF_Z16, [](u32, u32 z, u32 (*)(u32)) { return (z >> 16) * 0x01010100 | ((z >> 8) & 0xFF); }},
        {GX_TF_Z8, GX_TF_Z8, [](u32, u32 z, u32 (*)(u32)) { return (z >> 16) * 0x01010101; }},
    };
    for (const Case& c : cases) {
        u8* image = Alloc(static_cast<u32>(Platform::GxTextureImageBytes(c.readFormat, w, h)));
        const GxState state = TexCopy(left, top, w, h, w, h, c.copyFormat, false);
        ASSERT_EQ(Platform::GxCopyTex(efb, state, Platform::GxHostToPhys(image), false), Platform::GxCopyResult::Done);
        const std::vector<u32> texels = ReadBack(image, w, h, c.readFormat);
        for (u32 i = 0; i < w * h; ++i) {
            ASSERT_EQ(texels[i], c.expect(kColours[i % 8], 0x123456 + i, luma)) << "format 0x" << std::hex << c.copyFormat << " texel " << std::dec << i;
        }
    }
}

// The box filter averages each 2 x 2 group (rounded) into one texel.
TEST(GxCopies, BoxFilterAveragesTwoByTwo) {
    Platform::GxEfb efb;
    const u32 reds[4][4] = {{0, 16, 100, 100}, {32, 49, 100, 100}, {255, 255, 1, 2}, {255, 254, 3, 4}};
    for (u32 y = 0; y < 4; ++y) {
        for (u32 x = 0; x < 4; ++x) efb.WriteColour(x, y, reds[y][x] << 24 | 0x8000FF);
    }
    u8* image = Alloc(64);
    ASSERT_EQ(Platform::GxCopyTex(efb, TexCopy(0, 0, 4, 4, 2, 2, GX_TF_RGBA8, true), Platform::GxHostToPhys(image), false),
              Platform::GxCopyResult::Done);
    const std::vector<u32> texels = ReadBack(image, 2, 2, GX_TF_RGBA8);
    // (0 + 16 + 32 + 49 + 2) / 4 = 24; 100; (255 + 255 + 255 + 254 + 2) / 4 = 255; (1 + 2 + 3 + 4 + 2) / 4 = 3.
    EXPECT_EQ(texels, (std::vector<u32>{0x188000FF, 0x648000FF, 0xFF8000FF, 0x038000FF}));
}

// RGBA8 copies of every width's remainder by the block's four texels, plain and box-filtered, of
// distinct colours: each texel holds its own pixel, or the rounded mean of its own four.
TEST(GxCopies, Rgba8CopiesOfEveryWidth) {
    Platform::GxEfb efb;
    efb.SetPixelFormat(GX_PF_RGBA6_Z24);
    const u32 left = 3, top = 2;
    for (u32 y = 0; y < 20; ++y) {
        for (u32 x = 0; x < 40; ++x) efb.WriteColour(left + x, top + y, (y * 40 + x + 1) * 0x9E3779B1u);
    }
    const auto mean = [](u32 a, u32 b, u32 c, u32 d) {
        u32 out = 0;
        for (u32 shift = 0; shift < 32; shift += 8) {
            const u32 sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF);
            out |= (sum + 2) / 4 << shift;
        }
        return out;
    };
    for (const bool box : {false, true}) {
        for (const u32 w : {1u, 2u, 3u, 5u, 7u, 8u, 13u, 18u}) {
            const u32 h = 5;
            const u32 srcW = box ? 2 * w : w, srcH = box ? 2 * h : h;
            u8* image = Alloc(static_cast<u32>(Platform::GxTextureImageBytes(GX_TF_RGBA8, w, h)));
            ASSERT_EQ(Platform::GxCopyTex(efb, TexCopy(left, top, static_cast<u16>(srcW), static_cast<u16>(srcH), w, h, GX_TF_RGBA8, box),
                                          Platform::GxHostToPhys(image), false),
                      Platform::GxCopyResult::Done);
            const std::vector<u32> texels = ReadBack(image, w, h, GX_TF_RGBA8);
            for (u32 y = 0; y < h; ++y) {
                for (u32 x = 0; x < w; ++x) {
                    const auto at = [&](u32 dx, u32 dy) { return efb.ReadColour(static_cast<s32>(left + dx), static_cast<s32>(top + dy)); };
                    const u32 want = box ? mean(at(2 * x, 2 * y), at(2 * x + 1, 2 * y), at(2 * x, 2 * y + 1), at(2 * x + 1, 2 * y + 1)) : at(x, y);
                    ASSERT_EQ(texels[y * w + x], want) << (box ? "box-filtered " : "") << w << " wide, texel " << x << "," << y;
                }
            }
        }
    }
}

// Every copy format's eight-lane encoders against its four-lane one, over rectangles of whole and part
// groups, at odd places and reaching the console rows' end, plain and box-filtered: the same bytes, and
// the same bytes left alone around them.
TEST(GxCopies, EightLaneCopiesWriteTheBytesOfFourLanes) {
    Platform::GxEfb efb;
    efb.SetPixelFormat(GX_PF_RGBA6_Z24);
    for (u32 y = 0; y < Platform::kEfbHeight; ++y) {
        for (u32 x = 0; x < Platform::kEfbWidth; ++x) {
            efb.WriteColour(x, y, (y * 640 + x + 7) * 0x9E3779B1u);
            efb.WriteDepth(x, y, (y * 640 + x) * 0x2545F491u);
        }
    }
    const u32 widest = Platform::GxRasterizer::RowLanes();
    if (widest < 8) GTEST_SKIP() << "no eight-lane copies on this processor";
    constexpr u32 kBytes = 640 * 448 * 4 + 4096;
    u8* const images[2] = {Alloc(kBytes), Alloc(kBytes)};
    const u32 formats[] = {GX_TF_RGBA8, GX_TF_RGB565, GX_TF_I8, GX_TF_IA4, GX_CTF_A8, GX_CTF_R8, GX_CTF_G8, GX_CTF_B8, GX_TF_Z16, GX_TF_Z24X8};
    struct Rect { u16 left, top, w, h; };
    const Rect rects[] = {{0, 0, 640, 448}, {3, 2, 37, 21}, {1, 5, 18, 9}, {8, 4, 64, 16}, {600, 500, 40, 28}, {5, 7, 31, 4}};
    for (const u32 format : formats) {
        for (const Rect& r : rects) {
            for (const bool box : {false, true}) {
                const u32 w = box ? r.w / 2u : r.w, h = box ? r.h / 2u : r.h;
                const GxState state = TexCopy(r.left, r.top, r.w, r.h, w, h, format, box);
                for (u32 k = 0; k < 2; ++k) {
                    std::memset(images[k], 0x5C, kBytes);
                    Platform::GxRasterizer::UseRowLanes(k == 0 ? 4 : widest);
                    ASSERT_EQ(Platform::GxCopyTex(efb, state, Platform::GxHostToPhys(images[k]), false), Platform::GxCopyResult::Done);
                }
                const auto diff = std::mismatch(images[0], images[0] + kBytes, images[1]);
                EXPECT_EQ(diff.first, images[0] + kBytes) << "format 0x" << std::hex << format << std::dec << ", " << r.w << "x" << r.h << " at " << r.left
                                                          << "," << r.top << (box ? " halved" : "") << ", first at byte " << diff.first - images[0];
            }
        }
    }
    Platform::GxRasterizer::UseRowLanes(widest);
}

// Copies of one channel (alpha, red, green, blue) of every width's remainder by the block's eight texels,
// plain and box-filtered, of distinct colours: each texel holds its pixel's channel, or the rounded mean
// of its four pixels' channel.
TEST(GxCopies, OneChannelCopiesOfEveryWidth) {
    Platform::GxEfb efb;
    efb.SetPixelFormat(GX_PF_RGBA6_Z24);
    const u32 left = 5, top = 3;
    for (u32 y = 0; y < 12; ++y) {
        for (u32 x = 0; x < 50; ++x) efb.WriteColour(left + x, top + y, (y * 50 + x + 7) * 0x9E3779B1u);
    }
    const struct {
        u32 format, shift;
    } channels[] = {{GX_CTF_A8, 0}, {GX_CTF_R8, 24}, {GX_CTF_G8, 16}, {GX_CTF_B8, 8}};
    for (const auto& channel : channels) {
        for (const bool box : {false, true}) {
            for (const u32 w : {1u, 7u, 8u, 9u, 16u, 21u}) {
                const u32 h = 5;
                const u32 srcW = box ? 2 * w : w, srcH = box ? 2 * h : h;
                u8* image = Alloc(static_cast<u32>(Platform::GxTextureImageBytes(GX_TF_I8, w, h)));
                ASSERT_EQ(Platform::GxCopyTex(efb, TexCopy(left, top, static_cast<u16>(srcW), static_cast<u16>(srcH), w, h, channel.format, box),
                                              Platform::GxHostToPhys(image), false),
                          Platform::GxCopyResult::Done);
                const std::vector<u32> texels = ReadBack(image, w, h, GX_TF_I8);
                for (u32 y = 0; y < h; ++y) {
                    for (u32 x = 0; x < w; ++x) {
                        const auto at = [&](u32 dx, u32 dy) {
                            return (efb.ReadColour(static_cast<s32>(left + dx), static_cast<s32>(top + dy)) >> channel.shift) & 0xFF;
                        };
                        const u32 want = box ? (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) / 4 : at(x, y);
                        ASSERT_EQ(texels[y * w + x], want * 0x01010101u)
                            << "format 0x" << std::hex << channel.format << std::dec << (box ? " box-filtered " : " ") << w << " wide, texel " << x << "," << y;
                    }
                }
            }
        }
    }
}

// Intensity copies (I8, and IA4 with alpha's top four bits above the intensity's) of every width's
// remainder by the block's eight texels, plain and box-filtered: each texel's byte, where the 8 x 4 block
// layout puts it, is its pixel's (or its box's rounded mean's) as the one-pixel luma gives it.
TEST(GxCopies, IntensityCopiesOfEveryWidth) {
    Platform::GxEfb efb;
    efb.SetPixelFormat(GX_PF_RGBA6_Z24);
    const u32 left = 3, top = 5;
    for (u32 y = 0; y < 12; ++y) {
        for (u32 x = 0; x < 50; ++x) efb.WriteColour(left + x, top + y, (y * 50 + x + 3) * 0x9E3779B1u);
    }
    const auto mean = [](u32 a, u32 b, u32 c, u32 d) {
        u32 out = 0;
        for (u32 shift = 0; shift < 32; shift += 8) {
            const u32 sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF);
            out |= (sum + 2) / 4 << shift;
        }
        return out;
    };
    for (const u32 format : {GX_TF_I8, GX_TF_IA4}) {
        for (const bool box : {false, true}) {
            for (const u32 w : {1u, 7u, 8u, 9u, 16u, 21u}) {
                const u32 h = 5, blocksPerRow = (w + 7) / 8;
                const u32 srcW = box ? 2 * w : w, srcH = box ? 2 * h : h;
                u8* image = Alloc(static_cast<u32>(Platform::GxTextureImageBytes(format, w, h)));
                ASSERT_EQ(Platform::GxCopyTex(efb, TexCopy(left, top, static_cast<u16>(srcW), static_cast<u16>(srcH), w, h, format, box),
                                              Platform::GxHostToPhys(image), false),
                          Platform::GxCopyResult::Done);
                for (u32 y = 0; y < h; ++y) {
                    for (u32 x = 0; x < w; ++x) {
                        const auto at = [&](u32 dx, u32 dy) { return efb.ReadColour(static_cast<s32>(left + dx), static_cast<s32>(top + dy)); };
                        const u32 pixel = box ? mean(at(2 * x, 2 * y), at(2 * x + 1, 2 * y), at(2 * x, 2 * y + 1), at(2 * x + 1, 2 * y + 1)) : at(x, y);
                        const u32 luma = Platform::GxLuma(pixel);
                        const u32 want = format == GX_TF_I8 ? luma : ((pixel & 0xF0) | (luma >> 4));
                        ASSERT_EQ(image[((y / 4) * blocksPerRow + x / 8) * 32 + (y % 4) * 8 + x % 8], want)
                            << "format " << format << (box ? " box-filtered " : " ") << w << " wide, texel " << x << "," << y;
                    }
                }
            }
        }
    }
}

// Z16 copies of every width's remainder by eight texels, plain and box-filtered: each texel, where the
// 4 x 4 block layout of two bytes a texel puts it, holds its depth's middle byte, then its top byte, of
// its pixel or of its four pixels' mean rounded as (a + b + c + d + 2) / 4.
TEST(GxCopies, DepthCopiesOfEveryWidth) {
    Platform::GxEfb efb;
    const u32 left = 6, top = 1;
    for (u32 y = 0; y < 12; ++y) {
        for (u32 x = 0; x < 50; ++x) efb.WriteDepth(left + x, top + y, (y * 50 + x + 11) * 0x9E3779B1u);
    }
    // A box whose mean's rounding carries into the middle byte: (255 x 3 + 257 + 2) / 4 = 256.
    for (u32 i = 0; i < 4; ++i) efb.WriteDepth(left + 2 + i % 2, top + 2 + i / 2, i == 3 ? 0x000101u : 0x0000FFu);
    for (const bool box : {false, true}) {
        for (const u32 w : {1u, 7u, 8u, 9u, 16u, 21u}) {
            const u32 h = 5, blocksPerRow = (w + 3) / 4;
            const u32 srcW = box ? 2 * w : w, srcH = box ? 2 * h : h;
            u8* image = Alloc(static_cast<u32>(Platform::GxTextureImageBytes(GX_TF_Z16, w, h)));
            ASSERT_EQ(Platform::GxCopyTex(efb, TexCopy(left, top, static_cast<u16>(srcW), static_cast<u16>(srcH), w, h, GX_TF_Z16, box),
                                          Platform::GxHostToPhys(image), false),
                      Platform::GxCopyResult::Done);
            for (u32 y = 0; y < h; ++y) {
                for (u32 x = 0; x < w; ++x) {
                    const auto at = [&](u32 dx, u32 dy) { return efb.ReadDepth(static_cast<s32>(left + dx), static_cast<s32>(top + dy)); };
                    const u32 z = box ? (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) / 4 : at(x, y);
                    const u8* texel = image + ((y / 4) * blocksPerRow + x / 4) * 32 + (y % 4) * 8 + (x % 4) * 2;
                    ASSERT_EQ(texel[0], (z >> 8) & 0xFF) << (box ? "box-filtered " : "") << w << " wide, texel " << x << "," << y;
                    ASSERT_EQ(texel[1], (z >> 16) & 0xFF) << (box ? "box-filtered " : "") << w << " wide, texel " << x << "," << y;
                }
            }
        }
    }
}

// Four tile copies, each halving its tile into its quarter of one image at the byte offsets the tiled
// surfaces use, make the whole picture; nothing lands past the image.
TEST(GxCopies, FourQuartersMakeOneImage) {
    const u32 side = 16;  // the image; each tile copies a side x side frame buffer into a quarter
    u8* image = Alloc(side * side * 4 + 64);
    std::memset(image + side * side * 4, 0xEE, 64);
    for (u32 tile = 0; tile < 4; ++tile) {
        Platform::GxEfb efb;
        for (u32 y = 0; y < side; ++y) {
            for (u32 x = 0; x < side; ++x) efb.WriteColour(x, y, (tile * 64 + x / 2 * 8) << 24 | (y / 2 * 16) << 16 | 0xFF);
        }
        const u32 offset = (tile & 1) * (side / 2) * 16 + ((tile & 2) / 2) * (side / 2) * side * 4;
        ASSERT_EQ(Platform::GxCopyTex(efb, TexCopy(0, 0, side, side, side, side, GX_TF_RGBA8, true), Platform::GxHostToPhys(image + offset), false),
                  Platform::GxCopyResult::Done);
    }
    const std::vector<u32> texels = ReadBack(image, side, side, GX_TF_RGBA8);
    for (u32 y = 0; y < side; ++y) {
        for (u32 x = 0; x < side; ++x) {
            const u32 tile = (x >= side / 2 ? 1 : 0) + (y >= side / 2 ? 2 : 0);
            const u32 expect = (tile * 64 + (x % 8) * 8) << 24 | ((y % 8) * 16) << 16 | 0xFF;
            ASSERT_EQ(texels[y * side + x], expect) << x << "," << y;
        }
    }
    for (u32 i = 0; i < 64; ++i) EXPECT_EQ(image[side * side * 4 + i], 0xEE);
}

// Clears of rows long and short fill their rectangle's colour (as the pixel format keeps it) and depth
// (24 bits), and nothing beside, above or below it.
TEST(GxEfb, ClearsFillOnlyTheirRectangle) {
    Platform::GxEfb efb;
    efb.SetPixelFormat(GX_PF_RGBA6_Z24);
    const auto pattern = [](u32 x, u32 y) { return (y * 640 + x) * 0x9E3779B1u; };
    for (u32 y = 0; y < Platform::kEfbHeight; ++y) {
        for (u32 x = 0; x < Platform::kEfbWidth; ++x) {
            efb.WriteColour(x, y, pattern(x, y));
            efb.WriteDepth(x, y, pattern(x, y) >> 8);
        }
    }
    // Rows of the whole width, which lie one after the other, with and without bands (of 16 rows), and
    // one running past the buffer's foot.
    struct Rect { u32 left, top, width, height; Platform::GxBands bands; };
    const Rect rects[] = {{101, 2, 400, 3, {}},       {0, 6, Platform::kEfbWidth, 2, {}}, {620, 9, 100, 2, {}},
                          {7, 12, 9, 2, {}},          {0, 20, Platform::kEfbWidth, 50, {1, 3}}, {0, 100, Platform::kEfbWidth, 60, {0, 2}},
                          {0, 770, Platform::kEfbWidth, 100, {}}, {0, 200, Platform::kEfbWidth, 0, {}}, {3, 300, 637, 20, {2, 3}}};
    for (const Rect& r : rects) efb.Clear(r.left, r.top, r.width, r.height, 0x12345678, 0xAB876543, r.bands);
    for (u32 y = 0; y < Platform::kEfbHeight; ++y) {
        for (u32 x = 0; x < Platform::kEfbWidth; ++x) {
            bool inside = false;
            for (const Rect& r : rects) {
                inside = inside || (x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height && r.bands.Owns(y / 16));
            }
            // 0x12, 0x34, 0x56, 0x78 kept to their top six bits, widened by those bits' top two.
            const u32 colour = inside ? 0x10345579u : efb.Quantise(pattern(x, y)), depth = inside ? 0x876543u : (pattern(x, y) >> 8) & 0xFFFFFF;
            ASSERT_EQ(efb.ReadColour(static_cast<s32>(x), static_cast<s32>(y)), colour) << x << "," << y;
            ASSERT_EQ(efb.ReadDepth(static_cast<s32>(x), static_cast<s32>(y)), depth) << x << "," << y;
        }
    }
}

// Clearing copies over pixels that mostly hold the clear's colour and depth already, a few in each stretch
// not (at every place of a cache line in turn), at many places and widths, plain and box-filtered: every
// pixel of the source takes the clear's values, and none outside it changes.
TEST(GxCopies, ClearingCopiesOverPixelsHoldingTheirClearValuesClearTheirSource) {
    Platform::GxEfb efb;
    const u32 colour = 0x123456FFu, depth = 0x876543u;
    const auto other = [](u32 x, u32 y) { return (x * 7 + y * 13) % 5 == 0; };
    for (u32 y = 0; y < Platform::kEfbHeight; ++y) {
        for (u32 x = 0; x < Platform::kEfbWidth; ++x) {
            efb.WriteColour(x, y, other(x, y) ? 0x0000FFFFu : colour);
            efb.WriteDepth(x, y, other(x, y) ? 0x000111u : depth);
        }
    }
    struct Rect { u16 left, top, width, height; bool box; };
    std::vector<Rect> rects;
    for (u16 left = 0; left < 18; ++left) {
        for (const u16 width : {2, 16, 18, 34, 100}) {
            rects.push_back({static_cast<u16>(left * 29 % 500), static_cast<u16>(6 * left + width % 5), width, 4, (left + width) % 3 == 0});
        }
    }
    rects.push_back({0, 200, Platform::kEfbWidth, 40, false});
    rects.push_back({0, 300, Platform::kEfbWidth, 64, true});
    u8* image = Alloc(Platform::kEfbWidth * 64 * 4);
    for (const Rect& r : rects) {
        GxState state = TexCopy(r.left, r.top, r.width, r.height, r.box ? r.width / 2u : r.width, r.box ? r.height / 2u : r.height, GX_TF_RGBA8, r.box);
        state.copyClearColour = 0x12345678u;
        state.copyClearZ = depth;
        ASSERT_EQ(Platform::GxCopyTex(efb, state, Platform::GxHostToPhys(image), true), Platform::GxCopyResult::Done);
    }
    for (u32 y = 0; y < Platform::kEfbHeight; ++y) {
        for (u32 x = 0; x < Platform::kEfbWidth; ++x) {
            bool inside = !other(x, y);
            for (const Rect& r : rects) inside = inside || (x >= r.left && x < u32{r.left} + r.width && y >= r.top && y < u32{r.top} + r.height);
            ASSERT_EQ(efb.ReadColour(static_cast<s32>(x), static_cast<s32>(y)), inside ? colour : 0x0000FFFFu) << x << "," << y;
            ASSERT_EQ(efb.ReadDepth(static_cast<s32>(x), static_cast<s32>(y)), inside ? depth : 0x000111u) << x << "," << y;
        }
    }
}

// A row's fill at every length up to a few stores of eight and at the lengths of rows and planes, from
// every place within a cache line, with four and with eight lanes: the values it was given from `at` on,
// and nothing beside them.
TEST(GxEfb, RowFillsWriteTheirValuesAlone) {
    constexpr u32 kGuard = 0xA5A5A5A5u, kValue = 0x1234ABCDu;
    std::vector<size_t> counts;
    for (size_t n = 0; n <= 72; ++n) counts.push_back(n);
    for (const size_t n : {255u, 256u, 257u, 639u, 640u, 640u * 16 + 3}) counts.push_back(n);
    std::vector<u32> buffer(640 * 16 + 3 + 64);
    const u32 widest = Platform::GxRasterizer::RowLanes();
    for (const u32 lanes : {4u, widest}) {
        Platform::GxRasterizer::UseRowLanes(lanes);
        for (const size_t count : counts) {
            for (u32 offset = 1; offset <= 16; ++offset) {
                std::fill(buffer.begin(), buffer.end(), kGuard);
                Platform::GxEfb::FillRow(buffer.data() + offset, count, kValue);
                for (size_t i = 0; i < buffer.size(); ++i) {
                    const bool inside = i >= offset && i < offset + count;
                    ASSERT_EQ(buffer[i], inside ? kValue : kGuard) << lanes << " lanes, " << count << " from " << offset << ", at " << i;
                }
            }
        }
    }
    Platform::GxRasterizer::UseRowLanes(widest);
}

// Clear after copying fills the source rectangle with the copy-clear colour and depth, and nothing else.
TEST(GxCopies, ClearFillsTheSourceAfterCopying) {
    Platform::GxEfb efb;
    efb.SetPixelFormat(GX_PF_RGBA6_Z24);
    efb.Clear(0, 0, 16, 16, 0x00FF00FF, 0x111111);
    GxState state = TexCopy(4, 4, 8, 8, 8, 8, GX_TF_RGBA8, false);
    state.copyClearColour = 0xFF0000FF;
    state.copyClearZ = 0xFFFFFF;
    u8* image = Alloc(256);
    ASSERT_EQ(Platform::GxCopyTex(efb, state, Platform::GxHostToPhys(image), true), Platform::GxCopyResult::Done);
    EXPECT_EQ(ReadBack(image, 8, 8, GX_TF_RGBA8)[0], 0x00FF00FFu);  // copied before the clear
    EXPECT_EQ(efb.ReadColour(4, 4), 0xFF0000FFu);
    EXPECT_EQ(efb.ReadColour(11, 11), 0xFF0000FFu);
    EXPECT_EQ(efb.ReadDepth(11, 11), 0xFFFFFFu);
    EXPECT_EQ(efb.ReadColour(3, 4), 0x00FF00FFu);
    EXPECT_EQ(efb.ReadColour(12, 11), 0x00FF00FFu);
    EXPECT_EQ(efb.ReadDepth(12, 12), 0x111111u);
}

// A copy that clears leaves the image and the frame buffer (colour and depth) that the copy without the
// clear followed by the clear of its rectangle leaves: copies of the whole width and of part of it,
// halved with an odd height, cut short by the destination's height, of other formats, filtered, from
// depth, and reaching past the buffer's foot; each with eight and four lanes.
TEST(GxCopies, AClearingCopyLeavesWhatTheCopyThenTheClearLeave) {
    struct Case { u16 left, top, w, h; u32 width, height, format; bool box, filter; };
    const Case cases[] = {{0, 0, 640, 88, 640, 88, GX_TF_RGBA8, true, false},   {3, 5, 70, 27, 64, 64, GX_TF_RGBA8, true, false},
                          {10, 20, 50, 30, 50, 12, GX_TF_RGBA8, false, false}, {0, 100, 640, 21, 320, 10, GX_TF_I8, true, false},
                          {5, 7, 40, 16, 40, 16, GX_TF_RGB565, false, false},  {0, 30, 64, 32, 64, 32, GX_TF_RGBA8, false, true},
                          {0, 0, 32, 32, 32, 32, GX_TF_Z24X8, false, false},   {0, 770, 64, 30, 64, 30, GX_TF_RGBA8, false, false}};
    const auto pattern = [](u32 x, u32 y) { return (y * 640 + x) * 0x9E3779B1u; };
    constexpr u32 kMostBytes = 640 * 88 * 4;
    u8* images[2] = {Alloc(kMostBytes), Alloc(kMostBytes)};
    Platform::GxEfb fused, plain;
    for (const u32 lanes : {8u, 4u}) {
        Platform::GxRasterizer::UseRowLanes(lanes);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << c.format << " at " << c.left << "," << c.top << ", " << lanes << " lanes");
            GxState state = TexCopy(c.left, c.top, c.w, c.h, c.width, c.height, c.format, c.box);
            state.copyClearColour = 0x12345678;
            state.copyClearZ = 0xAB876543;
            if (c.filter) {
                state.copyFilterVF = 1;
                const u8 weights[7] = {8, 8, 10, 12, 10, 8, 8};
                std::copy(std::begin(weights), std::end(weights), state.vfilter);
            }
            const u32 bytes = static_cast<u32>(Platform::GxTextureImageBytes(c.format, c.width, c.height));
            ASSERT_LE(bytes, kMostBytes);
            for (u8* image : images) std::memset(image, 0, bytes);
            Platform::GxEfb* efbs[2] = {&fused, &plain};
            for (Platform::GxEfb* efb : efbs) {
                efb->SetPixelFormat(GX_PF_RGBA6_Z24);
                for (u32 y = 0; y < Platform::kEfbHeight; ++y) {
                    for (u32 x = 0; x < Platform::kEfbWidth; ++x) {
                        efb->WriteColour(x, y, pattern(x, y));
                        efb->WriteDepth(x, y, pattern(x, y) >> 8);
                    }
                }
            }
            ASSERT_EQ(Platform::GxCopyTex(fused, state, Platform::GxHostToPhys(images[0]), true), Platform::GxCopyResult::Done);
            ASSERT_EQ(Platform::GxCopyTex(plain, state, Platform::GxHostToPhys(images[1]), false), Platform::GxCopyResult::Done);
            plain.Clear(c.left, c.top, c.w, c.h, state.copyClearColour, state.copyClearZ & 0xFFFFFF);
            EXPECT_EQ(std::memcmp(images[0], images[1], bytes), 0);
            const size_t pixels = size_t{Platform::kEfbWidth} * Platform::kEfbHeight;
            EXPECT_TRUE(std::equal(fused.ColourData(), fused.ColourData() + pixels, plain.ColourData()));
            EXPECT_TRUE(std::equal(fused.DepthData(), fused.DepthData() + pixels, plain.DepthData()));
        }
    }
    Platform::GxRasterizer::UseRowLanes(8);
}

// A clearing copy made in parts of 16 source rows (runs of them), each part's copy clearing the rows it
// was given, leaves what the whole copy, then the clear of its rectangle, leave: the parts made top to
// bottom and bottom to top, so that a part clearing a row outside its own before the part reading it
// has read it shows in the image, and a row it leaves shows in the frame buffer. Most pixels hold the
// clear's colour already, a few in each line not; copies plain and halved, RGBA8 and I8, of the whole
// width and of part of it, cut short by the destination's height (the parts below it copy nothing but
// clear their rows), and parts whose rows to clear are a row apart from those they read.
TEST(GxCopies, ClearingCopiesMadeInBandsLeaveWhatTheWholeCopyThenItsClearLeave) {
    struct Case { const char* name; u16 left, top, w, h; u32 dstH, format; bool box; u32 run; };
    const Case cases[] = {{"whole width, halved", 0, 32, 640, 96, 48, GX_TF_RGBA8, true, 1},
                          {"part of the width, runs of two", 40, 8, 300, 120, 60, GX_TF_RGBA8, true, 2},
                          {"plain, from inside a band", 3, 20, 200, 77, 77, GX_TF_RGBA8, false, 1},
                          {"I8, halved", 0, 16, 640, 64, 32, GX_TF_I8, true, 1},
                          {"cut short by the destination", 0, 0, 640, 96, 20, GX_TF_RGBA8, false, 1}};
    const u32 colour = 0x123456FFu, depth = 0x876543u;
    const auto other = [](u32 x, u32 y) { return (x * 7 + y * 13) % 11 == 0; };
    const auto painted = [&](u32 x, u32 y) { return other(x, y) ? (x * 0x01030507u + y * 0x0B0D0000u) | 0xFF : colour; };
    const auto paint = [&](Platform::GxEfb& efb) {
        for (u32 y = 0; y < Platform::kEfbHeight; ++y) {
            for (u32 x = 0; x < Platform::kEfbWidth; ++x) {
                efb.WriteColour(x, y, painted(x, y));
                efb.WriteDepth(x, y, other(x, y) ? x + y : depth);
            }
        }
    };
    constexpr u32 kBytes = 640 * 128 * 4;
    u8* images[2] = {Alloc(kBytes), Alloc(kBytes)};
    Platform::GxEfb whole, parts;
    for (const Case& c : cases) {
        for (const bool upwards : {false, true}) {
            for (const bool shifted : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.name << (upwards ? ", bottom part first" : "") << (shifted ? ", clears a row apart" : ""));
                const u32 outW = c.box ? c.w / 2u : c.w;
                GxState state = TexCopy(c.left, c.top, c.w, c.h, outW, c.dstH, c.format, c.box);
                state.copyClearColour = 0x12345678u;
                state.copyClearZ = depth;
                for (u8* image : images) std::memset(image, 0, kBytes);
                paint(whole);
                paint(parts);
                ASSERT_EQ(Platform::GxCopyTex(whole, state, Platform::GxHostToPhys(images[0]), false), Platform::GxCopyResult::Done);
                whole.Clear(c.left, c.top, c.w, c.h, state.copyClearColour, depth);
                // Each part: its rows of the source, its block rows of the image.
                const u32 rowsPerTexel = c.box ? 2 : 1, blockBytes = c.format == GX_TF_I8 ? 32 : 64, blockW = c.format == GX_TF_I8 ? 8 : 4;
                const u32 bottom = u32{c.top} + c.h;
                std::vector<std::pair<u32, u32>> runs;
                for (u32 band = c.top / 16; band * 16 < bottom; band += c.run) runs.emplace_back(std::max<u32>(c.top, band * 16), std::min(bottom, (band + c.run) * 16));
                if (upwards) std::reverse(runs.begin(), runs.end());
                for (const auto& [from, to] : runs) {
                    GxState part = state;
                    const u32 firstOut = (from - c.top) / rowsPerTexel;
                    const u32 outRows = std::min(c.dstH, (to - c.top) / rowsPerTexel) - std::min(c.dstH, firstOut);
                    part.texCopySrc[1] = static_cast<u16>(from);
                    part.texCopySrc[3] = static_cast<u16>(to - from);
                    part.texCopyDst[1] = outRows;
                    const u32 at = Platform::GxHostToPhys(images[1]) + firstOut / 4 * ((outW + blockW - 1) / blockW) * blockBytes;
                    // Shifted by a row towards the part made before it (whose rows are read), leaving its
                    // own last (first) row to the part made after it.
                    const u32 shift = shifted ? 1 : 0;
                    const u32 clearTop = from == c.top ? from : upwards ? from + shift : from - shift;
                    const u32 clearBottom = to == bottom ? to : upwards ? to + shift : to - shift;
                    ASSERT_EQ(Platform::GxCopyTexClearing(parts, part, at, clearTop, clearBottom), Platform::GxCopyResult::Done);
                    // The row it read but was not given stays as it was.
                    for (u32 y = clearBottom; y < to; ++y) {
                        for (u32 x = c.left; x < u32{c.left} + c.w; ++x) ASSERT_EQ(parts.ReadColour(static_cast<s32>(x), static_cast<s32>(y)), painted(x, y)) << x << "," << y;
                    }
                }
                const u32 bytes = static_cast<u32>(Platform::GxTextureImageBytes(c.format, outW, c.dstH));
                EXPECT_EQ(std::memcmp(images[0], images[1], bytes), 0);
                const size_t pixels = size_t{Platform::kEfbWidth} * Platform::kEfbHeight;
                EXPECT_TRUE(std::equal(whole.ColourData(), whole.ColourData() + pixels, parts.ColourData()));
                EXPECT_TRUE(std::equal(whole.DepthData(), whole.DepthData() + pixels, parts.DepthData()));
            }
        }
    }
}

// A texture copy that stores only the pieces differing from what its image holds leaves the bytes the
// copy that stores everything leaves: over an image holding those bytes but for one byte in every few,
// at every place of a 32-byte piece in turn (in either half of it), and over an image of zeros; plain and
// halved, of whole groups of eight texels and with four over; with eight lanes and four.
TEST(GxCopies, CopiesStoringOnlyWhatDiffersLeaveTheBytesOfThoseStoringAll) {
    Platform::GxEfb efb;
    for (u32 y = 0; y < 64; ++y) {
        for (u32 x = 0; x < 128; ++x) efb.WriteColour(x, y, (x * 0x01030507u + y * 0x0B0D1100u) | 0xFF);
    }
    struct Case { u16 w, h; bool box; };
    const Case cases[] = {{64, 16, false}, {44, 12, false}, {128, 32, true}, {88, 24, true}};
    constexpr u32 kBytes = 64 * 16 * 4;
    u8* all = Alloc(kBytes);
    u8* some = Alloc(kBytes);
    const u32 widest = Platform::GxRasterizer::RowLanes();
    for (const u32 lanes : {widest, 4u}) {
        Platform::GxRasterizer::UseRowLanes(lanes);
        for (const Case& c : cases) {
            for (const u32 stride : {0u, 7u, 37u}) {
                SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.box ? " halved" : "") << ", one byte in " << stride << ", " << lanes << " lanes");
                const GxState state = TexCopy(0, 0, c.w, c.h, c.box ? c.w / 2u : c.w, c.box ? c.h / 2u : c.h, GX_TF_RGBA8, c.box);
                std::memset(all, 0, kBytes);
                ASSERT_EQ(Platform::GxCopyTexBands(efb, state, Platform::GxHostToPhys(all), {}), Platform::GxCopyResult::Done);
                const u32 bytes = static_cast<u32>(Platform::GxTextureImageBytes(GX_TF_RGBA8, c.box ? c.w / 2u : c.w, c.box ? c.h / 2u : c.h));
                // Stride 0: all zeros.
                for (u32 k = 0; k < bytes; ++k) some[k] = stride == 0 ? 0 : k % stride == 3 ? static_cast<u8>(all[k] ^ 0x40) : all[k];
                ASSERT_EQ(Platform::GxCopyTexBands(efb, state, Platform::GxHostToPhys(some), {}, Platform::GxCopyStores::Differing), Platform::GxCopyResult::Done);
                for (u32 k = 0; k < bytes; ++k) ASSERT_EQ(some[k], all[k]) << "byte " << k;
            }
        }
    }
    Platform::GxRasterizer::UseRowLanes(widest);
}

// Copies whose destination leaves console memory are dropped with one diagnostic; a format with no copy
// layout likewise.
TEST(GxCopies, CopiesOutsideConsoleMemoryAreDropped) {
    Platform::GxEfb efb;
    Testing::ReportCapture capture;
    EXPECT_EQ(Platform::GxCopyTex(efb, TexCopy(0, 0, 8, 8, 8, 8, GX_TF_RGBA8, false), 0xFFFFF000u, false), Platform::GxCopyResult::Dropped);
    EXPECT_TRUE(capture.Contains("texture copy of 8x8 to 0xFFFFF000 dropped"));
    // One that starts inside but runs past the end of MEM1 and MEM2's gap.
    const u32 end = static_cast<u32>(Platform::Mem1Size());
    EXPECT_EQ(Platform::GxCopyTex(efb, TexCopy(0, 0, 64, 64, 64, 64, GX_TF_RGBA8, false), end - 64, false), Platform::GxCopyResult::Dropped);
    EXPECT_EQ(Platform::GxCopyDisp(efb, DispCopy(640, 448, 640, 448, 1.0f), end - 1024, false), Platform::GxCopyResult::Dropped);
    EXPECT_TRUE(capture.Contains("display copy of 640x448"));
    EXPECT_EQ(Platform::GxCopyTex(efb, TexCopy(0, 0, 8, 8, 8, 8, GX_TF_CMPR, false), 0, false), Platform::GxCopyResult::BadFormat);
#ifdef QUORVANE_ASAN
    // Under the sanitizer, console memory no heap or arena call handed out counts as outside too.
    const u32 unallocated = Platform::GxHostToPhys(OSGetMEM1ArenaLo());
    EXPECT_EQ(Platform::GxCopyTex(efb, TexCopy(0, 0, 8, 8, 8, 8, GX_TF_RGBA8, false), unallocated, false), Platform::GxCopyResult::Dropped);
    EXPECT_EQ(Platform::GxCopyDisp(efb, DispCopy(8, 8, 16, 8, 1.0f), unallocated, false), Platform::GxCopyResult::Dropped);
#endif
}

// Known colours give known YUV bytes: Y0, U, Y1, V per pair, U and V from the pair's mean.
TEST(GxCopies, DisplayCopyWritesKnownYuv) {
    Platform::GxEfb efb;
    const u32 row[8] = {0x000000FF, 0x000000FF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0x0000FFFF};
    for (u32 x = 0; x < 8; ++x) efb.WriteColour(x, 0, row[x]);
    u8* xfb = Alloc(16 * 2);
    ASSERT_EQ(Platform::GxCopyDisp(efb, DispCopy(8, 1, 16, 1, 1.0f), Platform::GxHostToPhys(xfb), false), Platform::GxCopyResult::Done);
    const std::vector<u8> expect = {0, 128, 0, 128, 255, 128, 255, 128, 76, 85, 76, 255, 76, 170, 29, 181};
    EXPECT_EQ(std::vector<u8>(xfb, xfb + 16), expect);
    // Gamma 1.7 lifts a mid grey: 255 x (128 / 255)^(1 / 1.7) = 170.
    efb.Clear(0, 0, 2, 1, 0x808080FF, 0);
    GxState state = DispCopy(2, 1, 16, 1, 1.0f);
    ASSERT_EQ(Platform::GxCopyDisp(efb, state, Platform::GxHostToPhys(xfb), false), Platform::GxCopyResult::Done);
    EXPECT_EQ(xfb[0], 128);
    state.dispCopyGamma = 1;
    ASSERT_EQ(Platform::GxCopyDisp(efb, state, Platform::GxHostToPhys(xfb), false), Platform::GxCopyResult::Done);
    EXPECT_EQ(xfb[0], 170);
    EXPECT_EQ(xfb[1], 128);
}

// The vertical filter weighs the rows above and below; the disabled set changes nothing; the clamp keeps
// rows outside the rectangle out.
TEST(GxCopies, VerticalFilter) {
    Platform::GxEfb efb;
    efb.Clear(0, 0, 4, 8, 0x000000FF, 0);
    efb.Clear(0, 2, 4, 1, 0xFFFFFFFF, 0);  // one white row at 2
    const u8 enabled[7] = {4, 8, 12, 16, 12, 8, 4};
    const u8 disabled[7] = {0, 0, 21, 22, 21, 0, 0};
    auto copyColumn = [&](const u8 (&vf)[7], u32 top, u32 clamp) {
        GxState state = TexCopy(0, static_cast<u16>(top), 4, 4, 4, 4, GX_TF_RGBA8, false);
        state.copyFilterVF = 1;
        std::memcpy(state.vfilter, vf, 7);
        state.copyClamp = clamp;
        u8* image = Alloc(64);
        EXPECT_EQ(Platform::GxCopyTex(efb, state, Platform::GxHostToPhys(image), false), Platform::GxCopyResult::Done);
        std::vector<u32> reds;
        for (u32 texel : ReadBack(image, 4, 4, GX_TF_RGBA8)) reds.push_back(texel >> 24);
        return std::vector<u32>{reds[0], reds[4], reds[8], reds[12]};
    };
    // Above and below weigh 12 of 64 each, the row itself 40: 255 x 40 / 64 = 159, 255 x 12 / 64 = 48.
    EXPECT_EQ(copyColumn(enabled, 1, GX_CLAMP_NONE), (std::vector<u32>{48, 159, 48, 0}));
    EXPECT_EQ(copyColumn(disabled, 1, GX_CLAMP_NONE), (std::vector<u32>{0, 255, 0, 0}));
    // Rows 3 to 6: the white row above the rectangle is read, unless the top is clamped.
    EXPECT_EQ(copyColumn(enabled, 3, GX_CLAMP_NONE), (std::vector<u32>{48, 0, 0, 0}));
    EXPECT_EQ(copyColumn(enabled, 3, GX_CLAMP_TOP), (std::vector<u32>{0, 0, 0, 0}));
    efb.Clear(0, 7, 4, 1, 0xFFFFFFFF, 0);
    EXPECT_EQ(copyColumn(enabled, 3, GX_CLAMP_TOP | GX_CLAMP_BOTTOM), (std::vector<u32>{0, 0, 0, 0}));
    EXPECT_EQ(copyColumn(enabled, 3, GX_CLAMP_TOP), (std::vector<u32>{0, 0, 0, 48}));
}

// Each column's vertical filter follows the rule whatever its neighbours: every channel min(255, (above
// x w0 + row x w1 + below x w2 + 32) / 64), w0 the first two weights, w1 the middle three, w2 the last two;
// 21 columns of different colours (groups of several columns and a remainder; white where one, two or
// all three rows are, for the largest sums), with weights whose sums pass 255, the largest weights a byte
// holds, and sums of weights at and just past 127 and 128.
TEST(GxCopies, EveryColumnsVerticalFilterFollowsTheRule) {
    Platform::GxEfb efb;
    constexpr u32 kWidth = 21;
    for (u32 y = 0; y < 3; ++y) {
        for (u32 x = 0; x < kWidth; ++x) efb.WriteColour(x, y, (x * 0x3B1D2F17u + y * 0x6F5E4D3Cu) ^ 0x9E3779B1u);
    }
    for (u32 y = 0; y < 3; ++y) efb.WriteColour(3, y, 0xFFFFFFFFu);
    efb.WriteColour(9, 0, 0xFFFFFFFFu), efb.WriteColour(9, 1, 0), efb.WriteColour(9, 2, 0xFFFFFFFFu);
    efb.WriteColour(18, 0, 0), efb.WriteColour(18, 1, 0xFFFFFFFFu), efb.WriteColour(18, 2, 0);
    const u8 sets[][7] = {{4, 8, 12, 16, 12, 8, 4},      {63, 63, 63, 63, 63, 63, 63},  {255, 255, 255, 255, 255, 255, 255},
                          {32, 32, 42, 42, 43, 32, 32},  {64, 63, 0, 0, 0, 1, 0},       {32, 32, 43, 43, 42, 32, 32},
                          {0, 0, 40, 40, 47, 64, 64},    {64, 64, 0, 0, 0, 0, 0},       {20, 0, 12, 16, 12, 2, 4}};
    for (const auto& weights : sets) {
        GxState state = TexCopy(0, 1, kWidth, 1, 24, 4, GX_TF_RGBA8, false);
        state.copyFilterVF = 1;
        std::memcpy(state.vfilter, weights, 7);
        u8* image = Alloc(6 * 64);
        ASSERT_EQ(Platform::GxCopyTex(efb, state, Platform::GxHostToPhys(image), false), Platform::GxCopyResult::Done);
        const std::vector<u32> texels = ReadBack(image, 24, 4, GX_TF_RGBA8);
        const u32 w0 = u32{weights[0]} + weights[1], w1 = u32{weights[2]} + weights[3] + weights[4], w2 = u32{weights[5]} + weights[6];
        for (u32 x = 0; x < kWidth; ++x) {
            const u32 above = efb.ReadColour(static_cast<s32>(x), 0), row = efb.ReadColour(static_cast<s32>(x), 1),
                      below = efb.ReadColour(static_cast<s32>(x), 2);
            u32 want = 0;
            for (u32 shift = 0; shift < 32; shift += 8) {
                const u32 sum = ((above >> shift) & 0xFF) * w0 + ((row >> shift) & 0xFF) * w1 + ((below >> shift) & 0xFF) * w2;
                want |= std::min(255u, (sum + 32) / 64) << shift;
            }
            EXPECT_EQ(texels[x], want) << "column " << x << " weights " << u32{weights[0]} << " " << u32{weights[2]} << " " << u32{weights[5]};
        }
    }
}

// Columns are filtered and pairs converted one at a time: a column or pair equal to the one before gives
// the same result, one that differs anywhere (above, in, or below the row; left or right of the pair)
// its own. The whole row's copy equals copies of each pair on its own.
TEST(GxCopies, RepeatedColumnsAndPairsGiveTheirOwnValues) {
    Platform::GxEfb efb;
    efb.Clear(0, 0, 16, 3, 0x000000FF, 0);
    // Columns 2 and 4 differ from the column before only below and only above; they start pairs, which
    // the pair-by-pair reference copies fresh. Pair 3 has pair 2's left pixel and another right one.
    constexpr u32 X = 0x302010FF, A = 0x102030FF, E = 0xF0E0D0FF, C = 0x405060FF, D = 0xA0B0C0FF, R = 0x80808080;
    const u32 above[8] = {X, A, A, A, E, E, E, A};
    const u32 row[8] = {R, R, R, R, R, R, R, R};
    const u32 below[8] = {C, C, D, D, D, D, D, C};
    for (u32 x = 0; x < 8; ++x) {
        efb.WriteColour(x, 0, above[x]);
        efb.WriteColour(x, 1, row[x]);
        efb.WriteColour(x, 2, below[x]);
    }
    const u8 weights[7] = {4, 8, 12, 16, 12, 8, 4};
    const auto copy = [&](u16 left, u16 width) {
        GxState state = DispCopy(width, 1, width, 1, 1.0f);
        state.dispCopySrc[0] = left;
        state.dispCopySrc[1] = 1;
        state.copyFilterVF = 1;
        std::memcpy(state.vfilter, weights, 7);
        u8* xfb = Alloc(64);
        EXPECT_EQ(Platform::GxCopyDisp(efb, state, Platform::GxHostToPhys(xfb), false), Platform::GxCopyResult::Done);
        return std::vector<u8>(xfb, xfb + width * 2);
    };
    const std::vector<u8> whole = copy(0, 8);
    std::vector<u8> pairs;
    for (u16 x = 0; x < 8; x += 2) {
        const std::vector<u8> pair = copy(x, 2);
        pairs.insert(pairs.end(), pair.begin(), pair.end());
    }
    EXPECT_EQ(whole, pairs);
    EXPECT_NE(std::vector<u8>(whole.begin() + 8, whole.begin() + 12), std::vector<u8>(whole.begin() + 12, whole.begin() + 16));
}

// The Y scale repeats or skips source rows; the destination height bounds the rows written.
TEST(GxCopies, YScalePicksSourceRows) {
    Platform::GxEfb efb;
    for (u32 y = 0; y < 4; ++y) efb.Clear(0, y, 2, 1, (y * 60) * 0x01010100u | 0xFF, 0);
    u8* xfb = Alloc(16 * 2 * 10);
    std::memset(xfb, 0xEE, 16 * 2 * 10);
    auto lumas = [&](u32 rows) {
        std::vector<u32> out;
        for (u32 r = 0; r < rows; ++r) out.push_back(xfb[r * 32]);
        return out;
    };
    ASSERT_EQ(Platform::GxCopyDisp(efb, DispCopy(2, 4, 16, 8, 2.0f), Platform::GxHostToPhys(xfb), false), Platform::GxCopyResult::Done);
    EXPECT_EQ(lumas(9), (std::vector<u32>{0, 0, 60, 60, 120, 120, 180, 180, 0xEE}));
    ASSERT_EQ(Platform::GxCopyDisp(efb, DispCopy(2, 4, 16, 8, 0.5f), Platform::GxHostToPhys(xfb), false), Platform::GxCopyResult::Done);
    EXPECT_EQ(lumas(2), (std::vector<u32>{0, 120}));
    std::memset(xfb, 0xEE, 16 * 2 * 10);
    ASSERT_EQ(Platform::GxCopyDisp(efb, DispCopy(2, 4, 16, 3, 2.0f), Platform::GxHostToPhys(xfb), false), Platform::GxCopyResult::Done);
    EXPECT_EQ(lumas(4), (std::vector<u32>{0, 0, 60, 0xEE}));
}

// The frame buffer's picture goes to PNG and back: greys exactly, colours within rounding.
TEST(GxCopies, XfbToPngAndBack) {
    Platform::GxEfb efb;
    const u32 w = 32, h = 8;
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) efb.WriteColour(x, y, y < 4 ? (x * 8) * 0x01010100u | 0xFF : kColours[x / 2 % 5]);
    }
    u8* xfb = Alloc(w * h * 2);
    ASSERT_EQ(Platform::GxCopyDisp(efb, DispCopy(w, h, w, h, 1.0f), Platform::GxHostToPhys(xfb), false), Platform::GxCopyResult::Done);
    std::vector<u8> rgb(w * h * 3);
    Platform::GxXfbToRgb(xfb, w, h, rgb.data());
    Testing::TempDir dir;
    const std::string path = (dir.Path() / "picture.png").string();
    std::string error;
    ASSERT_TRUE(Platform::WritePng(path, w, h, 3, rgb.data(), &error)) << error;
    u32 rw = 0, rh = 0;
    std::vector<u8> rgba;
    ASSERT_TRUE(Platform::ReadPng(path, rw, rh, rgba, &error)) << error;
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            const u32 source = efb.ReadColour(static_cast<s32>(x), static_cast<s32>(y));
            for (u32 c = 0; c < 3; ++c) {
                const int want = static_cast<int>((source >> (24 - 8 * c)) & 0xFF);
                const int got = rgba[(y * w + x) * 4 + c];
                ASSERT_LE(std::abs(want - got), y < 4 ? 0 : 2) << x << "," << y << " channel " << c;
            }
            ASSERT_EQ(rgba[(y * w + x) * 4 + 3], 0xFF);
        }
    }
    // The same pixels give the same bytes, and no temporary file stays behind.
    const std::string again = (dir.Path() / "again.png").string();
    ASSERT_TRUE(Platform::WritePng(again, w, h, 3, rgb.data()));
    auto bytes = [](const std::string& p) {
        std::vector<u8> out;
        if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
            for (int ch; (ch = std::fgetc(f)) != EOF;) out.push_back(static_cast<u8>(ch));
            std::fclose(f);
        }
        return out;
    };
    EXPECT_EQ(bytes(path), bytes(again));
    EXPECT_TRUE(bytes(path + ".tmp").empty());
    EXPECT_FALSE(Platform::WritePng((dir.Path() / "no/such/folder/x.png").string(), w, h, 3, rgb.data(), &error));
    EXPECT_FALSE(Platform::ReadPng((dir.Path() / "missing.png").string(), rw, rh, rgba, &error));

    // A file cut inside its image data fails through the library's error path with its message.
    std::vector<u8> cut = bytes(path);
    cut.resize(cut.size() - 20);
    const std::string cutPath = (dir.Path() / "cut.png").string();
    std::FILE* f = std::fopen(cutPath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(cut.data(), 1, cut.size(), f);
    std::fclose(f);
    error.clear();
    EXPECT_FALSE(Platform::ReadPng(cutPath, rw, rh, rgba, &error));
    const size_t named = error.find("cut.png: ");
    ASSERT_NE(named, std::string::npos) << error;
    EXPECT_GT(error.size(), named + 9) << "no reason given: " << error;
}

// Both packings read back to exactly the pixels written, RGB and RGBA, over flat runs, gradients and noise
// at an odd size; the same pixels give the same bytes.
TEST(Png, EachPackingReadsBackToThePixelsWritten) {
    const u32 w = 97, h = 31;
    Testing::TempDir dir;
    u32 seed = 12345;
    for (const u32 channels : {3u, 4u}) {
        std::vector<u8> pixels(size_t{w} * h * channels);
        for (u32 y = 0; y < h; ++y) {
            for (u32 x = 0; x < w * channels; ++x) {
                seed = seed * 1664525u + 1013904223u;
                pixels[size_t{y} * w * channels + x] = static_cast<u8>(y < 10 ? 40 : y < 20 ? x + 3 * y : seed >> 24);
            }
        }
        for (const Platform::PngPacking packing : {Platform::PngPacking::Small, Platform::PngPacking::Fast}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, packing " << static_cast<int>(packing));
            const std::string path = (dir.Path() / "p.png").string(), again = (dir.Path() / "q.png").string();
            std::string error;
            ASSERT_TRUE(Platform::WritePng(path, w, h, channels, pixels.data(), &error, packing)) << error;
            ASSERT_TRUE(Platform::WritePng(again, w, h, channels, pixels.data(), &error, packing)) << error;
            u32 rw = 0, rh = 0;
            std::vector<u8> rgba;
            ASSERT_TRUE(Platform::ReadPng(path, rw, rh, rgba, &error)) << error;
            ASSERT_EQ(rw, w);
            ASSERT_EQ(rh, h);
            for (size_t i = 0; i < size_t{w} * h; ++i) {
                for (u32 c = 0; c < 4; ++c) {
                    const u8 want = c < channels ? pixels[i * channels + c] : 0xFF;
                    ASSERT_EQ(rgba[i * 4 + c], want) << "pixel " << i << " channel " << c;
                }
            }
            std::ifstream a(path, std::ios::binary), b(again, std::ios::binary);
            EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {}));
        }
    }
}

// Frame-buffer pairs (Y0 U Y1 V) to RGB by the fixed-point rule, each pixel worked out alone here, at an odd
// width whose last pixel has no V (taken as 128): every byte value of Y, U and V meets the clamps.
TEST(GxCopies, XfbToRgbFollowsTheFixedPointRule) {
    // Every pair of U and V (a weight off by one moves only a few pixels' rounding), under lumas that vary.
    const u32 w = 257, h = 520;
    std::vector<u8> xfb(size_t{w} * h * 2);
    for (size_t i = 0; i < xfb.size(); ++i) xfb[i] = static_cast<u8>(i * 7 + i / 512);
    for (size_t pair = 0; pair < xfb.size() / 4; ++pair) {
        xfb[pair * 4 + 1] = static_cast<u8>(pair);
        xfb[pair * 4 + 3] = static_cast<u8>(pair >> 8);
    }
    std::vector<u8> rgb(size_t{w} * h * 3);
    Platform::GxXfbToRgb(xfb.data(), w, h, rgb.data());
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            const u8* row = xfb.data() + size_t{y} * w * 2;
            const double luma = row[2 * x], u = row[(x & ~1u) * 2 + 1] - 128.0;
            const double v = (x | 1u) < w ? row[(x & ~1u) * 2 + 3] - 128.0 : 0.0;
            const double want[3] = {luma + std::floor((91881 * v + 32768) / 65536), luma - std::floor((22554 * u + 46802 * v + 32768) / 65536),
                                     luma + std::floor((116130 * u + 32768) / 65536)};
            for (u32 c = 0; c < 3; ++c) {
                ASSERT_EQ(rgb[(size_t{y} * w + x) * 3 + c], std::clamp(want[c], 0.0, 255.0)) << x << "," << y << " channel " << c;
            }
        }
    }
}

// Pairs worked by hand through the fixed-point rule (R = Y + (91881 V' + 32768) >> 16, G = Y - (22554 U' +
// 46802 V' + 32768) >> 16, B = Y + (116130 U' + 32768) >> 16, U' and V' less 128, clamped), each pair
// placed in every lane of the eight-pixel form and in the pair-at-a-time rest of a row, and a row's odd last
// pixel (no V: 128). Every pixel also equals its pair converted alone.
TEST(GxCopies, XfbPairsConvertTheSameInEveryPlaceOfARow) {
    struct Pair {
        u8 y0, u, y1, v;
        u8 first[3], second[3];
    };
    const Pair pairs[] = {
        {128, 128, 128, 128, {128, 128, 128}, {128, 128, 128}},
        {100, 128, 50, 255, {255, 9, 100}, {228, 0, 50}},   // red 178, green 91
        {50, 0, 200, 128, {50, 94, 0}, {200, 244, 0}},      // green -44, blue -227
        {200, 100, 10, 60, {105, 255, 150}, {0, 68, 0}},    // red -95, green -58, blue -50
        {255, 255, 0, 255, {255, 121, 255}, {178, 0, 225}}, // red 178, green 134, blue 225
        {0, 0, 255, 0, {0, 135, 0}, {76, 255, 28}},         // red -179, green -135, blue -227
        {16, 200, 235, 40, {0, 54, 144}, {112, 255, 255}},  // red -123, green -38, blue 128
        {235, 60, 16, 220, {255, 193, 115}, {145, 0, 0}},   // red 129, green 42, blue -120
    };
    constexpr u32 kPairs = std::size(pairs), kWidth = 2 * kPairs + 3;
    std::vector<u8> xfb(size_t{kWidth} * kPairs * 2);
    for (u32 y = 0; y < kPairs; ++y) {
        for (u32 x = 0; x < kWidth; x += 2) {
            const Pair& pair = pairs[(x / 2 + y) % kPairs];
            u8* at = xfb.data() + (size_t{y} * kWidth + x) * 2;
            at[0] = pair.y0, at[1] = pair.u;
            if (x + 1 < kWidth) at[2] = pair.y1, at[3] = pair.v;
        }
    }
    std::vector<u8> rgb(size_t{kWidth} * kPairs * 3);
    Platform::GxXfbToRgb(xfb.data(), kWidth, kPairs, rgb.data());
    for (u32 y = 0; y < kPairs; ++y) {
        for (u32 x = 0; x + 1 < kWidth; ++x) {
            const Pair& pair = pairs[(x / 2 + y) % kPairs];
            const u8* want = x % 2 == 0 ? pair.first : pair.second;
            const u8* got = rgb.data() + (size_t{y} * kWidth + x) * 3;
            EXPECT_EQ(std::vector<u8>(got, got + 3), std::vector<u8>(want, want + 3)) << x << "," << y;
            u8 alone[6];
            Platform::GxXfbToRgb(xfb.data() + (size_t{y} * kWidth + (x & ~1u)) * 2, 2, 1, alone);
            EXPECT_EQ(std::vector<u8>(got, got + 3), std::vector<u8>(alone + 3 * (x % 2), alone + 3 * (x % 2) + 3)) << x << "," << y;
        }
    }
    // Row 0's last pixel has the second pair's Y and U (100, 128) and no V: a grey, where its pair's V
    // would have made it (255, 9, 100).
    const u8* last = rgb.data() + (kWidth - 1) * 3;
    EXPECT_EQ(std::vector<u8>(last, last + 3), (std::vector<u8>{100, 100, 100}));
}

// A display copy's rows, sixteen or eight pixels at a time and then pair by pair, give each pair's bytes as it alone
// converts, at every width from one pair to three groups and a rest, with and without gamma; pure blue
// and pure red pairs meet the U and V clamps; a whole-width noise picture's rows, unfiltered and filtered.
TEST(GxCopies, DisplayCopyRowsGiveEachPairsOwnYuv) {
    Platform::GxEfb efb;
    constexpr u32 kWidth = 30;
    u32 seed = 99;
    std::vector<u32> colours;
    for (u32 x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        colours.push_back(x < 4 ? (x < 2 ? 0x0000FFFFu : 0xFF0000FFu) : x < 8 ? kColours[x] : seed);
    }
    for (u32 x = 0; x < kWidth; ++x) efb.WriteColour(x, 0, colours[x]);
    for (const u32 gamma : {0u, 2u}) {
        for (u32 width = 2; width <= kWidth; width += 2) {
            GxState state = DispCopy(static_cast<u16>(width), 1, 32, 1, 1.0f);
            state.dispCopyGamma = gamma;
            u8* xfb = Alloc(64);
            ASSERT_EQ(Platform::GxCopyDisp(efb, state, Platform::GxHostToPhys(xfb), false), Platform::GxCopyResult::Done);
            std::vector<u8> want(size_t{width} * 2);
            for (u32 x = 0; x < width; x += 2) {
                u32 pair[2];
                for (u32 i = 0; i < 2; ++i) {
                    const u32 c = efb.ReadColour(static_cast<s32>(x + i), 0);
                    if (gamma == 0) {
                        pair[i] = c;
                        continue;
                    }
                    pair[i] = c & 0xFF;
                    for (u32 shift = 8; shift < 32; shift += 8) {
                        pair[i] |= static_cast<u32>(std::lround(255.0 * std::pow(((c >> shift) & 0xFF) / 255.0, 1 / 2.2))) << shift;
                    }
                }
                Platform::GxRgbToYuvPair(pair[0], pair[1], want.data() + x * 2);
            }
            ASSERT_EQ(std::vector<u8>(xfb, xfb + width * 2), want) << "width " << width << " gamma " << gamma;
            if (gamma == 0 && width >= 4) {
                // Blue's U and red's V reach 256 before the clamp.
                EXPECT_EQ(xfb[1], 255);
                EXPECT_EQ(xfb[7], 255);
            }
        }
    }
    // A whole-width picture of noise, where a weight off by one moves some pixel's rounding.
    constexpr u32 kRows = 64;
    for (u32 y = 0; y < kRows; ++y) {
        for (u32 x = 0; x < Platform::kEfbWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            efb.WriteColour(x, y, seed);
        }
    }
    // Unfiltered, and through the vertical filter (each channel min(255, (above x w0 + row x w1 + below x w2
    // + 32) / 64), the rectangle's edge rows clamped) with a display's weights, with weights whose sums
    // pass 255, and with the rows above and below weighed unlike.
    const u8 filters[4][7] = {{0, 0, 21, 22, 21, 0, 0}, {4, 8, 12, 16, 12, 8, 4}, {255, 255, 255, 255, 255, 255, 255}, {1, 2, 30, 20, 10, 0, 1}};
    for (u32 f = 0; f < 4; ++f) {
        GxState state = DispCopy(Platform::kEfbWidth, kRows, Platform::kEfbWidth, kRows, 1.0f);
        state.copyFilterVF = f == 0 ? 0 : 1;
        std::memcpy(state.vfilter, filters[f], 7);
        state.copyClamp = GX_CLAMP_TOP | GX_CLAMP_BOTTOM;
        u8* xfb = Alloc(Platform::kEfbWidth * kRows * 2);
        ASSERT_EQ(Platform::GxCopyDisp(efb, state, Platform::GxHostToPhys(xfb), false), Platform::GxCopyResult::Done);
        const u32 w0 = u32{filters[f][0]} + filters[f][1], w1 = u32{filters[f][2]} + filters[f][3] + filters[f][4], w2 = u32{filters[f][5]} + filters[f][6];
        const auto filtered = [&](u32 x, u32 y) {
            const u32 above = efb.ReadColour(static_cast<s32>(x), static_cast<s32>(y == 0 ? 0 : y - 1));
            const u32 row = efb.ReadColour(static_cast<s32>(x), static_cast<s32>(y));
            const u32 below = efb.ReadColour(static_cast<s32>(x), static_cast<s32>(std::min(y + 1, kRows - 1)));
            if (f == 0) return row;
            u32 out = 0;
            for (u32 shift = 0; shift < 32; shift += 8) {
                const u32 sum = ((above >> shift) & 0xFF) * w0 + ((row >> shift) & 0xFF) * w1 + ((below >> shift) & 0xFF) * w2;
                out |= std::min(255u, (sum + 32) / 64) << shift;
            }
            return out;
        };
        u32 wrong = 0;
        for (u32 y = 0; y < kRows; ++y) {
            for (u32 x = 0; x < Platform::kEfbWidth; x += 2) {
                u8 want[4];
                Platform::GxRgbToYuvPair(filtered(x, y), filtered(x + 1, y), want);
                wrong += std::memcmp(want, xfb + (y * Platform::kEfbWidth + x) * 2, 4) != 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0u) << "pairs of the noise picture, filter " << f;
    }
}

// The display copy by its rules, pixel by pixel, keeping nothing from one pixel or row to the next: output
// row y shows source row min(h - 1, y / scale); through the filter each channel is min(255, (above x w0 +
// row x w1 + below x w2 + 32) / 64) (w0 the first two weights, w1 the middle three, w2 the last two), the
// rows above and below held inside the rectangle at a clamped edge, rows and columns held inside the
// buffer; the gamma's table, 255 x (v / 255)^(1 / 1.7 or 1 / 2.2) rounded, takes red, green and blue; then
// each pair of pixels its Y U Y V. The output's rows are the destination's width rounded up to 16 pixels
// apart; of `bytes`, what the copy does not write is left 0xEE.
std::vector<u8> DisplayCopyByRule(const Platform::GxEfb& efb, const GxState& s, u32 bytes) {
    const u32 left = s.dispCopySrc[0], top = s.dispCopySrc[1], h = s.dispCopySrc[3];
    const u32 outW = std::min<u32>(s.dispCopySrc[2], s.dispCopyDst[0]) & ~1u;
    u32 outH = static_cast<u32>(static_cast<f32>(h) * s.dispCopyYScale);
    if (s.dispCopyDst[1] != 0) outH = std::min<u32>(outH, s.dispCopyDst[1]);
    const u32 w0 = u32{s.vfilter[0]} + s.vfilter[1], w1 = u32{s.vfilter[2]} + s.vfilter[3] + s.vfilter[4], w2 = u32{s.vfilter[5]} + s.vfilter[6];
    const auto pixel = [&](s32 x, s32 y) {
        if (s.copyFilterVF == 0) return efb.ReadColour(x, y);
        s32 above = y - 1, below = y + 1;
        if ((s.copyClamp & GX_CLAMP_TOP) != 0) above = std::max<s32>(above, static_cast<s32>(top));
        if ((s.copyClamp & GX_CLAMP_BOTTOM) != 0) below = std::min<s32>(below, static_cast<s32>(top + h) - 1);
        const u32 a = efb.ReadColour(x, above), b = efb.ReadColour(x, y), c = efb.ReadColour(x, below);
        u32 out = 0;
        for (u32 shift = 0; shift < 32; shift += 8) {
            const u32 sum = ((a >> shift) & 0xFF) * w0 + ((b >> shift) & 0xFF) * w1 + ((c >> shift) & 0xFF) * w2;
            out |= std::min(255u, (sum + 32) / 64) << shift;
        }
        return out;
    };
    u8 gamma[256];
    for (u32 v = 0; v < 256; ++v) {
        const double exponent = s.dispCopyGamma == 1 ? 1 / 1.7 : s.dispCopyGamma == 2 ? 1 / 2.2 : 1.0;
        gamma[v] = static_cast<u8>(std::lround(255.0 * std::pow(v / 255.0, exponent)));
    }
    const u32 stride = (u32{s.dispCopyDst[0]} + 15) / 16 * 32;
    std::vector<u8> out(bytes, 0xEE);
    for (u32 y = 0; y < outH; ++y) {
        const s32 source = static_cast<s32>(top + std::min(h - 1, static_cast<u32>(static_cast<f32>(y) / s.dispCopyYScale)));
        for (u32 x = 0; x < outW; x += 2) {
            u32 pair[2];
            for (u32 i = 0; i < 2; ++i) {
                const u32 c = pixel(static_cast<s32>(left + x + i), source);
                pair[i] = (u32{gamma[c >> 24]} << 24) | (u32{gamma[(c >> 16) & 0xFF]} << 16) | (u32{gamma[(c >> 8) & 0xFF]} << 8) | (c & 0xFF);
            }
            Platform::GxRgbToYuvPair(pair[0], pair[1], out.data() + size_t{y} * stride + x * 2);
        }
    }
    return out;
}

// Display copies of pictures whose rows repeat the one above whole or in part (a few pixels changed, at a
// group's first or last column and the row's last; rows back to the one two above; fresh rows of runs)
// give the bytes of the copy by its rules: stored under every pixel format; with the eight-pixel and the
// four-pixel loops; whole, in bands of output rows and by threads' own frame-buffer rows; through the
// filter and without it, its weights at their extremes (sums past 255, one row alone, the rows unlike);
// at Y scales that repeat and skip source rows; with either edge clamped; through both gamma tables; of
// odd widths from odd columns, and past the buffer's right edge and its last row.
TEST(GxCopies, DisplayCopiesFollowTheirRulesWhereverRowsRepeat) {
    struct Case {
        const char* name;
        u16 left, top, w, h, dstW, dstH;
        f32 scale;
        u32 weights;  // of kWeights; 0 unfiltered
        u32 clamp, gamma;
    };
    const Case cases[] = {
        {"filtered, the whole width", 0, 0, 640, 120, 640, 120, 1.0f, 1, GX_CLAMP_NONE, 0},
        {"filtered, narrow, edges clamped", 2, 7, 46, 100, 48, 100, 1.0f, 1, GX_CLAMP_TOP | GX_CLAMP_BOTTOM, 0},
        {"filtered, an odd width from an odd column, gamma 1.7", 5, 3, 635, 110, 640, 110, 1.0f, 1, GX_CLAMP_TOP, 1},
        {"filtered, source rows repeated, gamma 2.2", 0, 5, 640, 60, 640, 130, 2.2f, 1, GX_CLAMP_NONE, 2},
        {"filtered, source rows skipped", 1, 0, 600, 130, 608, 0, 0.6f, 1, GX_CLAMP_BOTTOM, 0},
        {"unfiltered", 3, 1, 620, 120, 624, 120, 1.0f, 0, GX_CLAMP_NONE, 0},
        {"unfiltered, source rows repeated", 0, 2, 640, 50, 640, 120, 2.0f, 0, GX_CLAMP_NONE, 2},
        {"weights whose sums pass 255", 0, 2, 640, 100, 640, 100, 1.0f, 2, GX_CLAMP_NONE, 0},
        {"the largest weights of signed bytes whose outer sum stays in 16 bits", 8, 0, 632, 100, 640, 100, 1.0f, 3, GX_CLAMP_TOP, 0},
        {"the rows above and below unlike, one of them 127", 0, 4, 640, 100, 640, 100, 1.0f, 4, GX_CLAMP_NONE, 0},
        {"the row alone, weighed past 64", 0, 4, 640, 100, 640, 100, 1.0f, 5, GX_CLAMP_NONE, 0},
        {"unlike weights inside 16-bit sums", 0, 4, 640, 100, 640, 100, 1.0f, 6, GX_CLAMP_NONE, 0},
        {"unlike weights past 16-bit sums", 0, 4, 640, 100, 640, 100, 1.0f, 7, GX_CLAMP_NONE, 0},
        {"past the right edge", 600, 10, 60, 50, 64, 50, 1.0f, 1, GX_CLAMP_NONE, 0},
        {"down to the buffer's last row", 0, Platform::kEfbHeight - 40, 640, 60, 640, 60, 1.0f, 1, GX_CLAMP_NONE, 0},
    };
    const u8 kWeights[][7] = {{0, 0, 21, 22, 21, 0, 0},         {4, 8, 12, 16, 12, 8, 4},  {255, 255, 255, 255, 255, 255, 255},
                              {32, 32, 42, 42, 43, 32, 32},      {64, 63, 0, 0, 1, 0, 0},   {0, 0, 100, 100, 0, 0, 0},
                              {10, 10, 100, 50, 0, 0, 7},        {255, 255, 255, 255, 255, 0, 7}};
    constexpr u32 kBytes = 640 * 2 * 140;
    u8* xfb = Alloc(kBytes);
    const auto made = [&] { return std::vector<u8>(xfb, xfb + kBytes); };
    const u32 widest = Platform::GxRasterizer::RowLanes();
    Platform::GxEfb efb;
    u32 seed = 5;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (const u32 format : {GX_PF_RGB8_Z24, GX_PF_RGBA6_Z24, GX_PF_RGB565_Z16}) {
        SCOPED_TRACE(format);
        efb.SetPixelFormat(format);
        std::vector<u32> row(Platform::kEfbWidth), above(row), twoAbove(row);
        for (u32 y = 0; y < Platform::kEfbHeight; ++y) {
            const u32 kind = next() >> 29;  // eight kinds
            if (kind <= 2) {
                // The row above again.
            } else if (kind <= 5) {
                for (u32 n = next() % 4; n < 4; ++n) {
                    const u32 at = next() % 4;
                    const u32 x = at == 0 ? next() % 40 * 16 : at == 1 ? next() % 40 * 16 + 15 : at == 2 ? 639 : next() % 640;
                    row[x] = next();
                }
            } else if (kind == 6) {
                row = twoAbove;
            } else {
                for (u32 x = 0; x < Platform::kEfbWidth;) {
                    const u32 pick = next() % 4;
                    const u32 c = pick == 0 ? 0xFFFFFFFFu : pick == 1 ? 0x000000FFu : next();
                    for (u32 end = std::min<u32>(Platform::kEfbWidth, x + 1 + next() % 40); x < end; ++x) row[x] = c;
                }
            }
            for (u32 x = 0; x < Platform::kEfbWidth; ++x) efb.WriteColour(x, y, row[x]);
            twoAbove = above;
            above = row;
        }
        for (const u32 lanes : {8u, 4u}) {
            if (lanes > widest) continue;
            SCOPED_TRACE(lanes);
            Platform::GxRasterizer::UseRowLanes(lanes);
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                GxState state = DispCopy(c.w, c.h, c.dstW, c.dstH, c.scale);
                state.dispCopySrc[0] = c.left;
                state.dispCopySrc[1] = c.top;
                state.copyFilterVF = c.weights != 0 ? 1 : 0;
                std::memcpy(state.vfilter, kWeights[c.weights], 7);
                state.copyClamp = c.clamp;
                state.dispCopyGamma = c.gamma;
                const std::vector<u8> want = DisplayCopyByRule(efb, state, kBytes);
                const auto first = [&](const std::vector<u8>& got) {
                    const size_t at = static_cast<size_t>(std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin());
                    return at == got.size() ? std::string("none") : "byte " + std::to_string(at);
                };
                std::memset(xfb, 0xEE, kBytes);
                ASSERT_EQ(Platform::GxCopyDisp(efb, state, Platform::GxHostToPhys(xfb), false), Platform::GxCopyResult::Done);
                EXPECT_EQ(first(made()), "none") << "whole";
                std::memset(xfb, 0xEE, kBytes);
                for (u32 part = 0; part < 3; ++part) Platform::GxCopyDispBands(efb, state, Platform::GxHostToPhys(xfb), Platform::GxBands{part, 3});
                EXPECT_EQ(first(made()), "none") << "three parts of bands of output rows";
                std::memset(xfb, 0xEE, kBytes);
                for (u32 part = 0; part < 2; ++part) {
                    for (const auto read : {Platform::GxRowsRead::Own, Platform::GxRowsRead::Others}) {
                        Platform::GxCopyDispOwnRows(efb, state, Platform::GxHostToPhys(xfb), Platform::GxBands{part, 2}, read);
                    }
                }
                EXPECT_EQ(first(made()), "none") << "two threads' own frame-buffer rows";
                std::memset(xfb, 0xEE, kBytes);
                for (u32 part = 0; part < 3; ++part) {
                    Platform::GxCopyDispOwnRows(efb, state, Platform::GxHostToPhys(xfb), Platform::GxBands{part, 3}, Platform::GxRowsRead::All);
                }
                EXPECT_EQ(first(made()), "none") << "all the rows of three threads' frame-buffer rows";
            }
        }
    }
    Platform::GxRasterizer::UseRowLanes(widest);
}

// A display copy made by threads that each own bands of frame-buffer rows: a part's rows that read only
// its own bands are the whole copy's rows whatever the other bands hold, its rows that the filter reaches
// other bands for read no more than the row next to its bands, and the parts of every part write each
// row of the whole copy once;
// through the filter or without it, at Y scales that repeat and skip source rows, from a top inside a
// band and with the rectangle's edges clamped.
TEST(GxCopies, DisplayCopyRowsOwnedByBandsMakeTheWholeCopy) {
    struct Case {
        const char* name;
        u16 top, h, outH;
        f32 scale;
        bool filter;
        u32 clamp;
    };
    const Case cases[] = {
        {"filtered, from the first row", 0, 200, 200, 1.0f, true, GX_CLAMP_NONE},
        {"filtered, from inside a band, edges clamped", 21, 170, 170, 1.0f, true, GX_CLAMP_TOP | GX_CLAMP_BOTTOM},
        {"filtered, source rows repeated", 5, 100, 180, 1.8f, true, GX_CLAMP_NONE},
        {"filtered, source rows skipped", 3, 200, 130, 0.65f, true, GX_CLAMP_TOP},
        {"unfiltered, from inside a band", 9, 190, 190, 1.0f, false, GX_CLAMP_NONE},
    };
    constexpr u16 kW = 48;
    const u8 weights[7] = {4, 8, 12, 16, 12, 8, 4};
    Platform::GxEfb efb;
    // The picture, with rows more than `reach` rows from the part's bands (of `parts`) magenta: their
    // threads may not be done with them.
    const auto paint = [&](u32 part, u32 parts, u32 reach) {
        const auto owns = [&](s32 y) { return y >= 0 && (static_cast<u32>(y) / Platform::kEfbBandRows) % parts == part; };
        u32 seed = 7;
        for (s32 y = 0; y < 240; ++y) {
            const bool near = owns(y) || (reach > 0 && (owns(y - 1) || owns(y + 1)));
            for (u32 x = 0; x < kW; ++x) {
                seed = seed * 1664525u + 1013904223u;
                efb.WriteColour(x, static_cast<u32>(y), near ? seed | 0xFFu : 0xFF00FFFFu);
            }
        }
    };
    const u32 bytes = kW * 2 * 200;
    u8* whole = Alloc(bytes);
    u8* parts = Alloc(bytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GxState state = DispCopy(kW, c.h, kW, c.outH, c.scale);
        state.dispCopySrc[1] = c.top;
        state.copyFilterVF = c.filter ? 1 : 0;
        std::memcpy(state.vfilter, weights, 7);
        state.copyClamp = c.clamp;
        paint(0, 1, 0);
        ASSERT_EQ(Platform::GxCopyDisp(efb, state, Platform::GxHostToPhys(whole), false), Platform::GxCopyResult::Done);
        for (const u32 threads : {2u, 3u, 4u}) {
            SCOPED_TRACE(threads);
            // Each row written once: a row written twice would no longer be the whole copy's bytes added.
            std::vector<u32> writes(c.outH, 0);
            for (u32 part = 0; part < threads; ++part) {
                const Platform::GxBands own{part, threads};
                // Its own rows from what it painted, then the rows whose filter reaches the others' paint.
                for (const auto& [read, reach, name] : {std::tuple{Platform::GxRowsRead::Own, 0u, "own"},
                                                        std::tuple{Platform::GxRowsRead::Others, 1u, "reaching"}}) {
                    paint(part, threads, reach);
                    std::memset(parts, 0xEE, bytes);
                    ASSERT_EQ(Platform::GxCopyDispOwnRows(efb, state, Platform::GxHostToPhys(parts), own, read), Platform::GxCopyResult::Done);
                    for (u32 y = 0; y < c.outH; ++y) {
                        const u8* row = parts + y * kW * 2;
                        if (std::all_of(row, row + kW * 2, [](u8 b) { return b == 0xEE; })) continue;
                        ++writes[y];
                        EXPECT_TRUE(std::equal(row, row + kW * 2, whole + y * kW * 2)) << name << " row " << y << " of part " << part;
                    }
                }
            }
            EXPECT_EQ(writes, std::vector<u32>(c.outH, 1));
        }
    }
}

// The device makes the copies the simulated GPU reads, and the shown picture is what the last display
// copy wrote; without the device the GPU writes nothing.
TEST(GxDevice, CopiesThroughTheSimulatedGpu) {
    Platform::GxReset();
    Platform::ViReset();
    Platform::ViSetManualRetrace(true);
    u8* fifo = Alloc(0x10000);
    GXInit(fifo, 0x10000);
    Platform::GxDeviceEnable(true);
    Platform::GxDeviceEfb().Clear(0, 0, 640, 528, 0x000000FF, 0xFFFFFF);
    Platform::GxDeviceEfb().Clear(0, 0, 8, 8, 0x204080FF, 0);
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    GXSetTexCopySrc(0, 0, 8, 8);
    GXSetTexCopyDst(8, 8, GX_TF_RGBA8, FALSE);
    u8* image = Alloc(256);
    GXCopyTex(image, FALSE);
    u8* xfb = Alloc(640 * 448 * 2);
    GXSetDispCopySrc(0, 0, 640, 448);
    GXSetDispCopyDst(640, 448);
    GXSetDispCopyYScale(1.0f);
    GXCopyDisp(xfb, FALSE);
    GXDrawDone();
    EXPECT_EQ(Platform::GxDeviceCopies(), 2u);
    EXPECT_EQ(ReadBack(image, 8, 8, GX_TF_RGBA8), std::vector<u32>(64, 0x204080FFu));
    GxRasterTesting::ShowNtsc640x448();
    VISetNextFrameBuffer(xfb);
    VIFlush();
    Platform::ViRaiseRetrace();
    u32 w = 0, h = 0;
    Platform::GxPicture rgb;
    ASSERT_TRUE(Platform::GxShownPicture(w, h, rgb));
    ASSERT_EQ(w, 640u);
    ASSERT_EQ(h, 448u);
    EXPECT_NEAR(rgb[0], 0x20, 2);
    EXPECT_NEAR(rgb[1], 0x40, 2);
    EXPECT_NEAR(rgb[2], 0x80, 2);
    EXPECT_EQ(rgb[(447 * 640 + 639) * 3], 0);
    VISetBlack(TRUE);
    VIFlush();
    Platform::ViRaiseRetrace();
    ASSERT_TRUE(Platform::GxShownPicture(w, h, rgb));
    EXPECT_EQ(rgb[0], 0);

    Platform::GxDeviceEnable(false);
    std::memset(image, 0, 256);
    GXCopyTex(image, FALSE);
    GXDrawDone();
    EXPECT_EQ(std::vector<u8>(image, image + 256), std::vector<u8>(256, 0));
    Platform::GxReset();
    Platform::ViReset();
}

}  // namespace
