#pragma once
// The hub room's entities as entity files: the pod wall's nine doors on a three-by-three grid, the
// boxes of every pod set, their highlight and marker effects, the pod light, the mascot's place and
// highlight, the lift with its doors and button lights, and the hub's camera shot names. Composes with
// EntityFileWriter: each entity is one file, to load into a test's world or put into the hub stream.
// What an entity file cannot carry (a box's "Box" bone and its model bounds) is given as constants
// that tests install on the live entities.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

struct HubEntityFile {
    std::string fileName;  // "hub_GameDoor01.ent"
    std::string name;      // the entity's name
    std::string typeName;  // the entity type
    std::vector<std::uint8_t> bytes;
};

class HubFixture {
public:
    static constexpr int kDoors = 9;
    static constexpr int kLiftLights = 11;
    // Doors stand on the wall plane z = kWallZ: column c at x = (c - 1) * kDoorSpacingX, row r at
    // y = kTopRowY - r * kDoorSpacingY.
    static constexpr float kDoorSpacingX = 20.0f;
    static constexpr float kDoorSpacingY = 15.0f;
    static constexpr float kTopRowY = 30.0f;
    static constexpr float kWallZ = -40.0f;
    // The "Box" bone relative to each box's root, and each box model's bounds.
    static constexpr std::array<float, 3> kBoxBone = {0.0f, 2.0f, 0.5f};
    static constexpr std::array<float, 3> kBoxBoundsMin = {-3.0f, -1.0f, -2.0f};
    static constexpr std::array<float, 3> kBoxBoundsMax = {3.0f, 5.0f, 2.0f};

    // The door's translation (door = row * 3 + column).
    static std::array<float, 3> DoorTranslation(int door);
    static std::string DoorName(int door);  // "GameDoor01" .. "GameDoor09"

    // The box entities of the four sets, in each set's pod order.
    static const std::vector<std::string>& DefaultBoxes();  // with both game-show boxes
    static const std::vector<std::string>& MyStuffBoxes();
    static const std::vector<std::string>& ThemeBoxes();
    static const std::vector<std::string>& PartyBoxes();
    // Every effect entity: pod highlights and selections, markers, the mascot's glow, the lift's lights,
    // the musical notes.
    static std::vector<std::string> EffectNames();
    // The camera shots the wall and the hub ask for, rail-camera entities looking along -z at the
    // wall: each pod's kPodShotDistance in front of its door, the hub's kHubShotDistance in front of the
    // middle door; all with a field of view of kShotFov degrees and a far clip of kShotFarClip.
    static std::vector<std::string> CameraShotNames();  // "GamePodCamera1" .. "9", "HubCamera"
    static constexpr float kPodShotDistance = 60.0f;
    static constexpr float kHubShotDistance = 100.0f;
    static constexpr float kShotFov = 50.0f;
    static constexpr float kShotFarClip = 5000.0f;

    // Every hub entity as a file; the lift's doors only with `liftDoors`.
    static std::vector<HubEntityFile> Entities(bool liftDoors = true);
};

}  // namespace Testing
