// The connect game's layout editor, switched on through the game's flag as tests alone do: removing a
// column's top chip, stepping through layouts and types, wiping, and testing a layout as its round.
#include <vector>

#include "input/InputManager.h"
#include "quadrel_fixture.h"

namespace {

using QuadrelTest::Place;

class QuadrelEditorTest : public QuadrelTest::QuadrelFixture {
protected:
    void SetUp() override {
        QuadrelFixture::SetUp();
        Quadrel::m_bEditorEnabled = true;
    }
    void TearDown() override {
        QuadrelFixture::TearDown();
        Quadrel::m_bEditorEnabled = false;
    }
    QuadrelEditor& Editor() {
        if (!m_Game->m_Editor.m_Active) {
            m_Game->m_Editor.SetActive(true);
        }
        return m_Game->m_Editor;
    }
    void Select(u8 column, u8 layer) {
        m_Game->m_GridSelector.m_CurrentColumn = column;
        m_Game->m_GridSelector.m_CurrentLayer = layer;
    }
    const QuadrelLayout* Layout() const {
        return m_Game->m_LayoutManager.GetLayout(m_Game->m_Editor.m_CurrentLayoutType, m_Game->m_Editor.m_CurrentLayout);
    }
    // Chips placed as the grid selector would, each told to the editor.
    void Place(const std::vector<QuadrelTest::Place>& places) {
        Build(places);
        for (const QuadrelTest::Place& p : places) {
            Editor().ChipInserted(Rack().GetChip(static_cast<u32>(p.column), static_cast<u32>(p.row), static_cast<u32>(p.layer)));
        }
    }
};

// Every type has a layout to edit, even without its file: a blank one the handler finds by its hash.
TEST_F(QuadrelEditorTest, EveryTypeGetsABlankLayout) {
    StartGame(0);
    Editor();
    for (u32 type = 0; type < eLayout_NumTypes; ++type) {
        const QuadrelLayout* layout = m_Game->m_LayoutManager.GetLayout(type, 29);
        ASSERT_NE(layout, nullptr) << type;
        EXPECT_EQ(layout->m_ChipType[0], -1);
        EXPECT_EQ(layout->m_ChipColour[QuadrelLayout::kEntries - 1], -1);
    }
}

TEST_F(QuadrelEditorTest, TheTopChipOfAColumnIsRemoved) {
    StartGame(0);
    Editor();
    std::vector<QuadrelTest::Place> column;
    for (int row = 0; row < 6; ++row) {
        column.push_back({2, row, 0, row % 4});
    }
    Place(column);
    Select(2, 0);
    Editor().RemoveTopChip();
    EXPECT_EQ(Rack().GetChip(2, 5, 0), nullptr) << "a full column loses row 5";
    EXPECT_NE(Rack().GetChip(2, 4, 0), nullptr);
    EXPECT_EQ(Layout()->m_ChipType[QuadrelLayout::Index(2, 5, 0)], -1);
    EXPECT_EQ(Layout()->m_ChipColour[QuadrelLayout::Index(2, 4, 0)], 0);
    const u32 before = Rack().CountOccupiedSlots();
    Select(3, 0);
    Editor().RemoveTopChip();
    EXPECT_EQ(Rack().CountOccupiedSlots(), before) << "an empty column keeps what it has";
}

TEST_F(QuadrelEditorTest, LayoutsAndTypesStopAtTheirEnds) {
    StartGame(0);
    QuadrelEditor& editor = Editor();
    editor.SwitchToPreviousLayout();
    editor.SwitchToPreviousLayoutType();
    EXPECT_EQ(editor.m_CurrentLayout, 0u);
    EXPECT_EQ(editor.m_CurrentLayoutType, 0u);
    for (int step = 0; step < 40; ++step) {
        editor.SwitchToNextLayout();
        editor.SwitchToNextLayoutType();
    }
    EXPECT_EQ(editor.m_CurrentLayout, 29u);
    EXPECT_EQ(editor.m_CurrentLayoutType, 4u);
}

// X and B pressed together remove the top chip, then wipe the layout.
TEST_F(QuadrelEditorTest, XAndBRemoveThenWipe) {
    StartGame(0);
    Place({{1, 0, 0, 1}, {1, 1, 0, 2}, {4, 0, 1, 3}});
    Select(1, 0);
    sQuorvaneGameInput input{};
    input.aButtons[eButton3].Set(true, true);
    input.aButtons[eButton2].Set(true, true);
    Editor().UpdateInput(input);
    EXPECT_EQ(Rack().GetChip(1, 1, 0), nullptr);
    for (u32 i = 0; i < QuadrelLayout::kEntries; ++i) {
        EXPECT_EQ(Layout()->m_ChipType[i], -1) << i;
    }
}

// Testing a layout plays it as its round; a partial board keeps the round there was.
TEST_F(QuadrelEditorTest, TestingPlaysTheLayoutsRound) {
    struct Case {
        u32 type;
        u32 round;
    } cases[] = {{0, 5}, {2, 8}, {3, 11}, {1, 7}, {4, 7}};
    for (const Case& c : cases) {
        StartGame(0, 7);
        Editor().m_CurrentLayoutType = c.type;
        Editor().TestLayout(true);
        EXPECT_TRUE(Editor().m_Testing);
        EXPECT_TRUE(m_Game->m_Options.isGameShowMiniGame);
        EXPECT_EQ(m_Game->m_Game.m_GameShowType, c.round) << "type " << c.type;
        Editor().TestLayout(false);
        EXPECT_FALSE(Editor().m_Testing);
    }
}

}  // namespace
