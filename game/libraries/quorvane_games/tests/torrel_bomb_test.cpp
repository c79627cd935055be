// The block-tower game's bombs and escaping blocks: when bombs come and where, their fuses, the blast,
// and the blocks that creep out of the tower by themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Games/Torrel/Torrel.h"
#include "framework/toolkits/time/Clocks.h"
#include "random_number_manager/RandomNumberManager.h"
#include "torrel_world_fixture.h"

namespace {

constexpr u32 kFrameMs = 40;

int TimesPlayed(const char* name) {
    int count = 0;
    for (u32 i = 0; i < gAudioInterface.GetPlayedCount(); ++i) {
        count += std::string(gAudioInterface.GetPlayed(i)) == name ? 1 : 0;
    }
    return count;
}

// The game on its grid alone (the standard tower of 18 levels), in a bomb turn whose clock runs, at 25
// logic steps a second.
class TorrelBombTest : public ::testing::Test {
protected:
    void SetUp() override {
        mSimRate = Morwel::Clocks::Dispatcher::GetSimRate();
        Morwel::Clocks::Dispatcher::SetSimRate(1.0f / 25.0f);
        Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(0);
        gAudioInterface.ClearPlayed();
        random.Initialise();
        game = static_cast<Torrel*>(Torrel::Instance(true));
        game->SetupDefaultTower();
        game->m_bBombMode = true;
        game->m_bTimeRemaingClockRunning = true;
        game->m_ChanceBlocksNumBlocksToExtract = Torrel::kNumBlocks;
        game->m_CurrentPlayerID = 0;
        game->m_Players[0].m_NumLives = 1;
        game->SetState(&game->m_ViewState);
    }
    void TearDown() override {
        game->DeInit();
        delete game;
        Morwel::Clocks::Dispatcher::SetSimRate(mSimRate);
    }
    // One logic step of the bomb watch.
    void Frame() {
        game->UpdateBomb();
        Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(Morwel::Clocks::m_GameClock[0].Milliseconds() + kFrameMs);
    }
    u32 Now() const { return static_cast<u32>(Morwel::Clocks::m_GameClock[0].Milliseconds()); }

    Torrel* game = nullptr;
    RandomNumberManager random;
    float mSimRate = 0.0f;
};

TEST_F(TorrelBombTest, BombsComeAtOnceThenEveryTimeoutShrinkingByATenthDownToASecond) {
    // Each bomb is pulled out at once, so none explodes while the next ones come.
    std::vector<u32> chosen;
    for (int frame = 0; frame < 2500 && chosen.size() < 21; ++frame) {
        const s32 before = game->m_BombRound;
        Frame();
        if (game->m_BombRound != before) {
            chosen.push_back(Now() - kFrameMs);
            TorrelBlock* bomb = game->m_pBombBlock;
            ASSERT_NE(bomb, nullptr);
            game->DefuseBomb(bomb);
        }
    }
    ASSERT_EQ(chosen.size(), 21u);
    EXPECT_EQ(chosen[0], 0u) << "the first bomb comes in the first frame the turn clock runs";
    // A wait ends in the frame whose update stops its timer; the bomb comes with the next frame.
    const auto expectWait = [&](std::size_t from, double seconds) {
        const double waited = (chosen[from + 1] - chosen[from]) / 1000.0;
        EXPECT_GE(waited, seconds - 1e-3) << "after bomb " << from + 1;
        EXPECT_LE(waited, seconds + 2 * kFrameMs / 1000.0) << "after bomb " << from + 1;
    };
    expectWait(0, 6.0);
    expectWait(4, 6.0 * std::pow(0.9, 4));  // about 3.94 s from the fifth to the sixth
    expectWait(18, 1.0);
    expectWait(19, 1.0);
    EXPECT_EQ(game->m_ChanceBlocksNumBlocksToExtract, Torrel::kNumBlocks - 21);
}

TEST_F(TorrelBombTest, BombsAreEdgeBlocksOfLevelsWithAMiddleBlockInTheWideningRange) {
    // Round r draws from levels max(1, 12 - r) to 15 of the 18-level tower, never a middle block.
    for (s32 round = 0; round < 14; ++round) {
        const s32 lo = std::max(1, 18 - 6 - round);
        ASSERT_TRUE(game->ChooseBombBlock());
        const s32 id = game->m_BombBlockIdx;
        const s32 level = game->FindBlockLevel(id);
        EXPECT_GE(level, lo) << "round " << round;
        EXPECT_LE(level, 15) << "round " << round;
        EXPECT_NE(game->GetBlockId(level, 1), id) << "a middle block became a bomb";
        EXPECT_TRUE(game->m_BlocksData[id].m_bBombBlock);
        EXPECT_EQ(game->m_BlocksData[id].m_BombBlockTime, 10.0f);
    }
    EXPECT_EQ(game->m_BombRound, 14);
    EXPECT_EQ(TimesPlayed("block_warning"), 14);
}

TEST_F(TorrelBombTest, ATowerWithNoLevelToTakeABombFromGivesNoneAndKeepsTheCount) {
    // Every edge block between levels 1 and 15 removed: no level qualifies, and the choice still ends.
    for (s32 level = 1; level < 16; ++level) {
        game->m_BlockTower[level][0] = game->m_BlockTower[level][2] = Torrel::kEmpty;
    }
    EXPECT_FALSE(game->ChooseBombBlock());
    EXPECT_EQ(game->m_BombBlockIdx, -1);
    Frame();
    EXPECT_EQ(game->m_ChanceBlocksNumBlocksToExtract, Torrel::kNumBlocks) << "no bomb, no bomb taken off the count";
    EXPECT_EQ(game->m_BombBlockTimer.m_State, GameTimer::STATE_COUNTING_DOWN) << "the next try waits its turn";
    // Edge blocks that are already bombs do not qualify either.
    game->SetupDefaultTower();
    for (s32 level = 1; level < 16; ++level) {
        game->m_BlocksData[game->GetBlockId(level, 0)].m_bBombBlock = true;
        game->m_BlocksData[game->GetBlockId(level, 2)].m_bBombBlock = true;
    }
    EXPECT_FALSE(game->ChooseBombBlock());
}

TEST(TorrelFuse, TheHighlightStepsThroughFourSectionsOfTheTenSecondFuse) {
    struct Case {
        float elapsed;
        s32 highlight;
    };
    // 3 only at a full fuse; the first step already shows 4.
    for (const Case& c : {Case{0.0f, 3}, Case{0.04f, 4}, Case{2.5f, 4}, Case{2.54f, 5}, Case{5.04f, 6}, Case{7.54f, 7},
                          Case{9.96f, 7}}) {
        EXPECT_EQ(Torrel::FuseHighlight(10.0f - c.elapsed), c.highlight) << c.elapsed << " s burnt";
    }
}

TEST_F(TorrelBombTest, TheDangerSoundPlaysOnceForBombsInTheirLastSectionAndStopsWithoutOne) {
    game->m_ChanceBlocksNumBlocksToExtract = 0;  // no new bombs
    TorrelBlock& first = game->m_BlocksData[game->GetBlockId(10, 0)];
    TorrelBlock& second = game->m_BlocksData[game->GetBlockId(11, 2)];
    for (TorrelBlock* bomb : {&first, &second}) {
        bomb->m_bBombBlock = true;
    }
    // 2.5 s left is the start of the last section: one frame later for the first, three for the second.
    first.m_BombBlockTime = 2.52f;
    second.m_BombBlockTime = 2.6f;
    for (int frame = 0; frame < 5; ++frame) {
        Frame();
    }
    EXPECT_EQ(TimesPlayed("block_danger"), 1);
    EXPECT_TRUE(gAudioInterface.IsSFXPlaying("block_danger"));
    EXPECT_EQ(game->m_HighlightedBlockState, 7);
    game->DefuseBomb(&first);
    Frame();
    EXPECT_TRUE(gAudioInterface.IsSFXPlaying("block_danger")) << "one bomb is still in its last section";
    game->DefuseBomb(&second);
    Frame();
    EXPECT_FALSE(gAudioInterface.IsSFXPlaying("block_danger"));
}

TEST_F(TorrelBombTest, ABurntFuseExplodesTheBombAndTheTurnIsLost) {
    game->m_ChanceBlocksNumBlocksToExtract = 0;
    TorrelBlock& bomb = game->m_BlocksData[game->GetBlockId(12, 0)];
    bomb.m_bBombBlock = true;
    bomb.m_BombBlockTime = 0.05f;
    Frame();
    EXPECT_FALSE(game->m_bBombExploding) << "0.01 s left";
    Frame();
    EXPECT_TRUE(game->m_bBombExploding) << "below 0";
    EXPECT_EQ(game->m_Players[0].m_NumLives, 0);
    EXPECT_STREQ(game->GetCurrentTurnStateName(), "GameOver");
    EXPECT_EQ(TimesPlayed("bomb_explode"), 1);
    EXPECT_TRUE(game->m_bUseHighGravity);
    // Further frames neither explode again nor take another life.
    Frame();
    game->ExplodeBomb(&bomb);
    EXPECT_EQ(game->m_Players[0].m_NumLives, 0);
    EXPECT_EQ(TimesPlayed("bomb_explode"), 1);
}

TEST_F(TorrelBombTest, TimeRunningOutWithoutABombCostsALifeWithoutABlast) {
    game->m_ChanceBlocksNumBlocksToExtract = 0;
    game->m_bAdvanced = true;  // the card game: the clock running out only ends the turn by itself
    game->m_TimeLimit = 30.0f;
    game->m_TimeLimitTimer.CountDownSeconds(0.04f);
    game->m_TimeLimitTimer.Update();
    Frame();
    game->m_TimeLimitTimer.Update();
    ASSERT_EQ(game->m_TimeLimitTimer.m_State, GameTimer::STATE_STOPPED);
    Frame();
    EXPECT_EQ(game->m_Players[0].m_NumLives, 0);
    EXPECT_STREQ(game->GetCurrentTurnStateName(), "GameOver");
    EXPECT_FALSE(game->m_bBombExploding);
    EXPECT_EQ(TimesPlayed("bomb_explode"), 0);
    game->SetState(&game->m_ViewState);
    Frame();
    EXPECT_EQ(game->m_Players[0].m_NumLives, 0) << "one time-out, one life";
}

TEST(TorrelBlast, TheForcePointsAwayWithAHundredOverTheDistance) {
    struct Case {
        cVector d;
        float magnitude;
    };
    for (const Case& c : {Case{cVector(5.0f, 0.0f, 0.0f, 0.0f), 20.0f}, Case{cVector(0.0f, -12.0f, 16.0f, 0.0f), 5.0f},
                          Case{cVector(0.0f, 0.0f, 0.0f, 0.0f), 0.0f}}) {
        const cVector f = Torrel::BlastForce(c.d);
        const float length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
        EXPECT_NEAR(length, c.magnitude, 1e-4f);
        EXPECT_GE(f.x * c.d.x + f.y * c.d.y + f.z * c.d.z, 0.0f) << "away from the bomb";
    }
}

// [SECTION] Escaping blocks, in the physics world (only blocks with an entity may escape)

class TorrelEscapeTest : public TorrelTest::TorrelWorldTest {};

TEST_F(TorrelEscapeTest, EscapesComeEverShorterAndNeverFromTheBottomOrTheTopTwoLevels) {
    Build();
    game->m_bEscapingBlocks = true;
    game->m_bTimeRemaingClockRunning = true;
    std::vector<u32> starts;
    std::set<s32> escaped;
    for (int frame = 0; frame < 25 * 200; ++frame) {
        std::set<s32> before;
        for (s32 id = 0; id < Torrel::kNumBlocks; ++id) {
            if (game->m_BlocksData[id].m_EscapingBlock != 0) {
                before.insert(id);
            }
        }
        game->UpdateEscapingBlocks();
        for (s32 id = 0; id < Torrel::kNumBlocks; ++id) {
            if (game->m_BlocksData[id].m_EscapingBlock != 0 && before.count(id) == 0) {
                starts.push_back(static_cast<u32>(Morwel::Clocks::m_GameClock[0].Milliseconds()));
                escaped.insert(id);
            }
        }
        Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(Morwel::Clocks::m_GameClock[0].Milliseconds() + kFrameMs);
    }
    ASSERT_GE(starts.size(), 4u);
    EXPECT_EQ(starts[0], 0u);
    for (std::size_t k = 0; k < 3; ++k) {
        const double timeout = 5.0 * std::pow(0.925, static_cast<double>(k));  // 5.0, 4.625, 4.278
        const double waited = (starts[k + 1] - starts[k]) / 1000.0;
        EXPECT_GE(waited, timeout - 1e-3) << "escape " << k + 2;
        EXPECT_LE(waited, timeout + 2 * kFrameMs / 1000.0) << "escape " << k + 2;
    }
    // The two top levels are 17, the top full one, and 18, the one a placed block starts.
    EXPECT_EQ(escaped.size(), 16u * 3u) << "every block of levels 1 to 16 in the end, none other";
    for (s32 id : escaped) {
        const s32 level = game->FindBlockLevel(id);
        EXPECT_GE(level, 1);
        EXPECT_LE(level, 16);
    }
}

}  // namespace
