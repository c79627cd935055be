#include <gtest/gtest.h>

#include <string>

#include "testing/archive_writer.h"
#include "testing/byte_writer.h"
#include "testing/chunk_stream_writer.h"

namespace {

// A 0xC0FB archive: the 16-bit header size less 4, 3-byte offset and size, the name, then the data.
TEST(ArchiveWriterTest, C0FBArchiveBytes) {
    const std::string built = Testing::ArchiveWriter(Testing::ArchiveWriter::Kind::C0FB).Add("ab", "xyz").Build();
    Testing::ByteWriter expected;
    expected.BE16(0xC0FB).BE16(15 - 4).BE16(1).BE24(15).BE24(3).CString("ab").Bytes("xyz");
    EXPECT_EQ(built, expected.String());
}

// A "BIG5" archive with a trailer: 5-byte offsets, 4-byte sizes, the header size at 12, aligned data.
TEST(ArchiveWriterTest, Big5ArchiveWithTrailer) {
    Testing::ArchiveWriter writer(Testing::ArchiveWriter::Kind::BIG, '5');
    writer.Add("m", "1234").Trailer('V', 7, 0xAABBCCDD).MemberAlignment(16);
    const std::string built = writer.Build();
    const std::size_t header = 16 + 5 + 4 + 2 + 8;
    ASSERT_EQ(writer.HeaderSize(), header);
    ASSERT_EQ(writer.MemberOffset(0), 48u);
    Testing::ByteWriter expected;
    expected.Bytes("BIG5").BE32(52).BE32(1).BE32(header).BE(48, 5).BE32(4).CString("m");
    expected.Bytes("V007").BE32(0xAABBCCDD).Zeros(48 - header).Bytes("1234");
    EXPECT_EQ(built, expected.String());
}

// Chunks are a little-endian identifier and a size that counts the 8-byte header.
TEST(ChunkStreamWriterTest, ChunkBytes) {
    Testing::ChunkStreamWriter w;
    w.Chunk(0x11223344, "ab").Raw(5, 0x01000000).Align(32);
    Testing::ByteWriter expected;
    expected.LE32(0x11223344).LE32(10).Bytes("ab").LE32(5).LE32(0x01000000).Align(32);
    EXPECT_EQ(w.Build(), expected.String());
    EXPECT_EQ(Testing::ChunkStreamWriter::IdOf(w.Build().data()), 0x11223344u);
    EXPECT_EQ(Testing::ChunkStreamWriter::SizeOf(w.Build().data()), 10u);
}

}  // namespace
