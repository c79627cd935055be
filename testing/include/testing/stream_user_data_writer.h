#pragma once
// Blocks of a streaming bank's stream file, as the sound runtime reads them at a sample's position: an
// optional user-data header ("ADAT", version, size S, big-endian), S bytes of user data, zeros up to
// the next multiple of 32 bytes, then the sample's stream data ("SCHl" ...). The old form puts "HASH"
// at offset 4. A stream file holds such blocks one after another, each on a 32-byte boundary.
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

class StreamUserDataWriter {
public:
    // A header of `version` before `data` (any size, also 0).
    StreamUserDataWriter& UserData(const std::vector<std::uint8_t>& data, std::uint32_t version = 2);
    // A header claiming `size` bytes, whatever follows (for damaged blocks).
    StreamUserDataWriter& ClaimedSize(std::uint32_t size) { mClaimed = size; mClaimSet = true; return *this; }
    // The old user-data form: "HASH" at offset 4.
    StreamUserDataWriter& Old() { mOld = true; return *this; }
    // The stream data after the header (a streamed-channel request's chunks).
    StreamUserDataWriter& Stream(const std::string& chunks) { mStream = chunks; return *this; }
    std::vector<std::uint8_t> Build() const;
    // Where the stream data begins in the built block.
    std::size_t StreamOffset() const;

private:
    bool mHeader = false;
    bool mOld = false;
    bool mClaimSet = false;
    std::uint32_t mVersion = 2;
    std::uint32_t mClaimed = 0;
    std::vector<std::uint8_t> mData;
    std::string mStream;
};

// A stream file of blocks, each starting on a 32-byte boundary; `offsets` gives each block's start.
struct StreamFile {
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> offsets;
    void Add(const std::vector<std::uint8_t>& block);
};

}  // namespace Testing
