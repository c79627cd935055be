/*
 * Presents a drawn card before the search and reveals the answers after a failed one.
 * ShowCardState fills the HUD according to the card type, sets the number of items to find where
 * the type dictates it, and waits on a timer; ShowCardStateFinished then chooses the play state.
 * The memory-match variant shows up to three cards on its own screen. The two answer states walk
 * the current tile's pictures and mark those the card accepts. Each state reports its end through
 * the controller's OnEvent, and the HUD may be absent, in which case its steps are skipped while
 * timers and counts carry on.
 */
#include <cstring>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyBidScreen.h"
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyHud_Base.h"
#include "Games/Glimsy/GlimsyGame.h"
#include "Games/Glimsy/GlimsyGameStateControllerBase.h"
#include "audio/AudioHelper.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrids/Quorvane/Glimsy/HybridGlimsy.h"

namespace {

constexpr u32 kPicturesOnATile = 70;
constexpr u32 kRevealMs = 50;
constexpr f32 kMemoryMatchShow = 5.0f;
constexpr f32 kAnswerDelay = 0.5f;

bool Stopped(const GameTimer& timer) { return timer.m_State == GameTimer::STATE_STOPPED; }

cFeGlimsyHud_Base* Hud() { return GlimsyFeInterface::ms_pHudScreen; }

// The image of a card or picture entity, or null.
const char* ImageOf(const Hybrid* entity) {
    if (const auto* card = dynamic_cast<const cHybridGlimsyCard*>(entity)) {
        return card->GetImageName();
    }
    if (const auto* picture = dynamic_cast<const cHybridGlimsyPicture*>(entity)) {
        return picture->GetImageName();
    }
    return nullptr;
}

// Empty for 0, else "find n x"; then the bar comes in.
void ShowInstruction(u32 n) {
    if (cFeGlimsyHud_Base* hud = Hud()) {
        hud->m_Instruction.ShowNumber(n);
    }
}

void ShowNumber(u32 n) {
    if (cFeGlimsyHud_Base* hud = Hud()) {
        hud->m_Numbers.SetNumber(n);
    }
}

void InstructionOutro() {
    if (cFeGlimsyHud_Base* hud = Hud()) {
        GlimsyHud::SendToPackage(hud->m_Instruction, FEMSG_Outro);
    }
}

void SetRollover(const Callback0<void>& callback) {
    if (cFeGlimsyHud_Base* hud = Hud()) {
        hud->mRolloverCallback = callback;
    }
}

cHybridGlimsyPicture* SoundsLikePicture(const GlimsyGame* game) {
    return dynamic_cast<cHybridGlimsyPicture*>(game->mBlueCardHybrid.GetpHybrid());
}

void BlendToShoutOut(cHybridGlimsyPicture* picture) {
    // A picture still popping in is left to finish that state.
    if (picture->mCurrentState != &picture->mPopInState) {
        picture->BlendTo(&picture->mShoutOutState);
    }
}

}  // namespace

// [SECTION] Card show

void GlimsyGameStateControllerBase::ShowCardState::RolloverCallback(const GlimsyGame* game) {
    cHybridGlimsyPicture* picture = SoundsLikePicture(game);
    // A rollover while the sound still plays is ignored, so the clip does not restart. The audio
    // snapshot set below lasts until SoundFinishedCallback puts the normal one back.
    if (picture == nullptr || picture->mAudio.IsPlaying()) {
        return;
    }
    picture->mAudio.PlayStreamed(AudioPriority::MEDIUM, MakeCallback(&SoundFinishedCallback, game));
    audio::helper::SetSnapshot(audio::helper::MakeHash("GlimsySoundsLike"), 200);
}

void GlimsyGameStateControllerBase::ShowCardState::SoundFinishedCallback(const GlimsyGame*) {
    audio::helper::SetSnapshot(audio::helper::MakeHash("Glimsy"), 500);
}

void GlimsyGameStateControllerBase::ShowCardState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase*) {
    mTimer.CountDownSeconds(SHOW_CARD_DURATION);
    const GlimsyCard::CardType type = game->mCurrentCardType;
    // An outbid card gets no hint here; in classic mode the bidding state raises it on entry.
    if (type != GlimsyCard::eOutbid) {
        game->mHints.OnShowCard(type);
    }
    cFeGlimsyHud_Base* hud = Hud();
    switch (type) {
        case GlimsyCard::eSilhouette:
        case GlimsyCard::eFindItFirst:
            // Has to precede the image lookup, which reads the entity through mBlueCardHybrid.
            // Silhouettes use the same reference as find-it-first cards.
            game->PrepareCard(game->mpCurrentCard, game->mBlueCardHybrid);
            if (hud != nullptr && game->mBlueCardHybrid.GetpHybrid() != nullptr) {
                hud->m_Cards.SetCardImage(ImageOf(game->mBlueCardHybrid.GetpHybrid()));
            }
            ShowNumber(0);
            ShowInstruction(0);
            game->mNumItemsToFind = 1;
            ShowCard();
            // The HUD keeps its callback from card to card, so every type other than sounds-like
            // clears it; otherwise an earlier card's sound would still answer a rollover.
            SetRollover(Callback0<void>());
            break;
        case GlimsyCard::eWordMatch:
            ShowCard();
            SetRollover(Callback0<void>());
            ShowNumber(0);
            ShowInstruction(0);
            ShowWord(game);
            break;
        case GlimsyCard::eSoundsLike:
            game->PrepareCard(game->mpCurrentCard, game->mBlueCardHybrid);
            if (hud != nullptr) {
                hud->m_Cards.SetCardColour(type);
            }
            ShowNumber(0);
            ShowInstruction(0);
            game->mNumItemsToFind = 1;
            ShowCard();
            SetRollover(MakeCallback(&RolloverCallback, static_cast<const GlimsyGame*>(game)));
            // Plays the sound once on entry, through the same path as a rollover. PrepareCard must
            // already have run, since the picture comes from mBlueCardHybrid.
            RolloverCallback(game);
            // Replaces the SHOW_CARD_DURATION set at the top. It is the longest the card stays up,
            // as Update cuts it short when the sound ends.
            mTimer.CountDownSeconds(RESULTS_DURATION);
            break;
        case GlimsyCard::ePersonal:
        case GlimsyCard::eOutbid:
            // These types do not set the number here; for an outbid card it is the winning bid
            // stored by the bidding state's Exit.
            ShowNumber(game->mNumItemsToFind);
            ShowInstruction(game->mNumItemsToFind);
            ShowCard();
            SetRollover(Callback0<void>());
            if (hud != nullptr && game->mpCurrentCard != nullptr) {
                hud->m_Cards.SetCardText(game->mpCurrentCard->GetCardString());
            }
            game->SelectSuitableTile(game->mpCurrentCard);
            break;
        default:
            break;
    }
    if (hud != nullptr) {
        hud->m_Cards.SetCardColour(type);
    }
    PlatformTrace("Glimsy: %s card shown for seat %u, %u to find, tile %d in view%s\n", GlimsyCard::TypeName(type),
                  game->mCurrentPlayer, game->mNumItemsToFind, static_cast<int>(game->mCurrentCamera),
                  hud != nullptr ? " on the HUD" : "");
}

void GlimsyGameStateControllerBase::ShowCardState::ShowCard() {
    if (cFeGlimsyHud_Base* hud = Hud()) {
        hud->m_Cards.ShowCard();
    }
}

void GlimsyGameStateControllerBase::ShowCardState::ShowWord(GlimsyGame* game) {
    char word[GlimsyCard::kKeySize + 1] = {};
    if (game->mpCurrentCard != nullptr) {
        game->mpCurrentCard->GetDebugCardString(word);
    }
    // The word buffer holds five letters; a longer word keeps its first five.
    u32 letters = 0;
    while (letters < sizeof game->mGlimsyWord && word[letters] != '\0') {
        ++letters;
    }
    // Zeroed first so that no letters of a longer earlier word remain. "CAT" leaves two zeros
    // behind it, but a five-letter word fills the buffer with no terminator, so readers must bound
    // their loops.
    std::memset(game->mGlimsyWord, 0, sizeof game->mGlimsyWord);
    std::memcpy(game->mGlimsyWord, word, letters);
    cFeGlimsyHud_Base* hud = Hud();
    for (u32 k = 0; hud != nullptr && k < letters; ++k) {
        hud->m_Cards.SetCardLetter(k, ImageOf(game->GetLetterHybrid(word[k])));
    }
    // Each letter is one item to find. This is set even without a HUD; with no card it is 0.
    game->mNumItemsToFind = letters;
    if (hud != nullptr) {
        hud->m_Cards.SetLength(letters);
    }
}

void GlimsyGameStateControllerBase::ShowCardState::Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    if (game->mCurrentCardType == GlimsyCard::eSoundsLike) {
        const cHybridGlimsyPicture* picture = SoundsLikePicture(game);
        // The show ends with the sound, and at once if the sound never started. Without a picture
        // the countdown alone decides.
        if (picture != nullptr && !picture->mAudio.IsPlaying()) {
            mTimer.ForceTimeOut();
        }
    }
    mTimer.Update();
    if (Stopped(mTimer)) {
        game->SelectTileCamera(game->mCurrentCamera);
        controller->OnEvent(eEventShowCardDone);
    }
}

void GlimsyGameStateControllerBase::ShowCardState::Exit(GlimsyGame* game, GlimsyGameStateControllerBase*) {
    cFeGlimsyHud_Base* hud = Hud();
    // Word cards are not docked.
    if (hud != nullptr && game->mCurrentCardType != GlimsyCard::eWordMatch) {
        hud->m_Cards.DockCard();
    }
    InstructionOutro();
    if (hud != nullptr && !game->mFeInterface.AreDoorsOpen()) {
        game->SetGlimsyWorldVisible(true);
    }
}

// Silhouette and sounds-like cards are played in the green state along with personal ones,
// although their entity sits in mBlueCardHybrid. Without a game or with an unknown type the state
// does not change.
void GlimsyGameStateControllerBase::ShowCardStateFinished() {
    if (mpGameState == nullptr) {
        return;
    }
    switch (mpGameState->mCurrentCardType) {
        case GlimsyCard::ePersonal:
        case GlimsyCard::eSilhouette:
        case GlimsyCard::eSoundsLike:
            SwitchState(&mPlayGreenCardState);
            break;
        case GlimsyCard::eOutbid:
            SwitchState(&mPlayRedCardState);
            break;
        case GlimsyCard::eFindItFirst:
            SwitchState(&mPlayBlueCardState);
            break;
        case GlimsyCard::eWordMatch:
            SwitchState(&mWordMatchPlayState);
            break;
        default:
            break;
    }
}

// [SECTION] Memory-match card show

void GlimsyGameStateControllerBase::MemoryMatchShowCardState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    mTimer.CountDownSeconds(kMemoryMatchShow);
    ShowNumber(0);
    cFeGlimsyMemoryMatchScreen* screen = GlimsyFeInterface::ms_pMemoryMatchScreen;
    for (u32 k = 0; k < 3; ++k) {
        const GlimsyCard* card = controller->mpCards[k];
        // An empty slot leaves its place on the screen untouched, yet the number to find stays 3.
        if (card == nullptr) {
            continue;
        }
        char name[GlimsyCard::kKeySize + 1];
        card->GetDebugCardString(name);
        // The reference is needed only to look up the image, under the card's text as the entity's
        // name. The image is read before UnRegister, while the reference still gives the entity.
        HybridRef ref;
        ref.Register(name);
        if (screen != nullptr && ref.GetpHybrid() != nullptr) {
            screen->SetCardImage(k, ImageOf(ref.GetpHybrid()));
        }
        if (screen != nullptr) {
            screen->SetBlueCard(k);
        }
        ref.UnRegister();
    }
    game->mNumItemsToFind = 3;
    if (screen != nullptr) {
        screen->PlayCardIntro(0);
    }
    // The view rests on the host tile during the show; Update returns it to the current tile when
    // the time is up.
    game->SelectTileCamera(static_cast<s32>(controller->mHostTile));
    game->mHints.OnShowCard(game->mCurrentCardType);
}

void GlimsyGameStateControllerBase::MemoryMatchShowCardState::Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    mTimer.Update();
    if (Stopped(mTimer)) {
        game->SelectTileCamera(game->mCurrentCamera);
        controller->OnEvent(eEventShowCardDone);
    }
}

void GlimsyGameStateControllerBase::MemoryMatchShowCardState::Exit(GlimsyGame* game, GlimsyGameStateControllerBase*) {
    InstructionOutro();
    game->SetGlimsyWorldVisible(true);
}

// [SECTION] The answers of a failed search

void GlimsyGameStateControllerBase::ShowAcceptableState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase*) {
    game->ActivateAllPlayers(false);
    mPopupTimer.CountDownMs(kRevealMs);
    mPictureIndex = 0;
}

void GlimsyGameStateControllerBase::ShowAcceptableState::Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    mPopupTimer.Update();
    cHybridGlimsyPicture* picture = game->GetPictureOnCurrentTileByIndex(mPictureIndex);
    // Pictures are taken in index order, one per expiry of the 50 ms timer, so a full tile of 70
    // needs at least 3.5 s. The first missing picture, or the lack of a card, ends the reveal.
    if (mPictureIndex < kPicturesOnATile && picture != nullptr && game->mpCurrentCard != nullptr) {
        if (Stopped(mPopupTimer)) {
            if (game->mpCurrentCard->IsPictureAcceptable(static_cast<s32>(picture->mIdentifier)) != 0) {
                // mValid is 0 for a picture the card accepts and 1 for the others, so its sense
                // here is the reverse of its name.
                picture->mValid = 0;
                BlendToShoutOut(picture);
            } else {
                picture->mValid = 1;
                gAudioInterface.PlaySFX("select_picture");
            }
            mPopupTimer.CountDownMs(kRevealMs);
            ++mPictureIndex;
        }
        // Restarted in every step of the reveal, so the closing pause is counted from the last
        // picture and not from the state's start.
        mTimer.CountDownSeconds(RESULTS_DURATION);
        return;
    }
    mTimer.Update();
    if (Stopped(mTimer)) {
        controller->OnEvent(eEventShowAcceptableDone);
    }
}

void GlimsyGameStateControllerBase::ShowAnswerState::Enter(GlimsyGame* game, GlimsyGameStateControllerBase*) {
    game->ActivateAllPlayers(false);
    mTimer.CountDownSeconds(RESULTS_DURATION);
    mPopupTimer.CountDownSeconds(kAnswerDelay);
    mpPicture = nullptr;
    // Stops at the first picture on the tile that the card accepts; if there is none, mpPicture
    // stays null and Update ends the state in its first step.
    for (u32 i = 0; i < kPicturesOnATile && mpPicture == nullptr && game->mpCurrentCard != nullptr; ++i) {
        cHybridGlimsyPicture* picture = game->GetPictureOnCurrentTileByIndex(i);
        if (picture != nullptr && game->mpCurrentCard->IsPictureAcceptable(static_cast<s32>(picture->mIdentifier)) != 0) {
            mpPicture = picture;
        }
    }
}

void GlimsyGameStateControllerBase::ShowAnswerState::Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) {
    mPopupTimer.Update();
    if (Stopped(mPopupTimer) && mpPicture != nullptr) {
        game->SelectPictureZoomCamera(mpPicture->mPosition.GetAxisW());
        mpPicture->SetHighlighted(true);
        BlendToShoutOut(mpPicture);
        // Keeps the zoom and highlight from being repeated in each step. mTimer was started on
        // entry with the same length, half a second before this restart, so it runs out first and
        // ends the state.
        mPopupTimer.CountDownSeconds(RESULTS_DURATION);
    }
    mTimer.Update();
    if (Stopped(mTimer) || mpPicture == nullptr) {
        controller->OnEvent(eEventShowAnswerDone);
    }
}

void GlimsyGameStateControllerBase::ShowAnswerState::Exit(GlimsyGame*, GlimsyGameStateControllerBase*) {
    // Undoes the highlight, which would otherwise stay on the picture after the state has ended.
    if (mpPicture != nullptr) {
        mpPicture->SetHighlighted(false);
    }
}
