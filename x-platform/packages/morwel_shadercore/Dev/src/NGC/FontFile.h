#pragma once
// The font file, big-endian, offsets from its first byte: a 32-byte header, `num` character records
// sorted by code (12 bytes, or 16 when flags has 0x40000), an optional kerning table (a 32-bit count,
// then 4-byte pairs) and the glyph image, a shape element whose palette element, if any, lies `link`
// bytes after it.
#include <cstddef>

#include "Common/Endian.h"
#include "platform/types.h"

struct FILEHEADER {
    static constexpr u32 kShadowPalette = 0x2;
    static constexpr u32 kOutlinePalette = 0x4;
    static constexpr u32 kLargeRecords = 0x40000;  // 16-byte character records

    Zeph::Endian::BigU32 signature;  // not tested by the readers
    Zeph::Endian::BigU32 size;       // not read (the built-in font keeps it little-endian)
    Zeph::Endian::BigU16 version;
    Zeph::Endian::BigU16 num;
    Zeph::Endian::BigU32 flags;
    Zeph::Endian::Big<s8> centerx;
    Zeph::Endian::Big<s8> centery;
    Zeph::Endian::Big<s8> ascent;
    Zeph::Endian::Big<s8> descent;
    Zeph::Endian::BigU32 chartbl;
    Zeph::Endian::BigU32 kerntbl;
    Zeph::Endian::BigU32 shape;

    u32 GetRecordSize() const { return (flags & kLargeRecords) != 0 ? 16 : 12; }
};
static_assert(sizeof(FILEHEADER) == 32 && offsetof(FILEHEADER, num) == 10 && offsetof(FILEHEADER, centerx) == 16 &&
              offsetof(FILEHEADER, ascent) == 18 && offsetof(FILEHEADER, chartbl) == 20 &&
              offsetof(FILEHEADER, kerntbl) == 24 && offsetof(FILEHEADER, shape) == 28);

// One character record as stored; the 12-byte form ends after numkern.
struct CHARACTER {
    Zeph::Endian::BigU16 code;
    Zeph::Endian::Big<u8> width;
    Zeph::Endian::Big<u8> height;
    Zeph::Endian::BigU16 u;
    Zeph::Endian::BigU16 v;
    Zeph::Endian::Big<s8> advance;  // advancey in the 16-byte form
    Zeph::Endian::Big<s8> xoffset;
    Zeph::Endian::Big<s8> yoffset;
    Zeph::Endian::Big<u8> numkern;
    Zeph::Endian::BigU16 kernindex;  // 16-byte form only
    Zeph::Endian::BigS16 advancex;   // 16-byte form only

    u32 GetCode() const { return code; }
    // The pen advance: advancex in 16-byte records, advance in 12-byte ones.
    s32 GetAdvance(u32 recordSize) const { return recordSize == 16 ? s32{advancex} : s32{advance}; }
};
static_assert(sizeof(CHARACTER) == 16 && offsetof(CHARACTER, u) == 4 && offsetof(CHARACTER, advance) == 8 &&
              offsetof(CHARACTER, numkern) == 11 && offsetof(CHARACTER, kernindex) == 12 &&
              offsetof(CHARACTER, advancex) == 14);

struct FONTKERN {
    Zeph::Endian::BigU16 previouscode;
    Zeph::Endian::Big<s8> kernvalue;
    Zeph::Endian::Big<u8> code;  // matched only with 12-byte records
};
static_assert(sizeof(FONTKERN) == 4);

// Binary search of `count` records of `recordSize` bytes at `table` for `code`; null when absent.
// The caller has checked that the table lies inside its file.
const CHARACTER* textbsearch(u32 code, const u8* table, u32 count, u32 recordSize);
