// The test disc booted into the hub by the repository's input script, for loop tests that act on the
// hub's room of entities.
#pragma once

#include <string>

#include "DPR/GamePod.h"
#include "ModuleSystem/cModuleManager.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGames.h"
#include "Vodez/VodezModule.h"
#include "Wii_pointer/WiiPointer.h"
#include "modules/MoviePlayer/SMPlayer.h"
#include "platform/input_script.h"
#include "shell_loop_fixture.h"
#include "testing/scripted_remote.h"

namespace ShellLoop {

class HubLoopTest : public ShellLoopTest {
protected:
    // As in the program: the script answers the autosave notice of an empty flash folder.
    HubLoopTest() { mWithStorageLibrary = true; }
    void TearDown() override {
        remote.Uninstall();
        StopStreaming();
        Vidra::SMPlayer::s_pPlayerFactory = nullptr;
        gQuorvaneProfileManager.Reset();
        ShellLoopTest::TearDown();
    }
    bool BootToTheHub() {
        // The render data channel carries the poses, as the program's static modules bring it.
        gVodezModule.ResetForTests();
        cModuleManager::GetMe()->Register(&gVodezModule);
        CallAgainAtBoot({&gWiiPointer});
        Vidra::SMPlayer::s_pPlayerFactory = [](const Vidra::SPlayBackConfig&) -> Vidra::AV_PLAYER* { return new TestMovie(5); };
        BootShellWithGameStreams(disc, SessionSlots(), discOptions);
        if (::testing::Test::HasFatalFailure()) {
            return false;
        }
        remote.Install();
        Platform::RemoteScript script;
        std::string error;
        EXPECT_TRUE(Platform::LoadRemoteScript(QUORVANE_SOURCE_DIR "/testing/disc/to-the-hub.input", script, error)) << error;
        remote.Add(script);
        return PollShellUntil([] { return gQuorvaneGames.m_GameState == QuorvaneGames::eDPR && gGamePod.m_State == GamePod::e_SELECTING; });
    }

    Testing::DiscFolder disc;
    Testing::TestDiscOptions discOptions;
    Testing::ScriptedRemote remote;
};

}  // namespace ShellLoop
