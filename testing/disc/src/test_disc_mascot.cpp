#include <cmath>

#include "testing/asset_file_writer.h"
#include "testing/cct_writers.h"
#include "testing/entity_file_writer.h"
#include "testing/ska_writer.h"
#include "testing/test_disc.h"

namespace Testing {

// The mascot of the hub: a character entity wearing the one-bone skin, posed by a character of its own
// whose states are the mascot's animations, each a still pose of its frame count; and the locator the
// dress-up stands it at.
std::vector<TestDiscAsset> TestDisc::Mascot() {
    constexpr std::uint32_t kCharacterId = 0x4D00u;
    constexpr std::int32_t kFilter = 9;
    CharacterDesc character;
    character.nameId = kCharacterId;
    character.skeletons.push_back({0, {{"root", -1, 0, 0, 1}}, true, {}});
    character.filters = {{kFilter, 1, {}}};

    MotionBankDesc bank;
    bank.owner = kCharacterId;
    bank.maxInstVars = 8;
    for (const MascotAnimation& animation : kMascotAnimations) {
        SkaBone root;
        root.rotation = SkaBone::Rotation::Identity;
        root.translation = SkaBone::Translation::Static;
        CctMotionDesc motion;
        motion.numFrames = animation.frames;
        motion.skeletonFilterId = kFilter;
        motion.compression = 0;
        motion.data = SkaWriter(SkaWriter::Generation::Newer, animation.frames).Bone(root).Build();
        CctNodeDesc play;
        play.motion = static_cast<std::int32_t>(bank.motions.size());
        CctNodeDesc tree;
        tree.type = 8;
        tree.info = {FloatBits(1.0f)};
        tree.children = {play};
        bank.motions.push_back(motion);
        bank.states.push_back({animation.name, tree});
        CctTransitionDesc rule;
        rule.fromStateId = -1;
        rule.toStateId = static_cast<std::int32_t>(CctNameHash(animation.name));
        rule.duration = 2.0f;
        bank.transitions.push_back(rule);
    }

    EntityFileWriter mascot("HybridQuorvaneCharacter");
    mascot.Name(kMascot);
    mascot.Plugin("PluginRenderSkinned", 0).Words("MeshName", {AssetFileWriter::NameHash(kSkinnedModel), 0, 0, 0});
    mascot.Plugin("PluginAnimate", 0).Words("RcbFileName", {AssetFileWriter::NameHash(kMascotCharacter), 0, 0, 0});

    const float c = std::cos(kMascotStartFacing);
    const float s = std::sin(kMascotStartFacing);
    const float turned[16] = {c, 0.0f, s, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -s, 0.0f, c, 0.0f, 0.0f, 0.0f, -10.0f, 1.0f};
    EntityFileWriter start("HybridLocator");
    start.Name(kMascotStartPosition).Matrix(turned);

    return {{std::string(kMascotCharacter) + ".rcb", "RCB", CharacterWriter(character).Asset()},
            {std::string(kMascotCharacter) + ".bnk", "BNK", MotionBankWriter(bank).Asset()},
            {"hub_mascot.ent", "Entity", mascot.Build()},
            {"hub_mascot_start.ent", "Entity", start.Build()}};
}

}  // namespace Testing
