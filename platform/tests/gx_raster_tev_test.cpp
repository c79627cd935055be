// The texture environment through the GX calls: the material programmes, konstant colours and swap
// tables, signed registers and the video path, the 32-bit palette stages, indirect offsets, and the
// sampler as stages see it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gx_internal.h"
#include "gx_raster_fixture.h"
#include "platform/gx_texture.h"
#include "testing/golden.h"

namespace {

using namespace GxRasterTesting;
using GxRasterTev = RasterTest;

// One stage as the programmes are written: order, colour and alpha inputs, scale, bias, output register,
// konstant selections, and subtract.
struct Stage {
    u32 coord = GX_TEXCOORD_NULL, map = GX_TEXMAP_NULL, chan = GX_COLOR_NULL;
    std::array<u32, 4> c{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO};
    std::array<u32, 4> a{GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO};
    u32 cscale = GX_CS_SCALE_1, ascale = GX_CS_SCALE_1;
    u32 cbias = GX_TB_ZERO, abias = GX_TB_ZERO;
    u32 creg = GX_TEVPREV, areg = GX_TEVPREV;
    u32 kc = GX_TEV_KCSEL_8_8, ka = GX_TEV_KASEL_8_8;
};

void Program(const std::vector<Stage>& stages) {
    GXSetNumTevStages(static_cast<u8>(stages.size()));
    for (u32 i = 0; i < stages.size(); ++i) {
        const Stage& s = stages[i];
        GXSetTevDirect(i);
        GXSetTevOrder(i, s.coord, s.map, s.chan);
        GXSetTevColorIn(i, s.c[0], s.c[1], s.c[2], s.c[3]);
        GXSetTevAlphaIn(i, s.a[0], s.a[1], s.a[2], s.a[3]);
        GXSetTevColorOp(i, GX_TEV_ADD, s.cbias, s.cscale, TRUE, s.creg);
        GXSetTevAlphaOp(i, GX_TEV_ADD, s.abias, s.ascale, TRUE, s.areg);
        GXSetTevKColorSel(i, s.kc);
        GXSetTevKAlphaSel(i, s.ka);
    }
}

// The programmes written out in floating point, from the stage rule d + (1 - c) a + c b, then bias,
// scale and clamp (0 to 1): an independent account of what each should give for one-colour textures.
struct Reference {
    std::array<std::array<f64, 4>, 4> regs{};  // PREV, REG0, REG1, REG2
    std::array<std::array<f64, 4>, 8> tex{};
    std::array<f64, 4> ras{};
    std::array<f64, 4> konst{1, 1, 1, 1};

    std::array<f64, 4> Run(const std::vector<Stage>& stages) {
        for (const Stage& s : stages) {
            const std::array<f64, 4> t = s.map < 8 ? tex[s.map] : std::array<f64, 4>{0, 0, 0, 0};
            const std::array<f64, 4> r = s.chan == GX_COLOR0A0 ? ras : std::array<f64, 4>{0, 0, 0, 0};
            auto cin = [&](u32 sel, u32 ch) -> f64 {
                if (sel <= GX_CC_A2) return (sel & 1) != 0 ? regs[sel / 2][3] : regs[sel / 2][ch];
                switch (sel) {
                    case GX_CC_TEXC: return t[ch];
                    case GX_CC_TEXA: return t[3];
                    case GX_CC_RASC: return r[ch];
                    case GX_CC_RASA: return r[3];
                    case GX_CC_ONE: return 1;
                    case GX_CC_HALF: return 0.5;
                    case GX_CC_KONST: return konst[ch];
                    default: return 0;
                }
            };
            auto ain = [&](u32 sel) -> f64 {
                switch (sel) {
                    case GX_CA_APREV: return regs[0][3];
                    case GX_CA_A0: return regs[1][3];
                    case GX_CA_A1: return regs[2][3];
                    case GX_CA_A2: return regs[3][3];
                    case GX_CA_TEXA: return t[3];
                    case GX_CA_RASA: return r[3];
                    case GX_CA_KONST: return konst[3];
                    default: return 0;
                }
            };
            auto finish = [](f64 v, u32 bias, u32 scale) {
                v += bias == GX_TB_ADDHALF ? 0.5 : bias == GX_TB_SUBHALF ? -0.5 : 0.0;
                v *= scale == GX_CS_SCALE_2 ? 2.0 : scale == GX_CS_SCALE_4 ? 4.0 : scale == GX_CS_DIVIDE_2 ? 0.5 : 1.0;
                return std::clamp(v, 0.0, 1.0);
            };
            std::array<f64, 3> c{};
            for (u32 ch = 0; ch < 3; ++ch) {
                const f64 cc = cin(s.c[2], ch);
                c[ch] = finish(cin(s.c[3], ch) + (1 - cc) * cin(s.c[0], ch) + cc * cin(s.c[1], ch), s.cbias, s.cscale);
            }
            const f64 ac = ain(s.a[2]);
            const f64 a = finish(ain(s.a[3]) + (1 - ac) * ain(s.a[0]) + ac * ain(s.a[1]), s.abias, s.ascale);
            for (u32 ch = 0; ch < 3; ++ch) regs[s.creg][ch] = c[ch];
            regs[s.areg][3] = a;
        }
        const u32 creg = stages.back().creg, areg = stages.back().areg;
        return {regs[creg][0], regs[creg][1], regs[creg][2], regs[areg][3]};
    }
};

std::array<f64, 4> Unit(u32 rgba) {
    return {((rgba >> 24) & 0xFF) / 255.0, ((rgba >> 16) & 0xFF) / 255.0, ((rgba >> 8) & 0xFF) / 255.0, (rgba & 0xFF) / 255.0};
}

// The modulate stage M of a pass.
Stage Modulate(u32 coord, u32 map, u32 texC = GX_CC_TEXC, u32 texA = GX_CA_TEXA) {
    Stage s;
    s.coord = coord, s.map = map, s.chan = GX_COLOR0A0;
    s.c = {GX_CC_ZERO, texC, GX_CC_RASC, GX_CC_ZERO};
    s.a = {GX_CA_ZERO, texA, GX_CA_RASA, GX_CA_ZERO};
    s.cscale = GX_CS_SCALE_2;
    return s;
}

Stage Make(u32 coord, u32 map, u32 chan, std::array<u32, 4> c, std::array<u32, 4> a, u32 cscale = GX_CS_SCALE_1) {
    Stage s;
    s.coord = coord, s.map = map, s.chan = chan, s.c = c, s.a = a, s.cscale = cscale;
    return s;
}

constexpr u32 Z = GX_CC_ZERO, AZ = GX_CA_ZERO;

struct Programme {
    const char* name;
    std::vector<Stage> stages;
    u32 gens;
};

std::vector<Programme> Programmes() {
    std::vector<Programme> p;
    p.push_back({"modulate (1, 21 and the default)", {Modulate(0, 0)}, 1});
    p.push_back({"2", {Make(0, 0, GX_COLOR_NULL, {Z, GX_CC_TEXC, GX_CC_ONE, Z}, {AZ, AZ, AZ, GX_CA_TEXA}),
                       Make(1, 1, GX_COLOR_NULL, {Z, GX_CC_TEXC, GX_CC_CPREV, Z}, {AZ, AZ, AZ, GX_CA_APREV}, GX_CS_SCALE_2)}, 2});
    const Stage q = Make(1, 1, GX_COLOR0A0, {Z, GX_CC_TEXC, GX_CC_ONE, Z}, {AZ, GX_CA_RASA, GX_CA_TEXA, AZ});
    const Stage pp = Make(0, 0, GX_COLOR0A0, {GX_CC_TEXC, GX_CC_CPREV, GX_CC_APREV, Z}, {AZ, AZ, AZ, GX_CA_TEXA});
    p.push_back({"3", {q, pp, Make(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0, {Z, GX_CC_RASC, GX_CC_CPREV, Z}, {AZ, AZ, AZ, GX_CA_APREV}, GX_CS_SCALE_2)}, 2});
    p.push_back({"4", {q, pp, Make(2, 2, GX_COLOR0A0, {Z, GX_CC_CPREV, GX_CC_TEXC, Z}, {AZ, AZ, AZ, GX_CA_APREV}, GX_CS_SCALE_2)}, 3});
    Stage five = Make(1, 1, GX_COLOR0A0, {Z, GX_CC_TEXC, GX_CC_APREV, GX_CC_CPREV}, {AZ, AZ, AZ, AZ});
    five.abias = GX_TB_ADDHALF;
    five.ascale = GX_CS_SCALE_2;
    p.push_back({"5", {Modulate(0, 0), five}, 2});
    p.push_back({"6", {Modulate(0, 0), Make(1, 1, GX_COLOR0A0, {Z, GX_CC_TEXC, GX_CC_TEXA, GX_CC_CPREV}, {AZ, GX_CA_TEXA, GX_CA_RASA, GX_CA_APREV})}, 2});
    p.push_back({"23", {Make(0, 0, GX_COLOR0A0, {Z, Z, Z, Z}, {AZ, GX_CA_TEXA, GX_CA_RASA, AZ}, GX_CS_SCALE_2),
                        Make(1, 1, GX_COLOR0A0, {Z, GX_CC_TEXC, GX_CC_RASC, Z}, {AZ, AZ, AZ, GX_CA_APREV}, GX_CS_SCALE_2)}, 2});
    std::vector<Stage> t25 = {Modulate(0, 0)};
    for (u32 k = 1; k <= 3; ++k) {
        Stage s = Make(k, 1, GX_COLOR0A0, {Z, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV}, {AZ, GX_CA_TEXA, GX_CA_KONST, GX_CA_APREV});
        s.kc = GX_TEV_KCSEL_K0;
        t25.push_back(s);
    }
    p.push_back({"25", t25, 4});
    return p;
}

constexpr u32 kTextureColours[3] = {Rgba(200, 120, 40, 180), Rgba(60, 160, 240, 100), Rgba(230, 30, 90, 220)};
constexpr u32 kVertexColour = Rgba(150, 90, 220, 200);

// Each programme over one-colour textures and a vertex colour, against the floating-point account
// (within 2/255: the stages round to 8 bits and weigh c = 255 as 1).
TEST_F(GxRasterTev, EachProgrammeMatchesItsStages) {
    const u32* colours = kTextureColours;
    for (u32 m = 0; m < 3; ++m) LoadTexture(m, Rgba8Image(4, 4, [&](u32, u32) { return colours[m]; }), 4, 4, GX_TF_RGBA8);
    GXSetTevKColor(GX_KCOLOR0, GXColor{255, 255, 255, 255});
    Format(true);
    const u32 vertex = kVertexColour;
    for (const Programme& prog : Programmes()) {
        GXSetNumTexGens(static_cast<u8>(prog.gens));
        for (u32 n = 0; n < prog.gens; ++n) GXSetTexCoordGen(n, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        Program(prog.stages);
        GXDrawDone();
        Efb().Clear(0, 0, 8, 8, kClear, 0xFFFFFF);
        Rect(0, 0, 8, 8, 0.5f, vertex, 1);
        Reference ref;
        for (u32 m = 0; m < 3; ++m) ref.tex[m] = Unit(colours[m]);
        ref.ras = Unit(vertex);
        const std::array<f64, 4> want = ref.Run(prog.stages);
        GXDrawDone();
        const u32 got = Efb().ReadColour(3, 3);
        for (u32 ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(static_cast<f64>((got >> (24 - 8 * ch)) & 0xFF), want[ch] * 255, 2.0) << "programme " << prog.name << " channel " << ch;
        }
        // The alpha reaches the frame buffer only in a format with alpha; read it through the test.
        GXSetAlphaCompare(GX_EQUAL, static_cast<u8>(std::lround(want[3] * 255)), GX_AOP_OR, GX_EQUAL,
                          static_cast<u8>(std::lround(want[3] * 255)) + 1);
        Efb().Clear(0, 0, 8, 8, kClear, 0xFFFFFF);
        Rect(0, 0, 8, 8, 0.5f, vertex, 1);
        GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
        EXPECT_NE(At(3, 3), kClear) << "programme " << prog.name << " alpha, want " << want[3] * 255;
    }

}

// Decoded images are kept from draw to draw until the images may have changed: after an invalidation an
// image rewritten in memory is read again, with another image read between, and the same address read as
// a smaller image is read at that size.
TEST_F(GxRasterTev, ImagesRewrittenInMemoryAreReadAgainAfterAnInvalidation) {
    Format(true);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    const u32 red = Rgba(255, 0, 0, 255), green = Rgba(0, 255, 0, 255), blue = Rgba(0, 0, 255, 255);
    u8* image = Rgba8Image(8, 8, [&](u32, u32) { return red; });
    u8* other = Rgba8Image(8, 8, [&](u32, u32) { return blue; });
    const auto draw = [&](u8* at, u32 side, f32 x) {
        LoadTexture(0, at, side, side, GX_TF_RGBA8);
        Rect(x, 0, x + 8, 8, 0.5f, 0xFFFFFFFF, 1);
    };
    draw(image, 8, 0);
    EXPECT_EQ(At(5, 3), red);
    // Green on the left half now (the first of the image's two block columns).
    std::memcpy(image, Rgba8Image(8, 8, [&](u32 x, u32) { return x < 4 ? green : red; }), 256);
    GXInvalidateTexAll();
    draw(other, 8, 8);
    draw(image, 8, 16);
    EXPECT_EQ(At(9, 3), blue);
    EXPECT_EQ(At(17, 3), green);
    EXPECT_EQ(At(21, 3), red);
    // As 4 x 4 texels it is the first block alone, green all over.
    GXInvalidateTexAll();
    draw(image, 4, 24);
    EXPECT_EQ(At(25, 3), green);
    EXPECT_EQ(At(29, 6), green);
}

// A copied image drawn again after another copy wrote its middle block rows and the processor rewrote
// bytes of other block rows and of its last, short one, then once more after one of those block rows
// was put back: each picture is that of its bytes decoded afresh, with one and four raster threads (the
// decode shared, in pieces). The image's width ends in part of a block, and it is wide enough for more
// than one piece.
TEST_F(GxRasterTev, ACopiedImageRewrittenByACopyAndTheProcessorIsReadAsItsBytes) {
    constexpr u32 kW = 254, kH = 42;  // 64 blocks a row, 10 block rows and one of two texel rows
    for (const u32 threads : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        Platform::GxDeviceSetRasterThreads(threads);
        Efb().Clear(0, 0, Platform::kEfbWidth, Platform::kEfbHeight, kClear, 0xFFFFFF);
        // Two pictures of four corner colours each, the second below the first.
        Format(false);
        GXSetNumTexGens(0);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        Draw(GX_QUADS, {{0, 0, 0.5f, Rgba(250, 10, 40, 255)}, {kW, 0, 0.5f, Rgba(20, 240, 60, 255)},
                        {kW, kH, 0.5f, Rgba(30, 50, 230, 255)}, {0, kH, 0.5f, Rgba(200, 190, 10, 255)}});
        Draw(GX_QUADS, {{0, 64, 0.5f, Rgba(5, 100, 200, 255)}, {kW, 64, 0.5f, Rgba(90, 0, 30, 255)},
                        {kW, 64 + kH, 0.5f, Rgba(255, 255, 0, 255)}, {0, 64 + kH, 0.5f, Rgba(0, 0, 0, 255)}});
        const u32 bytes = static_cast<u32>(Platform::GxTextureImageBytes(GX_TF_RGBA8, kW, kH));
        u8* texture = ConsoleBytes(bytes);
        GXSetTexCopySrc(0, 0, kW, kH);
        GXSetTexCopyDst(kW, kH, GX_TF_RGBA8, FALSE);
        GXCopyTex(texture, FALSE);
        const auto drawTexture = [&](f32 top) {
            Format(true);
            GXSetNumTexGens(1);
            GXSetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
            GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
            GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
            LoadTexture(0, texture, kW, kH, GX_TF_RGBA8);
            Rect(0, top, kW, top + kH, 0.5f, 0xFFFFFFFF, 1);
        };
        drawTexture(128);
        // Block rows 3 and 4 from the second picture, then the processor's bytes.
        GXSetTexCopySrc(0, 64 + 12, kW, 8);
        GXSetTexCopyDst(kW, 8, GX_TF_RGBA8, FALSE);
        GXCopyTex(texture + 3 * 64 * 64, FALSE);
        GXDrawDone();
        texture[7 * 64 * 64 + 5 * 64 + 1] ^= 0x5A;         // red of a texel in block row 7
        texture[7 * 64 * 64 + 63 * 64 + 32 + 3] ^= 0x81;   // blue of a texel of its last, part block
        texture[8 * 64 * 64 + 20 * 64 + 3 * 8 + 2] ^= 0x0F;  // alpha of a texel in the last row of block row 8
        texture[8 * 64 * 64 + 20 * 64 + 3 * 8 + 3] ^= 0x77;  // and its red
        texture[10 * 64 * 64 + 62 * 64 + 32 + 8 + 2] ^= 0x3C;  // green in the last block of the short row
        // The texels of the image's bytes as they are now, drawn with nothing else drawn over them.
        const auto expectBytesDrawn = [&](s32 top) {
            GXTexObj object;
            GXInitTexObj(&object, texture, kW, kH, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, FALSE);
            std::vector<u32> texels;
            ASSERT_TRUE(Platform::GxReadTexture(object, texels));
            u32 wrong = 0, first = 0;
            for (u32 y = 0; y < kH; ++y) {
                for (u32 x = 0; x < kW; ++x) {
                    if (At(static_cast<s32>(x), top + static_cast<s32>(y)) != (texels[y * kW + x] | 0xFF) && wrong++ == 0) first = y * kW + x;
                }
            }
            EXPECT_EQ(wrong, 0u) << "at " << top << ", first at texel " << first % kW << ", " << first / kW;
        };
        drawTexture(192);
        expectBytesDrawn(192);
        // The first draw read the first copy: the second picture's rows are not in it.
        EXPECT_NE(At(10, 128 + 14), At(10, 192 + 14));
        EXPECT_EQ(At(10, 128 + 30), At(10, 192 + 30));
        // Block row 8 put back as the first copy left it is read again too.
        texture[8 * 64 * 64 + 20 * 64 + 3 * 8 + 2] ^= 0x0F;
        texture[8 * 64 * 64 + 20 * 64 + 3 * 8 + 3] ^= 0x77;
        GXInvalidateTexAll();
        drawTexture(256);
        expectBytesDrawn(256);
        EXPECT_EQ(At(81, 128 + 35), At(81, 256 + 35));
        EXPECT_NE(At(81, 192 + 35), At(81, 256 + 35));
    }
    Platform::GxDeviceSetRasterThreads(1);
}

// Band rasterizers share their decodes: an image rewritten while a draw prepared with it has still to be
// drawn is decoded into another entry for the next draw, not brought up to date under the first.
TEST_F(GxRasterTev, AnImageRewrittenWhileADrawStillReadsItIsDecodedApart) {
    const u32 red = Rgba(255, 0, 0, 255), green = Rgba(0, 255, 0, 255);
    u8* texture = Rgba8Image(16, 16, [&](u32, u32) { return red; });
    Format(true);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    LoadTexture(0, texture, 16, 16, GX_TF_RGBA8);
    GXDrawDone();
    const GxState state = Platform::GxGpuState();
    const auto quad = [](f32 x) {
        std::array<GxVertex, 4> v{};
        const f32 corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (u32 i = 0; i < 4; ++i) {
            v[i].pos[0] = x + 16 * corners[i][0];
            v[i].pos[1] = 16 * corners[i][1];
            v[i].pos[2] = 0.5f;
            v[i].colour[0] = 0xFFFFFFFF;
            v[i].tex[0][0] = corners[i][0];
            v[i].tex[0][1] = corners[i][1];
        }
        return v;
    };
    // The draw of stamp 1 is still being drawn until `oldest` moves past it.
    u64 oldest = 1;
    Platform::GxSharedTextures textures([](void* context) { return *static_cast<const u64*>(context); }, &oldest);
    Platform::GxBandRasterizer first(textures), second(textures);
    Platform::GxEfb efb;
    Platform::GxPreparedDraw before, after;
    const auto left = quad(0), right = quad(32), last = quad(64);
    first.Prepare(efb, state, GX_QUADS, left.data(), 4, 1, before);
    std::memcpy(texture, Rgba8Image(16, 16, [&](u32, u32) { return green; }), Platform::GxTextureImageBytes(GX_TF_RGBA8, 16, 16));
    textures.Invalidate();
    second.Prepare(efb, state, GX_QUADS, right.data(), 4, 2, after);
    first.Draw(efb, state, before);
    second.Draw(efb, state, after);
    EXPECT_EQ(efb.ReadColour(8, 8), red | 0xFF);
    EXPECT_EQ(efb.ReadColour(40, 8), green | 0xFF);
    // With both drawn, the next draw reads the image as it is now.
    oldest = 3;
    std::memcpy(texture, Rgba8Image(16, 16, [&](u32 x, u32) { return x < 8 ? red : green; }), Platform::GxTextureImageBytes(GX_TF_RGBA8, 16, 16));
    textures.Invalidate();
    first.Prepare(efb, state, GX_QUADS, last.data(), 4, 3, before);
    first.Draw(efb, state, before);
    EXPECT_EQ(efb.ReadColour(66, 8), red | 0xFF);
    EXPECT_EQ(efb.ReadColour(76, 8), green | 0xFF);
}

// Band rasterizers draw each draw as the one that prepared it set it up, whatever they drew before: draws
// of different tests, blends, fog, programmes and culling, each prepared by one of three and drawn by all
// three in their bands, leave the bytes one rasterizer leaves.
TEST_F(GxRasterTev, DrawsPreparedByOneBandRasterizerAreDrawnByTheOthersAsSetUp) {
    u8* image = Rgba8Image(16, 16, [](u32 x, u32 y) { return Rgba(16 * x, 255 - 16 * y, 90, 8 + 15 * x); });
    LoadTexture(0, image, 16, 16, GX_TF_RGBA8);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    struct Draw {
        GxState state;
        u8 primitive;
        std::vector<GxVertex> vertices;
    };
    std::vector<Draw> draws;
    const auto vertex = [](f32 x, f32 y, f32 z, u32 rgba, f32 s, f32 t) {
        GxVertex v{};
        v.pos[0] = x, v.pos[1] = y, v.pos[2] = z;
        v.colour[0] = rgba;
        v.tex[0][0] = s, v.tex[0][1] = t;
        return v;
    };
    const auto add = [&](u8 primitive, std::vector<GxVertex> vertices) {
        GXDrawDone();
        draws.push_back({Platform::GxGpuState(), primitive, std::move(vertices)});
    };
    const auto quad = [&](f32 x0, f32 y0, f32 x1, f32 y1, f32 z, u32 top, u32 bottom) {
        return std::vector<GxVertex>{vertex(x0, y0, z, top, 0, 0), vertex(x1, y0, z, top, 1, 0), vertex(x1, y1, z, bottom, 1, 1),
                                     vertex(x0, y1, z, bottom, 0, 1)};
    };
    // The texture's colour times the vertices', passed where its alpha beats 120, blended over.
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    GXSetAlphaCompare(GX_GREATER, 120, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    add(GX_QUADS, quad(10, 5, 300, 90, 0.5f, Rgba(255, 255, 255, 255), Rgba(255, 200, 100, 255)));
    // Three stages added together with a konstant, added onto the frame buffer, in a smaller scissor box.
    Program({Modulate(GX_TEXCOORD0, GX_TEXMAP0),
             Make(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0, {GX_CC_ZERO, GX_CC_RASC, GX_CC_HALF, GX_CC_CPREV}, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV}),
             Make(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV}, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST})});
    GXSetTevKAlphaSel(2, 5);  // 3/8
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR);
    GXSetScissor(40, 20, 200, 100);
    add(GX_TRIANGLES, {vertex(0, 0, 0.4f, Rgba(200, 40, 40, 255), 0, 0), vertex(260, 30, 0.4f, Rgba(40, 200, 40, 255), 1, 0),
                       vertex(60, 120, 0.4f, Rgba(40, 40, 200, 255), 0, 1)});
    GXSetScissor(0, 0, 640, 528);
    // Vertex colours alone, depth-tested and fogged, one stage again.
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    GXSetZMode(TRUE, GX_LEQUAL, TRUE);
    GXSetFog(GX_FOG_LIN, 0.2f, 0.9f, 0.1f, 1.0f, GXColor{20, 220, 120, 255});
    add(GX_QUADS, quad(100, 0, 400, 110, 0.45f, Rgba(250, 250, 250, 255), Rgba(10, 10, 10, 255)));
    add(GX_TRIANGLES, {vertex(150, 10, 0.3f, Rgba(250, 0, 0, 255), 0, 0), vertex(380, 60, 0.8f, Rgba(0, 250, 0, 255), 0, 0),
                       vertex(200, 100, 0.6f, Rgba(0, 0, 250, 255), 0, 0)});
    // Front faces (clockwise on screen) culled: of two triangles only the one turned the other way shows.
    GXSetFog(GX_FOG_NONE, 0, 1, 0, 1, GXColor{0, 0, 0, 0});
    GXSetZMode(FALSE, GX_ALWAYS, FALSE);
    GXSetCullMode(GX_CULL_FRONT);
    add(GX_TRIANGLES, {vertex(420, 4, 0.5f, Rgba(255, 255, 0, 255), 0, 0), vertex(600, 4, 0.5f, Rgba(255, 255, 0, 255), 0, 0),
                       vertex(510, 100, 0.5f, Rgba(255, 255, 0, 255), 0, 0), vertex(420, 20, 0.5f, Rgba(0, 255, 255, 255), 0, 0),
                       vertex(510, 116, 0.5f, Rgba(0, 255, 255, 255), 0, 0), vertex(600, 20, 0.5f, Rgba(0, 255, 255, 255), 0, 0)});
    GXSetCullMode(GX_CULL_NONE);

    Platform::GxEfb one, banded;
    for (Platform::GxEfb* efb : {&one, &banded}) efb->Clear(0, 0, Platform::kEfbWidth, Platform::kEfbHeight, kClear, 0xFFFFFF);
    Platform::GxRasterizer reference;
    for (const Draw& d : draws) reference.Draw(one, d.state, d.primitive, d.vertices.data(), static_cast<u32>(d.vertices.size()));

    u64 oldest = 1;
    Platform::GxSharedTextures textures([](void* context) { return *static_cast<const u64*>(context); }, &oldest);
    Platform::GxBandRasterizer a(textures), b(textures), c(textures);
    Platform::GxBandRasterizer* const rasterizers[3] = {&a, &b, &c};
    std::vector<Platform::GxPreparedDraw> prepared(draws.size());
    // Each draw prepared by one (the next draw by the next), then drawn by every one in turn.
    for (size_t k = 0; k < draws.size(); ++k) {
        const Draw& d = draws[k];
        rasterizers[k % 3]->Prepare(banded, d.state, d.primitive, d.vertices.data(), static_cast<u32>(d.vertices.size()), k + 1, prepared[k]);
        ASSERT_GT(prepared[k].Triangles(), 0u) << "draw " << k;
    }
    for (size_t k = 0; k < draws.size(); ++k) {
        for (u32 part = 0; part < 3; ++part) {
            rasterizers[part]->DrawBands(part, 3);
            rasterizers[part]->Draw(banded, draws[k].state, prepared[k]);
        }
    }
    const size_t pixels = size_t{Platform::kEfbWidth} * Platform::kEfbHeight;
    u32 wrong = 0, first = 0;
    for (size_t i = 0; i < pixels; ++i) {
        if ((one.ColourData()[i] != banded.ColourData()[i] || one.DepthData()[i] != banded.DepthData()[i]) && wrong++ == 0) first = static_cast<u32>(i);
    }
    EXPECT_EQ(wrong, 0u) << "first at " << first % Platform::kEfbWidth << ", " << first / Platform::kEfbWidth;
    // Every draw shows: the alpha test holds some texels back, the culled triangle leaves its rows.
    EXPECT_NE(one.ReadColour(280, 40), one.ReadColour(20, 40));
    EXPECT_NE(one.ReadColour(60, 40), one.ReadColour(30, 60));
    EXPECT_NE(one.ReadColour(510, 30), kClear);
    EXPECT_EQ(one.ReadColour(510, 12), kClear);
}

// An image whose first level is the same is still read again after an invalidation when another byte
// it was read from changed: an entry of its palette, or a lower level of its mip-map.
TEST_F(GxRasterTev, APaletteOrALowerLevelRewrittenIsReadAgainAfterAnInvalidation) {
    Format(true);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    const u32 red = Rgba(255, 0, 0, 255), green = Rgba(0, 255, 0, 255), white = Rgba(255, 255, 255, 255);
    // Index 5 of an RGB565 palette: 0xF800 is red, 0x07E0 green.
    std::vector<u8> table(16 * 2, 0);
    table[10] = 0xF8;
    u8* palette = InConsoleMemory(table);
    GXTlutObj tlut;
    GXInitTlutObj(&tlut, palette, GX_TL_RGB565, 16);
    GXLoadTlut(&tlut, 0);
    GXTexObj indexed;
    GXInitTexObjCI(&indexed, Bytes8Image(8, 8, [](u32, u32) { return u8{5}; }), 8, 8, GX_TF_C8, GX_CLAMP, GX_CLAMP, FALSE, 0);
    GXInitTexObjLOD(&indexed, GX_NEAR, GX_NEAR, 0, 0, 0, FALSE, FALSE, GX_ANISO_1);
    GXLoadTexObj(&indexed, GX_TEXMAP0);
    Rect(0, 0, 8, 8, 0.5f, 0xFFFFFFFF, 1);
    EXPECT_EQ(At(3, 3), red);
    palette[10] = 0x07;
    palette[11] = 0xE0;
    GXInvalidateTexAll();
    Rect(0, 0, 8, 8, 0.5f, 0xFFFFFFFF, 1);
    EXPECT_EQ(At(3, 3), green);

    // 8 x 8 texels of red over 4 x 4 of green: a quad of 4 x 4 pixels reads the second level.
    std::vector<u8> levels(256, 0);
    for (u32 block = 0; block < 4; ++block) {
        for (u32 t = 0; t < 16; ++t) {
            levels[block * 64 + 2 * t] = 0xFF;      // alpha
            levels[block * 64 + 2 * t + 1] = 0xFF;  // red
        }
    }
    for (u32 t = 0; t < 16; ++t) {
        levels.push_back(0xFF), levels.push_back(0x00);  // alpha, red
    }
    for (u32 t = 0; t < 16; ++t) {
        levels.push_back(0xFF), levels.push_back(0x00);  // green, blue
    }
    u8* image = InConsoleMemory(levels);
    GXTexObj mipMap;
    GXInitTexObj(&mipMap, image, 8, 8, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, TRUE);
    GXInitTexObjLOD(&mipMap, GX_NEAR_MIP_NEAR, GX_NEAR, 0.0f, 1.0f, 0.0f, FALSE, FALSE, GX_ANISO_1);
    GXLoadTexObj(&mipMap, GX_TEXMAP0);
    Rect(16, 0, 20, 4, 0.5f, 0xFFFFFFFF, 1);
    Rect(24, 0, 32, 8, 0.5f, 0xFFFFFFFF, 1);
    EXPECT_EQ(At(17, 1), green);
    EXPECT_EQ(At(27, 3), red);
    std::memset(image + 256, 0xFF, 64);
    GXInvalidateTexAll();
    Rect(16, 0, 20, 4, 0.5f, 0xFFFFFFFF, 1);
    EXPECT_EQ(At(17, 1), white);
}

// The modulate stage by hand: 2 x TEXC x RASC with TEXC (200, 100, 50) and RASC (128, 255, 64):
// lerp(0, t, r) = (t (r + r/128) + 128) / 256, truncated: 101, 100, 13; doubled 202, 200, 26.
TEST_F(GxRasterTev, ModulateByHand) {
    LoadTexture(0, Rgba8Image(4, 4, [](u32, u32) { return Rgba(200, 100, 50, 128); }), 4, 4, GX_TF_RGBA8);
    Format(true);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    Program({Modulate(0, 0)});
    Rect(0, 0, 8, 8, 0.5f, Rgba(128, 255, 64, 255), 1);
    EXPECT_EQ(At(3, 3), Rgba(202, 200, 26, 255));
}

// One stage at scale 1 by hand, texel T (200, 100, 50, 128) and raster R (128, 255, 64, 255): the
// product (t (r + r/128) + 128) >> 8 is (101, 100, 13, 128); a copy of either input is that input; with
// the texel's red and green swapped the product reads (100, 200, 50) instead: (50, 200, 13, 128).
TEST_F(GxRasterTev, OneStageOperationsByHand) {
    LoadTexture(0, Rgba8Image(4, 4, [](u32, u32) { return Rgba(200, 100, 50, 128); }), 4, 4, GX_TF_RGBA8);
    Format(true);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_GREEN, GX_CH_RED, GX_CH_BLUE, GX_CH_ALPHA);
    struct Row {
        const char* name;
        Stage stage;
        u32 texSwap;
        u32 want;
    };
    const Stage product = Make(0, 0, GX_COLOR0A0, {Z, GX_CC_TEXC, GX_CC_RASC, Z}, {AZ, GX_CA_TEXA, GX_CA_RASA, AZ});
    const Row rows[] = {
        {"product", product, GX_TEV_SWAP0, Rgba(101, 100, 13, 128)},
        {"texel", Make(0, 0, GX_COLOR0A0, {Z, Z, Z, GX_CC_TEXC}, {AZ, AZ, AZ, GX_CA_TEXA}), GX_TEV_SWAP0, Rgba(200, 100, 50, 128)},
        {"raster", Make(0, 0, GX_COLOR0A0, {Z, Z, Z, GX_CC_RASC}, {AZ, AZ, AZ, GX_CA_RASA}), GX_TEV_SWAP0, Rgba(128, 255, 64, 255)},
        {"swapped product", product, GX_TEV_SWAP1, Rgba(50, 200, 13, 128)},
    };
    for (const Row& row : rows) {
        Program({row.stage});
        GXSetTevSwapMode(0, GX_TEV_SWAP0, row.texSwap);
        Efb().Clear(0, 0, 8, 8, kClear, 0xFFFFFF);
        Rect(0, 0, 8, 8, 0.5f, Rgba(128, 255, 64, 255), 1);
        EXPECT_EQ(At(3, 3) | 0xFF, row.want | 0xFF) << row.name;
        // The alpha through the alpha test: only the exact value passes.
        const u8 alpha = static_cast<u8>(row.want & 0xFF);
        GXSetAlphaCompare(GX_EQUAL, alpha, GX_AOP_AND, GX_ALWAYS, 0);
        Efb().Clear(0, 0, 8, 8, kClear, 0xFFFFFF);
        Rect(0, 0, 8, 8, 0.5f, Rgba(128, 255, 64, 255), 1);
        EXPECT_NE(At(3, 3), kClear) << row.name << " alpha";
        GXSetAlphaCompare(GX_EQUAL, static_cast<u8>(alpha - 1), GX_AOP_AND, GX_ALWAYS, 0);
        Efb().Clear(0, 0, 8, 8, kClear, 0xFFFFFF);
        Rect(0, 0, 8, 8, 0.5f, Rgba(128, 255, 64, 255), 1);
        EXPECT_EQ(At(3, 3), kClear) << row.name << " alpha";
        GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    }
}

// The display copy's monochrome pass: three stages, stage s through swap table s + 1 and konstant 0x55,
// so each channel becomes about (R + G + B) / 3: KONST x TEXC is (85 (t + t/128) + 128) >> 8, 67 for
// 200, 33 for 100, 20 for 60: 120; the alpha 3 x 43 (TEXA 128) = 129.
TEST_F(GxRasterTev, MonochromePassThroughSwapTablesAndKonstants) {
    LoadTexture(0, Rgba8Image(4, 4, [](u32, u32) { return Rgba(200, 100, 60, 128); }), 4, 4, GX_TF_RGBA8);
    Format(true);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP3, GX_CH_BLUE, GX_CH_BLUE, GX_CH_BLUE, GX_CH_ALPHA);
    std::vector<Stage> stages;
    for (u32 s = 0; s < 3; ++s) {
        GXSetTevKColor(s, GXColor{0x55, 0x55, 0x55, 0x55});
        GXSetTevSwapMode(s, s + 1, s + 1);
        Stage st = Make(0, 0, GX_COLOR_NULL, {Z, GX_CC_KONST, GX_CC_TEXC, s == 0 ? Z : GX_CC_CPREV},
                        {AZ, GX_CA_KONST, GX_CA_TEXA, s == 0 ? AZ : GX_CA_APREV});
        st.kc = GX_TEV_KCSEL_K0 + s;
        st.ka = GX_TEV_KASEL_K0_A + s;
        stages.push_back(st);
    }
    Program(stages);
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    Rect(0, 0, 8, 8, 0.5f, 0xFFFFFFFF, 1);
    // Kept at 6 bits: 120 reads 121, 129 reads 130.
    EXPECT_EQ(At(3, 3), Rgba(121, 121, 121, 130));
}

// The video path: Y, U and V as three I8 maps through five stages with signed register 0 and three
// konstant colours, against BT.601 (R = Y + 1.402 (V - 128), G = Y - 0.344 (U - 128) - 0.714 (V - 128),
// B = Y + 1.772 (U - 128)), the vertex colour 128 doubled; grey (100, 128, 128) exactly by hand.
TEST_F(GxRasterTev, VideoPathTurnsYuvIntoRgb) {
    struct Case { u8 y, u, v; };
    const Case cases[] = {{100, 128, 128}, {150, 90, 200}, {60, 200, 70}, {235, 128, 16}};
    Format(true);
    GXSetNumTexGens(2);
    GXSetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTexCoordGen(1, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevColorS10(GX_TEVREG0, GXColorS10{-90, 0, -114, 135});
    GXSetTevKColor(GX_KCOLOR0, GXColor{0, 0, 226, 88});
    GXSetTevKColor(GX_KCOLOR1, GXColor{179, 0, 0, 182});
    GXSetTevKColor(GX_KCOLOR2, GXColor{255, 0, 255, 128});
    GXSetNumTevStages(5);
    const u32 order[5][3] = {{1, 1, GX_COLOR_NULL}, {1, 2, GX_COLOR_NULL}, {0, 0, GX_COLOR_NULL},
                             {GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL}, {GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0}};
    for (u32 s = 0; s < 5; ++s) GXSetTevOrder(s, order[s][0], order[s][1], order[s][2]);
    GXSetTevColorIn(0, Z, GX_CC_TEXC, GX_CC_KONST, GX_CC_C0);
    GXSetTevColorOp(0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, FALSE, GX_TEVPREV);
    GXSetTevAlphaIn(0, AZ, GX_CA_TEXA, GX_CA_KONST, GX_CA_A0);
    GXSetTevAlphaOp(0, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, FALSE, GX_TEVPREV);
    GXSetTevKColorSel(0, GX_TEV_KCSEL_K0);
    GXSetTevKAlphaSel(0, GX_TEV_KASEL_K0_A);
    GXSetTevColorIn(1, Z, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV);
    GXSetTevColorOp(1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, FALSE, GX_TEVPREV);
    GXSetTevAlphaIn(1, AZ, GX_CA_TEXA, GX_CA_KONST, GX_CA_APREV);
    GXSetTevAlphaOp(1, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, FALSE, GX_TEVPREV);
    GXSetTevKColorSel(1, GX_TEV_KCSEL_K1);
    GXSetTevKAlphaSel(1, GX_TEV_KASEL_K1_A);
    GXSetTevColorIn(2, Z, GX_CC_TEXC, GX_CC_ONE, GX_CC_CPREV);
    GXSetTevColorOp(2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    GXSetTevAlphaIn(2, GX_CA_TEXA, AZ, AZ, GX_CA_APREV);
    GXSetTevAlphaOp(2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    GXSetTevColorIn(3, GX_CC_APREV, GX_CC_CPREV, GX_CC_KONST, Z);
    GXSetTevColorOp(3, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    GXSetTevAlphaIn(3, AZ, AZ, AZ, AZ);
    GXSetTevAlphaOp(3, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    GXSetTevKColorSel(3, GX_TEV_KCSEL_K2);
    GXSetTevColorIn(4, Z, GX_CC_CPREV, GX_CC_RASC, Z);
    GXSetTevColorOp(4, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, TRUE, GX_TEVPREV);
    GXSetTevAlphaIn(4, AZ, AZ, AZ, GX_CA_RASA);
    GXSetTevAlphaOp(4, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    for (const Case& c : cases) {
        LoadTexture(0, Bytes8Image(8, 8, [&](u32, u32) { return c.y; }), 8, 8, GX_TF_I8);
        LoadTexture(1, Bytes8Image(4, 4, [&](u32, u32) { return c.u; }), 4, 4, GX_TF_I8);
        LoadTexture(2, Bytes8Image(4, 4, [&](u32, u32) { return c.v; }), 4, 4, GX_TF_I8);
        Rect(0, 0, 8, 8, 0.5f, Rgba(128, 128, 128, 255), 1);
        const u32 got = At(3, 3);
        const f64 k = 2.0 * 129.0 / 256.0;  // the vertex colour 128 doubled, as the stage weighs it
        const f64 want[3] = {(c.y + 1.402 * (c.v - 128)) * k, (c.y - 0.344 * (c.u - 128) - 0.714 * (c.v - 128)) * k,
                             (c.y + 1.772 * (c.u - 128)) * k};
        for (u32 ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(static_cast<f64>((got >> (24 - 8 * ch)) & 0xFF), std::clamp(want[ch], 0.0, 255.0), 4.0)
                << "Y " << int{c.y} << " U " << int{c.u} << " V " << int{c.v} << " channel " << ch;
        }
        if (c.y == 100) {
            EXPECT_EQ(got, Rgba(100, 100, 100, 255));
        }
    }
}

// The 32-bit palette: one 8-bit index image sampled twice through two IA8 tables, swap table 1 = (R, A,
// R, A), konstants 0xFF0000FF and 0x00FFFF00, merged in register 2: (first intensity, second alpha,
// second intensity, first alpha).
TEST_F(GxRasterTev, ThirtyTwoBitPaletteStages) {
    std::vector<u8> tables(2 * 32 * 2, 0);
    for (u32 i = 0; i < 32; ++i) {
        tables[i * 2] = static_cast<u8>(0xC0 + i);             // first table: alpha
        tables[i * 2 + 1] = static_cast<u8>(0x20 + i);         // intensity
        tables[64 + i * 2] = static_cast<u8>(0x80 + 2 * i);    // second table: alpha
        tables[64 + i * 2 + 1] = static_cast<u8>(0x50 + i);    // intensity
    }
    u8* palette = InConsoleMemory(tables);
    GXTlutObj first, second;
    GXInitTlutObj(&first, palette, GX_TL_IA8, 32);
    GXInitTlutObj(&second, palette + 64, GX_TL_IA8, 32);
    GXLoadTlut(&first, 0);
    GXLoadTlut(&second, 1);
    u8* image = Bytes8Image(8, 8, [](u32 x, u32) { return static_cast<u8>(x < 4 ? 5 : 9); });
    for (u32 m = 0; m < 2; ++m) {
        GXTexObj object;
        GXInitTexObjCI(&object, image, 8, 8, GX_TF_C8, GX_CLAMP, GX_CLAMP, FALSE, m);
        GXInitTexObjLOD(&object, GX_NEAR, GX_NEAR, 0, 0, 0, FALSE, FALSE, GX_ANISO_1);
        GXLoadTexObj(&object, m);
    }
    Format(true);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_ALPHA, GX_CH_RED, GX_CH_ALPHA);
    GXSetTevSwapMode(0, GX_TEV_SWAP0, GX_TEV_SWAP1);
    GXSetTevSwapMode(1, GX_TEV_SWAP0, GX_TEV_SWAP1);
    GXSetTevKColor(GX_KCOLOR0, GXColor{0xFF, 0x00, 0x00, 0xFF});
    GXSetTevKColor(GX_KCOLOR1, GXColor{0x00, 0xFF, 0xFF, 0x00});
    Stage s0 = Make(0, 0, GX_COLOR_NULL, {Z, GX_CC_KONST, GX_CC_TEXC, Z}, {AZ, AZ, AZ, GX_CA_TEXA});
    s0.creg = s0.areg = GX_TEVREG2;
    s0.kc = GX_TEV_KCSEL_K0, s0.ka = GX_TEV_KASEL_K0_A;
    Stage s1 = Make(0, 1, GX_COLOR_NULL, {Z, GX_CC_KONST, GX_CC_TEXC, GX_CC_C2}, {AZ, AZ, AZ, GX_CA_A2});
    s1.creg = s1.areg = GX_TEVREG2;
    s1.kc = GX_TEV_KCSEL_K1, s1.ka = GX_TEV_KASEL_K1_A;
    // The pass reads C2 and A2; here passed straight out.
    Program({s0, s1, Make(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL, {Z, Z, Z, GX_CC_C2}, {AZ, AZ, AZ, GX_CA_A2})});
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    GXSetAlphaCompare(GX_EQUAL, 0xC5, GX_AOP_OR, GX_EQUAL, 0xC9);  // the first table's alpha passes
    Rect(0, 0, 8, 8, 0.5f, 0xFFFFFFFF, 1);
    // Index 5: (0x25, 0x8A, 0x55, 0xC5); index 9: (0x29, 0x92, 0x59, 0xC9); kept at 6 bits.
    auto six = [](u32 v) { return ((v >> 2) << 2) | (v >> 6); };
    EXPECT_EQ(At(1, 1), Rgba(six(0x25), six(0x8A), six(0x55), six(0xC5)));
    EXPECT_EQ(At(6, 1), Rgba(six(0x29), six(0x92), six(0x59), six(0xC9)));
}

using GxRasterTevGolden = RasterTest;

// Each programme on a 24 x 24 quad over textures with gradients, side by side.
TEST_F(GxRasterTevGolden, ProgrammesOverGradients) {
    GXSetTevKColor(GX_KCOLOR0, GXColor{255, 255, 255, 255});
    Format(true);
    for (u32 m = 0; m < 3; ++m) {
        LoadTexture(m, Rgba8Image(8, 8, [&](u32 x, u32 y) { return kTextureColours[m] ^ Rgba(x * 24, y * 24, (x + y) * 12, x * 16); }), 8, 8,
                    GX_TF_RGBA8, GX_REPEAT, GX_LINEAR);
    }
    GXDrawDone();
    Efb().Clear(0, 0, 640, 528, kClear, 0xFFFFFF);
    u32 x = 0;
    for (const Programme& prog : Programmes()) {
        GXSetNumTexGens(static_cast<u8>(prog.gens));
        for (u32 n = 0; n < prog.gens; ++n) GXSetTexCoordGen(n, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        Program(prog.stages);
        Rect(static_cast<f32>(x), 0, static_cast<f32>(x + 24), 24, 0.5f, kVertexColour, 1);
        x += 24;
    }
    Testing::ExpectGolden("gx_raster_tev_programmes", x, 24, Picture(x, 24));
}

}  // namespace
