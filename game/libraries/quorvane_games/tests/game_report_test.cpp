// The report of a hosted game's play: the base notes play's start and end for any game, the record names
// who sat where and what each seat scored, the result is the game's own or a unique highest score among
// the occupied seats, and the game's installed state hash lives no longer than the game.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/PlatformTraceCapture.h"
#include "Games/GameReport.h"
#include "QuorvaneGameBase.h"

namespace {

// A game of the test's own, straight on the game base: its play state is whatever it names.
class ReportedGame : public QuorvaneGameBase {
public:
    QuorvaneGame GetQuorvaneGame() const override { return eSURJO; }
    TutorialFlowFunc GetTutorial() const override { return nullptr; }
    void PostLoadInit() override {}
    const char* GetGameName() const override { return "Reported"; }
    BaseState* GetStateIntro() override { return &intro; }
    BaseState* GetStateGamePlay() override { return &play; }
    BaseState* GetStateOutro() override { return &outro; }
    s32 GetScore(s32 seat) override { return seat >= 0 && seat < 6 ? scores[seat] : 0; }

    class Named : public BaseState {
    public:
        explicit Named(const char* n) : name(n) {}
        const char* GetName() override { return name; }
        const char* name;
    };
    Named intro{"Intro"}, play{"Play"}, outro{"Outro"};
    s32 scores[6] = {};
};

u32 gSteps = 0;
u32 Steps() { return gSteps; }

class GameReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        Games::ResetForTests();
        Games::SetLogicStepCounter(&Steps);
        gSteps = 100;
    }
    void TearDown() override {
        Games::ResetForTests();
        Games::SetLogicStepCounter(nullptr);
    }
    // Plays one round: types of the first four seats, their scores, steps of play; the game names
    // `named` (when not -2) before play ends.
    const Games::PlayReport* Play(const u32 (&types)[4], const s32 (&scores)[4], u32 steps, s32 named = -2) {
        ReportedGame game;
        QuorvaneGameOptions options;
        for (u32 i = 0; i < QuorvaneGameOptions::kSeats; ++i) {
            options.playerTypes[i] = i < 4 ? types[i] : 0;
        }
        options.gameMode = 3;
        game.Init(options);
        game.SetBaseState(game.GetStateIntro());
        game.SetBaseState(game.GetStateGamePlay());
        game.SetBaseState(game.GetStateGamePlay());  // re-entering is not a new play
        gSteps += steps;
        std::memcpy(game.scores, scores, sizeof scores);
        if (named != -2) {
            Games::NamePlayResult(named);
        }
        game.SetBaseState(game.GetStateOutro());
        game.SetBaseState(nullptr);
        return Games::GetPlay(Games::PlayCount() - 1);
    }
    static std::string Line(const Games::PlayReport& play) {
        char line[192];
        Games::FormatPlay(play, line, sizeof line);
        return line;
    }
};

TEST_F(GameReportTest, SeatsScoresAndTheHighestScoreRule) {
    const struct {
        u32 types[4];
        s32 scores[4];
        const char* expected;
    } cases[] = {
        {{4, 5, 0, 0}, {3, 1, 0, 0}, "seats L L - -, scores 3 1 0 0, result seat 0 won"},
        {{4, 1, 0, 0}, {2, 2, 0, 0}, "seats L C - -, scores 2 2 0 0, result draw"},
        {{7, 2, 3, 8}, {1, 5, 5, 4}, "seats L C C N, scores 1 5 5 4, result draw"},
        {{0, 6, 4, 0}, {9, -1, -3, 9}, "seats - L L -, scores 9 -1 -3 9, result seat 1 won"},
        {{4, 4, 0, 0}, {0, 7, 0, 0}, "seats L L - -, scores 0 7 0 0, result seat 1 won"},
        {{0, 0, 0, 0}, {0, 0, 2, 0}, "seats - - - -, scores 0 0 2 0, result seat 2 won"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const Games::PlayReport* play = Play(c.types, c.scores, 7);
        ASSERT_NE(play, nullptr);
        EXPECT_EQ(Line(*play), std::string("game Reported: mode 3, ") + c.expected + ", play steps 7");
    }
    EXPECT_EQ(Games::PlayCount(), 6u);
}

TEST_F(GameReportTest, TheGamesOwnResultWinsAndIsForgottenAfterItsPlay) {
    Morwel::PlatformTraceCapture trace;
    const Games::PlayReport* drawn = Play({4, 5, 0, 0}, {3, 1, 0, 0}, 250, Games::kResultDraw);
    EXPECT_EQ(Line(*drawn), "game Reported: mode 3, seats L L - -, scores 3 1 0 0, result draw, play steps 250");
    EXPECT_TRUE(trace.Contains("quorvane: game Reported: mode 3, seats L L - -, scores 3 1 0 0, result draw, play steps 250\n"))
        << "traced when play ends";
    EXPECT_EQ(Play({4, 5, 0, 0}, {1, 2, 0, 0}, 1, 0)->result, 0) << "a named seat, whatever the scores";
    EXPECT_EQ(Play({4, 5, 0, 0}, {1, 2, 0, 0}, 1, 9)->result, Games::kResultDraw) << "a seat outside the four is a draw";
    EXPECT_EQ(Play({4, 5, 0, 0}, {1, 2, 0, 0}, 1)->result, 1) << "the name went with its play";
    // A result named before play starts is not this play's.
    Games::NamePlayResult(0);
    EXPECT_EQ(Play({4, 5, 0, 0}, {1, 2, 0, 0}, 1)->result, 1);
}

TEST_F(GameReportTest, PlaysPastTheKeptOnesAreCountedAndNoStateHashOutlivesItsGame) {
    for (u32 i = 0; i < Games::kMaxPlays + 2; ++i) {
        Play({4, 0, 0, 0}, {static_cast<s32>(i), 0, 0, 0}, 1);
    }
    EXPECT_EQ(Games::PlayCount(), Games::kMaxPlays + 2);
    EXPECT_EQ(Games::GetPlay(Games::kMaxPlays - 1)->scores[0], static_cast<s32>(Games::kMaxPlays - 1));
    EXPECT_EQ(Games::GetPlay(Games::kMaxPlays), nullptr);

    u32 hash = 5;
    EXPECT_FALSE(Games::GetStateHash(hash));
    EXPECT_EQ(hash, 5u);
    ReportedGame game;
    ReportedGame other;
    Games::SetStateHash([](const void* g) { return static_cast<u32>(static_cast<const ReportedGame*>(g)->scores[0]); }, &game);
    game.scores[0] = 77;
    ASSERT_TRUE(Games::GetStateHash(hash));
    EXPECT_EQ(hash, 77u);
    Games::ForgetStateHashOf(&other);
    EXPECT_TRUE(Games::GetStateHash(hash)) << "another game's end leaves it";
    game.DeInit();
    EXPECT_FALSE(Games::GetStateHash(hash)) << "its own game's end removes it";
}

}  // namespace
