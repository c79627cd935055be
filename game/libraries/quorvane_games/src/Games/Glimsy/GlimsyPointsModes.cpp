/*
 * Runs the turn loop of three score-based game modes, each as a controller that answers events by
 * switching states. A game start clears the turn count and leads to passing the pad; after that a
 * card is drawn and shown, the search is played, its score is fixed and the results follow. The
 * end of a turn raises mTurnCount, which CheckForEndGame turns into rounds, and the end-of-game
 * results lead back to passing the pad for the next turn. mTurnScore links the two halves of a
 * turn: SetScore fills it when the search ends, and PlayerWonCard pays it out.
 */
#include "Games/Glimsy/GlimsyGame.h"
#include "Games/Glimsy/GlimsyModes.h"
#include "QuorvaneGameOptions.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

// Indexed by the mode's distance from eQuickDrawBlue, so the order here must follow the mode
// values and agree with the types chosen in StartQuickdrawTurn.
GlimsyCard::CardType gQuickdrawModeCards[] = {GlimsyCard::eFindItFirst, GlimsyCard::ePersonal, GlimsyCard::eOutbid,
                                              GlimsyCard::eSilhouette};
GlimsyCard::CardType gMemoryMatchModeCards[] = {GlimsyCard::eFindItFirst};
GlimsyCard::CardType gWordMatchModeCards[] = {GlimsyCard::eWordMatch};

// Without a random number manager the result is always the low bound, so callers must pass a low
// value that is usable by itself.
s32 Rand(s32 low, s32 high) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->Rand(low, high) : low;
}

// An unknown seat or an absent game counts as zero points, so the score getters need no checks of
// their own.
u32 Points(const GlimsyGame* game, u32 player) {
    return game != nullptr && player < GlimsyGame::kSeats ? game->mPlayers[player].m_Score : 0;
}

GlimsyCard::CardType CurrentType(const GlimsyGame* game) {
    return game != nullptr ? game->mCurrentCardType : GlimsyCard::eInvalidCard;
}

void ShowScores(GlimsyGame& game, u32 players) {
    for (u32 seat = 0; seat < players; ++seat) {
        game.mFeInterface.SetScoreVisible(seat, true);
    }
}

}  // namespace

// [SECTION] Quick draw

void GlimsyQuickdraw::OnEvent(GlimsyGameStateEvents event) {
    switch (event) {
        case eEventStartGame:
            OnStartGame();
            SwitchState(&mPassThePadState);
            break;
        // An early end takes the same path as finished results, so it also counts as a turn.
        case eEventEndGame:
        case eEventBlueCardResultsDone:
        case eEventRedCardResultsDone:
        case eEventGreenCardResultsDone:
            OnEndTurn();
            break;
        case eEventPassThePadDone:
            StartQuickdrawTurn();
            break;
        case eEventBiddingDone:
            SwitchState(&mBiddingResultsState);
            break;
        case eEventBiddingResultsDone:
        case eEventBlueCardPassPadDone:
            SwitchState(&mShowCardState);
            break;
        case eEventShowCardDone:
            OnStartTurn();
            break;
        case eEventBlueCardDone:
            // The score is fixed before the state changes, because PlayerWonCard pays whatever
            // mTurnScore holds at that time.
            SetScore();
            SwitchAfterBlueSearch(&mPlayBlueCardResultsState);
            break;
        case eEventBlueCardNextPlayer:
            SetScore();
            SwitchAfterBlueSearch(&mPlayBlueCardPassPad);
            break;
        case eEventRedCardDone:
            SetScore();
            SwitchState(&mPlayRedCardResultsState);
            break;
        case eEventGreenCardDone:
            SetScore();
            SwitchState(&mPlayGreenCardResultsState);
            break;
        case eEventShowAnswerDone:
            // The state to go on to is read from mShowAnswerState, so it has to be stored there
            // before this event arrives.
            SwitchState(mShowAnswerState.mNextState);
            break;
        case eEventEndGameResultsDone:
            SwitchState(&mPassThePadState);
            mpGameState->mFeInterface.EnableRoundText(false);
            break;
        default:
            GlimsyGameStateControllerBase::OnEvent(event);
            break;
    }
}

void GlimsyQuickdraw::GetAvailibleCards(GlimsyCard::CardType** types, u32& count) {
    const s32 mode = mpGameState != nullptr ? mpGameState->mCurrentGameMode : -1;
    if (mode >= GlimsyGame::eQuickDrawBlue && mode <= GlimsyGame::eQuickDrawOrange) {
        *types = &gQuickdrawModeCards[mode - GlimsyGame::eQuickDrawBlue];
    }
    // The caller gets a list of one: a pointer to the mode's own entry in the table, not to the
    // table's start.
    count = 1;
}

u32 GlimsyQuickdraw::GetPlayerScore(u32 player) { return Points(mpGameState, player); }

void GlimsyQuickdraw::SinglePlayerBonus(u32 player, u32 bonus) {
    // Only the personal and outbid cards, drawn in the green and red modes, earn this bonus.
    // Without a game the type is eInvalidCard and the bonus is dropped.
    const GlimsyCard::CardType type = CurrentType(mpGameState);
    if (type == GlimsyCard::ePersonal || type == GlimsyCard::eOutbid) {
        mSinglePlayerScoring.OnAddBonus(player, bonus);
    }
}

bool GlimsyQuickdraw::CheckForEndGame(u32&) {
    const u32 n = NumLivingPlayers();
    // Nobody left to play a round: nothing more can be decided.
    if (n == 0) {
        return true;
    }
    const u32 turns = static_cast<u32>(mTurnCount);
    // Integer division counts full rounds only: with 2 living players, 5 turns give 2 rounds and 6
    // give 3, which ends a three-round game.
    const u32 rounds = turns / n;
    if (!IsResolvingRound()) {
        return rounds == GetNumRounds();
    }
    // A resolving round needs a single leader. Scores 5, 5, 3 end as a tie, while 5, 5, 8 clear
    // the tie when 8 takes the lead. Starting from zero means that a table of zeros has no winner.
    u32 best = 0;
    bool tie = false;
    for (u32 seat = 0; seat < NumPlayers(); ++seat) {
        const u32 score = mpGameState->mPlayers[seat].m_Score;
        if (score > best) {
            best = score;
            tie = false;
        } else if (score == best) {
            tie = true;
        }
    }
    // The turn count must also divide evenly by the living players, so that nobody wins before the
    // others have had their turn in the round.
    return best > 0 && !tie && rounds != 0 && turns % n == 0;
}

void GlimsyQuickdraw::PlayerWonCard(u32 player, GlimsyCard::CardType) { AddSpeedPoints(player, mTurnScore); }

f32 GlimsyQuickdraw::GetGameDuration() {
    const s32 mode = mpGameState != nullptr ? mpGameState->mCurrentGameMode : -1;
    if (mode == GlimsyGame::eQuickDrawBlue || mode == GlimsyGame::eQuickDrawOrange) {
        return kShortDuration;
    }
    return GlimsyGameStateControllerBase::GetGameDuration();
}

bool GlimsyQuickdraw::IsPassThePad() {
    // The blue mode answers false whatever the base class says; the other modes leave the choice
    // to it.
    if (mpGameState != nullptr && mpGameState->mCurrentGameMode == GlimsyGame::eQuickDrawBlue) {
        return false;
    }
    return GlimsyGameStateControllerBase::IsPassThePad();
}

u32 GlimsyQuickdraw::GetNumRounds() {
    const s32 mode = mpGameState != nullptr ? mpGameState->mCurrentGameMode : -1;
    const bool shortMode = mode == GlimsyGame::eQuickDrawBlue || mode == GlimsyGame::eQuickDrawOrange;
    // With no game the mode is -1, so shortMode is false and the pointer is not followed.
    return shortMode && mpGameState->IsVeriVuzadAvuzi() ? 3 : 1;
}

void GlimsyQuickdraw::OnStartGame() {
    GlimsyGame& game = *mpGameState;
    mTurnCount = 0;
    mTurnScore = 0;
    ShowScores(game, NumPlayers());
    // In a resolving round, seats without lives are shown as disabled; NumPlayers still counts
    // them, so the loop visits them too.
    if (IsResolvingRound()) {
        for (u32 seat = 0; seat < NumPlayers(); ++seat) {
            game.mFeInterface.SetPlayerEnabled(seat, game.mPlayers[seat].mLives > 0);
        }
    }
    switch (game.mCurrentGameMode) {
        case GlimsyGame::eQuickDrawGreen:
        case GlimsyGame::eQuickDrawRed:
            // Chosen once at the start of the game, not per turn, so each player faces the same
            // number. It falls back to 1 without a random number manager.
            game.mNumItemsToFind = static_cast<u32>(Rand(1, 7));
            break;
        case GlimsyGame::eQuickDrawBlue:
        case GlimsyGame::eQuickDrawOrange:
            game.mNumItemsToFind = 1;
            break;
        default:
            break;
    }
}

void GlimsyQuickdraw::StartQuickdrawTurn() {
    BeginTurn();
    GlimsyGame& game = *mpGameState;
    GlimsyCard::CardType type = GlimsyCard::eInvalidCard;
    switch (game.mCurrentGameMode) {
        case GlimsyGame::eQuickDrawBlue:
            type = GlimsyCard::eFindItFirst;
            break;
        case GlimsyGame::eQuickDrawGreen:
            type = GlimsyCard::ePersonal;
            break;
        case GlimsyGame::eQuickDrawOrange:
            game.mFeInterface.SetSilhouette(true);
            type = GlimsyCard::eSilhouette;
            break;
        case GlimsyGame::eQuickDrawRed:
            type = GlimsyCard::eOutbid;
            break;
        default:
            return;
    }
    // The type is stored before the draw, so DrawNewCard runs with this mode's type already in
    // place.
    game.mCurrentCardType = type;
    game.DrawNewCard();
    // Outbid cards go through bidding first and reach the show state once the bidding results are
    // done. The cast gives both branches of the conditional one common pointer type.
    SwitchState(type == GlimsyCard::eOutbid ? static_cast<State*>(&mBiddingState) : &mShowCardState);
}

void GlimsyQuickdraw::OnStartTurn() {
    GlimsyGame& game = *mpGameState;
    ShowCardStateFinished();
    const s32 mode = game.mCurrentGameMode;
    // For a lone player each turn is a round, so turn count 0 reads as round 1 of 3. The literal 3
    // has to stay in step with GetNumRounds. The text is switched off again when the end-of-game
    // results are done.
    if ((mode == GlimsyGame::eQuickDrawBlue || mode == GlimsyGame::eQuickDrawOrange) && NumPlayers() == 1) {
        game.mFeInterface.EnableRoundText(true);
        game.mFeInterface.SetRoundText(static_cast<u32>(mTurnCount) + 1, 3);
    }
    // This asks the base class directly, not the override, so the blue mode's fixed false has no
    // effect here.
    if (GlimsyGameStateControllerBase::IsPassThePad()) {
        game.ActivateAllPlayers(false);
        game.mPlayers[game.mCurrentPlayer].mbActive = true;
    }
}

void GlimsyQuickdraw::OnEndTurn() {
    // Counted before the switch, so an end check made from the results state onwards includes the
    // turn just played.
    ++mTurnCount;
    SwitchState(&mEndGameResultsState);
    // Undoes the silhouette display that StartQuickdrawTurn switched on for this mode.
    if (mpGameState->mCurrentGameMode == GlimsyGame::eQuickDrawOrange) {
        mpGameState->mFeInterface.SetSilhouette(false);
    }
}

// Takes the speed score once, as the search ends, so time spent on later screens can't alter what
// a winner is paid.
void GlimsyQuickdraw::SetScore() { mTurnScore = SpeedScore(); }

// [SECTION] Memory match

void GlimsyMemoryMatch::OnEvent(GlimsyGameStateEvents event) {
    switch (event) {
        case eEventStartGame:
            OnStartGame();
            SwitchState(&mPassThePadState);
            break;
        case eEventEndGame:
        case eEventBlueCardResultsDone:
        case eEventGreenCardResultsDone:
            OnEndTurn();
            break;
        case eEventPassThePadDone:
            StartMemoryMatchTurn();
            break;
        case eEventBiddingDone:
            SwitchState(&mBiddingResultsState);
            break;
        case eEventBiddingResultsDone:
        case eEventBlueCardPassPadDone:
            SwitchState(&mMemoryMatchShowCardState);
            break;
        // Unlike quick draw, this mode handles the update event itself, with its own picture
        // selection, and doesn't pass it to the base class.
        case eEventUpdate:
            UpdateMemoryMatchPictureSelect();
            break;
        case eEventShowCardDone:
            OnStartTurn();
            break;
        case eEventBlueCardDone:
            SetScore();
            SwitchState(&mPlayBlueCardResultsState);
            break;
        case eEventBlueCardNextPlayer:
            SetScore();
            SwitchState(&mPlayBlueCardPassPad);
            break;
        case eEventGreenCardDone:
            SetScore();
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

void GlimsyMemoryMatch::GetAvailibleCards(GlimsyCard::CardType** types, u32& count) {
    *types = gMemoryMatchModeCards;
    count = 1;
}

u32 GlimsyMemoryMatch::GetPlayerScore(u32 player) { return Points(mpGameState, player); }

void GlimsyMemoryMatch::SinglePlayerBonus(u32 player, u32 bonus) {
    if (CurrentType(mpGameState) == GlimsyCard::eFindItFirst) {
        mSinglePlayerScoring.OnAddBonus(player, bonus);
    }
}

bool GlimsyMemoryMatch::CheckForEndGame(u32&) {
    // One turn for each living player: with 3 of them, turns 0 to 2 divide to 0 and the third
    // finished turn gives 1. The zero test comes first to guard the division.
    const u32 n = NumLivingPlayers();
    // Nobody left to take a turn: the game is over.
    return n == 0 || static_cast<u32>(mTurnCount) / n == 1;
}

void GlimsyMemoryMatch::PlayerWonCard(u32 player, GlimsyCard::CardType) { AddSpeedPoints(player, mTurnScore); }

void GlimsyMemoryMatch::OnStartGame() {
    mTurnCount = 0;
    mTurnScore = 0;
    ShowScores(*mpGameState, NumPlayers());
    mpGameState->mFeInterface.EnterMemoryMatchScreen();
}

void GlimsyMemoryMatch::StartMemoryMatchTurn() {
    BeginTurn();
    GlimsyGame& game = *mpGameState;
    game.mCurrentCardType = GetRandomCardType();
    // This mode works from the set in mpCards, so the single current card is cleared.
    game.mpCurrentCard = nullptr;
    if (!FindCards()) {
        // Nothing to show: the turn ends as not found rather than on the last turn's cards.
        for (GlimsyCard*& card : mpCards) {
            card = nullptr;
        }
        game.mNumItemsToFind = 3;
        // Going straight to the results still leads to OnEndTurn, so a failed search for cards
        // uses up a turn and the game can reach its end.
        SwitchState(&mPlayBlueCardResultsState);
        return;
    }
    SwitchState(&mMemoryMatchShowCardState);
    game.mNumItemsToFind = 3;
}

void GlimsyMemoryMatch::OnStartTurn() {
    ShowCardStateFinished();
    if (GlimsyGameStateControllerBase::IsPassThePad()) {
        GlimsyGame& game = *mpGameState;
        // All seats are switched off before the current one is switched on, which leaves exactly
        // one active among those playing.
        for (u32 seat = 0; seat < NumPlayers(); ++seat) {
            game.mPlayers[seat].mbActive = false;
        }
        game.mPlayers[game.mCurrentPlayer].mbActive = true;
    }
}

void GlimsyMemoryMatch::OnEndTurn() {
    ++mTurnCount;
    SwitchState(&mEndGameResultsState);
}

void GlimsyMemoryMatch::SetScore() { mTurnScore = SpeedScore(); }

// [SECTION] Word match

void GlimsyWordMatch::OnEvent(GlimsyGameStateEvents event) {
    switch (event) {
        case eEventStartGame:
            OnStartGame();
            SwitchState(&mPassThePadState);
            break;
        case eEventEndGame:
        case eEventWordMatchResultsDone:
            OnEndTurn();
            break;
        case eEventPassThePadDone:
            // The card is drawn before the switch, so the show state starts with this turn's card.
            StartWordMatchTurn();
            SwitchState(&mShowCardState);
            break;
        case eEventUpdate:
            UpdatePictureSelect();
            break;
        case eEventShowCardDone:
            SwitchState(&mWordMatchPlayState);
            break;
        case eEventBeginTurn:
            // The blue card state is reset here without being switched to; the word game plays in
            // mWordMatchPlayState.
            mPlayBlueCardState.Reset(mpGameState, this);
            break;
        case eEventWordMatchPlayDone:
            SetScore();
            SwitchState(&mWordMatchResultsState);
            break;
        case eEventEndGameResultsDone:
            SwitchState(&mPassThePadState);
            break;
        default:
            // The word game answers only its own turn's events.
            break;
    }
}

void GlimsyWordMatch::GetAvailibleCards(GlimsyCard::CardType** types, u32& count) {
    *types = gWordMatchModeCards;
    count = 1;
}

u32 GlimsyWordMatch::GetPlayerScore(u32 player) { return Points(mpGameState, player); }

void GlimsyWordMatch::SinglePlayerBonus(u32 player, u32 bonus) {
    if (CurrentType(mpGameState) == GlimsyCard::eWordMatch) {
        mSinglePlayerScoring.OnAddBonus(player, bonus);
    }
}

bool GlimsyWordMatch::CheckForEndGame(u32&) {
    // Counts all players, not just the living ones as the other two modes do: 4 players need 4
    // turns, whatever their lives.
    const u32 n = NumPlayers();
    return n == 0 || mTurnCount / n == 1;
}

void GlimsyWordMatch::PlayerWonCard(u32 player, GlimsyCard::CardType) { AddSpeedPoints(player, mTurnScore); }

void GlimsyWordMatch::OnStartGame() {
    mTurnCount = 0;
    mTurnScore = 0;
    ShowScores(*mpGameState, NumPlayers());
}

void GlimsyWordMatch::StartWordMatchTurn() {
    BeginTurn();
    GlimsyGame& game = *mpGameState;
    // As in quick draw, the type has to be set before the card is drawn.
    game.mCurrentCardType = GetRandomCardType();
    game.DrawNewCard();
    // Without a random number manager the camera choice is 0 every turn.
    game.SelectTileCamera(Rand(0, 8));
}

void GlimsyWordMatch::OnEndTurn() {
    ++mTurnCount;
    SwitchState(&mEndGameResultsState);
}

void GlimsyWordMatch::SetScore() { mTurnScore = SpeedScore(); }
