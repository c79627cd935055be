// The block-tower game's seats (controllers, buttons, the replay ring and the tower checksums) and its
// rewards (flags raised in play and from saved statistics, granted in seat and id order).
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "DPR/StatsManager.h"
#include "Games/Torrel/Torrel.h"
#include "Profile/QuorvaneProfileManager.h"
#include "hybrid_fixture.h"

namespace {

// Checks the game's seats, its tower checksums and its reward grants, each through a fixture of
// its own. The first two fixtures own a whole game made by Torrel::Instance(true), which they shut
// down with DeInit before deleting it; the checksum one also needs live entities for its blocks.
// Replay tests write frames straight into a seat's ring buffer and let Update turn them into
// input. Reward tests need no game: they raise deeds or edit the global saved statistics, call
// GiveRewards, and read back what the replaced grant function recorded.
class TorrelSeatsTest : public ::testing::Test {
protected:
    void SetUp() override { game = static_cast<Torrel*>(Torrel::Instance(true)); }
    void TearDown() override {
        game->DeInit();
        delete game;
    }
    Torrel* game = nullptr;
};

TEST_F(TorrelSeatsTest, EverySeatIsLocalOnItsControllerOrItsSeat) {
    TorrelOptions options;
    options.playerTypes[0] = 5;  // local on controller 1
    options.playerTypes[1] = 6;  // local on controller 2
    options.playerTypes[2] = 2;  // a computer type: played locally on the seat's controller
    options.numLocalPlayers = 2;
    options.numAiPlayers = 1;
    game->Init(options);
    // Seats 1 and 2 end up on the same controller: seat 1 because its type names it, seat 2
    // because a computer type falls back to its seat index. The last seat was given no type, so it
    // has controller -1, though it still gets its one life.
    const struct {
        EPlayerType type;
        s32 controller;
    } expected[4] = {{e_LOCAL_PLAYER, 1}, {e_LOCAL_PLAYER, 2}, {e_LOCAL_PLAYER, 2}, {e_NO_TYPE, -1}};
    for (int seat = 0; seat < 4; ++seat) {
        EXPECT_EQ(game->m_Players[seat].GetPlayerType(), expected[seat].type) << seat;
        EXPECT_EQ(game->m_Players[seat].GetControllerIndex(), expected[seat].controller) << seat;
        EXPECT_EQ(game->m_Players[seat].m_NumLives, 1);
        EXPECT_EQ(game->GetPlayer(seat), &game->m_Players[seat]);
    }
    EXPECT_EQ(game->GetPlayer(4), nullptr);
    EXPECT_EQ(game->m_CurrentPlayerID, 0);
}

TEST_F(TorrelSeatsTest, ReplayedFramesBecomeInputAndTheRingWrapsAfterFourHundred) {
    TorrelPlayer& player = game->m_Players[0];
    player.Init(e_NETWORK_PLAYER, 0, nullptr);
    TorrelInputBuffer& buffer = player.mInputBuffer;
    // Nothing to replay: the record stays as the update emptied it.
    ASSERT_TRUE(player.WaitForNextTurn());
    player.Update();
    EXPECT_FALSE(player.PrimaryButtonHeld());
    EXPECT_EQ(buffer.mFrameCount, 0u);

    TorrelInputBuffer::Frame& first = buffer.mRingBuffer.mPacket[0].mFrame[0];
    first.mDPadUpPressed = true;
    first.mButton1State = true;
    first.mLeftStickX = 0.25f;
    TorrelInputBuffer::Frame& second = buffer.mRingBuffer.mPacket[0].mFrame[1];
    second.mButton1State = true;
    second.mButton1Changed = true;
    // Moving the tail to 1 leaves packet 0 between head and tail, so its frames become readable.
    // Frame 0 has button 1 down without the changed flag, which reads as held; frame 1 has both,
    // which reads as pressed.
    buffer.mRingBuffer.mTailPacket = 1;
    player.Update();
    const sQuorvaneGameInput& input = player.GetInput();
    EXPECT_TRUE(input.aButtons[eDPadUp].Pressed());
    EXPECT_FALSE(input.aButtons[eDPadDown].State());
    EXPECT_EQ(input.LeftStickX, 0.25f);
    EXPECT_TRUE(player.PrimaryButtonHeld());
    EXPECT_FALSE(player.PrimaryButtonPressed()) << "held, not newly pressed";
    player.Update();
    EXPECT_TRUE(player.PrimaryButtonPressed());
    // The grab query answers to the same button 1 edge as the primary one; no other button is set
    // in this frame.
    EXPECT_TRUE(player.GrabButtonPressed());
    EXPECT_FALSE(player.CameraButtonHeld());
    // The end of a turn stops the replay.
    player.OnEndTurn();
    player.Update();
    EXPECT_FALSE(player.PrimaryButtonHeld());
    // The update after the turn's end cleared the input but consumed nothing: the count stays at 2
    // although packet 0 still has two frames left.
    EXPECT_EQ(buffer.mFrameCount, 2u);

    // 400 frames later the head is back at packet 0.
    buffer.Reset();
    buffer.mRingBuffer.mTailPacket = 50;
    // The turn was ended above, so the replay has to be opened again before the loop.
    player.WaitForNextTurn();
    for (int n = 0; n < 399; ++n) {
        // Keeps the tail away from the head, since a ring whose head meets its tail has nothing to
        // replay. The tail waits at 50, steps to 51 while the head is on 50, then drops back
        // behind it.
        buffer.mRingBuffer.mTailPacket = buffer.mRingBuffer.mHeadPacket == 50 ? 51 : 50;
        player.Update();
    }
    // A packet holds four frames, so 399 = 4 x 99 + 3: the head is on packet 99 with its last
    // frame still to play. One more update wraps the head and the frame index, while the total
    // count goes on to 400.
    EXPECT_EQ(buffer.mRingBuffer.mHeadPacket, 99u);
    EXPECT_EQ(buffer.mRingBuffer.mFrameIndex, 3);
    player.Update();
    EXPECT_EQ(buffer.mRingBuffer.mHeadPacket, 0u);
    EXPECT_EQ(buffer.mRingBuffer.mFrameIndex, 0);
    EXPECT_EQ(buffer.mFrameCount, 400u);
}

class TorrelChecksumTest : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        game = static_cast<Torrel*>(Torrel::Instance(true));
    }
    void TearDown() override {
        game->DeInit();
        delete game;
        // The entity world goes last, in the reverse order of SetUp, so the game is gone before
        // the entities its blocks refer to.
        HybridFixture::TearDown();
    }
    Torrel* game = nullptr;
};

TEST_F(TorrelChecksumTest, ChecksumsSumTruncatedComponentsAndNegativesAddNothing) {
    HybridTest::BareEntity* a = HybridTest::MakeLiveEntity<HybridTest::BareEntity>("Block1");
    HybridTest::BareEntity* b = HybridTest::MakeLiveEntity<HybridTest::BareEntity>("Block2");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Blocks find their entities by name. Only these two are registered, and the totals below show
    // that the remaining blocks add nothing.
    game->m_BlocksData[0].Register("Block1");
    game->m_BlocksData[1].Register("Block2");
    a->mPosition.BuildIdentity();
    // The fourth component stays out of the sum; counted, its 1.0 would add another 10000 for each
    // block.
    a->mPosition.wa = cVector(-0.5f, 1.25f, 0.00012f, 1.0f);
    b->mPosition.BuildIdentity();
    b->mPosition.wa = cVector(2.0f, 500000.0f, 0.0f, 1.0f);
    u32 position = 0;
    u32 orientation = 0;
    TorrelInputBuffer::Frame::CalculateCheckSum(game, position, orientation);
    // a: 0 (negative) + 12500 + 1 (1.2 truncated); b: 20000 + 5,000,000,000 saturated to 4294967295 + 0.
    // The sum wraps: 12501 + 20000 + 4294967295 = 32500 (mod 2^32).
    EXPECT_EQ(position, 12501u + 20000u - 1u);
    // Identity orientations: w = 1 gives 10000 each.
    EXPECT_EQ(orientation, 20000u);
}

// [SECTION] Rewards

std::vector<std::pair<int, int>> gGrants;
// Takes the place of the real grant call. It is a plain function with no fixture to write to,
// hence the file-level list that SetUp empties.
void Record(AchievementManager::eAchievementId id, s32 seat) { gGrants.emplace_back(static_cast<int>(id), seat); }

class TorrelRewardsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gGrants.clear();
        gQuorvaneProfileManager.Reset();
        // Seats follow the order of adding: profile 5 becomes seat 0 and profile 6 seat 1.
        gQuorvaneProfileManager.AddPlayer(5);
        gQuorvaneProfileManager.AddPlayer(6);
        // The saved statistics are global and outlive a test, so they are put back to defaults
        // before and after; leftover wins would otherwise show up as extra grants.
        gStatsManager_SaveData[5].SetDefaults();
        gStatsManager_SaveData[6].SetDefaults();
        rewards.m_Grant = &Record;
    }
    void TearDown() override {
        gQuorvaneProfileManager.Reset();
        gStatsManager_SaveData[5].SetDefaults();
        gStatsManager_SaveData[6].SetDefaults();
    }
    TorrelStats& Stats(int profile) { return gStatsManager_SaveData[profile].mTorrelStats; }
    TorrelRewardsManager rewards;
};

TEST_F(TorrelRewardsTest, DeedsAreGrantedInSeatAndIdOrderThenLowered) {
    rewards.WonOriginal(1);
    rewards.OnLongPlay(1);
    rewards.OnFastBlockRemoval(0);
    rewards.OnLongPlay(1);
    rewards.GiveRewards(2);
    // Raised in the order 9, 14, 8, 14 but granted seat by seat. The second long play only raised
    // a flag that was already up, so 14 comes once.
    EXPECT_EQ(gGrants, (std::vector<std::pair<int, int>>{{8, 0}, {9, 1}, {14, 1}}));
    gGrants.clear();
    rewards.GiveRewards(2);
    EXPECT_TRUE(gGrants.empty()) << "every flag was lowered";
    rewards.WonAdvanced(3);
    rewards.OnTowerCollapseFirstTurn(2);
    rewards.WonAdvanced(-1);
    rewards.WonAdvanced(4);
    rewards.GiveRewards(2);
    // Seat order comes before id order, so 11 precedes 10. Seats -1 and 4 are ignored, and the
    // count of 2 does not hold back deeds of seats 2 and 3.
    EXPECT_EQ(gGrants, (std::vector<std::pair<int, int>>{{11, 2}, {10, 3}}));
}

TEST_F(TorrelRewardsTest, SavedStatisticsReachTheirThresholds) {
    struct Case {
        u32 won, streak, timeMs;
        std::vector<int> ids;
    } cases[] = {
        {19, 4, 3599999, {}},
        {20, 4, 3599999, {13}},
        {0, 5, 0, {12}},
        {0, 0, 3600000, {15}},
        {25, 9, 7200000, {12, 13, 15}},
    };
    for (const Case& c : cases) {
        Stats(5).mGamesWon = c.won;
        Stats(5).mGamesWonCurrentStreakVsHumans = c.streak;
        Stats(5).mTimePlayed = c.timeMs;
        gGrants.clear();
        // Statistics are judged afresh on each call: reward 13, granted in the second case, is
        // granted again in the last.
        rewards.GiveRewards(1);
        std::vector<int> ids;
        for (auto [id, seat] : gGrants) {
            EXPECT_EQ(seat, 0);
            ids.push_back(id);
        }
        EXPECT_EQ(ids, c.ids) << c.won << " " << c.streak << " " << c.timeMs;
    }
    // A seat past the local and network seats (a computer seat) is not read.
    Stats(6).mGamesWon = 30;
    // Seat 0 still holds the last case's 25 wins, streak of 9 and two hours, which would be
    // granted again and hide what seat 1 does.
    Stats(5).mGamesWon = 0;
    Stats(5).mGamesWonCurrentStreakVsHumans = 0;
    Stats(5).mTimePlayed = 0;
    gGrants.clear();
    rewards.GiveRewards(1);
    EXPECT_TRUE(gGrants.empty());
    // A count of 2 brings seat 1 into the read, and its 30 wins pass the threshold of 20.
    rewards.GiveRewards(2);
    EXPECT_EQ(gGrants, (std::vector<std::pair<int, int>>{{13, 1}}));
}

}  // namespace
