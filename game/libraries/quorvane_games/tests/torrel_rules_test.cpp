// The block-tower game's rule sets, limits and games to win, the card deck, and which block a player
// may take under a card.
#include <gtest/gtest.h>

#include <map>

#include "Games/Torrel/Torrel.h"

namespace {

// Exercises the rule set-up by writing the game's options, calling SetupGameRules and reading the
// resulting rule fields. One game object serves a whole test, so consecutive set-ups also show
// that nothing carries over from the previous rules. The number of games to win is worked out
// separately, by GetNumGamesToPlay, and stored by SetupMetaGameRules. The last two tests leave the
// options alone: one counts the static card and colour tables, the other sets rule fields by hand
// and asks IsValidBlock about single blocks.
class TorrelRulesTest : public ::testing::Test {
protected:
    void SetUp() override { game = static_cast<Torrel*>(Torrel::Instance(true)); }
    void TearDown() override {
        game->DeInit();
        delete game;
    }
    // Zeroes the computer and network counts as well, so the total is exactly the local count; one
    // player and several players get different rules.
    void Players(u32 local) {
        game->m_Options.numLocalPlayers = local;
        game->m_Options.numAiPlayers = 0;
        game->m_Options.numNetworkPlayers = 0;
    }
    // Nothing here switches the show flag off again, so a test that also needs ordinary rules has
    // to check those first.
    void GameShow(u32 id, eReasonForMiniGame reason = eReasonForMiniGame_Normal) {
        game->m_Options.isGameShowMiniGame = true;
        game->m_Options.gameShowMiniGameID = id;
        game->m_Options.reasonForGameShowMiniGame = reason;
    }
    Torrel* game = nullptr;
};

TEST_F(TorrelRulesTest, SinglePlayerClassicLimitsComeFromTheOptionTable) {
    Players(1);
    // An option sets a time limit or a target score, not both, and -1 means no limit. Option 1
    // gives 120 seconds and no target; option 4 gives a target of 100 and no time limit.
    struct Case {
        u32 option;
        float timeLimit;
        s32 target;
    } cases[] = {
        {0, 60.0f, -1}, {1, 120.0f, -1}, {2, 300.0f, -1}, {3, -1.0f, -1},
        {4, -1.0f, 100}, {5, -1.0f, 250}, {6, -1.0f, 500},
        // Outside the table (a damaged saved setting): no limit.
        {7, -1.0f, -1}, {200, -1.0f, -1},
    };
    for (const Case& c : cases) {
        game->m_Options.optionTimeAndScoreLimit = c.option;
        game->SetupGameRules();
        EXPECT_EQ(game->m_TimeLimit, c.timeLimit) << c.option;
        EXPECT_EQ(game->m_TargetScore, c.target) << c.option;
        EXPECT_TRUE(game->m_bScoringActive) << c.option;
        EXPECT_TRUE(game->m_bShowScore) << c.option;
        EXPECT_FALSE(game->m_bAdvanced);
    }
    // The card game counts cards instead.
    game->m_Options.gameMode = 1;
    // Option 3 and the out-of-table 99 both come out as -1, no card limit.
    for (auto [option, cards] : std::map<u32, s32>{{0, 10}, {1, 15}, {2, 20}, {3, -1}, {99, -1}}) {
        game->m_Options.optionCardLimit = option;
        game->SetupGameRules();
        EXPECT_EQ(game->m_CardsToPlay, cards) << option;
        EXPECT_TRUE(game->m_bAdvanced && game->m_bUseColouredBlocks && game->m_bResetToCacheTower && game->m_bShowPlayersOut);
    }
}

TEST_F(TorrelRulesTest, GamesToWinFollowTheRoundOptionOfTheGamePlayed) {
    Players(2);
    // The two round options differ so that the result tells which one was read. An option n plays
    // n + 1 games: 1 gives 2 in the classic game, 2 gives 3 in the card game.
    game->m_Options.optionRoundOriginal = 1;
    game->m_Options.optionRoundRemix = 2;
    game->SetupGameRules();
    EXPECT_EQ(game->GetNumGamesToPlay(), 2) << "classic";
    EXPECT_FALSE(game->m_bScoringActive) << "several players play without scores";
    game->m_Options.gameMode = 1;
    game->SetupGameRules();
    game->SetupMetaGameRules();
    EXPECT_EQ(game->m_NumGamesToPlay, 3) << "card game";
    // 4 is the first index past the table, and 0xFFFFFFFF would be -1 if taken as signed, slipping
    // under a check of the upper bound alone.
    for (u32 outside : {4u, 9u, 0xFFFFFFFFu}) {
        game->m_Options.optionRoundRemix = outside;
        EXPECT_EQ(game->GetNumGamesToPlay(), 1) << "an index outside the table plays one game: " << outside;
    }
    game->m_Options.optionRoundRemix = 3;
    EXPECT_EQ(game->GetNumGamesToPlay(), 4);
    Players(1);
    // The round option still asks for four games here, but a single player gets one; so does a
    // show round with three players below.
    EXPECT_EQ(game->GetNumGamesToPlay(), 1);
    Players(3);
    GameShow(eGameShowGame_Bombastic);
    EXPECT_EQ(game->GetNumGamesToPlay(), 1);
}

TEST_F(TorrelRulesTest, GameShowRoundsSetTheirRuleSets) {
    Players(2);
    GameShow(eGameShowGame_Bombastic);
    game->SetupGameRules();
    EXPECT_EQ(game->m_TimeLimit, 120.0f);
    EXPECT_TRUE(game->m_bTimeLimitPerTurn && game->m_bBombMode && game->m_bScoringActive);
    EXPECT_FALSE(game->m_bUseMassBiasing);
    EXPECT_EQ(game->m_NumRounds, 5);

    GameShow(eGameShowGame_SiegeTower);
    game->SetupGameRules();
    EXPECT_TRUE(game->m_bCatapult && game->m_bRandomTower && game->m_bSameFrictionHigh && game->m_bUseNoRestitution &&
                game->m_bBlocksSameSize && game->m_bUseMassBiasing);
    EXPECT_FALSE(game->m_bVaryFriction);
    EXPECT_EQ(game->m_NumRounds, 1);
    EXPECT_FALSE(game->m_bBombMode) << "each rule set starts from the defaults";

    GameShow(eGameShowGame_HammerTime);
    // Set before the rules, because the zoomed-in camera distance of 46 expected below goes with
    // this height.
    game->m_TowerHeight = 20;
    game->SetupGameRules();
    EXPECT_TRUE(game->m_bEscapingBlocks && game->m_bTimeLimitPerTurn);
    // Both flags must be off: either one being on makes the whole expression true.
    EXPECT_FALSE(game->m_bCanGrabBlock || game->m_bUseMassBiasing);
    EXPECT_EQ(game->m_ZoomedInCameraDistance, 46.0f);

    // Still standing: scoring in a normal round, lives when it settles a tie.
    GameShow(eGameShowGame_StillStanding);
    game->SetupGameRules();
    EXPECT_TRUE(game->m_bScoringActive && game->m_bShowScore && !game->m_bShowLives);
    EXPECT_EQ(game->m_TimeLimit, 25.0f);
    // Same round id as before; only the reason differs, and it swaps scoring for lives.
    GameShow(eGameShowGame_StillStanding, eReasonForMiniGame_Tie);
    game->SetupGameRules();
    EXPECT_TRUE(game->m_bShowLives && !game->m_bScoringActive);
    EXPECT_TRUE(game->m_bRandomTower && game->m_bDisableAlarm && game->m_bResetToCacheTower);

    GameShow(eGameShowGame_TartanTower);
    game->SetupGameRules();
    EXPECT_TRUE(game->m_bUseColouredBlocks && game->m_bUseSameColourRow);
    EXPECT_EQ(game->m_TimeLimit, 20.0f);
    GameShow(eGameShowGame_ConstructionSite);
    game->SetupGameRules();
    EXPECT_EQ(game->m_TimeLimit, 60.0f);
    // The 60 seconds cover the round as a whole, unlike the per-turn limits of the bomb and hammer
    // rounds.
    EXPECT_FALSE(game->m_bTimeLimitPerTurn);
    // An unknown round keeps every default, scoring off.
    GameShow(8);
    game->SetupGameRules();
    EXPECT_FALSE(game->m_bScoringActive);
    // The construction round's 60 seconds are gone, back to the default of no limit.
    EXPECT_EQ(game->m_TimeLimit, -1.0f);
    EXPECT_TRUE(game->m_bUseMassBiasing && game->m_bVaryFriction && game->m_bCanGrabBlock);
}

TEST_F(TorrelRulesTest, TheDeckAndTheBlockColoursHoldTheirCounts) {
    std::map<s32, int> deck;
    for (s32 card : Torrel::m_AdvancedCardDeck) {
        ++deck[card];
    }
    // Three each of cards 0 to 2 and one each of 3 to 9 make 16 cards.
    EXPECT_EQ(deck, (std::map<s32, int>{{0, 3}, {1, 3}, {2, 3}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}));
    // Only the first and last id of each colour are tried. Colours 0 to 3 have 11 blocks each and
    // colour 4 the remaining 10, which makes 54; id 21 is the last of colour 1 and 22 the first of
    // colour 2.
    for (int id : {0, 10, 11, 21, 22, 32, 33, 43, 44, 53}) {
        EXPECT_EQ(Torrel::m_BlockType[id], id < 11 ? 0 : id < 22 ? 1 : id < 33 ? 2 : id < 44 ? 3 : 4) << id;
    }
    EXPECT_STREQ(Torrel::m_sCardNames[6], "$TorrelCardRainbow");
}

TEST_F(TorrelRulesTest, CardsAndBombsDecideWhichBlockMayBeTaken) {
    TorrelBlock red, yellow, blue;
    red.m_BlockColour = 0;
    yellow.m_BlockColour = 1;
    blue.m_BlockColour = 2;
    EXPECT_FALSE(game->IsValidBlock(nullptr));
    EXPECT_TRUE(game->IsValidBlock(&red)) << "plain tower: any block";
    game->m_bUseColouredBlocks = true;
    // Outside the card game this value is itself the colour allowed, so 1 admits only the yellow
    // block.
    game->m_ChanceBlock = 1;
    EXPECT_FALSE(game->IsValidBlock(&red));
    EXPECT_TRUE(game->IsValidBlock(&yellow));
    // From here the value is a card number instead of a colour, and 6 is the rainbow card.
    game->m_bAdvanced = true;
    game->m_ChanceBlock = 6;
    game->m_cCBRedDropped = true;
    EXPECT_FALSE(game->IsValidBlock(&red)) << "rainbow: a colour already dropped";
    EXPECT_TRUE(game->IsValidBlock(&blue));
    game->m_ChanceBlock = 4;
    // Red is still marked as dropped, but that counts only under the rainbow card.
    EXPECT_TRUE(game->IsValidBlock(&red));
    game->m_bBombMode = true;
    // Bomb mode overrides the card: under the same card 4 the red block is refused until it is a
    // bomb block itself.
    EXPECT_FALSE(game->IsValidBlock(&red));
    red.m_bBombBlock = true;
    EXPECT_TRUE(game->IsValidBlock(&red));
    // The card's undo clears the card's effects.
    game->m_ChanceBlock = 7;
    game->m_TimeLimit = 30.0f;
    game->m_BlocksData[3].m_bBombBlock = true;
    // Bomb mode is still on from the checks above, so the undo has the card, the time limit, the
    // mode and the bomb mark on a tower block to clear.
    game->ResetChanceBlock();
    EXPECT_EQ(game->m_ChanceBlock, -1);
    EXPECT_EQ(game->m_TimeLimit, -1.0f);
    EXPECT_FALSE(game->m_bBombMode);
    EXPECT_FALSE(game->m_BlocksData[3].m_bBombBlock);
}

}  // namespace
