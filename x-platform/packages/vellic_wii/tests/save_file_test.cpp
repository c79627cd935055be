/*
 * Checks the save file format from the inside out. The block arithmetic and the file header are
 * tested on their own first; after that, saves go through WriteSaveFile and ReadSaveFile on a
 * temporary flash folder and are compared with the bytes that SaveFileWriter builds separately.
 * The later tests damage a good file, change its recorded sizes or make flash calls fail, and
 * expect distinct results for a corrupt, an unreadable and a missing file. They also hold the
 * writer to leaving the old save whole when a write fails.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cmn/FileHeader.h"
#include "rev/REVSaveFile.h"
#include "testing/save_file_writer.h"
#include "vellic_fixture.h"

namespace {

using namespace Vellic;
using Testing::SaveFileWriter;

// Test data that differs from place to place. The i >> 8 term is needed because i * 7 alone
// repeats every 256 bytes: with seed 1, byte 0 is 1 and byte 256 is 2, so a block written to the
// wrong place is noticed.
std::vector<u8> Pattern(std::size_t size, u8 seed) {
    std::vector<u8> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<u8>(seed + i * 7 + (i >> 8));
    return bytes;
}

TEST(SaveFormat, BlockArithmetic) {
    SystemInterface system;
    Platform::NandTest::Reset();
    // The driver's rule alone, with no flash behind it.
    REVDriver driver(system);
    FileInfo info;
    // The size is without the 8 bytes of system header, which are added before rounding up to
    // 16,384: 16376 + 8 fills one block, 16377 + 8 starts a second, and 143360 + 28 + 8 = 143396
    // needs nine. Even 0 bytes take a block.
    const struct {
        s32 bytes;
        u32 blocks;
    } cases[] = {{0, 1}, {16376, 1}, {16377, 2}, {143360 + 28, 9}, {32760, 2}, {32761, 3}};
    for (const auto& c : cases) {
        info.fileByteSize = c.bytes;
        u32 out = 99;
        EXPECT_EQ(driver.GetFileBlocks(0, info, &out), c.blocks) << c.bytes;
        EXPECT_EQ(out, 0u);
    }
    BlockCalculatorImp calculator(&driver, MEMCARD_SECTOR_SIZE);
    EXPECT_EQ(CalcSaveSize(calculator, 56, 143360 - 56), 9u);
    EXPECT_EQ(CalcSaveSize(calculator, 0, 0), 1u);
    // Here the 36 bytes of headers are added to the user data: 36 + 56 + 16292 is exactly 16,384,
    // and one byte more takes a second block.
    EXPECT_EQ(CalcSaveSize(calculator, 56, 16384 - 36 - 56), 1u);
    EXPECT_EQ(CalcSaveSize(calculator, 56, 16384 - 36 - 55), 2u);
    calculator.Clear();
    info.fileByteSize = 16377;
    EXPECT_EQ(calculator.SetFileInfo(0, info), 1u);
    // The return value counts the files entered so far, while GetResult adds up their blocks: two
    // files of two blocks give 4.
    EXPECT_EQ(calculator.SetFileInfo(0, info), 2u);
    EXPECT_EQ(calculator.GetResult(), 4u);
    // Entry sizes: eight flash blocks make a player's block.
    EXPECT_EQ(CalcEntrySize(147456).playerBlocks, 2u);
    EXPECT_EQ(CalcEntrySize(131072).playerBlocks, 1u);
    // User data is the length less the 28 bytes of file header, and stops at 0 for shorter
    // entries. A length of zero or less is corrupt, a merely short one is not.
    EXPECT_EQ(CalcEntrySize(16384).userDataSize, 16356u);
    EXPECT_EQ(CalcEntrySize(20).userDataSize, 0u);
    EXPECT_FALSE(CalcEntrySize(20).corrupt);
    EXPECT_TRUE(CalcEntrySize(0).corrupt);
    EXPECT_TRUE(CalcEntrySize(-5).corrupt);
}

TEST(SaveFormat, FileHeaderBytes) {
    const std::vector<u8> header = Pattern(56, 1);
    const std::vector<u8> body = Pattern(143360 - 56, 2);
    FileHeader file;
    file.Build(147456, header.data(), 56, body.data(), static_cast<u32>(body.size()));
    const std::vector<u8> expected = SaveFileWriter().UserHeader(header).UserBody(body).Bytes();
    ASSERT_EQ(expected.size(), 147456u);
    // The file header sits after the 8-byte system header, so the 28 bytes are compared from
    // offset 8.
    EXPECT_EQ(std::memcmp(&file, expected.data() + 8, 28), 0);
    EXPECT_TRUE(file.IsValid(147456));
    // The length is part of what is checked: the same header is refused for a file one block
    // shorter.
    EXPECT_FALSE(file.IsValid(147456 - 16384));
    // Empty user data: both data signatures are 0.
    FileHeader empty;
    empty.Build(16384, nullptr, 0, nullptr, 0);
    EXPECT_EQ(empty.mUserHeaderSignature, 0u);
    EXPECT_EQ(empty.mUserBodySignature, 0u);
    const std::vector<u8> none = SaveFileWriter().Bytes();
    EXPECT_EQ(std::memcmp(&empty, none.data() + 8, 28), 0);
}

class SaveFile : public VellicTest::FlashFolder {};

// A save written through the driver is the format's bytes exactly, and reads back whole.
TEST_F(SaveFile, WrittenByteForByteAndReadBack) {
    REVDriver driver(mSystem);
    // The pairs sit on the edges: no data at all, one block filled exactly, one byte spilling into
    // a second block, a header of odd length, and 36 + 56 + 163741 = 163833, which leaves 7 bytes
    // of padding in ten blocks.
    const struct {
        std::size_t header, body;
    } sizes[] = {{0, 0}, {56, 100}, {56, 16384 - 36 - 56}, {56, 16384 - 36 - 55}, {3, 40000}, {56, 163741}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.header << " + " << size.body);
        const std::vector<u8> header = Pattern(size.header, 3);
        const std::vector<u8> body = Pattern(size.body, 4);
        ASSERT_EQ(WriteSaveFile(driver, "TYV20", REV_FILE_PERM_OWNER, header.data(), static_cast<u32>(header.size()),
                                body.data(), static_cast<u32>(body.size())),
                  CR_SUCCESS);
        EXPECT_EQ(HostBytes("TYV20"), SaveFileWriter().UserHeader(header).UserBody(body).Bytes());
        std::vector<u8> readHeader(size.header + 1, 0xAA);
        std::vector<u8> readBody(size.body + 1, 0xAA);
        SaveFileContents contents;
        EXPECT_EQ(ReadSaveFile(driver, "TYV20", readHeader.data(), static_cast<u32>(readHeader.size()), readBody.data(),
                               static_cast<u32>(readBody.size()), &contents),
                  SaveFileCheck::Good);
        EXPECT_EQ(contents.headerSize, size.header);
        EXPECT_EQ(contents.bodySize, size.body);
        readHeader.pop_back();
        readBody.pop_back();
        EXPECT_EQ(readHeader, header);
        EXPECT_EQ(readBody, body);
    }
    NANDStatus status{};
    ASSERT_EQ(NANDGetStatus("TYV20", &status), NAND_RESULT_OK);
    EXPECT_EQ(status.permission, 0x30);
}

// Any damaged byte from the file header to the end of the body makes the file corrupt; the system header
// (other than the length) and the padding do not count.
TEST_F(SaveFile, EveryCoveredByteCounts) {
    REVDriver driver(mSystem);
    const std::vector<u8> header = Pattern(56, 5);
    const std::vector<u8> body = Pattern(300, 6);
    const std::vector<u8> good = SaveFileWriter().UserHeader(header).UserBody(body).Bytes();
    std::vector<u8> h(56), b(300);
    for (std::size_t offset = 0; offset < 36 + 56 + 300 + 8; ++offset) {
        std::vector<u8> bad = good;
        bad[offset] ^= 0x20;
        PutHost("TYV21", bad);
        VellicTest::TraceCapture quiet;
        const SaveFileCheck check = ReadSaveFile(driver, "TYV21", h.data(), 56, b.data(), 300);
        const bool covered = offset >= 8 && offset < 36 + 56 + 300;
        EXPECT_EQ(check, covered ? SaveFileCheck::Corrupt : SaveFileCheck::Good) << "offset " << offset;
    }
    std::vector<u8> padded = good;
    padded.back() = 0xFF;
    PutHost("TYV21", padded);
    EXPECT_EQ(ReadSaveFile(driver, "TYV21", h.data(), 56, b.data(), 300), SaveFileCheck::Good);
    // With the body alone, the header is skipped and only the body's signature is checked.
    std::vector<u8> headerDamaged = good;
    headerDamaged[36 + 10] ^= 1;
    PutHost("TYV21", headerDamaged);
    // A null buffer of size 0 for the header asks for the body alone, so the recorded 56 bytes are
    // not held against it.
    EXPECT_EQ(ReadSaveFile(driver, "TYV21", nullptr, 0, b.data(), 300), SaveFileCheck::Good);
    EXPECT_EQ(b, body);
}

// Every field's corrupter, with the header's own signature made to match so only the field is wrong;
// recorded sizes larger than the buffers or the file are refused before anything is read into them.
TEST_F(SaveFile, CorruptFieldsAndSizes) {
    REVDriver driver(mSystem);
    const std::vector<u8> header = Pattern(56, 7);
    const std::vector<u8> body = Pattern(1000, 8);
    const auto base = [&] { return SaveFileWriter().UserHeader(header).UserBody(body); };
    // The result is Corrupt in each case, so the trace line shows which check refused. The size
    // checks have an order: a body of 16384 is too large for both file and buffer and must be
    // reported as past the file. In the case with two sizes of 0x7FFFFFF0, the sum with the 36
    // header bytes would wrap to 4 in 32 bits and seem to fit.
    const struct {
        const char* what;
        std::vector<u8> file;
        const char* line;
    } cases[] = {
        {"magic", base().Magic(0x4D433031).Bytes(), "file header is not valid"},
        {"length on flash", base().FileSize(32768).Bytes(), "file header is not valid"},
        {"header signature", base().FileHeaderSignature(1).Bytes(), "file header is not valid"},
        {"user header signature", base().HeaderSignature(2).Bytes(), "user header does not match"},
        {"user body signature", base().BodySignature(3).Bytes(), "user body does not match"},
        {"header larger than its buffer", base().HeaderSize(57).Bytes(), "do not fit the buffers"},
        {"body larger than its buffer", base().BodySize(1001).Bytes(), "do not fit the buffers"},
        {"sizes past the file", base().HeaderSize(0x7FFFFFF0).BodySize(0x7FFFFFF0).Bytes(), "do not fit the file"},
        {"body past the file", base().BodySize(16384).Bytes(), "do not fit the file"},
    };
    std::vector<u8> h(56, 0xAA), b(1000, 0xAA);
    for (const auto& c : cases) {
        PutHost("TYV22", c.file);
        std::fill(h.begin(), h.end(), 0xAA);
        std::fill(b.begin(), b.end(), 0xAA);
        VellicTest::TraceCapture trace;
        const SaveFileCheck check = ReadSaveFile(driver, "TYV22", h.data(), 56, b.data(), 1000);
        EXPECT_EQ(check, SaveFileCheck::Corrupt) << c.what;
        ASSERT_EQ(trace.Lines().size(), 1u) << c.what;
        EXPECT_TRUE(trace.Contains(c.line)) << c.what << ": " << trace.Lines()[0];
    }
    // Sizes refused before reading: the buffers were not touched.
    PutHost("TYV22", base().BodySize(5000).Bytes());
    std::vector<u8> small(1000, 0xAA);
    VellicTest::TraceCapture quiet;
    EXPECT_EQ(ReadSaveFile(driver, "TYV22", h.data(), 56, small.data(), 1000), SaveFileCheck::Corrupt);
    EXPECT_EQ(small, std::vector<u8>(1000, 0xAA));
    // A short file (not a whole block) fails to read.
    std::vector<u8> truncated = base().Bytes();
    truncated.resize(100);
    PutHost("TYV22", truncated);
    // Too short to hold its block, the file yields Failed and not Corrupt, as does an empty one; a
    // missing file gets NoFile.
    EXPECT_EQ(ReadSaveFile(driver, "TYV22", h.data(), 56, b.data(), 1000), SaveFileCheck::Failed);
    PutHost("TYV22", {});
    EXPECT_EQ(ReadSaveFile(driver, "TYV22", h.data(), 56, b.data(), 1000), SaveFileCheck::Failed);
    EXPECT_EQ(ReadSaveFile(driver, "TYV23", h.data(), 56, b.data(), 1000), SaveFileCheck::NoFile);
}

// A save over a file of another length leaves the file at the new save's length, so it loads.
TEST_F(SaveFile, ShorterSaveOverALongerFileTakesItsLength) {
    REVDriver driver(mSystem);
    const std::vector<u8> header = Pattern(56, 9);
    const std::vector<u8> longBody = Pattern(60000, 10);
    const std::vector<u8> shortBody = Pattern(100, 11);
    ASSERT_EQ(WriteSaveFile(driver, "TYV20", REV_FILE_PERM_OWNER, header.data(), 56, longBody.data(), 60000), CR_SUCCESS);
    // 36 + 56 + 60000 = 60092 bytes need four blocks. The short save below needs one, and stale
    // blocks left behind it would make the length disagree with the header.
    EXPECT_EQ(HostBytes("TYV20").size(), 4u * 16384);
    ASSERT_EQ(WriteSaveFile(driver, "TYV20", REV_FILE_PERM_OWNER, header.data(), 56, shortBody.data(), 100), CR_SUCCESS);
    EXPECT_EQ(HostBytes("TYV20"), SaveFileWriter().UserHeader(header).UserBody(shortBody).Bytes());
    std::vector<u8> h(56), b(100);
    EXPECT_EQ(ReadSaveFile(driver, "TYV20", h.data(), 56, b.data(), 100), SaveFileCheck::Good);
    ASSERT_EQ(WriteSaveFile(driver, "TYV20", REV_FILE_PERM_OWNER, header.data(), 56, longBody.data(), 60000), CR_SUCCESS);
    EXPECT_EQ(HostBytes("TYV20"), SaveFileWriter().UserHeader(header).UserBody(longBody).Bytes());
}

// A save whose block write fails leaves the previous save in place.
TEST_F(SaveFile, AFailedWriteKeepsThePreviousSave) {
    REVDriver driver(mSystem);
    const std::vector<u8> header = Pattern(56, 12);
    const std::vector<u8> oldBody = Pattern(40000, 13);
    const std::vector<u8> newBody = Pattern(40000, 14);
    ASSERT_EQ(WriteSaveFile(driver, "TYV20", REV_FILE_PERM_OWNER, header.data(), 56, oldBody.data(), 40000), CR_SUCCESS);
    const std::vector<u8> before = HostBytes("TYV20");
    // 40,092 bytes make three blocks. skip is the number of calls let through first, so the write
    // failures hit the second and the third block. A corrupt result from the flash becomes
    // CR_DAMAGED, the others here CR_ERROR.
    const struct {
        Platform::NandTest::Call call;
        s32 result;
        u32 skip;
        ICardResult expected;
    } failures[] = {
        {Platform::NandTest::Call::Write, NAND_RESULT_CORRUPT, 1, CR_DAMAGED},
        {Platform::NandTest::Call::Write, NAND_RESULT_UNKNOWN, 2, CR_ERROR},  // the last block, at the flush
        {Platform::NandTest::Call::Seek, NAND_RESULT_INVALID, 0, CR_ERROR},
        {Platform::NandTest::Call::Close, NAND_RESULT_CORRUPT, 1, CR_DAMAGED},  // after the length probe's close
    };
    for (const auto& f : failures) {
        Platform::NandTest::InjectResult(f.call, f.result, f.skip);
        EXPECT_EQ(WriteSaveFile(driver, "TYV20", REV_FILE_PERM_OWNER, header.data(), 56, newBody.data(), 40000), f.expected);
        EXPECT_EQ(HostBytes("TYV20"), before);
    }
    u32 count = 0;
    char home[NAND_MAX_PATH];
    NANDGetHomeDir(home);
    // With no name list given, the call returns just the count. One entry here and one in the host
    // folder mean that the failed writes left no extra files.
    ASSERT_EQ(NANDReadDir(home, nullptr, &count), NAND_RESULT_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Home()), std::filesystem::directory_iterator()), 1);
}

}  // namespace
