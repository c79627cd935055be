// The animated-material module on the shader core and the render data channel: material registration by
// the pass settings, the channel readers and what they read, fog, the module's times, and the shower's
// submissions read back from the frame.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BrisaFog.h"
#include "Gropers/GroperShower.h"
#include "Gropers/cGroperModule.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "Vodez/Vodez.h"
#include "cRenderFrameWork.h"
#include "testing/frame_submissions.h"
#include "testing/groper_file_writer.h"
#include "testing/render_framework_harness.h"

namespace {

using Testing::RenderFrameworkHarness;
using Testing::Submission;

// Fixture for the animated-material tests. Each test loads groper and bind group images built in
// memory, registers textures against them, feeds the render data channel through writers, and then
// checks material state directly or the submissions captured inside a frame. The module's tables
// and the fog are globals, so SetUp and TearDown must leave them empty for the next test.
class GroperRender : public ::testing::Test {
protected:
    void SetUp() override {
        cBrisaFog::mSingleton = cBrisaFog{};
        harness = std::make_unique<RenderFrameworkHarness>();
    }
    void TearDown() override {
        // Materials go first, then bind groups, then gropers, so whatever refers to something is
        // released before it. The flags hold 32 slots a word: index 37 is bit 5 of word 1. The
        // inner loop repeats because a slot may need several releases before its bit clears; slot
        // 0 is not visited.
        for (u32 index = 1; index < GROPERS::kMaterialCount; ++index) {
            while ((GROPERS::mMaterialActiveFlags[index >> 5] >> (index & 31)) & 1u) {
                GROPERS::TextureUnRegister(static_cast<u16>(index));
            }
        }
        // Unloads the list's head until none is left, which relies on each unload moving the head
        // on.
        while (GROPERS::mpBindGroups != nullptr) {
            GROPERS::BindGroupBinUnLoad(GROPERS::mpBindGroups);
        }
        while (GROPERS::mpGropers != nullptr) {
            GROPERS::GroperBinUnLoad(GROPERS::mpGropers);
        }
        // Channel ends are destroyed while the harness still stands; it is reset only after them.
        for (cVodezWriter* w : writers) {
            VODEZ::WriterDestroy(w, cTime(0));
        }
        for (cVodezReader* r : readers) {
            VODEZ::ReaderDestroy(r, cTime(0));
        }
        harness.reset();
        cBrisaFog::mSingleton = cBrisaFog{};
        // Leaves the fast reflection path off, the state in which the plain-material test expects
        // a spherical map.
        gNoFastEnvReflection = 1;
    }

    cGroper* LoadGroper(const Testing::GroperDesc& desc) {
        // The loader gets a pointer into this buffer, so the bytes are kept in the fixture until
        // after TearDown has unloaded everything. Later growth of `files` moves the inner vectors
        // but not their heap storage, so earlier pointers stay valid.
        files.push_back(Testing::GroperFileWriter::Build(desc));
        return GROPERS::GroperBinLoad(files.back().data(), static_cast<u32>(files.back().size()));
    }
    cGroperBindGroup* LoadGroup(const Testing::BindGroupDesc& desc) {
        files.push_back(Testing::BindGroupFileWriter::Build(desc));
        return GROPERS::BindGroupBinLoad(files.back().data(), static_cast<u32>(files.back().size()));
    }
    // Creates the sending end of one variable on a node. The fixture destroys it in TearDown, so
    // tests must not destroy it themselves. `size` is the value's size in bytes: 4 for a U32, 64
    // for a matrix.
    cVodezWriter* Writer(const char* node, const char* var, const char* type, u32 size) {
        writers.push_back(VODEZ::WriterCreate(nullptr, node, var, type, cTime(0), size, 0, 0));
        return writers.back();
    }
    // Creates a reader of the node's "Placement" matrix; tests pass it as the id that ties a
    // material instance or a locator to that node.
    cVodezReader* Placement(const char* node) {
        readers.push_back(VODEZ::ReaderCreate(nullptr, node, "Placement", "cMatrix", cTime(0), 64));
        return readers.back();
    }
    // The submissions of one frame in which `draw` runs with the full-screen region active.
    std::vector<Submission> Frame(const std::function<void()>& draw) {
        std::vector<Submission> out;
        EXPECT_TRUE(harness->Frame([&] {
            draw();
            // Collected inside the frame callback, straight after the draw, and copied out so that
            // the checks can run once the frame is over.
            out = Testing::FrameSubmissions();
        }));
        return out;
    }
    // Keeps the submissions whose material is in the list, in their original order, so tests can
    // check draw order by index. The break stops a handle listed twice, as in {base, base}, from
    // duplicating a submission.
    static std::vector<Submission> Of(const std::vector<Submission>& all, const std::vector<s16>& materials) {
        std::vector<Submission> out;
        for (const Submission& s : all) {
            for (s16 m : materials) {
                if (s.material == m) {
                    out.push_back(s);
                    break;
                }
            }
        }
        return out;
    }
    // Textures are named after the groper with a number: "Dim" with one gives "Dim0". With 0
    // textures the pass has none, and the cull test relies on such passes being drawn with the
    // model's base material.
    static Testing::GroperDesc OnePass(const std::string& name, int textures) {
        Testing::GroperDesc desc;
        desc.name = name;
        Testing::GroperPassDesc pass;
        pass.flags = GROPER_PASS_INFINITE;
        for (int k = 0; k < textures; ++k) {
            pass.textures.push_back(name + std::to_string(k));
        }
        desc.passes.push_back(pass);
        return desc;
    }

    std::unique_ptr<RenderFrameworkHarness> harness;
    std::vector<std::vector<std::uint8_t>> files;
    std::vector<cVodezWriter*> writers;
    std::vector<cVodezReader*> readers;
};

cMatrix Identity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}

// Groper tables hold handles as u32 while the material manager looks them up as s16, hence the
// narrowing.
EngineMaterial* Material(u32 handle) { return EngineMaterialManager::MaterialGetFromId(static_cast<s16>(handle)); }

TEST_F(GroperRender, PassSettingsReachTheShaderCoreMaterial) {
    const s32 texture = EngineTextureManager::Register_Texture("plank", 0xC0000);
    cGroperMaterialSettings s;
    for (u16 blend : {0, 1, 3, 13, 22, 25}) {
        SCOPED_TRACE(blend);
        // Settings start afresh for each blend mode, so only mBlendMode differs between rounds.
        // Blend 0 must give alpha mode 1, and 25 must give 26.
        s.Init();
        s.mBlendMode = blend;
        EngineMaterial* m = Material(gGroperRender_SC.MaterialRegister(texture, &s, "WORLD", 0, 0, 0, 0.0f, 0, nullptr));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->rstate.alpha_mode(), blend + 1u) << "Groper blend mode k is the shader core's k + 1";
        EXPECT_EQ(m->rstate.frame_mask(), alphamode_framemask_default[blend + 1]);
        EXPECT_EQ(m->rstate.zwrite_enable(), 1u);
    }
    // A depth-only prepass, whatever settings say: alpha mode 23, nothing written but depth.
    EngineMaterial* prepass = Material(gGroperRender_SC.MaterialRegister(texture, nullptr, "WORLD", -1, 0, 1, 0.0f, 0, nullptr));
    ASSERT_NE(prepass, nullptr);
    EXPECT_EQ(prepass->rstate.alpha_mode(), 23u);
    EXPECT_EQ(prepass->rstate.frame_mask(), 0xFFFFFFFFu);
    EXPECT_EQ(prepass->rstate.alphatest_enable(), 1u);
    EXPECT_EQ(prepass->rstate.zwrite_enable(), 1u);
    s.Init();
    // With settings supplied, the sixth argument of 1 has another effect than without them: blend
    // mode 6 would be alpha mode 7 by the k + 1 rule, but comes out as 3 with depth writes off.
    s.mBlendMode = 6;
    EngineMaterial* withSettings = Material(gGroperRender_SC.MaterialRegister(texture, &s, "WORLD", 0, 0, 1, 0.0f, 0, nullptr));
    EXPECT_EQ(withSettings->rstate.alpha_mode(), 3u);
    EXPECT_EQ(withSettings->rstate.zwrite_enable(), 0u);
    // Layer group, layer offset, wrapping, write masks, tests, biases.
    s.Init();
    // The flag makes the settings' group "FX" replace the "WORLD" passed by the caller. Only U
    // wrapping is asked for, so V must stay unwrapped.
    s.mFlags = GROPER_MATERIAL_LAYERGROUP | GROPER_MATERIAL_WRAPU | GROPER_MATERIAL_ALPHAWRITEDISABLE |
               GROPER_MATERIAL_ALPHATESTENABLE;
    s.mpLayerGroupName = "FX";
    s.mLayer = 3;
    s.mAlphaTestMode = 6;
    s.mAlphaTestValue = 99;
    s.mZTestMode = 4;
    s.mZBias = -2;
    s.mMipMapBias = 0.25f;
    s.mTextureMode = 1;
    EngineMaterial* m = Material(gGroperRender_SC.MaterialRegister(texture, &s, "WORLD", 2, 0, 0, 0.5f, 0, nullptr));
    ASSERT_NE(m, nullptr);
    const LayerManager::LayerMap& layer = LayerManager::layer_map[m->layer()];
    EXPECT_STREQ(layer.group->name, "FX");
    // The settings' layer 3 and the caller's 2 add up to 5. The mipmap biases below add up
    // likewise: 0.25 + 0.5 = 0.75.
    EXPECT_EQ(layer.layer_offset, 5);
    EXPECT_EQ(m->texture_list[0].not_wrapping_u(), 0u);
    EXPECT_EQ(m->texture_list[0].not_wrapping_v(), 1u);
    EXPECT_EQ(m->rstate.frame_mask(), 0xFF000000u);
    EXPECT_EQ(m->rstate.alphatest_enable(), 1u);
    EXPECT_EQ(m->rstate.alphatest_method(), 6u);
    EXPECT_EQ(m->rstate.alphatest_value(), 99u);
    EXPECT_EQ(m->rstate.zdepthtest_method(), 4u);
    EXPECT_EQ(m->zbias, -2);
    EXPECT_FLOAT_EQ(m->texture_list[0].mipmapbias, 0.75f);
    EXPECT_EQ(m->texture_list[0].texture_mode(), 1u);
}

TEST_F(GroperRender, ReadersFollowTheChannelAndDriveTheShownState) {
    LoadGroper(OnePass("Dim", 1));
    LoadGroper(OnePass("Bright", 1));
    Testing::BindGroupDesc desc;
    desc.baseTexture = "bulb";
    desc.node = "Props/Lamp";
    // The value in "Glow" picks the state by its position in this list: 0 shows Dim, 1 shows
    // Bright.
    desc.bindings.push_back({0, 0.0f, "Glow", 0, {{"Dim", std::nullopt}, {"Bright", std::nullopt}}});
    cGroperBindGroup* group = LoadGroup(desc);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->mpInstanceTemplate, nullptr);
    cVodezReader* id = Placement("Props/Lamp");
    const u16 index = GROPERS::TextureRegister("bulb", "WORLD", 0, 0, 0, id, 0.0f, false, nullptr);
    const cGroperControl& control = GROPERS::mMaterials[index].mpGroperInstance->mpControls[0];

    // The template reads "GROPER_STATE" of the group's node; the state reader the binding's variable
    // on the instance's node; the texture matrix "UV_MATRIX" there; the locator the instance's own variable.
    const u32 two = 2;
    // This writer is created after the material registered its readers, so it also shows that the
    // two ends find each other by node and variable name, whichever comes first.
    VODEZ::WriterUpdateForTeleport(Writer("Props/Lamp", "GROPER_STATE", "U32", 4), &two, cTime(300));
    EXPECT_EQ(gGroperRender_SC.InstanceGetValue(group->mpInstanceTemplate, cTime(300)), 2u);
    EXPECT_TRUE(gGroperRender_SC.IsInstance(id, group));
    cMatrix uv;
    uv.BuildTranslation(cVector(0.5f, 0.25f, 0.0f));
    VODEZ::WriterUpdateForTeleport(Writer("Props/Lamp", "UV_MATRIX", "cMatrix", 64), &uv, cTime(300));
    cMatrix place;
    place.BuildTranslation(cVector(7.0f, 8.0f, 9.0f));
    VODEZ::WriterUpdateForTeleport(Writer("Props/Lamp", "Placement", "cMatrix", 64), &place, cTime(300));
    // GetUVMatrix takes no time argument, so the time at which it reads must be set beforehand,
    // here to the time of the write.
    cGroperRender_SC::SetTime(cTime(300));
    cMatrix read;
    gGroperRender_SC.GetUVMatrix(control.mpUVMatrixHandle, read);
    EXPECT_FLOAT_EQ(read.wa.x, 0.5f);
    EXPECT_FLOAT_EQ(read.wa.y, 0.25f);
    // `read` still holds the 0.5 translation from the call above, so a zero proves that the matrix
    // is overwritten and not merely left alone.
    gGroperRender_SC.GetUVMatrix(nullptr, read);
    EXPECT_FLOAT_EQ(read.wa.x, 0.0f) << "identity without a reader";
    ASSERT_NE(control.mpLocatorHandle, nullptr);

    // A value written by the simulation switches the drawn state.
    cVodezWriter* glow = Writer("Props/Lamp", "Glow", "U32", 4);
    // Handles are indexed by state, then by pass: these are the first passes of state 0 and state
    // 1.
    const u32 dim = GROPERS::mMaterials[index].mpGroperInstance->mpControls[0].mppMaterialHandles[0][0];
    const u32 bright = GROPERS::mMaterials[index].mpGroperInstance->mpControls[0].mppMaterialHandles[1][0];
    const u32 zero = 0;
    const u32 one = 1;
    VODEZ::WriterUpdateForTeleport(glow, &zero, cTime(300));
    cGroperIterator it;
    ASSERT_TRUE(it.Init(index, cTime(300)));
    ASSERT_TRUE(it.PassBuild());
    EXPECT_EQ(it.mMaterialHandle, dim);
    VODEZ::WriterUpdateForTeleport(glow, &one, cTime(600));
    // The iterator settles the state in Init, so it is initialised again for the new time before
    // the pass is built.
    ASSERT_TRUE(it.Init(index, cTime(600)));
    ASSERT_TRUE(it.PassBuild());
    EXPECT_EQ(it.mMaterialHandle, bright);
}

TEST_F(GroperRender, FogBuildFogsByTheLocatorsDistanceOnlyWithFogOn) {
    cVodezReader* id = Placement("Props/Buoy");
    cVodezReader* locator = gGroperRender_SC.LocatorRegister(id, nullptr, nullptr);
    ASSERT_NE(locator, nullptr);
    cMatrix place;
    place.BuildTranslation(cVector(3.0f, 4.0f, 0.0f));
    VODEZ::WriterUpdateForTeleport(Writer("Props/Buoy", "Placement", "cMatrix", 64), &place, cTime(300));
    cGroperRender_SC::SetTime(cTime(300));
    cCamera camera;
    camera.mPos = cVector(0.0f, 0.0f, 0.0f, 1.0f);
    cGroperRender_SC::SetCamera(camera);
    u32 colour = 0x80204060u;
    // Fog is still off here: the call must refuse and leave the colour untouched.
    EXPECT_FALSE(gGroperRender_SC.FogBuild(locator, colour));
    EXPECT_EQ(colour, 0x80204060u);
    cBrisaFog& fog = cBrisaFog::mSingleton;
    // Two planes over the range 0 to 10, set before the table is built from them. The locator's
    // distance of 5 falls halfway, so its fogged colour differs from that at distance 0.
    fog.mPlaneCount = 2;
    fog.mNearZ = 0.0f;
    fog.mFarZ = 10.0f;
    fog.SetPlaneRGBA(0, 0x00000000u);
    fog.SetPlaneRGBA(1, 0x80FFFFFFu);
    fog.BuildTable();
    fog.Enable();
    // Even with fog on, a missing locator gives no distance to fog by. The colour must survive
    // this call too, since the next check starts from 0x80204060.
    EXPECT_FALSE(gGroperRender_SC.FogBuild(nullptr, colour));
    ASSERT_TRUE(gGroperRender_SC.FogBuild(locator, colour));
    EXPECT_EQ(colour, fog.GetFoggedRGBA(5.0f, 0x80204060u)) << "|(3, 4, 0)| = 5";
    EXPECT_NE(colour, fog.GetFoggedRGBA(0.0f, 0x80204060u));
    // This locator is not in the fixture's reader list, so the test releases it itself.
    gGroperRender_SC.LocatorUnRegister(locator);
}

// Two sets of time and camera are followed: the shower's and the shader core's. RenderUpdate sets
// both times to 100, and a view of type NONE changes nothing. A full view gives the shower its own
// time, 900, while the shader core takes the 200 passed to Render.
TEST_F(GroperRender, OnlyFullViewsSetTheShowersCameraAndTime) {
    sRenderView view;
    view.mViewType = RENDERVIEW_NONE;
    view.mCam.mPos = cVector(1.0f, 2.0f, 3.0f, 1.0f);
    view.mTime = cTime(900);
    gGroperModule.RenderUpdate(harness->Framework().mRenderScene, cTime(100));
    EXPECT_EQ(GROPERSHOWER::mTime.mTicks, 100);
    EXPECT_EQ(gGroperSC_Time.mTicks, 100);
    gGroperModule.Render(view, cTime(200));
    EXPECT_EQ(GROPERSHOWER::mTime.mTicks, 100);
    EXPECT_NE(GROPERSHOWER::mCamera.mPos.x, 1.0f);
    view.mViewType = RENDERVIEW_FULL;
    gGroperModule.Render(view, cTime(200));
    EXPECT_EQ(GROPERSHOWER::mTime.mTicks, 900) << "the view's own time";
    EXPECT_EQ(gGroperSC_Time.mTicks, 200);
    EXPECT_FLOAT_EQ(GROPERSHOWER::mCamera.mPos.y, 2.0f);
    EXPECT_FLOAT_EQ(gGroperSC_Camera.mPos.z, 3.0f);
    SetGroperTime(cTime(1234));
    EXPECT_EQ(GROPERSHOWER::mTime.mTicks, 1234);
    EXPECT_EQ(gGroperSC_Time.mTicks, 1234);
}

TEST_F(GroperRender, APlainMaterialGivesOneRecordWithTheModelMaterial) {
    const u16 index = GROPERS::TextureRegister("rock", "WORLD", 0, 0, 0, nullptr, 0.0f, false, nullptr);
    const s16 base = static_cast<s16>(GROPERS::mMaterials[index].mBaseMaterialHandle);
    GROPERSHOWER::GroperShowerParams p;
    const std::vector<Submission> all = Frame([&] {
        p.mMatRef = Scene::Add_Matrix(cMatrix(cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0), cVector(0, 0, 5, 1)));
        GROPERSHOWER::Render(index, Testing::FrameQuad(1.0f, 0xFFFFFFFFu), p, 0.0f, 0.0f, 0x2 | 0x2000 | 0x10);
    });
    const std::vector<Submission> mine = Of(all, {base});
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].record.flags, 0x10u) << "0x2 and the fog request cleared, nothing added";
    EXPECT_EQ(mine[0].record.matref1, p.mMatRef);
    // Asked for a reflection with the fast path off: a spherical map instead.
    const std::vector<Submission> reflected = Of(Frame([&] {
        GROPERSHOWER::Render(index, Testing::FrameQuad(1.0f, 0xFFFFFFFFu), p, 0.0f, 0.0f, 0x200);
    }), {base});
    ASSERT_EQ(reflected.size(), 1u);
    // Masking both bits and expecting 0x80 alone shows that the requested 0x200 was replaced, not
    // added to.
    EXPECT_EQ(reflected[0].record.flags & (0x80u | 0x200u), 0x80u);
    EXPECT_NE(reflected[0].record.matref2, nullptr);
    // RenderFlat colours it with the flat colour.
    p.mFlatColour = 0x80102030u;
    const std::vector<Submission> flat = Of(Frame([&] {
        GROPERSHOWER::RenderFlat(index, Testing::FrameQuad(1.0f, 0xFFFFFFFFu), p, 0.0f, 0.0f, 0);
    }), {base});
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].record.flags, 0x8u);
    EXPECT_EQ(flat[0].record.rgba, 0x80102030u);
}

TEST_F(GroperRender, PassCullTypesReplaceTheCallersCullFlags) {
    Testing::GroperDesc desc = OnePass("Cull", 0);
    for (u8 cull = 1; cull < 4; ++cull) {
        // Copies the first pass and changes its cull type alone, giving four passes with types 0
        // to 3 in order.
        desc.passes.push_back(desc.passes[0]);
        desc.passes.back().cullType = cull;
    }
    for (u32 i = 0; i < 4; ++i) {
        desc.passes[i].rgba0 = 0x80000000u | i;  // tells the draws apart
        desc.passes[i].rgbGrope = GROPER_GROPE_CONST;
    }
    LoadGroper(desc);
    Testing::BindGroupDesc group;
    group.baseTexture = "hull";
    group.bindings.push_back({0, 0.0f, "State", 0, {{"Cull", std::nullopt}}});
    LoadGroup(group);
    const u16 index = GROPERS::TextureRegister("hull", "WORLD", 0, 0, 0, nullptr, 0.0f, false, nullptr);
    const s16 base = static_cast<s16>(GROPERS::mMaterials[index].mBaseMaterialHandle);
    GROPERSHOWER::GroperShowerParams p;
    GROPERSHOWER::SetTime(cTime(300));
    for (u32 caller : {0u, 0x420u}) {
        SCOPED_TRACE(caller);
        const std::vector<Submission> draws = Of(Frame([&] {
            p.mMatRef = Scene::Add_Matrix(Identity());
            GROPERSHOWER::Render(index, Testing::FrameQuad(1.0f, 0xFFFFFFFFu), p, 0.0f, 0.0f, caller);
        }), {base});
        ASSERT_EQ(draws.size(), 4u);
        // For a caller's 0x420 the four passes give 0x420, 0x20, 0 and 0x400; for 0 they give 0,
        // 0x20, 0 and 0x400. Only the first follows the caller.
        const u32 expected[4] = {caller, 0x20u, 0u, 0x400u};  // DEFAULT keeps the model's own
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_EQ(draws[i].record.rgba & 0xFFu, i);
            EXPECT_EQ(draws[i].record.flags & 0x420u, expected[i]);
            EXPECT_EQ(draws[i].record.flags & 0x8u, 0x8u) << "the pass's constant colour";
        }
    }
}

TEST_F(GroperRender, FadingScalesThePrepassAlphaAndItsAlphaTest) {
    Testing::GroperDesc desc = OnePass("Ghost", 1);
    // The alpha test has to be on in the pass, as its reference value is what fading rescales.
    desc.passes[0].materialFlags |= GROPER_MATERIAL_ALPHATESTENABLE;
    LoadGroper(desc);
    Testing::BindGroupDesc group;
    group.baseTexture = "ghost";
    group.bindings.push_back({0, 0.0f, "State", 0, {{"Ghost", std::nullopt}}});
    LoadGroup(group);
    const u16 index = GROPERS::TextureRegister("ghost", "CHARS", 0, 0, 1, nullptr, 0.0f, false, nullptr);
    const cGroperMaterial& slot = GROPERS::mMaterials[index];
    const s16 prepass = static_cast<s16>(slot.mPrePassMaterialHandle);
    const s16 pass = static_cast<s16>(slot.mpGroperInstance->mpControls[0].mppMaterialHandles[0][0]);
    GROPERSHOWER::GroperShowerParams p;
    GROPERSHOWER::SetTime(cTime(300));
    // A fade of 0x80 is full strength: the prepass alpha stays 0x80 and the alpha test value is
    // 128 x 96 >> 7 = 96. At 0x60 they become 0x60 and 96 x 96 >> 7 = 72.
    for (u32 fade : {0x80u, 0x60u}) {
        SCOPED_TRACE(fade);
        p.mColour = (fade << 24) | 0x102030u;
        const std::vector<Submission> draws = Of(Frame([&] {
            p.mMatRef = Scene::Add_Matrix(Identity());
            GROPERSHOWER::RenderFade(index, Testing::FrameQuad(1.0f, 0xFFFFFFFFu), p, 0.0f, 0.0f, 0);
        }), {prepass, pass});
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0].material, prepass);
        EXPECT_EQ(draws[0].record.rgba >> 24, (0x80u * fade) >> 7) << "(a x fade) >> 7";
        EXPECT_EQ(draws[0].record.flags & 0x8u, 0x8u);
        // The pass draw, unlit: the fade colour with 0x800; its alpha test three quarters of the fade.
        EXPECT_EQ(draws[1].material, pass);
        EXPECT_EQ(draws[1].record.rgba, p.mColour);
        EXPECT_EQ(draws[1].record.flags & 0x800u, 0x800u);
        // Read from the material itself after the frame, not from the submission: the fade writes
        // its alpha test value into the pass material's state.
        EXPECT_EQ(Material(static_cast<u32>(pass))->rstate.alphatest_value(), (fade * 96) >> 7);
    }
}

}  // namespace
