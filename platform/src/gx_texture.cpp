/*
 * Decodes tiled, big-endian texture images into 32-bit texels with red in the top byte and alpha
 * in the lowest, and samples them with wrapping, filtering and levels of detail. A texture object
 * gives the address of its image; each level is found behind the larger ones, untiled and, for
 * indexed formats, looked up in a palette. The sampler's Load keeps the decoded levels and works
 * out masks and flags that the sampling calls then rely on, so it comes before them. Calls for
 * four or eight texels try vector lanes first and fall back to the scalar path when the wrap, size
 * or coordinates do not suit.
 */
#include "platform/gx_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gx_lanes.h"
#include "gx_lanes8.h"
#include "platform/gx_stream.h"

namespace Platform {

namespace {

// The unit an image is stored in: even a 1 x 1 texture occupies one whole block.
struct Block {
    u32 width, height, bytes;  // texels, and bytes of one block
};

// An unknown format returns false and leaves `block` unset, so callers must stop there. The sizes
// agree with the texel bits: 8 x 8 texels of 4 bits are 32 bytes, 4 x 4 of 32 bits are 64.
bool BlockOf(u32 format, Block& block) {
    switch (format) {
        case GX_TF_I4: case GX_TF_C4: case GX_TF_CMPR: block = {8, 8, 32}; return true;
        case GX_TF_I8: case GX_TF_IA4: case GX_TF_C8: case GX_TF_Z8: block = {8, 4, 32}; return true;
        case GX_TF_IA8: case GX_TF_RGB565: case GX_TF_RGB5A3: case GX_TF_C14X2: case GX_TF_Z16: block = {4, 4, 32}; return true;
        case GX_TF_RGBA8: case GX_TF_Z24X8: block = {4, 4, 64}; return true;
        default: return false;
    }
}

// Image and palette words lie high byte first: the bytes 12 34 read as 0x1234 on any host.
u16 Be16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }

// A channel of `bits` bits widened to 8 by repeating its top bits.
u32 Widen(u32 v, u32 bits) {
    // Takes 1 to 8 bits. For v = 101 in 3 bits: 10100000, then 101 again below it, then its top
    // two bits, giving 10110110 (0xB6). Zero stays 0 and all ones become 0xFF, which a plain shift
    // would miss.
    u32 out = v << (8 - bits);
    for (u32 shift = 8 - bits; shift > 0;) {
        const u32 take = std::min(shift, bits);
        shift -= take;
        out |= (v >> (bits - take)) << shift;
    }
    return out;
}

u32 Rgba(u32 r, u32 g, u32 b, u32 a) { return (r << 24) | (g << 16) | (b << 8) | a; }
u32 Grey(u32 i, u32 a) { return Rgba(i, i, i, a); }

// Without a palette the texel is 0, transparent black; an index past the end reads entry 0, so
// nothing outside the table is touched. A format other than the two named is read as IA8.
u32 PaletteTexel(const GxPalette& palette, u32 index) {
    if (palette.entries == nullptr || palette.count == 0) return 0;
    if (index >= palette.count) index = 0;
    const u16 v = Be16(palette.entries + index * 2);
    switch (palette.format) {
        case GX_TL_RGB565: return GxTexelRGB565(v);
        case GX_TL_RGB5A3: return GxTexelRGB5A3(v);
        default: return GxTexelIA8(v);
    }
}

// The four colours of a CMPR sub-block.
void CmprColours(const u8* block, u32 colours[4]) {
    // The order of the two raw 16-bit words is itself the mode switch, so they are compared as
    // stored and not as widened colours.
    const u16 c0 = Be16(block);
    const u16 c1 = Be16(block + 2);
    colours[0] = GxTexelRGB565(c0);
    colours[1] = GxTexelRGB565(c1);
    auto channel = [](u32 c, u32 shift) { return (c >> shift) & 0xFF; };
    u32 two = 0xFF, three = 0;
    for (u32 shift : {24u, 16u, 8u}) {
        const u32 a = channel(colours[0], shift);
        const u32 b = channel(colours[1], shift);
        // With c0 > c1 the other two colours lie at one and two thirds: channels 255 and 0 give
        // 170 and 85. Otherwise the third is the midpoint, 127, and the fourth stays 0,
        // transparent black.
        if (c0 > c1) {
            two |= ((2 * a + b) / 3) << shift;
            three |= ((a + 2 * b) / 3) << shift;
        } else {
            two |= ((a + b) / 2) << shift;
        }
    }
    if (c0 > c1) three |= 0xFF;
    colours[2] = two;
    colours[3] = three;
}

// The texel at (x, y) of a tiled level whose blocks are `block` and rows hold `blocksPerRow` blocks.
u32 TexelAt(u32 format, const u8* tiled, const Block& block, u32 blocksPerRow, u32 x, u32 y, const GxPalette& palette) {
    // Blocks run left to right, then down. With 8 x 4 blocks of 32 bytes, four to a row, texel
    // (10, 5) is in block 1 * 4 + 1 = 5, at byte 160, and inside it at (2, 1).
    const u8* b = tiled + (u64{y / block.height} * blocksPerRow + x / block.width) * block.bytes;
    const u32 bx = x % block.width;
    const u32 by = y % block.height;
    switch (format) {
        case GX_TF_I4:
        case GX_TF_C4: {
            const u8 byte = b[by * 4 + bx / 2];
            // Two texels share a byte, the left one in the high half.
            const u32 v = (bx & 1) != 0 ? byte & 15u : byte >> 4u;
            return format == GX_TF_I4 ? Grey(Widen(v, 4), Widen(v, 4)) : PaletteTexel(palette, v);
        }
        case GX_TF_I8:
        case GX_TF_Z8: return Grey(b[by * 8 + bx], b[by * 8 + bx]);
        case GX_TF_C8: return PaletteTexel(palette, b[by * 8 + bx]);
        case GX_TF_IA4: {
            const u8 v = b[by * 8 + bx];
            // Intensity is in the low half of the byte, alpha in the high half.
            return Grey(Widen(v & 15u, 4), Widen(v >> 4u, 4));
        }
        case GX_TF_IA8:
        case GX_TF_Z16: return GxTexelIA8(Be16(b + by * 8 + bx * 2));
        case GX_TF_RGB565: return GxTexelRGB565(Be16(b + by * 8 + bx * 2));
        case GX_TF_RGB5A3: return GxTexelRGB5A3(Be16(b + by * 8 + bx * 2));
        // Only 14 bits are index; the top two are masked off before the lookup.
        case GX_TF_C14X2: return PaletteTexel(palette, Be16(b + by * 8 + bx * 2) & 0x3FFFu);
        case GX_TF_RGBA8:
        case GX_TF_Z24X8: {
            // The block is split in two: 32 bytes of (A, R) pairs, then 32 bytes of (G, B) pairs
            // at the same positions. A texel's green and blue are therefore 32 bytes after its
            // alpha and red.
            const u8* ar = b + by * 8 + bx * 2;
            return Rgba(ar[1], ar[32], ar[33], ar[0]);
        }
        case GX_TF_CMPR: {
            // An 8 x 8 block holds four sub-blocks of 4 x 4 texels and 8 bytes, two above two.
            const u8* sub = b + ((by / 4) * 2 + bx / 4) * 8;
            u32 colours[4];
            CmprColours(sub, colours);
            // After the two colours comes a byte for each row, two bits a texel with the leftmost
            // on top: column 1 shifts by 4.
            return colours[(sub[4 + by % 4] >> (6 - 2 * (bx % 4))) & 3];
        }
        default: return 0;
    }
}

// Halves once per level and stops at 1: a size of 20 is 5 at level 2 and 1 at level 5. Shifting a
// u32 by 32 or more is undefined, hence the test.
u32 LevelSize(u32 size, u32 level) { return std::max(1u, level < 32 ? size >> level : 0u); }

// Coordinate of a texel after the wrap mode; `size` is at least 1.
s32 WrapOutside(s32 i, u32 size, u32 mode) {
    const s32 n = static_cast<s32>(size);
    // Sizes are mostly powers of two, where the remainder is a mask (two's complement) and no division.
    const bool pow2 = (size & (size - 1)) == 0;
    switch (mode) {
        // C++ remainders keep the sign of i, so n is added and the remainder taken again: -1 with
        // n = 5 gives -1 + 5 = 4.
        case GX_REPEAT: return pow2 ? i & (n - 1) : ((i % n) + n) % n;
        case GX_MIRROR: {
            // A period is the image followed by its mirror image. With n = 4, 5 reads texel 7 - 5
            // = 2, and -1 becomes 7 and reads texel 0. Twice a power of two is one as well, so the
            // mask still serves.
            const s32 period = 2 * n;
            const s32 m = pow2 ? i & (period - 1) : ((i % period) + period) % period;
            return m < n ? m : period - 1 - m;
        }
        default: return std::clamp(i, 0, n - 1);
    }
}

// floor(x) for |x| < 2^31, which the clamped coordinates keep to, without the library call the base
// instruction set needs for it.
inline f32 Floor(f32 x) {
    // The cast truncates towards zero, which is too high for negative fractions: -1.25 gives -1,
    // and the comparison steps it down to -2.
    const f32 whole = static_cast<f32>(static_cast<s32>(x));
    return whole > x ? whole - 1.0f : whole;
}

inline s32 Wrap(s32 i, u32 size, u32 mode) {
    // Every mode leaves a texel inside alone; a power-of-two repeat and a clamp need no call outside.
    if (static_cast<u32>(i) < size) return i;
    if (mode == GX_REPEAT && (size & (size - 1)) == 0) return i & static_cast<s32>(size - 1);
    if (mode != GX_REPEAT && mode != GX_MIRROR) return i < 0 ? 0 : static_cast<s32>(size) - 1;
    return WrapOutside(i, size, mode);
}

u32 Lerp(u32 a, u32 b, u32 w) {  // w in 1/256
    // Two channels at a time, each in its own 16 bits: (ca (256 - w) + cb w + 128) >> 8 per channel.
    const u32 lo = ((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8;
    // The other two channels are shifted down first to get the same headroom, and go back up when
    // the halves are joined.
    const u32 hi = (((a >> 8) & 0x00FF00FFu) * (256 - w) + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u) >> 8;
    return (lo & 0x00FF00FFu) | ((hi & 0x00FF00FFu) << 8);
}

}  // namespace

// Alpha is the high byte and intensity the low one: 0x80FF becomes 0xFFFFFF80.
u32 GxTexelIA8(u16 v) { return Grey(v & 0xFFu, v >> 8u); }

u32 GxTexelRGB565(u16 v) { return Rgba(Widen(v >> 11u, 5), Widen((v >> 5u) & 63u, 6), Widen(v & 31u, 5), 0xFF); }

// The top bit chooses the layout: set, the rest is 5 bits a channel and opaque; clear, it is 3
// bits of alpha and 4 a channel. So 0x7FFF is still opaque white, while 0x0F00 is red with alpha
// 0.
u32 GxTexelRGB5A3(u16 v) {
    if ((v & 0x8000u) != 0) return Rgba(Widen((v >> 10u) & 31u, 5), Widen((v >> 5u) & 31u, 5), Widen(v & 31u, 5), 0xFF);
    return Rgba(Widen((v >> 8u) & 15u, 4), Widen((v >> 4u) & 15u, 4), Widen(v & 15u, 4), Widen((v >> 12u) & 7u, 3));
}

// Gives 0 for an unknown format, which callers test. For CMPR the 4 is an average, 32 bytes over
// 64 texels; no single texel has bits of its own.
u32 GxTextureBits(u32 format) {
    switch (format) {
        case GX_TF_I4: case GX_TF_C4: case GX_TF_CMPR: return 4;
        case GX_TF_I8: case GX_TF_IA4: case GX_TF_C8: case GX_TF_Z8: return 8;
        case GX_TF_IA8: case GX_TF_RGB565: case GX_TF_RGB5A3: case GX_TF_C14X2: case GX_TF_Z16: return 16;
        case GX_TF_RGBA8: case GX_TF_Z24X8: return 32;
        default: return 0;
    }
}

u64 GxTextureImageBytes(u32 format, u32 width, u32 height) {
    Block block;
    if (!BlockOf(format, block)) return 0;
    // Both sizes round up to whole blocks: a 9 x 8 image in I4 takes two blocks, 64 bytes. The
    // 64-bit arithmetic keeps large sizes from wrapping, and a size of 0 gives 0 bytes.
    return (u64{width} + block.width - 1) / block.width * ((u64{height} + block.height - 1) / block.height) * block.bytes;
}

u64 GxTextureLevelOffset(u32 format, u32 width, u32 height, u32 level) {
    u64 offset = 0;
    // Levels lie one after another, each padded to whole blocks. For RGB565 at 8 x 8, level 2
    // starts after 128 + 32 = 160 bytes.
    for (u32 i = 0; i < level; ++i) offset += GxTextureImageBytes(format, LevelSize(width, i), LevelSize(height, i));
    return offset;
}

// Reorders the stored bytes into plain rows without decoding colours, so 16-bit texels stay
// big-endian and indices stay indices. `rows` must hold the width in bits rounded up to bytes,
// times the height. CMPR is refused because its texels are not stored as rows of values.
bool GxUntileTexture(u32 format, const u8* tiled, u32 width, u32 height, u8* rows) {
    const u32 bits = GxTextureBits(format);
    if (bits == 0 || format == GX_TF_CMPR) {
        return false;
    }
    if (bits == 32) {
        const u32 blocksPerRow = (width + 3) / 4;
        for (u32 y = 0; y < height; ++y) {
            for (u32 x = 0; x < width; ++x) {
                // Joins the two halves of each block, so a texel comes out as the four bytes A, R,
                // G, B.
                const u8* ar = tiled + (u64{y / 4} * blocksPerRow + x / 4) * 64 + (y % 4) * 8 + (x % 4) * 2;
                u8* texel = rows + (u64{y} * width + x) * 4;
                texel[0] = ar[0];
                texel[1] = ar[1];
                texel[2] = ar[32];
                texel[3] = ar[33];
            }
        }
        return true;
    }
    // An odd width of 4-bit texels ends in half a byte, which still takes a whole one: 5 texels
    // are 3 bytes.
    const u32 pitch = static_cast<u32>((u64{width} * bits + 7) / 8);
    // From here the copy counts bytes, not texels, so 8 and 16 bits share one case: each 32-byte
    // block is 8 bytes by 4 rows, or 4 bytes by 8 rows for 4-bit texels.
    const u32 blockBytesWide = bits == 4 ? 4 : 8;
    const u32 blockRows = bits == 4 ? 8 : 4;
    const u32 blocksPerRow = (pitch + blockBytesWide - 1) / blockBytesWide;
    for (u32 y = 0; y < height; ++y) {
        for (u32 b = 0; b < pitch; ++b) {
            rows[u64{y} * pitch + b] =
                tiled[(u64{y / blockRows} * blocksPerRow + b / blockBytesWide) * 32 + (y % blockRows) * blockBytesWide + b % blockBytesWide];
        }
    }
    return true;
}

GxPalette GxPaletteOf(const GXTlutObj& table) {
    GxPalette palette;
    palette.format = table.format;
    // 0x4000 entries are as many as a 14-bit index can reach.
    const u32 count = std::min<u32>(table.entries, 0x4000);
    if (count != 0) {
        palette.entries = GxPhysToHost(table.tablePhys, count * 2);
        // An address that cannot be resolved leaves a count of 0, and lookups then give
        // transparent black instead of following a null pointer.
        palette.count = palette.entries != nullptr ? count : 0;
    }
    return palette;
}

// `tiled` must cover GxTextureImageBytes and `texels` width * height entries; neither is checked
// here. The only failure is an unknown format.
bool GxDecodeTexels(u32 format, const u8* tiled, u32 width, u32 height, const GxPalette& palette, u32* texels) {
    Block block;
    if (!BlockOf(format, block)) return false;
    const u32 blocksPerRow = (width + block.width - 1) / block.width;
    if (format == GX_TF_RGBA8) {
        // Copy targets are mostly this format and decoded again after every copy.
        for (u32 y = 0; y < height; ++y) {
            const u8* row = tiled + u64{y / 4} * blocksPerRow * 64 + (y % 4) * 8;
            u32* out = texels + u64{y} * width;
            u32 x = 0;
#if defined(__SSE2__)
            // A block's row at once: its four (A, R) pairs beside its four (G, B) pairs give each texel's
            // bytes as A, R, G, B; R and B then trade places.
            const __m128i keep = _mm_set1_epi32(0x00FF00FF), low = _mm_set1_epi32(0x0000FF00), high = _mm_set1_epi32(static_cast<s32>(0xFF000000u));
            // Whole groups of four only, so no store passes the row's end: a width of 10 does
            // texels 0 to 7 here and leaves 8 and 9 to the scalar loop.
            for (; x + 4 <= width; x += 4) {
                const u8* block = row + (x / 4) * 64;
                const __m128i argb = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(block)),
                                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + 32)));
                // Read as a little-endian word a texel is B, G, R, A from the top. G and A are
                // already in place; moving B down 16 bits and R up 16 gives R, G, B, A, the same
                // order Rgba builds.
                const __m128i rgba = _mm_or_si128(_mm_and_si128(argb, keep),
                                                  _mm_or_si128(_mm_and_si128(_mm_srli_epi32(argb, 16), low), _mm_and_si128(_mm_slli_epi32(argb, 16), high)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), rgba);
            }
#endif
            for (; x < width; ++x) {
                const u8* ar = row + (x / 4) * 64 + (x % 4) * 2;
                out[x] = Rgba(ar[1], ar[32], ar[33], ar[0]);
            }
        }
        return true;
    }
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) texels[u64{y} * width + x] = TexelAt(format, tiled, block, blocksPerRow, x, y, palette);
    }
    return true;
}

bool GxReadTextureRows(const GXTexObj& texture, std::vector<u8>& rows) {
    const u32 bits = GxTextureBits(texture.format);
    const u64 bytes = GxTextureImageBytes(texture.format, texture.width, texture.height);
    // An unknown format or an empty image has 0 bytes, and a size beyond 32 bits would be cut by
    // the cast; both end as a null image.
    const u8* image = bytes != 0 && bytes <= 0xFFFFFFFFu ? GxPhysToHost(texture.imagePhys, static_cast<u32>(bytes)) : nullptr;
    if (image == nullptr || texture.format == GX_TF_CMPR) {
        return false;
    }
    // The same rounding to whole bytes that GxUntileTexture uses for its row length; the two must
    // agree or the copy would run past the vector.
    rows.assign(static_cast<size_t>((u64{texture.width} * bits + 7) / 8 * texture.height), 0);
    return GxUntileTexture(texture.format, image, texture.width, texture.height, rows.data());
}

namespace {

template <typename Texels>
bool ReadTexture(const GXTexObj& texture, Texels& texels, u32 level, const GXTlutObj* tables, const GxTexelDecoder* decoder = nullptr) {
    const u32 width = LevelSize(texture.width, level);
    const u32 height = LevelSize(texture.height, level);
    const u64 offset = GxTextureLevelOffset(texture.format, texture.width, texture.height, level);
    const u64 bytes = GxTextureImageBytes(texture.format, width, height);
    const u64 start = u64{texture.imagePhys} + offset;
    // The sizes of the object are tested themselves because LevelSize turns 0 into 1. The end is
    // summed in 64 bits, so an image near the top of the address range is refused and does not
    // wrap round.
    if (bytes == 0 || texture.width == 0 || texture.height == 0 || start + bytes > 0xFFFFFFFFu) return false;
    const u8* image = GxPhysToHost(static_cast<u32>(start), static_cast<u32>(bytes));
    if (image == nullptr) return false;
    GxPalette palette;
    if (texture.format == GX_TF_C4 || texture.format == GX_TF_C8 || texture.format == GX_TF_C14X2) {
        // The caller's tables take precedence; without them the tables of the current GPU state
        // are read, so the result then depends on when this is called.
        const GXTlutObj* slots = tables != nullptr ? tables : GxGpuState().tlut;
        if (texture.tlutName < 20) palette = GxPaletteOf(slots[texture.tlutName]);
    }
    texels.resize(u64{width} * height);
    // A supplied decoder replaces the built-in one entirely: its false is passed on, with no
    // second attempt.
    if (decoder != nullptr && decoder->decode != nullptr) return decoder->decode(decoder->context, texture.format, image, width, height, palette, texels.data());
    return GxDecodeTexels(texture.format, image, width, height, palette, texels.data());
}

}  // namespace

bool GxReadTexture(const GXTexObj& texture, std::vector<u32>& texels, u32 level, const GXTlutObj* tables) {
    return ReadTexture(texture, texels, level, tables);
}

bool GxReadTexture(const GXTexObj& texture, GxTexels& texels, u32 level, const GXTlutObj* tables) {
    return ReadTexture(texture, texels, level, tables);
}

// Reads the levels, then derives what the sampling calls use to take shortcuts. False means not
// even level 0 could be read. Level-of-detail values that are not finite are taken as 0, so later
// comparisons stay meaningful.
bool GxSampler::Load(const GXTexObj& texture, const GXTlutObj* tables, const GxTexelDecoder* decoder) {
    mObject = texture;
    mLodBias = std::isfinite(texture.lodBias) ? texture.lodBias : 0.0f;
    mMinLod = std::isfinite(texture.minLod) ? texture.minLod : 0.0f;
    mMaxLod = std::isfinite(texture.maxLod) ? texture.maxLod : 0.0f;
    u32 count = 1;
    if (texture.mipmap != 0) {
        const f32 maxLod = std::isfinite(texture.maxLod) ? std::clamp(texture.maxLod, 0.0f, 15.0f) : 0.0f;
        const u32 top = static_cast<u32>(maxLod);
        // Stops at 1 x 1 or at the whole part of the largest level of detail, whichever comes
        // first: 16 x 4 with a limit of 2.5 gives three levels, 0 to 2.
        for (u32 w = texture.width, h = texture.height; (w > 1 || h > 1) && count <= top; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) ++count;
    }
    // The levels' storage is kept from one load to the next: an image decoded again every frame (a copy
    // target) is not allocated and cleared again each time.
    u32 loaded = 0;
    for (u32 level = 0; level < count; ++level) {
        if (mLevels.size() <= level) mLevels.emplace_back();
        Level& l = mLevels[level];
        // The first unreadable level ends the chain; those before it stay in use.
        if (!ReadTexture(texture, l.texels, level, tables, decoder)) break;
        l.width = LevelSize(texture.width, level);
        l.height = LevelSize(texture.height, level);
        // -1 says that no mask applies and the index has to go through Wrap.
        l.maskS = texture.wrapS == GX_REPEAT && (l.width & (l.width - 1)) == 0 ? static_cast<s32>(l.width - 1) : -1;
        l.maskT = texture.wrapT == GX_REPEAT && (l.height & (l.height - 1)) == 0 ? static_cast<s32>(l.height - 1) : -1;
        ++loaded;
    }
    // Drops the slot of a level that failed and those left from an earlier image with more levels.
    mLevels.resize(loaded);
    for (u32 level = 0; level < loaded; ++level) {
        Level& l = mLevels[level];
        // Slot 0 describes the level for nearest reads and slot 1 for linear ones; lanes are used
        // only if both could be filled.
        l.lanes = LevelPlain(level, false, l.plain[0]) && LevelPlain(level, true, l.plain[1]);
    }
    // With both filters linear or both nearest (each mip mode alike on one level) the level of detail
    // changes nothing.
    const auto linear = [](u32 filter) { return filter == GX_LINEAR || filter == GX_LIN_MIP_NEAR || filter == GX_LIN_MIP_LIN; };
    // 1 for linear, 0 for nearest, and -1 where the two filters differ and the level of detail has
    // to decide.
    mOneFilter = linear(texture.minFilter) == (texture.magFilter == GX_LINEAR) ? (texture.magFilter == GX_LINEAR ? 1 : 0) : -1;
    const bool pow2 = loaded == 1 && (texture.width & (texture.width - 1)) == 0 && (texture.height & (texture.height - 1)) == 0;
    // 0 doubles as the mark that the single-level power-of-two shortcut is unavailable.
    mPow2Width = pow2 ? static_cast<f32>(texture.width) : 0.0f;
    mPow2Height = pow2 ? static_cast<f32>(texture.height) : 0.0f;
    return loaded != 0;
}

// A level past the last reads the last one. There must be at least one, or the subtraction would
// wrap.
u32 GxSampler::Texel(u32 level, s32 x, s32 y) const {
    const Level& l = mLevels[std::min<size_t>(level, mLevels.size() - 1)];
    const s32 wx = Wrap(x, l.width, mObject.wrapS);
    const s32 wy = Wrap(y, l.height, mObject.wrapT);
    return l.texels[static_cast<size_t>(wy) * l.width + static_cast<size_t>(wx)];
}

// Lends `count` neighbouring texels of level 0 for direct reading. Null means the run leaves the
// image on some side and has to be sampled with wrapping. The pointer refers to the sampler's own
// storage, which the next Load can replace.
const u32* GxSampler::RowInside(s32 x, s32 y, u32 count) const {
    if (mLevels.empty()) return nullptr;
    const Level& l = mLevels[0];
    if (x < 0 || y < 0 || static_cast<u32>(y) >= l.height || u64{static_cast<u32>(x)} + count > l.width) return nullptr;
    return l.texels.data() + static_cast<size_t>(y) * l.width + static_cast<size_t>(x);
}

u32 GxSampler::Filtered(u32 level, f32 s, f32 t, bool linear) const {
    const Level& l = mLevels[level];
    return FilteredAt(level, s * static_cast<f32>(l.width), t * static_cast<f32>(l.height), linear);
}

u32 GxSampler::FilteredAt(u32 level, f32 u, f32 v, bool linear) const {
    const Level& l = mLevels[level];
    if (!linear) return Texel(level, static_cast<s32>(Floor(u)), static_cast<s32>(Floor(v)));
    // Texel centres lie at halves, so half a texel comes off before splitting. u = 3.0 gives 2.5:
    // texels 2 and 3 at weight 128 each. u = 2.5 gives exactly 2, and texel 2 alone counts.
    const f32 uc = u - 0.5f;
    const f32 vc = v - 0.5f;
    const f32 x0 = Floor(uc);
    const f32 y0 = Floor(vc);
    // The weights are in [0, 1), so adding a half and truncating rounds them.
    const u32 wu = static_cast<u32>((uc - x0) * 256.0f + 0.5f);
    const u32 wv = static_cast<u32>((vc - y0) * 256.0f + 0.5f);
    const s32 x = static_cast<s32>(x0);
    const s32 y = static_cast<s32>(y0);
    // Each of the two columns and rows wrapped once.
    const auto wrapS = [&](s32 i) { return static_cast<size_t>(l.maskS >= 0 ? i & l.maskS : Wrap(i, l.width, mObject.wrapS)); };
    const auto wrapT = [&](s32 i) { return static_cast<size_t>(l.maskT >= 0 ? i & l.maskT : Wrap(i, l.height, mObject.wrapT)); };
    // The neighbour is wrapped on its own, so at the right edge of a repeated image it is column
    // 0, and with a clamp the last column again.
    const size_t xa = wrapS(x), xb = wrapS(x + 1);
    const size_t ya = wrapT(y) * l.width, yb = wrapT(y + 1) * l.width;
    const u32* texels = l.texels.data();
#if defined(__SSE2__)
    // The three lerps of the scalar form below, each channel in a 16-bit lane: top and bottom rows side by
    // side, then the two rows. A lane holds at most 255 x 256 + 128, so nothing carries.
    const __m128i zero = _mm_setzero_si128();
    // The low four lanes hold the top row's texel and the high four the bottom row's, so one
    // multiplication serves both rows.
    const __m128i left = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<s32>(texels[yb + xa]), static_cast<s32>(texels[ya + xa])), zero);
    const __m128i right = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<s32>(texels[yb + xb]), static_cast<s32>(texels[ya + xb])), zero);
    const __m128i half = _mm_set1_epi16(128);
    const __m128i rows = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(left, _mm_set1_epi16(static_cast<s16>(256 - wu))),
                                                                    _mm_mullo_epi16(right, _mm_set1_epi16(static_cast<s16>(wu)))),
                                                      half),
                                        8);
    // Moving the high half down sets the bottom row under the top one. Only the lowest four lanes
    // carry the result, and the last line takes just those.
    const __m128i out = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(rows, _mm_set1_epi16(static_cast<s16>(256 - wv))),
                                                                   _mm_mullo_epi16(_mm_unpackhi_epi64(rows, rows), _mm_set1_epi16(static_cast<s16>(wv)))),
                                                     half),
                                       8);
    return static_cast<u32>(_mm_cvtsi128_si32(_mm_packus_epi16(out, out)));
#else
    const u32 top = Lerp(texels[ya + xa], texels[ya + xb], wu);
    const u32 bottom = Lerp(texels[yb + xa], texels[yb + xb], wu);
    return Lerp(top, bottom, wv);
#endif
}

u32 GxSampler::SampleOneLevel(f32 s, f32 t) const {
    // Several levels, none at all, or two different filters go through the full path at level of
    // detail 0.
    if (mLevels.size() != 1 || mOneFilter < 0) return Sample(s, t, 0.0f);
    if (!std::isfinite(s) || !std::isfinite(t)) s = t = 0.0f;
    return Filtered(0, std::clamp(s, -32768.0f, 32768.0f), std::clamp(t, -32768.0f, 32768.0f), mOneFilter != 0);
}

u32 GxSampler::SampleOneLevelAt(f32 u, f32 v) const {
    // Inside the clamp of the coordinates (which also excludes what is not a number).
    if (mPow2Width != 0 && mOneFilter >= 0 && std::fabs(u) <= 32768.0f * mPow2Width && std::fabs(v) <= 32768.0f * mPow2Height) {
        return FilteredAt(0, u, v, mOneFilter != 0);
    }
    return SampleOneLevel(u / static_cast<f32>(mObject.width), v / static_cast<f32>(mObject.height));
}

// Describes the single level for reads by texel coordinate, as SampleOneLevelAt takes them. False
// sends the caller to the scalar path, as for mirrored axes or filters that differ.
bool GxSampler::Plain(PlainLevel& out) const {
    if (mOneFilter < 0 || mObject.wrapS == GX_MIRROR || mObject.wrapT == GX_MIRROR) return false;
    if (mPow2Width == 0) {
        // A repeat of such a size wraps by a remainder: only clamped axes.
        if (mLevels.size() != 1 || mObject.wrapS == GX_REPEAT || mObject.wrapT == GX_REPEAT) return false;
        const Level& l = mLevels[0];
        out.texels = l.texels.data();
        out.width = l.width;
        out.height = l.height;
        out.rowShift = 0;
        // Both axes clamp in this branch, so there is no mask to apply.
        out.maskS = out.maskT = -1;
        // Any finite coordinate: the clamp comes after the division.
        out.limitU = out.limitV = std::numeric_limits<f32>::max();
        out.linear = mOneFilter != 0;
        out.divide = true;
        out.multiply = true;
        out.objectWidth = static_cast<f32>(mObject.width);
        out.objectHeight = static_cast<f32>(mObject.height);
        return true;
    }
    const Level& l = mLevels[0];
    out.divide = false;
    out.multiply = false;
    out.texels = l.texels.data();
    out.width = l.width;
    out.height = l.height;
    // Counting trailing zeros gives the logarithm only because the width is a power of two here:
    // 64 gives 6, and y << 6 is y * 64.
    out.rowShift = static_cast<u32>(__builtin_ctz(l.width));
    out.maskS = l.maskS;
    out.maskT = l.maskT;
    // Inside the clamp of the coordinates, as SampleOneLevelAt has it.
    out.limitU = 32768.0f * mPow2Width;
    out.limitV = 32768.0f * mPow2Height;
    out.linear = mOneFilter != 0;
    return true;
}

void GxSampler::SampleOneLevelAt4(const f32* u, const f32* v, u32* out) const {
#if defined(__SSE2__)
    PlainLevel plain;
    __m128i texels;
    // The lanes can decline the four coordinates; then all four are done one by one below.
    if (Plain(plain) && Lanes::Sample(plain, _mm_loadu_ps(u), _mm_loadu_ps(v), texels)) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), texels);
        return;
    }
#endif
    for (u32 i = 0; i < 4; ++i) out[i] = SampleOneLevelAt(u[i], v[i]);
}

void GxSampler::Clamped(f32 s, f32 t, f32& cs, f32& ct) {
    // One bad coordinate resets both, so the pair reads the corner (0, 0) and not a point on an
    // axis.
    if (!std::isfinite(s) || !std::isfinite(t)) s = t = 0.0f;
    // Keep coordinates in a range where the texel arithmetic stays exact.
    cs = std::clamp(s, -32768.0f, 32768.0f);
    ct = std::clamp(t, -32768.0f, 32768.0f);
}

void GxSampler::Choose(f32 s, f32 t, f32 lod, Pick& p) const {
    Clamped(s, t, p.s, p.t);
    ChooseLevel(lod, p);
}

// Sets the levels, the weight in 1/256 and the filter, and leaves the coordinates of the Pick
// alone, so one choice can be copied to several points. At least one level must be loaded.
void GxSampler::ChooseLevel(f32 lod, Pick& p) const {
    if (!std::isfinite(lod)) lod = 0.0f;
    p.lower = p.upper = p.weight = 0;
    lod += mLodBias;
    const f32 minLod = mMinLod;
    const f32 maxLod = mMaxLod;
    // Tested before the bounds are applied, so a smallest level of detail above 0 has no effect on
    // a magnified texture: it reads level 0 with the magnifying filter.
    if (lod <= 0.0f) {
        p.linear = mObject.magFilter == GX_LINEAR;
        return;
    }
    // A texture object may carry its bounds reversed; the upper one wins rather than std::clamp's undefined order.
    lod = std::min(std::max(lod, std::max(0.0f, minLod)), std::max(0.0f, maxLod));
    const u32 last = Levels() - 1;
    switch (mObject.minFilter) {
        case GX_NEAR_MIP_NEAR:
        case GX_LIN_MIP_NEAR:
            // Rounds to the nearest level: 1.4 reads level 1 and 1.5 level 2, or the last one if
            // there are fewer.
            p.lower = p.upper = std::min(last, static_cast<u32>(lod + 0.5f));
            p.linear = mObject.minFilter == GX_LIN_MIP_NEAR;
            return;
        case GX_NEAR_MIP_LIN:
        case GX_LIN_MIP_LIN:
            p.linear = mObject.minFilter == GX_LIN_MIP_LIN;
            p.lower = std::min(last, static_cast<u32>(lod));
            p.upper = std::min(last, p.lower + 1);
            // 1.25 mixes levels 1 and 2 at weight 64. A fraction just below 1 can round to 256,
            // which Lerp takes as the upper level whole. On the last level both are the same and
            // the second read is saved.
            p.weight = p.lower == p.upper ? 0 : static_cast<u32>(std::lround((lod - std::floor(lod)) * 256.0f));
            return;
        // Filters without mip levels stay on level 0, however small the texture is drawn.
        default: p.linear = mObject.minFilter == GX_LINEAR; return;
    }
}

// Both levels are read with the same s and t, since Filtered scales them to each level's own size.
u32 GxSampler::Picked(const Pick& p) const {
    const u32 lower = Filtered(p.lower, p.s, p.t, p.linear);
    // A weight of 0 gives the lower texel whole.
    return p.weight == 0 ? lower : Lerp(lower, Filtered(p.upper, p.s, p.t, p.linear), p.weight);
}

u32 GxSampler::Sample(f32 s, f32 t, f32 lod) const {
    if (mLevels.empty()) return 0;
    Pick p;
    Choose(s, t, lod, p);
    return Picked(p);
}

// Like Plain, but for any level and for coordinates already clamped and multiplied by that level's
// size, so no division is asked for. It reads mObject and the level's masks, which Load must have
// set before.
bool GxSampler::LevelPlain(u32 level, bool linear, PlainLevel& out) const {
    if (mObject.wrapS == GX_MIRROR || mObject.wrapT == GX_MIRROR) return false;
    const Level& l = mLevels[level];
    const bool pow2 = (l.width & (l.width - 1)) == 0 && (l.height & (l.height - 1)) == 0;
    // A repeat of such a size wraps by a remainder: only clamped axes.
    if (!pow2 && (mObject.wrapS == GX_REPEAT || mObject.wrapT == GX_REPEAT)) return false;
    out.texels = l.texels.data();
    out.width = l.width;
    out.height = l.height;
    // Rows of a width that is no power of two cannot be reached by a shift, so these two settings
    // exclude each other.
    out.multiply = !pow2;
    out.rowShift = pow2 ? static_cast<u32>(__builtin_ctz(l.width)) : 0;
    out.maskS = l.maskS;
    out.maskT = l.maskT;
    // Every clamped coordinate times the level's size lies inside.
    out.limitU = 32768.0f * static_cast<f32>(l.width);
    out.limitV = 32768.0f * static_cast<f32>(l.height);
    out.linear = linear;
    out.divide = false;
    return true;
}

// Each point has its own level of detail, so the four can fall on different levels; the lanes
// serve only where they agree.
void GxSampler::Sample4(const f32* s, const f32* t, const f32* lod, u32* out) const {
    if (mLevels.empty()) {
        for (u32 i = 0; i < 4; ++i) out[i] = 0;
        return;
    }
    Pick p[4];
    for (u32 i = 0; i < 4; ++i) Choose(s[i], t[i], lod[i], p[i]);
#if defined(__SSE2__)
    // Where the four read the same levels with the same filter, each level is read in lanes, as Filtered
    // reads it lane by lane, and the levels weighed as Lerp weighs them.
    bool same = true;
    u32 weighed = 0;
    for (u32 i = 0; i < 4; ++i) {
        same = same && p[i].lower == p[0].lower && p[i].upper == p[0].upper && p[i].linear == p[0].linear;
        // Stays 0 only if all four weights are 0, and then the second level need not be read. With
        // levels of detail 1.0 and 1.25 both levels are read, and the point of weight 0 keeps its
        // lower texel in the mix.
        weighed |= p[i].weight;
    }
    const Level& first = mLevels[p[0].lower];
    const Level& second = mLevels[p[0].upper];
    if (same && first.lanes && (weighed == 0 || second.lanes)) {
        const bool linear = p[0].linear;
        __m128i texels[2];
        bool inside = true;
        for (u32 k = 0; k < (weighed == 0 ? 1u : 2u); ++k) {
            const Level& level = k == 0 ? first : second;
            // The texels from the level itself: a copy of the sampler keeps its levels' settings, not where
            // its texels lie.
            PlainLevel l = level.plain[linear ? 1 : 0];
            l.texels = level.texels.data();
            alignas(16) f32 u[4], v[4];
            for (u32 i = 0; i < 4; ++i) {
                u[i] = p[i].s * static_cast<f32>(l.width);
                v[i] = p[i].t * static_cast<f32>(l.height);
            }
            // Once one level is declined the other is not tried, and the scalar loop starts afresh
            // from the picks.
            inside = inside && Lanes::Sample(l, _mm_load_ps(u), _mm_load_ps(v), texels[k]);
        }
        if (inside) {
            if (weighed != 0) {
                __m128i wLow, wHigh;
                // Each weight is repeated over the four channels of its texel: points 0 and 1 in
                // the low half, 2 and 3 in the high one.
                Lanes::SpreadWeights(_mm_setr_epi32(static_cast<s32>(p[0].weight), static_cast<s32>(p[1].weight), static_cast<s32>(p[2].weight),
                                                    static_cast<s32>(p[3].weight)),
                                     wLow, wHigh);
                const __m128i zero = _mm_setzero_si128();
                // Bytes are widened to 16 bits for the products and packed again after. Both
                // halves are computed from the old texels[0] before it is overwritten.
                texels[0] = _mm_packus_epi16(Lanes::Lerp(_mm_unpacklo_epi8(texels[0], zero), _mm_unpacklo_epi8(texels[1], zero), wLow),
                                             Lanes::Lerp(_mm_unpackhi_epi8(texels[0], zero), _mm_unpackhi_epi8(texels[1], zero), wHigh));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), texels[0]);
            return;
        }
    }
#endif
    for (u32 i = 0; i < 4; ++i) out[i] = Picked(p[i]);
}

// All four points share one level of detail, so the choice is made once and copied, and no
// comparison between points is needed as in Sample4.
void GxSampler::SampleAtLod4(const f32* s, const f32* t, f32 lod, u32* out) const {
    if (mLevels.empty()) {
        for (u32 i = 0; i < 4; ++i) out[i] = 0;
        return;
    }
    Pick level;
    ChooseLevel(lod, level);
    Pick p[4];
    for (u32 i = 0; i < 4; ++i) {
        p[i] = level;
        Clamped(s[i], t[i], p[i].s, p[i].t);
    }
#if defined(__SSE2__)
    const Level& first = mLevels[level.lower];
    const Level& second = mLevels[level.upper];
    // The second level matters only when it has a weight; otherwise its suitability is not asked.
    if (first.lanes && (level.weight == 0 || second.lanes)) {
        __m128i texels[2];
        bool inside = true;
        for (u32 k = 0; k < (level.weight == 0 ? 1u : 2u) && inside; ++k) {
            const Level& at = k == 0 ? first : second;
            PlainLevel l = at.plain[level.linear ? 1 : 0];
            l.texels = at.texels.data();
            alignas(16) f32 u[4], v[4];
            for (u32 i = 0; i < 4; ++i) {
                u[i] = p[i].s * static_cast<f32>(l.width);
                v[i] = p[i].t * static_cast<f32>(l.height);
            }
            inside = Lanes::Sample(l, _mm_load_ps(u), _mm_load_ps(v), texels[k]);
        }
        if (inside) {
            if (level.weight != 0) {
                // One weight for every channel; even 256 fits the 16-bit lane.
                const __m128i w = _mm_set1_epi16(static_cast<s16>(level.weight)), zero = _mm_setzero_si128();
                texels[0] = _mm_packus_epi16(Lanes::Lerp(_mm_unpacklo_epi8(texels[0], zero), _mm_unpacklo_epi8(texels[1], zero), w),
                                             Lanes::Lerp(_mm_unpackhi_epi8(texels[0], zero), _mm_unpackhi_epi8(texels[1], zero), w));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), texels[0]);
            return;
        }
    }
#endif
    for (u32 i = 0; i < 4; ++i) out[i] = Picked(p[i]);
}

#if defined(__x86_64__)
// The eight-wide form of SampleAtLod4. It uses 256-bit integer instructions, so the processor must
// have AVX2.
void GxSampler::SampleAtLod8(const f32* s, const f32* t, f32 lod, u32* out) const {
    if (mLevels.empty()) {
        for (u32 i = 0; i < 8; ++i) out[i] = 0;
        return;
    }
    Pick level;
    ChooseLevel(lod, level);
    // Clamped in lanes: a lane whose s or t is not finite reads (0, 0); the others are clamped, the
    // maximum and minimum keeping the coordinate itself where it lies inside (as std::clamp does).
    alignas(32) f32 cs[8], ct[8];
    {
        const __m256 sv = _mm256_loadu_ps(s), tv = _mm256_loadu_ps(t);
        // Clearing the sign bit gives the magnitude. Infinity exceeds the largest finite value and
        // an ordered comparison with NaN is false, so both leave an all-zero mask.
        const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)), largest = _mm256_set1_ps(std::numeric_limits<f32>::max());
        // The two tests are joined, so a bad s also clears t, as Clamped does for a single point.
        const __m256 finite = _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(sv, magnitude), largest, _CMP_LE_OQ),
                                            _mm256_cmp_ps(_mm256_and_ps(tv, magnitude), largest, _CMP_LE_OQ));
        const __m256 lo = _mm256_set1_ps(-32768.0f), hi = _mm256_set1_ps(32768.0f);
        _mm256_store_ps(cs, _mm256_min_ps(_mm256_max_ps(_mm256_and_ps(sv, finite), lo), hi));
        _mm256_store_ps(ct, _mm256_min_ps(_mm256_max_ps(_mm256_and_ps(tv, finite), lo), hi));
    }
    const Level& first = mLevels[level.lower];
    const Level& second = mLevels[level.upper];
    if (first.lanes && (level.weight == 0 || second.lanes)) {
        __m256i texels[2];
        bool inside = true;
        for (u32 k = 0; k < (level.weight == 0 ? 1u : 2u) && inside; ++k) {
            const Level& at = k == 0 ? first : second;
            PlainLevel l = at.plain[level.linear ? 1 : 0];
            l.texels = at.texels.data();
            const __m256 u = _mm256_mul_ps(_mm256_load_ps(cs), _mm256_set1_ps(static_cast<f32>(l.width)));
            const __m256 v = _mm256_mul_ps(_mm256_load_ps(ct), _mm256_set1_ps(static_cast<f32>(l.height)));
            inside = Lanes8::Sample(l, u, v, texels[k]);
        }
        if (inside) {
            if (level.weight != 0) {
                const __m256i w = _mm256_set1_epi16(static_cast<s16>(level.weight)), zero = _mm256_setzero_si256();
                // Unpacking and packing both work within each 128-bit half, so the eight texels
                // come back in their original order.
                texels[0] = _mm256_packus_epi16(Lanes8::Lerp(_mm256_unpacklo_epi8(texels[0], zero), _mm256_unpacklo_epi8(texels[1], zero), w),
                                                Lanes8::Lerp(_mm256_unpackhi_epi8(texels[0], zero), _mm256_unpackhi_epi8(texels[1], zero), w));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), texels[0]);
            return;
        }
    }
    // The coordinates clamped above are used again, so only the texel reads are repeated point by
    // point.
    for (u32 i = 0; i < 8; ++i) {
        Pick p = level;
        p.s = cs[i];
        p.t = ct[i];
        out[i] = Picked(p);
    }
}
#endif

}  // namespace Platform
