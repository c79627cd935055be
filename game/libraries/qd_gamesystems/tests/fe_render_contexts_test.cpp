// Packages pushed by name through the UI manager and drawn by its Render in a presentation view, read back
// from the frame's recorded submissions: depth order, the render contexts' colours, matrix references and
// transforms, what is left out (alpha 0, hidden, behind the eye, stopped execution, in-world packages),
// an instance drawing its package, render-time tracks, text styles in scope, the bounds of a pass and the
// pointer hit test on the contexts the pass made.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Common/Endian.h"
#include "Models/cModelInstance.h"
#include "Models/cModelInstanceManager.h"
#include "fe_model_asset.h"
#include "NGC/Material.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "Rill/RillAssetManager.h"
#include "cLights.h"
#include "cRenderFrameWork.h"
#include "fe_test_support.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/toolkits/time/Clocks.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "testing/effects_runtime.h"
#include "testing/fng_writer.h"
#include "testing/frame_harness.h"
#include "testing/frame_submissions.h"

namespace {

using Testing::FngObject;
using Testing::FngScript;
using Testing::FngTrack;
using Testing::FngWriter;

u32 F(float v) { return FngWriter::FloatBits(v); }

// Data words of an object: colour (r, g, b, a), pivot 0, position, no rotation, size; images show the
// whole texture.
std::vector<u32> Data(u32 type, float x, float y, float z, u32 r = 255, u32 g = 255, u32 b = 255, u32 a = 255,
                      float w = 10.0f, float h = 10.0f) {
    std::vector<u32> words = {b, g, r, a, 0, 0, 0, F(x), F(y), F(z), F(0), F(0), F(0), F(1), F(w), F(h), F(1)};
    if (type == FE_Image) {
        words.insert(words.end(), {F(0), F(0), F(1), F(1)});
    }
    return words;
}

FngObject Object(u32 type, u32 guid, const char* name, u32 parent, std::vector<u32> data, u32 flags = 0,
                 u32 resource = 0xFFFF) {
    return FngObject{type, guid, FEHashUpper(name), flags, resource, parent, std::move(data), {}, {}, {}};
}

// The UI manager on the frame harness: textures and materials, loaded package assets, one frame open.
class RenderContextTest : public FEngTesting::FEngFrameTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FEngFrameTest::SetUp());
        SAS::RillAssetManagerResetForTests();
        ASSERT_EQ(gFEngManager.PreInit(Morwel::GlobalAllocator::GetSingleton()), MODULE_DONE);
        ASSERT_EQ(gFEngManager.Init(), MODULE_DONE);
        ASSERT_TRUE(gFEngManager.IsSetupComplete());
        image = cFEInterfacePlatform::RegisterImage(EngineTextureManager::Register_TextureUnBound("card", 1));
        view.mRenderMat.BuildIdentity();
        view.mViewType = RENDERVIEW_PRESENTATIONFULL;
        NextFrame();
    }
    void NextFrame() {
        if (Scene::in_scene) {
            Scene::End(false);
        }
        ASSERT_TRUE(Scene::Begin());
        Testing::FrameHarness::FullScreenRegion();
    }
    void TearDown() override {
        if (Scene::in_scene) {
            Scene::End(false);
        }
        gFEngManager.ShutdownFEng();
        gFEngManager.ResetForTests();
        effects.reset();  // after the effect handles went with their packages
        SAS::RillAssetManagerResetForTests();
        InitFEngMemoryPool(Morwel::GlobalAllocator::GetSingleton());
        FEngFrameTest::TearDown();
    }
    void Asset(const std::string& file, const FngWriter& writer) { AssetBytes(file, writer.Build()); }
    void AssetBytes(const std::string& file, std::vector<u8> bytes) {
        files.push_back(std::move(bytes));
        names.push_back(file);
        cRillFileIdentifier id;
        id.SetFileName(names.back().c_str(), "FEngScreen");
        gRillAssetManager.AssetLoad(files.back().data(), static_cast<u32>(files.back().size()), &id);
    }
    // Pushed by name; every image of it (and of its instance packages) draws the test's texture.
    FEPackage* Push(const FngWriter& writer, const std::string& name) {
        Asset(name + ".fng", writer);
        FEPackage* package = gFEngManager.PushPackage((name + ".fng").c_str(), 1, false, 0);
        GiveImages();
        return package;
    }
    void GiveImages() {
        struct Give : FEObjectCallback {
            bool Callback(FEObject* o) override {
                if (o->Type == FE_Image && o->UserParam == 0) {
                    o->Handle = reinterpret_cast<std::uintptr_t>(handle);
                }
                return true;
            }
            FEngImageHandle* handle = nullptr;
        } give;
        give.handle = &image;
        gFEngManager.GetFEngine()->ForAllObjects(give);
    }
    FEObject* Find(const char* name) const { return gFEngManager.GetFEngine()->FindObject(name, nullptr); }
    FEInterface& Iface() const { return *gFEngManager.GetFEInterface(); }
    // One pass; what it submitted, in the scene's order.
    std::vector<Testing::Submission> Draw(RENDERVIEW_TYPE type = RENDERVIEW_PRESENTATIONFULL) {
        view.mViewType = type;
        gFEngManager.Render(view, gFEngManager.mPrevTime);
        return Testing::FrameSubmissions();
    }
    // The x of each drawn strip's first corner, in submission order (the strips are 10 wide).
    static std::vector<float> Lefts(const std::vector<Testing::Submission>& drawn) {
        std::vector<float> out;
        for (const Testing::Submission& s : drawn) {
            out.push_back(s.draws.at(0).vertices.at(0).pos[0]);
        }
        return out;
    }
    static u32 Colour(const Testing::Submission& s) { return s.draws.at(0).vertices.at(0).colour[0]; }
    cVector ContextOrigin(u16 context) const {
        FEMatrix4 m;
        EXPECT_TRUE(Iface().GetContextTransform(context, m));
        return cVector(m.m41, m.m42, m.m43, m.m44);
    }

    FEngImageHandle image;
    sRenderView view{};
    std::deque<std::vector<u8>> files;  // the asset manager keeps pointers to the data and the names
    std::deque<std::string> names;
    std::unique_ptr<Testing::EffectsRuntime> effects;
};

// Depth order across groups (equal depths keeping their order in the list, the later drawn first),
// group colours multiplied into their contexts, one matrix reference per context, and everything that is
// left out: alpha 0 and hidden groups, an object behind the eye, 0x80000000 groups while the engine is
// stopped.
TEST_F(RenderContextTest, PackageDrawsByDepthInItsContexts) {
    FngWriter w("Screen");
    w.Object(Object(FE_Image, 1, "A", 0, Data(FE_Image, 10, 0, 0)));
    w.Object(Object(FE_Image, 2, "Far", 0, Data(FE_Image, 20, 0, 5)));
    w.Object(Object(FE_Group, 3, "Grey", 0, Data(FE_Group, 100, 50, 0, 128, 128, 128, 255, 1, 1)));
    w.Object(Object(FE_Group, 4, "Orange", 3, Data(FE_Group, 0, 0, 0, 255, 128, 0, 255, 1, 1)));
    w.Object(Object(FE_Image, 5, "Near", 4, Data(FE_Image, 30, 0, -3)));
    w.Object(Object(FE_Image, 6, "D", 0, Data(FE_Image, 40, 0, 0)));
    w.Object(Object(FE_Group, 7, "Faded", 0, Data(FE_Group, 0, 0, 0, 255, 255, 255, 0, 1, 1)));
    w.Object(Object(FE_Image, 8, "InFaded", 7, Data(FE_Image, 50, 0, 0)));
    w.Object(Object(FE_Group, 9, "Hidden", 0, Data(FE_Group, 0, 0, 0, 255, 255, 255, 255, 1, 1), 1));
    w.Object(Object(FE_Image, 10, "InHidden", 9, Data(FE_Image, 60, 0, 0)));
    w.Object(Object(FE_Image, 11, "Behind", 0, Data(FE_Image, 70, 0, -700)));
    w.Object(Object(FE_Group, 12, "Busy", 0, Data(FE_Group, 0, 0, 0, 255, 255, 255, 255, 1, 1), 0x80000000u));
    w.Object(Object(FE_Image, 13, "InBusy", 12, Data(FE_Image, 80, 0, 0)));
    ASSERT_NE(Push(w, "Screen"), nullptr);
    Find("Behind")->RenderContext = 99;

    std::vector<Testing::Submission> drawn = Draw();
    // Strips start 5 left of their object's x (the context's move is in the matrix reference); Far is deepest.
    EXPECT_EQ(Lefts(drawn), (std::vector<float>{15, 75, 35, 5, 25}));
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(Colour(drawn[0]), 0x7F7F7FFEu);
    // 255 x 128 / 255 and 128 x 128 / 255 and 0: the context colour is (128, 64, 0, 255).
    EXPECT_EQ(Colour(drawn[4]), 0x402000FEu);
    const FEObject* nearImage = Find("Near");
    EXPECT_EQ(nearImage->RenderContext, 2u);
    EXPECT_EQ(Iface().mRenderContextColours[2].r, 128u);
    EXPECT_EQ(Iface().mRenderContextColours[2].g, 64u);
    EXPECT_EQ(Iface().mRenderContextColours[2].b, 0u);
    EXPECT_EQ(Iface().mRenderContextColours[2].a, 255u);
    EXPECT_FLOAT_EQ(ContextOrigin(2).x, 100.0f);
    EXPECT_FLOAT_EQ(ContextOrigin(2).y, 50.0f);
    // One reference per context: the root's objects share it.
    EXPECT_EQ(drawn[2].record.matref1, drawn[3].record.matref1);
    EXPECT_EQ(drawn[0].record.matref1, Iface().mRenderContextMatRef[0]);
    EXPECT_EQ(drawn[4].record.matref1, Iface().mRenderContextMatRef[2]);
    EXPECT_NE(drawn[4].record.matref1, drawn[0].record.matref1);
    EXPECT_EQ(Find("Behind")->RenderContext, 0u) << "not drawn, but its context is written";

    // Stopped: the 0x80000000 group goes, the rest stays.
    NextFrame();
    gFEngManager.GetFEngine()->SetExecution(false);
    drawn = Draw();
    EXPECT_EQ(Lefts(drawn), (std::vector<float>{15, 35, 5, 25}));
}

// A package drawn in the world is left out of the presentation view and drawn in the full view; an
// instance draws its package in the instance's own context.
TEST_F(RenderContextTest, InWorldPackagesAndInstances) {
    FngWriter inner("Row");
    inner.Object(Object(FE_Image, 1, "Cell", 0, Data(FE_Image, 1, 2, 0)));
    Asset("Row.fng", inner);
    FngWriter w("List");
    w.Resource({"Row.fng", 0, 9, 0, 0, 0});
    w.Object(Object(FE_Instance, 1, "First", 0, Data(FE_Instance, 200, 100, 0, 255, 255, 255, 128, 1, 1), 0, 0));
    FEPackage* list = Push(w, "List");
    ASSERT_NE(list, nullptr);
    FngWriter world("World");
    world.Object(Object(FE_Image, 1, "Sign", 0, Data(FE_Image, 500, 0, 0)));
    FEPackage* inWorld = Push(world, "World");
    ASSERT_NE(inWorld, nullptr);
    inWorld->mbRenderInWorld = true;

    std::vector<Testing::Submission> drawn = Draw();
    ASSERT_EQ(Lefts(drawn), (std::vector<float>{-4}));
    const auto* instance = static_cast<const FEInstance*>(Find("First"));
    const u16 context = instance->InstanceRenderContext;
    EXPECT_NE(context, 0u);
    EXPECT_EQ(drawn[0].record.matref1, Iface().mRenderContextMatRef[context]);
    EXPECT_EQ(Colour(drawn[0]), 0x7F7F7F80u) << "the instance's alpha 128 reaches its contents";
    EXPECT_FLOAT_EQ(ContextOrigin(context).x, 200.0f);
    EXPECT_EQ(FEInterface::GetPackageHandle(instance->pPackage)->RenderContext, context);

    NextFrame();
    EXPECT_EQ(Lefts(Draw(RENDERVIEW_FULL)), (std::vector<float>{495}));
}

// Models and effects in a group are drawn by the pass in the group's context, mirrored by its skew
// matrix: the model once, at its own transform moved by the group's, in the view's camera space; the
// effect's locator follows its object at the render clock.
TEST_F(RenderContextTest, ModelsAndEffectsDrawInTheirGroupsContext) {
    FngWriter w("Hangar");
    w.Object(Object(FE_Group, 1, "Bay", 0, Data(FE_Group, 100, 50, 0, 255, 255, 255, 255, 1, 1)));
    w.Object(Object(FE_Model, 2, "Ship", 1, Data(FE_Model, 1, 0, 0, 255, 255, 255, 255, 2, 2)));
    w.Object(Object(FE_Effect, 3, "Glow", 1, Data(FE_Effect, 10, 20, 0)));
    ASSERT_NE(Push(w, "Hangar"), nullptr);
    // The package's destruction releases both handles.
    FEngTesting::ModelInstancePool pool;
    FEngModelHandle* model = cFEInterfacePlatform::RegisterModel("Ship.mdl");
    ASSERT_NE(model, nullptr);
    Find("Ship")->Handle = reinterpret_cast<std::uintptr_t>(model);
    effects = std::make_unique<Testing::EffectsRuntime>(Morwel::GlobalAllocator::GetSingleton());
    ASSERT_TRUE(effects->ok);
    FEngEffectHandle* effect = cFEInterfacePlatform::RegisterEffect("Sparkle.bef");
    ASSERT_NE(effect, nullptr);
    effects->Load(effect->effect);
    ASSERT_NE(effect->effect.mpLocator, nullptr);
    Find("Glow")->Handle = reinterpret_cast<std::uintptr_t>(effect);
    view.mRenderMat.BuildTranslation(cVector(0.0f, 0.0f, 300.0f));
    Morwel::Clocks::m_GameRenderClock[1] = cTime(4321);

    EXPECT_TRUE(Draw().empty()) << "the model's file has not arrived; the effect submits no strip";
    // The room's ambient light, which reaches every object: 0.5, 0.25, 0.75 (64, 32 and 96 of 128).
    struct LightsCleared {
        LightsCleared() { cLights::Singleton.PreInit(nullptr); }
        ~LightsCleared() { cLights::Singleton.PreInit(nullptr); }
    } lightsCleared;
    cLightSettings& room = cLights::Singleton.world_lights;
    const u32 ambient = room.CreateLight();
    room.GetLight(ambient)->localmask_type = LOCALMASK_OFF;
    room.GetLight(ambient)->lightset = cLight::LIGHTSET_ALL;
    room.SetAmbientLight(ambient, cVector(0.5f, 0.25f, 0.75f, 0.0f));
    Testing::ModelFileDesc ship = Testing::OneQuadModel("ship_paint");
    ship.flags = 1;  // lit
    FEngTesting::FEModelAsset file("Ship.mdl", ship);
    ASSERT_TRUE(model->model->IsRenderReady());
    NextFrame();
    const std::vector<Testing::Submission> drawn = Draw();
    EXPECT_EQ(Find("Ship")->RenderContext, 1u);
    ASSERT_EQ(drawn.size(), 1u) << "the model's quad";
    // Object to clip space: the group's mirror (-2 scale) and place (-101, -50), then the view's 300 ahead.
    const u8* slot = reinterpret_cast<const u8*>(drawn[0].record.matref1);
    auto element = [&](u32 i) { return std::bit_cast<float>(Zeph::Endian::big_get(slot + 4 * i, 4)); };
    EXPECT_FLOAT_EQ(element(0), -2.0f);
    EXPECT_FLOAT_EQ(element(3), -101.0f);
    EXPECT_FLOAT_EQ(element(7), -50.0f);
    EXPECT_FLOAT_EQ(element(11), -300.0f) << "row 2 is stored negated";
    ASSERT_NE(drawn[0].record.litref1, nullptr) << "a lit model file is drawn lit";
    const u8* lightSet = reinterpret_cast<const u8*>(drawn[0].record.litref1);
    EXPECT_EQ(lightSet[0], 64u) << "lit by the room's lights";
    EXPECT_EQ(lightSet[1], 32u);
    EXPECT_EQ(lightSet[2], 96u);
    EXPECT_NE(effect->effect.mFlags & cBrisaInstance::kFlagLocatorPlaced, 0u);
    EXPECT_FLOAT_EQ(effect->effect.mpLocator->mCachePos[0].x, -110.0f);
    EXPECT_FLOAT_EQ(effect->effect.mpLocator->mCachePos[0].y, -70.0f);
    EXPECT_EQ(effect->effect.mpLocator->mCacheTime[0], cTime(4321));

    // A hidden model is left out with the rest.
    NextFrame();
    Find("Ship")->Flags |= 1u;
    EXPECT_TRUE(Draw().empty());
}

// Tracks are drawn at the render time: a looping script 10 ticks before its start shows Length - 10,
// while the object keeps its own time.
TEST_F(RenderContextTest, LoopingScriptDrawsAtTheRenderTime) {
    FngScript loop;
    loop.id = FEHash("INIT");
    loop.length = 100;
    loop.flags = FEScriptEnd_Loop;
    FngTrack x{4, 12, 1, 0, 100, {}};
    x.keys = {{0xFFFFFFFFu, {F(0), F(0), F(0)}}, {0, {F(0), F(0), F(0)}}, {100, {F(1000), F(0), F(0)}}};
    x.offset = 7;
    loop.tracks = {x};
    FngWriter w("Spinner");
    FngObject spinner = Object(FE_Image, 1, "Spinner", 0, Data(FE_Image, 0, 0, 0));
    spinner.scripts = {loop};
    w.Object(spinner);
    ASSERT_NE(Push(w, "Spinner"), nullptr);
    FEObject* o = Find("Spinner");
    o->CurTime = 2;
    // The render clock 10 ms (12 ticks) behind the logic.
    gFEngManager.mPrevTime = cTime(3000);
    view.mViewType = RENDERVIEW_PRESENTATIONFULL;
    gFEngManager.Render(view, cTime(2970));
    EXPECT_EQ(Lefts(Testing::FrameSubmissions()), (std::vector<float>{895}));
    EXPECT_EQ(o->CurTime, 2);
}

// The styles a string sees: the package's top-level styles, then a group's, each scope opening in the
// one around it; a nested package's styles open in its instance's context.
TEST_F(RenderContextTest, StyleScopesFollowGroupsAndPackages) {
    FngWriter inner("Row");
    inner.Object(Object(FE_Style, 1, "RowStyle", 0, {}));
    inner.Object(Object(FE_String, 2, "Label", 0, {}));
    Asset("Row.fng", inner);
    FngWriter w("Menu");
    w.Resource({"Row.fng", 0, 9, 0, 0, 0});
    w.Object(Object(FE_Style, 1, "Top", 0, {}));
    w.Object(Object(FE_Group, 2, "Panel", 0, Data(FE_Group, 0, 0, 0)));
    w.Object(Object(FE_Style, 3, "Inner", 2, {}));
    w.Object(Object(FE_Group, 4, "Empty", 2, Data(FE_Group, 0, 0, 0)));
    w.Object(Object(FE_Instance, 5, "Row", 4, Data(FE_Instance, 0, 0, 0), 0, 0));
    ASSERT_NE(Push(w, "Menu"), nullptr);
    Draw();

    FEInterface& iface = Iface();
    const auto names = [&](const FEngStyleNode* node) {
        std::vector<std::vector<u32>> scopes;
        for (; node != nullptr; node = node->parent) {
            std::vector<u32> scope;
            for (FEStyle** s = node->first; s != node->last; ++s) {
                scope.push_back((*s)->NameHash);
            }
            scopes.push_back(scope);
        }
        return scopes;
    };
    const u32 top = FEHashUpper("Top"), inner_ = FEHashUpper("Inner"), row = FEHashUpper("RowStyle");
    const u16 emptyGroup = Find("Row")->RenderContext;
    EXPECT_EQ(names(&iface.mRenderContextStyles[emptyGroup]), (std::vector<std::vector<u32>>{{}, {inner_}, {top}}));
    const auto* instance = static_cast<const FEInstance*>(Find("Row"));
    const FEngPackageHandle* rowHandle = FEInterface::GetPackageHandle(instance->pPackage);
    // The empty group and the instance's own empty scope are skipped.
    EXPECT_EQ(names(&rowHandle->styles), (std::vector<std::vector<u32>>{{row}, {inner_}, {top}}));
}

// Styles past the table's 64 are left out, with one diagnostic for the pass.
TEST_F(RenderContextTest, StylesBeyondTheTableAreLeftOut) {
    FngWriter w("Styled");
    for (u32 i = 1; i <= 70; ++i) {
        w.Object(Object(FE_Style, i, ("Style" + std::to_string(i)).c_str(), 0, {}));
    }
    FEPackage* package = Push(w, "Styled");
    ASSERT_NE(package, nullptr);
    Morwel::PlatformTraceCapture trace;
    Draw();
    const FEngStyleNode& styles = FEInterface::GetPackageHandle(package)->styles;
    ASSERT_EQ(styles.last - styles.first, 64);
    EXPECT_EQ((*(styles.last - 1))->NameHash, FEHashUpper("Style64"));
    EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
}

// A button inside a moved group is hit where the pass drew it.
TEST_F(RenderContextTest, HitTestUsesThePassContexts) {
    FngWriter w("Buttons");
    w.Buttons(1);
    w.Object(Object(FE_Group, 1, "Moved", 0, Data(FE_Group, 300, 200, 0, 255, 255, 255, 255, 1, 1)));
    w.Object(Object(FE_Image, 2, "Play", 1, Data(FE_Image, 10, 0, 0, 255, 255, 255, 255, 20, 10), FEOBJ_Button));
    FEPackage* package = Push(w, "Buttons");
    ASSERT_NE(package, nullptr);
    Draw();
    FEObject* play = Find("Play");
    FEInterface& iface = Iface();
    EXPECT_TRUE(iface.DoesPointTouchObject(312.0f, 202.0f, play, package));
    EXPECT_FALSE(iface.DoesPointTouchObject(12.0f, 2.0f, play, package));
}

// A package whose instance draws the package itself stops with one diagnostic; a reference whose package
// failed to load, and an instance without its package, draw nothing.
TEST_F(RenderContextTest, SelfDrawingAndUnloadedPackagesDrawNothing) {
    FngWriter w("Loop");
    w.Resource({"Broken.fng.tga", 0, 1, 0, 0, 0});
    w.Object(Object(FE_Image, 1, "Tile", 0, Data(FE_Image, 0, 0, 0)));
    w.Object(Object(FE_Instance, 2, "Self", 0, Data(FE_Instance, 0, 0, 0)));
    w.Object(Object(FE_Image, 3, "Reference", 0, Data(FE_Image, 0, 0, 0), 0, 0));
    w.Object(Object(FE_Instance, 4, "Orphan", 0, Data(FE_Instance, 0, 0, 0)));
    // Package data that does not load: the reference keeps no handle (its bytes are no package).
    AssetBytes("Broken.fng", std::vector<u8>(64, 0x5A));
    FEPackage* package = Push(w, "Loop");
    ASSERT_NE(package, nullptr);
    FEObject* reference = Find("Reference");
    ASSERT_NE(reference->UserParam, 0u);
    EXPECT_EQ(reference->Handle, 0u);
    auto* self = static_cast<FEInstance*>(Find("Self"));
    self->pPackage = package;
    self->Handle = 1;
    auto* orphan = static_cast<FEInstance*>(Find("Orphan"));
    orphan->pPackage = nullptr;
    orphan->Handle = 1;

    Morwel::PlatformTraceCapture trace;
    EXPECT_EQ(Draw().size(), 1u) << "the tile alone";
    EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
    EXPECT_TRUE(trace.Contains("draws itself"));
}

TEST(FEViewTransformation, PlaceTheUiPlaneForASixtyDegreeField) {
    FEInterface iface;
    FEMatrix4 view;
    iface.GetViewTransformation(&view);
    EXPECT_NEAR(view.m43, 623.54f, 0.01f);
    EXPECT_FLOAT_EQ(view.m43, 360.0f / std::tan(0.5f * 60.0f * 0.017453292f));
    EXPECT_EQ(view.m11, 1.0f);
    EXPECT_EQ(view.m44, 1.0f);
    FEMatrix4 out;
    EXPECT_FALSE(iface.GetContextTransform(FEInterface::kRenderContexts, out));
}

// The skew of a local-camera instance: the screen slopes between its origin and its parent's as seen from
// the camera, and the matrix that applies it.
TEST(FESkew, ViewSkewAndItsMatrix) {
    const cVector camera(0.0f, 0.0f, -100.0f, 1.0f);
    const cVector s = MakeViewSkew(cVector(50.0f, 20.0f, 100.0f), cVector(0.0f, 0.0f, 0.0f), camera);
    EXPECT_FLOAT_EQ(s.x, 0.25f);
    EXPECT_FLOAT_EQ(s.y, 0.1f);
    FEInterface iface;
    iface.mRenderContextSkew[3].skew = cVector(0.25f, 0.1f, -100.0f, 0.0f);
    const cMatrix m = iface.SkewMatrix(3);
    EXPECT_EQ(m.GetAxisX().x, -1.0f);
    EXPECT_EQ(m.GetAxisY().y, -1.0f);
    EXPECT_FLOAT_EQ(m.GetAxisZ().x, -0.25f);
    EXPECT_FLOAT_EQ(m.GetAxisZ().y, -0.1f);
    EXPECT_FLOAT_EQ(m.GetAxisW().x, 25.0f);
    EXPECT_FLOAT_EQ(m.GetAxisW().y, 10.0f);
}

}  // namespace
