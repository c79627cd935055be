// The pixel device drawing only the frames that are seen: the frame a run shows is the same, byte for
// byte, whether every frame before it was drawn or only those the rule picks.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "gx_raster_fixture.h"
#include "platform/gx_device.h"
#include "platform/gx_record.h"
#include "platform/vi.h"
#include "testing/temp_dir.h"

namespace {

using GxRasterTesting::Rgba;

// How each frame uses the ones before it.
enum class Uses {
    Nothing,          // draws, copies a texture and reads it back in the same frame, clears at the display copy
    Trail,            // draws the last frame's copy, adds a pixel and copies it again: every frame feeds the next
    // The trail moving the last frame's copy two pixels on, then an image in the processor's memory that no
    // copy writes, a copy of rows below the screen that clears them, drawn, the trail's new copy drawn, and
    // blending over the whole screen, which the display copy does not clear.
    TrailReadAgain,
    // The trail with two triangles whose positions and colours are indices into arrays, which the frame
    // fills before the draw and overwrites once the GPU has read it, as a buffer used again would be.
    IndexedTrail,
    // Each frame blends a quad whose positions and colours are indices into arrays over the screen, and
    // overwrites the arrays once the GPU has read them.
    IndexedBlendedQuad,
    Overlay,          // the display copy does not clear: every frame draws over the last
    // Each frame paints an image in the processor's memory and draws it; the game paints the next frame's
    // over it before the pass asks for the picture.
    Painted,
    ReadTwoFramesOn,  // frame 1 copies a texture that frame 1 and the last frame read
    // A layer below the shown rows (which the display copy does not clear) is covered by a quad after the
    // frame's first, depth-tested drawing, drawn on, copied and the copy read in the frame.
    Layer,
    LayerReadFirst,  // the same, the frame blending onto the last frame's layer before covering it
    // The layer drawn and copied in RGBA6, set after the frame's first drawing; the last frame becomes
    // wanted only before its display copy.
    LayerInRgba6WantedLate,
    // The same, the layer's copy clearing it: a frame not drawn leaves that clear, kept in RGBA6, for
    // the next drawn frame's cover, which comes while RGBA6 and the drawing before it are still queued.
    LayerClearedInRgba6WantedLate,
    // Each frame covers the top half (depth too), blends over the whole screen, copies rows 440 to 472
    // clearing them and reads the copy, and clears at the display copy, each clear in a colour of its
    // own: a frame blends over the colours the frame before cleared to.
    ClearsLeftForLater,
    // The trail over the whole screen: a fan of slanted, blended, depth-tested triangles sampling the
    // last frame's copy with a linear filter, across every band of rows and their edges.
    WideTrail,
    // The wide trail, then copies across every band: the screen box-filtered into an I8 image (cleared
    // behind it every other frame), read back over the screen, a part drawn in RGBA6, and the display
    // copy through the vertical filter.
    WideCopies,
    // Frame 0 copies into a pool and reads it in the frame; every later frame copies into it at two places
    // whose images overlap, together holding frame 0's, and reads one texture over both.
    CopiesCoverTogether,
    // Each frame copies into the pool at two overlapping places, reading each after its copy: the first
    // read meets the part of the second place the first copy has just written. The last frame becomes
    // wanted only before its display copy, so it is drawn at its end.
    OverlappingCopiesWantedLate,
    // Drawn in four tiles, each copying the screen box-filtered into its quarter of two images, one just
    // after the other in the pool, and both read after the last tile: a quarter's copy writes its own half
    // of the image's rows, so the last quarter of the first image ends where the image does.
    TilesIntoQuarters,
    // Frame 4 copies into the left half of rows of an image and, one block row up, into the right half
    // of its rows, the second copy's runs in the gaps between the first's, and reads only the second;
    // the last frame copies the second again and reads the whole image: the first copy is still there.
    CopyInTheGapsOfAnOlder,
    CopyInTheGapsOfAnOlderReadInItsFrame,  // the same, frame 4 reading the whole image too
    // Each frame draws a square at the screen's corner, copies it and blends the copy onto a layer below
    // the shown rows, copies the layer and shows it; a second square in a scissor box of its own is
    // drawn on the screen too. Each frame blends onto what the one before left there, so each is drawn
    // at its end, and one not shown for the layer alone: the corner's square and its copy reach the
    // layer, the second square and the layer's copy do not.
    LayerFromTheScreen,
    // Each frame begins with a quad of a colour of its own that reads nothing and writes colour and
    // depth over the display copy's clear the frame before left: over all of the screen, or over a part
    // of it moved along each frame.
    CoverOverTheClear,
    PartCoverOverTheClear,
    // The same cover of one colour every frame, the viewport halved in odd frames (a quarter of the
    // screen covered by the same vertices), and each display copy clearing to a colour of its own.
    CoverAtTwoViewports,
};

struct Case {
    const char* name;
    Uses uses;
    u64 drawn;   // frames drawn of six when only the last is wanted
    bool exact;  // the shown frame is what drawing every frame gives
};

class DeviceFramesTest : public GxRasterTesting::RasterTest {
protected:
    static constexpr u32 kFrames = 6;

    void SetUp() override {
        RasterTest::SetUp();
        // The drawing stays inside what the display copy clears, as a game's does.
        GXSetScissor(0, 0, 640, 448);
        texture = GxRasterTesting::ConsoleBytes(32 * 32 * 4);
        other = GxRasterTesting::ConsoleBytes(32 * 32 * 4);
        painted = GxRasterTesting::ConsoleBytes(32 * 32 * 4);
        pool = GxRasterTesting::ConsoleBytes(kPoolBytes);
        wide = GxRasterTesting::ConsoleBytes(kWideBytes);
        arrays = GxRasterTesting::ConsoleBytes(kArrayBytes);
        for (u8*& xfb : xfbs) xfb = GxRasterTesting::ConsoleBytes(640 * 448 * 2);
        GxRasterTesting::ShowNtsc640x448();
    }

    // A cleared frame buffer drawn by `threads` raster threads inside the scissor box (100, 120)-(400, 320);
    // the triangles drawn so far.
    u64 ClearedInScissorBox(u32 threads) {
        Platform::GxDeviceSetRasterThreads(threads);
        GXDrawDone();
        Efb().Clear(0, 0, Platform::kEfbWidth, Platform::kEfbHeight, kClear, 0xFFFFFF);
        GXSetScissor(100, 120, 300, 200);
        return Platform::GxDeviceTrianglesDrawn();
    }

    void Paint(u32 i) {
        for (u32 k = 0; k < 32 * 32 * 4; ++k) painted[k] = static_cast<u8>(k * 7 + 53 * i);
    }

    // The layer's rows, 464 to 496, and columns 0 to 32.
    void Layer(u32 i, bool readFirst, bool rgba6 = false, bool clear = false) {
        const u32 colour = Rgba(30 * i + 20, 90, 250 - 40 * i, 128);
        Rect(10, 10, 50, 50, 0.5f, colour);  // depth-tested in the shown rows: no quad covering anything
        if (rgba6) GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
        GXSetScissor(0, 464, 32, 32);
        GXSetZMode(FALSE, GX_ALWAYS, FALSE);
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        if (readFirst) Rect(8, 470, 24, 490, 0.5f, colour);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        // In RGBA6 the cover's alpha of 0 is kept (RGB8 keeps none, reading 255), and the drawing on it
        // blends by it.
        Rect(0, 464, 32, 496, 0.5f, Rgba(0, 0, 60, rgba6 ? 0 : 255));
        if (rgba6) {
            GXSetBlendMode(GX_BM_BLEND, GX_BL_DSTALPHA, GX_BL_INVDSTALPHA, GX_LO_COPY);
        } else {
            GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        }
        Rect(static_cast<f32>(4 * i), 468, static_cast<f32>(4 * i + 12), 480, 0.5f, colour);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        GXSetTexCopySrc(0, 464, 32, 32);
        GXSetTexCopyDst(32, 32, GX_TF_RGBA8, FALSE);
        if (clear) GXSetCopyClear({static_cast<u8>(50 + 40 * i), 221, 13, 0}, 0x400000);
        GXCopyTex(texture, clear ? TRUE : FALSE);
        if (rgba6) GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        GXSetScissor(0, 0, 640, 448);
        GXSetZMode(TRUE, GX_LEQUAL, TRUE);
        Textured(texture, 100, 0);
    }

    // Six triangles, or (`blendedQuad`) one quad blended over most of the screen.
    void IndexedTriangles(u32 i, bool blendedQuad = false) {
        const auto put = [](u8* at, u32 v) {
            at[0] = static_cast<u8>(v >> 24), at[1] = static_cast<u8>(v >> 16), at[2] = static_cast<u8>(v >> 8), at[3] = static_cast<u8>(v);
        };
        // Positions in quarter pixels (s16 with two fraction bits), six bytes each.
        const auto fill = [&](u32 seed) {
            static constexpr u32 kCorners[4][2] = {{20, 10}, {600, 30}, {610, 430}, {5, 400}};
            for (u32 k = 0; k < 6; ++k) {
                u32 x = 4 * (2 + 5 * k + 3 * seed % 7) + seed % 3, y = 4 * (k % 2 == 0 ? 3 : 28 - 2 * (seed % 5)), z = 1;
                if (blendedQuad && k < 4) x = 4 * (kCorners[k][0] + 3 * seed % 7) + seed % 3, y = 4 * kCorners[k][1] + seed % 4;
                put(arrays + 6 * k, x << 16 | y);
                arrays[6 * k + 4] = static_cast<u8>(z >> 8), arrays[6 * k + 5] = static_cast<u8>(z);
                put(arrays + 80 + 4 * k, Rgba(30 * k + 9 * seed, 250 - 20 * seed, 40 * k, blendedQuad ? 90 + 20 * k : 255));
            }
        };
        fill(i);
        if (blendedQuad) GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
        GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_S16, 2);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetArray(GX_VA_POS, arrays, 6);
        GXSetArray(GX_VA_CLR0, arrays + 80, 4);
        const u8 count = blendedQuad ? 4 : 6;
        GXBegin(blendedQuad ? GX_QUADS : GX_TRIANGLES, GX_VTXFMT0, count);
        for (u8 k = 0; k < count; ++k) {
            GXPosition1x8(k);
            GXPosition1x16(static_cast<u16>(count - 1 - k));
        }
        GXEnd();
        GXDrawDone();
        fill(i + 11);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        Format(false);
    }

    void WideTrail(u32 i) {
        GxRasterTesting::LoadTexture(GX_TEXMAP0, texture, 32, 32, GX_TF_RGBA8, GX_REPEAT, GX_LINEAR);
        Format(true);
        GXSetNumTexGens(1);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
        GXSetZMode(TRUE, GX_LEQUAL, TRUE);
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        const f32 cx = 317.3f + 5.0f * static_cast<f32>(i), cy = 211.7f;
        std::vector<V> fan = {{cx, cy, 0.2f, Rgba(255, 255, 255, 200), 3.1f, 2.7f}};
        for (u32 k = 0; k <= 12; ++k) {
            const f32 a = static_cast<f32>(k) * 0.5236f + 0.1f * static_cast<f32>(i);
            fan.push_back({cx + 400.0f * std::cos(a), cy + 300.0f * std::sin(a), 0.1f + 0.06f * static_cast<f32>(k % 5),
                           Rgba(40 * k % 256, 255 - 13 * k, 90 + 11 * k, 60 + 15 * k), 3.1f + 2.3f * std::cos(a), 2.7f + 1.9f * std::sin(a)});
        }
        Draw(GX_TRIANGLEFAN, fan, 1);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        Format(false);
        GXSetNumTexGens(0);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        Rect(static_cast<f32>(3 * i), 5, static_cast<f32>(3 * i + 2), 9, 0.05f, Rgba(40 * i + 10, 200 - 30 * i, 17 * i, 255));
        GXSetTexCopySrc(300, 200, 32, 32);
        GXSetTexCopyDst(32, 32, GX_TF_RGBA8, FALSE);
        GXCopyTex(texture, FALSE);
        GXSetZMode(TRUE, GX_LEQUAL, TRUE);
    }

    void WideCopies(u32 i) {
        WideTrail(i);
        // Colour over the whole screen behind the fan, slanted a little so that every row differs.
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        Draw(GX_QUADS, {{0, 0, 0.05f, Rgba(250, 20, 30 * i, 180)}, {640, 3, 0.05f, Rgba(20, 250, 90, 180)},
                        {637, 448, 0.05f, Rgba(30, 60, 250, 180)}, {2, 445, 0.05f, Rgba(200, 200, 10, 180)}});
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        GXSetTexCopySrc(16, 8, 608, 432);
        GXSetTexCopyDst(304, 216, GX_TF_I8, TRUE);
        GXSetCopyClear({20, 40, 60, 255}, 0x800000);
        GXCopyTex(wide, i % 2 == 0 ? TRUE : FALSE);
        GxRasterTesting::LoadTexture(GX_TEXMAP0, wide, 304, 216, GX_TF_I8, GX_CLAMP, GX_LINEAR);
        Format(true);
        GXSetNumTexGens(1);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
        GXSetZMode(FALSE, GX_ALWAYS, FALSE);
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        Draw(GX_QUADS, {{0, 0, 0.5f, Rgba(255, 200, 160, 150), 0.1f, 0}, {640, 10, 0.5f, Rgba(255, 200, 160, 150), 1, 0.05f},
                        {630, 448, 0.5f, Rgba(120, 255, 90, 200), 0.9f, 1}, {5, 440, 0.5f, Rgba(120, 255, 90, 200), 0, 0.95f}}, 1);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        Format(false);
        GXSetNumTexGens(0);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
        Rect(100, 30 + 7.0f * static_cast<f32>(i), 540, 250, 0.3f, Rgba(201, 77, 133, 99));
        GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        GXSetZMode(TRUE, GX_LEQUAL, TRUE);
        static const u8 kVertical[7] = {4, 8, 12, 16, 12, 8, 4};
        GXSetCopyFilter(FALSE, kSamples, TRUE, kVertical);
    }

    void ClearsLeftForLater(u32 i) {
        GXSetCopyClear({0, 0, 0, 255}, 0xFFFFFF);  // the cover is the same quad in every frame
        GXSetScissor(0, 0, 640, 224);
        GXSetZMode(TRUE, GX_ALWAYS, TRUE);
        Rect(0, 0, 640, 224, 0.5f, Rgba(10, 120, 40, 255));
        GXSetScissor(0, 0, 640, 448);
        GXSetZMode(TRUE, GX_LEQUAL, TRUE);
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        Rect(0, 0, 640, 448, 0.2f, Rgba(200, 30 * i, 90, 128));
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        GXSetTexCopySrc(0, 440, 32, 32);
        GXSetTexCopyDst(32, 32, GX_TF_RGBA8, FALSE);
        GXSetCopyClear({static_cast<u8>(50 + 40 * i), 220, 10, 255}, 0x400000);
        GXCopyTex(texture, TRUE);
        GXSetZMode(FALSE, GX_ALWAYS, FALSE);  // the copy shows whatever depth the blend left
        Textured(texture, 300, 300);
        GXSetZMode(TRUE, GX_LEQUAL, TRUE);
        GXSetCopyClear({30, static_cast<u8>(20 + 35 * i), 160, 255}, 0xFFFFFF);
    }

    static constexpr u8 kSamples[12][2] = {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}};

    static void CopyTo(u8* image) {
        GXSetTexCopySrc(0, 0, 32, 32);
        GXSetTexCopyDst(32, 32, GX_TF_RGBA8, FALSE);
        GXCopyTex(image, FALSE);
    }

    void Frame(Uses uses, u32 i) {
        const u32 colour = Rgba(40 * i + 10, 200 - 30 * i, 17 * i, 255);
        switch (uses) {
            case Uses::Nothing:
                Rect(0, 0, 64, 64, 0.5f, colour);
                CopyTo(texture);
                Textured(texture, 100, 0);
                break;
            case Uses::Trail:
                Textured(texture, 0, 0);
                Rect(static_cast<f32>(3 * i), 5, static_cast<f32>(3 * i + 2), 9, 0.25f, colour);
                CopyTo(texture);
                break;
            case Uses::TrailReadAgain:
                Textured(texture, 2, 0);
                Rect(static_cast<f32>(3 * i), 5, static_cast<f32>(3 * i + 2), 9, 0.25f, colour);
                CopyTo(texture);
                Textured(other, 200, 0);
                // Rows no draw reaches, copied and cleared to a colour of their own.
                GXSetTexCopySrc(0, 464, 32, 32);
                GXSetTexCopyDst(32, 32, GX_TF_RGBA8, FALSE);
                GXSetCopyClear({9, 99, 199, 255}, 0x123456);
                GXCopyTex(pool, TRUE);
                Textured(pool, 300, 0);
                Textured(texture, 100, 0);
                GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
                Rect(0, 0, 640, 448, 0.1f, Rgba(200, 40, 90, 100));
                GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
                break;
            case Uses::IndexedTrail:
                Textured(texture, 0, 0);
                IndexedTriangles(i);
                CopyTo(texture);
                break;
            case Uses::IndexedBlendedQuad:
                Rect(0, 0, 64, 64, 0.5f, colour);
                IndexedTriangles(i, true);
                break;
            case Uses::Overlay: Rect(static_cast<f32>(8 * i), 40, static_cast<f32>(8 * i + 6), 60, 0.5f, colour); break;
            case Uses::Painted:
                Paint(i);
                Textured(painted, 100, 0);
                break;
            case Uses::ReadTwoFramesOn:
                Rect(0, 0, 32, 32, 0.5f, colour);
                if (i == 1) {
                    CopyTo(other);
                    Textured(other, 64, 0);
                }
                if (i + 1 == kFrames) Textured(other, 128, 0);
                break;
            case Uses::WideTrail: WideTrail(i); break;
            case Uses::WideCopies: WideCopies(i); break;
            case Uses::CopiesCoverTogether:
                Rect(0, 0, 64, 64, 0.5f, colour);
                if (i == 0) {
                    CopyTo(pool + 256);
                    Textured(pool + 256, 100, 0);
                } else {
                    CopyTo(pool);
                    Rect(0, 0, 16, 16, 0.5f, Rgba(7, 7, 7 * i, 255));
                    CopyTo(pool + 1024);
                    Textured(pool, 100, 0, 64);
                }
                break;
            case Uses::OverlappingCopiesWantedLate:
                Rect(0, 0, 64, 64, 0.5f, colour);
                CopyTo(pool);
                Textured(pool, 100, 0);
                Rect(0, 0, 16, 16, 0.5f, Rgba(7, 7, 7 * i, 255));
                CopyTo(pool + 2048);
                Textured(pool + 2048, 140, 0);
                if (i + 1 == kFrames) {
                    GXDrawDone();
                    Platform::GxDeviceWantFrames(true);
                }
                break;
            case Uses::TilesIntoQuarters:
                for (u32 t = 0; t < 4; ++t) {
                    Rect(0, 0, 32, 32, 0.5f, Rgba(40 * i + 10 * t, 60 * t, 17 * i, 255));
                    const u32 quarter = (t / 2) * 2048 + (t % 2) * 256;
                    GXSetTexCopySrc(0, 0, 32, 32);
                    GXSetTexCopyDst(32, 32, GX_TF_RGBA8, TRUE);
                    GXCopyTex(pool + 4096 + quarter, FALSE);
                    GXCopyTex(pool + quarter, FALSE);
                }
                Textured(pool, 100, 0);
                Textured(pool + 4096, 140, 0);
                break;
            case Uses::CopyInTheGapsOfAnOlder:
            case Uses::CopyInTheGapsOfAnOlderReadInItsFrame:
                Rect(0, 0, 64, 64, 0.5f, colour);
                Rect(32, 0, 48, 20, 0.5f, Rgba(200, 17 * i, 90, 255));
                // Block rows of 512 bytes (32 texels): the first copy's 16 texels in 4 block rows from byte
                // 512, the second's in 5 from byte 256, each 256-byte run in the other's gaps.
                GXSetTexCopyDst(32, 20, GX_TF_RGBA8, FALSE);
                if (i == 4) {
                    GXSetTexCopySrc(0, 0, 16, 16);
                    GXCopyTex(pool + 512, FALSE);
                }
                if (i >= 4) {
                    GXSetTexCopySrc(32, 0, 16, 20);
                    GXCopyTex(pool + 256, FALSE);
                }
                if (i == 4 && uses == Uses::CopyInTheGapsOfAnOlder) Textured(pool + 256, 100, 0, 4, 4);
                if (i == 5 || (i == 4 && uses == Uses::CopyInTheGapsOfAnOlderReadInItsFrame)) Textured(pool, 100, 0);
                break;
            case Uses::LayerFromTheScreen:
                // Depth-tested, the squares are kept with the rest of a frame not drawn as it comes.
                Rect(0, 0, 32, 32, 0.5f, Rgba(250 - 40 * i, 30 * i + 20, 200, 255));
                GXSetScissor(300, 300, 40, 40);
                Rect(300, 300, 340, 340, 0.5f, colour);
                GXSetScissor(0, 0, 640, 448);
                CopyTo(texture);
                GXSetZMode(FALSE, GX_ALWAYS, FALSE);
                GXSetScissor(0, 464, 32, 32);
                GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
                Textured(texture, 0, 464);
                GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
                GXSetTexCopySrc(0, 464, 32, 32);
                GXSetTexCopyDst(32, 32, GX_TF_RGBA8, FALSE);
                GXCopyTex(other, FALSE);
                GXSetScissor(0, 0, 640, 448);
                Textured(other, 100, 0);
                GXSetZMode(TRUE, GX_LEQUAL, TRUE);
                break;
            case Uses::CoverOverTheClear:
            case Uses::PartCoverOverTheClear:
                GXSetZMode(TRUE, GX_ALWAYS, TRUE);
                if (uses == Uses::CoverOverTheClear) {
                    Rect(0, 0, 640, 448, 0.5f, colour);
                } else {
                    Rect(static_cast<f32>(8 * i), 40, static_cast<f32>(8 * i + 100), 200, 0.5f, colour);
                }
                GXSetZMode(TRUE, GX_LEQUAL, TRUE);
                // Depth-tested: what it draws shows the depth under it.
                Rect(50, 50, 300, 300, 0.7f, Rgba(90, 20 * i, 200, 255));
                break;
            case Uses::CoverAtTwoViewports:
                if (i % 2 == 1) GXSetViewport(0, 0, 320, 264, 0, 1);
                GXSetZMode(TRUE, GX_ALWAYS, TRUE);
                Rect(0, 0, 640, 448, 0.5f, Rgba(20, 200, 120, 255));
                GXSetZMode(TRUE, GX_LEQUAL, TRUE);
                GXSetViewport(0, 0, 640, 528, 0, 1);
                Rect(400, 300, 500, 400, 0.7f, colour);
                GXSetCopyClear({static_cast<u8>(30 * i), 60, 240, 255}, 0xFFFFFF);
                break;
            case Uses::Layer: Layer(i, false); break;
            case Uses::LayerReadFirst: Layer(i, true); break;
            case Uses::ClearsLeftForLater: ClearsLeftForLater(i); break;
            case Uses::LayerInRgba6WantedLate:
            case Uses::LayerClearedInRgba6WantedLate:
                Layer(i, false, true, uses == Uses::LayerClearedInRgba6WantedLate);
                if (i + 1 == kFrames) {
                    GXDrawDone();
                    Platform::GxDeviceWantFrames(true);
                }
                break;
        }
        GXSetDispCopySrc(0, 0, 640, 448);
        GXSetDispCopyDst(640, 448);
        GXSetDispCopyYScale(1.0f);
        if (uses != Uses::ClearsLeftForLater && uses != Uses::CoverAtTwoViewports) GXSetCopyClear({0, 0, 0, 255}, 0xFFFFFF);
        GXCopyDisp(xfbs[i % 2], uses == Uses::Overlay || uses == Uses::TrailReadAgain ? FALSE : TRUE);
        static const u8 kUnfiltered[7] = {0, 0, 21, 22, 21, 0, 0};
        GXSetCopyFilter(FALSE, kSamples, FALSE, kUnfiltered);
        GXDrawDone();
    }

    // Runs the six frames from the same start, frames wanted only for the last when `selective`; returns
    // the last frame's display copy.
    std::vector<u8> Run(Uses uses, bool selective) {
        std::memset(texture, 0, 32 * 32 * 4);
        std::memset(other, 0, 32 * 32 * 4);
        std::memset(pool, 0, kPoolBytes);
        std::memset(wide, 0, kWideBytes);
        for (u8* xfb : xfbs) std::memset(xfb, 0, 640 * 448 * 2);
        GXDrawDone();
        Efb().Clear(0, 0, Platform::kEfbWidth, Platform::kEfbHeight, kClear, 0xFFFFFF);
        Platform::GxDeviceSetSelective(selective);
        for (u32 i = 0; i < kFrames; ++i) {
            const bool late = uses == Uses::OverlappingCopiesWantedLate || uses == Uses::LayerInRgba6WantedLate || uses == Uses::LayerClearedInRgba6WantedLate;
            Platform::GxDeviceWantFrames(!selective || (i + 1 == kFrames && !late));
            Frame(uses, i);
        }
        VISetNextFrameBuffer(xfbs[(kFrames - 1) % 2]);
        VIFlush();
        Platform::ViRaiseRetrace();
        const u8* last = xfbs[(kFrames - 1) % 2];
        return {last, last + 640 * 448 * 2};
    }

    u8* texture = nullptr;
    u8* other = nullptr;
    u8* painted = nullptr;
    static constexpr u32 kPoolBytes = 3 * 32 * 32 * 4;
    u8* pool = nullptr;
    static constexpr u32 kWideBytes = 304 * 216;
    u8* wide = nullptr;
    static constexpr u32 kArrayBytes = 80 + 6 * 4;  // positions, then colours from byte 80
    u8* arrays = nullptr;
    u8* xfbs[2] = {};
};

TEST_F(DeviceFramesTest, TheShownFrameIsTheSameWithOnlyTheFramesItNeedsDrawn) {
    const Case cases[] = {
        {"a copy read in its own frame", Uses::Nothing, 1, true},
        {"a trail each frame feeds the next", Uses::Trail, kFrames, true},
        // Frames not drawn as they come keep the vertices, not the indices: drawn at their ends, they draw
        // the elements the arrays held at the draw.
        {"a trail of indexed triangles", Uses::IndexedTrail, kFrames, true},
        {"frames drawn over without a clear", Uses::Overlay, kFrames, true},
        // Frame 1's copy is read in its frame and again by the last, which nothing foretold: it is
        // drawn, and the picture is said to be not exact rather than passed off.
        {"a copy read again two frames on", Uses::ReadTwoFramesOn, 1, false},
        // The quad covering the layer uses nothing the frame's earlier drawing uses: it is drawn as it
        // comes. Frame 0 leaves the layer before any frame was seen to cover it first, and is drawn at
        // its end; frame 1 is kept like the rest, and once it too has begun its use of the layer by
        // covering it, what it leaves there no longer matters.
        {"a layer covered after other drawing", Uses::Layer, 2, true},
        {"a layer read before it is covered", Uses::LayerReadFirst, kFrames, true},
        // A frame not drawn keeps the format set after its first drawing: the covering quad, drawn as it
        // comes, is stored in that format all the same (the last frame, drawn at its end, shows it),
        // so the layer needs no earlier frame (frame 0 is drawn, as in the last case).
        {"a layer covered in another pixel format", Uses::LayerInRgba6WantedLate, 2, true},
        // Frames not drawn leave their clears to be made when the next drawing meets them: the shown
        // frame's cover of the top half makes the display copy's clear of the whole screen first (it does
        // not cover it all), and the copy's clear, which that clear overlaps, was made before it.
        {"clears of frames not drawn", Uses::ClearsLeftForLater, 1, true},
        // What frame 0 copied, not drawn, lies under later copies that no frame read before them.
        {"copies that cover an earlier one together", Uses::CopiesCoverTogether, 1, true},
        // Drawn at its end, the last frame reads the first place after its copy has been made again:
        // where it overlaps the second, the bytes are that copy's, not the frame before's.
        {"overlapping copies of a frame drawn at its end", Uses::OverlappingCopiesWantedLate, 1, true},
        // Each quarter is read in its frame: nothing of the frames before is needed.
        {"tiles copied into quarters of images side by side", Uses::TilesIntoQuarters, 1, true},
        // The frame that made the first copy is drawn for the last to read it, though no byte of its
        // second copy's rows (nor of the one the last frame makes again) lies on it.
        {"a copy in the gaps of an older one's rows", Uses::CopyInTheGapsOfAnOlder, 2, true},
        // Read in its frame, the first copy is not foretold to be read again: the last frame's read of
        // it, not hidden by the copy made again in its gaps, says the picture is not exact.
        {"a copy in the gaps of an older one read in its frame", Uses::CopyInTheGapsOfAnOlderReadInItsFrame, 1, false},
        // Each frame but the last, drawn at its end for its layer alone, leaves the layer drawing it
        // whole leaves.
        {"a layer drawn from the screen", Uses::LayerFromTheScreen, kFrames, true},
        // Not known yet, the quad is drawn before the clear under it: covering the screen, it leaves the
        // clear unmade; covering a part, the clear is made and the quad drawn again over it.
        {"a cover drawn over the clear left for it", Uses::CoverOverTheClear, 1, true},
        {"a part cover drawn over the clear left for it", Uses::PartCoverOverTheClear, 1, true},
        // Known from the frames that cover the screen, the cover is another quad under the halved
        // viewport: it does not leave the last clear unmade.
        {"a cover known at another viewport", Uses::CoverAtTwoViewports, 1, true},
    };
    // Drawn for its layer alone, each of frames 0 to 4 leaves out the second square (40 x 40 pixels) and
    // the layer's picture (32 x 32): every other draw of the six frames is drawn either way.
    const u64 before = Platform::GxDevicePixelsDrawn();
    Run(Uses::LayerFromTheScreen, false);
    const u64 whole = Platform::GxDevicePixelsDrawn() - before;
    Run(Uses::LayerFromTheScreen, true);
    EXPECT_EQ(whole - (Platform::GxDevicePixelsDrawn() - before - whole), (kFrames - 1) * (40u * 40u + 32u * 32u));
    // A part cover drawn again over the clear it did not cover counts once: both runs draw the six covers
    // and the last square; drawing every frame draws frames 0 to 4's squares as well, each 250 x 250 less
    // the (8 i + 50) x 150 pixels its frame's cover lies nearer on.
    const u64 start = Platform::GxDevicePixelsDrawn();
    Run(Uses::PartCoverOverTheClear, false);
    const u64 every = Platform::GxDevicePixelsDrawn() - start;
    Run(Uses::PartCoverOverTheClear, true);
    u64 squares = 0;
    for (u64 i = 0; i + 1 < kFrames; ++i) squares += 250 * 250 - (8 * i + 50) * 150;
    EXPECT_EQ(every - (Platform::GxDevicePixelsDrawn() - start - every), squares);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<u8> every = Run(c.uses, false);
        ASSERT_TRUE(Platform::GxDeviceShownExact());
        const Platform::GxFrameCounts all = Platform::GxDeviceFrameCounts();
        EXPECT_EQ(all.drawn, kFrames);
        EXPECT_EQ(all.skipped, 0u);
        const std::vector<u8> seen = Run(c.uses, true);
        const Platform::GxFrameCounts some = Platform::GxDeviceFrameCounts();
        EXPECT_EQ(some.drawn, c.drawn);
        EXPECT_EQ(some.drawn + some.skipped, kFrames);
        EXPECT_EQ(Platform::GxDeviceShownExact(), c.exact);
        EXPECT_EQ(some.staleReads != 0, !c.exact);
        if (c.exact) {
            EXPECT_TRUE(seen == every);
        }
        // The pictures differ from the clear colour, so the comparison sees the drawing.
        EXPECT_NE(every, std::vector<u8>(every.size(), every[0]));
    }
}

// Every frame wanted and shown for a pass, as a picture every pass sees them, but a picture asked only
// after the last: held past their display copies, the frames a later one replaced on the television are
// dropped, and the shown picture is the one drawing every frame gives, with one thread and with four. A
// frame dropped still leaves its clears for the next drawn frame (the last blends over the colour the
// one before it cleared to); frames that feed the next, or leave pixels the next reads, are still drawn.
// Whoever reads the frame buffer first draws what is held: only the last frame, the others dropped at
// the ends of the passes that showed the next.
TEST_F(DeviceFramesTest, FramesHeldUntilShownGiveThePictureOfEveryFrameDrawn) {
    const auto run = [&](Uses uses, bool onlyShown, bool frameBufferFirst) {
        for (u8* xfb : xfbs) std::memset(xfb, 0, 640 * 448 * 2);
        std::memset(texture, 0, 32 * 32 * 4);
        std::memset(pool, 0, kPoolBytes);
        GXDrawDone();
        Efb().Clear(0, 0, Platform::kEfbWidth, Platform::kEfbHeight, kClear, 0xFFFFFF);
        Platform::GxDeviceSetSelective(onlyShown);
        Platform::GxDeviceDrawOnlyShown(onlyShown);
        Platform::GxDeviceWantFrames(true);
        for (u32 i = 0; i < kFrames; ++i) {
            Frame(uses, i);
            VISetNextFrameBuffer(xfbs[i % 2]);
            VIFlush();
            Platform::ViRaiseRetrace();
            Platform::GxDeviceEndPass(i + 1);
        }
        if (uses == Uses::Painted) Paint(kFrames);
        if (frameBufferFirst) Efb();
        u32 width = 0, height = 0;
        Platform::GxPicture rgb;
        EXPECT_TRUE(Platform::GxShownPicture(width, height, rgb));
        EXPECT_TRUE(Platform::GxDeviceShownExact());
        return std::pair{std::vector<u8>(rgb.begin(), rgb.end()), Platform::GxDeviceFrameCounts()};
    };
    const struct {
        Uses uses;
        u64 drawn;  // of six, only the last frame's picture asked for
    } cases[] = {
        {Uses::Nothing, 1}, {Uses::ClearsLeftForLater, 1}, {Uses::TilesIntoQuarters, 1}, {Uses::Painted, 1},
        // A quad that reads the frame buffer is kept like any other draw: its vertices as the bytes the
        // arrays held at the draw, decoded when the shown frame is drawn.
        {Uses::IndexedBlendedQuad, 1},
        {Uses::Trail, kFrames}, {Uses::Overlay, kFrames},
        // Frame 0 is drawn for the layer it leaves before its covers are learnt; then only the shown one.
        {Uses::Layer, 2},
    };
    for (const u32 threads : {1u, 4u}) {
        Platform::GxDeviceSetRasterThreads(threads);
        for (const auto& c : cases) {
            const bool frameBufferFirst = threads == 4;
            SCOPED_TRACE(testing::Message() << "uses " << static_cast<int>(c.uses) << ", threads " << threads);
            const auto [every, all] = run(c.uses, false, false);
            EXPECT_EQ(all.drawn, kFrames);
            const auto [seen, some] = run(c.uses, true, frameBufferFirst);
            EXPECT_EQ(some.drawn, c.drawn);
            EXPECT_EQ(some.drawn + some.skipped, kFrames);
            EXPECT_EQ(some.staleReads, 0u);
            EXPECT_TRUE(seen == every);
            EXPECT_NE(every, std::vector<u8>(every.size(), every[0]));
        }
    }
    Platform::GxDeviceDrawOnlyShown(false);
    Platform::GxDeviceSetRasterThreads(1);
}

// Several threads drawing bands of rows, and each making its share of every copy's rows, leave the bytes
// one thread leaves, frame after frame, with every frame drawn and with only those seen (clears of frames
// not drawn made later in the pixel format they were left in), and count the same pixels and triangles.
TEST_F(DeviceFramesTest, BandsDrawnByFourThreadsGiveTheBytesOfOne) {
    struct Drawn {
        std::vector<u8> shown;
        u64 pixels = 0, triangles = 0;
    };
    const auto run = [&](Uses uses, bool selective, u32 threads) {
        Platform::GxDeviceSetRasterThreads(threads);
        EXPECT_EQ(Platform::GxDeviceRasterThreads(), threads);
        const u64 pixels = Platform::GxDevicePixelsDrawn(), triangles = Platform::GxDeviceTrianglesDrawn();
        Drawn d;
        d.shown = Run(uses, selective);
        d.pixels = Platform::GxDevicePixelsDrawn() - pixels;
        d.triangles = Platform::GxDeviceTrianglesDrawn() - triangles;
        return d;
    };
    for (const Uses uses : {Uses::WideTrail, Uses::WideCopies, Uses::Layer, Uses::ReadTwoFramesOn, Uses::LayerClearedInRgba6WantedLate,
                            Uses::TilesIntoQuarters, Uses::CopyInTheGapsOfAnOlder}) {
        for (const bool selective : {false, true}) {
            SCOPED_TRACE(testing::Message() << "uses " << static_cast<int>(uses) << (selective ? ", selective" : ""));
            // Quads drawn once are known from then on (a known quad of a frame not drawn is kept, not
            // drawn): every run after the first knows the same.
            run(uses, selective, 1);
            const Drawn one = run(uses, selective, 1);
            const std::vector<u8> wideOne(wide, wide + kWideBytes);
            // Each thread its own bands first, and bands handed out by a shuffle, most of them taken
            // from the threads that own them by the others.
            for (const auto& [threads, order] : {std::pair{4u, 0u}, std::pair{3u, 0u}, std::pair{4u, 0x5BD1E995u}}) {
                SCOPED_TRACE(testing::Message() << threads << " threads, order " << order);
                Platform::GxDeviceSetBandOrder(order);
                const Drawn more = run(uses, selective, threads);
                Platform::GxDeviceSetBandOrder(0);
                EXPECT_TRUE(more.shown == one.shown);
                EXPECT_TRUE(std::vector<u8>(wide, wide + kWideBytes) == wideOne);
                EXPECT_EQ(more.pixels, one.pixels);
                EXPECT_EQ(more.triangles, one.triangles);
            }
            EXPECT_GT(one.pixels, 0u);
        }
    }
    // The wide copies reach the picture: the screen's copy, read back, is not the clear colour.
    run(Uses::WideCopies, false, 1);
    EXPECT_GT(std::count_if(wide, wide + kWideBytes, [](u8 v) { return v != 0; }), 30'000);
    // The fan covers rows of every band: what it left differs from the clear colour far down the screen.
    const Drawn wide = run(Uses::WideTrail, false, 3);
    EXPECT_GT(wide.pixels, 6u * 250'000u);
    Platform::GxDeviceSetRasterThreads(1);
}

// Draws whose vertices all lie to one side of the scissor box (beside, above and below it, far away) are
// passed over before their set-up, among draws that draw: a triangle whose corners all lie outside the box
// but on different sides of it, one reaching past the box from inside, and one in perspective with a
// corner behind the eye. The bytes and the counts are one thread's.
TEST_F(DeviceFramesTest, DrawsOffTheScissorBoxAreTheSameWithThreads) {
    u8* image = GxRasterTesting::Rgba8Image(8, 8, [](u32 x, u32 y) { return Rgba(31 * x, 29 * y, 200, 255); });
    const auto draw = [&](u32 threads) {
        const u64 triangles = ClearedInScissorBox(threads);
        GxRasterTesting::LoadTexture(GX_TEXMAP0, image, 8, 8, GX_TF_RGBA8);
        Format(true);
        GXSetNumTexGens(1);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
        // Off the box: right of it, left, past its right edge (by less than a pixel: its triangles are
        // counted, though they hold no pixel centre inside the box), above it, far above and far below.
        for (const f32 x : {9000.0f, -5000.0f, 402.0f, 400.4f}) Rect(x, 150, x + 40, 190, 0.5f, 0xFFFFFFFF, 1);
        for (const f32 y : {60.0f, -900.0f, 2000.0f}) Rect(150, y, 190, y + 40, 0.5f, 0xFFFFFFFF, 1);
        Rect(120, 140, 160, 180, 0.5f, 0xFFFFFFFF, 1);
        Format(false);
        GXSetNumTexGens(0);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        Draw(GX_TRIANGLES, {{-400, 100, 0.5f, Rgba(250, 0, 0, 255)}, {900, 100, 0.5f, Rgba(0, 250, 0, 255)}, {250, 1200, 0.5f, Rgba(0, 0, 250, 255)}});
        Rect(380, 300, 700, 330, 0.4f, Rgba(90, 90, 20, 255));
        Rect(-30, 315, 20, 318, 0.4f, Rgba(90, 20, 90, 255));
        // Perspective: the far corners lie behind the eye, the near ones left of the box.
        f32 p[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -0.1f}, {0, 0, -1, 0}};
        GXSetProjection(p, GX_PERSPECTIVE);
        Draw(GX_QUADS, {{-3.0f, -0.2f, -1.0f, Rgba(255, 255, 0, 255)}, {-1.5f, -0.2f, -1.0f, Rgba(255, 0, 255, 255)},
                        {2.0f, 0.3f, 1.0f, Rgba(0, 255, 255, 255)}, {-2.0f, 0.3f, 1.0f, Rgba(255, 255, 255, 255)}});
        ScreenProjection();
        GXSetScissor(0, 0, 640, 448);
        std::pair<std::vector<u8>, u64> d{Picture(640, 448), Platform::GxDeviceTrianglesDrawn() - triangles};
        Platform::GxDeviceSetRasterThreads(1);
        return d;
    };
    const auto one = draw(1);
    const auto four = draw(4);
    EXPECT_TRUE(four.first == one.first);
    EXPECT_EQ(four.second, one.second);
    // The box is drawn: the quad inside it, the triangle over it and the quad reaching in from the right.
    const auto at = [&](u32 x, u32 y) { return std::vector<u8>(one.first.begin() + 4 * (640 * y + x), one.first.begin() + 4 * (640 * y + x) + 3); };
    EXPECT_NE(at(130, 150), at(50, 50));
    EXPECT_NE(at(250, 140), at(50, 50));
    EXPECT_NE(at(395, 310), at(50, 50));
    EXPECT_EQ(at(50, 50), at(500, 400));
}

// Draws placed by their position matrix, looked at off the scissor box (100, 120)-(400, 320) before
// their set-up: turned a quarter onto the box from off it, mirrored and halved to 1.4 pixels past each
// edge (their triangles counted, though they hold no pixel centre inside) and to 2.6 pixels past (none),
// and with a matrix of their own per vertex that the current one would put off the box. The bytes and
// the triangle counts are one thread's, which draws without the look.
TEST_F(DeviceFramesTest, DrawsPlacedByTheirMatricesOffTheScissorBoxAreTheSameWithThreads) {
    // x' = 500 - y, y' = x - 400: (600..640, 250..290) goes to (210..250, 200..240).
    const Mtx quarter = {{0, -1, 0, 500}, {1, 0, 0, -400}, {0, 0, 1, 0}};
    // x' = 600 - x / 2, y' = y / 2: a rect of [x0, x1) lands on (600 - x1 / 2, 600 - x0 / 2).
    const Mtx mirrored = {{-0.5f, 0, 0, 600}, {0, 0.5f, 0, 0}, {0, 0, 1, 0}};
    const Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const auto draw = [&](u32 threads) {
        const u64 triangles = ClearedInScissorBox(threads);
        GXLoadPosMtxImm(quarter, GX_PNMTX0);
        GXSetCurrentMtx(GX_PNMTX0);
        Rect(600, 250, 640, 290, 0.5f, Rgba(200, 40, 40, 255));
        GXLoadPosMtxImm(mirrored, GX_PNMTX0);
        for (const f32 past : {1.4f, 2.6f}) {
            // Left of the box, right of it (on screen), above and below it.
            const f32 left = 2 * (600 - (100 - past)), right = 2 * (600 - (400 + past));
            Rect(left, 300, left + 40, 340, 0.5f, Rgba(40, 200, 40, 255));
            Rect(right - 40, 300, right, 340, 0.5f, Rgba(40, 200, 40, 255));
            Rect(500, 2 * (120 - past) - 40, 540, 2 * (120 - past), 0.5f, Rgba(40, 40, 200, 255));
            Rect(500, 2 * (320 + past), 540, 2 * (320 + past) + 40, 0.5f, Rgba(40, 40, 200, 255));
        }
        // Each vertex's own matrix (the second) puts it on the box; the current one, right of it.
        GXLoadPosMtxImm(identity, GX_PNMTX0);
        const Mtx back = {{1, 0, 0, -800}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        constexpr u32 kSecond = GX_PNMTX0 + 3;  // the next matrix's rows
        GXLoadPosMtxImm(back, kSecond);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        for (const auto& [x, y] : {std::pair{1100.0f, 150.0f}, {1150.0f, 150.0f}, {1150.0f, 190.0f}, {1100.0f, 190.0f}}) {
            GXMatrixIndex1u8(kSecond);
            GXPosition3f32(x, y, 0.5f);
            GXColor1u32(Rgba(200, 200, 40, 255));
        }
        GXEnd();
        Format(false);
        // In perspective, two corners left of the box and two behind the eye: cut by the near plane, the
        // quad reaches across the box to far right of it.
        GXDrawDone();
        const u64 flat = Platform::GxDeviceTrianglesDrawn() - triangles;
        f32 p[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -0.1f}, {0, 0, -1, 0}};
        GXSetProjection(p, GX_PERSPECTIVE);
        Draw(GX_QUADS, {{-3.0f, 0, -1.0f, Rgba(40, 200, 200, 255)}, {-3.0f, 0.5f, -1.0f, Rgba(40, 200, 200, 255)},
                        {3.0f, 0.5f, 0.5f, Rgba(40, 200, 200, 255)}, {3.0f, 0, 0.5f, Rgba(40, 200, 200, 255)}});
        ScreenProjection();
        GXSetScissor(0, 0, 640, 448);
        std::tuple<std::vector<u8>, u64, u64> d{Picture(640, 448), Platform::GxDeviceTrianglesDrawn() - triangles, flat};
        Platform::GxDeviceSetRasterThreads(1);
        return d;
    };
    const auto [onePicture, oneTriangles, oneFlat] = draw(1);
    const auto [fourPicture, fourTriangles, fourFlat] = draw(4);
    EXPECT_TRUE(fourPicture == onePicture);
    EXPECT_EQ(fourTriangles, oneTriangles);
    // Drawn: the turned quad and the one of its own matrices, two triangles each; counted: the four at
    // 1.4 pixels past.
    EXPECT_EQ(oneFlat, 2u * 2u + 4u * 2u);
    EXPECT_EQ(fourFlat, oneFlat);
    EXPECT_GT(oneTriangles, oneFlat);
    const auto at = [&](u32 x, u32 y) { return std::vector<u8>(onePicture.begin() + 4 * (640 * y + x), onePicture.begin() + 4 * (640 * y + x) + 3); };
    EXPECT_EQ(at(230, 230), (std::vector<u8>{200, 40, 40}));
    EXPECT_EQ(at(325, 170), (std::vector<u8>{200, 200, 40}));
    EXPECT_NE(at(150, 200), at(50, 50));
    EXPECT_EQ(at(101, 310), at(50, 50));
}

// Texture copies that the threads owning their rows make alone, copies every thread comes to first, the
// draws that read them, a copy over part of an earlier one's bytes, more textures in one frame than the
// shared decodes hold, pixel formats changed between draws and a palette a copy wrote: the same bytes
// with 2, 3 and 4 threads as with one, whatever order the threads take the bands in.
TEST_F(DeviceFramesTest, CopiesAndTexturesSharedByThreadsGiveTheBytesOfOne) {
    static const u8 kKeepRows[7] = {0, 0, 21, 22, 21, 0, 0};
    static const u8 kVertical[7] = {4, 8, 12, 16, 12, 8, 4};
    struct CopyCase {
        const char* name;
        u16 top;  // of the copy's source, 8 columns in, 600 wide and 384 high
        bool box;
        u32 format;
        const u8* filter;  // the vertical filter, or none
        u32 height;        // of the destination, whose rows the source's height would give otherwise
    };
    const CopyCase cases[] = {
        {"block rows inside bands, from the middle of one", 24, false, GX_TF_RGBA8, nullptr, 0},
        {"box-filtered block rows, from the second half of a band", 40, true, GX_TF_I8, nullptr, 0},
        {"under the filter that keeps each row", 16, false, GX_TF_RGB565, kKeepRows, 0},
        {"under a filter that weighs the rows about", 16, false, GX_TF_RGBA8, kVertical, 0},
        {"block rows straddling bands", 6, false, GX_TF_IA8, nullptr, 0},
        {"of depth, which no filter weighs", 32, true, GX_TF_Z24X8, kVertical, 0},
        {"box-filtered, cut short by the destination", 16, true, GX_TF_RGBA8, nullptr, 100},
    };
    constexpr u32 kTextures = 80, kImageBytes = 640 * 448 * 4;
    u8* image = GxRasterTesting::ConsoleBytes(kImageBytes);
    u8* small = GxRasterTesting::ConsoleBytes(kTextures * 8 * 8 * 4);
    u8* palette = GxRasterTesting::ConsoleBytes(16 * 16 * 2);
    u8* indices = GxRasterTesting::Bytes8Image(16, 16, [](u32 x, u32 y) { return static_cast<u8>((x * 37 + y * 101) % 256); });
    // What `draw` draws textured by map 0, blended over the picture by its alpha; the state is put back after.
    const auto blended = [&](auto draw) {
        Format(true);
        GXSetNumTexGens(1);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        draw();
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        Format(false);
        GXSetNumTexGens(0);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    };
    const auto textured = [&](u8* at, u32 w, u32 h, u32 format, u32 alpha) {
        GxRasterTesting::LoadTexture(GX_TEXMAP0, at, w, h, format, GX_CLAMP, GX_LINEAR);
        blended([&] {
            // Slanted, so that each row reads its own texels.
            Draw(GX_QUADS, {{0, 0, 0.5f, Rgba(255, 230, 200, alpha), 0.02f, 0}, {640, 6, 0.5f, Rgba(255, 230, 200, alpha), 1, 0.03f},
                            {634, 528, 0.5f, Rgba(200, 255, 230, alpha), 0.97f, 1}, {3, 520, 0.5f, Rgba(200, 255, 230, alpha), 0, 0.98f}},
                 1);
        });
    };
    const auto copy = [&](const CopyCase& c, u16 top, u8* to, bool clear) {
        GXSetTexCopySrc(8, top, 600, 384);
        GXSetTexCopyDst(c.box ? 300 : 600, static_cast<u16>(c.height != 0 ? c.height : c.box ? 192 : 384), c.format, c.box ? TRUE : FALSE);
        GXSetCopyFilter(FALSE, kSamples, c.filter != nullptr ? TRUE : FALSE, c.filter != nullptr ? c.filter : kKeepRows);
        GXSetCopyClear({90, 30, 160, 255}, 0x400000);
        GXCopyTex(to, clear ? TRUE : FALSE);
    };
    const auto frame = [&](const CopyCase& c, u32 i) {
        // Rows that all differ, depth that differs along them, and a fan over every band.
        GXSetZMode(TRUE, GX_LEQUAL, TRUE);
        Draw(GX_QUADS, {{0, 0, 0.9f, Rgba(250, 10, 40 * i, 255)}, {640, 9, 0.1f, Rgba(10, 240, 90, 255)},
                        {631, 528, 0.6f, Rgba(40, 70, 250, 255)}, {4, 519, 0.2f, Rgba(220, 200, 10, 255)}});
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        std::vector<V> fan = {{321.5f + 3.0f * static_cast<f32>(i), 250.3f, 0.3f, Rgba(255, 255, 255, 180)}};
        for (u32 k = 0; k <= 14; ++k) {
            const f32 a = static_cast<f32>(k) * 0.4488f + 0.05f * static_cast<f32>(i);
            fan.push_back({321.5f + 420.0f * std::cos(a), 250.3f + 330.0f * std::sin(a), 0.05f * static_cast<f32>(k % 7),
                           Rgba(17 * k % 256, 250 - 11 * k, 60 + 13 * k, 40 + 14 * k)});
        }
        Draw(GX_TRIANGLEFAN, fan);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        GXSetZMode(FALSE, GX_ALWAYS, FALSE);
        // The first band's rows drawn over and over, so that the other threads go on ahead, then more
        // textures than the decodes hold, each read once, in rows of every band.
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        for (u32 k = 0; k < 40; ++k) Rect(0, 0, 640, 16, 0.5f, Rgba(6 * k, 255 - 5 * k, 100, 30));
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        for (u32 t = 0; t < kTextures; ++t) {
            GxRasterTesting::LoadTexture(GX_TEXMAP0, small + t * 256, 8, 8, GX_TF_RGBA8);
            Format(true);
            GXSetNumTexGens(1);
            GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
            GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
            GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
            const f32 x = static_cast<f32>(t % 10) * 64.0f, y = static_cast<f32>(t / 10) * 56.0f + static_cast<f32>(i);
            Rect(x, y, x + 40, y + 40, 0.5f, 0xFFFFFFFF, 1);
        }
        Format(false);
        GXSetNumTexGens(0);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        // The copy; at once one made as it but two block rows on, and another over part of their bytes,
        // its block rows from other bands; the first and the last read over the screen; the first again,
        // cleared behind, read at once.
        const u32 w = c.box ? 300 : 600, h = c.box ? 192 : 384;
        const u32 format = c.format == GX_TF_Z24X8 ? GX_TF_RGBA8 : c.format;
        const u32 blockRow = (c.format == GX_TF_I8 ? 32u * (w / 8) : c.format == GX_TF_RGBA8 || c.format == GX_TF_Z24X8 ? 64u * (w / 4) : 32u * (w / 4));
        copy(c, c.top, image, false);
        copy(c, c.top, image + 2 * blockRow, false);
        copy(c, static_cast<u16>(c.top + (c.box ? 40 : 20)), image + blockRow, false);
        textured(image, w, h, format, 160);
        textured(image + blockRow, w, h - 4, format, 120);
        copy(c, c.top, image, true);
        textured(image, w, h, format, 100);
        // Pixel formats: one for a draw, then the first again twice.
        GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
        Rect(60, 100 + 5.0f * static_cast<f32>(i), 580, 300, 0.3f, Rgba(201, 77, 133, 99));
        GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        Rect(30, 20, 90, 500, 0.3f, Rgba(20, 177, 33, 255));
        // A palette a copy has just written, read by an indexed image repeated over the screen.
        GXSetTexCopySrc(0, 200, 16, 16);
        GXSetTexCopyDst(16, 16, GX_TF_RGB565, FALSE);
        GXCopyTex(palette, FALSE);
        GXTlutObj tlut;
        GXInitTlutObj(&tlut, palette, GX_TL_RGB565, 256);
        GXLoadTlut(&tlut, 0);
        GXTexObj indexed;
        GXInitTexObjCI(&indexed, indices, 16, 16, GX_TF_C8, GX_REPEAT, GX_REPEAT, FALSE, 0);
        GXInitTexObjLOD(&indexed, GX_NEAR, GX_NEAR, 0, 0, 0, FALSE, FALSE, GX_ANISO_1);
        GXLoadTexObj(&indexed, GX_TEXMAP0);
        blended([&] {
            Draw(GX_QUADS, {{0, 0, 0.5f, Rgba(255, 255, 255, 90), 0, 0}, {640, 0, 0.5f, Rgba(255, 255, 255, 90), 20, 0},
                            {640, 528, 0.5f, Rgba(255, 255, 255, 90), 20, 16}, {0, 528, 0.5f, Rgba(255, 255, 255, 90), 0, 16}},
                 1);
        });
        GXSetDispCopySrc(0, 0, 640, 448);
        GXSetDispCopyDst(640, 448);
        GXSetDispCopyYScale(1.0f);
        GXSetCopyFilter(FALSE, kSamples, c.filter != nullptr ? TRUE : FALSE, c.filter != nullptr ? c.filter : kKeepRows);
        GXSetCopyClear({0, 0, 0, 255}, 0xFFFFFF);
        GXCopyDisp(xfbs[i % 2], TRUE);
        GXDrawDone();
    };
    struct Drawn {
        std::vector<u8> shown, copied;
        u64 pixels = 0, triangles = 0;
    };
    const auto run = [&](const CopyCase& c, u32 threads) {
        Platform::GxDeviceSetRasterThreads(threads);
        std::memset(image, 0, kImageBytes);
        std::memset(palette, 0, 16 * 16 * 2);
        for (u32 t = 0; t < kTextures * 64; ++t) {
            const u32 v = (t * 2654435761u) | 0xFFu;  // no two textures alike
            for (u32 b = 0; b < 4; ++b) small[t * 4 + b] = static_cast<u8>(v >> (8 * b));
        }
        GXDrawDone();
        Efb().Clear(0, 0, Platform::kEfbWidth, Platform::kEfbHeight, kClear, 0xFFFFFF);
        const u64 pixels = Platform::GxDevicePixelsDrawn(), triangles = Platform::GxDeviceTrianglesDrawn();
        for (u32 i = 0; i < 2; ++i) frame(c, i);
        Drawn d;
        d.shown.assign(xfbs[1], xfbs[1] + 640 * 448 * 2);
        d.copied.assign(image, image + kImageBytes);
        d.pixels = Platform::GxDevicePixelsDrawn() - pixels;
        d.triangles = Platform::GxDeviceTrianglesDrawn() - triangles;
        return d;
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn one = run(c, 1);
        // The copies and the draws reach the picture.
        EXPECT_GT(std::count_if(one.copied.begin(), one.copied.end(), [](u8 v) { return v != 0; }), 30'000);
        EXPECT_GT(one.pixels, 1'500'000u);
        // The threads take the bands top to bottom, then in orders of their own.
        const std::pair<u32, u32> runs[] = {{2, 0}, {3, 0}, {4, 0}, {4, 1}, {3, 0x9E3779B9u}, {2, 77}};
        for (const auto& [threads, order] : runs) {
            SCOPED_TRACE(testing::Message() << threads << " threads, order " << order);
            Platform::GxDeviceSetBandOrder(order);
            const Drawn more = run(c, threads);
            EXPECT_TRUE(more.shown == one.shown);
            EXPECT_TRUE(more.copied == one.copied);
            EXPECT_EQ(more.pixels, one.pixels);
            EXPECT_EQ(more.triangles, one.triangles);
        }
        Platform::GxDeviceSetBandOrder(0);
    }
    Platform::GxDeviceSetRasterThreads(1);
}

// A large image is compared with what it was decoded from, kept and decoded in pieces that the threads
// share: one whose last texels alone changed is read anew after the caches are told, one put back as it
// was is read as it was, on four threads as on one.
TEST_F(DeviceFramesTest, ALargeImageChangedOnlyInItsLastTexelsIsReadAnew) {
    constexpr u32 kW = 640, kH = 448;
    u8* image = GxRasterTesting::Rgba8Image(kW, kH, [](u32 x, u32 y) { return Rgba(x % 256, y % 256, (x + y) % 256, 255); });
    // The last texel's bytes in its 4 x 4 block: alpha and red, then green and blue 32 bytes on.
    u8* last = image + (u64{kH / 4 - 1} * (kW / 4) + (kW / 4 - 1)) * 64 + (3 * 4 + 3) * 2;
    const auto draw = [&] {
        GxRasterTesting::LoadTexture(GX_TEXMAP0, image, kW, kH, GX_TF_RGBA8);
        Format(true);
        GXSetNumTexGens(1);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
        Rect(0, 0, kW, kH, 0.5f, 0xFFFFFFFF, 1);
        return At(kW - 1, kH - 1);
    };
    const auto set = [&](u32 rgba) {
        last[0] = static_cast<u8>(rgba);
        last[1] = static_cast<u8>(rgba >> 24);
        last[32] = static_cast<u8>(rgba >> 16);
        last[33] = static_cast<u8>(rgba >> 8);
        GXInvalidateTexAll();
    };
    const u32 first = Rgba(639 % 256, 447 % 256, (639 + 447) % 256, 255);
    for (const u32 threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        Platform::GxDeviceSetRasterThreads(threads);
        set(first);
        EXPECT_EQ(draw(), first);
        set(Rgba(10, 220, 30, 255));
        EXPECT_EQ(draw(), Rgba(10, 220, 30, 255));
        set(first);
        EXPECT_EQ(draw(), first);
        EXPECT_EQ(At(kW - 2, kH - 1), Rgba(638 % 256, 447 % 256, (638 + 447) % 256, 255));
    }
    Platform::GxDeviceSetRasterThreads(1);
}

// The last whole frame, recorded as the device received it and written to a file, draws again without
// the GPU's stream into the display copy the run made, on one thread or four: its texture is the last
// frame's copy, kept as the frame first read it.
TEST_F(DeviceFramesTest, ARecordedFrameReplaysToTheDisplayCopyItMade) {
    const Testing::TempDir folder;
    const std::string path = (folder.Path() / "frame.gxframe").string();
    Platform::GxDeviceRecordFrames(true);
    const std::vector<u8> shown = Run(Uses::WideTrail, false);
    std::string error;
    ASSERT_TRUE(Platform::GxDeviceWriteRecordedFrame(path, &error)) << error;
    Platform::GxDeviceRecordFrames(false);
    EXPECT_FALSE(Platform::GxDeviceWriteRecordedFrame(path + "2", &error));
    EXPECT_EQ(error, "no whole frame was recorded");

    Platform::GxRecordedFrame frame;
    ASSERT_TRUE(Platform::GxReadRecordedFrame(path, frame, &error)) << error;
    // The fan and the dot, the texture copy, the display copy; the texture's 4 KiB and nothing else.
    ASSERT_EQ(frame.ops.size(), 4u);
    EXPECT_EQ(frame.ops[2].kind, Platform::GxRecordedFrame::Kind::CopyTex);
    EXPECT_EQ(frame.ops[3].kind, Platform::GxRecordedFrame::Kind::CopyDisp);
    ASSERT_EQ(frame.memory.size(), 1u);
    EXPECT_EQ(frame.memory[0].bytes.size(), 32u * 32u * 4u);
    // Two more blocks the frame does not read: one of a whole 64 KiB and a few bytes more, and a later one
    // over part of it, whose bytes are the ones left there.
    std::vector<u8> expected(kWideBytes);
    for (u32 i = 0; i < kWideBytes; ++i) expected[i] = static_cast<u8>(i * 7 + 1);
    const auto block = [&](const u8* at, const u8* bytes, size_t size) {
        frame.memory.emplace_back();
        frame.memory.back().phys = Platform::GxHostToPhys(at);
        frame.memory.back().bytes.assign(bytes, bytes + size);
    };
    block(wide, expected.data(), kWideBytes);
    const std::vector<u8> over(600, 0xEE);
    block(wide + 65'000, over.data(), over.size());
    std::fill(expected.begin() + 65'000, expected.begin() + 65'600, 0xEE);
    // Four threads also taking the pieces of what is put back last first.
    for (const auto& [threads, order] : {std::pair{1u, 0u}, std::pair{4u, 0u}, std::pair{4u, 3u}}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, order " << order);
        Platform::GxDeviceSetBandOrder(order);
        u8* last = xfbs[(kFrames - 1) % 2];
        std::memset(last, 0, 640 * 448 * 2);
        std::memset(texture, 0, 32 * 32 * 4);  // the replay puts back what the frame read
        std::memset(wide, 0, kWideBytes);
        wide[kWideBytes - 1] = 5;
        Platform::GxFrameReplayer replayer(threads);
        EXPECT_GT(replayer.Replay(frame), 250'000u);
        EXPECT_TRUE(std::vector<u8>(last, last + 640 * 448 * 2) == shown);
        EXPECT_TRUE(std::vector<u8>(wide, wide + kWideBytes) == expected);
    }
    Platform::GxDeviceSetBandOrder(0);
}

// A shared frame replayed again by the same replayer puts back only what its copies may have changed,
// keeps its decoded textures and clears only where the frame may draw: each replay still draws from the
// recorded state, as a replay by reference does. Here the frame's copy overwrites the texture it first drew (recorded as the last frame's copy,
// part of it under a later block of other bytes) and draws it again, so the decode kept at the frame's
// end is of the new copy; a second frame replayed in between holds other bytes for the image no copy
// writes.
TEST_F(DeviceFramesTest, AFrameReplayedAgainDrawsFromItsRecordedState) {
    const Testing::TempDir folder;
    const std::string path = (folder.Path() / "frame.gxframe").string();
    Platform::GxDeviceRecordFrames(true);
    for (u32 k = 0; k < 32 * 32 * 4; ++k) other[k] = static_cast<u8>(k * 13 + 5);
    Run(Uses::TrailReadAgain, false);
    std::string error;
    ASSERT_TRUE(Platform::GxDeviceWriteRecordedFrame(path, &error)) << error;
    Platform::GxDeviceRecordFrames(false);
    Platform::GxRecordedFrame read;
    ASSERT_TRUE(Platform::GxReadRecordedFrame(path, read, &error)) << error;
    ASSERT_EQ(read.memory.size(), 3u);
    read.memory.push_back({Platform::GxHostToPhys(texture) + 512, {}});
    read.memory.back().bytes.assign(256, 0xC3);
    const auto frame = std::make_shared<const Platform::GxRecordedFrame>(read);
    for (Platform::GxRecordedFrame::Block& block : read.memory) {
        if (block.phys == Platform::GxHostToPhys(other)) std::fill(block.bytes.begin(), block.bytes.end(), u8{0x5A});
    }
    const auto second = std::make_shared<const Platform::GxRecordedFrame>(read);

    const u8* last = xfbs[(kFrames - 1) % 2];
    const auto drawn = [&](Platform::GxFrameReplayer& r) {
        const Platform::GxEfb& efb = r.Efb();
        const size_t n = size_t{Platform::kEfbWidth} * Platform::kEfbHeight;
        std::vector<u32> out(efb.ColourData(), efb.ColourData() + n);
        out.insert(out.end(), efb.DepthData(), efb.DepthData() + n);
        out.insert(out.end(), reinterpret_cast<const u32*>(last), reinterpret_cast<const u32*>(last + 640 * 448 * 2));
        return out;
    };
    Platform::GxFrameReplayer plain(1);
    plain.Replay(*frame);
    const std::vector<u32> expected = drawn(plain);
    for (const u32 threads : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        Platform::GxFrameReplayer replayer(threads), between(threads);
        for (u32 replay = 0; replay < 4; ++replay) {
            SCOPED_TRACE(testing::Message() << "replay " << replay);
            if (replay == 3) between.Replay(second);
            replayer.Replay(frame);
            EXPECT_TRUE(drawn(replayer) == expected);
        }
        EXPECT_EQ(replayer.Replay(std::shared_ptr<const Platform::GxRecordedFrame>{}), 0u);
        EXPECT_TRUE(drawn(replayer) == expected);
    }
}

// A replayer's threads between frames: frames back to back and frames apart by more than the threads
// look for the next (a few milliseconds, a paced frame's time) are each drawn whole, with one thread's
// bytes; after frames apart the threads sleep through the gaps, and after frames back to back they stop
// looking soon.
TEST_F(DeviceFramesTest, FramesBackToBackAndApartAreDrawnWholeAndTheThreadsSleepThroughGaps) {
    const Testing::TempDir folder;
    const std::string path = (folder.Path() / "frame.gxframe").string();
    Platform::GxDeviceRecordFrames(true);
    Run(Uses::WideCopies, false);
    std::string error;
    ASSERT_TRUE(Platform::GxDeviceWriteRecordedFrame(path, &error)) << error;
    Platform::GxDeviceRecordFrames(false);
    auto read = std::make_shared<Platform::GxRecordedFrame>();
    ASSERT_TRUE(Platform::GxReadRecordedFrame(path, *read, &error)) << error;
    const std::shared_ptr<const Platform::GxRecordedFrame> frame = read;
    const auto drawn = [](const Platform::GxFrameReplayer& r) {
        const size_t n = size_t{Platform::kEfbWidth} * Platform::kEfbHeight;
        std::vector<u32> out(r.Efb().ColourData(), r.Efb().ColourData() + n);
        out.insert(out.end(), r.Efb().DepthData(), r.Efb().DepthData() + n);
        return out;
    };
    Platform::GxFrameReplayer one(1);
    const u64 pixels = one.Replay(frame);
    ASSERT_GT(pixels, 250'000u);
    const std::vector<u32> expected = drawn(one);

    // A replay that never ends is a thread asleep that nobody woke: fail instead of hanging.
    struct Watchdog {
        std::mutex lock;
        std::condition_variable over;
        bool done = false;
        std::thread watch{[this] {
            std::unique_lock<std::mutex> hold(lock);
            if (!over.wait_for(hold, std::chrono::seconds(60), [this] { return done; })) {
                std::fprintf(stderr, "a replay never ended: a raster thread was not woken\n");
                std::_Exit(1);
            }
        }};
        ~Watchdog() {
            {
                const std::lock_guard<std::mutex> hold(lock);
                done = true;
            }
            over.notify_all();
            watch.join();
        }
    } watchdog;
    // The threads the four-thread replayer starts: the process's tasks that were not there before it.
    const auto tasks = [] {
        std::vector<long> ids;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ids.push_back(std::stol(entry.path().filename().string()));
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const std::vector<long> before = tasks();
    Platform::GxFrameReplayer four(4);
    std::vector<long> workers;
    const std::vector<long> after = tasks();
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(workers));
    ASSERT_EQ(workers.size(), 3u);
    // Their processor time, by each one's own clock (the kernel's per-thread clock of a task id).
    const auto cpuMs = [&] {
        double ms = 0;
        for (const long id : workers) {
            timespec t{};
            if (clock_gettime(static_cast<clockid_t>((~static_cast<clockid_t>(id) << 3) | 6), &t) == 0) {
                ms += static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
            }
        }
        return ms;
    };
    // Each replay after a gap (ms), the processor time of the gaps marked kept by kind.
    enum Measured { kNone, kAfterBackToBack, kPaced };
    struct Gap {
        u32 ms;
        Measured measured;
    };
    std::vector<Gap> gaps(8, Gap{0, kNone});
    for (const Gap g : {Gap{3, kNone}, {0, kNone}, {0, kNone}, {20, kNone}, {0, kNone}, {3, kNone}, {3, kNone}, {0, kNone}, {0, kNone}}) gaps.push_back(g);
    for (u32 round = 0; round < 3; ++round) {
        for (u32 k = 0; k < 4; ++k) gaps.push_back(Gap{0, kNone});
        gaps.push_back(Gap{50, kAfterBackToBack});
    }
    for (u32 k = 0; k < 3; ++k) gaps.push_back(Gap{12, kNone});
    for (u32 k = 0; k < 10; ++k) gaps.push_back(Gap{12, kPaced});
    std::vector<double> cpu[3];  // each gap's, by kind
    for (size_t k = 0; k < gaps.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "replay " << k << " after " << gaps[k].ms << " ms");
        const double start = cpuMs();
        std::this_thread::sleep_for(std::chrono::milliseconds(gaps[k].ms));
        cpu[gaps[k].measured].push_back(cpuMs() - start);
        // The last replay's bytes, after a gap only, so that frames back to back follow each other closely.
        if (gaps[k].ms != 0) {
            EXPECT_TRUE(drawn(four) == expected);
        }
        ASSERT_EQ(four.Replay(frame), pixels);
    }
    EXPECT_TRUE(drawn(four) == expected);
    // After frames back to back each thread looks about a millisecond (3 ms of the three threads'
    // time a gap, 150 ms if they never stopped), and after frames apart they sleep at once (3 ms a gap
    // if they looked through each).
    for (const double ms : cpu[kAfterBackToBack]) EXPECT_LT(ms, 20.0);
    EXPECT_LT(std::accumulate(cpu[kPaced].begin(), cpu[kPaced].end(), 0.0), 6.0);
}

// A file that is not a whole recorded frame is refused with its reason, never read past its end.
TEST(RecordedFrameFile, DamagedFilesAreRefused) {
    Platform::GxRecordedFrame frame;
    frame.states.resize(1);
    frame.vertices.resize(3);
    frame.ops.push_back({Platform::GxRecordedFrame::Kind::Draw, GX_TRIANGLES, 0, 0, 0, 3, 0});
    frame.memory.push_back({0x80001000u, {}});
    frame.memory.back().bytes.assign(8, 7);
    const Testing::TempDir folder;
    const std::string path = (folder.Path() / "frame.gxframe").string();
    std::string error;
    ASSERT_TRUE(Platform::GxWriteRecordedFrame(path, frame, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    const std::vector<u8> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Platform::GxRecordedFrame read;
    ASSERT_TRUE(Platform::GxParseRecordedFrame(good.data(), good.size(), read, &error)) << error;
    EXPECT_EQ(read.ops.size(), 1u);
    EXPECT_EQ(read.memory[0].phys, 0x80001000u);

    const size_t header = 8 + 6 * 4, opsAt = header + sizeof(GxState) + 3 * sizeof(GxVertex);
    const auto word = [](std::vector<u8>& bytes, size_t at, u32 v) {
        for (u32 i = 0; i < 4; ++i) bytes[at + i] = static_cast<u8>(v >> (8 * i));
    };
    struct Damage {
        const char* why;
        std::function<void(std::vector<u8>&)> make;
    };
    const Damage damages[] = {
        {"not a recorded GPU frame", [](std::vector<u8>& b) { b[0] = 'X'; }},
        {"a recorded GPU frame cut short in its header", [](std::vector<u8>& b) { b.resize(20); }},
        {"a recorded GPU frame of another build (state or vertex of another size)", [&](std::vector<u8>& b) { word(b, 8, 4); }},
        {"a recorded GPU frame cut short in its states, vertices or operations", [&](std::vector<u8>& b) { word(b, 20, 0x40000000); }},
        {"a recorded GPU frame with an unknown operation", [&](std::vector<u8>& b) { word(b, opsAt, 9); }},
        {"a recorded GPU frame naming a state it does not hold", [&](std::vector<u8>& b) { word(b, opsAt + 12, 1); }},
        {"a recorded GPU frame naming vertices it does not hold", [&](std::vector<u8>& b) { word(b, opsAt + 16, 0xFFFFFFFE); }},
        {"a recorded GPU frame cut short in its memory", [](std::vector<u8>& b) { b.pop_back(); }},
        {"a recorded GPU frame with bytes after its end", [](std::vector<u8>& b) { b.push_back(0); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.why);
        std::vector<u8> bytes = good;
        d.make(bytes);
        EXPECT_FALSE(Platform::GxParseRecordedFrame(bytes.data(), bytes.size(), read, &error));
        EXPECT_EQ(error, d.why);
    }
    EXPECT_FALSE(Platform::GxReadRecordedFrame(path + ".none", read, &error));
}

}  // namespace
