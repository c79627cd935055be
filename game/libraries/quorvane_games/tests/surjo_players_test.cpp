// The tweezers game's seats: awards wait a second, then count into the total at a speed set by the
// largest pending award; sparkles by the thousand; the seat's corner; nothing lost when every award is
// busy; and seat input from the remote's pointer.
#include <gtest/gtest.h>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Games/Surjo/SurjoInput.h"
#include "Games/Surjo/SurjoPlayer.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_fixture.h"
#include "hybrids/rfw/HybridBrisaEffect.h"
#include "Revolution/PlatformPadManager.h"
#include "random_number_manager/RandomNumberManager.h"
#include "Wii/Pointer.h"

namespace {

// Follows points from an award to a seat's total, and a remote's pointer to a seat's cursor. An
// award first waits in a pool, then each logic step moves part of it into the total; large awards
// also launch sparkles, which must land before the award is free again. Time comes from the
// in-game clock, which Step advances before updating the player, so a test controls exactly how
// many counting steps occur. The input tests write the pointer data directly and read back what
// one Update makes of it.
class SurjoScoreTest : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        random.Initialise();
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        SetTicks(30000);
    }
    static cTime Now() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME]; }
    static void SetTicks(s32 ticks) { Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime(ticks); }
    // One logic step of 120 ticks.
    void Step(SurjoPlayer& player) {
        // The clock moves before the update because counting depends on the time having changed.
        // The 120 ticks are 40 ms at 3000 ticks a second, so 25 steps make the one-second wait.
        SetTicks(Now().mTicks + 120);
        player.SimUpdate(Now());
    }
    // Creates the effect entity the sparkles are drawn with, and must run before a player's
    // Register. An ASSERT that fails in a helper leaves only the helper, so the test checks
    // m_Initialized itself before going on.
    void PlaceSparkle() {
        auto* seed = reinterpret_cast<HybridSeed*>(mSeedBuffer);
        ASSERT_NE(CreateHybridSeed(gHybridBrisaEffectInfo.mNameHash, seed, sizeof mSeedBuffer), nullptr);
        seed->mpEntityName = HybridTest::ConsoleText("SurjoEffectScore");
        ASSERT_NE(gHybridManager.HybridCreate(seed), nullptr);
        // Called by hand to complete the streaming step for the new entity.
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
    }
    static u32 SparklesOn(const SurjoPlayer::SurjoPlayerScore::ActiveScore& award) {
        u32 on = 0;
        for (const auto& sparkle : award.mTallyEffectsPool) {
            on += SurjoPlayer::SurjoPlayerScore::ActiveScore::IsOn(sparkle) ? 1u : 0u;
        }
        return on;
    }
    RandomNumberManager random;
};

TEST_F(SurjoScoreTest, AThousandPointAwardWaitsASecondThenCountsAtFiftyTenTwoAndOne) {
    SurjoPlayer player;
    player.Init(e_LOCAL_PLAYER, 0, nullptr);
    player.AddToScore(1000, true);
    EXPECT_TRUE(player.ScoringInProgress());
    // 24 steps of 40 ms: still waiting. The 25th ends the second and counts 50; then 18 steps at 50
    // (down to 100 pending), 8 at 10 (to 20), 5 at 2 (to 10) and 10 at 1.
    struct Mark {
        u32 step;
        u32 score;
    } marks[] = {{24, 0}, {25, 50}, {42, 900}, {43, 910}, {50, 980}, {51, 982}, {55, 990}, {56, 991}, {64, 999}, {65, 1000}};
    u32 step = 0;
    // The marks sit on either side of each change of speed. With 150 pending a step still counts
    // 50, with 100 it counts 10, with 20 it counts 2 and with 10 it counts 1. Steps accumulate
    // from mark to mark.
    for (const Mark& mark : marks) {
        while (step < mark.step) {
            Step(player);
            ++step;
        }
        EXPECT_EQ(player.GetScore(), mark.score) << "after step " << step;
    }
    EXPECT_FALSE(player.ScoringInProgress());
    // One step beyond the end, to show that the total stays where it is once the award is used up.
    Step(player);
    EXPECT_EQ(player.GetScore(), 1000u);
}

TEST_F(SurjoScoreTest, ACountStepsOncePerLogicStepHoweverOftenItIsCalled) {
    SurjoPlayer player;
    player.Init(e_LOCAL_PLAYER, 0, nullptr);
    player.AddToScore(30, false);
    for (int i = 0; i < 25; ++i) {
        Step(player);
        // The time has not moved since the call above, so this one must leave the score alone.
        // With 30 pending the speed is 10, and a double count at the 25th step would read 20.
        player.SimUpdate(Now());  // a second call in the same step (a faster renderer)
    }
    EXPECT_EQ(player.GetScore(), 10u) << "one step at 10, not two";
}

TEST_F(SurjoScoreTest, DeductionsSetScoresAndTheLargestPendingAward) {
    SurjoPlayer player;
    player.Init(e_LOCAL_PLAYER, 0, nullptr);
    player.SetScore(100);
    player.AddToScore(-30, false);
    player.AddToScore(15, false);
    // A deduction does not compete for the largest award: -30 is bigger in size, but 15 sets the
    // speed for both.
    EXPECT_EQ(player.m_ScoreManager.GetLargestPendingScore(), 15);
    EXPECT_EQ(player.GetScore(), 100u) << "nothing counts during the delay";
    for (int i = 0; i < 25; ++i) {
        Step(player);
    }
    // Both count at 2 a step (the largest pending is 15): +2 and -2.
    EXPECT_EQ(player.GetScore(), 100u);
    EXPECT_EQ(player.m_ScoreManager.mActiveScorePool[0].mScore, -28);
    EXPECT_EQ(player.m_ScoreManager.mActiveScorePool[1].mScore, 13);
    player.SetScore(500);  // at once, with the awards still flowing on top
    for (int i = 0; i < 40; ++i) {
        Step(player);
    }
    // SetScore replaces the total but not the awards, so the remaining -28 and 13 still arrive,
    // giving 485.
    EXPECT_EQ(player.GetScore(), 500u - 28u + 13u);
    // A total below 0 reads 0.
    player.SetScore(10);
    player.AddToScore(-30, false);
    for (int i = 0; i < 60; ++i) {
        Step(player);
    }
    // The stored total is signed and keeps the debt, 10 - 30 = -20; the clamp to 0 is applied when
    // it is read. Points won later therefore have to make up the 20 first.
    EXPECT_EQ(player.m_ScoreManager.mScore, -20);
    EXPECT_EQ(player.GetScore(), 0u);
}

TEST_F(SurjoScoreTest, WithEveryAwardBusyThePointsGoStraightIntoTheTotal) {
    SurjoPlayer player;
    player.Init(e_LOCAL_PLAYER, 0, nullptr);
    for (int i = 0; i < 10; ++i) {
        player.AddToScore(100, false);
    }
    EXPECT_EQ(player.m_ScoreManager.GetFreeActiveScore(), nullptr);
    // With the ten places taken, this award skips the wait and shows in the total immediately. The
    // queue stays at ten, and the final 1500 is these 500 plus ten times 100.
    player.AddToScore(500, false);
    EXPECT_EQ(player.GetScore(), 500u);
    EXPECT_EQ(player.m_ScoreManager.mActiveScoreQueue.size(), 10u);
    for (int i = 0; i < 100; ++i) {
        Step(player);
    }
    EXPECT_EQ(player.GetScore(), 1500u) << "no point lost";
}

TEST_F(SurjoScoreTest, SparklesOnePerThousandUpToFiveFlyToTheSeatsCorner) {
    PlaceSparkle();
    SurjoPlayer player;
    player.Init(e_LOCAL_PLAYER, 0, nullptr);
    player.Register();
    ASSERT_TRUE(player.m_ScoreManager.mActiveScorePool[0].mTallyEffectsPool[0].m_Initialized);
    // Whole thousands are counted, so 350 gives none and 2400 gives two. 9000 stops at the five an
    // award can carry, and a deduction gives none however large it is.
    struct Case {
        s32 points;
        u32 sparkles;
    } cases[] = {{350, 0}, {2400, 2}, {9000, 5}, {-4000, 0}};
    for (const Case& c : cases) {
        // A new player for each case, so the award always lands in the first place of an unused
        // pool.
        SurjoPlayer seat;
        seat.Init(e_LOCAL_PLAYER, 0, nullptr);
        seat.Register();
        seat.AddToScore(c.points, true);
        EXPECT_EQ(SparklesOn(seat.m_ScoreManager.mActiveScorePool[0]), c.sparkles) << c.points;
        EXPECT_EQ(seat.m_ScoreManager.mActiveScorePool[0].mActiveTallyEffects.size(), c.sparkles);
    }
    // Seats 0 and 1 share the height 35 and seats 2 and 3 the height 0, with the sign of z telling
    // each pair apart. A seat outside the four, such as 7, gets the corner of seat 0.
    struct Corner {
        s32 seat;
        cVector at;
    } corners[] = {{0, {0, 35, 25, 0}}, {1, {0, 35, -25, 0}}, {2, {0, 0, 25, 0}}, {3, {0, 0, -25, 0}}, {7, {0, 35, 25, 0}}};
    for (const Corner& c : corners) {
        const cVector at = SurjoPlayer::SurjoPlayerScore::TargetPosition(c.seat);
        EXPECT_EQ(at.y, c.at.y) << c.seat;
        EXPECT_EQ(at.z, c.at.z) << c.seat;
    }
    // Sparkles of an award keep it from being reused until they have flown home.
    player.SetTurnId(3);
    player.AddToScore(1000, true);
    EXPECT_EQ(SparklesOn(player.m_ScoreManager.mActiveScorePool[0]), 1u);
    // The limit of 200 steps ends the loop even if a sparkle never arrives; the checks after it
    // then fail instead of the test hanging.
    for (int i = 0; i < 200 && player.ScoringInProgress(); ++i) {
        Step(player);
    }
    EXPECT_FALSE(player.ScoringInProgress());
    EXPECT_EQ(SparklesOn(player.m_ScoreManager.mActiveScorePool[0]), 0u) << "arrived within 5 units of (0, 0, -25)";
}

// [SECTION] Input

class SurjoInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformPadManager::ResetForTests();
        // With pad reads off, the pointer values written by Point are the ones the input sees.
        PlatformPadManager::m_EnablePadReads = false;
        Wii::gPointer.Init();
        player.Init(e_LOCAL_PLAYER, 1, nullptr);
    }
    void TearDown() override {
        // The pointer and pad state are global, so they are cleared for whichever test runs next.
        Wii::gPointer.Init();
        PlatformPadManager::ResetForTests();
    }
    static void Point(f32 x, f32 y, u32 emitters, f32 rotation) {
        // Index 1 throughout, matching the controller number given to the player in SetUp.
        PlatformPadManager::m_PointerInfo[1].m_NumberOfEmitters = emitters;
        Wii::gPointer.mData[1].cursorPositionX = x;
        Wii::gPointer.mData[1].cursorPositionY = y;
        Wii::gPointer.mData[1].lastCursorRotation = rotation;
        Wii::gPointer.mData[1].cursorDistance = 2.5f;
    }
    SurjoPlayer player;
};

TEST_F(SurjoInputTest, TheCursorIsTheCentreAtItsOriginAndKeptWhileThePointerIsOffScreen) {
    SurjoInput* input = SurjoInput::GetInstance(2);
    // Input slot 2 is given a player on controller 1 on purpose: the pointer switched on and read
    // below is the player's, not the one with the slot's number.
    input->Init(&player, 2);
    EXPECT_EQ(input, static_cast<SurjoInput*>(&gSurjoInputs[2]));
    EXPECT_TRUE(Wii::gPointer.mData[1].active) << "the seat's pointer is switched on";
    EXPECT_TRUE(Wii::gPointer.mData[1].hidden) << "its cursor hidden";
    // Both axes are measured from the centre (400, 225) and reversed. For the last case, (400 -
    // 600) / 400 is -0.5 and (225 - 45) / 225 is 0.8.
    struct Case {
        f32 x, y, cursorX, cursorY;
    } cases[] = {{400, 225, 0, 0}, {0, 0, 1, 1}, {800, 450, -1, -1}, {600, 45, -0.5f, 0.8f}};
    for (const Case& c : cases) {
        Point(c.x, c.y, 2, 0.5f);
        input->Update(40);
        EXPECT_TRUE(input->m_CursorValid);
        EXPECT_FLOAT_EQ(input->m_CursorX, c.cursorX) << c.x;
        EXPECT_FLOAT_EQ(input->m_CursorY, c.cursorY) << c.y;
    }
    // Roll is a quarter turn minus the pointer's rotation, here 0.5.
    EXPECT_FLOAT_EQ(input->m_Roll, 1.5707964f - 0.5f);
    EXPECT_FLOAT_EQ(input->m_Distance, 2.5f);
    EXPECT_EQ(input->m_DeltaTime, 40);
    input->SetMode(INPUT_MODE_ROLL);
    // One emitter seen: off the screen; the cursor, roll and distance stay.
    Point(100, 100, 1, 1.0f);
    Wii::gPointer.mData[1].cursorDistance = 9.0f;
    input->Update(40);
    EXPECT_FALSE(input->m_CursorValid);
    EXPECT_FLOAT_EQ(input->m_CursorX, -0.5f);
    EXPECT_FLOAT_EQ(input->m_CursorY, 0.8f);
    EXPECT_FLOAT_EQ(input->m_Roll, 1.5707964f - 0.5f);
    EXPECT_FLOAT_EQ(input->m_Distance, 2.5f);
    input->ShowCursor();
    EXPECT_FALSE(Wii::gPointer.mData[1].hidden);
}

}  // namespace
