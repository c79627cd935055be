#include "testing/anim_file_writer.h"
#include "testing/asset_file_writer.h"
#include "testing/cct_writers.h"
#include "testing/entity_file_writer.h"
#include "testing/ska_writer.h"
#include "testing/test_disc.h"
#include "testing/verlet_bank_writer.h"

namespace Testing {

// A prop sliding along x on a curve, and a banner furled from the start whose cloth hangs on three
// joints of its character. Both stand away from the hub's shots, so no picture changes.
std::vector<TestDiscAsset> TestDisc::HubAnimatedObjects() {
    constexpr float kSeconds = 1000.0f;
    AnimFileWriter slide;
    slide.Times(0.0f, kSeconds)
        .PolyLine("translateX", {{0.0f, kHubSlideStartX}, {kSeconds, kHubSlideStartX + kHubSlidePerSecond * kSeconds}})
        .PolyLine("translateY", {{0.0f, kHubSlideY}, {kSeconds, kHubSlideY}})
        .PolyLine("translateZ", {{0.0f, kHubSlideZ}, {kSeconds, kHubSlideZ}})
        .PolyLine("rotateX", {{0.0f, 0.0f}, {kSeconds, 0.0f}})
        .PolyLine("rotateY", {{0.0f, 0.0f}, {kSeconds, 0.0f}})
        .PolyLine("rotateZ", {{0.0f, 0.0f}, {kSeconds, 0.0f}});
    EntityFileWriter slider("HybridQuorvaneSimpleAnim");
    slider.Name(kHubSlider).Translation(0.0f, -50.0f, 0.0f);
    slider.Plugin("PluginAnim", 0).Text("InitalAnimation", kHubSlideAnimation).U32("StartOn", 1);

    // The banner's character: four bones, each 0.5 above the root, and one still state. Its id is its
    // own: a bank goes to the first loaded character of the id it names.
    constexpr std::uint32_t kCharacterId = 0x4C20u;
    constexpr std::int32_t kFilter = 9;
    const char* const bones[] = {"root", "joint05", "joint06", "joint11"};
    CharacterDesc character;
    character.nameId = kCharacterId;
    CharacterDesc::Skeleton skeleton;
    for (int b = 0; b < 4; ++b) {
        skeleton.bones.push_back({bones[b], b == 0 ? -1 : 0, 0, 0, 1});
    }
    character.skeletons.push_back(skeleton);
    character.filters = {{kFilter, 4, {}}};
    SkaWriter ska(SkaWriter::Generation::Newer, 2);
    for (int b = 0; b < 4; ++b) {
        SkaBone bone;
        bone.rotation = SkaBone::Rotation::Identity;
        bone.translation = SkaBone::Translation::Static;
        bone.translationBase = {0.0f, b == 0 ? 0.0f : 0.5f, 0.0f};
        ska.Bone(bone);
    }
    CctMotionDesc motion;
    motion.numFrames = 2;
    motion.skeletonFilterId = kFilter;
    motion.compression = 0;
    motion.data = ska.Build();
    MotionBankDesc bank;
    bank.owner = kCharacterId;
    bank.maxInstVars = 8;
    AddRateOneState(bank, "_A_Static", motion);

    VerletBankWriter cloth;
    cloth.Particle({0, 0, 1, 1.0f}).Particle({0, 0, 2, 0.2f}).Particle({0, 0, 3, 0.2f});
    cloth.Edge({2, 0, 1, 0, 0.0f, 1.0f}).Edge({2, 0, 2, 0, 0.0f, 1.0f});

    EntityFileWriter banner("HybridHangingCloth");
    banner.Name(kHubBanner).Translation(-6.0f, 0.0f, -2.0f).U32("Start Furled", 1);
    banner.Plugin("PluginRenderSkinned", 0).Words("MeshName", {AssetFileWriter::NameHash(kSkinnedModel), 0, 0, 0});
    banner.Plugin("PluginAnimate", 0).Words("RcbFileName", {AssetFileWriter::NameHash(kHubBannerCharacter), 0, 0, 0});
    banner.Plugin("PluginVerlet", 0).Words("VerletFileName", {AssetFileWriter::NameHash(kHubBannerBank), 0, 0, 0});

    return {
        {std::string(kHubSlideAnimation) + ".anim", "ANIM", slide.Build()},
        {std::string(kHubBannerCharacter) + ".rcb", "RCB", CharacterWriter(character).Asset()},
        {std::string(kHubBannerCharacter) + ".bnk", "BNK", MotionBankWriter(bank).Asset()},
        {std::string(kHubBannerBank) + ".vlt", "VLT", cloth.Build()},
        {"hub_slider.ent", "Entity", slider.Build()},
        {"hub_banner.ent", "Entity", banner.Build()},
    };
}

}  // namespace Testing
