// The block-tower game's layout editor, entered by hand (no game flow enters it): the cursor, adding and
// removing blocks, the layouts stepped through in the load menu, and the save that always fails.
#include <gtest/gtest.h>

#include <cstring>

#include "Games/Torrel/Torrel.h"
#include "OrbitCamera.h"
#include "input/InputManager.h"
#include "torrel_world_fixture.h"

namespace {

// Logical inputs of the shell's mapping.
constexpr u32 kUp = 6, kLeft = 8, kRight = 9, kA = 10, kB = 11, kX = 12, kY = 13;

class TorrelEditorTest : public TorrelTest::TorrelWorldTest {
protected:
    void SetUp() override {
        TorrelWorldTest::SetUp();
        Build();
        std::memset(&InputManager::mQuorvaneStruct[0], 0, sizeof InputManager::mQuorvaneStruct[0]);
        // Layout n holds n + 1 full levels, so that each shows which one is loaded.
        for (s32 n = 0; n < Torrel::kNumLayouts; ++n) {
            std::memset(game->m_Layouts[n].tower, 0, sizeof game->m_Layouts[n].tower);
            for (s32 level = 0; level <= n && level < 18; ++level) {
                for (s32 slot = 0; slot < Torrel::kSlots; ++slot) {
                    game->m_Layouts[n].tower[level][slot] = 1;
                }
            }
        }
        game->SetState(&game->m_EditorState);
    }
    void TearDown() override {
        std::memset(&InputManager::mQuorvaneStruct[0], 0, sizeof InputManager::mQuorvaneStruct[0]);
        gOrbitCamera.Reset();
        TorrelWorldTest::TearDown();
    }
    // One update of the editor with the logical input pressed in it.
    void Press(u32 logical) {
        sQuorvaneGameButton& button = InputManager::mQuorvaneStruct[0].aButtons[aInputMappings[logical]];
        button.Set(true, true);
        editor().Update(game);
        button.Set(false, false);
    }
    TorrelState::EditorState& editor() { return game->m_EditorState; }
    s32 Blocks() const {
        s32 count = 0;
        for (const auto& level : game->m_BlockTower) {
            for (s8 id : level) {
                count += id >= 0 ? 1 : 0;
            }
        }
        return count;
    }
};

TEST_F(TorrelEditorTest, RemovingABlockAndAddingOneGivesTheCellTheLowestFreeId) {
    EXPECT_TRUE(game->m_bCameraZoominBlocked);
    EXPECT_EQ(Blocks(), 3) << "layout 0 loaded: one level";
    Press(kLeft);  // slot 1
    EXPECT_EQ(editor().m_SelectedX, 1);
    const s8 taken = game->m_BlockTower[0][1];
    Press(kB);
    EXPECT_EQ(game->m_BlockTower[0][1], Torrel::kEmpty);
    EXPECT_EQ(game->m_Layouts[0].tower[0][1], 0) << "the change goes into the layout at once";
    Press(kUp);  // level 1, slot 1
    Press(kB);
    s8 lowest = 0;
    while (lowest == game->m_BlockTower[0][0] || lowest == game->m_BlockTower[0][2]) {
        ++lowest;
    }
    EXPECT_EQ(game->m_BlockTower[1][1], lowest) << "block " << static_cast<int>(taken) << " was freed";
    EXPECT_NE(game->m_Layouts[0].tower[1][1], 0);
    // The cursor wraps: right from slot 1 twice gives slot 2 after slot 0.
    Press(kRight);
    Press(kRight);
    EXPECT_EQ(editor().m_SelectedX, 2);
    game->SetState(nullptr);
    EXPECT_FALSE(game->m_bCameraZoominBlocked);
}

TEST_F(TorrelEditorTest, TheLoadMenuWrapsPastTheLastLayoutAndSavingAlwaysFails) {
    Press(kY);
    ASSERT_EQ(editor().m_State, TorrelState::EditorState::e_LOADMENU);
    Press(kLeft);
    EXPECT_EQ(editor().m_SelectedLayout, 29);
    EXPECT_EQ(Blocks(), 18 * 3) << "layout 29 loaded at once";
    Press(kRight);
    EXPECT_EQ(editor().m_SelectedLayout, 0);
    EXPECT_EQ(Blocks(), 3);
    Press(kB);
    EXPECT_EQ(editor().m_State, TorrelState::EditorState::e_EDITING);
    Press(kX);
    Press(kA);
    EXPECT_EQ(editor().m_StorageResult, 1);
    const char* first = nullptr;
    const char* second = nullptr;
    TorrelState::EditorState::StorageMessage(editor().m_StorageResult, &first, &second);
    EXPECT_STREQ(first, "SAVE FAILED");
    EXPECT_STREQ(second, "CHECK-OUT TorrelLayouts.tzl");
    Press(kB);
    EXPECT_EQ(editor().m_StorageResult, 0);
}

TEST_F(TorrelEditorTest, ATestSimulationLeavesTheLayoutAndStoppingPutsTheBlocksBack) {
    const s8 before = game->m_BlockTower[0][0];
    Press(kA);
    EXPECT_EQ(editor().m_State, TorrelState::EditorState::e_SIMULATION);
    Press(kB);  // adding or removing does nothing while the tower is tested
    EXPECT_EQ(game->m_BlockTower[0][0], before);
    Press(kA);
    EXPECT_EQ(editor().m_State, TorrelState::EditorState::e_EDITING);
    EXPECT_EQ(Blocks(), 3);
}

}  // namespace
