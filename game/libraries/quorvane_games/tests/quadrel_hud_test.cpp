// The connect game's heads-up display on a package from the game HUD writer: panel icons by colour,
// panel intro and outro, the clock the round manager drives, and points landing on a player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/QuorvaneAudio.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/quorvane_screen_implementation/Quadrel/HUD/cFeQuadrelHud.h"
#include "Games/Quadrel/Quadrel.h"
#include "framework/toolkits/time/Clocks.h"
#include "hud_fixture.h"
#include "testing/game_hud_writer.h"
#include "testing/quadrel_hud_writer.h"

namespace {

TEST(QuadrelHudCombo, AtLeastTwoDigits) {
    struct Case {
        s32 combo;
        const char* text;
    } cases[] = {{5, "05"}, {123, "123"}, {0, "00"}, {10, "10"}, {-3, "-03"}};
    for (const Case& c : cases) {
        char text[16];
        cFeQuadrelPlayerPanel::FormatComboScore(c.combo, text);
        EXPECT_STREQ(text, c.text) << c.combo;
    }
}

class QuadrelHudTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        for (const auto& file : Testing::QuadrelHudWriter::Files()) {
            AddPackage(Keep(file.name), file.bytes);
        }
        gAudioInterface.ClearPlayed();
        hud = holder.SetPackage(PackageIdentifier<cFeQuadrelHud_Base>(cFeQuadrelHud_Base::kPackageName));
        ASSERT_NE(hud, nullptr);
        ASSERT_NE(hud->m_Player[3].GetFEPackage(), nullptr);
        ASSERT_NE(hud->m_Clock.GetFEPackage(), nullptr);
    }
    void TearDown() override {
        Quadrel::m_HudScreen = nullptr;
        if (game != nullptr) {
            game->DeInit();
            delete game;
        }
        gAudioInterface.ClearPlayed();
        HudTest::TearDown();
    }
    Quadrel& StartGame() {
        game = static_cast<Quadrel*>(Quadrel::Instance(true));
        QuadrelOptions options;
        game->Init(options);
        Quadrel::m_HudScreen = hud;
        return *game;
    }
    static bool Shown(const GUIObject& object) { return object.object != nullptr && (object.object->Flags & 0x1u) == 0; }

    cFeQuadrelHud_Base* hud = nullptr;
    Quadrel* game = nullptr;
};

TEST_F(QuadrelHudTest, IconsShowOnlyThePlayersColourUpToThree) {
    hud->SetNumPlayers(4);
    hud->SetPlayerBlockers(1, 5);
    cFeQuadrelPlayerPanel& panel = hud->m_Player[1];
    EXPECT_EQ(panel.m_Blockers, 3u);
    for (u32 i = 0; i < 12; ++i) {
        EXPECT_EQ(Shown(panel.m_PlayerBlocker[i]), i >= 3 && i < 6) << "blocker icon " << i;
        EXPECT_TRUE(panel.m_PlayerBlocker[i].IsValid());
    }
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(Shown(panel.m_PlayerChips[i]), i == 1) << i;
    }
    // Another player on the panel moves the kept count to its colour's icons.
    hud->SetPlayerOrder(3, 1);
    for (u32 i = 0; i < 12; ++i) {
        EXPECT_EQ(Shown(panel.m_PlayerBlocker[i]), i >= 9) << "blocker icon " << i;
    }
    hud->SetPlayerShots(1, 2);
    EXPECT_TRUE(Shown(panel.m_PlayerShot[1]));
    EXPECT_FALSE(Shown(panel.m_PlayerShot[2]));
    hud->SetPlayerBlockers(7, 2);  // no such panel
}

TEST_F(QuadrelHudTest, PanelsIntroOutroAndHighlightOnlyOnAChange) {
    hud->SetNumPlayers(2);
    MessageListener first(hud->m_Player[0].GetFEPackage());
    MessageListener fourth(hud->m_Player[3].GetFEPackage());
    hud->HidePanel(3, true);
    EXPECT_TRUE(fourth.heard.empty()) << "a hidden panel sends no outro";
    hud->HidePanel(0, true);
    hud->HidePanel(0, true);
    hud->HidePanel(0, false);
    const u32 intro = FEHashUpper("INTRO");
    const u32 outro = FEHashUpper("OUTRO");
    EXPECT_EQ(first.heard, (std::vector<u32>{outro, intro}));
    first.heard.clear();
    hud->SetActivePlayer(0);
    hud->SetActivePlayer(0);
    hud->SetAllPlayersInactive();
    EXPECT_EQ(first.heard, (std::vector<u32>{FEHashUpper("HIGHLIGHT"), FEHashUpper("UNHIGHLIGHT")}));
}

TEST_F(QuadrelHudTest, TheRoundManagerSetsUpAndRunsTheClock) {
    Quadrel& g = StartGame();
    QuadrelGameRoundManager& rounds = g.m_Game.m_GameRoundManager;
    cFeQuadrelClock& clock = hud->m_Clock;
    rounds.m_TurnTimerDuration = 15;
    rounds.m_TurnTimerUnitsPerMin = 100;
    rounds.UpdateTurnTimer(QuadrelNow());
    rounds.StartTurnTimer(1);
    EXPECT_EQ(clock.m_TotalTime, 1500);
    EXPECT_EQ(clock.m_UnitsPerMinute, 100.0f);
    EXPECT_EQ(clock.m_TickSoundFrequency, 100u);
    EXPECT_EQ(clock.m_State, cFeClock::ePLAYING_INTRO);
    // While the clock plays its intro the HUD does not set it.
    hud->SetTimer(3.0f);
    EXPECT_NE(clock.m_LastUpdateTime, 3.0f);
    clock.m_State = cFeClock::eCOUNTING_DOWN;
    Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] =
        cTime(Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME].mTicks + 3 * 1000);
    rounds.SimUpdate(QuadrelNow());
    EXPECT_EQ(clock.m_LastUpdateTime, 1400.0f) << "1500 less 1000 ms / (100 / 10)";
    hud->SetTimer(3.0f);
    EXPECT_EQ(clock.m_LastUpdateTime, 3.0f);

    // A three-minute round at 60 units shows 180 seconds.
    hud->HideTimer();
    clock.m_State = cFeClock::eHIDDEN;
    rounds.Reset();
    rounds.StartRoundTimer(180);
    EXPECT_EQ(clock.m_TotalTime, 180);
    EXPECT_EQ(clock.m_UnitsPerMinute, 60.0f);
    EXPECT_EQ(rounds.m_RemainingRoundTime, 180000.0f);
}

TEST_F(QuadrelHudTest, PointsLandOnThePlayerWithTheKindsSound) {
    Quadrel& g = StartGame();
    hud->AddToScore(1, 5, 0);
    EXPECT_EQ(g.m_Players[1].m_ScoreManager.NumActive(), 1u) << "animated";
    hud->AddToScore(1, 2, 1);
    EXPECT_EQ(g.m_Players[1].GetScore(), 2u) << "two points at once";
    hud->AddToScore(1, 4, 2);
    hud->AddToScore(9, 4, 0);
    ASSERT_EQ(gAudioInterface.GetPlayedCount(), 3u);
    EXPECT_STREQ(gAudioInterface.GetPlayed(0), "point_word_arrive");
    EXPECT_STREQ(gAudioInterface.GetPlayed(1), "combo_popup");
    EXPECT_STREQ(gAudioInterface.GetPlayed(2), "point_word_arrive");
    // A pop-up that carries points credits them when it starts.
    EXPECT_TRUE(hud->SetMessage(GUIStringId("%1"), 2, 2, true, 10, 0, cVector(0.0f, 0.0f, 0.0f, 0.0f)));
    EXPECT_EQ(g.m_Players[2].m_ScoreManager.NumActive(), 1u);
    EXPECT_TRUE(hud->IsPlayingMsg());
}

}  // namespace
