/*
 * Holds the make-up of a crowd area and draws character types from it. Init turns the seed's
 * weights into shares and records in a bit mask which looks, genders and ages can occur.
 * GetOneValidCharacterType then draws among the types in that mask, so Init has to run first.
 */
#include "hybrids/ai/HybridNpcControlArea.h"

#include <cstddef>

#include "hybrids/HybridKind.h"
#include "random_number_manager/RandomNumberManager.h"

// Writes defaults into the seed itself; the HybridInfo at the end carries this function. Four
// equal weights of 25 become shares of 0.25.
void HybridSeedNpcControlArea_Init(HybridSeed* seed) {
    auto* own = static_cast<HybridSeedNpcControlArea*>(seed);
    own->mPopulation = 5u;
    own->mMalePercentage = 50.0f;
    own->mOldPercentage = 50.0f;
    for (auto& weight : own->mDistribution) {
        weight = 25.0f;
    }
}

void cHybridNpcControlArea::Init(HybridSeed* seed) {
    mCurrentCellID = 0x7FFF;
    if (seed != nullptr) {
        const auto* own = static_cast<const HybridSeedNpcControlArea*>(seed);
        mPopulation = own->mPopulation;
        mMalePercentage = own->mMalePercentage;
        mOldPercentage = own->mOldPercentage;
        for (u32 k = 0; k < kLooks; ++k) {
            mDistribution[k] = own->mDistribution[k];
        }
    }
    // The sum below runs over the whole array, including this extra last slot, so a leftover value
    // here would shrink the real shares.
    mDistribution[kLooks] = 0.0f;
    if (mPopulation > kMaxPopulation) {
        mPopulation = kMaxPopulation;
    }
    float sum = 0.0f;
    for (const float weight : mDistribution) {
        sum += weight;
    }
    // Weights need not add up to 100: 1, 1, 2 and 0 become 0.25, 0.25, 0.5 and 0. If the sum is
    // zero, each look gets an equal share and the division is avoided.
    for (u32 k = 0; k < kLooks; ++k) {
        mDistribution[k] = sum != 0.0f ? mDistribution[k] / sum : 0.25f;
    }
    mValidCharTypes = 0;
    // An empty area keeps a zero mask, for which GetOneValidCharacterType returns 0.
    if (mPopulation == 0) {
        return;
    }
    for (u32 k = 0; k < kLooks; ++k) {
        if (mDistribution[k] > 0.0f) {
            mValidCharTypes |= 1u << k;
        }
    }
    // Within 0.01 of either end only one side is valid: 100 gives males only, 50 gives both. The
    // ranges overlap, so at least one side is set.
    if (mMalePercentage > 0.01f) mValidCharTypes |= eNPC_MALE;
    if (mMalePercentage < 99.99f) mValidCharTypes |= eNPC_FEMALE;
    if (mOldPercentage > 0.01f) mValidCharTypes |= eNPC_OLD;
    if (mOldPercentage < 99.99f) mValidCharTypes |= eNPC_YOUNG;
}

u32 cHybridNpcControlArea::GetOneValidCharacterType() const {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    if (mValidCharTypes == 0 || random == nullptr) {
        return 0;
    }
    // Each choice is drawn only where both sides are valid, so a draw never gives an invalid type.
    const auto pick = [&](u32 first, u32 second, float firstPercent) {
        const bool a = (mValidCharTypes & first) != 0;
        const bool b = (mValidCharTypes & second) != 0;
        if (a && b) {
            return random->FRand(0.0f, 100.0f) < firstPercent ? first : second;
        }
        return a ? first : b ? second : 0u;
    };
    const u32 gender = pick(eNPC_MALE, eNPC_FEMALE, mMalePercentage);
    const u32 age = pick(eNPC_OLD, eNPC_YOUNG, mOldPercentage);
    const float r = random->FRand(0.0f, 1.0f);
    float below = 0.0f;
    u32 look = 0;
    // Walks the running total of the shares. With 0.25, 0.25, 0.5 and 0, a draw of 0.6 passes 0.25
    // and 0.5 and stops at 1.0, the third look. The look is set before the test, so if rounding
    // keeps the total at or below the draw, the last valid look stands.
    for (u32 k = 0; k < kLooks; ++k) {
        if ((mValidCharTypes & (1u << k)) == 0) {
            continue;
        }
        look = 1u << k;
        below += mDistribution[k];
        if (r < below) {
            break;
        }
    }
    return look | gender | age;
}

namespace {

constinit auto gNpcControlAreaPlugins = HybridPluginTable<1>({{offsetof(cHybridNpcControlArea, mRegion), ePLUGIN_REGION}});

// Despite the word "Ratio", both values are percentages from 0 to 100, for the male and the old
// share.
constexpr HybridAttributeEntry kNpcControlAreaMetaTags[] = {
    {4, 0, offsetof(HybridSeedNpcControlArea, mPopulation), 0, "Population"},
    {4, 0, offsetof(HybridSeedNpcControlArea, mMalePercentage), 1, "Male-Female Ratio"},
    {4, 0, offsetof(HybridSeedNpcControlArea, mOldPercentage), 2, "Old-Young Ratio"},
    {4, 0, offsetof(HybridSeedNpcControlArea, mDistribution) + 0, 3, "Distribution 1"},
    {4, 0, offsetof(HybridSeedNpcControlArea, mDistribution) + 4, 4, "Distribution 2"},
    {4, 0, offsetof(HybridSeedNpcControlArea, mDistribution) + 8, 5, "Distribution 3"},
    {4, 0, offsetof(HybridSeedNpcControlArea, mDistribution) + 12, 6, "Distribution 4"},
    {},
};
constexpr HybridAttributeTable kNpcControlAreaAttributeTable(kNpcControlAreaMetaTags);

}  // namespace

constinit HybridInfo gHybridNpcControlAreaInfo("HybridNpcControlArea", HybridConstruct<cHybridNpcControlArea>,
                                               gNpcControlAreaPlugins.data(), &cHybridNpcControlArea::mBaseID,
                                               sizeof(cHybridNpcControlArea), sizeof(HybridSeedNpcControlArea),
                                               &kNpcControlAreaAttributeTable, HybridSeedNpcControlArea_Init);
