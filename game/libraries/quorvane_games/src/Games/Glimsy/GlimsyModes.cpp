/*
 * Drives two rule modes as tables that map events to states. A state finishes and raises an event,
 * OnEvent picks the next state, and SwitchState moves the turn there. A turn runs from passing the
 * pad through the coloured dice, which settle the card type, to that type's search, its results
 * and the end-of-game check, which leads back to passing the pad while no seat has enough cards.
 * Events without a case go to the base controller. A search's score is set before the switch to
 * its results.
 */
#include "Games/Glimsy/GlimsyModes.h"

#include "DPR/SettingsManager.h"
#include "Games/Glimsy/GlimsyGame.h"
#include "QuorvaneGameOptions.h"

namespace {

// The count in GetAvailibleCards is written by hand, so adding or removing a type here means
// changing it there as well.
GlimsyCard::CardType gClassicModeCards[] = {GlimsyCard::eFindItFirst, GlimsyCard::eOutbid, GlimsyCard::ePersonal};
// No eOutbid here: OnColouredDiceResult has no route for it, so dealing one in this mode would
// leave the turn stuck on the dice result.
GlimsyCard::CardType gAdvancedModeCards[] = {GlimsyCard::ePersonal, GlimsyCard::eFindItFirst, GlimsyCard::eWordMatch,
                                             GlimsyCard::eSilhouette, GlimsyCard::eSoundsLike};

}  // namespace

// [SECTION] Classic

void GlimsyClassic::OnEvent(GlimsyGameStateEvents event) {
    switch (event) {
        case eEventStartGame:
            mSinglePlayerScoring.OnStartGame();
            SwitchState(&mPassThePadState);
            break;
        case eEventEndGame:
            SwitchState(&mEndGameResultsState);
            break;
        case eEventPassThePadDone:
            SwitchState(&mBeginTurnState);
            break;
        case eEventBeginTurnDone:
            SwitchState(&mColouredDiceRollState);
            break;
        case eEventColouredDiceRollDone:
            SwitchState(&mColouredDiceResultState);
            break;
        case eEventColouredDiceResultDone:
            // The base routes by card type. An outbid card goes to bidding with several seats but
            // to the numbered dice with one, which is why the dice case below has to fill in a
            // bid.
            ColouredDiceResultStateFinished();
            break;
        case eEventNumberedDiceRollDone:
            SwitchState(&mNumberedDiceResultState);
            // A lone player's outbid card: the die is the bid.
            if (mpGameState->mCurrentCardType == GlimsyCard::eOutbid) {
                // mNumItemsToFind still holds the roll. The red-card search takes its seat from
                // mHighestBidder, so without these two values it would go to whichever seat an
                // earlier turn left there. A roll of 4 gives the current player a bid of 4 and 4
                // items to find.
                mpGameState->mPlayers[mpGameState->mCurrentPlayer].mBid = mpGameState->mNumItemsToFind;
                mpGameState->mHighestBidder = mpGameState->mCurrentPlayer;
            }
            break;
        // The blue pad hand-over joins here too, so each further seat is shown its card before its
        // own search begins.
        case eEventNumberedDiceResultDone:
        case eEventBiddingResultsDone:
        case eEventBlueCardPassPadDone:
            SwitchState(&mShowCardState);
            break;
        case eEventBiddingDone:
            SwitchState(&mBiddingResultsState);
            break;
        case eEventShowCardDone:
            ShowCardStateFinished();
            break;
        case eEventBlueCardDone:
            // Set before the switch, while the search state is still current. Code that reads the
            // time left through mpCurrentState, as SpeedScore does, would find another state's
            // timer once the switch has happened.
            mSinglePlayerScoring.OnSetScore();
            // After a failed search the target is only remembered, and the answer is shown first;
            // eEventShowAnswerDone then completes the move.
            SwitchAfterBlueSearch(&mPlayBlueCardResultsState);
            break;
        case eEventBlueCardNextPlayer:
            mSinglePlayerScoring.OnSetScore();
            SwitchAfterBlueSearch(&mPlayBlueCardPassPad);
            break;
        case eEventRedCardDone:
            mSinglePlayerScoring.OnSetScore();
            SwitchState(&mPlayRedCardResultsState);
            break;
        case eEventGreenCardDone:
            mSinglePlayerScoring.OnSetScore();
            SwitchState(&mPlayGreenCardResultsState);
            break;
        case eEventBlueCardResultsDone:
        case eEventRedCardResultsDone:
        case eEventGreenCardResultsDone:
            SwitchState(&mEndGameResultsState);
            break;
        case eEventShowAnswerDone:
            // mNextState was filled in by SwitchAfterBlueSearch, so this resumes either the
            // results or the hand-over to the next seat, whichever the failed search was heading
            // for.
            SwitchState(mShowAnswerState.mNextState);
            break;
        case eEventEndGameResultsDone:
            // Raised when no seat has won yet, so the next turn starts by moving on to the next
            // seat.
            SwitchState(&mPassThePadState);
            break;
        default:
            GlimsyGameStateControllerBase::OnEvent(event);
            break;
    }
}

void GlimsyClassic::GetAvailibleCards(GlimsyCard::CardType** types, u32& count) {
    *types = gClassicModeCards;
    count = 3;
}

// The scoring object is asked first, so the checks for a missing game and a seat out of range
// guard just the card count, which reads as 0 in those cases.
u32 GlimsyClassic::GetPlayerScore(u32 player) {
    if (mSinglePlayerScoring.IsSinglePlayerOrGameshow()) {
        return mSinglePlayerScoring.OnGetPlayerScore(player);
    }
    return mpGameState != nullptr && player < GlimsyGame::kSeats ? mpGameState->mPlayers[player].mCardCount : 0;
}

// Without a game the type becomes eInvalidCard, which matches neither test, so the bonus is
// dropped. Find-it-first cards earn no bonus here either.
void GlimsyClassic::SinglePlayerBonus(u32 player, u32 bonus) {
    const GlimsyCard::CardType type = mpGameState != nullptr ? mpGameState->mCurrentCardType : GlimsyCard::eInvalidCard;
    if (type == GlimsyCard::ePersonal || type == GlimsyCard::eOutbid) {
        mSinglePlayerScoring.OnAddBonus(player, bonus);
    }
}

// winner is written only when the result is true, so a caller must not read it after false.
bool GlimsyClassic::CheckForEndGame(u32& winner) {
    return mpGameState != nullptr && FindSeatWithCards(mpGameState->GetNumCardsRequired(), winner);
}

// Scoring hears of the card before the base handles the win, so it sees the seat as it was before
// any change the base makes.
void GlimsyClassic::PlayerWonCard(u32 player, GlimsyCard::CardType type) {
    mSinglePlayerScoring.OnPlayerWonCard(player, type);
    GlimsyGameStateControllerBase::PlayerWonCard(player, type);
}

// [SECTION] Advanced

void GlimsyAdvanced::OnEvent(GlimsyGameStateEvents event) {
    // Bound before the event is looked at, so mpGameState must be set before any event arrives,
    // unlike in the query methods below, which accept null.
    GlimsyGame& game = *mpGameState;
    switch (event) {
        case eEventStartGame:
            mSinglePlayerScoring.OnStartGame();
            SwitchState(&mPassThePadState);
            break;
        case eEventEndGame:
        case eEventRedCardResultsDone:
        case eEventGreenCardResultsDone:
        case eEventWordMatchResultsDone:
            SwitchState(&mEndGameResultsState);
            break;
        case eEventPassThePadDone:
            SwitchState(&mBeginTurnState);
            break;
        case eEventBeginTurnDone:
            SwitchState(&mColouredDiceRollState);
            break;
        case eEventColouredDiceRollDone:
            SwitchState(&mColouredDiceResultState);
            break;
        case eEventColouredDiceResultDone:
            // This mode has its own routing in place of ColouredDiceResultStateFinished, because
            // find-it-first is the memory match here and has to pick its cards before any are
            // shown.
            OnColouredDiceResult();
            break;
        case eEventNumberedDiceRollDone:
            SwitchState(&mNumberedDiceResultState);
            break;
        case eEventNumberedDiceResultDone:
        case eEventBiddingResultsDone:
            SwitchState(&mShowCardState);
            break;
        case eEventBiddingDone:
            SwitchState(&mBiddingResultsState);
            break;
        case eEventUpdate:
            // The memory match has its own picture selection, so updates during that card must not
            // reach the base's.
            if (game.mCurrentCardType == GlimsyCard::eFindItFirst) {
                UpdateMemoryMatchPictureSelect();
            } else {
                GlimsyGameStateControllerBase::OnEvent(event);
            }
            break;
        case eEventShowCardDone:
            ShowCardStateFinished();
            break;
        case eEventBlueCardDone:
            mSinglePlayerScoring.OnSetScore();
            // Unlike the classic mode, a failed blue search goes straight to its results without
            // showing the answer.
            SwitchState(&mPlayBlueCardResultsState);
            break;
        case eEventBlueCardNextPlayer:
            mSinglePlayerScoring.OnSetScore();
            SwitchState(&mPlayBlueCardPassPad);
            break;
        case eEventBlueCardPassPadDone:
            // The next seat goes through the same start as the first, so FindCards runs again and
            // a failure to find cards is handled in the same way.
            StartMemoryMatchTurn();
            break;
        case eEventBlueCardResultsDone:
            game.mFeInterface.SetSilhouette(false);
            SwitchState(&mEndGameResultsState);
            break;
        case eEventRedCardDone:
            mSinglePlayerScoring.OnSetScore();
            SwitchState(&mPlayRedCardResultsState);
            break;
        case eEventGreenCardDone: {
            mSinglePlayerScoring.OnSetScore();
            const GlimsyCard::CardType type = game.mCurrentCardType;
            const u32 found = game.mPlayers[game.mCurrentPlayer].mPicturesFound;
            // A failed silhouette or sounds-like card shows its answer; even 0 to find needs a find.
            const bool picture = type == GlimsyCard::eSilhouette || type == GlimsyCard::eSoundsLike;
            // The same rule as HasFoundAll, by which the results state judges the card. With 3 to
            // find, 2 found leads to the answer and 3 to the results.
            const bool completed = found != 0 && found >= game.mNumItemsToFind;
            // The cast gives both arms of the conditional one pointer type, since the two states
            // are of different classes.
            SwitchState(picture && !completed ? static_cast<State*>(&mShowAnswerState) : &mPlayGreenCardResultsState);
            break;
        }
        case eEventWordMatchPlayDone:
            SwitchState(&mWordMatchResultsState);
            break;
        case eEventShowAcceptableDone:
        case eEventShowAnswerDone:
            // The target is fixed here and not read from mShowAnswerState.mNextState, because the
            // green case above enters that state without setting it.
            SwitchState(&mPlayGreenCardResultsState);
            break;
        case eEventEndGameResultsDone:
            SwitchState(&mPassThePadState);
            break;
        default:
            GlimsyGameStateControllerBase::OnEvent(event);
            break;
    }
}

void GlimsyAdvanced::GetAvailibleCards(GlimsyCard::CardType** types, u32& count) {
    *types = gAdvancedModeCards;
    count = 5;
    // With no game or no options the sounds-like card counts as allowed, and the sound setting
    // alone decides.
    const GlimsyOptions* options = mpGameState != nullptr ? mpGameState->mpOptions : nullptr;
    // The sounds-like card is last; without it (or without sound) the table is one shorter.
    if ((options != nullptr && !options->soundsLikeCard) || !gSettingsManager.SoundEnabled()) {
        count = 4;
    }
}

u32 GlimsyAdvanced::GetPlayerScore(u32 player) {
    if (mSinglePlayerScoring.IsSinglePlayerOrGameshow()) {
        return mSinglePlayerScoring.OnGetPlayerScore(player);
    }
    return mpGameState != nullptr && player < GlimsyGame::kSeats ? mpGameState->mPlayers[player].mCardCount : 0;
}

void GlimsyAdvanced::SinglePlayerBonus(u32 player, u32 bonus) {
    const GlimsyCard::CardType type = mpGameState != nullptr ? mpGameState->mCurrentCardType : GlimsyCard::eInvalidCard;
    if (type == GlimsyCard::ePersonal || type == GlimsyCard::eWordMatch) {
        mSinglePlayerScoring.OnAddBonus(player, bonus);
    }
}

bool GlimsyAdvanced::CheckForEndGame(u32& winner) {
    return mpGameState != nullptr && FindSeatWithCards(mpGameState->GetNumCardsRequired(), winner);
}

void GlimsyAdvanced::PlayerWonCard(u32 player, GlimsyCard::CardType type) {
    mSinglePlayerScoring.OnPlayerWonCard(player, type);
    GlimsyGameStateControllerBase::PlayerWonCard(player, type);
}

// StartSearch and the time scores both read this value, so the card type must stay the same from
// the start of a search to its results. With 12 s left of 30, the search took 18 s; measured
// against another duration the time would be wrong.
f32 GlimsyAdvanced::GetGameDuration() {
    if (mpGameState != nullptr && mpGameState->mCurrentCardType == GlimsyCard::eFindItFirst) {
        return GAME_PLAY_DURATION;
    }
    return GlimsyGameStateControllerBase::GetGameDuration();
}

// Sends the rolled type to its first state. A type without a case switches nothing, so the dice
// result state stays current.
void GlimsyAdvanced::OnColouredDiceResult() {
    GlimsyGame& game = *mpGameState;
    switch (game.mCurrentCardType) {
        case GlimsyCard::ePersonal:
            SwitchState(&mNumberedDiceRollState);
            break;
        case GlimsyCard::eFindItFirst:
            // Entered once a card, before the first seat's turn; later seats come in through
            // StartMemoryMatchTurn alone.
            game.mFeInterface.EnterMemoryMatchScreen();
            StartMemoryMatchTurn();
            break;
        case GlimsyCard::eSilhouette:
            game.mFeInterface.SetSilhouette(true);
            SwitchState(&mShowCardState);
            break;
        case GlimsyCard::eWordMatch:
        case GlimsyCard::eSoundsLike:
            SwitchState(&mShowCardState);
            break;
        default:
            break;
    }
}

void GlimsyAdvanced::StartMemoryMatchTurn() {
    if (!FindCards()) {
        // Nothing to show: the turn ends as not found rather than on the last turn's cards.
        for (GlimsyCard*& card : mpCards) {
            card = nullptr;
        }
        // Set for an unfound turn too, so the results compare with this card's 3 and not with a
        // number rolled for an earlier personal card.
        mpGameState->mNumItemsToFind = 3;
        SwitchState(&mPlayBlueCardResultsState);
        return;
    }
    SwitchState(&mMemoryMatchShowCardState);
    // Written after the switch, so code that runs on entering the show state must not rely on it.
    mpGameState->mNumItemsToFind = 3;
}
