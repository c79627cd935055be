// The connect game's hints and rewards: the hints a game queues and the help button's cycle, on the
// real hint queue with hints that report done only when told; the achievements a game earns, granted at
// its end in their order.
#include <utility>
#include <vector>

#include "DPR/SettingsManager.h"
#include "DPR/StatsManager.h"
#include "Frontend/HintMessage.h"
#include "Frontend/HintTable.h"
#include "Profile/QuorvaneProfileManager.h"
#include "quadrel_fixture.h"

namespace {

class QuadrelHints : public QuadrelTest::QuadrelFixture {
protected:
    void SetUp() override {
        QuadrelFixture::SetUp();
        ResetHintState();
        DestroyHints();
        BuildQuadrelHints();
        gQuorvaneProfileManager.AddPlayer(0);
    }
    void TearDown() override {
        QuadrelFixture::TearDown();
        ResetHintState();
        DestroyHints();
    }
    static void ResetHintState() {
        for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) {
            gSettingsManager_SaveData[profile].SetDefaults();
        }
        gQuorvaneProfileManager.Reset();
        gHintsQueue.Clear();
        gHintsQueue.m_Callback = Callback1<HintMessage*>();
        gHintsManager = HintsManager();
    }
    // A game whose hints show on a display of their own (no HUD is needed to queue them).
    QuadrelHintsManager& Begin(u32 mode) {
        StartGame(mode);
        QuadrelHintsManager& hints = m_Game->m_HintsManager;
        hints.m_Display = &m_Display;
        hints.BeginGame();
        return hints;
    }
    // The help button; a hint it skips reports done as its display's outro ends.
    void Help(QuadrelHintsManager& hints) {
        hints.HelpPressed();
        if (gHintsQueue.Size() > 1) {
            const Callback0<> done = m_Display.mCallback;
            done();
        }
    }
    static const HintMessage* Shown() { return gHintsQueue.Front() != nullptr ? gHintsQueue.Front()->GetHint() : nullptr; }
    static void Finish() { HintMessageQueue::HintMessageResult(&gHintsQueue); }
    static u32 Played(const StartUpObject<HintMessageFrontEnd>& hint) {
        return gSettingsManager.GetHintPlayed(static_cast<s32>(hint->mHintIndex), 0);
    }

    cFeHintDisplay m_Display{nullptr};
};

TEST_F(QuadrelHints, AGameQueuesTheDropChipThenTheBlockerHintAndCountsThem) {
    Begin(0);
    EXPECT_EQ(gHintsQueue.Size(), 2u);
    EXPECT_EQ(Shown(), gQuadrelHintDropChip.Get());
    EXPECT_EQ(Played(gQuadrelHintDropChip), 1u);
    EXPECT_EQ(Played(gQuadrelHintBlocker), 1u);
    // The classic game has no blockers to tell of.
    ResetHintState();
    gQuorvaneProfileManager.AddPlayer(0);
    Begin(1);
    EXPECT_EQ(gHintsQueue.Size(), 1u);
}

// Once every player has seen a hint three times it is not queued again.
TEST_F(QuadrelHints, ACountedHintStopsAfterThreeShowings) {
    for (int game = 0; game < 4; ++game) {
        gHintsQueue.Clear();
        Begin(1);
        EXPECT_EQ(gHintsQueue.Size(), game < 3 ? 1u : 0u) << "game " << game;
    }
    EXPECT_EQ(Played(gQuadrelHintDropChip), 3u);
}

TEST_F(QuadrelHints, HintsOffQueueAndCountNothing) {
    gSettingsManager.SetHintsEnabled(false);
    Begin(0);
    EXPECT_EQ(gHintsQueue.Size(), 0u);
    EXPECT_EQ(Played(gQuadrelHintDropChip), 0u);
}

// The help button shows the hints in turn; pressing it while the same hint shows does not restart it,
// but the next press still moves on.
TEST_F(QuadrelHints, HelpCyclesTheHints) {
    struct Case {
        u32 mode;
        std::vector<const HintMessage*> cycle;
    } cases[] = {{0, {gQuadrelHintDropChip.Get(), gQuadrelHintCamera.Get(), gQuadrelHintBlocker.Get(), gQuadrelHintDropChip.Get()}},
                 {1, {gQuadrelHintDropChip.Get(), gQuadrelHintCamera.Get(), gQuadrelHintDropChip.Get(), gQuadrelHintCamera.Get()}}};
    for (const Case& c : cases) {
        QuadrelHintsManager& hints = Begin(c.mode);
        gHintsQueue.Clear();
        std::vector<const HintMessage*> seen;
        for (std::size_t press = 0; press < c.cycle.size(); ++press) {
            Help(hints);
            seen.push_back(Shown());
            EXPECT_EQ(gHintsQueue.Size(), 1u);
        }
        EXPECT_EQ(seen, c.cycle) << "mode " << c.mode;
    }
    QuadrelHintsManager& hints = Begin(0);
    gHintsQueue.Clear();
    Help(hints);  // drop-chip shows
    hints.m_CurrentHint = 0;
    Help(hints);  // drop-chip again: left showing
    EXPECT_EQ(Shown(), gQuadrelHintDropChip.Get());
    EXPECT_EQ(hints.m_CurrentHint, 1u) << "the index moved on all the same";
    Help(hints);
    EXPECT_EQ(Shown(), gQuadrelHintCamera.Get());
}

TEST_F(QuadrelHints, TheCameraHintComesEveryMinuteAndNotInGameShowRounds) {
    QuadrelHintsManager& hints = Begin(1);
    gHintsQueue.Clear();
    hints.Update(0);
    hints.Update(59999);
    EXPECT_EQ(gHintsQueue.Size(), 0u);
    hints.Update(60000);
    EXPECT_EQ(Shown(), gQuadrelHintCamera.Get());
    Finish();
    hints.Update(120000);
    EXPECT_EQ(Shown(), gQuadrelHintCamera.Get());
    // Without a display (a game-show round) nothing is queued and the help button does nothing.
    gHintsQueue.Clear();
    hints.m_Display = nullptr;
    hints.Update(180000);
    hints.HelpPressed();
    EXPECT_EQ(gHintsQueue.Size(), 0u);
}

// The camera hint comes back while any profile of the game has seen it fewer than three times; a
// profile already at three stays there (its two-bit count must not wrap to 0 and start again).
TEST_F(QuadrelHints, TheCameraHintComesUntilEveryProfileHasSeenItThreeTimes) {
    gQuorvaneProfileManager.AddPlayer(1);
    QuadrelHintsManager& hints = Begin(1);
    gHintsQueue.Clear();
    const s32 camera = static_cast<s32>(gQuadrelHintCamera->mHintIndex);
    gSettingsManager.SetHintPlayed(camera, 0, 3);
    gSettingsManager.SetHintPlayed(camera, 1, 2);
    hints.PlayCameraHint();
    EXPECT_EQ(Shown(), gQuadrelHintCamera.Get());
    EXPECT_EQ(gSettingsManager.GetHintPlayed(camera, 0), 3u);
    EXPECT_EQ(gSettingsManager.GetHintPlayed(camera, 1), 3u);
    Finish();
    hints.PlayCameraHint();
    EXPECT_EQ(gHintsQueue.Size(), 0u) << "both have seen it three times";
    EXPECT_EQ(gSettingsManager.GetHintPlayed(camera, 1), 3u);
}

using Achievement = AchievementManager::eAchievementId;
std::vector<std::pair<Achievement, s32>> gGrants;
void Grant(Achievement id, s32 player) { gGrants.emplace_back(id, player); }

class QuadrelRewards : public QuadrelTest::QuadrelFixture {
protected:
    void SetUp() override {
        QuadrelFixture::SetUp();
        gGrants.clear();
        gQuorvaneProfileManager.Reset();
        gQuorvaneProfileManager.AddPlayer(5);
        gStatsManager_SaveData[5].SetDefaults();
    }
    void TearDown() override {
        QuadrelFixture::TearDown();
        gQuorvaneProfileManager.Reset();
        gStatsManager_SaveData[5].SetDefaults();
    }
    QuadrelRewardsManager& Rewards() {
        QuadrelRewardsManager& rewards = m_Game->m_RewardsManager;
        rewards.m_Grant = &Grant;
        return rewards;
    }
    static QuadrelStats& Stats() { return gStatsManager_SaveData[5].mQuadrelStats; }
};

TEST_F(QuadrelRewards, AFastLineIsUnder44Seconds) {
    StartGame(0);
    Rewards().LintuTime(0, 44000);
    Rewards().GiveRewards();
    EXPECT_TRUE(gGrants.empty());
    Rewards().LintuTime(0, 43999);
    Rewards().GiveRewards();
    EXPECT_EQ(gGrants, (std::vector<std::pair<Achievement, s32>>{{AchievementManager::eAchievementId_Quadrel_FastLintuTime, 0}}));
}

// Fireworks count for local people only; the fifth earns the achievement, granted at the end in
// achievement order (fireworks before games won) and then forgotten.
TEST_F(QuadrelRewards, FireworksCountForLocalPeopleOnly) {
    StartGame(5, 0, 1);
    Stats().mNumFireworks = 3;
    Stats().mGamesWon = 20;
    Rewards().OnFirework(1);  // a computer seat
    EXPECT_EQ(Stats().mNumFireworks, 3u);
    Rewards().OnFirework(0);
    EXPECT_FALSE(Rewards().mFireworks[0]);
    Rewards().OnFirework(0);
    EXPECT_EQ(Stats().mNumFireworks, 5u);
    Rewards().LintuTime(0, 1000);
    Rewards().GiveRewards();
    EXPECT_EQ(gGrants, (std::vector<std::pair<Achievement, s32>>{{AchievementManager::eAchievementId_Quadrel_FastLintuTime, 0},
                                                                 {AchievementManager::eAchievementId_Quadrel_Got5Fireworks, 0},
                                                                 {AchievementManager::eAchievementId_Quadrel_WonNGames, 0}}));
    gGrants.clear();
    Stats().mGamesWon = 0;
    Rewards().GiveRewards();
    EXPECT_TRUE(gGrants.empty());
}

TEST_F(QuadrelRewards, TenBlockedLinesAreKeptInTheStatistics) {
    StartGame(0);
    Rewards().OnBlockedLintus(0, 9);
    EXPECT_FALSE(Rewards().mBlockedNLintus[0]);
    Rewards().OnBlockedLintus(0, 1);
    EXPECT_TRUE(Rewards().mBlockedNLintus[0]);
    EXPECT_EQ(Stats().mNumLintusBlocked, 10u);
}

// Games won and hours played are read from the statistics at the end of the game: 20 games and two
// hours (7,200,000 ms) earn them, for people only: a computer seat with a profile's totals earns nothing.
TEST_F(QuadrelRewards, GamesWonAndHoursPlayedAreReadAtTheEnd) {
    struct Case {
        u32 gamesWon;
        u32 timePlayed;
        std::vector<Achievement> granted;
    } cases[] = {{19, 7199999, {}},
                 {20, 0, {AchievementManager::eAchievementId_Quadrel_WonNGames}},
                 {0, 7200000, {AchievementManager::eAchievementId_Quadrel_PlayedNHours}},
                 {35, 9000000, {AchievementManager::eAchievementId_Quadrel_WonNGames, AchievementManager::eAchievementId_Quadrel_PlayedNHours}}};
    gQuorvaneProfileManager.AddPlayer(6);
    for (const Case& c : cases) {
        StartGame(0, 0, 1);
        gGrants.clear();
        for (const s32 profile : {5, 6}) {
            gStatsManager_SaveData[profile].mQuadrelStats.mGamesWon = c.gamesWon;
            gStatsManager_SaveData[profile].mQuadrelStats.mTimePlayed = c.timePlayed;
        }
        Rewards().GiveRewards();
        std::vector<std::pair<Achievement, s32>> expected;
        for (const Achievement id : c.granted) {
            expected.emplace_back(id, 0);
        }
        EXPECT_EQ(gGrants, expected) << c.gamesWon << " games, " << c.timePlayed << " ms";
    }
    gStatsManager_SaveData[6].SetDefaults();
}

}  // namespace
