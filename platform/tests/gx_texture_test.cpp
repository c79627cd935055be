#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "gx_lanes8.h"
#include "platform/console_memory.h"
#include "platform/gx.h"
#include "platform/gx_stream.h"
#include "platform/gx_texture.h"
#include "testing/golden.h"
#include "testing/gx_texture_writers.h"

namespace {

#if defined(__x86_64__)
// Eight samples at once as the rasterizer's eight-pixel rows take them (false where they take them one by one).
[[gnu::target("avx2")]] bool EightAtOnce(const Platform::GxSampler& sampler, const f32* u, const f32* v, u32* out) {
    Platform::GxSampler::PlainLevel plain;
    __m256i texels;
    if (!sampler.Plain(plain) || !Platform::Lanes8::Sample(plain, _mm256_loadu_ps(u), _mm256_loadu_ps(v), texels)) return false;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), texels);
    return true;
}

// Each byte's least and most over `count` texels, one texel at a time.
void ByteBoundsOneByOne(const u32* texels, u32 count, u32& least, u32& most) {
    least = 0xFFFFFFFFu;
    most = 0;
    for (u32 i = 0; i < count; ++i) {
        for (u32 j = 0; j < 32; j += 8) {
            const u32 b = (texels[i] >> j) & 0xFF;
            least = std::min(least, (least & ~(0xFFu << j)) | b << j);
            most = std::max(most, (most & ~(0xFFu << j)) | b << j);
        }
    }
}
#endif

// Bytes copied into console memory, 32-byte aligned, as the GPU would find them.
u8* InConsoleMemory(const std::vector<u8>& bytes) {
    auto* at = static_cast<u8*>(OSAllocFromMEM1ArenaLo(static_cast<u32>(bytes.size() + 32), 32));
    std::memcpy(at, bytes.data(), bytes.size());
    return at;
}

// Raw texel values packed into rows of `bits` bits (4-bit texels high nibble first, wider ones big-endian).
std::vector<u8> PackRows(u32 bits, u32 width, u32 height, const std::vector<u32>& raw) {
    const u32 pitch = (width * bits + 7) / 8;
    std::vector<u8> rows(size_t{pitch} * height, 0);
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            const u32 v = raw[(y * width + x) % raw.size()];
            u8* row = rows.data() + size_t{y} * pitch;
            if (bits == 4) {
                row[x / 2] = static_cast<u8>(row[x / 2] | ((x & 1) != 0 ? v & 15 : (v & 15) << 4));
            } else {
                for (u32 b = 0; b < bits / 8; ++b) row[x * bits / 8 + b] = static_cast<u8>(v >> (bits - 8 - 8 * b));
            }
        }
    }
    return rows;
}


// The vertex reads that feed colours and coordinates: narrow channels widen by repeating their top bits.
TEST(GxReads, ColoursAndFixedPointInOneTable) {
    struct Case { u32 type; std::vector<u8> bytes; u32 rgba; };
    const Case colours[] = {
        {GX_RGB565, {0xF8, 0x1F}, 0xFF00FFFF},
        {GX_RGB565, {0x7B, 0xEF}, 0x7B7D7BFF},  // 15, 31, 15: plain shifting gives 0x787C78
        {GX_RGBA4, {0x12, 0x34}, 0x11223344},
        {GX_RGBA6, {0xFC, 0x08, 0x01}, 0xFF008204},  // 63, 0, 32, 1
        {GX_RGB8, {0x12, 0x34, 0x56}, 0x123456FF},
        {GX_RGBX8, {0x12, 0x34, 0x56, 0x00}, 0x123456FF},
        {GX_RGBA8, {0x12, 0x34, 0x56, 0x78}, 0x12345678},
    };
    for (const Case& c : colours) EXPECT_EQ(GxReadColour(c.bytes.data(), c.type), c.rgba) << c.type;
    struct Fixed { u32 type; u32 frac; std::vector<u8> bytes; f32 value; };
    const Fixed numbers[] = {
        {GX_S16, 4, {0x00, 0x18}, 1.5f},       {GX_S16, 4, {0xFF, 0xE8}, -1.5f},
        {GX_S16, 12, {0x10, 0x00}, 1.0f},      {GX_S16, 12, {0xF8, 0x00}, -0.5f},
        {GX_U16, 12, {0xC0, 0x00}, 12.0f},     {GX_S8, 7, {0xC0}, -0.5f},
        {GX_U8, 0, {0xFF}, 255.0f},            {GX_F32, 0, {0x3F, 0xC0, 0x00, 0x00}, 1.5f},
    };
    for (const Fixed& n : numbers) EXPECT_EQ(GxReadComponent(n.bytes.data(), n.type, n.frac), n.value) << n.type << "/" << n.frac;
    EXPECT_EQ(Platform::GxTexelRGB565(0xF81F), 0xFF00FFFFu);
    EXPECT_EQ(Platform::GxTexelRGB5A3(0xFC00), 0xFF0000FFu);
    EXPECT_EQ(Platform::GxTexelRGB5A3(0x3A5C), 0xAA55CC6Du);  // alpha 3 of 7 widens to 0x6D
    EXPECT_EQ(Platform::GxTexelIA8(0x80FF), 0xFFFFFF80u);
}

// Each direct format from tiled fixture bytes to exact texels, on a size that crosses block edges.
TEST(GxTexture, EveryDirectFormatDecodesToExactTexels) {
    struct Case { u32 format; u32 bits; std::vector<u32> raw; std::vector<u32> rgba; };
    const Case cases[] = {
        {GX_TF_I4, 4, {0x0, 0x7, 0xF}, {0x00000000, 0x77777777, 0xFFFFFFFF}},
        {GX_TF_I8, 8, {0x12, 0xFE}, {0x12121212, 0xFEFEFEFE}},
        {GX_TF_IA4, 8, {0x5A, 0xF0}, {0xAAAAAA55, 0x000000FF}},
        {GX_TF_IA8, 16, {0x40C0, 0xFF00}, {0xC0C0C040, 0x000000FF}},
        {GX_TF_RGB565, 16, {0xF81F, 0x07E0, 0x7BEF}, {0xFF00FFFF, 0x00FF00FF, 0x7B7D7BFF}},
        {GX_TF_RGB5A3, 16, {0xFC00, 0x3A5C, 0x0FFF}, {0xFF0000FF, 0xAA55CC6D, 0xFFFFFF00}},
        {GX_TF_RGBA8, 32, {0x11223344, 0xFF0080FE}, {0x22334411, 0x0080FEFF}},
        {GX_TF_Z8, 8, {0x9C}, {0x9C9C9C9C}},
        {GX_TF_Z16, 16, {0x1234}, {0x34343412}},
        {GX_TF_Z24X8, 32, {0xFFABCDEF}, {0xABCDEFFF}},
    };
    for (const Case& c : cases) {
        const u32 w = 9, h = 10;
        const std::vector<u8> tiled = Testing::TileRows(c.bits, w, h, PackRows(c.bits, w, h, c.raw));
        ASSERT_EQ(tiled.size(), Platform::GxTextureImageBytes(c.format, w, h)) << c.format;
        GXTexObj object;
        GXInitTexObj(&object, InConsoleMemory(tiled), w, h, c.format, GX_CLAMP, GX_CLAMP, FALSE);
        std::vector<u32> texels;
        ASSERT_TRUE(Platform::GxReadTexture(object, texels)) << c.format;
        ASSERT_EQ(texels.size(), size_t{w} * h);
        for (u32 i = 0; i < w * h; ++i) ASSERT_EQ(texels[i], c.rgba[i % c.rgba.size()]) << "format " << c.format << " texel " << i;
    }
}

// RGBA8 images whose widths leave every remainder by the block's four texels and whose heights end
// inside a block row: every texel distinct, so one read from another place or with its channels crossed
// shows.
TEST(GxTexture, Rgba8TexelsComeFromTheirOwnPlaceAtEverySize) {
    const u32 sizes[][2] = {{1, 1}, {3, 5}, {4, 4}, {5, 3}, {6, 9}, {8, 2}, {13, 7}, {64, 6}};
    for (const auto& size : sizes) {
        const u32 w = size[0], h = size[1];
        std::vector<u32> raw(size_t{w} * h);  // A, R, G, B from the high byte
        for (u32 i = 0; i < raw.size(); ++i) raw[i] = (i + 1) * 0x9E3779B1u;
        const std::vector<u8> tiled = Testing::TileRows(32, w, h, PackRows(32, w, h, raw));
        GXTexObj object;
        GXInitTexObj(&object, InConsoleMemory(tiled), static_cast<u16>(w), static_cast<u16>(h), GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, FALSE);
        std::vector<u32> texels;
        ASSERT_TRUE(Platform::GxReadTexture(object, texels));
        ASSERT_EQ(texels.size(), raw.size());
        for (u32 i = 0; i < raw.size(); ++i) ASSERT_EQ(texels[i], raw[i] << 8 | raw[i] >> 24) << w << " x " << h << ", texel " << i;
    }
}

// Palettized formats look their index up in the named table, in each table format; an index past the
// loaded entries reads entry 0.
TEST(GxTexture, PalettizedFormatsReadTheirTable) {
    struct Case { u32 format; u32 bits; u32 tlutFormat; std::vector<u32> indices; std::vector<u16> entries; std::vector<u32> rgba; };
    const Case cases[] = {
        {GX_TF_C4, 4, GX_TL_RGB565, {0, 1, 2, 9}, {0xF800, 0x07E0, 0x001F}, {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFF0000FF}},
        {GX_TF_C8, 8, GX_TL_IA8, {2, 0, 200}, {0x00FF, 0x8040, 0x2010}, {0x10101020, 0xFFFFFF00, 0xFFFFFF00}},
        {GX_TF_C14X2, 16, GX_TL_RGB5A3, {0xC001, 0x0000, 0x0002}, {0x7FFF, 0xFC00, 0x3A5C}, {0xFF0000FF, 0xFFFFFFFF, 0xAA55CC6D}},
    };
    for (const Case& c : cases) {
        const u32 w = 10, h = 9;
        const std::vector<u8> tiled = Testing::TileRows(c.bits, w, h, PackRows(c.bits, w, h, c.indices));
        std::vector<u8> table;
        for (u16 e : c.entries) table.insert(table.end(), {static_cast<u8>(e >> 8), static_cast<u8>(e)});
        GXTlutObj tables[20] = {};
        GXInitTlutObj(&tables[5], InConsoleMemory(table), c.tlutFormat, static_cast<u16>(c.entries.size()));
        GXTexObj object;
        GXInitTexObjCI(&object, InConsoleMemory(tiled), w, h, c.format, GX_CLAMP, GX_CLAMP, FALSE, 5);
        std::vector<u32> texels;
        ASSERT_TRUE(Platform::GxReadTexture(object, texels, 0, tables));
        for (u32 i = 0; i < w * h; ++i) ASSERT_EQ(texels[i], c.rgba[i % c.rgba.size()]) << "format " << c.format << " texel " << i;
        // A table outside console memory reads transparent black.
        tables[5].tablePhys = 0xFFFFFF00u;
        ASSERT_TRUE(Platform::GxReadTexture(object, texels, 0, tables));
        EXPECT_EQ(texels[0], 0u);
    }
}

// A 32-bit palette is two IA8 tables: A and R in the first, G and B in the second, so one index read
// through both gives (R as intensity, A) and (B as intensity, G).
TEST(GxTexture, ThirtyTwoBitPaletteIsTwoIa8Tables) {
    const std::vector<u32> argb = {0xFF000000, 0x80402010};
    std::vector<u8> palette(64, 0);  // two entries: the second table starts at 2 x 2 rounded up to 32
    for (size_t i = 0; i < argb.size(); ++i) {
        palette[i * 2] = static_cast<u8>(argb[i] >> 24);
        palette[i * 2 + 1] = static_cast<u8>(argb[i] >> 16);
        palette[32 + i * 2] = static_cast<u8>(argb[i] >> 8);
        palette[32 + i * 2 + 1] = static_cast<u8>(argb[i]);
    }
    u8* entries = InConsoleMemory(palette);
    GXTlutObj tables[20] = {};
    GXInitTlutObj(&tables[0], entries, GX_TL_IA8, 2);
    GXInitTlutObj(&tables[1], entries + 32, GX_TL_IA8, 2);
    const std::vector<u8> tiled = Testing::TileRows(8, 8, 4, PackRows(8, 8, 4, {1}));
    u8* image = InConsoleMemory(tiled);
    GXTexObj first, second;
    GXInitTexObjCI(&first, image, 8, 4, GX_TF_C8, GX_CLAMP, GX_CLAMP, FALSE, 0);
    GXInitTexObjCI(&second, image, 8, 4, GX_TF_C8, GX_CLAMP, GX_CLAMP, FALSE, 1);
    std::vector<u32> a, b;
    ASSERT_TRUE(Platform::GxReadTexture(first, a, 0, tables));
    ASSERT_TRUE(Platform::GxReadTexture(second, b, 0, tables));
    EXPECT_EQ(a[0], 0x40404080u);
    EXPECT_EQ(b[0], 0x10101020u);
}

// CMPR: four colours at thirds when the first end colour is the larger, else halfway and transparent;
// sub-blocks sit top-left, top-right, bottom-left, bottom-right in each 8 x 8 tile.
TEST(GxTexture, CmprBlocksDecode) {
    std::array<u8, 16> ramp{};
    for (u32 i = 0; i < 16; ++i) ramp[i] = static_cast<u8>(i % 4);
    std::vector<std::array<u8, 8>> blocks;
    // 12 x 4: three sub-blocks in one row, the third in the second tile.
    blocks.push_back(Testing::CmprBlock(0xF800, 0x001F, ramp));   // red to blue, four colours
    blocks.push_back(Testing::CmprBlock(0x001F, 0xF800, ramp));   // three colours and transparent
    blocks.push_back(Testing::CmprBlock(0x07E0, 0x07E0, {}));     // equal ends: all the first colour
    const std::vector<u8> tiled = Testing::TileCmpr(12, 4, blocks);
    ASSERT_EQ(tiled.size(), Platform::GxTextureImageBytes(GX_TF_CMPR, 12, 4));
    ASSERT_EQ(tiled.size(), 64u);
    GXTexObj object;
    GXInitTexObj(&object, InConsoleMemory(tiled), 12, 4, GX_TF_CMPR, GX_CLAMP, GX_CLAMP, FALSE);
    std::vector<u32> texels;
    ASSERT_TRUE(Platform::GxReadTexture(object, texels));
    const u32 four[4] = {0xFF0000FF, 0x0000FFFF, 0xAA0055FF, 0x5500AAFF};  // 2/3 of 255 = 170, 1/3 = 85
    const u32 three[4] = {0x0000FFFF, 0xFF0000FF, 0x7F007FFF, 0x00000000};
    for (u32 y = 0; y < 4; ++y) {
        for (u32 x = 0; x < 4; ++x) {
            EXPECT_EQ(texels[y * 12 + x], four[x]) << x << "," << y;
            EXPECT_EQ(texels[y * 12 + 4 + x], three[x]) << x << "," << y;
            EXPECT_EQ(texels[y * 12 + 8 + x], 0x00FF00FFu);
        }
    }
}

// The test encoder's images decode to what was encoded when each sub-block holds at most two RGB565
// colours (and transparent texels).
TEST(GxTexture, CmprEncoderRoundTrips) {
    const u32 w = 16, h = 12;
    std::vector<u32> image(w * h);
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            const bool odd = ((x / 4) + (y / 4)) % 2 != 0;
            image[y * w + x] = (x + y) % 3 == 0 ? (odd ? 0u : 0xFF0000FFu) : (odd ? 0x0000FFFFu : 0x00FF00FFu);
        }
    }
    const std::vector<u8> tiled = Testing::EncodeCmpr(w, h, image);
    GXTexObj object;
    GXInitTexObj(&object, InConsoleMemory(tiled), w, h, GX_TF_CMPR, GX_CLAMP, GX_CLAMP, FALSE);
    std::vector<u32> texels;
    ASSERT_TRUE(Platform::GxReadTexture(object, texels));
    EXPECT_EQ(texels, image);
}

// Mip levels start where the previous level's blocks end; the filters pick and blend them.
TEST(GxTexture, MipLevelsAtTheirOffsets) {
    // 8 x 8 RGB565: 128 bytes, then 4 x 4 (32), 2 x 2 (32), 1 x 1 (32).
    EXPECT_EQ(Platform::GxTextureLevelOffset(GX_TF_RGB565, 8, 8, 1), 128u);
    EXPECT_EQ(Platform::GxTextureLevelOffset(GX_TF_RGB565, 8, 8, 2), 160u);
    EXPECT_EQ(Platform::GxTextureLevelOffset(GX_TF_RGB565, 8, 8, 3), 192u);
    EXPECT_EQ(Platform::GxTextureLevelOffset(GX_TF_CMPR, 64, 64, 1), 2048u);
    EXPECT_EQ(GXGetTexBufferSize(8, 8, GX_TF_RGB565, TRUE, 3), 224u);
    const u16 colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    std::vector<u8> image;
    for (u32 level = 0; level < 4; ++level) {
        const u32 side = 8 >> level;
        const std::vector<u8> tiled = Testing::TileRows(16, side, side, PackRows(16, side, side, {colours[level]}));
        image.insert(image.end(), tiled.begin(), tiled.end());
    }
    GXTexObj object;
    GXInitTexObj(&object, InConsoleMemory(image), 8, 8, GX_TF_RGB565, GX_REPEAT, GX_REPEAT, TRUE);
    GXInitTexObjLOD(&object, GX_NEAR_MIP_NEAR, GX_NEAR, 0.0f, 3.0f, 0.0f, FALSE, FALSE, GX_ANISO_1);
    std::vector<u32> texels;
    for (u32 level = 0; level < 4; ++level) {
        ASSERT_TRUE(Platform::GxReadTexture(object, texels, level));
        EXPECT_EQ(texels.size(), size_t{8u >> level} * (8u >> level));
        EXPECT_EQ(texels.back(), Platform::GxTexelRGB565(colours[level])) << level;
    }
    Platform::GxSampler sampler;
    ASSERT_TRUE(sampler.Load(object));
    EXPECT_EQ(sampler.Levels(), 4u);
    EXPECT_EQ(sampler.Sample(0.3f, 0.3f, 0.0f), 0xFF0000FFu);
    EXPECT_EQ(sampler.Sample(0.3f, 0.3f, 1.2f), 0x00FF00FFu);  // nearest level 1
    EXPECT_EQ(sampler.Sample(0.3f, 0.3f, 2.6f), 0xFFFFFFFFu);  // nearest level 3
    EXPECT_EQ(sampler.Sample(0.3f, 0.3f, 9.0f), 0xFFFFFFFFu);  // held to the last level
    GXInitTexObjLOD(&object, GX_NEAR_MIP_LIN, GX_NEAR, 0.0f, 3.0f, 0.0f, FALSE, FALSE, GX_ANISO_1);
    ASSERT_TRUE(sampler.Load(object));
    EXPECT_EQ(sampler.Sample(0.3f, 0.3f, 1.5f), 0x008080FFu);  // halfway between green and blue
    // A LOD bias moves the level; the max LOD holds it.
    GXInitTexObjLOD(&object, GX_NEAR_MIP_NEAR, GX_NEAR, 0.0f, 1.0f, 1.0f, FALSE, FALSE, GX_ANISO_1);
    ASSERT_TRUE(sampler.Load(object));
    EXPECT_EQ(sampler.Levels(), 2u);
    EXPECT_EQ(sampler.Sample(0.3f, 0.3f, 0.5f), 0x00FF00FFu);
    // A minimum above the maximum: the maximum holds the level on both sides of the bounds.
    GXInitTexObjLOD(&object, GX_NEAR_MIP_NEAR, GX_NEAR, 2.0f, 1.0f, 0.0f, FALSE, FALSE, GX_ANISO_1);
    ASSERT_TRUE(sampler.Load(object));
    for (const f32 lod : {0.5f, 1.5f, 3.0f}) EXPECT_EQ(sampler.Sample(0.3f, 0.3f, lod), 0x00FF00FFu) << lod;
}

// Clamp, repeat and mirror at both edges, nearest and linear: a 2 x 1 image of black then white.
TEST(GxTexture, WrapAndFilterAtTheEdges) {
    const std::vector<u8> tiled = Testing::TileRows(8, 2, 1, {0x00, 0xFF});
    u8* image = InConsoleMemory(tiled);
    struct Case { u32 wrap; u32 filter; f32 s; u32 grey; };
    const Case cases[] = {
        {GX_CLAMP, GX_NEAR, 0.75f, 0xFF},   {GX_CLAMP, GX_NEAR, 1.25f, 0xFF},  {GX_CLAMP, GX_NEAR, -0.25f, 0x00},
        {GX_REPEAT, GX_NEAR, 1.25f, 0x00},  {GX_REPEAT, GX_NEAR, -0.25f, 0xFF},
        {GX_MIRROR, GX_NEAR, 1.25f, 0xFF},  {GX_MIRROR, GX_NEAR, -0.25f, 0x00}, {GX_MIRROR, GX_NEAR, 1.75f, 0x00},
        {GX_CLAMP, GX_LINEAR, 0.5f, 0x80},  {GX_CLAMP, GX_LINEAR, 0.0f, 0x00},  {GX_CLAMP, GX_LINEAR, 1.0f, 0xFF},
        {GX_REPEAT, GX_LINEAR, 0.0f, 0x80}, {GX_REPEAT, GX_LINEAR, 1.0f, 0x80},
        {GX_MIRROR, GX_LINEAR, 0.0f, 0x00}, {GX_MIRROR, GX_LINEAR, 1.0f, 0xFF},
        {GX_CLAMP, GX_LINEAR, 0.375f, 0x40},
    };
    for (const Case& c : cases) {
        GXTexObj object;
        GXInitTexObj(&object, image, 2, 1, GX_TF_I8, c.wrap, GX_CLAMP, FALSE);
        GXInitTexObjLOD(&object, c.filter, c.filter, 0.0f, 0.0f, 0.0f, FALSE, FALSE, GX_ANISO_1);
        Platform::GxSampler sampler;
        ASSERT_TRUE(sampler.Load(object));
        EXPECT_EQ(sampler.Sample(c.s, 0.5f, 0.0f), c.grey * 0x01010101u) << "wrap " << c.wrap << " filter " << c.filter << " s " << c.s;
    }
    // A width that is no power of two wraps by the remainder: 3 x 1 of black, grey, white, nearest, at
    // texel columns -1, 3, 4 and 7 (repeat: 2, 0, 1, 1; mirror: 0, 2, 1, 1).
    const std::vector<u8> odd = Testing::TileRows(8, 3, 1, {0x00, 0x80, 0xFF});
    u8* oddImage = InConsoleMemory(odd);
    struct OddCase { u32 wrap; f32 column; u32 grey; };
    const OddCase oddCases[] = {
        {GX_REPEAT, -1, 0xFF}, {GX_REPEAT, 3, 0x00}, {GX_REPEAT, 4, 0x80}, {GX_REPEAT, 7, 0x80},
        {GX_MIRROR, -1, 0x00}, {GX_MIRROR, 3, 0xFF}, {GX_MIRROR, 4, 0x80}, {GX_MIRROR, 7, 0x80},
    };
    for (const OddCase& c : oddCases) {
        GXTexObj object;
        GXInitTexObj(&object, oddImage, 3, 1, GX_TF_I8, c.wrap, GX_CLAMP, FALSE);
        GXInitTexObjLOD(&object, GX_NEAR, GX_NEAR, 0.0f, 0.0f, 0.0f, FALSE, FALSE, GX_ANISO_1);
        Platform::GxSampler sampler;
        ASSERT_TRUE(sampler.Load(object));
        EXPECT_EQ(sampler.Sample((c.column + 0.5f) / 3.0f, 0.5f, 0.0f), c.grey * 0x01010101u) << "wrap " << c.wrap << " column " << c.column;
    }
}

// A one-level sampler read at texel coordinates gives what it gives at the same place in 0..1, at either
// filter and for a size that is no power of two, also far outside the image and where a coordinate is no
// number (read as the origin).
TEST(GxTexture, OneLevelSamplesAtTexelCoordinates) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    const f32 places[][2] = {{5.5f, 2.25f}, {-3.75f, 9.5f}, {5.5f, nan}, {inf, 2.25f}, {5.5f, 4.0e9f}, {-7.0e8f, 1.5f}, {0.5f, 0.5f}};
    for (const u32 width : {8u, 6u}) {
        u8* image = InConsoleMemory(Testing::TileRows(8, width, 4, [&] {
            std::vector<u8> rows;
            for (u32 i = 0; i < width * 4; ++i) rows.push_back(static_cast<u8>(i * 37 + 11));
            return rows;
        }()));
        for (const u32 filter : {GX_NEAR, GX_LINEAR}) {
            GXTexObj object;
            GXInitTexObj(&object, image, static_cast<u16>(width), 4, GX_TF_I8, GX_REPEAT, GX_MIRROR, FALSE);
            GXInitTexObjLOD(&object, filter, filter, 0.0f, 0.0f, 0.0f, FALSE, FALSE, GX_ANISO_1);
            Platform::GxSampler sampler;
            ASSERT_TRUE(sampler.Load(object));
            for (const auto& p : places) {
                const u32 want = sampler.Sample(p[0] / static_cast<f32>(width), p[1] / 4.0f, 0.0f);
                EXPECT_EQ(sampler.SampleOneLevelAt(p[0], p[1]), want) << width << " " << filter << " at " << p[0] << ", " << p[1];
            }
        }
    }
}

// Four samples taken at once, and eight as the rasterizer's rows take them, are those taken one by one:
// each channel different, both filters, each wrap on either axis, a size that is no power of two (whose
// places go over the size and back: 0.751953065 comes back as 0.751953125, a weight of 65 in place of
// 64), and groups where one place is far outside or no number (which the four then take one by one).
TEST(GxTexture, FourSamplesAtOnceMatchOneByOne) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    for (const u32 width : {8u, 6u}) {
        std::vector<u8> rows;
        for (u32 i = 0; i < width * 4; ++i) {
            // A, R, G, B of each texel.
            rows.insert(rows.end(), {static_cast<u8>(255 - i * 5), static_cast<u8>(i * 37 + 11), static_cast<u8>(i * 91 + 3), static_cast<u8>(i * 13)});
        }
        u8* image = InConsoleMemory(Testing::TileRows(32, width, 4, rows));
        for (const u32 filter : {GX_NEAR, GX_LINEAR}) {
            for (const u32 wrapS : {GX_CLAMP, GX_REPEAT, GX_MIRROR}) {
                for (const u32 wrapT : {GX_CLAMP, GX_REPEAT, GX_MIRROR}) {
                    GXTexObj object;
                    GXInitTexObj(&object, image, static_cast<u16>(width), 4, GX_TF_RGBA8, wrapS, wrapT, FALSE);
                    GXInitTexObjLOD(&object, filter, filter, 0.0f, 0.0f, 0.0f, FALSE, FALSE, GX_ANISO_1);
                    Platform::GxSampler sampler;
                    ASSERT_TRUE(sampler.Load(object));
                    std::vector<std::array<f32, 2>> places = {{0.5f, 0.5f}, {nan, 1.0f}, {2.0f, 3.0f}, {7.9f, 3.99f},
                                                               {3.0e8f, 1.0f}, {1.0f, 2.0f}, {0.0f, 0.0f}, {-0.0f, 4.0f},
                                                               {0.751953065f, 1.5f}, {0.763671815f, 2.25f}, {2.5f, 0.5f}, {0.775390565f, 3.0f}};
                    for (f32 u = -11.0f; u < 21.0f; u += 0.37f) places.push_back({u, 13.0f - u * 0.61f});
                    for (size_t i = 0; i + 4 <= places.size(); i += 4) {
                        f32 u[4], v[4];
                        u32 four[4];
                        for (size_t k = 0; k < 4; ++k) u[k] = places[i + k][0], v[k] = places[i + k][1];
                        sampler.SampleOneLevelAt4(u, v, four);
                        for (size_t k = 0; k < 4; ++k) {
                            EXPECT_EQ(four[k], sampler.SampleOneLevelAt(u[k], v[k]))
                                << width << " filter " << filter << " wrap " << wrapS << "/" << wrapT << " at " << u[k] << ", " << v[k];
                        }
                    }
#if defined(__x86_64__)
                    if (!__builtin_cpu_supports("avx2")) continue;
                    for (size_t i = 0; i + 8 <= places.size(); i += 8) {
                        f32 u[8], v[8];
                        u32 eight[8];
                        for (size_t k = 0; k < 8; ++k) u[k] = places[i + k][0], v[k] = places[i + k][1];
                        if (!EightAtOnce(sampler, u, v, eight)) continue;
                        for (size_t k = 0; k < 8; ++k) {
                            EXPECT_EQ(eight[k], sampler.SampleOneLevelAt(u[k], v[k]))
                                << "eight at once: " << width << " filter " << filter << " wrap " << wrapS << "/" << wrapT << " at " << u[k] << ", " << v[k];
                        }
                    }
#endif
                }
            }
        }
    }
}

#if defined(__x86_64__)
// A lookup row's byte bounds (which decide whether a row's places all lie past a ramp's end) see every
// texel of the row whatever its length: each count around the steps the bounds are taken in, with a
// texel holding each byte's least and most moved over every place, and the others between them.
TEST(GxTexture, ByteBoundsSeeEveryTexelOfARow) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
    for (const u32 count : {1u, 7u, 8u, 9u, 31u, 32u, 33u, 40u, 63u, 64u, 71u, 96u, 101u}) {
        for (u32 at = 0; at < count; ++at) {
            std::vector<u32> texels(count);
            for (u32 i = 0; i < count; ++i) texels[i] = 0x40506070u + (i % 5) * 0x01020304u;
            // Byte 0 and 2 at their least, 1 and 3 at their most.
            texels[at] = 0xFF00FF00u;
            u32 least = 0, most = 0, wantLeast = 0, wantMost = 0;
            Platform::Lanes8::ByteBounds(texels.data(), count, least, most);
            ByteBoundsOneByOne(texels.data(), count, wantLeast, wantMost);
            ASSERT_EQ(least, wantLeast) << count << " texels, the extreme at " << at;
            ASSERT_EQ(most, wantMost) << count << " texels, the extreme at " << at;
        }
    }
}
#endif

// Four samples with a level of detail each, taken at once, are those taken one by one: every min filter
// with either mag filter and each wrap, over a mip-map whose levels differ, in groups whose four read the
// same levels (read in lanes) or not, with weights between levels of 0 and more, a level of detail or a
// place that is no number, and places far outside; and a level of 6 x 4 texels. Two by hand: alpha is 200 over the 4 x 4 level and 40
// over the 2 x 2 one, so LOD 1.25 between them weighs 64/256 and gives (200 x 192 + 40 x 64 + 128) / 256
// = 160; and red at the first level's column x is x x 30 + 8, so (0, 1/16) repeated reads columns 7 and 0
// half and half, (218 + 8) / 2 rounded down from 113.5, where clamped it reads column 0 alone (8).
TEST(GxTexture, FourSamplesWithALevelOfDetailMatchOneByOne) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    std::vector<u8> mip;
    for (u32 side = 8; side >= 1; side /= 2) {
        std::vector<u8> rows;
        const u8 alpha = side == 4 ? 200 : side == 2 ? 40 : static_cast<u8>(side * 25);
        for (u32 y = 0; y < side; ++y) {
            for (u32 x = 0; x < side; ++x) rows.insert(rows.end(), {alpha, static_cast<u8>(x * 30 + side), static_cast<u8>(y * 30 + 5), static_cast<u8>(200 - side * 10 + x * 3)});
        }
        const std::vector<u8> tiled = Testing::TileRows(32, side, side, rows);
        mip.insert(mip.end(), tiled.begin(), tiled.end());
    }
    u8* image = InConsoleMemory(mip);
    // And one level of a size that is no power of two, 6 x 4.
    std::vector<u8> rows;
    for (u32 i = 0; i < 24; ++i) rows.insert(rows.end(), {static_cast<u8>(255 - i * 7), static_cast<u8>(i * 37 + 11), static_cast<u8>(i * 91 + 3), static_cast<u8>(i * 13)});
    u8* npot = InConsoleMemory(Testing::TileRows(32, 6, 4, rows));
    bool small = false;
    const auto load = [&](Platform::GxSampler& sampler, u32 wrap, u32 minFilter, u32 magFilter, f32 bias) {
        GXTexObj object;
        if (small) {
            GXInitTexObj(&object, npot, 6, 4, GX_TF_RGBA8, wrap, wrap, FALSE);
        } else {
            GXInitTexObj(&object, image, 8, 8, GX_TF_RGBA8, wrap, wrap, TRUE);
        }
        GXInitTexObjLOD(&object, minFilter, magFilter, 0.0f, 3.0f, bias, FALSE, FALSE, GX_ANISO_1);
        return sampler.Load(object);
    };
    struct Group {
        f32 s[4], t[4], lod[4];
    };
    const std::vector<Group> groups = {
        {{0.1f, 0.3f, 0.55f, 0.9f}, {0.2f, 0.4f, 0.6f, 0.8f}, {-1.0f, -0.5f, 0.0f, -3.0f}},          // magnified
        {{0.1f, 0.3f, 0.55f, 0.9f}, {0.2f, 0.4f, 0.6f, 0.8f}, {1.25f, 1.25f, 1.25f, 1.25f}},         // one pair of levels
        {{0.0f, 0.97f, -0.03f, 1.02f}, {0.0f, 0.99f, 1.01f, -0.2f}, {1.0f, 1.1f, 1.2f, 1.4f}},        // weights 0 and more, edges
        {{0.1f, 0.3f, 0.55f, 0.9f}, {0.2f, 0.4f, 0.6f, 0.8f}, {0.3f, 1.6f, 2.7f, 9.0f}},             // each its own level
        {{nan, 0.3f, 0.55f, 0.9f}, {0.2f, 0.4f, nan, 0.8f}, {1.5f, nan, 1.5f, 1.5f}},                // no numbers
        {{3.0e8f, -5.5f, 7.25f, -40000.0f}, {0.5f, 3.3f, -2.1f, 1.0f}, {2.2f, 2.2f, 2.2f, 2.2f}},    // far outside
        {{-2.33f, -1.07f, 0.49f, 2.61f}, {1.71f, -0.44f, 3.9f, -3.3f}, {0.6f, 0.6f, 0.6f, 0.6f}},    // wrapped
    };
    for (const bool npotLevel : {false, true}) {
        small = npotLevel;
        for (const u32 wrap : {GX_CLAMP, GX_REPEAT, GX_MIRROR}) {
            for (const u32 minFilter : {GX_NEAR, GX_LINEAR, GX_NEAR_MIP_NEAR, GX_LIN_MIP_NEAR, GX_NEAR_MIP_LIN, GX_LIN_MIP_LIN}) {
                for (const u32 magFilter : {GX_NEAR, GX_LINEAR}) {
                    for (const f32 bias : {0.0f, 0.75f}) {
                        Platform::GxSampler sampler;
                        ASSERT_TRUE(load(sampler, wrap, minFilter, magFilter, bias));
                        for (const Group& g : groups) {
                            u32 four[4];
                            sampler.Sample4(g.s, g.t, g.lod, four);
                            for (u32 k = 0; k < 4; ++k) {
                                EXPECT_EQ(four[k], sampler.Sample(g.s[k], g.t[k], g.lod[k]))
                                    << "wrap " << wrap << " filters " << minFilter << "/" << magFilter << " bias " << bias << " at " << g.s[k] << ", "
                                    << g.t[k] << " LOD " << g.lod[k] << (small ? " (6 x 4)" : "");
                            }
                        }
                    }
                }
            }
        }
    }
    small = false;
    Platform::GxSampler sampler;
    ASSERT_TRUE(load(sampler, GX_CLAMP, GX_LIN_MIP_LIN, GX_LINEAR, 0.0f));
    const f32 s[4] = {0.1f, 0.3f, 0.55f, 0.9f}, t[4] = {0.2f, 0.4f, 0.6f, 0.8f}, lod[4] = {1.25f, 1.25f, 1.25f, 1.25f};
    u32 four[4];
    sampler.Sample4(s, t, lod, four);
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(four[k] & 0xFF, 160u) << k;
    for (const auto& [wrap, red] : {std::pair{GX_REPEAT, 113u}, std::pair{GX_CLAMP, 8u}}) {
        ASSERT_TRUE(load(sampler, wrap, GX_LINEAR, GX_LINEAR, 0.0f));
        const f32 edge[4] = {0.0f, 0.0f, 0.0f, 0.0f}, row[4] = {0.0625f, 0.0625f, 0.0625f, 0.0625f}, none[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        sampler.Sample4(edge, row, none, four);
        for (u32 k = 0; k < 4; ++k) EXPECT_EQ(four[k] >> 24, red) << "wrap " << wrap;
    }
}

// Images outside console memory, unknown formats and empty sizes read nothing.
TEST(GxTexture, ImagesOutsideConsoleMemoryAreNotRead) {
    GXTexObj object;
    GXInitTexObj(&object, nullptr, 8, 8, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, FALSE);
    object.imagePhys = 0xFFFFF000u;
    std::vector<u32> texels;
    EXPECT_FALSE(Platform::GxReadTexture(object, texels));
    object.imagePhys = Platform::GxHostToPhys(InConsoleMemory(std::vector<u8>(256, 0)));
    EXPECT_TRUE(Platform::GxReadTexture(object, texels));
    object.format = 0x3F;
    EXPECT_FALSE(Platform::GxReadTexture(object, texels));
    object.format = GX_TF_RGBA8;
    object.width = 0;
    EXPECT_FALSE(Platform::GxReadTexture(object, texels));
    Platform::GxSampler sampler;
    EXPECT_FALSE(sampler.Load(object));
}

}  // namespace

namespace {

// Every format decoded from a fixed pattern, side by side in one picture held as a golden.
TEST(GxTextureGolden, EachFormatDecoded) {
    const u32 side = 16;
    struct Format { u32 format; u32 bits; u32 tlutFormat; };
    const Format formats[] = {
        {GX_TF_I4, 4, 0},      {GX_TF_I8, 8, 0},       {GX_TF_IA4, 8, 0},   {GX_TF_IA8, 16, 0},
        {GX_TF_RGB565, 16, 0}, {GX_TF_RGB5A3, 16, 0},  {GX_TF_RGBA8, 32, 0}, {GX_TF_C4, 4, GX_TL_RGB565},
        {GX_TF_C8, 8, GX_TL_IA8}, {GX_TF_C14X2, 16, GX_TL_RGB5A3}, {GX_TF_CMPR, 4, 0}, {GX_TF_Z8, 8, 0},
        {GX_TF_Z16, 16, 0},    {GX_TF_Z24X8, 32, 0},
    };
    const u32 count = sizeof formats / sizeof formats[0];
    std::vector<u8> picture(size_t{side} * count * side * 4, 0);
    // A palette of 256 entries: a colour wheel in each table format.
    std::vector<u8> table;
    for (u32 i = 0; i < 256; ++i) {
        const u16 e = static_cast<u16>(i * 0x0101 ^ (i << 7));
        table.insert(table.end(), {static_cast<u8>(e >> 8), static_cast<u8>(e)});
    }
    u8* entries = InConsoleMemory(table);
    for (u32 f = 0; f < count; ++f) {
        const Format& fmt = formats[f];
        std::vector<u32> raw(side * side);
        for (u32 y = 0; y < side; ++y) {
            for (u32 x = 0; x < side; ++x) {
                const u32 v = (x * 17 + y * 31) ^ (x * y * 5);
                raw[y * side + x] = fmt.bits == 32 ? v * 0x01030507u | (y << 28) : v * 0x0111u ^ (x << 12);
            }
        }
        std::vector<u8> tiled;
        if (fmt.format == GX_TF_CMPR) {
            std::vector<u32> image(side * side);
            for (u32 i = 0; i < side * side; ++i) image[i] = (raw[i] * 0x9E3779B1u) | 0xFF;
            tiled = Testing::EncodeCmpr(side, side, image);
        } else {
            tiled = Testing::TileRows(fmt.bits, side, side, PackRows(fmt.bits, side, side, raw));
        }
        GXTlutObj tables[20] = {};
        GXInitTlutObj(&tables[0], entries, fmt.tlutFormat, 256);
        GXTexObj object;
        GXInitTexObjCI(&object, InConsoleMemory(tiled), side, side, fmt.format, GX_CLAMP, GX_CLAMP, FALSE, 0);
        std::vector<u32> texels;
        ASSERT_TRUE(Platform::GxReadTexture(object, texels, 0, tables)) << fmt.format;
        for (u32 y = 0; y < side; ++y) {
            for (u32 x = 0; x < side; ++x) {
                u8* out = picture.data() + (size_t{y} * side * count + f * side + x) * 4;
                const u32 t = texels[y * side + x];
                out[0] = static_cast<u8>(t >> 24);
                out[1] = static_cast<u8>(t >> 16);
                out[2] = static_cast<u8>(t >> 8);
                out[3] = static_cast<u8>(t);
            }
        }
    }
    Testing::ExpectGolden("gx_texture_formats", side * count, side, picture);
}

}  // namespace
