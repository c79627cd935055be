// The HOME-button menu controller over the platform's menu library: opening (fade down, the game's
// sound, music, popups and the platform paused), the library's frame and choices, closing with every
// pause undone, the exits of buttons 1 and 2, the assets and buffers it cannot do without, a strap
// reminder's ban and the pointer of a remote that loses sight of the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_module_end.h"
#include "Brisa/cBrisaModule.h"
#include "Models/cModelInstanceManager.h"
#include "Models/cModelSkinManager.h"
#include "NGC/Scene.h"
#include "Revolution/PlatformPadManager.h"
#include "Rill/RillAssetManager.h"
#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "framework/core/input/NGCResetButton.h"
#include "framework/toolkits/time/Clocks.h"
#include "legacy_2d_fixture.h"
#include "AudioMain.h"
#include "platform/hbm.h"
#include "platform/os.h"
#include "presentation/Tasks/Task_WiiStrapReminder.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "testing/scripted_remote.h"
#include "testing/audio_root.h"

namespace {

using C = FE::WiiHomeMenuController;

std::vector<std::string> gHooks;
Platform::SystemExitRequest gExit{};
u32 gExits = 0;

class HomeMenuControllerTest : public Legacy2D::Legacy2DTest {
protected:
    // The handlers these tests attach hang from a root of their own.
    Testing::ScopedAudioRoot mAudioRoot;

protected:
    void SetUp() override {
        Legacy2DTest::SetUp();
        SAS::RillAssetManagerResetForTests();
        Platform::ResetHomeMenu();
        Platform::ResetRemotes();
        PlatformPadManager::ResetForTests();
        PlatformPadManager::Init();
        remote.Install();
        audio::helper::ResetForTests();
        gAudioManager.PreInit();
        gAudioManager.Init();
        gAudioMain->SetMusicHandler(&music);
        NGCResetButton::ResetForTests();
        gHooks.clear();
        gExits = 0;
        FE::gHomeMenuHooks.pausePopups = [](bool pause) { gHooks.push_back(pause ? "popups paused" : "popups resumed"); };
        FE::gHomeMenuHooks.setDefaultPointerRect = [](s32 r) { gHooks.push_back("rect " + std::to_string(r)); };
        Platform::SetSystemExitHook([](const Platform::SystemExitRequest& request) {
            gExit = request;
            ++gExits;
            return true;
        });
        SetTime(0);
    }
    void TearDown() override {
        home.DeInitialise();
        Platform::SetSystemExitHook(nullptr);
        FE::gHomeMenuHooks = FE::HomeMenuHooks();
        gAudioMain->SetMusicHandler(nullptr);
        Testing::EndAudioModule();
        while (GameState::GetPlatformTRCPauseCount() > 0) {
            GameState::SetPlatformTRCPaused(false);
        }
        remote.Uninstall();
        PlatformPadManager::ResetForTests();
        Platform::ResetRemotes();
        Platform::ResetHomeMenu();
        SAS::RillAssetManagerResetForTests();
        Scene::msPreDrawDoneCallback = nullptr;
        for (iModule* module : Modules()) {
            module->mIsModuleDisabled = false;
        }
        SetTime(0);
        Legacy2DTest::TearDown();
    }

    static std::vector<iModule*> Modules() {
        return {&cModelInstanceManager::mSingleton, &cModelSkinManager::mSingleton, &cBrisaModule::mSingleton};
    }
    static void SetTime(s32 ms) {
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms);
        Morwel::Clocks::m_Clocks[0] = cTime::FromMilliseconds(ms);
    }
    // Every file of the menu loaded, but `missing`.
    void LoadAssets(const std::string& missing = "") {
        for (const char* name : {"config.txt", "home_nosave.csv", "homeBtnIcon.tpl", "HomeButtonSe.arc", "SpeakerSe.arc",
                                 "homeBtn.arc"}) {
            if (missing == name) {
                continue;
            }
            cRillFileIdentifier id;
            id.SetFileName(name, "WiiHomeMenuAsset");
            gRillAssetManager.AssetLoad(Place(std::vector<u8>(64, 0x5A)), 64, &id);
        }
    }
    // One frame at the given millisecond of both clocks with remote 0's frame; the controller steps and
    // draws.
    C::State Frame(s32 ms, const Testing::RemoteFrame& frame = {}) {
        SetTime(ms);
        remote.Add(0, frame);
        remote.Step();
        PlatformPadManager::Update();
        home.Process(0);
        BeginFrame();
        home.Render(0);
        Scene::End(false);
        return home.GetState();
    }
    static Testing::RemoteFrame Home() { return Testing::RemoteFrame().Buttons(WPAD_BUTTON_HOME); }
    // Remote 0 pointing at a menu button, A pressed or not.
    static Testing::RemoteFrame AtButton(s32 button, bool press) {
        const Platform::HomeMenuBox box = Platform::HomeMenuButtonBox(button);
        return Testing::RemoteFrame().Pointer(box.x / 304.0f, -box.y / 228.0f).Buttons(press ? WPAD_BUTTON_A : 0);
    }
    // Initialised with the assets in, past the start ban, then HOME: the menu fades down and opens.
    void Open(s32& ms) {
        SetTime(0);
        home.Initialise();
        LoadAssets();
        ms = 6000;
        ASSERT_EQ(Frame(ms), C::eState_Inactive);
        ASSERT_EQ(Frame(ms += 40, Home()), C::eState_FadingDown);
        ASSERT_EQ(Frame(ms += 120), C::eState_FadingDown) << "the fade takes 200 ms";
        ASSERT_EQ(Frame(ms += 100), C::eState_HomeMenuActive);
        // The pad layer read this frame's samples before the controller stopped its reads.
        ASSERT_EQ(Frame(ms += 40), C::eState_HomeMenuActive);
    }

    Testing::ScriptedRemote remote;
    audio::MusicHandler music;
    C home;
};

// HOME opens the menu: the game's sound, music, movie and popups pause at once and the platform pause
// joins when the library takes over; the library is created in the buffers, drawn after each frame and
// the three modules stop. Its first button closes it: the menu goes, the screen fades up over 200 ms,
// and then every pause is undone and everything the menu changed is as it was.
TEST_F(HomeMenuControllerTest, OpensPausesAndClosesWithButtonZero) {
    Scene::MaxDisplayRate_Enable = false;
    Scene::MaxDisplayRate = 2;
    cModelSkinManager::mSingleton.mIsModuleDisabled = true;  // disabled before: stays so
    home.Initialise();
    LoadAssets();
    s32 ms = 6000;
    Frame(ms);
    EXPECT_EQ(Frame(ms += 40, Home()), C::eState_FadingDown);
    EXPECT_TRUE(gAudioManager.IsGamePaused());
    EXPECT_TRUE(music.IsHeld());
    EXPECT_EQ(audio::helper::GetMixerFaderLevel(audio::helper::MakeHash("master-pfader")), 0.0f);
    EXPECT_EQ(gHooks, (std::vector<std::string>{"popups paused"}));
    EXPECT_EQ(GameState::GetPlatformTRCPauseCount(), 0u) << "the platform pause waits for the menu";
    EXPECT_FALSE(Platform::GetHomeMenuStatus().created);

    EXPECT_EQ(Frame(ms += 160), C::eState_FadingDown);
    EXPECT_EQ(Frame(ms += 41), C::eState_HomeMenuActive);
    EXPECT_EQ(GameState::GetPlatformTRCPauseCount(), 1u);
    EXPECT_TRUE(PlatformPadManager::m_InHomeMenu);
    EXPECT_TRUE(Platform::GetHomeMenuStatus().initialised);
    EXPECT_TRUE(Platform::GetHomeMenuStatus().sound);
    EXPECT_EQ(Scene::msPreDrawDoneCallback, &C::DrawWiiHomeMenu);
    EXPECT_TRUE(Scene::MaxDisplayRate_Enable);
    EXPECT_EQ(Scene::MaxDisplayRate, 1u);
    for (iModule* module : Modules()) {
        EXPECT_TRUE(module->mIsModuleDisabled) << module->GetpModuleName();
    }
    EXPECT_TRUE(PlatformPadManager::m_PointerInfo[0].m_IsActive) << "pointers on while the menu is up";
    EXPECT_EQ(Frame(ms += 40, AtButton(1, false)), C::eState_HomeMenuActive);
    EXPECT_FALSE(PlatformPadManager::m_EnablePadReads) << "the menu reads the remotes itself";
    EXPECT_EQ(Platform::GetHomeMenuStatus().focus[0], 1);
    EXPECT_GE(Platform::GetHomeMenuStatus().draws, 1u) << "drawn after the frame";

    EXPECT_EQ(Frame(ms += 40, AtButton(0, true)), C::eState_FadingUp);
    EXPECT_FALSE(Platform::GetHomeMenuStatus().created);
    EXPECT_EQ(Scene::msPreDrawDoneCallback, nullptr);
    EXPECT_FALSE(PlatformPadManager::m_InHomeMenu);
    EXPECT_FALSE(Scene::MaxDisplayRate_Enable);
    EXPECT_EQ(Scene::MaxDisplayRate, 2u);
    EXPECT_FALSE(cModelInstanceManager::mSingleton.mIsModuleDisabled);
    EXPECT_TRUE(cModelSkinManager::mSingleton.mIsModuleDisabled);
    EXPECT_FALSE(cBrisaModule::mSingleton.mIsModuleDisabled);
    EXPECT_TRUE(gAudioManager.IsGamePaused()) << "still held while fading up";
    EXPECT_EQ(GameState::GetPlatformTRCPauseCount(), 1u);

    EXPECT_EQ(Frame(ms += 160), C::eState_FadingUp);
    EXPECT_EQ(Frame(ms += 41), C::eState_Inactive);
    EXPECT_EQ(GameState::GetPlatformTRCPauseCount(), 0u);
    EXPECT_FALSE(gAudioManager.IsGamePaused());
    EXPECT_FALSE(music.IsHeld());
    EXPECT_EQ(audio::helper::GetMixerFaderLevel(audio::helper::MakeHash("master-pfader")), 1.0f);
    EXPECT_EQ(gHooks, (std::vector<std::string>{"popups paused", "rect 0", "rect 1", "rect 2", "rect 3", "popups resumed"}));
    EXPECT_FALSE(PlatformPadManager::m_PointerInfo[0].m_IsActive) << "the pointer flag as it was before";
    EXPECT_EQ(home.m_TimesOpened, 1u);
    EXPECT_EQ(home.m_ClosedBy[0], 1u);
    EXPECT_EQ(gExits, 0u);
}

// Buttons 1 and 2 close the menu too, through the reset-button handler's exits.
TEST_F(HomeMenuControllerTest, ButtonOneReturnsToTheConsoleMenu) {
    s32 ms = 0;
    Open(ms);
    EXPECT_EQ(Frame(ms += 40, AtButton(1, true)), C::eState_FadingUp);
    EXPECT_EQ(gExits, 1u);
    EXPECT_EQ(gExit.kind, Platform::SystemExit::ReturnToMenu);
    EXPECT_EQ(home.m_ClosedBy[1], 1u);
}

TEST_F(HomeMenuControllerTest, ButtonTwoResets) {
    s32 ms = 0;
    Open(ms);
    EXPECT_EQ(Frame(ms += 40, AtButton(2, true)), C::eState_FadingUp);
    EXPECT_EQ(gExits, 1u);
    EXPECT_EQ(gExit.kind, Platform::SystemExit::Restart);
    EXPECT_EQ(home.m_ClosedBy[2], 1u);
}

// Without any one of its six files the menu never opens: a press shows the blocked icon (the start ban
// long over). A strap reminder bans it too.
TEST_F(HomeMenuControllerTest, MissingAssetOrStrapReminderShowsTheBlockedIcon) {
    home.Initialise();
    LoadAssets("SpeakerSe.arc");
    EXPECT_EQ(Frame(6000, Home()), C::eState_DisplayHomeMenuBlocked);
    EXPECT_EQ(Frame(7600), C::eState_Inactive);
    LoadAssets();
    {
        Presentation::Task_WiiStrapReminder reminder;
        EXPECT_EQ(Frame(7640, Home()), C::eState_DisplayHomeMenuBlocked);
    }
    EXPECT_EQ(Frame(9200), C::eState_Inactive);
    EXPECT_EQ(Frame(9240, Home()), C::eState_FadingDown) << "all six in and no reminder: it opens";
    EXPECT_EQ(home.m_BlockedIconsShown, 2u);
}

// Without its buffers the menu still fades down and up, but the library is never created nor asked:
// the menu counts as closed at once, with no library call refused.
TEST_F(HomeMenuControllerTest, MissingBuffersCloseAtOnce) {
    home.Initialise();
    LoadAssets();
    Morwel::GlobalAllocator::GetSingleton()->Free(home.m_Buffer, C::kBufferSize);
    home.m_Buffer = nullptr;
    s32 ms = 6000;
    Frame(ms);
    Frame(ms += 40, Home());
    EXPECT_EQ(Frame(ms += 220), C::eState_FadingUp) << "opened and closed in the same frame";
    EXPECT_EQ(home.m_ClosedBy[0], 1u);
    EXPECT_FALSE(Platform::GetHomeMenuStatus().created);
    EXPECT_EQ(Platform::GetHomeMenuStatus().refusals, 0u);
    EXPECT_EQ(Scene::msPreDrawDoneCallback, nullptr);
    EXPECT_EQ(Frame(ms += 220), C::eState_Inactive);
    EXPECT_EQ(GameState::GetPlatformTRCPauseCount(), 0u);
}

// A remote that stops seeing the screen keeps its last good pointer position while its count of frames
// without one is at most 30; the frame after, the position goes off the screen to (-2, -2). A remote
// that is not connected has no sample.
TEST_F(HomeMenuControllerTest, LostPointerMovesOffScreenAfterThirtyFrames) {
    PlatformPadManager::SetPointerActive(0, true);  // as the open menu has it
    remote.Add(0, Testing::RemoteFrame().Pointer(0.25f, -0.5f));
    remote.Step();
    HBMControllerData data{};
    home.ConstructControllerData(data);
    ASSERT_NE(data.wiiCon[0].kpad, nullptr);
    EXPECT_FLOAT_EQ(data.wiiCon[0].pos.x, 0.25f);
    EXPECT_FLOAT_EQ(data.wiiCon[0].pos.y, -0.5f);
    EXPECT_EQ(data.wiiCon[1].kpad, nullptr);
    EXPECT_EQ(data.wiiCon[1].pos.x, -2.0f);
    // Frames without a usable pointer: the count is 0, 1, ... before each; above 30 the position goes.
    for (u32 frame = 1; frame <= 32; ++frame) {
        remote.Add(0, Testing::RemoteFrame().Buttons(frame == 5 ? WPAD_BUTTON_B : 0));
        remote.Step();
        home.ConstructControllerData(data);
        ASSERT_NE(data.wiiCon[0].kpad, nullptr);
        const bool moved = frame == 32;
        EXPECT_FLOAT_EQ(data.wiiCon[0].pos.x, moved ? -2.0f : 0.25f) << "frame " << frame;
        EXPECT_FLOAT_EQ(data.wiiCon[0].pos.y, moved ? -2.0f : -0.5f) << "frame " << frame;
        EXPECT_EQ(data.wiiCon[0].kpad->trig, frame == 5 ? u32{WPAD_BUTTON_B} : 0u) << "buttons from the newest sample";
    }
}

}  // namespace
