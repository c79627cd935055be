// The two input archives on their own: header recognition, values, versions, tracked pointers, blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Zeph/Serialization/BinaryStreamIArchive.h"
#include "Zeph/Serialization/ImagingIArchive.h"
#include "testing/byte_writer.h"
#include "testing/report_capture.h"

namespace {

using namespace Zeph::Serialization;
using Testing::ByteWriter;

// Each header word is judged before the next is read, so the stream position after construction
// shows which word was refused: 8 for a bad version, 12 for a bad marker. A word that is cut short
// is not consumed.
TEST(BinaryStreamArchive, HeadersAreRecognisedOnlyAsBnryVersionOneOrTwoAndLtle) {
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        u32 state;
        u32 consumed;
    };
    const auto header = [](u32 version, const char* marker) {
        ByteWriter w;
        w.Bytes("BNRY").BE32(version).Bytes(marker, 4);
        return w.Data();
    };
    // Read as big-endian, the bytes of this 1 give 0x01000000, which is neither 1 nor 2.
    ByteWriter littleVersion;
    littleVersion.Bytes("BNRY").LE32(1).Bytes("LTLE");
    const Case cases[] = {
        {"version 1", header(1, "LTLE"), goodstate, 12},
        {"version 2", header(2, "LTLE"), goodstate, 12},
        {"version 3, third word unread", header(3, "LTLE"), failbit, 8},
        {"big-endian marker", header(2, "BTBE"), failbit, 12},
        {"version stored little-endian", littleVersion.Data(), failbit, 8},
        {"other magic", header(1, "LTLE"), failbit, 4},
        // A stream that ends inside its header is not a compatible archive: failbit, not badbit.
        {"cut inside the magic", {'B', 'N'}, failbit, 0},
        {"cut inside the version", {'B', 'N', 'R', 'Y', 0, 0}, failbit, 4},
        {"cut inside the marker", {'B', 'N', 'R', 'Y', 0, 0, 0, 1, 'L', 'T'}, failbit, 8},
    };
    for (const Case& c : cases) {
        std::vector<u8> bytes = c.bytes;
        // This case is built from a good header and spoiled here, found by its name; renaming it
        // in the table alone would leave it a good stream.
        if (std::strcmp(c.what, "other magic") == 0) {
            bytes[0] = 'X';
        }
        SimpleStream stream(bytes.data(), static_cast<u32>(bytes.size()));
        Testing::ReportCapture report;
        basic_binary_stream_iarchive archive(stream);
        EXPECT_EQ(archive.State(), c.state) << c.what;
        EXPECT_EQ(stream.mPos, c.consumed) << c.what;
        // A refusal has to leave a report, and a good header has to leave none.
        EXPECT_EQ(report.Text().empty(), c.state == goodstate) << c.what;
    }
    std::vector<u8> one = header(1, "LTLE");
    SimpleStream stream(one.data(), 12);
    EXPECT_EQ(basic_binary_stream_iarchive(stream).FileVersion(), 1u);
}

// Wraps a body in a valid 12-byte header, so body offsets in the diagnostics start at 12.
std::vector<u8> StreamOf(u32 version, const std::vector<u8>& body) {
    ByteWriter w;
    w.Bytes("BNRY").BE32(version).Bytes("LTLE").Bytes(body.data(), body.size());
    return w.Data();
}

// The body holds two whole words and a half, so the third read finds 2 of the 4 bytes it needs. It
// must fail without touching its value, and the archive must refuse everything after it.
TEST(BinaryStreamArchive, ShortReadsAreStickyAndLeaveTheirDestinations) {
    ByteWriter body;
    body.LE32(0x11223344).LE32(0x55667788).LE16(0x99AA);  // 10 bytes
    const std::vector<u8> bytes = StreamOf(2, body.Data());
    SimpleStream stream(bytes.data(), static_cast<u32>(bytes.size()));
    basic_binary_stream_iarchive archive(stream);
    u32 values[3] = {0, 0, 0xCAFE};
    Testing::ReportCapture report;
    for (u32& value : values) {
        archive.Value(value);
    }
    EXPECT_EQ(values[0], 0x11223344u);
    EXPECT_EQ(values[1], 0x55667788u);
    EXPECT_EQ(values[2], 0xCAFEu);
    EXPECT_EQ(archive.State(), static_cast<u32>(badbit));
    EXPECT_EQ(stream.mState, static_cast<u32>(eofbit | failbit));
    // Two bytes are still left in the stream, enough for this value, so its staying 7 shows that
    // the earlier failure is what stops the read.
    u16 later = 7;
    archive.Value(later);
    EXPECT_EQ(later, 7u);
    // The failed read began after the 12 header bytes and two 4-byte values: 12 + 8 = 20.
    EXPECT_TRUE(report.Contains("collision stream refused at byte 20: the stream ends early"));
    // The first newline is also the last character, so the second refused read added no line of
    // its own.
    EXPECT_EQ(report.Text().find('\n'), report.Text().size() - 1) << "one line";
}

// ClassBegin takes the newest version the reader knows: a stored 3 passes against 3, while a
// stored 4 is refused and fails the archive.
TEST(BinaryStreamArchive, ClassVersionsAndPointerWords) {
    ByteWriter body;
    body.LE32(3).LE32(4).LE32(0xFFFF);
    const std::vector<u8> bytes = StreamOf(1, body.Data());
    SimpleStream stream(bytes.data(), static_cast<u32>(bytes.size()));
    basic_binary_stream_iarchive archive(stream);
    u32 version = 0;
    EXPECT_TRUE(archive.ClassBegin(3, version));
    EXPECT_EQ(version, 3u);
    EXPECT_FALSE(archive.ClassBegin(3, version));
    EXPECT_EQ(archive.State(), static_cast<u32>(failbit));

    // Format version 1 carries a pointer word; 2 does not.
    ByteWriter words;
    words.LE32(0x12345678).LE32(9);
    // With format 1 the pointer word uses up 0x12345678 and the value is 9; with format 2 nothing
    // is skipped and the value is the first word itself.
    for (u32 format : {1u, 2u}) {
        const std::vector<u8> s = StreamOf(format, words.Data());
        SimpleStream in(s.data(), static_cast<u32>(s.size()));
        basic_binary_stream_iarchive a(in);
        a.PointerWord();
        u32 value = 0;
        a.Value(value);
        EXPECT_EQ(value, format == 1 ? 9u : 0x12345678u);
    }
}

TEST(BinaryStreamArchive, TrackedPointersWaitForTheirRegistration) {
    ByteWriter body;
    // Ids in the order the calls below take them: 5, 5, 0 and 300 for four tracked pointers, 5 for
    // the first registration, then 0 for the second registration and 0 for the last pointer.
    body.LE32(5).LE32(5).LE32(0).LE32(300).LE32(5).LE32(0).LE32(0);
    const std::vector<u8> bytes = StreamOf(2, body.Data());
    SimpleStream stream(bytes.data(), static_cast<u32>(bytes.size()));
    basic_binary_stream_iarchive archive(stream);
    void* first = nullptr;
    void* second = nullptr;
    // These two start out non-null so that the checks can tell a pointer set to null (id 0) from
    // one left alone while its id waits for a registration (id 300).
    void* zero = &first;
    void* far = &second;
    archive.DoTrackPointer(first);
    archive.DoTrackPointer(second);
    archive.DoTrackPointer(zero);
    archive.DoTrackPointer(far);
    EXPECT_EQ(zero, nullptr);
    EXPECT_EQ(far, &second);
    // The table is indexed by id, so the highest id seen, 300, needs 301 entries.
    EXPECT_EQ(archive.mPointerTracker.mAddressTableSizeNeeded, 301u);
    int target = 0;
    // Registration reads its own id from the stream, here 5, and fills in both pointers that were
    // waiting for it.
    archive.RegisterAddress(&target);
    EXPECT_EQ(first, &target);
    EXPECT_EQ(second, &target);
    // Id 0 stays null even once something registered under it.
    int other = 0;
    archive.RegisterAddress(&other);
    void* again = &first;
    archive.DoTrackPointer(again);
    EXPECT_EQ(again, nullptr);
    EXPECT_TRUE(archive.IsGood());
}

// Id 4 gives the box table. Id 8 has none, so the archive fails and the pointer keeps the table it
// had.
TEST(BinaryStreamArchive, VolumeTablesComeFromTheirTypeIds) {
    kv::collision::InitializeVTables();
    ByteWriter body;
    body.LE32(4).LE32(8);
    const std::vector<u8> bytes = StreamOf(2, body.Data());
    SimpleStream stream(bytes.data(), static_cast<u32>(bytes.size()));
    basic_binary_stream_iarchive archive(stream);
    const kv::collision::Volume::VTable* table = nullptr;
    archive.SerializeMappedVTable(table);
    EXPECT_EQ(table, &kv::collision::globalBoxVTable);
    Testing::ReportCapture report;
    archive.SerializeMappedVTable(table);
    EXPECT_EQ(table, &kv::collision::globalBoxVTable);
    EXPECT_EQ(archive.State(), static_cast<u32>(failbit));
    EXPECT_TRUE(report.Contains("a volume type with no method table"));
}

// Builds a 64-byte image: five header words with the block count at byte 16, the offset table from
// byte 20, and block i at 32 + 16 * i. Two blocks fill it exactly; a third would start at its end.
std::vector<u8> Image(u32 blocks, u32 id = imaging_iarchive::kImageId) {
    ByteWriter w;
    w.BE32(id).BE32(1).BE32(64).BE32(16).BE32(blocks);
    for (u32 i = 0; i < blocks; ++i) {
        w.BE32(32 + 16 * i);
    }
    w.Zeros(64 - w.Size());
    return w.Data();
}

TEST(ImagingArchive, BlocksAndInternalPointers) {
    std::vector<u8> image = Image(2);
    Testing::ReportCapture report;
    imaging_iarchive archive(image.data(), static_cast<u32>(image.size()));
    u32 block = 0;
    ASSERT_TRUE(archive.GetNextBlockPointer(block));
    EXPECT_EQ(block, 32u);
    ASSERT_TRUE(archive.GetNextBlockPointer(block));
    EXPECT_EQ(block, 48u);
    u32 target = 0;
    bool isNull = false;
    // The archive reads the caller's buffer in place, so bytes changed after construction are
    // seen. All ones is the null pointer; the next word, 4, is an offset.
    std::memcpy(&image[48], "\xFF\xFF\xFF\xFF\x00\x00\x00\x04", 8);
    EXPECT_TRUE(archive.InternalPointer(48, target, isNull, 0));
    EXPECT_TRUE(isNull);
    EXPECT_TRUE(archive.InternalPointer(52, target, isNull, 4));
    EXPECT_FALSE(isNull);
    // Offsets count from the block taken last, so 4 in the block at 48 leads to 52. Both blocks
    // must have been taken before this check.
    EXPECT_EQ(target, 52u);
    EXPECT_TRUE(report.Text().empty());
    EXPECT_FALSE(archive.GetNextBlockPointer(block));
    EXPECT_EQ(archive.State(), static_cast<u32>(failbit));

    struct Case {
        const char* what;
        std::vector<u8> bytes;
    };
    std::vector<u8> outside = Image(2);
    // Offsets are big-endian, so byte 27 is the low byte of the second entry: 48 becomes 128,
    // beyond the 64 bytes.
    outside[24 + 3] = 0x80;  // second block at 0x80, past the image
    std::vector<u8> longTable = Image(2);
    longTable[16 + 3] = 40;  // 160 bytes of table in a 64-byte image
    const Case refused[] = {{"wrong id", Image(2, 0x12345678)}, {"block table past the end", longTable},
                            {"block outside", outside}, {"cut header", {0xB8, 0xEF}}};
    for (const Case& c : refused) {
        Testing::ReportCapture capture;
        // The damage is found by the constructor, before a block is asked for.
        imaging_iarchive bad(c.bytes.data(), static_cast<u32>(c.bytes.size()));
        EXPECT_EQ(bad.State(), static_cast<u32>(failbit)) << c.what;
        EXPECT_FALSE(capture.Text().empty()) << c.what;
    }
}

}  // namespace
