/*
 * Compares 16-bit stereo sound at 32000 Hz with a stored WAV file and fails the running test on a
 * difference in length or beyond the tolerance. Samples are interleaved, left then right, and the
 * WAV reader accepts just the plain 44-byte header layout that the writer produces. With
 * GOLDEN_UPDATE set to 1 the sound replaces the golden; otherwise a mismatch leaves the actual
 * sound and a sample-by-sample difference in the failure folder.
 */
#include "testing/golden_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "testing/golden.h"

namespace Testing {
namespace {

// Appends the low bytes first: 32000 is 0x7D00, so four bytes come out as 00 7D 00 00.
void Le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t ReadLe(const std::string& in, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    // The step through uint8_t matters where char is signed: a byte of 0xFF would otherwise extend
    // into the higher bits. The caller must have checked that the range lies inside the string.
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(in[at + i])) << (8 * i);
    return value;
}

}  // namespace

bool WriteWav(const std::string& path, const std::vector<std::int16_t>& stereo) {
    std::string bytes;
    const std::uint32_t data = static_cast<std::uint32_t>(stereo.size() * 2);
    bytes += "RIFF";
    // The RIFF size leaves out its own first 8 bytes, so the 44-byte header contributes 36.
    Le(bytes, 36 + data, 4);
    bytes += "WAVEfmt ";
    Le(bytes, 16, 4);
    Le(bytes, 1, 2);
    Le(bytes, 2, 2);
    Le(bytes, 32000, 4);
    // Bytes per second: 32000 frames of two 2-byte samples, 4 bytes each.
    Le(bytes, 128000, 4);
    Le(bytes, 4, 2);
    Le(bytes, 16, 2);
    bytes += "data";
    Le(bytes, data, 4);
    for (std::int16_t s : stereo) Le(bytes, static_cast<std::uint16_t>(s), 2);
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

bool ReadWav(const std::string& path, std::vector<std::int16_t>& stereo, std::string* error) {
    const auto fail = [error](const char* why) {
        if (error != nullptr) *error = why;
        return false;
    };
    std::ifstream f(path, std::ios::binary);
    if (!f) return fail("cannot be opened");
    const std::string in((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The length test comes first because the fixed offsets read below reach up to byte 43.
    if (in.size() < 44 || in.compare(0, 4, "RIFF") != 0 || in.compare(8, 8, "WAVEfmt ") != 0) return fail("not a WAV file");
    if (ReadLe(in, 20, 2) != 1 || ReadLe(in, 22, 2) != 2 || ReadLe(in, 24, 4) != 32000 || ReadLe(in, 34, 2) != 16) {
        return fail("not 16-bit stereo PCM at 32000 Hz");
    }
    if (in.compare(36, 4, "data") != 0) return fail("no data chunk after the format");
    const std::uint32_t size = ReadLe(in, 40, 4);
    // The subtraction cannot wrap after the 44-byte check. A multiple of 4 means whole stereo
    // frames; bytes after the data chunk are tolerated. The output vector is untouched until this
    // last check has passed.
    if (size > in.size() - 44 || size % 4 != 0) return fail("data chunk size does not fit the file");
    stereo.resize(size / 2);
    for (std::size_t i = 0; i < stereo.size(); ++i) stereo[i] = static_cast<std::int16_t>(ReadLe(in, 44 + i * 2, 2));
    return true;
}

void ExpectGoldenAudio(const std::string& name, const std::vector<std::int16_t>& stereo, int tolerance) {
    ASSERT_EQ(stereo.size() % 2, 0u) << "sound " << name << " is not stereo pairs";
    const std::string folder = GoldenFolder() + "/audio";
    const std::string golden = folder + "/" + name + ".wav";
    const char* update = std::getenv("GOLDEN_UPDATE");
    if (update != nullptr && std::string(update) == "1") {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        EXPECT_TRUE(WriteWav(golden, stereo)) << "cannot write " << golden;
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(GoldenFailureFolder(), ignored);
    const std::string actual = GoldenFailureFolder() + "/" + name + ".actual.wav";
    const std::string diff = GoldenFailureFolder() + "/" + name + ".diff.wav";
    std::vector<std::int16_t> expected;
    std::string error;
    if (!ReadWav(golden, expected, &error)) {
        WriteWav(actual, stereo);
        ADD_FAILURE() << "no golden " << golden << " (" << error << "); the sound is in " << actual
                      << "; scripts/update-goldens makes it the golden";
        return;
    }
    const std::size_t common = std::min(expected.size(), stereo.size());
    std::size_t first = common;
    std::size_t off = 0;
    int worst = 0;
    // Sized to the longer sound, so the difference file also covers the part that only one of them
    // has.
    std::vector<std::int16_t> marks(std::max(expected.size(), stereo.size()), 0);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const int a = i < stereo.size() ? stereo[i] : 0;
        const int e = i < expected.size() ? expected[i] : 0;
        const int d = a - e;
        // A difference can exceed 16 bits: 32767 against -32768 gives 65535, stored as 32767. The
        // unclamped value is still used for the comparison.
        marks[i] = static_cast<std::int16_t>(std::clamp(d, -32768, 32767));
        // Samples beyond the shorter sound count as off even when they are silent.
        if (std::abs(d) > tolerance || i >= common) {
            first = std::min(first, i);
            ++off;
            worst = std::max(worst, std::abs(d));
        }
    }
    if (off == 0 && expected.size() == stereo.size()) return;
    WriteWav(actual, stereo);
    WriteWav(diff, marks);
    // Lengths are handled first because the message below indexes both sounds at the first bad
    // sample, which lies inside both only when they are equally long.
    if (expected.size() != stereo.size()) {
        ADD_FAILURE() << "sound " << name << " has " << stereo.size() / 2 << " frames, the golden " << golden << " "
                      << expected.size() / 2 << "; actual " << actual << ", difference " << diff;
        return;
    }
    // Sample indices become frame and side: index 7 is frame 3, right.
    ADD_FAILURE() << "sound " << name << " differs from " << golden << " at " << off << " samples, first at frame "
                  << first / 2 << " " << (first % 2 == 0 ? "left" : "right") << " (golden " << expected[first] << ", actual "
                  << stereo[first] << "; largest difference " << worst << ", tolerance " << tolerance << "); actual "
                  << actual << ", difference " << diff;
}

}  // namespace Testing
