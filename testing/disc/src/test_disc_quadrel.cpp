#include "testing/entity_file_writer.h"
#include "testing/game_stream_writer.h"
#include "testing/hud_package_writer.h"
#include "testing/model_file_writer.h"
#include "testing/quadrel_hud_writer.h"
#include "testing/quadrel_layout_writer.h"
#include "testing/test_disc.h"
#include "testing/texture_writers.h"

#include <iterator>

namespace Testing {

namespace {

constexpr std::uint8_t kRgb5a3 = 0x15;
constexpr std::uint16_t kPaintSide = 8;
constexpr const char* kChipPaint = "quadrel_chip_paint";

std::vector<std::uint8_t> WhitePaint() {
    std::vector<std::uint8_t> level(2u * kPaintSide * kPaintSide, 0xFF);
    ShapeWriter writer;
    writer.Image(kRgb5a3, kPaintSide, kPaintSide, 0, false, {level});
    return writer.Build();
}

std::vector<std::uint32_t> Names(const std::string& bareName) { return {EntityFileWriter::Hash(bareName), 0, 0, 0}; }

std::string ChipModel(int colour, bool back = false) {
    return std::string(back ? "quadrel_back_chip_" : "quadrel_chip_") + TestDisc::kQuadrelColourNames[colour];
}

// The back board's look: the colour at 60 %.
std::uint32_t BackColour(std::uint32_t rgba) {
    std::uint32_t out = rgba & 0xFFu;
    for (int shift = 8; shift < 32; shift += 8) {
        out |= (((rgba >> shift) & 0xFFu) * 3u / 5u) << shift;
    }
    return out;
}

// A chip is a flat square standing in the rack's plane (y up, z along the columns), so that the shots
// from +x see it face on; drawn on both faces, since the back board is seen from behind too.
ModelFileDesc ChipModel(std::uint32_t rgba) {
    const float h = TestDisc::kQuadrelChipHalfSide;
    ModelFileDesc desc;
    ModelLodDesc lod;
    for (const float side : {1.0f, -1.0f}) {
        ModelPrimDesc prim;
        prim.block = ModelQuadBlock({{{0.0f, -h, side * h}, {0.0f, h, side * h}, {0.0f, h, -side * h}, {0.0f, -h, -side * h}}}, rgba);
        lod.prims.push_back(prim);
    }
    ModelLodGroupDesc group;
    group.lods.push_back(lod);
    desc.groups.push_back(group);
    desc.materials.push_back(ModelMaterialDesc{});
    desc.textures.push_back(kChipPaint);
    return desc;
}

// A shot standing on the +x side of the rack, looking along -x at it: column 0 on the left.
EntityFileWriter& FacingTheRack(EntityFileWriter& entity, float x, float y, float z) {
    const float rows[16] = {0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, x, y, z, 1.0f};
    return entity.Matrix(rows);
}

// Each effect starts off; the game switches it.
EntityFileWriter Effect(const std::string& name, float x, float y, float z) {
    EntityFileWriter effect("HybridBrisaEffect");
    effect.Name(name).Translation(x, y, z);
    effect.Plugin("PluginBrisa", 0).U32("StartOn", 0);
    return effect;
}

}  // namespace

std::vector<TestDiscAsset> TestDisc::QuadrelAssets(GameStreamWriter& stream) {
    std::vector<TestDiscAsset> assets;
    assets.push_back({std::string(kChipPaint) + ".tga", "TGA", WhitePaint()});
    for (int colour = 0; colour < 4; ++colour) {
        for (const bool back : {false, true}) {
            ModelFileDesc desc = ChipModel(back ? BackColour(kQuadrelChipColours[colour]) : kQuadrelChipColours[colour]);
            desc.type = 3;
            assets.push_back({ChipModel(colour, back) + ".rpm", "Zeph3", ModelFileWriter::Build(desc)});
        }
    }

    std::vector<EntityFileWriter> entities;
    const auto add = [&entities](const char* type, const std::string& name) -> EntityFileWriter& {
        entities.emplace_back(type);
        return entities.back().Name(name);
    };
    // The templates stand out of sight below the rack; their clones are placed by the game.
    for (int colour = 0; colour < 4; ++colour) {
        for (const char* kind : {"_Checker", "_BackChecker", "_Blocker"}) {
            add("HybridQuorvaneQuadrelChip", std::string(kQuadrelColourNames[colour]) + kind)
                .Translation(0.0f, -50.0f, 0.0f)
                .Plugin("PluginRender", 0)
                .Words("MeshName", Names(ChipModel(colour, kind[1] == 'B' && kind[2] == 'a')));
        }
    }
    add("HybridLocator", "Quadrel_Rack2").Translation(0.0f, 0.0f, 0.0f);
    for (int layer = 1; layer <= 3; ++layer) {
        add("HybridLocator", "DropPosition_ChipCol1Lay" + std::to_string(layer))
            .Translation(0.0f, kQuadrelDropHeight, 10.0f - static_cast<float>(layer));
    }
    for (int colour = 0; colour < 4; ++colour) {
        const float z = -20.0f - 4.0f * static_cast<float>(colour);
        add("HybridLocator", std::string("SiloLocator_") + kQuadrelColourNames[colour] + "Chip")
            .Translation(kQuadrelSiloX, 1.0f, z);
        add("HybridLocator", std::string("SiloLocator_") + kQuadrelColourNames[colour] + "Blocker")
            .Translation(kQuadrelSiloX, 1.0f, z - 2.0f);
    }
    // Nothing starts the colour choice, so its spin chips wait out of sight.
    for (int i = 0; i < 4; ++i) {
        add("HybridQuorvaneQuadrelChip", "Spin_Chip" + std::to_string(i + 1))
            .Translation(-10.0f, 80.0f, 6.0f - 4.0f * static_cast<float>(i))
            .Plugin("PluginRender", 0)
            .Words("MeshName", Names(ChipModel(i)));
    }
    add("HybridLocator", "SuperSquare_Locator").Translation(0.5f, 6.6f, 10.3f);
    for (const char* name : kQuadrelSquareEffects) {
        entities.push_back(Effect(name, 0.5f, 40.0f, 0.0f));
    }
    entities.push_back(Effect("QuadrelEffectScore", 0.0f, 25.5f, 0.0f));

    // The grid selector: where a held blocker hangs over column 0, the pointer's reference slots and
    // the boards' backgrounds, and the landing arrows of each row and board (starting hidden).
    add("HybridLocator", "GridSelector_Blocker").Translation(0.0f, 0.0f, 10.0f);
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        add("HybridLocator", "GridSelector_Large" + n).Translation(-4.0f, 12.0f, 10.0f);
        add("HybridLocator", "GridBackground_BackRow" + n).Translation(-4.0f, 12.0f, 0.0f);
        add("HybridLocator", "GridBackground_FrontRow" + n).Translation(4.0f, 12.0f, 0.0f);
    }
    for (int row = 1; row <= 6; ++row) {
        for (const char* board : {"Front", "Back"}) {
            const float x = board[0] == 'F' ? 2.0f : -2.0f;
            add("HybridModel", std::string("Quadrel_Arrow") + board + "_" + std::to_string(row))
                .Translation(x, 2.0f * static_cast<float>(7 - row), 10.0f)
                .Plugin("PluginRender", 0)
                .Words("MeshName", Names(ChipModel(0)));
        }
    }
    // The cameras: the orbit target at the rack's middle and the three shots, level with it on the front
    // board's side, looking along -x; the win line's shot the nearest.
    add("HybridLocator", "OrbitCamTarget").Translation(0.0f, kQuadrelShotHeight, kQuadrelShotDepth);
    for (std::size_t i = 0; i < std::size(kQuadrelCameraShots); ++i) {
        FacingTheRack(add("HybridQuorvaneRailCamera", kQuadrelCameraShots[i]), kQuadrelShotDistances[i], kQuadrelShotHeight,
                      kQuadrelShotDepth)
            .Plugin("PluginQuorvaneRailCamera", 0)
            .Float("FOV", kQuadrelShotFov)
            .Float("FarClip", 1000.0f);
    }
    // The rack: eight grey posts between and beside the columns, and a base under them.
    for (int post = 0; post <= 7; ++post) {
        stream.Box("Quadrel_RackPost" + std::to_string(post), kQuadrelRackColour, {1.6f, 19.0f, 0.5f},
                   {-0.1f, 14.0f, kQuadrelColumnDepth0 + kQuadrelColumnStep / 2.0f - kQuadrelColumnStep * static_cast<float>(post)});
    }
    stream.Box("Quadrel_RackBase", kQuadrelRackColour, {2.0f, 1.0f, 25.0f}, {-0.1f, 4.0f, kQuadrelShotDepth});
    // The shooting mode's rain appears above the rack over the back board (the front board's chips one
    // unit to the side), and the special chip's start beside it.
    add("HybridLocator", "DropPosition_Rain").Translation(kQuadrelRainSide, kQuadrelRainHeight, 10.0f);
    add("HybridLocator", "AdvancedMode_SpecialChip").Translation(0.0f, kQuadrelRainHeight, 14.0f);
    add("HybridLocator", "Quadrel_KrumpleLocator").Translation(-20.0f, 0.0f, 0.0f);
    add("HybridLocator", "Quadrel_KrumpleLocatorStart").Translation(-30.0f, 0.0f, 0.0f);
    for (std::size_t i = 0; i < entities.size(); ++i) {
        assets.push_back({"quadrel_entity_" + std::to_string(i) + ".ent", "Entity", entities[i].Build()});
    }

    for (const char* type : kQuadrelLayoutTypes) {
        QuadrelLayoutWriter layouts(type);
        for (std::size_t n = 0; n < QuadrelLayoutWriter::kLayouts; ++n) {
            const int column = static_cast<int>(n % 7);
            layouts.Checker(n, column, 0, 0, 0);
            for (int row = 1; row <= static_cast<int>(n / 7); ++row) {
                layouts.Checker(n, column, row, 0, 1);
            }
        }
        assets.push_back({std::string(type) + ".qlay", "QuadrelLayout", layouts.Bytes()});
    }

    // The clock counts down once its intro has played.
    for (const GameHudWriter::File& file : QuadrelHudWriter::Files()) {
        assets.push_back({file.name, "FEngScreen", file.name == "Clock.fng" ? QuadrelHudWriter::FinishingClock() : file.bytes});
    }
    return assets;
}


void TestDisc::QuadrelStream(GameStreamWriter& stream) {
    stream.Package({"Quadrel_Header", TestDiscScreen::Plain});
    for (TestDiscAsset& asset : QuadrelAssets(stream)) stream.Asset(std::move(asset));
    // The prompt that readies the players of a round they play at once (the game show's score blaster).
    stream.Asset({"PlayerReady.fng", "FEngScreen", HudPackageWriter::PlayerReady("PlayerReady")});
}

}  // namespace Testing
