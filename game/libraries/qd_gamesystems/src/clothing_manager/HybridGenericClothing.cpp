/*
 * Supplies the mesh hashes for generic uniforms and chooses among them. Init copies the hashes
 * from the seed and registers the entity as the clothing manager's source; DeInit withdraws it.
 * RequestUniformData then makes five weighted choices through RandomWeighting, where earlier
 * choices select the weight rows of later ones, and looks the results up in the copied tables. The
 * attribute table maps editor-style names to the same seed words that Init reads, so the two must
 * agree on layout.
 */
#include "clothing_manager/HybridGenericClothing.h"

#include "clothing_manager/ClothingManager.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

// Holds only the end marker, so this entity lists no plugins.
HybridPluginOffset gHybridGenericClothingOffsetEntries[] = {kHybridPluginTableEnd};

// The seed offset of word k of a base's block.
constexpr u32 BaseField(u32 base, u32 word) {
    // A PerBase is 19 words of 4 bytes, so BaseField(1, 2) lies 76 + 8 = 84 bytes after the start
    // of mBases.
    return static_cast<u32>(offsetof(HybridSeedGenericClothing, mBases) + base * sizeof(HybridSeedGenericClothing::PerBase) +
                            word * sizeof(Zeph::Endian::BigU32));
}
// 1 base + 5 torsos + 4 sleeves + 3 x 3 trimmings make 19 words. The word numbers in the table
// below are written by hand, so a changed part count must stop the build here.
static_assert(sizeof(HybridSeedGenericClothing::PerBase) == 19 * 4);

// The fourth value runs on across both bases as base * 19 + word: FemaleShirt is 1 * 19 + 1 = 20.
// Trimmings start at word 10 and go by trimming, then collar, so JumperScruffyTrimLoose is 10 + 2
// * 3 + 2 = 18.
constexpr HybridAttributeEntry gHybridGenericClothingMetaTags[] = {
    {4, 0, BaseField(0, 0), 0, "MaleBase"},
    {4, 0, BaseField(0, 1), 1, "MaleShirt"},
    {4, 0, BaseField(0, 2), 2, "MaleCardiganOpen"},
    {4, 0, BaseField(0, 3), 3, "MaleCardiganClosed"},
    {4, 0, BaseField(0, 4), 4, "MaleTankTop"},
    {4, 0, BaseField(0, 5), 5, "MaleJumper"},
    {4, 0, BaseField(0, 6), 6, "MaleShirtShortSleeves"},
    {4, 0, BaseField(0, 7), 7, "MaleShirtLongSleeves"},
    {4, 0, BaseField(0, 8), 8, "MaleJumperShortSleeves"},
    {4, 0, BaseField(0, 9), 9, "MaleJumperLongSleeves"},
    {4, 0, BaseField(0, 10), 10, "MaleShirtTrimTight"},
    {4, 0, BaseField(0, 11), 11, "MaleShirtTrimMedium"},
    {4, 0, BaseField(0, 12), 12, "MaleShirtTrimLoose"},
    {4, 0, BaseField(0, 13), 13, "MaleJumperTidyTrimTight"},
    {4, 0, BaseField(0, 14), 14, "MaleJumperTidyTrimMedium"},
    {4, 0, BaseField(0, 15), 15, "MaleJumperTidyTrimLoose"},
    {4, 0, BaseField(0, 16), 16, "MaleJumperScruffyTrimTight"},
    {4, 0, BaseField(0, 17), 17, "MaleJumperScruffyTrimMedium"},
    {4, 0, BaseField(0, 18), 18, "MaleJumperScruffyTrimLoose"},
    {4, 0, BaseField(1, 0), 19, "FemaleBase"},
    {4, 0, BaseField(1, 1), 20, "FemaleShirt"},
    {4, 0, BaseField(1, 2), 21, "FemaleCardiganOpen"},
    {4, 0, BaseField(1, 3), 22, "FemaleCardiganClosed"},
    {4, 0, BaseField(1, 4), 23, "FemaleTankTop"},
    {4, 0, BaseField(1, 5), 24, "FemaleJumper"},
    {4, 0, BaseField(1, 6), 25, "FemaleShirtShortSleeves"},
    {4, 0, BaseField(1, 7), 26, "FemaleShirtLongSleeves"},
    {4, 0, BaseField(1, 8), 27, "FemaleJumperShortSleeves"},
    {4, 0, BaseField(1, 9), 28, "FemaleJumperLongSleeves"},
    {4, 0, BaseField(1, 10), 29, "FemaleShirtTrimTight"},
    {4, 0, BaseField(1, 11), 30, "FemaleShirtTrimMedium"},
    {4, 0, BaseField(1, 12), 31, "FemaleShirtTrimLoose"},
    {4, 0, BaseField(1, 13), 32, "FemaleJumperTidyTrimTight"},
    {4, 0, BaseField(1, 14), 33, "FemaleJumperTidyTrimMedium"},
    {4, 0, BaseField(1, 15), 34, "FemaleJumperTidyTrimLoose"},
    {4, 0, BaseField(1, 16), 35, "FemaleJumperScruffyTrimTight"},
    {4, 0, BaseField(1, 17), 36, "FemaleJumperScruffyTrimMedium"},
    {4, 0, BaseField(1, 18), 37, "FemaleJumperScruffyTrimLoose"},
    {},
};
constexpr HybridAttributeTable gHybridGenericClothingAttributeTable(gHybridGenericClothingMetaTags);

// Negative values fail, so the RANDOM value of -1 in a forced part is never used as an index.
constexpr bool InRange(s32 value, s32 count) { return value >= 0 && value < count; }

}  // namespace

// Both sizes come from sizeof, so they follow any change to the class or its seed.
HybridInfo gHybridGenericClothingInfo{"HybridGenericClothing",
                                      &cHybridGenericClothing::Construct,
                                      gHybridGenericClothingOffsetEntries,
                                      &cHybridGenericClothing::mBaseID,
                                      sizeof(cHybridGenericClothing),
                                      sizeof(HybridSeedGenericClothing),
                                      &gHybridGenericClothingAttributeTable,
                                      nullptr};

Hybrid* cHybridGenericClothing::Construct(void* memory) { return HybridConstruct<cHybridGenericClothing>(memory); }

// The seed must be a HybridSeedGenericClothing, as the cast is unchecked. Values are assigned one
// by one so that each passes through BigU32's conversion to u32, which a raw memory copy would
// skip.
void cHybridGenericClothing::Init(HybridSeed* seed) {
    const auto* own = static_cast<const HybridSeedGenericClothing*>(seed);
    for (s32 base = 0; base < UNIFORM_BASE_COUNT; ++base) {
        const HybridSeedGenericClothing::PerBase& from = own->mBases[base];
        m_BaseHash[base] = from.mBase;
        for (s32 torso = 0; torso < UNIFORM_TORSO_COUNT; ++torso) {
            m_TorsoHash[base][torso] = from.mTorso[torso];
        }
        for (s32 arms = 0; arms < UNIFORM_ARMS_COUNT; ++arms) {
            m_ArmsHash[base][arms] = from.mArms[arms];
        }
        for (s32 trim = 0; trim < UNIFORM_TRIMMINGS_COUNT; ++trim) {
            for (s32 collar = 0; collar < UNIFORM_COLLAR_COUNT; ++collar) {
                m_TrimHash[base][trim][collar] = from.mTrim[trim][collar];
            }
        }
    }
    // Registered last, once every hash is in place. A later entity's Init replaces this one as the
    // source.
    ClothingManager::GetMe()->SetGenericClothingSource(this);
}

void cHybridGenericClothing::DeInit() {
    ClothingManager* clothing = ClothingManager::GetMe();
    // If another entity has taken over as the source in the meantime, it must stay registered when
    // this one goes.
    if (clothing->m_pGenericClothingSource == this) {
        clothing->SetGenericClothingSource(nullptr);
    }
}

s32 cHybridGenericClothing::RandomWeighting(s32 count, const u8* weights, s32 forced) {
    // A usable forced value returns before the draw, so forcing a part also changes how many
    // numbers are taken from the random stream, and with it the later draws.
    if (InRange(forced, count) && weights[forced] != 0) {
        return forced;
    }
    s32 total = 0;
    for (s32 i = 0; i < count; ++i) {
        total += weights[i];
    }
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    // Without a random number manager the draw is 0, which picks the first entry whose weight is
    // not 0.
    const s32 drawn = random != nullptr ? random->Rand(0, total) : 0;
    s32 running = 0;
    for (s32 i = 0; i < count; ++i) {
        // Picks the first index whose running sum exceeds the draw. With weights 35, 10, 10, 15,
        // 30 and a draw of 50 the sums go 35, 45, 55, so index 2 is returned. An entry of weight 0
        // does not raise the sum and is passed over.
        running += weights[i];
        if (running > drawn) {
            return i;
        }
    }
    // Reached when no running sum exceeds the draw, as with weights that are all 0 and a draw of
    // 0; index 0 keeps the callers' lookups inside their tables.
    return 0;
}

void cHybridGenericClothing::RequestUniformData(GenericUniformResultSet& result, TimeOfDay::ETimeOfDay time,
                                                Gender::EGender gender, const GenericUniformAttributes& force) {
    // Out-of-range times (either side) read the noon rows rather than memory past the tables.
    const s32 t = InRange(time, kTimes) ? time : TimeOfDay::NOON_1200;
    // Any value other than female uses the male row, so the index stays inside the weight table.
    const s32 g = gender == Gender::GENDER_FEMALE ? Gender::GENDER_FEMALE : Gender::GENDER_MALE;
    // The order matters: the torso row needs the base, and the arms and trimmings rows need the
    // torso. A forced part that does not suit the earlier picks is dropped: long shirt sleeves
    // with a jumper have weight 0 in the row 0, 0, 5, 95, so the sleeves are drawn instead.
    const s32 base = RandomWeighting(UNIFORM_BASE_COUNT, ms_BaseWeighting[g], force.m_Base);
    const s32 torso = RandomWeighting(UNIFORM_TORSO_COUNT, ms_TorsoWeighting[base], force.m_Torso);
    const s32 arms = RandomWeighting(UNIFORM_ARMS_COUNT, ms_ArmsWeighting[t][torso], force.m_Arms);
    const s32 trimmings = RandomWeighting(UNIFORM_TRIMMINGS_COUNT, ms_TrimmingsWeighting[t][torso], force.m_Trimmings);
    const s32 collar = RandomWeighting(UNIFORM_COLLAR_COUNT, ms_CollarWeighting[t], force.m_Collar);
    result.m_baseHash = m_BaseHash[base];
    result.m_torsoHash = m_TorsoHash[base][torso];
    result.m_armsHash = m_ArmsHash[base][arms];
    // The collar has no mesh of its own; it only selects the variant of the trimmings mesh.
    result.m_trimHash = m_TrimHash[base][trimmings][collar];
}
