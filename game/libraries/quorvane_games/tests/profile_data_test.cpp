// The profile data: every save record of the game in the registration list's order, written against an
// independent writer of the layout (block order, entries 103 down to 0, big-endian fields), the
// measured size, a round trip of every field of every block, guests included, the loaded values that
// are range-checked, a stream that ends inside a record, and the ceiling.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "DPR/AchievementManager.h"
#include "DPR/SettingsManager.h"
#include "DPR/StatsManager.h"
#include "DPR/ThemeManager.h"
#include "Frontend/Flows/SignInFlowSaveData.h"
#include "Frontend/Flows/TutorialSaveData.h"
#include "Jukebox/Jukebox.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Profile/PlayerProfileSaveData.h"
#include "Profile/QuorvaneProfileManager.h"
#include "Profile/SaveRecords.h"
#include "qd_core/MemoryStream.h"
#include "testing/highscores_record_writer.h"
#include "testing/profile_data_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Writer = Testing::ProfileDataWriter;

// The jukebox's twelve playlists and their entry counts, in registration order.
const std::vector<std::uint32_t> kPlaylistEntries = {5, 5, 5, 6, 4, 5, 5, 4, 5, 5, 6, 55};

// Blocks by hand: music player 12 x 4 + 110, jukebox 256, player profiles 104 x 66, themes 104 x 4,
// console settings 2, settings 104 x 63, mascot 104 x 54, tutorials 104 x 72, statistics 104 x 821,
// achievements 104 x 63, console achievements 1, high scores 21 x 2,116, sign-in 16.
constexpr std::size_t kExpectedSize =
    158 + 256 + 6'864 + 416 + 2 + 6'552 + 5'616 + 7'488 + 85'384 + 6'552 + 1 + 44'436 + 16;
// The records: one music player, the jukebox, seven arrays of 104, the console's settings and
// achievements, the high scores and the sign-in.
constexpr u32 kExpectedRecords = 1 + 1 + 7 * 104 + 4;

// A fresh game's profile data: every block at its defaults, the high scores' invented rows included.
Writer Fresh() {
    Writer writer(kPlaylistEntries);
    writer.SetHighScores(Testing::HighscoresRecordWriter::Defaults().Bytes());
    return writer;
}

void AllDefaults() {
    for (ISaveData* record = gSaveDataList; record != nullptr; record = record->mNext) {
        record->SetDefaults();
    }
}

Bytes Serialised() {
    Bytes bytes(cQuorvaneProfileManager::kProfileDataCeiling, 0xEE);
    MemoryOutputStream out(bytes.data(), static_cast<s32>(bytes.size()));
    gQuorvaneProfileManager.Serialise(out);
    bytes.resize(static_cast<std::size_t>(out.BytesWritten()));
    return bytes;
}

bool Load(const Bytes& bytes) {
    MemoryInputStream in(bytes.data(), static_cast<s32>(bytes.size()));
    return gQuorvaneProfileManager.Deserialise(in);
}

class ProfileDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        QuorvaneMusic::gJukebox.Init();
        RegisterSaveRecords();
        AllDefaults();
        gQuorvaneProfileManager.mProfileSize = 0;
    }
    void TearDown() override {
        RegisterSaveRecords();
        AllDefaults();
        gQuorvaneProfileManager.mProfileSize = 0;
    }
};

TEST_F(ProfileDataTest, TheRecordsOfAFreshGameLieInTheirBlocksInOrder) {
    u32 records = 0;
    for (const ISaveData* record = gSaveDataList; record != nullptr; record = record->mNext) {
        ++records;
    }
    EXPECT_EQ(records, kExpectedRecords);
    EXPECT_EQ(gSaveDataList, QuorvaneMusic::cQuorvaneMusicPlayer::InstanceIfBuilt()) << "the music player comes first";

    const Writer expected = Fresh();
    const Bytes all = expected.Bytes();
    const Bytes bytes = Serialised();
    ASSERT_EQ(bytes.size(), kExpectedSize);
    ASSERT_EQ(all.size(), kExpectedSize);
    EXPECT_EQ(gQuorvaneProfileManager.GetProfileSize(), kExpectedSize);
    for (int block = Writer::kMusicPlayer; block <= Writer::kSignIn; ++block) {
        const std::size_t at = expected.BlockOffset(static_cast<Writer::Block>(block));
        const std::size_t size = expected.BlockSize(static_cast<Writer::Block>(block));
        EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + size)),
                  Bytes(all.begin() + static_cast<std::ptrdiff_t>(at), all.begin() + static_cast<std::ptrdiff_t>(at + size)))
            << "block " << block;
    }
    // The jukebox's default name at byte 158, then zeros to 255 bytes and the flag.
    EXPECT_EQ(std::memcmp(bytes.data() + 158, "Playlist_New_York", 17), 0);
    EXPECT_EQ(bytes[158 + 17], 0);
    // The sign-in record closes the data: four 0xFFFFFFFF words.
    EXPECT_EQ(Bytes(bytes.end() - 16, bytes.end()), Bytes(16, 0xFF));
}

TEST_F(ProfileDataTest, PerProfileEntriesRunFrom103DownTo0) {
    gPlayerProfile_SaveData[103].SetName(u"Last");
    gPlayerProfile_SaveData[0].SetName(u"First");
    gThemeManager_SaveData[103].m_AssetID = 2;
    gThemeManager_SaveData[0].m_AssetID = 3;
    Writer expected = Fresh();
    expected.SetPlayerProfile(103, {u"Last", 0, false, {}}).SetPlayerProfile(0, {u"First", 0, false, {}}).SetTheme(103, 2).SetTheme(0, 3);
    const Bytes bytes = Serialised();
    EXPECT_EQ(bytes, expected.Bytes());
    // Profile 103's entry directly follows the jukebox block; profile 0's is the last of its block.
    const std::size_t profiles = 158 + 256;
    EXPECT_EQ(bytes[profiles], 0x00);
    EXPECT_EQ(bytes[profiles + 1], 'L');
    EXPECT_EQ(bytes[profiles + 103 * 66 + 1], 'F');
    const std::size_t themes = profiles + 104 * 66;
    EXPECT_EQ(bytes[themes + 3], 2);
    EXPECT_EQ(bytes[themes + 103 * 4 + 3], 3);
}

// Every field of every block is given a value of its own, guests' entries included; loading the bytes into
// records reset to defaults and writing them again gives the same bytes.
TEST_F(ProfileDataTest, EveryFieldOfEveryBlockRoundTrips) {
    std::mt19937 random(20261215);
    const auto word = [&] { return static_cast<std::uint32_t>(random()); };
    const auto flag = [&] { return (random() & 1) != 0; };
    Writer stored = Fresh();
    for (std::size_t p = 0; p < kPlaylistEntries.size(); ++p) {
        Writer::Playlist playlist{word() % kPlaylistEntries[p], {}};
        for (std::uint32_t e = 0; e < kPlaylistEntries[p]; ++e) {
            playlist.play.push_back(flag());
        }
        stored.SetPlaylist(p, playlist);
    }
    stored.SetJukebox("Playlist_Krumple_Theme_Pirates", true).SetGlobalSettings(false, false).SetGlobalAchievements(true);
    stored.SetSignIn({7, 103, 0xFFFFFFFFu, 100});
    stored.SetHighScores(Testing::HighscoresRecordWriter().Row(5, 0, u"Rt", 777).Row(20, 15, u"Last", -2).Count(5, 1).Count(20, 16).Bytes());
    for (int profile = 0; profile < Writer::kProfiles; ++profile) {
        std::u16string name = u"P";
        name += static_cast<char16_t>(0x4E00 + profile);
        name += static_cast<char16_t>(word() % 0xD000 + 1);
        stored.SetPlayerProfile(profile, {name, static_cast<std::int8_t>(word()), flag(), {}});
        stored.SetTheme(profile, static_cast<std::int32_t>(word() % 4));
        Writer::Settings settings{flag(), flag(), word(), {}, flag(), flag(), flag(), flag(), flag()};
        for (std::uint32_t& hintWord : settings.hintWords) {
            hintWord = word();
        }
        stored.SetSettings(profile, settings);
        Writer::Mascot mascot{{}, static_cast<std::uint16_t>(word() % 2), static_cast<std::int32_t>(word())};
        for (std::int32_t& part : mascot.parts) {
            part = static_cast<std::int32_t>(word() & 0x7FFFFFFF);
        }
        stored.SetMascot(profile, mascot);
        std::array<std::uint32_t, 18> tutorials;
        for (std::uint32_t& count : tutorials) {
            count = word();
        }
        stored.SetTutorials(profile, tutorials);
        // The statistics' own layout: words everywhere but the tweezers game's 32 flags (bytes 556 to 587)
        // and the reaction toy's nine flags (every fifth byte from 680).
        Bytes statistics(Writer::kStatisticsEntrySize);
        for (std::uint8_t& byte : statistics) {
            byte = static_cast<std::uint8_t>(word());
        }
        for (std::size_t i = 556; i < 588; ++i) {
            statistics[i] = flag() ? 1 : 0;
        }
        for (std::size_t i = 0; i < 9; ++i) {
            statistics[680 + 5 * i] = flag() ? 1 : 0;
        }
        stored.SetStatistics(profile, statistics);
        std::array<std::int8_t, 63> locked;
        for (std::int8_t& achievement : locked) {
            achievement = static_cast<std::int8_t>(word());
        }
        stored.SetAchievements(profile, locked);
    }
    const Bytes bytes = stored.Bytes();
    ASSERT_EQ(bytes.size(), kExpectedSize);
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(Serialised(), bytes);
    // A few fields read back where the layout puts them.
    EXPECT_STREQ(QuorvaneMusic::Jukebox::ms_JukeboxSavedata.m_DPRPlaylistName, "Playlist_Krumple_Theme_Pirates");
    EXPECT_EQ(gPlayerProfile_SaveData[101].m_PlayerName[1], static_cast<char16_t>(0x4E00 + 101));
    EXPECT_FALSE(gSettingsManager.mGlobalSaveData.mbEnableAutosave);
    EXPECT_TRUE(gAchievementManager.mGlobalSaveData.mbGameShowKRP);
    EXPECT_EQ(gSignInFlowSaveData.mActiveProfiles[3], 100u);
}

// Text fields end inside their fields, and loaded counts and ids that name nothing go back to defaults.
TEST_F(ProfileDataTest, LoadedTextIsTerminatedAndLoadedIdsAreRangeChecked) {
    Writer stored = Fresh();
    std::array<std::uint16_t, 32> unterminated;
    unterminated.fill(u'A');
    stored.SetPlayerProfile(5, {u"", 3, true, unterminated});
    stored.SetPlayerProfile(6, {u"Thirty-one characters long name", 4, true, {}});
    stored.SetJukebox(std::string(255, 'J'), false);
    stored.SetPlaylist(0, {5, {true}});   // five entries: 5 is past the last
    stored.SetPlaylist(11, {54, {}});     // the master playlist's last entry stays
    stored.SetTheme(7, 4).SetTheme(8, -1).SetTheme(9, 3);
    stored.SetMascot(10, {{-5, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 9, -3});
    stored.SetMascot(11, {{}, 1, 0});
    stored.SetSignIn({104, 0x80000000u, 12, 0xFFFFFFFFu});
    ASSERT_TRUE(Load(stored.Bytes()));

    EXPECT_EQ(gPlayerProfile_SaveData[5].m_PlayerName[0], u'\0') << "no terminator among 32 units: the empty name";
    EXPECT_EQ(gPlayerProfile_SaveData[5].m_ImageIndex, 3);
    EXPECT_EQ(std::u16string(gPlayerProfile_SaveData[6].m_PlayerName), u"Thirty-one characters long name");
    const char* name = QuorvaneMusic::Jukebox::ms_JukeboxSavedata.m_DPRPlaylistName;
    EXPECT_EQ(std::strlen(name), 254u);
    QuorvaneMusic::cQuorvaneMusicPlayer* player = QuorvaneMusic::cQuorvaneMusicPlayer::Instance();
    EXPECT_EQ(player->GetPlaylist(0)->m_CurrentEntry, 0u);
    EXPECT_TRUE(player->GetPlaylist(0)->m_Entries[0].play);
    EXPECT_EQ(player->GetPlaylist(11)->m_CurrentEntry, 54u);
    EXPECT_EQ(gThemeManager_SaveData[7].m_AssetID, 0);
    EXPECT_EQ(gThemeManager_SaveData[8].m_AssetID, 0);
    EXPECT_EQ(gThemeManager_SaveData[9].m_AssetID, 3);
    EXPECT_EQ(gcKRPCustomiseManager_SaveData[10].mBodyPartIds[0], 0);
    EXPECT_EQ(gcKRPCustomiseManager_SaveData[10].mBodyPartIds[1], 17);
    EXPECT_EQ(gcKRPCustomiseManager_SaveData[10].mSelectedGender, 0);
    EXPECT_EQ(gcKRPCustomiseManager_SaveData[10].mLastShownKrumplePoints, -3);
    EXPECT_EQ(gcKRPCustomiseManager_SaveData[11].mSelectedGender, 1);
    EXPECT_EQ(gSignInFlowSaveData.mActiveProfiles[0], 0xFFFFFFFFu);
    EXPECT_EQ(gSignInFlowSaveData.mActiveProfiles[1], 0xFFFFFFFFu);
    EXPECT_EQ(gSignInFlowSaveData.mActiveProfiles[2], 12u);
}

// A save that ends inside a record: the records before it are loaded, that record and all after it keep
// their values whole, and the load says it failed.
TEST_F(ProfileDataTest, AStreamEndingInsideARecordLeavesItAndTheRestWhole) {
    gThemeManager_SaveData[0].m_AssetID = 1;
    gSignInFlowSaveData.mActiveProfiles[0] = 9;
    Writer stored = Fresh();
    stored.SetJukebox("Playlist_Tokyo", true).SetPlayerProfile(103, {u"Kept", 1, true, {}}).SetPlayerProfile(50, {u"Cut", 2, true, {}});
    const Bytes whole = stored.Bytes();
    // Up to the middle of profile 50's entry (the 54th of the block).
    const std::size_t cut = stored.BlockOffset(Writer::kPlayerProfiles) + 53 * 66 + 30;
    Morwel::PlatformTraceCapture trace;
    EXPECT_FALSE(Load(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))));
    EXPECT_TRUE(trace.Contains("PlayerProfile_SaveData::Deserialise - WARNING profile 50"));
    EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
    EXPECT_STREQ(QuorvaneMusic::Jukebox::ms_JukeboxSavedata.m_DPRPlaylistName, "Playlist_Tokyo");
    EXPECT_EQ(std::u16string(gPlayerProfile_SaveData[103].m_PlayerName), u"Kept");
    EXPECT_EQ(gPlayerProfile_SaveData[50].m_PlayerName[0], u'\0');
    EXPECT_FALSE(gPlayerProfile_SaveData[50].m_Used);
    EXPECT_EQ(gThemeManager_SaveData[0].m_AssetID, 1);
    EXPECT_EQ(gSignInFlowSaveData.mActiveProfiles[0], 9u);
}

class OversizedRecord : public ISaveData {
public:
    explicit OversizedRecord(u32 size) : ISaveData(-1), mSize(size) {}
    void Serialise(OutputStream& out) const override {
        const Bytes bytes(mSize, 0x5A);
        out.Write(bytes.data(), static_cast<s32>(mSize));
    }
    bool Deserialise(InputStream&) override { return true; }
    void SetDefaults() override {}
    u32 mSize;
};

// The ceiling is 0x30000 bytes; a record that takes the data past it is counted whole and reported.
TEST_F(ProfileDataTest, ADataSizePastTheCeilingIsReportedAndCountedWhole) {
    EXPECT_EQ(cQuorvaneProfileManager::kProfileDataCeiling, 0x30000u);
    OversizedRecord fits(0x30000 - kExpectedSize);
    fits.AddToList();
    {
        Morwel::PlatformTraceCapture trace;
        EXPECT_EQ(gQuorvaneProfileManager.GetProfileSize(), 0x30000u);
        EXPECT_TRUE(gQuorvaneProfileManager.ProfileDataFits());
        EXPECT_TRUE(trace.Lines().empty()) << trace.Text();
    }
    RegisterSaveRecords();
    gQuorvaneProfileManager.mProfileSize = 0;
    OversizedRecord big(0x30000 - kExpectedSize + 1);
    big.AddToList();
    Morwel::PlatformTraceCapture trace;
    EXPECT_EQ(gQuorvaneProfileManager.GetProfileSize(), 0x30001u);
    EXPECT_FALSE(gQuorvaneProfileManager.ProfileDataFits());
    ASSERT_EQ(trace.Lines().size(), 1u) << trace.Text();
    EXPECT_NE(trace.Lines()[0].find("196609 bytes"), std::string::npos) << trace.Text();
    RegisterSaveRecords();
}

TEST_F(ProfileDataTest, LookupsByProfileAndSeat) {
    ISaveData::mMainPlayer_ProfileIndex = 100;
    EXPECT_EQ(gThemeManager_SaveData.GetByProfile(104), nullptr);
    EXPECT_EQ(gThemeManager_SaveData.GetByProfile(-1), &gThemeManager_SaveData[100]);
    EXPECT_EQ(gThemeManager_SaveData.GetByProfile(42), &gThemeManager_SaveData[42]);
    EXPECT_EQ(cKRPCustomiseManager_SaveData::Get(-1), &gcKRPCustomiseManager_SaveData[100]);
    EXPECT_EQ(cKRPCustomiseManager_SaveData::GetByProfile(103), &gcKRPCustomiseManager_SaveData[103]);
    EXPECT_EQ(cKRPCustomiseManager_SaveData::Get(2), nullptr) << "an empty seat has no record";
}

}  // namespace
