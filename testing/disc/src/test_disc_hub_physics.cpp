#include "testing/asset_file_writer.h"
#include "testing/entity_file_writer.h"
#include "testing/physics_asset_writer.h"
#include "testing/test_disc.h"

namespace Testing {

// The hub's floor and boxes: a world entity whose collision mesh is a 20 x 20 floor at height 0, and
// physics objects started on above it, boxes of the seed's size and mass.
std::vector<TestDiscAsset> TestDisc::HubPhysics() {
    std::vector<TestDiscAsset> assets;
    assets.push_back({std::string(kHubFloorMesh) + ".kvx", PhysicsAssetWriter::kTypeName,
                      PhysicsAssetWriter(1).Mesh(PhysicsAssetWriter::Floor(10.0f, 0.0f, 2.5f))});
    EntityFileWriter world("HybridWorld");
    world.Name("Hub_Floor").U32("LoadingScreenDisable", 1);
    world.Plugin("PluginCollisionMesh", 0).Words("CollisionMesh", {AssetFileWriter::NameHash(kHubFloorMesh), 0, 0, 0});
    assets.push_back({"hub_physics_0.ent", "Entity", world.Build()});
    for (int i = 0; i < kHubBoxes; ++i) {
        EntityFileWriter box("HybridQuorvanePhysicsObject");
        box.Name("Hub_Box" + std::to_string(i)).U32("Start On", 1).Translation(-2.0f + 2.0f * static_cast<float>(i), 3.0f + static_cast<float>(i), -3.0f);
        box.Plugin("PluginPhysics", 0)
            .U32("PrimitiveType", 0)
            .Floats("Size", {0.5f, 0.5f, 0.5f, 0.0f})
            .Float("Mass", 5.0f)
            .U32("Static", 0);
        if (i == 1) box.Float("LinearDamping", kHubSinkingBoxDamping);
        assets.push_back({"hub_physics_" + std::to_string(i + 1) + ".ent", "Entity", box.Build()});
    }
    return assets;
}

}  // namespace Testing
