#include "testing/level_writer.h"
#include "testing/test_disc.h"

namespace Testing {

// The boot-up stream's visibility level: two cells joined by a portal whose vertices lie past the end
// of the block, so the level is refused with one line and no level becomes current.
std::vector<TestDiscAsset> TestDisc::BootLevels() {
    LevelWriter level;
    const int a = level.AddCell("a", -10, -10, -10, 10, 10, 10);
    const int b = level.AddCell("b", -10, -10, 10, 10, 10, 30);
    level.AddPortal(a, b, {{-1, -1, 10}, {1, -1, 10}, {1, 1, 10}, {-1, 1, 10}});
    level.AddZone("boot", {a, b});
    std::vector<std::uint8_t> bytes = level.Build("damaged");
    for (const LevelWriter::Field& field : level.Fields()) {
        if (field.what == "portal 0 vertices") {
            const std::uint32_t past = static_cast<std::uint32_t>(bytes.size()) + 64;
            for (int i = 0; i < 4; ++i) bytes[field.offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(past >> (24 - 8 * i));
        }
    }
    return {{"Damaged.zdf", "ZDFR", bytes}};
}

}  // namespace Testing
