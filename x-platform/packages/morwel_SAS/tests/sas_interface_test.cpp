#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/PlatformTraceCapture.h"
#include "SAS/FileName.h"
#include "SAS/SAS.h"
#include "file/BigVFS.h"
#include "sas_streaming_fixture.h"
#include "testing/archive_writer.h"

namespace {

using SAS::FileName;
using SAS::SlotGroupId;

// Names are normalised (slashes, case, leading and doubled slashes) before they are hashed.
TEST(FileNameTest, Normalisation) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\\Data\\\\Hub/Level.STR", "data/hub/level.str"},
        {"///", "///"},
        {"//a//b///c", "a/b/c"},
        {"a/b//", "a/b//"},
        {"Zones/Lobby.str", "zones/lobby.str"},
        {"\xC9T\xE9", "\xC9t\xE9"},  // bytes of 128 and above stay as they are
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(FileName(c.in).GetFileName(), c.out) << c.in;
    }
}

// DJB2 over signed bytes: 5381 * 33 + 'a' for "A", and bytes of 128 and above add a negative amount; the
// empty and the null name hash to 0. Group ids hash the raw text.
TEST(FileNameTest, Hashes) {
    EXPECT_EQ(FileName("A").mHashCode, 177670u);
    EXPECT_EQ(SlotGroupId("A").mGroupID, 177638u);
    EXPECT_EQ(FileName("").mHashCode, 0u);
    EXPECT_EQ(FileName(nullptr).mHashCode, 0u);
    EXPECT_EQ(SlotGroupId("").mGroupID, 5381u);
    EXPECT_EQ(SlotGroupId().mGroupID, 0u);
    EXPECT_EQ(FileName("\xE9").mHashCode, 5381u * 33u - 23u);
    EXPECT_EQ(FileName("\\Data\\Hub.str").mHashCode, FileName("data/hub.STR").mHashCode);
    static_assert(SlotGroupId("SSGGame").mGroupID == SAS::Djb2("SSGGame"));
}

// A name longer than 126 characters is refused: the empty name, and a trace line.
TEST(FileNameTest, OverlongNameIsRefused) {
    Morwel::PlatformTraceCapture trace;
    const std::string fits(126, 'a');
    EXPECT_STREQ(FileName(fits.c_str()).GetFileName(), fits.c_str());
    const std::string tooLong(127, 'a');
    const FileName refused(tooLong.c_str());
    EXPECT_EQ(refused.mHashCode, 0u);
    EXPECT_STREQ(refused.GetFileName(), "");
    EXPECT_TRUE(trace.Contains("SAS::FileName::FileName - WARNING name of 127 characters refused"));
}

using SasInterfaceTest = SasTest::StreamingFixture;

// The synchronous forms open, measure, read and close a disc file; a missing file gives a null handle.
TEST_F(SasInterfaceTest, SynchronousOperations) {
    disc.Write("Folder/File.bin", "0123456789");
    void* handle = SAS_SYNC_open("folder\\file.bin");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(SAS_SYNC_getsize(handle), 10);
    char buffer[4] = {};
    EXPECT_TRUE(SAS_SYNC_read(handle, 3, buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "3456");
    EXPECT_TRUE(SAS_SYNC_close(handle));
    EXPECT_EQ(SAS_SYNC_open("missing.bin"), nullptr);
    // A failed open is collected: a pool's worth of them leaves the file system working.
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(SAS_SYNC_open("missing.bin"), nullptr);
    }
    handle = SAS_SYNC_open("folder/file.bin");
    EXPECT_NE(handle, nullptr);
    EXPECT_TRUE(SAS_SYNC_close(handle));
}

// The asynchronous forms remember one operation: status 0 or 1, then collection.
TEST_F(SasInterfaceTest, RememberedOperation) {
    disc.Write("a.bin", "xyz");
    const int op = SAS_open("a.bin");
    EXPECT_NE(op, 0);
    while (SAS_getstatus() == 0) {
        THREAD_yield(0);
    }
    EXPECT_EQ(SAS_getstatus(), 1);
    void* handle = SAS_gethandle();
    ASSERT_NE(handle, nullptr);
    SAS_startfilesizeop(handle);
    while (SAS_getstatus() == 0) {
        THREAD_yield(0);
    }
    EXPECT_EQ(SAS_getsize(), 3);
    SAS_close(handle);
    while (SAS_getstatus() == 0) {
        THREAD_yield(0);
    }
    EXPECT_EQ(SAS_closed(), 1);
    SAS_open("none.bin");
    while (SAS_getstatus() == 0) {
        THREAD_yield(0);
    }
    EXPECT_EQ(SAS_getstatus(), -2);
    EXPECT_EQ(SAS_gethandle(), nullptr);
}

// With the archive flag and a buffer, "bf:" is searched before the disc, and archives are registered
// under the file root followed by a backslash.
TEST_F(SasInterfaceTest, ArchiveFileSystem) {
    Testing::ArchiveWriter archive(Testing::ArchiveWriter::Kind::BIGF);
    archive.Add("inside.txt", "from the archive");
    disc.Write("host/data.big", archive.Build());
    disc.Write("inside.txt", "loose file");

    SAS::SAS_ShutDownForTests();
    void* buffer = Morwel::GlobalAllocator::GetSingleton()->Alloc(static_cast<u32>(SAS_getbigvfssize()), "BigVFS", 0, 16, 0);
    SAS_init("host", SAS_FLAG_BIGVFS, Location_Disc, DiscType_DVD, buffer);
    EXPECT_TRUE(SAS_usingbigvfs());
    EXPECT_STREQ(SAS_getfileroot(), "host");
    EXPECT_EQ(SAS_getdisctype(), DiscType_DVD);
    EXPECT_GE(SAS::BigVFSDeviceIndex(), 0);
    EXPECT_TRUE(SAS_addbigfile("data.big", true));
    ASSERT_NE(TarnFile::BigVFS::GetInstance()->Archive(0), nullptr);
    EXPECT_STREQ(TarnFile::BigVFS::GetInstance()->Archive(0)->name, "host\\data.big");

    void* handle = SAS_SYNC_open("inside.txt");
    ASSERT_NE(handle, nullptr);
    char text[16] = {};
    EXPECT_TRUE(SAS_SYNC_read(handle, 0, text, 16));
    EXPECT_EQ(std::string(text, 16), "from the archive");
    EXPECT_TRUE(SAS_SYNC_close(handle));
    EXPECT_FALSE(SAS_addbigfile("absent.big", false));
    SAS::SAS_ShutDownForTests();
    Morwel::GlobalAllocator::GetSingleton()->Free(buffer, 0);
    SAS_init("", 0, Location_Disc, DiscType_DVD, nullptr);
}

// Without the archive flag no archive file system exists.
TEST_F(SasInterfaceTest, NoArchivesWithoutTheFlag) {
    EXPECT_FALSE(SAS_usingbigvfs());
    EXPECT_EQ(SAS::BigVFSDeviceIndex(), -1);
    Morwel::PlatformTraceCapture trace;
    EXPECT_FALSE(SAS_addbigfile("data.big", false));
    EXPECT_TRUE(trace.Contains("no archive file system"));
}

}  // namespace
