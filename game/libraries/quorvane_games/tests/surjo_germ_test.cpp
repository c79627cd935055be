// The germ minigame: a shot's points for the germs it hits and the germs it brings, a miss's cost, a
// burst in the frame the clock runs out, the second kind stopping short of the rim, a shot germ
// coming back in the same update, and the pool's limit of 15.
#include "Games/Surjo/SurjoMinigameGerm.h"
#include "surjo_minigame_fixture.h"

namespace {

using Germ = SurjoMinigameGerm::Germ;

class SurjoGermTest : public SurjoMinigameFixture {
protected:
    void SetUp() override {
        SurjoMinigameFixture::SetUp();
        Prepare(game);
    }
    void TearDown() override {
        game.End();
        SurjoMinigameFixture::TearDown();
    }
    void ToPlay() {
        Begin(game);
        StepUntil(game, [this] { return game.InGamePlay(); });
        ASSERT_TRUE(game.InGamePlay());
        EXPECT_FALSE(game.IsSafeToExit());
        Aim(40.0f, 40.0f);
        Step(game);  // the first germs come in
        Awards();
    }
    // The pointer straight down onto the picture at (x, z).
    void Aim(f32 x, f32 z) { Point(cVector(x, 10.0f, z, 1.0f), cVector(0.0f, -1.0f, 0.0f, 0.0f)); }
    void Fire() {
        Press(true, false);
        Step(game);
        Press(false, false);
    }

    SurjoMinigameGerm game;
};

TEST_F(SurjoGermTest, ThreeGermsInOneShotScore18AndBringMoreAndComeBackAtOnce) {
    ToPlay();
    ASSERT_EQ(game.ActiveGerms(), 3u);
    const f32 xs[3] = {0.0f, 0.2f, -0.2f};
    for (u32 i = 0; i < 3; ++i) {
        game.m_Germs[i].m_Position = cVector(xs[i], 0.0f, 0.0f, 0.0f);
        game.m_Germs[i].m_Size = 0.2f;
    }
    Aim(0.0f, 0.0f);
    Fire();
    EXPECT_EQ(Awards(), std::vector<s32>{18});
    EXPECT_NEAR(game.m_ActiveGermCount, 4.2f, 1e-5f);
    EXPECT_EQ(game.m_Shot, 3u);
    EXPECT_EQ(game.m_Health, 100.0f);
    // The shot germs entered again from the rim in the same update, and a fourth joined them.
    EXPECT_EQ(game.ActiveGerms(), 4u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_NEAR(game.m_Germs[i].m_Position.Length(), 6.0f, 1.0f) << i;
    }
}

TEST_F(SurjoGermTest, AMissCostsTwoAndAHalfAndFortyMissesFail) {
    ToPlay();
    Aim(40.0f, 40.0f);
    Fire();
    EXPECT_EQ(game.m_Health, 97.5f);
    EXPECT_TRUE(Awards().empty());
    Press(true, false);  // each update a fresh press
    Step(game, 38);
    EXPECT_TRUE(game.InGamePlay());
    Step(game, 1);
    EXPECT_FALSE(game.InGamePlay());
    Press(false, false);
    StepUntil(game, [] { return false; });
    EXPECT_EQ(results, std::vector<MinigameResult>{MINIGAME_FAILED});
    EXPECT_TRUE(game.IsSafeToExit());
}

TEST_F(SurjoGermTest, TheFifthBurstFailsInItsFrameUnlessTheClockRanOutFirst) {
    ToPlay();
    Aim(40.0f, 40.0f);
    game.m_Health = 20.0f;  // four bursts already
    Germ& germ = game.m_Germs[0];
    germ.m_StateMachine.ChangeState(&germ.m_ExplodingState);
    germ.m_TimeTillExplode.CountDownMs(40);
    Step(game);
    EXPECT_EQ(game.m_Exploded, 1u);
    EXPECT_EQ(game.m_Health, 0.0f);
    EXPECT_EQ(game.m_StateMachine.GetCurrentState(), &game.m_EndGameState);
    EXPECT_EQ(game.m_Result, MINIGAME_FAILED);
    EXPECT_NEAR(game.m_ActiveGermCount, 4.0f, 1e-5f);
    game.End();
    results.clear();
    Prepare(game);
    ToPlay();
    game.m_Health = 20.0f;
    Germ& last = game.m_Germs[0];
    last.m_StateMachine.ChangeState(&last.m_ExplodingState);
    last.m_TimeTillExplode.CountDownMs(40);
    game.m_TimeLeft.CountDownMs(40);
    Step(game);
    EXPECT_EQ(game.m_Health, 0.0f);
    EXPECT_EQ(game.m_Result, MINIGAME_SUCCEEDED);
    EXPECT_EQ(Awards(), std::vector<s32>{50});
}

TEST_F(SurjoGermTest, TheSecondKindStopsWithinTwoOfTheCentreAndNeverBounces) {
    ToPlay();
    Aim(40.0f, 40.0f);
    Germ& germ = game.m_Germs[0];
    for (u32 round = 0; round < 3; ++round) {
        germ.Create(SurjoMinigameGerm::GERM_SPECIES_2);
        EXPECT_NEAR(germ.m_Position.Length(), 6.0f, 0.5f);
        StepUntil(game, [&] { return germ.m_StateMachine.GetCurrentState() == &germ.m_GrowthState; }, 200);
        ASSERT_EQ(germ.m_StateMachine.GetCurrentState(), &germ.m_GrowthState);
        EXPECT_LE(germ.m_Position.Length(), 2.0f + 1e-4f);
        EXPECT_EQ(germ.m_Motion, SurjoMinigameGerm::GERM_MOTION_NONE);
        const cVector still = germ.m_Position;
        Step(game, 5);
        EXPECT_EQ((germ.m_Position - still).Length(), 0.0f);
    }
    // The first kind heads for the cavity and bounces inside it.
    germ.Create(SurjoMinigameGerm::GERM_SPECIES_1);
    StepUntil(game, [&] { return germ.m_StateMachine.GetCurrentState() == &germ.m_GrowthState; }, 500);
    EXPECT_LT(germ.m_Position.SquaredLength(), 6.25f);
    EXPECT_EQ(germ.m_Motion, SurjoMinigameGerm::GERM_MOTION_LINEAR_BOUNCE);
}

TEST_F(SurjoGermTest, ACountOfFifteenOrMoreKeepsFifteenGerms) {
    ToPlay();
    Aim(40.0f, 40.0f);
    game.m_ActiveGermCount = 16.4f;
    Step(game);
    EXPECT_EQ(game.ActiveGerms(), 15u);
}

}  // namespace
