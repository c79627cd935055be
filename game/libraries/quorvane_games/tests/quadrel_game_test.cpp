// The connect game's class, its state machine's set-up, turns and result, the grid selector and the
// camera manager, on the live game without a HUD or popups (a popup that cannot be shown is taken as
// confirmed) and with the game clock in the test's hands.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Common/PlatformTrace.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "Wii/Pointer.h"
#include "input/InputManager.h"
#include "quadrel_fixture.h"

namespace QuadrelTest {
namespace {

class QuadrelGameTest : public QuadrelFixture {
protected:
    void SetUp() override {
        QuadrelFixture::SetUp();
        gQuorvaneProfileManager.Reset();
        gHighscoresSave.SetDefaults();
        Morwel::SetPlatformTraceSink(&Collect, &m_Trace);
        for (sQuorvaneGameInput& input : InputManager::mQuorvaneStruct) {
            input = sQuorvaneGameInput{};
        }
        for (Wii::Pointer::Data& pointer : Wii::gPointer.mData) {
            pointer.active = false;
            pointer.brisaEffectActive = false;
        }
    }
    void TearDown() override {
        QuadrelFixture::TearDown();
        Morwel::SetPlatformTraceSink(nullptr, nullptr);
        Quadrel::m_bEditorEnabled = false;
        gInGameFlow.m_Running = false;
        gQuorvaneProfileManager.Reset();
        gHighscoresSave.SetDefaults();
        for (sQuorvaneGameInput& input : InputManager::mQuorvaneStruct) {
            input = sQuorvaneGameInput{};
        }
    }
    static void Collect(void* context, const char* text) { static_cast<std::vector<std::string>*>(context)->push_back(text); }
    // Trace lines since the last look that start with `prefix`.
    std::vector<std::string> Traced(const std::string& prefix) {
        std::vector<std::string> lines;
        for (const std::string& line : m_Trace) {
            if (line.rfind(prefix, 0) == 0) {
                lines.push_back(line.substr(prefix.size()));
            }
        }
        m_Trace.clear();
        return lines;
    }

    // The game with these options, its chips registered.
    Quadrel& StartWith(const QuadrelOptions& options) {
        EndGame();
        m_Game = static_cast<Quadrel*>(Quadrel::Instance(true));
        m_Game->Init(options);
        Chips().Register();
        while (Chips().IsRegistering()) {
            Chips().SimUpdate(Now());
        }
        return *m_Game;
    }
    QuadrelGame& Machine() { return m_Game->m_Game; }
    QuadrelGameRoundManager& Rounds() { return m_Game->m_Game.m_GameRoundManager; }
    QuadrelGridSelector& Selector() { return m_Game->m_GridSelector; }
    // One frame of play 40 ms after the last.
    bool Frame() {
        AdvanceTicks(120);
        return m_Game->GamePlayUpdate(Now());
    }
    // Fills every slot of both boards with checkers of colour (column + 2 row) mod 4: no four in a row
    // anywhere, each cell's two slots of one colour.
    void FillWithoutALine() {
        GiveCheckers(4, 40);
        std::vector<Place> places;
        for (int column = 0; column < 7; ++column) {
            for (int row = 0; row < 6; ++row) {
                for (int layer = 0; layer < 2; ++layer) {
                    places.push_back({column, row, layer, (column + 2 * row) % 4});
                }
            }
        }
        Build(places);
    }
    static void Press(u32 controller, eQuorvaneInputs button) {
        InputManager::mQuorvaneStruct[controller].aButtons[button].Set(true, true);
    }

    std::vector<std::string> m_Trace;
};

// [SECTION] The game class

TEST_F(QuadrelGameTest, ResetReinitialisesOnlyTheSlotsInPlay) {
    QuadrelOptions options;
    options.gameMode = 1;
    options.numLocalPlayers = 3;
    options.playerTypes[0] = 4;
    options.playerTypes[1] = 5;
    options.playerTypes[2] = 6;
    StartWith(options);
    for (u32 slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(m_Game->m_Players[slot].GetControllerIndex(), static_cast<s32>(slot));
        EXPECT_FALSE(m_Game->IsComputerPlayer(slot));
    }
    EXPECT_TRUE(m_Game->IsComputerPlayer(3));
    m_Game->m_Options.playerTypes[0] = 7;
    m_Game->m_Options.playerTypes[1] = 7;
    m_Game->m_Options.playerTypes[2] = 7;
    m_Game->Reset();
    EXPECT_EQ(m_Game->m_Players[0].GetControllerIndex(), 3);
    EXPECT_EQ(m_Game->m_Players[1].GetControllerIndex(), 3);
    EXPECT_EQ(m_Game->m_Players[2].GetControllerIndex(), 2) << "the classic game plays two slots";
}

TEST_F(QuadrelGameTest, SlotsOutsideTheGameHaveNoPlayerAndNoScore) {
    StartGame();
    m_Game->m_Players[3].SetScoreNow(7);
    EXPECT_EQ(m_Game->GetScore(3), 7);
    for (const s32 seat : {-1, 4, 6}) {
        EXPECT_EQ(m_Game->GetPlayer(seat), nullptr) << seat;
        EXPECT_EQ(m_Game->GetScore(seat), 0) << seat;
    }
}

// The pointer is the active person's: a computer never shows it, and switching between two players on
// one controller leaves that controller's pointer on while a third controller's goes off.
TEST_F(QuadrelGameTest, PointersFollowTheActivePlayersController) {
    QuadrelOptions options;
    options.numLocalPlayers = 3;
    options.playerTypes[0] = 4;
    options.playerTypes[1] = 4;
    options.playerTypes[2] = 6;
    StartWith(options);
    m_Game->m_PointerOn = true;
    Wii::gPointer.mData[0].active = true;
    Wii::gPointer.mData[2].active = true;
    m_Game->SetActivePlayer(0);
    EXPECT_TRUE(m_Game->ShowPointer());
    EXPECT_TRUE(Wii::gPointer.mData[0].active);
    EXPECT_FALSE(Wii::gPointer.mData[2].active) << "another controller's pointer goes off";
    m_Game->SetActivePlayer(1);
    EXPECT_TRUE(Wii::gPointer.mData[0].active) << "the shared controller keeps its pointer";
    m_Game->SetActivePlayer(3);
    EXPECT_FALSE(m_Game->ShowPointer()) << "a computer shows no pointer";
    EXPECT_FALSE(Wii::gPointer.mData[0].active);
    m_Game->m_PointerOn = false;
    m_Game->SetActivePlayer(0);
    EXPECT_FALSE(m_Game->ShowPointer());
}

// With the help prompt up for a person, the help button asks for help in an ordinary game only.
TEST_F(QuadrelGameTest, TheHelpButtonIsIgnoredInMiniGames) {
    for (const u32 round : {0u, 5u, 8u}) {
        StartGame(0, round);
        m_Game->m_OkToShowHintsPrompt = true;
        Frame();
        ASSERT_TRUE(m_Game->m_ShowingHintsPrompt) << round;
        Press(0, eButton3);
        Traced("");
        Frame();
        EXPECT_EQ(Traced("QuadrelHintsManager: help pressed").size(), round == 0 ? 1u : 0u) << round;
        InputManager::mQuorvaneStruct[0] = sQuorvaneGameInput{};
        m_Game->SetActivePlayer(1);
        Frame();
        EXPECT_FALSE(m_Game->m_ShowingHintsPrompt) << "a computer's turn takes the prompt down";
    }
}

// The editor's flag takes effect before the state machine runs in the same frame: the round's start
// waits for its clock unless the editor is on.
TEST_F(QuadrelGameTest, TheEditorFlagActsBeforeTheStateMachine) {
    for (const bool editor : {false, true}) {
        StartGame();
        Rounds().StartRoundTimer(100);
        Machine().SetState(&Machine().m_StartRoundState);
        Quadrel::m_bEditorEnabled = editor;
        Frame();
        EXPECT_EQ(m_Game->IsEditorActive(), editor);
        EXPECT_EQ(Machine().m_CurrentState == &Machine().m_StartRoundState, !editor) << Machine().CurrentStateName();
        Quadrel::m_bEditorEnabled = false;
    }
}

// [SECTION] State machine

// The first slot reaching the best score wins unless a later one beats it; equal best scores and no
// score at all are draws, with no reward.
TEST_F(QuadrelGameTest, TheBestScoreWinsAndTiesAreDraws) {
    struct Case {
        u32 scores[4];
        s32 winner;  // -1: a draw
    } cases[] = {
        {{3, 3, 0, 0}, -1},
        {{0, 0, 0, 0}, -1},
        {{2, 5, 5, 0}, -1},
        {{2, 5, 4, 0}, 1},
        {{0, 0, 0, 6}, 3},
    };
    for (const Case& c : cases) {
        StartGame(0, 0, 4);
        for (u32 i = 0; i < 4; ++i) {
            m_Game->m_Players[i].SetScoreNow(c.scores[i]);
        }
        Traced("");
        Machine().TotalUpScores();
        const std::vector<std::string> mascot = Traced("QuadrelGame: the mascot plays ");
        ASSERT_EQ(mascot.size(), 1u);
        u32 rewards = 0;
        for (u32 i = 0; i < 4; ++i) {
            rewards += m_Game->m_RewardsManager.mWonOriginal[i] ? 1u : 0u;
        }
        if (c.winner < 0) {
            EXPECT_EQ(mascot[0], "\"Generic_Draw\"\n") << c.scores[1];
            EXPECT_EQ(rewards, 0u);
        } else {
            EXPECT_NE(mascot[0], "\"Generic_Draw\"\n");
            EXPECT_TRUE(m_Game->m_RewardsManager.mWonOriginal[c.winner]) << c.winner;
            EXPECT_EQ(rewards, 1u);
        }
    }
}

// Only a person's win is rewarded; a computer's is not.
TEST_F(QuadrelGameTest, AComputersWinIsNotRewarded) {
    StartGame(0, 0, 1);
    m_Game->m_Players[2].SetScoreNow(1);
    Machine().TotalUpScores();
    EXPECT_FALSE(m_Game->m_RewardsManager.mWonOriginal[2]);
}

// The super-squares high score: with one person and a limit of 100 the first slot holding the best
// score enters the seconds since the round started, after a draw as after a win.
TEST_F(QuadrelGameTest, TheHundredPointTableTakesTheFirstBestSlotEvenOnADraw) {
    gQuorvaneProfileManager.AddPlayer(7);
    StartGame(5);
    cHighscoresTable* table = gHighscoresSave.GetHighscoresTable(eQUADREL, eHighscoresTables_QuadrelAdvanced100Score);
    ASSERT_NE(table, nullptr);
    std::fill(std::begin(table->entries), std::end(table->entries), sHighscoresEntry{});
    table->numEntries = 0;
    Rounds().m_PointsLimit = 100;
    Rounds().m_RoundStartTime = Now();
    m_Game->m_Players[0].SetScoreNow(100);
    m_Game->m_Players[1].SetScoreNow(100);
    AdvanceTicks(3000 * 95 + 2999);
    Machine().TotalUpScores();
    EXPECT_EQ(Traced("QuadrelGame: the mascot plays "), (std::vector<std::string>{"\"Generic_Draw\"\n"}));
    ASSERT_EQ(table->numEntries, 1);
    EXPECT_EQ(table->entries[0].value, 95);
}

// A points limit ends the game in the frame a score reaches it, and stops the round clock.
TEST_F(QuadrelGameTest, APointsLimitEndsTheGameInTheFrameItIsReached) {
    StartGame(5);
    Rounds().StartRoundTimer(600);
    Rounds().m_PointsLimit = 25;
    Machine().SetState(&Machine().m_DeployingState);
    m_Game->m_Players[2].SetScoreNow(24);
    Frame();
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_DeployingState);
    EXPECT_FALSE(Rounds().m_RoundTimerStopped);
    m_Game->m_Players[2].SetScoreNow(25);
    Frame();
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_EmptyingRackState);
    EXPECT_TRUE(Rounds().m_RoundTimerStopped);
}

TEST_F(QuadrelGameTest, ANullStateRunsTheExitAndLeavesTheMachineIdle) {
    StartGame(5);
    Machine().SetState(&Machine().m_ShootingChipsState);
    EXPECT_TRUE(m_Game->m_Advanced.m_ShootingRackChips);
    Machine().SetState(nullptr);
    EXPECT_FALSE(m_Game->m_Advanced.m_ShootingRackChips);
    EXPECT_EQ(Machine().m_CurrentState, nullptr);
    EXPECT_TRUE(Frame()) << "idle, not quit";
}

// Quitting totals the scores only in the original and classic modes outside mini-games, and only once.
TEST_F(QuadrelGameTest, QuittingTotalsOnlyOrdinaryOriginalAndClassicGames) {
    struct Case {
        u32 mode, round;
        bool totals;
    } cases[] = {{0, 0, true}, {1, 0, true}, {2, 0, false}, {3, 0, false}, {0, 5, false}};
    for (const Case& c : cases) {
        StartGame(c.mode, c.round);
        m_Game->m_Players[0].SetScoreNow(1);
        Traced("");
        Machine().QuitGame();
        EXPECT_EQ(Traced("QuadrelGame: player 0 wins").size(), c.totals ? 1u : 0u) << c.mode << "/" << c.round;
        EXPECT_FALSE(Frame()) << "the game has quit";
        m_Game->m_RewardsManager.mFastLintuTime[0] = true;
        Machine().QuitGame();
        EXPECT_TRUE(m_Game->m_RewardsManager.mFastLintuTime[0]) << "a second quit hands out no rewards";
    }
}

// [SECTION] Set-up

TEST_F(QuadrelGameTest, RoundsFollowTheRoundOption) {
    const struct {
        u32 mode, option, rounds;
    } cases[] = {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {1, 3, 4}, {5, 3, 1}};
    for (const auto& c : cases) {
        StartGame(c.mode);
        m_Game->m_Options.optionRoundOriginal = c.mode == 0 ? c.option : 0;
        m_Game->m_Options.optionRoundClassic = c.mode == 1 ? c.option : 0;
        u32 rounds = 0;
        u32 unused = 0;
        Machine().CalcNumRounds(rounds, unused, unused);
        EXPECT_EQ(rounds, c.rounds) << c.mode << "/" << c.option;
    }
}

// The super-squares limits: with a points limit the clock never runs and the limit ends the game; with
// option 0 the game ends after 180 seconds.
TEST_F(QuadrelGameTest, SuperSquaresEndByPointsOrByTheClock) {
    const struct {
        u32 option;
        u32 seconds;
        s32 limit;
    } cases[] = {{0, 180, 0}, {1, 300, 0}, {3, 600, 25}, {5, 600, 100}, {9, 300, 0}};
    for (const auto& c : cases) {
        StartGame(5);
        m_Game->m_Options.optionScoreAndTimeLimit = c.option;
        u32 duration = 0;
        Machine().CalcRoundDuration(duration);
        EXPECT_EQ(duration, c.seconds) << c.option;
        EXPECT_EQ(Rounds().m_PointsLimit, c.limit) << c.option;
        Rounds().InitRounds(1, 4, 1, duration);
        Rounds().SimUpdate(Now());
        Machine().InitSuperSquaresAdvancedGame();
        EXPECT_EQ(Rounds().m_RoundTimerStopped, c.limit != 0) << c.option;
        for (u32 frame = 0; frame < c.seconds * 25 - 1; ++frame) {
            Rounds().SimUpdate((AdvanceTicks(120), Now()));
        }
        EXPECT_FALSE(Machine().IsGameEndTriggered()) << c.option;
        Rounds().SimUpdate((AdvanceTicks(120), Now()));
        EXPECT_EQ(Machine().IsGameEndTriggered(), c.limit == 0) << c.option;
        m_Game->m_Players[1].SetScoreNow(static_cast<u32>(std::max(c.limit, 0)));
        EXPECT_EQ(Machine().IsGameEndTriggered(), true) << c.option;
    }
}

// The tide round's clock is in seconds like every other round's: 180 s.
TEST_F(QuadrelGameTest, ATideRoundLastsThreeMinutes) {
    StartGame(3);
    Rounds().InitRounds(1, 4, 1, 0);
    Machine().InitTideModeGame();
    EXPECT_EQ(Machine().m_TurnsUntilNextTide, 8u);
    EXPECT_EQ(Rounds().m_RoundTimerDuration, 180u);
    EXPECT_FLOAT_EQ(Rounds().m_RemainingRoundTime, 180000.0f);
}

// The knockout's turn time shrinks by 2 s a round from 10 s; its announcement lasts just over 2 s.
TEST_F(QuadrelGameTest, TheKnockoutsTurnTimeAndAnnouncement) {
    for (const u32 round : {0u, 4u}) {
        StartGame(0, 6);
        Rounds().InitRounds(5, 1, 1, 0);
        Rounds().m_CurrentRound = round;
        Machine().SetState(&Machine().m_StartRoundState);
        EXPECT_EQ(Machine().m_NoneFixedTurnDuration, round == 0 ? 10u : 2u);
        AdvanceTicks(6000);
        Machine().SimUpdate(Now());
        EXPECT_EQ(Machine().m_CurrentState, &Machine().m_StartRoundState) << "2.0 s is not past";
        AdvanceTicks(1);
        Machine().SimUpdate(Now());
        EXPECT_NE(Machine().m_CurrentState, &Machine().m_StartRoundState);
    }
}

// Resolving a tie, a player with no lives is out of the round before the first turn.
TEST_F(QuadrelGameTest, ATieBreakPlayerWithoutLivesIsOut) {
    StartGame(0, 5, 2);
    m_Game->m_Options.reasonForGameShowMiniGame = eReasonForMiniGame_Tie;
    m_Game->m_Options.gameShowLives[0] = 2;
    m_Game->m_Options.gameShowLives[1] = 0;
    Rounds().InitRounds(1, 2, 1, 0);
    Machine().PlayerOrderStateCompleted();
    EXPECT_FALSE(Rounds().IsEliminated(m_Game->GetTurnIdFromPlayerId(0)));
    EXPECT_TRUE(Rounds().IsEliminated(m_Game->GetTurnIdFromPlayerId(1)));
    EXPECT_EQ(m_Game->m_Players[0].m_ScoreManager.mLivesRemaining, 2);
    EXPECT_TRUE(m_Game->m_Players[1].m_ScoreManager.mEnableLives);
}

// A person to move first is asked to take the remote; a computer starts at once.
TEST_F(QuadrelGameTest, OnlyAPersonIsAskedForTheRemoteAtTheStart) {
    for (const u32 first : {0u, 2u}) {
        StartGame();
        Rounds().InitRounds(1, 4, 1, 0);
        std::swap(Chips().m_SpinChipInfo[0].m_ChipId, Chips().m_SpinChipInfo[first].m_ChipId);
        Traced("");
        Machine().SetState(&Machine().m_StartOriginalGameState);
        EXPECT_EQ(Traced("QuadrelGame: player ").size(), first == 0 ? 1u : 0u) << first;
        EXPECT_EQ(m_Game->m_ActivePlayer, static_cast<s32>(first));
        Machine().SimUpdate(Now());
        EXPECT_EQ(Machine().m_CurrentState, &Machine().m_StartTurnState) << Machine().CurrentStateName();
    }
}

TEST_F(QuadrelGameTest, TurnsPerRound) {
    const struct {
        u32 mode, round, humans, ai, turns;
    } cases[] = {{2, 0, 1, 2, 2}, {2, 0, 1, 0, 1}, {2, 9, 3, 0, 1}, {0, 0, 1, 3, 1}};
    for (const auto& c : cases) {
        StartGame(c.mode, c.round, c.humans);
        m_Game->m_Options.numAiPlayers = c.ai;
        u32 turns = 0;
        Machine().CalcNumTurnsPerRound(turns);
        EXPECT_EQ(turns, c.turns) << c.mode << "/" << c.round << "/" << c.ai;
    }
}

// [SECTION] Turns

// A rack filled without a line in the original game is a draw: the draw animation, the rack emptied,
// then the next round, or the end when a player already has the wins needed.
TEST_F(QuadrelGameTest, AFullRackWithoutALineIsADraw) {
    for (const bool decided : {false, true}) {
        StartGame();
        Rounds().InitRounds(1, 4, 1, 0);
        m_Game->m_Players[3].SetScoreNow(decided ? 1 : 0);
        FillWithoutALine();
        ASSERT_TRUE(Rack().IsRackFull());
        Machine().SetState(&Machine().m_EndTurnState);
        Traced("");
        Frame();
        EXPECT_EQ(Traced("QuadrelGame: the mascot plays "), (std::vector<std::string>{"\"Generic_Draw\"\n"}));
        EXPECT_EQ(Machine().m_CurrentState, &Machine().m_EmptyingRackState);
        for (u32 frame = 0; frame < 500 && Machine().m_CurrentState == &Machine().m_EmptyingRackState; ++frame) {
            Frame();
        }
        if (decided) {
            EXPECT_TRUE(Machine().m_QuitGame);
        } else {
            EXPECT_FALSE(Machine().m_QuitGame);
            EXPECT_NE(Machine().m_CurrentState, &Machine().m_EmptyingRackState);
            EXPECT_TRUE(Rack().IsRackEmpty());
        }
    }
}

// A line made by the chip that fills the rack wins: lines are looked for before a full rack.
TEST_F(QuadrelGameTest, ALineOnTheLastChipIsAWin) {
    StartGame();
    FillWithoutALine();
    // Column 0 holds colours 0, 2, 0, 2, ... upwards: make its bottom four front slots red.
    Rack().RemoveChip(0, 1, 0);
    Rack().RemoveChip(0, 3, 0);
    Build({{0, 1, 0, 0}});
    Rack().InsertChipDirect(Take(0), 0, 3, 0);
    ASSERT_TRUE(Rack().IsRackFull());
    Machine().SetState(&Machine().m_EndTurnState);
    Machine().SimUpdate(Now());
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_ShowingWinLineState);
}

// With one person the quickest line enters the whole seconds since the round started; with two people
// nothing is entered.
TEST_F(QuadrelGameTest, TheQuickestLineIsEnteredOnlyWithOnePerson) {
    for (const u32 humans : {1u, 2u}) {
        gQuorvaneProfileManager.Reset();
        gQuorvaneProfileManager.AddPlayer(7);
        StartGame(0, 0, humans);
        cHighscoresTable* table = gHighscoresSave.GetHighscoresTable(eQUADREL, eHighscoresTables_QuadrelClassicQuickest);
        ASSERT_NE(table, nullptr);
        std::fill(std::begin(table->entries), std::end(table->entries), sHighscoresEntry{});
        table->numEntries = 0;
        m_Game->SetActivePlayer(0);
        Rounds().m_RoundStartTime = Now();
        AdvanceTicks(59999 * 3);
        Machine().EndTurnStateCompleted(eEndTurnStateResult_WinLine);
        EXPECT_EQ(Machine().m_CurrentState, &Machine().m_ShowingWinLineState);
        EXPECT_FALSE(m_Game->m_RewardsManager.mFastLintuTime[0]) << "59.999 s is no fast line";
        if (humans == 1) {
            ASSERT_EQ(table->numEntries, 1);
            EXPECT_EQ(table->entries[0].value, 59);
        } else {
            EXPECT_EQ(table->numEntries, 0);
        }
    }
}

// Two people on one controller: the pad prompt comes each time it passes to the other person, never
// for a computer's turn.
TEST_F(QuadrelGameTest, ASharedControllerIsPassedBetweenPeopleOnly) {
    for (const u32 profile : {7u, 8u}) {
        ASSERT_TRUE(gQuorvaneProfileManager.AddPlayer(profile));
    }
    gQuorvaneProfileManager.m_Player[0].controller = 0;
    gQuorvaneProfileManager.m_Player[1].controller = 0;
    QuadrelOptions options;
    options.numLocalPlayers = 2;
    options.playerTypes[0] = 4;
    options.playerTypes[1] = 4;
    StartWith(options);
    ASSERT_TRUE(m_Game->m_Options.ControllerSharing(0));
    Rounds().InitRounds(1, 4, 1, 0);
    for (u32 turn = 0; turn < 4; ++turn) {
        Rounds().SetTurnPlayerId(turn, m_Game->GetPlayerIdFromTurnId(turn));
    }
    std::string asked;
    for (u32 turn = 0; turn < 8; ++turn) {
        Traced("");
        Machine().SetState(&Machine().m_NextPlayerTurnState);
        asked += Traced("QuadrelGame: player ").empty() ? "-" : std::to_string(m_Game->m_ActivePlayer);
    }
    // The spin's order is 0, 1, 2, 3 before any spin: each person's turn passes the remote on.
    EXPECT_EQ(asked, "1--01--0");
}

// [SECTION] Grid selector

// The computer's cursor walks one column a step, then the board, each step more than 150 ms after the
// last, and drops at the next step once there.
TEST_F(QuadrelGameTest, TheComputersCursorWalksToItsSlot) {
    StartGame();
    m_Game->SetActivePlayer(1);
    QuadrelGridSelector& selector = Selector();
    selector.m_Active = true;
    selector.SetDeployingChip();
    ASSERT_NE(selector.m_pChip, nullptr);
    selector.m_AIColumn = 4;
    selector.m_AILayer = 1;
    selector.m_AIMoveTimer = Now();
    const sQuorvaneGameInput none{};
    std::vector<std::pair<int, int>> cursor;
    for (int step = 0; step < 5; ++step) {
        AdvanceTicks(450);
        selector.UpdateInput(none);
        EXPECT_EQ(selector.m_CurrentColumn, step == 0 ? 0 : cursor.back().first) << "150 ms is not past";
        AdvanceTicks(3);
        selector.UpdateInput(none);
        cursor.emplace_back(selector.m_CurrentColumn, selector.m_CurrentLayer);
    }
    EXPECT_EQ(cursor, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}}));
    EXPECT_EQ(Rack().CountOccupiedSlots(), 0u);
    AdvanceTicks(453);
    selector.UpdateInput(none);
    EXPECT_NE(Rack().GetChip(4, 0, 1), nullptr);
    EXPECT_EQ(selector.m_pChip, nullptr);
    EXPECT_FALSE(selector.m_Active);
}

// The pointer picks the nearest slot's column; the current slot counts 0.9 of its distance, so a cursor
// exactly between two columns keeps the current one, and otherwise the first of equals wins.
TEST_F(QuadrelGameTest, ThePointerKeepsTheColumnWhenBetweenTwo) {
    cVector slots[7][2];
    for (int column = 0; column < 7; ++column) {
        slots[column][0] = cVector(100.0f * static_cast<f32>(column), 200.0f, 0.0f, 0.0f);
        slots[column][1] = cVector(100.0f * static_cast<f32>(column), 300.0f, 0.0f, 0.0f);
    }
    const struct {
        f32 x;
        u32 column, layer, chosen;
    } cases[] = {{250.0f, 3, 0, 3}, {250.0f, 2, 0, 2}, {250.0f, 0, 0, 2}, {250.0f, 3, 1, 2}, {640.0f, 0, 0, 6}, {-50.0f, 6, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(QuadrelGridSelector::NearestColumn(slots, c.x, 200.0f, c.column, c.layer), c.chosen) << c.x << " from " << c.column;
    }
}

// Off screen, the pad moves the held chip between columns 0 and 6 and no further; without a chip in
// hand it moves nothing.
TEST_F(QuadrelGameTest, ThePadMovesTheColumnWithinTheRack) {
    StartGame();
    gInGameFlow.m_Running = true;
    m_Game->m_PointerOn = true;
    m_Game->SetActivePlayer(0);
    QuadrelGridSelector& selector = Selector();
    selector.m_Active = true;
    const auto press = [&](eQuorvaneInputs button) {
        sQuorvaneGameInput input{};
        input.aButtons[button].Set(true, true);
        selector.UpdateGridPosition(input);
        return static_cast<int>(selector.m_CurrentColumn);
    };
    EXPECT_EQ(press(eDPadRight), 0) << "no chip in hand";
    selector.SetDeployingChip();
    ASSERT_NE(selector.m_pChip, nullptr);
    EXPECT_EQ(press(eDPadLeft), 0);
    for (int column = 1; column <= 6; ++column) {
        EXPECT_EQ(press(eDPadRight), column);
    }
    EXPECT_EQ(press(eDPadRight), 6);
    EXPECT_EQ(press(eDPadLeft), 5);
}

// The chip types cycle front checker, back checker, blocker; up from a back checker with no blocker
// left comes round to a front checker.
TEST_F(QuadrelGameTest, UpFromABackCheckerWithoutBlockersGivesAFrontChecker) {
    StartGame();
    QuadrelGridSelector& selector = Selector();
    selector.SetDeployingChip();
    selector.SelectDeployChipType(QuadrelGridSelector::kForward);
    EXPECT_EQ(selector.m_ChipDeployState, 1u);
    EXPECT_EQ(selector.m_CurrentLayer, 1);
    selector.SelectDeployChipType(QuadrelGridSelector::kForward);
    EXPECT_EQ(selector.m_ChipDeployState, 2u) << "a blocker while there are some";
    EXPECT_EQ(selector.m_CurrentChipType, eChipType_Blocker);
    selector.SelectDeployChipType(QuadrelGridSelector::kBackward);
    EXPECT_EQ(selector.m_ChipDeployState, 1u);
    while (Chips().GetNumberBlockersInSilo(0) != 0) {
        Take(0, eChipType_Blocker);
    }
    selector.SelectDeployChipType(QuadrelGridSelector::kForward);
    EXPECT_EQ(selector.m_ChipDeployState, 0u);
    EXPECT_EQ(selector.m_CurrentLayer, 0);
    EXPECT_EQ(selector.m_CurrentChipType, eChipType_Checker);
    ASSERT_NE(selector.m_pChip, nullptr);
    EXPECT_TRUE(selector.m_pChip->IsChecker());
}

// The classic game plays blockers only, and its chip type cannot be changed.
TEST_F(QuadrelGameTest, TheClassicGamePlaysBlockersOnly) {
    StartGame(1);
    Rounds().InitRounds(1, 2, 1, 0);
    Machine().InitOriginalModeGame();
    QuadrelGridSelector& selector = Selector();
    selector.StartPlayerTurn();
    ASSERT_NE(selector.m_pChip, nullptr);
    EXPECT_TRUE(selector.m_pChip->IsBlocker());
    selector.SelectDeployChipType(QuadrelGridSelector::kForward);
    selector.SelectDeployChipType(QuadrelGridSelector::kBackward);
    EXPECT_EQ(selector.m_CurrentChipType, eChipType_Blocker);
    EXPECT_TRUE(selector.m_pChip->IsBlocker());
}

// A blocker lands on the higher of its column's two boards, and nowhere when either board is full.
TEST_F(QuadrelGameTest, ABlockersLandingRowNeedsBothBoards) {
    StartGame();
    GiveCheckers(1, 40);
    for (int row = 0; row < 6; ++row) {
        Build({{2, row, 0, 0}});
    }
    Build({{3, 0, 1, 0}, {3, 1, 1, 0}});
    QuadrelGridSelector& selector = Selector();
    const struct {
        u8 column;
        EChipType type;
        u8 layer;
        s32 row;
    } cases[] = {{2, eChipType_Checker, 1, 0}, {2, eChipType_Checker, 0, -1}, {2, eChipType_Blocker, 0, -1},
                 {3, eChipType_Blocker, 0, 2}, {3, eChipType_Checker, 0, 0},  {4, eChipType_Blocker, 0, 0}};
    for (const auto& c : cases) {
        selector.m_CurrentColumn = c.column;
        selector.m_CurrentLayer = c.layer;
        selector.m_CurrentChipType = c.type;
        EXPECT_EQ(selector.LandingRow(), c.row) << static_cast<int>(c.column) << "/" << c.type << "/" << static_cast<int>(c.layer);
    }
}

// [SECTION] Cameras

// The deploy switch does nothing while the deploy camera is current (as after Reset); after another
// camera it switches back and turns the grid selector on.
TEST_F(QuadrelGameTest, TheHighDeploySwitchOnlyLeavesAnotherCamera) {
    StartGame();
    QuadrelCameraManager& cameras = m_Game->m_CameraManager;
    cameras.Reset();
    cameras.SwitchToHighDeployChipCamera();
    EXPECT_FALSE(Selector().m_Active);
    cameras.SwitchToRainModeCamera();
    EXPECT_EQ(cameras.m_CameraMode, QuadrelCameraManager::eCameraMode_RainMode);
    cameras.SwitchToHighDeployChipCamera();
    EXPECT_EQ(cameras.m_CameraMode, QuadrelCameraManager::eCameraMode_DeployChip);
    EXPECT_TRUE(Selector().m_Active);
    m_Game->m_bEditorEnabled = true;
    m_Game->m_Editor.SetActive(true);
    cameras.SwitchToWinLineCamera();
    EXPECT_EQ(cameras.m_CameraMode, QuadrelCameraManager::eCameraMode_DeployChip) << "not while editing";
}

TEST_F(QuadrelGameTest, TheCameraTransitionsWhileTheBlendTimerRuns) {
    QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    const QuorvaneRailCamera::BlendingMethod blending = camera.m_Blending;
    const bool active = camera.mActive;
    const GameTimer timer = camera.m_CameraBlendTimer;
    camera.m_Blending = QuorvaneRailCamera::e_LINEAR;
    camera.mActive = true;
    camera.m_CameraBlendTimer.CountDownMs(300);
    QuadrelCameraManager cameras;
    EXPECT_TRUE(cameras.IsTransitioning());
    camera.m_CameraBlendTimer.CountDownMs(0);
    EXPECT_FALSE(cameras.IsTransitioning()) << "the blend is still named, but its time is out";
    camera.m_Blending = blending;
    camera.mActive = active;
    camera.m_CameraBlendTimer = timer;
}

// [SECTION] Game-show challenges

// The end of a challenge's turn in a variant: the awards it makes, as "text points[ from the clock]".
class QuadrelVariantTest : public QuadrelGameTest {
protected:
    std::vector<std::string> EndTurn(EndTurnStateResult result, f32 msLeft) {
        Rounds().m_TurnTimerDuration = 30;
        Rounds().m_RemainingTurnTime = msLeft;
        Traced("");
        Machine().VariantEndTurnCompleted(result);
        return Awards();
    }
    std::vector<std::string> Awards() {
        std::vector<std::string> awards;
        for (const std::string& line : Traced("QuadrelGame: ")) {
            if (line.rfind("award ", 0) == 0 || line.rfind("combo ", 0) == 0) {
                awards.push_back(line.substr(0, line.size() - 1));
            }
        }
        return awards;
    }
    QuadrelPlayer& Active() { return m_Game->m_Players[m_Game->ActivePlayerSlot()]; }
};

TEST_F(QuadrelVariantTest, FindingTheFourPaysTenAndTheTimeBonus) {
    for (const u32 variant : {5u, 7u}) {
        StartGame(0, variant);
        EXPECT_EQ(EndTurn(eEndTurnStateResult_WinLine, 7350.0f),
                  (std::vector<std::string>{"award \"10\" for 10 points", "award \"%1\" for 73 points from the clock"}));
        EXPECT_EQ(Machine().m_CurrentState, &Machine().m_ShowingWinLineState);
        // In the last tenth of a second the bonus is 0 and only the find pays.
        EXPECT_EQ(EndTurn(eEndTurnStateResult_WinLine, 99.0f), (std::vector<std::string>{"award \"10\" for 10 points"}));
        // A wrong guess is no line: nothing, and the rack empties.
        EXPECT_EQ(EndTurn(eEndTurnStateResult_NextPlayer, 5000.0f), std::vector<std::string>{});
        EXPECT_EQ(Machine().m_CurrentState, &Machine().m_EmptyingRackState);
    }
}

TEST_F(QuadrelVariantTest, TheKnockoutPaysAThousandAndTheBonusTimesTheRound) {
    StartGame(0, 6);
    Rounds().m_CurrentRound = 3;
    EXPECT_EQ(EndTurn(eEndTurnStateResult_WinLine, 2500.0f),
              (std::vector<std::string>{"award \"%1\" for 1000 points", "award \"$QuadrelHUDTimeRemaining\" for 75 points from the clock"}));
    Rounds().m_CurrentRound = 1;
    EXPECT_EQ(EndTurn(eEndTurnStateResult_WinLine, 2500.0f),
              (std::vector<std::string>{"award \"%1\" for 1000 points", "award \"%1\" for 25 points from the clock"}));
}

// A lone player knocked out has no turn left to go on with: the game ends.
TEST_F(QuadrelVariantTest, ALoneKnockedOutPlayerEndsTheGame) {
    StartGame(0, 6);
    Rounds().InitRounds(5, 1, 1, 0);
    Rounds().m_CurrentRound = 2;
    Rounds().m_CurrentTurn = 0;
    EndTurn(eEndTurnStateResult_NextPlayer, 0.0f);
    EXPECT_TRUE(Rounds().IsEliminated(0));
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_PlayerEliminatedState);
    Machine().PlayerEliminatedStateCompleted();
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_EmptyingRackState);
    Machine().EmptyingRackStateCompleted();
    EXPECT_TRUE(Machine().m_QuitGame);
}

TEST_F(QuadrelVariantTest, TheChainChallengePaysTheBonusPerLine) {
    struct Case {
        u32 score;
        u32 lines;
        std::vector<std::string> awards;
    } cases[] = {{200, 1, {"award \"%1\" for 120 points from the clock"}},
                 {200, 2, {"award \"$QuadrelHUDTimeRemaining\" for 240 points from the clock"}},
                 {200, 0, {"award \"%1\" for 0 points from the clock"}},
                 {0, 0, {}}};
    for (const Case& c : cases) {
        StartGame(0, 8);
        Active().SetScoreNow(c.score);
        Machine().m_ChipsLeft = 0;
        Machine().m_NumLintusThisTurn = c.lines;
        EXPECT_EQ(EndTurn(eEndTurnStateResult_NextPlayer, 12000.0f), c.awards) << c.score << " points, " << c.lines << " lines";
        EXPECT_EQ(Machine().m_CurrentState, &Machine().m_EmptyingRackState);
    }
    // With checkers left the player places another.
    StartGame(0, 8);
    Machine().m_ChipsLeft = 2;
    EXPECT_EQ(EndTurn(eEndTurnStateResult_NextPlayer, 12000.0f), std::vector<std::string>{});
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_DeployingState);
}

// Lines scored together by one chip pay (lines - 1) times their points and count for the challenge.
TEST_F(QuadrelVariantTest, LinesScoredTogetherPayACombo) {
    struct Case {
        u32 lines;
        const char* sound;
        std::string combo;
    } cases[] = {{2, "combo_1", "combo of 2 lines, \"$QuadrelHUDScoreCombo\" for 20 points"},
                 {3, "combo_2", "combo of 3 lines, \"$QuadrelHUDScoreSuperCombo\" for 60 points"},
                 {4, "combo_3", "combo of 4 lines, \"$QuadrelHUDScoreMegaCombo\" for 90 points"},
                 {1, nullptr, ""}};
    for (const Case& c : cases) {
        StartGame(0, 8);
        Active().m_ScoreMultiplier = c.lines;
        Active().m_MultiplierScore = c.lines * 10 - (c.lines == 4 ? 10 : 0);
        Traced("");
        Played();
        Machine().VariantRemoveWinLinesCompleted();
        EXPECT_EQ(Awards(), c.sound != nullptr ? std::vector<std::string>{c.combo} : std::vector<std::string>{}) << c.lines;
        EXPECT_EQ(Played(), c.sound != nullptr ? std::vector<std::string>{c.sound} : std::vector<std::string>{});
        EXPECT_EQ(Machine().m_NumLintusThisTurn, c.lines);
        EXPECT_EQ(Active().m_ScoreMultiplier, 0u);
        EXPECT_EQ(Machine().m_CurrentState, &Machine().m_EndTurnState);
    }
}

TEST_F(QuadrelVariantTest, ClearingTheColourPaysDoubleTheBonusAndTheClearBonus) {
    StartGame(0, 10);
    EXPECT_EQ(EndTurn(eEndTurnStateResult_PlayAgain, 5000.0f),
              (std::vector<std::string>{"award \"%1\" for 100 points from the clock", "award \"$QuadrelHUDBoardClearBonus\" for 200 points"}));
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_EmptyingRackState);
    StartGame(0, 10);
    EXPECT_EQ(EndTurn(eEndTurnStateResult_PlayAgain, 0.0f), std::vector<std::string>{}) << "a time-out pays nothing";
    // A chip of the colour still in the rack: another placing.
    StartGame(0, 10);
    Build({{0, 0, 0, static_cast<int>(m_Game->GetColourFromPlayerId(m_Game->ActivePlayerSlot()))}});
    EXPECT_EQ(EndTurn(eEndTurnStateResult_PlayAgain, 5000.0f), std::vector<std::string>{});
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_DeployingState);
}

TEST_F(QuadrelVariantTest, TheBoardBlasterWithoutALineShowsTheBonusForNothing) {
    StartGame(2, 11);
    Active().SetScoreNow(40);
    Machine().m_NumLintusThisTurn = 0;
    EXPECT_EQ(EndTurn(eEndTurnStateResult_Draw, 20000.0f), (std::vector<std::string>{"award \"%1\" for 0 points from the clock"}));
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_EmptyingRackState);
}

// [SECTION] Whole games

// One person who drops whatever is held every third frame and sweeps the column right and left, against
// three computers at each difficulty:
// the original game reaches its result, its states passing set-up, turns and the end in that order.
TEST_F(QuadrelGameTest, WholeOriginalGamesEndWithAResult) {
    for (u32 difficulty = 0; difficulty < 3; ++difficulty) {
        EndGame();
        QuadrelOptions options;
        options.numLocalPlayers = 1;
        options.numAiPlayers = 3;
        options.optionAIDifficultyOriginal = difficulty;
        StartWith(options);
        gInGameFlow.m_Running = true;
        Traced("");
        m_Game->StartGameplay();
        bool running = true;
        u32 frames = 0;
        for (; running && frames < 20000; ++frames) {
            InputManager::mQuorvaneStruct[0] = sQuorvaneGameInput{};
            if (frames % 3 == 0) {
                Press(0, eButton1);
            } else if (frames % 3 == 1) {
                Press(0, (frames / 21) % 2 == 0 ? eDPadRight : eDPadLeft);
            }
            running = Frame();
        }
        EXPECT_FALSE(running) << "difficulty " << difficulty << " still in " << Machine().CurrentStateName();
        const std::vector<std::string> states = Traced("QuadrelGame: state ");
        ASSERT_GE(states.size(), 8u);
        const std::vector<std::string> setUp(states.begin(), states.begin() + 6);
        EXPECT_EQ(setUp, (std::vector<std::string>{"(null) -> AsyncRegisterState\n", "AsyncRegisterState -> StartRoundsState\n",
                                                   "StartRoundsState -> PlayerOrderState\n", "PlayerOrderState -> StartRoundState\n",
                                                   "StartRoundState -> StartOriginalGameState\n",
                                                   "StartOriginalGameState -> StartTurnState\n"}));
        EXPECT_EQ(states.back(), "EmptyingRackState -> (null)\n");
        u32 best = 0;
        for (const QuadrelPlayer& player : m_Game->m_Players) {
            best = std::max(best, player.GetScore());
        }
        EXPECT_EQ(best, 1u) << "one round, won by a line";
    }
}

// The advanced modes and one round of each challenge played whole, with one scripted person (A every
// third frame, the column swept right and left) and the computer in the other seats: each game ends,
// having passed through the state its mode is about.
TEST_F(QuadrelGameTest, AdvancedModesAndChallengesEnd) {
    struct Case {
        u32 mode;
        u32 round;
        const char* state;
    } cases[] = {{2, 0, "RainingChipsState"},  {3, 0, "NewTideState"},      {4, 0, "DeployingState"},
                 {5, 0, "DeployingState"},     {0, 5, "DeployingState"},     {0, 6, "DeployingState"},
                 {0, 7, "DeployingState"},     {0, 8, "DeployingState"},     {2, 9, "RainingChipsState"},
                 {0, 10, "DeployingState"},    {2, 11, "ShootingChipsState"}};
    for (const Case& c : cases) {
        EndGame();
        QuadrelOptions options;
        options.gameMode = c.mode;
        options.isGameShowMiniGame = c.round != 0;
        options.gameShowMiniGameID = c.round;
        options.numLocalPlayers = 1;
        options.numAiPlayers = c.round != 0 ? 0 : 3;
        options.playerTypes[0] = QuorvaneGameOptions::kLocalPlayerType;
        options.optionScoreAndTimeLimit = 0;
        StartWith(options);
        gInGameFlow.m_Running = true;
        Traced("");
        m_Game->StartGameplay();
        bool running = true;
        u32 frames = 0;
        for (; running && frames < 100000; ++frames) {
            InputManager::mQuorvaneStruct[0] = sQuorvaneGameInput{};
            if (frames % 3 == 0) {
                Press(0, eButton1);
            } else if (frames % 3 == 1) {
                Press(0, (frames / 21) % 2 == 0 ? eDPadRight : eDPadLeft);
            }
            running = Frame();
        }
        EXPECT_FALSE(running) << "mode " << c.mode << ", round " << c.round << " still in " << Machine().CurrentStateName();
        bool passed = false;
        for (const std::string& line : Traced("QuadrelGame: state ")) {
            passed = passed || line.find(std::string("-> ") + c.state) != std::string::npos;
        }
        EXPECT_TRUE(passed) << "mode " << c.mode << ", round " << c.round << " never entered " << c.state;
    }
}

}  // namespace
}  // namespace QuadrelTest
