/*
 * Lays out a stream behind an optional header and packs blocks into one file at 32-byte
 * boundaries. Build takes the header size from StreamOffset, so both agree on where the stream
 * begins.
 */
#include "testing/stream_user_data_writer.h"

#include <algorithm>

namespace Testing {


StreamUserDataWriter& StreamUserDataWriter::UserData(const std::vector<std::uint8_t>& data, std::uint32_t version) {
    mHeader = true;
    mVersion = version;
    mData = data;
    return *this;
}

std::size_t StreamUserDataWriter::StreamOffset() const {
    // The old form wins over user data if both are set.
    if (mOld) return 32;
    if (!mHeader) return 0;
    // Rounds the 12 header bytes plus the data up to a multiple of 32: 20 data bytes give 32, 21
    // give 64.
    return (12 + mData.size() + 31) / 32 * 32;
}

std::vector<std::uint8_t> StreamUserDataWriter::Build() const {
    // Sized first and filled in place: GCC 12 at -O3 reads appends to an empty vector as overflows.
    std::vector<std::uint8_t> out(StreamOffset() + mStream.size(), 0);
    auto at = out.begin();
    const auto be32 = [&at](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) *at++ = static_cast<std::uint8_t>(v >> shift);
    };
    const auto text = [&at](const char* four) { at = std::copy(four, four + 4, at); };
    if (mOld) {
        be32(0);
        text("HASH");
    } else if (mHeader) {
        text("ADAT");
        be32(mVersion);
        // A claimed size changes this word alone; the layout follows the real data.
        be32(mClaimSet ? mClaimed : static_cast<std::uint32_t>(mData.size()));
        std::copy(mData.begin(), mData.end(), at);
    }
    std::copy(mStream.begin(), mStream.end(), out.begin() + static_cast<std::ptrdiff_t>(StreamOffset()));
    return out;
}

void StreamFile::Add(const std::vector<std::uint8_t>& block) {
    // The padding goes before the block, not after it: a 40-byte first block puts the second at
    // offset 64.
    bytes.resize((bytes.size() + 31) / 32 * 32, 0);
    offsets.push_back(static_cast<std::int32_t>(bytes.size()));
    bytes.insert(bytes.end(), block.begin(), block.end());
}

}  // namespace Testing
