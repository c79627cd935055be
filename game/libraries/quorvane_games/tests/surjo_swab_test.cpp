// The swab minigame at 25 updates a second: growths turning dangerous four seconds after they are full
// grown and draining the bar, the pointer's speed that swabs, the clear bonus by the time left, the
// award for every tenth removal, and a reused slot that never splits again.
#include <initializer_list>

#include "sound_stage.h"
#include "Games/Surjo/SurjoMinigameSwab.h"
#include "surjo_minigame_fixture.h"

namespace {

using Growth = SurjoMinigameSwab::Growth;

class SurjoSwabTest : public SurjoMinigameFixture {
protected:
    void SetUp() override {
        SurjoMinigameFixture::SetUp();
        Prepare(swab);
    }
    void TearDown() override {
        swab.End();
        SurjoMinigameFixture::TearDown();
    }
    void ToPlay() {
        Begin(swab);
        StepUntil(swab, [this] { return swab.m_StateMachine.GetCurrentState() == &swab.m_GamePlayState; });
        ASSERT_EQ(swab.m_StateMachine.GetCurrentState(), &swab.m_GamePlayState);
        EXPECT_FALSE(swab.IsSafeToExit());
        Awards();
        gAudioInterface.ClearPlayed();
    }
    // Only these slots in play: small, settled, already split.
    void Keep(std::initializer_list<u32> slots, f32 size) {
        for (Growth& growth : swab.m_GrowthPool) {
            growth.m_Alive = false;
            growth.m_Dangerous = false;
        }
        f32 x = -3.0f;
        for (u32 slot : slots) {
            Growth& growth = swab.m_GrowthPool[slot];
            growth.m_Alive = true;
            growth.m_HasSplit = true;
            growth.m_Size = size;
            growth.m_GrowthRate = 0.0f;
            growth.m_CurrentPosition = growth.m_RestingPosition = cVector(x, 0.0f, 0.0f, 0.0f);
            x += 1.0f;
        }
    }
    // The pointer straight down onto the surface at (x, z).
    void Cursor(f32 x, f32 z) { Point(cVector(x, 10.0f, z, 1.0f), cVector(0.0f, -1.0f, 0.0f, 0.0f)); }

    SurjoMinigameSwab swab;
};

TEST_F(SurjoSwabTest, AGrowthTurnsDangerousFourSecondsAfterFullGrowthAndEightOfThemFailInTenSeconds) {
    ToPlay();
    Cursor(5.0f, 5.0f);
    Keep({0}, 0.399f);
    swab.m_GrowthPool[0].m_GrowthRate = 0.1f;
    swab.m_GrowthPool[0].m_HasSplit = true;
    Step(swab);
    ASSERT_GE(swab.m_GrowthPool[0].m_Size, 0.4f);
    u32 steps = 0;
    while (!swab.m_GrowthPool[0].m_Dangerous && steps < 200) {
        Step(swab);
        ++steps;
    }
    EXPECT_EQ(steps, 100u) << "four seconds at 25 updates a second";
    const f32 before = swab.m_Damage;
    Step(swab, 25);
    EXPECT_NEAR(swab.m_Damage - before, 0.0125f, 1e-4f);
    // Eight dangerous growths: 80 growth-seconds fill the bar in ten seconds.
    for (u32 slot = 1; slot < 8; ++slot) {
        Growth& growth = swab.m_GrowthPool[slot];
        growth.m_Alive = growth.m_Dangerous = growth.m_HasSplit = true;
        growth.m_Size = 0.45f;
        growth.m_CurrentPosition = growth.m_RestingPosition = cVector(-3.0f + static_cast<f32>(slot) * 0.5f, 0.0f, -1.0f, 0.0f);
    }
    swab.m_Damage = 0.0f;
    u32 failing = 0;
    while (swab.m_StateMachine.GetCurrentState() == &swab.m_GamePlayState && failing < 400) {
        Step(swab);
        ++failing;
    }
    EXPECT_NEAR(static_cast<f32>(failing), 250.0f, 2.0f);
    StepUntil(swab, [] { return false; });
    EXPECT_EQ(results, std::vector<MinigameResult>{MINIGAME_FAILED});
    EXPECT_TRUE(swab.IsSafeToExit());
}

TEST_F(SurjoSwabTest, OnlyAPointerFasterThan12AndAHalfUnitsASecondSwabsAndOnlyThenTheLoopSounds) {
    SoundTest::Stage stage{{"surjo", {{"swab_loop", 0}}, gAudioInterface.GetCategory("swab_loop")}};
    ToPlay();
    Keep({0, 1}, 0.3f);
    // 0.5 a step is 12.5 a second: nothing.
    Cursor(-4.0f, 0.0f);
    Step(swab);
    Step(swab);
    gAudioInterface.Process();  // the audio's step frees the loop stopped by the jump here
    gAudioInterface.ClearPlayed();
    for (int i = 0; i < 6; ++i) {
        Cursor(-3.5f + 0.5f * static_cast<f32>(i), 0.0f);
        Step(swab);
    }
    EXPECT_FLOAT_EQ(swab.m_GrowthPool[0].m_Size, 0.3f);
    EXPECT_EQ(Played("swab_loop"), 0u);
    // 1.0 a step is 25 a second: 1.25 of size a second, 0.05 a step, while over a growth.
    Cursor(-2.0f, 0.0f);
    Step(swab);
    EXPECT_NEAR(swab.m_GrowthPool[1].m_Size, 0.3f - 0.05f, 1e-4f);
    EXPECT_FLOAT_EQ(swab.m_GrowthPool[0].m_Size, 0.3f);
    EXPECT_EQ(Played("swab_loop"), 1u);
    EXPECT_TRUE(gAudioInterface.IsSFXPlaying("swab_loop"));
    Step(swab);  // still: the loop stops
    EXPECT_FALSE(gAudioInterface.IsSFXPlaying("swab_loop"));
}

TEST_F(SurjoSwabTest, EveryTenthRemovalAwardsTenAndClearingAwardsByTheTimeLeft) {
    ToPlay();
    Keep({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.06f);
    swab.m_GrowthPool[10].m_CurrentPosition = swab.m_GrowthPool[10].m_RestingPosition = cVector(3.0f, 0.0f, -2.0f, 0.0f);
    // A fast sweep through the row: each growth goes in one update.
    Cursor(-4.0f, 0.0f);
    Step(swab);
    for (int i = 0; i < 9; ++i) {
        Cursor(-3.0f + static_cast<f32>(i), 0.0f);
        Step(swab);
    }
    EXPECT_EQ(swab.AliveCount(), 2u);
    EXPECT_TRUE(Awards().empty());
    Cursor(6.0f, 0.0f);
    Step(swab);
    EXPECT_EQ(swab.AliveCount(), 1u);
    EXPECT_EQ(Awards(), std::vector<s32>{10}) << "the tenth removal";
    EXPECT_FLOAT_EQ(swab.m_TotalScore, 0.0f);
    // The last one with 10 s left: 150 x 10 / 25.
    StepUntil(swab, [this] { return swab.m_TimeLeft.m_Time <= 10040; });
    swab.m_GrowthPool[10].m_Alive = false;
    Step(swab);
    ASSERT_EQ(swab.m_TimeLeft.m_Time, 10000u);
    EXPECT_EQ(Awards(), std::vector<s32>{60});
    StepUntil(swab, [] { return false; });
    EXPECT_EQ(results, std::vector<MinigameResult>{MINIGAME_SUCCEEDED});
}

TEST_F(SurjoSwabTest, ClearedWithTwentyFiveSecondsLeftGivesExactly150) {
    ToPlay();
    Keep({}, 0.1f);
    Step(swab);
    EXPECT_EQ(Awards(), std::vector<s32>{150});
}

TEST_F(SurjoSwabTest, AReusedSlotKeepsItsSplitFlagAndNeverSplitsAgain) {
    ToPlay();
    Cursor(5.0f, 5.0f);
    Keep({0}, 0.1f);
    Growth& reused = swab.m_GrowthPool[0];
    reused.m_HasSplit = true;  // from its earlier life
    reused.m_Alive = false;
    reused.m_Size = 0.39f;
    reused.m_GrowthRate = 0.1f;
    reused.m_CurrentPosition = reused.m_RestingPosition = cVector(-2.0f, 0.0f, 0.0f, 0.0f);
    reused.Activate();
    swab.m_GrowthPool[1].m_Alive = true;  // keeps the game going
    swab.m_GrowthPool[1].m_Size = 0.1f;
    swab.m_GrowthPool[1].m_GrowthRate = 0.0f;
    swab.m_GrowthPool[1].m_CurrentPosition = swab.m_GrowthPool[1].m_RestingPosition = cVector(2.0f, 0.0f, -1.0f, 0.0f);
    Step(swab, 5);
    EXPECT_GE(reused.m_Size, 0.4f);
    EXPECT_EQ(swab.AliveCount(), 2u) << "no child, though 98 slots are free";
    // A fresh slot at full size splits into three.
    Growth& fresh = swab.m_GrowthPool[1];
    fresh.m_HasSplit = false;
    fresh.m_Size = 0.45f;
    Step(swab);
    EXPECT_TRUE(fresh.m_HasSplit);
    EXPECT_EQ(swab.AliveCount(), 5u);
}

}  // namespace
