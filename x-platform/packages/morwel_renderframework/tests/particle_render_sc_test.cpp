// The shader-core particle renderer seen through what it submits to the scene: layers and pass order,
// pixel-format switches, vertex colours and texture rectangles, ribbons, near-plane clipping, culling,
// effect lights, lighting values and camera shake.
#include <gtest/gtest.h>

#include <cmath>

#include "Brisa/cParticleRenderSC.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "cCamera.h"
#include "cLights.h"
#include "particle_scene.h"
#include "testing/frame_submissions.h"

namespace {

using ParticleTest::Batch;

// The base fixture is taken with its default arguments. Tests share the global gParticleRenderSC,
// so whatever a test registers there, textures or lights, it takes back before it ends.
class ParticleRenderSCTest : public ParticleTest::Fixture {};

// Resolves the group name to its index, then walks the assigned slots for the entry with that
// group and offset; the slot number is the engine layer. 0xFFFF means no such entry, so a caller
// that compares two results should first rule that value out, as the Init test does.
u32 EngineLayer(const char* group, s16 offset) {
    const s32 g = LayerManager::GetGroupIndex(group);
    for (u32 i = 0; i < LayerManager::assigned_layer; ++i) {
        const LayerManager::LayerMap& m = LayerManager::layer_map[i];
        // Slots may have no group, so the null test has to stand before the index is read.
        if (m.group != nullptr && m.group->index == g && m.layer_offset == offset) {
            return i;
        }
    }
    return 0xFFFF;
}

// A plain TEST, as these conversions are called without any renderer set up. For each table a
// present key is paired with an absent one.
TEST(ParticleRenderSCTables, MaterialEnumerationsAndColourWord) {
    // Blend mode k is alpha mode k + 1; absent keys give 0.
    EXPECT_EQ(ParticleRenderSC::BlendModeToAlphaMode(0), 1u);
    // 25 is the last blend mode with an entry and 26 the first without. A present mode never maps
    // to 0 under the k + 1 rule, so 0 is unambiguous here.
    EXPECT_EQ(ParticleRenderSC::BlendModeToAlphaMode(25), 26u);
    EXPECT_EQ(ParticleRenderSC::BlendModeToAlphaMode(26), 0u);
    EXPECT_EQ(ParticleRenderSC::AlphaTestModeToMethod(7), 7u);
    EXPECT_EQ(ParticleRenderSC::AlphaTestModeToMethod(8), 0u);
    EXPECT_EQ(ParticleRenderSC::ZTestModeToMethod(2), 2u);  // GEQUAL keeps its number
    EXPECT_EQ(ParticleRenderSC::ZTestModeToMethod(6), 0u);
    // Bytes reordered red first; alpha doubled and capped (128 opaque -> 255).
    EXPECT_EQ(ParticleRenderSC::VertexColour(0x80808080u), 0x808080FFu);
    // Low byte first: 0x10 becomes red, 0x20 green, 0x30 blue, and alpha 0x40 doubles to 0x80,
    // giving 0x10203080.
    EXPECT_EQ(ParticleRenderSC::VertexColour(0x40302010u), 0x10203080u);
    // Alpha 0xFF would double to 510; the cap holds it at 255 so that it can't spill into the
    // colour bytes.
    EXPECT_EQ(ParticleRenderSC::VertexColour(0xFF000000u), 0x000000FFu);
}

TEST_F(ParticleRenderSCTest, InitPutsItsMaterialsOnTheFxLayersInOrder) {
    const u32 l50 = EngineLayer("FX", 50), l64 = EngineLayer("FX", 64), l65 = EngineLayer("FX", 65);
    // A missing layer gives 0xFFFF, so the lookups are checked before any material's layer is
    // compared with them.
    ASSERT_NE(l50, 0xFFFFu);
    ASSERT_NE(l64, 0xFFFFu);
    ASSERT_NE(l65, 0xFFFFu);
    const EngineMaterial* clear = EngineMaterialManager::MaterialGetFromId(gParticleRenderSC.mAlphaClearMaterial);
    const EngineMaterial* distort = EngineMaterialManager::MaterialGetFromId(gParticleRenderSC.mDistortMaterial);
    ASSERT_NE(clear, nullptr);
    ASSERT_NE(distort, nullptr);
    EXPECT_EQ(clear->layer(), l50);
    EXPECT_EQ(clear->rstate.alpha_mode(), 4u);
    // The clear and distortion materials carry complementary masks, the low 24 bits here and the
    // top 8 below, so no bit is masked in both.
    EXPECT_EQ(clear->rstate.frame_mask(), 0x00FFFFFFu);
    EXPECT_EQ(clear->rstate.texturing_enabled(), 0u);
    EXPECT_EQ(distort->layer(), l64);
    EXPECT_EQ(distort->rstate.alpha_mode(), 2u);
    EXPECT_EQ(distort->rstate.frame_mask(), 0xFF000000u);
    EXPECT_EQ(EngineMaterialManager::MaterialGetFromId(gParticleRenderSC.mPSMSwapToRGB)->layer(), l65);
    // A distorting material draws its own pass on offset 51 with alpha mode 4, whatever its blend mode.
    cParticleMaterial m{};
    // By the k + 1 rule blend mode 6 would give alpha mode 7, so finding 4 below proves that the
    // distortion flag overrides it.
    m.mFlags = PARTICLE_MAT_FLAG_DISTORTION;
    m.mBlendMode = 6;
    // The material starts zeroed, and a stretch other than 1 can affect the wrap settings, so the
    // plain value 1 is set by hand.
    m.mRibbonStretch = 1.0f;
    gParticleRenderSC.TextureRegister(&m, const_cast<char*>("fx_white"));
    // The material keeps its handle in another integer type; the manager looks up by s16, so it is
    // narrowed at each lookup in these tests.
    const EngineMaterial* own = EngineMaterialManager::MaterialGetFromId(static_cast<s16>(m.mMaterialHandle));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->layer(), EngineLayer("FX", 51));
    EXPECT_EQ(own->rstate.alpha_mode(), 4u);
    gParticleRenderSC.TextureUnRegister(&m);
}

TEST_F(ParticleRenderSCTest, TextureRegisterCarriesTestsWrapAndGroup) {
    struct Case {
        u32 flags;
        float stretch;
        const char* group;
        u32 notWrapU, notWrapV;
        const char* expectGroup;
    };
    // The group must exist before the materials are registered: a name that matches no group ends
    // up in FX, as the last case shows, and the SPARKS case would then fail.
    LayerManager::RegisterGroup("SPARKS", LayerManager::LT_NONE);
    // The expected wrap values are inverted, 1 meaning that the texture does not wrap on that
    // axis.
    const Case cases[] = {
        {0, 1.0f, nullptr, 1, 1, "FX"},
        {PARTICLE_MAT_FLAG_WRAP_U | PARTICLE_MAT_FLAG_WRAP_V, 1.0f, nullptr, 0, 0, "FX"},
        {0, 2.0f, nullptr, 0, 1, "FX"},  // a stretched ribbon wraps in U
        {PARTICLE_MAT_FLAG_LAYERGROUP, 1.0f, "SPARKS", 1, 1, "SPARKS"},
        {PARTICLE_MAT_FLAG_LAYERGROUP, 1.0f, "sparks", 1, 1, "FX"},  // names compare exactly
    };
    for (const Case& c : cases) {
        cParticleMaterial m{};
        m.mFlags = c.flags | PARTICLE_MAT_ALPHA_TEST_ENABLE | PARTICLE_MAT_Z_WRITE_ENABLE | PARTICLE_MAT_Z_TEST_ENABLE;
        m.mRibbonStretch = c.stretch;
        m.mpLayerGroupName = c.group;
        // The layer is an offset inside the chosen group, so the same 7 leads to different engine
        // layers for FX and SPARKS.
        m.mLayer = 7;
        m.mBlendMode = 1;
        m.mAlphaTestMode = 3;
        m.mAlphaTestValue = 40;
        m.mZTestMode = 4;
        gParticleRenderSC.TextureRegister(&m, const_cast<char*>("fx_white"));
        const EngineMaterial* e = EngineMaterialManager::MaterialGetFromId(static_cast<s16>(m.mMaterialHandle));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->texture_list[0].not_wrapping_u(), c.notWrapU) << c.flags << " " << c.stretch;
        EXPECT_EQ(e->texture_list[0].not_wrapping_v(), c.notWrapV);
        EXPECT_EQ(e->layer(), EngineLayer(c.expectGroup, 7));
        // Blend mode 1 arrives as alpha mode 2 by the k + 1 rule, while the alpha test and depth
        // test modes keep their numbers.
        EXPECT_EQ(e->rstate.alpha_mode(), 2u);
        EXPECT_EQ(e->rstate.alphatest_enable(), 1u);
        EXPECT_EQ(e->rstate.alphatest_method(), 3u);
        EXPECT_EQ(e->rstate.alphatest_value(), 40u);
        EXPECT_EQ(e->rstate.zdepthtest_method(), 4u);
        EXPECT_EQ(e->rstate.zwrite_enable(), 1u);
        // Unregistered within the loop, as m is a new local for each case and its handle is lost
        // when the case ends.
        gParticleRenderSC.TextureUnRegister(&m);
    }
}

TEST_F(ParticleRenderSCTest, SpriteQuadFacesTheCameraWithFrameRectangleAndColourWord) {
    Batch b;
    b.material.mFlags = PARTICLE_MAT_FLAG_MULTIFRAME;
    b.material.mFrameCount = 8;
    b.material.mXFrames = 4;
    b.material.mYFrames = 2;
    gParticleRenderSC.TextureRegister(&b.material, const_cast<char*>("fx_white"));
    b.Add(cVector(100, 50, 0), 20.0f, 0x80808080u).mFrame = 5.0f;  // column 1 of row 1
    b.Add(cVector(10, 10, 0), 4.0f, 0x80808080u).mFrame = 9.0f;    // past the count: frame 0
    // Filled inside the frame callback but checked after the frame, so it has to live outside the
    // lambda.
    std::vector<Testing::Submission> subs;
    ASSERT_TRUE(harness.Frame([&] {
        BeginView();
        b.Draw();
        subs = Testing::FrameSubmissions();
    }));
    // Both particles share one submission of the batch's material, and each adds one draw to it.
    ASSERT_EQ(subs.size(), 1u);
    const Testing::Submission& s = subs[0];
    EXPECT_EQ(s.material, static_cast<s16>(b.material.mMaterialHandle));
    EXPECT_EQ(s.record.flags, 0x8020u);
    EXPECT_EQ(s.record.matref1, view.mRenderMatRef);
    ASSERT_EQ(s.draws.size(), 2u);
    const auto& v = s.draws[0].vertices;
    ASSERT_EQ(v.size(), 4u);
    // Right-bottom, left-bottom, left-top, right-top of a 20 x 20 square round (100, 50).
    const float expect[4][2] = {{110, 40}, {90, 40}, {90, 60}, {110, 60}};
    // Column 1 of 4 (1024..2048), row 1 of 2 (2048..4096): V0 (U1, V1), V1 (U0, V1), V2 (U0, V0), V3 (U1, V0).
    const float uv[4][2] = {{2048, 4096}, {1024, 4096}, {1024, 2048}, {2048, 2048}};
    // Texture coordinates are read back as floats; times 4096 they are in 4.12 units again, and
    // the tolerance is half a unit. The order of the corners matters, since positions and texture
    // corners are matched by index.
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].pos[0], expect[k][0]);
        EXPECT_FLOAT_EQ(v[k].pos[1], expect[k][1]);
        EXPECT_EQ(v[k].colour[0], 0x808080FFu);
        EXPECT_NEAR(v[k].tex[0][0] * 4096.0f, uv[k][0], 0.5f);
        EXPECT_NEAR(v[k].tex[0][1] * 4096.0f, uv[k][1], 0.5f);
    }
    // Vertex 1 holds the left edge U0. Had frame 9 been used as it is, its column would be 9 mod 4
    // = 1 and U0 would read 0.25 instead of 0.
    EXPECT_NEAR(s.draws[1].vertices[1].tex[0][0], 0.0f, 1e-4) << "frame 0";
    EXPECT_NEAR(s.draws[1].vertices[0].tex[0][0], 1024.0f / 4096.0f, 1e-4);
    // Two particles were drawn but the counter reads 1: it counts batches, not particles.
    EXPECT_EQ(gParticleRenderSC.mShapeBatches[PARTICLE_SHAPE_SPRITE], 1u);
    gParticleRenderSC.TextureUnRegister(&b.material);
}

// One particle between two frames becomes two quads, the current frame and the next, with the
// alpha shared out by the fraction of mFrame.
TEST_F(ParticleRenderSCTest, InterFrameBlendSplitsAlphaAndFlipsByOptions) {
    Batch b(PARTICLE_SHAPE_QUAD);
    b.material.mFlags = PARTICLE_MAT_FLAG_MULTIFRAME | PARTICLE_MAT_FLAG_INTERFRAMEBLEND;
    b.material.mFrameCount = 4;
    b.material.mXFrames = 4;
    b.material.mYFrames = 1;
    b.material.mUCoordOption = 2;  // random: flips by bit 0 of mPos1.w
    b.material.mVCoordOption = 1;  // always flipped
    gParticleRenderSC.TextureRegister(&b.material, const_cast<char*>("fx_white"));
    sParticle& p = b.Add(cVector(0, 0, 0), 2.0f, 0x80FFFFFFu);
    // Frame 3 is the last of four, so this value tests both the wrap to frame 0 and the 0.25 share
    // of the alpha.
    p.mFrame = 3.25f;
    // As an integer this is 1, with bit 0 set, so U is flipped; an even value would leave it as it
    // was.
    p.mPos1.w = 1.0f;
    std::vector<Testing::Submission> subs;
    ASSERT_TRUE(harness.Frame([&] {
        BeginView();
        b.Draw();
        subs = Testing::FrameSubmissions();
    }));
    ASSERT_EQ(subs.size(), 1u);
    ASSERT_EQ(subs[0].draws.size(), 2u);
    // Frame 3 with 128 - 32 = 96 (doubled: 192), frame 0 (3 + 1 wraps) with trunc(0.25 x 128) = 32 (64).
    const GxVertex& a = subs[0].draws[0].vertices[0];
    const GxVertex& c = subs[0].draws[1].vertices[0];
    // The next frame's share is truncated and the current frame keeps the remainder, so the two
    // always add up to the particle's alpha: 96 + 32 = 128, doubled to 192 + 64.
    EXPECT_EQ(a.colour[0] & 0xFF, 192u);
    EXPECT_EQ(c.colour[0] & 0xFF, 64u);
    // V0 takes (U1, V1); both swapped: (U0, V0) = (3072, 0) for frame 3, (0, 0) for frame 0.
    EXPECT_NEAR(a.tex[0][0], 0.75f, 1e-4);
    // The sheet has one row, so V spans 0 to 1 and an unflipped vertex 0 would read 1.0 here.
    EXPECT_NEAR(a.tex[0][1], 0.0f, 1e-4);
    // Frame 0 spans U 0 to 0.25; without the flip this would be 0.25.
    EXPECT_NEAR(c.tex[0][0], 0.0f, 1e-4);
    gParticleRenderSC.TextureUnRegister(&b.material);
}

TEST_F(ParticleRenderSCTest, DistortingBatchDrawsDistortionFirstAndSwitchesPixelFormatOncePerFrame) {
    Batch b;
    b.material.mFlags = PARTICLE_MAT_FLAG_DISTORTION;
    b.material.mDistortionFactor = 2.0f;
    gParticleRenderSC.TextureRegister(&b.material, const_cast<char*>("fx_white"));
    b.Add(cVector(320, 200, 0), 40.0f, 0x80FFFFFFu);
    std::vector<Testing::Submission> subs;
    u32 drawnBefore = 0;
    ASSERT_TRUE(harness.Frame([&] {
        BeginView();
        gParticleRenderSC.RenderUpdate();
        // Read after RenderUpdate, so that the difference below counts just the lists written by
        // the two Draw calls.
        drawnBefore = gParticleRenderSC.mDisplayLists;
        // The same batch is drawn twice to tell work done per batch from work done once a frame:
        // the passes double, the pixel-format switches do not.
        b.Draw();
        b.Draw();
        subs = Testing::FrameSubmissions();
    }));
    u32 psm = 0, distortion = 0, own = 0;
    s32 firstDistortion = -1, firstOwn = -1;
    for (size_t i = 0; i < subs.size(); ++i) {
        const Testing::Submission& s = subs[i];
        // Sorts the submissions by kind. The immediate ones are expected to be the pixel-format
        // switches; the rest are told apart by their material.
        if (s.record.flags & PRIMFLAG_IMMEDIATE) {
            ++psm;
            EXPECT_TRUE(s.material == gParticleRenderSC.mPSMSwapToRGBA || s.material == gParticleRenderSC.mPSMSwapToRGB);
        } else if (s.material == gParticleRenderSC.mDistortMaterial) {
            ++distortion;
        } else if (s.material == static_cast<s16>(b.material.mMaterialHandle)) {
            ++own;
        }
    }
    EXPECT_EQ(psm, 2u) << "the two switches once, for the first distorting batch";
    EXPECT_EQ(distortion, 2u);
    EXPECT_EQ(own, 2u);
    (void)firstDistortion;
    (void)firstOwn;
    // Two batches times two passes, distortion and own; the switches add nothing to this counter.
    EXPECT_EQ(gParticleRenderSC.mDisplayLists - drawnBefore, 4u);
    EXPECT_TRUE(gParticleRenderSC.mbDistortionReady);
    // Distortion before own pass: the display lists were written in that order.
    const Testing::Submission* d = nullptr;
    const Testing::Submission* o = nullptr;
    for (const auto& s : subs) {
        // The null checks keep the first submission found of each pass. The order is then judged
        // by record.prim, not by position in subs.
        if (s.material == gParticleRenderSC.mDistortMaterial && d == nullptr) d = &s;
        if (s.material == static_cast<s16>(b.material.mMaterialHandle) && o == nullptr) o = &s;
    }
    ASSERT_TRUE(d != nullptr && o != nullptr);
    EXPECT_LT(d->record.prim, o->record.prim);
    // Sprites keep world positions in the distortion pass; texture coordinates come from the screen
    // position scaled by 2 about the quad's centre: x 300..340 -> 280..360, times 4096 / width.
    const RenderRegion& r = RenderRegionManager::RenderRegionList[region];
    ASSERT_EQ(d->draws.size(), 1u);
    const GxVertex& v0 = d->draws[0].vertices[0];  // right-bottom: (340, 180)
    EXPECT_FLOAT_EQ(v0.pos[0], 340.0f);
    EXPECT_NEAR(v0.tex[0][0] * 4096.0f, std::trunc(4096.0f / r.VirtualWidth * 360.0f), 1.0f);
    // The same scaling in y: the vertex at 180 lies 20 from the centre at 200, doubled to 40,
    // which gives 160. The value is truncated to a whole 4.12 unit, hence the tolerance of 1.
    EXPECT_NEAR(v0.tex[0][1] * 4096.0f, std::trunc(4096.0f / r.VirtualHeight * 160.0f), 1.0f);
    gParticleRenderSC.TextureUnRegister(&b.material);
}

TEST_F(ParticleRenderSCTest, QuadDistortionPassClipsAtTheNearPlane) {
    // The camera's front plane: d(p) = z + 10; inside from z = -9.
    cCamera cam;
    cam.mFront.normal = cVector(0, 0, 1, 0);
    cam.mFront.offset = 10.0f;
    struct Case {
        float z[4];
        u32 points;
    };
    // The cut keeps each inside corner and adds a point where an edge crosses the plane. One
    // corner behind leaves 3 + 2 = 5 points, two neighbours behind 2 + 2 = 4, three behind 1 + 2 =
    // 3.
    const Case cases[] = {
        {{0, 0, 0, 0}, 4},
        {{-20, -20, -20, -20}, 0},
        {{-20, 0, 0, 0}, 5},    // one corner behind
        {{-20, -20, 0, 0}, 4},  // an edge behind
        {{-20, -20, -20, 0}, 3},
    };
    for (const Case& c : cases) {
        cVector in[4] = {cVector(0, 0, c.z[0]), cVector(1, 0, c.z[1]), cVector(1, 1, c.z[2]), cVector(0, 1, c.z[3])};
        // Five is the most that one plane can leave of a convex quad, so the output array must
        // hold at least five points.
        cVector out[5];
        const u32 n = cParticleRenderSC::ClipPoints(in, out, cam);
        EXPECT_EQ(n, c.points);
        for (u32 k = 0; k < n; ++k) {
            // Inside means a distance of at least 1, not 0, so points are cut a little before the
            // plane itself; the small slack allows for float rounding.
            EXPECT_GE(cam.mFront.Distance(out[k]), 1.0f - 1e-4f);
        }
    }
    // Corners wholly in front come back unchanged; a crossing point sits the inside point's distance
    // above the plane along the edge: from z 0 (d 10) towards z -20, 9 units along: z -9.
    cVector in[4] = {cVector(0, 0, 0), cVector(1, 0, 0), cVector(1, 0, -20), cVector(0, 0, -20)};
    cVector out[5];
    ASSERT_EQ(cParticleRenderSC::ClipPoints(in, out, cam), 4u);
    EXPECT_FLOAT_EQ(out[0].z, 0.0f);
    // Corners 0 and 1 are kept, so out[2] is the crossing on the edge from corner 1 to corner 2.
    // Distances run from 10 to -10 over 20 units, and 1 is reached after 9 of them.
    EXPECT_FLOAT_EQ(out[2].z, -9.0f);

    // Through the renderer: fewer than three points draw nothing, five draw a quad and a triangle.
    Batch b(PARTICLE_SHAPE_QUAD);
    b.material.mFlags = PARTICLE_MAT_FLAG_DISTORTION;
    b.material.mDistortionFactor = 1.0f;
    gParticleRenderSC.TextureRegister(&b.material, const_cast<char*>("fx_white"));
    b.Add(cVector(100, 100, -30), 10.0f, 0x80FFFFFFu);  // behind: nothing
    sParticle& tilted = b.Add(cVector(200, 100, 0), 10.0f, 0x80FFFFFFu);
    tilted.mRotY = 1.5f;  // one side swings behind the plane
    std::vector<Testing::Submission> subs;
    ASSERT_TRUE(harness.Frame([&] {
        BeginView();
        b.Draw();
        subs = Testing::FrameSubmissions();
    }));
    u32 distortionDraws = 0;
    for (const auto& s : subs) {
        // The batch's own pass can appear in subs as well, so just the draws with the distortion
        // material are counted and checked.
        if (s.material == gParticleRenderSC.mDistortMaterial) {
            for (const auto& d : s.draws) {
                ++distortionDraws;
                for (const GxVertex& v : d.vertices) {
                    // This repeats the distance z + 10 used for cam above, so it relies on
                    // BeginView giving the same front plane; a change to one needs the other
                    // changed too.
                    EXPECT_GE(v.pos[2] + 10.0f, 1.0f - 1e-3f);
                }
            }
        }
    }
    EXPECT_EQ(distortionDraws, 1u) << "the particle behind the plane gives no quad";
    gParticleRenderSC.TextureUnRegister(&b.material);
}

TEST_F(ParticleRenderSCTest, RibbonFadesInJoinsSegmentsAndGrowsUnreleasedPoints) {
    Batch b(PARTICLE_SHAPE_RIBBON_QUAD);
    // With pivot x 0.5 and size 10, a point at x 100 gets an edge from 95 to 105, as checked
    // below.
    b.behaviour.mPivotPoint = cVector(0.5f, 0.0f, 0.0f, 0.0f);
    // The fade at the ribbon's start is spread over this many points: point k has k / 2 of its
    // alpha, and is full from k = 2.
    b.behaviour.mRibbonParticleCount = 2;
    b.material.mRibbonStretch = 0.5f;
    gParticleRenderSC.TextureRegister(&b.material, const_cast<char*>("fx_white"));
    for (int k = 0; k < 3; ++k) {
        b.Add(cVector(100, 100.0f + 20.0f * k, 0), 10.0f, 0x80FFFFFFu).mPos1.w = 4.0f;  // released
    }
    sParticle& head = b.Add(cVector(100, 200, 0), 10.0f, 0x80FFFFFFu);
    // The share of the way from the previous point that the head has covered: 140 + 0.5 x (200 -
    // 140) = 170.
    head.mPos.w = 0.5f;  // unreleased, half grown
    head.mPos1.w = 0.0f;
    std::vector<Testing::Submission> subs;
    ASSERT_TRUE(harness.Frame([&] {
        BeginView();
        b.Draw();
        subs = Testing::FrameSubmissions();
    }));
    ASSERT_EQ(subs.size(), 3u) << "the first point only stores its edge; one segment per later point";
    // Point 0 alpha 0, point 1 alpha 128 / 2 = 64 (doubled 128), point 2 full.
    EXPECT_EQ(subs[0].draws[0].vertices[0].colour[0] & 0xFF, 0u);
    // Vertex 0 belongs to the segment's earlier point and vertex 2 to its later one, so the fade
    // runs along the segment from one point's alpha to the next.
    EXPECT_EQ(subs[0].draws[0].vertices[2].colour[0] & 0xFF, 128u);
    // Alpha 128 doubles to 256 and is capped at 255.
    EXPECT_EQ(subs[1].draws[0].vertices[2].colour[0] & 0xFF, 255u);
    // Segment 1 joins point 1's edge (y 120) to point 2's (y 140); x from 95 to 105.
    const auto& v = subs[1].draws[0].vertices;
    EXPECT_FLOAT_EQ(v[0].pos[1], 120.0f);
    EXPECT_FLOAT_EQ(v[2].pos[1], 140.0f);
    EXPECT_FLOAT_EQ(v[0].pos[0], 95.0f);
    EXPECT_FLOAT_EQ(v[1].pos[0], 105.0f);
    // U runs index x stretch: 0.5 -> 1.0 from base 0, so 2048 -> 4096.
    EXPECT_NEAR(v[0].tex[0][0] * 4096.0f, 2048.0f, 0.5f);
    EXPECT_NEAR(v[2].tex[0][0] * 4096.0f, 4096.0f, 0.5f);
    // The unreleased head reaches half-way from y 140 to y 200.
    EXPECT_FLOAT_EQ(subs[2].draws[0].vertices[2].pos[1], 170.0f);
    gParticleRenderSC.TextureUnRegister(&b.material);
}

// With two points there is one segment, and its far edge has U = 1 x stretch. The wrapped value is
// 16.0 lower, a whole number of texture repeats, so a wrapping texture shows the same texel.
TEST_F(ParticleRenderSCTest, RibbonStretchWrapsTheSixteenBitCoordinate) {
    Batch b(PARTICLE_SHAPE_RIBBON_QUAD);
    b.behaviour.mPivotPoint = cVector(0.5f, 0.0f, 0.0f, 0.0f);
    b.material.mRibbonStretch = 9.0f;  // U from 0 to 9: 36864 is past 8.0 in 4.12
    gParticleRenderSC.TextureRegister(&b.material, const_cast<char*>("fx_white"));
    b.Add(cVector(10, 10, 0), 4.0f, 0x80FFFFFFu).mPos1.w = 4.0f;
    b.Add(cVector(10, 20, 0), 4.0f, 0x80FFFFFFu).mPos1.w = 4.0f;
    std::vector<Testing::Submission> subs;
    ASSERT_TRUE(harness.Frame([&] {
        BeginView();
        b.Draw();
        subs = Testing::FrameSubmissions();
    }));
    ASSERT_EQ(subs.size(), 1u);
    // 36864 as a signed 16-bit 4.12 value is -28672: -7.0.
    EXPECT_NEAR(subs[0].draws[0].vertices[2].tex[0][0], -7.0f, 1e-3);
    gParticleRenderSC.TextureUnRegister(&b.material);
}

TEST_F(ParticleRenderSCTest, CellCullAndVisibility) {
    Batch b;
    gParticleRenderSC.TextureRegister(&b.material, const_cast<char*>("fx_white"));
    cParticleLocator locator{};
    b.bindings.mpLocator = &locator;
    locator.mRenderInfo = 3;
    b.Add(cVector(10, 10, 0), 4.0f, 0x80FFFFFFu);
    // Marks cell 5 in a global set; the cases that use cell 3 rely on it not being marked there.
    Visibility::CVisibilityCull::mvisiblecells.Set(5);
    struct Case {
        u32 world;
        u32 descFlags;
        u32 cell;
        u32 expected;
    };
    // The first row is the one that gets dropped. Each later row changes a single field of it, so
    // a failure points at the one condition that should have let the batch through.
    const Case cases[] = {
        {0, 0, 3, 0},                         // world 0, cell not visible: dropped
        {0, 0, 5, 1},                         // visible cell
        {1, 0, 3, 1},                         // other worlds draw it
        {0, PARTICLE_DES_CELL_RENDER, 3, 1},  // so do cell-render descriptors
        {0, 0, 200, 1},                       // cells of 128 and more pass
    };
    for (const Case& c : cases) {
        std::vector<Testing::Submission> subs;
        b.descriptor.mFlags = c.descFlags;
        locator.mRenderInfo = c.cell;
        ASSERT_TRUE(harness.Frame([&] {
            BeginView();
            // Set between BeginView and Draw, so that the draw sees the case's world.
            view.mWorldIndex = c.world;
            b.Draw();
            subs = Testing::FrameSubmissions();
        }));
        // The batch has one particle, so it gives one submission or none; the streamed values name
        // the failing case.
        EXPECT_EQ(subs.size(), c.expected) << c.world << " " << c.descFlags << " " << c.cell;
    }
    // No view: nothing is visible; with one, the LOD distance and the front plane decide.
    gParticleRenderSC.mpView = nullptr;
    EXPECT_FALSE(gParticleRenderSC.IsVisible(cVector(0, 0, 0), 1.0f, 0, nullptr));
    sRenderView v;
    // World 1 is used because the table above shows that cells do not cull there.
    v.mWorldIndex = 1;
    v.mCam.mPos = cVector(0, 0, 0, 1);
    // Zeroed side planes give distance 0 for every point, which never lies behind them by more
    // than the radius. That leaves the front plane and the LOD distance to decide.
    for (cPlane* p : {&v.mCam.mLeft, &v.mCam.mRight, &v.mCam.mTop, &v.mCam.mBottom}) {
        p->normal = cVector(0, 0, 0, 0);
        p->offset = 0.0f;
    }
    v.mCam.mFront.normal = cVector(0, 0, 1, 0);
    v.mCam.mFront.offset = 0.0f;
    gParticleRenderSC.mpView = &v;
    EXPECT_TRUE(gParticleRenderSC.IsVisible(cVector(0, 0, 50), 1.0f, 0, nullptr));
    // The distance is -5, further behind than the radius of 1. At -0.5 in the next check the
    // sphere still reaches over the plane, so it counts as visible.
    EXPECT_FALSE(gParticleRenderSC.IsVisible(cVector(0, 0, -5), 1.0f, 0, nullptr)) << "behind the front plane";
    EXPECT_TRUE(gParticleRenderSC.IsVisible(cVector(0, 0, -0.5f), 1.0f, 0, nullptr)) << "within its radius";
    // The radius is taken off first: 1001 - 1 = 1000 is already too far, so the limit itself is
    // excluded, while 1000.5 - 1 = 999.5 passes.
    EXPECT_FALSE(gParticleRenderSC.IsVisible(cVector(0, 0, 1001), 1.0f, 0, nullptr)) << "at LOD group 0's 1000 less its radius";
    EXPECT_TRUE(gParticleRenderSC.IsVisible(cVector(0, 0, 1000.5f), 1.0f, 0, nullptr));
    // The renderer holds a pointer to the local v, so it must be cleared before the test returns
    // and v is gone.
    gParticleRenderSC.mpView = nullptr;
    gParticleRenderSC.TextureUnRegister(&b.material);
}

TEST_F(ParticleRenderSCTest, EffectLightsLiveInFxLightsAndShakeReachesTheCamera) {
    // The effect lights are global, so the set is emptied first; the check for a reused handle
    // near the end starts from this state.
    cLights::Singleton.fx_lights.Reset();
    cBrisaLightDescriptor d{};
    d.mSet = cLight::LIGHTSET_PEOPLE;
    const u32 ambient = gParticleRenderSC.LightRegister(1, &d);
    const u32 directional = gParticleRenderSC.LightRegister(2, &d);
    const u32 point = gParticleRenderSC.LightRegister(3, &d);
    EXPECT_EQ(gParticleRenderSC.LightRegister(4, &d), 0u) << "spot lights register nothing";
    cLightSettings& fx = cLights::Singleton.fx_lights;
    EXPECT_EQ(fx.GetLight(ambient)->type, cLight::eAMBIENT);
    EXPECT_EQ(fx.GetLight(directional)->type, cLight::eDIRECTIONAL);
    EXPECT_EQ(fx.GetLight(point)->type, cLight::ePOINT);
    EXPECT_EQ(fx.GetLight(point)->lightset, cLight::LIGHTSET_PEOPLE);
    // A point light starts with size 1 and takes the behaviour's size only at LightUpdate, which
    // sets 7 below.
    EXPECT_FLOAT_EQ(fx.GetLight(point)->size, 1.0f);

    cBrisaLightBehaviour beh{};
    // Channels are divided by 128, so 64 gives 0.5 and 255 gives just under 2: light colours may
    // go above 1.
    beh.mRGBA = cColour8(64, 128, 255, 128);
    beh.mDir = cVector(0, -1, 0, 0);
    beh.mPos = cVector(1, 2, 3, 0);
    beh.mSize = 7.0f;
    cMatrix m;
    m.BuildIdentity();
    // Only the translation is set, so the point light lands at the plain sum: 1 + 10 = 11 in x and
    // 3 + 30 = 33 in z. Its w is expected to be 0, not the 1 held here.
    m.wa = cVector(10, 20, 30, 1);
    gParticleRenderSC.LightUpdate(directional, 2, &beh, m, true);
    gParticleRenderSC.LightUpdate(point, 3, &beh, m, true);
    const cLight* dl = fx.GetLight(directional);
    EXPECT_FLOAT_EQ(dl->colour.x, 0.5f);
    EXPECT_FLOAT_EQ(dl->colour.z, 255.0f / 128.0f);
    EXPECT_FLOAT_EQ(dl->direction.y, -1.0f) << "the direction is not transformed";
    const cLight* pl = fx.GetLight(point);
    EXPECT_FLOAT_EQ(pl->position.x, 11.0f);
    EXPECT_FLOAT_EQ(pl->position.z, 33.0f);
    EXPECT_FLOAT_EQ(pl->position.w, 0.0f);
    EXPECT_FLOAT_EQ(pl->size, 7.0f);
    EXPECT_EQ(pl->flags, 1u);
    gParticleRenderSC.LightUpdate(0xFFFFFFFFu, 3, &beh, m, true);  // no light: nothing
    for (u32 h : {ambient, directional, point}) {
        gParticleRenderSC.LightUnRegister(h, 1);
    }
    // A new light gets the first handle back, which shows that the slot was freed. This light is
    // itself removed by the Reset that follows.
    EXPECT_EQ(fx.CreateLight(), ambient) << "released";
    fx.Reset();

    cVector pos(1, 2, 3, 0), rot(0.1f, 0.2f, 0.3f, 0);
    gParticleRenderSC.CameraShakeUpdate(pos, rot);
    EXPECT_FLOAT_EQ(CameraMan::mCameraShakePos.y, 2.0f);
    EXPECT_FLOAT_EQ(CameraMan::mCameraShakeRot.z, 0.3f);
    // The shake vectors are static and outlive the test, so they are put back to zero to keep
    // later tests from starting with a shaken camera.
    CameraMan::mCameraShakePos = cVector(0, 0, 0, 0);
    CameraMan::mCameraShakeRot = cVector(0, 0, 0, 0);
}

}  // namespace
