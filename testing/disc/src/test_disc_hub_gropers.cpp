#include "testing/entity_file_writer.h"
#include "testing/groper_file_writer.h"
#include "testing/model_file_writer.h"
#include "testing/test_disc.h"
#include "testing/texture_writers.h"

namespace Testing {

namespace {

constexpr std::uint8_t kRgb5a3 = 0x15;
constexpr std::uint16_t kSide = 8;
// Opaque RGB5A3 texels.
constexpr std::uint16_t kWhite = 0xFFFF, kRed = 0xFC00, kBlue = 0x801F, kGreen = 0x83E0, kYellow = 0xFFE0;
// Pass flags and material flags of a groper.
constexpr std::uint32_t kInfinite = 0x4;
constexpr std::uint32_t kWrapBoth = 0x40 | 0x80;
constexpr std::uint32_t kZWrite = 0x100;
constexpr std::uint8_t kDepthAlways = 1;
constexpr std::uint32_t kScroll = 3;

// A linear RGB5A3 image, texel (x, y) from `texel`.
template <typename Texel>
std::vector<std::uint8_t> Image(Texel texel) {
    std::vector<std::uint8_t> level;
    for (std::uint32_t y = 0; y < kSide; ++y) {
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const std::uint16_t t = texel(x, y);
            level.push_back(static_cast<std::uint8_t>(t >> 8));
            level.push_back(static_cast<std::uint8_t>(t));
        }
    }
    ShapeWriter writer;
    writer.Image(kRgb5a3, kSide, kSide, 0, false, {level});
    return writer.Build();
}

std::vector<std::uint8_t> Plain(std::uint16_t texel) {
    return Image([texel](std::uint32_t, std::uint32_t) { return texel; });
}

// A panel of 2 x kHubAnimatedPanelHalf facing the shot, textured upright, on the base texture `base`.
ModelFileDesc Panel(const char* base) {
    ModelFileDesc desc = OneQuadModel(base, 0xFFFFFFFFu);
    desc.materials[0].blendMode = 1;  // opaque
    desc.type = 3;                    // a prop: drawn with the world in the anti-alias tiles
    const float w = TestDisc::kHubAnimatedPanelHalf[0], h = TestDisc::kHubAnimatedPanelHalf[1];
    const ModelBoundDesc bound = {-w, -h, -0.5f, w, h, 0.5f};
    desc.bounds = bound;
    desc.groups[0].bounds = bound;
    desc.groups[0].lods[0].bounds = bound;
    desc.groups[0].lods[0].prims[0].bounds = bound;
    desc.groups[0].lods[0].prims[0].block = ModelTexturedQuadBlock(-w, -h, w, h, 0.0f, 0xFFFFFFFFu);
    return desc;
}

// A bind group on `base` whose one binding reads kHubAnimatedVariable on the model's node and shows
// `groper` for its value 0.
std::vector<std::uint8_t> Group(const char* base, const char* groper) {
    BindGroupDesc group;
    group.baseTexture = base;
    group.bindings.push_back({0, 0.0f, TestDisc::kHubAnimatedVariable, 0, {{groper, std::nullopt}}});
    return BindGroupFileWriter::Build(group);
}

}  // namespace

// The hub's animated materials, two panels high on the right of the pod wall's shot: the upper one's
// groper scrolls a red and blue striped texture along u, the lower one's, on a model fading at half
// level, flips between a green and a yellow texture. Their bind groups and gropers come with the room.
std::vector<TestDiscAsset> TestDisc::HubAnimatedMaterials() {
    GroperDesc scroll;
    scroll.name = kHubScrollGroper;
    GroperPassDesc stripes;
    stripes.textures = {kHubScrollStripes};
    stripes.flags = kInfinite;
    stripes.materialFlags = kZWrite | kWrapBoth;
    GroperUVDesc step;
    step.type = kScroll;
    step.speedU = kHubScrollSpeed;
    step.speedV = 0.0f;
    stripes.uvs.push_back(step);
    scroll.passes.push_back(stripes);

    GroperDesc flip;
    flip.name = kHubFlipGroper;
    GroperPassDesc frames;
    frames.textures = {kHubFlipFrames[0], kHubFlipFrames[1]};
    frames.flags = kInfinite;
    frames.animSpeed = kHubFlipSpeed;
    // Fading models draw after the anti-alias resolve has put the tiles' picture back at the nearest
    // depth: a pass there shows only when it does not test depth.
    frames.zTestMode = kDepthAlways;
    flip.passes.push_back(frames);

    EntityFileWriter scrollPanel("HybridQuorvaneRenderGroper");
    scrollPanel.Name("Hub_ScrollPanel").Translation(kHubScrollPanelAt[0], kHubScrollPanelAt[1], kHubScrollPanelAt[2]);
    scrollPanel.Plugin("PluginRender", 0)
        .Words("MeshName", {EntityFileWriter::Hash(kHubScrollPanel), 0, 0, 0})
        .U32("LightType", 0);
    scrollPanel.Plugin("PluginGroper", 0).Text("VarName", kHubAnimatedVariable).U32("Value", 0);

    EntityFileWriter flipPanel("HybridModel");
    flipPanel.Name("Hub_FlipPanel").Translation(kHubFlipPanelAt[0], kHubFlipPanelAt[1], kHubFlipPanelAt[2]);
    flipPanel.Plugin("cPluginModel", 0)
        .Words("MeshName", {EntityFileWriter::Hash(kHubFlipPanel), 0, 0, 0})
        .U32("Lighting", 0)
        .U32("FadeFlag", 1)
        .Float("FadeLevel", kHubFlipPanelFade);

    const auto stripe = [](std::uint32_t x, std::uint32_t) { return x < kSide / 2 ? kRed : kBlue; };
    return {{std::string(kHubScrollBase) + ".tga", "TGA", Plain(kWhite)},
            {std::string(kHubFlipBase) + ".tga", "TGA", Plain(kWhite)},
            {std::string(kHubScrollStripes) + ".tga", "TGA", Image(stripe)},
            {std::string(kHubFlipFrames[0]) + ".tga", "TGA", Plain(kGreen)},
            {std::string(kHubFlipFrames[1]) + ".tga", "TGA", Plain(kYellow)},
            {std::string(kHubScrollGroper) + ".gpr", "GPR", GroperFileWriter::Build(scroll)},
            {std::string(kHubFlipGroper) + ".gpr", "GPR", GroperFileWriter::Build(flip)},
            {std::string(kHubScrollGroper) + "Group.gbs", "GBS", Group(kHubScrollBase, kHubScrollGroper)},
            {std::string(kHubFlipGroper) + "Group.gbs", "GBS", Group(kHubFlipBase, kHubFlipGroper)},
            {std::string(kHubScrollPanel) + ".rpm", "Zeph3", ModelFileWriter::Build(Panel(kHubScrollBase))},
            {std::string(kHubFlipPanel) + ".rpm", "Zeph3", ModelFileWriter::Build(Panel(kHubFlipBase))},
            {kHubScrollPanelEntity, "Entity", scrollPanel.Build()},
            {kHubFlipPanelEntity, "Entity", flipPanel.Build()}};
}

}  // namespace Testing
