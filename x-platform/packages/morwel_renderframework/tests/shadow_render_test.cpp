// The shadow module: its per-frame clear lists, one open texture shadow at a time, the geometry
// projection, the quad shadows' face choice and the fitting of a texture shadow's projection to a box.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "LayerManager.h"
#include "Models/cModelRender.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "ShadowRender.h"
#include "cRenderFrameWork.h"
#include "testing/frame_harness.h"
#include "testing/frame_submissions.h"

namespace {

cMatrix ShadowIdentity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}

cBound UnitBox() {
    cBound box;
    box.min = cVector(0, 0, 0, 1);
    box.max = cVector(1, 1, 1, 1);
    return box;
}

void ExpectPoint(const cVector& got, float x, float y, float z, const char* what) {
    EXPECT_NEAR(got.x, x, 1e-4f) << what;
    EXPECT_NEAR(got.y, y, 1e-4f) << what;
    EXPECT_NEAR(got.z, z, 1e-4f) << what;
}

class ShadowRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        ASSERT_EQ(EngineTextureManager::Init(&harness.Heap(), &harness.Heap()), 1);
        EngineMaterialManager::Init(&harness.Heap());
        LayerManager::Init();
        shadows.PreInit(nullptr);
        shadows.Init();
    }
    void TearDown() override {
        shadows.mIsModuleDisabled = false;
        shadows.active = false;
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
    }
    // The submissions of one frame in which `draw` runs after BeginFrame, on a full-screen region.
    std::vector<Testing::Submission> Frame(const std::function<void(s32 region)>& draw) {
        std::vector<Testing::Submission> submitted;
        EXPECT_TRUE(harness.Frame([&] {
            const s32 region = Testing::FrameHarness::FullScreenRegion();
            RenderRegionManager::SetActiveRenderRegion(region);
            ShadowRender::BeginFrame();
            draw(region);
            submitted = Testing::FrameSubmissions();
        }));
        return submitted;
    }

    Testing::FrameHarness harness;
    ShadowRender& shadows = ShadowRender::mSingleton;
};

// The close releases the module's materials and its three textures; a start-up after it registers them
// again.
TEST_F(ShadowRenderTest, TheCloseReleasesItsMaterialsAndTextures) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const s16 materials[] = {shadows.dynamic_shadow_image, shadows.blob_shadow_image, shadows.square_shadow_image,
                                 shadows.silhouette_fill, shadows.silhouette_clear, shadows.silhouette_clear_edge,
                                 shadows.geom_shadow_fill_main, shadows.geom_shadow_fill_preview,
                                 shadows.silhouette_clear_edge_prepass, shadows.silhouette_fill_prepass,
                                 shadows.silhouette_clear_prepass};
        for (const s16 material : materials) {
            const EngineMaterial* entry = EngineMaterialManager::MaterialGetFromId(material);
            ASSERT_NE(entry, nullptr) << material;
            ASSERT_GT(entry->refcount(), 0u) << material;
        }
        for (const char* name : {"DynamicShadow", "shadow_blob", "shadow_square"}) {
            ASSERT_NE(EngineTextureManager::Hash_FindEntry(name, false), nullptr) << name;
        }
        shadows.DeInit();
        for (const s16 material : materials) {
            const EngineMaterial* entry = EngineMaterialManager::MaterialGetFromId(material);
            EXPECT_TRUE(entry == nullptr || entry->refcount() == 0) << "material " << material << " released";
        }
        for (const char* name : {"DynamicShadow", "shadow_blob", "shadow_square"}) {
            EXPECT_EQ(EngineTextureManager::Hash_FindEntry(name, false), nullptr) << name;
        }
        EXPECT_EQ(shadows.dynamic_shadow_tex, 0);
        shadows.Init();
    }
}

// The full clear reaches W + 1 and H + 1; the border's inner corners sit 2 in from each edge.
TEST_F(ShadowRenderTest, ClearListsCoverTheRegionAndItsBorder) {
    std::vector<Testing::DecodedDraw> clear;
    std::vector<Testing::DecodedDraw> edge;
    Frame([&](s32) {
        ASSERT_NE(ShadowRender::pprim_silhouette_clear, nullptr);
        clear = Testing::DecodePrimitive(ShadowRender::pprim_silhouette_clear);
        edge = Testing::DecodePrimitive(ShadowRender::pprim_silhouette_clear_edge);
    });
    ASSERT_EQ(clear.size(), 1u);
    ASSERT_EQ(clear[0].vertices.size(), 4u);
    const float full[4][2] = {{0, 0}, {129, 0}, {0, 129}, {129, 129}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(clear[0].vertices[i].pos[0], full[i][0]) << i;
        EXPECT_FLOAT_EQ(clear[0].vertices[i].pos[1], full[i][1]) << i;
        EXPECT_FLOAT_EQ(clear[0].vertices[i].pos[2], 1.0f);
        EXPECT_EQ(clear[0].vertices[i].colour[0], 0u);
    }
    u32 vertices = 0;
    u32 inner = 0;
    for (const Testing::DecodedDraw& draw : edge) {
        for (const GxVertex& v : draw.vertices) {
            ++vertices;
            const bool xIn = v.pos[0] == 2.0f || v.pos[0] == 126.0f;
            const bool yIn = v.pos[1] == 2.0f || v.pos[1] == 126.0f;
            const bool xOut = v.pos[0] == 0.0f || v.pos[0] == 129.0f;
            const bool yOut = v.pos[1] == 0.0f || v.pos[1] == 129.0f;
            EXPECT_TRUE((xIn && yIn) || (xOut && yOut)) << v.pos[0] << ", " << v.pos[1];
            inner += xIn && yIn ? 1 : 0;
        }
    }
    EXPECT_EQ(vertices, 16u) << "four quads, one per band";
    EXPECT_EQ(inner, 8u);
}

// One projected texture shadow at a time: a second Create fails and draws nothing; closing restores the
// region the shadow found active and counts it.
TEST_F(ShadowRenderTest, OneOpenShadowAtATime) {
    std::vector<Testing::Submission> submitted = Frame([&](s32 region) {
        ASSERT_TRUE(shadows.Create(0, false));
        EXPECT_EQ(RenderRegionManager::active_RenderRegion, shadows.silhouette_region);
        EXPECT_FALSE(shadows.Create(0, false));
        shadows.Close();
        EXPECT_EQ(RenderRegionManager::active_RenderRegion, region);
        EXPECT_FALSE(shadows.active);
        EXPECT_EQ(shadows.shadow_count, 1u);
        shadows.mIsModuleDisabled = true;
        EXPECT_FALSE(shadows.Create(0, false));
        shadows.mIsModuleDisabled = false;
    });
    u32 clears = 0;
    u32 edges = 0;
    for (const Testing::Submission& s : submitted) {
        EXPECT_EQ(s.region, shadows.silhouette_region);
        clears += s.material == shadows.silhouette_clear ? 1 : 0;
        edges += s.material == shadows.silhouette_clear_edge ? 1 : 0;
    }
    EXPECT_EQ(clears, 1u);
    EXPECT_EQ(edges, 1u);
    EXPECT_EQ(submitted.size(), 2u);
}

// Geometry slides along the light's horizontal direction in proportion to its height onto y = 0.4 ly.
TEST_F(ShadowRenderTest, GeometryProjectionFlattensAlongTheLight) {
    const cMatrix p = ShadowRender::GeometryProjection(cVector(1, -1, 0));
    ExpectPoint(p.Apply(cVector(0, 2, 0, 1)), -2.4f, -0.4f, 0.0f, "(0, 2, 0)");
    ExpectPoint(p.Apply(cVector(3, 0, 5, 1)), 2.6f, -0.4f, 5.0f, "(3, 0, 5)");
}

// The quad lies across the box face that points up most (weighted by its area), its half-axes made
// perpendicular in the ground plane.
TEST_F(ShadowRenderTest, QuadShadowChoosesTheUpwardFace) {
    struct Case {
        const char* what;
        cMatrix placed;
        cVector size;
        float corner[3];  // vertex 0: centre - a - c
    };
    const cMatrix upright = ShadowIdentity();
    // Turned 90 degrees about z: the box's x axis now points up.
    const cMatrix turned(cVector(0, 1, 0, 0), cVector(-1, 0, 0, 0), cVector(0, 0, 1, 0), cVector(0, 0, 0, 1));
    const Case cases[] = {
        // Across y: a along z (half 2), c along x (half 1) made perpendicular to a: (-1, 0, 0).
        {"upright", upright, cVector(2, 1, 4), {1.0f, 0.01f, -2.0f}},
        // Across x: a along -x half 0.5 (the world's -x from the box's y), c along z half 2.
        {"turned 90 degrees", turned, cVector(2, 1, 4), {0.5f, 0.01f, -2.0f}},
        // Nothing faces up with area: face 1 stays, a quad of no area across z.
        {"no size across x", upright, cVector(0, 1, 4), {0.0f, 0.01f, -2.0f}},
        // Half-axes of equal length: a is the one replaced, by the perpendicular of c (1, 0, 0).
        {"equal half-axes", upright, cVector(2, 1, 2), {-1.0f, 0.01f, -1.0f}},
    };
    for (const Case& c : cases) {
        std::vector<Testing::Submission> submitted = Frame([&](s32) {
            sRenderView view;
            view.mRenderMatRef = Scene::Add_Matrix(ShadowIdentity());
            shadows.RenderQShadow(view, c.placed, c.size, shadows.square_shadow_image, 0x80000000u);
        });
        ASSERT_EQ(submitted.size(), 1u) << c.what;
        EXPECT_EQ(submitted[0].material, shadows.square_shadow_image);
        EXPECT_EQ(submitted[0].record.flags & 0xFFFFu, ShadowRender::kQuadPrimFlags) << c.what;
        ASSERT_EQ(submitted[0].draws.size(), 1u);
        const std::vector<GxVertex>& v = submitted[0].draws[0].vertices;
        ASSERT_EQ(v.size(), 4u);
        EXPECT_NEAR(v[0].pos[0], c.corner[0], 1e-5f) << c.what;
        EXPECT_NEAR(v[0].pos[1], c.corner[1], 1e-5f) << c.what;
        EXPECT_NEAR(v[0].pos[2], c.corner[2], 1e-5f) << c.what;
        // Vertex 3 is across the centre; texture coordinates run from (0, 0) to (1, 1).
        EXPECT_NEAR(v[3].pos[0], -c.corner[0], 1e-5f) << c.what;
        EXPECT_NEAR(v[3].pos[2], -c.corner[2], 1e-5f) << c.what;
        EXPECT_FLOAT_EQ(v[0].tex[0][0], 0.0f);
        EXPECT_FLOAT_EQ(v[3].tex[0][0], 1.0f);
        EXPECT_FLOAT_EQ(v[3].tex[0][1], 1.0f);
    }
    // The projected quad sits where the light carries its position: (0, 2, 0) under L (1, -1, 0).
    std::vector<Testing::Submission> submitted = Frame([&](s32) {
        sRenderView view;
        view.mRenderMatRef = Scene::Add_Matrix(ShadowIdentity());
        shadows.RenderQProjectedShadow(view, cVector(0, 2, 0), cVector(1, -1, 0), cVector(2, 1, 2), shadows.blob_shadow_image,
                                       0x80000000u);
    });
    ASSERT_EQ(submitted.size(), 1u);
    const std::vector<GxVertex>& v = submitted[0].draws[0].vertices;
    EXPECT_NEAR((v[0].pos[0] + v[3].pos[0]) / 2, -2.4f, 1e-5f);
    EXPECT_NEAR(v[0].pos[1], -0.4f, 1e-5f);
}

// A light straight down gives no basis of its own: the fallback (1, 0, 0), (0, 0, 1) fits the top face,
// and a point below it maps to depth -h / 50.
TEST_F(ShadowRenderTest, BoxShadowFitsTheFaceTheLightSees) {
    cMatrix proj;
    u32 axis = 9;
    ASSERT_TRUE(ShadowRender::FindBoxShadow(nullptr, cVector(0, -1, 0), UnitBox(), ShadowIdentity(), 7, proj, axis));
    EXPECT_EQ(axis, 1u);
    ExpectPoint(proj.Apply(cVector(1, 1, 0, 1)), 0.0f, 0.0f, 0.0f, "the quad's origin");
    ExpectPoint(proj.Apply(cVector(0, 1, 0, 1)), 1.0f, 0.0f, 0.0f, "across x");
    ExpectPoint(proj.Apply(cVector(0.5f, 1, 0.5f, 1)), 0.5f, 0.5f, 0.0f, "the face's centre");
    ExpectPoint(proj.Apply(cVector(0.5f, 0, 0.5f, 1)), 0.5f, 0.5f, -0.02f, "one below the face");
    // Moved by the object's matrix, the fit moves with it.
    cMatrix moved = ShadowIdentity();
    moved.SetTrans(cVector(10, 0, -3));
    ASSERT_TRUE(ShadowRender::FindBoxShadow(nullptr, cVector(0, -1, 0), UnitBox(), moved, 7, proj, axis));
    ExpectPoint(proj.Apply(cVector(10.5f, 1, -2.5f, 1)), 0.5f, 0.5f, 0.0f, "the moved face's centre");

    // Nothing lit (every axis masked off): false, the identity and axis 0.
    proj.SetTrans(cVector(5, 5, 5));
    axis = 9;
    EXPECT_FALSE(ShadowRender::FindBoxShadow(nullptr, cVector(0, -1, 0), UnitBox(), ShadowIdentity(), 0, proj, axis));
    EXPECT_EQ(axis, 0u);
    ExpectPoint(proj.Apply(cVector(1, 2, 3, 1)), 1, 2, 3, "identity");
    // Disabled: false with the outputs untouched.
    ShadowRender::mSingleton.mIsModuleDisabled = true;
    axis = 9;
    EXPECT_FALSE(ShadowRender::FindBoxShadow(nullptr, cVector(0, -1, 0), UnitBox(), ShadowIdentity(), 7, proj, axis));
    EXPECT_EQ(axis, 9u);
    ShadowRender::mSingleton.mIsModuleDisabled = false;
}

TEST_F(ShadowRenderTest, SideScaleAndTies) {
    // Corners that all coincide in the light plane: a range of 0 gives a scale of 0.
    cVector same[8];
    for (cVector& c : same) c = cVector(0, 0, 0, 1);
    float scale = 7.0f;
    u32 corner = 0;
    ShadowRender::FindSideScale(same, 2, 1, 4, 0, scale, corner);
    EXPECT_EQ(scale, 0.0f);
    cVector quad[4];
    EXPECT_EQ(ShadowRender::FindShadowPlane(same, 2, 0, same, quad), 0.0f);

    // A light across the x = y diagonal lights the x and y faces alike: the lower axis wins the tie.
    cMatrix proj;
    u32 axis = 9;
    ASSERT_TRUE(ShadowRender::FindBoxShadow(nullptr, cVector(-1, -1, 0), UnitBox(), ShadowIdentity(), 3, proj, axis));
    EXPECT_EQ(axis, 0u);
    ASSERT_TRUE(ShadowRender::FindBoxShadow(nullptr, cVector(-1, -1, 0), UnitBox(), ShadowIdentity(), 2, proj, axis));
    EXPECT_EQ(axis, 1u);
}

// Silhouette and geometry shadows draw only models that are drawable and fully prepared.
TEST_F(ShadowRenderTest, UnpreparedModelsCastNothing) {
    cModelRender model;
    model.mDrawEnableFlag = true;
    model.mPrepareState = 0;
    std::vector<Testing::Submission> submitted = Frame([&](s32) {
        sRenderView view;
        view.mRenderMat = ShadowIdentity();
        cMatrix out = ShadowIdentity();
        shadows.RenderProjectedGeometryShadow(view, cVector(1, -1, 0), &model, ShadowIdentity(), UnitBox(), nullptr, 0x80000000u);
        ASSERT_TRUE(shadows.Create(0, false));
        shadows.RenderStaticShadow(view, cVector(0, -1, 0), &model, ShadowIdentity(), UnitBox(), nullptr, out);
        shadows.Close();
    });
    EXPECT_EQ(submitted.size(), 2u) << "the clear and the border only";
}

}  // namespace
