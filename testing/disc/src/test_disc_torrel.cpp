// The block-tower game's stream: the 54 blocks as physics boxes of the game's size, each shown in one of
// three wood tones, the board the tower stands on (shown green) and the floor below it as static boxes,
// and the layout file (every layout the standard tower of 18 full levels).
#include <string>

#include "testing/entity_file_writer.h"
#include "testing/game_stream_writer.h"
#include "testing/test_disc.h"
#include "testing/torrel_layout_writer.h"

namespace Testing {

std::vector<TestDiscAsset> TestDisc::TorrelAssets() {
    std::vector<TestDiscAsset> assets;
    int file = 0;
    const auto box = [&](const std::string& name, float x, float y, float z, std::vector<float> size, bool isStatic) {
        EntityFileWriter entity("HybridQuorvanePhysicsObject");
        entity.Name(name).U32("Start On", 1).Translation(x, y, z);
        entity.Plugin("PluginPhysics", 0)
            .U32("PrimitiveType", 0)
            .Floats("Size", std::move(size))
            .Float("Mass", 1.0f)
            .U32("Static", isStatic ? 1u : 0u);
        assets.push_back({"torrel_entity_" + std::to_string(file++) + ".ent", "Entity", entity.Build()});
    };
    box("FloorCollision", 0.0f, -20.5f, 0.0f, {200.0f, 1.0f, 200.0f, 0.0f}, true);
    TorrelLayoutWriter layouts;
    for (int layout = 0; layout < TorrelLayoutWriter::kLayouts; ++layout) {
        layouts.FillLevels(layout, 18);
    }
    assets.push_back({"TorrelLayouts.tzl", "TorrelLayout", layouts.Build()});
    return assets;
}

void TestDisc::TorrelStream(GameStreamWriter& stream) {
    stream.Package({"Torrel_Header", TestDiscScreen::Plain});
    for (TestDiscAsset& asset : TorrelAssets()) stream.Asset(std::move(asset));
    stream.ShownPhysicsBox("BoardCollision", kTorrelBoardColour, {40.0f, 1.0f, 40.0f}, 1.0f, {0.0f, -0.5f, 0.0f}, true);
    // The game show's table in the same place, off until a show's round switches it on in place of the
    // board (which the round moves away): off, it holds no body of the world's 59.
    EntityFileWriter showTable("HybridQuorvanePhysicsObject");
    showTable.Name("GameshowBoardCollision").U32("Start On", 0).Translation(0.0f, -0.5f, 0.0f);
    showTable.Plugin("PluginRender", 0)
        .Words("MeshName", {EntityFileWriter::Hash(stream.BoxModelName(kTorrelShowBoardColour, {40.0f, 1.0f, 40.0f}, true)), 0, 0, 0})
        .U32("LightType", 0);
    showTable.Plugin("PluginPhysics", 0)
        .U32("PrimitiveType", 0)
        .Floats("Size", {40.0f, 1.0f, 40.0f, 0.0f})
        .Float("Mass", 1.0f)
        .U32("Static", 1);
    stream.Entity("GameshowBoardCollision", showTable);
    // Set out in a row beside the board; the game stacks them into its tower.
    for (int k = 1; k <= kTorrelBlocks; ++k) {
        stream.ShownPhysicsBox("Block" + std::to_string(k), kTorrelBlockColours[k % 3], {6.39f, 1.1f, 2.13f}, 1.0f,
                               {30.0f, -15.0f, 3.0f * static_cast<float>(k)});
    }
    // The cameras orbit the tower's middle; the mascot stands on the table behind it to the left, his
    // collision body round him.
    stream.Locator("TorrelTower", {0.0f, 10.0f, 0.0f});
    // The game's own shot: in front of the tower, looking at it along -z, a 50-degree field across.
    stream.CameraShot("TorrelCamera", {0.0f, 15.0f, 45.0f}, 50.0f);
    stream.Locator("TorrelKrumpleLocator", {-14.0f, 0.0f, -6.0f});
    stream.PhysicsBox("KrpCollision", {3.0f, 6.0f, 3.0f}, 1.0f, {-14.0f, 3.0f, -6.0f}, true);
    // The siege shot's block and band, out of sight below the floor until a siege turn sets them up.
    stream.ShownPhysicsBox("TorrelArrow", kTorrelArrowColour, {6.39f, 1.1f, 2.13f}, 1.0f, {0.0f, -40.0f, 0.0f}, true);
    for (const char* band : {"SiegeTowerElasticBandLeft", "SiegeTowerElasticBandMiddle", "SiegeTowerElasticBandRight"}) {
        stream.Box(band, 0x804020FFu, {0.2f, 0.2f, 0.05f}, {0.0f, -40.0f, 0.0f});
    }
    stream.Box("SelectionBand", 0xFFFF00FFu, {0.1f, 0.1f, 0.05f}, {0.0f, -40.0f, 0.0f});
    stream.Box("BlockHighlight", 0x00FF00FFu, {6.5f, 1.2f, 2.2f}, {0.0f, -40.0f, 0.0f});
    for (const char* effect : {"BlockPlacement_VFX", "BlockLocator_VFX", "Explosion_VFX", "Fireworks_VFX", "SelectionBandEnd1_VFX",
                               "SelectionBandEnd2_VFX", "BombSparks_VFX"}) {
        stream.Effect(effect, {0.0f, -40.0f, 0.0f}, false);
    }
}

}  // namespace Testing
