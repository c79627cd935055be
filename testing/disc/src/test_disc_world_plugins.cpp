#include "testing/entity_file_writer.h"
#include "testing/model_file_writer.h"
#include "testing/test_disc.h"
#include "testing/texture_writers.h"
#include "point_lamp.h"

namespace Testing {

namespace {

// A linear RGB5A3 image in the texture files, and a white texel of it.
constexpr std::uint8_t kRgb5a3 = 0x15;
constexpr std::uint16_t kWhite = 0xFFFF;

// The statue's picture: 8 x 8 white texels, so that the lights decide its colour.
std::vector<std::uint8_t> StatueTexture() {
    std::vector<std::uint8_t> level;
    for (int i = 0; i < 8 * 8; ++i) {
        level.push_back(static_cast<std::uint8_t>(kWhite >> 8));
        level.push_back(static_cast<std::uint8_t>(kWhite));
    }
    ShapeWriter writer;
    writer.Image(kRgb5a3, 8, 8, 0, false, {level});
    return writer.Build();
}

// A 4 x 4 light-modulation map, top row first: brighter towards one side.
std::vector<std::uint8_t> LightMap() {
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            const std::uint32_t level = 0x40 + 0x30 * x;
            pixels.push_back(0xFF000000u | level << 16 | level << 8 | level);
        }
    }
    return TgaWriter(2, 4, 4, 32).Descriptor(0x28).Pixels(pixels).Build();
}

// The fog map's texture: white, its alpha climbing by 16 a texel across it (texel i: 16 i + 8), from the
// fog's near depth to its far one; a linear RGBA8 image (alpha, red, green, blue a texel), four rows alike.
// A stream's textures are shape files: a Targa file there was taken for a damaged shape and left the fog
// texture's placeholder, whose fog drew opaque.
std::vector<std::uint8_t> FogRamp() {
    constexpr std::uint8_t kRgba8 = 0x16;
    constexpr std::uint16_t kRows = 4;
    std::vector<std::uint8_t> level;
    for (std::uint32_t y = 0; y < kRows; ++y) {
        for (std::uint32_t x = 0; x < TestDisc::kHubFogTexels; ++x) {
            level.insert(level.end(), {static_cast<std::uint8_t>(16u * x + 8u), 0xFF, 0xFF, 0xFF});
        }
    }
    ShapeWriter writer;
    writer.Image(kRgba8, static_cast<std::uint16_t>(TestDisc::kHubFogTexels), kRows, 0, false, {level});
    return writer.Build();
}

// Four 32-bit words of a resource identifier naming a file by its bare name.
std::vector<std::uint32_t> Names(const char* bareName) { return {EntityFileWriter::Hash(bareName), 0, 0, 0}; }

}  // namespace

std::vector<TestDiscAsset> TestDisc::HubWorldPlugins() {
    std::vector<TestDiscAsset> assets;
    const auto entity = [&assets](const char* file, EntityFileWriter& writer) {
        assets.push_back({file, "Entity", writer.Build()});
    };
    ModelFileDesc statue = OneQuadModel(kHubStatueTexture, 0xFFFFFFFFu);
    statue.flags = 1;  // lit
    statue.materials[0].blendMode = 1;  // opaque
    statue.type = 3;  // a prop, as the hub's models
    // Lit, so its quad carries normals: (0, 0, -127/128). It is wound so that its front is that side.
    statue.groups[0].lods[0].prims[0].block = ModelQuadBlock(1.0f, -1.0f, -1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, true);
    assets.push_back({std::string(kHubStatue) + ".rpm", "Zeph3", ModelFileWriter::Build(statue)});
    assets.push_back({std::string(kHubStatueTexture) + ".tga", "TGA", StatueTexture()});
    assets.push_back({std::string(kHubLightMap) + ".tga", "LightModulationMap", LightMap()});
    // The same map cut short of its last row: refused with one line, no modulator made.
    std::vector<std::uint8_t> cut = LightMap();
    cut.resize(cut.size() - 16);
    assets.push_back({std::string(kHubShortLightMap) + ".tga", "LightModulationMap", cut});
    assets.push_back({std::string(kHubEffect) + ".bef", "BEF", BootEffects().front().bytes});

    // Turned half round the vertical so that its quad's front and normal face the pod wall's shot: the
    // lamp's direction reaches the model through the inverse of this matrix.
    EntityFileWriter model("HybridModel");
    const float turned[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, kHubStatueX, kHubStatueY, kHubStatueZ, 1};
    model.Name("Hub_Statue").Matrix(turned);
    model.Plugin("cPluginModel", 0).Words("MeshName", Names(kHubStatue)).U32("Lighting", 2);
    entity("hub_statue.ent", model);

    // Not local: the hub has no visibility level, and a local light's cells are then none, so it would
    // reach nothing.
    EntityFileWriter lamp = PointLampEntity(
        "Hub_Lamp", kHubStatueX + kHubLampOffset[0], kHubStatueY + kHubLampOffset[1], kHubStatueZ + kHubLampOffset[2],
        {.colour = kHubLampColour, .intensity = kHubLampIntensity, .radius = kHubLampRadius, .fallOffStart = kHubLampFallOffStart});
    entity(kHubLampEntity, lamp);

    EntityFileWriter map("HybridLightModulator");
    map.Name("Hub_LightMap").Translation(kHubStatueX - 2.0f, kHubStatueY - 2.0f, kHubStatueZ - 2.0f);
    map.Plugin("cPluginLightModulator", 0).Words("Texture", Names(kHubLightMap));
    entity("hub_lightmap.ent", map);
    EntityFileWriter shortMap("HybridLightModulator");
    shortMap.Name("Hub_ShortLightMap").Translation(kHubStatueX + 2.0f, kHubStatueY - 2.0f, kHubStatueZ - 2.0f);
    shortMap.Plugin("cPluginLightModulator", 0).Words("Texture", Names(kHubShortLightMap));
    entity("hub_short_lightmap.ent", shortMap);

    // The glowing square: a plain prop in its colour, and at the same place its bloom mark, a quad whose
    // material is drawn in the bloom group (after the bloom pass has cleared the screen's alpha, whatever
    // the frame's depth) to set the alpha that lets the bloom take the colour under it.
    ModelFileDesc glow = OneQuadModel(kHubStatueTexture, kHubGlowColour);
    glow.type = 3;
    glow.materials[0].blendMode = 1;
    assets.push_back({std::string(kHubGlow) + ".rpm", "Zeph3", ModelFileWriter::Build(glow)});
    ModelFileDesc mark = OneQuadModel(kHubStatueTexture, 0xFFFFFFFFu);
    mark.type = 3;
    mark.materials[0].flags = 1;
    mark.materials[0].blendMode = 4;  // alpha only
    mark.materials[0].priority = 1;
    mark.materials[0].textures[0].flags = 0x80;
    assets.push_back({std::string(kHubGlowMark) + ".rpm", "Zeph3", ModelFileWriter::Build(mark)});
    const float glowAt[16] = {kHubGlowScale, 0, 0, 0, 0, kHubGlowScale, 0, 0, 0, 0, kHubGlowScale, 0, kHubGlowX, kHubGlowY, kHubStatueZ, 1};
    for (const char* model : {kHubGlow, kHubGlowMark}) {
        EntityFileWriter glowing("HybridRender");
        glowing.Name(model == kHubGlow ? "Hub_Glow" : "Hub_GlowMark").Matrix(glowAt);
        glowing.Plugin("PluginRender", 0).Words("MeshName", Names(model)).U32("LightType", 0);
        assets.push_back({std::string(model) + ".ent", "Entity", glowing.Build()});
    }

    // A fog map round the pod wall's shot, deepening from its near depth to its far one along the shot's
    // line of sight; it fogs only the primitives marked to take fog (the room's back wall). Projected from
    // the camera's depth alone: the level band's projection works its depth out of points already in the
    // camera's space, which puts the fog's depths behind the shot.
    assets.push_back({std::string(kHubFog) + ".tga", "TGA", FogRamp()});
    EntityFileWriter fog("HybridFogMap");
    fog.Name("Hub_Fog").Translation(0.0f, 15.0f, 20.0f);
    fog.Plugin("cPluginFogMap", 0)
        .Text("Texture", kHubFog)
        .U32("Colour", kHubFogColour)
        .U32("Projection", 0)
        .Float("Near", kHubFogNear)
        .Float("Far", kHubFogFar)
        .Float("Bottom", -1000.0f)
        .Float("Top", 1000.0f)
        .Float("Radius", 1000.0f)
        .Float("FallOffStart", 50.0f);
    entity(kHubFogEntity, fog);

    EntityFileWriter bloom("HybridBloom");
    bloom.Name("Hub_Bloom").Translation(kHubStatueX, kHubStatueY, kHubStatueZ);
    entity(kHubBloomEntity, bloom);

    // Starts faded out: its fade reaches FadedOut in the first step.
    EntityFileWriter fading("HybridModelFading");
    fading.Name("Hub_FadingStatue").Translation(kHubStatueX + 3.0f, kHubStatueY, kHubStatueZ);
    fading.Plugin("cPluginModel", 0).Words("MeshName", Names(kHubStatue)).U32("Lighting", 2);
    fading.Plugin("PluginFade", 0).U32("EnableFade", 1).U32("StartFadedOut", 1);
    entity("hub_fading.ent", fading);

    EntityFileWriter effect("HybridBrisaEffect");
    effect.Name("Hub_Effect").Translation(kHubStatueX + kHubEffectSide, kHubStatueY, kHubStatueZ);
    effect.Plugin("PluginBrisa", 0).Words("BefName", Names(kHubEffect)).U32("StartOn", 1);
    entity("hub_effect.ent", effect);

    // Off until the camera trigger, a box of 400 units round the hub, sees the game camera.
    EntityFileWriter triggered("HybridBrisaEffect");
    triggered.Name("Hub_TriggeredEffect").Translation(kHubStatueX - kHubEffectSide, kHubStatueY, kHubStatueZ);
    triggered.Plugin("PluginBrisa", 0).Words("BefName", Names(kHubEffect)).U32("StartOn", 0);
    entity("hub_triggered.ent", triggered);

    EntityFileWriter trigger("HybridBrisaEffectTrigger");
    const float box[16] = {400, 0, 0, 0, 0, 400, 0, 0, 0, 0, 400, 0, 0, 0, 0, 1};
    trigger.Name("Hub_CameraTrigger").Matrix(box).U32("TriggerState", 0).U32("Action", 1).Words("BrisaEffect",
                                                                                                Names("Hub_TriggeredEffect"));
    entity("hub_trigger.ent", trigger);
    return assets;
}

}  // namespace Testing
