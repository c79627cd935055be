#pragma once
// The GPU's view of texture images: the GX block layouts, read back into rows for the byte-exact
// tests, and decoded into RGBA texels and sampled as the texture unit would.
//
// Layouts. Blocks are 32 bytes: 8 x 8 texels of 4 bits (I4, C4, and CMPR's tiles), 8 x 4 of 8 bits
// (I8, IA4, C8, Z8), 4 x 4 of 16 bits (IA8, RGB565, RGB5A3, C14X2, Z16); RGBA8 and Z24X8 blocks are 4 x 4
// texels in 64 bytes, the first two bytes of each texel in the first 32 and its last two at the same
// place of the second. Rows come back packed (ceil(width x bits / 8) bytes each), RGBA8 texels as
// A, R, G, B. Multi-byte texels and palette entries are big-endian.
//
// Texels are 0xRRGGBBAA; narrow channels widen by repeating their top bits (5 bits 0x1F -> 0xFF, 4 bits
// 0x3 -> 0x33). Intensity formats give (I, I, I, I), intensity-alpha formats (I, I, I, A) with A in the
// first byte of IA8 and the top nibble of IA4. RGB5A3: top bit set, RGB555 opaque; clear, A3 RGB444.
// Depth formats reach the channels as the colour format of the same layout reads them: Z8 as I8, Z16 as
// IA8 (alpha the top byte of the depth, intensity the next), Z24X8 as RGBA8 (red the top byte of the
// 24-bit depth, green the middle, blue the low, alpha the unused byte).
// CMPR: 8 x 8 tiles of four 4 x 4 sub-blocks (top-left, top-right, bottom-left, bottom-right), each two
// big-endian RGB565 end colours, then one byte per row of 2-bit selectors from the top bits. When the
// first end colour is the larger the middle two colours lie at thirds (rounded down per channel),
// otherwise the third is the halfway colour and the fourth transparent black.
// Palettized formats (C4, C8, C14X2: the low 14 bits) look their index up in the palette table the
// texture object names; an index past the loaded entries reads entry 0, and a table outside console
// memory or with no entries reads transparent black.
#include <vector>

#include "platform/gx.h"
#include "platform/host_memory.h"
#include "platform/types.h"

namespace Platform {

// Bits per texel of a GX texture format with a block layout (CMPR counts 4); 0 for others.
u32 GxTextureBits(u32 format);
// Bytes of one tiled level of that format and size; 0 for formats without a block layout.
u64 GxTextureImageBytes(u32 format, u32 width, u32 height);
// Byte offset of mip level `level` of an image whose level 0 is width x height: each level halves the
// size (at least 1) and starts where the previous one's blocks end.
u64 GxTextureLevelOffset(u32 format, u32 width, u32 height, u32 level);
// Rows of the image from its tiled bytes; false for formats without a row layout (CMPR).
bool GxUntileTexture(u32 format, const u8* tiled, u32 width, u32 height, u8* rows);

// One palette table as the texture unit reads it: `count` big-endian 16-bit entries in `format`
// (GX_TL_IA8, GX_TL_RGB565, GX_TL_RGB5A3).
struct GxPalette {
    const u8* entries = nullptr;
    u32 count = 0;
    u32 format = GX_TL_IA8;
};
// The palette of a loaded table, read from console memory (no entries when it lies outside).
GxPalette GxPaletteOf(const GXTlutObj& table);

// One texel as 0xRRGGBBAA from a 16-bit palette entry or texel of the named layout.
u32 GxTexelIA8(u16 v);
u32 GxTexelRGB565(u16 v);
u32 GxTexelRGB5A3(u16 v);

// Decodes one tiled level into width x height texels (row by row); false for an unknown format.
bool GxDecodeTexels(u32 format, const u8* tiled, u32 width, u32 height, const GxPalette& palette, u32* texels);

// The first level of a texture object as packed rows, read from console memory; false when the format
// has no row layout or the image does not lie in console memory.
bool GxReadTextureRows(const GXTexObj& texture, std::vector<u8>& rows);
// Level `level` of a texture object as texels, palettes from `tables` (20 slots; null: the simulated
// GPU's loaded ones). False when the format is unknown or the level does not lie in console memory.
bool GxReadTexture(const GXTexObj& texture, std::vector<u32>& texels, u32 level = 0, const GXTlutObj* tables = nullptr);
// The same into host memory: the GPU's own copies of images never take the console's heaps (the
// program's operator new serves them).
using GxTexels = std::vector<u32, HostMemoryUncleared<u32>>;
bool GxReadTexture(const GXTexObj& texture, GxTexels& texels, u32 level = 0, const GXTlutObj* tables = nullptr);

// Decodes as GxDecodeTexels does, in whatever pieces and on whatever threads it likes (several raster
// threads share a large image's block rows).
struct GxTexelDecoder {
    bool (*decode)(void* context, u32 format, const u8* tiled, u32 width, u32 height, const GxPalette& palette, u32* texels) = nullptr;
    void* context = nullptr;
};

// A texture object decoded once and sampled at normalised coordinates, as the texture unit filters it.
class GxSampler {
public:
    // Decodes every level the object uses (all down to 1 x 1 with mip-maps, at most maxLod + 1), through
    // `decoder` when one is given; false when its first level cannot be read.
    bool Load(const GXTexObj& texture, const GXTlutObj* tables = nullptr, const GxTexelDecoder* decoder = nullptr);
    // The texel filtered at (s, t), 0 to 1 across the first level, at level of detail `lod` (0: the
    // first level; each 1 halves), which the object's bias and LOD range adjust. Magnification (LOD at
    // most 0) uses the mag filter, otherwise the min filter and its mip mode; linear filters weigh the
    // four texels round the sample point in 1/256 steps.
    u32 Sample(f32 s, f32 t, f32 lod) const;
    // Four of those at once: out[i] = Sample(s[i], t[i], lod[i]), the same bytes.
    void Sample4(const f32* s, const f32* t, const f32* lod, u32* out) const;
    // Four or eight at one level of detail: out[i] = Sample(s[i], t[i], lod), the level chosen once, the
    // texels of a row loaded together where they lie side by side (eight: AVX2, the caller checks).
    void SampleAtLod4(const f32* s, const f32* t, f32 lod, u32* out) const;
#if defined(__x86_64__)
    [[gnu::target("avx2")]] void SampleAtLod8(const f32* s, const f32* t, f32 lod, u32* out) const;
#endif
    // The same at level of detail 0 for an object of one level whose min and mag filters agree, where no
    // level of detail changes the sample; other objects take Sample.
    u32 SampleOneLevel(f32 s, f32 t) const;
    // The same at (u, v) in texels of that level: SampleOneLevel(u / width, v / height) without the
    // divisions where both sizes are powers of two (the quotient scaled back is u again).
    u32 SampleOneLevelAt(f32 u, f32 v) const;
    // Four of those at once: out[i] = SampleOneLevelAt(u[i], v[i]), the same bytes.
    void SampleOneLevelAt4(const f32* u, const f32* v, u32* out) const;
    // The first level where SampleOneLevelAt reads it as a plain function of (u, v) inside the limits (one
    // level, both filters alike; both sizes powers of two with each axis repeated or clamped, or other
    // sizes with both axes clamped), for loops that sample it themselves. False for other objects.
    struct PlainLevel {
        const u32* texels = nullptr;
        u32 width = 0, height = 0, rowShift = 0;  // rowShift: log2 of the width (sizes powers of two)
        s32 maskS = -1, maskT = -1;               // size - 1 where the axis repeats, else -1 (clamped)
        f32 limitU = 0, limitV = 0;               // |u| and |v| at most these
        bool linear = false;
        // Sizes not both powers of two: (u, v) taken over the object's size, clamped to +-32768 and times
        // the level's size, as SampleOneLevelAt takes them; rows width texels apart.
        bool divide = false;
        f32 objectWidth = 1, objectHeight = 1;
        // Rows width texels apart where the width is no power of two (with divide, or for (u, v) already in
        // texels of a level whose axes are both clamped).
        bool multiply = false;
    };
    bool Plain(PlainLevel& out) const;
    // The texel (x, y) of a level after wrapping.
    u32 Texel(u32 level, s32 x, s32 y) const;
    // Texels [x, x + count) of row y of the first level when all lie inside it (no wrap applies), else null.
    const u32* RowInside(s32 x, s32 y, u32 count) const;
    u32 Levels() const { return static_cast<u32>(mLevels.size()); }
    u32 LevelWidth(u32 level) const { return mLevels[level].width; }
    u32 LevelHeight(u32 level) const { return mLevels[level].height; }
    // A level's texels, for an owner that brings them up to date with their image in place.
    u32* LevelTexels(u32 level) { return mLevels[level].texels.data(); }

private:
    struct Level {
        u32 width = 0, height = 0;
        s32 maskS = -1, maskT = -1;  // size - 1 where the axis repeats a power-of-two size (any texel wraps by it)
        GxTexels texels;
        // LevelPlain's answer for nearest and linear filters, worked out once the levels are loaded (their
        // texels taken from `texels` where they are read).
        bool lanes = false;
        PlainLevel plain[2];
    };
    // What Sample reads at (s, t, lod): the coordinates as it takes them (a non-number read as 0, then
    // clamped), the level or the two levels it weighs with their filter, and the upper level's weight in
    // 1/256 (0: the lower level alone).
    struct Pick {
        f32 s, t;
        u32 lower, upper, weight;
        bool linear;
    };
    void Choose(f32 s, f32 t, f32 lod, Pick& p) const;  // sets every field
    void ChooseLevel(f32 lod, Pick& p) const;            // sets all but s and t
    // The coordinates as Choose takes them.
    static void Clamped(f32 s, f32 t, f32& cs, f32& ct);
    u32 Picked(const Pick& p) const;
    // A level read by the lanes of gx_lanes.h at (u, v) in its texels: each axis repeated or clamped,
    // repeated only with a size that is a power of two. False for other levels.
    bool LevelPlain(u32 level, bool linear, PlainLevel& out) const;
    u32 Filtered(u32 level, f32 s, f32 t, bool linear) const;
    u32 FilteredAt(u32 level, f32 u, f32 v, bool linear) const;

    std::vector<Level, HostMemory<Level>> mLevels;
    GXTexObj mObject{};
    f32 mLodBias = 0, mMinLod = 0, mMaxLod = 0;  // the object's, a non-number read as 0
    s32 mOneFilter = -1;  // 1 both filters linear, 0 both nearest, -1 they differ
    f32 mPow2Width = 0, mPow2Height = 0;  // the first level's sizes when both are powers of two, else 0
};

}  // namespace Platform
