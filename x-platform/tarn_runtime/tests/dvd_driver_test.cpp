#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "file/RevDvdFileDeviceDriver.h"
#include "filesys_fixture.h"
#include "platform/dvd.h"
#include "testing/report_capture.h"

namespace {

using TarnTest::FileSystemFixture;

constexpr std::uintptr_t AlignDown(std::uintptr_t value) {
    return value & ~std::uintptr_t{31};
}

// What the drive is asked for by a read of n bytes at file position p into destination d.
struct Expected {
    int bounce = 0;        // transfers into the bounce buffer
    u32 directLength = 0;  // bytes of the one direct transfer, 0 for none
    u32 directPosition = 0;
};

Expected Expect(u32 p, u32 n, std::uintptr_t d) {
    Expected e;
    if (n == 0) {
        return e;
    }
    if (n < 32) {
        e.bounce = 1;
        return e;
    }
    const u32 head = p % 32 != 0 ? 32 - p % 32 : 0;
    const std::uintptr_t afterHead = d + head;
    const std::uintptr_t endDown = AlignDown(d + n);
    if (afterHead % 32 == 0 && afterHead < endDown) {
        e.directLength = static_cast<u32>(endDown - afterHead);
        e.directPosition = p + head;
    }
    const u32 tail = n - head - e.directLength;
    e.bounce = (head != 0 ? 1 : 0) + static_cast<int>((tail + 16383) / 16384);
    return e;
}

class DiscDriver : public FileSystemFixture {
protected:
    void SetUp() override {
        FileSystemFixture::SetUp();
        Platform::DvdRecordTransfers(true);
    }
    void TearDown() override {
        Platform::DvdRecordTransfers(false);
        FileSystemFixture::TearDown();
    }
    static s32 Open(const char* name) {
        s32 parent = 0;
        return RevDvd_fdd.Open(name, 1, &parent);
    }
    // Reads through the driver into `dest` and checks the bytes, the guard bytes around them and the
    // transfers the drive was asked for.
    void CheckRead(s32 handle, const std::string& data, u32 position, u32 bytes, u8* dest, const std::string& what) {
        const u32 count = position >= data.size() ? 0 : std::min<u32>(bytes, static_cast<u32>(data.size()) - position);
        RevDvd_fdd.Seek(handle, position, 0, &RevDvd_fdd, handle);
        Platform::DvdTakeTransfers();
        const s32 read = RevDvd_fdd.Read(handle, dest, bytes, &RevDvd_fdd, handle);
        ASSERT_EQ(read, static_cast<s32>(count)) << what;
        ASSERT_EQ(std::string(reinterpret_cast<char*>(dest), count), data.substr(std::min<std::size_t>(position, data.size()), count)) << what;
        for (int i = 1; i <= 32; ++i) {
            ASSERT_EQ(dest[-i], 0xCC) << what;
            ASSERT_EQ(dest[count + static_cast<u32>(i) - 1], 0xCC) << what;
        }
        const Expected e = Expect(position, count, reinterpret_cast<std::uintptr_t>(dest));
        int bounce = 0;
        int direct = 0;
        void* bounceBuffer = nullptr;
        lastTransfers = Platform::DvdTakeTransfers();
        for (const Platform::DvdTransfer& t : lastTransfers) {
            EXPECT_EQ(t.prio, 2) << what;
            EXPECT_EQ(t.offset % 32, 0u) << what;
            const auto at = reinterpret_cast<std::uintptr_t>(t.addr);
            if (at >= reinterpret_cast<std::uintptr_t>(dest) && at < reinterpret_cast<std::uintptr_t>(dest) + count) {
                ++direct;
                EXPECT_EQ(t.length, e.directLength) << what;
                EXPECT_EQ(t.offset, e.directPosition) << what;
            } else {
                ++bounce;
                EXPECT_LE(t.length, 16384u) << what;
                EXPECT_TRUE(bounceBuffer == nullptr || bounceBuffer == t.addr) << what;
                bounceBuffer = t.addr;
            }
        }
        EXPECT_EQ(bounce, e.bounce) << what;
        EXPECT_EQ(direct, e.directLength != 0 ? 1 : 0) << what;
    }

    std::vector<Platform::DvdTransfer> lastTransfers;
};

// Reads of any length at any position into any destination give the file's bytes, with one head
// transfer for an unaligned position, one direct transfer when position and destination agree modulo
// 32, and the rest through the bounce buffer in pieces of at most 16 KB.
TEST_F(DiscDriver, ReadsAnyRangeIntoAnyDestination) {
    const std::string data = Pattern(100003, 9);
    disc.Write("big.bin", data);
    const s32 handle = Open("dvd:/big.bin");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(RevDvd_fdd.Getsize(handle), data.size());

    std::vector<u8> memory(80000 + 128);
    u8* aligned = reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(memory.data()) + 63) & ~std::uintptr_t{31});
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i) {
        const u32 position = std::uniform_int_distribution<u32>(0, static_cast<u32>(data.size()) + 40)(random);
        const u32 bytes = i % 2 == 0 ? std::uniform_int_distribution<u32>(0, 100)(random)
                                     : std::uniform_int_distribution<u32>(0, 70000)(random);
        const u32 shift = std::uniform_int_distribution<u32>(0, 31)(random);
        std::fill(memory.begin(), memory.end(), 0xCC);
        CheckRead(handle, data, position, bytes, aligned + shift,
                  "read " + std::to_string(bytes) + " at " + std::to_string(position) + " shift " + std::to_string(shift));
        if (HasFatalFailure()) {
            return;
        }
    }
    RevDvd_fdd.Close(handle);
}

// The drive's requests for the reads that the disc driver is known for.
TEST_F(DiscDriver, TransfersOfKnownReads) {
    const std::string data = Pattern(70000, 8);
    disc.Write("f.bin", data);
    const s32 handle = Open("/f.bin");
    ASSERT_GE(handle, 0);
    std::vector<u8> memory(70000 + 128, 0xCC);
    u8* aligned = reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(memory.data()) + 63) & ~std::uintptr_t{31});

    struct Case {
        u32 position;
        u32 bytes;
        std::vector<std::pair<u32, u32>> transfers;  // (length, file position)
    };
    const Case cases[] = {
        {5, 10, {{32, 0}}},                // one bounce transfer; bytes 5 to 14 copied
        {40, 100, {{32, 32}, {96, 64}}},   // head, then the rest through the bounce buffer
        {0, 65536, {{65536, 0}}},          // one direct transfer
        {70000, 100, {}},                  // at the end: nothing
    };
    for (const Case& c : cases) {
        std::fill(memory.begin(), memory.end(), 0xCC);
        CheckRead(handle, data, c.position, c.bytes, aligned, std::to_string(c.bytes) + " at " + std::to_string(c.position));
        std::vector<std::pair<u32, u32>> got;
        for (const Platform::DvdTransfer& t : lastTransfers) {
            got.emplace_back(t.length, t.offset);
        }
        EXPECT_EQ(got, c.transfers) << c.bytes << " at " << c.position;
    }

    // Seeking 0 back from the end leaves nothing to read; seeking forward adds to the position.
    RevDvd_fdd.Seek(handle, 0, 2, &RevDvd_fdd, handle);
    EXPECT_EQ(RevDvd_fdd.Read(handle, aligned, 16, &RevDvd_fdd, handle), 0);
    RevDvd_fdd.Seek(handle, 10, 0, &RevDvd_fdd, handle);
    RevDvd_fdd.Seek(handle, 5, 1, &RevDvd_fdd, handle);
    EXPECT_EQ(RevDvd_fdd.Read(handle, aligned, 4, &RevDvd_fdd, handle), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(aligned), 4), data.substr(15, 4));
    RevDvd_fdd.Close(handle);
}

// The prefix and the character after it are skipped; backslashes read as slashes.
TEST_F(DiscDriver, NamesOfDiscFiles) {
    disc.Write("Frontend_Data/data.big", "big");
    disc.Write("ata.big", "ata");
    struct Case {
        const char* name;
        bool opens;
    };
    const Case cases[] = {
        {"dvd:/Frontend_Data/data.big", true},
        {"/Frontend_Data/data.big", true},
        {"DVD:\\frontend_data\\DATA.BIG", true},
        {"dvd:Frontend_Data/data.big", false},
        {"dvd:data.big", true},  // loses its first character: "ata.big"
        {"dvd:", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const s32 handle = Open(c.name);
        EXPECT_EQ(handle >= 0, c.opens) << c.name;
        if (handle >= 0) {
            RevDvd_fdd.Close(handle);
        }
    }
}

// After the transfers the driver waits, 100 ms at a time, until the drive is ready again.
TEST_F(DiscDriver, WaitsForTheDrive) {
    const std::string data = Pattern(64, 3);
    disc.Write("f.bin", data);
    const s32 handle = Open("/f.bin");
    ASSERT_GE(handle, 0);
    Platform::DvdScriptDriveStatus({{DVD_STATE_WAITING, 2}});
    alignas(32) u8 buffer[64];
    const OSTime before = OSGetTime();
    EXPECT_EQ(RevDvd_fdd.Read(handle, buffer, 64, &RevDvd_fdd, handle), 64);
    EXPECT_GE(OSGetTime() - before, OSMillisecondsToTicks(200));
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
    RevDvd_fdd.Close(handle);
}

// Every disc handle in use: the next open fails until one is closed.
TEST_F(DiscDriver, HandlesRunOut) {
    Testing::ReportCapture report;
    disc.Write("f.bin", "x");
    std::vector<s32> handles;
    for (int i = 0; i < gFileSysOpts.MaxOpenFiles; ++i) {
        handles.push_back(Open("/f.bin"));
        ASSERT_GE(handles.back(), 0);
    }
    EXPECT_EQ(Open("/f.bin"), -1);
    RevDvd_fdd.Close(handles.back());
    handles.back() = Open("/f.bin");
    EXPECT_GE(handles.back(), 0);
    for (s32 handle : handles) {
        RevDvd_fdd.Close(handle);
    }
}

}  // namespace
