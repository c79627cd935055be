// The tweezers game's theatre on the test disc, in the booted program's loop while the game runs: the
// board registers the streamed props, markers and parts, the HUD package is pushed, a 1,000-point award
// reaches seat 0's panel 41 steps after its second, and the instructions card closes on the remote's A.
#include <gtest/gtest.h>

#include <string>

#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"
#include "Games/Quadrel/cFeScoreVisuals.h"
#include "Games/Surjo/SurjoBoard.h"
#include "Games/Surjo/SurjoInput.h"
#include "Games/Surjo/SurjoMinigame.h"
#include "Games/Surjo/SurjoPlayer.h"
#include "hosted_game_fixture.h"
#include "testing/test_disc.h"

namespace {

class SurjoTheatreCard : public SurjoMinigame {
public:
    SurjoMinigameType GetType() const override { return SURJO_MINIGAME_PULSE; }
};

void CountTheatreCalls(u32* calls) { ++*calls; }

std::u16string PanelScore(const SurjoHUD& hud, u32 panel) {
    const GUIString& score = hud.m_HUDPackage->m_PlayerPanels[panel].m_Score;
    const char16_t* chars = score.IsValid() ? score.GetFEString()->string.GetString() : nullptr;
    return chars != nullptr ? std::u16string(chars) : std::u16string();
}

TEST_F(HostedGameTest, TheSurjoStreamCarriesTheTheatreItsHudAndItsInstructions) {
    ASSERT_NO_FATAL_FAILURE(LaunchGame(eSURJO));
    SurjoBoard board;
    board.Register(SURJO_BOARD_CLASSIC);
    for (u32 part = 0; part < Testing::TestDisc::kSurjoParts; ++part) {
        EXPECT_EQ(board.GetPartScore(part), Testing::TestDisc::SurjoPartScore(part, false)) << part;
        // Two rows of six markers, 2 apart.
        EXPECT_FLOAT_EQ(board.GetPartSelectionPosition(part)->x, -5.0f + 2.0f * static_cast<f32>(part % 6)) << part;
        EXPECT_FLOAT_EQ(board.GetPartSelectionPosition(part)->y, part < 6 ? 10.5f : 8.5f) << part;
    }
    for (HybridRef* prop : {&board.m_BackgroundModel, &board.m_BedModel, &board.m_XrayScreenModel, &board.m_MonitorModel,
                            &board.m_HeadModel, &board.m_PumpModel, &board.m_MonitorScreen, &board.m_SelectionHighlight}) {
        EXPECT_NE(prop->GetpHybrid(), nullptr);
    }
    board.UnRegister();
    board.Register(SURJO_BOARD_REMIX);
    EXPECT_EQ(board.GetPartScore(11), Testing::TestDisc::SurjoPartScore(11, true));

    SurjoHUD hud;
    hud.Init();
    hud.Reset(SURJO_HUD_MAIN);
    ASSERT_NE(hud.m_HUDPackage, nullptr) << "SurjoHUDMain.fng is on the game's stream";
    ASSERT_NE(hud.m_HUDPackage->m_PlayerPanels[0].GetFEPackage(), nullptr);
    const u32 seats[1] = {0};
    hud.AddPlayers(1, seats);
    SurjoHUD::SetScoreDigits(3);

    SurjoPlayer player;
    player.Init(e_LOCAL_PLAYER, 0, nullptr);
    player.Register();
    player.AddToScore(1000, true);
    EXPECT_EQ(player.m_ScoreManager.mActiveScorePool[0].mActiveTallyEffects.size(), 1u) << "one sparkle of the streamed effect";
    // 25 logic steps of 40 ms end the award's second; 41 steps more count it into the panel.
    for (u32 step = 1; step <= 65; ++step) {
        StepLogic(1);
        player.SimUpdate(GetActiveGameClock());
        if (step == 64) {
            EXPECT_EQ(player.GetScore(), 999u);
        }
    }
    EXPECT_EQ(player.GetScore(), 1000u);
    const std::u16string shown = PanelScore(hud, 0);
    EXPECT_NE(shown.find(u"000"), std::u16string::npos) << "seat 0's panel shows the total";

    SurjoTheatreCard card;
    card.Reset();
    card.m_HUD = &hud;
    u32 closed = 0;
    card.ShowInstructions(MakeCallback(&CountTheatreCalls, &closed));
    ASSERT_NE(card.m_InstructionsScreen.m_Package, nullptr) << "SurjoInstructions.fng is on the game's stream";
    Press(0, WPAD_BUTTON_A, 2);
    for (u32 step = 0; step < 6 && closed == 0; ++step) {
        StepLogic(1);
        card.Update(GetActiveGameClock());
    }
    EXPECT_EQ(closed, 1u) << "the remote's A closed the card";
    EXPECT_EQ(card.m_InstructionsScreen.m_Package, nullptr);
    hud.DeInit();
    board.UnRegister();
}

}  // namespace
