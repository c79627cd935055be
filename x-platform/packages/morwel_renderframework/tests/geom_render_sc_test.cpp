// The geometry effects' shader-core renderers seen through what they submit to the scene (quad corners,
// facing, cube faces and scale, cylinder and sphere counts, bounded subdivisions, lit normals) and
// through the GPU's pixel device (a cube and a sphere on a fixture scene).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Brisa/cBrisaModule.h"
#include "BrisaGeom.h"
#include "BrisaGeomRenderSC.h"
#include "BrisaRecords.h"
#include "ParticleLocator.h"
#include "particle_scene.h"
#include "testing/frame_submissions.h"
#include "testing/golden.h"

namespace {

// One descriptor of a plugin with its behaviour, material, locator and bindings.
struct Shape {
    cBrisaGeomDescriptor descriptor{};
    union {
        cBrisaGeomBehaviourCube cube;
        cBrisaGeomBehaviourCylinder cylinder;
        cBrisaGeomBehaviourQuad quad;
        cBrisaGeomBehaviourSphere sphere;
    } b{};
    cParticleMaterial material{};
    cParticleLocator locator{};
    cBrisaBindings bindings{};
    sBrisaGeomDesTransform transform{};

    explicit Shape(const cVector& at) {
        descriptor.mPivot = cVector(0.5f, 0.5f, 0.5f, 0.0f);
        descriptor.mDotProdMul = descriptor.mDotProdMin = descriptor.mDotProdMax = 1.0f;
        descriptor.mpMaterial = &material;
        material.mRibbonStretch = 1.0f;
        locator.Reset();
        locator.mMat.BuildIdentity();
        locator.mMat.SetTrans(at);
        // Without samples GetMat keeps the matrix as set.
        locator.mCacheTime[0] = locator.mCacheTime[1] = cTime(0);
        bindings.mpLocator = &locator;
        transform.mScale = cVector(1.0f, 1.0f, 1.0f, 0.0f);
    }
    cBrisaGeomBehaviour* behaviour() { return reinterpret_cast<cBrisaGeomBehaviour*>(&b); }
};

class GeomRenderSCTest : public ParticleTest::Fixture {
protected:
    explicit GeomRenderSCTest(bool pixels = false) : ParticleTest::Fixture(pixels) {}
    void SetUp() override {
        ParticleTest::Fixture::SetUp();
        BrisaGeomRenderSC::gDisplayLists = 0;
    }
    void TearDown() override {
        cBrisaModule::mSingleton.mpView = nullptr;
        ParticleTest::Fixture::TearDown();
    }
    void Begin() {
        BeginView();
        cBrisaModule::mSingleton.mpView = &view;
    }
    // Draws in a frame and returns what reached the scene.
    template <typename Draw>
    std::vector<Testing::Submission> Submitted(Draw draw) {
        std::vector<Testing::Submission> subs;
        EXPECT_TRUE(harness.Frame([&] {
            Begin();
            draw();
            subs = Testing::FrameSubmissions();
        }));
        return subs;
    }
};

TEST_F(GeomRenderSCTest, QuadCornersTextureAndFacing) {
    Shape s(cVector(100.0f, 50.0f, 0.0f));
    s.b.quad = {nullptr, 40.0f, 20.0f, 1.0f, 0.0f};
    gParticleRenderSC.TextureRegister(&s.material, const_cast<char*>("fx_white"));
    auto subs = Submitted([&] { BrisaGeomRenderSC::RenderQuad(s.behaviour(), &s.descriptor, &s.transform, &s.bindings); });
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].material, static_cast<s16>(s.material.mMaterialHandle));
    EXPECT_EQ(subs[0].record.flags, 0x8020u);
    EXPECT_EQ(subs[0].record.matref1, view.mRenderMatRef);
    ASSERT_EQ(subs[0].draws.size(), 1u);
    const auto& v = subs[0].draws[0].vertices;
    ASSERT_EQ(v.size(), 4u);
    // (x1, y0) (0, 1); (x0, y0) (1, 1); (x0, y1) (1, 0); (x1, y1) (0, 0) round the locator, z at the pivot's 0.5.
    const float pos[4][2] = {{120, 40}, {80, 40}, {80, 60}, {120, 60}};
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
        // The turn of angle 0 goes through the foundation's polynomial cosine: near, not exact.
        EXPECT_NEAR(v[k].pos[0], pos[k][0], 1e-3f) << k;
        EXPECT_NEAR(v[k].pos[1], pos[k][1], 1e-3f) << k;
        EXPECT_NEAR(v[k].pos[2], 0.5f, 1e-4f) << k;
        EXPECT_EQ(v[k].colour[0], 0x808080FFu);
        EXPECT_FLOAT_EQ(v[k].tex[0][0], uv[k][0]);
        EXPECT_FLOAT_EQ(v[k].tex[0][1], uv[k][1]);
    }
    // Facing: the locator's z axis perpendicular to the camera's direction gives the minimum 0.2 of the size.
    s.descriptor.mFlags = GEOM_FLAG_DOTPROD;
    s.descriptor.mDotProdMin = 0.2f;
    s.descriptor.mDotProdBase = 0.0f;
    subs = Submitted([&] {
        view.mCam.mDir = cVector(1.0f, 0.0f, 0.0f, 0.0f);
        BrisaGeomRenderSC::RenderQuad(s.behaviour(), &s.descriptor, &s.transform, &s.bindings);
    });
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_NEAR(subs[0].draws[0].vertices[0].pos[0], 104.0f, 1e-4f);
    EXPECT_NEAR(subs[0].draws[0].vertices[0].pos[1], 48.0f, 1e-4f);
    // Facing the camera head on (factor 1 x 1 + 0) it keeps its size; a minimum above the maximum wins.
    s.descriptor.mDotProdMin = 3.0f;
    subs = Submitted([&] {
        view.mCam.mDir = cVector(0.0f, 0.0f, 1.0f, 0.0f);
        BrisaGeomRenderSC::RenderQuad(s.behaviour(), &s.descriptor, &s.transform, &s.bindings);
    });
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_NEAR(subs[0].draws[0].vertices[0].pos[0], 160.0f, 1e-4f);
    // Without a material nothing is drawn.
    s.descriptor.mpMaterial = nullptr;
    subs = Submitted([&] { BrisaGeomRenderSC::RenderQuad(s.behaviour(), &s.descriptor, &s.transform, &s.bindings); });
    EXPECT_TRUE(subs.empty());
    gParticleRenderSC.TextureUnRegister(&s.material);
}

TEST_F(GeomRenderSCTest, CubeFacesAndScaleKeepingDepth) {
    Shape s(cVector(200.0f, 100.0f, 0.0f));
    s.b.cube = {nullptr, 10.0f, 10.0f, 10.0f};
    s.transform.mScale = cVector(2.0f, 2.0f, 2.0f, 0.0f);
    gParticleRenderSC.TextureRegister(&s.material, const_cast<char*>("fx_white"));
    auto subs = Submitted([&] { BrisaGeomRenderSC::RenderCube(s.behaviour(), &s.descriptor, &s.transform, &s.bindings); });
    ASSERT_EQ(subs.size(), 1u);
    ASSERT_EQ(subs[0].draws.size(), 6u);
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const auto& draw : subs[0].draws) {
        ASSERT_EQ(draw.vertices.size(), 4u);
        for (const GxVertex& v : draw.vertices) {
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::fmin(lo[a], v.pos[a]);
                hi[a] = std::fmax(hi[a], v.pos[a]);
            }
        }
    }
    // Twice as wide and high, the depth as it was.
    EXPECT_NEAR(hi[0] - lo[0], 20.0f, 1e-3f);
    EXPECT_NEAR(hi[1] - lo[1], 20.0f, 1e-3f);
    EXPECT_NEAR(hi[2] - lo[2], 10.0f, 1e-3f);
    // The first face takes corners 2, 0, 1, 3: (x1, y0, z0), (x0, y0, z0), (x0, y1, z0), (x1, y1, z0).
    const auto& f = subs[0].draws[0].vertices;
    const float first[4][3] = {{210, 90, -5}, {190, 90, -5}, {190, 110, -5}, {210, 110, -5}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(f[k].pos[0], first[k][0], 1e-3f) << k;
        EXPECT_NEAR(f[k].pos[1], first[k][1], 1e-3f) << k;
        EXPECT_NEAR(f[k].pos[2], first[k][2], 1e-3f) << k;
    }
    // The last face (3, 1, 5, 7) is the y1 side.
    for (const GxVertex& v : subs[0].draws[5].vertices) {
        EXPECT_NEAR(v.pos[1], 110.0f, 1e-3f);
    }
    gParticleRenderSC.TextureUnRegister(&s.material);
}

TEST_F(GeomRenderSCTest, CylinderAndSphereCountsAndBounds) {
    Shape s(cVector(0.0f, 0.0f, 0.0f));
    gParticleRenderSC.TextureRegister(&s.material, const_cast<char*>("fx_white"));
    // A cylinder of 8 is 8 quads; the eighth ends at exactly angle 0: (bottom radius, y0, 0).
    s.b.cylinder = {nullptr, 10.0f, 5.0f, 20.0f, 8};
    auto subs = Submitted([&] { BrisaGeomRenderSC::RenderCylinder(s.behaviour(), &s.descriptor, &s.transform, &s.bindings); });
    ASSERT_EQ(subs.size(), 1u);
    ASSERT_EQ(subs[0].draws.size(), 8u);
    const GxVertex& end = subs[0].draws[7].vertices[1];
    EXPECT_NEAR(end.pos[0], 10.0f, 1e-3f);
    EXPECT_NEAR(end.pos[1], -10.0f, 1e-3f);
    EXPECT_NEAR(end.pos[2], 0.0f, 1e-3f);
    // The tube closes exactly: the last segment's end is the first segment's start, bit for bit.
    EXPECT_EQ(end.pos[0], subs[0].draws[0].vertices[0].pos[0]);
    EXPECT_EQ(end.pos[2], subs[0].draws[0].vertices[0].pos[2]);
    EXPECT_NEAR(subs[0].draws[7].vertices[2].pos[0], 5.0f, 1e-3f) << "the top radius";
    EXPECT_NEAR(subs[0].draws[7].vertices[2].pos[1], 10.0f, 1e-3f);
    s.b.cylinder.mSubdivisions = 0;
    subs = Submitted([&] { BrisaGeomRenderSC::RenderCylinder(s.behaviour(), &s.descriptor, &s.transform, &s.bindings); });
    EXPECT_TRUE(subs.empty()) << "no subdivisions, nothing drawn";

    // Spheres: n strips of 2n + 2; a damaged count is held to the buffer's 32, and 0 draws nothing.
    const struct {
        u32 subdivisions, strips, vertices;
    } cases[] = {{8, 8, 18}, {1, 1, 4}, {64, 32, 66}, {0xFFFFFFFFu, 32, 66}, {0, 0, 0}};
    for (const auto& c : cases) {
        s.b.sphere = {nullptr, 10.0f, 10.0f, 0.0f, 1.0f, 0.0f, 1.0f, c.subdivisions};
        subs = Submitted([&] { BrisaGeomRenderSC::RenderSphere(s.behaviour(), &s.descriptor, &s.transform, &s.bindings); });
        if (c.strips == 0) {
            EXPECT_TRUE(subs.empty()) << c.subdivisions;
            continue;
        }
        ASSERT_EQ(subs.size(), 1u) << c.subdivisions;
        ASSERT_EQ(subs[0].draws.size(), c.strips) << c.subdivisions;
        for (const auto& draw : subs[0].draws) {
            EXPECT_EQ(draw.vertices.size(), c.vertices) << c.subdivisions;
        }
    }
    // Strip 0 of 8: the top pole with u mirrored (4096 - 0) and v0, then ring 0 at tau 1/16.
    s.b.sphere = {nullptr, 10.0f, 20.0f, 0.0f, 1.0f, 0.0f, 1.0f, 8};
    subs = Submitted([&] { BrisaGeomRenderSC::RenderSphere(s.behaviour(), &s.descriptor, &s.transform, &s.bindings); });
    ASSERT_EQ(subs.size(), 1u);
    const auto& strip = subs[0].draws[0].vertices;
    EXPECT_NEAR(strip[0].pos[1], 20.0f, 1e-3f);
    EXPECT_FLOAT_EQ(strip[0].tex[0][0], 1.0f);
    EXPECT_FLOAT_EQ(strip[0].tex[0][1], 0.0f);
    EXPECT_NEAR(strip[1].pos[1], 20.0f * std::cos(3.14159265f / 16.0f), 1e-3f);
    EXPECT_NEAR(std::hypot(strip[1].pos[0], strip[1].pos[2]), 10.0f * std::sin(3.14159265f / 16.0f), 1e-3f);
    EXPECT_NEAR(strip[1].tex[0][1] * 4096.0f, 256.0f, 0.5f);  // trunc(4096 / 16)
    EXPECT_NEAR(strip[2].tex[0][0] * 4096.0f, 4096.0f - 512.0f, 0.5f);  // u1 = 0 + 4096 / 8, mirrored
    EXPECT_NEAR(strip[17].pos[1], -20.0f, 1e-3f);
    EXPECT_FLOAT_EQ(strip[17].tex[0][1], 1.0f);
    // Lit: the poles carry the normals (0, 127, 0) and (0, -127, 0) instead of a colour.
    s.descriptor.mFlags = GEOM_FLAG_LIT;
    subs = Submitted([&] { BrisaGeomRenderSC::RenderSphere(s.behaviour(), &s.descriptor, &s.transform, &s.bindings); });
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].header.format & 0x6000u, 0x2000u);
    const auto& lit = subs[0].draws[0].vertices;
    EXPECT_NEAR(lit[0].nrm[1], 127.0f / 128.0f, 1e-4f);  // a signed-byte normal reads as n / 128
    EXPECT_NEAR(lit[17].nrm[1], -127.0f / 128.0f, 1e-4f);
    gParticleRenderSC.TextureUnRegister(&s.material);
}

// [SECTION] Pictures

class GeomRenderSCGolden : public GeomRenderSCTest {
protected:
    GeomRenderSCGolden() : GeomRenderSCTest(true) {}
};

// The television picture passes through the frame buffer's YUV 4:2:2 form: channels within 3.
::testing::AssertionResult Near(u32 actual, u32 expected) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (a - e > 3 || e - a > 3) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%06X is not near 0x%06X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(GeomRenderSCGolden, CubeAndSphere) {
    // Top half red, bottom half blue.
    Testing::RegisterRgbaTexture("fx_halves", 8, 8, [](u32, u32 y) { return y < 4 ? 0xFF0000FFu : 0x0000FFFFu; });
    Shape cube(cVector(160.0f, 200.0f, 0.0f));
    cube.b.cube = {nullptr, 40.0f, 40.0f, 40.0f};
    cube.transform.mRot = cVector(0.0f, 0.0f, 0.7853982f, 0.0f);  // a diamond
    gParticleRenderSC.TextureRegister(&cube.material, const_cast<char*>("fx_white"));
    Shape sphere(cVector(0.0f, 0.0f, 0.0f));
    sphere.b.sphere = {nullptr, 60.0f, 60.0f, 0.0f, 1.0f, 0.0f, 1.0f, 16};
    sphere.transform.mPos = cVector(420.0f, 200.0f, 0.0f, 0.0f);  // a sphere places itself
    gParticleRenderSC.TextureRegister(&sphere.material, const_cast<char*>("fx_halves"));
    ASSERT_TRUE(harness.Frame(
        [&] {
            Begin();
            RenderRegionManager::SetClearColour(region, 0x00202830u);
            BrisaGeomRenderSC::RenderCube(cube.behaviour(), &cube.descriptor, &cube.transform, &cube.bindings);
            BrisaGeomRenderSC::RenderSphere(sphere.behaviour(), &sphere.descriptor, &sphere.transform, &sphere.bindings);
        },
        true));
    const Testing::Picture picture = Testing::FrameHarness::Shown();
    Testing::ExpectGolden("geom_cube_sphere", picture.width, picture.height, picture.Rgba());
    const u32 background = picture.At(20, 20);
    // The particle materials read the colour 0x80 as 1.0: on white texels the cube is white. Turned 45
    // degrees its half-diagonal is 28.3: (185, 200) is inside, (178, 218) is not, though both are inside
    // the unturned square.
    EXPECT_TRUE(Near(picture.At(160, 200), 0xFFFFFFu));
    EXPECT_TRUE(Near(picture.At(185, 200), 0xFFFFFFu));
    EXPECT_EQ(picture.At(178, 218), background);
    // The sphere is a disc of radius 60: its top pole (y + 60, the picture's lower side) shows the
    // texture's top half in red, the other pole blue; nothing beyond the radius.
    EXPECT_TRUE(Near(picture.At(420, 240), 0xFF0000u));
    EXPECT_TRUE(Near(picture.At(420, 160), 0x0000FFu));
    EXPECT_EQ(picture.At(420, 265), background);
    EXPECT_EQ(picture.At(484, 200), background);
    EXPECT_NE(picture.At(470, 200), background);
    gParticleRenderSC.TextureUnRegister(&cube.material);
    gParticleRenderSC.TextureUnRegister(&sphere.material);
}

}  // namespace
