/*
 * Keeps a seat's card tally and selection, and carries the highlight and effect along with the
 * selection. Init runs Reset, which binds the effect. SetSelection and UpdateSelectionEffect then
 * switch and place it, so the reset has to come first.
 */
#include "Games/Glimsy/GlimsyPlayer.h"

#include <cstdio>

#include "Games/Glimsy/Glimsy.h"
#include "hybrids/Quorvane/Glimsy/HybridGlimsy.h"
#include "hybrids/scripts/HybridScriptBase.h"

void GlimsyPlayer::Init(EPlayerType type, s32 controller, NetworkPlayer* network) {
    QuorvanePlayer::Init(type, controller, network);
    Reset();
    mbActive = false;
    mLives = 1;
}

void GlimsyPlayer::Reset() {
    m_Score = 0;
    for (GlimsyCard::CardType& card : mCardsCollected) {
        card = GlimsyCard::eInvalidCard;
    }
    mCardCount = 0;
    mpCurrentSelection = nullptr;
    if (!mSelectionEffect.IsBound()) {
        u32 seat = 0;
        if (Glimsy* game = Glimsy::ms_pInstance) {
            seat = game->mGlimsyGame.GetPlayerIndex(*this);
        }
        char name[32];
        std::snprintf(name, sizeof name, "SelectionEffect%u", seat + 1);
        mSelectionEffect.Register(name);
    }
    SetEffectsOn(false);
}

void GlimsyPlayer::SetEffectsOn(bool on) { cHybridScriptBase::SetBrisaEffectOn(mSelectionEffect, on); }

void GlimsyPlayer::CollectCard(GlimsyCard::CardType type) {
    // The count keeps rising past nine, so a reader of mCardsCollected must stop at kKeptCards,
    // not at mCardCount.
    if (mCardCount < kKeptCards) {
        mCardsCollected[mCardCount] = type;
    }
    ++mCardCount;
}

void GlimsyPlayer::SetSelection(cHybridGlimsyPicture* picture) {
    if (mpCurrentSelection != nullptr) {
        mpCurrentSelection->SetHighlighted(false);
    }
    mpCurrentSelection = picture;
    if (picture != nullptr) {
        picture->SetHighlighted(true);
    }
    UpdateSelectionEffect();
}

void GlimsyPlayer::UpdateSelectionEffect() {
    cHybridGlimsyPicture* picture = mpCurrentSelection;
    if (picture == nullptr || picture->mCurrentState == &picture->mPopInState) {
        SetEffectsOn(false);
        return;
    }
    const cMatrix matrix = EffectMatrix(picture->mPosition);
    // Switched on only when off, while the position is set on every call so that the effect
    // follows a moving picture.
    if (!cHybridScriptBase::IsBrisaEffectOn(mSelectionEffect)) {
        SetEffectsOn(true);
    }
    cHybridScriptBase::SetPosition(mSelectionEffect, matrix);
}

cMatrix GlimsyPlayer::EffectMatrix(const cMatrix& picture) {
    cMatrix matrix = picture;
    const cVector p = matrix.GetAxisW();
    cVector out(p.x, 0.0f, p.z);
    const f32 length = out.Length();
    // A picture at (3, 2, 4) lies 5 from the axis and moves by 0.27 * (0.6, 0, 0.8) to (3.162, 2,
    // 4.216). On the axis itself there is no outward direction, so it stays put and the division
    // by zero is avoided.
    if (length > 0.0f) {
        out = out / length;
    }
    matrix.SetAxisW(p + out * kEffectOffset);
    return matrix;
}
