// The console's high-score tables and their save record: the stored bytes, loading damaged records, the
// ranking rules, who may enter a score, and the default rows every console starts with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "DPR/GameShowManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Profile/QuorvaneProfileManager.h"
#include "qd_core/MemoryStream.h"
#include "random_number_manager/RandomNumber.h"
#include "testing/highscores_record_writer.h"

namespace {

using Testing::HighscoresRecordWriter;

std::vector<u8> Serialised(const cHighscoresGlobalSave& save) {
    std::vector<u8> bytes(HighscoresRecordWriter::kRecordBytes + 16, 0xEE);
    MemoryOutputStream out(bytes.data(), static_cast<s32>(bytes.size()));
    save.Serialise(out);
    bytes.resize(static_cast<std::size_t>(out.BytesWritten()));
    return bytes;
}

bool Load(cHighscoresGlobalSave& save, const std::vector<u8>& bytes) {
    MemoryInputStream in(bytes.data(), static_cast<s32>(bytes.size()));
    return save.Deserialise(in);
}

std::u16string Name(const sHighscoresEntry& entry) { return std::u16string(entry.pPlayerName); }

// Every table empty (formats and titles kept).
void EmptyTables(cHighscoresGlobalSave& save) {
    for (u32 t = 0; t < cHighscoresGlobalSave::kTables; ++t) {
        cHighscoresTable* table = save.GetTableInOrder(t);
        std::fill(std::begin(table->entries), std::end(table->entries), sHighscoresEntry{});
        table->numEntries = 0;
    }
}

// A table of the format holding the values, best first, named "r0", "r1", ...
cHighscoresTable TableOf(eHighscoresFormat format, const std::vector<s32>& values) {
    cHighscoresTable table;
    table.format = format;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::u16string name = u"r" + std::u16string(1, static_cast<char16_t>(u'a' + i));
        table.entries[i].value = values[i];
        std::copy(name.begin(), name.end(), table.entries[i].pPlayerName);
    }
    table.numEntries = static_cast<s32>(values.size());
    return table;
}

std::vector<s32> Values(const cHighscoresTable& table) {
    std::vector<s32> values;
    for (s32 i = 0; i < table.numEntries; ++i) {
        values.push_back(table.entries[i].value);
    }
    return values;
}

class HighscoresTest : public ::testing::Test {
protected:
    void SetUp() override {
        gQuorvaneProfileManager.Reset();
        gGameShowManager.SetActive(false);
        gSinglePlayerGamesManager.ResetForTests();
        gHighscoresSave.SetDefaults();
    }
    void TearDown() override {
        gQuorvaneProfileManager.Reset();
        gGameShowManager.SetActive(false);
        gSinglePlayerGamesManager.ResetForTests();
        gHighscoresSave.SetDefaults();
    }
};

TEST_F(HighscoresTest, RecordBytesAreTheTablesFieldByFieldBigEndian) {
    cHighscoresGlobalSave& save = gHighscoresSave;
    EmptyTables(save);
    save.GetHighscoresTable(eTORREL, eHighscoresTables_TorrelClassic250Score)->InsertNewScore(u"Ann", 50);
    save.GetHighscoresTable(eTORREL, eHighscoresTables_TorrelClassic250Score)->InsertNewScore(u"Bo", 42);
    save.GetHighscoresTable(eVIMBO, eHighscoresTables_VimboAdvancedHighscore)->InsertNewScore(u"Cy\u00e9", -7);
    save.GetHighscoresTable(eGAMESHOW, eHighscoresTables_GameshowClassic)->InsertNewScore(u"Di", 0x01020304);

    HighscoresRecordWriter expected;
    expected.Row(0, 0, u"Bo", 42).Row(0, 1, u"Ann", 50).Count(0, 2);  // a time table: smaller first
    expected.Row(13, 0, u"Cy\u00e9", -7).Count(13, 1);                 // the reaction toy's slot 1
    expected.Row(20, 0, u"Di", 0x01020304).Count(20, 1);
    const std::vector<u8> bytes = Serialised(save);
    ASSERT_EQ(bytes.size(), 44'436u);
    EXPECT_EQ(bytes, expected.Bytes());
    // The places by hand: table 20's first value, table 13's count, the last name unit of "Cy\u00e9".
    EXPECT_EQ((std::vector<u8>(bytes.begin() + 2116 * 20 + 128, bytes.begin() + 2116 * 20 + 132)),
              (std::vector<u8>{1, 2, 3, 4}));
    EXPECT_EQ((std::vector<u8>(bytes.begin() + 2116 * 13 + 2112, bytes.begin() + 2116 * 13 + 2116)),
              (std::vector<u8>{0, 0, 0, 1}));
    EXPECT_EQ(bytes[2116 * 13 + 4], 0x00);
    EXPECT_EQ(bytes[2116 * 13 + 5], 0xE9);
    EXPECT_EQ((std::vector<u8>(bytes.begin() + 2116 * 13 + 128, bytes.begin() + 2116 * 13 + 132)),
              (std::vector<u8>{0xFF, 0xFF, 0xFF, 0xF9}));
}

TEST_F(HighscoresTest, DefaultRecordRoundTripsByteForByteAndKeepsFormatsAndTitles) {
    const std::vector<u8> defaults = Serialised(gHighscoresSave);
    ASSERT_EQ(defaults.size(), 44'436u);
    EmptyTables(gHighscoresSave);
    ASSERT_NE(Serialised(gHighscoresSave), defaults);
    ASSERT_TRUE(Load(gHighscoresSave, defaults));
    EXPECT_EQ(Serialised(gHighscoresSave), defaults);
    EXPECT_EQ(gHighscoresSave.GetHighscoresTable(eTORREL, eHighscoresTables_TorrelClassic250Score)->format,
              eHighscoresFormat_TimeLowest);
    EXPECT_EQ(gHighscoresSave.GetHighscoresTable(eQUADREL, eHighscoresTables_QuadrelClassicNONE)->format,
              eHighscoresFormat_None);
    EXPECT_STREQ(gHighscoresSave.GetHighscoresTable(eSURJO, eHighscoresTables_SurjoAdvanced5Minute)->tableNameId.value,
                 "$HighScoresSurjoAdvancedScore2");

    // Any record written by the writer reads back into the same bytes.
    HighscoresRecordWriter record;
    record.Row(4, 0, u"Eve", 140).Row(4, 1, u"Fay", 120).Count(4, 2).Row(8, 15, u"unused row", 9).Count(8, 0);
    ASSERT_TRUE(Load(gHighscoresSave, record.Bytes()));
    EXPECT_EQ(Serialised(gHighscoresSave), record.Bytes());
    EXPECT_EQ(Name(gHighscoresSave.GetHighscoresTable(eGLIMSY, eHighscoresTables_GlimsyClassic6Card)->entries[1]), u"Fay");
}

TEST_F(HighscoresTest, DamagedRecordsLoadSafely) {
    Morwel::PlatformTraceCapture trace;
    // Counts outside 0 to 16 empty their table with one line each; the tables beside them load.
    const std::u16string full32(32, u'W');
    HighscoresRecordWriter record;
    record.Row(0, 0, u"Kept", 45).Count(0, 1);
    record.Row(1, 0, u"Gone", 300).Count(1, -1);
    record.Row(2, 0, u"Gone", 300).Count(2, 17);
    record.Row(3, 0, u"Gone", 300).Count(3, 0x7FFFFFFF);
    record.Row(20, 0, full32, 20000).Filler(20, 0, 0xAB).Count(20, 1);
    ASSERT_TRUE(Load(gHighscoresSave, record.Bytes()));
    EXPECT_EQ(trace.Lines().size(), 3u) << trace.Text();
    EXPECT_TRUE(trace.Contains("table 1 holds -1 rows")) << trace.Text();
    EXPECT_EQ(gHighscoresSave.GetTableInOrder(0)->numEntries, 1);
    for (u32 t = 1; t <= 3; ++t) {
        EXPECT_EQ(gHighscoresSave.GetTableInOrder(t)->numEntries, 0) << t;
        EXPECT_EQ(gHighscoresSave.GetTableInOrder(t)->entries[0].value, 0) << t;
    }
    // A name of 32 units keeps 31 and its terminator; the filler is not read and is written as zeros.
    const cHighscoresTable& show = *gHighscoresSave.GetHighscoresTable(eGAMESHOW, eHighscoresTables_GameshowClassic);
    EXPECT_EQ(Name(show.entries[0]), std::u16string(31, u'W'));
    const std::vector<u8> written = Serialised(gHighscoresSave);
    EXPECT_EQ(written[2116 * 20 + 62], 0);
    EXPECT_EQ(written[2116 * 20 + 64], 0);

    // An emptied table takes new rows from its top: nothing is written past its 16 rows.
    cHighscoresTable* emptied = gHighscoresSave.GetTableInOrder(1);
    for (s32 i = 0; i < 20; ++i) {
        emptied->InsertNewScore(u"New", 100 + i);
    }
    EXPECT_EQ(emptied->numEntries, 16);
    EXPECT_EQ(emptied->entries[0].value, 119);
    EXPECT_EQ(emptied->entries[15].value, 104);

    // A short record changes nothing and says so once.
    trace.Clear();
    const std::vector<u8> before = Serialised(gHighscoresSave);
    EXPECT_FALSE(Load(gHighscoresSave, HighscoresRecordWriter().Bytes(44'435)));
    EXPECT_EQ(trace.Lines().size(), 1u);
    EXPECT_EQ(Serialised(gHighscoresSave), before);
}

TEST_F(HighscoresTest, TablesRankAndRefuseAsTheirFormatSays) {
    std::vector<s32> fullScore;
    for (s32 i = 0; i < 16; ++i) {
        fullScore.push_back(400 - i * 15 - (i == 15 ? 55 : 0));  // last row 120
    }
    ASSERT_EQ(fullScore.back(), 120);
    std::vector<s32> fullTime;
    for (s32 i = 0; i < 16; ++i) {
        fullTime.push_back(58 + i);  // last row 73
    }
    const struct Case {
        const char* what;
        eHighscoresFormat format;
        std::vector<s32> rows;
        s32 value;
        bool highScore;
        std::vector<s32> after;
    } cases[] = {
        {"full Score table refuses its last value", eHighscoresFormat_Score, fullScore, 120, false, fullScore},
        {"full TimeLowest table refuses its last value", eHighscoresFormat_TimeLowest, fullTime, 73, false, fullTime},
        {"a TimeHighest table ranks larger first", eHighscoresFormat_TimeHighest, {90, 60}, 75, true, {90, 75, 60}},
        {"an empty table takes anything", eHighscoresFormat_Score, {}, -5, true, {-5}},
        {"a None table ranks larger first", eHighscoresFormat_None, {3}, 4, true, {4, 3}},
    };
    for (const Case& c : cases) {
        cHighscoresTable table = TableOf(c.format, c.rows);
        EXPECT_EQ(table.IsHighScore(c.value), c.highScore) << c.what;
        table.InsertNewScore(u"New", c.value);
        EXPECT_EQ(Values(table), c.after) << c.what;
    }

    // 121 replaces the 120 row; 72 replaces the 73 row; both stay at 16 rows.
    cHighscoresTable score = TableOf(eHighscoresFormat_Score, fullScore);
    EXPECT_TRUE(score.IsHighScore(121));
    score.InsertNewScore(u"New", 121);
    EXPECT_EQ(score.numEntries, 16);
    EXPECT_EQ(score.entries[15].value, 121);
    EXPECT_EQ(Name(score.entries[15]), u"New");
    EXPECT_EQ(score.entries[14].value, fullScore[14]);
    cHighscoresTable time = TableOf(eHighscoresFormat_TimeLowest, fullTime);
    time.InsertNewScore(u"Quick", 72);
    EXPECT_EQ(time.numEntries, 16);
    EXPECT_EQ(Values(time).front(), 58);
    EXPECT_EQ(time.entries[14].value, 72);
    EXPECT_EQ(time.entries[15].value, 72);
    EXPECT_EQ(Name(time.entries[15]), u"Quick");

    // Equal values: the new row goes below every row of its value.
    cHighscoresTable equal = TableOf(eHighscoresFormat_Score, {100, 50, 50, 10});
    equal.InsertNewScore(u"Late", 50);
    EXPECT_EQ(Values(equal), (std::vector<s32>{100, 50, 50, 50, 10}));
    EXPECT_EQ(Name(equal.entries[1]), u"rb");
    EXPECT_EQ(Name(equal.entries[2]), u"rc");
    EXPECT_EQ(Name(equal.entries[3]), u"Late");

    // Names keep at most 31 characters.
    cHighscoresTable names;
    names.InsertNewScore(std::u16string(40, u'x').c_str(), 1);
    EXPECT_EQ(Name(names.entries[0]), std::u16string(31, u'x'));

    // The best score: an empty table, then strictly above the first row.
    EXPECT_TRUE(cHighscoresTable().WillScoreBeHighest(-100));
    const cHighscoresTable& show = *gHighscoresSave.GetHighscoresTable(eGAMESHOW, eHighscoresTables_GameshowClassic);
    EXPECT_FALSE(show.WillScoreBeHighest(39712));
    EXPECT_TRUE(show.WillScoreBeHighest(39713));
    EXPECT_TRUE(TableOf(eHighscoresFormat_TimeLowest, {30}).WillScoreBeHighest(29));
    EXPECT_FALSE(TableOf(eHighscoresFormat_TimeLowest, {30}).WillScoreBeHighest(30));
}

TEST_F(HighscoresTest, WhoEntersAScore) {
    cHighscoresGlobalSave& save = gHighscoresSave;
    cHighscoresTable* torrel = save.GetHighscoresTable(eTORREL, eHighscoresTables_TorrelClassic2Minute);
    cHighscoresTable* show = save.GetHighscoresTable(eGAMESHOW, eHighscoresTables_GameshowClassic);
    gQuorvaneProfileManager.AddPlayer(7);  // seat 0 on a stored profile
    gQuorvaneProfileManager.AddPlayer(gQuorvaneProfileManager.CreateGuestProfile(u"Guest", 0));  // seat 1 a guest

    // A seat's entry is flagged once, under its display name.
    save.AddHighScore(0, 100000, eTORREL, eHighscoresTables_TorrelClassic2Minute);
    EXPECT_EQ(torrel->entries[0].value, 100000);
    EXPECT_EQ(Name(torrel->entries[0]), std::u16string(GetPlayerName(0)));
    EXPECT_TRUE(save.WasLastScoreAHighScore(0));
    EXPECT_FALSE(save.WasLastScoreAHighScore(0));
    // A score that does not make the table sets no flag.
    save.AddHighScore(0, 1, eTORREL, eHighscoresTables_TorrelClassic2Minute);
    EXPECT_FALSE(save.WasLastScoreAHighScore(0));
    // A guest never enters.
    save.AddHighScore(1, 200000, eTORREL, eHighscoresTables_TorrelClassic2Minute);
    EXPECT_FALSE(save.WasLastScoreAHighScore(1));
    EXPECT_EQ(torrel->entries[0].value, 100000);

    // During a game show or the high-score mode only the mode's own table takes scores.
    for (const bool gameShow : {true, false}) {
        gGameShowManager.SetActive(gameShow);
        gSinglePlayerGamesManager.mpCurState = gameShow ? nullptr : &gSinglePlayerGamesManager.mBankState;
        save.AddHighScore(0, 300000, eTORREL, eHighscoresTables_TorrelClassic2Minute);
        EXPECT_FALSE(save.WasLastScoreAHighScore(0));
        EXPECT_EQ(torrel->entries[0].value, 100000);
        save.AddHighScore(0, 50000 + (gameShow ? 1 : 0), eGAMESHOW, eHighscoresTables_HighestScoreAdvanced);
        EXPECT_TRUE(save.WasLastScoreAHighScore(0));
    }
    EXPECT_EQ(Values(*show)[0], 50001);
    EXPECT_EQ(Values(*show)[1], 50000);
    gGameShowManager.SetActive(false);
    gSinglePlayerGamesManager.ResetForTests();

    // Games and slots without tables take nothing; the high-score mode has one table in every slot.
    EXPECT_EQ(save.GetHighscoresTable(eDPR, eHighscoresTables_HighestScoreClassic), nullptr);
    EXPECT_EQ(save.GetHighscoresTable(eWRINDLE, eHighscoresTables_HighestScoreClassic), nullptr);
    EXPECT_EQ(save.GetHighscoresTable(eTORREL, static_cast<eHighscoresTables>(4)), nullptr);
    EXPECT_EQ(save.GetHighscoresTable(eTORREL, static_cast<eHighscoresTables>(-1)), nullptr);
    EXPECT_EQ(save.GetHighscoresTable(eGAMESHOW, static_cast<eHighscoresTables>(3)), show);
    save.AddHighScore(0, 999999, eDPR, eHighscoresTables_HighestScoreClassic);
    EXPECT_FALSE(save.WasLastScoreAHighScore(0));
    EXPECT_EQ(save.GetHighscoresTable(eQUADREL, eHighscoresTables_QuadrelClassicQuickest),
              &save.m_Games[2][0]);
    EXPECT_EQ(save.GetHighscoresTable(eSURJO, eHighscoresTables_SurjoAdvanced5Minute), &save.m_Games[4][1]);

    // The reaction toy enters its own scores: the table's check, the insert and the flag.
    cHighscoresTable* vimbo = save.GetHighscoresTable(eVIMBO, eHighscoresTables_VimboClassicHighscore);
    ASSERT_TRUE(vimbo->IsHighScore(70));
    vimbo->InsertNewScore(GetPlayerName(2), 70);
    save.m_newHighscore[2] = true;
    EXPECT_TRUE(save.WasLastScoreAHighScore(2));
    EXPECT_EQ(Name(vimbo->entries[0]), std::u16string(GetPlayerName(2)));

    // Seats past the six flags are refused, and clearing forgets every flag.
    EXPECT_FALSE(save.WasLastScoreAHighScore(6));
    save.AddHighScore(3, 900000, eTORREL, eHighscoresTables_TorrelClassic2Minute);
    save.ClearNewHighscores();
    EXPECT_FALSE(save.WasLastScoreAHighScore(3));
}

TEST_F(HighscoresTest, DefaultRowsAreTheSameOnEveryConsole) {
    RandomNumber generator;
    generator.SetSeed(0);
    EXPECT_NEAR(generator.FRand(), 0.24257830f, 1e-8f);
    // Every table, byte for byte, against the rules worked out on 64-bit integers by the writer.
    EXPECT_EQ(Serialised(gHighscoresSave), HighscoresRecordWriter::Defaults().Bytes());
    EXPECT_EQ(Values(*gHighscoresSave.GetHighscoresTable(eTORREL, eHighscoresTables_TorrelClassic250Score)),
              (std::vector<s32>{40, 41, 41, 42, 47, 49, 55, 56, 59, 59, 63, 70, 73, 75, 77, 79}));
    EXPECT_EQ(HighscoresRecordWriter::DefaultValues(0), Values(*gHighscoresSave.GetTableInOrder(0)));
    const cHighscoresTable& show = *gHighscoresSave.GetHighscoresTable(eGAMESHOW, eHighscoresTables_GameshowClassic);
    EXPECT_EQ(show.entries[0].value, 39712);
    EXPECT_EQ(show.entries[15].value, 10060);
    for (u32 t = 0; t < cHighscoresGlobalSave::kTables; ++t) {
        const cHighscoresTable& table = *gHighscoresSave.GetTableInOrder(t);
        EXPECT_EQ(table.numEntries, table.format == eHighscoresFormat_None ? 0 : 16) << t;
    }
}

}  // namespace
