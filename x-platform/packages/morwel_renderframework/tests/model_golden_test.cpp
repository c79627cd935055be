// Fixture models drawn by the GPU's pixel device through the draw variants: a plain model, a lit one, a
// fading copy, a flat-coloured one and an instanced one (three placed copies of one quad), side by side;
// models in a fog map at three depths, each overdrawn by its fog pass; and a skinned bar posed by a
// palette built from a skeleton.
// The models' texture is white, so the texture stage doubles a vertex colour (full at 0x80) exactly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <memory>
#include <vector>

#include "BrisaSmallAlloc.h"
#include "Gropers/Gropers.h"
#include "Gropers/cGroperModule.h"
#include "LayerManager.h"
#include "Models/FileGeom.h"
#include "Models/cModelRender.h"
#include "Models/cModelSkinManager.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/SceneLights.h"
#include "NGC/Texture.h"
#include "Wii/Culling.h"
#include "cCamera.h"
#include "picture_engines.h"
#include "testing/frame_pictures.h"
#include "testing/golden.h"
#include "cFogMapRender.h"
#include "cRenderFrameWork.h"
#include "platform/gx_device.h"
#include "platform/gx_efb.h"
#include "testing/model_file_writer.h"

namespace {

class ModelPictureGolden : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PictureTest::StartEngines(harness));
        ASSERT_TRUE(BrisaSmallAlloc::Init(&harness.Heap(), 0x10000, 0x1000));
        cModelRender::ResetForTests();
        cModelRender::AppInit(&harness.Heap());
        // Models look their textures up in their loading context: the entry is made there first.
        EngineTextureManager::Register_Texture("golden_white", TEXFLAG_CONTEXT | TEXFLAG_ENTRY_ONLY);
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

    cModelRender& Prepared(const Testing::ModelFileDesc& desc, cModelRender::eTYPE type = cModelRender::eTYPE_NORMAL) {
        const std::vector<u8> bytes = Testing::ModelFileWriter::Build(desc);
        void* block = harness.Heap().Alloc(static_cast<u32>(bytes.size()), "model", 0, 32, 0);
        std::memcpy(block, bytes.data(), bytes.size());
        EXPECT_TRUE(cFileGeomRelocator::Singleton.DoRelocate(block, static_cast<s32>(bytes.size()), 0, false));
        models.push_back(std::make_unique<cModelRender>());
        cModelRender& model = *models.back();
        model.Init("golden", type == cModelRender::eTYPE_FADE ? LayerManager::GROUP_DEFAULT_FADE : "WORLD", 0, type, false, false);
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

    // A bar of three quads (squares of 2 `half` around their origin) skinned to the bones "root" and
    // "tip": the root's quad, the tip's, and a joint blending both halves of the way.
    static Testing::ModelFileDesc Bar(bool normals, float half = 1.0f) {
        Testing::ModelFileDesc desc = Quad(0xC04020FFu, normals);
        desc.groups[0].lods[0].prims[0].block = Testing::ModelQuadBlock(-half, -half, half, half, 0.0f, 0xC04020FFu, normals);
        desc.type = 4;
        desc.groups[0].lods[0].prims[0].boneRef = {1, 0};
        Testing::ModelPrimDesc tip = desc.groups[0].lods[0].prims[0];
        tip.block = Testing::ModelQuadBlock(-half, -half, half, half, 0.0f, 0x2040C0FFu, normals);
        tip.boneRef = {1, 1};
        Testing::ModelPrimDesc joint = desc.groups[0].lods[0].prims[0];
        joint.block = Testing::ModelQuadBlock(-half, -half, half, half, 0.0f, 0x20C040FFu, normals);
        joint.boneRef = {1, 2};
        desc.groups[0].lods[0].prims.push_back(tip);
        desc.groups[0].lods[0].prims.push_back(joint);
        Testing::ModelBoneMapDesc map;
        map.names = {"root", "tip"};
        map.multiIndex = {{0, 1, 0, 0}};
        map.multiWeight = {{0.5f, 0.5f, 0.0f, 0.0f}};
        map.palette = {0, 1, 2};
        map.paletteSizes = {3, 3, 3, 3};
        desc.boneMap = map;
        desc.bounds = {-400, -400, -1, 400, 400, 1};
        desc.groups[0].bounds = desc.bounds;
        return desc;
    }
    // The bar's pose around (320, y): the root 120 pixels left, the tip turned a quarter turn 120 right,
    // both bones scaled by `scale`.
    static cSkinBones BarPose(float y, float scale) {
        cSkinBones pose{};
        pose.mCount = 2;
        pose.mBones[0] = Place(320 - 120, y, scale);
        pose.mBones[1] = Place(320 + 120, y, scale);
        cMatrix quarter;
        quarter.BuildRotateZ(1.5707964f);
        pose.mBones[1] = quarter * pose.mBones[1];
        return pose;
    }
    static cMatrix* BarPalette(const cModelRender& model, const cSkinBones& pose) {
        auto skin = std::make_unique<cModelSkin>();
        skin->mIdxRemap[0] = 0;
        skin->mIdxRemap[1] = 1;
        cMatrix one;
        one.BuildIdentity();
        Scene::BonePalettes palettes;
        skin->BuildBoneMatrices(&pose, model.Group()->pBoneMap.Get(), one, 0, &palettes, one, one);
        return palettes.mBonePaletteRef;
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

    static bool Near(u32 a, u32 b, int tolerance) {
        for (u32 shift : {16u, 8u, 0u}) {
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
        }
        return true;
    }
    // 0xRRGGBB of a pixel of the frame buffer as the frame left it.
    static u32 Efb(s32 x, s32 y) { return Platform::GxDeviceEfb().ReadColour(x, y) >> 8; }

    Testing::FrameHarness harness{PictureTest::Pixels()};
    std::vector<std::unique_ptr<cModelRender>> models;
};

TEST_F(ModelPictureGolden, PlainLitFadedFlatAndInstancedModels) {
    cModelRender& plain = Prepared(Quad(0x702010FFu));
    cModelRender& lit = Prepared(Quad(0xFFFFFFFFu, true));
    cModelRender& faded = Prepared(Quad(0x106020FFu));
    cModelRender& flat = Prepared(Quad(0xFFFFFFFFu));
    Testing::ModelFileDesc crowdDesc = Quad(0x183070FFu);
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
        ip.blocks.push_back(Testing::ModelQuadBlock(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f, 0x183070FFu));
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
        // Fade colour: grey 0x80 (full), alpha 0x40 (half of full).
        EXPECT_TRUE(faded.RenderFade(c, c, camera, nullptr, 0x40808080u, 0x10 | 0x20));
        const cMatrix d = Place(560, 120, 48);
        // Flat colour 0xAABBGGRR: red 0x80, green 0x60, blue 0.
        EXPECT_TRUE(flat.RenderFlat(d, d, camera, 0x80006080u, 0x10 | 0x20));
        const cMatrix e = Place(320, 330, 32);
        EXPECT_TRUE(crowd.Render(e, e, camera, nullptr, nullptr, 0x10 | 0x20));
    });
    Testing::ExpectGolden("model_variants", picture.width, picture.height, picture.Rgba());
    // Clear colour 0x00BBGGRR.
    const u32 background = 0x302820u;
    EXPECT_EQ(Efb(20, 440), background);
    // Vertex colours doubled by the white texture.
    EXPECT_EQ(Efb(96, 120), 0xE04020u);
    EXPECT_EQ(Efb(320, 330), 0x3060E0u);
    EXPECT_EQ(Efb(560, 120), 0xFFC000u);
    // The fade: the colour channel lit by ambient (2 x 0x80, 2 x 0x40) gives the model's own colour
    // 0x20C040 at alpha 0x80, blended over the background: (c x 128 + b x 127) / 255, rounded.
    const auto over = [](u32 c, u32 b, u32 a) {
        u32 out = 0;
        for (u32 shift : {16u, 8u, 0u}) {
            const u32 x = (c >> shift) & 0xFF, y = (b >> shift) & 0xFF;
            out |= ((x * a + y * (255 - a) + 127) / 255) << shift;
        }
        return out;
    };
    EXPECT_EQ(over(0x20C040u, background, 128), 0x287430u);  // worked by hand
    EXPECT_EQ(Efb(416, 120), 0x287430u);
    EXPECT_EQ(Efb(416 - 47, 120 + 47), 0x287430u) << "the whole square, once";
    // What the television shows keeps the half-way colour within its YUV rounding.
    EXPECT_NEAR(static_cast<int>((picture.At(416, 120) >> 8) & 0xFF), 0x74, 3);
    EXPECT_EQ(picture.At(20, 440), picture.At(620, 20));
}

// A fog map around the camera, depth 2 to 18 mapped onto u of a fog texture 16 texels wide whose alpha
// climbs by 16 a texel (texel i: 16 i + 8); three grey models at depths 5.5, 9.5 and 13.5 sample the centres
// of texels 3, 7 and 11. Each is overdrawn by the fog pass in the fog colour, blended by that alpha.
TEST_F(ModelPictureGolden, FoggedModelsAtThreeDepths) {
    Testing::RegisterRgbaTexture("golden_fog", 16, 4, [](u32 x, u32) { return 0xFFFFFF00u | (16 * x + 8); });
    cFogMapRender& fog = cFogMapRender::mSingleton;
    ASSERT_EQ(fog.PreInit(&harness.Heap()), MODULE_DONE);
    ASSERT_EQ(fog.Init(), MODULE_DONE);
    FogMapInstance* map = fog.CreateFogMap();
    ASSERT_NE(map, nullptr);
    cFogMapRender::SetPosition(map, cVector(0, 0, -10));
    cFogMapRender::SetRadius(map, 100.0f);
    cFogMapRender::SetFalloffStart(map, 0.5f);
    cFogMapRender::SetTextureName(map, "golden_fog", 0);
    // Packed 0xAABBGGRR: red 127, green 63, blue 31, alpha 128.
    cFogMapRender::SetColour(map, cVector(1.0f, 0.5f, 0.25f, 2.0f));
    cFogMapRender::SetProjectionType(map, cFogMapRender::FOGMAP_PROJ_CAMERA_Z);
    cFogMapRender::SetNear(map, 2.0f);
    cFogMapRender::SetFar(map, 18.0f);

    Testing::ModelFileDesc desc = Quad(0x404040FFu);
    desc.materials[0].blendMode = 1;  // opaque
    desc.groups[0].lods[0].prims[0].engineFlags = 0x2000;  // takes fog
    cModelRender& model = Prepared(desc);
    Testing::ModelFileDesc unfoggedDesc = Quad(0x404040FFu);
    unfoggedDesc.materials[0].blendMode = 1;
    cModelRender& unfogged = Prepared(unfoggedDesc);

    sRenderView view;
    view.mViewType = RENDERVIEW_FULL;
    view.mCam.mPos = cVector(0, 0, -10, 1);
    const float depths[3] = {5.5f, 9.5f, 13.5f};
    const s32 xs[3] = {120, 320, 520};
    const Testing::Picture picture = Draw([&] {
        ASSERT_EQ(fog.Render(view, cTime(0)), MODULE_DONE);
        ASSERT_TRUE(fog.mFogActive);
        for (u32 i = 0; i < 3; ++i) {
            // Drawn on the screen by R; placed in the world (for the fog) by W.
            const cMatrix r = Place(static_cast<float>(xs[i]), 140, 64);
            cMatrix w = r;
            w.SetTrans(cVector(0.0f, 0.0f, depths[i]));
            Fogmap fogged{};
            ASSERT_TRUE(fog.InFog(view.mCam, w, cBound(cVector(-1, -1, -1), cVector(1, 1, 1)), nullptr, fogged, true));
            EXPECT_TRUE(model.Render(r, w, view.mCam, nullptr, &fogged, 0x10 | 0x20));
        }
        // A model without the fog flag in the same fog stays as it is.
        const cMatrix r = Place(320, 340, 48);
        cMatrix w = r;
        w.SetTrans(cVector(0.0f, 0.0f, 13.5f));
        Fogmap fogged{};
        ASSERT_TRUE(fog.InFog(view.mCam, w, cBound(cVector(-1, -1, -1), cVector(1, 1, 1)), nullptr, fogged, true));
        EXPECT_TRUE(unfogged.Render(r, w, view.mCam, nullptr, &fogged, 0x10 | 0x20));
    });
    fog.DestroyFogMap(map);
    Testing::ExpectGolden("model_fog", picture.width, picture.height, picture.Rgba());

    // u = (z - near) / (far - near) = (z - 2) / 16, the centre of texel 3, 7, 11: alpha 56, 120, 184. The fog
    // pass's colour is the packed colour doubled by the white texture (254, 126, 62); its alpha is the
    // texel's (times 2 x 128, at most 255). The model below is grey 0x80.
    const u32 fogColour = 0xFE7E3Eu;
    const u32 grey = 0x808080u;
    EXPECT_EQ(Efb(320, 340), grey);
    const u32 expected[3] = {0x9C8072u, 0xBB7F61u, 0xDB7F50u};  // (f a + g (255 - a)) / 255, rounded
    const u32 alphas[3] = {56, 120, 184};
    for (u32 i = 0; i < 3; ++i) {
        u32 mixed = 0;
        for (u32 shift : {16u, 8u, 0u}) {
            const u32 f = (fogColour >> shift) & 0xFF, g = (grey >> shift) & 0xFF;
            mixed |= ((f * alphas[i] + g * (255 - alphas[i]) + 127) / 255) << shift;
        }
        EXPECT_EQ(mixed, expected[i]) << i;
        // The texture coordinate comes through the vertex maths and the sampler: one step either way.
        for (const auto& [x, y] : {std::pair{xs[i], 140}, std::pair{xs[i] - 60, 200}}) {
            EXPECT_TRUE(Near(Efb(x, y), expected[i], 1)) << std::hex << Efb(x, y) << " at depth " << depths[i];
        }
    }
}

// A bar of three quads skinned to two bones: the root's quad, the tip's, and a joint blending both halves
// of the way. The skeleton places the root 120 pixels left of the centre and turns the tip a quarter turn,
// 120 pixels right; the palette built from it for a view of the screen puts each quad where its entry
// says: the joint's halfway between, its matrix the mean of the two (a square shrunk by cos 45 degrees,
// turned an eighth).
TEST_F(ModelPictureGolden, ASkinPosedByItsPalette) {
    cModelRender& model = Prepared(Bar(false));
    const cSkinBones pose = BarPose(240, 40);
    cMatrix one;
    one.BuildIdentity();
    const cBound clip(cVector(0, 0, -1), cVector(640, 480, 1));
    const Testing::Picture picture = Draw([&] {
        cMatrix* palette = BarPalette(model, pose);
        ASSERT_NE(palette, nullptr);
        Object_CalcVisibility_SetMat(one);
        EXPECT_TRUE(model.RenderSkin(one, one, 0, nullptr, palette, nullptr, clip, 0x10 | 0x20));
    });
    Testing::ExpectGolden("model_skin_palette", picture.width, picture.height, picture.Rgba());
    // Vertex colours doubled by the white texture, at each quad's centre.
    EXPECT_EQ(Efb(200, 240), 0xFF8040u) << "the root";
    EXPECT_EQ(Efb(440, 240), 0x4080FFu) << "the tip";
    EXPECT_EQ(Efb(320, 240), 0x40FF80u) << "the joint, halfway";
    // The joint is 40 cos 45 = 28.3 pixels from its centre to each side's middle, turned an eighth: its
    // corners lie on the axes, 40 pixels out; the tip, turned a quarter, stays a square of 80.
    EXPECT_EQ(Efb(320, 240 + 37), 0x40FF80u);
    EXPECT_EQ(Efb(320 + 25, 240 + 25), 0x302820u) << "past the joint's side, before the tip";
    EXPECT_EQ(Efb(440 + 38, 240 + 38), 0x4080FFu);
}

// The bar with normals, lit by one light from the viewer (ambient 0.2, diffuse (0.6, 0.5, 0.2)) above, and
// below through its fade copy, lit the same and faded half way as the skin module fades it (fade colour
// alpha 0x40 of 0x80, the ambient's alpha the level left). Skins take their lights in the view's space
// with z negated, as the palette stores it: towards the viewer is +z. The bones are unscaled (the quads
// are 80 pixels in the file), so the normals keep their length; the joint's matrix, the mean of two turned
// about z, keeps its z axis, so all three quads are lit alike. The faded bar is the lit colour at alpha
// 0x80 over the background.
TEST_F(ModelPictureGolden, ASkinLitAndFaded) {
    cModelRender& model = Prepared(Bar(true, 40));
    cModelRender& fade = Prepared(Bar(true, 40), cModelRender::eTYPE_FADE);
    cSceneLights lights;
    lights.m_AmbientColour = cVector(0.2f, 0.2f, 0.2f, 1.0f);
    lights.m_NumDirectionalLights = 1;
    lights.m_DirectionalLight[0].direction = cVector(0.0f, 0.0f, 1.0f, 0.0f);
    // As the light mixer hands lights out: no alpha, so that a fade's alpha is the ambient's alone.
    lights.m_DirectionalLight[0].diffuse_colour = cVector(0.6f, 0.5f, 0.2f, 0.0f);
    cSceneLights faded = lights;
    faded.m_AmbientColour.w = 0.5f;
    cMatrix one;
    one.BuildIdentity();
    const cBound clip(cVector(0, 0, -1), cVector(640, 480, 1));
    const Testing::Picture picture = Draw([&] {
        cMatrix* upper = BarPalette(model, BarPose(130, 1));
        cMatrix* lower = BarPalette(fade, BarPose(330, 1));
        ASSERT_NE(upper, nullptr);
        ASSERT_NE(lower, nullptr);
        Object_CalcVisibility_SetMat(one);
        EXPECT_TRUE(model.RenderLitSkin(one, one, 0, lights, upper, nullptr, clip, 0x10 | 0x20));
        EXPECT_TRUE(fade.RenderLitFadeSkin(one, one, 0, faded, 0x40808080u, lower, nullptr, clip, 0x10 | 0x20));
    });
    Testing::ExpectGolden("model_skin_lit_faded", picture.width, picture.height, picture.Rgba());
    const u32 background = 0x302820u;
    // The light block's channels on the 0x80 scale, truncated: ambient 25, diffuse (76, 64, 25); the normal's
    // byte -127 is 127/128 long. Each channel is 25 + diffuse x 127/128 (100.4, 88.5, 49.8), rounded, and
    // doubled by the texture stage: (200, 178, 100).
    for (const auto& [x, what] : {std::pair{200, "the root"}, std::pair{440, "the tip"}, std::pair{320, "the joint"}}) {
        const u32 lit = Efb(x, 130);
        EXPECT_TRUE(Near(lit, 0xC8B264u, 2)) << what << std::hex << ": " << lit;
        u32 over = 0;
        for (u32 shift : {16u, 8u, 0u}) {
            const u32 c = (lit >> shift) & 0xFF, b = (background >> shift) & 0xFF;
            over |= ((c * 128 + b * 127 + 127) / 255) << shift;
        }
        EXPECT_TRUE(Near(Efb(x, 330), over, 1)) << what << std::hex << ": " << Efb(x, 330) << " for " << over;
    }
    EXPECT_EQ(Efb(320 + 25, 130 + 25), background) << "past the joint's side, before the tip";
    EXPECT_EQ(Efb(320 + 25, 330 + 25), background) << "past the joint's side, before the tip";
}

// A rigid-animated model: three sub-models of one quad each, every one drawn by its own world matrix (as
// a rigid skin's bones give them): a red square of 80 at (160, 240), a green one turned an eighth at
// (320, 240), a blue one of 40 at (480, 240).
TEST_F(ModelPictureGolden, ARigidAnimatedModel) {
    Testing::ModelFileDesc desc = Quad(0xC04020FFu);
    desc.materials[0].blendMode = 1;
    for (u32 rgba : {0x20C040FFu, 0x2040C0FFu}) {
        Testing::ModelLodGroupDesc group = desc.groups[0];
        group.lods[0].prims[0].block = Testing::ModelQuadBlock(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f, rgba);
        desc.groups.push_back(group);
    }
    cModelRender& model = Prepared(desc);
    cMatrix Ws[3] = {Place(160, 240, 40), Place(320, 240, 40), Place(480, 240, 20)};
    cMatrix eighth;
    eighth.BuildRotateZ(0.7853982f);
    Ws[1] = eighth * Ws[1];
    cCamera camera;
    camera.mPos = cVector(0, 0, -10);
    cMatrix one;
    one.BuildIdentity();
    const Testing::Picture picture = Draw([&] { EXPECT_TRUE(model.RenderRigidAnimation(one, camera, Ws, nullptr, 0x10 | 0x20)); });
    Testing::ExpectGolden("model_rigid_animation", picture.width, picture.height, picture.Rgba());
    const u32 background = 0x302820u;
    // Vertex colours doubled by the white texture.
    EXPECT_EQ(Efb(160, 240), 0xFF8040u);
    EXPECT_EQ(Efb(160 + 38, 240 + 38), 0xFF8040u) << "the red square's corner";
    EXPECT_EQ(Efb(320, 240), 0x40FF80u);
    // Turned an eighth, the green square's corners lie on the axes, 40 cos 45 x 2 = 56.6 pixels out.
    EXPECT_EQ(Efb(320, 240 + 54), 0x40FF80u) << "the green square's corner on the axis";
    EXPECT_EQ(Efb(320 + 36, 240 + 36), background) << "where an unturned square's corner would be";
    EXPECT_EQ(Efb(480, 240), 0x4080FFu);
    EXPECT_EQ(Efb(480 + 18, 240), 0x4080FFu);
    EXPECT_EQ(Efb(480 + 24, 240), background) << "the blue square is 40 across";
}

}  // namespace
