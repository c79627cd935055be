/*
 * Builds an archive in memory: a header with a directory of offsets, sizes and names, then
 * optional padding and trailer, then the members' bytes. The kind chosen in the constructor fixes
 * the header form and the width of the directory's fields. Offsets are not stored but derived each
 * time from the members and settings, so the setters may be called in any order before Build.
 * Build relies on these same functions to place the bytes, so the layout functions and the writes
 * must change together.
 */
#include "testing/archive_writer.h"

#include <algorithm>
#include <stdexcept>

#include "testing/byte_writer.h"

namespace Testing {

ArchiveWriter::ArchiveWriter(Kind kind, char fourthByte) : mKind(kind), mFourth(fourthByte) {
    switch (kind) {
        case Kind::C0FB:
            mOffsetBytes = 3;
            mSizeBytes = 3;
            break;
        case Kind::BIGF:
        case Kind::Shp:
            mOffsetBytes = 4;
            mSizeBytes = 4;
            break;
        case Kind::BIG:
            if (fourthByte == 0) {
                mFourth = '4';
            }
            // The digit is the number of bytes per offset, while sizes stop at four: '3' gives 3
            // and 3, '5' gives 5 and 4. A zero fourth byte counts as '4', and the range is checked
            // just below.
            mOffsetBytes = mFourth - '0';
            mSizeBytes = std::min(mOffsetBytes, 4);
            if (mOffsetBytes < 1 || mOffsetBytes > 8) {
                throw std::invalid_argument("ArchiveWriter: the digit of a BIG header gives 1 to 8 bytes");
            }
            break;
    }
}

ArchiveWriter& ArchiveWriter::Add(std::string_view name, std::string_view bytes) {
    mMembers.push_back({std::string(name), std::string(bytes)});
    return *this;
}

ArchiveWriter& ArchiveWriter::Trailer(char letter, int version, std::uint32_t value) {
    mTrailer = true;
    mTrailerLetter = letter;
    mTrailerVersion = version;
    mTrailerValue = value;
    return *this;
}

ArchiveWriter& ArchiveWriter::HeaderPadding(std::size_t bytes) {
    mPadding = bytes;
    return *this;
}

ArchiveWriter& ArchiveWriter::MemberAlignment(std::size_t alignment) {
    // Zero becomes 1, so MemberOffset never divides by zero.
    mAlignment = std::max<std::size_t>(alignment, 1);
    return *this;
}

std::size_t ArchiveWriter::DirectoryStart() const {
    // Three 16-bit words for C0FB; otherwise a 4-byte tag and three 32-bit words.
    return mKind == Kind::C0FB ? 6 : 16;
}

std::size_t ArchiveWriter::EntryPosition(std::size_t index) const {
    std::size_t at = DirectoryStart();
    for (std::size_t i = 0; i < index && i < mMembers.size(); ++i) {
        // The 1 is the zero that ends the name.
        at += static_cast<std::size_t>(mOffsetBytes + mSizeBytes) + mMembers[i].name.size() + 1;
    }
    return at;
}

std::size_t ArchiveWriter::HeaderSize() const {
    // The trailer takes 8 bytes: the letter, three digits and a 32-bit value.
    return EntryPosition(mMembers.size()) + mPadding + (mTrailer ? 8 : 0);
}

std::size_t ArchiveWriter::MemberOffset(std::size_t index) const {
    std::size_t at = HeaderSize();
    for (std::size_t i = 0;; ++i) {
        // Aligns before each member, including the first. With a header of 50 bytes, alignment 16
        // and a first member of 10 bytes, the members start at 64 and 80.
        at = (at + mAlignment - 1) / mAlignment * mAlignment;
        if (i == index || i >= mMembers.size()) {
            return at;
        }
        at += mMembers[i].bytes.size();
    }
}

std::string ArchiveWriter::Build() const {
    const std::size_t headerSize = HeaderSize();
    // The archive ends with the last member's bytes, with no padding after them; without members
    // it is just the header.
    const std::size_t total = mMembers.empty() ? headerSize : MemberOffset(mMembers.size() - 1) + mMembers.back().bytes.size();
    ByteWriter w;
    switch (mKind) {
        case Kind::C0FB:
            // The 16-bit field leaves out the first four bytes, hence 65535 + 4 = 65539.
            if (headerSize - 4 > 0xFFFF) {
                throw std::length_error("ArchiveWriter: a 0xC0FB header holds at most 65539 bytes");
            }
            w.BE16(0xC0FB).BE16(static_cast<std::uint32_t>(headerSize - 4)).BE16(static_cast<std::uint32_t>(mMembers.size()));
            break;
        case Kind::BIGF:
            w.Bytes("BIGF");
            break;
        case Kind::Shp:
            w.Bytes("Shp").U8(static_cast<std::uint8_t>(mFourth));
            break;
        case Kind::BIG:
            w.Bytes("BIG").U8(static_cast<std::uint8_t>(mFourth));
            break;
    }
    if (mKind != Kind::C0FB) {
        // Archive size and entry count: written as the tools write them, read by nobody.
        w.BE32(static_cast<std::uint32_t>(total)).BE32(static_cast<std::uint32_t>(mMembers.size()));
        // This size includes the padding and the trailer.
        w.BE32(static_cast<std::uint32_t>(headerSize));
    }
    for (std::size_t i = 0; i < mMembers.size(); ++i) {
        w.BE(MemberOffset(i), mOffsetBytes).BE(mMembers[i].bytes.size(), mSizeBytes).CString(mMembers[i].name);
    }
    w.Zeros(mPadding);
    if (mTrailer) {
        const int v = mTrailerVersion;
        // The version is written as three decimal digits: 42 becomes "042", and digits above the
        // hundreds are dropped.
        w.U8(static_cast<std::uint8_t>(mTrailerLetter))
            .U8(static_cast<std::uint8_t>('0' + v / 100 % 10))
            .U8(static_cast<std::uint8_t>('0' + v / 10 % 10))
            .U8(static_cast<std::uint8_t>('0' + v % 10))
            .BE32(mTrailerValue);
    }
    for (std::size_t i = 0; i < mMembers.size(); ++i) {
        // The subtraction is unsigned and relies on the bytes written so far never passing the
        // computed offset.
        w.Zeros(MemberOffset(i) - w.Size());
        w.Bytes(mMembers[i].bytes);
    }
    return w.String();
}

}  // namespace Testing
