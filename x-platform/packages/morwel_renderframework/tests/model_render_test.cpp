// Model render objects: what building takes from the file, material preparation over frames, and the draw
// variants' submissions read back from the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "BrisaSmallAlloc.h"
#include "Common/PlatformTrace.h"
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
#include "cFogMapRender.h"
#include "testing/byte_writer.h"
#include "testing/frame_submissions.h"
#include "testing/manual_clock.h"
#include "testing/model_file_writer.h"
#include "testing/render_framework_harness.h"

namespace {

using Testing::ModelFileDesc;
using Testing::Submission;

cMatrix Identity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}

cMatrix ModelAt(float x, float y, float z) {
    cMatrix m;
    m.BuildTranslation(cVector(x, y, z));
    return m;
}

// A level whose one primitive is a quad in `rgba` on material `material`.
Testing::ModelLodDesc QuadLevel(u32 rgba, u16 material = 0, u16 engineFlags = 0) {
    Testing::ModelPrimDesc prim;
    // The quad spans -1 to 1 in x and y at z 0. Giving each level its own colour lets a test read
    // back from the vertices which level was drawn.
    prim.block = Testing::ModelQuadBlock(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f, rgba);
    prim.material = material;
    prim.engineFlags = engineFlags;
    Testing::ModelLodDesc lod;
    lod.prims.push_back(prim);
    return lod;
}

// Models are built directly here, without the asset registry or instances. Load relocates a file
// in console memory, Built turns it into a model waiting on the preparing list, and Prepared takes
// it through to drawable. Frame then runs the drawing calls and returns what was submitted, so
// that tests judge a variant by its submissions.
class ModelRender : public ::testing::Test {
protected:
    void SetUp() override { harness = std::make_unique<Testing::RenderFrameworkHarness>(); }
    void TearDown() override {
        // Clean runs before the harness goes, because it releases registered materials and unlinks
        // the model from the global preparing list. Some tests have already cleaned a model, so
        // Clean must tolerate being called twice.
        for (auto& model : models) {
            model->Clean();
        }
        models.clear();
        harness.reset();
    }

    // The file relocated in console memory.
    void* Load(const ModelFileDesc& desc) {
        const std::vector<u8> bytes = Testing::ModelFileWriter::Build(desc);
        void* block = harness->Frames().Heap().Alloc(static_cast<u32>(bytes.size()), "model", 0, 32, 0);
        std::memcpy(block, bytes.data(), bytes.size());
        EXPECT_TRUE(cFileGeomRelocator::Singleton.DoRelocate(block, static_cast<s32>(bytes.size()), 0, false));
        // Built takes sizes.back() as the size of the block just loaded, so no other Load may come
        // between the two.
        sizes.push_back(static_cast<u32>(bytes.size()));
        return block;
    }
    // The model lives behind a unique_ptr, so the returned reference and the links of the
    // preparing list, which hold its address, survive growth of the vector.
    cModelRender& Built(const ModelFileDesc& desc, const char* group = nullptr, cModelRender::eTYPE type = cModelRender::eTYPE_NORMAL) {
        models.push_back(std::make_unique<cModelRender>());
        cModelRender& model = *models.back();
        model.Init("model", group, 0, type, false, false);
        // Load is a statement of its own because it appends the size used on the next line. Inside
        // one call, the order in which the arguments are evaluated would not be fixed.
        void* block = Load(desc);
        model.BuildModel(block, sizes.back(), nullptr);
        return model;
    }
    cModelRender& Prepared(const ModelFileDesc& desc, const char* group = nullptr) {
        cModelRender& model = Built(desc, group);
        // Each call prepares one material and answers true once the last is done, so the loop runs
        // once per material.
        while (!model.ContinuePrepare()) {
        }
        // Leave the preparing list as Update would.
        while (!cModelRender::IsPrepareComplete()) {
            cModelRender::Update();
        }
        return model;
    }
    // The submissions of one frame whose region culls to the box [-10, 10] on every axis.
    std::vector<Submission> Frame(const std::function<void()>& draw) {
        std::vector<Submission> out;
        EXPECT_TRUE(harness->Frame([&] {
            const cMatrix cull = [] {
                cMatrix m;
                // The scale maps 10 to 1, the edge of the culling volume. A box at 30 lands at 3
                // and is out of view, while the quads around the origin stay well inside.
                m.BuildScale(0.1f);
                return m;
            }();
            RenderRegionManager::SetCulling_Params(RenderRegionManager::active_RenderRegion, cull, cull, cull, nullptr);
            draw();
            // The submissions are read while the frame is still open, directly after the drawing,
            // and copied out for the caller.
            out = Testing::FrameSubmissions();
        }));
        return out;
    }
    // Takes the first vertex of the first draw as the colour of the whole submission, which is
    // enough for quads of a single colour. The answer is 0 when there is nothing to decode.
    static u32 Colour(const Submission& s) {
        return !s.draws.empty() && !s.draws[0].vertices.empty() ? s.draws[0].vertices[0].colour[0] : 0;
    }
    // Fixes the level of detail settings that the worked distances in the tests rely on: scale
    // 2.56, no offset and no lowest level. A test that needs others changes them on its copy.
    static cCamera Camera(const cVector& pos) {
        cCamera camera;
        camera.mPos = pos;
        camera.mLodScale2 = 2.56f;
        camera.mLodOffset = 0.0f;
        camera.mLodIndexMin = 0;
        return camera;
    }
    // Goes through two tables: the model's entry names a registry slot, and the slot holds the
    // engine material. The entry means something only after material m has been prepared.
    static s16 BaseMaterial(const cModelRender& model, u32 m) {
        return static_cast<s16>(GROPERS::mMaterials[model.groper[m]].mBaseMaterialHandle);
    }

    std::unique_ptr<Testing::RenderFrameworkHarness> harness;
    std::vector<std::unique_ptr<cModelRender>> models;
    // Block sizes in the order of loading, one for each call to Load.
    std::vector<u32> sizes;
};

// [SECTION] Building and preparing

TEST_F(ModelRender, BuildingTakesBoundsLevelFiguresAndTheDefaultLayerGroup) {
    ModelFileDesc desc = Testing::OneQuadModel("plain");
    // The extents are 2, 4 and 6. Their squares add up to 56, so the radius, half the diagonal, is
    // about 3.74, and the two smaller extents give a lod_radius of 6.
    desc.bounds = {-1.0f, -2.0f, -3.0f, 1.0f, 2.0f, 3.0f};
    desc.type = 4;
    desc.groups[0].lods.push_back(QuadLevel(0xFF0000FF));
    // The copy is taken after group 0 got its second level, so group 1 ends up with three levels
    // and group 0 with two. The model must report the larger figure.
    desc.groups.push_back(desc.groups[0]);
    desc.groups[1].lods.push_back(QuadLevel(0xFF0000FF));
    cModelRender& model = Built(desc);
    EXPECT_TRUE(model.loaded_ok);
    EXPECT_NEAR(model.radius, 0.5f * std::sqrt(56.0f), 1e-5f);
    EXPECT_FLOAT_EQ(model.lod_radius, 6.0f) << "the two smaller extents, 2 and 4";
    EXPECT_FLOAT_EQ(model.center.z, 0.0f);
    EXPECT_EQ(model.lods, 3u) << "the most levels of any group";
    EXPECT_STREQ(model.pContextName, "CHARS");
    EXPECT_EQ(model.bounds_xyz16, nullptr);
    EXPECT_FALSE(model.IsDrawable()) << "preparing";
    EXPECT_FALSE(cModelRender::IsPrepareComplete());

    // Type 7 has no group of its own here and falls back to MISC, the same as type 0.
    for (const auto& [type, group] : std::vector<std::pair<u32, const char*>>{{0, "MISC"}, {1, "WORLD"}, {3, "PROPS"}, {7, "MISC"}}) {
        desc.type = type;
        EXPECT_STREQ(Built(desc).pContextName, group) << type;
    }
    EXPECT_STREQ(Built(desc, "FE").pContextName, "FE") << "a named group stays";

    // 16-bit positions: only the first primitive's format counts.
    ModelFileDesc packed = Testing::OneQuadModel("plain");
    // The third value is the block's format. With 1 the model points bounds_xyz16 at its own
    // bounds, and with 0 it leaves the pointer null.
    packed.groups[0].lods[0].prims[0].block = {{}, {}, 1};
    cModelRender& packedModel = Built(packed);
    EXPECT_EQ(packedModel.bounds_xyz16, &packedModel.bounds);
    packed.groups[0].lods[0].prims[0].block = {{}, {}, 0};
    packed.groups[0].lods[0].prims.push_back({});
    packed.groups[0].lods[0].prims[1].block = {{}, {}, 1};
    // The top bit marks the primitive as soft diffuse, and the remaining bits still name material
    // 0. The mark sits on the second primitive, so the search for it cannot stop at the first as
    // the format check does.
    packed.groups[0].lods[0].prims[1].material = 0x8000;
    cModelRender& later = Built(packed);
    EXPECT_EQ(later.bounds_xyz16, nullptr);
    EXPECT_TRUE(later.mHasSoftDiffuse);

    // A block that was not relocated is never drawn.
    const std::vector<u8> raw = Testing::ModelFileWriter::Build(Testing::OneQuadModel("plain"));
    void* block = harness->Frames().Heap().Alloc(static_cast<u32>(raw.size()), "raw", 0, 32, 0);
    std::memcpy(block, raw.data(), raw.size());
    cModelRender unrelocated;
    unrelocated.Init("raw", nullptr, 0, cModelRender::eTYPE_NORMAL, false, false);
    unrelocated.BuildModel(block, static_cast<u32>(raw.size()), nullptr);
    // loaded tells that a build was attempted and loaded_ok that it succeeded, so drawing has to
    // depend on the second. The header stays null, which leaves nothing pointing into the refused
    // block.
    EXPECT_TRUE(unrelocated.loaded);
    EXPECT_FALSE(unrelocated.loaded_ok);
    EXPECT_EQ(unrelocated.header, nullptr);
    EXPECT_TRUE(cModelRender::IsPrepareComplete() == false) << "the other models still wait";
}

TEST_F(ModelRender, PreparationSetsUpEachMaterialFromItsFile) {
    ModelFileDesc desc = Testing::OneQuadModel("base");
    desc.type = 1;
    desc.textures = {"base", "detail", "glow"};
    Testing::ModelMaterialDesc layered;
    // In 0x4A97 the upper byte 0x4A is the alpha test reference. The lower byte 0x97 has bit 5
    // (0x20) clear, which leaves depth writing on.
    layered.textures = {{0, 0x4A97, 0}, {1, 0x0003, 3}};  // wrap, alpha test ref 0x4A, depth method 1, mode request
    layered.blendMode = 2;
    layered.priority = 5;
    // Shader 0 is the case that preparation warns about and repairs, which gives the single trace
    // line expected below.
    layered.shader = 0;
    Testing::ModelMaterialDesc bloom;
    bloom.textures = {{2, 0x0000, 0}};
    // The material flags outrank the group derived from the model's type: flag 1 goes to BLOOM and
    // flag 2, on the next material, to GLASS, although type 1 means WORLD.
    bloom.flags = 1;
    Testing::ModelMaterialDesc glass;
    glass.textures = {{2, 0x0008, 0}};
    glass.flags = 2;
    desc.materials = {layered, bloom, glass};
    cModelRender& model = Built(desc);
    std::vector<std::string> traces;
    Morwel::SetPlatformTraceSink([](void* c, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); }, &traces);
    EXPECT_FALSE(model.ContinuePrepare());
    // The sink holds the address of a local vector, so it is removed as soon as the lines are
    // collected.
    Morwel::SetPlatformTraceSink(nullptr, nullptr);
    // While materials remain, the state is the index of the next one to prepare. It becomes -1
    // when all are done.
    EXPECT_EQ(model.mPrepareState, 1);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0], "WARNING: shader for material base is set to NONE!\n");
    // The repair is written into the loaded file itself, so another build from the same block
    // finds shader 1.
    EXPECT_EQ(model.Group()->material.Get()[0].shader, 1u) << "repaired in the file";

    const cGroperMaterial& slot = GROPERS::mMaterials[model.groper[0]];
    EXPECT_STREQ(slot.mpGroupName, "WORLD");
    // The layer is the material's priority of 5 on top of the model's base layer of 0.
    EXPECT_EQ(slot.mLayer, 5);
    EXPECT_EQ(slot.mType, 0);
    const EngineMaterial* m = EngineMaterialManager::MaterialGetFromId(BaseMaterial(model, 0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rstate.alpha_mode(), 2u);
    EXPECT_EQ(m->rstate.frame_mask(), alphamode_framemask_default[2]);
    EXPECT_EQ(m->rstate.zwrite_enable(), 1u) << "bit 5 clear";
    EXPECT_EQ(m->rstate.alphatest_enable(), 1u);
    EXPECT_EQ(m->rstate.alphatest_value(), 0x4Au);
    EXPECT_EQ(m->rstate.zdepthtest_method(), 1u);
    EXPECT_EQ(m->rstate.tcc(), 1u);
    EXPECT_EQ(m->texture_list[0].not_wrapping_u(), 0u);
    EXPECT_EQ(m->texture_list[0].not_wrapping_v(), 0u);
    EXPECT_EQ(m->texture_list[3].tex_handle, model.texture[1]) << "the second texture on stage 3";
    EXPECT_EQ(m->texture_list[3].not_wrapping_u(), 0u);
    // Every stage gets the same mode, including 1 and 2, for which the file supplies no texture.
    for (u32 stage = 0; stage <= 3; ++stage) {
        EXPECT_EQ(m->texture_list[stage].texture_mode(), 6u) << stage;
    }

    EXPECT_FALSE(model.ContinuePrepare());
    EXPECT_STREQ(GROPERS::mMaterials[model.groper[1]].mpGroupName, "BLOOM");
    EXPECT_EQ(EngineMaterialManager::MaterialGetFromId(BaseMaterial(model, 1))->zbias, 1310);
    // The call that prepares the third and last material already answers true; no extra call is
    // needed to notice the end.
    EXPECT_TRUE(model.ContinuePrepare());
    EXPECT_STREQ(GROPERS::mMaterials[model.groper[2]].mpGroupName, "GLASS");
    EXPECT_EQ(GROPERS::mMaterials[model.groper[2]].mType, 1);
    EXPECT_EQ(model.mPrepareState, -1);
    EXPECT_TRUE(model.IsDrawable());
}

TEST_F(ModelRender, AFadeCopyOnLayerZeroGetsAPrepassBelowIt) {
    ModelFileDesc desc = Testing::OneQuadModel("ghost");
    cModelRender& fade = Built(desc, "FADE", cModelRender::eTYPE_FADE);
    EXPECT_TRUE(fade.ContinuePrepare()) << "one material, one call";
    const cGroperMaterial& slot = GROPERS::mMaterials[fade.groper[0]];
    // The file's material would go on layer 0. It is moved up to 1, so that the prepass has a
    // layer below it and is drawn before the faded surface.
    EXPECT_EQ(slot.mLayer, 1);
    EXPECT_EQ(slot.mFlags & 1u, 1u);
    EXPECT_NE(slot.mPrePassMaterialHandle, 0u);
}

TEST_F(ModelRender, HandleTablesOfUpTo62MaterialsComeFromTheSmallAllocator) {
    // The two counts stand on either side of the limit: the table for 62 materials comes from the
    // small allocator, the one for 63 from elsewhere.
    for (u32 count : {62u, 63u}) {
        ModelFileDesc desc = Testing::OneQuadModel("many");
        desc.materials.assign(count, Testing::ModelMaterialDesc{});
        cModelRender& model = Built(desc);
        EXPECT_EQ(BrisaSmallAlloc::Owns(model.groper), count == 62) << count;
        // Cleaned at once so that the next count starts with its table returned. TearDown cleans
        // the model again without effect.
        model.Clean();
    }
}

// Without a heap for its tables a model stays undrawn, and says so by its counts: its name may be the
// address of a name hash, never read as text.
TEST_F(ModelRender, AModelWithoutMemoryForItsTablesSaysSoByItsCounts) {
    ModelFileDesc desc = Testing::OneQuadModel("many");
    // 63 materials are one too many for the small allocator, so the table needs the heap that is
    // taken away below.
    desc.materials.assign(63, Testing::ModelMaterialDesc{});
    std::vector<std::string> traces;
    Morwel::SetPlatformTraceSink([](void* c, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); }, &traces);
    const u32 hash = 0x4D2D7471;  // no terminating zero after it
    models.push_back(std::make_unique<cModelRender>());
    cModelRender& model = *models.back();
    model.Init(reinterpret_cast<const char*>(&hash), nullptr, 0, cModelRender::eTYPE_NORMAL, false, false);
    // The allocator is remembered and put back straight after the build, before the expectations,
    // because TearDown and later tests depend on it.
    Zeph::Allocator::ITaggedAllocator* const heap = cModelRender::pAllocator;
    cModelRender::AppDeInit();
    // The file still loads while the model heap is gone, because Load allocates from the harness's
    // own heap.
    void* block = Load(desc);
    model.BuildModel(block, sizes.back(), nullptr);
    cModelRender::AppInit(heap);
    Morwel::SetPlatformTraceSink(nullptr, nullptr);
    EXPECT_EQ(traces, std::vector<std::string>{"cModelRender::BuildModel - no memory for the tables of a model of 63 materials and "
                                               "1 textures\n"});
    EXPECT_EQ(model.groper, nullptr);
}

TEST_F(ModelRender, AFullAnimatedMaterialRegistryLeavesMaterialZeroAlone) {
    ModelFileDesc desc = Testing::OneQuadModel("lost");
    // Blend mode 7 and the shader repair would both show up as changes if preparation wrote them
    // to the material behind handle 0.
    desc.materials[0].blendMode = 7;
    desc.materials[0].shader = 0;
    cModelRender& model = Built(desc);
    const EngineMaterial* zero = EngineMaterialManager::MaterialGetFromId(0);
    ASSERT_NE(zero, nullptr);
    // Handle 0 is what a failed registration returns, but it is also the index of a real material
    // that others share. The copy lets the test detect any write that went through the failed
    // handle.
    const EngineMaterial before = *zero;
    iGroper* renderer = GROPERS::mpRenderer;
    GROPERS::SetpRenderer(nullptr);  // every registration answers 0
    // A material that could not be registered still counts as handled, so preparation ends instead
    // of trying it forever.
    EXPECT_TRUE(model.ContinuePrepare());
    // The renderer is restored before the expectations, so that TearDown can clean the model under
    // normal conditions.
    GROPERS::SetpRenderer(renderer);
    EXPECT_EQ(model.groper[0], 0u);
    EXPECT_EQ(std::memcmp(&before.rstate, &zero->rstate, sizeof before.rstate), 0);
    EXPECT_EQ(before.pixel_shader_handle, zero->pixel_shader_handle);
}

// Each material prepared writes a trace line (its shader is 0); the clock moves 1 ms a line.
TEST_F(ModelRender, UpdatePreparesForTwoMillisecondsOldestModelFirst) {
    Testing::ManualClock clock(1000000);
    ModelFileDesc three = Testing::OneQuadModel("slow");
    Testing::ModelMaterialDesc unshaded;
    unshaded.shader = 0;
    three.materials.assign(3, unshaded);
    ModelFileDesc two = three;
    two.materials.resize(2);
    cModelRender& a = Built(three);
    cModelRender& b = Built(two);
    // One prepared material costs 1 ms on the manual clock, which makes the time budget countable:
    // two materials for each Update. Each model has its own copy of the file, so repairs in one do
    // not silence the warnings of the other.
    Morwel::SetPlatformTraceSink([](void* c, const char*) { static_cast<Testing::ManualClock*>(c)->AdvanceMilliseconds(1); }, &clock);
    // The first call spends its 2 ms on materials 0 and 1 of a, which leaves a at index 2 and b
    // untouched.
    cModelRender::Update();
    EXPECT_EQ(a.mPrepareState, 2);
    EXPECT_EQ(b.mPrepareState, 0);
    // The remaining material of a takes 1 ms, and the other millisecond goes to the first material
    // of b. The budget belongs to the call, not to one model.
    cModelRender::Update();
    EXPECT_EQ(a.mPrepareState, -1);
    EXPECT_EQ(b.mPrepareState, 1);
    EXPECT_FALSE(cModelRender::IsPrepareComplete());
    cModelRender::Update();
    Morwel::SetPlatformTraceSink(nullptr, nullptr);
    EXPECT_EQ(b.mPrepareState, -1);
    EXPECT_TRUE(cModelRender::IsPrepareComplete());
    EXPECT_TRUE(a.IsDrawable() && b.IsDrawable());
    cModelRender::Update();  // nothing waits: nothing happens
}

TEST_F(ModelRender, CleaningMidPreparationReleasesOnlyWhatWasPrepared) {
    ModelFileDesc desc = Testing::OneQuadModel("half");
    desc.materials.assign(4, Testing::ModelMaterialDesc{});
    cModelRender& first = Built(desc);
    cModelRender& second = Built(desc);
    // Two of the four materials are registered, so Clean has two handles to release and must leave
    // the two unprepared entries alone.
    first.ContinuePrepare();
    first.ContinuePrepare();
    // The handles are copied because Clean gives up the table that holds them.
    const u16 handles[2] = {first.groper[0], first.groper[1]};
    first.Clean();
    for (u16 h : handles) {
        EXPECT_EQ((GROPERS::mMaterialActiveFlags[h >> 5] >> (h & 31)) & 1u, 0u) << "released";
    }
    // The cleaned model was at the front, so the head has to move to its successor. A head left
    // behind would point at a model without a file.
    EXPECT_EQ(cModelRender::first_preparing_model, &second) << "unlinked from the front";
    EXPECT_EQ(first.header, nullptr);
    EXPECT_FALSE(first.IsDrawable());
    second.Clean();
    EXPECT_TRUE(cModelRender::IsPrepareComplete());
}

// [SECTION] Drawing

TEST_F(ModelRender, UnpreparedModelsDrawNothing) {
    cModelRender& model = Built(Testing::OneQuadModel("wait"));
    const cMatrix I = Identity();
    const cCamera camera = Camera(cVector(0, 0, -5));
    cSceneLights lights;
    // The fog map is zeroed and so has no image, and many of the pointers passed below are null.
    // The readiness check therefore has to come before a variant uses its arguments.
    Fogmap fog{};
    cBound clip = {cVector(-1, -1, -1), cVector(1, 1, 1)};
    cMatrix palette[2];
    s16 material = 0;
    std::vector<bool> results;
    const auto submitted = Frame([&] {
        // The braced list evaluates the calls in order, so the index printed on a failure is the
        // position of the variant in this list.
        results = {model.Render(I, I, camera, nullptr, nullptr, 0),
                   model.RenderLit(I, I, camera, lights, 0),
                   model.RenderFogLit(I, I, camera, lights, fog, 0),
                   model.RenderFade(I, I, camera, nullptr, 0x40808080u, 0),
                   model.RenderFadeFog(I, I, camera, nullptr, 0x40808080u, fog, 0),
                   model.RenderLitFade(I, I, camera, lights, 0x40808080u, 0),
                   model.RenderFogLitFade(I, I, camera, lights, 0x40808080u, fog, 0),
                   model.RenderFlat(I, I, camera, 0xFF00FF00u, 0),
                   model.RenderRigidAnimation(I, camera, &I, nullptr, 0),
                   model.RenderLitRigidAnimation(I, camera, &I, lights, 0),
                   model.RenderFogRigidAnimation(I, camera, &I, nullptr, fog, 0),
                   model.RenderFogLitRigidAnimation(I, camera, &I, lights, fog, 0),
                   model.RenderSkin(I, I, 0, nullptr, palette, nullptr, clip, 0),
                   model.RenderLitSkin(I, I, 0, lights, palette, nullptr, clip, 0),
                   model.RenderLitFadeSkin(I, I, 0, lights, 0x40808080u, palette, nullptr, clip, 0),
                   model.RenderFogLitSkin(I, I, 0, lights, fog, palette, nullptr, clip, 0),
                   model.RenderFlatSkin(I, I, 0, 0xFF00FF00u, palette, nullptr, clip, 0),
                   model.RenderSilhouette(I, I, 0, 0x80808080u, 0, 0),
                   model.RenderSilhouetteSkin(I, I, 0, 0, palette, nullptr, &clip, 0),
                   model.RenderSilhouetteRigidAnimation(I, &camera, 0, &I, 0),
                   model.RenderShadow(I, I, I, material, clip, 0x80808080u),
                   model.RenderWorldVerticalShadow(I, I, clip, material, 0x80808080u)};
    });
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_FALSE(results[i]) << "variant " << i;
    }
    EXPECT_TRUE(submitted.empty());
}

TEST_F(ModelRender, TheLevelOfDetailFollowsTheDistance) {
    ModelFileDesc desc = Testing::OneQuadModel("lod");
    desc.bounds = {-1.0f, -2.0f, -3.0f, 1.0f, 2.0f, 3.0f};  // lod_radius 6
    desc.groups[0].lods = {QuadLevel(0xFF0000FFu), QuadLevel(0x00FF00FFu), QuadLevel(0x0000FFFFu)};
    cModelRender& model = Prepared(desc);
    const cBound group = {cVector(-1, -1, -1), cVector(1, 1, 1)};
    const cMatrix I = Identity();
    // levels x (1 - 2.56 x 6 / (0.25 d^2)): d 5 below 0, d 10 1.16, d 20 2.54. The camera's offset is
    // added after the clamp at 0: d 5 with 1.5 gives 1.5, d 10 with 1 gives 2.16 and with -1 0.16, d 20
    // with -1 1.54.
    struct Case {
        float d;
        s32 indexMin;
        u32 level;
        float offset = 0.0f;
    };
    // The result is cut to a whole level: 1.16 gives 1 and 2.54 gives 2. At distance 0 the
    // division is avoided and level 0 is used, unless the camera's minimum raises it. A minimum of
    // 5 is limited to the last level, 2, and a distance of 1000 comes close to 3 but stays at 2.
    // Distance 20 appears twice to show that the previous choice has no influence.
    for (const Case& c : {Case{5, 0, 0}, Case{10, 0, 1}, Case{20, 0, 2}, Case{20, 0, 2}, Case{0, 0, 0}, Case{0, 1, 1},
                          Case{0, 5, 2}, Case{1000, 0, 2}, Case{5, 0, 1, 1.5f}, Case{10, 0, 2, 1.0f}, Case{10, 0, 0, -1.0f},
                          Case{20, 0, 1, -1.0f}}) {
        cCamera camera = Camera(cVector(0, 0, -c.d));
        camera.mLodIndexMin = c.indexMin;
        camera.mLodOffset = c.offset;
        EXPECT_EQ(model.ChooseLevel(group, 3, I, camera), c.level) << c.d << " min " << c.indexMin << " offset " << c.offset;
    }
    EXPECT_EQ(model.ChooseLevel(group, 1, I, Camera(cVector(0, 0, -1000))), 0u) << "one level: the rule is not used";
    model.SetLODMax(0.0f);
    EXPECT_EQ(model.ChooseLevel(group, 3, I, Camera(cVector(0, 0, -10))), 0u) << "no factor: nothing to divide by";

    // The drawn primitive is the chosen level's.
    model.SetLODMax(0.5f);
    for (const auto& [d, colour] : std::vector<std::pair<float, u32>>{{5, 0xFF0000FFu}, {10, 0x00FF00FFu}, {20, 0x0000FFFFu}}) {
        // Exactly one submission shows that the levels exclude each other, and its vertex colour
        // tells which one was taken.
        const auto submitted = Frame([&] { EXPECT_TRUE(model.Render(I, I, Camera(cVector(0, 0, -d)), nullptr, nullptr, 0)); });
        ASSERT_EQ(submitted.size(), 1u) << d;
        EXPECT_EQ(Colour(submitted[0]), colour) << d;
        EXPECT_EQ(submitted[0].material, BaseMaterial(model, 0));
    }
}

TEST_F(ModelRender, GroupsAndPrimitivesOutsideTheViewAreCulled) {
    ModelFileDesc desc = Testing::OneQuadModel("cull");
    desc.groups[0].lods[0].prims.push_back(desc.groups[0].lods[0].prims[0]);
    // The primitive's own box is moved away while its vertices stay at the origin, so only a test
    // of the stored bounds can drop it.
    desc.groups[0].lods[0].prims[1].bounds = {30, 30, 30, 31, 31, 31};
    // The copy already contains both primitives. Of the four in the file, one is dropped by its
    // own bounds and two with their group, which leaves one.
    desc.groups.push_back(desc.groups[0]);
    desc.groups[1].bounds = {40, -1, -1, 42, 1, 1};
    cModelRender& model = Prepared(desc);
    const cMatrix I = Identity();
    auto submitted = Frame([&] { model.Render(I, I, Camera(cVector(0, 0, -5)), nullptr, nullptr, 0x10); });
    ASSERT_EQ(submitted.size(), 1u) << "group 1 and the far primitive are out of view";
    EXPECT_EQ(submitted[0].record.flags & 0x10u, 0x10u) << "the caller's flags go with the primitive";
    // The bounds are tested after placement by the second matrix: moved 50 along x, the object
    // lands at 5 in the culling volume, whose edge is 1.
    submitted = Frame([&] { model.Render(I, ModelAt(50, 0, 0), Camera(cVector(0, 0, -5)), nullptr, nullptr, 0); });
    EXPECT_TRUE(submitted.empty()) << "the object moved out of view";
}

TEST_F(ModelRender, LitVariantsAddOneLightBlockPerSoftDiffuseKind) {
    ModelFileDesc desc = Testing::OneQuadModel("lit");
    desc.groups[0].lods[0].prims.push_back(desc.groups[0].lods[0].prims[0]);
    cModelRender& plain = Prepared(desc);
    // Now the file mixes an ordinary and a soft diffuse primitive, which need different light
    // blocks. The plain model was built from its own copy and is not affected.
    desc.groups[0].lods[0].prims[1].material = 0x8000;
    cModelRender& soft = Prepared(desc);
    cSceneLights lights;
    lights.m_NumDirectionalLights = 1;
    const cMatrix I = Identity();
    const cCamera camera = Camera(cVector(0, 0, -5));
    auto submitted = Frame([&] { plain.RenderLit(I, I, camera, lights, 0); });
    ASSERT_EQ(submitted.size(), 2u);
    EXPECT_NE(submitted[0].record.litref1, nullptr);
    // Equal pointers mean that the block was added to the frame once and shared, not once for each
    // primitive.
    EXPECT_EQ(submitted[0].record.litref1, submitted[1].record.litref1) << "one block without soft diffuse";
    EXPECT_EQ(submitted[0].record.matref1, submitted[1].record.matref1) << "one draw matrix per call";
    submitted = Frame([&] { soft.RenderLit(I, I, camera, lights, 0); });
    ASSERT_EQ(submitted.size(), 2u);
    EXPECT_NE(submitted[0].record.litref1, submitted[1].record.litref1);
    // Optional lights: one pre-lit block for every primitive; none when not given.
    submitted = Frame([&] { soft.Render(I, I, camera, &lights, nullptr, 0); });
    ASSERT_EQ(submitted.size(), 2u);
    EXPECT_EQ(submitted[0].record.litref1, submitted[1].record.litref1);
    EXPECT_NE(submitted[0].record.flags & 0x1000u, 0u);
    submitted = Frame([&] { soft.Render(I, I, camera, nullptr, nullptr, 0); });
    EXPECT_EQ(submitted[0].record.litref1, nullptr);
}

TEST_F(ModelRender, FogReachesOnlyPrimitivesThatAllowIt) {
    ModelFileDesc desc = Testing::OneQuadModel("foggy");
    desc.type = 1;  // WORLD: opaque materials take a fog overlay
    // Flag 0x2000 lets fog onto a primitive. The one added next has no flags, so at most one
    // overlay can appear in each frame.
    desc.groups[0].lods[0].prims[0].engineFlags = 0x2000;
    desc.groups[0].lods[0].prims.push_back(QuadLevel(0x00FF00FFu).prims[0]);
    cModelRender& model = Prepared(desc);
    FogMapInstance* map = cFogMapRender::mSingleton.CreateFogMap();
    ASSERT_NE(map, nullptr);
    cFogMapRender::SetTextureName(map, "fogmap", 0);
    Fogmap fog{};
    fog.fogmap_image = &map->fogmap_image;
    fog.projection = ModelAt(1.0f, 0.0f, 0.0f);  // every corner beyond the near distance
    fog.rgba = 0x80FFFFFFu;
    Fogmap clear = fog;
    // The quad's x range of -1 to 1 is shifted to -6 to -4, while the first map shifts it to 0 to
    // 2.
    clear.projection = ModelAt(-5.0f, 0.0f, 0.0f);  // nothing reaches the fog
    cSceneLights lights;
    const cMatrix I = Identity();
    const cCamera camera = Camera(cVector(0, 0, -5));
    // The overlay is drawn with a material of the fog map chosen by layer group and surface kind,
    // so counting submissions with that material counts the fogged primitives.
    const s16 overlay = fog.fogmap_image->image[LayerManager::GetGroupIndex("WORLD")][FOG_IMAGE_OPAQUE];
    auto overlays = [&](const std::vector<Submission>& all) {
        u32 n = 0;
        for (const Submission& s : all) n += s.material == overlay ? 1 : 0;
        return n;
    };
    EXPECT_EQ(overlays(Frame([&] { model.Render(I, I, camera, nullptr, &fog, 0); })), 1u) << "only the flagged primitive";
    EXPECT_EQ(overlays(Frame([&] { model.Render(I, I, camera, nullptr, &clear, 0); })), 0u) << "outside the fog";
    // The same clear map that suppressed the overlay in Render does not do so here: this variant
    // skips the distance test and relies on the flag alone.
    EXPECT_EQ(overlays(Frame([&] { model.RenderFogLit(I, I, camera, lights, clear, 0); })), 1u) << "fog variants test only the flag";
    EXPECT_EQ(overlays(Frame([&] { model.RenderLit(I, I, camera, lights, 0); })), 0u);
    EXPECT_EQ(overlays(Frame([&] { model.Render(I, I, camera, nullptr, nullptr, 0); })), 0u);
    cFogMapRender::mSingleton.DestroyFogMap(map);
}

TEST_F(ModelRender, FadeAndFlatVariantsCarryTheirColour) {
    cModelRender& model = Prepared(Testing::OneQuadModel("tint"));
    const cMatrix I = Identity();
    const cCamera camera = Camera(cVector(0, 0, -5));
    auto submitted = Frame([&] { model.RenderFlat(I, I, camera, 0xFF102030u, 0); });
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].record.rgba, 0xFF102030u);
    submitted = Frame([&] { model.RenderFade(I, I, camera, nullptr, 0x40808080u, 0); });
    // How many primitives a fade submits is left open. Only the last one is examined, and it must
    // carry the fade colour.
    ASSERT_FALSE(submitted.empty());
    EXPECT_EQ(submitted.back().record.rgba >> 24, 0x40u) << "the fade level is the colour's alpha";
}

TEST_F(ModelRender, SilhouettesDrawTheCoarsestLevelUnderTheirMaterial) {
    ModelFileDesc desc = Testing::OneQuadModel("shape");
    desc.groups[0].lods.push_back(QuadLevel(0x00FF00FFu));
    // The coarsest level lies outside the culling volume. The silhouettes must appear all the
    // same, since a caster out of view can still throw a shadow into it.
    desc.groups[0].lods[1].prims[0].bounds = {50, 50, 50, 51, 51, 51};  // culling does not apply
    desc.groups[0].lods[1].prims[0].boneRef = {1, 0};
    cModelRender& model = Prepared(desc);
    const cMatrix I = Identity();
    const cCamera camera = Camera(cVector(0, 0, -5));
    // A material other than the model's own, so that the check below shows the caller's material
    // was used.
    const s16 material = cModelRender::untex_image;
    auto submitted = Frame([&] {
        // The palette is placed in the frame's own matrix storage, not on the stack, because the
        // submission refers to it by pointer.
        cMatrix* palette = reinterpret_cast<cMatrix*>(Scene::Add_Matrix(I));
        EXPECT_TRUE(model.RenderSilhouette(I, I, material, 0x40404040u, 0, 0x400));
        EXPECT_TRUE(model.RenderSilhouetteSkin(I, I, material, 0, palette, nullptr, nullptr, 0));
        EXPECT_TRUE(model.RenderSilhouetteRigidAnimation(I, &camera, material, &I, 0));
    });
    ASSERT_EQ(submitted.size(), 3u);
    for (const Submission& s : submitted) {
        EXPECT_EQ(s.material, material);
        EXPECT_EQ(Colour(s), 0x00FF00FFu) << "the coarsest level";
    }
    // The order of the three submissions is not assumed. The flags are sorted before comparing,
    // and the skinned one is recognised below by its matref3.
    u32 flags[3] = {submitted[0].record.flags, submitted[1].record.flags, submitted[2].record.flags};
    std::sort(flags, flags + 3);
    EXPECT_EQ(flags[0], 0x8028u);
    EXPECT_EQ(flags[1], 0x8039u);
    EXPECT_EQ(flags[2], 0x8438u) << "0x8038 with the caller's 0x400";
    for (const Submission& s : submitted) {
        if (s.record.matref3 != nullptr) {
            // The 1 is the boneRef given to the primitive above, and the colour is the default,
            // because the skinned call takes none.
            EXPECT_EQ(s.record.matref4[0], 1u) << "the skin's bone list";
            EXPECT_EQ(s.record.rgba, 0x80808080u);
        }
    }
}

TEST_F(ModelRender, BlendShapesApplyOnlyAboveTheTolerance) {
    ModelFileDesc desc = Testing::OneQuadModel("face");
    desc.morphTargets = 2;
    // Each target looks up its weight through this table. Index 70 lies beyond the 64 weights, so
    // that target must be skipped and not read past the array.
    desc.morphTargetIndex = {1, 70};  // the second names a weight past the 64
    Testing::ModelPrimDesc& prim = desc.groups[0].lods[0].prims[0];
    prim.blendShapes = true;
    prim.blendshapeBase = 0;
    // One run: the first vertex's position (offset 35 in the block) moved by (1, 0, 0) times the weight.
    Testing::ByteWriter shape;
    // The upper bits of the word hold the run length of 1 and the lower bits the offset of 35.
    // Three big-endian floats with the shift for full weight follow.
    shape.BE32((1u << 26) | 35u).FloatBE(1.0f).FloatBE(0.0f).FloatBE(0.0f);
    prim.shapes = {{shape.Data(), std::nullopt}, {shape.Data(), std::nullopt}, {shape.Data(), std::nullopt}};
    cModelRender& model = Prepared(desc);
    const FilePrim* p = &model.Group()->submodel->lod->prim.Get()[0];
    float weights[64] = {};
    const u8* index = model.Group()->morphTargetIndex.Get();
    Frame([&] {
        weights[1] = 0.01f;
        // The same pointer comes back when no weight exceeds 0.01, so an expressionless face costs
        // no copy.
        EXPECT_EQ(model.ApplyBlendshapePrimitive(p, weights, index), p->primitive.Get()) << "at the tolerance";
        // The size of the weight counts, not its sign. The vertex at x -1 moves by -0.5 times 1
        // and ends at -1.5.
        weights[1] = -0.5f;
        const u32* copy = model.ApplyBlendshapePrimitive(p, weights, index);
        ASSERT_NE(copy, p->primitive.Get());
        EXPECT_EQ(Testing::DecodePrimitive(copy)[0].vertices[0].pos[0], -1.5f);
        // The file's primitive is shared by everything that draws the model, so the shifted
        // vertices may exist only in the copy.
        EXPECT_EQ(Testing::DecodePrimitive(p->primitive.Get())[0].vertices[0].pos[0], -1.0f) << "the file is not changed";
        EXPECT_EQ(model.ApplyBlendshapePrimitive(p, weights, nullptr), p->primitive.Get()) << "no index table";
    });
}

// A model primitive may ask for every vertex attribute at once: matrix indices, position, normal, colour
// and four texture sets are nine, and the frame is built without writing past the vertex description.
TEST_F(ModelRender, APrimitiveWithEveryVertexAttributeIsDrawnSafely) {
    ModelFileDesc desc = Testing::OneQuadModel("every");
    desc.groups[0].lods[0].prims[0].block = {{}, {}, 0x00020000u | 0x10000000u | 0x2u | 0x6000u | 0x8u | 0xF00u};
    cModelRender& model = Prepared(desc);
    const cMatrix I = Identity();
    const auto submitted = Frame([&] { EXPECT_TRUE(model.Render(I, I, Camera(cVector(0, 0, -5)), nullptr, nullptr, 0)); });
    ASSERT_EQ(submitted.size(), 1u);
    // The layout is read from the submitted record, so it describes what really reached the frame.
    const PrimitiveVertexLayout layout = DescribePrimitiveVertices(submitted[0].header.format, submitted[0].record.prim);
    EXPECT_EQ(layout.attributeCount, 9u);
}

TEST_F(ModelRender, InstancesAreCulledAndBatchedBy256) {
    ModelFileDesc desc = Testing::OneQuadModel("crowd");
    Testing::ModelLodDesc& lod = desc.groups[0].lods[0];
    // The ordinary primitive is removed, so that every submission below comes from the instances.
    lod.prims.clear();
    Testing::ModelInstancedPrimDesc ip;
    for (u32 i = 0; i < 256; ++i) {
        Testing::ModelInstanceDesc inst;
        // The box and the placement move together to x 80, which becomes 8 in the culling volume.
        // That leaves 255 of the 256 instances in view.
        const float x = i == 3 ? 80.0f : 0.0f;  // one instance far outside the view
        inst.bounds = {x - 1, -1, -1, x + 1, 1, 1};
        inst.placement[12] = x;
        lod.instances.push_back(inst);
        // One block for each instance, in the same order, so that instance i is drawn from block
        // i.
        ip.blocks.push_back(Testing::ModelQuadBlock(-1, -1, 1, 1, 0, 0xFFFFFFFFu));
    }
    lod.instPrims = {ip};
    cModelRender& model = Prepared(desc);
    const cMatrix I = Identity();
    const cCamera camera = Camera(cVector(0, 0, -5));
    auto submitted = Frame([&] { model.Render(I, I, camera, nullptr, nullptr, 0); });
    ASSERT_EQ(submitted.size(), 1u) << "one combined primitive";
    const u8* list = reinterpret_cast<const u8*>(submitted[0].record.prim);
    EXPECT_EQ(list[0], 'M');
    // The two bytes after the second form a big-endian count: 0x00 and 0xFF give 255. The culled
    // instance is left out of the combined primitive, not submitted empty.
    EXPECT_EQ((list[2] << 8) | list[3], 255) << "255 visible instances";
    // Instance by instance in the other variants.
    submitted = Frame([&] { model.RenderFlat(I, I, camera, 0xFF0000FFu, 0); });
    EXPECT_EQ(submitted.size(), 255u);
}

TEST_F(ModelRender, ShadowReceiversDrawLevelZeroBasePrimitivesUnderTheShadowBound) {
    ModelFileDesc desc = Testing::OneQuadModel("floor");
    // A mix of flags that a receiver must lose and one, 0x4, that it must keep. Only 0x4 is added
    // to the pass's own 0x8048 in the check below.
    desc.groups[0].lods[0].prims[0].engineFlags = 0x2000 | 0x200 | 0x80 | 0x2 | 0x4;
    desc.groups[0].lods[0].prims.push_back(QuadLevel(0x00FF00FFu).prims[0]);
    // Only the first primitive counts as a base primitive, so the second is skipped although it
    // lies under the shadow as well.
    desc.groups[0].lods[0].basePrims = 1;
    cModelRender& model = Prepared(desc);
    const cMatrix I = Identity();
    s16 material = cModelRender::untex_image;
    const cBound under = {cVector(-0.5f, -0.5f, -0.5f), cVector(0.5f, 0.5f, 0.5f)};
    // This box is inside the view but does not touch the quad, so what drops the primitive is the
    // shadow's bound and not the culling volume.
    const cBound away = {cVector(5, 5, 5), cVector(6, 6, 6)};
    auto submitted = Frame([&] { EXPECT_TRUE(model.RenderShadow(I, I, I, material, under, 0x80404040u)); });
    ASSERT_EQ(submitted.size(), 1u) << "the base primitive only";
    EXPECT_EQ(submitted[0].material, material);
    // Bit 0x10 is masked out, so the comparison holds whether or not the pass sets it.
    EXPECT_EQ(submitted[0].record.flags & ~0x10u, 0x8048u | 0x4u) << "fog, reflection, sphere map and indirect flags dropped";
    EXPECT_NE(submitted[0].record.matref2, nullptr);
    EXPECT_EQ(submitted[0].record.rgba, 0x80404040u);
    EXPECT_TRUE(Frame([&] { model.RenderShadow(I, I, I, material, away, 0x80404040u); }).empty());
    // The vertical variant takes the same box and selects the same base primitive.
    submitted = Frame([&] { EXPECT_TRUE(model.RenderWorldVerticalShadow(I, I, under, material, 0x80404040u)); });
    EXPECT_EQ(submitted.size(), 1u);
}

}  // namespace
