#pragma once
// Builds packed archives (the "bf:" device's files) of every header kind: a big-endian header with
// its directory, an optional trailer, then the member data. Offsets and sizes are exact, so tests can
// check a reader against them and patch single bytes to build corrupt archives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Testing {

class ArchiveWriter {
public:
    enum class Kind {
        C0FB,  // kind 1: 16-bit 0xC0FB, 3-byte offsets and sizes, directory at 6
        BIGF,  // kind 2: "BIGF", 4-byte fields, directory at 16
        Shp,   // kind 2: "Shp" and a fourth byte of choice
        BIG,   // kind 3: "BIG" and a digit: offsets of that many bytes, sizes of at most 4
    };

    // `fourthByte`: the digit character for Kind::BIG ('1' to '8'), any byte for Kind::Shp.
    explicit ArchiveWriter(Kind kind = Kind::BIGF, char fourthByte = 0);

    ArchiveWriter& Add(std::string_view name, std::string_view bytes);
    // Ends the header with a trailer: a letter, the version as three digits and a 32-bit value.
    ArchiveWriter& Trailer(char letter, int version, std::uint32_t value);
    // Zero bytes added to the header after the directory (before any trailer).
    ArchiveWriter& HeaderPadding(std::size_t bytes);
    // Member data starts on multiples of this (default 1: packed).
    ArchiveWriter& MemberAlignment(std::size_t alignment);

    std::string Build() const;

    // Valid after Build's layout rules, without building: where things land.
    std::size_t HeaderSize() const;
    std::size_t DirectoryStart() const;
    std::size_t MemberOffset(std::size_t index) const;
    // Position of entry `index` inside the header.
    std::size_t EntryPosition(std::size_t index) const;
    int OffsetBytes() const { return mOffsetBytes; }
    int SizeBytes() const { return mSizeBytes; }

private:
    struct Member {
        std::string name;
        std::string bytes;
    };

    Kind mKind;
    char mFourth;
    int mOffsetBytes;
    int mSizeBytes;
    std::vector<Member> mMembers;
    bool mTrailer = false;
    char mTrailerLetter = 0;
    int mTrailerVersion = 0;
    std::uint32_t mTrailerValue = 0;
    std::size_t mPadding = 0;
    std::size_t mAlignment = 1;
};

}  // namespace Testing
