#pragma once
// Writes the picture-search game's card decks ("gmds" assets), big-endian throughout: "GMDS", the deck's
// card type (4 bytes), the card count N (4), N cards of 406 bytes (4-character id, card type (2),
// 80 acceptable and 20 debateable pictures of {picture id (2), tag count (2)}), then N reserved
// words of 4 bytes. Unused association entries are zero.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/asset_file_writer.h"

namespace Testing {

struct GmdsCard {
    std::string id;                  // 4 characters (shorter ids are padded with zeros)
    std::optional<std::uint16_t> type;  // the deck's type when not given
    std::vector<std::pair<std::uint16_t, std::uint16_t>> acceptable;  // {picture id, tag count}, at most 80
    std::vector<std::pair<std::uint16_t, std::uint16_t>> debateable;  // at most 20
};

class GmdsWriter {
public:
    static constexpr std::uint32_t kHeaderSize = 12;
    static constexpr std::uint32_t kCardSize = 406;
    static constexpr std::uint32_t kReservedPerCard = 4;

    explicit GmdsWriter(std::uint32_t deckType) : mDeckType(deckType) {}
    GmdsWriter& Card(GmdsCard card);
    // Writes this count instead of the number of cards given.
    GmdsWriter& Count(std::uint32_t count);
    GmdsWriter& Magic(std::string magic);
    // Leaves the reserved tail out (a file too short for its cards).
    GmdsWriter& WithoutTail();

    std::vector<std::uint8_t> Build() const;
    // Adds the deck to an asset file as a "gmds" asset of the given file name.
    void AddTo(AssetFileWriter& file, const std::string& fileName) const;

private:
    std::uint32_t mDeckType;
    std::vector<GmdsCard> mCards;
    std::optional<std::uint32_t> mCount;
    std::string mMagic = "GMDS";
    bool mTail = true;
};

}  // namespace Testing
