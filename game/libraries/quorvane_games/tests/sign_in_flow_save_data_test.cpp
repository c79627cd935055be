// The sign-in flow's save record: defaults of a new save, its 16 stored bytes, a short save.
#include <gtest/gtest.h>

#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "Frontend/Flows/SignInFlowSaveData.h"
#include "Profile/SaveRecords.h"
#include "qd_core/MemoryStream.h"
#include "testing/byte_writer.h"

namespace {

// These tests run the one global sign-in record through SetDefaults, Serialise and Deserialise,
// using in-memory streams in place of real storage. Serialise is checked byte by byte, and
// Deserialise is then fed good, out-of-range and truncated input. Because the tests share that
// global, TearDown puts the defaults back; the short-save test relies on this for the slots it
// doesn't set.
class SignInFlowSaveDataTest : public ::testing::Test {
protected:
    void TearDown() override { gSignInFlowSaveData.SetDefaults(); }
};

TEST_F(SignInFlowSaveDataTest, IsOneRecordOfTheWholeSaveInTheSaveList) {
    EXPECT_EQ(gSignInFlowSaveData.mProfileIndex, -1);
    RegisterSaveRecords();
    bool listed = false;
    for (const ISaveData* record = gSaveDataList; record != nullptr; record = record->mNext) {
        listed = listed || record == &gSignInFlowSaveData;
    }
    EXPECT_TRUE(listed);
}

TEST_F(SignInFlowSaveDataTest, ANewSaveHoldsNoProfileInEverySlot) {
    gSignInFlowSaveData.mActiveProfiles[2] = 7;
    gSignInFlowSaveData.SetDefaults();
    // The buffer starts as zeros, so each 0xFF must come from Serialise.
    std::vector<u8> bytes(16);
    MemoryOutputStream out(bytes.data(), 16);
    gSignInFlowSaveData.Serialise(out);
    EXPECT_EQ(bytes, std::vector<u8>(16, 0xFF));
}

TEST_F(SignInFlowSaveDataTest, SlotsAreStoredAsFourBigEndianWordsAndReadBackInOrder) {
    const u32 slots[] = {0x00000001u, 0x00000067u, 0xFFFFFFFFu, 0x00000063u};
    Testing::ByteWriter expected;
    for (u32 i = 0; i < 4; ++i) {
        gSignInFlowSaveData.mActiveProfiles[i] = slots[i];
        expected.BE32(slots[i]);
    }
    // Four bytes more than the record needs, so a count of 16 shows Serialise stopping by itself,
    // not at the buffer's end.
    std::vector<u8> bytes(20, 0xEE);
    MemoryOutputStream out(bytes.data(), static_cast<s32>(bytes.size()));
    gSignInFlowSaveData.Serialise(out);
    ASSERT_EQ(out.BytesWritten(), 16);
    EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + 16), expected.Data());
    // The low byte comes last in a big-endian word: slot 1 fills bytes 4 to 7, slot 3 bytes 12 to
    // 15.
    EXPECT_EQ(bytes[7], 0x67);
    EXPECT_EQ(bytes[15], 0x63);

    // Wipes the slots so the read-back can't pass on values left from the write.
    gSignInFlowSaveData.SetDefaults();
    MemoryInputStream in(expected.Data().data(), static_cast<s32>(expected.Size()));
    ASSERT_TRUE(gSignInFlowSaveData.Deserialise(in));
    EXPECT_EQ(in.BytesRead(), 16);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(gSignInFlowSaveData.mActiveProfiles[i], slots[i]) << i;
    }
}

// A stored slot from the flash names a profile only below 104: 104 and above read as none.
TEST_F(SignInFlowSaveDataTest, AStoredSlotThatNamesNoProfileReadsAsNone) {
    Testing::ByteWriter stored;
    // Both sides of the limit, then 0x80000001, which is negative as a signed value and would pass
    // a signed "below 104" check.
    stored.BE32(103).BE32(104).BE32(0x0A0B0C0D).BE32(0x80000001);
    MemoryInputStream in(stored.Data().data(), static_cast<s32>(stored.Size()));
    ASSERT_TRUE(gSignInFlowSaveData.Deserialise(in));
    EXPECT_EQ(gSignInFlowSaveData.mActiveProfiles[0], 103u);
    for (u32 i = 1; i < 4; ++i) {
        EXPECT_EQ(gSignInFlowSaveData.mActiveProfiles[i], 0xFFFFFFFFu) << i;
    }
}

TEST_F(SignInFlowSaveDataTest, AShortSaveIsReportedAndLeavesTheRecordAsItWas) {
    gSignInFlowSaveData.mActiveProfiles[0] = 3;
    Testing::ByteWriter truncated;
    // Three whole words are readable, so storing slots while reading would leave 1 and 2 in the
    // first two.
    truncated.BE32(1).BE32(2).BE32(3).U8(0).U8(0).U8(4);  // 15 bytes
    Morwel::PlatformTraceCapture trace;
    MemoryInputStream in(truncated.Data().data(), static_cast<s32>(truncated.Size()));
    EXPECT_FALSE(gSignInFlowSaveData.Deserialise(in));
    EXPECT_TRUE(trace.Contains("SignInFlowSaveData::Deserialise - WARNING"));
    EXPECT_EQ(gSignInFlowSaveData.mActiveProfiles[0], 3u);
    EXPECT_EQ(gSignInFlowSaveData.mActiveProfiles[1], 0xFFFFFFFFu);
}

}  // namespace
