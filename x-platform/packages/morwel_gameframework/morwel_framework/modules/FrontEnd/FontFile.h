#pragma once
// The font file ("TTF" assets), big-endian, offsets from the first byte of the file: a 32-byte
// header, `num` character records sorted by code (12 bytes, or 16 when flags has 0x40000), a
// kerning table and the font texture, a shape in the shader core's texture-shape format.
#include <cstddef>

#include "Common/Endian.h"
#include "platform/types.h"

namespace Morwel::alt {

struct FILEHEADER {
    static constexpr u32 kLargeRecords = 0x40000;  // flags bit: 16-byte character records

    Zeph::Endian::BigU32 signature;  // not tested by the readers
    Zeph::Endian::BigU32 size;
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

    u32 GetNum() const { return num; }
    u32 GetCharTbl() const { return chartbl; }
    u32 GetRecordSize() const { return (flags & kLargeRecords) != 0 ? 16 : 12; }
};
static_assert(sizeof(FILEHEADER) == 32 && offsetof(FILEHEADER, num) == 10 && offsetof(FILEHEADER, centerx) == 16 &&
              offsetof(FILEHEADER, chartbl) == 20 && offsetof(FILEHEADER, shape) == 28);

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
};
static_assert(sizeof(CHARACTER) == 16 && offsetof(CHARACTER, advance) == 8 && offsetof(CHARACTER, numkern) == 11 &&
              offsetof(CHARACTER, advancex) == 14);

// Binary search of `count` records of `recordSize` bytes at `table` for `code`; null when absent.
// The caller has checked that the table lies inside its file.
const CHARACTER* textbsearch(u32 code, const u8* table, u32 count, u32 recordSize);

}  // namespace Morwel::alt
