// The trophy cabinet's statistics ticker on the real UI manager: the list it builds from the signed-in
// seats' records and the ten facts, its shuffle on the game-outcome stream, the sentences with their
// labels and arguments, the slots taken in rotation, and the scroll widths set on the slots' scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DPR/AchievementManager.h"
#include "DPR/StatsManager.h"
#include "FEngModule/FEng/FEScript.h"
#include "Frontend/quorvane_screen_implementation/DPR/cFeStatsTicker.h"
#include "Profile/QuorvaneProfileManager.h"
#include "hud_fixture.h"
#include "modules/FrontEnd/FontDataManager.h"
#include "random_number_manager/RandomNumberManager.h"
#include "testing/font_writer.h"
#include "testing/trophy_hsm_package_writer.h"

namespace {

using Ticker = cFeTrophyStatsTicker;

constexpr s32 kSeat0Profile = 5;
constexpr s32 kSeat1Profile = 6;
// Two achievements of the trophy kind.
constexpr s32 kTrophyA = 2;
constexpr s32 kTrophyB = 9;

class StatsTickerTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // Letters 10 wide and spaces 4, so a text's width is known: "AA" is (10 + 10) x 1.5 = 30.
        Testing::FontCharSpec space;
        space.code = u' ';
        space.advancex = 4;
        Testing::FontCharSpec letter;
        letter.code = u'A';
        letter.advancex = 10;
        font = Testing::FontWriter().LargeRecords().LineHeight(20).Character(space).Character(letter).Build();
        ASSERT_EQ(fonts.RegisterFontResource("f\\Body.ttf", font.data(), static_cast<u32>(font.size())), 0);
        AddPackage(Keep("StatsTicker"), Testing::TrophyHsmPackageWriter::StatsTicker("StatsTicker", "Body.ttf"));

        Testing::TxWriter writer;
        writer.Add("TrophiesTickerGameShowMostPlayed", u"%1 plays %2")
            .Add("TrophiesTickerGameShowWheelSpinCount", u"%1 spun %2")
            .Add("TrophiesTickerGameShowWins1", u"%1 won one")
            .Add("TrophiesTickerGameShowWins", u"%1 won %2")
            .Add("TrophiesTickerFavouriteGame", u"%1 likes %2")
            .Add("TrophiesTickerTrophiesWon1", u"%1 has one trophy")
            .Add("TrophiesTickerTrophiesWon", u"%1 has %2 trophies")
            .Add("QuadrelGameName", u"Quadrel")
            .Add("SurjoGameName", u"Surjo")
            .Add("Wide", u"AA");
        for (int fact = 1; fact <= 10; ++fact) {
            const std::string number = std::to_string(fact);
            writer.Add("TrophiesTickerRandomFact" + number, u"Fact " + std::u16string(number.begin(), number.end()));
        }
        Morwel::g_TxData.Reset();
        strings = writer.Build();
        Morwel::g_TxData.OnLoad(strings.data(), static_cast<u32>(strings.size()), "FrontEnd.tx");

        random.SetCriticalSeed(4321);
        ClearRecords();
    }
    void TearDown() override {
        Holder().Clear();
        ClearRecords();
        HudTest::TearDown();
    }
    static void ClearRecords() {
        for (const s32 profile : {kSeat0Profile, kSeat1Profile}) {
            gStatsManager_SaveData[profile].SetDefaults();
            gAchievementManager_SaveData[profile].SetDefaults();
        }
        gQuorvaneProfileManager.m_PlayerCount = 0;
    }
    static void Seat(u32 seat, u32 profile) {
        gQuorvaneProfileManager.m_Player[seat].profileSlot = profile;
        gQuorvaneProfileManager.m_PlayerCount = std::max(gQuorvaneProfileManager.m_PlayerCount, seat + 1);
    }
    Ticker* Build() { return Holder().SetPackage(PackageIdentifier<Ticker>("StatsTicker.fng")); }

    // The sentence the slot used last shows.
    static std::u16string Shown(const cFeStatsTicker& ticker) { return Text(ticker.m_Text[ticker.m_LastScrollingTextUsed]); }
    static std::u16string Fact(s32 stat) {
        const std::string number = std::to_string(stat - Ticker::eMisc_Fact1 + 1);
        return u"Fact " + std::u16string(number.begin(), number.end());
    }
    // The script of the slot's object with that id.
    static FEScript* Script(const GUIObject& slot, u32 id) { return slot.object->FindScript(id); }
    static FEKeyNode* Key(FEScript* script, bool last) {
        auto* first = static_cast<FEKeyNode*>(script->pTracks[0].DeltaKeys.GetHead());
        return last ? first->Next() : first;
    }
    static bool Scrolled(const GUIGroup& group) {
        return group.object->pCurrentScript != nullptr && group.object->pCurrentScript->ID == FEHashUpper("SCROLL");
    }

    Morwel::FontDataManager fonts;
    std::vector<u8> font;
    std::vector<u8> strings;
    RandomNumberManager random;
};

// No signed-in seat: the ten facts, once shuffled as the game-outcome stream gives (j = Rand(0, i + 1)
// swapped with i, from i = 1), shown from the list's start, wrapping, never with a picture.
TEST_F(StatsTickerTest, WithNoSeatTheTenFactsRepeatInOneShuffledOrder) {
    std::vector<s32> expected;
    for (s32 stat = Ticker::eMisc_Fact1; stat <= Ticker::eMisc_Fact10; ++stat) {
        expected.push_back(stat);
    }
    RandomNumber reference;
    reference.SetSeed(4321);
    for (std::size_t i = 1; i < expected.size(); ++i) {
        std::swap(expected[i], expected[static_cast<std::size_t>(reference.Rand(0, static_cast<s32>(i) + 1))]);
    }
    ASSERT_NE(expected, (std::vector<s32>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14})) << "the seed must shuffle";

    Ticker* ticker = Build();
    ASSERT_NE(ticker, nullptr);
    ASSERT_EQ(ticker->m_StatCount, 10u);
    for (u32 i = 0; i < 10; ++i) {
        EXPECT_EQ(ticker->m_StatsToShow[i].stat, expected[i]) << i;
        EXPECT_EQ(ticker->m_StatsToShow[i].player, -1) << i;
    }
    std::vector<std::u16string> shown = {Shown(*ticker)};
    for (int sentence = 1; sentence < 12; ++sentence) {
        ticker->HandleEvent(cFeStatsTicker::kScrollDone, nullptr, 0);
        shown.push_back(Shown(*ticker));
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i], Fact(expected[i % 10])) << "sentence " << i;
    }
    for (const GUIGroup& group : ticker->m_PlayerImageGroups) {
        EXPECT_FALSE(Scrolled(group)) << "no picture scrolls";
    }
    EXPECT_EQ(ticker->m_LastScrollingAvatarUsed, 0);

    // The same seed gives the same order again; the shuffle took the stream's values.
    Holder().Clear();
    random.SetCriticalSeed(4321);
    ticker = Build();
    for (u32 i = 0; i < 10; ++i) {
        EXPECT_EQ(ticker->m_StatsToShow[i].stat, expected[i]) << i;
    }
}

// Text slots and picture slots go round from slot 1: the fifth sentence takes slot 0, the sixth the
// first sentence's slot again; other messages show nothing new.
TEST_F(StatsTickerTest, SlotsAreTakenInRotation) {
    Ticker* ticker = Build();
    ASSERT_NE(ticker, nullptr);
    std::vector<s32> slots = {ticker->m_LastScrollingTextUsed};
    for (int i = 0; i < 5; ++i) {
        ticker->HandleEvent(cFeStatsTicker::kScrollDone, nullptr, 0);
        slots.push_back(ticker->m_LastScrollingTextUsed);
    }
    EXPECT_EQ(slots, (std::vector<s32>{1, 2, 3, 4, 0, 1}));
    ticker->HandleEvent(FEMSG_Continue, nullptr, 0);
    ticker->HandleEvent(FEHashUpper("SCROLL"), nullptr, 0);
    EXPECT_EQ(ticker->m_LastScrollingTextUsed, 1);

    for (u32 i = 0; i < 6; ++i) {
        ticker->AddText(GUIStringId("$Wide"), nullptr, 0, 0);
        EXPECT_EQ(ticker->m_LastScrollingAvatarUsed, static_cast<s32>((i + 1) % 5)) << i;
        EXPECT_TRUE(Scrolled(ticker->m_PlayerImageGroups[(i + 1) % 5])) << i;
    }
}

// The scroll width is the text's width plus 20, plus 20 more with a picture; the second scroll runs
// over the slot's own width (300) from there.
TEST_F(StatsTickerTest, ScrollWidthsFollowTheText) {
    Ticker* ticker = Build();
    ASSERT_NE(ticker, nullptr);
    const struct {
        s32 player;
        f32 width;
        u32 start;
    } cases[] = {{-1, 30.0f + 20.0f, FEHashUpper("SCROLL")}, {1, 30.0f + 40.0f, cFeStatsTicker::kScrollWithAvatar}};
    for (const auto& c : cases) {
        ticker->AddText(GUIStringId("$Wide"), nullptr, 0, c.player);
        const GUIString& slot = ticker->m_Text[ticker->m_LastScrollingTextUsed];
        EXPECT_EQ(Text(slot), u"AA");
        // The package's scripts move one unit a tick.
        FEScript* scroll = Script(slot, FEHashUpper("SCROLL"));
        EXPECT_EQ(scroll->Length, static_cast<s32>(c.width)) << c.player;
        EXPECT_EQ(Key(scroll, true)->Data.Val.v2.x, c.width) << c.player;
        FEScript* second = Script(slot, cFeStatsTicker::kScrollDone);
        EXPECT_EQ(second->Length, 300) << c.player;
        EXPECT_EQ(Key(second, false)->Data.Val.v2.x, c.width) << c.player;
        EXPECT_EQ(Key(second, true)->Data.Val.v2.x, c.width + 300.0f) << c.player;
        ASSERT_NE(slot.object->pCurrentScript, nullptr);
        EXPECT_EQ(slot.object->pCurrentScript->ID, FEHashUpper("SCROLL")) << "started by " << std::hex << c.start;
    }
}

// A seat's entries: the party game and the game played most (ties to the lower game), wheel spins,
// wins and trophies, each sentence with its seat's name and values, singular labels at exactly one.
TEST_F(StatsTickerTest, SeatsAddTheirStatisticsWithTheirSentences) {
    Seat(0, kSeat0Profile);
    Seat(1, kSeat1Profile);
    StatsManager_SaveData& first = gStatsManager_SaveData[kSeat0Profile];
    first.mQuadrelStats.mGamesPlayed = 4;
    first.mTorrelStats.mGamesPlayed = 4;
    first.mSurjoStats.mPartyGamesPlayed = 2;
    first.mVimboStats.mPartyGamesPlayed = 2;
    first.mGameShowStats.mWheelSpinCount = 3;
    first.mGameShowStats.mGamesWon = 1;
    gAchievementManager_SaveData[kSeat0Profile].m_Locked[kTrophyA] = 0;
    StatsManager_SaveData& second = gStatsManager_SaveData[kSeat1Profile];
    second.mGameShowStats.mGamesWon = 2;
    gAchievementManager_SaveData[kSeat1Profile].m_Locked[kTrophyA] = 0;
    gAchievementManager_SaveData[kSeat1Profile].m_Locked[kTrophyB] = 0;

    Ticker* ticker = Build();
    ASSERT_NE(ticker, nullptr);
    std::vector<std::pair<s32, s32>> entries;
    for (u32 i = 0; i < ticker->m_StatCount; ++i) {
        entries.emplace_back(ticker->m_StatsToShow[i].stat, ticker->m_StatsToShow[i].player);
    }
    std::sort(entries.begin(), entries.end());
    std::vector<std::pair<s32, s32>> expected = {{Ticker::eGameShow_MostPlayedChallenge, 0}, {Ticker::eGameShow_WheelSpun, 0},
                                                 {Ticker::eGameShow_GamesWon, 0}, {Ticker::eGameShow_GamesWon, 1},
                                                 {Ticker::eMisc_FavoriteGame, 0}, {Ticker::eMisc_TrophiesWon, 0},
                                                 {Ticker::eMisc_TrophiesWon, 1}};
    for (s32 fact = Ticker::eMisc_Fact1; fact <= Ticker::eMisc_Fact10; ++fact) {
        expected.emplace_back(fact, -1);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);

    const struct {
        Ticker::StatID stat;
        s32 seat;
        std::u16string text;
    } sentences[] = {
        {Ticker::eGameShow_MostPlayedChallenge, 0, u"Player 1 plays Surjo"},
        {Ticker::eMisc_FavoriteGame, 0, u"Player 1 likes Quadrel"},
        {Ticker::eGameShow_WheelSpun, 0, u"Player 1 spun 3"},
        {Ticker::eGameShow_GamesWon, 0, u"Player 1 won one"},
        {Ticker::eGameShow_GamesWon, 1, u"Player 2 won 2"},
        {Ticker::eMisc_TrophiesWon, 0, u"Player 1 has one trophy"},
        {Ticker::eMisc_TrophiesWon, 1, u"Player 2 has 2 trophies"},
    };
    for (const auto& s : sentences) {
        const s32 before = ticker->m_LastScrollingAvatarUsed;
        ticker->GenerateStatString(s.stat, s.seat);
        EXPECT_EQ(Shown(*ticker), s.text);
        EXPECT_EQ(ticker->m_LastScrollingAvatarUsed, (before + 1) % 5) << "led by the seat's picture";
    }
}

// A seat that never played, and a signed-in seat without a profile record, add nothing; however often
// seats are added, the list holds at most 60 entries.
TEST_F(StatsTickerTest, SeatsWithoutRecordsOrPlayAddNothingAndTheListIsCapped) {
    Seat(0, kSeat0Profile);
    Seat(1, ISaveData::kNoProfile);
    // Statistics left in the record the no-profile seat would read if it were not refused.
    gStatsManager_SaveData[kSeat1Profile].mGameShowStats.mGamesWon = 5;
    Ticker* ticker = Build();
    ASSERT_NE(ticker, nullptr);
    EXPECT_EQ(ticker->m_StatCount, 10u);

    StatsManager_SaveData& record = gStatsManager_SaveData[kSeat0Profile];
    record.mGlimsyStats.mGamesPlayed = 1;
    record.mGlimsyStats.mPartyGamesPlayed = 1;
    record.mGameShowStats.mWheelSpinCount = 1;
    record.mGameShowStats.mGamesWon = 1;
    gAchievementManager_SaveData[kSeat0Profile].m_Locked[kTrophyA] = 0;
    ticker->AddStatsForPlayer(0);
    EXPECT_EQ(ticker->m_StatCount, 15u);
    for (int i = 0; i < 12; ++i) {
        ticker->AddStatsForPlayer(0);
    }
    EXPECT_EQ(ticker->m_StatCount, Ticker::kMaxStats);
}

TEST_F(StatsTickerTest, GameNames) {
    Ticker* ticker = Build();
    ASSERT_NE(ticker, nullptr);
    const struct {
        QuorvaneGame game;
        const char* label;
    } names[] = {{eVIMBO, "$VimboGameName"},   {eSURJO, "$SurjoGameName"},   {eTORREL, "$TorrelGameName"},
                 {eQUADREL, "$QuadrelGameName"}, {eGLIMSY, "$GlimsyGameName"}, {eGAMESHOW, "$SinglePlayerGameName"},
                 {eDPR, ""},                   {eWRINDLE, ""},             {eINVALID, ""}};
    for (const auto& n : names) {
        EXPECT_STREQ(ticker->GetGameName(n.game).value, n.label) << n.game;
    }
}

}  // namespace
