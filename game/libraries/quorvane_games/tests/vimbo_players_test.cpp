// The reaction toy's players: the multiplier and extra-life countdowns, the value of each award, the
// sparkles and the count-up into the total, the high-score and watch-and-match scores, and the play
// order.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Games/Vimbo/VimboPlayer.h"
#include "Games/Vimbo/VimboPlayerOrder.h"
#include "framework/toolkits/time/Clocks.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

using VimboScore = VimboPlayer::VimboPlayerScore;

// Sets the in-game timeline by which the scores and awards time themselves. It is static, so the
// fixture puts it back to 0 before and after each test.
void VimboScoreClockAt(s32 ms) {
    Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms);
}

class VimboScoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRandom.Initialise();
        VimboScoreClockAt(0);
    }
    void TearDown() override { VimboScoreClockAt(0); }
    // One logic step of 40 ms for the score.
    void Step(VimboScore& score) {
        // The clock moves before Update, so that the score sees 40 ms pass in each step. mNow
        // carries on over the whole test, and times add up across loops.
        mNow += 40;
        VimboScoreClockAt(mNow);
        score.Update();
    }
    // The correct action at which each multiplier arrived.
    static std::map<s32, s32> MultiplierRises(VimboScore& score, s32 actions) {
        std::map<s32, s32> rises;
        for (s32 action = 1; action <= actions; ++action) {
            const s32 before = score.mCurrentMultiplier;
            score.NotifyOfCorrectAction(VimboComponent::eResponseOkay, cVector());
            // Pays the award out at once, so that its slot is free again; without this a long run
            // would fill all fifteen slots.
            score.FlushActiveScores();
            if (score.mCurrentMultiplier != before) {
                rises[score.mCurrentMultiplier] = action;
            }
        }
        return rises;
    }

    RandomNumberManager mRandom;
    s32 mNow = 0;
};

TEST_F(VimboScoreTest, MultiplierAndExtraLifeCountdowns) {
    VimboScore score;
    score.ResetAll();
    EXPECT_EQ(score.mUntilMultiplierIncrease, 8);
    EXPECT_EQ(score.mUntilExtraLife, 9);
    // A countdown of 8 runs out with the 9th action, since the action after it reaches zero brings
    // the rise. The next rises come 16 and then 21 actions later.
    EXPECT_EQ(MultiplierRises(score, 60), (std::map<s32, s32>{{2, 9}, {3, 25}, {4, 46}}));

    score.ResetOnFail();
    // The failure put the multiplier back to 1, and the first rise now takes one action more than
    // at the start, 10 instead of 9.
    EXPECT_EQ(MultiplierRises(score, 10), (std::map<s32, s32>{{2, 10}}));

    VimboScore fresh;
    fresh.ResetAll();
    for (s32 action = 1; action <= 9; ++action) {
        fresh.NotifyOfCorrectAction(VimboComponent::eResponseGood, cVector());
        fresh.FlushActiveScores();
    }
    EXPECT_EQ(fresh.mLivesRemaining, 1);
    fresh.NotifyOfCorrectAction(VimboComponent::eResponseGood, cVector());
    EXPECT_EQ(fresh.mLivesRemaining, 2) << "the extra life comes with the 10th";
    // The two wrong actions use up both lives. The 30 correct ones that follow are well past the
    // ten that earned the extra life, yet they bring no other.
    fresh.NotifyOfIncorrectAction();
    fresh.NotifyOfIncorrectAction();
    fresh.ResetOnFail();
    MultiplierRises(fresh, 30);
    EXPECT_EQ(fresh.mLivesRemaining, 0) << "only one extra life a game";
    fresh.NotifyOfIncorrectAction();
    EXPECT_EQ(fresh.mLivesRemaining, 0) << "never below none";
}

TEST_F(VimboScoreTest, AwardsAreWorthTheResponseTimesTheMultiplier) {
    VimboScore score;
    score.ResetAll();
    // The 25th action is the one that brings the multiplier to 3, so the next award is the first
    // at that value: 200 * 3 = 600.
    MultiplierRises(score, 25);
    ASSERT_EQ(score.mCurrentMultiplier, 3);
    score.NotifyOfCorrectAction(VimboComponent::eResponseAce, cVector());
    ASSERT_EQ(score.mActiveScoreQueue.size(), 1u);
    EXPECT_EQ(score.mActiveScoreQueue[0]->mScore, 600);
    score.NotifyOfIncorrectAction();
    EXPECT_EQ(score.mCurrentMultiplier, 1) << "a wrong action drops it at once";
    struct Case {
        VimboComponent::ResponseQuality quality;
        s32 points;
    };
    for (const Case c : {Case{VimboComponent::eResponseFail, 0}, Case{VimboComponent::eResponseOkay, 50},
                         Case{VimboComponent::eResponseGood, 100}, Case{VimboComponent::eResponseAce, 200}}) {
        EXPECT_EQ(VimboScore::GetValueOfResponse(c.quality), c.points);
    }
}

TEST_F(VimboScoreTest, SparklesFollowThePointsAndTheTotalCountsUpNineAStep) {
    // There are no sparkles below 100 points and one at 150, but five at 1000, where one for each
    // hundred would give ten.
    for (const auto& [points, sparkles] : std::map<s32, size_t>{{99, 0}, {150, 1}, {1000, 5}}) {
        VimboActiveScore award;
        award.Begin(points, cVector(0.0f, 0.0f, 0.0f, 1.0f), cVector(30.0f, 0.0f, 0.0f, 1.0f));
        EXPECT_EQ(award.mActiveTallyEffects.size(), sparkles) << points << " points";
    }

    VimboScore score;
    score.ResetAll();
    score.NotifyOfComponentSelectScore(75, cVector(0.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_EQ(score.mActiveScoreQueue.size(), 1u);
    VimboActiveScore* award = score.mActiveScoreQueue[0];
    EXPECT_EQ(award->mScore, 75);
    EXPECT_EQ(score.mTotalCorrectActions, 0) << "not a correct action";
    // These 24 steps end at 960 ms, just short of the second for which an award waits. An award of
    // 75 points waits too, although it is too small for a sparkle.
    for (s32 t = 40; t < 1000; t += 40) {
        Step(score);
    }
    EXPECT_EQ(score.mScore, 0) << "nothing counts while the sparkles burst";
    std::vector<s32> totals;
    // The limit of 20 keeps the loop from running on if the award never leaves the queue.
    while (!score.mActiveScoreQueue.empty() && totals.size() < 20) {
        Step(score);
        totals.push_back(score.mScore);
    }
    // Eight steps of nine make 72, and the last step adds only the 3 that remain, so the total
    // does not overshoot 75. The award leaves the queue in that same step.
    EXPECT_EQ(totals, (std::vector<s32>{9, 18, 27, 36, 45, 54, 63, 72, 75}));
    // The pointer is still good after the queue has let go of the award, because the queue holds
    // pointers to slots that the score keeps and uses again.
    EXPECT_TRUE(award->IsFree());
}

TEST_F(VimboScoreTest, SparklesSpinThenFlyToThePanelAndGoOutNearIt) {
    VimboActiveScore award;
    const cVector start(0.0f, 0.0f, 0.0f, 1.0f);
    const cVector target(0.0f, 10.0f, 0.0f, 1.0f);
    award.Begin(100, start, target);
    ASSERT_EQ(award.mActiveTallyEffects.size(), 1u);
    const cVector burst = award.mActiveTallyEffects[0]->position;
    // The sparkle begins 2 units to the side of the start, and that offset is the radius it keeps
    // while it spins.
    EXPECT_FLOAT_EQ(burst.x, 2.0f);
    const float radius = (burst - start).Length();
    for (s32 t = 40; t < 1000; t += 40) {
        VimboScoreClockAt(t);
        award.Update();
    }
    EXPECT_NEAR((award.mActiveTallyEffects[0]->position - start).Length(), radius, 1e-4f) << "spun about the start";
    VimboScoreClockAt(1000);
    award.Update();
    ASSERT_EQ(award.mCurrentState, &award.mStateUpdateTallying);
    s32 steps = 0;
    // The sparkle is read from its pool slot, not from the active list, so that its last position
    // can still be read after it has gone out.
    float last = (target - award.mTallyEffectsPool[0].position).Length();
    while (award.AnyEffectOn() && steps < 30) {
        // The clock stands still in this loop, so the flight goes by updates and not by
        // milliseconds: each one brings the sparkle a full unit straight towards the target.
        award.Update();
        const float distance = (target - award.mTallyEffectsPool[0].position).Length();
        EXPECT_NEAR(last - distance, 1.0f, 1e-4f);
        last = distance;
        ++steps;
    }
    EXPECT_FALSE(award.AnyEffectOn());
    EXPECT_LT(last, 1.5f);
    // The update before the last still left it 1.5 or more away, and one more unit cannot bring it
    // closer than 0.5.
    EXPECT_GE(last, 0.5f) << "out as soon as it came within 1.5";
}

TEST_F(VimboScoreTest, ASixteenthAwardAddsNoPointsButCountsTheAction) {
    VimboScore score;
    score.ResetAll();
    for (int i = 0; i < 15; ++i) {
        score.NotifyOfCorrectAction(VimboComponent::eResponseOkay, cVector());
    }
    ASSERT_EQ(score.mActiveScoreQueue.size(), 15u);
    // With all fifteen slots taken there is no award to hand out, and the caller gets null.
    EXPECT_EQ(score.GetFreeActiveScore(), nullptr);
    const s32 multiplierCountdown = score.mUntilMultiplierIncrease;
    score.NotifyOfCorrectAction(VimboComponent::eResponseOkay, cVector());
    EXPECT_EQ(score.mActiveScoreQueue.size(), 15u);
    EXPECT_EQ(score.mTotalCorrectActions, 16);
    // The action moves the countdowns on even though it earned nothing.
    EXPECT_EQ(score.mUntilMultiplierIncrease, multiplierCountdown - 1);
    score.FlushActiveScores();
    // An award is priced when it is made, not when it is paid. The 9th is still worth 50 because
    // the multiplier rises after it, and the six that follow are worth 50 * 2, which makes 1050 in
    // all.
    EXPECT_EQ(score.mScore, 9 * 50 + 6 * 100) << "the multiplier rose after the 9th";
}

TEST_F(VimboScoreTest, HighScoreModeAddsAPointEveryHalfSecondUntilAWrongAction) {
    VimboPlayer::VimboHSMScore score;
    score.ResetAll();
    Step(score);
    EXPECT_EQ(score.mScore, 0) << "the bonus starts with the first correct action";
    score.NotifyOfCorrectAction(VimboComponent::eResponseAce, cVector());
    Step(score);
    // The quality makes no difference in this mode: an ace, worth 200 in standard scoring, pays
    // the same 15.
    EXPECT_EQ(score.mScore, 15) << "15 an action, counted at once";
    // Eleven more steps bring the time since the action to 480 ms, one step short of the first
    // bonus point.
    for (int i = 1; i < 500 / 40; ++i) {
        Step(score);
    }
    EXPECT_EQ(score.mScore, 15);
    Step(score);  // 520 ms after the action: the first half second is up
    EXPECT_EQ(score.mScore, 16);
    // Thirteen steps are 520 ms, enough for exactly one more half second.
    for (int i = 0; i < 500 / 40 + 1; ++i) {
        Step(score);
    }
    EXPECT_EQ(score.mScore, 17);
    score.NotifyOfIncorrectAction();
    // Two seconds without a point show that the wrong action stopped the bonus and did not just
    // delay it.
    for (int i = 0; i < 50; ++i) {
        Step(score);
    }
    EXPECT_EQ(score.mScore, 17);
}

TEST_F(VimboScoreTest, WatchMatchPaysTenAnActionAndAGrowingChainBonus) {
    VimboPlayer::VimboWatchMatchScore score;
    score.ResetAll();
    score.NotifyOfGameStart();
    std::vector<s32> bonuses;
    for (int turn = 0; turn < 3; ++turn) {
        const s32 before = score.mScore;
        // The first complete turn pays nothing and each later one 10 more than the last. The
        // points go straight into mScore, so the difference can be read without stepping.
        score.NotifyOfCompleteTurnSuccess();
        bonuses.push_back(score.mScore - before);
        score.NotifyOfIncorrectAction();  // the bonus level stays
    }
    EXPECT_EQ(bonuses, (std::vector<s32>{0, 10, 20}));
    // Twelve correct actions would have reached a multiplier of 2 in standard scoring, so the 10
    // below shows that neither the multiplier nor the ace counts here.
    MultiplierRises(score, 12);
    score.NotifyOfCorrectAction(VimboComponent::eResponseAce, cVector());
    ASSERT_FALSE(score.mActiveScoreQueue.empty());
    EXPECT_EQ(score.mActiveScoreQueue.back()->mScore, 10) << "no multiplier";
}

TEST_F(VimboScoreTest, PlayersTakeTheirScoreByGameType) {
    VimboPlayer player;
    // Init points mScoreManager at one of the player's own score members, and it can be called
    // again to switch. The watch-and-match type takes its own score when the fourth argument is 4
    // and the high-score one when it is 1, while EScoreType_Highest takes the standard score.
    player.Init(2, e_LOCAL_PLAYER, EScoreType_VeriVuzadAvuzi, 4, 2, nullptr);
    EXPECT_EQ(player.mScoreManager, &player.mWatchMatchScoring);
    EXPECT_EQ(player.mWatchMatchScoring.mOwnerID, 2);
    player.Init(2, e_LOCAL_PLAYER, EScoreType_VeriVuzadAvuzi, 1, 2, nullptr);
    EXPECT_EQ(player.mScoreManager, &player.mHSMScoring);
    player.Init(2, e_LOCAL_PLAYER, EScoreType_Highest, 4, 2, nullptr);
    EXPECT_EQ(player.mScoreManager, &player.mStandardScoring);
}

TEST_F(VimboScoreTest, PlayOrderHoldsTheTypedSeatsAndCanKeepItsFront) {
    VimboPlayer players[4];
    // Seat 1 is left without a type on purpose, so the order must skip it and hold 0, 2 and 3.
    players[0].m_PlayerType = e_LOCAL_PLAYER;
    players[2].m_PlayerType = e_LOCAL_PLAYER;
    players[3].m_PlayerType = e_LOCAL_PLAYER;
    VimboPlayerOrder order;
    std::set<s32> fronts;
    // With three seats equally likely to start, 40 runs would miss one of them about once in four
    // million times.
    for (int run = 0; run < 40; ++run) {
        order.Init(players);
        ASSERT_EQ(std::set<s32>(order.mPlayerList.begin(), order.mPlayerList.end()), (std::set<s32>{0, 2, 3}));
        fronts.insert(order.GetCurrentPlayerID());
        const s32 front = order.GetCurrentPlayerID();
        // With true only the seats behind the front are shuffled, so the current player keeps the
        // turn.
        order.RandomisePlayOrder(true);
        EXPECT_EQ(order.GetCurrentPlayerID(), front);
    }
    EXPECT_EQ(fronts.size(), 3u) << "any seat can start";
    const s32 first = order.GetCurrentPlayerID();
    // The order rotates: the player at the front goes to the back and is not removed.
    order.NextPlayer();
    EXPECT_EQ(order.mPlayerList.back(), first);
    EXPECT_FALSE(order.IsPlayerStillEnabled(1));
}

}  // namespace
