#include "platform/cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "testing/report_capture.h"

namespace {

class LockedCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::size_t i = 0; i < sizeof memory; ++i) memory[i] = static_cast<u8>(i * 7 + 1);
        cache = static_cast<u8*>(LCGetBase());
        LCEnable();
        std::memset(cache, 0, LC_SIZE);
    }
    void TearDown() override { LCDisable(); }

    alignas(32) u8 memory[LC_SIZE + 64];
    alignas(32) u8 back[LC_SIZE + 64] = {};
    u8* cache = nullptr;
};

// Loads and stores copy whole 32-byte blocks, one transaction per 128 blocks, done on return.
TEST_F(LockedCacheTest, TransfersCopyWholeBlocks) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(cache) % 32, 0u);
    EXPECT_EQ(LCLoadData(cache + 64, memory, 40), 1u);  // 40 bytes is two blocks
    LCQueueWait(0);
    EXPECT_EQ(std::memcmp(cache + 64, memory, 64), 0);
    EXPECT_EQ(cache[64 + 64], 0);

    EXPECT_EQ(LCLoadData(cache, memory, LC_SIZE), 4u);
    EXPECT_EQ(LCStoreData(back, cache, LC_SIZE), 4u);
    LCQueueWait(0);
    EXPECT_EQ(std::memcmp(back, memory, LC_SIZE), 0);
    EXPECT_EQ(LCStoreData(back, cache, 0), 0u);
}

// A transfer that is unaligned, leaves the locked cache or runs while it is disabled moves nothing.
TEST_F(LockedCacheTest, RefusesTransfersItCannotMake) {
    Testing::ReportCapture report;
    EXPECT_EQ(LCLoadData(cache + 1, memory, 32), 0u);
    EXPECT_EQ(LCLoadData(cache, memory + 8, 32), 0u);
    EXPECT_EQ(LCLoadData(cache + LC_SIZE - 32, memory, 64), 0u);
    EXPECT_EQ(LCStoreData(back, cache + LC_SIZE, 32), 0u);
    EXPECT_EQ(LCStoreData(back, memory, 32), 0u);  // both sides outside the cache
    EXPECT_EQ(LCLoadData(cache, memory, LC_SIZE + 32), 0u);
    LCDisable();
    EXPECT_EQ(LCLoadData(cache, memory, 32), 0u);
    EXPECT_TRUE(std::all_of(cache, cache + LC_SIZE, [](u8 b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(back, back + sizeof back, [](u8 b) { return b == 0; }));
    EXPECT_TRUE(report.Contains("refused"));
}

}  // namespace
