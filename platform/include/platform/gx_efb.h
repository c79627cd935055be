#pragma once
// The embedded frame buffer and the copies out of it.
//
// - 640 x 528 pixels of colour and 24-bit depth, as the console has, and below them 256 rows that only
//   the host has (kEfbHeight counts both): the shader core places there the small work regions that
//   find no room beside the screen, which on the console would draw over it. Colour is kept as the pixel format (GXSetPixelFmt)
//   holds it: RGB8 keeps 8 bits a channel and no alpha (alpha reads 0xFF), RGBA6 6 bits of each channel,
//   RGB565 5, 6 and 5 bits and no alpha; narrow channels read back widened by repeating their top bits.
// - Texture copies (GXCopyTex) read the source rectangle, halve it with a 2 x 2 box when the destination
//   asks for mip-maps, and write the result in the destination format's block layout. Blocks per block
//   row come from the width given to GXSetTexCopyDst, and the output is clipped to that width and height,
//   so a copy may fill part of a larger image at a byte offset. Output formats: GX_TF_RGBA8, RGB565,
//   RGB5A3 (opaque form for alpha 0xE0 and above), IA8, IA4 (top 4 bits of each) and I8 (intensity = 0.299 R + 0.587 G + 0.114 B,
//   rounded), the copy formats GX_CTF_* of platform/gx.h, and from depth GX_TF_Z24X8 (unused byte 0xFF),
//   Z16 and Z8 (the top 16 or 8 bits of the depth).
// - Display copies (GXCopyDisp) write YUV 4:2:2 (bytes Y0, U, Y1, V for each pair of pixels; U and V from
//   the pair's mean colour; full-range BT.601, so black is Y 0 and white Y 255, chroma 0x80 for greys).
//   Rows of the destination are its width rounded up to 16 pixels, x 2 bytes, apart; the Y scale picks source row
//   floor(row / scale); gamma 1.0, 1.7 or 2.2 (0, 1, 2).
// - The vertical filter (GXSetCopyFilter with it on) weighs the row above by coefficients 0 and 1, the
//   row itself by 2, 3 and 4 and the row below by 5 and 6, in 64ths; the disabled set (0, 0, 21, 22, 21, 0,
//   0) changes nothing. Rows outside the source rectangle are read from the frame buffer, or, with the
//   copy clamp at that edge, the edge row itself. Anti-aliasing sample patterns are not modelled.
// - A copy whose destination does not lie wholly in console memory is dropped with one diagnostic. With
//   clear set, the source rectangle then takes the copy-clear colour and depth.
#include <vector>

#include "platform/gx_stream.h"
#include "platform/host_memory.h"
#include "platform/types.h"

namespace Platform {

constexpr u32 kEfbWidth = 640;
constexpr u32 kEfbConsoleHeight = 528;
constexpr u32 kEfbHeight = kEfbConsoleHeight + 256;

// The share of a piece of work that one of `parts` threads takes: bands k with k % parts == part (of
// kEfbBandRows frame-buffer rows, or of a copy's output rows as its call says). The default is all of it.
constexpr u32 kEfbBandRows = 16;
struct GxBands {
    u32 part = 0, parts = 1;
    bool Owns(u32 band) const { return parts <= 1 || band % parts == part; }
};

class GxEfb {
public:
    GxEfb();
    // A view of another buffer's pixels (ViewOf) with a pixel format of its own: a raster thread's, which
    // comes to a format change at its own time while the others still draw under the last format.
    struct View {};
    explicit GxEfb(View) {}
    GxEfb(const GxEfb&) = delete;
    GxEfb& operator=(const GxEfb&) = delete;
    // The pixels and the pixel format of `pixels` from now on.
    void ViewOf(GxEfb& pixels) {
        mColourAt = pixels.mColourAt;
        mDepthAt = pixels.mDepthAt;
        mFormat = pixels.mFormat;
    }
    // GX_PF_RGB8_Z24, GX_PF_RGBA6_Z24 or GX_PF_RGB565_Z16; what is stored already stays as it is.
    void SetPixelFormat(u32 format) { mFormat = format; }
    u32 PixelFormat() const { return mFormat; }
    // Pixels outside the buffer are ignored (writes) or read as the nearest edge pixel.
    void WriteColour(u32 x, u32 y, u32 rgba);
    u32 ReadColour(s32 x, s32 y) const;
    void WriteDepth(u32 x, u32 y, u32 z);  // low 24 bits
    u32 ReadDepth(s32 x, s32 y) const;
    // Fills a rectangle (clipped to the buffer), or only its rows in `bands` (by kEfbBandRows rows).
    void Clear(u32 left, u32 top, u32 width, u32 height, u32 rgba, u32 z, GxBands bands = {});
    // `count` copies of `value` from `at` (a row's colours or depths, as they are stored): Clear's store.
    static void FillRow(u32* at, size_t count, u32 value);
    // A colour as the pixel format keeps it.
    u32 Quantise(u32 rgba) const { return FullChannels() ? rgba | 0xFFu : QuantiseReduced(rgba); }
    // Whether the format keeps 8 bits of each colour channel (and no alpha): Quantise only sets alpha.
    bool FullChannels() const { return !(mFormat == GX_PF_RGBA6_Z24 || mFormat == GX_PF_RGB565_Z16); }
    // The pixels, row by row (kEfbWidth a row), for the rasterizer's inner loops: colour as Quantise
    // leaves it, depth in the low 24 bits.
    u32* ColourData() { return mColourAt; }
    u32* DepthData() { return mDepthAt; }
    const u32* ColourData() const { return mColourAt; }
    const u32* DepthData() const { return mDepthAt; }

private:
    u32 QuantiseReduced(u32 rgba) const;  // the formats with fewer than 8 bits a channel

    // Host memory: the GPU's buffers never take the console's heaps.
    std::vector<u32, HostMemory<u32>> mColour;
    std::vector<u32, HostMemory<u32>> mDepth;
    u32* mColourAt = nullptr;  // the buffer's own pixels, or those of the one it views
    u32* mDepthAt = nullptr;
    u32 mFormat = GX_PF_RGB8_Z24;
};

// A copy's result.
enum class GxCopyResult : u8 { Done, Dropped, BadFormat };

// The copies as the GPU makes them from its state (texture copy source and destination, display copy
// source, destination, Y scale, gamma, clamp, filter and clear values) into physical address `dest`.
GxCopyResult GxCopyTex(GxEfb& efb, const GxState& state, u32 dest, bool clear);
GxCopyResult GxCopyDisp(GxEfb& efb, const GxState& state, u32 dest, bool clear);
// How a texture copy writes its image: every byte, or (Differing) its RGBA8 blocks only by the pieces of
// 32 bytes that differ from what the image holds, read first. The bytes are the same; Differing is for
// an image that other processors read, whose lines a store would take from their caches each time.
enum class GxCopyStores : u8 { All, Differing };
// The same copies without the clear, making only the output rows of `bands`: block rows of a texture
// copy, kEfbBandRows rows of a display copy. Parts write bytes apart and together make the whole copy;
// part 0 alone reports a copy dropped. Each gives the result of the whole copy.
GxCopyResult GxCopyTexBands(GxEfb& efb, const GxState& state, u32 dest, GxBands bands, GxCopyStores stores = GxCopyStores::All);
GxCopyResult GxCopyDispBands(GxEfb& efb, const GxState& state, u32 dest, GxBands bands);
// GxCopyTex with its clear, of rows [clearTop, clearBottom) of its source's columns instead of its source
// rectangle: a thread's share of a clearing copy, the copy of its rows. Rows are cleared from the first
// on while the copy reads, each once the copy has read it for the last time (where GxCopyTex clears so),
// so none of them may be one that something else reads before the call returns.
GxCopyResult GxCopyTexClearing(GxEfb& efb, const GxState& state, u32 dest, u32 clearTop, u32 clearBottom, GxCopyStores stores = GxCopyStores::All);
// The display copy's output rows made from frame-buffer rows of `bands`: of those, the ones whose vertical
// filter reads rows of `bands` alone (Own), the ones it also reads a row next to them for (Others), or
// all. Every part's Own and Others write bytes apart and together make the whole copy; part 0 alone
// reports it dropped.
enum class GxRowsRead : u8 { Own, Others, All };
GxCopyResult GxCopyDispOwnRows(GxEfb& efb, const GxState& state, u32 dest, GxBands bands, GxRowsRead read);
// What a copy gives (its state and destination decide it), without making it.
GxCopyResult GxCopyTexResult(const GxState& state, u32 dest);
GxCopyResult GxCopyDispResult(const GxState& state, u32 dest);

// Intensity of a colour (0xRRGGBBAA) as copies and the display compute it.
u8 GxLuma(u32 rgba);
// One pair of display pixels: Y0, U, Y1, V.
void GxRgbToYuvPair(u32 left, u32 right, u8 out[4]);
// Frame-buffer rows (width x 2 bytes apart) to RGB bytes, 3 per pixel.
void GxXfbToRgb(const u8* xfb, u32 width, u32 height, u8* rgb);

}  // namespace Platform
