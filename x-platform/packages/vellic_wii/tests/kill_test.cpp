// A save killed at any byte leaves the previous save loadable: a child process saves over a good save and
// is killed after N bytes reach the flash; the next start must find the old save whole (or, once the
// save got through, the new one), and nothing else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <vector>

#include "rev/REVSaveFile.h"
#include "testing/save_file_writer.h"
#include "vellic_fixture.h"

namespace {

using namespace Vellic;

std::vector<u8> Filled(std::size_t size, u8 seed) {
    std::vector<u8> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<u8>(seed ^ (i * 13) ^ (i >> 9));
    return bytes;
}

class KilledSave : public VellicTest::FlashFolder {
protected:
    // The byte counts to stop at: a few around each block boundary, a stride through the file, the end
    // (after the last write, before the rename) and just past it (no kill), and with `everyHeaderByte`
    // every byte of the system, file and user headers.
    static std::vector<u64> StopPoints(u64 total, bool everyHeaderByte) {
        std::set<u64> points;
        for (u64 n = 0; everyHeaderByte && n <= 8 + 28 + 56 + 4; ++n) points.insert(n);
        for (u64 n = 0; n <= 4; ++n) points.insert(n);
        for (u64 boundary = 16384; boundary <= total; boundary += 16384) {
            for (u64 n = boundary - 3; n <= boundary + 3; ++n) points.insert(n);
        }
        for (u64 n = 0; n < total; n += 4099) points.insert(n);
        points.insert(total - 1);
        points.insert(total);
        points.insert(total + 1);
        return {points.begin(), points.end()};
    }

    void Run(u32 oldBody, u32 newBody, bool everyHeaderByte) {
        const std::vector<u8> header = Filled(56, 1);
        const std::vector<u8> oldBytes = Testing::SaveFileWriter().UserHeader(header).UserBody(Filled(oldBody, 2)).Bytes();
        const std::vector<u8> newBodyBytes = Filled(newBody, 3);
        const std::vector<u8> newBytes = Testing::SaveFileWriter().UserHeader(header).UserBody(newBodyBytes).Bytes();
        const u64 total = newBytes.size();  // the driver writes whole blocks
        for (const u64 stop : StopPoints(total, everyHeaderByte)) {
            SCOPED_TRACE(testing::Message() << "stopped after " << stop << " of " << total << " bytes");
            PutHost("TYV20", oldBytes);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                Platform::NandTest::Reset();
                if (NANDInit() != NAND_RESULT_OK) _exit(3);
                REVDriver driver(mSystem);
                Platform::NandTest::StopAfterBytesWritten(stop);
                const ICardResult result = WriteSaveFile(driver, "TYV20", REV_FILE_PERM_OWNER, header.data(), 56,
                                                         newBodyBytes.data(), newBody);
                _exit(result == CR_SUCCESS ? 0 : 4);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            EXPECT_EQ(killed, stop <= total);
            if (!killed) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            }

            // The next start: leftovers go, and the save on flash is one whole save.
            Platform::NandTest::Reset();
            ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
            REVDriver driver(mSystem);
            std::vector<u8> readHeader(56), readBody(std::max(oldBody, newBody));
            SaveFileContents contents;
            ASSERT_EQ(ReadSaveFile(driver, "TYV20", readHeader.data(), 56, readBody.data(),
                                   static_cast<u32>(readBody.size()), &contents),
                      SaveFileCheck::Good);
            EXPECT_EQ(HostBytes("TYV20"), killed ? oldBytes : newBytes);
            EXPECT_EQ(contents.bodySize, killed ? oldBody : newBody);
            FindInfoStruct found;
            EXPECT_EQ(driver.StartListing(&found), 1);
            EXPECT_EQ(driver.FindNext(), CR_SUCCESS);
            EXPECT_STREQ(found.fileName, "TYV20");
            EXPECT_EQ(driver.FindNext(), CR_NOFILE);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Home()), std::filesystem::directory_iterator()), 1);
            if (HasFailure()) return;
        }
    }
};

TEST_F(KilledSave, OverASaveOfTheSameLength) { Run(40000, 40000, true); }
TEST_F(KilledSave, OverAShorterSave) { Run(100, 40000, false); }
TEST_F(KilledSave, OverALongerSave) { Run(40000, 100, false); }

}  // namespace
