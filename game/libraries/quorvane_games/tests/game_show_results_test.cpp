// The show's ranking: exchange-sorted best first, equal scores sharing the better place, the lowest
// group always last; seats without an entry are ignored.
#include <gtest/gtest.h>

#include <vector>

#include "Games/GameShow/GameShowResults.h"

namespace {

using namespace GameShowCommon;

// Scores are listed by seat, while seats and positions are listed by rank, so the two kinds of
// index must not be mixed when adding a case.
struct ResultsCase {
    const char* name;
    std::vector<s32> scores;  // seat order
    std::vector<s32> seats;   // rank order
    std::vector<ePlayerPosition> positions;
    ePlayerPosition lastPlace;
};

TEST(GameShowResults, RanksSharePlacesAndTheLowestGroupIsLast) {
    // lastPlace is the place the lowest group would hold by its rank before it is marked last. In
    // {1, 8, 1} one score is better, so it is second; with all scores equal none is better, so it
    // is first.
    const ResultsCase cases[] = {
        {"four with a tie at the top", {30, 10, 30, 20}, {0, 2, 3, 1}, {ePP_First, ePP_First, ePP_Third, ePP_Last}, ePP_Last},
        {"all equal", {5, 5, 5}, {0, 1, 2}, {ePP_Last, ePP_Last, ePP_Last}, ePP_First},
        {"two apart", {7, 2}, {0, 1}, {ePP_First, ePP_Last}, ePP_Second},
        {"a tie in the middle", {9, 7, 7, 3}, {0, 1, 2, 3}, {ePP_First, ePP_Second, ePP_Second, ePP_Last}, ePP_Last},
        {"a tie at the bottom", {1, 8, 1}, {1, 0, 2}, {ePP_First, ePP_Last, ePP_Last}, ePP_Second},
        {"negative below zero", {-3, 0}, {1, 0}, {ePP_First, ePP_Last}, ePP_Second},
    };
    for (const ResultsCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameShowResults results;
        // Must come before the scores, since it creates the entries they go into.
        results.SetNumPlayers(static_cast<s32>(c.scores.size()));
        for (size_t seat = 0; seat < c.scores.size(); ++seat) {
            results.SetPlayerScore(static_cast<s32>(seat), c.scores[seat]);
        }
        for (size_t rank = 0; rank < c.seats.size(); ++rank) {
            EXPECT_EQ(results.GetResult(static_cast<s32>(rank)).mPlayerIdx, c.seats[rank]) << "rank " << rank;
            EXPECT_EQ(results.GetResult(static_cast<s32>(rank)).mPlayerPosition, c.positions[rank]) << "rank " << rank;
            // Looks the seat up the other way: the rank found for a seat must be the one at which
            // that seat was listed.
            EXPECT_EQ(results.GetPlayerResultIdx(c.seats[rank]), static_cast<s32>(rank));
            EXPECT_EQ(results.GetPlayerScore(c.seats[rank]), c.scores[static_cast<size_t>(c.seats[rank])]);
        }
        EXPECT_EQ(results.mLastPlacePlayerPosition, c.lastPlace);
    }
}

TEST(GameShowResults, FewerPlayersRestoreSeatOrderAndKeepOldPositions) {
    GameShowResults results;
    results.SetNumPlayers(4);
    const s32 scores[] = {30, 10, 30, 20};
    for (s32 seat = 0; seat < 4; ++seat) {
        results.SetPlayerScore(seat, scores[seat]);
    }
    // Lowering the count puts the seats back in order and zeroes their scores, but leaves the
    // positions from the old ranking. Rank 1 was part of the tie at 30, which is why it still
    // reads first.
    results.SetNumPlayers(2);
    EXPECT_EQ(results.GetResult(0).mPlayerIdx, 0);
    EXPECT_EQ(results.GetResult(1).mPlayerIdx, 1);
    EXPECT_EQ(results.GetResult(0).mPlayerScore, 0);
    EXPECT_EQ(results.GetResult(1).mPlayerScore, 0);
    EXPECT_EQ(results.GetResult(0).mPlayerPosition, ePP_First) << "kept until the next score";
    EXPECT_EQ(results.GetResult(1).mPlayerPosition, ePP_First);
    EXPECT_EQ(results.GetResult(2).mPlayerPosition, ePP_Third);
    // One score is enough to rank again: seat 1 with 4 passes seat 0 with 0, and the old positions
    // are replaced.
    results.SetPlayerScore(1, 4);
    EXPECT_EQ(results.GetResult(0).mPlayerIdx, 1);
    EXPECT_EQ(results.GetResult(1).mPlayerPosition, ePP_Last);
}

TEST(GameShowResults, SeatsWithoutAnEntryAreIgnored) {
    GameShowResults results;
    results.SetNumPlayers(2);
    results.SetPlayerScore(0, 5);
    const GameShowResults before = results;
    // Seats 2 and 3 would have entries in a show for four but not in this one; the others lie
    // further out on both sides.
    for (s32 seat : {2, 3, 4, -1, 1000}) {
        results.SetPlayerScore(seat, 99);
        EXPECT_EQ(results.GetPlayerResultIdx(seat), -1) << seat;
        EXPECT_EQ(results.GetPlayerScore(seat), 0) << seat;
    }
    // Compares the whole storage and not just the two seats in use, so a stray write into an
    // unused entry is caught as well.
    for (s32 rank = 0; rank < GameShowResults::kMaxPlayers; ++rank) {
        EXPECT_EQ(results.mPlayerResults[rank].mPlayerIdx, before.mPlayerResults[rank].mPlayerIdx);
        EXPECT_EQ(results.mPlayerResults[rank].mPlayerScore, before.mPlayerResults[rank].mPlayerScore);
    }
    // With no players even seat 0 has no entry, so the lookup gives -1.
    results.SetNumPlayers(0);
    EXPECT_EQ(results.GetPlayerResultIdx(0), -1);
}

}  // namespace
