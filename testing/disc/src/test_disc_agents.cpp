#include "testing/asset_file_writer.h"
#include "testing/cct_writers.h"
#include "testing/entity_file_writer.h"
#include "testing/ska_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

// A state of the clone's character: the root rises (sitting) or steps along z (walking) each frame.
void AddState(MotionBankDesc& bank, std::int32_t filter, const char* name, int frames, float rise, float step) {
    SkaBone root;
    root.rotation = SkaBone::Rotation::Identity;
    root.translation = SkaBone::Translation::Float;
    for (int f = 0; f < frames; ++f) {
        root.floatFrames.push_back({0.0f, rise * static_cast<float>(f), step * static_cast<float>(f)});
    }
    CctMotionDesc motion;
    motion.numFrames = frames;
    motion.skeletonFilterId = filter;
    motion.compression = 0;
    motion.data = SkaWriter(SkaWriter::Generation::Newer, frames).Bone(root).Build();
    // The motion under a frame-rate node of rate 1, so that starts can blend.
    CctNodeDesc play;
    play.motion = static_cast<std::int32_t>(bank.motions.size());
    CctNodeDesc tree;
    tree.type = 8;
    tree.info = {FloatBits(1.0f)};
    tree.children = {play};
    bank.motions.push_back(motion);
    bank.states.push_back({name, tree});
    CctTransitionDesc rule;
    rule.fromStateId = -1;
    rule.toStateId = static_cast<std::int32_t>(CctNameHash(name));
    rule.duration = 2.0f;
    bank.transitions.push_back(rule);
}

}  // namespace

std::vector<TestDiscAsset> TestDisc::HubAgents() {
    constexpr std::uint32_t kCharacterId = 0x4C10u;
    constexpr std::int32_t kFilter = 9;
    CharacterDesc character;
    character.nameId = kCharacterId;
    character.skeletons.push_back({0, {{"root", -1, 0, 0, 1}}, true, {}});
    character.filters = {{kFilter, 1, {}}};
    MotionBankDesc bank;
    bank.owner = kCharacterId;
    bank.maxInstVars = 8;
    AddState(bank, kFilter, kHubCloneSitState, 4, 0.0f, 0.0f);
    AddState(bank, kFilter, kHubCloneWalkState, kHubCloneWalkFrames, 0.0f, 0.5f);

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
    assets.push_back({std::string(kHubCloneCharacter) + ".rcb", "RCB", CharacterWriter(character).Asset()});
    assets.push_back({std::string(kHubCloneCharacter) + ".bnk", "BNK", MotionBankWriter(bank).Asset()});
    assets.push_back({"hub_agents_0.ent", "Entity", clone.Build()});
    return assets;
}

}  // namespace Testing
