// The connect game launched through the shell on the test disc's stream: its chips are cloned from the
// stream's templates a colour a step and fall to their places on the live rack, the stream's layout
// files give every type's thirty layouts, its HUD runs the turn clock, a pop-up credits a player, the
// computer opponent chooses its move on the live rack, one popup at a time asks for the remote, and the
// stream's camera shots are widened on wide screens.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Frontend/quorvane_screen_implementation/Quadrel/HUD/cFeQuadrelHud.h"
#include "Games/Quadrel/Quadrel.h"
#include "QuorvaneGameBase.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/camera/PluginQuorvaneRailCamera.h"
#include "presentation/camera_system/CameraManager.h"
#include "hosted_game_fixture.h"
#include "testing/test_disc.h"

namespace {

class QuadrelLoopTest : public HostedGameTest {
protected:
    static u32 Checkers(const Quadrel& game, u32 colour) { return game.m_ChipManager.GetNumberCheckersInSilo(colour); }
    // Steps until the game's set-up (chips, rounds, player order, the round's start) is over.
    void SettleIntoPlay(const Quadrel& game) {
        const std::set<std::string> setUp = {"AsyncRegisterState", "StartRoundsState", "PlayerOrderState", "StartRoundState"};
        for (u32 step = 0; step < 500 && setUp.count(game.m_Game.CurrentStateName()) != 0; ++step) {
            StepLogic(1);
        }
        ASSERT_EQ(setUp.count(game.m_Game.CurrentStateName()), 0u) << game.m_Game.CurrentStateName();
    }
};

TEST_F(QuadrelLoopTest, ChipsOfTheStreamFallToTheirPlacesAndFormALine) {
    ASSERT_NO_FATAL_FAILURE(LaunchGame(eQUADREL));
    Quadrel* game = Quadrel::Get();
    ASSERT_NE(game, nullptr);
    QuadrelChipManager& chips = game->m_ChipManager;
    QuadrelRack& rack = game->m_Rack;
    chips.ReLoadChips();
    rack.Register();
    EXPECT_NE(rack.m_Rack.GetpHybrid(), nullptr) << "\"Quadrel_Rack2\"";
    ASSERT_NE(rack.m_DropPosition.GetpHybrid(), nullptr) << "\"DropPosition_ChipCol1Lay1\"";
    for (u32 colour = 0; colour < kQuadrelColours; ++colour) {
        StepLogic(1);
        for (u32 other = 0; other < kQuadrelColours; ++other) {
            EXPECT_EQ(Checkers(*game, other), other <= colour ? 40u : 0u) << "step " << colour << ", colour " << other;
        }
    }
    EXPECT_FALSE(chips.IsRegistering());

    QuadrelChip* reds[4];
    for (u32 column = 0; column < 4; ++column) {
        reds[column] = chips.PopCheckerFromSilo(eChipColour_Red);
        ASSERT_NE(reds[column], nullptr);
        ASSERT_TRUE(reds[column]->HasEntity()) << "cloned from the stream's \"Red_Checker\"";
        reds[column]->Hide(false);
        ASSERT_TRUE(rack.InsertChip(reds[column], column, 0, true));
        EXPECT_FLOAT_EQ(reds[column]->GetHeight(), Testing::TestDisc::kQuadrelDropHeight);
    }
    for (u32 step = 0; step < 100 && reds[3]->m_TargetYPos != 0.0f; ++step) {
        StepLogic(1);
    }
    // At rest in row 0 of the front layer: the rack's placement numbers.
    for (u32 column = 0; column < 4; ++column) {
        const cVector& at = reds[column]->m_Hybrid.mPosition.wa;
        EXPECT_EQ(reds[column]->m_TargetYPos, 0.0f) << column;
        EXPECT_FLOAT_EQ(at.x, 0.3403214f) << column;
        EXPECT_FLOAT_EQ(at.y, 6.626178f) << column;
        EXPECT_FLOAT_EQ(at.z, 10.2723f - 3.400872f * static_cast<f32>(column)) << column;
    }
    ASSERT_TRUE(rack.CheckForLintu());
    ASSERT_EQ(rack.GetNumLintuLines(), 1u);
    EXPECT_EQ(rack.GetLintuLine(0).GetFront(), reds[0]);
    EXPECT_EQ(rack.GetLintuLine(0).GetBack(), reds[3]);
}

TEST_F(QuadrelLoopTest, EveryTypesThirtyLayoutsComeFromTheStream) {
    ASSERT_NO_FATAL_FAILURE(LaunchGame(eQUADREL));
    Quadrel* game = Quadrel::Get();
    ASSERT_NE(game, nullptr);
    ASSERT_NE(Quadrel::m_pLayoutAssetHandler, nullptr);
    for (u32 type = 0; type < eLayout_NumTypes; ++type) {
        EXPECT_EQ(game->m_LayoutManager.m_HashId[type], QuadrelLayoutHash(Testing::TestDisc::kQuadrelLayoutTypes[type]));
        for (u32 n = 0; n < 30; ++n) {
            const QuadrelLayout* layout = game->m_LayoutManager.GetLayout(type, n);
            ASSERT_NE(layout, nullptr) << "type " << type << ", layout " << n;
            // Layout n: a red checker at the foot of column n mod 7 under n / 7 blue ones.
            const u32 column = n % 7;
            EXPECT_EQ(layout->m_ChipType[QuadrelLayout::Index(column, 0, 0)], 0) << type << "/" << n;
            EXPECT_EQ(layout->m_ChipColour[QuadrelLayout::Index(column, 0, 0)], 0) << type << "/" << n;
            EXPECT_EQ(layout->m_ChipColour[QuadrelLayout::Index(column, n / 7, 0)], n < 7 ? 0 : 1) << type << "/" << n;
            EXPECT_EQ(layout->m_ChipType[QuadrelLayout::Index(column, n / 7 + 1, 0)], -1) << type << "/" << n;
        }
        EXPECT_EQ(game->m_LayoutManager.GetLayout(type, 30), nullptr);
    }
}

// The HUD of the stream, pushed by the launch, shows a 15-second turn timer at 100 units a minute as
// 1500 and counts it down by elapsed milliseconds / 10 until the turn times out.
TEST_F(QuadrelLoopTest, TheHudsClockRunsTheTurnTimer) {
    ASSERT_NO_FATAL_FAILURE(LaunchGame(eQUADREL));
    Quadrel* game = Quadrel::Get();
    ASSERT_NE(game, nullptr);
    cFeQuadrelHud_Base* hud = Quadrel::m_HudScreen;
    ASSERT_NE(hud, nullptr) << "the stream's QuadrelHUDMain.fng";
    ASSERT_NE(hud->m_Clock.GetFEPackage(), nullptr);
    ASSERT_NO_FATAL_FAILURE(SettleIntoPlay(*game));
    cFeQuadrelClock& clock = hud->m_Clock;
    QuadrelGameRoundManager& rounds = game->m_Game.m_GameRoundManager;
    rounds.m_TurnTimerDuration = 15;
    rounds.m_TurnTimerUnitsPerMin = 100;
    rounds.StartTurnTimer(1);
    EXPECT_EQ(clock.m_TotalTime, 1500);
    EXPECT_EQ(clock.m_UnitsPerMinute, 100.0f);
    StepLogic(25);
    EXPECT_EQ(clock.m_State, cFeClock::eCOUNTING_DOWN) << "the clock's intro and charge are over";
    EXPECT_FLOAT_EQ(rounds.GetTurnTimeRemainingMS(), 14000.0f) << "25 steps of 40 ms";
    EXPECT_FLOAT_EQ(clock.m_LastUpdateTime, 1400.0f);
    EXPECT_FALSE(rounds.IsTurnTimeout());
    StepLogic(349);
    EXPECT_FLOAT_EQ(rounds.GetTurnTimeRemainingMS(), 40.0f);
    EXPECT_FALSE(rounds.IsTurnTimeout());
    StepLogic(1);
    EXPECT_TRUE(rounds.IsTurnTimeout());
    EXPECT_EQ(rounds.GetTurnTimeRemainingMS(), 0.0f);
    EXPECT_EQ(clock.m_LastUpdateTime, 0.0f);
    StepLogic(5);
    EXPECT_TRUE(rounds.IsTurnTimeout()) << "a timer at 0 stays there";
}

// A pop-up carrying points credits them to its player when it starts: a second later they tally into
// the player's total one a step.
TEST_F(QuadrelLoopTest, APopupCreditsItsPlayer) {
    ASSERT_NO_FATAL_FAILURE(LaunchGame(eQUADREL));
    Quadrel* game = Quadrel::Get();
    ASSERT_NE(game, nullptr);
    cFeQuadrelHud_Base* hud = Quadrel::m_HudScreen;
    ASSERT_NE(hud, nullptr);
    QuadrelPlayer& player = game->m_Players[2];
    ASSERT_EQ(player.GetScore(), 0u);
    ASSERT_TRUE(hud->SetMessage(GUIStringId("%1"), 2, 2, false, 10, 0, cVector(0.0f, 0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(hud->IsPlayingMsg());
    EXPECT_EQ(player.m_ScoreManager.NumActive(), 1u) << "credited as the pop-up starts, animated";
    StepLogic(24);
    EXPECT_EQ(player.GetScore(), 0u) << "held for a second";
    StepLogic(12);
    EXPECT_EQ(player.GetScore(), 10u) << "then one point a step";
    EXPECT_EQ(game->m_Players[1].GetScore(), 0u);
}

// The computer opponent chooses on the live rack: at hard difficulty its own win before blocking a
// human's, and the human's threat when it has no win.
TEST_F(QuadrelLoopTest, TheOpponentChoosesOnTheLiveRack) {
    ASSERT_NO_FATAL_FAILURE(LaunchGame(eQUADREL));
    Quadrel* game = Quadrel::Get();
    ASSERT_NE(game, nullptr);
    while (game->m_ChipManager.IsRegistering()) {
        StepLogic(1);
    }
    ASSERT_TRUE(game->IsHumanPlayer(0));
    ASSERT_TRUE(game->IsComputerPlayer(1));
    QuadrelRack& rack = game->m_Rack;
    const auto put = [&](u32 colour, u32 column, u32 row) {
        QuadrelChip* chip = game->m_ChipManager.PopCheckerFromSilo(colour);
        ASSERT_NE(chip, nullptr);
        rack.InsertChipDirect(chip, column, row, 0);
    };
    // Red (the human) threatens the top of column 5; blue (the computer) has two in row 0.
    for (u32 row = 0; row < 3; ++row) {
        put(eChipColour_Red, 5, row);
    }
    put(eChipColour_Blue, 0, 0);
    put(eChipColour_Blue, 1, 0);
    game->m_AI.m_Difficulty = QuadrelAI::eAIDifficulty_Hard;
    QuadrelChip* blue = game->m_ChipManager.PopCheckerFromSilo(eChipColour_Blue);
    s32 column = -1;
    s32 layer = -1;
    bool blocker = false;
    ASSERT_TRUE(game->m_AI.TakeTurn(blue, column, layer, blocker));
    EXPECT_EQ(column, 5) << "the human's win is blocked";
    // With a third blue chip the computer's own win comes first.
    put(eChipColour_Blue, 2, 0);
    blocker = false;
    ASSERT_TRUE(game->m_AI.TakeTurn(blue, column, layer, blocker));
    EXPECT_EQ(column, 3);
    EXPECT_EQ(layer, 0);
    EXPECT_FALSE(blocker);
    EXPECT_EQ(game->m_AI.m_LastPlayerColumn[game->GetTurnIdFromColour(eChipColour_Blue)], 3u);
}

// While a popup is open (the person's pad prompt) no other is opened; the confirmation closes it and
// releases every state that waits on a popup.
TEST_F(QuadrelLoopTest, APopupAskedForWhileOneIsOpenIsIgnored) {
    ASSERT_NO_FATAL_FAILURE(LaunchGame(eQUADREL));
    Quadrel* game = Quadrel::Get();
    ASSERT_NE(game, nullptr);
    QuadrelGame& machine = game->m_Game;
    for (u32 step = 0; step < 500 && !machine.IsPopupOpen(); ++step) {
        StepLogic(1);
    }
    ASSERT_TRUE(machine.IsPopupOpen()) << machine.CurrentStateName();
    const cFeBase* open = machine.mpPassPadScreen;
    machine.ShowPlayersReady(false);
    machine.ShowPlayerMessage(GUIStringId("$QuadrelHUDBonusTurn"));
    machine.ShowPassPad();
    EXPECT_EQ(machine.mpPassPadScreen, open);
    // States the original game never enters, waiting as if they had asked.
    machine.m_PlayerEliminatedState.m_ScreenCleared = false;
    machine.m_StartSuperSquaresAdvancedGameState.m_WaitingToChangePlayer = true;
    StepLogic(5);
    EXPECT_EQ(machine.mpPassPadScreen, open) << "only the person's answer closes it";
    QuadrelGame::ChangePlayerCompleteCallback(&machine);
    EXPECT_FALSE(machine.IsPopupOpen());
    EXPECT_TRUE(machine.m_PlayerEliminatedState.m_ScreenCleared);
    EXPECT_FALSE(machine.m_StartSuperSquaresAdvancedGameState.m_WaitingToChangePlayer);
}

// Turning the squares off at a turn change keeps a hover square whose whizz is playing (its chips are
// still falling through it) and turns off every other square and a quiet hover square.
TEST_F(QuadrelLoopTest, SquaresOffKeepAWhizzingHoverSquare) {
    ASSERT_NO_FATAL_FAILURE(LaunchGame(eQUADREL));
    Quadrel* game = Quadrel::Get();
    ASSERT_NE(game, nullptr);
    QuadrelRack& rack = game->m_Rack;
    rack.RegisterSuperSquares();
    rack.DistributeSuperSquares();
    QuadrelSuperSquare* hover = nullptr;
    u32 others = 0;
    for (u32 c = 0; c < QuadrelRack::kColumns; ++c) {
        for (u32 r = 0; r < QuadrelRack::kRows; ++r) {
            QuadrelSuperSquare& square = rack.GetSuperSquare(c, r);
            if (square.m_Type == eSuperSquare_Hover) {
                hover = &square;
            } else if (square.m_Type != eSuperSquare_None) {
                ++others;
            }
        }
    }
    ASSERT_NE(hover, nullptr);
    ASSERT_NE(hover->m_pTriggeredHybrid, nullptr) << "\"QuadrelEffect_SS_HoverWhizz\"";
    EXPECT_EQ(others, 12u);
    const auto enabled = [&] {
        u32 count = 0;
        for (u32 c = 0; c < QuadrelRack::kColumns; ++c) {
            for (u32 r = 0; r < QuadrelRack::kRows; ++r) {
                count += rack.GetSuperSquare(c, r).m_Enabled ? 1u : 0u;
            }
        }
        return count;
    };
    EXPECT_EQ(enabled(), 13u);
    hover->OnTrigger();
    ASSERT_TRUE(hover->IsVfxTriggered());
    rack.EnableSuperSquares(false);
    EXPECT_TRUE(hover->m_Enabled);
    EXPECT_EQ(enabled(), 1u);
    SwitchSuperSquareEffect(hover->m_pTriggeredHybrid, false);
    rack.EnableSuperSquares(false);
    EXPECT_FALSE(hover->m_Enabled);
    EXPECT_EQ(enabled(), 0u);
}

// The game's three shots keep their field of view on a 4:3 screen; wider, each gets its own as the
// manager switches to it.
TEST_F(QuadrelLoopTest, WideScreensWidenEachShotsFieldOfView) {
    ASSERT_NO_FATAL_FAILURE(LaunchGame(eQUADREL));
    Quadrel* game = Quadrel::Get();
    ASSERT_NE(game, nullptr);
    CameraManager* cameras = CameraManager::GetInstance();
    ASSERT_NE(cameras, nullptr);
    const auto plugin = [](const char* shot) {
        Hybrid* entity = gHybridManager.GetpHybridFromEntityName(shot, 0);
        return static_cast<PluginQuorvaneRailCamera*>(gHybridManager.GetpPlugin(entity, PluginQuorvaneRailCamera::kKind));
    };
    QuadrelCameraManager& manager = game->m_CameraManager;
    const struct {
        const char* shot;
        void (QuadrelCameraManager::*switchTo)();
        f32 wide;
    } shots[] = {{"QuadrelCameraRainMode", &QuadrelCameraManager::SwitchToRainModeCamera, 36.0f},
                 {"QuadrelCameraWinLine", &QuadrelCameraManager::SwitchToWinLineCamera, 67.0f},
                 {"QuadrelCameraHigh", &QuadrelCameraManager::SwitchToDeployChipCamera, 70.0f}};
    for (const f32 aspect : {4.0f / 3.0f, 16.0f / 9.0f}) {
        cameras->m_AspectRatio = aspect;
        for (const auto& s : shots) {
            PluginQuorvaneRailCamera* rail = plugin(s.shot);
            ASSERT_NE(rail, nullptr) << s.shot;
            rail->mFOV = 45.0f;
            (manager.*s.switchTo)();
            EXPECT_STREQ(QuorvaneGameBase::GetCamera().GetActiveCamName(), s.shot);
            EXPECT_EQ(rail->mFOV, aspect > 1.34f ? s.wide : 45.0f) << s.shot << " at " << aspect;
        }
    }
}

}  // namespace
