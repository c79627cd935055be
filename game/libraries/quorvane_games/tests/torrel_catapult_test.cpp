// The block-tower game's siege catapult: the pull and the launch force from the remote's distance, and
// the shot's flight in the physics world: a zero pull only drops, a runaway shot is stopped, the flight
// ends after 3 s, and a shot that topples the tower costs the shooter two lives.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Games/Torrel/Torrel.h"
#include "Wii/Pointer.h"
#include "audio/AudioHelper.h"
#include "framework/toolkits/time/Clocks.h"
#include "torrel_world_fixture.h"
#include "audio_pool_reset.h"
#include "sound_stage.h"

namespace {

TEST(TorrelCatapultPull, MovingTheRemoteBackPullsUpToEighteenWithAForceUpToThirty) {
    struct Case {
        float z, pull, force;
    };
    // Grabbed at distance 1.0; nearer than that gives nothing, more than 0.3 further no more.
    for (const Case& c : {Case{1.0f, 0.0f, 0.0f}, Case{0.8f, 0.0f, 0.0f}, Case{1.15f, -9.0f, 15.0f}, Case{1.3f, -18.0f, 30.0f},
                          Case{1.6f, -18.0f, 30.0f}}) {
        EXPECT_NEAR(Torrel::CatapultPull(1.0f, 1.0f, c.z), c.pull, 1e-4f) << c.z;
        EXPECT_NEAR(Torrel::CatapultForce(1.0f, c.z), c.force, 1e-4f) << c.z;
    }
}

class TorrelSiegeTest : public TorrelTest::TorrelWorldTest {
protected:
    void SetUp() override {
        TorrelWorldTest::SetUp();
        cMatrix at;
        at.BuildIdentity();
        at.wa = cVector(85.0f, 12.0f, 0.0f, 1.0f);
        arrow = MakePiece("TorrelArrow", cVector(6.39f, 1.1f, 2.13f, 0.0f), false, at);
        Build();
        game->m_bCatapult = true;
        game->m_CurrentPlayerID = game->m_PlayerResponsible = 0;
        game->m_Players[0].m_NumLives = 2;
    }
    void Fire() {
        game->m_ArrowForce = cVector(0.0f, 0.0f, 0.0f, 0.0f);
        game->SetState(&game->m_FireArrowState);
    }
    // The world's step with the shot's body kept up to date like the blocks'.
    void WorldStep() {
        arrow->mPhysics.UpdatePhysics();
        Step();
    }
    // One step of the flight as the game runs it, then the world's step.
    void Flight(int steps = 1) {
        for (int n = 0; n < steps && game->m_CurrentState == &game->m_FireArrowState; ++n) {
            game->m_FireArrowState.Update(game);
            WorldStep();
        }
    }
    PluginPhysics* Physics() { return &arrow->mPhysics; }
    cVector Velocity() {
        cVector v(0.0f, 0.0f, 0.0f, 0.0f);
        Physics()->GetLinearVelocity(v);
        return v;
    }
    TorrelTest::TowerPiece* arrow = nullptr;
};

// The band's stretch sound follows the pull: 100 x (-pull / 18), set on the emitter it started.
TEST_F(TorrelSiegeTest, TheStretchSoundsVolumeFollowsThePull) {
    QuorvaneAudioTest::ResetAudioPool();
    gAudioInterface.Reset(game->GetAudioSamples());
    SoundTest::Stage stage{{"torrel", {{"elastic_stretch", 0}}, gAudioInterface.GetCategory("elastic_stretch")}};
    auto& catapult = game->m_CatapultState;
    catapult.m_StartArrowZ = catapult.m_CurrentArrowZ = 1.0f;
    game->m_Players[0].m_ControllerIndex = 0;
    const s32 controller = game->CurrentController();
    ASSERT_EQ(controller, 0);
    for (const auto& [z, volume] : {std::pair{1.0f, 0.0f}, std::pair{1.15f, 50.0f}, std::pair{1.6f, 100.0f}, std::pair{1.06f, 20.0f}}) {
        Wii::gPointer.mData[controller].cursorDistance = z;
        for (float& sample : catapult.m_CurPosZHistory) {
            sample = z;
        }
        catapult.UpdateInputFreeMovement(game);
        const audio::IEmitter* stretch = gAudioInterface.GetEmitterByName("elastic_stretch");
        ASSERT_NE(stretch, nullptr) << z;
        EXPECT_NEAR(SoundTest::Stage::Volume(const_cast<audio::IEmitter*>(stretch)), volume, 1.0f) << z;
    }
    Wii::gPointer.mData[controller].cursorDistance = 0.0f;
    gAudioInterface.Reset(nullptr);
    QuorvaneAudioTest::ResetAudioPool();
}

TEST_F(TorrelSiegeTest, AZeroPullOnlyDropsAndTheFlightEndsAfterThreeSeconds) {
    Fire();
    EXPECT_EQ(game->m_TableSize, 100.0f) << "the table reaches the shot";
    Flight(10);
    const cVector v = Velocity();
    EXPECT_LT(v.y, 0.0f);
    EXPECT_NEAR(v.x, 0.0f, 1e-3f);
    EXPECT_NEAR(v.z, 0.0f, 1e-3f);
    Flight(70);
    EXPECT_STREQ(game->GetCurrentTurnStateName(), "GameOver");
    EXPECT_FALSE(game->m_bUseHighGravity);
    EXPECT_EQ(game->m_TableSize, 34.0f);
    EXPECT_EQ(game->m_Players[0].m_NumLives, 1) << "every shot costs a life";

    // The end of the turn takes the shot away: far below, switched off, still and still pickable as a block.
    arrow->mFlags &= ~eHYBRIDFLAG_TORREL_BLOCK;
    game->m_GameOverState.m_GameOverState = TorrelState::eEnd;
    game->m_GameOverState.Update(game);
    EXPECT_STRNE(game->GetCurrentTurnStateName(), "GameOver");
    EXPECT_EQ(arrow->mPosition.wa.y, -1000.0f);
    EXPECT_TRUE(arrow->IsOff());
    EXPECT_TRUE(Physics()->GetStatic());
    EXPECT_NE(arrow->mFlags & eHYBRIDFLAG_TORREL_BLOCK, 0u);
}

TEST_F(TorrelSiegeTest, ARunawayShotIsTurnedBackAtFivePercentAndFallsFaster) {
    Fire();
    Physics()->Activate();
    WorldStep();
    Physics()->SetLinearVelocity(cVector(10.0f, 0.0f, 1.0f, 0.0f));
    WorldStep();
    const cVector before = Velocity();
    ASSERT_GT(before.x, 5.0f);
    game->m_FireArrowState.Update(game);
    WorldStep();
    const cVector after = Velocity();
    EXPECT_NEAR(after.x, -0.05f * before.x, 0.02f);
    EXPECT_NEAR(after.z, -0.05f * before.z, 0.02f);
    EXPECT_LT(after.y, 0.0f) << "it falls";
    EXPECT_EQ(Physics()->m_GravityModFactor, 5.0f);
    EXPECT_TRUE(game->m_FireArrowState.m_bTableReset);
    EXPECT_EQ(game->m_TableSize, 34.0f);
    // Coming back towards the tower is no runaway.
    EXPECT_FALSE(Torrel::IsRunawayShot(cVector(85.0f, 5.0f, 0.0f, 1.0f), cVector(-1.0f, 0.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(Torrel::IsRunawayShot(cVector(70.0f, 5.0f, 0.0f, 1.0f), cVector(1.0f, 0.0f, 0.0f, 0.0f)));
}

TEST_F(TorrelSiegeTest, AShotThatTopplesTheTowerCostsTheShooterTwoLives) {
    Fire();
    // A block of the fifth level knocked out beside the tower.
    cMatrix out;
    out.BuildIdentity();
    out.wa = cVector(15.0f, 0.6f, 0.0f, 1.0f);
    MoveTo(At(5, 0), out);
    Flight();
    EXPECT_STREQ(game->GetCurrentTurnStateName(), "GameOver");
    EXPECT_TRUE(game->m_bUseHighGravity);
    EXPECT_EQ(game->m_Players[0].m_NumLives, 0) << "one for the collapse, one for the shot";
}

}  // namespace
