// The light tables, the per-object light query with its mixer, and the light modulators.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cLightMixer.h"
#include "cLights.h"
#include "cRenderFrameWork.h"
#include "testing/texture_writers.h"

namespace {

constexpr u32 kNone = cLight::kNone;
constexpr float kTol = 1e-5f;

// Compares w as well, so an expected value must carry the right one: the ambient results end in 1,
// the colours and directions in 0. The tolerance is absolute and applies to each component.
void ExpectVec(const cVector& actual, const cVector& expected, const std::string& what, float tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol) << what;
    EXPECT_NEAR(actual.y, expected.y, tol) << what;
    EXPECT_NEAR(actual.z, expected.z, tol) << what;
    EXPECT_NEAR(actual.w, expected.w, tol) << what;
}

cMatrix Identity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}

// A cube around the origin, so Box(1) spans -1 to 1 on each axis.
cBound Box(float half) {
    cBound b;
    b.min = cVector(-half, -half, -half, 0.0f);
    b.max = cVector(half, half, half, 0.0f);
    return b;
}

// The tests share the one cLights singleton, and world and fx below are references into it, not
// copies. Each test therefore starts and ends with Reset(), and raw light pointers are valid only
// for the tables as they then stand.
class LightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        // A camera at (0, 0, -10) looking down +z, up +y.
        view.mCam.mPos = cVector(0.0f, 0.0f, -10.0f, 1.0f);
        view.mCam.mUp = cVector(0.0f, 1.0f, 0.0f, 0.0f);
        view.mCam.mDir = cVector(0.0f, 0.0f, 1.0f, 0.0f);
        view.mRenderMat = Identity();
        view.mViewType = RENDERVIEW_FULL;
    }
    void TearDown() override { Reset(); }
    static void Reset() {
        // PreInit() comes first, so that the change flag and the counters start from zero whatever
        // it does to them.
        cLights::Singleton.PreInit(nullptr);
        cLights::Singleton.SetChanged(false);
        cLights::msStatistics = sLightStatistics{};
    }

    // A light reaching every object in every cell.
    static u32 Open(cLightSettings& table) {
        // A new light has an empty cell mask and would reach nothing, so the mask is switched off.
        // The table needs a free place: GetLight() answers nullptr for the handle of a refused
        // light.
        const u32 handle = table.CreateLight();
        cLight* light = table.GetLight(handle);
        light->localmask_type = LOCALMASK_OFF;
        light->lightset = cLight::LIGHTSET_ALL;
        return handle;
    }

    struct Result {
        cSceneLights lights;
        // The starting values 9 and -1 are ones no test expects, so a query that leaves its shadow
        // outputs unwritten is noticed even when the right answer is zero.
        cVector shadowDir{9.0f, 9.0f, 9.0f, 9.0f};
        float shadowLevel = -1.0f;
        // The query's return value: true when a light of the fx table took part, false when the
        // light came from the world table alone.
        bool fx = false;
    };
    // The defaults describe a prop in a unit box at the origin, lit in world space. A null cell
    // mask stands for every cell, and without a point the query works out the lit point itself.
    Result Query(cLights::LOCALLIGHT_TYPE local = cLights::LOCALLIGHT_DYNAMIC,
                 cLights::eLightSpace space = cLights::eLIGHTSPACE_WORLD, const cMatrix& xform = Identity(),
                 const cVector* point = nullptr, const cBound& bound = Box(1.0f),
                 const Visibility::CellMask* cells = nullptr, cLight::LightSet set = cLight::LIGHTSET_PROP) {
        Result r;
        r.fx = cLights::Singleton.FindLocalLights(view, r.lights, r.shadowDir, r.shadowLevel, bound, xform, space, cells, point,
                                                  set, local, cLight::eMASK_ALL, nullptr, false);
        return r;
    }

    cLights& lights = cLights::Singleton;
    cLightSettings& world = cLights::Singleton.world_lights;
    cLightSettings& fx = cLights::Singleton.fx_lights;
    sRenderView view;
};

// [SECTION] Tables

TEST_F(LightsTest, HandlesRunUpwardFromTheLowestFreeIndexUntilTheTableIsFull) {
    // Handles are indices into the table, so a fresh one yields 0 to 127.
    for (u32 i = 0; i < cLightSettings::kMaxLights; ++i) {
        ASSERT_EQ(world.CreateLight(), i);
    }
    EXPECT_EQ(world.CreateLight(), kNone);
    EXPECT_EQ(cLights::msStatistics.lights_overflow, 1u);
    EXPECT_EQ(cLights::msStatistics.created_lights, 128u);
    EXPECT_EQ(cLights::msStatistics.max_lights, 128u);
    EXPECT_EQ(world.lights, 128u);

    // Index 90 is freed last but 5 comes back first, so reuse goes by the lowest index and not by
    // the most recent release.
    world.DestroyLight(5);
    world.DestroyLight(90);
    EXPECT_EQ(world.lights, 126u);
    EXPECT_EQ(world.CreateLight(), 5u);
    EXPECT_EQ(world.CreateLight(), 90u);
    EXPECT_EQ(world.CreateLight(), kNone);

    // Destroying the null handle is counted as an underflow, apart from the count for handles that
    // name no light in use. The number of lights stays as it was.
    world.DestroyLight(kNone);
    EXPECT_EQ(cLights::msStatistics.lights_underflow, 1u);
    EXPECT_EQ(world.lights, 128u);
    EXPECT_EQ(fx.lights, 0u) << "the tables are separate";
    EXPECT_EQ(fx.CreateLight(), 0u);
}

TEST_F(LightsTest, DestroyingALightNotInUseChangesNothing) {
    const u32 a = world.CreateLight();
    const u32 b = world.CreateLight();
    world.DestroyLight(a);
    // Creating a light raises the flag, so it is cleared here to make the check below speak for
    // the three ignored calls alone.
    lights.SetChanged(false);
    world.DestroyLight(a);    // a second time
    world.DestroyLight(40);   // never created
    world.DestroyLight(500);  // no such record
    EXPECT_EQ(cLights::msStatistics.lights_not_removed, 3u);
    EXPECT_EQ(cLights::msStatistics.destroyed_lights, 1u);
    EXPECT_FALSE(lights.has_changed);
    EXPECT_EQ(world.lights, 1u);
    // With a gone, b must be both the head and the end of the list of lights in use.
    EXPECT_EQ(world.first_light, b);
    EXPECT_EQ(world.light[b].next, kNone);
    // The free list holds each index once: 127 creations fit, the 128th does not.
    std::vector<u32> made;
    // Only b (index 1) is in use, so the 127 free indices are 0 and 2 to 127. Had the repeated
    // destruction put index 0 on the free list twice, one creation too many would succeed.
    for (u32 i = 0; i < 127; ++i) {
        made.push_back(world.CreateLight());
    }
    EXPECT_EQ(made.front(), a);
    EXPECT_EQ(made.back(), 127u);
    EXPECT_EQ(world.CreateLight(), kNone);
}

TEST_F(LightsTest, SettersWithAHandleOutsideTheTableChangeNothing) {
    const u32 handle = world.CreateLight();
    world.SetPointLight(handle, cVector(1.0f, 0.5f, 0.25f, 1.0f), cVector(1.0f, 2.0f, 3.0f, 1.0f), 10.0f, 4.0f, 3u);
    // A byte copy of the whole table, so a stray write is caught in any record or counter and not
    // just in the fields read below.
    std::vector<u8> before(sizeof(cLightSettings));
    std::memcpy(before.data(), &world, sizeof world);
    // 128 is the first index past the end, 1000 lies well past it, and kNone is what a refused
    // creation returns.
    for (u32 bad : {128u, 1000u, kNone}) {
        EXPECT_EQ(world.GetLight(bad), nullptr);
        world.SetLightType(bad, cLight::ePOINT);
        world.SetAmbientLight(bad, cVector(1.0f, 1.0f, 1.0f, 1.0f));
        world.SetDirectionalLight(bad, cVector(1.0f, 1.0f, 1.0f, 1.0f), cVector(0.0f, 1.0f, 0.0f), 1u);
        world.SetPointLight(bad, cVector(1.0f, 1.0f, 1.0f, 1.0f), cVector(0.0f, 0.0f, 0.0f), 1.0f, 0.0f, 1u);
        world.SetRimLight(bad, cVector(1.0f, 1.0f, 1.0f, 1.0f), cVector(0.0f, 1.0f, 0.0f), 10.0f, 5.0f, 1u);
    }
    EXPECT_EQ(std::memcmp(before.data(), &world, sizeof world), 0);
    const cLight* light = world.GetLight(handle);
    EXPECT_EQ(light->type, cLight::ePOINT);
    // Size, falloff start and flags were given different numbers, so mixed-up arguments would show
    // here.
    EXPECT_EQ(light->size, 10.0f);
    EXPECT_EQ(light->falloff_start, 4.0f);
    EXPECT_EQ(light->flags, 3u);
}

TEST_F(LightsTest, ANewLightHasItsDefaultsAndReachesNothing) {
    const u32 handle = fx.CreateLight();
    EXPECT_TRUE(lights.has_changed);
    cLight* light = fx.GetLight(handle);
    EXPECT_EQ(light->type, cLight::eNONE);
    EXPECT_EQ(light->flags, 0u);
    EXPECT_EQ(light->modulation, 0.0f);
    EXPECT_EQ(light->shadow_level, 0.5f);
    EXPECT_EQ(light->localmask_type, LOCALMASK_ON);
    EXPECT_TRUE(light->localmask.IsEmpty());
    EXPECT_EQ(light->mix_group, MIXGROUP_FX);
    // 47 is 101111 in binary, so of the low six bits the one worth 16 is left out.
    EXPECT_EQ(cLight::LIGHTSET_ALL, 47u) << "every set but the crowd";

    // Made a bright directional light for every set, but still masked to no cell.
    fx.SetDirectionalLight(handle, cVector(2.0f, 2.0f, 2.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f), cLight::eFLAG_SHADOW);
    light->lightset = cLight::LIGHTSET_ALL;
    // A query without a cell mask accepts every cell, but the light itself names none, so it still
    // contributes nothing. The ambient colour then is black with w at 1.
    const Result none = Query();
    EXPECT_FALSE(none.fx);
    EXPECT_EQ(none.lights.m_NumDirectionalLights, 0u);
    ExpectVec(none.lights.m_AmbientColour, cVector(0.0f, 0.0f, 0.0f, 1.0f), "ambient");
    ExpectVec(none.shadowDir, cVector(0.0f, 0.0f, 0.0f, 0.0f), "shadow direction");
    EXPECT_EQ(none.shadowLevel, 0.0f);
    // Entries beyond the count are cleared too, so code that reads the whole array finds zeros
    // instead of leftovers.
    for (const sSceneDirectionalLight& entry : none.lights.m_DirectionalLight) {
        ExpectVec(entry.diffuse_colour, cVector(0.0f, 0.0f, 0.0f, 0.0f), "unused entry");
        ExpectVec(entry.direction, cVector(0.0f, 0.0f, 0.0f, 0.0f), "unused entry");
    }

    // The light now belongs to cell 3. Cell 4 alone does not meet it, while cells 3 and 4 together
    // do: one shared cell is enough.
    light->localmask.Set(3);
    Visibility::CellMask cell4;
    cell4.Set(4);
    EXPECT_EQ(Query(cLights::LOCALLIGHT_DYNAMIC, cLights::eLIGHTSPACE_WORLD, Identity(), nullptr, Box(1.0f), &cell4)
                  .lights.m_NumDirectionalLights,
              0u);
    Visibility::CellMask cells34 = cell4;
    cells34.Set(3);
    const Result lit = Query(cLights::LOCALLIGHT_DYNAMIC, cLights::eLIGHTSPACE_WORLD, Identity(), nullptr, Box(1.0f), &cells34);
    EXPECT_TRUE(lit.fx);
    EXPECT_EQ(lit.lights.m_NumDirectionalLights, 1u);
    EXPECT_EQ(Query().lights.m_NumDirectionalLights, 1u) << "no cell mask: every cell";
}

// The red light is limited to people and the green one is global, so each channel tells which
// light passed the filter. Open() sets every light to LIGHTSET_ALL, hence the sets are narrowed
// afterwards.
TEST_F(LightsTest, LightSetsFilterAndTheGlobalSetReachesEveryObject) {
    const u32 people = Open(world);
    world.SetAmbientLight(people, cVector(0.5f, 0.0f, 0.0f, 0.0f));
    world.GetLight(people)->lightset = cLight::LIGHTSET_PEOPLE;
    const u32 global = Open(world);
    world.SetAmbientLight(global, cVector(0.0f, 0.25f, 0.0f, 0.0f));
    world.GetLight(global)->lightset = cLight::LIGHTSET_GLOBAL;
    ExpectVec(Query().lights.m_AmbientColour, cVector(0.0f, 0.25f, 0.0f, 1.0f), "a prop");
    ExpectVec(Query(cLights::LOCALLIGHT_DYNAMIC, cLights::eLIGHTSPACE_WORLD, Identity(), nullptr, Box(1.0f), nullptr,
                    cLight::LIGHTSET_PEOPLE)
                  .lights.m_AmbientColour,
              cVector(0.5f, 0.25f, 0.0f, 1.0f), "a person");
}

// [SECTION] The mixer, scene by scene

struct LightSpec {
    // Chooses the fx table instead of the world table. The two are treated differently for pre-lit
    // objects, and the query's return value depends on it.
    bool effect;
    cLight::Type type;
    cVector colour;
    cVector direction;  // directional and rim lights
    cVector position;   // point lights
    float size = 0.0f;
    float falloff = 0.0f;
    u32 flags = 0;
    // Lights that leave this out share one group and are therefore mixed into one directional
    // entry.
    MixGroup group = MIXGROUP_KEY;
    float shadowLevel = 0.5f;
    // In degrees; it turns a rim light sideways from the direction the camera looks in.
    float horizOffset = 0.0f;
};

// One expected directional entry. The entries are compared by index, so their order within a scene
// is part of the expectation.
struct Entry {
    cVector colour;
    cVector direction;
};

// The lights of one scene and everything the query must report for them. The number of entries
// must match exactly, and an empty list means no directional light at all.
struct MixScene {
    const char* name;
    std::vector<LightSpec> lights;
    cLights::LOCALLIGHT_TYPE local;
    cVector ambient;
    std::vector<Entry> entries;
    cVector shadowDir;
    float shadowLevel;
    bool effect;
};

constexpr cVector Z0(0.0f, 0.0f, 0.0f, 0.0f);
constexpr cVector White(1.0f, 1.0f, 1.0f, 0.0f);
constexpr cVector Up(0.0f, 1.0f, 0.0f, 0.0f);
constexpr cVector Right(1.0f, 0.0f, 0.0f, 0.0f);
constexpr auto kDyn = cLights::LOCALLIGHT_DYNAMIC;
constexpr float kRoot3 = 1.7320508f;

// Three equal colour channels with w at 0, which matches the w of mixed light colours.
cVector Grey(float v) { return cVector(v, v, v, 0.0f); }

// Point, directional and rim lights all end up as directional entries. In the first scene the
// strength is (10 - 7) / (10 - 4) = 0.5, with the direction pointing from the object to the light.
// Opposed equal lights still occupy an entry, though its colour and direction are zero.
TEST_F(LightsTest, MixerScenes) {
    constexpr u32 S = cLight::eFLAG_SHADOW;
    // Each caster's shadow level is weighed by the length of its colour: root 3 for white, and 1
    // for the black one. That gives (1.3856 + 0.2) / 2.7321, about 0.580. The same weights turn
    // right and up into the direction (root 3, 1, 0) / 2.
    const float blackLevel = (0.8f * kRoot3 + 0.2f) / (kRoot3 + 1.0f);
    // Two casters without brightness weigh the same, so levels 0.2 and 0.6 give 0.4. The camera
    // looks along +z, which is the rim light's direction without an offset; 90 degrees turns it to
    // -x. For the pre-lit object the world ambient of 0.2 is dropped and the fx ambient of 0.1
    // remains.
    const std::vector<MixScene> scenes = {
        {"a point light at 7 of size 10 falling off from 4 is at half strength",
         {{false, cLight::ePOINT, White, Z0, cVector(7.0f, 0.0f, 0.0f), 10.0f, 4.0f}},
         kDyn, cVector(0.0f, 0.0f, 0.0f, 1.0f), {{Grey(0.5f), Right}}, Z0, 0.0f, false},
        {"ambient lights add up; directional lights of one group share a slot",
         {{false, cLight::eAMBIENT, Grey(0.25f), Z0, Z0},
          {true, cLight::eAMBIENT, cVector(0.5f, 0.0f, 0.0f), Z0, Z0},
          {false, cLight::eDIRECTIONAL, White, Up, Z0},
          {false, cLight::eDIRECTIONAL, White, Right, Z0}},
         kDyn, cVector(0.75f, 0.25f, 0.25f, 1.0f),
         // Direction: the mean of up and right; each colour weighed by cos 45 degrees.
         {{Grey(2.0f * 0.70710678f), cVector(0.70710678f, 0.70710678f, 0.0f)}}, Z0, 0.0f, true},
        {"groups get slots in the order they are first met along the unmixed list",
         {{false, cLight::eDIRECTIONAL, White, Up, Z0, 0, 0, 0, MIXGROUP_FX},
          {false, cLight::eDIRECTIONAL, Grey(0.5f), Right, Z0, 0, 0, 0, MIXGROUP_KEY},
          {false, cLight::eDIRECTIONAL, Grey(0.25f), cVector(0.0f, 0.0f, 1.0f), Z0, 0, 0, 0, MIXGROUP_FILL}},
         kDyn, cVector(0.0f, 0.0f, 0.0f, 1.0f),
         {{Grey(0.5f), Right}, {Grey(0.25f), cVector(0.0f, 0.0f, 1.0f)}, {White, Up}}, Z0, 0.0f, false},
        {"a brighter light of a later group goes before a dim one of an earlier group",
         {{false, cLight::eDIRECTIONAL, Grey(0.1f), Right, Z0, 0, 0, 0, MIXGROUP_KEY},
          {false, cLight::eDIRECTIONAL, White, Up, Z0, 0, 0, 0, MIXGROUP_FX}},
         kDyn, cVector(0.0f, 0.0f, 0.0f, 1.0f), {{White, Up}, {Grey(0.1f), Right}}, Z0, 0.0f, false},
        {"two equal lights of one group pointing apart cancel to nothing",
         {{false, cLight::eDIRECTIONAL, White, Up, Z0}, {false, cLight::eDIRECTIONAL, White, cVector(0.0f, -1.0f, 0.0f), Z0}},
         kDyn, cVector(0.0f, 0.0f, 0.0f, 1.0f), {{Z0, Z0}}, Z0, 0.0f, false},
        {"a black shadow caster weighs 1 in the shadow direction and lands in slot 0",
         {{false, cLight::eDIRECTIONAL, White, Right, Z0, 0, 0, S, MIXGROUP_KEY, 0.8f},
          {false, cLight::eDIRECTIONAL, Z0, Up, Z0, 0, 0, S, MIXGROUP_FILL, 0.2f}},
         kDyn, cVector(0.0f, 0.0f, 0.0f, 1.0f), {{White, Right}}, cVector(kRoot3 / 2.0f, 0.5f, 0.0f), blackLevel, false},
        {"shadow casters of no brightness only: the mean of their shadow levels",
         {{false, cLight::eDIRECTIONAL, Z0, Up, Z0, 0, 0, S, MIXGROUP_KEY, 0.2f},
          {false, cLight::eDIRECTIONAL, Z0, Up, Z0, 0, 0, S, MIXGROUP_KEY, 0.6f}},
         kDyn, cVector(0.0f, 0.0f, 0.0f, 1.0f), {{Z0, Z0}}, Up, 0.4f, false},
        {"only the first rim light counts; it faces away from the camera, as bright as the key is to the side",
         {{false, cLight::eDIRECTIONAL, White, Up, Z0, 0, 0, 0, MIXGROUP_KEY},
          {true, cLight::eRIM, cVector(0.5f, 0.0f, 0.0f), Right, Z0, 0, 0, 0, MIXGROUP_FX},
          {true, cLight::eRIM, cVector(0.0f, 1.0f, 0.0f), cVector(-1.0f, 0.0f, 0.0f), Z0, 0, 0, 0, MIXGROUP_FILL}},
         kDyn, cVector(0.0f, 0.0f, 0.0f, 1.0f), {{White, Up}, {cVector(0.5f, 0.0f, 0.0f), cVector(0.0f, 0.0f, 1.0f)}}, Z0,
         0.0f, true},
        {"a rim light's horizontal offset turns it away from the key's side",
         {{false, cLight::eDIRECTIONAL, White, Up, Z0, 0, 0, 0, MIXGROUP_KEY},
          {true, cLight::eRIM, cVector(0.5f, 0.0f, 0.0f), Right, Z0, 0, 0, 0, MIXGROUP_FX, 0.5f, 90.0f}},
         kDyn, cVector(0.0f, 0.0f, 0.0f, 1.0f), {{White, Up}, {cVector(0.5f, 0.0f, 0.0f), cVector(-1.0f, 0.0f, 0.0f)}},
         Z0, 0.0f, true},
        {"a pre-lit object: no directional light, no world ambient, no shadow",
         {{false, cLight::eAMBIENT, Grey(0.2f), Z0, Z0},
          {true, cLight::eAMBIENT, Grey(0.1f), Z0, Z0},
          {false, cLight::eDIRECTIONAL, White, Up, Z0, 0, 0, S}},
         cLights::LOCALLIGHT_PRELIT, cVector(0.1f, 0.1f, 0.1f, 1.0f), {}, Z0, 0.0f, true},
    };
    for (const MixScene& scene : scenes) {
        // The tables are shared between scenes, so lights of the previous one would otherwise be
        // mixed in.
        Reset();
        for (const LightSpec& spec : scene.lights) {
            cLightSettings& table = spec.effect ? fx : world;
            const u32 handle = Open(table);
            cLight* light = table.GetLight(handle);
            // The fields are written directly instead of through the setters, so one loop serves
            // every type of light; a field that a scene leaves out gets the default from
            // LightSpec.
            light->type = spec.type;
            light->colour = spec.colour;
            light->direction = spec.direction;
            light->position = spec.position;
            light->size = spec.size;
            light->falloff_start = spec.falloff;
            light->flags = spec.flags;
            light->mix_group = spec.group;
            light->shadow_level = spec.shadowLevel;
            light->horiz_offset = spec.horizOffset;
            // Cleared so that a rim light is turned by its horizontal offset alone.
            light->vert_offset = 0.0f;
        }
        const Result r = Query(scene.local);
        SCOPED_TRACE(scene.name);
        EXPECT_EQ(r.fx, scene.effect);
        ExpectVec(r.lights.m_AmbientColour, scene.ambient, "ambient");
        // Stops the test on a mismatch, because the loop below reads one result for each expected
        // entry.
        ASSERT_EQ(r.lights.m_NumDirectionalLights, scene.entries.size());
        for (size_t i = 0; i < scene.entries.size(); ++i) {
            ExpectVec(r.lights.m_DirectionalLight[i].diffuse_colour, scene.entries[i].colour, "colour " + std::to_string(i));
            ExpectVec(r.lights.m_DirectionalLight[i].direction, scene.entries[i].direction, "direction " + std::to_string(i));
        }
        // Holds for the point light scene as well, since that light was turned into a directional
        // entry.
        EXPECT_EQ(r.lights.m_NumPointLights, 0u);
        EXPECT_EQ(r.lights.m_NumSpotLights, 0u);
        ExpectVec(r.shadowDir, scene.shadowDir, "shadow direction");
        EXPECT_NEAR(r.shadowLevel, scene.shadowLevel, kTol);
    }
}

// Two different distances decide whether a light counts: the object's bound against the light's
// radius, and the lit point against the falloff. The first half separates the two with a lit point
// far outside the bound.
TEST_F(LightsTest, ReachOfPointAndRadiusLimitedLights) {
    // Lit at (0, 0, 10) while the object's bound is the unit box at the origin: a point light at
    // (0, 0, 12) is 2 from the lit point but outside the bound grown by its radius of 10.
    const u32 point = Open(world);
    // The box reaches 1 and grows by 10, so its limit is 11 and a light at z = 12 misses it.
    // Judged by the lit point alone, at a distance of 2, it would be at full strength.
    world.SetPointLight(point, White, cVector(0.0f, 0.0f, 12.0f, 1.0f), 10.0f, 4.0f, 0);
    const cVector far(0.0f, 0.0f, 10.0f, 0.0f);
    EXPECT_EQ(Query(kDyn, cLights::eLIGHTSPACE_WORLD, Identity(), &far).lights.m_NumDirectionalLights, 0u);
    // Inside the grown box and at the lit point itself: full strength, no direction.
    world.GetLight(point)->position = cVector(0.0f, 0.0f, 10.0f, 1.0f);
    // At z = 10 the light is inside the limit of 11, and its distance from the lit point is 0. It
    // keeps an entry, but without a direction there is nothing to project its colour on.
    const Result at = Query(kDyn, cLights::eLIGHTSPACE_WORLD, Identity(), &far);
    ASSERT_EQ(at.lights.m_NumDirectionalLights, 1u);
    ExpectVec(at.lights.m_DirectionalLight[0].diffuse_colour, Z0, "no direction, so no colour along it");
    // The unmixed list is read directly, because the mixed entry is black and cannot show the
    // strength. The priority of full white is the length of (1, 1, 1), which is root 3.
    EXPECT_NEAR(cLightMixer::mixer.light[0].priority, std::sqrt(3.0f), kTol) << "full strength";
    EXPECT_EQ(cLightMixer::mixer.light[0].tag_length, 0.0f);

    // An empty bound and no lit point: the matrix's translation is lit; the radius limit of a directional
    // light attenuates by distance from there (size 10, falloff 4, distance 7: half).
    world.DestroyLight(point);
    const u32 directional = Open(world);
    world.SetDirectionalLight(directional, White, Up, 0);
    cLight* light = world.GetLight(directional);
    // This mode applies the cell mask as well as the radius, so the light needs a cell of its own
    // or it would be rejected before its distance matters.
    light->localmask_type = LOCALMASK_WITH_RADIUS;
    light->localmask.Set(0);
    // The lit point will be x = 100, so the distance is 7 and the strength (10 - 7) / (10 - 4) =
    // 0.5.
    light->position = cVector(107.0f, 0.0f, 0.0f, 1.0f);
    light->size = 10.0f;
    light->falloff_start = 4.0f;
    cMatrix placed = Identity();
    placed.SetTrans(cVector(100.0f, 0.0f, 0.0f));
    cBound empty;
    // A minimum above the maximum marks the bound as empty, which makes the query fall back on the
    // matrix's translation.
    empty.min = cVector(1.0f, 1.0f, 1.0f, 0.0f);
    empty.max = cVector(-1.0f, -1.0f, -1.0f, 0.0f);
    const Result radius = Query(kDyn, cLights::eLIGHTSPACE_WORLD, placed, nullptr, empty);
    ASSERT_EQ(radius.lights.m_NumDirectionalLights, 1u);
    ExpectVec(radius.lights.m_DirectionalLight[0].diffuse_colour, Grey(0.5f), "half strength");
    ExpectVec(cLightMixer::mixer.lit_point, cVector(100.0f, 0.0f, 0.0f, 0.0f), "lit point");
    // Now 11 away from the lit point with a radius of 10, so the light drops out entirely instead
    // of leaving a black entry.
    light->position = cVector(111.0f, 0.0f, 0.0f, 1.0f);  // beyond its radius
    EXPECT_EQ(Query(kDyn, cLights::eLIGHTSPACE_WORLD, placed, nullptr, empty).lights.m_NumDirectionalLights, 0u);
}

// One world light along +x is read back in each space. The matrix combines a turn, a scale and a
// translation, and the translation must not affect a direction in any of them.
TEST_F(LightsTest, LightSpaces) {
    const u32 handle = Open(world);
    world.SetDirectionalLight(handle, White, Right, 0);
    // Model to world: a quarter turn about z, scaled by 2 (model y points along world -x).
    cMatrix turned;
    turned.xa = cVector(0.0f, 2.0f, 0.0f, 0.0f);
    turned.ya = cVector(-2.0f, 0.0f, 0.0f, 0.0f);
    turned.za = cVector(0.0f, 0.0f, 2.0f, 0.0f);
    turned.wa = cVector(5.0f, 6.0f, 7.0f, 1.0f);
    // Runs a new query on each call, so the change made to the view's matrix below takes effect
    // for the camera case.
    const auto direction = [&](cLights::eLightSpace space) {
        return Query(kDyn, space, turned).lights.m_DirectionalLight[0].direction;
    };
    ExpectVec(direction(cLights::eLIGHTSPACE_WORLD), Right, "world");
    // The axes stay those of the world, and the direction is divided by the matrix's scale: 1 / 2
    // = 0.5.
    ExpectVec(direction(cLights::eLIGHTSPACE_WORLD_SCALE_COMPENSATED), cVector(0.5f, 0.0f, 0.0f), "scale compensated");
    // World +x is measured against the model axes. It is perpendicular to x and z and runs against
    // y, which points along world -x; the result has length 1 despite the scale of 2.
    ExpectVec(direction(cLights::eLIGHTSPACE_MODEL), cVector(0.0f, -1.0f, 0.0f), "model");
    // Camera space: the view's matrix turns world x to view z, then z is negated.
    view.mRenderMat.xa = cVector(0.0f, 0.0f, 1.0f, 0.0f);
    view.mRenderMat.ya = cVector(0.0f, 1.0f, 0.0f, 0.0f);
    view.mRenderMat.za = cVector(-1.0f, 0.0f, 0.0f, 0.0f);
    view.mRenderMat.wa = cVector(0.0f, 0.0f, 0.0f, 1.0f);
    // World x becomes view z, giving (0, 0, 1), and the final negation makes it (0, 0, -1). The
    // object's turned matrix has no part in the result.
    ExpectVec(direction(cLights::eLIGHTSPACE_CAMERA), cVector(0.0f, 0.0f, -1.0f), "camera");
}

// [SECTION] Modulators

// What the modulator plugin makes of a 32-bit TGA image: row 0 is the top row, so an image stored
// bottom row first starts at its last stored row with a negative pitch.
struct TgaImage {
    // Owns the pixels that row0 points into. Moving the image keeps that buffer, but a copy's row0
    // would still point into the original's file.
    std::vector<u8> file;
    s32 width = 0;
    s32 height = 0;
    // Bytes from one row to the row below it in the image, negative when the file stores the
    // bottom row first.
    s32 pitch = 0;
    const u8* row0 = nullptr;
};

// Takes an uncompressed 32-bit file whose pixels follow the 18-byte header directly, without an
// image ID or colour map. Width and height are little-endian 16-bit values at offsets 12 and 14.
TgaImage Load(std::vector<u8> file) {
    TgaImage image;
    image.file = std::move(file);
    const u8* bytes = image.file.data();
    image.width = bytes[12] | bytes[13] << 8;
    image.height = bytes[14] | bytes[15] << 8;
    image.pitch = image.width * 4;
    image.row0 = bytes + 18;
    // Bit 0x20 of the descriptor marks a file stored top row first. For a 1 by 2 image without it,
    // row0 moves from byte 18 to byte 22 and the pitch becomes -4.
    if ((bytes[17] & 0x20) == 0) {
        image.row0 += static_cast<std::ptrdiff_t>(image.height - 1) * image.pitch;
        image.pitch = -image.pitch;
    }
    return image;
}

// A modulator lying flat: origin 0, u along x, v along z, so the image faces down (-y) and a point below
// it is in front.
cLightModulator* Lay(const TgaImage& image, const cVector& origin = cVector(0.0f, 0.0f, 0.0f, 1.0f)) {
    cLightModulator* modulator = cLights::Singleton.CreateLightModulator(origin, Right, cVector(0.0f, 0.0f, 1.0f),
                                                                         image.width, image.height, image.pitch, image.row0);
    // Creation gives nullptr once all the modulators are in use. The range 0 to 2 makes a byte b
    // read as b * 2 / 255, the factor called k in the tests.
    if (modulator != nullptr) {
        modulator->SetRange(0.0f, 2.0f);
    }
    return modulator;
}

// 0xAARRGGBB per pixel, stored top row first.
TgaImage Image(s32 width, s32 height, std::vector<u32> pixels, bool bottomUp = false) {
    // Type 2 is uncompressed true colour. Descriptor 0x28 means eight alpha bits and top row
    // first, 0x08 the same with the bottom row first; in that case the first pixels given are the
    // bottom row.
    return Load(Testing::TgaWriter(2, static_cast<u16>(width), static_cast<u16>(height), 32)
                    .Descriptor(bottomUp ? 0x08 : 0x28)
                    .Pixels(std::move(pixels))
                    .Build());
}

cVector Sample(const cLightModulator* modulator, const cVector& point, float* depthOut = nullptr) {
    // Starts at a depth no sample here has, so an unwritten output would show in the tests that
    // check it. The edge value starts at 0 for the same reason, since 1 is expected from each
    // sample.
    float depth = 99.0f;
    float nearEdge = 0.0f;
    const cVector c = modulator->GetModulationFactor(depth, nearEdge, Box(1.0f), Identity(), &point);
    EXPECT_EQ(nearEdge, 1.0f);
    if (depthOut != nullptr) {
        *depthOut = depth;
    }
    return c;
}

// With two texels along each side a texel is 0.5 wide, its centres lie at 0.25 and 0.75, and half
// a texel is 0.25. That places -0.2 still on the image and -0.3 off it.
TEST_F(LightsTest, ModulatorsSampleTheirImageBilinearly) {
    // Bytes B, G, R, A: red 0x10 0x30 / 0x50 0x70 and so on.
    const TgaImage image = Image(2, 2, {0x80102040u, 0x40306080u, 0x005070A0u, 0xFF7080C0u});
    cLightModulator* modulator = Lay(image);
    ASSERT_NE(modulator, nullptr);
    const float k = 2.0f / 255.0f;
    float depth = 0.0f;
    // The middle of the image, one unit in front: the mean of the four texels.
    const cVector mean = Sample(modulator, cVector(0.5f, -1.0f, 0.5f, 0.0f), &depth);
    EXPECT_FLOAT_EQ(depth, 1.0f);
    ExpectVec(mean, cVector((0x10 + 0x30 + 0x50 + 0x70) / 4.0f * k, (0x20 + 0x60 + 0x70 + 0x80) / 4.0f * k,
                            (0x40 + 0x80 + 0xA0 + 0xC0) / 4.0f * k, (0x80 + 0x40 + 0x00 + 0xFF) / 4.0f * k),
              "centre");
    // Up to half a texel beyond the edge the edge texel is taken whole (here the top-left one); behind the
    // plane the depth is negative.
    ExpectVec(Sample(modulator, cVector(-0.2f, 3.0f, -0.2f, 0.0f), &depth),
              cVector(0x10 * k, 0x20 * k, 0x40 * k, 0x80 * k), "edge");
    // The point is at y = 3 while the image faces down from y = 0. The sign of the depth tells the
    // side, and the sample is still taken.
    EXPECT_FLOAT_EQ(depth, -3.0f);
    // x = 0.875 lies past the last centre at 0.75, so there is no further column to blend with. z
    // = 0.25 is exactly the centre of the top row, so the top-right texel comes back unmixed.
    ExpectVec(Sample(modulator, cVector(1.0f - 0.25f / 2.0f, 0.0f, 0.25f, 0.0f)), cVector(0x30 * k, 0x60 * k, 0x80 * k, 0x40 * k),
              "last column clamped");
    // Beyond half a texel: off the image.
    for (const cVector& off : {cVector(-0.3f, 0.0f, 0.5f), cVector(1.3f, 0.0f, 0.5f), cVector(0.5f, 0.0f, -0.3f),
                               cVector(0.5f, 0.0f, 1.3f), cVector(NAN, 0.0f, 0.5f), cVector(1e30f, 0.0f, 0.5f)}) {
        // A w of -1 marks a miss, which no real sample gives over a range from 0 to 2. NaN and
        // 1e30 have to be turned away as well, as neither can become a texel index.
        ExpectVec(Sample(modulator, off), cVector(0.0f, 0.0f, 0.0f, -1.0f), "off the image");
    }
    // Range 0 to 2: byte 255 is 2.0.
    const TgaImage full = Image(1, 1, {0xFFFFFFFFu});
    // Placed at x = 10, so the sample at x = 10.5 falls in the middle of its unit square.
    cLightModulator* bright = Lay(full, cVector(10.0f, 0.0f, 0.0f, 1.0f));
    ExpectVec(Sample(bright, cVector(10.5f, -1.0f, 0.5f, 0.0f)), cVector(2.0f, 2.0f, 2.0f, 2.0f), "full bytes");
}

TEST_F(LightsTest, BottomUpImagesStartAtTheirLastStoredRow) {
    // Stored bottom row first: the first stored row (red 0x11) is the image's bottom row, t near 1.
    const TgaImage image = Image(1, 2, {0xFF110000u, 0xFF220000u}, true);
    EXPECT_LT(image.pitch, 0);
    cLightModulator* modulator = Lay(image);
    const float k = 2.0f / 255.0f;
    // z = 0.1 lies above the top row's centre at 0.25 and z = 0.9 below the bottom row's at 0.75,
    // so each sample is one whole row and no blend of the two.
    EXPECT_NEAR(Sample(modulator, cVector(0.5f, -1.0f, 0.1f, 0.0f)).x, 0x22 * k, kTol) << "top";
    EXPECT_NEAR(Sample(modulator, cVector(0.5f, -1.0f, 0.9f, 0.0f)).x, 0x11 * k, kTol) << "bottom";
}

TEST_F(LightsTest, AnImageWithoutTexelsIsOffEverywhere) {
    // The bytes are not zero, so a texel read despite the empty size would show up in the colour.
    const u8 texel[4] = {1, 2, 3, 4};
    for (const auto& [w, h] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{0, 0}, std::pair{-2, 3}}) {
        cLightModulator* modulator = lights.CreateLightModulator(cVector(0.0f, 0.0f, 0.0f, 1.0f), Right,
                                                                 cVector(0.0f, 0.0f, 1.0f), w, h, 4, texel);
        // An empty or negative size does not make creation fail. The modulator exists and takes a
        // place, but each sample of it is a miss.
        ASSERT_NE(modulator, nullptr);
        modulator->SetRange(0.0f, 2.0f);
        for (const cVector& point : {cVector(0.0f, -1.0f, 0.0f), cVector(0.5f, -1.0f, 0.5f), cVector(1.0f, 1.0f, 1.0f)}) {
            ExpectVec(Sample(modulator, point), cVector(0.0f, 0.0f, 0.0f, -1.0f), "no texels");
        }
        lights.DestroyLightModulator(modulator);
    }
    EXPECT_EQ(lights.light_modulators, 0u);
}

// Of the modulators on one side of the point only the nearest counts; the nearest of each side are
// then blended by depth. With no modulator the result is 1 in all components, which leaves light
// unchanged.
TEST_F(LightsTest, ModulationAtAPointTakesTheNearestSamplePerSideAndBlendsTheSides) {
    const cBound box = Box(1.0f);
    const cMatrix id = Identity();
    ExpectVec(lights.ModulationAt(box, id, cVector(0.5f, 0.0f, 0.5f)), cVector(1.0f, 1.0f, 1.0f, 1.0f), "no modulator");

    // Three flat images over the same square, the point between them: A 1 below (in front), B 3 below,
    // C 1 above (behind).
    const TgaImage a = Image(1, 1, {0xFF000000u | (51u << 16)});
    const TgaImage b = Image(1, 1, {0xFF000000u | (153u << 16)});
    const TgaImage c = Image(1, 1, {0x80000000u | (255u << 16)});
    const cVector point(0.5f, 0.0f, 0.5f, 0.0f);
    // B is created before the nearer A, so the choice of A below cannot come from the order of
    // creation.
    Lay(b, cVector(0.0f, 3.0f, 0.0f, 1.0f));
    Lay(a, cVector(0.0f, 1.0f, 0.0f, 1.0f));
    const float k = 2.0f / 255.0f;
    // A's red byte 51 gives 0.4 and its alpha 255 gives 2. A blend with B's 153 would have been
    // brighter.
    ExpectVec(lights.ModulationAt(box, id, point), cVector(51 * k, 0.0f, 0.0f, 2.0f), "same side: the nearer, not a blend");
    Lay(c, cVector(0.0f, -1.0f, 0.0f, 1.0f));
    // A at depth 1 against C at depth 1: weighed equally.
    ExpectVec(lights.ModulationAt(box, id, point), cVector((51 + 255) * 0.5f * k, 0.0f, 0.0f, (255 + 128) * 0.5f * k),
              "opposite sides blended");
    // Each sample is weighed by the other one's depth: the first gets 3 / (1 + 3) = 0.75 and the
    // second 1 / 4.
    ExpectVec(BlendModulation(cVector(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, cVector(0.0f, 1.0f, 0.0f, 0.0f), 3.0f),
              cVector(0.75f, 0.25f, 0.0f, 0.75f), "the nearer weighs more");
    // Both depths are 0, so their sum cannot serve as a divisor; the first sample is returned as
    // it is.
    ExpectVec(BlendModulation(cVector(1.0f, 2.0f, 3.0f, 4.0f), 0.0f, cVector(5.0f, 6.0f, 7.0f, 8.0f), 0.0f),
              cVector(1.0f, 2.0f, 3.0f, 4.0f), "both on the plane");
}

TEST_F(LightsTest, ModulatorsTintAmbientAndScaleModulatedLights) {
    // Alpha 255 over range 0 to 2: modulated lights at twice their strength; colour (0.5, 1, 2) tints the
    // modulated ambient light.
    const TgaImage image = Image(1, 1, {0xFF000000u | (64u << 16) | (128u << 8) | 255u});
    Lay(image, cVector(-5.0f, 1.0f, -5.0f, 1.0f));
    // Lay() gave the image a unit square from -5 to -4, which misses the object. The longer axes
    // stretch it from -5 to 5 in x and z, so the origin lies in front of it at a depth of 1.
    cLights::Singleton.light_modulator[0].SetPos(cVector(-5.0f, 1.0f, -5.0f, 1.0f), cVector(10.0f, 0.0f, 0.0f),
                                                 cVector(0.0f, 0.0f, 10.0f));
    const float k = 2.0f / 255.0f;
    const cVector tint(64 * k, 128 * k, 255 * k, 255 * k);

    const u32 ambient = Open(world);
    world.SetAmbientLight(ambient, Grey(0.5f));
    // An ambient light is tinted through this flag together with the amount in modulation. The
    // plain light below has neither and keeps its colour.
    world.GetLight(ambient)->flags = cLight::eFLAG_MODULATE;
    world.GetLight(ambient)->modulation = 1.0f;
    const u32 plain = Open(world);
    world.SetAmbientLight(plain, Grey(0.25f));
    const u32 key = Open(world);
    world.SetDirectionalLight(key, Grey(0.5f), Up, cLight::eFLAG_MODULATE);
    world.GetLight(key)->modulation = 1.0f;
    world.GetLight(key)->mix_group = MIXGROUP_KEY;
    const u32 half = Open(world);
    world.SetDirectionalLight(half, Grey(0.5f), Right, cLight::eFLAG_MODULATE);
    world.GetLight(half)->modulation = 0.5f;
    // A group of its own gives this light its own entry, so the two amounts of modulation can be
    // read separately.
    world.GetLight(half)->mix_group = MIXGROUP_FILL;

    const Result r = Query();
    // The alpha channel, here 2, scales directional lights; the colour channels tint the ambient
    // light.
    EXPECT_FLOAT_EQ(cLightMixer::mixer.modulation, tint.w);
    // For blue this is 0.5 * 2 + 0.25 = 1.25: the tint applies to the first light before the plain
    // one is added.
    ExpectVec(r.lights.m_AmbientColour, cVector(0.5f * tint.x + 0.25f, 0.5f * tint.y + 0.25f, 0.5f * tint.z + 0.25f, 1.0f),
              "ambient");
    ASSERT_EQ(r.lights.m_NumDirectionalLights, 2u);
    // Full modulation: c + (c m - c) = c m; half: c + (c m - c) / 2.
    ExpectVec(r.lights.m_DirectionalLight[0].diffuse_colour, Grey(0.5f * tint.w), "fully modulated");
    // With a factor of 2 the fully modulated light goes from 0.5 to 1, and this one covers half of
    // that change, giving 0.75.
    ExpectVec(r.lights.m_DirectionalLight[1].diffuse_colour, Grey(0.5f + (0.5f * tint.w - 0.5f) * 0.5f), "half modulated");
}

TEST_F(LightsTest, SixteenModulatorsAtMostAndDestroyingOneTwiceIsIgnored) {
    const u8 texel[4] = {};
    std::vector<cLightModulator*> made;
    for (u32 i = 0; i < cLights::kMaxModulators; ++i) {
        made.push_back(lights.CreateLightModulator(cVector(0.0f, 0.0f, 0.0f, 1.0f), Right, Up, 1, 1, 4, texel));
        // Modulators come from a fixed array, and a fresh one is filled from its first place
        // upward.
        ASSERT_EQ(made.back(), &lights.light_modulator[i]);
    }
    EXPECT_EQ(lights.CreateLightModulator(cVector(0.0f, 0.0f, 0.0f, 1.0f), Right, Up, 1, 1, 4, texel), nullptr);
    // The second call finds the place already free and the third names no modulator, so the count
    // falls by just one, to 15.
    lights.DestroyLightModulator(made[9]);
    lights.DestroyLightModulator(made[9]);
    lights.DestroyLightModulator(nullptr);
    EXPECT_EQ(lights.light_modulators, 15u);
    // Place 3 is freed after place 9. Both are then handed out lowest first, and the next request
    // is refused because the array is full again.
    lights.DestroyLightModulator(made[3]);
    EXPECT_EQ(lights.CreateLightModulator(cVector(0.0f, 0.0f, 0.0f, 1.0f), Right, Up, 1, 1, 4, texel), made[3]) << "lowest first";
    EXPECT_EQ(lights.CreateLightModulator(cVector(0.0f, 0.0f, 0.0f, 1.0f), Right, Up, 1, 1, 4, texel), made[9]);
    EXPECT_EQ(lights.CreateLightModulator(cVector(0.0f, 0.0f, 0.0f, 1.0f), Right, Up, 1, 1, 4, texel), nullptr);
    u32 inUse = 0;
    // Walks the list of modulators in use after places 3 and 9 were refilled. Reused places must
    // be linked back in address order, and a count of 16 shows that none was lost from the list.
    for (const cLightModulator* m = lights.first_light_modulator; m != nullptr; m = m->next) {
        if (m->next != nullptr) {
            EXPECT_LT(m, m->next) << "address order";
        }
        ++inUse;
    }
    EXPECT_EQ(inUse, 16u);
}

}  // namespace
