// The tweezers game's minigames in the booted program's loop on the test disc's stream: each is begun
// on the streamed scene, the board and the real HUD, stepped with the game clock and heard to its one
// result: the pump pumped full, the needle held upright, the pulses answered as they come and the germs
// shot as they swim in, the growths swept off and the part grasped and brought out succeed;
// standing still fails the pump, the tunnel's grasp, the pulse, the swab and the germs.
#include <gtest/gtest.h>

#include <functional>

#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"
#include "Games/Surjo/Surjo.h"
#include "Games/Surjo/SurjoBoard.h"
#include "Games/Surjo/SurjoInput.h"
#include "Games/Surjo/SurjoMinigameAnaesthetic.h"
#include "Games/Surjo/SurjoMinigameGerm.h"
#include "Games/Surjo/SurjoMinigamePulse.h"
#include "Games/Surjo/SurjoMinigamePump.h"
#include "Games/Surjo/SurjoMinigameSwab.h"
#include "Games/Surjo/SurjoMinigameTunnel.h"
#include "Games/Surjo/SurjoPlayer.h"
#include "hosted_game_fixture.h"
#include "presentation/camera_system/CameraManager.h"

namespace {

void HearResult(std::vector<MinigameResult>* results, MinigameResult result) { results->push_back(result); }

// Holds the program's game still, so that only the minigame under test plays.
class Idle : public BaseState {
public:
    const char* GetName() override { return "Idle"; }
};

class SurjoMinigamesLoopTest : public HostedGameTest {
protected:
    void Start() {
        ASSERT_NO_FATAL_FAILURE(LaunchGame(eSURJO, nullptr, "Intro"));
        auto* game = static_cast<Surjo*>(Surjo::Instance(false));
        ASSERT_NE(game, nullptr) << "the program's Surjo runs";
        game->SetBaseState(&idle);
        // The seat the HUD's landed points go to.
        seat = game->GetSurjoPlayer(0);
        board.Register(SURJO_BOARD_CLASSIC);
        hud.Init();
        hud.Reset(SURJO_HUD_MAIN);
        ASSERT_NE(hud.m_HUDPackage, nullptr);
        const u32 seats[1] = {0};
        hud.AddPlayers(1, seats);
        seat->Init(e_LOCAL_PLAYER, 0, nullptr);
        seat->Register();
        input.Init(seat, 0);
    }
    void Finish() {
        hud.DeInit();
        board.UnRegister();
    }
    // Begun without its card, scoring, then stepped until it reports (or `limit` steps); `each` runs
    // before every update.
    std::vector<MinigameResult> Play(SurjoMinigame& game, u32 limit, const std::function<void()>& each = {}) {
        game.Reset();
        game.m_Board = &board;
        game.m_HUD = &hud;
        game.SetInput(&input);
        game.m_GenerateScore = true;
        game.m_ShowInstructions = false;
        std::vector<MinigameResult> results;
        game.Begin(GetActiveGameClock(), MakeCallback(&HearResult, &results));
        for (u32 step = 0; step < limit && results.empty(); ++step) {
            StepLogic(1);
            if (each) {
                each();
            }
            hud.Update(GetActiveGameClock());
            seat->SimUpdate(GetActiveGameClock());
            game.Update(GetActiveGameClock());
        }
        game.End();
        return results;
    }

    SurjoBoard board;
    SurjoHUD hud;
    Idle idle;
    SurjoPlayer* seat = nullptr;
    SurjoInput input;
};

TEST_F(SurjoMinigamesLoopTest, TheSixMinigamesPlayToTheirResultsOnTheStreamedScene) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The pump shaken hard fills to its fifth mark; the points reach the seat.
    SurjoMinigamePump pump;
    input.m_Magnitude = 40.0f;
    EXPECT_EQ(Play(pump, 2000), std::vector<MinigameResult>{MINIGAME_SUCCEEDED});
    for (const auto& bubble : pump.m_BubbleStack) {
        EXPECT_FALSE(bubble.m_Initialized) << "the bubbles go with the game";
    }
    EXPECT_GE(seat->m_ScoreManager.mScore + seat->m_ScoreManager.GetLargestPendingScore(), 150);
    input.m_Magnitude = 0.0f;
    // Left still, the pump sinks and its 20 seconds run out.
    SurjoMinigamePump stillPump;
    EXPECT_EQ(Play(stillPump, 2000), std::vector<MinigameResult>{MINIGAME_FAILED});
    EXPECT_EQ(stillPump.m_Level, 0u);
    // Untouched, the needle stays upright in the green for 20 seconds (standing still cannot fail it).
    SurjoMinigameAnaesthetic anaesthetic;
    EXPECT_EQ(Play(anaesthetic, 2000), std::vector<MinigameResult>{MINIGAME_SUCCEEDED});
    EXPECT_NE(anaesthetic.m_Dial.m_HybridRef.GetpHybrid(), nullptr) << "the streamed needle";
    // Standing still fails the others.
    SurjoMinigamePulse pulse;
    EXPECT_EQ(Play(pulse, 2000), std::vector<MinigameResult>{MINIGAME_FAILED});
    // Followed by the remote: each pulse answered by its button as soon as it rises and each flutter
    // shaken off, the patient survives the 20 seconds without a penalty.
    SurjoMinigamePulse followed;
    EXPECT_EQ(Play(followed, 2000,
                   [&] {
                       const f32 t = SurjoMinigame::Seconds(followed.m_StartTime, GetActiveGameClock());
                       const bool due = followed.m_StateMachine.GetCurrentState() == &followed.m_Play && followed.m_PulsePending &&
                                        followed.m_Pulse.IsInPulse(t);
                       const bool up = due && followed.m_PulseType == SurjoMinigamePulse::PULSE_UP;
                       const bool down = due && followed.m_PulseType == SurjoMinigamePulse::PULSE_DOWN;
                       const bool flutter = due && followed.m_PulseType == SurjoMinigamePulse::PULSE_FLUTTER;
                       seat->m_Input.aButtons[eButton1].Set(up, up);
                       seat->m_Input.aButtons[eButton2].Set(down, down);
                       input.m_Magnitude = flutter ? 40.0f : 0.0f;
                   }),
              std::vector<MinigameResult>{MINIGAME_SUCCEEDED});
    EXPECT_EQ(followed.m_Damage, 0.0f);
    EXPECT_GE(followed.m_ChainBonusCount, 10) << "every pulse answered in a row, one at least every 1.75 s";
    seat->m_Input.aButtons[eButton1].Set(false, false);
    seat->m_Input.aButtons[eButton2].Set(false, false);
    input.m_Magnitude = 0.0f;
    SurjoMinigameSwab swab;
    EXPECT_EQ(Play(swab, 2000), std::vector<MinigameResult>{MINIGAME_FAILED});
    // Cleared (here by the test) with more than 25 s left: 150 points, shown on the disc's pop-up, which
    // flies to the seat's panel and lands; the swab reports once they are counted.
    // Followed by the remote: the pointer sweeps in from a corner of the surface across the largest
    // living growth, fast enough to swab it off in one pass, then swings back out, until the surface is
    // clear.
    SurjoMinigameSwab swept;
    bool out = true;
    cVector corner(6.0f, 0.0f, 3.0f, 0.0f);
    EXPECT_EQ(Play(swept, 2000,
                   [&] {
                       const SurjoMinigameSwab::Growth* target = nullptr;
                       for (const SurjoMinigameSwab::Growth& growth : swept.m_GrowthPool) {
                           if (growth.m_Alive && (target == nullptr || growth.m_Size > target->m_Size)) {
                               target = &growth;
                           }
                       }
                       if (target == nullptr) {
                           return;
                       }
                       // Out: the corner across from the growth; in: the growth, 6 or more away.
                       const cVector& p = target->m_CurrentPosition;
                       corner = cVector(p.x > 0.0f ? -6.0f : 6.0f, 0.0f, p.z > 0.0f ? -3.0f : 3.0f, 0.0f);
                       const cVector at = swept.m_CoordFrame.Apply(out ? corner : p);
                       out = !out;
                       const cVector eye = CameraManager::GetInstance()->m_LastNonDebugCamCameraPosition;
                       input.m_CursorForward = cVector(at.x - eye.x, at.y - eye.y, at.z - eye.z, 0.0f);
                       input.m_CursorValid = true;
                   }),
              std::vector<MinigameResult>{MINIGAME_SUCCEEDED});
    EXPECT_EQ(swept.AliveCount(), 0u);
    SurjoMinigameSwab cleared;
    const s32 before = seat->m_ScoreManager.mScore;
    EXPECT_EQ(Play(cleared, 2000,
                   [&] {
                       for (auto& growth : cleared.m_GrowthPool) {
                           growth.m_Alive = false;
                       }
                   }),
              std::vector<MinigameResult>{MINIGAME_SUCCEEDED});
    EXPECT_EQ(seat->m_ScoreManager.mScore - before, 150);
    EXPECT_FALSE(seat->ScoringInProgress());
    SurjoMinigameGerm germ;
    EXPECT_EQ(Play(germ, 2000), std::vector<MinigameResult>{MINIGAME_FAILED});
    // Followed by the remote: the pointer on the largest germ in play, A pressed every other update; the
    // patient holds out the 30 seconds.
    SurjoMinigameGerm shot;
    bool fire = false;
    u32 shots = 0;
    EXPECT_EQ(Play(shot, 2000,
                   [&] {
                       const SurjoMinigameGerm::Germ* target = nullptr;
                       for (const SurjoMinigameGerm::Germ& candidate : shot.m_Germs) {
                           const auto* state = candidate.m_StateMachine.GetCurrentState();
                           const bool swimming = state == &candidate.m_EnteringState || state == &candidate.m_GrowthState;
                           if (candidate.m_Active && swimming && (target == nullptr || candidate.m_Size > target->m_Size)) {
                               target = &candidate;
                           }
                       }
                       fire = !fire && target != nullptr && shot.InGamePlay();
                       if (fire) {
                           // On the cursor's plane, a quarter above the picture.
                           const cVector at = shot.BuildWorldOrientation(cVector(target->m_Position.x, 0.25f, target->m_Position.z, 1.0f)).wa;
                           const cVector eye = CameraManager::GetInstance()->m_LastNonDebugCamCameraPosition;
                           input.m_CursorForward = cVector(at.x - eye.x, at.y - eye.y, at.z - eye.z, 0.0f);
                           input.m_CursorValid = true;
                           ++shots;
                       }
                       seat->m_Input.aButtons[eButton1].Set(fire, fire);
                   }),
              std::vector<MinigameResult>{MINIGAME_SUCCEEDED});
    EXPECT_GT(shot.m_Health, 0.0f);
    EXPECT_GE(shots, 10u);
    seat->m_Input.aButtons[eButton1].Set(false, false);
    SurjoMinigameTunnel tunnel;
    tunnel.m_PartType = 0;
    u32 sections = 0;
    EXPECT_EQ(Play(tunnel, 3000, [&] { sections = std::max<u32>(sections, static_cast<u32>(tunnel.m_NumSections)); }),
              std::vector<MinigameResult>{MINIGAME_FAILED});
    EXPECT_EQ(sections, 2u) << "the disc's tuning of 20 x 4 = 80 units: the end piece at 120";
    // Followed by the remote: the pointer on the tunnel's axis where the part is, A and B together once
    // the grasp begins, then held there as the part comes out through its outlines and home.
    SurjoMinigameTunnel extraction;
    extraction.m_PartType = 0;
    bool pinched = false;
    EXPECT_EQ(Play(extraction, 3000,
                   [&] {
                       const cVector at = extraction.m_TunnelStart + extraction.m_TunnelDirection * extraction.m_PartOffset;
                       const cVector eye = CameraManager::GetInstance()->m_LastNonDebugCamCameraPosition;
                       input.m_CursorForward = cVector(at.x - eye.x, at.y - eye.y, at.z - eye.z, 0.0f);
                       input.m_CursorValid = true;
                       const bool pinch = !pinched && extraction.m_StateMachine.GetCurrentState() == &extraction.m_PartGrasp;
                       pinched = pinched || pinch;
                       seat->m_Input.aButtons[eButton1].Set(pinch, pinch);
                       seat->m_Input.aButtons[eButton2].Set(pinch, pinch);
                   }),
              std::vector<MinigameResult>{MINIGAME_SUCCEEDED});
    EXPECT_TRUE(pinched);
    Finish();
}

}  // namespace
