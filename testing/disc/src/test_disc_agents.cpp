#include "testing/asset_file_writer.h"
#include "testing/entity_file_writer.h"
#include "testing/one_bone_character_writer.h"
#include "testing/test_disc.h"

namespace Testing {

std::vector<TestDiscAsset> TestDisc::HubAgents() {
    // The clone sits with its root written at rest each frame, and walks 0.5 along z a frame. Sitting, it
    // asks for its greeting as the motion starts.
    CctEventDesc greet;
    greet.frame = 0.0f;
    greet.name = "babble";
    greet.params.push_back({2, 0, kHubGreetingLine});
    OneBoneCharacterWriter character(0x4C10u);
    character.SteppingState(kHubCloneSitState, 4, {0.0f, 0.0f, 0.0f}, {greet})
        .SteppingState(kHubCloneWalkState, kHubCloneWalkFrames, {0.0f, 0.0f, 0.5f});

    EntityFileWriter clone("HybridSittingClone");
    clone.Name(kHubClone).Translation(kHubClonePosition[0], kHubClonePosition[1], kHubClonePosition[2]);
    clone.Plugin("PluginRenderSkinned", 0).Words("MeshName", {AssetFileWriter::NameHash(kSkinnedModel), 0, 0, 0});
    // No body: the clone stands where it is placed.
    clone.Plugin("PluginPhysics", 0).U32("PrimitiveType", 7);
    clone.Plugin("PluginAnimate", 0).Words("RcbFileName", {AssetFileWriter::NameHash(kHubCloneCharacter), 0, 0, 0});
    clone.Plugin("PluginAgent", 0).U32("PlayerControllable", 1);
    clone.Plugin("PluginInformation", 0).U32("CharId", kHubCloneCharacterId);
    clone.Plugin("PluginHeadTracking", 0);
    clone.Plugin("PluginLipSync", 0).Text("FacialHybridName", "");

    std::vector<TestDiscAsset> assets;
    assets.push_back({std::string(kHubCloneCharacter) + ".rcb", "RCB", character.CharacterAsset()});
    assets.push_back({std::string(kHubCloneCharacter) + ".bnk", "BNK", character.BankAsset()});
    assets.push_back({"hub_agents_0.ent", "Entity", clone.Build()});
    return assets;
}

}  // namespace Testing
