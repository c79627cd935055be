/*
 * Collects cards and header overrides through chained setters, then serialises them as a "gmds"
 * asset: a header, one fixed-size record per card and an optional zero tail. Building is const, so
 * the same writer can be extended and built again.
 */
#include "testing/gmds_writer.h"

#include "testing/byte_writer.h"

namespace Testing {

GmdsWriter& GmdsWriter::Card(GmdsCard card) {
    mCards.push_back(std::move(card));
    return *this;
}

GmdsWriter& GmdsWriter::Count(std::uint32_t count) {
    mCount = count;
    return *this;
}

GmdsWriter& GmdsWriter::Magic(std::string magic) {
    mMagic = std::move(magic);
    return *this;
}

GmdsWriter& GmdsWriter::WithoutTail() {
    mTail = false;
    return *this;
}

std::vector<std::uint8_t> GmdsWriter::Build() const {
    ByteWriter out;
    out.Bytes(mMagic);
    out.BE32(mDeckType);
    // An override changes this field alone: with two cards and a count of 5, two records still
    // follow.
    out.BE32(mCount.value_or(static_cast<std::uint32_t>(mCards.size())));
    const auto associations = [&out](const std::vector<std::pair<std::uint16_t, std::uint16_t>>& list, std::size_t slots) {
        for (std::size_t i = 0; i < slots; ++i) {
            out.BE16(i < list.size() ? list[i].first : 0u);
            out.BE16(i < list.size() ? list[i].second : 0u);
        }
    };
    for (const GmdsCard& card : mCards) {
        // The id fills exactly four bytes: "AB" gains two zero bytes, "ABCDE" loses its E.
        std::string id = card.id.substr(0, 4);
        id.resize(4, '\0');
        out.Bytes(id);
        out.BE16(card.type.value_or(static_cast<std::uint16_t>(mDeckType)));
        // Missing pairs are written as zeros and surplus ones dropped, so records stay equally
        // long.
        associations(card.acceptable, 80);
        associations(card.debateable, 20);
    }
    if (mTail) {
        out.Zeros(mCards.size() * kReservedPerCard);
    }
    return out.Data();
}

void GmdsWriter::AddTo(AssetFileWriter& file, const std::string& fileName) const { file.Asset(fileName, "gmds", Build()); }

}  // namespace Testing
