// The flammable plugin through the entity loop: levels of fire over a burn cycle, fire spreading to
// neighbours every 5 s, putting it out, and seeds whose level count does not match the effects added.
#include <gtest/gtest.h>

#include "hybrid_fixture.h"
#include "plugins/flammable/PluginFlammable.h"
#include "plugins/rfw/PluginBrisa.h"
#include "test_entity_type.h"

namespace {

using namespace HybridTest;

class FireEntity : public TestEntityType<FireEntity> {
public:
    PluginBrisa mFire[PluginFlammable::kMaxEffects];
    PluginFlammable mFlammable;

    static constexpr const char* kTypeName = "HybridTestFire";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(FireEntity, mFlammable), ePLUGIN_FLAMMABLE),
        };
    }
};

class FlammablePluginTest : public HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        gSpatialIndex.Init();
        At(0);
    }
    void TearDown() override {
        At(0);
        HybridFixture::TearDown();
    }
    void RegisterTypes() override {
        HybridFixture::RegisterTypes();
        FireEntity::sInfo.Register();
    }
    static void At(s32 ms) {
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms);
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
    }
    // A fire entity at x with `effects` effects added and the seed's level count `levels`.
    FireEntity* Fire(const char* name, f32 x, u32 effects, s32 levels = 2) {
        auto* fire = MakeLiveEntity<FireEntity>(name);
        cMatrix at;
        at.BuildIdentity();
        at.GetAxisW() = cVector(x, 0.0f, 0.0f, 1.0f);
        fire->mPosition = at;
        for (u32 n = 0; n < effects; ++n) {
            fire->mFlammable.AddFlammableEffect(&fire->mFire[n]);
        }
        fire->mFlammable.m_NumFireEffects = levels;
        return fire;
    }
    // One logic step at a time through the entity loop and the spatial index.
    static void Step(s32 ms) {
        At(ms);
        gSpatialIndex.SimUpdate(cTime::FromMilliseconds(ms));
        gHybridManager.SimUpdate(cTime::FromMilliseconds(ms));
    }
};

TEST_F(FlammablePluginTest, TwoLevelsGrowAndDieDownOverTheCycle) {
    FireEntity* fire = Fire("Torch", 0.0f, 2);
    EXPECT_FLOAT_EQ(fire->mFlammable.m_BurningTime, 20.0f) << "the seed's default cycle";
    EXPECT_FLOAT_EQ(fire->mFlammable.m_Radius, 1.0f);
    Step(1000);
    fire->mFlammable.Ignite();
    // Level 1 for t in (0, 5], 2 for (5, 15), 1 for [15, 20], out after 20 s; t = 0 shows index 0.
    const struct {
        s32 t;
        s32 index;
        bool burning;
    } rows[] = {{0, 0, true},     {2500, 0, true},  {5000, 0, true},  {5040, 1, true},  {10000, 1, true},
                {14960, 1, true}, {15000, 0, true}, {20000, 0, true}, {20040, 0, false}, {30000, 0, false}};
    for (const auto& row : rows) {
        Step(1000 + row.t);
        EXPECT_EQ(fire->mFlammable.m_CurrentEffect, row.index) << row.t;
        EXPECT_EQ(fire->mFlammable.m_Burning, row.burning) << row.t;
    }
    fire->mFlammable.Ignite();
    EXPECT_EQ(fire->mFlammable.m_TimeBurnStarted, cTime::FromMilliseconds(31000)) << "a new cycle";

    fire->mFlammable.m_BurningTime = -1.0f;
    Step(40000);
    EXPECT_EQ(fire->mFlammable.m_CurrentEffect, 0);
    EXPECT_TRUE(fire->mFire[1].mDesiredActive) << "for ever: the strongest level at once";
    EXPECT_FALSE(fire->mFire[1].mUpdatePosition) << "placed by the fire, not by the effect";
    Step(900000);
    EXPECT_TRUE(fire->mFlammable.m_Burning);
    fire->mFlammable.Extinguish();
    EXPECT_FALSE(fire->mFlammable.m_Burning);
}

TEST_F(FlammablePluginTest, NeighboursWithinTheRadiusCatchFireAtTheNextCheck) {
    FireEntity* torch = Fire("Torch", 0.0f, 1);
    FireEntity* near = Fire("Near", 0.8f, 1);
    FireEntity* far = Fire("Far", 3.0f, 1);
    Step(0);
    Step(1000);
    torch->mFlammable.Ignite();
    near->mFlammable.m_Radius = 0.0f;  // it catches fire but spreads none
    for (s32 ms = 1040; ms <= 5000; ms += 40) {
        Step(ms);
    }
    EXPECT_FALSE(near->mFlammable.m_Burning) << "not before 5 s since the last check";
    Step(5040);
    EXPECT_TRUE(near->mFlammable.m_Burning);
    EXPECT_EQ(near->mFlammable.m_TimeBurnStarted, cTime::FromMilliseconds(5040));
    EXPECT_FALSE(far->mFlammable.m_Burning) << "outside the radius";
    EXPECT_EQ(torch->mFlammable.m_TimeBurnStarted, cTime::FromMilliseconds(1000)) << "not itself";
    for (s32 ms = 5080; ms <= 10080; ms += 40) {
        Step(ms);
    }
    EXPECT_EQ(near->mFlammable.m_TimeBurnStarted, cTime::FromMilliseconds(5040)) << "a burning neighbour is not restarted";
}

// A level count of 0, above 4 or above the effects added uses only the effects there are; no effects, no
// fire.
TEST_F(FlammablePluginTest, LevelCountsAreHeldToTheEffectsAdded) {
    const struct {
        const char* name;
        u32 effects;
        s32 levels;
        s32 strongest;  // the index shown at the middle of the cycle
    } rows[] = {{"Zero", 2, 0, 0}, {"Six", 4, 6, 3}, {"More", 1, 3, 0}, {"Gap", 3, 4, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FireEntity* fire = Fire(row.name, 0.0f, row.effects, row.levels);
        fire->mFlammable.m_Radius = 0.0f;
        At(0);
        fire->mFlammable.Ignite();
        Step(10000);
        EXPECT_EQ(fire->mFlammable.m_CurrentEffect, row.strongest);
        EXPECT_TRUE(fire->mFire[row.strongest].mDesiredActive);
        fire->mFlammable.Extinguish();
        EXPECT_FALSE(fire->mFire[row.strongest].mDesiredActive) << "put out";
    }
    FireEntity* bare = Fire("Bare", 0.0f, 0);
    bare->mFlammable.Ignite();
    Step(20000);
    EXPECT_FALSE(bare->mFlammable.m_Burning) << "nothing to show, nothing burns";
    PluginBrisa extra;
    FireEntity* full = Fire("Full", 0.0f, 4);
    full->mFlammable.AddFlammableEffect(&extra);
    EXPECT_NE(full->mFlammable.m_pEffects[3], &extra) << "a fifth effect is ignored";
}

}  // namespace
