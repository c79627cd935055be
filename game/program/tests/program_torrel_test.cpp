// The block-tower game through the program: chosen on the pod wall by two guests, its turn opens with
// the start seat's pad prompt, and the seat takes a block with its pointer and pulls it out of the tower,
// which, shaken but standing, is not taken for fallen, and the freed block goes up to be placed; a whole
// game with its sound, and the picture of a freed block held over the tower.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/types.h"
#include "testing/golden.h"
#include "testing/golden_audio.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

#include "program_picture.h"
#include "program_run.h"
#include "program_sound.h"

namespace {

using ProgramTests::GameRun;
using ProgramTests::Keys;
using ProgramTests::Picture;
using ProgramTests::ReadShot;
using ProgramTests::Rgb;
using ProgramTests::HubState;
using ProgramTests::RunGameScript;
using ProgramTests::TracedLines;

TEST(ProgramTorrel, TwoGuestsOpenTheGameAndAPulledBlockComesFreeOfTheStandingTower) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    GameRun games[2];
    for (GameRun& game : games) {
        game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/torrel-pull.input");
        ASSERT_EQ(game.run.exitCode, 0) << game.run.output;
        const std::string& output = game.run.output;
        std::string states;
        for (const std::string& line : TracedLines(output, "Torrel: state ")) {
            states += line + "; ";
        }
        EXPECT_EQ(states,
                  "(null) -> StartGame; StartGame -> Sync; Sync -> SetupTurn; SetupTurn -> StartTurn; StartTurn -> View; "
                  "View -> BlockTap; BlockTap -> BlockControl; BlockControl -> BlockDetached; BlockDetached -> BlockPlacement; ")
            << output;
        EXPECT_EQ(TracedLines(output, "Torrel: block ").size(), 1u) << "one block taken, none fallen\n" << output;
        EXPECT_EQ(Keys(game.run, {"tower.height", "tower.alarm", "tower.fallen"}), "18 Stable 0 ") << output;
        EXPECT_EQ(Keys(game.run, {"players.signed_in", "players.guests"}), "2 2 ") << output;
        EXPECT_EQ(game.digest.size(), 16u) << output;
    }
    EXPECT_TRUE(RunsAlike(games[0].run, games[1].run));
}

// The game's effects over the room's music: the strongest twentieth of a second of the game's tone (the
// disc's "torrel" category, 1650 Hz falling from 6000 to silence over 80 ms, in the middle: 6000 /
// sqrt(2) = 4243 at its start) and the music in the same stretch of output.
struct TorrelSound {
    std::size_t effect = 0;
    double effectLevel = 0.0;
};

TorrelSound FindTheGamesTone(const std::vector<s16>& stereo) {
    TorrelSound found;
    constexpr std::size_t kWindow = 1600;
    const double hz = Testing::TestDisc::GameSoundHz("Torrel");
    for (std::size_t from = 0; 2 * (from + kWindow) <= stereo.size(); from += kWindow / 4) {
        const double level = ProgramTests::ToneAmplitude(stereo, from, kWindow, 0, hz);
        if (level > found.effectLevel) found = {from, level};
    }
    return found;
}

// The results' fanfare: the disc's "win_screen_sting", streamed and centred, 200 ms of 2400 Hz then
// 200 ms of 3200 Hz at 5000 with 5 ms ramps at each note's ends: 5000 / sqrt 2 = 3536 in each channel.
// Nothing else on the disc sounds at those pitches.
constexpr double kStingLevel = 5000.0 / 1.4142135623730951;
constexpr std::size_t kStingNote = 6400;  // 200 ms of output

// The first frame from `after` of a 50 ms window wholly inside the sting's first note (so its start, to
// 5 ms, its ramp aside); the end when none.
std::size_t FindTheWinSting(const std::vector<s16>& stereo, std::size_t after) {
    const std::size_t frames = stereo.size() / 2;
    for (std::size_t at = after; at + 3 * kStingNote < frames; at += 160) {
        if (ProgramTests::ToneAmplitude(stereo, at, 1600, 0, Testing::TestDisc::kWinStingHz[0]) >= 0.9 * kStingLevel) return at;
    }
    return frames;
}

// The sting's two notes and its end, from its start `at`.
void ExpectTheWinSting(const std::vector<s16>& stereo, std::size_t at) {
    constexpr double kLevel = kStingLevel;
    constexpr std::size_t kNote = kStingNote;
    const double low = Testing::TestDisc::kWinStingHz[0];
    const double high = Testing::TestDisc::kWinStingHz[1];
    for (int channel : {0, 1}) {
        // The middle of each note, clear of its ramps; the other note's pitch absent there.
        EXPECT_NEAR(ProgramTests::ToneAmplitude(stereo, at + 1600, 3200, channel, low), kLevel, 0.02 * kLevel) << channel;
        EXPECT_LT(ProgramTests::ToneAmplitude(stereo, at + 1600, 3200, channel, high), 100.0) << channel;
        EXPECT_NEAR(ProgramTests::ToneAmplitude(stereo, at + kNote + 1600, 3200, channel, high), kLevel, 0.02 * kLevel) << channel;
        EXPECT_LT(ProgramTests::ToneAmplitude(stereo, at + kNote + 1600, 3200, channel, low), 100.0) << channel;
        // Over after 400 ms: neither pitch a note later.
        EXPECT_LT(ProgramTests::ToneAmplitude(stereo, at + 2 * kNote + 800, 3200, channel, high), 100.0) << channel;
        EXPECT_LT(ProgramTests::ToneAmplitude(stereo, at + 2 * kNote + 800, 3200, channel, low), 100.0) << channel;
    }
}

// A whole game for two guests: seat 0 pulls a block free and puts it on the top, seat 1 pulls one free
// and drops it beside the tower, which costs its only life; the results and the end menu lead back to
// the pod wall, and a second run repeats the first exactly, its sound too. The winner's screen plays the
// win sting once, after the game's last effect. The game's effects sound over
// the room's music, which plays on through the game: one effect alone starts at 4243 and averages
// 4243 x (1 - 25 / 80) = 2917 over its first 50 ms; the music's note beside it keeps its 4243.
// The first run also takes the pictures of the winner's screen (pass 3900) and the end menu (pass
// 4100), each with the frame before it drawn too. Through the presentation camera (2/3 of a pixel a
// layout unit across, 0.6222 down, the origin at (320, 224)), in the disc's header font at twice its
// size (a font pixel 3 units: 2 pixels across, 1.87 down; glyphs 6 font pixels apart, a space 4):
// - the winner's name "Player 1" (46 font pixels, 92 pixels) centred at x 0 with its top at y -120:
//   columns 274 to 366 from row 149.3, its P's stem at columns 274-276 over the glyph's seven rows
//   (to row 162.4), the P's bowl clear at its columns 1-3 and rows 1-2 (276-282, 151.2-155.1);
// - the end menu's first item "Play again" (58 font pixels, 116 pixels) centred on the menu's column
//   (x 320: column 533.3) with its top 10 units above the first button's place (y 100): columns 475.3
//   to 591.3 from row 280, white over its dark shadow a font pixel down and right, so the P's stem at
//   columns 475.3-477.3 is white and its bowl beside it (columns 477.3-479.3, rows 281.9-285.6) dark.
TEST(ProgramTorrelGolden, TwoGuestsPlayAWholeGameAndReturnToThePodWall) {
    Testing::TempDir disc;
    Testing::TempDir sound;
    Testing::TempDir shots;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const std::vector<std::string> traced = {
        "GUIScreen: entered cFeTorrelSetup on GameSettings.fng",
        "GUIScreen: entered cFeTorrelHud_Base on TorrelHUDMain.fng",
        "Entering GamePlay state",
        "GUIScreen: entered cFePlayerUsePad on PlayerUsePad.fng",
        "Torrel: state BlockTap -> BlockControl",
        "Torrel: state BlockControl -> BlockDetached",
        "Torrel: state BlockDetached -> BlockPlacement",
        "Torrel: state BlockPlacement -> WaitForSettle",
        "Block placed in slot 1",
        "Torrel: state Sync -> SetupTurn",
        "GUIScreen: entered cFePlayerUsePad on PlayerUsePad.fng",
        "Torrel: state BlockTap -> BlockControl",
        "Torrel: state BlockControl -> BlockDetached",
        "Torrel: state BlockDetached -> BlockPlacement",
        "Torrel: state BlockPlacement -> GameOver",
        "quorvane: game Torrel: mode 0, seats L L - -, scores 1 0 0 0, result seat 0 won",
        "Entering ResultsScreen state",
        "GUIScreen: entered cFeResults on GameResultWinner.fng",
        "GUIScreen: entered cFeEndGame",
        "Entering Outro state",
        "GUIScreen: entered cFeGamePod"};
    GameRun games[2];
    std::vector<s16> heard[2];
    for (int i = 0; i < 2; ++i) {
        const std::string wav = (sound.Path() / ("run" + std::to_string(i) + ".wav")).string();
        std::vector<std::string> settings = {"QUORVANE_WAV=" + wav};
        if (i == 0) {
            settings.push_back("QUORVANE_SCREENSHOTS=" + shots.Path().string());
            settings.push_back("QUORVANE_SCREENSHOT_PASSES=3899,3900,4099,4100");
        }
        GameRun& game = games[i];
        game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/torrel-whole-game.input", settings);
        ASSERT_EQ(game.run.exitCode, 0) << game.run.output;
        ASSERT_TRUE(Testing::ReadWav(wav, heard[i], &error)) << error;
        const std::string& output = game.run.output;
        std::size_t at = 0;
        for (const std::string& expected : traced) {
            const std::size_t found = output.find(expected, at);
            ASSERT_NE(found, std::string::npos) << "\"" << expected << "\" missing after position " << at << "\n" << output;
            at = found + expected.size();
        }
        EXPECT_EQ(game.game.substr(0, game.game.find(", play steps ")), "Torrel: mode 0, seats L L - -, scores 1 0 0 0, result seat 0 won");
        EXPECT_EQ(Keys(game.run, {"shell.state", "shell.movie_state"}), "eDPR 0 ") << output;
        EXPECT_EQ(HubState(game.run), "e_GAME_POD e_SELECTING default 1 Gamepod_Torrel e_NONE ")
            << output;
        EXPECT_EQ(game.digest.size(), 16u) << output;
    }
    EXPECT_TRUE(RunsAlike(games[0].run, games[1].run));
    EXPECT_TRUE(heard[0] == heard[1]) << "the two runs' sound differs";

    Picture winner;
    Picture endMenu;
    ASSERT_TRUE(ReadShot(shots.Path(), 3900, winner));
    ASSERT_TRUE(ReadShot(shots.Path(), 4100, endMenu));
    const auto nameInk = [](const u8* p) { return p[0] > 220 && p[1] > 100 && p[1] < 160 && p[2] > 220; };
    const auto white = [](const u8* p) { return p[0] > 230 && p[1] > 230 && p[2] > 230; };
    // The font's texels are filtered, so the shadow's edge takes a little of the green floor behind it.
    const auto dark = [](const u8* p) { return p[0] < 64 && p[1] < 64 && p[2] < 64; };
    EXPECT_TRUE(nameInk(winner.At(275, 156))) << "the winner's name, its P's stem: " << Rgb(winner.At(275, 156));
    EXPECT_FALSE(nameInk(winner.At(279, 153))) << "inside the P's bowl: " << Rgb(winner.At(279, 153));
    EXPECT_TRUE(white(endMenu.At(476, 286))) << "\"Play again\", its P's stem: " << Rgb(endMenu.At(476, 286));
    EXPECT_TRUE(dark(endMenu.At(478, 284))) << "its shadow in the P's bowl: " << Rgb(endMenu.At(478, 284));
    Testing::ExpectGolden("program_torrel_winner_screen", 240, 140, winner.Crop(200, 30, 240, 140));
    Testing::ExpectGolden("program_torrel_end_menu", 200, 75, endMenu.Crop(440, 276, 200, 75));

    const TorrelSound found = FindTheGamesTone(heard[0]);
    EXPECT_GE(found.effectLevel, 2917.0 * 0.95) << "the game's effects are not heard";
    // The music around it: the loudest of its notes over the same stretch, and the same a quarter second on.
    for (const std::size_t from : {found.effect, found.effect + ProgramTests::kNoteFrames}) {
        const int note = ProgramTests::LoudestNote(heard[0], from, 1600);
        ASSERT_GE(note, 0) << "no music at frame " << from;
        EXPECT_NEAR(ProgramTests::ToneAmplitude(heard[0], from, 1600, 1, Testing::TestDisc::MusicProjectNoteHz(note)), 4243.0, 300.0)
            << "at frame " << from;
    }
    Testing::ExpectGoldenAudio("program_torrel_effect_over_music",
                               std::vector<s16>(heard[0].begin() + 2 * static_cast<std::ptrdiff_t>(found.effect),
                                                heard[0].begin() + 2 * static_cast<std::ptrdiff_t>(found.effect + 8000)));

    // The win sting: once, after the game's last effect (its 80 ms tone), in a golden window of its
    // 400 ms from its first 5 ms step before the note.
    const double effectHz = Testing::TestDisc::GameSoundHz("Torrel");
    std::size_t lastEffect = 0;
    for (std::size_t from = 0; 2 * (from + 1600) <= heard[0].size(); from += 400) {
        if (ProgramTests::ToneAmplitude(heard[0], from, 1600, 0, effectHz) > 1000.0) lastEffect = from;
    }
    const std::size_t sting = FindTheWinSting(heard[0], 0);
    ASSERT_LT(sting, heard[0].size() / 2) << "the win sting is not heard";
    ExpectTheWinSting(heard[0], sting);
    EXPECT_GT(sting, lastEffect) << "the sting before the game's last effect";
    EXPECT_EQ(FindTheWinSting(heard[0], sting + 2 * kStingNote), heard[0].size() / 2) << "a second sting";
    const std::size_t window = sting >= 160 ? sting - 160 : 0;
    Testing::ExpectGoldenAudio("program_torrel_win_sting",
                               std::vector<s16>(heard[0].begin() + 2 * static_cast<std::ptrdiff_t>(window),
                                                heard[0].begin() + 2 * static_cast<std::ptrdiff_t>(window + 12960)));
}

// Seat 0's freed block held over the tower in the placement camera (pass 2590 of the whole game, the
// pointer kept still at (400, 292) since pass 2401, so the block hovers over the top level's middle,
// 10 x 158 / 450 = 3.51 above it). The camera looks at the held block from 20.94 to 21 away (the zoom
// stops at its first step within 1 of 20, each step leaving 94 %), about 15 degrees above it along the
// top level's blocks' side, with the 50-degree field of the disc's "TorrelCamera" across the 4:3 picture
// (x: 320 + 686 x side / depth, y: 224 - 640 x up / depth). Its direction is not worked to the pixel:
// the blend to its target stops anywhere within 1 unit of it, and from then the camera follows the held
// block at its distance, so the steering aside (until pass 2400) and back turns it by what the
// block's path was; and the pull drags the upper tower a little. The tower: 18 levels of 1.1 on the
// board (top face 19.8 high), 6.39 across. Worked through the nominal camera: the top face from row 280
// to 346, the top level's near face from column 209 to 444 and rows 346 to 382, the levels below 34
// rows each; the block, seen end-on under its green highlight, from about row 207 to 290 round column
// 322. Every pin lies 10 or more pixels inside its region at either end of a tilt of 12 to 15 degrees;
// the effect's particles rise through columns 305 to 420.
TEST(ProgramTorrelGolden, TheFreedBlockHoversOverTheTowerInThePlacementCamera) {
    Testing::TempDir disc;
    Testing::TempDir shots;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    constexpr unsigned kPass = 2590;
    // The whole game's script cut short after the picture: drawing is slow and the rest is the other test's.
    std::ifstream whole(QUORVANE_SOURCE_DIR "/testing/disc/torrel-whole-game.input");
    std::string line;
    ASSERT_TRUE(std::getline(whole, line));
    const std::filesystem::path script = shots.Path() / "torrel-placement.input";
    std::ofstream cut(script);
    cut << "# passes " << kPass + 10 << "\n" << whole.rdbuf();
    cut.close();
    const GameRun game = RunGameScript(disc, script.string(),
                                       {"QUORVANE_SCREENSHOTS=" + shots.Path().string(), "QUORVANE_SCREENSHOT_PASSES=" + std::to_string(kPass)});
    ASSERT_EQ(game.run.exitCode, 0) << game.run.output;
    Picture picture;
    ASSERT_TRUE(ReadShot(shots.Path(), kPass, picture)) << game.run.output;
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 448u);
    enum Kind { kDark, kWood, kGreen };
    const auto is = [&](u32 x, u32 y, Kind kind) {
        const u8* p = picture.At(x, y);
        switch (kind) {
            case kDark: return p[0] < 24 && p[1] < 24 && p[2] < 24;
            // The three wood tones, however the display path lifts them: red first, blue last.
            case kWood: return p[0] > 150 && p[0] >= p[1] && p[1] >= p[2];
            case kGreen: return p[1] > 200 && p[0] < 60 && p[2] < 60;
        }
        return false;
    };
    const struct {
        u32 x, y;
        Kind kind;
        const char* what;
    } pins[] = {
        {100, 200, kDark, "left of everything"},           {560, 160, kDark, "right of everything"},
        {150, 330, kDark, "left of the tower's top"},      {240, 150, kDark, "above the tower, left of the block"},
        {500, 260, kDark, "right of the held block"},      {260, 310, kWood, "the tower's top face"},
        {240, 372, kWood, "the top level's near face"},    {425, 372, kWood, "its other end"},
        {240, 420, kWood, "the levels below"},             {300, 250, kGreen, "the held block under its highlight"},
    };
    for (const auto& pin : pins) {
        EXPECT_TRUE(is(pin.x, pin.y, pin.kind)) << pin.what << " at (" << pin.x << ", " << pin.y << "): " << Rgb(picture.At(pin.x, pin.y));
    }
    constexpr u32 kLeft = 176, kTop = 192, kWidth = 288, kHeight = 256;
    Testing::ExpectGolden("program_torrel_placement", kWidth, kHeight, picture.Crop(kLeft, kTop, kWidth, kHeight));
}

}  // namespace
