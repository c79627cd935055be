#pragma once
// Builds the user data a speech stream carries, big-endian: "ADAT", a version (2), a length L (the
// block is L + 12 bytes), an entry count, then each entry as a 4-byte kind, a length and its bytes
// (a "LIP1" entry holds LipSyncWriter bytes). Tag(), Version(), Length() and Count() override the head
// for damaged blocks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Testing {

class SpeechUserDataWriter {
public:
    SpeechUserDataWriter& Entry(const std::string& kind, const std::vector<std::uint8_t>& bytes);
    SpeechUserDataWriter& Tag(const std::string& tag);
    SpeechUserDataWriter& Version(std::uint32_t version);
    SpeechUserDataWriter& Length(std::uint32_t length);
    SpeechUserDataWriter& Count(std::uint32_t count);

    std::vector<std::uint8_t> Bytes() const;

private:
    std::string mTag = "ADAT";
    std::uint32_t mVersion = 2;
    std::optional<std::uint32_t> mLength;
    std::optional<std::uint32_t> mCount;
    std::uint32_t mEntries = 0;
    std::vector<std::uint8_t> mBody;
};

}  // namespace Testing
