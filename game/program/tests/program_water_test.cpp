// The intro stream's water surface through the program: it steps with every cell inside its bounds,
// is drawn as a disc of water below the intro's static camera, and leaves the run deterministic.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/types.h"
#include "program_picture.h"
#include "program_run.h"
#include "testing/golden.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

namespace {

using ProgramTests::HasKey;
using ProgramTests::Key;
using ProgramTests::Keys;
using ProgramTests::Number;
using ProgramTests::ProgramRun;
using ProgramTests::RunsAlike;

// The program in fast-forward for `passes` passes with `extra` settings, the remote pressing A at the
// strap notice and nothing more: the intro's water is there only until press start, and the picture
// comes back from the global data's cut to black with the global script's fade-in, 5 s after that data
// has loaded, so a player who waits at press start sees it.
ProgramTests::ProgramRun RunToPressStart(const Testing::TempDir& disc, int passes, const std::vector<std::string>& extra = {}) {
    const std::filesystem::path script = disc.Path() / "strap.input";
    std::ofstream(script) << "120-125 0 buttons=A\n";
    std::vector<std::string> settings = {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=" + std::to_string(passes),
                                         "QUORVANE_INPUT=" + script.string()};
    settings.insert(settings.end(), extra.begin(), extra.end());
    return ProgramTests::RunQuickly(settings, {ProgramTests::ProgramPath()});
}

// The water's facts: surfaces, steps, drops, largest height, checksum, meshes.
struct WaterLine {
    unsigned long long surfaces = 0, steps = 0, drops = 0, meshes = 0;
    float largest = 1.0f;
    std::string checksum;
};
bool ParseWater(const ProgramRun& run, WaterLine& water) {
    if (!HasKey(run, "water.surfaces") || !HasKey(run, "water.largest_height")) return false;
    water.surfaces = Number(run, "water.surfaces");
    water.steps = Number(run, "water.steps");
    water.drops = Number(run, "water.drops");
    water.meshes = Number(run, "water.meshes");
    water.largest = std::stof(Key(run, "water.largest_height"));
    water.checksum = Key(run, "water.checksum");
    return true;
}

// Over the whole way to the hub the intro's water is made, stepped once per logic step while its stream
// is loaded and destroyed with it; drops land every 0.1 to 0.3 s and no cell ever leaves +-0.03. A second
// run goes through the same states: one digest, one checksum.
TEST(ProgramWater, StepsWithinBoundsAndTwoRunsGiveOneDigest) {
    ProgramRun runs[2];
    for (ProgramRun& run : runs) {
        const Testing::TempDir disc;
        const Testing::TempDir nand;
        ASSERT_TRUE(ProgramTests::RunTheTestDiscToTheHub(disc, nand, run));
        const std::string& line = run.output;
        WaterLine water;
        ASSERT_TRUE(ParseWater(run, water)) << run.output;
        EXPECT_EQ(water.surfaces, 1u);
        EXPECT_GE(water.steps, 25u) << "the intro stays loaded for more than a second";
        EXPECT_GE(water.drops, water.steps / 8) << line;
        EXPECT_LE(water.drops, water.steps / 2 + 1) << line;
        EXPECT_GT(water.largest, 0.0f);
        EXPECT_LE(water.largest, 0.03f);
        EXPECT_GE(water.meshes, water.steps / 2) << "drawn in the frames while the intro is loaded";
        // The legacy kinds lived and went with the same stream.
        for (const std::string kind : {"HybridWaterSurface", "HybridBezier", "HybridBezierDeviation", "HybridBezierNpcSpeed",
                                       "HybridNpcControlArea", "HybridSplasher", "HybridCombatAI", "HybridTimeOfDaySky"}) {
            EXPECT_EQ(Keys(run, {"entities." + kind + ".created", "entities." + kind + ".destroyed"}), "1 1 ") << kind;
            EXPECT_TRUE(HasKey(run, "entities." + kind + ".stepped")) << kind;
        }
        EXPECT_EQ(Keys(run, {"entities.HybridTrinityObject.created", "entities.HybridTrinityObject.destroyed",
                             "entities.HybridTrinityObject.stepped"}),
                  "1 1 1 ")
            << "it switched itself off on its first step";
        EXPECT_EQ(Key(run, "digest").size(), 16u) << run.output;
    }
    EXPECT_TRUE(RunsAlike(runs[0], runs[1], {"water."}));
}

// At pass 600, once the fade-in is over, the press-start screen shows over the intro's static camera (on a disc without its
// background movie): at (0, 2, 6) looking along -z
// with a 60-degree field across the 4:3 picture (cot 30 degrees = 1.7321 on x, x 4 / 3 = 2.3094 on y).
// The water's centre (0, 0.5, 1) lies 5 units ahead and 1.5 below: row 224 + 224 x 2.3094 x 1.5 / 5 = 379,
// column 320. Its far rim (z -1, 7 ahead) is at row 335. The mesh spans x +-1.935 (columns 320 +- 554.3 x
// 1.935 / 5 = 105 to 534 at the centre's depth), cut to the disc of radius 2. Inside, the water shows its
// paint (RGB5A3 6, 14, 24: blue); outside, the black of the empty view.
TEST(ProgramGolden, TheIntroWaterSurface) {
    Testing::TempDir disc;
    Testing::TempDir shots;
    std::string error;
    constexpr int kShot = 600;
    // Without the press-start screen's background movie, which would cover the intro's view.
    Testing::TestDiscOptions options;
    for (const std::string& language : Testing::TestDisc::GameLanguages()) {
        options.without.insert("Movies/" + language + "/" + Testing::TestDisc::kBootBackgroundMovie + ".vp6");
    }
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), options, &error)) << error;
    const ProgramTests::ProgramRun run =
        RunToPressStart(disc, kShot + 1, {"QUORVANE_SCREENSHOTS=" + shots.Path().string(), "QUORVANE_SCREENSHOT_PASSES=" + std::to_string(kShot)});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    WaterLine water;
    ASSERT_TRUE(ParseWater(run, water)) << run.output;
    ASSERT_GT(water.meshes, 0u) << run.output;
    // The picture was black and the fade brought it back: the fade's passes were drawn before the shot.
    EXPECT_GT(Number(run, "screen_passes.fades"), 0u) << run.output;
    ProgramTests::Picture picture;
    ASSERT_TRUE(ProgramTests::ReadShot(shots.Path(), kShot, picture));
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 448u);
    const auto blue = [&](u32 x, u32 y) {
        const u8* p = picture.At(x, y);
        return p[2] > 150 && p[0] < 100 && p[1] > 80 && p[1] < 160;
    };
    const auto dark = [&](u32 x, u32 y) {
        const u8* p = picture.At(x, y);
        return p[0] < 24 && p[1] < 24 && p[2] < 24;
    };
    const struct {
        u32 x, y;
        bool water;
        const char* what;
    } pins[] = {
        {320, 379, true, "the centre"},
        {320, 345, true, "inside the far rim"},
        {200, 379, true, "left of the centre, x -1.08"},
        {440, 379, true, "right of the centre, x 1.08"},
        {320, 320, false, "beyond the far rim"},
        {150, 345, false, "outside the disc near the far rim (x -1.97 where it is 1.42 wide)"},
        {60, 379, false, "left of the mesh"},
        {600, 379, false, "right of the mesh"},
        {320, 100, false, "the sky"},
    };
    for (const auto& pin : pins) {
        EXPECT_TRUE(pin.water ? blue(pin.x, pin.y) : dark(pin.x, pin.y))
            << pin.what << " at (" << pin.x << ", " << pin.y << "): " << int{picture.At(pin.x, pin.y)[0]} << ", "
            << int{picture.At(pin.x, pin.y)[1]} << ", " << int{picture.At(pin.x, pin.y)[2]};
    }
    constexpr u32 kTop = 300;
    Testing::ExpectGolden("program_intro_water", picture.width, picture.height - kTop,
                          picture.Crop(0, kTop, picture.width, picture.height - kTop));
}

}  // namespace
