/*
 * Builds a lip-sync stream: Entry and Sample append to one body and count records, and Bytes puts
 * an 8-byte header in front.
 */
#include "testing/lip_sync_writer.h"

#include "testing/byte_writer.h"

namespace Testing {

// Four bytes per record, with the end time high byte first.
LipSyncWriter& LipSyncWriter::Entry(std::uint8_t intensity, std::uint8_t code, std::uint16_t endTime) {
    mBody.insert(mBody.end(), {intensity, code, static_cast<std::uint8_t>(endTime >> 8),
                               static_cast<std::uint8_t>(endTime & 0xFF)});
    ++mRecords;
    return *this;
}

LipSyncWriter& LipSyncWriter::Sample(std::uint8_t intensity, std::uint8_t code) {
    mBody.insert(mBody.end(), {intensity, code});
    ++mRecords;
    return *this;
}

// Replaces the counted total in the header, leaving the body untouched.
LipSyncWriter& LipSyncWriter::Count(std::uint16_t count) {
    mCount = count;
    return *this;
}

std::vector<std::uint8_t> LipSyncWriter::Bytes() const {
    ByteWriter out;
    out.BE16(mVersion).BE16(mCount.value_or(mRecords)).BE32(0);
    out.Bytes(mBody.data(), mBody.size());
    return out.Data();
}

std::string LipSyncWriter::Build() const {
    const std::vector<std::uint8_t> bytes = Bytes();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace Testing
