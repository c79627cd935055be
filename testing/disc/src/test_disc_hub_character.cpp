#include "testing/asset_file_writer.h"
#include "testing/byte_writer.h"
#include "testing/cct_writers.h"
#include "testing/entity_file_writer.h"
#include "testing/model_file_writer.h"
#include "testing/one_bone_character_writer.h"
#include "testing/test_disc.h"

namespace Testing {

// An animated prop of the hub: an unlit skinned quad of one bone, in front of the pod wall's middle shot and
// posed by a character whose one state raises the root a little each frame and asks for a footstep,
// restarted whenever it ends;
// beside it a character entity wearing the lit skin with two parts bound to its bone, posed by the same
// character.
std::vector<TestDiscAsset> TestDisc::HubCharacter() {
    CctEventDesc step;
    step.frame = kHubLooperStepFrame;
    step.name = "vorsk:audio";
    step.params.push_back({2, 0, kHubFootstepCategory});
    step.params.push_back({2, 0, kHubFootstepEvent});
    OneBoneCharacterWriter character(0x4C00u);
    character.SteppingState(kHubLooperState, kHubLooperFrames, {0.0f, 0.25f, 0.0f}, {step});

    EntityFileWriter looper("HybridQuorvaneAnimatedLoopingEntity");
    looper.Name(kHubLooper).Translation(kHubLooperX, kHubLooperY, kHubLooperZ).Text("AnimationState", kHubLooperState);
    looper.Plugin("PluginRenderSkinned", 0).Words("MeshName", {AssetFileWriter::NameHash(kHubLooperSkin), 0, 0, 0});
    looper.Plugin("PluginAnimate", 0).Words("RcbFileName", {AssetFileWriter::NameHash(kHubLooperCharacter), 0, 0, 0});

    EntityFileWriter wearer("HybridQuorvaneCharacter");
    wearer.Name(kHubCharacter).Translation(-2.0f, 0.0f, -2.0f);
    wearer.Plugin("PluginRenderSkinned", 0).Words("MeshName", {AssetFileWriter::NameHash(kSkinnedModel), 0, 0, 0});
    for (std::uint32_t i = 0; i < kHubCharacterPartCount; ++i) {
        wearer.Plugin("PluginRenderSkinnedSubordinate", i)
            .Words("MeshName", {AssetFileWriter::NameHash(kHubCharacterParts[i]), 0, 0, 0});
    }
    wearer.Plugin("PluginAnimate", 0).Words("RcbFileName", {AssetFileWriter::NameHash(kHubLooperCharacter), 0, 0, 0});

    std::vector<TestDiscAsset> assets = SkinnedModels();
    // Unlit, so that it shows its own colour on the white paint whatever the hub's lights reach.
    ModelFileDesc skin = OneBoneSkinQuad(kHubModelPaint, kHubLooperColour);
    // A pose of one bone is culled by the model's bounds about the entity, so they reach over the root's
    // whole rise.
    skin.bounds = {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f + 0.25f * (kHubLooperFrames - 1), 1.0f};
    assets.push_back({std::string(kHubLooperSkin) + ".rpm", "Zeph3", ModelFileWriter::Build(skin)});
    for (int i = 0; i < kHubCharacterPartCount; ++i) {
        ModelFileDesc part = OneBoneSkinQuad(kSkinnedModelTexture, kHubCharacterPartColours[i]);
        part.flags = 1;  // lit
        assets.push_back({std::string(kHubCharacterParts[i]) + ".rpm", "Zeph3", ModelFileWriter::Build(part)});
    }
    assets.push_back({std::string(kHubLooperCharacter) + ".rcb", "RCB", character.CharacterAsset()});
    assets.push_back({std::string(kHubLooperCharacter) + ".bnk", "BNK", character.BankAsset()});
    assets.push_back({"hub_character_0.ent", "Entity", looper.Build()});
    assets.push_back({"hub_character_1.ent", "Entity", wearer.Build()});
    for (TestDiscAsset& sound : HubFootsteps()) assets.push_back(std::move(sound));
    return assets;
}

// The hub's blend-shape prop: an unlit skinned quad of one bone whose morph target lifts its top two
// corners, weighed by its character's blend-shape track frame by frame.
std::vector<TestDiscAsset> TestDisc::HubStretcher() {
    OneBoneCharacterWriter character(0x4C01u);
    character.BlendShapes({kHubStretcherShape});
    SkaBlendShape track;
    track.type = 3;
    track.hash = CctNameHash(kHubStretcherShape);
    track.bytes.assign(std::begin(kHubStretcherWeights), std::end(kHubStretcherWeights));
    character.BlendingState(kHubStretcherState, static_cast<int>(std::size(kHubStretcherWeights)), {track});

    ModelFileDesc skin = OneBoneSkinQuad(kHubModelPaint, kHubStretcherColour);
    skin.morphTargets = 1;
    skin.morphTargetIndex = {0};
    skin.morphTargetNames = {kHubStretcherShape};
    // The quad's corners lie 16 bytes apart from offset 35 of its block, from the bottom left round by the
    // top left and the top right: one run of the two top corners, each lifted along y.
    constexpr std::uint32_t kTopLeft = 51, kCornerStep = 16, kCorners = 2;
    ByteWriter shape;
    shape.BE32((kCorners << 26) | (kCornerStep << 20) | kTopLeft);
    for (std::uint32_t c = 0; c < kCorners; ++c) shape.FloatBE(0.0f).FloatBE(kHubStretcherLift).FloatBE(0.0f);
    ModelPrimDesc& prim = skin.groups[0].lods[0].prims[0];
    prim.blendShapes = true;
    prim.blendshapeBase = 0;
    prim.shapes = {{shape.Data(), std::nullopt}};
    skin.bounds = {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f + kHubStretcherLift, 1.0f};

    EntityFileWriter stretcher("HybridQuorvaneAnimatedLoopingEntity");
    stretcher.Name(kHubStretcher).Translation(kHubStretcherAt[0], kHubStretcherAt[1], kHubStretcherAt[2]);
    stretcher.Text("AnimationState", kHubStretcherState);
    stretcher.Plugin("PluginRenderSkinned", 0).Words("MeshName", {AssetFileWriter::NameHash(kHubStretcherSkin), 0, 0, 0});
    stretcher.Plugin("PluginAnimate", 0).Words("RcbFileName", {AssetFileWriter::NameHash(kHubStretcherCharacter), 0, 0, 0});
    return {{std::string(kHubStretcherSkin) + ".rpm", "Zeph3", ModelFileWriter::Build(skin)},
            {std::string(kHubStretcherCharacter) + ".rcb", "RCB", character.CharacterAsset()},
            {std::string(kHubStretcherCharacter) + ".bnk", "BNK", character.BankAsset()},
            {"hub_stretcher.ent", "Entity", stretcher.Build()}};
}

}  // namespace Testing
