#pragma once
// Builds "LIP1" lip-sync data, big-endian: a version, an entry count, an unused word, then 4-byte
// entries (version 3: intensity, phoneme code, end time in centiseconds) or 2-byte samples (version 1:
// intensity, phoneme code, one every 40 ms). Count() overrides the count field for damaged data; the
// result is a chunk payload for ChunkStreamWriter or any container.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Testing {

class LipSyncWriter {
public:
    explicit LipSyncWriter(std::uint16_t version = 3) : mVersion(version) {}

    LipSyncWriter& Entry(std::uint8_t intensity, std::uint8_t code, std::uint16_t endTime);
    LipSyncWriter& Sample(std::uint8_t intensity, std::uint8_t code);
    LipSyncWriter& Count(std::uint16_t count);

    std::vector<std::uint8_t> Bytes() const;
    std::string Build() const;

private:
    std::uint16_t mVersion;
    std::optional<std::uint16_t> mCount;
    std::uint16_t mRecords = 0;
    std::vector<std::uint8_t> mBody;
};

}  // namespace Testing
