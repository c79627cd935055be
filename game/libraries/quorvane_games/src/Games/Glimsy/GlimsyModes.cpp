#include "Games/Glimsy/GlimsyModes.h"

#include "DPR/SettingsManager.h"
#include "Games/Glimsy/GlimsyGame.h"
#include "QuorvaneGameOptions.h"
#include "input/InputManager.h"

namespace {

GlimsyCard::CardType gClassicModeCards[] = {GlimsyCard::eFindItFirst, GlimsyCard::eOutbid, GlimsyCard::ePersonal};
GlimsyCard::CardType gAdvancedModeCards[] = {GlimsyCard::ePersonal, GlimsyCard::eFindItFirst, GlimsyCard::eWordMatch,
                                             GlimsyCard::eSilhouette, GlimsyCard::eSoundsLike};
GlimsyCard::CardType gQuickdrawModeCards[] = {GlimsyCard::eFindItFirst, GlimsyCard::ePersonal, GlimsyCard::eOutbid,
                                              GlimsyCard::eSilhouette};
GlimsyCard::CardType gMemoryMatchModeCards[] = {GlimsyCard::eFindItFirst};
GlimsyCard::CardType gCardCountdownModeCards[] = {GlimsyCard::eFindItFirst, GlimsyCard::eSilhouette};
GlimsyCard::CardType gBestGuessModeCards[] = {GlimsyCard::eOutbid, GlimsyCard::ePersonal};
GlimsyCard::CardType gWordMatchModeCards[] = {GlimsyCard::eWordMatch};

}  // namespace

void GlimsyLeastPlayController::OnEvent(GlimsyGameStateEvents event) {
    switch (event) {
        case eEventStartGame:
            SwitchState(&mPassThePadState);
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
            ColouredDiceResultStateFinished();
            break;
        case eEventNumberedDiceRollDone:
            SwitchState(&mNumberedDiceResultState);
            // A lone player's outbid card: the die is the bid.
            if (mpGameState != nullptr && mpGameState->mCurrentCardType == GlimsyCard::eOutbid) {
                mpGameState->mPlayers[mpGameState->mCurrentPlayer].mBid = mpGameState->mNumItemsToFind;
                mpGameState->mHighestBidder = mpGameState->mCurrentPlayer;
            }
            break;
        case eEventNumberedDiceResultDone:
        case eEventBiddingResultsDone:
            SwitchState(&mShowCardState);
            break;
        case eEventBiddingDone:
            SwitchState(&mBiddingResultsState);
            break;
        case eEventShowCardDone:
            SwitchState(&mLeastPlayState);
            break;
        default:
            GlimsyGameStateControllerBase::OnEvent(event);
            break;
    }
}

u32 GlimsyLeastPlayController::GetPlayerScore(u32 player) {
    return mpGameState != nullptr && player < GlimsyGame::kSeats ? mpGameState->mPlayers[player].m_Score : 0;
}

void GlimsyLeastPlayController::LeastPlayState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase*) {
    if (game != nullptr) {
        game->mFeInterface.OpenDoors();
        // As when a card's showing ends: the current tile in view and the picture world shown.
        game->SelectTileCamera(game->mCurrentCamera);
        game->SetGlimsyWorldVisible(true);
    }
}

void GlimsyLeastPlayController::LeastPlayState::Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    if (game == nullptr) {
        return;
    }
    for (u32 seat = 0; seat < game->NumSeats(); ++seat) {
        const s32 remote = game->ControllerOf(seat);
        if (remote < 0 || remote >= InputManager::kMaxControllers) {
            continue;
        }
        const sQuorvaneGameInput& input = InputManager::mQuorvaneStruct[remote];
        // The remote's 1 and 2.
        if (input.aButtons[eButton3].Pressed()) {
            ++game->mPlayers[seat].m_Score;
        }
        if (input.aButtons[eButton4].Pressed()) {
            controller->mGameOver = true;
        }
    }
}

void GlimsyClassic::GetAvailibleCards(GlimsyCard::CardType** types, u32& count) {
    *types = gClassicModeCards;
    count = 3;
}

void GlimsyAdvanced::GetAvailibleCards(GlimsyCard::CardType** types, u32& count) {
    *types = gAdvancedModeCards;
    count = 5;
    const GlimsyOptions* options = mpGameState != nullptr ? mpGameState->mpOptions : nullptr;
    // The sounds-like card is last; without it (or without sound) the table is one shorter.
    if ((options != nullptr && !options->soundsLikeCard) || !gSettingsManager.SoundEnabled()) {
        count = 4;
    }
}

void GlimsyQuickdraw::GetAvailibleCards(GlimsyCard::CardType** types, u32& count) {
    const s32 mode = mpGameState != nullptr ? mpGameState->mCurrentGameMode : GlimsyGame::eQuickDrawBlue;
    const s32 colour = mode >= GlimsyGame::eQuickDrawBlue && mode <= GlimsyGame::eQuickDrawOrange ? mode - GlimsyGame::eQuickDrawBlue : 0;
    *types = &gQuickdrawModeCards[colour];
    count = 1;
}

void GlimsyMemoryMatch::GetAvailibleCards(GlimsyCard::CardType** types, u32& count) {
    *types = gMemoryMatchModeCards;
    count = 1;
}

void GlimsyCardCountdown::GetAvailibleCards(GlimsyCard::CardType** types, u32& count) {
    *types = gCardCountdownModeCards;
    count = 2;
}

void GlimsyBestGuess::GetAvailibleCards(GlimsyCard::CardType** types, u32& count) {
    *types = gBestGuessModeCards;
    count = 2;
}

void GlimsyWordMatch::GetAvailibleCards(GlimsyCard::CardType** types, u32& count) {
    *types = gWordMatchModeCards;
    count = 1;
}
