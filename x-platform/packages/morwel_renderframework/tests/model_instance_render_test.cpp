// Placed models drawn per view through the frame's render broadcast, on a level of two cells joined by a
// portal: fades, attach modes, screen projection, portal culling, light caching, shadows cast onto
// receivers and faded with distance, and light pools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Brisa/cBrisaAssetHandlers.h"
#include "Brisa/cParticleRenderSC.h"
#include "BrisaRecords.h"
#include "LayerManager.h"
#include "Models/FileGeom.h"
#include "Models/cModelAssetHandlers.h"
#include "Models/cModelInstance.h"
#include "Models/cModelInstanceManager.h"
#include "ModuleSystem/cModuleManager.h"
#include "ParticleSystem.h"
#include "NGC/RenderRegion.h"
#include "NGC/Texture.h"
#include "Rill/RillAssetManager.h"
#include "ShadowRender.h"
#include "Visibility/Visibility.h"
#include "cLights.h"
#include "model_draw_probe.h"
#include "platform/console_memory.h"
#include "testing/frame_submissions.h"
#include "testing/level_writer.h"
#include "testing/model_file_writer.h"
#include "testing/render_framework_harness.h"

namespace {

using Testing::LevelWriter;
using Testing::ModelFileDesc;
using Testing::RenderFrameworkHarness;
using Testing::Submission;
using ModelDraws::AddShadowLight;
using ModelDraws::Coloured;
using ModelDraws::Received;
using Visibility::CVisibilityCull;
using Visibility::VisibilityModule;

cMatrix At(float x, float y, float z) {
    cMatrix m;
    m.BuildTranslation(cVector(x, y, z));
    return m;
}

// Colours here are red first with alpha in the low byte, while the submission records checked
// further down carry alpha in the top byte. Each colour serves as a tag, so that Coloured can pick
// one model's draws out of a frame.
constexpr u32 kRed = 0xFF0000FFu;
constexpr u32 kGreen = 0x00FF00FFu;

// Cell 0 spans z -10..10 and holds the camera; cell 1 spans z 10..30 behind a portal at z 10.
std::vector<u8> TwoCellLevel(bool portalClosed) {
    LevelWriter w;
    const int a = w.AddCell("A", -10, -10, -10, 10, 10, 10);
    const int b = w.AddCell("B", -10, -10, 10, 10, 10, 30);
    const std::vector<LevelWriter::Point> square = {{-2, -2, 10}, {2, -2, 10}, {2, 2, 10}, {-2, 2, 10}};
    // Only the portal from A to B takes the closed flag; the one back from B to A stays open in
    // both levels. The camera stands in A, so this is the side that decides whether B is seen.
    const int ab = w.AddPortal(a, b, square, portalClosed ? 0x10000u : 0u);
    const int ba = w.AddPortal(b, a, square);
    // The two portals are one opening seen from either side, so each names the other as its
    // sister.
    w.SetSister(ab, ba);
    w.SetSister(ba, ab);
    w.AddZone("rooms", {a, b});
    return w.Build("rooms");
}

// Draws one mesh particle of `emitter` in every view it renders, through the particle renderer's mesh
// path, and keeps what the frame holds then.
class MeshParticleDrawer final : public iModule {
public:
    const char* GetpModuleName() const override { return "MeshParticleDrawer"; }
    // Both `emitter` and `particle` must be filled in before this module is registered, since they
    // are handed straight to the mesh path. The submissions are copied right after the draw, and a
    // second view would overwrite the first one's copy.
    int Render(sRenderView& view, const cTime&) override {
        cParticleRenderSC renderer{};
        renderer.mpView = &view;
        renderer.mBackMat.BuildIdentity();
        cMatrix* place = nullptr;
        gParticleMeshLink.Render(renderer, &particle, &place, 1, emitter);
        submissions = Testing::FrameSubmissions();
        return MODULE_DONE;
    }
    sParticle particle{};
    // Borrowed from the test, which keeps it alive until the module is unregistered.
    cParticleEmitter* emitter = nullptr;
    std::vector<Submission> submissions;
};

// Fixture that owns the harness, the placed instances and their file names. A test builds its
// scene with Make or Lit, runs Frame, and sorts the returned submissions with Coloured or
// Received. Much of the state touched is in singletons and globals, which outlive a test and have
// to be put back in TearDown.
class InstanceRender : public ::testing::Test {
protected:
    void SetUp() override {
        SAS::RillAssetManagerResetForTests();
        harness = std::make_unique<RenderFrameworkHarness>();
        // The link is in place before Init and before any file is loaded, because model files
        // reach the model manager through the asset manager.
        cModelAssetManager::SetAssetLink(&gModelAssetLink);
        ASSERT_EQ(gModelAssetManager.Init(), MODULE_DONE);
        cModuleManager::GetMe()->Register(&probe);
        cLights::Singleton.PreInit(nullptr);
        // A raised change flag takes the interval off waiting light counters, which would upset
        // the exact counts in the light cache test.
        cLights::Singleton.SetChanged(false);
        Look(cVector(0.0f, 0.0f, -5.0f));
    }
    // Undoes SetUp from the outside in: the probe stops listening, the instances go while the
    // model manager is still up, and the level pointers are cleared before the harness whose heap
    // holds the level. The flags after that are ones a test may leave changed when an ASSERT ends
    // it early.
    void TearDown() override {
        cModuleManager::GetMe()->UnRegister(&probe);
        for (cModelInstance* instance : made) cModelInstanceManager::Destroy(instance);
        made.clear();
        gModelAssetManager.DeInit();
        UseLevel(nullptr);
        harness.reset();
        cLights::Singleton.PreInit(nullptr);
        CVisibilityCull::mvisiblecells = Visibility::CellMask{};
        gDoVisibilityCull = true;
        ShadowRender::mSingleton.active = false;
        SAS::RillAssetManagerResetForTests();
    }
    static void Look(const cVector& from) { RenderFrameworkHarness::Camera(0, RenderFrameworkHarness::Record(from), cTime(300)); }
    // Loads the level into the visibility module, or drops it.
    void UseLevel(const std::vector<u8>* bytes) {
        // Every trace of an earlier level is dropped first, so a failed load leaves no level
        // instead of a half replaced one, and passing null is simply the clearing half of the
        // function.
        VisibilityModule::msSingleton.mLevel = nullptr;
        CVisibilityCull::mLevel = nullptr;
        Visibility::Zone::mZoneArrayStart = nullptr;
        Visibility::Zone::mZoneArrayCount = 0;
        VisibilityModule::lInitialCellIndex = Visibility::kNoCell;
        if (bytes == nullptr) return;
        // The level is used in place: Load works on this block and the module then points at the
        // same memory, so it must live as long as the level is in use. It comes from the harness's
        // heap and is not freed here.
        void* block = harness->Frames().Heap().Alloc(static_cast<u32>(bytes->size()), "level", 0, 32, 0);
        std::memcpy(block, bytes->data(), bytes->size());
        // A failed ASSERT returns from UseLevel only; the calling test carries on without a level.
        ASSERT_TRUE(Visibility::Level::Load(Platform::ToConsoleAddress(block), static_cast<u32>(bytes->size())));
        VisibilityModule::msSingleton.mLevel = static_cast<Visibility::Level*>(block);
    }
    // Creates the instance before its model file is loaded, then loads the file under the same
    // name, so the name is what joins the two. The locator is set last, once preparation has
    // finished or the loop below has given up.
    cModelInstance* Make(const char* file, const ModelFileDesc& desc, const cMatrix& at = At(0, 0, 0)) {
        made.push_back(cModelInstanceManager::CreateFromFileName(file, 0, eUNATTACHED, LayerManager::GROUP_DEFAULT_WORLD, false));
        const std::vector<u8> bytes = Testing::ModelFileWriter::Build(desc);
        void* block = harness->Frames().Heap().Alloc(static_cast<u32>(bytes.size()), "model", 0, 32, 0);
        std::memcpy(block, bytes.data(), bytes.size());
        // The identifier is given a pointer into this stored copy, not into a temporary string.
        names.push_back(file);
        cRillFileIdentifier id;
        id.SetFileName(names.back().c_str(), "Zeph3");
        gRillAssetManager.AssetLoad(block, static_cast<u32>(bytes.size()), &id);
        // Preparation takes repeated updates. The limit of 1000 makes a model that never becomes
        // ready show up as a failed check and not as a hang.
        for (int i = 0; i < 1000 && !cModelRender::IsPrepareComplete(); ++i) cModelRender::Update();
        cModelInstanceManager::SetLocator(made.back(), at);
        return made.back();
    }
    cModelInstance* Lit(const char* file, u32 rgba, const cMatrix& at = At(0, 0, 0)) {
        ModelFileDesc desc = Testing::OneQuadModel(file, rgba);
        // Flag 1 in the file is what makes the instance come out as eLIT, which the light cache
        // test asserts; OneQuadModel alone is used for the models that need no lighting.
        desc.flags = 1;
        return Make(file, desc, at);
    }
    // Runs one whole frame, with `before` as an optional hook, and returns the probe's submissions
    // by value. Coloured and Received hand back pointers into the vector they are given, so a test
    // that reads them must keep that vector in a local.
    std::vector<Submission> Frame(const std::function<void()>& before = {}) {
        EXPECT_TRUE(harness->Frame(before));
        return probe.submissions;
    }
    // The temporary vector lives until the end of the full expression, which is long enough
    // because only the number of pointers is used.
    u32 Count(u32 colour) { return static_cast<u32>(Coloured(Frame(), colour).size()); }

    std::unique_ptr<RenderFrameworkHarness> harness;
    ModelDrawProbe probe;
    std::vector<cModelInstance*> made;
    // A deque, because adding a name leaves the earlier strings where they are. In a vector,
    // growth could move short strings and leave old c_str() pointers dangling.
    std::deque<std::string> names;
};

TEST_F(InstanceRender, ShownInstancesDrawInTheirWorldAndFadesDecideTheModel) {
    cModelInstance* crate = Make("crate", Testing::OneQuadModel("wood", kRed));
    const std::vector<Submission> plain = Frame();
    ASSERT_EQ(Coloured(plain, kRed).size(), 1u) << "drawn once in the one view";
    // Kept as the mark of the normal model: the fade checks below tell the two models apart by
    // layer alone, as both have the same colour.
    const u32 normalLayer = Coloured(plain, kRed)[0]->layer;

    // Each reason for not drawing is undone before the next is tried, so a count of 0 has one
    // possible cause.
    cModelInstanceManager::SetHiddenFlag(crate, 1);
    EXPECT_EQ(Count(kRed), 0u) << "hidden";
    cModelInstanceManager::SetHiddenFlag(crate, 0);
    cModelInstanceManager::SetWorldIndex(crate, 1);
    EXPECT_EQ(Count(kRed), 0u) << "another world";
    cModelInstanceManager::SetWorldIndex(crate, 0);
    cModelInstanceManager::SetLocator(crate, At(0, 0, -50));
    EXPECT_EQ(Count(kRed), 0u) << "behind the camera";
    cModelInstanceManager::SetLocator(crate, At(0, 0, 0));

    cModelInstanceManager::SetFadeEnable(crate, true);
    ASSERT_NE(crate->mpFadeModel, nullptr);
    // Enabling the fade brings in a second model with its own preparation, so the wait that Make
    // did for the first one is not enough.
    for (int i = 0; i < 1000 && !cModelRender::IsPrepareComplete(); ++i) cModelRender::Update();
    // 128 * (1 - level) truncated to 0 removes the instance; 0 draws the normal model.
    for (float gone : {1.0f, 0.9925f}) {
        cModelInstanceManager::SetFadeLevel(crate, gone);
        EXPECT_EQ(Count(kRed), 0u) << gone;
    }
    cModelInstanceManager::SetFadeLevel(crate, 0.0f);
    const std::vector<Submission> unfaded = Frame();
    ASSERT_EQ(Coloured(unfaded, kRed).size(), 1u);
    EXPECT_EQ(Coloured(unfaded, kRed)[0]->layer, normalLayer) << "the normal model";
    cModelInstanceManager::SetFadeLevel(crate, 0.5f);
    const std::vector<Submission> half = Frame();
    // At 0.5 the alpha is 64. The number of draws is left open, since the fade group may use more
    // than one layer.
    ASSERT_FALSE(Coloured(half, kRed).empty());
    for (const Submission* s : Coloured(half, kRed)) EXPECT_NE(s->layer, normalLayer) << "the fade model, in the fade group's layers";
}

// The world matrix for a camera at (1, 2, 3) turned 90 degrees about y (x axis (0, 0, -1), z axis (1, 0, 0)),
// of an instance at (4, 5, 6), by attach mode.
TEST_F(InstanceRender, AttachModesPlaceTheInstanceRelativeToTheCamera) {
    cModelInstance* sky = Make("sky", Testing::OneQuadModel("sky", kRed));
    // A view filled in by hand, without a frame, so that UpdateInstanceTransform can be checked on
    // exact numbers. The view matrix, the position and the transposed rotation have to agree with
    // each other.
    sRenderView view;
    cMatrix& v = view.mCam.mView;
    v = cMatrix(cVector(0, 0, -1, 0), cVector(0, 1, 0, 0), cVector(1, 0, 0, 0), cVector(1, 2, 3, 1));
    view.mCam.mPos = cVector(1, 2, 3, 1);
    view.mCam.mViewTransposed3x3 = cMatrix(cVector(0, 0, 1, 0), cVector(0, 1, 0, 0), cVector(-1, 0, 0, 0), cVector(0, 0, 0, 1));
    cMatrix twice;
    // The scale of 2 separates the two sprite modes: one drops the locator's scale, the other
    // keeps it. BuildScale fills the whole matrix, so the position is written after it.
    twice.BuildScale(2.0f);
    twice.wa = cVector(4, 5, 6, 1);
    struct Case {
        eAttachType mode;
        cMatrix locator;
        cMatrix expected;
        // Whether the mode must ask for a new cell mask.
        bool remask;
    };
    const cMatrix at = At(4, 5, 6);
    // The offset from camera to instance is (4, 5, 6) - (1, 2, 3) = (3, 3, 3). Its dot products
    // with the camera axes (0, 0, -1), (0, 1, 0) and (1, 0, 0) are -3, 3 and 3, the position
    // expected for eATTACH_MATRIX. The ground plane mode takes x and z from the camera and keeps
    // the height 5.
    const Case cases[] = {
        {eUNATTACHED, at, at, false},
        {eATTACH_XZ, at, At(1, 5, 3), false},
        {eATTACH_XYZ, at, At(1, 2, 3), false},
        // Axes times the view's transposed rotation; (3, 3, 3) from the camera onto its axes.
        {eATTACH_MATRIX, at, cMatrix(cVector(0, 0, 1, 0), cVector(0, 1, 0, 0), cVector(-1, 0, 0, 0), cVector(-3, 3, 3, 1)), true},
        {eATTACH_SPRITE, twice, cMatrix(cVector(0, 0, 1, 0), cVector(0, 1, 0, 0), cVector(-1, 0, 0, 0), cVector(4, 5, 6, 1)), true},
        {eATTACH_ROTATING_SPRITE, twice, cMatrix(cVector(0, 0, 2, 0), cVector(0, 2, 0, 0), cVector(-2, 0, 0, 0), cVector(4, 5, 6, 1)),
         true},
    };
    for (const Case& c : cases) {
        cModelInstanceManager::SetAttachMode(sky, c.mode);
        sky->mLocator = c.locator;
        // Cleared in each pass, so the value checked afterwards was set by this transform and not
        // left by an earlier mode.
        sky->mCellMaskUpdateRequired = false;
        const cMatrix W = sky->UpdateInstanceTransform(view);
        const cVector* got[4] = {&W.xa, &W.ya, &W.za, &W.wa};
        const cVector* want[4] = {&c.expected.xa, &c.expected.ya, &c.expected.za, &c.expected.wa};
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(got[row]->x, want[row]->x, 1e-5f) << c.mode << " row " << row;
            EXPECT_NEAR(got[row]->y, want[row]->y, 1e-5f) << c.mode << " row " << row;
            EXPECT_NEAR(got[row]->z, want[row]->z, 1e-5f) << c.mode << " row " << row;
        }
        EXPECT_FLOAT_EQ(W.wa.w, 1.0f);
        EXPECT_EQ(sky->mCellMaskUpdateRequired, c.remask) << c.mode;
    }

    // Through the frame: an instance attached on the ground plane follows the camera at its own height.
    cModelInstanceManager::SetAttachMode(sky, eATTACH_XZ);
    // With the camera at (0, 0, -5) the instance is drawn at (0, 1, -5), not at its locator.
    cModelInstanceManager::SetLocator(sky, At(100, 1, 100));
    EXPECT_EQ(Count(kRed), 1u) << "drawn at the camera, though placed far off to the side";
}

TEST_F(InstanceRender, ScreenProjectionFlagsTheDrawUnclipped) {
    Make("board", Testing::OneQuadModel("board", kRed));
    const std::vector<Submission> perspective = Frame();
    ASSERT_EQ(Coloured(perspective, kRed).size(), 1u);
    EXPECT_EQ(Coloured(perspective, kRed)[0]->record.flags & PRIMFLAG_NOCLIP, 0u);
    sCameraUpdate flat = RenderFrameworkHarness::Record(cVector(0.0f, 0.0f, -5.0f));
    // The record otherwise matches the one sent by Look, so the projection type alone accounts for
    // the changed flag.
    flat.ProjectionType = ORTHOGRAPHIC;
    RenderFrameworkHarness::Camera(0, flat, cTime(300));
    const std::vector<Submission> screen = Frame();
    ASSERT_EQ(Coloured(screen, kRed).size(), 1u);
    EXPECT_NE(Coloured(screen, kRed)[0]->record.flags & PRIMFLAG_NOCLIP, 0u);
}

// The camera in cell 0 sees cell 1 through the portal while it is open.
TEST_F(InstanceRender, PortalCullingSkipsInstancesOutsideTheVisibleCells) {
    const std::vector<u8> open = TwoCellLevel(false);
    const std::vector<u8> closed = TwoCellLevel(true);
    // On the z axis, 20 lies inside cell 1, which spans 10 to 30, and 40 lies beyond both cells.
    cModelInstance* far = Make("far", Testing::OneQuadModel("far", kRed), At(0, 0, 20));
    cModelInstance* outside = Make("outside", Testing::OneQuadModel("outside", kGreen), At(0, 0, 40));

    UseLevel(&open);
    EXPECT_EQ(Count(kRed), 1u) << "seen through the portal";
    // The mask holds one bit per cell, so cell 1 alone gives 1 << 1 = 2.
    EXPECT_EQ(far->mLastKnownCellMask.v[0], 2u) << "in cell 1";
    EXPECT_EQ(far->mCellIndex, 1);

    UseLevel(&closed);
    // The cells found so far belong to the level just dropped, so both instances are placed again,
    // at the same spots, before the next frame.
    cModelInstanceManager::SetLocator(far, At(0, 0, 20));
    cModelInstanceManager::SetLocator(outside, At(0, 0, 40));
    const std::vector<Submission> shut = Frame();
    EXPECT_EQ(Coloured(shut, kRed).size(), 0u) << "its cell is not visible";
    EXPECT_EQ(Coloured(shut, kGreen).size(), 1u) << "in no cell: an empty mask is never culled";
    EXPECT_EQ(outside->mCellIndex, static_cast<s32>(Visibility::kNoCell));

    // The portal stays closed from here on. Each check lifts the culling by one means only and
    // puts it back, so a draw can be credited to that means.
    gDoVisibilityCull = false;
    EXPECT_EQ(Count(kRed), 1u) << "culling switched off";
    gDoVisibilityCull = true;
    far->mDisableCullingFlag = 1;
    EXPECT_EQ(Count(kRed), 1u) << "culling disabled for the instance";
    far->mDisableCullingFlag = 0;
    cModelInstanceManager::SetAttachMode(far, eATTACH_XZ);
    cModelInstanceManager::SetLocator(far, At(0, 0, 20));
    EXPECT_EQ(Count(kRed), 1u) << "attached to the ground plane: never portal-culled";
}

// What a frame leaves in the light cache, from the counter it starts with (the interval is 1).
TEST_F(InstanceRender, LightsAreSearchedAgainOnlyWhenTheCacheRunsOutOrTheInstanceMovesOrCastsShadows) {
    cModelInstance* lamp = Lit("lamp", kRed);
    ASSERT_EQ(lamp->mLightingType, eLIT);
    // The light's level of 0.5 is what a search leaves in mLastShadowLevel, and this is how the
    // test notices that a search took place.
    AddShadowLight(0.5f);
    ASSERT_TRUE(harness->Frame());
    EXPECT_FLOAT_EQ(lamp->mLastShadowLevel, 0.5f) << "the first frame searches";
    struct Case {
        const char* what;
        s32 counter;
        float moveX;
        eShadowType shadow;
        s32 after;
        bool searched;
    };
    // The resting cases follow one sum: take 1 off, and if nothing is left, search and add the
    // interval of 1. So 3 gives 2 without a search, 1 gives 0 + 1 = 1, and -2 gives -3 + 1 = -2. A
    // move or a projected shadow ends at 1 although 3 was waiting.
    const Case cases[] = {
        {"at rest with time left: the stored lights", 3, 0.0f, eNOSHADOW, 2, false},
        {"at rest, the counter runs out: a search, the interval", 1, 0.0f, eNOSHADOW, 1, true},
        {"moved: a search", 3, 0.01f, eNOSHADOW, 1, true},
        {"a projected shadow: a search every time", 3, 0.0f, ePROJECTED, 1, true},
        {"a negative counter gains the interval", -2, 0.0f, eNOSHADOW, -2, true},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        cModelInstanceManager::SetShadowType(lamp, c.shadow);
        // The position adds up over the cases, so those after the move rest where it ended.
        // SetLocator is called in every case, which also shows that placing an instance where it
        // already stands is no move.
        x += c.moveX;
        cModelInstanceManager::SetLocator(lamp, At(x, 0, 0));
        // Written after the shadow type and the locator, so the frame starts from exactly this
        // counter.
        lamp->mLightUpdateCounter = c.counter;
        lamp->mLastShadowLevel = -1.0f;  // a search writes the light's level back
        ASSERT_TRUE(harness->Frame());
        EXPECT_EQ(lamp->mLightUpdateCounter, c.after) << c.what;
        EXPECT_EQ(lamp->mLastShadowLevel == 0.5f, c.searched) << c.what;
    }
    cModelInstanceManager::SetShadowType(lamp, eNOSHADOW);

    // Changed lights take the interval off a waiting counter before the instance is lit.
    lamp->mLightUpdateCounter = 3;
    lamp->mLastShadowLevel = -1.0f;
    cLights::Singleton.SetChanged(true);
    ASSERT_TRUE(harness->Frame());
    // Lowered by hand so that the change counts for this one frame only.
    cLights::Singleton.SetChanged(false);
    EXPECT_EQ(lamp->mLightUpdateCounter, 1) << "3, less 1 for the change and 1 for the frame";
}

// A lit caster at the origin over a receiving floor: the projected shadow opens, closes and lands on the
// floor alone, with alpha 128 near the camera, 128 * 0.80842 at 460 units and none from 500. A shadow
// that cannot be opened is neither closed nor received.
TEST_F(InstanceRender, ProjectedShadowsFadeWithDistanceAndStopWhenTheyCannotOpen) {
    AddShadowLight(1.0f);
    cModelInstance* floor = Make("floor", Testing::OneQuadModel("floor", kGreen), At(0, -2, 0));
    cModelInstanceManager::SetShadowReceive(floor, true);
    cModelInstance* caster = Lit("caster", kRed);
    cModelInstanceManager::SetShadowType(caster, ePROJECTED);
    // The caster is a willing receiver too, so its absence from the received draws shows that a
    // caster is left out of its own shadow.
    cModelInstanceManager::SetShadowReceive(caster, true);
    ShadowRender& sr = ShadowRender::mSingleton;

    struct Case {
        float distance;
        u32 alpha;  // 0: no shadow
    };
    // The middle case is 128 * 0.80842 = 103.48, truncated to 103. At 500 no shadow is even
    // opened, so the count is 0 and not just the alpha.
    for (const Case& c : {Case{5.0f, 128}, Case{460.0f, 103}, Case{500.0f, 0}}) {
        Look(cVector(0.0f, 0.0f, -c.distance));
        const std::vector<Submission> subs = Frame();
        EXPECT_FALSE(sr.active);
        // The count covers one frame: it is still 1 in the second pass, after two shadows in all.
        EXPECT_EQ(sr.shadow_count, c.alpha != 0 ? 1u : 0u) << c.distance << ": closed in this frame";
        const std::vector<const Submission*> onFloor = Received(subs);
        ASSERT_EQ(onFloor.size(), c.alpha != 0 ? 1u : 0u) << c.distance << ": the floor only, never the caster";
        // Without a shadow the list is empty and has no first element to read.
        if (c.alpha != 0) {
            EXPECT_EQ(onFloor[0]->record.rgba >> 24, c.alpha) << c.distance;
            EXPECT_EQ(onFloor[0]->record.rgba & 0xFFFFFFu, 0u) << "the silhouette colour";
        }
    }

    // Another shadow is still open: Create refuses, and nothing is closed or received.
    Look(cVector(0.0f, 0.0f, -5.0f));
    const std::vector<Submission> refused = Frame([&] { sr.active = true; });
    EXPECT_TRUE(sr.active) << "the open shadow was not closed";
    EXPECT_EQ(sr.shadow_count, 0u);
    EXPECT_TRUE(Received(refused).empty());
    // Has to be lowered before the next check. With a shadow still open Create would refuse again,
    // and the hidden floor would pass for the wrong reason.
    sr.active = false;

    // A hidden floor receives nothing.
    cModelInstanceManager::SetHiddenFlag(floor, 1);
    EXPECT_TRUE(Received(Frame()).empty());
}

// Each projected shadow with a prepass keeps its silhouette in its own texture's image, taken from the
// frame's memory: two casters in one frame must not share one copy destination, or the receivers drawn
// later would both show the last silhouette copied.
TEST_F(InstanceRender, PrepassShadowsKeepTheirSilhouettesInImagesOfTheirOwn) {
    AddShadowLight(1.0f);
    cModelInstance* floor = Make("floor", Testing::OneQuadModel("floor", kGreen), At(0, -2, 0));
    cModelInstanceManager::SetShadowReceive(floor, true);
    cModelInstance* left = Lit("left", kRed, At(-1.5f, 0, 0));
    cModelInstance* right = Lit("right", kRed, At(1.5f, 0, 0));
    cModelInstanceManager::SetShadowType(left, ePROJECTED);
    cModelInstanceManager::SetShadowType(right, ePROJECTED);
    ShadowRender& sr = ShadowRender::mSingleton;
    // The counter is compared by difference because it may already hold allocations from before
    // this frame; the two casters must add one each.
    const u32 before = sr.shadow_prepass_alloc_count;
    const std::vector<Submission> subs = Frame();
    EXPECT_EQ(sr.shadow_prepass_alloc_count - before, 2u);
    const std::vector<const Submission*> onFloor = Received(subs);
    ASSERT_EQ(onFloor.size(), 2u);
    std::vector<const u8*> images;
    for (const cModelInstance* caster : {left, right}) {
        // Looked up after the frame, through the id that each caster keeps, so the image must
        // still be attached to its texture by then.
        const EngineTexture* texture = EngineTextureManager::TextureGetFromId(caster->mShadowPrepassTexture);
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(texture->memory_address, nullptr);
        images.push_back(texture->memory_address);
        // Matching by material ties each received draw to its caster; two draws on the floor alone
        // could both come from the same silhouette.
        EXPECT_TRUE(std::any_of(onFloor.begin(), onFloor.end(), [&](const Submission* s) {
            return s->material == caster->mShadowPrepassMaterial;
        })) << "received through the caster's own prepass image";
    }
    // Either image may lie first in memory, hence the absolute distance. It must be at least one
    // image long at one byte per texel.
    const std::ptrdiff_t apart = images[1] - images[0];
    EXPECT_GE(std::abs(apart), ShadowRender::SHADOW_XSIZE * ShadowRender::SHADOW_YSIZE) << "images that do not overlap";
}

// Ground shadows go onto every shown receiver but the caster; an effect-lit instance at height y draws a
// light pool onto the others, scaled by k = sqrt(r^2 - y^2) / r, r half its world width, none from y = r.
TEST_F(InstanceRender, GroundShadowsAndLightPoolsReachShownReceivers) {
    AddShadowLight(1.0f);
    cModelInstance* floor = Make("floor", Testing::OneQuadModel("floor", kGreen), At(0, -2, 0));
    cModelInstanceManager::SetShadowReceive(floor, true);
    cModelInstance* caster = Lit("caster", kRed);
    // Receiving is switched on for the caster as well, so that leaving it out is the work of the
    // shadow pass and not of a missing flag.
    cModelInstanceManager::SetShadowReceive(caster, true);
    cModelInstanceManager::SetShadowType(caster, eBLOB);
    const std::vector<Submission> blobFrame = Frame();
    const std::vector<const Submission*> blobs = Received(blobFrame);
    ASSERT_EQ(blobs.size(), 1u) << "the floor, not the caster";
    EXPECT_EQ(blobs[0]->record.rgba, 0x80808080u) << "128 * 1 * 1 over the blob colour";
    caster->mShadowLevel = 0.0f;
    EXPECT_TRUE(Received(Frame()).empty()) << "shadow level 0";
    // Back to full level before the floor is hidden, so the next empty result is due to the hidden
    // receiver.
    caster->mShadowLevel = 1.0f;
    cModelInstanceManager::SetHiddenFlag(floor, 1);
    EXPECT_TRUE(Received(Frame()).empty()) << "a hidden receiver";
    cModelInstanceManager::SetHiddenFlag(floor, 0);
    // With the ground shadow off, any received draw in the frames below is a light pool.
    cModelInstanceManager::SetShadowType(caster, eNOSHADOW);

    // Effect-lit, the caster still receives shadows, yet its light pool lands on the floor alone.
    caster->mLightingType = eFX_LIT;
    // The quad is 2 wide, so r = 1, and a height of 0.5 gives k = sqrt(1 - 0.25).
    cModelInstanceManager::SetLocator(caster, At(0, 0.5f, 0));
    const std::vector<Submission> poolFrame = Frame();
    const std::vector<const Submission*> pools = Received(poolFrame);
    ASSERT_EQ(pools.size(), 1u);
    // k = sqrt(0.75) = 0.866: 255 k = 220, each byte 128 * 220 >> 8 = 110.
    EXPECT_EQ(pools[0]->record.rgba, 0x6E6E6E6Eu);
    // Here y equals r, so k = sqrt(1 - 1) = 0 and no pool is drawn, although the floor is still
    // shown and receiving.
    cModelInstanceManager::SetLocator(caster, At(0, 1.0f, 0));
    EXPECT_TRUE(Received(Frame()).empty()) << "at half its width";
}

// A mesh particle is lit by the scene's lights where it stands, like any placed model: the room's
// ambient light of 0.5, 0.25, 0.75 reaches its light set as 64, 32 and 96 of 128 (a particle colour of
// 128 per channel leaves it as it is).
TEST_F(InstanceRender, MeshParticlesTakeTheScenesLights) {
    cLightSettings& room = cLights::Singleton.world_lights;
    const u32 ambient = room.CreateLight();
    room.GetLight(ambient)->localmask_type = LOCALMASK_OFF;
    room.GetLight(ambient)->lightset = cLight::LIGHTSET_ALL;
    room.SetAmbientLight(ambient, cVector(0.5f, 0.25f, 0.75f, 0.0f));

    // Material, descriptor and emitter point at one another and live on the stack, so they must
    // outlast both the frame and the UnRegister call that lets go of the material.
    cParticleMaterial material{};
    cParticleDescriptor descriptor{};
    descriptor.mShape = PARTICLE_SHAPE_MESH;
    descriptor.mpMaterial = &material;
    cParticleEmitter emitter{};
    emitter.mpDescriptor = &descriptor;
    char name[] = "spark.mdl";
    // Registering fills mesh slot 0 before the file exists; the load below then supplies the model
    // under the same name, the same order as in Make.
    gParticleMeshLink.Register(&material, name, 0);
    ASSERT_NE(material.mMeshHandles[0], nullptr);
    ModelFileDesc desc = Testing::OneQuadModel(name, kRed);
    desc.flags = 1;
    const std::vector<u8> bytes = Testing::ModelFileWriter::Build(desc);
    void* block = harness->Frames().Heap().Alloc(static_cast<u32>(bytes.size()), "model", 0, 32, 0);
    std::memcpy(block, bytes.data(), bytes.size());
    cRillFileIdentifier id;
    id.SetFileName(name, "Zeph3");
    gRillAssetManager.AssetLoad(block, static_cast<u32>(bytes.size()), &id);
    for (int i = 0; i < 1000 && !cModelRender::IsPrepareComplete(); ++i) cModelRender::Update();
    ASSERT_TRUE(material.mMeshHandles[0]->IsRenderReady());
    // The test never asks for a fade, so registering the mesh must have set up the fade model
    // itself.
    ASSERT_NE(material.mMeshHandles[0]->mpFadeModel, nullptr);

    MeshParticleDrawer drawer;
    drawer.emitter = &emitter;
    drawer.particle.mPos = cVector(0.0f, 0.0f, 5.0f, 1.0f);
    drawer.particle.mSizeX = drawer.particle.mSizeY = drawer.particle.mSizeZ = 1.0f;
    drawer.particle.mRGBA = 0xFF808080u;
    // Registered for this one frame only. The drawer is a local object, and the module manager
    // would be left with a dangling pointer if it stayed registered.
    cModuleManager::GetMe()->Register(&drawer);
    Frame();
    cModuleManager::GetMe()->UnRegister(&drawer);
    gParticleMeshLink.UnRegister(&material, 0);

    // Lit draws are known by a light set in their record. No other model is placed in this test,
    // so a lit draw must be the particle's mesh.
    const Submission* lit = nullptr;
    for (const Submission& s : drawer.submissions) {
        if (s.record.litref1 != nullptr) lit = &s;
    }
    ASSERT_NE(lit, nullptr) << "the mesh is drawn lit";
    // The first three bytes are the ambient red, green and blue in steps of 1/128: 0.5 * 128 = 64,
    // 0.25 * 128 = 32 and 0.75 * 128 = 96. They are read after the frame, so the light set has to
    // stay in memory until then.
    const u8* lightSet = reinterpret_cast<const u8*>(lit->record.litref1);
    EXPECT_EQ(lightSet[0], 64u);
    EXPECT_EQ(lightSet[1], 32u);
    EXPECT_EQ(lightSet[2], 96u);
}

}  // namespace
