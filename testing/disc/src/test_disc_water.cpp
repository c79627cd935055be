#include "testing/entity_file_writer.h"
#include "testing/model_file_writer.h"
#include "testing/test_disc.h"
#include "testing/texture_writers.h"

namespace Testing {

namespace {

// A linear RGB5A3 image in the texture files.
constexpr std::uint8_t kRgb5a3 = 0x15;

// The water's paint: 8 x 8 texels of one opaque RGB5A3 colour (bit 15 set: 5 bits each of red, green, blue).
std::vector<std::uint8_t> WaterPaint() {
    constexpr std::uint16_t kTexel = TestDisc::kIntroWaterTexel;
    std::vector<std::uint8_t> level;
    for (int i = 0; i < 8 * 8; ++i) {
        level.push_back(static_cast<std::uint8_t>(kTexel >> 8));
        level.push_back(static_cast<std::uint8_t>(kTexel));
    }
    ShapeWriter writer;
    writer.Image(kRgb5a3, 8, 8, 0, false, {level});
    return writer.Build();
}

std::vector<float> CurveVectors(const std::vector<float>& xyz) {
    std::vector<float> xyzw;
    for (std::size_t i = 0; i < xyz.size(); i += 3) {
        xyzw.insert(xyzw.end(), {xyz[i], xyz[i + 1], xyz[i + 2], 0.0f});
    }
    return xyzw;
}

}  // namespace

std::vector<TestDiscAsset> TestDisc::IntroWater() {
    std::vector<TestDiscAsset> assets;
    assets.push_back({std::string(kIntroWaterPaint) + ".tga", "TGA", WaterPaint()});
    // A flat square whose bounds give the surface its extent; the entity hides it and draws the water.
    ModelFileDesc pond = OneQuadModel(kIntroWaterPaint, 0xFFFFFFFFu);
    const float half = kIntroWaterExtent / 2.0f;
    pond.bounds = {-half, -0.1f, -half, half, 0.1f, half};
    pond.type = 3;
    pond.materials[0].blendMode = 1;  // opaque
    assets.push_back({std::string(kIntroWaterModel) + ".rpm", "Zeph3", ModelFileWriter::Build(pond)});
    EntityFileWriter water("HybridWaterSurface");
    water.Name(kIntroWater)
        .Translation(kIntroWaterX, kIntroWaterY, kIntroWaterZ)
        .Floats("MaskOffset", {0.0f, 0.0f, 0.0f, 0.0f})
        .Float("MaskScale", kIntroWaterMaskScale);
    water.Plugin("PluginRender", 0).Words("MeshName", {EntityFileWriter::Hash(kIntroWaterModel), 0, 0, 0});
    assets.push_back({"intro_water.ent", "Entity", water.Build()});
    return assets;
}

std::vector<TestDiscAsset> TestDisc::IntroLegacyKinds() {
    std::vector<EntityFileWriter> entities;
    const auto add = [&entities](const char* type, const char* name) -> EntityFileWriter& {
        entities.emplace_back(type);
        return entities.back().Name(name);
    };
    add("HybridBezier", "Intro_Bezier").Vectors("Bezier", CurveVectors({0, 1, 0, 1, 1, 0, 2, 1, 0, 3, 1, 0, 3, 1, 1, 3, 1, 2, 3, 1, 3}));
    add("HybridBezierDeviation", "Intro_BezierDeviation").Float("NPC Deviation", 0.25f).Float("Deviation", 0.5f);
    add("HybridBezierNpcSpeed", "Intro_BezierNpcSpeed").U32("NpcSpeed", 1);
    add("HybridNpcControlArea", "Intro_NpcControlArea").U32("Population", 30).Float("Male-Female Ratio", 40.0f);
    // The splash trigger pools the intro's plain effect entity and stands where the camera never goes.
    add("HybridSplasher", "Intro_Splasher")
        .Translation(500.0f, -100.0f, 500.0f)
        .Reference("Intro_BrisaEffect")
        .References("Effects", 0, 1);
    add("HybridCombatAI", "Intro_CombatAI").Float("Health", 100.0f).U32("JabVolleyLength", 3);
    add("HybridTrinityObject", "Intro_TrinityObject").U32("Identifier", 7);
    add("HybridTimeOfDaySky", "Intro_TimeOfDaySky");
    std::vector<TestDiscAsset> assets;
    for (EntityFileWriter& entity : entities) {
        assets.push_back({"intro_legacy_" + std::to_string(assets.size()) + ".ent", "Entity", entity.Build()});
    }
    return assets;
}

}  // namespace Testing
