/*
 * Reads a shape file in place and builds a table of its images, their mip levels and their
 * palettes. Load checks the header and the directory, then follows each directory entry's chain of
 * tagged elements; the tag's type gives the category that decides how an element is handled, and
 * the pixel depth that gives its size. Offsets are checked against the file size before the data
 * behind them is used, and the table points into the caller's buffer.
 */
#include "NGC/Shape.h"

#include <cstring>

#include "Common/PlatformTrace.h"

namespace {

using Zeph::Endian::big_get;
using Zeph::Endian::little_get;

constexpr u32 kHeaderSize = 16;
constexpr u32 kTocEntrySize = 8;

// Subtracts rather than adds, so a huge offset cannot wrap round. With size 100, 8 bytes at offset
// 96 fail because only 4 are left; zero bytes at offset 100 pass.
bool InRange(u64 offset, u64 bytes, u32 size) { return offset <= size && bytes <= size - offset; }

}  // namespace

// Load takes 1 as an image and 2 as a palette, steps over 3, 4 and 5 to the next link, and ends
// the chain at 0, an unknown type. Types with the top bit set are images whatever their other
// bits.
u32 sSHAPE_TAG::GetCategory() const {
    const u8 type = Type;
    if ((type & 0x80) != 0) {
        return 1;
    }
    switch (type) {
        case 0x01: case 0x02: case 0x03: case 0x04: case 0x05:
        case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0x16:
        case 0x18: case 0x19: case 0x1A: case 0x1E: case 0x45: case 0x46: case 0x47:
        case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x60: case 0x61: case 0x62:
        case 0x64: case 0x65: case 0x67: case 0x68: case 0x6D: case 0x78: case 0x7A: case 0x7B:
        case 0x7D: case 0x7E: case 0x7F:
            return 1;
        case 0x20: case 0x21: case 0x24: case 0x2A: case 0x30: case 0x31: case 0x32: case 0x33: case 0x3B:
            return 2;
        case 0x7C: return 3;
        case 0x69: case 0x6F: return 4;
        case 0x70: return 5;
        default: return 0;
    }
}

// 0 is both a real result (types 0x05 and 0x10) and the answer for an unlisted type, so it cannot
// be used to detect one. Load relies on 6 to recognise four-byte palette entries.
u32 sSHAPE_TAG::GetPSM() const {
    switch (static_cast<u8>(Type)) {
        case 0x01: return 0x14;
        case 0x02: return 0x13;
        case 0x03: return 2;
        case 0x04: return 1;
        case 0x05: return 0;
        case 0x10: return 0;
        case 0x11: return 1;
        case 0x12: return 2;
        case 0x13: return 3;
        case 0x14: return 4;
        case 0x15: return 5;
        case 0x16: return 6;
        case 0x18: return 8;
        case 0x19: return 9;
        case 0x1A: return 0xA;
        case 0x1E: return 0xE;
        case 0x30: return 3;
        case 0x31: return 4;
        case 0x32: return 5;
        case 0x33: return 6;
        default: return 0;
    }
}

// An unlisted type gives 0, even one that GetCategory calls an image, such as 0x58. Its levels
// then have a size of zero bytes.
u32 sSHAPE_TAG::GetBitsPerPixel() const {
    switch (static_cast<u8>(Type)) {
        case 0x01: case 0x10: case 0x18: case 0x1E: case 0x5C: case 0x79: case 0x7A:
            return 4;
        case 0x02: case 0x11: case 0x12: case 0x19: case 0x5D: case 0x64: case 0x7B:
            return 8;
        case 0x03: case 0x13: case 0x14: case 0x15: case 0x1A: case 0x65: case 0x67: case 0x6D: case 0x78:
        case 0x7E: case 0x7F:
            return 16;
        case 0x04:
            return 24;
        case 0x05: case 0x16: case 0x45: case 0x46: case 0x47: case 0x60: case 0x61: case 0x62: case 0x68:
        case 0x7D: case 0x80:
            return 32;
        default:
            return 0;
    }
}

// Bytes in one mip level, without padding. At 4 bits a pixel, level 1 of a 64 x 32 image is 4 * 32
// * 16 / 8 = 256 bytes. A side shifted down to 0 makes the size 0.
u32 sSHAPE_DESCRIPTOR::GetTextureSize(u32 level) const {
    if (level >= cSHAPE_IMAGE::kMaxLevels) {
        return 0;
    }
    const u64 bits = u64{Tag.GetBitsPerPixel()} * (u32{Width} >> level) * (u32{Height} >> level);
    return static_cast<u32>(bits / 8);
}

// Returns 1 when at least one image was found, otherwise 0. The data is not copied, so the buffer
// has to outlive the table. A failure inside the element loop leaves ShapeCount set and the table
// partly filled, so callers must go by the return value.
s32 cSHAPE_FILE::Load(u8* data, u32 size) {
    ShapeCount = 0;
    if (data == nullptr) {
        return 0;
    }
    pBuffer = data;
    if (size < kHeaderSize) {
        PlatformTrace("cSHAPE::Load : ERROR : file of %u bytes has no header\n", size);
        return 0;
    }
    static constexpr const char* kLittle[] = {"SHPS", "SHPX", "SHPN", "SHPs", "SHPI", "SHPM"};
    bool known = std::memcmp(data, "SHPG", 4) == 0;
    mLittleEndian = false;
    for (const char* magic : kLittle) {
        if (std::memcmp(data, magic, 4) == 0) {
            known = mLittleEndian = true;
        }
    }
    if (!known) {
        char text[5] = {};
        for (u32 i = 0; i < 4; ++i) {
            // Unprintable bytes become question marks, so that a file of another kind still gives
            // a readable trace.
            text[i] = data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '?';
        }
        PlatformTrace("cSHAPE::Load : ERROR : Unsupported shape file type %s\n", text);
        return 0;
    }
    auto word = [this, data](u32 offset) { return mLittleEndian ? little_get(data + offset, 4) : big_get(data + offset, 4); };
    const u32 count = word(8);
    // The entry reads in the loop below depend on this check. Three shapes, for example, need 16 +
    // 3 * 8 = 40 bytes.
    if (count == 0 || count > kMaxShapes || !InRange(kHeaderSize, u64{count} * kTocEntrySize, size)) {
        PlatformTrace("cSHAPE::Load : ERROR : %u shapes (1 to %u, directory inside the file)\n", count, kMaxShapes);
        return 0;
    }
    ShapeCount = count;
    for (cSHAPE_IMAGE& image : pImages) {
        image = cSHAPE_IMAGE{};
    }

    // Runs on across directory entries. A chain with two images takes two slots, so a slot number
    // matches its directory index only while each entry yields one image.
    s32 slot = -1;  // the most recent image element's slot
    for (u32 entry = 0; entry < count; ++entry) {
        u64 offset = word(kHeaderSize + entry * kTocEntrySize + 4);
        u64 visited[kMaxChain];
        for (u32 step = 0;; ++step) {
            if (!InRange(offset, sizeof(sSHAPE_TAG), size)) {
                PlatformTrace("cSHAPE::Load : ERROR : Tag is outside of ShapeData - texture is most likely corrupt\n");
                return 0;
            }
            for (u32 i = 0; i < step; ++i) {
                if (visited[i] == offset) {
                    PlatformTrace("cSHAPE::Load : ERROR : element chain comes back to offset %llu\n",
                                  static_cast<unsigned long long>(offset));
                    return 0;
                }
            }
            // Tested before the write to visited: a chain of exactly kMaxChain elements is
            // accepted, one more is refused.
            if (step == kMaxChain) {
                PlatformTrace("cSHAPE::Load : ERROR : element chain longer than %u elements\n", kMaxChain);
                return 0;
            }
            visited[step] = offset;
            const auto* tag = reinterpret_cast<const sSHAPE_TAG*>(data + offset);
            const u32 category = tag->GetCategory();
            if (category == 1) {
                // Chains can hold more images than the directory has entries, so the limit on the
                // count does not protect pImages.
                if (!InRange(offset, sizeof(sSHAPE_DESCRIPTOR), size) || slot + 1 >= static_cast<s32>(kMaxShapes)) {
                    PlatformTrace("cSHAPE::Load : ERROR : image descriptor outside of ShapeData or more than %u images\n", kMaxShapes);
                    return 0;
                }
                cSHAPE_IMAGE& image = pImages[++slot];
                image.ShapeInfo = reinterpret_cast<sSHAPE_DESCRIPTOR*>(data + offset);
                u64 level = offset + sizeof(sSHAPE_DESCRIPTOR);
                // The base level comes on top of MipMaps(), so a value of 3 gives four passes.
                for (u32 n = 0; n <= image.ShapeInfo->MipMaps(); ++n) {
                    const u32 bytes = image.ShapeInfo->GetTextureSize(n);
                    if (!InRange(level, bytes, size)) {
                        PlatformTrace("cSHAPE::Load : ERROR : mip level %u outside of ShapeData\n", n);
                        return 0;
                    }
                    image.pTexture[n] = data + level;
                    image.LevelSize[n] = bytes;
                    // The next level starts after padding to 16 bytes: 40 bytes advance by 48, 32
                    // by 32. The range check uses the unpadded size, so the last level's padding
                    // may be absent from the file.
                    level += (u64{bytes} + 15) / 16 * 16;
                }
            } else if (category == 2) {
                // A palette belongs to the image read last, even one from an earlier directory
                // entry. One that comes before any image goes into slot 0, where the first image
                // later joins it without clearing it.
                cSHAPE_IMAGE& image = pImages[slot < 0 ? 0 : slot];
                if (!InRange(offset, sizeof(sSHAPE_CLUT_DESCRIPTOR), size)) {
                    PlatformTrace("cSHAPE::Load : ERROR : palette descriptor outside of ShapeData\n");
                    return 0;
                }
                std::memcpy(&image.ClutInfo, data + offset, sizeof(sSHAPE_CLUT_DESCRIPTOR));
                // Of the palette types only 0x33 has four-byte entries: 256 x 1 of them take 1024
                // bytes, against 512 for the others.
                const u64 entryBytes = tag->GetPSM() == 6 ? 4 : 2;
                const u64 entries = u64{image.ClutInfo.Width} * image.ClutInfo.Height;
                if (!InRange(offset + sizeof(sSHAPE_CLUT_DESCRIPTOR), entries * entryBytes, size)) {
                    PlatformTrace("cSHAPE::Load : ERROR : palette entries outside of ShapeData\n");
                    return 0;
                }
                image.pClut = data + offset + sizeof(sSHAPE_CLUT_DESCRIPTOR);
            } else if (category == 0) {
                PlatformTrace("cSHAPE_FILE::Load - WARNING UNKNOWN SHAPE CATEGORY\n");
                // Ends this chain only; the remaining directory entries are still read.
                break;
            }
            const s32 link = tag->GetLink(mLittleEndian);
            if (link == 0) {
                break;
            }
            // The link is a signed distance from this tag, not from the file start: offset 0x200
            // with link -0x80 leads to 0x180. Backward links are allowed, which is why visited
            // offsets are kept.
            offset = static_cast<u64>(static_cast<s64>(offset) + link);
            if (static_cast<s64>(offset) < 0) {
                PlatformTrace("cSHAPE::Load : ERROR : Tag is outside of ShapeData - texture is most likely corrupt\n");
                return 0;
            }
        }
    }
    return slot >= 0 ? 1 : 0;
}
