#include "testing/entity_file_writer.h"
#include "testing/test_disc.h"

namespace Testing {

std::vector<HubEntityFile> TestDisc::HubEntities() {
    std::vector<HubEntityFile> files = HubFixture::Entities(false);
    std::erase_if(files, [](const HubEntityFile& file) { return file.name == "Krumple" || file.name == "Krumple_gamepod"; });
    // The high-score mode shows its screens from its own shot, which every round's end returns to: high
    // above the room, looking level along -z over the wall, so nothing of the hub stands behind them.
    EntityFileWriter shot("HybridQuorvaneRailCamera");
    shot.Name("HSMCamera").Translation(0.0f, 1000.0f, 0.0f).Plugin("PluginQuorvaneRailCamera", 0).Float("FOV", 50.0f);
    files.push_back({"hub_HSMCamera.ent", "HSMCamera", "HybridQuorvaneRailCamera", shot.Build()});
    return files;
}

std::vector<TestDiscAsset> TestDisc::ThemeRoom() {
    EntityFileWriter room("HybridLocator");
    room.Name(kThemeRoom);
    return {{"theme_room.ent", "Entity", room.Build()}};
}

}  // namespace Testing
