/*
 * Builds a big-endian bitmap font file in memory: header, character table, kerning table, texture
 * and an optional palette. The setters store the pieces, and Build writes them in that order,
 * patches the total size and the table offsets into the header at the end and notes the positions
 * in mLayout. FiveBySevenFont uses the same writer to turn glyphs drawn as rows of text into a
 * 4-bit font.
 */
#include "testing/font_writer.h"

#include <algorithm>
#include <utility>

#include "testing/byte_writer.h"

namespace Testing {

FontWriter& FontWriter::Character(const FontCharSpec& spec) {
    mCharacters.push_back(spec);
    return *this;
}

FontWriter& FontWriter::Character(std::uint16_t code, std::uint8_t width, std::uint8_t height) {
    FontCharSpec spec;
    spec.code = code;
    spec.width = width;
    spec.height = height;
    return Character(spec);
}

FontWriter& FontWriter::LargeRecords(bool large) {
    mLarge = large;
    return *this;
}

FontWriter& FontWriter::Texture(std::uint8_t type, std::uint16_t width, std::uint16_t height) {
    mType = type;
    mWidth = width;
    mHeight = height;
    return *this;
}

FontWriter& FontWriter::Palette(std::uint32_t entries) {
    mPaletteEntries = entries;
    return *this;
}

// Also sets a flag, so that an empty vector gives zero texels and not the default pattern.
FontWriter& FontWriter::Pixels(std::vector<std::uint8_t> texels) {
    mPixels = std::move(texels);
    mHasPixels = true;
    return *this;
}

FontWriter& FontWriter::Prepared(bool prepared) {
    mPrepared = prepared;
    return *this;
}

FontWriter& FontWriter::Ascent(std::int8_t ascent) {
    mAscent = ascent;
    return *this;
}

FontWriter& FontWriter::Descent(std::int8_t descent) {
    mDescent = descent;
    return *this;
}

FontWriter& FontWriter::Flags(std::uint32_t flags) {
    mFlags = flags;
    return *this;
}

// Pairs are written in call order, unsorted. They do not update numkern or kernindex, which come
// from the character's spec.
FontWriter& FontWriter::Kerning(std::uint16_t previous, std::int8_t value, std::uint8_t code) {
    mPairs.push_back(Pair{previous, value, code});
    return *this;
}

FontWriter& FontWriter::LineHeight(std::int16_t height) {
    mHasLineHeight = true;
    mLineHeight = height;
    return *this;
}

std::uint32_t FontWriter::BitsPerPixel(std::uint8_t type) {
    switch (type) {
        case 0x01: return 4;
        case 0x02: return 8;
        case 0x03: return 16;
        case 0x05: return 32;
        default: return 0;
    }
}

std::vector<std::uint8_t> FontWriter::Build() {
    std::vector<FontCharSpec> characters = mCharacters;
    // Sorts a copy by code, so characters may be added in any order. The sort is stable, so
    // entries with equal codes keep their call order.
    std::stable_sort(characters.begin(), characters.end(),
                     [](const FontCharSpec& a, const FontCharSpec& b) { return a.code < b.code; });
    ByteWriter out;
    out.Bytes("FONT").BE32(0).BE16(1).BE16(static_cast<std::uint32_t>(characters.size()));
    out.BE32((mLarge ? kLargeRecords : 0) | mFlags);
    out.U8(0).U8(0).U8(static_cast<std::uint8_t>(mAscent)).U8(static_cast<std::uint8_t>(mDescent));
    out.BE32(0).BE32(0).BE32(0);  // offsets, patched below
    // Adds eight bytes to the 32-byte header, moving the character table from 32 to 40. The height
    // is a 16-bit pattern in a 32-bit word, so -1 is written as 0000FFFF.
    if (mHasLineHeight) out.BE32(0).BE32(static_cast<std::uint16_t>(mLineHeight));
    mLayout = FontLayout{};
    mLayout.charTable = out.Size();
    for (const FontCharSpec& c : characters) {
        out.BE16(c.code).U8(c.width).U8(c.height).BE16(c.u).BE16(c.v);
        out.U8(static_cast<std::uint8_t>(c.advance)).U8(static_cast<std::uint8_t>(c.xoffset));
        out.U8(static_cast<std::uint8_t>(c.yoffset)).U8(c.numkern);
        // Large records take 16 bytes and small ones 12. Without large records, kernindex and
        // advancex are not written.
        if (mLarge) out.BE16(c.kernindex).BE16(static_cast<std::uint16_t>(c.advancex));
    }
    mLayout.kernTable = out.Size();
    out.BE32(static_cast<std::uint32_t>(mPairs.size()));
    for (const Pair& pair : mPairs) {
        out.BE16(pair.previous).U8(static_cast<std::uint8_t>(pair.value)).U8(pair.code);
    }
    // The graphics processor reads the texels and the palette entries in place, so each lies on a
    // 32-byte boundary, 16 bytes after the start of its element.
    const auto alignElement = [&out] {
        while (out.Size() % 32 != 16) out.U8(0);
    };
    alignElement();
    mLayout.shape = out.Size();
    const std::size_t pixelBytes = std::size_t{BitsPerPixel(mType)} * mWidth * mHeight / 8;
    // Works out ahead of time where alignElement will put the palette, since the link is written
    // before the texels. With the shape at 80 and 256 texel bytes, the texels run from 96 to 352
    // and the palette element starts at 368, giving a link of 288.
    const std::size_t paletteElement = mLayout.shape + 16 + ((pixelBytes + 16 + 31) & ~std::size_t{31}) - 16;
    const std::uint32_t link = mPaletteEntries != 0 ? static_cast<std::uint32_t>(paletteElement - mLayout.shape) : 0;
    out.U8(mType).BE24(link).BE16(mWidth).BE16(mHeight).BE16(0).BE16(0).BE32(mPrepared ? kShapePrepared : 0);
    mLayout.pixels = out.Size();
    for (std::size_t i = 0; i < pixelBytes; ++i) {
        // Supplied texels are cut or zero-filled to the size the texture needs. Without any, a
        // repeating pattern of i * 7 modulo 256 is written.
        out.U8(mHasPixels ? (i < mPixels.size() ? mPixels[i] : 0) : static_cast<std::uint8_t>(i * 7));
    }
    if (mPaletteEntries != 0) {
        alignElement();
        out.U8(0x30).BE24(0).BE16(mPaletteEntries).BE16(1).BE16(0).BE16(0).BE16(0).BE16(0);
        mLayout.paletteEntries = out.Size();
        for (std::uint32_t i = 0; i < mPaletteEntries; ++i) out.BE16(0x1234);
    }
    mLayout.size = out.Size();
    out.PatchBE32(4, static_cast<std::uint32_t>(out.Size()));
    out.PatchBE32(20, static_cast<std::uint32_t>(mLayout.charTable));
    out.PatchBE32(24, static_cast<std::uint32_t>(mLayout.kernTable));
    out.PatchBE32(28, static_cast<std::uint32_t>(mLayout.shape));
    return out.Data();
}

// rows needs seven strings of at least five characters for each glyph. Glyphs sit in cells eight
// texels wide, so imageWidth should be at least eight times their number.
std::vector<std::uint8_t> FiveBySevenFont(const std::string& glyphs, const char* const (*rows)[7], std::uint16_t imageWidth) {
    constexpr std::uint16_t kImageHeight = 8;
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(imageWidth) * kImageHeight / 2, 0);
    FontWriter writer;
    writer.LargeRecords().Texture(0x01, imageWidth, kImageHeight).Palette(16).LineHeight(9).Ascent(0);
    FontCharSpec space;
    space.code = u' ';
    space.width = 0;
    space.height = 0;
    space.advance = space.advancex = 4;
    writer.Character(space);
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        for (std::uint32_t y = 0; y < 7; ++y) {
            for (std::uint32_t x = 0; x < 5; ++x) {
                if (rows[g][y][x] == 'X') {
                    const std::uint32_t at = y * imageWidth + static_cast<std::uint32_t>(8 * g) + x;
                    // Two texels share a byte, with the even one in the high half. At width 64,
                    // glyph 1, row 3, columns 2 and 3 are texels 202 and 203, both in byte 101.
                    texels[at / 2] |= static_cast<std::uint8_t>(at % 2 == 0 ? 0xF0 : 0x0F);
                }
            }
        }
        FontCharSpec glyph;
        // Goes through an unsigned byte, so a character above 0x7F becomes a code from 128 to 255
        // and is not sign-extended.
        glyph.code = static_cast<std::uint8_t>(glyphs[g]);
        glyph.width = 5;
        glyph.height = 7;
        glyph.u = static_cast<std::uint16_t>(8 * g);
        glyph.advance = glyph.advancex = 6;
        writer.Character(glyph);
    }
    return writer.Pixels(std::move(texels)).Build();
}

}  // namespace Testing
