#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file/big.h"
#include "testing/archive_writer.h"
#include "testing/byte_writer.h"

namespace {

using Testing::ArchiveWriter;

// The header alone, in a block of exactly its size, so that any read past it is caught.
std::vector<u8> HeaderOf(const std::string& archive, std::size_t headerSize) {
    return std::vector<u8>(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(headerSize));
}

struct KindCase {
    ArchiveWriter::Kind kind;
    char fourth;
    int expectedKind;
    int offsetBytes;
    int sizeBytes;
};

// Every header kind gives its kind, its size and its entries at the exact offsets written.
TEST(BigDirectory, EachHeaderKindIsFoundAndRead) {
    const KindCase cases[] = {
        {ArchiveWriter::Kind::C0FB, 0, 1, 3, 3},  {ArchiveWriter::Kind::BIGF, 0, 2, 4, 4},
        {ArchiveWriter::Kind::Shp, 'x', 2, 4, 4}, {ArchiveWriter::Kind::BIG, '1', 3, 1, 1},
        {ArchiveWriter::Kind::BIG, '4', 3, 4, 4}, {ArchiveWriter::Kind::BIG, '5', 3, 5, 4},
        {ArchiveWriter::Kind::BIG, '8', 3, 8, 4},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.expectedKind * 10 + c.offsetBytes);
        ArchiveWriter writer(c.kind, c.fourth);
        writer.Add("first.bin", "12345").Add("Dir\\Second.TXT", "abc").Add("third", "");
        EXPECT_EQ(writer.OffsetBytes(), c.offsetBytes);
        EXPECT_EQ(writer.SizeBytes(), c.sizeBytes);
        const std::string archive = writer.Build();
        const std::vector<u8> header = HeaderOf(archive, writer.HeaderSize());

        EXPECT_EQ(BIG_typeofheader(header.data()), c.expectedKind);
        EXPECT_EQ(BIG_sizeofheader(header.data()), writer.HeaderSize());
        EXPECT_EQ(BIG_debuginfo(header.data(), nullptr, nullptr), 0);

        int offset = -1;
        int size = -1;
        const char* name = BIG_locateentryz(header.data(), "dir\\second.txt", 0, &offset, &size);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, "Dir\\Second.TXT");
        EXPECT_EQ(name, reinterpret_cast<const char*>(header.data()) + writer.EntryPosition(1) + c.offsetBytes +
                            c.sizeBytes);
        EXPECT_EQ(offset, static_cast<int>(writer.MemberOffset(1)));
        EXPECT_EQ(size, 3);
        EXPECT_EQ(archive.substr(static_cast<std::size_t>(offset), 3), "abc");

        EXPECT_STREQ(BIG_locateentryz(header.data(), nullptr, 0, &offset, &size), "first.bin");
        EXPECT_EQ(size, 5);
        EXPECT_STREQ(BIG_locateentryz(header.data(), nullptr, 2, &offset, &size), "third");
        EXPECT_EQ(size, 0);
        EXPECT_EQ(BIG_locateentryz(header.data(), nullptr, 3, &offset, &size), nullptr);
        EXPECT_EQ(offset, 0);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(BIG_locateentryz(header.data(), "first.bi", 0, &offset, &size), nullptr);
    }
}

// A 0xC0FB header with 0x0100 at offset 2 is 260 bytes; its entries start at 6 with 3-byte fields.
TEST(BigDirectory, C0FBHeaderOf260Bytes) {
    Testing::ByteWriter w;
    w.BE16(0xC0FB).BE16(0x0100).BE16(1).BE24(0x000200).BE24(0x000010).CString("a.bin");
    w.Zeros(260 - w.Size());
    EXPECT_EQ(BIG_sizeofheader(w.Data().data()), 260u);
    int offset = 0;
    int size = 0;
    EXPECT_STREQ(BIG_locateentryz(w.Data().data(), "A.BIN", 0, &offset, &size), "a.bin");
    EXPECT_EQ(offset, 0x200);
    EXPECT_EQ(size, 0x10);
}

// Offsets wider than 32 bits are read whole; BIG_locateentryz reports their low 32 bits.
TEST(BigDirectory, FiveByteOffsets) {
    Testing::ByteWriter w;
    w.Bytes("BIG5").BE32(0).BE32(1).BE32(16 + 5 + 4 + 2).BE(0x0123456789ull, 5).BE32(77).CString("m");
    TarnFile::Big::Entry entry;
    ASSERT_TRUE(TarnFile::Big::LocateEntry(w.Data().data(), static_cast<u32>(w.Size()), "M", 0, entry));
    EXPECT_EQ(entry.offset, 0x0123456789ull);
    EXPECT_EQ(entry.size, 77u);
    int offset = 0;
    int size = 0;
    ASSERT_NE(BIG_locateentryz(w.Data().data(), "m", 0, &offset, &size), nullptr);
    EXPECT_EQ(static_cast<u32>(offset), 0x23456789u);
}

// A trailer (letter, three digits, 32-bit value) gives the version and ends the directory 8 bytes early.
TEST(BigDirectory, TrailerVersionAndDirectoryEnd) {
    ArchiveWriter writer(ArchiveWriter::Kind::BIGF);
    writer.Add("one", "1").Add("two", "22").Trailer('L', 231, 0xCAFEF00D);
    const std::string archive = writer.Build();
    const std::vector<u8> header = HeaderOf(archive, writer.HeaderSize());
    int version = 0;
    unsigned value = 0;
    EXPECT_EQ(BIG_debuginfo(header.data(), &version, &value), 8);
    EXPECT_EQ(version, 231);
    EXPECT_EQ(value, 0xCAFEF00Du);
    EXPECT_STREQ(BIG_locateentryz(header.data(), "TWO", 0, nullptr, nullptr), "two");

    TarnFile::Big::Layout layout;
    ASSERT_TRUE(TarnFile::Big::ReadLayout(header.data(), static_cast<u32>(header.size()), layout));
    EXPECT_EQ(layout.directoryEnd, writer.HeaderSize() - 8);
    // Nothing of the trailer is taken for an entry, even with room for one after the last name.
    EXPECT_EQ(BIG_locateentryz(header.data(), nullptr, 2, nullptr, nullptr), nullptr);
}

// Headers that cannot be read are refused, and nothing outside the header is touched.
TEST(BigDirectory, CorruptHeadersAreRefused) {
    for (const char* magic : {"BIG0", "BIG9", "BIGx", "BIG:", "XBIG", "Sh\0p"}) {
        Testing::ByteWriter w;
        w.Bytes(magic, 4).BE32(0).BE32(0).BE32(32).Zeros(16);
        SCOPED_TRACE(std::string(magic, 4));
        EXPECT_EQ(BIG_typeofheader(w.Data().data()), 0);
        EXPECT_EQ(BIG_sizeofheader(w.Data().data()), 0u);
        EXPECT_EQ(BIG_locateentryz(w.Data().data(), nullptr, 0, nullptr, nullptr), nullptr);
    }
    // Header sizes smaller than the fixed part.
    Testing::ByteWriter small;
    small.Bytes("BIGF").BE32(0).BE32(0).BE32(15);
    EXPECT_EQ(BIG_sizeofheader(small.Data().data()), 0u);
    Testing::ByteWriter tiny;
    tiny.BE16(0xC0FB).BE16(1).BE16(0);
    EXPECT_EQ(BIG_sizeofheader(tiny.Data().data()), 0u);

    // A name that runs to the header's end ends the directory; the earlier entry is still found.
    Testing::ByteWriter cut;
    cut.Bytes("BIGF").BE32(0).BE32(2).BE32(16 + 13 + 13).BE32(100).BE32(1).CString("good").BE32(200).BE32(2).Bytes("bad!!");
    ASSERT_EQ(cut.Size(), 16u + 13 + 13);
    const std::vector<u8> header(cut.Data());
    EXPECT_STREQ(BIG_locateentryz(header.data(), "GOOD", 0, nullptr, nullptr), "good");
    EXPECT_EQ(BIG_locateentryz(header.data(), nullptr, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(BIG_locateentryz(header.data(), "bad!!", 0, nullptr, nullptr), nullptr);

    // With the header size beyond the bytes at hand, the bounded reader refuses the layout.
    TarnFile::Big::Layout layout;
    EXPECT_FALSE(TarnFile::Big::ReadLayout(header.data(), static_cast<u32>(header.size() - 1), layout));
    int kind = 0;
    u32 size = 0;
    EXPECT_FALSE(TarnFile::Big::ReadHeaderSize(header.data(), 15, kind, size));
    EXPECT_TRUE(TarnFile::Big::ReadHeaderSize(header.data(), 16, kind, size));
    EXPECT_EQ(size, header.size());
}

}  // namespace
