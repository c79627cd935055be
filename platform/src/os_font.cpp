/*
 * Builds the ANSI font in a block the caller provides, then reads glyph widths and texels back out
 * of it. OSLoadFont lays out header, width table and cells one after another and publishes the
 * block's address in gLoaded. The width and texel calls work through that pointer, so they give a
 * width of 0 until a font is loaded. The caller's block must stay in place while gLoaded points to
 * it.
 */
#include "platform/os_font.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/glyphs.h"

namespace {

constexpr u16 kFirst = 32;
constexpr u16 kLast = 255;
constexpr u32 kCount = kLast - kFirst + 1;
constexpr u16 kCell = 24;
constexpr u32 kCellBlocks = kCell / 8;
// A block of 8 by 8 texels at 4 bits takes 32 bytes, so a cell of 3 by 3 blocks takes 288.
constexpr u32 kCellBytes = kCellBlocks * kCellBlocks * 32;
constexpr u16 kAdvance = 16;
constexpr u32 kScale = 2;
constexpr u32 kLeft = (kAdvance - Platform::Glyphs::kWidth * kScale) / 2;
constexpr u32 kTop = 1;
constexpr u32 kWidthTable = sizeof(OSFontHeader);
constexpr u32 kCells = (kWidthTable + kCount + 31) & ~31u;
static_assert(kCells + kCount * kCellBytes <= OS_FONT_SIZE_ANSI, "the ANSI font fits its block");
static_assert(kCount * Platform::Glyphs::kRows <= OS_FONT_WORK_ANSI, "the glyph rows fit the work block");

std::atomic<const OSFontHeader*> gLoaded{nullptr};

// Sets texel (x, y) of a 4-bit image in block layout `blocksPerRow` blocks wide.
void PutTexel(u8* image, u32 blocksPerRow, u32 x, u32 y, u8 value) {
    // Blocks follow one another, two texels to a byte with the even x in the high half. With 3
    // blocks per row, texel (9, 2) is in block 1, at 32 + 8 + 0: the low half of byte 40.
    u8& byte = image[((y / 8) * blocksPerRow + x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2];
    byte = (x & 1) == 0 ? static_cast<u8>((byte & 0x0F) | (value << 4)) : static_cast<u8>((byte & 0xF0) | value);
}

u8 GetTexel(const u8* image, u32 blocksPerRow, u32 x, u32 y) {
    const u8 byte = image[((y / 8) * blocksPerRow + x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2];
    return (x & 1) == 0 ? byte >> 4 : byte & 0x0F;
}

u32 CharIndex(const OSFontHeader& font, const char* string) {
    const u32 code = static_cast<u8>(*string);
    // A code out of range or without a glyph becomes invalidChar: '?' is 63, so its index is 31.
    const u32 shown = code >= font.firstChar && code <= font.lastChar && Platform::Glyphs::Has(code) ? code : font.invalidChar;
    return shown - font.firstChar;
}

}  // namespace

extern "C" {

u16 OSGetFontEncode() { return OS_FONT_ENCODE_ANSI; }

u32 OSLoadFont(OSFontHeader* fontData, void* work) {
    if (fontData == nullptr || work == nullptr || (reinterpret_cast<std::uintptr_t>(fontData) & 31) != 0) {
        return 0;
    }
    // The glyph rows are first gathered in the work block, as the console unpacks its ROM there.
    u8* rows = static_cast<u8*>(work);
    for (u32 i = 0; i < kCount; ++i) {
        for (u32 row = 0; row < Platform::Glyphs::kRows; ++row) {
            rows[i * Platform::Glyphs::kRows + row] = Platform::Glyphs::Row(kFirst + i, row);
        }
    }
    u8* base = reinterpret_cast<u8*>(fontData);
    // The loop below writes only the set dots, so these zeros are the background.
    std::memset(base, 0, kCells + kCount * kCellBytes);
    OSFontHeader& header = *fontData;
    header.fontType = OS_FONT_ENCODE_ANSI;
    header.firstChar = kFirst;
    header.lastChar = kLast;
    header.invalidChar = '?';
    header.cellWidth = kCell;
    header.cellHeight = kCell;
    header.cellBytes = kCellBytes;
    header.charWidth = kAdvance;
    header.widthTable = kWidthTable;
    header.cells = kCells;
    for (u32 i = 0; i < kCount; ++i) {
        base[kWidthTable + i] = kAdvance;
        u8* cell = base + kCells + i * kCellBytes;
        for (u32 y = 0; y < Platform::Glyphs::kRows * kScale; ++y) {
            const u8 row = rows[i * Platform::Glyphs::kRows + y / kScale];
            for (u32 x = 0; x < Platform::Glyphs::kWidth * kScale; ++x) {
                // The leftmost column is the highest of the kWidth bits. Dividing x and y by
                // kScale turns each dot into a 2 by 2 square.
                if (((row >> (Platform::Glyphs::kWidth - 1 - x / kScale)) & 1) != 0) {
                    PutTexel(cell, kCellBlocks, kLeft + x, kTop + y, 0xF);
                }
            }
        }
    }
    // Stored last, so that a reader finds the new font only once it is complete.
    gLoaded.store(fontData);
    return kCells + kCount * kCellBytes;
}

const char* OSGetFontWidth(const char* string, s32* width) {
    const OSFontHeader* font = gLoaded.load();
    if (width != nullptr) {
        *width = font != nullptr ? reinterpret_cast<const u8*>(font)[font->widthTable + CharIndex(*font, string)] : 0;
    }
    return string + 1;
}

const char* OSGetFontTexel(const char* string, void* image, s32 pos, s32 stride, s32* width) {
    const OSFontHeader* font = gLoaded.load();
    if (font == nullptr) {
        if (width != nullptr) *width = 0;
        return string + 1;
    }
    const u32 index = CharIndex(*font, string);
    const u8* base = reinterpret_cast<const u8*>(font);
    const u8* cell = base + font->cells + index * font->cellBytes;
    // The cell must start on a block boundary and fit the row. The stride counts groups of four
    // texels: 12 means 48 texels in 6 blocks, so pos may be 0, 8, 16 or 24. The image needs room
    // for all cellHeight rows.
    if (image == nullptr || pos < 0 || stride <= 0 || (pos & 7) != 0 ||
        static_cast<u32>(pos) + font->cellWidth > static_cast<u32>(stride) * 4) {
        if (width != nullptr) *width = 0;
        return string + 1;
    }
    const u32 blocksPerRow = static_cast<u32>(stride) * 4 / 8;
    for (u32 y = 0; y < font->cellHeight; ++y) {
        for (u32 x = 0; x < font->cellWidth; ++x) {
            PutTexel(static_cast<u8*>(image), blocksPerRow, static_cast<u32>(pos) + x, y, GetTexel(cell, kCellBlocks, x, y));
        }
    }
    if (width != nullptr) {
        *width = base[font->widthTable + index];
    }
    return string + 1;
}

}  // extern "C"

namespace Platform {
void OsFontReset() { gLoaded.store(nullptr); }
const OSFontHeader* OsFontLoaded() { return gLoaded.load(); }
void OsFontRestore(const OSFontHeader* font) { gLoaded.store(font); }
}  // namespace Platform
