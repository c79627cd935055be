// Seeds for effect_file_fuzz: small valid effect blocks of every record kind, one file each.
#include <cstdio>
#include <string>
#include <vector>

#include "testing/effect_file_writer.h"

namespace {

// Builds each seed in a scope of its own: a fresh writer takes records, later calls refer back to
// earlier records through the handles returned, and the finished bytes go to Save. No state passes
// from one seed to the next, so a block can be changed without altering the others. Save replaces
// a file of the same name and does not create folders, so the target folder must exist; a path
// that cannot be opened is skipped.
void Save(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = folder + "/" + name;
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Arguments after the folder are ignored.
    if (argc < 2) {
        std::fprintf(stderr, "usage: effect_make_corpus <folder>\n");
        return 2;
    }
    using Testing::EffectFileWriter;
    const std::string folder = argv[1];
    {
        EffectFileWriter w;
        Save(folder, "empty.bef", w.Build());
    }
    {
        EffectFileWriter w;
        const auto d = w.ParticleDescriptor(w.ParticleGroup());
        const auto b = w.ParticleBehaviour(d);
        w.WaveForm(b, 712);
        w.ParticleBehaviourTemp(d);
        w.Name(w.ParticleMaterial(d), 16, "spark");
        w.Name(d, 72, "fire");
        // Takes the first descriptor as its argument, where the first call took a group.
        w.ParticleDescriptor(d);
        Save(folder, "particles.bef", w.Build());
    }
    {
        EffectFileWriter w;
        const auto g = w.PostProGroup();
        const auto d = w.PostProDescriptor(g, "BLOOM");
        w.PostProBehaviour(d, 96);
        w.PostProBehaviourTemp(d, 96);
        w.Owner(d, 56);
        w.PostProBehaviour(w.PostProDescriptor(g, "CAMERASHAKE"), 400);
        Save(folder, "postpro.bef", w.Build());
    }
    {
        EffectFileWriter w;
        const auto g = w.GeomGroup();
        const auto d = w.GeomDescriptor(g, "Sphere");
        w.GeomBehaviour(d, 32);
        w.ParticleMaterial(d);
        const auto l = w.LightDescriptor(w.LightGroup());
        w.LightBehaviour(l);
        w.Word(l, 156, 0x20);
        w.ForceGroup(2);
        Save(folder, "geom_lights_forces.beb", w.Build());
    }
    {
        // Two lights that come on: an infinite point light with two keys, and a fading ambient one.
        EffectFileWriter w;
        const auto g = w.LightGroup();
        const auto point = w.LightDescriptor(g);
        w.U32(point, 12, 1).U32(point, 16, 3).U32(point, 20, 3);
        // F32 returns the writer, not the record, so the chained U32 needs a record of its own:
        // the second LightBehaviour call makes the second key, and each key has one field set.
        w.F32(w.LightBehaviour(point), 88, 2.0f).U32(w.LightBehaviour(point), 36, 6);
        const auto ambient = w.LightDescriptor(g);
        w.U32(ambient, 20, 1).F32(ambient, 0, 0.4f).F32(ambient, 4, 0.2f).F32(ambient, 8, 0.3f);
        w.U32(w.LightBehaviour(ambient), 100, 0x80808080u);
        Save(folder, "lights.bef", w.Build());
    }
    return 0;
}
