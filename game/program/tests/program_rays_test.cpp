// Light rays streaming from the hub's glowing square, as the program's own frames show them: the
// picture of the to-the-hub input script's last pass with and without the disc's bloom-ray entity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/types.h"
#include "program_run.h"
#include "testing/test_disc.h"

namespace {

using Disc = Testing::TestDisc;
using ProgramTests::HubPicture;
using ProgramTests::ReadScreenPasses;
using ProgramTests::Rgb;

// The added light is the threshold picture (the frame buffer's five- and six-bit channels) times up to
// 1.6, so a step or two of it grows to a few.
constexpr double kTolerance = 4.0;

// The ray entity stands at the glowing square's centre, (-9, 9, -10), 30 units in front of the camera at
// (0, 15, 20) and 9 left and 6 below it: the square's centre on screen is column
// 320 - 320 x 2.1445 x 9 / 30 = 114.1, row 224 + 224 x 2.8594 x 6 / 30 = 352.1, and the square (6 units
// across) reaches 68.6 columns and 64.1 rows from it. The light lies sqrt(81 + 36 + 900) = 31.89 from
// the camera, between its radii 30 and 40: fade 0.189, strength 0.811, a = trunc(255 x 0.811) = 206.
// Its two layers have the weights 0 and 1 and the scales 0.9 and 0.9 + (0.1 - 0.9) / 2 = 0.5. A layer's
// colour is the lerp of the two colours (at weight 0 or 1 each byte c becomes trunc(c x 255 / 256):
// FF 80 40 gives 254 127 63), each byte times a / 256: layer 0 (204, 102, 50), layer 1 (50, 102, 204).
// Each layer adds the bloom's threshold picture, which holds the square's colour (48, 32, 24) and
// nothing else, times twice its colour (the shader's vertex colours are full at 0x80):
// layer 0 adds (48 x 408, 32 x 204, 24 x 100) / 255 = (76.8, 25.6, 9.4), layer 1 (18.8, 25.6, 38.4).
// Layer i shows that picture zoomed about the light: a point at an offset o from the light's screen
// place shows the picture at the offset scale x o. So both layers reach inside the square; a band round
// it that layer 0 (90 % of the offset) leaves beyond the square's edges gets layer 1 alone; farther
// out than twice the square's reach nothing changes. The report counts two more layers a frame.
TEST(ProgramRays, TheLightRaysStreamFromTheGlowingSquare) {
    const HubPicture rays = ProgramTests::RunToTheHubPicture({});
    const HubPicture plain = ProgramTests::RunToTheHubPicture({Disc::kHubRayEntity});
    ASSERT_EQ(rays.exitCode, 0) << rays.output;
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    ASSERT_EQ(rays.width, 640u);
    ASSERT_EQ(plain.width, 640u);
    ASSERT_EQ(rays.height, 448u);
    ASSERT_EQ(plain.height, 448u);

    const double both[3] = {76.8 + 18.8, 25.6 + 25.6, 9.4 + 38.4};
    const double outer[3] = {18.8, 25.6, 38.4};
    const double none[3] = {0, 0, 0};
    const struct {
        u32 x, y;
        const double* added;
        const char* what;
    } pins[] = {
        {114, 352, both, "the square's centre"},
        {90, 330, both, "inside the square, up and left"},
        {140, 380, both, "inside the square, down and right"},
        {214, 352, outer, "100 right of the light: layer 0 at 90, beyond the square; layer 1 at 50"},
        {14, 352, outer, "100 left of the light"},
        {114, 257, outer, "95 above the light: layer 0 at 85.5, layer 1 at 47.5"},
        {300, 352, none, "186 right: layer 1 at 93, beyond the square"},
        {114, 190, none, "162 above: layer 1 at 81"},
        {320, 288, none, "the statue"},
        {600, 40, none, "the far corner"},
    };
    for (const auto& pin : pins) {
        const u8* on = rays.At(pin.x, pin.y);
        const u8* off = plain.At(pin.x, pin.y);
        for (int c = 0; c < 3; ++c) {
            const double expected = std::fmin(255.0, off[c] + pin.added[c]);
            EXPECT_NEAR(on[c], expected, kTolerance)
                << pin.what << " at (" << pin.x << ", " << pin.y << "), channel " << c << ": with the rays " << Rgb(on)
                << ", without " << Rgb(off);
        }
    }
    const unsigned long long added = ReadScreenPasses(rays.run).rayLayers - ReadScreenPasses(plain.run).rayLayers;
    EXPECT_GT(added, 0u) << "the hub's rays are drawn in every frame";
    EXPECT_EQ(added % Disc::kHubRayLayers, 0u) << "two layers a frame";
}

}  // namespace
