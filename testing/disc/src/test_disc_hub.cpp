#include "testing/entity_file_writer.h"
#include "testing/test_disc.h"

namespace Testing {

std::vector<HubEntityFile> TestDisc::HubEntities() {
    std::vector<HubEntityFile> files = HubFixture::Entities(false);
    std::erase_if(files, [](const HubEntityFile& file) { return file.name == "Krumple" || file.name == "Krumple_gamepod"; });
    return files;
}

std::vector<TestDiscAsset> TestDisc::ThemeRoom() {
    EntityFileWriter room("HybridLocator");
    room.Name(kThemeRoom);
    return {{"theme_room.ent", "Entity", room.Build()}};
}

}  // namespace Testing
