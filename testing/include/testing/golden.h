#pragma once
// Golden pictures: a test's picture compared with a PNG kept in the repository (testing/goldens/).
// Goldens change only through scripts/update-goldens, which runs the golden tests with GOLDEN_UPDATE=1
// so that each comparison writes its picture as the new golden instead (golden tests are
// named <Suite>Golden.<Test> so that the script finds them).
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

// Compares `rgba` (width x height, 4 bytes a pixel) with the golden `name`.png: every channel of every
// pixel within `tolerance`. On a mismatch (or a missing golden) the test fails naming the picture it
// wrote (<build>/golden-failures/<name>.actual.png) and, when sizes match, a difference picture
// (<name>.diff.png: red where a channel is off, the golden dimmed elsewhere).
void ExpectGolden(const std::string& name, std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba,
                  int tolerance = 0);
// The same against `folder`/`name`.png.
void ExpectGoldenIn(const std::string& folder, const std::string& name, std::uint32_t width, std::uint32_t height,
                    const std::vector<std::uint8_t>& rgba, int tolerance = 0);
// Where goldens live and where failures are written.
std::string GoldenFolder();
std::string GoldenFailureFolder();

}  // namespace Testing
