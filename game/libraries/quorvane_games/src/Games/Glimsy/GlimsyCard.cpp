/*
 * Keeps the loaded card decks and draws cards from them at random without repeats within a pass.
 * The asset handler passes a streamed block to the manager's Add, which validates it and points a
 * free slot of the card type's row into it; DeInit frees the slot again. A draw first picks a
 * deck, then one of its undrawn cards, and clears that card's entry in the list at the block's
 * tail. Slots only borrow the block, so it must stay in memory until Remove has run.
 */
#include "Games/Glimsy/GlimsyCard.h"

#include <cstdio>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "platform/console_memory.h"
#include "presentation/StringManager.h"
#include "random_number_manager/RandomNumberManager.h"

GlimsyDatasetManager gGlimsyDatasetManager;
GlimsyDatasetAssetHandler gGlimsyDatasetAssetHandler;

namespace {

constexpr char kMagic[4] = {'G', 'M', 'D', 'S'};

// The first match decides, even if its count is 0. Identifiers are widened from 16 unsigned bits,
// so a negative id or one above 65535 matches nothing.
u32 FirstTagCount(const GlimsyCard::Association* entries, u32 count, s32 pictureId) {
    for (u32 i = 0; i < count; ++i) {
        if (static_cast<s32>(static_cast<u16>(entries[i].PictureId)) == pictureId) {
            return entries[i].TagCount;
        }
    }
    return 0;
}

// The upper bound is exclusive. Without a generator the answer is lo, so draws then take the first
// deck and its first undrawn card.
s32 Rand(s32 lo, s32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->Rand(lo, hi) : lo;
}

}  // namespace

u32 GlimsyCard::IsPictureAcceptable(s32 pictureId) const { return FirstTagCount(mAcceptablePictures, kAcceptable, pictureId); }

u32 GlimsyCard::IsPictureDebateable(s32 pictureId) const { return FirstTagCount(mDebateablePictures, kDebateable, pictureId); }

void GlimsyCard::GetStringKey(char (&key)[kKeySize]) const {
    // The precision of 4 is required: mCardId has no terminator, and a plain %s would read on into
    // the card type.
    std::snprintf(key, sizeof key, GetType() == eWordMatch ? "GlimsyWord_%.4s" : "GlimsyCard_%.4s", mCardId);
}

const char16_t* GlimsyCard::GetCardString() const {
    char key[kKeySize];
    GetStringKey(key);
    return StringManager::Manager::m_Singleton.GetString(key);
}

const char* GlimsyCard::TypeName(CardType type) {
    static constexpr const char* kNames[eCardTypeMax] = {"personal", "outbid", "find-it-first", "word", "silhouette", "sounds-like"};
    return type >= 0 && type < eCardTypeMax ? kNames[type] : "no";
}

void GlimsyCard::GetDebugCardString(char (&out)[kKeySize + 1]) const {
    const char16_t* text = GetCardString();
    u32 n = 0;
    for (; text != nullptr && text[n] != 0 && n < kKeySize; ++n) {
        out[n] = text[n] <= 0xFF ? static_cast<char>(text[n]) : '?';
    }
    out[n] = '\0';
}

// Copied byte-wise because the list may be misaligned: with one card it starts at 12 + 406 = 418,
// which is not a multiple of 4. The index is not checked; callers keep it below mCount.
GlimsyCard* GlimsyDataset::GetUnused(u32 index) const {
    Ptr32<GlimsyCard> entry;
    std::memcpy(&entry, mpUnusedCards + index * kUnusedEntrySize, sizeof entry);
    return entry.Get();
}

void GlimsyDataset::SetUnused(u32 index, GlimsyCard* card) {
    const Ptr32<GlimsyCard> entry(card);
    std::memcpy(mpUnusedCards + index * kUnusedEntrySize, &entry, sizeof entry);
}

GlimsyCard* GlimsyDataset::GetRandomUnusedCard(bool mark) {
    if (mCount == 0) {
        return nullptr;
    }
    // Every card has been drawn, so the whole list is refilled. The last card of one pass can
    // therefore be the first of the next.
    if (mUnusedCount == 0) {
        mUnusedCount = mCount;
        for (u32 i = 0; i < mCount; ++i) {
            SetUnused(i, mpFirst + i);
        }
    }
    // r counts undrawn cards, not list positions. With three cards of which the second is drawn, r
    // = 1 skips the empty entry and gives the third. This relies on mUnusedCount matching the
    // number of non-null entries.
    const s32 r = Rand(0, static_cast<s32>(mUnusedCount));
    s32 seen = 0;
    for (u32 i = 0; i < mCount; ++i) {
        GlimsyCard* card = GetUnused(i);
        if (card == nullptr) {
            continue;
        }
        if (seen++ == r) {
            if (mark) {
                MarkCardAsUsed(card);
            }
            return card;
        }
    }
    return nullptr;
}

void GlimsyDataset::MarkCardAsUsed(const GlimsyCard* card) {
    if (card == nullptr) {
        return;
    }
    for (u32 i = 0; i < mCount; ++i) {
        // A card already drawn is no longer in the list, so marking it twice does not lower the
        // count twice.
        if (GetUnused(i) == card) {
            SetUnused(i, nullptr);
            if (mUnusedCount > 0) {
                --mUnusedCount;
            }
        }
    }
}

GlimsyDataset* GlimsyDatasetManager::GetRandomDataset(GlimsyCard::CardType type) {
    if (type == GlimsyCard::eSilhouette) {
        // Silhouettes show the outline of a find-it-first card's picture.
        type = GlimsyCard::eFindItFirst;
    }
    if (type < 0 || type >= GlimsyCard::eCardTypeMax) {
        return nullptr;
    }
    GlimsyDataset* row = mDatasets[type];
    s32 n = 0;
    for (u32 i = 0; i < kSlots; ++i) {
        n += row[i].mpDataset != nullptr ? 1 : 0;
    }
    // One of n + 1 values: the first loaded deck answers two of them.
    s32 r = Rand(0, n + 1);
    for (u32 i = 0; i < kSlots; ++i) {
        // With three decks r runs from 0 to 3: 0 and 1 both stop at the first, 2 at the second and
        // 3 at the third.
        if (row[i].mpDataset != nullptr && --r <= 0) {
            return &row[i];
        }
    }
    return nullptr;
}

GlimsyCard* GlimsyDatasetManager::GetRandomCard(GlimsyCard::CardType type) {
    GlimsyDataset* deck = GetRandomDataset(type);
    return deck != nullptr ? deck->GetRandomUnusedCard(true) : nullptr;
}

bool GlimsyDatasetManager::Add(u8* block, u32 size, const char* name) {
    const char* shown = name != nullptr ? name : "(unnamed)";
    if (block == nullptr || size < GlimsyDataset::kHeaderSize || std::memcmp(block, kMagic, sizeof kMagic) != 0) {
        PlatformTrace("Glimsy: deck \"%.64s\" refused: not a card deck\n", shown);
        return false;
    }
    const u32 type = Zeph::Endian::big_get(block + 4, 4);
    const u32 count = Zeph::Endian::big_get(block + 8, 4);
    if (type >= static_cast<u32>(GlimsyCard::eCardTypeMax)) {
        PlatformTrace("Glimsy: deck \"%.64s\" refused: card type %u\n", shown, type);
        return false;
    }
    // Computed in 64 bits because the count comes from the file: 10,475,530 cards at 410 bytes
    // each would wrap to 4 in 32 bits and pass the size test. Surplus bytes at the end are
    // accepted.
    const u64 needed = GlimsyDataset::kHeaderSize +
                       static_cast<u64>(count) * (GlimsyDataset::kCardSize + GlimsyDataset::kUnusedEntrySize);
    if (needed > size) {
        PlatformTrace("Glimsy: deck \"%.64s\" refused: %u cards need %llu bytes, the file has %u\n", shown, count,
                      static_cast<unsigned long long>(needed), size);
        return false;
    }
    // The unused list holds console addresses of the cards.
    if (!Platform::IsConsoleMemory(block, size)) {
        PlatformTrace("Glimsy: deck \"%.64s\" refused: not in console memory\n", shown);
        return false;
    }
    GlimsyDataset* row = mDatasets[type];
    for (u32 i = 0; i < kSlots; ++i) {
        GlimsyDataset& slot = row[i];
        if (slot.mpDataset != nullptr) {
            continue;
        }
        slot.mbValid = true;
        slot.mDeckType = static_cast<GlimsyCard::CardType>(type);
        slot.mCount = count;
        slot.mpFirst = reinterpret_cast<GlimsyCard*>(block + GlimsyDataset::kHeaderSize);
        slot.mpUnusedCards = block + GlimsyDataset::kHeaderSize + static_cast<std::size_t>(count) * GlimsyDataset::kCardSize;
        // A non-null mpDataset is what marks the slot as taken, here and in every search of the
        // table.
        slot.mpDataset = block;
        slot.mUnusedCount = count;
        // Whatever the file holds in its tail is overwritten, so each load starts with all cards
        // undrawn.
        for (u32 c = 0; c < count; ++c) {
            slot.SetUnused(c, slot.mpFirst + c);
        }
        std::snprintf(slot.mName, sizeof slot.mName, "%s", name != nullptr ? name : "");
        return true;
    }
    // A type holds three decks; later ones stay unused.
    return true;
}

void GlimsyDatasetManager::Remove(const u8* block) {
    if (block == nullptr) {
        return;
    }
    for (auto& row : mDatasets) {
        for (GlimsyDataset& slot : row) {
            if (slot.mpDataset == block) {
                // Resetting the slot drops its pointers and the progress of its pass; the block
                // itself is neither changed nor freed.
                slot = GlimsyDataset();
            }
        }
    }
}

bool GlimsyDatasetManager::Holds(const u8* block) const {
    for (const auto& row : mDatasets) {
        for (const GlimsyDataset& slot : row) {
            // Free slots hold null, so without the null test a null block would count as held.
            if (block != nullptr && slot.mpDataset == block) {
                return true;
            }
        }
    }
    return false;
}

void GlimsyDatasetManager::Clear() {
    for (auto& row : mDatasets) {
        for (GlimsyDataset& slot : row) {
            slot = GlimsyDataset();
        }
    }
}

// Counts the type's own row. The switch from silhouette to find-it-first made by GetRandomDataset
// is not repeated here.
u32 GlimsyDatasetManager::CountLoaded(GlimsyCard::CardType type) const {
    if (type < 0 || type >= GlimsyCard::eCardTypeMax) {
        return 0;
    }
    u32 n = 0;
    for (const GlimsyDataset& slot : mDatasets[type]) {
        n += slot.mpDataset != nullptr ? 1 : 0;
    }
    return n;
}

bool GlimsyDatasetAssetHandler::IsType(void* data, u32 size, const cRillFileIdentifier*) {
    if (data == nullptr) {
        return false;
    }
    // An unload asks with size 0. The deck it names must still reach DeInit, or its slot would outlive
    // the stream memory it points into; a block the table does not hold needs no unload.
    if (size == 0) {
        return gGlimsyDatasetManager.Holds(static_cast<const u8*>(data));
    }
    // Only the magic is tested, after making sure there are four bytes to read; Add checks the
    // type and size.
    return size >= sizeof kMagic && std::memcmp(data, kMagic, sizeof kMagic) == 0;
}

bool GlimsyDatasetAssetHandler::Init(void* data, u32 size, const cRillFileIdentifier* id) {
    return gGlimsyDatasetManager.Add(static_cast<u8*>(data), size, id != nullptr ? id->mpFileName : nullptr);
}

bool GlimsyDatasetAssetHandler::DeInit(void* data, u32, const cRillFileIdentifier*) {
    gGlimsyDatasetManager.Remove(static_cast<const u8*>(data));
    return true;
}

void GlimsyDatasetAssetHandler_Init() { gRillAssetManager.AssetHandlerAdd(&gGlimsyDatasetAssetHandler, "gmds"); }
void GlimsyDatasetAssetHandler_DeInit() { gRillAssetManager.AssetHandlerRemove(&gGlimsyDatasetAssetHandler); }
