// The mascot's dress-up through the program, on the test disc whose hub holds the mascot and the place
// the dress-up stands it: turning it on the main menu and the turn back on leaving, a part put on and
// undone, and a part put on and cancelled, which leaves the saved outfit as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>

#include "program_picture.h"
#include "program_run.h"
#include "testing/golden.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

namespace {

using ProgramTests::EnteredScreens;
using ProgramTests::HasKey;
using ProgramTests::Key;
using ProgramTests::MaleOutfitIds;
using ProgramTests::Mascot;
using ProgramTests::Number;
using ProgramTests::Outfit;
using ProgramTests::ProgramRun;
using ProgramTests::RoomTheme;
using ProgramTests::RunsAlike;
using ProgramTests::TracedChanges;
using ProgramTests::TracedLines;

// The passes of a whole run of dress-up-undo.input, and of one that stops on the main menu once the
// mascot has been turned (after the fifth LEFT, before the A that opens the customise screen).
constexpr int kWholeRun = 5200;
constexpr int kTurnedRun = 1800;
// The pass at which the script's A opens the dress-up.
constexpr unsigned kDressUpOpened = 1160;

// The program in fast-forward over dress-up-undo.input for `passes` passes with tracing on, on its own
// flash folder.
ProgramRun RunDressUp(const Testing::TempDir& disc, int passes) {
    return ProgramTests::RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=" + std::to_string(passes),
                                     "QUORVANE_TRACE=1",
                                     "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/dress-up-undo.input"});
}

// The traced lines from `from` on that start with `prefix`, each without it and followed by " | ".
std::string Traced(const std::string& output, const std::string& prefix, std::size_t from) {
    std::string text;
    for (const std::string& line : TracedLines(output, prefix, from)) {
        text += line + " | ";
    }
    return text;
}

// Five presses of LEFT on the main menu turn the mascot, which the dress-up stood at its start place,
// by 5 x -0.09828125 radians from that place's facing: 0.3 - 0.49140625 = -0.19140625.
TEST(ProgramDressUp, LeftOnTheMainMenuTurnsTheMascot) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const ProgramRun run = RunDressUp(disc, kTurnedRun);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::size_t entered = run.output.find("DPR: e_GAME_POD -> e_KRP_CUSTOMISE_MANAGER");
    ASSERT_NE(entered, std::string::npos) << run.output;
    EXPECT_EQ(TracedChanges(run.output, "KRPCustomise: state ", entered), "8>10 10>9 9>12 12>11 11>13 13>14 14>15 ") << run.output;
    EXPECT_EQ(Mascot(run), "idling -0.1914 ") << run.output;
    EXPECT_EQ(Outfit(run), "male M_Default 15" + MaleOutfitIds()) << run.output;
}

// The whole script: the Pirate brow put on and undone (the undo runs the whole-outfit change, 32 to 34,
// back to the menus, and B then leaves the customise screen without asking, the outfit being as it was
// entered); the Pirate brow put on again, B, and "No" in the confirmation restores the outfit of the
// screen's entry (35, then 32 to 34 and 36 onto the main menu). B on the main menu turns the mascot back
// to the start place's facing before leaving (16, then the exit 17 to 1), and saves nothing: the outfit
// is the saved one of zeros, the male defaults, and the only save is the sign-in's. A second run on its own flash folder gives the same digest.
TEST(ProgramDressUp, APartPutOnAndUndoneAndOnePutOnAndCancelledLeaveTheSavedOutfit) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    ProgramRun runs[2];
    for (ProgramRun& run : runs) {
        run = RunDressUp(disc, kWholeRun);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::size_t entered = run.output.find("DPR: e_GAME_POD -> e_KRP_CUSTOMISE_MANAGER");
        ASSERT_NE(entered, std::string::npos) << run.output;
        EXPECT_EQ(EnteredScreens(run.output, entered), "cFeKRPMainMenu cFeKRPCustomise cFeKRPMainMenu cFeKRPCustomise cFeMessageBoxYesNo cFeKRPMainMenu cFeMyStuff ")
            << run.output;
        EXPECT_EQ(TracedChanges(run.output, "KRPCustomise: state ", entered),
                  "8>10 10>9 9>12 12>11 11>13 13>14 14>15 "
                  "32>33 33>34 34>15 "
                  "35>32 32>33 33>34 34>36 36>15 "
                  "16>17 17>18 18>19 19>22 22>21 21>20 20>42 42>1 ")
            << run.output;
        EXPECT_EQ(Traced(run.output, "KRPCustomise: turning the mascot ", entered), "from -0.1914 to 0.3000 | ") << run.output;
        EXPECT_EQ(Outfit(run) + " | " + RoomTheme(run),
                  "male M_Default 1" + MaleOutfitIds() + " | 0 Theme_Penthouse 0 ")
            << run.output;
        // The one save is the sign-in's, before the dress-up opens.
        ASSERT_EQ(Key(run, "saves.saved.1.entry"), "TYV20") << run.output;
        EXPECT_LT(Number(run, "saves.saved.1.pass"), kDressUpOpened) << run.output;
        EXPECT_FALSE(HasKey(run, "saves.saved.2.entry")) << run.output;
        EXPECT_EQ(Key(run, "digest").size(), 16u) << run.output;
    }
    EXPECT_TRUE(RunsAlike(runs[0], runs[1]));
}

// The customise screen as the README's dress-up script shows it (no options), just before its RIGHT at
// pass 1900: the customise shot stands 3 above and 4 behind the mascot's place on the room's floor,
// looking down along (0, -0.6, -0.8), so that place is the picture's centre (320, 224). The floor is unlit in its
// vertex colour 0x80604C at 0x80 a full channel: (255, 192, 152), to which the display path adds a few
// steps. Under the ceiling lamp, which casts people's shadows at full level, the mascot lays its blob on
// the floor: the blob's middle, just in front of the mascot's feet at (320, 230), takes nearly all the
// floor's light. One unit in front of the feet, 4.2 ahead and 0.6 below the view's axis,
// row 224 + 224 x 2.8594 x 0.6 / 4.2 = 315.5, is past the blob's reach (its half size is under one
// unit): the floor's own colour.
// The mascot is lit by that lamp alone, which hangs 2 above and 2 before its place: 2.83 away, inside
// the fall-off's start (half the radius of 6), so the lamp's white comes whole, 127.5 x 1 = 127 of 128 a
// channel. The mascot (turned 0.1034 from facing the shot) and the parts it wears carry normals of
// 127/128 out of their fronts, which meet the lamp's direction (0, 0.7071, 0.7071) at
// 127/128 x cos 0.1034 x 0.7071 = 0.6978; the shader doubles the lit colour (full at 0x80):
// 2 x 0.6978 x 127 = 177.2 for a white paint, 0.6950 of an 8-bit paint's channel. So the body's white
// border texel shows 177.2, the eyes' paint (0x20C0E0 at five bits: 33, 198, 231) (22.9, 137.6, 160.5)
// and the body part's (0x30A030: 49, 165, 49) (34.1, 114.7, 34.1), each with the display's few steps.
// (Lit from behind, as the disc's skin was, the mascot showed black.) The part round the mascot (with
// the part list's right edge) matches its golden.
TEST(ProgramGolden, TheCustomiseScreenShowsTheMascotOnTheFloorOverItsShadow) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    Testing::TempDir shots;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    constexpr unsigned kPass = 1899;
    const ProgramRun run = ProgramTests::RunQuickly(
        {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
         "QUORVANE_FRAMES=" + std::to_string(kPass + 1), "QUORVANE_SCREENSHOTS=" + shots.Path().string(),
         "QUORVANE_SCREENSHOT_PASSES=" + std::to_string(kPass), "QUORVANE_TRACE=1",
         "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/dress-up.input"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(EnteredScreens(run.output, 0).find("cFeKRPMainMenu cFeKRPCustomise "), std::string::npos) << run.output;
    ProgramTests::Picture picture;
    ASSERT_TRUE(ProgramTests::ReadShot(shots.Path(), kPass, picture)) << run.output;
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 448u);
    const auto floor = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = picture.At(x, y);
        return p[0] >= 249 && std::abs(p[1] - 192) <= 6 && std::abs(p[2] - 152) <= 6;
    };
    // Clear of the screen's part list (left), title (top) and theme row (bottom).
    for (const auto& [x, y, what] : {std::tuple{60u, 420u, "the floor's near left"}, {600u, 300u, "the floor's right"},
                                     {320u, 316u, "one unit in front of the feet"}, {600u, 60u, "the floor far behind"}}) {
        EXPECT_TRUE(floor(x, y)) << what << " at (" << x << ", " << y << "): " << ProgramTests::Rgb(picture.At(x, y));
    }
    const struct {
        std::uint32_t x, y;
        double rgb[3];
        const char* what;
    } lit[] = {
        {450, 170, {177.2, 177.2, 177.2}, "the mascot's body, right of its face"},
        {320, 140, {22.9, 137.6, 160.5}, "the eyes"},
        {320, 200, {34.1, 114.7, 34.1}, "the body part"},
    };
    for (const auto& pin : lit) {
        const std::uint8_t* p = picture.At(pin.x, pin.y);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(p[c], pin.rgb[c], 7.0) << pin.what << " at (" << pin.x << ", " << pin.y << "): " << ProgramTests::Rgb(p);
        }
    }
    const std::uint8_t* under = picture.At(320, 230);
    EXPECT_TRUE(under[0] < 255 * 3 / 10 && under[1] < 192 * 3 / 10 && under[2] < 152 * 3 / 10)
        << "the blob under the mascot's feet: " << ProgramTests::Rgb(under);
    constexpr std::uint32_t kLeft = 160, kTop = 96, kWidth = 320, kHeight = 224;
    Testing::ExpectGolden("program_dress_up_shadow", kWidth, kHeight, picture.Crop(kLeft, kTop, kWidth, kHeight));
}

}  // namespace
