// Writes seed inputs for entity_file_fuzz: small entity files made by the fixture writer, and the test
// disc's entities of every plain kind, its cameras, its picture-search board, the hub's placed sound, the
// intro's water surface, its kinds of older level data and its face rig, and the hub's curve player, cloth,
// clutter and seated clone.
// intro's water surface and its kinds of older level data, and the generic camera with its lens.
#include <fstream>
#include <string>
#include <vector>

#include "testing/entity_file_writer.h"
#include "testing/test_disc.h"
#include "corpus_file.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    using Testing::EntityFileWriter;
    Fuzz::WriteSeed(folder + "/plain", EntityFileWriter("HybridFuzz").Unnamed().Build());
    Fuzz::WriteSeed(folder + "/named", EntityFileWriter("HybridFuzz").Name("Crate").Translation(1, 2, 3).U32("Value", 4).Build());
    Fuzz::WriteSeed(folder + "/full", EntityFileWriter("HybridFuzz")
                                .Name("Door")
                                .Reference("Key")
                                .Reference("Door")
                                .U32("Value", 1)
                                .Text("Text", "hello")
                                .References("Refs", 0, 2)
                                .Floats("Vector", {1, 2, 3, 4})
                                .U32("Flags", 0x800)
                                .Plugin("PluginGroper", 1)
                                .U32("Value", 2)
                                .Plugin("PluginGroper", 0)
                                .U32("Value", 3)
                                .Build());
    Fuzz::WriteSeed(folder + "/clutter", EntityFileWriter("HybridAmbientClutter")
                                   .Name("Cup")
                                   .Translation(0, 1, 0)
                                   .Float("HeightOffset", 0.5f)
                                   .Plugin("PluginCollisionAudio", 0)
                                   .Text("ObjectMaterial", "china")
                                   .Build());
    // A face rig whose animation plugin names a character the file does not carry.
    Fuzz::WriteSeed(folder + "/facial", EntityFileWriter("HybridFacialAnimation")
                                  .Name("FaceRig")
                                  .Plugin("PluginAnimate", 0)
                                  .Words("RcbFileName", {0xFACE0001u, 0, 0, 0})
                                  .Build());
    // One entity of each kind the test disc's intro stream places.
    for (const Testing::TestDiscAsset& entity : Testing::TestDisc::IntroEntities()) {
        Fuzz::WriteSeed(folder + "/" + entity.fileName, entity.bytes);
    }
    // And each camera kind of that stream and each kind of the picture-search game's stream.
    // The hub's sound, trigger, location, game start and preload entities too.
    // The intro's water surface and its kinds of older level data too (the water's model and paint aside).
    for (const auto& entities : {Testing::TestDisc::IntroCameras(), Testing::TestDisc::GlimsyEntities(),
                                 Testing::TestDisc::HubLevelAudio(), Testing::TestDisc::IntroWater(),
                                 Testing::TestDisc::IntroLegacyKinds()}) {
        for (const Testing::TestDiscAsset& entity : entities) {
            if (entity.typeName == "Entity") {
                Fuzz::WriteSeed(folder + "/" + entity.fileName, entity.bytes);
            }
        }
    }
    // The hub's curve-animated prop and hanging cloth, its clutter on a box and its seated clone, and the
    // intro's face rig as the disc places them (their characters and banks aside).
    for (const auto& entities : {Testing::TestDisc::HubAnimatedObjects(), Testing::TestDisc::HubClutter(),
                                 Testing::TestDisc::HubAgents(), Testing::TestDisc::IntroFaceRig()}) {
        for (const Testing::TestDiscAsset& asset : entities) {
            if (asset.typeName == "Entity") {
                Fuzz::WriteSeed(folder + "/" + asset.fileName, asset.bytes);
            }
        }
    }
    // The picture-search stream's generic camera (its lens in the file), and a generic camera with its
    // orbit limits.
    for (const Testing::TestDiscAsset& entity : Testing::TestDisc::CameraPluginEntities()) {
        Fuzz::WriteSeed(folder + "/" + entity.fileName, entity.bytes);
    }
    Fuzz::WriteSeed(folder + "/generic_camera_limits", EntityFileWriter("HybridGenericCamera")
                                                 .Name("Orbit")
                                                 .Float("ShotSeconds", 1.0f)
                                                 .Plugin("PluginGenericCamera", 0)
                                                 .Float("Radius", 8.0f)
                                                 .Float("MinYaw", -20.0f)
                                                 .Float("MaxYaw", 40.0f)
                                                 .Float("MinPitch", 10.0f)
                                                 .Float("MaxPitch", 30.0f)
                                                 .Build());
    return 0;
}
