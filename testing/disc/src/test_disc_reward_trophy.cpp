#include "testing/entity_file_writer.h"
#include "testing/model_file_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

// A texture entry's flag: the material draws whatever the depth. The reward page, like all of the
// interface, is drawn after the anti-alias resolve, over the depth the world left.
constexpr std::uint16_t kDrawWhateverTheDepth = 0x80;

}  // namespace

// The trophy is seen only on the reward page: its quad is wound the other way round from the room's quads
// (which face the room's shots), to face the page's view; wound as theirs, its back faces the page and
// is culled.
std::vector<TestDiscAsset> TestDisc::RewardTrophy() {
    std::vector<TestDiscAsset> assets;
    ModelFileDesc trophy = OneQuadModel(kHubModelPaint, kTrophyColour);
    trophy.groups[0].lods[0].prims[0].block =
        ModelQuadBlock({{{-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}}}, kTrophyColour);
    trophy.materials[0].blendMode = 1;
    trophy.materials[0].textures[0].flags = kDrawWhateverTheDepth;
    trophy.type = 3;
    assets.push_back({std::string(kTrophyModel) + ".rpm", "Zeph3", ModelFileWriter::Build(trophy)});
    EntityFileWriter entity("HybridRender");
    entity.Name(kTrophyEntity).Translation(0.0f, -500.0f, 0.0f);
    entity.Plugin("PluginRender", 0).Words("MeshName", {EntityFileWriter::Hash(kTrophyModel), 0, 0, 0}).U32("LightType", 0);
    assets.push_back({"hub_trophy.ent", "Entity", entity.Build()});
    return assets;
}

}  // namespace Testing
