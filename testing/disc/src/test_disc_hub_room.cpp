#include <algorithm>
#include <cmath>

#include "testing/entity_file_writer.h"
#include "testing/model_file_writer.h"
#include "testing/test_disc.h"
#include "testing/texture_writers.h"
#include "point_lamp.h"

namespace Testing {

namespace {

constexpr std::uint8_t kRgb5a3 = 0x15;

// An RGB5A3 image of `side` texels a side, black, its 3-bit alpha from `alpha(x, y)` (0 to 7); alpha 8
// makes an opaque white texel.
template <typename Alpha>
std::vector<std::uint8_t> Image(std::uint16_t side, Alpha alpha) {
    std::vector<std::uint8_t> level;
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            const int a = alpha(x, y);
            const std::uint16_t texel = a > 7 ? 0xFFFF : static_cast<std::uint16_t>(std::clamp(a, 0, 7) << 12);
            level.push_back(static_cast<std::uint8_t>(texel >> 8));
            level.push_back(static_cast<std::uint8_t>(texel));
        }
    }
    ShapeWriter writer;
    writer.Image(kRgb5a3, side, side, 0, false, {level});
    return writer.Build();
}

}  // namespace

// The ground shadows' images: black, the blob's alpha falling from the centre to nothing at its rim, the
// square's full inside a clear one-texel border (a receiver's coordinates past an image repeat its border).
std::vector<TestDiscAsset> TestDisc::ShadowImages() {
    const std::uint16_t side = kShadowImageSide;
    const auto blob = [side](std::uint32_t x, std::uint32_t y) {
        const float half = 0.5f * static_cast<float>(side);
        const float dx = static_cast<float>(x) + 0.5f - half;
        const float dy = static_cast<float>(y) + 0.5f - half;
        const float d = std::sqrt(dx * dx + dy * dy) / (half - 1.0f);
        return d >= 1.0f ? 0 : static_cast<int>(std::lround(7.0f * (1.0f - d)));
    };
    const auto square = [side](std::uint32_t x, std::uint32_t y) {
        return x == 0 || y == 0 || x + 1 == side || y + 1 == side ? 0 : 7;
    };
    return {{"shadow_blob.tga", "TGA", Image(side, blob)}, {"shadow_square.tga", "TGA", Image(side, square)}};
}

// The room theme streams' room: the root entity kThemeRoom draws the floor (a prop that takes the ground
// shadows cast onto it) in its floor colour on white paint, so a game that switches the room
// off hides the floor with it.
std::vector<TestDiscAsset> TestDisc::ThemeRoom() {
    ModelFileDesc desc = OneQuadModel(kHubFloorPaint, kHubFloorColour);
    desc.materials[0].blendMode = 1;  // opaque
    desc.type = 3;                    // a prop: drawn with the world in the anti-alias tiles
    // The file's square lies round its own origin; the entity places it at the floor's centre.
    const float x0 = -kHubFloorHalf, x1 = kHubFloorHalf, z0 = -kHubFloorHalf, z1 = kHubFloorHalf, y = 0.0f;
    const ModelBoundDesc bound = {x0, y - 0.5f, z0, x1, y + 0.5f, z1};
    desc.bounds = bound;
    desc.groups[0].bounds = bound;
    desc.groups[0].lods[0].bounds = bound;
    desc.groups[0].lods[0].prims[0].bounds = bound;
    // Wound to face up, towards the shots that look down on it.
    desc.groups[0].lods[0].prims[0].block = ModelQuadBlock({{{x1, y, z0}, {x1, y, z1}, {x0, y, z1}, {x0, y, z0}}}, kHubFloorColour);

    EntityFileWriter room("HybridRender");
    room.Name(kThemeRoom).Translation(kHubFloorCentre[0], kHubFloorCentre[1], kHubFloorCentre[2]);
    room.Plugin("PluginRender", 0)
        .Words("MeshName", {EntityFileWriter::Hash(kHubFloor), 0, 0, 0})
        .U32("LightType", 0)
        .U32("Recieve Shadow", 1);
    // The room's ceiling lamp over the mascot's place: a point light for people only (light set 2), not
    // local, that casts shadows at full level, so a character standing there lays its ground shadow.
    EntityFileWriter lamp =
        PointLampEntity(kThemeLamp, kThemeLampAt[0], kThemeLampAt[1], kThemeLampAt[2],
                        {.radius = kThemeLampRadius, .fallOffStart = 50.0f, .lightSet = 2, .shadowLevel = 1.0f});
    return {{std::string(kHubFloorPaint) + ".tga", "TGA", Image(8, [](std::uint32_t, std::uint32_t) { return 8; })},
            {std::string(kHubFloor) + ".rpm", "Zeph3", ModelFileWriter::Build(desc)},
            {"theme_room.ent", "Entity", room.Build()},
            {"theme_lamp.ent", "Entity", lamp.Build()}};
}

// The hub room's back wall: lit by a lamp of its own and the one hub model far enough into the hub's fog
// to show it, so the fog and the lights meet on one surface.
std::vector<TestDiscAsset> TestDisc::HubBackWall() {
    ModelFileDesc wall = OneQuadModel(kHubStatueTexture, 0xFFFFFFFFu);
    wall.flags = 1;  // lit
    wall.materials[0].blendMode = 1;  // opaque
    wall.type = 3;
    const float h = kHubBackWallHalf;
    const ModelBoundDesc bound = {-h, -h, -0.5f, h, h, 0.5f};
    wall.bounds = bound;
    wall.groups[0].bounds = bound;
    wall.groups[0].lods[0].bounds = bound;
    wall.groups[0].lods[0].prims[0].bounds = bound;
    wall.groups[0].lods[0].prims[0].block = ModelFrontLitQuadBlock(-h, -h, h, h, 0.0f, 0xFFFFFFFFu);
    wall.groups[0].lods[0].prims[0].engineFlags = 0x2000;  // takes fog

    EntityFileWriter wallEntity("HybridModel");
    wallEntity.Name("Hub_BackWall").Translation(kHubBackWallAt[0], kHubBackWallAt[1], kHubBackWallAt[2]);
    wallEntity.Plugin("cPluginModel", 0)
        .Words("MeshName", {EntityFileWriter::Hash(kHubBackWall), 0, 0, 0})
        .U32("Lighting", 2);

    EntityFileWriter lamp = PointLampEntity(
        "Hub_BackWallLamp", kHubBackWallAt[0], kHubBackWallAt[1], kHubBackWallAt[2] + kHubBackWallLampDistance,
        {.colour = kHubBackWallLampColour, .radius = kHubBackWallLampRadius, .fallOffStart = kHubBackWallLampFallOffStart});

    return {{std::string(kHubBackWall) + ".rpm", "Zeph3", ModelFileWriter::Build(wall)},
            {kHubBackWallEntity, "Entity", wallEntity.Build()},
            {kHubBackWallLampEntity, "Entity", lamp.Build()}};
}

// The hub room's square shadow: a floor that takes ground shadows, a lit caster whose bound reaches down to
// it (a ground shadow finds its receivers within the caster's bound about its place), and a lamp below
// and before the caster that casts shadows and reaches nothing else.
std::vector<TestDiscAsset> TestDisc::HubSquareShadow() {
    ModelFileDesc floor = OneQuadModel(kHubModelPaint, kHubShadowWallColour);
    floor.materials[0].blendMode = 1;  // opaque
    floor.type = 3;
    const float f = kHubShadowFloorHalf[0], d = kHubShadowFloorHalf[1];
    const ModelBoundDesc floorBound = {-f, -0.5f, -d, f, 0.5f, d};
    floor.bounds = floorBound;
    floor.groups[0].bounds = floorBound;
    floor.groups[0].lods[0].bounds = floorBound;
    floor.groups[0].lods[0].prims[0].bounds = floorBound;
    // Wound to face up, towards the shot above it.
    floor.groups[0].lods[0].prims[0].block = ModelQuadBlock({{{f, 0.0f, -d}, {f, 0.0f, d}, {-f, 0.0f, d}, {-f, 0.0f, -d}}}, kHubShadowWallColour);

    ModelFileDesc caster = OneQuadModel(kHubStatueTexture, 0xFFFFFFFFu);
    caster.flags = 1;  // lit
    caster.materials[0].blendMode = 1;
    caster.type = 3;
    const float* h = kHubSquareCasterHalf;
    const ModelBoundDesc casterBound = {-h[0], -h[1], -h[2], h[0], h[1], h[2]};
    caster.bounds = casterBound;
    caster.groups[0].bounds = casterBound;
    caster.groups[0].lods[0].bounds = casterBound;
    caster.groups[0].lods[0].prims[0].bounds = casterBound;
    caster.groups[0].lods[0].prims[0].block = ModelFrontLitQuadBlock(kHubSquareCasterQuad[0][0], kHubSquareCasterQuad[0][1],
                                                                     kHubSquareCasterQuad[1][0], kHubSquareCasterQuad[1][1], 0.0f,
                                                                     0xFFFFFFFFu);

    EntityFileWriter floorEntity("HybridRender");
    floorEntity.Name("Hub_ShadowFloor").Translation(kHubShadowFloorAt[0], kHubShadowFloorAt[1], kHubShadowFloorAt[2]);
    floorEntity.Plugin("PluginRender", 0)
        .Words("MeshName", {EntityFileWriter::Hash(kHubShadowFloor), 0, 0, 0})
        .U32("LightType", 0)
        .U32("Recieve Shadow", 1);

    EntityFileWriter casterEntity("HybridModel");
    casterEntity.Name("Hub_SquareCaster").Translation(kHubSquareCasterAt[0], kHubSquareCasterAt[1], kHubSquareCasterAt[2]);
    casterEntity.Plugin("cPluginModel", 0)
        .Words("MeshName", {EntityFileWriter::Hash(kHubSquareCaster), 0, 0, 0})
        .U32("Lighting", 2)
        .U32("Shadow", 4);  // square

    EntityFileWriter lamp =
        PointLampEntity("Hub_SquareLamp", kHubSquareLampAt[0], kHubSquareLampAt[1], kHubSquareLampAt[2],
                        {.radius = kHubSquareLampRadius, .fallOffStart = 95.0f, .shadowLevel = kHubShadowLevel});

    return {{std::string(kHubShadowFloor) + ".rpm", "Zeph3", ModelFileWriter::Build(floor)},
            {std::string(kHubSquareCaster) + ".rpm", "Zeph3", ModelFileWriter::Build(caster)},
            {kHubShadowFloorEntity, "Entity", floorEntity.Build()},
            {kHubSquareCasterEntity, "Entity", casterEntity.Build()},
            {kHubSquareLampEntity, "Entity", lamp.Build()}};
}

}  // namespace Testing
