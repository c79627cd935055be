/*
 * Builds a set of squares standing at different depths before a static camera, each with a larger
 * plate behind it. The squares' edges are given as pixel columns and rows of a 640 x 448 picture,
 * and the code works back through the camera's projection to model units at each depth. Each
 * square becomes a model file and an entity that places it on the camera's axis, all sharing one
 * white paint texture.
 */
#include <cmath>
#include <string>

#include "testing/entity_file_writer.h"
#include "testing/model_file_writer.h"
#include "testing/test_disc.h"
#include "testing/texture_writers.h"

namespace Testing {

namespace {

// A linear RGB5A3 image in the texture files.
constexpr std::uint8_t kRgb5a3 = 0x15;
constexpr std::uint16_t kPaintSide = 8;
constexpr float kPictureWidth = 640.0f, kPictureHeight = 448.0f;

// Opaque white, so that the quads show their own colours.
std::vector<std::uint8_t> FocusPaint() {
    std::vector<std::uint8_t> level(2u * kPaintSide * kPaintSide, 0xFF);
    ShapeWriter writer;
    writer.Image(kRgb5a3, kPaintSide, kPaintSide, 0, false, {level});
    return writer.Build();
}

}  // namespace

std::vector<TestDiscAsset> TestDisc::IntroFocusSquares() {
    std::vector<TestDiscAsset> assets;
    assets.push_back({std::string(kIntroFocusPaint) + ".tga", "TGA", FocusPaint()});
    // The shot's projection: the field across the picture, and 4 / 3 times as much scale down it.
    const float across = 1.0f / std::tan(kIntroStaticCameraFov * 0.5f * 3.14159265f / 180.0f);
    // With a 90 degree field, across is 1 and down 4 / 3, so at depth 10 the picture reaches 10
    // units to each side but 7.5 up and down.
    const float down = across * 4.0f / 3.0f;
    for (int i = 0; i < kIntroFocusSquareCount; ++i) {
        // Edges scale with depth so that a square keeps its pixels: with across at 1, column 480
        // lies 5 units right of the axis at depth 10 and 10 units at depth 20.
        const float depth = kIntroFocusSquareDepths[i];
        // Offsets from the camera's axis, in units at the square's depth, of a column's and a row's edge.
        const auto x = [&](float column) { return (column - kPictureWidth / 2.0f) / (kPictureWidth / 2.0f) * depth / across; };
        // Rows count downwards and y upwards, hence the reversed subtraction: row 0 is the top
        // edge, row 224 the axis.
        const auto y = [&](float row) { return (kPictureHeight / 2.0f - row) / (kPictureHeight / 2.0f) * depth / down; };
        const float left = static_cast<float>(kIntroFocusSquareColumns[i][0]);
        const float right = static_cast<float>(kIntroFocusSquareColumns[i][1]);
        const float top = static_cast<float>(kIntroFocusSquareRows[0]);
        const float bottom = static_cast<float>(kIntroFocusSquareRows[1]);
        const float margin = static_cast<float>(kIntroFocusPlateMargin);
        ModelPrimDesc square, plate;
        square.block = ModelQuadBlock(x(left), y(bottom), x(right), y(top), 0.0f, kIntroFocusSquareColour);
        // The margin is measured at the square's depth, so the plate, standing farther back, shows
        // slightly less than that many pixels of it.
        plate.block = ModelQuadBlock(x(left - margin), y(bottom + margin), x(right + margin), y(top - margin), -kIntroFocusPlateBehind,
                                     0x000000FFu);
        // The plate's outline, deep enough to take in the square at z = 0, so one bound serves
        // both primitives and each level above them.
        const ModelBoundDesc bound = {x(left - margin), y(bottom + margin), -kIntroFocusPlateBehind,
                                      x(right + margin), y(top - margin), 0.0f};
        square.bounds = plate.bounds = bound;
        ModelLodDesc lod;
        lod.bounds = bound;
        lod.prims = {square, plate};
        ModelLodGroupDesc group;
        group.bounds = bound;
        // This copies the level of detail, so its bounds and primitives must be filled in first;
        // the same goes for the group below.
        group.lods.push_back(lod);
        ModelFileDesc desc;
        desc.bounds = bound;
        desc.type = 3;
        desc.groups.push_back(group);
        desc.materials.push_back(ModelMaterialDesc{});
        desc.materials[0].blendMode = 1;  // opaque
        desc.textures.push_back(kIntroFocusPaint);
        const std::string model = kIntroFocusSquareModel + std::to_string(i);
        assets.push_back({model + ".rpm", "Zeph3", ModelFileWriter::Build(desc)});
        EntityFileWriter entity("HybridRender");
        // The vertices are offsets from the camera's axis, so the entity takes the camera's x and
        // y and lies its depth away towards negative z.
        entity.Name("Intro_FocusSquare" + std::to_string(i))
            .Translation(kIntroStaticCameraAt[0], kIntroStaticCameraAt[1], kIntroStaticCameraAt[2] - depth);
        entity.Plugin("PluginRender", 0).Words("MeshName", {EntityFileWriter::Hash(model), 0, 0, 0}).U32("LightType", 0);
        assets.push_back({"intro_focus_square_" + std::to_string(i) + ".ent", "Entity", entity.Build()});
    }
    return assets;
}

}  // namespace Testing
