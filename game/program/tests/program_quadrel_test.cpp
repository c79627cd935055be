// The connect game through the program: launched from the command line with one guest against three
// computer seats, the original mode plays from its first turn to its result, every change of state and
// every drop's column and board in the trace; its layout files' handler is registered before its stream
// loads.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/golden.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

#include "program_picture.h"
#include "program_run.h"

namespace {

using ProgramTests::GameRun;
using ProgramTests::InList;
using ProgramTests::Key;
using ProgramTests::Keys;
using ProgramTests::Number;
using ProgramTests::Picture;
using ProgramTests::PlayOf;
using ProgramTests::ProgramRun;
using ProgramTests::ReadShot;
using ProgramTests::Rgb;
using ProgramTests::HubState;
using ProgramTests::RunGameScript;
using ProgramTests::RunQuickly;
using ProgramTests::RunsAlike;
using ProgramTests::TracedLines;

GameRun PlayQuadrel(const Testing::TempDir& disc) {
    const std::string script = QUORVANE_SOURCE_DIR "/testing/disc/quadrel-game.input";
    const Testing::TempDir nand;
    GameRun game;
    game.run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                           "QUORVANE_FRAMES=4000", "QUORVANE_TRACE=1", "QUORVANE_INPUT=" + script},
                          {QUORVANE_PROGRAM_PATH, "-nobootupflow", "-game=Quadrel"});
    game.game = PlayOf(game.run);
    game.digest = Key(game.run, "digest");
    return game;
}

// Where each traced part is found after the one before; empty when all are there in order.
std::string InOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
        const std::size_t found = text.find(part, at);
        if (found == std::string::npos) {
            return "\"" + part + "\" missing after position " + std::to_string(at);
        }
        at = found + part.size();
    }
    return std::string();
}

TEST(ProgramQuadrel, TheOriginalModePlaysToItsResultAgainstThreeComputers) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    GameRun games[2];
    for (GameRun& game : games) {
        game = PlayQuadrel(disc);
        const std::string& output = game.run.output;
        ASSERT_EQ(game.run.exitCode, 0) << output;
        ASSERT_EQ(Keys(game.run, {"game.1.name", "game.1.mode", "game.1.seats"}), "Quadrel 0 L C C C ") << output;
        EXPECT_FALSE(Key(game.run, "game.1.result").empty()) << game.game;
        EXPECT_EQ(Keys(game.run, {"players.signed_in", "players.guests"}), "1 1 ") << output;
        EXPECT_TRUE(InList(game.run, "registered.asset_handler_list", "QuadrelLayout")) << output;
        // The set-up once, then turns of the person and the computers, a line or a full rack, the result.
        EXPECT_EQ(InOrder(output, {"QuadrelGame: state (null) -> AsyncRegisterState",
                                   "QuadrelGame: state AsyncRegisterState -> StartRoundsState",
                                   "QuadrelGame: state StartRoundsState -> PlayerOrderState",
                                   "QuadrelGame: state PlayerOrderState -> StartRoundState",
                                   "QuadrelGame: state StartRoundState -> StartOriginalGameState",
                                   "QuadrelGame: state StartOriginalGameState -> StartTurnState",
                                   "QuadrelGame: state StartTurnState -> DeployingState",
                                   "QuadrelGame: state EmptyingRackState -> (null)"}),
                  "")
            << output;
        const std::vector<std::string> drops = TracedLines(output, "QuadrelGridSelector: player ");
        bool person = false;
        bool computer = false;
        for (const std::string& drop : drops) {
            person = person || drop.rfind("0 drops a ", 0) == 0;
            computer = computer || drop.rfind("0 drops a ", 0) != 0;
            EXPECT_NE(drop.find(" in column "), std::string::npos) << drop;
            EXPECT_NE(drop.find(", layer "), std::string::npos) << drop;
        }
        EXPECT_TRUE(person && computer) << output;
        // A line needs at least four drops of one colour.
        EXPECT_GE(drops.size(), 4u) << output;
        EXPECT_EQ(game.digest.size(), 16u) << output;
    }
    EXPECT_TRUE(RunsAlike(games[0].run, games[1].run));
}

// One guest from the pod wall through a whole connect game against three computer seats and back: the
// connect game's pod, its set-up and intro, the HUD, the pad prompts the person answers, the person's
// and the computers' drops, a line that wins the round and the game, the results, the end menu's
// "Return" and the pod wall again. Two runs give one digest.
TEST(ProgramQuadrel, AGuestPlaysAWholeGameFromThePodWallAndBack) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    GameRun games[2];
    for (GameRun& game : games) {
        game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/quadrel-whole-game.input");
        const std::string& output = game.run.output;
        ASSERT_EQ(game.run.exitCode, 0) << output;
        const std::string line = game.game.substr(0, game.game.find(", play steps "));
        ASSERT_EQ(line.rfind("Quadrel: mode 0, seats L C C C, scores ", 0), 0u) << line;
        EXPECT_NE(line.find(", result seat "), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 4), " won") << line;
        EXPECT_EQ(InOrder(output, {"GUIScreen: entered cFeGamePod",
                                   "GUIScreen: entered cFeGameSelectTemplate",
                                   "GUIScreen: entered cFeQUADRELSetup on GameSettings.fng",
                                   "GUIScreen: entered cFeGameTutorial on QuadrelIntro.fng",
                                   "Entering Intro state",
                                   "Entering GamePlay state",
                                   "GUIScreen: entered cFeQuadrelHud_Base on QuadrelHUDMain.fng",
                                   "QuadrelGame: state StartOriginalGameState -> StartTurnState",
                                   "GUIScreen: entered cFePlayerUsePad on PlayerUsePad.fng",
                                   "QuadrelGame: state EndTurnState -> ShowingWinLineState",
                                   "QuadrelGame: state ShowingWinLineState -> EmptyingRackState",
                                   "QuadrelGame: state EmptyingRackState -> (null)",
                                   "quorvane: game Quadrel: mode 0, seats L C C C",
                                   "Entering ResultsScreen state",
                                   "GUIScreen: entered cFeEndGame",
                                   "Entering LeaveGame state",
                                   "GUIScreen: entered cFeGamePod"}),
                  "")
            << output;
        // The stream carries the shooting mode's locators too.
        for (const char* locator : {"DropPosition_Rain", "AdvancedMode_SpecialChip"}) {
            EXPECT_NE(output.find(std::string("HybridManager: created HybridLocator \"") + locator + "\""), std::string::npos)
                << locator;
        }
        // The person and the computers both drop chips.
        u32 person = 0;
        u32 computers = 0;
        for (const std::string& drop : TracedLines(output, "QuadrelGridSelector: player ")) {
            (drop.rfind("0 drops a ", 0) == 0 ? person : computers) += 1;
        }
        EXPECT_GT(person, 0u) << output;
        EXPECT_GT(computers, person) << output;
        EXPECT_EQ(Keys(game.run, {"players.signed_in", "players.guests"}), "1 1 ") << output;
        EXPECT_EQ(Keys(game.run, {"shell.state", "shell.movie_state"}), "eDPR 0 ") << output;
        EXPECT_EQ(HubState(game.run), "e_GAME_POD e_SELECTING default 0 Gamepod_Quadrel e_NONE ")
            << output;
        EXPECT_EQ(game.digest.size(), 16u) << output;
    }
    EXPECT_TRUE(RunsAlike(games[0].run, games[1].run));
}


// The connect game's show rounds through the program: the high-score mode from the command line on the
// test disc deals the swab first, then the connect game's blocker hidden four (round type 7) and its
// chain challenge (8). Each is played by the person alone to its end: the hidden four's rounds (one
// blocker each, no four found) and the chain challenge's three checkers, each game's result line, then
// the mode's results and bank and the next round.
TEST(ProgramQuadrel, TheHighScoreModesConnectRoundsPlayToTheirEnds) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=5000", "QUORVANE_TRACE=1",
                                       "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/high-score-mode-quadrel.input"},
                                      {QUORVANE_PROGRAM_PATH, "-HSM"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string& output = run.output;
    // The rounds after the connect game's two play on, so the run may stop in any later one.
    ASSERT_EQ(Keys(run, {"high_score_mode.hub", "high_score_mode.state"}), "e_1PGAMES_MANAGER PlayingMiniGame ") << output;
    EXPECT_GE(Number(run, "high_score_mode.round"), 4u) << output;
    EXPECT_EQ(Key(run, "high_score_mode.games").rfind("Surjo/6 Quadrel/7 Quadrel/8 ", 0), 0u) << output;
    const std::string& played = "SinglePlayerGamesManager: state PlayingMiniGame -> ShowingMiniGameResults";
    const std::string& banked = "SinglePlayerGamesManager: state BankScreen -> GameIntro";
    EXPECT_EQ(InOrder(output, {"quorvane: game Surjo: ", played, banked,
                               "QuadrelGame: show round 7",
                               "QuadrelGridSelector: player 0 drops a blocker in column 0, layer 0",
                               "QuadrelGame: state EndTurnState -> EmptyingRackState",
                               "QuadrelGame: state EmptyingRackState -> (null)",
                               "quorvane: game Quadrel: mode 0, seats L - - -, scores 0 0 0 0, result draw", played, banked,
                               "QuadrelGame: show round 8",
                               "QuadrelGridSelector: player 0 drops a checker in column 0, layer 0",
                               "QuadrelGridSelector: player 0 drops a checker in column 0, layer 0",
                               "QuadrelGridSelector: player 0 drops a checker in column 0, layer 0",
                               "QuadrelGame: state EmptyingRackState -> (null)",
                               "quorvane: game Quadrel: mode 0, seats L - - -, scores 0 0 0 0, result draw", played, banked}),
              "")
        << output;
}

// The awards the trace names between two positions of the output ("QuadrelGame: award " taken off).
std::vector<std::string> AwardsBetween(const std::string& output, std::size_t from, std::size_t to) {
    return TracedLines(output.substr(from, to - from), "QuadrelGame: award ");
}

// The high-score mode from the pod wall: one guest takes the game-show pod, the high-score mode's box for
// a lone player, at the pass that deals the connect game's find the fours (5) and when the chips are down
// (10) first. Find the fours gives three rounds of one chip each against a 15-second clock, each round's
// rack from its own band of ten layouts (rounds 1 to 3: layouts 0-9, 10-19, 20-29): a miss ends
// the round through the emptied rack, a find awards "10" and then a tenth of a point for every tenth of a
// second left, from the clock. When the chips are down keeps the person placing chips for its 30
// seconds, every four made showing and scoring, and its time-out awards neither the clock's bonus nor the
// board-clear bonus. Each game reaches its result line, then the mode's results and bank.
TEST(ProgramQuadrel, TheHighScoreModeFromThePodWallPlaysFindTheFoursAndTheChipsAreDown) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const GameRun game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/pod-wall-quadrel-show-rounds.input");
    ASSERT_EQ(game.run.exitCode, 0) << game.run.output;
    const std::string& output = game.run.output;
    EXPECT_EQ(Key(game.run, "high_score_mode.games").rfind("Quadrel/5 Quadrel/10 ", 0), 0u) << output;
    const std::string played = "SinglePlayerGamesManager: state PlayingMiniGame -> ShowingMiniGameResults";
    const std::string banked = "SinglePlayerGamesManager: state BankScreen -> GameIntro";
    const std::string result = "quorvane: game Quadrel: mode 0, seats L - - -, scores ";
    ASSERT_EQ(InOrder(output, {"QuadrelGame: show round 5",
                               "QuadrelGridSelector: player 0 drops a checker",
                               "QuadrelGame: state EndTurnState -> ",
                               "QuadrelGame: state EmptyingRackState -> StartRoundState",
                               "QuadrelGame: state EndTurnState -> ShowingWinLineState",
                               "QuadrelGame: state EmptyingRackState -> (null)",
                               result, played, banked,
                               "QuadrelGame: show round 10",
                               "QuadrelGridSelector: player 0 drops a checker",
                               "QuadrelGame: state EndTurnState -> DeployingState",
                               "QuadrelGame: state EndTurnState -> ShowingWinLineState",
                               "QuadrelGame: state EndTurnState -> EmptyingRackState",
                               "QuadrelGame: state EmptyingRackState -> (null)",
                               result, played, banked}),
              "")
        << output;
    const std::size_t find = output.find("QuadrelGame: show round 5");
    const std::size_t chips = output.find("QuadrelGame: show round 10");
    const std::size_t end = output.find(banked, chips);
    const std::vector<std::string> results = TracedLines(output, result);
    ASSERT_GE(results.size(), 2u) << output;

    // Find the fours: three rounds, every find "10" then the clock's tenths, the score their sum.
    std::size_t rounds = 0;
    for (std::size_t at = output.find("QuadrelGame: state StartRoundState -> ", find); at < chips;
         at = output.find("QuadrelGame: state StartRoundState -> ", at + 1)) {
        ++rounds;
    }
    EXPECT_EQ(rounds, 3u) << output.substr(find, chips - find);
    // Each round's hidden four comes from its own band of ten: rounds 1, 2 and 3 from bands 0, 1 and 2.
    const std::vector<std::string> findLayouts = TracedLines(output.substr(find, chips - find), "QuadrelLayout: the rack takes layout ");
    ASSERT_EQ(findLayouts.size(), 3u) << output.substr(find, chips - find);
    for (std::size_t round = 0; round < findLayouts.size(); ++round) {
        const int number = std::atoi(findLayouts[round].c_str());
        EXPECT_EQ(findLayouts[round].substr(findLayouts[round].find(' ')), " of type 0") << findLayouts[round];
        EXPECT_EQ(number / 10, static_cast<int>(round)) << findLayouts[round];
    }
    const std::vector<std::string> findAwards = AwardsBetween(output, find, chips);
    ASSERT_FALSE(findAwards.empty());
    s32 findScore = 0;
    for (std::size_t i = 0; i < findAwards.size(); ++i) {
        const std::string& award = findAwards[i];
        const bool ten = award == "\"10\" for 10 points";
        const bool clock = award.rfind("\"%1\" for ", 0) == 0 && award.size() > 22 &&
                           award.substr(award.size() - 22) == " points from the clock";
        EXPECT_TRUE(ten || (clock && i > 0 && findAwards[i - 1] == "\"10\" for 10 points")) << award;
        const s32 points = ten ? 10 : std::atoi(award.c_str() + 9);
        // At most 15 s left: 150 tenths.
        EXPECT_TRUE(points > 0 && points <= 150) << award;
        findScore += points;
    }
    EXPECT_EQ(results[0].rfind(std::to_string(findScore) + " 0 0 0, result seat 0 won", 0), 0u) << results[0];

    // The chips are down: one partial board for the whole challenge, every four scores, the time-out
    // pays no bonus.
    const std::string chipsPart = output.substr(chips, end - chips);
    const std::vector<std::string> chipsLayouts = TracedLines(chipsPart, "QuadrelLayout: the rack takes layout ");
    ASSERT_EQ(chipsLayouts.size(), 1u) << chipsPart;
    EXPECT_NE(chipsLayouts[0].find(" of type 1"), std::string::npos) << chipsLayouts[0];
    EXPECT_EQ(chipsPart.find("QuadrelHUDBoardClearBonus"), std::string::npos) << chipsPart;
    EXPECT_EQ(chipsPart.find("from the clock"), std::string::npos) << chipsPart;
    EXPECT_EQ(results[1].rfind("0 0 0 0", 0), std::string::npos) << results[1];
    EXPECT_NE(results[1].find(", result seat 0 won"), std::string::npos) << results[1];
}

// The winning line as the win line's shot shows it, in the game launched from the command line (one guest
// against three computers). By pass 2800 the drops below have made red's line up column 0 (front red,
// back red, front red, back red: rows 0 to 3), the line is showing and the shot stands at (40, 14.25,
// 0.07) looking along -x with a 45-degree field across the 4:3 picture (cot 22.5 degrees = 2.414214 on x,
// x 4 / 3 = 3.218951 on y). Worked by hand from the rack's placement (rows at 6.626178 + 3.053164 r,
// columns at z 10.2723 - 3.400872 c, the front board at x 0.3403214, the back at -0.5371195): the front
// board is 39.659679 away, so column c's centre is at 320 + 320 x 2.414214 x (0.07 - z) / 39.659679
// (121.3, 187.5, 253.8 for columns 0 to 2) and row r's at 224 - 224 x 3.218951 x (y - 14.25) / 39.659679
// (362.6, 307.1, 251.6, 196.1, 140.6 for rows 0 to 4); a chip (2.6 across) covers 25 columns and 24 rows
// either side. The back board's chip in column 1, row 2, 40.53712 away, is at (190.4, 251.0). Chips are
// drawn in their vertex colours doubled (full at 0x80): red D0 20 20 as (255, 64, 64), the back board's
// at 60 %; the rack's posts 40 44 4C as (128, 136, 152). The part holding columns 0 to 2 matches its
// golden (the hub's own effects and models stand further right, behind the rack's middle).
TEST(ProgramQuadrelGolden, TheWinningLineAsItsShotShowsIt) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    Testing::TempDir shots;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                       "QUORVANE_FRAMES=2800", "QUORVANE_TRACE=1",
                                       "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/quadrel-game.input",
                                       "QUORVANE_SCREENSHOTS=" + shots.Path().string(), "QUORVANE_SCREENSHOT_PASSES=2800"},
                                      {QUORVANE_PROGRAM_PATH, "-nobootupflow", "-game=Quadrel"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string& output = run.output;
    EXPECT_EQ(InOrder(output, {"QuadrelGame: state EndTurnState -> ShowingWinLineState"}), "") << output;
    EXPECT_EQ(output.find("QuadrelGame: state ShowingWinLineState -> "), std::string::npos) << "the line still shows";
    EXPECT_EQ(Keys(run, {"camera.last_x", "camera.last_y", "camera.last_z", "camera.last_fov"}), "40.0000 14.2500 0.0700 45.0000 ")
        << output;
    // The board the pins below are worked from: player p drops colour p.
    const std::vector<std::string> drops = TracedLines(output, "QuadrelGridSelector: player ");
    const std::vector<std::string> board = {
        "0 drops a checker in column 0, layer 0", "3 drops a checker in column 1, layer 1", "1 drops a checker in column 2, layer 0",
        "2 drops a checker in column 2, layer 1", "0 drops a checker in column 2, layer 1", "3 drops a checker in column 1, layer 1",
        "1 drops a checker in column 1, layer 1", "2 drops a checker in column 0, layer 0", "0 drops a checker in column 0, layer 0",
        "3 drops a checker in column 2, layer 0", "1 drops a checker in column 2, layer 0", "2 drops a checker in column 3, layer 0",
        "0 drops a checker in column 3, layer 0", "3 drops a checker in column 3, layer 0", "1 drops a checker in column 1, layer 0",
        "2 drops a checker in column 0, layer 1", "0 drops a checker in column 0, layer 1", "3 drops a checker in column 3, layer 1",
        "1 drops a checker in column 4, layer 0", "2 drops a checker in column 3, layer 1", "0 drops a checker in column 3, layer 1",
        "3 drops a checker in column 1, layer 0", "1 drops a checker in column 0, layer 0", "2 drops a checker in column 0, layer 1",
        "0 drops a checker in column 0, layer 1"};
    EXPECT_EQ(drops, board) << output;

    Picture picture;
    ASSERT_TRUE(ReadShot(shots.Path(), 2800, picture));
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 448u);
    // Each channel within 16 of the colour (the display path shifts channels by a few steps).
    const auto near = [&](u32 x, u32 y, std::array<int, 3> rgb) {
        const u8* p = picture.At(x, y);
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int{p[c]} - rgb[static_cast<std::size_t>(c)]) > 16) return false;
        }
        return true;
    };
    constexpr std::array<int, 3> kRed = {255, 64, 64}, kYellow = {255, 255, 64}, kBlue = {64, 128, 255},
                                 kGreen = {64, 255, 128}, kBackBlue = {38, 76, 248}, kPost = {128, 136, 152},
                                 kBlack = {0, 0, 0};
    const struct {
        u32 x, y;
        std::array<int, 3> rgb;
        const char* what;
    } pins[] = {
        {121, 363, kRed, "the line's first chip (column 0, row 0, front)"},
        {121, 307, kYellow, "column 0, row 1: yellow in front of the line's back red"},
        {121, 252, kRed, "the line's third chip (row 2, front)"},
        {121, 196, kBlue, "column 0, row 3: blue in front of the line's back red"},
        {100, 363, kRed, "near the first chip's left edge"},
        {142, 363, kRed, "near its right edge"},
        {188, 363, kBlue, "column 1, row 0"},
        {188, 307, kGreen, "column 1, row 1"},
        {190, 251, kBackBlue, "column 1, row 2: the back board's blue, no chip in front"},
        {254, 252, kBlue, "column 2, row 2"},
        {121, 141, kBlack, "column 0, row 4: empty"},
        {188, 196, kBlack, "column 1, row 3: empty"},
        {153, 300, kPost, "the post between columns 0 and 1"},
    };
    for (const auto& pin : pins) {
        EXPECT_TRUE(near(pin.x, pin.y, pin.rgb)) << pin.what << " at (" << pin.x << ", " << pin.y << "): " << Rgb(picture.At(pin.x, pin.y));
    }
    constexpr u32 kLeft = 64, kTop = 40, kWidth = 232, kHeight = 384;
    Testing::ExpectGolden("program_quadrel_win_line", kWidth, kHeight, picture.Crop(kLeft, kTop, kWidth, kHeight));
}

}  // namespace
