// Loose props through the program: the hub's saucer stands on the first box, which falls onto the
// floor as the hub comes in; the saucer finds the box, rides it and lands on it within the first
// seconds, when collision sounds are still held back. A second saucer rides the sinking second box
// down and lands once it lies on the floor, late enough to be heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "platform/types.h"
#include "testing/golden_audio.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

#include "program_run.h"
#include "program_sound.h"

namespace {

using ProgramTests::Key;
using ProgramTests::Keys;
using ProgramTests::Number;
using ProgramTests::ProgramRun;
using ProgramTests::RunsAlike;
using ProgramTests::RunTheTestDiscToTheHub;
using ProgramTests::RunToTheHub;
using ProgramTests::TracedLines;
using Testing::TestDisc;

std::vector<std::string> Landings(const ProgramRun& run, const char* saucer) {
    return TracedLines(run.output, std::string("Clutter ") + saucer + ": ");
}

// The first saucer finds the bouncing box, lands on it, is lifted while the box settles and lands again,
// all inside the collision sound's first 6 s. The late saucer lands on the sinking box in the step its
// ground test finds it (inside those seconds too), then rides it down and lands again once the box lies
// on the floor, which sounds: one collision sound of all the landings the report counts, played, none
// dropped.
//
// Heard: the landing is the china saucer's impact against a box without collision audio, the disc's
// "china_land" of "DPR": 100 ms (3,200 frames at the output's 32 kHz) of 1500 Hz falling linearly from
// 6000, two-dimensional and centred, so 6000 / sqrt 2 = 4242.6 in each channel at its start; its ten
// 10 ms windows (whole periods of it, of the looper's 4800 Hz footsteps, the music's notes and the
// room's air) hold 4242.6 x (1 - (k + 1/2) / 10), and nothing after. Its record's sound does not follow
// the volume the impact's speed gives (0.1 + 0.1 (20 x 0.5)^2 + 0.5 = 10 as an integer), so it plays
// whole. No other 10 ms of the run hold half its start. A footstep of the looper sounds with it: the
// golden window, the landing and 5 ms either side, holds both.
TEST(ProgramClutterGolden, OnlyTheLandingAfterTheFirstSecondsIsHeard) {
    Testing::TempDir disc;
    Testing::TempDir nand;
    Testing::TempDir sound;
    const std::string wav = (sound.Path() / "hub.wav").string();
    ProgramRun run;
    ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run, {"QUORVANE_WAV=" + wav}));
    for (const char* saucer : {TestDisc::kHubClutter, TestDisc::kHubLateClutter}) {
        EXPECT_NE(run.output.find(std::string("HybridManager: created HybridAmbientClutter \"") + saucer), std::string::npos) << saucer;
    }
    const std::vector<std::string> early = Landings(run, TestDisc::kHubClutter);
    ASSERT_FALSE(early.empty()) << run.output;
    for (const std::string& landing : early) {
        EXPECT_EQ(landing, "landed on Hub_Box0");
    }
    EXPECT_EQ(Landings(run, TestDisc::kHubLateClutter), (std::vector<std::string>{"landed on Hub_Box1", "landed on Hub_Box1"}))
        << run.output;
    EXPECT_EQ(Number(run, "sound.clutter_landings"), early.size() + 2) << run.output;
    EXPECT_EQ(Keys(run, {"sound.collision_sounds", "sound.collision_records", "sound.collisions_played", "sound.collisions_dropped"}),
              "1 2 1 0 ")
        << "only the last landing comes after the first 6 s\n" << run.output;

    std::vector<s16> stereo;
    std::string error;
    ASSERT_TRUE(Testing::ReadWav(wav, stereo, &error)) << error;
    constexpr double kHz = TestDisc::kClutterLandHz;
    constexpr double kStart = TestDisc::kHubEffectPeak / std::numbers::sqrt2;
    constexpr std::size_t kWindow = ProgramTests::kToneWindow;
    constexpr std::size_t kLength = ProgramTests::kWavRate * TestDisc::kHubEffectMs / 1000;
    const std::size_t frames = stereo.size() / 2;
    std::vector<std::size_t> heard;
    for (std::size_t at = 0; at + kWindow <= frames; at += kWindow / 2) {
        if (ProgramTests::ToneAmplitude(stereo, at, kWindow, 0, kHz) < 0.5 * kStart) continue;
        if (heard.empty() || at > heard.back() + kLength) heard.push_back(at);
    }
    ASSERT_EQ(heard.size(), 1u) << "landings heard";
    // Its first frame: where 10 ms hold the most of it, within 10 ms round the first window that holds half.
    std::size_t first = heard[0];
    double loudest = 0.0;
    for (std::size_t at = heard[0] > kWindow ? heard[0] - kWindow : 0; at < heard[0] + kWindow; ++at) {
        const double amplitude = ProgramTests::ToneAmplitude(stereo, at, kWindow, 0, kHz);
        if (amplitude > loudest) {
            loudest = amplitude;
            first = at;
        }
    }
    ASSERT_LE(first + kLength + 2 * kWindow, frames);
    for (int channel : {0, 1}) {
        for (std::size_t k = 0; k < 10; ++k) {
            EXPECT_NEAR(ProgramTests::ToneAmplitude(stereo, first + k * kWindow, kWindow, channel, kHz), kStart * (1.0 - (k + 0.5) / 10.0),
                        0.01 * kStart)
                << "channel " << channel << ", 10 ms step " << k;
        }
        EXPECT_LT(ProgramTests::ToneAmplitude(stereo, first + kLength, kWindow, channel, kHz), 0.01 * kStart) << channel;
    }
    const std::vector<s16> window(stereo.begin() + 2 * static_cast<std::ptrdiff_t>(first - kWindow / 2),
                                  stereo.begin() + 2 * static_cast<std::ptrdiff_t>(first + kLength + kWindow / 2));
    double step = 0.0;
    for (std::size_t at = 0; at + 2 * kWindow <= window.size() / 2; at += kWindow / 2) {
        step = std::max(step, ProgramTests::ToneAmplitude(window, at, kWindow, 0, TestDisc::kHubFootstepHz));
    }
    EXPECT_GT(step, 0.5 * TestDisc::kHubFootstepPeak / std::numbers::sqrt2) << "a footstep with the landing";
    Testing::ExpectGoldenAudio("program_hub_clutter_landing", window);

    const Testing::TempDir again;
    const std::string secondWav = (sound.Path() / "again.wav").string();
    EXPECT_TRUE(RunsAlike(run, RunToTheHub(disc, again, {"QUORVANE_WAV=" + secondWav}), {"sound."}));
    std::vector<s16> second;
    ASSERT_TRUE(Testing::ReadWav(secondWav, second, &error)) << error;
    EXPECT_TRUE(second == stereo) << "the two runs' sound differs";
}

}  // namespace
