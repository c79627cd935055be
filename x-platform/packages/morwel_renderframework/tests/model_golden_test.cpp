// Fixture models drawn by the GPU's pixel device through the draw variants: a plain model, a lit one, a
// fading copy, a flat-coloured one and an instanced one (three placed copies of one quad), side by side.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "BrisaSmallAlloc.h"
#include "Gropers/Gropers.h"
#include "Gropers/cGroperModule.h"
#include "LayerManager.h"
#include "Models/FileGeom.h"
#include "Models/cModelRender.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/SceneLights.h"
#include "NGC/Texture.h"
#include "cCamera.h"
#include "picture_engines.h"
#include "testing/frame_pictures.h"
#include "testing/golden.h"
#include "testing/model_file_writer.h"

namespace {

class ModelPictureGolden : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PictureTest::StartEngines(harness));
        ASSERT_TRUE(BrisaSmallAlloc::Init(&harness.Heap(), 0x10000, 0x1000));
        cModelRender::ResetForTests();
        cModelRender::AppInit(&harness.Heap());
        Testing::RegisterRgbaTexture("golden_white", 8, 8, [](u32, u32) { return 0xFFFFFFFFu; });
    }
    void TearDown() override {
        for (auto& model : models) {
            model->Clean();
        }
        models.clear();
        cModelRender::AppDeInit();
        BrisaSmallAlloc::DeInit();
        PictureTest::StopEngines();
    }

    cModelRender& Prepared(const Testing::ModelFileDesc& desc) {
        const std::vector<u8> bytes = Testing::ModelFileWriter::Build(desc);
        void* block = harness.Heap().Alloc(static_cast<u32>(bytes.size()), "model", 0, 32, 0);
        std::memcpy(block, bytes.data(), bytes.size());
        EXPECT_TRUE(cFileGeomRelocator::Singleton.DoRelocate(block, static_cast<s32>(bytes.size()), 0, false));
        models.push_back(std::make_unique<cModelRender>());
        cModelRender& model = *models.back();
        model.Init("golden", "WORLD", 0, cModelRender::eTYPE_NORMAL, false, false);
        model.BuildModel(block, static_cast<u32>(bytes.size()), nullptr);
        while (!model.ContinuePrepare()) {
        }
        while (!cModelRender::IsPrepareComplete()) {
            cModelRender::Update();
        }
        return model;
    }
    static Testing::ModelFileDesc Quad(u32 rgba, bool normals = false) {
        Testing::ModelFileDesc desc = Testing::OneQuadModel("golden_white", rgba);
        desc.groups[0].lods[0].prims[0].block = Testing::ModelQuadBlock(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f, rgba, normals);
        desc.materials[0].blendMode = 2;  // source alpha, so that a fade shows
        desc.materials[0].textures[0].flags = 0x0020;  // no depth write: the copies do not hide each other
        return desc;
    }
    // A matrix placing the unit quad (-1 to 1) as a square of `half` pixels around (x, y) of the screen.
    static cMatrix Place(float x, float y, float half) {
        cMatrix m;
        m.BuildScale(half);
        m.SetTrans(cVector(x, y, 0.0f));
        return m;
    }

    Testing::Picture Draw(const std::function<void()>& draws) {
        EXPECT_TRUE(harness.Frame(
            [&] {
                const s32 region = Testing::FrameHarness::FullScreenRegion();
                LayerManager::UpdateLayerMapping();
                RenderRegionManager::SetClearColour(region, 0x00202830u);
                const RenderRegion& r = RenderRegionManager::RenderRegionList[region];
                RenderRegionManager::SetOrthographicProjection(region, 1.0f, 1.0f, -1.0f, r.VirtualWidth / 2.0f,
                                                               r.VirtualHeight / 2.0f, 0.0f);
                // Culling by screen position: the screen maps to -1 .. 1.
                const cMatrix cull(cVector(2.0f / r.VirtualWidth, 0, 0, 0), cVector(0, 2.0f / r.VirtualHeight, 0, 0),
                                   cVector(0, 0, 1, 0), cVector(-1, -1, 0, 1));
                RenderRegionManager::SetCulling_Params(region, cull, cull, cull, nullptr);
                draws();
            },
            true));
        return Testing::FrameHarness::Shown();
    }

    Testing::FrameHarness harness{PictureTest::Pixels()};
    std::vector<std::unique_ptr<cModelRender>> models;
};

TEST_F(ModelPictureGolden, PlainLitFadedFlatAndInstancedModels) {
    cModelRender& plain = Prepared(Quad(0xE04020FFu));
    cModelRender& lit = Prepared(Quad(0xFFFFFFFFu, true));
    cModelRender& faded = Prepared(Quad(0x20C040FFu));
    cModelRender& flat = Prepared(Quad(0xFFFFFFFFu));
    Testing::ModelFileDesc crowdDesc = Quad(0x3060E0FFu);
    Testing::ModelLodDesc& level = crowdDesc.groups[0].lods[0];
    level.prims.clear();
    Testing::ModelInstancedPrimDesc ip;
    for (int i = 0; i < 3; ++i) {
        Testing::ModelInstanceDesc inst;
        inst.placement[12] = static_cast<float>(3 * i - 3);
        inst.placement[13] = static_cast<float>(i % 2 == 0 ? -1 : 1);
        inst.bounds = {inst.placement[12] - 1.0f, inst.placement[13] - 1.0f, -1.0f, inst.placement[12] + 1.0f,
                       inst.placement[13] + 1.0f, 1.0f};
        level.instances.push_back(inst);
        ip.blocks.push_back(Testing::ModelQuadBlock(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f, 0x3060E0FFu));
    }
    level.instPrims = {ip};
    crowdDesc.bounds = {-5, -3, -1, 5, 3, 1};
    crowdDesc.groups[0].bounds = crowdDesc.bounds;
    cModelRender& crowd = Prepared(crowdDesc);

    cCamera camera;
    camera.mPos = cVector(0, 0, -10);
    cSceneLights lights;
    lights.m_AmbientColour = cVector(0.2f, 0.2f, 0.2f, 1.0f);
    lights.m_NumDirectionalLights = 1;
    lights.m_DirectionalLight[0].direction = cVector(0.0f, 0.0f, -1.0f, 0.0f);
    lights.m_DirectionalLight[0].diffuse_colour = cVector(0.6f, 0.5f, 0.2f, 1.0f);
    const Testing::Picture picture = Draw([&] {
        const cMatrix a = Place(96, 120, 48);
        EXPECT_TRUE(plain.Render(a, a, camera, nullptr, nullptr, 0x10 | 0x20));
        const cMatrix b = Place(256, 120, 48);
        EXPECT_TRUE(lit.RenderLit(b, b, camera, lights, 0x10 | 0x20));
        const cMatrix c = Place(416, 120, 48);
        EXPECT_TRUE(faded.RenderFade(c, c, camera, nullptr, 0x40808080u, 0x10 | 0x20));
        const cMatrix d = Place(560, 120, 48);
        EXPECT_TRUE(flat.RenderFlat(d, d, camera, 0x8000C0FFu, 0x10 | 0x20));
        const cMatrix e = Place(320, 330, 32);
        EXPECT_TRUE(crowd.Render(e, e, camera, nullptr, nullptr, 0x10 | 0x20));
    });
    Testing::ExpectGolden("model_variants", picture.width, picture.height, picture.Rgba());
    // The plain model shows its vertex colour; the background stays where nothing was drawn.
    EXPECT_NEAR(static_cast<int>(picture.At(96, 120) >> 16), 0xE0, 16);
    EXPECT_EQ(picture.At(20, 440), picture.At(620, 20));
}

}  // namespace
