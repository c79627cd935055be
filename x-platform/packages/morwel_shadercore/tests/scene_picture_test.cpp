// Whole frames recorded through the scene and drawn by the GPU's pixel device: the picture the television
// shows, compared with a golden and pinned at a few pixels worked out by hand. The display copy goes
// through the video format (two pixels share their colour difference), so pinned colours allow a few
// steps per channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Maths/cMatrix.h"
#include "NGC/Font.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/RenderRegion.h"
#include "NGC/RomFont.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "platform/gx.h"
#include "platform/gx_device.h"
#include "platform/gx_efb.h"
#include "platform/console_memory.h"
#include "platform/os_heap.h"
#include "testing/frame_harness.h"
#include "testing/frame_pictures.h"
#include "testing/golden.h"
#include "testing/gx_texture_writers.h"

namespace {

using M = EngineMaterialManager;
using ETM = EngineTextureManager;
using Testing::FrameHarness;
using Testing::FrameRect;
using Testing::Picture;

// The picture shown now against the golden `name`.
void ExpectShownGolden(const std::string& name) {
    const Picture picture = FrameHarness::Shown();
    Testing::ExpectGolden(name, picture.width, picture.height, picture.Rgba());
}

FrameHarness::Options Pixels() {
    FrameHarness::Options options;
    options.pixels = true;
    return options;
}

class ScenePictureGolden : public ::testing::Test {
protected:
    void SetUp() override {
        ETM::ResetForTests();
        M::ResetForTests();
        ASSERT_EQ(ETM::Init(&harness.Heap(), &harness.Heap()), 1);
        M::Init(&harness.Heap());
        Scene::s_AntiAlias = ANTIALIAS_NONE;
        RenderRegionManager::Copy_YScale = 1.0f;
    }
    void TearDown() override {
        Scene::s_AntiAlias = ANTIALIAS_MSAA_4X;
        RenderRegionManager::Copy_YScale = 1.0f;
        M::Close();
        ETM::Close();
    }

    s16 Material(u32 layer, s32 texture = ETM::NOTEXTURE_HANDLE, u32 flags = 0, const char* name = "m") {
        return M::_Register_Material(texture, static_cast<u16>(layer), 0, flags, name);
    }
    // Records one frame and waits until it is shown; its picture.
    Picture Draw(const std::function<void()>& record) {
        EXPECT_TRUE(harness.Frame(record, true));
        return FrameHarness::Shown();
    }
    static void ExpectPixel(const Picture& picture, u32 x, u32 y, u32 rgb, int tolerance = 3) {
        const u32 got = picture.At(x, y);
        for (u32 shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((got >> shift) & 0xFF);
            const int b = static_cast<int>((rgb >> shift) & 0xFF);
            EXPECT_LE(std::abs(a - b), tolerance) << "pixel (" << x << ", " << y << "): 0x" << std::hex << got << ", expected 0x" << rgb;
        }
    }

    FrameHarness harness{Pixels()};
};

// Two materials in two regions: the full-screen region cleared to its colour (red in the low byte), an
// inset region at (400, 40) cleared to grey with an opaque quad in its own coordinates, an opaque quad and
// a blended one over it (source alpha 0x80: 128/255 of blue over red).
TEST_F(ScenePictureGolden, TwoMaterialsInTwoRegions) {
    const s16 opaque = Material(2, ETM::NOTEXTURE_HANDLE, 0, "opaque");
    const s16 blended = Material(4, ETM::NOTEXTURE_HANDLE, 0, "blended");
    M::MaterialGetFromId(blended)->rstate.set_alpha_mode(2);
    const Picture picture = Draw([&] {
        const s32 screen = FrameHarness::FullScreenRegion();
        RenderRegionManager::SetClearColour(screen, 0x00402010u);
        const s32 inset = RenderRegionManager::Create("inset", 400, 40, 200, 120, 0x6, 0, 7, 0x30, 0, 0);
        RenderRegionManager::SetClearColour(inset, 0x00606060u);
        RenderRegionManager::SetActiveRenderRegion(inset);
        Scene::Add2DPrimitive(opaque, FrameRect(20, 20, 100, 100, 0x00FF00FFu), 0x8030);
        RenderRegionManager::SetActiveRenderRegion(screen);
        Scene::Add2DPrimitive(opaque, FrameRect(40, 40, 200, 160, 0xFF0000FFu), 0x8030);
        Scene::Add2DPrimitive(blended, FrameRect(120, 100, 280, 220, 0x0000FF80u), 0x8030);
    });
    ExpectShownGolden("scene_two_materials_in_two_regions");
    ExpectPixel(picture, 10, 10, 0x102040);
    ExpectPixel(picture, 60, 60, 0xFF0000);
    ExpectPixel(picture, 150, 120, 0x7F0080);  // (255 x 127 + 0 x 128) / 255, (255 x 128) / 255
    ExpectPixel(picture, 250, 200, 0x0810A0);  // over the clear colour: 0x10 x 127 / 255, 0x20 x 127 / 255, 0x40 x 127 / 255 + 128
    ExpectPixel(picture, 410, 50, 0x606060);
    ExpectPixel(picture, 450, 90, 0x00FF00);
    ExpectPixel(picture, 520, 150, 0x606060);
}

// The same picture in every anti-aliasing mode: rectangles on whole pixels over all four quarters, one
// across the quarters' common corner. Untextured, the vertex colour is doubled; the resolve's modulation
// by 0x80 (2 x lerp(0, t, 128 + 1)) keeps 0, 255 and even values up to 126 exactly, which these are.
void Rectangles(s16 material) {
    Scene::Add2DPrimitive(material, FrameRect(100, 60, 540, 388, 0xFF2030FFu), 0x8030);
    Scene::Add2DPrimitive(material, FrameRect(300, 200, 340, 248, 0x18FF28FFu), 0x8030);
}

// 2 x 2 tiles, each drawn at twice the size and copied into its quarter of the anti-alias surface with the
// box filter, put back together by the resolve: the four quarters lie in place without a seam, and the
// picture is the one drawn untiled.
TEST_F(ScenePictureGolden, TilesResolveToTheUntiledPicture) {
    const s16 content = Material(1, ETM::NOTEXTURE_HANDLE, 0, "content");
    const s32 target = ETM::Register_TextureUnBound("msaa", 1);
    const s16 resolve = Material(5, target, 0, "resolve");
    const Picture untiled = Draw([&] {
        FrameHarness::FullScreenRegion();
        Rectangles(content);
    });
    const auto tiled = [&](eAntiAlias mode, u32 flags) {
        Scene::s_AntiAlias = mode;
        return Draw([&] {
            const s32 region = FrameHarness::FullScreenRegion(0x36 | flags);
            ETM::Bind_Texture(target, region, 0x20);
            Scene::AddResolvePrimitive(resolve);
            Scene::AddTextureBindingResetPrimitive(resolve);
            Rectangles(content);
        });
    };
    const Picture four = tiled(ANTIALIAS_MSAA_4X, 0x800);
    ExpectShownGolden("scene_tiles_four");
    // Away from the top and bottom rows, which the display copy's vertical filter blends with the rows
    // beside them.
    ExpectPixel(four, 100, 61, 0xFF4060);
    ExpectPixel(four, 539, 386, 0xFF4060);
    ExpectPixel(four, 99, 61, 0x000000);
    ExpectPixel(four, 540, 386, 0x000000);
    for (u32 y = 222; y < 226; ++y) {
        for (u32 x = 318; x < 322; ++x) ExpectPixel(four, x, y, 0x30FF50);
    }
    EXPECT_TRUE(four.rgb == untiled.rgb) << "2 x 2 tiles differ from the untiled picture";
}

// Two tiles side by side, each drawn at twice the width and copied whole (no box filter): the resolve
// draws the right half from the last tile's copy and the left half from the anti-alias surface, each
// halving its tile across, and the picture is the one drawn untiled.
TEST_F(ScenePictureGolden, TwoTilesSideBySideResolveToTheUntiledPicture) {
    const s16 content = Material(1, ETM::NOTEXTURE_HANDLE, 0, "content");
    const s32 target = ETM::Register_TextureUnBound("msaa", 1);
    const s16 resolve = Material(5, target, 0, "resolve");
    const Picture untiled = Draw([&] {
        FrameHarness::FullScreenRegion();
        Rectangles(content);
    });
    Scene::s_AntiAlias = ANTIALIAS_MSAA_2X;
    const Picture two = Draw([&] {
        const s32 region = FrameHarness::FullScreenRegion(0x436);
        ETM::Bind_Texture(target, region, 0x20);
        Scene::AddResolvePrimitive(resolve);
        Scene::AddTextureBindingResetPrimitive(resolve);
        Rectangles(content);
    });
    EXPECT_TRUE(two.rgb == untiled.rgb) << "two tiles differ from the untiled picture";
    ExpectPixel(two, 319, 300, 0xFF4060);
    ExpectPixel(two, 320, 300, 0xFF4060);
    ExpectPixel(two, 99, 300, 0x000000);
    ExpectPixel(two, 540, 300, 0x000000);
}

// A texture generated from a 64 x 64 part of the region at 32 x 32 takes the mean of each 2 x 2 block
// (the box filter): one-pixel stripes of white and black become grey (255 + 0 + 255 + 0 + 2) / 4 = 128,
// a red block stays red; drawn back magnified on a quad of a later layer.
TEST_F(ScenePictureGolden, GeneratedTextureWithTheBoxFilter) {
    const s16 content = Material(1, ETM::NOTEXTURE_HANDLE, 0, "content");
    const s32 generated = ETM::Register_TextureUnBound("generated", 1);
    const s16 shown = Material(6, generated, 0, "shown");
    M::MaterialGetFromId(shown)->texture_list[0].set_texture_mode(0);
    const Picture picture = Draw([&] {
        const s32 region = FrameHarness::FullScreenRegion();
        for (u32 x = 0; x < 32; x += 2) {
            Scene::Add2DPrimitive(content, FrameRect(static_cast<f32>(x), 0, static_cast<f32>(x + 1), 64, 0xFFFFFFFFu), 0x8030);
        }
        Scene::Add2DPrimitive(content, FrameRect(32, 0, 64, 64, 0xFF0000FFu), 0x8030);
        const S_RECT source{0, 0, 64, 64};
        ETM::Bind_Texture(generated, region, 32, 32, 6, &source, 0);
        Scene::Add2DPrimitive(shown, FrameRect(200, 100, 328, 228, 0x808080FFu, 0.0f, 1), 0x8030);
    });
    ExpectShownGolden("scene_generated_box_filter");
    ExpectPixel(picture, 220, 160, 0x808080);
    ExpectPixel(picture, 300, 160, 0xFF0000);
    ExpectPixel(picture, 0, 10, 0xFFFFFF);
    ExpectPixel(picture, 1, 10, 0x000000, 0);
}

// A region switched to the RGBA format and back with the saved picture put back: what was drawn into it
// in between (red) is gone. A region drawn in between, with no room beside the screen, lies in the rows
// below 528: the picture put back does not cover it, and it keeps its own.
TEST_F(ScenePictureGolden, SwitchBackPutsTheSavedPictureBack) {
    const s16 content = Material(1, ETM::NOTEXTURE_HANDLE, 0, "content");
    const s16 toRgba = Material(2, ETM::PSMCHANGE_TEXTURE_HANDLE, 1, "to rgba");
    const s16 drawn = Material(3, ETM::NOTEXTURE_HANDLE, 1, "drawn");
    const s16 back = Material(4, ETM::PSMCHANGE_TEXTURE_HANDLE, 1, "back");
    s32 side = -1;
    const Picture picture = Draw([&] {
        const s32 screen = FrameHarness::FullScreenRegion();
        Scene::Add2DPrimitive(content, FrameRect(0, 0, 640, 448, 0x303030FFu), 0x8030);
        Scene::AddChangeRegionPSMPrimitive(toRgba, screen, 6, 1);
        Scene::Add2DPrimitive(drawn, FrameRect(100, 100, 200, 200, 0xFF0000FFu), 0x8030);
        side = RenderRegionManager::Create("side", 0, 0, 128, 128, 0, 0, 7, 0, 0, 0);
        RenderRegionManager::SetActiveRenderRegion(side);
        Scene::Add2DPrimitive(drawn, FrameRect(0, 0, 128, 128, 0x00FF00FFu), 0x8030);
        Scene::AddChangeRegionPSMPrimitive(back, screen, 7, 2);
        RenderRegionManager::SetActiveRenderRegion(screen);
    });
    ExpectPixel(picture, 150, 150, 0x606060);
    ExpectPixel(picture, 20, 20, 0x606060);
    const RenderRegion& region = RenderRegionManager::RenderRegionList[side];
    EXPECT_GE(region.y, 528) << "below the screen's rows";
    EXPECT_EQ(Platform::GxDeviceEfb().ReadColour(region.x + 64, region.y + 64), 0x00FF00FFu);
}

// A texture bound to a region's whole picture shows each frame's picture when the frame resets the
// binding after its use; binding it again does not ask for a new copy (the copy stays until a reset).
TEST_F(ScenePictureGolden, RegionBoundTextureFollowsEachFrameThroughItsReset) {
    const s16 content = Material(1, ETM::NOTEXTURE_HANDLE, 0, "content");
    const s32 bound = ETM::Register_TextureUnBound("bound", 1);
    const s16 shown = Material(6, bound, 0, "shown");
    s32 source = -1;
    const auto frame = [&](u32 colour, bool reset) {
        return Draw([&] {
            const s32 screen = FrameHarness::FullScreenRegion();
            source = RenderRegionManager::Create("source", 0, 0, 64, 64, 0, 0, 7, 0, 0, 0);
            RenderRegionManager::SetActiveRenderRegion(source);
            Scene::Add2DPrimitive(content, FrameRect(0, 0, 64, 64, colour), 0x8030);
            ETM::Bind_Texture(bound, source, 0);
            RenderRegionManager::SetActiveRenderRegion(screen);
            Scene::Add2DPrimitive(shown, FrameRect(200, 100, 328, 228, 0x808080FFu, 0.0f, 1), 0x8030);
            if (reset) Scene::AddTextureBindingResetPrimitive(shown);
        });
    };
    for (const u32 colour : {0xFF0000FFu, 0x00FF00FFu}) {
        ExpectPixel(frame(colour, true), 260, 160, colour >> 8);
        EXPECT_EQ(ETM::TextureGetFromId(bound)->bind_state, 1) << "reset: to be copied again";
    }
    frame(0x0000FFFFu, false);
    EXPECT_EQ(ETM::TextureGetFromId(bound)->bind_state, 3) << "copied, and no reset after it";
    ETM::Bind_Texture(bound, source, 0);
    EXPECT_EQ(ETM::TextureGetFromId(bound)->bind_state, 3) << "binding again keeps the copy";
}

// The display-copy list. A monochrome region (flag 0x80) shows (R + G + B) / 3 of each pixel, in eight
// bands over the region.
TEST_F(ScenePictureGolden, MonochromeBands) {
    const s16 content = Material(1, ETM::NOTEXTURE_HANDLE, 0, "content");
    const Picture picture = Draw([&] {
        const s32 region = FrameHarness::FullScreenRegion(0xB6);
        RenderRegionManager::SetClearColour(region, 0x00C08040u);
        Scene::Add2DPrimitive(content, FrameRect(100, 50, 300, 400, 0xFF0000FFu), 0x8030);
        Scene::Add2DPrimitive(content, FrameRect(350, 50, 550, 400, 0x1E3C5AFFu), 0x8030);
    });
    ExpectShownGolden("scene_display_copy_monochrome");
    ExpectPixel(picture, 10, 10, 0x808080);    // (0x40 + 0x80 + 0xC0) / 3
    ExpectPixel(picture, 200, 55, 0x555555);   // 255 / 3, in the first band
    ExpectPixel(picture, 200, 390, 0x555555);  // in the last band
    ExpectPixel(picture, 400, 200, 0x787878);  // untextured colours are doubled: (60 + 120 + 180) / 3
}

// The colour pass with a copy colour (0xAABBGGRR, 0x80 meaning 1): colour = 2 x texel x copy colour; with
// the display's Y scale below 1 the picture is squeezed between black bars of (448 - 336) / 2 = 56 rows.
// A copy colour of 0x80808080 has no colour pass: the picture is the plain one and no texture copy is made.
TEST_F(ScenePictureGolden, ColourPassAndBlackBars) {
    const s16 content = Material(1, ETM::NOTEXTURE_HANDLE, 0, "content");
    const auto frame = [&](u32 copyColour) {
        return Draw([&] {
            const s32 region = FrameHarness::FullScreenRegion();
            RenderRegionManager::SetClearColour(region, 0x00C08040u);
            RenderRegionManager::SetCopyRGBA(region, copyColour);
            Scene::Add2DPrimitive(content, FrameRect(100, 0, 300, 448, 0xFFFFFFFFu), 0x8030);
        });
    };
    RenderRegionManager::Copy_YScale = 0.75f;
    const Picture scaled = frame(0x80408080u);
    ExpectShownGolden("scene_display_copy_colour_pass");
    // Rows 55 and 56, 391 and 392 meet in the display copy's vertical filter: pinned a row or two away.
    ExpectPixel(scaled, 200, 0, 0x000000, 0);
    ExpectPixel(scaled, 200, 53, 0x000000, 0);
    ExpectPixel(scaled, 200, 58, 0xFFFF80);   // white: 255 x 2 x 0x80 / 0x100 clamps; blue 255 x 0x40 x 2 / 0x100
    ExpectPixel(scaled, 200, 389, 0xFFFF80);
    ExpectPixel(scaled, 200, 394, 0x000000, 0);
    ExpectPixel(scaled, 10, 200, 0x408060);   // the clear colour (0x40, 0x80, 0xC0) through the same pass
    RenderRegionManager::Copy_YScale = 1.0f;
    harness.ClearEvents();
    const Picture plain = frame(0x80808080u);
    u32 copies = 0;
    for (const Testing::FrameEvent& e : harness.Events()) copies += e.kind == GxEventKind::CopyTex ? 1 : 0;
    EXPECT_EQ(copies, 0u);
    ExpectPixel(plain, 200, 10, 0xFFFFFF);
    ExpectPixel(plain, 10, 10, 0x4080C0);
}

// The colour and monochrome passes draw the frame back where it was, whatever object matrix the frame's
// last draw left loaded: a white rectangle on rows 100 to 199 stays there when the last primitive of the
// frame is moved 40 units down by its own matrix, under a copy colour of 0x7F (2 x 255 x 127 / 256 = 253)
// and in grey. Without a pass the picture is the same.
TEST_F(ScenePictureGolden, DisplayCopyPassesKeepThePictureInPlace) {
    const s16 content = Material(1, ETM::NOTEXTURE_HANDLE, 0, "content");
    const s16 moved = Material(5, ETM::NOTEXTURE_HANDLE, 0, "moved");
    const auto frame = [&](u32 copyColour, bool monochrome) {
        return Draw([&] {
            const s32 region = FrameHarness::FullScreenRegion();
            RenderRegionManager::SetClearColour(region, 0x00000000u);
            RenderRegionManager::SetCopyRGBA(region, copyColour);
            if (monochrome) RenderRegionManager::RenderRegionList[region].m_dFlags |= 0x80;
            Scene::Add2DPrimitive(content, FrameRect(100, 100, 300, 200, 0xFFFFFFFFu), 0x8030);
            const cMatrix down(cVector(1, 0, 0), cVector(0, 1, 0), cVector(0, 0, 1), cVector(0, 40, 0, 1));
            Scene::PrimitiveParameters last;
            last.matref1 = Scene::Add_Matrix(down);
            last.prim = FrameRect(500, 300, 540, 340, 0x00FF00FFu);
            last.flags = 0x8030;
            Scene::AddPrimitive(moved, last);
        });
    };
    const struct {
        const char* pass;
        u32 copyColour;
        bool monochrome;
        u32 white;
    } cases[] = {{"none", 0x80808080u, false, 0xFFFFFF}, {"colour", 0x7F7F7F7Fu, false, 0xFDFDFD}, {"monochrome", 0x80808080u, true, 0xFFFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pass);
        const Picture picture = frame(c.copyColour, c.monochrome);
        ExpectPixel(picture, 200, 97, 0x000000, 0);
        ExpectPixel(picture, 200, 103, c.white);
        ExpectPixel(picture, 200, 196, c.white);
        ExpectPixel(picture, 200, 202, 0x000000, 0);
        ExpectPixel(picture, 50, 150, 0x000000, 0);
    }
}

// Four flat quarters (away from their edges bilinear filtering leaves them as they are).
u32 Quarters(u32 x, u32 y, const u32 colours[4]) { return colours[(y >= 16 ? 2 : 0) + (x >= 16 ? 1 : 0)]; }

// Each shader type through SetupTevs with its textures (passes 0 to 3), and a material with texturing off,
// one quad each in a grid of 4 x 3 cells over the clear colour. Pinned: type 1 (the modulate stage,
// 2 x texture x vertex colour 0x80 = the texel), type 2 (pass 1 of flat 0x80 scaling pass 0 twice:
// 2 x lerp(0, 128, c + c / 128)) and texturing off (2 x the vertex colour).
TEST_F(ScenePictureGolden, ShaderTypes) {
    static const u32 kPass0[4] = {0xC82828FFu, 0x28C828FFu, 0x2828C8FFu, 0xC8C828FFu};
    const s32 t0 = Testing::RegisterRgbaTexture("pass0", 32, 32, [](u32 x, u32 y) { return Quarters(x, y, kPass0); });
    const s32 t1 = Testing::RegisterRgbaTexture("pass1", 32, 32, [](u32, u32) { return 0x80808080u; });
    const s32 t2 = Testing::RegisterRgbaTexture("pass2", 32, 32, [](u32 x, u32 y) { return ((x / 4 + y / 4) & 1) != 0 ? 0xFFFFFFFFu : 0x2040A0FFu; });
    const s32 t3 = Testing::RegisterRgbaTexture("pass3", 32, 32, [](u32 x, u32) { return (x & 4) != 0 ? 0xE0A020C0u : 0x103050FFu; });
    const u32 types[] = {1, 2, 3, 4, 5, 6, 19, 21, 23, 24, 25};
    std::vector<s16> materials;
    for (const u32 type : types) {
        const std::string name = "type" + std::to_string(type);
        const s16 m = Material(2, t0, 0, name.c_str());
        M::RegisterPassTexture(m, t1, 1);
        M::RegisterPassTexture(m, t2, 2);
        M::RegisterPassTexture(m, t3, 3);
        M::MaterialGetFromId(m)->pixel_shader_handle = static_cast<u16>(type);
        materials.push_back(m);
    }
    const s16 off = Material(2, t0, 0, "off");
    M::MaterialGetFromId(off)->rstate.set_texturing_enabled(0);
    materials.push_back(off);
    const auto cell = [](u32 i, f32& x, f32& y) {
        x = 20.0f + static_cast<f32>(i % 4) * 155.0f;
        y = 20.0f + static_cast<f32>(i / 4) * 140.0f;
    };
    const Picture picture = Draw([&] {
        const s32 region = FrameHarness::FullScreenRegion();
        RenderRegionManager::SetClearColour(region, 0x00404040u);
        for (u32 i = 0; i < materials.size(); ++i) {
            f32 x, y;
            cell(i, x, y);
            const u32 colour = materials[i] == off ? 0x305070FFu : 0x808080FFu;
            Scene::Add2DPrimitive(materials[i], FrameRect(x, y, x + 128, y + 128, colour, 0.0f, 4), 0x8030);
        }
    });
    ExpectShownGolden("scene_shader_types");
    // Cell 0 (type 1): the quarters at their centres (32 pixels into each 64-pixel quarter).
    ExpectPixel(picture, 20 + 32, 20 + 32, 0xC82828);
    ExpectPixel(picture, 20 + 96, 20 + 32, 0x28C828);
    ExpectPixel(picture, 20 + 32, 20 + 96, 0x2828C8);
    ExpectPixel(picture, 20 + 96, 20 + 96, 0xC8C828);
    // Cell 1 (type 2): 200 -> 2 x ((128 x 201 + 128) >> 8) = 202; 40 -> 40.
    ExpectPixel(picture, 175 + 32, 20 + 32, 0xCA2828);
    ExpectPixel(picture, 175 + 96, 20 + 96, 0xCACA28);
    // Cell 11 (texturing off): (0x30, 0x50, 0x70) doubled.
    ExpectPixel(picture, 485 + 64, 300 + 64, 0x60A0E0);
    ExpectPixel(picture, 10, 10, 0x404040);
}

// An OS heap over the start of the MEM1 arena, as the ROM font takes its memory from.
void MakeScenePictureHeap() {
    u8* low = static_cast<u8*>(OSInitAlloc(OSGetMEM1ArenaLo(), OSGetMEM1ArenaHi(), 1));
    OSSetCurrentHeap(OSCreateHeap(low, low + (2u << 20)));
    OSSetMEM1ArenaLo(low + (2u << 20));
}

// "ConsoleFont" text drawn by FONT in a frame; then the ROM-font message painted into the frame buffer the
// television shows: its framed box over rows 240 to 315 (columns 14 to 625) and a line of text in it.
TEST_F(ScenePictureGolden, ConsoleFontAndRomFontText) {
    FONT* font = new (harness.Heap().Alloc(sizeof(FONT), "font", 0, 32, 0)) FONT();
    ASSERT_TRUE(font->Load("ConsoleFont", nullptr, 0, "FEDEBUG", 143, 0));
    s32 left = 0, top = 0, width = 0, height = 0;
    font->gettextrect("Quorvane 0123", &left, &top, &width, &height, -1);
    const Picture text = Draw([&] {
        const s32 region = FrameHarness::FullScreenRegion();
        RenderRegionManager::SetClearColour(region, 0x00402020u);
        font->drawcolouredtext(40, 40, 0x80FFFFFFu, "Quorvane 0123", 2.0f, 2.0f, -1);
    });
    ExpectShownGolden("scene_console_font");
    // Ink inside the measured rectangle (twice its size from (40, 40)), none beside it.
    u32 inside = 0, outside = 0;
    for (u32 y = 30; y < 40 + 2 * static_cast<u32>(height) + 10; ++y) {
        for (u32 x = 30; x < 40 + 2 * static_cast<u32>(width) + 10; ++x) {
            const bool in = x >= 40 && x < 40 + 2 * static_cast<u32>(width) && y >= 40 && y < 40 + 2 * static_cast<u32>(height);
            const bool ink = text.At(x, y) != text.At(5, 5);
            (in ? inside : outside) += ink ? 1 : 0;
        }
    }
    EXPECT_GT(inside, 100u);
    EXPECT_EQ(outside, 0u);
    ExpectPixel(text, 5, 5, 0x202040);

    GCROMFONT::ResetForTests();
    MakeScenePictureHeap();
    GCROMFONT::Store();
    GCROMFONT::Printf(320, 274, "%s", "The disc could not be read.");
    const Picture message = FrameHarness::Shown();
    ExpectShownGolden("scene_rom_font_message");
    ExpectPixel(message, 14, 280, 0xFFFFFF, 0);
    ExpectPixel(message, 625, 280, 0xFFFFFF, 0);
    ExpectPixel(message, 300, 240, 0xFFFFFF, 0);
    ExpectPixel(message, 20, 250, 0x000000, 0);
    ExpectPixel(message, 5, 280, 0x000000, 0);  // the box's band is black beside it
    ExpectPixel(message, 100, 100, 0x000000, 0);  // the message's screen is black round the box
    GCROMFONT::Restore();
    GCROMFONT::ResetForTests();
    font->UnLoad();
    font->~FONT();
}

// DrawRegion puts a known image 1:1 into a region: the 640 x 448 screen region divided by 10 and 14 is a
// 64 x 32 RGBA8 image, drawn at (216, 108) of the region (made current first, as the overlay steps do),
// after the frame's own drawing; colour 0x7F doubled leaves the texels but for odd values. It reads its
// coordinates through texture matrix 7 as the frame's last record left it (the identity of a 2D record).
u8* gRegionImage = nullptr;
s32 gImageRegion = -1;

TEST_F(ScenePictureGolden, DrawRegionOfAKnownImage) {
    std::vector<u8> rows;
    for (u32 y = 0; y < 32; ++y) {
        for (u32 x = 0; x < 64; ++x) {
            const u32 c = x < 32 ? 0xE03010FFu : (y < 16 ? 0x10E030FFu : 0x3010E0FFu);
            rows.insert(rows.end(), {static_cast<u8>(c), static_cast<u8>(c >> 24), static_cast<u8>(c >> 16), static_cast<u8>(c >> 8)});
        }
    }
    const std::vector<u8> tiled = Testing::TileRows(32, 64, 32, rows);
    gRegionImage = static_cast<u8*>(harness.Heap().Alloc(static_cast<u32>(tiled.size()), "image", 0, 32, 0));
    std::memcpy(gRegionImage, tiled.data(), tiled.size());
    // As the overlay steps draw it: in the region's scissor and viewport.
    Scene::msPreDrawDoneCallback = [] {
        Scene::SetRegion(&RenderRegionManager::RenderRegionList[gImageRegion]);
        Scene::DrawRegion(&RenderRegionManager::RenderRegionList[gImageRegion], gRegionImage, 10, 14, 216, 108);
    };
    const Picture picture = Draw([&] {
        const s32 screen = FrameHarness::FullScreenRegion();
        RenderRegionManager::SetClearColour(screen, 0x00202020u);
        gImageRegion = screen;
        Scene::Add2DPrimitive(Material(1, ETM::NOTEXTURE_HANDLE, 0, "mark"), FrameRect(10, 10, 30, 30, 0x404040FFu), 0x8030);
    });
    Scene::msPreDrawDoneCallback = nullptr;
    ExpectShownGolden("scene_draw_region");
    ExpectPixel(picture, 216, 110, 0xE03010);
    ExpectPixel(picture, 247, 138, 0xE03010);
    ExpectPixel(picture, 260, 110, 0x10E030);
    ExpectPixel(picture, 279, 138, 0x3010E0);
    ExpectPixel(picture, 215, 120, 0x202020);
    ExpectPixel(picture, 280, 120, 0x202020);
    ExpectPixel(picture, 230, 142, 0x202020);
}

}  // namespace
