// The surgery game through the program: two guests choose it on the pod wall and play a whole advanced
// game on its 300-second clock by the repository's script, and come back to the pod wall.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "testing/golden.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

#include "program_picture.h"
#include "program_run.h"

namespace {

using ProgramTests::GameRun;
using ProgramTests::Keys;
using ProgramTests::Picture;
using ProgramTests::ReadShot;
using ProgramTests::Rgb;
using ProgramTests::HubState;
using ProgramTests::ReportLine;
using ProgramTests::RunGameScript;

// Seat 0 takes its card's part out after a pre-op swab; seat 1 picks a cavity that is not its card's;
// seat 0's next extraction fails by waiting, seat 1 is drawn as the specialist, wins the emergency that
// comes first (the pump, shaken full) and finishes the extraction for twice the part's points; the clock
// ends the game while seat 1's own turn is set up. So three turns: two extractions, one failure, one
// pre-op, one emergency, one specialist; seat 1's doubled part beats seat 0's. The game's play lasts at
// least its 300 seconds of 25 logic steps. The results and the end menu lead back to the pod wall, and
// the second run repeats the first exactly. The two runs go side by side, each a process of its own,
// beside a third that takes the picture of the first dealt card.
//
// The card as the test disc draws it (its face 192 x 288 layout units on the layout's origin, the part's
// picture 128 units square centred 40 above, the points' top 60 below), through the presentation camera:
// 2/3 of a pixel a unit across and 0.6222 down, the origin at (320, 224). So the face spans x 256-384 and
// y 134.4-313.6 inside a rim of one of its 16 x 32 texels (8 pixels across, 5.6 down); the picture spans
// x 277.3-362.7 and y 159.3-238.9, its two-texel white frame (of 16) 10.7 pixels across and 10 down, the
// first part's blue inside; the points "200" (the first remix part's) in the header font at three times
// its size, a font pixel 4.5 units (3 pixels across, 2.8 down), top at row 261.3 and about 54 pixels
// wide: the second glyph's first column of font pixels (its fourth row at row 269.7-272.5) lies within x
// 311-315.
TEST(ProgramSurjo, TwoGuestsPlayAWholeAdvancedGameOnItsClockAndReturnToThePodWall) {
    Testing::TempDir disc;
    Testing::TempDir shots;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const std::vector<std::string> traced = {
        "GUIScreen: entered cFeSurjoSetupAdvanced on GameSettings.fng",
        "Entering GamePlay state",
        "GUIScreen: entered cFeSurjoHud_Base on SurjoHUDMain.fng",
        "Surjo: state TurnStart, seat 0",
        "GUIScreen: entered cFePlayerReady on PlayerReady.fng",
        "Surjo: state DealCard, seat 0",
        "Surjo: part 0 dealt, 11 left",
        "Surjo: state CavitySelection, seat 0",
        "Surjo: state PreSurjo, seat 0",
        "Surjo: minigame swab begins, seat 0",
        "GUIScreen: entered cFeSurjoInstructions",
        "Surjo: state Surjo, seat 0",
        "GUIScreen: entered cFeSurjoInstructions",
        "Surjo: state Result, seat 0",
        "Surjo: state TurnStart, seat 1",
        "GUIScreen: entered cFePlayerReady on PlayerReady.fng",
        "Surjo: state CavitySelection, seat 1",
        "Surjo: state Result, seat 1",
        "Surjo: state TurnStart, seat 0",
        "Surjo: part 4 dealt",
        "Surjo: state CavitySelection, seat 0",
        "Surjo: state Surjo, seat 0",
        "Surjo: state ShowSpecialist, seat 0",
        "Surjo: state Emergency, seat 1",
        "Surjo: minigame pump begins, seat 1",
        "Surjo: state Specialist, seat 1",
        "Surjo: minigame extraction begins, seat 1",
        "Surjo: state Result, seat 1",
        "Surjo: state TurnStart, seat 1",
        "Surjo: state GameEnd, seat 1",
        "quorvane: game Surjo: mode 1, seats L L - -",
        "Entering ResultsScreen state",
        "GUIScreen: entered cFeScores",
        "GUIScreen: entered cFeEndGame",
        "Entering Outro state",
        "GUIScreen: entered cFeGamePod"};
    const std::string script = QUORVANE_SOURCE_DIR "/testing/disc/surjo-whole-game.input";
    constexpr unsigned kCardPass = 1860;  // the first card has shown for 100 of its 150 passes
    // The picture from the script cut short after it: drawing is slow, and a run that takes a picture
    // draws most of the frames before it.
    std::ifstream whole(script);
    std::string line;
    ASSERT_TRUE(std::getline(whole, line));
    const std::filesystem::path cut = shots.Path() / "surjo-card.input";
    std::ofstream(cut) << "# passes " << kCardPass + 10 << "\n" << whole.rdbuf();
    std::future<GameRun> picture = std::async(std::launch::async, [&] {
        return RunGameScript(disc, cut.string(),
                             {"QUORVANE_SCREENSHOTS=" + shots.Path().string(), "QUORVANE_SCREENSHOT_PASSES=" + std::to_string(kCardPass)});
    });
    std::future<GameRun> runs[2];
    for (std::future<GameRun>& run : runs) {
        run = std::async(std::launch::async, [&] { return RunGameScript(disc, script); });
    }
    GameRun games[2];
    for (int i = 0; i < 2; ++i) {
        GameRun& game = games[i];
        game = runs[i].get();
        ASSERT_EQ(game.run.exitCode, 0) << game.run.output;
        const std::string& output = game.run.output;
        std::size_t at = 0;
        for (const std::string& expected : traced) {
            const std::size_t found = output.find(expected, at);
            ASSERT_NE(found, std::string::npos) << "\"" << expected << "\" missing after position " << at << "\n" << output;
            at = found + expected.size();
        }
        unsigned scores[4] = {};
        char result[32] = {};
        unsigned steps = 0;
        ASSERT_EQ(std::sscanf(game.game.c_str(), "Surjo: mode 1, seats L L - -, scores %u %u %u %u, result %31[^,], play steps %u",
                              &scores[0], &scores[1], &scores[2], &scores[3], result, &steps),
                  6)
            << game.game;
        // Seat 0: the first remix part and what the swab earned; seat 1: the fifth remix part, doubled.
        EXPECT_GE(scores[0], Testing::TestDisc::SurjoPartScore(0, true)) << game.game;
        EXPECT_EQ(scores[1], 2 * Testing::TestDisc::SurjoPartScore(4, true)) << game.game;
        EXPECT_EQ(scores[2] + scores[3], 0u) << game.game;
        EXPECT_STREQ(result, scores[1] > scores[0] ? "seat 1 won" : scores[0] > scores[1] ? "seat 0 won" : "draw") << game.game;
        EXPECT_GE(steps, 300u * 25u) << game.game;
        EXPECT_EQ(Keys(game.run, {"surjo.turns", "surjo.extracted", "surjo.failed", "surjo.pre_ops", "surjo.emergencies",
                                  "surjo.specialists"}),
                  "3 2 1 1 1 1 ")
            << output;
        // The report's entity counts show the theatre: its 24 part tunings (12 parts, classic and remix)
        // and six animated props came with the game's stream and went with it, beside the lift's intro
        // stream's one of each kind and the hub's three theme boxes, which stay.
        EXPECT_EQ(Keys(game.run, {"entities.HybridSurjoPart.created", "entities.HybridSurjoPart.destroyed"}), "25 25 ") << output;
        EXPECT_EQ(Keys(game.run, {"entities.HybridQuorvaneAnimatedGroper.created", "entities.HybridQuorvaneAnimatedGroper.destroyed"}),
                  "10 7 ")
            << output;
        EXPECT_EQ(Keys(game.run, {"players.signed_in", "players.guests"}), "2 2 ") << output;
        EXPECT_EQ(Keys(game.run, {"shell.state", "shell.movie_state"}), "eDPR 0 ") << output;
        EXPECT_EQ(HubState(game.run), "e_GAME_POD e_SELECTING default 3 Gamepod_Surjo e_NONE ")
            << output;
        EXPECT_EQ(game.digest.size(), 16u) << output;
    }
    EXPECT_TRUE(RunsAlike(games[0].run, games[1].run));

    const GameRun shot = picture.get();
    ASSERT_EQ(shot.run.exitCode, 0) << shot.run.output;
    Picture card;
    ASSERT_TRUE(ReadShot(shots.Path(), kCardPass, card)) << shot.run.output;
    ASSERT_EQ(card.width, 640u);
    ASSERT_EQ(card.height, 448u);
    enum Kind { kCream, kRim, kWhite, kBlue, kInk, kDark };
    const auto is = [&](u32 x, u32 y, Kind kind) {
        const u8* p = card.At(x, y);
        switch (kind) {
            case kCream: return p[0] > 230 && p[1] > 215 && p[1] < 250 && p[2] > 160 && p[2] < 200;  // (31, 29, 22)
            case kRim: return p[0] > 180 && p[1] < 40 && p[2] < 40;                                   // (24, 2, 2)
            case kWhite: return p[0] > 230 && p[1] > 230 && p[2] > 230;
            case kBlue: return p[0] < 60 && p[1] > 60 && p[1] < 110 && p[2] > 210;  // (4, 10, 28)
            case kInk: return p[2] > p[0] + 60 && p[1] < 150;                        // 0x1030A0, edges smoothed
            case kDark: return p[0] < 24 && p[1] < 24 && p[2] < 24;
        }
        return false;
    };
    const struct {
        u32 x, y;
        Kind kind;
        const char* what;
    } pins[] = {
        {320, 120, kDark, "above the card"},
        {320, 145, kCream, "the face above the picture"},
        {259, 180, kRim, "the face's left rim"},
        {380, 180, kRim, "its right rim"},
        {320, 311, kRim, "its bottom rim"},
        {282, 199, kWhite, "the picture's left frame"},
        {320, 163, kWhite, "its top frame"},
        {320, 199, kBlue, "the first part's picture"},
        {345, 220, kBlue, "its lower right"},
        {312, 271, kInk, "the points' second glyph, first column"},
        {285, 271, kCream, "left of the points"},
        {320, 300, kCream, "below the points"},
    };
    for (const auto& pin : pins) {
        EXPECT_TRUE(is(pin.x, pin.y, pin.kind)) << pin.what << " at (" << pin.x << ", " << pin.y << "): " << Rgb(card.At(pin.x, pin.y));
    }
    constexpr u32 kLeft = 248, kTop = 128, kWidth = 144, kHeight = 192;
    Testing::ExpectGolden("program_surjo_card", kWidth, kHeight, card.Crop(kLeft, kTop, kWidth, kHeight));
}

}  // namespace
