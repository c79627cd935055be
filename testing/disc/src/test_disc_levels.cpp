#include <string>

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

// The intro's level: the cameras stand in the near cell and look through the portal into the far one,
// so each intro frame's portal walk passes through a portal.
std::vector<TestDiscAsset> TestDisc::IntroLevel() {
    LevelWriter level;
    const float z = kIntroLevelPortalZ;
    const int nearCell = level.AddCell(kIntroNearCell, -20, -10, z, 20, 20, 30);
    const int farCell = level.AddCell(kIntroFarCell, -20, -10, -30, 20, 20, z);
    level.AddPortal(nearCell, farCell, {{-20, -10, z}, {20, -10, z}, {20, 20, z}, {-20, 20, z}});
    level.AddZone("intro", {nearCell, farCell});
    return {{std::string(kIntroLevel) + ".zdf", "ZDFR", level.Build(kIntroLevel)}};
}

}  // namespace Testing
