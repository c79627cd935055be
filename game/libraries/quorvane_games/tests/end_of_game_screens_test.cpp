// The screens and flows the end of a game shows: results and high-score screens, the end menus, the
// reward runs and the high-score flags.
#include <gtest/gtest.h>

#include <vector>

#include "Frontend/quorvane_screen_implementation/UnlockReward/UnlockRewardFlow.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeEndGame.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "front_end_fixture.h"

namespace {

// Checks which screen package each end-of-game flow shows and which answers come back from it. The
// fixture writes small packages that turn two test presses into the Continue and Back game
// messages. A flow or SetPackage call puts a screen into the shared GUIScreenStack::m_Screen, a
// press is sent to it, and its callback appends the choice to a vector that the test compares. The
// high-score test stands apart from the fixture and works directly on the global save record.
class ScoresGame : public QuorvaneGameBase {
public:
    QuorvaneGame GetQuorvaneGame() const override { return eTORREL; }
    TutorialFlowFunc GetTutorial() const override { return &NullFlowFunc; }
    void PostLoadInit() override {}
    const char* GetGameName() const override { return "Torrel"; }
    // The tests call the flows directly, so the game has no states to offer.
    BaseState* GetStateIntro() override { return nullptr; }
    BaseState* GetStateGamePlay() override { return nullptr; }
    BaseState* GetStateOutro() override { return nullptr; }
};

class EndOfGameScreensTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        for (const char* name : {"GameResult1Player", "GameResult2Player", "GameResult3Player", "GameResult4Player",
                                 "GameResultWinner", "HighscoreResult"}) {
            Testing::FngWriter w(name);
            // The single object is an instance under the name hash of "BackCard", which gives the
            // results screen a place for its card.
            w.Object(Testing::FngObject{FE_Instance, 1, FEHashUpper("BackCard"), 0, 0xFFFF, 0, {}, {}, {}, {}});
            w.PackageResponse({kPressContinue, {{FERESP_MessageToGame, FEMSG_Continue, "", 0}}});
            w.PackageResponse({kPressBack, {{FERESP_MessageToGame, FEMSG_Back, "", 0}}});
            // The asset registry keeps the pointer it is given, so the name has to live in `files`
            // and not in a temporary.
            files.push_back(std::string(name) + ".fng");
            AddPackage(files.back().c_str(), w.Build());
        }
    }
    void TearDown() override {
        // The screen holder is static and outlives the test, while callbacks set on its screens
        // point at this fixture's `answers`. It is emptied before the fixture goes away.
        GUIScreenStack::m_Screen.Clear();
        FrontEndTest::TearDown();
    }

    // Static, so that MakeCallback can pair it with the vector as its object.
    static void Answer(std::vector<ScoresChoice>* answers, ScoresChoice choice) { answers->push_back(choice); }

    // A list, because its strings stay where they are as more are added; a growing vector would
    // move them and break the pointers handed to AddPackage.
    std::list<std::string> files;
    ScoresGame game;
    std::vector<ScoresChoice> answers;
};

TEST_F(EndOfGameScreensTest, ScoresPackageFollowsThePlayerCountAndContinueAnswersEachPress) {
    // Local and AI players are added up to choose the file: 2 + 1 gives the three-player package.
    // The last case, 4 + 2, makes six and still gets the four-player one.
    const struct {
        u32 local, ai;
        const char* file;
    } cases[] = {{1, 0, "GameResult1Player.fng"}, {1, 1, "GameResult2Player.fng"}, {2, 1, "GameResult3Player.fng"},
                 {2, 2, "GameResult4Player.fng"}, {4, 2, "GameResult4Player.fng"}};
    for (const auto& c : cases) {
        game.m_InitialOptions.numLocalPlayers = c.local;
        game.m_InitialOptions.numAiPlayers = c.ai;
        answers.clear();
        FlowToDisplayScoresScreen(&game, MakeCallback(&Answer, &answers), false, cFeResults::eScore_Points);
        EXPECT_EQ(ScreenFile(GUIScreenStack::m_Screen), c.file);
        // The package does send the Back message, but the scores screen must not answer it.
        Press(GUIScreenStack::m_Screen, kPressBack);
        EXPECT_TRUE(answers.empty());
        Press(GUIScreenStack::m_Screen, kPressContinue);
        // Continue is pressed twice on the same screen, so two answers show that the callback is
        // not used up by the first.
        Press(GUIScreenStack::m_Screen, kPressContinue);
        EXPECT_EQ(answers, (std::vector<ScoresChoice>{SCORESCHOICE_RETURN, SCORESCHOICE_RETURN}));
    }
    // The game's own back card frames the results.
    auto* scores = static_cast<cFeScores*>(GUIScreenStack::m_Screen.m_Package);
    // The screen from the last case is still up, which is what the cast above relies on.
    EXPECT_EQ(FileOf(scores->mBackCard.GetFEPackage()), "BackCard_Torrel.fng");
}

TEST_F(EndOfGameScreensTest, WinnerAndHighscoreScreens) {
    FlowToDisplayWinnerScreen(&game, MakeCallback(&Answer, &answers));
    EXPECT_EQ(ScreenFile(GUIScreenStack::m_Screen), "GameResultWinner.fng");
    // Replaces the winner screen before it was answered, so the one answer expected below comes
    // from the high-score screen alone.
    FlowToDisplayAchievedHighscoreScreen(&game, 0, MakeCallback(&Answer, &answers));
    EXPECT_EQ(ScreenFile(GUIScreenStack::m_Screen), "HighscoreResult.fng");
    Press(GUIScreenStack::m_Screen, kPressContinue);
    EXPECT_EQ(answers, (std::vector<ScoresChoice>{SCORESCHOICE_RETURN}));
}

TEST_F(EndOfGameScreensTest, EndMenusPassTheItemOnAndIgnoreBack) {
    std::vector<GenericMenuChoice> choices;
    // It captures nothing, so the unary plus below can turn it into the plain function pointer
    // handed to MakeCallback.
    auto record = [](std::vector<GenericMenuChoice>* out, GenericMenuChoice choice) { out->push_back(choice); };
    auto* menu = GUIScreenStack::m_Screen.SetPackage(PackageIdentifier<cFeEndGame>("MenuTemplate.fng"));
    ASSERT_NE(menu, nullptr);
    menu->m_Callback.Set(MakeCallback(+record, &choices), &ChoiceCallbackAdaptor<GenericMenuChoice>::NullChoice);
    Press(GUIScreenStack::m_Screen, kPressBack);
    // Items are numbered from 0, so index 2 is reported as GENERICMENUCHOICE_ITEM3.
    PressItem(GUIScreenStack::m_Screen, 2);
    auto* noSettings = GUIScreenStack::m_Screen.SetPackage(PackageIdentifier<cFeEndGameNoSettings>("MenuTemplate.fng"));
    ASSERT_NE(noSettings, nullptr);
    noSettings->m_Callback.Set(MakeCallback(+record, &choices), &ChoiceCallbackAdaptor<GenericMenuChoice>::NullChoice);
    Press(GUIScreenStack::m_Screen, kPressBack);
    PressItem(GUIScreenStack::m_Screen, 0);
    // Both menus write to the same vector. Two back presses and two item presses leave just two
    // entries, in the order pressed.
    EXPECT_EQ(choices, (std::vector<GenericMenuChoice>{GENERICMENUCHOICE_ITEM3, GENERICMENUCHOICE_ITEM1}));
}

struct RewardRecorder {
    static void Record(RewardRecorder* self, FE::EUnlockRewardFlowResult result) { self->results.push_back(result); }
    std::vector<FE::EUnlockRewardFlowResult> results;
};

TEST(HighscoresSave, EachNewHighScoreIsReportedOnce) {
    // The one record: a record built here would join the save list.
    cHighscoresGlobalSave& save = gHighscoresSave;
    // The record is global and may hold flags from earlier use, so it is emptied first.
    save.ClearNewHighscores();
    save.m_newHighscore[2] = true;
    save.m_newHighscore[4] = true;
    EXPECT_TRUE(save.WasLastScoreAHighScore(2));
    // Asking clears the flag: the first call for 2 returns true and the second false.
    EXPECT_FALSE(save.WasLastScoreAHighScore(2));
    EXPECT_FALSE(save.WasLastScoreAHighScore(6));
    save.ClearNewHighscores();
    // Flag 4 was set but never asked about, so false here comes from ClearNewHighscores and not
    // from an earlier read.
    EXPECT_FALSE(save.WasLastScoreAHighScore(4));
}

}  // namespace
