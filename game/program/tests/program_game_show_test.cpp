// The game show through the program, on the test disc's studio: the command line's show built for four
// guests, a show of two guests launched from the pod wall, introduced, spun, into its first round and
// quit back to the pod wall, and a whole show of two guests from the pod wall back to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/golden.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

#include "program_picture.h"
#include "program_run.h"

namespace {

using ProgramTests::GameRun;
using ProgramTests::Picture;
using ProgramTests::ReadShot;
using ProgramTests::Rgb;
using ProgramTests::HasKey;
using ProgramTests::HubState;
using ProgramTests::Key;
using ProgramTests::Keys;
using ProgramTests::ProgramRun;
using ProgramTests::ReportLine;
using ProgramTests::RunGameScript;
using ProgramTests::RunQuickly;
using ProgramTests::RunsAlike;
using ProgramTests::TracedLines;

// One test disc for the short runs (the whole show and the siege round play on the disc as it is):
// writing it is a good part of a short run's time.
class ProgramGameShow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sDisc = new Testing::TempDir();
        std::string error;
        // The hub's mesh emitter draws over whatever stands before it (its material does not test
        // depth), the studio's wheel among them: the studio's pictures are read without it.
        // The hub's script greets some seconds in, drawing its take from the cosmetic random numbers the
        // show's picture-search rounds draw their cards from: the quit run's script is timed without it.
        Testing::TestDiscOptions options;
        options.withoutAssets = {Testing::TestDisc::kHubMeshEntity, Testing::TestDisc::kHubScriptEntity};
        sWritten = Testing::TestDisc::Write(sDisc->Path(), options, &error);
        sError = error;
    }
    static void TearDownTestSuite() {
        delete sDisc;
        sDisc = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(sWritten) << sError; }

    static inline Testing::TempDir* sDisc = nullptr;
    static inline bool sWritten = false;
    static inline std::string sError;
};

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

// Where a studio point shows in the 640 x 448 picture through one of the disc's shots: the camera at
// `from` looking at `to` (level, so its right is horizontal) with a 35 mm lens of `focal` mm, whose field
// 2 atan(0.7085 / (0.03937 focal)) spans the picture's width; pixels are square.
struct Pixel {
    unsigned x, y;
};
Pixel Project(const Testing::TestDisc::GameShowShot& shot, double x, double y, double z) {
    double f[3] = {shot.to[0] - shot.from[0], shot.to[1] - shot.from[1], shot.to[2] - shot.from[2]};
    const double length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f) v /= length;
    const double flat = std::sqrt(f[0] * f[0] + f[2] * f[2]);
    const double right[3] = {-f[2] / flat, 0.0, f[0] / flat};
    const double up[3] = {right[1] * f[2] - right[2] * f[1], right[2] * f[0] - right[0] * f[2], right[0] * f[1] - right[1] * f[0]};
    const double d[3] = {x - shot.from[0], y - shot.from[1], z - shot.from[2]};
    const double depth = d[0] * f[0] + d[1] * f[1] + d[2] * f[2];
    const double across = d[0] * right[0] + d[1] * right[1] + d[2] * right[2];
    const double height = d[0] * up[0] + d[1] * up[1] + d[2] * up[2];
    const double scale = 320.0 / (depth * (0.7085 / (0.03937 * shot.focal)));
    return {static_cast<unsigned>(std::lround(320.0 + across * scale)), static_cast<unsigned>(std::lround(224.0 - height * scale))};
}

const Testing::TestDisc::GameShowShot& Shot(const std::string& name) {
    for (const Testing::TestDisc::GameShowShot& shot : Testing::TestDisc::kGameShowShots) {
        if (name == shot.name) {
            return shot;
        }
    }
    ADD_FAILURE() << "no shot " << name;
    return Testing::TestDisc::kGameShowShots[0];
}

// Node 27 of track t, where every piece starts: the board's centre lies 10.4 below the set at 10.4, so at
// the origin; node n stands at the angle (1.5 + n) 2 pi / 28 on the track's radius, at r (-cos a, 0, -sin a).
struct Place {
    double x, y, z;
};
Place StartNode(int track) {
    static const double kRadii[4] = {44.40118, 53.96724, 63.67771, 72.59818};
    const double a = 28.5 * 2.0 * 3.14159265358979 / 28.0;
    return {-kRadii[track] * std::cos(a), 0.0, -kRadii[track] * std::sin(a)};
}

// The colours the studio's flat boxes show, however the light lifts or dims them.
bool Red(const std::uint8_t* p) { return p[0] > 150 && p[1] < 100 && p[2] < 100; }
bool Blue(const std::uint8_t* p) { return p[2] > 150 && p[0] < 120 && p[1] < 130; }
bool WheelFace(const std::uint8_t* p) { return p[0] > 200 && p[1] > 150 && p[2] < 120; }
bool White(const std::uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool Dark(const std::uint8_t* p) { return p[0] < 40 && p[1] < 40 && p[2] < 40; }
bool RoomWall(const std::uint8_t* p) { return p[0] > 100 && p[0] < 180 && p[1] < 100 && p[2] > 60 && p[2] < 140; }

struct Pin {
    Pixel at;
    bool (*is)(const std::uint8_t*);
    const char* what;
};
void ExpectPins(const Picture& picture, const char* which, std::initializer_list<Pin> pins) {
    for (const Pin& pin : pins) {
        if (pin.at.x >= picture.width || pin.at.y >= picture.height) {
            ADD_FAILURE() << which << ": " << pin.what << " falls outside the picture at (" << pin.at.x << ", " << pin.at.y << ")";
            continue;
        }
        EXPECT_TRUE(pin.is(picture.At(pin.at.x, pin.at.y)))
            << which << ": " << pin.what << " at (" << pin.at.x << ", " << pin.at.y << "): " << Rgb(picture.At(pin.at.x, pin.at.y));
    }
}

// One round of the whole show as the report gives it.
struct ShowRound {
    int number = 0, reason = -1, scores[2] = {}, moves[2] = {}, nodes[2] = {};
    std::string game, places[2];
};

// The show as the rules play it for two players of a Short show, from the scores each round reports:
// the pieces start on node 27, the last of the board's 28; a round's first moves 4 nodes and everyone
// else 2, a player who scored nothing moves 1 from the end node of a sector not yet won (a won sector's
// nodes are painted plain) and otherwise stays, no move
// passes the end of the current sector (nodes 6, 13, 20, 27) and only a piece on node 27 wraps to node 0.
// A sole leader on the sector's end wins the sector (every piece then stands on its end); two leaders
// there play tie-breaks until one scores more; after four sectors the end game's winner takes the show.
// Empty when every round follows; else what did not.
class ShortShowForTwo {
public:
    std::string Play(const ShowRound& round) {
        std::ostringstream why;
        const int expectedReason = mSector >= 4 ? 2 : mTied ? 1 : 0;
        if (round.reason != expectedReason) {
            why << "round " << round.number << ": reason " << round.reason << ", the rules give " << expectedReason;
            return why.str();
        }
        const int s0 = round.scores[0], s1 = round.scores[1];
        const std::string first = s0 > s1 ? "First" : "Last", second = s1 > s0 ? "First" : "Last";
        if (round.places[0] != first || round.places[1] != second) {
            why << "round " << round.number << ": places " << round.places[0] << " " << round.places[1];
            return why.str();
        }
        int moves[2] = {0, 0};
        if (round.reason == 0) {
            const int end = 7 * (mSector + 1) - 1;
            for (int seat = 0; seat < 2; ++seat) {
                const bool firstPlace = round.places[seat] == "First";
                int distance = firstPlace ? 4 : 2;
                if (round.scores[seat] == 0) {
                    distance = IsSectorEnd(mNode[seat]) ? 1 : 0;
                }
                int destination = mNode[seat] + distance;
                if (mNode[seat] == 27) {
                    destination %= 28;
                }
                if (destination != mNode[seat]) {
                    destination = std::min(destination, end);
                }
                moves[seat] = (destination - mNode[seat] + 28) % 28;
                mNode[seat] = destination;
            }
            const int leader = std::max(mNode[0], mNode[1]);
            if (leader >= end) {
                if (mNode[0] == mNode[1]) {
                    mTied = true;
                } else {
                    GiveSector(mNode[0] > mNode[1] ? 0 : 1);
                }
            }
        } else if (round.reason == 1) {
            if (s0 != s1) {
                mTied = false;
                GiveSector(s0 > s1 ? 0 : 1);
            }
        } else {
            // The end game's scores are its ranks' 4 and 3 points.
            if (std::min(s0, s1) != 3 || std::max(s0, s1) != 4) {
                why << "round " << round.number << ": end game scores " << s0 << " " << s1;
                return why.str();
            }
            mWinner = s0 > s1 ? 0 : 1;
        }
        for (int seat = 0; seat < 2; ++seat) {
            if (round.moves[seat] != moves[seat] || round.nodes[seat] != mNode[seat]) {
                why << "round " << round.number << ": seat " << seat << " moves " << round.moves[seat] << " to node "
                    << round.nodes[seat] << ", the rules give " << moves[seat] << " to node " << mNode[seat];
                return why.str();
            }
        }
        return std::string();
    }
    // The report's last line as these rounds give it.
    std::string Finished(int rounds) const {
        std::ostringstream line;
        line << "length Short, seats L L - -, rounds " << rounds << ", sectors won " << mWon[0] << " " << mWon[1]
             << ", result seat " << mWinner << " won";
        return line.str();
    }
    bool Over() const { return mWinner >= 0; }

private:
    // A sector's end node until the sector is won: the heart paints every node of a won sector plain.
    bool IsSectorEnd(int node) const { return node % 7 == 6 && node / 7 >= mSector; }
    void GiveSector(int winner) {
        ++mWon[winner];
        mNode[0] = mNode[1] = 7 * (mSector + 1) - 1;
        ++mSector;
    }
    int mNode[2] = {27, 27};
    int mSector = 0;
    int mWon[2] = {0, 0};
    bool mTied = false;
    int mWinner = -1;
};

bool ReadRound(const std::string& line, ShowRound& round) {
    static const std::regex kRound(
        "([0-9]+): ([A-Za-z]+) id [0-9]+, reason ([0-9]), scores (-?[0-9]+) (-?[0-9]+), places ([A-Za-z]+) ([A-Za-z]+), "
        "moves ([0-9]+) ([0-9]+), nodes ([0-9]+) ([0-9]+)");
    std::smatch m;
    if (!std::regex_match(line, m, kRound)) {
        return false;
    }
    round.number = std::stoi(m[1]);
    round.game = m[2];
    round.reason = std::stoi(m[3]);
    for (int seat = 0; seat < 2; ++seat) {
        round.scores[seat] = std::stoi(m[4 + seat]);
        round.places[seat] = m[6 + seat];
        round.moves[seat] = std::stoi(m[8 + seat]);
        round.nodes[seat] = std::stoi(m[10 + seat]);
    }
    return true;
}

// The end of a show: the stage gone, the shell back in the hub and the pod wall on the game-show pod.
void ExpectBackAtThePodWall(const ProgramRun& run) {
    const std::string& output = run.output;
    EXPECT_FALSE(HasKey(run, "game_show.stage_ready")) << output;
    EXPECT_EQ(Key(run, "game_show.manager"), "WaitingToStart") << output;
    EXPECT_EQ(Keys(run, {"shell.state", "shell.movie_state"}), "eDPR 0 ") << output;
    EXPECT_EQ(HubState(run), "e_GAME_POD e_SELECTING default 5 Gamepod_GameShow e_NONE ")
        << output;
}

// -gameshow signs four letter guests in and starts the show on the hub's first step: the studio of the
// disc's game-show theme stands, its board of four tracks of 28 nodes with the sector ends every seventh
// node and a marker entity of its own on each, every piece at the last node, the audience's four streams
// made and its lights on.
TEST_F(ProgramGameShow, TheCommandLineShowBuildsTheStudioForFourGuests) {
    const Testing::TempDir& disc = *sDisc;
    const std::string script = QUORVANE_SOURCE_DIR "/testing/disc/game-show-command-line.input";
    ProgramRun runs[2];
    for (ProgramRun& run : runs) {
        const Testing::TempDir nand;
        run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                          "QUORVANE_FRAMES=900", "QUORVANE_TRACE=1", "QUORVANE_INPUT=" + script},
                         {QUORVANE_PROGRAM_PATH, "-gameshow"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(Keys(run, {"game_show.stage_ready", "game_show.players", "game_show.tracks", "game_show.nodes",
                             "game_show.sector_ends", "game_show.pieces", "game_show.crowd_streams", "game_show.lights",
                             "game_show.wheel_category"}),
                  "1 4 4 28 6 13 20 27 27 4 On 0 ")
            << run.output;
        EXPECT_EQ(Keys(run, {"players.signed_in", "players.guests"}), "4 4 ");
        // The board's 112 markers lie in console memory, so each has a render node of its own.
        EXPECT_EQ(run.output.find("lies outside console memory"), std::string::npos) << run.output;
        EXPECT_EQ(InOrder(run.output, {"GameShowManager: state WaitingToStart -> WaitingForGameShowToLoad",
                                       "GUIScreen: entered cFeGameShowIntro on GameShow_Intro.fng",
                                       "GameShowManager: state WaitingForGameShowToLoad -> PlayingGameShow",
                                       "GameShowGame: state WaitingToStart -> Introducing"}),
                  "")
            << run.output;
        EXPECT_EQ(Key(run, "digest").size(), 16u) << run.output;
    }
    EXPECT_TRUE(RunsAlike(runs[0], runs[1], {"game_show."}));
}

// Two guests take the game-show pod, Short: the studio loads behind the show's intro, the mascot opens
// the show and introduces both players (its animations' events pace the introductions), the first spin is
// player 0's, A held while the remote shakes and then let go; the wheel chooses the round's game, the
// information board's prompt starts it, and the round's pause menu quits the show: the round ends, the
// show's quit screen covers the studio's going and the pod wall comes back.
TEST_F(ProgramGameShow, TwoGuestsQuitAShowInItsFirstRoundBackToThePodWall) {
    const Testing::TempDir& disc = *sDisc;
    const std::vector<std::string> traced = {
        "GUIScreen: entered cFePartyHowLong on MenuTemplate.fng",
        "GameShowManager: state WaitingToStart -> WaitingForGameShowToLoad",
        "GameShowManager: camera \"fe_gsw_gs_cam_11\"",
        "GUIScreen: entered cFeGameShowIntro on GameShow_Intro.fng",
        "GameShowGame: state WaitingToStart -> Introducing",
        "GUIScreen: entered cFeIntroducePlayers on IntroducePlayers.fng",
        "GUIScreen: entered cFeIntroducePlayers on IntroducePlayers.fng",
        "GameShowGame: state Introducing -> PlayTutorialVideo",
        "GameShowGame: camera \"game_show_tutorial_info_cam\"",
        "GameShowGame: camera \"game_show_tutorial_info_screen_to_wheel_cam\"",
        "GameShowGame: state PlayTutorialVideo -> SpinningWheel",
        "GUIScreen: entered cFeGameShowSpinTheWheel on SpinTheWheel.fng",
        "GameShowGame: state SpinningWheel -> WaitingForMiniGameToBeChosen",
        "GUIScreen: entered cFeGameShowTvScreen on TvScreen.fng",
        "GameShowGame: camera \"game_show_info_screen_cam\"",
        "GUIScreen: entered cFeMiniGameInfoHUD on MiniGameInfoHUD.fng",
        "GameShowGame: state ShowingMiniGameInfoBoard -> WaitingForMiniGame",
        "quorvane: game show: round 1: ",
        "GameShowManager: state PlayingGameShow -> PlayingMiniGame",
        "GUIScreen: entered cFePaused on MenuTemplate.fng",
        "GUIScreen: entered cFeAreYouSure on MenuTemplate.fng",
        "GameShowManager: state PlayingMiniGame -> ShowingGameShowLoadingGamePod",
        "GUIScreen: entered cFeGameShowQuit on GameShow_Quit.fng",
        "GameShowManager: camera \"fe_gs_gsw_cam_12\"",
        "GameShowManager: state ShowingGameShowLoadingGamePod -> WaitingToStart",
        "GUIScreen: entered cFeGamePod"};
    // The first run's pictures: the first introduction's close-up (its HUD up), the studio as the wheel
    // waits for the first spin, and the first pass after that spin has stopped.
    constexpr unsigned kIntroduction = 1300, kStudio = 1760, kWheel = 2136;
    const Testing::TempDir shots;
    GameRun games[2];
    std::string rounds[2];
    for (int i = 0; i < 2; ++i) {
        GameRun& game = games[i];
        std::vector<std::string> settings;
        if (i == 0) {
            settings = {"QUORVANE_SCREENSHOTS=" + shots.Path().string(),
                        "QUORVANE_SCREENSHOT_PASSES=" + std::to_string(kIntroduction) + "," + std::to_string(kStudio) + "," +
                            std::to_string(kWheel)};
        }
        game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/game-show-quit.input", settings);
        const ProgramRun& run = game.run;
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(InOrder(run.output, traced), "") << run.output;
        // Two introductions only: one per player.
        EXPECT_EQ(TracedLines(run.output, "GUIScreen: entered cFeIntroducePlayers").size(), 2u);
        const std::vector<std::string> started = TracedLines(run.output, "quorvane: game show: round ");
        ASSERT_EQ(started.size(), 1u) << run.output;
        EXPECT_TRUE(std::regex_match(started[0], std::regex("1: (Quadrel|Vimbo|Torrel|Surjo|Glimsy) id [0-9]+, reason 0")))
            << started[0];
        rounds[i] = started[0];
        EXPECT_EQ(Keys(run, {"players.signed_in", "players.guests"}), "2 2 ");
        ExpectBackAtThePodWall(run);
        // The room's boxes left the physics world for the show and are back in it beside its floor.
        EXPECT_EQ(InOrder(run.output, {"GameShowManager: 3 of the room's bodies leave the physics world for the show",
                                       "GameShowManager: 3 of the room's 3 bodies are back in the physics world"}),
                  "")
            << run.output;
        EXPECT_EQ(Key(run, "physics.bodies"), std::to_string(1 + Testing::TestDisc::kHubBoxes)) << run.output;
        EXPECT_EQ(game.digest.size(), 16u) << run.output;
    }
    EXPECT_EQ(rounds[0], rounds[1]);
    EXPECT_TRUE(RunsAlike(games[0].run, games[1].run));

    // The studio through the show's shots, with pins worked from the board's rules and the disc's shots:
    // each piece's box stands on its track's node 27 (12 units wide, 24 high, lifted at most 8 by a wave),
    // the wheel's face (30 units square, turned in its own plane about its hub, whatever the spin left)
    // covers every point within 15 of the hub and none beyond 21.3, and its pointer stands 17 above the hub.
    const double wheelY = Testing::TestDisc::kGameShowWheelY, wheelZ = Testing::TestDisc::kGameShowWheelZ;
    Picture introduction, studio, wheel;
    ASSERT_TRUE(ReadShot(shots.Path(), kIntroduction, introduction));
    ASSERT_TRUE(ReadShot(shots.Path(), kStudio, studio));
    ASSERT_TRUE(ReadShot(shots.Path(), kWheel, wheel));
    const Place red = StartNode(0), blue = StartNode(1);
    {
        const auto& shot = Shot("game_show_2_avatar_intro_cam");
        ExpectPins(introduction, "introduction",
                   {{Project(shot, red.x, red.y, red.z), Red, "player 0's piece on its node"},
                    {Project(shot, blue.x, blue.y, blue.z), Blue, "player 1's piece on its node"},
                    {Project(shot, red.x + 9.0, red.y, red.z), Dark, "right of player 0's piece"}});
        // The HUD's line "Player 1" over the middle of the picture.
        bool ink = false;
        for (unsigned x = 272; x < 366 && !ink; ++x) {
            ink = introduction.At(x, 231)[0] > 200 && introduction.At(x, 231)[1] < 200;
        }
        EXPECT_TRUE(ink) << "the HUD's name line";
    }
    {
        const auto& shot = Shot("game_show_intro_cam");
        ExpectPins(studio, "studio",
                   {{Project(shot, red.x, red.y, red.z), Red, "player 0's piece on its node"},
                    {Project(shot, blue.x - 4.0, blue.y, blue.z), Blue, "player 1's piece on its node"},
                    {Project(shot, -10.0, wheelY, wheelZ), WheelFace, "the wheel left of its hub"},
                    {Project(shot, -10.0, wheelY - 5.0, wheelZ), WheelFace, "the wheel left of and below its hub"},
                    {Project(shot, -60.0, 0.0, 50.0), Dark, "the floor outside the board"}});
        Testing::ExpectGolden("program_game_show_studio", 400, 300, studio.Crop(60, 60, 400, 300));
    }
    {
        const auto& shot = Shot("game_show_krp_closeup_02_cam");
        ExpectPins(wheel, "wheel",
                   {{Project(shot, -14.0, wheelY, wheelZ), WheelFace, "the wheel 14 left of its hub"},
                    {Project(shot, 14.0, wheelY, wheelZ), WheelFace, "the wheel 14 right of its hub"},
                    {Project(shot, -9.9, wheelY + 9.9, wheelZ), WheelFace, "the wheel 14 up and left of its hub"},
                    {Project(shot, 23.0, wheelY, wheelZ), RoomWall, "the room's wall beyond the wheel's reach"},
                    {Project(shot, 0.0, wheelY + 17.0, wheelZ + 1.0), White, "the wheel's pointer"}});
        Testing::ExpectGolden("program_game_show_wheel", 640, 448, wheel.Crop(0, 0, 640, 448));
    }
    Testing::ExpectGolden("program_game_show_introduction", 640, 448, introduction.Crop(0, 0, 640, 448));
}

// Two guests take the game-show pod, Short, and play a whole show on the test disc as it is: every round
// is one of the hosted games played to its own end by one pattern that repeats for every round (no
// steering), and runs on past the show's end, harmless on the pod wall; the round lines follow the rules
// from their own scores, the four sectors go to their sole leaders (or to tie-breaks), the end game
// decides the show, the podium stands and the pod wall comes back, and no second show starts. No body
// is refused the physics world, the block tower's rounds included. Picture-search rounds each find only
// their own world stream's decks, one of each card type (a deck an earlier round's stream left behind
// pointed into memory handed back, and a later round's quick draw followed it out of console memory).
// Two runs, one digest.
TEST_F(ProgramGameShow, TwoGuestsPlayAWholeShortShowFromThePodWallAndBack) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const ProgramTests::OneCpu one;  // the suite's longest runs: a quarter less processor time
    GameRun games[2];
    std::vector<std::string> lines[2];
    for (int i = 0; i < 2; ++i) {
        GameRun& game = games[i];
        game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/game-show-picture-search-rounds.input");
        const ProgramRun& run = game.run;
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("no room in the physics world"), std::string::npos) << run.output;
        lines[i] = TracedLines(run.output, "quorvane: game show round ");
        ShortShowForTwo show;
        int played = 0;
        std::size_t pictureSearches = 0;
        for (const std::string& line : lines[i]) {
            ShowRound round;
            ASSERT_TRUE(ReadRound(line, round)) << line;
            EXPECT_EQ(round.number, ++played) << line;
            ASSERT_EQ(show.Play(round), "") << line;
            pictureSearches += round.game == "Glimsy" ? 1 : 0;
        }
        EXPECT_GE(pictureSearches, 2u) << run.output;
        const std::vector<std::string> decks = TracedLines(run.output, "Glimsy: decks by card type ");
        EXPECT_EQ(decks.size(), pictureSearches) << run.output;
        for (const std::string& line : decks) {
            EXPECT_EQ(line, "1 1 1 1 1 1");
        }
        EXPECT_TRUE(show.Over()) << run.output;
        EXPECT_EQ(ReportLine(run.output, "quorvane: game show: finished, "), show.Finished(played)) << run.output;
        // Each round was started with the line its result line repeats.
        EXPECT_EQ(TracedLines(run.output, "quorvane: game show: round ").size(), lines[i].size());
        EXPECT_EQ(InOrder(run.output, {"GameShowGame: state ShowingUnlockedRewards -> Finished",
                                       "GameShowManager: state PlayingGameShow -> ShowingGameShowResults",
                                       "GameShowManager: state ShowingGameShowResults -> ShowingGameShowOutro",
                                       "GameShowManager: state ShowingGameShowOutro -> ShowingGameShowLoadingGamePod",
                                       "GameShowManager: state ShowingGameShowLoadingGamePod -> WaitingToStart",
                                       "GUIScreen: entered cFeGamePod"}),
                  "")
            << run.output;
        // The pattern plays on at the pod wall, which may leave it on its other set, but it opens nothing
        // for good and starts no second show.
        EXPECT_EQ(TracedLines(run.output, "GameShowManager: state WaitingToStart -> WaitingForGameShowToLoad").size(), 1u);
        EXPECT_FALSE(HasKey(run, "game_show.stage_ready")) << run.output;
        EXPECT_EQ(Key(run, "game_show.manager"), "WaitingToStart") << run.output;
        EXPECT_EQ(Keys(run, {"shell.state", "shell.movie_state"}), "eDPR 0 ") << run.output;
        EXPECT_TRUE(std::regex_search(HubState(run), std::regex("^e_GAME_POD e_SELECTING (default|my-stuff) ")))
            << HubState(run);
        EXPECT_EQ(game.digest.size(), 16u) << run.output;
    }
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_TRUE(RunsAlike(games[0].run, games[1].run));
}

// Two guests play a Short show on the test disc as it is, by the whole show's pattern, up to the end of
// its block-tower siege round (catalogue row 2), in the room as it stands, floor and boxes and all. The
// physics world holds 60 bodies, one of them its own, and the round takes 58 (both tables, 54 blocks,
// the mascot's body and the shot, the table moved out of play switched off) beside the room's level
// collision, so the room's boxes, which also stand where the tower does, leave the world for the show.
// The tower stands on the show's own table until the first shot, each player grabs the shot where it
// hangs 80 to 100 units out, draws the remote back and lets go, and the round ends by its rules with its
// result on the board; no body is refused on the way. Two runs, one digest.
TEST_F(ProgramGameShow, TwoGuestsPlayTheBlockTowersSiegeRoundOfAShow) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const ProgramTests::OneCpu one;  // two long runs: a fifth less processor time
    std::string digests[2];
    for (std::string& digest : digests) {
        const GameRun game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/game-show-siege.input");
        const ProgramRun& run = game.run;
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("no room in the physics world"), std::string::npos) << run.output;
        // The room's three boxes; its floor, a level collision, stays.
        EXPECT_NE(run.output.find("GameShowManager: " + std::to_string(Testing::TestDisc::kHubBoxes) +
                                  " of the room's bodies leave the physics world for the show"),
                  std::string::npos)
            << run.output;
        const std::vector<std::string> lines = TracedLines(run.output, "quorvane: game show round ");
        ASSERT_FALSE(lines.empty()) << run.output;
        ShortShowForTwo show;
        std::string number;
        for (const std::string& line : lines) {
            ShowRound round;
            ASSERT_TRUE(ReadRound(line, round)) << line;
            ASSERT_EQ(show.Play(round), "") << line;
            if (number.empty() && line.find(": Torrel id 2, reason 0, ") != std::string::npos) {
                number = std::to_string(round.number);
            }
        }
        // Where the show's course has moved, scripts/show-bisect finds the round's end for the script again.
        ASSERT_FALSE(number.empty()) << "no siege round: " << lines.back();

        // The round from its start: two siege turns, each shot set up in its ring round the tower.
        const std::size_t start = run.output.find("quorvane: game show: round " + number + ": Torrel id 2");
        ASSERT_NE(start, std::string::npos) << run.output;
        const std::string siege = run.output.substr(start);
        const std::size_t firstShot = siege.find("Torrel: state Catapult -> FireArrow");
        ASSERT_NE(firstShot, std::string::npos) << siege;
        EXPECT_EQ(siege.substr(0, firstShot).find("has fallen"), std::string::npos)
            << "the tower stands on the show's table until the first shot\n"
            << siege;
        EXPECT_EQ(InOrder(siege, {"Torrel: state StartTurn -> Catapult", "Torrel: state Catapult -> FireArrow",
                                  "Torrel: state FireArrow -> GameOver", "Torrel: state StartTurn -> Catapult",
                                  "Torrel: state Catapult -> FireArrow", "Torrel: state FireArrow -> GameOver",
                                  "quorvane: game Torrel: mode 0, seats L L - -", "quorvane: game show round " + number + ": "}),
                  "")
            << siege;
        const std::vector<std::string> shots = TracedLines(siege, "Distance ");
        ASSERT_EQ(shots.size(), 2u) << siege;
        for (const std::string& shot : shots) {
            const double distance = std::stod(shot);
            EXPECT_GE(distance, 80.0) << shot;
            EXPECT_LE(distance, 100.0) << shot;
        }
        digest = game.digest;
        EXPECT_EQ(digest.size(), 16u) << run.output;
    }
    EXPECT_EQ(digests[0], digests[1]);
}

}  // namespace
