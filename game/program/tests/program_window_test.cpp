// The program in a window (QUORVANE_WINDOW=1): refused without a display, the same run and pictures as
// headless when an input script drives it, and on a real X server where the host has one.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_run.h"
#include "testing/host_events.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

namespace {

using namespace ProgramTests;

// The host's display settings of this test process, gone for a test and put back after it.
class WithoutDisplay {
public:
    WithoutDisplay() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            mSaved.emplace_back(value != nullptr ? value : "");
            mWasSet.push_back(value != nullptr);
            unsetenv(name);
        }
    }
    ~WithoutDisplay() {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (mWasSet[i]) setenv(kNames[i], mSaved[i].c_str(), 1);
            else unsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER"};
    std::vector<std::string> mSaved;
    std::vector<bool> mWasSet;
};

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Without a display the window is refused in one line naming the setting, with exit code 2, before
// anything starts.
TEST(ProgramWindow, RefusedWithoutADisplay) {
    const WithoutDisplay headless;
    Testing::TempDir disc;
    const ProgramRun run = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=5", "QUORVANE_WINDOW=1"});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    const std::string why = Testing::HostEventsAvailable()
                                ? "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)"
                                : "this build has no window support (SDL2 was not found when it was configured)";
    EXPECT_EQ(run.output, "quorvane: QUORVANE_WINDOW=1: " + why + "\n");
}

// SDL2 is loaded when a window opens, not when the program starts: with a file of its name that is no
// library first on the search path, a headless run plays as ever, and a run asking for a window is
// refused in one line naming SDL2 and that file, with exit code 2.
TEST(ProgramWindow, SdlIsLoadedOnlyWhenTheWindowOpens) {
    if (!Testing::HostEventsAvailable()) GTEST_SKIP() << "this build has no window support (SDL2 was not found)";
    Testing::TempDir disc, libraries;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const std::string broken = libraries.Write("libSDL2-2.0.so.0", "not a library\n").string();
    const WithoutDisplay saved;
    const char* searched = std::getenv("LD_LIBRARY_PATH");
    const std::string searchedBefore = searched != nullptr ? searched : "";
    setenv("LD_LIBRARY_PATH", libraries.Path().c_str(), 1);
    const ProgramRun headless = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=30"});
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const ProgramRun windowed = RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=30", "QUORVANE_WINDOW=1"});
    if (searched != nullptr) setenv("LD_LIBRARY_PATH", searchedBefore.c_str(), 1);
    else unsetenv("LD_LIBRARY_PATH");

    EXPECT_EQ(headless.exitCode, 0) << headless.output;
    EXPECT_EQ(Key(headless, "loop.passes"), "30") << headless.output;
    EXPECT_EQ(windowed.exitCode, 2) << windowed.output;
    const std::string refused = "quorvane: QUORVANE_WINDOW=1: no window can open: SDL2 cannot be loaded (" + broken;
    EXPECT_EQ(windowed.output.rfind(refused, 0), 0u) << windowed.output;
    EXPECT_EQ(windowed.output.find('\n'), windowed.output.size() - 1) << windowed.output;
}

// Driven by the to-the-hub script, a run in a window goes the way the headless run goes (one digest,
// the hub reached) and its screenshots are the headless run's, byte for byte: the window changes nothing
// but where the pictures go.
TEST(ProgramWindow, AScriptedRunInAWindowIsTheHeadlessRun) {
    if (!Testing::HostEventsAvailable()) GTEST_SKIP() << "this build has no window support (SDL2 was not found)";
    Testing::TempDir disc, nand, headlessShots;
    ProgramRun headless;
    const std::string passes = "QUORVANE_SCREENSHOT_PASSES=60,200,900";
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    headless = RunToTheHub(disc, nand, {"QUORVANE_SCREENSHOTS=" + headlessShots.Path().string(), passes});
    ASSERT_EQ(headless.exitCode, 0) << headless.output;

    const WithoutDisplay saved;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Testing::TempDir nandAgain, windowShots;
    const ProgramRun windowed =
        RunToTheHub(disc, nandAgain, {"QUORVANE_WINDOW=1", "QUORVANE_SCREENSHOTS=" + windowShots.Path().string(), passes});
    ASSERT_EQ(windowed.exitCode, 0) << windowed.output;
    EXPECT_EQ(Keys(windowed, {"shell.state", "shell.movie_state"}), "eDPR 0 ") << windowed.output;
    EXPECT_TRUE(RunsAlike(headless, windowed, {"quorvane: remote 0 pressed ", "quorvane: remote 1 pressed "}));
    for (const char* shot : {"pass-000060.png", "pass-000200.png", "pass-000900.png"}) {
        const std::string picture = FileBytes(headlessShots.Path() / shot);
        EXPECT_FALSE(picture.empty()) << shot;
        EXPECT_TRUE(picture == FileBytes(windowShots.Path() / shot)) << shot << " differs";
    }
}

// With the mouse alone a person plays the front end in the window. The events of
// testing/disc/mouse-to-the-dress-up.events go into the window's queue as a person's would: clicks answer
// the strap notice, press start, the autosave notice and the title menu, the right button turns the pod
// wall to the my-stuff set, and the pointer on the window's left picks the mascot's pod, whose click opens
// the dress-up. A script line that is no event refuses the window in one line, with exit code 2.
TEST(ProgramWindow, TheMouseAloneReachesTheDressUp) {
    if (!Testing::HostEventsAvailable()) GTEST_SKIP() << "this build has no window support (SDL2 was not found)";
    Testing::TempDir disc, nand;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const WithoutDisplay saved;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::vector<std::string> settings = {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                               "QUORVANE_WINDOW=1"};
    std::vector<std::string> played = settings;
    played.insert(played.end(), {"QUORVANE_FRAMES=1250",
                                 "QUORVANE_WINDOW_EVENTS=" QUORVANE_SOURCE_DIR "/testing/disc/mouse-to-the-dress-up.events"});
    const ProgramRun run = RunQuickly(played, {ProgramPath()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Keys(run, {"shell.state", "hub.state", "hub.pod_name"}), "eDPR e_KRP_CUSTOMISE_MANAGER Gamepod_KrpCustomise ")
        << run.output;
    const std::string screens = Key(run, "screens.entered");
    const std::string last = "cFeMyStuff (WiiMyStuffButtonOverlay.fng), cFeKRPMainMenu (KRPMainMenu.fng)";
    EXPECT_TRUE(screens.size() >= last.size() && screens.compare(screens.size() - last.size(), last.size(), last) == 0)
        << screens;
    // Five clicks of the left button (A) and one of the right (B), each a press of its own.
    const std::string pressed = Key(run, "remote.0.pressed");
    EXPECT_NE(pressed.find("Button1 x5"), std::string::npos) << pressed;
    EXPECT_NE(pressed.find("Button2 x1"), std::string::npos) << pressed;

    const Testing::TempDir scripts;
    const std::string bad = (scripts.Path() / "bad.events").string();
    std::ofstream(bad) << "# a click\n10 click left\n20 click middle\n";
    std::vector<std::string> refused = settings;
    refused.insert(refused.end(), {"QUORVANE_FRAMES=10", "QUORVANE_WINDOW_EVENTS=" + bad});
    const ProgramRun badRun = RunQuickly(refused, {ProgramPath()});
    EXPECT_EQ(badRun.exitCode, 2);
    EXPECT_EQ(badRun.output, "quorvane: QUORVANE_WINDOW_EVENTS=" + bad +
                                 ": line 3 is not an event after a pass that does not go back: \"20 click middle\"\n");
}

// On a real X server (Xvfb) the window opens, shows the passes and the run ends in order.
TEST(ProgramWindow, PlaysOnAnXServer) {
    if (access("/usr/bin/xvfb-run", X_OK) != 0) {
        GTEST_SKIP() << "xvfb-run is not installed: the window is not tried on an X server here";
    }
    if (!Testing::HostEventsAvailable()) GTEST_SKIP() << "this build has no window support (SDL2 was not found)";
    const WithoutDisplay saved;
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const ProgramRun run = RunProgram({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=120", "QUORVANE_WINDOW=1"},
                                      [](pid_t, const std::string&) { return true; },
                                      {"/usr/bin/xvfb-run", "-a", ProgramPath()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("quorvane: started, main loop running"), std::string::npos) << run.output;
    EXPECT_TRUE(ProgramTests::HasKey(run, "remote.0.pressed")) << "the window's remote is tallied\n" << run.output;
}

}  // namespace
