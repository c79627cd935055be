// The reaction toy through the program: two guests take the pod wall to its pod, choose timed play of a
// minute on the set-up screen for several players, and the game runs its intro, fills the HUD's clock,
// shows who is ready and starts play at A; the same in a second run; a whole game; the picture of play.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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
using ProgramTests::ReportLine;
using ProgramTests::Rgb;
using ProgramTests::RunGameScript;

TEST(ProgramVimbo, TwoGuestsStartATimedGameFromThePodWall) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const std::vector<std::string> traced = {
        "PodSet: selected pod 4 \"Gamepod_Vimbo\"",
        "GUIScreen: entered cFeVimboSetup2 on GameSettings.fng",
        "Entering Intro state",
        "Entering GamePlay state",
        "GUIScreen: entered cFeVimboHud_Base on VimboHUDMain.fng",
        "Vimbo: game mode 0, 2 players in the order\n",
        "GUIScreen: entered cFePlayerReady on PlayerReady.fng",
        "Vimbo: players ready shown\n",
        "Vimbo: play begins, timed\n"};
    GameRun games[2];
    for (GameRun& game : games) {
        game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/vimbo-timed-start.input");
        const std::string& output = game.run.output;
        ASSERT_EQ(game.run.exitCode, 0) << output;
        std::size_t at = 0;
        for (const std::string& expected : traced) {
            const std::size_t found = output.find(expected, at);
            ASSERT_NE(found, std::string::npos) << "\"" << expected << "\" missing after position " << at << "\n" << output;
            at = found + expected.size();
        }
        EXPECT_EQ(Keys(game.run, {"players.signed_in", "players.guests"}), "2 2 ") << output;
        EXPECT_EQ(Key(game.run, "shell.state"), "eUPDATE") << "still playing";
        EXPECT_EQ(game.digest.size(), 16u) << output;
    }
    EXPECT_TRUE(RunsAlike(games[0].run, games[1].run));
}

// A whole timed game for two from the pod wall: play runs on the toy's music, the clock ends it, the
// results and the end menu's "Return" take the guests back to the pod wall; the same in a second run.
TEST(ProgramVimbo, TwoGuestsPlayAWholeTimedGameAndReturnToThePodWall) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const std::vector<std::string> traced = {
        "PodSet: selected pod 4 \"Gamepod_Vimbo\"",
        "GUIScreen: entered cFeVimboSetup2 on GameSettings.fng",
        "Entering GamePlay state",
        "GUIScreen: entered cFeVimboHud_Base on VimboHUDMain.fng",
        "GUIScreen: entered cFePlayerReady on PlayerReady.fng",
        "Vimbo: play begins, timed\n",
        "quorvane: game Vimbo: mode 0, seats L L - -, scores ",
        "Entering ResultsScreen state",
        "GUIScreen: entered cFeScores on GameResult2Player.fng",
        "GUIScreen: entered cFeEndGame",
        "Entering Outro state",
        "GUIScreen: entered cFeGamePod"};
    GameRun games[2];
    for (GameRun& game : games) {
        game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/vimbo-whole-game.input");
        const std::string& output = game.run.output;
        ASSERT_EQ(game.run.exitCode, 0) << output;
        std::size_t at = 0;
        for (const std::string& expected : traced) {
            const std::size_t found = output.find(expected, at);
            ASSERT_NE(found, std::string::npos) << "\"" << expected << "\" missing after position " << at << "\n" << output;
            at = found + expected.size();
        }
        // Mode 0 counts each seat's correct actions: both remotes made some.
        int a = -1;
        int b = -1;
        char result[32] = {};
        ASSERT_EQ(std::sscanf(game.game.c_str(), "Vimbo: mode 0, seats L L - -, scores %d %d 0 0, result %31[^,]", &a, &b, result), 3)
            << game.game;
        EXPECT_GT(a + b, 0) << game.game;
        EXPECT_EQ(std::string(result), a > b ? "seat 0 won" : b > a ? "seat 1 won" : "draw") << game.game;
        EXPECT_EQ(Keys(game.run, {"shell.state", "shell.movie_state"}), "eDPR 0 ") << output;
        EXPECT_EQ(Keys(game.run, {"hub.pod", "hub.pod_name"}), "4 Gamepod_Vimbo ") << output;
        EXPECT_EQ(game.digest.size(), 16u) << output;
    }
    EXPECT_TRUE(RunsAlike(games[0].run, games[1].run));
}

// Play as pass 2100 of the whole game shows it, some 150 passes after play began. The game's camera
// "VimboCamera" stands 2 above and 12 in front of the toy, looking along -z with a 50-degree field across
// the 4:3 picture: 320 / tan 25 = 686.2 columns and 224 x 2.8594 = 640.5 rows a unit at one unit's
// distance, from (320, 224). Worked through it:
// - the toy, a 2 x 2 quad about (0, 2, -12) facing the camera, unlit: columns 320 -+ 686.2 / 12
//   (262.8 to 377.2), rows 224 + 640.5 x (2 -+ 1) / 12 (277.4 to 384.1); its vertex colour 78 40 1C on
//   the white paint, doubled by the modulate stage (0x80 is full): (240, 128, 56);
// - the remote, a white box 0.3 x 0.3 x 1.2 two units right of the toy: its near face, 11.4 away,
//   columns 431.4 to 449.4 and rows 327.9 to 344.8; F0 doubled is past full: (255, 255, 255);
// - the music effect's sprites, strewn 1.5 to 2.5 above the toy's front bone and 1.5 to either side. At
//   this pass the toy stands without an animation, so its front bone is where the bind pose puts it,
//   half a unit above the toy's centre: sprite middles born there lie on rows 224 - 640.5 x (0 to 1) /
//   12, 170.6 to 224; born at the root they would lie 26.7 rows lower, from row 197.3 down, and with
//   their half-size of 0.25 (13.3 rows) none would show above row 184.
// The HUD's layout is 960 x 720 units about the picture's centre (2/3 column and 0.6222 row a unit): the
// panels, 180 x 60 units at (-360, -300) and (-120, -300), span columns 20 to 140 and 180 to 300, rows
// 18.7 to 56.0, in the players' colours (255, 36, 36) and (21, 191, 221); the third and fourth panels
// are hidden in a game for two. Channels within 4 (the frame buffer's and the display copy's steps).
TEST(ProgramVimboGolden, TheToyAndThePlayersPanelsInPlay) {
    Testing::TempDir disc;
    Testing::TempDir shots;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    constexpr unsigned kPass = 2100;
    // The whole game's script cut short after the picture: the rest is the whole-game test's.
    std::ifstream whole(QUORVANE_SOURCE_DIR "/testing/disc/vimbo-whole-game.input");
    std::string line;
    ASSERT_TRUE(std::getline(whole, line));
    const std::filesystem::path script = shots.Path() / "vimbo-play.input";
    std::ofstream cut(script);
    cut << "# passes " << kPass + 10 << "\n" << whole.rdbuf();
    cut.close();
    const GameRun game = RunGameScript(disc, script.string(),
                                       {"QUORVANE_SCREENSHOTS=" + shots.Path().string(), "QUORVANE_SCREENSHOT_PASSES=" + std::to_string(kPass)});
    ASSERT_EQ(game.run.exitCode, 0) << game.run.output;
    ASSERT_NE(game.run.output.find("Vimbo: play begins, timed\n"), std::string::npos) << game.run.output;
    Picture picture;
    ASSERT_TRUE(ReadShot(shots.Path(), kPass, picture)) << game.run.output;
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 448u);
    struct Colour {
        int r, g, b;
    };
    constexpr Colour kToy{240, 128, 56}, kWhite{255, 255, 255}, kFirst{255, 36, 36}, kSecond{21, 191, 221}, kBlack{0, 0, 0};
    const struct {
        u32 x, y;
        Colour colour;
        const char* what;
    } pins[] = {
        {320, 331, kToy, "the toy's centre"},          {267, 282, kToy, "near its top left corner"},
        {373, 380, kToy, "near its bottom right"},     {255, 331, kBlack, "left of the toy"},
        {390, 331, kBlack, "between toy and remote"},  {320, 392, kBlack, "below the toy"},
        {440, 336, kWhite, "the remote's near face"},  {80, 37, kFirst, "the first player's panel"},
        {24, 22, kFirst, "near its top left corner"},  {136, 52, kFirst, "near its bottom right"},
        {240, 37, kSecond, "the second's panel"},      {160, 37, kBlack, "between the panels"},
        {80, 62, kBlack, "below the first panel"},     {400, 37, kBlack, "the third panel, hidden"},
        {560, 37, kBlack, "the fourth, hidden"},
    };
    for (const auto& pin : pins) {
        const u8* p = picture.At(pin.x, pin.y);
        const int want[3] = {pin.colour.r, pin.colour.g, pin.colour.b};
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(p[c], want[c], 4) << pin.what << " at (" << pin.x << ", " << pin.y << "): " << Rgb(p);
        }
    }
    u32 raised = 0;
    for (u32 y = 150; y < 184; ++y) {
        for (u32 x = 227; x <= 413; ++x) {
            const u8* p = picture.At(x, y);
            raised += p[0] == 255 && p[1] == 255 && p[2] == 255 ? 1u : 0u;
        }
    }
    EXPECT_GT(raised, 0u) << "no music sprite above row 184: the effect stands at the toy's root";
    Testing::ExpectGolden("program_vimbo_play", picture.width, picture.height, picture.rgba);
}

}  // namespace
