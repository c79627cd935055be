/*
 * Serialises a profile header as big-endian 32-bit words, with the damaged flag as a single byte
 * followed by three zeros that keep the later words on 4-byte boundaries.
 */
#include "testing/profile_header_writer.h"

#include "testing/byte_writer.h"

namespace Testing {

std::vector<std::uint8_t> ProfileHeaderWriter::Bytes() const {
    ByteWriter out;
    out.BE32(static_cast<std::uint32_t>(mVersion));
    for (std::int32_t value : mClock) out.BE32(static_cast<std::uint32_t>(value));
    out.U8(mDamaged ? 1 : 0).Zeros(3);
    out.BE32(static_cast<std::uint32_t>(mLocation)).BE32(static_cast<std::uint32_t>(mChapter)).BE32(static_cast<std::uint32_t>(mCompletion));
    return out.Data();
}

}  // namespace Testing
