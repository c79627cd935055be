// The rasterizer's vertex side through the GX calls: lighting channels, texture coordinate generation
// (a projected 3 x 4 generator, a sphere map), indirect offsets, and textures of each format on a quad.
#include <cmath>

#include "gx_raster_fixture.h"
#include "testing/golden.h"

namespace {

using namespace GxRasterTesting;
using GxRasterVertex = RasterTest;

// Position, normal (floats) and colour: a quad whose normals can differ left and right.
void NormalQuad(f32 x0, f32 y0, f32 x1, f32 y1, const f32 left[3], const f32 right[3], u32 rgba) {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const f32 xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (u32 i = 0; i < 4; ++i) {
        const f32* n = i == 1 || i == 2 ? right : left;
        GXPosition3f32(xs[i], ys[i], 0.5f);
        GXNormal3f32(n[0], n[1], n[2]);
        GXColor1u32(rgba);
    }
    GXEnd();
}

GXLightObj Light(u8 r, u8 g, u8 b, f32 k0 = 1.0f) {
    GXLightObj light{};
    GXInitLightPos(&light, 0, 0, 1.0e6f);  // far along +z: the direction to it is the z axis
    GXInitLightDir(&light, 0, 0, -1);
    GXInitLightColor(&light, GXColor{r, g, b, 255});
    GXInitLightAttn(&light, 1, 0, 0, k0, 0, 0);
    return light;
}

// Lit against unlit channels, one and four lights, each diffuse function and spot attenuation:
// colour = material x clamp(ambient + sum of light x diffuse x attenuation), ambient (40, 40, 40).
TEST_F(GxRasterVertex, LightingChannels) {
    const f32 up[3] = {0, 0, 1}, away[3] = {0, 0, -1};
    GXSetChanAmbColor(GX_COLOR0A0, GXColor{40, 40, 40, 40});
    GXSetChanMatColor(GX_COLOR0A0, GXColor{255, 255, 255, 255});
    const GXLightObj one = Light(100, 150, 200);
    GXLoadLightObjImm(&one, GX_LIGHT0);
    const GXLightObj quarter = Light(50, 50, 50);
    for (u32 i = 1; i < 4; ++i) GXLoadLightObjImm(&quarter, GX_LIGHT0 << i);
    struct Case { bool enable; u32 lights; u32 diffuse; u32 attn; const f32* normal; u32 want; };
    const Case cases[] = {
        {false, 1, GX_DF_CLAMP, GX_AF_NONE, up, Rgba(10, 20, 30, 255)},        // unlit: the vertex colour
        {true, 1, GX_DF_CLAMP, GX_AF_NONE, up, Rgba(140, 190, 240, 255)},      // one light facing it
        {true, 1, GX_DF_CLAMP, GX_AF_NONE, away, Rgba(40, 40, 40, 40)},        // facing away: ambient
        {true, 1, GX_DF_NONE, GX_AF_NONE, away, Rgba(140, 190, 240, 255)},     // no diffuse term
        {true, 0xF, GX_DF_SIGN, GX_AF_NONE, away, Rgba(0, 0, 0, 0)},           // sign: subtracted, clamped
        {true, 0xE, GX_DF_CLAMP, GX_AF_NONE, up, Rgba(190, 190, 190, 255)},    // three of 50
        {true, 0xF, GX_DF_CLAMP, GX_AF_NONE, up, Rgba(255, 255, 255, 255)},    // four, clamped
        {true, 1, GX_DF_CLAMP, GX_AF_SPOT, up, Rgba(140, 190, 240, 255)},      // spot, k0 1: attenuation 1
    };
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    auto six = [](u32 v) { return ((v >> 2) << 2) | (v >> 6); };
    for (const Case& c : cases) {
        GXSetChanCtrl(GX_COLOR0A0, c.enable ? TRUE : FALSE, GX_SRC_REG, c.enable ? GX_SRC_REG : GX_SRC_VTX, c.lights, c.diffuse, c.attn);
        NormalQuad(0, 0, 8, 8, c.normal, c.normal, Rgba(10, 20, 30, 255));
        const u32 w = c.want;
        EXPECT_EQ(At(3, 3), Rgba(six(w >> 24), six((w >> 16) & 0xFF), six((w >> 8) & 0xFF), six(w & 0xFF)))
            << c.enable << " lights " << c.lights << " diffuse " << c.diffuse;
    }
    // Spot attenuation with k0 = 2 halves the light: 40 + 50, 40 + 75, 40 + 100.
    const GXLightObj half = Light(100, 150, 200, 2.0f);
    GXLoadLightObjImm(&half, GX_LIGHT0);
    GXSetChanCtrl(GX_COLOR0A0, TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_SPOT);
    NormalQuad(0, 0, 8, 8, up, up, 0);
    EXPECT_EQ(At(3, 3) & 0xFFFFFF00, Rgba(six(90), six(115), six(140), 0));
    // The colour and alpha channels set apart: colour lit, alpha from the vertex.
    GXSetChanCtrl(GX_ALPHA0, FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    NormalQuad(0, 0, 8, 8, up, up, Rgba(0, 0, 0, 0x80));
    EXPECT_EQ(At(3, 3), Rgba(six(90), six(115), six(140), six(0x80)));
    // Colour and alpha lit by the same light through different diffuse functions: facing away, the
    // clamped colour gets none of it, the alpha without a diffuse term all of it.
    GXSetChanCtrl(GX_COLOR0, TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
    GXSetChanCtrl(GX_ALPHA0, TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_NONE, GX_AF_NONE);
    NormalQuad(0, 0, 8, 8, away, away, 0);
    EXPECT_EQ(At(3, 3), Rgba(six(40), six(40), six(40), six(255)));
    // Alpha alone lit, by a light no part read before, loaded between draws: 40 + 100 in alpha, the colour
    // the vertex's.
    GXLightObj dim = Light(0, 0, 0);
    GXInitLightColor(&dim, GXColor{0, 0, 0, 100});
    GXLoadLightObjImm(&dim, GX_LIGHT0 << 5);
    GXSetChanCtrl(GX_COLOR0, FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetChanCtrl(GX_ALPHA0, TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0 << 5, GX_DF_CLAMP, GX_AF_NONE);
    NormalQuad(0, 0, 8, 8, up, up, Rgba(10, 20, 30, 0));
    EXPECT_EQ(At(3, 3), Rgba(six(10), six(20), six(30), six(140)));
}

// Texture coordinates: a 3 x 4 generator from the position divided by its third row per pixel, and a
// sphere map from the normal through a texture matrix and a post-transform matrix.
TEST_F(GxRasterVertex, TextureCoordinateGeneration) {
    const u32 texels[4] = {Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 255), Rgba(0, 0, 255, 255), Rgba(255, 255, 255, 255)};
    LoadTexture(0, Rgba8Image(2, 2, [&](u32 x, u32 y) { return texels[y * 2 + x]; }), 2, 2, GX_TF_RGBA8);
    GXSetNumTexGens(1);
    GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevOp(0, GX_REPLACE);
    // s = x / 64, t = y / 64, q = 2: the texture spans 128 pixels, not 64.
    Mtx m = {{1.0f / 64, 0, 0, 0}, {0, 1.0f / 64, 0, 0}, {0, 0, 0, 2}};
    GXLoadTexMtxImm(m, GX_TEXMTX0, GX_MTX3x4);
    GXSetTexCoordGen(0, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0);
    Rect(0, 0, 128, 128, 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(At(40, 8), texels[0]);   // s = 40.5 / 128 = 0.32
    EXPECT_EQ(At(80, 8), texels[1]);   // 0.63
    EXPECT_EQ(At(80, 100), texels[3]);

    // Sphere map: s = 0.5 nx + 0.5, t = -0.5 ny + 0.5 (t 0.5 is the second row).
    Mtx pass = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GXLoadTexMtxImm(pass, GX_TEXMTX0 + 24, GX_MTX2x4);  // texture matrix 8
    Mtx sphere = {{0.5f, 0, 0, 0.5f}, {0, -0.5f, 0, 0.5f}, {0, 0, 1, 0}};
    GXLoadTexMtxImm(sphere, GX_PTTEXMTX18, GX_MTX3x4);
    GXSetTexCoordGen2(0, GX_TG_MTX2x4, GX_TG_NRM, GX_TEXMTX0 + 24, FALSE, GX_PTTEXMTX18);
    const f32 left[3] = {-0.8f, 0, 0.6f}, right[3] = {0.8f, 0, 0.6f};
    GXDrawDone();
    Efb().Clear(0, 0, 640, 528, kClear, 0xFFFFFF);
    NormalQuad(0, 0, 32, 8, left, right, 0xFFFFFFFF);
    EXPECT_EQ(At(1, 4), texels[2]);   // s near 0.1
    EXPECT_EQ(At(30, 4), texels[3]);  // s near 0.9
}

// Indirect stages: an offset read from an indirect texture through matrix 0, and a coordinate carried
// from the previous stage; the depth-of-field composite's offset alpha with and without its blur taps.
TEST_F(GxRasterVertex, IndirectOffsets) {
    // The main texture: 32 columns, red = 8 x column.
    LoadTexture(0, Rgba8Image(32, 4, [](u32 x, u32) { return Rgba(x * 8, 0, 0, 255); }), 32, 4, GX_TF_RGBA8);
    // The indirect texture: alpha 128 + 16 (s), blue 128 (t): with both biased, an offset of (16, 0).
    LoadTexture(1, Rgba8Image(4, 4, [](u32, u32) { return Rgba(0, 0, 128, 144); }), 4, 4, GX_TF_RGBA8);
    Format(true);
    GXSetNumTexGens(2);
    GXSetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTexCoordGen(1, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetNumIndStages(1);
    GXSetIndTexOrder(GX_INDTEXSTAGE0, GX_TEXCOORD0 + 1, GX_TEXMAP0 + 1);
    GXSetIndTexCoordScale(GX_INDTEXSTAGE0, GX_ITS_1, GX_ITS_1);
    const f32 identity[2][3] = {{1, 0, 0}, {0, 1, 0}};
    GXSetIndTexMtx(GX_ITM_0, identity, 0);
    GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevOp(0, GX_REPLACE);
    struct Case { u32 mtx; u32 wrap; s32 column; };
    const Case cases[] = {
        {GX_ITM_0, GX_ITW_OFF, 3 + 16},  // pixel 3: its own texel plus 16
        {GX_ITM_OFF, GX_ITW_OFF, 3},     // no matrix: no offset
        {GX_ITM_0, GX_ITW_0, 16},        // the own coordinate wrapped to nothing: the offset alone
    };
    for (const Case& c : cases) {
        GXSetTevIndirect(0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_ST, c.mtx, c.wrap, c.wrap, FALSE, FALSE, 0);
        Rect(0, 0, 32, 4, 0.5f, 0xFFFFFFFF, 1);
        EXPECT_EQ(At(3, 1), Rgba(static_cast<u32>(c.column) * 8, 0, 0, 255)) << c.mtx << " " << c.wrap;
    }
    // An offset changing across the picture, read through coordinate 1 alone: the indirect columns give
    // 0, 8, 16 and 24 texels; pixel 12 lies over indirect column 1 (texel 20), pixel 3 over column 0.
    LoadTexture(1, Rgba8Image(4, 4, [](u32 x, u32) { return Rgba(0, 0, 128, 128 + 8 * x); }), 4, 4, GX_TF_RGBA8);
    GXSetTevIndirect(0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_ST, GX_ITM_0, GX_ITW_OFF, GX_ITW_OFF, FALSE, FALSE, 0);
    Rect(0, 0, 32, 4, 0.5f, 0xFFFFFFFF, 1);
    EXPECT_EQ(At(12, 1), Rgba(20 * 8, 0, 0, 255));
    EXPECT_EQ(At(3, 1), Rgba(3 * 8, 0, 0, 255));

    // A coordinate carried: stage 0 (indirect, nothing set) reads coordinate 0, shifted half the texture;
    // stage 1 adds it to its own coordinate 1: texels (x + 0.5 + 16) + (x + 0.5) = 2x + 17 at pixel x.
    Mtx half = {{1, 0, 0, 0.5f}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GXLoadTexMtxImm(half, GX_TEXMTX0, GX_MTX2x4);
    GXSetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
    GXSetNumIndStages(0);
    GXSetNumTevStages(2);
    GXSetTevIndirect(0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_NONE, GX_ITM_OFF, GX_ITW_OFF, GX_ITW_OFF, FALSE, FALSE, 0);
    GXSetTevOrder(1, GX_TEXCOORD0 + 1, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevColorIn(1, GX_CC_ZERO, GX_CC_TEXC, GX_CC_ONE, GX_CC_ZERO);
    GXSetTevAlphaIn(1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    GXSetTevColorOp(1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    for (const bool add : {true, false}) {
        GXSetTevIndirect(1, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_NONE, GX_ITM_OFF, GX_ITW_OFF, GX_ITW_OFF, add ? TRUE : FALSE, FALSE, 0);
        Rect(0, 0, 32, 4, 0.5f, 0xFFFFFFFF, 1);
        EXPECT_EQ(At(3, 1), Rgba(add ? 23 * 8 : 3 * 8, 0, 0, 255)) << add;
    }
}

// The depth-of-field composite: its alpha from pass 1 read at an offset through the indirect lookup of
// pass 0, its colour from pass 2 through five taps (k = 51 each) or unfiltered.
TEST_F(GxRasterVertex, DepthOfFieldComposite) {
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    // Pass 0 (map 0): blue 128 + 2, so t = 2 after the bias on t; matrix 0 moves s by t.
    LoadTexture(0, Rgba8Image(4, 4, [](u32, u32) { return Rgba(0, 0, 130, 0); }), 4, 4, GX_TF_RGBA8);
    // Pass 1 (map 1): alpha 30 x column.  Pass 2 (map 2): one bright column (3) in black.
    LoadTexture(1, Rgba8Image(8, 8, [](u32 x, u32) { return Rgba(0, 0, 0, x * 30); }), 8, 8, GX_TF_RGBA8);
    LoadTexture(2, Rgba8Image(8, 8, [](u32 x, u32) { return x == 3 ? Rgba(250, 250, 250, 255) : Rgba(0, 0, 0, 255); }), 8, 8, GX_TF_RGBA8);
    Format(true);
    GXSetNumTexGens(7);
    for (u32 n = 0; n < 3; ++n) GXSetTexCoordGen(n, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    const f32 taps[4][2] = {{1.0f / 8, 0}, {-1.0f / 8, 0}, {0, 1.0f / 8}, {0, -1.0f / 8}};
    for (u32 k = 0; k < 4; ++k) {
        Mtx m = {{1, 0, 0, taps[k][0]}, {0, 1, 0, taps[k][1]}, {0, 0, 1, 0}};
        GXLoadTexMtxImm(m, GX_TEXMTX0 + 3 * k, GX_MTX2x4);
        GXSetTexCoordGen(3 + k, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0 + 3 * k);
    }
    GXSetNumIndStages(1);
    GXSetIndTexOrder(GX_INDTEXSTAGE0, GX_TEXCOORD0 + 1, GX_TEXMAP0);
    const f32 byT[2][3] = {{0, 1, 0}, {0, 0, 0}};
    GXSetIndTexMtx(GX_ITM_0, byT, 0);
    GXSetTevIndirect(0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_T, GX_ITM_0, GX_ITW_OFF, GX_ITW_OFF, FALSE, FALSE, 0);
    GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0 + 1, GX_COLOR_NULL);
    GXSetTevColorIn(0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_ONE, GX_CC_ZERO);
    GXSetTevAlphaIn(0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    GXSetTevKColor(GX_KCOLOR0, GXColor{51, 51, 51, 51});
    GXSetTevKColor(GX_KCOLOR1, GXColor{51, 51, 51, 51});  // 255 - 4 x 51
    for (u32 s = 1; s < 6; ++s) {
        GXSetTevDirect(s);
        GXSetTevOrder(s, GX_TEXCOORD0 + s + 1, GX_TEXMAP0 + 2, GX_COLOR_NULL);
        GXSetTevColorIn(s, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, s == 1 ? GX_CC_ZERO : GX_CC_CPREV);
        GXSetTevAlphaIn(s, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
        GXSetTevColorOp(s, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
        GXSetTevAlphaOp(s, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
        GXSetTevKColorSel(s, s == 1 ? GX_TEV_KCSEL_K1 : GX_TEV_KCSEL_K0);
    }
    auto six = [](u32 v) { return ((v >> 2) << 2) | (v >> 6); };
    // Blurred: a tap of 250 weighs (250 x 51 + 128) >> 8 = 50; pixel 3 has it three times (centre, up,
    // down), pixels 2 and 4 once. The alpha at pixel 3 is column 3 + 2 = 5: 150.
    GXSetNumTevStages(6);
    Rect(0, 0, 8, 8, 0.5f, 0xFFFFFFFF, 1);
    EXPECT_EQ(At(3, 3), Rgba(six(150), six(150), six(150), six(150)));
    EXPECT_EQ(At(2, 3) & 0xFFFFFF00, Rgba(six(50), six(50), six(50), 0));
    EXPECT_EQ(At(4, 3) & 0xFFFFFF00, Rgba(six(50), six(50), six(50), 0));
    // Unfiltered: the colour straight from pass 2.
    GXSetTevColorIn(1, GX_CC_ZERO, GX_CC_TEXC, GX_CC_ONE, GX_CC_ZERO);
    GXSetNumTevStages(2);
    Rect(0, 0, 8, 8, 0.5f, 0xFFFFFFFF, 1);
    EXPECT_EQ(At(3, 3), Rgba(six(250), six(250), six(250), six(150)));
    EXPECT_EQ(At(2, 3) & 0xFFFFFF00, 0u);
}

using GxRasterVertexGolden = RasterTest;

// Each texture format on a quad, stretched with linear filtering and repeated twice across.
TEST_F(GxRasterVertexGolden, EachTextureFormatOnAQuad) {
    struct Format8 { u32 format; u32 bits; };
    const Format8 formats[] = {{GX_TF_I4, 4}, {GX_TF_I8, 8}, {GX_TF_IA4, 8}, {GX_TF_IA8, 16}, {GX_TF_RGB565, 16},
                               {GX_TF_RGB5A3, 16}, {GX_TF_RGBA8, 32}, {GX_TF_C4, 4}, {GX_TF_C8, 8}, {GX_TF_C14X2, 16},
                               {GX_TF_CMPR, 4}};
    std::vector<u8> table;
    for (u32 i = 0; i < 256; ++i) {
        const u16 e = static_cast<u16>(0x8000 | ((i * 7) & 31) << 10 | ((i * 3) & 31) << 5 | (i & 31));
        table.insert(table.end(), {static_cast<u8>(e >> 8), static_cast<u8>(e)});
    }
    GXTlutObj tlut;
    GXInitTlutObj(&tlut, InConsoleMemory(table), GX_TL_RGB5A3, 256);
    GXLoadTlut(&tlut, 0);
    Format(true);
    GXSetNumTexGens(1);
    Mtx twice = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}};
    GXLoadTexMtxImm(twice, GX_TEXMTX0, GX_MTX2x4);
    GXSetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
    GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevOp(0, GX_REPLACE);
    const u32 side = 8, quad = 32;
    u32 x = 0;
    for (const Format8& f : formats) {
        std::vector<u8> tiled;
        if (f.format == GX_TF_CMPR) {
            std::vector<u32> image(side * side);
            for (u32 i = 0; i < side * side; ++i) image[i] = Rgba((i % side) * 32, (i / side) * 32, 200, 255);
            tiled = Testing::EncodeCmpr(side, side, image);
        } else {
            const u32 pitch = (side * f.bits + 7) / 8;
            std::vector<u8> rows(size_t{pitch} * side);
            for (u32 i = 0; i < rows.size(); ++i) rows[i] = static_cast<u8>((i * 37) ^ (i >> 2) * 11);
            // C14X2 indices within the palette's 256 entries.
            for (u32 i = 0; f.format == GX_TF_C14X2 && i < rows.size(); i += 2) rows[i] = 0;
            tiled = Testing::TileRows(f.bits, side, side, rows);
        }
        GXTexObj object;
        GXInitTexObjCI(&object, InConsoleMemory(tiled), side, side, f.format, GX_REPEAT, GX_MIRROR, FALSE, 0);
        GXInitTexObjLOD(&object, GX_LINEAR, GX_LINEAR, 0, 0, 0, FALSE, FALSE, GX_ANISO_1);
        GXLoadTexObj(&object, GX_TEXMAP0);
        Rect(static_cast<f32>(x), 0, static_cast<f32>(x + quad), static_cast<f32>(quad), 0.5f, 0xFFFFFFFF, 1);
        x += quad;
    }
    Testing::ExpectGolden("gx_raster_texture_formats", x, quad, Picture(x, quad));
}

}  // namespace
