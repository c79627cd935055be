/*
 * Collects entries into a body and wraps it in a header of tag, version, length and count. Length
 * and Count override the computed values, so a block can state figures that differ from its
 * content.
 */
#include "testing/speech_user_data_writer.h"

#include "testing/byte_writer.h"

namespace Testing {

SpeechUserDataWriter& SpeechUserDataWriter::Entry(const std::string& kind, const std::vector<std::uint8_t>& bytes) {
    ByteWriter entry;
    // Only the first four characters of kind are written, and a shorter one would shift the fields
    // behind it.
    entry.Bytes(kind.substr(0, 4)).BE32(static_cast<std::uint32_t>(bytes.size())).Bytes(bytes.data(), bytes.size());
    mBody.insert(mBody.end(), entry.Data().begin(), entry.Data().end());
    ++mEntries;
    return *this;
}

SpeechUserDataWriter& SpeechUserDataWriter::Tag(const std::string& tag) {
    mTag = tag;
    return *this;
}

SpeechUserDataWriter& SpeechUserDataWriter::Version(std::uint32_t version) {
    mVersion = version;
    return *this;
}

SpeechUserDataWriter& SpeechUserDataWriter::Length(std::uint32_t length) {
    mLength = length;
    return *this;
}

SpeechUserDataWriter& SpeechUserDataWriter::Count(std::uint32_t count) {
    mCount = count;
    return *this;
}

std::vector<std::uint8_t> SpeechUserDataWriter::Bytes() const {
    // One entry of 10 bytes makes a body of 4 + 4 + 10 = 18, hence a default length of 22.
    ByteWriter out;
    // The length counts the block from its count word on: 4 bytes of head and the entries.
    out.Bytes(mTag.substr(0, 4)).BE32(mVersion).BE32(mLength.value_or(4u + static_cast<std::uint32_t>(mBody.size())));
    out.BE32(mCount.value_or(mEntries)).Bytes(mBody.data(), mBody.size());
    return out.Data();
}

}  // namespace Testing
