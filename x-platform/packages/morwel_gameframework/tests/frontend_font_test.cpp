#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Common/Endian.h"
#include "Common/PlatformTraceCapture.h"
#include "NGC/Texture.h"
#include "Rill/RillAssetManager.h"
#include "cCustomGlyphSet.h"
#include "data_asset_harness.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "modules/FrontEnd/AltFontDataManager.h"
#include "modules/FrontEnd/FontDataManager.h"
#include "platform/console_memory.h"
#include "testing/font_writer.h"
#include "testing/line_list_writer.h"

namespace {

using Morwel::FontDataManager;

Testing::FontCharSpec Char(u16 code, u8 width, u8 height, s8 xoffset = 0, s8 yoffset = 0, s16 advancex = 8) {
    Testing::FontCharSpec character;
    character.code = code;
    character.width = width;
    character.height = height;
    character.xoffset = xoffset;
    character.yoffset = yoffset;
    character.advancex = advancex;
    return character;
}

std::vector<u8> SimpleFont() {
    return Testing::FontWriter().Character(' ').Character('A').Character('O').Palette().Build();
}

class Fonts : public ::testing::Test {
protected:
    void SetUp() override {
        Morwel::GlobalAllocator::ResetForTests();
        Platform::ConsoleMemoryReset();
        EngineTextureManager::ResetForTests();
        ASSERT_EQ(EngineTextureManager::Init(Morwel::GlobalAllocator::GetSingleton(), Morwel::GlobalAllocator::GetSingleton()), 1);
        mBuiltIns = EngineTextureManager::NumTexturesRegistered;
        Morwel::RFW::gCustomGlyphSet.Reset();
        alt.Init(Morwel::GlobalAllocator::GetSingleton());
    }
    void TearDown() override {
        Morwel::RFW::gCustomGlyphSet.Reset();
        EngineTextureManager::ResetForTests();
    }

    // Textures registered besides the built-in ones, once released ones are collected.
    s32 FontTextures() {
        EngineTextureManager::GarbageCollect();
        return EngineTextureManager::NumTexturesRegistered - mBuiltIns;
    }
    s32 mBuiltIns = 0;

    std::string ResourceName(const FontDataManager::SFontResource* resource) {
        return resource != nullptr ? resource->Name : "<null>";
    }

    TestAssets::Registry registry;
    FontDataManager fonts;
    Morwel::alt::FontDataManager alt;
};

// Numbered and named map entries resolve fonts; unknown numbers fall back to the first loaded font.
TEST_F(Fonts, FontMapResolution) {
    registry.Load(SimpleFont(), "fe\\fonts\\Other.ttf", "TTF");
    registry.Load(SimpleFont(), "fe\\fonts\\Body.ttf", "TTF");
    registry.Load(SimpleFont(), "fe\\fonts\\Heading.fnt.ttf", "TTF");
    registry.Load(SimpleFont(), "fe\\fonts\\Heading-1.ttf", "TTF");
    registry.Load(Testing::LineListWriter().Line("0:Body").Line("Title:Heading").Line("Title-1:Heading").Line("7:body").Build(),
                  "fe\\fontmap.fmp", "FMP");

    EXPECT_EQ(ResourceName(fonts.GetResource(0)), "Body");
    EXPECT_EQ(ResourceName(fonts.GetResource(5)), "Other");
    EXPECT_EQ(ResourceName(fonts.GetResource(7)), "Other");  // names compare exactly here
    EXPECT_EQ(ResourceName(fonts.FindResource("Title", 5, 0)), "Heading");
    EXPECT_EQ(ResourceName(fonts.FindResource("TITLE.fnt", 5, 0)), "Heading");
    EXPECT_EQ(ResourceName(fonts.FindResource("Title", 5, 1)), "Heading-1");
    EXPECT_EQ(ResourceName(fonts.FindResource("body", 4, 0)), "Body");  // no map entry: the name itself
    EXPECT_EQ(ResourceName(fonts.FindResource("Heading", 7, 2)), "<null>");
    EXPECT_EQ(ResourceName(fonts.FindResource("Missing", 7, 0)), "<null>");

    EXPECT_EQ(fonts.m_FontMap[0].Index, 0);
    EXPECT_EQ(fonts.m_FontMap[1].Index, ~5);
    EXPECT_STREQ(fonts.m_FontMap[1].pFontName + fonts.m_FontMap[1].Index, "Title:Heading");
}

// Unloading either of two font maps empties the whole map; a 17th font is not registered.
TEST_F(Fonts, MapUnloadAndFullResources) {
    registry.Load(SimpleFont(), "f\\Body.ttf", "TTF");
    const u8* first = registry.Load(Testing::LineListWriter().Line("0:Body").Build(), "a\\one.fmp", "FMP");
    registry.Load(Testing::LineListWriter().Line("Title:Body").Line("no colon").Build(), "a\\two.fmp", "FMP");
    EXPECT_NE(fonts.m_FontMap[1].pFontName, nullptr);
    EXPECT_EQ(fonts.m_FontMap[2].pFontName, nullptr);
    registry.Unload(first);
    for (const auto& entry : fonts.m_FontMap) EXPECT_EQ(entry.pFontName, nullptr);

    for (int i = 1; i < 17; ++i) registry.Load(SimpleFont(), "f\\F" + std::to_string(i) + ".ttf", "TTF");
    EXPECT_STREQ(fonts.m_FontInfo.m_Resource[15].Name, "F15");
    EXPECT_EQ(ResourceName(fonts.FindResource("F16", 3, 0)), "<null>");
    EXPECT_TRUE(fonts.m_FontInfo.m_Resource[3].m_TarnFont.IsLoaded());
}

// Unloading a font frees its resource and its port.
TEST_F(Fonts, FontUnload) {
    const u8* data = registry.Load(SimpleFont(), "f\\Body.ttf", "TTF");
    ASSERT_EQ(fonts.m_FontInfo.m_Resource[0].pData, data);
    EXPECT_STREQ(fonts.m_FontInfo.m_Resource[0].m_TarnFont.mName, "Body");
    registry.Unload(data);
    EXPECT_EQ(fonts.m_FontInfo.m_Resource[0].pData, nullptr);
    EXPECT_EQ(fonts.m_FontInfo.m_Resource[0].nDataSize, -1);
    EXPECT_STREQ(fonts.m_FontInfo.m_Resource[0].Name, "");
    EXPECT_FALSE(fonts.m_FontInfo.m_Resource[0].m_TarnFont.IsLoaded());
    EXPECT_TRUE(alt.Fonts().empty());
    EXPECT_EQ(FontTextures(), 0);
}

// The font reader prepares the texture in place and registers it; a second load of the same file
// finds it prepared.
TEST_F(Fonts, AltFontPreparesAndRegistersTexture) {
    Testing::FontWriter writer;
    writer.Character(' ').Character(Char('O', 12, 14, 1, 2, 11)).Character('M').Texture(0x01, 32, 16).Palette();
    const auto bytes = writer.Build();
    const Testing::FontLayout layout = writer.Layout();
    const u8* data = registry.Load(bytes, "fe\\fonts\\Body.ttf", "TTF");

    ASSERT_EQ(alt.Fonts().size(), 1u);
    const Morwel::alt::Font& font = *alt.Fonts()[0];
    EXPECT_TRUE(font.m_Enabled);
    EXPECT_STREQ(font.m_Name, "Body");
    EXPECT_EQ(font.mFontCharStructSize, 12u);
    EXPECT_EQ(font.twidth, 32);
    EXPECT_EQ(font.theight, 16);
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_EQ(Zeph::Endian::big_get(data + layout.paletteEntries + 2 * i, 2), (17 * i) << 8 | 0xFF) << i;
    }
    EXPECT_EQ(Zeph::Endian::big_get(data + layout.shape + 12, 4), Testing::FontWriter::kShapePrepared);

    char name[64];
    std::snprintf(name, sizeof name, "Body_%.8x", static_cast<u32>(reinterpret_cast<std::uintptr_t>(data)));
    const EngineTexture* texture = EngineTextureManager::TextureGetFromId(font.fonttexture_id);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->name, name);
    EXPECT_EQ(texture->flags, 0xCu | kMipFlagTiled);  // in place, linear: tiled where it lies
    EXPECT_EQ(texture->PSM, 8u);                      // 4-bit palettized once its palette is set
    ASSERT_NE(texture->PalTexture, nullptr);
    EXPECT_EQ(texture->PalTexture->PSM, 3u);
    EXPECT_EQ(texture->PalTexture->GetMemoryAddress(), data + layout.paletteEntries);
    EXPECT_EQ(texture->GetMemoryAddress(), data + layout.pixels);
    EXPECT_EQ(texture->width, 32);
    EXPECT_EQ(texture->NoMipMapLevels, 1u);

    // The box of custom glyphs is the 'O' grown by 10 (the 12-byte record has no advancex).
    EXPECT_EQ(u32{font.MaxCharacter.code}, u32{'O'});
    EXPECT_EQ(u32{font.MaxCharacter.width}, 22u);
    EXPECT_EQ(u32{font.MaxCharacter.height}, 24u);
    EXPECT_EQ(s32{font.MaxCharacter.xoffset}, -4);
    EXPECT_EQ(s32{font.MaxCharacter.yoffset}, -3);
    EXPECT_EQ(s32{font.MaxCharacter.advancex}, 10);

    // The same bytes loaded again are already prepared.
    std::vector<u8> again(data, data + bytes.size());
    registry.Load(again, "fe\\fonts\\Again.ttf", "TTF");
    ASSERT_EQ(alt.Fonts().size(), 2u);
    EXPECT_EQ(EngineTextureManager::TextureGetFromId(alt.Fonts()[1]->fonttexture_id)->flags, 0x204u);
}

// Without a palette none is passed and the pixel format stands in for the palette format; 16-byte
// records carry the advance used for the glyph box.
TEST_F(Fonts, AltFontWithoutPaletteAndLargeRecords) {
    const auto bytes = Testing::FontWriter().LargeRecords().Character(' ').Character(Char('O', 5, 6, 0, 0, 20)).Texture(0x03, 4, 4).Build();
    registry.Load(bytes, "f\\Big.ttf", "TTF");
    ASSERT_EQ(alt.Fonts().size(), 1u);
    const Morwel::alt::Font& font = *alt.Fonts()[0];
    EXPECT_EQ(font.mFontCharStructSize, 16u);
    const EngineTexture* texture = EngineTextureManager::TextureGetFromId(font.fonttexture_id);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->PalTexture, nullptr);
    EXPECT_EQ(texture->PSM, 2u);
    EXPECT_EQ(s32{font.MaxCharacter.advancex}, 30);
}

// A missing character gives the space's record; a font without a space gives nothing.
TEST_F(Fonts, CharacterLookup) {
    std::vector<Testing::FontCharSpec> characters;
    for (u16 code : {u16{' '}, u16{'A'}, u16{'C'}, u16{'O'}, u16{0x3042}, u16{0xFF01}}) characters.push_back(Char(code, u8(code & 0x3F), 1));
    Testing::FontWriter writer;
    for (const auto& character : characters) writer.Character(character);
    registry.Load(writer.Build(), "f\\Lookup.ttf", "TTF");
    registry.Load(Testing::FontWriter().Character('A').Character('O').Build(), "f\\NoSpace.ttf", "TTF");
    ASSERT_EQ(alt.Fonts().size(), 2u);
    const Morwel::alt::Font& font = *alt.Fonts()[0];
    for (const auto& character : characters) {
        const Morwel::alt::CHARACTER* record = font.GetUniCharacter(character.code);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetCode(), character.code);
    }
    EXPECT_EQ(font.GetUniCharacter('B')->GetCode(), u32{' '});
    EXPECT_EQ(font.GetUniCharacter(0xFFFF)->GetCode(), u32{' '});
    EXPECT_EQ(alt.Fonts()[1]->GetUniCharacter('Z'), nullptr);
    EXPECT_EQ(alt.Fonts()[1]->GetUniCharacter(' '), nullptr);
}

struct BadFontCase {
    const char* label;
    std::size_t patchOffset;  // 0: truncate to `value` bytes instead
    u32 value;
    int bytes;
};

// A font whose tables, texture or palette lie outside the file is refused before anything is
// written, with one diagnostic line.
TEST_F(Fonts, CorruptFontsAreRefused) {
    Testing::FontWriter writer;
    writer.Character(' ').Character('O').Texture(0x01, 16, 16).Palette();
    const auto good = writer.Build();
    const Testing::FontLayout layout = writer.Layout();
    const BadFontCase cases[] = {
        {"shortHeader", 0, 20, 0},
        {"charTableOutside", 20, 0xFFFFFFF0u, 4},
        {"tooManyRecords", 10, 0xFFFF, 2},
        {"shapeOutside", 28, static_cast<u32>(good.size() - 8), 4},
        {"pixelsOutside", layout.shape + 4, 0x4000, 2},
        {"paletteBeforeFile", layout.shape + 1, 0x800000, 3},
        {"paletteAfterFile", layout.shape + 1, 0x7FFFF0, 3},
        {"truncatedTexture", 0, static_cast<u32>(layout.pixels + 8), 0},
    };
    for (const BadFontCase& c : cases) {
        std::vector<u8> bytes = good;
        if (c.patchOffset == 0) {
            bytes.resize(c.value);
        } else {
            Zeph::Endian::big_put(bytes.data() + c.patchOffset, c.value, c.bytes);
        }
        Morwel::PlatformTraceCapture trace;
        const u8* data = registry.Load(bytes, std::string("f\\") + c.label + ".ttf", "TTF");
        EXPECT_TRUE(alt.Fonts().empty()) << c.label;
        EXPECT_TRUE(trace.Contains("is not a usable font file")) << c.label;
        EXPECT_EQ(std::memcmp(data, bytes.data(), bytes.size()), 0) << c.label;
        EXPECT_EQ(FontTextures(), 0) << c.label;
        registry.Unload(data);
    }
}

// A texture laid over the file's own header: preparing it rewrites the header, and lookups keep to
// the character table as it was checked.
TEST_F(Fonts, TextureOverlappingHeader) {
    const std::vector<u8> bytes = {
        0x46, 0x4f, 0x4e, 0x54, 0x00, 0x00, 0x00, 0x90, 0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x0a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0b, 0x20, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x50, 0x00, 0x60, 0x00, 0x20, 0x08, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00,
        0x41, 0x08, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0xb6, 0xbd, 0xc4, 0xcb, 0xd2, 0xd9, 0x00, 0x00, 0x00};
    registry.Load(bytes, "f\\Overlap.ttf", "TTF");
    ASSERT_EQ(alt.Fonts().size(), 1u);
    const Morwel::alt::Font& font = *alt.Fonts()[0];
    EXPECT_EQ(font.GetCharacterCount(), 4u);
    for (u32 code : {u32{' '}, u32{'A'}, u32{'O'}, 0xFFFFu}) (void)font.GetUniCharacter(code);
}

// A texture whose texels fill the file by its own bit count but fall short of what the registry's
// conversion reads and writes in place (4 bits a pixel, 9 by 9: 40 bytes in the file, rows of 5 bytes
// read, 128 bytes tiled) is refused by the registry with one line; nothing after the file is touched.
TEST_F(Fonts, TextureShorterThanItsTiledImage) {
    Testing::FontWriter writer;
    std::vector<u8> bytes = writer.Character(' ').Character('O').Texture(0x01, 9, 9).Build();
    ASSERT_EQ(writer.Layout().size, bytes.size());
    const std::size_t fileSize = bytes.size();
    bytes.resize(fileSize + 256, 0xA5);  // the bytes after the file
    Morwel::PlatformTraceCapture trace;
    Morwel::alt::Font font;
    ASSERT_TRUE(font.Init("f\\Short.ttf", bytes.data(), static_cast<u32>(fileSize)));
    for (std::size_t i = fileSize; i < bytes.size(); ++i) {
        ASSERT_EQ(bytes[i], 0xA5) << "byte " << i - fileSize << " after the file";
    }
    EXPECT_EQ(trace.Text(), "EngineTextureMipMap::Set - WARNING 9x9 image needs 45 bytes, 40 given\n");
    font.Release();
}

// One font file in console memory reaches both registries through the font handler: the font port
// registers its texture under the file's console address and the current registry finds it by that name
// and shares it, so the texels are prepared once and the texture lasts until both have let it go. The
// image is marked as prepared only when its texels were tiled where they lie: 16 x 8 texels of 4 bits
// are two whole 8 x 8 tiles, but 12 x 8 (48 bytes) tile into 64 bytes, more than the file gives them,
// so they are tiled into memory of their own and the file keeps them linear and unmarked. The same
// bytes loaded again (as a file moved in memory comes back) then give the same texture.
TEST_F(Fonts, BothRegistriesShareTheTextureOfOneFile) {
    const struct {
        u16 width;
        bool inPlace;
    } images[] = {{16, true}, {12, false}};
    for (const auto& image : images) {
        std::vector<u8> texels(image.width * 8 / 2);
        for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<u8>(0x11 * (i % 15) + 1);
        Testing::FontWriter writer;
        const std::vector<u8> bytes =
            writer.Character(' ').Character('O').Texture(0x01, image.width, 8).Palette().Pixels(texels).Build();
        const Testing::FontLayout layout = writer.Layout();
        const u32 size = static_cast<u32>(bytes.size());
        std::vector<u8> tiled;
        std::vector<u8> lastFile;  // the file as its first load left it
        for (int load = 0; load < 2; ++load) {
            auto* data = static_cast<u8*>(Morwel::GlobalAllocator::GetSingleton()->Alloc(size, "font", 0, 32, 0));
            ASSERT_TRUE(Platform::IsConsoleMemory(data, size));
            std::memcpy(data, load == 0 ? bytes.data() : lastFile.data(), size);
            cRillFileIdentifier id;
            id.SetFileName("fe\\fonts\\Shared.ttf", "TTF");
            gRillAssetManager.AssetLoad(data, size, &id);

            const Morwel::RFW::cTarnFont& port = fonts.m_FontInfo.m_Resource[0].m_TarnFont;
            ASSERT_EQ(alt.Fonts().size(), 1u) << image.width;
            EXPECT_EQ(alt.Fonts()[0]->fonttexture_id, port.fonttexture_id) << image.width;
            EXPECT_EQ(FontTextures(), 1) << image.width;
            const EngineTexture* texture = EngineTextureManager::TextureGetFromId(port.fonttexture_id);
            ASSERT_NE(texture, nullptr);
            char name[64];
            std::snprintf(name, sizeof name, "Shared_%.8x", Platform::ToConsoleAddress(data));
            EXPECT_STREQ(texture->name, name);
            EXPECT_EQ(texture->refcount, 2u);
            const bool marked = (Zeph::Endian::big_get(data + layout.shape + 12, 4) & Testing::FontWriter::kShapePrepared) != 0;
            EXPECT_EQ(marked, image.inPlace) << image.width;
            EXPECT_EQ(texture->GetMemoryAddress() == data + layout.pixels, image.inPlace) << image.width;
            if (!image.inPlace) {
                EXPECT_EQ(std::memcmp(data + layout.pixels, texels.data(), texels.size()), 0) << "left linear";
            }
            // 4-bit tiles of 8 x 8 texels, 32 bytes each.
            ASSERT_NE(texture->GetMemoryAddress(), nullptr) << image.width << ": no texels (load " << load << ")";
            const std::vector<u8> now(texture->GetMemoryAddress(), texture->GetMemoryAddress() + (image.width + 7) / 8 * 32);
            if (load == 0) {
                tiled = now;
                lastFile.assign(data, data + size);
            } else {
                EXPECT_EQ(now, tiled) << image.width << ": the file loaded again gives another texture";
            }

            gRillAssetManager.AssetUnLoad(data, size, &id);
            EXPECT_TRUE(alt.Fonts().empty());
            EXPECT_EQ(FontTextures(), 0) << image.width;
            Morwel::GlobalAllocator::GetSingleton()->Free(data, 0);
        }
    }
}

// Glyph lists feed both registries: the custom glyph set keeps the cut lines, the reader registers
// each glyph's texture; unloading releases the reader's glyphs only.
TEST_F(Fonts, GlyphLists) {
    const auto list = Testing::LineListWriter()
                          .Line("BUTTON_A:tex_button_a")
                          .Line("BUTTON_B:tex_button_b")
                          .Line("no colon here")
                          .Line("EMPTY:")
                          .Build();
    const u8* data = registry.Load(list, "fe\\glyphs.gly", "GLY");
    const auto& custom = Morwel::RFW::gCustomGlyphSet;
    ASSERT_EQ(custom.m_GlyphCount, 2);
    EXPECT_STREQ(custom.m_Glyph[0].m_Code, "BUTTON_A");
    EXPECT_STREQ(custom.m_Glyph[1].m_Code, "BUTTON_B");
    ASSERT_NE(EngineTextureManager::TextureGetFromId(custom.m_Glyph[1].m_texture_id), nullptr);
    EXPECT_STREQ(EngineTextureManager::TextureGetFromId(custom.m_Glyph[1].m_texture_id)->name, "tex_button_b");
    EXPECT_NE(custom.m_Glyph[0].m_Code, reinterpret_cast<const char*>(data)) << "the set keeps its own copy";

    ASSERT_EQ(alt.m_GlyphSet.Count(), 2u);
    const auto* glyph = alt.m_GlyphSet.First();
    EXPECT_EQ(glyph->m_Code, reinterpret_cast<const char*>(data));
    EXPECT_EQ(glyph->m_pResourceData, data);
    const EngineTexture* texture = EngineTextureManager::TextureGetFromId(glyph->m_texture_id);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->name, "tex_button_a");
    EXPECT_EQ(texture->mUserData, 0xC0000u);
    // Each texture has two holders: the reader's glyph and the custom glyph.
    EXPECT_EQ(texture->refcount, 2u);

    registry.Unload(data);
    EXPECT_EQ(alt.m_GlyphSet.Count(), 0u);
    EXPECT_EQ(custom.m_GlyphCount, 2);
    EXPECT_EQ(EngineTextureManager::TextureGetFromName("tex_button_a", false)->refcount, 1u);
}

}  // namespace
