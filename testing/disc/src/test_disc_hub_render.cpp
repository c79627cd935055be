#include "testing/effect_file_writer.h"
#include "testing/entity_file_writer.h"
#include "testing/model_file_writer.h"
#include "testing/test_disc.h"
#include "point_lamp.h"

namespace Testing {

namespace {

// Field offsets of a particle descriptor, of its behaviour and of its material in an effect file.
constexpr std::uint32_t kEmitterLife = 20;
constexpr std::uint32_t kEmitterLifeInfinite = 28;
constexpr std::uint32_t kShape = 44;
constexpr std::uint32_t kRotBase = 144;
constexpr std::uint32_t kSizeBase = 304;
constexpr std::uint32_t kRgba0 = 528;
constexpr std::uint32_t kRgba1 = 532;
constexpr std::uint32_t kAlphaFadeOut = 636;
constexpr std::uint32_t kEmissionRate = 680;
constexpr std::uint32_t kParticleLife = 688;
constexpr std::uint32_t kScale = 700;
constexpr std::uint32_t kBehaviourFlags = 708;
constexpr std::uint32_t kTimeScale = 1144;
constexpr std::uint32_t kMaterialTexture = 16;
constexpr std::uint32_t kMaterialFlags = 28;
constexpr std::uint32_t kMaterialMesh0 = 96;
// Values of those fields.
constexpr std::uint32_t kShapeMesh = 8;
constexpr std::uint32_t kRotateAboutZ = 0x1;
constexpr std::uint32_t kFirstMesh = 0x800;

// Four 32-bit words of a resource identifier naming a file by its bare name.
std::vector<std::uint32_t> Names(const char* bareName) { return {EntityFileWriter::Hash(bareName), 0, 0, 0}; }

}  // namespace

// The hub's mesh emitter, up on the right of the pod wall's shot where nothing else is drawn: an effect
// whose particles are each a lit copy of a small model, turned an eighth of a turn about the line
// of sight, and a lamp of its own in front of it that reaches nothing else.
std::vector<TestDiscAsset> TestDisc::HubMeshEmitter() {
    ModelFileDesc chip = OneQuadModel(kHubStatueTexture, 0xFFFFFFFFu);
    chip.flags = 1;  // lit
    chip.materials[0].blendMode = 1;  // opaque
    // Particle meshes draw in the fading models' group, after the anti-alias resolve has drawn the tiles'
    // picture back at the nearest depth over the whole screen: only a material that does not test depth
    // shows there (as the bloom mark does).
    chip.materials[0].textures[0].flags = 0x80;
    chip.type = 3;
    chip.groups[0].lods[0].prims[0].block = ModelFrontLitQuadBlock(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu);

    EffectFileWriter meshes(0x4D534853u);  // "MSHS"
    const EffectFileWriter::Ref group = meshes.ParticleGroup();
    const EffectFileWriter::Ref emitter = meshes.ParticleDescriptor(group);
    meshes.F32(emitter, kEmitterLife, 1.0f).U32(emitter, kEmitterLifeInfinite, 1).U32(emitter, kShape, kShapeMesh);
    const EffectFileWriter::Ref key = meshes.ParticleBehaviour(emitter);
    // Still particles, born at the effect and replaced as they die, so one always stands there.
    meshes.F32(key, kEmissionRate, kHubMeshRate).F32(key, kParticleLife, kHubMeshLife).F32(key, kScale, 1.0f);
    meshes.F32(key, kTimeScale, 1.0f).F32(key, kAlphaFadeOut, 1.0f);
    meshes.Vector(key, kSizeBase, kHubMeshSize, kHubMeshSize, kHubMeshSize);
    meshes.U32(key, kBehaviourFlags, kRotateAboutZ).Vector(key, kRotBase, 0.0f, 0.0f, kHubMeshTurn);
    meshes.U32(key, kRgba0, kHubMeshParticleColour).U32(key, kRgba1, kHubMeshParticleColour);
    const EffectFileWriter::Ref material = meshes.ParticleMaterial(emitter);
    meshes.Name(material, kMaterialTexture, kHubModelPaint).U32(material, kMaterialFlags, kFirstMesh);
    meshes.Name(material, kMaterialMesh0, kHubMesh);

    EntityFileWriter effect("HybridBrisaEffect");
    effect.Name("Hub_Meshes").Translation(kHubMeshAt[0], kHubMeshAt[1], kHubMeshAt[2]);
    effect.Plugin("PluginBrisa", 0).Words("BefName", Names(kHubMeshEffect)).U32("StartOn", 1);

    EntityFileWriter lamp = PointLampEntity("Hub_MeshLamp", kHubMeshAt[0], kHubMeshAt[1], kHubMeshAt[2] + kHubMeshLampDistance,
                                            {.colour = kHubMeshLampColour, .intensity = kHubMeshLampIntensity,
                                             .radius = kHubMeshLampRadius, .fallOffStart = kHubMeshLampFallOffStart});

    return {{std::string(kHubMesh) + ".rpm", "Zeph3", ModelFileWriter::Build(chip)},
            {std::string(kHubMeshEffect) + ".bef", "BEF", meshes.Build()},
            {kHubMeshEntity, "Entity", effect.Build()},
            {kHubMeshLampEntity, "Entity", lamp.Build()}};
}

// The hub's projected shadow, low on the right of the pod wall's shot where nothing else is drawn: a
// grey wall that takes shadows, a small lit square before it that casts a projected shadow, and a lamp
// before the square and above it to the left, which casts shadows at full level and reaches nothing else.
std::vector<TestDiscAsset> TestDisc::HubProjectedShadow() {
    ModelFileDesc wall = OneQuadModel(kHubModelPaint, kHubShadowWallColour);
    wall.materials[0].blendMode = 1;  // opaque
    wall.type = 3;
    const float w = kHubShadowWallHalf[0], h = kHubShadowWallHalf[1];
    const ModelBoundDesc wallBound = {-w, -h, -0.5f, w, h, 0.5f};
    wall.bounds = wallBound;
    wall.groups[0].bounds = wallBound;
    wall.groups[0].lods[0].bounds = wallBound;
    wall.groups[0].lods[0].prims[0].bounds = wallBound;
    wall.groups[0].lods[0].prims[0].block = ModelQuadBlock(-w, -h, w, h, 0.0f, kHubShadowWallColour);

    ModelFileDesc caster = OneQuadModel(kHubStatueTexture, 0xFFFFFFFFu);
    caster.flags = 1;  // lit
    caster.materials[0].blendMode = 1;
    caster.type = 3;
    const float c = kHubShadowCasterHalf;
    const ModelBoundDesc casterBound = {-c, -c, -0.5f, c, c, 0.5f};
    caster.bounds = casterBound;
    caster.groups[0].bounds = casterBound;
    caster.groups[0].lods[0].bounds = casterBound;
    caster.groups[0].lods[0].prims[0].bounds = casterBound;
    caster.groups[0].lods[0].prims[0].block = ModelFrontLitQuadBlock(-c, -c, c, c, 0.0f, 0xFFFFFFFFu);

    EntityFileWriter wallEntity("HybridRender");
    wallEntity.Name("Hub_ShadowWall").Translation(kHubShadowWallAt[0], kHubShadowWallAt[1], kHubShadowWallAt[2]);
    wallEntity.Plugin("PluginRender", 0).Words("MeshName", Names(kHubShadowWall)).U32("LightType", 0).U32("Recieve Shadow", 1);

    EntityFileWriter casterEntity("HybridModel");
    casterEntity.Name("Hub_ShadowCaster").Translation(kHubShadowCasterAt[0], kHubShadowCasterAt[1], kHubShadowCasterAt[2]);
    casterEntity.Plugin("cPluginModel", 0).Words("MeshName", Names(kHubShadowCaster)).U32("Lighting", 2).U32("Shadow", 2);

    EntityFileWriter lamp =
        PointLampEntity("Hub_ShadowLamp", kHubShadowLampAt[0], kHubShadowLampAt[1], kHubShadowLampAt[2],
                        {.radius = kHubShadowLampRadius, .fallOffStart = 50.0f, .shadowLevel = kHubShadowLevel});

    return {{std::string(kHubShadowWall) + ".rpm", "Zeph3", ModelFileWriter::Build(wall)},
            {std::string(kHubShadowCaster) + ".rpm", "Zeph3", ModelFileWriter::Build(caster)},
            {kHubShadowWallEntity, "Entity", wallEntity.Build()},
            {kHubShadowCasterEntity, "Entity", casterEntity.Build()},
            {kHubShadowLampEntity, "Entity", lamp.Build()}};
}

}  // namespace Testing
