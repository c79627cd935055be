#include "testing/entity_file_writer.h"
#include "testing/test_disc.h"

namespace Testing {

// A saucer over the first box: the box falls onto its base at (-2, 0, -3), 0.5 high, and a second after
// the hub comes in, when the saucer casts for the object beneath it, the box is still bouncing a few
// centimetres above the floor.
std::vector<TestDiscAsset> TestDisc::HubClutter() {
    EntityFileWriter saucer("HybridAmbientClutter");
    saucer.Name(kHubClutter).Translation(-2.0f, kHubClutterHeight, -3.0f).Float("HeightOffset", 0.5f);
    saucer.Plugin("PluginCollisionAudio", 0)
        .Text("ObjectMaterial", "china")
        .Text("ObjectSize", "small")
        .Text("ObjectType", "saucer");
    return {{"hub_clutter_0.ent", "Entity", saucer.Build()}};
}

}  // namespace Testing
