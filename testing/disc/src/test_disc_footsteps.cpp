/*
 * Synthesises the hub's footstep as a fading sine and packs it into two assets, a sound bank and
 * the category data that plays from it. One hash, taken from the event's name plus "_a", goes into
 * both the bank's name table and the event's sample, and that shared value is what ties the two
 * together.
 */
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "testing/audio_hash.h"
#include "testing/sound_bank_writer.h"
#include "testing/sound_runtime_writers.h"
#include "testing/test_disc.h"

namespace Testing {

std::vector<std::int16_t> TestDisc::HubFootstep() {
    // Multiplying before dividing by 1000 keeps a length shorter than a second from truncating to
    // zero.
    std::vector<std::int16_t> pcm(kHubFootstepRate * kHubFootstepMs / 1000);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        const double fade = 1.0 - static_cast<double>(i) / static_cast<double>(pcm.size());
        pcm[i] = static_cast<std::int16_t>(kHubFootstepPeak * fade *
                                           std::sin(2.0 * std::numbers::pi * kHubFootstepHz * static_cast<double>(i) / kHubFootstepRate));
    }
    return pcm;
}

std::vector<TestDiscAsset> TestDisc::HubFootsteps() {
    const std::uint32_t sample = AudioHash(std::string(kHubFootstepEvent) + "_a");
    SoundBankWriter bank;
    // The name table rides on a patch of four zero samples; the audible tone is the patch after
    // it.
    bank.Patch({SoundTimbre{}.UserData(BankNameTable({sample})).Pcm16({{0, 0, 0, 0}}, 32000)});
    bank.Patch({SoundTimbre{}.Pcm16({HubFootstep()}, kHubFootstepRate)});
    CategoryEvent step;
    step.id = AudioHash(kHubFootstepEvent);
    step.flags = 0x200;  // two-dimensional: heard alike wherever the walker is
    step.maxDistance = 60;
    CategorySound centred;
    centred.minPan = centred.maxPan = 50;
    centred.samples.push_back(CategorySample{100, 0, sample});
    step.sounds.push_back(centred);
    return {{kHubFootstepBankAsset, "SDT", bank.Build()},
            {kHubFootstepCategoryAsset, "MAP", CategoryDataWriter{}.BankName("DPR\\footsteps").Event(step).Build()}};
}

}  // namespace Testing
