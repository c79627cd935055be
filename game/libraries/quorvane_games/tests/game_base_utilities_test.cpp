// The game base's helpers on real entities: the rigid-body teleport, killing an entity's effect, the
// statistics of a played game and the camera's entity.
#include <gtest/gtest.h>

#include "DPR/StatsManager.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "hybrid_fixture.h"
#include "hybrid_reference/HybridRef.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/rfw/PluginBrisa.h"
#include "qd_maths/maths_extension.h"
#include "test_entity_type.h"

namespace {

using HybridTest::MakeLiveEntity;

// An entity with both a physics body and an effect, the counterpart of BareEntity, which serves
// below as the entity with neither.
class Crate : public TestEntityType<Crate> {
public:
    PluginPhysics mPhysics;
    PluginBrisa mEffect;
    static constexpr const char* kTypeName = "HybridTestCrate";
    // Pairs the byte offset of each plugin member with its plugin id; a plugin member that is
    // added or swapped needs its entry changed too.
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(Crate, mPhysics), ePLUGIN_PHYSICS),
            HybridPluginEntry(offsetof(Crate, mEffect), ePLUGIN_BRISA),
        };
    }
};

// Only the helpers of the base are called on this game, so its states can all be null.
class UtilitiesGame : public QuorvaneGameBase {
public:
    // The id decides which block of the statistics a played game is counted in: here mSurjoStats.
    QuorvaneGame GetQuorvaneGame() const override { return eSURJO; }
    TutorialFlowFunc GetTutorial() const override { return &NullFlowFunc; }
    void PostLoadInit() override {}
    const char* GetGameName() const override { return "Surjo"; }
    BaseState* GetStateIntro() override { return nullptr; }
    BaseState* GetStateGamePlay() override { return nullptr; }
    BaseState* GetStateOutro() override { return nullptr; }
};

class GameBaseUtilitiesTest : public HybridTest::HybridFixture {
protected:
    void RegisterTypes() override {
        HybridFixture::RegisterTypes();
        // The type has to be registered before MakeLiveEntity can create a Crate by it.
        Crate::sInfo.Register();
    }
    UtilitiesGame game;
};

TEST_F(GameBaseUtilitiesTest, TeleportCutsTheBodyToTheMatrixAndSkipsEntitiesWithoutOne) {
    Crate* crate = MakeLiveEntity<Crate>("Crate");
    HybridTest::BareEntity* bare = MakeLiveEntity<HybridTest::BareEntity>("Bare");
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(bare, nullptr);
    // Starting from the identity leaves the rotation alone, so the teleport changes nothing but
    // the position.
    cMatrix target = MatrixIdentity;
    target.SetAxisW(cVector(3.0f, 4.0f, 5.0f, 1.0f));
    HybridRef crateRef;
    crateRef.Register("Crate");
    game.Teleport(crateRef, target);
    // The entity's matrix and the body's transform are held separately, so both are checked:
    // moving one alone would leave them apart.
    EXPECT_EQ(crate->mPosition.wa.x, 3.0f);
    EXPECT_EQ(crate->mPosition.wa.z, 5.0f);
    ASSERT_NE(crate->mPhysics.m_pEntity, nullptr) << "the body is built again";
    cMatrix body;
    crate->mPhysics.GetTransform(body);
    EXPECT_EQ(body.wa.x, 3.0f);
    EXPECT_EQ(body.wa.z, 5.0f);

    HybridRef bareRef;
    bareRef.Register("Bare");
    game.Teleport(bareRef, target);
    // The same target would have given 3 here; the 0 shows that an entity without a body is not
    // moved at all.
    EXPECT_EQ(bare->mPosition.wa.x, 0.0f);
}

TEST_F(GameBaseUtilitiesTest, KillBrisaEffectTurnsTheEffectOff) {
    Crate* crate = MakeLiveEntity<Crate>("Crate");
    ASSERT_NE(crate, nullptr);
    // Turned on first, so that the off state below is a result of the call.
    crate->mEffect.TurnOn();
    game.KillBrisaEffect(crate);
    EXPECT_FALSE(crate->mEffect.IsOn());
    EXPECT_FALSE(crate->mEffect.mDesiredActive);
    // Neither an entity without an effect nor a null pointer may stop the game; these two calls
    // pass by returning.
    game.KillBrisaEffect(MakeLiveEntity<HybridTest::BareEntity>("Bare"));
    game.KillBrisaEffect(nullptr);
}

TEST_F(GameBaseUtilitiesTest, PlayedGamesReachTheStatistics) {
    gQuorvaneProfileManager.Reset();
    // Profiles 5 and 6 take seats 0 and 1 in the order they are added. The winner is given as a
    // seat but the saved data is indexed by profile, so winner 1 must raise the wins of entry 6,
    // not of entry 1.
    gQuorvaneProfileManager.AddPlayer(5);
    gQuorvaneProfileManager.AddPlayer(6);
    gStatsManager_SaveData[5].SetDefaults();
    gStatsManager_SaveData[6].SetDefaults();
    game.RegisterGameStats(1);
    EXPECT_EQ(gStatsManager_SaveData[5].mSurjoStats.mGamesPlayed, 1u);
    EXPECT_EQ(gStatsManager_SaveData[5].mSurjoStats.mGamesWon, 0u);
    EXPECT_EQ(gStatsManager_SaveData[6].mSurjoStats.mGamesWon, 1u) << "seat 1 won";
    // The profiles and the saved statistics are global, so they are put back for the tests that
    // follow.
    gQuorvaneProfileManager.Reset();
    gStatsManager_SaveData[5].SetDefaults();
    gStatsManager_SaveData[6].SetDefaults();
}

TEST_F(GameBaseUtilitiesTest, ScreenPositionWithoutACameraIsTheScreenCentreAndTheCameraEntityFollowsTheCamera) {
    const cVector centre = game.Get2DPosition(cVector(10.0f, 20.0f, 30.0f, 1.0f));
    // Without a camera the world position is ignored and the answer is half of an 800 by 450
    // screen: 400 and 225.
    EXPECT_EQ(centre.x, 400.0f);
    EXPECT_EQ(centre.y, 225.0f);
    EXPECT_EQ(centre.w, 0.0f);
    // The hub starts its camera without an entity; the triggers still find one at the camera.
    QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    camera.Init(nullptr, "");
    // Target and actual position are made equal, so the update has no distance left to cover.
    camera.m_PositionTarget = camera.m_PositionActual = cVector(3.0f, 4.0f, 5.0f, 1.0f);
    camera.SimUpdate();
    Hybrid* locator = GetQuorvaneGameCameraHybrid();
    ASSERT_NE(locator, nullptr);
    // Compared with the camera's position after its update, not with the 3, 4 and 5 set above,
    // since it is the camera that the entity has to follow.
    EXPECT_EQ(locator->mPosition.wa.x, camera.m_PositionActual.x);
    EXPECT_EQ(locator->mPosition.wa.y, camera.m_PositionActual.y);
    EXPECT_EQ(locator->mPosition.wa.z, camera.m_PositionActual.z);
    EXPECT_EQ(locator->mPosition.wa.w, 1.0f);
    // The camera is shared by all games, so what was set here must not reach another test.
    QuorvaneGameBase::ResetCameraForTests();
}

}  // namespace
