// The hub's animated prop through the program: its character poses its skin in the frames the program
// draws, the pose drawn is the one its motion's keys give, and drawing changes nothing the game does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/png.h"
#include "platform/types.h"
#include "program_run.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

namespace {

using ProgramTests::Key;
using ProgramTests::Keys;
using Disc = Testing::TestDisc;

// The pod wall's middle shot, where the to-the-hub script leaves the camera: at (0, 15, 20) looking along
// -z, 50 degrees across the 640 columns of the 4:3 picture: 320 / tan 25 = 686.2 columns a unit at one
// unit's distance, and 224 x 2.8594 = 640.5 rows.
constexpr float kEyeY = 15.0f;
constexpr float kEyeZ = 20.0f;
constexpr float kColumnsPerUnit = 686.24f;
constexpr float kRowsPerUnit = 640.5f;

// Where the looper's quad shows in one picture: the centre of its colour (rows and columns weighted by
// the green channel, at the pixels' centres) and its size through that centre, in pixels.
struct QuadSeen {
    float column = 0.0f;
    float row = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// The quad in the picture's part right of the hub's models, where nothing else is drawn.
bool FindQuad(const std::string& path, QuadSeen& seen) {
    u32 width = 0, height = 0;
    std::vector<u8> rgba;
    if (!Platform::ReadPng(path, width, height, rgba) || width != 640 || height != 448) {
        return false;
    }
    const auto green = [&](u32 x, u32 y) { return static_cast<float>(rgba[(std::size_t{y} * width + x) * 4 + 1]) / 255.0f; };
    constexpr u32 kLeft = 460, kRight = 620, kTop = 120, kBottom = 380;
    float sum = 0.0f, sumX = 0.0f, sumY = 0.0f;
    for (u32 y = kTop; y < kBottom; ++y) {
        for (u32 x = kLeft; x < kRight; ++x) {
            sum += green(x, y);
            sumX += green(x, y) * (static_cast<float>(x) + 0.5f);
            sumY += green(x, y) * (static_cast<float>(y) + 0.5f);
        }
    }
    if (sum < 100.0f) {
        return false;
    }
    seen.column = sumX / sum;
    seen.row = sumY / sum;
    seen.width = seen.height = 0.0f;
    for (u32 x = kLeft; x < kRight; ++x) seen.width += green(x, static_cast<u32>(seen.row));
    for (u32 y = kTop; y < kBottom; ++y) seen.height += green(static_cast<u32>(seen.column), y);
    return true;
}

// The looper's quad (2 x 2 units, centred on its root bone) drawn in 20 pictures of the hub over the
// passes 881 to 900: it stands 20 units in front of the shot, 6 right of it, so its centre is column
// 320 + 686.2 x 6 / 20 = 525.9 and it spans 68.6 columns and 64.0 rows wherever the bone puts it; with the
// root r above the entity's height 13, its centre is row 224 + 640.5 x (15 - 13 - r) / 20. The motion's
// keys raise the root 0.25 a frame over its 6 frames, so every pose drawn has r in 0 to 1.25, and each
// restart blends from the pose the state ended on, its last key: r = 0.25 x 5 = 1.25, row 248.0. Two of
// the pictures show different poses. A second run without pictures gives the same digest.
TEST(ProgramPose, TheHubsLooperIsDrawnInThePosesItsMotionGives) {
    Testing::TempDir disc;
    Testing::TempDir shots;
    std::string error;
    // The projected shadow's wall stands behind the looper's lower reach, in the part of the picture read.
    Testing::TestDiscOptions options;
    options.withoutAssets = {Disc::kHubShadowWallEntity, Disc::kHubShadowCasterEntity};
    ASSERT_TRUE(Disc::Write(disc.Path(), options, &error)) << error;
    constexpr int kFirstPass = 881, kLastPass = 900;
    std::string passes;
    for (int pass = kFirstPass; pass <= kLastPass; ++pass) {
        passes += (passes.empty() ? "" : ",") + std::to_string(pass);
    }
    const auto run = [&](bool pictures) {
        const Testing::TempDir nand;
        std::vector<std::string> settings = {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                             "QUORVANE_FRAMES=900",
                                             "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/to-the-hub.input"};
        if (pictures) {
            settings.push_back("QUORVANE_SCREENSHOTS=" + shots.Path().string());
            settings.push_back("QUORVANE_SCREENSHOT_PASSES=" + passes);
        }
        return ProgramTests::RunQuickly(settings, {ProgramTests::ProgramPath()});
    };
    const ProgramTests::ProgramRun drawn = run(true);
    ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
    ASSERT_EQ(Keys(drawn, {"shell.state", "shell.movie_state"}), "eDPR 0 ") << drawn.output;

    const float column = 320.0f + kColumnsPerUnit * Disc::kHubLooperX / (kEyeZ - Disc::kHubLooperZ);
    const float rowsPerUnit = kRowsPerUnit / (kEyeZ - Disc::kHubLooperZ);
    const float lastKey = 0.25f * static_cast<float>(Disc::kHubLooperFrames - 1);
    std::vector<float> roots;
    for (int pass = kFirstPass; pass <= kLastPass; ++pass) {
        char name[32];
        std::snprintf(name, sizeof name, "pass-%06d.png", pass);
        QuadSeen seen;
        ASSERT_TRUE(FindQuad((shots.Path() / name).string(), seen)) << name << " shows no looper";
        const float root = kEyeY - Disc::kHubLooperY - (seen.row - 224.0f) / rowsPerUnit;
        EXPECT_NEAR(seen.column, column, 1.0f) << name;
        EXPECT_NEAR(seen.width, 2.0f * kColumnsPerUnit / (kEyeZ - Disc::kHubLooperZ), 1.0f) << name;
        EXPECT_NEAR(seen.height, 2.0f * rowsPerUnit, 1.0f) << name << ": the bone moves the quad whole";
        EXPECT_GE(root, -0.03f) << name << " row " << seen.row;
        EXPECT_LE(root, lastKey + 0.03f) << name << " row " << seen.row;
        roots.push_back(root);
    }
    const auto [lowest, highest] = std::minmax_element(roots.begin(), roots.end());
    EXPECT_NEAR(*highest, lastKey, 0.03f) << "the restarts' pose, the motion's last key";
    EXPECT_GT(*highest - *lowest, 0.15f) << "two pictures show different poses";

    const ProgramTests::ProgramRun blind = run(false);
    ASSERT_EQ(blind.exitCode, 0) << blind.output;
    const std::string digest = Key(drawn, "digest");
    EXPECT_EQ(digest.size(), 16u) << drawn.output;
    EXPECT_EQ(digest, Key(blind, "digest"));
}

}  // namespace
