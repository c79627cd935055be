// The rasterizer's one-stage programmes take shorter pixel loops than the general stage loop; a second
// stage that only passes the first one's result on sends the same picture through the general loop.
// Both must leave the same bytes in colour and depth, on a scene that exercises what the short loops
// skip or reorder: perspective, raster colours and alpha changing across the triangle, a repeated
// texture read outside its first tile with both filters, a depth test against an occluder with either
// place of the test, the alpha test, and fog changing along rows and across them. The one-stage rows
// leave the same whether they take eight pixels at a time, four or one.
#include <algorithm>
#include <array>
#include <cstring>
#include <set>

#include "gx_raster_fixture.h"
#include "platform/gx_device.h"
#include "platform/gx_raster.h"

namespace {

using namespace GxRasterTesting;

class GxRasterPaths : public RasterTest {
protected:
    static constexpr u32 kSide = 64;

    // A background 64 pixels wide at the frame buffer's left edge and at column `edge`, its colour and alpha
    // changing across it, its corners at depths `z` (top left, top right, bottom right, bottom left).
    static void ChangingBackground(u32 edge, const std::array<f32, 4>& z) {
        Efb().Clear(edge, 0, Platform::kEfbWidth - edge, kSide, kClear, 0xFFFFFF);
        Format(false);
        for (const f32 x0 : {0.0f, static_cast<f32>(edge)}) {
            Draw(GX_QUADS, {{x0, 0, z[0], Rgba(250, 10, 60, 255)}, {x0 + 64, 0, z[1], Rgba(10, 240, 90, 128)},
                            {x0 + 64, 64, z[2], Rgba(30, 60, 250, 30)}, {x0, 64, z[3], Rgba(200, 200, 20, 200)}});
        }
    }
    // One stage of map 0 at coordinate 0 and the raster colour: `programme`, its colour times `colourScale`.
    static void OneMapStage(u32 programme, u32 colourScale) {
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, programme);
        GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, colourScale, TRUE, GX_TEVPREV);
    }
    // A second stage that only passes the first one's result on: the general stage loop, same pixels.
    static void PassOnInSecondStage() {
        GXSetNumTevStages(2);
        GXSetTevOrder(GX_TEVSTAGE0 + 1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
        GXSetTevColorIn(GX_TEVSTAGE0 + 1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
        GXSetTevAlphaIn(GX_TEVSTAGE0 + 1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
        GXSetTevColorOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
        GXSetTevAlphaOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    }
    // What `draw` leaves with rows taken `lanes` pixels at a time.
    template <typename F>
    static std::vector<u32> WithLanes(u32 lanes, F draw) {
        Platform::GxRasterizer::UseRowLanes(lanes);
        std::vector<u32> out = draw();
        Platform::GxRasterizer::UseRowLanes(8);
        return out;
    }
    // The widths below the widest this processor runs (8 with AVX2, else 4): each must leave what it leaves.
    static std::vector<u32> NarrowerLanes() {
        Platform::GxRasterizer::UseRowLanes(8);
        const u32 widest = Platform::GxRasterizer::RowLanes();
        std::vector<u32> out;
        for (const u32 lanes : {4u, 1u}) {
            if (lanes < widest) out.push_back(lanes);
        }
        return out;
    }

    // The frame buffer's colours over the first `width` columns of the first kSide rows (from column
    // `from`), and each pixel's depth after its colour when `depths` is set.
    std::vector<u32> Read(u32 width, bool depths, u32 from = 0) {
        std::vector<u32> out;
        for (u32 y = 0; y < kSide; ++y) {
            for (u32 x = from; x < width; ++x) {
                out.push_back(Efb().ReadColour(static_cast<s32>(x), static_cast<s32>(y)));
                if (depths) out.push_back(Efb().ReadDepth(static_cast<s32>(x), static_cast<s32>(y)));
            }
        }
        return out;
    }

    // A cleared frame buffer of `format` (twice kSide across) and a state that draws the raster colour
    // as it is, on screen coordinates: what each table's background starts from.
    void ClearedForRasterColour(u32 format, BOOL zTest, u32 zFunc, BOOL zUpdate) {
        GXSetPixelFmt(format, GX_ZC_LINEAR);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
        GXSetZMode(zTest, zFunc, zUpdate);
        GXSetNumTexGens(0);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        GXSetFog(GX_FOG_NONE, 0, 1, 0, 1, GXColor{0, 0, 0, 0});
        ScreenProjection();
        GXDrawDone();
        Efb().Clear(0, 0, kSide * 2, kSide, kClear, 0xFFFFFF);
    }

    static u32 Differing(const std::vector<u32>& a, const std::vector<u32>& b) {
        u32 n = a.size() == b.size() ? 0 : 1;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i] ? 1 : 0;
        return n;
    }

    struct Scene {
        u32 programme;   // GX_MODULATE, GX_REPLACE (the texel) or GX_PASSCLR
        u32 filter;      // GX_NEAR or GX_LINEAR
        bool zBefore;    // the depth test before texturing
        bool alphaTest;  // alpha > 100
        u32 fog;
        u32 format;  // GX_PF_RGB8_Z24, GX_PF_RGBA6_Z24 where the alpha written shows, or GX_PF_RGB565_Z16
        bool blend;  // over the floor's own earlier pixels by its alpha
        bool projected = false;  // the coordinate from the position through a 3 x 4 matrix, divided by its q
        bool tilted = false;     // the floor's far edge turned, so that depth and fog change along its rows
        u32 wrap = GX_REPEAT;    // clamped: the texels at its edges read in every lane past them
        // 1: s and t zero at every pixel (a texture matrix of zeros: a colour from the map's corner, which
        // both filters read between its four corner texels where it repeats); 2: s alone zero.
        u32 zeroed = 0;
        // The floor's four corners of one colour: its raster colour changes down the rows (with w) but not
        // along them.
        bool oneColour = false;
    };

    // The colour and depth of the picture drawn with one stage or with a second one passing the first on.
    std::vector<u32> Render(const Scene& c, bool passOn) {
        GXSetPixelFmt(c.format, GX_ZC_LINEAR);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        GXDrawDone();
        Efb().Clear(0, 0, kSide, kSide, kClear, 0xFFFFFF);
        Mtx44 p = {};
        p[0][0] = 1.0f;
        p[1][1] = 1.0f;
        p[2][2] = -0.01f;
        p[2][3] = -1.01f;  // near 1, far 101
        p[3][2] = -1.0f;
        GXSetProjection(p, GX_PERSPECTIVE);
        GXSetViewport(0, 0, kSide, kSide, 0, 1);
        Format(true);
        GXSetNumTexGens(1);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetZMode(TRUE, GX_LEQUAL, TRUE);
        GXSetZCompLoc(c.zBefore ? TRUE : FALSE);
        GXSetFog(GX_FOG_NONE, 0, 1, 1, 101, GXColor{0, 0, 0, 0});

        // The occluder: a flat grey panel across the middle, one stage passing its colour.
        GXSetNumTevStages(1);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
        Draw(GX_QUADS, {{-3, 1, -6, 0x808080FF}, {3, 1, -6, 0x808080FF}, {3, -0.5f, -6, 0x808080FF}, {-3, -0.5f, -6, 0x808080FF}}, 1);

        GXSetTevOp(GX_TEVSTAGE0, c.programme);
        if (passOn) PassOnInSecondStage();
        if (c.alphaTest) GXSetAlphaCompare(GX_GREATER, 100, GX_AOP_AND, GX_ALWAYS, 0);
        if (c.blend) GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        // The fog's own near and far, not the projection's, so that its eye depth is its own.
        GXSetFog(c.fog, 4.0f, 40.0f, 2.0f, 60.0f, GXColor{150, 170, 200, 255});
        if (c.projected) {
            // s = x / 2 + 1, t = -z / 8, q = 1 - z / 20: q grows with the distance.
            Mtx m = {{0.5f, 0, 0, 1}, {0, 0, -0.125f, 0}, {0, 0, -0.05f, 1}};
            GXLoadTexMtxImm(m, GX_TEXMTX0, GX_MTX3x4);
            GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0);
        }
        if (c.zeroed != 0) {
            Mtx m = {{0, 0, 0, 0}, {0, c.zeroed == 2 ? 1.0f : 0.0f, 0, 0}, {0, 0, 0, 0}};
            GXLoadTexMtxImm(m, GX_TEXMTX0, GX_MTX2x4);
            GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
        }
        u8* image = Rgba8Image(8, 8, [](u32 x, u32 y) { return Rgba(x * 32, y * 32, ((x ^ y) * 16 + 8) & 0xFF, 60 + x * 20 + y * 3); });
        LoadTexture(GX_TEXMAP0, image, 8, 8, GX_TF_RGBA8, c.wrap, c.filter);
        // A floor going away from the eye through the occluder, colours and alpha changing at each corner,
        // the texture repeated several times and offset below zero.
        const auto colour = [&](u32 rgba) { return c.oneColour ? Rgba(190, 120, 70, 250) : rgba; };
        Draw(GX_QUADS,
             {{-4, -1, -2, colour(Rgba(255, 40, 10, 250)), -1.3f, -0.7f},
              {4, -1, c.tilted ? -5.0f : -2.0f, colour(Rgba(20, 230, 90, 40)), 3.1f, -0.7f},
              {4, -1, -60, colour(Rgba(90, 60, 250, 200)), 3.1f, 6.6f},
              {-4, -1, c.tilted ? -45.0f : -60.0f, colour(Rgba(200, 200, 30, 120)), -1.3f, 6.6f}},
             1);
        GXDrawDone();
        return Read(kSide, true);
    }
};

TEST_F(GxRasterPaths, OneStageProgrammesMatchTheGeneralStageLoop) {
    constexpr u32 kRgb8 = GX_PF_RGB8_Z24, kRgba6 = GX_PF_RGBA6_Z24, kRgb565 = GX_PF_RGB565_Z16;
    const Scene scenes[] = {
        {GX_MODULATE, GX_LINEAR, true, false, GX_FOG_EXP, kRgb8, false},
        {GX_MODULATE, GX_NEAR, false, true, GX_FOG_REVEXP2, kRgba6, false},
        {GX_MODULATE, GX_LINEAR, false, true, GX_FOG_NONE, kRgb8, true},
        {GX_REPLACE, GX_LINEAR, true, true, GX_FOG_LIN, kRgba6, true},
        {GX_REPLACE, GX_NEAR, true, false, GX_FOG_EXP2, kRgb8, false},
        {GX_PASSCLR, GX_LINEAR, false, true, GX_FOG_REVEXP, kRgba6, false},
        {GX_MODULATE, GX_LINEAR, true, false, GX_FOG_EXP, kRgb8, false, true},
        {GX_MODULATE, GX_LINEAR, false, false, GX_FOG_LIN, kRgb8, true, false, true},
        {GX_PASSCLR, GX_NEAR, true, true, GX_FOG_EXP2, kRgba6, false, true, true},
        {GX_MODULATE, GX_LINEAR, false, false, GX_FOG_NONE, kRgb565, true},
        {GX_REPLACE, GX_NEAR, true, true, GX_FOG_LIN, kRgb565, false},
        {GX_MODULATE, GX_LINEAR, true, false, GX_FOG_NONE, kRgb8, true, false, false, GX_CLAMP},
        {GX_REPLACE, GX_LINEAR, false, false, GX_FOG_EXP, kRgb8, false, true, true, GX_CLAMP},
        // The coordinate zero everywhere in perspective: one texel under raster colours that change, tested
        // late against an alpha test, blended, fogged along tilted rows, clamped; s alone zero still reads t.
        {GX_MODULATE, GX_LINEAR, false, true, GX_FOG_NONE, kRgb8, true, false, false, GX_REPEAT, 1},
        {GX_REPLACE, GX_NEAR, true, false, GX_FOG_EXP, kRgba6, false, false, true, GX_CLAMP, 1},
        {GX_MODULATE, GX_LINEAR, true, false, GX_FOG_NONE, kRgb8, false, false, false, GX_REPEAT, 2},
        // The same of one colour: each row's colour worked out once, under an alpha test, blended, fogged.
        {GX_MODULATE, GX_LINEAR, false, true, GX_FOG_NONE, kRgb8, true, false, false, GX_REPEAT, 1, true},
        {GX_MODULATE, GX_NEAR, true, false, GX_FOG_EXP, kRgba6, false, false, false, GX_CLAMP, 1, true},
        {GX_PASSCLR, GX_LINEAR, true, true, GX_FOG_NONE, kRgb565, true, false, false, GX_REPEAT, 0, true},
    };
    for (const Scene& c : scenes) {
        const std::vector<u32> general = Render(c, true);
        const std::vector<u32> oneStage = Render(c, false);
        // The floor shows in front of the occluder and behind it, textured and fogged.
        u32 floor = 0, occluder = 0;
        for (size_t i = 0; i < general.size(); i += 2) {
            // Grey 0x80 kept at 6 bits is 0x82, at 5 bits 0x84.
            const bool grey = general[i] == 0x808080FFu || general[i] == 0x828282FFu || general[i] == 0x848284FFu;
            floor += general[i] != kClear && !grey ? 1 : 0;
            occluder += grey ? 1 : 0;
        }
        EXPECT_GT(floor, 150u);
        EXPECT_GT(occluder, 100u);
        EXPECT_EQ(Differing(general, oneStage), 0u) << "programme " << c.programme << " filter " << c.filter << " z before " << c.zBefore
                                                    << " alpha test " << c.alphaTest << " fog " << c.fog << " format " << c.format << " blend "
                                                    << c.blend << " projected " << c.projected << " tilted " << c.tilted << " wrap " << c.wrap << " zeroed " << c.zeroed << " one colour " << c.oneColour;
        for (const u32 lanes : NarrowerLanes()) {
            EXPECT_EQ(Differing(WithLanes(lanes, [&] { return Render(c, false); }), oneStage), 0u)
                << lanes << " pixels at a time, programme " << c.programme << " fog " << c.fog;
        }
    }
}

// Images drawn flat, scaled (the interface's panels) or 1:1 (its glyphs), through the one-stage rows,
// eight, four or one pixel at a time, and through the general stage loop: the same bytes. Rectangles of 1 to 9 pixels across
// at fractional places leave every count of pixels after the last full group; the texture's channels
// and alpha all differ; it is read outside its first tile with each wrap; the rectangles are blended over
// (or replace) a background whose colour changes from pixel to pixel, behind or in front of them; fog
// changes from pixel to pixel along their rows.
TEST_F(GxRasterPaths, FlatScaledImagesMatchTheGeneralStageLoop) {
    struct Flat {
        u32 programme;
        u32 filter;
        u32 wrap;
        bool blend;
        bool alphaTest;
        bool zBefore;
        u32 format;
        u32 fog = GX_FOG_NONE;  // over the images' depth, which grows to the right
        // The stage's scale on colour and alpha, and a blend other than `blend`'s: type, factors, logic
        // operation, then which updates are off and a destination alpha (-1: none).
        u32 colourScale = GX_CS_SCALE_1, alphaScale = GX_CS_SCALE_1;
        u32 blendType = GX_BM_NONE, blendSrc = GX_BL_ONE, blendDst = GX_BL_ZERO, logic = GX_LO_COPY;
        bool colourOff = false, alphaOff = false;
        s32 dstAlpha = -1;
        bool oddSize = false;  // an image of 12 x 10 texels, sizes that are not powers of two
        bool depthTest = true;  // the images tested against the background's depth (else drawn over it)
        bool opaque = false;    // the texels' alpha 255 but in one column of every other row
        // One image stretched over most of the buffer, as a glow layer is: rows after a texel row's first
        // read the lerps kept from the rows before, but where a triangle's span grows past them; and one
        // that reaches the frame buffer's right edge from a column that is not a multiple of eight.
        bool wide = false;
        // The wide images' one depth: 0.35 lies behind the background's right part and before its left.
        f32 wideZ = 0.1f;
        bool depthUpdate = true;
        // A 1:1 image 45 pixels across from column 2 at the near plane, which the depth test passes
        // everywhere (the picture's copy laid back over it): its depth written, its rows' groups whole.
        bool nearImage = false;
        // The raster colour, and the wide images' t at their bottom edge (rows whose weight between two
        // texel rows rounds to a whole texel row lie between).
        u32 tint = Rgba(230, 180, 120, 210);
        f32 wideBottomT = 1.7f;
        f32 wideBottom = 61.2f;  // short and wide: each triangle's rows grow by more than a group of eight
        // The wide images from a 64 x 16 texture: eight pixels of a row read 8 to 15 texels along it
        // (clamped at its edges, or repeated), and each row of pixels two rows of texels.
        bool shrunk = false;
        // s and t zero at every pixel (a texture matrix of zeros): every image reads the map at (0, 0).
        bool zeroed = false;
        // A map of alpha zero but in its middle four by four texels (a shadow's blob, its margin coloured);
        // and the background drawn in RGBA6 before `format`, so that the alphas it left are not 255.
        bool clearMargin = false, alphasLeft = false;
        // The wide images' s at their left and right edges.
        f32 wideS0 = -0.3f, wideS1 = 2.2f;
        // The first wide image's top left corner moved right by this many pixels (s along the rows as before).
        f32 wideSlant = 0.0f;
    };
    constexpr u32 kRgb8 = GX_PF_RGB8_Z24, kRgba6 = GX_PF_RGBA6_Z24;
    const Flat scenes[] = {
        {GX_MODULATE, GX_LINEAR, GX_CLAMP, true, false, true, kRgb8},  {GX_MODULATE, GX_NEAR, GX_REPEAT, true, true, false, kRgba6},
        {GX_REPLACE, GX_LINEAR, GX_REPEAT, false, false, false, kRgb8}, {GX_REPLACE, GX_NEAR, GX_MIRROR, true, false, true, kRgb8},
        {GX_MODULATE, GX_LINEAR, GX_MIRROR, false, true, true, kRgba6}, {GX_MODULATE, GX_NEAR, GX_CLAMP, false, false, false, kRgb8},
        {GX_MODULATE, GX_LINEAR, GX_REPEAT, true, false, true, kRgb8, GX_FOG_LIN}, {GX_REPLACE, GX_NEAR, GX_CLAMP, false, true, false, kRgba6, GX_FOG_EXP},
        // Doubled and quadrupled stages (colours full at 0x80), added, subtracted, combined bit by bit,
        // kept or replaced, with either update off or a destination alpha; PASSCLR draws one colour over
        // each rectangle.
        {GX_MODULATE, GX_LINEAR, GX_REPEAT, false, false, true, kRgba6, GX_FOG_NONE, GX_CS_SCALE_2, GX_CS_SCALE_1, GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE,
         GX_LO_COPY, false, true},
        {GX_PASSCLR, GX_NEAR, GX_CLAMP, false, false, true, kRgba6, GX_FOG_NONE, GX_CS_SCALE_2, GX_CS_SCALE_2, GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO,
         GX_LO_COPY, true, false},
        {GX_PASSCLR, GX_NEAR, GX_CLAMP, false, true, false, kRgb8, GX_FOG_NONE, GX_CS_SCALE_1, GX_CS_SCALE_1, GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO,
         GX_LO_COPY},
        {GX_PASSCLR, GX_NEAR, GX_CLAMP, true, false, false, kRgb8, GX_FOG_NONE, GX_CS_SCALE_2},
        {GX_REPLACE, GX_NEAR, GX_REPEAT, false, false, true, kRgba6, GX_FOG_NONE, GX_CS_SCALE_4, GX_CS_SCALE_2, GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO,
         6},  // exclusive or
        {GX_MODULATE, GX_LINEAR, GX_MIRROR, false, true, false, kRgba6, GX_FOG_NONE, GX_CS_SCALE_1, GX_CS_SCALE_1, GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO,
         13},  // not the source, or the destination
        {GX_MODULATE, GX_LINEAR, GX_CLAMP, false, false, true, kRgb8, GX_FOG_NONE, GX_CS_SCALE_4, GX_CS_SCALE_2, GX_BM_SUBTRACT},
        {GX_REPLACE, GX_LINEAR, GX_REPEAT, false, false, true, kRgba6, GX_FOG_NONE, GX_CS_SCALE_2, GX_CS_SCALE_4, GX_BM_BLEND, GX_BL_ZERO, GX_BL_ONE,
         GX_LO_COPY, false, false, 77},
        {GX_MODULATE, GX_NEAR, GX_REPEAT, false, false, false, kRgba6, GX_FOG_LIN, GX_CS_SCALE_2, GX_CS_SCALE_2, GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO,
         GX_LO_COPY, false, false, 200},
        // Factors the row loops do not blend themselves: each pixel through the one blend.
        {GX_MODULATE, GX_LINEAR, GX_REPEAT, false, false, true, kRgba6, GX_FOG_NONE, GX_CS_SCALE_2, GX_CS_SCALE_1, GX_BM_BLEND, GX_BL_DSTALPHA,
         GX_BL_SRCCLR},
        // Sizes not powers of two (a copy of the frame buffer's): clamped, sampled eight or four at a time;
        // repeated, one at a time.
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .oddSize = true},
        {.programme = GX_REPLACE, .filter = GX_NEAR, .wrap = GX_CLAMP, .blend = false, .alphaTest = true, .zBefore = false, .format = kRgba6,
         .fog = GX_FOG_EXP, .oddSize = true},
        {.programme = GX_REPLACE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE, .oddSize = true},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .oddSize = true},
        // No depth test (a copy of the picture laid back over it): blended, replaced, doubled and added,
        // combined bit by bit, alpha kept, and with an alpha test.
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .depthTest = false},
        {.programme = GX_REPLACE, .filter = GX_NEAR, .wrap = GX_REPEAT, .blend = false, .alphaTest = false, .zBefore = false, .format = kRgba6,
         .depthTest = false},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_MIRROR, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgba6,
         .colourScale = GX_CS_SCALE_2, .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE, .alphaOff = true, .depthTest = false},
        {.programme = GX_REPLACE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .alphaScale = GX_CS_SCALE_4, .blendType = GX_BM_LOGIC, .logic = 6, .oddSize = true, .depthTest = false},
        {.programme = GX_MODULATE, .filter = GX_NEAR, .wrap = GX_CLAMP, .blend = true, .alphaTest = true, .zBefore = false, .format = kRgba6,
         .depthTest = false},
        // The same into a frame buffer of full channels, where alpha is written full whatever the updates: a
        // glow (doubled, added, alpha kept), replaced, and blended with the colour kept.
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE, .alphaOff = true, .depthTest = false},
        {.programme = GX_REPLACE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .oddSize = true, .depthTest = false},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_MIRROR, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .colourOff = true, .depthTest = false},
        // Glow layers stretched over most of the buffer: doubled and added, with and without the raster
        // colour, and added to a frame buffer of reduced channels.
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE, .alphaOff = true, .depthTest = false,
         .wide = true},
        {.programme = GX_REPLACE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE, .alphaOff = true, .depthTest = false, .wide = true},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_MIRROR, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgba6,
         .colourScale = GX_CS_SCALE_4, .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE, .depthTest = false, .wide = true},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .oddSize = true, .depthTest = false, .wide = true},
        // Doubled, and quadrupled with alpha doubled, added under raster colours of full, half and no
        // channels, and rows weighed wholly to the lower texel row.
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE, .alphaOff = true, .depthTest = false,
         .wide = true, .tint = Rgba(255, 128, 255, 255), .wideBottomT = 2.09f},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_4, .alphaScale = GX_CS_SCALE_2, .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE,
         .depthTest = false, .wide = true, .tint = Rgba(255, 0, 127, 90), .wideBottomT = 2.5f},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE, .alphaOff = true, .depthTest = false,
         .wide = true, .wideBottomT = 0.3f, .wideBottom = 13.7f},
        // Stretched images at one depth tested against the background (a floor's shadow laid flat): blended
        // by their alpha before or after texturing, doubled and added, with the depth kept.
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .wide = true, .wideZ = 0.35f},
        {.programme = GX_REPLACE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = true, .alphaTest = false, .zBefore = false, .format = kRgba6,
         .wide = true, .wideZ = 0.35f},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_MIRROR, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE, .alphaOff = true, .wide = true,
         .wideZ = 0.35f, .depthUpdate = false},
        // The same added (alpha updated) and replacing, quadrupled: the stores that write only bytes, their
        // groups where the depth test passes some lanes and fails others.
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE, .wide = true, .wideZ = 0.35f},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = false, .alphaTest = false, .zBefore = false, .format = kRgb8,
         .colourScale = GX_CS_SCALE_4, .alphaScale = GX_CS_SCALE_2, .wide = true, .wideZ = 0.35f, .depthUpdate = false},
        // At one depth in front of the whole background, doubled and added, and blended by alpha: the pixels
        // past each row's last, fewer than a group, pass the depth test too, and must not be written.
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE, .wide = true},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = true, .alphaTest = false, .zBefore = false, .format = kRgb8,
         .wide = true, .depthUpdate = false},
        // Stretched over most of the buffer replacing what is there, its alpha below 255 (no blend reads it).
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .depthTest = false, .wide = true},
        // Doubled and blended by its alpha over what is there (the doubling's minimum at 255 shows).
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .depthTest = false, .wide = true, .tint = Rgba(255, 200, 255, 255)},
        // Glow layers shrunk along their rows: a row's groups read up to sixteen texels each.
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE, .alphaOff = true, .depthTest = false,
         .wide = true, .wideBottomT = 2.3f, .shrunk = true},
        {.programme = GX_REPLACE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .wide = true, .wideZ = 0.35f, .wideBottomT = 3.1f, .shrunk = true},
        // Opaque texels over what is there (groups of them alone, and beside one that is not).
        {.programme = GX_REPLACE, .filter = GX_NEAR, .wrap = GX_REPEAT, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .depthTest = false, .opaque = true},
        {.programme = GX_REPLACE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .depthTest = false, .opaque = true},
        // 1:1 at the near plane, opaque and blended by its alpha, doubled; and replacing.
        {.programme = GX_MODULATE, .filter = GX_NEAR, .wrap = GX_REPEAT, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .opaque = true, .nearImage = true},
        {.programme = GX_REPLACE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = false, .alphaTest = false, .zBefore = false, .format = kRgb8,
         .nearImage = true},
        // Scaled past 255 into stores that read only the bytes: 1:1 added four times over (alpha doubled) and
        // replacing doubled under a full raster colour, and a stretched image replacing four times over.
        {.programme = GX_MODULATE, .filter = GX_NEAR, .wrap = GX_REPEAT, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_4, .alphaScale = GX_CS_SCALE_2, .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE,
         .nearImage = true, .tint = Rgba(255, 160, 90, 255)},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .nearImage = true, .tint = Rgba(255, 255, 255, 255)},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_4, .depthTest = false, .wide = true, .tint = Rgba(255, 140, 70, 255)},
        // The texels 1:1 with no product, doubled and added, and replacing four times over.
        {.programme = GX_REPLACE, .filter = GX_NEAR, .wrap = GX_REPEAT, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE, .nearImage = true},
        {.programme = GX_REPLACE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_4, .nearImage = true},
        // The coordinate zero everywhere: one texel over each image, at one depth (the one-colour rows) or
        // growing along the rows; blended and depth-tested, late behind an alpha test, repeated and clamped,
        // doubled and added.
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .zeroed = true},
        {.programme = GX_REPLACE, .filter = GX_NEAR, .wrap = GX_CLAMP, .blend = true, .alphaTest = true, .zBefore = false, .format = kRgba6,
         .zeroed = true},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE, .wide = true, .wideZ = 0.35f,
         .zeroed = true},
        // Floor shadows whose map is transparent but in its middle, stretched and blended by their alpha: at
        // one depth before or after texturing, its depth kept or not, repeated or clamped, doubled; not
        // depth-tested; and over alphas a change of pixel format left, which the blend still writes full.
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .wide = true, .wideZ = 0.35f, .clearMargin = true},
        {.programme = GX_REPLACE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = true, .alphaTest = false, .zBefore = false, .format = kRgb8,
         .wide = true, .wideZ = 0.35f, .depthUpdate = false, .clearMargin = true},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .alphaScale = GX_CS_SCALE_4, .depthTest = false, .wide = true, .clearMargin = true},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .wide = true, .wideZ = 0.35f, .clearMargin = true, .alphasLeft = true},
        // Squeezed down their rows, each row two texel rows or more below the one before (no texel row
        // read by two rows): blended and depth-tested, doubled and added, replacing; and the transparent
        // margin's so squeezed, over alphas left or not, clamped and repeated.
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .wide = true, .wideZ = 0.35f, .wideBottomT = 9.3f, .shrunk = true},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE, .alphaOff = true, .depthTest = false,
         .wide = true, .wideBottomT = 9.3f, .shrunk = true},
        {.programme = GX_REPLACE, .filter = GX_LINEAR, .wrap = GX_MIRROR, .blend = false, .alphaTest = false, .zBefore = false, .format = kRgb8,
         .wide = true, .wideZ = 0.35f, .wideBottomT = 19.0f},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .wide = true, .wideZ = 0.35f, .wideBottomT = 17.2f, .clearMargin = true},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .wide = true, .wideZ = 0.35f, .depthUpdate = false, .wideBottomT = 17.2f, .clearMargin = true, .alphasLeft = true},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .depthTest = false, .wide = true, .wideBottomT = 17.2f, .clearMargin = true},
        // s past 32768 repeats of the map from the middle of each row on, where the sampler's own path takes
        // the groups: added, and blended by alpha at one depth, clamped.
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE, .depthTest = false, .wide = true,
         .wideS0 = 32767.5f, .wideS1 = 32768.5f},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .wide = true, .wideZ = 0.35f, .wideS0 = 32767.5f, .wideS1 = 32768.5f},
        // Slanted at its left edge, each row's span reaching columns left of those its triangle's rows above
        // placed taps for: doubled and added; and blended by alpha at one depth, s past 32768 repeats of the
        // map in the left half of each row, where no taps are placed.
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_REPEAT, .blend = false, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .colourScale = GX_CS_SCALE_2, .blendType = GX_BM_BLEND, .blendSrc = GX_BL_ONE, .blendDst = GX_BL_ONE, .depthTest = false, .wide = true,
         .wideSlant = 40.0f},
        {.programme = GX_MODULATE, .filter = GX_LINEAR, .wrap = GX_CLAMP, .blend = true, .alphaTest = false, .zBefore = true, .format = kRgb8,
         .wide = true, .wideZ = 0.35f, .wideS0 = 32768.5f, .wideS1 = 32767.5f, .wideSlant = 40.0f},
    };
    const auto texel = [](u32 x, u32 y) { return Rgba(x * 32 + 5, 255 - y * 32, (x * 7 + y * 29) & 0xFF, 40 + x * 25 + y * 2); };
    u8* image = Rgba8Image(8, 8, texel);
    u8* oddImage = Rgba8Image(12, 10, [&](u32 x, u32 y) { return texel(x % 8, y % 8) ^ ((x / 8) * 0x40404000u); });
    u8* opaqueImage = Rgba8Image(8, 8, [&](u32 x, u32 y) { return texel(x, y) | (y % 2 == 0 || x != 5 ? 0xFFu : 0u); });
    u8* blobImage = Rgba8Image(8, 8, [&](u32 x, u32 y) {
        const bool middle = x >= 2 && x <= 5 && y >= 2 && y <= 5;
        // Red zero across its two middle rows, alpha not: a look at the wrong channel shows.
        return (y == 3 || y == 4 ? texel(x, y) & 0x00FFFFFFu : texel(x, y)) & (middle ? 0xFFFFFFFFu : 0xFFFFFF00u);
    });
    u8* longImage = Rgba8Image(64, 16, [&](u32 x, u32 y) { return texel(x % 8, y % 8) ^ ((x / 8) * 0x24180C00u) ^ ((y / 8) * 0x00300000u); });
    // The strip of the frame buffer's right edge that the wide cases draw over too.
    constexpr u32 kEdge = Platform::kEfbWidth - 128;
    const auto render = [&](const Flat& c, bool passOn) {
        ClearedForRasterColour(c.alphasLeft ? GX_PF_RGBA6_Z24 : c.format, TRUE, GX_LEQUAL, TRUE);
        const u64 drawnBefore = Platform::GxDevicePixelsDrawn();
        Efb().Clear(kEdge, 0, Platform::kEfbWidth - kEdge, kSide, kClear, 0xFFFFFF);
        GXSetZCompLoc(c.zBefore ? TRUE : FALSE);
        // The background: colour changing across it, nearer on its right half than the images.
        Format(false);
        Draw(GX_QUADS, {{0, 0, 0.5f, Rgba(250, 10, 60, 255)}, {128, 0, 0.2f, Rgba(10, 240, 90, 128)},
                        {128, 64, 0.2f, Rgba(30, 60, 250, 30)}, {0, 64, 0.5f, Rgba(200, 200, 20, 200)}});
        if (c.alphasLeft) {
            Draw(GX_QUADS, {{static_cast<f32>(kEdge), 0, 0.5f, Rgba(250, 10, 60, 20)}, {static_cast<f32>(Platform::kEfbWidth), 0, 0.5f, Rgba(10, 240, 90, 128)},
                            {static_cast<f32>(Platform::kEfbWidth), 64, 0.5f, Rgba(30, 60, 250, 30)}, {static_cast<f32>(kEdge), 64, 0.5f, Rgba(200, 200, 20, 200)}});
            GXDrawDone();
            GXSetPixelFmt(c.format, GX_ZC_LINEAR);
        }
        Format(true);
        if (!c.depthTest) GXSetZMode(FALSE, GX_LEQUAL, FALSE);
        if (c.depthTest && !c.depthUpdate) GXSetZMode(TRUE, GX_LEQUAL, FALSE);
        GXSetNumTexGens(1);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        if (c.zeroed) {
            Mtx zeros = {};
            GXLoadTexMtxImm(zeros, GX_TEXMTX0, GX_MTX2x4);
            GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
        }
        OneMapStage(c.programme, c.colourScale);
        GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, c.alphaScale, TRUE, GX_TEVPREV);
        if (passOn) PassOnInSecondStage();
        if (c.alphaTest) GXSetAlphaCompare(GX_GREATER, 120, GX_AOP_AND, GX_ALWAYS, 0);
        if (c.blend) GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        if (c.blendType != GX_BM_NONE) GXSetBlendMode(c.blendType, c.blendSrc, c.blendDst, c.logic);
        GXSetColorUpdate(c.colourOff ? FALSE : TRUE);
        GXSetAlphaUpdate(c.alphaOff ? FALSE : TRUE);
        GXSetDstAlpha(c.dstAlpha >= 0 ? TRUE : FALSE, static_cast<u8>(std::max(c.dstAlpha, 0)));
        GXSetFog(c.fog, 0.1f, 0.4f, 0.0f, 1.0f, GXColor{150, 170, 200, 255});
        if (c.clearMargin) {
            LoadTexture(GX_TEXMAP0, blobImage, 8, 8, GX_TF_RGBA8, c.wrap, c.filter);
        } else if (c.shrunk) {
            LoadTexture(GX_TEXMAP0, longImage, 64, 16, GX_TF_RGBA8, c.wrap, c.filter);
        } else if (c.oddSize) {
            LoadTexture(GX_TEXMAP0, oddImage, 12, 10, GX_TF_RGBA8, c.wrap, c.filter);
        } else if (c.opaque) {
            LoadTexture(GX_TEXMAP0, opaqueImage, 8, 8, GX_TF_RGBA8, c.wrap, c.filter);
        } else {
            LoadTexture(GX_TEXMAP0, image, 8, 8, GX_TF_RGBA8, c.wrap, c.filter);
        }
        const u32 tint = c.tint;
        if (c.wide) {
            const f32 z = c.wideZ, t1 = c.wideBottomT, y1 = c.wideBottom, s0 = c.wideS0, s1 = c.wideS1;
            const f32 slantS = s0 + (s1 - s0) * c.wideSlant / (121.4f - 3.3f);
            std::vector<V> corners = {{3.3f + c.wideSlant, 1.7f, z, tint, slantS, -0.2f}, {121.4f, 1.7f, z, tint, s1, -0.2f},
                                      {121.4f, y1, z, tint, s1, t1}, {3.3f, y1, z, tint, s0, t1}};
            // Slanted, from its top right corner: both triangles' rows then start further left as they go
            // down, the first's ending at one column.
            if (c.wideSlant != 0.0f) std::rotate(corners.begin(), corners.begin() + 1, corners.end());
            Draw(GX_QUADS, corners, 1);
            const f32 left = static_cast<f32>(kEdge) + 5.3f, right = static_cast<f32>(Platform::kEfbWidth);
            Draw(GX_QUADS, {{left, 1.7f, 0.1f, tint, s0, -0.2f}, {right, 1.7f, 0.1f, tint, s1, -0.2f}, {right, y1, 0.1f, tint, s1, t1},
                            {left, y1, 0.1f, tint, s0, t1}},
                 1);
        }
        for (u32 i = 0; i < (c.wide ? 0u : 9u); ++i) {
            const f32 x0 = 1.3f + static_cast<f32>(i) * 13.7f, x1 = x0 + 1.0f + static_cast<f32>(i);
            const f32 y0 = 2.6f + static_cast<f32>(i % 3) * 19.0f, y1 = y0 + 17.0f;
            const f32 z0 = 0.05f + x0 / 300.0f, z1 = 0.05f + x1 / 300.0f;
            Draw(GX_QUADS, {{x0, y0, z0, tint, -0.6f, -0.4f}, {x1, y0, z1, tint, 1.7f, -0.4f}, {x1, y1, z1, tint, 1.7f, 1.9f},
                            {x0, y1, z0, tint, -0.6f, 1.9f}},
                 1);
        }
        // Images drawn 1:1, texel centres on pixel centres, 8 and 7 pixels across, through a projection
        // whose scale is a power of two (so that positions and texel steps come out exact).
        OrthoProjection(512, 512, 512, 512);
        for (u32 i = 0; i < 2; ++i) {
            const f32 x0 = 100.0f + static_cast<f32>(i) * 12.0f, x1 = x0 + 8.0f - static_cast<f32>(i), s1 = (x1 - x0) / 8.0f;
            Draw(GX_QUADS, {{x0, 44, 0.1f, tint, 0, 0}, {x1, 44, 0.1f, tint, s1, 0}, {x1, 52, 0.1f, tint, s1, 1}, {x0, 52, 0.1f, tint, 0, 1}}, 1);
        }
        // One 1:1 across three widths of the image and two of its heights, from a texel before its first:
        // each row's texels wrap as the case's wrap says.
        Draw(GX_QUADS, {{64, 48, 0.1f, tint, -1, -0.5f}, {88, 48, 0.1f, tint, 2, -0.5f}, {88, 64, 0.1f, tint, 2, 1.5f}, {64, 64, 0.1f, tint, -1, 1.5f}},
             1);
        if (c.nearImage) {
            const f32 s1 = 45.0f / 8.0f, t1 = 32.0f / 8.0f;
            Draw(GX_QUADS, {{2, 8, 0, tint, 0, 0}, {47, 8, 0, tint, s1, 0}, {47, 40, 0, tint, s1, t1}, {2, 40, 0, tint, 0, t1}}, 1);
        }
        // And one 1:1 up to the frame buffer's right edge from a column that is not a multiple of eight.
        if (c.wide) {
            const f32 right = static_cast<f32>(Platform::kEfbWidth), left = right - 13.0f, s1 = 13.0f / 8.0f;
            Draw(GX_QUADS, {{left, 40, 0.1f, tint, 0, 0}, {right, 40, 0.1f, tint, s1, 0}, {right, 56, 0.1f, tint, s1, 2}, {left, 56, 0.1f, tint, 0, 2}}, 1);
        }
        GXDrawDone();
        GXSetColorUpdate(TRUE);
        GXSetAlphaUpdate(TRUE);
        GXSetDstAlpha(FALSE, 0);
        std::vector<u32> out = Read(kSide * 2, true);
        for (u32 y = 0; y < kSide && c.wide; ++y) {
            for (u32 x = kEdge; x < Platform::kEfbWidth; ++x) out.push_back(Efb().ReadColour(static_cast<s32>(x), static_cast<s32>(y)));
        }
        // And the pixels the draws counted.
        out.push_back(static_cast<u32>(Platform::GxDevicePixelsDrawn() - drawnBefore));
        return out;
    };
    for (const Flat& c : scenes) {
        const std::vector<u32> general = render(c, true);
        const std::vector<u32> wide = render(c, false);
        // The images show: the background alone would leave fewer colours than that.
        const std::set<u32> colours(wide.begin(), wide.end());
        EXPECT_GT(colours.size(), 300u);
        EXPECT_EQ(Differing(general, wide), 0u) << "programme " << c.programme << " filter " << c.filter << " wrap " << c.wrap << " blend "
                                                << c.blend << " alpha test " << c.alphaTest << " z before " << c.zBefore << " format "
                                                << c.format << " fog " << c.fog << " scales " << c.colourScale << "/" << c.alphaScale
                                                << " blend type " << c.blendType << " factors " << c.blendSrc << "/" << c.blendDst
                                                << " logic " << c.logic << " updates off " << c.colourOff << c.alphaOff << " destination alpha "
                                                << c.dstAlpha << " odd size " << c.oddSize << " depth test " << c.depthTest << " opaque " << c.opaque << " wide " << c.wide << " near image " << c.nearImage << " zeroed " << c.zeroed << " clear margin " << c.clearMargin << " alphas left " << c.alphasLeft;
        for (const u32 lanes : NarrowerLanes()) {
            EXPECT_EQ(Differing(WithLanes(lanes, [&] { return render(c, false); }), wide), 0u)
                << lanes << " pixels at a time, programme " << c.programme << " wrap " << c.wrap << " odd size " << c.oddSize << " depth test "
                << c.depthTest << " blend type " << c.blendType << " opaque " << c.opaque;
        }
        // In bands of four raster threads, each band's first row filling its texel rows afresh.
        Platform::GxDeviceSetRasterThreads(4);
        EXPECT_EQ(Differing(render(c, false), wide), 0u) << "four threads, programme " << c.programme << " wrap " << c.wrap << " wide " << c.wide
                                                          << " depth test " << c.depthTest << " blend type " << c.blendType;
        Platform::GxDeviceSetRasterThreads(1);
    }
}

// Small maps drawn flat and turned (s and t both change along the rows and down them), filtered: the rows'
// lanes read different texel rows, so each takes its four texels from its own places. Strips of small
// triangles of 1 to 20 pixels a row, over the frame buffer's left edge and up to its right one, read maps
// of 2 x 2 to 16 x 16 texels (and 16 x 4, 4 x 16) from before their first texel to past their last, each
// axis repeated or clamped: the one-stage rows, eight, four or one pixel at a time, and the general stage
// loop leave the same bytes; so does a map one texel wider than such maps are kept, and one mirrored.
TEST_F(GxRasterPaths, TurnedSmallMapsMatchTheGeneralStageLoop) {
    struct Case {
        u32 width, height, wrapS, wrapT;
        u32 programme = GX_MODULATE;
        u32 colourScale = GX_CS_SCALE_1;
        bool blend = true;
        bool depthTest = false;
        u32 filter = GX_LINEAR;
        bool depthDown = false;  // the strips' depth changing down the rows only (else along them)
        bool shaded = false;     // the strips' corners of different colours
        bool projected = false;  // q changing both ways (a 3 x 4 texture matrix)
        bool alphaTest = false;  // alpha > 100
        u32 fog = GX_FOG_NONE;
    };
    const Case cases[] = {
        {8, 8, GX_REPEAT, GX_CLAMP, GX_MODULATE, GX_CS_SCALE_2},
        {8, 8, GX_CLAMP, GX_REPEAT},
        {8, 8, GX_REPEAT, GX_REPEAT, GX_REPLACE, GX_CS_SCALE_1, false},
        {8, 8, GX_CLAMP, GX_CLAMP, GX_MODULATE, GX_CS_SCALE_4, true, true},
        {16, 16, GX_REPEAT, GX_CLAMP, GX_REPLACE, GX_CS_SCALE_1, true, true},
        {16, 16, GX_CLAMP, GX_CLAMP},
        {16, 4, GX_REPEAT, GX_REPEAT, GX_MODULATE, GX_CS_SCALE_2, false},
        {4, 16, GX_CLAMP, GX_REPEAT},
        {2, 2, GX_REPEAT, GX_CLAMP},
        {2, 2, GX_CLAMP, GX_CLAMP, GX_REPLACE},
        {32, 8, GX_REPEAT, GX_CLAMP},
        {8, 8, GX_MIRROR, GX_CLAMP},
        {8, 8, GX_REPEAT, GX_CLAMP, GX_MODULATE, GX_CS_SCALE_2, true, false, GX_NEAR},
        {8, 8, GX_REPEAT, GX_CLAMP, GX_MODULATE, GX_CS_SCALE_1, true, true, GX_LINEAR, true},
        {8, 8, GX_REPEAT, GX_CLAMP, GX_MODULATE, GX_CS_SCALE_1, true, false, GX_LINEAR, false, true},
        {8, 8, GX_REPEAT, GX_CLAMP, GX_MODULATE, GX_CS_SCALE_1, true, false, GX_LINEAR, false, false, true},
        {8, 8, GX_REPEAT, GX_CLAMP, GX_MODULATE, GX_CS_SCALE_1, true, true, GX_LINEAR, false, false, false, true},
        {16, 16, GX_CLAMP, GX_REPEAT, GX_REPLACE, GX_CS_SCALE_1, true, true, GX_LINEAR, false, false, false, false, GX_FOG_LIN},
    };
    constexpr u32 kEdge = Platform::kEfbWidth - 64;
    // Every texel's channels differ from its neighbours' both ways.
    const auto mapOf = [](const Case& c, u32 flip) {
        return Rgba8Image(c.width, c.height, [&](u32 x, u32 y) { return Rgba(x * 37 + y * 5 + 9, 250 - y * 41 - x * 3, (x * 13) ^ (y * 71), 30 + x * 11 + y * 17) ^ flip; });
    };
    const auto render = [&](const Case& c, bool passOn, bool strips = true, u8* given = nullptr) {
        ClearedForRasterColour(GX_PF_RGB8_Z24, TRUE, GX_LEQUAL, TRUE);
        // A background whose colour and depth change from pixel to pixel, the right edge's too.
        ChangingBackground(kEdge, {0.5f, 0.1f, 0.1f, 0.5f});
        Format(true);
        if (!c.depthTest) GXSetZMode(FALSE, GX_LEQUAL, FALSE);
        GXSetNumTexGens(1);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        if (c.projected) {
            Mtx m = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0.2f, 0.1f, 1, 0}};
            GXLoadTexMtxImm(m, GX_TEXMTX0, GX_MTX3x4);
            GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX0);
        }
        OneMapStage(c.programme, c.colourScale);
        if (c.alphaTest) GXSetAlphaCompare(GX_GREATER, 100, GX_AOP_AND, GX_ALWAYS, 0);
        GXSetFog(c.fog, 0.2f, 0.45f, 0.0f, 1.0f, GXColor{150, 170, 200, 255});
        if (passOn) PassOnInSecondStage();
        if (c.blend) GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        u8* image = given != nullptr ? given : mapOf(c, 0);
        GXTexObj object;
        GXInitTexObj(&object, image, static_cast<u16>(c.width), static_cast<u16>(c.height), GX_TF_RGBA8, c.wrapS, c.wrapT, FALSE);
        GXInitTexObjLOD(&object, c.filter, c.filter, 0.0f, 0.0f, 0.0f, FALSE, FALSE, GX_ANISO_1);
        GXLoadTexObj(&object, GX_TEXMAP0);
        const u32 tint = Rgba(230, 180, 120, 210);
        for (const f32 x0 : {0.4f, static_cast<f32>(kEdge) + 37.3f}) {
            if (!strips) break;
            // A strip down the rows, each pair of triangles a band 3.1 rows high, turned by about 35 degrees
            // in the map, s and t from about -1.4 to 2.3 of its sizes.
            const f32 x1 = std::min(x0 + 26.6f, static_cast<f32>(Platform::kEfbWidth));
            std::vector<V> strip;
            for (u32 i = 0; i <= 20; ++i) {
                const f32 y = 0.7f + static_cast<f32>(i) * 3.1f;
                for (const f32 x : {x0, x1}) {
                    const f32 a = (x - x0) / 26.6f, b = y / 64.0f;
                    const u32 colour = c.shaded ? Rgba(40 + i * 10, 250 - i * 9, x > x0 ? 200 : 30, 90 + i * 7) : tint;
                    strip.push_back({x, y, c.depthDown ? 0.2f + 0.3f * b : 0.3f + 0.1f * a, colour, -1.4f + 1.9f * a + 1.7f * b, -0.9f - 1.2f * a + 3.2f * b});
                }
            }
            Draw(GX_TRIANGLESTRIP, strip, 1);
        }
        GXDrawDone();
        std::vector<u32> out = Read(kSide, true);
        const std::vector<u32> edge = Read(Platform::kEfbWidth, true, kEdge);
        out.insert(out.end(), edge.begin(), edge.end());
        return out;
    };
    for (const Case& c : cases) {
        const std::vector<u32> general = render(c, true);
        const std::vector<u32> rows = render(c, false);
        // The strips cover about 3,300 pixels; the depth test hides some behind the background's right,
        // the alpha test others.
        EXPECT_GT(Differing(render(c, false, false), rows), 1500u);
        EXPECT_EQ(Differing(general, rows), 0u) << c.width << " x " << c.height << " wrap " << c.wrapS << "/" << c.wrapT << " programme "
                                                << c.programme << " scale " << c.colourScale << " blend " << c.blend << " depth test "
                                                << c.depthTest << " filter " << c.filter;
        for (const u32 lanes : NarrowerLanes()) {
            EXPECT_EQ(Differing(WithLanes(lanes, [&] { return render(c, false); }), rows), 0u)
                << lanes << " pixels at a time, " << c.width << " x " << c.height << " wrap " << c.wrapS << "/" << c.wrapT;
        }
    }
    // A map rewritten in place between two draws (its memory and size the same) reads its new texels.
    const Case c = cases[0];
    u8* const first = mapOf(c, 0);
    u8* const second = mapOf(c, 0x5A3C9600u);
    const std::vector<u32> fresh = render(c, false, true, second);
    render(c, false, true, first);
    std::memcpy(first, second, size_t{c.width} * c.height * 4);
    GXInvalidateTexAll();
    EXPECT_EQ(Differing(render(c, false, true, first), fresh), 0u);
}

// Quads in perspective whose rows each keep one distance from the eye (a floor seen level, cut at the
// screen's edge): 1/w, q, t, depth and a raster colour of one value at the corners are the same along each
// row, and only s moves. Floors through a viewport at the frame buffer's left edge and one at its right
// (their rows cut there), reading maps of 2 x 2 to 16 x 16 texels (16 x 4, 4 x 16) from before their first
// texel to past their last, each axis repeated or clamped, replaced or modulated, doubled or quadrupled,
// blended each way or not, depth tested before or after texturing or not, updated or not, in each pixel
// format; flat quads too whose q and depth change down the rows alone. The one-stage rows,
// eight, four and one pixel at a time, leave the bytes of the general stage loop; so do a map wider than
// such rows hold, corners of different colours, q or depth changing along the rows, an alpha test, fog,
// and coordinates past the sampler's limits.
TEST_F(GxRasterPaths, LevelQuadsInPerspectiveMatchTheGeneralStageLoop) {
    struct Case {
        u32 width, height, wrapS, wrapT;
        u32 programme = GX_MODULATE;
        u32 colourScale = GX_CS_SCALE_1;
        u32 blend = 1;  // 0 none, 1 over by the source's alpha, 2 added
        u32 depth = 1;  // 0 no test, 1 before texturing, 2 after
        bool update = true;
        u32 format = GX_PF_RGB8_Z24;
        bool flat = false;       // on screen, q = 1 + t / 2 and depth changing down the rows
        bool shaded = false;     // the corners of different colours
        bool projected = false;  // q changing along the rows too
        bool alphaTest = false;  // alpha > 100
        u32 fog = GX_FOG_NONE;
        bool depthAlong = false;  // flat, its depth changing along the rows too
        f32 offsetS = 0, offsetT = 0;  // added to s and t (80,000: past the sampler's limits)
    };
    constexpr u32 kRgba6 = GX_PF_RGBA6_Z24, kRgb565 = GX_PF_RGB565_Z16;
    const Case cases[] = {
        {16, 16, GX_CLAMP, GX_CLAMP},
        {16, 16, GX_REPEAT, GX_CLAMP, GX_REPLACE, GX_CS_SCALE_1, 0, 2},
        {16, 16, GX_CLAMP, GX_REPEAT, GX_MODULATE, GX_CS_SCALE_2, 2, 0},
        {8, 8, GX_REPEAT, GX_REPEAT, GX_MODULATE, GX_CS_SCALE_4, 1, 1, false},
        {4, 16, GX_CLAMP, GX_REPEAT, GX_REPLACE, GX_CS_SCALE_1, 1, 2, false, kRgba6},
        {16, 4, GX_REPEAT, GX_CLAMP, GX_MODULATE, GX_CS_SCALE_1, 0, 1, true, kRgb565},
        {2, 2, GX_CLAMP, GX_CLAMP},
        {2, 2, GX_REPEAT, GX_REPEAT, GX_REPLACE},
        {16, 16, GX_CLAMP, GX_CLAMP, GX_MODULATE, GX_CS_SCALE_1, 1, 1, true, GX_PF_RGB8_Z24, true},
        {8, 8, GX_REPEAT, GX_CLAMP, GX_MODULATE, GX_CS_SCALE_2, 2, 2, false, GX_PF_RGB8_Z24, true},
        {32, 8, GX_REPEAT, GX_CLAMP},
        {16, 16, GX_CLAMP, GX_CLAMP, GX_MODULATE, GX_CS_SCALE_1, 1, 1, true, GX_PF_RGB8_Z24, false, true},
        {16, 16, GX_CLAMP, GX_CLAMP, GX_MODULATE, GX_CS_SCALE_1, 1, 1, true, GX_PF_RGB8_Z24, true, false, true},
        {16, 16, GX_REPEAT, GX_CLAMP, GX_MODULATE, GX_CS_SCALE_1, 1, 2, true, GX_PF_RGB8_Z24, false, false, false, true},
        {16, 16, GX_CLAMP, GX_REPEAT, GX_MODULATE, GX_CS_SCALE_1, 1, 1, true, GX_PF_RGB8_Z24, false, false, false, false, GX_FOG_LIN},
        {16, 16, GX_CLAMP, GX_CLAMP, GX_MODULATE, GX_CS_SCALE_1, 1, 2, true, GX_PF_RGB8_Z24, true, false, false, false, GX_FOG_NONE, true},
        {16, 16, GX_REPEAT, GX_REPEAT, GX_MODULATE, GX_CS_SCALE_1, 1, 1, true, GX_PF_RGB8_Z24, false, false, false, false, GX_FOG_NONE, false, 80000},
        {16, 16, GX_REPEAT, GX_REPEAT, GX_MODULATE, GX_CS_SCALE_1, 1, 1, true, GX_PF_RGB8_Z24, false, false, false, false, GX_FOG_NONE, false, 0, 80000},
    };
    constexpr u32 kEdge = Platform::kEfbWidth - 64;
    const auto render = [&](const Case& c, bool passOn, bool floors = true) {
        ClearedForRasterColour(c.format, TRUE, GX_LEQUAL, TRUE);
        // A background whose colour, alpha and depth change from pixel to pixel, the right edge's too.
        ChangingBackground(kEdge, {0.9f, 0.55f, 0.65f, 0.97f});
        Format(true);
        GXSetZMode(c.depth != 0 ? TRUE : FALSE, GX_LEQUAL, c.update ? TRUE : FALSE);
        GXSetZCompLoc(c.depth == 1 ? TRUE : FALSE);
        GXSetNumTexGens(1);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        if (c.flat || c.projected) {
            Mtx m = {{1, 0, 0, 0}, {0, 1, 0, 0}, {c.projected ? 0.2f : 0.0f, 0.5f, 1, 0}};
            GXLoadTexMtxImm(m, GX_TEXMTX0, GX_MTX3x4);
            GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX0);
        }
        OneMapStage(c.programme, c.colourScale);
        if (c.alphaTest) GXSetAlphaCompare(GX_GREATER, 100, GX_AOP_AND, GX_ALWAYS, 0);
        // The fog's own near and far, not the projection's, so that its eye depth is its own.
        GXSetFog(c.fog, 4.0f, 40.0f, 2.0f, 60.0f, GXColor{150, 170, 200, 255});
        if (passOn) PassOnInSecondStage();
        if (c.blend == 1) GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        if (c.blend == 2) GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
        // Every texel's channels differ from its neighbours' both ways.
        u8* image = Rgba8Image(c.width, c.height, [](u32 x, u32 y) { return Rgba(x * 37 + y * 5 + 9, 250 - y * 41 - x * 3, (x * 13) ^ (y * 71), 30 + x * 11 + y * 17); });
        LoadTexture(GX_TEXMAP0, image, c.width, c.height, GX_TF_RGBA8, GX_CLAMP, GX_LINEAR);
        GXTexObj object;
        GXInitTexObj(&object, image, static_cast<u16>(c.width), static_cast<u16>(c.height), GX_TF_RGBA8, c.wrapS, c.wrapT, FALSE);
        GXInitTexObjLOD(&object, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, FALSE, FALSE, GX_ANISO_1);
        GXLoadTexObj(&object, GX_TEXMAP0);
        const auto colour = [&](u32 rgba) { return c.shaded ? rgba : Rgba(190, 120, 70, 180); };
        const f32 os = c.offsetS, ot = c.offsetT;
        for (const f32 x0 : {0.0f, static_cast<f32>(kEdge)}) {
            if (!floors) break;
            if (c.flat) {
                // On screen over the viewport's columns and past the frame buffer's right edge.
                ScreenProjection();
                const f32 along = c.depthAlong ? 0.35f : 0.0f;
                Draw(GX_QUADS, {{x0 - 9.3f, 0.6f, 0.5f, colour(Rgba(255, 40, 10, 250)), os - 0.3f, ot - 0.2f},
                                {x0 + 75.1f, 0.6f, 0.5f + along, colour(Rgba(20, 230, 90, 40)), os + 1.4f, ot - 0.2f},
                                {x0 + 75.1f, 63.2f, 0.85f + along, colour(Rgba(90, 60, 250, 200)), os + 1.4f, ot + 2.3f},
                                {x0 - 9.3f, 63.2f, 0.85f, colour(Rgba(200, 200, 30, 120)), os - 0.3f, ot + 2.3f}},
                     1);
                continue;
            }
            // A floor going away from the eye, its near and far edges along the rows, wider than the view.
            Mtx44 p = {};
            p[0][0] = 1.0f;
            p[1][1] = 1.0f;
            p[2][2] = -0.01f;
            p[2][3] = -1.01f;  // near 1, far 101
            p[3][2] = -1.0f;
            GXSetProjection(p, GX_PERSPECTIVE);
            GXSetViewport(x0, 0, kSide, kSide, 0, 1);
            Draw(GX_QUADS, {{-3, -1, -1.1f, colour(Rgba(255, 40, 10, 250)), os - 0.7f, ot + 0.95f},
                            {3, -1, -1.1f, colour(Rgba(20, 230, 90, 40)), os + 1.7f, ot + 0.95f},
                            {3, -1, -60, colour(Rgba(90, 60, 250, 200)), os + 1.7f, ot - 0.4f},
                            {-3, -1, -60, colour(Rgba(200, 200, 30, 120)), os - 0.7f, ot - 0.4f}},
                 1);
        }
        GXDrawDone();
        std::vector<u32> out = Read(kSide, true);
        const std::vector<u32> edge = Read(Platform::kEfbWidth, true, kEdge);
        out.insert(out.end(), edge.begin(), edge.end());
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " wrap " << c.wrapS << "/" << c.wrapT << " programme " << c.programme
                                        << " scale " << c.colourScale << " blend " << c.blend << " depth " << c.depth << " update " << c.update
                                        << " format " << c.format << " flat " << c.flat << " shaded " << c.shaded << " projected " << c.projected
                                        << " alpha test " << c.alphaTest << " fog " << c.fog << " depth along " << c.depthAlong << " offsets " << c.offsetS << ", " << c.offsetT);
        const std::vector<u32> general = render(c, true);
        const std::vector<u32> rows = render(c, false);
        // The floors cover much of both areas' lower halves, less what the alpha test holds back.
        EXPECT_GT(Differing(render(c, false, false), rows), 1000u);
        EXPECT_EQ(Differing(general, rows), 0u);
        for (const u32 lanes : NarrowerLanes()) EXPECT_EQ(Differing(WithLanes(lanes, [&] { return render(c, false); }), rows), 0u) << lanes << " pixels at a time";
    }
}

// Two stages over images laid flat on the screen (a mask's alpha times the raster's, then a copy of the
// picture times the raster colour, doubled, as a screen's lens takes them): each column's and row's taps are
// worked out once, which must leave the bytes of one pixel at a time, images shrunk and stretched, from
// before their first texel, clamped and repeated, with sizes that are powers of two and ones that are
// not, under a raster colour that is one value or changes across the quad; and coordinates sheared
// (u changing down the columns too, or v along the rows), which cannot take them. The lens's programme has
// a row loop of its own: its stages scaled otherwise, its alpha carried in another register, and a second
// stage reading an alpha the first did not write (which that loop must leave to the stage loop). Other
// programmes of two products (d + b x c) take a row loop that reads each input from a table of the group's
// sources: a texture times the raster colour times a konstant, spread alphas, konstants, ones and halves,
// registers the first stage writes apart and the second reads whole, a map read without a coordinate.
TEST_F(GxRasterPaths, FlatTwoStageImagesMatchOnePixelAtATime) {
    struct Case {
        u32 filter;
        u32 wrap;
        bool oddSizes;    // a 20 x 14 mask and a 24 x 18 picture, else 8 x 8 and 16 x 16
        u32 shear;        // the second coordinate scaled (0), its u sheared by t (1) or its v by s (2)
        bool shaded;      // the raster colour changing across each quad
        u32 format;
        // The lens's (0); alpha doubled, then doubled again, colour times four (1); the first stage's
        // alpha through register 0 (2); the second stage's alpha register 1's, not the first's (3); the
        // mask times the raster colour, then times a konstant colour, the second stage reading no map (4);
        // products of spread alphas, konstants and registers, the first stage's colour and alpha into two
        // registers the second reads whole (5); one and a half, a scale of four that clamps, the second
        // stage's map read without a coordinate and no raster colour (6).
        u32 programme = 0;
        bool opaque = false;  // replacing what is there, else over it by alpha
    };
    constexpr u32 kRgb8 = GX_PF_RGB8_Z24, kRgba6 = GX_PF_RGBA6_Z24;
    const Case cases[] = {
        {GX_LINEAR, GX_CLAMP, true, 0, false, kRgb8},  {GX_LINEAR, GX_CLAMP, false, 0, true, kRgba6},
        {GX_LINEAR, GX_REPEAT, false, 0, false, kRgb8}, {GX_NEAR, GX_CLAMP, true, 0, false, kRgba6},
        {GX_NEAR, GX_REPEAT, false, 0, true, kRgb8},    {GX_LINEAR, GX_CLAMP, true, 1, false, kRgb8},
        {GX_NEAR, GX_REPEAT, false, 2, true, kRgba6},  {GX_LINEAR, GX_CLAMP, true, 0, true, kRgb8, 1},
        {GX_NEAR, GX_REPEAT, false, 0, false, kRgba6, 1}, {GX_LINEAR, GX_REPEAT, true, 0, true, kRgba6, 2},
        {GX_LINEAR, GX_CLAMP, false, 0, false, kRgb8, 3},
        {GX_NEAR, GX_REPEAT, false, 0, false, kRgb8, 4, true}, {GX_LINEAR, GX_CLAMP, true, 0, true, kRgba6, 4},
        {GX_LINEAR, GX_CLAMP, true, 0, true, kRgb8, 5},  {GX_NEAR, GX_REPEAT, false, 0, false, kRgba6, 5, true},
        {GX_LINEAR, GX_REPEAT, false, 0, true, kRgb8, 6, true}, {GX_NEAR, GX_CLAMP, true, 0, false, kRgb8, 6},
    };
    const auto mask = [](u32 w, u32 h) { return Bytes8Image(w, h, [](u32 x, u32 y) { return static_cast<u8>(x * 37 + y * 11 + 20); }); };
    const auto picture = [](u32 w, u32 h) {
        return Rgba8Image(w, h, [](u32 x, u32 y) { return Rgba(x * 10 + 5, 250 - y * 13, (x * 7 + y * 29) & 0xFF, 40 + x * 9 + y * 2); });
    };
    u8* smallMask = mask(8, 8);
    u8* oddMask = mask(20, 14);
    u8* smallPicture = picture(16, 16);
    u8* oddPicture = picture(24, 18);
    const auto render = [&](const Case& c) {
        ClearedForRasterColour(c.format, FALSE, GX_LEQUAL, FALSE);
        Efb().Clear(Platform::kEfbWidth - kSide, 0, kSide, kSide, kClear, 0xFFFFFF);
        Format(false);
        Draw(GX_QUADS, {{0, 0, 0.5f, Rgba(250, 10, 60, 255)}, {128, 0, 0.5f, Rgba(10, 240, 90, 128)},
                        {128, 64, 0.5f, Rgba(30, 60, 250, 30)}, {0, 64, 0.5f, Rgba(200, 200, 20, 200)}});
        Format(true);
        GXSetNumTexGens(2);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        // The picture over a part of the mask's range: scaled and moved, or sheared.
        Mtx shears[3] = {{{0.75f, 0, 0, 0.125f}, {0, 1.25f, 0, -0.1f}, {0, 0, 1, 0}},
                         {{0.75f, 0.5f, 0, 0.125f}, {0, 1.25f, 0, -0.1f}, {0, 0, 1, 0}},
                         {{0.75f, 0, 0, 0.125f}, {-0.4f, 1.25f, 0, -0.1f}, {0, 0, 1, 0}}};
        GXLoadTexMtxImm(shears[c.shear], GX_TEXMTX0, GX_MTX2x4);
        GXSetTexCoordGen(GX_TEXCOORD0 + 1, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
        LoadTexture(GX_TEXMAP0, c.oddSizes ? oddMask : smallMask, c.oddSizes ? 20 : 8, c.oddSizes ? 14 : 8, GX_TF_I8, c.wrap, c.filter);
        LoadTexture(GX_TEXMAP0 + 1, c.oddSizes ? oddPicture : smallPicture, c.oddSizes ? 24 : 16, c.oddSizes ? 18 : 16, GX_TF_RGBA8, c.wrap, c.filter);
        GXSetNumTevStages(2);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO);
        GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
        const bool scaled = c.programme == 1;
        const u32 carrier = c.programme == 2 ? GX_TEVREG0 : GX_TEVPREV;
        GXSetTevColor(GX_TEVREG1, GXColor{40, 50, 60, 0x6C});
        GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, scaled ? GX_CS_SCALE_4 : GX_CS_SCALE_1, TRUE, carrier);
        GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, scaled ? GX_CS_SCALE_2 : GX_CS_SCALE_1, TRUE, carrier);
        GXSetTevOrder(GX_TEVSTAGE0 + 1, GX_TEXCOORD0 + 1, GX_TEXMAP0 + 1, GX_COLOR0A0);
        GXSetTevColorIn(GX_TEVSTAGE0 + 1, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
        GXSetTevAlphaIn(GX_TEVSTAGE0 + 1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO,
                        c.programme == 2 ? GX_CA_A0 : c.programme == 3 ? GX_CA_A1 : GX_CA_APREV);
        GXSetTevColorOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, scaled ? GX_CS_SCALE_4 : GX_CS_SCALE_2, TRUE, GX_TEVPREV);
        GXSetTevAlphaOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, scaled ? GX_CS_SCALE_2 : GX_CS_SCALE_1, TRUE, GX_TEVPREV);
        GXSetTevKColor(GX_KCOLOR0, GXColor{200, 150, 100, 180});
        GXSetTevKColor(GX_KCOLOR0 + 1, GXColor{90, 250, 30, 70});
        GXSetTevColor(GX_TEVREG2, GXColor{160, 20, 240, 0xB0});
        for (u32 i = 0; i < 2; ++i) {
            GXSetTevKColorSel(GX_TEVSTAGE0 + i, i == 0 ? GX_TEV_KCSEL_K0 : GX_TEV_KCSEL_K1);
            GXSetTevKAlphaSel(GX_TEVSTAGE0 + i, i == 0 ? GX_TEV_KASEL_K1_A : GX_TEV_KASEL_K0_A);
        }
        if (c.programme == 4) {
            GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
            GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
            GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
            GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
            GXSetTevOrder(GX_TEVSTAGE0 + 1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
            GXSetTevColorIn(GX_TEVSTAGE0 + 1, GX_CC_ZERO, GX_CC_CPREV, GX_CC_KONST, GX_CC_ZERO);
            GXSetTevAlphaIn(GX_TEVSTAGE0 + 1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
            GXSetTevColorOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
            GXSetTevAlphaOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
        } else if (c.programme == 5) {
            GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXA, GX_CC_RASA, GX_CC_C1);
            GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_KONST, GX_CA_TEXA, GX_CA_A2);
            GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, TRUE, GX_TEVREG0);
            GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVREG2);
            GXSetTevColorIn(GX_TEVSTAGE0 + 1, GX_CC_ZERO, GX_CC_C0, GX_CC_A2, GX_CC_C2);
            GXSetTevAlphaIn(GX_TEVSTAGE0 + 1, GX_CA_ZERO, GX_CA_A0, GX_CA_RASA, GX_CA_TEXA);
            GXSetTevColorOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVREG1);
            GXSetTevAlphaOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, TRUE, GX_TEVPREV);
        } else if (c.programme == 6) {
            GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ONE, GX_CC_TEXC, GX_CC_ZERO);
            GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_ZERO);
            GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
            GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_4, TRUE, GX_TEVPREV);
            GXSetTevOrder(GX_TEVSTAGE0 + 1, GX_TEXCOORD_NULL, GX_TEXMAP0 + 1, GX_COLOR_NULL);
            GXSetTevColorIn(GX_TEVSTAGE0 + 1, GX_CC_ZERO, GX_CC_HALF, GX_CC_TEXC, GX_CC_CPREV);
            GXSetTevAlphaIn(GX_TEVSTAGE0 + 1, GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO);
            GXSetTevColorOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_4, TRUE, GX_TEVPREV);
            GXSetTevAlphaOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
        }
        GXSetBlendMode(c.opaque ? GX_BM_NONE : GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        // Shrunk (four to ten times the image across a few pixels), stretched, and near 1:1, at fractional
        // places and from before the first texel; the fifth as the strip the hub draws, 1 pixel high; the
        // last two at the frame buffer's right edge, whose rows end short of a group of eight, one of them
        // narrower than a group.
        struct Quad {
            f32 x0, y0, x1, y1, s0, t0, s1, t1;
        };
        const Quad quads[] = {{1.3f, 2.6f, 21.7f, 14.2f, -0.3f, 0.1f, 3.7f, 2.9f}, {24.5f, 1.0f, 60.2f, 40.6f, 0.2f, -0.2f, 0.9f, 0.6f},
                              {63.0f, 5.4f, 95.9f, 30.0f, 0, 0, 1.0f, 1.0f},       {97.2f, 0.5f, 127.0f, 62.8f, -1.6f, -2.0f, 9.5f, 8.0f},
                              {2.0f, 44.0f, 60.0f, 45.0f, 0.0f, 0.5f, 1.0f, 0.5f}, {601.3f, 2.5f, 640.0f, 40.0f, -0.2f, 0.1f, 1.3f, 1.1f},
                              {636.6f, 44.2f, 640.0f, 60.0f, 0.3f, 0.0f, 0.9f, 0.8f}};
        for (const Quad& q : quads) {
            const u32 a = Rgba(230, 180, 120, 210), b = c.shaded ? Rgba(40, 250, 90, 90) : a, d = c.shaded ? Rgba(120, 30, 250, 255) : a;
            Draw(GX_QUADS, {{q.x0, q.y0, 0.1f, a, q.s0, q.t0}, {q.x1, q.y0, 0.1f, b, q.s1, q.t0}, {q.x1, q.y1, 0.1f, d, q.s1, q.t1},
                            {q.x0, q.y1, 0.1f, b, q.s0, q.t1}},
                 1);
        }
        GXDrawDone();
        GXSetNumTevStages(1);
        std::vector<u32> out = Read(kSide * 2, true);
        const std::vector<u32> edge = Read(Platform::kEfbWidth, true, Platform::kEfbWidth - kSide);
        out.insert(out.end(), edge.begin(), edge.end());
        return out;
    };
    for (const Case& c : cases) {
        const std::vector<u32> onePixel = WithLanes(1, [&] { return render(c); });
        const std::set<u32> colours(onePixel.begin(), onePixel.end());
        EXPECT_GT(colours.size(), 400u) << "filter " << c.filter << " wrap " << c.wrap;
        for (const u32 lanes : {8u, 4u}) {
            EXPECT_EQ(Differing(WithLanes(lanes, [&] { return render(c); }), onePixel), 0u)
                << lanes << " pixels at a time, filter " << c.filter << " wrap " << c.wrap << " odd sizes " << c.oddSizes << " shear "
                << c.shear << " shaded " << c.shaded << " format " << c.format << " programme " << c.programme;
        }
    }
}

// Longer programmes over flat, unturned images take each flat stage's taps once a column and once a row
// while their other stages read as before: an indirect first stage (its offset looked up through its own
// coordinate, biased and turned) followed by stages that add an image times a konstant, as a blur's taps
// do; one of those stages sheared (read per pixel beside the flat ones) and another reading the indirect
// stage's own coordinate; an indirect stage adding the coordinate before it (the stages up to it per
// pixel); four stages without an indirect one (two masks times konstants onto a register, the second
// subtracted, biased, halved and unclamped, a lerp to the picture by that alpha, the raster colour), depth
// tested against a background half in front, and five whose middle stages each keep one step of the finish
// besides the clamp; four products without one (registers written apart, a map read without a coordinate,
// the raster colour), one of them sheared. Odd sizes clamp, powers of two repeat, each filter.
TEST_F(GxRasterPaths, FlatImagesOfLongerProgrammesMatchOnePixelAtATime) {
    enum Programme {
        kBlur,
        kBlurSheared,
        kBlurCarried,
        kBlurAlongColumns,
        kDepthTested,
        kProducts,
        kProductsSheared,
        kBlurFixedTurned,
        kBlurHeld,
        kBlurSplit,
        kBlurWholeColumns,
        kProductsCrossed,
        kBlurFromRegister,
        kBlurAlphaWeighted,
        kBlurOwnTexel,
        kDepthTestedSplit,
        kDepthTestedUnbiased,
        kDepthTestedOneStep,
        kBlurAlongAlphaWeighted,
        kBlurAlongRasterFirst,
        kDepthTestedSplitA,
        kDepthTestedSplitB,
        kDepthTestedSplitD
    };
    struct Case {
        Programme programme;
        u32 filter, wrap;
        bool oddSizes;  // a 20 x 14 mask and a 24 x 18 picture, else 8 x 8 and 16 x 16
        u32 format;
        bool factors;   // blended by the inverse source alpha over the source alpha (a pair no row loop blends itself)
        // Every other quad of the first draw one colour of its own at its four corners (its raster colour
        // fixed over it), the others' corners apart.
        bool oneColourEach = false;
        // Coordinate 5's place in the ramp: where the lookup moves it past the ramp's ends, whole groups of
        // lanes clamp at its first or last column (far enough, whole rows). Steep: the ramp's alpha (what the
        // blurs keep of it) apart at every texel, so that any column read in place of another shows.
        f32 placeS = 0.3f, placeT = 0.05f;
        bool steep = false;
        // The lookup's map of colours (else the mask, one value in every channel): two channels running
        // apart along each row and a little from row to row, so that where a row's places may all lie past
        // one of the ramp's clamped ends, some rows' do and their neighbours' not, by less than a texel.
        bool colourLookup = false;
    };
    constexpr u32 kRgb8 = GX_PF_RGB8_Z24, kRgba6 = GX_PF_RGBA6_Z24;
    const Case cases[] = {
        {kBlur, GX_LINEAR, GX_CLAMP, true, kRgb8, true},         {kBlur, GX_NEAR, GX_REPEAT, false, kRgba6, false},
        {kBlur, GX_LINEAR, GX_REPEAT, false, kRgb8, false},      {kBlurSheared, GX_LINEAR, GX_CLAMP, true, kRgba6, true},
        {kBlurCarried, GX_LINEAR, GX_CLAMP, true, kRgb8, false}, {kDepthTested, GX_LINEAR, GX_CLAMP, true, kRgb8, false},
        {kBlurAlongColumns, GX_LINEAR, GX_CLAMP, true, kRgb8, true}, {kBlurAlongColumns, GX_LINEAR, GX_REPEAT, false, kRgba6, false},
        {kBlurAlongColumns, GX_NEAR, GX_CLAMP, true, kRgb8, false},
        {kBlurAlongColumns, GX_LINEAR, GX_CLAMP, true, kRgb8, true, false, -0.6f, 0.3f, true},
        {kBlurAlongColumns, GX_NEAR, GX_CLAMP, false, kRgba6, false, false, 0.45f, 0.6f, true},
        {kBlurAlongColumns, GX_LINEAR, GX_CLAMP, true, kRgb8, true, false, 1.3f, 0.3f, true},
        {kBlurAlongColumns, GX_NEAR, GX_CLAMP, false, kRgba6, false, false, -2.0f, 0.6f, true},
        {kBlurAlongColumns, GX_NEAR, GX_CLAMP, true, kRgb8, true, false, 0.546f, 0.3f, true, true},
        {kBlurAlongColumns, GX_LINEAR, GX_CLAMP, true, kRgba6, false, false, -0.54f, 0.3f, true, true},
        {kBlurAlongColumns, GX_LINEAR, GX_CLAMP, true, kRgb8, true, false, 0.546f, 0.3f, true, true},
        {kDepthTested, GX_NEAR, GX_REPEAT, false, kRgba6, true},
        {kProducts, GX_LINEAR, GX_CLAMP, true, kRgba6, false},   {kProducts, GX_NEAR, GX_REPEAT, false, kRgb8, true},
        {kProductsSheared, GX_LINEAR, GX_REPEAT, false, kRgb8, false},
        {kBlurFixedTurned, GX_LINEAR, GX_REPEAT, false, kRgb8, true},  {kBlurHeld, GX_LINEAR, GX_CLAMP, true, kRgba6, false},
        {kBlurHeld, GX_NEAR, GX_REPEAT, false, kRgb8, true},   {kBlurSplit, GX_LINEAR, GX_CLAMP, true, kRgb8, true},
        {kBlurWholeColumns, GX_LINEAR, GX_CLAMP, true, kRgb8, true}, {kBlurWholeColumns, GX_LINEAR, GX_REPEAT, false, kRgba6, false},
        {kDepthTested, GX_LINEAR, GX_CLAMP, true, kRgba6, false, true}, {kProducts, GX_LINEAR, GX_REPEAT, false, kRgb8, true, true},
        {kProductsCrossed, GX_LINEAR, GX_CLAMP, true, kRgba6, false},
        {kBlurFromRegister, GX_LINEAR, GX_CLAMP, true, kRgb8, true},   {kBlurFromRegister, GX_LINEAR, GX_REPEAT, false, kRgba6, false},
        {kBlurAlphaWeighted, GX_LINEAR, GX_CLAMP, true, kRgba6, true}, {kBlurOwnTexel, GX_LINEAR, GX_CLAMP, true, kRgb8, true},
        {kDepthTestedSplit, GX_LINEAR, GX_CLAMP, true, kRgb8, false},
        {kDepthTestedUnbiased, GX_LINEAR, GX_CLAMP, true, kRgba6, true},  {kDepthTestedUnbiased, GX_NEAR, GX_REPEAT, false, kRgb8, false, true},
        {kDepthTestedOneStep, GX_LINEAR, GX_CLAMP, true, kRgb8, false},
        {kBlurAlongAlphaWeighted, GX_LINEAR, GX_CLAMP, true, kRgba6, true, false, 1.3f, 0.3f, true},
        {kBlurAlongAlphaWeighted, GX_LINEAR, GX_CLAMP, false, kRgba6, false, false, -0.6f, 0.3f, true, true},
        {kBlurAlongRasterFirst, GX_LINEAR, GX_CLAMP, true, kRgba6, true, false, 1.3f, 0.3f, true},
        {kBlurAlongRasterFirst, GX_LINEAR, GX_CLAMP, true, kRgba6, false, true, 1.3f, 0.3f, true},
        {kDepthTestedSplitA, GX_LINEAR, GX_CLAMP, true, kRgba6, false}, {kDepthTestedSplitB, GX_NEAR, GX_REPEAT, false, kRgb8, true},
        {kDepthTestedSplitD, GX_LINEAR, GX_CLAMP, true, kRgb8, true},
    };
    const auto mask = [](u32 w, u32 h) { return Bytes8Image(w, h, [](u32 x, u32 y) { return static_cast<u8>(x * 37 + y * 11 + 20); }); };
    const auto picture = [](u32 w, u32 h) {
        return Rgba8Image(w, h, [](u32 x, u32 y) { return Rgba(x * 10 + 5, 250 - y * 13, (x * 7 + y * 29) & 0xFF, 40 + x * 9 + y * 2); });
    };
    u8* smallMask = mask(8, 8);
    u8* oddMask = mask(20, 14);
    u8* smallPicture = picture(16, 16);
    u8* oddPicture = picture(24, 18);
    // The indirect stage's own map: a ramp of 16 x 4, read at offsets the lookup gives (its alpha, which the
    // blurs keep, changing down it too, none at its left end and whole at its right, so that whole groups
    // are their source or what is there).
    u8* ramp = Rgba8Image(16, 4, [](u32 x, u32 y) { return Rgba(x * 16, 255 - x * 12, y * 60, x < 5 ? 0 : x > 10 ? 255 : 30 + x * 10 + y * 30); });
    u8* colours = Rgba8Image(20, 14, [](u32 x, u32 y) { return Rgba(90, 20 + y * 3 + x * 2, 200 - y * 2 - x * 3, 128); });
    u8* steepRamp = Rgba8Image(16, 4, [](u32 x, u32 y) { return Rgba(x * 16, 255 - x * 12, y * 60, 10 + x * 13 + y * 40); });
    const auto render = [&](const Case& c) {
        const bool depthTested = c.programme == kDepthTested || c.programme == kDepthTestedSplit || c.programme == kDepthTestedUnbiased ||
                                 c.programme == kDepthTestedOneStep || c.programme == kDepthTestedSplitA ||
                                 c.programme == kDepthTestedSplitB || c.programme == kDepthTestedSplitD;
        ClearedForRasterColour(c.format, depthTested ? TRUE : FALSE, GX_LEQUAL, TRUE);
        const u64 drawnBefore = Platform::GxDevicePixelsDrawn();
        Efb().Clear(Platform::kEfbWidth - kSide, 0, kSide, kSide, kClear, 0x400000);
        Format(false);
        // A background whose depth runs from near to far across it.
        Draw(GX_QUADS, {{0, 0, 0.05f, Rgba(250, 10, 60, 255)}, {128, 0, 0.6f, Rgba(10, 240, 90, 128)},
                        {128, 64, 0.6f, Rgba(30, 60, 250, 30)}, {0, 64, 0.05f, Rgba(200, 200, 20, 200)}});
        Format(true);
        const u32 mw = c.oddSizes ? 20 : 8, mh = c.oddSizes ? 14 : 8, pw = c.oddSizes ? 24 : 16, ph = c.oddSizes ? 18 : 16;
        if (c.colourLookup) {
            LoadTexture(GX_TEXMAP0, colours, 20, 14, GX_TF_RGBA8, c.wrap, c.filter);
        } else {
            LoadTexture(GX_TEXMAP0, c.oddSizes ? oddMask : smallMask, mw, mh, GX_TF_I8, c.wrap, c.filter);
        }
        LoadTexture(GX_TEXMAP0 + 1, c.oddSizes ? oddPicture : smallPicture, pw, ph, GX_TF_RGBA8, c.wrap, c.filter);
        // Repeated, a ramp read in its first row mixes in its last.
        LoadTexture(GX_TEXMAP0 + 2, c.steep ? steepRamp : ramp, 16, 4, GX_TF_RGBA8, c.wrap, GX_LINEAR);
        // Coordinate 0 as given, 1 scaled for the lookup, 2 to 4 moved a little each (a blur's taps; down the
        // columns alone, the same places along the rows, where the case asks), the second of them sheared
        // where the case asks.
        GXSetNumTexGens(6);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        // Coordinate 5 one place everywhere, in the ramp's first row (where the case reads the ramp there).
        Mtx fixed = {{0, 0, 0, c.placeS}, {0, 0, 0, c.placeT}, {0, 0, 1, 0}};
        GXLoadTexMtxImm(fixed, GX_TEXMTX0 + 12, GX_MTX2x4);
        GXSetTexCoordGen(GX_TEXCOORD0 + 5, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0 + 12);
        Mtx lookup = {{1.5f, 0, 0, 0.05f}, {0, 0.75f, 0, 0.1f}, {0, 0, 1, 0}};
        GXLoadTexMtxImm(lookup, GX_TEXMTX0, GX_MTX2x4);
        GXSetTexCoordGen(GX_TEXCOORD0 + 1, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
        for (u32 i = 0; i < 3; ++i) {
            // Whole columns apart, the taps are a texel and a half apart where the image is magnified twice.
            const f32 across = c.programme == kBlurAlongColumns ? -0.02f
                               : c.programme == kBlurWholeColumns ? (static_cast<f32>(i) - 1.0f) * 1.5f / static_cast<f32>(pw)
                                                                  : 0.03f * static_cast<f32>(i) - 0.02f;
            Mtx tap = {{1, 0, 0, across}, {0, 1, 0, 0.04f - 0.025f * static_cast<f32>(i)}, {0, 0, 1, 0}};
            if ((c.programme == kBlurSheared || c.programme == kProductsSheared) && i == 1) tap[0][1] = 0.3f;
            GXLoadTexMtxImm(tap, GX_TEXMTX0 + 3 * (i + 1), GX_MTX2x4);
            GXSetTexCoordGen(GX_TEXCOORD0 + 2 + i, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0 + 3 * (i + 1));
        }
        GXSetTevKColor(GX_KCOLOR0, GXColor{200, 150, 100, 180});
        GXSetTevKColor(GX_KCOLOR0 + 1, GXColor{90, 250, 30, 70});
        GXSetTevKColor(GX_KCOLOR0 + 2, GXColor{60, 40, 220, 140});
        GXSetTevColor(GX_TEVREG0, GXColor{40, 50, 60, 0x6C});
        const auto stage = [](u32 i, u32 coord, u32 map, u32 channel, const u32 (&cin)[4], const u32 (&ain)[4], u32 dst) {
            GXSetTevOrder(GX_TEVSTAGE0 + i, coord, map, channel);
            GXSetTevKColorSel(GX_TEVSTAGE0 + i, GX_TEV_KCSEL_K0 + i % 3);
            GXSetTevKAlphaSel(GX_TEVSTAGE0 + i, GX_TEV_KASEL_K0_A + i % 3);
            GXSetTevColorIn(GX_TEVSTAGE0 + i, cin[0], cin[1], cin[2], cin[3]);
            GXSetTevAlphaIn(GX_TEVSTAGE0 + i, ain[0], ain[1], ain[2], ain[3]);
            GXSetTevColorOp(GX_TEVSTAGE0 + i, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, dst);
            GXSetTevAlphaOp(GX_TEVSTAGE0 + i, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, dst);
        };
        const u32 prev = GX_TEVPREV, none = GX_COLOR_NULL;
        if (c.programme == kProducts || c.programme == kProductsSheared || c.programme == kProductsCrossed) {
            // Four products without an indirect stage: the mask times the raster colour plus the previous
            // register as the programme starts, colour into register 1 and alpha into register 2; the
            // picture read without a coordinate times register 2's alpha spread, plus register 1; the
            // picture (sheared where the case asks) times the previous colour, doubled; the mask's alpha
            // times a half plus the previous colour.
            GXSetNumTevStages(4);
            GXSetTevColor(GX_TEVPREV, GXColor{30, 20, 10, 40});
            stage(0, GX_TEXCOORD0 + 2, GX_TEXMAP0, GX_COLOR0A0, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_CPREV},
                  {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_APREV}, GX_TEVREG1);
            GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVREG2);
            stage(1, GX_TEXCOORD_NULL, GX_TEXMAP0 + 1, GX_COLOR0A0, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_A2, GX_CC_C1},
                  {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_A2}, prev);
            stage(2, GX_TEXCOORD0 + 3, GX_TEXMAP0 + 1, none, {GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO},
                  {GX_CA_ZERO, GX_CA_APREV, GX_CA_KONST, GX_CA_ZERO}, prev);
            GXSetTevColorOp(GX_TEVSTAGE0 + 2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, TRUE, GX_TEVPREV);
            stage(3, GX_TEXCOORD0 + 4, GX_TEXMAP0, none, {GX_CC_ZERO, GX_CC_TEXA, GX_CC_HALF, GX_CC_CPREV},
                  {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO}, prev);
            if (c.programme == kProductsCrossed) {
                // Register 1's alpha, which its first writer leaves, read as the programme starts it by the
                // second stage, then written by the third.
                GXSetTevColor(GX_TEVREG1, GXColor{70, 110, 150, 0x9A});
                GXSetTevAlphaIn(GX_TEVSTAGE0 + 1, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_A1);
                GXSetTevAlphaOp(GX_TEVSTAGE0 + 2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVREG1);
            }
        } else if (depthTested) {
            GXSetNumTevStages(4);
            stage(0, GX_TEXCOORD0 + 2, GX_TEXMAP0, none, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_C0}, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_A0},
                  GX_TEVREG0);
            stage(1, GX_TEXCOORD0 + 4, GX_TEXMAP0, none, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_C0}, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_A0},
                  prev);
            // Less the product with a half added, halved, unclamped; alpha with a half taken off, doubled.
            GXSetTevColorOp(GX_TEVSTAGE0 + 1, GX_TEV_SUB, GX_TB_ADDHALF, GX_CS_DIVIDE_2, FALSE, GX_TEVPREV);
            GXSetTevAlphaOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_SUBHALF, GX_CS_SCALE_2, FALSE, GX_TEVPREV);
            stage(2, GX_TEXCOORD0, GX_TEXMAP0 + 1, none, {GX_CC_CPREV, GX_CC_TEXC, GX_CC_APREV, GX_CC_ZERO}, {GX_CA_TEXA, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV},
                  prev);
            stage(3, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0, {GX_CC_ZERO, GX_CC_CPREV, GX_CC_RASC, GX_CC_ZERO},
                  {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA}, prev);
            if (c.programme == kDepthTestedSplit) {
                // The first stage's alpha goes to the previous register and the second's to register 2: the
                // third reads the first's alpha spread over the colour past a write of colour alone.
                GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
                GXSetTevAlphaOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_SUBHALF, GX_CS_SCALE_2, FALSE, GX_TEVREG2);
            }
            // Stages one step of their finish from the clamp alone, each step apart (its c fixed over the
            // triangle or not), then a fifth: the third's alpha unclamped and the fourth the previous colour
            // plus a lerp from it to the raster's by the konstant, with that clamp alone; or the second's alpha
            // biased, the third's halved and the fourth such a sum scaled twice in colour. The fifth is the
            // same sum subtracting its lerp, in colour and alpha, reading what the fourth clamped.
            const auto lerpToRaster = [&](u32 i) {
                stage(i, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0, {GX_CC_CPREV, GX_CC_RASC, GX_CC_KONST, GX_CC_CPREV},
                      {GX_CA_APREV, GX_CA_RASA, GX_CA_KONST, GX_CA_APREV}, prev);
            };
            if (c.programme == kDepthTestedUnbiased) {
                GXSetTevAlphaOp(GX_TEVSTAGE0 + 2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, FALSE, GX_TEVPREV);
                lerpToRaster(3);
            }
            if (c.programme == kDepthTestedOneStep) {
                GXSetTevColorOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
                GXSetTevAlphaOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ADDHALF, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
                GXSetTevAlphaOp(GX_TEVSTAGE0 + 2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_DIVIDE_2, TRUE, GX_TEVPREV);
                lerpToRaster(3);
                GXSetTevColorOp(GX_TEVSTAGE0 + 3, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, TRUE, GX_TEVPREV);
            }
            const bool splitA = c.programme == kDepthTestedSplitA, splitB = c.programme == kDepthTestedSplitB;
            if (splitA || splitB || c.programme == kDepthTestedSplitD) {
                // The first stage's alpha subtracting, unclamped, with no bias or halving, its inputs' alpha
                // and colour from one slot each but one's: a's alpha register 1's (its colour zero), b's the
                // konstant's (its colour the texel's) or d's register 1's (its colour register 0's).
                GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, FALSE, GX_TEVREG0);
                GXSetTevColor(GX_TEVREG1, GXColor{120, 30, 200, 0xD3});
                GXSetTevAlphaIn(GX_TEVSTAGE0, splitA ? GX_CA_A1 : GX_CA_ZERO, splitB ? GX_CA_KONST : GX_CA_TEXA, GX_CA_KONST,
                                splitA || splitB ? GX_CA_A0 : GX_CA_A1);
            }
            if (c.programme == kDepthTestedUnbiased || c.programme == kDepthTestedOneStep) {
                GXSetNumTevStages(5);
                lerpToRaster(4);
                GXSetTevColorOp(GX_TEVSTAGE0 + 4, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
                GXSetTevAlphaOp(GX_TEVSTAGE0 + 4, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
            }
        } else {
            // The lookup reads the mask through coordinate 1, turned by the matrix, its t biased.
            GXSetNumIndStages(1);
            GXSetIndTexOrder(GX_INDTEXSTAGE0, GX_TEXCOORD0 + 1, GX_TEXMAP0);
            GXSetIndTexCoordScale(GX_INDTEXSTAGE0, GX_ITS_1, GX_ITS_1);
            // Along the ramp's rows alone where the case reads it in one row.
            const f32 turn[2][3] = {{0.5f, -0.25f, 0.125f}, {0.375f, 0.5f, -0.5f}};
            const f32 along[2][3] = {{0.5f, -0.25f, 0.125f}, {0, 0, 0}};
            const bool alongColumns =
                c.programme == kBlurAlongColumns || c.programme == kBlurAlongAlphaWeighted || c.programme == kBlurAlongRasterFirst;
            GXSetIndTexMtx(GX_ITM_0, alongColumns ? along : turn, -3);
            GXSetNumTevStages(4);
            // Fixed and turned, the ramp's own place is one value but the lookup moves it across its rows too.
            const bool fixedPlace = alongColumns || c.programme == kBlurFixedTurned;
            stage(0, fixedPlace ? GX_TEXCOORD0 + 5 : GX_TEXCOORD0, GX_TEXMAP0 + 2, c.programme == kBlurAlongRasterFirst ? GX_COLOR0A0 : none,
                  {GX_CC_ZERO, GX_CC_TEXC, GX_CC_ONE, GX_CC_ZERO}, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA}, prev);
            GXSetTevIndirect(GX_TEVSTAGE0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_T, GX_ITM_0, GX_ITW_OFF, GX_ITW_OFF, FALSE, FALSE, 0);
            // The first stage's alpha the ramp's times the raster's: one value over a row only where the quad
            // is of one colour.
            if (c.programme == kBlurAlongRasterFirst) GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
            for (u32 i = 1; i < 4; ++i) {
                // Sheared, the last stage reads the indirect stage's own coordinate (flat there too).
                const u32 coord = c.programme == kBlurSheared && i == 3 ? GX_TEXCOORD0 : GX_TEXCOORD0 + 1 + i;
                stage(i, coord, GX_TEXMAP0 + 1, none, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, i == 1 ? GX_CC_ZERO : GX_CC_CPREV},
                      {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV}, prev);
            }
            if (c.programme == kBlurHeld || c.programme == kBlurSplit) {
                // Each stage still a product into the previous register, reading it as the programme starts
                // it (beyond a byte, whose low bits the product takes), its alpha spread over the colour, and a
                // register no stage writes (and its alpha).
                GXSetTevColorS10(GX_TEVPREV, GXColorS10{-200, 300, 700, 90});
                GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_CPREV, GX_CC_KONST, GX_CC_TEXC);
                GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_APREV);
                GXSetTevColorIn(GX_TEVSTAGE0 + 1, GX_CC_ZERO, GX_CC_APREV, GX_CC_KONST, GX_CC_CPREV);
                GXSetTevColorIn(GX_TEVSTAGE0 + 2, GX_CC_ZERO, GX_CC_C0, GX_CC_A0, GX_CC_CPREV);
                GXSetTevAlphaIn(GX_TEVSTAGE0 + 2, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_APREV);
                // Split, the third stage's alpha goes to another register, so the last reads the second's.
                if (c.programme == kBlurSplit) GXSetTevAlphaOp(GX_TEVSTAGE0 + 2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVREG2);
            }
            if (c.programme == kBlurFromRegister) {
                // The second tap adds its product to register 1 as the programme starts it (no stage writes
                // it), beyond a byte each way, alpha below zero, instead of to the first's.
                GXSetTevColorS10(GX_TEVREG1, GXColorS10{-300, 200, 900, -50});
                GXSetTevColorIn(GX_TEVSTAGE0 + 2, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_C1);
                GXSetTevAlphaIn(GX_TEVSTAGE0 + 2, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_A1);
            }
            if (c.programme == kBlurAlphaWeighted || c.programme == kBlurAlongAlphaWeighted) {
                // Alpha adds the raster's times the konstant's at the first tap, the texel's at the second
                // (along the ramp's row, each group starts again from the first stage's alpha, which the
                // taps change).
                GXSetTevAlphaIn(GX_TEVSTAGE0 + 1, GX_CA_ZERO, GX_CA_RASA, GX_CA_KONST, GX_CA_APREV);
                GXSetTevAlphaIn(GX_TEVSTAGE0 + 2, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_APREV);
            }
            // The last tap adds its product to its own texel.
            if (c.programme == kBlurOwnTexel) GXSetTevColorIn(GX_TEVSTAGE0 + 3, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_TEXC);
            if (c.programme == kBlurCarried) {
                GXSetTevIndirect(GX_TEVSTAGE0 + 2, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_NONE, GX_ITM_OFF, GX_ITW_OFF, GX_ITW_OFF, TRUE, FALSE, 0);
            }
        }
        GXSetBlendMode(GX_BM_BLEND, c.factors ? GX_BL_INVSRCALPHA : GX_BL_SRCALPHA, c.factors ? GX_BL_SRCALPHA : GX_BL_INVSRCALPHA, GX_LO_COPY);
        // Shrunk, stretched, near 1:1, from before the first texel, a strip one pixel high, and two at the
        // frame buffer's right edge (rows ending short of a group of eight, one narrower than a group).
        struct Quad {
            f32 x0, y0, x1, y1, s0, t0, s1, t1, z;
        };
        const Quad quads[] = {{1.3f, 2.6f, 21.7f, 14.2f, -0.3f, 0.1f, 3.7f, 2.9f, 0.1f}, {24.5f, 1.0f, 60.2f, 40.6f, 0.2f, -0.2f, 0.9f, 0.6f, 0.3f},
                              {63.0f, 5.4f, 95.9f, 30.0f, 0, 0, 1.0f, 1.0f, 0.5f},       {97.2f, 0.5f, 127.0f, 62.8f, -1.6f, -2.0f, 9.5f, 8.0f, 0.35f},
                              {2.0f, 44.0f, 60.0f, 45.0f, 0.0f, 0.5f, 1.0f, 0.5f, 0.2f}, {601.3f, 2.5f, 640.0f, 40.0f, -0.2f, 0.1f, 1.3f, 1.1f, 0.1f},
                              {636.6f, 44.2f, 640.0f, 60.0f, 0.3f, 0.0f, 0.9f, 0.8f, 0.1f}};
        const u32 a = Rgba(230, 180, 120, 210), b = Rgba(40, 250, 90, 90), d = Rgba(120, 30, 250, 255);
        std::vector<V> corners;
        for (size_t n = 0; n < std::size(quads); ++n) {
            const Quad& q = quads[n];
            const bool one = c.oneColourEach && n % 2 == 0;
            const u32 e = Rgba(static_cast<u32>(40 + 30 * n), static_cast<u32>(220 - 30 * n), static_cast<u32>(90 + 20 * n), static_cast<u32>(250 - 35 * n));
            const std::initializer_list<V> four = {{q.x0, q.y0, q.z, one ? e : a, q.s0, q.t0}, {q.x1, q.y0, q.z, one ? e : b, q.s1, q.t0},
                                                        {q.x1, q.y1, q.z, one ? e : d, q.s1, q.t1}, {q.x0, q.y1, q.z, one ? e : b, q.s0, q.t1}};
            corners.insert(corners.end(), four);
        }
        Draw(GX_QUADS, corners, 1);
        // Halves of such rectangles, magnified, whose rows grow to the right and to the left: the rows'
        // spans move against the columns the rows above read.
        Draw(GX_TRIANGLES, {{66.2f, 33.5f, 0.15f, a, 0.1f, 0.2f}, {66.2f, 63.5f, 0.15f, b, 0.1f, 0.7f}, {94.8f, 63.5f, 0.15f, d, 0.55f, 0.7f},
                            {126.4f, 30.2f, 0.25f, d, 0.9f, 0.1f}, {126.4f, 63.8f, 0.25f, a, 0.9f, 0.6f}, {98.1f, 63.8f, 0.25f, b, 0.45f, 0.6f}},
             1);
        // The picture magnified exactly twice from before its first texel, past its last where it clamps: a
        // rectangle, and a triangle below whose rows shrink to the left.
        const f32 s0 = -0.125f, s1 = s0 + 30.0f / static_cast<f32>(pw);
        Draw(GX_QUADS, {{1, 47, 0.2f, a, s0, 0.1f}, {61, 47, 0.2f, b, s1, 0.1f}, {61, 54.5f, 0.2f, d, s1, 0.4f}, {1, 54.5f, 0.2f, b, s0, 0.4f}}, 1);
        Draw(GX_TRIANGLES, {{1, 55, 0.2f, a, s0, 0.4f}, {61, 55, 0.2f, d, s1, 0.4f}, {1, 63.8f, 0.2f, b, s0, 0.9f}}, 1);
        GXDrawDone();
        GXSetNumTevStages(1);
        GXSetNumIndStages(0);
        for (u32 i = 0; i < 4; ++i) GXSetTevDirect(GX_TEVSTAGE0 + i);
        std::vector<u32> out = Read(kSide * 2, true);
        const std::vector<u32> edge = Read(Platform::kEfbWidth, true, Platform::kEfbWidth - kSide);
        out.insert(out.end(), edge.begin(), edge.end());
        // And the pixels the draws counted.
        out.push_back(static_cast<u32>(Platform::GxDevicePixelsDrawn() - drawnBefore));
        return out;
    };
    for (const Case& c : cases) {
        const std::vector<u32> onePixel = WithLanes(1, [&] { return render(c); });
        const std::set<u32> colours(onePixel.begin(), onePixel.end());
        EXPECT_GT(colours.size(), 400u) << "programme " << c.programme;
        for (const u32 lanes : {8u, 4u}) {
            EXPECT_EQ(Differing(WithLanes(lanes, [&] { return render(c); }), onePixel), 0u)
                << lanes << " pixels at a time, programme " << c.programme << " filter " << c.filter << " wrap " << c.wrap << " odd sizes "
                << c.oddSizes << " format " << c.format << " factors " << c.factors;
        }
    }
}

// Rows of one colour (a fade, a pass that writes only alpha, a texture read without a coordinate under
// fog) take the eight-pixel rows with their source worked out once for the row: the same bytes as four
// and one pixel at a time, over a background whose colour and depth change from pixel to pixel, blended
// each way the row loops blend and one they do not, with the depth test before or after texturing or
// off, updates off, an alpha test that passes or fails, and each pixel format.
TEST_F(GxRasterPaths, OneColourRowsMatchOnePixelAtATime) {
    struct Case {
        u32 programme;  // GX_PASSCLR (the raster colour), or GX_REPLACE reading a texture without a coordinate (no colour)
        u32 blendType, blendSrc, blendDst, logic;
        bool zTest, zBefore, zUpdate;
        bool colourOff, alphaOff;
        u32 format, fog;
        u8 alphaRef;  // alpha > this passes (the colour's alpha is 0x90)
        u32 zFunc = GX_LEQUAL;
        f32 z = 0.4f;  // the rectangles' depth, over a background at 0.2 to 0.6
        s32 background = -1;           // the background's pixel format (-1: the case's), so that what it kept stays
        bool alphaTest = true;         // off: no alpha test at all (not even one that every alpha passes)
    };
    constexpr u32 kRgb8 = GX_PF_RGB8_Z24, kRgba6 = GX_PF_RGBA6_Z24, kRgb565 = GX_PF_RGB565_Z16;
    constexpr u32 B = GX_BM_BLEND, N = GX_BM_NONE;
    const Case cases[] = {
        {GX_PASSCLR, B, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY, true, true, true, false, false, kRgb8, GX_FOG_NONE, 0},
        {GX_PASSCLR, B, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY, true, false, false, false, false, kRgba6, GX_FOG_NONE, 100},
        {GX_PASSCLR, GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, 6, false, true, false, true, false, kRgba6, GX_FOG_NONE, 0},
        {GX_PASSCLR, GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY, true, true, true, false, false, kRgb565, GX_FOG_NONE, 0},
        {GX_PASSCLR, B, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY, false, true, false, false, true, kRgba6, GX_FOG_NONE, 0},
        {GX_PASSCLR, B, GX_BL_DSTALPHA, GX_BL_SRCCLR, GX_LO_COPY, true, true, true, false, false, kRgba6, GX_FOG_NONE, 0},
        {GX_PASSCLR, N, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY, true, false, true, false, false, kRgb8, GX_FOG_NONE, 0},
        {GX_PASSCLR, B, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY, true, false, false, false, false, kRgb8, GX_FOG_NONE, 100},
        {GX_REPLACE, B, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY, true, true, true, false, false, kRgb8, GX_FOG_EXP, 0},
        {GX_REPLACE, N, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY, true, true, true, false, false, kRgb8, GX_FOG_LIN, 250},
        {GX_REPLACE, N, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY, true, false, true, false, false, kRgba6, GX_FOG_REVEXP2, 0},
        // Depth tests that pass against any depth (always, less or equal at the near plane, greater or equal
        // at the far one): the rows untested, their depths filled; where what is written owes nothing to
        // what is there, the colours filled too.
        {GX_PASSCLR, GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR, true, true, true, false, false, kRgb8, GX_FOG_NONE, 0, GX_ALWAYS},
        {GX_PASSCLR, GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, 12, true, false, false, false, false, kRgba6, GX_FOG_NONE, 0, GX_ALWAYS},
        {GX_REPLACE, B, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY, true, true, true, false, false, kRgb565, GX_FOG_NONE, 0, GX_ALWAYS},
        {GX_PASSCLR, N, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY, true, true, true, false, false, kRgb8, GX_FOG_NONE, 0, GX_LEQUAL, 0.0f},
        {GX_REPLACE, B, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY, true, false, false, false, false, kRgba6, GX_FOG_EXP, 100, GX_GEQUAL, 1.0f},
        // The same but for an update off, a logic operation reading the destination, a test that may fail,
        // a late test whose alpha test fails (no depth written), a depth short of the near plane.
        {GX_PASSCLR, N, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY, true, true, true, true, false, kRgba6, GX_FOG_NONE, 0, GX_ALWAYS},
        {GX_PASSCLR, GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, 7, true, true, true, false, false, kRgb8, GX_FOG_NONE, 0, GX_ALWAYS},
        {GX_PASSCLR, N, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY, true, true, true, false, false, kRgb8, GX_FOG_NONE, 0, GX_GREATER},
        {GX_PASSCLR, B, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY, true, false, true, false, false, kRgb8, GX_FOG_NONE, 250, GX_LEQUAL, 0.0f},
        {GX_PASSCLR, N, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY, true, true, true, false, false, kRgb8, GX_FOG_NONE, 0, GX_LEQUAL, 0.25f},
        // The colour not updated in RGB8 over pixels that kept their alpha from RGBA6: every pixel drawn
        // keeps its colour and takes alpha 255, whatever the programme, blend and alpha update; with a depth
        // test some keep their alpha; an alpha test that every pixel passes gives what none gives.
        {GX_PASSCLR, B, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY, false, true, false, true, false, kRgb8, GX_FOG_NONE, 0, GX_LEQUAL, 0.4f, kRgba6, false},
        {GX_REPLACE, N, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY, false, true, false, true, true, kRgb8, GX_FOG_EXP, 0, GX_LEQUAL, 0.4f, kRgba6, false},
        {GX_PASSCLR, GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, 7, true, true, false, true, false, kRgb8, GX_FOG_NONE, 0, GX_LEQUAL, 0.4f, kRgba6, false},
        {GX_PASSCLR, B, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY, false, true, false, true, false, kRgb8, GX_FOG_NONE, 0, GX_LEQUAL, 0.4f, kRgba6},
        // The colour not updated in the formats of fewer bits over pixels drawn in RGB8, by blends that read
        // only the source: every pixel keeps its colour bits, quantised again by the format, and takes the
        // one alpha (RGBA6) or keeps its own; by a blend reading what is there, the same bytes its own way.
        {GX_PASSCLR, B, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY, false, true, false, true, false, kRgba6, GX_FOG_NONE, 0, GX_LEQUAL, 0.4f, kRgb8},
        {GX_PASSCLR, GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR, false, true, false, true, false, kRgba6, GX_FOG_NONE, 0, GX_LEQUAL, 0.4f, kRgb8},
        {GX_PASSCLR, N, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY, false, true, false, true, true, kRgba6, GX_FOG_NONE, 0, GX_LEQUAL, 0.4f, kRgb8},
        {GX_PASSCLR, GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, 12, false, true, false, true, false, kRgb565, GX_FOG_NONE, 0, GX_LEQUAL, 0.4f, kRgb8},
        {GX_PASSCLR, B, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY, false, true, false, true, false, kRgba6, GX_FOG_NONE, 0, GX_LEQUAL, 0.4f, kRgb8},
    };
    u8* image = Rgba8Image(4, 4, [](u32 x, u32 y) { return Rgba(40 + x * 50, 200 - y * 40, 90, 0x90); });
    // The strip of the frame buffer's right edge, where rows end short of a group of eight from column 0.
    constexpr u32 kEdge = Platform::kEfbWidth - 128;
    const auto render = [&](const Case& c) {
        ClearedForRasterColour(c.background >= 0 ? static_cast<u32>(c.background) : c.format, TRUE, GX_ALWAYS, TRUE);
        Efb().Clear(kEdge, 0, Platform::kEfbWidth - kEdge, kSide, kClear, 0xFFFFFF);
        GXSetZCompLoc(TRUE);
        // The background: colour and alpha changing across it, its depth from 0.2 on the left to 0.6.
        Format(false);
        for (const f32 left : {0.0f, static_cast<f32>(kEdge)}) {
            Draw(GX_QUADS, {{left, 0, 0.2f, Rgba(250, 10, 60, 255)}, {left + 128, 0, 0.6f, Rgba(10, 240, 90, 128)},
                            {left + 128, 64, 0.6f, Rgba(30, 60, 250, 30)}, {left, 64, 0.2f, Rgba(200, 200, 20, 200)}});
        }
        GXSetPixelFmt(c.format, GX_ZC_LINEAR);
        GXSetZMode(c.zTest ? TRUE : FALSE, c.zFunc, c.zUpdate ? TRUE : FALSE);
        GXSetZCompLoc(c.zBefore ? TRUE : FALSE);
        if (c.programme == GX_REPLACE) {
            LoadTexture(GX_TEXMAP0, image, 4, 4, GX_TF_RGBA8);
            GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP0, GX_COLOR_NULL);
        }
        GXSetTevOp(GX_TEVSTAGE0, c.programme);
        if (c.alphaTest) GXSetAlphaCompare(GX_GREATER, c.alphaRef, GX_AOP_AND, GX_ALWAYS, 0);
        GXSetBlendMode(c.blendType, c.blendSrc, c.blendDst, c.logic);
        GXSetColorUpdate(c.colourOff ? FALSE : TRUE);
        GXSetAlphaUpdate(c.alphaOff ? FALSE : TRUE);
        GXSetFog(c.fog, 0.1f, 0.9f, 0.0f, 1.0f, GXColor{150, 170, 200, 255});
        // Rectangles 1 to 21 pixels across at fractional places, every count of pixels after the last
        // group of eight; one across the whole width.
        for (u32 i = 0; i < 6; ++i) {
            const f32 x0 = 0.6f + static_cast<f32>(i) * 21.3f, x1 = x0 + 1.0f + static_cast<f32>(i) * 4.0f;
            Rect(x0, 2.5f + static_cast<f32>(i) * 7.0f, x1, 9.5f + static_cast<f32>(i) * 7.0f, c.z, Rgba(200, 120, 60, 0x90));
        }
        Rect(0, 50, 128, 60, c.z, Rgba(200, 120, 60, 0x90));
        // Two to the frame buffer's right edge, 5 and 29 pixels past the last group that fits.
        Rect(static_cast<f32>(kEdge) + 93.6f, 12.5f, static_cast<f32>(Platform::kEfbWidth), 20.5f, c.z, Rgba(200, 120, 60, 0x90));
        Rect(static_cast<f32>(kEdge) + 50.4f, 30.5f, static_cast<f32>(Platform::kEfbWidth), 44.5f, c.z, Rgba(200, 120, 60, 0x90));
        GXDrawDone();
        GXSetColorUpdate(TRUE);
        GXSetAlphaUpdate(TRUE);
        std::vector<u32> out = Read(kSide * 2, true);
        const std::vector<u32> edge = Read(Platform::kEfbWidth, true, kEdge);
        out.insert(out.end(), edge.begin(), edge.end());
        return out;
    };
    for (const Case& c : cases) {
        const std::vector<u32> wide = render(c);
        // The rectangles change the picture, at least the width of the last one's rows: where their alpha
        // passes, or their depth is written before the alpha test.
        Platform::GxRasterizer::UseRowLanes(8);
        const u32 before = Differing(wide, WithLanes(8, [&] {
            Case none = c;
            none.zTest = true, none.zBefore = true, none.zUpdate = false, none.alphaRef = 255, none.zFunc = GX_LEQUAL;  // nothing passes
            none.alphaTest = true;
            return render(none);
        }));
        if (c.alphaRef < 0x90 || (c.zTest && c.zBefore && c.zUpdate)) {
            EXPECT_GT(before, 128u) << "programme " << c.programme << " blend " << c.blendType << " format " << c.format;
        } else {
            EXPECT_EQ(before, 0u) << "programme " << c.programme << " blend " << c.blendType << " format " << c.format;
        }
        for (const u32 lanes : NarrowerLanes()) {
            EXPECT_EQ(Differing(WithLanes(lanes, [&] { return render(c); }), wide), 0u)
                << lanes << " pixels at a time, programme " << c.programme << " blend " << c.blendType << " " << c.blendSrc << "/" << c.blendDst
                << " depth test " << c.zTest << c.zBefore << c.zUpdate << " updates off " << c.colourOff << c.alphaOff << " format " << c.format
                << " fog " << c.fog << " alpha above " << u32{c.alphaRef} << " depth function " << c.zFunc << " at " << c.z;
        }
    }
}

// Every pair of blend factors is blended in the row loops' lanes, whose 16-bit sums saturate where a
// channel's sum passes 255 x 255: the same bytes as one pixel at a time, over a background whose colour
// and alpha change (kept in RGBA6), from raster colours that change across the quad (the eight-pixel
// row loop) and from one colour (its one-colour rows); two pixels worked by hand.
TEST_F(GxRasterPaths, EveryPairOfBlendFactorsMatchesOnePixelAtATime) {
    const auto render = [&](u32 format, u32 src, u32 dst, bool oneColour) {
        ClearedForRasterColour(format, FALSE, GX_ALWAYS, FALSE);
        Format(false);
        Draw(GX_QUADS, {{0, 0, 0.5f, Rgba(250, 10, 60, 255)}, {128, 0, 0.5f, Rgba(10, 240, 190, 0)},
                        {128, 64, 0.5f, Rgba(30, 60, 250, 90)}, {0, 64, 0.5f, Rgba(200, 255, 20, 200)}});
        GXSetBlendMode(GX_BM_BLEND, src, dst, GX_LO_COPY);
        if (oneColour) {
            Rect(0.5f, 0.5f, 127.5f, 63.5f, 0.5f, Rgba(230, 40, 200, 0x70));
        } else {
            Draw(GX_QUADS, {{1, 1, 0.5f, Rgba(255, 255, 255, 255)}, {127, 1, 0.5f, Rgba(0, 90, 255, 10)},
                            {127, 63, 0.5f, Rgba(120, 0, 30, 240)}, {1, 63, 0.5f, Rgba(255, 200, 0, 128)}});
        }
        GXDrawDone();
        return Read(kSide * 2, false);
    };
    for (const u32 format : {GX_PF_RGB8_Z24, GX_PF_RGBA6_Z24}) {
        for (u32 src = GX_BL_ZERO; src <= GX_BL_INVDSTALPHA; ++src) {
            for (u32 dst = GX_BL_ZERO; dst <= GX_BL_INVDSTALPHA; ++dst) {
                for (const bool oneColour : {false, true}) {
                    const std::vector<u32> onePixel = WithLanes(1, [&] { return render(format, src, dst, oneColour); });
                    for (const u32 lanes : {8u, 4u}) {
                        EXPECT_EQ(Differing(WithLanes(lanes, [&] { return render(format, src, dst, oneColour); }), onePixel), 0u)
                            << lanes << " pixels at a time, format " << format << " factors " << src << "/" << dst << " one colour " << oneColour;
                    }
                }
            }
        }
    }
    // One colour (230, 40, 200, alpha 0x70) over (250, 10, 60) by hand. Times the destination's colour plus
    // the destination whole: red 230 x 250 + 250 x 255 (past 16 bits) -> 255, green (400 + 2550) / 255 ->
    // 12, blue (12000 + 15300) / 255 -> 107. By its alpha plus the destination times the source's colour:
    // red 230 x 112 + 250 x 230 -> 255, green (4480 + 400) / 255 -> 19, blue (22400 + 12000) / 255 -> 135.
    const auto overOne = [&](u32 src, u32 dst) {
        GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        Rect(0, 0, 32, 16, 0.5f, Rgba(250, 10, 60, 255));
        GXSetBlendMode(GX_BM_BLEND, src, dst, GX_LO_COPY);
        Rect(0, 0, 32, 16, 0.5f, Rgba(230, 40, 200, 0x70));
        GXDrawDone();
        return At(9, 5) >> 8;
    };
    EXPECT_EQ(overOne(GX_BL_DSTCLR, GX_BL_ONE), 0xFF0C6Bu);
    EXPECT_EQ(overOne(GX_BL_SRCALPHA, GX_BL_SRCCLR), 0xFF1387u);
}

// Images drawn flat and unturned keep each texel row's lerps along the row for the rows of pixels that
// read it: a second image over the same columns and texel rows, read from other places, and an image
// under the first's rows read from places of its own, still read their own texels (the same bytes as four
// and one pixel at a time); the two halves of each rectangle are triangles of their own. The same on
// screen and facing the eye through a perspective at a distance, where w is the same everywhere but not
// one (and q over w not exactly one), and for a glow: the image times one colour, added.
// A glow stretched flat whose q is one value other than one (a texture matrix that halves s and t through
// q): the one-stage rows divide by it as the general stage loop does, eight, four and one pixel at a time.
TEST_F(GxRasterPaths, FlatImagesWithOneQOtherThanOneMatchTheGeneralStageLoop) {
    u8* image = Rgba8Image(8, 8, [](u32 x, u32 y) { return Rgba(x * 32 + 5, 255 - y * 32, (x * 7 + y * 29) & 0xFF, 40 + x * 25 + y * 2); });
    const auto render = [&](bool passOn) {
        ClearedForRasterColour(GX_PF_RGB8_Z24, FALSE, GX_ALWAYS, FALSE);
        Format(true);
        GXSetNumTexGens(1);
        Mtx halved = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 2}};
        GXLoadTexMtxImm(halved, GX_TEXMTX0, GX_MTX3x4);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX0);
        OneMapStage(GX_MODULATE, GX_CS_SCALE_2);
        if (passOn) PassOnInSecondStage();
        GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
        LoadTexture(GX_TEXMAP0, image, 8, 8, GX_TF_RGBA8, GX_REPEAT, GX_LINEAR);
        const u32 tint = Rgba(200, 120, 60, 180);
        Draw(GX_QUADS, {{3.3f, 2.7f, 0.5f, tint, -0.4f, -0.3f}, {117.6f, 2.7f, 0.5f, tint, 3.7f, -0.3f}, {117.6f, 60.2f, 0.5f, tint, 3.7f, 3.9f},
                        {3.3f, 60.2f, 0.5f, tint, -0.4f, 3.9f}},
             1);
        GXDrawDone();
        return Read(kSide * 2, false);
    };
    const std::vector<u32> general = render(true);
    const std::vector<u32> rows = render(false);
    EXPECT_GT(std::set<u32>(rows.begin(), rows.end()).size(), 300u);
    EXPECT_EQ(Differing(general, rows), 0u);
    for (const u32 lanes : NarrowerLanes()) EXPECT_EQ(Differing(WithLanes(lanes, [&] { return render(false); }), rows), 0u) << lanes << " pixels at a time";
}

TEST_F(GxRasterPaths, ImagesOverTheSameColumnsReadTheirOwnTexels) {
    u8* image = Rgba8Image(8, 8, [](u32 x, u32 y) { return Rgba(x * 32 + 5, 255 - y * 32, (x * 7 + y * 29) & 0xFF, 40 + x * 25 + y * 2); });
    bool distant = false, glow = false;
    const auto render = [&] {
        GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        GXSetZMode(FALSE, GX_ALWAYS, FALSE);
        GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
        ScreenProjection();
        constexpr f32 kDistance = 30.5f;
        if (distant) {
            Mtx44 p = {};
            p[0][0] = 1.0f;
            p[1][1] = 1.0f;
            p[2][2] = -0.01f;
            p[2][3] = -1.01f;
            p[3][2] = -1.0f;
            GXSetProjection(p, GX_PERSPECTIVE);
        }
        GXDrawDone();
        Efb().Clear(0, 0, kSide * 2, kSide, kClear, 0xFFFFFF);
        Format(true);
        GXSetNumTexGens(1);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        // The image over what is there by its alpha, or (a glow) times one colour and added.
        GXSetTevOp(GX_TEVSTAGE0, glow ? GX_MODULATE : GX_REPLACE);
        if (glow) {
            GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
        } else {
            GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        }
        LoadTexture(GX_TEXMAP0, image, 8, 8, GX_TF_RGBA8, GX_REPEAT, GX_LINEAR);
        const u32 colour = glow ? Rgba(200, 120, 60, 180) : 0xFFFFFFFF;
        // A place on screen in pixels as a vertex: itself, or at the distance where it shows there.
        const auto at = [&](f32 x, f32 y, f32 s, f32 t) {
            if (!distant) return V{x, y, 0.5f, colour, s, t};
            return V{(x / 320.0f - 1.0f) * kDistance, (1.0f - y / 264.0f) * kDistance, -kDistance, colour, s, t};
        };
        const auto image = [&](f32 x0, f32 y0, f32 x1, f32 y1, f32 s0, f32 t0, f32 s1, f32 t1) {
            Draw(GX_QUADS, {at(x0, y0, s0, t0), at(x1, y0, s1, t0), at(x1, y1, s1, t1), at(x0, y1, s0, t1)}, 1);
        };
        image(3.3f, 2.7f, 117.6f, 40.2f, -0.4f, -0.3f, 1.7f, 1.9f);
        image(3.3f, 2.7f, 117.6f, 40.2f, 0.35f, -0.3f, 2.45f, 1.9f);  // other columns of texels, the same rows
        image(3.3f, 20.1f, 117.6f, 60.8f, -0.4f, 0.9f, 1.7f, 3.1f);   // the same columns of texels, other rows
        GXDrawDone();
        return Read(kSide * 2, false);
    };
    for (const bool added : {false, true}) {
        for (const bool far : {false, true}) {
            distant = far;
            glow = added;
            const std::vector<u32> wide = render();
            const std::set<u32> colours(wide.begin(), wide.end());
            EXPECT_GT(colours.size(), 1000u) << "distant " << far << " glow " << added;
            for (const u32 lanes : NarrowerLanes()) {
                EXPECT_EQ(Differing(WithLanes(lanes, render), wide), 0u) << lanes << " pixels at a time, distant " << far << " glow " << added;
            }
        }
    }
}

// A mip-mapped texture drawn smaller than itself takes the level its screen size asks for, not the first
// level the shorter sample path reads: 8 x 8 texels of red, then 4 x 4 of green and 2 x 2 of blue, on
// quads of 4 x 4 pixels (2 texels a pixel: level 1) and 2 x 2 (level 2), nearest texel and level.
TEST_F(GxRasterPaths, MinifiedMipMapsTakeTheirLevel) {
    std::vector<u8> image;
    const u32 colours[3] = {Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 255), Rgba(0, 0, 255, 255)};
    for (u32 level = 0, side = 8; level < 3; ++level, side /= 2) {
        std::vector<u8> rows;
        for (u32 i = 0; i < side * side; ++i) {
            const u32 c = colours[level];
            rows.insert(rows.end(), {static_cast<u8>(c), static_cast<u8>(c >> 24), static_cast<u8>(c >> 16), static_cast<u8>(c >> 8)});
        }
        const std::vector<u8> tiled = Testing::TileRows(32, side, side, rows);
        image.insert(image.end(), tiled.begin(), tiled.end());
    }
    GXTexObj object;
    GXInitTexObj(&object, InConsoleMemory(image), 8, 8, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, TRUE);
    GXInitTexObjLOD(&object, GX_NEAR_MIP_NEAR, GX_NEAR, 0.0f, 2.0f, 0.0f, FALSE, FALSE, GX_ANISO_1);
    GXLoadTexObj(&object, GX_TEXMAP0);
    Format(true);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    Rect(0, 0, 4, 4, 0.5f, 0xFFFFFFFF, 1);
    Rect(8, 0, 10, 2, 0.5f, 0xFFFFFFFF, 1);
    EXPECT_EQ(At(1, 1), colours[1]);
    EXPECT_EQ(At(8, 1), colours[2]);
}

// Flat quads on screen (1/w the same everywhere) read a mip-map at one level of detail per quad: the row
// loops work it out once and pick the levels once for four or eight pixels, the one-pixel path at every
// pixel. The same bytes for each filter and mip mode, sizes between levels (the upper level's weight
// not zero), a quad stretched more along one axis, magnified, with a bias, through q = 2 and through an
// indirect stage; quads turned on screen keep one level of detail as well.
TEST_F(GxRasterPaths, FlatQuadsReadMipMapsAtOneLevelOfDetailAsOnePixelAtATime) {
    struct Case {
        u32 minFilter;
        f32 across, down;  // pixels the quad's 16 x 16 texels cover
        f32 bias;
        bool turned, projected, indirect;
    };
    const Case cases[] = {
        {GX_LIN_MIP_LIN, 6.0f, 6.0f, 0.0f, false, false, false},    // 2.67 texels a pixel: levels 1 and 2, weight 107
        {GX_LIN_MIP_LIN, 11.0f, 5.0f, 0.0f, false, false, false},   // the wider of the two axes' steps
        {GX_NEAR_MIP_LIN, 3.0f, 3.0f, 0.0f, false, false, false},
        {GX_LIN_MIP_NEAR, 6.0f, 6.0f, 0.0f, false, false, false},
        {GX_NEAR_MIP_NEAR, 9.0f, 9.0f, 0.7f, false, false, false},
        {GX_LIN_MIP_LIN, 40.0f, 40.0f, 0.0f, false, false, false},  // magnified: the mag filter
        {GX_LIN_MIP_LIN, 2.0f, 2.0f, 0.0f, false, false, false},    // at the last levels
        {GX_LIN_MIP_LIN, 7.0f, 7.0f, 0.0f, true, false, false},
        {GX_LIN_MIP_LIN, 5.0f, 5.0f, 0.0f, false, true, false},
        {GX_LIN_MIP_LIN, 6.0f, 6.0f, 0.0f, false, false, true},
    };
    // 16 x 16 texels and its levels down to 1 x 1, each a pattern of its own.
    std::vector<u8> mip;
    for (u32 side = 16; side >= 1; side /= 2) {
        std::vector<u8> rows;
        for (u32 y = 0; y < side; ++y) {
            for (u32 x = 0; x < side; ++x) {
                rows.insert(rows.end(), {static_cast<u8>(255 - side * 12), static_cast<u8>(x * 15 + side * 3), static_cast<u8>(y * 15 + (x & 1) * 60),
                                         static_cast<u8>(side * 14 + ((x ^ y) & 3) * 20)});
            }
        }
        const std::vector<u8> tiled = Testing::TileRows(32, side, side, rows);
        mip.insert(mip.end(), tiled.begin(), tiled.end());
    }
    u8* mipImage = InConsoleMemory(mip);
    u8* offsets = Rgba8Image(4, 4, [](u32 x, u32 y) { return Rgba(x * 70, y * 70, 128, 255); });
    const auto render = [&](const Case& c) {
        GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
        GXSetZMode(FALSE, GX_ALWAYS, FALSE);
        GXSetFog(GX_FOG_NONE, 0, 1, 0, 1, GXColor{0, 0, 0, 0});
        ScreenProjection();
        GXDrawDone();
        Efb().Clear(0, 0, kSide * 2, kSide, kClear, 0xFFFFFF);
        Format(true, 2);
        GXSetNumTexGens(2);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        if (c.projected) {
            // (2s, 2t, 2) over q: the coordinate as given, divided at every pixel.
            Mtx m = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 0, 2}};
            GXLoadTexMtxImm(m, GX_TEXMTX0, GX_MTX3x4);
            GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX0);
        }
        GXSetTexCoordGen(GX_TEXCOORD0 + 1, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXTexObj object;
        GXInitTexObj(&object, mipImage, 16, 16, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, TRUE);
        GXInitTexObjLOD(&object, c.minFilter, GX_LINEAR, 0.0f, 4.0f, c.bias, FALSE, FALSE, GX_ANISO_1);
        GXLoadTexObj(&object, GX_TEXMAP0);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
        if (c.indirect) {
            LoadTexture(GX_TEXMAP0 + 1, offsets, 4, 4, GX_TF_RGBA8, GX_REPEAT, GX_NEAR);
            GXSetNumIndStages(1);
            GXSetIndTexOrder(GX_INDTEXSTAGE0, GX_TEXCOORD0 + 1, GX_TEXMAP0 + 1);
            GXSetIndTexCoordScale(GX_INDTEXSTAGE0, GX_ITS_1, GX_ITS_1);
            const f32 turn[2][3] = {{0.25f, -0.125f, 0.0f}, {0.125f, 0.25f, 0.0f}};
            GXSetIndTexMtx(GX_ITM_0, turn, 1);
            GXSetTevIndirect(GX_TEVSTAGE0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_ST, GX_ITM_0, GX_ITW_OFF, GX_ITW_OFF, FALSE, FALSE, 0);
        }
        // Four copies side by side, each starting at another place of the texture (below zero too).
        for (u32 i = 0; i < 4; ++i) {
            const f32 x0 = 1.3f + static_cast<f32>(i) * 31.0f, y0 = 2.6f, s0 = -0.45f + 0.3f * static_cast<f32>(i), t0 = 0.2f - 0.15f * static_cast<f32>(i);
            const f32 ds = 29.0f / c.across, dt = 58.0f / c.down;  // repeats over the quad
            if (c.turned) {
                Draw(GX_QUADS, {{x0 + 8, y0, 0.5f, 0xFFFFFFFF, s0, t0}, {x0 + 29, y0 + 9, 0.5f, 0xFFFFFFFF, s0 + ds, t0},
                                {x0 + 21, y0 + 58, 0.5f, 0xFFFFFFFF, s0 + ds, t0 + dt}, {x0, y0 + 49, 0.5f, 0xFFFFFFFF, s0, t0 + dt}}, 2);
            } else {
                Draw(GX_QUADS, {{x0, y0, 0.5f, 0xFFFFFFFF, s0, t0}, {x0 + 29, y0, 0.5f, 0xFFFFFFFF, s0 + ds, t0},
                                {x0 + 29, y0 + 58, 0.5f, 0xFFFFFFFF, s0 + ds, t0 + dt}, {x0, y0 + 58, 0.5f, 0xFFFFFFFF, s0, t0 + dt}}, 2);
            }
        }
        GXDrawDone();
        GXSetNumIndStages(0);
        GXSetTevDirect(GX_TEVSTAGE0);
        return Read(kSide * 2, false);
    };
    Platform::GxRasterizer::UseRowLanes(8);
    const u32 widest = Platform::GxRasterizer::RowLanes();
    for (const Case& c : cases) {
        const std::vector<u32> onePixel = WithLanes(1, [&] { return render(c); });
        const std::set<u32> colours(onePixel.begin(), onePixel.end());
        EXPECT_GT(colours.size(), 8u) << "filter " << c.minFilter << " " << c.across << " x " << c.down << ": the quads show";
        for (const u32 lanes : {8u, 4u}) {
            if (lanes > widest) continue;
            EXPECT_EQ(Differing(WithLanes(lanes, [&] { return render(c); }), onePixel), 0u)
                << lanes << " pixels at a time, filter " << c.minFilter << " " << c.across << " x " << c.down << " bias " << c.bias << " turned "
                << c.turned << " projected " << c.projected << " indirect " << c.indirect;
        }
    }
}

// Programmes of several stages take the general stage loop four or eight pixels at a time: the same
// bytes as one pixel at a time, on the receding floor of the scenes above (perspective, raster colours
// and alpha changing, depth against an occluder before or after texturing, fog along and across rows).
// The programmes read two textures through two coordinates (one a mip-map, whose level changes across
// the floor; one read without a coordinate), registers set below zero and above 255, konstant colours,
// swap tables, every bias, scale and clamp, subtraction, and write the registers each way; the pixels
// are blended over the occluder or the clear in ways the row loops do and do not blend themselves.
TEST_F(GxRasterPaths, SeveralStageProgrammesMatchTheGeneralLoopOnePixelAtATime) {
    enum Programme { kComposite, kRegisters, kMipMapAndNoCoordinate, kIndirect, kIndirectCarried, kProducts, kTwoRegisters };
    struct Case {
        Programme programme;
        u32 fog;
        bool zBefore;
        bool alphaTest;
        u32 format;
        u32 blendType, blendSrc, blendDst, logic;
    };
    constexpr u32 kRgb8 = GX_PF_RGB8_Z24, kRgba6 = GX_PF_RGBA6_Z24;
    const Case cases[] = {
        {kComposite, GX_FOG_NONE, true, false, kRgb8, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY},
        {kComposite, GX_FOG_EXP, false, true, kRgba6, GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY},
        {kRegisters, GX_FOG_LIN, true, false, kRgba6, GX_BM_BLEND, GX_BL_DSTALPHA, GX_BL_SRCCLR, GX_LO_COPY},
        {kRegisters, GX_FOG_NONE, false, true, kRgb8, GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, 6},
        {kRegisters, GX_FOG_REVEXP2, true, true, kRgb8, GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY},
        {kMipMapAndNoCoordinate, GX_FOG_EXP2, true, false, kRgb8, GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY},
        {kMipMapAndNoCoordinate, GX_FOG_NONE, false, true, kRgba6, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY},
        // Two stages with neither fog nor an alpha test: the loop's fast form.
        {kComposite, GX_FOG_NONE, false, false, kRgba6, GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, 6},
        {kMipMapAndNoCoordinate, GX_FOG_NONE, true, false, kRgb8, GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY},
        {kTwoRegisters, GX_FOG_NONE, true, false, kRgb8, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY},
        {kTwoRegisters, GX_FOG_NONE, false, false, kRgba6, GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY},
        {kIndirect, GX_FOG_NONE, true, false, kRgb8, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY},
        {kIndirect, GX_FOG_EXP, false, true, kRgba6, GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY},
        {kIndirectCarried, GX_FOG_LIN, true, true, kRgb8, GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY},
        {kProducts, GX_FOG_NONE, true, false, kRgb8, GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY},
        {kProducts, GX_FOG_EXP, false, true, kRgba6, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY},
    };
    u8* image = Rgba8Image(8, 8, [](u32 x, u32 y) { return Rgba(x * 32, y * 32, ((x ^ y) * 16 + 8) & 0xFF, 60 + x * 20 + y * 3); });
    u8* second = Rgba8Image(4, 4, [](u32 x, u32 y) { return Rgba(250 - x * 60, 40 + y * 50, x * 40 + y * 20, 255 - x * 30 - y * 25); });
    // A mip-map of 8 x 8 texels and its levels of 4 x 4, 2 x 2 and 1, each a pattern of its own.
    std::vector<u8> mip;
    for (u32 side = 8; side >= 1; side /= 2) {
        std::vector<u8> rows;
        for (u32 y = 0; y < side; ++y) {
            for (u32 x = 0; x < side; ++x) rows.insert(rows.end(), {static_cast<u8>(200 - side * 10), static_cast<u8>(x * 30 + side), static_cast<u8>(y * 30), static_cast<u8>(side * 25 + x * 7)});
        }
        const std::vector<u8> tiled = Testing::TileRows(32, side, side, rows);
        mip.insert(mip.end(), tiled.begin(), tiled.end());
    }
    u8* mipImage = InConsoleMemory(mip);
    const auto render = [&](const Case& c) {
        GXSetPixelFmt(c.format, GX_ZC_LINEAR);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        GXDrawDone();
        Efb().Clear(0, 0, kSide, kSide, kClear, 0xFFFFFF);
        Mtx44 p = {};
        p[0][0] = 1.0f;
        p[1][1] = 1.0f;
        p[2][2] = -0.01f;
        p[2][3] = -1.01f;
        p[3][2] = -1.0f;
        GXSetProjection(p, GX_PERSPECTIVE);
        GXSetViewport(0, 0, kSide, kSide, 0, 1);
        Format(true);
        GXSetZMode(TRUE, GX_LEQUAL, TRUE);
        GXSetZCompLoc(c.zBefore ? TRUE : FALSE);
        GXSetFog(GX_FOG_NONE, 0, 1, 1, 101, GXColor{0, 0, 0, 0});
        GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
        GXSetNumTexGens(0);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        // The occluder, half see-through.
        Draw(GX_QUADS, {{-3, 1, -6, 0x808080A0}, {3, 1, -6, 0x906070A0}, {3, -0.5f, -6, 0x507090A0}, {-3, -0.5f, -6, 0x808080A0}}, 1);

        // Coordinate 0 as given, coordinate 1 from it turned and scaled.
        GXSetNumTexGens(2);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        Mtx turn = {{0.6f, 1.3f, 0, 0.25f}, {-1.1f, 0.7f, 0, -0.4f}, {0, 0, 1, 0}};
        GXLoadTexMtxImm(turn, GX_TEXMTX0, GX_MTX2x4);
        GXSetTexCoordGen(GX_TEXCOORD0 + 1, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
        LoadTexture(GX_TEXMAP0, image, 8, 8, GX_TF_RGBA8, GX_REPEAT, GX_LINEAR);
        LoadTexture(GX_TEXMAP0 + 1, second, 4, 4, GX_TF_RGBA8, GX_MIRROR, GX_NEAR);
        for (u32 i = 0; i < 3; ++i) GXSetTevSwapMode(GX_TEVSTAGE0 + i, GX_TEV_SWAP0, GX_TEV_SWAP0);
        switch (c.programme) {
            case kComposite:
                // Alpha from the texel's times the raster's, then the second texel times the raster colour doubled.
                GXSetNumTevStages(2);
                GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
                GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO);
                GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
                GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, TRUE, GX_TEVPREV);
                GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
                GXSetTevOrder(GX_TEVSTAGE0 + 1, GX_TEXCOORD0 + 1, GX_TEXMAP0 + 1, GX_COLOR0A0);
                GXSetTevColorIn(GX_TEVSTAGE0 + 1, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
                GXSetTevAlphaIn(GX_TEVSTAGE0 + 1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
                GXSetTevColorOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, TRUE, GX_TEVPREV);
                GXSetTevAlphaOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
                break;
            case kRegisters:
                GXSetNumTevStages(3);
                GXSetTevColorS10(GX_TEVREG0, GXColorS10{-300, 700, 90, -20});
                GXSetTevColorS10(GX_TEVREG1, GXColorS10{400, -900, 255, 300});
                GXSetTevKColor(1, GXColor{30, 200, 90, 170});
                GXSetTevKColor(2, GXColor{250, 10, 120, 66});
                GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_BLUE, GX_CH_ALPHA, GX_CH_RED, GX_CH_GREEN);
                GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_GREEN, GX_CH_ALPHA, GX_CH_RED);
                // The konstant colour less the lerp from register 0 to the texel by raster alpha, a half
                // added, halved, unclamped into register 1; alpha the other way, quadrupled, into register 2.
                GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
                GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K1);
                GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_K2_A);
                GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_C0, GX_CC_TEXC, GX_CC_RASA, GX_CC_KONST);
                GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_A0, GX_CA_TEXA, GX_CA_RASA, GX_CA_KONST);
                GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_SUB, GX_TB_ADDHALF, GX_CS_DIVIDE_2, FALSE, GX_TEVREG1);
                GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_SUBHALF, GX_CS_SCALE_4, FALSE, GX_TEVREG2);
                // Register 1 towards register 2's alpha by the second texel's alpha (through a swap table),
                // doubled, unclamped into register 0; alpha: the raster's (through another) less a lerp.
                GXSetTevOrder(GX_TEVSTAGE0 + 1, GX_TEXCOORD0 + 1, GX_TEXMAP0 + 1, GX_COLOR0A0);
                GXSetTevSwapMode(GX_TEVSTAGE0 + 1, GX_TEV_SWAP1, GX_TEV_SWAP2);
                GXSetTevColorIn(GX_TEVSTAGE0 + 1, GX_CC_C1, GX_CC_A2, GX_CC_TEXA, GX_CC_ZERO);
                GXSetTevAlphaIn(GX_TEVSTAGE0 + 1, GX_CA_A1, GX_CA_A2, GX_CA_TEXA, GX_CA_RASA);
                GXSetTevColorOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, FALSE, GX_TEVREG0);
                GXSetTevAlphaOp(GX_TEVSTAGE0 + 1, GX_TEV_SUB, GX_TB_ADDHALF, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
                // Register 0 less half of register 1; alpha from the previous towards register 1's by half.
                GXSetTevOrder(GX_TEVSTAGE0 + 2, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
                GXSetTevKAlphaSel(GX_TEVSTAGE0 + 2, 4);  // 4/8
                GXSetTevColorIn(GX_TEVSTAGE0 + 2, GX_CC_ZERO, GX_CC_C1, GX_CC_HALF, GX_CC_C0);
                GXSetTevAlphaIn(GX_TEVSTAGE0 + 2, GX_CA_APREV, GX_CA_A1, GX_CA_KONST, GX_CA_ZERO);
                GXSetTevColorOp(GX_TEVSTAGE0 + 2, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
                GXSetTevAlphaOp(GX_TEVSTAGE0 + 2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
                break;
            case kTwoRegisters:
                // Two stages through registers, konstants and swap tables: register 0 (set beyond a
                // byte) less the lerp from the texel to the raster colour by the konstant alpha, halved
                // into register 1 unclamped; then register 1 towards the second texel's swapped channels
                // by register 0's alpha, quadrupled, with half subtracted, into the previous register.
                GXSetNumTevStages(2);
                GXSetTevColorS10(GX_TEVREG0, GXColorS10{-300, 700, 90, -20});
                GXSetTevKColor(1, GXColor{30, 200, 90, 170});
                GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_BLUE, GX_CH_ALPHA, GX_CH_RED, GX_CH_GREEN);
                GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
                GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K1);
                GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_K1_A);
                GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_TEXC, GX_CC_RASC, GX_CC_KONST, GX_CC_C0);
                GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_TEXA, GX_CA_RASA, GX_CA_KONST, GX_CA_A0);
                GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_SUB, GX_TB_ZERO, GX_CS_DIVIDE_2, FALSE, GX_TEVREG1);
                GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ADDHALF, GX_CS_SCALE_2, FALSE, GX_TEVREG1);
                GXSetTevOrder(GX_TEVSTAGE0 + 1, GX_TEXCOORD0 + 1, GX_TEXMAP0 + 1, GX_COLOR0A0);
                GXSetTevSwapMode(GX_TEVSTAGE0 + 1, GX_TEV_SWAP0, GX_TEV_SWAP1);
                GXSetTevColorIn(GX_TEVSTAGE0 + 1, GX_CC_C1, GX_CC_TEXC, GX_CC_A0, GX_CC_RASA);
                GXSetTevAlphaIn(GX_TEVSTAGE0 + 1, GX_CA_A1, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
                GXSetTevColorOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_SUBHALF, GX_CS_SCALE_4, TRUE, GX_TEVPREV);
                GXSetTevAlphaOp(GX_TEVSTAGE0 + 1, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
                break;
            case kMipMapAndNoCoordinate: {
                GXTexObj object;
                GXInitTexObj(&object, mipImage, 8, 8, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, TRUE);
                GXInitTexObjLOD(&object, GX_LIN_MIP_LIN, GX_LINEAR, 0.0f, 3.0f, 0.0f, FALSE, FALSE, GX_ANISO_1);
                GXLoadTexObj(&object, GX_TEXMAP0);
                GXSetNumTevStages(2);
                GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
                GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
                GXSetTevOrder(GX_TEVSTAGE0 + 1, GX_TEXCOORD_NULL, GX_TEXMAP0 + 1, GX_COLOR_NULL);
                GXSetTevColorIn(GX_TEVSTAGE0 + 1, GX_CC_CPREV, GX_CC_TEXC, GX_CC_APREV, GX_CC_ZERO);
                GXSetTevAlphaIn(GX_TEVSTAGE0 + 1, GX_CA_ZERO, GX_CA_TEXA, GX_CA_APREV, GX_CA_APREV);
                GXSetTevColorOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
                GXSetTevAlphaOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
                break;
            }
            case kProducts: {
                // Stages of d + b x c, clamped, and ones that differ from that only in a subtraction, a
                // scale, a clamp or an input a: the texel times the raster colour; that times a konstant
                // colour (alpha kept); less half of itself, into register 1 (alpha times the texel's);
                // register 1 times the texel doubled into register 2 (alpha by the raster's); register 2
                // times the raster colour plus register 1 (alpha unclamped); alpha less a half; a lerp
                // from the previous colour to the texel by the raster alpha.
                GXSetNumTevStages(7);
                GXSetTevKColor(GX_KCOLOR0, GXColor{200, 150, 100, 255});
                const auto stage = [](u32 i, u32 coord, u32 map, u32 channel, const u32 (&cin)[4], const u32 (&ain)[4], u32 cop, u32 cscale,
                                      u32 aop, u32 abias, u32 aclamp, u32 dst) {
                    GXSetTevOrder(GX_TEVSTAGE0 + i, coord, map, channel);
                    GXSetTevKColorSel(GX_TEVSTAGE0 + i, GX_TEV_KCSEL_K0);
                    GXSetTevColorIn(GX_TEVSTAGE0 + i, cin[0], cin[1], cin[2], cin[3]);
                    GXSetTevColorOp(GX_TEVSTAGE0 + i, cop, GX_TB_ZERO, cscale, TRUE, dst);
                    GXSetTevAlphaIn(GX_TEVSTAGE0 + i, ain[0], ain[1], ain[2], ain[3]);
                    GXSetTevAlphaOp(GX_TEVSTAGE0 + i, aop, abias, GX_CS_SCALE_1, aclamp, dst);
                };
                const u32 tc0 = GX_TEXCOORD0, tc1 = GX_TEXCOORD0 + 1, noTc = GX_TEXCOORD_NULL, m0 = GX_TEXMAP0, m1 = GX_TEXMAP0 + 1,
                          noMap = GX_TEXMAP_NULL, c0 = GX_COLOR0A0, add = GX_TEV_ADD, s1 = GX_CS_SCALE_1, none = GX_TB_ZERO;
                stage(0, tc0, m0, c0, {GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO}, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO}, add, s1, add,
                      none, TRUE, GX_TEVPREV);
                stage(1, noTc, noMap, GX_COLOR_NULL, {GX_CC_ZERO, GX_CC_CPREV, GX_CC_KONST, GX_CC_ZERO},
                      {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV}, add, s1, add, none, TRUE, GX_TEVPREV);
                stage(2, tc1, m1, c0, {GX_CC_ZERO, GX_CC_CPREV, GX_CC_HALF, GX_CC_CPREV}, {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO},
                      GX_TEV_SUB, s1, add, none, TRUE, GX_TEVREG1);
                stage(3, tc1, m1, c0, {GX_CC_ZERO, GX_CC_C1, GX_CC_TEXC, GX_CC_ZERO}, {GX_CA_ZERO, GX_CA_A1, GX_CA_RASA, GX_CA_ZERO}, add,
                      GX_CS_SCALE_2, add, none, TRUE, GX_TEVREG2);
                stage(4, tc0, m0, c0, {GX_CC_ZERO, GX_CC_C2, GX_CC_RASC, GX_CC_C1}, {GX_CA_ZERO, GX_CA_A2, GX_CA_TEXA, GX_CA_RASA}, add, s1, add,
                      none, FALSE, GX_TEVPREV);
                stage(5, noTc, noMap, GX_COLOR_NULL, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV},
                      {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV}, add, s1, add, GX_TB_SUBHALF, TRUE, GX_TEVPREV);
                stage(6, tc1, m1, c0, {GX_CC_CPREV, GX_CC_TEXC, GX_CC_RASA, GX_CC_ZERO}, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV}, add, s1,
                      add, none, TRUE, GX_TEVPREV);
                break;
            }
            case kIndirect:
            case kIndirectCarried: {
                // Stage 0 reads the first image at an offset from the second (read through coordinate 1)
                // through a turning matrix, its own coordinate wrapped; stage 1 reads the mip-map (a level
                // of detail at each pixel) at its coordinate, or, carried, at stage 0's added to its own.
                GXTexObj object;
                GXInitTexObj(&object, mipImage, 8, 8, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, TRUE);
                GXInitTexObjLOD(&object, GX_LIN_MIP_LIN, GX_LINEAR, 0.0f, 3.0f, 0.0f, FALSE, FALSE, GX_ANISO_1);
                GXLoadTexObj(&object, GX_TEXMAP0 + 2);
                GXSetNumIndStages(1);
                GXSetIndTexOrder(GX_INDTEXSTAGE0, GX_TEXCOORD0 + 1, GX_TEXMAP0 + 1);
                GXSetIndTexCoordScale(GX_INDTEXSTAGE0, GX_ITS_1, GX_ITS_1);
                const f32 turn[2][3] = {{0.5f, -0.25f, 0.125f}, {0.375f, 0.5f, -0.5f}};
                GXSetIndTexMtx(GX_ITM_0, turn, 1);
                GXSetNumTevStages(2);
                GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
                GXSetTevIndirect(GX_TEVSTAGE0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_ST, GX_ITM_0, GX_ITW_16, GX_ITW_OFF, FALSE, FALSE, 0);
                GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
                GXSetTevOrder(GX_TEVSTAGE0 + 1, GX_TEXCOORD0 + 1, GX_TEXMAP0 + 2, GX_COLOR0A0);
                GXSetTevIndirect(GX_TEVSTAGE0 + 1, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_NONE, GX_ITM_OFF, GX_ITW_OFF, GX_ITW_OFF,
                                 c.programme == kIndirectCarried ? TRUE : FALSE, FALSE, 0);
                GXSetTevColorIn(GX_TEVSTAGE0 + 1, GX_CC_CPREV, GX_CC_TEXC, GX_CC_RASA, GX_CC_ZERO);
                GXSetTevAlphaIn(GX_TEVSTAGE0 + 1, GX_CA_ZERO, GX_CA_TEXA, GX_CA_APREV, GX_CA_ZERO);
                GXSetTevColorOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
                GXSetTevAlphaOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, TRUE, GX_TEVPREV);
                break;
            }
        }
        if (c.alphaTest) GXSetAlphaCompare(GX_GREATER, 60, GX_AOP_AND, GX_ALWAYS, 0);
        GXSetBlendMode(c.blendType, c.blendSrc, c.blendDst, c.logic);
        GXSetFog(c.fog, 4.0f, 40.0f, 2.0f, 60.0f, GXColor{150, 170, 200, 255});
        Draw(GX_QUADS,
             {{-4, -1, -2, Rgba(255, 40, 10, 250), -1.3f, -0.7f},
              {4, -1, -5, Rgba(20, 230, 90, 40), 3.1f, -0.7f},
              {4, -1, -60, Rgba(90, 60, 250, 200), 3.1f, 6.6f},
              {-4, -1, -45, Rgba(200, 200, 30, 120), -1.3f, 6.6f}},
             1);
        GXDrawDone();
        GXSetNumTevStages(1);
        GXSetNumIndStages(0);
        for (u32 i = 0; i < 2; ++i) GXSetTevDirect(GX_TEVSTAGE0 + i);
        for (u32 i = 0; i < 3; ++i) GXSetTevSwapMode(GX_TEVSTAGE0 + i, GX_TEV_SWAP0, GX_TEV_SWAP0);
        return Read(kSide, true);
    };
    Platform::GxRasterizer::UseRowLanes(8);
    const u32 widest = Platform::GxRasterizer::RowLanes();
    for (const Case& c : cases) {
        const std::vector<u32> onePixel = WithLanes(1, [&] { return render(c); });
        const std::set<u32> colours(onePixel.begin(), onePixel.end());
        EXPECT_GT(colours.size(), 60u) << "programme " << c.programme << ": the floor shows";
        for (const u32 lanes : {8u, 4u}) {
            if (lanes > widest) continue;
            EXPECT_EQ(Differing(WithLanes(lanes, [&] { return render(c); }), onePixel), 0u)
                << lanes << " pixels at a time, programme " << c.programme << " fog " << c.fog << " z before " << c.zBefore << " alpha test "
                << c.alphaTest << " format " << c.format << " blend " << c.blendType << " " << c.blendSrc << "/" << c.blendDst << " logic " << c.logic;
        }
    }
}

}  // namespace

namespace {

using namespace GxRasterTesting;

// A quad's two triangles whose planes are the same are drawn as one polygon, a span a row: the pixels,
// colours and depths of drawing them apart (as a list of triangles), over quads of either diagonal,
// sheared, one pixel thin, not convex or folded over (triangles that overlap), with a corner whose colour leaves the
// plane, drawn by every kind of row loop, by one rasterizer and by four in bands.
class GxQuadSpans : public RasterTest {
protected:
    struct Shape {
        const char* name;
        f32 x[4], y[4];
        bool offPlane = false;  // the fourth corner's colour not on the plane of the other three
        u32 cull = GX_CULL_NONE;
        bool sloped = false;  // the depth changing across it
    };
    enum class Kind { Fill, OneColour, Shaded, Image, Stretched, TwoStages, Fog };

    // The pixel's colour and depth, 128 x 64.
    static std::vector<u32> Read() {
        GXDrawDone();
        std::vector<u32> out;
        for (s32 y = 0; y < 64; ++y) {
            for (s32 x = 0; x < 128; ++x) {
                out.push_back(Efb().ReadColour(x, y));
                out.push_back(Efb().ReadDepth(x, y));
            }
        }
        return out;
    }

    // What drawing the shape as a quad (or as its two triangles, or not at all) over a background leaves.
    std::vector<u32> Render(const Shape& sh, Kind kind, u8 primitive, bool draw) {
        GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
        GXSetZMode(TRUE, GX_ALWAYS, TRUE);
        GXSetZCompLoc(TRUE);
        GXSetCullMode(GX_CULL_NONE);
        GXSetNumTexGens(0);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        GXSetFog(GX_FOG_NONE, 0, 1, 0, 1, GXColor{0, 0, 0, 0});
        GXDrawDone();
        Efb().Clear(0, 0, 128, 64, kClear, 0xFFFFFF);
        Format(false);
        Draw(GX_TRIANGLES, {{0, 0, 0.2f, Rgba(250, 10, 60, 255)}, {128, 0, 0.6f, Rgba(10, 240, 90, 128)}, {128, 64, 0.6f, Rgba(30, 60, 250, 30)},
                            {0, 0, 0.2f, Rgba(250, 10, 60, 255)}, {128, 64, 0.6f, Rgba(30, 60, 250, 30)}, {0, 64, 0.2f, Rgba(200, 200, 20, 200)}});
        GXSetZMode(TRUE, GX_LEQUAL, TRUE);
        u32 sets = 0;
        f32 texScale = 1.0f / 64.0f;
        switch (kind) {
            case Kind::Fill: GXSetZMode(FALSE, GX_ALWAYS, FALSE); break;
            case Kind::OneColour: GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY); break;
            case Kind::Shaded:
                GXSetZCompLoc(FALSE);
                GXSetAlphaCompare(GX_GREATER, 100, GX_AOP_AND, GX_ALWAYS, 0);
                break;
            case Kind::Image:
            case Kind::Stretched:
            case Kind::TwoStages: {
                sets = 1;
                Format(true);
                GXSetNumTexGens(1);
                GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
                GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
                u8* image = Rgba8Image(64, 64, [](u32 x, u32 y) { return Rgba(x * 4, y * 4, ((x ^ y) * 5) & 0xFF, 60 + x + y); });
                const bool near = kind == Kind::Image;
                LoadTexture(GX_TEXMAP0, image, 64, 64, GX_TF_RGBA8, GX_REPEAT, near ? GX_NEAR : GX_LINEAR);
                GXSetTevOp(GX_TEVSTAGE0, near ? GX_REPLACE : GX_MODULATE);
                if (!near) {
                    texScale = 1.0f / 256.0f;
                    GXSetZMode(FALSE, GX_ALWAYS, FALSE);
                    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
                }
                if (kind == Kind::TwoStages) {
                    GXSetNumTevStages(2);
                    GXSetTevOrder(GX_TEVSTAGE0 + 1, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
                    GXSetTevColorIn(GX_TEVSTAGE0 + 1, GX_CC_CPREV, GX_CC_TEXC, GX_CC_RASA, GX_CC_ZERO);
                    GXSetTevAlphaIn(GX_TEVSTAGE0 + 1, GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO);
                    GXSetTevColorOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
                    GXSetTevAlphaOp(GX_TEVSTAGE0 + 1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
                }
                break;
            }
            case Kind::Fog: GXSetFog(GX_FOG_LIN, 0.1f, 0.9f, 0.0f, 1.0f, GXColor{150, 170, 200, 255}); break;
        }
        GXSetCullMode(sh.cull);
        const bool oneColour = kind == Kind::Fill || kind == Kind::OneColour || kind == Kind::Fog;
        V q[4];
        for (u32 i = 0; i < 4; ++i) {
            const f32 x = sh.x[i], y = sh.y[i];
            const u32 shade = Rgba(static_cast<u32>(40 + x), static_cast<u32>(200 - 2 * y), static_cast<u32>(90 + x / 2 + y),
                                   static_cast<u32>(120 + x / 2));
            u32 rgba = oneColour ? Rgba(200, 120, 60, 0x90) : shade;
            if (sh.offPlane && i == 3) rgba ^= 0x30300000u;
            q[i] = V{x, y, sh.sloped ? 0.25f + x / 1000.0f + y / 400.0f : 0.1875f, rgba, x * texScale, y * texScale};
        }
        // The strip: the quad by its other diagonal, then a triangle past its third corner (the one after a
        // pair), its triangles turning alternately as a strip's do.
        const V beyond{std::min(sh.x[2] + 9.0f, 127.0f), std::min(sh.y[2] + 5.0f, 63.0f), q[2].z, q[2].rgba ^ 0x00404000u, q[2].s, q[2].t};
        const V strip[5] = {q[0], q[1], q[3], q[2], beyond};
        if (draw) {
            if (primitive == GX_QUADS) {
                Draw(GX_QUADS, {q[0], q[1], q[2], q[3]}, sets);
            } else if (primitive == GX_TRIANGLES) {
                Draw(GX_TRIANGLES, {q[0], q[1], q[2], q[0], q[2], q[3]}, sets);
            } else if (primitive == GX_TRIANGLESTRIP) {
                Draw(GX_TRIANGLESTRIP, {strip[0], strip[1], strip[2], strip[3], strip[4]}, sets);
            } else {
                Draw(GX_TRIANGLES, {strip[0], strip[1], strip[2], strip[2], strip[1], strip[3], strip[2], strip[3], strip[4]}, sets);
            }
        }
        return Read();
    }
    // Render's strip drawn as a list of its triangles.
    static constexpr u8 kStripApart = 0;
};

TEST_F(GxQuadSpans, QuadsLeaveWhatTheirTwoTrianglesLeave) {
    const Shape shapes[] = {
        {"rectangle", {3.3f, 60.7f, 60.7f, 3.3f}, {2.6f, 2.6f, 40.2f, 40.2f}},
        {"rectangle, the other diagonal", {60.7f, 60.7f, 3.3f, 3.3f}, {2.6f, 40.2f, 40.2f, 2.6f}},
        {"whole rows", {0, 128, 128, 0}, {0, 0, 64, 64}},
        {"pixel corners, counter-clockwise", {8, 8, 72, 72}, {4, 36, 36, 4}},
        {"sheared", {20.5f, 90.25f, 70.75f, 1.0f}, {3.25f, 3.25f, 50.5f, 50.5f}},
        {"turned", {64, 110, 64, 18}, {2, 30, 62, 34}},
        {"slanted sliver", {5, 120, 120, 5}, {10, 12, 12.75f, 10.5f}},
        {"upright sliver", {40.4f, 41.1f, 41.1f, 40.4f}, {1, 1, 63, 63}},
        {"not convex", {10, 100, 10, 40}, {5, 30, 55, 30}},
        {"folded over itself in one box", {10, 100, 10, 100}, {5, 5, 55, 40}},
        {"not convex, back faces culled", {10, 100, 10, 40}, {5, 30, 55, 30}, false, GX_CULL_BACK},
        {"a corner off the plane", {3.3f, 60.7f, 60.7f, 3.3f}, {2.6f, 2.6f, 40.2f, 40.2f}, true},
        {"sloped depth", {3.3f, 60.7f, 60.7f, 3.3f}, {2.6f, 2.6f, 40.2f, 40.2f}, false, GX_CULL_NONE, true},
        {"sloped depth, whole rows", {0, 128, 128, 0}, {0, 0, 64, 64}, false, GX_CULL_NONE, true},
    };
    for (const u32 threads : {1u, 4u}) {
        Platform::GxDeviceSetRasterThreads(threads);
        for (const Kind kind : {Kind::Fill, Kind::OneColour, Kind::Shaded, Kind::Image, Kind::Stretched, Kind::TwoStages, Kind::Fog}) {
            for (const Shape& sh : shapes) {
                SCOPED_TRACE(testing::Message() << sh.name << ", kind " << static_cast<int>(kind) << ", " << threads << " threads");
                const std::vector<u32> quad = Render(sh, kind, GX_QUADS, true);
                const std::vector<u32> apart = Render(sh, kind, GX_TRIANGLES, true);
                const std::vector<u32> strip = Render(sh, kind, GX_TRIANGLESTRIP, true);
                const std::vector<u32> stripApart = Render(sh, kind, kStripApart, true);
                const std::vector<u32> none = Render(sh, kind, GX_QUADS, false);
                size_t differ = 0, stripDiffer = 0, drawn = 0;
                for (size_t i = 0; i < quad.size(); ++i) {
                    differ += quad[i] != apart[i] ? 1 : 0;
                    stripDiffer += strip[i] != stripApart[i] ? 1 : 0;
                    drawn += quad[i] != none[i] ? 1 : 0;
                }
                EXPECT_EQ(differ, 0u);
                EXPECT_EQ(stripDiffer, 0u) << "strip";
                EXPECT_GT(drawn, 20u);
            }
        }
    }
    Platform::GxDeviceSetRasterThreads(1);
}

// A glow layer drawn as a strip over the screen from coordinates the viewport scales: its two triangles
// give their planes from different corners, so t's base rounds apart while every gradient agrees. Rows
// where both read the same texel rows at the same weights may be drawn as one span, the others must still
// read each triangle's own t: a tall image of rows far apart in colour shows a weight one off.
TEST_F(GxQuadSpans, GlowStripsWhoseTrianglesRoundTheirRowsApartLeaveWhatTheirTrianglesLeave) {
    struct Layer {
        f32 left, top, right, bottom;  // in the 800 x 450 units the projection scales to the frame buffer
        f32 t0, t1;                    // t at the top and bottom edges
    };
    const Layer layers[] = {
        {0, 0, 800, 450, 0.0f, 1.0f},
        {0, 0, 800, 450, 0.0137f, 0.9411f},
        {13.7f, 5.3f, 771.1f, 443.9f, 0.3019f, 0.6123f},
        {0, 0, 800, 450, 0.0f, 0.5f},
        {0, 0, 800, 450, 2.0137f, 2.9411f},
        {0, 0, 800, 450, 1.3f, 1.9f},
        {0, 0, 800, 450, 5.1f, 6.0f},
        {0, 0, 800, 450, 0.71f, 3.93f},
        {7.1f, 0, 800, 450, 3.3f, 1.2f},
    };
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    OrthoProjection(800, 450, 640, 448);
    GXSetZMode(FALSE, GX_ALWAYS, FALSE);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
    Format(true);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, TRUE, GX_TEVPREV);
    u8* image = Rgba8Image(16, 1024, [](u32 x, u32 y) { return (y & 1) != 0 ? Rgba(250, 240, 230, 255) : Rgba(x * 9, 10, (y * 7) & 0x3F, 255); });
    LoadTexture(GX_TEXMAP0, image, 16, 1024, GX_TF_RGBA8, GX_REPEAT, GX_LINEAR);
    const auto render = [&](const Layer& l, bool strip) {
        GXDrawDone();
        Efb().Clear(0, 0, 640, 448, Rgba(20, 30, 40, 255), 0xFFFFFF);
        const V corners[4] = {{l.left, l.top, 0.5f, 0x808080FF, 0, l.t0},
                              {l.right, l.top, 0.5f, 0x808080FF, 1, l.t0},
                              {l.left, l.bottom, 0.5f, 0x808080FF, 0, l.t1},
                              {l.right, l.bottom, 0.5f, 0x808080FF, 1, l.t1}};
        if (strip) {
            Draw(GX_TRIANGLESTRIP, {corners[0], corners[1], corners[2], corners[3]}, 1);
        } else {
            Draw(GX_TRIANGLES, {corners[0], corners[1], corners[2], corners[2], corners[1], corners[3]}, 1);
        }
        GXDrawDone();
        std::vector<u32> out;
        for (s32 y = 0; y < 448; ++y) {
            for (s32 x = 0; x < 640; ++x) out.push_back(Efb().ReadColour(x, y));
        }
        return out;
    };
    for (const u32 threads : {1u, 4u}) {
        Platform::GxDeviceSetRasterThreads(threads);
        for (const Layer& l : layers) {
            SCOPED_TRACE(testing::Message() << "t " << l.t0 << " to " << l.t1 << ", " << threads << " threads");
            const std::vector<u32> strip = render(l, true);
            const std::vector<u32> apart = render(l, false);
            size_t differ = 0, lit = 0;
            for (size_t i = 0; i < strip.size(); ++i) {
                differ += strip[i] != apart[i] ? 1 : 0;
                lit += apart[i] != Rgba(20, 30, 40, 255) ? 1 : 0;
            }
            EXPECT_EQ(differ, 0u);
            EXPECT_GT(lit, 200000u);
        }
    }
    Platform::GxDeviceSetRasterThreads(1);
}

// A floor shadow: an image laid flat and mirrored (s falls along the rows), blended by its alpha and
// depth-tested at one depth. Each triangle gives s's zero gradient down the rows from its own corners,
// so one may hold -0 where the other holds +0; drawn as one polygon, or apart where a corner's s leaves
// the plane (one triangle's gradient zero, the other's not), quads, strips and quads begun at each
// corner leave what their triangles leave as a list.
TEST_F(GxQuadSpans, MirroredFloorShadowsLeaveWhatTheirTrianglesLeave) {
    struct Shadow {
        f32 left, top, right, bottom;
        f32 sLeft, sRight, tTop, tBottom;
        f32 sNudge;  // added to s at the bottom right corner alone
    };
    const Shadow shadows[] = {
        {20.5f, 3.25f, 121.0f, 60.5f, 0.93f, 0.07f, 0.04f, 0.96f, 0.0f},
        {0, 0, 128, 64, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f},
        {7.3f, 9.6f, 101.7f, 55.1f, 0.31f, -0.27f, 0.9f, 0.1f, 0.0f},
        {20.5f, 3.25f, 121.0f, 60.5f, 0.07f, 0.93f, 0.04f, 0.96f, 0.0f},
        {20.5f, 3.25f, 121.0f, 60.5f, 0.93f, 0.07f, 0.04f, 0.96f, 0.002f},
        {7.3f, 9.6f, 101.7f, 55.1f, 0.31f, -0.27f, 0.9f, 0.1f, -0.0005f},
    };
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    Format(true);
    u8* image = Rgba8Image(32, 32, [](u32 x, u32 y) { return Rgba(x * 8, 255 - y * 7, (x * y * 3) & 0xFF, (x * 37 + y * 11) & 0xFF); });
    LoadTexture(GX_TEXMAP0, image, 32, 32, GX_TF_RGBA8, GX_REPEAT, GX_LINEAR);
    const auto render = [&](const Shadow& sh, u32 first, u32 mode) {
        GXSetZMode(TRUE, GX_ALWAYS, TRUE);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        GXSetNumTexGens(0);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        GXDrawDone();
        Efb().Clear(0, 0, 128, 64, kClear, 0xFFFFFF);
        // A floor whose depth crosses the shadow's, so that the test passes over part of it.
        Draw(GX_TRIANGLES, {{0, 0, 0.2f, Rgba(250, 10, 60, 255), 0, 0}, {128, 0, 0.6f, Rgba(10, 240, 90, 255), 0, 0},
                            {128, 64, 0.6f, Rgba(30, 60, 250, 255), 0, 0}, {0, 0, 0.2f, Rgba(250, 10, 60, 255), 0, 0},
                            {128, 64, 0.6f, Rgba(30, 60, 250, 255), 0, 0}, {0, 64, 0.2f, Rgba(200, 200, 20, 255), 0, 0}},
             1);
        GXSetZMode(TRUE, GX_LEQUAL, FALSE);
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        GXSetNumTexGens(1);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
        const u32 shade = Rgba(90, 80, 70, 200);
        const V c[4] = {{sh.left, sh.top, 0.4f, shade, sh.sLeft, sh.tTop},
                        {sh.right, sh.top, 0.4f, shade, sh.sRight, sh.tTop},
                        {sh.right, sh.bottom, 0.4f, shade, sh.sRight + sh.sNudge, sh.tBottom},
                        {sh.left, sh.bottom, 0.4f, shade, sh.sLeft, sh.tBottom}};
        const V q[4] = {c[first], c[(first + 1) % 4], c[(first + 2) % 4], c[(first + 3) % 4]};
        switch (mode) {
            case 0: Draw(GX_QUADS, {q[0], q[1], q[2], q[3]}, 1); break;
            case 1: Draw(GX_TRIANGLES, {q[0], q[1], q[2], q[0], q[2], q[3]}, 1); break;
            // The strip's triangles, by the other diagonal, and the same as a list.
            case 2: Draw(GX_TRIANGLESTRIP, {q[0], q[1], q[3], q[2]}, 1); break;
            case 3: Draw(GX_TRIANGLES, {q[0], q[1], q[3], q[3], q[1], q[2]}, 1); break;
            default: break;
        }
        return Read();
    };
    for (const u32 threads : {1u, 4u}) {
        Platform::GxDeviceSetRasterThreads(threads);
        for (const Shadow& sh : shadows) {
            for (u32 first = 0; first < 4; ++first) {
                SCOPED_TRACE(testing::Message() << "s " << sh.sLeft << " to " << sh.sRight << " nudged " << sh.sNudge << ", from corner " << first
                                                << ", " << threads << " threads");
                const std::vector<u32> quad = render(sh, first, 0), quadApart = render(sh, first, 1);
                const std::vector<u32> strip = render(sh, first, 2), stripApart = render(sh, first, 3);
                const std::vector<u32> none = render(sh, first, 4);
                size_t differ = 0, stripDiffer = 0, drawn = 0, kept = 0;
                for (size_t i = 0; i < quad.size(); i += 2) {
                    differ += quad[i] != quadApart[i] ? 1 : 0;
                    stripDiffer += strip[i] != stripApart[i] ? 1 : 0;
                    drawn += quad[i] != none[i] ? 1 : 0;
                    kept += quad[i] == none[i] ? 1 : 0;
                }
                EXPECT_EQ(differ, 0u);
                EXPECT_EQ(stripDiffer, 0u) << "strip";
                EXPECT_GT(drawn, 1000u);
                EXPECT_GT(kept, 1000u);
            }
        }
    }
    Platform::GxDeviceSetRasterThreads(1);
}

}  // namespace
