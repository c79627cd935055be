#pragma once
// Reading the program's WAV output for the music project's notes: the test disc's music plays patterns of
// quarter-second notes, each one sine (TestDisc::MusicProjectNoteHz), so a quarter second of output tells
// which note sounded.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "platform/types.h"
#include "testing/test_disc.h"

namespace ProgramTests {

constexpr int kWavRate = 32000;
// One note of the music project in output frames.
constexpr std::size_t kNoteFrames = kWavRate * Testing::TestDisc::kMusicProjectNoteMs / 1000;

// The amplitude of the `hertz` sine in `count` frames of one channel of interleaved stereo from `first`.
inline double ToneAmplitude(const std::vector<s16>& stereo, std::size_t first, std::size_t count, int channel, double hertz) {
    double s = 0.0, c = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const double x = stereo[2 * (first + k) + static_cast<std::size_t>(channel)];
        const double phase = 2.0 * std::numbers::pi * hertz * static_cast<double>(k) / kWavRate;
        s += x * std::sin(phase);
        c += x * std::cos(phase);
    }
    return 2.0 * std::sqrt(s * s + c * c) / static_cast<double>(count);
}

// The note loudest in the left channel over `count` frames from `first`; -1 when none reaches `floor`.
inline int LoudestNote(const std::vector<s16>& stereo, std::size_t first, std::size_t count, double floor = 1000.0) {
    int best = -1;
    double loudest = floor;
    for (int note = 0; note < Testing::TestDisc::kMusicProjectNotes; ++note) {
        const double amplitude = ToneAmplitude(stereo, first, count, 0, Testing::TestDisc::MusicProjectNoteHz(note));
        if (amplitude >= loudest) {
            loudest = amplitude;
            best = note;
        }
    }
    return best;
}

// The first frame at or after `from` that sounds after at least `quietFrames` silent frames; the end when none.
inline std::size_t SoundAfterSilence(const std::vector<s16>& stereo, std::size_t from, std::size_t quietFrames) {
    std::size_t quiet = 0;
    for (std::size_t i = from; 2 * i + 1 < stereo.size(); ++i) {
        const bool silent = std::abs(stereo[2 * i]) < 30 && std::abs(stereo[2 * i + 1]) < 30;
        if (!silent && quiet >= quietFrames) return i;
        quiet = silent ? quiet + 1 : 0;
    }
    return stereo.size() / 2;
}

}  // namespace ProgramTests
