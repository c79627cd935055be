#pragma once
// The console's ROM font. The OS keeps one font in ROM per encoding; OSLoadFont unpacks it into the
// caller's block (header, width table, glyph cells) and the other calls read the font it loaded last.
//  - The ANSI font: codes 32 to 255 (others draw as '?'), cells of 24 x 24 texels, 4-bit intensity in
//    GX block layout (blocks of 8 x 8 texels, 32 bytes each), drawn from the console's own glyphs
//    (platform/glyphs.h) at twice their size; every character is 16 texels wide.
//  - This console has only the ANSI font: OSGetFontEncode reports it whatever the language, and a
//    load asked for another encoding's block sizes still unpacks the ANSI font.
//  - Strings are bytes; each call handles one character and returns where the next one starts.
#include "platform/types.h"

constexpr u16 OS_FONT_ENCODE_ANSI = 0;
constexpr u16 OS_FONT_ENCODE_SJIS = 1;

// Bytes of the block that holds a loaded font, and of the work block the load needs, per encoding.
constexpr u32 OS_FONT_SIZE_ANSI = 0x10120;
constexpr u32 OS_FONT_SIZE_SJIS = 0x90EE4;
constexpr u32 OS_FONT_WORK_ANSI = 0x3000;
constexpr u32 OS_FONT_WORK_SJIS = 0x4D000;

// The head of a loaded font; offsets count from its first byte.
struct OSFontHeader {
    u16 fontType;     // the encoding
    u16 firstChar;
    u16 lastChar;
    u16 invalidChar;  // drawn for codes the font does not have
    u16 cellWidth;
    u16 cellHeight;
    u16 cellBytes;    // bytes of one character's cell
    u16 charWidth;    // widest character
    u32 widthTable;   // one byte per character from firstChar to lastChar
    u32 cells;        // the cells, one after another from firstChar
    u8 reserved[8];
};
static_assert(sizeof(OSFontHeader) == 32);

extern "C" {

u16 OSGetFontEncode();
// Unpacks the ROM font into `fontData` (32-byte aligned, OS_FONT_SIZE_* bytes) using `work`
// (OS_FONT_WORK_* bytes) as scratch; returns the bytes used, 0 when it cannot (null or unaligned blocks).
u32 OSLoadFont(OSFontHeader* fontData, void* work);
// The width of the character at `string` in texels (0 with no font loaded); returns the next character.
const char* OSGetFontWidth(const char* string, s32* width);
// Writes the cell of the character at `string` into `image`, a 4-bit image `stride` x 4 texels wide in
// GX block layout, starting at texel column `pos` (a multiple of 8); `width` gets its width. Returns
// the next character. Nothing is written with no font loaded.
const char* OSGetFontTexel(const char* string, void* image, s32 pos, s32 stride, s32* width);

}  // extern "C"

namespace Platform {
// Tests only: forget the loaded font.
void OsFontReset();
// The font the calls read now, and putting one back: a library that loads the font into memory of its
// own for a moment restores the one loaded before, so that nobody keeps reading its memory after.
const OSFontHeader* OsFontLoaded();
void OsFontRestore(const OSFontHeader* font);
}  // namespace Platform
