/*
 * Builds the assets for a row of coloured quads in the hub: one shared paint texture, then a model
 * and an entity for each quad. It then appends the reward trophy's assets and a groper entity.
 * Models refer to the paint by name and entities to their model by the hash of its name without
 * the extension, so file names and references must come from the same constants.
 */
#include "testing/entity_file_writer.h"
#include "testing/model_file_writer.h"
#include "testing/test_disc.h"
#include "testing/texture_writers.h"

namespace Testing {

namespace {

// A linear RGB5A3 image in the texture files.
constexpr std::uint8_t kRgb5a3 = 0x15;
constexpr std::uint16_t kPaintSide = 8;

// The paint every hub model's material names: opaque white, so that the quads show their own colours.
std::vector<std::uint8_t> HubPaint() {
    // Two bytes a texel, 2 * 8 * 8 = 128 in all; 0xFFFF is RGB5A3's opaque form with full
    // channels.
    std::vector<std::uint8_t> level(2u * kPaintSide * kPaintSide, 0xFF);
    ShapeWriter writer;
    writer.Image(kRgb5a3, kPaintSide, kPaintSide, 0, false, {level});
    return writer.Build();
}

}  // namespace

std::vector<TestDiscAsset> TestDisc::HubModels() {
    std::vector<TestDiscAsset> assets;
    assets.push_back({std::string(kHubModelPaint) + ".tga", "TGA", HubPaint()});
    for (int i = 0; i < kHubModelCount; ++i) {
        ModelFileDesc desc = OneQuadModel(kHubModelPaint, kHubModelColours[i]);
        desc.materials[0].blendMode = 1;
        desc.type = 3;  // a prop: drawn with the world in the anti-alias tiles
        assets.push_back({std::string(kHubModels[i]) + ".rpm", "Zeph3", ModelFileWriter::Build(desc)});
    }
    for (int i = 0; i < kHubModelCount; ++i) {
        EntityFileWriter entity("HybridRender");
        entity.Name(kHubModelEntities[i]).Translation(kHubModelX[i], kHubModelY, kHubModelZ);
        entity.Plugin("PluginRender", 0)
            .Words("MeshName", {EntityFileWriter::Hash(kHubModels[i]), 0, 0, 0})
            .U32("LightType", kHubModelLightType);
        // File names count from 1 while the tables count from 0: i = 0 gives hub_model_1.ent.
        assets.push_back({"hub_model_" + std::to_string(i + 1) + ".ent", "Entity", entity.Build()});
    }
    for (TestDiscAsset& trophy : RewardTrophy()) assets.push_back(std::move(trophy));
    EntityFileWriter groper("HybridTimeTableGroper");
    // Both outputs are equal, so the value is the same at either end of the input range.
    groper.Name(kHubGroperEntity)
        .FloatArray("Normalised time input array", {0.0f, 1.0f})
        .WordArray("Groper state output array", {kHubGroperValue, kHubGroperValue});
    groper.Plugin("PluginGroper", 0).Text("VarName", kHubGroperVariable).U32("Value", 0);
    assets.push_back({"hub_groper.ent", "Entity", groper.Build()});
    return assets;
}

}  // namespace Testing
