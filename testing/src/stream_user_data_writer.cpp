#include "testing/stream_user_data_writer.h"

namespace Testing {

namespace {
void Be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void Text(std::vector<std::uint8_t>& out, const char* four) { out.insert(out.end(), four, four + 4); }
}  // namespace

StreamUserDataWriter& StreamUserDataWriter::UserData(const std::vector<std::uint8_t>& data, std::uint32_t version) {
    mHeader = true;
    mVersion = version;
    mData = data;
    return *this;
}

std::size_t StreamUserDataWriter::StreamOffset() const {
    if (mOld) return 32;
    if (!mHeader) return 0;
    return (12 + mData.size() + 31) / 32 * 32;
}

std::vector<std::uint8_t> StreamUserDataWriter::Build() const {
    std::vector<std::uint8_t> out;
    if (mOld) {
        Be32(out, 0);
        Text(out, "HASH");
    } else if (mHeader) {
        Text(out, "ADAT");
        Be32(out, mVersion);
        Be32(out, mClaimSet ? mClaimed : static_cast<std::uint32_t>(mData.size()));
        out.insert(out.end(), mData.begin(), mData.end());
    }
    out.resize(StreamOffset(), 0);
    out.insert(out.end(), mStream.begin(), mStream.end());
    return out;
}

void StreamFile::Add(const std::vector<std::uint8_t>& block) {
    bytes.resize((bytes.size() + 31) / 32 * 32, 0);
    offsets.push_back(static_cast<std::int32_t>(bytes.size()));
    bytes.insert(bytes.end(), block.begin(), block.end());
}

}  // namespace Testing
