#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "file/BigVFS.h"
#include "filesys_fixture.h"
#include "testing/archive_writer.h"
#include "testing/report_capture.h"

namespace {

using Testing::ArchiveWriter;

// A device of files in memory that counts the positionings and reads asked of it.
class CountingDriver final : public TarnFile::DeviceDriver {
public:
    CountingDriver() : DeviceDriver("mem:") {}

    void AddFile(const std::string& name, std::string bytes) { mFiles[name] = std::move(bytes); }
    int Seeks() const { return mSeeks; }
    int Reads() const { return mReads; }
    void Clear() {
        mSeeks = 0;
        mReads = 0;
    }

    s32 Open(const char* name, int, s32*) override {
        const char* rest = name + (strncasecmp(name, "mem:", 4) == 0 ? 4 : 0);
        rest += *rest == '/' ? 1 : 0;
        std::lock_guard<std::mutex> lock(mMutex);
        auto file = mFiles.find(rest);
        if (file == mFiles.end()) {
            return -1;
        }
        mOpen.push_back({&file->second, 0});
        return static_cast<s32>(mOpen.size() - 1);
    }
    void Close(s32) override {}
    s32 Read(s32 handle, void* buffer, u32 bytes, TarnFile::DeviceDriver*, s32) override {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mReads;
        Handle& h = mOpen.at(static_cast<std::size_t>(handle));
        const u64 left = h.position < h.data->size() ? h.data->size() - h.position : 0;
        const u32 n = static_cast<u32>(std::min<u64>(bytes, left));
        std::memcpy(buffer, h.data->data() + h.position, n);
        h.position += n;
        return static_cast<s32>(n);
    }
    u64 Seek(s32 handle, u64 offset, int, TarnFile::DeviceDriver*, s32) override {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mSeeks;
        mOpen.at(static_cast<std::size_t>(handle)).position = offset;
        return offset;
    }
    u64 Getsize(s32 handle) override {
        std::lock_guard<std::mutex> lock(mMutex);
        return mOpen.at(static_cast<std::size_t>(handle)).data->size();
    }

private:
    struct Handle {
        const std::string* data;
        u64 position;
    };
    std::mutex mMutex;
    std::map<std::string, std::string> mFiles;
    std::vector<Handle> mOpen;
    std::atomic<int> mSeeks{0};
    std::atomic<int> mReads{0};
};

class BigVfs : public TarnTest::FileSystemFixture {
protected:
    static constexpr int kArchives = 4;
    static constexpr int kMembers = 4;

    void Configure(FILESYSOPTS& options) override {
        options.MaxDevices = 4;
        options.nSearchLocs = 3;
        options.MaxOpenFiles = 12;
    }
    void SetUp() override {
        TarnTest::FileSystemFixture::SetUp();
        mMemory.resize(static_cast<std::size_t>(TarnFile::BigVFS::GetInstanceSize(kArchives, kMembers)));
        driver = TarnFile::BigVFS::Create(kArchives, kMembers, mMemory.data());
        ASSERT_NE(driver, nullptr);
        ASSERT_EQ(TarnFile::AddDevice(driver, 0), 2);
        ASSERT_EQ(TarnFile::AddDevice(&memory, 0), 3);
        ASSERT_TRUE(TarnFile::AddSearchLocation("bf:", true));
    }
    void TearDown() override {
        driver->ReleaseArchives();
        TarnTest::FileSystemFixture::TearDown();
        TarnFile::BigVFS::Destroy();
    }

    // Opens, reads whole and closes a file; "<missing>" when it cannot be opened.
    static std::string ReadWhole(const char* name) {
        const int handle = FILESYS_opensync(name, FILESYS_MODE_READ, 100);
        if (handle == 0) {
            return "<missing>";
        }
        const int size = FILESYS_sizesync(handle, 100);
        std::string data(static_cast<std::size_t>(size), '\0');
        const int got = FILESYS_readsync(handle, 0, data.data(), size, 100);
        FILESYS_closesync(handle, 100);
        data.resize(static_cast<std::size_t>(std::max(got, 0)));
        return data;
    }

    TarnFile::BigVfsImpl* driver = nullptr;
    CountingDriver memory;

private:
    std::vector<u8> mMemory;
};

// Each header kind registers, and its member is read through "bf:" before the loose disc file of the
// same name; names the archives lack still come from the disc.
TEST_F(BigVfs, MembersHideLooseDiscFiles) {
    const std::pair<ArchiveWriter::Kind, char> kinds[] = {{ArchiveWriter::Kind::C0FB, 0},
                                                          {ArchiveWriter::Kind::BIGF, 0},
                                                          {ArchiveWriter::Kind::Shp, 'S'},
                                                          {ArchiveWriter::Kind::BIG, '3'}};
    int index = 0;
    for (const auto& [kind, fourth] : kinds) {
        SCOPED_TRACE(index);
        ArchiveWriter writer(kind, fourth);
        const std::string member = "Front/k" + std::to_string(index) + ".txt";
        const std::string contents = "archive copy " + std::to_string(index);
        writer.Add("other", "xx").Add(member, contents);
        const std::string archiveName = "a" + std::to_string(index) + ".big";
        disc.Write(archiveName, writer.Build());
        disc.Write(member, "loose copy");
        ASSERT_EQ(TarnFile::BigVFS::AddArchiveFromFile(archiveName.c_str(), 0), index);
        EXPECT_EQ(ReadWhole(member.c_str()), contents);
        u64 location = 0;
        u64 size = 0;
        ASSERT_TRUE(TarnFile::GetInfoFastByName(("bf:" + member).c_str(), 0, location, size));
        EXPECT_EQ(location, writer.MemberOffset(1));  // the disc reports its files at location 0
        EXPECT_EQ(size, contents.size());
        ++index;
    }
    // Every archive record is taken: refused, and the loose file is still read.
    disc.Write("extra.big", ArchiveWriter().Add("extra.txt", "archived").Build());
    disc.Write("extra.txt", "loose extra");
    Testing::ReportCapture capture;
    EXPECT_EQ(TarnFile::BigVFS::AddArchiveFromFile("extra.big", 0), -1);
    EXPECT_TRUE(capture.Contains("no free archive"));
    EXPECT_EQ(ReadWhole("extra.txt"), "loose extra");

    EXPECT_EQ(ReadWhole("dvd:/Front/k0.txt"), "loose copy");
    EXPECT_EQ(ReadWhole("bf:Front/k1.txt"), "archive copy 1");
    EXPECT_EQ(ReadWhole("bf:/FRONT/K2.TXT"), "archive copy 2");
    EXPECT_EQ(ReadWhole("bf:/nothing"), "<missing>");
    EXPECT_EQ(driver->OpenMemberCount(), 0);
}

// "archive|member" asks only the archive registered under exactly that name; a bare name takes the
// first archive in the order added.
TEST_F(BigVfs, ArchiveNameAndBarSelectOneArchive) {
    disc.Write("one.big", ArchiveWriter().Add("same.txt", "from one").Build());
    disc.Write("two.big", ArchiveWriter(ArchiveWriter::Kind::BIG, '2').Add("same.txt", "from two").Add("only2", "2").Build());
    ASSERT_EQ(TarnFile::BigVFS::AddArchiveFromFile("one.big", 0), 0);
    ASSERT_EQ(TarnFile::BigVFS::AddArchiveFromFile("two.big", TarnFile::BigVFS::kFlagHigh), 1);

    EXPECT_EQ(ReadWhole("same.txt"), "from one");
    EXPECT_EQ(ReadWhole("two.big|same.txt"), "from two");
    EXPECT_EQ(ReadWhole("bf:two.big|SAME.TXT"), "from two");
    EXPECT_EQ(ReadWhole("one.big|only2"), "<missing>");
    EXPECT_EQ(ReadWhole("TWO.BIG|same.txt"), "<missing>");
    EXPECT_EQ(ReadWhole("only2"), "2");

    bool sawHigh = false;
    for (const auto& request : heap.Requests()) {
        if (request.name == "BF Header") {
            EXPECT_EQ(request.alignment, 16u);
            sawHigh = sawHigh || request.high;
        }
    }
    EXPECT_TRUE(sawHigh);
}

// Reads are clipped to the member; a read continuing the last one does not reposition the archive.
TEST_F(BigVfs, ReadsStayInsideTheMember) {
    ArchiveWriter writer;
    writer.Add("a", "AAAAAAAAAA").Add("b", "0123456789").Add("c", "CCCC");
    memory.AddFile("pack.big", writer.Build());
    ASSERT_EQ(TarnFile::BigVFS::AddArchiveFromFile("mem:pack.big", 0), 0);
    EXPECT_EQ(driver->Archive(0)->position, writer.MemberOffset(3));  // the whole small file was read

    const int handle = FILESYS_opensync("b", FILESYS_MODE_READ, 100);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(FILESYS_sizesync(handle, 100), 10);
    memory.Clear();
    char buffer[32] = {};
    EXPECT_EQ(FILESYS_readsync(handle, 0, buffer, 4, 100), 4);
    EXPECT_EQ(FILESYS_readsync(handle, 4, buffer + 4, 4, 100), 4);
    EXPECT_EQ(memory.Seeks(), 1);
    EXPECT_EQ(FILESYS_readsync(handle, 8, buffer + 8, 20, 100), 2);
    EXPECT_EQ(std::string(buffer), "0123456789");
    EXPECT_EQ(FILESYS_readsync(handle, 10, buffer, 5, 100), 0);
    EXPECT_EQ(FILESYS_readsync(handle, 50, buffer, 5, 100), 0);
    EXPECT_EQ(FILESYS_readsync(handle, 2, buffer, 3, 100), 3);
    EXPECT_EQ(std::string(buffer, 3), "234");
    EXPECT_EQ(memory.Seeks(), 3);  // once more for offset 50, once for 2
    FILESYS_closesync(handle, 100);
}

// Headers larger than the first 2 KB are read in a second part; the member records run out cleanly.
TEST_F(BigVfs, LargeHeaderAndMemberRecordsRunningOut) {
    ArchiveWriter writer(ArchiveWriter::Kind::C0FB);
    for (int i = 0; i < 150; ++i) {
        writer.Add("member_with_a_long_name_" + std::to_string(i), "data" + std::to_string(i));
    }
    ASSERT_GT(writer.HeaderSize(), 2048u);
    memory.AddFile("big.big", writer.Build());
    ASSERT_EQ(TarnFile::BigVFS::AddArchiveFromFile("mem:big.big", 0), 0);
    EXPECT_EQ(driver->Archive(0)->position, writer.HeaderSize());
    EXPECT_EQ(ReadWhole("member_with_a_long_name_149"), "data149");

    std::vector<int> handles;
    for (int i = 0; i < kMembers; ++i) {
        handles.push_back(FILESYS_opensync(("member_with_a_long_name_" + std::to_string(i)).c_str(), 1, 100));
        EXPECT_NE(handles.back(), 0);
    }
    Testing::ReportCapture capture;
    EXPECT_EQ(FILESYS_opensync("member_with_a_long_name_9", 1, 100), 0);
    EXPECT_TRUE(capture.Contains("every member record is in use"));
    for (int handle : handles) {
        FILESYS_closesync(handle, 100);
    }
    EXPECT_EQ(driver->OpenMemberCount(), 0);
    EXPECT_EQ(ReadWhole("member_with_a_long_name_9"), "data9");
}

// Archives whose header cannot be trusted are not registered, and members outside their archive are
// refused (the loose disc file is read instead); nothing is read outside the archive.
TEST_F(BigVfs, CorruptArchivesAreRefused) {
    Testing::ReportCapture capture;
    memory.AddFile("magic.big", "NOPE this is not an archive at all");
    EXPECT_EQ(TarnFile::BigVFS::AddArchiveFromFile("mem:magic.big", 0), -1);
    EXPECT_EQ(TarnFile::BigVFS::AddArchiveFromFile("mem:absent.big", 0), -1);

    // The header claims more bytes than the file holds.
    std::string cut = ArchiveWriter().Add("x", "1234").Build();
    cut[13] = 0x7F;
    memory.AddFile("cut.big", cut);
    EXPECT_EQ(TarnFile::BigVFS::AddArchiveFromFile("mem:cut.big", 0), -1);
    EXPECT_TRUE(capture.Contains("header larger than the archive"));

    // A member whose size runs past the end of the archive.
    ArchiveWriter writer;
    writer.Add("fine", "ok").Add("past", "zz");
    std::string past = writer.Build();
    past[writer.EntryPosition(1) + 7] = 3;  // size 2 -> 3: one byte beyond the file
    memory.AddFile("past.big", past);
    ASSERT_EQ(TarnFile::BigVFS::AddArchiveFromFile("mem:past.big", 0), 0);
    disc.Write("past", "loose");
    EXPECT_EQ(ReadWhole("fine"), "ok");
    EXPECT_EQ(ReadWhole("past"), "loose");
    EXPECT_TRUE(capture.Contains("lies outside"));
    EXPECT_EQ(driver->ArchiveCount(), 1);
}

// A header-size field the heap cannot serve, or beyond any archive, refuses the archive with one
// line; the request never reaches a heap whose failure would stop the program.
TEST_F(BigVfs, HeaderSizesFromTheFileNeverStopTheProgram) {
    heap.SetCapacity(64u << 10);
    const struct {
        u32 headerSize;
        const char* line;
    } cases[] = {
        {1u << 20, "no memory for the header"},
        {90u << 20, "header size beyond any archive"},
    };
    for (const auto& c : cases) {
        std::string bytes = ArchiveWriter().Add("x", "1234").Build();
        for (int i = 0; i < 4; ++i) {
            bytes[12 + i] = static_cast<char>(c.headerSize >> (24 - 8 * i));
        }
        bytes.resize(std::min<u32>(c.headerSize, 1u << 20));
        memory.AddFile("large.big", bytes);
        Testing::ReportCapture capture;
        EXPECT_EQ(TarnFile::BigVFS::AddArchiveFromFile("mem:large.big", 0), -1) << c.line;
        EXPECT_EQ(heap.FatalRequests(), 0) << c.line;
        const std::string text = capture.Text();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
    }
    EXPECT_EQ(driver->ArchiveCount(), 0);
}

}  // namespace
