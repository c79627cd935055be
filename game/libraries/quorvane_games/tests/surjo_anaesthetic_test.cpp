// The anaesthetic minigame: the needle's zones at their exact edges, its pushes against the looped rule,
// the stop at 90 degrees, a hundred updates in the red failing, points earned in green and yellow shown
// ten at a time with the rest after a quarter second, and the 50 for holding out.
#include <cmath>
#include <numeric>

#include "sound_stage.h"
#include "Games/Surjo/SurjoMinigameAnaesthetic.h"
#include "surjo_minigame_fixture.h"

namespace {

using Dial = SurjoMinigameAnaesthetic::Dial;
constexpr f32 kQuarterPi = 0.785398163f;
constexpr f32 kEighthPi = 0.392699082f;

// The push as a loop, one addition at a time.
f32 LoopedPush(f32 velocity, f32 v) {
    do {
        velocity += v;
    } while (std::fabs(velocity) < 0.01f && std::fabs(v) > 1.1920929e-7f);
    return std::fmax(-0.05f, std::fmin(0.05f, velocity));
}

TEST(SurjoAnaestheticDial, ZonesAreBeyondTheirEdgesOnly) {
    struct Case {
        f32 rotation;
        bool red;
        bool yellow;
    } cases[] = {{0.0f, false, false},          {kEighthPi, false, false},  {-kEighthPi, false, false},
                 {0.5f, false, true},           {kQuarterPi, false, true},  {-kQuarterPi, false, true},
                 {kQuarterPi + 1e-4f, true, true}, {-1.0f, true, true}};
    Dial dial;
    for (const Case& c : cases) {
        dial.m_Rotation = c.rotation;
        EXPECT_EQ(dial.IsInRedZone(), c.red) << c.rotation;
        EXPECT_EQ(dial.IsInYellowZone(), c.yellow) << c.rotation;
    }
}

TEST(SurjoAnaestheticDial, APushEndsAsTheLoopWouldWithinTheCap) {
    struct Case {
        f32 velocity;
        f32 push;
    } exact[] = {{0.003f, 0.0f}, {0.003f, 1e-7f}, {0.005f, -0.001f}, {0.005f, 0.001f}, {0.0f, 0.2f}, {-0.04f, -0.02f}, {0.02f, 0.0001f}};
    Dial dial;
    for (const Case& c : exact) {
        dial.m_Velocity = c.velocity;
        dial.AddVelocity(c.push);
        EXPECT_EQ(dial.m_Velocity, LoopedPush(c.velocity, c.push)) << c.velocity << " + " << c.push;
    }
    EXPECT_EQ(dial.m_Velocity, 0.02f + 0.0001f);
    dial.m_Velocity = 0.0f;
    dial.AddVelocity(0.2f);
    EXPECT_EQ(dial.m_Velocity, 0.05f);
    // Tiny pushes, tens of thousands of loop turns: the same stop, at once.
    for (const f32 push : {1.2e-7f, -2.5e-7f, 3e-6f}) {
        dial.m_Velocity = 0.0f;
        dial.AddVelocity(push);
        EXPECT_GE(std::fabs(dial.m_Velocity), 0.01f);
        EXPECT_NEAR(dial.m_Velocity, LoopedPush(0.0f, push), 2.0f * std::fabs(push) + 1e-6f) << push;
    }
}

class SurjoAnaestheticTest : public SurjoMinigameFixture {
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
        StepUntil(game, [this] { return game.m_StateMachine.GetCurrentState() == &game.m_GamePlayState; });
        ASSERT_EQ(game.m_StateMachine.GetCurrentState(), &game.m_GamePlayState);
        Awards();
        gAudioInterface.ClearPlayed();
    }
    SurjoMinigameAnaesthetic game;
};

TEST_F(SurjoAnaestheticTest, TheStopReversesTheNeedleAtThreeQuartersEveryTime) {
    ToPlay();
    for (u32 hit = 1; hit <= 2; ++hit) {
        game.m_Dial.m_Rotation = 1.6f;
        game.m_Dial.m_Velocity = 0.04f;
        game.m_Dial.CheckForNeedleBounce();
        EXPECT_FLOAT_EQ(game.m_Dial.m_Rotation, 1.57079633f);
        EXPECT_FLOAT_EQ(game.m_Dial.m_Velocity, -0.03f);
        EXPECT_EQ(Played("needle_boing"), hit);
    }
    game.m_Dial.m_Rotation = -1.6f;
    game.m_Dial.m_Velocity = -0.02f;
    game.m_Dial.CheckForNeedleBounce();
    EXPECT_FLOAT_EQ(game.m_Dial.m_Rotation, -1.57079633f);
    EXPECT_FLOAT_EQ(game.m_Dial.m_Velocity, 0.015f);
}

TEST_F(SurjoAnaestheticTest, AHundredUpdatesInTheRedFailWithoutTheSurvivalPoints) {
    SoundTest::Stage stage{{"surjo", {{"steam_release", 0}, {"red_sector", 0}}, gAudioInterface.GetCategory("steam_release")}};
    ToPlay();
    game.m_Dial.m_Rotation = 1.0f;  // gravity keeps it out there
    Step(game, 2);
    EXPECT_EQ(Played("red_sector"), 1u);
    EXPECT_EQ(Played("steam_release"), 1u) << "one steam sound while it plays";
    Step(game, 97);
    EXPECT_EQ(game.m_StateMachine.m_NextState, nullptr);
    Step(game);
    EXPECT_EQ(game.m_StateMachine.m_NextState, &game.m_EndGameState);
    StepUntil(game, [] { return false; });
    EXPECT_EQ(results, std::vector<MinigameResult>{MINIGAME_FAILED});
    EXPECT_TRUE(Awards().empty());
    Step(game, 3);
    EXPECT_EQ(results.size(), 1u) << "reported once";
}

TEST_F(SurjoAnaestheticTest, GreenAndYellowEarnFifteenAndEightASecondShownInTensThenTheRest) {
    ToPlay();
    // 25 updates upright: 15 points, a ten at once and the five left once earning stops.
    Step(game, 25);
    EXPECT_EQ(Awards(), std::vector<s32>{10});
    game.m_Dial.m_Rotation = 1.0f;
    Step(game, 6);
    EXPECT_TRUE(Awards().empty()) << "within the quarter second";
    Step(game, 1);
    EXPECT_EQ(Awards(), std::vector<s32>{5});
    // 52 updates in the yellow: 16.64 points.
    game.m_Dial.m_Rotation = 0.5f;
    game.m_Dial.m_Velocity = 0.0f;
    Step(game, 52);
    game.m_Dial.m_Rotation = 1.0f;
    Step(game, 8);
    EXPECT_EQ(Awards(), (std::vector<s32>{10, 6}));
    // Back to the middle: the green sound once, on entering.
    gAudioInterface.ClearPlayed();
    game.m_Dial.m_Rotation = 0.0f;
    game.m_Dial.m_Velocity = 0.0f;
    Step(game, 3);
    EXPECT_EQ(Played("green_sector"), 1u);
}

TEST_F(SurjoAnaestheticTest, HoldingOutTwentySecondsEarnsThePointsAndTheBonus) {
    ToPlay();
    StepUntil(game, [] { return false; });
    EXPECT_EQ(results, std::vector<MinigameResult>{MINIGAME_SUCCEEDED});
    const std::vector<s32> points = Awards();
    ASSERT_FALSE(points.empty());
    EXPECT_NE(std::find(points.begin(), points.end(), 50), points.end());
    EXPECT_NEAR(std::accumulate(points.begin(), points.end(), 0), 300 + 50, 1);
}

}  // namespace
