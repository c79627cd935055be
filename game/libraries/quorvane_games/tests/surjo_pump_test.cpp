// The pump minigame: the marks' points and time bonuses, a mark held a tenth of a second and one a
// step, the shake's threshold, the bubble column's colours and lights, scoring switched off, and the
// time limit.
#include <algorithm>
#include <cmath>

#include "Games/Surjo/SurjoMinigamePump.h"
#include "surjo_minigame_fixture.h"

namespace {

class SurjoPumpTest : public SurjoMinigameFixture {
protected:
    void SetUp() override {
        SurjoMinigameFixture::SetUp();
        Prepare(pump);
    }
    void TearDown() override {
        pump.End();
        SurjoMinigameFixture::TearDown();
    }
    void ToPlay() {
        Begin(pump);
        StepUntil(pump, [this] { return pump.m_StateMachine.GetCurrentState() == &pump.m_Play; });
        ASSERT_EQ(pump.m_StateMachine.GetCurrentState(), &pump.m_Play);
        Awards();
    }
    // The column held at `level` for a step (the mechanism moves it before the marks are checked).
    void HoldAt(f32 level, u32 steps = 1) {
        for (u32 i = 0; i < steps; ++i) {
            // A pressure of 25 beats the resistance everywhere: the column stays at or above the level.
            pump.m_PumpStackOffset = level;
            pump.m_PumpPressure = 25.0f;
            input.m_Magnitude = 4.0f + 25.0f;
            Step(pump);
        }
    }

    SurjoMinigamePump pump;
};

TEST(SurjoPumpRules, TheTimeBonusIsFullUntilItsTimeThenFallsToNothing) {
    struct Case {
        u32 mark;
        f32 t;
        s32 bonus;
    } cases[] = {{0, 0.25f, 15}, {0, 0.375f, 8}, {0, 0.5f, 0}, {0, 0.1f, 15}, {1, 0.75f, 15},
                 {3, 2.5f, 30}, {4, 3.0f, 75}, {4, 11.5f, 38}, {4, 20.0f, 0}, {4, 25.0f, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SurjoMinigamePump::TimeBonus(c.mark, c.t), c.bonus) << "mark " << c.mark << " at " << c.t;
    }
}

TEST(SurjoPumpRules, TheBubblesAreRedOrangeYellowGreenBlueAndTheColumnPutsThemOut) {
    const u32 colours[SurjoMinigamePump::kBubbles] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4};
    for (u32 i = 0; i < SurjoMinigamePump::kBubbles; ++i) {
        EXPECT_EQ(SurjoMinigamePump::BubbleColour(i), colours[i]) << i;
    }
    struct Case {
        f32 level;
        u32 firstLit;  // bubbles from here up are lit
    } cases[] = {{0.0f, 1}, {0.5f, 5}, {0.99f, 9}, {1.0f, 10}};
    for (const Case& c : cases) {
        for (u32 i = 0; i < SurjoMinigamePump::kBubbles; ++i) {
            EXPECT_EQ(SurjoMinigamePump::BubbleLit(i, c.level), i >= c.firstLit) << c.level << " bubble " << i;
        }
    }
}

TEST_F(SurjoPumpTest, EachMarkNeedsItsOwnTenthOfASecondAndScoresWithItsBonus) {
    ToPlay();
    // Two steps on the mark are not a tenth of a second.
    HoldAt(0.2f, 2);
    HoldAt(0.1f);
    EXPECT_EQ(pump.m_Level, 0u);
    // At 0.5 s or later mark 0 gives its 10 alone.
    input.m_Magnitude = 0.0f;
    StepUntil(pump, [this] { return pump.PlayTime() >= 0.42f; });
    HoldAt(0.2f, 3);
    EXPECT_EQ(pump.m_Level, 1u);
    EXPECT_EQ(Awards(), std::vector<s32>{10});
    EXPECT_EQ(Played("pump_level_1"), 1u);
    // A full column still takes the marks one at a time, each after its own tenth.
    f32 reached = 0.0f;
    for (u32 step = 1; step <= 3; ++step) {
        HoldAt(1.0f);
        EXPECT_EQ(pump.m_Level, step < 3 ? 1u : 2u) << step;
        reached = pump.PlayTime();
    }
    HoldAt(1.0f, 2);
    EXPECT_EQ(pump.m_Level, 2u);
    HoldAt(1.0f, 1);
    EXPECT_EQ(pump.m_Level, 3u);
    // Mark 1 falls from 30 at 0.5 s to nothing at 1 s; mark 2, reached before 1 s, keeps its 45.
    ASSERT_GT(reached, 0.5f);
    ASSERT_LT(reached + 0.12f, 1.0f);
    const s32 bonus = static_cast<s32>(std::ceil(30.0f * (1.0f - reached) / 0.5f));
    EXPECT_EQ(Awards(), (std::vector<s32>{20, bonus, 30, 45}));
}

TEST_F(SurjoPumpTest, AShakeOfFourPumpsNothingAndAHardOneFillsTheColumnToSuccess) {
    ToPlay();
    input.m_Magnitude = 4.0f;
    Step(pump, 25);
    EXPECT_EQ(pump.m_PumpStackOffset, 0.0f);
    input.m_Magnitude = 40.0f;
    StepUntil(pump, [] { return false; });
    EXPECT_EQ(results, std::vector<MinigameResult>{MINIGAME_SUCCEEDED});
    EXPECT_EQ(Played("fully_pumped"), 1u);
    const std::vector<s32> points = Awards();
    ASSERT_GE(points.size(), 5u);
    for (u32 mark = 0; mark < 5; ++mark) {
        EXPECT_NE(std::find(points.begin(), points.end(), SurjoMinigamePump::LevelScores[mark]), points.end()) << mark;
    }
}

TEST_F(SurjoPumpTest, WithoutScoringTheMarksCountButNothingIsShownAndTwentySecondsShortFail) {
    pump.m_GenerateScore = false;
    ToPlay();
    Step(pump);
    HoldAt(0.2f, 3);
    EXPECT_EQ(pump.m_Level, 1u);
    EXPECT_EQ(Played("pump_level_1"), 1u);
    EXPECT_TRUE(Awards().empty());
    input.m_Magnitude = 0.0f;
    StepUntil(pump, [] { return false; });
    EXPECT_EQ(results, std::vector<MinigameResult>{MINIGAME_FAILED});
    EXPECT_EQ(pump.m_Level, 1u);
    EXPECT_NEAR(pump.m_FailStart, 20.0f, 0.05f) << "failed at the 20 s limit";
}

}  // namespace
