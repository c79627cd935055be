#pragma once
// The effects runtime up for a test, with one small loaded effect definition (an effect file of a head
// record and one particle descriptor), and a way to hand that definition to an effect handle as if its
// file had just loaded. Header only: the test links the effects runtime and the effect handle.
// The allocator must hand out console memory (the handle reads the definition's console address).
#include <cstring>
#include <vector>

#include "Brisa/cBrisaInstance.h"
#include "BrisaFX.h"
#include "ParticleRender.h"
#include "platform/console_memory.h"
#include "testing/effect_file_writer.h"

namespace Testing {

class EffectsRuntime {
public:
    explicit EffectsRuntime(Zeph::Allocator::ITaggedAllocator* allocator) {
        cParticleRandomSeed::ResetBaseSeed();
        ok = cBrisaFX::Init(allocator, &mRender, 16, 512, 64);
        EffectFileWriter w;
        const EffectFileWriter::Ref group = w.ParticleGroup();
        const EffectFileWriter::Ref d = w.ParticleDescriptor(group);
        w.ParticleBehaviour(d);
        w.ParticleMaterial(d);
        mBlock = w.Build();
        definition = cBrisaFX::BinLoad(mBlock.data(), static_cast<u32>(mBlock.size()));
    }
    ~EffectsRuntime() {
        cBrisaFX::BinUnLoad(definition);
        cBrisaFX::DeInit();
        cParticleRandomSeed::ResetBaseSeed();
    }
    EffectsRuntime(const EffectsRuntime&) = delete;
    EffectsRuntime& operator=(const EffectsRuntime&) = delete;

    // The handle's file loads: the word the effect-file handler leaves, then OnLoad.
    void Load(cBrisaInstance& instance) const {
        u32 word = Platform::ToConsoleAddress(definition);
        instance.OnLoad(&word, sizeof word, nullptr);
    }

    bool ok = false;
    cBrisaEffectDefinition* definition = nullptr;

private:
    class NullRender final : public iParticleRender {
    public:
        void Render(sParticle*, cMatrix**, u32, u32, cParticleEmitter*) override {}
        void TextureRegister(cParticleMaterial*, char*) override {}
        void TextureUnRegister(cParticleMaterial*) override {}
    };
    NullRender mRender;
    std::vector<u8> mBlock;
};

}  // namespace Testing
