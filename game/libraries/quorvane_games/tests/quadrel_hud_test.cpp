// The connect game's heads-up display on a package from the game HUD writer: panel icons by colour,
// panel intro and outro, the clock the round manager drives, and points landing on a player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/Quadrel/HUD/cFeQuadrelHud.h"
#include "Games/Quadrel/Quadrel.h"
#include "framework/toolkits/time/Clocks.h"
#include "hud_fixture.h"
#include "input/InputManager.h"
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
    Quadrel& StartGame(u32 mode = 0, u32 humans = 1) {
        game = static_cast<Quadrel*>(Quadrel::Instance(true));
        QuadrelOptions options;
        options.gameMode = mode;
        options.numLocalPlayers = humans;
        for (u32 seat = 0; seat < QuorvaneGameOptions::kSeats; ++seat) {
            options.playerTypes[seat] = seat < humans ? QuorvaneGameOptions::kLocalPlayerType : 0u;
        }
        game->Init(options);
        Quadrel::m_HudScreen = hud;
        return *game;
    }
    // The rain's chips: the silos filled as the staged registration does.
    void RegisterChips() {
        game->m_ChipManager.Register();
        while (game->m_ChipManager.IsRegistering()) {
            game->m_ChipManager.SimUpdate(QuadrelNow());
        }
    }
    // Shoots a chip of the colour falling in column 0; with no entities or camera every chip and the
    // pointer's aim are at the screen's centre.
    void ShootFalling(u32 colour, u32 shooter = 0) {
        QuadrelChip* chip = game->m_ChipManager.PopCheckerFromSilo(colour);
        ASSERT_NE(chip, nullptr);
        chip->SetPosition(cVector(0.0f, 100.0f, 0.0f, 1.0f));
        chip->m_Locator = {0, 0, 0};
        game->m_Advanced.m_Chip[0][0][0] = chip;
        game->m_Advanced.UpdateShootFallingChips(400, 225, shooter);
        game->m_Advanced.m_ChipsHit.clear();
        game->m_ChipManager.ReturnChipToTopOfSilo(chip);
    }
    // Lets the player's points of more than 2, which count up, arrive.
    u32 SettledScore(u32 player) {
        QuadrelPlayer& p = game->m_Players[player];
        for (u32 frame = 0; frame < 2000 && p.IsScoring(); ++frame) {
            Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] =
                cTime(Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME].mTicks + 3 * 40);
            p.SimUpdate(QuadrelNow());
        }
        EXPECT_FALSE(p.IsScoring());
        return p.GetScore();
    }
    std::vector<const cFeScoreVisuals*> Popups() const {
        std::vector<const cFeScoreVisuals*> shown;
        for (const auto& popup : hud->m_PopupMsgManager.m_PopupMsg) {
            if (popup.m_State != cFeScoreVisuals::kFree) {
                shown.push_back(&popup);
            }
        }
        return shown;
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

// A combo's pop-up pays its count to the shooter through the HUD, on top of 2 for every chip shot:
// 10 + 20 by the twentieth chip, 150 for the five paid combos, and nothing for the sixtieth.
TEST_F(QuadrelHudTest, CombosPayTheirCountThroughThePopUps) {
    StartGame(2, 2);
    RegisterChips();
    std::vector<u32> scores;
    for (u32 shot = 1; shot <= 60; ++shot) {
        ShootFalling(1 + shot % 3);
        scores.push_back(SettledScore(0));
    }
    EXPECT_EQ(scores[8], 18u);
    EXPECT_EQ(scores[9], 30u) << "the tenth chip: 20 for the chips and 10 for the combo";
    EXPECT_EQ(scores[19], 70u) << "40 for the chips, 10 + 20 for the combos";
    EXPECT_EQ(scores[49], 250u);
    EXPECT_EQ(scores[58], 268u);
    EXPECT_EQ(scores[59], 270u) << "a combo of 60 pays nothing more";
    EXPECT_EQ(SettledScore(1), 0u);
    const std::vector<const cFeScoreVisuals*> popups = Popups();
    ASSERT_EQ(popups.size(), 5u);
    EXPECT_EQ(popups[1]->m_Score, 20);
    EXPECT_EQ(popups[1]->m_Type, 1u);
    EXPECT_EQ(popups[1]->m_Colour, 0);
}

// A turn without a miss brings the perfect bonus, a message worth nothing that makes the mascot look
// up; not after a miss, in simultaneous play or in the super-squares firework.
TEST_F(QuadrelHudTest, APerfectTurnBringsItsBonusMessage) {
    struct Case {
        u32 mode;
        u32 humans;
        bool simultaneous;
        bool miss;
        bool shown;
    } cases[] = {{2, 2, false, false, true}, {2, 2, false, true, false}, {2, 2, true, false, false}, {5, 2, false, false, false}};
    for (const Case& c : cases) {
        Quadrel& g = StartGame(c.mode, c.humans);
        RegisterChips();
        g.SetActivePlayer(1);
        g.m_Advanced.EnableSimultaneousPlay(c.simultaneous);
        if (c.miss) {
            ShootFalling(1, 1);  // its own colour
        }
        g.m_Advanced.EndPlayerTurn();
        const std::vector<const cFeScoreVisuals*> popups = Popups();
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.simultaneous ? " simultaneous" : "") << (c.miss ? " miss" : ""));
        ASSERT_EQ(popups.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(popups[0]->m_Type, 2u);
            EXPECT_EQ(popups[0]->m_Score, 0);
            EXPECT_EQ(popups[0]->m_Colour, 1);
            EXPECT_EQ(popups[0]->m_Message.GetFEString()->LabelHash,
                      Morwel::TxData::GetLocalizedStringHash("QuadrelHUDPerfectBonus"));
        }
        EXPECT_TRUE(g.m_Advanced.m_PerfectRound) << "a new turn starts perfect";
        EXPECT_EQ(g.m_Advanced.m_ComboCount, 0u);
        g.DeInit();
        delete game;
        game = nullptr;
        for (auto& popup : hud->m_PopupMsgManager.m_PopupMsg) {
            popup.m_State = cFeScoreVisuals::kFree;
        }
    }
}

// The connect game's ready and message pop-ups answer the UI's own controller: pushed with a mask of 0,
// no remote could answer them and a show's round of the game never started.
TEST_F(QuadrelHudTest, ThePopUpsArePushedForTheUIsController) {
    for (const auto& file : Testing::HudPackageWriter::WidgetPackages()) {
        if (file.name == "PlayerReady.fng") {
            AddPackage(Keep(file.name), file.bytes);
        }
    }
    StartGame(0, 2);
    QuadrelGame& rules = game->m_Game;
    struct Case {
        u32 controller;
        bool message;
    } cases[] = {{2, false}, {1, true}, {0, false}};
    const u32 pinned = GuiComponentsDetail::activeController;
    GuiComponentsDetail::activeController = GuiComponentsDetail::kFollowPrimaryController;
    for (const Case& c : cases) {
        InputManager::SetPrimaryControllerIndex(c.controller);
        ASSERT_EQ(GetGUIActiveControlMask(), 1u << c.controller);
        if (c.message) {
            rules.ShowPlayerMessage(GUIStringId("$QuadrelHUDBonusTurn"));
        } else {
            rules.ShowPlayersReady(false);
        }
        ASSERT_TRUE(rules.IsPopupOpen()) << "controller " << c.controller;
        const FEPackage* popup = rules.mpPassPadScreen->GetPackage();
        ASSERT_NE(popup, nullptr) << "controller " << c.controller;
        // Under the HUD's chain it waits for the input with the mask it was pushed with.
        EXPECT_EQ(popup->OldControllers, 1u << c.controller) << "controller " << c.controller << (c.message ? ", message" : ", ready");
        rules.CloseChangePlayerPopups();
    }
    InputManager::SetPrimaryControllerIndex(0);
    GuiComponentsDetail::activeController = pinned;
}

}  // namespace
