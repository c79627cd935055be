// Pictures of the projected shadows on the simulated GPU, seen from above (world x to the right, world z
// down the screen, 40 pixels a unit, world y towards the viewer): a caster model's silhouette drawn into
// the shadow texture and projected onto a floor model drawn as a receiver, a caster flattened onto the
// ground in the shadow colour, and a blob shadow laid on a receiver. A few pixels of each are worked by
// hand besides the goldens.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "BrisaSmallAlloc.h"
#include "LayerManager.h"
#include "Models/FileGeom.h"
#include "Models/cModelInstanceManager.h"
#include "Models/cModelRender.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "ShadowRender.h"
#include "cRenderFrameWork.h"
#include "picture_engines.h"
#include "platform/gx_device.h"
#include "platform/gx_efb.h"
#include "testing/frame_pictures.h"
#include "testing/golden.h"
#include "testing/model_file_writer.h"

namespace {

constexpr float kPixelsPerUnit = 40.0f;
constexpr float kCentreX = 320.0f;
constexpr float kCentreY = 224.0f;

// Screen position of a world point on the floor.
constexpr s32 ScreenX(float x) { return static_cast<s32>(kCentreX + kPixelsPerUnit * x); }
constexpr s32 ScreenY(float z) { return static_cast<s32>(kCentreY + kPixelsPerUnit * z); }

class ProjectedShadowGolden : public ::testing::Test {
protected:
    void SetUp() override {
        Scene::s_AntiAlias = ANTIALIAS_NONE;
        ASSERT_NO_FATAL_FAILURE(PictureTest::StartEngines(harness));
        ASSERT_TRUE(BrisaSmallAlloc::Init(&harness.Heap(), 0x10000, 0x1000));
        cModelRender::ResetForTests();
        cModelRender::AppInit(&harness.Heap());
        EngineTextureManager::Register_Texture("shadow_white", TEXFLAG_CONTEXT | TEXFLAG_ENTRY_ONLY);
        Testing::RegisterRgbaTexture("shadow_white", 8, 8, [](u32, u32) { return 0xFFFFFFFFu; });
        // The blob image as a disc would carry it: black, its alpha falling from 255 at the centre to 0 at
        // radius 15, so that its border (which a receiver's coordinates past the image repeat) is clear.
        Testing::RegisterRgbaTexture("shadow_blob", 32, 32, [](u32 x, u32 y) {
            const float dx = static_cast<float>(x) + 0.5f - 16.0f, dy = static_cast<float>(y) + 0.5f - 16.0f;
            const float d = std::sqrt(dx * dx + dy * dy) / 15.0f;
            return static_cast<u32>(d >= 1.0f ? 0.0f : 255.0f * (1.0f - d));
        });
        shadows.PreInit(nullptr);
        shadows.Init();
    }
    void TearDown() override {
        shadows.active = false;
        for (auto& model : models) {
            model->Clean();
        }
        models.clear();
        cModelRender::AppDeInit();
        BrisaSmallAlloc::DeInit();
        PictureTest::StopEngines();
        Scene::s_AntiAlias = ANTIALIAS_MSAA_4X;
    }

    // A model of flat quads in its xy plane (x0, y0, x1, y1; x0 > x1 turns a quad's front to face the
    // viewer once laid on the ground), in one vertex colour (full at 0x80), bound `bound`.
    cModelRender& Prepared(const std::vector<std::array<float, 4>>& quads, u32 rgba, const Testing::ModelBoundDesc& bound,
                           u32 engineFlags = 0) {
        Testing::ModelFileDesc desc = Testing::OneQuadModel("shadow_white", rgba);
        desc.materials[0].blendMode = 1;  // opaque
        desc.bounds = bound;
        desc.groups[0].bounds = bound;
        desc.groups[0].lods[0].bounds = bound;
        desc.groups[0].lods[0].prims.clear();
        for (const auto& q : quads) {
            Testing::ModelPrimDesc prim;
            prim.block = Testing::ModelQuadBlock(q[0], q[1], q[2], q[3], 0.0f, rgba);
            prim.bounds = {std::min(q[0], q[2]), std::min(q[1], q[3]), -0.5f, std::max(q[0], q[2]), std::max(q[1], q[3]), 0.5f};
            prim.engineFlags = static_cast<u16>(engineFlags);
            desc.groups[0].lods[0].prims.push_back(prim);
        }
        return Prepared(desc);
    }
    cModelRender& Prepared(const Testing::ModelFileDesc& desc) {
        const std::vector<u8> bytes = Testing::ModelFileWriter::Build(desc);
        void* block = harness.Heap().Alloc(static_cast<u32>(bytes.size()), "model", 0, 32, 0);
        std::memcpy(block, bytes.data(), bytes.size());
        EXPECT_TRUE(cFileGeomRelocator::Singleton.DoRelocate(block, static_cast<s32>(bytes.size()), 0, false));
        models.push_back(std::make_unique<cModelRender>());
        cModelRender& model = *models.back();
        model.Init("shadow", "WORLD", 0, cModelRender::eTYPE_NORMAL, false, false);
        model.BuildModel(block, static_cast<u32>(bytes.size()), nullptr);
        while (!model.ContinuePrepare()) {
        }
        while (!cModelRender::IsPrepareComplete()) {
            cModelRender::Update();
        }
        return model;
    }

    // A model's xy plane laid on the ground (model y along world z, model z down world y) at height `y`.
    static cMatrix OnGround(float x, float y, float z) {
        return cMatrix(cVector(1, 0, 0, 0), cVector(0, 0, 1, 0), cVector(0, -1, 0, 0), cVector(x, y, z, 1));
    }

    // One frame seen from above on the full-screen region (2D projection; world y becomes depth, nearer
    // the higher it is), drawn and shown.
    Testing::Picture Draw(const std::function<void(sRenderView&)>& draw) {
        EXPECT_TRUE(harness.Frame(
            [&] {
                const s32 region = Testing::FrameHarness::FullScreenRegion();
                RenderRegionManager::ProjectionMatrix[region] = RenderRegionManager::Screen2DMatrix[region];
                RenderRegionManager::ProjectionMatrixType[region] = ORTHOGRAPHIC;
                RenderRegionManager::SetClearColour(region, 0x00202830u);
                LayerManager::UpdateLayerMapping();
                ShadowRender::BeginFrame();
                RenderRegionManager::SetActiveRenderRegion(region);
                sRenderView view;
                view.mViewType = RENDERVIEW_FULL;
                view.mRegionHandle = region;
                view.mRenderMat = cMatrix(cVector(kPixelsPerUnit, 0, 0, 0), cVector(0, 0, 0.01f, 0), cVector(0, kPixelsPerUnit, 0, 0),
                                          cVector(kCentreX, kCentreY, 0.5f, 1));
                view.mRenderMatRef = Scene::Add_Matrix(view.mRenderMat);
                const RenderRegion& r = RenderRegionManager::RenderRegionList[region];
                const cMatrix toClip(cVector(2.0f / r.VirtualWidth, 0, 0, 0), cVector(0, 2.0f / r.VirtualHeight, 0, 0),
                                     cVector(0, 0, 1, 0), cVector(-1, -1, 0, 1));
                const cMatrix cull = view.mRenderMat * toClip;
                RenderRegionManager::SetCulling_Params(region, cull, cull, cull, nullptr);
                draw(view);
            },
            true));
        return Testing::FrameHarness::Shown();
    }
    // 0xRRGGBB of a pixel of the frame buffer as the frame left it.
    static u32 Efb(s32 x, s32 y) { return Platform::GxDeviceEfb().ReadColour(x, y) >> 8; }

    // A caster's prepass texture and its two materials, registered as a placed model's are.
    struct PrepassImage {
        explicit PrepassImage(const char* name) {
            texture = EngineTextureManager::Register_Texture(name, 128, 128, nullptr, nullptr, 2, 0, 0x40000, 1);
            material = LayerManager::_Register_Material(texture, LayerManager::GROUP_DEFAULT_SHADOW, 8, 0, EngineMaterialManager::kDrawInSubmissionOrder, LayerManager::LT_OPAQUE, nullptr);
            EngineMaterial* m = EngineMaterialManager::MaterialGetFromId(material);
            m->texture_list[0].set_not_wrapping_u(1);
            m->texture_list[0].set_not_wrapping_v(1);
            m->texture_list[0].set_texture_mode(1);
            m->rstate.set_tcc(1);
            m->rstate.set_zwrite_enable(0);
            m->rstate.set_alpha_mode(BLENDMODE_SRCALPHA_KEEP);
            m->rstate.set_frame_mask(0xFF000000u);
            resolve = LayerManager::_Register_Material(texture, LayerManager::GROUP_DEFAULT_SHADOWMAP, 8, 0, EngineMaterialManager::kDrawInSubmissionOrder, LayerManager::LT_OPAQUE, nullptr);
        }
        s32 texture;
        s16 material;
        s16 resolve;
    };

    Testing::FrameHarness harness{PictureTest::Pixels()};
    ShadowRender& shadows = ShadowRender::mSingleton;
    std::vector<std::unique_ptr<cModelRender>> models;
};

// The caster: a square of 2 units and a small one of 0.8 at its corner, in a bound 4 units wide, 2 above
// the floor, lit from straight above. Its silhouette fills the shadow texture (the box's top face fitted
// onto it), and the floor drawn again as a receiver takes the texture's alpha times the shadow colour.
TEST_F(ProjectedShadowGolden, ProjectedTextureShadowOnAFloor) {
    // The receiver is drawn with back faces culled: its quad faces the viewer.
    cModelRender& floor = Prepared({{7.0f, -5.0f, -7.0f, 5.0f}}, 0x404040FFu, {-7, -5, -0.5f, 7, 5, 0.5f});
    cModelRender& caster = Prepared({{-1.5f, -1.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.8f, 1.8f}}, 0x606060FFu, {-2, -2, -0.5f, 2, 2, 0.5f});
    const cVector toLight(0.0f, 1.0f, 0.0f, 0.0f);
    const cMatrix floorW = OnGround(0, 0, 0);
    const cMatrix casterW = OnGround(-3, 2, 0);
    cMatrix projection;
    projection.BuildIdentity();
    const Testing::Picture picture = Draw([&](sRenderView& view) {
        EXPECT_TRUE(floor.Render(floorW * view.mRenderMat, floorW, view.mCam, nullptr, nullptr, 0x10 | 0x20));
        ASSERT_TRUE(shadows.Create(0, false));
        shadows.RenderStaticShadow(view, toLight, &caster, casterW, cBound(cVector(-2, -2, -0.5f), cVector(2, 2, 0.5f)), nullptr,
                                   projection);
        // The receiver box: the caster's world box, reaching the shadow's length away from the light.
        const cBound box(cVector(-5, 2 - 0.5f - g_ShadowReach, -2), cVector(-1, 2.5f, 2));
        // Closed first: the receivers are drawn in the view's own region again.
        shadows.Close();
        s16 image = shadows.dynamic_shadow_image;
        EXPECT_TRUE(floor.RenderShadow(floorW * view.mRenderMat, floorW, floorW * projection, image, box, 0x40000000u));
    });
    Testing::ExpectGolden("shadow_projected_texture", picture.width, picture.height, picture.Rgba());

    // Floor grey 0x80 (0x40 doubled). Shadowed: black at alpha 0x40 (x 2: 128 of 255): 128 x 127 / 255 = 64.
    const u32 lit = 0x808080u;
    const u32 shadowed = 0x404040u;
    EXPECT_EQ(Efb(ScreenX(6), ScreenY(4)), lit) << "far from the caster";
    EXPECT_EQ(Efb(ScreenX(-3.5f), ScreenY(-0.5f)), shadowed) << "under the large square";
    EXPECT_EQ(Efb(ScreenX(-4.3f), ScreenY(-1.3f)), shadowed) << "under the large square, near its corner";
    EXPECT_EQ(Efb(ScreenX(-1.6f), ScreenY(1.4f)), shadowed) << "under the small square";
    EXPECT_EQ(Efb(ScreenX(-1.6f), ScreenY(-1.4f)), lit) << "the small square's corner mirrored: no caster there";
    EXPECT_EQ(Efb(ScreenX(-4.3f), ScreenY(1.4f)), lit) << "the small square's corner mirrored: no caster there";
    EXPECT_EQ(Efb(ScreenX(-2.25f), ScreenY(0.75f)), lit) << "between the squares";
    EXPECT_EQ(Efb(ScreenX(-0.5f), ScreenY(0)), lit) << "beside the caster's box";
}

// Two casters in one frame, each through a prepass: its silhouette goes into frame memory that becomes
// its own texture's image, and the floor receives each shadow from that image. The large-and-small caster
// stands left, a single square right; each shadow shows its own caster's shape, as the receivers are drawn
// after both silhouettes were copied.
TEST_F(ProjectedShadowGolden, TwoPrepassShadowsEachShowTheirOwnCaster) {
    cModelRender& floor = Prepared({{7.0f, -5.0f, -7.0f, 5.0f}}, 0x404040FFu, {-7, -5, -0.5f, 7, 5, 0.5f});
    cModelRender& pair = Prepared({{-1.5f, -1.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.8f, 1.8f}}, 0x606060FFu, {-2, -2, -0.5f, 2, 2, 0.5f});
    cModelRender& square = Prepared({{-1.0f, -1.0f, 1.0f, 1.0f}}, 0x606060FFu, {-2, -2, -0.5f, 2, 2, 0.5f});
    const cVector toLight(0.0f, 1.0f, 0.0f, 0.0f);
    const cMatrix floorW = OnGround(0, 0, 0);
    struct Caster {
        cModelRender* model;
        cMatrix world;
        float x;
        PrepassImage image;
    };
    Caster casters[] = {{&pair, OnGround(-3, 2, 0), -3, PrepassImage("TwoPrepassLeft")}, {&square, OnGround(3, 2, 0), 3, PrepassImage("TwoPrepassRight")}};
    const auto frame = [&](sRenderView& view) {
        EXPECT_TRUE(floor.Render(floorW * view.mRenderMat, floorW, view.mCam, nullptr, nullptr, 0x10 | 0x20));
        for (Caster& c : casters) {
            u8* memory = shadows.TakePrepassMemory();
            ASSERT_NE(memory, nullptr);
            ASSERT_TRUE(shadows.Create(0, true));
            cMatrix projection;
            projection.BuildIdentity();
            shadows.RenderStaticShadow(view, toLight, c.model, c.world, cBound(cVector(-2, -2, -0.5f), cVector(2, 2, 0.5f)), nullptr,
                                       projection);
            s16 image = shadows.ShadowImage(memory, c.image.texture, c.image.material, c.image.resolve);
            shadows.Close();
            const cBound box(cVector(c.x - 2, 2 - 0.5f - g_ShadowReach, -2), cVector(c.x + 2, 2.5f, 2));
            EXPECT_TRUE(floor.RenderShadow(floorW * view.mRenderMat, floorW, floorW * projection, image, box, 0x40000000u));
        }
    };
    const Testing::Picture picture = Draw(frame);
    Testing::ExpectGolden("shadow_projected_prepass_pair", picture.width, picture.height, picture.Rgba());

    // Points by their place from each caster's centre (x, z): the pair's large square covers -1.5 .. 0.5,
    // its small one 1 .. 1.8; the single square -1 .. 1. Shadowed: 0x80 x 127 / 255 = 64, as one shadow.
    const u32 lit = 0x808080u;
    const u32 shadowed = 0x404040u;
    struct Point {
        float dx, dz;
        u32 left, right;
        const char* what;
    };
    for (const Point& p : {Point{0.0f, 0.0f, shadowed, shadowed, "both centres"},
                           Point{1.4f, 1.4f, shadowed, lit, "the pair's small square only"},
                           Point{-1.3f, -1.3f, shadowed, lit, "the pair's large square only"},
                           Point{0.8f, 0.8f, lit, shadowed, "the single square only"},
                           Point{0.8f, -0.8f, lit, shadowed, "the single square only"}}) {
        EXPECT_EQ(Efb(ScreenX(-3.0f + p.dx), ScreenY(p.dz)), p.left) << "left: " << p.what;
        EXPECT_EQ(Efb(ScreenX(3.0f + p.dx), ScreenY(p.dz)), p.right) << "right: " << p.what;
    }
    EXPECT_EQ(Efb(ScreenX(0.0f), ScreenY(3.0f)), lit) << "between and below the casters";
}

// The same caster flattened along a slanting light onto the plane 0.4 towards it, in the shadow colour
// 0xFF303030 (grey 0x30, doubled). The material keeps only what lies nearer than what is drawn already: on
// the floor the shadow shows; on a block standing 1 above the floor (nearer than the shadow) it does not.
TEST_F(ProjectedShadowGolden, ProjectedGeometryShadowOnTheGroundOnly) {
    cModelRender& floor = Prepared({{-7.0f, -5.0f, 7.0f, 5.0f}}, 0x404040FFu, {-7, -5, -0.5f, 7, 5, 0.5f});
    cModelRender& block = Prepared({{-1.0f, -1.0f, 1.0f, 1.0f}}, 0x103060FFu, {-1, -1, -0.5f, 1, 1, 0.5f});
    cModelRender& caster = Prepared({{-1.5f, -1.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.8f, 1.8f}}, 0x606060FFu, {-2, -2, -0.5f, 2, 2, 0.5f});
    // Towards the light: up and to +x, so the shadow slides to -x by the height (2) and the lift (0.4).
    const cVector toLight(1.0f, 1.0f, 0.0f, 0.0f);
    const cMatrix floorW = OnGround(0, 0, 0);
    const cMatrix blockW = OnGround(-1.5f, 1.0f, -1.0f);
    const cMatrix casterW = OnGround(2, 2, 0);
    const Testing::Picture picture = Draw([&](sRenderView& view) {
        EXPECT_TRUE(floor.Render(floorW * view.mRenderMat, floorW, view.mCam, nullptr, nullptr, 0x10 | 0x20));
        EXPECT_TRUE(block.Render(blockW * view.mRenderMat, blockW, view.mCam, nullptr, nullptr, 0x10 | 0x20));
        shadows.RenderProjectedGeometryShadow(view, toLight, &caster, casterW, cBound(), nullptr, 0xFF303030u);
    });
    Testing::ExpectGolden("shadow_projected_geometry", picture.width, picture.height, picture.Rgba());

    // The caster's squares at height 2: x 0.5 .. 2.5, z -1.5 .. 0.5 and x 3 .. 3.8, z 1 .. 1.8. A point
    // goes to x - y - 0.4: the shadows lie at x -1.9 .. 0.1 and x 0.6 .. 1.4, z unchanged. The block covers
    // x -2.5 .. -0.5, z -2 .. 0 at height 1.
    const u32 floorGrey = 0x808080u;
    const u32 blockBlue = 0x2060C0u;
    const u32 shadow = 0x606060u;
    EXPECT_EQ(Efb(ScreenX(-1.0f), ScreenY(0.3f)), shadow) << "the large square's shadow on the floor";
    EXPECT_EQ(Efb(ScreenX(-0.2f), ScreenY(-1.2f)), shadow) << "the large square's shadow on the floor";
    EXPECT_EQ(Efb(ScreenX(1.0f), ScreenY(1.4f)), shadow) << "the small square's shadow";
    EXPECT_EQ(Efb(ScreenX(0.35f), ScreenY(0.3f)), floorGrey) << "right of the large square's shadow";
    EXPECT_EQ(Efb(ScreenX(0.3f), ScreenY(1.4f)), floorGrey) << "left of the small square's shadow";
    EXPECT_EQ(Efb(ScreenX(3.4f), ScreenY(1.4f)), floorGrey) << "under the caster itself: the light passes beside";
    EXPECT_EQ(Efb(ScreenX(-1.2f), ScreenY(-0.75f)), blockBlue) << "the block, above the shadow plane";
    EXPECT_EQ(Efb(ScreenX(-2.2f), ScreenY(-1.8f)), blockBlue) << "the block beyond the shadow";
}

// A blob shadow of a box 4 wide, 2 high and 4 deep standing at (-2, 1, 1), laid on a floor as the placed
// models lay one: slid down onto the floor through the box's ground projection, in the models' blob colour
// (grey 0x80 at alpha 0x80), on a black image whose alpha falls from the centre to nothing 15 of its 16
// texels out (8 texels a unit). The floor is world geometry: its quad lies on the ground in the file, in
// world positions. Over the floor's 128: the blob's centre nearly black; 1 unit out the alpha is
// 255 (1 - 8 / 15) = 119, so 128 (255 - 119) / 255 = 68; past 2 units the floor.
TEST_F(ProjectedShadowGolden, ABlobShadowOnAReceiver) {
    Testing::ModelFileDesc desc = Testing::OneQuadModel("shadow_white", 0x404040FFu);
    desc.materials[0].blendMode = 1;  // opaque
    desc.bounds = {-7, -0.5f, -5, 7, 0.5f, 5};
    desc.groups[0].bounds = desc.bounds;
    desc.groups[0].lods[0].bounds = desc.bounds;
    desc.groups[0].lods[0].prims[0].bounds = desc.bounds;
    desc.groups[0].lods[0].prims[0].block =
        Testing::ModelQuadBlock({{{7.0f, 0.0f, -5.0f}, {7.0f, 0.0f, 5.0f}, {-7.0f, 0.0f, 5.0f}, {-7.0f, 0.0f, -5.0f}}}, 0x404040FFu);
    cModelRender& floor = Prepared(desc);
    cMatrix caster;
    caster.BuildTranslation(cVector(-2.0f, 1.0f, 1.0f));
    const cVector size(4.0f, 2.0f, 4.0f, 0.0f);
    const cMatrix M = GroundProjection(caster, cVector(2.0f, 0.0f, 2.0f, 0.0f), size);
    const cBound box(cVector(-4.0f, 0.0f, -1.0f), cVector(0.0f, 2.0f, 3.0f));
    const Testing::Picture picture = Draw([&](sRenderView& view) {
        cMatrix world;
        world.BuildIdentity();
        EXPECT_TRUE(floor.Render(view.mRenderMat, world, view.mCam, nullptr, nullptr, 0x10 | 0x20));
        s16 image = shadows.blob_shadow_image;
        EXPECT_TRUE(floor.RenderWorldVerticalShadow(view.mRenderMat, M, box, image, 0x80808080u));
    });
    Testing::ExpectGolden("shadow_blob_receiver", picture.width, picture.height, picture.Rgba());

    const auto grey = [](s32 x, s32 y) { return static_cast<int>(Efb(x, y) & 0xFF); };
    EXPECT_LE(grey(ScreenX(-2.0f), ScreenY(1.0f)), 8) << "the blob's centre";
    for (const auto& [x, z] : {std::pair{-1.0f, 1.0f}, {-3.0f, 1.0f}, {-2.0f, 0.0f}, {-2.0f, 2.0f}}) {
        EXPECT_NEAR(grey(ScreenX(x), ScreenY(z)), 68, 4) << "1 unit out: " << x << ", " << z;
    }
    EXPECT_EQ(Efb(ScreenX(0.5f), ScreenY(1.0f)), 0x808080u) << "past the blob";
    EXPECT_EQ(Efb(ScreenX(5.0f), ScreenY(-3.0f)), 0x808080u) << "far from the blob";
}

// The same blob on a floor that is not world geometry: a prop's floor, its quad x 0 .. 6 and y -4 .. 4 in
// its own file, laid on the ground with its corner at (-8, 0, -3) (so it covers world x -8 .. -2, z -3 .. 5),
// and the box standing at (-5, 1, 1) on it. The file's bound (x 0 .. 6) is nowhere near the shadow's
// (x -7 .. -3): only the bound placed where the floor lies meets it, and the blob is laid in world units
// through the floor's placement. The same hand-worked greys as on world geometry, 3 units to the left.
TEST_F(ProjectedShadowGolden, ABlobShadowOnAPlacedReceiver) {
    cModelRender& floor = Prepared({{6.0f, -4.0f, 0.0f, 4.0f}}, 0x404040FFu, {0.0f, -4.0f, -0.5f, 6.0f, 4.0f, 0.5f});
    const cMatrix W = OnGround(-8.0f, 0.0f, 1.0f);
    cMatrix caster;
    caster.BuildTranslation(cVector(-5.0f, 1.0f, 1.0f));
    const cVector size(4.0f, 2.0f, 4.0f, 0.0f);
    const cMatrix M = GroundProjection(caster, cVector(2.0f, 0.0f, 2.0f, 0.0f), size);
    const cBound box(cVector(-7.0f, 0.0f, -1.0f), cVector(-3.0f, 2.0f, 3.0f));
    const Testing::Picture picture = Draw([&](sRenderView& view) {
        EXPECT_TRUE(floor.Render(W * view.mRenderMat, W, view.mCam, nullptr, nullptr, 0x10 | 0x20));
        s16 image = shadows.blob_shadow_image;
        EXPECT_TRUE(floor.RenderWorldVerticalShadow(W * view.mRenderMat, W, M, box, image, 0x80808080u));
    });
    Testing::ExpectGolden("shadow_blob_placed_receiver", picture.width, picture.height, picture.Rgba());

    const auto grey = [](s32 x, s32 y) { return static_cast<int>(Efb(x, y) & 0xFF); };
    EXPECT_LE(grey(ScreenX(-5.0f), ScreenY(1.0f)), 8) << "the blob's centre";
    for (const auto& [x, z] : {std::pair{-4.0f, 1.0f}, {-6.0f, 1.0f}, {-5.0f, 0.0f}, {-5.0f, 2.0f}}) {
        EXPECT_NEAR(grey(ScreenX(x), ScreenY(z)), 68, 4) << "1 unit out: " << x << ", " << z;
    }
    EXPECT_EQ(Efb(ScreenX(-2.5f), ScreenY(1.0f)), 0x808080u) << "past the blob, on the floor";
    EXPECT_EQ(Efb(ScreenX(-7.5f), ScreenY(4.5f)), 0x808080u) << "the floor's far corner";
    EXPECT_EQ(Efb(ScreenX(-1.0f), ScreenY(1.0f)), 0x302820u) << "beside the floor: the clear colour";
}

}  // namespace
