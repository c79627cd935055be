/*
 * Hands out heads, hair and textures to characters without streams of their own, and keeps track
 * of who wears which look. Init reads the meshes from the seed, and BuildEntries lists the
 * permitted combinations as words with one bit set per style field. A request becomes a mask over
 * the same fields, and an entry fits when it has no bit outside the mask. RequestHeadData prefers
 * the wearer's current look, then draws by weight from the best pool that has anything, and
 * records the wearer until FinishedWithHeadData clears it.
 */
#include "head_manager/HybridGenericHeads.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "head_manager/HeadManager.h"
#include "platform/console_memory.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

using Heads = cHybridGenericHeads;

HybridPluginOffset gHybridGenericHeadsOffsetEntries[] = {kHybridPluginTableEnd};

// The offsets point into the seed. The hair entries step by 16 bytes, so the size of a hair
// resource in the seed has to stay at 16.
constexpr HybridAttributeEntry gHybridGenericHeadsMetaTags[] = {
    {16, 0, offsetof(HybridSeedGenericHeads, mHead0), 0, "Head_0"},
    {4, 0, offsetof(HybridSeedGenericHeads, mHead0Details), 1, "Head_0_Details"},
    {16, 0, offsetof(HybridSeedGenericHeads, mHead1), 2, "Head_1"},
    {4, 0, offsetof(HybridSeedGenericHeads, mHead1Details), 3, "Head_1_Details"},
    {16, 0, offsetof(HybridSeedGenericHeads, mHair) + 0 * 16, 4, "Hair_0"},
    {16, 0, offsetof(HybridSeedGenericHeads, mHair) + 1 * 16, 5, "Hair_1"},
    {16, 0, offsetof(HybridSeedGenericHeads, mHair) + 2 * 16, 6, "Hair_2"},
    {16, 0, offsetof(HybridSeedGenericHeads, mHair) + 3 * 16, 7, "Hair_3"},
    {16, 0, offsetof(HybridSeedGenericHeads, mHair) + 4 * 16, 8, "Hair_4"},
    {16, 0, offsetof(HybridSeedGenericHeads, mHair) + 5 * 16, 9, "Hair_5"},
    {16, 0, offsetof(HybridSeedGenericHeads, mHair) + 6 * 16, 10, "Hair_6"},
    {16, 0, offsetof(HybridSeedGenericHeads, mHair) + 7 * 16, 11, "Hair_7"},
    {16, 0, offsetof(HybridSeedGenericHeads, mHair) + 8 * 16, 12, "Hair_8"},
    {},
};
constexpr HybridAttributeTable gHybridGenericHeadsAttributeTable(gHybridGenericHeadsMetaTags);

// The female styles whose meshes may be missing from a level.
constexpr s32 kOptionalHairStyles[] = {7, 8};

// The fixed first look: female, African, the special face, hair style 4 with hair texture 5, set aside
// and ring-fenced, so only a request that forces a hair texture can reach it.
constexpr u32 kFirstEntry = StyleBits::kGender.Bit(Gender::GENDER_FEMALE) | StyleBits::kRace.Bit(Heads::RACE_AFRICAN) |
                            StyleBits::kFaceTexture.Bit(Heads::FACE_TEXTURE_SPECIAL) | StyleBits::kHairStyle.Bit(4) |
                            StyleBits::kHairTexture.Bit(5) | StyleBits::kReserved | StyleBits::kRingFenced;

constexpr bool InRange(s32 value, s32 count) { return value >= 0 && value < count; }

// The field's bit for a value in range, else every bit of the field.
constexpr u32 FieldMask(const StyleBits::Field& field, s32 value) {
    // A value out of range, such as a negative one, therefore means "any".
    return InRange(value, static_cast<s32>(field.mWidth)) ? field.Bit(value) : field.All();
}

// If hair style 4 is forced, the mask holds only that bit of the style field, so an entry with
// style 5 has a bit outside it and fails. The reserved and ring-fenced flags are tested the same
// way: an entry carrying one fits only a mask that carries it too.
constexpr bool Within(u32 bits, u32 mask) { return (bits & ~mask) == 0; }

// One draw on the critical stream in [0, total).
s32 CriticalRand(s32 total) {
    // Without a random number manager the draw is 0, which picks the first candidate with a
    // weight.
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->Rand(0, total) : 0;
}

}  // namespace

HybridInfo gHybridGenericHeadsInfo{"HybridGenericHeads",
                                   &cHybridGenericHeads::Construct,
                                   gHybridGenericHeadsOffsetEntries,
                                   &cHybridGenericHeads::mBaseID,
                                   sizeof(cHybridGenericHeads),
                                   sizeof(HybridSeedGenericHeads),
                                   &gHybridGenericHeadsAttributeTable,
                                   nullptr};

ResourceIdentifier HybridSeedGenericHeads::Resource::Get() const {
    ResourceIdentifier id;
    for (u32 w = 0; w < 4; ++w) {
        id.m_Data[w] = mWords[w];
    }
    return id;
}

// [SECTION] Model asset client

void cGenericModelAsset::OnLoad(void*, u32, const cRillFileIdentifier*) {}

// The looks depend on this model, so once it is unloaded the head manager must stop asking for
// them.
void cGenericModelAsset::OnUnLoad(void*, u32, const cRillFileIdentifier*) { HeadManager::GetMe()->RemoveGenericHeadSource(); }

void cGenericModelAsset::OnRelocate(void*, u32, const cRillFileIdentifier*) {}

// [SECTION] Looks

u16 cHybridGenericHeads::UniqueHeadEntry::MangledId(Hybrid& character) {
    // The id is the low half of the character's address, in console form where it has one:
    // 0x82340010 gives 0x0010. A low half of 0 becomes 1, so a wearer's id is never 0.
    const u32 address = Platform::IsConsoleMemory(&character, sizeof(Hybrid))
                            ? Platform::ToConsoleAddress(&character)
                            : static_cast<u32>(reinterpret_cast<std::uintptr_t>(&character));
    const auto id = static_cast<u16>(address & 0xFFFFu);
    return id != 0 ? id : 1;
}

u32 cHybridGenericHeads::UniqueHeadEntry::Weighting() const {
    // Only race weighs in the draw between looks; the other weight tables merely decide in
    // BuildEntries which combinations exist.
    const s32 race = Race();
    return InRange(race, RACE_COUNT) ? ms_RaceWeighting[race] : 0;
}

// Turns a field's single bit back into its index: 8 gives 3. A value of 0 gives 32.
s32 cHybridGenericHeads::FirstBitSet(u32 value) { return std::countr_zero(value); }

u32 cHybridGenericHeads::RequestMask(const ForceGenericHeadAttributes& force) {
    // The reserved flag is always let through, since reserved looks serve as second choice in
    // RequestHeadData. The ring-fenced flag is let through only with a forced hair texture.
    u32 mask = FieldMask(StyleBits::kHairStyle, force.m_HairStyle) | FieldMask(StyleBits::kGender, force.m_Gender) |
               FieldMask(StyleBits::kFaceTexture, force.m_FaceTexture) | StyleBits::kReserved;
    // RACE_NON_AFRICAN stands for a group of three races, so it is handled before the single-bit
    // case.
    if (force.m_Race == RACE_NON_AFRICAN) {
        mask |= StyleBits::kRace.Bit(RACE_CAUCASIAN) | StyleBits::kRace.Bit(RACE_INDIAN) | StyleBits::kRace.Bit(RACE_CHINESE);
    } else {
        mask |= FieldMask(StyleBits::kRace, force.m_Race);
    }
    if (InRange(force.m_HairTexture, HAIR_TEXTURE_COUNT)) {
        mask |= StyleBits::kHairTexture.Bit(force.m_HairTexture) | StyleBits::kRingFenced;
    } else {
        mask |= StyleBits::kHairTexture.All();
    }
    return mask;
}

// Picks an index with a chance proportional to the product of its two weights, so a zero in either
// table rules it out. With weights {1, 2} and {3, 1} the products are 3 and 2: draws 0 to 2 give
// index 0, draws 3 and 4 give index 1. A valid forced value returns at once and uses no draw. If
// all products are zero the result is 0.
s32 cHybridGenericHeads::RandomDoubleWeighting(s32 count, const u8* weightsA, const u8* weightsB, s32 forced) {
    if (InRange(forced, count)) {
        return forced;
    }
    s32 total = 0;
    for (s32 i = 0; i < count; ++i) {
        total += weightsA[i] * weightsB[i];
    }
    const s32 drawn = CriticalRand(total);
    s32 running = 0;
    for (s32 i = 0; i < count; ++i) {
        running += weightsA[i] * weightsB[i];
        if (running > drawn) {
            return i;
        }
    }
    return 0;
}

// [SECTION] Entity

Hybrid* cHybridGenericHeads::Construct(void* memory) { return HybridConstruct<cHybridGenericHeads>(memory); }

// The order matters. The meshes are read first because the weights depend on which are missing,
// the weights are settled before BuildEntries reads them, and the source is announced last, when
// the looks are ready.
void cHybridGenericHeads::Init(HybridSeed* seed) {
    const auto* own = static_cast<const HybridSeedGenericHeads*>(seed);
    m_HeadResource[HEAD_MALE_0] = own->mHead0.Get();
    m_HeadResource[HEAD_FEMALE_0] = own->mHead1.Get();
    m_HeadDetails[HEAD_MALE_0] = own->mHead0Details;
    m_HeadDetails[HEAD_FEMALE_0] = own->mHead1Details;
    for (s32 style = 0; style < HAIRSTYLE_COUNT; ++style) {
        m_HairResource[style] = own->mHair[style].Get();
    }
    // A copy per object, so that dropping a style missing from this level leaves the shared table
    // untouched.
    std::memcpy(m_GenderHairWeighting, ms_GenderHairWeighting, sizeof m_GenderHairWeighting);
    for (s32 style : kOptionalHairStyles) {
        if (m_HairResource[style].IsNull()) {
            m_GenderHairWeighting[Gender::GENDER_FEMALE][style] = 0;
        }
    }
    BuildEntries();
    if (!m_HeadResource[HEAD_MALE_0].IsNull()) {
        cRillFileIdentifier model;
        model.SetFileName(m_HeadResource[HEAD_MALE_0].m_Data[0], "Zeph3");
        gRillAssetManager.AssetClientAdd(&m_ModelAsset, &model);
        // Remembered so that DeInit removes the client only if it was added.
        m_bModelAssetAttached = true;
    }
    HeadManager::GetMe()->SetGenericHeadSource(this);
}

void cHybridGenericHeads::DeInit() {
    if (m_bModelAssetAttached) {
        gRillAssetManager.AssetClientRemove(&m_ModelAsset);
        m_bModelAssetAttached = false;
    }
    HeadManager* heads = HeadManager::GetMe();
    // The pointer may already be cleared by the model's unloading, or name another source, which
    // must then stay in place.
    if (heads->m_pGenericHeadSource == this) {
        heads->RemoveGenericHeadSource();
    }
}

// Entry 0 is the fixed look and the enumerated ones start at 1. A combination is listed only if
// each pair of weights that applies to it is non-zero. When the array is full the enumeration
// simply ends, so the combinations latest in loop order are the ones left out.
void cHybridGenericHeads::BuildEntries() {
    m_UniqueHeadEntries[0] = UniqueHeadEntry{};
    m_UniqueHeadEntries[0].m_BitFields.mWord = kFirstEntry;
    m_LastHeadEntryIx = 1;
    for (s32 gender = 0; gender < Gender::GENDER_COUNT; ++gender) {
        for (s32 race = 0; race < RACE_COUNT; ++race) {
            if (ms_GenderWeighting[gender] == 0 || ms_RaceWeighting[race] == 0) {
                continue;
            }
            // The head only decides whether the combination is allowed. Its index is not stored,
            // and RequestHeadData takes the head mesh by gender.
            for (s32 head = 0; head < HEAD_COUNT; ++head) {
                if (ms_GenderHeadWeighting[gender][head] == 0 || ms_RaceHeadWeighting[race][head] == 0) {
                    continue;
                }
                for (s32 face = 0; face < FACE_TEXTURE_COUNT; ++face) {
                    if (ms_GenderFaceTextureWeighting[gender][face] == 0 || ms_RaceFaceTextureWeighting[race][face] == 0) {
                        continue;
                    }
                    for (s32 style = 0; style < HAIRSTYLE_COUNT; ++style) {
                        if (m_GenderHairWeighting[gender][style] == 0 || ms_RaceHairWeighting[race][style] == 0) {
                            continue;
                        }
                        for (s32 hair = 0; hair < HAIR_TEXTURE_COUNT; ++hair) {
                            if (ms_GenderHairTextureWeighting[gender][hair] == 0 ||
                                ms_RaceHairTextureWeighting[race][hair] == 0) {
                                continue;
                            }
                            if (m_LastHeadEntryIx == kMaxHeadEntries) {
                                return;
                            }
                            UniqueHeadEntry& entry = m_UniqueHeadEntries[m_LastHeadEntryIx++];
                            entry = UniqueHeadEntry{};
                            entry.m_BitFields.mWord = StyleBits::kGender.Bit(gender) | StyleBits::kRace.Bit(race) |
                                                      StyleBits::kFaceTexture.Bit(face) | StyleBits::kHairStyle.Bit(style) |
                                                      StyleBits::kHairTexture.Bit(hair);
                        }
                    }
                }
            }
        }
    }
}

void cHybridGenericHeads::RequestHeadData(Hybrid& character, GenericHeadResultSet& result,
                                          const ForceGenericHeadAttributes& force) {
    // If the character has a sitting clone, the look is looked up and recorded under the clone,
    // through the separate use that useClone selects.
    Hybrid* clone = GetSittingClone(&character);
    const bool useClone = clone != nullptr;
    Hybrid& wearer = useClone ? *clone : character;
    const u32 mask = RequestMask(force);
    const bool hairForced = InRange(force.m_HairTexture, HAIR_TEXTURE_COUNT);

    // Pools by preference: free and not set aside, free but set aside, worn by someone.
    enum Pool { POOL_FREE, POOL_FREE_RESERVED, POOL_IN_USE, POOL_COUNT };
    const auto poolOf = [useClone](const UniqueHeadEntry& entry) {
        return entry.IsInUse(useClone) ? POOL_IN_USE : entry.IsReserved() ? POOL_FREE_RESERVED : POOL_FREE;
    };
    s32 totals[POOL_COUNT] = {};
    UniqueHeadEntry* chosen = nullptr;
    for (u32 i = 0; i < m_LastHeadEntryIx; ++i) {
        UniqueHeadEntry& entry = m_UniqueHeadEntries[i];
        if (!Within(entry.m_BitFields.mWord, mask)) {
            continue;
        }
        // A forced hair texture takes the first fitting entry, worn or not. Otherwise the wearer's
        // own entry wins, so asking again keeps the same look as long as it fits the mask.
        if (hairForced || entry.IsMatchingId(wearer, useClone)) {
            chosen = &entry;
            break;
        }
        totals[poolOf(entry)] += static_cast<s32>(entry.Weighting());
    }
    // Looks already worn are shared only when no free one fits, reserved or not.
    const Pool pool = totals[POOL_FREE] > 0 ? POOL_FREE : totals[POOL_FREE_RESERVED] > 0 ? POOL_FREE_RESERVED : POOL_IN_USE;
    // Drawn even when the look is already settled, so the critical stream advances the same way.
    s32 remaining = CriticalRand(totals[pool]) + 1;
    // Walks the chosen pool, taking each weight off the draw plus one. With weights 3 and 2, draws
    // 0 to 2 stop at the first entry, while draw 3 leaves 4 - 3 = 1 and stops at the second. The
    // pool test must match the one used for the totals, or the draw could run past the end.
    for (u32 i = 0; chosen == nullptr && i < m_LastHeadEntryIx; ++i) {
        UniqueHeadEntry& entry = m_UniqueHeadEntries[i];
        if (!Within(entry.m_BitFields.mWord, mask) || poolOf(entry) != pool) {
            continue;
        }
        remaining -= static_cast<s32>(entry.Weighting());
        if (remaining <= 0) {
            chosen = &entry;
        }
    }
    if (chosen == nullptr) {
        // Nothing fits the mask, so the first enumerated look is used whatever was forced. Entry 0
        // is avoided because it is ring-fenced.
        chosen = &m_UniqueHeadEntries[1];
    }

    const s32 gender = chosen->GenderOf();
    const s32 race = chosen->Race();
    result.m_headResource = m_HeadResource[gender];
    result.m_hairResource = m_HairResource[chosen->HairStyle()];
    result.m_Gropers.m_FaceIx = ms_FaceGroperIx[chosen->FaceTexture()];
    result.m_Gropers.m_HairIx = ms_HairGroperIx[chosen->HairTexture()];
    // The hand is not part of the entry, so it is drawn anew on each request, even when the wearer
    // keeps its look.
    const s32 hand = RandomDoubleWeighting(HAND_TEXTURE_COUNT, ms_GenderHandTextureWeighting[gender],
                                           ms_RaceHandTextureWeighting[race], force.m_HandTexture);
    result.m_Gropers.m_HandIx = ms_HandGroperIx[hand];
    // A look that is already worn keeps its first wearer's id, and one taken through a forced hair
    // texture is not recorded at all. Such wearers have nothing to give back later.
    if (!hairForced && !chosen->IsInUse(useClone)) {
        chosen->SetId(wearer, useClone);
    }
}

// Resolves the clone in the same way as RequestHeadData, so that the id is sought where it was
// recorded. If the wearer holds no look, nothing changes.
void cHybridGenericHeads::FinishedWithHeadData(Hybrid& character) {
    Hybrid* clone = GetSittingClone(&character);
    const bool useClone = clone != nullptr;
    Hybrid& wearer = useClone ? *clone : character;
    for (u32 i = 0; i < m_LastHeadEntryIx; ++i) {
        if (m_UniqueHeadEntries[i].IsMatchingId(wearer, useClone)) {
            m_UniqueHeadEntries[i].ClearId(useClone);
            return;
        }
    }
}

// Sets flags on all looks that fit, without regard to who wears them. Reserved looks drop to
// second choice; ring-fenced ones are out of reach unless a hair texture is forced. The flags are
// only added here, and last until BuildEntries writes the entries again.
void cHybridGenericHeads::ReserveHeadData(const ForceGenericHeadAttributes& force, bool ringFence) {
    const u32 mask = RequestMask(force);
    for (u32 i = 0; i < m_LastHeadEntryIx; ++i) {
        u32& bits = m_UniqueHeadEntries[i].m_BitFields.mWord;
        if (Within(bits, mask)) {
            bits |= StyleBits::kReserved | (ringFence ? StyleBits::kRingFenced : 0u);
        }
    }
}
