#pragma once
// A tweezers-game minigame on its own: the HUD on the packages the Surjo HUD writer builds, a fresh
// entity world, the random streams, a camera manager whose position the test sets, one local player on
// controller 0 with its input, the game's sounds recorded, and the game clock stepped 40 ms a logic
// step. Score pop-ups are read as they start and then freed, as if they had landed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"
#include "Games/Surjo/SurjoBoard.h"
#include "Games/Surjo/SurjoInput.h"
#include "Games/Surjo/SurjoMinigame.h"
#include "Games/Surjo/SurjoPlayer.h"
#include "audio/AudioHelper.h"
#include "hud_fixture.h"
#include "hybrid_fixture.h"
#include "presentation/camera_system/CameraManager.h"
#include "random_number_manager/RandomNumberManager.h"
#include "testing/surjo_hud_writer.h"
#include "audio_pool_reset.h"

class SurjoMinigameFixture : public HudTest {
protected:
    static constexpr s32 kStepMs = 40;

    void SetUp() override {
        HybridTest::ResetWorld();
        HybridTest::UseStreamBuffers(2, 512 * 1024);
        HybridRegisterTypeList();
        gHybridManager.PreInit(Morwel::GlobalAllocator::GetSingleton());
        HudTest::SetUp();
        for (const auto& file : Testing::SurjoHudWriter::Files()) {
            AddPackage(Keep(file.name), file.bytes);
        }
        AddPackage(Keep("SurjoInstructions.fng"), Testing::SurjoHudWriter::Instructions());
        QuorvaneAudioTest::ResetAudioPool();
        gAudioInterface.Reset(gSurjoSamples);
        gAudioInterface.ClearPlayed();
        random = new RandomNumberManager();
        random->Initialise();
        cameras = new CameraManager();
        cameras->Initialise();
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        SetMs(1000);
        hud.Init();
        hud.Reset(SURJO_HUD_MAIN);
        ASSERT_NE(hud.m_HUDPackage, nullptr);
        const u32 seats[1] = {0};
        hud.AddPlayers(1, seats);
        player.Init(e_LOCAL_PLAYER, 0, nullptr);
        input.Init(&player, 0);
    }
    void TearDown() override {
        hud.DeInit();
        delete cameras;
        delete random;
        for (auto& slot : gAudioInterface.m_Emitter) {
            slot = QuorvaneAudio::AudioEmitterInstance{};
        }
        QuorvaneAudioTest::ResetAudioPool();
        gAudioInterface.Reset(nullptr);
        gAudioInterface.ClearPlayed();
        HudTest::TearDown();
        HybridTest::ResetWorld();
    }

    void SetMs(s32 ms) {
        clockMs = ms;
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms);
    }
    static cTime Now() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME]; }
    // The minigame's usual preparation: board, HUD, this seat's input, scoring on, no instructions.
    void Prepare(SurjoMinigame& game) {
        game.Reset();
        game.m_Board = &board;
        game.m_HUD = &hud;
        game.SetInput(&input);
        game.m_GenerateScore = true;
        game.m_ShowInstructions = false;
    }
    void Begin(SurjoMinigame& game) {
        game.Begin(Now(), MakeCallback(&SurjoMinigameFixture::Finished, this));
        TakeAwards();
    }
    // One logic step: the clock moves on, the minigame updates and the pop-ups it started are taken.
    void Step(SurjoMinigame& game, u32 steps = 1) {
        for (u32 i = 0; i < steps && results.empty(); ++i) {
            SetMs(clockMs + kStepMs);
            game.Update(Now());
            TakeAwards();
        }
    }
    void StepUntil(SurjoMinigame& game, const std::function<bool()>& done, u32 limit = 5000) {
        for (u32 i = 0; i < limit && !done() && results.empty(); ++i) {
            Step(game);
        }
    }
    void TakeAwards() {
        for (auto& popup : hud.m_HUDPackage->m_PopupMsgManager.m_PopupMsg) {
            if (popup.m_State != cFeScoreVisuals::kFree) {
                awards.push_back(popup.m_Score);
                popup.m_State = cFeScoreVisuals::kFree;
            }
        }
    }
    std::vector<s32> Awards() {
        TakeAwards();
        std::vector<s32> taken;
        taken.swap(awards);
        return taken;
    }
    static u32 Played(const char* name) {
        u32 count = 0;
        for (u32 i = 0; i < gAudioInterface.GetPlayedCount(); ++i) {
            count += std::string(gAudioInterface.GetPlayed(i)) == name ? 1u : 0u;
        }
        return count;
    }
    void Press(bool a, bool b) {
        player.m_Input.aButtons[eButton1].Set(a, a);
        player.m_Input.aButtons[eButton2].Set(b, b);
    }
    // The camera at `eye`, the pointer looking along `forward`.
    void Point(const cVector& eye, const cVector& forward) {
        cameras->m_LastNonDebugCamCameraPosition = eye;
        input.m_CursorForward = forward;
    }
    static void Finished(SurjoMinigameFixture* self, MinigameResult result) { self->results.push_back(result); }

    SurjoHUD hud;
    SurjoBoard board;
    SurjoPlayer player;
    SurjoInput input;
    RandomNumberManager* random = nullptr;
    CameraManager* cameras = nullptr;
    s32 clockMs = 0;
    std::vector<s32> awards;
    std::vector<MinigameResult> results;
};
