#include "testing/effect_file_writer.h"
#include "testing/fng_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

// The UI engine's object and resource kinds an effect uses.
constexpr std::uint32_t kEffectObject = 8;
constexpr std::uint32_t kEffectResource = 5;
// Clear of the panel's image (1) and the notice's text.
constexpr std::uint32_t kNoticeEffectGuid = 3;
// Field offsets of a particle descriptor and of its behaviour in an effect file.
constexpr std::uint32_t kEmitterLife = 20;
constexpr std::uint32_t kEmitterLifeInfinite = 28;
constexpr std::uint32_t kEmissionRate = 680;
constexpr std::uint32_t kParticleLife = 688;
constexpr std::uint32_t kPosBase = 256;
constexpr std::uint32_t kPosVariance = 272;
constexpr std::uint32_t kSizeBase = 304;
constexpr std::uint32_t kRgba0 = 528;
constexpr std::uint32_t kRgba1 = 532;
constexpr std::uint32_t kScale = 700;
// A post-processing descriptor's flags and the one that keeps it on while its effect lives.
constexpr std::uint32_t kPostProFlags = 16;
constexpr std::uint32_t kPostProInfinite = 0x2;
// A particle material's texture name, layer group name, flags and layer offset; the flag that puts it
// in the named group.
constexpr std::uint32_t kMaterialTexture = 16;
constexpr std::uint32_t kMaterialLayerGroup = 24;
constexpr std::uint32_t kMaterialFlags = 28;
constexpr std::uint32_t kMaterialLayer = 60;
constexpr std::uint32_t kMaterialInLayerGroup = 0x80;
// A light descriptor's flags, light sets and type, and its behaviour's size and second colour.
constexpr std::uint32_t kLightFlags = 12;
constexpr std::uint32_t kLightSet = 16;
constexpr std::uint32_t kLightType = 20;
constexpr std::uint32_t kLightSize = 88;
constexpr std::uint32_t kLightRgba1 = 100;
// A geometry descriptor's pivot and flags (the one without end), and a quad behaviour's size.
constexpr std::uint32_t kGeomPivot = 816;
constexpr std::uint32_t kGeomFlags = 892;
constexpr std::uint32_t kGeomInfinite = 0x1;
constexpr std::uint32_t kQuadBehaviourSize = 20;
constexpr std::uint32_t kQuadWidth = 4;
constexpr std::uint32_t kQuadHeight = 8;

// A camera-shake key's position base, and its six waves of 56 bytes (amplitude and clamp maximum).
constexpr std::uint32_t kShakePosBase = 16;
constexpr std::uint32_t kShakeWaves = 60;
constexpr std::uint32_t kWaveSize = 56;
constexpr std::uint32_t kWaveAmp = 20;
constexpr std::uint32_t kWaveClampMax = 28;
constexpr std::uint32_t kShakeKeySize = 400;

std::uint32_t F(float v) { return FngWriter::FloatBits(v); }

}  // namespace

// The boot-up stream's effect files: one small effect that runs until switched off (30 white sprites a
// second, each living 1.5 s, a motion-blur entry on the post-processing stack, which draws nothing
// itself, a point light at its locator, on while the effect is, and a quad of the panel's picture), one
// whose descriptor link points past the end of its block (the runtime refuses it with one line), and a
// camera shake.
std::vector<TestDiscAsset> TestDisc::BootEffects() {
    EffectFileWriter sparkle(0x5350524Bu);  // "SPRK"
    const EffectFileWriter::Ref descriptor = sparkle.ParticleDescriptor(sparkle.ParticleGroup());
    const EffectFileWriter::Ref behaviour = sparkle.ParticleBehaviour(descriptor);
    // The particles draw the notice panel's picture, over the interface (the front end's layer group,
    // above the panel's layers).
    const EffectFileWriter::Ref material = sparkle.ParticleMaterial(descriptor);
    sparkle.Name(material, kMaterialTexture, kNoticePanel).Name(material, kMaterialLayerGroup, "FE");
    sparkle.U32(material, kMaterialFlags, kMaterialInLayerGroup).U32(material, kMaterialLayer, 100);
    sparkle.F32(descriptor, kEmitterLife, 1.0f).U32(descriptor, kEmitterLifeInfinite, 1);
    sparkle.F32(behaviour, kEmissionRate, 30.0f).F32(behaviour, kParticleLife, 1.5f);
    // White sprites 12 units across (fading out over their life), strewn over a box round the locator.
    sparkle.Vector(behaviour, kSizeBase, 12.0f, 12.0f, 12.0f).F32(behaviour, kScale, 1.0f);
    sparkle.U32(behaviour, kRgba0, 0x80808080u).U32(behaviour, kRgba1, 0x80808080u);
    sparkle.Vector(behaviour, kPosBase, -300.0f, -150.0f, 0.0f).Vector(behaviour, kPosVariance, 600.0f, 300.0f, 0.0f);
    const EffectFileWriter::Ref blur = sparkle.PostProDescriptor(sparkle.PostProGroup(), "MOTIONBLUR");
    sparkle.U32(blur, kPostProFlags, kPostProInfinite);
    sparkle.F32(sparkle.PostProBehaviour(blur, 8), 4, 0.25f);  // blurriness
    const EffectFileWriter::Ref glow = sparkle.LightDescriptor(sparkle.LightGroup());
    sparkle.U32(glow, kLightFlags, 1).U32(glow, kLightSet, 1).U32(glow, kLightType, 3);  // infinite, global, point
    const EffectFileWriter::Ref glowKey = sparkle.LightBehaviour(glow);             // wave NONE: the second colour
    sparkle.F32(glowKey, kLightSize, 2.0f).U32(glowKey, kLightRgba1, 0x80406080u);
    // A quad of the panel's picture, centred on the locator, for as long as the effect lives.
    const EffectFileWriter::Ref quad = sparkle.GeomDescriptor(sparkle.GeomGroup(), "Quad");
    sparkle.U32(quad, kGeomFlags, kGeomInfinite).Vector(quad, kGeomPivot, 0.5f, 0.5f, 0.5f);
    sparkle.Name(sparkle.ParticleMaterial(quad), kMaterialTexture, kNoticePanel);
    const EffectFileWriter::Ref quadSize = sparkle.GeomBehaviour(quad, kQuadBehaviourSize);
    sparkle.F32(quadSize, kQuadWidth, 24.0f).F32(quadSize, kQuadHeight, 24.0f);
    EffectFileWriter cinders(0x43494E44u);
    const EffectFileWriter::Ref group = cinders.ParticleGroup();
    cinders.ParticleBehaviour(cinders.ParticleDescriptor(group));
    cinders.Word(group, 4, 0x7FFFFFF0u);
    // The camera lifted by kShakeLift for as long as the effect lives: waves of no shape hold 1.0.
    EffectFileWriter tremor(0x54524D52u);  // "TRMR"
    const EffectFileWriter::Ref shake = tremor.PostProDescriptor(tremor.PostProGroup(), "CAMERASHAKE");
    tremor.U32(shake, kPostProFlags, kPostProInfinite);
    const EffectFileWriter::Ref shakeKey = tremor.PostProBehaviour(shake, kShakeKeySize);
    tremor.Vector(shakeKey, kShakePosBase, 0.0f, kShakeLift, 0.0f);
    for (std::uint32_t k = 0; k < 6; ++k) {
        tremor.F32(shakeKey, kShakeWaves + k * kWaveSize + kWaveAmp, 1.0f).F32(shakeKey, kShakeWaves + k * kWaveSize + kWaveClampMax, 1.0f);
    }
    return {{std::string(kNoticeEffect) + ".bef", "BEF", sparkle.Build()},
            {"Cinders.bef", "BEF", cinders.Build()},
            {std::string(kShakeEffect) + ".bef", "BEF", tremor.Build()}};
}

std::vector<std::uint8_t> TestDisc::GameSparkle(const std::string& paint) {
    EffectFileWriter sparkle(0x47535052u);  // "GSPR"
    const EffectFileWriter::Ref descriptor = sparkle.ParticleDescriptor(sparkle.ParticleGroup());
    const EffectFileWriter::Ref behaviour = sparkle.ParticleBehaviour(descriptor);
    sparkle.Name(sparkle.ParticleMaterial(descriptor), kMaterialTexture, paint);
    sparkle.F32(descriptor, kEmitterLife, 1.0f).U32(descriptor, kEmitterLifeInfinite, 1);
    sparkle.F32(behaviour, kEmissionRate, kGameSparkleRate).F32(behaviour, kParticleLife, 1.0f);
    sparkle.Vector(behaviour, kSizeBase, kGameSparkleSize, kGameSparkleSize, kGameSparkleSize).F32(behaviour, kScale, 1.0f);
    sparkle.U32(behaviour, kRgba0, 0x80808080u).U32(behaviour, kRgba1, 0x80808080u);
    const float* low = kGameSparkleBox[0];
    const float* high = kGameSparkleBox[1];
    sparkle.Vector(behaviour, kPosBase, low[0], low[1], low[2]).Vector(behaviour, kPosVariance, high[0] - low[0], high[1] - low[1], high[2] - low[2]);
    return sparkle.Build();
}

void TestDisc::AddScreenEffects(FngWriter& fng, const std::string& package) {
    if (package == kHubVignettePackage) {
        // The hub's vignette, for as long as the pod wall's overlay shows.
        const std::uint32_t resource = fng.ResourceCount();
        fng.Resource(FngResource{std::string(kHubVignette) + ".bef", resource + 1, kEffectResource, 0, 0, 0});
        FngObject effect{kEffectObject, kHubVignetteGuid, UiHash("HUBVIGNETTE"), 0, resource, 0, {}, {}, {}, {}};
        effect.data = {255, 255, 255, 255, F(0), F(0), F(0), F(0), F(0), F(0), F(0), F(0), F(0), F(1), F(1), F(1), F(1)};
        fng.Object(std::move(effect));
        return;
    }
    if (package != "WiiPrompt") {
        return;
    }
    // The notice's sparkle, at the panel's centre: the effect object names its file by a resource.
    const std::uint32_t resource = fng.ResourceCount();
    fng.Resource(FngResource{std::string(kNoticeEffect) + ".bef", resource + 1, kEffectResource, 0, 0, 0});
    FngObject effect{kEffectObject, kNoticeEffectGuid, UiHash("NOTICESPARKLE"), 0, resource, 0, {}, {}, {}, {}};
    effect.data = {255, 255, 255, 255,                        // colour
                   F(0), F(0), F(0),                          // pivot
                   F(kNoticePanelX), F(kNoticePanelY), F(0),  // position
                   F(0), F(0), F(0), F(1),                    // rotation
                   F(1), F(1), F(1)};                         // size
    fng.Object(std::move(effect));
}

}  // namespace Testing
