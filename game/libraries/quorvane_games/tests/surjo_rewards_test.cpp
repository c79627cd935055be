// The tweezers game's rewards and ambience: runs of extractions, a specialist's success on a part the
// seat failed before, the several-player achievements, game-show rounds, and an ambience that is not
// restarted when asked for again.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "sound_stage.h"
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "DPR/StatsManager.h"
#include "Games/Surjo/SurjoAmbienceManager.h"
#include "Games/Surjo/SurjoGigglebits.h"
#include "Games/Surjo/SurjoRewardsManager.h"
#include "Profile/QuorvaneProfileManager.h"

namespace {

using SurjoAchievement = AchievementManager::eAchievementId;
// The recorder is a free function with no access to the fixture, so its log lives at file scope
// and outlasts each test. SetUp has to clear it, or grants from an earlier test would satisfy or
// break the checks of the next one.
std::vector<std::pair<SurjoAchievement, s32>> gSurjoGrants;
void SurjoGrant(SurjoAchievement id, s32 seat) { gSurjoGrants.emplace_back(id, seat); }

class SurjoRewardsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gSurjoGrants.clear();
        gQuorvaneProfileManager.Reset();
        // The order of these two calls fixes the seats: seat 0 plays profile 5 and seat 1 profile
        // 6. That is why events sent for seat 0 are checked through Stats(5).
        gQuorvaneProfileManager.AddPlayer(5);
        gQuorvaneProfileManager.AddPlayer(6);
        gStatsManager_SaveData[5].SetDefaults();
        gStatsManager_SaveData[6].SetDefaults();
        rewards.Init();
        // GiveRewards reports each achievement through this pointer, so the tests read what was
        // granted, and in which order, from the log.
        rewards.m_Grant = &SurjoGrant;
        rewards.m_Enabled = true;
        rewards.SetPlayerCount(2);
        rewards.m_TrackSurjos = rewards.m_TrackMinigames = true;
    }
    // The profiles and save data are globals that outlive the fixture. Without this reset, a games
    // or wins count set here would carry over into later tests.
    void TearDown() override {
        gQuorvaneProfileManager.Reset();
        gStatsManager_SaveData[5].SetDefaults();
        gStatsManager_SaveData[6].SetDefaults();
    }
    static SurjoStats& Stats(int profile) { return gStatsManager_SaveData[profile].mSurjoStats; }
    // Looks only for the pair, ignoring order and repeats. Tests that care about those compare the
    // whole log instead.
    static bool Granted(SurjoAchievement id, s32 seat) {
        for (const auto& grant : gSurjoGrants) {
            if (grant.first == id && grant.second == seat) {
                return true;
            }
        }
        return false;
    }
    SurjoRewardsManager rewards;
};

TEST_F(SurjoRewardsTest, ThreeInARowStickAfterAFailureAndASpecialistLeavesTheRunAlone) {
    rewards.OnSurjoSucceeded(0, GIGGLEBITS_FROG_IN_THROAT, false);
    rewards.OnSurjoSucceeded(0, GIGGLEBITS_DOG_TIRED, false);
    rewards.OnSpecialistSucceeded(0, GIGGLEBITS_WOODEN_LEG, false);  // not a step of the run
    EXPECT_EQ(rewards.m_SuccessiveSurjos[0], 2u);
    EXPECT_FALSE(rewards.m_SurjosInARow[0]);
    // The third success brings the run from 2 to 3, which sets the flag. Had the specialist call
    // above counted, the flag would already have been set there.
    rewards.OnSurjoSucceeded(0, GIGGLEBITS_BUTTERFLIES, true);
    EXPECT_TRUE(rewards.m_SurjosInARow[0]);
    rewards.OnSurjoFailed(0, GIGGLEBITS_FUNNY_BONE_REMIX);
    EXPECT_EQ(rewards.m_SuccessiveSurjos[0], 0u);
    EXPECT_TRUE(rewards.m_SurjosInARow[0]) << "kept for the rest of the game";
    // Failed parts are kept by type: the remix twin, not the classic part.
    EXPECT_TRUE(Stats(5).m_PartsFailed[GIGGLEBITS_FUNNY_BONE_REMIX]);
    EXPECT_FALSE(Stats(5).m_PartsFailed[GIGGLEBITS_FUNNY_BONE]);
    // Three successes so far for seat 0, but just one passed true as its last argument, so the
    // count is 1.
    EXPECT_EQ(Stats(5).m_SurjosRecovered, 1u);
    // Seat 1 succeeds as specialist on the part seat 0 failed: only its own failures count.
    rewards.OnSpecialistSucceeded(1, GIGGLEBITS_FUNNY_BONE_REMIX, false);
    EXPECT_FALSE(rewards.m_SpecialistAfterFail[1]);
    rewards.OnSpecialistSucceeded(0, GIGGLEBITS_FUNNY_BONE_REMIX, false);
    EXPECT_TRUE(rewards.m_SpecialistAfterFail[0]);
    rewards.OnGameCompleted(1);
    rewards.GiveRewards();
    EXPECT_TRUE(Granted(AchievementManager::eAchievementId_Surjo_SurjoSucceeded, 0));
    EXPECT_TRUE(Granted(AchievementManager::eAchievementId_Surjo_SurjosInARow, 0));
    EXPECT_TRUE(Granted(AchievementManager::eAchievementId_Surjo_FailedAndSpecialist, 0));
    // Seat 1's one success was as a specialist, and that is enough for this achievement.
    EXPECT_TRUE(Granted(AchievementManager::eAchievementId_Surjo_SurjoSucceeded, 1));
    EXPECT_TRUE(Granted(AchievementManager::eAchievementId_Surjo_WonAGame, 1));
    EXPECT_FALSE(Granted(AchievementManager::eAchievementId_Surjo_WonAGame, 0));
    EXPECT_FALSE(Granted(AchievementManager::eAchievementId_Surjo_SurjosInARow, 1));
}

TEST_F(SurjoRewardsTest, StatisticThresholdsAndTheAllMinigamesSet) {
    Stats(5).mGamesPlayed = 10;
    // One win short of twenty, so seat 0 must not get the win achievement that seat 1 gets with
    // exactly 20.
    Stats(5).mGamesWon = 19;
    Stats(6).mGamesWon = 20;
    Stats(6).m_SurjosRecovered = 10;
    for (SurjoMinigameType type : {SURJO_MINIGAME_EXTRACTION, SURJO_MINIGAME_PULSE, SURJO_MINIGAME_PUMP,
                                   SURJO_MINIGAME_ANAESTHETIC, SURJO_MINIGAME_SWAB}) {
        rewards.OnMinigameCompleted(0, type);
        rewards.OnMinigameCompleted(1, type);
    }
    // Both seats end with six completions, but only seat 1 has the six types of the full set; seat
    // 0's sixth is the cavity snap.
    rewards.OnMinigameCompleted(1, SURJO_MINIGAME_GERM);
    rewards.OnMinigameCompleted(0, SURJO_MINIGAME_CAVITY_SNAP);  // does not count
    rewards.GiveRewards();
    // Comparing the whole log also pins the order, seat 0 before seat 1, and shows that nothing
    // else was granted.
    EXPECT_EQ(gSurjoGrants, (std::vector<std::pair<SurjoAchievement, s32>>{{AchievementManager::eAchievementId_Surjo_CompletedTenGames, 0},
                                                            {AchievementManager::eAchievementId_Surjo_AllMinigames, 1},
                                                            {AchievementManager::eAchievementId_Surjo_WinTwenty, 1},
                                                            {AchievementManager::eAchievementId_Surjo_RecoveredTenOps, 1}}));
    // Alone, only the statistics' achievements can be granted.
    gSurjoGrants.clear();
    rewards.SetPlayerCount(1);
    // With two players, a winner and a completed extraction would earn grants of their own. Here
    // only the ten games come back, granted a second time because the earlier grant does not hold
    // it back.
    rewards.m_WinnerIndex = 0;
    rewards.m_SurjoCompleted[0] = true;
    rewards.GiveRewards();
    EXPECT_EQ(gSurjoGrants, (std::vector<std::pair<SurjoAchievement, s32>>{{AchievementManager::eAchievementId_Surjo_CompletedTenGames, 0}}));
}

TEST_F(SurjoRewardsTest, AGameShowRoundGrantsNothingButCountsTheGame) {
    rewards.m_Enabled = false;
    rewards.OnSurjoSucceeded(0, 0, true);
    rewards.OnSurjoFailed(1, 3);
    rewards.OnMinigameCompleted(0, SURJO_MINIGAME_PUMP);
    EXPECT_FALSE(rewards.m_SurjoCompleted[0]);
    EXPECT_FALSE(Stats(6).m_PartsFailed[3]);
    EXPECT_FALSE(Stats(5).m_MinigamesCompleted[SURJO_MINIGAME_PUMP]);
    // Well past the ten games that earned a grant in the previous test, so the empty log comes
    // from the disabled flag and not from a lack of merit.
    Stats(5).mGamesPlayed = 30;
    rewards.OnGameCompleted(0);
    // The winner is recorded even while rewards are disabled.
    EXPECT_EQ(rewards.m_WinnerIndex, 0);
    rewards.GiveRewards();
    EXPECT_TRUE(gSurjoGrants.empty());
}

TEST(SurjoAmbience, TheSameAmbienceIsNotRestartedAndNullDoesNothing) {
    SoundTest::Stage stage{{"surjo_ambience", {{"surjo_ambience", 0}, {"ventilator_ambience", 0}}}};
    // The audio interface is global, so a loop left by another test would spoil the first check
    // below.
    gAudioInterface.StopAmbience();
    SurjoAmbienceManager ambience;
    ambience.Init();
    ambience.SetAmbience(nullptr);
    EXPECT_FALSE(gAudioInterface.IsAmbiencePlaying());
    ambience.SetAmbience(&gSurjoAmbience);
    EXPECT_EQ(gAudioInterface.GetAmbienceEvent(), audio::helper::MakeHash("surjo_ambience"));
    // Stopped behind its back: asking again for the same loop does not start it again.
    gAudioInterface.StopAmbience();
    ambience.SetAmbience(&gSurjoAmbience);
    // The manager compares with the ambience it was last given, not with what is really sounding.
    EXPECT_FALSE(gAudioInterface.IsAmbiencePlaying());
    ambience.SetAmbience(&gPumpAmbience);
    EXPECT_EQ(gAudioInterface.GetAmbienceEvent(), audio::helper::MakeHash("ventilator_ambience"));
    ambience.SetAmbience(nullptr);
    EXPECT_EQ(gAudioInterface.GetAmbienceEvent(), audio::helper::MakeHash("ventilator_ambience")) << "null stops nothing";
    ambience.SetAmbience(&gSurjoAmbience);
    EXPECT_EQ(gAudioInterface.GetAmbienceEvent(), audio::helper::MakeHash("surjo_ambience"));
    // Stops the loop while the local stage still exists, and leaves silence for the next test.
    gAudioInterface.StopAmbience();
}

}  // namespace
