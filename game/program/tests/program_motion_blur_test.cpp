// The motion blur over the program's own frames: the hub's picture with the blur's strength given on the
// command line ("-motionblur=<strength>", which the environment manager hands to the blur pass), and
// with a strength of 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/types.h"
#include "program_run.h"
#include "testing/temp_dir.h"

namespace {

using ProgramTests::HubPicture;
using ProgramTests::ReadScreenPasses;
using ProgramTests::Rgb;

// The blur at strength b works on a 128 x 128 copy of the 640 x 448 screen. Pass i (0 to 3) draws the
// copy onto itself with its texture inset by o_i = trunc(4096 x b x 0.005 x (i + 1)) sixteen-bit units at
// every edge, so zoomed by m_i = 4096 / (4096 - 2 o_i) about the screen's centre (320, 224), in alpha
// trunc(128 / (i + 2)): 64, 42, 32, 25, doubled on the way to the hardware, a_i = 128, 84, 64, 50 of 255.
// So the copy after the four passes shows at a point p the sum, over every subset S of the passes, of
// the screen at 1 / (product of m_i in S) of p's offset from the centre, weighted by the product of a_i
// over S and of 1 - a_i over the rest. At strength 20: o = 409, 819, 1228, 1638, m = 1.2495, 1.6664,
// 2.4976, 4.9951. A strength of 1 or more lays the result over the screen in full (a = 128), through
// the painted mask: the top half of the screen shows it, the bottom half (the mask clear) does not.
constexpr float kStrength = 20.0f;

// The blurred picture that the rule above gives from the picture without the blur.
double Blurred(const HubPicture& plain, double x, double y, int channel) {
    double m[4], a[4];
    for (int i = 0; i < 4; ++i) {
        const int offset = static_cast<int>(4096.0f * kStrength * 0.005f * static_cast<float>(i + 1));
        m[i] = 4096.0 / (4096.0 - 2.0 * offset);
        a[i] = 2.0 * (128 / (i + 2)) / 255.0;
    }
    double sum = 0.0;
    for (int subset = 0; subset < 16; ++subset) {
        double zoom = 1.0, weight = 1.0;
        for (int i = 0; i < 4; ++i) {
            const bool in = (subset >> i & 1) != 0;
            zoom *= in ? m[i] : 1.0;
            weight *= in ? a[i] : 1.0 - a[i];
        }
        const u32 sx = static_cast<u32>(320.0 + (x - 320.0) / zoom + 0.5);
        const u32 sy = static_cast<u32>(224.0 + (y - 224.0) / zoom + 0.5);
        sum += weight * plain.At(sx, sy)[channel];
    }
    return sum;
}

// The hub's three quads (red, green, blue: rows 138.6 to 181.4, columns 205.6 to 251.4, 297.1 to 342.9,
// 388.6 to 434.4) stand in the top half. Above the green quad, on the centre's column, the copies of
// the passes that zoom a point back into the quad (42.6 to 85.4 rows above the centre) add it up:
// 153 rows above the centre (row 71) passes {0, 1}, {2} and {0, 2} reach it (73.5, 61.3 and 49.0 rows
// out), weighing a_0 a_1 (1 - a_2)(1 - a_3) + ... = 0.0996 + 0.0674 + 0.0679 = 0.235 of its colour; 118
// rows above (row 106) passes {1}, {0, 1} and {2} (70.8, 56.7, 47.2): 0.266; the quad's own centre
// (row 160, 64 above) keeps only the weights of no pass and of pass 0 alone (64 and 51.2): 0.404. Beside
// the red and blue quads, out from the centre, their own trails: 0.301 and 0.167 of their colours at the
// pins below, worked the same way. In the bottom half nothing changes. A strength of 0 draws no pass.
TEST(ProgramMotionBlur, TrailsStreamOutFromTheCentreThroughTheMask) {
    const HubPicture plain = ProgramTests::RunToTheHubPicture({}, {}, {"-motionblur=0"});
    const HubPicture blurred = ProgramTests::RunToTheHubPicture({}, {}, {"-motionblur=20"});
    for (const HubPicture* picture : {&plain, &blurred}) {
        ASSERT_EQ(picture->exitCode, 0) << picture->output;
        ASSERT_EQ(picture->width, 640u);
        ASSERT_EQ(picture->height, 448u);
    }
    EXPECT_EQ(ReadScreenPasses(plain.run).motionBlur, 0u) << "a strength of 0 draws no pass";
    EXPECT_GT(ReadScreenPasses(blurred.run).motionBlur, 0u) << "the blur is drawn in every frame of the hub";
    EXPECT_EQ(ReadScreenPasses(blurred.run).motionBlur % 5, 0u) << "four passes and the composite a frame";
    EXPECT_EQ(ProgramTests::Key(blurred.run, "digest"), ProgramTests::Key(plain.run, "digest"))
        << "the blur changes only the pictures";

    const struct {
        u32 x, y;
        const char* what;
    } trails[] = {
        {320, 71, "0.235 of the green quad, 153 rows above the centre"},
        {320, 106, "0.266 of the green quad, 118 rows above"},
        {320, 160, "0.404 of the green quad at its centre"},
        {194, 130, "0.301 of the red quad, out from it"},
        {126, 66, "0.167 of the red quad, farther out"},
        {448, 132, "0.301 of the blue quad, out from it"},
        {508, 66, "0.167 of the blue quad, farther out"},
    };
    for (const auto& pin : trails) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(blurred.At(pin.x, pin.y)[c], Blurred(plain, pin.x, pin.y, c), 6.0)
                << pin.what << " at (" << pin.x << ", " << pin.y << "), channel " << c << ": blurred "
                << Rgb(blurred.At(pin.x, pin.y)) << ", without the blur " << Rgb(plain.At(pin.x, pin.y));
        }
    }
    EXPECT_GT(blurred.At(320, 71)[1], 40) << "the green quad's trail shows";
    EXPECT_EQ(Rgb(plain.At(320, 71)), "(0, 0, 0)") << "where nothing is drawn without the blur";
    for (const auto& [x, y] : {std::pair<u32, u32>{320, 288}, {114, 352}, {214, 352}, {600, 400}}) {
        EXPECT_EQ(Rgb(blurred.At(x, y)), Rgb(plain.At(x, y))) << "under the mask's clear half at (" << x << ", " << y << ")";
    }
}

// A strength that is not a number of 0 or more stops the program before it starts, by name.
TEST(ProgramMotionBlur, RefusesAStrengthThatIsNoNumberOfZeroOrMore) {
    const Testing::TempDir disc;
    for (const char* option : {"-motionblur=fast", "-motionblur=-1", "-motionblur=2x", "-motionblur"}) {
        const ProgramTests::ProgramRun run =
            ProgramTests::RunQuickly({"QUORVANE_DISC=" + disc.Path().string()}, {ProgramTests::ProgramPath(), option});
        EXPECT_EQ(run.exitCode, 2) << option << "\n" << run.output;
        EXPECT_EQ(run.output, "quorvane: " + std::string(option) + ": expected -motionblur=<a number of 0 or more>\n")
            << option;
    }
}

}  // namespace
