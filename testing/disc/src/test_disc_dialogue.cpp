/*
 * Builds the hub's dialogue set, a root over a greeting and a wave, and the effects carrousel of
 * the hub's zone. Lines are tied to the clone by ids hashed from its character number and the
 * line's name.
 */
#include <cstdio>
#include <string>

#include "testing/audio_hash.h"
#include "testing/babble_data_writer.h"
#include "testing/carrousel_writer.h"
#include "testing/test_disc.h"

namespace Testing {

// The number is padded to three digits, so 7 gives "CHARACTER_007-Greeting_2". With three digits
// the buffer leaves 49 characters for the line; snprintf cuts off more, which would change the
// hash.
std::uint32_t TestDisc::HubDialogueId(const char* line) {
    char name[64];
    std::snprintf(name, sizeof name, "CHARACTER_%03u-%s", kHubCloneCharacterId, line);
    return AudioHash(name);
}

std::vector<TestDiscAsset> TestDisc::HubDialogue() {
    // The clone's greeting, one of two takes, heard without 3-D placement; once heard it rests 10 s.
    BabbleDataWriter set;
    set.bankName = kHubSpeechBank;
    set.patches = {BabblePatch{100, 1, 10, 0}};
    BabbleElement root;
    root.id = AudioHash("hub_dialogue");
    root.typesAndFlags = BabbleElement::kEnabled | BabbleElement::kElement | BabbleElement::kAll;
    // These are places in the elements list below, where the root is 0, so they must change with
    // its order.
    root.children = {1, 2};
    BabbleElement greeting;
    greeting.id = HubDialogueId(kHubGreetingLine);
    greeting.typesAndFlags = BabbleElement::kEnabled | BabbleElement::kSpeech | 0x0400;
    greeting.speaker = static_cast<std::uint8_t>(kHubCloneCharacterId);
    greeting.alternatives = {HubDialogueId("Greeting_2")};
    BabbleElement wave;
    wave.id = HubDialogueId(kHubWaveLine);
    wave.typesAndFlags = BabbleElement::kEnabled | BabbleElement::kEmote;
    wave.speaker = static_cast<std::uint8_t>(kHubCloneCharacterId);
    set.elements = {root, greeting, wave};

    // The effects of the hub's zone: three slots of one stream each.
    CarrouselWriter effects;
    effects.name = "hub_fx";
    effects.parentStream = kHubDialogueZone;
    effects.Slot("fountain", "audio\\hub").Slot("birds", "audio\\hub").Slot("bells", "audio\\hub");

    return {{std::string("dialogue\\") + kHubDialogueSet + ".bab", "BAB", set.Write()},
            {"audio\\hub_fx.car", "CARROUSEL", effects.Write()}};
}

}  // namespace Testing
