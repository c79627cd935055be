// The intro stream's water surface through the program: it steps with every cell inside its bounds,
// is drawn as a disc of water below the intro's static camera, and leaves the run deterministic. The
// static camera's depth of field keeps its near focus square sharp and blurs the far ones.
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

// The pass the intro's pictures are taken at, in its static camera's view.
constexpr int kShot = 600;

// The run to press start with a picture of pass kShot into `shots`, on the test disc without the
// press-start screen's background movie, which would cover the intro's view.
ProgramTests::ProgramRun RunToTheIntroShot(const Testing::TempDir& shots) {
    Testing::TempDir disc;
    std::string error;
    Testing::TestDiscOptions options;
    for (const std::string& language : Testing::TestDisc::GameLanguages()) {
        options.without.insert("Movies/" + language + "/" + Testing::TestDisc::kBootBackgroundMovie + ".vp6");
    }
    if (!Testing::TestDisc::Write(disc.Path(), options, &error)) {
        ProgramTests::ProgramRun failed;
        failed.output = "the test disc was not written: " + error;
        return failed;
    }
    return RunToPressStart(disc, kShot + 1, {"QUORVANE_SCREENSHOTS=" + shots.Path().string(), "QUORVANE_SCREENSHOT_PASSES=" + std::to_string(kShot)});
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
// paint (RGB5A3 6, 14, 24: blue); outside, the black of the empty view. The water leaves no depth of its
// own, so the camera's depth of field softens its rim over a few pixels as it blurs the far background.
TEST(ProgramGolden, TheIntroWaterSurface) {
    Testing::TempDir shots;
    const ProgramTests::ProgramRun run = RunToTheIntroShot(shots);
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

// The intro's focus squares at pass 600 (as the water's picture). The static camera (near 0.1, far 5000)
// focused 6 ahead over 2 gives focus limits 6 -/+ 2 / 0.25: -2, cut to twice the near plane, 0.2, with
// the cut 2.2 / 16 = 0.1375 of the focus map, and 14; the disc's map (sharp on texels 0 to 5 of 8) is
// then sharp up to depth 8, half at 9 and blurred from 10. The ramp runs over 512 columns evenly in
// projected depth 1 + z / w (0.49997 at 0.2 to 0.99284 at 14), so its far end is coarse: columns 507
// and 508 stand for depths 8.36 and 9.10 (sharp shares 208 and 115 of 255), and depth 9 (0.98891 in the
// 16-bit depth) reads it at 507.42, 169 of 255: 0.663 sharp. Depths 12 and 20 read 510.3 and beyond the
// end, where it is 0. The blurred picture is the half-size box-filtered copy read at five taps of a fifth
// (the centre three times, 0.75 texel either side along the row): across a square's right edge at the
// even column E, 0.9, 0.65, 0.35 and 0.1 of its grey at E - 2 to E + 1, and each pixel shows its sharp
// share of the sharp picture (the grey left of E, the plate's black from E) and the rest of the blurred
// one. The frame is drawn in four anti-alias tiles: the depth the pass reads is the tiles' own.
TEST(ProgramGolden, TheIntroFocusKeepsTheNearSquareSharpAndBlursTheFarOnes) {
    Testing::TempDir shots;
    const ProgramTests::ProgramRun run = RunToTheIntroShot(shots);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_GT(Number(run, "screen_passes.depth_of_field"), 0u) << run.output;
    ProgramTests::Picture picture;
    ASSERT_TRUE(ProgramTests::ReadShot(shots.Path(), kShot, picture));
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 448u);
    using Disc = Testing::TestDisc;
    constexpr double kSharp[Disc::kIntroFocusSquareCount] = {1.0, 169.0 / 255.0, 0.0, 0.0};
    constexpr double kBlurred[4] = {0.9, 0.65, 0.35, 0.1};  // columns E - 2 to E + 1
    constexpr u32 kRow = (Disc::kIntroFocusSquareRows[0] + Disc::kIntroFocusSquareRows[1]) / 2;
    const u32 left = Disc::kIntroFocusSquareColumns[0][0];
    // The squares' grey as the picture shows it (the display path moves it a little from 200).
    const double grey = picture.At((left + Disc::kIntroFocusSquareColumns[0][1]) / 2, kRow)[0];
    EXPECT_NEAR(grey, 200.0, 6.0);
    for (int i = 0; i < Disc::kIntroFocusSquareCount; ++i) {
        const u32 edge = Disc::kIntroFocusSquareColumns[i][1];
        const double depth = Disc::kIntroFocusSquareDepths[i];
        EXPECT_NEAR(picture.At(edge - 20, kRow)[0], grey, 2.0) << "inside the square at depth " << depth;
        for (u32 k = 0; k < 4; ++k) {
            const u32 x = edge - 2 + k;
            const double sharp = x < edge ? grey : 0.0;
            const double expected = kSharp[i] * sharp + (1.0 - kSharp[i]) * kBlurred[k] * grey;
            EXPECT_NEAR(picture.At(x, kRow)[0], expected, 4.0) << "depth " << depth << ", column " << x << ": " << ProgramTests::Rgb(picture.At(x, kRow));
        }
        EXPECT_LE(picture.At(edge + 3, kRow)[0], 2) << "depth " << depth;
    }
    constexpr u32 kTop = 20, kHeight = 160;
    Testing::ExpectGolden("program_intro_focus", picture.width, kHeight, picture.Crop(0, kTop, picture.width, kHeight));
}

}  // namespace
