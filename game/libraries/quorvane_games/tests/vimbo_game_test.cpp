// The reaction-toy game and its standard mode without a streamed scene or a UI: the mode object the game
// mode makes, a tie-breaking round's lives, the mascot's idles and the remote in its hand, and the music
// choice; the mode base's events, delay, crowd and end of the game; the standard mode's timed and turn
// play, lives, the 250-action win, the spin, bridges and the component draw. Without a UI no
// between-turns screen can be built, and such a screen counts as dismissed at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <cmath>
#include <cstring>
#include <string>
#include <set>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/Vimbo/HUD/cFeVimboHud.h"
#include "Games/GameReport.h"
#include "Games/Vimbo/Vimbo.h"
#include "Games/Vimbo/VimboGame.h"
#include "Games/Vimbo/VimboGameshow.h"
#include "Games/Vimbo/VimboSpeech.h"
#include "Krumple/KRP.h"
#include "hybrid_fixture.h"
#include "plugins/render/PluginRender.h"
#include "random_number_manager/RandomNumberManager.h"
#include "test_entity_type.h"

namespace {

using CT = VimboComponent::ComponentType;
using Score = VimboPlayer::VimboPlayerScore;

// A mode that records the events raised on it and leaves them to the base.
class RecordingMode : public VimboGameBase {
public:
    void NotifyOfStartFromJuice() override {}
    // The event is stored before the base sees it, because the base may raise a second event from
    // inside the first. The list then reads in the order the events were raised, outer one first,
    // and the tests compare whole lists on that basis.
    void OnEvent(VimboGameEvent event) override {
        events.push_back(event);
        VimboGameBase::OnEvent(event);
    }
    std::vector<VimboGameEvent> events;
};

// A standard mode that records its events too.
class RecordingStandard : public VimboGame {
public:
    // Stored before it is passed on, as in RecordingMode, so an event that the standard mode
    // raises while handling this one comes after it in the list.
    void OnEvent(VimboGameEvent event) override {
        events.push_back(event);
        VimboGame::OnEvent(event);
    }
    std::vector<VimboGameEvent> events;
};

// Holds at most one game at a time through mGame, which it owns. A test calls MakeGame, then
// usually UseMode, puts the mode in a state with ChangeState, and drives it with Frame or by
// calling a mode's static callback as the toy would. Tests clear the event list just before the
// step they check, since setting up may raise events too.
class VimboGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRandom.Initialise();
        g_VimboSpeechManager.Clear();
        Games::ResetForTests();
    }
    void TearDown() override {
        // The game goes first, so that whatever its closing down leaves in the speech manager or
        // the play report is wiped by the two calls after it.
        EndGame();
        g_VimboSpeechManager.Clear();
        Games::ResetForTests();
    }
    // Ends the game in the reverse of its making. The mode is destroyed while the game it points
    // to still exists, then the game is closed and deleted. Clearing the pointer lets a test end
    // its game itself, as the looping tests do, and lets TearDown call this again without effect.
    void EndGame() {
        if (mGame != nullptr) {
            mGame->mVimboGame.reset();
            mGame->DeInit();
            delete mGame;
            mGame = nullptr;
        }
    }

    // A game of `players` local seats, each on its own remote, set up as the shell does up to play.
    Vimbo* MakeGame(u32 gameMode, u32 players, VimboOptions options = VimboOptions()) {
        // The options are a copy, so the caller's stay as they were. The mode, the seat count and
        // the seat types are overwritten here whatever the caller put in them; other fields, such
        // as lives and time limits, pass through.
        options.gameMode = gameMode;
        options.numLocalPlayers = players;
        for (u32 i = 0; i < QuorvaneGameOptions::kSeats; ++i) {
            // Seats in use get consecutive types and the rest get 0. Two players give
            // kLocalPlayerType, kLocalPlayerType + 1, then zeros.
            options.playerTypes[i] = i < players ? QuorvaneGameOptions::kLocalPlayerType + i : 0;
        }
        // The fixture takes ownership of the instance. A second MakeGame in one test needs EndGame
        // before it, because the pointer to the earlier game is overwritten here.
        mGame = static_cast<Vimbo*>(Vimbo::Instance(true));
        mGame->Init(options);
        mGame->InitPlayers();
        mGame->InitDevices();
        return mGame;
    }
    // The game's order made as InitGameMode makes it, then the mode put in place of the game's.
    template <typename Mode>
    Mode* UseMode() {
        // Mode number 10 makes no mode object but still builds the player order, which is the part
        // wanted here. The real number is put back before the mode's Init reads the options. Needs
        // MakeGame first, and may be called again on the same game: the order is then rebuilt and
        // the earlier mode destroyed.
        const u32 gameMode = mGame->m_Options.gameMode;
        mGame->m_Options.gameMode = 10;
        mGame->InitGameMode();
        mGame->m_Options.gameMode = gameMode;
        auto mode = std::make_unique<Mode>();
        // Taken before the move, which empties the unique_ptr. The game owns the mode, so the
        // returned pointer is good until the next UseMode or EndGame.
        Mode* raw = mode.get();
        mGame->mVimboGame = std::move(mode);
        raw->Init(mGame, mGame->m_Options);
        return raw;
    }
    // One frame of `ms` milliseconds for the mode.
    void Frame(VimboGameBase* mode, s32 ms = 40) {
        // The same step goes into the game's frame time and into the running clock, so code that
        // reads either sees the same time pass. At the default 40 ms, 25 frames make a second. The
        // game's own update is not run, only the mode's.
        mGame->mTimeDelta = cTime::FromMilliseconds(ms);
        mNow += cTime::FromMilliseconds(ms);
        mode->Update(mNow);
    }
    // Gives the kind of the newest speech request. A request holds an index into eventTable and
    // not the kind itself, so it is looked up there. eSpeechCount stands for no request at all.
    static VimboSpeechEventType LastSpeech() {
        const auto& requests = g_VimboSpeechManager.mRequests;
        return requests.empty() ? eSpeechCount : eventTable[requests.back().detailsIndex].eventType;
    }

    RandomNumberManager mRandom;
    Vimbo* mGame = nullptr;
    // Runs on through the whole test and is not set back when a new game or mode is made.
    cTime mNow;
};

// [SECTION] The game

TEST_F(VimboGameTest, TheGameModeChoosesTheModeObject) {
    // Several mode numbers share a mode name or a class and differ only in settings. Modes 2 and 4
    // have the same name but force voice and colour requests, and 6 and 9 are told from 5 by one
    // flag each.
    const struct {
        u32 gameMode;
        Vimbo::GameModeName name;
        AudioRequestType forced;  // of the mode's own progression
        bool mirraSays, colourConfusion;
    } rows[] = {
        {0, Vimbo::eModeStandard, eRequestTypeMixed, false, false},
        {1, Vimbo::eModeStandard, eRequestTypeMixed, false, false},
        {2, Vimbo::eModeGameShowColoursMemoryMatch, eRequestTypeVoice, false, false},
        {3, Vimbo::eModeGameShowCheckpointChallenge, eRequestTypeMixed, false, false},
        {4, Vimbo::eModeGameShowColoursMemoryMatch, eRequestTypeColour, false, false},
        {5, Vimbo::eModeGameShowLastOneStanding, eRequestTypeMixed, false, false},
        {6, Vimbo::eModeGameshowFollowMyLead, eRequestTypeVoice, true, false},
        {7, Vimbo::eModeGameshowRoundTrip, eRequestTypeMixed, false, false},
        {8, Vimbo::eModeGameshowHeadToHead, eRequestTypeMixed, false, false},
        {9, Vimbo::eModeGameShowColourConfusion, eRequestTypeMixed, false, true},
        {10, Vimbo::eModeNone, eRequestTypeMixed, false, false},
        {99, Vimbo::eModeNone, eRequestTypeMixed, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.gameMode);
        Vimbo* game = MakeGame(row.gameMode, 2);
        game->InitGameMode();
        EXPECT_EQ(game->mModeName, row.name);
        EXPECT_EQ(game->mVimboGame != nullptr, row.name != Vimbo::eModeNone);
        EXPECT_EQ(game->mPlayerOrder.mPlayerList.size(), 2u);
        VimboGameBase* mode = game->mVimboGame.get();
        // For rows 10 and 99 the mode is null. A dynamic_cast of a null pointer gives null, so the
        // casts below are false and the same checks hold without a special case.
        const bool standard = dynamic_cast<VimboGame*>(mode) != nullptr;
        EXPECT_EQ(standard, row.gameMode <= 1);
        if (auto* watch = dynamic_cast<VimboGameshowWatchItMatchIt*>(mode)) {
            EXPECT_EQ(watch->mIntensityController.mForceRequestType, row.forced);
        }
        if (auto* standing = dynamic_cast<VimboGameshowLastOneStanding*>(mode)) {
            EXPECT_EQ(standing->mIntensityController.mForceRequestType, row.forced);
            EXPECT_EQ(standing->mMirraSays, row.mirraSays);
            EXPECT_EQ(standing->mColourConfusion, row.colourConfusion);
        }
        EXPECT_EQ(dynamic_cast<VimboGameshowCheckpointChallenge*>(mode) != nullptr, row.gameMode == 3);
        EXPECT_EQ(dynamic_cast<VimboGameshowRoundTrip*>(mode) != nullptr, row.gameMode == 7);
        EXPECT_EQ(dynamic_cast<VimboGameshowHeadToHead*>(mode) != nullptr, row.gameMode == 8);
        game->UpdateGameMode(cTime(120));  // no mode: nothing runs
        // Each row builds its own game, so this one has to go before MakeGame overwrites the
        // pointer.
        EndGame();
    }
}

TEST_F(VimboGameTest, ATieBreakingRoundTakesLivesAndLeavesOutPlayersWithNone) {
    VimboOptions options;
    options.isGameShowMiniGame = true;
    options.reasonForGameShowMiniGame = eReasonForMiniGame_Tie;
    // Players 1 and 3 come in with no lives and should be left out; 0 and 2 stay, with two lives
    // and one.
    const s32 lives[] = {2, 0, 1, 0};
    std::copy(std::begin(lives), std::end(lives), options.gameShowLives);
    Vimbo* game = MakeGame(10, 4, options);
    game->InitGameMode();
    // Copied and sorted because the test is about who is in the order, not whose turn comes first.
    std::vector<s32> order(game->mPlayerOrder.mPlayerList.begin(), game->mPlayerOrder.mPlayerList.end());
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<s32>{0, 2}));
    EXPECT_EQ(game->mPlayerOrder.mLastDisabledPlayer, 3) << "the last id removed";
    for (s32 i = 0; i < 4; ++i) {
        // Checked for all four seats: a player left out of the order still has the lives mode and
        // the count of 0 set.
        EXPECT_EQ(game->mPlayers[i].mScoreManager->mLivesMode, Score::eLivesMode_OnlyTake);
        EXPECT_EQ(game->mPlayers[i].mScoreManager->mLivesRemaining, lives[i]);
    }

    // Any other round switches lives off.
    game->m_Options.reasonForGameShowMiniGame = eReasonForMiniGame_Normal;
    // Run a second time on the same game. The order has to be rebuilt from the seats, so players 1
    // and 3, removed above, are back.
    game->InitGameMode();
    EXPECT_EQ(game->mPlayerOrder.mPlayerList.size(), 4u);
    EXPECT_EQ(game->mPlayers[1].mScoreManager->mLivesMode, Score::eLivesMode_Off);
}

TEST_F(VimboGameTest, DisablingAnIdNotInTheOrderChangesNothing) {
    Vimbo* game = MakeGame(10, 2);
    game->InitGameMode();
    // Two seats have the ids 0 and 1, so 3 is not in the order. The last disabled id stays at -1,
    // its value while nobody has been removed.
    game->DisablePlayer(3, false);
    EXPECT_EQ(game->mPlayerOrder.mPlayerList.size(), 2u);
    EXPECT_EQ(game->mPlayerOrder.mLastDisabledPlayer, -1);
}

TEST_F(VimboGameTest, IdlesByGenreAndMusicByOption) {
    // Pairs of genre and expected idle. The genres run from 0 to 3; 7 and -1 lie outside and fall
    // back to idle 2, the same as genre 0.
    const s32 idles[][2] = {{0, 2}, {1, 4}, {2, 3}, {3, 5}, {7, 2}, {-1, 2}};
    for (const auto& row : idles) {
        EXPECT_EQ(Vimbo::KrpIdleForGenre(row[0]), row[1]) << "genre " << row[0];
    }
    for (u32 value = 1; value <= 4; ++value) {
        // Option values count songs from 1 and genres count from 0, so 1 gives 0 and 4 gives 3.
        EXPECT_EQ(Vimbo::GetMusicTypeFromOptionsVal(value), static_cast<s32>(value) - 1);
    }
    // 0, and a value past the four songs (restored from damaged settings), draw a genre.
    for (const u32 value : {0u, 5u, 0xFFFFFFFFu}) {
        // The genre is drawn at random, so one draw in range would prove little; each value is
        // tried twenty times.
        for (int draw = 0; draw < 20; ++draw) {
            const s32 genre = Vimbo::GetMusicTypeFromOptionsVal(value);
            EXPECT_GE(genre, 0);
            EXPECT_LE(genre, 3);
        }
    }
}

TEST_F(VimboGameTest, SampleAndIdleLists) {
    EXPECT_STREQ(gVimboSamples[0].mSampleName, "incorrect");
    EXPECT_STREQ(gVimboSamples[kVimboSamplePairs - 1].mSampleName, "star_rotation");
    // The entry after the last pair has a null name and marks the end of the table, so the array
    // is one longer than kVimboSamplePairs.
    EXPECT_EQ(gVimboSamples[kVimboSamplePairs].mVorskName, nullptr);
    s32 toStart = 0;
    for (s32 i = 0; i < kVimboSamplePairs; ++i) {
        // An assert rather than an expectation, because building a std::string from a null pointer
        // below is undefined.
        ASSERT_NE(gVimboSamples[i].mSampleName, nullptr) << i;
        toStart += std::string(gVimboSamples[i].mSampleName) == "vimbo_to_start" ? 1 : 0;
    }
    // The same sample name stands in two pairs on purpose of this check, so taking one out as a
    // duplicate fails here.
    EXPECT_EQ(toStart, 2);
    EXPECT_STREQ(gVimboIdleAnimations[KRP::eVIMBO_FROZEN].name, "vimbo_krp_freeze_it");
    EXPECT_STREQ(gVimboIdleAnimations[5].name, "vimbo_krp_disco_idle_01");
    EXPECT_EQ(gVimboIdleAnimations[7].name, nullptr);
}

// [SECTION] The mode base

TEST_F(VimboGameTest, TheEndSpeechFollowsTheCurrentPlayersScore) {
    // The rows sit on both sides of each limit: 21 is the last bad score, 22 the first neutral, 43
    // the last neutral and 44 the first good one.
    const struct {
        s32 score;
        VimboSpeechEventType speech;
    } rows[] = {{21, eSpeechEndBad}, {22, eSpeechEndNeutral}, {43, eSpeechEndNeutral}, {44, eSpeechEndGood}};
    MakeGame(1, 1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.score);
        // A new mode for each score, so no row starts in the end state the row before it left. The
        // game itself is kept.
        RecordingMode* mode = UseMode<RecordingMode>();
        Score* score = mGame->GetPtrToCurrentPlayer()->mScoreManager;
        score->mStreakMode = false;
        score->mScore = row.score;
        // Cleared after the mode is set up and just before the state changes, so LastSpeech can
        // report only what the end state asks for. It asks on entry, which is why no frame is run.
        g_VimboSpeechManager.Clear();
        mode->ChangeState(&mode->mStateEndGame);
        EXPECT_EQ(LastSpeech(), row.speech);
        EXPECT_EQ(score->mLivesRemaining, 1);
    }
}

TEST_F(VimboGameTest, EveryScoreZeroEndsInADraw) {
    MakeGame(1, 2);
    RecordingMode* mode = UseMode<RecordingMode>();
    // The end state gives its result to the play that is open, so entering it must fall between
    // the begin and end calls.
    Games::OnPlayBegins(*mGame);
    mode->ChangeState(&mode->mStateEndGame);
    Games::OnPlayEnds(*mGame);
    ASSERT_EQ(Games::PlayCount(), 1u);
    EXPECT_EQ(Games::GetPlay(0)->result, Games::kResultDraw);

    // The second play has scores 0 and 5. Its result is the winner's id, 1, where the first play's
    // equal zeros gave a draw and not a win for player 0. The report keeps both plays, so this one
    // is read at index 1.
    mGame->mPlayers[1].mScoreManager->mScore = 5;
    Games::OnPlayBegins(*mGame);
    mode->ChangeState(&mode->mStateEndGame);
    Games::OnPlayEnds(*mGame);
    EXPECT_EQ(Games::GetPlay(1)->result, 1) << "a unique highest score wins";
}

TEST_F(VimboGameTest, CrowdPlaysWhenTheDrawReachesOneLessTheProbability) {
    MakeGame(1, 1);
    RecordingMode* mode = UseMode<RecordingMode>();
    // Whether a sound plays and which one are both drawn, so the calls are repeated. With
    // probability 1 the draw has to reach 1 - 1 = 0 and a sound comes each time; with probability
    // 0 it has to reach 1 and none does. Mood and vociferousness pick the pair of sounds drawn
    // from.
    for (int i = 0; i < 50; ++i) {
        const auto sad = mode->PlayCrowdSound(1.0f, eCrowdMood_Negative, eCrowdVociferousness_Tranquil);
        EXPECT_TRUE(sad == GameShowCommon::eCR_Gasp || sad == GameShowCommon::eCR_Ahh) << sad;
        const auto quiet = mode->PlayCrowdSound(1.0f, eCrowdMood_Positive, eCrowdVociferousness_Tranquil);
        EXPECT_TRUE(quiet == GameShowCommon::eCR_SmallOooo || quiet == GameShowCommon::eCR_Whoo) << quiet;
        EXPECT_EQ(mode->PlayCrowdSound(0.0f, eCrowdMood_Positive, eCrowdVociferousness_Vociferous), GameShowCommon::eCR_None);
    }
}

TEST_F(VimboGameTest, RemovingWithoutEliminatingShowsNoScreenThenChangesPlayer) {
    MakeGame(1, 3);
    RecordingMode* mode = UseMode<RecordingMode>();
    // Read before the event, which moves the order on to another player.
    const s32 first = mGame->mPlayerOrder.GetCurrentPlayerID();
    mode->events.clear();
    // Both steps happen inside this one call: the base removes the player, then raises the plain
    // change event itself. That is why two events are expected and no frame is run.
    mode->OnEvent(eGE_Quickchange_Player_Play_And_Disable_But_Dont_Eliminate);
    EXPECT_EQ(mode->events, (std::vector<VimboGameEvent>{eGE_Quickchange_Player_Play_And_Disable_But_Dont_Eliminate,
                                                         eGE_Quickchange_Player_Play}));
    EXPECT_FALSE(mGame->mPlayerOrder.IsPlayerStillEnabled(first));
    EXPECT_EQ(mGame->mPlayerOrder.mLastDisabledPlayer, first);
    EXPECT_TRUE(mode->IsCurrent(mode->mStateChangingPlayer));
    EXPECT_FALSE(mode->IsCurrent(mode->mStateDisablingPlayer)) << "no eliminated screen";
}

TEST_F(VimboGameTest, ChangingAndDisablingPlayersGoOnWhenNoScreenCanBeShown) {
    MakeGame(1, 3);
    RecordingMode* mode = UseMode<RecordingMode>();
    const s32 first = mGame->mPlayerOrder.GetCurrentPlayerID();
    mode->OnEvent(eGE_Quickchange_Player_Play_And_Disable);
    ASSERT_TRUE(mode->IsCurrent(mode->mStateDisablingPlayer));
    mode->events.clear();
    // The state for a removed player normally waits for its screen. With no UI the screen counts
    // as dismissed, so a few frames are enough; the limit stops the loop if the event never comes.
    for (int i = 0; i < 3 && mode->events.empty(); ++i) {
        Frame(mode);
    }
    EXPECT_EQ(mode->events, (std::vector<VimboGameEvent>{eGE_Quickchange_Player_Play})) << "disabled, then the change";
    EXPECT_FALSE(mGame->mPlayerOrder.IsPlayerStillEnabled(first));
    ASSERT_TRUE(mode->IsCurrent(mode->mStateChangingPlayer));
    EXPECT_NE(mGame->mPlayerOrder.GetCurrentPlayerID(), first);

    // Waiting for the music's section, then at least half a second.
    mode->events.clear();
    // Twenty frames are 800 ms, already past the half second. Still no event may come, which shows
    // that time alone does not end the change.
    for (int i = 0; i < 20; ++i) {
        Frame(mode);
    }
    EXPECT_TRUE(mode->events.empty()) << "the section has not changed";
    // Called by hand in place of the music. The half second has passed by now, so the very next
    // frame ends the change.
    VimboGameBase::SectionChangedTrigger(mode, eSequenceTempo_Medium);
    Frame(mode);
    EXPECT_EQ(mode->events, (std::vector<VimboGameEvent>{eGE_Finished_Quickchange_Player_Play}));
}

TEST_F(VimboGameTest, TheCameraIsReadyOnceItsBlendEndsOrItIsNotRunning) {
    MakeGame(1, 1);
    RecordingMode* mode = UseMode<RecordingMode>();
    QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    // A camera still blending is not ready. One with no blend is, and so is one that is not
    // active, even if its blend method is still set.
    const struct {
        QuorvaneRailCamera::BlendingMethod blending;
        bool active;
        bool ready;
    } rows[] = {{QuorvaneRailCamera::e_COSINE, true, false}, {QuorvaneRailCamera::e_NONE, true, true},
                {QuorvaneRailCamera::e_COSINE, false, true}};
    for (const auto& row : rows) {
        // The camera's fields are written directly, standing in for a streamed scene, and before
        // the state is entered so that it finds them in place.
        std::strncpy(camera.m_ActiveCamName, "VimboCamera", QuorvaneRailCamera::kMaxCamName - 1);
        camera.m_Blending = row.blending;
        camera.mActive = row.active;
        mode->ChangeState(&mode->mStateSetupCamera);
        mode->events.clear();
        Frame(mode);
        // The emptiness test comes first because front() on an empty vector is undefined, and the
        // row that is not ready leaves the list empty.
        EXPECT_EQ(!mode->events.empty() && mode->events.front() == eGE_Finished_SetupCam, row.ready)
            << row.blending << " " << row.active;
    }
    // The camera is shared through QuorvaneGameBase and outlives this game, so the values of the
    // last row would carry over into later tests.
    QuorvaneGameBase::ResetCameraForTests();
}

TEST_F(VimboGameTest, AZeroDelayEndsOnTheFirstFrameOfAMillisecond) {
    MakeGame(1, 1);
    RecordingMode* mode = UseMode<RecordingMode>();
    // The delay, the event to raise and the audio flag are all set before the state is entered.
    mode->mStateDelay.mDelayMs = 0;
    mode->mStateDelay.mEvent = eGE_Finished_RefillClock;
    mode->mStateDelay.mWaitForAudio = false;
    mode->ChangeState(&mode->mStateDelay);
    mode->events.clear();
    // A frame of 0 ms leaves the elapsed time at 0, which does not end a delay of 0. One
    // millisecond does, so the time must go past the delay and not merely equal it.
    Frame(mode, 0);
    EXPECT_TRUE(mode->events.empty());
    Frame(mode, 1);
    EXPECT_EQ(mode->events, (std::vector<VimboGameEvent>{eGE_Finished_RefillClock}));
}

// [SECTION] The standard mode

TEST_F(VimboGameTest, MultiplayerOptionsChooseTimedOrTurnPlay) {
    // Each mode reads its own options. In mode 0, multiPlayer 1, 2 and 3 give 60, 120 and 300 s,
    // and noTimeLimit has no effect. In mode 1, noTimeLimit set to 1 turns timed play on and
    // timeLimit 0, 1 and 2 give the same three lengths; multiPlayer 3 in the row {1, 3, 1, 0}
    // changes nothing.
    const struct {
        u32 gameMode, multiPlayer, noTimeLimit, timeLimit;
        bool timed;
        s32 durationMs;
    } rows[] = {
        {0, 0, 0, 0, false, 60000},  {0, 1, 0, 0, true, 60000},   {0, 2, 0, 0, true, 120000}, {0, 3, 0, 0, true, 300000},
        {0, 4, 0, 0, false, 60000},  {0, 0, 1, 2, false, 60000},  {1, 0, 0, 2, false, 60000}, {1, 3, 1, 0, true, 60000},
        {1, 0, 1, 1, true, 120000},  {1, 0, 1, 2, true, 300000},  {1, 0, 1, 3, true, 60000},
    };
    MakeGame(0, 2);
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "mode " << row.gameMode << ", " << row.multiPlayer << " " << row.noTimeLimit << " "
                                          << row.timeLimit);
        // A new mode for each row, since an out-of-range limit keeps the earlier duration: {1, 0,
        // 1, 3} expects the starting 60000 and would otherwise see 300000 from the row above. Only
        // mpBase is filled in, without Init, so UpdateOptions is tested alone.
        VimboGame mode;
        mode.mpBase = mGame;
        VimboOptions options;
        options.gameMode = row.gameMode;
        options.optionMultiPlayer = row.multiPlayer;
        options.optionMultiPlayerNoTimeLimit = row.noTimeLimit;
        options.optionTimeLimit = row.timeLimit;
        mode.UpdateOptions(options);
        EXPECT_EQ(mode.mHeadToHeadMode, row.timed);
        EXPECT_EQ(mode.mSkipTutorial, row.timed);
        EXPECT_EQ(mode.mGameDuration, row.durationMs) << "a limit outside the table keeps the one before";
        EXPECT_EQ(mode.mUseStreak, row.gameMode == 0);
        EXPECT_EQ(mode.mEnableAdvancedComponents, row.gameMode == 1);
    }
}

TEST_F(VimboGameTest, ExtraLivesOnlyInAdvancedTurnPlay) {
    MakeGame(0, 2);
    cFeVimboHud_Base hud;  // lives are set only while a HUD exists
    Vimbo::m_HudScreen = &hud;
    // The extra life is switched on in all three rows, yet it counts in only one: mode 1 without
    // timed play has 2 lives, while mode 0 and timed play in mode 1 stay at 1.
    const struct {
        u32 gameMode, noTimeLimit;
        s32 lives;
    } rows[] = {{0, 0, 1}, {1, 0, 2}, {1, 1, 1}};
    for (const auto& row : rows) {
        VimboGame mode;
        mode.mpBase = mGame;
        for (VimboPlayer& player : mGame->mPlayers) {
            // The players belong to the game and outlast each row's mode. Without the reset, the 2
            // lives of the second row could still be there in the third, which expects 1.
            player.mScoreManager->ResetAll();
        }
        VimboOptions options;
        options.gameMode = row.gameMode;
        options.optionExtraLife = true;
        options.optionMultiPlayerNoTimeLimit = row.noTimeLimit;
        mode.UpdateOptions(options);
        EXPECT_EQ(mGame->mPlayers[0].mScoreManager->mLivesRemaining, row.lives) << row.gameMode << " " << row.noTimeLimit;
    }
    // The HUD is a local variable and m_HudScreen is static, so the pointer has to be cleared
    // before the HUD goes out of scope.
    Vimbo::m_HudScreen = nullptr;
}

TEST_F(VimboGameTest, TwoHundredAndFiftyCorrectActionsEndTheStreakGameOnly) {
    for (const u32 gameMode : {0u, 1u}) {
        SCOPED_TRACE(gameMode);
        MakeGame(gameMode, 1);
        RecordingStandard* mode = UseMode<RecordingStandard>();
        mode->ChangeState(&mode->mStateUpdatePlay);
        Score* score = mGame->GetPtrToCurrentPlayer()->mScoreManager;
        // The callback judges the total as it stands and does not add to it first, so 249 is still
        // one short. With a single player there is nobody to change to, and the finished event
        // comes at once.
        score->mTotalCorrectActions = 249;
        mode->events.clear();
        VimboGame::TurnSuccessGameplayCallback(mode);
        EXPECT_EQ(mode->events, (std::vector<VimboGameEvent>{eGE_Finished_Quickchange_Player_Play}));
        score->mTotalCorrectActions = 250;
        mode->events.clear();
        VimboGame::TurnSuccessGameplayCallback(mode);
        // At 250, mode 0 leaves play and goes through the delay state. Mode 1 has no such goal and
        // carries on as it did at 249.
        if (gameMode == 0) {
            EXPECT_EQ(mode->events, (std::vector<VimboGameEvent>{eGE_Finished_UpdatePlay}));
            EXPECT_TRUE(mode->IsCurrent(mode->mStateDelay));
        } else {
            EXPECT_EQ(mode->events, (std::vector<VimboGameEvent>{eGE_Finished_Quickchange_Player_Play}));
        }
        EndGame();
    }
}

TEST_F(VimboGameTest, ATurnFinishedDuringTheSpinWaitsToChangePlayer) {
    MakeGame(0, 2);
    RecordingStandard* mode = UseMode<RecordingStandard>();
    // Sets the last level seen to the present one, so that a frame of play finds no difference
    // between them and raises nothing on that account.
    mode->mLastLevel = mode->mIntensityController.GetLevel();
    mode->ChangeState(&mode->mStateRotateDevice);
    const s32 first = mGame->mPlayerOrder.GetCurrentPlayerID();
    // One turn left, so the next success uses up this player's turns and would normally ask for a
    // change.
    mode->mTurnsTilNextPlayer = 1;
    mode->events.clear();
    VimboGame::TurnSuccessGameplayCallback(mode);
    EXPECT_TRUE(mode->events.empty()) << "the spin blocks the change";
    // Raising the event directly does not get past the spin either. The wish is only noted in
    // mWantToChangePlayer, and neither the state nor the current player moves.
    mode->OnEvent(eGE_Quickchange_Player_Play);
    EXPECT_TRUE(mode->mWantToChangePlayer);
    EXPECT_TRUE(mode->IsCurrent(mode->mStateRotateDevice));
    EXPECT_EQ(mGame->mPlayerOrder.GetCurrentPlayerID(), first);

    // The spin slows to a stop facing the front, then play takes the waiting change.
    mode->events.clear();
    // Runs until the spin leaves its state by itself; 400 frames, or 16 s, is a limit against an
    // endless loop.
    for (int i = 0; i < 400 && mode->IsCurrent(mode->mStateRotateDevice); ++i) {
        Frame(mode);
    }
    ASSERT_EQ(mode->events.front(), eGE_Finished_SpinDevice);
    // The frame that ended the spin did not change the player. This one runs play, which finds the
    // noted wish, clears it and starts the change.
    Frame(mode);
    EXPECT_TRUE(mode->IsCurrent(mode->mStateChangingPlayer));
    EXPECT_FALSE(mode->mWantToChangePlayer);
    EXPECT_NE(mGame->mPlayerOrder.GetCurrentPlayerID(), first);
}

TEST_F(VimboGameTest, TheSpinSlowsByItsStepsAndStopsFacingTheFront) {
    MakeGame(0, 1);
    RecordingStandard* mode = UseMode<RecordingStandard>();
    VimboDevice* device = mGame->GetVimboDevice(0);
    device->mDeviceRotation = 0.0f;
    mode->ChangeState(&mode->mStateRotateDevice);
    Frame(mode);
    // The numbers fit a step of the power plus 0.05, with the power dropping by 0.02 a frame. The
    // first step is 0.85 and leaves 0.78; the second is 0.78 + 0.05 = 0.83, for a total of 1.68.
    EXPECT_NEAR(device->mDeviceRotation, 0.85f, 1e-5f);
    EXPECT_NEAR(mode->mStateRotateDevice.mRotationPower, 0.78f, 1e-5f);
    Frame(mode);
    EXPECT_NEAR(device->mDeviceRotation, 0.85f + 0.83f, 1e-5f);
    mode->events.clear();
    for (int i = 0; i < 400 && mode->events.empty(); ++i) {
        Frame(mode);
    }
    ASSERT_EQ(mode->events, (std::vector<VimboGameEvent>{eGE_Finished_SpinDevice}));
    // The rotation keeps growing and is not wrapped, so dividing by a full turn gives the turns
    // made, and the fraction is how far past the front the toy stopped. The check is one-sided:
    // stopping just short of the front would leave a fraction near 1 and fail.
    const float turns = device->mDeviceRotation / VimboGame::kTurn;
    EXPECT_LT(turns - std::trunc(turns), 0.05f);
    EXPECT_FLOAT_EQ(mode->mStateRotateDevice.mRotationPower, 0.0f);
}

TEST_F(VimboGameTest, AdvancedPlayBridgesAfterMoreThanWCorrectActions) {
    // w = 6 - intensity, at least 1: the (w + 1)th correct action on the layout asks for a bridge.
    for (const s32 intensity : {0, 2, 5, 7}) {
        SCOPED_TRACE(intensity);
        MakeGame(1, 1);
        RecordingStandard* mode = UseMode<RecordingStandard>();
        VimboDevice* device = mGame->GetVimboDevice(0);
        // One component and then the basic ones make four in all, few enough for a bridge to add
        // another.
        mode->AddComponent(false);
        mode->AddAllBasicComponents();
        ASSERT_EQ(device->mActiveComponentList.size(), 4u);
        device->mIntensityController = &mode->mIntensityController;
        mode->mIntensityController.mMusicIntensity = intensity;
        mode->ChangeState(&mode->mStateUpdatePlay);
        // Read after the intensity has been set, so it matches the level that play will see on the
        // next frame.
        mode->mLastLevel = mode->mIntensityController.GetLevel();
        // Intensities 0, 2, 5 and 7 give 6, 4, 1 and 1; the last would be -1 without the lower
        // bound.
        const s32 w = std::max(1, 6 - intensity);
        // Exactly w correct actions is not enough. The same frame is run again with w + 1 to show
        // where the limit lies.
        mode->mCorrectForCurrentLayout = w;
        mode->events.clear();
        Frame(mode);
        EXPECT_TRUE(mode->events.empty());
        mode->mCorrectForCurrentLayout = w + 1;
        Frame(mode);
        ASSERT_FALSE(mode->events.empty());
        EXPECT_EQ(mode->events.front(), eGE_Do_Bridge);
        EndGame();
    }
}

TEST_F(VimboGameTest, WithSixComponentsOneAdvancedGoesBeforeTheBridge) {
    MakeGame(1, 1);
    RecordingStandard* mode = UseMode<RecordingStandard>();
    VimboDevice* device = mGame->GetVimboDevice(0);
    mode->AddComponent(false);
    mode->AddAllBasicComponents();
    // Two advanced components on top of the four make six, the count at which play takes one away
    // before it asks for a bridge.
    device->AddComponent(VimboComponent::eCompTypeFlickIt, nullptr, nullptr, nullptr);
    device->AddComponent(VimboComponent::eCompTypeSpinIt, nullptr, nullptr, nullptr);
    ASSERT_EQ(device->mActiveComponentList.size(), 6u);
    device->mIntensityController = &mode->mIntensityController;
    mode->ChangeState(&mode->mStateUpdatePlay);
    mode->mLastLevel = mode->mIntensityController.GetLevel();
    // The count needed is at most 6 for an intensity of 0 or more, so 7 is already over it and
    // only the number of components holds the bridge back.
    mode->mCorrectForCurrentLayout = 7;
    mode->events.clear();
    Frame(mode);
    EXPECT_TRUE(mode->events.empty()) << "no bridge with six components";
    // The component does not vanish in the frame that chooses it, so frames are run until the list
    // shrinks, up to 8 s.
    for (int i = 0; i < 200 && device->mActiveComponentList.size() == 6u; ++i) {
        Frame(mode);
    }
    EXPECT_EQ(device->mActiveComponentList.size(), 5u) << "one advanced component removed";
    // The count of correct actions is still over the limit and five components leave room, so the
    // bridge follows within a few frames.
    for (int i = 0; i < 5 && mode->events.empty(); ++i) {
        Frame(mode);
    }
    ASSERT_FALSE(mode->events.empty());
    EXPECT_EQ(mode->events.front(), eGE_Do_Bridge);
}

TEST_F(VimboGameTest, ABridgeJoinsAComponentOfAFreeGroupAndEndsForOnePlayer) {
    MakeGame(1, 1);
    RecordingStandard* mode = UseMode<RecordingStandard>();
    VimboDevice* device = mGame->GetVimboDevice(0);
    mode->AddComponent(false);
    mode->AddAllBasicComponents();
    // Basic components take groups 3, 4 and 0; group 0 counts as free while FreezeIt is not on.
    for (int draw = 0; draw < 30; ++draw) {
        const CT type = mode->GetCompTypeToAdd();
        EXPECT_TRUE(type == VimboComponent::eCompTypeFlickIt || type == VimboComponent::eCompTypeSpinIt ||
                    type == VimboComponent::eCompTypeShakeIt || type == VimboComponent::eCompTypeWindIt ||
                    type == VimboComponent::eCompTypeFreezeIt)
            << type;
    }
    mode->events.clear();
    mode->OnEvent(eGE_Do_Bridge);
    // The new component joins while the event is being handled. The frame after it only ends the
    // bridge, which with one player has no change of player to wait for.
    EXPECT_EQ(device->mActiveComponentList.size(), 5u);
    Frame(mode);
    EXPECT_EQ(mode->events, (std::vector<VimboGameEvent>{eGE_Do_Bridge, eGE_Finished_Bridge}));

    // Every group taken (FreezeIt on holds group 0): nothing joins and the bridge ends.
    device->AddComponent(VimboComponent::eCompTypeFreezeIt, nullptr, nullptr, nullptr);
    // The bridge above may have drawn one of these already, so each is added only if it is
    // missing. The assert further down confirms that no group is free afterwards.
    for (const CT type : {VimboComponent::eCompTypeFlickIt, VimboComponent::eCompTypeSpinIt}) {
        if (!device->IsComponentAlreadyActive(type)) {
            device->AddComponent(type, nullptr, nullptr, nullptr);
        }
    }
    const size_t before = device->mActiveComponentList.size();
    // eCompTypeCount is the answer when nothing can be added. The bridge must still raise its
    // finished event then, or play would not resume.
    ASSERT_EQ(mode->GetCompTypeToAdd(), VimboComponent::eCompTypeCount);
    mode->events.clear();
    mode->OnEvent(eGE_Do_Bridge);
    Frame(mode);
    EXPECT_EQ(device->mActiveComponentList.size(), before);
    EXPECT_EQ(mode->events, (std::vector<VimboGameEvent>{eGE_Do_Bridge, eGE_Finished_Bridge}));
}

TEST_F(VimboGameTest, TheClockEndsTimedPlay) {
    VimboOptions options;
    options.optionMultiPlayer = 1;
    MakeGame(0, 2, options);
    RecordingStandard* mode = UseMode<RecordingStandard>();
    ASSERT_TRUE(mode->mHeadToHeadMode);
    mode->ChangeState(&mode->mStateUpdatePlay);
    mode->mLastLevel = mode->mIntensityController.GetLevel();
    mode->mStartedTimer = true;
    mode->mGameTime.CountDownMs(60000);
    // Play ends once less than a whole second is left: 1000 ms is still one second and goes on,
    // 999 ms is none and stops. The clock is started first and the time left is then written over
    // it.
    mode->mGameTime.m_Time = 1000;
    mode->events.clear();
    Frame(mode);
    EXPECT_TRUE(mode->events.empty());
    mode->mGameTime.m_Time = 999;
    Frame(mode);
    EXPECT_EQ(mode->events, (std::vector<VimboGameEvent>{eGE_Finished_UpdatePlay}));
}

// [SECTION] Game-show rounds

TEST_F(VimboGameTest, CheckpointBonusesShrinkByATenthAndStartAgainForTheNextPlayer) {
    MakeGame(3, 2);
    auto* mode = UseMode<VimboGameshowCheckpointChallenge>();
    mode->ChangeState(&mode->mStateUpdatePlay);
    mode->mStartedTimer = true;
    mode->mGameTime.CountDownMs(20000);
    std::vector<s32> added;
    // Fifteen actions bring the bonus from 1500 ms down to 100 in steps of 100, and two more show
    // that it stays at 0 and does not take time away. Together they add 12000 ms.
    for (int action = 0; action < 17; ++action) {
        const u32 before = mode->mGameTime.m_Time;
        VimboGameshowCheckpointChallenge::TurnSuccessCheckpointChallengeCallback(mode);
        added.push_back(static_cast<s32>(mode->mGameTime.m_Time - before));
    }
    std::vector<s32> expected;
    for (s32 bonus = 1500; bonus >= 100; bonus -= 100) {
        expected.push_back(bonus);
    }
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(added, expected);

    // The clock runs out: the next player, a fresh 20 s and 1.5 s again.
    const s32 first = mGame->mPlayerOrder.GetCurrentPlayerID();
    // With two players left, a clock at 0 removes the current player and starts the change in the
    // same frame. The bonus goes back to 1500, and the timer stays stopped until the next player
    // begins.
    mode->mGameTime.m_Time = 0;
    Frame(mode);
    EXPECT_FALSE(mode->mStartedTimer);
    EXPECT_EQ(mode->mCorrectActionBonus, 1500);
    EXPECT_NE(mGame->mPlayerOrder.GetCurrentPlayerID(), first);
    EXPECT_EQ(mGame->mPlayerOrder.mPlayerList.size(), 1u);
    EXPECT_TRUE(mode->IsCurrent(mode->mStateChangingPlayer));
}

TEST_F(VimboGameTest, ACheckpointClockAtZeroWithOnePlayerLeftEndsTheRound) {
    MakeGame(3, 1);
    auto* mode = UseMode<VimboGameshowCheckpointChallenge>();
    mode->ChangeState(&mode->mStateUpdatePlay);
    mode->mStartedTimer = true;
    mode->mGameTime.CountDownMs(1);
    mode->mGameTime.m_Time = 0;
    Frame(mode);
    EXPECT_TRUE(mode->IsCurrent(mode->mStateDelay));
    // The round does not end at once: the delay state carries the end event and raises it when its
    // time is up. With nobody else in the order, no player is removed first.
    EXPECT_EQ(mode->mStateDelay.mEvent, eGE_End_Game);
}

TEST_F(VimboGameTest, ExtraTimeTextsInWholeMilliseconds) {
    // Seconds and tenths come from whole numbers: 1200 ms is 1 s and 200 ms, so 2 tenths. In
    // floating point, 1.2 - 1 can fall just under 0.2 and be cut to 1 tenth. An extra time of 0
    // has no plus sign and changes from green to red.
    const struct {
        s32 ms;
        const char* format;
        GUIColour colour;
        s32 seconds, tenths;
    } rows[] = {
        {1500, "+%1%2%3", {0, 200, 40, 255}, 1, 5}, {1400, "+%1%2%3", {0, 200, 40, 255}, 1, 4},
        {1200, "+%1%2%3", {0, 200, 40, 255}, 1, 2}, {100, "+%1%2%3", {0, 200, 40, 255}, 0, 1},
        {0, "%1%2%3", {200, 0, 0, 255}, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ms);
        const VimboExtraTimeText text = VimboGameshowCheckpointChallenge::ExtraTimeText(row.ms);
        EXPECT_STREQ(text.format, row.format);
        EXPECT_EQ(text.colour.r, row.colour.r);
        EXPECT_EQ(text.colour.g, row.colour.g);
        EXPECT_EQ(text.colour.b, row.colour.b);
        EXPECT_EQ(text.colour.a, row.colour.a);
        EXPECT_EQ(text.seconds, row.seconds);
        EXPECT_EQ(text.tenths, row.tenths);
    }
}

TEST_F(VimboGameTest, RoundTripSendsTheToyElsewhereAndAMissAmongTwoEndsIt) {
    MakeGame(7, 3);
    auto* mode = UseMode<VimboGameshowRoundTrip>();
    for (int call = 0; call < 30; ++call) {
        // Puts the mode straight back into play in place of waiting for the player change to end,
        // so each call starts from the same state.
        mode->ChangeState(&mode->mStateUpdatePlay);
        const s32 before = mGame->mPlayerOrder.GetCurrentPlayerID();
        VimboGameshowRoundTrip::TurnSuccessLastOneStandingCallback(mode);
        ASSERT_TRUE(mode->IsCurrent(mode->mStateChangingPlayer));
        EXPECT_NE(mGame->mPlayerOrder.GetCurrentPlayerID(), before) << "call " << call;
    }
    // A miss with three players knocks the player out; with two it ends the round.
    mode->ChangeState(&mode->mStateUpdatePlay);
    const s32 missed = mGame->mPlayerOrder.GetCurrentPlayerID();
    VimboGameshowRoundTrip::TurnFailLastOneStandingCallback(mode);
    EXPECT_FALSE(mGame->mPlayerOrder.IsPlayerStillEnabled(missed));
    EXPECT_EQ(mGame->mPlayerOrder.mLastDisabledPlayer, missed);
    EXPECT_EQ(mGame->mPlayerOrder.mPlayerList.size(), 2u);
    mode->ChangeState(&mode->mStateUpdatePlay);
    // Two players are left. The one who misses stays in the order, as the size of 2 below shows,
    // and the round goes to its delayed end.
    VimboGameshowRoundTrip::TurnFailLastOneStandingCallback(mode);
    EXPECT_TRUE(mode->IsCurrent(mode->mStateDelay));
    EXPECT_EQ(mode->mStateDelay.mEvent, eGE_End_Game);
    EXPECT_EQ(mGame->mPlayerOrder.mPlayerList.size(), 2u);
}

TEST_F(VimboGameTest, HeadToHeadClockStartsAtTheFirstCallAndEndsTheRound) {
    MakeGame(8, 2);
    auto* mode = UseMode<VimboGameshowHeadToHead>();
    mode->ChangeState(&mode->mStateUpdatePlay);
    // A frame of play on its own must not start the clock; the timed trigger below does, and sets
    // the full 60 s.
    Frame(mode);
    EXPECT_FALSE(mode->mStartedTimer);
    VimboGameshowHeadToHead::SequencedEventTrigger(mode, 2000);
    EXPECT_TRUE(mode->mStartedTimer);
    EXPECT_EQ(mode->mGameTime.m_Time, 60000u);
    // Whoever does the action scores, not only the player in front.
    const s32 other = mGame->mPlayerOrder.mPlayerList.back();
    VimboGameshowHeadToHead::HeadToHeadActionSuccessCallback(
        mode, VimboDevice::ResponsePayload{VimboComponent::eResponseAce, cVector(), other});
    EXPECT_EQ(mGame->mPlayers[other].mScoreManager->mTotalCorrectActions, 1);
    mode->mGameTime.m_Time = 0;
    Frame(mode);
    EXPECT_TRUE(mode->IsCurrent(mode->mStateDelay));
}

TEST_F(VimboGameTest, WatchItMatchItPastFiftyChainsPlacesTheOrderFourToOne) {
    MakeGame(2, 4);
    auto* mode = UseMode<VimboGameshowWatchItMatchIt>();
    mode->ChangeState(&mode->mStateUpdatePlay);
    // Copied first, so the places are checked against the order as it was before the callback ran.
    const std::deque<s32> order = mGame->mPlayerOrder.mPlayerList;
    // One more success takes the level past 50 and ends the round with the players placed by turn:
    // 4 points for the first in the order, then 3, 2 and 1.
    mode->mLevel = 50;
    VimboGameshowWatchItMatchIt::TurnSuccessLastOneStandingCallback(mode);
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(mGame->GetScore(order[i]), 4 - static_cast<s32>(i)) << "place " << i;
    }
    EXPECT_TRUE(mode->IsCurrent(mode->mStateDelay));
}

TEST_F(VimboGameTest, WatchItMatchItWithTwoPlayersAndLivesKeepsTheToy) {
    VimboOptions options;
    options.isGameShowMiniGame = true;
    options.reasonForGameShowMiniGame = eReasonForMiniGame_Tie;
    options.gameShowLives[0] = options.gameShowLives[1] = 2;
    MakeGame(2, 2, options);
    auto* mode = UseMode<VimboGameshowWatchItMatchIt>();
    mode->ChangeState(&mode->mStateUpdatePlay);
    const s32 first = mGame->mPlayerOrder.GetCurrentPlayerID();
    // The miss costs one of the two lives and nothing else. Play goes on in the same state with
    // the same player, where a player with no life left would be out.
    VimboGameshowWatchItMatchIt::TurnFailLastOneStandingCallbackGameshow(mode);
    EXPECT_TRUE(mode->IsCurrent(mode->mStateUpdatePlay));
    EXPECT_EQ(mGame->mPlayerOrder.GetCurrentPlayerID(), first);
    EXPECT_EQ(mGame->mPlayers[first].mScoreManager->mLivesRemaining, 1);
}

TEST_F(VimboGameTest, LastOneStandingPlacesThreePlayersTwoThreeFour) {
    VimboOptions options;
    options.isGameShowMiniGame = true;
    options.reasonForGameShowMiniGame = eReasonForMiniGame_Tie;
    options.gameShowLives[0] = options.gameShowLives[1] = options.gameShowLives[2] = 1;
    MakeGame(5, 3, options);
    auto* mode = UseMode<VimboGameshowLastOneStanding>();
    mode->ChangeState(&mode->mStateUpdatePlay);
    const s32 firstOut = mGame->mPlayerOrder.GetCurrentPlayerID();
    VimboGameshowLastOneStanding::TurnFailLastOneStandingCallbackElimination(mode);
    // The score is given inside the callback, before the player has left the order, and the next
    // frames do the removal. Places count up to 4, so with three players the first one out gets 2.
    EXPECT_EQ(mGame->GetScore(firstOut), 2);
    for (int i = 0; i < 5 && !mode->IsCurrent(mode->mStateChangingPlayer); ++i) {
        Frame(mode);  // the base takes the player out, then changes player
    }
    ASSERT_EQ(mGame->mPlayerOrder.mPlayerList.size(), 2u);
    mode->ChangeState(&mode->mStateUpdatePlay);
    const s32 secondOut = mGame->mPlayerOrder.GetCurrentPlayerID();
    VimboGameshowLastOneStanding::TurnFailLastOneStandingCallbackElimination(mode);
    EXPECT_EQ(mGame->GetScore(secondOut), 3);
    // The second miss leaves one player, and this time the callback has removed the loser itself
    // without a frame being run. It also gives the survivor 4 and starts the delayed end.
    ASSERT_EQ(mGame->mPlayerOrder.mPlayerList.size(), 1u);
    EXPECT_EQ(mGame->GetScore(mGame->mPlayerOrder.GetCurrentPlayerID()), 4);
    EXPECT_TRUE(mode->IsCurrent(mode->mStateDelay));
}

TEST_F(VimboGameTest, LastOneStandingPassesTheToyAfterFourToSevenCalls) {
    MakeGame(5, 3);
    auto* mode = UseMode<VimboGameshowLastOneStanding>();
    std::set<s32> runs;
    for (int pass = 0; pass < 60; ++pass) {
        mode->ChangeState(&mode->mStateUpdatePlay);
        s32 calls = 0;
        // Counts the successes until the toy is passed on; the limit of 20 stops the loop if it
        // never is.
        while (mode->IsCurrent(mode->mStateUpdatePlay) && calls < 20) {
            VimboGameshowLastOneStanding::TurnSuccessLastOneStandingCallback(mode);
            ++calls;
        }
        runs.insert(calls);
    }
    // The set must match exactly, so each length from 4 to 7 has to turn up at least once in the
    // 60 passes. If the four are equally likely, the chance of missing one is about one in eight
    // million.
    EXPECT_EQ(runs, (std::set<s32>{4, 5, 6, 7}));
}

TEST_F(VimboGameTest, APassedToyComesBackOnceThePlayerChangeEnds) {
    MakeGame(9, 2);
    auto* mode = UseMode<VimboGameshowLastOneStanding>();
    mode->mStartedGame = true;
    mode->ChangeState(&mode->mStateUpdatePlay);
    VimboDevice* device = mGame->GetVimboDevice(0);
    Frame(mode);
    const s32 first = mGame->mPlayerOrder.GetCurrentPlayerID();
    mode->OnEvent(eGE_Quickchange_Player_Play);
    ASSERT_TRUE(mode->IsCurrent(mode->mStateChangingPlayer));
    bool flewOff = false;
    for (int i = 0; i < 100 && !mode->IsCurrent(mode->mStateUpdatePlay); ++i) {
        Frame(mode);
        // Remembered across frames, because the toy may be done with this animation before the
        // mode returns to play.
        flewOff = flewOff || device->IsCurrent(device->mStateChangePlayerAnimation);
    }
    ASSERT_TRUE(mode->IsCurrent(mode->mStateUpdatePlay)) << "the change and its delay end";
    EXPECT_NE(mGame->mPlayerOrder.GetCurrentPlayerID(), first);
    EXPECT_TRUE(flewOff) << "the toy left with the change";
    // Play has started again, and a few frames let it call the toy back. If the toy stayed in its
    // leaving animation, the next player would have nothing to act on.
    for (int i = 0; i < 5; ++i) {
        Frame(mode);
    }
    EXPECT_FALSE(device->IsCurrent(device->mStateChangePlayerAnimation)) << "the toy came back for the next call";
}

TEST_F(VimboGameTest, ColourConfusionTurnsTheGroperRound) {
    MakeGame(9, 1);
    // The controller is tested without a mode, given only the device whose index it turns.
    ColourConfusionIntensityController controller;
    controller.Reset();
    controller.mDevice = mGame->GetVimboDevice(0);
    std::vector<s32> gropers;
    for (int success = 0; success < 4; ++success) {
        controller.OnSuccess();
        gropers.push_back(mGame->GetVimboDevice(0)->mCurrentGroperIndex);
    }
    // Each success moves the index on by one and it wraps after 2, so four successes from 0 give
    // 1, 2, 0 and 1.
    EXPECT_EQ(gropers, (std::vector<s32>{1, 2, 0, 1}));
    EXPECT_EQ(controller.GetSuccessesPerLevel(), 2);
}

TEST_F(VimboGameTest, EveryRoundCleansUpAfterItself) {
    for (const u32 gameMode : {2u, 3u, 7u, 8u}) {
        SCOPED_TRACE(gameMode);
        MakeGame(gameMode, 2);
        // Here the game makes its own mode from the number, where other tests put one in with
        // UseMode.
        mGame->InitGameMode();
        VimboDevice* device = mGame->GetVimboDevice(0);
        // A component and the playing mode give the round something to clean up; on an idle, empty
        // toy the checks below would hold anyway.
        device->AddComponent(VimboComponent::eCompTypeTwistIt, nullptr, nullptr, nullptr);
        device->SetMode(VimboDevice::eDeviceModePlaying, Callback0<void>());
        mGame->mVimboGame->DeInit();
        EXPECT_EQ(mGame->mVimboGame->mpBase, nullptr);
        EXPECT_EQ(mGame->mVimboGame->mCurrentState, nullptr);
        // Removal may be asked for and carried out on a later frame, so either a pending request
        // or an empty list will do.
        EXPECT_TRUE(device->WantToRemoveComponents() || device->mActiveComponentList.empty());
        EndGame();
    }
}

// [SECTION] The mascot's remote

// A prop with a plain render model.
class VimboRemoteProp : public TestEntityType<VimboRemoteProp> {
public:
    PluginRender mRender;
    static constexpr const char* kTypeName = "HybridTestVimboRemote";
    static constexpr auto Plugins() {
        // Tells the entity system which plugin the type has and where in the object it sits.
        return std::array{
            HybridPluginEntry(offsetof(VimboRemoteProp, mRender), ePLUGIN_RENDER),
        };
    }
};

// Builds on the entity fixture, since the mascot's remote is a live entity and not part of the
// game object. The game is made inside the test and closed here.
class VimboMascotTest : public HybridTest::HybridFixture {
protected:
    void RegisterTypes() override {
        HybridFixture::RegisterTypes();
        VimboRemoteProp::sInfo.Register();
    }
    void TearDown() override {
        if (mGame != nullptr) {
            mGame->DeInit();
            delete mGame;
        }
        // gKrumple is a global that setting up the mascot changes. Destroying it and building it
        // again in the same place gives the next test a fresh object at the same address. This is
        // done after the game is gone and before the entities are.
        gKrumple.~Krumple();
        new (&gKrumple) Krumple();
        HybridFixture::TearDown();
    }
    Vimbo* mGame = nullptr;
};

TEST_F(VimboMascotTest, TheRemoteInTheMascotsHandShowsHoweverItsStreamLeftIt) {
    // The entity is not handed to the game anywhere, so the game has to find it by itself.
    VimboRemoteProp* remote = HybridTest::MakeLiveEntity<VimboRemoteProp>("VimboWiimote");
    ASSERT_NE(remote, nullptr);
    // Hidden on purpose beforehand; a remote visible from the start would pass the last check
    // without the game doing anything.
    remote->mRender.SetHiddenFlag(true);
    VimboOptions options;
    options.numLocalPlayers = 1;
    options.playerTypes[0] = QuorvaneGameOptions::kLocalPlayerType;
    mGame = static_cast<Vimbo*>(Vimbo::Instance(true));
    mGame->Init(options);
    mGame->InitPlayers();
    mGame->RegisterAll();
    mGame->SetUpMascot();
    EXPECT_FALSE(remote->mRender.IsHidden());
}

}  // namespace
