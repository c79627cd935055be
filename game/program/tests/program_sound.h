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

// Sounds are found by their pitch, not by the silence round them, so that lasting sounds of other pitches
// (ambience, room tones) may play beside them. 10 ms is a whole number of periods of every note.
constexpr std::size_t kToneWindow = kWavRate / 100;

// Where a tone of `hertz` in `channel` begins, within [from, to): the first frame at which 10 ms of output
// hold it at half of `level` or more, plus the 5 ms by which such a window runs ahead of a sudden start; `to`
// when none.
inline std::size_t ToneStart(const std::vector<s16>& stereo, std::size_t from, std::size_t to, double hertz, double level, int channel = 0) {
    for (std::size_t at = from; at < to && 2 * (at + kToneWindow) <= stereo.size(); ++at) {
        if (ToneAmplitude(stereo, at, kToneWindow, channel, hertz) >= 0.5 * level) return at + kToneWindow / 2;
    }
    return to;
}

// The music project's note that 100 ms of output from `first` hold at nearly its full level, alike in both
// channels as the project's centred music is (the boot movie's tones differ between its channels); -1 when none.
inline int MusicNoteAt(const std::vector<s16>& stereo, std::size_t first) {
    constexpr std::size_t kWindow = kWavRate / 10;
    if (2 * (first + kWindow) > stereo.size()) return -1;
    const int note = LoudestNote(stereo, first, kWindow, 0.94 * Testing::TestDisc::kMusicProjectPeak / std::numbers::sqrt2);
    if (note < 0) return -1;
    const double hz = Testing::TestDisc::MusicProjectNoteHz(note);
    const double left = ToneAmplitude(stereo, first, kWindow, 0, hz);
    return std::abs(ToneAmplitude(stereo, first, kWindow, 1, hz) - left) < 0.01 * left ? note : -1;
}

}  // namespace ProgramTests
