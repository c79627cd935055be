// The trophy cabinet: moving over the grid, the trophies and padlocks shown from the main profile's
// achievements, placement at the cell markers, and the visit from the pod wall and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DPR/AchievementManager.h"
#include "DPR/DPR.h"
#include "DPR/GamePod.h"
#include "DPR/TrophyManager.h"
#include "Frontend/GUIScreen.h"
#include "Krumple/KRP.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGames.h"
#include "QuorvanePlayer.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_fixture.h"
#include "input/InputManager.h"
#include "plugins/render/PluginRender.h"
#include "test_entity_type.h"

namespace {

// One case: the starting cell, the direction, whether a trophy is found and the cell expected
// afterwards. When nothing is found, the expected cell is the starting one.
struct Move {
    s32 row, col, dx, dy;
    bool found;
    s32 toRow, toCol;
};

// Cells: row 0 holds only the book (0,3); rows 1-3 are full; row 4 is empty at column 0; row 5 holds
// only (5,3).
TEST(TrophyCabinetGrid, FindNextMovesToTheNearestTrophyInTheDirection) {
    // Distance is row steps plus column steps. A straight move limits only its own axis, so left
    // from (0,3) may drop to row 1, and up from (1,0) may cross to column 3. A diagonal move
    // limits both axes, and a zero direction finds nothing.
    const Move moves[] = {
        {0, 3, 0, 1, true, 1, 3},    // down from the book
        {0, 3, -1, 0, true, 1, 2},   // row 0 has nothing left of the book: nearest of columns 0-2, any row
        {3, 1, -1, 0, true, 3, 0},
        {4, 1, -1, 0, true, 3, 0},   // (4,0) is empty: (3,0) at 2 beats (2,0) at 3 and (1,0) at 4
        {2, 1, -1, 1, true, 3, 0},   // down-left: rows 3-5 of column 0
        {2, 2, -1, 1, true, 3, 1},   // down-left: (3,1) at 2 beats (3,0) and (4,1) at 3
        {1, 0, 0, -1, true, 0, 3},   // up: column 0 of row 0 is empty, the book is the only cell above
        {4, 3, -1, 0, true, 4, 2},
        {5, 3, 0, -1, true, 4, 3},
        {0, 3, 0, -1, false, 0, 3},  // nothing above the top row
        {0, 3, 1, 0, false, 0, 3},   // nothing right of the last column
        {5, 3, 0, 1, false, 5, 3},
        {4, 2, -1, 1, false, 4, 2},  // row 5 has nothing in columns 0-1
        {3, 3, 0, 0, false, 3, 3},
    };
    // FindNext takes the cell by reference and overwrites it on success, so each case works on
    // fresh copies. The checks after a failed search show that the cell was left alone.
    for (const Move& move : moves) {
        s32 row = move.row;
        s32 col = move.col;
        EXPECT_EQ(gTrophyManager.FindNext(move.dx, move.dy, row, col), move.found)
            << "(" << move.row << "," << move.col << ") by (" << move.dx << "," << move.dy << ")";
        EXPECT_EQ(row, move.toRow) << "(" << move.row << "," << move.col << ") by (" << move.dx << "," << move.dy << ")";
        EXPECT_EQ(col, move.toCol) << "(" << move.row << "," << move.col << ") by (" << move.dx << "," << move.dy << ")";
    }
}

TEST(TrophyCabinetGrid, OnlyCellsHoldingATrophyCanBeSelected) {
    TrophyManager cabinet;
    cabinet.SelectTrophy(1, 2);
    // This call and the next two must leave (1,2) selected: (0,0) is an empty cell, row 6 lies
    // past the last row and row -1 before the first.
    cabinet.SelectTrophy(0, 0);
    cabinet.SelectTrophy(6, 0);
    cabinet.SelectTrophy(-1, 3);
    EXPECT_EQ(cabinet.m_RowSelected, 1);
    EXPECT_EQ(cabinet.m_ColumnSelected, 2);
    EXPECT_EQ(TrophyManager::ItemAt(2, 2), TrophyManager::eGAMESHOW_TROPHY);
    EXPECT_EQ(TrophyManager::ItemAt(5, 3), TrophyManager::eSURJO_TROPHY3);
    EXPECT_EQ(TrophyManager::ItemAt(0, 3), TrophyManager::eGLOBAL_TROPHY);
    EXPECT_STREQ(TrophyManager::GetTrophyName(TrophyManager::eVIMBO_TROPHY3).value, "$VimboRewardTrophy03Name");
    EXPECT_STREQ(TrophyManager::GetTrophyName(TrophyManager::eGLOBAL_TROPHY).value, "$GlobalRewardTrophy01Name");
    // Items run from 0 to 16, so 17 is the first value out of range and yields an empty name.
    EXPECT_STREQ(TrophyManager::GetTrophyName(static_cast<TrophyManager::Item>(17)).value, "");
}

// The position in this list is the item's number, and the fixture and the tests index by it, so
// the order must match TrophyManager::Item.
constexpr const char* kTrophies[TrophyManager::e_NUM_TROPHIES] = {
    "QuadrelTrophy1", "QuadrelTrophy2", "QuadrelTrophy3", "TorrelTrophy1", "TorrelTrophy2", "TorrelTrophy3",
    "GlimsyTrophy1",  "GlimsyTrophy2",  "GlimsyTrophy3",  "SurjoTrophy1",  "SurjoTrophy2",  "SurjoTrophy3",
    "VimboTrophy1",   "VimboTrophy2",   "VimboTrophy3",   "GameshowTrophy1", "TrophyBook",
};

// Makes the trophies, padlocks, highlight and two of the markers before a test calls Init, with
// profile 3 as the main one. Tests therefore write achievements into save slot 3.
class TrophyCabinetTest : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        ResetManagers();
        for (s32 item = 0; item < TrophyManager::e_NUM_TROPHIES; ++item) {
            trophies.push_back(MakeLive(kTrophies[item]));
            // The book is the last item and has no padlock, which leaves 16 padlocks for 17
            // trophies.
            if (item < TrophyManager::eGLOBAL_TROPHY) {
                padlocks.push_back(MakeLive((std::string(kTrophies[item]) + "_Padlock").c_str()));
            }
        }
        highlight = MakeLive("TrophySelectionEffect_1");
        // TrophyMarker4 is the book's place and TrophyMarker17 that of the first Torrel trophy;
        // their distinct positions let a test tell them apart.
        bookMarker = MakeLive("TrophyMarker4");
        bookMarker->mPosition.SetTrans(cVector(1.0f, 2.0f, 3.0f, 1.0f));
        towerMarker = MakeLive("TrophyMarker17");
        towerMarker->mPosition.SetTrans(cVector(-4.0f, 5.0f, 6.0f, 1.0f));
        gQuorvaneProfileManager.AddPlayer(3);
        ASSERT_EQ(ISaveData::mMainPlayer_ProfileIndex, 3);
    }
    void TearDown() override {
        ResetManagers();
        HybridFixture::TearDown();
    }
    // The managers, save data and clock are globals shared by the tests, so this runs both before
    // and after each one. In SetUp it must come before AddPlayer, because it clears the players
    // and sets the main profile back to a guest.
    static void ResetManagers() {
        for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) {
            gAchievementManager_SaveData[profile].SetDefaults();
        }
        gTrophyManager = TrophyManager();
        gAchievementManager = AchievementManager();
        gQuorvaneProfileManager.Reset();
        ISaveData::mMainPlayer_ProfileIndex = ISaveData::kFirstGuestProfile;
        gQuorvaneGames.m_ActiveGame = nullptr;
        InputManager::ResetForTests();
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime(0);
    }
    // Trophies on, then padlocks on, by item.
    std::string Pattern() const {
        // A dot marks an entity that is off. The string has 17 places for trophies, a bar and 16
        // for padlocks, so a T at index 3 with a dot at padlock index 3 means that item 3 is
        // earned.
        std::string shown;
        for (const Hybrid* trophy : trophies) {
            shown += trophy->IsOff() ? '.' : 'T';
        }
        shown += '|';
        for (const Hybrid* padlock : padlocks) {
            shown += padlock->IsOff() ? '.' : 'P';
        }
        return shown;
    }

    std::vector<Hybrid*> trophies;
    std::vector<Hybrid*> padlocks;
    Hybrid* highlight = nullptr;
    Hybrid* bookMarker = nullptr;
    Hybrid* towerMarker = nullptr;
};

TEST_F(TrophyCabinetTest, AFreshProfileShowsSixteenPadlocksAndTheBookAndTheMainSeatsUnlockSwapsOne) {
    gTrophyManager.Init();
    gAchievementManager.Init();
    EXPECT_EQ(Pattern(), "................T|PPPPPPPPPPPPPPPP");
    EXPECT_TRUE(highlight->IsOff());

    // The win belongs to item 3, TorrelTrophy1: its trophy comes on and its padlock goes off, with
    // no second Init.
    gAchievementManager.UnlockAchievement(AchievementManager::eAchievementId_Torrel_WonOriginal, 0);
    EXPECT_EQ(Pattern(), "...T............T|PPP.PPPPPPPPPPPP");

    // Hiding switches off even the book, but what was earned is kept, and showing the cabinet
    // again brings back the same pattern.
    gTrophyManager.SetTrophyCabinetVisibility(false);
    EXPECT_EQ(Pattern(), ".................|................");
    EXPECT_TRUE(highlight->IsOff());
    gTrophyManager.SetTrophyCabinetVisibility(true);
    EXPECT_EQ(Pattern(), "...T............T|PPP.PPPPPPPPPPPP");
    // Going back to defaults locks item 3 again on the spot; the book stays on because it depends
    // on no achievement here.
    gTrophyManager.SetDefaults();
    EXPECT_EQ(Pattern(), "................T|PPPPPPPPPPPPPPPP");
}

TEST_F(TrophyCabinetTest, InitShowsWhatTheMainProfileEarnedAndPlacesTrophiesAtTheirMarkers) {
    // Zero in m_Locked means earned. Three entries are cleared, but only two have a trophy:
    // Glimsy_8 is item 8 and GameShow_12 is item 15, so just those two padlocks go off.
    gAchievementManager_SaveData[3].m_Locked[AchievementManager::eAchievementId_Glimsy_8] = 0;
    gAchievementManager_SaveData[3].m_Locked[AchievementManager::eAchievementId_GameShow_12] = 0;
    gAchievementManager_SaveData[3].m_Locked[AchievementManager::eAchievementId_Glimsy_7 - 1] = 0;  // no trophy
    gTrophyManager.SetDefaults();
    gTrophyManager.Init();
    EXPECT_EQ(Pattern(), "........T......TT|PPPPPPPP.PPPPPP.");
    const cVector& book = trophies[TrophyManager::eGLOBAL_TROPHY]->mPosition.GetAxisW();
    EXPECT_EQ(book.x, 1.0f);
    EXPECT_EQ(book.y, 2.0f);
    EXPECT_EQ(book.z, 3.0f);
    const cVector& tower = trophies[TrophyManager::eTORREL_TROPHY1]->mPosition.GetAxisW();
    // A padlock stands at the same marker as its trophy, so both must take the position of
    // TrophyMarker17.
    const cVector& lock = padlocks[TrophyManager::eTORREL_TROPHY1]->mPosition.GetAxisW();
    EXPECT_EQ(tower.x, -4.0f);
    EXPECT_EQ(lock.x, -4.0f);
    EXPECT_EQ(lock.z, 6.0f);
    EXPECT_EQ(gTrophyManager.GetTrophyHybrid(TrophyManager::eGLOBAL_TROPHY), trophies[TrophyManager::eGLOBAL_TROPHY]);
}

// The visit: the camera settles (0.75 s), the whole wall shows (1.0 s), a held direction moves once per
// 0.55 s, back flies home and 2.8 s later the mascot idles as by default and the pod wall takes over.
TEST_F(TrophyCabinetTest, AVisitMovesOncePerRepeatAndLeavesToThePodWallAfterTheDelay) {
    gTrophyManager.Init();
    DPR hubObject;
    DPR* hub = DPR::GetHub();
    // Constructing a DPR makes it the hub, so the local object must stay alive for the whole
    // visit.
    ASSERT_EQ(hub, &hubObject);
    hub->m_State = DPR::e_TROPHY_MANAGER;
    u32 now = 0;
    // Moves the clock on by the given time and then runs a single Update, however long the jump.
    // The waits are thus tested just before and exactly at their limits.
    const auto step = [&now](u32 ms) {
        now += ms;
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(static_cast<s32>(now));
        gTrophyManager.Update();
    };
    sQuorvaneGameInput& input = InputManager::mQuorvaneStruct[0];

    gTrophyManager.Activate();
    EXPECT_EQ(gTrophyManager.m_State, TrophyManager::e_ENTERING);
    EXPECT_EQ(gTrophyManager.m_RowSelected, 0);
    EXPECT_EQ(gTrophyManager.m_ColumnSelected, 3);
    step(40);
    EXPECT_EQ(gTrophyManager.m_State, TrophyManager::e_VIEWING_WHOLE_WALL);
    // The wait began at 40 ms. This update comes at 780 ms, 740 ms into it, and the next at 790
    // ms, exactly 0.75 s.
    step(740);
    EXPECT_EQ(gTrophyManager.m_State, TrophyManager::e_VIEWING_WHOLE_WALL);
    step(10);
    EXPECT_EQ(gTrophyManager.m_State, TrophyManager::e_SELECTING);
    // The first argument says whether the button is down, the second whether that has just
    // changed; a held button is therefore set with true and false.
    input.aButtons[eDPadDown].Set(true, true);
    // Selecting began at 790 ms, so this update at 1780 ms is still 10 ms short of the full
    // second. The press is acted on at 1790 ms.
    step(990);
    EXPECT_EQ(gTrophyManager.m_RowSelected, 0) << "the whole wall shows for a second first";
    step(10);
    EXPECT_EQ(gTrophyManager.m_RowSelected, 1);
    input.aButtons[eDPadDown].Set(true, false);
    // The first move came at 1790 ms, so the repeat is due at 2340 ms; this update comes at 2330
    // ms.
    step(540);
    EXPECT_EQ(gTrophyManager.m_RowSelected, 1) << "held: no second step before 0.55 s";
    step(10);
    EXPECT_EQ(gTrophyManager.m_RowSelected, 2);
    EXPECT_EQ(gTrophyManager.m_ColumnSelected, 3);
    EXPECT_FALSE(highlight->IsOff()) << "the highlight stands on the selected trophy";
    input.aButtons[eDPadDown].Set(false, true);
    step(600);
    // From here each update moves the state on by one: centering at 2980 ms, zooming out at 3020
    // ms and the delay from 3060 ms.
    input.aButtons[eButton2].Set(true, true);
    step(40);
    EXPECT_EQ(gTrophyManager.m_State, TrophyManager::e_CENTERING);
    input.aButtons[eButton2].Set(false, false);
    step(40);
    EXPECT_EQ(gTrophyManager.m_State, TrophyManager::e_ZOOMINGOUT);
    step(40);
    EXPECT_EQ(gTrophyManager.m_State, TrophyManager::e_DELAY_KRUMPLE);
    // Put into a state other than the default, so that the later check for eDEFAULT can pass only
    // if leaving the cabinet resets it.
    gKrumple.SetIdleState(KRP::eWON);
    // Reaches 5850 ms, 2.79 s into the delay; the next 10 ms complete the 2.8 s.
    step(2790);
    EXPECT_EQ(gTrophyManager.m_State, TrophyManager::e_DELAY_KRUMPLE);
    step(10);
    EXPECT_EQ(gTrophyManager.m_State, TrophyManager::e_LEAVING);
    EXPECT_EQ(gKrumple.mIdleState, KRP::eDEFAULT);
    step(40);
    EXPECT_EQ(gTrophyManager.m_State, TrophyManager::e_NONE);
    EXPECT_EQ(hub->m_State, DPR::e_GAME_POD);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_ENTERING);
    // ResetManagers does not touch the game pod, so the state this visit gave it is cleared here,
    // before the local hub goes away.
    hub->m_State = DPR::e_NONE;
    gGamePod.ResetForTests();
}

// A trophy that draws a model through its render plugin.
class ModelTrophy : public TestEntityType<ModelTrophy> {
public:
    PluginRender mRender;
    static constexpr const char* kTypeName = "HybridTestModelTrophy";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(ModelTrophy, mRender), ePLUGIN_RENDER),
        };
    }
};

// Only the trophies a test makes.
class TrophyModelTest : public TrophyCabinetTest {
protected:
    // Calls HybridFixture::SetUp directly and so skips the parent's entities and player. The
    // trophies and padlocks lists stay empty here and must not be indexed.
    void SetUp() override {
        HybridFixture::SetUp();
        ResetManagers();
    }
    void RegisterTypes() override {
        TrophyCabinetTest::RegisterTypes();
        ModelTrophy::sInfo.Register();
    }
};

// A reward page shows the model id the trophy entity's render plugin holds; a trophy without the entity
// or without a render plugin has none to show.
TEST_F(TrophyModelTest, ATrophysModelIsTheOneItsRenderPluginHolds) {
    ModelTrophy* drawn = HybridTest::MakeLiveEntity<ModelTrophy>("QuadrelTrophy2");
    ASSERT_NE(drawn, nullptr);
    // GetTrophyModelId reports this first word of the loaded resource, so a distinctive value
    // shows where the id came from.
    drawn->mRender.mLoadedResource.m_Data[0] = 0x5EED1234u;
    // This entity exists but has no render plugin, while QuadrelTrophy1 is never made, so the two
    // ways of having no model are checked separately.
    ASSERT_NE(HybridTest::MakeLiveEntity<HybridTest::BareEntity>("TorrelTrophy1"), nullptr);
    gTrophyManager.Init();
    u32 model = 0;
    EXPECT_TRUE(gTrophyManager.GetTrophyModelId(TrophyManager::eQUADREL_TROPHY2, model));
    EXPECT_EQ(model, 0x5EED1234u);
    // Any value but the earlier id would do: it shows that the failing calls below do not write to
    // their output.
    model = 7;
    EXPECT_FALSE(gTrophyManager.GetTrophyModelId(TrophyManager::eTORREL_TROPHY1, model)) << "no render plugin";
    EXPECT_FALSE(gTrophyManager.GetTrophyModelId(TrophyManager::eQUADREL_TROPHY1, model)) << "no entity";
    EXPECT_FALSE(gTrophyManager.GetTrophyModelId(TrophyManager::e_NO_TROPHY, model));
    EXPECT_EQ(model, 7u) << "left as it was";
}

}  // namespace
