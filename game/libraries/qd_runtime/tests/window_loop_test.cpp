// A person at the window: the mouse's click reaches the booted game as the remote's A does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/cFeBootScreens.h"
#include "Wii_pointer/WiiPointer.h"
#include "platform/gx_device.h"
#include "platform/host_window.h"
#include "platform/settings.h"
#include "platform/wpad.h"
#include "shell_loop_fixture.h"
#include "testing/disc_folder.h"
#include "testing/host_events.h"

namespace {

class WindowLoopTest : public ShellLoop::ShellLoopTest {
protected:
    void TearDown() override {
        Platform::WindowStop();
        Platform::GxDeviceEnable(false);
        Platform::Settings().window = false;
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        ShellLoopTest::TearDown();
    }
};

bool StrapNoticeShown() { return dynamic_cast<cFeWiiStrap*>(GetCurrentGUIScreen()->m_Package) != nullptr; }

// The strap notice waits for A: a click of the left button in the window (held a few passes, as a
// person's click is) answers it, with the window's remote 0 the only remote there is.
TEST_F(WindowLoopTest, AClickPassesTheStrapNotice) {
    if (!Testing::HostEventsAvailable()) GTEST_SKIP() << "this build has no window support (SDL2 was not found)";
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Software drawing: the offscreen driver's GL would load Mesa, whose allocations outlive its unloading.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    CallAgainAtBoot({&gWiiPointer});
    Testing::DiscFolder disc;
    ASSERT_NO_FATAL_FAILURE(BootShellWithGameStreams(disc, SessionSlots()));
    Platform::Settings().window = true;
    std::string problem;
    ASSERT_TRUE(Platform::WindowStart(problem)) << problem;

    ASSERT_TRUE(PollShellUntil(StrapNoticeShown));
    for (int step = 0; step < 30; ++step) StepShell();
    ASSERT_TRUE(StrapNoticeShown()) << "nothing but a press moves on";
    EXPECT_TRUE(Platform::RemoteIsConnected(0)) << "the window's remote";
    for (int click = 0; click < 10 && StrapNoticeShown(); ++click) {
        Testing::PushHostMouseButton(320, 224, true);
        for (int step = 0; step < 3; ++step) StepShell();
        Testing::PushHostMouseButton(320, 224, false);
        for (int step = 0; step < 10 && StrapNoticeShown(); ++step) StepShell();
    }
    EXPECT_FALSE(StrapNoticeShown()) << "the click answered the strap notice";
}

}  // namespace
