/*
 * Builds the menus' sounds from a table that groups event names under three samples, each a fading
 * sine of its own pitch. The table is walked once for the name hashes, once for the tones and once
 * for the events, so its order decides how names and tones line up. The result is one bank and one
 * category file that refer to each other through hashes of the sample names.
 */
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "testing/sound_bank_writer.h"
#include "testing/sound_runtime_writers.h"
#include "testing/audio_hash.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

struct FrontEndSound {
    const char* sample;
    double hz;
    std::vector<const char*> events;
};

// The menus' sounds by what they do: a confirmation, a step back, a move among choices.
const std::vector<FrontEndSound>& Sounds() {
    // Built on the first call and kept, so the returned reference stays valid for callers.
    static const std::vector<FrontEndSound> sounds = {
        {"fe_accept", TestDisc::kFrontEndAcceptHz, {"start", "accept", "start_menu_in", "box_select", "game_toggle"}},
        {"fe_back", TestDisc::kFrontEndBackHz,
         {"back", "menu_out", "overlay_out", "remove_player", "mii_exit", "failed_to_connect", "item_locked"}},
        {"fe_move", TestDisc::kFrontEndMoveHz,
         {"menu_in", "selection_move", "selection_move_left_right", "wheel_move", "wheel_focus", "type_letter", "overlay_in",
          "star_rotation", "filter_refresh", "arrow", "mii_enter", "counter", "game_pod_spin", "box_highlight"}},
    };
    return sounds;
}

}  // namespace

std::vector<std::int16_t> TestDisc::FrontEndTone(double hz) {
    std::vector<std::int16_t> pcm(kFrontEndRate * kFrontEndMs / 1000);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        const double fade = 1.0 - static_cast<double>(i) / static_cast<double>(pcm.size());
        pcm[i] = static_cast<std::int16_t>(kFrontEndPeak * fade * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kFrontEndRate));
    }
    return pcm;
}

std::vector<TestDiscAsset> TestDisc::FrontEndSounds() {
    std::vector<std::uint32_t> names;
    // Names are gathered in table order, the same order in which the tone patches are added below;
    // sorting either one alone would give a tone another sound's name.
    for (const FrontEndSound& sound : Sounds()) names.push_back(AudioHash(sound.sample));
    SoundBankWriter bank;
    bank.Patch({SoundTimbre{}.UserData(BankNameTable(names)).Pcm16({{0, 0, 0, 0}}, 32000)});
    for (const FrontEndSound& sound : Sounds()) bank.Patch({SoundTimbre{}.Pcm16({FrontEndTone(sound.hz)}, kFrontEndRate)});
    CategoryDataWriter data;
    data.BankName("Global\\frontend_sfx");
    for (const FrontEndSound& sound : Sounds()) {
        // Each event gets its own entry but borrows its group's sample, so 26 events share three
        // tones.
        for (const char* name : sound.events) {
            CategoryEvent event;
            event.id = AudioHash(name);
            event.flags = 0x200;  // two-dimensional: heard wherever the listener is
            event.maxDistance = 60;
            CategorySound centred;
            centred.minPan = centred.maxPan = 50;
            centred.samples.push_back(CategorySample{100, 0, AudioHash(sound.sample)});
            event.sounds.push_back(centred);
            data.Event(event);
        }
    }
    return {{kFrontEndBankAsset, "SDT", bank.Build()}, {kFrontEndCategoryAsset, "MAP", data.Build()}};
}

}  // namespace Testing
