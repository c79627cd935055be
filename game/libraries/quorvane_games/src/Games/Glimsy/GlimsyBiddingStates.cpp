/*
 * Runs the bidding, in which seats take turns to pick a number off a saucer, and the pause that
 * announces the winner. Enter clears the bids and builds the first table of numbers; Update steps
 * the number and the turn's clock until a press or a timeout takes the number on show. NextBidder
 * then hands over to the next seat, whose callback builds a table without the numbers already
 * gone. mPlayerTurnCount counts the bids taken before the present turn, so it is both the write
 * index into mNumbersChosen and the amount by which the table has shrunk. Exit turns the highest
 * bid into the winner and the number of items to find.
 */
#include "DPR/GameShowManager.h"
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyBidScreen.h"
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyHud_Base.h"
#include "Games/Glimsy/GlimsyGame.h"
#include "Games/Glimsy/GlimsyGameStateControllerBase.h"
#include "Wii/Pointer.h"
#include "framework/toolkits/time/Clocks.h"
#include "input/InputManager.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

constexpr u32 kSelectMapping = 10;
// A turn's full clock in milliseconds; Update compares m_Time with it to recognise the first step
// of a turn.
constexpr u32 kBidClockMs = static_cast<u32>(GlimsyGameStateControllerBase::BIDDING_DURATION * 1000.0f);

// The bid screen when it can run the bids: it needs its saucer.
cFeGlimsyBidScreen* BidScreen() {
    cFeGlimsyBidScreen* screen = GlimsyFeInterface::ms_pBidScreen;
    return screen != nullptr && screen->mUFO.GetPackage() != nullptr ? screen : nullptr;
}

bool Running(const GameTimer& timer) { return timer.m_State != GameTimer::STATE_STOPPED; }

}  // namespace

// [SECTION] The table of numbers on offer

void GlimsyGameStateControllerBase::BiddingState::BuildTable() {
    mBidIndex = 0;
    u32 n = 0;
    // Only the first mPlayerTurnCount entries of mNumbersChosen belong to this bidding. Later ones
    // may be left from an earlier one, as the array is not cleared.
    const auto taken = [this](u32 number) {
        for (u32 i = 0; i < mPlayerTurnCount && i < kBidders; ++i) {
            if (mNumbersChosen[i] == number) {
                return true;
            }
        }
        return false;
    };
    // With a maximum of 9 and 7 already taken, the ordered table reads 9, 8, 6, 5, 4, 3, 2, 1; the
    // random one starts as 1 to 9 without 7 and is shuffled below. The second bound on k keeps n
    // inside the table.
    for (u32 k = 1; k <= mMaxBidCount && k < kTableSize + 1; ++k) {
        const u32 number = mRandomCountdown ? k : mMaxBidCount + 1 - k;
        if (!taken(number)) {
            mRandomBidTable[n++] = number;
        }
    }
    if (!mRandomCountdown) {
        return;
    }
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    for (u32 k = 0; k < n && random != nullptr; ++k) {
        const u32 j = static_cast<u32>(random->Rand(0, static_cast<s32>(n)));
        std::swap(mRandomBidTable[k], mRandomBidTable[j]);
    }
}

void GlimsyGameStateControllerBase::BiddingState::ActivateNextPlayer() {
    // Must come before BuildTable: TakeBid stored the last number at the old count, and only
    // entries below the count are treated as taken. After a first bid of 5 the count goes from 0
    // to 1, and 5 drops out of the table.
    ++mPlayerTurnCount;
    mTimer.CountDownSeconds(BIDDING_DURATION);
    BuildTable();
    if (cFeGlimsyBidScreen* screen = BidScreen()) {
        screen->SetPlayerActive(mCurrentBidder, true);
        screen->mUFO.ShowNumber(mRandomBidTable[0]);
    }
}

// Only lifts the wait: Enter has already set the clock and the table for the starting bidder, and
// no bid has been taken that would move the turn count.
void GlimsyGameStateControllerBase::BiddingState::InitialPassThePadCallback(BiddingState* state) { state->mWaitingForCallback = false; }

void GlimsyGameStateControllerBase::BiddingState::PassThePadCallback(BiddingState* state) {
    state->mWaitingForCallback = false;
    state->ActivateNextPlayer();
}

// [SECTION] Bidding

void GlimsyGameStateControllerBase::BiddingState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    mStartingBidder = mCurrentBidder = game->mCurrentPlayer;
    mWaitingForCallback = false;
    mTimer.CountDownSeconds(BIDDING_DURATION);
    game->mFeInterface.ShowTimer(BIDDING_DURATION);
    const u32 seats = controller->NumPlayers();
    if (cFeGlimsyHud_Base* hud = GlimsyFeInterface::ms_pHudScreen) {
        hud->PlayOutro();
    }
    cFeGlimsyBidScreen* screen = BidScreen();
    if (screen != nullptr) {
        screen->SetNumPlayers(static_cast<s32>(seats));
        for (u32 i = 0; i < seats; ++i) {
            screen->SetPlayerActive(i, false);
        }
        screen->PlayIntro();
        screen->SetPlayerActive(mStartingBidder, true);
    }
    gAudioInterface.PlaySFX("bid_enter");
    for (u32 i = 0; i < seats; ++i) {
        // 0 means no bid yet. Numbers on offer start at 1, so NextBidder and Exit can both test
        // for it.
        game->mPlayers[i].mBid = 0;
        if (screen != nullptr) {
            screen->SetPlayerBid(i, 0);
            if (controller->IsResolvingRound() && game->mPlayers[i].mLives <= 0) {
                screen->HidePlayer(i);
            }
        }
    }
    if (game->mCurrentGameMode == GlimsyGame::eGlimsyClassic) {
        game->mHints.OnShowCard(game->mCurrentCardType);
    } else {
        // Set before ChangePlayer, so that an answer arriving during that call is not overwritten
        // and the bidding left waiting.
        mWaitingForCallback = true;
        game->ChangePlayer(mCurrentBidder, MakeCallback(&InitialPassThePadCallback, this));
        // A lone seat gets no hand-over prompt, so nothing would answer it.
        if (controller->NumPlayers() <= 1) {
            mWaitingForCallback = false;
        }
    }
    BuildTable();
}

void GlimsyGameStateControllerBase::BiddingState::Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    if (mWaitingForCallback) {
        return;
    }
    game->mFeInterface.ShowTimer(static_cast<f32>(mTimer.m_Time / 1000));
    // Read before the index can move on below, so a press or a timeout takes the number the player
    // was looking at.
    const u32 onShow = mRandomBidTable[mBidIndex];
    cFeGlimsyBidScreen* screen = BidScreen();
    // Nothing to bid on: the bidding is over at once.
    if (screen == nullptr) {
        controller->OnEvent(eEventBiddingDone);
        return;
    }
    FeGlimsyUFO& saucer = screen->mUFO;
    const bool offering = saucer.mState == FeGlimsyUFO::eIdling || saucer.mState == FeGlimsyUFO::eShowingNumbers;
    if (!offering || mCurrentBidder >= controller->NumPlayers()) {
        // After the last bid the saucer is no longer offering; the bidding ends only when it has
        // become inactive, which lets the outro finish.
        if (saucer.mState == FeGlimsyUFO::eInactive) {
            controller->OnEvent(eEventBiddingDone);
        }
        return;
    }
    GlimsyPlayer& bidder = game->mPlayers[mCurrentBidder];
    if (bidder.m_Input.aButtons[aInputMappings[kSelectMapping]].Pressed()) {
        gAudioInterface.PlaySFX("bid_confirm");
        TakeBid(bidder, onShow, *screen);
        screen->SetPlayerActive(mCurrentBidder, false);
        // A stopped clock ends the turn in this same step, through the test at the bottom.
        mTimer.Stop();
    }
    bool first = false;
    // An untouched clock marks the first step of a turn. Restarting it slightly shorter keeps this
    // from matching again, and the flag holds the index at 0 so that the table's first number gets
    // its showing.
    if (Running(mTimer) && mTimer.m_Time == kBidClockMs) {
        mTimer.CountDownSeconds(BIDDING_DURATION - Morwel::Clocks::Dispatcher::GetSimRate());
        first = true;
    }
    mTimer.Update();
    if (Running(mTimer) && saucer.mState == FeGlimsyUFO::eIdling) {
        // The table holds mMaxBidCount less one number per earlier bid: with 9 numbers and 2 bids
        // taken, indexes 0 to 6 are valid and 7 wraps to 0. Entries beyond that are stale.
        if (!first && ++mBidIndex >= mMaxBidCount - mPlayerTurnCount) {
            mBidIndex = 0;
        }
        saucer.ShowNumber(mRandomBidTable[mBidIndex]);
    }
    if (!Running(mTimer)) {
        NextBidder(game, controller, bidder, onShow, *screen);
    }
}

void GlimsyGameStateControllerBase::BiddingState::TakeBid(GlimsyPlayer& bidder, u32 number, const cFeGlimsyBidScreen& screen) {
    bidder.mBid = number;
    if (mPlayerTurnCount < kBidders) {
        mNumbersChosen[mPlayerTurnCount] = number;
    }
    screen.SetPlayerBid(mCurrentBidder, static_cast<s32>(number));
}

void GlimsyGameStateControllerBase::BiddingState::NextBidder(GlimsyGame* game, GlimsyGameStateControllerBase* controller,
                                                            GlimsyPlayer& bidder, u32 onShow, cFeGlimsyBidScreen& screen) {
    // A bidder who never pressed takes the number on show.
    if (bidder.mBid == 0) {
        TakeBid(bidder, onShow, screen);
    }
    const s32 next = controller->NextSeat(mCurrentBidder);
    // The bidding is over when no other seat can follow or the turn has come back to the seat that
    // began.
    if (next < 0 || static_cast<u32>(next) == mStartingBidder) {
        mCurrentBidder = next < 0 ? mStartingBidder : static_cast<u32>(next);
        if (cFeGlimsyHud_Base* hud = GlimsyFeInterface::ms_pHudScreen) {
            hud->PlayIntro();
        }
        screen.PlayOutro();
        return;
    }
    mCurrentBidder = static_cast<u32>(next);
    if (controller->NumPlayers() > 1) {
        mWaitingForCallback = true;
        game->ChangePlayer(mCurrentBidder, MakeCallback(&PassThePadCallback, this));
    } else {
        ActivateNextPlayer();
    }
}

void GlimsyGameStateControllerBase::BiddingState::Exit(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    const u32 seats = controller->NumPlayers();
    if (controller->IsResolvingRound()) {
        for (u32 i = 0; i < seats; ++i) {
            game->mFeInterface.SetPlayerEnabled(i, game->mPlayers[i].mLives > 0);
        }
    }
    // Ties go to the lower seat; with no bid at all the current player keeps the card.
    u32 best = 0;
    u32 winner = game->mCurrentPlayer;
    for (u32 i = 0; i < seats; ++i) {
        if (game->mPlayers[i].mBid > best) {
            best = game->mPlayers[i].mBid;
            winner = i;
        }
    }
    const s32 pad = game->ControllerOf(winner);
    if (pad >= 0 && pad < static_cast<s32>(Wii::Pointer::kControllers)) {
        Wii::gPointer.SetPadPlayer(static_cast<u32>(pad), winner);
    }
    game->OnBiddingResult(winner);
    game->mHighestBidder = winner;
    // Bids of 4, 7 and 2 make seat 1 the winner with 7 to find. With no bid at all, as when the
    // bid screen is absent, the current player has 1 to find.
    game->mNumItemsToFind = best != 0 ? best : 1;
    gAudioInterface.PlaySFX("bid_win");
    mRandomCountdown = true;
    mMaxBidCount = 9;
    mBidIndex = 0;
    // Enter does not reset the count, so it has to happen here; otherwise the next bidding would
    // treat this one's numbers as taken and wrap its table too early.
    mPlayerTurnCount = 0;
}

// [SECTION] Results

void GlimsyGameStateControllerBase::BiddingResultsState::PassThePadCallback(GlimsyGameStateControllerBase* controller) {
    controller->mBiddingResultsState.mbWaitingForCallback = false;
}

void GlimsyGameStateControllerBase::BiddingResultsState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    mTimer.CountDownSeconds(BIDDING_RESULT_DURATION);
    mbWaitingForCallback = false;
    gGameShowManager.PlayCrowdReaction(GameShowCommon::eCR_Cheer);
    if (controller->NumPlayers() > 1) {
        if (cFeGlimsyHud_Base* hud = GlimsyFeInterface::ms_pHudScreen) {
            hud->PlayHighestBid();
        }
        // Update holds the results clock until the prompt's callback clears this, so the pause
        // starts only once the pad has been handed over.
        mbWaitingForCallback = true;
        game->ChangePlayer(game->mHighestBidder, MakeCallback(&PassThePadCallback, controller));
    }
    controller->HideTimer();
    game->ActivateAllPlayers(false);
    if (game->mHighestBidder < GlimsyGame::kSeats) {
        game->mPlayers[game->mHighestBidder].mbActive = true;
    }
}

void GlimsyGameStateControllerBase::BiddingResultsState::Update(GlimsyGame*, GlimsyGameStateControllerBase* controller) {
    if (mbWaitingForCallback) {
        return;
    }
    mTimer.Update();
    if (!Running(mTimer)) {
        controller->OnEvent(eEventBiddingResultsDone);
    }
}
