// The picture-search game's card decks: one of each card type in both world streams, each card naming
// every picture of the stream as acceptable and one as debateable.
#include <string>

#include "testing/gmds_writer.h"
#include "testing/test_disc.h"

namespace Testing {

std::vector<TestDiscAsset> TestDisc::GlimsyDecks() {
    std::vector<TestDiscAsset> decks;
    for (std::uint32_t type = 0; type < kGlimsyDeckTypes; ++type) {
        GmdsWriter deck(type);
        for (int card = 0; card < kGlimsyDeckCards; ++card) {
            GmdsCard written;
            written.id = std::string{'C', static_cast<char>('0' + type), '0', static_cast<char>('0' + card)};
            for (int picture = 0; picture < kGlimsyPictures; ++picture) {
                written.acceptable.push_back({static_cast<std::uint16_t>(kGlimsyFirstPictureId + picture), 1});
            }
            written.debateable.push_back({static_cast<std::uint16_t>(kGlimsyFirstPictureId + card), 1});
            deck.Card(written);
        }
        decks.push_back({"glimsy_deck_" + std::to_string(type) + ".gmds", "gmds", deck.Build()});
    }
    return decks;
}

}  // namespace Testing
