/*
 * Runs the console's NAND calls against a temporary host folder and checks both what the calls
 * return and what lands on the host disk. The fixture points the shared settings at that folder,
 * starts the layer, and puts the settings back afterwards. Tests write through one open handle,
 * read through another or straight from the host, and so can tell staged bytes from committed
 * ones. Settings must be in place before NANDInit, and a new start needs a reset first.
 */
#include "platform/nand.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/nand_test.h"
#include "platform/settings.h"
#include "testing/report_capture.h"
#include "testing/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using Platform::NandTest::Call;

// Goes around the NAND layer, so it shows what is really on the host disk. A file that cannot be
// opened reads as an empty string.
std::string ReadHost(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Nand : public ::testing::Test {
protected:
    // The order matters: the folder and game code are set first, the state of any earlier test is
    // dropped, and only then does NANDInit build the home directory from them.
    void SetUp() override {
        mSavedRoot = Platform::Settings().nandRoot;
        mSavedCode = Platform::Settings().gameCode;
        Platform::Settings().nandRoot = (mTemp.Path() / "nand").string();
        // The title folder is the hex code of each character: Q is 51, X is 58, 4 is 34 and E is
        // 45, which gives 51583445.
        Platform::Settings().gameCode = "QX4E";
        Platform::NandTest::Reset();
        ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
    }
    // The layer is reset while its folder is still the configured one; the settings, which outlive
    // the fixture, are restored after that.
    void TearDown() override {
        Platform::NandTest::Reset();
        Platform::Settings().nandRoot = mSavedRoot;
        Platform::Settings().gameCode = mSavedCode;
    }

    fs::path Root() const { return mTemp.Path() / "nand"; }
    // The game code QX4E gives the title folder 51583445.
    fs::path Home() const { return Root() / "title/00010000/51583445/data"; }

    // Creates a new file and commits its bytes by closing it. The name must not exist yet, since
    // NANDCreate answers EXISTS for a second one. A failed ASSERT leaves only this helper, not the
    // calling test.
    void Put(const char* name, const std::string& bytes, u8 permission = 0x30) {
        ASSERT_EQ(NANDCreate(name, permission, 0), NAND_RESULT_OK) << name;
        NANDFileInfo file{};
        ASSERT_EQ(NANDOpen(name, &file, NAND_ACCESS_WRITE), NAND_RESULT_OK) << name;
        ASSERT_EQ(NANDWrite(&file, bytes.data(), static_cast<u32>(bytes.size())), static_cast<s32>(bytes.size()));
        ASSERT_EQ(NANDClose(&file), NAND_RESULT_OK);
    }
    // Reads a whole file through the layer with a handle of its own, so it also works beside an
    // open writer. Failures come back as marker texts, which then show up in the caller's
    // comparison.
    std::string Get(const char* name) {
        NANDFileInfo file{};
        if (NANDOpen(name, &file, NAND_ACCESS_READ) != NAND_RESULT_OK) return "(no file)";
        u32 length = 0;
        NANDGetLength(&file, &length);
        std::string bytes(length, '\0');
        const s32 got = NANDRead(&file, bytes.data(), length);
        NANDClose(&file);
        return got == static_cast<s32>(length) ? bytes : "(short read)";
    }
    // Asks twice: a null buffer yields the number of names, the second call fills the buffer. A
    // failed first call gives "(failed)", so a caller can expect a refusal.
    std::vector<std::string> List(const char* path) {
        u32 count = 0;
        if (NANDReadDir(path, nullptr, &count) != NAND_RESULT_OK) return {"(failed)"};
        // Room for 12 characters and a terminator per name. The extra byte keeps the vector from
        // being empty for an empty folder, when data() could be null and the second call would
        // only count again.
        std::vector<char> names(count * 13 + 1);
        EXPECT_EQ(NANDReadDir(path, names.data(), &count), NAND_RESULT_OK);
        std::vector<std::string> listed;
        const char* at = names.data();
        // Names lie back to back, each ended by a zero byte, so the next one starts just past the
        // terminator.
        for (u32 i = 0; i < count; ++i, at += std::strlen(at) + 1) listed.push_back(at);
        return listed;
    }

    Testing::TempDir mTemp;
    std::string mSavedRoot;
    std::string mSavedCode;
};

TEST_F(Nand, HomeDirectoryIsInsideTheFolderAndCurrent) {
    char home[NAND_MAX_PATH] = {};
    ASSERT_EQ(NANDGetHomeDir(home), NAND_RESULT_OK);
    EXPECT_STREQ(home, "/title/00010000/51583445/data");
    EXPECT_TRUE(fs::is_directory(Home()));
    Put("save1", "abc");
    EXPECT_EQ(ReadHost(Home() / "save1"), "abc");
    // An absolute console path maps under the folder too.
    EXPECT_EQ(Get("/title/00010000/51583445/data/save1"), "abc");
    // Relative paths follow the current directory: the same file is now reached from /title
    // without the leading part.
    ASSERT_EQ(NANDChangeDir("/title"), NAND_RESULT_OK);
    EXPECT_EQ(Get("00010000/51583445/data/save1"), "abc");
}

// Paths that would leave the folder, or that no console path may be, are refused with one line each and
// touch nothing, inside or outside.
TEST_F(Nand, RefusesPathsThatLeaveTheFolder) {
    // Lies beside the NAND folder, with host links leading to it from the home directory. A path
    // that looks harmless as text can therefore still lead out.
    const fs::path outside = mTemp.Path() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "victim") << "keep";
    fs::create_directory_symlink(outside, Home() / "link");
    fs::create_symlink(outside / "victim", Home() / "filelink");
    // 64 characters with the slash, one over the path limit; its single name is over the
    // 12-character limit as well.
    const std::string longPath = "/" + std::string(63, 'a');
    struct Case {
        // "../data/x" would end up back in the home directory and is refused all the same: the
        // dots count, not where the path ends. "abcdefghijklm" has 13 characters, one too many.
        const char* path;
    } cases[] = {{".."}, {"../data/x"}, {"a/../../x"}, {"./x"}, {"link/victim"}, {"link/new"}, {"filelink"},
                 {"abcdefghijklm"}, {longPath.c_str()}, {"bad\nname"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Testing::ReportCapture report;
        NANDFileInfo file{};
        NANDStatus status{};
        EXPECT_EQ(NANDCreate(c.path, 0x30, 0), NAND_RESULT_INVALID);
        EXPECT_EQ(NANDOpen(c.path, &file, NAND_ACCESS_RW), NAND_RESULT_INVALID);
        EXPECT_EQ(NANDDelete(c.path), NAND_RESULT_INVALID);
        EXPECT_EQ(NANDGetStatus(c.path, &status), NAND_RESULT_INVALID);
        EXPECT_EQ(NANDChangeDir(c.path), NAND_RESULT_INVALID);
        u32 count = 0;
        EXPECT_EQ(NANDReadDir(c.path, nullptr, &count), NAND_RESULT_INVALID);
        const std::string text = report.Text();
        // Six calls, six lines. For "bad\nname" this also proves that the newline in the path is
        // not printed raw, as that would add lines to the count.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
        std::size_t refusals = 0;
        for (std::size_t at = text.find("NAND: refused"); at != std::string::npos; at = text.find("NAND: refused", at + 1)) {
            ++refusals;
        }
        EXPECT_EQ(refusals, 6u) << text;
    }
    EXPECT_EQ(ReadHost(outside / "victim"), "keep");
    // The victim is the one entry; a create that followed "link/new" would have left a second.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    // A name of exactly 12 characters and a path of 63 are fine.
    Put("abcdefghijkl", "x");
    const std::string deep = "/d1/" + std::string(12, 'c');
    EXPECT_EQ(NANDCreate(deep.c_str(), 0x30, 0), NAND_RESULT_NOEXISTS);  // its folder is missing, not refused
    // The symbolic links are not listed either.
    EXPECT_EQ(List("."), (std::vector<std::string>{"(failed)"}));  // "." itself is refused
    char home[NAND_MAX_PATH];
    NANDGetHomeDir(home);
    EXPECT_EQ(List(home), (std::vector<std::string>{"abcdefghijkl"}));
}

// A file opened for writing keeps its old bytes for every reader until it is closed.
TEST_F(Nand, WritesReplaceTheFileOnlyAtClose) {
    Put("save", std::string(20000, 'a'));
    NANDFileInfo writer{};
    // Opening without NAND_ACCESS_REPLACE stages a copy of the current bytes, with the position at
    // the start, so the four bytes written next overwrite the first four.
    ASSERT_EQ(NANDOpen("save", &writer, NAND_ACCESS_RW), NAND_RESULT_OK);
    u32 length = 0;
    ASSERT_EQ(NANDGetLength(&writer, &length), NAND_RESULT_OK);
    EXPECT_EQ(length, 20000u);  // the staged copy starts as the file
    ASSERT_EQ(NANDWrite(&writer, "bbbb", 4), 4);
    EXPECT_EQ(Get("save"), std::string(20000, 'a'));
    EXPECT_EQ(ReadHost(Home() / "save"), std::string(20000, 'a'));
    // The staged copy is not listed and no console path reaches it.
    char home[NAND_MAX_PATH];
    NANDGetHomeDir(home);
    EXPECT_EQ(List(home), (std::vector<std::string>{"save"}));
    // Only one writer at a time.
    NANDFileInfo second{};
    // The reader opened by Get above was let in while the writer was open; a second writer is
    // turned away.
    EXPECT_EQ(NANDOpen("save", &second, NAND_ACCESS_WRITE), NAND_RESULT_BUSY);
    // Reads of the writer see its own writes; the rest of the old file stays.
    ASSERT_EQ(NANDSeek(&writer, 0, NAND_SEEK_SET), 0);
    char head[6] = {};
    ASSERT_EQ(NANDRead(&writer, head, 5), 5);
    EXPECT_STREQ(head, "bbbba");
    ASSERT_EQ(NANDClose(&writer), NAND_RESULT_OK);
    EXPECT_EQ(Get("save"), "bbbb" + std::string(19996, 'a'));
    EXPECT_EQ(List(home), (std::vector<std::string>{"save"}));
}

TEST_F(Nand, ReplaceStartsEmptySoTheFileTakesTheNewLength) {
    Put("save", std::string(40000, 'a'));
    NANDFileInfo writer{};
    // With NAND_ACCESS_REPLACE the staged file starts empty. Without it the result would be "new"
    // followed by the remaining 39997 old bytes.
    ASSERT_EQ(NANDOpen("save", &writer, NAND_ACCESS_RW | NAND_ACCESS_REPLACE), NAND_RESULT_OK);
    ASSERT_EQ(NANDWrite(&writer, "new", 3), 3);
    EXPECT_EQ(Get("save"), std::string(40000, 'a'));
    ASSERT_EQ(NANDClose(&writer), NAND_RESULT_OK);
    EXPECT_EQ(Get("save"), "new");
}

// A write that never reaches its close leaves a staged copy; the next start removes it and says so, and
// the old file is whole.
TEST_F(Nand, StartRemovesTheLeftoverOfAnInterruptedWrite) {
    Put("save", "old");
    NANDFileInfo writer{};
    ASSERT_EQ(NANDOpen("save", &writer, NAND_ACCESS_WRITE), NAND_RESULT_OK);
    ASSERT_EQ(NANDWrite(&writer, "newer", 5), 5);
    // Simulate the process ending here: keep the staged file on the host, forget the layer's state.
    const fs::path staged = Home() / "save.nand-staged";
    ASSERT_TRUE(fs::exists(staged));
    const fs::path kept = mTemp.Path() / "kept";
    fs::copy_file(staged, kept);
    // The copy in "kept" is needed because the reset clears away the open writer's staged file.
    // copy_file throws if its target exists, so the next line relies on that too.
    Platform::NandTest::Reset();
    fs::copy_file(kept, staged);
    ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
    EXPECT_FALSE(fs::exists(staged));
    const Platform::NandStartReport start = Platform::NandLastStart();
    // Leftovers are given relative to the NAND folder, without a leading slash, unlike the console
    // path in homeDir.
    EXPECT_EQ(start.leftoversRemoved, (std::vector<std::string>{"title/00010000/51583445/data/save.nand-staged"}));
    EXPECT_EQ(start.homeDir, "/title/00010000/51583445/data");
    EXPECT_EQ(Get("save"), "old");
}

TEST_F(Nand, StartRefusesAFileAsTheFolder) {
    // SetUp has already started the layer on a good folder; the reset lets NANDInit run anew with
    // the changed setting.
    Platform::NandTest::Reset();
    std::ofstream(mTemp.Path() / "plain") << "x";
    Platform::Settings().nandRoot = (mTemp.Path() / "plain").string();
    EXPECT_EQ(NANDInit(), NAND_RESULT_FATAL_ERROR);
    EXPECT_NE(Platform::NandLastStart().problem.find("not a folder"), std::string::npos);
    char home[NAND_MAX_PATH];
    // After a failed start the other calls answer with the fatal error too, instead of working on
    // a folder that is not there.
    EXPECT_EQ(NANDGetHomeDir(home), NAND_RESULT_FATAL_ERROR);
    // A home directory that cannot be made: its first folder is a file.
    Platform::NandTest::Reset();
    fs::create_directories(mTemp.Path() / "blocked");
    std::ofstream(mTemp.Path() / "blocked/title") << "x";
    Platform::Settings().nandRoot = (mTemp.Path() / "blocked").string();
    EXPECT_EQ(NANDInit(), NAND_RESULT_FATAL_ERROR);
    EXPECT_NE(Platform::NandLastStart().problem.find("home directory"), std::string::npos);
}

TEST_F(Nand, FilesAndTheirLimits) {
    EXPECT_EQ(NANDCreate("a", 0x30, 0), NAND_RESULT_OK);
    EXPECT_EQ(NANDCreate("a", 0x30, 0), NAND_RESULT_EXISTS);
    NANDFileInfo file{};
    EXPECT_EQ(NANDOpen("missing", &file, NAND_ACCESS_READ), NAND_RESULT_NOEXISTS);
    // Permission: the owner's bits decide.
    Put("readonly", "r");
    NANDStatus status{};
    // Changing the status needs no write permission on the file: the later calls succeed even
    // while only the owner's read bit is set.
    status.permission = NAND_PERM_OWNER_READ;
    ASSERT_EQ(NANDSetStatus("readonly", &status), NAND_RESULT_OK);
    EXPECT_EQ(NANDOpen("readonly", &file, NAND_ACCESS_WRITE), NAND_RESULT_ACCESS);
    EXPECT_EQ(Get("readonly"), "r");
    ASSERT_EQ(NANDGetStatus("readonly", &status), NAND_RESULT_OK);
    EXPECT_EQ(status.permission, NAND_PERM_OWNER_READ);
    status.permission = NAND_PERM_OWNER_WRITE;
    ASSERT_EQ(NANDSetStatus("readonly", &status), NAND_RESULT_OK);
    EXPECT_EQ(NANDOpen("readonly", &file, NAND_ACCESS_READ), NAND_RESULT_ACCESS);
    status.permission = 0x3C;
    status.attribute = 8;
    ASSERT_EQ(NANDSetStatus("readonly", &status), NAND_RESULT_OK);
    // A fresh struct, so the values compared must come from the call and not from the ones just
    // set.
    NANDStatus again{};
    ASSERT_EQ(NANDGetStatus("readonly", &again), NAND_RESULT_OK);
    EXPECT_EQ(again.permission, 0x3C);
    EXPECT_EQ(again.attribute, 8);
    // Seeking: inside the file and to its end; past it is refused.
    Put("ten", "0123456789");
    ASSERT_EQ(NANDOpen("ten", &file, NAND_ACCESS_READ), NAND_RESULT_OK);
    // The file has 10 bytes, so 10 is its end and 11 is past it. From the end, -3 gives 7; from
    // there, -8 would give -1 and is refused.
    EXPECT_EQ(NANDSeek(&file, 10, NAND_SEEK_SET), 10);
    EXPECT_EQ(NANDSeek(&file, 11, NAND_SEEK_SET), NAND_RESULT_INVALID);
    EXPECT_EQ(NANDSeek(&file, -3, NAND_SEEK_END), 7);
    EXPECT_EQ(NANDSeek(&file, -8, NAND_SEEK_CUR), NAND_RESULT_INVALID);
    char c = 0;
    // Reading '7' shows that the refused seek left the position at 7.
    EXPECT_EQ(NANDRead(&file, &c, 1), 1);
    EXPECT_EQ(c, '7');
    EXPECT_EQ(NANDWrite(&file, "x", 1), NAND_RESULT_ACCESS);
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
    // The first close ends the handle, so closing it again is an error and not a silent success.
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_INVALID);
    // At most NAND_MAX_OPEN files are open at once.
    std::vector<NANDFileInfo> open(NAND_MAX_OPEN);
    for (NANDFileInfo& each : open) ASSERT_EQ(NANDOpen("ten", &each, NAND_ACCESS_READ), NAND_RESULT_OK);
    EXPECT_EQ(NANDOpen("ten", &file, NAND_ACCESS_READ), NAND_RESULT_MAXFD);
    for (NANDFileInfo& each : open) NANDClose(&each);
    // Deleting a folder deletes what it holds.
    ASSERT_EQ(NANDDelete("ten"), NAND_RESULT_OK);
    EXPECT_EQ(NANDDelete("ten"), NAND_RESULT_NOEXISTS);
    // Made directly on the host and two levels deep, so the delete must work through nested
    // folders. The home directory around them has to stay.
    fs::create_directories(Home() / "sub/deeper");
    std::ofstream(Home() / "sub/deeper/f") << "x";
    ASSERT_EQ(NANDDelete("sub"), NAND_RESULT_OK);
    EXPECT_FALSE(fs::exists(Home() / "sub"));
    EXPECT_TRUE(fs::exists(Home()));
}

TEST_F(Nand, ListingCountsAndCopiesNames) {
    Put("b", "1");
    Put("a", "2");
    fs::create_directories(Home() / "folder");
    // 18 characters, made on the host: no console path could name it, so the listing leaves it
    // out. The others come back sorted, although "b" was created before "a".
    std::ofstream(Home() / "much-too-long-name") << "x";
    char home[NAND_MAX_PATH];
    NANDGetHomeDir(home);
    EXPECT_EQ(List(home), (std::vector<std::string>{"a", "b", "folder"}));
    // A list shorter than the names gets the first ones only.
    char two[8] = {};
    // Goes in as the number of names wanted and comes back as the number copied.
    u32 count = 2;
    ASSERT_EQ(NANDReadDir(home, two, &count), NAND_RESULT_OK);
    EXPECT_EQ(count, 2u);
    // Both strings are built with an explicit length, since the zero bytes between the names would
    // otherwise cut them short.
    EXPECT_EQ(std::string(two, 4), std::string("a\0b\0", 4));
}

// The space the flash reports follows the quotas and the files in the home directory.
TEST_F(Nand, SpaceChecksFollowTheQuotas) {
    // In order: blocks and files for the whole system, then blocks and files for the home
    // directory. The file below takes 2 of the 20 home blocks, being one byte over 16384, and 1 of
    // the 5 files, which leaves 18 and 4.
    Platform::NandTest::SetQuota({100, 50, 20, 5});
    Put("one", std::string(16385, 'x'));  // two blocks, one file
    u32 blocks = 0, files = 0;
    ASSERT_EQ(NANDGetAvailableArea(&blocks, &files), NAND_RESULT_OK);
    EXPECT_EQ(blocks, 18u);
    EXPECT_EQ(files, 4u);
    struct Case {
        // Asking for exactly what is left passes, one more fails. 101 blocks exceed both the 18
        // left at home and the system's 100, so both flags are set; 51 files do the same against 4
        // and 50.
        u32 blocks, files, answer;
    } cases[] = {{18, 4, 0},
                 {19, 4, NAND_CHECK_HOME_NO_SPACE},
                 {18, 5, NAND_CHECK_HOME_NO_INODE},
                 {101, 4, NAND_CHECK_HOME_NO_SPACE | NAND_CHECK_SYS_NO_SPACE},
                 {1, 51, NAND_CHECK_HOME_NO_INODE | NAND_CHECK_SYS_NO_INODE}};
    for (const Case& c : cases) {
        // Starts as a value no case expects, so that an answer of 0 must have been written by the
        // call.
        u32 answer = 0xFF;
        ASSERT_EQ(NANDCheck(c.blocks, c.files, &answer), NAND_RESULT_OK);
        EXPECT_EQ(answer, c.answer) << c.blocks << " blocks, " << c.files << " files";
    }
    // Now the system limit of 3 blocks is the tighter one: 4 blocks still fit the 18 left at home,
    // so only the system flag appears.
    Platform::NandTest::SetQuota({3, 50, 20, 5});
    u32 answer = 0;
    ASSERT_EQ(NANDCheck(4, 1, &answer), NAND_RESULT_OK);
    EXPECT_EQ(answer, NAND_CHECK_SYS_NO_SPACE);
}

TEST_F(Nand, InjectedResultsAndShortReads) {
    Put("f", "abcdef");
    // The last argument is the number of calls let through before the injected result is given
    // once; left out, the very next call gets it.
    Platform::NandTest::InjectResult(Call::Open, NAND_RESULT_CORRUPT, 1);
    NANDFileInfo file{};
    ASSERT_EQ(NANDOpen("f", &file, NAND_ACCESS_READ), NAND_RESULT_OK);  // the one skipped
    NANDFileInfo second{};
    EXPECT_EQ(NANDOpen("f", &second, NAND_ACCESS_READ), NAND_RESULT_CORRUPT);
    Platform::NandTest::InjectResult(Call::Read, NAND_RESULT_ECC_CRIT);
    char bytes[6] = {};
    EXPECT_EQ(NANDRead(&file, bytes, 6), NAND_RESULT_ECC_CRIT);
    Platform::NandTest::SetShortReads(4);
    // Capped at 4 of the 6 bytes asked for. They are the first four, so the failed read before did
    // not move the position.
    EXPECT_EQ(NANDRead(&file, bytes, 6), 4);
    EXPECT_EQ(std::string(bytes, 4), "abcd");
    NANDClose(&file);
    // A close that fails commits nothing.
    ASSERT_EQ(NANDOpen("f", &file, NAND_ACCESS_WRITE), NAND_RESULT_OK);
    NANDWrite(&file, "zz", 2);
    Platform::NandTest::InjectResult(Call::Close, NAND_RESULT_CORRUPT);
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_CORRUPT);
    // The cap holds until it is lifted; with it still on, Get would answer "(short read)" for the
    // six bytes.
    Platform::NandTest::SetShortReads(0);
    EXPECT_EQ(Get("f"), "abcdef");
    EXPECT_FALSE(fs::exists(Home() / "f.nand-staged"));
    // So does a close that discards.
    ASSERT_EQ(NANDOpen("f", &file, NAND_ACCESS_WRITE), NAND_RESULT_OK);
    NANDWrite(&file, "zz", 2);
    // Discarding reports success, as dropping the staged bytes is what was asked. The open before
    // it also shows that the failed close had released the file for a new writer.
    EXPECT_EQ(NANDCloseDiscard(&file), NAND_RESULT_OK);
    EXPECT_EQ(Get("f"), "abcdef");
    EXPECT_FALSE(fs::exists(Home() / "f.nand-staged"));
}

// Needs no fixture, as it checks only the bytes of a struct in memory and never starts the layer.
TEST(NandBanner, LayoutIsBigEndianAtItsOffsets) {
    static_assert(offsetof(NANDBanner, flag) == 4 && offsetof(NANDBanner, iconSpeed) == 8 &&
                  offsetof(NANDBanner, reserved) == 10 && offsetof(NANDBanner, comment) == 32 &&
                  offsetof(NANDBanner, bannerTexture) == 160 && offsetof(NANDBanner, iconTexture) == 160 + 24576);
    auto banner = std::make_unique<NANDBanner>();
    // Filled with a nonzero pattern first, so every zero found below must have been written by
    // NANDInitBanner.
    std::memset(banner.get(), 0xEE, sizeof(NANDBanner));
    NANDInitBanner(banner.get(), NAND_BANNER_FLAG_ANIM_BOUNCE, u"Hi", nullptr);
    const u8* bytes = reinterpret_cast<const u8*>(banner.get());
    // The four letters, then the flag as a 32-bit value with its low byte 0x10 last, then an icon
    // speed of zero at bytes 8 and 9.
    const u8 head[] = {'Q', 'B', 'N', '1', 0, 0, 0, 0x10, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, head, sizeof head), 0);
    // Two bytes per character, high byte first: 'H' is at 32 and 33, 'i' at 34 and 35, and the
    // text ends with a zero at 36.
    EXPECT_EQ(bytes[32], 0);
    EXPECT_EQ(bytes[33], 'H');
    EXPECT_EQ(bytes[35], 'i');
    EXPECT_EQ(bytes[36], 0);
    EXPECT_EQ(bytes[61599], 0);  // everything else zero
    // Each icon has two bits in a 16-bit value, icon 0 lowest. Speed 3 for icon 0 gives 0x0003, 2
    // for icon 1 gives 0x0008 and 1 for icon 7 gives 0x4000. Together that is 0x400B, stored as
    // 0x40 and 0x0B.
    NANDSetIconSpeed(banner.get(), 0, 3);
    NANDSetIconSpeed(banner.get(), 1, 2);
    NANDSetIconSpeed(banner.get(), 7, 1);
    EXPECT_EQ(bytes[8], 0x40);
    EXPECT_EQ(bytes[9], 0x0B);
}

}  // namespace
