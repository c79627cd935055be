/*
 * Compares a rendered RGBA picture with a stored PNG and fails the running test when any channel
 * differs by more than the tolerance. With GOLDEN_UPDATE set to 1 the picture is written as the
 * new golden instead and nothing is compared. On a mismatch the actual picture and a difference
 * picture go to the failure folder, and the failure message names them.
 */
#include "testing/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/png.h"

namespace Testing {

std::string GoldenFolder() { return QUORVANE_GOLDEN_DIR; }
std::string GoldenFailureFolder() { return std::string(QUORVANE_BUILD_DIR) + "/golden-failures"; }

void ExpectGolden(const std::string& name, std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba, int tolerance) {
    ExpectGoldenIn(GoldenFolder(), name, width, height, rgba, tolerance);
}

void ExpectGoldenIn(const std::string& folder, const std::string& name, std::uint32_t width, std::uint32_t height,
                    const std::vector<std::uint8_t>& rgba, int tolerance) {
    // Widening width first keeps the product from wrapping at 32 bits. The assertion leaves this
    // function on failure, so the loop below can rely on whole four-byte pixels.
    ASSERT_EQ(rgba.size(), std::size_t{width} * height * 4) << "picture " << name << " is not " << width << "x" << height << " RGBA";
    const std::string golden = folder + "/" + name + ".png";
    const char* update = std::getenv("GOLDEN_UPDATE");
    if (update != nullptr && std::string(update) == "1") {
        std::string error;
        EXPECT_TRUE(Platform::WritePng(golden, width, height, 4, rgba.data(), &error)) << error;
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(GoldenFailureFolder(), ignored);
    const std::string actual = GoldenFailureFolder() + "/" + name + ".actual.png";
    const std::string diff = GoldenFailureFolder() + "/" + name + ".diff.png";
    std::uint32_t gw = 0, gh = 0;
    std::vector<std::uint8_t> expected;
    std::string error;
    if (!Platform::ReadPng(golden, gw, gh, expected, &error)) {
        Platform::WritePng(actual, width, height, 4, rgba.data());
        ADD_FAILURE() << "no golden " << golden << " (" << error << "); the picture is in " << actual
                      << "; scripts/update-goldens makes it the golden";
        return;
    }
    // Equal dimensions must be established before the loop, which uses one offset for both
    // buffers.
    if (gw != width || gh != height) {
        Platform::WritePng(actual, width, height, 4, rgba.data());
        ADD_FAILURE() << "golden " << golden << " is " << gw << "x" << gh << ", the picture " << width << "x" << height
                      << "; the picture is in " << actual;
        return;
    }
    std::vector<std::uint8_t> marks(rgba.size());
    std::size_t off = 0;
    int worst = 0;
    for (std::size_t p = 0; p < rgba.size(); p += 4) {
        bool bad = false;
        for (std::size_t c = 0; c < 4; ++c) {
            const int d = std::abs(static_cast<int>(rgba[p + c]) - static_cast<int>(expected[p + c]));
            // The maximum covers pixels within tolerance too, but it is reported only when some
            // pixel fails.
            worst = std::max(worst, d);
            bad = bad || d > tolerance;
        }
        off += bad ? 1 : 0;
        // Failing pixels become pure red; matching ones show the golden at a quarter of its
        // brightness (200 becomes 50), so the red stands out. Alpha is forced opaque to keep marks
        // visible even where the golden is transparent.
        marks[p] = bad ? 255 : static_cast<std::uint8_t>(expected[p] / 4);
        marks[p + 1] = bad ? 0 : static_cast<std::uint8_t>(expected[p + 1] / 4);
        marks[p + 2] = bad ? 0 : static_cast<std::uint8_t>(expected[p + 2] / 4);
        marks[p + 3] = 255;
    }
    if (off == 0) return;
    Platform::WritePng(actual, width, height, 4, rgba.data());
    Platform::WritePng(diff, width, height, 4, marks.data());
    ADD_FAILURE() << "picture " << name << " differs from " << golden << " at " << off << " pixels (largest channel difference " << worst
                  << ", tolerance " << tolerance << "); actual " << actual << ", difference " << diff;
}

}  // namespace Testing
