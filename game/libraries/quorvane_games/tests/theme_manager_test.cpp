// Room themes on the hub room's entities (the animated lift doors finished by hand) and named streams
// that load when the test says: stepping through the themes from the saved one, the game-show theme
// that is loaded but never saved with its companion stream, the automatic switch from the theme pods,
// leaving, the fallback for a refused stream, the record and the hub playlists.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "DPR/DPR.h"
#include "DPR/GamePod.h"
#include "DPR/Lift.h"
#include "DPR/ThemeManager.h"
#include "Jukebox/Jukebox.h"
#include "Jukebox/QuorvaneMusicPlayer.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "fake_streams.h"
#include "hub_world_fixture.h"
#include "input/InputManager.h"
#include "presentation/AnimManager/AnimManager.h"
#include "qd_core/MemoryStream.h"
#include "testing/anim_file_writer.h"

namespace {

using Strings = std::vector<std::string>;

ThemeManager_SaveData& MainRecord() { return gThemeManager_SaveData[ISaveData::mMainPlayer_ProfileIndex]; }

class ThemeManagerTest : public HubWorld::HubWorldFixture {
protected:
    void SetUp() override {
        HubWorldFixture::SetUp();
        ResetAll();
        LoadHub(true);
        gLift.mLiftDoors.Register("liftDoors");
        gAnimAssetHandler.ResetForTests();
        for (const char* name : {"fe_gsw_lift_cam_08", "Camera_Lift_to_Gamepod", "fe_lift_gsw_lift_Environment_cam"}) {
            LoadAnim(name);
        }
        gThemeManager.m_Camera = &QuorvaneGameBase::GetCamera();
        gThemeManager.Init();
        gThemeManager.Load();
        ASSERT_TRUE(streams.Complete("Theme_Penthouse"));
        streams.TakeRequests();
    }
    void TearDown() override {
        gAnimAssetHandler.ResetForTests();
        ResetAll();
        // A waiting handle leaves its pending list; a bound one forgets the entity the world takes away.
        const auto release = [](HybridRef& handle) {
            if (handle.GetpHybrid() == nullptr) {
                handle.UnRegister();
            } else {
                HybridRefForgetForTests(handle);
            }
        };
        gLift.VisitHandlesForTests(release);
        gThemeManager.VisitHandlesForTests(release);
        HubWorldFixture::TearDown();
    }
    static void ResetAll() {
        gThemeManager.m_State = ThemeManager::e_NONE;
        gThemeManager.m_AutomatedSelection = false;
        gThemeManager.m_CurrentLoadedTheme = -1;
        gThemeManager.m_LastLoadedID = -1;
        gThemeManager.m_Theme.loading = false;
        gThemeManager.m_Timer.Reset();
        gThemeManager.m_KrumpleAnimTimer.Reset();
        gGamePod.ResetForTests();
        gLift.ResetForTests();
        gQuorvaneProfileManager.Reset();
        ISaveData::mMainPlayer_ProfileIndex = ISaveData::kFirstGuestProfile;
        MainRecord().SetDefaults();
        InputManager::ResetForTests();
        QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
        camera.mActive = false;
        camera.m_CameraActive = 0;
        camera.m_Blending = QuorvaneRailCamera::e_NONE;
        camera.m_AnimPlayer.m_AnimationAsset = nullptr;
    }
    void LoadAnim(const char* name) {
        mBlocks.push_back(Testing::AnimFileWriter().PolyLine("translateX", {{0.0f, 0.0f}, {1.0f, 1.0f}}).Build());
        cRillFileIdentifier id;
        id.SetFileName(name, "ANIM");
        std::vector<u8>& block = mBlocks.back();
        ASSERT_TRUE(gAnimAssetHandler.Init(block.data(), static_cast<u32>(block.size()), &id));
    }
    // The camera animation started last, "" for none; then forgotten.
    static std::string TakeCamera() {
        QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
        std::string name;
        for (const char* candidate : {"fe_gsw_lift_cam_08", "Camera_Lift_to_Gamepod", "fe_lift_gsw_lift_Environment_cam"}) {
            if (camera.m_AnimPlayer.m_AnimationAsset != nullptr && camera.m_AnimPlayer.m_AnimationAsset == g_AnimManager.GetAnimData(candidate)) {
                name = candidate;
            }
        }
        camera.m_AnimPlayer.m_AnimationAsset = nullptr;
        camera.m_Blending = QuorvaneRailCamera::e_NONE;
        return name;
    }
    void Step(s32 ms = 40) {
        Advance(ms);
        gThemeManager.Update();
    }
    static void FinishDoors() { FinishAnimation("liftDoors"); }
    static void Hold(eQuorvaneInputs button, bool held) {
        InputManager::mQuorvaneStruct[InputManager::GetActiveControllerIndex()].aButtons[button].Set(held, true);
    }
    // Up or down for one step, released again.
    void Tap(eQuorvaneInputs button) {
        Hold(button, true);
        Step();
        Hold(button, false);
    }
    // From the selector: a step to another theme runs until the selector is back with the doors open.
    void SwitchAndReturn(eQuorvaneInputs button, const char* loads) {
        Step(800);  // the repeat wait of an earlier step is over
        Tap(button);
        ASSERT_EQ(gThemeManager.m_State, ThemeManager::e_SWITCH_CLOSE_DOORS);
        Step();  // open doors close first
        FinishDoors();
        Step();
        if (loads != nullptr) {
            ASSERT_EQ(gThemeManager.m_State, ThemeManager::e_SWITCH_UNLOAD_PACK);
            Step();
            EXPECT_EQ(gThemeManager.m_State, ThemeManager::e_SWITCH_UNLOAD_PACK) << "nothing moves while the stream loads";
            ASSERT_TRUE(streams.Complete(loads));
        }
        Step();
        EXPECT_TRUE(gLift.AreDoorsOpen()) << "the doors open while the switch settles";
        FinishDoors();
        Step(1000);
        Step();
        ASSERT_EQ(gThemeManager.m_State, ThemeManager::e_UPDATE);
    }
    // Into the selector of a visit.
    void Visit() {
        hub.ChangeState(DPR::e_THEME_MANAGER);
        EXPECT_EQ(TakeCamera(), "fe_gsw_lift_cam_08");
        gLift.OpenDoors();
        FinishDoors();
        Step();
        ASSERT_EQ(gThemeManager.m_State, ThemeManager::e_UPDATE);
        Step(3000);  // the selector waits while the camera arrives
    }

    Testing::FakeStreams streams;
    DPR hub;
    std::deque<std::vector<u8>> mBlocks;
};

// From saved theme 0: up chooses the game-show room (3), which is loaded but not saved, so up again
// reopens on theme 3 without loading and down then chooses theme 1, which is saved; the game-show
// theme brings the companion of the room it replaced, and any other theme sends it away.
TEST_F(ThemeManagerTest, StepsFromTheSavedThemeAndTheGameShowThemeIsNeverSaved) {
    ASSERT_NO_FATAL_FAILURE(Visit());
    ASSERT_NO_FATAL_FAILURE(SwitchAndReturn(eDPadUp, "Theme_GameShow"));
    EXPECT_EQ(streams.TakeRequests(), (Strings{"eTHEME Theme_GameShow", "eGAMESHOW GameShow_Penthouse_Theme"}));
    EXPECT_EQ(gThemeManager.GetCurrentTheme(), ThemeManager::e_PENTHOUSE);
    EXPECT_EQ(gThemeManager.m_CurrentLoadedTheme, ThemeManager::e_GAMESHOW);

    ASSERT_NO_FATAL_FAILURE(SwitchAndReturn(eDPadUp, nullptr));
    EXPECT_TRUE(streams.TakeRequests().empty()) << "the theme already loaded is only shown again";

    ASSERT_NO_FATAL_FAILURE(SwitchAndReturn(eDPadDown, "Theme_LasVegas"));
    EXPECT_EQ(streams.TakeRequests(), Strings{"eTHEME Theme_LasVegas"});
    EXPECT_FALSE(streams.Holds("GameShow_Penthouse_Theme"));
    EXPECT_EQ(gThemeManager.GetCurrentTheme(), ThemeManager::e_LAS_VEGAS);
    EXPECT_EQ(gGamePod.m_SaveRequests, 0u) << "choosing saves the record, not the profile";
}

// From saved theme 2 a step down also reaches the game-show theme, whose companion is the Tokyo one.
TEST_F(ThemeManagerTest, FromTokyoTheGameShowThemeBringsTheTokyoCompanion) {
    gThemeManager.Load(ThemeManager::e_TOKYO);
    ASSERT_TRUE(streams.Complete("Theme_Tokyo"));
    EXPECT_EQ(gThemeManager.GetCurrentTheme(), ThemeManager::e_TOKYO);
    streams.TakeRequests();
    ASSERT_NO_FATAL_FAILURE(Visit());
    ASSERT_NO_FATAL_FAILURE(SwitchAndReturn(eDPadDown, "Theme_GameShow"));
    EXPECT_EQ(streams.TakeRequests(), (Strings{"eTHEME Theme_GameShow", "eGAMESHOW GameShow_Tokyo_Theme"}));
    EXPECT_EQ(gThemeManager.GetCurrentTheme(), ThemeManager::e_TOKYO);
}

// Sideways input changes nothing but holds the next step off for 0.75 s; so does a step.
TEST_F(ThemeManagerTest, SidewaysInputOnlyDelaysTheNextStep) {
    ASSERT_NO_FATAL_FAILURE(Visit());
    Step(800);
    InputManager::mQuorvaneStruct[InputManager::GetActiveControllerIndex()].LeftStickX = 0.6f;
    Step();
    InputManager::mQuorvaneStruct[InputManager::GetActiveControllerIndex()].LeftStickX = 0.0f;
    EXPECT_EQ(gThemeManager.m_State, ThemeManager::e_UPDATE);
    Hold(eDPadDown, true);
    Step(700);
    EXPECT_EQ(gThemeManager.m_State, ThemeManager::e_UPDATE) << "still held off";
    Step(50);
    EXPECT_EQ(gThemeManager.m_State, ThemeManager::e_SWITCH_CLOSE_DOORS);
    EXPECT_EQ(gThemeManager.m_PendingLoadID, ThemeManager::e_LAS_VEGAS);
}

// A theme pod's switch shows no choices: the doors close, the theme loads, the doors reopen, the return
// camera starts 0.2 s after they began to open, and the hub goes back to the pod wall, writing the
// profile with the new theme as the visit ends.
TEST_F(ThemeManagerTest, TheAutomaticSwitchClosesLoadsReopensAndLeaves) {
    gLift.OpenDoors();
    FinishDoors();
    hub.ChangeState(DPR::e_THEME_MANAGER);
    gThemeManager.TriggerAutomatedSelection(ThemeManager::e_TOKYO);
    TakeCamera();
    Step();
    EXPECT_EQ(gThemeManager.m_State, ThemeManager::e_SWITCH_CLOSE_DOORS);
    Step();
    EXPECT_FALSE(gLift.AreDoorsOpen());
    FinishDoors();
    Step();
    EXPECT_EQ(gThemeManager.m_State, ThemeManager::e_SWITCH_UNLOAD_PACK);
    EXPECT_EQ(gThemeManager.m_UnloadID, ThemeManager::e_PENTHOUSE);
    ASSERT_TRUE(streams.Complete("Theme_Tokyo"));
    Step();
    EXPECT_TRUE(gLift.AreDoorsOpen()) << "opening";
    Step(160);
    EXPECT_EQ(TakeCamera(), "");
    Step(40);
    EXPECT_EQ(TakeCamera(), "fe_lift_gsw_lift_Environment_cam");
    Step(1000);
    EXPECT_EQ(gThemeManager.m_State, ThemeManager::e_SWITCH_OPEN_DOORS);
    EXPECT_EQ(gThemeManager.m_UnloadID, 0);
    FinishDoors();
    Step();
    EXPECT_EQ(gThemeManager.m_State, ThemeManager::e_LEAVE);
    const u32 saves = gQuorvaneProfileManager.m_SaveRequests;
    gQuorvaneProfileManager.mMemCardEnabled = true;
    Step();
    EXPECT_EQ(hub.m_State, DPR::e_GAME_POD);
    EXPECT_FALSE(gThemeManager.IsActive());
    EXPECT_EQ(gQuorvaneProfileManager.m_SaveRequests, saves + 1);
    // The changed theme is written as the visit ends, not left pending for a save point that never comes.
    EXPECT_FALSE(gQuorvaneProfileManager.mPendingSave) << "a save of the new theme started";
    EXPECT_NE(gQuorvaneProfileManager.mSaveDelayTimer.m_State, GameTimer::STATE_STOPPED) << "the save's cooldown runs";
    EXPECT_EQ(gThemeManager.GetCurrentTheme(), ThemeManager::e_TOKYO);
    EXPECT_EQ(gQuorvaneGames.m_GameState, QuorvaneGames::eDPR);
}

// Back plays the camera to the pod wall and leaves once the camera has stopped; leaving asks for a save.
TEST_F(ThemeManagerTest, BackLeavesOnceTheCameraStopsAndRequestsASave) {
    ASSERT_NO_FATAL_FAILURE(Visit());
    Hold(eButton2, true);
    QuorvaneGameBase::GetCamera().m_CameraActive = 1;
    Step();
    EXPECT_EQ(gThemeManager.m_State, ThemeManager::e_LEAVE);
    QuorvaneGameBase::GetCamera().m_CameraActive = 0;
    EXPECT_EQ(TakeCamera(), "Camera_Lift_to_Gamepod");
    QuorvaneGameBase::GetCamera().m_CameraActive = 1;
    QuorvaneGameBase::GetCamera().m_Blending = QuorvaneRailCamera::e_ANIM;
    const u32 saves = gQuorvaneProfileManager.m_SaveRequests;
    Step();
    EXPECT_EQ(hub.m_State, DPR::e_THEME_MANAGER) << "the camera still moves";
    QuorvaneGameBase::GetCamera().m_Blending = QuorvaneRailCamera::e_NONE;
    QuorvaneGameBase::GetCamera().m_CameraActive = 0;
    gQuorvaneProfileManager.mMemCardEnabled = true;
    Step();
    EXPECT_EQ(hub.m_State, DPR::e_GAME_POD);
    EXPECT_EQ(gQuorvaneProfileManager.m_SaveRequests, saves + 1);
    EXPECT_TRUE(gQuorvaneProfileManager.mPendingSave) << "an unchanged theme waits for the next save point";
}

// A refused theme stream loads theme 0, which becomes the saved theme, and the accepted theme stays the
// one before; when theme 0 is refused too nothing is awaited. The lift's LoadNow acts only when idle on
// another theme.
TEST_F(ThemeManagerTest, ARefusedStreamFallsBackToThemeZero) {
    gThemeManager.Load(ThemeManager::e_LAS_VEGAS);
    ASSERT_TRUE(streams.Complete("Theme_LasVegas"));
    streams.refused = {"Theme_Tokyo"};
    streams.TakeRequests();
    gThemeManager.Load(ThemeManager::e_TOKYO);
    EXPECT_EQ(streams.TakeRequests(), (Strings{"eTHEME Theme_Tokyo", "eTHEME Theme_Penthouse"}));
    EXPECT_EQ(gThemeManager.GetCurrentTheme(), ThemeManager::e_PENTHOUSE);
    EXPECT_EQ(gThemeManager.m_CurrentLoadedTheme, ThemeManager::e_LAS_VEGAS);
    EXPECT_EQ(gThemeManager.m_LastLoadedID, ThemeManager::e_PENTHOUSE);
    EXPECT_TRUE(gThemeManager.m_Theme.loading);

    streams.refused = {"Theme_Tokyo", "Theme_Penthouse"};
    gThemeManager.Load(ThemeManager::e_TOKYO);
    EXPECT_FALSE(gThemeManager.m_Theme.loading) << "nothing is on its way";

    streams.refused.clear();
    streams.TakeRequests();
    gThemeManager.LoadNow(ThemeManager::e_LAS_VEGAS);
    EXPECT_TRUE(streams.TakeRequests().empty()) << "the theme accepted last";
    gThemeManager.LoadNow(-1);
    gThemeManager.m_State = ThemeManager::e_UPDATE;
    gThemeManager.LoadNow(ThemeManager::e_TOKYO);
    EXPECT_TRUE(streams.TakeRequests().empty()) << "a visit is running";
    gThemeManager.m_State = ThemeManager::e_NONE;
    gThemeManager.LoadNow(ThemeManager::e_TOKYO);
    EXPECT_EQ(streams.TakeRequests(), Strings{"eTHEME Theme_Tokyo"});
    EXPECT_EQ(gThemeManager.m_LastLoadedID, ThemeManager::e_TOKYO);
}

// Four big-endian bytes, default 0; a stored id that names no theme reads as 0, so nothing indexes the
// theme tables with it; a short stream changes nothing.
TEST(ThemeRecord, BytesDefaultsAndIdsOutsideTheTable) {
    ThemeManager_SaveData record(5);
    EXPECT_EQ(record.m_AssetID, 0);
    record.m_AssetID = 2;
    u8 bytes[8] = {};
    MemoryOutputStream out(bytes, sizeof bytes);
    record.Serialise(out);
    EXPECT_EQ(out.BytesWritten(), 4);
    EXPECT_EQ(std::vector<u8>(bytes, bytes + 4), (std::vector<u8>{0, 0, 0, 2}));

    const struct {
        std::vector<u8> stored;
        s32 theme;
    } cases[] = {{{0, 0, 0, 3}, 3}, {{0, 0, 0, 4}, 0}, {{0xFF, 0xFF, 0xFF, 0xFF}, 0}, {{0x01, 0, 0, 1}, 0}};
    for (const auto& c : cases) {
        ThemeManager_SaveData read(5);
        read.m_AssetID = 1;
        MemoryInputStream in(c.stored.data(), static_cast<s32>(c.stored.size()));
        EXPECT_TRUE(read.Deserialise(in));
        EXPECT_EQ(read.m_AssetID, c.theme) << static_cast<int>(c.stored[3]);
    }
    ThemeManager_SaveData kept(5);
    kept.m_AssetID = 2;
    const u8 shortStream[3] = {0, 0, 0};
    MemoryInputStream in(shortStream, 3);
    EXPECT_FALSE(kept.Deserialise(in));
    EXPECT_EQ(kept.m_AssetID, 2);
}

// The hub playlist follows the saved theme (New York for the penthouse, the game show and anything
// else), played at random; a named playlist the player lacks changes nothing.
TEST(ThemePlaylists, TheHubPlaylistFollowsTheSavedTheme) {
    QuorvaneMusic::gJukebox.Init();
    QuorvaneMusic::cQuorvaneMusicPlayer* player = QuorvaneMusic::cQuorvaneMusicPlayer::Instance();
    ThemeManager_SaveData& record = MainRecord();
    const struct {
        s32 theme;
        const char* playlist;
    } cases[] = {{0, "Playlist_New_York"}, {1, "Playlist_Las_Vegas"}, {2, "Playlist_Tokyo"}, {3, "Playlist_New_York"}, {9, "Playlist_New_York"}};
    for (const auto& c : cases) {
        record.m_AssetID = c.theme;
        player->m_PlayMode = QuorvaneMusic::ePlayMode_Sequential;
        player->Stop();
        gThemeManager.PlayMusic(nullptr);
        ASSERT_NE(player->m_pActivePlaylist, nullptr);
        EXPECT_STREQ(player->m_pActivePlaylist->m_PlaylistName, c.playlist) << c.theme;
        EXPECT_EQ(player->m_PlayMode, QuorvaneMusic::ePlayMode_Random);
        EXPECT_EQ(player->m_PlayState, QuorvaneMusic::ePlayState_ChangingTracks);
    }
    record.m_AssetID = 1;
    gThemeManager.PlayMusic(nullptr);
    player->Stop();
    gThemeManager.PlayMusic("Playlist_Nowhere");
    EXPECT_EQ(player->m_PlayState, QuorvaneMusic::ePlayState_Stopped);
    EXPECT_STREQ(player->m_pActivePlaylist->m_PlaylistName, "Playlist_Las_Vegas");
    record.SetDefaults();
}

}  // namespace
