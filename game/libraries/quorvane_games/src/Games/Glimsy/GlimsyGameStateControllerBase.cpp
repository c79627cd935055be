/*
 * Runs the shared rules of a picture-search turn: it switches states, deals card types from a
 * shuffled bag, judges the pictures players select, and applies scores, statistics and time
 * penalties. The routines act on mpGameState and the current state's timer, and leave early or use
 * a fallback value when these are null. A select press becomes an arbitration decision, except in
 * the sounds-like search, which calls OnSelectSuccess or OnSelectFail directly. A time penalty
 * spans many steps: ActivateTimePenalty sets a target time and UpdatePenaltyTimer drives the clock
 * down towards it. The single-player scoring reaches the same data through the Glimsy instance.
 */
#include "Games/Glimsy/GlimsyGameStateControllerBase.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "DPR/GameShowManager.h"
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "DPR/StatsManager.h"
#include "Games/Glimsy/Glimsy.h"
#include "Games/Glimsy/GlimsyGame.h"
#include "Games/Glimsy/GlimsyTile.h"
#include "Profile/ISaveData.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrids/Quorvane/Glimsy/HybridGlimsy.h"
#include "input/InputManager.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

constexpr u32 kSelectMapping = 10;
constexpr const char* kWhirl = "timer_penalty_whirl";

// Positions of the letter and its digit in a letter picture's entity name.
constexpr std::size_t kLetterAt = 7;
constexpr std::size_t kDigitAt = 8;

// The mapping index is looked up in aInputMappings first, and the result picks the button in the
// seat's own input.
bool SelectPressed(const GlimsyPlayer& player) { return player.m_Input.aButtons[aInputMappings[kSelectMapping]].Pressed(); }

// GameTimer counts in milliseconds, so 12500 gives 12.5.
f32 SecondsLeft(const GameTimer& timer) { return static_cast<f32>(timer.m_Time) / 1000.0f; }

}  // namespace

// [SECTION] State switching and events

void GlimsyGameStateControllerBase::SwitchState(State* state) {
    if (mpCurrentState != nullptr) {
        mpCurrentState->Exit(mpGameState, this);
    }
    // The new state is stored before Enter runs, so anything Enter calls, such as
    // CurrentStateSecondsLeft, already reads the new state's timer. Exit above still sees the old
    // one. Passing null leaves the controller without a state, and passing the current state exits
    // and enters it again.
    mpCurrentState = state;
    if (state != nullptr) {
        state->Enter(mpGameState, this);
    }
}

void GlimsyGameStateControllerBase::OnEvent(GlimsyGameStateEvents event) {
    switch (event) {
        case eEventUpdate:
            UpdatePictureSelect();
            break;
        case eEventBeginTurn:
            // The reset goes to the member directly, whether or not it is the current state, so
            // the next blue card starts afresh even if the turn opens in another state.
            mPlayBlueCardState.Reset(mpGameState, this);
            break;
        default:
            break;
    }
}

// Zero without a game makes every loop over the seats in this class an empty one.
u32 GlimsyGameStateControllerBase::NumPlayers() const { return mpGameState != nullptr ? mpGameState->NumSeats() : 0; }

f32 GlimsyGameStateControllerBase::CurrentStateSecondsLeft() const {
    return mpCurrentState != nullptr ? SecondsLeft(mpCurrentState->mTimer) : 0.0f;
}

// [SECTION] Turns, cards and scores

void GlimsyGameStateControllerBase::BeginTurn() {
    if (mpGameState != nullptr) {
        for (u32 i = 0; i < NumPlayers(); ++i) {
            mpGameState->mPlayers[i].mbActive = false;
            mpGameState->mPlayers[i].mPicturesFound = 0;
        }
        mpGameState->mFeInterface.CloseDoors();
    }
    // Sent through the virtual OnEvent after the seats are cleared, so a mode that overrides it
    // finds the players inactive with no pictures found.
    OnEvent(eEventBeginTurn);
}

void GlimsyGameStateControllerBase::EndTurn() {
    if (mpGameState != nullptr) {
        mpGameState->mFeInterface.ShowArrows(false);
    }
    HideTimer();
}

GlimsyCard::CardType GlimsyGameStateControllerBase::GetRandomCardType() {
    if (mpGameState == nullptr) {
        return GlimsyCard::eInvalidCard;
    }
    GlimsyGame& game = *mpGameState;
    // The bag is refilled only once it is empty, which is what keeps a type from repeating before
    // the others of the table have been dealt. The fill stops at the array's size if the mode's
    // table is longer.
    if (game.mUnusedCardTypeCount == 0) {
        GlimsyCard::CardType* table = nullptr;
        u32 count = 0;
        GetAvailibleCards(&table, count);
        for (u32 i = 0; table != nullptr && i < count && game.mUnusedCardTypeCount < game.mUnusedCardTypes.size(); ++i) {
            game.mUnusedCardTypes[game.mUnusedCardTypeCount++] = table[i];
        }
        RandomNumberManager* random = RandomNumberManager::GetInstance();
        for (u32 i = 1; i < game.mUnusedCardTypeCount; ++i) {
            // Shuffles from the front, swapping each entry with one drawn from those up to it.
            // Without a random manager j equals i, so the swaps change nothing and the table keeps
            // its order.
            const s32 j = random != nullptr ? random->Rand(0, static_cast<s32>(i) + 1) : static_cast<s32>(i);
            std::swap(game.mUnusedCardTypes[i], game.mUnusedCardTypes[static_cast<u32>(j)]);
        }
        if (game.mUnusedCardTypeCount == 0) {
            return GlimsyCard::eInvalidCard;
        }
    }
    // Dealt from the end of the bag: an unshuffled table of A, B, C comes out as C, B, A. The
    // count is lowered first, so it is also the index of the card taken.
    return game.mUnusedCardTypes[--game.mUnusedCardTypeCount];
}

f32 GlimsyGameStateControllerBase::GetGameDuration() {
    const u32 items = mpGameState != nullptr ? mpGameState->mNumItemsToFind : 1;
    // The count becomes a float before 1 is subtracted, so an item count of 0 gives -1 and not a
    // huge unsigned number. Three items give 30 + 5 * 2 = 40 seconds, and a missing game counts as
    // one item.
    return GAME_PLAY_DURATION + MULTI_ITEM_TIME_INCREMENT * (static_cast<f32>(items) - 1.0f);
}

bool GlimsyGameStateControllerBase::IsPassThePad() { return mpGameState != nullptr && mpGameState->IsPassThePad(); }

void GlimsyGameStateControllerBase::ShowTimer(f32 seconds) {
    if (mpGameState != nullptr) {
        mpGameState->mFeInterface.ShowTimer(seconds);
    }
}

void GlimsyGameStateControllerBase::HideTimer() {
    if (mpGameState != nullptr) {
        mpGameState->mFeInterface.HideTimer();
    }
}

void GlimsyGameStateControllerBase::PlayerWonCard(u32 player, GlimsyCard::CardType type) {
    if (mpGameState != nullptr && player < GlimsyGame::kSeats) {
        mpGameState->mPlayers[player].CollectCard(type);
    }
    // The sound plays even when there is no game or the seat is out of range and no card is
    // collected.
    gAudioInterface.PlaySFX("card_win");
}

void GlimsyGameStateControllerBase::OnCardPlayed(s32 player, bool won) {
    const GlimsyOptions* options = mpGameState != nullptr ? mpGameState->mpOptions : nullptr;
    if (options == nullptr || options->gameMode > 1) {
        return;
    }
    s32 profile = player == -1 ? -1 : ISaveData::PlayerIndex_To_ProfileIndex(player);
    // Two cases end at the main player's profile: a caller passing -1 for the player, and a seat
    // whose lookup gives -1.
    if (profile == -1) {
        profile = ISaveData::mMainPlayer_ProfileIndex;
    }
    // Profiles 104 and beyond have no record.
    StatsManager_SaveData* record = gStatsManager_SaveData.Get(profile);
    if (record == nullptr || profile < 0) {
        return;
    }
    ++record->mGlimsyStats.mCardsPlayed;
    if (won) {
        ++record->mGlimsyStats.mCardsWon;
    }
}

void GlimsyGameStateControllerBase::ShowWinner(u32 player, bool showCard) {
    // The manager passes the reaction on only while the stage is up.
    gGameShowManager.PlayCrowdReaction(GameShowCommon::eCR_Cheer);
    const GlimsyOptions* options = mpGameState != nullptr ? mpGameState->mpOptions : nullptr;
    // The cheer has already been requested by now. Only the winner display is left out, either
    // without options or for a lone player in a game mode above 1.
    if (options == nullptr || (NumPlayers() <= 1 && options->gameMode > 1)) {
        return;
    }
    // A card type of -1 tells the display that no card goes with the winner.
    mpGameState->mFeInterface.PlayWinner(player, showCard ? static_cast<s32>(mpGameState->mCurrentCardType) : -1);
}

void GlimsyGameStateControllerBase::ShowLoser(u32) {
    // The draw is made whether or not a crowd is there to react.
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    // A draw of zero gives the gasp and anything else the ahh, which is also the choice without a
    // random manager.
    const bool ahh = random == nullptr || random->NonCriticalRand(0, 2) != 0;
    gGameShowManager.PlayCrowdReaction(ahh ? GameShowCommon::eCR_Ahh : GameShowCommon::eCR_Gasp);
}

// [SECTION] Picture selection

void GlimsyGameStateControllerBase::UpdatePictureSelect() {
    if (mpGameState == nullptr) {
        return;
    }
    GlimsyGame& game = *mpGameState;
    if (game.mFeInterface.AreDoorsOpen() && !game.IsFixedCameraMode()) {
        game.mFeInterface.ShowArrows(true);
    }
    for (u32 p = 0; p < NumPlayers(); ++p) {
        GlimsyPlayer& player = game.mPlayers[p];
        if (!SelectPressed(player)) {
            continue;
        }
        // Every select press is reported to the arbitration, even one with no picture under it or
        // from an inactive seat. The tests below only decide whether the press is also judged as a
        // selection.
        game.mArbitration.Dispute(p);
        cHybridGlimsyPicture* picture = player.mpCurrentSelection;
        // A picture that already carries a selection is not judged again, whichever seat chose it.
        if (picture == nullptr || !player.mbActive || picture->mSelected != cHybridGlimsyPicture::eNotSet ||
            game.mpCurrentCard == nullptr) {
            continue;
        }
        u32 acceptable = 0;
        u32 debatable = 0;
        if (game.mCurrentCardType == GlimsyCard::eWordMatch) {
            const char* name = picture->mpEntityName;
            // Names too short to hold the letter and its digit count for nothing.
            if (name != nullptr && std::strlen(name) > kDigitAt) {
                const auto letter = static_cast<unsigned char>(name[kLetterAt]);
                const auto digit = static_cast<unsigned char>(name[kDigitAt]);
                // The digit only has to be present for the name to count; its value is not used.
                // The letter alone is compared with the word.
                if (letter >= 'A' && letter <= 'z' && digit >= '0' && digit <= '9') {
                    const auto lower = [](unsigned char c) {
                        return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
                    };
                    // Letters are compared without regard to case, and every matching place in the
                    // word is cleared at once. With the word HELLO, a picture for L clears places
                    // 2 and 3 and gives an acceptable count of 2. A cleared place holds 0 and is
                    // skipped from then on, so a second L picture finds nothing.
                    for (u32 k = 0; k < 5; ++k) {
                        const auto wanted = static_cast<unsigned char>(game.mGlimsyWord[k]);
                        if (wanted != 0 && lower(wanted) == lower(letter)) {
                            game.mGlimsyWord[k] = 0;
                            game.mFeInterface.HideLetter(k);
                            ++acceptable;
                        }
                    }
                }
            }
        } else {
            acceptable = game.mpCurrentCard->IsPictureAcceptable(static_cast<s32>(picture->mIdentifier));
            debatable = game.mpCurrentCard->IsPictureDebateable(static_cast<s32>(picture->mIdentifier));
        }
        GlimsyArbitration::Decision& decision = game.mArbitration.mDecision;
        // The decision is shared by all seats, so it is reset before filling to keep values of an
        // earlier selection out. It must be complete before DecideResult is called.
        decision = GlimsyArbitration::Decision();
        decision.mPlayerIndex = p;
        decision.mAcceptableCount = acceptable;
        decision.mDebatableCount = debatable;
        decision.mPicture = picture;
        game.mArbitration.DecideResult(false);
    }
}

void GlimsyGameStateControllerBase::UpdateSoundsLikePictureSelect() {
    if (mpGameState == nullptr) {
        return;
    }
    GlimsyGame& game = *mpGameState;
    const auto* sought = dynamic_cast<const cHybridGlimsyPicture*>(game.mSoundsLikePicture.GetpHybrid());
    if (sought == nullptr) {
        return;
    }
    for (u32 p = 0; p < NumPlayers(); ++p) {
        GlimsyPlayer& player = game.mPlayers[p];
        cHybridGlimsyPicture* picture = player.mpCurrentSelection;
        if (!SelectPressed(player) || picture == nullptr || !player.mbActive || picture->mSelected != cHybridGlimsyPicture::eNotSet) {
            continue;
        }
        // The sounds are compared, not the pictures, so a different picture with the same audio
        // category and event is also a correct answer.
        const bool same = picture->mAudio.mCategory == sought->mAudio.mCategory && picture->mAudio.mEvent == sought->mAudio.mEvent;
        if (same) {
            OnSelectSuccess(p, picture, 1);
        } else {
            OnSelectFail(p, picture);
            // The clock is shared, so a wrong choice costs time only when a single player is
            // active. With more seats searching, one player's mistake does not shorten the others'
            // time.
            if (game.NumActivePlayers() == 1) {
                ActivateTimePenalty();
            }
        }
    }
}

void GlimsyGameStateControllerBase::UpdateMemoryMatchPictureSelect() {
    if (mpGameState == nullptr) {
        return;
    }
    GlimsyGame& game = *mpGameState;
    for (u32 p = 0; p < NumPlayers(); ++p) {
        GlimsyPlayer& player = game.mPlayers[p];
        cHybridGlimsyPicture* picture = player.mpCurrentSelection;
        // Unlike the other searches, this one tests the owner and not mSelected, so a picture one
        // seat has selected can still be chosen by another while it has no owner.
        if (!SelectPressed(player) || picture == nullptr || !player.mbActive || picture->mOwnerPlayer != -1) {
            continue;
        }
        u32 acceptable = 0;
        // Choosing one's own selected picture again still reaches the arbitration, but with an
        // acceptable count of 0. Otherwise the count is summed over the three cards, skipping
        // empty places.
        if (picture->mSelected != static_cast<cHybridGlimsyPicture::SelectedPlayer>(p)) {
            for (const GlimsyCard* card : mpCards) {
                if (card != nullptr) {
                    acceptable += card->IsPictureAcceptable(static_cast<s32>(picture->mIdentifier));
                }
            }
        }
        GlimsyArbitration::Decision& decision = game.mArbitration.mDecision;
        decision = GlimsyArbitration::Decision();
        decision.mPlayerIndex = p;
        decision.mAcceptableCount = acceptable;
        decision.mPicture = picture;
        game.mArbitration.DecideResult(false);
    }
}

bool GlimsyGameStateControllerBase::FindCards() {
    if (mpGameState == nullptr) {
        return false;
    }
    GlimsyDataset* deck = gGlimsyDatasetManager.GetRandomDataset(mpGameState->mCurrentCardType);
    if (deck == nullptr) {
        return false;
    }
    // Cards are sorted by the tile their entity lies on, up to three a tile, and the first tile to
    // fill its row becomes the host. Draws landing on tiles 2, 5, 2, 5, 2 stop at the fifth with
    // tile 2.
    GlimsyCard* buckets[8][3] = {};
    u32 counts[8] = {};
    s32 host = -1;
    // The number of draws is capped at the deck's size, so the search ends even when no tile ever
    // collects three cards.
    for (u32 draw = 0; draw < deck->mCount && host < 0; ++draw) {
        GlimsyCard* card = deck->GetRandomUnusedCard(true);
        if (card == nullptr) {
            continue;
        }
        char name[GlimsyCard::kKeySize + 1];
        card->GetDebugCardString(name);
        HybridRef ref;
        ref.Register(name);
        const auto* shown = dynamic_cast<const cHybridGlimsyCard*>(ref.GetpHybrid());
        ref.UnRegister();
        // An entity that is not a card gets 8, one past the last tile, and a negative tile turns
        // into a large unsigned number. The single test below rejects both.
        const u32 tile = shown != nullptr ? static_cast<u32>(shown->mTile) : 8u;
        // Cards of entities outside the eight tiles have no bucket.
        if (tile >= 8) {
            continue;
        }
        // Drawing does not mark a card as used here, so the same card may come up again. Without
        // this check one card could fill several places of a tile.
        bool already = false;
        for (u32 i = 0; i < counts[tile]; ++i) {
            already = already || buckets[tile][i] == card;
        }
        if (!already && counts[tile] < 3) {
            buckets[tile][counts[tile]++] = card;
            if (counts[tile] == 3) {
                host = static_cast<s32>(tile);
            }
        }
    }
    if (host < 0) {
        return false;
    }
    // mpCards is written and cards are marked as used only after a host is found. The cards drawn
    // for other tiles are not marked here.
    for (u32 i = 0; i < 3; ++i) {
        mpCards[i] = buckets[host][i];
        deck->MarkCardAsUsed(mpCards[i]);
    }
    mHostTile = static_cast<u32>(host);
    return true;
}

void GlimsyGameStateControllerBase::OnSelectSuccess(u32 player, cHybridGlimsyPicture* picture, u32 points) {
    if (picture == nullptr || mpGameState == nullptr || player >= GlimsyGame::kSeats) {
        return;
    }
    mpGameState->mPlayers[player].mPicturesFound += points;
    // The selection and mValid are written before OnClicked runs, so the picture reacts in its new
    // condition.
    picture->mSelected = static_cast<cHybridGlimsyPicture::SelectedPlayer>(player);
    picture->mValid = 0;
    picture->OnClicked();
    gAudioInterface.PlaySFX("correct_selection");
    // The small score appears at the picture only for a selection worth more than one point.
    if (points > 1) {
        const cVector at = picture->mPosition.GetAxisW();
        mpGameState->mFeInterface.PositionAndPlaySmallScore(points, at.x, at.y, at.z);
    }
    // The bonus is the same 15 whatever the points were. The base version of SinglePlayerBonus
    // does nothing, so it counts only in modes that override it.
    SinglePlayerBonus(player, MULTI_ITEM_BONUS);
}

void GlimsyGameStateControllerBase::OnSelectFail(u32 player, cHybridGlimsyPicture* picture) {
    if (picture == nullptr || mpGameState == nullptr || player >= GlimsyGame::kSeats) {
        return;
    }
    // A wrong picture is marked with the seat too, which makes the ordinary and sounds-like
    // searches ignore it while the mark stands.
    picture->mSelected = static_cast<cHybridGlimsyPicture::SelectedPlayer>(player);
    if (picture->mValid == 2) {
        picture->mValid = 1;
    }
    picture->OnClicked();
    gAudioInterface.PlaySFX("incorrect_selection");
    const GlimsyPlayer& seat = mpGameState->mPlayers[player];
    // Only a local seat with a controller assigned can rumble.
    if (seat.m_PlayerType == e_LOCAL_PLAYER && seat.m_ControllerIndex >= 0) {
        seat.RumbleController(SELECTFAIL_RUMBLE_DURATION, SELECTFAIL_RUMBLE_STRENGTH);
    }
    mpGameState->mFeInterface.TimerError();
}

// [SECTION] Time penalties

void GlimsyGameStateControllerBase::ActivateTimePenalty() {
    const f32 now = CurrentStateSecondsLeft();
    // The part of a running penalty still to be taken is carried over. At 25 s left the first
    // target is 18.5; a second mistake at 22 s has 3.5 s pending, so the target becomes 22 - 6.5 -
    // 3.5 = 12, which is 6.5 below the old one.
    const f32 pending = mTargetPenaltyTime != kNoPenalty ? now - mTargetPenaltyTime : 0.0f;
    mTargetPenaltyTime = now - (PENALTY_TIME + PENALTY_EFFECT_DURATION + pending);
    // A penalty reaching past the end is held at 0, so 5 s left gives 0 and not -1.5. This also
    // keeps a target from ever equalling kNoPenalty, which is -1. The penalty still runs, but the
    // whirl is not started and the tick is not muted.
    if (mTargetPenaltyTime < 0.0f) {
        mTargetPenaltyTime = 0.0f;
        return;
    }
    if (!gAudioInterface.IsSFXPlaying(kWhirl)) {
        gAudioInterface.PlaySFX(kWhirl);
    }
    if (mpGameState != nullptr) {
        mpGameState->mFeInterface.SetTimerTickSound(false);
    }
}

void GlimsyGameStateControllerBase::UpdatePenaltyTimer() {
    if (mTargetPenaltyTime == kNoPenalty) {
        return;
    }
    // This is the extra time taken in one step, on top of the clock's own running. The factor is 5
    // - 1.5 = 3.5, so a sim rate of 0.02 would take 0.07 s.
    const f32 step = Morwel::Clocks::Dispatcher::GetSimRate() * (PENALTY_TIME - PENALTY_EFFECT_DURATION);
    const f32 now = CurrentStateSecondsLeft();
    // The penalty ends when another cut would bring the clock within one step of the target, so
    // the clock is not pushed past it. Nothing is taken in this last call.
    if (now - step < mTargetPenaltyTime + step) {
        mTargetPenaltyTime = kNoPenalty;
        gAudioInterface.StopSFX(kWhirl);
        return;
    }
    UpdatePenaltyTime(step);
    // now was read before the cut, so taking two steps off it applies the end test above as the
    // next call would meet it. The tick thus comes back just before the penalty finishes.
    if (now - 2.0f * step < mTargetPenaltyTime + step && mpGameState != nullptr) {
        mpGameState->mFeInterface.SetTimerTickSound(true);
    }
}

void GlimsyGameStateControllerBase::UpdatePenaltyTime(f32 seconds) {
    if (mpCurrentState == nullptr) {
        return;
    }
    f32 left = CurrentStateSecondsLeft() - seconds;
    if (left < 0.0f) {
        left = 0.0f;
    }
    GameTimer& timer = mpCurrentState->mTimer;
    // The current state's own timer is restarted from the reduced time, so the state sees the loss
    // as an ordinary countdown.
    timer.CountDownSeconds(left);
    timer.ResetTickTime();
    if (mpGameState != nullptr && mpGameState->mFeInterface.IsTimerDisplayEnabled()) {
        // The display shows the second in progress: 12.3 gives 13, exactly 12 also gives 13, and 0
        // gives 1.
        mpGameState->mFeInterface.ShowTimer(std::floor(left) + 1.0f);
    }
}

// [SECTION] Single-player scoring

namespace {

// SinglePlayerScoring holds no pointer to its controller, so its methods find the game through the
// global instance and must cope with null.
GlimsyGame* RunningCore() {
    Glimsy* game = Glimsy::ms_pInstance;
    return game != nullptr ? &game->mGlimsyGame : nullptr;
}

}  // namespace

bool GlimsyGameStateControllerBase::SinglePlayerScoring::IsSinglePlayerOrGameshow() const {
    const GlimsyGame* core = RunningCore();
    return core != nullptr && core->mpOptions != nullptr && (core->NumSeats() == 1 || core->mpOptions->isGameShowMiniGame);
}

void GlimsyGameStateControllerBase::SinglePlayerScoring::OnStartGame() {
    mTurnScore = 0;
    GlimsyGame* core = RunningCore();
    if (core != nullptr && IsSinglePlayerOrGameshow()) {
        for (u32 i = 0; i < core->NumSeats(); ++i) {
            core->mFeInterface.SetScoreVisible(i, true);
        }
    }
}

void GlimsyGameStateControllerBase::SinglePlayerScoring::OnSetScore() {
    const GlimsyGame* core = RunningCore();
    const GlimsyGameStateControllerBase* controller = core != nullptr ? core->mpCurrentStateController : nullptr;
    const State* state = controller != nullptr ? controller->mpCurrentState : nullptr;
    // Part seconds are dropped, so 12999 ms scores 12. The value is kept for OnPlayerWonCard, so
    // this has to run first, while the play state is still current; after a switch it would read
    // the next state's clock.
    mTurnScore = state != nullptr ? static_cast<s32>(state->mTimer.m_Time / 1000) : 0;
}

void GlimsyGameStateControllerBase::SinglePlayerScoring::OnPlayerWonCard(u32 player, GlimsyCard::CardType) {
    GlimsyGame* core = RunningCore();
    if (core == nullptr || player >= GlimsyGame::kSeats || !IsSinglePlayerOrGameshow()) {
        return;
    }
    // Adds the score stored by the last OnSetScore and then shows the seat's new total. The stored
    // score is not cleared, so a second call would add it again.
    core->mPlayers[player].m_Score += static_cast<u32>(mTurnScore);
    core->mFeInterface.SetPlayerScore(player, core->mPlayers[player].m_Score);
}

u32 GlimsyGameStateControllerBase::SinglePlayerScoring::OnGetPlayerScore(u32 player) const {
    const GlimsyGame* core = RunningCore();
    return core != nullptr && player < GlimsyGame::kSeats ? core->mPlayers[player].m_Score : 0;
}

void GlimsyGameStateControllerBase::SinglePlayerScoring::OnAddBonus(u32 player, u32 bonus) {
    GlimsyGame* core = RunningCore();
    if (core != nullptr && player < GlimsyGame::kSeats && IsSinglePlayerOrGameshow()) {
        // Only the stored total changes here. The display receives it with the next
        // OnPlayerWonCard, which sends the whole score.
        core->mPlayers[player].m_Score += bonus;
    }
}
