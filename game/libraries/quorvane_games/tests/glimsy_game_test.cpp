// The running picture-search game: tile steps by stick, D-pad and drag, the pointer's pick, the end of
// a game (high-score tables), achievements, the rule controller's shared routines (card-type bag,
// durations, turn score, statistics), picture selection with word letters, time penalties, memory
// cards, the seats' controllers and the game-outcome stream at a game's start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "DPR/AchievementManager.h"
#include "DPR/StatsManager.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Games/Glimsy/Glimsy.h"
#include "Profile/ISaveData.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGames.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/Quorvane/Glimsy/HybridGlimsy.h"
#include "input/InputManager.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

using Core = GlimsyGame;
using Controller = GlimsyGameStateControllerBase;

// Builds a real game for the test body through Start and undoes in TearDown what a test leaves in
// globals. mGame is an owning raw pointer that Start simply overwrites, so a test that plays
// several games must DeInit and delete the previous one before it calls Start again.
class GlimsyGameTest : public ::testing::Test {
protected:
    // Input, camera and audio live in globals that outlast a test. The whirl is stopped by name
    // because ActivateTimePenalty starts no second one while the first plays, so a leftover whirl
    // would make the penalty test hear nothing.
    void SetUp() override {
        InputManager::ResetForTests();
        QuorvaneGameBase::ResetCameraForTests();
        gAudioInterface.Reset(nullptr);
        gAudioInterface.ClearPlayed();
        gAudioInterface.StopSFX("timer_penalty_whirl");
    }
    void TearDown() override {
        // A test may have taken its game down itself and set the pointer to null, as the
        // high-score test does in its loop.
        if (mGame != nullptr) {
            mGame->DeInit();
            delete mGame;
        }
        // The pictures leave the entity lists before they go, so no later test links after them.
        for (const auto& picture : mPictures) gHybridManager.HybridUnlink(picture.get());
        mPictures.clear();
        // The reseeding test installs a fixed tick; left in place, it would also seed the ordinary
        // games of later tests.
        Core::ms_pTickSource = nullptr;
        gQuorvaneProfileManager.Reset();
        // The achievement test points this at mGame, which has just been deleted.
        gQuorvaneGames.m_ActiveGame = nullptr;
    }
    // Defaults give a classic game with card limit 1, the combination that has a high-score table
    // for a lone seat.
    void Start(u32 seats, u32 mode = 0, u32 cardLimit = 1) {
        GlimsyOptions options;
        options.numLocalPlayers = seats;
        // Player type 4 + i puts seat i on controller i, so two seats give the types 4, 5, 0, 0
        // and the unused seats get no controller.
        for (u32 i = 0; i < QuorvaneGameOptions::kSeats; ++i) options.playerTypes[i] = i < seats ? 4 + i : 0;
        options.gameMode = mode;
        options.optionCardLimit = cardLimit;
        Start(options);
    }
    void Start(const GlimsyOptions& options) {
        // The fixture owns the instance from here on; TearDown or the test itself has to DeInit
        // and delete it.
        mGame = static_cast<Glimsy*>(Glimsy::Instance(true));
        mGame->Init(options);
    }
    Core& Game() { return mGame->mGlimsyGame; }
    // Copies the names out in playing order, so a test can compare a whole sequence at once.
    // ClearPlayed starts a new record; without it the list also holds the sounds of earlier steps.
    std::vector<std::string> Sounds() const {
        std::vector<std::string> out;
        for (u32 i = 0; i < gAudioInterface.GetPlayedCount(); ++i) out.push_back(gAudioInterface.GetPlayed(i));
        return out;
    }
    // Adds an idle, unclaimed picture to a tile's first slot, the one
    // ThePointerPicksThePictureStrictlyNearestItsRay reads back as mTiles[0][0]. The picture is
    // held through a unique_ptr, so the raw pointers given to the game and the test stay good
    // while mPictures grows.
    cHybridGlimsyPicture* Picture(u32 tile, cVector at, const char* name = nullptr) {
        mPictures.push_back(std::make_unique<cHybridGlimsyPicture>());
        cHybridGlimsyPicture* picture = mPictures.back().get();
        picture->mTile = static_cast<EGlimsyTiles>(tile);
        picture->mPosition.BuildIdentity();
        // The W axis is the translation of the matrix, so the identity has to be built first or it
        // would wipe the position.
        picture->mPosition.SetAxisW(at);
        picture->mpEntityName = name;
        picture->mCurrentState = &picture->mIdleState;
        mGame->mTiles[tile][0].RegisterPicture(picture);
        return picture;
    }
    // Makes the classic controller current in its blue-card play state with `ms` on its clock.
    Controller& Playing(u32 ms) {
        Core& game = Game();
        // Controller and state are assigned directly instead of going through StartGame, so the
        // clock holds exactly the given time and nothing has been drawn or dealt.
        game.mpCurrentStateController = &game.mClassicMode;
        game.mClassicMode.mpCurrentState = &game.mClassicMode.mPlayBlueCardState;
        game.mClassicMode.mPlayBlueCardState.mTimer.CountDownMs(ms);
        return game.mClassicMode;
    }

    // Never handed to the game, yet the game's draws come from it: seeding it here decides the
    // card bag's order and the number of items to find.
    RandomNumberManager mRandom;
    Glimsy* mGame = nullptr;
    std::vector<std::unique_ptr<cHybridGlimsyPicture>> mPictures;
};

// Zero-initialised apart from the left stick, so no button can cause the step under test.
sQuorvaneGameInput Stick(f32 x, f32 y) {
    sQuorvaneGameInput input{};
    input.LeftStickX = x;
    input.LeftStickY = y;
    return input;
}

// Marks one button as down and newly pressed. The index goes through aInputMappings; the tests use
// 8 and 9 for D-pad left and right, 10 to pick a picture and 11 for the drag button.
sQuorvaneGameInput Pad(u32 mapping) {
    sQuorvaneGameInput input{};
    input.aButtons[aInputMappings[mapping]].Set(true, true);
    return input;
}

// Runs one UpdateInput per row from a known tile. The ring has the tiles 0 to 7, so a step left
// from 0 lands on 7 and a step right from 7 lands on 0.
TEST_F(GlimsyGameTest, TheStickAndDPadStepOneTileAndWrapRoundTheRing) {
    Start(1);
    sQuorvaneGameInput heldLeft = Pad(8);
    // Down but not newly pressed: a held D-pad must not go on stepping on later updates.
    heldLeft.aButtons[aInputMappings[8]].Set(true, false);
    // The rows pin both stick limits. A sideways tilt of 0.4 does not step while 0.5 does, and an
    // upright tilt of 0.3 blocks the step in either direction while 0.29 lets it through.
    const struct {
        const char* what;
        s32 from;
        sQuorvaneGameInput input;
        s32 to;
        const char* sound;
    } cases[] = {
        {"stick left", 3, Stick(-0.5f, 0.0f), 2, "camera_pan_left"},
        {"stick right", 3, Stick(0.5f, 0.29f), 4, "camera_pan_right"},
        {"stick at the step's edge", 3, Stick(-0.4f, 0.0f), 3, nullptr},
        {"stick diagonal down", 3, Stick(-0.9f, 0.3f), 3, nullptr},
        {"stick diagonal up", 3, Stick(0.9f, -0.3f), 3, nullptr},
        {"D-pad left", 3, Pad(8), 2, "camera_pan_left"},
        {"D-pad right", 3, Pad(9), 4, "camera_pan_right"},
        {"D-pad left held, not pressed", 3, heldLeft, 3, nullptr},
        {"0 to 7", 0, Stick(-0.5f, 0.0f), 7, "camera_pan_left"},
        {"7 to 0", 7, Stick(0.5f, 0.0f), 0, "camera_pan_left"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        QuorvaneGameBase::ResetCameraForTests();
        gAudioInterface.ClearPlayed();
        Game().mCurrentCamera = row.from;
        // A step leaves the camera in transition, so the flag of the row before is cleared,
        // together with the zoom and the hint that the step also sets.
        Game().mCameraTransitioning = false;
        Game().mbZoom = false;
        Game().mHints.m_CameraTileMoved = false;
        GlimsyPlayer& player = Game().mPlayers[0];
        player.m_Input = row.input;
        Game().UpdateInput(player);
        EXPECT_EQ(Game().mCurrentCamera, row.to);
        // A row without a sound expects an empty list, so a pan sound played without a step fails
        // as well.
        EXPECT_EQ(Sounds(), row.sound != nullptr ? std::vector<std::string>{row.sound} : std::vector<std::string>{});
        EXPECT_EQ(Game().mbZoom, row.sound != nullptr) << "a step goes to the tile's zoom camera";
        EXPECT_EQ(Game().mHints.m_CameraTileMoved, row.sound != nullptr);
    }
}

// Tries stick, D-pad and drag button in turn under four card and mode pairs that hold the camera
// still. The last row shows that best guess fixes the camera through the mode.
TEST_F(GlimsyGameTest, FixedCameraCardsAndBestGuessNeverMoveTheCamera) {
    Start(1);
    const struct {
        GlimsyCard::CardType card;
        Core::GlimsyGameMode mode;
    } cases[] = {{GlimsyCard::eFindItFirst, Core::eGlimsyClassic},
                 {GlimsyCard::eSilhouette, Core::eGlimsyAdvanced},
                 {GlimsyCard::eSoundsLike, Core::eGlimsyAdvanced},
                 {GlimsyCard::ePersonal, Core::eBestGuess}};
    Wii::gPointer.mData[0].cursorPositionX = 0.0f;
    for (const auto& row : cases) {
        Game().mCurrentCardType = row.card;
        Game().mCurrentGameMode = row.mode;
        Game().mCurrentCamera = 3;
        // Set again for each row with movement already in it, so the drag button meets a drag
        // under way and not a fresh one.
        Game().mCursorMovement = Core::CursorMovement{200, 0, 0, 0};
        for (const sQuorvaneGameInput& input : {Stick(-1.0f, 0.0f), Pad(9), Pad(11)}) {
            Game().mPlayers[0].m_Input = input;
            Game().UpdateInput(Game().mPlayers[0]);
        }
        EXPECT_EQ(Game().mCurrentCamera, 3) << row.card;
        EXPECT_TRUE(Sounds().empty()) << row.card;
    }
    // The counter-case: an outbid card in a classic game leaves the camera free, so the rows above
    // do not pass merely because the answer is always yes.
    Game().mCurrentCardType = GlimsyCard::eOutbid;
    Game().mCurrentGameMode = Core::eGlimsyClassic;
    EXPECT_FALSE(Game().IsFixedCameraMode());
}

// Follows one drag through its start, the limit, two steps and the release. Positions are taken as
// whole pixels, and the sum of the moves since the start is what gets compared with 70.
TEST_F(GlimsyGameTest, ADragBeyondSeventyPixelsStepsOncePerFinishedMove) {
    Start(1);
    GlimsyPlayer& player = Game().mPlayers[0];
    player.m_Input = Pad(11);
    // Replaces the newly pressed state that Pad sets: the drag goes by the button being down, not
    // by the moment it was pressed.
    player.m_Input.aButtons[aInputMappings[11]].Set(true, false);  // B held
    Game().mCurrentCamera = 5;
    const auto dragTo = [&](f32 x) {
        Wii::gPointer.mData[0].cursorPositionX = x;
        Game().UpdateCameraSelection(player);
    };
    // The first call only fixes the start, cut from 100.9 to 100. The next two add 50 and 20,
    // which makes exactly 70; a start kept at 100.9 or rounded to 101 would fall short of that.
    dragTo(100.9f);
    dragTo(150.0f);
    dragTo(170.0f);
    EXPECT_EQ(Game().mCursorMovement.dirX, 70);
    EXPECT_EQ(Game().mCurrentCamera, 5) << "70 is not beyond 70";
    EXPECT_EQ(Wii::gPointer.mPointerMode, WII_POINTER_CAMERA_LR);
    // 171 - 100 = 71 is the first value beyond the limit, so the camera goes from 5 to 6.
    dragTo(171.0f);
    EXPECT_EQ(Game().mCurrentCamera, 6);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"camera_pan_right"});
    EXPECT_TRUE(Game().mCameraTransitioning);
    // Stands in for the camera reaching its tile. The transition flag set by the step has to be
    // cleared before the drag can step again.
    Game().CameraTransitionEnd();
    // The pointer has not moved, but the drag still stands at 71, so the finished move is followed
    // at once by the next step, from 6 to 7.
    dragTo(171.0f);
    EXPECT_EQ(Game().mCurrentCamera, 7) << "the drag stays beyond 70 after the move";
    Game().CameraTransitionEnd();
    player.m_Input = sQuorvaneGameInput{};
    // With the button up, a far jump of the pointer counts for nothing. lastPosX goes to -1, the
    // mark for no drag, so a later drag starts from its own first position.
    dragTo(300.0f);
    EXPECT_EQ(Game().mCurrentCamera, 7);
    EXPECT_EQ(Game().mCursorMovement.dirX, 0);
    EXPECT_EQ(Game().mCursorMovement.lastPosX, -1) << "letting go forgets the drag";
    EXPECT_EQ(Wii::gPointer.mPointerMode, WII_POINTER_FINGER);
}

// The score of a picture at Q: the squared distance from Q to the ray's point at |Q - P| from the camera.
TEST_F(GlimsyGameTest, ThePointerPicksThePictureStrictlyNearestItsRay) {
    // Worked scores for the straight ray: onRay and twin 0, beside 1 + 0.05 squared = about 1.002,
    // above 4 + 0.385 squared = about 4.15. The lowest score wins, and the distance from the
    // camera is no part of it.
    Start(1);
    cHybridGlimsyPicture* onRay = Picture(0, cVector(0.0f, 0.0f, 10.0f));      // 0
    cHybridGlimsyPicture* beside = Picture(0, cVector(1.0f, 0.0f, 10.0f));     // 1 + (sqrt(101) - 10)^2
    cHybridGlimsyPicture* above = Picture(0, cVector(0.0f, 2.0f, 5.0f));       // 4 + (sqrt(29) - 5)^2
    cHybridGlimsyPicture* twin = Picture(0, cVector(0.0f, 0.0f, 10.0f));       // ties with onRay
    cHybridGlimsyPicture* elsewhere = Picture(1, cVector(0.0f, 0.0f, 9.0f));   // another tile
    const GlimsyTile& tile = mGame->mTiles[0][0];
    const cVector from(0.0f, 0.0f, 0.0f);
    const cVector ray(0.0f, 0.0f, 1.0f);
    // The third argument is the current selection, whose score has to be beaten: 0 is less than
    // 4.15, so the pick moves to onRay. A null result means that no picture of the tile scores
    // strictly lower.
    EXPECT_EQ(Core::ChoosePicture(tile, above, from, ray), onRay);
    EXPECT_EQ(Core::ChoosePicture(tile, beside, from, ray), onRay);
    // onRay and twin both score 0. Were an equal score enough, the selection would flip between
    // the two from one update to the next.
    EXPECT_EQ(Core::ChoosePicture(tile, onRay, from, ray), nullptr) << "an equal score keeps the selection";
    EXPECT_EQ(Core::ChoosePicture(tile, twin, from, ray), nullptr);
    // The selection sets the score to beat even when it belongs to another tile. This one lies on
    // the ray too and scores 0, so onRay's 0 does not replace it.
    EXPECT_EQ(Core::ChoosePicture(tile, elsewhere, from, ray), nullptr) << "a nearer picture of another tile";
    // The direction (0, 2, 5) divided by its length, the square root of 29 or about 5.385. Now
    // above scores practically 0, while onRay scores about 14.3.
    const cVector down(0.0f, 0.371391f, 0.928477f);  // towards (0, 2, 5)
    EXPECT_EQ(Core::ChoosePicture(tile, onRay, from, down), above);
}

// Where there is a table, its index is mode * 2 + card limit - 1, so mode 1 with limit 2 gives 3.
// Card limit 0, mode 2 and a second seat each leave all four tables alone.
TEST_F(GlimsyGameTest, ALoneSeatsClassicOrAdvancedGameEntersItsCardLimitsTable) {
    const struct {
        u32 mode;
        u32 cardLimit;
        u32 seats;
        s32 table;  // -1: none
    } cases[] = {{0, 0, 1, -1}, {0, 1, 1, 0}, {0, 2, 1, 1}, {1, 1, 1, 2}, {1, 2, 1, 3}, {1, 0, 1, -1}, {2, 1, 1, -1}, {0, 1, 2, -1}};
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " limit " << row.cardLimit << " seats " << row.seats);
        // Clears the entry of the row before, which would otherwise still be found in its table.
        gHighscoresSave.SetDefaults();
        Start(row.seats, row.mode, row.cardLimit);
        Game().StartGame(static_cast<Core::GlimsyGameMode>(row.mode));
        // A marker value that the loop below looks for in the tables.
        Game().mPlayers[0].m_Score = 4321;
        // The first Update shows the game still running. Once mGameOver is set, the next one
        // returns false, and the score has to be in its table by then.
        EXPECT_TRUE(Game().Update());
        Game().mpCurrentStateController->mGameOver = true;
        EXPECT_FALSE(Game().Update());
        // Looks through all four tables and not just the expected one, so a score entered in a
        // wrong or second table fails too.
        for (s32 t = 0; t < 4; ++t) {
            const cHighscoresTable* scores = gHighscoresSave.GetHighscoresTable(eGLIMSY, static_cast<eHighscoresTables>(t));
            ASSERT_NE(scores, nullptr);
            const bool entered = std::any_of(scores->entries, scores->entries + scores->numEntries,
                                             [](const sHighscoresEntry& e) { return e.value == 4321; });
            EXPECT_EQ(entered, t == row.table) << "table " << t;
        }
        // Start in the next row overwrites mGame, so this game goes first. The null keeps TearDown
        // from deleting it a second time after the last row.
        mGame->DeInit();
        delete mGame;
        mGame = nullptr;
    }
    // The tables are global and TearDown does not reset them.
    gHighscoresSave.SetDefaults();
}

// Covers the time limits for quick wins, a streak of won bids and the fifteenth win. Seats 0 and 1
// sit on profiles 3 and 5, so a mix-up of seat number and profile number would show.
TEST_F(GlimsyGameTest, AchievementsForQuickWinsBiddingStreaksAndFifteenWins) {
    constexpr s32 kProfiles[2] = {3, 5};
    // Earned achievements are kept in each profile's save data as well as in the manager, so both
    // are reset before Init. Without this, an achievement from one row would still count in the
    // next.
    const auto fresh = [&] {
        for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) gAchievementManager_SaveData[profile].SetDefaults();
        gAchievementManager = AchievementManager();
        gAchievementManager.Init();
    };
    // Collects a seat's earned ids in ascending order. Comparing the whole list also catches an
    // achievement given in addition to the expected one.
    const auto earned = [](s32 seat) {
        std::vector<s32> ids;
        for (s32 id = AchievementManager::eAchievementId_Glimsy_1; id <= AchievementManager::eAchievementId_Glimsy_8; ++id) {
            if (gAchievementManager.HasAchievement(static_cast<AchievementManager::eAchievementId>(id), seat)) ids.push_back(id);
        }
        return ids;
    };
    gQuorvaneProfileManager.Reset();
    for (s32 profile : kProfiles) gQuorvaneProfileManager.AddPlayer(profile);
    Start(2);
    gQuorvaneGames.m_ActiveGame = mGame;
    // The limits are strict: a silhouette has to be won in under 4 seconds, find-it-first in under
    // 3 and a word match in under 12, so 4.0, 3.0 and 12.0 earn nothing. A silhouette in 2.5
    // seconds earns its own id and not the one for find-it-first.
    const struct {
        GlimsyCard::CardType card;
        bool word;
        f32 seconds;
        std::vector<s32> ids;
    } wins[] = {
        {GlimsyCard::eSilhouette, false, 3.9f, {19}}, {GlimsyCard::eSilhouette, false, 4.0f, {}},
        {GlimsyCard::eSilhouette, false, 2.5f, {19}}, {GlimsyCard::eFindItFirst, false, 2.9f, {20}},
        {GlimsyCard::eFindItFirst, false, 3.0f, {}},  {GlimsyCard::eWordMatch, true, 11.9f, {16}},
        {GlimsyCard::eWordMatch, true, 12.0f, {}},
    };
    for (const auto& row : wins) {
        fresh();
        Game().mCurrentCardType = row.card;
        // Word matches report their win through a call of their own; the blue-card call tells its
        // card types apart by mCurrentCardType.
        if (row.word) {
            Game().OnWinWordMatch(0, row.seconds);
        } else {
            Game().OnWinBlue(0, row.seconds);
        }
        EXPECT_EQ(earned(0), row.ids) << row.card << " in " << row.seconds;
    }

    fresh();
    // Seat 1 wins four bids here, but seat 0's win in the middle sets its streak back, so it
    // stands at two after the last of these calls. The third win in a row comes further down.
    Game().OnBiddingResult(1);
    Game().OnBiddingResult(1);
    Game().OnBiddingResult(0);
    Game().OnBiddingResult(1);
    Game().OnBiddingResult(1);
    EXPECT_TRUE(earned(1).empty()) << "another seat's win broke the streak";
    Game().OnBiddingResult(1);
    EXPECT_EQ(earned(1), std::vector<s32>{21});

    fresh();
    for (s32 profile : kProfiles) gStatsManager_SaveData[profile].SetDefaults();
    // One short of fifteen. OnEndGame(0) adds the win to the statistics first, 14 to 15, and the
    // achievement is judged on the new count.
    gStatsManager_SaveData[kProfiles[0]].mGlimsyStats.mGamesWon = 14;
    Game().mCurrentGameMode = Core::eGlimsyClassic;
    Game().mPlayers[1].m_Score = 3;
    Game().OnEndGame(0);
    EXPECT_EQ(earned(0), (std::vector<s32>{17, 23}));
    EXPECT_EQ(gStatsManager_SaveData[kProfiles[0]].mGlimsyStats.mGamesWon, 15u);
    EXPECT_TRUE(earned(1).empty());
    // Statistics and achievements are global save data that TearDown leaves alone, so the test
    // puts them back itself.
    for (s32 profile : kProfiles) gStatsManager_SaveData[profile].SetDefaults();
    fresh();
}

// Deals two rounds of three cards under each of six seeds. Each round has to hold the types 0, 1
// and 2 once, in whatever order.
TEST_F(GlimsyGameTest, TheCardTypeBagDealsEachTypeOncePerRound) {
    Start(2);
    Controller& classic = Game().mClassicMode;
    std::vector<std::vector<s32>> orders;
    for (s32 seed : {1, 2, 3, 4, 5, 6}) {
        mRandom.SetCriticalSeed(seed);
        // An empty bag makes the next draw fill it anew, so a seed's first round does not begin
        // with types left over from the seed before.
        Game().mUnusedCardTypeCount = 0;
        for (int round = 0; round < 2; ++round) {
            std::vector<s32> dealt;
            for (int i = 0; i < 3; ++i) dealt.push_back(classic.GetRandomCardType());
            // Kept before the sort below, since the dealt order is what the last check compares.
            // The second round is checked for its contents only.
            if (round == 0) orders.push_back(dealt);
            std::sort(dealt.begin(), dealt.end());
            EXPECT_EQ(dealt, (std::vector<s32>{0, 1, 2})) << "seed " << seed;
        }
    }
    // std::unique drops only neighbouring duplicates, so the orders have to be sorted first. What
    // remains is the number of different orders, which must be at least two.
    std::sort(orders.begin(), orders.end());
    EXPECT_GT(std::unique(orders.begin(), orders.end()) - orders.begin(), 1) << "the order changes between games";
}

// The clock starts at 12.7 seconds because the turn score further down is read from it.
TEST_F(GlimsyGameTest, DurationsTurnScoresAndStatistics) {
    Start(2);
    Controller& controller = Playing(12700);
    // The duration is 25 seconds plus 5 for each item to find: 6 items give 25 + 30 = 55.
    for (const auto& [items, seconds] : {std::pair{1u, 30.0f}, std::pair{2u, 35.0f}, std::pair{6u, 55.0f}, std::pair{9u, 70.0f}}) {
        Game().mNumItemsToFind = items;
        EXPECT_FLOAT_EQ(controller.GetGameDuration(), seconds);
    }
    Controller::SinglePlayerScoring& scoring = Game().mClassicMode.mSinglePlayerScoring;
    // The score is the whole seconds left on the clock, cut and not rounded: 12700 ms give 12, and
    // 900 ms give 0.
    scoring.OnSetScore();
    EXPECT_EQ(scoring.mTurnScore, 12);
    controller.mPlayBlueCardState.mTimer.CountDownMs(900);
    scoring.OnSetScore();
    EXPECT_EQ(scoring.mTurnScore, 0);

    // Seat 0 is profile 3; seat 1 has no profile.
    gQuorvaneProfileManager.Reset();
    gQuorvaneProfileManager.AddPlayer(3);
    // One card won and one lost per mode. Modes 0 and 1 count both, giving 2 played and 1 won,
    // while modes 2 to 5 must leave the statistics at zero. The mode is varied in the options and
    // not in mCurrentGameMode.
    for (u32 mode = 0; mode <= 5; ++mode) {
        gStatsManager_SaveData[3].SetDefaults();
        mGame->m_Options.gameMode = mode;
        controller.OnCardPlayed(0, true);
        controller.OnCardPlayed(0, false);
        const bool counted = mode <= 1;
        EXPECT_EQ(gStatsManager_SaveData[3].mGlimsyStats.mCardsPlayed, counted ? 2u : 0u) << "mode " << mode;
        EXPECT_EQ(gStatsManager_SaveData[3].mGlimsyStats.mCardsWon, counted ? 1u : 0u) << "mode " << mode;
    }
    mGame->m_Options.gameMode = 0;
    EXPECT_EQ(ISaveData::PlayerIndex_To_ProfileIndex(1), ISaveData::kNoProfile);
    gStatsManager_SaveData[3].SetDefaults();
    // A seat without a profile must not write to any, so all profiles are checked and not just the
    // one in use.
    controller.OnCardPlayed(1, true);
    for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) {
        EXPECT_EQ(gStatsManager_SaveData[profile].mGlimsyStats.mCardsPlayed, 0u) << profile;
    }
}

// A word card's letters are found by the letter at name position 7, with a digit at position 8.
TEST_F(GlimsyGameTest, AWordPictureFindsEveryPositionOfItsLetter) {
    Start(1);
    GlimsyCard card{};
    // The letter is matched without regard to case, and all its positions are found at once: n
    // takes both N's of xNNx, X takes both x's. A name with a letter at position 8, or with
    // nothing there, finds none, and neither does a letter missing from the word.
    const struct {
        const char* name;
        u32 found;
        const char* left;
    } cases[] = {
        {"WP_PIC_n1", 2, "x\0\0x"}, {"WP_PIC_N3", 2, "x\0\0x"}, {"WP_PIC_X1", 2, "\0NN\0"},
        {"WP_PIC_nA", 0, "xNNx"},   {"WP_PIC_n", 0, "xNNx"},   {"WP_PIC_q1", 0, "xNNx"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Controller& controller = Playing(20000);
        Game().mCurrentCardType = GlimsyCard::eWordMatch;
        Game().mpCurrentCard = &card;
        // Five bytes, so the terminator is copied too. The word is written again for each row
        // because found letters are blanked in place.
        std::memcpy(Game().mGlimsyWord, "xNNx", 5);
        cHybridGlimsyPicture* picture = Picture(0, cVector(1.0f, 0.0f, 0.0f), row.name);
        GlimsyPlayer& player = Game().mPlayers[0];
        player.mbActive = true;
        player.mPicturesFound = 0;
        player.mpCurrentSelection = picture;
        player.m_Input = Pad(10);
        // Wipes a penalty target that a wrong pick in an earlier row could have left behind.
        controller.mTargetPenaltyTime = Controller::kNoPenalty;
        controller.UpdatePictureSelect();
        EXPECT_EQ(player.mPicturesFound, row.found);
        // Found letters become zero bytes, at which a string comparison would stop, so all four
        // bytes are compared.
        EXPECT_EQ(std::memcmp(Game().mGlimsyWord, row.left, 4), 0);
        EXPECT_EQ(picture->mSelected, cHybridGlimsyPicture::ePlayer1) << "claimed either way";
        // A right pick makes the picture invalid, a wrong one leaves it valid, although both claim
        // it for the player.
        EXPECT_EQ(picture->mValid, row.found != 0 ? 0u : 1u);
        // A claimed picture is not taken again.
        controller.UpdatePictureSelect();
        EXPECT_EQ(player.mPicturesFound, row.found);
    }
}

TEST_F(GlimsyGameTest, PenaltiesWindTheTurnClockDownTowardsTheirTarget) {
    Start(1);
    // The simulation rate is global; the old value is put back at the end of the test.
    const f32 rate = Morwel::Clocks::Dispatcher::GetSimRate();
    Morwel::Clocks::Dispatcher::SetSimRate(0.04f);
    Controller& controller = Playing(20000);
    controller.ActivateTimePenalty();
    // A penalty costs 6.5 seconds: 20 - 6.5 = 13.5. ActivateTimePenalty only sets the target and
    // starts the whirl; UpdatePenaltyTimer then moves the clock.
    EXPECT_FLOAT_EQ(controller.mTargetPenaltyTime, 13.5f);
    EXPECT_TRUE(gAudioInterface.IsSFXPlaying("timer_penalty_whirl"));
    controller.ActivateTimePenalty();
    // While a target is set, the next penalty counts from it and not from the clock, which still
    // stands at 20: 13.5 - 6.5 = 7.
    EXPECT_FLOAT_EQ(controller.mTargetPenaltyTime, 7.0f) << "two penalties take 13 s";
    EXPECT_EQ(Sounds(), std::vector<std::string>{"timer_penalty_whirl"}) << "one whirl at a time";

    controller.mTargetPenaltyTime = 13.5f;
    // One step takes 3.5 * 0.04 = 0.14 seconds off the clock.
    controller.UpdatePenaltyTimer();
    EXPECT_NEAR(controller.mPlayBlueCardState.mTimer.m_Time / 1000.0f, 19.86f, 0.0015f) << "3.5 steps of 0.04 s";
    int steps = 1;
    // The cap ends the loop even if the target is never reached.
    while (controller.mTargetPenaltyTime != Controller::kNoPenalty && steps < 100) {
        controller.UpdatePenaltyTimer();
        ++steps;
    }
    // Stops once within a step of the target: 20 - 0.14 n < 13.78 first at n = 45, found on step 46.
    EXPECT_EQ(steps, 46);
    // The clock stays where step 45 left it, 20 - 45 * 0.14 = 13.70. Step 46 only clears the
    // target and stops the whirl, without moving the clock on to 13.5.
    EXPECT_NEAR(controller.mPlayBlueCardState.mTimer.m_Time / 1000.0f, 13.70f, 0.01f);
    EXPECT_FALSE(gAudioInterface.IsSFXPlaying("timer_penalty_whirl"));

    gAudioInterface.ClearPlayed();
    // With 4 seconds left the penalty would reach 4 - 6.5 = -2.5, so the target is held at 0 and
    // the whirl is not started.
    Controller& late = Playing(4000);
    late.mTargetPenaltyTime = Controller::kNoPenalty;
    late.ActivateTimePenalty();
    EXPECT_EQ(late.mTargetPenaltyTime, 0.0f);
    EXPECT_TRUE(Sounds().empty()) << "no whirl when the clock would go below zero";
    Morwel::Clocks::Dispatcher::SetSimRate(rate);
}

// Checks the two moments at which no cards exist: before a search and after one that failed. The
// pointers have to be null both times, so that they can be tested before use.
TEST_F(GlimsyGameTest, MemoryCardsStayUnsetWhenNoTileHoldsThree) {
    Start(2, Core::eMemoryMatch);
    Controller& memory = Game().mMemoryMatchMode;
    for (GlimsyCard* card : memory.mpCards) EXPECT_EQ(card, nullptr) << "no cards before the first search";
    Game().mCurrentCardType = GlimsyCard::eFindItFirst;
    // With the dataset empty no tile can supply pictures, so the search has to report failure.
    gGlimsyDatasetManager.Clear();
    EXPECT_FALSE(memory.FindCards());
    for (GlimsyCard* card : memory.mpCards) EXPECT_EQ(card, nullptr);
}

// A seat's player type 4 + c puts it on controller c; anything else leaves it without one.
TEST_F(GlimsyGameTest, OnlyLocalPlayerTypesGiveASeatAController) {
    GlimsyOptions options;
    options.numLocalPlayers = 4;
    // Types 4 to 7 stand for controllers 0 to 3: 5 gives 1 and 7 gives 3. Types 8 and 3 lie just
    // outside that range on either side, so those seats get -1.
    const u32 types[4] = {5, 8, 3, 7};
    std::copy(types, types + 4, options.playerTypes);
    Start(options);
    Game().Reset();
    const s32 expected[4] = {1, -1, -1, 3};
    for (u32 seat = 0; seat < 4; ++seat) {
        EXPECT_EQ(Game().ControllerOf(seat), expected[seat]) << seat;
        EXPECT_EQ(Game().mPlayers[seat].m_ControllerIndex, expected[seat]) << seat;
    }
    // Seats 1 and 2 both have the index -1, but equal indices mean a shared pad only when they
    // name a real controller.
    EXPECT_FALSE(Game().IsPassThePad()) << "seats without a controller share none";
    // A wrong pick by the seat without a controller rumbles nothing and reads no pointer.
    cHybridGlimsyPicture* picture = Picture(0, cVector(1.0f, 0.0f, 0.0f));
    Playing(10000).OnSelectFail(1, picture);
    EXPECT_EQ(picture->mValid, 1u);
    // Nothing is expected afterwards: the point is that an active seat with controller index -1
    // gets through an update.
    Game().mPlayers[1].mbActive = true;
    Game().UpdateGamePlay();
}

TEST_F(GlimsyGameTest, AnOrdinaryGameReseedsFromTheTickAndAShowRoundKeepsItsStream) {
    // A constant tick makes the seed of an ordinary game predictable.
    Core::ms_pTickSource = [] { return 4242u; };
    Start(1);
    // A seed that StartGame has to replace; were 99 kept, the draw below would not match the
    // generator seeded with 4242.
    mRandom.SetCriticalSeed(99);
    Game().StartGame(Core::eGlimsyClassic);
    RandomNumber expected;
    expected.SetSeed(4242);
    EXPECT_EQ(mRandom.Rand(0, 1000000), expected.Rand(0, 1000000));
    // The second half starts another game, which overwrites mGame.
    mGame->DeInit();
    delete mGame;

    GlimsyOptions round;
    round.isGameShowMiniGame = true;
    round.gameShowMiniGameID = Core::eQuickDrawRed;
    Start(round);
    // The seed has to survive StartGame this time. The comparison generator gets the same one and
    // then repeats the game's draws in the same order, first the items and then the free number.
    mRandom.SetCriticalSeed(77);
    Game().StartGame(Core::eQuickDrawRed);
    expected.SetSeed(77);
    // The round's own draw of the items to find comes from the show's stream, then the stream goes on.
    EXPECT_EQ(static_cast<s32>(Game().mNumItemsToFind), expected.Rand(1, 7));
    EXPECT_EQ(mRandom.Rand(0, 1000000), expected.Rand(0, 1000000));
    EXPECT_EQ(Game().mpCurrentStateController, &Game().mQuickdrawMode);
}

// A whole classic game of two seats on their own remotes through the game core: each turn opens on the
// shown tile, whoever searches finds every item, and the first seat to three cards (card limit 0) ends
// the game; the seats' scores are their cards.
TEST_F(GlimsyGameTest, AWholeClassicGameEndsWhenTheFirstSeatHoldsThreeCards) {
    // The seats sit on each other's remotes, seat 0 on controller 1 and seat 1 on controller 0, so
    // code that takes the seat for the controller would go wrong here.
    GlimsyOptions options;
    options.numLocalPlayers = 2;
    options.playerTypes[0] = 5;
    options.playerTypes[1] = 4;
    options.optionCardLimit = 0;
    Start(options);
    mGame->PostLoadInit();
    Picture(0, cVector(0.0f, 0.0f, 0.0f, 1.0f));
    // Runs the outer game through its intro by letting the timer expire before each update. Six
    // rounds are the limit; the assertion below reports a game that has not arrived by then.
    for (int i = 0; i < 6 && std::strcmp(mGame->GetCurrentStateName(), "GamePlay") != 0; ++i) {
        mGame->m_IntroState.mTimer.ForceTimeOut();
        mGame->SimUpdate(cTime::FromMilliseconds(40));
    }
    ASSERT_STREQ(mGame->GetCurrentStateName(), "GamePlay");
    GlimsyClassic& classic = Game().mClassicMode;
    std::vector<Controller::State*> seen;
    bool going = true;
    for (int step = 0; step < 2000 && going; ++step) {
        Controller::State* state = classic.mpCurrentState;
        // Records changes of state only, so a state held over several updates is listed once. The
        // count at the end relies on that.
        if (seen.empty() || seen.back() != state) seen.push_back(state);
        const bool play = state == &classic.mPlayBlueCardState || state == &classic.mPlayRedCardState ||
                          state == &classic.mPlayGreenCardState;
        for (GlimsyPlayer& player : Game().mPlayers) {
            // Completes the search for whichever seat is active. The floor of one covers a turn
            // whose number of items is zero.
            if (play && player.mbActive) player.mPicturesFound = std::max(1u, Game().mNumItemsToFind);
        }
        // Outside the three play states the game waits on timers; letting them expire takes it to
        // the next turn without real waiting.
        if (!play && state != nullptr) state->mTimer.ForceTimeOut();
        going = Game().Update();
    }
    EXPECT_FALSE(going);
    const u32 cards[2] = {Game().mPlayers[0].mCardCount, Game().mPlayers[1].mCardCount};
    // Exactly one seat may hold three cards: the game has to stop at the first to get there.
    EXPECT_TRUE((cards[0] == 3) != (cards[1] == 3)) << cards[0] << " " << cards[1];
    EXPECT_EQ(static_cast<u32>(mGame->GetScore(0)), cards[0]);
    EXPECT_EQ(static_cast<u32>(mGame->GetScore(1)), cards[1]);
    EXPECT_EQ(classic.mpCurrentState, &classic.mEndGameResultsState);
    // Every turn ended in the end-of-turn results, one card each.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), &classic.mEndGameResultsState), static_cast<long>(cards[0] + cards[1]));
}

}  // namespace
