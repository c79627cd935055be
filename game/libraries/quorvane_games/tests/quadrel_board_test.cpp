// The connect game's chip pools, silos and order spin, its layout files and the rack's whole-board
// actions: emptying, tide rows, the filled back layer, hidden lines and the opponent's board.
#include <algorithm>
#include <cstring>
#include <map>

#include "Games/Quadrel/QuadrelLayout.h"
#include "quadrel_fixture.h"
#include "testing/quadrel_layout_writer.h"

namespace QuadrelTest {
namespace {

using Pools = QuadrelFixture;
using Board = QuadrelFixture;

// [SECTION] Pools and silos

TEST_F(Pools, SizedByTheGameBeingPlayed) {
    struct Case {
        const char* name;
        u32 mode, round;
        bool editor;
        u32 checkers, blockers, colours;
    };
    const Case cases[] = {{"original", 0, 0, false, 40, 2, 4},        {"classic", 1, 0, false, 0, 22, 2},
                          {"blocker find", 0, 7, false, 0, 22, 4},    {"board blaster", 0, 11, false, 0, 22, 4},
                          {"find the fours", 0, 5, false, 40, 0, 4},  {"chain challenge", 0, 8, false, 40, 0, 4},
                          {"layout editor", 0, 0, true, 21, 21, 4},   {"shootout", 2, 0, false, 40, 2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quadrel::m_bEditorEnabled = c.editor;
        EndGame();
        QuadrelOptions options;
        options.gameMode = c.mode;
        options.isGameShowMiniGame = c.round != 0;
        options.gameShowMiniGameID = c.round;
        m_Game = static_cast<Quadrel*>(Quadrel::Instance(true));
        m_Game->Init(options);
        Quadrel::m_bEditorEnabled = false;
        EXPECT_EQ(Chips().m_NumCheckersPerColour, c.checkers);
        EXPECT_EQ(Chips().m_NumBlockersPerColour, c.blockers);
        // One colour registers per step.
        Chips().Register();
        u32 steps = 0;
        while (Chips().IsRegistering() && steps < 10) {
            EXPECT_EQ(Chips().m_CheckersSilo[steps].Size(), 0u);
            Chips().SimUpdate(Now());
            EXPECT_EQ(Chips().m_CheckersSilo[steps].Size(), c.checkers);
            EXPECT_EQ(Chips().m_BlockersSilo[steps].Size(), c.blockers);
            ++steps;
        }
        EXPECT_EQ(steps, c.colours);
        EXPECT_EQ(Chips().PopCheckerFromSilo(c.colours), nullptr) << "a colour not in play";
    }
}

// Silos hand out the chip that waited longest; a chip already in its silo is not added again.
TEST_F(Pools, SilosAreFirstInFirstOut) {
    StartGame();
    QuadrelChip* a = Take(2);
    QuadrelChip* b = Take(2);
    QuadrelChip* c = Take(2);
    QuadrelChipSilo& silo = Chips().m_CheckersSilo[2];
    silo.DeInit();
    Chips().ReturnChipToTopOfSilo(b);
    Chips().ReturnChipToTopOfSilo(c);
    Chips().ReturnChipToTopOfSilo(a);
    Chips().ReturnChipToTopOfSilo(c);
    EXPECT_EQ(silo.Size(), 3u);
    EXPECT_EQ(silo.PopChip(), b);
    EXPECT_EQ(silo.PopChip(), c);
    EXPECT_EQ(silo.PopChip(), a);
    EXPECT_EQ(silo.PopChip(), nullptr);
    // A blocker returned twice is kept once.
    QuadrelChip* blocker = Take(0, eChipType_Blocker);
    const u32 blockers = Chips().GetNumberBlockersInSilo(0);
    Chips().ReturnChipToTopOfSilo(blocker);
    Chips().ReturnChipToTopOfSilo(blocker);
    EXPECT_EQ(Chips().GetNumberBlockersInSilo(0), blockers + 1);
}

// The stack grows by one chip depth per chip it held before, up to 24: the 25th and 26th stand level.
TEST_F(Pools, StackHeightStopsGrowingAt24) {
    StartGame();
    QuadrelChipSilo& silo = Chips().m_CheckersSilo[0];
    std::vector<QuadrelChip*> chips;
    while (QuadrelChip* chip = silo.PopChip()) {
        chips.push_back(chip);
    }
    cMatrix bottom = QuadrelIdentity();
    bottom.wa = cVector(1.0f, 2.0f, 3.0f, 1.0f);
    silo.Init(bottom, 0.5f);
    for (QuadrelChip* chip : chips) {
        silo.AddToTop(chip);
    }
    const f32 d = 0.5f;
    EXPECT_FLOAT_EQ(chips[0]->GetHeight(), 2.0f);
    EXPECT_FLOAT_EQ(chips[23]->GetHeight(), 2.0f + 23 * d);
    EXPECT_FLOAT_EQ(chips[24]->GetHeight(), 2.0f + 24 * d);
    EXPECT_FLOAT_EQ(chips[25]->GetHeight(), 2.0f + 24 * d);
    EXPECT_FLOAT_EQ(chips[39]->GetHeight(), 2.0f + 24 * d);
    EXPECT_FLOAT_EQ(chips[25]->GetMatrix().wa.x, 1.0f);
}

// Four players: the first slot stops after 8 revolutions of six 60-degree steps, the next after 4 more,
// then 2, then 1, each with its own sound; a second later the spin is over.
TEST_F(Pools, OrderSpinStopsAfter8_4_2_1Turns) {
    StartGame(0, 0, 4);
    Chips().SpinPlayerOrderBlockers();
    EXPECT_EQ(Played(), std::vector<std::string>{"chip_rotate"});
    std::vector<int> stops;
    std::vector<std::string> sounds;
    for (int step = 1; step <= 100; ++step) {
        const u32 before = Chips().m_NumSpinningChips;
        AdvanceTicks(120);
        Chips().SimUpdate(Now());
        if (Chips().m_NumSpinningChips != before) {
            stops.push_back(step);
            for (const std::string& name : Played()) {
                sounds.push_back(name);
            }
        }
    }
    EXPECT_EQ(stops, (std::vector<int>{48, 72, 84, 90}));
    EXPECT_EQ(sounds, (std::vector<std::string>{"chip_stop4", "player_placement", "chip_stop3", "player_placement",
                                                "chip_stop2", "player_placement", "chip_stop1", "player_placement"}));
    EXPECT_TRUE(Chips().m_SpinningChips);
    for (int step = 0; step < 30; ++step) {
        AdvanceTicks(120);
        Chips().SimUpdate(Now());
    }
    EXPECT_FALSE(Chips().m_SpinningChips);
    // Every colour ends in one slot.
    std::vector<u32> colours;
    for (const SpinChipInfo& slot : Chips().m_SpinChipInfo) {
        colours.push_back(slot.m_ChipId);
    }
    std::sort(colours.begin(), colours.end());
    EXPECT_EQ(colours, (std::vector<u32>{0, 1, 2, 3}));
    EXPECT_EQ(Chips().GetTurnOrderFromColour(Chips().m_SpinChipInfo[2].m_ChipId), 2u);
}

// In a game-show round only the human players' slots spin; a colour in no slot has turn 0.
TEST_F(Pools, OnlyHumansSpinInGameShowRounds) {
    StartGame(0, 5, 2);
    Chips().SpinPlayerOrderBlockers();
    EXPECT_EQ(Chips().m_NumSpinningChips, 2u);
    EXPECT_FALSE(Chips().m_SpinChipInfo[2].m_Rotating);
    Chips().m_SpinChipInfo[0].m_ChipId = 1;
    Chips().m_SpinChipInfo[1].m_ChipId = 1;
    Chips().m_SpinChipInfo[2].m_ChipId = 1;
    Chips().m_SpinChipInfo[3].m_ChipId = 1;
    EXPECT_EQ(Chips().GetTurnOrderFromColour(0), 0u);
}

// [SECTION] Layouts

class Layouts : public QuadrelFixture {
protected:
    // The files were the test body's own and are gone by now: the handler forgets them without reading them.
    void TearDown() override {
        for (QuadrelLayoutResource*& slot : Quadrel::m_pLayoutAssetHandler->m_pLayoutResource) {
            slot = nullptr;
        }
        QuadrelFixture::TearDown();
    }
    // Hands a file to the game's handler as the asset system does.
    bool Load(std::vector<u8>& file) {
        return Quadrel::m_pLayoutAssetHandler->Init(file.data(), static_cast<u32>(file.size()), nullptr);
    }
};

TEST_F(Layouts, TypeHashesAreLowerCaseFnv1) {
    EXPECT_EQ(QuadrelLayoutHash("QuadrelLayoutPartialBoard"), 0x21E6F49Eu);
    for (const char* name : kQuadrelLayoutTypeNames) {
        EXPECT_EQ(QuadrelLayoutHash(name), Testing::QuadrelLayoutWriter::TypeHash(name)) << name;
    }
    EXPECT_EQ(QuadrelLayoutHash("ABC"), QuadrelLayoutHash("abc"));
    StartGame();
    for (u32 type = 0; type < eLayout_NumTypes; ++type) {
        EXPECT_EQ(m_Game->m_LayoutManager.m_HashId[type], Testing::QuadrelLayoutWriter::TypeHash(kQuadrelLayoutTypeNames[type]));
    }
}

// A whole file: its 30 layouts are found by type and number, none past them; short files are refused,
// longer ones taken; the same data twice fills one slot; five files at most.
TEST_F(Layouts, HandlerKeepsUpToFiveFiles) {
    StartGame();
    QuadrelLayoutAssetHandler& handler = *Quadrel::m_pLayoutAssetHandler;
    std::vector<u8> file = Testing::QuadrelLayoutWriter("QuadrelLayoutPartialBoard").Bytes();
    EXPECT_TRUE(Load(file));
    const u32 hash = 0x21E6F49Eu;
    for (u32 number = 0; number < 30; ++number) {
        EXPECT_EQ(handler.GetLayout(hash, number), reinterpret_cast<QuadrelLayout*>(file.data() + 4 + 168 * number));
        EXPECT_EQ(m_Game->m_LayoutManager.GetLayout(eLayout_PartialBoard, number), handler.GetLayout(hash, number));
    }
    EXPECT_EQ(handler.GetLayout(hash, 30), nullptr);
    EXPECT_EQ(handler.GetLayout(hash, 0xFFFFFFFF), nullptr);
    EXPECT_EQ(m_Game->m_LayoutManager.GetLayout(eLayout_HiddenLintu, 0), nullptr);
    EXPECT_TRUE(Load(file));
    EXPECT_EQ(std::count(std::begin(handler.m_pLayoutResource), std::end(handler.m_pLayoutResource), nullptr), 4);

    std::vector<u8> shortFile = Testing::QuadrelLayoutWriter("QuadrelLayoutHiddenLintu").Bytes(5043);
    EXPECT_FALSE(Load(shortFile));
    EXPECT_EQ(handler.FindResource(Testing::QuadrelLayoutWriter::TypeHash("QuadrelLayoutHiddenLintu")), nullptr);
    std::vector<u8> longFile = Testing::QuadrelLayoutWriter("QuadrelLayoutHiddenLintu").Bytes(6000);
    EXPECT_TRUE(Load(longFile));
    EXPECT_NE(m_Game->m_LayoutManager.GetLayout(eLayout_HiddenLintu, 29), nullptr);

    std::vector<u8> more[4] = {Testing::QuadrelLayoutWriter(1u).Bytes(), Testing::QuadrelLayoutWriter(2u).Bytes(),
                               Testing::QuadrelLayoutWriter(3u).Bytes(), Testing::QuadrelLayoutWriter(4u).Bytes()};
    for (std::vector<u8>& extra : more) {
        EXPECT_TRUE(Load(extra));
    }
    EXPECT_EQ(handler.FindResource(4u), nullptr) << "a sixth file is ignored";
    EXPECT_NE(handler.FindResource(3u), nullptr);
    handler.DeInit(file.data(), 0, nullptr);
    EXPECT_EQ(handler.FindResource(hash), nullptr);
}

// Each band deals its ten layouts once before any comes again.
TEST_F(Layouts, BandsDealTenWithoutRepeats) {
    StartGame();
    std::map<u32, int> first;
    std::map<u32, int> all;
    for (int i = 0; i < 20; ++i) {
        const u32 number = m_Game->m_LayoutManager.GetRandomLayout(eLayout_ChainChallenge, 1);
        ++all[number];
        if (i < 10) {
            ++first[number];
        }
    }
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first.begin()->first, 10u);
    EXPECT_EQ(first.rbegin()->first, 19u);
    for (const auto& [number, count] : all) {
        EXPECT_EQ(count, 2) << number;
    }
}

// Placing a layout: colours turn by the offset, blockers are taken from the front slot only, bad entries
// and an occupied rack place nothing.
TEST_F(Layouts, SetRackToLayout) {
    StartGame();
    std::vector<u8> file = Testing::QuadrelLayoutWriter("QuadrelLayoutPartialBoard")
                               .Checker(0, 2, 0, 1, 0)
                               .Blocker(1, 4, 0, 1)
                               .Entry(2, 5, 0, 1, 1, 2)   // a blocker in the back slot
                               .Entry(3, 1, 0, 0, 5, 1)   // no such chip type
                               .Entry(3, 2, 0, 0, 0, 4)   // no such colour
                               .Entry(3, 3, 0, 0, 0, 3)
                               .Bytes();
    ASSERT_TRUE(Load(file));
    QuadrelLayoutManager& layouts = m_Game->m_LayoutManager;
    layouts.SetRackToLayout(eLayout_PartialBoard, 0, 3);
    QuadrelChip* chip = Rack().GetChip(2, 0, 1);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->m_Colour, eChipColour_Green);
    EXPECT_TRUE(chip->IsChecker());
    EXPECT_EQ(Rack().CountOccupiedSlots(), 1u);
    EXPECT_FLOAT_EQ(chip->GetHeight(), 6.626178f);

    // The rack holds a chip: nothing changes.
    layouts.SetRackToLayout(eLayout_PartialBoard, 1, 0);
    EXPECT_EQ(Rack().CountOccupiedSlots(), 1u);

    Rack().EmptyRackQuick();
    layouts.SetRackToLayout(eLayout_PartialBoard, 1, 2);
    QuadrelChip* blocker = Rack().GetChip(4, 0, 0);
    ASSERT_NE(blocker, nullptr);
    EXPECT_EQ(Rack().GetChip(4, 0, 1), blocker);
    EXPECT_EQ(blocker->m_Colour, eChipColour_Green);

    Rack().EmptyRackQuick();
    const u32 inSilos = SiloTotal();
    layouts.SetRackToLayout(eLayout_PartialBoard, 2, 0);
    EXPECT_TRUE(Rack().IsRackEmpty());
    layouts.SetRackToLayout(eLayout_PartialBoard, 3, 0);
    EXPECT_EQ(Rack().CountOccupiedSlots(), 1u) << "only the sound entry";
    EXPECT_EQ(Rack().GetChip(3, 0, 0)->m_Colour, eChipColour_Green);
    EXPECT_EQ(SiloTotal(), inSilos - 1);

    // The editor's edits change the loaded layout.
    layouts.RemoveChipFromLayout(eLayout_PartialBoard, 3, Rack().GetChip(3, 0, 0));
    layouts.ClearLayout(eLayout_PartialBoard, 0);
    EXPECT_TRUE(Rack().IsRackEmpty());
    layouts.SetRackToLayout(eLayout_PartialBoard, 3, 0);
    layouts.SetRackToLayout(eLayout_PartialBoard, 0, 0);
    EXPECT_TRUE(Rack().IsRackEmpty());
}

// [SECTION] Whole board

// Emptying: more than 30 occupied slots plays the long sound; chips vanish one at a time, 5 to 20 ms
// apart, each for 300 ms, and all end in their silos.
TEST_F(Board, EmptyingVanishesEveryChip) {
    for (u32 slots : {31u, 30u}) {
        StartGame();
        std::vector<Place> chips;
        for (u32 i = 0; i < slots; ++i) {
            chips.push_back({static_cast<int>(i % 7), static_cast<int>(i / 14), static_cast<int>((i / 7) % 2), static_cast<int>(i % 4)});
        }
        Build(chips);
        const u32 silos = SiloTotal();
        Rack().EmptyRack();
        EXPECT_EQ(Played(), std::vector<std::string>{slots > 30 ? "chip_endgame_long" : "chip_endgame_short"});
        EXPECT_TRUE(Rack().m_EmptyingRack);
        EXPECT_EQ(Rack().CountOccupiedSlots(), slots - 1);
        int steps = 0;
        for (; Rack().m_EmptyingRack && steps < 5000; ++steps) {
            const u32 before = Rack().CountOccupiedSlots();
            AdvanceTicks(3);
            Rack().SimUpdate(Now());
            EXPECT_LE(before - Rack().CountOccupiedSlots(), 1u);
            EXPECT_TRUE(Rack().m_ChipsOutOfRack.size() <= 300 / 5 + 1);
        }
        EXPECT_FALSE(Rack().m_EmptyingRack);
        EXPECT_EQ(SiloTotal(), silos + slots);
        // Between 5 and 20 ms per chip after the first, and 300 ms for the last one to vanish.
        EXPECT_GE(steps, static_cast<int>((slots - 1) * 6 + 300));
        EXPECT_LE(steps, static_cast<int>((slots - 1) * 21 + 302));
    }
    StartGame();
    Rack().EmptyRack();
    EXPECT_FALSE(Rack().m_EmptyingRack) << "an empty rack is empty at once";
}

// Chips already faded out (a faded win line) go to their silos as emptying starts; the others vanish.
TEST_F(Board, FadedChipsLeaveAtOnceWhenEmptyingStarts) {
    StartGame();
    Build({{0, 0, 0, 0}, {1, 0, 0, 1}, {2, 0, 1, 2}});
    QuadrelChip* faded = Rack().GetChip(1, 0, 0);
    faded->m_FadedOut = true;
    Rack().EmptyRack();
    EXPECT_EQ(Rack().GetChip(1, 0, 0), nullptr);
    EXPECT_TRUE(Chips().m_CheckersSilo[1].Contains(faded));
    EXPECT_FALSE(faded->m_FadedOut) << "cleared on its way into the silo";
    EXPECT_EQ(Rack().m_ChipsToRemove.size() + Rack().m_ChipsOutOfRack.size(), 2u);
    EXPECT_EQ(std::count(Rack().m_ChipsToRemove.begin(), Rack().m_ChipsToRemove.end(), faded), 0);
}

TEST_F(Board, MovingAFullColumnUpReturnsItsTopChip) {
    StartGame();
    Build({{2, 0, 1, 0}, {2, 1, 1, 1}, {2, 2, 1, 2}, {2, 3, 1, 3}, {2, 4, 1, 0}, {2, 5, 1, 1}});
    QuadrelChip* bottom = Rack().GetChip(2, 0, 1);
    QuadrelChip* top = Rack().GetChip(2, 5, 1);
    const u32 blue = Chips().m_CheckersSilo[1].Size();
    Rack().MoveChipsUpARow(2, 1);
    EXPECT_EQ(Chips().m_CheckersSilo[1].Size(), blue + 1);
    EXPECT_TRUE(Chips().m_CheckersSilo[1].Contains(top));
    EXPECT_EQ(Rack().GetChip(2, 0, 1), nullptr);
    EXPECT_EQ(Rack().GetChip(2, 1, 1), bottom);
    EXPECT_EQ(bottom->m_Locator.m_Row, 1);
    EXPECT_FLOAT_EQ(bottom->GetHeight(), 6.626178f + 3.053164f);
    EXPECT_EQ(Rack().GetChip(2, 5, 1)->m_Colour, eChipColour_Red);
}

// Two players: a tide slot whose first colour would complete a line takes the other colour; when both
// would, the second one stays all the same.
TEST_F(Board, TideRowTriesTheOtherColour) {
    for (bool bothComplete : {false, true}) {
        SCOPED_TRACE(bothComplete ? "both colours complete a line" : "red completes a line");
        StartGame(1);
        GiveCheckers(2, 40);
        std::vector<Place> column = {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 2, 0, 0}};
        if (bothComplete) {
            column.insert(column.end(), {{0, 0, 1, 1}, {0, 1, 1, 1}, {0, 2, 1, 1}});
        }
        Build(column);
        const u32 silos = SiloTotal();
        Rack().AddBottomRow();
        QuadrelChip* first = Rack().GetChip(0, 0, 0);
        ASSERT_NE(first, nullptr);
        if (!bothComplete) {
            EXPECT_EQ(first->m_Colour, eChipColour_Blue);
        }
        EXPECT_EQ(Rack().GetChip(0, 1, 0)->m_Colour, eChipColour_Red) << "moved up a row";
        EXPECT_EQ(SiloTotal(), silos - 14) << "one chip per slot of the new row, none lost";
        EXPECT_EQ(Rack().GetNumLintuLines(), 0u);
        EXPECT_TRUE(Rack().m_ChipsInserted.empty());
    }
}

// Two players: the back layer is filled with red and blue only and holds no line; with no chip to be
// had the fill ends instead of going round for ever.
TEST_F(Board, BackLayerFill) {
    StartGame(1);
    GiveCheckers(2, 40);
    Rack().AddCompleteBackLayer();
    u32 placed = 0;
    for (u32 column = 0; column < 7; ++column) {
        for (u32 row = 0; row < 6; ++row) {
            EXPECT_EQ(Rack().GetChip(column, row, 0), nullptr);
            if (const QuadrelChip* chip = Rack().GetChip(column, row, 1)) {
                EXPECT_LE(static_cast<u32>(chip->m_Colour), 1u);
                ++placed;
            }
        }
    }
    EXPECT_GT(placed, 20u);
    EXPECT_FALSE(Rack().CheckForLintu());

    StartGame(4);
    for (u32 colour = 0; colour < 4; ++colour) {
        Chips().m_CheckersSilo[colour].DeInit();
    }
    Rack().AddCompleteBackLayer();
    EXPECT_TRUE(Rack().IsRackEmpty());
}

// The finder of a missed line tries every column's next slot and reports where the line was.
TEST_F(Board, HiddenLineFinders) {
    StartGame(0, 5);
    Build({{1, 0, 1, 2}, {2, 0, 0, 2}, {3, 0, 1, 2}, {0, 0, 0, 1}});
    const u32 silos = SiloTotal();
    Rack().FindHiddenCheckerLintu(eChipColour_Yellow);
    EXPECT_TRUE(Rack().m_ShowingHiddenLintu);
    ASSERT_TRUE(Rack().m_bHiddenLintuFound);
    EXPECT_EQ(Rack().m_HiddenLintuFound.m_Column, 0);
    EXPECT_EQ(Rack().m_HiddenLintuFound.m_Layer, 1);
    EXPECT_EQ(Rack().m_HiddenLintuFound.m_Row, 0);
    EXPECT_EQ(Rack().GetNumLintuLines(), 0u);
    EXPECT_EQ(Rack().CountOccupiedSlots(), 4u);
    EXPECT_EQ(SiloTotal(), silos);

    StartGame(0, 7);
    Build({{0, 0, 0, 3, eChipType_Blocker}, {1, 0, 0, 3, eChipType_Blocker}, {2, 0, 0, 3, eChipType_Blocker}});
    Rack().FindHiddenBlockerLintu(eChipColour_Green);
    ASSERT_TRUE(Rack().m_bHiddenLintuFound);
    EXPECT_EQ(Rack().m_HiddenLintuFound.m_Column, 3);
    EXPECT_EQ(Rack().CountOccupiedSlots(), 6u);
}

// The opponent's board: a copy of grid and squares, test moves without effects, and the longest run.
TEST_F(Board, OpponentBoardCopiesTriesAndScores) {
    StartGame();
    Build({{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 0, 0}, {6, 5, 1, 3}});
    Rack().GetSuperSquare(4, 1) = {eSuperSquare_Hover, nullptr, nullptr, true};
    QuadrelRack scratch;
    scratch.Init();
    scratch.Copy(&Rack());
    EXPECT_EQ(scratch.GetChip(6, 5, 1), Rack().GetChip(6, 5, 1));
    EXPECT_TRUE(scratch.GetSuperSquare(4, 1).IsHover());
    EXPECT_TRUE(scratch.IsColumnFull(6, 1));
    EXPECT_FALSE(scratch.IsColumnFull(6, 0));
    QuadrelChip* red = Take(0);
    EXPECT_EQ(scratch.TestMove(red, 3, 0), 0);
    EXPECT_EQ(scratch.ScoreMove(3, 0, 0), 4u);
    EXPECT_EQ(scratch.GetNumLintuLines(), 0u);
    EXPECT_EQ(scratch.TestMove(red, 4, 0), 1) << "on the hover square's row";
    EXPECT_EQ(scratch.ScoreMove(4, 0, 0), 0u) << "an empty cell";
    EXPECT_EQ(Rack().GetChip(3, 0, 0), nullptr) << "the game's rack is untouched";
    EXPECT_TRUE(scratch.RackContainsColourChip(eChipColour_Green));
    EXPECT_FALSE(scratch.RackContainsColourChip(eChipColour_Yellow));
    EXPECT_FALSE(scratch.IsRackFull());
    Chips().ReturnChipToTopOfSilo(red);
}

// A try scores the longest run of its colour on the whole row, column and diagonals through its cell,
// either layer counting; diagonals of three cells at the rack's corners count too.
TEST_F(Board, ATryScoresTheLongestRunOnTheLinesThroughItsCell) {
    struct Case {
        const char* name;
        std::vector<Place> chips;
        u32 column, row, layer;
        u32 score;
    } cases[] = {
        {"three-cell diagonal up from (4,0)", {{4, 0, 0, 0}, {5, 1, 0, 0}, {6, 2, 1, 0}, {3, 0, 0, 1}}, 4, 0, 0, 3},
        {"three-cell diagonal down from (0,2)", {{0, 2, 0, 2}, {1, 1, 1, 2}, {2, 0, 0, 2}}, 1, 1, 1, 3},
        {"a run elsewhere on the row", {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 0, 0}, {3, 0, 0, 1}, {4, 0, 0, 0}}, 4, 0, 0, 3},
        {"column 6 up to row 2", {{6, 0, 0, 3}, {6, 1, 0, 3}, {6, 2, 0, 3}, {5, 1, 0, 3}}, 6, 2, 0, 3},
        {"diagonal up to the top corner", {{3, 2, 0, 1}, {4, 3, 1, 1}, {5, 4, 0, 1}, {6, 5, 0, 1}}, 6, 5, 0, 4},
        {"alone", {{2, 3, 1, 2}, {3, 3, 0, 1}}, 2, 3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartGame();
        Build(c.chips);
        QuadrelRack scratch;
        scratch.Init();
        scratch.Copy(&Rack());
        EXPECT_EQ(scratch.ScoreMove(c.column, c.row, c.layer), c.score);
    }
}

// A shot at the rack hits a chip whose screen place is strictly within 10 on both axes, the first in
// row, column, layer order. Without a camera every chip is seen at the screen's middle (400, 225).
TEST_F(Board, AShotHitsTheFirstChipWithinTenOnBothAxes) {
    StartGame();
    EXPECT_EQ(Rack().HitRackChip(400.0f, 225.0f), nullptr) << "an empty rack";
    Build({{5, 0, 0, 1}, {2, 0, 1, 2}, {1, 1, 0, 3}});
    QuadrelChip* first = Rack().GetChip(2, 0, 1);
    struct Case {
        f32 x, y;
        bool hit;
    } cases[] = {{400.0f, 225.0f, true},  {409.9f, 225.0f, true},  {410.0f, 225.0f, false}, {390.0f, 225.0f, false},
                 {400.0f, 234.9f, true},  {400.0f, 235.0f, false}, {400.0f, 215.0f, false}, {390.1f, 215.1f, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(Rack().HitRackChip(c.x, c.y), c.hit ? first : nullptr) << c.x << ", " << c.y;
    }
}

}  // namespace
}  // namespace QuadrelTest
