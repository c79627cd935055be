// Pictures of the post-processing draws on the simulated GPU, compared with goldens: a texture tint over
// the right half of a fixture scene, and the lens grid zooming into a scene whose left quarter is red.
// Pixels that the rules fix are pinned besides.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "BrisaFX.h"
#include "BrisaPlugins.h"
#include "BrisaPostProMaterialsSC.h"
#include "BrisaPostProRenderSC.h"
#include "BrisaRecords.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "ParticleSystem.h"
#include "ScreenPass.h"
#include "particle_scene.h"
#include "testing/frame_pictures.h"
#include "testing/golden.h"

namespace {

cBrisaPostProPlugin* Plugin(const char* name) {
    for (u32 i = 0; cBrisaPostProPlugin* p = BrisaPostProPluginByIndex(i); ++i) {
        if (std::strcmp(p->GetpName(), name) == 0) {
            return p;
        }
    }
    return nullptr;
}

// The television picture passes through the frame buffer's YUV 4:2:2 form: channels within 4.
::testing::AssertionResult PostproNear(u32 actual, u32 expected) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (a - e > 4 || e - a > 4) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%06X is not near 0x%06X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

class PostProGolden : public ParticleTest::Fixture {
protected:
    PostProGolden() : ParticleTest::Fixture(true) {}
    void SetUp() override {
        ParticleTest::Fixture::SetUp();
        BrisaPostProMaterialsSC::ResetForTests();
        gBrisaState = cBrisaState{};
        scene = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, LayerManager::GROUP_DEFAULT_WORLD, 0, 0, 1,
                                                 LayerManager::LT_OPAQUE, nullptr);
        Morwel::RFW::SetScreenPassState(scene, BLENDMODE_COPYRGB, 0, false);
    }
    void TearDown() override {
        LayerManager::UnRegister_Material(scene);
        BrisaPostProMaterialsSC::ResetForTests();
        gBrisaState = cBrisaState{};
        ParticleTest::Fixture::TearDown();
    }
    // The scene (red up to `split`, blue after it; untextured colours are doubled, 0x80 is full), then the
    // plugin's draw over it, shown.
    Testing::Picture Draw(float split, const char* plugin, void* behaviour, cBrisaPostProDescriptor* descriptor) {
        EXPECT_TRUE(harness.Frame(
            [&] {
                BeginView();
                RenderRegionManager::SetActiveRenderRegion(region);
                Scene::Add2DPrimitive(scene, Testing::FrameRect(0.0f, 0.0f, split, 448.0f, 0x800000FFu), 0x8030);
                Scene::Add2DPrimitive(scene, Testing::FrameRect(split, 0.0f, 640.0f, 448.0f, 0x000080FFu), 0x8030);
                BrisaPostProRenderSC::Hooks().Render(Plugin(plugin), static_cast<cBrisaPostProBehaviour*>(behaviour), descriptor,
                                                     nullptr, 0.0f);
            },
            true));
        return Testing::FrameHarness::Shown();
    }

    s16 scene = 0;
};

TEST_F(PostProGolden, TextureTintOverTheRightHalf) {
    // Green columns then white ones.
    Testing::RegisterRgbaTexture("tint_columns", 8, 8, [](u32 x, u32) { return x < 4 ? 0x00FF00FFu : 0xFFFFFFFFu; });
    cBrisaPostProDescriptor descriptor{};
    descriptor.mpTextureName = "tint_columns";
    descriptor.mRenderGroup = 143;
    cBrisaPostProBehaviourTextureTint tint{};
    tint.mRGBA = cColour8(0x80808080u);
    tint.mBlendMode = 0;  // copy
    BrisaPostProRenderSC::Hooks().RenderInit(Plugin("TEXTURETINT"), reinterpret_cast<cBrisaPostProBehaviour*>(&tint), &descriptor);
    ASSERT_NE(tint.mpRenderMaterial, nullptr);
    // The live instance's default tint, 0xFFFFFFFF: colour 0x7F of 0x80 a channel.
    cBrisaEffectDefinition definition{};
    cBrisaBindings bindings{};
    bindings.mPostProTint = cColour8(0xFFFFFFFFu);
    definition.mpBindings = &bindings;
    descriptor.mpDef = &definition;
    gBrisaState.mPostProLeftPos = 0.5f;
    const Testing::Picture picture = Draw(320.0f, "TEXTURETINT", &tint, &descriptor);
    Testing::ExpectGolden("postpro_texture_tint", picture.width, picture.height, picture.Rgba());
    // Left of the rectangle the scene; inside it the texture stretched over 320 pixels, its green half
    // over the first 160.
    EXPECT_TRUE(PostproNear(picture.At(100, 200), 0xFF0000u));
    EXPECT_TRUE(PostproNear(picture.At(300, 200), 0xFF0000u));
    EXPECT_TRUE(PostproNear(picture.At(340, 200), 0x00FD00u));
    EXPECT_TRUE(PostproNear(picture.At(420, 40), 0x00FD00u));
    EXPECT_TRUE(PostproNear(picture.At(500, 200), 0xFDFDFDu));
    EXPECT_TRUE(PostproNear(picture.At(630, 440), 0xFDFDFDu));
    BrisaPostProRenderSC::Hooks().RenderDeInit(Plugin("TEXTURETINT"), reinterpret_cast<cBrisaPostProBehaviour*>(&tint), &descriptor);
}

TEST_F(PostProGolden, LensZoomsTheScreenCopy) {
    cBrisaPostProBehaviourLens lens{};
    lens.mStepsX = lens.mStepsY = 16;
    lens.mZoom = 0.5f;
    BrisaPostProRenderSC::Hooks().RenderInit(Plugin("LENS"), reinterpret_cast<cBrisaPostProBehaviour*>(&lens), nullptr);
    ASSERT_NE(lens.mpRenderMaterials, nullptr);
    // Zoom 0.5 without stretch: grid corner a reads u = a / 16 + (a / 8 - 1) 0.5 = a / 8 - 0.5, held to 0 to
    // 1; so x = 40 a reads u = (x - 160) / 320 between 160 and 480, all red before, all blue after. The
    // red quarter (u below 0.25) reaches x = 240 on screen.
    const Testing::Picture picture = Draw(160.0f, "LENS", &lens, nullptr);
    Testing::ExpectGolden("postpro_lens_zoom", picture.width, picture.height, picture.Rgba());
    EXPECT_TRUE(PostproNear(picture.At(100, 224), 0xFF0000u));
    EXPECT_TRUE(PostproNear(picture.At(200, 224), 0xFF0000u)) << "blue before the lens";
    EXPECT_TRUE(PostproNear(picture.At(226, 30), 0xFF0000u));
    EXPECT_TRUE(PostproNear(picture.At(256, 224), 0x0000FFu));
    EXPECT_TRUE(PostproNear(picture.At(600, 400), 0x0000FFu));
    BrisaPostProRenderSC::Hooks().RenderDeInit(Plugin("LENS"), reinterpret_cast<cBrisaPostProBehaviour*>(&lens), nullptr);
}

}  // namespace
