#include <gtest/gtest.h>

#include "testing/byte_writer.h"

namespace {

// Every write lands in the byte order it names, and patches rewrite in place.
TEST(ByteWriterTest, WritesEachByteOrderExactly) {
    Testing::ByteWriter w;
    w.BE16(0xC0FB).BE24(0x123456).BE32(0x20205854).LE32(0x11223344).CString("ab").U8(7).Align(4, 0xEE);
    const std::vector<std::uint8_t> expected = {0xC0, 0xFB, 0x12, 0x34, 0x56, 0x20, 0x20, 0x58, 0x54,
                                                0x44, 0x33, 0x22, 0x11, 'a', 'b', 0, 7, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(w.Data(), expected);
    w.PatchBE32(0, 0xDEADBEEF);
    w.PatchLE32(4, 0x01020304);
    EXPECT_EQ(w.Data()[0], 0xDE);
    EXPECT_EQ(w.Data()[3], 0xEF);
    EXPECT_EQ(w.Data()[4], 0x04);
    EXPECT_EQ(w.Data()[7], 0x01);
    EXPECT_THROW(w.PatchBE32(18, 0), std::out_of_range);
}

}  // namespace
