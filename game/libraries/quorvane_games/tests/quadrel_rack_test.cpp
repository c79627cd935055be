// The connect game's chips and rack: drops with their bounces and sounds, ejection, the hover wobble,
// the chip timer, line finding across both layers, scoring, the win-line presentation and removal.
#include <algorithm>
#include <cmath>

#include "Games/Quadrel/QuadrelLine.h"
#include "quadrel_fixture.h"

namespace QuadrelTest {
namespace {

using Rules = QuadrelFixture;

constexpr f32 RestHeight(u32 row) { return 6.626178f + 3.053164f * static_cast<f32>(row); }

// Where a drop comes to rest and when the column (layer) refuses it.
TEST_F(Rules, DropsRestOnTheNextFreeRow) {
    StartGame();
    QuadrelRack& rack = Rack();
    // An empty column: row 0.
    EXPECT_TRUE(rack.InsertChip(Take(0), 0, 0, true));
    EXPECT_EQ(rack.GetChip(0, 0, 0)->m_Locator.m_Row, 0);
    // Rows 0 to 2 filled: row 3; the sixth fills row 5 and the seventh is refused.
    Build({{1, 0, 0, 1}, {1, 1, 0, 1}, {1, 2, 0, 1}});
    QuadrelChip* fourth = Take(0);
    EXPECT_TRUE(rack.InsertChip(fourth, 1, 0, true));
    EXPECT_EQ(rack.GetChip(1, 3, 0), fourth);
    EXPECT_TRUE(rack.InsertChip(Take(0), 1, 0, true));
    QuadrelChip* sixth = Take(0);
    EXPECT_TRUE(rack.InsertChip(sixth, 1, 0, true));
    EXPECT_EQ(rack.GetChip(1, 5, 0), sixth);
    EXPECT_EQ(rack.GetNextFreeRow(1, 0), -1);
    QuadrelChip* seventh = Take(0);
    const u32 occupied = rack.CountOccupiedSlots();
    EXPECT_FALSE(rack.InsertChip(seventh, 1, 0, true));
    EXPECT_EQ(rack.CountOccupiedSlots(), occupied);
    EXPECT_EQ(rack.GetNextFreeRow(1, 1), 0) << "the back layer fills on its own";

    // Back rows 0 to 4 full, front empty: a front checker rests on row 0, a blocker on row 5.
    Build({{4, 0, 1, 2}, {4, 1, 1, 2}, {4, 2, 1, 2}, {4, 3, 1, 2}, {4, 4, 1, 2}});
    EXPECT_TRUE(rack.InsertChip(Take(1), 4, 0, true));
    EXPECT_NE(rack.GetChip(4, 0, 0), nullptr);
    EXPECT_EQ(rack.GetNextFreeBlockerRow(5), 0);
    Build({{5, 0, 1, 2}, {5, 1, 1, 2}, {5, 2, 1, 2}, {5, 3, 1, 2}, {5, 4, 1, 2}});
    QuadrelChip* blocker = Take(1, eChipType_Blocker);
    EXPECT_TRUE(rack.InsertChip(blocker, 5, 0, true));
    EXPECT_EQ(rack.GetChip(5, 5, 0), blocker);
    EXPECT_EQ(rack.GetChip(5, 5, 1), blocker);
    EXPECT_EQ(blocker->m_Locator.m_Layer, 0);
    EXPECT_FLOAT_EQ(blocker->GetMatrix().wa.x, -0.004410893f);
    EXPECT_FLOAT_EQ(blocker->m_TargetYPos, RestHeight(5));
}

// The drop sound goes by the row, a blocker's is always its own; the impact volume falls with the row.
TEST_F(Rules, DropSoundsByRow) {
    StartGame();
    struct Case {
        u32 row;
        int type;
        const char* sound;
    };
    const Case cases[] = {{0, eChipType_Checker, "full_drop"}, {1, eChipType_Checker, "full_drop"},
                          {2, eChipType_Checker, "half_drop"}, {3, eChipType_Checker, "half_drop"},
                          {4, eChipType_Checker, "short_drop"}, {5, eChipType_Checker, "short_drop"},
                          {0, eChipType_Blocker, "blocker_drop"}, {5, eChipType_Blocker, "blocker_drop"}};
    for (const Case& c : cases) {
        QuadrelChip* chip = Take(0, c.type);
        ASSERT_NE(chip, nullptr);
        chip->DropToPosition(RestHeight(c.row), c.row);
        EXPECT_EQ(Played(), std::vector<std::string>{c.sound}) << c.row;
        Chips().ReturnChipToTopOfSilo(chip);
    }
}

// Landing speeds: a checker at 40 bounces up at 10, lands at 10 and rests (bounce 2.5); a blocker
// landing at 40 bounces at 2.5 and rests at once. Checkers sound twice, blockers once.
TEST_F(Rules, BouncesAndImpactSounds) {
    StartGame();
    const u32 row = 3;
    const f32 target = RestHeight(row);
    auto land = [&](QuadrelChip* chip, f32 speed) {
        chip->SetHeight(target);
        chip->m_Velocity = speed;
        chip->m_LastTime = Now();
        chip->UpdateFallingChip(Now());
    };
    QuadrelChip* checker = Take(0);
    checker->DropToPosition(target, row);
    Played();
    land(checker, 40.0f);
    EXPECT_FLOAT_EQ(checker->m_Velocity, -10.0f);
    EXPECT_NE(checker->m_TargetYPos, 0.0f) << "still moving";
    EXPECT_EQ(Played(), std::vector<std::string>{"first_impact"});
    EXPECT_EQ(checker->m_ImpactVolume, 70u);
    land(checker, 10.0f);
    EXPECT_FLOAT_EQ(checker->m_Velocity, -2.5f);
    EXPECT_EQ(checker->m_TargetYPos, 0.0f) << "at rest";
    EXPECT_FLOAT_EQ(checker->GetHeight(), target);
    EXPECT_EQ(Played(), std::vector<std::string>{"second_impact"});
    EXPECT_EQ(checker->m_ImpactVolume, 70u);

    QuadrelChip* blocker = Take(0, eChipType_Blocker);
    blocker->DropToPosition(target, row);
    Played();
    land(blocker, 40.0f);
    EXPECT_FLOAT_EQ(blocker->m_Velocity, -2.5f);
    EXPECT_EQ(blocker->m_TargetYPos, 0.0f);
    EXPECT_EQ(Played(), std::vector<std::string>{"first_impact"});
}

// A whole drop from above: at rest exactly on the row's height, two impact sounds and no third.
TEST_F(Rules, DropFallsBouncesAndRests) {
    StartGame();
    QuadrelChip* chip = Take(2);
    chip->SetPosition(cVector(0.34f, 30.0f, 10.0f, 0.0f));
    chip->DropToPosition(RestHeight(0), 0);
    Played();
    int steps = 0;
    for (; steps < 200 && chip->m_TargetYPos != 0.0f; ++steps) {
        AdvanceTicks(120);  // one logic step of 40 ms
        chip->SimUpdate(Now());
        EXPECT_GE(chip->GetHeight(), RestHeight(0));
    }
    EXPECT_LT(steps, 200);
    EXPECT_FLOAT_EQ(chip->GetHeight(), RestHeight(0));
    EXPECT_EQ(Played(), (std::vector<std::string>{"first_impact", "second_impact"}));
}

// An ejection rises until its speed turns downward and the chip returns to its silo at the next step:
// at 100 after 0.625 s, at 150 after 0.9375 s (40 ms steps: back at the 17th and the 25th).
TEST_F(Rules, EjectedChipsReturnToTheirSiloAtTheTopOfTheFlight) {
    struct Case {
        u32 mode;
        int backAtStep;
    };
    for (const Case c : {Case{0, 17}, Case{2, 25}}) {
        StartGame(c.mode);
        Build({{3, 0, 0, 1}});
        QuadrelChip* chip = Rack().GetChip(3, 0, 0);
        const u32 inSilo = Chips().m_CheckersSilo[1].Size();
        Rack().EjectChip(3, 0, 0);
        EXPECT_EQ(Rack().GetChip(3, 0, 0), nullptr);
        EXPECT_FLOAT_EQ(chip->m_Velocity, c.mode == 2 ? -150.0f : -100.0f);
        for (int step = 1; step <= c.backAtStep; ++step) {
            AdvanceTicks(120);
            chip->SimUpdate(Now());
            EXPECT_EQ(Chips().m_CheckersSilo[1].Size(), step < c.backAtStep ? inSilo : inSilo + 1) << step;
        }
        EXPECT_FALSE(chip->m_Ejecting);
    }
}

// A chip with one hover turn left wobbles +0.1, 0, -0.1, 0 about its rest height; the resting chips
// above it move by the step after each turn of direction.
TEST_F(Rules, HoverWobble) {
    StartGame();
    Build({{2, 1, 0, 0}, {2, 2, 0, 1}});
    QuadrelChip* chip = Rack().GetChip(2, 1, 0);
    QuadrelChip* above = Rack().GetChip(2, 2, 0);
    const f32 rest = RestHeight(1);
    chip->m_OrigYPos = rest;
    chip->SetHovering(1);
    const f32 expected[] = {0.1f, 0.0f, -0.1f, 0.0f, 0.1f};
    const f32 expectedAbove[] = {-0.1f, -0.2f, -0.1f, 0.0f, -0.1f};
    for (int step = 0; step < 5; ++step) {
        chip->SimUpdate(Now());
        EXPECT_NEAR(chip->GetHeight() - rest, expected[step], 1e-4f) << step;
        EXPECT_NEAR(above->GetHeight() - RestHeight(2), expectedAbove[step], 1e-4f) << step;
    }
}

TEST_F(Rules, TimerIsUpOnlyAfterItsDuration) {
    StartGame();
    QuadrelChip* chip = Take(0);
    chip->StartTimer(300);
    AdvanceTicks(900 + 2);  // 300 ms and two ticks: still 300 whole milliseconds
    EXPECT_FALSE(chip->IsTimerUp());
    AdvanceTicks(1);
    EXPECT_TRUE(chip->IsTimerUp());
}

// Lines across both layers and in every direction; the scan of a cell covers the whole line through it.
TEST_F(Rules, LinesFoundThroughACell) {
    struct Case {
        const char* name;
        std::vector<Place> chips;
        int column, row, layer;  // the cell checked
        ELineType type;
        u32 length;
        u32 numChips;
        bool blocker;
    };
    const Case cases[] = {
        {"front and back mixed on a row", {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 0, 0}, {3, 0, 1, 0}}, 3, 0, 1,
         eLineType_Horizontal, 4, 4, false},
        {"a blocker is listed twice",
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0, eChipType_Blocker}}, 0, 0, 0, eLineType_Horizontal, 4, 5,
         true},
        {"both slots of a cell count once", {{1, 1, 0, 2}, {2, 1, 0, 2}, {2, 1, 1, 2}, {3, 1, 1, 2}, {4, 1, 0, 2}}, 1, 1, 0,
         eLineType_Horizontal, 4, 5, false},
        {"column 6 rows 2 to 5",
         {{6, 0, 0, 1}, {6, 1, 0, 1}, {6, 2, 0, 0}, {6, 3, 0, 0}, {6, 4, 1, 0}, {6, 5, 0, 0}}, 6, 5, 0, eLineType_Verticle, 4,
         4, false},
        {"diagonal up (2,0) to (5,3)", {{2, 0, 0, 3}, {3, 1, 1, 3}, {4, 2, 0, 3}, {5, 3, 0, 3}}, 4, 2, 0,
         eLineType_DiagonalUp, 4, 4, false},
        {"diagonal down (0,5) to (3,2)", {{0, 5, 0, 1}, {1, 4, 0, 1}, {2, 3, 0, 1}, {3, 2, 1, 1}}, 1, 4, 0,
         eLineType_DiagonalDown, 4, 4, false},
        // The cell (6,0) scans down from (1,5): a line that does not reach it is found through it.
        {"(6,0) scans the diagonal down from (1,5)", {{1, 5, 0, 2}, {2, 4, 0, 2}, {3, 3, 0, 2}, {4, 2, 0, 2}, {6, 0, 0, 2}},
         6, 0, 0, eLineType_DiagonalDown, 4, 4, false},
        {"seven across", {{0, 2, 0, 0}, {1, 2, 0, 0}, {2, 2, 0, 0}, {3, 2, 0, 0}, {4, 2, 0, 0}, {5, 2, 0, 0}, {6, 2, 0, 0}},
         6, 2, 0, eLineType_Horizontal, 7, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartGame();
        // Slots are filled directly: a line needs no chips below it.
        Build(c.chips);
        u32 longest = 0;
        EXPECT_TRUE(Rack().CheckForLintu(static_cast<u32>(c.column), static_cast<u32>(c.row), static_cast<u32>(c.layer), longest));
        ASSERT_EQ(Rack().GetNumLintuLines(), 1u);
        const QuadrelLine& line = Rack().GetLintuLine(0);
        EXPECT_EQ(line.m_Type, c.type);
        EXPECT_EQ(line.GetLength(), c.length);
        EXPECT_EQ(line.GetNumChips(), c.numChips);
        EXPECT_EQ(line.ContainsBlocker(), c.blocker);
        EXPECT_EQ(longest, c.length);
    }
}

// A run met again from another chip of the same batch is not recorded twice; three in a row is no line.
TEST_F(Rules, BatchRecordsEachLineOnce) {
    StartGame();
    for (u32 column = 0; column < 4; ++column) {
        ASSERT_TRUE(Rack().InsertChip(Take(1), column, 0, true));
    }
    EXPECT_TRUE(Rack().CheckForLintu());
    EXPECT_EQ(Rack().GetNumLintuLines(), 1u);
    EXPECT_TRUE(Rack().m_ChipsInserted.empty());

    StartGame();
    for (u32 column = 0; column < 3; ++column) {
        ASSERT_TRUE(Rack().InsertChip(Take(1), column, 0, true));
    }
    EXPECT_FALSE(Rack().CheckForLintu());
}

// More lines in one batch than the list holds: the list stays within its ten and the rest is left out.
TEST_F(Rules, LineListNeverOverflows) {
    StartGame();
    std::vector<Place> board;
    // Five full rows of one colour: five rows and seven columns of lines.
    for (int column = 0; column < 7; ++column) {
        for (int row = 0; row < 5; ++row) {
            board.push_back({column, row, 0, 0});
        }
    }
    Build(board);
    for (int column = 0; column < 7; ++column) {
        for (int row = 0; row < 5; ++row) {
            Rack().m_ChipsInserted.push_back(Rack().GetChip(static_cast<u32>(column), static_cast<u32>(row), 0));
        }
    }
    EXPECT_TRUE(Rack().CheckForLintu());
    EXPECT_EQ(Rack().GetNumLintuLines(), QuadrelRack::kMaxLintuLines);
    EXPECT_GT(Rack().GetDroppedLines(), 0u);
    for (u32 i = 0; i < QuadrelRack::kMaxLintuLines; ++i) {
        EXPECT_GE(Rack().GetLintuLine(i).GetLength(), 4u);
    }
}

// Points by length where lines score; none in the original game or for another colour in round 10.
TEST_F(Rules, LinePoints) {
    struct Case {
        u32 mode, round;
        u32 length;
        int colour;
        u32 points;
    };
    const Case cases[] = {{2, 0, 4, 0, 10}, {2, 0, 5, 0, 20}, {2, 0, 6, 0, 50}, {2, 0, 7, 0, 100}, {0, 0, 7, 0, 0},
                          {1, 0, 4, 0, 0},  {0, 10, 4, 1, 0}, {0, 10, 4, 0, 10}, {0, 5, 4, 0, 0},  {0, 8, 6, 1, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " round " << c.round << " length " << c.length);
        StartGame(c.mode, c.round);
        std::vector<Place> row;
        for (u32 column = 0; column < c.length; ++column) {
            // The classic game plays blockers only.
            row.push_back({static_cast<int>(column), 0, 0, c.colour, c.mode == 1 ? int{eChipType_Blocker} : int{eChipType_Checker}});
        }
        Build(row);
        u32 longest = 0;
        ASSERT_TRUE(Rack().CheckForLintu(0, 0, 0, longest));
        EXPECT_EQ(Rack().ScoreLine(Rack().GetLintuLine(0)), c.points);
        Rack().m_ScoringEnabled = false;
        EXPECT_EQ(Rack().ScoreLine(Rack().GetLintuLine(0)), 0u);
    }
}

// The win-line presentation's three delays in each situation (each strictly exceeded).
TEST_F(Rules, WinLineTimings) {
    struct Case {
        const char* name;
        u32 mode, round;
        bool fireworks;
        s32 highlight, fade, end;
        bool linesKept;
    };
    const Case cases[] = {{"original", 0, 0, false, 0, 2000, 3000, false},
                          {"find the fours", 0, 5, false, 0, 500, 2000, false},
                          {"fireworks", 5, 0, true, 350, 1100, 1600, true},
                          {"score blaster", 0, 9, false, 350, 1100, 1600, true},
                          {"shootout", 2, 0, false, 0, 500, 1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartGame(c.mode, c.round);
        m_Game->m_Game.m_Fireworks = c.fireworks;
        Build({{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}});
        u32 longest = 0;
        ASSERT_TRUE(Rack().CheckForLintu(0, 0, 0, longest));
        const s32 start = Now().mTicks;
        Rack().HighlightLintuChips();
        EXPECT_TRUE(Rack().m_ShowingWinLine);
        auto at = [&](s32 ms) {
            SetClockTicks(start + ms * 3);
            Rack().SimUpdate(Now());
        };
        if (c.highlight > 0) {
            at(c.highlight);
            EXPECT_FALSE(Rack().m_HighlightedWinLine);
        }
        at(c.highlight + 1);
        EXPECT_TRUE(Rack().m_HighlightedWinLine);
        at(c.fade);
        EXPECT_FALSE(Rack().m_FadedWinLine);
        at(c.fade + 1);
        EXPECT_TRUE(Rack().m_FadedWinLine);
        at(c.end);
        EXPECT_TRUE(Rack().m_ShowingWinLine);
        at(c.end + 1);
        EXPECT_FALSE(Rack().m_ShowingWinLine);
        EXPECT_EQ(Rack().GetNumLintuLines(), c.linesKept ? 1u : 0u);
    }
}

// Removing a front line on row 1: the front chips above fall one row, a back chip standing on a back
// chip stays, and the fallen chips wait for the next check.
TEST_F(Rules, RemovalLetsTheChipsAboveFall) {
    StartGame();
    Build({{0, 0, 0, 2}, {1, 0, 0, 2}, {2, 0, 0, 2}, {3, 0, 0, 2}, {2, 0, 1, 3}, {2, 1, 1, 3},
           {0, 1, 0, 0}, {1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}, {1, 2, 0, 1}, {2, 2, 1, 1}});
    QuadrelChip* frontAbove = Rack().GetChip(1, 2, 0);
    QuadrelChip* backAbove = Rack().GetChip(2, 2, 1);
    u32 longest = 0;
    ASSERT_TRUE(Rack().CheckForLintu(0, 1, 0, longest));
    ASSERT_EQ(Rack().GetNumLintuLines(), 1u);
    const u32 inSilo = Chips().m_CheckersSilo[0].Size();
    Rack().RemoveWinLines();
    EXPECT_EQ(Rack().GetNumLintuLines(), 0u);
    EXPECT_EQ(Chips().m_CheckersSilo[0].Size(), inSilo + 4);
    EXPECT_EQ(Rack().GetChip(1, 1, 0), frontAbove);
    EXPECT_EQ(frontAbove->m_Locator.m_Row, 1);
    EXPECT_FLOAT_EQ(frontAbove->m_TargetYPos, RestHeight(1));
    EXPECT_EQ(Rack().GetChip(1, 2, 0), nullptr);
    EXPECT_EQ(Rack().GetChip(2, 2, 1), backAbove) << "its back slot below is still held";
    EXPECT_EQ(Rack().GetChip(2, 1, 1)->m_Colour, eChipColour_Green);
    EXPECT_NE(std::find(Rack().m_ChipsInserted.begin(), Rack().m_ChipsInserted.end(), frontAbove),
              Rack().m_ChipsInserted.end());
}

// With a live hover square at row 3, removing row 0 lets rows 1 and 2 fall while the chips from row 3
// up stay where they are.
TEST_F(Rules, HoverSquareHoldsTheChipsAboveIt) {
    StartGame();
    Build({{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {0, 1, 0, 1}, {0, 2, 0, 2}, {0, 3, 0, 1}, {0, 4, 0, 2}});
    QuadrelSuperSquare& square = Rack().GetSuperSquare(0, 3);
    square.m_Type = eSuperSquare_Hover;
    square.m_Enabled = true;
    QuadrelChip* one = Rack().GetChip(0, 1, 0);
    QuadrelChip* two = Rack().GetChip(0, 2, 0);
    QuadrelChip* three = Rack().GetChip(0, 3, 0);
    QuadrelChip* four = Rack().GetChip(0, 4, 0);
    u32 longest = 0;
    ASSERT_TRUE(Rack().CheckForLintu(0, 0, 0, longest));
    Rack().RemoveWinLines();
    EXPECT_EQ(Rack().GetChip(0, 0, 0), one);
    EXPECT_EQ(Rack().GetChip(0, 1, 0), two);
    EXPECT_EQ(Rack().GetChip(0, 2, 0), nullptr);
    EXPECT_EQ(Rack().GetChip(0, 3, 0), three);
    EXPECT_EQ(Rack().GetChip(0, 4, 0), four);
    EXPECT_TRUE(square.m_Enabled);
    // An empty rack with a live hover square is not empty.
    StartGame();
    EXPECT_TRUE(Rack().IsRackEmpty());
    Rack().GetSuperSquare(5, 2) = {eSuperSquare_Hover, nullptr, nullptr, true};
    EXPECT_FALSE(Rack().IsRackEmpty());
    EXPECT_EQ(Rack().GetNextFreeRow(5, 1), 2);
}

// The blocked-line test of an insertion leaves the lines on show as they were.
TEST_F(Rules, PotentialLineTestKeepsTheRecordedLines) {
    StartGame();
    Build({{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 1, 0, 1}, {5, 1, 0, 1}, {6, 1, 0, 1}, {3, 1, 0, 2}});
    u32 longest = 0;
    ASSERT_TRUE(Rack().CheckForLintu(0, 0, 0, longest));
    QuadrelChip* front = Rack().GetLintuLine(0).GetFront();
    const u32 blueInSilo = Chips().m_CheckersSilo[1].Size();
    // Blue would have completed a row at (3,1), where yellow stands.
    EXPECT_TRUE(Rack().CheckForPotentialLintu(eChipColour_Blue, 3, 1, 0));
    EXPECT_EQ(Rack().BlockedLintus(eChipColour_Yellow, 3, 1, 0), 1u);
    EXPECT_EQ(Rack().GetNumLintuLines(), 1u);
    EXPECT_EQ(Rack().GetLintuLine(0).GetFront(), front);
    EXPECT_EQ(Rack().GetLintuLine(0).GetNumChips(), 4u);
    EXPECT_EQ(Rack().GetChip(3, 1, 0)->m_Colour, eChipColour_Yellow);
    EXPECT_EQ(Chips().m_CheckersSilo[1].Size(), blueInSilo);
}

}  // namespace
}  // namespace QuadrelTest
