#pragma once
// Writes font files ("TTF" assets), big-endian: a 32-byte header (40 with a line height) (signature, size, version, record
// count, flags, centre x/y, ascent, descent, then the offsets of the character table, the kerning
// table and the texture), the character records sorted by code (12 bytes, or 16 with flags 0x40000),
// a kerning table (a count, then 4-byte pairs), and the font texture: a shape element (type byte and a signed
// 24-bit link to its palette element, width and height at 4 and 6, a flags word at 12, pixels from 16)
// optionally followed by a palette element (16-byte descriptor, then 16-bit entries).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

struct FontCharSpec {
    std::uint16_t code = 0;
    std::uint8_t width = 8;
    std::uint8_t height = 10;
    std::uint16_t u = 0;
    std::uint16_t v = 0;
    std::int8_t advance = 8;
    std::int8_t xoffset = 0;
    std::int8_t yoffset = 0;
    std::uint8_t numkern = 0;
    std::uint16_t kernindex = 0;
    std::int16_t advancex = 8;
};

// Where Build put each part, as offsets into the file.
struct FontLayout {
    std::size_t charTable = 0;
    std::size_t kernTable = 0;
    std::size_t shape = 0;
    std::size_t pixels = 0;
    std::size_t paletteEntries = 0;  // 0 without a palette
    std::size_t size = 0;
};

class FontWriter {
public:
    static constexpr std::uint32_t kLargeRecords = 0x40000;
    static constexpr std::uint32_t kShapePrepared = 0x20000000;

    FontWriter& Character(const FontCharSpec& spec);
    FontWriter& Character(std::uint16_t code, std::uint8_t width = 8, std::uint8_t height = 10);
    FontWriter& LargeRecords(bool large = true);
    // The texture's shape type (0x01: 4 bits a pixel) and size.
    FontWriter& Texture(std::uint8_t type, std::uint16_t width, std::uint16_t height);
    // A palette element of `entries` 16-bit entries (type 0x30) after the texture.
    FontWriter& Palette(std::uint32_t entries = 16);
    // The texture's texels as stored (linear rows); without them a pattern fills the image. Short data is
    // padded with zeros, long data cut to the image's size.
    FontWriter& Pixels(std::vector<std::uint8_t> texels);
    // The texture's flags word already carries the prepared mark.
    FontWriter& Prepared(bool prepared = true);
    FontWriter& Ascent(std::int8_t ascent);
    FontWriter& Descent(std::int8_t descent);
    // Flag bits besides the record size (0x2 shadow palette, 0x4 outline palette).
    FontWriter& Flags(std::uint32_t flags);
    // A kerning pair: `value` pixels before `code` when it follows `previous`.
    FontWriter& Kerning(std::uint16_t previous, std::int8_t value, std::uint8_t code = 0);
    // A 40-byte header whose word at 36 carries the line height in its low half (the character
    // table then starts at 40).
    FontWriter& LineHeight(std::int16_t height);

    std::vector<std::uint8_t> Build();
    const FontLayout& Layout() const { return mLayout; }

    // Bits per pixel of the shape types this writer uses (0x01 4, 0x02 8, 0x03 16, 0x05 32; 0 others).
    static std::uint32_t BitsPerPixel(std::uint8_t type);

private:
    std::vector<FontCharSpec> mCharacters;
    bool mLarge = false;
    std::uint8_t mType = 0x01;
    std::uint16_t mWidth = 16;
    std::uint16_t mHeight = 16;
    std::uint32_t mPaletteEntries = 0;
    std::vector<std::uint8_t> mPixels;
    bool mHasPixels = false;
    bool mPrepared = false;
    std::int8_t mAscent = 10;
    std::int8_t mDescent = 0;
    std::uint32_t mFlags = 0;
    struct Pair {
        std::uint16_t previous;
        std::int8_t value;
        std::uint8_t code;
    };
    std::vector<Pair> mPairs;
    bool mHasLineHeight = false;
    std::int16_t mLineHeight = 0;
    FontLayout mLayout;
};

// A 4-bit palette font of five-by-seven glyphs drawn from rows of 'X' (one row set a glyph, in the
// order of `glyphs`), laid side by side 8 texels apart on an image `imageWidth` by 8, with a space
// of advance 4: texel 15 opaque, 0 transparent, two texels a byte, the left one high.
std::vector<std::uint8_t> FiveBySevenFont(const std::string& glyphs, const char* const (*rows)[7], std::uint16_t imageWidth);

}  // namespace Testing
