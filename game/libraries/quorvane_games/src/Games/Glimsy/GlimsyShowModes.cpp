/*
 * Runs the rules of two game modes as event-driven controllers. States report back through
 * OnEvent, which answers by preparing the next step and switching to another state. In Card
 * Countdown a player works through cards against a clock, and correct picks buy time; in Best
 * Guess the seats bid on how many pictures on the tile fit the card, and the nearest bid wins it.
 * Both work on the GlimsyGame behind mpGameState, which must be set before a game starts, and both
 * treat mCurrentCamera as the tile in play.
 */
#include <algorithm>
#include <cstdlib>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyHud_Base.h"
#include "Games/Glimsy/GlimsyGame.h"
#include "Games/Glimsy/GlimsyModes.h"
#include "QuorvaneGameOptions.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrids/Quorvane/Glimsy/HybridGlimsy.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

GlimsyCard::CardType gCardCountdownModeCards[] = {GlimsyCard::eFindItFirst, GlimsyCard::eSilhouette};
GlimsyCard::CardType gBestGuessModeCards[] = {GlimsyCard::eOutbid, GlimsyCard::ePersonal};

cFeGlimsyHud_Base* Hud() { return GlimsyFeInterface::ms_pHudScreen; }

// Without a manager the answer is the low bound, so Card Countdown still starts, with direction -1
// and three cards per tile.
s32 Rand(s32 low, s32 high) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->Rand(low, high) : low;
}

bool Stopped(const GameTimer& timer) { return timer.m_State == GameTimer::STATE_STOPPED; }

void SetInstruction(GUIStringId above, GUIStringId below) {
    if (cFeGlimsyHud_Base* hud = Hud()) {
        hud->EnableInstructionText(true);
        hud->SetCardInstructionText(above, below);
    }
}

}  // namespace

// [SECTION] Card countdown

void GlimsyCardCountdown::OnEvent(GlimsyGameStateEvents event) {
    switch (event) {
        case eEventStartGame:
            SwitchState(&mPassThePadState);
            OnStartGame();
            break;
        case eEventEndGame:
        case eEventBlueCardDone:
            SwitchState(&mEndGameResultsState);
            break;
        case eEventPassThePadDone:
            StartCardCountdownTurn();
            break;
        case eEventShowCardDone:
            OnStartTurn();
            break;
        case eEventBlueCardNextPlayer:
            OnEndTurn();
            break;
        case eEventBlueCardPassPadDone:
        case eEventGreenCardDone:
            ShowNextCard();
            break;
        // The next turn comes by way of eEventPassThePadDone and does not run OnStartGame again,
        // so the tile and its card count carry on.
        case eEventEndGameResultsDone:
            SwitchState(&mPassThePadState);
            break;
        default:
            GlimsyGameStateControllerBase::OnEvent(event);
            break;
    }
}

void GlimsyCardCountdown::GetAvailibleCards(GlimsyCard::CardType** types, u32& count) {
    *types = gCardCountdownModeCards;
    count = 2;
}

u32 GlimsyCardCountdown::GetPlayerScore(u32 player) {
    return mpGameState != nullptr && player < GlimsyGame::kSeats ? mpGameState->mPlayers[player].mCardCount : 0;
}

// The strict comparison leaves a tie with the earlier seat: counts of 3, 5 and 5 give seat 1. The
// answer is true whatever the counts are, and the timer is hidden as a side effect, so this is not
// a plain query.
bool GlimsyCardCountdown::CheckForEndGame(u32& winner) {
    winner = 0;
    for (u32 seat = 0; seat < NumPlayers(); ++seat) {
        if (mpGameState->mPlayers[seat].mCardCount > mpGameState->mPlayers[winner].mCardCount) {
            winner = seat;
        }
    }
    HideTimer();
    return true;
}

// No cards give the whole of kMaxBonus, 5 give half, and 10 or more give nothing; the min keeps
// the result from going negative.
f32 GlimsyCardCountdown::BonusTime(u32 cards) {
    return kMaxBonus - kMaxBonus * std::min(static_cast<f32>(cards) / 10.0f, 1.0f);
}

// The tiles form a ring: -1 from tile 0 gives 7, and +1 from tile 7 gives 0. The sum is signed so
// that a step below zero can be seen.
u32 GlimsyCardCountdown::StepTile(u32 tile, s32 direction) {
    const s32 next = static_cast<s32>(tile) + direction;
    return next < 0 ? 7u : (next > 7 ? 0u : static_cast<u32>(next));
}

// The bonus is taken from the pile before the base handler and PlayerWonCard run, so the new card
// cannot shrink its own bonus. The HUD is told last and gets the cards as they stand after the
// award. mBonusTime then waits for OnEndTurn to add it to the clock.
void GlimsyCardCountdown::OnSelectSuccess(u32 player, cHybridGlimsyPicture* picture, u32 points) {
    if (mpGameState == nullptr || player >= GlimsyGame::kSeats) {
        return;
    }
    GlimsyGame& game = *mpGameState;
    mBonusTime = BonusTime(game.mPlayers[player].mCardCount);
    GlimsyGameStateControllerBase::OnSelectSuccess(player, picture, points);
    PlayerWonCard(player, game.mCurrentCardType);
    game.mFeInterface.SetPlayerCards(player, game.mPlayers[player].mCardsCollected);
}

void GlimsyCardCountdown::OnStartGame() {
    mTimeRemaining = kCountdown;
    mBonusTime = 0.0f;
    mCurrentPlayer = mpGameState->mCurrentPlayer;
    mChangedCamera = false;
    mCurrentTile = 0;
    mTileDirection = Rand(0, 2) != 0 ? 1 : -1;
    mCardsPerTile = static_cast<u32>(Rand(3, 7));
    // The opening card counts as the first on its tile. With mCardsPerTile at 3, ChooseNextCard
    // raises this to 2, then 3, and moves on at 4.
    mTileCardCount = 1;
    if (cFeGlimsyHud_Base* hud = Hud()) {
        hud->m_TurnClock.m_BlinkSeconds = 0.0f;
    }
}

void GlimsyCardCountdown::StartCardCountdownTurn() {
    BeginTurn();
    GlimsyGame& game = *mpGameState;
    game.mCurrentCardType = GetRandomCardType();
    game.mpCurrentCard = gGlimsyDatasetManager.GetRandomCard(game.mCurrentCardType);
    ShowNextCard();
}

void GlimsyCardCountdown::ShowNextCard() {
    GlimsyGame& game = *mpGameState;
    game.mCurrentCardType = GetRandomCardType();
    game.mFeInterface.SetSilhouette(game.mCurrentCardType == GlimsyCard::eSilhouette);
    SwitchState(&mShowCardState);
    mShowCardState.mTimer.CountDownSeconds(SHOW_CARD_DURATION - 1.0f);
    // The card is on the tile in view: zoom in on it.
    if (static_cast<s32>(mCurrentTile) == game.mCurrentCamera && !mChangedCamera) {
        game.SelectZoomCamera(static_cast<s32>(mCurrentTile));
    }
    // Good for one card: a change of tile holds back the zoom once, and the next card on that tile
    // may zoom again.
    mChangedCamera = false;
}

// Gives the player mTimeRemaining: a full countdown at game start and after a change of seat,
// otherwise the time left plus the bonus. The play clock starts after the card has been shown, so
// the show costs no playing time.
void GlimsyCardCountdown::OnStartTurn() {
    SwitchState(&mPlayBlueCardState);
    mPlayBlueCardState.mbMultiPad = false;
    mPlayBlueCardState.mbMultiTurn = true;
    mPlayBlueCardState.mTimer.CountDownSeconds(mTimeRemaining);
}

// The play state's mCurrentPlayer differs from this controller's once the turn has gone to another
// seat, and that selects the branch. The next card is chosen first because both branches lead to
// ShowNextCard, one directly and one after the pad has been passed.
void GlimsyCardCountdown::OnEndTurn() {
    GlimsyGame& game = *mpGameState;
    const PlayBlueCardState& blue = mPlayBlueCardState;
    ChooseNextCard();
    if (mCurrentPlayer != blue.mCurrentPlayer) {
        // The countdown ran out: the next seat starts afresh.
        mTimeRemaining = kCountdown;
        mCurrentPlayer = blue.mCurrentPlayer;
        SwitchState(&mPlayBlueCardPassPad);
    } else {
        // m_Time is in milliseconds, hence the division. The cap matters when the bonus exceeds
        // the time used: after 2 seconds spent, a bonus of 3 brings the clock back to kCountdown
        // and not a second above it.
        mTimeRemaining = std::min(mBonusTime + static_cast<f32>(blue.mTimer.m_Time) / 1000.0f, kCountdown);
        game.mFeInterface.SetExtraTime(mBonusTime);
        game.mFeInterface.ActivateExtraTime(mCurrentPlayer);
        mBonusTime = 0.0f;
        ShowNextCard();
    }
    // The target is one more than the cards held, so a seat with 4 is asked for 5. The test guards
    // the array index.
    if (blue.mCurrentPlayer < GlimsyGame::kSeats) {
        game.mNumItemsToFind = game.mPlayers[blue.mCurrentPlayer].mCardCount + 1;
    }
    ShowTimer(1.0f + mTimeRemaining);
}

void GlimsyCardCountdown::MoveToNextTile() {
    mTileCardCount = 0;
    mCardsPerTile = static_cast<u32>(Rand(3, 7));
    mCurrentTile = StepTile(mCurrentTile, mTileDirection);
    mChangedCamera = true;
}

// Looks in a deck of the current type for an unused card that lies on the current tile. The card,
// the blue card reference and the camera change together on a match; with no deck, or once the
// attempts run out, the previous ones stay.
void GlimsyCardCountdown::ChooseNextCard() {
    GlimsyGame& game = *mpGameState;
    // The camera decides the tile, so a tile left over from a failed search is dropped here. A
    // camera outside the ring counts as tile 0.
    mCurrentTile = game.mCurrentCamera >= 0 && game.mCurrentCamera < GlimsyGame::kTiles ? static_cast<u32>(game.mCurrentCamera) : 0;
    if (++mTileCardCount > mCardsPerTile) {
        MoveToNextTile();
    }
    GlimsyDataset* deck = gGlimsyDatasetManager.GetRandomDataset(game.mCurrentCardType);
    if (deck == nullptr) {
        return;
    }
    for (u32 attempt = 0; attempt < deck->mCount; ++attempt) {
        // A used-up deck refills on its next draw; the camera moves on first.
        if (deck->mUnusedCount == 0) {
            MoveToNextTile();
        }
        GlimsyCard* card = deck->GetRandomUnusedCard(true);
        if (card == nullptr) {
            continue;
        }
        char name[GlimsyCard::kKeySize + 1];
        card->GetDebugCardString(name);
        // The tile is read from the world entity found under the card's name, through a reference
        // held just for this lookup. A name that leads to no card entity gives null, and the draw
        // is passed over.
        HybridRef ref;
        ref.Register(name);
        const auto* entity = dynamic_cast<const cHybridGlimsyCard*>(ref.GetpHybrid());
        ref.UnRegister();
        if (entity == nullptr || static_cast<u32>(entity->mTile) != mCurrentTile) {
            continue;
        }
        deck->MarkCardAsUsed(card);
        game.mpCurrentCard = card;
        game.mBlueCardHybrid.UnRegister();
        game.mBlueCardHybrid.Register(name);
        game.SelectTileCamera(static_cast<s32>(mCurrentTile));
        return;
    }
}

// [SECTION] Best guess

void GlimsyBestGuess::OnEvent(GlimsyGameStateEvents event) {
    GlimsyGame& game = *mpGameState;
    switch (event) {
        case eEventStartGame:
            OnStartGame();
            if (!ChooseStartingPlayer()) {
                mGameOver = true;
                return;
            }
            game.mFeInterface.OpenDoors();
            StartBestGuessTurn();
            mbShowCardSecondTime = false;
            SwitchState(&mShowCardState);
            break;
        case eEventEndGame:
        case eEventBiddingResultsDone:
            OnEndTurn();
            break;
        case eEventPassThePadDone:
            game.mFeInterface.OpenDoors();
            StartBestGuessTurn();
            mbShowCardSecondTime = false;
            SwitchState(&mShowCardState);
            break;
        case eEventBiddingDone:
            if (cFeGlimsyHud_Base* hud = Hud()) {
                hud->m_Cards.UnDockCard();
            }
            SwitchState(&mBestGuessResultsState);
            break;
        case eEventUpdate:
            // Looking only: no pick counts.
            for (u32 seat = 0; seat < NumPlayers(); ++seat) {
                game.mPlayers[seat].SetSelection(nullptr);
            }
            break;
        case eEventShowCardDone:
            if (mbShowCardSecondTime) {
                OnStartBidding();
            } else {
                ShowCardStateFinished();
            }
            game.ActivateAllPlayers(false);
            break;
        case eEventRedCardDone:
        case eEventGreenCardDone: {
            SetInstruction("$GlimsyHUDBestGuessFinished1", "$GlimsyHUDBestGuessFinished2");
            HideTimer();
            mbShowCardSecondTime = true;
            // Read before the switch and selected again after it, so the tile survives whatever
            // the show state does to the camera. The results state counts matching pictures on
            // mCurrentCamera, so another tile here would change the right answer.
            const s32 tile = game.mCurrentCamera;
            SwitchState(&mShowCardState);
            game.SelectTileCamera(tile);
            break;
        }
        case eEventEndGameResultsDone:
            SwitchState(&mPassThePadState);
            break;
        default:
            GlimsyGameStateControllerBase::OnEvent(event);
            break;
    }
}

void GlimsyBestGuess::GetAvailibleCards(GlimsyCard::CardType** types, u32& count) {
    *types = gBestGuessModeCards;
    count = 2;
}

u32 GlimsyBestGuess::GetPlayerScore(u32 player) {
    if (mpGameState == nullptr || player >= GlimsyGame::kSeats) {
        return 0;
    }
    const GlimsyPlayer& seat = mpGameState->mPlayers[player];
    if (IsResolvingRound()) {
        return seat.mLives > 0 ? static_cast<u32>(seat.mLives) : 0;
    }
    return seat.mCardCount;
}

// Outside a resolving round the game is a single turn, counted by OnEndTurn. When resolving, it
// ends once at most one seat is alive: with 4 players, 3 out gives 3 + 1 >= 4. The winner argument
// is left untouched.
bool GlimsyBestGuess::CheckForEndGame(u32&) {
    if (!IsResolvingRound()) {
        return mTurnCount == 1;
    }
    u32 out = 0;
    for (u32 seat = 0; seat < NumPlayers(); ++seat) {
        out += mpGameState->mPlayers[seat].mLives <= 0 ? 1 : 0;
    }
    return out + 1 >= NumPlayers();
}

void GlimsyBestGuess::OnStartGame() {
    GlimsyGame& game = *mpGameState;
    mTurnCount = 0;
    BeginTurn();
    game.mCurrentCardType = GetRandomCardType();
    game.DrawNewCard();
    game.mNumItemsToFind = 0;
    game.ActivateAllPlayers(false);
    SetInstruction("$GlimsyHUDBestGuessInstruction1", "$GlimsyHUDBestGuessInstruction2");
    if (IsResolvingRound()) {
        game.mFeInterface.ShowLives(true);
        game.UpdatePlayerLives();
        for (u32 seat = 0; seat < NumPlayers(); ++seat) {
            // Lives are not refilled here, so a seat may come in with none; ChooseStartingPlayer
            // passes over the same seats.
            if (game.mPlayers[seat].mLives <= 0) {
                game.mFeInterface.SetPlayerEnabled(seat, false);
            }
        }
    }
}

// Starts at a random seat and walks round to the first that may play. With 4 seats and a draw of
// 3, if seat 3 is out, r becomes 4, wraps to 0 and seat 0 is tried. Outside a resolving round
// lives are not looked at.
bool GlimsyBestGuess::ChooseStartingPlayer() {
    const u32 n = NumPlayers();
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    u32 r = random != nullptr && n > 0 ? static_cast<u32>(random->NonCriticalRand(0, static_cast<s32>(n))) : 0;
    // Once round the table at most: with nobody alive there is no first player.
    for (u32 tried = 0; tried < n; ++tried, ++r) {
        if (r >= n) {
            r = 0;
        }
        if (!IsResolvingRound() || mpGameState->mPlayers[r].mLives > 0) {
            mpGameState->mCurrentPlayer = r;
            return true;
        }
    }
    return false;
}

void GlimsyBestGuess::StartBestGuessTurn() {
    GlimsyGame& game = *mpGameState;
    BeginTurn();
    game.mCurrentCardType = GetRandomCardType();
    game.DrawNewCard();
    game.mNumItemsToFind = 0;
    game.ActivateAllPlayers(false);
    SetInstruction("$GlimsyHUDBestGuessInstruction1", "$GlimsyHUDBestGuessInstruction2");
}

void GlimsyBestGuess::OnStartBidding() {
    mpGameState->mFeInterface.CloseDoors();
    mBiddingState.mRandomCountdown = false;
    mBiddingState.mMaxBidCount = kMaxBid;
    SwitchState(&mBiddingState);
}

// Counted before the switch, so CheckForEndGame already sees this turn if the switch sets it off.
void GlimsyBestGuess::OnEndTurn() {
    ++mTurnCount;
    SwitchState(&mEndGameResultsState);
}

// Settles the round at once and leaves the reveal to Update. With 5 matching pictures and bids of
// 3, 7, 5 and 9, the distances are 2, 2, 0 and 4: seat 2 wins and seat 3 loses. An index of -1
// means nobody, as for the loser when the bids are all exact.
void GlimsyBestGuess::BestGuessResultsState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    game->ActivateAllPlayers(false);
    const auto actual = static_cast<s32>(game->GetAcceptableCountOnTile(game->mCurrentCamera, game->mpCurrentCard));
    mTimer.Reset();
    mWinningPlayerIndex = -1;
    mLosingPlayerIndex = -1;
    s32 best = 0x7FFFFFFF;
    s32 worst = 0;
    for (u32 seat = 0; seat < controller->NumPlayers(); ++seat) {
        const GlimsyPlayer& player = game->mPlayers[seat];
        if (controller->IsResolvingRound() && player.mLives <= 0) {
            mScoreTable[seat] = 0;
            continue;
        }
        const s32 distance = std::abs(static_cast<s32>(player.mBid) - actual);
        // Ties keep the earlier seat; a loser must be off by something.
        if (distance < best) {
            best = distance;
            mWinningPlayerIndex = static_cast<s32>(seat);
        }
        if (distance > worst) {
            worst = distance;
            mLosingPlayerIndex = static_cast<s32>(seat);
        }
        mScoreTable[seat] = static_cast<s32>(player.mBid);
    }
    mTimer.CountDownSeconds(RESULTS_DURATION);
    controller->HideTimer();
    mPictureIndex = 0;
    mPopupTimer.CountDownMs(kFirstRevealMs);
    game->mFeInterface.OpenDoors();
    game->SelectZoomCamera(game->mCurrentCamera);
    bShowinWinner = false;
}

void GlimsyBestGuess::BestGuessResultsState::Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    mPopupTimer.Update();
    cHybridGlimsyPicture* picture = game->GetPictureOnCurrentTileByIndex(mPictureIndex);
    if (mPictureIndex < kTilePictures && picture != nullptr) {
        if (Stopped(mPopupTimer)) {
            const u32 answer =
                game->mpCurrentCard != nullptr ? game->mpCurrentCard->IsPictureAcceptable(static_cast<s32>(picture->mIdentifier)) : 0;
            if (answer != 0) {
                picture->mValid = 0;
                const cVector at = picture->mPosition.GetAxisW();
                game->mFeInterface.PositionAndPlaySmallScore(answer, at.x, at.y, at.z);
            } else {
                picture->mValid = 1;
            }
            gAudioInterface.PlaySFX("select_picture");
            mPopupTimer.CountDownMs(kRevealMs);
            ++mPictureIndex;
        }
        // Wound up again on each update of the reveal, so the full RESULTS_DURATION runs from the
        // last picture, however many there were.
        mTimer.CountDownSeconds(RESULTS_DURATION);
        return;
    }
    // Lets the award through once; without the flag PlayerWonCard would run on each update until
    // the timer stops.
    if (!bShowinWinner) {
        bShowinWinner = true;
        if (mWinningPlayerIndex >= 0) {
            controller->ShowWinner(static_cast<u32>(mWinningPlayerIndex), true);
            controller->PlayerWonCard(static_cast<u32>(mWinningPlayerIndex), game->mCurrentCardType);
        }
        game->SelectTileCamera(game->mCurrentCamera);
        game->mFeInterface.CloseDoors();
    }
    mTimer.Update();
    if (Stopped(mTimer)) {
        controller->OnEvent(eEventBiddingResultsDone);
    }
}

// The life is taken before EndTurn, so whatever EndTurn decides from lives already includes this
// loss.
void GlimsyBestGuess::BestGuessResultsState::Exit(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    if (controller->IsResolvingRound() && mLosingPlayerIndex >= 0) {
        game->PlayerLoseLife(static_cast<u32>(mLosingPlayerIndex));
    }
    controller->EndTurn();
}
