// The trophy room's flow on the real UI manager: a trophy's information screen with the locked or won
// description (or the package's own texts), CONTINUE and BACK both ending it, the global entry going
// straight to the high-score tables; the leaderboard listener's three outcomes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DPR/AchievementManager.h"
#include "FEngModule/FEng/FEMsgResponse.h"
#include "FEngModule/FEng/FEObject.h"
#include "Frontend/Flows/TrophyFlow.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/DPR/cFeTrophy.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "front_end_fixture.h"
#include "testing/trophy_hsm_package_writer.h"

namespace {

// The fixture assigns new trophy and achievement managers before and after each test, because both
// are globals that would carry state on. The flow draws into holder, which belongs to the fixture
// and not to the flow, and reports its end through done, which counts in finished.
class TrophyFlowTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        AddPackage(Keep("BackCard_Trophy"), Testing::TrophyHsmPackageWriter::TrophyBackCard("BackCard_Trophy"));
        gTrophyManager = TrophyManager();
        gAchievementManager = AchievementManager();
        // The lambda captures nothing, so the counter reaches it as the void pointer bound beside
        // it. A count, unlike a flag, also tells one report from two.
        done = Callback0<>([](void* c) { ++*static_cast<int*>(c); }, &finished);
    }
    void TearDown() override {
        // The screen goes first, while the managers and the base fixture it was opened under are
        // still in place.
        holder.Clear();
        gTrophyManager = TrophyManager();
        gAchievementManager = AchievementManager();
        FrontEndTest::TearDown();
    }

    // The cast is unchecked: it holds only while the flow shows an information screen. A null
    // package stays null, which the ASSERT_NE checks depend on. After BeginGlobal the holder has a
    // generic menu, so that test uses dynamic_cast.
    cFeTrophy* Screen() const { return static_cast<cFeTrophy*>(holder.m_Package); }

    GUIScreen holder{2};
    FE::TrophyFlow flow;
    int finished = 0;
    Callback0<> done;
};

TEST(TrophyGameMap, ThreeTrophiesPerGameThenTheGameShowAndGlobal) {
    // The first fifteen entries come in threes, so trophy i belongs to the group at i / 3: trophy
    // 4 gives 4 / 3 = 1, the second group, eTORREL.
    const QuorvaneGame expected[] = {eQUADREL, eQUADREL, eQUADREL, eTORREL, eTORREL, eTORREL, eGLIMSY, eGLIMSY, eGLIMSY,
                                     eSURJO,   eSURJO,   eSURJO,   eVIMBO,  eVIMBO,  eVIMBO,  eGAMESHOW, eWRINDLE};
    for (u32 i = 0; i < TrophyManager::e_NUM_TROPHIES; ++i) {
        EXPECT_EQ(trophyGameMap[i], expected[i]) << i;
    }
    // The loop has already matched entries 15 and 16 with eGAMESHOW and eWRINDLE, so the plain
    // numbers pin the values of those two enumerators.
    EXPECT_EQ(trophyGameMap[15], 16);
    EXPECT_EQ(trophyGameMap[16], 0);
    // CONTINUE has an answer of its own, while BACK, YES and ITEM7 all fall to UNKNOWN. A flow
    // that closes on BACK therefore has to treat UNKNOWN as an end too.
    EXPECT_EQ(GetTrophyInformationChoice(GENERICMENUCHOICE_CONTINUE), TROPHYINFORMATIONCHOICE_CONTINUE);
    for (GenericMenuChoice other : {GENERICMENUCHOICE_BACK, GENERICMENUCHOICE_YES, GENERICMENUCHOICE_ITEM7}) {
        EXPECT_EQ(GetTrophyInformationChoice(other), TROPHYINFORMATIONCHOICE_UNKNOWN);
    }
}

TEST_F(TrophyFlowTest, ATrophyShowsItsDescriptionAndContinueOrBackEndsTheFlow) {
    for (const bool locked : {true, false}) {
        for (const u32 press : {kPressContinue, kPressBack}) {
            // The same flow and holder serve all four passes, so the count must restart for the
            // check against 1 to speak of this pass alone.
            finished = 0;
            // Item 4 is the middle of the three eTORREL entries (3, 4 and 5), which fits the 02 in
            // the name label. The description label carries 05 instead, so the two numbers must
            // not be mixed up.
            flow.BeginTrophy(holder, done, static_cast<TrophyManager::Item>(4), locked);
            ASSERT_NE(Screen(), nullptr);
            EXPECT_EQ(flow.m_GameId, eTORREL);
            // The text and its shadow are separate strings, so a label has to be set on both.
            EXPECT_EQ(Text(Screen()->m_MessageBox.mText), u"$TorrelRewardTrophy02Name");
            EXPECT_EQ(Text(Screen()->m_MessageBox.mShadow), u"$TorrelRewardTrophy02Name");
            const std::u16string description = locked ? u"$TorrelRewardPart05Locked" : u"$TorrelRewardPart05Unlocked";
            EXPECT_EQ(Text(Screen()->m_MessageBox.mDescription.mText), description);
            EXPECT_EQ(Text(Screen()->m_MessageBox.mDescription.mShadow), description);
            if (press == kPressContinue) {
                PressItem(holder, 0);
            } else {
                Press(holder, kPressBack);
            }
            EXPECT_EQ(finished, 1) << "locked " << locked << " press " << press;
            // Ending the flow leaves the package in the holder. Here the next pass begins over it,
            // and TearDown clears the last one.
            EXPECT_NE(holder.m_Package, nullptr) << "the screen stays for the owner";
        }
    }
}

// Only the global item has no achievement behind it, so no texts.
TEST_F(TrophyFlowTest, ATrophyWithoutTextsKeepsThePackagesTexts) {
    flow.BeginTrophy(holder, done, TrophyManager::eGLOBAL_TROPHY, false);
    ASSERT_NE(Screen(), nullptr);
    // Looking at the hash as well as the text tells a string nobody touched from one given a label
    // that resolves to nothing.
    EXPECT_EQ(Screen()->m_MessageBox.mText.GetFEString()->LabelHash, 0xFFFFFFFFu) << "no label was set";
    EXPECT_EQ(Screen()->m_MessageBox.mDescription.mText.GetFEString()->LabelHash, 0xFFFFFFFFu);
    EXPECT_EQ(Text(Screen()->m_MessageBox.mDescription.mText), u"");
    // The global item passed to BeginTrophy still opens an information screen; the tables start
    // from BeginGlobal.
    EXPECT_FALSE(flow.m_HighscoresFlow.IsRunning());
}

TEST_F(TrophyFlowTest, TheGlobalEntryGoesStraightToTheHighScoreTables) {
    flow.BeginGlobal(holder, done, true);
    EXPECT_EQ(flow.m_GameId, eINVALID);
    EXPECT_EQ(flow.m_trophy, TrophyManager::e_NO_TROPHY);
    ASSERT_TRUE(flow.m_HighscoresFlow.IsRunning());
    // The nested flow draws into the same holder, so its menu takes the place where a trophy
    // screen would be.
    EXPECT_EQ(flow.m_HighscoresFlow.m_pScreen, &holder);
    EXPECT_NE(dynamic_cast<cFeGenericMenu*>(holder.m_Package), nullptr) << "the tables' game menu";
    // The answers go straight to the static handler, with the nested flow as its context, in place
    // of button presses. After two BACK answers the outer flow has reported once and the nested
    // one has stopped.
    cHighscoresFlow::HandleSelection(&flow.m_HighscoresFlow, GENERICMENUCHOICE_BACK);
    cHighscoresFlow::HandleSelection(&flow.m_HighscoresFlow, GENERICMENUCHOICE_BACK);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(flow.m_HighscoresFlow.IsRunning());
}

TEST(LeaderboardManager, EachOutcomeStopsListeningAndReportsOnce) {
    using Result = FE::LeaderboardManager::Result;
    const struct {
        // A pointer to member lets one loop body drive all three outcome handlers.
        void (FE::LeaderboardManager::*outcome)();
        Result result;
    } cases[] = {{&FE::LeaderboardManager::OnStatsFlushSuccess, FE::LeaderboardManager::ENDGAMELEADERBOARD_SUCCESS},
                 {&FE::LeaderboardManager::OnStatsFlushFail, FE::LeaderboardManager::ENDGAMELEADERBOARD_FAIL},
                 {&FE::LeaderboardManager::OnStatsFlushCancel, FE::LeaderboardManager::ENDGAMELEADERBOARD_CANCEL}};
    for (const auto& c : cases) {
        // Each case gets its own manager and list, so neither a registration nor a report can
        // carry over from the case before.
        FE::LeaderboardManager manager;
        std::vector<Result> reported;
        manager.m_Callback = Callback1<Result>(
            [](void* r, Result result) { static_cast<std::vector<Result>*>(r)->push_back(result); }, &reported);
        // Registering by hand and raising the flag below puts the manager in the state of a flush
        // under way without starting one.
        ASSERT_TRUE(Pondro::GetPondroLeaderboard()->RegisterListener(&manager));
        manager.m_FlushInProgress = true;
        (manager.*c.outcome)();
        // The handler must take the manager off the leaderboard itself: the manager is local to
        // this pass, and a registration left behind would point at a dead object.
        EXPECT_FALSE(Pondro::GetPondroLeaderboard()->IsRegistered(&manager));
        EXPECT_FALSE(manager.m_FlushInProgress);
        // Comparing the whole list catches a second report as well as a wrong result.
        EXPECT_EQ(reported, std::vector<Result>{c.result});
    }
}

}  // namespace
