#pragma once
// Golden sound: a test's 16-bit stereo output compared with a WAV kept in the repository
// (testing/goldens/audio/<name>.wav, 32000 Hz). As with the golden pictures, goldens change only
// through scripts/update-goldens (GOLDEN_UPDATE=1 writes the sound as the new golden); the tests are
// named <Suite>Golden.<Test>.
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

// Compares `stereo` (left/right interleaved) with the golden: every sample within `tolerance` 16-bit
// steps. On a mismatch the test fails naming the first differing sample (frame and channel) and the
// files it wrote: <build>/golden-failures/<name>.actual.wav and <name>.diff.wav (actual - golden).
void ExpectGoldenAudio(const std::string& name, const std::vector<std::int16_t>& stereo, int tolerance = 0);

// 16-bit stereo WAV files at 32000 Hz. Read fails (false, with a reason) on anything else.
bool WriteWav(const std::string& path, const std::vector<std::int16_t>& stereo);
bool ReadWav(const std::string& path, std::vector<std::int16_t>& stereo, std::string* error = nullptr);

}  // namespace Testing
