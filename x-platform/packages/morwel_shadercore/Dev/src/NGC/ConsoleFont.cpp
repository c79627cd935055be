// The built-in console font, built at compile time from the console's own glyphs: 191 characters
// (the space, then codes 33 to 126 and 160 to 255) with 12-byte records, every one advancing 8 pixels,
// ascent 12 and descent 4, over a 128 x 128 4-bit image in GX block layout with a 16-entry IA8 palette.
#include "NGC/Font.h"
#include "platform/glyphs.h"

namespace {

namespace Glyphs = Platform::Glyphs;

constexpr u32 kCharTable = 0x80;
constexpr u32 kShape = 0x9B0;
constexpr u32 kPaletteLink = 0x2040;
constexpr u32 kImageSize = 128;
constexpr u32 kCellWidth = Glyphs::kWidth + 1;  // a clear column and row after each glyph
constexpr u32 kCellHeight = Glyphs::kRows + 1;
constexpr u32 kCellsPerRow = kImageSize / kCellWidth;
constexpr s8 kAscent = 12;
constexpr s8 kDescent = 4;
constexpr s8 kAdvance = 8;

using File = std::array<u8, kConsoleFontBytes>;

constexpr void Put(File& file, u32 at, u32 value, u32 bytes) {
    for (u32 i = 0; i < bytes; ++i) {
        file[at + i] = static_cast<u8>(value >> (8 * (bytes - 1 - i)));
    }
}

constexpr void PutTexel(File& file, u32 x, u32 y, u8 value) {
    u8& byte = file[kShape + 16 + ((y / 8) * (kImageSize / 8) + x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2];
    byte = static_cast<u8>((x & 1) == 0 ? (byte & 0x0F) | (value << 4) : (byte & 0xF0) | value);
}

constexpr File Build() {
    File file{};
    Put(file, 0, 0x466E7447, 4);  // "FntG"
    Put(file, 4, 0x802A0000, 4);  // the size, little-endian
    Put(file, 8, 408, 2);
    u32 count = 0;
    for (u32 code = 32; code < 256; ++code) {
        count += Glyphs::Has(code) ? 1 : 0;
    }
    Put(file, 10, count, 2);
    Put(file, 12, 0x00080008, 4);
    file[18] = static_cast<u8>(kAscent);
    file[19] = static_cast<u8>(kDescent);
    Put(file, 20, kCharTable, 4);
    Put(file, 28, kShape, 4);

    u32 record = kCharTable;
    u32 cell = 0;
    for (u32 code = 32; code < 256; ++code) {
        if (!Glyphs::Has(code)) {
            continue;
        }
        Put(file, record, code, 2);
        file[record + 8] = static_cast<u8>(kAdvance);
        if (code != ' ') {
            const u32 u = cell % kCellsPerRow * kCellWidth;
            const u32 v = cell / kCellsPerRow * kCellHeight;
            file[record + 2] = Glyphs::kWidth;
            file[record + 3] = Glyphs::kRows;
            Put(file, record + 4, u, 2);
            Put(file, record + 6, v, 2);
            file[record + 9] = 1;
            file[record + 10] = static_cast<u8>(kAscent - static_cast<s8>(Glyphs::kBaseline));
            for (u32 y = 0; y < Glyphs::kRows; ++y) {
                for (u32 x = 0; x < Glyphs::kWidth; ++x) {
                    if (Glyphs::Pixel(code, x, y)) {
                        PutTexel(file, u + x, v + y, 0xF);
                    }
                }
            }
            ++cell;
        }
        record += 12;
    }

    Put(file, kShape, 0x18000000 | kPaletteLink, 4);
    Put(file, kShape + 4, kImageSize, 2);
    Put(file, kShape + 6, kImageSize, 2);
    Put(file, kShape + 12, 0x20000000, 4);  // texels already in block layout
    const u32 palette = kShape + kPaletteLink;
    Put(file, palette, 0x30000000, 4);
    Put(file, palette + 4, 16, 2);
    Put(file, palette + 6, 1, 2);
    for (u32 i = 0; i < 16; ++i) {
        Put(file, palette + 16 + i * 2, (i * 17) << 8 | 0xFF, 2);  // white, alpha rising with the index
    }
    return file;
}

}  // namespace

alignas(32) constinit const std::array<u8, kConsoleFontBytes> ConsoleFont = Build();
