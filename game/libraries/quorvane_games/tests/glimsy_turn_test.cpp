// The opening of a picture-search turn on the Glimsy HUD writer's packages: the next seat, the
// hand-over prompt, the dice, bidding on the saucer (the numbers offered, falling order, the highest
// bid, a bidder who never presses, bidding without a bid screen) and the card show by card type with
// the reveal of a tile's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPrompts.h"
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyBidScreen.h"
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyHud_Base.h"
#include "Games/Glimsy/Glimsy.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGames.h"
#include "framework/toolkits/time/Clocks.h"
#include "hud_fixture.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/Quorvane/Glimsy/HybridGlimsy.h"
#include "input/InputManager.h"
#include "presentation/StringManager.h"
#include "random_number_manager/RandomNumberManager.h"
#include "testing/glimsy_hud_writer.h"
#include "testing/gmds_writer.h"

namespace {

using TurnController = GlimsyGameStateControllerBase;

// Walks the classic controller through a turn one state at a time. Start builds the game and picks
// that controller, a test enters a state with SwitchState or Enter, and each Step runs one Update
// of the current state. Time moves only when a test sets the clock or times a state out, and
// prompts are answered by calling their callbacks. The clock, simulation rate, active game,
// profiles and entity lists are global, so TearDown puts them back or empties them.
class GlimsyTurnTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        for (const auto& file : Testing::HudPackageWriter::WidgetPackages()) {
            AddPackage(Keep(file.name), file.bytes);
        }
        InputManager::ResetForTests();
        SetClockMs(1000);
        // The simulation rate is shared by all tests, so the old one is kept for TearDown. At 1/25
        // s a logic step is 40 ms, which the bid clock check relies on.
        mSimRate = Morwel::Clocks::Dispatcher::GetSimRate();
        Morwel::Clocks::Dispatcher::SetSimRate(1.0f / 25.0f);
    }
    void TearDown() override {
        if (mGame != nullptr) {
            // DeInit comes before the delete, and both before the pictures are freed, because the
            // game's tiles have been given plain pointers to them.
            mGame->DeInit();
            delete mGame;
        }
        // The pictures leave the entity lists before they go, so no later test links after them.
        for (const auto& picture : mPictures) gHybridManager.HybridUnlink(picture.get());
        mPictures.clear();
        gQuorvaneProfileManager.Reset();
        // The game is deleted by now, so the global pointer must not go on naming it.
        gQuorvaneGames.m_ActiveGame = nullptr;
        SetClockMs(0);
        Morwel::Clocks::Dispatcher::SetSimRate(mSimRate);
        HudTest::TearDown();
    }
    // Sets an absolute time, not a step forward, so tests work out each target from the 1000 ms
    // that SetUp leaves.
    static void SetClockMs(s32 ms) { Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(ms); }
    // A game of `seats` seats, each on its own remote; with the HUD's packages when `hud` is set.
    GlimsyGame& Start(u32 seats, u32 mode = 0, bool hud = true) {
        // The packages are added before PostLoadInit. Without them there is no bid screen, and
        // tests that pass false must not call OnShow, which reads it unchecked.
        if (hud) {
            for (const auto& file : Testing::GlimsyHudWriter::Files()) {
                AddPackage(Keep(file.name), file.bytes);
            }
        }
        mOptions.numLocalPlayers = seats;
        // Each seat in play gets its own type counting up from 4, and the rest get 0. Two seats
        // give 4, 5 and then zeros.
        for (u32 i = 0; i < QuorvaneGameOptions::kSeats; ++i) mOptions.playerTypes[i] = i < seats ? 4 + i : 0;
        mOptions.gameMode = mode;
        mGame = static_cast<Glimsy*>(Glimsy::Instance(true));
        mGame->Init(mOptions);
        GlimsyGame& game = mGame->mGlimsyGame;
        game.mFeInterface.PostLoadInit(seats, mOptions);
        game.mCurrentGameMode = static_cast<GlimsyGame::GlimsyGameMode>(mode);
        // The classic controller is used whatever the mode. The mode reaches the states only
        // through the options and mCurrentGameMode, which is how the falling-order test gets
        // another mode's rules from the same states.
        game.mpCurrentStateController = &game.mClassicMode;
        return game;
    }
    TurnController& Classic() { return mGame->mGlimsyGame.mClassicMode; }
    // There must be a current state; many tests set it to null between rows and have to enter one
    // again before stepping.
    void Step() { Classic().mpCurrentState->Update(&mGame->mGlimsyGame, &Classic()); }
    // The button stays down until this is called again with false, so tests release it after the
    // step that reads the bid.
    static void Press(GlimsyPlayer& player, bool on) { player.m_Input.aButtons[aInputMappings[10]].Set(on, on); }
    // The number the saucer shows: its one image not hidden.
    static s32 OnShow() {
        const FeGlimsyUFO& saucer = GlimsyFeInterface::ms_pBidScreen->mUFO;
        for (u32 i = 0; i < FeGlimsyUFO::kNumbers; ++i) {
            // Bit 0 of the flags hides an image. The first visible number is returned, and -1
            // means that none is up.
            if (saucer.mNumbers[i].object != nullptr && (saucer.mNumbers[i].object->Flags & 1u) == 0) return static_cast<s32>(i);
        }
        return -1;
    }
    // The next `count` numbers the saucer offers, one each step.
    std::vector<s32> Offered(u32 count) {
        std::vector<s32> seen;
        for (u32 i = 0; i < count; ++i) {
            // The step comes before the reading, so the first value is what the saucer shows after
            // one update, not what was up when the call was made.
            Step();
            seen.push_back(OnShow());
        }
        return seen;
    }
    static void AnswerPadPrompt() {
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_NE(GlimsyFeInterface::ms_pUsePadScreen, nullptr);
        GlimsyFeInterface::ms_pUsePadScreen->m_Callback();
    }
    // One card of the type with the id, read in place from a deck's bytes.
    GlimsyCard* Card(GlimsyCard::CardType type, const std::string& id, std::vector<std::pair<std::uint16_t, std::uint16_t>> ok = {}) {
        Testing::GmdsWriter deck(static_cast<std::uint32_t>(type));
        deck.Card({id, {}, std::move(ok), {}});
        // The card is a view into these bytes. Each call replaces them, so a card from an earlier
        // call must no longer be used.
        mDeck = deck.Build();
        return reinterpret_cast<GlimsyCard*>(mDeck.data() + Testing::GmdsWriter::kHeaderSize);
    }

    RandomNumberManager mRandom;
    GlimsyOptions mOptions;
    Glimsy* mGame = nullptr;
    std::vector<std::uint8_t> mDeck;
    // Held by pointer so that a picture keeps its address while the vector grows; the tiles and
    // entity lists refer to it by that address.
    std::vector<std::unique_ptr<cHybridGlimsyPicture>> mPictures;
    f32 mSimRate = 0.0f;
};

TEST_F(GlimsyTurnTest, ThePadPassesRoundTheTableSkippingSeatsOutOfLives) {
    // Lives count only in the end-game and tie rows: from seat 0 with lives 1, 0, 1, 1 the pad
    // skips to seat 2, and a lone survivor gets it back. In a normal game the last row still
    // passes from seat 1 to 2 with no lives at all.
    const struct {
        u32 seats;
        eReasonForMiniGame reason;
        s32 lives[4];
        u32 current;
        s32 next;  // -1: nobody left, the game ends
    } cases[] = {
        {4, eReasonForMiniGame_Normal, {1, 1, 1, 1}, 3, 0},
        {4, eReasonForMiniGame_EndGame, {1, 0, 1, 1}, 0, 2},
        {3, eReasonForMiniGame_Tie, {0, 1, 0, 0}, 1, 1},
        {3, eReasonForMiniGame_Tie, {0, 0, 0, 0}, 1, -1},
        {4, eReasonForMiniGame_Normal, {0, 0, 0, 0}, 1, 2},
    };
    GlimsyGame& game = Start(4);
    for (const auto& c : cases) {
        mOptions.numLocalPlayers = c.seats;
        mOptions.reasonForGameShowMiniGame = c.reason;
        // The game is pointed at the fixture's options, so the seats and reason changed for this
        // row are the ones it reads.
        game.mpOptions = &mOptions;
        for (u32 i = 0; i < 4; ++i) game.mPlayers[i].mLives = c.lives[i];
        game.mCurrentPlayer = c.current;
        Classic().mGameOver = false;
        Classic().SwitchState(&Classic().mPassThePadState);
        EXPECT_EQ(Classic().mGameOver, c.next < 0) << c.seats << " from " << c.current;
        if (c.next >= 0) {
            EXPECT_EQ(game.mCurrentPlayer, static_cast<u32>(c.next)) << c.seats << " from " << c.current;
        }
        Classic().mpCurrentState = nullptr;
        // Takes down any prompt this row raised, so that the next row starts without one.
        game.mFeInterface.HidePassThePad();
    }
}

TEST_F(GlimsyTurnTest, APromptHandsThePadOverUnlessAloneOrOnOwnRemotesInTheShowsMemoryAndBlueRounds) {
    // In the show, rounds 6 and 2 go without a prompt while round 3 keeps it, and outside the show
    // two seats get one. A single seat has nobody to hand the pad to.
    const struct {
        u32 seats;
        bool show;
        u32 miniGame;
        bool prompt;
    } cases[] = {{1, false, 0, false}, {2, false, 0, true}, {2, true, 6, false}, {2, true, 2, false}, {2, true, 3, true}};
    GlimsyGame& game = Start(2);
    for (const auto& c : cases) {
        mOptions.numLocalPlayers = c.seats;
        mOptions.isGameShowMiniGame = c.show;
        mOptions.gameShowMiniGameID = c.miniGame;
        game.mpOptions = &mOptions;
        Classic().SwitchState(&Classic().mPassThePadState);
        EXPECT_EQ(GlimsyFeInterface::ms_pUsePadScreen != nullptr, c.prompt) << c.seats << " " << c.miniGame;
        // Without a prompt this step already begins the turn. With one, the state holds until the
        // callback has been called and another step is made.
        Step();
        EXPECT_EQ(Classic().mpCurrentState == &Classic().mBeginTurnState, !c.prompt) << c.seats << " " << c.miniGame;
        if (c.prompt) {
            AnswerPadPrompt();
            EXPECT_EQ(GlimsyFeInterface::ms_pUsePadScreen, nullptr);
            Step();
            EXPECT_EQ(Classic().mpCurrentState, &Classic().mBeginTurnState);
        }
        // The doors close over the board for the hand-over.
        EXPECT_FALSE(game.mFeInterface.AreDoorsOpen());
        Classic().mpCurrentState = nullptr;
    }
}

TEST_F(GlimsyTurnTest, TheDiceChooseTheNextStateAndTheNumberedDieRollsOneToSix) {
    GlimsyGame& game = Start(2);
    // The same outbid card leads to bidding with two seats but to the numbered die with one, since
    // a lone player has nobody to bid against.
    const struct {
        GlimsyCard::CardType type;
        u32 seats;
        TurnController::State* next;
    } cases[] = {
        {GlimsyCard::eOutbid, 1, &Classic().mNumberedDiceRollState},  {GlimsyCard::eOutbid, 2, &Classic().mBiddingState},
        {GlimsyCard::ePersonal, 2, &Classic().mNumberedDiceRollState}, {GlimsyCard::eFindItFirst, 2, &Classic().mShowCardState},
        {GlimsyCard::eSoundsLike, 1, &Classic().mShowCardState},
    };
    for (const auto& c : cases) {
        mOptions.numLocalPlayers = c.seats;
        game.mpOptions = &mOptions;
        game.mCurrentCardType = c.type;
        Classic().mpCurrentState = nullptr;
        Classic().ColouredDiceResultStateFinished();
        EXPECT_EQ(Classic().mpCurrentState, c.next) << c.type << " with " << c.seats;
        // Exit is called by hand because the state is dropped without SwitchState, and it may have
        // put something on screen that the next row should not inherit.
        if (Classic().mpCurrentState != nullptr) Classic().mpCurrentState->Exit(&game, &Classic());
        Classic().mpCurrentState = nullptr;
    }
    std::set<u32> rolled;
    // Entering the state is enough to roll. With 600 rolls a fair die all but surely shows every
    // face, and the set also catches a 0 or a 7.
    for (int i = 0; i < 600; ++i) {
        Classic().mNumberedDiceRollState.Enter(&game, &Classic());
        rolled.insert(game.mNumItemsToFind);
    }
    EXPECT_EQ(rolled, (std::set<u32>{1, 2, 3, 4, 5, 6}));
}

TEST_F(GlimsyTurnTest, TheColouredDieWaitsForTheCannonAndTheNumberedDieForTheRooster) {
    GlimsyGame& game = Start(1);
    // The state is set and entered directly, so the test starts at the roll without passing the
    // pad first.
    Classic().mpCurrentState = &Classic().mColouredDiceRollState;
    Classic().mColouredDiceRollState.Enter(&game, &Classic());
    // The package's cannon has already finished; a die still rolling holds the state.
    GlimsyFeInterface::ms_pHudScreen->m_Dice.mbRolling = true;
    Step();
    EXPECT_EQ(Classic().mpCurrentState, &Classic().mColouredDiceRollState);
    GlimsyFeInterface::ms_pHudScreen->m_Dice.mbRolling = false;
    Step();
    EXPECT_EQ(Classic().mpCurrentState, &Classic().mColouredDiceResultState);
    // The numbered die is entered from the coloured die's result, and unlike that die it needs two
    // steps: one to start it and one to see it finished.
    Classic().SwitchState(&Classic().mNumberedDiceRollState);
    Step();
    // The first step only starts the die.
    EXPECT_EQ(Classic().mpCurrentState, &Classic().mNumberedDiceRollState);
    Step();
    EXPECT_EQ(Classic().mpCurrentState, &Classic().mNumberedDiceResultState);
}

TEST_F(GlimsyTurnTest, AfterASevenTheNextBidderIsOfferedTheOtherEightOncePerRound) {
    GlimsyGame& game = Start(2);
    game.mCurrentPlayer = 0;
    Classic().SwitchState(&Classic().mBiddingState);
    // The classic mode hands no pad over to the first bidder.
    EXPECT_FALSE(Classic().mBiddingState.mWaitingForCallback);
    // The test's clock stands still through these nine steps, so the bid clock loses a single 40
    // ms step, from 10000 to 9960, and cannot run out.
    std::vector<s32> first = Offered(9);
    // The first active step took one logic step off the bid clock.
    EXPECT_EQ(Classic().mBiddingState.mTimer.m_Time, 9960u);
    // The order is random, so the numbers are sorted: one full round must hold 1 to 9 once each.
    std::vector<s32> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<s32>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The saucer goes round again in the same order until seat 0 presses on the 7.
    for (int i = 0; i < 9 && OnShow() != 7; ++i) Step();
    // The search for the 7 gives up after nine steps, a whole round, so a number that never came
    // round fails here and not as a wrong bid.
    ASSERT_EQ(OnShow(), 7);
    // The press is read in the next step while the 7 is still up, so that becomes the bid. Letting
    // go keeps the button from counting again.
    Press(game.mPlayers[0], true);
    Step();
    Press(game.mPlayers[0], false);
    EXPECT_EQ(game.mPlayers[0].mBid, 7u);
    AnswerPadPrompt();
    // Sixteen steps are two rounds of the eight numbers left. The first half must be all but the
    // 7, and the second must repeat it in the same order.
    const std::vector<s32> offered = Offered(16);
    sorted.assign(offered.begin(), offered.begin() + 8);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<s32>{1, 2, 3, 4, 5, 6, 8, 9}));
    EXPECT_TRUE(std::equal(offered.begin(), offered.begin() + 8, offered.begin() + 8));
}

TEST_F(GlimsyTurnTest, FallingOrderOffersNineDownToOneAndANineLeavesTheNextAtEight) {
    GlimsyGame& game = Start(2, GlimsyGame::eBestGuess);
    game.mCurrentPlayer = 0;
    // Set before the state is entered, since the order of the numbers is laid out for the bidding
    // that starts there.
    Classic().mBiddingState.mRandomCountdown = false;
    Classic().SwitchState(&Classic().mBiddingState);
    // Outside the classic mode the first bidder takes the pad first.
    EXPECT_TRUE(Classic().mBiddingState.mWaitingForCallback);
    AnswerPadPrompt();
    // The tenth step wraps from 1 back to 9, so the press that follows bids a 9.
    EXPECT_EQ(Offered(10), (std::vector<s32>{9, 8, 7, 6, 5, 4, 3, 2, 1, 9}));
    Press(game.mPlayers[0], true);
    Step();
    Press(game.mPlayers[0], false);
    EXPECT_EQ(game.mPlayers[0].mBid, 9u);
    AnswerPadPrompt();
    // With the 9 taken, the 8 is up as soon as the pad is handed over. The first step still shows
    // it and the second moves on to 7.
    EXPECT_EQ(OnShow(), 8);
    EXPECT_EQ(Offered(2), (std::vector<s32>{8, 7}));
}

TEST_F(GlimsyTurnTest, ABidderWhoNeverPressesTakesTheNumberOnShowAndTheSaucerLeaves) {
    GlimsyGame& game = Start(2);
    game.mCurrentPlayer = 1;
    Classic().SwitchState(&Classic().mBiddingState);
    Step();
    const s32 shown = OnShow();
    // Time runs out with no press, so the next step must bid whatever number the saucer is
    // showing.
    Classic().mBiddingState.mTimer.ForceTimeOut();
    Step();
    EXPECT_EQ(static_cast<s32>(game.mPlayers[1].mBid), shown);
    AnswerPadPrompt();
    Step();
    const s32 second = OnShow();
    // The first bid is no longer on offer, so the two bids cannot tie and the winner below is
    // certain.
    EXPECT_NE(second, shown);
    Classic().mBiddingState.mTimer.ForceTimeOut();
    Step();
    // Back to the first bidder: the saucer flies away and the bidding ends.
    EXPECT_EQ(static_cast<s32>(game.mPlayers[0].mBid), second);
    // The last bidder's timeout only sends the saucer away; it takes one more step to leave the
    // bidding.
    EXPECT_EQ(GlimsyFeInterface::ms_pBidScreen->mUFO.mState, FeGlimsyUFO::eInactive);
    Step();
    EXPECT_EQ(Classic().mpCurrentState, &Classic().mBiddingResultsState);
    // The first number belongs to seat 1 and the second to seat 0. If 4 was shown first and then
    // 6, seat 0 wins.
    EXPECT_EQ(game.mHighestBidder, static_cast<u32>(std::max(shown, second) == shown ? 1 : 0));
}

TEST_F(GlimsyTurnTest, TheHighestBidWinsTiesToTheLowerSeatAndNoBidLeavesTheCurrentPlayerOne) {
    GlimsyGame& game = Start(4, 0, false);
    // The last row has seats 2 and 3 level on 4 with seat 3 current: the lower seat still wins, so
    // being current helps only when nobody bid.
    const struct {
        u32 bids[4];
        u32 current;
        u32 winner;
        u32 items;
    } cases[] = {{{5, 7, 7, 3}, 0, 1, 7}, {{0, 0, 0, 0}, 2, 2, 1}, {{0, 0, 4, 4}, 3, 2, 4}};
    for (const auto& c : cases) {
        for (u32 i = 0; i < 4; ++i) game.mPlayers[i].mBid = c.bids[i];
        game.mCurrentPlayer = c.current;
        // Leaving the bidding is what settles it, so Exit alone turns the bids into the highest
        // bidder and the number to find.
        Classic().mBiddingState.Exit(&game, &Classic());
        EXPECT_EQ(game.mHighestBidder, c.winner);
        EXPECT_EQ(game.mNumItemsToFind, c.items);
    }
}

TEST_F(GlimsyTurnTest, WithoutABidScreenTheBiddingEndsAtOnceForTheCurrentPlayer) {
    GlimsyGame& game = Start(2, 0, false);
    game.mCurrentPlayer = 1;
    // A bid left from before. Had it survived the start of the bidding, seat 0 would win with 6 to
    // find; instead the current player gets the card with 1.
    game.mPlayers[0].mBid = 6;
    Classic().SwitchState(&Classic().mBiddingState);
    Step();
    EXPECT_EQ(Classic().mpCurrentState, &Classic().mBiddingResultsState);
    EXPECT_EQ(game.mHighestBidder, 1u);
    EXPECT_EQ(game.mNumItemsToFind, 1u);
}

TEST_F(GlimsyTurnTest, TheCardShowsByItsTypeAndLeadsToItsPlay) {
    GlimsyGame& game = Start(1);
    cFeGlimsyHud_Base& hud = *GlimsyFeInterface::ms_pHudScreen;
    cFeGlimsyCards& card = hud.m_Cards;
    // The word card looks its word up in the string manager, here under GlimsyWord_ and the card's
    // id, so the manager must be running before the rows and is shut down after them.
    StringManager::Manager::m_Singleton.Init();
    StringManager::Manager::m_Singleton.AddOrUpdateDynamicString("GlimsyWord_W1", u"CAT");
    const auto shown = [](const GUIObject& o) { return o.object != nullptr && (o.object->Flags & 1u) == 0; };
    // The green card keeps the 4 set before the show, the orange one replaces it with 1, and the
    // word card takes the length of its word, 3 for CAT.
    const struct {
        GlimsyCard::CardType type;
        const char* id;
        u32 items;  // set before the show (the numbered die's)
        u32 find;   // to find after it
        const GUIImage* colour;
        TurnController::State* play;
        bool docked;
    } cases[] = {
        {GlimsyCard::ePersonal, "P1", 4, 4, &card.mGreenCard, &Classic().mPlayGreenCardState, true},
        {GlimsyCard::eSilhouette, "S1", 4, 1, &card.mOrangeCard, &Classic().mPlayGreenCardState, true},
        {GlimsyCard::eWordMatch, "W1", 0, 3, &card.mYellowCard, &Classic().mWordMatchPlayState, false},
    };
    for (const auto& c : cases) {
        game.mCurrentCardType = c.type;
        game.mpCurrentCard = Card(c.type, c.id);
        game.mNumItemsToFind = c.items;
        // Cleared for each row, so that a true value after Exit comes from this row's card and not
        // from an earlier one.
        card.mbRollOverEnabled = false;
        // The listener has to be in place before the state is entered, because the message that
        // sets the number is sent on entry.
        MessageListener first(hud.m_Numbers.mNumber1.GetPackage());
        Classic().SwitchState(&Classic().mShowCardState);
        EXPECT_EQ(game.mNumItemsToFind, c.find) << c.id;
        EXPECT_TRUE(shown(*c.colour)) << c.id;
        if (c.type == GlimsyCard::ePersonal) {
            EXPECT_EQ(first.heard, (std::vector<u32>{0x03B0111A + 4}));  // "SET_4"
            EXPECT_TRUE(shown(hud.m_Instruction.mFindText));
        }
        if (c.type == GlimsyCard::eWordMatch) {
            // Three characters are copied out first, so the check does not depend on how the word
            // is ended.
            EXPECT_STREQ(std::string(game.mGlimsyWord, 3).c_str(), "CAT");
            EXPECT_TRUE(shown(card.mLetters[2]));
        }
        // 2.5 s on the clock.
        SetClockMs(3499);
        // The show began at 1000 ms, so 3499 is one short of its end and the card must still be
        // up.
        Step();
        EXPECT_EQ(Classic().mpCurrentState, &Classic().mShowCardState) << c.id;
        SetClockMs(3500);
        // The timer and Exit are run by hand to check the docking first. The state is then
        // cleared, so the play state seen below can only come from ShowCardStateFinished.
        Classic().mShowCardState.mTimer.Update();
        Classic().mShowCardState.Exit(&game, &Classic());
        EXPECT_EQ(card.mbRollOverEnabled, c.docked) << c.id;
        Classic().mpCurrentState = nullptr;
        Classic().ShowCardStateFinished();
        EXPECT_EQ(Classic().mpCurrentState, c.play) << c.id;
        Classic().mpCurrentState = nullptr;
        // Back to the starting time, as the next row counts its 2.5 s from 1000 again.
        SetClockMs(1000);
    }
    StringManager::Manager::m_Singleton.RemoveDynamicString("GlimsyWord_W1");
    StringManager::Manager::m_Singleton.DeInit();
}

TEST_F(GlimsyTurnTest, SeventyPicturesAreRevealedInThreeAndAHalfSecondsThenThreeMore) {
    GlimsyGame& game = Start(1, 0, false);
    std::vector<std::pair<std::uint16_t, std::uint16_t>> ok;
    // Only the even ids from 0 to 68 are accepted, 35 of the 70 pictures, so neighbours in the
    // list must come out differently.
    for (std::uint16_t id = 0; id < 70; id += 2) ok.push_back({id, 1});
    game.mpCurrentCard = Card(GlimsyCard::eFindItFirst, "B1", ok);
    for (u32 i = 0; i < 70; ++i) {
        mPictures.push_back(std::make_unique<cHybridGlimsyPicture>());
        cHybridGlimsyPicture* picture = mPictures.back().get();
        picture->mIdentifier = i;
        picture->mCurrentState = &picture->mIdleState;
        mGame->mTiles[0][0].RegisterPicture(picture);
    }
    game.mCurrentCamera = 0;
    Classic().SwitchState(&Classic().mShowAcceptableState);
    s32 ms = 1000;
    u32 steps = 0;
    const TurnController::ShowAcceptableState& reveal = Classic().mShowAcceptableState;
    // The reveal is over when the index has passed all 70 pictures and the timer has stopped. A
    // thousand steps of 10 ms allow 10 s, well past the expected 6.5 s, so a reveal that sticks
    // fails the test and does not hang it.
    while (!(reveal.mPictureIndex == 70 && reveal.mTimer.m_State == GameTimer::STATE_STOPPED) && steps < 1000) {
        ms += 10;
        SetClockMs(ms);
        Step();
        ++steps;
    }
    // 50 ms a picture, then 3 s after the last.
    EXPECT_NEAR(ms - 1000, 3500 + 3000, 20);
    // Revealing sets mValid to 0 on an accepted picture and 1 on any other, and both ends of the
    // list are checked.
    EXPECT_EQ(mPictures[0]->mValid, 0u);
    EXPECT_EQ(mPictures[1]->mValid, 1u);
    EXPECT_EQ(mPictures[69]->mValid, 1u);
    EXPECT_EQ(mPictures[68]->mValid, 0u);
    Classic().mpCurrentState = nullptr;
    // A tile without an acceptable picture has no answer to show.
    game.mpCurrentCard = Card(GlimsyCard::eFindItFirst, "B2", {{500, 1}});
    // Id 500 matches none of the registered ids 0 to 69, so the search for an answer comes back
    // empty and the state must still run a step without a picture.
    Classic().SwitchState(&Classic().mShowAnswerState);
    Step();
    EXPECT_EQ(Classic().mShowAnswerState.mpPicture, nullptr);
    Classic().mpCurrentState = nullptr;
}

}  // namespace
