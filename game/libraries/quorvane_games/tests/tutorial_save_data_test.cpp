// The tutorial save record: its 72 stored bytes, a short profile, and which profile a player's count
// comes from.
#include <gtest/gtest.h>

#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "Frontend/Flows/TutorialSaveData.h"
#include "Profile/QuorvaneProfileManager.h"
#include "qd_core/MemoryStream.h"
#include "testing/byte_writer.h"

namespace {

// The records, the profile manager and the main player's index are globals, so the fixture puts
// all three back to a known state around each test.
class TutorialSaveDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        gQuorvaneProfileManager.Reset();
        ISaveData::mMainPlayer_ProfileIndex = ISaveData::kFirstGuestProfile;
        for (s32 i = 0; i < ISaveData::kProfileCount; ++i) {
            gTutorial_SaveData[i].SetDefaults();
        }
    }
    // The same reset serves as clean-up, so later tests in the program do not see these counts or
    // players.
    void TearDown() override { SetUp(); }
};

TEST_F(TutorialSaveDataTest, CountsAreStoredAsEighteenBigEndianWordsAndReadBackInOrder) {
    Tutorial_SaveData& record = gTutorial_SaveData[7];
    Testing::ByteWriter expected;
    for (u32 i = 0; i < Tutorial_SaveData::kGameCount; ++i) {
        // The first and last bytes change with every game, so swapped words or a wrong byte order
        // would show. Game 17 gets 0x01020300 + 17 * 0x01000001 = 0x12020311.
        record.mWatchedTutorialCount[i] = 0x01020300u + i * 0x01000001u;
        expected.BE32(0x01020300u + i * 0x01000001u);
    }
    // The buffer is longer than the record, so a record that wrote too much would show in
    // BytesWritten and not run past the end.
    std::vector<u8> bytes(100, 0xEE);
    MemoryOutputStream out(bytes.data(), static_cast<s32>(bytes.size()));
    record.Serialise(out);
    ASSERT_EQ(out.BytesWritten(), 72);
    EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + 72), expected.Data());
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[3], 0x00);
    // Offset 68 is 17 * 4, the top byte of the last word, 0x12 as worked out above.
    EXPECT_EQ(bytes[68], 0x12);

    // Reading into a different record, still at its defaults, makes sure the values come from the
    // bytes.
    Tutorial_SaveData& other = gTutorial_SaveData[8];
    MemoryInputStream in(expected.Data().data(), static_cast<s32>(expected.Size()));
    ASSERT_TRUE(other.Deserialise(in));
    EXPECT_EQ(in.BytesRead(), 72);
    for (u32 i = 0; i < Tutorial_SaveData::kGameCount; ++i) {
        EXPECT_EQ(other.mWatchedTutorialCount[i], record.mWatchedTutorialCount[i]) << i;
    }
}

TEST_F(TutorialSaveDataTest, AShortProfileIsReportedAndLeavesTheRecordAsItWas) {
    Tutorial_SaveData& record = gTutorial_SaveData[3];
    record.mWatchedTutorialCount[eTORREL] = 4;
    Testing::ByteWriter truncated;
    // Seventeen whole words make 68 bytes, and the three single bytes below bring that to 71, one
    // short of the record.
    for (u32 i = 0; i + 1 < Tutorial_SaveData::kGameCount; ++i) {
        truncated.BE32(9);
    }
    truncated.U8(0).U8(0).U8(9);  // 71 bytes

    Morwel::PlatformTraceCapture trace;
    MemoryInputStream in(truncated.Data().data(), static_cast<s32>(truncated.Size()));
    EXPECT_FALSE(record.Deserialise(in));
    EXPECT_TRUE(trace.Contains("Tutorial_SaveData::Deserialise - WARNING profile 3"));
    // The words in the stream are nines, so finding 4 and 0 here shows that nothing from the
    // partial read was kept.
    EXPECT_EQ(record.mWatchedTutorialCount[eTORREL], 4u);
    EXPECT_EQ(record.mWatchedTutorialCount[eQUADREL], 0u);
}

TEST_F(TutorialSaveDataTest, PlayersReadAndRecordTheCountOfTheirOwnProfile) {
    // Seats are numbered in the order of these calls, 0 to 3. The functions below take a seat,
    // while gTutorial_SaveData is indexed by profile.
    gQuorvaneProfileManager.AddPlayer(101);          // seat 0: the main player, a guest
    gQuorvaneProfileManager.AddPlayer(5);
    gQuorvaneProfileManager.AddPlayer(0xFFFFFFFFu);  // a seat on profile -1 reads the main player's
    gQuorvaneProfileManager.AddPlayer(104);          // no such profile

    TutorialSaveData_Watched(1, eTORREL);
    TutorialSaveData_Watched(1, eTORREL);
    // Player -1 means the main player, and seat 2 falls back to the same profile, so these two
    // calls both count in record 101: 1 + 1 = 2.
    TutorialSaveData_Watched(-1, eVIMBO);
    TutorialSaveData_Watched(2, eVIMBO);
    EXPECT_EQ(gTutorial_SaveData[5].mWatchedTutorialCount[eTORREL], 2u);
    EXPECT_EQ(gTutorial_SaveData[101].mWatchedTutorialCount[eVIMBO], 2u);
    EXPECT_EQ(TutorialSaveData_WatchedCount(1, eTORREL), 2u);
    EXPECT_EQ(TutorialSaveData_WatchedCount(0, eVIMBO), 2u);
    EXPECT_EQ(TutorialSaveData_WatchedCount(1, eVIMBO), 0u);

    // Out-of-range profiles, empty seats and unknown games read 0 and record nothing anywhere.
    const struct {
        // Seat 3 has profile 104, seat 4 was never added and -2 names no seat. The last two rows
        // use the good seat 1, so only the game is out of range.
        int player;
        QuorvaneGame game;
    } noRecord[] = {{3, eSURJO}, {4, eSURJO}, {-2, eSURJO}, {1, eINVALID}, {1, eNUM_QUORVANE_GAMES}};
    for (const auto& c : noRecord) {
        TutorialSaveData_Watched(c.player, c.game);
        EXPECT_EQ(TutorialSaveData_WatchedCount(c.player, c.game), 0u) << c.player << " " << c.game;
    }
    // The rows with a bad player all use eSURJO, so going through that count in every record finds
    // a write that landed in the wrong profile.
    for (s32 p = 0; p < ISaveData::kProfileCount; ++p) {
        EXPECT_EQ(gTutorial_SaveData[p].mWatchedTutorialCount[eSURJO], 0u) << p;
    }

    // The main player's profile is looked up at the call: once the index is 5, player -1 reads the
    // 2 that seat 1 recorded.
    ISaveData::mMainPlayer_ProfileIndex = 5;
    EXPECT_EQ(TutorialSaveData_WatchedCount(-1, eTORREL), 2u);
}

}  // namespace
