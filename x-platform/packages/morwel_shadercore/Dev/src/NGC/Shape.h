#pragma once
// Shape files, the texture asset format: a 16-byte header (magic, file length, shape count, creator), a
// directory of (ID, offset) pairs, and chains of tagged elements. The header, directory and element tags
// are in the file's byte order: "SHPG" is big-endian, "SHPS", "SHPX", "SHPN", "SHPs", "SHPI" and "SHPM"
// little-endian. An element's tag holds its type in byte 0 and, in bytes 1 to 3, a signed 24-bit offset
// to the next element of its chain (0 ends it). Descriptors and pixels are always big-endian.
// An image element is a 16-byte descriptor then every mip level, each starting at a multiple of 16
// after the previous one; a palette element is a 16-byte descriptor then its entries.
#include <cstddef>

#include "Common/Endian.h"
#include "platform/types.h"

struct sSHAPE_TAG {
    Zeph::Endian::Big<u8> Type;
    u8 Link[3];

    // The signed 24-bit link in the file's byte order.
    s32 GetLink(bool littleEndian = false) const {
        const u32 raw = littleEndian ? Zeph::Endian::little_get(Link, 3) : Zeph::Endian::big_get(Link, 3);
        return static_cast<s32>(raw << 8) >> 8;
    }
    // 1 image, 2 palette, 3 to 5 other known elements, 0 unknown.
    u32 GetCategory() const;
    // The shader core's pixel format of the element's type (0 for types without one).
    u32 GetPSM() const;
    // Bits per pixel of an image type; 0 for other types.
    u32 GetBitsPerPixel() const;
};
static_assert(sizeof(sSHAPE_TAG) == 4);

struct sSHAPE_DESCRIPTOR {
    // The flags word, from its most significant bit: Rotated (1), Transposed (1), Twiddled (1: pixels
    // already in GX block layout), Reserved (1), ShapeX (12), MipMaps (4: levels - 1), ShapeY (12).
    static constexpr u32 kRotated = 0x80000000u;
    static constexpr u32 kTransposed = 0x40000000u;
    static constexpr u32 kTwiddled = 0x20000000u;

    sSHAPE_TAG Tag;
    Zeph::Endian::BigU16 Width;
    Zeph::Endian::BigU16 Height;
    Zeph::Endian::BigU16 CentreX;
    Zeph::Endian::BigU16 CentreY;
    Zeph::Endian::BigU32 flags_etc;

    bool Twiddled() const { return (flags_etc & kTwiddled) != 0; }
    void SetTwiddled() { flags_etc = flags_etc | kTwiddled; }
    u32 MipMaps() const { return (flags_etc >> 12) & 0xF; }
    u32 ShapeX() const { return (flags_etc >> 16) & 0xFFF; }
    u32 ShapeY() const { return flags_etc & 0xFFF; }
    // Bytes of mip level `level`: bits per pixel x (Width >> level) x (Height >> level) / 8.
    u32 GetTextureSize(u32 level) const;
};
static_assert(sizeof(sSHAPE_DESCRIPTOR) == 16 && offsetof(sSHAPE_DESCRIPTOR, flags_etc) == 12);

struct sSHAPE_CLUT_DESCRIPTOR {
    sSHAPE_TAG Tag;
    Zeph::Endian::BigU16 Width;
    Zeph::Endian::BigU16 Height;
    Zeph::Endian::BigU16 CentreX;
    Zeph::Endian::BigU16 CentreY;
    Zeph::Endian::BigU16 ShapeX;
    Zeph::Endian::BigU16 ShapeY;
};
static_assert(sizeof(sSHAPE_CLUT_DESCRIPTOR) == 16);

struct cSHAPE_IMAGE {
    static constexpr u32 kMaxLevels = 16;

    sSHAPE_DESCRIPTOR* ShapeInfo = nullptr;
    sSHAPE_CLUT_DESCRIPTOR ClutInfo{};
    u8* pTexture[kMaxLevels] = {};
    u8* pClut = nullptr;
    u32 LevelSize[kMaxLevels] = {};  // bytes of each level, all inside the file
};

class cSHAPE_FILE {
public:
    static constexpr u32 kMaxShapes = 160;
    // Elements one chain may hold; a chain that runs on past it, or comes back to an element, is refused.
    static constexpr u32 kMaxChain = 64;

    // 1 when the file holds at least one image element and everything it points at lies inside its
    // `size` bytes; 0 (with a diagnostic) otherwise.
    s32 Load(u8* data, u32 size);

    u32 ShapeCount = 0;
    cSHAPE_IMAGE pImages[kMaxShapes];
    u8* pBuffer = nullptr;
    bool mLittleEndian = false;
};
