// Pictures of the text and screen passes on the simulated GPU, compared with goldens: text with a
// gradient, a clipped line and a custom glyph; a fade half way to black over a grey square. A few pixels
// of each are pinned by the rules besides.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "NGC/TextureMipMap.h"
#include "ScreenPass.h"
#include "BrisaBloom.h"
#include "cBloomRender.h"
#include "cCustomGlyphSet.h"
#include "cDofRender.h"
#include "cFadeRender.h"
#include "cMotionBlurRenderCG.h"
#include "cRenderFrameWork.h"
#include "cTarnFont.h"
#include "framework/toolkits/time/Clocks.h"
#include "platform/gx_device.h"
#include "platform/vi.h"
#include "testing/font_writer.h"
#include "testing/frame_pictures.h"
#include "testing/frame_harness.h"
#include "testing/frame_submissions.h"
#include "testing/golden.h"

namespace {

using Morwel::RFW::cTarnFont;
using Morwel::RFW::RenderInfo;

struct PassDeviceOn {
    PassDeviceOn() { Platform::GxDeviceEnable(true); }
    ~PassDeviceOn() { Platform::GxDeviceEnable(false); }
};

// A 64 x 32 glyph image of 4-bit texels: 'A' (u 8) a hollow box, 'B' (u 16) solid, 'O' (u 24) a cross;
// texel 15 is the ramp's opaque end.
std::vector<u8> GlyphTexels() {
    std::vector<u8> texels(64 * 32 / 2, 0);
    const auto put = [&texels](u32 x, u32 y) {
        u8& byte = texels[(y * 64 + x) / 2];
        byte = static_cast<u8>((x % 2) == 0 ? (byte & 0x0F) | 0xF0 : (byte & 0xF0) | 0x0F);
    };
    for (u32 y = 0; y < 10; ++y) {
        for (u32 x = 0; x < 8; ++x) {
            if (y == 0 || y == 9 || x == 0 || x == 7) put(8 + x, y);
            put(16 + x, y);
        }
    }
    for (u32 i = 0; i < 9; ++i) {
        put(24 + i, i);
        put(32 - i, i);
    }
    return texels;
}

Testing::FontCharSpec PassChar(char16_t code, s16 advance, u16 u, u8 width = 8, u8 height = 10) {
    Testing::FontCharSpec spec;
    spec.code = static_cast<u16>(code);
    spec.width = width;
    spec.height = height;
    spec.u = u;
    spec.advance = static_cast<s8>(advance);
    spec.advancex = advance;
    return spec;
}

class ScreenPassGolden : public ::testing::Test {
protected:
    void SetUp() override {
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        ASSERT_EQ(EngineTextureManager::Init(&harness.Heap(), &harness.Heap()), 1);
        EngineMaterialManager::Init(&harness.Heap());
        LayerManager::Init();
        Morwel::RFW::gCustomGlyphSet.Reset();
    }
    void TearDown() override {
        font.reset();
        Morwel::RFW::gCustomGlyphSet.Reset();
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
    }
    void LoadFont() {
        const std::vector<u8> bytes = Testing::FontWriter()
                                          .LargeRecords()
                                          .Texture(0x01, 64, 32)
                                          .Palette(16)
                                          .Pixels(GlyphTexels())
                                          .LineHeight(12)
                                          .Ascent(0)
                                          .Character(PassChar(u' ', 4, 0))
                                          .Character(PassChar(u'A', 10, 8))
                                          .Character(PassChar(u'B', 10, 16))
                                          .Character(PassChar(u'O', 10, 24, 9, 9))
                                          .Build();
        auto* file = static_cast<char*>(harness.Heap().Alloc(static_cast<u32>(bytes.size()), "font", 0, 32, 0));
        std::memcpy(file, bytes.data(), bytes.size());
        font = std::make_unique<cTarnFont>();
        ASSERT_TRUE(font->Load("Golden", file, 0, "FE", static_cast<u32>(bytes.size())));
    }
    // One frame on the full-screen region, drawn and shown; its picture as RGBA.
    std::vector<u8> Picture(const std::function<void(s32 region)>& draw, u32& width, u32& height) {
        EXPECT_TRUE(harness.Frame(
            [&] {
                const s32 region = Testing::FrameHarness::FullScreenRegion();
                RenderRegionManager::SetActiveRenderRegion(region);
                // Text positions are screen units: the region projects like its 2D primitives.
                RenderRegionManager::ProjectionMatrix[region] = RenderRegionManager::Screen2DMatrix[region];
                RenderRegionManager::ProjectionMatrixType[region] = ORTHOGRAPHIC;
                LayerManager::UpdateLayerMapping();
                draw(region);
            },
            true));
        // The television shows the frame once the picture is unblanked (start-up does it after its first frame).
        VISetBlack(FALSE);
        VIFlush();
        harness.RaiseRetraces(2);
        Platform::GxPicture rgb;
        EXPECT_TRUE(Platform::GxShownPicture(width, height, rgb));
        std::vector<u8> rgba(std::size_t{width} * height * 4);
        for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
            std::memcpy(&rgba[4 * i], &rgb[3 * i], 3);
            rgba[4 * i + 3] = 0xFF;
        }
        return rgba;
    }
    static const u8* At(const std::vector<u8>& rgba, u32 width, u32 x, u32 y) { return &rgba[(std::size_t{y} * width + x) * 4]; }


    PassDeviceOn device;
    Testing::FrameHarness harness;
    std::unique_ptr<cTarnFont> font;
};

TEST_F(ScreenPassGolden, Text) {
    LoadFont();
    Morwel::RFW::gCustomGlyphSet.AddGlyph("BTN", "golden_button");
    u32 width = 0, height = 0;
    const std::vector<u8> picture = Picture(
        [&](s32) {
            // White to blue down the line, on one line at (40, 40).
            RenderInfo gradient;
            gradient.str = u"ABAB BA";
            gradient.cliprect = {40.0f, 40.0f, 600.0f, 400.0f};
            gradient.colour = 0x80FFFFFFu;
            gradient.gradient = 0x80FF0000u;
            gradient.bGradient = true;
            gradient.xScale = gradient.yScale = 3.0f;
            font->drawcolouredtext_clipped(&gradient);
            // Red, cut at the box's top edge (y 100) with clipping on.
            RenderInfo clipped;
            clipped.str = u"BBBB";
            clipped.cliprect = {40.0f, 100.0f, 600.0f, 400.0f};
            clipped.yOffset = -15.0f;
            clipped.colour = 0x800000FFu;
            clipped.bClip = true;
            clipped.xScale = clipped.yScale = 3.0f;
            font->drawcolouredtext_clipped(&clipped);
            // A custom glyph whose texture has not loaded shows the registry's placeholder in its box.
            RenderInfo glyph;
            glyph.str = u"A\\[BTN\\]A";
            glyph.cliprect = {40.0f, 160.0f, 600.0f, 400.0f};
            glyph.colour = 0x8000FF00u;
            glyph.xScale = glyph.yScale = 3.0f;
            font->drawcolouredtext_clipped(&glyph);
        },
        width, height);
    ASSERT_GT(width, 0u);
    // Inside the first solid B (x 70..94, y 40..70) near its top: white; near its bottom: mostly blue.
    const u8* top = At(picture, width, 80, 42);
    EXPECT_GT(top[0], 200);
    EXPECT_GT(top[1], 200);
    const u8* bottom = At(picture, width, 80, 68);
    EXPECT_LT(bottom[0], 80) << "red fades out down the gradient";
    EXPECT_GT(bottom[2], 200);
    EXPECT_EQ(At(picture, width, 30, 30)[0], 0) << "nothing drawn outside the text";
    EXPECT_EQ(At(picture, width, 45, 55)[1], 0) << "inside the hollow A";
    // The clipped line: rows above y 100 stay empty, rows below are red.
    EXPECT_EQ(At(picture, width, 50, 98)[0], 0);
    EXPECT_GT(At(picture, width, 50, 102)[0], 200);
    EXPECT_EQ(At(picture, width, 50, 102)[1], 0);
    Testing::ExpectGolden("text_gradient_clip_glyph", width, height, picture);
}

TEST_F(ScreenPassGolden, FadeHalfWay) {
    s16 square = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, LayerManager::GROUP_DEFAULT_WORLD,
                                                  0, 0, 1, LayerManager::LT_OPAQUE, nullptr);
    Morwel::RFW::SetScreenPassState(square, BLENDMODE_COPYRGB, 0, false);
    cFadeRender fade;
    fade.PreInit(nullptr);
    fade.Init();
    sRenderView view;
    view.mViewType = RENDERVIEW_FULL;
    u32 width = 0, height = 0;
    const auto drawSquare = [&] { Scene::Add2DPrimitive(square, Testing::FrameQuad(300.0f, 0xC0C0C0FFu), 0x8030); };
    const std::vector<u8> before = Picture([&](s32) { drawSquare(); }, width, height);
    // Two seconds to black; one second in, in two steps of half a second.
    fade.FadeRequest({1, 2.0f, 0, 0});
    fade.mLastUpdateTime = cTime(3000);
    std::vector<u8> picture;
    for (s32 ticks : {4500, 6000}) {
        Morwel::Clocks::m_Clocks[1] = cTime(ticks);
        picture = Picture(
            [&](s32 region) {
                drawSquare();
                view.mRegionHandle = region;
                fade.Render(view, cTime(ticks));
            },
            width, height);
    }
    fade.DeInit();
    Morwel::Clocks::m_Clocks[1] = cTime(0);
    ASSERT_FLOAT_EQ(fade.mFade, 0.5f);
    // Opacity 96 of 128: a quarter of the square's grey is left; outside the square black stays black.
    const u8 grey = At(before, width, 100, 100)[0];
    ASSERT_GT(grey, 100);
    EXPECT_NEAR(At(picture, width, 100, 100)[0], grey / 4, 2);
    EXPECT_EQ(At(picture, width, 500, 100)[0], 0);
    Testing::ExpectGolden("fade_half_way", width, height, picture);
}

// Depth of field on a screen of grey 96 left of x 320 and black right of it. The ramp, looked up by each
// pixel's depth, gives the composite's alpha: with a focus map of alpha 0 everywhere the composite shows
// the half-size box-filtered copy of the screen everywhere (far from the edge the same colours, at the edge
// a soft step over a few pixels); with alpha 255 it keeps the sharp screen, the step exact.
TEST_F(ScreenPassGolden, DepthOfField) {
    // The focus map is used in place and read again every frame: its alpha is rewritten between pictures.
    constexpr u32 kMapWidth = 16, kMapHeight = 4;
    u8* map = static_cast<u8*>(harness.Heap().Alloc(kMapWidth * kMapHeight * 4, "map", 0, 32, 0));
    const auto paint = [&](u8 alpha) {
        std::vector<u8> linear(kMapWidth * kMapHeight * 4, 0);  // A, R, G, B
        for (u32 i = 0; i < kMapWidth * kMapHeight; ++i) linear[4 * i] = alpha;
        GC_swizzle32(linear.data(), kMapWidth, kMapHeight, kMapWidth * 4, map);
    };
    paint(0);
    s32 focus = EngineTextureManager::Register_Texture("ET_FocusMap_01", kMapWidth, kMapHeight, map, nullptr, 6, 0,
                                                       TEXFLAG_TILED | TEXFLAG_IN_PLACE, 1, kMapWidth * kMapHeight * 4);
    ASSERT_NE(focus, 0);
    cDofRender dof;
    dof.PreInit(&harness.Heap());
    dof.Init();
    dof.SimUpdate(cTime(0));
    ASSERT_NE(dof.m_UnswizzledRampLinear, nullptr);
    const s16 half = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, LayerManager::GROUP_DEFAULT_WORLD, 0, 0,
                                                      1, LayerManager::LT_OPAQUE, nullptr);
    Morwel::RFW::SetScreenPassState(half, BLENDMODE_COPYRGB, 0, false);
    sRenderView view;
    view.mViewType = RENDERVIEW_FULL;
    view.mCam.mNear = 1.0f;
    view.mCam.mFar = 100.0f;
    view.mCam.mFocusDistance = 10.0f;
    view.mCam.mFocusRange = 1.0f;
    view.mCam.mBlurFactor = 1.0f;
    view.mProjMat.BuildIdentity();
    const auto draw = [&](u8 alpha, u32& width, u32& height) {
        paint(alpha);
        return Picture(
            [&](s32 region) {
                // The untextured colour is doubled (0x80 is full): 0x30 shows as 96.
                Scene::Add2DPrimitive(half, Testing::FrameRect(0.0f, 0.0f, 320.0f, 448.0f, 0x303030FFu), 0x8030);
                view.mRegionHandle = region;
                dof.Render(view, cTime(0));
            },
            width, height);
    };
    u32 width = 0, height = 0;
    const std::vector<u8> sharp = draw(255, width, height);
    ASSERT_EQ(width, 640u);
    EXPECT_NEAR(At(sharp, width, 319, 224)[0], 96, 3);
    EXPECT_EQ(At(sharp, width, 320, 224)[0], 0);
    const std::vector<u8> picture = draw(0, width, height);
    ASSERT_EQ(width, 640u);
    for (const auto& [x, y] : {std::pair<u32, u32>{100, 224}, {200, 60}, {250, 400}}) {
        EXPECT_NEAR(At(picture, width, x, y)[0], 96, 3) << x << ", " << y;
        EXPECT_NEAR(At(sharp, width, x, y)[0], 96, 3) << x << ", " << y;
    }
    for (const auto& [x, y] : {std::pair<u32, u32>{400, 224}, {600, 20}, {500, 430}}) {
        EXPECT_EQ(At(picture, width, x, y)[0], 0) << x << ", " << y;
    }
    const u8 left = At(picture, width, 319, 224)[0], right = At(picture, width, 320, 224)[0];
    EXPECT_LT(left, 90) << "the edge is soft";
    EXPECT_GT(right, 6) << "the edge is soft";
    dof.DeInit();
    EngineTextureManager::UnRegister_Texture(focus);
    Testing::ExpectGolden("depth_of_field", width, height, picture);
}

// Depth of field by depth. A camera of near 1 and far 16383 focused at 10 over a range of 1 spreads the
// ramp from depth 6 to 14 (10 -/+ 1 / 0.25) over the eight texels of a focus map of alpha 255 on texels
// 0 to 3 and 0 on 4 to 7: a texel a unit of depth, so the sharp share is whole up to depth 9, half at 9.5
// and nothing from 10 on, and beyond 14 the ramp's last texel holds. Squares of grey V stand at depths 4,
// 9.5, 12 and 20, each on a black plate just behind it, so the pixels either side of a square's edge lie
// at its depth. The blurred picture is the half-size box-filtered copy read at five taps of a fifth each
// (the centre three times, 0.75 texel either side along the row): across a right edge at even column E,
// the copy's texels are V up to E / 2 - 1 and 0 from E / 2, and the pixel at column x reads the copy at
// x / 2 - 0.25, so the blurred edge is 0.9 V at E - 2, 0.65 V at E - 1, 0.35 V at E and 0.1 V at E + 1.
// Each pixel shows its sharp share of the sharp screen (V left of E, black from E) and the rest blurred.
TEST_F(ScreenPassGolden, DepthOfFieldBlursFarSquaresAndKeepsNearOnesSharp) {
    constexpr u32 kMapWidth = 8, kMapHeight = 4;
    u8* map = static_cast<u8*>(harness.Heap().Alloc(kMapWidth * kMapHeight * 4, "map", 0, 32, 0));
    std::vector<u8> linear(kMapWidth * kMapHeight * 4, 0xFF);  // A, R, G, B
    for (u32 i = 0; i < kMapWidth * kMapHeight; ++i) linear[4 * i] = i % kMapWidth < 4 ? 255 : 0;
    GC_swizzle32(linear.data(), kMapWidth, kMapHeight, kMapWidth * 4, map);
    s32 focus = EngineTextureManager::Register_Texture("ET_FocusMap_01", kMapWidth, kMapHeight, map, nullptr, 6, 0,
                                                       TEXFLAG_TILED | TEXFLAG_IN_PLACE, 1, kMapWidth * kMapHeight * 4);
    ASSERT_NE(focus, 0);
    cDofRender dof;
    dof.PreInit(&harness.Heap());
    dof.Init();
    dof.SimUpdate(cTime(0));
    ASSERT_NE(dof.m_UnswizzledRampLinear, nullptr);
    // Untextured, the colour doubled (0x64 shows as 200), depth tested and written.
    const s16 flat = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, LayerManager::GROUP_DEFAULT_WORLD, 0, 0,
                                                      1, LayerManager::LT_OPAQUE, nullptr);
    EngineMaterial* flatRecord = EngineMaterialManager::MaterialGetFromId(flat);
    ASSERT_NE(flatRecord, nullptr);
    flatRecord->rstate.set_alpha_mode(BLENDMODE_COPYRGB);
    flatRecord->rstate.set_texturing_enabled(0);
    flatRecord->rstate.set_frame_mask(0);
    constexpr f32 kV = 200.0f;
    struct Square {
        f32 depth;
        u32 left, right;  // columns; the right edge E is the first column outside
        f32 sharp;        // the sharp share at the square's depth
    };
    const Square squares[] = {{4.0f, 30, 110, 1.0f}, {9.5f, 190, 270, 0.5f}, {12.0f, 350, 430, 0.0f}, {20.0f, 510, 590, 0.0f}};
    constexpr u32 kTop = 164, kBottom = 284, kRow = 224;
    constexpr f32 kPlate = 30.0f;  // columns and rows the plate reaches beyond its square
    sRenderView view;
    view.mViewType = RENDERVIEW_FULL;
    view.mCam.mNear = 1.0f;
    view.mCam.mFar = 16383.0f;
    view.mCam.mFocusDistance = 10.0f;
    view.mCam.mFocusRange = 1.0f;
    view.mCam.mBlurFactor = 1.0f;
    u32 width = 0, height = 0;
    const std::vector<u8> picture = Picture(
        [&](s32 region) {
            const RenderRegion& r = RenderRegionManager::RenderRegionList[region];
            const f32 w = static_cast<f32>(r.Width), h = static_cast<f32>(r.Height);
            // A 90-degree vertical field: at depth d the screen spans d up and down and d x w / h across.
            view.mProjMat = RenderRegionManager::SetPerspectiveProjection(region, 90.0f, w / h, w, h, view.mCam.mNear, view.mCam.mFar);
            view.mRegionHandle = region;
            // Columns x0 to x1 and rows y0 to y1 of the screen at `depth` before the camera (which looks down -z).
            const auto quad = [&](f32 x0, f32 y0, f32 x1, f32 y1, f32 depth, u32 rgba) {
                const auto across = [&](f32 x) { return (2.0f * x / w - 1.0f) * depth * w / h; };
                const auto down = [&](f32 y) { return (1.0f - 2.0f * y / h) * depth; };
                Scene::PrimitiveParameters params;
                params.matref1 = ident_ref;
                params.flags = PRIMFLAG_NOCULL;
                params.prim = Testing::FrameRect(across(x0), down(y0), across(x1), down(y1), rgba, -depth);
                params.rgba = 0x80808080u;
                ASSERT_TRUE(Scene::AddPrimitive(flat, params));
            };
            for (const Square& s : squares) {
                const f32 x0 = static_cast<f32>(s.left), x1 = static_cast<f32>(s.right);
                quad(x0, kTop, x1, kBottom, s.depth, 0x646464FFu);
                quad(x0 - kPlate, kTop - kPlate, x1 + kPlate, kBottom + kPlate, s.depth + 0.005f, 0x000000FFu);
            }
            dof.Render(view, cTime(0));
        },
        width, height);
    ASSERT_EQ(width, 640u);
    constexpr f32 kBlurred[4] = {0.9f, 0.65f, 0.35f, 0.1f};  // columns E - 2 to E + 1
    for (const Square& s : squares) {
        EXPECT_NEAR(At(picture, width, (s.left + s.right) / 2, kRow)[0], kV, 3) << "depth " << s.depth;
        for (u32 i = 0; i < 4; ++i) {
            const u32 x = s.right - 2 + i;
            const f32 sharp = x < s.right ? kV : 0.0f;
            const f32 expected = s.sharp * sharp + (1.0f - s.sharp) * kBlurred[i] * kV;
            EXPECT_NEAR(At(picture, width, x, kRow)[0], expected, 3) << "depth " << s.depth << ", column " << x;
        }
        EXPECT_EQ(At(picture, width, s.right + 3, kRow)[0], 0) << "depth " << s.depth;
    }
    dof.DeInit();
    EngineTextureManager::UnRegister_Texture(focus);
}

// Motion blur with the blur factor 10: in-place pass i zooms the 128 x 128 copy of the screen by
// trunc(4096 x 10 x 0.005 x (i + 1)) units at every edge (204, 409, 614, 819: 1.11, 1.25, 1.43 and 1.67
// times as large) and lays it over the copy with alpha 64, 42, 32 and 25 (doubled, of 255); each pass
// reads what the ones before it left. The composite (a = 128, through a mask of alpha 255) shows the
// blurred copy alone. A white square 200 wide at the centre is 40 texels of the copy; worked through the
// four passes (B_i(r) = a_i B_i-1(r / m_i) + (1 - a_i) B_i-1(r) at r texels from the centre), the copy is
// 84 from 28.6 to 31.8 texels out, 18.7 from 41.7 to 46.3 and 4 from 52.9 to 59.5 (5 pixels a texel
// across, 3.5 down).
TEST_F(ScreenPassGolden, MotionBlur) {
    Scene::s_AntiAlias = ANTIALIAS_NONE;
    s32 mask = Testing::RegisterRgbaTexture("ET_mask_01", 16, 16, [](u32, u32) { return 0xFFFFFFFFu; });
    ASSERT_NE(mask, 0);
    cMotionBlurRenderCG blur;
    blur.Init();
    ASSERT_EQ(blur.mMaskTex, mask) << "the pass finds the mask by its name";
    blur.SetBlurFactor(10.0f);
    const s16 opaque = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, LayerManager::GROUP_DEFAULT_WORLD, 0, 0,
                                                        1, LayerManager::LT_OPAQUE, nullptr);
    Morwel::RFW::SetScreenPassState(opaque, BLENDMODE_COPYRGB, 0, false);
    sRenderView view;
    view.mViewType = RENDERVIEW_FULL;
    u32 width = 0, height = 0;
    std::vector<u8> picture;
    for (int frame = 0; frame < 2; ++frame) {
        picture = Picture(
            [&](s32 region) {
                Scene::Add2DPrimitive(opaque, Testing::FrameRect(220.0f, 154.0f, 420.0f, 294.0f, 0x808080FFu), 0x8030);
                view.mRegionHandle = region;
                blur.Render(view, cTime(0));
            },
            width, height);
    }
    blur.DeInit();
    EngineTextureManager::UnRegister_Texture(mask);
    Scene::s_AntiAlias = ANTIALIAS_MSAA_4X;
    ASSERT_EQ(width, 640u);
    EXPECT_EQ(At(picture, width, 320, 224)[0], 255);
    // The copies are squares about the centre: (40, 40) lies 56 texels across and 52.6 down, inside the
    // 4 band as (600, 224) does.
    for (const auto& [x, y, value] : {std::tuple<u32, u32, int>{471, 224, 84}, {169, 224, 84}, {540, 224, 19}, {100, 224, 19},
                                      {600, 224, 4}, {40, 40, 4}}) {
        EXPECT_NEAR(At(picture, width, x, y)[0], value, 6) << x << ", " << y;
    }
    Testing::ExpectGolden("motion_blur", width, height, picture);
}

// Bloom works on what the frame marks in the screen's alpha between the pass's switch to the RGBA format
// and its threshold copy: here a material of the bloom group writes alpha 255 over a large grey square and
// a small white one, not over an orange one. Every bloom layer is 0x80808080 (times one).
class BloomGolden : public ScreenPassGolden {
protected:
    void SetUp() override {
        ScreenPassGolden::SetUp();
        Scene::s_AntiAlias = ANTIALIAS_NONE;  // one tile: the picture is drawn once
        bloom.PreInit(nullptr);
        bloom.Init();
        opaque = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, LayerManager::GROUP_DEFAULT_WORLD, 0, 0, 1,
                                                  LayerManager::LT_OPAQUE, nullptr);
        Morwel::RFW::SetScreenPassState(opaque, BLENDMODE_COPYRGB, 0, false);
        glow = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, LayerManager::GROUP_DEFAULT_BLOOM, 1, 0, 1,
                                                LayerManager::LT_TRANSPARENT, nullptr);
        Morwel::RFW::SetScreenPassState(glow, BLENDMODE_COPYALPHA, 0x00FFFFFFu, false);
        sBloomInstance* record = bloom.BloomRegister();
        record->mPosition = cVector(0, 0, 0, 1);
        record->mActiveFlag = 1;
        for (sBloomLayer& layer : record->mLayers) {
            layer.mActiveFlag = 1;
            layer.mRGBA = cColour8(0x80808080u);
        }
        view.mViewType = RENDERVIEW_FULL;
        view.mCam.mPos = cVector(0, 0, -10, 1);
        view.mCam.mDir = cVector(0, 0, 1, 0);
        view.mViewProjMat.BuildIdentity();
    }
    void TearDown() override {
        bloom.DeInit();
        Scene::s_AntiAlias = ANTIALIAS_MSAA_4X;
        ScreenPassGolden::TearDown();
    }
    // A rectangle of the screen, marked for bloom or not (untextured colours are doubled: 0x08 shows as 16).
    void Rect(f32 x0, f32 y0, f32 x1, f32 y1, u32 rgba, bool marked) {
        Scene::Add2DPrimitive(opaque, Testing::FrameRect(x0, y0, x1, y1, rgba), 0x8030);
        if (marked) Scene::Add2DPrimitive(glow, Testing::FrameRect(x0, y0, x1, y1, 0xFFFFFFFFu), 0x8030);
    }
    // The scene and the pass, twice: the second frame must not show the first one's chain.
    std::vector<u8> Draw(const std::function<void()>& scene, u32& width, u32& height) {
        std::vector<u8> picture;
        for (int frame = 0; frame < 2; ++frame) {
            picture = Picture(
                [&](s32 region) {
                    scene();
                    view.mRegionHandle = region;
                    bloom.Render(view, cTime(0));
                },
                width, height);
        }
        return picture;
    }

    cBloomRender bloom;
    s16 opaque = -1;
    s16 glow = -1;
    sRenderView view;
};

// The single-quad composite adds the threshold copy and chain levels 1 to 3 to the screen: deep inside the
// marked grey square (16) each of the four is 16, so the screen shows 16 + 4 x 16 = 80. The glow spreads
// past the square's edges onto the black; the unmarked orange square and the black far away are unchanged.
TEST_F(BloomGolden, SingleQuadComposite) {
    u32 width = 0, height = 0;
    const std::vector<u8> picture = Draw(
        [&] {
            Rect(160.0f, 112.0f, 480.0f, 336.0f, 0x080808FFu, true);
            Rect(40.0f, 30.0f, 100.0f, 80.0f, 0x808080FFu, true);
            Rect(520.0f, 340.0f, 600.0f, 420.0f, 0x804000FFu, false);
        },
        width, height);
    ASSERT_EQ(width, 640u);
    for (const auto& [x, y] : {std::pair<u32, u32>{320, 224}, {300, 200}, {350, 260}}) {
        EXPECT_NEAR(At(picture, width, x, y)[0], 80, 3) << x << ", " << y;
    }
    EXPECT_GT(At(picture, width, 34, 55)[0], 40) << "glow left of the white square";
    EXPECT_GT(At(picture, width, 70, 86)[0], 40) << "glow below the white square";
    EXPECT_EQ(At(picture, width, 620, 20)[0], 0);
    EXPECT_EQ(At(picture, width, 560, 440)[0], 0) << "no glow below the orange square";
    const u8* orange = At(picture, width, 560, 380);
    EXPECT_NEAR(orange[0], 255, 3);
    EXPECT_NEAR(orange[1], 128, 3);
    EXPECT_NEAR(orange[2], 0, 3);
    Testing::ExpectGolden("bloom_single_quad", width, height, picture);
}

// A light ray record forces the four-level composite; its layers are the chain zoomed towards the light's
// screen position (the centre, through an identity projection), here a marked white square 40 wide.
// Layer i shows the chain at scale 0.2 + 0.15 i, so the square appears 1 / scale times as large: the
// largest copy is 200 wide and high round the centre. Each layer adds the white at full strength (a = 255)
// in colour 0x20 (0x20 x 255 / 256 = 31, doubled: 62 of 255): 62 where only the largest copy reaches.
// The chain squares are inset on their far edges by the effects runtime's bloom offsets (1/32, halved per
// level: half a texel of level 3), so that no level samples the larger level lying beyond its square.
TEST_F(BloomGolden, LightRays) {
    sBloomRayInstance* ray = bloom.BloomRayRegister();
    ray->mPosition = cVector(0, 0, 0, 1);
    ray->mActiveFlag = 1;
    ray->mRadius0 = 20.0f;  // 10 away: full strength
    ray->mRadius1 = 40.0f;
    ray->mRGBA0 = ray->mRGBA1 = cColour8(0x80202020u);
    ray->mScale0 = 0.2f;
    ray->mScale1 = 0.8f;
    ray->mLayerCount = 4;
    BrisaBloom::mU1 = BrisaBloom::mV1 = 1.0f / 32.0f;
    const u64 layers = cBloomRender::msRayLayers;
    u32 width = 0, height = 0;
    const std::vector<u8> picture = Draw(
        [&] {
            Rect(300.0f, 204.0f, 340.0f, 244.0f, 0x808080FFu, true);
            Rect(520.0f, 340.0f, 600.0f, 420.0f, 0x804000FFu, false);
        },
        width, height);
    BrisaBloom::mU1 = BrisaBloom::mV1 = 0.0f;
    ASSERT_EQ(width, 640u);
    EXPECT_EQ(cBloomRender::msRayLayers - layers, 8u) << "four layers in each of two frames";
    EXPECT_NEAR(At(picture, width, 240, 224)[0], 62, 4) << "the largest copy alone";
    EXPECT_NEAR(At(picture, width, 320, 140)[0], 62, 4) << "the largest copy alone";
    EXPECT_EQ(At(picture, width, 320, 224)[0], 255);
    EXPECT_EQ(At(picture, width, 200, 224)[0], 0) << "beyond the largest copy";
    EXPECT_EQ(At(picture, width, 320, 100)[0], 0) << "beyond the largest copy";
    EXPECT_EQ(At(picture, width, 639, 447)[0], 0) << "the screen's corner reads no level beyond its square";
    Testing::ExpectGolden("bloom_light_rays", width, height, picture);
}

}  // namespace
