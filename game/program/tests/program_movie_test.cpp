// The press-start screen's background movie through the program: the test disc's test card plays whole,
// its pictures paced by its own sound, behind the press-start screen, its sound in the output at the
// movie volume; the report's movies line says what the player did, and two runs are one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "platform/types.h"
#include "program_picture.h"
#include "program_run.h"
#include "testing/golden.h"
#include "testing/golden_audio.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

namespace {

using ProgramTests::Keys;
using ProgramTests::ProgramRun;
using Testing::TestDisc;

struct MovieLine {
    char name[32] = {};
    unsigned pictures = 0, skipped = 0, extra = 0, corrections = 0;
    double sound = -1.0;
};

// The n-th movie the run played (from 1).
::testing::AssertionResult ReadMovieLine(const ProgramRun& run, MovieLine& m, int n = 1) {
    const std::map<std::string, std::string> movie = ProgramTests::KeysUnder(run, "movies." + std::to_string(n) + ".");
    if (movie.count("name") == 0 || movie.count("sound_seconds") == 0) {
        return ::testing::AssertionFailure() << "no movie " << n << " in the run's facts";
    }
    std::snprintf(m.name, sizeof m.name, "%s", movie.at("name").c_str());
    m.pictures = static_cast<unsigned>(std::stoul(movie.at("pictures")));
    m.skipped = static_cast<unsigned>(std::stoul(movie.at("skipped")));
    m.extra = static_cast<unsigned>(std::stoul(movie.at("extra_decodes")));
    m.sound = std::stod(movie.at("sound_seconds"));
    m.corrections = static_cast<unsigned>(std::stoul(movie.at("corrections")));
    return ::testing::AssertionSuccess();
}

std::string FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The amplitude of the `hertz` sine in `count` samples of one channel of interleaved stereo from
// frame `first` on (count a whole number of its periods).
double Amplitude(const std::vector<s16>& stereo, std::size_t first, std::size_t count, int channel, int hertz) {
    double s = 0.0, c = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const double x = stereo[2 * (first + k) + static_cast<std::size_t>(channel)];
        const double phase = 2.0 * std::numbers::pi * hertz * static_cast<double>(k) / TestDisc::kMovieSoundRate;
        s += x * std::sin(phase);
        c += x * std::cos(phase);
    }
    return 2.0 * std::sqrt(s * s + c * c) / static_cast<double>(count);
}

}  // namespace

namespace {

// To the hub with press start left until the movie has played whole.
ProgramRun RunToTheHubWithWav(const Testing::TempDir& disc, const Testing::TempDir& nand, const std::string& wav) {
    return ProgramTests::RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                     "QUORVANE_FRAMES=960", "QUORVANE_TRACE=1",
                                     "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/press-start-movie.input",
                                     "QUORVANE_WAV=" + wav});
}

// Press start plays the background movie: all 50 pictures shown, none skipped or decoded twice, the
// whole 2 s of its sound played (what the clock last read of it: at least the 1.96 s the last picture is
// due at), and with the sound never more than the filter's 33 ms from the movie clock, no correction.
// The movie's sound reaches the output at the movie volume (100 of 127: peak 8000 x 100 / 127 = 6299),
// the left channel's 500 Hz on the left only and the right's 1000 Hz on the right only. A second run
// gives the same report line, the same digest and the same WAV bytes.
TEST(ProgramMovie, TheBootBackgroundPlaysWholePacedByItsSoundTwiceAlike) {
    const Testing::TempDir disc;
    const Testing::TempDir out;
    std::string error;
    ASSERT_TRUE(TestDisc::Write(disc.Path(), {}, &error)) << error;
    ProgramRun runs[2];
    std::string wavs[2];
    for (int pass = 0; pass < 2; ++pass) {
        const Testing::TempDir nand;
        wavs[pass] = (out.Path() / ("run" + std::to_string(pass) + ".wav")).string();
        runs[pass] = RunToTheHubWithWav(disc, nand, wavs[pass]);
        ASSERT_EQ(runs[pass].exitCode, 0) << runs[pass].output;
        EXPECT_EQ(Keys(runs[pass], {"shell.state", "shell.movie_state"}), "eDPR 0 ") << runs[pass].output;
    }
    MovieLine movie;
    ASSERT_TRUE(ReadMovieLine(runs[0], movie)) << runs[0].output;
    EXPECT_STREQ(movie.name, TestDisc::kBootBackgroundMovie);
    EXPECT_EQ(movie.pictures, static_cast<unsigned>(TestDisc::kMoviePictures));
    EXPECT_EQ(movie.skipped, 0u);
    EXPECT_EQ(movie.extra, 0u);
    EXPECT_GE(movie.sound, 1.96);
    EXPECT_LE(movie.sound, 2.0);
    EXPECT_EQ(movie.corrections, 0u);
    EXPECT_TRUE(ProgramTests::RunsAlike(runs[0], runs[1], {"movies.", "audio."}));
    const std::string bytes = FileBytes(wavs[0]);
    EXPECT_TRUE(bytes == FileBytes(wavs[1])) << "the two WAV files differ";

    std::vector<s16> stereo;
    ASSERT_TRUE(Testing::ReadWav(wavs[0], stereo, &error)) << error;
    std::size_t first = 0;
    while (2 * first < stereo.size() && stereo[2 * first] == 0 && stereo[2 * first + 1] == 0) ++first;
    // A quarter second from 0.1 s into the movie's sound (a whole number of both tones' periods).
    constexpr std::size_t kFrom = 3200, kCount = 8000;
    ASSERT_LE(2 * (first + kFrom + kCount), stereo.size()) << "the movie's sound is not in the output";
    constexpr double kPeak = TestDisc::kMovieToneAmplitude * 100.0 / 127.0;
    EXPECT_NEAR(Amplitude(stereo, first + kFrom, kCount, 0, TestDisc::kMovieLeftHz), kPeak, 0.01 * kPeak);
    EXPECT_NEAR(Amplitude(stereo, first + kFrom, kCount, 1, TestDisc::kMovieRightHz), kPeak, 0.01 * kPeak);
    EXPECT_LT(Amplitude(stereo, first + kFrom, kCount, 0, TestDisc::kMovieRightHz), 0.01 * kPeak);
    EXPECT_LT(Amplitude(stereo, first + kFrom, kCount, 1, TestDisc::kMovieLeftHz), 0.01 * kPeak);
}

// Every movie the boot and the front end play, when the disc has them: the three logos between the
// wrist-strap notice and press start, each whole and in the boot's order, then the press-start
// background, the autosave notice's intro movie and its loop, and the sign-in's intro movie. The
// logos and the autosave movies are 10-picture cuts of the test card; the run reaches the hub.
TEST(ProgramMovie, TheBootsOtherMoviesPlayInTheirPlacesWhenTheDiscHasThem) {
    const Testing::TempDir disc;
    const Testing::TempDir nand;
    const Testing::TempDir script;
    std::string error;
    ASSERT_TRUE(TestDisc::Write(disc.Path(), {}, &error)) << error;
    constexpr int kPictures = 10;
    constexpr int kPressStart = 450;  // the background movie ends about pass 405
    const std::string cut = TestDisc::MovieFile(kPictures);
    int languages = 0;
    for (const auto& folder : std::filesystem::directory_iterator(disc.Path() / "Movies")) {
        for (const char* name : {"zeph_logo", "QuorvaneLogo", "legal_zeph", "BG_02", "BG_loop2"}) {
            std::ofstream(folder.path() / (std::string(name) + ".vp6"), std::ios::binary) << cut;
        }
        ++languages;
    }
    ASSERT_GT(languages, 0);
    // As to-the-hub.input, each press later by the logos' passes.
    const std::string input = (script.Path() / "boot-movies.input").string();
    std::ofstream(input) << "120-125 0 buttons=A\n" << kPressStart << "-" << kPressStart + 5 << " 0 buttons=A\n"
                         << kPressStart + 100 << "-" << kPressStart + 105 << " 0 buttons=A\n"
                         << kPressStart + 300 << "-" << kPressStart + 305 << " 0 buttons=A\n";
    const ProgramRun run = ProgramTests::RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                                     "QUORVANE_FRAMES=" + std::to_string(kPressStart + 600), "QUORVANE_INPUT=" + input});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Keys(run, {"shell.state", "shell.movie_state"}), "eDPR 0 ") << run.output;
    const std::string& line = run.output;
    std::vector<std::string> names;
    std::vector<unsigned> pictures;
    for (int n = 1; ProgramTests::HasKey(run, "movies." + std::to_string(n) + ".name"); ++n) {
        MovieLine movie;
        ASSERT_TRUE(ReadMovieLine(run, movie, n)) << line;
        names.push_back(movie.name);
        pictures.push_back(movie.pictures);
        EXPECT_EQ(movie.skipped, 0u) << movie.name;
        EXPECT_EQ(movie.corrections, 0u) << movie.name;
    }
    ASSERT_GE(names.size(), 6u) << line;
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
              (std::vector<std::string>{"zeph_logo", "QuorvaneLogo", "legal_zeph", "BG_01", "BG_02", "BG_loop2"}))
        << line;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pictures[i], static_cast<unsigned>(kPictures)) << names[i] << " played whole: " << line;
    }
    EXPECT_EQ(pictures[3], static_cast<unsigned>(TestDisc::kMoviePictures)) << line;
    EXPECT_NE(std::find(names.begin() + 6, names.end(), "BG_02"), names.end()) << "the sign-in's intro movie: " << line;
}

}  // namespace

namespace {

// The movie behind the press-start screen at pass 220, and a window of its sound. Its first picture is up at pass 195 and each
// next one once the movie clock, which follows the sound, passes its time (40 ms apart, 33 ms of video
// latency): by pass 220 at most 25 passes of 1001/60 ms have gone, so the picture shown is at most
// number (417 + 33) / 40 = 11, and its white bar is one kMovieMarkWidth texels wide at a whole step. The
// 320 x 224 card fills the 640 x 448 picture (2 pixels a texel): the eight bars 80 pixels wide over rows 0
// to 335, the band below. The video path turns Y, U, V into R = Y + 1.402 (V - 128), G = Y - 0.344
// (U - 128) - 0.714 (V - 128), B = Y + 1.772 (U - 128), the driver colour 0x80808080 leaving them as
// they are; the pins stand inside the bars, clear of the text's row.
TEST(ProgramGolden, TheBootBackgroundMovieBehindPressStart) {
    const Testing::TempDir disc;
    const Testing::TempDir nand;
    const Testing::TempDir shots;
    std::string error;
    ASSERT_TRUE(TestDisc::Write(disc.Path(), {}, &error)) << error;
    const ProgramRun run = ProgramTests::RunQuickly(
        {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(), "QUORVANE_FRAMES=230",
         "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/to-the-hub.input",
         "QUORVANE_SCREENSHOTS=" + shots.Path().string(), "QUORVANE_SCREENSHOT_PASSES=220",
         "QUORVANE_WAV=" + (shots.Path() / "run.wav").string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // A quarter second of the movie's sound, from 0.1 s after its first sample, as the output has it.
    std::vector<s16> stereo;
    ASSERT_TRUE(Testing::ReadWav((shots.Path() / "run.wav").string(), stereo, &error)) << error;
    std::size_t first = 0;
    while (2 * first < stereo.size() && stereo[2 * first] == 0 && stereo[2 * first + 1] == 0) ++first;
    constexpr std::size_t kFrom = 3200, kCount = 8000;
    ASSERT_LE(2 * (first + kFrom + kCount), stereo.size()) << "the movie's sound is not in the output";
    Testing::ExpectGoldenAudio("program_movie_sound", std::vector<s16>(stereo.begin() + 2 * static_cast<std::ptrdiff_t>(first + kFrom),
                                                                      stereo.begin() + 2 * static_cast<std::ptrdiff_t>(first + kFrom + kCount)));
    ProgramTests::Picture picture;
    ASSERT_TRUE(ProgramTests::ReadShot(shots.Path(), 220, picture));
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 448u);
    const auto expectNear = [&](u32 x, u32 y, double r, double g, double b, const std::string& what) {
        const u8* p = picture.At(x, y);
        EXPECT_NEAR(p[0], r, 6.0) << what << " at (" << x << ", " << y << "): " << ProgramTests::Rgb(p);
        EXPECT_NEAR(p[1], g, 6.0) << what << " at (" << x << ", " << y << "): " << ProgramTests::Rgb(p);
        EXPECT_NEAR(p[2], b, 6.0) << what << " at (" << x << ", " << y << "): " << ProgramTests::Rgb(p);
    };
    const auto clamp = [](double v) { return v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v); };
    for (int i = 0; i < 8; ++i) {
        const TestDisc::MovieBar& bar = TestDisc::kMovieBars[i];
        const double y = bar.y, u = bar.u - 128.0, v = bar.v - 128.0;
        for (u32 row : {40u, 200u}) {
            expectNear(static_cast<u32>(40 + 80 * i), row, clamp(y + 1.402 * v), clamp(y - 0.344 * u - 0.714 * v),
                       clamp(y + 1.772 * u), "bar " + std::to_string(i));
        }
    }
    constexpr double kBand = TestDisc::kMovieBandY, kMark = TestDisc::kMovieMarkY;
    std::vector<u32> white;
    for (u32 x = 0; x < picture.width; ++x) {
        if (picture.At(x, 400)[0] > (kBand + kMark) / 2) white.push_back(x);
    }
    ASSERT_FALSE(white.empty()) << "no white bar in the band";
    const u32 left = white.front();
    EXPECT_EQ(white.size(), 2u * TestDisc::kMovieMarkWidth) << "the white bar from " << left;
    EXPECT_EQ(white.back() - left + 1, 2u * TestDisc::kMovieMarkWidth) << "the white bar from " << left;
    EXPECT_EQ(left % (2 * TestDisc::kMovieMarkStep), 0u) << left;
    EXPECT_GE(left / (2 * TestDisc::kMovieMarkStep), 1u) << "the first picture still shown";
    EXPECT_LE(left / (2 * TestDisc::kMovieMarkStep), 11u) << "a picture not yet due";
    expectNear(left + TestDisc::kMovieMarkWidth, 400, kMark, kMark, kMark, "the white bar");
    expectNear(40, 440, kBand, kBand, kBand, "the band's bottom left");
    Testing::ExpectGolden("program_movie_test_card", picture.width, picture.height, picture.Crop(0, 0, picture.width, picture.height));
}

}  // namespace
