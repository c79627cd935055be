// Pictures of the shadow module's shadows on the simulated GPU, compared with goldens: quad shadows (a
// soft blob and a square image) on a grey floor. A few pixels of each are pinned by the rules besides.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "ScreenPass.h"
#include "ShadowRender.h"
#include "cRenderFrameWork.h"
#include "platform/gx_device.h"
#include "platform/vi.h"
#include "testing/frame_harness.h"
#include "testing/frame_pictures.h"
#include "testing/golden.h"

namespace {

cMatrix Identity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}

struct ShadowDeviceOn {
    ShadowDeviceOn() { Platform::GxDeviceEnable(true); }
    ~ShadowDeviceOn() { Platform::GxDeviceEnable(false); }
};

class ShadowGolden : public ::testing::Test {
protected:
    void SetUp() override {
        Scene::s_AntiAlias = ANTIALIAS_NONE;
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        ASSERT_EQ(EngineTextureManager::Init(&harness.Heap(), &harness.Heap()), 1);
        EngineMaterialManager::Init(&harness.Heap());
        LayerManager::Init();
        // The quad shadows' images: a disc whose alpha falls from 255 at the centre to 0 at radius 16, and
        // a square of alpha 255 with a clear border of 2 texels. Colour white: the shadow's colour rules.
        blob = Testing::RegisterRgbaTexture("shadow_blob", 32, 32, [](u32 x, u32 y) {
            const float dx = static_cast<float>(x) + 0.5f - 16.0f, dy = static_cast<float>(y) + 0.5f - 16.0f;
            const float d = std::sqrt(dx * dx + dy * dy) / 16.0f;
            return 0xFFFFFF00u | static_cast<u32>(d >= 1.0f ? 0.0f : 255.0f * (1.0f - d));
        });
        square = Testing::RegisterRgbaTexture("shadow_square", 32, 32, [](u32 x, u32 y) {
            return (x >= 2 && x < 30 && y >= 2 && y < 30) ? 0xFFFFFFFFu : 0xFFFFFF00u;
        });
        shadows.PreInit(nullptr);
        shadows.Init();
        ASSERT_GE(shadows.blob_shadow_image, 0);
        ASSERT_GE(shadows.square_shadow_image, 0);
        floor = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, LayerManager::GROUP_DEFAULT_WORLD, 0, 0, 1,
                                                 LayerManager::LT_OPAQUE, nullptr);
        Morwel::RFW::SetScreenPassState(floor, BLENDMODE_COPYRGB, 0, false);
    }
    void TearDown() override {
        shadows.active = false;
        EngineTextureManager::UnRegister_Texture(blob);
        EngineTextureManager::UnRegister_Texture(square);
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
        Scene::s_AntiAlias = ANTIALIAS_MSAA_4X;
    }
    // One frame over a grey floor (0x40 doubled: 128) on the full-screen region, whose projection is its
    // 2D one; the view's matrix puts world x and z on the screen, 40 pixels a unit, (0, 0, 0) at the centre.
    std::vector<u8> Picture(const std::function<void(sRenderView&)>& draw, u32& width, u32& height) {
        EXPECT_TRUE(harness.Frame(
            [&] {
                const s32 region = Testing::FrameHarness::FullScreenRegion();
                RenderRegionManager::ProjectionMatrix[region] = RenderRegionManager::Screen2DMatrix[region];
                RenderRegionManager::ProjectionMatrixType[region] = ORTHOGRAPHIC;
                LayerManager::UpdateLayerMapping();
                ShadowRender::BeginFrame();
                RenderRegionManager::SetActiveRenderRegion(region);
                Scene::Add2DPrimitive(floor, Testing::FrameRect(0.0f, 0.0f, 640.0f, 448.0f, 0x404040FFu), 0x8030);
                sRenderView view;
                view.mViewType = RENDERVIEW_FULL;
                view.mRegionHandle = region;
                view.mRenderMat = cMatrix(cVector(40, 0, 0, 0), cVector(0, 0, 0, 0), cVector(0, 40, 0, 0), cVector(320, 224, 0, 1));
                view.mRenderMatRef = Scene::Add_Matrix(view.mRenderMat);
                draw(view);
            },
            true));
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

    ShadowDeviceOn device;
    Testing::FrameHarness harness;
    ShadowRender& shadows = ShadowRender::mSingleton;
    s32 blob = 0;
    s32 square = 0;
    s16 floor = -1;
};

// A blob and a square quad shadow, each under a box 4 units wide (160 pixels) standing upright, laid on
// the floor in the shadow colour with the image's alpha: the blob in opaque black (alpha 0x80, doubled),
// the square in black of alpha 0x40 (128 of 255). Over the floor's 128: the blob's centre nearly black,
// half way out (alpha 127) 64; the square (28 of its 32 texels, 140 pixels) 128 x (1 - 128 / 255) = 64.
TEST_F(ShadowGolden, QuadShadows) {
    u32 width = 0, height = 0;
    const std::vector<u8> picture = Picture(
        [&](sRenderView& view) {
            cMatrix left = Identity();
            left.SetTrans(cVector(-3, 0, 0, 1));
            shadows.RenderQShadow(view, left, cVector(4, 1, 4), shadows.blob_shadow_image, 0x80000000u);
            cMatrix right = Identity();
            right.SetTrans(cVector(3, 0, 0, 1));
            shadows.RenderQShadow(view, right, cVector(4, 1, 4), shadows.square_shadow_image, 0x40000000u);
        },
        width, height);
    ASSERT_EQ(width, 640u);
    EXPECT_LE(At(picture, width, 200, 224)[0], 8) << "the blob's centre";
    for (const auto& [x, y] : {std::pair<u32, u32>{240, 224}, {160, 224}, {200, 184}}) {
        EXPECT_NEAR(At(picture, width, x, y)[0], 64, 3) << "half way out of the blob: " << x << ", " << y;
    }
    EXPECT_EQ(At(picture, width, 280, 224)[0], 128) << "beyond the blob";
    for (const auto& [x, y] : {std::pair<u32, u32>{440, 224}, {375, 160}, {505, 290}}) {
        EXPECT_NEAR(At(picture, width, x, y)[0], 64, 3) << "inside the square: " << x << ", " << y;
    }
    EXPECT_EQ(At(picture, width, 364, 224)[0], 128) << "the square image's clear border";
    EXPECT_EQ(At(picture, width, 20, 20)[0], 128);
    Testing::ExpectGolden("shadow_quads", width, height, picture);
}

}  // namespace
