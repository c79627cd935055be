#include "testing/entity_file_writer.h"
#include "testing/test_disc.h"

namespace Testing {

// A saucer over the first box: the box falls onto its base at (-2, 0, -3), 0.5 high, and a second after
// the hub comes in, when the saucer casts for the object beneath it, the box is still bouncing a few
// centimetres above the floor. A second saucer stands over the sinking second box, whose top has come
// down past it by then: it rides the box to the floor and lands there after its first 6 s.
std::vector<TestDiscAsset> TestDisc::HubClutter() {
    std::vector<TestDiscAsset> assets;
    const auto saucer = [&](const char* name, float x, float height, int n) {
        EntityFileWriter writer("HybridAmbientClutter");
        writer.Name(name).Translation(x, height, -3.0f).Float("HeightOffset", 0.5f);
        writer.Plugin("PluginCollisionAudio", 0)
            .Text("ObjectMaterial", "china")
            .Text("ObjectSize", "small")
            .Text("ObjectType", "saucer");
        assets.push_back({"hub_clutter_" + std::to_string(n) + ".ent", "Entity", writer.Build()});
    };
    saucer(kHubClutter, -2.0f, kHubClutterHeight, 0);
    saucer(kHubLateClutter, 0.0f, kHubLateClutterHeight, 1);
    return assets;
}

}  // namespace Testing
