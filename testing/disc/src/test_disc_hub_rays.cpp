#include "testing/entity_file_writer.h"
#include "testing/test_disc.h"

namespace Testing {

// Light rays streaming from the glowing square: a bloom-ray entity at the square's centre, so that its
// layers show the bloom's threshold picture (the square alone) zoomed about the square's place on screen.
std::vector<TestDiscAsset> TestDisc::HubRays() {
    EntityFileWriter rays("HybridBloomRay");
    rays.Name("Hub_Rays").Translation(kHubGlowX, kHubGlowY, kHubStatueZ);
    rays.Plugin("cPluginBloomRay", 0)
        .U32("Active", 1)
        .U32("Colour0", kHubRayColours[0])
        .U32("Colour1", kHubRayColours[1])
        .Float("Scale0", kHubRayScales[0])
        .Float("Scale1", kHubRayScales[1])
        .U32("LayerCount", kHubRayLayers)
        .Float("Radius0", kHubRayRadii[0])
        .Float("Radius1", kHubRayRadii[1]);
    return {{kHubRayEntity, "Entity", rays.Build()}};
}

}  // namespace Testing
