/*
 * Runs the searches for blue, red, green and word-match cards, shows their results and checks for
 * the end of the game. A play state starts its clock through StartSearch and updates the game
 * until HasFoundAll holds or time runs out, then raises an event. The matching results state
 * judges the card again from the find counts, reports the outcome and waits out its own timer.
 * Prompts set a waiting flag that holds the state's Update until a static callback, given the
 * controller, clears it. The flow also works without a HUD screen.
 */
#include <cmath>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "DPR/GameShowManager.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyHud_Base.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"
#include "Games/Glimsy/Glimsy.h"
#include "Games/Glimsy/GlimsyGame.h"
#include "Games/Glimsy/GlimsyGameStateControllerBase.h"
#include "QuorvaneGameOptions.h"
#include "Wii/Pointer.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

using Base = GlimsyGameStateControllerBase;

bool Stopped(const GameTimer& timer) { return timer.m_State == GameTimer::STATE_STOPPED; }

// m_Time counts milliseconds, so 12500 gives 12.5.
f32 SecondsLeft(const GameTimer& timer) { return static_cast<f32>(timer.m_Time) / 1000.0f; }

// May be null, which is why the code here tests it before use.
cFeGlimsyHud_Base* Hud() { return GlimsyFeInterface::ms_pHudScreen; }

void PlaySFX(const char* name) { gAudioInterface.PlaySFX(name); }

void Collapse(bool on) {
    if (cFeGlimsyHud_Base* hud = Hud()) {
        hud->CollapseHUD(on);
    }
}

void UnDockCard() {
    if (cFeGlimsyHud_Base* hud = Hud()) {
        hud->m_Cards.UnDockCard();
    }
}

void ShowNumber(u32 n) {
    if (cFeGlimsyHud_Base* hud = Hud()) {
        hud->m_Numbers.SetNumber(n);
    }
}

void HideArrows() {
    if (cFeGlimsyHud_Base* hud = Hud()) {
        hud->ShowArrows(false);
    }
}

void PlayCardNotFound() {
    if (cFeGlimsyHud_Base* hud = Hud()) {
        hud->PlayCardNotFound();
    }
}

// The card's fate, for the trace.
void TraceVerdict(const GlimsyGame& game, s32 seat, bool won) {
    // A negative seat means nobody found the card, and has to be caught before it is used as an
    // index below.
    if (seat < 0) {
        PlatformTrace("Glimsy: %s card not found\n", GlimsyCard::TypeName(game.mCurrentCardType));
        return;
    }
    PlatformTrace("Glimsy: %s card %s by seat %d, %u of %u found\n", GlimsyCard::TypeName(game.mCurrentCardType), won ? "won" : "lost",
                  static_cast<int>(seat), game.mPlayers[seat].mPicturesFound, game.mNumItemsToFind);
}

// The items the searcher still has to find (never below 0).
u32 ItemsLeft(const GlimsyGame& game, u32 seat) {
    const u32 found = game.mPlayers[seat].mPicturesFound;
    // Both counts are unsigned, so the comparison has to come first: 3 to find less 5 found would
    // wrap to a huge number.
    return found < game.mNumItemsToFind ? game.mNumItemsToFind - found : 0;
}

// The seat's pointer follows the seat's remote.
void GivePointer(const GlimsyGame& game, u32 seat) {
    const s32 controller = game.ControllerOf(seat);
    // A seat whose controller number is negative or too high leaves the pointer as it is.
    if (controller >= 0 && controller < static_cast<s32>(Wii::Pointer::kControllers)) {
        Wii::gPointer.SetPadPlayer(static_cast<u32>(controller), seat);
    }
}

// A best-guess look: a search that runs out is no failure.
bool IsBestGuessLook(const GlimsyGame& game) {
    const GlimsyOptions* options = game.mpOptions;
    // Either the mode itself or a show mini-game of that kind counts; without options just the
    // mode is tested.
    return game.mCurrentGameMode == GlimsyGame::eBestGuess ||
           (options != nullptr && options->isGameShowMiniGame && options->gameShowMiniGameID == GlimsyGame::eBestGuess);
}

}  // namespace

// [SECTION] Shared by the searches

bool GlimsyGameStateControllerBase::HasFoundAll(u32 seat) const {
    // A missing game or a seat out of range counts as not found, so callers may pass a seat they
    // have not checked.
    if (mpGameState == nullptr || seat >= GlimsyGame::kSeats) {
        return false;
    }
    const u32 found = mpGameState->mPlayers[seat].mPicturesFound;
    // At least one find is needed, so a card with 0 to find is not won by doing nothing. With 3 to
    // find, 2 fails and 3 or more passes.
    return found != 0 && found >= mpGameState->mNumItemsToFind;
}

// Lives count just in a round that resolves a tie or the end of the game; otherwise every seat is
// living.
u32 GlimsyGameStateControllerBase::NumLivingPlayers() const {
    if (!IsResolvingRound()) {
        return NumPlayers();
    }
    u32 living = 0;
    for (u32 seat = 0; seat < NumPlayers(); ++seat) {
        living += mpGameState->mPlayers[seat].mLives > 0 ? 1 : 0;
    }
    return living;
}

void GlimsyGameStateControllerBase::StartSearch(GameTimer& timer) {
    GlimsyGame& game = *mpGameState;
    // The clock runs for the intro as well as the play time, while the display starts at the play
    // time alone. The time left can therefore exceed GetGameDuration early on, which the blue
    // results allow for.
    timer.CountDownSeconds(GetGameDuration() + GAME_START_INTRO);
    ShowTimer(GetGameDuration());
    Collapse(true);
    game.mFeInterface.OpenDoors();
    // Marks left by the previous search are cleared before the camera zooms in on the tile.
    game.ResetHighlighting();
    game.SelectZoomCamera(game.mCurrentCamera);
    PlaySFX("start_round");
    game.mHints.Reset();
}

// Shows the second that is running: 12.4 s left reads 13 and 0.5 s reads 1. A whole number also
// goes up by one, so exactly 12 s reads 13.
void GlimsyGameStateControllerBase::ShowTurnClock(const GameTimer& timer) { ShowTimer(std::floor(SecondsLeft(timer)) + 1.0f); }

// [SECTION] Blue card: the search

void GlimsyGameStateControllerBase::PlayBlueCardState::Reset(GlimsyGame* game, GlimsyGameStateControllerBase*) {
    // mStartingPlayer marks where the round of seats began, and UpdateSinglePad ends the round on
    // coming back to it. This has to run once a card and not between seats, or the round would
    // never close.
    mStartingPlayer = mCurrentPlayer = game->mCurrentPlayer;
    for (float& time : game->mTimeScore) {
        time = 0.0f;
    }
}

void GlimsyGameStateControllerBase::PlayBlueCardState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    // Decides the form of the search: with pad passing the seats search one after another, each on
    // its own clock; without it they all race on one.
    mbMultiPad = !controller->IsPassThePad();
    mbWaitingForCallback = false;
    mbMultiTurn = false;
    if (mbMultiPad) {
        game->ActivateAllPlayers(true);
        // The ready prompt is for several seats with a remote each; a lone seat or a shared pad
        // starts without it.
        if (!game->IsPassThePad() && controller->NumPlayers() > 1) {
            game->mFeInterface.ShowPlayerReady("$HUDGetReady", game->GetActivePlayersBitField(),
                                               MakeCallback(&GetReadyCallback, controller));
            // Without the prompt on the disc the race starts at once.
            mbWaitingForCallback = GlimsyFeInterface::ms_pPlayerReadyScreen != nullptr;
        }
    } else {
        // Everyone is switched off first, then the one searcher is switched on and given the
        // pointer.
        game->ActivateAllPlayers(false);
        if (mCurrentPlayer < GlimsyGame::kSeats) {
            game->mPlayers[mCurrentPlayer].mbActive = true;
            GivePointer(*game, mCurrentPlayer);
        }
    }
    controller->StartSearch(mTimer);
    // Cleared on each entry, because SwitchAfterBlueSearch reads it afterwards to decide whether
    // the answer is shown.
    mbSuccess = false;
}

void GlimsyGameStateControllerBase::PlayBlueCardState::GetReadyCallback(GlimsyGameStateControllerBase* controller) {
    // Releases Update, which has been holding back both the clock and the play.
    controller->mPlayBlueCardState.mbWaitingForCallback = false;
    controller->mpGameState->mFeInterface.HidePlayerReady();
}

void GlimsyGameStateControllerBase::PlayBlueCardState::Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    // Returning before the timer is updated keeps the full search time while the prompt is up.
    if (mbWaitingForCallback) {
        return;
    }
    mTimer.Update();
    if (mbMultiPad) {
        UpdateMultiPad(game, controller);
    } else {
        UpdateSinglePad(game, controller);
    }
}

// One seat searches until it has found everything or its time is up, then the turn goes to the
// next seat, even after a find; the results compare the times later. With 3 seats starting at seat
// 1 the searches run 1, 2, 0, and coming back to 1 raises eEventBlueCardDone.
void GlimsyGameStateControllerBase::PlayBlueCardState::UpdateSinglePad(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    game->UpdateGamePlay();
    const bool found = controller->HasFoundAll(mCurrentPlayer);
    // A find counts even when the timer stops in the same update, because found is judged without
    // regard to the clock.
    if (!Stopped(mTimer) && !found) {
        controller->ShowTurnClock(mTimer);
        return;
    }
    const f32 left = SecondsLeft(mTimer);
    const u32 prev = mCurrentPlayer;
    if (prev < GlimsyGame::kSeats) {
        // Stored before mCurrentPlayer moves on, so the time goes to the seat that searched.
        game->mTimeScore[prev] = left;
    }
    mbSuccess = found;
    if (found) {
        // Passes the time used, not the time left: with a duration of 30 s and 12 s left that is
        // 18 s.
        game->OnWinBlue(prev, controller->GetGameDuration() - left);
    }
    // Seats out of lives sit the search out; with none left the round is over.
    const s32 next = controller->NextSeat(prev);
    // Falling back to the starting seat turns the -1 of NextSeat into the end of the round in the
    // test below. A lone seat gets itself back from NextSeat and so also ends after one search.
    mCurrentPlayer = next < 0 ? mStartingPlayer : static_cast<u32>(next);
    if (mCurrentPlayer != mStartingPlayer || mbMultiTurn) {
        UnDockCard();
        game->ShowCameraPointer(false);
        // With mbMultiTurn on, a seat that finishes before its time is up keeps its turn and gets
        // another search. The round ends when time has run out and the next seat would be the
        // starting one. Enter clears the flag, so it has to be set after entry to have any effect.
        if (mbMultiTurn && !Stopped(mTimer)) {
            mCurrentPlayer = prev;
            controller->OnEvent(eEventBlueCardNextPlayer);
        } else if (mbMultiTurn && mCurrentPlayer == mStartingPlayer) {
            controller->OnEvent(eEventBlueCardDone);
        } else {
            controller->HideTimer();
            controller->OnEvent(eEventBlueCardNextPlayer);
        }
        return;
    }
    game->ShowCameraPointer(false);
    controller->OnEvent(eEventBlueCardDone);
}

// All seats search at once, and the first update in which one of them has found everything ends
// the card for everybody.
void GlimsyGameStateControllerBase::PlayBlueCardState::UpdateMultiPad(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    game->UpdateGamePlay();
    bool found = false;
    u32 winner = 0;
    // Several finds in one step go to the highest seat.
    for (u32 seat = 0; seat < controller->NumPlayers(); ++seat) {
        if (controller->HasFoundAll(seat)) {
            found = true;
            // There is no break, so a later seat replaces an earlier one: if seats 1 and 3 finish
            // in the same update, the card goes to 3.
            winner = seat;
        }
    }
    if (!Stopped(mTimer) && !found) {
        controller->ShowTurnClock(mTimer);
        return;
    }
    const f32 left = SecondsLeft(mTimer);
    if (found) {
        // Just the winner's time is written. Another seat that finished in the same update keeps
        // the 0 from Reset, so the results, which look for the most time left, pick the same
        // winner.
        game->mTimeScore[winner] = left;
    } else if (cFeGlimsyHud_Base* hud = Hud()) {
        // The callback is empty: the message plays on its own and the state does not wait for it.
        hud->PlayOutOfTime(Callback0<void>());
    }
    game->ShowCameraPointer(false);
    mbSuccess = found;
    if (found) {
        game->OnWinBlue(winner, controller->GetGameDuration() - left);
    }
    controller->OnEvent(eEventBlueCardDone);
}

void GlimsyGameStateControllerBase::PlayBlueCardState::Exit(GlimsyGame* game, GlimsyGameStateControllerBase*) {
    Collapse(false);
    const GlimsyOptions* options = game->mpOptions;
    // The advanced game's memory-match card and the show's memory match keep the card docked.
    const bool advancedBlue = options != nullptr && options->gameMode == GlimsyGame::eGlimsyAdvanced &&
                              game->mCurrentCardType == GlimsyCard::eFindItFirst;
    const bool showMemoryMatch =
        options != nullptr && options->isGameShowMiniGame && options->gameShowMiniGameID == GlimsyGame::eMemoryMatch;
    // Missing options count as neither case, so the card is undocked.
    if (!advancedBlue && !showMemoryMatch) {
        UnDockCard();
    }
}

// [SECTION] Blue card: handing the remote on

void GlimsyGameStateControllerBase::PlayBlueCardPassPad::Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    game->mFeInterface.CloseDoors();
    // The next seat gets a newly drawn card, and the last searcher's highlights are cleared,
    // before the prompt goes up.
    game->DrawNewCard();
    game->PrepareCard(game->mpCurrentCard, game->mBlueCardHybrid);
    game->SelectTileCamera(game->mCurrentCamera);
    game->ResetHighlighting();
    // Set before ChangePlayer, so a callback that answers at once still has the flag to clear.
    mbWaitingForCallback = true;
    // The seat comes from the search state, where UpdateSinglePad has already moved mCurrentPlayer
    // on to the next searcher.
    game->ChangePlayer(controller->mPlayBlueCardState.mCurrentPlayer, MakeCallback(&PassThePadCallback, controller));
    // A lone seat has nobody to hand the remote to, so no prompt answers.
    if (controller->NumPlayers() <= 1) {
        mbWaitingForCallback = false;
    }
}

void GlimsyGameStateControllerBase::PlayBlueCardPassPad::PassThePadCallback(GlimsyGameStateControllerBase* controller) {
    controller->mPlayBlueCardPassPad.mbWaitingForCallback = false;
}

void GlimsyGameStateControllerBase::PlayBlueCardPassPad::Update(GlimsyGame*, GlimsyGameStateControllerBase* controller) {
    if (!mbWaitingForCallback) {
        controller->OnEvent(eEventBlueCardPassPadDone);
    }
}

// [SECTION] Blue card: results

void GlimsyGameStateControllerBase::PlayBlueCardResultsState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    // Judges all the seats together: among those that found everything, the one with the most time
    // left wins, so 15 s left beats 12 s. With pad passing the table of times is shown first and
    // the card is awarded in DisplayResultsCallback; otherwise it is awarded here.
    game->SelectTileCamera(game->mCurrentCamera);
    game->mFeInterface.CloseDoors();
    const bool pass = controller->IsPassThePad();
    mbWaitingForCallback = false;
    // Reset and not started, because while the scores screen is up nothing may count down.
    mTimer.Reset();
    mWinningPlayerIndex = -1;
    const f32 duration = controller->GetGameDuration();
    for (u32 seat = 0; seat < GlimsyGame::kSeats; ++seat) {
        // Filled for every seat, playing or not, so no time from an earlier card stays in the
        // table.
        mScoreTable[seat] = kNotFound;
        if (seat >= controller->NumPlayers() || !controller->HasFoundAll(seat)) {
            continue;
        }
        // The time used in milliseconds: a duration of 30 s with 12.5 s left gives 17500.
        const s32 ms = static_cast<s32>(1000.0f * (duration - game->mTimeScore[seat]));
        // A find made within the intro leaves at least the full duration on the clock and gives
        // zero or less; with 31 s left of 30 it would be -1000. Such a time is entered as
        // kFastest.
        mScoreTable[seat] = ms > 0 ? ms : kFastest;
        // The most time left wins; an equal time leaves the lower seat ahead.
        if (mWinningPlayerIndex < 0 || game->mTimeScore[seat] > game->mTimeScore[mWinningPlayerIndex]) {
            mWinningPlayerIndex = static_cast<s32>(seat);
        }
    }
    TraceVerdict(*game, mWinningPlayerIndex, true);
    if (mWinningPlayerIndex >= 0) {
        const auto winner = static_cast<u32>(mWinningPlayerIndex);
        if (pass) {
            mbWaitingForCallback = true;
            FlowToDisplayIntermediateScoresScreen(game->mpGlimsy, mScoreTable, static_cast<s32>(controller->NumPlayers()),
                                                  MakeCallback(&DisplayResultsCallback, controller), "$GlimsyResultsTitle", true,
                                                  cFeResults::eScore_Time_ss_ms);
            // Without the scores screen on the disc the winner is named at once.
            const GUIScreen* screen = GetCurrentGUIScreen();
            if (screen == nullptr || screen->m_Package == nullptr) {
                // Takes the same path as a closed scores screen: the flag is cleared and the card
                // awarded, so the state does not wait for an answer that cannot come.
                DisplayResultsCallback(controller, SCORESCHOICE_RETURN);
            }
        } else {
            PlaySFX("round_win");
            controller->ShowWinner(winner, true);
            controller->PlayerWonCard(winner, game->mCurrentCardType);
        }
    } else {
        PlayCardNotFound();
        PlaySFX("round_lose");
    }
    // While the scores screen is up the callback starts the timer instead. If the callback was run
    // by hand above, the flag is already clear and the timer simply starts again at its full
    // length.
    if (!mbWaitingForCallback) {
        mTimer.CountDownSeconds(RESULTS_DURATION);
    }
    HideArrows();
    controller->HideTimer();
}

void GlimsyGameStateControllerBase::PlayBlueCardResultsState::DisplayResultsCallback(GlimsyGameStateControllerBase* controller,
                                                                                     ScoresChoice) {
    PlayBlueCardResultsState& results = controller->mPlayBlueCardResultsState;
    GlimsyGame& game = *controller->mpGameState;
    // Update stands still until this is cleared, so the results time is counted from after the
    // scores screen.
    results.mbWaitingForCallback = false;
    if (GUIScreen* screen = GetCurrentGUIScreen()) {
        screen->Clear();
    }
    gInGameFlow.Begin();
    PlaySFX("round_win");
    // Needs a winner. Enter takes this path only with an index of 0 or more, so the cast never
    // turns -1 into a huge seat number.
    const auto winner = static_cast<u32>(results.mWinningPlayerIndex);
    controller->ShowWinner(winner, true);
    controller->PlayerWonCard(winner, game.mCurrentCardType);
    results.mTimer.CountDownSeconds(RESULTS_DURATION);
}

void GlimsyGameStateControllerBase::PlayBlueCardResultsState::Update(GlimsyGame*, GlimsyGameStateControllerBase* controller) {
    if (mbWaitingForCallback) {
        return;
    }
    mTimer.Update();
    if (Stopped(mTimer)) {
        controller->OnEvent(eEventBlueCardResultsDone);
    }
}

void GlimsyGameStateControllerBase::PlayBlueCardResultsState::Exit(GlimsyGame*, GlimsyGameStateControllerBase* controller) {
    // Every seat in play had a chance at the card, so each is told its outcome; without a winner
    // the index is -1 and all are told false. The red, green and word results report their one
    // searcher on entry instead.
    for (u32 seat = 0; seat < controller->NumPlayers(); ++seat) {
        controller->OnCardPlayed(static_cast<s32>(seat), static_cast<s32>(seat) == mWinningPlayerIndex);
    }
}

// [SECTION] Red card

s32 GlimsyGameStateControllerBase::PlayRedCardState::NextLowerBidder(const GlimsyGame& game, u32 bid) {
    // Finds the highest bid strictly below the given one; a bid of 0 means none. With bids 5, 3,
    // 3, 0 a failed 5 gives seat 1, as an equal bid does not replace an earlier seat. If seat 1
    // then fails, seat 2 is passed over because its 3 is not below 3, and the result is -1.
    s32 next = -1;
    for (u32 seat = 0; seat < game.NumSeats(); ++seat) {
        const u32 own = game.mPlayers[seat].mBid;
        if (own > 0 && own < bid && (next < 0 || own > game.mPlayers[next].mBid)) {
            next = static_cast<s32>(seat);
        }
    }
    return next;
}

void GlimsyGameStateControllerBase::PlayRedCardState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    // A bidder out of range falls back to seat 0, which keeps the index below within the seats.
    mCurrentPlayer = game->mHighestBidder < GlimsyGame::kSeats ? game->mHighestBidder : 0;
    game->ActivateAllPlayers(false);
    game->mPlayers[mCurrentPlayer].mbActive = true;
    controller->StartSearch(mTimer);
    mbWaitingForCallback = false;
}

void GlimsyGameStateControllerBase::PlayRedCardState::Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    // Refreshed before the waiting check, so during a hand-over the number already follows the new
    // searcher's bid.
    ShowNumber(ItemsLeft(*game, mCurrentPlayer));
    if (mbWaitingForCallback) {
        return;
    }
    game->UpdateGamePlay();
    const bool found = controller->HasFoundAll(mCurrentPlayer);
    mTimer.Update();
    if (!Stopped(mTimer) && !found) {
        controller->ShowTurnClock(mTimer);
        return;
    }
    game->ShowCameraPointer(false);
    if (!found && !IsBestGuessLook(*game)) {
        // Holds off further updates while the message plays; the timer has stopped, so each of
        // them would otherwise start the hand-over again.
        mbWaitingForCallback = true;
        if (cFeGlimsyHud_Base* hud = Hud()) {
            hud->PlayOutOfTime(MakeCallback(&NextPlayerCallback, controller));
        } else {
            // Without a HUD nothing would call back, so the step is taken directly.
            NextPlayerCallback(controller);
        }
        return;
    }
    controller->OnEvent(eEventRedCardDone);
}

// Passes the same card to the next lower bidder, with that bid as the new target: after a failed
// 5, a bidder of 3 has to find 3. When no lower bid is left the card ends with the last searcher
// as its loser.
void GlimsyGameStateControllerBase::PlayRedCardState::NextPlayerCallback(GlimsyGameStateControllerBase* controller) {
    PlayRedCardState& state = controller->mPlayRedCardState;
    GlimsyGame& game = *controller->mpGameState;
    const u32 failed = state.mCurrentPlayer;
    const s32 next = NextLowerBidder(game, game.mPlayers[failed].mBid);
    if (next < 0) {
        controller->OnEvent(eEventRedCardDone);
        return;
    }
    const auto seat = static_cast<u32>(next);
    GlimsyPlayer& searcher = game.mPlayers[seat];
    game.mNumItemsToFind = searcher.mBid;
    ShowNumber(searcher.mBid);
    game.ResetHighlighting();
    // HasFoundAll compares this count with the new target, so pictures counted earlier must not
    // help the new searcher.
    searcher.mPicturesFound = 0;
    // The new searcher starts on the tile's first picture, and the failed seat gives up its
    // selection.
    searcher.SetSelection(game.GetPictureOnCurrentTileByIndex(0));
    game.mPlayers[failed].SetSelection(nullptr);
    controller->HideTimer();
    UnDockCard();
    if (cFeGlimsyHud_Base* hud = Hud()) {
        hud->PlayNextHighestBid();
    }
    // Moved on before ChangePlayer, because PassThePadCallback activates whichever seat is stored
    // here.
    state.mCurrentPlayer = seat;
    state.mTimer.CountDownSeconds(controller->GetGameDuration() + GAME_START_INTRO);
    game.ChangePlayer(seat, MakeCallback(&PassThePadCallback, controller));
    // The two seats always differ, since the next bid is strictly lower than the failed one, so
    // this cannot switch off the new searcher.
    game.mPlayers[failed].mbActive = false;
    GivePointer(game, seat);
}

void GlimsyGameStateControllerBase::PlayRedCardState::PassThePadCallback(GlimsyGameStateControllerBase* controller) {
    PlayRedCardState& state = controller->mPlayRedCardState;
    // The clock starts once the prompt has gone.
    state.mTimer.CountDownSeconds(controller->GetGameDuration() + GAME_START_INTRO);
    // Lets Update run the search again, now for the new seat.
    state.mbWaitingForCallback = false;
    if (cFeGlimsyHud_Base* hud = Hud()) {
        // Undoes the UnDockCard made when the hand-over began.
        hud->m_Cards.ReDockCard();
    }
    controller->mpGameState->mPlayers[state.mCurrentPlayer].mbActive = true;
}

void GlimsyGameStateControllerBase::PlayRedCardState::Exit(GlimsyGame* game, GlimsyGameStateControllerBase*) {
    Collapse(false);
    UnDockCard();
    // The results state judges mHighestBidder, so the seat that searched last is stored there.
    // Without this, a find by a lower bidder would be judged against the seat that bid highest.
    game->mHighestBidder = mCurrentPlayer;
}

void GlimsyGameStateControllerBase::PlayRedCardResultsState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    game->SelectTileCamera(game->mCurrentCamera);
    mTimer.CountDownSeconds(RESULTS_DURATION);
    // Left here by the play state's Exit, which has to run before this Enter.
    const u32 p = game->mHighestBidder;
    TraceVerdict(*game, static_cast<s32>(p), controller->HasFoundAll(p));
    if (controller->HasFoundAll(p)) {
        PlaySFX("round_win");
        controller->ShowWinner(p, true);
        controller->PlayerWonCard(p, game->mCurrentCardType);
        controller->OnCardPlayed(static_cast<s32>(p), true);
    } else {
        PlaySFX("round_lose");
        controller->ShowLoser(p);
        // The failed bid is reported as well as the lost card; the green results have no such
        // call.
        controller->PlayerBidderFailed(p);
        controller->OnCardPlayed(static_cast<s32>(p), false);
    }
    HideArrows();
    controller->HideTimer();
}

void GlimsyGameStateControllerBase::PlayRedCardResultsState::Update(GlimsyGame*, GlimsyGameStateControllerBase* controller) {
    mTimer.Update();
    if (Stopped(mTimer)) {
        controller->OnEvent(eEventRedCardResultsDone);
    }
}

// [SECTION] Green card

void GlimsyGameStateControllerBase::PlayGreenCardState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    if (game->mCurrentPlayer < GlimsyGame::kSeats) {
        game->mPlayers[game->mCurrentPlayer].mbActive = true;
    }
    controller->StartSearch(mTimer);
}

void GlimsyGameStateControllerBase::PlayGreenCardState::Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    const u32 player = game->mCurrentPlayer;
    // Personal cards take their target from the numbered dice, so just these show a count of items
    // left.
    if (game->mCurrentCardType == GlimsyCard::ePersonal) {
        ShowNumber(ItemsLeft(*game, player));
    }
    game->UpdateGamePlay();
    const bool found = controller->HasFoundAll(player);
    mTimer.Update();
    // As with the blue card, a find in the update that stops the timer still wins.
    if (!Stopped(mTimer) && !found) {
        controller->ShowTurnClock(mTimer);
        return;
    }
    // A best-guess look is meant to run out, so it gets no message.
    if (!found && !IsBestGuessLook(*game)) {
        if (cFeGlimsyHud_Base* hud = Hud()) {
            hud->PlayOutOfTime(Callback0<void>());
        }
    }
    // Of the cards played here, just the silhouette reports its find with the time used, in the
    // way the blue search does.
    if (found && game->mCurrentCardType == GlimsyCard::eSilhouette) {
        game->OnWinBlue(player, controller->GetGameDuration() - SecondsLeft(mTimer));
    }
    game->ShowCameraPointer(false);
    controller->OnEvent(eEventGreenCardDone);
}

void GlimsyGameStateControllerBase::PlayGreenCardState::Exit(GlimsyGame*, GlimsyGameStateControllerBase*) {
    // Undoes the collapse made by StartSearch, so the HUD is open again for whatever state
    // follows.
    Collapse(false);
    UnDockCard();
}

void GlimsyGameStateControllerBase::PlayGreenCardResultsState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    mTimer.CountDownSeconds(RESULTS_DURATION);
    game->SelectTileCamera(game->mCurrentCamera);
    const u32 p = game->mCurrentPlayer;
    TraceVerdict(*game, static_cast<s32>(p), controller->HasFoundAll(p));
    // The play state hands over no verdict; the card is judged again from mPicturesFound and
    // mNumItemsToFind, so neither may change between the end of the search and this point.
    if (controller->HasFoundAll(p)) {
        PlaySFX("round_win");
        controller->ShowWinner(p, true);
        controller->PlayerWonCard(p, game->mCurrentCardType);
        controller->OnCardPlayed(static_cast<s32>(p), true);
    } else {
        PlaySFX("round_lose");
        controller->ShowLoser(p);
        controller->OnCardPlayed(static_cast<s32>(p), false);
    }
    HideArrows();
    controller->HideTimer();
}

void GlimsyGameStateControllerBase::PlayGreenCardResultsState::Update(GlimsyGame*, GlimsyGameStateControllerBase* controller) {
    mTimer.Update();
    if (Stopped(mTimer)) {
        controller->OnEvent(eEventGreenCardResultsDone);
    }
}

// [SECTION] Word match

void GlimsyGameStateControllerBase::WordMatchPlayState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    // All seats are switched off first, so the current player is the one seat left active.
    game->ActivateAllPlayers(false);
    if (game->mCurrentPlayer < GlimsyGame::kSeats) {
        game->mPlayers[game->mCurrentPlayer].mbActive = true;
    }
    cFeGlimsyHud_Base* hud = Hud();
    if (hud != nullptr) {
        // Docked for the length of the search; Exit undocks it whether the word was found or time
        // ran out.
        hud->m_Cards.DockCard();
        hud->m_TurnClock.Reset();
    }
    controller->StartSearch(mTimer);
}

void GlimsyGameStateControllerBase::WordMatchPlayState::Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    mTimer.Update();
    game->UpdateGamePlay();
    const u32 player = game->mCurrentPlayer;
    const bool found = controller->HasFoundAll(player);
    if (!Stopped(mTimer) && !found) {
        controller->ShowTurnClock(mTimer);
        return;
    }
    // Running out of time reports nothing here; the results state sees it from the find count.
    if (found) {
        game->OnWinWordMatch(player, controller->GetGameDuration() - SecondsLeft(mTimer));
    }
    controller->OnEvent(eEventWordMatchPlayDone);
}

void GlimsyGameStateControllerBase::WordMatchPlayState::Exit(GlimsyGame*, GlimsyGameStateControllerBase*) {
    Collapse(false);
    UnDockCard();
}

void GlimsyGameStateControllerBase::WordMatchResultsState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    game->SelectTileCamera(game->mCurrentCamera);
    mTimer.Reset();
    const u32 player = game->mCurrentPlayer;
    TraceVerdict(*game, static_cast<s32>(player), controller->HasFoundAll(player));
    if (controller->HasFoundAll(player)) {
        controller->ShowWinner(player, true);
        // The type is given outright and not read from mCurrentCardType, so the award does not
        // depend on that field.
        controller->PlayerWonCard(player, GlimsyCard::eWordMatch);
        controller->OnCardPlayed(static_cast<s32>(player), true);
    } else {
        PlayCardNotFound();
        controller->OnCardPlayed(static_cast<s32>(player), false);
    }
    mTimer.CountDownSeconds(RESULTS_DURATION);
    HideArrows();
    controller->HideTimer();
    // Opened for the results and closed again in Exit, the reverse of the blue results, which
    // close the doors on entry.
    game->mFeInterface.OpenDoors();
}

void GlimsyGameStateControllerBase::WordMatchResultsState::Update(GlimsyGame*, GlimsyGameStateControllerBase* controller) {
    mTimer.Update();
    if (Stopped(mTimer)) {
        controller->OnEvent(eEventWordMatchResultsDone);
    }
}

void GlimsyGameStateControllerBase::WordMatchResultsState::Exit(GlimsyGame* game, GlimsyGameStateControllerBase*) {
    game->mFeInterface.CloseDoors();
}

// [SECTION] End of turn

void GlimsyGameStateControllerBase::EndGameResultsState::Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    // Once the game is over this state stays current and does nothing, so OnEndGame runs only
    // once.
    if (controller->mGameOver) {
        return;
    }
    u32 winner = 0;
    // winner has a meaning only when this returns true; the 0 above just gives it a defined value.
    if (!controller->CheckForEndGame(winner)) {
        controller->OnEvent(eEventEndGameResultsDone);
        return;
    }
    PlatformTrace("Glimsy: the game is over, seat %u won\n", winner);
    game->OnEndGame(winner);
    if (gGameShowManager.IsActive()) {
        RandomNumberManager* random = RandomNumberManager::GetInstance();
        // Cheers unless the draw gives 0, and always cheers without a random number manager.
        const bool cheer = random == nullptr || random->NonCriticalRand(0, 2) != 0;
        gGameShowManager.PlayCrowdReaction(cheer ? GameShowCommon::eCR_Cheer : GameShowCommon::eCR_WahHay);
    }
    game->mFeInterface.CloseDoors();
    // Besides stopping this state, the flag keeps PassThePadState from starting another turn.
    controller->mGameOver = true;
}

// [SECTION] Shared by the modes

void GlimsyGameStateControllerBase::SwitchAfterBlueSearch(State* next) {
    // Holds the outcome of the search that has just ended, since each entry to that state clears
    // it.
    if (mPlayBlueCardState.mbSuccess) {
        SwitchState(next);
        return;
    }
    // Stored before the switch, so the way onward is known by the time the answer state runs.
    mShowAnswerState.mNextState = next;
    SwitchState(&mShowAnswerState);
}

// Looks for an exact match, not for at least that many, so the count has to be checked after each
// card won: with 5 required, a seat going from 4 to 6 between checks would be missed. If two seats
// match, the lower one wins, and winner is left alone when none does.
bool GlimsyGameStateControllerBase::FindSeatWithCards(u32 cards, u32& winner) const {
    for (u32 seat = 0; seat < NumPlayers(); ++seat) {
        if (mpGameState->mPlayers[seat].mCardCount == cards) {
            winner = seat;
            return true;
        }
    }
    return false;
}

// Ten points for each second left on the current state's timer, with the fraction cut off: 12340
// ms gives 123.4 and so 123 points. It has to be called while the search is still the current
// state; with no state the score is 0.
u32 GlimsyGameStateControllerBase::SpeedScore() const {
    return mpCurrentState != nullptr ? static_cast<u32>(10.0 * static_cast<double>(mpCurrentState->mTimer.m_Time) / 1000.0) : 0;
}

// Adds the turn score and 10 points a picture, counting six pictures at most: 4 found give 40 and
// 8 give 60, so a turn score of 123 with 4 found adds 163. The turn score is added even when
// nothing was found. A seat out of range is ignored.
void GlimsyGameStateControllerBase::AddSpeedPoints(u32 player, u32 turnScore) {
    if (mpGameState == nullptr || player >= GlimsyGame::kSeats) {
        return;
    }
    GlimsyPlayer& seat = mpGameState->mPlayers[player];
    const u32 found = seat.mPicturesFound;
    const u32 bonus = found == 0 ? 0 : 10 * (found < 6 ? found : 6);
    seat.m_Score += turnScore + bonus;
    // The display is given the new total, not the points just added.
    mpGameState->mFeInterface.SetPlayerScore(player, seat.m_Score);
}
