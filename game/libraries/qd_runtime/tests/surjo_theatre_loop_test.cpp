// The tweezers game's theatre on the test disc, in the booted program's loop while the game runs: the
// board registers the streamed props, markers and parts, the curtains and the X-ray screen play their
// animations to their callbacks, the pump carries its "joint2" bone, the HUD package is pushed, a
// 1,000-point award reaches seat 0's panel 41 steps after its second, and the instructions card closes
// on the remote's A.
#include <gtest/gtest.h>

#include <string>

#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"
#include "Games/Quadrel/cFeScoreVisuals.h"
#include "Games/Surjo/Surjo.h"
#include "Games/Surjo/SurjoBoard.h"
#include "Games/Surjo/SurjoInput.h"
#include "Games/Surjo/SurjoMinigame.h"
#include "Games/Surjo/SurjoPlayer.h"
#include "ModuleSystem/cModuleManager.h"
#include "Vodez/VodezModule.h"
#include "hosted_game_fixture.h"
#include "testing/test_disc.h"

namespace {

class SurjoTheatreCard : public SurjoMinigame {
public:
    SurjoMinigameType GetType() const override { return SURJO_MINIGAME_PULSE; }
};

void CountTheatreCalls(u32* calls) { ++*calls; }

// Holds the program's game still, so that only the test moves the theatre.
class TheatreIdle : public BaseState {
public:
    const char* GetName() override { return "Idle"; }
};
TheatreIdle theatreIdle;

std::u16string PanelScore(const SurjoHUD& hud, u32 panel) {
    const GUIString& score = hud.m_HUDPackage->m_PlayerPanels[panel].m_Score;
    const char16_t* chars = score.IsValid() ? score.GetFEString()->string.GetString() : nullptr;
    return chars != nullptr ? std::u16string(chars) : std::u16string();
}

TEST_F(HostedGameTest, TheSurjoStreamCarriesTheTheatreItsHudAndItsInstructions) {
    // The render data channel, as the program's static modules bring it: the props' skinned models are
    // built, and their characters posed, only with it.
    gVodezModule.ResetForTests();
    cModuleManager::GetMe()->Register(&gVodezModule);
    ASSERT_NO_FATAL_FAILURE(LaunchGame(eSURJO, nullptr, "Intro"));
    static_cast<Surjo*>(Surjo::Instance(false))->SetBaseState(&theatreIdle);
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
    // The curtains and the X-ray screen play their animations through the props' animation plugin
    // and call back once those have played, not at once.
    board.Reset();
    board.ForceCurtainsUp();
    StepLogic(1);
    u32 curtains = 0;
    u32 xray = 0;
    board.CurtainsDown(MakeCallback(&CountTheatreCalls, &curtains));
    board.XrayScreenDown(MakeCallback(&CountTheatreCalls, &xray));
    EXPECT_EQ(curtains + xray, 0u);
    EXPECT_TRUE(board.IsAnimating(board.m_BackgroundModel));
    EXPECT_TRUE(board.IsAnimating(board.m_XrayScreenModel));
    u32 steps = 0;
    for (; steps < 50 && (curtains == 0 || xray == 0); ++steps) {
        StepLogic(1);
    }
    EXPECT_EQ(curtains, 1u);
    EXPECT_EQ(xray, 1u);
    EXPECT_FALSE(board.IsAnimating(board.m_BackgroundModel));
    board.CurtainsUp(MakeCallback(&CountTheatreCalls, &curtains));
    board.XrayScreenUp(MakeCallback(&CountTheatreCalls, &xray));
    EXPECT_EQ(curtains + xray, 2u) << "not at once";
    for (steps = 0; steps < 50 && (curtains == 1 || xray == 1); ++steps) {
        StepLogic(1);
    }
    EXPECT_EQ(curtains, 2u);
    EXPECT_EQ(xray, 2u);
    // The pump, its animation set up by the reset, carries the bone its bubbles stand on.
    ASSERT_TRUE(SurjoBoard::HasBone(board.m_PumpModel, "joint2"));
    cMatrix joint;
    SurjoBoard::GetBoneMatrix(board.m_PumpModel, "joint2", joint);
    // The pump stands at the origin and its root at its spot: the bone is that far above the spot.
    EXPECT_FLOAT_EQ(joint.GetAxisW().x, Testing::TestDisc::kSurjoPumpAt[0]);
    EXPECT_FLOAT_EQ(joint.GetAxisW().y, Testing::TestDisc::kSurjoPumpAt[1] + Testing::TestDisc::kSurjoPumpJointHeight);
    EXPECT_FLOAT_EQ(joint.GetAxisW().z, Testing::TestDisc::kSurjoPumpAt[2]);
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
