#pragma once
// The picture-search game's cards and decks.
// - A deck is one "gmds" file: "GMDS", the card type (u32), the card count N (u32), N card records of
//   406 bytes, then N words that the game uses as the deck's unused-card list (console addresses).
//   Everything is big-endian. A file shorter than 12 + 410 N bytes, with another magic or a card type
//   above 5 is refused with one line; a deck is read in place and never copied.
// - The manager keeps up to three decks per card type; a fourth file of a type is accepted and ignored.
//   Decks leave when their stream unloads them, and the unused-card list starts afresh at each load.
// - Draws come from the game-outcome random stream. Main thread only.
#include <cstddef>

#include "Common/Endian.h"
#include "Rill/RillAssetManager.h"
#include "platform/types.h"

class GlimsyCard {
public:
    enum CardType : s32 {
        eInvalidCard = -1,
        ePersonal = 0,     // green
        eOutbid = 1,       // red
        eFindItFirst = 2,  // blue
        eWordMatch = 3,    // yellow
        eSilhouette = 4,   // orange
        eSoundsLike = 5,   // purple
        eCardTypeMax = 6,
    };
    // "personal", "outbid", ... for traces; "no" for anything else.
    static const char* TypeName(CardType type);

    struct Association {
        Zeph::Endian::BigU16 PictureId;  // a picture entity's identifier
        Zeph::Endian::BigU16 TagCount;   // how many of that picture count; 0 in unused entries
    };

    static constexpr u32 kAcceptable = 80;
    static constexpr u32 kDebateable = 20;
    static constexpr u32 kKeySize = 64;

    // The tag count of the first entry naming the picture; 0 when none does.
    u32 IsPictureAcceptable(s32 pictureId) const;
    u32 IsPictureDebateable(s32 pictureId) const;
    // "GlimsyWord_%.4s" for a word card, else "GlimsyCard_%.4s", with the card's id.
    void GetStringKey(char (&key)[kKeySize]) const;
    // The card's localised text: its word, or the name of the entity that shows it.
    const char16_t* GetCardString() const;
    // The same text in 8-bit characters, at most 64 and a terminator (characters above 0xFF become '?').
    void GetDebugCardString(char (&out)[kKeySize + 1]) const;
    CardType GetType() const { return static_cast<CardType>(static_cast<u16>(mCardType)); }

    char mCardId[4];  // not terminated
    Zeph::Endian::BigU16 mCardType;
    Association mAcceptablePictures[kAcceptable];
    Association mDebateablePictures[kDebateable];
};
static_assert(sizeof(GlimsyCard) == 406);
static_assert(offsetof(GlimsyCard, mCardType) == 4 && offsetof(GlimsyCard, mAcceptablePictures) == 6 &&
              offsetof(GlimsyCard, mDebateablePictures) == 326);

// One loaded deck, read in place in its file's block.
class GlimsyDataset {
public:
    static constexpr u32 kHeaderSize = 12;
    static constexpr u32 kCardSize = 406;
    static constexpr u32 kUnusedEntrySize = 4;
    static constexpr u32 kNameSize = 256;

    // A card not yet drawn in this pass (marked used with `mark`); a new pass begins once all are
    // drawn. Null for a deck without cards.
    GlimsyCard* GetRandomUnusedCard(bool mark);
    // Takes the card out of this pass.
    void MarkCardAsUsed(const GlimsyCard* card);
    GlimsyCard* GetCard(u32 index) const { return index < mCount ? mpFirst + index : nullptr; }
    // The card of the unused list's entry; null once drawn.
    GlimsyCard* GetUnused(u32 index) const;
    void SetUnused(u32 index, GlimsyCard* card);

    u8* mpDataset = nullptr;  // the file's block; null while the slot is free
    GlimsyCard::CardType mDeckType = GlimsyCard::eInvalidCard;
    u32 mCount = 0;
    bool mbValid = false;
    GlimsyCard* mpFirst = nullptr;
    char mName[kNameSize] = {};
    u32 mUnusedCount = 0;
    // The block's tail: one 32-bit console address per card, possibly at a 2-byte boundary, so only
    // ever read and written byte-wise.
    u8* mpUnusedCards = nullptr;
};

class GlimsyDatasetManager {
public:
    static constexpr u32 kSlots = 3;

    // A deck of the type, the first loaded one twice as likely as each other (a silhouette card is
    // drawn from the find-it-first decks); null when none.
    GlimsyDataset* GetRandomDataset(GlimsyCard::CardType type);
    // An unused card of a random deck of the type, marked used; null when there is none.
    GlimsyCard* GetRandomCard(GlimsyCard::CardType type);
    // The deck into a free slot of its type (a true answer with no slot taken when all three are).
    // False, with one line, for a block that is not a valid deck.
    bool Add(u8* block, u32 size, const char* name);
    // Frees every slot holding the block.
    void Remove(const u8* block);
    // Some slot holds the block.
    bool Holds(const u8* block) const;
    // Tests only: every slot free.
    void Clear();
    u32 CountLoaded(GlimsyCard::CardType type) const;

    GlimsyDataset mDatasets[GlimsyCard::eCardTypeMax][kSlots];
};

extern GlimsyDatasetManager gGlimsyDatasetManager;

class GlimsyDatasetAssetHandler final : public cRillAssetHandler {
public:
    // The first word is "GMDS"; at an unload (size 0), a block the manager holds.
    bool IsType(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;
};

extern GlimsyDatasetAssetHandler gGlimsyDatasetAssetHandler;

// "gmds" with the asset manager, for the run.
void GlimsyDatasetAssetHandler_Init();
void GlimsyDatasetAssetHandler_DeInit();
