#include <iterator>
#include <string>

#include "testing/asset_file_writer.h"
#include "testing/cct_writers.h"
#include "testing/entity_file_writer.h"
#include "testing/ska_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

constexpr std::int32_t kFaceFilter = 9;

// A still state of the face's character over `frames` frames: every bone unturned at its rest place,
// the jaw dropping 0.01 a frame from `jawDrop` so that the rig's poses differ from frame to frame.
void AddFaceState(MotionBankDesc& bank, const char* name, int frames, float jawDrop) {
    SkaWriter ska(SkaWriter::Generation::Newer, frames);
    for (const TestDisc::FaceRigBone& rest : TestDisc::kIntroFaceRigBones) {
        SkaBone bone;
        bone.rotation = SkaBone::Rotation::Identity;
        const bool jaw = std::string(rest.name) == "jaw_visual";
        bone.translation = jaw ? SkaBone::Translation::Float : SkaBone::Translation::Static;
        bone.translationBase = {rest.x, rest.y, 0.0f};
        for (int f = 0; jaw && f < frames; ++f) {
            bone.floatFrames.push_back({rest.x, rest.y - jawDrop - 0.01f * static_cast<float>(f), 0.0f});
        }
        ska.Bone(bone);
    }
    CctMotionDesc motion;
    motion.numFrames = frames;
    motion.skeletonFilterId = kFaceFilter;
    motion.compression = 0;
    motion.data = ska.Build();
    AddRateOneState(bank, name, motion, false);
}

}  // namespace

std::vector<TestDiscAsset> TestDisc::IntroFaceRig() {
    constexpr std::uint32_t kCharacterId = 0x4E00u;
    constexpr std::int32_t kBones = static_cast<std::int32_t>(std::size(kIntroFaceRigBones));
    CharacterDesc character;
    character.nameId = kCharacterId;
    CharacterDesc::Skeleton skeleton;
    for (const FaceRigBone& bone : kIntroFaceRigBones) {
        skeleton.bones.push_back({bone.name, bone.parent, 0, 0, 1});
    }
    character.skeletons.push_back(skeleton);
    character.filters = {{kFaceFilter, kBones, {}}};

    // One frame per emotion pose (the last at frame 28) and per mouth shape (the last at frame 20), the
    // reference pose and an idle talk.
    MotionBankDesc bank;
    bank.owner = kCharacterId;
    bank.maxInstVars = 8;
    AddFaceState(bank, "Expressions", 30, 0.0f);
    AddFaceState(bank, "Phonemes", 22, 0.05f);
    AddFaceState(bank, "base", 1, 0.0f);
    AddFaceState(bank, "generic_talk_09", 60, 0.02f);

    EntityFileWriter face("HybridFacialAnimation");
    face.Name(kIntroFaceRig).Translation(0.0f, -50.0f, 0.0f);
    face.Plugin("PluginAnimate", 0).Words("RcbFileName", {AssetFileWriter::NameHash(kIntroFaceRigCharacter), 0, 0, 0});
    return {{std::string(kIntroFaceRigCharacter) + ".rcb", "RCB", CharacterWriter(character).Asset()},
            {std::string(kIntroFaceRigCharacter) + ".bnk", "BNK", MotionBankWriter(bank).Asset()},
            {"intro_face.ent", "Entity", face.Build()}};
}

}  // namespace Testing
