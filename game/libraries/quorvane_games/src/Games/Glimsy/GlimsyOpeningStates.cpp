/*
 * Runs the opening of a turn: it finds the next seat, hands over the pad, rolls for a card type
 * and, where the card calls for it, rolls the number of items to find. The states raise an event
 * when done and leave the choice of the next state to the controller's OnEvent.
 * ColouredDiceResultStateFinished is the shared routine that makes this choice by card type.
 * Results pass to later states through the game object, in mCurrentPlayer, mCurrentCardType and
 * mNumItemsToFind.
 */
#include "Games/Glimsy/GlimsyGame.h"
#include "Games/Glimsy/GlimsyGameStateControllerBase.h"
#include "QuorvaneGameOptions.h"
#include "random_number_manager/RandomNumberManager.h"

// [SECTION] Seats

bool GlimsyGameStateControllerBase::IsResolvingRound() const {
    // No game or no options counts as an ordinary round, in which lives are ignored.
    const GlimsyOptions* options = mpGameState != nullptr ? mpGameState->mpOptions : nullptr;
    return options != nullptr && (options->reasonForGameShowMiniGame == eReasonForMiniGame_Tie ||
                                  options->reasonForGameShowMiniGame == eReasonForMiniGame_EndGame);
}

// Tries the seats after from in order, wrapping round, and from itself last: with 4 seats and from
// 2 the order is 3, 0, 1, 2. A lone seat therefore gets itself back. With no seats the loop is
// skipped, so the modulus never divides by zero. Callers must test for -1 before using the result
// as an index.
s32 GlimsyGameStateControllerBase::NextSeat(u32 from) const {
    const u32 seats = NumPlayers();
    const bool lives = IsResolvingRound();
    // Once round the table at most: a round with nobody alive has no next seat.
    for (u32 step = 1; step <= seats; ++step) {
        const u32 seat = (from + step) % seats;
        if (!lives || mpGameState->mPlayers[seat].mLives > 0) {
            return static_cast<s32>(seat);
        }
    }
    return -1;
}

// [SECTION] Pass the pad and begin turn

void GlimsyGameStateControllerBase::PassThePadState::PassThePadCallback(PassThePadState* state) {
    // Update polls this flag, so the turn moves on at the next update and not from inside the
    // callback.
    state->mbWaitingForCallback = false;
}

void GlimsyGameStateControllerBase::PassThePadState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    mbWaitingForCallback = false;
    const s32 next = controller->NextSeat(game->mCurrentPlayer);
    if (next < 0) {
        // With nobody left alive, mGameOver keeps Update from raising its event, and
        // mCurrentPlayer stays as it was.
        controller->mGameOver = true;
        return;
    }
    game->mCurrentPlayer = static_cast<u32>(next);
    const GlimsyOptions* options = game->mpOptions;
    // With a remote each, the show's memory match and blue quick draw need no hand-over.
    const bool ownRemotesRound = !game->IsPassThePad() && options != nullptr && options->isGameShowMiniGame &&
                                 (options->gameShowMiniGameID == GlimsyGame::eMemoryMatch ||
                                  options->gameShowMiniGameID == GlimsyGame::eQuickDrawBlue);
    if (controller->NumPlayers() > 1 && !ownRemotesRound) {
        // Raised before ChangePlayer, so that a callback answering at once is not overwritten,
        // which would leave the state waiting for good.
        mbWaitingForCallback = true;
        game->ChangePlayer(game->mCurrentPlayer, MakeCallback(&PassThePadCallback, this));
    }
    if (GlimsyFeInterface::HasHud()) {
        game->mFeInterface.CloseDoors();
    }
}

void GlimsyGameStateControllerBase::PassThePadState::Update(GlimsyGame*, GlimsyGameStateControllerBase* controller) {
    if (!mbWaitingForCallback && !controller->mGameOver) {
        controller->OnEvent(eEventPassThePadDone);
    }
}

void GlimsyGameStateControllerBase::BeginTurnState::Enter(GlimsyGame*, GlimsyGameStateControllerBase* controller) {
    controller->BeginTurn();
}

void GlimsyGameStateControllerBase::BeginTurnState::Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    // BeginTurn has already run in Enter, so the camera index is read after any change made there.
    game->SelectTileCamera(game->mCurrentCamera);
    controller->OnEvent(eEventBeginTurnDone);
}

// [SECTION] Dice

void GlimsyGameStateControllerBase::ColouredDiceRollState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    // The type is settled before the dice move; the dice are told the outcome and do not decide
    // it.
    game->mCurrentCardType = controller->GetRandomCardType();
    game->mFeInterface.RollDice(game->mCurrentCardType, game->mCurrentGameMode == GlimsyGame::eGlimsyAdvanced);
}

void GlimsyGameStateControllerBase::ColouredDiceRollState::Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    if (game->mFeInterface.IsDiceRolling()) {
        return;
    }
    // Drawn once the dice have stopped and before the event, so the card is in place when the next
    // state is chosen.
    game->DrawNewCard();
    controller->OnEvent(eEventColouredDiceRollDone);
}

void GlimsyGameStateControllerBase::ColouredDiceResultState::Update(GlimsyGame*, GlimsyGameStateControllerBase* controller) {
    controller->OnEvent(eEventColouredDiceResultDone);
}

// Personal cards need a number and go to the dice. Outbid cards get theirs from bidding, or from
// the dice when a lone seat has nobody to bid against. The other listed types show their card at
// once, and an unlisted type switches nothing.
void GlimsyGameStateControllerBase::ColouredDiceResultStateFinished() {
    if (mpGameState == nullptr) {
        return;
    }
    switch (mpGameState->mCurrentCardType) {
        case GlimsyCard::eFindItFirst:
        case GlimsyCard::eWordMatch:
        case GlimsyCard::eSilhouette:
        case GlimsyCard::eSoundsLike:
            SwitchState(&mShowCardState);
            break;
        case GlimsyCard::eOutbid:
            SwitchState(NumPlayers() > 1 ? static_cast<State*>(&mBiddingState) : &mNumberedDiceRollState);
            break;
        case GlimsyCard::ePersonal:
            SwitchState(&mNumberedDiceRollState);
            break;
        default:
            break;
    }
}

void GlimsyGameStateControllerBase::NumberedDiceRollState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase*) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    // Without a random number manager the number is 1, so the search still has something to find.
    game->mNumItemsToFind = random != nullptr ? static_cast<u32>(random->Rand(1, 7)) : 1;
    bDiceRolled = false;
}

void GlimsyGameStateControllerBase::NumberedDiceRollState::Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    // The first update only starts the roll and returns, so the dice are not asked whether they
    // have stopped until the update after.
    if (!bDiceRolled) {
        game->mFeInterface.RollNumberedDice(game->mNumItemsToFind);
        bDiceRolled = true;
        return;
    }
    if (!game->mFeInterface.IsNumberedDiceRolling()) {
        controller->OnEvent(eEventNumberedDiceRollDone);
    }
}

void GlimsyGameStateControllerBase::NumberedDiceResultState::Update(GlimsyGame*, GlimsyGameStateControllerBase* controller) {
    controller->OnEvent(eEventNumberedDiceResultDone);
}
