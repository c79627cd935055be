// The rasterizer's pixel stage through the GX calls: blending, logic and subtract, alpha compare with
// both depth locations, destination alpha, update masks, fog.
#include <cmath>

#include "gx_raster_fixture.h"

namespace {

using namespace GxRasterTesting;
using GxRasterPixels = RasterTest;

// A 6-bit channel as the RGBA6 frame buffer keeps it.
constexpr u32 Six(u32 v) { return ((v >> 2) << 2) | (v >> 6); }
u32 Channel(u32 c, u32 i) { return (c >> (24 - 8 * i)) & 0xFF; }

// Every blend of the material table over a known destination, against the blend written out in
// floating point: source x its factor + destination x its factor, then kept at 6 bits.
TEST_F(GxRasterPixels, BlendRowsOverAKnownDestination) {
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    GXSetZMode(FALSE, GX_ALWAYS, FALSE);
    const u32 source = Rgba(200, 100, 60, 64);
    struct Row { u32 type, src, dst; };
    const Row rows[] = {
        {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA}, {GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO},
        {GX_BM_BLEND, GX_BL_DSTALPHA, GX_BL_INVDSTALPHA}, {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE},
        {GX_BM_BLEND, GX_BL_DSTALPHA, GX_BL_ONE},         {GX_BM_BLEND, GX_BL_DSTALPHA, GX_BL_SRCALPHA},
        {GX_BM_BLEND, GX_BL_INVSRCALPHA, GX_BL_SRCALPHA}, {GX_BM_BLEND, GX_BL_INVDSTALPHA, GX_BL_DSTALPHA},
        {GX_BM_BLEND, GX_BL_DSTCLR, GX_BL_SRCCLR},        {GX_BM_BLEND, GX_BL_ONE, GX_BL_SRCALPHA},
        {GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE},              {GX_BM_BLEND, GX_BL_INVDSTCLR, GX_BL_INVSRCCLR},
        {GX_BM_BLEND, GX_BL_ZERO, GX_BL_INVDSTALPHA},
    };
    for (const Row& row : rows) {
        GXDrawDone();
        Efb().Clear(0, 0, 4, 4, Rgba(40, 80, 120, 0x55), 0xFFFFFF);
        const u32 dst = Efb().ReadColour(0, 0);
        GXSetBlendMode(row.type, row.src, row.dst, GX_LO_CLEAR);
        Rect(0, 0, 4, 4, 0.5f, source);
        const u32 out = At(1, 1);
        for (u32 c = 0; c < 4; ++c) {
            const f64 s = Channel(source, c), d = Channel(dst, c);
            const f64 sa = Channel(source, 3), da = Channel(dst, 3);
            auto factor = [&](u32 sel, bool srcSlot) -> f64 {
                switch (sel) {
                    case GX_BL_ZERO: return 0;
                    case GX_BL_ONE: return 1;
                    case 2: return (srcSlot ? d : s) / 255;
                    case 3: return 1 - (srcSlot ? d : s) / 255;
                    case GX_BL_SRCALPHA: return sa / 255;
                    case GX_BL_INVSRCALPHA: return 1 - sa / 255;
                    case GX_BL_DSTALPHA: return da / 255;
                    default: return 1 - da / 255;
                }
            };
            const f64 want = std::min(255.0, s * factor(row.src, true) + d * factor(row.dst, false));
            const u32 lo = Six(static_cast<u32>(std::floor(want))), hi = Six(static_cast<u32>(std::ceil(want)));
            const u32 got = Channel(out, c);
            EXPECT_TRUE(got == lo || got == hi) << "blend " << row.src << "/" << row.dst << " channel " << c << ": " << got
                                                << ", want " << want;
        }
    }
    // Subtract: destination less source, at least 0. Logic copy writes the source, clear writes zero.
    struct Other { u32 type, op; u32 want; };
    const Other others[] = {
        {GX_BM_SUBTRACT, GX_LO_CLEAR, Rgba(0, 0, Six(120 - 60), Six(0x55 - 64))},
        {GX_BM_LOGIC, GX_LO_COPY, Rgba(Six(200), Six(100), Six(60), Six(64))},
        {GX_BM_LOGIC, GX_LO_CLEAR, 0},
        {GX_BM_NONE, GX_LO_CLEAR, Rgba(Six(200), Six(100), Six(60), Six(64))},
    };
    for (const Other& o : others) {
        GXDrawDone();
        Efb().Clear(0, 0, 4, 4, Rgba(40, 80, 120, 0x55), 0xFFFFFF);
        GXSetBlendMode(o.type, GX_BL_ONE, GX_BL_ONE, o.op);
        Rect(0, 0, 4, 4, 0.5f, source);
        EXPECT_EQ(At(1, 1), o.want) << o.type << "/" << o.op;
    }
}

// The usual transparency exactly, in the 8-bit format: s a / 255 + d (255 - a) / 255, rounded. Black at
// alpha 64 over white leaves 191; (200, 100, 60) at 64 over (40, 80, 120) gives 20440, 21680 and 26760
// over 255: 80, 85, 105.
TEST_F(GxRasterPixels, SourceAlphaBlendByHand) {
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    GXSetZMode(FALSE, GX_ALWAYS, FALSE);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    struct Row { u32 source, destination, want; };
    const Row rows[] = {
        {Rgba(0, 0, 0, 64), Rgba(255, 255, 255, 255), Rgba(191, 191, 191, 255)},
        {Rgba(200, 100, 60, 64), Rgba(40, 80, 120, 255), Rgba(80, 85, 105, 255)},
    };
    for (const Row& row : rows) {
        GXDrawDone();
        Efb().Clear(0, 0, 4, 4, row.destination, 0xFFFFFF);
        Rect(0, 0, 4, 4, 0.5f, row.source);
        EXPECT_EQ(At(1, 1), row.want);
    }
}

// Each alpha compare against a reference of 100 with the source alpha at 100, both places of the depth
// test: before texturing a pixel the alpha test drops has already written its depth, after it has not.
TEST_F(GxRasterPixels, AlphaCompareWithBothDepthPlaces) {
    struct Case { u32 func; bool at100; bool at99; };
    const Case cases[] = {
        {GX_NEVER, false, false}, {GX_LESS, false, true},    {GX_EQUAL, true, false},  {GX_LEQUAL, true, true},
        {GX_GREATER, false, false}, {GX_NEQUAL, false, true}, {GX_GEQUAL, true, false}, {GX_ALWAYS, true, true},
    };
    for (const bool before : {true, false}) {
        GXSetZCompLoc(before ? TRUE : FALSE);
        for (const Case& c : cases) {
            for (const u32 alpha : {100u, 99u}) {
                GXDrawDone();
                Efb().Clear(0, 0, 4, 4, kClear, 0xFFFFFF);
                GXSetAlphaCompare(c.func, 100, GX_AOP_AND, GX_ALWAYS, 0);
                Rect(0, 0, 4, 4, 0.25f, Rgba(0, 200, 0, alpha));
                const bool pass = alpha == 100 ? c.at100 : c.at99;
                EXPECT_EQ(At(1, 1), pass ? Rgba(0, 200, 0, 255) : kClear) << c.func << " alpha " << alpha;
                EXPECT_EQ(DepthAt(1, 1), pass || before ? 4194304u : 0xFFFFFFu) << c.func << " before " << before;
            }
        }
    }
    // The two compares joined by each operation: alpha > 50 and alpha < 150.
    struct Op { u32 op; bool at100; bool at200; };
    const Op ops[] = {{GX_AOP_AND, true, false}, {GX_AOP_OR, true, true}, {GX_AOP_XOR, false, true}, {GX_AOP_XNOR, true, false}};
    for (const Op& o : ops) {
        for (const u32 alpha : {100u, 200u}) {
            GXDrawDone();
            Efb().Clear(0, 0, 4, 4, kClear, 0xFFFFFF);
            GXSetAlphaCompare(GX_GREATER, 50, o.op, GX_LESS, 150);
            Rect(0, 0, 4, 4, 0.25f, Rgba(0, 200, 0, alpha));
            EXPECT_EQ(At(1, 1) != kClear, alpha == 100 ? o.at100 : o.at200) << o.op << " alpha " << alpha;
        }
    }
}

// Destination alpha replaces the written alpha; the update masks keep colour or alpha as they were.
TEST_F(GxRasterPixels, DestinationAlphaAndUpdateMasks) {
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    GXSetZMode(FALSE, GX_ALWAYS, FALSE);
    const u32 before = Rgba(Six(40), Six(80), Six(120), Six(0x55));
    struct Case { bool dstAlpha, colour, alpha; u32 want; };
    const Case cases[] = {
        {false, true, true, Rgba(Six(200), Six(100), Six(60), Six(64))},
        {true, true, true, Rgba(Six(200), Six(100), Six(60), Six(0x40))},
        {false, false, true, Rgba(Six(40), Six(80), Six(120), Six(64))},
        {false, true, false, Rgba(Six(200), Six(100), Six(60), Six(0x55))},
        {true, false, false, before},
    };
    for (const Case& c : cases) {
        GXDrawDone();
        Efb().Clear(0, 0, 4, 4, before, 0xFFFFFF);
        GXSetDstAlpha(c.dstAlpha ? TRUE : FALSE, 0x40);
        GXSetColorUpdate(c.colour ? TRUE : FALSE);
        GXSetAlphaUpdate(c.alpha ? TRUE : FALSE);
        Rect(0, 0, 4, 4, 0.5f, Rgba(200, 100, 60, 64));
        EXPECT_EQ(At(1, 1), c.want) << c.dstAlpha << c.colour << c.alpha;
    }
}

// Fog over eye depth: a black quad at eye depth 6 (fog from 2 to 10, so t = 0.5) turns towards white by
// each curve's amount, k/256 with k = round(256 f): linear 0.5, exponential 1 - 2^-4, squared 1 - 2^-2,
// reverse 2^-4, reverse squared 2^-2.
TEST_F(GxRasterPixels, FogCurvesOverEyeDepth) {
    Mtx44 p = {};
    p[0][0] = 1.0f;
    p[1][1] = 1.0f;
    p[2][2] = -0.01f;
    p[2][3] = -1.01f;
    p[3][2] = -1.0f;
    GXSetProjection(p, GX_PERSPECTIVE);
    GXSetViewport(0, 0, 64, 64, 0, 1);
    const GXColor white{255, 255, 255, 255};
    struct Case { u32 type; f32 eyeZ; u32 grey; };
    const Case cases[] = {
        {GX_FOG_LIN, -6, 128},   // (255 x 128 + 128) >> 8
        {GX_FOG_EXP, -6, 239},   // k 240
        {GX_FOG_EXP2, -6, 191},  // k 192
        {GX_FOG_REVEXP, -6, 16}, // k 16
        {GX_FOG_REVEXP2, -6, 64},// k 64
        {GX_FOG_LIN, -1.5f, 0},  // before the start
        {GX_FOG_LIN, -40, 255},  // past the end
        {GX_FOG_NONE, -40, 0},
    };
    for (const Case& c : cases) {
        GXDrawDone();
        Efb().Clear(0, 0, 64, 64, kClear, 0xFFFFFF);
        GXSetFog(c.type, 2.0f, 10.0f, 1.0f, 101.0f, white);
        const f32 e = -c.eyeZ;
        Draw(GX_QUADS, {{-e, e, c.eyeZ, 0x000000FF}, {e, e, c.eyeZ, 0x000000FF}, {e, -e, c.eyeZ, 0x000000FF}, {-e, -e, c.eyeZ, 0x000000FF}});
        EXPECT_EQ(At(32, 32), Rgba(c.grey, c.grey, c.grey, 255)) << c.type << " at " << c.eyeZ;
    }
}

}  // namespace
