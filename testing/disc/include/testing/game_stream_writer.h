#pragma once
// A hosted game's world stream ("DPR/games/<Game>") from named parts: locators, rail-camera shots,
// effect entities, render entities showing flat-colour boxes, physics boxes, packages and any other
// asset. Each game's parts are written by its own test_disc_<game>.cpp (TestDisc::GameStream); a test
// may start from those and add its own, then put the result on a disc through
// TestDiscOptions::replaced (Path() and Build()).
//   - Places are in world units; a yaw turns about the y axis (radians), so an unturned shot looks
//     along -z.
//   - Assets come before entities in the stream (textures, models, effects, others in the order
//     given), so that every entity finds what it names when it is made.
//   - Models, paints and effect files are named after the game ("<game>_box_<n>", "<game>_paint",
//     "<game>_effect"): no name clashes with the hub's stream. Boxes of one colour and size share a model.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testing/test_disc.h"

namespace Testing {

class EntityFileWriter;

struct GamePlace {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float yaw = 0.0f;
};

class GameStreamWriter {
public:
    explicit GameStreamWriter(std::string game);

    const std::string& Game() const { return mGame; }
    // "DPR/games/<game>"
    std::string StreamName() const { return "DPR/games/" + mGame; }
    // The stream's file on the disc: "DPR/games/<game>.rpk".
    std::string Path() const { return StreamName() + ".rpk"; }

    // A "HybridLocator".
    GameStreamWriter& Locator(const std::string& name, const GamePlace& at);
    // A "HybridQuorvaneRailCamera" registered as the shot `name`, at `at` with a field of view in degrees.
    GameStreamWriter& CameraShot(const std::string& name, const GamePlace& at, float fov = 50.0f);
    // A "HybridBrisaEffect" showing the small particle effect of the boot-up stream (its file written
    // once per game), on from its first step or off until something turns it on.
    GameStreamWriter& Effect(const std::string& name, const GamePlace& at, bool startOn);
    // The name words of the effect file the game's effects show (written with the first use), for an
    // effect plugin of another kind of entity.
    std::vector<std::uint32_t> EffectFileName();
    // The effect file the game's effects show instead of the boot-up's small effect; before the first Effect.
    GameStreamWriter& EffectFile(std::vector<std::uint8_t> bef);
    // A "HybridRender" showing a box of `size` (full extents) in one colour (0xRRGGBBAA), unlit, each
    // face wound to be seen from outside.
    GameStreamWriter& Box(const std::string& name, std::uint32_t colour, const std::array<float, 3>& size,
                          const GamePlace& at);
    // Gives an entity of a kind with a render plugin (a game's own kind) a box to show, as Box does; lit
    // flat (`flat`), it shows in the colour the game gives the plugin times its own.
    EntityFileWriter& ShowBox(EntityFileWriter& entity, std::uint32_t colour, const std::array<float, 3>& size,
                              bool flat = false);
    // A "HybridQuorvanePhysicsObject" box started on; `fixed` makes it static.
    GameStreamWriter& PhysicsBox(const std::string& name, const std::array<float, 3>& size, float mass,
                                 const GamePlace& at, bool fixed = false);
    // The same box seen: a render plugin shows it in one colour (0xRRGGBBAA), unlit, its sides darkened
    // by their facing (top and bottom full, +-x three quarters, +-z half) so that stacked boxes part.
    GameStreamWriter& ShownPhysicsBox(const std::string& name, std::uint32_t colour, const std::array<float, 3>& size,
                                      float mass, const GamePlace& at, bool fixed = false);
    // An entity the caller wrote (named by `name` in its file name).
    GameStreamWriter& Entity(const std::string& name, EntityFileWriter& entity);
    GameStreamWriter& Package(const TestDiscPackage& package);
    // Any other asset (decks, animations, texts...), before the entities.
    GameStreamWriter& Asset(TestDiscAsset asset);
    // The game's white paint texture, written once ("<game>_paint.tga"): its name, for models and
    // pictures of any colour.
    std::string Paint();

    const std::vector<TestDiscPackage>& Packages() const { return mPackages; }
    // Every asset in stream order: the other assets, then the entities.
    std::vector<TestDiscAsset> Assets() const;
    // The packed stream file, as the test disc writes it.
    std::string Build() const;

    // The model of a box of that colour and size, written once (its name "<game>_box_<n>"), for an
    // entity the caller writes.
    std::string BoxModelName(std::uint32_t colour, const std::array<float, 3>& size, bool shaded);
    // The same box skinned to one bone, "root", for an entity whose character poses it (written once,
    // named as the other boxes).
    std::string SkinnedBoxModelName(std::uint32_t colour, const std::array<float, 3>& size);

private:

    std::string mGame;
    std::vector<TestDiscPackage> mPackages;
    std::vector<TestDiscAsset> mAssets;
    std::vector<TestDiscAsset> mEntities;
    std::map<std::string, std::string> mModels;  // a model per colour and size, by both
    bool mPaint = false;
    bool mEffectFile = false;
    std::vector<std::uint8_t> mEffectBytes;  // empty: the boot-up's
};

}  // namespace Testing
