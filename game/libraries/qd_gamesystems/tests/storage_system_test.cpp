// The game's storage service: the save's user header byte for byte, the version check, the guideline
// message filter of autosave mode and the pump that waits for the library instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "script_manager/ScriptManager.h"
#include "storage_system/StorageSystem.h"
#include "testing/profile_header_writer.h"
#include "testing/tx_writer.h"
#include "modules/FrontEnd/TxData.h"

namespace {

using NStorage::SProfileHeader;

// A library that takes every task without running it.
class IdleMemcard : public VellicIface::MemcardInterface {
public:
    // Only counts the task and never calls back, so what the game prepared for it can be examined
    // undisturbed.
    void QueueTask(const VellicIface::McTask&) override { ++queued; }
    int queued = 0;
};

class CountingGame : public NStorage::VellicGame {
public:
    // Replaces the real pump with a counter, so the test sees only whether the storage system
    // calls it.
    void Update() override { ++pumps; }
    int pumps = 0;
};

// A global, because the guideline callback is a lambda without captures.
int gGuidelineCalls = 0;

TEST(ProfileHeader, BytesAreTheFieldsBigEndianInOrder) {
    SProfileHeader header;
    header.SetGameVersion(2);
    // The values differ from one another, so two swapped fields would show, and the negative
    // chapter checks that the sign survives the four bytes.
    header.Set("ignored", {2026, 12, 2, 15, 17, 45, 9, 678, 901}, 7, -3, 55);
    header.m_bDamaged = true;
    u8 bytes[SProfileHeader::kSize];
    // Filled with a non-zero pattern first, so a byte that WriteBytes leaves out, padding
    // included, fails the comparison.
    std::memset(bytes, 0xEE, sizeof bytes);
    header.WriteBytes(bytes);
    const std::vector<u8> expected = Testing::ProfileHeaderWriter()
                                         .Version(2)
                                         .Clock({2026, 12, 2, 15, 17, 45, 9, 678, 901})
                                         .Damaged(true)
                                         .Location(7)
                                         .Chapter(-3)
                                         .Completion(55)
                                         .Bytes();
    // The sum is 4 bytes of version, nine clock fields of 4 bytes (36), the damaged flag padded to
    // 4, then location, chapter and completion at 4 each.
    ASSERT_EQ(expected.size(), 56u);
    EXPECT_EQ(std::vector<u8>(bytes, bytes + sizeof bytes), expected);

    SProfileHeader read;
    ASSERT_TRUE(read.ReadBytes(expected.data(), static_cast<u32>(expected.size())));
    EXPECT_EQ(read.m_VersionIndex, 2);
    EXPECT_EQ(read.m_Clock.Year, 2026);
    EXPECT_EQ(read.m_Clock.DayOfWeek, 2);
    EXPECT_EQ(read.m_Clock.Microseconds, 901);
    EXPECT_TRUE(read.m_bDamaged);
    EXPECT_EQ(read.m_ChapterId, -3);
    EXPECT_EQ(read.m_GameCompletionPercentage, 55);
    // Short of 56 bytes nothing is read.
    EXPECT_FALSE(read.ReadBytes(expected.data(), 55));
    // The failed read leaves the values of the previous one in place, so callers have to check the
    // result.
    EXPECT_EQ(read.m_ChapterId, -3);

    // Flush keeps version and clock.
    header.Flush();
    EXPECT_FALSE(header.m_bDamaged);
    EXPECT_EQ(header.m_LocationStringId, 0);
    EXPECT_EQ(header.m_ChapterId, 0);
    EXPECT_EQ(header.m_GameCompletionPercentage, 0);
    EXPECT_EQ(header.m_VersionIndex, 2);
    EXPECT_EQ(header.m_Clock.Second, 9);
    EXPECT_TRUE(header.ValidateVersion(2));
    // This check is true when the versions match, the reverse of the game's VerifyHeaderVersion.
    EXPECT_FALSE(header.ValidateVersion(1));
}

TEST(StorageGame, VersionCheckAnswersTrueForAnotherVersion) {
    NStorage::VellicGame game;
    game.SetSaveGameVersionNumber(2);
    const std::vector<u8> one = Testing::ProfileHeaderWriter().Version(1).Bytes();
    const std::vector<u8> two = Testing::ProfileHeaderWriter().Version(2).Bytes();
    // True means that the save has a different version from the game's, so the caller must treat
    // true as the bad case.
    EXPECT_TRUE(game.VerifyHeaderVersion(reinterpret_cast<const char*>(one.data())));
    EXPECT_FALSE(game.VerifyHeaderVersion(reinterpret_cast<const char*>(two.data())));
}

TEST(StorageGame, SaveWritesVersionAndChapterIntoTheHeaderBuffer) {
    IdleMemcard memcard;
    NStorage::VellicGame game;
    // The stub is set directly, which stands in for creating the library instance. It is taken
    // back below, before either object is destroyed.
    game.m_Memcard = &memcard;
    game.SetSaveGameVersionNumber(2);
    gScriptManager.SetCurrentChapter(ChapterId::FRONT_END);
    game.TASK_Save();
    // The chapter is a global of the script manager and is put back at once, so that later tests
    // do not see it.
    gScriptManager.SetCurrentChapter(ChapterId::NONE);
    game.m_Memcard = nullptr;
    EXPECT_EQ(memcard.queued, 1);
    EXPECT_STREQ(game.GetEntryName(false), "TYV20");
    ASSERT_EQ(game.m_TaskParams.m_HeaderSize, 56);
    const u8* bytes = game.m_TaskParams.m_pFileHeader;
    ASSERT_NE(bytes, nullptr);
    const std::vector<u8> got(bytes, bytes + 56);
    // Version 2, chapter 8 at offset 48, location and completion 0, padding 0.
    EXPECT_EQ(std::vector<u8>(got.begin(), got.begin() + 4), (std::vector<u8>{0, 0, 0, 2}));
    EXPECT_EQ(std::vector<u8>(got.begin() + 40, got.end()),
              (std::vector<u8>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0}));
    // The month is the second clock field, in bytes 8 to 11 with the highest first, so its value
    // lies in bytes 10 and 11. The clock is the real one, so only the range can be checked.
    const s32 month = got[11] | (got[10] << 8);
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
}

// The texts a task hands the library are the game's own copies: the library reads them from its thread,
// and the string table they came from may be unloaded first.
TEST(StorageGame, TheTasksTextsOutliveTheirStringTable) {
    std::vector<u8> table = Testing::TxWriter()
                                .Add("ENTRYTYPE", u"Party save")
                                .Add("MEMCARDGAMETITLENAME", u"Quorvane")
                                .Add("WII_DATA_MANAGEMENT_SCREEN", u"Data Management")
                                .Build();
    Morwel::g_TxData.Reset();
    Morwel::g_TxData.OnLoad(table.data(), static_cast<u32>(table.size()), "FrontEnd.tx");
    NStorage::VellicGame game;
    game.TASK_BootupCheck();
    Morwel::g_TxData.OnUnload(table.data());
    // Overwriting the table makes a kept pointer visible: a text that still pointed into it would
    // now read as 0xEE bytes.
    std::fill(table.begin(), table.end(), 0xEE);
    Morwel::g_TxData.Reset();
    EXPECT_EQ(std::u16string(game.m_TaskParams.m_ContentName), u"Party save");
    EXPECT_EQ(std::u16string(game.m_TaskParams.m_TypeName), u"Quorvane");
    EXPECT_EQ(std::u16string(game.m_TaskParams.mDeleteScreen), u"Data Management");
    // Each task fetches its texts anew, so the copies from the boot check are not reused and the
    // missing table shows as the fallback.
    game.TASK_Load(true, true);
    EXPECT_EQ(std::u16string(game.m_TaskParams.m_ContentName), u"@@@SaveGame@@@") << "no table now: the fallback";
}

TEST(StorageGame, AutosaveModeDropsMessagesWithoutOptionsUnlessAllAreAllowed) {
    NStorage::VellicGame game;
    gGuidelineCalls = 0;
    game.SetOnUpdateGuidelineCallback([] { ++gGuidelineCalls; });
    const char16_t* options[] = {u"Yes", u"No"};
    struct Case {
        bool autosave;
        bool allowAll;
        s32 optionCount;
        bool shown;
    };
    // Only one combination is dropped: autosave on, not all messages allowed, and no options. A
    // single option is enough to get through, since the player then has something to answer.
    const Case cases[] = {
        {false, false, 0, true}, {true, false, 0, false}, {true, true, 0, true}, {true, false, 2, true}, {true, false, 1, true}, {false, false, 1, true},
    };
    for (const Case& c : cases) {
        // Without this, a message shown in the case before would still be found and a dropped one
        // would look shown.
        game.m_TRCMessages.Clear(true);
        gGuidelineCalls = 0;
        game.m_TaskSetAutosave.m_bAutosaveEnabled = c.autosave;
        game.m_bAllowAllMessages = c.allowAll;
        game.ShowMessage(u"Checking", c.optionCount, options);
        EXPECT_EQ(game.m_TRCMessages.GetTRCMessage() != nullptr, c.shown) << c.autosave << c.allowAll << c.optionCount;
        // A dropped message does not trigger the callback either, so a listener hears only of
        // messages that are really up.
        EXPECT_EQ(gGuidelineCalls, c.shown ? 1 : 0);
    }
}

TEST(StorageSystem, TicksPumpOnlyOnceTheLibraryInstanceExists) {
    NStorage::System storage;
    CountingGame game;
    // The system is given the counting game directly, without a library instance, which is the
    // state before the create task has run.
    storage.m_pVellicGame = &game;
    storage.SimUpdate();
    EXPECT_EQ(game.pumps, 0) << "no pump before the create task made the library instance";
    IdleMemcard memcard;
    game.m_Memcard = &memcard;
    storage.SimUpdate();
    storage.SimUpdate();
    EXPECT_EQ(game.pumps, 2);
    // Both pointers lead to locals that are destroyed before their holders, the stub before the
    // game and the game before the system, so they are cleared first.
    game.m_Memcard = nullptr;
    storage.m_pVellicGame = nullptr;
}

}  // namespace
