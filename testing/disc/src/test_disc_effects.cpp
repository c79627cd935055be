#include "testing/effect_file_writer.h"
#include "testing/test_disc.h"

namespace Testing {

// The boot-up stream's effect files: one small particle effect, and one whose descriptor link points
// past the end of its block (the runtime refuses it with one line).
std::vector<TestDiscAsset> TestDisc::BootEffects() {
    EffectFileWriter sparkle(0x5350524Bu);
    const EffectFileWriter::Ref descriptor = sparkle.ParticleDescriptor(sparkle.ParticleGroup());
    sparkle.ParticleBehaviour(descriptor);
    sparkle.ParticleMaterial(descriptor);
    EffectFileWriter cinders(0x43494E44u);
    const EffectFileWriter::Ref group = cinders.ParticleGroup();
    cinders.ParticleBehaviour(cinders.ParticleDescriptor(group));
    cinders.Word(group, 4, 0x7FFFFFF0u);
    return {{"Sparkle.bef", "BEF", sparkle.Build()}, {"Cinders.bef", "BEF", cinders.Build()}};
}

}  // namespace Testing
