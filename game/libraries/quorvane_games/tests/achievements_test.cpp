// Achievements: who may earn what (computer players, guests, empty seats, the game show and the
// high-score mode), the game-show piece request, pending rewards with their trophies and mascot parts,
// Reset from the main profile, and the stored records byte for byte.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "DPR/AchievementManager.h"
#include "DPR/GameShowManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "DPR/TrophyManager.h"
#include "Krumple/KRPAssetHandlers.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "QuorvanePlayer.h"
#include "qd_core/MemoryStream.h"
#include "testing/krp_theme_writer.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Id = AchievementManager::eAchievementId;
using Testing::KrpThemeWriter;

// SetUp adds these in order, so they take seats 0, 1 and 2. None equals its seat number, so code
// that mixed up seat and profile would touch another record and fail the checks.
constexpr s32 kMainProfile = 3;
constexpr s32 kSeat1Profile = 5;
constexpr s32 kGuestProfile = 100;

// The smallest game that can be active: it supplies four players whose types the tests set. Its
// state getters return null because the tests call the achievement manager directly and do not run
// the game's flow.
class PlayersGame : public QuorvaneGameBase {
public:
    QuorvaneGame GetQuorvaneGame() const override { return eTORREL; }
    TutorialFlowFunc GetTutorial() const override { return &NullFlowFunc; }
    void PostLoadInit() override {}
    const char* GetGameName() const override { return "Players"; }
    BaseState* GetStateIntro() override { return nullptr; }
    BaseState* GetStateGamePlay() override { return nullptr; }
    BaseState* GetStateOutro() override { return nullptr; }
    // Seats outside 0 to 3 give null instead of reading past the array.
    QuorvanePlayer* GetPlayer(s32 seat) override { return seat >= 0 && seat < 4 ? &mPlayers[seat] : nullptr; }

    QuorvanePlayer mPlayers[4];
};

// The mode is switched by the current state pointer alone: the bank state stands for on, null for
// off. No state is entered or left, so nothing else in the manager changes.
void SetHighScoreMode(bool on) { gSinglePlayerGamesManager.mpCurState = on ? &gSinglePlayerGamesManager.mBankState : nullptr; }

// Destroys the global and builds it again at the same address, which gives a fresh wardrobe
// without assigning one. Both steps belong together: without the second, the object would be
// destroyed again at program exit.
void ResetWardrobe() {
    gKRPCustomiseManager.~cKRPCustomiseManager();
    new (&gKRPCustomiseManager) cKRPCustomiseManager();
}

bool Feed(const Bytes& record) {
    // Init is given a writable copy, so the caller's record stays as it was built.
    Bytes copy = record;
    return gKRPThemeAssetHandler.Init(copy.data(), static_cast<u32>(copy.size()), nullptr);
}

// Parts in lock groups 22 (two, the tower's first trophy achievement), 12 and 73 (the game-show outfit).
void LoadLockedParts() {
    constexpr u32 kLock = KrpThemeWriter::kHasLockGroup;
    // The last number of each part is its lock group. ASSERT_TRUE in a helper leaves only the
    // helper: if the theme fails to load, the calling test is marked failed but runs on.
    ASSERT_TRUE(Feed(KrpThemeWriter("Knight", KrpThemeWriter::kMale)
                         .Part({2, KrpThemeWriter::kMale | kLock, KrpThemeWriter::ModelHash("knight_hat"), 1, 0, 22})
                         .Part({3, KrpThemeWriter::kMale | kLock, KrpThemeWriter::ModelHash("knight_eyes"), 1, 0, 22})
                         .Part({4, KrpThemeWriter::kMale | kLock, KrpThemeWriter::ModelHash("knight_nose"), 1, 0, 12})
                         .Part({5, KrpThemeWriter::kMale | kLock, KrpThemeWriter::ModelHash("knight_ears"), 1, 0, 73})
                         .Build()));
}

bool GroupLocked(s32 group) {
    cKRPAssetManager& assets = gKRPCustomiseManager.mAssetManager;
    // Judges the group by its first part. A group with no part loaded fails here by its number,
    // because the false returned below would otherwise pass for unlocked.
    const cKRPBodyPart* part = assets.GetFirstAssetInLockedGroup(static_cast<eKRPGroupUnlockId>(group));
    EXPECT_NE(part, nullptr) << "group " << group;
    return part != nullptr && (part->GetFlags() & KRPFlags::kLocked) != 0;
}

Bytes Serialised(const ISaveData& record) {
    // Scratch space larger than the 63 bytes of a profile's record; the result is then cut to what
    // was written, so comparing vectors also checks the length.
    Bytes bytes(256);
    MemoryOutputStream out(bytes.data(), static_cast<s32>(bytes.size()));
    record.Serialise(out);
    bytes.resize(static_cast<std::size_t>(out.BytesWritten()));
    return bytes;
}

class AchievementsTest : public ::testing::Test {
protected:
    // Starts from a full Reset, since the managers are globals that earlier tests have changed.
    // Tests that need another player type, a show or the high-score mode change it after this has
    // run.
    void SetUp() override {
        Reset();
        gQuorvaneProfileManager.AddPlayer(kMainProfile);
        gQuorvaneProfileManager.AddPlayer(kSeat1Profile);
        gQuorvaneProfileManager.AddPlayer(kGuestProfile);
        for (QuorvanePlayer& player : game.mPlayers) {
            player.m_PlayerType = e_LOCAL_PLAYER;
        }
        gQuorvaneGames.m_ActiveGame = &game;
        // Needed after Reset has put a newly constructed manager in place: such a manager accepts
        // no achievements, as BeforeTheFirstResetNothingCounts shows.
        gAchievementManager.Init();
    }
    void TearDown() override { Reset(); }
    // Puts the globals used here back to a neutral state, both before and after a test. It can be
    // run repeatedly, which the policy test relies on when it calls SetUp and TearDown for each
    // row.
    static void Reset() {
        for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) {
            gAchievementManager_SaveData[profile].SetDefaults();
        }
        gAchievementManager = AchievementManager();
        gTrophyManager = TrophyManager();
        gQuorvaneProfileManager.Reset();
        ISaveData::mMainPlayer_ProfileIndex = ISaveData::kFirstGuestProfile;
        gGameShowManager.SetActive(false);
        gGameShowManager.mGameShowGame.mOptions = GameShowOptions();
        SetHighScoreMode(false);
        // The pointer refers to the fixture's own game, which is destroyed after the test, while
        // gQuorvaneGames lives on.
        gQuorvaneGames.m_ActiveGame = nullptr;
        ResetWardrobe();
    }
    // A running show whose players are of the type, seat i on controller i: achievements go to them.
    static void RunShow(EPlayerType type) {
        gGameShowManager.SetActive(true);
        GameShowGame& stage = gGameShowManager.mGameShowGame;
        // The player count is set along with the seats, so the show has all its places filled by
        // local players as far as its options tell.
        stage.mOptions.numLocalPlayers = GameShowGame::kMaxPlayers;
        for (s32 seat = 0; seat < GameShowGame::kMaxPlayers; ++seat) {
            stage.mPlayers[seat].Init(type, seat, nullptr);
        }
    }
    // The record stores locks, not unlocks: 0 means earned and 1 means still locked.
    static bool Unlocked(s32 profile, s32 id) { return gAchievementManager_SaveData[profile].m_Locked[id] == 0; }
    // Every profile's record and every seat's pending list, as (profile, id) and (seat, id) pairs.
    static std::vector<std::pair<s32, s32>> AllUnlocked() {
        std::vector<std::pair<s32, s32>> unlocked;
        for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) {
            for (s32 id = 0; id < AchievementManager::kAchievements; ++id) {
                // Compares with 1 rather than 0, so that a byte holding some other value is also
                // reported as a change.
                if (gAchievementManager_SaveData[profile].m_Locked[id] != 1) {
                    unlocked.emplace_back(profile, id);
                }
            }
        }
        return unlocked;
    }
    // Pairs come out by seat and then by id, whatever the order of earning, so they can be
    // compared with a written list.
    static std::vector<std::pair<s32, s32>> AllPending() {
        std::vector<std::pair<s32, s32>> pending;
        for (s32 seat = 0; seat < 4; ++seat) {
            for (s32 id = 0; id < AchievementManager::kAchievements; ++id) {
                if (gAchievementManager.m_UnlockedAchievement[seat][id]) {
                    pending.emplace_back(seat, id);
                }
            }
        }
        return pending;
    }

    // Belongs to the fixture, so each test gets its own four players; SetUp makes it the active
    // game.
    PlayersGame game;
};

// One row of the policy table: the situation, the call and the one unlock expected from it. When
// unlockedProfile is -1, unlockedId is not read.
struct Caller {
    const char* what;
    bool gameRunning;
    bool gameShow;
    bool highScoreMode;
    EPlayerType type;
    s32 seat;
    s32 id;
    s32 unlockedProfile;  // -1: nothing changes
    s32 unlockedId;
};

// Seat 0 is the main profile 3, seat 1 profile 5, seat 2 the guest slot 100, seat 3 is empty (no
// profile: slot 104).
TEST_F(AchievementsTest, EachCallerIsAcceptedOrRefusedByThePolicy) {
    // The rows probe the edges of each id range. In the game show the golden pieces are accepted
    // up to 51, but 52, the outfit, is refused. The high-score mode takes 53 to 62 and refuses 40
    // and 3. It also accepts a computer player, or no running game at all, which the normal rules
    // refuse.
    const Caller callers[] = {
        {"local player", true, false, false, e_LOCAL_PLAYER, 0, 9, kMainProfile, 9},
        {"computer player", true, false, false, e_AI_PLAYER, 0, 9, -1, 0},
        {"network player", true, false, false, e_NETWORK_PLAYER, 0, 9, -1, 0},
        {"no game running", false, false, false, e_LOCAL_PLAYER, 0, 9, -1, 0},
        {"computer player in the high-score mode", true, false, true, e_AI_PLAYER, 0, 55, kMainProfile, 55},
        {"no game in the high-score mode", false, false, true, e_NO_TYPE, 0, 60, kMainProfile, 60},
        {"guest", true, false, false, e_LOCAL_PLAYER, 2, 1, -1, 0},
        {"seat -1", true, false, false, e_LOCAL_PLAYER, -1, 1, -1, 0},
        {"empty seat, slot 104", true, false, false, e_LOCAL_PLAYER, 3, 1, -1, 0},
        {"second seat", true, false, false, e_LOCAL_PLAYER, 1, 30, kSeat1Profile, 30},
        {"game show: a golden piece", true, true, false, e_LOCAL_PLAYER, 0, 45, kMainProfile, 45},
        {"game show: the last golden piece", true, true, false, e_LOCAL_PLAYER, 0, 51, kMainProfile, 51},
        {"game show: the outfit", true, true, false, e_LOCAL_PLAYER, 0, 52, -1, 0},
        {"game show: a hosted game's id", true, true, false, e_LOCAL_PLAYER, 0, 3, -1, 0},
        {"high-score mode: its first reward", true, false, true, e_LOCAL_PLAYER, 0, 53, kMainProfile, 53},
        {"high-score mode: its last reward", true, false, true, e_LOCAL_PLAYER, 0, 62, kMainProfile, 62},
        {"high-score mode: a golden piece", true, false, true, e_LOCAL_PLAYER, 0, 40, -1, 0},
        {"high-score mode: a hosted game's id", true, false, true, e_LOCAL_PLAYER, 0, 3, -1, 0},
        {"outside the table: 63", true, false, false, e_LOCAL_PLAYER, 0, 63, -1, 0},
        {"outside the table: -1", true, false, false, e_LOCAL_PLAYER, 0, -1, -1, 0},
        {"outside the table: 200", true, false, false, e_LOCAL_PLAYER, 0, 200, -1, 0},
    };
    for (const Caller& caller : callers) {
        // Adds the row's description to a failure, since the checks below are shared by all rows.
        SCOPED_TRACE(caller.what);
        // Each row needs clean records, or an unlock from an earlier row would show up in the full
        // lists compared below.
        SetUp();
        gQuorvaneGames.m_ActiveGame = caller.gameRunning ? &game : nullptr;
        for (QuorvanePlayer& player : game.mPlayers) {
            // Must follow SetUp, which makes all four players local.
            player.m_PlayerType = caller.type;
        }
        if (caller.gameShow) {
            // The show has players of its own, so the type has to be given to them as well as to
            // the game's.
            RunShow(caller.type);
        }
        SetHighScoreMode(caller.highScoreMode);

        // The cast lets ids outside the table, such as -1, 63 and 200, reach the manager, which
        // has to refuse them without touching a record.
        gAchievementManager.Achieved(static_cast<Id>(caller.id), caller.seat);

        if (caller.unlockedProfile < 0) {
            // A refusal has to leave all profiles and seats untouched, not just the ones the call
            // named.
            EXPECT_TRUE(AllUnlocked().empty());
            EXPECT_TRUE(AllPending().empty());
        } else {
            using Pairs = std::vector<std::pair<s32, s32>>;
            // Comparing whole lists shows both that the expected unlock happened and that no other
            // did. The record is kept by profile, the pending reward by seat: the second seat's
            // row expects (5, 30) here and (1, 30) below.
            EXPECT_EQ(AllUnlocked(), (Pairs{{caller.unlockedProfile, caller.unlockedId}}));
            EXPECT_EQ(AllPending(), (Pairs{{caller.seat, caller.unlockedId}}));
        }
        TearDown();
    }
}

TEST_F(AchievementsTest, AnEarnedAchievementIsNotPendingAgainAndOnlyTheMainSeatChangesTheCabinet) {
    // Seat 1 goes first, while the main seat has not earned it yet; once seat 0 had opened the
    // trophy, the cabinet could no longer show that seat 1 leaves it alone.
    gAchievementManager.Achieved(AchievementManager::eAchievementId_Torrel_WonOriginal, 1);
    EXPECT_TRUE(Unlocked(kSeat1Profile, 9));
    EXPECT_TRUE(gAchievementManager.m_UnlockedAchievement[1][9]);
    EXPECT_TRUE(gTrophyManager.IsLocked(TrophyManager::eTORREL_TROPHY1)) << "seat 1's trophy stays out of the cabinet";

    gAchievementManager.Achieved(AchievementManager::eAchievementId_Torrel_WonOriginal, 0);
    EXPECT_FALSE(gTrophyManager.IsLocked(TrophyManager::eTORREL_TROPHY1));
    // Empties the pending list but not the record, so the next call meets an achievement already
    // earned and a new pending entry would be visible.
    gAchievementManager.ClearRewards(true);
    gAchievementManager.Achieved(AchievementManager::eAchievementId_Torrel_WonOriginal, 0);
    EXPECT_TRUE(AllPending().empty()) << "earning it again adds no reward";
    EXPECT_TRUE(gAchievementManager.HasAchievement(AchievementManager::eAchievementId_Torrel_WonOriginal, 0));
    // A second achievement that was not earned shows that HasAchievement does not simply answer
    // yes for the seat.
    EXPECT_FALSE(gAchievementManager.HasAchievement(AchievementManager::eAchievementId_Torrel_WonAdvanced, 0));
}

TEST_F(AchievementsTest, TheGameShowRequestTakesTheLowestMissingPieceUntilAllTwelveAreIn) {
    RunShow(e_LOCAL_PLAYER);
    // Pieces 40 and 42 are marked as earned directly, which leaves a gap at 41: the request has to
    // fill the gap before going on past 42.
    gAchievementManager_SaveData[kMainProfile].m_Locked[40] = 0;
    gAchievementManager_SaveData[kMainProfile].m_Locked[42] = 0;
    gAchievementManager.Achieved(AchievementManager::eAchievementId_GameShow, 0);
    EXPECT_TRUE(Unlocked(kMainProfile, 41));
    EXPECT_FALSE(gAchievementManager.HasAchievement(AchievementManager::eAchievementId_GameShow, 0))
        << "the request asks about the next missing piece, 43";
    // Twelve pieces less the two preset and the one just taken leave nine, 43 to 51, so nine more
    // requests complete the set.
    for (s32 piece = 0; piece < 9; ++piece) {
        gAchievementManager.Achieved(AchievementManager::eAchievementId_GameShow, 0);
    }
    for (s32 id = 40; id <= 51; ++id) {
        EXPECT_TRUE(Unlocked(kMainProfile, id)) << id;
    }
    EXPECT_FALSE(gTrophyManager.IsLocked(TrophyManager::eGAMESHOW_TROPHY)) << "the twelfth piece awards the show's trophy";
    gAchievementManager.ClearRewards(true);
    // One request more than there are pieces: with none missing it must add no reward and must not
    // run on into id 52.
    gAchievementManager.Achieved(AchievementManager::eAchievementId_GameShow, 0);
    EXPECT_TRUE(AllPending().empty());
    EXPECT_FALSE(Unlocked(kMainProfile, 52)) << "the outfit is never a golden piece";
    // With the set complete, the request maps to itself for seat 0. Seat 1's profile has no piece
    // yet, so there it maps to the first one.
    EXPECT_EQ(gAchievementManager.RemapAchievement(AchievementManager::eAchievementId_GameShow, 0), AchievementManager::eAchievementId_GameShow);
    EXPECT_EQ(gAchievementManager.RemapAchievement(AchievementManager::eAchievementId_GameShow, 1), AchievementManager::eAchievementId_GameShow_1);
}

TEST_F(AchievementsTest, ClearingAfterAGameKeepsTheHighScoreModesRewards) {
    SetHighScoreMode(true);
    gAchievementManager.Achieved(AchievementManager::eAchievementId_SinglePlayer_Banked, 0);
    gAchievementManager.Achieved(AchievementManager::eAchievementId_SinglePlayer_AccumulatedYScore, 0);
    // The mode has to be off before the next call, because a hosted game's achievement is refused
    // while it is on.
    SetHighScoreMode(false);
    gAchievementManager.Achieved(AchievementManager::eAchievementId_Quadrel_WonOriginal, 0);
    // The game show's outfit, the last id a game gives, goes too; the first of the mode's stays.
    gAchievementManager.m_UnlockedAchievement[3][AchievementManager::eAchievementId_GameShowOutfit] = true;
    // Outfit and successor are ids 52 and 53, the two sides of the border that ClearRewards(false)
    // keeps. They are written straight into seat 3's list because Achieved would refuse an empty
    // seat.
    gAchievementManager.m_UnlockedAchievement[3][AchievementManager::eAchievementId_GameShowOutfit + 1] = true;
    gAchievementManager.ClearRewards(false);
    using Pairs = std::vector<std::pair<s32, s32>>;
    // The first two pairs are the mode's rewards that seat 0 earned. The hosted game's reward and
    // id 52 are gone, and 53 is still there.
    EXPECT_EQ(AllPending(), (Pairs{{0, 60}, {0, 62}, {3, 53}}));
    gAchievementManager.ClearRewards(true);
    EXPECT_TRUE(AllPending().empty());
}

// Rewards count one per trophy plus the parts in each lock group: id 9 has the tower's first trophy and
// group 22 (two parts), id 8 group 21 (no part loaded).
TEST_F(AchievementsTest, PendingRewardsCountTrophiesAndGroupPartsAndAreTakenInIdOrder) {
    // Comes first because the reward count depends on the parts that are loaded.
    LoadLockedParts();
    gAchievementManager.Achieved(AchievementManager::eAchievementId_Torrel_WonOriginal, 0);
    gAchievementManager.Achieved(AchievementManager::eAchievementId_Torrel_FastBlockRemoval, 0);
    gAchievementManager.Achieved(AchievementManager::eAchievementId_Torrel_WonOriginal, 1);
    // Id 9 brings one trophy and two parts, id 8 brings nothing that counts: 1 + 2 + 0 = 3. Seat 1
    // has only id 9 pending and reaches the same 3.
    EXPECT_EQ(gAchievementManager.GetNumberOfNewRewards(0), 3u);
    EXPECT_EQ(gAchievementManager.GetNumberOfNewRewards(1), 3u);
    // Achieved would refuse these two seats, so the flags are set by hand. That way the zeros
    // below come from the check of the seat's profile and not from an empty list.
    gAchievementManager.m_UnlockedAchievement[2][9] = true;
    gAchievementManager.m_UnlockedAchievement[3][9] = true;
    EXPECT_EQ(gAchievementManager.GetNumberOfNewRewards(2), 0u) << "a guest has none";
    EXPECT_EQ(gAchievementManager.GetNumberOfNewRewards(3), 0u) << "nor has an empty seat";
    EXPECT_EQ(gAchievementManager.GetNextReward(3), nullptr);
    // Seats -1 and 4 lie just outside the four and must give nothing rather than read beyond the
    // lists.
    EXPECT_EQ(gAchievementManager.GetNumberOfNewRewards(-1), 0u);
    EXPECT_EQ(gAchievementManager.GetNextReward(4), nullptr);

    // Id 9 was earned before id 8, yet 8 comes first: the order is that of the table, not of
    // earning. Each call also takes its reward off the pending list.
    const AchievementManager::Achievement* first = gAchievementManager.GetNextReward(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(AchievementManager::GetAchievementId(first), 8);
    // Id 8 is handed out although none of its parts is loaded, so a seat can have a reward to take
    // that adds nothing to the count.
    EXPECT_EQ(first->mKrpGroupUnlockIdReward, 21);
    const AchievementManager::Achievement* second = gAchievementManager.GetNextReward(0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(AchievementManager::GetAchievementId(second), 9);
    EXPECT_EQ(second->mTrophyReward, TrophyManager::eTORREL_TROPHY1);
    EXPECT_EQ(gAchievementManager.GetNextReward(0), nullptr);
    EXPECT_EQ(gAchievementManager.GetNumberOfNewRewards(0), 0u);
    // Seat 0 has taken both of its rewards by now; an unchanged count here shows that the lists
    // are separate.
    EXPECT_EQ(gAchievementManager.GetNumberOfNewRewards(1), 3u) << "seat 1's list is its own";
}

TEST_F(AchievementsTest, LockGroupsFollowTheMainSeatOnlyOnceTheWardrobeIsLoaded) {
    LoadLockedParts();
    gAchievementManager.Achieved(AchievementManager::eAchievementId_Torrel_WonOriginal, 0);
    EXPECT_TRUE(GroupLocked(22)) << "the wardrobe's lockable parts are not marked loaded";
    // Set by hand, as loading the parts does not do it here; from now on an unlock may reach the
    // lock groups.
    gKRPCustomiseManager.mbAssetsLoaded = true;
    // Seat 1 tries group 12 while it is still locked; seat 0 then earns the same achievement, so
    // the seat is the only difference between the two outcomes.
    gAchievementManager.Achieved(AchievementManager::eAchievementId_Quadrel_WonOriginal, 1);
    EXPECT_TRUE(GroupLocked(12)) << "seat 1's unlock leaves the mascot alone";
    gAchievementManager.Achieved(AchievementManager::eAchievementId_Quadrel_WonOriginal, 0);
    EXPECT_FALSE(GroupLocked(12));
}

TEST_F(AchievementsTest, ResetRebuildsTrophiesAndGroupsFromTheMainProfile) {
    LoadLockedParts();
    gKRPCustomiseManager.mbAssetsLoaded = true;
    // Leaves stale state for Reset to undo: an open trophy, an open group 12 and a pending reward
    // at seat 1, none of them backed by the main profile's record.
    gTrophyManager.SetLocked(TrophyManager::eQUADREL_TROPHY1, false);
    gKRPCustomiseManager.mAssetManager.SetLockedGroupState(static_cast<eKRPGroupUnlockId>(12), false);
    gAchievementManager.m_UnlockedAchievement[1][5] = true;
    // The main profile has earned ids 9 and 51, from which Reset has to open the tower's first
    // trophy, the show's trophy and group 22. Id 2 on seat 1's profile must have no effect on the
    // cabinet.
    gAchievementManager_SaveData[kMainProfile].m_Locked[9] = 0;
    gAchievementManager_SaveData[kMainProfile].m_Locked[51] = 0;
    gAchievementManager_SaveData[kSeat1Profile].m_Locked[2] = 0;
    gAchievementManager.mGlobalSaveData.mbGameShowKRP = true;
    // Reset reads the main profile through this index, so it has to be set before the call.
    ISaveData::mMainPlayer_ProfileIndex = kMainProfile;

    gAchievementManager.Reset();

    // Goes through all the trophies, so that one left open by mistake is found as well as one left
    // locked.
    for (s32 item = 0; item < TrophyManager::e_NUM_TROPHIES; ++item) {
        const bool unlocked = item == TrophyManager::eTORREL_TROPHY1 || item == TrophyManager::eGAMESHOW_TROPHY ||
                              item == TrophyManager::eGLOBAL_TROPHY;
        EXPECT_EQ(gTrophyManager.IsLocked(static_cast<TrophyManager::Item>(item)), !unlocked) << item;
    }
    EXPECT_FALSE(GroupLocked(22));
    EXPECT_TRUE(GroupLocked(12)) << "locked again: the main profile has not earned it";
    EXPECT_FALSE(GroupLocked(73)) << "the console's earlier-edition reward";
    // Rebuilding from the record must not announce old achievements again, and the entry set at
    // seat 1 is cleared too.
    EXPECT_TRUE(AllPending().empty());
    EXPECT_TRUE(gAchievementManager.m_AchievementsEnabled);
    // Counts ids 9 and 51. The global trophy is open in the cabinet but is not included, as no
    // achievement awards it.
    EXPECT_EQ(gAchievementManager.GetNumberOfUnlockedTrophies(kMainProfile), 2u);
    // The parameter is unsigned, so -1 is passed as 0xFFFFFFFF.
    EXPECT_EQ(gAchievementManager.GetNumberOfUnlockedTrophies(0xFFFFFFFFu), 2u) << "-1: the main profile";
    EXPECT_EQ(gAchievementManager.GetNumberOfUnlockedTrophies(kSeat1Profile), 1u);
    // Slot 104 belongs to the empty seat, and the number below is far past the last profile; both
    // must give 0.
    EXPECT_EQ(gAchievementManager.GetNumberOfUnlockedTrophies(104), 0u);
    EXPECT_EQ(gAchievementManager.GetNumberOfUnlockedTrophies(0x7FFFFFFFu), 0u);
}

TEST_F(AchievementsTest, BeforeTheFirstResetNothingCounts) {
    // Throws away the manager that SetUp initialised and puts a newly constructed one in its
    // place.
    gAchievementManager = AchievementManager();
    gAchievementManager.Achieved(AchievementManager::eAchievementId_Torrel_WonOriginal, 0);
    EXPECT_TRUE(AllUnlocked().empty());
    // The record now says earned, yet the answer must still be no: before it is set up, the
    // manager does not report what the record holds.
    gAchievementManager_SaveData[kMainProfile].m_Locked[9] = 0;
    EXPECT_FALSE(gAchievementManager.HasAchievement(AchievementManager::eAchievementId_Torrel_WonOriginal, 0));
}

TEST_F(AchievementsTest, TrophyTextsComeFromTheAchievementThatAwardsIt) {
    // Pairs a trophy with the common stem of its three text names; the loop adds the ending for
    // each text.
    struct Row {
        TrophyManager::Item trophy;
        const char* stem;
    };
    // The number in the stem is the achievement's place in its game, not the trophy's: the third
    // Torrel trophy belongs to part 06, so its name text is "$TorrelRewardPart06Name".
    for (const Row row : {Row{TrophyManager::eQUADREL_TROPHY1, "QuadrelRewardPart03"}, Row{TrophyManager::eTORREL_TROPHY3, "TorrelRewardPart06"},
                          Row{TrophyManager::eGLIMSY_TROPHY2, "GlimsyRewardPart07"}, Row{TrophyManager::eSURJO_TROPHY3, "SurjoRewardPart08"},
                          Row{TrophyManager::eVIMBO_TROPHY2, "VimboRewardPart04"}, Row{TrophyManager::eGAMESHOW_TROPHY, "GameShowRewardPart12"}}) {
        AchievementStrings strings;
        ASSERT_TRUE(gAchievementManager.GetTrophyAchievementStrings(row.trophy, strings)) << row.stem;
        EXPECT_EQ(std::string(strings.mName.value), std::string("$") + row.stem + "Name");
        EXPECT_EQ(std::string(strings.mLocked.value), std::string("$") + row.stem + "Locked");
        EXPECT_EQ(std::string(strings.mUnlocked.value), std::string("$") + row.stem + "Unlocked");
    }
    // Filled with marker texts, so the check after the failed lookup can tell that the caller's
    // strings were not overwritten.
    AchievementStrings untouched{"a", "b", "c"};
    EXPECT_FALSE(gAchievementManager.GetTrophyAchievementStrings(TrophyManager::eGLOBAL_TROPHY, untouched));
    EXPECT_STREQ(untouched.mName.value, "a");
    // Ids 52 and 62 are read straight from the table. They cover the outfit and the last entry,
    // which the trophy lookups above do not reach.
    EXPECT_STREQ(AchievementManager::s_Achievements[52].mStrings->mName.value, "$GameShowRewardOutfitName");
    EXPECT_STREQ(AchievementManager::s_Achievements[62].mStrings->mUnlocked.value, "$SinglePlayerRewardPart10Unlocked");
}

TEST_F(AchievementsTest, RecordsAreTheirBytesInIdOrder) {
    // A fresh record is one byte of 1 for each of the 63 ids, all locked; the global record is a
    // single byte, 0 while its flag is off.
    EXPECT_EQ(Serialised(gAchievementManager_SaveData[7]), Bytes(63, 0x01));
    EXPECT_EQ(Serialised(gAchievementManager.mGlobalSaveData), Bytes{0x00});

    AchievementManager_SaveData& record = gAchievementManager_SaveData[7];
    // The first and last ids are changed, so an order that was reversed or shifted by one would
    // still have to put a zero at both ends of the record.
    record.m_Locked[0] = 0;
    record.m_Locked[62] = 0;
    Bytes expected(63, 0x01);
    expected[0] = 0x00;
    expected[62] = 0x00;
    const Bytes stored = Serialised(record);
    EXPECT_EQ(stored, expected);

    // Read into a record with another number: equal bytes then show that the stored form does not
    // contain the profile number.
    AchievementManager_SaveData copy(8);
    MemoryInputStream in(stored.data(), static_cast<s32>(stored.size()));
    ASSERT_TRUE(copy.Deserialise(in));
    EXPECT_EQ(Serialised(copy), expected);

    AchievementManager_SaveData shortRead(9);
    // One byte short of the full 63. The first stored byte is 0, so a reader that applied bytes
    // before noticing the end would leave id 0 unlocked, and the comparison with 63 ones would
    // fail.
    MemoryInputStream truncated(stored.data(), 62);
    EXPECT_FALSE(shortRead.Deserialise(truncated));
    EXPECT_EQ(Serialised(shortRead), Bytes(63, 0x01)) << "a short record leaves the defaults";

    gAchievementManager.mGlobalSaveData.mbGameShowKRP = true;
    EXPECT_EQ(Serialised(gAchievementManager.mGlobalSaveData), Bytes{0x01});
}

}  // namespace
