// Fog maps: packing, mixing by weight, projections, which objects are fogged with which fog material, the
// effects' depth-fog table per full view, and the fog maps' texture and material registrations.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BrisaFog.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "cFogMapRender.h"
#include "cRenderFrameWork.h"
#include "testing/render_framework_harness.h"

namespace {

using Testing::RenderFrameworkHarness;

// Absolute tolerance for the mixed values and projected coordinates, which go through float
// divisions such as 1 / 1.5 and so can't be compared exactly.
constexpr float kTol = 1e-5f;

// Sums the per-layer material counts over the whole material manager. The total means little by
// itself; tests take it before and after an operation to see whether registrations were given
// back.
s32 LiveMaterials() {
    s32 count = 0;
    for (s32 c : EngineMaterialManager::LayerMaterialCount) {
        count += c;
    }
    return count;
}

// An axis-aligned cube from its centre and half its edge length: centre z 5 with half 2 spans z 3
// to 7. InFog places such a box with the object's matrix.
cBound Box(const cVector& centre, float half) {
    cBound b;
    b.min = cVector(centre.x - half, centre.y - half, centre.z - half, 0.0f);
    b.max = cVector(centre.x + half, centre.y + half, centre.z + half, 0.0f);
    return b;
}

cMatrix Identity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}

// Runs the fog map module inside a render framework harness. The module under test is the
// process-wide singleton, so whatever a test changes on it or on its static switches lasts into
// the next test unless it is put back here or in the test.
class FogMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The effects' fog table is a singleton too; it starts from default values so that no
        // enabled flag or plane from an earlier test is seen.
        cBrisaFog::mSingleton = cBrisaFog{};
        harness = std::make_unique<RenderFrameworkHarness>();
    }
    void TearDown() override {
        // Destroying a fog map unregisters its texture and materials, so this comes before the
        // harness is torn down. Maps a test destroyed itself must already be out of the list,
        // which is what Forget sees to.
        for (FogMapInstance* f : made) {
            fog.DestroyFogMap(f);
        }
        harness.reset();
        cFogMapRender::mParticleFogFlag = 0;
        cBrisaFog::mSingleton = cBrisaFog{};
    }

    // A fog map as the level's plugin sets one up.
    FogMapInstance* Place(const cVector& position, float radius, float falloff, const cVector& colour, float zNear, float zFar,
                          const char* texture = "fogmap",
                          cFogMapRender::ProjectionType type = cFogMapRender::FOGMAP_PROJ_CAMERA_Z, float bottom = 0.0f,
                          float top = 10.0f) {
        // Returns null when the module has no free slot, and then nothing is recorded. A null
        // texture name is accepted and gives a fog map that takes up a slot without an image.
        FogMapInstance* f = fog.CreateFogMap();
        if (f == nullptr) {
            return nullptr;
        }
        // The list keeps creation order, so tests can name the first fog map placed as made[0].
        made.push_back(f);
        cFogMapRender::SetPosition(f, position);
        cFogMapRender::SetRadius(f, radius);
        cFogMapRender::SetFalloffStart(f, falloff);
        cFogMapRender::SetTextureName(f, texture, 0);
        cFogMapRender::SetColour(f, colour);
        cFogMapRender::SetProjectionType(f, type);
        cFogMapRender::SetNear(f, zNear);
        cFogMapRender::SetFar(f, zFar);
        cFogMapRender::SetBottom(f, bottom);
        cFogMapRender::SetTop(f, top);
        return f;
    }
    // Destroys a fog map before the end of the test and drops it from the clean-up list. The
    // pointer is taken by value, so passing an element such as made[3] is fine although the erase
    // moves the elements behind it.
    void Forget(FogMapInstance* f) {
        fog.DestroyFogMap(f);
        std::erase(made, f);
    }

    // One frame seen from `pos` looking down +z.
    const sRenderView& FrameFrom(const cVector& pos) {
        // The camera record is written at 300 ticks before the frame runs, and the frame leaves
        // the mixed fog in the singleton for later InFog calls. The result refers to the
        // framework's own view and is not a copy, so a later frame can change what a caller holds.
        RenderFrameworkHarness::Camera(0, RenderFrameworkHarness::Record(pos), cTime(300));
        EXPECT_TRUE(harness->Frame());
        return harness->Framework().mRenderScene.mViews[0];
    }

    // A camera with just a position and level axes, looking down +z. Update() is not called, so it
    // suits MixFog and CalcFogProjection, which are tested here without a rendered frame.
    static cCamera CameraAt(const cVector& pos) {
        cCamera cam;
        cam.mPos = cVector(pos.x, pos.y, pos.z, 1.0f);
        cam.mDir = cVector(0.0f, 0.0f, 1.0f, 0.0f);
        cam.mSide = cVector(1.0f, 0.0f, 0.0f, 0.0f);
        cam.mUp = cVector(0.0f, 1.0f, 0.0f, 0.0f);
        return cam;
    }

    cFogMapRender& fog = cFogMapRender::mSingleton;
    std::unique_ptr<RenderFrameworkHarness> harness;
    std::vector<FogMapInstance*> made;
};

// Channels scale by 127.5 and are cut to whole numbers, with red in the lowest byte and alpha in
// the highest: 1.0 gives 127 (0x7F), 0.5 gives 63 (0x3F) and 2.0 gives 255. Alpha stops at 0x80,
// negative and NaN channels become 0, and larger colours stop at 0xFF.
TEST_F(FogMapTest, ColoursPackAtHalfIntensityPerUnitWithAlphaAtMost128) {
    struct Case {
        cVector colour;
        u32 rgba;
    };
    for (const Case& c : {Case{cVector(0.0f, 0.0f, 0.0f, 1.0f), 0x7F000000u}, Case{cVector(0.0f, 0.0f, 0.0f, 2.0f), 0x80000000u},
                          Case{cVector(2.0f, 0.0f, 0.0f, 0.0f), 0x000000FFu}, Case{cVector(1.0f, 0.5f, 2.0f, 0.5f), 0x3FFF3F7Fu},
                          Case{cVector(-1.0f, 3.0f, NAN, 9.0f), 0x8000FF00u}}) {
        // Made without Place and destroyed within the loop, so the cases never pile up against the
        // limit on fog maps.
        FogMapInstance* f = fog.CreateFogMap();
        ASSERT_NE(f, nullptr);
        cFogMapRender::SetColour(f, c.colour);
        EXPECT_EQ(f->rgba, c.rgba) << c.colour.x << " " << c.colour.y << " " << c.colour.z << " " << c.colour.w;
        fog.DestroyFogMap(f);
    }
    cFogMapRender::SetColour(nullptr, cVector(1.0f, 1.0f, 1.0f, 1.0f));  // ignored
}

TEST_F(FogMapTest, EightFogMapsAtMost) {
    for (u32 i = 0; i < cFogMapRender::kMaxFogMaps; ++i) {
        // No texture is given, so the limit met here is that of the fog map slots alone.
        ASSERT_NE(Place(cVector(0.0f, 0.0f, 0.0f), 10.0f, 0.5f, cVector(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 2.0f, nullptr), nullptr);
    }
    EXPECT_EQ(fog.CreateFogMap(), nullptr) << "a ninth";
    EXPECT_EQ(fog.FogMapCount(), 8u);
    // Frees a slot in the middle; the next creation must succeed and bring the count back to
    // eight, which shows that freed slots are reused.
    Forget(made[3]);
    EXPECT_NE(Place(cVector(0.0f, 0.0f, 0.0f), 10.0f, 0.5f, cVector(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 2.0f, nullptr), nullptr);
    EXPECT_EQ(fog.FogMapCount(), 8u);
}

TEST_F(FogMapTest, MixingWeighsFogMapsByTheCameraDistance) {
    Place(cVector(0.0f, 0.0f, 0.0f), 10.0f, 0.5f, cVector(1.0f, 0.5f, 0.25f, 1.0f), 4.0f, 8.0f);
    FogMapInstance mixed{};
    struct Case {
        float distance;
        bool fogged;
        float weight;  // the mixed opacity: the weight times the opacity of 1
    };
    // Falloff starts at 0.5 x 10 = 5 from the centre. Up to there the weight is 1, then it falls
    // linearly to 0 at the radius: at 7.5 it is (10 - 7.5) / (10 - 5) = 0.5. Exactly at the radius
    // the weight is 0 and counts as not fogged.
    for (const Case& c : {Case{3.0f, true, 1.0f}, Case{5.0f, true, 1.0f}, Case{7.5f, true, 0.5f}, Case{10.0f, false, 0.0f},
                          Case{20.0f, false, 0.0f}}) {
        FogMap_Image* image = nullptr;
        // The same output is used for the whole series, so the cases out of reach also show that
        // MixFog writes an opacity of 0 instead of leaving the 0.5 of the case before.
        EXPECT_EQ(fog.MixFog(CameraAt(cVector(0.0f, c.distance, 0.0f)), mixed, image), c.fogged) << c.distance;
        EXPECT_NEAR(mixed.colour.w, c.weight, kTol) << c.distance;
        if (c.fogged) {
            EXPECT_EQ(image, &made[0]->fogmap_image);
            // Colour and distances are divided by the total weight, so at weight 0.5 they are
            // still the map's own values; the fading shows in the opacity alone.
            EXPECT_NEAR(mixed.colour.x, 1.0f, kTol) << "one fog map: its own colour";
            EXPECT_NEAR(mixed.z_near, 4.0f, kTol);
            EXPECT_NEAR(mixed.z_far, 8.0f, kTol);
        }
    }
}

TEST_F(FogMapTest, MixingAveragesByWeightAndTheHeaviestOrNearestSuppliesTheImage) {
    // Falloff starts 50 away, so at distances 2 and 3 both maps have weight 1 and the averages are
    // plain means: near (10 + 20) / 2 = 15, top (10 + 6) / 2 = 8. The differing opacities show
    // that opacity is not averaged, which would give 0.75.
    FogMapInstance* a = Place(cVector(-2.0f, 0.0f, 0.0f), 100.0f, 0.5f, cVector(1.0f, 0.0f, 0.0f, 0.5f), 10.0f, 30.0f);
    FogMapInstance* b = Place(cVector(3.0f, 0.0f, 0.0f), 100.0f, 0.5f, cVector(0.0f, 1.0f, 0.0f, 1.0f), 20.0f, 40.0f,
                              "fogmap", cFogMapRender::FOGMAP_PROJ_CAMERA_Z_WORLD_Y, 2.0f, 6.0f);
    FogMapInstance mixed{};
    FogMap_Image* image = nullptr;
    ASSERT_TRUE(fog.MixFog(CameraAt(cVector(0.0f, 0.0f, 0.0f)), mixed, image));
    EXPECT_EQ(image, &a->fogmap_image) << "equal weights: the nearer";
    EXPECT_NEAR(mixed.colour.x, 0.5f, kTol);
    EXPECT_NEAR(mixed.colour.y, 0.5f, kTol);
    EXPECT_NEAR(mixed.colour.w, 1.0f, kTol) << "the larger opacity";
    EXPECT_NEAR(mixed.z_near, 15.0f, kTol);
    EXPECT_NEAR(mixed.z_far, 35.0f, kTol);
    EXPECT_NEAR(mixed.y_bottom, 1.0f, kTol);
    EXPECT_NEAR(mixed.y_top, 8.0f, kTol);
    EXPECT_EQ(mixed.projection_type, cFogMapRender::FOGMAP_PROJ_CAMERA_Z_WORLD_Y) << "the last contributing";
    // The packed colour is made from the mixed colour, not mixed from the packed colours of the
    // two maps.
    EXPECT_EQ(mixed.rgba, PackFogColour(cVector(0.5f, 0.5f, 0.0f, 1.0f)));

    // a at half weight (radius 4, no falloff, 2 away): b is heavier though farther.
    cFogMapRender::SetRadius(a, 4.0f);
    cFogMapRender::SetFalloffStart(a, 0.0f);
    // The weight of a is now (4 - 2) / (4 - 0) = 0.5 against 1 for b, so the sums are divided by
    // 1.5 and the near distance becomes 25 / 1.5, about 16.67. Weight decides the image first;
    // distance only settles a tie.
    ASSERT_TRUE(fog.MixFog(CameraAt(cVector(0.0f, 0.0f, 0.0f)), mixed, image));
    EXPECT_EQ(image, &b->fogmap_image);
    EXPECT_NEAR(mixed.colour.x, 0.5f / 1.5f, kTol);
    EXPECT_NEAR(mixed.colour.y, 1.0f / 1.5f, kTol);
    EXPECT_NEAR(mixed.z_near, (0.5f * 10.0f + 20.0f) / 1.5f, kTol);
}

TEST_F(FogMapTest, ProjectionsMapDepthToUAndHeightToV) {
    FogMapInstance f{};
    // The camera raised and looking down a little: the band's frame stays level.
    cCamera cam = CameraAt(cVector(5.0f, 2.0f, -3.0f));
    cam.mDir = cVector(0.0f, -0.6f, 0.8f, 0.0f);
    struct Case {
        cFogMapRender::ProjectionType type;
        // Top comes before bottom, as CalcFogProjection takes them; Place has them the other way
        // round.
        float zNear, zFar, top, bottom;
        cVector point;  // depth-space point for CAMERA_Z, world point for the banded kind
        float u, v;
    };
    const cFogMapRender::ProjectionType Z = cFogMapRender::FOGMAP_PROJ_CAMERA_Z;
    const cFogMapRender::ProjectionType Y = cFogMapRender::FOGMAP_PROJ_CAMERA_Z_WORLD_Y;
    // For depth, u = (z - near) / (far - near), so 20 between 10 and 30 gives 0.5, and v stays 1.
    // The banded kind measures depth along the level forward direction: z 17 seen from z -3 is 20
    // away, again 0.5, where the tilted direction would give 14.8. Its v runs down from the top:
    // (8 - 4) / 8 = 0.5. An empty range is divided by 1.
    for (const Case& c : {
             Case{Z, 10.0f, 30.0f, 0, 0, cVector(7.0f, -4.0f, 20.0f), 0.5f, 1.0f},
             Case{Z, 10.0f, 30.0f, 0, 0, cVector(0.0f, 0.0f, 10.0f), 0.0f, 1.0f},
             Case{Z, 10.0f, 10.0f, 0, 0, cVector(0.0f, 0.0f, 12.0f), 2.0f, 1.0f},  // no range: 1
             Case{Y, 10.0f, 30.0f, 8.0f, 0.0f, cVector(5.0f, 4.0f, 17.0f), 0.5f, 0.5f},
             Case{Y, 10.0f, 30.0f, 8.0f, 0.0f, cVector(9.0f, 8.0f, 27.0f), 1.0f, 0.0f},
             Case{Y, 10.0f, 30.0f, 3.0f, 3.0f, cVector(5.0f, 1.0f, 17.0f), 0.5f, 2.0f},  // no height: 1
         }) {
        const cMatrix P = f.CalcFogProjection(cam, c.type, c.zNear, c.zFar, c.top, c.bottom);
        const cVector uv = P.Apply(c.point);
        EXPECT_NEAR(uv.x, c.u, kTol) << c.type << " " << c.point.y;
        EXPECT_NEAR(uv.y, c.v, kTol) << c.type << " " << c.point.y;
        // These two elements hold the scale and offset of v, where an unguarded division by a zero
        // band height would leave an infinity or NaN.
        EXPECT_TRUE(std::isfinite(P.ya.y) && std::isfinite(P.wa.y));
    }
}

TEST_F(FogMapTest, ObjectsAreFoggedWhenTheyReachBeyondTheNearDistance) {
    Place(cVector(0.0f, 0.0f, 0.0f), 50.0f, 0.5f, cVector(1.0f, 1.0f, 1.0f, 1.0f), 10.0f, 30.0f);
    const sRenderView& view = FrameFrom(cVector(0.0f, 0.0f, 0.0f));
    // InFog works from the fog mixed while the frame was rendered, so the later checks mean
    // something only if that frame found fog at the camera.
    ASSERT_TRUE(fog.mFogActive);
    Fogmap out{};
    const cMatrix id = Identity();
    // The box ends at z 7, short of the near distance of 10, where fog has not begun.
    EXPECT_FALSE(fog.InFog(view.mCam, id, Box(cVector(0.0f, 0.0f, 5.0f), 2.0f), nullptr, out, true)) << "all nearer";
    cMatrix placed = id;
    placed.SetTrans(cVector(0.0f, 0.0f, 25.0f));
    // The last argument tells whether the drawn vertices are in object space. If so, the object's
    // matrix is folded into the projection, which is why the object's origin can be put through it
    // directly.
    ASSERT_TRUE(fog.InFog(view.mCam, placed, Box(cVector(0.0f, 0.0f, 0.0f), 1.0f), nullptr, out, true));
    EXPECT_EQ(out.rgba, fog.mpMixedFogMap->rgba);
    EXPECT_EQ(out.fogmap_image, &made[0]->fogmap_image);
    // The object's own origin lies 25 in front: three quarters of the way from near to far.
    EXPECT_NEAR(out.projection.Apply(cVector(0.0f, 0.0f, 0.0f)).x, 0.75f, 1e-4f);
    // Already in world space: the object's matrix is left out.
    ASSERT_TRUE(fog.InFog(view.mCam, placed, Box(cVector(0.0f, 0.0f, 0.0f), 1.0f), nullptr, out, false));
    EXPECT_NEAR(out.projection.Apply(cVector(0.0f, 0.0f, 25.0f)).x, 0.75f, 1e-4f);

    // Out of every fog map's reach: no fog at all.
    FrameFrom(cVector(0.0f, 0.0f, 100.0f));
    // The camera is 100 from the centre of a map with radius 50, so the mix finds no contributing
    // map and the frame switches fog off.
    EXPECT_FALSE(fog.mFogActive);
    EXPECT_FALSE(fog.InFog(view.mCam, placed, Box(cVector(0.0f, 0.0f, 0.0f), 1.0f), nullptr, out, true));
}

TEST_F(FogMapTest, ABandedFogLeavesObjectsBelowItsBottomUnfogged) {
    Place(cVector(0.0f, 0.0f, 0.0f), 50.0f, 0.5f, cVector(1.0f, 1.0f, 1.0f, 1.0f), 10.0f, 30.0f, "fogmap",
          cFogMapRender::FOGMAP_PROJ_CAMERA_Z_WORLD_Y, 0.0f, 10.0f);
    const sRenderView& view = FrameFrom(cVector(0.0f, 0.0f, 0.0f));
    Fogmap out{};
    cMatrix placed = Identity();
    placed.SetTrans(cVector(0.0f, 5.0f, 25.0f));
    EXPECT_TRUE(fog.InFog(view.mCam, placed, Box(cVector(0.0f, 0.0f, 0.0f), 1.0f), nullptr, out, true)) << "inside the band";
    // The box now spans y 11 to 13, wholly above the band's top of 10. Its depth of 24 to 26 would
    // be fogged, so it is the height that rejects it.
    placed.SetTrans(cVector(0.0f, 12.0f, 25.0f));
    EXPECT_FALSE(fog.InFog(view.mCam, placed, Box(cVector(0.0f, 0.0f, 0.0f), 1.0f), nullptr, out, true)) << "above the top";
    // The override lets the same box through despite its height. It is static and TearDown does
    // not restore it, so it is cleared below; the check between uses EXPECT so that a failure
    // can't skip that.
    cFogMapRender::fog_override = true;
    EXPECT_TRUE(fog.InFog(view.mCam, placed, Box(cVector(0.0f, 0.0f, 0.0f), 1.0f), nullptr, out, true));
    cFogMapRender::fog_override = false;
}

TEST_F(FogMapTest, EachMaterialGetsTheFogPassThatDrawsAfterIt) {
    FogMapInstance* f = Place(cVector(0.0f, 0.0f, 0.0f), 50.0f, 0.5f, cVector(1.0f, 1.0f, 1.0f, 1.0f), 10.0f, 30.0f);
    const s32 texture = EngineTextureManager::NOTEXTURE_HANDLE;
    const s16 opaque = LayerManager::_Register_Material(texture, "WORLD", 0, 0, 0, LayerManager::LT_OPAQUE, nullptr);
    const s16 tested = LayerManager::_Register_Material(texture, "CHARS", 5, 0, 0, LayerManager::LT_PRIORITY, nullptr);
    // Alpha testing is what sets this material apart: it sits at the same offset and layer type as
    // the blended one but must get the alpha-test fog pass.
    EngineMaterialManager::MaterialGetFromId(tested)->rstate.set_alphatest_enable(1);
    const s16 blended = LayerManager::_Register_Material(texture, "PROPS", 5, 0, 0, LayerManager::LT_PRIORITY, nullptr);
    const s16 late = LayerManager::_Register_Material(texture, "PROPS", 30, 0, 0, LayerManager::LT_PRIORITY, nullptr);
    const s16 frontEnd = LayerManager::_Register_Material(texture, "FE", 0, 0, 0, LayerManager::LT_TRANSPARENT, nullptr);
    // The lookups below go through the layer map, so it is brought up to date after the last
    // registration.
    LayerManager::UpdateLayerMapping();

    Fogmap out{};
    // Filled by hand in place of an InFog call; the choice of fog material needs just the image,
    // whose table is indexed by layer group and then by fog image type.
    out.fogmap_image = &f->fogmap_image;
    const s32 world = LayerManager::GetGroupIndex("WORLD");
    const s32 chars = LayerManager::GetGroupIndex("CHARS");
    const s32 props = LayerManager::GetGroupIndex("PROPS");
    const s32 fe = LayerManager::GetGroupIndex("FE");
    struct Case {
        const char* what;
        s16 material;
        FogImageType kind;
        s16 fogMaterial;
    };
    const FogMap_Image& image = f->fogmap_image;
    for (const Case& c : {
             Case{"opaque", opaque, FOG_IMAGE_OPAQUE, image.image[world][FOG_IMAGE_OPAQUE]},
             Case{"alpha-tested", tested, FOG_IMAGE_ALPHATEST, image.image[chars][FOG_IMAGE_ALPHATEST]},
             Case{"blended", blended, FOG_IMAGE_TRANSPARENT, image.image[props][FOG_IMAGE_TRANSPARENT]},
             Case{"after its fog pass", late, FOG_IMAGE_INVALID, image.image[props][FOG_IMAGE_INVALID]},
             Case{"front end", frontEnd, FOG_IMAGE_INVALID, image.image[fe][FOG_IMAGE_INVALID]},
             Case{"on no registered layer", EngineMaterialManager::INVALID_MATERIAL_HANDLE, FOG_IMAGE_INVALID,
                  EngineMaterialManager::INVALID_MATERIAL_HANDLE},
         }) {
        // A value that no case expects, so the test fails if GetFogImageType leaves the output
        // untouched, also where the kind is FOG_IMAGE_INVALID.
        s16 fogMaterial = 12345;
        EXPECT_EQ(out.GetFogImageType(c.material, fogMaterial), c.kind) << c.what;
        EXPECT_EQ(fogMaterial, c.fogMaterial) << c.what;
    }
    // The fog materials as the passes need them.
    const EngineMaterial* opaqueFog = EngineMaterialManager::MaterialGetFromId(image.image[world][FOG_IMAGE_OPAQUE]);
    ASSERT_NE(opaqueFog, nullptr);
    EXPECT_EQ(LayerManager::layer_map[opaqueFog->layer()].group->index, LayerManager::GetGroupIndex("FOG"));
    EXPECT_EQ(LayerManager::layer_map[opaqueFog->layer()].layer_offset, 9);
    EXPECT_EQ(opaqueFog->rstate.alpha_mode(), BLENDMODE_SRCALPHA_KEEP);
    // The fog is laid over surfaces already drawn, so it must leave their depth unchanged.
    EXPECT_EQ(opaqueFog->rstate.zwrite_enable(), 0u);
    EXPECT_EQ(opaqueFog->texture_list[0].tex_handle, image.fog_tex);
    const EngineMaterial* testedFog = EngineMaterialManager::MaterialGetFromId(image.image[chars][FOG_IMAGE_ALPHATEST]);
    // An equal test passes just where the surface itself wrote depth. Pixels its alpha test
    // discarded keep another depth, so the holes get no fog from this pass.
    EXPECT_EQ(testedFog->rstate.zdepthtest_method(), ZDEPTHTEST_EQUAL);
    EXPECT_EQ(LayerManager::layer_map[testedFog->layer()].layer_offset, 10);
    EXPECT_EQ(image.image[world][FOG_IMAGE_OPAQUE], image.image[chars][FOG_IMAGE_OPAQUE]) << "one opaque fog material, shared";
    // The test registered these materials itself, so destroying the fog maps in TearDown would not
    // release them.
    for (s16 m : {opaque, tested, blended, late, frontEnd}) {
        s16 handle = m;
        LayerManager::UnRegister_Material(handle);
    }
}

TEST_F(FogMapTest, RetexturingAndDestroyingGiveBackTexturesAndMaterials) {
    const s32 before = LiveMaterials();
    // A fog map that never got a texture releases nothing.
    FogMapInstance* bare = fog.CreateFogMap();
    fog.DestroyFogMap(bare);
    // Neither a second destroy of the same pointer nor a null one may release anything; the count
    // is compared after both.
    fog.DestroyFogMap(bare);  // twice
    fog.DestroyFogMap(nullptr);
    EXPECT_EQ(LiveMaterials(), before);

    static const char kFirst[] = "fogFirst";
    static const char kSecond[] = "fogSecond";
    FogMapInstance* f = Place(cVector(0.0f, 0.0f, 0.0f), 50.0f, 0.5f, cVector(1.0f, 1.0f, 1.0f, 1.0f), 10.0f, 30.0f, kFirst);
    const s32 withOne = LiveMaterials();
    EXPECT_GT(withOne, before);
    ASSERT_NE(EngineTextureManager::TextureGetFromName(kFirst, false), nullptr);
    cFogMapRender::SetTextureName(f, kFirst, 0);  // the same name: nothing
    EXPECT_EQ(LiveMaterials(), withOne);
    // Retexturing registers materials for the new name and releases those of the old one, so the
    // total stays level. The fog map held the last use of the first texture, which is why its
    // lookup then finds nothing.
    cFogMapRender::SetTextureName(f, kSecond, 0);
    EXPECT_EQ(LiveMaterials(), withOne) << "the first texture's materials went";
    EXPECT_EQ(EngineTextureManager::TextureGetFromName(kFirst, false), nullptr);
    // Registering a name that is already present returns the same handle but counts as one more
    // use. That use is given back right after; otherwise the texture would outlive the fog map and
    // the last lookup would still find it.
    EXPECT_EQ(f->fogmap_image.fog_tex, EngineTextureManager::Register_Texture(kSecond, 0xC0000));
    s32 extra = f->fogmap_image.fog_tex;
    EngineTextureManager::UnRegister_Texture(extra);
    Forget(f);
    EXPECT_EQ(LiveMaterials(), before);
    EXPECT_EQ(EngineTextureManager::TextureGetFromName(kSecond, false), nullptr);
}

TEST_F(FogMapTest, FullViewsDriveTheEffectsFogTable) {
    cBrisaFog& table = cBrisaFog::mSingleton;
    FogMapInstance* f = Place(cVector(0.0f, 0.0f, 0.0f), 50.0f, 0.5f, cVector(1.0f, 0.5f, 0.0f, 2.0f), 10.0f, 30.0f);
    // After start-up the switch is off: no effects fog even inside a fog map.
    table.Enable();
    FrameFrom(cVector(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(table.mEnabledFlag, 0u);

    cFogMapRender::mParticleFogFlag = 1;
    FrameFrom(cVector(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(table.mEnabledFlag, 1u);
    EXPECT_EQ(table.mPlaneCount, 2u);
    EXPECT_EQ(table.mNearZ, 10.0f);
    EXPECT_EQ(table.mFarZ, 30.0f);
    EXPECT_EQ(table.mPlaneZs[0], 10.0f);
    EXPECT_EQ(table.mPlaneZs[1], 30.0f);
    // Table entries per unit of depth: 256 / 20 = 12.8, so depth 20, halfway between the planes,
    // falls on entry (20 - 10) x 12.8 = 128.
    EXPECT_FLOAT_EQ(table.mFogTableMul, 256.0f / 20.0f);
    // Entry 0 is the fog colour with no fog; the table climbs to the full colour at the far plane.
    EXPECT_EQ(table.mPlaneRGBAs[0], f->rgba & 0x00FFFFFFu);
    EXPECT_EQ(table.mPlaneRGBAs[255] & 0x00FFFFFFu, f->rgba & 0x00FFFFFFu);
    // The fog colour's opacity of 2 packs to 128, so halfway through the table alpha should be
    // near 64 and at the last entry near 127. The bounds leave room for rounding.
    EXPECT_GE(table.mPlaneRGBAs[128] >> 24, 60u);
    EXPECT_LE(table.mPlaneRGBAs[128] >> 24, 68u);
    EXPECT_GE(table.mPlaneRGBAs[255] >> 24, 120u);

    // A view that is not a full view leaves the table as it was; out of the fog it is switched off.
    sRenderView other = harness->Framework().mRenderScene.mViews[0];
    other.mViewType = RENDERVIEW_PRESENTATIONFULL;
    other.mCam.mPos = cVector(0.0f, 0.0f, 500.0f, 1.0f);
    fog.Render(other, cTime(0));
    EXPECT_EQ(table.mEnabledFlag, 1u);
    FrameFrom(cVector(0.0f, 0.0f, 500.0f));
    EXPECT_EQ(table.mEnabledFlag, 0u);

    // A disabled module: no fog.
    FrameFrom(cVector(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(table.mEnabledFlag, 1u);
    fog.mIsModuleDisabled = true;
    sRenderView full = harness->Framework().mRenderScene.mViews[0];
    // Render still has work to do while the module is disabled: it must clear the active fog and
    // the table, or the state of the previous frame would stay in use.
    fog.Render(full, cTime(0));
    EXPECT_EQ(table.mEnabledFlag, 0u);
    EXPECT_FALSE(fog.mFogActive);
    // The flag lives on the singleton and TearDown leaves it alone, so it is put back for the
    // tests that follow.
    fog.mIsModuleDisabled = false;
}

}  // namespace
