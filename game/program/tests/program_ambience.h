#pragma once
// The lift's and the room's ambience in the program's WAV output: the test disc's ambience loops are
// centred sines of whole periods (TestDisc::AmbienceLoop), so they are found by their pitch beside the
// music and the effects, whose pitches are other whole multiples of 10 Hz.
#include <gtest/gtest.h>

#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

#include "platform/types.h"
#include "testing/golden_audio.h"
#include "testing/test_disc.h"

#include "program_sound.h"

namespace ProgramTests {

// Where a steady tone of `hz` at `level` in each channel begins in [from, to): where 10 ms first hold it at
// half its level and the 100 ms after at nearly all of it (a music note's edge may throw a moment of any
// pitch); `to` when none.
inline std::size_t AmbienceStart(const std::vector<s16>& stereo, std::size_t from, std::size_t to, double hz, double level) {
    std::size_t start = ToneStart(stereo, from, to, hz, level);
    while (start + kWavRate / 10 <= to && ToneAmplitude(stereo, start, kWavRate / 10, 0, hz) < 0.9 * level) {
        start = ToneStart(stereo, start + 1, to, hz, level);
    }
    return start + kWavRate / 10 <= to ? start : to;
}

// A looped ambience of `hz` and `peak` heard from somewhere in [from, to) without a break until `to`:
// centred, so peak / sqrt 2 in each channel in every second (whole periods of it and of every other sound
// the disc plays there, whose edges a second's window holds to a fraction of a percent); its pitch the
// strongest within 5 Hz of it, half a hertz apart; its first loop kept as the golden `golden` (none when
// empty). Returns where it begins (`to` when it is not heard).
inline std::size_t ExpectAmbienceLoop(const std::vector<s16>& stereo, std::size_t from, std::size_t to, double hz, double peak,
                                      const std::string& golden) {
    constexpr std::size_t kBlock = kWavRate;
    constexpr std::size_t kLoop = kWavRate * Testing::TestDisc::kAmbienceLoopMs / 1000;
    const double level = peak / std::numbers::sqrt2;
    const std::size_t start = AmbienceStart(stereo, from, to, hz, level);
    EXPECT_LT(start + kToneWindow + 2 * kBlock, to) << hz << " Hz is not heard for two seconds";
    if (start + kToneWindow + 2 * kBlock >= to) return to;
    std::size_t blocks = 0;
    for (std::size_t at = start + kToneWindow; at + kBlock <= to; at += kBlock, ++blocks) {
        for (int channel : {0, 1}) {
            EXPECT_NEAR(ToneAmplitude(stereo, at, kBlock, channel, hz), level, 0.01 * level)
                << hz << " Hz, " << channel << ", " << (at - start) / kBlock << " s in";
        }
    }
    EXPECT_GE(blocks, 2u);
    double pitch = 0.0, strongest = 0.0;
    for (double f = hz - 5.0; f <= hz + 5.0; f += 0.5) {
        const double amplitude = ToneAmplitude(stereo, start + kToneWindow, kWavRate, 0, f);
        if (amplitude > strongest) {
            strongest = amplitude;
            pitch = f;
        }
    }
    EXPECT_NEAR(pitch, hz, 0.5);
    if (!golden.empty()) {
        Testing::ExpectGoldenAudio(golden, std::vector<s16>(stereo.begin() + 2 * static_cast<std::ptrdiff_t>(start - kToneWindow / 2),
                                                            stereo.begin() + 2 * static_cast<std::ptrdiff_t>(start + kLoop)));
    }
    return start;
}

}  // namespace ProgramTests
