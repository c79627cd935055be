#pragma once
// A seat of the picture-search game: the shell's player record with the seat's score, bid, lives, the
// cards it won and the picture it has selected, and a glowing effect ("SelectionEffect<n>" of seat
// n - 1) that sits just outside the selected picture. Main thread only.
#include "Games/Glimsy/GlimsyCard.h"
#include "Maths/cMatrix.h"
#include "QuorvanePlayer.h"
#include "hybrid_reference/HybridRef.h"

class cHybridGlimsyPicture;

class GlimsyPlayer : public QuorvanePlayer {
public:
    static constexpr u32 kKeptCards = 9;
    // How far outside its picture the effect sits, away from the world's vertical axis.
    static constexpr f32 kEffectOffset = 0.27f;

    // The base set-up, then Reset; inactive with one life.
    void Init(EPlayerType type, s32 controller, NetworkPlayer* network) override;
    // Score, cards and selection cleared; binds the seat's effect the first time and switches it off.
    // The bid, pictures found and lives are kept.
    void Reset();
    void SetEffectsOn(bool on);
    // Counts the card; the first nine types are kept in order.
    void CollectCard(GlimsyCard::CardType type);
    // The old selection loses its highlight, the new one (if any) gains it; the effect follows.
    void SetSelection(cHybridGlimsyPicture* picture);
    // Off without a selection or while the selection pops in; else on, just outside the picture.
    void UpdateSelectionEffect();
    // The picture's matrix moved kEffectOffset outwards, horizontally away from the world's vertical axis.
    static cMatrix EffectMatrix(const cMatrix& picture);

    bool mbActive = false;
    u32 m_Score = 0;
    u32 mBid = 0;
    u32 mPicturesFound = 0;
    s32 mLives = 1;
    u32 mCardCount = 0;
    GlimsyCard::CardType mCardsCollected[kKeptCards] = {
        GlimsyCard::eInvalidCard, GlimsyCard::eInvalidCard, GlimsyCard::eInvalidCard,
        GlimsyCard::eInvalidCard, GlimsyCard::eInvalidCard, GlimsyCard::eInvalidCard,
        GlimsyCard::eInvalidCard, GlimsyCard::eInvalidCard, GlimsyCard::eInvalidCard};
    HybridRef mSelectionEffect;
    cHybridGlimsyPicture* mpCurrentSelection = nullptr;
};
