// The hub's lit statue and its bloom as the program's own frames show them: the picture the television
// shows at the end of the to-the-hub input script, with and without the disc's lamp and bloom.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gx_record.h"
#include "platform/types.h"
#include "program_run.h"
#include "testing/golden.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

namespace {

using Frame = ProgramTests::HubPicture;
using ProgramTests::RunToTheHubPicture;
using ProgramTests::ReadScreenPasses;
using ProgramTests::Rgb;

// The frame buffer's five- and six-bit channels and the television copy's colour conversion move a
// channel by a few steps.
constexpr double kDisplayTolerance = 3.0;

// The statue (a lit 2 x 2 quad of white texels, its normal (0, 0, -127/128) turned towards the shot)
// stands 30 units in front of the shot and 3 below it: its centre at column 320 and row
// 224 + 224 x 2.8594 x 3 / 30 = 288, half of it 22.9 columns and 21.4 rows. The lamp, a point light of
// colour FF 92 4A at intensity 2, stands 10 units away (6 up, 8 nearer the shot); its radius is 12.5 and
// its fall-off starts at 20 % of that, 2.5 units. So:
// - the light's bytes are 127.5 x 2 x (255, 146, 74) / 255 = (255, 146, 74), its colour those / 128;
// - at 10 units it keeps (12.5 - 10) / (12.5 - 2.5) = 0.25 of that, handed to the hardware as
//   trunc(128 x 0.25 x bytes / 128) = (63, 36, 18);
// - the normal meets the light's direction (0, 0.6, 0.8) at 127/128 x 0.8 = 0.79375, and the shader
//   doubles the lit colour (full at 0x80): 2 x 0.79375 x (63, 36, 18) = (100.0, 57.2, 28.6).
// Nothing else lights the statue, so without the lamp's file it is black: the lamp adds exactly that.
TEST(ProgramFramesGolden, TheLampLightsTheHubsStatue) {
    const Frame lit = RunToTheHubPicture({});
    const Frame dark = RunToTheHubPicture({Testing::TestDisc::kHubLampEntity});
    ASSERT_EQ(lit.exitCode, 0) << lit.output;
    ASSERT_EQ(dark.exitCode, 0) << dark.output;
    ASSERT_EQ(lit.width, 640u);
    ASSERT_EQ(lit.height, 448u);
    ASSERT_EQ(dark.width, 640u);
    ASSERT_EQ(dark.height, 448u);
    const double expected[3] = {2 * 0.79375 * 63, 2 * 0.79375 * 36, 2 * 0.79375 * 18};
    const struct {
        u32 x, y;
        bool statue;
        const char* what;
    } pins[] = {
        {320, 288, true, "the statue's centre"}, {300, 270, true, "near its top left corner"},
        {340, 306, true, "near its bottom right"}, {292, 288, false, "left of it"},
        {348, 288, false, "right of it"},          {320, 262, false, "above it"},
        {320, 314, false, "below it"},
    };
    for (const auto& pin : pins) {
        const u8* on = lit.At(pin.x, pin.y);
        const u8* off = dark.At(pin.x, pin.y);
        for (int c = 0; c < 3; ++c) {
            EXPECT_LE(off[c], 2) << pin.what << " unlit at (" << pin.x << ", " << pin.y << "): " << Rgb(off);
            const double added = static_cast<double>(on[c]) - static_cast<double>(off[c]);
            EXPECT_NEAR(added, pin.statue ? expected[c] : 0.0, kDisplayTolerance)
                << pin.what << " at (" << pin.x << ", " << pin.y << "), channel " << c << ": lit " << Rgb(on) << ", unlit "
                << Rgb(off);
        }
    }
    constexpr u32 kLeft = 288, kTop = 256, kSide = 64;
    Testing::ExpectGolden("program_lit_statue", kSide, kSide, lit.Crop(kLeft, kTop, kSide, kSide));
}

// The hub's trail: an effect at (-10, 21, -10), 30 units before the pod wall's shot and 6 above it, whose
// particles rise at 1.5 a second for 2 s (and the newest, not yet let go, a tenth of a second more), ten a
// second, joined into a ribbon 0.6 wide along x whose points stand half a unit above their particles. So
// the ribbon runs from y 21.5 to 21.5 + 2.1 x 1.5 = 24.65, rows 224 - 21.35 x (y - 15) = 85.3 up to 18.0
// (21.35 = 224 x 2.8594 / 30 rows a unit), about column 320 - 22.87 x 10 = 91.3 (22.87 columns a unit),
// 6.9 columns either side. Its colour 0x80 a channel on white paint is full white; nothing else of the
// hub is drawn there, so without the effect's entity the place is black. The part round the ribbon
// matches its golden.
TEST(ProgramFramesGolden, TheHubsRibbonRisesFromItsEffect) {
    const Frame ribbon = RunToTheHubPicture({});
    const Frame plain = RunToTheHubPicture({Testing::TestDisc::kHubTrailsEntity});
    ASSERT_EQ(ribbon.exitCode, 0) << ribbon.output;
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    ASSERT_EQ(ribbon.width, 640u);
    ASSERT_EQ(ribbon.height, 448u);
    ASSERT_EQ(plain.width, 640u);
    ASSERT_EQ(plain.height, 448u);
    const struct {
        u32 x, y;
        bool on;
        const char* what;
    } pins[] = {
        {89, 75, true, "near the ribbon's foot"}, {89, 50, true, "its middle"},     {89, 25, true, "near its top"},
        {77, 50, false, "left of it"},            {104, 50, false, "right of it"}, {89, 8, false, "above its top"},
        {89, 100, false, "below its foot"},
    };
    for (const auto& pin : pins) {
        EXPECT_EQ(Rgb(plain.At(pin.x, pin.y)), "(0, 0, 0)") << pin.what << " without the effect at (" << pin.x << ", " << pin.y << ")";
        EXPECT_EQ(Rgb(ribbon.At(pin.x, pin.y)), pin.on ? "(255, 255, 255)" : "(0, 0, 0)")
            << pin.what << " at (" << pin.x << ", " << pin.y << ")";
    }
    constexpr u32 kLeft = 64, kTop = 0, kWidth = 56, kHeight = 112;
    Testing::ExpectGolden("program_hub_ribbon", kWidth, kHeight, ribbon.Crop(kLeft, kTop, kWidth, kHeight));
}

// The hub's mesh emitter: still particles at (9.5, 22.5, -10), 30 units before the pod wall's shot, each
// a copy of a 2 x 2 quad scaled 1.5 and turned an eighth of a turn about the line of sight: a diamond
// centred at column 320 + 22.87 x 9.5 = 537.3 and row 224 - 21.35 x 7.5 = 63.9, its corners
// 1.5 x sqrt 2 = 2.12 units out (48.5 columns, 45.3 rows). Only its own lamp lights it: FF colour
// (40, C0, FF) at intensity 2, 6 units in front of it with radius 10 and fall-off from 2 units, so the
// light's bytes (64, 192, 255) keep (10 - 6) / (10 - 2) = 0.5 of themselves, (32, 96, 127) to the
// hardware; the quad's normal (0, 0, 127/128) faces the lamp straight on and the shader doubles the lit
// colour: 2 x 0.9921875 x (32, 96, 127) = (63.5, 190.5, 252.0); the particles' grey 0x80 leaves it as it
// is. Points inside the diamond but outside the unturned square (above its top edge) are lit, points
// inside the unturned square but outside the diamond (near its corners) are not: the particle's own turn
// places the mesh. Without the effect's entity, or without its lamp, the place is black.
TEST(ProgramFramesGolden, TheHubsMeshEmitterDrawsLitTurnedMeshes) {
    const Frame meshes = RunToTheHubPicture({});
    const Frame plain = RunToTheHubPicture({Testing::TestDisc::kHubMeshEntity});
    const Frame dark = RunToTheHubPicture({Testing::TestDisc::kHubMeshLampEntity});
    for (const Frame* frame : {&meshes, &plain, &dark}) {
        ASSERT_EQ(frame->exitCode, 0) << frame->output;
        ASSERT_EQ(frame->width, 640u);
        ASSERT_EQ(frame->height, 448u);
    }
    const double lit[3] = {63.5, 190.5, 252.0};
    const struct {
        u32 x, y;
        bool on;
        const char* what;
    } pins[] = {
        {537, 64, true, "the diamond's centre"},
        {537, 25, true, "above the unturned square, inside the diamond"},
        {497, 64, true, "near its left corner"},
        {578, 64, true, "near its right corner"},
        {537, 103, true, "near its bottom corner"},
        {510, 37, false, "the unturned square's top left, outside the diamond"},
        {565, 91, false, "its bottom right, outside the diamond"},
        {537, 12, false, "above the diamond"},
        {480, 64, false, "left of it"},
    };
    for (const auto& pin : pins) {
        EXPECT_EQ(Rgb(plain.At(pin.x, pin.y)), "(0, 0, 0)") << pin.what << " without the effect at (" << pin.x << ", " << pin.y << ")";
        EXPECT_EQ(Rgb(dark.At(pin.x, pin.y)), "(0, 0, 0)") << pin.what << " without the lamp at (" << pin.x << ", " << pin.y << ")";
        const u8* on = meshes.At(pin.x, pin.y);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(on[c], pin.on ? lit[c] : 0.0, kDisplayTolerance)
                << pin.what << " at (" << pin.x << ", " << pin.y << "), channel " << c << ": " << Rgb(on);
        }
    }
    constexpr u32 kLeft = 480, kTop = 8, kWidth = 120, kHeight = 112;
    Testing::ExpectGolden("program_hub_mesh_emitter", kWidth, kHeight, meshes.Crop(kLeft, kTop, kWidth, kHeight));
}

// The hub's projected shadow, low on the right of the pod wall's shot. The wall (x 5.5 to 11.5, y 7 to
// 11, 30.5 units before the shot) is unlit grey 0x80, doubled on screen to full white. The caster, a lit
// white square from (7, 9) to (8, 10) 29 units before the shot, has only its lamp at (5.5, 11.5, -5):
// 4.90 away, past the fall-off's start (3 of the radius 6), so the lamp's white 127.5 keeps
// (6 - 4.90) / 3 = 0.367 of itself, trunc(46.8) = 46 to the hardware; the lamp's direction
// (-2, 2, 4) / 4.90 meets the square's normal (0, 0, 127/128) at 0.8101, doubled: 2 x 0.8101 x 46 = 74.5.
// The shadow is the square cast along the lamp's direction onto the wall, 1.5 units behind it: shifted
// by (0.75, -0.75), x 7.75 to 8.75 and y 8.25 to 9.25, columns 320 + 686 x / 30.5 and rows
// 224 + 640.5 (15 - y) / 30.5. It darkens the wall by the lamp's shadow level 0.5, alpha 64 of 128 in
// black: 255 x (1 - 64 / 128) = 127.5 where the square does not hide it (right of column 509 and below
// row 356, its own edges 29 units away). Without the caster's entity or without the lamp the wall is
// white there.
TEST(ProgramFramesGolden, TheHubsCasterLaysItsProjectedShadowOnTheWall) {
    const Frame shadow = RunToTheHubPicture({});
    const Frame bare = RunToTheHubPicture({Testing::TestDisc::kHubShadowCasterEntity});
    const Frame unlit = RunToTheHubPicture({Testing::TestDisc::kHubShadowLampEntity});
    for (const Frame* frame : {&shadow, &bare, &unlit}) {
        ASSERT_EQ(frame->exitCode, 0) << frame->output;
        ASSERT_EQ(frame->width, 640u);
        ASSERT_EQ(frame->height, 448u);
    }
    EXPECT_GT(ProgramTests::Number(shadow.run, "render_paths.projected_texture"), 0u) << shadow.output;
    const struct {
        u32 x, y;
        double grey;
        const char* what;
    } pins[] = {
        {512, 361, 127.5, "the shadow right of the square and below it"},
        {500, 362, 127.5, "the shadow below the square"},
        {497, 346, 74.5, "the lit square"},
        {530, 355, 255.0, "the wall right of the shadow"},
        {500, 375, 255.0, "the wall below the shadow"},
        {470, 330, 255.0, "the wall left of the square"},
    };
    for (const auto& pin : pins) {
        const u8* on = shadow.At(pin.x, pin.y);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(on[c], pin.grey, kDisplayTolerance) << pin.what << " at (" << pin.x << ", " << pin.y << "): " << Rgb(on);
        }
    }
    for (const auto& [x, y] : {std::pair<u32, u32>{512, 361}, {500, 362}}) {
        EXPECT_EQ(Rgb(bare.At(x, y)), "(255, 255, 255)") << "no shadow without the caster at (" << x << ", " << y << ")";
        EXPECT_EQ(Rgb(unlit.At(x, y)), "(255, 255, 255)") << "no shadow without the lamp at (" << x << ", " << y << ")";
    }
    constexpr u32 kLeft = 430, kTop = 300, kWidth = 160, kHeight = 100;
    Testing::ExpectGolden("program_hub_projected_shadow", kWidth, kHeight, shadow.Crop(kLeft, kTop, kWidth, kHeight));
}

// The hub's square shadow, low in the middle of the pod wall's shot. The floor (x -1.5 to 1.5 and z -17
// to -9 at height 7, 8 below the shot, rows 362.5 to 400.7) is unlit grey 0x80, doubled on screen to white. The caster's bound spans 2
// units in x and z about its place (0, 8, -13), so its ground shadow is the square image laid over x -1
// to 1 and z -14 to -12 of the floor, dark inside its clear one-texel border (1/16 of the side, 0.125):
// x -0.875 to 0.875 and z -13.875 to -12.125, depths 32.125 to 33.875 before the shot, so rows
// 224 + 640.5 x 8 / depth from 375.3 to 383.5 and, at depth 33, columns 320 +- 686.2 x 0.875 / 33 (301.8
// to 338.2). Its lamp casts shadows at level 0.5: alpha 64 of 128 in black, 255 x (1 - 64 / 128) =
// 127.5. The caster's quad (x -1 to 1, y 8.5 to 9.5 at depth 33, rows 330.7 to 350.1) is lit by that
// lamp alone, 4.47 away below and before it, inside the fall-off's start (95 % of the radius 5): the
// lamp's white whole, 127, meets the normal (0, 0, 127/128) along (0, -2, 4) / 4.47 at 0.8875, doubled:
// 225.4. Without the caster's entity the floor is white there; without the lamp the caster is black and
// casts no shadow.
TEST(ProgramFramesGolden, TheHubsCasterLaysItsSquareShadowOnTheFloor) {
    const Frame shadow = RunToTheHubPicture({});
    const Frame bare = RunToTheHubPicture({Testing::TestDisc::kHubSquareCasterEntity});
    const Frame unlit = RunToTheHubPicture({Testing::TestDisc::kHubSquareLampEntity});
    for (const Frame* frame : {&shadow, &bare, &unlit}) {
        ASSERT_EQ(frame->exitCode, 0) << frame->output;
        ASSERT_EQ(frame->width, 640u);
        ASSERT_EQ(frame->height, 448u);
    }
    EXPECT_GT(ProgramTests::Number(shadow.run, "render_paths.square"), 0u) << shadow.output;
    EXPECT_EQ(ProgramTests::Number(bare.run, "render_paths.square"), 0u) << bare.output;
    const struct {
        u32 x, y;
        double grey;
        double tolerance;
        const char* what;
    } pins[] = {
        {320, 379, 127.5, kDisplayTolerance, "the shadow's middle"},
        {306, 378, 127.5, kDisplayTolerance, "the shadow's left"},
        {334, 380, 127.5, kDisplayTolerance, "the shadow's right"},
        {320, 368, 255.0, kDisplayTolerance, "the floor behind the shadow"},
        {320, 392, 255.0, kDisplayTolerance, "the floor before it"},
        {296, 379, 255.0, kDisplayTolerance, "the floor left of it"},
        {344, 379, 255.0, kDisplayTolerance, "the floor right of it"},
        {320, 340, 225.4, 5.0, "the caster's lit quad"},
    };
    for (const auto& pin : pins) {
        const u8* on = shadow.At(pin.x, pin.y);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(on[c], pin.grey, pin.tolerance) << pin.what << " at (" << pin.x << ", " << pin.y << "): " << Rgb(on);
        }
    }
    for (const auto& [x, y] : {std::pair<u32, u32>{320, 379}, {306, 378}}) {
        EXPECT_EQ(Rgb(bare.At(x, y)), "(255, 255, 255)") << "no shadow without the caster at (" << x << ", " << y << ")";
        EXPECT_EQ(Rgb(unlit.At(x, y)), "(255, 255, 255)") << "no shadow without the lamp at (" << x << ", " << y << ")";
    }
    EXPECT_EQ(Rgb(unlit.At(320, 340)), "(0, 0, 0)") << "the caster without its lamp";
    constexpr u32 kLeft = 256, kTop = 320, kWidth = 128, kHeight = 80;
    Testing::ExpectGolden("program_hub_square_shadow", kWidth, kHeight, shadow.Crop(kLeft, kTop, kWidth, kHeight));
}

// The room's back wall on the left of the pod wall's shot, lit by its lamp and fogged. The wall, a lit
// white 3 x 3 square centred at (-14, 18.5) 39.375 units before the shot, spans columns
// 320 + 686.2 x / 39.375 (50 to 102) and rows 224 - 640.5 (y - 15) / 39.375 (143 to 192). Its lamp
// stands 4 units straight before its middle, inside the fall-off's start (90 % of the radius 6): the
// lamp's bytes 127.5 x (FF, C1, 81) / 255 = (127.5, 96.5, 64.5), trunc (127, 96, 64) to the hardware,
// meet the normal head on and are doubled: (254, 192, 128). The fog, projected along the shot's depth
// from 30 to 50 over its 16 texels, takes the wall at u = 9.375 / 20, the middle of texel 7: alpha
// 16 x 7 + 8 = 120. The fog's colour 40 60 A0 is doubled by its white texture to (128, 192, 255) and laid
// over the wall by that alpha: (128 x 120 + 254 x 135) / 255 = 194.7, 192, (255 x 120 + 128 x 135) / 255
// = 187.8. Without the fog map's entity the wall shows its lit colour; without its lamp it is black
// under the fog, (60.2, 90.4, 120). The frame buffer keeps six bits a channel and the television copy
// converts to YUV, so a pin allows a few steps more than the frames' other pins.
TEST(ProgramFramesGolden, TheHubsBackWallIsLitByItsLampAndFogged) {
    const Frame fogged = RunToTheHubPicture({});
    const Frame clear = RunToTheHubPicture({Testing::TestDisc::kHubFogEntity});
    const Frame unlit = RunToTheHubPicture({Testing::TestDisc::kHubBackWallLampEntity});
    for (const Frame* frame : {&fogged, &clear, &unlit}) {
        ASSERT_EQ(frame->exitCode, 0) << frame->output;
        ASSERT_EQ(frame->width, 640u);
        ASSERT_EQ(frame->height, 448u);
    }
    EXPECT_GT(ProgramTests::Number(fogged.run, "render.fog_maps"), 0u) << fogged.output;
    EXPECT_EQ(ProgramTests::Number(clear.run, "render.fog_maps"), 0u) << clear.output;
    constexpr double kTolerance = 5.0;
    const auto mix = [](double fog, double wall) { return (fog * 120.0 + wall * 135.0) / 255.0; };
    const double lit[3] = {254.0, 192.0, 128.0};
    const double fog[3] = {128.0, 192.0, 255.0};
    const struct {
        const Frame* frame;
        double rgb[3];
        const char* what;
    } cases[] = {
        {&fogged, {mix(fog[0], lit[0]), mix(fog[1], lit[1]), mix(fog[2], lit[2])}, "lit and fogged"},
        {&clear, {lit[0], lit[1], lit[2]}, "lit, without the fog map"},
        {&unlit, {mix(fog[0], 0.0), mix(fog[1], 0.0), mix(fog[2], 0.0)}, "fogged, without its lamp"},
    };
    for (const auto& c : cases) {
        for (const auto& [x, y] : {std::pair<u32, u32>{76, 167}, {56, 148}, {97, 187}}) {
            const u8* p = c.frame->At(x, y);
            for (int ch = 0; ch < 3; ++ch) {
                EXPECT_NEAR(p[ch], c.rgb[ch], kTolerance) << c.what << " at (" << x << ", " << y << "): " << Rgb(p);
            }
        }
        for (const auto& [x, y] : {std::pair<u32, u32>{45, 167}, {108, 167}, {76, 138}, {76, 197}}) {
            EXPECT_EQ(Rgb(c.frame->At(x, y)), "(0, 0, 0)") << c.what << ": beside the wall at (" << x << ", " << y << ")";
        }
    }
    constexpr u32 kLeft = 32, kTop = 128, kWidth = 96, kHeight = 80;
    Testing::ExpectGolden("program_hub_back_wall", kWidth, kHeight, fogged.Crop(kLeft, kTop, kWidth, kHeight));
}

// The hub's animated-material panels, high on the right of the pod wall's shot, 30 units before it
// (column 320 + 686.2 x / 30, row 224 - 640.5 (y - 15) / 30), both x 3.6 to 6.2: columns 402.3 to 461.8,
// 59.5 wide. The scroll panel (y 22.75 to 24.75: rows 15.8 to 58.5) shows its stripes, red over the left
// half of the texture and blue over the right, moved along u by 0.25 a second: a second later the edge
// where red gives way to blue lies a quarter of the panel further left (round the panel, which the
// texture wraps). 60 passes are 60 x 1001/60000 = 1.001 s of the render clock: 0.25 x 1.001 x 59.5 =
// 14.88 columns. The flip panel (y 20.25 to 22.25: rows 69.2 to 111.9) flips once a second between
// green and yellow, so two pictures a second apart show one frame each; it fades at level 0.5, drawn
// at 128 x (1 - 0.5) = 64 of 128 over the black behind it: 255 x 0.5 = 127.5 in each lit channel.
TEST(ProgramFramesGolden, TheHubsAnimatedMaterialsScrollFlipAndFade) {
    constexpr int kEarlier = ProgramTests::kHubPicturePass - 60;
    const Frame frame = RunToTheHubPicture({}, {}, {}, {kEarlier});
    ASSERT_EQ(frame.exitCode, 0) << frame.output;
    ASSERT_EQ(frame.earlier.count(kEarlier), 1u);
    const ProgramTests::Picture& before = frame.earlier.at(kEarlier);
    ASSERT_EQ(frame.width, 640u);
    ASSERT_EQ(before.width, 640u);
    for (const char* key : {"render_paths.scrolled_passes", "render_paths.flip_book_passes", "render_paths.faded_passes"}) {
        EXPECT_GT(ProgramTests::Number(frame.run, key), 0u) << key << "\n" << frame.output;
    }

    // The red-to-blue edge along the panel's middle row, in columns from the panel's left edge: where red
    // minus blue turns negative going right (the picture's pairs of columns share their colour, so the
    // edge is read to a column or two).
    constexpr double kLeft = 402.3, kWidth = 59.5;
    const auto edge = [&](const ProgramTests::Picture& picture) {
        for (u32 x = 404; x < 460; ++x) {
            const double a = static_cast<double>(picture.At(x, 37)[0]) - picture.At(x, 37)[2];
            const double b = static_cast<double>(picture.At(x + 1, 37)[0]) - picture.At(x + 1, 37)[2];
            if (a > 0.0 && b <= 0.0) return x + a / (a - b) + 0.5 - kLeft;
        }
        return -1.0;
    };
    const double was = edge(before), is = edge(frame);
    ASSERT_GE(was, 0.0) << "no red-to-blue edge at pass " << kEarlier;
    ASSERT_GE(is, 0.0) << "no red-to-blue edge at pass " << ProgramTests::kHubPicturePass;
    EXPECT_NEAR(std::fmod(was - is + kWidth, kWidth), 0.25 * 1.001 * kWidth, 3.0) << "from " << was << " to " << is;
    // Well inside the stripes either side of the edge, each picture shows the texture's own colours.
    for (const ProgramTests::Picture* picture : {&before, static_cast<const ProgramTests::Picture*>(&frame)}) {
        const double at = edge(*picture);
        // 9 or 15 columns from the edge, whichever lies clear of the panel's own borders.
        const auto column = [&](double side) {
            double x = kLeft + std::fmod(at + 9.0 * side + kWidth, kWidth);
            if (x < kLeft + 3.0 || x > kLeft + kWidth - 3.0) x = kLeft + std::fmod(at + 15.0 * side + kWidth, kWidth);
            return static_cast<u32>(x);
        };
        EXPECT_EQ(Rgb(picture->At(column(-1.0), 37)), "(254, 0, 0)") << "red left of the edge at " << at;
        EXPECT_EQ(Rgb(picture->At(column(1.0), 37)), "(0, 0, 254)") << "blue right of the edge at " << at;
    }

    const std::string frames = Rgb(before.At(432, 90)) + " " + Rgb(frame.At(432, 90));
    const auto near = [](const u8* p, double r, double g, double b) {
        return std::abs(p[0] - r) <= kDisplayTolerance && std::abs(p[1] - g) <= kDisplayTolerance &&
               std::abs(p[2] - b) <= kDisplayTolerance;
    };
    const bool yellowFirst = near(before.At(432, 90), 127.5, 127.5, 0.0) && near(frame.At(432, 90), 0.0, 127.5, 0.0);
    const bool greenFirst = near(before.At(432, 90), 0.0, 127.5, 0.0) && near(frame.At(432, 90), 127.5, 127.5, 0.0);
    EXPECT_TRUE(yellowFirst || greenFirst) << "the faded flip-book a second apart: " << frames;

    constexpr u32 kCropLeft = 392, kCropTop = 8, kCropWidth = 88, kCropHeight = 124;
    Testing::ExpectGolden("program_hub_animated_materials", kCropWidth, kCropHeight, frame.Crop(kCropLeft, kCropTop, kCropWidth, kCropHeight));
}

// The mascot before the pod wall, wearing its outfit's parts: the wall puts the mascot's entity at the
// world's origin and its animations stand the root bone at (4.5, 13, -14), 34 units before the shot, so
// the skin's 2 x 2 quad spans columns 320 + 686.2 x / 34 (390.6 to 431.0) and rows 224 - 640.5 (y - 15) / 34
// (242.9 to 280.5), the parts over it. Its lamp for people hangs 2 above and 2 before it: 2.83 away,
// inside the fall-off's start (half the radius of 6), so the lamp's white comes whole, 127 of 128. The
// quad and the parts face the shot with normals of 127/128, which meet the lamp's direction (0, 0.7071,
// 0.7071) at 0.7016; the shader doubles the lit colour: 2 x 0.7016 x 127 = 178.2 for the body's white
// texel, 0.6989 of an 8-bit paint's channel, so the body part's 0x30A030 (49, 165, 49) shows (34.2,
// 115.3, 34.2). No other lamp reaches it (the statue's is 13.8 away, past its 12.5; the projected
// shadow's 9.2, past its 6), so without its lamp the mascot is black.
TEST(ProgramFramesGolden, TheMascotStandsBeforeThePodWallWearingItsParts) {
    const Frame lit = RunToTheHubPicture({});
    const Frame dark = RunToTheHubPicture({Testing::TestDisc::kMascotPodWallLampEntity});
    for (const Frame* frame : {&lit, &dark}) {
        ASSERT_EQ(frame->exitCode, 0) << frame->output;
        ASSERT_EQ(frame->width, 640u);
        ASSERT_EQ(frame->height, 448u);
    }
    constexpr double kTolerance = 7.0;
    const struct {
        u32 x, y;
        double rgb[3];
        const char* what;
    } pins[] = {
        {410, 270, {178.2, 178.2, 178.2}, "the body's white, below the parts"},
        {398, 275, {178.2, 178.2, 178.2}, "near its bottom left"},
        {425, 266, {178.2, 178.2, 178.2}, "near its right"},
        {405, 257, {34.2, 115.3, 34.2}, "the body part"},
        {415, 257, {34.2, 115.3, 34.2}, "the body part's right"},
    };
    for (const auto& pin : pins) {
        const u8* p = lit.At(pin.x, pin.y);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(p[c], pin.rgb[c], kTolerance) << pin.what << " at (" << pin.x << ", " << pin.y << "): " << Rgb(p);
        }
        EXPECT_EQ(Rgb(dark.At(pin.x, pin.y)), "(0, 0, 0)") << "without its lamp, " << pin.what;
    }
    for (const auto& [x, y] : {std::pair<u32, u32>{384, 270}, {440, 270}, {410, 288}, {410, 230}}) {
        EXPECT_EQ(Rgb(lit.At(x, y)), "(0, 0, 0)") << "beside the mascot at (" << x << ", " << y << ")";
    }
    constexpr u32 kLeft = 376, kTop = 228, kWidth = 72, kHeight = 64;
    Testing::ExpectGolden("program_hub_mascot", kWidth, kHeight, lit.Crop(kLeft, kTop, kWidth, kHeight));
}

// The glowing square (a 6 x 6 quad 30 units in front of the shot, centred 9 to the left and 6 below it:
// columns 45.5 to 182.7, rows 288 to 416.2) is drawn in the colour 18 10 0C, doubled on screen to
// (48, 32, 24), and its bloom mark sets the screen's alpha over it. The bloom pass thresholds the screen
// by that alpha and adds back the threshold picture and three smaller copies of it, each in the bloom's
// layer colours (0x80808080 each: a mid grey, 128/255), so deep inside the square, where every copy holds
// the square's colour, the bloom adds 4 x 128/255 of it: (96.4, 64.3, 48.2). Just outside the square the
// smaller copies spill a glow that the frame without the bloom's file does not have; far from it nothing
// changes. The report counts the composites drawn. The light rays streaming from the square are left
// out of both runs: they would add their own zoomed copies of it. The pod wall's "Move" prompt sits on
// the square's lower edge (centred at column 120 from row 411, 48 columns and 14 rows of text with its
// shadow two further), so the glow below the square is read left of it, at column 70.
TEST(ProgramFrames, TheBloomGlowsRoundTheMarkedSquare) {
    const Frame bloom = RunToTheHubPicture({Testing::TestDisc::kHubRayEntity});
    const Frame plain = RunToTheHubPicture({Testing::TestDisc::kHubBloomEntity, Testing::TestDisc::kHubRayEntity});
    ASSERT_EQ(bloom.exitCode, 0) << bloom.output;
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    ASSERT_EQ(bloom.width, 640u);
    ASSERT_EQ(plain.width, 640u);
    const double square[3] = {48, 32, 24};
    const double added = 4.0 * 128.0 / 255.0;
    for (const auto& [x, y] : {std::pair<u32, u32>{114, 352}, {70, 320}, {160, 400}}) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(plain.At(x, y)[c], square[c], kDisplayTolerance) << "without the bloom at (" << x << ", " << y << ")";
            EXPECT_NEAR(bloom.At(x, y)[c], square[c] * (1.0 + added), kDisplayTolerance)
                << "with the bloom at (" << x << ", " << y << "): " << Rgb(bloom.At(x, y));
        }
    }
    for (const auto& [x, y] : {std::pair<u32, u32>{42, 352}, {114, 285}, {185, 352}, {70, 419}}) {
        EXPECT_EQ(Rgb(plain.At(x, y)), "(0, 0, 0)") << "beside the square at (" << x << ", " << y << ")";
        EXPECT_GE(bloom.At(x, y)[0], 8) << "the glow beside the square at (" << x << ", " << y << "): " << Rgb(bloom.At(x, y));
        EXPECT_LT(bloom.At(x, y)[0], bloom.At(114, 352)[0]) << "(" << x << ", " << y << ")";
    }
    for (const auto& [x, y] : {std::pair<u32, u32>{10, 352}, {114, 250}, {240, 352}, {114, 440}}) {
        EXPECT_EQ(Rgb(bloom.At(x, y)), Rgb(plain.At(x, y))) << "far from the square at (" << x << ", " << y << ")";
    }
    EXPECT_GT(ReadScreenPasses(bloom.run).bloomComposites, ReadScreenPasses(plain.run).bloomComposites) << "the hub's bloom is drawn in every frame";
}

}  // namespace

namespace {

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The frames drawn and all frames, from the run's rasterizer facts.
bool FramesDrawn(const ProgramTests::ProgramRun& run, unsigned long long& drawn, unsigned long long& frames, unsigned& inexact) {
    if (!ProgramTests::HasKey(run, "rasterizer.frames_drawn")) return false;
    drawn = ProgramTests::Number(run, "rasterizer.frames_drawn");
    frames = ProgramTests::Number(run, "rasterizer.frames");
    inexact = static_cast<unsigned>(ProgramTests::Number(run, "rasterizer.inexact"));
    return true;
}

}  // namespace

// Screenshots draw only the frames the chosen passes show and what those read: pictures taken on the way
// to the hub are byte for byte those of a run drawing every frame, with far fewer frames drawn, and the run
// digest is the same. Passes 360 and 480 show frames that read the hub's screen-sized copies, which
// overlap each other, and at 480 a frame begun before pictures were wanted and drawn at its end: each is
// exact. By pass 780 the hub draws a shadow layer below the shown rows in another pixel format, which
// each frame covers before it reads it: frames not drawn cover it too, so it does not make the next
// frame drawn (most hub frames would be). The run drawing every frame draws with four threads, each its own
// bands of rows: its pictures are those of one thread too. The other run records the frames the
// pictures show, for the rasterizer's benchmark.
TEST(ProgramFrames, PassesDrawnAloneShowWhatDrawingEveryFrameShows) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    Testing::TempDir shots[2];
    Testing::TempDir nands[2];
    ProgramTests::ProgramRun runs[2];
    for (int every = 0; every < 2; ++every) {
        std::vector<std::string> settings = {"QUORVANE_FRAMES=781", "QUORVANE_SCREENSHOTS=" + shots[every].Path().string(),
                                             "QUORVANE_SCREENSHOT_PASSES=300,301,360,480,780"};
        if (every == 0) settings.push_back("QUORVANE_RECORD_FRAMES=1");
        if (every == 1) settings.insert(settings.end(), {"QUORVANE_DRAW_EVERY_FRAME=1", "QUORVANE_RASTER_THREADS=4"});
        runs[every] = ProgramTests::RunToTheHub(disc, nands[every], settings);
        ASSERT_EQ(runs[every].exitCode, 0) << runs[every].output;
    }
    EXPECT_EQ(ProgramTests::Key(runs[0], "digest"), ProgramTests::Key(runs[1], "digest"));
    for (const char* name : {"pass-000300.png", "pass-000301.png", "pass-000360.png", "pass-000480.png", "pass-000780.png"}) {
        const std::string seen = FileBytes(shots[0].Path() / name);
        ASSERT_FALSE(seen.empty()) << name;
        EXPECT_TRUE(seen == FileBytes(shots[1].Path() / name)) << name << " differs from the picture drawing every frame gives";
    }
    for (const char* name : {"pass-000300.gxframe", "pass-000301.gxframe"}) {
        Platform::GxRecordedFrame frame;
        std::string why;
        ASSERT_TRUE(Platform::GxReadRecordedFrame((shots[0].Path() / name).string(), frame, &why)) << why;
        const auto draws = std::count_if(frame.ops.begin(), frame.ops.end(),
                                         [](const auto& op) { return op.kind == Platform::GxRecordedFrame::Kind::Draw; });
        EXPECT_GT(draws, 10) << name;
        EXPECT_EQ(frame.ops.back().kind, Platform::GxRecordedFrame::Kind::CopyDisp) << name;
        EXPECT_FALSE(frame.memory.empty()) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(shots[1].Path() / "pass-000300.gxframe"));
    unsigned long long drawn[2] = {}, frames[2] = {};
    unsigned inexact[2] = {};
    for (int every = 0; every < 2; ++every) {
        ASSERT_TRUE(FramesDrawn(runs[every], drawn[every], frames[every], inexact[every])) << runs[every].output;
        EXPECT_EQ(inexact[every], 0u) << runs[every].output;
    }
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(drawn[1], frames[1]);
    // The hub copies its screen twice to one place with nothing drawn between: the second copy's bytes
    // are found in place; and its clearing copies clear pixels the one before cleared, with nothing
    // drawn between. The pictures are still those above.
    EXPECT_GT(ProgramTests::Number(runs[1], "rasterizer.copies_repeated"), 100u) << runs[1].output;
    EXPECT_GT(ProgramTests::Number(runs[1], "rasterizer.clears_found_made"), 100u) << runs[1].output;
    // Frames that leave what later ones read are drawn too (the boot's offscreen pictures and the first
    // uses of two layers, a frame each: the next frame, which covers what they left before reading it,
    // is kept like the rest), and the frame each chosen pass shows: a frame made while pictures were
    // wanted waits past its display copy and is drawn only if a chosen pass shows it, so the five
    // pictures draw at most five. The intro's anti-aliased frames, whose depth of field copies each tile
    // into its quarter of images side by side and reads them in the frame, are not drawn.
    EXPECT_LE(drawn[0], 5u + 3u) << runs[0].output;
    EXPECT_LT(drawn[0] * 16, frames[0]) << runs[0].output;
}

// At the pod wall a frame takes one pass or two, not in a fixed turn: a chosen pass may show, for its
// second pass, a frame made when the frames before it took one. Each picture of the pointer's walk over
// the wall is of a frame drawn, exact, and the picture of a run drawing every frame.
TEST(ProgramFrames, PicturesAtThePodWallShowFramesDrawn) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const std::vector<std::string> names = {"pass-001260.png", "pass-001320.png", "pass-001380.png",
                                            "pass-001440.png", "pass-001500.png", "pass-001560.png"};
    Testing::TempDir shots[2];
    Testing::TempDir nands[2];
    ProgramTests::ProgramRun runs[2];
    for (int every = 0; every < 2; ++every) {
        std::vector<std::string> settings = {"QUORVANE_FRAMES=1560", "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/pod-wall-pointer.input",
                                             "QUORVANE_SCREENSHOTS=" + shots[every].Path().string(),
                                             "QUORVANE_SCREENSHOT_PASSES=1260,1320,1380,1440,1500,1560"};
        if (every == 1) settings.insert(settings.end(), {"QUORVANE_DRAW_EVERY_FRAME=1", "QUORVANE_RASTER_THREADS=4"});
        runs[every] = ProgramTests::RunToTheHub(disc, nands[every], settings);
        ASSERT_EQ(runs[every].exitCode, 0) << runs[every].output;
    }
    EXPECT_EQ(ProgramTests::Key(runs[0], "digest"), ProgramTests::Key(runs[1], "digest"));
    EXPECT_EQ(ProgramTests::HubState(runs[0]), ProgramTests::HubState(runs[1]));
    for (const std::string& name : names) {
        const std::string seen = FileBytes(shots[0].Path() / name);
        ASSERT_FALSE(seen.empty()) << name;
        EXPECT_TRUE(seen == FileBytes(shots[1].Path() / name)) << name << " differs from the picture drawing every frame gives";
    }
    unsigned long long drawn[2] = {}, frames[2] = {};
    unsigned inexact[2] = {};
    for (int every = 0; every < 2; ++every) {
        ASSERT_TRUE(FramesDrawn(runs[every], drawn[every], frames[every], inexact[every])) << runs[every].output;
        EXPECT_EQ(inexact[every], 0u) << runs[every].output;
    }
    EXPECT_NE(runs[0].output.find("frames; 0 pictures not exact"), std::string::npos) << runs[0].output;
    EXPECT_EQ(runs[0].output.find("a frame that was not drawn"), std::string::npos) << runs[0].output;
    EXPECT_EQ(drawn[1], frames[1]);
    EXPECT_LT(drawn[0] * 16, frames[0]) << runs[0].output;
}

// A picture at each pass of the press-start screen, whose held frames are often drawn with the last
// drawn frame's commands over the same images and pixels (those are not drawn again, their pixels and
// copies put as the last left them): every picture is that of a run drawing every frame, with one
// raster thread and with four.
TEST(ProgramFrames, PicturesAtEveryPassOfThePressStartScreenShowWhatDrawingEveryFrameShows) {
    Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    std::string passes;
    for (int pass = 200; pass < 220; ++pass) passes += (passes.empty() ? "" : ",") + std::to_string(pass);
    Testing::TempDir shots[3];
    Testing::TempDir nands[3];
    for (int run = 0; run < 3; ++run) {
        std::vector<std::string> settings = {"QUORVANE_FRAMES=220", "QUORVANE_SCREENSHOTS=" + shots[run].Path().string(), "QUORVANE_SCREENSHOT_PASSES=" + passes,
                                             run == 1 ? "QUORVANE_RASTER_THREADS=4" : "QUORVANE_RASTER_THREADS=1"};
        if (run == 2) settings.insert(settings.end(), {"QUORVANE_DRAW_EVERY_FRAME=1", "QUORVANE_RASTER_THREADS=4"});
        const ProgramTests::ProgramRun result = ProgramTests::RunToTheHub(disc, nands[run], settings);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find("frames; 0 pictures not exact"), std::string::npos) << result.output;
        // The screen's movie changes every few frames: the frames between, held until shown, are found
        // to repeat the last; drawing every frame finds none.
        if (run < 2) {
            EXPECT_GT(ProgramTests::Number(result, "rasterizer.frames_repeated"), 0u) << result.output;
        } else {
            EXPECT_EQ(ProgramTests::Number(result, "rasterizer.frames_repeated"), 0u) << result.output;
        }
    }
    for (int pass = 200; pass < 220; ++pass) {
        char name[32];
        std::snprintf(name, sizeof name, "pass-%06d.png", pass);
        const std::string every = FileBytes(shots[2].Path() / name);
        ASSERT_FALSE(every.empty()) << name;
        for (int run = 0; run < 2; ++run) EXPECT_TRUE(FileBytes(shots[run].Path() / name) == every) << name << ", run " << run;
    }
}
