/*
 * Checks the byte-order helpers at three levels: functions that read and write integers of a given
 * width, field wrappers that hold values in file order, and a bounds-checked Read that fills a
 * whole structure. FileHeader serves both structure tests, and its layout is pinned at compile
 * time because it is compared with literal file bytes.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "Common/Endian.h"

namespace {

using namespace Zeph::Endian;

// Reads of every width in both orders; unsupported widths give 0.
TEST(Endian, GetWidths) {
    const unsigned char bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    EXPECT_EQ(big_get(bytes, 1), 0x12u);
    EXPECT_EQ(big_get(bytes, 2), 0x1234u);
    EXPECT_EQ(big_get(bytes, 3), 0x123456u);
    EXPECT_EQ(big_get(bytes, 4), 0x12345678u);
    EXPECT_EQ(big_get(bytes, 0), 0u);
    // Five bytes do not fit the 32-bit reader, while big_get64 below accepts the same width.
    EXPECT_EQ(big_get(bytes, 5), 0u);
    EXPECT_EQ(big_get64(bytes, 8), 0x123456789ABCDEF0ull);
    EXPECT_EQ(big_get64(bytes, 5), 0x123456789Aull);
    EXPECT_EQ(big_get64(bytes, 9), 0u);
    EXPECT_EQ(little_get(bytes, 2), 0x3412u);
    EXPECT_EQ(little_get(bytes, 3), 0x563412u);
    EXPECT_EQ(little_get(bytes + 4, 4), 0xF0DEBC9Au);
    EXPECT_EQ(little_get(bytes, -1), 0u);
    static_assert(make_id32('S', 'T', 'R', 'M') == 0x5354524Du);
    static_assert(make_id32(0xC0, 0xFB, 0, 0x80) == 0xC0FB0080u);
}

// Writers put the low bytes in order and read back alike.
TEST(Endian, PutRoundTrips) {
    unsigned char bytes[8] = {};
    big_put(bytes, 0xAABBCCu, 3);
    EXPECT_EQ(bytes[0], 0xAA);
    EXPECT_EQ(bytes[2], 0xCC);
    // Starts right after the three bytes above and fills indices 3 to 6, low byte 0x44 first.
    little_put(bytes + 3, 0x11223344u, 4);
    EXPECT_EQ(bytes[3], 0x44);
    EXPECT_EQ(little_get(bytes + 3, 4), 0x11223344u);
    // A width of 0 must write nothing, so the earlier 0xAA survives.
    big_put(bytes, 1, 0);
    EXPECT_EQ(bytes[0], 0xAA);
}

struct FileHeader {
    BigU32 mMagic;
    BigU16 mVersion;
    Big<u8> mFlags;
    Big<s8> mBias;
    BigF32 mScale;
    LittleU32 mChunk;
    BigS32 mOffset;
};
// The field sizes 4 + 2 + 1 + 1 + 4 + 4 + 4 make 20, so any padding would break the match with the
// file.
static_assert(sizeof(FileHeader) == 20);
static_assert(offsetof(FileHeader, mVersion) == 4 && offsetof(FileHeader, mScale) == 8);
static_assert(offsetof(FileHeader, mChunk) == 12 && offsetof(FileHeader, mOffset) == 16);

// A structure of byte-order fields mirrors the file bytes and converts on read and write.
TEST(Endian, FieldWrappersMirrorBytes) {
    const unsigned char file[] = {
        0x20, 0x20, 0x58, 0x54,  // magic
        0x00, 0x01,              // version
        0x80, 0xFF,              // flags, bias -1
        0x3F, 0xC0, 0x00, 0x00,  // 1.5f
        0x08, 0x00, 0x00, 0x00,  // little-endian 8
        0xFF, 0xFF, 0xFF, 0xFE,  // -2
    };
    FileHeader header;
    ASSERT_TRUE(Read(file, sizeof file, 0, header));
    EXPECT_EQ(header.mMagic, 0x20205854u);
    EXPECT_EQ(header.mVersion, 1u);
    EXPECT_EQ(header.mFlags, 0x80u);
    EXPECT_EQ(header.mBias, -1);
    EXPECT_EQ(header.mScale, 1.5f);
    EXPECT_EQ(header.mChunk, 8u);
    EXPECT_EQ(header.mOffset, -2);

    header.mVersion = 0x0203;
    header.mOffset = 0x01020304;
    // Bytes() exposes the stored order: the big-endian field holds 0x02 first, the little-endian
    // one its low byte 0x0D.
    EXPECT_EQ(header.mVersion.Bytes()[0], 0x02);
    EXPECT_EQ(header.mOffset.Bytes()[3], 0x04);
    header.mChunk = 0x0A0B0C0Du;
    EXPECT_EQ(header.mChunk.Bytes()[0], 0x0D);
}

// A structure that would pass the end of its block is not read.
TEST(Endian, ReadChecksTheBlock) {
    unsigned char file[24] = {};
    FileHeader header;
    header.mMagic = 0x11111111u;
    // 4 + 20 ends exactly at the 24-byte block's end, which is allowed; offset 5 would need 25.
    EXPECT_TRUE(Read(file, sizeof file, 4, header));
    EXPECT_FALSE(Read(file, sizeof file, 5, header));
    EXPECT_FALSE(Read(file, 19, 0, header));
    // SIZE_MAX + 20 wraps to 19, so a plain sum compared with 24 would wrongly accept this offset.
    EXPECT_FALSE(Read(file, sizeof file, SIZE_MAX, header));
    // A null block is refused even though the stated size is ample.
    EXPECT_FALSE(Read(static_cast<const void*>(nullptr), 100, 0, header));
}

}  // namespace
