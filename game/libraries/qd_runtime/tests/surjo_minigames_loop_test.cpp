// The tweezers game's minigames in the booted program's loop on the test disc's stream: each is begun
// on the streamed scene, the board and the real HUD, stepped with the game clock and heard to its one
// result: the pump pumped full, the needle held upright, the pulses answered as they come and the germs
// shot as they swim in, the growths swept off and the part grasped and brought out succeed;
// standing still fails the pump, the tunnel's grasp, the pulse, the swab and the germs.
#include <gtest/gtest.h>

#include <cstdlib>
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
#include "NGC/Scene.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "game_babble_interface/GameBabbleInterface.h"
#include "Gropers/cGroperModule.h"
#include "ModuleSystem/cModuleManager.h"
#include "Vodez/VodezModule.h"
#include "cFogMapRender.h"
#include "cLights.h"
#include "environment_manager/EnvironmentManager.h"
#include "hosted_game_fixture.h"
#include "platform/gx_device.h"
#include "platform/vi.h"
#include "presentation/camera_system/CameraManager.h"
#include "testing/frame_harness.h"
#include "testing/golden.h"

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
    // before every update. With `camera` the minigame moves the game's camera as in play.
    std::vector<MinigameResult> Play(SurjoMinigame& game, u32 limit, const std::function<void()>& each = {},
                                     QuorvaneRailCamera* camera = nullptr) {
        game.Reset();
        game.m_Camera = camera;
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

    // The remote as a person follows the extraction: the pointer on the tunnel's axis where the part
    // is, A and B together once when the grasp begins. Gives the eye it aimed from.
    cVector FollowThePart(const SurjoMinigameTunnel& extraction, bool& pinched) {
        const cVector at = extraction.m_TunnelStart + extraction.m_TunnelDirection * extraction.m_PartOffset;
        const cVector eye = CameraManager::GetInstance()->m_LastNonDebugCamCameraPosition;
        input.m_CursorForward = cVector(at.x - eye.x, at.y - eye.y, at.z - eye.z, 0.0f);
        input.m_CursorValid = true;
        const bool pinch = !pinched && extraction.m_StateMachine.GetCurrentState() == &extraction.m_PartGrasp;
        pinched = pinched || pinch;
        seat->m_Input.aButtons[eButton1].Set(pinch, pinch);
        seat->m_Input.aButtons[eButton2].Set(pinch, pinch);
        return eye;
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
    EXPECT_EQ(Play(extraction, 3000, [&] { FollowThePart(extraction, pinched); }), std::vector<MinigameResult>{MINIGAME_SUCCEEDED});
    EXPECT_TRUE(pinched);
    Finish();
}

class SurjoMinigamesLoopGolden : public SurjoMinigamesLoopTest {
protected:
    SurjoMinigamesLoopGolden() { Platform::GxDeviceEnable(true); }
    ~SurjoMinigamesLoopGolden() override { Platform::GxDeviceEnable(false); }
    // The program's modules that the loop fixture leaves out: the channels and gropers the models are
    // drawn with, and the dialogue module, whose step the camera manager waits for.
    void RegisterProgramModules() {
        CallAgainAtBoot({&gGameBabbleInterface});
        cModuleManager::GetMe()->Register(&gGameBabbleInterface);
        gVodezModule.ResetForTests();
        cModuleManager::GetMe()->Register(&gVodezModule);
        CallAgainAtBoot({&gGroperModule, &cLights::Singleton, &cFogMapRender::mSingleton});
        cModuleManager::GetMe()->Register(&gGroperModule);
        cModuleManager::GetMe()->Register(&cLights::Singleton);
        cModuleManager::GetMe()->Register(&cFogMapRender::mSingleton);
    }
};

// The extraction's way out, the step before the part's plane reaches its first outline, as the game's
// camera sees it down the tunnel (50 degrees across the 4:3 picture: 686.2 pixels a unit across and
// 640.5 down at one unit, from (320, 224)). The part, steered onto the axis 20 ahead, is the disc's
// 1.5 x 1.0 x 1.5 box face on, in its colour E0 A0 40
// doubled by the stage (0x80 is full): (255, 255, 128). Its first outline, the disc's 1.8 by 0.2 square
// turned on the axis, lies 0.2 nearer at its own place in the cross-section, so the part's near face,
// 0.5 nearer still, covers it; where it stands out beside the part it shows 40 E0 40 doubled,
// (128, 255, 128). The tweezers, a white bar 4 long standing 17
// ahead, cross the part. Only the middle is kept: the wrist-strap notice that start-up leaves up and the
// penalty bar lie outside it. The tunnel's copies live in console memory, as the game's do: a copy's
// render node is named by its address.
TEST_F(SurjoMinigamesLoopGolden, ThePartJustBeforeItsFirstOutline) {
    RegisterProgramModules();
    ASSERT_NO_FATAL_FAILURE(Start());
    VISetBlack(FALSE);  // as the program does once start-up has ended
    VIFlush();
    // Launched straight from start-up, the screen is still black from the global stream's load and the
    // game's rail camera unstarted: the hub does both on the program's way to a game.
    EnvironmentManager::GetInstance()->FadeFromColour(0.0f, 0x80000000);
    QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    camera.Init(nullptr, "SurjoMainCamera");
    camera.StartCamera();
    void* memory = Morwel::GlobalAllocator::GetSingleton()->Alloc(sizeof(SurjoMinigameTunnel), "SurjoTunnelGolden", 0, 16, 0);
    ASSERT_NE(memory, nullptr);
    SurjoMinigameTunnel& extraction = *new (memory) SurjoMinigameTunnel();
    extraction.m_PartType = 0;
    bool pinched = false;
    bool shot = false;
    Testing::Picture picture;
    cVector eyeAtShot;
    const auto play = Play(
        extraction, 3000,
        [&] {
            const cVector eye = FollowThePart(extraction, pinched);
            const f32 ahead = extraction.m_PartOffset - extraction.m_Sequence[extraction.m_SequenceCount - 1].offset;
            if (!shot && extraction.m_StateMachine.GetCurrentState() == &extraction.m_TunnelOut && ahead > 0.0f &&
                ahead <= extraction.m_ExtractionSpeed * 0.04f) {
                shot = true;
                eyeAtShot = eye;
                // The minigame held still while the loop draws a few frames of it: the picture shows
                // this step, not one the drawing lagged behind.
                StepLogic(4);
                Scene::WaitRender(true);
                picture = Testing::FrameHarness::Shown();
            }
        },
        &camera);
    extraction.~SurjoMinigameTunnel();
    Morwel::GlobalAllocator::GetSingleton()->Free(memory, sizeof(SurjoMinigameTunnel));
    EXPECT_EQ(play, std::vector<MinigameResult>{MINIGAME_SUCCEEDED});
    ASSERT_TRUE(shot);
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 448u);
    // The camera follows the way out, 20 behind the part's plane: the outlines of the disc's 120-unit
    // tunnel lie 50 apart from 45, so the part is within a step (0.8) beyond 95 and the eye, from the
    // locator at z -60 down -z, within a step beyond 75.
    EXPECT_LE(eyeAtShot.z, -135.0f);
    EXPECT_GE(eyeAtShot.z, -135.8f);
    // Colours within 4 of the rules' (the frame buffer's and the display copy's steps).
    const struct {
        u32 x, y, rgb;
        const char* what;
    } pins[] = {
        // The part in front, its near face 19.5 ahead: columns 293.6 to 346.4, rows 199.4 to 248.6.
        {300, 215, 0xFFFF80u, "the part, left of the tweezers"},
        {338, 205, 0xFFFF80u, "the part, right of them"},
        // The outline's place, frame (-0.32, 0, -0.05), 19.8 ahead: (320 - 686.2 x 0.32 / 19.8,
        // 224 - 640.5 x 0.05 / 19.8) = (308.8, 222.3); turned 57.6 degrees, its corner 1.27 out lies
        // 1.24 left and 0.28 down, at (265.8, 231.3): halfway there it stands out left of the part.
        {283, 228, 0x80FF80u, "the outline beside the part"},
        // The tweezers, 0.3 wide and 4 long 17 ahead: columns 314 to 326, rows 149 to 299.
        {320, 160, 0xFFFFFFu, "the tweezers' upper end"},
        {320, 290, 0xFFFFFFu, "their lower end"},
        // Behind everything the end piece's near face, 60 20 10 doubled.
        {320, 315, 0xC04020u, "the end piece below the tweezers"},
        {215, 120, 0xC04020u, "the end piece, upper left"},
        {425, 330, 0xC04020u, "the end piece, lower right"},
    };
    for (const auto& pin : pins) {
        EXPECT_TRUE(picture.Near(pin.x, pin.y, pin.rgb, 4)) << pin.what << std::hex << ": " << picture.At(pin.x, pin.y);
    }
    constexpr u32 kLeft = 200, kTop = 104, kSize = 240;
    std::vector<u8> middle;
    for (u32 y = kTop; y < kTop + kSize; ++y) {
        for (u32 x = kLeft; x < kLeft + kSize; ++x) {
            const u32 rgb = picture.At(x, y);
            middle.insert(middle.end(), {static_cast<u8>(rgb >> 16), static_cast<u8>(rgb >> 8), static_cast<u8>(rgb), 0xFF});
        }
    }
    Testing::ExpectGolden("surjo_tunnel_outline", kSize, kSize, middle);
    Finish();
}

}  // namespace
