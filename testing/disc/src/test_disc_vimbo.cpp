// The reaction toy's stream: the score sparkle every award clones, one panel locator a player where the
// sparkles end, the four toy devices and the four advanced components' models (each an unlit quad on a
// one-bone character whose still states are the device's animations, with the two colour gropers), the effects
// the device and its components switch, the device's locator, the game's camera, the mascot's locator,
// the remote model, the HUD and the ready prompt.
#include <string>
#include <utility>
#include <vector>

#include "testing/asset_file_writer.h"
#include "testing/cct_writers.h"
#include "testing/entity_file_writer.h"
#include "testing/game_stream_writer.h"
#include "testing/hud_package_writer.h"
#include "testing/model_file_writer.h"
#include "testing/ska_writer.h"
#include "testing/test_disc.h"
#include "testing/vimbo_hud_writer.h"

namespace Testing {

namespace {

constexpr std::int32_t kDeviceFilter = 9;

// The device's character: the skin's bone "root" at the origin with the component bones beneath it, each
// unturned at its place in the bind pose (how a toy standing still is posed) and in every still state.
std::vector<TestDiscAsset> DeviceCharacter() {
    constexpr std::uint32_t kCharacterId = 0x4E40u;
    CharacterDesc character;
    character.nameId = kCharacterId;
    CharacterDesc::Skeleton skeleton;
    skeleton.bones.push_back({"root", -1, 0, 0, 1});
    for (const TestDisc::VimboBone& bone : TestDisc::kVimboDeviceBones) {
        skeleton.bones.push_back({bone.name, 0, 0, 0, 1, {bone.x, bone.y, bone.z}});
    }
    character.skeletons.push_back(skeleton);
    character.filters = {{kDeviceFilter, static_cast<std::int32_t>(skeleton.bones.size()), {}}};
    MotionBankDesc bank;
    bank.owner = kCharacterId;
    bank.maxInstVars = 8;
    for (const char* state : TestDisc::kVimboDeviceStates) {
        SkaWriter ska(SkaWriter::Generation::Newer, TestDisc::kVimboDeviceStateFrames);
        SkaBone root;
        root.rotation = SkaBone::Rotation::Identity;
        root.translation = SkaBone::Translation::Static;
        ska.Bone(root);
        for (const TestDisc::VimboBone& place : TestDisc::kVimboDeviceBones) {
            SkaBone bone = root;
            bone.translationBase = {place.x, place.y, place.z};
            ska.Bone(bone);
        }
        CctMotionDesc motion;
        motion.numFrames = TestDisc::kVimboDeviceStateFrames;
        motion.skeletonFilterId = kDeviceFilter;
        motion.compression = 0;
        motion.data = ska.Build();
        AddRateOneState(bank, state, motion);
    }
    const std::string name = TestDisc::kVimboDeviceCharacter;
    return {{name + ".rcb", "RCB", CharacterWriter(character).Asset()}, {name + ".bnk", "BNK", MotionBankWriter(bank).Asset()}};
}

// A toy model: skinned, posed by the device character, with the body and button gropers.
void ToyModel(GameStreamWriter& stream, const std::string& name, const GamePlace& at) {
    EntityFileWriter model("HybridQuorvaneVimboDevice");
    model.Name(name).Translation(at.x, at.y, at.z);
    model.Plugin("PluginRenderSkinned", 0).Words("MeshName", {AssetFileWriter::NameHash(TestDisc::kVimboToySkin), 0, 0, 0});
    model.Plugin("PluginAnimate", 0).Words("RcbFileName", {AssetFileWriter::NameHash(TestDisc::kVimboDeviceCharacter), 0, 0, 0});
    model.Plugin("PluginGroper", 0).Text("VarName", "SOME_VAR").U32("Value", 0);
    model.Plugin("PluginGroper", 1).Text("VarName", "SOME_VAR2").U32("Value", 0);
    stream.Entity(name, model);
}

}  // namespace

void TestDisc::VimboStream(GameStreamWriter& stream) {
    stream.Package({"Vimbo_Header", TestDiscScreen::Plain});
    EntityFileWriter sparkle("HybridBrisaEffect");
    sparkle.Name(kVimboScoreEffect);
    sparkle.Plugin("PluginBrisa", 0).U32("StartOn", 0);
    stream.Entity(kVimboScoreEffect, sparkle);
    for (int player = 0; player < kVimboPlayers; ++player) {
        stream.Locator(kVimboLocatorPrefix + std::to_string(player + 1),
                       {kVimboLocatorX[player], kVimboLocatorY, kVimboLocatorZ});
    }

    const std::string paint = stream.Paint();
    stream.Asset({std::string(kVimboToySkin) + ".rpm", "Zeph3", ModelFileWriter::Build(OneBoneSkinQuad(paint, kVimboToyColour))});
    for (TestDiscAsset& asset : DeviceCharacter()) {
        stream.Asset(std::move(asset));
    }
    const GamePlace device{kVimboDeviceX, kVimboDeviceY, kVimboDeviceZ};
    for (int i = 0; i < kVimboPlayers; ++i) {
        ToyModel(stream, kVimboDevicePrefix + std::to_string(i), device);
    }
    for (const char* component : kVimboComponentModels) {
        ToyModel(stream, component, device);
    }
    // Sprites above the toy rather than the boot-up's effect, whose picture quad would fill the camera.
    stream.EffectFile(GameSparkle(paint));
    for (const char* effect : kVimboEffects) {
        stream.Effect(effect, device, false);
    }
    stream.Locator(kVimboDeviceLocator, device);
    // The game's camera behind and above the toy, and the mascot's place beside it.
    stream.CameraShot(kVimboCamera, {kVimboDeviceX, kVimboDeviceY + 2.0f, kVimboDeviceZ + 12.0f});
    stream.Locator(kVimboKrumpleLocator, {kVimboDeviceX - 4.0f, 0.0f, kVimboDeviceZ});
    stream.Box(kVimboRemote, 0xF0F0F0FFu, {kVimboRemoteSize[0], kVimboRemoteSize[1], kVimboRemoteSize[2]},
               {kVimboDeviceX + 2.0f, kVimboDeviceY, kVimboDeviceZ});
    for (const VimboHudWriter::File& file : VimboHudWriter::Files(paint + ".tga")) {
        stream.Asset({file.name, "FEngScreen", file.bytes});
    }
    // The prompt shown between turns and before play.
    stream.Asset({"PlayerReady.fng", "FEngScreen", HudPackageWriter::PlayerReady("PlayerReady")});
}

}  // namespace Testing
