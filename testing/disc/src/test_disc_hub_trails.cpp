#include "testing/effect_file_writer.h"
#include "testing/entity_file_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

// Field offsets of a particle descriptor, of its behaviour and of its material in an effect file.
constexpr std::uint32_t kEmitterLife = 20;
constexpr std::uint32_t kEmitterLifeInfinite = 28;
constexpr std::uint32_t kDescriptorFlags = 32;
constexpr std::uint32_t kDynamicPlacement = 0x10;
constexpr std::uint32_t kShape = 44;
constexpr std::uint32_t kPivot = 240;
constexpr std::uint32_t kPosBase = 256;
constexpr std::uint32_t kSizeBase = 304;
constexpr std::uint32_t kVelBase = 400;
constexpr std::uint32_t kRgba0 = 528;
constexpr std::uint32_t kRgba1 = 532;
constexpr std::uint32_t kAlphaFadeIn = 632;
constexpr std::uint32_t kAlphaFadeOut = 636;
constexpr std::uint32_t kEmissionRate = 680;
constexpr std::uint32_t kParticleLife = 688;
constexpr std::uint32_t kScale = 700;
constexpr std::uint32_t kTimeScale = 1144;
constexpr std::uint32_t kMaterialTexture = 16;
// The shape drawn.
constexpr std::uint32_t kShapeRibbonQuad = 5;

// Four 32-bit words of a resource identifier naming a file by its bare name.
std::vector<std::uint32_t> Names(const char* bareName) { return {EntityFileWriter::Hash(bareName), 0, 0, 0}; }

}  // namespace

// The hub's trail, up in the pod wall's shot where nothing else is drawn: an effect whose emitter lays a
// ribbon of quads up its particles' rising path.
std::vector<TestDiscAsset> TestDisc::HubTrails() {
    EffectFileWriter trails(0x54524C53u);  // "TRLS"
    const EffectFileWriter::Ref group = trails.ParticleGroup();

    const EffectFileWriter::Ref ribbon = trails.ParticleDescriptor(group);
    trails.F32(ribbon, kEmitterLife, 1.0f).U32(ribbon, kEmitterLifeInfinite, 1).U32(ribbon, kShape, kShapeRibbonQuad);
    // A ribbon keeps each point's own placement.
    trails.U32(ribbon, kDescriptorFlags, kDynamicPlacement);
    const EffectFileWriter::Ref ribbonKey = trails.ParticleBehaviour(ribbon);
    trails.F32(ribbonKey, kEmissionRate, kHubRibbonRate).F32(ribbonKey, kParticleLife, kHubRibbonLife).F32(ribbonKey, kScale, 1.0f);
    // Particles age at the clock's own rate (a time scale of 0 holds them at their birth).
    trails.F32(ribbonKey, kTimeScale, 1.0f);
    trails.Vector(ribbonKey, kSizeBase, kHubRibbonWidth, kHubRibbonWidth, kHubRibbonWidth);
    trails.Vector(ribbonKey, kVelBase, kHubRibbonVelocity[0], kHubRibbonVelocity[1], kHubRibbonVelocity[2]);
    trails.U32(ribbonKey, kRgba0, kHubRibbonColour).U32(ribbonKey, kRgba1, kHubRibbonColour);
    // Centred on its particles' path, and at full alpha all its life.
    trails.Vector(ribbonKey, kPivot, 0.5f, 0.5f, 0.5f).F32(ribbonKey, kAlphaFadeIn, 0.0f).F32(ribbonKey, kAlphaFadeOut, 1.0f);
    trails.Name(trails.ParticleMaterial(ribbon), kMaterialTexture, kHubModelPaint);

    EntityFileWriter effect("HybridBrisaEffect");
    effect.Name("Hub_Trails").Translation(kHubTrailsAt[0], kHubTrailsAt[1], kHubTrailsAt[2]);
    effect.Plugin("PluginBrisa", 0).Words("BefName", Names(kHubTrails)).U32("StartOn", 1);
    return {{std::string(kHubTrails) + ".bef", "BEF", trails.Build()}, {kHubTrailsEntity, "Entity", effect.Build()}};
}

}  // namespace Testing
