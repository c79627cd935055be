#pragma once
// Save files of the memory-card library as they lie on flash: the driver's 8-byte system header, the
// 28-byte "MC02" file header, the user header, the user body and zero padding to whole 16,384-byte
// blocks, all big-endian. Each field can be given a wrong value to make a corrupt file; the file
// header's own signature is computed over whatever the first 24 bytes hold unless it is set too.
// The body can come from any other writer (e.g. a profile-data writer's bytes).
#include <cstdint>
#include <optional>
#include <vector>

#include "testing/byte_writer.h"

namespace Testing {

class SaveFileWriter {
public:
    static constexpr std::uint32_t kBlockSize = 16384;

    SaveFileWriter& UserHeader(std::vector<std::uint8_t> bytes);
    SaveFileWriter& UserBody(std::vector<std::uint8_t> bytes);
    SaveFileWriter& UserBody(const ByteWriter& writer) { return UserBody(writer.Data()); }

    // Corrupters: the field holds `value` instead of what the data gives.
    SaveFileWriter& SystemFileSize(std::uint32_t value);
    SaveFileWriter& SystemUserDataSize(std::uint32_t value);
    SaveFileWriter& Magic(std::uint32_t value);
    SaveFileWriter& FileSize(std::uint32_t value);
    SaveFileWriter& HeaderSize(std::uint32_t value);
    SaveFileWriter& BodySize(std::uint32_t value);
    SaveFileWriter& HeaderSignature(std::uint32_t value);
    SaveFileWriter& BodySignature(std::uint32_t value);
    SaveFileWriter& FileHeaderSignature(std::uint32_t value);
    // The padding filled with `fill` instead of zeros.
    SaveFileWriter& PaddingFill(std::uint8_t fill);

    std::vector<std::uint8_t> Bytes() const;

    // Blocks of a file whose meaningful content (system header included) is `bytes`.
    static std::uint32_t Blocks(std::uint64_t bytes) { return static_cast<std::uint32_t>((bytes + kBlockSize - 1) / kBlockSize); }
    // The save format's signature, computed bit by bit (no table): the first four bytes inverted, the
    // rest shifted through the polynomial 0x04C11DB7 without appended zeros, the remainder inverted.
    static std::uint32_t Signature(const std::uint8_t* data, std::size_t length);

private:
    std::vector<std::uint8_t> mHeader;
    std::vector<std::uint8_t> mBody;
    std::optional<std::uint32_t> mSystemFileSize, mSystemUserDataSize, mMagic, mFileSize, mHeaderSize, mBodySize,
        mHeaderSignature, mBodySignature, mFileHeaderSignature;
    std::uint8_t mPadding = 0;
};

}  // namespace Testing
