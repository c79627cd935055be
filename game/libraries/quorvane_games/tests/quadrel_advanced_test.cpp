// The connect game's rain of chips and its shots, on a live game without entities or a camera (every
// chip then sits at the screen's centre, 400 x 225), with the game clock in the test's hands.
#include <algorithm>
#include <string>
#include <vector>

#include "Common/PlatformTrace.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Revolution/PlatformPadManager.h"
#include "Wii/Pointer.h"
#include "quadrel_fixture.h"

namespace {

using QuadrelTest::Place;

constexpr s32 kCentreX = 400;
constexpr s32 kCentreY = 225;

class Rain : public QuadrelTest::QuadrelFixture {
protected:
    void SetUp() override {
        QuadrelFixture::SetUp();
        Morwel::SetPlatformTraceSink(&Collect, &m_Trace);
    }
    void TearDown() override {
        QuadrelFixture::TearDown();
        Morwel::SetPlatformTraceSink(nullptr, nullptr);
    }
    static void Collect(void* context, const char* text) { static_cast<std::vector<std::string>*>(context)->push_back(text); }
    u32 MascotPlayed(const std::string& animation) {
        const std::string line = "QuadrelGame: the mascot plays \"" + animation + "\"\n";
        const u32 count = static_cast<u32>(std::count(m_Trace.begin(), m_Trace.end(), line));
        m_Trace.clear();
        return count;
    }

    QuadrelAdvanced& Advanced() { return m_Game->m_Advanced; }
    QuadrelGameRoundManager& Rounds() { return m_Game->m_Game.m_GameRoundManager; }
    // A turn of `seconds` with `elapsed` of them gone.
    void TurnAt(u32 seconds, f32 elapsed) {
        Rounds().m_TurnTimerDuration = seconds;
        Rounds().m_RemainingTurnTime = (static_cast<f32>(seconds) - elapsed) * 1000.0f;
    }
    // A chip of the colour in flight at the slot, far above the rack.
    QuadrelChip* InFlight(int colour, u32 column, u32 row, u32 layer) {
        QuadrelChip* chip = Take(colour);
        EXPECT_NE(chip, nullptr);
        chip->SetPosition(cVector(0.0f, 100.0f, 0.0f, 1.0f));
        chip->m_Locator = {static_cast<u8>(column), static_cast<u8>(row), static_cast<u8>(layer)};
        Advanced().m_Chip[column][row][layer] = chip;
        return chip;
    }
    u32 Score(u32 player) const { return m_Game->m_Players[player].GetScore(); }

    std::vector<std::string> m_Trace;
};

TEST_F(Rain, TheOrderHoldsTwentyFiveOfEachColour) {
    StartGame(2);
    Advanced().RandomiseChipDeployList();
    ASSERT_EQ(Advanced().m_ChipsToDeploy.size(), 100u);
    u32 counts[4] = {};
    for (u32 colour : Advanced().m_ChipsToDeploy) {
        ++counts[colour];
    }
    EXPECT_EQ(std::vector<u32>(counts, counts + 4), (std::vector<u32>{25, 25, 25, 25}));
    // Shuffled: not four runs of one colour.
    EXPECT_FALSE(std::is_sorted(Advanced().m_ChipsToDeploy.begin(), Advanced().m_ChipsToDeploy.end()));
}

// The first chip falls the moment the rain starts, at the slowest speed and spin of a fresh turn, and
// it joins the rack only once it reaches the rack's entry height.
TEST_F(Rain, TheFirstChipFallsAtOnceAndLandsInTheRack) {
    StartGame(2);
    TurnAt(30, 0.0f);
    Advanced().SetDroppingChips(true);
    ASSERT_EQ(Advanced().ChipsInFlight(), 1u);
    QuadrelChip* chip = nullptr;
    for (u32 c = 0; c < 7 && chip == nullptr; ++c) {
        for (u32 l = 0; l < 2 && chip == nullptr; ++l) {
            chip = Advanced().ChipInFlight(c, 0, l);
        }
    }
    ASSERT_NE(chip, nullptr) << "an empty rack fills from row 0";
    EXPECT_FLOAT_EQ(chip->m_FallVelocity, 0.25f);
    EXPECT_NEAR(chip->m_RotateAngle, 5.1f, 1e-5f);
    EXPECT_EQ(Rack().CountOccupiedSlots(), 0u);
    const u32 column = chip->m_Locator.m_Column;
    const u32 layer = chip->m_Locator.m_Layer;
    Advanced().SetDroppingChips(false);
    for (int frame = 0; frame < 2000 && !Advanced().AllChipsCompleted(); ++frame) {
        AdvanceTicks(120);
        Advanced().SimUpdate(Now());
    }
    EXPECT_TRUE(Advanced().AllChipsCompleted());
    EXPECT_EQ(Rack().GetChip(column, 0, layer), chip);
}

TEST_F(Rain, TheRainSpeedsUpOverTheTurn) {
    struct Case {
        u32 humans;
        f32 elapsed;
        u32 interval;
    } cases[] = {{1, 0.0f, 1500}, {1, 10.0f, 1000}, {1, 20.0f, 500}, {1, 29.0f, 500}, {2, 2.5f, 1000}, {2, 5.0f, 500}};
    for (const Case& c : cases) {
        StartGame(2, 0, c.humans);
        TurnAt(30, c.elapsed);
        Advanced().m_DroppingChips = true;
        Advanced().m_DropTimer = Now();
        Advanced().SimUpdate(Now());
        EXPECT_EQ(Advanced().m_DeployInterval, c.interval) << c.humans << " humans, " << c.elapsed << " s";
    }
    // Super squares' firework rain runs at full speed from the start.
    StartGame(5);
    TurnAt(5, 0.0f);
    Advanced().m_DroppingChips = true;
    Advanced().m_DropTimer = Now();
    Advanced().SimUpdate(Now());
    EXPECT_EQ(Advanced().m_DeployInterval, 500u);
}

// Late in a turn a chip into a column with nothing in flight sometimes drops at full speed, spinning
// 21.3 degrees a frame; every other speed stays within its band and spins in proportion.
TEST_F(Rain, SpeedAndSpinFollowTheProgress) {
    StartGame(2);
    TurnAt(60, 45.0f);  // ratio 1: speeds 0.40 to 0.60
    bool fullSpeed = false;
    for (int drop = 0; drop < 200; ++drop) {
        Advanced().m_DroppingChips = false;
        Advanced().DropChip(Now());
        for (u32 c = 0; c < 7; ++c) {
            for (u32 r = 0; r < 6; ++r) {
                for (u32 l = 0; l < 2; ++l) {
                    if (QuadrelChip* chip = Advanced().m_Chip[c][r][l]) {
                        const f32 speed = chip->m_FallVelocity;
                        EXPECT_NEAR(chip->m_RotateAngle, 16.2f * ((speed - 0.25f) / 0.75f) + 5.1f, 1e-4f);
                        if (speed == 1.0f) {
                            fullSpeed = true;
                            EXPECT_NEAR(chip->m_RotateAngle, 21.3f, 1e-4f);
                        } else {
                            EXPECT_GE(speed, 0.4f - 1e-6f);
                            EXPECT_LE(speed, 0.6f + 1e-6f);
                        }
                        Advanced().m_Chip[c][r][l] = nullptr;
                        Chips().ReturnChipToTopOfSilo(chip);
                    }
                }
            }
        }
    }
    EXPECT_TRUE(fullSpeed);
    // Never faster than a chip already falling in the column.
    InFlight(1, 3, 1, 0)->m_FallVelocity = 0.3f;
    EXPECT_FLOAT_EQ(Advanced().GetMaxSpeed(1.0f, 3), 0.3f);
    EXPECT_FLOAT_EQ(Advanced().GetMaxSpeed(1.0f, 4), 0.6f);
    EXPECT_FALSE(Advanced().DoSuperFastDrop(100.0f, 3, 0, 1)) << "another chip is in flight in the column";
}

// A rain chip accelerates only once it is within a third of the way from the rack's entry height.
TEST_F(Rain, AChipAcceleratesInTheLastThird) {
    StartGame(2);
    const f32 entry = QuadrelPlacement::RowHeight(6);
    QuadrelChip* chip = InFlight(1, 0, 0, 0);
    chip->SetHeight(entry + 30.0f);
    chip->m_FallVelocity = 0.5f;
    EXPECT_FALSE(Advanced().UpdateChipFall(0.5f, chip, 0, 0));
    EXPECT_FLOAT_EQ(chip->m_FallAccel, 0.0f);
    EXPECT_NEAR(chip->GetHeight(), entry + 29.5f, 1e-4f);
    chip->SetHeight(entry + 10.0f);
    EXPECT_FALSE(Advanced().UpdateChipFall(0.5f, chip, 0, 0));
    EXPECT_FLOAT_EQ(chip->m_FallAccel, 0.7f);
    EXPECT_FLOAT_EQ(chip->m_FallVelocity, 0.85f);
    EXPECT_NEAR(chip->GetHeight(), entry + 9.15f, 1e-4f);
}

// A combo of 9 broken by a landing chip of another colour or by an own-colour shot plays the mascot's
// disappointed look; broken at any other count it does not.
TEST_F(Rain, OnlyABrokenNineDisappointsTheMascot) {
    struct Case {
        u32 combo;
        bool ownShot;
        u32 looks;
    } cases[] = {{9, false, 1}, {9, true, 1}, {8, false, 0}, {10, true, 0}, {0, false, 0}};
    for (const Case& c : cases) {
        StartGame(2);
        Advanced().m_ComboCount = c.combo;
        MascotPlayed("");
        if (c.ownShot) {
            InFlight(0, 2, 0, 0);
            Advanced().UpdateShootFallingChips(kCentreX, kCentreY, 0);
        } else {
            QuadrelChip* chip = InFlight(2, 2, 0, 0);
            chip->SetHeight(0.0f);
            EXPECT_TRUE(Advanced().UpdateChipFall(0.04f, chip, 2, 0));
            EXPECT_EQ(Rack().GetChip(2, 0, 0), chip);
        }
        EXPECT_EQ(MascotPlayed("QUADREL_krp_lookup_lose"), c.looks) << c.combo << (c.ownShot ? " own shot" : " landing");
        EXPECT_EQ(Advanced().m_ComboCount, 0u);
        EXPECT_FALSE(Advanced().m_PerfectRound);
    }
    // In simultaneous play an own-colour shot leaves the mascot alone.
    StartGame(2, 0, 2);
    Advanced().EnableSimultaneousPlay(true);
    Advanced().m_ComboCount = 9;
    InFlight(0, 2, 0, 0);
    MascotPlayed("");
    Advanced().UpdateShootFallingChips(kCentreX, kCentreY, 0);
    EXPECT_EQ(MascotPlayed("QUADREL_krp_lookup_lose"), 0u);
}

// One press hits at most one chip, the first in row, column, layer order; the chips above it in its
// column and layer will land a row lower. Another colour scores 2, the own colour costs 1, a miss is
// heard.
TEST_F(Rain, OnePressHitsTheFirstChipInOrder) {
    StartGame(2);
    QuadrelChip* upper = InFlight(1, 0, 1, 0);
    QuadrelChip* first = InFlight(2, 3, 0, 1);
    QuadrelChip* above = InFlight(3, 3, 2, 1);
    Advanced().UpdateShootFallingChips(kCentreX, kCentreY, 0);
    EXPECT_EQ(Advanced().ChipInFlight(3, 0, 1), nullptr);
    EXPECT_EQ(Advanced().ChipInFlight(0, 1, 0), upper);
    EXPECT_EQ(Advanced().ChipInFlight(3, 1, 1), above);
    EXPECT_EQ(above->m_Locator.m_Row, 1u);
    EXPECT_EQ(Advanced().m_ChipsHit.size(), 1u);
    EXPECT_EQ(Advanced().m_ChipsHit.front(), first);
    EXPECT_EQ(Score(0), 2u);
    EXPECT_EQ(Advanced().m_ComboCount, 1u);
    EXPECT_EQ(Played(), (std::vector<std::string>{"shoot_hitchip"}));

    Advanced().UpdateShootFallingChips(kCentreX + 30, kCentreY, 0);
    EXPECT_EQ(Played(), (std::vector<std::string>{"shoot_nohit"})) << "30 pixels away is outside";
    EXPECT_EQ(Advanced().ChipsInFlight(), 2u);

    InFlight(0, 0, 0, 0);
    Advanced().UpdateShootFallingChips(kCentreX + 29, kCentreY - 29, 0);
    EXPECT_EQ(Played(), (std::vector<std::string>{"shoot_hitown"}));
    EXPECT_EQ(Score(0), 1u);
    EXPECT_EQ(Advanced().m_ComboCount, 0u);

    // A shot chip goes back to its silo one second later, one a frame.
    const u32 silo = Chips().GetNumberCheckersInSilo(2);
    AdvanceTicks(3003);
    Advanced().SimUpdate(Now());
    EXPECT_EQ(Chips().GetNumberCheckersInSilo(2), silo + 1);
}

// Every tenth chip of a combo up to the fiftieth brings the combo message; simultaneous play none.
TEST_F(Rain, CombosBringTheirMessageAtTensUpToFifty) {
    for (const bool simultaneous : {false, true}) {
        StartGame(2, 0, simultaneous ? 2 : 1);
        Advanced().EnableSimultaneousPlay(simultaneous);
        std::vector<u32> messages;
        for (u32 shot = 1; shot <= 60; ++shot) {
            QuadrelChip* chip = InFlight(1 + static_cast<int>(shot % 3), 0, 0, 0);
            Advanced().UpdateShootFallingChips(kCentreX, kCentreY, 0);
            const std::vector<std::string> sounds = Played();
            if (std::find(sounds.begin(), sounds.end(), "shoot_combo") != sounds.end()) {
                messages.push_back(shot);
            }
            Advanced().m_ChipsHit.clear();
            Chips().ReturnChipToTopOfSilo(chip);
        }
        EXPECT_EQ(messages, simultaneous ? std::vector<u32>{} : (std::vector<u32>{10, 20, 30, 40, 50}));
        EXPECT_EQ(Score(0), 120u) << "2 for each chip shot";
    }
}

// The pointer with decreased sensitivity covers 405 x 230 of the screen from (200, 0) in the shootout
// (half the height), 405 x 326 elsewhere (450 / 1.4), and the whole 805 x 455 without it; a pointer at
// (x, y) shoots at (200 + x / 2, y / the vertical divisor), truncated. The chip in flight is at the
// screen's centre (400, 225).
TEST_F(Rain, ThePointerIsScaledOntoPartOfTheScreen) {
    struct Case {
        u32 mode;
        bool decreased;
        s32 x, y;
        Wii::Pointer::ScreenRect rect;
        bool hit;
    } cases[] = {
        {2, true, 400, 450, {200.0f, 0.0f, 405.0f, 230.0f}, true},            // (400, 225)
        {2, true, 400, 225, {200.0f, 0.0f, 405.0f, 230.0f}, false},           // (400, 112)
        {5, true, 400, 315, {200.0f, 0.0f, 405.0f, 5.0f + 450.0f / 1.4f}, true},  // (400, 225)
        {5, true, 400, 450, {200.0f, 0.0f, 405.0f, 5.0f + 450.0f / 1.4f}, false}, // (400, 321)
        {2, false, 400, 225, {0.0f, 0.0f, 805.0f, 455.0f}, true},
        {2, false, 400, 450, {0.0f, 0.0f, 805.0f, 455.0f}, false},
    };
    for (const Case& c : cases) {
        StartGame(c.mode);
        m_Game->m_PointerOn = true;
        gInGameFlow.m_Running = true;
        Advanced().m_DecreasedSensitivity = c.decreased;
        const s32 controller = m_Game->m_Players[0].GetControllerIndex();
        ASSERT_GE(controller, 0);
        ASSERT_LT(controller, static_cast<s32>(Wii::Pointer::kControllers));
        PlatformPadManager::m_PointerInfo[controller].m_NumberOfEmitters = 2;
        Wii::gPointer.mData[controller].cursorPositionX = static_cast<f32>(c.x);
        Wii::gPointer.mData[controller].cursorPositionY = static_cast<f32>(c.y);
        InFlight(1, 3, 0, 0);
        sQuorvaneGameInput input{};
        input.aButtons[eButton2].Set(true, true);
        Advanced().UpdateInput(input, 0);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.decreased ? " decreased" : "") << " at " << c.x << ", " << c.y);
        EXPECT_EQ(Wii::gPointer.mData[controller].screenRect, c.rect);
        EXPECT_EQ(Played(), (std::vector<std::string>{c.hit ? "shoot_hitchip" : "shoot_nohit"}));
        gInGameFlow.m_Running = false;
        PlatformPadManager::m_PointerInfo[controller].m_NumberOfEmitters = 0;
    }
}

TEST_F(Rain, TheRainEndsWhenNoPlaceIsLeft) {
    StartGame(2);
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
    const u32 before = SiloTotal();
    Advanced().SetDroppingChips(true);
    EXPECT_TRUE(Advanced().m_EndGame);
    EXPECT_EQ(Advanced().ChipsInFlight(), 0u);
    EXPECT_EQ(SiloTotal(), before) << "the chip goes back to its silo";
}

// The board blaster's shot removes a whole cell, the chips above fall and a shot is used up.
TEST_F(Rain, ARackShotRemovesTheCell) {
    StartGame(2, 11);
    Build({{2, 0, 0, 1, eChipType_Blocker}, {2, 1, 0, 2, eChipType_Blocker}});
    m_Game->m_Game.m_ChipsLeft = 3;
    Advanced().m_ShootingRackChips = true;
    QuadrelChip* bottom = Rack().GetChip(2, 0, 0);
    QuadrelChip* top = Rack().GetChip(2, 1, 0);
    Advanced().UpdateShootingRackChips(kCentreX, kCentreY);
    EXPECT_EQ(Rack().GetChip(2, 0, 0), top);
    EXPECT_EQ(Rack().GetChip(2, 0, 1), top);
    EXPECT_EQ(Rack().GetChip(2, 1, 0), nullptr);
    EXPECT_EQ(Advanced().m_ChipsHit.front(), bottom);
    EXPECT_EQ(m_Game->m_Game.m_ChipsLeft, 2u);
}

// A teleport swaps the shot chip's cell with the last chip's, both layers, and ends the rack shot.
TEST_F(Rain, ATeleportSwapsTwoCells) {
    StartGame(5);
    Build({{0, 0, 0, 1}, {0, 0, 1, 2}, {4, 0, 0, 3, eChipType_Blocker}});
    QuadrelChip* front = Rack().GetChip(0, 0, 0);
    QuadrelChip* back = Rack().GetChip(0, 0, 1);
    QuadrelChip* last = Take(0);
    Rack().InsertChipDirect(last, 4, 1, 0);
    Advanced().m_ShootingRackChips = true;
    Advanced().TeleportToChipHit(front);
    EXPECT_EQ(Rack().GetChip(4, 1, 0), front);
    EXPECT_EQ(Rack().GetChip(4, 1, 1), back);
    EXPECT_EQ(Rack().GetChip(0, 0, 0), last);
    EXPECT_EQ(Rack().GetChip(0, 0, 1), nullptr);
    EXPECT_FALSE(Advanced().m_ShootingRackChips);
    // Without a chip placed nothing happens.
    Rack().m_ChipsInserted.clear();
    Advanced().TeleportToChipHit(front);
    EXPECT_EQ(Rack().GetChip(4, 1, 0), front);
}

// A detonation empties the cell below and those beside, then its own; a blocker explodes once, and a
// chip above an emptied cell falls.
TEST_F(Rain, ADetonationClearsTheCellsAround) {
    StartGame(5);
    Build({{2, 0, 0, 1}, {2, 0, 1, 2}, {1, 0, 0, 3}, {1, 1, 0, 1, eChipType_Blocker}, {3, 0, 0, 2}, {3, 1, 0, 0},
           {2, 1, 0, 0}, {2, 2, 0, 3}, {4, 1, 0, 2}});
    QuadrelChip* above = Rack().GetChip(2, 2, 0);
    Advanced().DetonateChip(Rack().GetChip(2, 1, 0));
    EXPECT_EQ(Advanced().m_ChipsHit.size(), 5u) << "below two, left one blocker, right one, own one";
    EXPECT_EQ(Rack().CountOccupiedSlots(), 4u);
    EXPECT_NE(Rack().GetChip(1, 0, 0), nullptr) << "a cell diagonally below stays";
    EXPECT_NE(Rack().GetChip(3, 0, 0), nullptr);
    EXPECT_NE(Rack().GetChip(4, 1, 0), nullptr) << "two columns away stays";
    EXPECT_EQ(Rack().GetChip(2, 0, 0), above) << "the chip above falls into the emptied cells";
    const std::vector<std::string> sounds = Played();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "explode"), 1);
}


// [SECTION] The advanced modes' states

class SpecialStates : public Rain {
protected:
    QuadrelGame& Machine() { return m_Game->m_Game; }
    void Update() { Machine().m_CurrentState->Update(&Machine()); }
    // Four of the colour along row 0 from column 0, the last placed last.
    void FourInRowZero(int colour) {
        Build({{0, 0, 0, colour}, {1, 0, 0, colour}, {2, 0, 0, colour}});
        Rack().InsertChipDirect(Take(colour), 3, 0, 0);
    }
};

// A shootout turn that times out stops new chips at once, but its turn ends only once those falling
// have landed.
TEST_F(SpecialStates, ATimedOutRainWaitsForTheChipsFalling) {
    StartGame(2, 0, 1);
    Rounds().InitRounds(1, 1, 2, 0);
    Machine().SetState(&Machine().m_RainingChipsState);
    TurnAt(30, 30.0f);
    Advanced().m_DroppingChips = true;
    QuadrelChip* falling = InFlight(2, 4, 0, 0);
    Update();
    EXPECT_FALSE(Advanced().m_DroppingChips);
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_RainingChipsState);
    Advanced().m_Chip[4][0][0] = nullptr;
    Chips().ReturnChipToTopOfSilo(falling);
    Update();
    EXPECT_NE(Machine().m_CurrentState, &Machine().m_RainingChipsState);
}

// In simultaneous play the first finished rain ends the game, whoever is left to play.
TEST_F(SpecialStates, ASimultaneousRainEndsTheGame) {
    StartGame(2, 9, 2);
    Rounds().InitRounds(1, 2, 1, 0);
    Advanced().EnableSimultaneousPlay(true);
    Machine().SetState(&Machine().m_RainingChipsState);
    ASSERT_GT(Rounds().PlayersLeftThisRound(), 0u);
    Update();
    EXPECT_FALSE(Advanced().m_SimultaneousPlay);
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_EmptyingRackState);
}

// A tide that completes a line in the bottom row shows it with scoring off; one that fills the rack
// ends the turn as a full rack.
TEST_F(SpecialStates, TheTideShowsABottomLineUnscoredAndEndsAFullRack) {
    StartGame(3);
    FourInRowZero(1);
    Machine().NewTideStateCompleted();
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_ShowingWinLineState);
    EXPECT_FALSE(Rack().m_ScoringEnabled);
    EXPECT_EQ(m_Game->m_Players[1].GetScore(), 0u);
    StartGame(3);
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
    Machine().NewTideStateCompleted();
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_EndTurnState);
}

TEST_F(SpecialStates, TheSuperSquaresEffects) {
    // The firework square with no last chip ends the turn without a rain.
    StartGame(5);
    Machine().ApplySuperSquareStateCompleted(eApplySuperSquareStateResult_Firework);
    EXPECT_TRUE(Machine().m_Fireworks);
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_EndTurnState);
    // The bonus turn is kept even when the chip also made a line.
    StartGame(5);
    FourInRowZero(0);
    Machine().ApplySuperSquareStateCompleted(eApplySuperSquareStateResult_BonusTurn);
    EXPECT_TRUE(Machine().m_BonusTurn);
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_ShowingWinLineState);
    // A computer teleports at once, without the message.
    StartGame(5, 0, 1);
    m_Game->SetActivePlayer(1);
    Build({{0, 0, 0, 2}, {5, 0, 0, 3}});
    QuadrelChip* last = Take(1);
    Rack().InsertChipDirect(last, 2, 0, 0);
    Machine().ApplySuperSquareStateCompleted(eApplySuperSquareStateResult_Teleport);
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_RemoveWinLinesState);
    ASSERT_NE(Rack().GetChip(2, 0, 0), nullptr);
    EXPECT_NE(Rack().GetChip(2, 0, 0)->m_Colour, eChipColour_Blue);
    EXPECT_TRUE(Rack().GetChip(0, 0, 0) == last || Rack().GetChip(5, 0, 0) == last) << "swapped with another colour's chip";
}

// The firework pauses for more than half a second, then rains for a 5 s turn not shown on the clock.
TEST_F(SpecialStates, TheFireworkPausesThenRains) {
    StartGame(5);
    Rack().InsertChipDirect(Take(0), 3, 0, 0);
    Machine().SetState(&Machine().m_FireworkState);
    AdvanceTicks(1500);
    Update();
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_FireworkState) << "500 ms is not past";
    AdvanceTicks(2);
    Update();
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_FireworkState) << "nor are 500 whole ms and a fraction";
    AdvanceTicks(1);
    Update();
    EXPECT_EQ(Machine().m_CurrentState, &Machine().m_RainingChipsState);
    EXPECT_EQ(Rounds().m_TurnTimerDuration, 5u);
    EXPECT_EQ(Rounds().m_TurnTimerType, 0u);
    EXPECT_TRUE(Advanced().m_DroppingChips);
    EXPECT_EQ(Advanced().ChipsInFlight(), 1u) << "the first chip falls at once";
}

}  // namespace
