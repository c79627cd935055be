#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Common/Endian.h"
#include "Common/PlatformTraceCapture.h"
#include "NGC/Shape.h"
#include "NGC/Targa.h"
#include "NGC/Texture.h"
#include "NGC/TextureMipMap.h"
#include "platform/gx_texture.h"
#include "testing/frame_harness.h"
#include "testing/texture_writers.h"

namespace {

using Testing::ShapeWriter;
using Testing::TgaWriter;

std::vector<u8> Pattern(size_t bytes, u8 seed = 1) {
    std::vector<u8> out(bytes);
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<u8>(i * 13 + seed);
    return out;
}

// Textures set with the registry's heap and the scene's scratch.
class TextureFormats : public ::testing::Test {
protected:
    void SetUp() override {
        EngineTextureManager::ResetForTests();
        ASSERT_EQ(EngineTextureManager::Init(&harness.Heap(), &harness.Heap()), 1);
    }
    void TearDown() override { EngineTextureManager::ResetForTests(); }
    Testing::FrameHarness harness;
};

// Every block shape, on and off block multiples: linear rows tile by the block rule and the GPU's
// reading of the layout gives the same rows back.
TEST_F(TextureFormats, TilesUntileByteExact) {
    struct Case { u32 psm; u32 gxFormat; u32 bits; u16 w, h; u64 tiledBytes; };
    const Case cases[] = {
        {6, GX_TF_RGBA8, 32, 8, 8, 256},   {6, GX_TF_RGBA8, 32, 5, 3, 128},
        {5, GX_TF_RGB5A3, 16, 8, 4, 64},   {5, GX_TF_RGB5A3, 16, 6, 5, 128},
        {1, GX_TF_I8, 8, 16, 8, 128},      {9, GX_TF_C8, 8, 9, 5, 128},
        {8, GX_TF_C4, 4, 16, 16, 128},     {8, GX_TF_C4, 4, 7, 9, 64},
    };
    for (const Case& c : cases) {
        const size_t pitch = (size_t{c.w} * c.bits + 7) / 8;
        std::vector<u8> rows = Pattern(pitch * c.h, static_cast<u8>(c.psm));
        EngineTextureMipMap image;
        ASSERT_TRUE(image.Set(c.psm, c.w, c.h, c.w, rows.data(), 0, 0, 0, nullptr, TEXFLAG_LINEAR, 0, 1, rows.size())) << c.psm;
        EXPECT_EQ(TiledImageBytes(c.bits, c.w, c.h), c.tiledBytes);
        EXPECT_EQ(Platform::GxTextureImageBytes(c.gxFormat, c.w, c.h), c.tiledBytes);
        EXPECT_TRUE(image.mem_alloced);
        EXPECT_EQ(image.flags & kMipFlagTiled, kMipFlagTiled);
        std::vector<u8> back(rows.size());
        ASSERT_TRUE(Platform::GxUntileTexture(c.gxFormat, image.GetMemoryAddress(), c.w, c.h, back.data()));
        EXPECT_EQ(back, rows) << "psm " << c.psm << " " << c.w << "x" << c.h;
        // The GPU reads the same rows through a texture object over the image.
        GXTexObj object;
        GXInitTexObj(&object, image.GetMemoryAddress(), c.w, c.h, c.gxFormat, GX_CLAMP, GX_CLAMP, FALSE);
        std::vector<u8> read;
        ASSERT_TRUE(Platform::GxReadTextureRows(object, read));
        EXPECT_EQ(read, rows) << "psm " << c.psm;
    }
}

// The block rule itself: a 4 x 4 RGBA8 image is one 64-byte block whose first 32 bytes hold each
// texel's A and R in row order and whose second 32 bytes hold G and B; 16 bits: byte b of row y of an
// 8 x 4 image goes to block b / 8 at (y x 8) + b mod 8.
TEST_F(TextureFormats, BlockRule) {
    std::vector<u8> argb(64);
    for (u32 i = 0; i < 16; ++i) {
        argb[i * 4 + 0] = static_cast<u8>(0xA0 + i);
        argb[i * 4 + 1] = static_cast<u8>(0x10 + i);
        argb[i * 4 + 2] = static_cast<u8>(0x60 + i);
        argb[i * 4 + 3] = static_cast<u8>(0xB0 + i);
    }
    u8 block[64] = {};
    GC_swizzle32(argb.data(), 4, 4, 16, block);
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_EQ(block[i * 2], 0xA0 + i);
        EXPECT_EQ(block[i * 2 + 1], 0x10 + i);
        EXPECT_EQ(block[32 + i * 2], 0x60 + i);
        EXPECT_EQ(block[32 + i * 2 + 1], 0xB0 + i);
    }
    const std::vector<u8> rows = Pattern(16 * 4);
    u8 tiled[64] = {};
    GC_swizzle(16, rows.data(), 8, 4, tiled);
    for (u32 y = 0; y < 4; ++y) {
        for (u32 b = 0; b < 16; ++b) EXPECT_EQ(tiled[(b / 8) * 32 + y * 8 + b % 8], rows[y * 16 + b]);
    }
}

// Sizes and scales of a 6 x 5 16-bit image; a palettized 8-bit image with a 16 x 16 palette; palette
// entries read as alpha; a 32-bit palette is refused for the bad placeholder.
TEST_F(TextureFormats, SizesPalettesAndRefusals) {
    std::vector<u8> rows = Pattern(6 * 5 * 2);
    EngineTextureMipMap image;
    ASSERT_TRUE(image.Set(5, 6, 5, 6, rows.data(), 0, 0, 0, nullptr, TEXFLAG_LINEAR | TEXFLAG_IN_PLACE, 0, 1, rows.size()));
    EXPECT_TRUE(image.mem_alloced);  // the tiled 128 bytes do not fit the 60 given: not in place
    EXPECT_EQ(image.p2w, 3);
    EXPECT_EQ(image.p2h, 3);
    EXPECT_TRUE(image.nonpwr2texture);
    EXPECT_EQ(image.u_scale, 0.75f);
    EXPECT_EQ(image.v_scale, 0.625f);
    EXPECT_EQ(image.pitch, 12);

    std::vector<u8> texels = Pattern(16 * 4);
    std::vector<u8> palette(16 * 16 * 2);
    for (u32 i = 0; i < 256; ++i) Zeph::Endian::big_put(palette.data() + i * 2, i, 2);
    EngineTextureMipMap indexed;
    ASSERT_TRUE(indexed.Set(0x13, 16, 4, 16, texels.data(), 4, 16, 16, palette.data(), TEXFLAG_LINEAR, 0, 1, texels.size()));
    EXPECT_EQ(indexed.PSM, 9);
    EXPECT_EQ(indexed.no_palettes, 1);
    ASSERT_NE(indexed.PalTexture, nullptr);
    EXPECT_EQ(indexed.PalTexture->PSM, 4);
    EXPECT_EQ(indexed.PalTexture->MipMapLevel, -1);
    EXPECT_EQ(Zeph::Endian::big_get(indexed.PalTexture->GetMemoryAddress() + 2 * 200, 2), 200u);

    EngineTextureMipMap alpha;
    ASSERT_TRUE(alpha.Set(0x13, 16, 4, 16, texels.data(), 3, 16, 16, palette.data(),
                          TEXFLAG_LINEAR | TEXFLAG_PALETTE_AS_ALPHA, 0, 1, texels.size()));
    EXPECT_EQ(alpha.PalTexture->PSM, 3);
    EXPECT_EQ(Zeph::Endian::big_get(alpha.PalTexture->GetMemoryAddress() + 2 * 64, 2), 0x7FFFu);   // 64 x 255 / 128
    EXPECT_EQ(Zeph::Endian::big_get(alpha.PalTexture->GetMemoryAddress() + 2 * 200, 2), 0xFFFFu);  // clamped

    Morwel::PlatformTraceCapture trace;
    EngineTextureMipMap clut32;
    EXPECT_TRUE(clut32.Set(0x13, 16, 4, 16, texels.data(), 6, 16, 16, palette.data(), TEXFLAG_CLUT32, 0, 1));
    EXPECT_TRUE(trace.Contains("32BIT CLUT detected"));
    EXPECT_EQ(clut32.GetMemoryAddress(), EngineTextureManager::mBadTexture);
    EngineTextureMipMap tooShort;
    EXPECT_FALSE(tooShort.Set(5, 8, 8, 8, rows.data(), 0, 0, 0, nullptr, TEXFLAG_LINEAR, 0, 1, rows.size()));
    EXPECT_EQ(tooShort.GetMemoryAddress(), nullptr);
    // A compressed image (first word 0x4D47) has no decoder: one trace line and the bad placeholder, as
    // for a 32-bit palette, whatever size it claims.
    for (u32 claimed : {0x40u, 0x100u}) {
        std::vector<u8> compressed(64);
        Zeph::Endian::big_put(compressed.data(), 0x4D47, 2);
        Zeph::Endian::big_put(compressed.data() + 4, claimed << 12, 4);
        trace.Clear();
        EngineTextureMipMap packed;
        EXPECT_TRUE(packed.Set(4, 8, 8, 8, compressed.data(), 0, 0, 0, nullptr, TEXFLAG_IN_PLACE, 0, 1, compressed.size()));
        EXPECT_TRUE(trace.Contains("compressed image not supported"));
        EXPECT_EQ(packed.GetMemoryAddress(), EngineTextureManager::mBadTexture);
        EXPECT_EQ(packed.PSM, 5);
        EXPECT_EQ(packed.GetWidth(), 32);
        EXPECT_FALSE(packed.is_compressed);
    }
}

// The same images in a big-endian and a little-endian shape file parse alike.
TEST(ShapeFiles, BothByteOrdersParseAlike) {
    auto build = [](const char* magic) {
        ShapeWriter w(magic);
        w.Image(0x02, 8, 8).Palette(0x31, 16, 16).Element(0x70).Image(0x05, 4, 4, 1);
        return std::pair(w.Build(), w);
    };
    auto [big, bigWriter] = build("SHPG");
    auto [little, littleWriter] = build("SHPS");
    ASSERT_EQ(big.size(), little.size());
    cSHAPE_FILE a;
    cSHAPE_FILE b;
    ASSERT_EQ(a.Load(big.data(), static_cast<u32>(big.size())), 1);
    ASSERT_EQ(b.Load(little.data(), static_cast<u32>(little.size())), 1);
    EXPECT_FALSE(a.mLittleEndian);
    EXPECT_TRUE(b.mLittleEndian);
    EXPECT_EQ(a.ShapeCount, 2u);
    auto at = [](const u8* p, const std::vector<u8>& file) { return p != nullptr ? p - file.data() : -1; };
    for (u32 slot = 0; slot < 2; ++slot) {
        for (u32 level = 0; level < 2; ++level) {
            EXPECT_EQ(at(a.pImages[slot].pTexture[level], big), at(b.pImages[slot].pTexture[level], little));
        }
        EXPECT_EQ(at(a.pImages[slot].pClut, big), at(b.pImages[slot].pClut, little));
    }
    EXPECT_EQ(a.pImages[0].pClut - big.data(), static_cast<std::ptrdiff_t>(bigWriter.ElementOffsets()[1] + 16));
    EXPECT_EQ(a.pImages[0].ClutInfo.Width, 16);
    EXPECT_EQ(a.pImages[1].pClut, nullptr);
    EXPECT_EQ(a.pImages[1].pTexture[1] - a.pImages[1].pTexture[0], 64);
    EXPECT_EQ(a.pImages[0].ShapeInfo->Tag.GetPSM(), 0x13u);
}

// A 64 x 64 8-bit image with two more levels: level pointers 16, 16 + 4096 and 16 + 4096 + 1024 after
// the descriptor; an element of an unknown category ends its chain with a warning.
TEST(ShapeFiles, MipOffsetsAndUnknownElements) {
    ShapeWriter w;
    w.Image(0x02, 64, 64, 2).Element(0x40).Palette(0x31, 4, 4);
    std::vector<u8> file = w.Build();
    cSHAPE_FILE shape;
    Morwel::PlatformTraceCapture trace;
    ASSERT_EQ(shape.Load(file.data(), static_cast<u32>(file.size())), 1);
    const u8* descriptor = file.data() + w.ElementOffsets()[0];
    EXPECT_EQ(shape.pImages[0].pTexture[0], descriptor + 16);
    EXPECT_EQ(shape.pImages[0].pTexture[1], descriptor + 16 + 4096);
    EXPECT_EQ(shape.pImages[0].pTexture[2], descriptor + 16 + 4096 + 1024);
    EXPECT_EQ(shape.pImages[0].ShapeInfo->GetTextureSize(2), 256u);
    EXPECT_TRUE(trace.Contains("cSHAPE_FILE::Load - WARNING UNKNOWN SHAPE CATEGORY\n"));
    EXPECT_EQ(shape.pImages[0].pClut, nullptr);  // after the unknown element: not reached
}

// Refused files: each diagnosed, none read outside its bytes.
TEST(ShapeFiles, BadFilesAreRefused) {
    struct Case {
        const char* label;
        void (*damage)(std::vector<u8>& file, const ShapeWriter& w);
        const char* message;
    };
    const Case cases[] = {
        {"magic", [](std::vector<u8>& f, const ShapeWriter&) { std::memcpy(f.data(), "SHPQ", 4); }, "Unsupported shape file type SHPQ"},
        {"count 0", [](std::vector<u8>& f, const ShapeWriter&) { Zeph::Endian::big_put(f.data() + 8, 0, 4); }, "0 shapes"},
        {"count 161", [](std::vector<u8>& f, const ShapeWriter&) { Zeph::Endian::big_put(f.data() + 8, 161, 4); }, "161 shapes"},
        {"directory", [](std::vector<u8>& f, const ShapeWriter&) { Zeph::Endian::big_put(f.data() + 8, 150, 4); }, "150 shapes"},
        {"entry", [](std::vector<u8>& f, const ShapeWriter&) { Zeph::Endian::big_put(f.data() + 20, 0x10000, 4); }, "Tag is outside"},
        {"descriptor", [](std::vector<u8>& f, const ShapeWriter&) { Zeph::Endian::big_put(f.data() + 20, static_cast<u32>(f.size() - 8), 4); }, "descriptor outside"},
        {"level", [](std::vector<u8>& f, const ShapeWriter& w) { Zeph::Endian::big_put(f.data() + w.ElementOffsets()[0] + 4, 200, 2); }, "mip level 0 outside"},
        {"mips", [](std::vector<u8>& f, const ShapeWriter& w) {
             f[w.ElementOffsets()[0] + 14] = 0x10;
             f.resize(w.ElementOffsets()[1]);
         }, "mip level 1 outside"},
        {"palette", [](std::vector<u8>& f, const ShapeWriter& w) { Zeph::Endian::big_put(f.data() + w.ElementOffsets()[1] + 4, 0x400, 2); }, "palette entries outside"},
        {"revisit", [](std::vector<u8>& f, const ShapeWriter& w) {
             ShapeWriter::PatchLink(f, w.ElementOffsets()[1], -static_cast<s32>(w.ElementOffsets()[1] - w.ElementOffsets()[0]), false);
         }, "comes back"},
        {"before file", [](std::vector<u8>& f, const ShapeWriter& w) { ShapeWriter::PatchLink(f, w.ElementOffsets()[1], -0x10000, false); }, "Tag is outside"},
    };
    for (const Case& c : cases) {
        ShapeWriter w;
        w.Image(0x02, 8, 8).Palette(0x31, 16, 1);
        std::vector<u8> file = w.Build();
        c.damage(file, w);
        cSHAPE_FILE shape;
        Morwel::PlatformTraceCapture trace;
        EXPECT_EQ(shape.Load(file.data(), static_cast<u32>(file.size())), 0) << c.label;
        EXPECT_TRUE(trace.Contains(c.message)) << c.label << ": " << trace.Text();
    }
    // A chain that runs on through more elements than any file holds.
    ShapeWriter longChain;
    longChain.Image(0x02, 8, 8);
    for (int i = 0; i < 70; ++i) longChain.Element(0x70);
    std::vector<u8> file = longChain.Build();
    cSHAPE_FILE shape;
    Morwel::PlatformTraceCapture trace;
    EXPECT_EQ(shape.Load(file.data(), static_cast<u32>(file.size())), 0);
    EXPECT_TRUE(trace.Contains("longer than 64 elements"));
}

// Pixel conversion: 16-bit 0xFFFF as RGB565 and 0x7C00 as RGB555 (single-precision factors just below
// 255 truncate to 254); 24 and 32 bits; red and blue exchanged.
TEST(Targa, ConvertsColours) {
    EXPECT_EQ(tga_convert_color(0xFFFF, 16, 0), 0xFFFEFEFEu);
    EXPECT_EQ(tga_convert_color(0x7C00, 15, 0), 0xFF0000FEu);
    EXPECT_EQ(tga_convert_color(0x7C00, 16, 1), 0xFF0000FEu);
    EXPECT_EQ(tga_convert_color(0x112233, 24, 0), 0xFF332211u);
    EXPECT_EQ(tga_convert_color(0x40112233, 32, 8), 0x40332211u);
    EXPECT_EQ(tga_convert_color(0x40112233, 32, 0), 0xFF332211u);
}

// Types 2, 3 and 10 at depths 15 to 32, both origins: texels come out A, R, G, B, top row first.
TEST_F(TextureFormats, TargaTypesAndOrigins) {
    struct Case { u8 type; u8 depth; u8 descriptor; u32 first; u32 expectedFirstArgb; };
    const Case cases[] = {
        {2, 32, 0x28, 0x80112233u, 0x80112233u},  // top-left origin: first pixel is top-left
        {2, 24, 0x00, 0x112233u, 0xFF112233u},    // bottom-left origin: first pixel is bottom-left
        {10, 16, 0x21, 0x7C00u, 0xFFFE0000u},  // one alpha bit: RGB555
        {3, 15, 0x30, 0x001Fu, 0xFF0000FEu},     // top-right origin
        {11, 32, 0x08, 0x01020304u, 0x01020304u},
    };
    for (const Case& c : cases) {
        std::vector<u32> pixels(4 * 2, c.depth == 32 ? 0xFF000000u : 0u);
        pixels[0] = c.first;
        const std::vector<u8> file = TgaWriter(c.type, 4, 2, c.depth).Descriptor(c.descriptor).Id("id").Pixels(pixels).Build();
        cTARGA_FILE tga;
        ASSERT_EQ(tga.Load(file.data(), static_cast<u32>(file.size())), 1) << int{c.type};
        const u32 column = (c.descriptor & 0x10) != 0 ? 3 : 0;
        const u32 row = (c.descriptor & 0x20) != 0 ? 0 : 1;
        const u8* texel = tga.pImage.pTexture + (row * 4 + column) * 4;
        EXPECT_EQ(Zeph::Endian::big_get(texel, 4), c.expectedFirstArgb) << int{c.type} << " " << int{c.depth};
        EXPECT_EQ(tga.pImage.TargaInfo.PSM, 6u);
        EngineTextureManager::Mem->Free(tga.pImage.pTexture, 0);
    }
}

// Refused TGA data: no size, colour-mapped, truncated pixels, run-length data that stops short or
// claims more than its bytes can hold; a run past the image's end stops at width x height.
TEST_F(TextureFormats, TargaRefusals) {
    const std::vector<u32> pixels(16, 0x123456);
    std::vector<u8> truncated = TgaWriter(2, 4, 4, 24).Pixels(pixels).Build();
    truncated.resize(truncated.size() - 1);
    const std::vector<std::vector<u8>> bad = {
        TgaWriter(2, 0, 4, 24).Pixels({}).Build(),
        TgaWriter(2, 4, 4, 24).ColourMapType(1).Pixels(pixels).Build(),
        TgaWriter(0, 4, 4, 24).Pixels(pixels).Build(),
        truncated,
        TgaWriter(10, 4, 4, 24).RawPixels({0x81, 1, 2, 3}).Build(),
        TgaWriter(10, 0xFFFF, 0xFFFF, 32).RawPixels({0xFF, 1, 2, 3, 4}).Build(),
        std::vector<u8>(10, 0),
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        cTARGA_FILE tga;
        Morwel::PlatformTraceCapture trace;
        EXPECT_EQ(tga.Load(bad[i].data(), static_cast<u32>(bad[i].size())), 0) << i;
        EXPECT_EQ(tga.pImage.pTexture, nullptr) << i;
        EXPECT_FALSE(trace.Lines().empty()) << i;
    }
    // One run of 128 over a 4 x 4 image: 16 texels written, the rest of the run dropped.
    const std::vector<u8> overrun = TgaWriter(10, 4, 4, 24).RawPixels({0xFF, 1, 2, 3}).Build();
    cTARGA_FILE tga;
    ASSERT_EQ(tga.Load(overrun.data(), static_cast<u32>(overrun.size())), 1);
    EXPECT_EQ(Zeph::Endian::big_get(tga.pImage.pTexture + 15 * 4, 4), 0xFF030201u);
    EngineTextureManager::Mem->Free(tga.pImage.pTexture, 0);
}

}  // namespace
