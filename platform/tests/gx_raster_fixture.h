#pragma once
// A GPU with the pixel device on, drawing through the GX calls into the frame buffer, for the rasterizer's
// tests: a FIFO in console memory, a screen projection where one unit is one pixel and z from 0 (near)
// to 1 (far) is the depth, one stage passing the vertex colour, and helpers for textures and pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/console_memory.h"
#include "platform/gx.h"
#include "platform/gx_device.h"
#include "platform/gx_efb.h"
#include "platform/os.h"
#include "platform/vi.h"
#include "testing/gx_texture_writers.h"

namespace GxRasterTesting {

inline u8* ConsoleBytes(u32 bytes) {
    auto* at = static_cast<u8*>(OSAllocFromMEM1ArenaLo(bytes + 32, 32));
    std::memset(at, 0, bytes);
    return at;
}

// The television on: interlaced NTSC showing 640 x 448 frame buffers, not blanked.
inline void ShowNtsc640x448() {
    GXRenderModeObj mode{};
    mode.viTVmode = VI_TVMODE_NTSC_INT;
    mode.fbWidth = 640;
    mode.efbHeight = 448;
    mode.xfbHeight = 448;
    VIConfigure(&mode);
    VISetBlack(FALSE);
}

inline u8* InConsoleMemory(const std::vector<u8>& bytes) {
    u8* at = ConsoleBytes(static_cast<u32>(bytes.size()));
    std::memcpy(at, bytes.data(), bytes.size());
    return at;
}

// An RGBA8 image (texels 0xRRGGBBAA from `texel(x, y)`) in console memory, tiled as the GPU reads it.
inline u8* Rgba8Image(u32 w, u32 h, const std::function<u32(u32, u32)>& texel) {
    std::vector<u8> rows;
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            const u32 c = texel(x, y);
            rows.insert(rows.end(), {static_cast<u8>(c), static_cast<u8>(c >> 24), static_cast<u8>(c >> 16), static_cast<u8>(c >> 8)});
        }
    }
    return InConsoleMemory(Testing::TileRows(32, w, h, rows));
}

// An 8-bit image (I8, C8 indices) in console memory.
inline u8* Bytes8Image(u32 w, u32 h, const std::function<u8(u32, u32)>& value) {
    std::vector<u8> rows;
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) rows.push_back(value(x, y));
    }
    return InConsoleMemory(Testing::TileRows(8, w, h, rows));
}

inline void LoadTexture(u32 map, u8* image, u32 w, u32 h, u32 format, u32 wrap = GX_CLAMP, u32 filter = GX_NEAR) {
    GXTexObj object;
    GXInitTexObj(&object, image, static_cast<u16>(w), static_cast<u16>(h), format, wrap, wrap, FALSE);
    GXInitTexObjLOD(&object, filter, filter, 0.0f, 0.0f, 0.0f, FALSE, FALSE, GX_ANISO_1);
    GXLoadTexObj(&object, map);
}

constexpr u32 Rgba(u32 r, u32 g, u32 b, u32 a) { return (r << 24) | (g << 16) | (b << 8) | a; }

class RasterTest : public ::testing::Test {
protected:
    static constexpr u32 kClear = 0x000000FF;

    void SetUp() override {
        Platform::GxReset();
        Platform::ViReset();
        Platform::ViSetManualRetrace(true);
        fifo = ConsoleBytes(0x20000);
        GXInit(fifo, 0x20000);
        Platform::GxDeviceEnable(true);
        GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        GXDrawDone();
        Efb().Clear(0, 0, Platform::kEfbWidth, Platform::kEfbHeight, kClear, 0xFFFFFF);
        ScreenProjection();
        GXSetNumChans(1);
        GXSetNumTexGens(0);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        GXSetCullMode(GX_CULL_NONE);
        Format(false);
    }

    void TearDown() override {
        GXDrawDone();
        Platform::GxDeviceEnable(false);
        Platform::GxReset();
        Platform::ViReset();
    }

    static Platform::GxEfb& Efb() { return Platform::GxDeviceEfb(); }

    // `width` x `height` units from the top left across a viewport of `viewWidth` x `viewHeight` pixels;
    // z 0 is depth 0 and z 1 depth 0xFFFFFF.
    static void OrthoProjection(f32 width, f32 height, f32 viewWidth, f32 viewHeight) {
        Mtx44 p = {};
        p[0][0] = 2.0f / width;
        p[0][3] = -1.0f;
        p[1][1] = -2.0f / height;
        p[1][3] = 1.0f;
        p[2][2] = 1.0f;
        p[2][3] = -1.0f;
        p[3][3] = 1.0f;
        GXSetProjection(p, GX_ORTHOGRAPHIC);
        GXSetViewport(0, 0, viewWidth, viewHeight, 0, 1);
    }
    // One unit one pixel across the whole frame buffer.
    static void ScreenProjection() { OrthoProjection(640, 528, 640, 528); }

    // Vertices of position (x, y, z floats), colour (RGBA8) and, with `textured`, one set of (s, t) floats.
    static void Format(bool textured, u32 sets = 1) {
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        for (u32 k = 0; textured && k < sets; ++k) {
            GXSetVtxDesc(GX_VA_TEX0 + k, GX_DIRECT);
            GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0 + k, GX_TEX_ST, GX_F32, 0);
        }
    }

    struct V {
        f32 x, y, z;
        u32 rgba;
        f32 s = 0, t = 0;
    };

    static void Emit(const V& v, u32 sets) {
        GXPosition3f32(v.x, v.y, v.z);
        GXColor1u32(v.rgba);
        for (u32 k = 0; k < sets; ++k) GXTexCoord2f32(v.s, v.t);
    }

    static void Draw(u8 primitive, const std::vector<V>& vertices, u32 sets = 0) {
        GXBegin(primitive, GX_VTXFMT0, static_cast<u16>(vertices.size()));
        for (const V& v : vertices) Emit(v, sets);
        GXEnd();
    }

    // An axis-aligned rectangle [x0, x1) x [y0, y1) at depth z, one colour, texture 0..1 across.
    static void Rect(f32 x0, f32 y0, f32 x1, f32 y1, f32 z, u32 rgba, u32 sets = 0) {
        Draw(GX_QUADS, {{x0, y0, z, rgba, 0, 0}, {x1, y0, z, rgba, 1, 0}, {x1, y1, z, rgba, 1, 1}, {x0, y1, z, rgba, 0, 1}}, sets);
    }

    static u32 At(s32 x, s32 y) {
        GXDrawDone();
        return Efb().ReadColour(x, y);
    }
    static u32 DepthAt(s32 x, s32 y) {
        GXDrawDone();
        return Efb().ReadDepth(x, y);
    }

    // A w x h corner of the frame buffer as RGBA bytes (alpha forced opaque for the picture).
    static std::vector<u8> Picture(u32 w, u32 h, u32 left = 0, u32 top = 0) {
        GXDrawDone();
        std::vector<u8> rgba;
        for (u32 y = 0; y < h; ++y) {
            for (u32 x = 0; x < w; ++x) {
                const u32 c = Efb().ReadColour(static_cast<s32>(left + x), static_cast<s32>(top + y));
                rgba.insert(rgba.end(), {static_cast<u8>(c >> 24), static_cast<u8>(c >> 16), static_cast<u8>(c >> 8), 0xFF});
            }
        }
        return rgba;
    }

    // Pixels of the frame buffer other than the clear colour.
    static u32 Drawn() {
        GXDrawDone();
        u32 n = 0;
        for (u32 y = 0; y < Platform::kEfbHeight; ++y) {
            for (u32 x = 0; x < Platform::kEfbWidth; ++x) n += Efb().ReadColour(static_cast<s32>(x), static_cast<s32>(y)) != kClear ? 1 : 0;
        }
        return n;
    }

    // An RGBA8 image (`width` x `height` texels) drawn 32 x 32 at (x, y) through one stage that takes
    // its texels; the stage passes the vertex colour again after.
    static void Textured(u8* image, f32 x, f32 y, u32 width = 32, u32 height = 32) {
        LoadTexture(GX_TEXMAP0, image, width, height, GX_TF_RGBA8);
        Format(true);
        GXSetNumTexGens(1);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
        Rect(x, y, x + 32, y + 32, 0.5f, 0xFFFFFFFF, 1);
        Format(false);
        GXSetNumTexGens(0);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    }

    u8* fifo = nullptr;
};

}  // namespace GxRasterTesting
