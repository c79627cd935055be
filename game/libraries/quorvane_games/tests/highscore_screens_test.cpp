// The high-score tables as the trophy room shows them: the game menu, paging through a game's tables
// (unused slots skipped, one round at most), scrolling six rows with the arrows, and leaving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresFlow.h"
#include "hud_fixture.h"

namespace {

using Testing::HudPackageWriter;

// Flag bit found on an arrow's object when it is out of navigation. Selectable() tests this bit
// alone; the one-table check in the paging test wants it together with bit 1, which marks the
// arrow hidden.
constexpr u32 kUnselectable = 0x04000000;

class HighscoreScreensTest : public HudTest {
protected:
    // The base fixture must be up before packages can be added to it. The save is a global that
    // the last test edits in place, so its defaults are set both before and after every test.
    void SetUp() override {
        HudTest::SetUp();
        for (const auto& file : HudPackageWriter::HighscorePackages()) {
            AddPackage(Keep(file.name), file.bytes);
        }
        gHighscoresSave.SetDefaults();
    }
    void TearDown() override {
        gHighscoresSave.SetDefaults();
        HudTest::TearDown();
    }
    // Counts calls instead of setting a flag, so a flow that ended twice would show as 2.
    static void Done(u32* count) { ++*count; }

    // Menu() and Table() look at the same holder, and the cast gives null while the other kind of
    // screen is up. Ask again after each press or Back, because the earlier screen may have been
    // replaced.
    cFeGenericMenu* Menu() const { return dynamic_cast<cFeGenericMenu*>(holder.m_Package); }
    cFeHighscores* Table() const { return dynamic_cast<cFeHighscores*>(holder.m_Package); }
    // The place, name and value each row shows.
    std::vector<std::u16string> Places() const {
        // Reads only the position text, top row first. A row with no entry gives an empty string;
        // the tests read names and scores straight from m_Items.
        std::vector<std::u16string> places;
        for (const auto& row : Table()->m_Items) {
            places.push_back(Text(row.m_Position.mText));
        }
        return places;
    }
    static bool Selectable(const GUIInstance& arrow) { return (arrow.object->Flags & kUnselectable) == 0; }

    cHighscoresFlow flow;
    u32 finished = 0;
};

TEST_F(HighscoreScreensTest, TheGameMenuOpensEachGamesTablesAndPagesPastUnusedSlots) {
    flow.Begin(holder, MakeCallback(&Done, &finished));
    ASSERT_NE(Menu(), nullptr);
    EXPECT_EQ(ScreenFile(holder), "MenuTemplate.fng");
    EXPECT_EQ(VisibleItems(Menu()), 7u);
    EXPECT_EQ(TitleText(Menu()), LabelText("$HighScoresTitle"));
    EXPECT_EQ(Menu()->m_DefaultButtonHash, GENERICMENUITEM_IDENTIFIERS[0]);

    PressItem(holder, 2);  // the four-board game
    ASSERT_NE(Table(), nullptr);
    EXPECT_EQ(ScreenFile(holder), "Highscores.fng");
    EXPECT_EQ(FileOf(Table()->m_Title.GetFEPackage()), "QUADREL_Header.fng");
    EXPECT_EQ(FileOf(Table()->m_BackCard.GetFEPackage()), "BackCard_QUADREL.fng");
    const auto page = [&] { return flow.m_SelectedGamePage; };
    EXPECT_EQ(page(), 0);
    EXPECT_EQ(Table()->m_pTable, &gHighscoresSave.m_Games[2][0]);
    EXPECT_EQ(Text(Table()->mTitleText.mText), LabelText("$HighScoresQuadrelOriginalScore1"));
    std::vector<s32> pages;
    // Right from page 0 skips slot 1 and gives 2, then 3, then wraps to 0. The single Left after
    // the loop wraps the other way, back to 3.
    for (int i = 0; i < 3; ++i) {
        Table()->HandleEvent(cFeHighscores::kRight, nullptr, 0);
        pages.push_back(page());
    }
    Table()->HandleEvent(cFeHighscores::kLeft, nullptr, 0);
    pages.push_back(page());
    EXPECT_EQ(pages, (std::vector<s32>{2, 3, 0, 3})) << "slot 1 has no table";
    EXPECT_EQ(Table()->m_pTable, &gHighscoresSave.m_Games[2][3]);

    // The reaction toy pages between its two tables only.
    Table()->HandleEvent(FEMSG_Back, nullptr, 0);
    ASSERT_NE(Menu(), nullptr);
    EXPECT_EQ(Menu()->m_DefaultButtonHash, GENERICMENUITEM_IDENTIFIERS[0]) << "back on the menu with its first item";
    PressItem(holder, 4);
    ASSERT_NE(Table(), nullptr);
    pages.clear();
    for (int i = 0; i < 3; ++i) {
        Table()->HandleEvent(cFeHighscores::kRight, nullptr, 0);
        pages.push_back(page());
    }
    EXPECT_EQ(pages, (std::vector<s32>{1, 0, 1}));

    // The high-score mode: one table, the side arrows hidden and out of navigation.
    Table()->HandleEvent(FEMSG_Back, nullptr, 0);
    PressItem(holder, 5);
    ASSERT_NE(Table(), nullptr);
    EXPECT_EQ(Table()->m_pTable, &gHighscoresSave.m_VerivuzadAvuzi);
    // Both bits are masked and compared at once, so an arrow that is hidden but still reachable,
    // or the reverse, fails.
    for (const GUIInstance* arrow : {&Table()->m_LeftArrow, &Table()->m_RightArrow}) {
        EXPECT_EQ(arrow->object->Flags & (1u | kUnselectable), 1u | kUnselectable);
    }
    Table()->HandleEvent(cFeHighscores::kRight, nullptr, 0);
    EXPECT_EQ(Table()->m_pTable, &gHighscoresSave.m_VerivuzadAvuzi);
    // Row 0 is the blank line above the table, so m_Items[1] shows the first entry, 39712, with a
    // thousands separator.
    EXPECT_EQ(Text(Table()->m_Items[1].m_Score.mText), u"39,712");

    // Back on the table, then the menu's return item, ends the flow once.
    Table()->HandleEvent(FEMSG_Back, nullptr, 0);
    // Item 6 is the last of the seven visible items.
    PressItem(holder, 6);
    EXPECT_EQ(finished, 1u);
    EXPECT_FALSE(flow.IsRunning());
    flow.FlowToHighScoresScreen();  // a stopped flow does nothing
    EXPECT_NE(Menu(), nullptr);
}

TEST_F(HighscoreScreensTest, SixRowsScrollToTheLastViewWithTheArrows) {
    flow.Begin(holder, MakeCallback(&Done, &finished));
    PressItem(holder, 0);  // the block tower's first table: times, smallest first
    cFeHighscores* table = Table();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->m_pTable->numEntries, 16);
    // Row i shows place m_TopEntry + i, and places 0 and 17 are blank. At top entry 0 the six rows
    // are therefore blank and 1 to 5.
    EXPECT_EQ(Places(), (std::vector<std::u16string>{u"", u"1", u"2", u"3", u"4", u"5"}));
    EXPECT_EQ(Text(table->m_Items[1].m_Name.mText), u"Random Name");
    EXPECT_EQ(Text(table->m_Items[1].m_Score.mShadow), u"0:40");
    EXPECT_FALSE(Selectable(table->m_UpArrow));
    EXPECT_TRUE(Selectable(table->m_DownArrow));

    // Listening starts after the table has opened, so only messages caused by the moves below are
    // recorded.
    MessageListener arrows(table->GetPackage());
    // kMoveDown lowers m_TopEntry and kMoveUp raises it, so at 0 this one has nowhere to go and
    // sends no message.
    table->HandleEvent(cFeHighscores::kMoveDown, nullptr, 0);  // already at the top
    EXPECT_TRUE(arrows.heard.empty());
    table->HandleEvent(cFeHighscores::kMoveUp, nullptr, 0);
    EXPECT_EQ(table->m_TopEntry, 1);
    EXPECT_EQ(arrows.heard, (std::vector<u32>{cFeHighscores::kShowUpArrow}));
    EXPECT_TRUE(Selectable(table->m_UpArrow));
    // Sixteen entries and a blank line at each end make 18 lines, so a six-row view can start at
    // 12 at the latest. From 1, eleven of these moves reach 12 and the other four change nothing,
    // which is why the hide message is heard only once.
    for (int i = 0; i < 15; ++i) {
        table->HandleEvent(cFeHighscores::kMoveUp, nullptr, 0);
    }
    EXPECT_EQ(table->m_TopEntry, 12);
    EXPECT_EQ(Places(), (std::vector<std::u16string>{u"12", u"13", u"14", u"15", u"16", u""}));
    EXPECT_EQ(arrows.heard, (std::vector<u32>{cFeHighscores::kShowUpArrow, cFeHighscores::kHideDownArrow}));
    EXPECT_FALSE(Selectable(table->m_DownArrow));
    table->HandleEvent(cFeHighscores::kMoveDown, nullptr, 0);
    EXPECT_EQ(table->m_TopEntry, 11);
    EXPECT_TRUE(Selectable(table->m_DownArrow));

    // A hidden arrow that was the current button leaves no current button behind.
    FEPackage* package = table->GetPackage();
    package->SetCurrentButton(table->m_DownArrow.object, false, true);
    table->HandleEvent(cFeHighscores::kMoveUp, nullptr, 0);
    EXPECT_EQ(package->pCurrentButton, nullptr);
}

TEST_F(HighscoreScreensTest, PagingStopsAfterOneRoundAndAGameWithoutTablesShowsNone) {
    flow.Begin(holder, MakeCallback(&Done, &finished));
    PressItem(holder, 2);
    ASSERT_NE(Table(), nullptr);
    // The formats are cleared while the table screen is already open, so paging has to cope with
    // finding no usable slot at all: it tries the others and comes back to 0.
    for (auto& slot : gHighscoresSave.m_Games[2]) {
        slot.format = eHighscoresFormat_None;
    }
    Table()->HandleEvent(cFeHighscores::kRight, nullptr, 0);
    EXPECT_EQ(flow.m_SelectedGamePage, 0) << "one round of the four slots";
    // The game is switched directly on the flow, to one for which the save has no tables. The
    // screen then gets a null table and must blank all six rows.
    flow.m_SelectedGame = eDPR;
    Table()->HandleEvent(cFeHighscores::kLeft, nullptr, 0);
    EXPECT_EQ(Table()->m_pTable, nullptr);
    EXPECT_EQ(Places(), std::vector<std::u16string>(6, u""));
    // Short tables: the down arrow stays but scrolling does nothing.
    cHighscoresTable three;
    // The format is set before the inserts because InsertNewScore ranks by it.
    three.format = eHighscoresFormat_Score;
    three.InsertNewScore(u"A", 3);
    three.InsertNewScore(u"B", 2);
    three.InsertNewScore(u"C", 1);
    Table()->SetHighscoresTable(&three);
    // Three entries and two blank lines make five lines, fewer than the six rows, so the top entry
    // must stay at 0.
    Table()->Up();
    EXPECT_EQ(Table()->m_TopEntry, 0);
    EXPECT_TRUE(Selectable(Table()->m_DownArrow));
}

}  // namespace
