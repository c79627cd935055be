#include <cmath>

#include "testing/sound_bank_writer.h"
#include "testing/sound_runtime_writers.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

std::vector<std::int16_t> Tone(std::size_t samples, double step, double level) {
    std::vector<std::int16_t> out(samples);
    for (std::size_t i = 0; i < samples; ++i) out[i] = static_cast<std::int16_t>(level * std::sin(static_cast<double>(i) * step));
    return out;
}

CategoryEvent RuntimeEvent(std::uint32_t id, const std::vector<std::vector<std::uint32_t>>& sounds) {
    CategoryEvent event;
    event.id = id;
    event.minReverb = 10;
    event.maxReverb = 40;
    for (const std::vector<std::uint32_t>& samples : sounds) {
        CategorySound sound;
        for (std::uint32_t hash : samples) sound.samples.push_back(CategorySample{100, 0, hash});
        event.sounds.push_back(sound);
    }
    return event;
}

}  // namespace

std::vector<TestDisc::RuntimeFile> TestDisc::SoundRuntimeFiles() {
    std::vector<RuntimeFile> files;
    const auto* fx = kRuntimeEffectsSamples;
    files.push_back({kRuntimeEffectsCategory, "",
                     CategoryDataWriter{}
                         .BankName("audio/runtime/sfx")
                         .Event(RuntimeEvent(kRuntimeEffectsEvents[0], {{fx[0], fx[1]}, {fx[2]}}))
                         .Event(RuntimeEvent(kRuntimeEffectsEvents[1], {{fx[2]}}))
                         .Build()});
    SoundBankWriter effects;
    effects.Patch({SoundTimbre{}.UserData(BankNameTable({fx[0], fx[1], fx[2]})).Pcm16({{0, 0, 0, 0}}, 32000)});
    for (int i = 0; i < 3; ++i) effects.Patch({SoundTimbre{}.Pcm16({Tone(3200, 0.05 * (i + 1), 6000.0)}, 32000)});
    files.push_back({kRuntimeEffectsBank, "", effects.Build()});

    files.push_back({kRuntimeSpeechCategory, "",
                     CategoryDataWriter{}
                         .BankName("audio/runtime/speech")
                         .Event(RuntimeEvent(kRuntimeSpeechEvent, {{kRuntimeSpeechSamples[0], kRuntimeSpeechSamples[1]}}))
                         .Build()});
    files.push_back({kRuntimeSpeechHeader, "",
                     StreamingBankHeaderWriter{}
                         .Sample({0, 1200, kRuntimeSpeechSamples[0]})
                         .Sample({8192, 800, kRuntimeSpeechSamples[1]})
                         .Build()});

    for (int i = 0; i < 3; ++i) {
        files.push_back({kRuntimeLoadBanks[i], kRuntimeLoadArchive,
                         SoundBankWriter{}.Patch({SoundTimbre{}.Pcm16({Tone(800, 0.1 + 0.05 * i, 4000.0)}, 16000)}).Build()});
    }
    return files;
}

}  // namespace Testing
