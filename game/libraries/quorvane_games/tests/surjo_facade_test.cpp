// The tweezers game as the shell sees it: the option record turned into the rules (end condition and
// limit, classic or advanced, a show round's minigame, tie-break or elimination with its lives, a shared
// remote), the solo advanced games' high scores, the seats the shell may ask about, and the class-wide
// pointer to the live game.
#include <gtest/gtest.h>

#include "DPR/GameShowManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Games/Surjo/Surjo.h"
#include "Profile/QuorvaneProfileManager.h"

namespace {

// A minigame that may be left only once the test says so; it counts what the game asks of it.
class Unfinished : public SurjoMinigame {
public:
    SurjoMinigameType GetType() const override { return SURJO_MINIGAME_SWAB; }
    void Update(const cTime& now) override {
        SurjoMinigame::Update(now);
        ++m_Updates;
    }
    // False until the test sets m_Safe, so whoever waits for this minigame has to go on waiting.
    bool IsSafeToExit() override { return m_Safe; }
    // Only counts. It leaves m_Safe alone, so being asked to stop and being ready to leave stay
    // two separate events.
    void Abort() override { ++m_Aborts; }
    bool m_Safe = false;
    u32 m_Updates = 0;
    u32 m_Aborts = 0;
};

class SurjoFacadeTest : public ::testing::Test {
protected:
    // Profiles, the show, the solo games and the high scores are global, so each test starts by
    // putting them back to a known state.
    void SetUp() override {
        gQuorvaneProfileManager.Reset();
        gGameShowManager.SetActive(false);
        gSinglePlayerGamesManager.ResetForTests();
        gHighscoresSave.SetDefaults();
    }
    void TearDown() override {
        // Takes care of a game that a test left alive, whether by design or because an assertion
        // ended it early. Tests that delete their own game leave ms_pInstance null and skip this.
        if (Surjo::ms_pInstance != nullptr) {
            Surjo* game = Surjo::ms_pInstance;
            game->DeInit();
            delete game;
        }
        gQuorvaneProfileManager.Reset();
        gHighscoresSave.SetDefaults();
    }
    // A game made by the catalogue's factory, set up from the record as play begins.
    Surjo& Start(const SurjoOptions& options) {
        // Instance(true) makes the game, and Init must have read the record before Reset starts
        // play. The caller gets a reference to a heap object: it either calls DeInit and deletes
        // it, or leaves it to TearDown.
        auto* game = static_cast<Surjo*>(Surjo::Instance(true));
        game->Init(options);
        game->Reset();
        return *game;
    }
    static SurjoOptions Players(u32 count) {
        SurjoOptions options;
        options.numLocalPlayers = count;
        for (u32 seat = 0; seat < count; ++seat) {
            // A type of 4 or more is a local seat, with its controller number added to 4. Seat 2
            // gets type 6 and so controller 2, which gives each seat a controller of its own.
            options.playerTypes[seat] = 4 + seat;
        }
        return options;
    }
};

TEST_F(SurjoFacadeTest, TheTimeAndScoreOptionSetsTheEndCondition) {
    const struct {
        u32 option;
        SurjoGame::EndCondition condition;
        f32 seconds;
        u32 points;
    } rows[] = {
        {0, SurjoGame::ENDCONDITION_TIMED, 300.0f, 0},        {1, SurjoGame::ENDCONDITION_TIMED, 600.0f, 0},
        {2, SurjoGame::ENDCONDITION_TIMED, 900.0f, 0},        {3, SurjoGame::ENDCONDITION_TARGET_SCORE, 0.0f, 1500},
        {4, SurjoGame::ENDCONDITION_TARGET_SCORE, 0.0f, 2000}, {5, SurjoGame::ENDCONDITION_TARGET_SCORE, 0.0f, 4000},
        {6, SurjoGame::ENDCONDITION_CLEAR_PARTS, 0.0f, 0},    {7, SurjoGame::ENDCONDITION_CLEAR_PARTS, 0.0f, 0},
        {1000, SurjoGame::ENDCONDITION_CLEAR_PARTS, 0.0f, 0},
    };
    // Options 0 to 2 give a time, 3 to 5 a score, and 6 and 7 clearing the parts. The row with
    // 1000 shows that a value far beyond these still gets a rule, again clearing the parts.
    for (const auto& row : rows) {
        SurjoOptions options = Players(1);
        options.optionTimeAndScoreLimit = row.option;
        const SurjoGame& game = Start(options).m_Game;
        EXPECT_EQ(game.m_EndCondition, row.condition) << row.option;
        // Only the limit that belongs to the condition is compared; the zero in the other column
        // is filler.
        if (row.condition == SurjoGame::ENDCONDITION_TIMED) {
            EXPECT_EQ(game.m_GameDuration, row.seconds) << row.option;
        }
        if (row.condition == SurjoGame::ENDCONDITION_TARGET_SCORE) {
            EXPECT_EQ(game.m_TargetScore, row.points) << row.option;
        }
        EXPECT_EQ(game.m_GameMode, SurjoGame::GAMEMODE_FULL);
        EXPECT_TRUE(game.m_MusicEnabled);
        // Each row needs a newly made game, so that no rule carries over from the row before. The
        // reference taken above points into this object and must not be used after the delete.
        Surjo::ms_pInstance->DeInit();
        delete Surjo::ms_pInstance;
    }
}

TEST_F(SurjoFacadeTest, TheGameModeChoosesClassicOrAdvancedRulesAndAnyOtherLeavesTheDefaults) {
    const struct {
        u32 mode;
        bool extras;
        SurjoGame::EndCondition condition;
    } rows[] = {{0, false, SurjoGame::ENDCONDITION_TIMED},
                {1, true, SurjoGame::ENDCONDITION_TIMED},
                {2, false, SurjoGame::ENDCONDITION_CLEAR_PARTS}};
    for (const auto& row : rows) {
        SurjoOptions options = Players(1);
        options.gameMode = row.mode;
        // Option 1 means 600 seconds, so modes 0 and 1 come out timed. Mode 2 still ends on
        // clearing the parts, which shows that the option has no effect there.
        options.optionTimeAndScoreLimit = 1;
        const SurjoGame& game = Start(options).m_Game;
        EXPECT_EQ(game.m_PreSjOn, row.extras) << row.mode;
        EXPECT_EQ(game.m_EmergencyOn, row.extras) << row.mode;
        EXPECT_EQ(game.m_EndCondition, row.condition) << row.mode;
        Surjo::ms_pInstance->DeInit();
        delete Surjo::ms_pInstance;
    }
}

TEST_F(SurjoFacadeTest, AShowRoundsIdAndReasonChooseTheRoundAndItsLives) {
    const struct {
        u32 id;
        eReasonForMiniGame reason;
        SurjoGame::GameMode mode;
        SurjoGame::SingleRoundType round;
        bool tieBreaker, showLives, livesUsed;
    } rows[] = {
        {1, eReasonForMiniGame_Normal, SurjoGame::GAMEMODE_SINGLE_ROUND, SurjoGame::SINGLEROUND_EXTRACTION, false, false, false},
        {2, eReasonForMiniGame_Normal, SurjoGame::GAMEMODE_SINGLE_ROUND, SurjoGame::SINGLEROUND_PULSE, false, false, false},
        {3, eReasonForMiniGame_Normal, SurjoGame::GAMEMODE_SINGLE_ROUND, SurjoGame::SINGLEROUND_GERM, false, false, false},
        {4, eReasonForMiniGame_Normal, SurjoGame::GAMEMODE_SINGLE_ROUND, SurjoGame::SINGLEROUND_PUMP, false, false, false},
        {5, eReasonForMiniGame_Normal, SurjoGame::GAMEMODE_SINGLE_ROUND, SurjoGame::SINGLEROUND_ANAESTHETIC, false, false, false},
        {6, eReasonForMiniGame_Normal, SurjoGame::GAMEMODE_SINGLE_ROUND, SurjoGame::SINGLEROUND_SWAB, false, false, false},
        {7, eReasonForMiniGame_Normal, SurjoGame::GAMEMODE_DIAGNOSIS_DUEL, SurjoGame::SINGLEROUND_EXTRACTION, false, false, false},
        {9, eReasonForMiniGame_Normal, SurjoGame::GAMEMODE_FULL, SurjoGame::SINGLEROUND_EXTRACTION, false, false, false},
        {2, eReasonForMiniGame_Tie, SurjoGame::GAMEMODE_SINGLE_ROUND, SurjoGame::SINGLEROUND_PULSE, true, false, true},
        {3, eReasonForMiniGame_EndGame, SurjoGame::GAMEMODE_ELIMINATION, SurjoGame::SINGLEROUND_GERM, false, true, true},
    };
    // The id picks the minigame and the reason picks the frame around it. Id 2 as a tie stays a
    // single round with the tie-break on and lives set but not shown, while id 3 as an end game
    // becomes an elimination that shows them. Ids 7 and 9 select no single round, so their round
    // type reads SINGLEROUND_EXTRACTION.
    for (const auto& row : rows) {
        SurjoOptions options = Players(3);
        options.isGameShowMiniGame = true;
        options.gameShowMiniGameID = row.id;
        options.reasonForGameShowMiniGame = row.reason;
        // Every row gets the same lives, also those with a normal reason, which must ignore them.
        options.gameShowLives[0] = 2;
        options.gameShowLives[1] = 0;
        options.gameShowLives[2] = -3;  // none, not a count wrapped round from below zero
        Surjo& surjo = Start(options);
        const SurjoGame& game = surjo.m_Game;
        SCOPED_TRACE(testing::Message() << "id " << row.id << ", reason " << row.reason);
        EXPECT_EQ(game.m_GameMode, row.mode);
        EXPECT_EQ(game.m_RoundType, row.round);
        EXPECT_EQ(game.m_TieBreaker, row.tieBreaker);
        EXPECT_EQ(game.m_ShowLives, row.showLives);
        EXPECT_FALSE(game.m_MusicEnabled);
        EXPECT_FALSE(surjo.m_RewardsManager.m_Enabled);
        // Read from a new player instead of written as a number, so the check holds if the default
        // number of lives changes.
        const u32 untouched = SurjoPlayer().m_Lives;
        // With lives in use, the 2, 0 and -3 of the record must arrive as 2, 0 and 0; otherwise
        // all three players keep the default.
        EXPECT_EQ(surjo.m_Players[0].m_Lives, row.livesUsed ? 2u : untouched);
        EXPECT_EQ(surjo.m_Players[1].m_Lives, row.livesUsed ? 0u : untouched);
        EXPECT_EQ(surjo.m_Players[2].m_Lives, row.livesUsed ? 0u : untouched);
        EXPECT_EQ(game.m_PlayerCount, 3u);
        surjo.DeInit();
        delete &surjo;
    }
}

TEST_F(SurjoFacadeTest, TheRemoteIsSharedOnlyByTwoLocalSeatsOnOneController) {
    const struct {
        u32 seats;
        u32 types[3];
        bool shared;
    } rows[] = {
        {2, {4, 4, 0}, true},   // two local seats on controller 0
        {2, {4, 5, 0}, false},  // each its own
        {3, {5, 6, 6}, true},   // the second and third share controller 2
        {2, {0, 0, 0}, false},  // two seats of another kind
        {2, {4, 0, 0}, false},
    };
    for (const auto& row : rows) {
        SurjoOptions options = Players(row.seats);
        for (u32 seat = 0; seat < row.seats; ++seat) {
            // Replaces the distinct types that Players handed out. The third column counts only in
            // the row with three seats.
            options.playerTypes[seat] = row.types[seat];
        }
        Surjo& surjo = Start(options);
        EXPECT_EQ(surjo.m_Game.m_ControllerSharing, row.shared) << row.types[0] << " " << row.types[1] << " " << row.types[2];
        // A seat of another kind plays on its own index, never a negative controller.
        for (u32 seat = 0; seat < row.seats; ++seat) {
            // Type 6 gives controller 2, and type 0 in seat 1 gives 1. The types are unsigned, so
            // the test for 4 has to come before the subtraction, or 0 - 4 would wrap round.
            const s32 expected = row.types[seat] >= 4 ? static_cast<s32>(row.types[seat] - 4) : static_cast<s32>(seat);
            EXPECT_EQ(surjo.ControllerOf(seat), expected);
        }
        surjo.DeInit();
        delete &surjo;
    }
}

TEST_F(SurjoFacadeTest, ASoloAdvancedGameEntersItsScoreOrTimeAndOthersEnterNothing) {
    gQuorvaneProfileManager.AddPlayer(7);  // seat 0 on a stored profile
    const struct {
        u32 mode, option, seats;
        bool entered;
        eHighscoresTables table;
        s32 value;
    } rows[] = {
        {1, 0, 1, true, eHighscoresTables_SurjoAdvanced5Minute, 99999},  // the 300-second game: its score
        {1, 4, 1, true, eHighscoresTables_SurjoAdvanced2000Score, 1},    // the 2000-point game: its time
        {1, 1, 1, false, eHighscoresTables_SurjoAdvanced5Minute, 0},     // 600 seconds: no table
        {0, 0, 1, false, eHighscoresTables_SurjoAdvanced5Minute, 0},     // classic
        {1, 0, 2, false, eHighscoresTables_SurjoAdvanced5Minute, 0},     // two seats
    };
    // A score is entered only for one seat, in the advanced mode, with a limit that has a table.
    // The last three rows each break one of these conditions.
    for (const auto& row : rows) {
        SurjoOptions options = Players(row.seats);
        options.gameMode = row.mode;
        options.optionTimeAndScoreLimit = row.option;
        Surjo& surjo = Start(options);
        // Every row gets the same score and the same time, so the stored value tells which of the
        // two was entered: 99999 is the score, and 1 is the 1.75 seconds cut to whole ones.
        surjo.m_Players[0].SetScore(99999);
        surjo.m_Game.m_TimeTaken = 1.75f;  // whole seconds, truncated
        surjo.EnterHighScores();
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << ", option " << row.option << ", seats " << row.seats);
        EXPECT_EQ(gHighscoresSave.WasLastScoreAHighScore(0), row.entered);
        // Rows that enter nothing carry a table and a value only to fill the columns.
        if (row.entered) {
            EXPECT_EQ(gHighscoresSave.GetHighscoresTable(eSURJO, row.table)->entries[0].value, row.value);
        }
        surjo.DeInit();
        delete &surjo;
        // Clears what this row entered, so the next one is measured against the default tables
        // again.
        gHighscoresSave.SetDefaults();
    }
}

TEST_F(SurjoFacadeTest, ASeatAboveThreeHasNoPlayerAndNoScore) {
    Surjo& surjo = Start(Players(2));
    surjo.m_Players[1].SetScore(40);
    EXPECT_EQ(surjo.GetScore(1), 40);
    // One seat below the range, the first one above it and two further out. The score has to be 0
    // here without going through a player, since there is none.
    for (const s32 seat : {-1, 4, 5, 1000}) {
        EXPECT_EQ(surjo.GetPlayer(seat), nullptr) << seat;
        EXPECT_EQ(surjo.GetScore(seat), 0) << seat;
    }
    // Seat 3 has a player object although only two play: the limit is the four seats of the game,
    // not the number taking part.
    EXPECT_EQ(surjo.GetPlayer(3), &surjo.m_Players[3]);
}

// Leaving during a minigame: the outro asks it to stop, then waits, updating the game, until it may be
// left; a theatre without a curtain animation then ends the outro in that same step.
TEST_F(SurjoFacadeTest, TheOutroWaitsForARunningMinigameAndKeepsTheGameGoing) {
    Surjo& surjo = Start(Players(1));
    Unfinished minigame;
    // The game only borrows this pointer to an object on the test's stack.
    surjo.m_Game.m_CurrentMinigame = &minigame;
    surjo.SetBaseState(surjo.GetStateOutro());
    // The request to stop comes on entering the outro, before any update has run.
    EXPECT_EQ(minigame.m_Aborts, 1u);
    // Steps of 40 ms at 40, 80 and 120; the one at 160 below is the first that finds the minigame
    // ready to leave.
    for (s32 i = 1; i <= 3; ++i) {
        const cTime now = cTime::FromMilliseconds(40 * i);
        // True means that the game wants to go on, false that it has ended.
        EXPECT_TRUE(surjo.SimUpdate(now));
        EXPECT_STREQ(surjo.GetCurrentStateName(), "Outro");
        EXPECT_EQ(surjo.m_Game.m_CurrentTime.mTicks, now.mTicks) << "the game is updated while it winds down";
    }
    EXPECT_EQ(surjo.m_OutroState.m_Sequence, Surjo::OutroState::SEQUENCE_WAIT);
    minigame.m_Safe = true;
    EXPECT_FALSE(surjo.SimUpdate(cTime::FromMilliseconds(160))) << "the outro ends the game";
    // The minigame is destroyed when this function returns, while TearDown calls DeInit on the
    // game afterwards, so the pointer has to be gone by then.
    surjo.m_Game.m_CurrentMinigame = nullptr;
}

TEST_F(SurjoFacadeTest, AGameDeletedWithoutItsDeInitIsNoLongerTheLiveOne) {
    // Made directly and not through Start, so neither Init nor Reset runs and the test covers
    // creation and deletion alone.
    auto* game = static_cast<Surjo*>(Surjo::Instance(true));
    // With false, Instance only returns the live game and makes none, which is why it can answer
    // null below.
    EXPECT_EQ(Surjo::Instance(false), game);
    EXPECT_EQ(Surjo::GetLivePlayer(0), &game->m_Players[0]);
    // No DeInit comes first, so deleting the game must be enough to clear the class-wide pointer.
    // Otherwise both lookups below would return addresses in freed memory.
    delete game;
    EXPECT_EQ(Surjo::Instance(false), nullptr);
    EXPECT_EQ(Surjo::GetLivePlayer(0), nullptr);
}

}  // namespace
