/*
 * Generates the entity files of a test hub: a wall of doors in three columns, boxes, effects,
 * backdrops, characters, a lift and camera shots. Name lists and door positions are exposed
 * separately, so tests can refer to the same entities that the file builder creates. Placement
 * derives from shared constants for the wall and door spacing, and the cameras are positioned from
 * the doors they face.
 */
#include "testing/hub_fixture.h"

#include <cstdio>

#include "testing/entity_file_writer.h"

namespace Testing {

namespace {

// The hub's entity kinds: animated boxes and doors, boxes with a script variable (the theme marks),
// effects, a light, a fading backdrop, a plain model, camera shots.
constexpr const char* kAnimated = "HybridQuorvaneAnimatedEntity";
constexpr const char* kAnimatedGroper = "HybridQuorvaneAnimatedGroper";
constexpr const char* kEffect = "HybridBrisaEffect";
constexpr const char* kLight = "HybridLight";
constexpr const char* kFade = "HybridQuorvaneRenderFade";
constexpr const char* kModel = "HybridModel";
constexpr const char* kCameraShot = "HybridQuorvaneRailCamera";

// The format must hold exactly one int conversion. Results longer than 63 characters are cut to
// fit the buffer.
std::string Numbered(const char* format, int n) {
    char name[64];
    std::snprintf(name, sizeof name, format, n);
    return name;
}

}  // namespace

std::array<float, 3> HubFixture::DoorTranslation(int door) {
    // Doors count from 0, left to right and then downwards. Door 4 is row 1, column 1, so it sits
    // at x = 0, one spacing below the top row.
    const int row = door / 3;
    const int column = door % 3;
    return {(static_cast<float>(column) - 1.0f) * kDoorSpacingX, kTopRowY - static_cast<float>(row) * kDoorSpacingY,
            kWallZ};
}

// Names count from 1 with at least two digits: door 0 is GameDoor01.
std::string HubFixture::DoorName(int door) { return Numbered("GameDoor%.2d", door + 1); }

const std::vector<std::string>& HubFixture::DefaultBoxes() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::vector<std::string> boxes = {"Gamepod_Quadrel", "Gamepod_Torrel", "Gamepod_Glimsy",
                                                   "Gamepod_Surjo",   "Gamepod_Vimbo",  "Gamepod_GameShow",
                                                   "Gamepod_VeriVuzadAvuzi"};
    return boxes;
}

const std::vector<std::string>& HubFixture::MyStuffBoxes() {
    static const std::vector<std::string> boxes = {"Gamepod_Trophies",     "Gamepod_JukeBox",     "Gamepod_Options",
                                                   "Gamepod_KrpCustomise", "Gamepod_ChangeTheme", "Gamepod_ChangePlayers"};
    return boxes;
}

const std::vector<std::string>& HubFixture::ThemeBoxes() {
    static const std::vector<std::string> boxes = {"Gamepod_PenthouseTheme", "Gamepod_LasVegasTheme", "Gamepod_TokyoTheme"};
    return boxes;
}

const std::vector<std::string>& HubFixture::PartyBoxes() {
    static const std::vector<std::string> boxes = {"Gamepod_Quadrel_Party", "Gamepod_Torrel_Party",
                                                   "Gamepod_Glimsy_Party",  "Gamepod_Surjo_Party",
                                                   "Gamepod_Vimbo_Party",   "Gamepod_GoBox_Party"};
    return boxes;
}

std::vector<std::string> HubFixture::EffectNames() {
    std::vector<std::string> names;
    for (int i = 1; i <= kDoors; ++i) {
        // Pod numbers also count from 1 but are not padded, unlike the door names: Pod1, not
        // Pod01.
        names.push_back(Numbered("Pod%d_HighlightEffect", i));
        names.push_back(Numbered("Pod%d_SelectEffect", i));
    }
    for (int i = 1; i <= kLiftLights; ++i) {
        names.push_back(Numbered("LiftLight%d", i));
    }
    names.push_back("Musical_Notes_01");
    names.push_back("Musical_Notes_02");
    names.push_back("Themes_NewEffect");
    names.push_back("KRP_HighlightEffect");
    return names;
}

std::vector<std::string> HubFixture::CameraShotNames() {
    std::vector<std::string> names;
    for (int i = 1; i <= kDoors; ++i) {
        names.push_back(Numbered("GamePodCamera%d", i));
    }
    // The hub shot has to stay last, after one shot per door in door order: Entities indexes the
    // list by door and takes its last element for the hub.
    names.push_back("HubCamera");
    return names;
}

std::vector<HubEntityFile> HubFixture::Entities(bool liftDoors) {
    std::vector<HubEntityFile> files;
    // The entity name also forms the file name, so names must be distinct: "Lift" gives
    // hub_Lift.ent.
    const auto add = [&files](const std::string& name, const char* type, const std::array<float, 3>& at) {
        EntityFileWriter writer(type);
        writer.Name(name).Translation(at[0], at[1], at[2]);
        files.push_back({"hub_" + name + ".ent", name, type, writer.Build()});
    };
    const std::array<float, 3> origin = {0.0f, 0.0f, 0.0f};
    for (int door = 0; door < kDoors; ++door) {
        add(DoorName(door), kAnimated, DoorTranslation(door));
    }
    // Iterating over pointers avoids copying the lists. Theme boxes are left out because they need
    // a different entity type.
    for (const auto* boxes : {&DefaultBoxes(), &MyStuffBoxes(), &PartyBoxes()}) {
        for (const std::string& box : *boxes) {
            add(box, kAnimated, origin);
        }
    }
    for (const std::string& box : ThemeBoxes()) {
        add(box, kAnimatedGroper, origin);
    }
    for (const std::string& effect : EffectNames()) {
        add(effect, kEffect, origin);
    }
    for (int i = 1; i <= 3; ++i) {
        // The cameras stand at larger z, so subtracting 10 puts the backdrops behind the wall as
        // they see it.
        add(Numbered("ThemeBackground%d", i), kFade, {0.0f, 20.0f, kWallZ - 10.0f});
    }
    add("GamepodLight", kLight, {0.0f, 40.0f, kWallZ + 20.0f});
    add("Krumple", "HybridQuorvaneCharacter", {0.0f, 0.0f, kWallZ + 25.0f});
    add("Krumple_gamepod", "HybridQuorvaneCharacter", {0.0f, 0.0f, kWallZ + 25.0f});
    add("Lift", kModel, {60.0f, 0.0f, kWallZ + 30.0f});
    // The doors share the lift's position and are optional, so a test can build a hub without
    // them.
    if (liftDoors) {
        add("liftDoors", kAnimated, {60.0f, 0.0f, kWallZ + 30.0f});
    }
    // Shots unturned look along -z, at the wall: each pod's straight at its door, the hub's at the
    // middle of the wall from further off.
    const auto shot = [&files](const std::string& name, const std::array<float, 3>& at) {
        EntityFileWriter writer(kCameraShot);
        writer.Name(name).Translation(at[0], at[1], at[2]).Plugin("PluginQuorvaneRailCamera", 0)
            .Float("FOV", kShotFov)
            .Float("FarClip", kShotFarClip);
        files.push_back({"hub_" + name + ".ent", name, kCameraShot, writer.Build()});
    };
    const std::vector<std::string> shots = CameraShotNames();
    for (int door = 0; door < kDoors; ++door) {
        const std::array<float, 3> at = DoorTranslation(door);
        // Sharing the door's x and y and differing only in z makes the unturned camera face the
        // door's centre line.
        shot(shots[door], {at[0], at[1], kWallZ + kPodShotDistance});
    }
    // One spacing below the top row is the height of doors 3 to 5, and x = 0 is the middle column.
    shot(shots.back(), {0.0f, kTopRowY - kDoorSpacingY, kWallZ + kHubShotDistance});
    return files;
}

}  // namespace Testing
