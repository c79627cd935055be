// A whole classic game of the block tower, played as the program plays it: two seats on remotes 0 and 1
// point with their remotes through a camera looking at the tower, grab and pull blocks with A, and steer
// and drop them on top; every step runs the game's update and then the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "input/InputManager.h"
#include "input/InputRecords.h"
#include "Revolution/PlatformPadManager.h"
#include "torrel_world_fixture.h"

namespace {

constexpr u32 kGrab = 10;  // the logical button the game grabs with (A)

class TorrelGameTest : public TorrelTest::TorrelWorldTest {
protected:
    void SetUp() override {
        TorrelWorldTest::SetUp();
        InputManager::ResetForTests();
        for (u32 c = 0; c < 2; ++c) {
            PlatformPadManager::m_PointerInfo[c].m_NumberOfEmitters = 2;
        }
        // Looking at the tower from +x, level with `kLevel`'s middle: the blocks of odd levels show their
        // long sides, and the cursor's horizontal runs along z.
        cCamera& camera = Wii::gPointer.m_LastView.mCam;
        camera = cCamera();
        camera.mPos = cVector(30.0f, Torrel::kLevelHeight * static_cast<float>(kLevel) + 0.55f, 0.0f, 1.0f);
        camera.mDir = cVector(-1.0f, 0.0f, 0.0f, 0.0f);
        camera.mUp = cVector(0.0f, 1.0f, 0.0f, 0.0f);
        camera.mSide = cVector(0.0f, 0.0f, 1.0f, 0.0f);
        camera.Update();
    }
    void TearDown() override {
        InputManager::ResetForTests();
        TorrelWorldTest::TearDown();
    }

    void Press(u32 remote, bool held) {
        sQuorvaneGameButton& button = InputManager::mQuorvaneStruct[remote].aButtons[aInputMappings[kGrab]];
        button.Set(held, button.State() != held);
    }
    void Cursor(u32 remote, float x, float y) {
        Wii::gPointer.mData[remote].cursorPositionX = x;
        Wii::gPointer.mData[remote].cursorPositionY = y;
    }
    // One logic step: the game's update, then the world's; the states passed through are kept.
    void Update() {
        game->GamePlayUpdate(cTime::FromMilliseconds(40));
        for (u32 remote = 0; remote < 2; ++remote) {
            sQuorvaneGameButton& button = InputManager::mQuorvaneStruct[remote].aButtons[aInputMappings[kGrab]];
            button.Set(button.State(), false);  // a press lasts one step
        }
        Step();
        const std::string name = game->GetCurrentTurnStateName();
        if (states.empty() || states.back() != name) {
            states.push_back(name);
        }
    }
    // Steps until the turn state is `name` (at most `limit` steps).
    bool RunUntil(const char* name, int limit = 400) {
        for (int n = 0; n < limit; ++n) {
            if (name == std::string(game->GetCurrentTurnStateName())) {
                return true;
            }
            Update();
        }
        return name == std::string(game->GetCurrentTurnStateName());
    }
    // The seat on `remote` takes the block under the cursor at height `y` (the screen's middle shows
    // level 9), pulls it out sideways and, holding on, steers it over the top as long as it flies there.
    bool PullFree(u32 remote, float y) {
        Cursor(remote, 400.0f, y);
        Press(remote, false);
        Update();
        Press(remote, true);
        if (!RunUntil("BlockControl", 20)) {
            return false;
        }
        for (float x = 400.0f; x <= 700.0f && game->GetCurrentTurnStateName() == std::string("BlockControl"); x += 10.0f) {
            Cursor(remote, x, y);
            Update();
        }
        return RunUntil("BlockPlacement", 400);
    }

    static constexpr int kLevel = 9;
    std::vector<std::string> states;
};

TEST_F(TorrelGameTest, ATwoSeatClassicGameEndsWhenASeatDropsItsBlockBesideTheTower) {
    const u32 seats = 2;
    TorrelOptions options;
    options.numLocalPlayers = seats;
    options.gameMode = 0;
    for (u32 seat = 0; seat < seats; ++seat) {
        options.playerTypes[seat] = QuorvaneGameOptions::kLocalPlayerType + seat;
    }
    game->Init(options);
    random.SetCriticalSeed(21);
    game->PostLoadInit();
    game->StartGameplay();
    Step(25);
    ASSERT_TRUE(RunUntil("View")) << ::testing::PrintToString(states);
    // The start player is drawn; the seats play on the remotes of their numbers.
    const s32 first = game->m_CurrentPlayerID;
    const s32 second = 1 - first;
    ASSERT_TRUE(first == 0 || first == 1);

    // The first seat pulls a block of level 9 out and drops it just above the top: it lands in slot 1.
    const s32 height = game->m_TowerHeight;
    ASSERT_TRUE(PullFree(first, 225.0f)) << ::testing::PrintToString(states);
    Cursor(first, 400.0f, 400.0f);  // centred, 10 (450 - 400) / 450 = 1.1 above the top
    for (int n = 0; n < 60; ++n) {
        Update();
    }
    Press(first, false);
    for (int n = 0; n < 600 && game->m_CurrentPlayerID == first; ++n) {
        Update();
    }
    EXPECT_EQ(game->m_TowerHeight, height) << "the block starts the level being built";
    EXPECT_NE(game->m_BlockTower[height][1], Torrel::kEmpty) << "in its middle slot";
    EXPECT_EQ(game->m_BlockTower[kLevel][2] == Torrel::kEmpty || game->m_BlockTower[kLevel][0] == Torrel::kEmpty, true);
    EXPECT_EQ(game->m_CurrentPlayerID, second);
    EXPECT_TRUE(game->m_Players[first].IsAlive());

    // The second pulls one of level 7 (2.2 lower: 225 + 2.2 / (26.8 x 0.75) x 225 = 250) and lets it go 5 to the side and 5 above the top: it comes down beside the tower.
    ASSERT_TRUE(RunUntil("View")) << ::testing::PrintToString(states);
    ASSERT_TRUE(PullFree(second, 250.0f)) << ::testing::PrintToString(states);
    Cursor(second, 0.0f, 225.0f);
    for (int n = 0; n < 60; ++n) {
        Update();
    }
    Press(second, false);
    ASSERT_TRUE(RunUntil("GameOver", 600)) << ::testing::PrintToString(states);
    EXPECT_FALSE(game->m_Players[second].IsAlive()) << "the block beside the tower cost its seat the life";
    EXPECT_TRUE(game->m_Players[first].IsAlive());
    for (int n = 0; n < 800 && !game->m_bExitGame; ++n) {
        Update();
    }
    EXPECT_TRUE(game->m_bExitGame) << ::testing::PrintToString(states);
    EXPECT_EQ(game->m_Players[first].m_GamesWon, 1);
    EXPECT_EQ(game->m_Players[second].m_GamesWon, 0);
    EXPECT_FALSE(game->GamePlayUpdate(cTime::FromMilliseconds(40))) << "play ends with the match";
}

// The card game on the coloured tower: each turn starts with a dealt card, and each seat takes a block
// the card allows: on an odd level the block nearest the camera, slot 2, which shows its long side.
class TorrelCardGameTest : public TorrelGameTest {
protected:
    TorrelCardGameTest() { mColouredBlocks = true; }
    // Deals a colour card to each seat (other seeds deal a bomb or hammer time first, which waits for
    // the seat's go-ahead).
    static constexpr s32 kSeed = 21;
    static constexpr s32 kFront = 2;
    // The cursor's height for a level: level 9 at the screen's middle, 1.1 a level over 26.8 x 0.75.
    static float CursorY(s32 level) { return 225.0f - static_cast<float>(level - kLevel) * 12.5f; }
    // An odd level near the middle whose front block the card allows; -1 when none.
    s32 AllowedLevel() {
        for (const s32 level : {9, 7, 11, 5, 13}) {
            if (game->IsValidBlock(game->GetTorrelBlock(game->m_BlockTower[level][kFront]))) {
                return level;
            }
        }
        return -1;
    }
};

TEST_F(TorrelCardGameTest, ATwoSeatCardGamePlaysTheDealtCardsToTheMatchsEnd) {
    const u32 seats = 2;
    TorrelOptions options;
    options.numLocalPlayers = seats;
    options.gameMode = 1;
    for (u32 seat = 0; seat < seats; ++seat) {
        options.playerTypes[seat] = QuorvaneGameOptions::kLocalPlayerType + seat;
    }
    game->Init(options);
    random.SetCriticalSeed(kSeed);
    game->PostLoadInit();
    ASSERT_TRUE(game->m_bAdvanced && game->m_bUseColouredBlocks);
    ASSERT_EQ(game->m_NumGamesToPlay, 1);
    game->StartGameplay();
    Step(25);

    // The first seat is dealt a colour card and places a block of that colour on top.
    ASSERT_TRUE(RunUntil("View")) << ::testing::PrintToString(states);
    EXPECT_NE(std::find(states.begin(), states.end(), "ChanceBlocks"), states.end()) << "the turn began with a card";
    const s32 first = game->m_CurrentPlayerID;
    const s32 second = 1 - first;
    const s32 card = game->m_ChanceBlock;
    ASSERT_TRUE(card >= 0 && card <= 2) << "the seed deals a colour card first: " << card;
    const s32 level = AllowedLevel();
    ASSERT_GE(level, 0);
    const s32 taken = game->m_BlockTower[level][kFront];
    EXPECT_EQ(game->m_BlocksData[taken].m_BlockColour, card);
    const s32 height = game->m_TowerHeight;
    ASSERT_TRUE(PullFree(first, CursorY(level))) << ::testing::PrintToString(states);
    EXPECT_EQ(game->m_BlockUnderControlNumber, taken) << "the block of the card's colour";
    Cursor(first, 400.0f, 400.0f);
    for (int n = 0; n < 60; ++n) {
        Update();
    }
    Press(first, false);
    for (int n = 0; n < 600 && game->m_CurrentPlayerID == first; ++n) {
        Update();
    }
    EXPECT_EQ(game->m_BlockTower[height][1], taken) << "on top, in the middle slot " << ::testing::PrintToString(states);
    EXPECT_EQ(game->m_CurrentPlayerID, second);

    // The second seat's card, then its block comes down beside the tower: a life lost, the match over.
    states.clear();
    ASSERT_TRUE(RunUntil("View")) << ::testing::PrintToString(states);
    EXPECT_NE(std::find(states.begin(), states.end(), "ChanceBlocks"), states.end());
    const s32 next = AllowedLevel();
    ASSERT_GE(next, 0) << "card " << game->m_ChanceBlock;
    ASSERT_TRUE(PullFree(second, CursorY(next))) << ::testing::PrintToString(states);
    Cursor(second, 0.0f, 225.0f);
    for (int n = 0; n < 60; ++n) {
        Update();
    }
    Press(second, false);
    ASSERT_TRUE(RunUntil("GameOver", 600)) << ::testing::PrintToString(states);
    EXPECT_FALSE(game->m_Players[second].IsAlive());
    for (int n = 0; n < 800 && !game->m_bExitGame; ++n) {
        Update();
    }
    EXPECT_TRUE(game->m_bExitGame) << ::testing::PrintToString(states);
    EXPECT_EQ(game->m_Players[first].m_GamesWon, 1);
    EXPECT_EQ(game->m_Players[second].m_GamesWon, 0);
    EXPECT_FALSE(game->GamePlayUpdate(cTime::FromMilliseconds(40))) << "play ends with the match";
}

}  // namespace
