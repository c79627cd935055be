#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/png.h"
#include "testing/golden.h"
#include "testing/temp_dir.h"

namespace {

// A 4 x 2 picture, kept as the golden "golden_check" in a folder of the test's own.
std::vector<std::uint8_t> Picture() {
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t i = 0; i < 8; ++i) rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i * 30), 100, static_cast<std::uint8_t>(255 - i * 30), 255});
    return rgba;
}

// A channel within the tolerance passes; beyond it the failure names the actual and difference pictures,
// which it writes under the build folder.
TEST(ExpectGoldenTest, ComparesEachChannelWithinItsTolerance) {
    Testing::TempDir dir;
    const std::string folder = dir.Path().string();
    ASSERT_TRUE(Platform::WritePng(folder + "/golden_check.png", 4, 2, 4, Picture().data()));
    Testing::ExpectGoldenIn(folder, "golden_check", 4, 2, Picture());
    std::vector<std::uint8_t> off = Picture();
    off[5 * 4 + 2] = static_cast<std::uint8_t>(off[5 * 4 + 2] + 3);
    Testing::ExpectGoldenIn(folder, "golden_check", 4, 2, off, 3);
    const std::string actual = Testing::GoldenFailureFolder() + "/golden_check.actual.png";
    const std::string diff = Testing::GoldenFailureFolder() + "/golden_check.diff.png";
    std::filesystem::remove(actual);
    std::filesystem::remove(diff);
    EXPECT_NONFATAL_FAILURE(Testing::ExpectGoldenIn(folder, "golden_check", 4, 2, off, 2), "golden_check.diff.png");
    EXPECT_TRUE(std::filesystem::exists(actual));
    EXPECT_TRUE(std::filesystem::exists(diff));
    EXPECT_NONFATAL_FAILURE(Testing::ExpectGoldenIn(folder, "golden_check", 2, 4, Picture()), "is 4x2, the picture 2x4");
    EXPECT_NONFATAL_FAILURE(Testing::ExpectGoldenIn(folder, "no_such_golden", 4, 2, Picture()), "scripts/update-goldens");
}

}  // namespace
