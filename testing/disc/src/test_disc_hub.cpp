#include <cmath>
#include <string>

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
    // The dress-up's shots look down on the mascot's place from behind the shot's own position: the
    // shot's z axis turned up by the pitch, so the view runs down-forward onto the floor.
    for (const char* name : {kDressUpMainMenuShot, kDressUpCustomiseShot, kDressUpCustomiseWideShot}) {
        const float s = kDressUpShotPitchSine;
        const float c = std::sqrt(1.0f - s * s);
        const float turned[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, c, -s, 0.0f, 0.0f, s, c, 0.0f,
                                  kDressUpShotAt[0], kDressUpShotAt[1], kDressUpShotAt[2], 1.0f};
        EntityFileWriter dressUp("HybridQuorvaneRailCamera");
        dressUp.Name(name).Matrix(turned).Plugin("PluginQuorvaneRailCamera", 0).Float("FOV", kDressUpShotFov);
        files.push_back({std::string("hub_") + name + ".ent", name, "HybridQuorvaneRailCamera", dressUp.Build()});
    }
    return files;
}

}  // namespace Testing
