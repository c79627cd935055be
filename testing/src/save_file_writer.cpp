/*
 * Builds a save file image: an 8-byte prefix with two sizes, a 28-byte file header, the user
 * header and body, then padding up to a block boundary. Bytes computes sizes and signatures from
 * the content unless a setter has replaced them. An override changes the number recorded, not the
 * layout, so a test can make a single field disagree with the data.
 */
#include "testing/save_file_writer.h"

namespace Testing {

SaveFileWriter& SaveFileWriter::UserHeader(std::vector<std::uint8_t> bytes) {
    mHeader = std::move(bytes);
    return *this;
}
SaveFileWriter& SaveFileWriter::UserBody(std::vector<std::uint8_t> bytes) {
    mBody = std::move(bytes);
    return *this;
}
// The overrides are optional values: an unset field is computed, while 0 counts as a real
// override.
SaveFileWriter& SaveFileWriter::SystemFileSize(std::uint32_t value) { mSystemFileSize = value; return *this; }
SaveFileWriter& SaveFileWriter::SystemUserDataSize(std::uint32_t value) { mSystemUserDataSize = value; return *this; }
SaveFileWriter& SaveFileWriter::Magic(std::uint32_t value) { mMagic = value; return *this; }
SaveFileWriter& SaveFileWriter::FileSize(std::uint32_t value) { mFileSize = value; return *this; }
SaveFileWriter& SaveFileWriter::HeaderSize(std::uint32_t value) { mHeaderSize = value; return *this; }
SaveFileWriter& SaveFileWriter::BodySize(std::uint32_t value) { mBodySize = value; return *this; }
SaveFileWriter& SaveFileWriter::HeaderSignature(std::uint32_t value) { mHeaderSignature = value; return *this; }
SaveFileWriter& SaveFileWriter::BodySignature(std::uint32_t value) { mBodySignature = value; return *this; }
SaveFileWriter& SaveFileWriter::FileHeaderSignature(std::uint32_t value) { mFileHeaderSignature = value; return *this; }
SaveFileWriter& SaveFileWriter::PaddingFill(std::uint8_t fill) { mPadding = fill; return *this; }

// CRC-32 with polynomial 0x04C11DB7, highest bit first. The first four bytes are loaded inverted
// as the starting register, so shorter input cannot be processed and yields 0. Exactly four bytes
// skip the loop and come back unchanged: 00 00 00 01 gives 1.
std::uint32_t SaveFileWriter::Signature(const std::uint8_t* data, std::size_t length) {
    if (length < 4) return 0;
    std::uint32_t reg = ((std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) | (std::uint32_t{data[2]} << 8) |
                         data[3]) ^ 0xFFFFFFFFu;
    for (std::size_t i = 4; i < length; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool out = (reg & 0x80000000u) != 0;
            reg = (reg << 1) | ((data[i] >> bit) & 1u);
            if (out) reg ^= 0x04C11DB7u;
        }
    }
    return reg ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> SaveFileWriter::Bytes() const {
    const auto h = static_cast<std::uint32_t>(mHeader.size());
    const auto b = static_cast<std::uint32_t>(mBody.size());
    // 28 is the seven 32-bit words from magic to file header signature. A 100-byte header and
    // 200-byte body give 328 here and 336 as the system file size.
    const std::uint32_t userData = 28 + h + b;
    ByteWriter file;
    file.BE32(mSystemFileSize.value_or(userData + 8)).BE32(mSystemUserDataSize.value_or(userData));
    file.BE32(mMagic.value_or(0x4D433032))
        .BE32(mFileSize.value_or(Blocks(std::uint64_t{userData} + 8) * kBlockSize))
        .BE32(mHeaderSize.value_or(h))
        .BE32(mBodySize.value_or(b))
        .BE32(mHeaderSignature.value_or(Signature(mHeader.data(), h)))
        .BE32(mBodySignature.value_or(Signature(mBody.data(), b)));
    // Covers the 24 bytes from magic to body signature, skipping the prefix, so those words must
    // already be written. Overridden values are signed too: a changed magic still gets a matching
    // signature unless this one is also replaced.
    file.BE32(mFileHeaderSignature.value_or(Signature(file.Data().data() + 8, 24)));
    file.Bytes(mHeader.data(), mHeader.size()).Bytes(mBody.data(), mBody.size());
    file.Align(kBlockSize, mPadding);
    return file.Data();
}

}  // namespace Testing
