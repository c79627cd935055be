/*
 * Fills a block of combat tuning words from a seed and lets single words be replaced later by
 * number. The attribute table, the tweak numbers and the array share one order, so they must be
 * changed together.
 */
#include "hybrids/ai/HybridCombatAI.h"

#include <cstddef>

#include "hybrids/HybridKind.h"

// Copies the whole seed, base part included, so the seed is not needed afterwards. Without one,
// mData keeps what it held.
void cHybridCombatAI::Init(HybridSeed* seed) {
    if (seed != nullptr) {
        mData = *static_cast<const HybridSeedCombatAI*>(seed);
    }
}

// The field number is the index into mValues, and a null value is ignored as well. Assigning to
// the big-endian member stores the word in the file's byte order.
void cHybridCombatAI::Tweak(u32 field, const void* value) {
    if (field < HybridSeedCombatAI::kValues && value != nullptr) {
        mData.mValues[field] = HybridTweakValue<u32>(value);
    }
}

namespace {

using Seed = HybridSeedCombatAI;

constinit auto gCombatAIPlugins = HybridPluginTable<0>({});

// Row n lies at byte 4 * n: "AttackSequence" is 11, at 44, which is mValues[11].
constexpr HybridAttributeEntry kCombatAIMetaTags[] = {
    {4, 0, offsetof(Seed, mValues) + 0, 0, "Health"},
    {4, 0, offsetof(Seed, mValues) + 4, 1, "MaxChargeLevel"},
    {4, 0, offsetof(Seed, mValues) + 8, 2, "PreferredDistance"},
    {4, 0, offsetof(Seed, mValues) + 12, 3, "UseCoverRatio"},
    {4, 0, offsetof(Seed, mValues) + 16, 4, "ChargeWhileInCover"},
    {4, 0, offsetof(Seed, mValues) + 20, 5, "JabVolleyLength"},
    {4, 0, offsetof(Seed, mValues) + 24, 6, "NoCover_StrafeWaitTime"},
    {4, 0, offsetof(Seed, mValues) + 28, 7, "NoCover_StrafeMoveTime"},
    {4, 0, offsetof(Seed, mValues) + 32, 8, "Cover_WaitTime"},
    {4, 0, offsetof(Seed, mValues) + 36, 9, "Cover_AttackWaitTime"},
    {4, 0, offsetof(Seed, mValues) + 40, 10, "ReactivelyDodgeDisarmChance"},
    {4, 0, offsetof(Seed, mValues) + 44, 11, "AttackSequence"},
    {4, 0, offsetof(Seed, mValues) + 48, 12, "SpellStatsProfile"},
    {4, 0, offsetof(Seed, mValues) + 52, 13, "Value13"},
    {4, 0, offsetof(Seed, mValues) + 56, 14, "Value14"},
    {4, 0, offsetof(Seed, mValues) + 60, 15, "Value15"},
    {4, 0, offsetof(Seed, mValues) + 64, 16, "Value16"},
    {4, 0, offsetof(Seed, mValues) + 68, 17, "Value17"},
    {},
};
constexpr HybridAttributeTable kCombatAIAttributeTable(kCombatAIMetaTags);

}  // namespace

constinit HybridInfo gHybridCombatAIInfo("HybridCombatAI", HybridConstruct<cHybridCombatAI>, gCombatAIPlugins.data(),
                                         &cHybridCombatAI::mBaseID, sizeof(cHybridCombatAI), sizeof(HybridSeedCombatAI),
                                         &kCombatAIAttributeTable, nullptr);
