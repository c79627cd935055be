// Whole frames recorded through the scene and drawn by the GPU's pixel device: the picture the television
// shows, compared with a golden and pinned at a few pixels worked out by hand. The display copy goes
// through the video format (two pixels share their colour difference), so pinned colours allow a few
// steps per channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "Maths/cMatrix.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "platform/gx.h"
#include "testing/frame_harness.h"
#include "testing/frame_pictures.h"
#include "testing/golden.h"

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

}  // namespace
