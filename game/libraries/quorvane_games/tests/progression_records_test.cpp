// The settings and statistics records: their stored bytes against the layouts written out by hand,
// round trips and short streams, the accessors' player rule (slot 104 has no record), and the
// statistics' time, theme slots, streaks and game-show rounds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "DPR/GameShowManager.h"
#include "DPR/SettingsManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "DPR/StatsManager.h"
#include "DPR/ThemeManager.h"
#include "Krumple/KRP.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "audio/AudioHelper.h"
#include "framework/core/commandline/CommandLine.h"
#include "input/InputManager.h"
#include "qd_core/MemoryStream.h"
#include "audio_pool_reset.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A reference writer, independent of the records: appends big-endian fields.
struct Expected {
    Bytes bytes;
    void Byte(unsigned value) { bytes.push_back(static_cast<unsigned char>(value)); }
    void Word(u32 value) {
        // The shifts 24, 16, 8 and 0 put the most significant byte first, so 0x01020304 is
        // appended as 01 02 03 04 whatever the byte order of the machine running the test.
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<unsigned char>(value >> shift));
        }
    }
};

// The buffer starts larger than the records tested here (821 bytes at most) and is then cut to
// BytesWritten, so comparing the result with expected bytes checks the length of a record as well
// as its contents.
Bytes Serialised(const ISaveData& record, s32 capacity = 1024) {
    Bytes bytes(static_cast<std::size_t>(capacity));
    MemoryOutputStream out(bytes.data(), capacity);
    record.Serialise(out);
    bytes.resize(static_cast<std::size_t>(out.BytesWritten()));
    return bytes;
}

class ScoredGame : public QuorvaneGameBase {
public:
    QuorvaneGame GetQuorvaneGame() const override { return mGame; }
    TutorialFlowFunc GetTutorial() const override { return &NullFlowFunc; }
    void PostLoadInit() override {}
    const char* GetGameName() const override { return "Scored"; }
    BaseState* GetStateIntro() override { return nullptr; }
    BaseState* GetStateGamePlay() override { return nullptr; }
    BaseState* GetStateOutro() override { return nullptr; }
    // Seats outside 0 to 3 score 0, which keeps a seat of -1 from indexing mScores.
    s32 GetScore(s32 seat) override { return seat >= 0 && seat < 4 ? mScores[seat] : 0; }

    QuorvaneGame mGame = eQUADREL;
    s32 mScores[4] = {};
};

// The records and managers under test are globals, so the fixture resets them both before and
// after a test; otherwise a seat, a setting or a counter would carry over into the next one.
class ProgressionRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override {
        // The active game is a local of the test body and is already destroyed when TearDown runs,
        // so the pointer is cleared before the managers are reset.
        gQuorvaneGames.m_ActiveGame = nullptr;
        Reset();
        // Parsing a command line that holds just the program name drops an option such as
        // "-nohints" set by a test.
        char program[] = "test";
        char* argv[] = {program};
        Morwel::Framework::CommandLine::GetSingleton().Parse(1, argv);
    }
    static void Reset() {
        for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) {
            gSettingsManager_SaveData[profile].SetDefaults();
            gStatsManager_SaveData[profile].SetDefaults();
        }
        gSettingsManager.mGlobalSaveData.SetDefaults();
        // The time test expects its first SimUpdate to note the time without counting it, so the
        // statistics manager has to start afresh for each test.
        gStatsManager.Init();
        gQuorvaneProfileManager.Reset();
        // This has to come before the theme reset below: GetByProfile(-1) resolves to the main
        // player, and with an index left by an earlier test another profile's theme would be
        // cleared.
        ISaveData::mMainPlayer_ProfileIndex = ISaveData::kFirstGuestProfile;
        gGameShowManager.SetActive(false);
        gSinglePlayerGamesManager.ResetForTests();
        gThemeManager_SaveData.GetByProfile(-1)->m_AssetID = 0;
        QuorvaneAudioTest::ResetAudioPool();
        InputManager::ResetForTests();
        // The mascot is destroyed and built again in the same storage, so its address stays valid
        // for whoever holds it while its state returns to that of a new object. Nothing may use
        // gKrumple between the two statements.
        gKrumple.~Krumple();
        new (&gKrumple) Krumple();
    }
    // Makes the game active with the given number of local humans and mode. Just the pointer is
    // stored, so the game must outlive the calls that follow.
    void Play(ScoredGame& game, u32 humans, u32 mode) {
        game.m_InitialOptions.numLocalPlayers = humans;
        game.m_InitialOptions.numNetworkPlayers = 0;
        game.m_InitialOptions.gameMode = mode;
        gQuorvaneGames.m_ActiveGame = &game;
    }
};

TEST_F(ProgressionRecordsTest, FreshSettingsRecordsHaveTheirExactBytes) {
    Expected profile;
    profile.Byte(1);
    profile.Byte(1);
    // These 56 bytes are the instruction flags, one word of 4 bytes, and the hint counters, 13
    // words or 52 bytes. With 2 bytes before and 5 after them the record has 63 bytes.
    for (int i = 0; i < 56; ++i) {
        profile.Byte(0);
    }
    // The tail in stream order: new themes, leaderboard explained and played a game start off,
    // music and sound start on.
    for (unsigned value : {0u, 0u, 0u, 1u, 1u}) {
        profile.Byte(value);
    }
    ASSERT_EQ(profile.bytes.size(), 63u);
    EXPECT_EQ(Serialised(gSettingsManager_SaveData[0]), profile.bytes);
    EXPECT_EQ(Serialised(gSettingsManager.mGlobalSaveData), (Bytes{1, 1}));
}

TEST_F(ProgressionRecordsTest, SettingsStoreTheTailInStreamOrderAndTheHintCountersAtTheirBits) {
    // The hint calls take a seat, not a profile. Profile 3 sits in seat 0 here, so calls for seat
    // 0 change record 3.
    gQuorvaneProfileManager.AddPlayer(3);
    SettingsManager_SaveData& record = gSettingsManager_SaveData[3];
    record.mbEnableKrumple = false;
    record.mInstructionsBitFlags = 0x01020304;
    // A hint counter has two bits and a word holds 16 of them: hint n lies in word n / 16 from bit
    // 2 * (n % 16). Hint 207 gives word 12 and bit 30.
    gSettingsManager.SetHintPlayed(16, 0, 1);   // word 1, bit 0
    gSettingsManager.SetHintPlayed(207, 0, 3);  // word 12, bits 30-31
    // 6 is binary 110, and the two bits kept are 10. Without the mask the third bit would spill
    // into the counter of hint 18.
    gSettingsManager.SetHintPlayed(17, 0, 6);   // 6 keeps its low bits: 2
    record.mbExplainedLeaderboard = true;
    record.mbHasPlayedGame = true;
    record.mbEnableMusic = false;
    record.mbEnableSound = true;

    Expected e;
    e.Byte(0);
    e.Byte(1);
    e.Word(0x01020304);
    e.Word(0);
    // Word 1 holds hint 16 with value 1 at bits 0-1 and hint 17 with value 2 at bits 2-3: 1 + (2
    // << 2) = 9.
    e.Word(0x00000009);
    for (int word = 2; word < 12; ++word) {
        e.Word(0);
    }
    // Hint 207 with value 3 fills the top two bits of the last word: 3 << 30.
    e.Word(0xC0000000);
    e.Byte(0);  // new themes
    e.Byte(1);  // leaderboard explained
    e.Byte(1);  // played a game
    e.Byte(0);  // music
    e.Byte(1);  // sound
    EXPECT_EQ(Serialised(record), e.bytes);
    EXPECT_EQ(gSettingsManager.GetHintPlayed(16, 0), 1u);
    EXPECT_EQ(gSettingsManager.GetHintPlayed(17, 0), 2u);
    EXPECT_EQ(gSettingsManager.GetHintPlayed(207, 0), 3u);
    // 13 words of 16 counters cover hints 0 to 207. 208 is the first number past them and -1 lies
    // before them; both read as 0 instead of reaching a neighbouring field.
    EXPECT_EQ(gSettingsManager.GetHintPlayed(208, 0), 0u);
    EXPECT_EQ(gSettingsManager.GetHintPlayed(-1, 0), 0u);

    // Round trip into another profile's record.
    MemoryInputStream in(e.bytes.data(), static_cast<s32>(e.bytes.size()));
    SettingsManager_SaveData& copy = gSettingsManager_SaveData[9];
    ASSERT_TRUE(copy.Deserialise(in));
    EXPECT_EQ(Serialised(copy), e.bytes);
    // A reader and a writer that mixed up two fields in the same way would still give equal bytes,
    // so two members with opposite values are checked by name.
    EXPECT_FALSE(copy.mbEnableMusic);
    EXPECT_TRUE(copy.mbHasPlayedGame);

    // Clearing a seat's hints resets the instruction flags together with the counters.
    gSettingsManager.ClearHintsPlayed(0);
    EXPECT_EQ(record.mInstructionsBitFlags, 0u);
    EXPECT_EQ(gSettingsManager.GetHintPlayed(207, 0), 0u);
}

TEST_F(ProgressionRecordsTest, AShortStreamLeavesARecordWholeWithOneDiagnosticLine) {
    // The bytes are taken while hints are still on, and the record is changed afterwards. Had the
    // short load applied its 62 bytes, hints would be on again.
    const Bytes fresh63 = Serialised(gSettingsManager_SaveData[4]);
    gSettingsManager_SaveData[4].mbEnableHints = false;
    Bytes short62(fresh63.begin(), fresh63.end() - 1);
    {
        // The capture lives in its own block, so it counts the lines of this one load.
        Morwel::PlatformTraceCapture trace;
        MemoryInputStream in(short62.data(), 62);
        EXPECT_FALSE(gSettingsManager_SaveData[4].Deserialise(in));
        EXPECT_EQ(trace.Lines().size(), 1u);
    }
    EXPECT_FALSE(gSettingsManager_SaveData[4].mbEnableHints) << "nothing read";

    gStatsManager_SaveData[4].mGlobalStats.mTimePlayed = 77;
    // One byte short of the 821 needed. The zeros would overwrite the 77 if the record were filled
    // while reading instead of after the length is known to suffice.
    Bytes stats820(820, 0);
    {
        Morwel::PlatformTraceCapture trace;
        MemoryInputStream in(stats820.data(), 820);
        EXPECT_FALSE(gStatsManager_SaveData[4].Deserialise(in));
        EXPECT_EQ(trace.Lines().size(), 1u);
    }
    EXPECT_EQ(gStatsManager_SaveData[4].mGlobalStats.mTimePlayed, 77u);

    // The single byte would turn vibration off. It has to stay on, because the two switches of
    // this record are loaded together or not at all.
    Bytes global1{0};
    MemoryInputStream in(global1.data(), 1);
    EXPECT_FALSE(gSettingsManager.mGlobalSaveData.Deserialise(in));
    EXPECT_TRUE(gSettingsManager.mGlobalSaveData.mbEnableVibration);
}

TEST_F(ProgressionRecordsTest, ASeatWithoutAProfileHasNoRecordAnywhere) {
    // Slot 104 is one past the last profile: the seat is taken but no record stands behind it, so
    // lookups give null, a written hint is dropped and a read gives 0.
    gQuorvaneProfileManager.AddPlayer(104);
    EXPECT_EQ(gSettingsManager_SaveData.GetByPlayer(0), nullptr);
    gSettingsManager.SetHintPlayed(3, 0, 3);
    EXPECT_EQ(gSettingsManager.GetHintPlayed(3, 0), 0u);
    gSettingsManager.ClearHintsPlayed(0);
    // Hint 3 would lie in word 0 at bits 6-7, so looking at word 0 of each profile is enough to
    // show that the write did not land in someone else's record.
    for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) {
        ASSERT_EQ(gSettingsManager_SaveData[profile].mHintBitFlags[0], 0u) << "nothing written, profile " << profile;
    }
    EXPECT_EQ(gStatsManager.GetGameStats(eQUADREL, 0), nullptr);
    EXPECT_EQ(gStatsManager.GetVimboStats(0), nullptr);
    EXPECT_EQ(gStatsManager.GetGameStats(eQUADREL, 3), nullptr) << "an empty seat";
    // Seat -1 means the main player and is resolved separately from the seats, so it finds a
    // record even though seat 0 has none.
    EXPECT_NE(gStatsManager.GetGameStats(eQUADREL, -1), nullptr) << "the main player";
    EXPECT_EQ(gStatsManager.GetGameStats(eDPR, -1), nullptr) << "the hub has no record";
}

TEST_F(ProgressionRecordsTest, NoHintsOnTheCommandLineTurnsHintsOff) {
    EXPECT_TRUE(gSettingsManager.HintsEnabled());
    char program[] = "test";
    char option[] = "-nohints";
    char* argv[] = {program, option};
    Morwel::Framework::CommandLine::GetSingleton().Parse(2, argv);
    EXPECT_FALSE(gSettingsManager.HintsEnabled());
    // The option overrides the answer of HintsEnabled but leaves the stored setting on, so a run
    // with it does not change what would be saved.
    EXPECT_TRUE(gSettingsManager_SaveData[ISaveData::kFirstGuestProfile].mbEnableHints);
}

TEST_F(ProgressionRecordsTest, LoadingVibrationOffStopsRumbleAndEveryControllersSwitch) {
    // A rumble is left running on pad 2 so that the load has something to stop; a rumble pad of -1
    // afterwards means that none is running.
    InputManager::mRumbleJoypad = 2;
    InputManager::mRumbleTime = 5.0f;
    // The first byte is vibration, off, and the second is autosave, on. Different values show that
    // the two are not swapped.
    Bytes stored{0, 1};
    MemoryInputStream in(stored.data(), 2);
    ASSERT_TRUE(gSettingsManager.mGlobalSaveData.Deserialise(in));
    EXPECT_FALSE(gSettingsManager.VibrationEnabled());
    EXPECT_TRUE(gSettingsManager.IsAutosaveEnabled());
    EXPECT_EQ(InputManager::mRumbleJoypad, -1);
    for (bool enabled : InputManager::mRumbleEnabled) {
        EXPECT_FALSE(enabled);
    }
    gSettingsManager.EnableVibration(true);
    for (bool enabled : InputManager::mRumbleEnabled) {
        EXPECT_TRUE(enabled);
    }
}

TEST_F(ProgressionRecordsTest, AMainProfileWithMusicOffSilencesBothMusicFadersAndAppliesItsSound) {
    using audio::helper::GetMixerFaderLevel;
    using audio::helper::MakeHash;
    SettingsManager_SaveData& record = gSettingsManager_SaveData[12];
    record.mbEnableMusic = false;
    record.mbEnableSound = false;
    // ActivateAsMainPlayer is called directly here, not through the profile manager, so the index
    // is set by hand. MusicEnabled reads the main player's record and would otherwise look at
    // another profile.
    ISaveData::mMainPlayer_ProfileIndex = 12;
    record.ActivateAsMainPlayer();
    EXPECT_EQ(GetMixerFaderLevel(MakeHash("music-pfade")), 0.0f);
    EXPECT_EQ(GetMixerFaderLevel(MakeHash("sting-pfade")), 0.0f);
    for (const char* fader : {"ambience-pfade", "sfx-pfade", "sfx_fe-pfader"}) {
        EXPECT_EQ(GetMixerFaderLevel(MakeHash(fader)), 0.0f) << fader;
    }
    EXPECT_FALSE(audio::helper::IsSFXEnabled());
    EXPECT_FALSE(gSettingsManager.MusicEnabled());

    // The second argument decides whether the choice is stored. With false the faders move, while
    // the record keeps music off.
    gSettingsManager.EnableMusic(true, false);
    EXPECT_EQ(GetMixerFaderLevel(MakeHash("music-pfade")), 1.0f);
    // LastFaderMove keeps the latest move, so finding the stings there shows that they were moved
    // after the music.
    EXPECT_EQ(audio::helper::LastFaderMove().mHash, MakeHash("sting-pfade")) << "music first, then stings";
    EXPECT_EQ(audio::helper::LastFaderMove().mFadeMs, 500);
    EXPECT_FALSE(gSettingsManager.MusicEnabled()) << "not stored";
}

TEST_F(ProgressionRecordsTest, TheMascotSettingDisablesAndRestoresTheMascot) {
    SettingsManager_SaveData& record = gSettingsManager_SaveData[ISaveData::kFirstGuestProfile];
    // The mascot starts in a live state, so that the change to disabled can be seen.
    gKrumple.mState = KRP::eIDLING;
    record.mbEnableKrumple = false;
    record.ActivateAsMainPlayer();
    EXPECT_EQ(gKrumple.mState, KRP::eDISABLED);
    record.mbEnableKrumple = true;
    gKrumple.mState = KRP::eOFF;
    record.ActivateAsMainPlayer();
    EXPECT_EQ(gKrumple.mState, KRP::eOFF) << "only a disabled mascot is switched on";
}

TEST_F(ProgressionRecordsTest, AStatisticsRecordIs821BytesInBlockOrder) {
    StatsManager_SaveData& r = gStatsManager_SaveData[20];
    u32 next = 0x01000000;
    // Each call gives a new value: 0x01010001, 0x01020002 and so on. No two numeric fields are
    // alike, so two fields swapped in the stream change the bytes.
    auto v = [&next] { return next += 0x00010001; };
    r.mGlobalStats.mTimePlayed = v();
    for (u32 i = 0; i < 30; ++i) {
        r.mGlobalStats.mThemeTime[i] = v();
        r.mGlobalStats.mThemeID[i] = static_cast<s32>(v());
    }
    BaseStats* games[] = {&r.mTorrelStats, &r.mGlimsyStats, &r.mQuadrelStats, &r.mVimboStats, &r.mSurjoStats, &r.mGameShowStats};
    for (BaseStats* g : games) {
        for (u32* field : {&g->mTimePlayed, &g->mGamesPlayed, &g->mGamesWon, &g->mGamesWonMultiplayer,
                           &g->mGamesWonCurrentStreakVsHumans, &g->mGamesWonCurrentStreakVsAI, &g->mPartyGamesPlayed,
                           &g->mPartyGamesWon}) {
            *field = v();
        }
        for (u32& mode : g->mGamesPlayedByMode) {
            mode = v();
        }
    }
    r.mTorrelStats.m_NumTowersCollapsed = v();
    r.mGlimsyStats.mCardsPlayed = v();
    r.mGlimsyStats.mCardsWon = v();
    r.mQuadrelStats.mChipsPlaced = v();
    r.mQuadrelStats.mNumLintusBlocked = v();
    r.mQuadrelStats.mNumFireworks = v();
    VimboStats& vimbo = r.mVimboStats;
    vimbo.mBestReactionTimeMs = static_cast<s32>(v());
    vimbo.mBestScoreStandard = static_cast<s32>(v());
    vimbo.mBestScoreAdvanced = static_cast<s32>(v());
    vimbo.mLastManStandingCount = static_cast<s32>(v());
    for (u32 i = 0; i < 9; ++i) {
        // The flag patterns differ between the arrays: every second one here, then every third one
        // starting at 0 for the failed parts and at 1 for the completed minigames. Arrays swapped
        // or shifted by one byte would show.
        vimbo.mWarmedUpComponent[i] = i % 2 == 0;
        vimbo.mPerformedAction[i] = static_cast<s32>(v());
    }
    SurjoStats& surjo = r.mSurjoStats;
    for (u32 i = 0; i < 24; ++i) {
        surjo.m_PartsFailed[i] = i % 3 == 0;
    }
    for (u32 i = 0; i < 8; ++i) {
        surjo.m_MinigamesCompleted[i] = i % 3 == 1;
    }
    surjo.m_SurjosRecovered = v();
    GameShowStats& show = r.mGameShowStats;
    show.mWheelSpinCount = static_cast<s32>(v());
    show.mHSMBankedCount = static_cast<s32>(v());
    show.mHSMLostMultiplierCount = static_cast<s32>(v());
    show.mHSMAccumulatedScore = static_cast<s32>(v());
    show.mHSMLargestMultiplierLost = static_cast<s32>(v());
    show.mHSMGameModesPlayed = v();

    Expected e;
    // The part shared by the six game records: eight counters and ten per-mode counts, 18 words or
    // 72 bytes.
    auto common = [&e](const BaseStats& g) {
        for (u32 field : {g.mTimePlayed, g.mGamesPlayed, g.mGamesWon, g.mGamesWonMultiplayer, g.mGamesWonCurrentStreakVsHumans,
                          g.mGamesWonCurrentStreakVsAI, g.mPartyGamesPlayed, g.mPartyGamesWon}) {
            e.Word(field);
        }
        for (u32 mode : g.mGamesPlayedByMode) {
            e.Word(mode);
        }
    };
    // Notes where each game's block begins, so that a wrong size is pinned to its block and not
    // just seen in the total.
    std::vector<std::size_t> starts;
    e.Word(r.mGlobalStats.mTimePlayed);
    for (u32 i = 0; i < 30; ++i) {
        e.Word(static_cast<u32>(r.mGlobalStats.mThemeID[i]));
        e.Word(r.mGlobalStats.mThemeTime[i]);
    }
    starts.push_back(e.bytes.size());
    common(r.mQuadrelStats);
    e.Word(r.mQuadrelStats.mChipsPlaced);
    e.Word(r.mQuadrelStats.mNumLintusBlocked);
    e.Word(r.mQuadrelStats.mNumFireworks);
    starts.push_back(e.bytes.size());
    // This block puts its own counter ahead of the shared part; the other five put theirs after
    // it.
    e.Word(r.mTorrelStats.m_NumTowersCollapsed);
    common(r.mTorrelStats);
    starts.push_back(e.bytes.size());
    common(r.mGlimsyStats);
    e.Word(r.mGlimsyStats.mCardsPlayed);
    e.Word(r.mGlimsyStats.mCardsWon);
    starts.push_back(e.bytes.size());
    common(surjo);
    for (bool failed : surjo.m_PartsFailed) {
        e.Byte(failed ? 1 : 0);
    }
    for (bool done : surjo.m_MinigamesCompleted) {
        e.Byte(done ? 1 : 0);
    }
    e.Word(surjo.m_SurjosRecovered);
    starts.push_back(e.bytes.size());
    common(vimbo);
    for (s32 field : {vimbo.mBestReactionTimeMs, vimbo.mBestScoreStandard, vimbo.mBestScoreAdvanced, vimbo.mLastManStandingCount}) {
        e.Word(static_cast<u32>(field));
    }
    for (u32 i = 0; i < 9; ++i) {
        // Flag and count alternate, five bytes per component, so the words are not aligned. The
        // first flag lies at 592 + 72 + 16 = 680.
        e.Byte(vimbo.mWarmedUpComponent[i] ? 1 : 0);
        e.Word(static_cast<u32>(vimbo.mPerformedAction[i]));
    }
    starts.push_back(e.bytes.size());
    common(show);
    // The stream order differs from the order in which the members were filled above: the
    // accumulated score comes before the banked count, and the largest lost multiplier comes last.
    for (u32 field : {static_cast<u32>(show.mWheelSpinCount), static_cast<u32>(show.mHSMAccumulatedScore),
                      static_cast<u32>(show.mHSMBankedCount), static_cast<u32>(show.mHSMLostMultiplierCount),
                      show.mHSMGameModesPlayed, static_cast<u32>(show.mHSMLargestMultiplierLost)}) {
        e.Word(field);
    }
    // The global block takes 4 + 30 * 8 = 244 bytes. The games then take 72 + 12 = 84, 4 + 72 =
    // 76, 72 + 8 = 80, 72 + 32 + 4 = 108, 72 + 16 + 45 = 133 and 72 + 24 = 96, which ends at 821.
    EXPECT_EQ(starts, (std::vector<std::size_t>{244, 328, 404, 484, 592, 725}));
    ASSERT_EQ(e.bytes.size(), 821u);
    const Bytes stored = Serialised(r);
    ASSERT_EQ(stored, e.bytes);
    EXPECT_EQ(stored[328], 0x01) << "the tower record begins with its towers-collapsed counter";

    StatsManager_SaveData& copy = gStatsManager_SaveData[21];
    MemoryInputStream in(stored.data(), static_cast<s32>(stored.size()));
    ASSERT_TRUE(copy.Deserialise(in));
    EXPECT_EQ(Serialised(copy), stored);
    EXPECT_EQ(copy.mGameShowStats.mHSMBankedCount, show.mHSMBankedCount);
}

TEST_F(ProgressionRecordsTest, TimeIsSplitByThreeAndGoesToSignedInSeatsTheirGameAndSeatZerosTheme) {
    // Seat 0 holds a stored profile, seat 1 none and seat 2 a guest. The seat without a record
    // lies in the middle, so it must be skipped without ending the walk over the seats.
    gQuorvaneProfileManager.AddPlayer(1);
    gQuorvaneProfileManager.AddPlayer(104);
    gQuorvaneProfileManager.AddPlayer(101);
    // The first player added became the main player, so -1 now names profile 1, the one in seat 0.
    // Set before AddPlayer, the theme would have gone to another profile.
    gThemeManager_SaveData.GetByProfile(-1)->m_AssetID = 2;
    // SimUpdate takes the current time, not a step; what is counted is the difference from the
    // previous call, divided by three to give milliseconds.
    gStatsManager.SimUpdate(cTime(6000));
    EXPECT_EQ(gStatsManager_SaveData[1].mGlobalStats.mTimePlayed, 0u) << "the first update only notes the time";
    gStatsManager.SimUpdate(cTime(9000));  // 3000 units: 1000 ms in the hub
    EXPECT_EQ(gStatsManager_SaveData[1].mGlobalStats.mTimePlayed, 1000u);
    EXPECT_EQ(gStatsManager_SaveData[101].mGlobalStats.mTimePlayed, 1000u) << "a guest";
    EXPECT_EQ(gStatsManager_SaveData[1].mGlobalStats.mThemeID[1], 2);
    EXPECT_EQ(gStatsManager_SaveData[1].mGlobalStats.mThemeTime[1], 1000u);
    EXPECT_EQ(gStatsManager_SaveData[101].mGlobalStats.mThemeTime[1], 0u) << "seat 0 only";
    EXPECT_EQ(gStatsManager_SaveData[1].mQuadrelStats.mTimePlayed, 0u) << "the hub is no game";
    for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) {
        if (profile != 1 && profile != 101) {
            ASSERT_EQ(gStatsManager_SaveData[profile].mGlobalStats.mTimePlayed, 0u) << profile;
        }
    }

    ScoredGame game;
    game.mGame = eGLIMSY;
    Play(game, 1, 0);
    gStatsManager.SimUpdate(cTime(9005));  // 5 units: 1 ms, truncated
    EXPECT_EQ(gStatsManager_SaveData[1].mGlimsyStats.mTimePlayed, 1u);
    gGameShowManager.SetActive(true);
    // 9305 - 9005 = 300 units, or 100 ms. The overall time becomes 1000 + 1 + 100 = 1101.
    gStatsManager.SimUpdate(cTime(9305));
    EXPECT_EQ(gStatsManager_SaveData[1].mGameShowStats.mTimePlayed, 100u) << "the game show takes the game's time";
    EXPECT_EQ(gStatsManager_SaveData[1].mGlimsyStats.mTimePlayed, 1u);
    EXPECT_EQ(gStatsManager_SaveData[1].mGlobalStats.mTimePlayed, 1101u);
    EXPECT_EQ(gStatsManager_SaveData[1].mGlobalStats.mThemeTime[1], 1101u) << "the same theme keeps slot 1";
}

TEST_F(ProgressionRecordsTest, ThemeSlotsFillAfterSlotZeroAndOverflowIntoIt) {
    GlobalStats stats;
    stats.SetDefaults();
    // Theme 0 belongs to slot 0 and does not take up one of the later slots.
    stats.AddThemeTime(0, 5);
    EXPECT_EQ(stats.mThemeTime[0], 5u);
    EXPECT_EQ(stats.mThemeID[1], 0);
    // 29 different themes, 10 to 290, take slots 1 to 29 in the order they first appear and leave
    // the table full.
    for (s32 theme = 1; theme <= 29; ++theme) {
        stats.AddThemeTime(theme * 10, 1);
    }
    EXPECT_EQ(stats.mThemeID[1], 10);
    EXPECT_EQ(stats.mThemeID[29], 290);
    // Theme 999 finds no slot, so its 7 joins the 5 already in slot 0. After an overflow that slot
    // no longer stands for theme 0 alone.
    stats.AddThemeTime(999, 7);
    EXPECT_EQ(stats.mThemeTime[0], 12u) << "a full table takes slot 0";
    // Theme 150 was the fifteenth added and keeps slot 15, 1 + 2 = 3: a full table still finds the
    // themes it knows.
    stats.AddThemeTime(150, 2);
    EXPECT_EQ(stats.mThemeTime[15], 3u);
}

TEST_F(ProgressionRecordsTest, StreaksFollowTheNumberOfHumansAndModesOutsideTheTableAreNotCounted) {
    gQuorvaneProfileManager.AddPlayer(1);
    gQuorvaneProfileManager.AddPlayer(2);
    ScoredGame game;
    Play(game, 1, 5);
    // The second argument is the winning seat. With one human the win goes to the streak against
    // the computer and not to the multiplayer wins.
    gStatsManager.OnGamePlayed(eQUADREL, 0);  // a win against the computer
    QuadrelStats& seat0 = gStatsManager_SaveData[1].mQuadrelStats;
    EXPECT_EQ(seat0.mGamesPlayed, 1u);
    EXPECT_EQ(seat0.mGamesWon, 1u);
    EXPECT_EQ(seat0.mGamesWonCurrentStreakVsAI, 1u);
    EXPECT_EQ(seat0.mGamesWonMultiplayer, 0u);
    EXPECT_EQ(seat0.mGamesPlayedByMode[5], 1u);
    EXPECT_EQ(gStatsManager_SaveData[2].mQuadrelStats.mGamesWon, 0u);

    Play(game, 2, 1);
    gStatsManager.OnGamePlayed(eQUADREL, 1);  // a win for seat 1 over seat 0 with two humans
    EXPECT_EQ(gStatsManager_SaveData[2].mQuadrelStats.mGamesWonMultiplayer, 1u);
    EXPECT_EQ(gStatsManager_SaveData[2].mQuadrelStats.mGamesWonCurrentStreakVsHumans, 1u);
    // Seat 0 has no streak against humans yet, so one is set by hand to make the reset visible.
    seat0.mGamesWonCurrentStreakVsHumans = 4;
    gStatsManager.OnGamePlayed(eQUADREL, 1);
    EXPECT_EQ(seat0.mGamesWonCurrentStreakVsHumans, 0u) << "the loss with two humans resets only that streak";
    EXPECT_EQ(seat0.mGamesWonCurrentStreakVsAI, 1u);

    // The table has ten modes, 0 to 9, so 10 is the first index outside it. The game still counts
    // as played, the fourth for seat 0, while the per-mode counts stay at 3: one in mode 5 and two
    // in mode 1.
    Play(game, 1, 10);
    gStatsManager.OnGamePlayed(eQUADREL, -1);
    EXPECT_EQ(seat0.mGamesPlayed, 4u);
    u32 byMode = 0;
    for (u32 count : seat0.mGamesPlayedByMode) {
        byMode += count;
    }
    EXPECT_EQ(byMode, 3u) << "mode 10 is counted in no mode";
    EXPECT_EQ(seat0.mChipsPlaced, 0u) << "nothing written past the table";

    gSinglePlayerGamesManager.mpCurState = &gSinglePlayerGamesManager.mBankState;
    gStatsManager.OnGamePlayed(eQUADREL, 0);
    EXPECT_EQ(seat0.mGamesPlayed, 4u) << "the high-score mode counts nothing";
}

TEST_F(ProgressionRecordsTest, AGameShowRoundIsWonByEverySeatWithTheBestPositiveScore) {
    gQuorvaneProfileManager.AddPlayer(1);
    gQuorvaneProfileManager.AddPlayer(2);
    gQuorvaneProfileManager.AddPlayer(3);
    ScoredGame game;
    game.mGame = eTORREL;
    Play(game, 3, 0);
    gGameShowManager.SetActive(true);
    struct Case {
        s32 scores[3];
        bool won[3];
    };
    // A tie at the top gives the round to both seats, and a best score of 0 gives it to nobody.
    const Case cases[] = {{{2, 2, 1}, {true, true, false}}, {{0, 0, 0}, {false, false, false}}, {{0, 1, 0}, {false, true, false}}};
    for (const Case& c : cases) {
        // The records are cleared between cases, so the counts expected below are those of one
        // round.
        for (s32 profile = 1; profile <= 3; ++profile) {
            gStatsManager_SaveData[profile].mTorrelStats.SetDefaults();
        }
        std::memcpy(game.mScores, c.scores, sizeof c.scores);
        // Seat 0 is passed as the winner each time, yet in the last case seat 1 wins: in the game
        // show the scores decide, not this argument.
        gStatsManager.OnGamePlayed(eTORREL, 0);
        for (s32 seat = 0; seat < 3; ++seat) {
            const TorrelStats& stats = gStatsManager_SaveData[seat + 1].mTorrelStats;
            EXPECT_EQ(stats.mPartyGamesPlayed, 1u);
            EXPECT_EQ(stats.mPartyGamesWon, c.won[seat] ? 1u : 0u) << c.scores[0] << c.scores[1] << c.scores[2] << " seat " << seat;
            // Game-show rounds are kept in the party counters and leave the ordinary games-played
            // count alone.
            EXPECT_EQ(stats.mGamesPlayed, 0u);
        }
    }
}

TEST_F(ProgressionRecordsTest, RecordMembersKeepTheirBests) {
    VimboStats vimbo;
    // Times of 0 or less are no reaction and are ignored. 300 is taken, 400 is slower and changes
    // nothing, 250 is better and stays.
    for (s32 ms : {0, -5, 300, 400, 250, 0}) {
        vimbo.ReactedIn(ms);
    }
    EXPECT_EQ(vimbo.mBestReactionTimeMs, 250);
    GameShowStats show;
    // Modes are bits of one 32-bit word: 0 and 31 set the lowest and highest bit, giving
    // 0x80000001. 32 and -1 have no bit and are ignored, and playing 31 again sets the same bit,
    // so the count is 2.
    show.HSMPlayedGameMode(0);
    show.HSMPlayedGameMode(31);
    show.HSMPlayedGameMode(32);
    show.HSMPlayedGameMode(-1);
    show.HSMPlayedGameMode(31);
    EXPECT_EQ(show.mHSMGameModesPlayed, 0x80000001u);
    EXPECT_EQ(show.HSMGetGameModesPlayedCount(), 2u);
    // Both losses are counted, but the smaller second multiplier leaves the largest at 4.
    show.HSMOnLostMultiplier(4);
    show.HSMOnLostMultiplier(2);
    EXPECT_EQ(show.mHSMLostMultiplierCount, 2);
    EXPECT_EQ(show.mHSMLargestMultiplierLost, 4);
}

}  // namespace
