// The game show through the program, on the test disc's studio: the command line's show built for four
// guests, and a show of two guests launched from the pod wall, introduced, spun, into its first round and
// quit back to the pod wall.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "testing/test_disc.h"

#include "program_run.h"

namespace {

using ProgramTests::GameRun;
using ProgramTests::HubState;
using ProgramTests::ProgramRun;
using ProgramTests::ReportLine;
using ProgramTests::RunDigest;
using ProgramTests::RunGameScript;
using ProgramTests::RunQuickly;
using ProgramTests::TracedLines;

// One test disc for the suite's runs: writing it is a good part of a short run's time.
class ProgramGameShow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sDisc = new Testing::TempDir();
        std::string error;
        sWritten = Testing::TestDisc::Write(sDisc->Path(), {}, &error);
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

// -gameshow signs four letter guests in and starts the show on the hub's first step: the studio of the
// disc's game-show theme stands, its board of four tracks of 28 nodes with the sector ends every seventh
// node and a marker entity of its own on each, every piece at the last node, the audience's four streams
// made and its lights on.
TEST_F(ProgramGameShow, TheCommandLineShowBuildsTheStudioForFourGuests) {
    const Testing::TempDir& disc = *sDisc;
    const std::string script = QUORVANE_SOURCE_DIR "/testing/disc/game-show-command-line.input";
    std::string digests[2];
    for (std::string& digest : digests) {
        const Testing::TempDir nand;
        const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                           "QUORVANE_FRAMES=900", "QUORVANE_TRACE=1", "QUORVANE_INPUT=" + script},
                                          {QUORVANE_PROGRAM_PATH, "-gameshow"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(ReportLine(run.output, "quorvane: game show: stage "),
                  "ready, 4 players, tracks 4 \u00d7 28, sector ends 6 13 20 27, pieces at 27, crowd streams 4, lights On, "
                  "wheel category 0")
            << run.output;
        EXPECT_EQ(ReportLine(run.output, "quorvane: players signed in: "), "4, 4 of them guests");
        // The board's 112 markers lie in console memory, so each has a render node of its own.
        EXPECT_EQ(run.output.find("lies outside console memory"), std::string::npos) << run.output;
        EXPECT_EQ(InOrder(run.output, {"GameShowManager: state WaitingToStart -> WaitingForGameShowToLoad",
                                       "GUIScreen: entered cFeGameShowIntro on GameShow_Intro.fng",
                                       "GameShowManager: state WaitingForGameShowToLoad -> PlayingGameShow",
                                       "GameShowGame: state WaitingToStart -> Introducing"}),
                  "")
            << run.output;
        digest = RunDigest(run.output);
        EXPECT_EQ(digest.size(), 16u) << run.output;
    }
    EXPECT_EQ(digests[0], digests[1]);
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
        "GUIScreen: entered cFeGameShowIntro on GameShow_Intro.fng",
        "GameShowGame: state WaitingToStart -> Introducing",
        "GUIScreen: entered cFeIntroducePlayers on IntroducePlayers.fng",
        "GUIScreen: entered cFeIntroducePlayers on IntroducePlayers.fng",
        "GameShowGame: state Introducing -> PlayTutorialVideo",
        "GameShowGame: state PlayTutorialVideo -> SpinningWheel",
        "GUIScreen: entered cFeGameShowSpinTheWheel on SpinTheWheel.fng",
        "GameShowGame: state SpinningWheel -> WaitingForMiniGameToBeChosen",
        "GUIScreen: entered cFeGameShowTvScreen on TvScreen.fng",
        "GUIScreen: entered cFeMiniGameInfoHUD on MiniGameInfoHUD.fng",
        "GameShowGame: state ShowingMiniGameInfoBoard -> WaitingForMiniGame",
        "quorvane: game show: round 1: ",
        "GameShowManager: state PlayingGameShow -> PlayingMiniGame",
        "GUIScreen: entered cFePaused on MenuTemplate.fng",
        "GUIScreen: entered cFeAreYouSure on MenuTemplate.fng",
        "GameShowManager: state PlayingMiniGame -> ShowingGameShowLoadingGamePod",
        "GUIScreen: entered cFeGameShowQuit on GameShow_Quit.fng",
        "GameShowManager: state ShowingGameShowLoadingGamePod -> WaitingToStart",
        "GUIScreen: entered cFeGamePod"};
    std::string digests[2];
    std::string rounds[2];
    for (int i = 0; i < 2; ++i) {
        const GameRun game = RunGameScript(disc, QUORVANE_SOURCE_DIR "/testing/disc/game-show-quit.input");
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
        EXPECT_EQ(ReportLine(run.output, "quorvane: game show: no stage, "), "manager WaitingToStart") << run.output;
        EXPECT_EQ(ReportLine(run.output, "quorvane: players signed in: "), "2, 2 of them guests");
        EXPECT_EQ(ReportLine(run.output, "quorvane: shell state "), "eDPR, movie state 0") << run.output;
        EXPECT_EQ(HubState(run.output),
                  "e_GAME_POD, pod wall e_SELECTING, set default, selected pod 5 \"Gamepod_GameShow\", lift e_NONE")
            << run.output;
        digests[i] = game.digest;
        EXPECT_EQ(digests[i].size(), 16u) << run.output;
    }
    EXPECT_EQ(rounds[0], rounds[1]);
    EXPECT_EQ(digests[0], digests[1]);
}

}  // namespace
