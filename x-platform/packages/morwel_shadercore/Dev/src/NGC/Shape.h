#pragma once
// Texture shapes as far as readers of files that embed one (fonts) use them. An element starts with
// its tag, in the file's (big-endian) byte order: the type in byte 0, and a signed 24-bit byte offset
// to the next element (an image's palette) in bytes 1 to 3, 0 for none. An image element has a
// 16-byte descriptor (tag, width, height, centre, flags word at 12) before its pixel data.
#include <cstddef>

#include "Common/Endian.h"
#include "platform/types.h"

struct sSHAPE_TAG {
    Zeph::Endian::Big<u8> Type;
    u8 Link[3];

    // The signed 24-bit link.
    s32 GetLink() const {
        const u32 raw = Zeph::Endian::big_get(Link, 3);
        return static_cast<s32>(raw << 8) >> 8;
    }
    // The shader core's pixel format of the element's type (0 for types without one).
    u32 GetPSM() const;
    // Bits per pixel of an image type; 0 for other types.
    u32 GetBitsPerPixel() const;
};
static_assert(sizeof(sSHAPE_TAG) == 4);

struct sSHAPE_DESCRIPTOR {
    static constexpr u32 kPrepared = 0x20000000u;  // flags word: texture data already prepared by a registration

    sSHAPE_TAG Tag;
    Zeph::Endian::BigU16 Width;
    Zeph::Endian::BigU16 Height;
    Zeph::Endian::BigU16 CentreX;
    Zeph::Endian::BigU16 CentreY;
    Zeph::Endian::BigU32 flags_etc;

    // Bytes of mip level `level`: bits per pixel x (Width >> level) x (Height >> level) / 8.
    u32 GetTextureSize(u32 level) const;
};
static_assert(sizeof(sSHAPE_DESCRIPTOR) == 16 && offsetof(sSHAPE_DESCRIPTOR, flags_etc) == 12);
