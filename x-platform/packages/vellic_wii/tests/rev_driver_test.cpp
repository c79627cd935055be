/*
 * Tests a save file driver against an emulated flash folder: opening, creating, reading, seeking,
 * closing, space checks and directory listing. Save writes whole files through the driver, then
 * the tests reopen them or read the stored bytes directly. Failures are provoked by injecting a
 * flash result, cutting reads short, setting a quota or making an allocation fail. The sizes
 * checked come from one layout: 8 bytes of system header, 28 bytes of library header, an optional
 * user header and the body, with the stored length rounded up to 16384-byte blocks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rev/REVDriver.h"
#include "rev/REVSaveFile.h"
#include "testing/report_capture.h"
#include "testing/save_file_writer.h"
#include "vellic_fixture.h"

namespace {

using namespace Vellic;
using Platform::NandTest::Call;

class Driver : public VellicTest::FlashFolder {
protected:
    // The default of 100 bytes need not match a file opened for reading: OpensAtMostThreeFiles
    // passes it for a file with a 10-byte body and still gets the sizes stored in that file's
    // header. It matters when creating.
    FileInfo Named(const char* name, s32 bytes = 100) {
        FileInfo info;
        info.fileName = name;
        info.fileByteSize = bytes;
        return info;
    }
    // Stores a file with no user header. The length on flash is 8 + 28 + bodySize rounded up to
    // 16384, so a body of 10 takes 16384 bytes and one of 40000 takes 49152. The return type must
    // stay void because ASSERT_EQ returns without a value.
    void Save(const char* name, u32 bodySize) {
        std::vector<u8> body(bodySize, 0x5A);
        ASSERT_EQ(WriteSaveFile(*mDriver, name, REV_FILE_PERM_OWNER, nullptr, 0, body.data(), bodySize), CR_SUCCESS);
    }
    void SetUp() override {
        VellicTest::FlashFolder::SetUp();
        mDriver = std::make_unique<REVDriver>(mSystem);
    }
    // The driver has to go first: it holds its I/O buffer, and perhaps the names of an unfinished
    // listing, until it is destroyed. The check for live allocations then catches a leak in any of
    // these tests.
    void TearDown() override {
        mDriver.reset();
        EXPECT_TRUE(mAllocator.mLive.empty());
        VellicTest::FlashFolder::TearDown();
    }
    std::unique_ptr<REVDriver> mDriver;
};

TEST_F(Driver, StartsInTheHomeDirectoryWithItsBuffer) {
    EXPECT_STREQ(mDriver->GetHomePath(), "/title/00010000/51583445/data");
    ASSERT_EQ(mAllocator.mLive.size(), 1u);
    EXPECT_EQ(mAllocator.mLive[0].name, "Memcard I/O Buffer");
    EXPECT_EQ(mAllocator.mLive[0].size, 16384u);
    EXPECT_EQ(mAllocator.mLive[0].alignment, 32u);
    // Each wider permission adds two low bits to the one before: 0x30, 0x3C, 0x3F. The value 3
    // matches none of them and gives 0.
    EXPECT_EQ(REVDriver::ConvertNANDPermission(REV_FILE_PERM_OWNER), 0x30u);
    EXPECT_EQ(REVDriver::ConvertNANDPermission(REV_FILE_PERM_GROUP), 0x3Cu);
    EXPECT_EQ(REVDriver::ConvertNANDPermission(REV_FILE_PERM_EVERYBODY), 0x3Fu);
    EXPECT_EQ(REVDriver::ConvertNANDPermission(3), 0u);
}

TEST_F(Driver, OpensAtMostThreeFiles) {
    Save("a", 10);
    REVFileDescriptor* open[3] = {};
    for (REVFileDescriptor*& each : open) ASSERT_EQ(mDriver->OpenFile(0, Named("a"), FOM_READ, &each), CR_SUCCESS);
    REVFileDescriptor* fourth = nullptr;
    // Three descriptors on the same file use up the limit, which counts opens and not distinct
    // files. The output pointer stays null on refusal.
    EXPECT_EQ(mDriver->OpenFile(0, Named("a"), FOM_READ, &fourth), CR_ERROR);
    EXPECT_EQ(fourth, nullptr);
    // The system header is read at open.
    EXPECT_EQ(open[0]->mFileHeader.mFileSize, 28u + 10 + 8);
    EXPECT_EQ(open[0]->mFileHeader.mUserDataSize, 28u + 10);
    EXPECT_EQ(open[0]->length, 16384u);
    for (REVFileDescriptor* each : open) EXPECT_EQ(mDriver->CloseFile(each), CR_SUCCESS);
    // Opening works again because the closes above gave their places back.
    EXPECT_EQ(mDriver->OpenFile(0, Named("a"), FOM_READ, &fourth), CR_SUCCESS);
    mDriver->CloseFile(fourth);
}

TEST_F(Driver, CreatingNamesAndExistingFiles) {
    Testing::ReportCapture quiet;
    REVFileDescriptor* file = nullptr;
    const std::string long65(65, 'n');
    EXPECT_EQ(mDriver->OpenFile(0, Named(long65.c_str()), FOM_CREATE | FOM_WRITE, &file), CR_NAMETOOLONG);
    // With 64 characters the name is no longer reported as too long but still fails, with the
    // general error. The temporary string lives until the whole statement ends, so its pointer is
    // valid during the open.
    EXPECT_EQ(mDriver->OpenFile(0, Named(std::string(64, 'n').c_str()), FOM_CREATE | FOM_WRITE, &file), CR_ERROR);
    EXPECT_EQ(mDriver->OpenFile(0, Named("../escape"), FOM_CREATE | FOM_WRITE, &file), CR_ERROR);
    EXPECT_EQ(mDriver->OpenFile(0, Named("missing"), FOM_READ, &file), CR_NOFILE);
    // Over an existing file of the same size nothing is created and its length stays.
    Save("TYV20", 40000);
    // 40028 is the 40000-byte body plus the 28-byte library header. The 8-byte system header is
    // left out of the requested size.
    ASSERT_EQ(mDriver->OpenFile(0, Named("TYV20", 40028), FOM_CREATE | FOM_WRITE, &file), CR_SUCCESS);
    EXPECT_EQ(file->length, 3u * 16384);
    EXPECT_EQ(mDriver->CloseFile(file), CR_SUCCESS);
    // Only the first block was written (the system header and zeros); the others are kept.
    const std::vector<u8> bytes = HostBytes("TYV20");
    ASSERT_EQ(bytes.size(), 3u * 16384);
    EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + 9), (std::vector<u8>{0, 0, 0x9C, 0x64, 0, 0, 0x9C, 0x5C, 0}));  // 40,036 and 40,028
    // Offset 32768 starts the third block and lies inside the old body, so its 0x5A shows that the
    // open did not clear that block.
    EXPECT_EQ(bytes[16384 * 2], 0x5A);
    // The created file's permission.
    FileInfo group = Named("grp");
    group.filePermission = REV_FILE_PERM_GROUP;
    ASSERT_EQ(mDriver->OpenFile(0, group, FOM_CREATE | FOM_WRITE, &file), CR_SUCCESS);
    mDriver->CloseFile(file);
    NANDStatus status{};
    ASSERT_EQ(NANDGetStatus("grp", &status), NAND_RESULT_OK);
    EXPECT_EQ(status.permission, 0x3C);
}

TEST_F(Driver, ReadsAndSeeksInsideTheFile) {
    std::vector<u8> header(20);
    for (u32 i = 0; i < 20; ++i) header[i] = static_cast<u8>(i);
    std::vector<u8> body(20000);
    for (u32 i = 0; i < body.size(); ++i) body[i] = static_cast<u8>(i * 3);
    ASSERT_EQ(WriteSaveFile(*mDriver, "f", REV_FILE_PERM_OWNER, header.data(), 20, body.data(), 20000), CR_SUCCESS);
    REVFileDescriptor* file = nullptr;
    ASSERT_EQ(mDriver->OpenFile(0, Named("f"), FOM_READ, &file), CR_SUCCESS);
    // Library offsets leave out the system header: 28 is the user header's first byte.
    u8 byte = 0;
    u32 got = 0;
    ASSERT_EQ(mDriver->Seek(file, 28 + 5, SF_SET), CR_SUCCESS);
    ASSERT_EQ(mDriver->ReadFile(file, &byte, 1, &got), CR_SUCCESS);
    EXPECT_EQ(byte, 5);
    // The one-byte read at 33 left the position at 34, and 34 + 14 = 48, which is 28 + 20.
    ASSERT_EQ(mDriver->Seek(file, 14, SF_CUR), CR_SUCCESS);  // to the body's first byte
    ASSERT_EQ(mDriver->ReadFile(file, &byte, 1, &got), CR_SUCCESS);
    EXPECT_EQ(byte, body[0]);
    // Across a block boundary: body byte 17000 is file offset 8 + 28 + 20 + 17000.
    ASSERT_EQ(mDriver->Seek(file, 28 + 20 + 16999, SF_SET), CR_SUCCESS);
    u8 two[2] = {};
    ASSERT_EQ(mDriver->ReadFile(file, two, 2, &got), CR_SUCCESS);
    EXPECT_EQ(two[0], body[16999]);
    EXPECT_EQ(two[1], body[17000]);
    // SF_END counts back from the meaningful end.
    ASSERT_EQ(mDriver->Seek(file, 1, SF_END), CR_SUCCESS);
    ASSERT_EQ(mDriver->ReadFile(file, &byte, 1, &got), CR_SUCCESS);
    EXPECT_EQ(byte, body.back());
    // The length on flash bounds every seek: length - 1 is the last position.
    const s32 last = static_cast<s32>(file->length) - 8 - 1;
    EXPECT_EQ(mDriver->Seek(file, last, SF_SET), CR_SUCCESS);
    // A null destination is accepted and the byte still counts as read.
    EXPECT_EQ(mDriver->ReadFile(file, nullptr, 1, &got), CR_SUCCESS);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(mDriver->Seek(file, last + 1, SF_SET), CR_RANGE_ERROR);
    // Adding the 8-byte system header to -9 gives -1, before the start of the file.
    EXPECT_EQ(mDriver->Seek(file, -9, SF_SET), CR_RANGE_ERROR);
    // Reading past the end is a range error, and closes the file.
    ASSERT_EQ(mDriver->Seek(file, last, SF_SET), CR_SUCCESS);
    EXPECT_EQ(mDriver->ReadFile(file, two, 2, &got), CR_RANGE_ERROR);
    // The count reports the one byte that was available before the range error. No CloseFile
    // follows, as the failed read has already closed the descriptor.
    EXPECT_EQ(got, 1u);
    EXPECT_FALSE(file->mOpen);
}

// Each flash result reaches the caller translated.
TEST_F(Driver, TranslatesFlashResults) {
    Save("f", 10);
    Testing::ReportCapture quiet;
    // Read and Seek failures show up in OpenFile because it loads the system header. Rows with
    // create set use a name not yet on flash, so the status query, creation and open are all
    // reached. Keep the row that fails at Open after the Create rows: it lets creation succeed,
    // and over an existing file of the same size nothing is created.
    const struct {
        Call call;
        s32 result;
        u32 skip;
        bool create;
        ICardResult expected;
    } cases[] = {
        {Call::Open, NAND_RESULT_NOEXISTS, 0, false, CR_NOFILE},
        {Call::Open, NAND_RESULT_CORRUPT, 0, false, CR_DAMAGED},
        {Call::Open, NAND_RESULT_AUTHENTICATION, 0, false, CR_CORRUPT},
        {Call::Open, NAND_RESULT_ECC_CRIT, 0, false, CR_CORRUPT},
        {Call::Open, NAND_RESULT_MAXFD, 0, false, CR_ERROR},
        {Call::Open, NAND_RESULT_INVALID, 0, false, CR_ERROR},
        {Call::Open, NAND_RESULT_UNKNOWN, 0, false, CR_ERROR},
        {Call::Open, NAND_RESULT_FATAL_ERROR, 0, false, CR_ERROR},
        {Call::Read, NAND_RESULT_ECC_CRIT, 0, false, CR_CORRUPT},
        {Call::Read, NAND_RESULT_AUTHENTICATION, 0, false, CR_CORRUPT},
        {Call::Read, NAND_RESULT_CORRUPT, 0, false, CR_DAMAGED},
        {Call::Read, NAND_RESULT_UNKNOWN, 0, false, CR_ERROR},
        {Call::Seek, NAND_RESULT_INVALID, 0, false, CR_ERROR},
        {Call::GetStatus, NAND_RESULT_CORRUPT, 0, true, CR_DAMAGED},
        {Call::GetStatus, NAND_RESULT_UNKNOWN, 0, true, CR_ERROR},
        {Call::Create, NAND_RESULT_CORRUPT, 0, true, CR_DAMAGED},
        {Call::Create, NAND_RESULT_INVALID, 0, true, CR_ERROR},
        {Call::Create, NAND_RESULT_EXISTS, 0, true, CR_ERROR},
        {Call::Open, NAND_RESULT_CORRUPT, 0, true, CR_DAMAGED},
    };
    for (const auto& c : cases) {
        Platform::NandTest::InjectResult(c.call, c.result, c.skip);
        REVFileDescriptor* file = nullptr;
        const ICardResult result = mDriver->OpenFile(0, Named(c.create ? "new" : "f"), c.create ? FOM_CREATE | FOM_WRITE : FOM_READ, &file);
        EXPECT_EQ(result, c.expected) << static_cast<int>(c.call) << " " << c.result;
        EXPECT_EQ(file, nullptr);
        // Should a row open the file unexpectedly, closing it keeps one of the three places from
        // staying taken in later rows.
        if (file) mDriver->CloseFile(file);
        // After the reset the same root folder is set and initialised again, so the next row still
        // finds "f" there. The driver object itself is kept across the rows.
        Platform::NandTest::Reset();
        Platform::Settings().nandRoot = (mTemp.Path() / "nand").string();
        ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
    }
    // A short read of a block is a failure too.
    Platform::NandTest::SetShortReads(100);
    REVFileDescriptor* file = nullptr;
    EXPECT_EQ(mDriver->OpenFile(0, Named("f"), FOM_READ, &file), CR_ERROR);
    Platform::NandTest::SetShortReads(0);
    // Closing.
    ASSERT_EQ(mDriver->OpenFile(0, Named("f"), FOM_READ, &file), CR_SUCCESS);
    Platform::NandTest::InjectResult(Call::Close, NAND_RESULT_CORRUPT);
    EXPECT_EQ(mDriver->CloseFile(file), CR_DAMAGED);
    // A close that reported an error does not keep the file from being opened again.
    ASSERT_EQ(mDriver->OpenFile(0, Named("f"), FOM_READ, &file), CR_SUCCESS);
    Platform::NandTest::InjectResult(Call::Close, NAND_RESULT_UNKNOWN);
    EXPECT_EQ(mDriver->CloseFile(file), CR_ERROR);
}

TEST_F(Driver, SpaceCheckFlags) {
    bool flags[4];
    const auto check = [&](u32 blocks, u32 files) {
        // Clearing the flags first means that a true one was set by this very call.
        std::fill(std::begin(flags), std::end(flags), false);
        return mDriver->IsSufficientSpace(blocks, files, &flags[0], &flags[1], &flags[2], &flags[3]);
    };
    EXPECT_TRUE(check(0, 0));
    EXPECT_FALSE(flags[0]);  // nothing was asked
    // The limits are 10 blocks and 3 files for the system, then 8 blocks and 2 files for the home
    // directory. They are inclusive: 8 and 2 still fit.
    Platform::NandTest::SetQuota({10, 3, 8, 2});
    EXPECT_TRUE(check(8, 2));
    EXPECT_TRUE(flags[0] && flags[1] && flags[2] && flags[3]);
    // Each row breaks one kind of limit, and the flags tell which. 9 blocks pass the system's 10
    // but not the home's 8, while 11 fail both; 3 files pass the system's 3 but not the home's 2,
    // while 4 fail both.
    const struct {
        u32 blocks, files;
        bool systemBlocks, systemFiles, homeBlocks, homeFiles;
    } cases[] = {
        {9, 1, true, true, false, true},
        {1, 3, true, true, true, false},
        {11, 1, false, true, false, true},
        {1, 4, true, false, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(check(c.blocks, c.files)) << c.blocks << " " << c.files;
        EXPECT_EQ(flags[0], c.systemBlocks);
        EXPECT_EQ(flags[1], c.systemFiles);
        EXPECT_EQ(flags[2], c.homeBlocks);
        EXPECT_EQ(flags[3], c.homeFiles);
    }
    Platform::NandTest::InjectResult(Call::Check, NAND_RESULT_UNKNOWN);
    // One block and one file would fit the quota, so the refusal comes from the failed flash
    // check.
    EXPECT_FALSE(check(1, 1));
}

// The listing skips the banner, frees its names when it ends (an empty directory too) and allocates room
// for the list's terminator after names of twelve characters.
TEST_F(Driver, ListsTheSavesButNotTheBanner) {
    // FindNext takes no argument and fills the structure handed to StartListing, so this object
    // must outlive the calls to FindNext.
    FindInfoStruct found;
    EXPECT_EQ(mDriver->StartListing(&found), 0);
    EXPECT_EQ(mDriver->FindNext(), CR_NOFILE);
    EXPECT_EQ(mAllocator.mLive.size(), 1u);  // the sector buffer alone
    ASSERT_EQ(mAllocator.mAllocated.back().name, "NANDReadDir Buffer");
    EXPECT_EQ(mAllocator.mAllocated.back().size, 1u);

    std::vector<u8> banner(0x60A0, 1);
    PutHost("banner.bin", banner);
    // The count includes the banner although FindNext passes over it, so a caller may get fewer
    // entries than StartListing returned.
    EXPECT_EQ(mDriver->StartListing(&found), 1);
    EXPECT_EQ(mDriver->FindNext(), CR_NOFILE);
    EXPECT_EQ(mAllocator.mLive.size(), 1u);

    Save("TYV20", 100);
    Save("abcdefghijkl", 40000);
    EXPECT_EQ(mDriver->StartListing(&found), 3);
    // Three names, the banner among them, at 12 characters plus a terminator each, and one byte to
    // end the list: 40 bytes.
    EXPECT_EQ(mAllocator.mAllocated.back().size, 3u * 13 + 1);
    std::vector<std::pair<std::string, u32>> listed;
    while (mDriver->FindNext() == CR_SUCCESS) listed.emplace_back(found.fileName, found.fileSize);
    // The sizes listed are the block-rounded lengths on flash, not the 136 and 40036 bytes in use.
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, u32>>{{"TYV20", 16384}, {"abcdefghijkl", 49152}}));
    EXPECT_EQ(mAllocator.mLive.size(), 1u);
    // Without memory for the names the listing has no files.
    mAllocator.mFailNext = true;
    EXPECT_EQ(mDriver->StartListing(&found), 0);
    EXPECT_EQ(mDriver->FindNext(), CR_NOFILE);
    // A listing left unfinished is freed with the driver.
    EXPECT_EQ(mDriver->StartListing(&found), 3);
    EXPECT_EQ(mDriver->FindNext(), CR_SUCCESS);
}

}  // namespace
