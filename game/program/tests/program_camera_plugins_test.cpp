// The camera plugins placed by level data, through the program: the picture-search stream's generic
// camera shows its "Generic" shot for its seconds from its first step, writing its fixed view and lens
// each step it is on, and the director then goes back to the shot it showed before; its lens holds the
// field of view and focus of its file.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "testing/test_disc.h"

#include "program_run.h"

namespace {

using ProgramTests::ProgramRun;
using ProgramTests::Keys;
using ProgramTests::KeysUnder;
using ProgramTests::RunsAlike;
using ProgramTests::RunQuickly;
using ProgramTests::Streams;
using ProgramTests::TracedLines;
using Testing::TestDisc;

// The picture-search game with remote 0 connected from the start, so the game runs rather than waiting
// for a lost remote.
ProgramRun RunThePictureSearch(const Testing::TempDir& disc) {
    const Testing::TempDir scripts;
    const std::string input = (scripts.Path() / "connected.input").string();
    std::ofstream(input) << "0 0 connect\n";
    return RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=600", "QUORVANE_TRACE=1",
                       "QUORVANE_INPUT=" + input},
                      {QUORVANE_PROGRAM_PATH, "-nobootupflow", "-game=Glimsy"});
}

TEST(ProgramCameraPlugins, TheGenericShotIsShownForItsSecondsAndLeft) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(TestDisc::Write(disc.Path(), {}, &error)) << error;
    const ProgramRun run = RunThePictureSearch(disc);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Either of the game's world streams, which hold the same.
    ASSERT_NE(Streams(run).find("eGAME slot 0 \"Glimsy"), std::string::npos) << run.output;

    // 0.4 s of 40 ms steps: on at the entity's first step, written in each of the next ten (the plugin
    // steps before its entity), off in the tenth. The view is the shot's own: from (10, 6, 4) to
    // (12, 10, 10) with a field of view of 90; the lens is the file's.
    const std::string generic = std::string(TestDisc::kGenericCamera);
    EXPECT_EQ(Keys(run, {"camera_plugins.entered", "camera_plugins.exited", "camera_plugins.steps_written"}), "1 1 10 ") << run.output;
    EXPECT_EQ(KeysUnder(run, "camera_plugins.shot."),
              (std::map<std::string, std::string>{{"1.entity", generic}, {"1.name", "Generic"}, {"1.state", "off"},
                                                  {"1.from.x", "10.0000"}, {"1.from.y", "6.0000"}, {"1.from.z", "4.0000"},
                                                  {"1.to.x", "12.0000"}, {"1.to.y", "10.0000"}, {"1.to.z", "10.0000"},
                                                  {"1.fov", "90.0000"}}))
        << run.output;
    EXPECT_EQ(KeysUnder(run, "camera_plugins.lens."),
              (std::map<std::string, std::string>{{"1.entity", generic}, {"1.fov", "35.0000"}, {"1.focus_distance", "2.5000"},
                                                  {"1.focus_range", "1.5000"}}))
        << run.output;

    // The shot reached the screen and was left for the one shown before it.
    const std::vector<std::string> cuts = TracedLines(run.output, "CameraManager: cut from ");
    std::string before;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const std::size_t to = cuts[i].find(" to \"Generic\"");
        if (to != std::string::npos) {
            before = cuts[i].substr(0, to);
            EXPECT_EQ(cuts[i + 1], "\"Generic\" to " + before) << run.output;
        }
    }
    EXPECT_FALSE(before.empty()) << run.output;

    EXPECT_TRUE(RunsAlike(run, RunThePictureSearch(disc), {"camera_plugins."}));
}

}  // namespace
