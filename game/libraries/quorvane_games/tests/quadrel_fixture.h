#pragma once
// A connect game made live for its rules: the game object with its options, the chip pools registered
// without entities (their silos filled as the staged registration does), a random source, the game
// clock at a known time and the sounds played since the last look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Games/Quadrel/Quadrel.h"
#include "framework/toolkits/time/Clocks.h"
#include "random_number_manager/RandomNumberManager.h"

namespace QuadrelTest {

struct Place {
    int column, row, layer, colour;
    int type = eChipType_Checker;
};

class QuadrelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_Random.Initialise();
        m_Random.SetCriticalSeed(1234);
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        SetClockMs(1000);
        gAudioInterface.ClearPlayed();
    }
    void TearDown() override { EndGame(); }

    // mode: the game mode; round: a game-show round (0 for none).
    Quadrel& StartGame(u32 mode = 0, u32 round = 0, u32 humans = 1) {
        EndGame();
        QuadrelOptions options;
        options.gameMode = mode;
        options.isGameShowMiniGame = round != 0;
        options.gameShowMiniGameID = round;
        options.numLocalPlayers = humans;
        for (u32 seat = 0; seat < QuorvaneGameOptions::kSeats; ++seat) {
            options.playerTypes[seat] = seat < humans ? QuorvaneGameOptions::kLocalPlayerType : 0u;
        }
        m_Game = static_cast<Quadrel*>(Quadrel::Instance(true));
        m_Game->Init(options);
        m_Game->m_ChipManager.Register();
        while (m_Game->m_ChipManager.IsRegistering()) {
            m_Game->m_ChipManager.SimUpdate(Now());
        }
        gAudioInterface.ClearPlayed();
        return *m_Game;
    }
    void EndGame() {
        if (m_Game != nullptr) {
            m_Game->DeInit();
            delete m_Game;
            m_Game = nullptr;
        }
    }

    QuadrelRack& Rack() { return m_Game->m_Rack; }
    QuadrelChipManager& Chips() { return m_Game->m_ChipManager; }
    QuadrelChip* Take(int colour, int type = eChipType_Checker) {
        return type == eChipType_Blocker ? Chips().PopBlockerFromSilo(static_cast<u32>(colour))
                                         : Chips().PopCheckerFromSilo(static_cast<u32>(colour));
    }
    // Puts chips straight into their slots (no fall).
    void Build(const std::vector<Place>& places) {
        for (const Place& p : places) {
            QuadrelChip* chip = Take(p.colour, p.type);
            ASSERT_NE(chip, nullptr) << "no chip of colour " << p.colour;
            const u32 before = Rack().CountOccupiedSlots();
            Rack().InsertChipDirect(chip, static_cast<u32>(p.column), static_cast<u32>(p.row), static_cast<u32>(p.layer));
            ASSERT_GT(Rack().CountOccupiedSlots(), before) << p.column << "," << p.row << "," << p.layer;
        }
        Rack().ClearInserted();
    }
    // Gives each of the first `colours` colours `count` checkers more (the classic game has none).
    void GiveCheckers(u32 colours, u32 count) {
        Chips().m_NumCheckersPerColour = count;
        for (u32 colour = 0; colour < colours; ++colour) {
            for (u32 i = 0; i < count; ++i) {
                Chips().m_Checkers[colour][i].Init(static_cast<EChipColour>(colour), i, eChipType_Checker);
                Chips().ReturnChipToTopOfSilo(&Chips().m_Checkers[colour][i]);
            }
        }
    }
    u32 SiloTotal() const {
        u32 total = 0;
        for (u32 colour = 0; colour < kQuadrelColours; ++colour) {
            total += m_Game->m_ChipManager.m_CheckersSilo[colour].Size() + m_Game->m_ChipManager.m_BlockersSilo[colour].Size();
        }
        return total;
    }

    static cTime Now() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME]; }
    static void SetClockTicks(s32 ticks) { Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime(ticks); }
    static void SetClockMs(s32 ms) { SetClockTicks(ms * 3); }
    static void AdvanceTicks(s32 ticks) { SetClockTicks(Now().mTicks + ticks); }
    static std::vector<std::string> Played() {
        std::vector<std::string> names;
        for (u32 i = 0; i < gAudioInterface.GetPlayedCount(); ++i) {
            names.emplace_back(gAudioInterface.GetPlayed(i));
        }
        gAudioInterface.ClearPlayed();
        return names;
    }

    RandomNumberManager m_Random;
    Quadrel* m_Game = nullptr;
};

}  // namespace QuadrelTest
