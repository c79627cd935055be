/*
 * Collects the contents of one game's stream: entities, models, a texture, an effect file and
 * screen packages. The calls that add an entity name it, place it and hand it to Entity, which
 * stores its built bytes. A box's model, the white paint under it and the effect file are written
 * when first asked for and shared afterwards, and entities refer to models and effects by a hash
 * of the bare file name. Assets lists the entities after everything else, and Build packs that
 * list with the packages.
 */
#include "testing/game_stream_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "testing/entity_file_writer.h"
#include "testing/model_file_writer.h"
#include "testing/texture_writers.h"

namespace Testing {

namespace {

constexpr std::uint8_t kRgb5a3 = 0x15;
constexpr std::uint16_t kPaintSide = 8;
constexpr const char* kEffectName = "effect";

// The same rows as the hub's turned entities: x, y and z axes, then the translation.
void Placed(EntityFileWriter& entity, const GamePlace& at) {
    // The yaw turns about the y axis, which stays as it is. At 90 degrees c is 0 and s is 1, so
    // the x axis row is (0, 0, 1) and the z axis row is (-1, 0, 0).
    const float c = std::cos(at.yaw);
    const float s = std::sin(at.yaw);
    const float rows[16] = {c, 0.0f, s, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -s, 0.0f, c, 0.0f, at.x, at.y, at.z, 1.0f};
    entity.Matrix(rows);
}

// Opaque white, so that a box shows its vertex colour.
std::vector<std::uint8_t> WhitePaint() {
    // Two bytes for each of the 8 x 8 texels, 128 in all, so each texel is 0xFFFF.
    std::vector<std::uint8_t> level(2u * kPaintSide * kPaintSide, 0xFF);
    ShapeWriter writer;
    writer.Image(kRgb5a3, kPaintSide, kPaintSide, 0, false, {level});
    return writer.Build();
}

// Six faces, each seen clockwise from outside: for the outward normal n, with a x b = n, the corners
// c - a - b, c - a + b, c + a + b, c + a - b.
// `shaded` darkens the sides by their facing (top and bottom full, +-x 3/4, +-z 1/2 of each channel),
// so that an unlit stack of boxes still shows where one ends and the next begins.
std::uint32_t Shade(std::uint32_t rgba, unsigned quarters) {
    // The low byte is left as it is and the three above it are scaled, rounding down: 0xFF8040FF
    // at 3 quarters gives 0xBF6030FF. With quarters at most 4, no channel spills into the next.
    std::uint32_t out = rgba & 0xFFu;
    for (int shift = 8; shift <= 24; shift += 8) {
        out |= (((rgba >> shift) & 0xFFu) * quarters / 4u) << shift;
    }
    return out;
}

// Starts from the one-quad model's description and puts six quads in place of its own, so that
// description must have a material, a group and a level of detail at index 0. The box is centred
// on the origin, and `size` holds full edge lengths.
ModelFileDesc BoxModel(const std::string& paint, std::uint32_t rgba, const std::array<float, 3>& size, bool shaded = false) {
    using V = std::array<float, 3>;
    const V h = {size[0] / 2.0f, size[1] / 2.0f, size[2] / 2.0f};
    const V x = {h[0], 0, 0}, y = {0, h[1], 0}, z = {0, 0, h[2]};
    const auto neg = [](const V& v) { return V{-v[0], -v[1], -v[2]}; };
    const auto sum = [](const V& p, const V& q, const V& r, float sq, float sr) {
        return V{p[0] + sq * q[0] + sr * r[0], p[1] + sq * q[1] + sr * r[1], p[2] + sq * q[2] + sr * r[2]};
    };
    struct Face {
        V centre, a, b;
    };
    // Swapping a and b would turn a face inside out, which is why opposite faces take them in
    // opposite order. For a size of 2, 4, 6 the first face's corners run (1, -2, -3), (1, -2, 3),
    // (1, 2, 3), (1, 2, -3).
    const Face faces[6] = {{x, y, z}, {neg(x), z, y}, {y, z, x}, {neg(y), x, z}, {z, x, y}, {neg(z), y, x}};
    ModelFileDesc desc = OneQuadModel(paint, rgba);
    desc.type = 3;  // a prop, drawn with the world
    desc.materials[0].blendMode = 1;
    desc.bounds = {-h[0], -h[1], -h[2], h[0], h[1], h[2]};
    ModelLodGroupDesc& group = desc.groups[0];
    group.bounds = desc.bounds;
    ModelLodDesc& lod = group.lods[0];
    lod.bounds = desc.bounds;
    lod.prims.clear();
    // In the order of `faces`: the x pair, the y pair, then the z pair.
    constexpr unsigned kFaceQuarters[6] = {3, 3, 4, 4, 2, 2};
    for (int face = 0; face < 6; ++face) {
        const Face& f = faces[face];
        ModelPrimDesc prim;
        prim.bounds = desc.bounds;
        prim.block = ModelQuadBlock({sum(f.centre, f.a, f.b, -1, -1), sum(f.centre, f.a, f.b, -1, 1),
                                     sum(f.centre, f.a, f.b, 1, 1), sum(f.centre, f.a, f.b, 1, -1)},
                                    shaded ? Shade(rgba, kFaceQuarters[face]) : rgba);
        lod.prims.push_back(std::move(prim));
    }
    return desc;
}

// The hash goes into the first of four words and the rest stay 0. The callers pass the file's name
// without its extension.
std::vector<std::uint32_t> Names(const std::string& bareName) { return {EntityFileWriter::Hash(bareName), 0, 0, 0}; }

}  // namespace

GameStreamWriter::GameStreamWriter(std::string game) : mGame(std::move(game)) {}

GameStreamWriter& GameStreamWriter::Locator(const std::string& name, const GamePlace& at) {
    EntityFileWriter locator("HybridLocator");
    Placed(locator.Name(name), at);
    return Entity(name, locator);
}

GameStreamWriter& GameStreamWriter::CameraShot(const std::string& name, const GamePlace& at, float fov) {
    EntityFileWriter shot("HybridQuorvaneRailCamera");
    Placed(shot.Name(name), at);
    shot.Plugin("PluginQuorvaneRailCamera", 0).Float("FOV", fov);
    return Entity(name, shot);
}

// Has to come before the first Effect or EffectFileName call: the bytes are copied into the asset
// there, and the asset is not written again.
GameStreamWriter& GameStreamWriter::EffectFile(std::vector<std::uint8_t> bef) {
    mEffectBytes = std::move(bef);
    return *this;
}

// Adds the effect file on the first call and afterwards just returns its name's words. Without
// bytes from EffectFile it takes the first of the boot effects, so that list must not be empty.
std::vector<std::uint32_t> GameStreamWriter::EffectFileName() {
    const std::string file = mGame + "_" + kEffectName;
    if (!mEffectFile) {
        mEffectFile = true;
        Asset({file + ".bef", "BEF", mEffectBytes.empty() ? TestDisc::BootEffects().front().bytes : mEffectBytes});
    }
    return Names(file);
}

GameStreamWriter& GameStreamWriter::Effect(const std::string& name, const GamePlace& at, bool startOn) {
    const std::vector<std::uint32_t> file = EffectFileName();
    EntityFileWriter effect("HybridBrisaEffect");
    Placed(effect.Name(name), at);
    effect.Plugin("PluginBrisa", 0).Words("BefName", file).U32("StartOn", startOn ? 1 : 0);
    return Entity(name, effect);
}

std::string GameStreamWriter::Paint() {
    const std::string paint = mGame + "_paint";
    if (!mPaint) {
        mPaint = true;
        Asset({paint + ".tga", "TGA", WhitePaint()});
    }
    return paint;
}

// Boxes alike in colour, size and shading share one model. The map's key describes the shape,
// while the file gets a running number.
std::string GameStreamWriter::BoxModelName(std::uint32_t colour, const std::array<float, 3>& size, bool shaded) {
    const std::string paint = Paint();
    char shape[64];
    // White, 1 x 2 x 0.5 and shaded gives "ffffffff_1_2_0.5_shaded". %g keeps six significant
    // digits, so sizes that differ only beyond those share a model.
    std::snprintf(shape, sizeof shape, "%08x_%g_%g_%g%s", colour, static_cast<double>(size[0]), static_cast<double>(size[1]),
                  static_cast<double>(size[2]), shaded ? "_shaded" : "");
    // The size is read before the insertion, so the first model is "_box_0". For a known shape
    // emplace changes nothing and the new name is dropped in favour of the stored one.
    const auto [known, added] = mModels.emplace(shape, mGame + "_box_" + std::to_string(mModels.size()));
    if (added) {
        Asset({known->second + ".rpm", "Zeph3", ModelFileWriter::Build(BoxModel(paint, colour, size, shaded))});
    }
    return known->second;
}

// The same box with its faces tied to a single bone, "root". It shares the map and the numbering
// with BoxModelName, and the "_skinned" ending keeps the two kinds apart. No entity is added; the
// caller gets the model's name to use in one.
std::string GameStreamWriter::SkinnedBoxModelName(std::uint32_t colour, const std::array<float, 3>& size) {
    const std::string paint = Paint();
    char shape[64];
    std::snprintf(shape, sizeof shape, "%08x_%g_%g_%g_skinned", colour, static_cast<double>(size[0]), static_cast<double>(size[1]),
                  static_cast<double>(size[2]));
    const auto [known, added] = mModels.emplace(shape, mGame + "_box_" + std::to_string(mModels.size()));
    if (added) {
        ModelFileDesc desc = BoxModel(paint, colour, size);
        desc.type = 4;
        ModelBoneMapDesc map;
        map.names = {"root"};
        map.palette = {0};
        map.paletteSizes = {1, 1, 1, 1};
        desc.boneMap = map;
        for (ModelPrimDesc& prim : desc.groups[0].lods[0].prims) {
            prim.boneRef = {1, 0};
        }
        Asset({known->second + ".rpm", "Zeph3", ModelFileWriter::Build(desc)});
    }
    return known->second;
}

GameStreamWriter& GameStreamWriter::Box(const std::string& name, std::uint32_t colour, const std::array<float, 3>& size,
                                        const GamePlace& at) {
    const std::string model = BoxModelName(colour, size, false);
    EntityFileWriter render("HybridRender");
    Placed(render.Name(name), at);
    render.Plugin("PluginRender", 0).Words("MeshName", Names(model)).U32("LightType", 0);
    return Entity(name, render);
}

// Adds the box to an entity the caller is still putting together and does not store that entity:
// the caller must still pass it to Entity.
EntityFileWriter& GameStreamWriter::ShowBox(EntityFileWriter& entity, std::uint32_t colour, const std::array<float, 3>& size,
                                            bool flat) {
    entity.Plugin("PluginRender", 0).Words("MeshName", Names(BoxModelName(colour, size, false))).U32("LightType", flat ? 1 : 0);
    return entity;
}

// A body without a render plugin; ShownPhysicsBox is the one with a model. The mass is written
// even when `fixed` sets Static.
GameStreamWriter& GameStreamWriter::PhysicsBox(const std::string& name, const std::array<float, 3>& size, float mass,
                                               const GamePlace& at, bool fixed) {
    EntityFileWriter box("HybridQuorvanePhysicsObject");
    Placed(box.Name(name).U32("Start On", 1), at);
    box.Plugin("PluginPhysics", 0)
        .U32("PrimitiveType", 0)
        .Floats("Size", {size[0], size[1], size[2], 0.0f})
        .Float("Mass", mass)
        .U32("Static", fixed ? 1 : 0);
    return Entity(name, box);
}

// The model and the physics shape take the same three lengths, so what is drawn matches what
// collides. The model is the shaded one, so that stacked boxes can be told apart.
GameStreamWriter& GameStreamWriter::ShownPhysicsBox(const std::string& name, std::uint32_t colour, const std::array<float, 3>& size,
                                                    float mass, const GamePlace& at, bool fixed) {
    const std::string model = BoxModelName(colour, size, true);
    EntityFileWriter box("HybridQuorvanePhysicsObject");
    Placed(box.Name(name).U32("Start On", 1), at);
    box.Plugin("PluginRender", 0).Words("MeshName", Names(model)).U32("LightType", 0);
    box.Plugin("PluginPhysics", 0)
        .U32("PrimitiveType", 0)
        .Floats("Size", {size[0], size[1], size[2], 0.0f})
        .Float("Mass", mass)
        .U32("Static", fixed ? 1 : 0);
    return Entity(name, box);
}

GameStreamWriter& GameStreamWriter::Entity(const std::string& name, EntityFileWriter& entity) {
    std::string file = mGame + "_" + name + ".ent";
    std::replace(file.begin(), file.end(), ' ', '_');
    // The entity is built here, so changes made to it after this call do not reach the stream.
    mEntities.push_back({file, "Entity", entity.Build()});
    return *this;
}

GameStreamWriter& GameStreamWriter::Package(const TestDiscPackage& package) {
    mPackages.push_back(package);
    return *this;
}

GameStreamWriter& GameStreamWriter::Asset(TestDiscAsset asset) {
    mAssets.push_back(std::move(asset));
    return *this;
}

// The entities come last, in one run, so the stream writer gives them a single group behind the
// models and textures they name.
std::vector<TestDiscAsset> GameStreamWriter::Assets() const {
    std::vector<TestDiscAsset> assets = mAssets;
    assets.insert(assets.end(), mEntities.begin(), mEntities.end());
    return assets;
}

std::string GameStreamWriter::Build() const { return TestDisc::AssetStream(mPackages, Assets()); }

}  // namespace Testing
