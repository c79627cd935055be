// The audio output through the program: the boot starts the sound library on the host DSP, its output
// reaches the report, the run digest and the WAV file, and the console's sound setting chooses it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "program_run.h"
#include "testing/temp_dir.h"

namespace {

using ProgramTests::ProgramRun;
using ProgramTests::HasKey;
using ProgramTests::Key;
using ProgramTests::Number;
using ProgramTests::RunQuickly;

// One run's audio figures, parsed by ReadAudioLine from the report's "audio." keys so the tests
// can compare them as numbers. The fields starting at -1 are ones the silent run expects to be 0
// or more, so a field left unread can't pass for a good value.
struct AudioLine {
    unsigned long long frames = 0;
    double seconds = 0;
    int peak = -1;
    unsigned long long loud = 0;
    unsigned long long digest = 0;
    char mode[16] = {};
    unsigned voices0 = 0, voices2 = 0, channels = 0;
    int highWater = -1;
    unsigned long long services = 0;
    unsigned ticks = 0;
    unsigned allocated = 0, stolen = 0, added = 0, removed = 0;
    int busy = -1;
    unsigned softBusy = 0, softMost = 0, mixerFrames = 0, buses = 0;
};

::testing::AssertionResult ReadAudioLine(const ProgramRun& run, AudioLine& a) {
    // The state comes first: the std::sto* conversions below throw on text that holds no number,
    // while a library that didn't start should end as a readable failure quoting its state.
    if (Key(run, "audio.sound_library") != "started") {
        return ::testing::AssertionFailure() << "the sound library is \"" << Key(run, "audio.sound_library") << "\"";
    }
    // Cuts the text to 15 characters and always ends it with a null; "stereo" and "mono" fit
    // whole.
    std::snprintf(a.mode, sizeof a.mode, "%s", Key(run, "audio.output").c_str());
    a.frames = Number(run, "audio.frames");
    a.seconds = std::stod(Key(run, "audio.seconds"));
    a.peak = static_cast<int>(Number(run, "audio.peak"));
    a.loud = Number(run, "audio.loud_frames");
    // The digest is read as base 16, so its letters a to f count as digits.
    a.digest = std::stoull(Key(run, "audio.digest"), nullptr, 16);
    a.voices0 = static_cast<unsigned>(Number(run, "audio.device_voices"));
    a.voices2 = static_cast<unsigned>(Number(run, "audio.software_voices"));
    a.channels = static_cast<unsigned>(Number(run, "audio.output_channels"));
    // std::stoi keeps a minus sign, so a negative report value stays negative and fails the test's
    // lower bound of 0.
    a.highWater = std::stoi(Key(run, "audio.heap_high_water"));
    a.services = Number(run, "audio.driver_services");
    a.ticks = static_cast<unsigned>(Number(run, "audio.ticks_100hz"));
    a.allocated = static_cast<unsigned>(Number(run, "audio.voices_allocated"));
    a.stolen = static_cast<unsigned>(Number(run, "audio.voices_stolen"));
    a.busy = std::stoi(Key(run, "audio.voices_busy"));
    a.added = static_cast<unsigned>(Number(run, "audio.banks_added"));
    a.removed = static_cast<unsigned>(Number(run, "audio.banks_removed"));
    a.softBusy = static_cast<unsigned>(Number(run, "audio.mixer_busy"));
    a.softMost = static_cast<unsigned>(Number(run, "audio.mixer_busiest"));
    a.mixerFrames = static_cast<unsigned>(Number(run, "audio.mixer_frames"));
    a.buses = static_cast<unsigned>(Number(run, "audio.effect_buses"));
    return ::testing::AssertionSuccess();
}

// Binary mode keeps every byte as written, which the size and header checks rely on. A file that
// can't be opened gives an empty string, which then fails the size check.
std::string FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Both runs of the repeat test come through here with the same disc folder and pass count; only
// the WAV path differs, so their sound can be compared byte for byte.
ProgramRun RunWithWav(const Testing::TempDir& disc, const std::string& wav) {
    return RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=240", "QUORVANE_WAV=" + wav});
}

TEST(ProgramAudio, TheWavHoldsTheReportedFramesAndTwoRunsRepeatIt) {
    const Testing::TempDir disc;
    const Testing::TempDir out;
    const std::string firstWav = (out.Path() / "first.wav").string();
    const std::string secondWav = (out.Path() / "second.wav").string();
    const ProgramRun first = RunWithWav(disc, firstWav);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    AudioLine a;
    ASSERT_TRUE(ReadAudioLine(first, a)) << first.output;
    EXPECT_STREQ(a.mode, "stereo");
    EXPECT_EQ(a.channels, 2u);
    EXPECT_EQ(a.voices0, 8u);
    EXPECT_EQ(a.voices2, 48u);
    EXPECT_GE(a.highWater, 0);
    EXPECT_LT(a.highWater, 100);
    // Nothing plays yet: silence, no voice taken and no bank added.
    EXPECT_EQ(a.peak, 0);
    EXPECT_EQ(a.loud, 0u);
    EXPECT_EQ(a.allocated, 0u);
    EXPECT_EQ(a.stolen, 0u);
    EXPECT_EQ(a.busy, 0);
    EXPECT_EQ(a.added, 0u);
    EXPECT_EQ(a.removed, 0u);
    // The software mixer runs every frame with nothing to play.
    EXPECT_EQ(a.softBusy, 0u);
    EXPECT_EQ(a.softMost, 0u);
    EXPECT_GT(a.mixerFrames, 1000u);
    EXPECT_EQ(a.buses, 0u);
    // 240 passes of 1001/60000 s are 4 s: some 1,335 frames of 3 ms since the library started at boot.
    EXPECT_GT(a.frames, 1000u);
    // 240 x 1001/60000 = 4.004 s, and 4.004 / 0.003 = 1334.7; the bound rounds that up and leaves
    // one frame over.
    EXPECT_LE(a.frames, 1336u);
    // A time rounded to three decimals is off by at most 0.0005, which the tolerance takes in.
    EXPECT_NEAR(a.seconds, a.frames * 0.003, 0.0006);
    // The frames are the clock's time since it started over 3 ms (182,250 ticks of 60.75 MHz).
    ASSERT_TRUE(HasKey(first, "audio_clock.started")) << first.output;
    const long long start = std::stoll(Key(first, "audio_clock.started")), stop = std::stoll(Key(first, "audio_clock.stopped"));
    EXPECT_NEAR(static_cast<double>(a.frames), static_cast<double>(stop - start) / 182250.0, 1.0);
    // The driver thread ran once a frame, and ticked 100 times a second (once at its first update).
    EXPECT_NEAR(static_cast<double>(a.services), static_cast<double>(a.frames), 2.0);
    // The division by 3 is a whole-number one and drops the remainder. For 1335 frames: 445 x 100
    // / 111 + 1 = 401.9, so 401 to 403 ticks pass.
    EXPECT_NEAR(static_cast<double>(a.ticks), a.frames / 3 * 100.0 / 111.0 + 1, 1.5);
    // The WAV: a 44-byte header, then every frame's 96 stereo samples of 16 bits.
    const std::string bytes = FileBytes(firstWav);
    // For 1335 frames this is 44 + 1335 x 384 = 512,684 bytes. It must stop the test on failure,
    // because the header reads below index up to byte 43.
    ASSERT_EQ(bytes.size(), 44 + a.frames * 96 * 4);
    EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(bytes.compare(36, 4, "data"), 0);
    // Puts the number together lowest byte first, whatever the host's byte order. Going through
    // unsigned char matters: where char is signed, a byte of 0x80 or more would widen with its
    // upper bits set and spoil the sum.
    const auto le32 = [&bytes](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) | static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 2])) << 16 | static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    EXPECT_EQ(le32(40), a.frames * 96 * 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 of header, plus the samples.
    EXPECT_EQ(le32(4), 36 + a.frames * 96 * 4);
    // 96 samples in each 3 ms frame make 32,000 a second.
    EXPECT_EQ(le32(24), 32000u);

    const ProgramRun second = RunWithWav(disc, secondWav);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    AudioLine b;
    ASSERT_TRUE(ReadAudioLine(second, b)) << second.output;
    EXPECT_EQ(b.digest, a.digest);
    EXPECT_EQ(b.frames, a.frames);
    EXPECT_TRUE(ProgramTests::RunsAlike(first, second));
    EXPECT_EQ(ProgramTests::Key(first, "run.fast_forward"), "1");
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files' bytes on a difference.
    EXPECT_TRUE(FileBytes(secondWav) == bytes) << "the two WAV files differ";
}

TEST(ProgramAudio, TheConsolesSoundSettingChoosesTheOutput) {
    const Testing::TempDir disc;
    // Each row gives a setting and the output it must lead to; "surround" comes out as two-channel
    // stereo, so the report's mode isn't simply the setting's name.
    const struct {
        const char* setting;
        const char* mode;
        unsigned channels;
    } table[] = {{"mono", "mono", 1}, {"surround", "stereo", 2}};
    for (const auto& row : table) {
        const ProgramRun run =
            RunQuickly({"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FRAMES=20", std::string("QUORVANE_SOUND_MODE=") + row.setting});
        // A failed ASSERT leaves the whole test, so the rows after it don't run; the EXPECTs below
        // name their setting and let the loop go on.
        ASSERT_EQ(run.exitCode, 0) << run.output;
        AudioLine a;
        ASSERT_TRUE(ReadAudioLine(run, a)) << run.output;
        EXPECT_STREQ(a.mode, row.mode) << row.setting;
        EXPECT_EQ(a.channels, row.channels) << row.setting;
    }
}

}  // namespace
