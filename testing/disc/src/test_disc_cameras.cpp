/*
 * Builds the intro's camera entities and the trigger boxes that go with them. IntroCameras
 * collects the writers in one vector, filling each in through the reference its helper returns,
 * and EntityAssets then builds them in that order into numbered entity files.
 */
#include "testing/entity_file_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

// The number is the entity's place in the vector, so inserting one renames all files after it.
std::vector<TestDiscAsset> EntityAssets(const char* prefix, std::vector<EntityFileWriter>& entities) {
    std::vector<TestDiscAsset> assets;
    for (EntityFileWriter& entity : entities) {
        assets.push_back({prefix + std::to_string(assets.size()) + ".ent", "Entity", entity.Build()});
    }
    return assets;
}

// A box region of `size` units centred at (x, y, z).
EntityFileWriter& Box(EntityFileWriter& entity, float size, float x, float y, float z) {
    const float rows[16] = {size, 0, 0, 0, 0, size, 0, 0, 0, 0, size, 0, x, y, z, 1};
    return entity.Matrix(rows);
}

}  // namespace

std::vector<TestDiscAsset> TestDisc::IntroCameras() {
    std::vector<EntityFileWriter> entities;
    // The reference holds only until the next add, since emplace_back may move the entities;
    // finish one chain before starting another.
    const auto add = [&entities](const char* type, const char* name) -> EntityFileWriter& {
        entities.emplace_back(type);
        return entities.back().Name(name);
    };
    // The game camera first: the static camera's shot is switched on after it has made itself current.
    add("HybridGameCamera", "Intro_GameCamera").Text("CameraName", kIntroGameCameraShot).Translation(0.0f, 1.5f, 4.0f);
    Box(add("HybridGameCameraTrigger", "Intro_GameCameraTrigger"), 4.0f, 0.0f, 0.0f, 0.0f)
        .Text("Comment", "Static view of the lift")
        .U32("CameraType", 2)
        .Floats("StaticPosition", {0.0f, 2.0f, 5.0f, 0.0f});
    // This box spans x from 2 to 4 and the one above from -2 to 2, so they meet at x = 2 without
    // overlapping.
    Box(add("HybridGameCameraTrigger", "Intro_CutVolume"), 2.0f, 3.0f, 0.0f, 0.0f).U32("CameraType", 0).U32("Priority", 1);
    add("HybridCameraDragReset", "Intro_CameraDragReset").Translation(0.0f, 1.0f, 3.0f);
    add("HybridStaticCamera", kIntroStaticCameraShot)
        .U32("StartInShot", 1)
        .Float("FOV", kIntroStaticCameraFov)
        .Float("FocusDistance", kIntroFocusDistance)
        .Float("FocusRange", kIntroFocusRange)
        .Translation(kIntroStaticCameraAt[0], kIntroStaticCameraAt[1], kIntroStaticCameraAt[2]);
    // Four points of four floats, evenly spaced, make a straight run: x = 3 u at y = 2, z = 6.
    add("HybridSplineCamera", "Intro_SplineCamera")
        .Vectors("Bezier", {0, 2, 6, 0, 1, 2, 6, 0, 2, 2, 6, 0, 3, 2, 6, 0})
        .Float("FOV", 50.0f);
    return EntityAssets("intro_camera_", entities);
}

}  // namespace Testing
