#include "testing/test_disc.h"

namespace Testing {

std::vector<HubEntityFile> TestDisc::HubEntities() {
    std::vector<HubEntityFile> files = HubFixture::Entities(false);
    std::erase_if(files, [](const HubEntityFile& file) { return file.name == "Krumple" || file.name == "Krumple_gamepod"; });
    return files;
}

}  // namespace Testing
