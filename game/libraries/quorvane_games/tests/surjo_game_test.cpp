// The tweezers game's rules and flow: the graded deck, the pre-op draw, ranking, lives and placings,
// the end conditions, the seats' controllers, and the transitions between the game's states with
// minigames whose results the test scripts.
#include <algorithm>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "Games/Surjo/SurjoGame.h"
#include "Games/Surjo/SurjoRewardsManager.h"
#include "hybrids/Quorvane/HybridQuorvaneGamePieces.h"
#include "surjo_minigame_fixture.h"

namespace {

// Reports the result the test queued at its second update after Begin, so its state lasts a step.
template <typename Base>
class Scripted : public Base {
public:
    explicit Scripted(SurjoMinigameType type) : m_Type(type) {}
    SurjoMinigameType GetType() const override { return m_Type; }
    // The call names SurjoMinigame::Begin, so any Begin that Base overrides is passed over and
    // only the common start runs. The counters are set afresh on each Begin, but m_Results is
    // kept: a minigame begun twice in one turn takes its second result from the same queue.
    void Begin(const cTime& now, const Callback1<MinigameResult>& callback) override {
        SurjoMinigame::Begin(now, callback);
        ++m_Begun;
        m_Running = true;
        m_Updates = 0;
    }
    void Update(const cTime& now) override {
        SurjoMinigame::Update(now);
        // The order of the tests matters. A stopped minigame counts no updates, and a running one
        // with an empty queue goes on counting without ever reporting. A test can therefore hold
        // the game in a state for as long as it likes: once a result is queued after the second
        // update, the very next update delivers it.
        if (m_Running && ++m_Updates >= 2 && !m_Results.empty()) {
            // The running flag is cleared and the result taken off the queue before the callback
            // runs. If the callback began this minigame again, clearing the flag afterwards would
            // stop the new run, and the old result would still be first in the queue.
            m_Running = false;
            const MinigameResult result = m_Results.front();
            m_Results.pop_front();
            this->m_Callback(result);
        }
    }
    SurjoMinigameType m_Type;
    std::deque<MinigameResult> m_Results;
    u32 m_Begun = 0;
    u32 m_Updates = 0;
    bool m_Running = false;
};

// Drives a whole SurjoGame with scripted minigames in place of the real ones. Tests either set the
// game's fields and call one rule directly, or call BeginGame and step the clock while the names
// of the states passed through gather in visited.
class SurjoGameTest : public SurjoMinigameFixture {
protected:
    static constexpr u32 kParts = 12;

    void SetUp() override {
        SurjoMinigameFixture::SetUp();
        // Init and Reset come before the wiring below, so that the scripted minigames and the
        // test's board and parts replace whatever those two calls have set up.
        game.Init();
        game.Reset();
        game.SetBoard(&board);
        game.SetHUD(&hud);
        game.SetRewardsManager(&rewards);
        // Part i is worth 100 (i + 1), so the deck's order follows the index.
        board.m_NumParts = kParts;
        for (u32 i = 0; i < kParts; ++i) {
            partData[i].m_Score = 100 * (i + 1);
            board.m_Parts[i].data = &partData[i];
        }
        // A head without animations would never show the turn's result.
        board.m_HeadAnimationActive = false;
        game.m_CavitySelect = &select;
        game.m_ExtractionGames[0] = &extraction;
        game.m_ExtractionGameCount = 1;
        game.m_EmergencyGames[0] = &emergency;
        game.m_EmergencyGameCount = 1;
        game.m_PreSjGames[0] = &preop;
        game.m_PreSjGameCount = 1;
        // Every elimination slot gets the same scripted round. The count is left as the game set
        // it, so tests of the bag compare with m_EliminationGameCount and not with a fixed number.
        for (u32 i = 0; i < game.m_EliminationGameCount; ++i) {
            game.m_EliminationGames[i] = &round;
        }
    }
    // DeInit runs while the parts, players and minigames the game points at still exist. They are
    // declared after the game and members are destroyed in reverse order, so by the time the
    // game's own destructor runs they are already gone.
    void TearDown() override {
        for (SurjoMinigame* minigame : std::initializer_list<SurjoMinigame*>{&select, &extraction, &emergency, &preop, &round}) {
            minigame->HideInstructions();
        }
        game.DeInit();
        SurjoMinigameFixture::TearDown();
    }
    // Call it once per test with at most 4, the size of players. It starts from seat 0 each time,
    // so a second call would initialise the same players again and add them twice.
    void AddPlayers(u32 count) {
        for (u32 i = 0; i < count; ++i) {
            players[i].Init(e_LOCAL_PLAYER, static_cast<s32>(i), nullptr);
            game.AddPlayer(&players[i]);
        }
    }
    // One logic step of the game; the pad screens are answered as soon as they are up.
    void StepGame() {
        SetMs(clockMs + kStepMs);
        // The screen is answered before the update, so one raised during a step stays up until the
        // next step begins.
        if (game.m_PassPadScreen.m_Package != nullptr) {
            SurjoGame::PassPadAnswered(&game);
        }
        game.Update(Now());
        // Awarded points reach a player's score over several updates of the player, so the players
        // are stepped along with the game, after it has had the chance to award something in this
        // step.
        for (u32 i = 0; i < game.m_PlayerCount; ++i) {
            players[i].SimUpdate(Now());
        }
        TakeAwards();
        // The name is read once a step and added only when it differs from the last one. A state
        // entered and left within a single update leaves no trace, and neither does one that is
        // left and entered again in the same step.
        const std::string name = game.GetCurrentStateName();
        if (visited.empty() || visited.back() != name) {
            visited.push_back(name);
        }
    }
    // Returns at once if the state is already current, and gives up silently at the limit or when
    // the game is over. Callers have to check the state or visited afterwards, or they may be
    // testing a state that was never reached.
    void StepUntilState(const std::string& name, u32 limit = 3000) {
        for (u32 i = 0; i < limit && game.GetCurrentStateName() != name && !game.GameOver(); ++i) {
            StepGame();
        }
    }
    void StepUntilOver(u32 limit = 20000) {
        for (u32 i = 0; i < limit && !game.GameOver(); ++i) {
            StepGame();
        }
    }
    // The list starts with the state BeginGame itself enters, which the first StepGame might
    // already have left.
    void BeginGame() {
        game.BeginGame();
        visited = {game.GetCurrentStateName()};
    }
    // Cards are dealt from the back of m_PartsRemaining, so reading it in reverse gives the order
    // of dealing. With {4, 2, 7} remaining, 7 is dealt first and 4 last.
    std::vector<u32> DealOrder() const { return {game.m_PartsRemaining.rbegin(), game.m_PartsRemaining.rend()}; }
    // Writes the current state directly instead of going through ChangeState, so nothing is run
    // for leaving the old state or entering this one. The owner has to be set by hand for that
    // reason.
    void Enter(SurjoGame::GameState& state) {
        game.m_StateMachine.m_CurrentState = &state;
        state.m_Owner = &game;
    }

    SurjoGame game;
    SurjoRewardsManager rewards;
    cHybridSurjoPart partData[kParts];
    SurjoPlayer players[4];
    Scripted<SurjoMinigameCavitySelect> select{SURJO_MINIGAME_CAVITY_SELECTION};
    Scripted<SurjoMinigameExtraction> extraction{SURJO_MINIGAME_EXTRACTION};
    Scripted<SurjoMinigame> emergency{SURJO_MINIGAME_PULSE};
    Scripted<SurjoMinigame> preop{SURJO_MINIGAME_GERM};
    Scripted<SurjoMinigame> round{SURJO_MINIGAME_SWAB};
    std::vector<std::string> visited;
};

// [SECTION] Deck

// The first g dealt are the g cheapest parts, g = 2 x players but at least 6: enough for two passes.
TEST_F(SurjoGameTest, TheGradedDeckDealsTheCheapestPartsOfTwoPassesFirstInRandomOrder) {
    AddPlayers(4);
    const struct {
        u32 players, graded;
    } cases[] = {{1, 6}, {2, 6}, {3, 6}, {4, 8}};
    for (const auto& c : cases) {
        // Only the count changes from case to case; the four seats added above stay in place.
        game.m_PlayerCount = c.players;
        bool shuffled = false;
        for (s32 seed = 1; seed <= 8; ++seed) {
            random->SetCriticalSeed(seed);
            game.InitialiseCards(true);
            const std::vector<u32> order = DealOrder();
            ASSERT_EQ(order.size(), kParts);
            std::vector<u32> first(order.begin(), order.begin() + c.graded);
            std::vector<u32> rest(order.begin() + c.graded, order.end());
            // Both halves are sorted so that only their membership is compared. With 4 players the
            // first 8 dealt must be parts 0 to 7 in some order, and the other 4 parts 8 to 11.
            std::sort(first.begin(), first.end());
            std::sort(rest.begin(), rest.end());
            std::vector<u32> cheapest(c.graded), dearer(kParts - c.graded);
            for (u32 i = 0; i < kParts; ++i) {
                (i < c.graded ? cheapest[i] : dearer[i - c.graded]) = i;
            }
            EXPECT_EQ(first, cheapest) << c.players << " players, seed " << seed;
            EXPECT_EQ(rest, dearer) << c.players << " players, seed " << seed;
            // One seed may by chance deal parts 0 and 1 first, so it is enough that one of the
            // eight seeds does not.
            shuffled = shuffled || order[0] != 0 || order[1] != 1;
        }
        EXPECT_TRUE(shuffled) << c.players << " players";
    }
}

TEST_F(SurjoGameTest, AmongEqualPointsTheLowerIndexIsDealtFirst) {
    AddPlayers(3);  // g = 6
    for (u32 i = 0; i < kParts; ++i) {
        partData[i].m_Score = 50;
    }
    game.InitialiseCards(true);
    std::vector<u32> first = DealOrder();
    first.resize(6);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<u32>{0, 1, 2, 3, 4, 5}));
}

// [SECTION] Ranking, lives and placings

TEST_F(SurjoGameTest, RankingKeepsTurnOrderForEqualScoresAndFindsTheGroupTiedAtTheBottom) {
    // The field firstLoser is an index into order, not a seat. For 10, 30, 30, 5 the order is 1,
    // 2, 0, 3: two seats share the top, and the lowest score stands alone at index 3. When all are
    // equal nobody loses, and firstLoser equals the number of seats.
    struct Case {
        std::vector<u32> scores;
        std::vector<u32> order;
        u32 winners, firstLoser, losers;
    };
    const Case cases[] = {
        {{10, 30, 30, 5}, {1, 2, 0, 3}, 2, 3, 1},
        {{7, 7, 7, 7}, {0, 1, 2, 3}, 4, 4, 0},
        {{1, 9, 1}, {1, 0, 2}, 1, 1, 2},
        {{4, 2}, {0, 1}, 1, 1, 1},
    };
    AddPlayers(4);
    for (const Case& c : cases) {
        game.m_ActivePlayerCount = static_cast<u32>(c.scores.size());
        for (u32 i = 0; i < game.m_ActivePlayerCount; ++i) {
            game.m_ActivePlayers[i] = i;
            players[i].SetScore(c.scores[i]);
        }
        game.DetermineResults();
        EXPECT_EQ(std::vector<u32>(game.m_ResultOrder, game.m_ResultOrder + game.m_ResultCount), c.order);
        EXPECT_EQ(game.m_WinnerCount, c.winners);
        EXPECT_EQ(game.m_FirstLoser, c.firstLoser);
        EXPECT_EQ(game.m_LoserCount, c.losers);
    }
}

TEST_F(SurjoGameTest, ATieBreakOfThreeEndsWithPlacingsByDropOutOrder) {
    AddPlayers(3);
    game.m_GameMode = SurjoGame::GAMEMODE_SINGLE_ROUND;
    game.m_TieBreaker = true;
    const u32 scores[3] = {20, 40, 5};
    for (u32 i = 0; i < 3; ++i) {
        players[i].m_Lives = 1;
        players[i].SetScore(scores[i]);
    }
    game.RebuildActivePlayers();
    game.m_NextInOrder = 0;
    // One call settles the whole tie-break without another round. Seat 2 with 5 points goes first,
    // then seat 0 with 20, which leaves seat 1 with 40. The scores are then overwritten with the
    // placings, so a higher number is a better place.
    EXPECT_EQ(game.NextAfterSingleRound(), &game.m_GameEnd);
    EXPECT_EQ(players[2].GetScore(), 1u);  // out first
    EXPECT_EQ(players[0].GetScore(), 2u);
    EXPECT_EQ(players[1].GetScore(), 3u);  // the last one standing
    EXPECT_EQ(game.m_EliminationCount, 2u);
}

TEST_F(SurjoGameTest, AnEliminationRoundOfEqualScoresCostsNoLifeAndDrawsAnotherMinigame) {
    AddPlayers(2);
    game.m_GameMode = SurjoGame::GAMEMODE_ELIMINATION;
    for (u32 i = 0; i < 2; ++i) {
        players[i].m_Lives = 2;
        players[i].SetScore(30);
    }
    game.RebuildActivePlayers();
    game.m_NextInOrder = 0;
    game.m_EliminationGameList.clear();
    EXPECT_EQ(game.NextAfterElimination(), &game.m_ShowInstructions);
    EXPECT_EQ(players[0].m_Lives, 2u);
    EXPECT_EQ(players[1].m_Lives, 2u);
    EXPECT_EQ(players[0].GetScore(), 0u);
    EXPECT_EQ(game.m_EliminationGameList.size(), game.m_EliminationGameCount - 1);  // a new bag was drawn from

    // A loser with one life left is listed and shown; the survivor alone ends the game.
    players[1].SetScore(10);
    players[0].SetScore(20);
    players[1].m_Lives = 1;
    EXPECT_EQ(game.NextAfterElimination(), &game.m_GameEnd);
    EXPECT_EQ(players[1].m_Lives, 0u);
    EXPECT_EQ(game.m_ActivePlayerCount, 1u);
    // The scores become placings: out in round 1, the survivor holds the next round's number.
    EXPECT_EQ(players[1].GetScore(), 1u);
    EXPECT_EQ(players[0].GetScore(), 2u);
}

// The crowd cheers a single round whose score is not 0 and at least every seat still in the game's.
TEST_F(SurjoGameTest, TheCrowdComparesARoundWithTheSeatsStillInTheGame) {
    AddPlayers(3);
    const struct {
        u32 scores[3];
        std::vector<u32> active;
        u32 current;
        SjCrowdReaction expected;
    } cases[] = {
        {{90, 40, 20}, {1, 2}, 1, CROWD_BIG_SUCCESS},  // seat 0 is out: its 90 does not count
        {{90, 40, 20}, {1, 2}, 2, CROWD_BIG_FAIL},
        {{10, 50, 50}, {0, 1, 2}, 2, CROWD_BIG_SUCCESS},  // a tie at the top
        {{0, 0, 0}, {0, 1, 2}, 0, CROWD_BIG_FAIL},        // nothing scored
    };
    for (const auto& c : cases) {
        for (u32 i = 0; i < 3; ++i) {
            players[i].SetScore(c.scores[i]);
        }
        // The active list is written directly, without touching lives, so that a seat can be out
        // while its score still stands.
        std::copy(c.active.begin(), c.active.end(), game.m_ActivePlayers);
        game.m_ActivePlayerCount = static_cast<u32>(c.active.size());
        game.m_CurrentPlayer = c.current;
        EXPECT_EQ(game.SingleRoundReaction(), c.expected) << "seat " << c.current;
    }
}

// Unsigned counts taken below 0 become huge numbers, so a round with no active seat must be
// recognised before anything is subtracted or looked up.
TEST_F(SurjoGameTest, SeatsWithoutLivesEndTheGameInsteadOfWrapping) {
    AddPlayers(2);
    game.m_GameMode = SurjoGame::GAMEMODE_ELIMINATION;
    players[0].m_Lives = players[1].m_Lives = 0;
    game.RebuildActivePlayers();
    EXPECT_EQ(game.m_ActivePlayerCount, 0u);
    game.m_NextInOrder = 0;
    EXPECT_EQ(game.NextAfterElimination(), &game.m_GameEnd);

    // A game begun so goes from its start straight to its end.
    BeginGame();
    StepUntilOver();
    EXPECT_EQ(visited, (std::vector<std::string>{"Startup", "PlayerOrder", "GameStart", "GameEnd", "(none)"}));
}

// [SECTION] Pre-op, end conditions and controllers

TEST_F(SurjoGameTest, APreOpIsForcedOnceFewerThanTwoCardsAPlayerRemainThenOnlyTheChanceHolds) {
    AddPlayers(2);
    game.m_PreSjProbability = 0.0f;  // the chance never fires, so only the rule can
    game.m_CurrentPart = SurjoGame::kNoPart;
    game.m_PartsRemaining = {0, 1, 2, 3, 4};
    game.DrawPreSj();
    EXPECT_FALSE(game.m_PreSjActive);  // 5 / 2 = 2 cards a player
    game.m_PartsRemaining = {0, 1, 2};
    game.m_CurrentPart = 3;
    game.DrawPreSj();
    EXPECT_FALSE(game.m_PreSjActive);  // the part in play counts: 4 / 2 = 2
    game.m_CurrentPart = SurjoGame::kNoPart;
    game.DrawPreSj();
    EXPECT_TRUE(game.m_PreSjActive);  // 3 / 2 = 1
    EXPECT_EQ(game.m_PreSjGame, &preop);
    game.DrawPreSj();
    EXPECT_FALSE(game.m_PreSjActive);  // one has been played
    game.m_PreSjProbability = 1.0f;
    game.DrawPreSj();
    EXPECT_TRUE(game.m_PreSjActive);
}

// Each kind is checked on both sides of its limit. The target is inclusive and any seat can meet
// it: here seat 1 reaches 1500 while seat 0 has nothing.
TEST_F(SurjoGameTest, EndConditionsByKind) {
    AddPlayers(2);
    game.m_EndCondition = SurjoGame::ENDCONDITION_TARGET_SCORE;
    game.m_TargetScore = 1500;
    players[1].SetScore(1499);
    EXPECT_FALSE(game.EndConditionMet());
    players[1].SetScore(1500);
    EXPECT_TRUE(game.EndConditionMet());

    game.m_EndCondition = SurjoGame::ENDCONDITION_CLEAR_PARTS;
    game.m_PartsRemaining = {3};
    EXPECT_FALSE(game.EndConditionMet());
    game.m_PartsRemaining.clear();
    // An empty deck is not enough while a part is in play, since a failed turn puts that part back
    // into the deck.
    game.m_CurrentPart = 3;
    EXPECT_FALSE(game.EndConditionMet());
    game.m_CurrentPart = SurjoGame::kNoPart;
    EXPECT_TRUE(game.EndConditionMet());

    game.m_EndCondition = SurjoGame::ENDCONDITION_TIMED;
    game.m_TimeRemaining.CountDownSeconds(1.0f);
    EXPECT_FALSE(game.EndConditionMet());
    // The countdown is for 1000 ms and the clock moves on by exactly that, so the time is up at
    // the limit itself, not only past it.
    SetMs(clockMs + 1000);
    game.m_TimeRemaining.Update();
    EXPECT_TRUE(game.EndConditionMet());
    EXPECT_TRUE(game.EndConditionMet());  // every later check sees it too
}

// The local types in this table give their value less 4: 5 gives 1 and 7 gives 3. Type 3 would
// give -1 by that sum, so the seat's own index is used instead. Seat 9 lies beyond the four seats
// and gets 0.
TEST_F(SurjoGameTest, ASeatsControllerComesFromItsPlayerTypeAndIsNeverNegative) {
    const u32 types[4] = {5, 0, 7, 3};
    std::copy(types, types + 4, game.m_PlayerTypes);
    EXPECT_EQ(game.ControllerOf(0), 1);
    EXPECT_EQ(game.ControllerOf(1), 1);  // not a local type: the seat's own index
    EXPECT_EQ(game.ControllerOf(2), 3);
    EXPECT_EQ(game.ControllerOf(3), 3);
    EXPECT_EQ(game.ControllerOf(9), 0);
}

// [SECTION] Transitions

// One row per code and condition of the transition table: the next state, the turn's result where the
// code sets it (-1: left alone) and the emergencies left where the code spends one.
TEST_F(SurjoGameTest, EachCodeMovesToTheStateItsModeAndCountersGive) {
    using G = SurjoGame;
    struct Row {
        u32 code;
        u32 players;
        G::GameMode mode;
        u32 emergencies;
        bool preOp;
        bool endMet;
        const char* next;
        int turnResult;
        u32 emergenciesAfter;
    };
    constexpr G::GameMode kFull = G::GAMEMODE_FULL;
    // Codes with several rows show what decides between the states. Code 9 with two players offers
    // the specialist and keeps the emergency; a lone player spends it, going from 1 to 0, and with
    // none left the turn fails. Code 13 with two players spends an emergency if there is one and
    // otherwise goes on to the specialist.
    const Row rows[] = {
        {0, 2, kFull, 0, false, false, "PlayerOrder", -1, 0},
        {1, 2, kFull, 0, false, false, "GameStart", -1, 0},
        {2, 2, G::GAMEMODE_DIAGNOSIS_DUEL, 0, false, false, "DiagnosisDuel", -1, 0},
        {2, 2, G::GAMEMODE_ELIMINATION, 0, false, false, "ShowInstructions", -1, 0},
        {2, 2, kFull, 0, false, false, "TurnStart", -1, 0},
        {3, 2, G::GAMEMODE_SINGLE_ROUND, 0, false, false, "SingleRound", -1, 0},
        {3, 2, G::GAMEMODE_ELIMINATION, 0, false, false, "SingleRound", -1, 0},
        {3, 2, kFull, 0, false, false, "DealCard", -1, 0},
        {4, 2, kFull, 0, false, false, "CavitySelection", -1, 0},
        {5, 1, kFull, 0, false, false, "Result", 0, 0},
        {6, 2, kFull, 0, true, false, "PreSurjo", -1, 0},
        {6, 2, kFull, 0, false, false, "Surjo", -1, 0},
        {7, 2, kFull, 0, false, false, "Surjo", -1, 0},
        {8, 2, kFull, 0, false, false, "Surjo", -1, 0},
        {9, 2, kFull, 1, false, false, "ShowSpecialist", -1, 1},
        {9, 1, kFull, 1, false, false, "Emergency", -1, 0},
        {9, 1, kFull, 0, false, false, "Result", 0, 0},
        {10, 2, kFull, 0, false, false, "Result", 1, 0},
        {11, 2, kFull, 0, false, false, "Result", 0, 0},
        {12, 2, kFull, 0, false, false, "Specialist", -1, 0},
        {12, 1, kFull, 0, false, false, "Surjo", -1, 0},
        {13, 2, kFull, 1, false, false, "Emergency", -1, 0},
        {13, 2, kFull, 0, false, false, "Specialist", -1, 0},
        {14, 2, kFull, 0, false, false, "Result", 0, 0},
        {15, 2, kFull, 0, false, false, "Result", 1, 0},
        {16, 2, kFull, 0, false, false, "TurnEnd", -1, 0},
        {17, 2, kFull, 0, false, true, "GameEnd", -1, 0},
        {17, 2, kFull, 0, false, false, "TurnStart", -1, 0},
        {17, 2, G::GAMEMODE_DIAGNOSIS_DUEL, 0, false, true, "GameEnd", -1, 0},
        {18, 2, kFull, 0, false, false, "(none)", -1, 0},
        {19, 2, kFull, 0, false, false, "GameEnd", -1, 0},
        {20, 2, kFull, 0, false, false, "TurnStart", -1, 0},
        {21, 2, kFull, 0, false, false, "GameEnd", -1, 0},
        {22, 2, G::GAMEMODE_SINGLE_ROUND, 0, false, false, "TurnEnd", 0, 0},
        {23, 2, G::GAMEMODE_SINGLE_ROUND, 0, false, false, "TurnEnd", 1, 0},
        {24, 2, G::GAMEMODE_ELIMINATION, 0, false, false, "ShowInstructions", -1, 0},
        {25, 2, kFull, 0, false, false, "TurnEnd", -1, 0},
    };
    AddPlayers(2);
    for (const Row& row : rows) {
        // Each row sets every input again, because the transition of the row before may have
        // changed scores, counters or the part in play.
        game.m_PlayerCount = row.players;
        game.m_GameMode = row.mode;
        game.m_EmergenciesRemaining = row.emergencies;
        game.m_ActivePlayerCount = row.players;
        game.m_CurrentMinigame = &extraction;
        game.m_CurrentPart = 0;
        game.m_PreSjActive = row.preOp;
        game.m_PreSjGame = &preop;
        // A target of 0 is met by any score; one of 100000 by none here.
        game.m_EndCondition = G::ENDCONDITION_TARGET_SCORE;
        game.m_TargetScore = row.endMet ? 0u : 100000u;
        // The opposite of what the code should set, so that a code leaving it alone is seen.
        game.m_TurnResult = row.turnResult == 0;
        for (u32 i = 0; i < 2; ++i) {
            players[i].SetScore(30);
        }
        // All rows start from TurnEnd, whichever state would normally report the code, so the
        // outcome rests on the code and the row's settings.
        Enter(game.m_TurnEnd);
        game.GameStateCompleted(static_cast<G::GameStateResult>(row.code));
        const std::string where = "code " + std::to_string(row.code) + ", " + std::to_string(row.players) + " players, mode " +
                                  std::to_string(row.mode);
        EXPECT_STREQ(game.GetCurrentStateName(), row.next) << where;
        if (row.turnResult >= 0) {
            EXPECT_EQ(static_cast<int>(game.m_TurnResult), row.turnResult) << where;
        }
        EXPECT_EQ(game.m_EmergenciesRemaining, row.emergenciesAfter) << where;
        if (row.code == 24) {
            EXPECT_EQ(players[0].GetScore() + players[1].GetScore(), 0u) << "the elimination's next round starts from 0";
        }
        // Leaves the row's state through the state machine, since the next Enter would only
        // overwrite the pointer. The pad screen is taken down as well, so that none is carried
        // into the next row.
        game.m_StateMachine.ChangeState(nullptr);
        game.DismissPassPad();
    }
}

TEST_F(SurjoGameTest, AfterAbortAnyCodeEndsTheGame) {
    AddPlayers(1);
    Enter(game.m_TurnEnd);
    game.Abort();
    game.GameStateCompleted(SurjoGame::GAMESTATERESULT_CARD_DEALT);
    EXPECT_TRUE(game.GameOver());
}

// [SECTION] Whole turns

TEST_F(SurjoGameTest, AFailedExtractionAloneRunsTheEmergencyThenResumesTheExtractionWithTheRetryTitles) {
    AddPlayers(1);
    game.m_EmergencyOn = true;
    select.m_Results = {MINIGAME_SUCCEEDED};
    extraction.m_Results = {MINIGAME_FAILED, MINIGAME_SUCCEEDED};
    emergency.m_Results = {MINIGAME_SUCCEEDED};
    BeginGame();
    StepUntilState("CavitySelection");
    // The part is noted while it is in play, because the end of the turn can clear m_CurrentPart.
    const u32 part = game.m_CurrentPart;
    StepUntilState("TurnEnd");
    EXPECT_EQ(visited, (std::vector<std::string>{"Startup", "PlayerOrder", "GameStart", "TurnStart", "DealCard", "CavitySelection",
                                                 "Surjo", "Emergency", "Surjo", "Result", "TurnEnd"}));
    EXPECT_EQ(extraction.m_Begun, 2u);
    EXPECT_STREQ(extraction.m_InstructionsTitle.value, "$SurjoRetryTitle");
    // The dealt part scores once, for its own player.
    EXPECT_EQ(players[0].GetScore(), partData[part].m_Score);
}

TEST_F(SurjoGameTest, ASpecialistFromAnotherSeatFinishesTheFailedExtractionForDoublePoints) {
    AddPlayers(2);
    select.m_Results = {MINIGAME_SUCCEEDED};
    extraction.m_Results = {MINIGAME_FAILED, MINIGAME_SUCCEEDED};
    BeginGame();
    StepUntilState("Surjo");
    const u32 first = game.m_CurrentPlayer;
    const u32 part = game.m_CurrentPart;
    StepUntilState("TurnEnd");
    EXPECT_EQ(std::vector<std::string>(visited.end() - 5, visited.end()),
              (std::vector<std::string>{"Surjo", "ShowSpecialist", "Specialist", "Result", "TurnEnd"}));
    const u32 specialist = 1 - first;
    // The award may still be counting up when TurnEnd is reached. Only the specialist is updated
    // here, so the game stays where it is while the score settles; a part worth 300 must end as
    // 600.
    for (u32 i = 0; i < 200 && players[specialist].ScoringInProgress(); ++i) {
        players[specialist].SimUpdate(Now());
    }
    EXPECT_EQ(players[specialist].GetScore(), 2 * partData[part].m_Score);
    EXPECT_EQ(players[first].GetScore(), 0u);
}

TEST_F(SurjoGameTest, AFailedPartGoesBackToTheFrontOfTheDeck) {
    AddPlayers(1);
    select.m_Results = {MINIGAME_FAILED};
    BeginGame();
    StepUntilState("Result");
    const u32 part = game.m_CurrentPart;
    StepUntilState("TurnEnd");
    ASSERT_FALSE(game.m_PartsRemaining.empty());
    // The front is the end dealt last, so the failed part comes round again only after all the
    // others.
    EXPECT_EQ(game.m_PartsRemaining.front(), part);
    EXPECT_EQ(game.m_CurrentPart, SurjoGame::kNoPart);
}

TEST_F(SurjoGameTest, ATimedGameNeverEndsInsideTheExtractionOnlyAtTheNextCheck) {
    AddPlayers(1);
    game.m_EndCondition = SurjoGame::ENDCONDITION_TIMED;
    game.m_GameDuration = 1000.0f;
    select.m_Results = {MINIGAME_SUCCEEDED};
    BeginGame();
    StepUntilState("Surjo");
    ASSERT_STREQ(game.GetCurrentStateName(), "Surjo");
    // Replaces the long countdown only once the extraction is running, so the time cannot run out
    // during the states before it.
    game.m_TimeRemaining.CountDownSeconds(0.5f);
    for (u32 i = 0; i < 50; ++i) {  // two seconds in the extraction: the clock runs out meanwhile
        StepGame();
    }
    EXPECT_STREQ(game.GetCurrentStateName(), "Surjo");
    extraction.m_Results = {MINIGAME_SUCCEEDED};
    StepUntilOver();
    EXPECT_EQ(std::vector<std::string>(visited.end() - 5, visited.end()),
              (std::vector<std::string>{"Surjo", "Result", "TurnEnd", "GameEnd", "(none)"}));
}

TEST_F(SurjoGameTest, ATargetScoreMetWhileTheTurnIsSetUpEndsTheGame) {
    AddPlayers(1);
    game.m_EndCondition = SurjoGame::ENDCONDITION_TARGET_SCORE;
    game.m_TargetScore = 2000;
    BeginGame();
    StepUntilState("TurnStart");
    // Holds the game in TurnStart, so the single step below can leave that state only through the
    // end condition.
    game.m_TurnStart.m_XrayScreenDown = false;  // the turn cannot start yet
    players[0].SetScore(2000);
    StepGame();
    EXPECT_STREQ(game.GetCurrentStateName(), "GameEnd");
}

}  // namespace
